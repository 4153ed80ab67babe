// The tracks of material parameters, visibility, morph weights, particle parameters and texture
// transforms; binding them under a Collada root; the animator a database builds for a file and
// plays on its scene; animation sets completed by a transformation template.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorSet.h"
#include "engine/collada/CSpecialAnimationTracks.h"
#include "engine/core/matrix4.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ITimelineController.h"
#include "engine/video/CLight.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::collada;
using namespace korin::collada::animation_track;
using namespace tarn::test;

namespace {

// The last argument is the index of the one component that the keys animate, or -1 when the keys
// carry the whole value. The others give the component type, how many there are, their storage and
// the engine type they stand for.
typedef CMaterialParamEx<unsigned char, 3, unsigned char[3], video::SColor, -1> Bytes3;
typedef CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, -1> Bytes4;
typedef CMaterialParamEx<float, 1, float, float, -1> Float1;
typedef CMaterialParamEx<float, 2, float[2], core::vector2d<float>, -1> Float2;
typedef CMaterialParamEx<float, 4, float[4], core::vector4d<float>, -1> Float4;

// Built from a range and not from a C string, so zero bytes inside the data are kept. The tests
// also use it to compare byte buffers in one assertion.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

// Writes one animation for each row, loads the file and asks which track object serves it. Tracks
// are shared instances, so comparing addresses is enough to tell which template was chosen.
TEST(AnimationTargetsTest, DispatchOfMaterialAndSpecialChannels)
{
    struct Case
    {
        int type;
        // In this table 1 goes with the byte tracks and 6 with the float tracks. Type 2 finds no
        // track for a material channel.
        int outputType;
        int outputSize;
        std::uint32_t mask; // 0: no default value
        // How many components the default value has. It sets the width of the track when the keys
        // hold a single component: mask 4 is bit 2, so with 4 components the track is four bytes
        // wide and animates component 2.
        int count;
        IAnimationTrackEx* expected;
    };
    // For channel 62 the mask must fit the default value: mask 4 with one component gives no
    // track, as there is no component 2. Mask 6 has two bits set and gives the -1 variant over
    // three floats. A single byte or float with no default has no known width, so the last but one
    // row expects null.
    const std::vector<Case> cases = {
        {14, 6, 1, 0, 0, &CWeightEx::s_Instance},
        {20, 6, 1, 0, 0, &CVisibilityEx::s_Instance},
        {28, 6, 1, 0, 0, &CFloatEx::s_Instance},
        {46, 6, 1, 0, 0, &CFloatEx::s_Instance},
        {33, 6, 3, 0, 0, &CVector3dEx::s_Instance},
        {39, 6, 3, 0, 0, &CVector3dEx::s_Instance},
        {63, 6, 1, 15, 5, &CTextureTransformEx::s_Instance},
        {67, 6, 1, 15, 5, &CTextureTransformEx::s_Instance},
        {62, 1, 3, 0, 0, Bytes3::getInstance()},
        {62, 1, 4, 0, 0, Bytes4::getInstance()},
        {62, 1, 1, 4, 4, CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, 2>::getInstance()},
        {62, 1, 1, 4, 1, nullptr},
        {62, 1, 1, 15, 4, nullptr},
        {62, 6, 1, 2, 3, CMaterialParamEx<float, 3, float[3], core::vector3d<float>, 1>::getInstance()},
        {62, 6, 1, 2, 1, nullptr},
        {62, 6, 1, 6, 3, CMaterialParamEx<float, 3, float[3], core::vector3d<float>, -1>::getInstance()},
        {62, 6, 1, 1, 1, Float1::getInstance()},
        {62, 6, 4, 0, 0, Float4::getInstance()},
        {62, 6, 1, 0, 0, nullptr},
        {62, 2, 1, 1, 1, nullptr},
    };
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // The library gets no segments, so output array 1 holds no keys at all. The choice of
        // track must come from the animation record alone.
        BdaeAnimation a = anim("a" + std::to_string(i), "m", cases[i].type, 1);
        a.samplers[0].outputType = cases[i].outputType;
        a.samplers[0].outputSize = cases[i].outputSize;
        // Rows with mask 0 are written without a default value, which leaves the output type and
        // size to decide.
        if (cases[i].mask)
        {
            a.hasDefault = true;
            a.mask = cases[i].mask;
            a.componentCount = cases[i].count;
            // Both blobs are as long as the largest count used with their type, 4 bytes and 5
            // floats. Rows with a smaller count leave the rest unused.
            a.defaultValues = cases[i].outputType == 1 ? bytes({1, 2, 3, 4}) : bdae::floats({0, 0, 0, 1, 1});
        }
        library.animations.push_back(a);
    }
    bdae::writeAnimations(db, library);
    HeadlessDevice device;
    // The device is declared before the database so that it is destroyed after it: the file behind
    // the database is kept by the device's cache.
    CColladaDatabase database(loadBytes(device, file.finish(), "dispatch62.bdae"), nullptr);
    ASSERT_TRUE(database.isValid());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const SAnimation* animation = database.getAnimation(static_cast<int>(i));
        // The track is worked out afresh here, while the next check reads the one stored in the
        // record. The two must agree, or playback and lookup would use different tracks.
        EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(animation), cases[i].expected) << "case " << i;
        EXPECT_EQ(animation->Track.get(), cases[i].expected) << "case " << i;
    }
}

// A material whose renderer has parameters of several value types.
class MaterialTargets : public ::testing::Test
{
protected:
    // Builds the chain that a material needs: a shader that declares the parameters, a renderer
    // with one technique and one pass using it, then the material. The checks are EXPECT because
    // gtest does not allow fatal assertions in a constructor.
    MaterialTargets()
    {
        // Each parameter has another value type, so one track can be tried against several. Pair
        // is an array of two elements, which shows whether a write goes beyond element 0.
        Shader = Driver.addShader("Animated", {{"Tint", video::ESPT_CONSTANT, video::ESPVT_COLOR},
                                               {"TintF", video::ESPT_CONSTANT, video::ESPVT_COLORF},
                                               {"Count", video::ESPT_CONSTANT, video::ESPVT_INT},
                                               {"Glow", video::ESPT_CONSTANT, video::ESPVT_FLOAT4},
                                               {"Pair", video::ESPT_CONSTANT, video::ESPVT_FLOAT2, 255, 2},
                                               {"UV", video::ESPT_TEXTURE_MATRIX, video::ESPVT_FLOAT4X4}});
        video::CMaterialRendererManager& renderers = *Driver.Renderers;
        EXPECT_TRUE(renderers.beginMaterialRenderer("AnimatedRenderer", true));
        EXPECT_TRUE(renderers.beginTechnique(nullptr, false));
        // The pass has to be added between beginTechnique and endTechnique, and the technique
        // closed before endMaterialRenderer, whose result is what the manager takes to look the
        // renderer up.
        renderers.addRenderPass(boost::intrusive_ptr<const video::IShader>(Shader.get()), State);
        renderers.endTechnique(true, 0);
        Renderer = renderers.get(renderers.endMaterialRenderer());
        Material = video::CMaterial::allocate(Renderer, "mat");
    }
    // Lets go in the reverse order of building, the material before its renderer and the renderer
    // before the shader. Driver and Device are members and so are still alive while this body
    // runs.
    ~MaterialTargets() override
    {
        Material = nullptr;
        Renderer = nullptr;
        Shader = nullptr;
    }

