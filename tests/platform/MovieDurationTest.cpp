// The play length of a movie from its movie header, and the refusal of bytes that are not a
// well-formed movie.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/MovieDuration.h"
#include "tools/writers/MovieWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::MovieStatus;
using tarn::test::MovieLayout;

// Runs the reader over bytes held in memory. ms goes straight through, so a test can also check
// what a refusal leaves in it. For an empty vector, data() may be null with size 0, and the reader
// has to refuse that as well.
MovieStatus durationOf(const std::vector<std::uint8_t>& bytes, std::uint32_t& ms)
{
    platform::MovieMemory memory(bytes.data(), bytes.size());
    return platform::readMovieDuration(memory, ms);
}

// Overwrites four bytes in big-endian order, highest byte first: 0x1000 becomes 00 00 10 00. It
// replaces and doesn't insert, so the later offsets stay valid. There is no bounds check: at + 4
// must not pass the end of the vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(MovieDurationTest, ReadsTheDurationOfWellFormedMovies)
{
    struct Case
    {
        const char* name;
        MovieLayout layout;
        std::uint32_t expectedMs;
    };
    // The expected value is duration * 1000 / time scale, cut to whole milliseconds: 900000 * 1000
    // / 90000 = 10000, and 10 * 1000 / 3 = 3333. The last row gives 2147483000, still below 2^31 =
    // 2147483648.
    const Case cases[] = {
        {"version 0, media first", {0, 1000, 10000, 64, true, 0}, 10000},
        {"version 0, movie first", {0, 1000, 10000, 64, false, 0}, 10000},
        {"version 1", {1, 90000, 900000, 16, true, 0}, 10000},
        {"a box before the header", {0, 600, 4500, 0, true, 24}, 7500},
        {"fractions of a millisecond are cut", {0, 3, 10, 0, true, 0}, 3333},
        {"the longest that fits", {1, 1, 2147483, 0, true, 0}, 2147483000u},
    };
    for (const Case& c : cases)
    {
        std::uint32_t ms = 0;
        EXPECT_EQ(durationOf(tarn::test::MovieBytes(c.layout), ms), MovieStatus::Ok) << c.name;
        EXPECT_EQ(ms, c.expectedMs) << c.name;
    }
}

TEST(MovieDurationTest, AHeaderWithoutAUsableDurationIsRefused)
{
    struct Case
    {
        const char* name;
        MovieLayout layout;
    };
    // A duration with all bits set means unknown, in 32 bits for version 0 and in 64 bits for
    // version 1. 2147484 s is 2147484000 ms, just over 2^31, and 5 / 10000 s is half a
    // millisecond, which is cut to 0.
    const Case cases[] = {
        {"zero time scale", {0, 0, 10000, 0, true, 0}},
        {"zero duration", {0, 1000, 0, 0, true, 0}},
        {"unknown duration, version 0", {0, 1000, 0xFFFFFFFFu, 0, true, 0}},
        {"unknown duration, version 1", {1, 1000, ~std::uint64_t(0), 0, true, 0}},
        {"longer than 2^31 ms", {1, 1, 2147484, 0, true, 0}},
        {"shorter than a millisecond", {0, 10000, 5, 0, true, 0}},
    };
    for (const Case& c : cases)
    {
        // Starts at 1 so that the 0 checked below must have been written by the refusal itself.
        std::uint32_t ms = 1;
        EXPECT_EQ(durationOf(tarn::test::MovieBytes(c.layout), ms), MovieStatus::NoDuration) << c.name;
        EXPECT_EQ(ms, 0u) << c.name;
    }
}

TEST(MovieDurationTest, EveryCutOfAMovieIsRefusedWithoutReadingPastItsEnd)
{
    const std::vector<std::uint8_t> whole = tarn::test::MovieBytes({0, 1000, 10000, 16, true, 0});
    // The loop stops before the full length, so each prefix lacks at least one byte, and length 0
    // is tried too. The media box comes first here, so the movie box lies at the end, where each
    // cut falls on it or before it.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        std::uint32_t ms = 0;
        EXPECT_NE(durationOf(cut, ms), MovieStatus::Ok) << length;
    }
}

