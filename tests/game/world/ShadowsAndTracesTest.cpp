// Blob shadows and bullet traces on the recording driver: what each registers, the vertices it
// writes and the one draw call of each frame.

#include <cstdint>
#include <vector>

#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Constants.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/ShadowManager.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/PostEffectWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;
using korin::core::aabbox3d;
using korin::core::vector3d;
namespace video = korin::video;

namespace {

korin::video::IVideoDriver* makeRecording(korin::IDevice* device) { return new RecordingDriver(device); }

class Caster : public ShadowCaster
{
public:
    vector3d<float> position{10, 50, -4};
    bool hasFloor = true;
    float floor = 0;
    aabbox3d<float> box{-20, 0, -5, 20, 100, 5};

    vector3d<float> GetPosition() const override { return position; }
    // The height is written even when the answer is false, so a caster without a floor still hands
    // back a number, and the manager has to go by the return value to leave it out.
    bool GetFloorHeight(float& height) const override
    {
        height = floor;
        return hasFloor;
    }
    void GetBoundingVolume(aabbox3d<float>& out) const override { out = box; }
};

// Each test's rand() draw for the stagger.
int g_draw = 0;
// Has the signature of std::rand, so it can take its place behind the s_rand pointer and make each
// tracer's start repeatable.
int fixedDraw() { return g_draw; }

} // namespace

// Starts a world on the recording driver with its own constants, effects, shaders and shadow
// texture, so the expected numbers in the tests follow from what SetUp writes. The random source
// is a static of the manager and outlives a test, which is why TearDown has to put it back.
class ShadowsAndTraces : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ConstantsWriter constants;
        // Colours are packed as alpha, red, green, blue: this one is alpha 0xC0, red 0xFF, green
        // 0x80, blue 0x40 and comes back at a tracer's head, the next one at its tail. The cast is
        // needed because the value is past the largest signed 32-bit number.
        constants.set(3, 0, static_cast<std::int32_t>(0xC0FF8040u));
        constants.set(3, 1, static_cast<std::int32_t>(0x00102030u));
        // The distance a tracer covers in one step. Its speed is this over the line's length, so a
        // line of 1000 gives 0.1 a step and one of 10000 gives 0.01.
        constants.set(3, 2, 100);
        // The near layer's field of view, which the frame draw reads.
        constants.set(4, 0, 70);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        put("DefaultEffects.bdae", bdae::builtInEffects("shaders/"));
        for (const auto& shader : bdae::builtInShaders())
            put("shaders/" + shader.first, shader.second);
        const std::vector<std::uint8_t> blob = shadowTga();
        put("shadow_tga", std::string(blob.begin(), blob.end()));
        startDevice(makeRecording);
        // The cast holds because startDevice was given makeRecording, which makes this very type.
        Driver = static_cast<RecordingDriver*>(Device->getVideoDriver());
        BulletTraceManager::s_rand = &fixedDraw;
        g_draw = 0;
    }

    void TearDown() override
    {
        BulletTraceManager::s_rand = &std::rand;
        WorldFixture::TearDown();
    }

    // Makes a node at a fixed place under the scene's root. The root holds it after addChild, so
    // the creation reference can be dropped and the returned pointer stays good while the node is
    // in the scene. The absolute position is refreshed by hand because tracers are started before
    // any frame has been drawn.
    korin::scene::ISceneNode* muzzle(const vector3d<float>& at)
    {
        auto* node = new korin::scene::CEmptySceneNode();
        scene()->getRootSceneNode()->addChild(node);
        node->drop();
        node->setPosition(at);
        node->updateAbsolutePosition(false);
        return node;
    }

    // The world puts both nodes under the scene manager's always-drawn node.
    korin::scene::ISceneNode* alwaysDrawn()
    {
        // Init runs only while there is no such node yet, so repeated calls return the same one.
        if (!scene()->GetAlwaysRenderNode())
            scene()->Init(nullptr);
        return scene()->GetAlwaysRenderNode();
    }

    RecordingDriver* Driver = nullptr;
};

