// Animation tracks: the dispatch by channel and key type, key reading and dequantisation,
// interpolation, blending and slerp, the transform and light-colour applicators, and the key
// search of the accessor, how an animator matches, binds and unbinds its targets, and the
// animation events it reports, animation sets and their animator, over
// animation records written by the resource-file writer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorSet.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/PSManager.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CLight.h"
#include "tests/engine/collada/AnimationFixtures.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tools/writers/BdaeAnimationWriter.h"

using namespace korin;
using namespace korin::collada;
using namespace korin::collada::animation_track;
using namespace tarn::test;

namespace {

// Rounded to float, so the cosine of half of it is close to 0 but not exactly 0. The rotation
// expectations built on it are compared with a tolerance for that reason.
const float Pi = 3.14159265f;

// One resident segment whose arrays every animation of the value fixture reads.
std::string valueFile()
{
    // The animations hold no keys themselves. Each sampler names its key-time and value arrays by
    // their position in the segment written at the end, so the order of those arrays and the
    // indices given here must change together. In the calls to anim the number after the channel
    // type is the index of the value array.
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.animations.push_back(anim("pos", "n", 1, 1));
    BdaeAnimation q16 = anim("q16", "n", 2, 2, 1);
    // A stored key is turned into its value as key × scale + offset. With these numbers the 16-bit
    // key 300 becomes 300 × 0.5 − 1 = 149. The default (0, 0, 0) supplies the two components that
    // a single-component channel does not store.
    q16.scales = {0.5f};
    q16.offsets = {-1};
    withDefault(q16, {0, 0, 0});
    library.animations.push_back(q16);
    // Reads the same two raw keys as q16 with another scale and offset, so a difference between
    // their results can come only from the quantisation record. Its key 1 gives −32768 × 0.25 + 10
    // = −8182, which also covers the lowest 16-bit value.
    BdaeAnimation q16b = q16;
    q16b.id = "q16b";
    q16b.scales = {0.25f};
    q16b.offsets = {10};
    library.animations.push_back(q16b);
    BdaeAnimation q8 = anim("q8", "n", 2, 3, 0);
    q8.scales = {0.5f};
    q8.offsets = {0};
    withDefault(q8, {0, 0, 0});
    library.animations.push_back(q8);
    library.animations.push_back(anim("rot", "n", 5, 4));
    BdaeAnimation angle = anim("angle", "n", 6, 5);
    // The default of an angle channel carries the rotation axis. Its length is 2 on purpose: a
    // track that normalised the axis would give z = 1 in the rotation test instead of 2.
    withDefault(angle, {0, 0, 2});
    library.animations.push_back(angle);
    BdaeAnimation light = anim("light", "l", 16, 6);
    light.samplers[0].outputType = 1;
    library.animations.push_back(light);
    BdaeAnimation frames = anim("frames", "n", 4, 8);
    // Time type 1 marks the keys as frame numbers in bytes, here 0, 3 and 30 from array 7, and not
    // as milliseconds. The accessor converts them at 30 frames per second.
    frames.samplers[0].timeType = 1;
    frames.samplers[0].input = 7;
    withDefault(frames, {1, 2, 3});
    library.animations.push_back(frames);
    // Shares the value array of "frames" but has no default, so the track has to take the other
    // two components from the target.
    BdaeAnimation noDefault = anim("nodefault", "n", 3, 8);
    library.animations.push_back(noDefault);
    BdaeAnimation axis = anim("axis", "n", 6, 9);
    withDefault(axis, {0, 0, 1});
    library.animations.push_back(axis);
    BdaeAnimation empty = anim("empty", "n", 1, 1);
    // Array 10 is the empty one. The values at index 1 are still there, so what this record
    // exercises is the missing key times alone.
    empty.samplers[0].input = 10;
    library.animations.push_back(empty);
    BdaeAnimation step = anim("step", "n", 1, 1);
    step.samplers[0].interpolation = 0;
    library.animations.push_back(step);
    BdaeAnimation backwards = anim("backwards", "n", 1, 1);
    // Array 11 holds 500 before 200, to pin down what the search does when the key times do not
    // ascend.
    backwards.samplers[0].input = 11;
    library.animations.push_back(backwards);
    // A particle material's texture offset u and angle, and its diffuse colour in bytes.
    BdaeAnimation tex = anim("tex", "m", 63, 12);
    // The second channel pairs with the second sampler pushed below: channel 0 with sampler 0
    // reads array 12, channel 1 with sampler 1 reads array 13. Both arrays hold 0 and 1, so u and
    // the angle have equal values at either key.
    tex.channels.push_back({"m", 65, 255, ""});
    tex.samplers[0].outputSize = 1;
    BdaeSampler angleSampler;
    angleSampler.outputSize = 1;
    angleSampler.output = 13;
    tex.samplers.push_back(angleSampler);
    library.animations.push_back(tex);
    BdaeAnimation tint = anim("tint", "m", 62, 14);
    tint.channels[0].keyName = "Diffuse";
    tint.samplers[0].outputType = 1;
    // Four bytes to a key, so the eight bytes of array 14 are two keys: (255, 0, 0, 255) and (0,
    // 0, 255, 255).
    tint.samplers[0].outputSize = 4;
    library.animations.push_back(tint);

    BdaeSegment segment;
    segment.start = 0;
    segment.end = 5000;
    // Positions in this list are the indices used above: 0 is the millisecond key times, 7, 10 and
    // 11 are the other key times, and the rest are values. A new array belongs at the end, since
    // inserting one in the middle shifts every later index and silently gives the animations other
    // keys.
    segment.arrays = {bdae::keyArray(std::vector<std::int32_t>{0, 1000}),
                      bdae::keyArray(std::vector<float>{1, 2, 3, 3, 4, 5}),
                      bdae::keyArray16({300, -32768}),
                      bdae::keyArray8({-128, 0}),
                      bdae::keyArray(std::vector<float>{0, 0, 0, 1, 0, 0, 1, 0}),
                      bdae::keyArray(std::vector<float>{Pi, 0}),
                      bdae::keyArrayBytes({10, 20, 30, 20, 40, 60}),
                      bdae::keyArrayBytes({0, 3, 30}),
                      bdae::keyArray(std::vector<float>{5, 6, 7}),
                      bdae::keyArray(std::vector<float>{0, 4}),
                      BdaeKeyArray(),
                      bdae::keyArray(std::vector<std::int32_t>{500, 200}),
                      bdae::keyArray(std::vector<float>{0, 1}),
                      bdae::keyArray(std::vector<float>{0, 1}),
                      bdae::keyArrayBytes({255, 0, 0, 255, 0, 0, 255, 255})};
    library.segments.push_back(segment);
    library.whole = {"whole", 0, 5000};
    bdae::writeAnimations(db, library);
    return file.finish();
}

class AnimationTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the database is made from the loaded file, and the block is fetched
        // through the database. The ASSERT macros end the set-up at the first failure, and
        // GoogleTest then skips the test body, so no test runs on a null File or Block.
        File = loadBytes(Device, valueFile(), "values.bdae");
        ASSERT_NE(File, nullptr);
        Database = CColladaDatabase(File, nullptr);
        CAnimationStreamingManager::Instance->getAnimationBlock({Database, nullptr, 0}, Block);
        ASSERT_TRUE(Block);
    }

    // Joins an animation record with the key data of the resident block, which the Block member
    // keeps alive for the whole test. Passing one cache to several calls lets their accessors
    // share it, which the key search test relies on.
    SAnimationAccessor accessor(const char* id, SKeyFrameCache* cache = nullptr)
    {
        const SAnimation* animation = Database.getAnimation(id);
        EXPECT_NE(animation, nullptr) << id;
        return SAnimationAccessor(animation, Block->getData(), cache);
    }
    // Returns the track that loading stored in the record, not a fresh lookup.
    // AnimationDispatchTest checks that the two are the same object.
    IAnimationTrackEx* track(const char* id) { return Database.getAnimation(id)->Track.get(); }

    // Members are destroyed in reverse order, so the block and the database go before the device
    // that loaded their file. Moving Device further down would turn that round.
    tarn::test::HeadlessDevice Device;
    CResFile* File = nullptr;
    CColladaDatabase Database{static_cast<CResFile*>(nullptr), nullptr};
    boost::intrusive_ptr<CAnimationBlock> Block;
};

