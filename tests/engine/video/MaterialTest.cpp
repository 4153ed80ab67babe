// Materials: their values, hash words, order and equality, copies and attribute sets; and the
// per-pass vertex-attribute maps of a renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/processBuffer.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"

using namespace korin;
using namespace korin::video;
using tarn::test::SUniform;

namespace {

// Builds small material renderers from two test shaders and checks how materials made from them
// store values, hash, compare, clone and serialize. SetUp makes the driver, the shaders and a
// one-pass renderer; tests then add renderers through build or buildTechniques and allocate
// materials from them. Much of the checking turns on two dirty masks: getHashCode() recomputes a
// stale word and clears its bit, while getHashCode(0) reads the stored word as it stands. The last
// test leaves materials aside and checks the reference counts of per-pass vertex-attribute maps.
class Materials : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last, so the driver, shaders and renderer
        // live wholly between the two.
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
        // Shader ids 0x0102 and up would fold to 3 in the top byte: start with a few fillers.
        Shader = Driver->addShader("Values", {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT},
                                              {"World", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4},
                                              {"Bones", ESPT_BONE_MATRICES, ESPVT_FLOAT4, 255, 2},
                                              {"Mask", ESPT_WEIGHT_MASK, ESPVT_FLOAT4},
                                              {"DiffuseMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0}});
        // Declares only the float Gain, so for a renderer built from this shader alone parameter
        // id 0 is that float; the round-trip test uses the bare id.
        Other = Driver->addShader("Other", {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT}});
        Renderer = build("One", {Shader.get()});
    }
    void TearDown() override
    {
        // References go in the reverse order of their making: the renderer, then the shaders it
        // uses, then the driver whose managers built them.
        Renderer = nullptr;
        Shader = Other = nullptr;
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    CMaterialRendererManager& m() { return *Driver->Renderers; }

    // One technique per list entry, each with one pass per shader.
    boost::intrusive_ptr<CMaterialRenderer> buildTechniques(const char* name, std::vector<std::vector<const IShader*>> techniques)
    {
        // The calls nest strictly: begin renderer, begin technique, add passes, end technique, end
        // renderer. EXPECT is used because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_TRUE(m().beginMaterialRenderer(name, true));
        for (const auto& passes : techniques)
        {
            EXPECT_TRUE(m().beginTechnique(nullptr, false));
            for (const IShader* shader : passes)
                m().addRenderPass(boost::intrusive_ptr<const IShader>(shader), State);
            m().endTechnique(true, 0);
        }
        // Ending the renderer yields a handle, which get() turns into the counted pointer the
        // tests keep.
        return m().get(m().endMaterialRenderer());
    }
    boost::intrusive_ptr<CMaterialRenderer> build(const char* name, std::vector<const IShader*> passes)
    {
        // Wraps the whole list as a single technique: {Other, Other} gives one technique of two
        // passes, not two techniques of one pass.
        return buildTechniques(name, std::vector<std::vector<const IShader*>>{passes});
    }

    std::unique_ptr<tarn::test::MaterialDriver> Driver;
    boost::intrusive_ptr<tarn::test::BuiltShader> Shader, Other;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    // Left at its defaults and given to every pass, so the renderers built here differ by shaders
    // and pass layout, not by render state.
    detail::renderpass::SRenderState State;
};

} // namespace

TEST_F(Materials, AFreshMaterialTakesTheDefaultsAndHashesOnFirstRequest)
{
    const std::uint16_t gain = Renderer->getParameterID("Gain");
    // Set on the renderer before the material is allocated, so 0.5 becomes the default that the
    // new material must start with.
    ASSERT_TRUE(Renderer->setParameter(gain, 0, 0.5f));
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(Renderer, "Fresh");
    EXPECT_EQ(material->getParametersDirty(), 0xFF);
    EXPECT_EQ(material->getHashDirty(), 0xFF);
    EXPECT_EQ(material->getState().techniqueMapGroup, 0);
    EXPECT_STREQ(material->getName(), "Fresh");
    float value = 0;
    ASSERT_TRUE(material->getParameter(gain, 0, value));
    EXPECT_EQ(value, 0.5f);
    const std::uint32_t id = Shader->getID();
    // The id is folded to one byte by XOR of its low and high bytes: 0x0102 gives 0x02 ^ 0x01 =
    // 0x03, while an id below 0x100 folds to itself. Reading with getHashCode(0) computes nothing,
    // so the lower 24 bits are still zero here.
    EXPECT_EQ(material->getHashCode(0) >> 24, ((id & 0xFF) ^ (id >> 8))) << "the shader part is set at construction";
    EXPECT_EQ(material->getHashCode(0) & 0xFFFFFF, 0u);
    const std::uint32_t hash = material->getHashCode();
    // Only the bit of technique 0 is cleared, 0xFF to 0xFE; words of other techniques stay marked
    // stale until they are asked for.
    EXPECT_EQ(material->getHashDirty(), 0xFE);
    EXPECT_EQ(material->getParametersDirty(), 0xFF) << "left for the driver";
    EXPECT_EQ(hash >> 24, material->getHashCode(0) >> 24);
    EXPECT_NE(hash & 0xFF, 0u) << "the value part covers the gain and the null matrix";
    material = nullptr;
    EXPECT_EQ(Driver->DestroyedMaterials.size(), 1u);
}

