// What Collada cameras, factories, animators, blenders and animation sets do before a kind of
// them says otherwise.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CCameraSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/ISceneNodeAnimator.h"
#include "engine/core/IReferenceCounted.h"
#include "tests/support/VirtualSlot.h"

using namespace korin;
using namespace korin::collada;

namespace {

// Pins down what the engine's Collada base classes answer when nothing has been overridden or set.
// Small subclasses open up inherited state or fill in the required operations, and each test
// builds one, calls the inherited code and compares the result with fixed values. The last test
// looks at the factory's virtual table instead of its behaviour: it reads the slot number of each
// listed operation and requires an unbroken run, so inserting or moving a virtual function there
// makes it fail. The tests share no objects, so their order does not matter.
class PlainCamera : public scene::CCameraSceneNode
{
public:
    void setOrthogonal(bool on) { IsOrthogonal = on; }
};

// The unqualified base name is the collada camera, not the scene one PlainCamera extends: the
// using-directives above open korin::collada but not korin::scene.
class AimedCamera : public CCameraSceneNode
{
public:
    void aimAt(scene::ISceneNode* node) { setTargetNode(node); }
};

// One target, counting the times it is unbound.
class CountingAnimator : public ISceneNodeAnimator
{
public:
    void animateNode(scene::ISceneNode*, std::uint32_t) override {}
    const SChannel* getAnimationTrack(int) const override { return nullptr; }
    IAnimationTrackEx* getAnimationTrackEx(int) const override { return nullptr; }
    using ISceneNodeAnimator::setTarget;
    // The comparison adds 1 for a null target and 0 for a real one, so binding leaves the count
    // alone. The using-declaration above keeps the base's other overloads of this name callable,
    // which this override would otherwise hide.
    void setTarget(int, void* target, const CApplicatorInfo*) override { Unbinds += target == nullptr; }
    const char* getBindURI(int) const override { return "node"; }
    // The expected count of unbinds follows from this number: one target, one null passed to
    // setTarget.
    int getTargetCount() const override { return 1; }
    int getTargetSize(int) const override { return 0; }
    int getTargetsSize() const override { return 0; }
    void getAnimationValue(int, int, void*) override {}
    int Unbinds = 0;
};

class WeightedBlender : public CSceneNodeAnimatorBlender
{
public:
    // Taken by value and then moved, so the caller's list stays intact; the blender test still
    // reads the size of its input for the failure message.
    explicit WeightedBlender(std::vector<float> weights) { Weights = std::move(weights); }
};

} // namespace

TEST(ColladaDefaults, CamerasHaveNoTargetUnlessTheyAimAtOne)
{
    // The false adopts the reference a new object already holds. Counting another would leave one
    // over at the end and leak the camera.
    boost::intrusive_ptr<PlainCamera> plain(new PlainCamera(), false);
    EXPECT_EQ(plain->getTargetNode(), nullptr);
    // The cast selects the const overload, which has to agree with the other one.
    EXPECT_EQ(static_cast<const PlainCamera&>(*plain).getTargetNode(), nullptr);
    EXPECT_FALSE(plain->isOrthogonal());
    plain->setOrthogonal(true);
    EXPECT_TRUE(plain->isOrthogonal());

    boost::intrusive_ptr<AimedCamera> camera(new AimedCamera(), false);
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    camera->aimAt(plain.get());
    // Asking through the interface shows that the collada camera's answer is reached by callers
    // who know just the base type.
    scene::ICameraSceneNode& asCamera = *camera;
    EXPECT_EQ(asCamera.getTargetNode(), plain.get());
    EXPECT_EQ(static_cast<const scene::ICameraSceneNode&>(asCamera).getTargetNode(), plain.get());
}

TEST(ColladaDefaults, FactoryAnimatorAndSetDefaults)
{
    // The factory has no state of its own: nothing but its table, and no reference counter.
    EXPECT_EQ(sizeof(CColladaFactory), sizeof(void*));
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_FALSE((std::is_base_of_v<korin::IReferenceCounted, CColladaFactory>));
    CColladaFactory factory;
    // The number of arguments picks the overload: six for the one taking names, four for the one
    // taking a record alone.
    EXPECT_FALSE(factory.createMaterialRenderer(nullptr, nullptr, nullptr, "", nullptr, nullptr));
    // The slot of a record alone answers none unless a game's factory fills it.
    EXPECT_FALSE(factory.createMaterialRenderer(nullptr, nullptr, nullptr, nullptr));

    boost::intrusive_ptr<CountingAnimator> animator(new CountingAnimator(), false);
    animator->onUnbindAll();
    EXPECT_EQ(animator->Unbinds, 1);

    // Held by a raw pointer so that the result of drop() can be checked. The count is 1, so that
    // call releases the last reference and the set must not be used afterwards.
    CAnimationSet* set = new CAnimationSet();
    EXPECT_EQ(set->getReferenceCount(), 1);
    EXPECT_EQ(set->getAnimationCount(), 0);
    EXPECT_EQ(set->getAnimatedTrackCount(), 0);
    // Index 0 is already out of range in an empty set, and the expected length is 0.
    EXPECT_EQ(set->getAnimationLength(0), 0);
    EXPECT_TRUE(set->drop());
}

