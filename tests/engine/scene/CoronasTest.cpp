// The corona node on the recording driver: its size and attribute rules, the occlusion callback
// that keeps it (and only it) out of the render lists, the quad it rebuilds each draw and the
// depth test it lets pass for its draw alone.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/scene/CMeshBuffer.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CCoronasSceneNode.h"
#include "tests/engine/scene/SceneTestFixture.h"
#include "tests/support/ProcessHeapRoom.h"
#include "tests/support/RecordingLogger.h"

using namespace scene_test;
using korin::collada::CCoronasSceneNode;
using V = core::vector3d<float>;

namespace {

class CoronasTest : public SceneManagerTest
{
protected:
    // A corona from a record of the size, turn and angle, under the root at `at`.
    CCoronasSceneNode* fromRecord(float width, float height, float factor, float angle, const V& at = V(0, 0, 0))
    {
        collada::SCoronas record{};
        record.Width = width;
        record.Height = height;
        record.RotationFactor = factor;
        record.BaseAngle = angle;
        const collada::CColladaDatabase none(static_cast<collada::CResFile*>(nullptr), nullptr);
        CCoronasSceneNode* node = new CCoronasSceneNode(none, Driver, record, nullptr);
        node->setPosition(at);
        Root->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }

    CCameraSceneNode* viewFrom(const V& eye, const V& target)
    {
        CCameraSceneNode* camera = activeCamera(eye, target);
        camera->updateAbsolutePosition(false);
        camera->recalculateMatrices();
        camera->render(nullptr);
        return camera;
    }

    static V position(const CCoronasSceneNode& node, int vertex)
    {
        const float* p = node.getVertices()[vertex].Position;
        return V(p[0], p[1], p[2]);
    }
};

bool alwaysBlocked(const core::line3d<float>&) { return true; }

core::line3d<float> LastSegment;
bool recordSegment(const core::line3d<float>& segment)
{
    LastSegment = segment;
    return false;
}

} // namespace

TEST_F(CoronasTest, SizeAttributesAndBox)
{
    CCoronasSceneNode* byHand = new CCoronasSceneNode(Driver, 12, V(4, 5, 6), nullptr, core::dimension2d<float>(0, 2),
                                                      video::SColor(255, 10, 20, 30));
    EXPECT_EQ(byHand->getID(), -1);
    EXPECT_EQ(byHand->getPosition(), V(0, 0, 0));
    EXPECT_EQ(byHand->getSize().Width, 0.f) << "a zero given to the constructor stays";
    EXPECT_EQ(byHand->getType(), ESNT_CORONAS);
    EXPECT_EQ(byHand->getMaterialCount(), 0u) << "the corona's material is not a node material";
    byHand->setSize(core::dimension2d<float>(0, 5));
    EXPECT_EQ(byHand->getSize(), core::dimension2d<float>(1, 5));
    EXPECT_EQ(byHand->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));

    Ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    byHand->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getAttributeCount(), 3u) << "nothing of the node base";
    EXPECT_EQ(attributes->getColor("VColor"), video::SColor(255, 10, 20, 30));
    attributes->setAttribute("Width", 0.f);
    attributes->setAttribute("VColor", video::SColor(128, 1, 2, 3));
    byHand->deserializeAttributes(attributes.get());
    EXPECT_EQ(byHand->getSize(), core::dimension2d<float>(1, 5));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(byHand->getVertices()[i].Color, video::SColor(128, 1, 2, 3));
    Ptr<io::CAttributes> again(new io::CAttributes(), false);
    byHand->serializeAttributes(again.get());
    EXPECT_EQ(again->getColor("VColor"), video::SColor(128, 1, 2, 3));
    byHand->drop();
}

TEST_F(CoronasTest, ACallbackKeepsTheCoronaButNotItsChildrenOutOfTheLists)
{
    viewFrom(V(0, 0, -10), V(0, 0, 0));
    CCoronasSceneNode* corona = fromRecord(1, 1, 0, 0, V(1, 2, 3));
    corona->setMaterial(material(Opaque));
    node("child", {{ESNRP_SOLID, material(Opaque), 1}}, corona);

    Manager->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u) << "without a callback the corona is drawn";
    EXPECT_EQ(Driver->Draws[0].Primitives.getPrimitiveType(), video::EPT_TRIANGLE_STRIP);
    EXPECT_EQ(Driver->Draws[0].Material, corona->getCoronaMaterial().get());
    EXPECT_EQ(Log, std::vector<std::string>{"child@4/1"});

    corona->Callback = recordSegment;
    Driver->clear();
    Manager->drawAll();
    EXPECT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(LastSegment.start, V(1, 2, 3));
    EXPECT_EQ(LastSegment.end, V(0, 0, -10));

    corona->Callback = alwaysBlocked;
    Driver->clear();
    Log.clear();
    Manager->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(Log, std::vector<std::string>{"child@4/1"});
}