TEST(MovieDurationTest, BoxSizesThatLieAreRefused)
{
    MovieLayout layout{0, 1000, 10000, 16, true, 0};
    const std::vector<std::uint8_t> good = tarn::test::MovieBytes(layout);
    // With 8 header bytes and 16 bytes of media, the movie box starts at 20 + 8 + 16 = 44. Both
    // offsets depend on the layout above: another media size or box order moves them.
    const std::size_t media = 20;            // after the 20-byte file-type box
    const std::size_t movie = media + 8 + 16; // after the media box
    struct Case
    {
        const char* name;
        std::size_t at;
        std::uint32_t size;
    };
    // A box begins with its 4-byte size, which counts the 8-byte header too, so 4 is too small.
    // The movie box starts at 44, so giving it the whole file's size takes it 44 bytes past the
    // end. movie + 8 is the first box inside it, and 8 + 12 leaves that one just 12 bytes for its
    // fields.
    const Case cases[] = {
        {"media box past the end", media, 0x7FFFFFF0u},
        {"media box smaller than its header", media, 4},
        {"movie box past the end", movie, static_cast<std::uint32_t>(good.size())},
        {"movie header past the movie box", movie + 8, 0x1000},
        {"movie header too short for its fields", movie + 8, 8 + 12},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = good;
        put32(bytes, c.at, c.size);
        std::uint32_t ms = 0;
        EXPECT_EQ(durationOf(bytes, ms), MovieStatus::NotAMovie) << c.name;
    }

    // A 64-bit size past the end, and a last box whose size 0 runs to the end of the file.
    std::vector<std::uint8_t> large = good;
    // Size 1 says that a 64-bit size follows the box type. The next write sets the upper half of
    // that size, so whatever the lower half holds, the box reaches far past the end.
    put32(large, media, 1);
    put32(large, media + 8, 0x7FFFFFFFu);
    std::uint32_t ms = 0;
    EXPECT_EQ(durationOf(large, ms), MovieStatus::NotAMovie);
    layout.mediaFirst = false;
    std::vector<std::uint8_t> toEnd = tarn::test::MovieBytes(layout);
    // With the media last, its header starts 8 + 16 bytes before the end of the file.
    put32(toEnd, toEnd.size() - 8 - 16, 0);
    EXPECT_EQ(durationOf(toEnd, ms), MovieStatus::Ok);
}

TEST(MovieDurationTest, OtherBytesAreNotAMovie)
{
    // Read as a box, the first four letters would be a size of 0x68656C6C, far beyond these 12
    // bytes.
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    std::uint32_t ms = 0;
    EXPECT_EQ(durationOf(text, ms), MovieStatus::NotAMovie);
    EXPECT_EQ(durationOf({}, ms), MovieStatus::NotAMovie);
    // An unknown header version counts as NotAMovie, not as NoDuration: without a known version
    // the places of the fields aren't known.
    MovieLayout unknownVersion{2, 1000, 10000, 0, true, 0};
    EXPECT_EQ(durationOf(tarn::test::MovieBytes(unknownVersion), ms), MovieStatus::NotAMovie);
}

TEST(MovieDurationTest, FilesAreReadFromDisk)
{
    tarn::test::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // The 100000 bytes of media come before the movie box, so the file reader has to get past them
    // to find the header.
    ASSERT_TRUE(tarn::test::WriteMovieFile(folder / "logo.mp4", {0, 1000, 9000, 100000, true, 0}));
    std::uint32_t ms = 0;
    EXPECT_EQ(platform::readMovieFileDuration((folder / "logo.mp4").c_str(), ms), MovieStatus::Ok);
    EXPECT_EQ(ms, 9000u);
    EXPECT_EQ(platform::readMovieFileDuration((folder / "absent.mp4").c_str(), ms), MovieStatus::Missing);
    EXPECT_EQ(platform::readMovieFileDuration(nullptr, ms), MovieStatus::Missing);
    // A folder exists, so the answer is NotAMovie; Missing is for an absent file or a null path.
    EXPECT_EQ(platform::readMovieFileDuration(folder.path().c_str(), ms), MovieStatus::NotAMovie);
}

} // namespace