TEST(ColladaDefaults, BlenderWeightsAreNormalisedToSumOne)
{
    struct Case
    {
        std::vector<float> in, out;
    };
    // Each expected list is the input divided by its sum: 1, 1, 2 sums to 4 and gives 0.25, 0.25,
    // 0.5, while 2, -2, 0.5 sums to 0.5 and gives 4, -4, 1. A sum of 0 cannot be divided by, so
    // the first weight becomes 1; an empty list has no first weight and stays empty.
    const Case cases[] = {
        {{}, {}},
        {{1, 1, 2}, {0.25f, 0.25f, 0.5f}},
        {{0, 0}, {1, 0}},
        {{0}, {1}},
        {{3}, {1}},
        {{2, -2, 0.5f}, {4, -4, 1}},
        // Weights that cancel out: the first takes the blend, the others stay as they were.
        {{1, -1}, {1, -1}},
    };
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<WeightedBlender> blender(new WeightedBlender(c.in), false);
        blender->normalizeWeights();
        const std::vector<float>& w = blender->getWeights();
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // size of one.
        ASSERT_EQ(w.size(), c.out.size());
        for (std::size_t i = 0; i < w.size(); ++i)
            EXPECT_FLOAT_EQ(w[i], c.out[i]) << "case of " << c.in.size() << " weights, weight " << i;
    }
}

namespace {

// Works for names with a single overload. Taking the address of an overloaded one is ambiguous
// here, so those entries are written out with a cast to the exact signature.
#define TARN_FACTORY_SLOT(name) {#name, tarn::test::virtualSlot(&korin::collada::CColladaFactory::name)}

} // namespace

// A game's factory overrides the default factory's operations by their place in its table, which
// is fixed: behind the destructor, one operation after another.
TEST(ColladaFactorySlots, TheFactoryOperationsKeepTheirFixedOrder)
{
    // The skip returns from the test, so it must stand before the table, whose initialisers
    // already read the member pointers.
    if (!tarn::test::VirtualSlotsReadable)
        GTEST_SKIP() << "this compiler's pointers to members are not read here";
    using korin::collada::CColladaFactory;
    using namespace korin::collada;
    using RendererOfRecord = boost::intrusive_ptr<korin::video::CMaterialRenderer> (CColladaFactory::*)(
        CColladaDatabase*, korin::video::IVideoDriver*, SEffect*, CRootSceneNode*);
    using RendererOfName = boost::intrusive_ptr<korin::video::CMaterialRenderer> (CColladaFactory::*)(
        CColladaDatabase*, korin::video::IVideoDriver*, SEffect*, const char*, const char*, CRootSceneNode*);
    using LightOfMaterial = korin::scene::ISceneNode* (CColladaFactory::*)(
        CColladaDatabase*, const boost::intrusive_ptr<korin::video::CMaterial>&, std::uint16_t, std::uint32_t,
        const char*);
    using LightOfRenderer = korin::scene::ISceneNode* (CColladaFactory::*)(
        CColladaDatabase*, const boost::intrusive_ptr<korin::video::CMaterialRenderer>&, std::uint16_t, std::uint32_t,
        const char*);
    // The position in this list is the expected position in the virtual table, so entries may not
    // be sorted or grouped differently.
    const std::pair<const char*, long> order[] = {
        TARN_FACTORY_SLOT(createAnimator),
        TARN_FACTORY_SLOT(createLight),
        TARN_FACTORY_SLOT(getAdditionalEffects),
        TARN_FACTORY_SLOT(getEffectName),
        {"createMaterialRenderer (record)",
         tarn::test::virtualSlot(static_cast<RendererOfRecord>(&CColladaFactory::createMaterialRenderer))},
        {"createMaterialRenderer (name)",
         tarn::test::virtualSlot(static_cast<RendererOfName>(&CColladaFactory::createMaterialRenderer))},
        TARN_FACTORY_SLOT(createMaterial),
        TARN_FACTORY_SLOT(createMaterialVertexAttributeMap),
        TARN_FACTORY_SLOT(getVertexBufferConfig),
        TARN_FACTORY_SLOT(getIndexBufferConfig),
        TARN_FACTORY_SLOT(isSharingMeshBuffers),
        TARN_FACTORY_SLOT(createGeometry),
        TARN_FACTORY_SLOT(createMorph),
        TARN_FACTORY_SLOT(createNode),
        TARN_FACTORY_SLOT(createBillboard),
        TARN_FACTORY_SLOT(createCameraNode),
        TARN_FACTORY_SLOT(createMeshNode),
        TARN_FACTORY_SLOT(createSkinNode),
        TARN_FACTORY_SLOT(createModularSkinNode),
        TARN_FACTORY_SLOT(createScene),
        TARN_FACTORY_SLOT(createSkin),
        TARN_FACTORY_SLOT(createModularSkin),
        TARN_FACTORY_SLOT(createCoronas),
        TARN_FACTORY_SLOT(createParticleSystem),
        TARN_FACTORY_SLOT(createParticleSystemGravityForce),
        TARN_FACTORY_SLOT(createParticleSystemWindForce),
        TARN_FACTORY_SLOT(createParticleSystemDeflectorForce),
        {"getExternalLightSceneNode (material)",
         tarn::test::virtualSlot(static_cast<LightOfMaterial>(&CColladaFactory::getExternalLightSceneNode))},
        {"getExternalLightSceneNode (renderer)",
         tarn::test::virtualSlot(static_cast<LightOfRenderer>(&CColladaFactory::getExternalLightSceneNode))},
    };
    // The destructor's two entries come first.
    EXPECT_EQ(order[0].second, 2);
    // Slots are measured from the first entry: with createAnimator at 2, the record overload at
    // index 4 must be at 6 and the name overload at 7. An operation inserted midway shifts all
    // later ones, so the first name reported marks the place.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(order[i].second, order[0].second + static_cast<long>(i)) << order[i].first;
}
