// The order of the scene manager's solid and transparent render-list entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"

using namespace korin;
using namespace korin::scene;
using korin::video::CMaterial;
using Entry = CSceneManager::SDefaultNodeEntry;
using TEntry = CSceneManager::STransparentNodeEntry;

namespace {

// A node whose layer, camera offset and place are set by the test; the vertex count of an
// entry is the int its render data points at.
class TestNode : public ISceneNode
{
public:
    explicit TestNode(std::int32_t layer = 0, float cameraOffset = 0.f) : Layer(layer), Offset(cameraOffset) {}

    std::int32_t getRenderingLayer() const override { return Layer; }
    std::uint32_t getRenderVertexCount(void* renderData) const override
    {
        // Render data must be null or point at a live int. The tests pass addresses of locals, so
        // an entry holding &few with few = 3 counts as 3 vertices, and one with null data counts
        // as 0.
        return renderData ? static_cast<std::uint32_t>(*static_cast<int*>(renderData)) : 0;
    }
    void render(void*) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    float getCameraOffset() const override { return Offset; }
    // Writes the absolute transformation directly, so an entry built right afterwards sees the
    // place without any scene update.
    void place(float x, float y, float z) { AbsoluteTransformation.setTranslation(core::vector3d<float>(x, y, z)); }

    std::int32_t Layer;
    float Offset;
    core::aabbox3d<float> Box;
};

// Sets up one shader and one renderer with a single float parameter, so two materials made here
// differ just by their gain.
class RenderListEntries : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the driver, shader and renderer live
        // entirely within what it prepares.
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
        Shader = Driver->addShader("Values", {{"Gain", video::ESPT_CONSTANT, video::ESPVT_FLOAT}});
        video::CMaterialRendererManager& m = *Driver->Renderers;
        // The calls nest: the pass is added while a technique is open, and the technique while the
        // renderer is open. Closing the renderer gives the id by which it is fetched.
        EXPECT_TRUE(m.beginMaterialRenderer("One", true));
        EXPECT_TRUE(m.beginTechnique(nullptr, false));
        m.addRenderPass(boost::intrusive_ptr<const video::IShader>(Shader.get()), State);
        m.endTechnique(true, 0);
        Renderer = m.get(m.endMaterialRenderer());
        // A fatal failure in SetUp keeps the test body from running, so material() can use
        // Renderer without checking it.
        ASSERT_TRUE(Renderer);
    }
    void TearDown() override
    {
        // The references are given up while the driver they came from still exists.
        Renderer = nullptr;
        Shader = nullptr;
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    boost::intrusive_ptr<CMaterial> material(float gain)
    {
        boost::intrusive_ptr<CMaterial> m = CMaterial::allocate(Renderer);
        // EXPECT is used because an ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(m->setParameter(Renderer->getParameterID("Gain"), 0, gain));
        return m;
    }

    // Two materials in their own order, with different hash codes.
    void orderedPair(boost::intrusive_ptr<CMaterial>& low, boost::intrusive_ptr<CMaterial>& high)
    {
        low = material(1.f);
        high = material(2.f);
        ASSERT_NE(low->getHashCode(), high->getHashCode());
        // Nothing here assumes that gain 1 sorts before gain 2. The materials' own comparison
        // decides, and the pair is swapped to match.
        if (*high < *low)
            std::swap(low, high);
    }

    // Compares each entry with itself and with all later ones in both directions, not just with
    // its neighbour, so an order that is not transitive is caught. Seven entries give 21 pairs.
    template <class E>
    static void expectStrictOrder(const std::vector<E>& entries)
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_FALSE(entries[i] < entries[i]) << i;
            for (std::size_t j = i + 1; j < entries.size(); ++j)
            {
                EXPECT_TRUE(entries[i] < entries[j]) << i << " before " << j;
                EXPECT_FALSE(entries[j] < entries[i]) << j << " after " << i;
            }
        }
    }

    std::unique_ptr<tarn::test::MaterialDriver> Driver;
    boost::intrusive_ptr<tarn::test::BuiltShader> Shader;
    boost::intrusive_ptr<video::CMaterialRenderer> Renderer;
    video::detail::renderpass::SRenderState State;
};

} // namespace