    // Resolves the name to the renderer's parameter id once, as a binding would. The tracks
    // receive this pair and do not search for the name at each frame in these tests.
    CMaterialApplicatorInfo info(const char* name) const { return CMaterialApplicatorInfo(name, Renderer->getParameterID(name)); }
    template <class T>
    T value(const char* name, unsigned element = 0) const
    {
        // Value-initialized, so a failed read gives zeros along with the recorded failure instead
        // of an undefined value. A fatal assertion could not be used in a function that returns a
        // value.
        T v{};
        EXPECT_TRUE(Material->getParameter(Renderer->getParameterID(name), element, v)) << name;
        return v;
    }

    // Declared ahead of everything built from them: members are destroyed in reverse order, so the
    // device and driver go last.
    HeadlessDevice Device;
    MaterialDriver Driver;
    boost::intrusive_ptr<BuiltShader> Shader;
    video::detail::renderpass::SRenderState State;
    boost::intrusive_ptr<video::CMaterialRenderer> Renderer;
    boost::intrusive_ptr<video::CMaterial> Material;
};

// Applies byte and float tracks to parameters of other types and reads the result back in the
// parameter's own type. The conversion is chosen by the parameter, not by the track.
TEST_F(MaterialTargets, ValuesReachTheParameterInItsOwnType)
{
    CMaterialApplicatorInfo tint = info("Tint"), tintF = info("TintF"), count = info("Count"), glow = info("Glow"),
                            pair = info("Pair");
    const unsigned char colour[3] = {10, 20, 30};
    Bytes3::getInstance()->applyValue(colour, Material.get(), &tint);
    // Red sits in the lowest byte and alpha in the highest: 10, 20, 30 are 0x0A, 0x14, 0x1E, which
    // read backwards after the 0xFF alpha.
    EXPECT_EQ(value<video::SColor>("Tint").color, 0xFF1E140Au) << "three bytes are opaque";
    Bytes3::getInstance()->applyValue(colour, Material.get(), &tintF);
    // The same bytes become fractions of 255, so 10 gives 10 / 255 = 0.0392157, and the missing
    // alpha becomes 1.
    const video::SColorf f = value<video::SColorf>("TintF");
    EXPECT_NEAR(f.r, 0.0392157f, 1e-6f);
    EXPECT_NEAR(f.g, 0.0784314f, 1e-6f);
    EXPECT_NEAR(f.b, 0.1176471f, 1e-6f);
    EXPECT_EQ(f.a, 1.0f);

    // Conversion to int cuts towards zero. Rounding would give 3 and -3, and rounding down would
    // give -3 for the second value.
    for (const auto& [in, out] : {std::pair<float, int>{2.7f, 2}, {-2.7f, -2}})
    {
        Float1::getInstance()->applyValue(&in, Material.get(), &count);
        EXPECT_EQ(value<int>("Count"), out) << in;
    }
    const float four[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    Float4::getInstance()->applyValue(four, Material.get(), &tint);
    // Floats are scaled by 255 and cut: 0.5 gives 127.5 and then 127, or 0x7F. From the highest
    // byte down the colour reads alpha 7F, blue 00, green 7F, red FF.
    EXPECT_EQ(value<video::SColor>("Tint").color, 0x7F007FFFu);
    Float4::getInstance()->applyValue(four, Material.get(), &glow);
    EXPECT_EQ(value<core::vector4d<float>>("Glow"), core::vector4d<float>(1.0f, 0.5f, 0.0f, 0.5f));

    // Only element 0 of an array is animated.
    const float two[2] = {3, 4};
    Float2::getInstance()->applyValue(two, Material.get(), &pair);
    EXPECT_EQ(value<core::vector2d<float>>("Pair", 0), core::vector2d<float>(3, 4));
    EXPECT_EQ(value<core::vector2d<float>>("Pair", 1), core::vector2d<float>(0, 0));

    // A parameter the renderer lacks, a type that does not take the value, no information: no change.
    CMaterialApplicatorInfo absent("Absent", video::CMaterialRenderer::NoParameter);
    // The nines differ from all that Glow holds, so a write that should have been refused would
    // show in the check below, which still expects the values applied earlier.
    const float other[4] = {9, 9, 9, 9};
    Float4::getInstance()->applyValue(other, Material.get(), &absent);
    Float2::getInstance()->applyValue(other, Material.get(), &glow);
    Float4::getInstance()->applyValue(other, Material.get(), nullptr);
    EXPECT_EQ(value<core::vector4d<float>>("Glow"), core::vector4d<float>(1.0f, 0.5f, 0.0f, 0.5f));

    // The current value is never read back; the identity is zero bytes.
    unsigned char out[4] = {7, 7, 7, 7};
    Bytes4::getInstance()->retrieveValue(Material.get(), out);
    EXPECT_EQ(bytes({out[0], out[1], out[2], out[3]}), bytes({7, 7, 7, 7}));
    Bytes4::getInstance()->getIdentityValue(out);
    EXPECT_EQ(bytes({out[0], out[1], out[2], out[3]}), bytes({0, 0, 0, 0}));
}

// Feeds the blend functions directly with packed values, one after another in a single array, and
// one weight for each. No material or file is needed.
TEST(AnimationTargetsTest, BlendsOfColoursVisibilitiesVectorsAndTransforms)
{
    struct ByteCase
    {
        std::vector<unsigned char> values;
        std::vector<float> weights;
        std::vector<unsigned char> expected;
    };
    // Bytes are summed as weighted floats and cut once at the end: alpha 127.5 + 127.5 is 255,
    // where cutting each part first would give 254. Weights are not normalized: 200 + 100 is 300,
    // which keeps its low eight bits, 44. One input is copied whatever its weight, here 0.3, and
    // no input gives zeros.
    for (const ByteCase& c : {ByteCase{{255, 0, 0, 255, 0, 255, 0, 255}, {0.5f, 0.5f}, {127, 127, 0, 255}},
                              ByteCase{{200, 0, 0, 0, 200, 0, 0, 0}, {1.0f, 0.5f}, {44, 0, 0, 0}},
                              ByteCase{{1, 2, 3, 4}, {0.3f}, {1, 2, 3, 4}}, ByteCase{{}, {}, {0, 0, 0, 0}}})
    {
        unsigned char out[4] = {9, 9, 9, 9};
        Bytes4::getInstance()->getBlendedValue(c.values.data(), c.weights.data(), static_cast<int>(c.weights.size()), out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 4), c.expected);
    }

    const std::int32_t shownHidden[2] = {1, 0};
    std::int32_t flag = -1;
    const float half[2] = {0.5f, 0.5f}, first[2] = {1, 0};
    // One hidden input of nonzero weight is enough to hide the blend, even when the other input of
    // equal weight is shown.
    CVisibilityEx::s_Instance.getBlendedValue(shownHidden, half, 2, &flag);
    EXPECT_EQ(flag, 0);
    CVisibilityEx::s_Instance.getBlendedValue(shownHidden, first, 2, &flag);
    EXPECT_EQ(flag, 1) << "zero weights are ignored";
    const std::int32_t hiddenShown[2] = {0, 1};
    // Adding follows another rule than blending: one hidden and one shown input of equal weight
    // give shown here, where the blend of such a pair gave hidden.
    CVisibilityEx::s_Instance.getAddedValue(hiddenShown, half, 2, &flag);
    EXPECT_EQ(flag, 1);
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    CVisibilityEx::s_Instance.applyBlendedValue(shownHidden, half, 2, node, nullptr);
    EXPECT_FALSE(node->isVisible());
    // The flag comes back as a single byte: the 0 becomes 1 and the 7 next to it must stay. A
    // caller cannot take the buffer as a full 32-bit flag unless it has cleared it first.
    unsigned char shown[4] = {0, 7, 7, 7};
    node->setVisible(true);
    CVisibilityEx::s_Instance.retrieveValue(node, shown);
    EXPECT_EQ(bytes({shown[0], shown[1]}), bytes({1, 7}));
    node->drop();

    const float vectors[6] = {0, 0, 0, 4, 8, 12}, oneThree[2] = {1, 3};
    float v[3] = {0, 0, 0};
    // Vectors are divided by the sum of the weights, unlike the bytes above: (0 * 1 + 4 * 3) / 4 =
    // 3, and in the same way 6 and 9.
    CVector3dEx::s_Instance.getBlendedValue(vectors, oneThree, 2, v);
    EXPECT_EQ(core::vector3d<float>(v[0], v[1], v[2]), core::vector3d<float>(3, 6, 9));
    // Starts at the second vector and at weight 3, so only the pair (4, 8, 12) and 3 is seen.
    // Multiplying by the weight would give (12, 24, 36).
    CVector3dEx::s_Instance.getBlendedValue(vectors + 3, oneThree + 1, 1, v);
    EXPECT_EQ(core::vector3d<float>(v[0], v[1], v[2]), core::vector3d<float>(4, 8, 12)) << "one value whatever its weight";

    // One transform of weight 1 gains 1 on both scales; its input is left as it was.
    const float transform[5] = {0.25f, 0.5f, 30, 2, 3}, one = 1;
    float blended[5];
    CTextureTransformEx::s_Instance.getBlendedValue(transform, &one, 1, blended);
    EXPECT_EQ(std::vector<float>(blended, blended + 5), (std::vector<float>{0.25f, 0.5f, 30, 3, 4}));
    EXPECT_EQ(std::vector<float>(transform, transform + 5), (std::vector<float>{0.25f, 0.5f, 30, 2, 3}));
    float weights[2] = {0.5f, 0.5f}, sum = 0;
    const float morphs[2] = {0.2f, 0.6f};
    // The target of a morph weight is a plain float: 0.5 * 0.2 + 0.5 * 0.6 = 0.4 is written
    // through the pointer.
    CWeightEx::s_Instance.applyBlendedValue(morphs, weights, 2, &sum, nullptr);
    EXPECT_FLOAT_EQ(sum, 0.4f);
}