// Compares as many elements as the list has, so the buffer behind got must hold at least that
// many. The tolerance is absolute, not relative to the size of the values.
void expectFloats(const float* got, std::initializer_list<float> expected, float tolerance = 1e-5f)
{
    int i = 0;
    for (float e : expected)
    {
        EXPECT_NEAR(got[i], e, tolerance) << "element " << i;
        ++i;
    }
}

TEST(AnimationDispatchTest, ChannelTypeByKeyTypeByDefault)
{
    struct Case
    {
        int type;
        int keyType; // -1: no quantisation record
        bool withDefault;
        IAnimationTrackEx* expected;
    };
    // The expected values are the shared instances, so the test compares addresses. Key type −1 or
    // 2 selects the float track, 1 the short one and 0 the signed char one, while 3 has no track.
    // Type 16 gives the light colour track with each key type tried. The rows from type 0 on are
    // channel types for which this lookup has no track.
    const std::vector<Case> cases = {
        {1, -1, false, CSceneNodePositionEx<float>::getInstance()},
        {1, 2, true, CSceneNodePositionEx<float>::getInstance()},
        {1, 1, false, CSceneNodePositionEx<short>::getInstance()},
        {1, 0, false, CSceneNodePositionEx<signed char>::getInstance()},
        {1, 3, false, nullptr},
        {2, 1, true, CSceneNodePositionXTrack<short>::getInstance()},
        {3, 0, true, CSceneNodePositionYTrack<signed char>::getInstance()},
        {4, -1, true, CSceneNodePositionZTrack<float>::getInstance()},
        {5, 1, false, CSceneNodeRotationEx<short>::getInstance()},
        {6, -1, true, CSceneNodeRotationAngleEx<float>::getInstance()},
        {9, 0, true, CSceneNodeRotationAngleEx<signed char>::getInstance()},
        {10, 2, false, CSceneNodeScaleEx<float>::getInstance()},
        {11, 1, true, CSceneNodeScaleXTrack<short>::getInstance()},
        {12, -1, true, CSceneNodeScaleYTrack<float>::getInstance()},
        {13, 0, true, CSceneNodeScaleZTrack<signed char>::getInstance()},
        {16, -1, false, CLightColorEx::getInstance()},
        {16, 1, false, CLightColorEx::getInstance()},
        {16, 0, true, CLightColorEx::getInstance()},
        {0, -1, false, nullptr},
        {15, -1, false, nullptr},
        {21, -1, false, nullptr},
        {47, -1, false, nullptr},
        {68, -1, false, nullptr},
        {256, -1, false, nullptr},
    };
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // One animation per row, in row order, because the loop below finds each record by its
        // index. Skipping a row here would compare later rows with the wrong record.
        BdaeAnimation a = anim("a" + std::to_string(i), "n", cases[i].type, 1, cases[i].keyType);
        if (cases[i].keyType == 0 || cases[i].keyType == 1)
            a.scales = a.offsets = {1, 1, 1, 1};
        if (cases[i].withDefault)
            withDefault(a, {0, 0, 1});
        library.animations.push_back(a);
    }
    bdae::writeAnimations(db, library);
    tarn::test::HeadlessDevice device;
    CResFile* loaded = loadBytes(device, file.finish(), "dispatch.bdae");
    ASSERT_NE(loaded, nullptr);
    CColladaDatabase database(loaded, nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const SAnimation* animation = database.getAnimation(static_cast<int>(i));
        EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(animation), cases[i].expected) << "case " << i;
        // The load step stored the same track in the record.
        EXPECT_EQ(animation->Track.get(), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(nullptr), nullptr);
    // The table proves something about key types only if the instantiations are distinct objects.
    // The casts to the common base are needed because pointers to two unrelated class types cannot
    // be compared.
    EXPECT_NE(static_cast<IAnimationTrackEx*>(CSceneNodePositionEx<short>::getInstance()),
              static_cast<IAnimationTrackEx*>(CSceneNodePositionEx<float>::getInstance()));
}

TEST_F(AnimationTrackTest, WholeVectorKeysInterpolateAndRelative)
{
    // Key 0 is (1, 2, 3) and key 1 is (3, 4, 5), so each component rises by 2 between them. A
    // quarter of the way gives 1 + 0.25 × 2 = 1.5 for x.
    const SAnimationAccessor a = accessor("pos");
    IAnimationTrackEx* t = track("pos");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getValueSize(), 12);
    float out[3];
    t->getKeyBasedValue(a, 1, out);
    expectFloats(out, {3, 4, 5});
    t->getKeyBasedValue(a, 0, 1, 0.25f, out);
    expectFloats(out, {1.5f, 2.5f, 3.5f});
    // With two keys and no factor the result is the second key minus the first: (3, 4, 5) − (1, 2,
    // 3) = (2, 2, 2).
    t->getKeyBasedValue(a, 0, 1, out);
    expectFloats(out, {2, 2, 2});
    // Here the first index is the base, and the next two with the factor give the value it is
    // subtracted from. Halfway from key 0 to key 1 is (2, 3, 4), and less key 0 that leaves (1, 1,
    // 1).
    t->getKeyBasedValue(a, 0, 0, 1, 0.5f, out);
    expectFloats(out, {1, 1, 1});
    // The weighted forms are not this track's: out stays as it was.
    float kept[3] = {7, 8, 9};
    t->getKeyBasedValue(a, 1, kept, 0.5f);
    expectFloats(kept, {7, 8, 9});
    // The relative apply writes the difference at target as a value buffer.
    float target[3] = {0, 0, 0};
    t->applyKeyBasedValue(a, 0, 1, target);
    expectFloats(target, {2, 2, 2});
}