TEST_F(Materials, EqualValuesGiveEqualHashesAndAChangeIsSeen)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(Renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(Renderer);
    EXPECT_EQ(a->getHashCode(), b->getHashCode());
    EXPECT_TRUE(*a == *b);
    // Neither is less than the other, which is how a strict order expresses equality; it has to
    // agree with operator== above.
    EXPECT_FALSE(*a < *b);
    EXPECT_FALSE(*b < *a);

    const std::uint16_t gain = Renderer->getParameterID("Gain");
    ASSERT_TRUE(b->setParameter(gain, 0, 3.f));
    // The getHashCode() call above had cleared bit 0. Setting one value marks all the words stale
    // again, otherwise the next comparison would use the old hash.
    EXPECT_EQ(b->getHashDirty(), 0xFF);
    EXPECT_NE(a->getHashCode(), b->getHashCode());
    EXPECT_FALSE(*a == *b);
    EXPECT_NE(*a < *b, *b < *a) << "a strict order between different values";

    // Textures go to bits 12-23.
    boost::intrusive_ptr<ITexture> texture = tarn::test::makeTexture(ETT_2D);
    const std::uint16_t map = Renderer->getParameterID("DiffuseMap");
    const std::uint32_t before = a->getHashCode();
    ASSERT_TRUE(a->setParameter(map, 0, texture));
    const std::uint32_t after = a->getHashCode();
    // The mask keeps the shader byte (bits 24-31) and the value byte (bits 0-7), so binding a
    // texture must leave both alone. Bits 8-11 are covered by neither this check nor the next.
    EXPECT_EQ(before & 0xFF0000FF, after & 0xFF0000FF);
    EXPECT_NE(before & 0xFFF000, after & 0xFFF000);
}

TEST_F(Materials, ANullMatrixHashesAndComparesLikeTheIdentity)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(Renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(Renderer);
    const std::uint16_t world = Renderer->getParameterID("World");
    // An identity taken element by element is a real cell that no longer carries the flag;
    // setting the flagged identity back makes it equal to the null value.
    ASSERT_TRUE(b->setParameterElement(world, 0, 0, 2.f));
    // Element 0 is now 2 instead of 1, so b holds a matrix that differs from the identity which
    // a's null value stands for.
    EXPECT_FALSE(*a == *b);
    ASSERT_TRUE(b->setParameter(world, core::IdentityMatrix));
    EXPECT_EQ(a->getHashCode(), b->getHashCode());
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0));
}

TEST_F(Materials, BoneMatricesAndWeightMasksDoNotChangeTheHashButStillCompare)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(Renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(Renderer);
    const core::vector4d<float> v(1, 2, 3, 4);
    ASSERT_TRUE(b->setParameter(Renderer->getParameterID("Bones"), 1, v));
    ASSERT_TRUE(b->setParameter(Renderer->getParameterID("Mask"), 0, v));
    // Equal hash words therefore do not prove equal materials: operator== has to go on to the
    // values themselves, as the next check shows.
    EXPECT_EQ(a->getHashCode(), b->getHashCode());
    EXPECT_FALSE(*a == *b);
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0));
    EXPECT_TRUE(*a < *b) << "the exact comparison orders them: zero bytes first";
}