// Keys read through the accessor: one file of several special and material channels over
// keys at 0 and 1000 ms.
std::string keyedFile()
{
    // The animations refer to the segment's arrays by position: array 0 holds the key times and 1
    // to 5 the values. Changing the order of the arrays below means changing the output numbers
    // passed to anim.
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    // Takes the animation by value and gives back a changed copy with one component for each key,
    // of float type unless told otherwise.
    auto one = [](BdaeAnimation a, int outputType = 6) {
        a.samplers[0].outputType = outputType;
        a.samplers[0].outputSize = 1;
        return a;
    };
    BdaeAnimation component = one(anim("glow2", "mat", 62, 1));
    component.channels[0].keyName = "Glow";
    component.hasDefault = true;
    // Bit 2 alone is set, so the keys 9 and 11 replace the third float and the other three are
    // taken from the default value.
    component.mask = 4;
    component.componentCount = 4;
    component.defaultValues = bdae::floats({1, 2, 3, 4});
    library.animations.push_back(component);
    BdaeAnimation red = one(anim("red", "mat", 62, 2), 1);
    red.channels[0].keyName = "Tint";
    // The default has three components and the mask picks the first. The red keys are the bytes 99
    // and 50, while green 20 and blue 30 come from the default.
    red.hasDefault = true;
    red.mask = 1;
    red.componentCount = 3;
    red.defaultValues = bytes({10, 20, 30});
    library.animations.push_back(red);
    library.animations.push_back(one(anim("vis", "n", 20, 3)));
    library.animations.push_back(one(anim("weight", "morph", 14, 1)));
    library.animations.push_back(one(anim("rate", "smoke", 28, 1)));
    BdaeAnimation turn = one(anim("turn", "mat", 65, 4));
    turn.channels[0].keyName = "UV";
    turn.hasDefault = true;
    turn.componentCount = 5;
    // Two offsets, the rotation and two scales. The keys give just the rotation, from 0 to 90
    // degrees.
    turn.defaultValues = bdae::floats({0.25f, 0.5f, 0, 1, 1});
    library.animations.push_back(turn);
    BdaeAnimation direction = anim("direction", "smoke", 33, 5);
    direction.samplers[0].outputSize = 3;
    library.animations.push_back(direction);
    // The segment runs to 2000 although the last key is at 1000, so there is time after the last
    // key to test. The byte array has two keys, one for each time; its last two zeros are not
    // reached.
    library.segments = {{0, 2000,
                         {bdae::keyArray(std::vector<std::int32_t>{0, 1000}), bdae::keyArray(std::vector<float>{9, 11}),
                          bdae::keyArrayBytes({99, 50, 0, 0}), bdae::keyArray(std::vector<float>{1.0f, 0.999f}),
                          bdae::keyArray(std::vector<float>{0, 90}), bdae::keyArray(std::vector<float>{0, 0, 0, 4, 8, 12})},
                         true}};
    library.whole = {"whole", 0, 2000};
    bdae::writeAnimations(db, library);
    return file.finish();
}