TEST_F(ShadowsAndTraces, ShadowOpacityFollowsTheHeightAboveTheFloor)
{
    // The alpha bytes fit (120 - height) / 100, held to at most 1, times 255 and cut to a whole
    // number: a height of 70 gives 0.5 and 127, 119 gives 0.01 and 2, and 20 or less gives 255. At
    // 120 nothing is left and the shadow is not listed.
    struct Case
    {
        float bottom; // box bottom relative to the floor
        bool listed;
        int alphaByte;
    } cases[] = {{70, true, 127}, {20, true, 255}, {0, true, 255}, {-30, true, 255}, {119, true, 2}, {120, false, 0},
                 {500, false, 0}};
    for (const Case& c : cases)
    {
        ShadowManager shadows(scene());
        Caster object;
        object.floor = 40;
        // The box is in world coordinates, so the floor's 40 is added to both ends; the height
        // that counts is the box bottom less the floor, not the bottom itself.
        object.box = aabbox3d<float>(-20, 40 + c.bottom, -5, 20, 140 + c.bottom, 5);
        shadows.RegisterShadow(&object);
        ASSERT_EQ(shadows.GetShadowCount(), c.listed ? 1 : 0) << c.bottom;
        if (!c.listed)
            continue;
        // Forgets the draws recorded for the previous case, so that the count of one below belongs
        // to this case alone.
        Driver->clear();
        shadows.render(nullptr);
        ASSERT_EQ(Driver->Draws.size(), 1u);
        EXPECT_EQ(Driver->Draws[0].value(video::EVA_COLOR0, 0, 3), c.alphaByte) << c.bottom;
        EXPECT_EQ(Driver->Draws[0].value(video::EVA_COLOR0, 5, 0), 255);
    }
    // Without a floor under it an object casts nothing.
    ShadowManager shadows(scene());
    Caster floating;
    floating.hasFloor = false;
    shadows.RegisterShadow(&floating);
    EXPECT_EQ(shadows.GetShadowCount(), 0);
}

TEST_F(ShadowsAndTraces, ShadowSquareLiesOnTheFloorUnderTheObject)
{
    ShadowManager shadows(scene());
    Caster object;
    object.floor = 12;
    // 100 high, 40 wide along x, deep along z: the depth does not count.
    object.box = aabbox3d<float>(-10, 12, -300, 30, 112, 300);
    shadows.RegisterShadow(&object);
    ASSERT_EQ(shadows.GetShadowCount(), 1);
    // Half the sum of width and height: (40 + 100) / 2 = 70. With the depth of 600 counted in, it
    // would come out far larger.
    EXPECT_FLOAT_EQ(shadows.GetShadow(0).size, 70.0f);
    shadows.render(nullptr);
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const RecordedDraw& draw = Driver->Draws[0];
    EXPECT_EQ(draw.Primitives.getPrimitiveType(), video::EPT_TRIANGLES);
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 6u);
    // The square is centred on the caster's position (10, -4), not on the box, whose middle in z
    // is 0: 10 ± 35 gives 45 and -25, -4 ± 35 gives -39 and 31. It lies 3 above the floor at 12.
    // The last two vertices repeat the first and the third, as two triangles share that diagonal.
    const float expected[6][5] = {{45, 15, -39, 1, 0}, {-25, 15, -39, 0, 0}, {-25, 15, 31, 0, 1},
                                  {45, 15, 31, 1, 1},  {45, 15, -39, 1, 0},  {-25, 15, 31, 0, 1}};
    for (int v = 0; v < 6; ++v)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(draw.value(video::EVA_POSITION, v, k), expected[v][k]) << v << "/" << k;
        EXPECT_FLOAT_EQ(draw.value(video::EVA_TEXCOORD0, v, 0), expected[v][3]);
        EXPECT_FLOAT_EQ(draw.value(video::EVA_TEXCOORD0, v, 1), expected[v][4]);
    }
    // Drawing empties the list, while the vertex count keeps telling what the last draw wrote.
    EXPECT_EQ(shadows.GetShadowCount(), 0);
    EXPECT_EQ(shadows.GetVertexCount(), 6);
}

TEST_F(ShadowsAndTraces, ShadowListHoldsEightAndEmptiesOnlyWhenDrawn)
{
    auto* shadows = new ShadowManager(scene());
    alwaysDrawn()->addChild(shadows);
    shadows->drop();
    camera(vector3d<float>(0, 100, -200), vector3d<float>(0, 0, 0));
    // Nothing listed when the node registers: not registered, nothing drawn, and shadows
    // listed afterwards wait for the next frame.
    shadows->onRegisterSceneNode();
    // Nine are offered to a list of eight; the ninth is turned away without displacing an earlier
    // one.
    for (int i = 0; i < 9; ++i)
        shadows->RegisterShadow(vector3d<float>(float(i), 0, 0), 10, 1);
    EXPECT_EQ(shadows->GetShadowCount(), 8);
    shadows->RegisterShadow(vector3d<float>(0, 0, 0), 10, 0.0f);
    EXPECT_EQ(shadows->GetShadowCount(), 8);
    Driver->clear();
    scene()->drawAll();
    EXPECT_EQ(shadows->GetShadowCount(), 0);
    ASSERT_EQ(Driver->Draws.size(), 1u);
    // Eight shadows of six vertices each go out in a single draw.
    EXPECT_EQ(Driver->Draws[0].Primitives.getVertexEnd(), 48u);
    EXPECT_EQ(Driver->Draws[0].Material, shadows->GetMaterial().get());
    Driver->clear();
    scene()->drawAll();
    EXPECT_TRUE(Driver->Draws.empty());
}

