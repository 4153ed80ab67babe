// The SWF stream (bit fields, numbers, strings, tags and their bounds) and the geometry and
// colour types read through it.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/types.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::ReelAllocatorTest;
using Bytes = std::vector<std::uint8_t>;
namespace fields = tarn::test::swf_fields;

// A stream over bytes kept alive with it.
struct StreamOver
{
    // The parameter is emptied by the move, so size and address are taken from the member bytes.
    // This needs bytes to be initialised before file, and file before in, which gets &file.
    // Members are initialised in declaration order, so the three declarations below must keep
    // theirs.
    explicit StreamOver(Bytes data)
        : bytes(std::move(data)), file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data()),
          in(&file, false)
    {
    }
    Bytes bytes;
    reel::zu_file file;
    reel::stream in;
};

class StreamTest : public ReelAllocatorTest
{
};

TEST_F(StreamTest, BitFieldsContinueAndAlign)
{
    // As bits: 0xA5 is 101 001 0 1, 0x80 is 10000 000 and 0x78 is 01111 000. Fields are taken from
    // the high bit down.
    StreamOver s({0xA5, 0xFF, 0x80, 0x78});
    EXPECT_EQ(s.in.read_uint(0), 0u);
    EXPECT_EQ(s.in.read_uint(3), 5u);  // 101
    // A read of width 0 in the middle of a byte takes no bits: the next three are still 001.
    EXPECT_EQ(s.in.read_uint(0), 0u);
    EXPECT_EQ(s.in.read_uint(3), 1u);  // 001
    EXPECT_FALSE(s.in.read_bool());    // 0, and one bit of the byte is left
    // A byte counts as passed once its first bit is read, so the position is 1 with one bit
    // pending.
    EXPECT_EQ(s.in.get_position(), 1);
    // The last bit of the first byte is dropped by a byte read.
    EXPECT_EQ(s.in.read_u8(), 0xFF);
    EXPECT_EQ(s.in.read_sint(5), -16); // 10000
    // Drops the three zero bits left of 0x80. Without it the next five bits would be 000 01,
    // giving 1 instead of 15.
    s.in.align();
    EXPECT_EQ(s.in.read_sint(5), 15);  // 01111
    EXPECT_EQ(s.in.read_uint(3), 0u);
}