TEST_F(MaterialTargets, KeyedTracksTakeDefaultsKeysAndNoInterpolationWhereTheyHaveNone)
{
    CColladaDatabase database(loadBytes(Device, keyedFile(), "keyed.bdae"), nullptr);
    boost::intrusive_ptr<CAnimationBlock> block;
    // The block must stay held while the accessors are in use: they are built on the data pointer
    // it hands out, and the data may be freed with its last holder.
    CAnimationStreamingManager::Instance->getAnimationBlock({database, nullptr, 0}, block);
    ASSERT_TRUE(block);
    auto accessor = [&](const char* id) { return SAnimationAccessor(database.getAnimation(id), block->getData()); };
    // Each call starts with a key hint of 0, so no result depends on the call before it. The last
    // argument turns interpolation on.
    auto apply = [&](const char* id, int time, void* target, CApplicatorInfo* info) {
        int hint = 0;
        accessor(id).applyValue(time, target, info, hint, true);
    };

    // Element 2 of four floats from the keys, the rest from the default.
    CMaterialApplicatorInfo glow = info("Glow"), tint = info("Tint"), uv = info("UV");
    apply("glow2", 0, Material.get(), &glow);
    EXPECT_EQ(value<core::vector4d<float>>("Glow"), core::vector4d<float>(1, 2, 9, 4));
    // A byte of a three-byte colour: the default has no alpha byte, so alpha is 255.
    apply("red", 0, Material.get(), &tint);
    // The key 99 is 0x63 and takes the lowest byte, in place of the default red of 10.
    EXPECT_EQ(value<video::SColor>("Tint").color, 0xFF1E1463u);

    // Visibility: 0.999 hides; between keys the key before holds.
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    // At 500 an interpolated value would be 0.9995 and hide the node, yet it stays shown. 1500
    // lies after the last key, whose 0.999 holds.
    for (const auto& [time, visible] : {std::pair<int, bool>{0, true}, {500, true}, {1500, false}})
    {
        apply("vis", time, node, nullptr);
        EXPECT_EQ(node->isVisible(), visible) << time;
    }
    node->drop();

    // Weights are absolute: the relative value is the key itself; a particle float subtracts.
    float weight = 0, rate = 0;
    // Both calls ask for key 1 relative to key 0 of the same array, 9 and 11. The weight gives 11
    // and the particle rate 11 - 9 = 2.
    CWeightEx::s_Instance.getKeyBasedValue(accessor("weight"), 0, 1, &weight);
    CFloatEx::s_Instance.getKeyBasedValue(accessor("rate"), 0, 1, &rate);
    EXPECT_EQ(weight, 11.f);
    EXPECT_EQ(rate, 2.f);
    float direction[3];
    int hint = 0;
    // 250 is a quarter of the way from key 0 to key 1, so the result is a quarter of (4, 8, 12).
    accessor("direction").getValue(250, direction, hint, true);
    EXPECT_EQ(core::vector3d<float>(direction[0], direction[1], direction[2]), core::vector3d<float>(1, 2, 3));

    // Only the rotation is animated: offsets and scales come from the default value.
    apply("turn", 0, Material.get(), &uv);
    core::CMatrix4<float> matrix;
    ASSERT_TRUE(Material->getParameter(uv.ParameterId, 0, matrix));
    // With no rotation and scales of 1 the matrix is the identity, except for the offsets 0.25 and
    // 0.5 in elements 8 and 9.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(matrix[static_cast<std::size_t>(i)], expected[i], 1e-6f) << i;
    apply("turn", 1000, Material.get(), &uv);
    ASSERT_TRUE(Material->getParameter(uv.ParameterId, 0, matrix));
    // A quarter turn. Element 8 holds the offset plus 1, which is what turning about the point
    // (0.5, 0.5) adds, 0.5 + 0.5; a turn about the origin would leave 0.25.
    EXPECT_NEAR(matrix[1], 1.f, 1e-5f);
    EXPECT_NEAR(matrix[4], -1.f, 1e-5f);
    EXPECT_NEAR(matrix[8], 0.25f + 1.f, 1e-5f);
}

// Materials of the renderer under test stand for the file's material records.
class MaterialFactory : public CColladaFactory
{
public:
    explicit MaterialFactory(boost::intrusive_ptr<video::CMaterialRenderer> renderer) : Renderer(std::move(renderer)) {}
    boost::intrusive_ptr<video::CMaterial> createMaterial(CColladaDatabase*, video::IVideoDriver*, SMaterial* record,
                                                          CRootSceneNode*) override
    {
        // The effect named by the record is ignored. Only its id is taken, so the material can be
        // found by name while its parameters are those of the fixture's renderer.
        return video::CMaterial::allocate(Renderer, record->Id.get());
    }
    boost::intrusive_ptr<video::CMaterialRenderer> Renderer;
};

class Smoke : public CParticleSystemSceneNode
{
public:
    // The name has a capital letter while the channel targets "smoke", which puts the lookup
    // without regard to case to the test.
    explicit Smoke(const CColladaDatabase& database) : CParticleSystemSceneNode(database, "Smoke") {}
    // Hands out the address of the member itself. The animator stores this address as its target
    // and writes the rate there, so the node has to outlive the binding.
    void* getParameter(const char* name) override { return std::strcmp(name, "BirthRate") == 0 ? &BirthRate : nullptr; }
    float BirthRate = 0;
};

// A material "mat", a light "lamp", a morph "face" and animations of a material colour, the
// lamp's colour, a particle rate, a material the file lacks and two of the morph's weights.
std::string boundFile()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // A technique with one default pass is enough for the material record to have an effect to
    // refer to.
    BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    db.effect(db.library(bdae::Effects, 1), "flat", {technique}, {}, {}, {});
    db.material(db.library(bdae::Materials, 1), "mat", 0, "", "#flat", {});
    db.light(db.library(bdae::Lights, 1), "lamp", 1, 0xFFFFFFFFu, 255, {});
    BdaeMesh triangle = bdae::meshTriangle();
    db.geometry(db.library(bdae::Geometries, 1), "tri", &triangle);
    // The morph has a single target, with a starting weight of 0.25. Index 0 can therefore be
    // bound and index 1 cannot.
    db.morph(db.library(bdae::Controllers, 1), "face", "#tri", 0, {0}, {0.25f});
    BdaeAnimationLibrary library;
    BdaeAnimation tint = anim("tint", "mat", 62, 2);
    tint.channels[0].keyName = "Tint";
    tint.samplers[0].outputType = 1;
    library.animations.push_back(tint);
    BdaeAnimation sun = anim("sun", "lamp", 16, 2);
    sun.samplers[0].outputType = 1;
    library.animations.push_back(sun);
    BdaeAnimation rate = anim("rate", "smoke", 28, 1);
    rate.samplers[0].outputSize = 1;
    library.animations.push_back(rate);
    // A copy of the tint animation whose target is in no library of this file. It must keep its
    // place among the bindings but get no target.
    BdaeAnimation lost = tint;
    lost.id = "lost";
    lost.channels[0].target = "nomat";
    library.animations.push_back(lost);
    BdaeAnimation weight = anim("weight", "face", 14, 1);
    // For morph weights the key byte is the index of the morph target. The copy made below asks
    // for index 1, one past the last.
    weight.channels[0].keyByte = 0;
    library.animations.push_back(weight);
    BdaeAnimation absent = weight;
    absent.id = "absent";
    absent.channels[0].keyByte = 1;
    library.animations.push_back(absent);
    library.segments = {{0, 1000,
                         {bdae::keyArray(std::vector<std::int32_t>{0, 1000}), bdae::keyArray(std::vector<float>{9, 11}),
                          bdae::keyArrayBytes({10, 20, 30, 255, 0, 0, 0, 0})},
                         true}};
    library.whole = {"whole", 0, 1000};
    bdae::writeAnimations(db, library);
    return file.finish();
}

