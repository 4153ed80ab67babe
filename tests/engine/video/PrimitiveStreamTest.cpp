/*
 * Checks how many primitives a stream derives from its index count and type, and how a stream
 * travels through an attribute set by name. The round-trip tests write one stream into a set, then
 * read that set into a second stream built with other values, so a field that was not read shows
 * up as a mismatch. Whether the stream has an index buffer decides which names are written and
 * read. The sets are created with new and released with drop() once the last check is done.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/EVideoEnumNames.h"
#include "tests/engine/video/VideoDoubles.h"

using namespace korin;
using namespace korin::video;

TEST(PrimitiveStream, PrimitiveCountOfEveryType)
{
    struct Case
    {
        E_PRIMITIVE_TYPE type;
        std::uint32_t indices;
        std::uint32_t primitives;
    };
    // Incomplete primitives are cut off: 7 line indices give 7 / 2 = 3 lines, and 7 quad strip
    // indices give (7 - 2) / 2 = 2 quads. Strips and fans with too few indices must give 0, since
    // an unsigned 1 - 2 would wrap to a huge count. The cast value 9 stands for a type outside the
    // rows above it and also counts as 0.
    const Case cases[] = {
        {EPT_POINTS, 5, 5},         {EPT_POINTS, 0, 0},          {EPT_LINE_STRIP, 0, 0},
        {EPT_LINE_STRIP, 1, 0},     {EPT_LINE_STRIP, 4, 3},      {EPT_LINE_LOOP, 4, 4},
        {EPT_LINES, 7, 3},          {EPT_TRIANGLE_STRIP, 1, 0},  {EPT_TRIANGLE_STRIP, 2, 0},
        {EPT_TRIANGLE_STRIP, 5, 3}, {EPT_TRIANGLE_FAN, 0, 0},    {EPT_TRIANGLE_FAN, 6, 4},
        {EPT_TRIANGLES, 7, 2},      {EPT_TRIANGLES, 2, 0},       {EPT_QUAD_STRIP, 7, 2},
        {EPT_QUAD_STRIP, 1, 0},     {EPT_QUADS, 9, 2},           {static_cast<E_PRIMITIVE_TYPE>(9), 12, 0},
    };
    for (const Case& c : cases)
    {
        CPrimitiveStream stream(nullptr, EIT_16BIT, 0, c.indices, 0, 0, c.type);
        EXPECT_EQ(stream.getPrimitiveCount(), c.primitives) << "type " << c.type << ", " << c.indices << " indices";
    }
}

TEST(PrimitiveStream, IndexTypeSizes)
{
    EXPECT_EQ(getIndexTypeSize(EIT_8BIT), 1u);
    EXPECT_EQ(getIndexTypeSize(EIT_16BIT), 2u);
    EXPECT_EQ(getIndexTypeSize(EIT_32BIT), 4u);
    EXPECT_EQ(getIndexTypeSize(EIT_NONE), 0u);
}

namespace {

std::vector<std::string> namesOf(io::IAttributes* set)
{
    std::vector<std::string> names;
    for (int i = 0; i < set->getAttributeCount(); ++i)
        names.push_back(set->getAttributeName(i));
    return names;
}

} // namespace

TEST(PrimitiveStream, IndexedStreamsRoundTripByName)
{
    boost::intrusive_ptr<IBuffer> indices = tarn::test::makeBuffer(std::vector<std::uint8_t>(64), EBU_STATIC,
                                                                  EBT_INDEX);
    // The 12 indices of 4 bytes start at byte 8 and end at byte 56, inside the 64-byte buffer. A
    // fan spends two indices before its first triangle is complete, hence the 10 primitives
    // expected below.
    CPrimitiveStream stream(indices, EIT_32BIT, 8, 12, 3, 40, EPT_TRIANGLE_FAN);
    io::CAttributes* set = new io::CAttributes();
    stream.serializeAttributes(set);
    EXPECT_EQ(namesOf(set), (std::vector<std::string>{"PrimitiveType", "IndexType", "Offset", "IndexCount",
                                                      "PrimitiveCount", "VertexStart", "VertexEnd"}));
    EXPECT_STREQ(set->getEnum("PrimitiveType"), "Triangle Fan");
    EXPECT_STREQ(set->getEnum("IndexType"), "u32");
    EXPECT_EQ(set->getInt("PrimitiveCount"), 10);
    EXPECT_TRUE(set->getAttributeType("PrimitiveCount") == io::EAVT_INT);

    CPrimitiveStream back(indices, EIT_8BIT, 0, 0, 0, 0, EPT_POINTS);
    back.deserializeAttributes(set);
    EXPECT_EQ(back.getPrimitiveType(), EPT_TRIANGLE_FAN);
    EXPECT_EQ(back.getIndexType(), EIT_32BIT);
    EXPECT_EQ(back.getOffset(), 8u);
    EXPECT_EQ(back.getIndexCount(), 12u);
    EXPECT_EQ(back.getVertexStart(), 3u);
    EXPECT_EQ(back.getVertexEnd(), 40u);
    set->drop();
}

TEST(PrimitiveStream, StreamsWithoutIndicesWriteAndReadLess)
{
    // Nine line indices make four whole lines. With no buffer, the index type, the offset and the
    // vertex end are left out of the set, and VertexStart comes before IndexCount.
    CPrimitiveStream stream(nullptr, EIT_16BIT, 0, 9, 2, 11, EPT_LINES);
    io::CAttributes* set = new io::CAttributes();
    stream.serializeAttributes(set);
    EXPECT_EQ(namesOf(set), (std::vector<std::string>{"PrimitiveType", "VertexStart", "IndexCount", "PrimitiveCount"}));

    // A stream without an index buffer ignores what only indexed streams read.
    set->addEnum("IndexType", "u8", getStrings<E_INDEX_TYPE>());
    set->addInt("Offset", 64);
    set->addInt("VertexEnd", 99);
    // Replaces the type written by serializeAttributes, so the type read back can only come from
    // this entry.
    set->setAttribute("PrimitiveType", "Points", getStrings<E_PRIMITIVE_TYPE>());
    CPrimitiveStream back(nullptr, EIT_16BIT, 4, 0, 0, 7, EPT_QUADS);
    back.deserializeAttributes(set);
    EXPECT_EQ(back.getPrimitiveType(), EPT_POINTS);
    EXPECT_EQ(back.getIndexCount(), 9u);
    EXPECT_EQ(back.getVertexStart(), 2u);
    EXPECT_EQ(back.getIndexType(), EIT_16BIT);
    EXPECT_EQ(back.getOffset(), 4u);
    EXPECT_EQ(back.getVertexEnd(), 7u);
    set->drop();
}

// Each unusable entry is skipped on its own: the valid VertexStart of 5 is still taken although it
// sits between rejected ones. A negative number must not reach the unsigned fields, where -3 would
// turn into 4294967293.
TEST(PrimitiveStream, UnknownNamesAndNegativeNumbersKeepTheValue)
{
    boost::intrusive_ptr<IBuffer> indices = tarn::test::makeBuffer(std::vector<std::uint8_t>(8));
    io::CAttributes* set = new io::CAttributes();
    // Names are matched exactly: case differs, so this is no primitive type.
    set->addEnum("PrimitiveType", "triangles", nullptr);
    set->addInt("IndexCount", -3);
    set->addInt("VertexStart", 5);
    set->addEnum("IndexType", "u64", nullptr);
    set->addInt("VertexEnd", -1);
    CPrimitiveStream stream(indices, EIT_16BIT, 0, 6, 0, 4, EPT_TRIANGLES);
    stream.deserializeAttributes(set);
    EXPECT_EQ(stream.getPrimitiveType(), EPT_TRIANGLES);
    EXPECT_EQ(stream.getIndexCount(), 6u);
    EXPECT_EQ(stream.getVertexStart(), 5u);
    EXPECT_EQ(stream.getIndexType(), EIT_16BIT);
    EXPECT_EQ(stream.getVertexEnd(), 4u);
    set->drop();
}