TEST_F(AnimationTrackTest, QuantisedKeysDequantise)
{
    // Filled with 9 so that the zeros expected for y and z show that the default was really
    // written and not left over from the buffer.
    float out[3] = {9, 9, 9};
    track("q16")->getKeyBasedValue(accessor("q16"), 0, out);
    expectFloats(out, {149, 0, 0});
    // −128 × 0.5 + 0 = −64. The lowest byte value comes out negative only if the key is read as
    // signed.
    track("q8")->getKeyBasedValue(accessor("q8"), 0, out);
    expectFloats(out, {-64, 0, 0});
    track("q16b")->getKeyBasedValue(accessor("q16b"), 1, out);
    expectFloats(out, {-8182, 0, 0});
}

TEST_F(AnimationTrackTest, ComponentTracksTakeTheDefaultOrTheTargetsOtherElements)
{
    // The node starts with one reference, held by the test, which the drop at the end gives back.
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    node->setPosition(core::vector3d<float>(40, 50, 60));
    // Default (1, 2, 3), keys 5, 6, 7: the whole position is written.
    track("frames")->applyKeyBasedValue(accessor("frames"), 0, node, nullptr);
    // The track drives z: key 0 is 5 and replaces the 3 of the default, while x and y come from
    // the default and not from the node's 40 and 50.
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(1, 2, 5));
    // Without a default the other elements stay the target's own.
    node->setPosition(core::vector3d<float>(40, 50, 60));
    // This one drives y. Key 1 of the shared value array is 6, and 40 and 60 survive from the
    // position set just before.
    track("nodefault")->applyKeyBasedValue(accessor("nodefault"), 1, node, nullptr);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(40, 6, 60));
    node->drop();
}

TEST_F(AnimationTrackTest, RotationsSlerpAndAxisAngleIsNotNormalised)
{
    float q[4];
    // The keys are the identity and a half turn about z. Halfway along the slerp is a quarter
    // turn, whose quaternion is (0, 0, sin 45°, cos 45°).
    track("rot")->getKeyBasedValue(accessor("rot"), 0, 1, 0.5f, q);
    expectFloats(q, {0, 0, 0.70710677f, 0.70710677f});
    // The relative form gives the rotation that leads from the first key to the second. From the
    // identity that is key 1 itself, and from key 1 to key 1, as tried next, it is the identity.
    track("rot")->getKeyBasedValue(accessor("rot"), 0, 1, q);
    expectFloats(q, {0, 0, 1, 0});
    track("rot")->getKeyBasedValue(accessor("rot"), 1, 1, q);
    expectFloats(q, {0, 0, 0, 1});
    // Axis (0, 0, 2), angle π: the axis is used as stored.
    track("angle")->getKeyBasedValue(accessor("angle"), 0, q);
    expectFloats(q, {0, 0, 2, 0});
    // Keys 0 and 4 at t = 0.5: the rotation by 2 radians, along the stored angles.
    track("axis")->getKeyBasedValue(accessor("axis"), 0, 1, 0.5f, q);
    expectFloats(q, {0, 0, std::sin(1.f), std::cos(1.f)});
}

TEST_F(AnimationTrackTest, LightColourBytesWrapModulo256)
{
    IAnimationTrackEx* t = track("light");
    ASSERT_EQ(t, CLightColorEx::getInstance());
    EXPECT_EQ(t->getValueSize(), 3);
    unsigned char bytes[3];
    // The keys are (10, 20, 30) and (20, 40, 60), so the midpoint is exact and no rounding is
    // involved.
    t->getKeyBasedValue(accessor("light"), 0, 1, 0.5f, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{15, 30, 45}));
    // Going from key 1 back to key 0 the differences are −10, −20 and −30. Stored in unsigned
    // bytes they wrap to 246, 236 and 226, and adding them to bytes that wrap as well gives the
    // right colour again.
    t->getKeyBasedValue(accessor("light"), 1, 0, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{246, 236, 226}));

    video::CLight light;
    // Bytes map to colour components by division by 255: 128 / 255 is 0.50196 and 255 gives
    // exactly 1. The key has no alpha, and the light ends up with 1 there.
    const unsigned char key[3] = {255, 128, 0};
    t->applyValue(key, &light, nullptr);
    EXPECT_NEAR(light.getDiffuseColor().g, 0.50196f, 1e-5f);
    EXPECT_EQ(light.getDiffuseColor().r, 1.0f);
    EXPECT_EQ(light.getDiffuseColor().a, 1.0f);
    // On the way back components are multiplied by 255, truncated and reduced to a byte without
    // clamping: 0.5 gives 127.5 and so 127, while 1.5 gives 382, which wraps to 382 − 256 = 126.
    light.setDiffuseColor(video::SColorf(0.5f, 1.0f, 1.5f, 0));
    static_cast<CAnimationTrackEx*>(t)->retrieveValue(&light, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{127, 255, 126}));
}