// Builds by hand each kind of object that the file's channels name, attaches the file's animator,
// then checks the bindings first and one played frame after that.
TEST_F(MaterialTargets, AnimatorBindsLightsMaterialsAndParticleParametersUnderAColladaRoot)
{
    MaterialFactory materials(Renderer);
    MaterialFactory* factory = &materials;
    {
        const CColladaDatabase database(loadBytes(Device, boundFile(), "bound.bdae"), factory);
        CRootSceneNode* root = new CRootSceneNode(database);
        // The objects to be animated are put under the root before the animator is added, because
        // the bindings are found by searching the root.
        ASSERT_TRUE(root->addMaterial("mat", &Driver));
        CLightSceneNode* lamp = database.constructLight("lamp", root);
        ASSERT_NE(lamp, nullptr);
        // The root takes its own reference, so the creator's can be dropped at once. The lamp
        // pointer stays usable for as long as the root holds the node.
        root->addChild(lamp);
        lamp->drop();
        // The morph unregisters from the root when it goes: it goes first.
        boost::intrusive_ptr<IMesh> face = database.constructController(&Driver, "face", root);
        ASSERT_TRUE(face);
        Smoke* smoke = new Smoke(database);
        root->addChild(smoke);
        // Adding it as a child is not enough for the lookup by name; particle systems are also
        // registered with the root on their own.
        root->addParticleSystem(smoke);

        ISceneNodeAnimator* built = database.constructAnimator();
        ASSERT_NE(built, nullptr);
        CSceneNodeAnimator* animator = static_cast<CSceneNodeAnimator*>(built);
        // All six animations count, including the two that will find no target. Binding numbers
        // thus match the order in which the file lists its animations.
        ASSERT_EQ(animator->getTargetCount(), 6);
        // constructAnimator was given no root, so the targets can be looked up only from here on.
        root->addAnimator(animator);
        const video::CMaterial* material = root->getMaterial("mat", nullptr).get();
        EXPECT_EQ(animator->getBinding(0).Target, material);
        // The general applicator info of a material binding is of this type. It carries the
        // parameter id already resolved for the renderer of the bound material.
        const auto* tint = dynamic_cast<const CMaterialApplicatorInfo*>(animator->getBinding(0).Info);
        ASSERT_NE(tint, nullptr);
        EXPECT_STREQ(tint->ParameterName, "Tint");
        EXPECT_EQ(tint->ParameterId, Renderer->getParameterID("Tint"));
        EXPECT_EQ(animator->getBinding(1).Target, lamp->getLight().get());
        EXPECT_EQ(animator->getBinding(2).Target, &smoke->BirthRate) << "particle systems are found ignoring case";
        EXPECT_EQ(animator->getBinding(3).Target, nullptr);
        // Morph weights by the target index the key names; an index the morph lacks binds null.
        EXPECT_EQ(animator->getBinding(4).Target, static_cast<CMorphingMesh*>(face.get())->getWeight(0));
        EXPECT_EQ(animator->getBinding(5).Target, nullptr);

        // Plays the first key of every channel. The two bindings without a target have to be
        // passed over.
        root->onAnimate(0);
        video::SColor colour;
        EXPECT_TRUE(material->getParameter(tint->ParameterId, 0, colour));
        EXPECT_EQ(colour.color, 0xFF1E140Au);
        const video::SColorf& diffuse = lamp->getLight()->getDiffuseColor();
        EXPECT_EQ(core::vector3d<float>(diffuse.r, diffuse.g, diffuse.b),
                  core::vector3d<float>(10 / 255.f, 20 / 255.f, 30 / 255.f));
        EXPECT_EQ(smoke->BirthRate, 9.f);
        // The key replaces the starting weight of 0.25 and is not added to it.
        EXPECT_EQ(*static_cast<CMorphingMesh*>(face.get())->getWeight(0), 9.f);

        // The animator's reference goes first, then the node whose member it writes to and the
        // morph, and the root at the end.
        animator->drop();
        smoke->drop();
        face = nullptr;
        root->drop();
    }
}

TEST(AnimationTargetsTest, TheFilesAnimatorPlaysItsClipsOnTheBuiltScene)
{
    HeadlessDevice device;
    const CColladaDatabase database(loadBytes(device, bdae::fileWithSkeleton(3, 11), "skeleton.bdae"), nullptr);
    // The scene comes back with the file's animator already attached, so the test takes it from
    // the root and does not build one.
    CRootSceneNode* root = database.constructScene(device.getVideoDriver(), true);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getAnimators().size(), 1u);
    CSceneNodeAnimator* animator = dynamic_cast<CSceneNodeAnimator*>(root->getAnimators()[0]);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->getTargetCount(), 6);
    scene::ISceneNode* bone1 = root->getSceneNodeFromUID("bone1");
    ASSERT_NE(bone1, nullptr);
    EXPECT_EQ(bone1->getBindedAnimators().size(), 1u);

    // Clip 0 ("walk", 0–500 ms) plays from its start and wraps.
    struct Frame
    {
        // Y rises by 1 in 100 ms. Time 700 is past the clip's end at 500 and wraps to 200, which
        // gives 2.
        std::uint32_t time;
        float y;
    };
    for (const Frame& frame : {Frame{0, 0}, Frame{250, 2.5f}, Frame{400, 4}, Frame{700, 2}})
    {
        // The tolerance below is one millisecond of movement, 0.01, and a little more for float
        // rounding.
        root->onAnimate(frame.time);
        // The timeline counts in float seconds: a wrapped time may fall a millisecond short.
        EXPECT_NEAR(bone1->getPosition().Y, frame.y, 0.011f) << frame.time;
    }
    // The new clip begins with the next frame, at 1000, so 1300 is 300 ms into it. At 1 in 100 ms
    // a Y of 8 is file time 800, which puts the clip's start at 500.
    animator->setAnimationClip("RUN");
    // Looking up an index by name ignores case too, and leaves the clip that is playing as it is:
    // the frames below are still those of the other one.
    EXPECT_EQ(animator->getAnimationClipIndex("Walk"), 0);
    root->onAnimate(1000);
    root->onAnimate(1300);
    EXPECT_NEAR(bone1->getPosition().Y, 8.f, 0.011f);
    EXPECT_EQ(bone1->getPosition().X, 1.f);

    io::CAttributes* attributes = new io::CAttributes();
    // Times are written in seconds and cover the whole file, not the clip just played: the end and
    // the length are both 1.
    animator->serializeAttributes(attributes);
    EXPECT_EQ(attributes->getFloat("BlendOutWeight"), 1.f);
    EXPECT_EQ(attributes->getFloat("Start"), 0.f);
    EXPECT_EQ(attributes->getFloat("End"), 1.f);
    EXPECT_EQ(attributes->getFloat("Length"), 1.f);
    EXPECT_STREQ(attributes->getString("Interpolation Type").c_str(), "Default");
    EXPECT_STREQ(attributes->getString("Binded to").c_str(), root->getUID());
    EXPECT_STREQ(attributes->getString("Source").c_str(), database.getFileName());
    attributes->drop();
    root->drop();

    // A file without animations, image lists or events has no animator.
    const CColladaDatabase still(loadBytes(device, bdae::fileWithTriangle(), "still.bdae"), nullptr);
    EXPECT_EQ(still.constructAnimator(), nullptr);

    // Events are kept only when all their records lie in the file; the animator takes them.
    for (const auto& [keys, kept] : {std::pair<std::int32_t, bool>{-1, true}, {1 << 24, false}})
    {
        ResourceFileWriter file;
        ColladaWriter db(file);
        BdaeAnimationLibrary library;
        library.events = {4, {100}, {{"step"}}, keys};
        bdae::writeAnimations(db, library);
        // Each pass has a file name of its own, since the device's cache keeps the file loaded in
        // the pass before.
        const std::string name = "events" + std::to_string(keys) + ".bdae";
        const CColladaDatabase events(loadBytes(device, file.finish(), name.c_str()), nullptr);
        EXPECT_EQ(events.getRoot()->Events.get() != nullptr, kept);
        ISceneNodeAnimator* animator = events.constructAnimator();
        EXPECT_EQ(animator != nullptr, kept);
        if (animator)
        {
            EXPECT_NE(animator->getEventsManager(), nullptr);
            animator->drop();
        }
    }
}