TEST_F(CoronasTest, TheQuadIsRebuiltFacingTheCameraAndDrawnThroughDepth)
{
    viewFrom(V(0, 0, -10), V(0, 0, 0));
    CCoronasSceneNode* corona = fromRecord(0.5f, 0.25f, 0, 0, V(0, 0, 10));

    // Without render data the vertices are rebuilt and nothing is drawn.
    corona->render(nullptr);
    EXPECT_TRUE(Driver->Draws.empty());
    for (int i = 0; i < 4; ++i)
    {
        const float* n = corona->getVertices()[i].Normal;
        EXPECT_NEAR(n[2], -1.f, 1e-5f) << "the normal points back at the camera";
    }
    // The quad lies two units in front of the camera, centred on the line of sight to the
    // node, reaching 2·width to either side and 2·height up and down.
    const V centre = (position(*corona, 0) + position(*corona, 3)) * 0.5f;
    EXPECT_NEAR(centre.X, 0.f, 1e-3f);
    EXPECT_NEAR(centre.Y, 0.f, 1e-3f);
    EXPECT_NEAR(centre.Z, -8.f, 1e-2f);
    EXPECT_NEAR((position(*corona, 0) - position(*corona, 2)).getLength(), 2.f, 1e-2f);
    EXPECT_NEAR((position(*corona, 1) - position(*corona, 0)).getLength(), 1.f, 1e-2f);

    Driver->setDepthFunc(video::ECF_LESS);
    corona->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Primitives.getVertexEnd(), 4u);
    EXPECT_TRUE(Driver->Draws[0].World.isIdentity());
    EXPECT_EQ(Driver->getDepthFunc(), video::ECF_LESS) << "restored after the draw";
}

TEST_F(CoronasTest, TheTurnGrowsWithDistanceAndItsSignDoesNotMatter)
{
    viewFrom(V(0, 0, -10), V(0, 0, 0));
    // A camera at the node's place: distance 0, so the angle is the base angle, logged.
    {
        tarn::test::ScopedGlobalLogger log;
        CCoronasSceneNode* atCamera = fromRecord(1, 1, 3, 0.5f, V(0, 0, -10));
        atCamera->render(nullptr);
        EXPECT_EQ(log.logger().texts(), std::vector<std::string>{"0.500000\n"});
        atCamera->remove();
    }

    CCoronasSceneNode* positive = fromRecord(1, 2, 0, 0.7f, V(3, 1, 5));
    CCoronasSceneNode* negative = fromRecord(1, 2, 0, -0.7f, V(3, 1, 5));
    CCoronasSceneNode* flat = fromRecord(1, 2, 0, 0.f, V(3, 1, 5));
    positive->render(nullptr);
    negative->render(nullptr);
    flat->render(nullptr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(position(*positive, i).equals(position(*negative, i), 1e-4f)) << i;
        EXPECT_FALSE(position(*positive, i).equals(position(*flat, i), 1e-3f)) << i;
    }

    // 25 units away with a factor of 1: a quarter turn, the quad's width now runs upwards.
    CCoronasSceneNode* far = fromRecord(1, 0.25f, 1.f, 0.f, V(0, 0, 15));
    far->render(nullptr);
    const V across = position(*far, 0) - position(*far, 2);
    EXPECT_NEAR(std::fabs(across.Y), 4.f, 1e-2f);
    EXPECT_NEAR(across.X, 0.f, 1e-2f);
}

// The angle line is formatted in a scratch block of the process buffer heap (at most 31
// characters, a line feed and the end: 33 bytes, a 40-byte block) that is given back once the
// line is out. A heap that cannot serve the block costs the line, said as an error, not the quad.
TEST_F(CoronasTest, TheAngleLineIsFormattedInAProcessHeapBlock)
{
    viewFrom(V(0, 0, -10), V(0, 0, 0));
    struct Case
    {
        int room;
        float angle;
        std::string line;
        korin::ELOG_LEVEL level;
    };
    const Case cases[] = {
        {40, 0.5f, "0.500000\n", ELL_INFORMATION},
        {40, -1e30f, "-100000001504746621987668885504\n", ELL_INFORMATION},
        {32, 0.5f, "Coronas: out of process buffer memory for the angle line", ELL_ERROR},
    };
    for (const Case& c : cases)
    {
        // At the camera's place the angle is the base angle.
        CCoronasSceneNode* corona = fromRecord(1, 1, 3, c.angle, V(0, 0, -10));
        tarn::test::ScopedGlobalLogger log;
        {
            tarn::test::ScopedProcessHeapRoom heap(c.room);
            ASSERT_TRUE(heap.holds());
            corona->render(nullptr);
            EXPECT_TRUE(heap.holds()) << "the block is given back: " << c.line;
        }
        ASSERT_EQ(log.logger().Lines.size(), 1u) << c.line;
        EXPECT_EQ(log.logger().Lines[0].text, c.line);
        EXPECT_EQ(log.logger().Lines[0].level, c.level) << c.line;
        EXPECT_FALSE(position(*corona, 0).equals(position(*corona, 3))) << "the quad is rebuilt: " << c.line;
        corona->remove();
    }
}