TEST(AnimationBlendTest, VectorsBytesAndRotations)
{
    // Two vectors one after the other, the layout in which the blender takes its list. With
    // weights of one half each component averages to 2, and adding with weights of 1 sums to 4.
    const float pair[6] = {1, 2, 3, 3, 2, 1};
    const float halves[2] = {0.5f, 0.5f}, ones[2] = {1, 1};
    float v[3];
    CBlender<float, 3, SUseDefaultBlender>::getBlendedValueEx(pair, halves, 2, v);
    expectFloats(v, {2, 2, 2});
    CBlender<float, 3, SUseDefaultBlender>::getAddedValueEx(pair, ones, 2, v);
    expectFloats(v, {4, 4, 4});
    const float quarter = 0.25f;
    // A single value comes back whole whatever its weight: 0.25 does not scale (1, 2, 3) down to
    // (0.25, 0.5, 0.75).
    CBlender<float, 3, SUseDefaultBlender>::getBlendedValueEx(pair, &quarter, 1, v);
    expectFloats(v, {1, 2, 3});

    const unsigned char bytes[6] = {200, 10, 0, 200, 20, 0};
    unsigned char b[3];
    // The weights are not normalised and the sum is not clamped: 200 + 200 = 400 wraps to 400 −
    // 256 = 144. Normalised weights would have given 200.
    CBlender<unsigned char, 3, SUseDefaultBlender>::getBlendedValueEx(bytes, ones, 2, b);
    EXPECT_EQ(b[0], 144);
    CBlender<unsigned char, 3, SUseDefaultBlender>::getBlendedValueEx(bytes, halves, 2, b);
    EXPECT_EQ(b[1], 15);

    // The identity, a half turn about z and a half turn about x. They lie far enough apart that
    // taking the wrong one, or the wrong factor, falls outside the tolerance.
    const core::quaternion q[3] = {core::quaternion(0, 0, 0, 1), core::quaternion(0, 0, 1, 0),
                                   core::quaternion(1, 0, 0, 0)};
    struct Case
    {
        std::vector<float> weights;
        core::quaternion expected;
    };
    const core::quaternion half(0, 0, 0.70710677f, 0.70710677f);
    // In the first row the weight 1 yields its rotation whole, and the 0.5 after it does not move
    // the result. With all weights zero the result is the default quaternion. A lone weight of
    // 0.25 gives the rotation itself and not a quarter of it, as with the single vector above.
    const std::vector<Case> cases = {
        {{1, 0.5f, 0}, q[0]},
        {{0.5f, 0.5f, 0}, half},
        {{0, 0.5f, 0.5f}, slerped(q[1], q[2], 0.5f)},
        {{0, 0, 0}, core::quaternion()},
        {{0.25f, 0, 0}, q[0]},
        // The running total cancels at the second value: it is left out.
        {{0.5f, -0.5f, 0}, q[0]},
    };
    for (const Case& c : cases)
    {
        core::quaternion out;
        CRotationBlender::getBlendedValueEx(q, c.weights.data(), 3, &out);
        EXPECT_TRUE(out.equals(c.expected, 1e-5f)) << c.weights[0] << " " << c.weights[1] << " " << c.weights[2];
    }
    core::quaternion added;
    // In the added form a negative weight turns the rotation round: −1 times the half turn about z
    // is its inverse, (0, 0, −1, 0).
    const float minusOne = -1;
    CRotationBlender::getAddedValueEx(&q[1], &minusOne, 1, &added);
    EXPECT_TRUE(added.equals(core::quaternion(0, 0, -1, 0), 1e-5f));
    // A count of 0 applies the neutral value.
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    // A position other than zero, so that the zeros expected below prove that the neutral value
    // was written. The value and weight pointers may be null here because a count of 0 leaves
    // nothing to read.
    node->setPosition(core::vector3d<float>(1, 1, 1));
    CSceneNodePositionEx<float>::getInstance()->applyBlendedValue(nullptr, nullptr, 0, node, nullptr);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(0, 0, 0));
    node->drop();
}

// The blend of two keys that a track's frame makes in line against the blend of the list
// {a, b} with the weights 1 − t and t: the same bits, including signed zeros and byte wraps.
TEST(AnimationBlendTest, KeyPairBlendsAreTheListBlend)
{
    // The first component pairs −0 with +0, where the order and form of the arithmetic decide the
    // sign of the result. The others mix signs and magnitudes so that a different rounding would
    // show.
    const float a[3] = {-0.0f, 1.5f, -3.25f}, b[3] = {0.0f, -7.125f, 1e-3f};
    const unsigned char ba[3] = {200, 10, 0}, bb[3] = {255, 20, 7};
    const core::quaternion qa(0, 0.3f, 0, 0.9539392f), qb(0, -0.2f, 0.1f, 0.9746794f);
    // The factors include both ends of the range, where one weight is zero, a negative zero, and
    // values very close to each end.
    for (const float t : {0.f, -0.f, 1.f, 0.3f, 0.999f, 1e-7f, 0.5f})
    {
        SCOPED_TRACE(t);
        // The first weight has to be computed as 1 − t in float, as the comparison demands the
        // same bits. A weight worked out in another precision could differ in the last place.
        const float weights[2] = {1.f - t, t};
        float pair[6], listed[3], paired[3];
        std::memcpy(pair, a, sizeof a);
        std::memcpy(pair + 3, b, sizeof b);
        CBlender<float, 3, SUseDefaultBlender>::getBlendedValueEx(pair, weights, 2, listed);
        CBlender<float, 3, SUseDefaultBlender>::getBlendedPair(a, b, t, paired);
        // Compared as memory because == treats −0 and +0 as equal and would hide a difference in
        // sign.
        EXPECT_EQ(std::memcmp(listed, paired, sizeof listed), 0);

        unsigned char bytes[6], blisted[3], bpaired[3];
        std::memcpy(bytes, ba, 3);
        std::memcpy(bytes + 3, bb, 3);
        CBlender<unsigned char, 3, SUseDefaultBlender>::getBlendedValueEx(bytes, weights, 2, blisted);
        CBlender<unsigned char, 3, SUseDefaultBlender>::getBlendedPair(ba, bb, t, bpaired);
        EXPECT_EQ(std::memcmp(blisted, bpaired, 3), 0);

        const core::quaternion q[2] = {qa, qb};
        core::quaternion qlisted, qpaired;
        CRotationBlender::getBlendedValueEx(q, weights, 2, &qlisted);
        CRotationBlender::getBlendedPair(qa, qb, t, qpaired);
        EXPECT_EQ(std::memcmp(&qlisted, &qpaired, sizeof qlisted), 0);
    }
}