TEST_F(ShadowsAndTraces, TracerSpeedLengthAndLifetime)
{
    BulletTraceManager traces(scene());
    korin::scene::ISceneNode* gun = muzzle(vector3d<float>(0, 0, 0));

    // A line shorter than the tracer: pushed out to the tracer's length.
    traces.PlayBulletTrace(gun, vector3d<float>(0, 0, 50), 4, 300);
    ASSERT_EQ(traces.GetTraceCount(), 1);
    const BulletTraceManager::Trace& shortOne = traces.GetTrace(0);
    EXPECT_FLOAT_EQ(shortOne.end.Z, 300.0f);
    EXPECT_FLOAT_EQ(shortOne.length, 1.0f);
    EXPECT_FLOAT_EQ(shortOne.speed, 100.0f / 300.0f);
    // The start is held back to one step and 0.001 before the end, about 0.666 here. Otherwise a
    // tracer as long as its line would start at its end and never be seen. The first pass brings
    // it to 0.999, the second past 1, where it is removed.
    EXPECT_FLOAT_EQ(shortOne.progress, 1.0f - shortOne.speed - 0.001f);
    traces.onAnimate(0);
    ASSERT_EQ(traces.GetTraceCount(), 1);
    EXPECT_NEAR(traces.GetTrace(0).progress, 0.999f, 1e-5f);
    traces.onAnimate(0);
    EXPECT_EQ(traces.GetTraceCount(), 0);

    // 1000 units, length 600, step 100: it ends in its fifth step whatever the draw.
    for (int draw : {1, 50, 99})
    {
        g_draw = draw;
        traces.PlayBulletTrace(gun, vector3d<float>(1000, 0, 0), 4, 600);
        ASSERT_EQ(traces.GetTraceCount(), 1);
        EXPECT_FLOAT_EQ(traces.GetTrace(0).length, 0.6f);
        EXPECT_FLOAT_EQ(traces.GetTrace(0).speed, 0.1f);
        // The draw staggers the start by less than one step. From 0.501, four steps reach 0.901
        // and the fifth 1.001; from 0.599, four reach 0.999 and the fifth 1.099.
        EXPECT_GE(traces.GetTrace(0).progress, 0.501f - 1e-6f);
        EXPECT_LE(traces.GetTrace(0).progress, 0.6f);
        int steps = 0;
        // The bound of ten makes a tracer that never ends fail the count below instead of hanging
        // the test.
        while (traces.GetTraceCount() > 0 && steps < 10)
        {
            traces.onAnimate(0);
            ++steps;
        }
        EXPECT_EQ(steps, 5) << draw;
    }

    // A line without a direction is dropped.
    traces.PlayBulletTrace(gun, vector3d<float>(0, 0, 0), 4, 600);
    EXPECT_EQ(traces.GetTraceCount(), 0);
}

TEST_F(ShadowsAndTraces, EndedSlotTakesTheLastTracerWhichStillSteps)
{
    BulletTraceManager traces(scene());
    korin::scene::ISceneNode* gun = muzzle(vector3d<float>(0, 0, 0));
    // Slot 0 ends at the next step; 1 and 2 run long.
    traces.PlayBulletTrace(gun, vector3d<float>(0, 0, 50), 4, 300);
    // Length 600 / 10000 = 0.06 and, with a draw of 0, the start is 0.06 as well, so these two
    // stay far from their end during both passes.
    traces.PlayBulletTrace(gun, vector3d<float>(0, 0, 10000), 4, 600);
    traces.PlayBulletTrace(gun, vector3d<float>(0, 10000, 0), 4, 600);
    traces.onAnimate(0);
    ASSERT_EQ(traces.GetTraceCount(), 3);
    traces.onAnimate(0);
    ASSERT_EQ(traces.GetTraceCount(), 2);
    // The last one (along y) moved into slot 0 and took this pass's step, once: two steps in all.
    EXPECT_FLOAT_EQ(traces.GetTrace(0).end.Y, 10000.0f);
    // A moved tracer that missed this pass would stand at 0.07, one stepped twice at 0.09.
    EXPECT_NEAR(traces.GetTrace(0).progress, 0.06f + 2 * 0.01f, 1e-5f);
    EXPECT_NEAR(traces.GetTrace(1).progress, 0.06f + 2 * 0.01f, 1e-5f);

    // Eight at most; the next is taken once one ends.
    BulletTraceManager full(scene());
    for (int i = 0; i < 8; ++i)
        full.PlayBulletTrace(gun, vector3d<float>(0, 0, 10000), 4, 600);
    // The refused tracer would have ended at 300, so the 10000 still found in the last slot shows
    // that it was not overwritten.
    full.PlayBulletTrace(gun, vector3d<float>(0, 0, 50), 4, 300);
    EXPECT_EQ(full.GetTraceCount(), 8);
    EXPECT_FLOAT_EQ(full.GetTrace(7).end.Z, 10000.0f);
}