// A device whose application folder is a temporary one holding "mover.bdae" (a node "mover"
// moved along x in the file's one visual scene "scene"), for the length of a test.
struct MoverFolder
{
    // Members are initialized in the order of their declaration, so Folder exists by the time its
    // path is copied into RootPath.
    MoverFolder() : SavedRoot(m_gAppPath), RootPath(Folder.path())
    {
        // The global takes a pointer into RootPath and no copy. RootPath must not be changed or
        // moved while the fixture lives.
        m_gAppPath = RootPath.data();
        writeBytes(Folder / "mover.bdae", bdae::fileWithAnimation(false));
    }
    // This runs before the members are destroyed, so the global never points into a freed string.
    ~MoverFolder() { m_gAppPath = SavedRoot; }
    HeadlessDevice Device;
    TempFolder Folder;
    char* SavedRoot;
    std::string RootPath;
};

// Follows a set from its files through compile to playback, then tries the template class on its
// own with a small tree and a deep one.
TEST(AnimationTargetsTest, ATemplateCompletesTheSetWithTheScenesTransformations)
{
    MoverFolder files;
    HeadlessDevice& device = files.Device;

    // The false makes the pointer take over the reference the object is created with. Adding
    // another would leave a count of 1 when the pointer goes, and the set would not be freed.
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set->addAnimationLibrary("absent.bdae"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "ERROR: CAnimationSet::addAnimationLibrary: Unable to add url: absent.bdae\n"),
              std::string::npos);
    // The first file gets index 0: the failed addition above took no place in the set.
    ASSERT_EQ(set->addAnimationLibrary("mover.bdae"), 0);
    CColladaDatabase database = set->getDatabase(0);
    set->addAnimationTemplate(&database);
    // Three entries for the one node: position, rotation and scale.
    ASSERT_EQ(set->getAnimationTemplate()->getEntryCount(), 3u);
    // The tracks are laid out here, so files and template have to be added before. The position
    // has keys in the file and is listed once, not a second time for the template.
    set->compile();
    // The file's position, then the rotation and scale the template adds.
    ASSERT_EQ(set->getAnimatedTrackCount(), 3);
    EXPECT_EQ(set->getAnimationTrack(0)->ChannelType, 1);
    EXPECT_EQ(set->getAnimationTrack(1)->ChannelType, 5);
    EXPECT_EQ(set->getAnimationTrack(2)->ChannelType, 10);
    EXPECT_STREQ(set->getAnimationTrack(1)->Target.get(), "mover");
    // In this set the keyed position has Kind 2, and the rotation, which exists only through the
    // template, has Kind 1. The default value is a pointer into the file's node record, so the
    // database must stay loaded.
    EXPECT_EQ(set->getBinding(0).Kind, 2);
    EXPECT_EQ(set->getBinding(1).Kind, 1);
    EXPECT_EQ(set->getBinding(1).DefaultValue, static_cast<void*>(database.getNode("mover")->Rotation));

    CRootSceneNode* root = database.constructScene(device.getVideoDriver());
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* mover = root->getSceneNodeFromUID("mover");
    boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
    animator->onBind(root);
    // Moves the node away from its defaults, so the check can tell that the template's tracks
    // really write rotation and scale back.
    mover->setRotation(core::quaternion(0, 1, 0, 0));
    mover->setScale({2, 2, 2});
    // The first call starts the timeline at 0; without it 1000 would itself be the first frame and
    // play the start of the clip.
    animator->applyAnimationValues(0);
    animator->applyAnimationValues(1000);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(10, 0, 0));
    EXPECT_EQ(mover->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(mover->getScale(), core::vector3d<float>(1, 1, 1));
    animator->forceUnbindAll();

    // A template of a node tree: the root and its child; both rotation types of a listed node
    // are taken, other channel types never.
    CAnimationSetTransformationTemplate tree(root);
    EXPECT_EQ(tree.getEntryCount(), 6u);
    for (const auto& [type, taken] : {std::pair<int, bool>{9, true}, {5, true}, {12, true}, {20, false}, {0, false}})
    {
        // Zeroed, so that just the type and the target differ from an empty channel when the
        // template is asked.
        SChannel channel{};
        channel.ChannelType = type;
        channel.Target.set(database.getNode("mover")->Id.get());
        EXPECT_EQ(tree.isAnimationExist(&channel), taken) << type;
    }
    // A tree deeper than any fixed limit is listed whole, depth first: each node's three entries
    // in the order of the walk.
    CSceneNode* top = new CSceneNode(database, database.getNode("mover"));
    scene::ISceneNode* parent = top;
    std::vector<CSceneNode*> chain{top};
    for (int depth = 1; depth < 100; ++depth)
    {
        CSceneNode* child = new CSceneNode(database, database.getNode("mover"));
        parent->addChild(child);
        // The parent now holds the child. Dropping the top one at the end therefore releases the
        // whole chain.
        child->drop();
        chain.push_back(child);
        parent = child;
    }
    CAnimationSetTransformationTemplate deep(top);
    ASSERT_EQ(deep.getEntryCount(), 300u);
    // Entry 3 * i + 2 is the last of the three that belong to node i: for i = 1 it is entry 5. A
    // node left out or listed twice would shift all the later ones.
    for (std::size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(deep.getEntry(3 * i + 2).Node, chain[i]) << i;
    top->drop();

    // A removed template's channels stay valid for the set that lists them.
    set->remAnimationTemplate();
    EXPECT_EQ(set->getAnimationTrack(2)->ChannelType, 10);
    animator = nullptr;
    root->drop();
}

} // namespace

namespace {

// A file of one position animation "move" of the node "mover" (no visual scene), its whole
// clip from `start` to `end`, with resident keys at the times given (three values each).
std::string moverAnimationFile(std::int32_t start, std::int32_t end, const std::vector<std::int32_t>& times,
                               const std::vector<float>& values)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.animations.push_back(bdae::positionAnimation("move", "mover"));
    library.whole = {"whole", start, end};
    // The segment spans 0 to 3000 whatever the clip's range, so a clip that starts late or has no
    // length still finds its keys in it.
    library.segments = {{0, 3000, {bdae::keyArray(times), bdae::keyArray(values)}, true}};
    bdae::writeAnimations(db, library);
    return file.finish();
}

// With start and end both at 1000 there is no length to wrap a time by, and no timeline to do it.
// Any time given must then play the start.
TEST(AnimationTargetsTest, ASetFileOfNoLengthPlaysItsStartWithoutATimeline)
{
    HeadlessDevice device;
    const CColladaDatabase database(
        loadBytes(device, moverAnimationFile(1000, 1000, {0, 1000, 2000}, {0, 0, 0, 10, 0, 0, 10, 20, 0}),
                  "instant.bdae"),
        nullptr);
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    set->addAnimationLibrary(database);
    set->compile();
    ASSERT_EQ(set->getAnimatedTrackCount(), 1);
    boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
    animator->setTimelineCtrl(nullptr);
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    // Binds the track straight to a node by its number. No root and no search by name are
    // involved.
    animator->setTarget(0, node, nullptr);
    // Keys at 1000 and 2000 are (10, 0, 0) and (10, 20, 0). Playing 5000 as it stands would hold
    // the last one, so a Y of 0 shows that 1000 was used.
    animator->applyAnimationValues(5000);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(10, 0, 0));
    node->drop();
}

