// The bitmap tags: lossless bitmaps decoded to pixels, the JPEG tags' empty bitmaps, the native
// image tag, and exported bitmaps taking the host's textures.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::RecordedBitmap;
using tarn::test::SwfMovie;
using Bytes = std::vector<std::uint8_t>;

class BitmapTagTest : public tarn::test::ReelMovieTest
{
protected:
    void TearDown() override
    {
        reel::register_texture_loader_callback(nullptr);
        ReelMovieTest::TearDown();
    }
    // The recorded bitmap defined under the id, or null.
    RecordedBitmap* Bitmap(reel::movie_def_impl* def, int id)
    {
        reel::bitmap_character_def* ch = def ? def->get_bitmap_character(id) : nullptr;
        return ch ? static_cast<RecordedBitmap*>(ch->get_bitmap_info()) : nullptr;
    }
    tarn::test::InstalledRenderHandler Installed;
};

TEST_F(BitmapTagTest, LosslessFormatsDecode)
{
    struct Case
    {
        const char* what;
        std::uint16_t code;
        std::uint8_t format;
        std::uint16_t width, height;
        std::uint8_t tableSize;
        Bytes unpacked;
        const char* kind;
        Bytes pixels;
    };
    const Case cases[] = {
        // Rows of 8 index bytes for width 5; index 3 lies beyond the two-entry table.
        {"colour-mapped RGB", 20, 3, 5, 1, 1,
         {10, 20, 30, 40, 50, 60, /*row*/ 0, 1, 1, 3, 0, 9, 9, 9},
         "rgb",
         {10, 20, 30, 40, 50, 60, 40, 50, 60, 0, 0, 0, 10, 20, 30}},
        {"colour-mapped RGBA", 36, 3, 2, 2, 0,
         {1, 2, 3, 4, /*rows*/ 0, 0, 7, 7, 0, 1, 7, 7},
         "rgba",
         {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 0, 0}},
        // 0x001F is blue alone; rows pad 2 pixels' 4 bytes to 4.
        {"16-bit RGB", 20, 4, 2, 1, 0, {0x1F, 0x00, 0x00, 0xF8}, "rgb", {0, 0, 248, 248, 0, 0}},
        {"16-bit RGBA", 36, 4, 1, 1, 0, {0xE0, 0x07, 0, 0}, "rgba", {0, 252, 0, 255}},
        {"32-bit RGB ignores the first byte", 20, 5, 1, 1, 0, {77, 1, 2, 3}, "rgb", {1, 2, 3}},
        // Alpha 128 with premultiplied red 64 gives 127; alpha 0 clears the colour.
        {"32-bit RGBA", 36, 5, 2, 1, 0, {128, 64, 128, 0, 0, 9, 9, 9}, "rgba", {127, 255, 0, 128, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SwfMovie movie;
        movie.defineBitsLossless(c.code, 1, c.format, c.width, c.height, c.tableSize, &c.unpacked);
        movie.showFrame();
        reel::movie_def_impl* def = Load(std::string("lossless_") + c.what + ".swf", movie.file());
        RecordedBitmap* bitmap = Bitmap(def, 1);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(c.kind, bitmap->kind);
        EXPECT_EQ(c.width, bitmap->width);
        EXPECT_EQ(c.height, bitmap->height);
        EXPECT_EQ(c.pixels, bitmap->pixels);
        reel::rect r;
        def->get_bitmap_character(1)->get_bound(&r);
        EXPECT_EQ(c.width * 20.0f, r.m_x_max);
    }
    EXPECT_EQ(0, Log.Errors());
}

TEST_F(BitmapTagTest, LosslessWithoutDataOrTooLargeIsEmpty)
{
    SwfMovie movie;
    movie.defineBitsLossless(20, 1, 5, 4, 4, 0, nullptr);
    // 65535 x 65535 pixels cannot come from a few bytes of zlib data.
    const Bytes few = {1, 2, 3, 4};
    movie.defineBitsLossless(36, 2, 5, 65535, 65535, 0, &few);
    // An unknown format is kept at its size, but not at 20000 x 20000 pixels.
    movie.defineBitsLossless(20, 3, 7, 20000, 20000, 0, &few);
    movie.showFrame();
    reel::movie_def_impl* def = Load("empty.swf", movie.file());
    for (int id : {1, 2, 3})
    {
        RecordedBitmap* bitmap = Bitmap(def, id);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ("alpha", bitmap->kind);
        reel::rect r;
        def->get_bitmap_character(id)->get_bound(&r);
        EXPECT_EQ(40.0f, r.m_x_max);
        EXPECT_EQ(40.0f, r.m_y_max);
    }
    EXPECT_TRUE(Log.Contains("lossless bitmap 2 of 65535x65535 can't be held"));
    EXPECT_TRUE(Log.Contains("unknown lossless bitmap format 7"));
    EXPECT_TRUE(Log.Contains("lossless bitmap 3 of 20000x20000 can't be held"));
}

// A format the player cannot decode still defines a bitmap of the declared size, so that its
// character keeps its bounds; its pixels are left clear (black, and transparent with alpha).
TEST_F(BitmapTagTest, LosslessOfAnUnknownFormatKeepsItsSizeUnfilled)
{
    struct Case
    {
        std::uint16_t code;
        std::uint8_t format;
        std::uint16_t width, height;
        const char* kind;
        std::size_t bytesPerPixel;
    };
    const Case cases[] = {{20, 6, 10, 10, "rgb", 3}, {36, 0, 3, 2, "rgba", 4}, {20, 255, 1, 7, "rgb", 3}};
    const Bytes data = {9, 9, 9, 9, 9, 9, 9, 9};
    SwfMovie movie;
    std::uint16_t id = 1;
    for (const Case& c : cases)
        movie.defineBitsLossless(c.code, id++, c.format, c.width, c.height, 0, &data);
    // The tag after them is read from where it starts.
    const Bytes rgb = {0, 1, 2, 3};
    movie.defineBitsLossless(20, id, 5, 1, 1, 0, &rgb);
    movie.showFrame();
    reel::movie_def_impl* def = Load("unknown_format.swf", movie.file());
    id = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.format));
        RecordedBitmap* bitmap = Bitmap(def, id);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(c.kind, bitmap->kind);
        EXPECT_EQ(c.width, bitmap->width);
        EXPECT_EQ(c.height, bitmap->height);
        EXPECT_EQ(Bytes(c.width * c.height * c.bytesPerPixel, 0), bitmap->pixels);
        reel::rect r;
        def->get_bitmap_character(id)->get_bound(&r);
        EXPECT_EQ(c.width * 20.0f, r.m_x_max);
        EXPECT_EQ(c.height * 20.0f, r.m_y_max);
        EXPECT_TRUE(Log.Contains("unknown lossless bitmap format " + std::to_string(c.format)));
        ++id;
    }
    ASSERT_TRUE(Bitmap(def, id));
    EXPECT_EQ(Bytes({1, 2, 3}), Bitmap(def, id)->pixels);
}