TEST_F(RenderListEntries, SolidEntriesKeepTheirValuesAndCanTakeTheNodesLayer)
{
    TestNode node(5);
    boost::intrusive_ptr<CMaterial> m = material(1.f);
    // The count is taken as a baseline, so the test does not depend on how many references exist
    // already. The inner block ends the entries' lifetime to show that their reference is given
    // back.
    const int before = m->getReferenceCount();
    int data = 0;
    {
        Entry given(&node, m, &data, -3);
        EXPECT_EQ(given.Node, &node);
        EXPECT_EQ(given.RenderData, &data);
        EXPECT_EQ(given.Material, m);
        EXPECT_EQ(given.Layer, -3);
        EXPECT_EQ(m->getReferenceCount(), before + 1);

        // NodeRenderingLayer makes the entry ask the node for its layer, 5 here, where the -3
        // above was taken as given.
        Entry asked(&node, nullptr, nullptr, CSceneManager::NodeRenderingLayer);
        EXPECT_EQ(asked.Layer, 5);
        EXPECT_FALSE(asked.Material);
    }
    EXPECT_EQ(m->getReferenceCount(), before);
}

TEST_F(RenderListEntries, SolidEntriesSortByLayerThenMissingMaterialThenMaterialThenVertexCount)
{
    boost::intrusive_ptr<CMaterial> low, high;
    orderedPair(low, high);
    // A second material equal to `low`: same values, same hash code.
    boost::intrusive_ptr<CMaterial> lowTwin = low->clone();
    // Were the hash codes different, the rows that compare vertex counts would be decided by the
    // material instead.
    ASSERT_EQ(lowTwin->getHashCode(), low->getHashCode());

    TestNode nodes[2];
    // Here first and second mean address order, on which the rows without a material depend.
    TestNode* first = std::less<TestNode*>()(&nodes[0], &nodes[1]) ? &nodes[0] : &nodes[1];
    TestNode* second = first == &nodes[0] ? &nodes[1] : &nodes[0];
    int few = 3, many = 300;

    // The expected order.
    const std::vector<Entry> expected = {
        Entry(second, high, &many, 9),   // the highest layer first, whatever its material
        Entry(first, nullptr, &many, 0), // without a material: lower node address first
        Entry(second, nullptr, &few, 0),
        Entry(second, lowTwin, &few, 0), // equal hash codes: fewer vertices first
        Entry(first, low, &many, 0),
        Entry(first, high, &few, 0),     // a higher material after a lower one, whatever the count
        Entry(first, low, &few, -1),
    };
    // The comparison is proved strict before std::sort relies on it, since sorting with an
    // inconsistent order is undefined behaviour.
    expectStrictOrder(expected);

    // No row starts at its final index; the layer 9 row, for example, starts fifth.
    std::vector<Entry> shuffled = {expected[4], expected[6], expected[1], expected[5],
                                   expected[0], expected[3], expected[2]};
    std::sort(shuffled.begin(), shuffled.end());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(shuffled[i].Node, expected[i].Node) << i;
        // This compares pointers, so low and its twin are told apart although their values are
        // equal.
        EXPECT_EQ(shuffled[i].Material, expected[i].Material) << i;
        EXPECT_EQ(shuffled[i].Layer, expected[i].Layer) << i;
        EXPECT_EQ(shuffled[i].RenderData, expected[i].RenderData) << i;
    }

    // Same node, same material, same count: neither comes first.
    Entry a(first, low, &few, 0), b(first, lowTwin, &few, 0);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST_F(RenderListEntries, SolidOrderRecomputesAChangedMaterialsHash)
{
    boost::intrusive_ptr<CMaterial> one = material(1.f), two = material(2.f);
    TestNode node;
    int count = 1;
    // Both entries share node, count and layer, so the material is all that can separate them.
    Entry a(&node, one, &count, 0), b(&node, two, &count, 0);
    // Exactly one direction must hold. Comparing here also gives any stored hash the chance to be
    // computed before the value changes, so a stale one would show below.
    ASSERT_NE(a < b, b < a);
    // Giving `one` the values of `two` makes the two alike: the vertex counts decide.
    ASSERT_TRUE(one->setParameter(Renderer->getParameterID("Gain"), 0, 2.f));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST_F(RenderListEntries, TransparentDistanceComesFromThePositionOrTheNodeAndItsOffset)
{
    TestNode node(0, 0.5f);
    node.place(1, 2, 3);
    const core::vector3d<float> camera(1, 2, 0);
    const core::vector3d<float> position(0, 0, 0);

    TEntry atNode(&node, camera, nullptr, nullptr, nullptr, 0);
    // The distance is squared and the node's offset is added to it: from (1, 2, 0) to (1, 2, 3) is
    // 9, plus 0.5 gives 9.5.
    EXPECT_FLOAT_EQ(atNode.Distance, 9.f + 0.5f);
    // A given position replaces the node's place but not its offset: 1 + 4 + 0 from the origin,
    // plus 0.5, is 5.5.
    TEntry atPosition(&node, camera, nullptr, nullptr, &position, 0);
    EXPECT_FLOAT_EQ(atPosition.Distance, 1.f + 4.f + 0.5f);

    node.Layer = 4;
    TEntry asked(&node, camera, nullptr, nullptr, nullptr, CSceneManager::NodeRenderingLayer);
    EXPECT_EQ(asked.Layer, 4);
}

TEST_F(RenderListEntries, TransparentEntriesSortByLayerThenFarthestFirst)
{
    boost::intrusive_ptr<CMaterial> low, high;
    orderedPair(low, high);
    boost::intrusive_ptr<CMaterial> lowTwin = low->clone();
    ASSERT_TRUE(*lowTwin == *low);

    TestNode nodes[2];
    TestNode* first = std::less<TestNode*>()(&nodes[0], &nodes[1]) ? &nodes[0] : &nodes[1];
    TestNode* second = first == &nodes[0] ? &nodes[1] : &nodes[0];
    const core::vector3d<float> camera(0, 0, 0);
    const core::vector3d<float> near(2, 0, 0), far(3, 0, 0); // squared distances 4 and 9
    int few = 3, many = 300;

    // Layer is compared before distance, so the first row leads with distance 4 although the
    // second has 9. Material and vertex count matter only among the rows at distance 4 in layer 0.
    const std::vector<TEntry> expected = {
        TEntry(first, camera, low, &few, &near, 2),       // a higher layer, however near
        TEntry(second, camera, high, &few, &far, 0),      // far before near
        TEntry(first, camera, nullptr, &many, &near, 0),  // at one distance: no material first,
        TEntry(second, camera, nullptr, &few, &near, 0),  //   by node address
        TEntry(second, camera, lowTwin, &few, &near, 0),  // equal materials: fewer vertices first
        TEntry(first, camera, low, &many, &near, 0),
        TEntry(first, camera, high, &few, &near, 0),      // different materials: their order
    };
    EXPECT_FLOAT_EQ(expected[1].Distance, 9.f);
    EXPECT_FLOAT_EQ(expected[2].Distance, 4.f);
    expectStrictOrder(expected);

    // Starting from the exact reverse puts each pair of rows the wrong way round.
    std::vector<TEntry> shuffled(expected.rbegin(), expected.rend());
    std::sort(shuffled.begin(), shuffled.end());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(shuffled[i].Node, expected[i].Node) << i;
        EXPECT_EQ(shuffled[i].Material, expected[i].Material) << i;
        // Exact equality is fine for these floats, because the sorted entries are copies of the
        // expected ones.
        EXPECT_EQ(shuffled[i].Distance, expected[i].Distance) << i;
        EXPECT_EQ(shuffled[i].RenderData, expected[i].RenderData) << i;
    }
}