// An input of a blend tree has no timeline: choosing another file changes what it plays but
// keeps the events it held, which nothing would dispatch.
TEST(AnimationTargetsTest, WithoutATimelineAnotherFileKeepsTheEventsHeld)
{
    HeadlessDevice device;
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.events = {4, {100}, {{"step"}}, -1};
    bdae::writeAnimations(db, library);
    const CColladaDatabase withEvents(loadBytes(device, file.finish(), "withevents.bdae"), nullptr);
    const CColladaDatabase plain(
        loadBytes(device, moverAnimationFile(0, 1000, {0, 1000}, {0, 0, 0, 10, 0, 0}), "plain.bdae"), nullptr);
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    // The file without events takes index 0, the one that animators start with here, so their
    // events are null until the other file is chosen.
    set->addAnimationLibrary(plain);
    set->addAnimationLibrary(withEvents);
    set->compile();

    boost::intrusive_ptr<CSceneNodeAnimatorSet> timed(new CSceneNodeAnimatorSet(set), false);
    EXPECT_EQ(timed->getEventsManager(), nullptr);
    // With a timeline, the events manager follows the chosen file. This is the case the animator
    // without one is compared with.
    timed->setCurrentAnimation(1);
    EXPECT_NE(timed->getEventsManager(), nullptr);

    boost::intrusive_ptr<CSceneNodeAnimatorSet> untimed(new CSceneNodeAnimatorSet(set), false);
    untimed->setTimelineCtrl(nullptr);
    untimed->setCurrentAnimation(1);
    EXPECT_EQ(untimed->getCurrentAnimation(), 1);
    // The length does change to that of the second file, which shows that the choice was taken and
    // only the events stayed behind.
    EXPECT_EQ(untimed->getLength(), static_cast<float>(set->getAnimationLength(1)));
    EXPECT_EQ(untimed->getEventsManager(), nullptr);
}

} // namespace

namespace {

TEST(AnimationTargetsTest, ASetKeepsItsChannelsAndFilesAndItsAnimatorAnswersEachFilesRange)
{
    MoverFolder files;
    HeadlessDevice& device = files.Device;
    // Its clip starts at 500 and not at 0, so a start and a length cannot be mistaken for an end:
    // 1500 - 500 = 1000.
    const CColladaDatabase sceneless(
        loadBytes(device, moverAnimationFile(500, 1500, {0, 1000}, {0, 0, 0, 10, 0, 0}), "sceneless.bdae"), nullptr);

    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    ASSERT_EQ(set->addAnimationLibrary("mover.bdae"), 0);
    ASSERT_EQ(set->addAnimationLibrary(sceneless), 1);
    set->setMismatchBehavior(CAnimationSet::EMB_KEEP);
    set->compile();
    ASSERT_GE(set->getAnimatedTrackCount(), 1);
    // A const reference picks the const overload of getChannel, which must give the same channel
    // as the other one.
    const CAnimationSet& constant = *set;
    EXPECT_EQ(set->getChannel(0), set->getAnimationTrack(0));
    EXPECT_EQ(constant.getChannel(0), set->getAnimationTrack(0));
    // Nothing is ever taken out of a set.
    const int channels = set->getAnimatedTrackCount();
    EXPECT_EQ(set->remAnimation(set->getDatabase(0).getAnimation(0)), 0);
    // Removal is tried through both overloads, by database and by index, and neither may change
    // the counts.
    CColladaDatabase first = set->getDatabase(0);
    set->remAnimationLibrary(first);
    set->remAnimationLibrary(1);
    EXPECT_EQ(set->getAnimationCount(), 2);
    EXPECT_EQ(set->getAnimatedTrackCount(), channels);

    boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
    // The ranges are asked for each file by its index, without making that file the current one.
    EXPECT_EQ(animator->getAnimationStart(0), 0);
    EXPECT_EQ(animator->getAnimationEnd(0), 3000);
    EXPECT_EQ(animator->getAnimationLength(0), 3000);
    EXPECT_EQ(animator->getAnimationStart(1), 500);
    EXPECT_EQ(animator->getAnimationLength(1), 1000);
    EXPECT_EQ(animator->getAnimationLength(2), 0) << "outside the set's files";
    EXPECT_STREQ(animator->getAnimationVisualSceneID(0), "scene");
    EXPECT_EQ(animator->getAnimationVisualSceneID(1), nullptr) << "a file without a visual scene";
    EXPECT_EQ(animator->getAnimationVisualSceneID(-1), nullptr);
    // The buffer starts with known values, and the first and last come back as they went in:
    // nothing is written over them.
    float value[4] = {1, 2, 3, 4};
    animator->getIdentityValue(0, value);
    EXPECT_EQ(value[0], 1.f);
    EXPECT_EQ(value[3], 4.f);
    // The animator lets go of the set before the test gives up its own reference.
    animator = nullptr;
    set = nullptr;
}

} // namespace

namespace {

// A file's animator applies most bindings in line, with one key search for those that search
// the same keys: its frames must be those of the bindings applied one by one through their
// tracks, as the file's key data make them (float and 16-bit keys, a second key-time array of
// frames, a stepping sampler, keys the times outrun, a track of another kind, a binding without
// a target), with and without shared key times and in both interpolation modes.
std::string planFile(std::int32_t sharedKeyTimes)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.sharedKeyTimes = sharedKeyTimes;
    // Scale and offset of the 16-bit keys, value = key / 4096 + 0. Four of each serve both the
    // rotations and the three-component tracks.
    const std::vector<float> scale16(4, 1 / 4096.f), offset16(4, 0.f);
    auto add = [&](int type, int input, int output, int keyType, int timeType, int interpolation) {
        // The id comes from the number of animations so far, so "a3" is animation 3 and also
        // binding 3 in the test below.
        BdaeAnimation a = anim("a" + std::to_string(library.animations.size()), "n", type, output, keyType);
        a.samplers[0].input = input;
        a.samplers[0].timeType = timeType;
        a.samplers[0].interpolation = interpolation;
        a.samplers[0].outputSize = type == SChannel::ECT_ROTATION ? 4 : 3;
        if (keyType == 1)
            a.scales = scale16, a.offsets = offset16;
        library.animations.push_back(a);
    };
    add(SChannel::ECT_POSITION, 0, 1, -1, 4, 1);
    add(SChannel::ECT_ROTATION, 0, 2, -1, 4, 1);
    // Array 6 holds nine floats, three positions, for the five times of array 0. From the fourth
    // time on there is no key of its own.
    add(SChannel::ECT_POSITION, 0, 6, -1, 4, 1);
    add(SChannel::ECT_POSITION, 0, 3, 1, 4, 1);
    add(SChannel::ECT_ROTATION, 0, 4, 1, 4, 1);
    add(SChannel::ECT_POSITION, 5, 1, -1, 1, 1);
    // The stepping sampler: interpolation 0 while the animator may be in its default mode. The one
    // before it reads its times from array 5 instead of array 0.
    add(SChannel::ECT_POSITION, 0, 1, -1, 4, 0);
    add(SChannel::ECT_SCALE, 0, 1, -1, 4, 1);
    // Binding 8, the one the test leaves without a target. The test knows it by this number, so a
    // new call must go after it or the test must change.
    add(SChannel::ECT_ROTATION, 0, 2, -1, 4, 1);
    add(SChannel::ECT_ROTATION, 5, 2, -1, 1, 1);