TEST_F(BitmapTagTest, ATagClaimingMoreThanTheFileHoldsIsJudgedByTheBytesThere)
{
    // 20000 x 20000 pixels, in a tag and a file that claim a gigabyte: the few bytes really there
    // cannot make them, so nothing is made for them.
    SwfMovie movie;
    movie.writeEnd = false;
    movie.declaredLength = 1 << 30;
    movie.rawTag(36, 1u << 30, {1, 0, 5, 0x20, 0x4E, 0x20, 0x4E, 0x78, 0x9C, 1, 2, 3});
    reel::movie_def_impl* def = Load("claims.swf", movie.file());
    ASSERT_TRUE(def);
    RecordedBitmap* bitmap = Bitmap(def, 1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ("alpha", bitmap->kind);
    EXPECT_TRUE(Log.Contains("lossless bitmap 1 of 20000x20000 can't be held"));
    EXPECT_TRUE(Log.Contains("before its declared end"));
}

TEST_F(BitmapTagTest, NativeImageKeepsItsBytes)
{
    Bytes png(100);
    for (std::size_t i = 0; i < png.size(); ++i)
        png[i] = static_cast<std::uint8_t>(i * 3);
    SwfMovie movie;
    movie.nativeImage(1, 16, 8, false, png);
    movie.nativeImage(2, 4, 4, true, png);
    // Declares more bytes than its tag holds.
    movie.nativeImage(3, 4, 4, false, png, 101);
    const Bytes rgb = {0, 9, 8, 7};
    movie.defineBitsLossless(20, 4, 5, 1, 1, 0, &rgb);
    movie.showFrame();
    reel::movie_def_impl* def = Load("native.swf", movie.file());
    for (int id : {1, 2})
    {
        RecordedBitmap* bitmap = Bitmap(def, id);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ("native", bitmap->kind);
        EXPECT_EQ(png, bitmap->pixels);
    }
    EXPECT_EQ(16, Bitmap(def, 1)->width);
    reel::rect r;
    def->get_bitmap_character(1)->get_bound(&r);
    EXPECT_EQ(320.0f, r.m_x_max);
    EXPECT_EQ(160.0f, r.m_y_max);
    ASSERT_TRUE(Bitmap(def, 3));
    EXPECT_EQ("alpha", Bitmap(def, 3)->kind);
    EXPECT_TRUE(Log.Contains("native image 3 declares 101 bytes"));
    ASSERT_TRUE(Bitmap(def, 4));
    EXPECT_EQ(Bytes({9, 8, 7}), Bitmap(def, 4)->pixels);
    // The buffer went to the handler with the bitmap, and is freed once: by the handler.
    EXPECT_FALSE(Log.Contains("is not a block in use"));
}

TEST_F(BitmapTagTest, JpegTagsDefineEmptyBitmaps)
{
    reel::s_render_handler = nullptr;
    SwfMovie movie;
    movie.jpegTables({0xFF, 0xD8, 0xFF, 0xD9});
    movie.defineBitsJpeg(6, 1, {0xFF, 0xD8, 0xFF, 0xD9});
    movie.defineBitsJpeg(21, 2, {0xFF, 0xD8, 0xFF, 0xD9});
    movie.defineBitsJpeg3(3, {0xFF, 0xD8, 0xFF, 0xD9}, {255});
    movie.showFrame();
    reel::movie_def_impl* def = Load("jpeg.swf", movie.file());
    for (int id : {1, 2, 3})
    {
        reel::bitmap_character_def* ch = def->get_bitmap_character(id);
        ASSERT_TRUE(ch);
        reel::rect r(1, 1, 1, 1);
        ch->get_bound(&r);
        EXPECT_EQ(0.0f, r.m_x_max);
        EXPECT_EQ(0.0f, r.m_y_max);
    }
    int jpeg = 0, zipped = 0;
    for (const auto& line : Log.Lines())
    {
        jpeg += line.text == "reel is not linked to jpeglib -- can't load jpeg image data!\n";
        zipped += line.text == "reel is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n";
    }
    EXPECT_EQ(2, jpeg);
    EXPECT_EQ(1, zipped);
}

korin::video::ITexture* s_logo = reinterpret_cast<korin::video::ITexture*>(0x1000);
std::vector<std::string> s_asked;

TEST_F(BitmapTagTest, ExportTakesTheHostTexture)
{
    s_asked.clear();
    reel::register_texture_loader_callback([](const char* name, int w, int h) -> korin::video::ITexture* {
        s_asked.push_back(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h));
        return std::string(name) == "logo" ? s_logo : nullptr;
    });
    const Bytes rgb = {1, 2, 3, 0, 4, 5, 6, 0};
    SwfMovie movie;
    movie.defineBitsLossless(20, 1, 5, 2, 1, 0, &rgb);
    movie.defineBitsLossless(20, 2, 5, 2, 1, 0, &rgb);
    movie.exportAssets({{1, "logo"}, {2, "other"}});
    movie.showFrame();
    reel::movie_def_impl* def = Load("export.swf", movie.file());
    EXPECT_EQ(s_logo, Bitmap(def, 1)->texture);
    EXPECT_EQ(nullptr, Bitmap(def, 2)->texture);
    EXPECT_EQ((std::vector<std::string>{"logo 2x1", "other 2x1"}), s_asked);
}

} // namespace