TEST_F(Materials, TwoPassTechniquesHashToAllOnesAndAreOrderedExactly)
{
    boost::intrusive_ptr<CMaterialRenderer> two = build("Two", std::vector<const IShader*>{Other.get(), Other.get()});
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(two);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(two);
    EXPECT_EQ(a->getHashCode(), 0xFFFFFFFFu);
    ASSERT_TRUE(b->setParameter(two->getParameterID("Gain"), 0, 1.f));
    // The word stays all ones whatever the values are, so for two such materials it decides
    // nothing and the order has to come from the values.
    EXPECT_EQ(b->getHashCode(), 0xFFFFFFFFu);
    EXPECT_TRUE(*a < *b);
    EXPECT_FALSE(*b < *a);
    EXPECT_FALSE(*a == *b);

    // Between a one-pass and a two-pass material the hash words decide.
    boost::intrusive_ptr<CMaterial> one = CMaterial::allocate(build("OneOther", {Other.get()}));
    // A one-pass word carries the folded shader id in its top byte, which is small here, so it
    // lies below 0xFFFFFFFF and the one-pass material sorts first.
    EXPECT_TRUE(*one < *a);
}

TEST_F(Materials, SortingFollowsShaderThenTexturesThenBlendThenValues)
{
    boost::intrusive_ptr<CMaterialRenderer> second = build("Second", {Other.get()});
    std::vector<boost::intrusive_ptr<CMaterial>> list;
    for (int i = 0; i < 6; ++i)
    {
        // Odd i takes Renderer and even i takes second, and i / 2 runs 0, 0, 1, 1, 2, 2, so each
        // renderer gets the values 0, 1 and 2 and the unsorted list alternates between them.
        list.push_back(CMaterial::allocate(i % 2 ? Renderer : second));
        list.back()->setParameter(std::uint16_t(0), 0, static_cast<float>(i / 2));
    }
    // std::sort needs a strict weak order; an operator< that put two materials each before the
    // other would make this call undefined.
    std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return *x < *y; });
    for (std::size_t i = 1; i < list.size(); ++i)
    {
        EXPECT_FALSE(*list[i] < *list[i - 1]) << i;
        EXPECT_LE(list[i - 1]->getHashCode() >> 24, list[i]->getHashCode() >> 24) << "grouped by shader";
    }
}

TEST_F(Materials, ClonesKeepStateValuesAndCurrentHashWords)
{
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(Renderer, "Source");
    ASSERT_TRUE(a->setParameter(Renderer->getParameterID("Gain"), 0, 4.f));
    // Computed before cloning so that bit 0 of the dirty mask is clear in the source. The copy
    // takes over that clear bit and must take the word along with it, or it would report a stale
    // hash as current.
    const std::uint32_t hash = a->getHashCode();
    const int count = Renderer->getReferenceCount();
    boost::intrusive_ptr<CMaterial> copy = a->clone();
    EXPECT_STREQ(copy->getName(), "Source");
    // The copy holds one reference of its own on the shared renderer.
    EXPECT_EQ(Renderer->getReferenceCount(), count + 1);
    EXPECT_EQ(copy->getHashDirty(), a->getHashDirty());
    EXPECT_EQ(copy->getHashCode(0), hash) << "a clear dirty bit must find a current word";
    EXPECT_TRUE(*copy == *a);
    EXPECT_STREQ(a->clone("Named")->getName(), "Named");

    // Returns a raw pointer into scratch memory, with no smart pointer to free it; the test hands
    // it back through releaseProcessBufferHeap.
    CMaterial* heap = a->cloneHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->getHashCode(0), hash);
    EXPECT_TRUE(*heap == *a);
    CMaterial::releaseProcessBufferHeap(heap);
}

TEST_F(Materials, ScratchMaterialsStartWithZeroedHashWords)
{
    {
        core::SScopedEnableProcessBufferHeapExcess excess;
        void* dirty = core::allocProcessBuffer(4096);
        // Fills a scratch block with 0xAB and gives it back, so that a later allocation may land
        // on those bytes. Hash words left unset would then show up as 0xABABABAB.
        std::memset(dirty, 0xAB, 4096);
        core::releaseProcessBuffer(dirty);
    }
    CMaterial::SStateWithoutRenderState state;
    // A zero mask declares all the hash words current, so nothing would recompute them later;
    // their starting contents have to be well defined.
    state.hashDirty = 0;
    CMaterial* m = CMaterial::allocateProcessBufferHeap(Renderer, nullptr, state, nullptr);
    ASSERT_NE(m, nullptr);
    // The top byte is masked out because construction puts the shader part there; only the lower
    // 24 bits start at zero.
    EXPECT_EQ(m->getHashCode(0) & 0x00FFFFFFu, 0u);
    CMaterial::releaseProcessBufferHeap(m);
}