TEST_F(StreamTest, NumbersAndVariableLengthIntegers)
{
    // Each byte carries seven bits, low group first, and its high bit says that another follows.
    // 0x80 0x01 is 0 + (1 << 7) = 128. After four bytes 28 bits are filled, so 0x0F supplies the
    // last four. 0x7F has no high bit, so 0x55 stays unread.
    struct Case
    {
        Bytes bytes;
        std::uint32_t value;
        int consumed;
    } cases[] = {
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        {{0x7F, 0x55}, 127, 1},
    };
    for (const Case& c : cases)
    {
        StreamOver s(c.bytes);
        EXPECT_EQ(s.in.read_vu32(), c.value);
        EXPECT_EQ(s.in.get_position(), c.consumed);
    }
    // All values are little-endian. The 16-bit floats use an exponent bias of 16, not the IEEE 15:
    // 0x4000 has exponent 16 and reads as 1.0, where IEEE would give 2.0. The fixed values are
    // divided by 65536: 0xFFFF8000 is -32768, hence -0.5.
    StreamOver s({0x00, 0x40, 0x00, 0x3C, 0x00, 0xC0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF,
                  0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    EXPECT_FLOAT_EQ(s.in.read_float16(), 1.0f);
    EXPECT_FLOAT_EQ(s.in.read_float16(), 0.5f);
    EXPECT_FLOAT_EQ(s.in.read_float16(), -1.0f);
    EXPECT_FLOAT_EQ(s.in.read_fixed(), 1.0f);
    EXPECT_FLOAT_EQ(s.in.read_fixed(), -0.5f);
    EXPECT_EQ(s.in.read_u16(), 0x1234);
    EXPECT_EQ(s.in.read_s16(), -2);
    EXPECT_EQ(s.in.read_u32(), 0x12345678u);
    EXPECT_DOUBLE_EQ(s.in.read_double(), 1.0);
    // The reads take 30 bytes, exactly the input, so reaching the end alone must not set the flag.
    EXPECT_FALSE(s.in.has_overrun());
}

TEST_F(StreamTest, StringsKeepTheirCountedBytes)
{
    StreamOver s({'a', 'b', 'c', 0, 'd', 'e', 'f', 3, 'x', 'y', 'z', 'h', 'i', 0, 9});
    reel::zu_string text;
    s.in.read_string_with_length(7, &text);
    // This comparison stops at the zero byte inside the counted text. Only the position check
    // below shows that d, e and f were consumed too.
    EXPECT_STREQ(text.c_str(), "abc");
    EXPECT_EQ(s.in.get_position(), 7);
    s.in.read_string_with_length(&text);
    EXPECT_STREQ(text.c_str(), "xyz");
    s.in.read_string(&text);
    EXPECT_STREQ(text.c_str(), "hi");
    // Reading 9 here proves that the terminator of "hi" was consumed with the string.
    EXPECT_EQ(s.in.read_u8(), 9);
}

TEST_F(StreamTest, TagHeadersAndEnds)
{
    // ShowFrame of length 0; a long header of type 0 with 5 bytes; a short tag read in part.
    StreamOver s({0x40, 0x00, 0x3F, 0x00, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 0x83, 0x00, 7, 8, 9, 0xEE});
    // A header is a little-endian 16-bit word with the type above the low six bits, which hold the
    // length. 0x0040 gives type 1, length 0. A length field of 63, as in 0x003F, means that a
    // 32-bit length follows, so that body starts at 8 and ends at 13.
    EXPECT_EQ(s.in.open_tag(), 1);
    EXPECT_EQ(s.in.get_tag_end_position(), 2);
    s.in.close_tag();
    EXPECT_EQ(s.in.open_tag(), 0);
    EXPECT_EQ(s.in.get_position(), 8);
    EXPECT_EQ(s.in.get_tag_end_position(), 13);
    s.in.close_tag();
    EXPECT_EQ(s.in.open_tag(), 2);
    EXPECT_EQ(s.in.read_u8(), 7);
    // Only one of the three body bytes was read. Closing moves to the end of the tag, 18, whatever
    // was consumed.
    s.in.close_tag();
    EXPECT_EQ(s.in.get_position(), 18);
    EXPECT_EQ(s.in.read_u8(), 0xEE);
}

TEST_F(StreamTest, ReadsPastATagYieldZeroAndStickOverrun)
{
    // A tag of 3 bytes inside a file that has more: nothing of the next bytes leaks in.
    StreamOver s({0xC3, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    ASSERT_EQ(s.in.open_tag(), 3);
    EXPECT_EQ(s.in.read_u16(), 0x2211);
    // One byte, 0x33, is left in the tag and two are asked for. The read gives 0 and takes
    // nothing, so the single-byte read below still finds 0x33.
    EXPECT_EQ(s.in.read_u16(), 0);
    EXPECT_TRUE(s.in.has_overrun());
    EXPECT_EQ(s.in.read_u8(), 0x33);
    EXPECT_EQ(s.in.read_u32(), 0u);
    reel::zu_string text;
    s.in.read_string(&text);
    EXPECT_STREQ(text.c_str(), "");
    s.in.close_tag();
    // Closing the tag restores access to the following bytes but does not clear the overrun flag.
    EXPECT_TRUE(s.in.has_overrun());
    EXPECT_EQ(s.in.read_u8(), 0x44);

    // A declared length of 4 GB is clamped to the enclosing limit.
    StreamOver huge({0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    // The limit equals the input size: two header bytes, four length bytes and three of body.
    huge.in.set_limit(9);
    huge.in.open_tag();
    EXPECT_EQ(huge.in.get_tag_end_position(), 9);
    // The input ends before the limit it was given.
    StreamOver shortFile({0x01, 0x02});
    // A read that the input can only half satisfy gives 0, not the 0x0201 that could be built from
    // the two bytes present.
    EXPECT_EQ(shortFile.in.read_u32(), 0u);
    EXPECT_TRUE(shortFile.in.input_ended());
}

TEST_F(StreamTest, RecordsReadWithTheirValues)
{
    Bytes bytes;
    // The records are appended back to back and read below in the same order, with no align()
    // between them. A record whose read stops short or goes too far spoils the values after it.
    fields::rect(bytes, {0, 200, -40, 100});
    tarn::test::SwfMatrix m;
    m.hasScale = true;
    m.scaleX = 2.0f;
    m.scaleY = -0.5f;
    m.hasRotate = true;
    m.rotateSkew0 = 0.25f;
    m.rotateSkew1 = -1.0f;
    m.translateX = -300;
    m.translateY = 45;
    fields::matrix(bytes, m);
    fields::matrix(bytes, tarn::test::SwfMatrix{});
    tarn::test::SwfCxform mult;
    mult.hasMult = true;
    // Multipliers are stored in 256ths: 128 / 256 is the 0.5 expected below.
    mult.mult[0] = 128;
    fields::cxform(bytes, mult, false);
    tarn::test::SwfCxform add;
    add.hasAdd = true;
    add.add[0] = -20;
    add.add[3] = 30;
    fields::cxform(bytes, add, true);
    bytes.insert(bytes.end(), {10, 20, 30, 10, 20, 30, 40});
    StreamOver s(bytes);

    reel::rect r;
    r.read(&s.in);
    EXPECT_EQ(r.m_x_min, 0);
    EXPECT_EQ(r.m_x_max, 200);
    EXPECT_EQ(r.m_y_min, -40);
    EXPECT_EQ(r.m_y_max, 100);
    reel::matrix mat;
    mat.read(&s.in);
    EXPECT_FLOAT_EQ(mat.m_[0][0], 2.0f);
    EXPECT_FLOAT_EQ(mat.m_[1][1], -0.5f);
    // The first skew value lands in row 1, column 0 and the second in row 0, column 1. Swapping
    // them would transpose the linear part.
    EXPECT_FLOAT_EQ(mat.m_[1][0], 0.25f);
    EXPECT_FLOAT_EQ(mat.m_[0][1], -1.0f);
    EXPECT_FLOAT_EQ(mat.m_[0][2], -300.0f);
    EXPECT_FLOAT_EQ(mat.m_[1][2], 45.0f);
    // Both flags clear and translation width 0: seven bits, the identity.
    const int before = s.in.get_position();
    // mat still holds the previous record, so read must reset the fields that this one leaves out.
    mat.read(&s.in);
    EXPECT_EQ(s.in.get_position(), before + 1);
    EXPECT_EQ(std::memcmp(&mat, &reel::matrix::identity, sizeof(mat)), 0);
    reel::cxform cx;
    cx.read_rgb(&s.in);
    EXPECT_FLOAT_EQ(cx.m_[0][0], 0.5f);
    // The record read without alpha leaves that channel neutral: multiplier 1, addend 0.
    EXPECT_FLOAT_EQ(cx.m_[3][0], 1.0f);
    EXPECT_FLOAT_EQ(cx.m_[3][1], 0.0f);
    // cx is reused on purpose: its red multiplier was 0.5 and must return to 1, since this record
    // has only addends.
    cx.read_rgba(&s.in);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(cx.m_[c][0], 1.0f);
    EXPECT_FLOAT_EQ(cx.m_[0][1], -20.0f);
    EXPECT_FLOAT_EQ(cx.m_[3][1], 30.0f);
    reel::rgba color;
    // With 22 the colour takes three bytes and alpha is set to 255; with 32 a fourth byte supplies
    // alpha. The position check between the two reads tells them apart.
    color.read(&s.in, 22);
    EXPECT_EQ(color.m_a, 255);
    EXPECT_EQ(s.in.get_position(), static_cast<int>(bytes.size()) - 4);
    color.read(&s.in, 32);
    EXPECT_EQ(color.m_r, 10);
    EXPECT_EQ(color.m_a, 40);
    EXPECT_FALSE(s.in.has_overrun());
}

TEST_F(StreamTest, MatrixAndColourArithmetic)
{
    // A new matrix is the identity, so only the changed elements are set. With determinant 0 there
    // is no inverse, and set_inverse falls back to scale 1 and the negated translation.
    reel::matrix singular;
    singular.m_[0][0] = 0.0f;
    singular.m_[0][2] = 100.0f;
    singular.m_[1][2] = -50.0f;
    reel::matrix inverse;
    inverse.set_inverse(singular);
    EXPECT_FLOAT_EQ(inverse.m_[0][0], 1.0f);
    EXPECT_FLOAT_EQ(inverse.m_[0][2], -100.0f);
    EXPECT_FLOAT_EQ(inverse.m_[1][2], 50.0f);

    reel::matrix mirror;
    mirror.m_[0][0] = -1.0f;
    EXPECT_TRUE(mirror.does_flip());
    // The flip is not reported as a turn: atan2(0, -1) over the first column would give pi.
    EXPECT_FLOAT_EQ(mirror.get_rotation(), 0.0f);

    reel::matrix scaled;
    scaled.set_scale_rotation(2.0f, 3.0f, 0.0f);
    scaled.m_[0][2] = 10.0f;
    reel::matrix back;
    // x' = 2x + 10 inverts to x = 0.5x' - 5, so the product has scale 2 * 0.5 = 1 and translation
    // 2 * -5 + 10 = 0.
    back.set_inverse(scaled);
    reel::matrix product = scaled;
    product.concatenate(back);
    EXPECT_NEAR(product.m_[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(product.m_[0][2], 0.0f, 1e-5);

    // Non-finite results are stored as 0.
    reel::matrix huge;
    huge.m_[0][0] = 3e38f;
    huge.concatenate(huge);
    EXPECT_EQ(huge.m_[0][0], 0.0f);

    reel::cxform cx;
    cx.m_[0][0] = 2.0f;
    cx.m_[0][1] = 100.0f;
    cx.m_[1][1] = -300.0f;
    cx.m_[2][1] = -0.1f;
    // Red is 200 * 2 + 100 = 500, held at 255; green is 50 - 300, held at 0. Blue is 127.9 and
    // becomes 127, so the result is truncated, not rounded.
    const reel::rgba out = cx.transform(reel::rgba(200, 50, 128, 255));
    EXPECT_EQ(out.m_r, 255);
    EXPECT_EQ(out.m_g, 0);
    EXPECT_EQ(out.m_b, 127);
    EXPECT_EQ(out.m_a, 255);

    reel::cxform outer;
    outer.m_[0][0] = 0.5f;
    outer.m_[0][1] = 10.0f;
    reel::cxform inner;
    inner.m_[0][0] = 4.0f;
    inner.m_[0][1] = 400.0f;
    // The argument is applied first: 0.5 * (4x + 400) + 10 = 2x + 210. The other order would give
    // an addend of 440. Nothing is clamped until clamp() is called.
    outer.concatenate(inner);
    EXPECT_FLOAT_EQ(outer.m_[0][1], 210.0f);
    EXPECT_FLOAT_EQ(outer.m_[0][0], 2.0f);
    outer.m_[1][1] = -300.0f;
    outer.clamp();
    EXPECT_FLOAT_EQ(outer.m_[0][0], 1.0f);
    EXPECT_FLOAT_EQ(outer.m_[1][1], -255.0f);

    reel::matrix a;
    reel::matrix b;
    b.m_[0][2] = 100.0f;
    b.m_[1][1] = 3.0f;
    reel::matrix halfway;
    halfway.set_lerp(a, b, 0.5f);
    EXPECT_FLOAT_EQ(halfway.m_[0][2], 50.0f);
    EXPECT_FLOAT_EQ(halfway.m_[1][1], 2.0f);
    // The offset passes through the matrix before it is added: x is 50 + 1 * 10 = 60, y is 0 + 2 *
    // 10 = 20.
    halfway.concatenate_translation(10.0f, 10.0f);
    EXPECT_FLOAT_EQ(halfway.m_[0][2], 60.0f);
    EXPECT_FLOAT_EQ(halfway.m_[1][2], 20.0f);

    reel::rgba mid;
    mid.set_lerp(reel::rgba(0, 0, 0, 0), reel::rgba(255, 255, 255, 255), 0.5f);
    // 127.5 is rounded up here, unlike the truncation in cxform::transform.
    EXPECT_EQ(mid.m_r, 128);

    // The arguments are x min, x max, y min, y max. A pixel is 20 twips, so 200 becomes 10.
    reel::rect r(0, 200, 0, 100);
    r.twips_to_pixels();
    EXPECT_FLOAT_EQ(r.m_x_max, 10.0f);
    EXPECT_FLOAT_EQ(r.m_y_max, 5.0f);
    reel::rect box;
    reel::matrix turn;
    turn.set_scale_rotation(1.0f, 1.0f, static_cast<float>(M_PI / 2));
    // The quarter turn maps (x, y) to (-y, x), so corner (10, 20) goes to (-20, 10). The tolerance
    // covers the float cosine of pi / 2, which is not exactly 0.
    box.enclose_transformed_rect(turn, reel::rect(0, 10, 0, 20));
    EXPECT_NEAR(box.m_x_min, -20.0f, 1e-4);
    EXPECT_NEAR(box.m_y_max, 10.0f, 1e-4);
}

} // namespace
