/*
 * Checks how vertex stream sets are allocated, laid out over buffers, edited, cloned, copied and
 * measured, and how an attribute map turns attributes into stream indices. A typical case
 * allocates a set from an attribute mask, gives its streams a buffer through setupStreams or by
 * direct assignment, and then compares offsets, flags and reference counts. Streams sit in
 * ascending attribute order, so expressions such as begin() + 2 depend on the mask given to
 * allocate. Reference counts are compared as exact numbers, so one more intrusive_ptr to a buffer
 * in a test changes the expected value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin;
using namespace korin::video;
using tarn::test::makeBuffer;
using tarn::test::makeBufferOf;

namespace {

// Keeps iteration order and does not sort, so comparing the result also checks the order of the
// streams and that none is repeated.
std::vector<unsigned> attributesOf(const CVertexStreams& set)
{
    std::vector<unsigned> out;
    for (const SVertexStream* s = set.begin(); s != set.end(); ++s)
        out.push_back(s->Attribute);
    return out;
}

// A recognisable starting value: a box that still equals it after a call was not written.
core::aabbox3d<float> sentinelBox() { return core::aabbox3d<float>(-7, -7, -7, 7, 7, 7); }

} // namespace

TEST(VertexStreams, AllocateFromAMaskAlwaysHasPosition)
{
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(0u);
    ASSERT_TRUE(set);
    // The returned pointer holds the only reference; a higher count would keep the set alive after
    // its last pointer is gone.
    EXPECT_EQ(set->getReferenceCount(), 1);
    EXPECT_EQ(attributesOf(*set), std::vector<unsigned>{EVA_POSITION});
    // Both flags hold for a set without buffers, as no two buffers differ and none lacks a CPU
    // copy.
    EXPECT_EQ(set->getFlags(), CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CPU_DATA);
    const SVertexStream& position = *set->begin();
    EXPECT_FALSE(position.Buffer);
    EXPECT_EQ(position.ValueType, EVAVT_NONE);
    EXPECT_EQ(position.ComponentCount, 0);
    EXPECT_EQ(position.Stride, 0);

    // TexCoord0 to 7 count towards the table; TexCoord8 does not.
    boost::intrusive_ptr<CVertexStreams> textured =
        CVertexStreams::allocate(EVAM_TEXCOORD0 | attributeBit(EVA_TEXCOORD8) | EVAM_NORMAL);
    // The four streams are the added position, TexCoord0, TexCoord8 and the normal, yet only
    // TexCoord0 is counted.
    EXPECT_EQ(textured->getTexCoordCount(), 1);
    EXPECT_EQ(textured->getStreamCount(), 4);
}

TEST(VertexStreams, AllocateWithTextureCoordinates)
{
    // The cast selects the overload whose first argument is a number of texture coordinates,
    // whereas allocate(0u) takes a mask.
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(std::uint8_t(2), EVAM_NORMAL);
    ASSERT_TRUE(set);
    EXPECT_EQ(attributesOf(*set), (std::vector<unsigned>{EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_NORMAL}));
    EXPECT_EQ(set->getTexCoordCount(), 2);
    // Three zero-filled table entries follow the streams.
    const SScaleOffset* table = set->getScaleOffsets();
    // The table starts at the address where the streams end and has one entry more than there are
    // coordinates, here 2 + 1 = 3. Entry 0 belongs to the position.
    EXPECT_EQ(static_cast<const void*>(table), static_cast<const void*>(set->getStreamsEnd()));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(table[i].Scale, core::vector3d<float>(0, 0, 0));
        EXPECT_EQ(table[i].Offset, core::vector3d<float>(0, 0, 0));
    }

    // Bits past the last attribute are dropped, and no more than 16 coordinates exist.
    boost::intrusive_ptr<CVertexStreams> wide = CVertexStreams::allocate(std::uint8_t(40), 0xFF000000u);
    ASSERT_TRUE(wide);
    // 0x1FFFF has 17 bits set: the position and 16 coordinates. The request for 40 is cut to 16
    // and 0xFF000000 adds nothing.
    EXPECT_EQ(wide->getAttributeMask(), 0x1FFFFu);
    EXPECT_EQ(wide->getTexCoordCount(), 16);
}

// The first call lists the normal before the position, against ascending attribute order, and the
// second asks for three streams where the mask has two bits, so both return null. After the swap
// the same arguments as in the first call are accepted.
TEST(VertexStreams, AllocateRefusesStreamsThatDoNotFollowTheMask)
{
    SVertexStream streams[2] = {SVertexStream(EVA_NORMAL), SVertexStream(EVA_POSITION)};
    EXPECT_FALSE(CVertexStreams::allocate(0, EVAM_POSITION | EVAM_NORMAL, 0, 2, streams));
    EXPECT_FALSE(CVertexStreams::allocate(0, EVAM_POSITION | EVAM_NORMAL, 0, 3));
    std::swap(streams[0], streams[1]);
    EXPECT_TRUE(CVertexStreams::allocate(0, EVAM_POSITION | EVAM_NORMAL, 0, 2, streams));
}

TEST(VertexStreams, InterleavedLayoutOfPositionNormalAndColour)
{
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0 | EVAM_TEXCOORD0);
    boost::intrusive_ptr<IBuffer> buffer = makeBuffer(std::vector<std::uint8_t>(28 * 4));
    set->updateHomogeneityInternal(true);
    // The result is the packed size of one vertex: 12 + 12 + 4 = 28. TexCoord0 lies between
    // position and normal in the set but is not in the mask, so it takes no room and the normal
    // starts at 12.
    const std::uint32_t size = set->setupStreams(buffer, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0);
    EXPECT_EQ(size, 28u);
    EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    struct Expected
    {
        E_VERTEX_ATTRIBUTE attribute;
        std::uint32_t offset;
        E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        std::uint16_t count;
    };
    const Expected expected[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
                                 {EVA_NORMAL, 12, EVAVT_FLOAT, 3},
                                 {EVA_COLOR0, 24, EVAVT_UBYTE, 4}};
    for (const Expected& e : expected)
    {
        const SVertexStream* s = set->getStream(e.attribute);
        ASSERT_NE(s, set->end());
        EXPECT_EQ(s->Buffer, buffer);
        EXPECT_EQ(s->Offset, e.offset);
        EXPECT_EQ(s->ValueType, e.type);
        EXPECT_EQ(s->ComponentCount, e.count);
        // The stride is that of the whole vertex, not the size of the single attribute.
        EXPECT_EQ(s->Stride, 28);
    }
    // The unmasked TexCoord0 is cleared.
    const SVertexStream* unused = set->getStream(EVA_TEXCOORD0);
    EXPECT_FALSE(unused->Buffer);
    EXPECT_EQ(unused->ValueType, EVAVT_NONE);
    EXPECT_EQ(set->getActiveAttributeMask(), EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0);
}

// Lookup depends on ascending attribute order: TexCoord0 sorts before the normal, so the scan can
// give up there. A miss is reported as end(), which must not be dereferenced.
TEST(VertexStreams, GetStreamStopsAtAHigherAttribute)
{
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    EXPECT_EQ(set->getStream(EVA_TEXCOORD0), set->end());
    EXPECT_EQ(set->getStream(EVA_COLOR0), set->begin() + 2);
    // A scan starting past the stream does not find it.
    EXPECT_EQ(set->getStream(EVA_NORMAL, set->begin() + 2, set->end()), set->end());
    // The range ends before the colour stream at index 2. The miss still gives the end of the set,
    // begin() + 3, and not the end of the searched range.
    EXPECT_EQ(set->getStream(EVA_COLOR0, set->begin(), set->begin() + 2), set->end());
}

// isHomogeneous examines the streams that a mask selects, while EF_HOMOGENEOUS keeps the result of
// the last update. Assigning Buffer directly does not refresh the flag, so an update comes before
// each read of it.
TEST(VertexStreams, Homogeneity)
{
    boost::intrusive_ptr<IBuffer> a = makeBuffer(std::vector<std::uint8_t>(64));
    boost::intrusive_ptr<IBuffer> b = makeBuffer(std::vector<std::uint8_t>(64));
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    SVertexStream* s = set->begin();

    // Index 0 is the position, 1 the normal and 2 the colour.
    s[0].Buffer = a;
    s[1].Buffer = b;
    EXPECT_FALSE(set->isHomogeneous(EVAM_POSITION | EVAM_NORMAL));
    set->updateHomogeneityInternal(false);
    EXPECT_FALSE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // A stream without a buffer, then one with: nothing to disagree with.
    s[0].Buffer.reset();
    EXPECT_TRUE(set->isHomogeneous(EVAM_POSITION | EVAM_NORMAL));
    EXPECT_TRUE(set->isHomogeneous(0));
    // A buffer-less stream after the first buffer breaks the selection...
    s[0].Buffer = a;
    s[1].Buffer.reset();
    s[2].Buffer = a;
    EXPECT_FALSE(set->isHomogeneous(EVAM_ALL));
    // The normal has no buffer, but the mask leaves it out, so only the two uses of a are
    // compared.
    EXPECT_TRUE(set->isHomogeneous(EVAM_POSITION | EVAM_COLOR0));
    // ...but breaks the chain of neighbours that the flag compares.
    s[2].Buffer = b;
    // The buffers are now a, none, b. With false, neither neighbouring pair counts as a difference
    // and the flag is set; with true, the same arrangement clears it.
    set->updateHomogeneityInternal(false);
    EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
    set->updateHomogeneityInternal(true);
    EXPECT_FALSE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // updateStates also tracks whether every buffer keeps its CPU copy.
    s[1].Buffer = b;
    // The null pointer drops the CPU copy of b while its size stays 64. The streams hold a, b, b,
    // so both flags have to go.
    b->reset(64, nullptr, true);
    set->updateStates(false);
    EXPECT_EQ(set->getFlags() & (CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CPU_DATA), 0);
    // b still has no CPU copy, but no stream refers to it any more, so both flags return.
    s[1].Buffer = a;
    s[2].Buffer = a;
    set->updateStates(false);
    EXPECT_EQ(set->getFlags() & (CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CPU_DATA),
              CVertexStreams::EF_HOMOGENEOUS | CVertexStreams::EF_CPU_DATA);
}

TEST(VertexStreams, SetStreamsAndSetupStreamsFromData)
{
    boost::intrusive_ptr<IBuffer> buffer = makeBuffer(std::vector<std::uint8_t>(64));
    boost::intrusive_ptr<CVertexStreams> source = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    source->setupStreams(buffer, EVAM_ALL);
    boost::intrusive_ptr<CVertexStreams> target = CVertexStreams::allocate(EVAM_NORMAL | EVAM_TEXCOORD0);

    // The returned mask is the intersection: the target has no colour and the source no TexCoord0.
    // The 100 is added to each copied offset, so the normal goes from 12 to 112.
    EXPECT_EQ(target->setStreams(*source, EVAM_ALL, 100, false), EVAM_POSITION | EVAM_NORMAL);
    EXPECT_EQ(target->getStream(EVA_NORMAL)->Offset, 112u);
    EXPECT_EQ(target->getStream(EVA_NORMAL)->Attribute, EVA_NORMAL);
    EXPECT_EQ(target->getStream(EVA_POSITION)->Buffer, buffer);
    EXPECT_FALSE(target->getStream(EVA_TEXCOORD0)->Buffer);
    // One reference is held by the test, three by the streams of the source and two by those of
    // the target.
    EXPECT_EQ(buffer->getReferenceCount(), 6);

    // Entry k belongs to stream k; unmasked streams are cleared.
    SVertexStreamData data[3] = {SVertexStreamData(buffer, 4, EVAVT_SHORT, 3, 8),
                                 SVertexStreamData(buffer, 10, EVAVT_FLOAT, 2, 8),
                                 SVertexStreamData(buffer, 0, EVAVT_BYTE, 3, 8)};
    // Entries are matched to the target's streams (position, TexCoord0, normal), not to the bits
    // of the mask. Entry 1 is therefore passed over with the unmasked TexCoord0, and entry 2
    // reaches the normal. Color1 has no stream and is missing from the result.
    EXPECT_EQ(target->setupStreams(data, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR1, false),
              EVAM_POSITION | EVAM_NORMAL);
    EXPECT_EQ(target->getStream(EVA_POSITION)->ValueType, EVAVT_SHORT);
    EXPECT_EQ(target->getStream(EVA_POSITION)->Offset, 4u);
    EXPECT_FALSE(target->getStream(EVA_TEXCOORD0)->Buffer);
    EXPECT_EQ(target->getStream(EVA_NORMAL)->ValueType, EVAVT_BYTE);

    // The offset change is signed: 4 - 4 = 0.
    target->addOffset(-4);
    EXPECT_EQ(target->getStream(EVA_POSITION)->Offset, 0u);
}

TEST(VertexStreams, SetOneStreamOrOnlyItsBuffer)
{
    boost::intrusive_ptr<IBuffer> a = makeBuffer(std::vector<std::uint8_t>(64));
    boost::intrusive_ptr<IBuffer> b = makeBuffer(std::vector<std::uint8_t>(64));
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(EVAM_NORMAL);
    set->setupStreams(a, EVAM_ALL);
    ASSERT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);
    // The count is 3 here, for the test and two streams; later checks are relative to it.
    const int aBefore = a->getReferenceCount();

    // The whole description except the attribute comes from the source.
    const SVertexStream source(b, 40, EVA_COLOR0, EVAVT_SHORT, 2, 24);
    EXPECT_TRUE(set->setStream(EVA_NORMAL, source));
    const SVertexStream* normal = set->getStream(EVA_NORMAL);
    EXPECT_EQ(normal->Buffer, b);
    EXPECT_EQ(normal->Offset, 40u);
    EXPECT_EQ(normal->Attribute, EVA_NORMAL);
    EXPECT_EQ(normal->ValueType, EVAVT_SHORT);
    EXPECT_EQ(normal->ComponentCount, 2u);
    EXPECT_EQ(normal->Stride, 24u);
    EXPECT_EQ(a->getReferenceCount(), aBefore - 1);
    EXPECT_EQ(b->getReferenceCount(), 3) << "the test, the source and the stream";
    // setStream refreshes the flag itself: the position still reads a while the normal reads b.
    EXPECT_FALSE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // Setting a stream from itself keeps its only reference alive.
    boost::intrusive_ptr<IBuffer> c = makeBuffer(std::vector<std::uint8_t>(8));
    EXPECT_TRUE(set->setStreamBuffer(EVA_POSITION, c));
    // From here the stream holds the only reference. Releasing the old buffer before taking the
    // new one would destroy it during the self-assignment below.
    c.reset();
    SVertexStream* position = set->getStream(EVA_POSITION);
    EXPECT_TRUE(set->setStream(EVA_POSITION, *position));
    ASSERT_TRUE(position->Buffer);
    EXPECT_EQ(position->Buffer->getReferenceCount(), 1);

    // Only the buffer changes; the layout stays.
    EXPECT_TRUE(set->setStreamBuffer(EVA_POSITION, b));
    EXPECT_EQ(set->getStream(EVA_POSITION)->Buffer, b);
    // The stride is still the 24 bytes that setupStreams computed for two Float×3 attributes.
    EXPECT_EQ(set->getStream(EVA_POSITION)->Stride, 12u + 12u);
    EXPECT_TRUE(set->getFlags() & CVertexStreams::EF_HOMOGENEOUS) << "both streams share b now";
    EXPECT_TRUE(set->setStreamBuffer(EVA_NORMAL, nullptr));
    EXPECT_FALSE(set->getStream(EVA_NORMAL)->Buffer);
    EXPECT_EQ(set->getStream(EVA_NORMAL)->Offset, 40u);

    // An attribute the set does not have changes nothing.
    EXPECT_FALSE(set->setStream(EVA_COLOR0, source));
    EXPECT_FALSE(set->setStreamBuffer(EVA_COLOR0, a));
    // The normal gave up one reference to a in setStream and the position another in
    // setStreamBuffer; the refused call above took none.
    EXPECT_EQ(a->getReferenceCount(), aBefore - 2);
}

TEST(VertexStreams, CloneSharesBuffersAndKeepsTheTable)
{
    boost::intrusive_ptr<IBuffer> buffer = makeBuffer(std::vector<std::uint8_t>(32));
    // One coordinate and an empty mask give a position and a TexCoord0 stream, with two table
    // entries, so index 1 is the last.
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(std::uint8_t(1), 0);
    set->setupStreams(buffer, EVAM_ALL);
    set->setVertexCount(2);
    set->getScaleOffsets()[1].Scale.set(1, 2, 3);
    set->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, true);

    boost::intrusive_ptr<CVertexStreams> copy = set->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getVertexCount(), 2u);
    EXPECT_EQ(copy->getFlags(), set->getFlags());
    EXPECT_EQ(copy->getScaleOffsets()[1].Scale, core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(copy->begin()[1].Buffer, buffer);
    // The test holds one reference and each set two, one per stream: 1 + 2 + 2 = 5.
    EXPECT_EQ(buffer->getReferenceCount(), 5);
    set.reset();
    copy.reset();
    // Destroying both sets has to give back the references of their streams, leaving the test's
    // own.
    EXPECT_EQ(buffer->getReferenceCount(), 1);
}

TEST(VertexStreams, CopyStreamsCopiesMatchingAttributesOnly)
{
    const float positions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::int16_t normals[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The source uses two tightly packed buffers with strides 12 and 6, while the target
    // interleaves both attributes at stride 24, so the copy has to step each side by its own
    // stride.
    boost::intrusive_ptr<CVertexStreams> source = CVertexStreams::allocate(EVAM_NORMAL);
    SVertexStreamData sourceData[2] = {
        SVertexStreamData(makeBufferOf(positions, 9), 0, EVAVT_FLOAT, 3, 12),
        SVertexStreamData(makeBufferOf(normals, 9), 0, EVAVT_SHORT, 3, 6)};
    source->setupStreams(sourceData, EVAM_ALL, false);

    boost::intrusive_ptr<CVertexStreams> target = CVertexStreams::allocate(EVAM_NORMAL);
    boost::intrusive_ptr<IBuffer> out = makeBuffer(std::vector<std::uint8_t>(4 * 24));
    target->setupStreams(out, EVAM_ALL);

    // Float×3 normals in the target against Short×3 in the source: not copied.
    EXPECT_EQ(target->copyStreams(*source, 1, 3, 2, EVAM_ALL), EVAM_POSITION);
    const float* written = static_cast<const float*>(out->getData());
    // A target vertex is six floats, so vertex 2 starts at float 12. Float 15 is its normal's x,
    // which stays 0.
    EXPECT_EQ(written[2 * 6 + 0], 4.f);
    EXPECT_EQ(written[2 * 6 + 2], 6.f);
    EXPECT_EQ(written[3 * 6 + 0], 7.f);
    EXPECT_EQ(written[2 * 6 + 3], 0.f);
    EXPECT_TRUE(out->getFlags() & IBuffer::EF_DIRTY);
    // The target must be unmapped again once the copy is done.
    EXPECT_EQ(out->getMapState(), 0);

    // A range past either buffer's end is refused rather than written.
    EXPECT_EQ(target->copyStreams(*source, 1, 3, 3, EVAM_POSITION), 0u);
    EXPECT_EQ(target->copyStreams(*source, 2, 4, 0, EVAM_POSITION), 0u);
    EXPECT_EQ(target->copyStreams(*source, 0, 3, 1, EVAM_NORMAL | EVAM_COLOR0), 0u);
}

TEST(VertexStreams, BoundingBoxOfARawArray)
{
    core::aabbox3d<float> box = sentinelBox();
    // No vertices give a box of zeros; the sentinel does not survive.
    core::computeBoundingBox(nullptr, EVAVT_FLOAT, 3, 12, 0, box);
    EXPECT_EQ(box, core::aabbox3d<float>(0, 0, 0, 0, 0, 0));

    // Two components: the z extent is 0.
    const float flat[] = {1, -2, 4, 5, -3, 0.5f};
    box = sentinelBox();
    core::computeBoundingBox(flat, EVAVT_FLOAT, 2, 8, 3, box);
    EXPECT_EQ(box, core::aabbox3d<float>(-3, -2, 0, 4, 5, 0));

    // Comparisons in the component type: 0xFF is 255 unsigned but -1 signed.
    const std::uint8_t bytes[] = {0xFF, 1, 2, 0, 0x80, 3};
    box = sentinelBox();
    core::computeBoundingBox(bytes, EVAVT_UBYTE, 3, 3, 2, box);
    EXPECT_EQ(box, core::aabbox3d<float>(0, 1, 2, 255, 128, 3));
    // The box still holds the unsigned result here. A maximum x of 0 instead of 255 shows that old
    // contents are replaced and not extended.
    core::computeBoundingBox(bytes, EVAVT_BYTE, 3, 3, 2, box);
    EXPECT_EQ(box, core::aabbox3d<float>(-1, -128, 2, 0, 1, 3));
    const std::int32_t ints[] = {-5, 7, 9, 3, -8, 1, 100, 0};
    // Stride 16 skips the fourth value; only three components count.
    core::computeBoundingBox(ints, EVAVT_INT, 4, 16, 2, box);
    EXPECT_EQ(box, core::aabbox3d<float>(-8, 1, 9, -5, 7, 100));

    box = sentinelBox();
    // For a value type it does not handle, the function leaves the box as it was.
    core::computeBoundingBox(ints, static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(9), 3, 12, 2, box);
    EXPECT_EQ(box, sentinelBox());
}

TEST(VertexStreams, BoundingBoxOfASetHonoursQuantisation)
{
    const std::int16_t positions[] = {0, 0, 0, 10, -20, 30, 5, 5, 5, 100, 100, 100};
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(0u);
    SVertexStreamData data(makeBufferOf(positions, 12), 0, EVAVT_SHORT, 3, 6);
    set->setupStreams(&data, EVAM_ALL, false);

    core::aabbox3d<float> box;
    // The end is exclusive: vertex 3, with 100 in each component, would raise the maximum if it
    // were included.
    set->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box, core::aabbox3d<float>(0, -20, 0, 10, 5, 30));

    set->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, true);
    set->getScaleOffsets()[0].Scale.set(0.5f, 2.f, 1.f);
    set->getScaleOffsets()[0].Offset.set(1.f, 0.f, -1.f);
    set->computeBoundingBox(1, 3, box);
    // The stored values of vertices 1 and 2 span (5, -20, 5) to (10, 5, 30). Entry 0 scales first
    // and then adds the offset, so the minimum is 5 * 0.5 + 1 = 3.5, -20 * 2 = -40 and 5 - 1 = 4.
    EXPECT_EQ(box, core::aabbox3d<float>(1 + 2.5f, -40, 4, 1 + 5, 10, 29));

    // A range past the buffer, or a position stream without a buffer, leaves the box alone.
    box = sentinelBox();
    // The range asks for vertex 4, while the buffer holds vertices 0 to 3.
    set->computeBoundingBox(2, 5, box);
    EXPECT_EQ(box, sentinelBox());
    boost::intrusive_ptr<CVertexStreams> empty = CVertexStreams::allocate(0u);
    empty->computeBoundingBox(0, 1, box);
    EXPECT_EQ(box, sentinelBox());
}

TEST(VertexAttributeMap, FromStreamsAndFromPairs)
{
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(EVAM_TEXCOORD0 | EVAM_NORMAL);
    // The map gives the index of the stream for an attribute, or 255 if the set has none.
    CVertexAttributeMap direct(set.get());
    EXPECT_EQ(direct.get(EVA_POSITION), 0);
    EXPECT_EQ(direct.get(EVA_TEXCOORD0), 1);
    EXPECT_EQ(direct.get(EVA_NORMAL), 2);
    EXPECT_EQ(direct.get(EVA_COLOR0), 255);
    // The map lives on the stack and no intrusive_ptr refers to it, so its count stays 0.
    EXPECT_EQ(direct.getReferenceCount(), 0);

    // The cast picks the constructor that takes a set, since another one takes a pointer to
    // entries.
    CVertexAttributeMap none(static_cast<const CVertexStreams*>(nullptr));
    for (unsigned a = 0; a < EVA_COUNT; ++a)
        EXPECT_EQ(none.get(a), 255);

    // Position and TexCoord0 both read the position stream.
    const std::uint8_t pairs[] = {EVA_POSITION, EVA_POSITION, EVA_TEXCOORD0, EVA_POSITION};
    // Each pair names an attribute and then the attribute whose stream it reads; the 2 counts
    // pairs, not bytes. The normal has a stream but no pair, so it stays 255.
    CVertexAttributeMap point(set.get(), 2, pairs, false);
    EXPECT_EQ(point.get(EVA_POSITION), 0);
    EXPECT_EQ(point.get(EVA_TEXCOORD0), 0);
    EXPECT_EQ(point.get(EVA_NORMAL), 255);

    // Sorted pairs: a source the set lacks does not hide the ones after it.
    const std::uint8_t sorted[] = {EVA_TEXCOORD0, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_TEXCOORD1,
                                   EVA_NORMAL,    EVA_NORMAL,    EVA_COLOR0,    EVA_NORMAL};
    // The last two pairs share one source, so the search must not move past the normal's stream
    // after its first match.
    CVertexAttributeMap mapped(set.get(), 4, sorted, true);
    EXPECT_EQ(mapped.get(EVA_TEXCOORD0), 1);
    EXPECT_EQ(mapped.get(EVA_TEXCOORD1), 255);
    EXPECT_EQ(mapped.get(EVA_NORMAL), 2);
    EXPECT_EQ(mapped.get(EVA_COLOR0), 2);

    boost::intrusive_ptr<CVertexAttributeMap> held(new CVertexAttributeMap(mapped.getEntries()));
    CVertexAttributeMap assigned;
    // Only the entries are assigned; the reference count belongs to each object and must not
    // travel with them.
    assigned = *held;
    EXPECT_EQ(std::memcmp(assigned.getEntries(), mapped.getEntries(), EVA_COUNT), 0);
    EXPECT_EQ(assigned.getReferenceCount(), 0);
    EXPECT_EQ(held->getReferenceCount(), 1);
}