TEST_F(AnimationTrackTest, KeySearchPlainWindowedAndCached)
{
    const SAnimationAccessor ms = accessor("pos");
    // Neither −1 is a valid result, so a search that leaves k or factor unwritten cannot pass by
    // chance.
    int k = -1;
    float factor = -1;
    // On key 1: the plain search gives key 1, not between keys; the window from 0 gives key 0
    // with factor 1.
    EXPECT_FALSE(ms.findKeyFrameNo(0, 1000, k, factor));
    EXPECT_EQ(k, 1);
    // The last argument is the key to start from. With it, time 1000 counts as the end of the
    // interval from key 0 to key 1, so the value is the same as for key 1 alone but the answer has
    // another form.
    EXPECT_TRUE(ms.findKeyFrameNo(0, 1000, k, factor, 0));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 1.f);
    // Before the first key the time is held to the start: key 0 with factor 0, still reported as
    // between keys. Past the last key the plain search gives that key and false.
    EXPECT_TRUE(ms.findKeyFrameNo(0, -50, k, factor));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 0.f);
    EXPECT_FALSE(ms.findKeyFrameNo(0, 9000, k));
    EXPECT_EQ(k, 1);
    // A sampler that does not interpolate is never between keys.
    EXPECT_FALSE(accessor("step").findKeyFrameNo(0, 500, k, factor));
    EXPECT_EQ(k, 0);
    // Keys out of order (500, then 200) divide as any others: at 100, (100 - 500) / (200 - 500)
    // is above 1, so the factor is 1.
    EXPECT_TRUE(accessor("backwards").findKeyFrameNo(0, 100, k, factor));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 1.f);

    // Frames at 30 per second: frame 3 is 99 ms by key time, 100 ms in the factor.
    const SAnimationAccessor frames = accessor("frames");
    // The conversion truncates, so frame 30 comes out as 999 and not 1000. The factor below uses
    // the unrounded time: 50 of 100 ms is exactly 0.5, while 50 of 99 would be about 0.505.
    EXPECT_EQ(frames.getKeyTime(0, 1), 99);
    EXPECT_EQ(frames.getKeyTime(0, 2), 999);
    EXPECT_TRUE(frames.findKeyFrameNo(0, 50, k, factor));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 0.5f);

    // The cache answers a second search at the same time whatever the array.
    SKeyFrameCache cache{};
    // Enabled, the cache goes by time alone. At 500 ms "frames" lies between key 1 (100 ms) and
    // key 2 (1000 ms), so k is 1. A search of "pos" by itself would give 0, so the 1 in the second
    // answer can only come from the cache. Accessors that share an enabled cache must therefore
    // have the same key times.
    cache.Enabled = true;
    const SAnimationAccessor cached = accessor("frames", &cache);
    EXPECT_TRUE(cached.findKeyFrameNo(0, 500, k, factor));
    EXPECT_EQ(k, 1);
    EXPECT_TRUE(accessor("pos", &cache).findKeyFrameNo(0, 500, k, factor));
    EXPECT_EQ(k, 1);

    // Not enabled, it answers only a search whose inputs are all those of the last one: the same
    // key array, types, time and hint.
    SKeyFrameCache last{};
    const SAnimationAccessor pos = accessor("pos", &last);
    EXPECT_TRUE(pos.findKeyFrameNo(0, 1000, k, factor, 0));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 1.f);
    // Reset so that the next search has to write both results itself, even when the cache supplies
    // them.
    k = -1;
    factor = -1;
    // "angle" names the same key-time array as "pos", with the same time type, time and hint, so
    // the stored answer is valid for it.
    EXPECT_TRUE(accessor("angle", &last).findKeyFrameNo(0, 1000, k, factor, 0));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(factor, 1.f);
    // Same array and time but no hint. The remembered answer was key 0 with factor 1, so getting
    // key 1 and false shows that the hint takes part in the comparison.
    EXPECT_FALSE(pos.findKeyFrameNo(0, 1000, k, factor));
    EXPECT_EQ(k, 1);
    EXPECT_TRUE(pos.findKeyFrameNo(0, 500, k, factor));
    // "step" differs from "pos" only in its interpolation. Answering it from the search before
    // would return true and overwrite the factor. The −1 still in place afterwards shows a fresh
    // search that writes no factor when it is not between keys.
    factor = -1;
    EXPECT_FALSE(accessor("step", &last).findKeyFrameNo(0, 500, k, factor));
    EXPECT_EQ(factor, -1.f);
    // The same time again but another key array and time type, so this must be searched afresh.
    // Taking over the answer for "pos" would give key 0.
    EXPECT_TRUE(accessor("frames", &last).findKeyFrameNo(0, 500, k, factor));
    EXPECT_EQ(k, 1);
}

// A particle's texture transform and colour follow the material's tracks at its own time: its
// offset plus its age, or with key mapping 1 its age mapped over its life onto the animation's
// length and scaled. The colour interpolates between keys, the texture transform does not.
TEST_F(AnimationTrackTest, ParticleColourModelReadsTheTracksAtEachParticlesTime)
{
    // The pointer owns the system, which is destroyed at the end of the test, before the fixture's
    // database and block whose records and key data it is given below.
    std::unique_ptr<ps::IParticleSystem<ps::SParticle>> system(
        ps::PSManager::getInstance().createBillboardSystem<ps::SParticle>());
    system->setParameter<const SAnimation*>("TextureTransformTrack", Database.getAnimation("tex"));
    system->setParameter<const SAnimation*>("DiffuseColorTrack", Database.getAnimation("tint"));
    system->setParameter<void*>("AnimationDatabase", const_cast<void*>(static_cast<const void*>(Block->getData())));
    ASSERT_TRUE(system->hasColorAnimationTrack());
    struct Case
    {
        std::int32_t mapping;
        float offset, age, length, life, scale;
        // For mapping 0 this is offset + age in seconds, held to the last key: 0.25 + 0.5 = 0.75,
        // and 3.0 becomes 1. For mapping 1 it is offset + age / life × length × scale: the second
        // such row gives 0.25 + 2 / 4 × 1 × 0.5 = 0.5.
        float f; // where between the keys at 0 and 1000 ms the particle's time lies
    };
    const Case cases[] = {
        {0, 0.0f, 0.5f, 0, 1, 0, 0.5f},     {0, 0.25f, 0.5f, 0, 1, 0, 0.75f}, {0, 0.0f, 3.0f, 0, 1, 0, 1.0f},
        {0, 0.5f, 0.5f, 0, 1, 0, 1.0f},
        {1, 0.0f, 1.0f, 2.0f, 4.0f, 1.0f, 0.5f}, {1, 0.25f, 2.0f, 1.0f, 4.0f, 0.5f, 0.5f}, {1, 0.0f, 0.0f, 2.0f, 4.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        system->setParameter("AnimKeyMappingType", c.mapping);
        system->setParameter("AnimScaleMultiplier", c.scale);
        ps::SParticle p = ps::SParticle::appended();
        p.animOffset = c.offset;
        p.age = c.age;
        p.animLength = c.length;
        p.lifeTime = c.life;
        // Replaces the particle of the case before, so no matrix or colour carries over from one
        // row to the next.
        system->particles.assign(1, p);
        system->applyPColor(system->particles.begin(), system->particles.end());
        const ps::SParticle& got = system->particles[0];
        // The texture transform takes the key at or before the time, never between keys.
        const float angle = c.f >= 1.0f ? 1.0f : 0.0f, u = angle;
        // Two rows of three: a rotation by the angle with the offsets in the third column. The
        // animation has no channel for the second offset, so its place stays 0.
        const float expected[6] = {std::cos(angle), -std::sin(angle), u, std::sin(angle), std::cos(angle), 0};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got.texMatrix[i], expected[i], 1e-5f) << "mapping " << c.mapping << " f " << c.f << " element " << i;
        // Bytes interpolate in floats and truncate: 255 to 0 and 0 to 255.
        const std::uint8_t down = static_cast<std::uint8_t>(255.0f * (1 - c.f)), up = static_cast<std::uint8_t>(255.0f * c.f);
        std::uint8_t bytes[4];
        // Copied out to compare the four components in memory order, the order in which the key
        // bytes are stored.
        std::memcpy(bytes, &got.color, 4);
        EXPECT_EQ(bytes[0], down) << "f " << c.f;
        EXPECT_EQ(bytes[1], 0) << "f " << c.f;
        EXPECT_EQ(bytes[2], up) << "f " << c.f;
        EXPECT_EQ(bytes[3], 255) << "f " << c.f;
    }
    // Without a database the particles keep what they hold.
    system->setParameter<void*>("AnimationDatabase", nullptr);
    ps::SParticle p = ps::SParticle::appended();
    p.age = 0.5f;
    system->particles.assign(1, p);
    system->applyPColor(system->particles.begin(), system->particles.end());
    // The age of 0.5 would change both matrix and colour if the tracks were read. Comparing the
    // whole particle shows that no other field was touched either.
    EXPECT_EQ(std::memcmp(&system->particles[0], &p, sizeof p), 0);
}