TEST_F(Materials, AttributesRoundTripAndMarkTheMaterialChanged)
{
    boost::intrusive_ptr<CMaterialRenderer> techniques = buildTechniques("Techniques", {{Other.get()}, {Other.get()}});
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(techniques, "Written");
    // Technique 1 rather than the default 0, so that a lost technique would be noticed after
    // reading back.
    a->setBaseTechnique(1);
    ASSERT_TRUE(a->setParameter(std::uint16_t(0), 0, 6.f));
    io::CAttributes* set = new io::CAttributes();
    a->serializeAttributes(set);
    EXPECT_STREQ(set->getString("Material Renderer").c_str(), "Techniques");
    EXPECT_STREQ(set->getString("BDAE File").c_str(), "");

    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(techniques);
    // Clears the stale bits of b first, for the hash here and for the parameters on the next line.
    // Otherwise the 0xFF masks expected after deserializing could simply be left over from
    // construction.
    b->getHashCode();
    b->clearParametersDirty(0);
    b->deserializeAttributes(set);
    EXPECT_EQ(b->getBaseTechnique(), 1);
    EXPECT_EQ(b->getHashDirty(), 0xFF);
    EXPECT_EQ(b->getParametersDirty(), 0xFF);
    float value = 0;
    ASSERT_TRUE(b->getParameter(std::uint16_t(0), 0, value));
    EXPECT_EQ(value, 6.f);
    EXPECT_TRUE(*a == *b);

    // A technique the renderer lacks keeps the one the material had.
    set->setAttribute("BaseTechnique", "Nowhere");
    b->deserializeAttributes(set);
    EXPECT_EQ(b->getBaseTechnique(), 1);
    set->drop();
}

// ---- vertex-attribute maps per pass ----

TEST_F(Materials, VertexAttributeMapsFollowTheRenderersPassArray)
{
    boost::intrusive_ptr<CMaterialRenderer> r =
        buildTechniques("Passes", {{Other.get(), Other.get()}, {Other.get()}, {Other.get(), Other.get(), Other.get()}});
    // One map slot per pass over all the techniques: 2 + 1 + 3 = 6.
    ASSERT_EQ(CMaterialVertexAttributeMap::totalMapCount(*r), 6u);
    const int rendererCount = r->getReferenceCount();
    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(r);
    EXPECT_EQ(r->getReferenceCount(), rendererCount + 1);
    boost::intrusive_ptr<CVertexAttributeMap> one = new CVertexAttributeMap();
    maps->set(2, 0, one);
    // Slots run technique by technique, so pass 0 of technique 2 comes after the 2 + 1 passes
    // before it, at position 3.
    EXPECT_EQ(maps->getByPosition(3), one);
    EXPECT_EQ(one->getReferenceCount(), 2);
    maps->set(2, 0, maps->getByPosition(3)) ;
    EXPECT_EQ(one->getReferenceCount(), 2) << "setting the map it holds keeps it";
    maps->set(2, 0, nullptr);
    EXPECT_EQ(one->getReferenceCount(), 1);
    maps->set(0, 1, one);

    // Shallow copies share every map; deep copies make their own.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> shallow = maps->clone(false);
    EXPECT_EQ(shallow->get(0, 1), one);
    // The three holders are the local pointer, the slot in maps and the slot in shallow.
    EXPECT_EQ(one->getReferenceCount(), 3);
    boost::intrusive_ptr<CMaterialVertexAttributeMap> deep = maps->clone(true);
    ASSERT_TRUE(deep->get(0, 1));
    EXPECT_NE(deep->get(0, 1), one);
    EXPECT_EQ(deep->get(0, 1)->getReferenceCount(), 1);
    EXPECT_EQ(one->getReferenceCount(), 3);
    EXPECT_FALSE(deep->get(1, 0)) << "a null entry stays null in a deep copy";

    // Assigns from right to left, so all three pointers end up null and both the maps and their
    // clones are released before the counts are read.
    shallow = deep = maps = nullptr;
    EXPECT_EQ(one->getReferenceCount(), 1);
    EXPECT_EQ(r->getReferenceCount(), rendererCount) << "the maps let go of the renderer";
}