    const std::vector<float> positions = {0, 0, 0, 1, -2, 3, 1.5f, 0.25f, -7, 4, 4, 4, 0, 9, -1};
    // Near and far turns, and a pair whose dot product is negative.
    const std::vector<float> rotations = {0,     0,     0,     1,     0,     0.05f, 0,     0.99875f, 0, 0.8f,
                                          0,     0.6f,  -0.6f, 0,     -0.8f, 0,     0.5f,  0.5f,     0.5f, 0.5f};
    std::vector<std::int16_t> positions16, rotations16;
    // Divided by 4 to fit 16 bits: 9 * 4096 is 36864, over the limit of 32767, while 9 * 1024 is
    // 9216. The keys decode to a quarter of the float positions.
    for (float v : positions)
        positions16.push_back(static_cast<std::int16_t>(std::lround(v * 4096.f / 4)));
    // Rotations are stored seven times too long: 1 becomes 28672, just within 16 bits, and decodes
    // to 7. Both ways of playing therefore meet quaternions that are not of unit length.
    for (float v : rotations)
        rotations16.push_back(static_cast<std::int16_t>(std::lround(v * 4096.f * 7.f)));
    BdaeSegment segment;
    segment.end = 700;
    // The order here is what the input and output numbers above refer to, from 0 for the key times
    // to 6 for the short array.
    segment.arrays = {bdae::keyArray(std::vector<std::int32_t>{0, 100, 250, 400, 700}),
                      bdae::keyArray(positions),
                      bdae::keyArray(rotations),
                      bdae::keyArray16(positions16),
                      bdae::keyArray16(rotations16),
                      bdae::keyArrayBytes({0, 3, 9, 15, 21}),
                      bdae::keyArray(std::vector<float>{5, 5, 5, 6, 6, 6, 7, 8, 9})};
    library.segments.push_back(segment);
    library.whole = {"whole", 0, 700};
    bdae::writeAnimations(db, library);
    return file.finish();
}

// Plays each frame twice, once through the animator and once binding by binding through the
// accessor, on two rows of nodes. After every frame the nodes and the key hints must be the same.
TEST(AnimationTargetsTest, TheAnimatorsFrameIsItsBindingsAppliedThroughTheirTracks)
{
    HeadlessDevice device;
    for (const std::int32_t shared : {0, 1})
        for (const auto mode : {ISceneNodeAnimator::EIM_DEFAULT, ISceneNodeAnimator::EIM_STEP})
        {
            // Both modes use the same name, as the file differs only by the shared setting.
            const std::string name = "plan" + std::to_string(shared) + ".bdae";
            const CColladaDatabase database(loadBytes(device, planFile(shared), name.c_str()), nullptr);
            ASSERT_EQ(database.getRoot()->SharedKeyTimes, shared);
            SLibraryAnimationClips* clips = database.getAnimationClipLibrary();
            ASSERT_NE(clips, nullptr);
            boost::intrusive_ptr<CSceneNodeAnimator> animator(new CSceneNodeAnimator(database, *clips), false);
            animator->setInterpolationMode(mode);
            const int count = database.getRoot()->Animations.Count;
            ASSERT_EQ(count, 10);
            std::vector<scene::CEmptySceneNode*> played, expected;
            for (int i = 0; i < count; ++i)
            {
                animator->addAnimationTrack(database.getAnimation(i));
                // Two nodes for each binding, so that several tracks of the same kind do not write
                // over one another.
                played.push_back(new scene::CEmptySceneNode());
                expected.push_back(new scene::CEmptySceneNode());
                // One binding has no target.
                if (i != 8)
                    animator->setTarget(i, played.back(), nullptr);
            }
            // One hint for each binding when keys are searched apart. With shared key times the
            // loop below uses the first for all, and the others must stay 0 in the animator too.
            std::vector<int> hints(static_cast<std::size_t>(count), 0);
            // Onto a key with the hints of the bindings apart (the binding whose keys run out
            // keeps its hint), forward by uneven steps across keys and the loop, then back.
            std::vector<std::uint32_t> times = {0, 150, 500, 250, 100, 400, 700, 1100, 1400, 99, 33, 250, 0};
            // Steps of 37 from 5 up to 1596 pass the clip's end at 700 twice and fall on varying
            // places between the keys.
            for (std::uint32_t t = 5; t < 1600; t += 37)
                times.push_back(t);
            for (const std::uint32_t time : times)
            {
                animator->applyAnimationValues(static_cast<float>(time));
                // Read after the animator has played, so it is the wrapped time that was really
                // used. Working it out here could differ by a millisecond from the timeline's
                // float seconds.
                const int local = animator->getTimelineCtrl()->Time;
                const SAnimationData* data = animator->getAnimationData(local);
                ASSERT_NE(data, nullptr);
                // Made anew for each frame and shared by all its bindings, so no search result is
                // carried over to another time.
                SKeyFrameCache cache{};
                cache.Enabled = shared != 0;
                for (int i = 0; i < count; ++i)
                {
                    // Binding 8 is left alone in both rows: its nodes keep the state they were
                    // created with, and its hint stays 0.
                    if (i == 8)
                        continue;
                    int& hint = hints[shared ? 0 : static_cast<std::size_t>(i)];
                    SAnimationAccessor(database.getAnimation(i), data, &cache)
                        .applyValue(local, expected[static_cast<std::size_t>(i)], nullptr, hint,
                                    mode != ISceneNodeAnimator::EIM_STEP);
                }
                for (int i = 0; i < count; ++i)
                {
                    const scene::ISceneNode* a = played[static_cast<std::size_t>(i)];
                    const scene::ISceneNode* b = expected[static_cast<std::size_t>(i)];
                    // Compares the bytes of three or four floats, with no tolerance. A different
                    // order of operations in the animator, even one that changes just the last
                    // bit, fails here.
                    EXPECT_EQ(std::memcmp(&a->getPosition(), &b->getPosition(), 12), 0) << shared << mode << time << i;
                    EXPECT_EQ(std::memcmp(&a->getRotation(), &b->getRotation(), 16), 0) << shared << mode << time << i;
                    EXPECT_EQ(std::memcmp(&a->getScale(), &b->getScale(), 12), 0) << shared << mode << time << i;
                    // The hints must match as well, since they decide where the next search
                    // begins. A wrong one could go unseen in this frame and show in a later one.
                    EXPECT_EQ(animator->getBinding(i).KeyHint, hints[static_cast<std::size_t>(i)]) << time << i;
                }
            }
            for (int i = 0; i < count; ++i)
            {
                played[static_cast<std::size_t>(i)]->drop();
                expected[static_cast<std::size_t>(i)]->drop();
            }
        }
}

} // namespace