TEST_F(ShadowsAndTraces, TracerFacesTheCameraAndFollowsItsMuzzle)
{
    auto* traces = new BulletTraceManager(scene());
    alwaysDrawn()->addChild(traces);
    traces->drop();
    camera(vector3d<float>(0, 100, 500), vector3d<float>(0, 0, 500));
    Driver->clear();
    scene()->drawAll();
    EXPECT_TRUE(Driver->Draws.empty()) << "no tracer, no draw";

    korin::scene::ISceneNode* gun = muzzle(vector3d<float>(0, 0, 0));
    traces->PlayBulletTrace(gun, vector3d<float>(0, 0, 1000), 6, 600);
    // The muzzle moves after the shot. Both ends of the line shift by the same 200, so its length
    // stays 1000 and the progress still means the same distance.
    gun->setPosition(vector3d<float>(0, 0, 200));
    gun->updateAbsolutePosition(false);
    Driver->clear();
    scene()->drawAll();
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const RecordedDraw& draw = Driver->Draws[0];
    EXPECT_EQ(draw.Primitives.getVertexEnd(), 3u);
    EXPECT_FLOAT_EQ(traces->GetTrace(0).start.Z, 200.0f);
    EXPECT_FLOAT_EQ(traces->GetTrace(0).end.Z, 1200.0f);
    // Read after the frame, so the positions expected below match the progress the vertices were
    // written with.
    const float progress = traces->GetTrace(0).progress;
    // Head on the line, its side corner 6 across it (along x, facing the camera above).
    EXPECT_NEAR(draw.value(video::EVA_POSITION, 0, 2), 200 + 1000 * progress, 1e-3);
    EXPECT_NEAR(std::abs(draw.value(video::EVA_POSITION, 1, 0)), 6.0f, 1e-4);
    // The tail trails the head by the tracer's length, 600 / 1000 = 0.6 of the line.
    EXPECT_NEAR(draw.value(video::EVA_POSITION, 2, 2), 200 + 1000 * (progress - 0.6f), 1e-3);
    EXPECT_EQ(draw.value(video::EVA_COLOR0, 0, 0), 0xFF);
    EXPECT_EQ(draw.value(video::EVA_COLOR0, 0, 3), 0xC0);
    EXPECT_EQ(draw.value(video::EVA_COLOR0, 2, 2), 0x30);
}

TEST_F(ShadowsAndTraces, TracerKeepsItsMuzzleAliveUntilItEnds)
{
    auto* traces = new BulletTraceManager(scene());
    // Not added to the scene, so after the drop below the tracer's own reference is what keeps
    // this node in existence.
    auto* gun = new korin::scene::CEmptySceneNode();
    traces->PlayBulletTrace(gun, vector3d<float>(0, 0, 1000), 6, 600);
    // The owner lets go of its muzzle; the tracer still reads it safely, then releases it.
    gun->drop();
    // With a draw of 0 the tracer starts at 0.6 and moves 0.1 a pass, so six passes take it beyond
    // 1.
    for (int i = 0; i < 6; ++i)
        traces->onAnimate(0);
    EXPECT_EQ(traces->GetTraceCount(), 0);
    auto* kept = new korin::scene::CEmptySceneNode();
    // This tracer is still running when the manager is dropped, so the node's last reference has
    // to be let go by the manager's destruction, not by the tracer's end.
    traces->PlayBulletTrace(kept, vector3d<float>(0, 0, 1000), 6, 600);
    kept->drop();
    traces->drop();
}