TEST_F(AnimationTrackTest, TimeBasedApplyAndEmptyKeyTimes)
{
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode();
    // Passed by reference, the hint carries the key found from one call to the next. At 500 ms
    // that is key 0, so it stays 0.
    int hint = 0;
    accessor("pos").applyValue(500, node, hint);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(2, 3, 4));
    EXPECT_EQ(hint, 0);
    // The last argument turns interpolation off: the position is key 0 as stored, (1, 2, 3), and
    // not the midpoint (2, 3, 4) of the call before.
    accessor("pos").applyValue(500, node, hint, false);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(1, 2, 3));
    // An animation whose key-time array is empty writes nothing.
    node->setPosition(core::vector3d<float>(7, 7, 7));
    accessor("empty").applyValue(500, node, hint);
    // Values that none of the fixture's position keys would give, so an unwritten buffer can be
    // told from a written one.
    float out[3] = {9, 9, 9};
    accessor("empty").getValue(500, out, hint);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(7, 7, 7));
    expectFloats(out, {9, 9, 9});
    node->drop();
}

} // namespace

namespace {

// An animator that plays every animation of a database.
boost::intrusive_ptr<CSceneNodeAnimator> animatorOf(const CColladaDatabase& database, int count)
{
    // The false makes the pointer take over the reference that the new object starts with. Adding
    // another would leave the animator alive after the last pointer to it has gone.
    boost::intrusive_ptr<CSceneNodeAnimator> animator(
        new CSceneNodeAnimator(database, *database.getAnimationClipLibrary()), false);
    // Adds the first count animations in file order, so target i belongs to animation i when their
    // channels differ. A count of 0 gives an animator with no tracks, and one below the total
    // leaves the remaining records for the test to use on their own.
    for (int i = 0; i < count; ++i)
        animator->addAnimationTrack(database.getAnimation(i));
    return animator;
}

} // namespace

TEST(AnimatorTargetTest, CompatibilityTableGroupsTheTypesOfOneKind)
{
    using korin::collada::detail::IColladaSceneNodeAnimatorChannelType::CompatibilityTable;
    ASSERT_NE(CompatibilityTable, nullptr);
    // Calling the construction again gives back the same table and not a second one.
    EXPECT_EQ(CompatibilityTable, korin::collada::detail::constructCompatibilityTable());
    const std::vector<std::vector<int>> groups = {{1, 2, 3, 4},      {5, 6, 7, 8, 9},      {10, 11, 12, 13},
                                                  {21, 22, 23, 24, 25}, {47, 48, 49, 50, 51}, {52, 53, 54, 55, 56},
                                                  {57, 58, 59, 60, 61}, {63, 64, 65, 66, 67}};
    auto groupOf = [&](int type) {
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (int t : groups[g])
                if (t == type)
                    return static_cast<int>(g);
        // Negative and different for each type, so it equals neither a group index nor the value
        // of another type: type 0 gives −1 and type 14 gives −15. Such a type is compatible with
        // itself alone.
        return -1 - type; // a group of its own
    };
    for (int r = 0; r < 68; ++r)
        for (int c = 0; c < 68; ++c)
        {
            const bool expected = groupOf(r) == groupOf(c);
            EXPECT_EQ(CompatibilityTable[r].test(c), expected) << r << " " << c;
            EXPECT_EQ(korin::collada::detail::isCompatibleChannelType(r, c), expected) << r << " " << c;
        }
    // The table covers types 0 to 67. Outside that range the check gives false even for two equal
    // types, so it has to test the range before it indexes the table.
    EXPECT_FALSE(korin::collada::detail::isCompatibleChannelType(68, 68));
    EXPECT_FALSE(korin::collada::detail::isCompatibleChannelType(-1, 1));
}

TEST(AnimatorTargetTest, CompatibleChannelsUnbindingAndNamedTargets)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    // The animator's own targets: position then rotation of "n", the morph target 3 of "m".
    library.animations.push_back(anim("pos", "n", 1, 1));
    library.animations.push_back(anim("rot", "n", 5, 4));
    BdaeAnimation morph = anim("morph", "m", 14, 5);
    // For a morph channel the key byte tells which morph target is meant. The copies below keep
    // type and node and vary this byte, so a match must compare it too.
    morph.channels[0].keyByte = 3;
    library.animations.push_back(morph);
    // Channels of another file that are matched against them.
    library.animations.push_back(anim("posx", "n", 2, 1));
    library.animations.push_back(anim("scale", "n", 11, 1));
    library.animations.push_back(anim("posy-other", "o", 3, 1));
    BdaeAnimation morph4 = morph;
    morph4.id = "morph4";
    morph4.channels[0].keyByte = 4;
    library.animations.push_back(morph4);
    BdaeAnimation morph3 = morph;
    morph3.id = "morph3";
    library.animations.push_back(morph3);
    library.animations.push_back(anim("angle", "n", 7, 5));
    library.animations.push_back(anim("far", "n", 70, 1));
    bdae::writeAnimations(db, library);
    tarn::test::HeadlessDevice device;
    CResFile* loaded = loadBytes(device, file.finish(), "animator.bdae");
    ASSERT_NE(loaded, nullptr);
    CColladaDatabase database(loaded, nullptr);
    // The first three records become the targets 0, 1 and 2. The others only lend their channels
    // to the matching, so they have to stay behind these three in the library.
    boost::intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database, 3);
    ASSERT_EQ(animator->getTargetCount(), 3);

    struct Case
    {
        const char* id;
        bool compatible;
        int bound; // the target that setCompatibleTarget binds, -1 for none
    };
    // posx (type 2) belongs with the position target and angle (type 7) with the rotation target.
    // scale has the right node but another kind, posy-other the right kind but another node, and
    // morph4 another key byte. Type 70 lies beyond the compatibility table.
    const Case cases[] = {
        {"posx", true, 0}, {"scale", false, -1}, {"posy-other", false, -1}, {"morph4", false, -1},
        {"morph3", true, 2}, {"angle", true, 1}, {"far", false, -1},
    };
    // Only its address matters, as a recognisable target. No animation is applied in this test, so
    // an int can stand where a scene node would be.
    int value = 0;
    for (const Case& c : cases)
    {
        const SChannel& channel = database.getAnimation(c.id)->Channels[0];
        EXPECT_EQ(animator->hasCompatibleTarget(channel), c.compatible) << c.id;
        // Clears what the previous case bound. Otherwise the bindings checked below could be left
        // over from it.
        for (int i = 0; i < 3; ++i)
            animator->setTarget(i, nullptr, nullptr);
        EXPECT_EQ(animator->setCompatibleTarget(channel, &value), c.compatible) << c.id;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(animator->getBinding(i).Target, i == c.bound ? &value : nullptr) << c.id << " target " << i;
    }

    // By name: setTarget binds only the first target of the name, forceUnbind every one.
    animator->setTarget("n", &value);
    EXPECT_EQ(animator->getBinding(0).Target, &value);
    EXPECT_EQ(animator->getBinding(1).Target, nullptr);
    // Bound by index to get past the first-of-the-name rule. Now both targets of "n" are bound, as
    // is the one of "m", so the unbinding by name has two to clear and one to leave alone.
    animator->setTarget(1, &value, nullptr);
    animator->setTarget(2, &value, nullptr);
    animator->forceUnbind("n");
    EXPECT_EQ(animator->getBinding(0).Target, nullptr);
    EXPECT_EQ(animator->getBinding(1).Target, nullptr);
    EXPECT_EQ(animator->getBinding(2).Target, &value);
    // Never bound under a root, the animator still lets go of every target.
    animator->forceUnbindAll();
    EXPECT_EQ(animator->getBinding(2).Target, nullptr);

    // The null pointer is there only for its type, which selects the overload for this
    // enumeration.
    const char* const* names = getStringsInternal(static_cast<ISceneNodeAnimator::E_INTERPOLATION_MODE*>(nullptr));
    EXPECT_STREQ(names[0], "Default");
    EXPECT_STREQ(names[1], "Step");
    EXPECT_STREQ(names[2], "Linear");
}

namespace {

// Collects the events for comparison. The function is static so that it fits a plain callback
// pointer, and the object itself travels through the user pointer. That object has to outlive the
// callback's use, and the names are copied into strings of its own.
struct Reported
{
    std::vector<std::pair<std::string, int>> events;
    static void record(const STriggeredEvent& event, void* user)
    {
        static_cast<Reported*>(user)->events.emplace_back(event.Name, event.TimeSinceEvent);
    }
};

typedef std::vector<std::pair<std::string, int>> Events;

// A database of a file that carries only the events.
CColladaDatabase eventsDatabase(tarn::test::HeadlessDevice& device, const BdaeEvents& events, const char* name)
{
    // Without animations or segments in the library, the file shows that the events can be loaded
    // and read on their own.
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.events = events;
    bdae::writeAnimations(db, library);
    return CColladaDatabase(loadBytes(device, file.finish(), name), nullptr);
}

} // namespace

TEST(AnimationEventsTest, CrossedKeysAreReportedOnceWithTheTimeSinceThem)
{
    tarn::test::HeadlessDevice device;
    struct Update
    {
        int previous, current;
        Events expected;
    };
    // An event record lists its time type, its keys and, for each key, the names to report. In
    // these cases time type 1 is frames in bytes, 3 frames in sixteen bits and 4 milliseconds.
    struct Case
    {
        BdaeEvents events;
        std::vector<Update> updates;
    };
    const Case cases[] = {
        // Frame keys: a key exactly at the previous time counts; 520 − 499.99997 truncates to 20.
        {{1, {0, 15}, {{"a"}, {"b"}}}, {{0, 40, {{"a", 40}}}, {40, 520, {{"b", 20}}}}},
        // A wrap of the range 0–2000 reports the end's keys past the end, then the start's.
        {{4, {50, 1950}, {{"x"}, {"y"}}}, {{0, 1900, {{"x", 1850}}}, {1900, 100, {{"y", 150}, {"x", 50}}}}},
        // A key on the boundary of two updates is reported by the first only; no step, no report;
        // two names of one key in order.
        {{4, {1000}, {{"p", "q"}}}, {{0, 1000, {{"p", 0}, {"q", 0}}}, {1000, 1000, {}}, {1000, 1200, {}}}},
        // Sixteen-bit frames.
        {{3, {300}, {{"late"}}}, {{0, 9000, {}}, {9000, 10100, {{"late", 100}}}}},
        // An unknown time type reports nothing.
        {{2, {0}, {{"none"}}}, {{0, 500, {}}}},
        // More keys than name lists: the keys without a list are left out.
        {{4, {10, 20}, {{"only"}}}, {{0, 100, {{"only", 90}}}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "events" + std::to_string(n++) + ".bdae";
        CColladaDatabase database = eventsDatabase(device, c.events, name.c_str());
        ASSERT_NE(database.getRoot()->Events.get(), nullptr);
        // The manager works on the record inside the database, so the database is declared first
        // and the manager dropped before it goes. One manager takes all updates of a case in the
        // order listed, with each update starting where the last one ended, as during playback.
        CEventsManager* manager = new CEventsManager(database.getRoot()->Events.get());
        Reported reported;
        manager->Callback = Reported::record;
        manager->UserData = &reported;
        for (const Update& u : c.updates)
        {
            // Emptied before each update so that the comparison covers this step alone. An event
            // reported a second time would otherwise look the same as one still in the list.
            reported.events.clear();
            // The last two arguments are the playback range, from which a step backwards is taken
            // as a wrap. For 1900→100 the key at 1950 is 50 ms before the end plus 100 after the
            // start, hence 150.
            manager->onUpdate(u.previous, u.current, 0, 2000);
            EXPECT_EQ(reported.events, u.expected) << name << " " << u.previous << "→" << u.current;
        }
        manager->drop();
    }

    CColladaDatabase frames = eventsDatabase(device, {1, {3, 30, 60}, {{"s"}, {"t"}, {"s"}}}, "names.bdae");
    CEventsManager* manager = new CEventsManager(frames.getRoot()->Events.get());
    // Frame 30 is truncated to 999 ms, as in the key times of the accessor, and frame 60 to 1999.
    EXPECT_EQ(manager->getEventTimeFromEventName("t"), 999);
    // The last key of the name wins.
    EXPECT_EQ(manager->getEventTimeFromEventName("s"), 1999);
    // A name that is not there gives −1. With an unknown time type, as tried below, the name is
    // found but its key converts to 0, so 0 and −1 mean different things.
    EXPECT_EQ(manager->getEventTimeFromEventName("u"), -1);
    manager->drop();
    CColladaDatabase unknown = eventsDatabase(device, {2, {3}, {{"s"}}}, "unknown.bdae");
    manager = new CEventsManager(unknown.getRoot()->Events.get());
    EXPECT_EQ(manager->getEventTimeFromEventName("s"), 0);
    manager->drop();
}

TEST(AnimationEventsTest, TheAnimatorReportsEventsOfItsTimelineOnlyWithBindings)
{
    // Declared before the device, which is given its address, so that it is destroyed after it and
    // can still receive messages while the device shuts down.
    tarn::test::LogCapture log;
    korin::SCreationParameters parameters;
    parameters.EventReceiver = &log;
    tarn::test::HeadlessDevice device(parameters);
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeAnimationLibrary library;
    library.animations.push_back(anim("pos", "n", 1, 1));
    library.whole = {"whole", 0, 2000};
    library.events = {4, {500, 1200}, {{"one"}, {"two"}}};
    library.segments = {{0, 2000, {bdae::keyArray(std::vector<std::int32_t>{0, 1000}), bdae::keyArray(std::vector<float>{0, 0, 0, 1, 1, 1})}, true}};
    bdae::writeAnimations(db, library);
    CColladaDatabase database(loadBytes(device, file.finish(), "stepped.bdae"), nullptr);
    // With a count of 0 the animator has no tracks, so the step from 0 to 800 below passes the
    // event at 500 without reporting it.
    boost::intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database, 0);
    CEventsManager* manager = new CEventsManager(database.getRoot()->Events.get());
    animator->setEventsManager(manager);
    // Gives up the test's own reference. The events still arrive further down, so the animator
    // keeps the manager alive by itself.
    manager->drop();
    animator->applyAnimationValues(0);
    animator->applyAnimationValues(800);
    EXPECT_FALSE(log.contains("Event not handled"));

    animator->addAnimationTrack(database.getAnimation("pos"));
    // The expected numbers count from this call, the first one made with a track, so 1000 is the
    // start of the timeline. The next call, at 1800, then stands at 800 and has passed "one" at
    // 500. No node is bound to the track, and the events are reported all the same.
    animator->applyAnimationValues(1000);
    animator->applyAnimationValues(1800);
    // Without a callback of its own, the event is logged with its name.
    EXPECT_TRUE(log.contains("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback"));
    EXPECT_TRUE(log.contains("one"));
    Reported reported;
    animator->setEventsCallback(Reported::record, &reported);
    // Stands at 1300 on the same timeline, 100 ms past "two" at 1200. "one" was already reported
    // in the step before and does not come again.
    animator->applyAnimationValues(2300);
    EXPECT_EQ(reported.events, (Events{{"two", 100}}));
}

TEST(AnimationSetTest, FilesMissingAChannelFollowTheMismatchBehaviour)
{
    tarn::test::HeadlessDevice device;
    // Three files animating "hip" and "arm" to 1, 2, 3 × (1, 2, 3) over 0–1000 ms; the
    // last one has no "arm".
    std::vector<CColladaDatabase> files;
    // Each file scales the end position by its number and is that many seconds long, so both a
    // position and a length tell which file is playing.
    for (int f = 1; f <= 3; ++f)
    {
        ResourceFileWriter file;
        ColladaWriter db(file);
        BdaeAnimationLibrary library;
        library.animations.push_back(anim("hip" + std::to_string(f), "hip", 1, 1));
        if (f < 3)
            library.animations.push_back(anim("arm" + std::to_string(f), "arm", 1, 1));
        const float v = static_cast<float>(f);
        library.segments = {{0, 1000, {bdae::keyArray(std::vector<std::int32_t>{0, 1000}), bdae::keyArray(std::vector<float>{0, 0, 0, v, 2 * v, 3 * v})}, true}};
        library.whole = {"whole", 0, 1000 * f};
        bdae::writeAnimations(db, library);
        const std::string name = "set" + std::to_string(f) + ".bdae";
        files.emplace_back(loadBytes(device, file.finish(), name.c_str()), nullptr);
    }
    struct Case
    {
        CAnimationSet::E_MISMATCH_BEHAVIOR behavior;
        int channels;
    };
    // Removing keeps the channels that all three files have, which leaves "hip". Keeping retains
    // "arm" too, with a placeholder entry for the file that lacks it.
    for (const Case& c : {Case{CAnimationSet::EMB_REMOVE, 1}, Case{CAnimationSet::EMB_KEEP, 2}})
    {
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
        for (const CColladaDatabase& file : files)
            set->addAnimationLibrary(file);
        set->setMismatchBehavior(c.behavior);
        // Comes after the libraries and the mismatch behaviour have been set, as it works out the
        // tracks and bindings from them. The counts and entries below are read only afterwards.
        set->compile();
        ASSERT_EQ(set->getAnimatedTrackCount(), c.channels);
        EXPECT_EQ(set->getAnimationCount(), 3);
        EXPECT_EQ(set->getAnimationLength(2), 3000);
        // Index 3 is one past the last file. The length of an animation that does not exist is 0.
        EXPECT_EQ(set->getAnimationLength(3), 0);
        const int n = c.channels;
        // Entries of file d: d·n to (d+1)·n − 1.
        EXPECT_EQ(set->getBinding(2 * n).Animation, files[2].getAnimation("hip3"));
        if (n == 2)
        {
            // With two channels, entry 2 × 2 + 1 = 5 is the third file's "arm", which that file
            // does not have. Kind 1 marks the entry. Entry 2 + 1 = 3 is the second file's "arm",
            // which it does have.
            EXPECT_EQ(set->getBinding(2 * n + 1).Kind, 1);
            EXPECT_EQ(set->getBinding(n + 1).Animation, files[1].getAnimation("arm2"));
        }

        boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
        scene::CEmptySceneNode* hip = new scene::CEmptySceneNode();
        scene::CEmptySceneNode* arm = new scene::CEmptySceneNode();
        // Target indices follow the channel order of the set: 0 is "hip", and 1 is "arm" where
        // that channel was kept. In the other case index 1 does not exist and must not be set.
        animator->setTarget(0, hip, nullptr);
        if (n == 2)
            animator->setTarget(1, arm, nullptr);
        animator->setCurrentAnimation(2);
        // An index outside the set is refused.
        animator->setCurrentAnimation(3);
        // Still 2 after the attempt with 3, so a refused index leaves the current animation as it
        // was.
        EXPECT_EQ(animator->getCurrentAnimation(), 2);
        EXPECT_EQ(animator->getLength(), 3000.f);
        animator->applyAnimationValues(0);
        animator->applyAnimationValues(1000);
        // 1000 ms is the last key of the third file, 3 × (1, 2, 3), although the animation itself
        // runs on to 3000.
        EXPECT_EQ(hip->getPosition(), core::vector3d<float>(3, 6, 9));
        // The file without the arm plays nothing for it.
        EXPECT_EQ(arm->getPosition(), core::vector3d<float>(0, 0, 0));
        animator->setCurrentAnimation(1);
        animator->applyAnimationValues(2000);
        // One second after the call before, at the last key of the second file: 2 × (1, 2, 3).
        // This file has an "arm", so with the channel kept the arm now moves as well. With it
        // removed the arm was never a target and stays at the origin.
        animator->applyAnimationValues(3000);
        EXPECT_EQ(hip->getPosition(), core::vector3d<float>(2, 4, 6));
        EXPECT_EQ(arm->getPosition(), n == 2 ? core::vector3d<float>(2, 4, 6) : core::vector3d<float>(0, 0, 0));
        hip->drop();
        arm->drop();
    }
}
