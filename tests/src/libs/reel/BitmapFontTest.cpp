// Bitmap fonts from ".fnt" files written by the font writer: glyph decoding and metrics, the
// checks on the header and table and on each glyph's record and cell, the provider's font table
// and its clearing, and glyphs placed in the atlas.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/libs/reel/src/bitmap_font.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/FntWriter.h"

namespace {

using tarn::test::FntFill;
using tarn::test::FntFont;
using tarn::test::FntGlyph;
using tarn::test::FntRun;

std::map<std::string, std::string>& Paths()
{
    static std::map<std::string, std::string> paths;
    return paths;
}

bool LookUp(const char* name, bool bold, bool italic, char* buffer, int size)
{
    const std::string key = std::string(name) + (bold ? "+b" : "") + (italic ? "+i" : "");
    const auto it = Paths().find(key);
    if (it == Paths().end())
        return false;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", it->second.c_str());
    return true;
}

// A bitmap whose pixels can be locked, for the atlas writes.
class LockableBitmap : public reel::bitmap_info
{
public:
    LockableBitmap(int w, int h) : w(w), h(h), pixels(static_cast<std::size_t>(w * h * 4), 0xEE) {}
    std::uint8_t* lock() override { return pixels.data(); }
    int get_width() const override { return w; }
    int get_height() const override { return h; }
    int w, h;
    std::vector<std::uint8_t> pixels;
};

class BitmapFontTest : public tarn::test::ReelAllocatorTest
{
protected:
    void SetUp() override
    {
        ReelAllocatorTest::SetUp();
        Dir = std::filesystem::temp_directory_path() /
              ("tarn_fnt_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        reel::register_fontfile_callback(LookUp);
    }
    void TearDown() override
    {
        reel::register_fontfile_callback(nullptr);
        Paths().clear();
        std::filesystem::remove_all(Dir);
        ReelAllocatorTest::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Glyph 32 a 10 x 12 cell with runs, 33 without image, 34 with ink outside its cell.
    static FntFont Sample()
    {
        FntFont f;
        f.cellWidth = 10;
        f.cellHeight = 12;
        f.top = 3;
        f.spacing = 1;
        FntGlyph a;
        a.left = 2;
        a.right = 7;
        FntRun literal;
        literal.pixels = {0x01020304, 0x05060708};
        a.runs = {FntFill(4, 0xAABBCCDD), literal};
        FntGlyph none;
        none.hasImage = false;
        FntGlyph wide;
        wide.left = 0;
        wide.right = 10;
        wide.runs = {FntFill(1, 1)};
        f.glyphs = {a, none, wide};
        return f;
    }
    std::filesystem::path Dir;
    tarn::test::InstalledRenderHandler Installed;
};

TEST_F(BitmapFontTest, DecodesRunsAndMeasures)
{
    for (bool preload : {false, true})
    {
        reel::default_bitmap_glyph_provider provider(256, 256, preload);
        reel::smart_ptr<reel::default_bitmap_font_entity> font =
            new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("a.fnt", WriteFnt(Sample())).c_str());
        ASSERT_TRUE(font->has_header());
        EXPECT_FLOAT_EQ(51.2f, font->get_scale());
        reel::bitmap_glyph_data data;
        reel::bitmap_glyph_metrics m;
        ASSERT_TRUE(font->get_char_image(&data, 32, 20, &m)) << preload;
        EXPECT_EQ(10, data.width);
        EXPECT_EQ(12, data.height);
        EXPECT_EQ(40, data.pitch);
        const std::vector<std::uint8_t> first(data.pixels, data.pixels + 28);
        const std::vector<std::uint8_t> expected = {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB,
                                                    0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD, 1,    2,    3,    4,
                                                    5,    6,    7,    8,    0,    0,    0,    0};
        EXPECT_EQ(expected, first);
        EXPECT_EQ(2, m.left);
        EXPECT_EQ(3, m.top);
        EXPECT_EQ(17, m.advance);
        // No image, codes outside the font.
        for (int code : {33, 31, 35})
            EXPECT_FALSE(font->get_char_image(&data, static_cast<std::uint16_t>(code), 20, &m)) << code;
        // Ink columns outside the cell only move the glyph's left edge and widen its advance.
        ASSERT_TRUE(font->get_char_image(&data, 34, 20, &m));
        EXPECT_EQ(0, m.left);
        EXPECT_EQ(30, m.advance); // (1 + 1 + 10) * 1024 / 400

        reel::rect bounds;
        float advance = 0.0f;
        EXPECT_EQ(provider.get_texture_cache()->m_bitmap.get_ptr(), font->get_char_image(32, 20, &bounds, &advance));
        EXPECT_FLOAT_EQ(10.0f / 16.0f, bounds.m_x_max);
        EXPECT_FLOAT_EQ(12.0f / 16.0f, bounds.m_y_max);
        EXPECT_FLOAT_EQ(bounds.m_x_max * 2 / 10, bounds.m_x_min);
        EXPECT_FLOAT_EQ(340.0f, advance);
    }
}

// A spacing word near either end of the signed range gives a bounded advance, small sizes included.
TEST_F(BitmapFontTest, SpacingNearTheIntLimitsGivesABoundedAdvance)
{
    for (const std::uint32_t spacing : {0x7FFFFFFFu, 0x80000000u})
    {
        FntFont f = Sample();
        f.spacing = spacing;
        reel::default_bitmap_glyph_provider provider(256, 256, false);
        reel::smart_ptr<reel::default_bitmap_font_entity> font =
            new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("s.fnt", WriteFnt(f)).c_str());
        ASSERT_TRUE(font->has_header());
        reel::bitmap_glyph_metrics m;
        ASSERT_TRUE(font->get_char_image(nullptr, 32, 1, &m));
        EXPECT_EQ(spacing == 0x7FFFFFFFu ? 1 << 24 : -(1 << 24), m.advance) << spacing;
        reel::rect bounds;
        float advance = 0.0f;
        font->get_char_image(32, 1, &bounds, &advance);
        EXPECT_FLOAT_EQ(static_cast<float>(m.advance) * 20.0f, advance) << spacing;
    }
}

// The advance is worked out in single precision: 55 units at sizes 11, 22 and 44 fall just short of
// 256, 128 and 64. A top row below the cell only places the glyph's ink lower in its region.
TEST_F(BitmapFontTest, AdvancesInSinglePrecisionAndTopsBelowTheCell)
{
    FntFont f = Sample();
    f.spacing = 49; // 49 + 1 + 7 - 2 = 55
    f.top = 12;
    reel::default_bitmap_glyph_provider provider(256, 256, false);
    reel::smart_ptr<reel::default_bitmap_font_entity> font =
        new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("f.fnt", WriteFnt(f)).c_str());
    ASSERT_TRUE(font->has_header());
    for (const auto& [size, advance] : {std::pair{11, 255}, std::pair{22, 127}, std::pair{44, 63}})
    {
        reel::bitmap_glyph_metrics m;
        ASSERT_TRUE(font->get_char_image(nullptr, 32, size, &m)) << size;
        EXPECT_EQ(advance, m.advance) << size;
        EXPECT_EQ(12, m.top);
    }
    reel::rect bounds;
    float advance = 0.0f;
    ASSERT_TRUE(font->get_char_image(32, 11, &bounds, &advance));
    EXPECT_FLOAT_EQ(12.0f / 16.0f, bounds.m_y_min);
    EXPECT_FLOAT_EQ(255.0f * 20.0f, advance);
}

TEST_F(BitmapFontTest, RefusesFilesWhoseTableDoesNotFit)
{
    const auto with = [](auto change) {
        FntFont f = Sample();
        change(f);
        return WriteFnt(f);
    };
    std::vector<std::uint8_t> cut = WriteFnt(Sample());
    cut.resize(30);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"count past the file", with([](FntFont& f) { f.declaredCount = 100000; })},
        {"more than 0x10000 glyphs", with([](FntFont& f) { f.declaredCount = 0x10001; })},
        {"cut header", cut},
    };
    for (const auto& [what, bytes] : cases)
    {
        reel::default_bitmap_glyph_provider provider(256, 256, false);
        reel::smart_ptr<reel::default_bitmap_font_entity> font =
            new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("bad.fnt", bytes).c_str());
        EXPECT_FALSE(font->has_header()) << what;
        EXPECT_FALSE(font->get_char_image(nullptr, 32, 20, nullptr)) << what;
    }
    // A missing file.
    reel::default_bitmap_glyph_provider provider(256, 256, false);
    reel::smart_ptr<reel::default_bitmap_font_entity> missing =
        new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, (Dir / "none.fnt").string().c_str());
    EXPECT_FALSE(missing->get_char_image(nullptr, 32, 20, nullptr));
}

// A bad record costs only its own glyph: the font is kept with the others, read from the file or
// preloaded.
TEST_F(BitmapFontTest, BadRecordsLeaveOnlyTheirGlyphsEmpty)
{
    const auto with = [](auto change) {
        FntFont f = Sample();
        change(f);
        return WriteFnt(f);
    };
    // Offset word i of the table (big-endian at 40 + 4 i) set to the value.
    const auto offset = [](std::vector<std::uint8_t> bytes, int i, std::uint32_t value) {
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<std::size_t>(40 + 4 * i + b)] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
        return bytes;
    };
    const std::vector<std::uint8_t> sample = WriteFnt(Sample());
    const std::uint32_t size = static_cast<std::uint32_t>(sample.size());
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool glyph32, glyph34;
    };
    const std::vector<Case> cases = {
        {"first record starts inside the table", offset(sample, 0, 8), false, true},
        {"last record ends past the file", offset(sample, 3, size + 100), true, false},
        {"a record that ends before it starts", offset(sample, 1, 50), false, true},
        {"every offset past the file", with([](FntFont& f) { f.offsetShift = 1000; }), false, false},
        {"cell whose pixel count overflows", with([](FntFont& f) { f.cellWidth = f.cellHeight = 0x10000; }), false,
         false},
        {"cell wider than an int holds", with([](FntFont& f) { f.cellWidth = 0xFFFFFFFF; f.cellHeight = 0; }), false,
         false},
        {"tall cell", with([](FntFont& f) { f.cellHeight = 5000; }), true, true},
        {"empty cell", with([](FntFont& f) { f.cellWidth = 0; }), true, true},
    };
    for (bool preload : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (preload ? ", preloaded" : ""));
            reel::default_bitmap_glyph_provider provider(256, 256, preload);
            reel::smart_ptr<reel::default_bitmap_font_entity> font =
                new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("bad.fnt", c.bytes).c_str());
            ASSERT_TRUE(font->has_header());
            reel::bitmap_glyph_data data;
            reel::bitmap_glyph_metrics m;
            EXPECT_EQ(c.glyph32, font->get_char_image(&data, 32, 20, &m));
            EXPECT_EQ(c.glyph34, font->get_char_image(&data, 34, 20, &m));
            EXPECT_FALSE(font->get_char_image(&data, 33, 20, &m));
        }
}

TEST_F(BitmapFontTest, ProviderCachesByNameAndStyle)
{
    const std::string path = Write("a.fnt", WriteFnt(Sample()));
    Paths()["Arial+b+i"] = path;
    Paths()["Other"] = path;
    Paths()["Outline"] = Write("a.ttf", {1, 2, 3});
    reel::default_bitmap_glyph_provider provider(0, 0, false);
    reel::bitmap_font_entity* bi = provider.get_font_entity("Arial", true, true);
    ASSERT_TRUE(bi);
    EXPECT_EQ(bi, provider.get_font_entity("ARIAL", true, true));
    EXPECT_EQ(bi, provider.get_font_entity("Other", false, false));
    EXPECT_EQ(nullptr, provider.get_font_entity("Outline", false, false));
    EXPECT_EQ(nullptr, provider.get_font_entity("Arial", false, false));

    // Without an atlas every new glyph is refused with a log line.
    reel::rect bounds;
    float advance = 0.0f;
    EXPECT_EQ(nullptr, bi->get_char_image(32, 20, &bounds, &advance));
    EXPECT_TRUE(Log.Contains("bitmap texture cache not initialized"));
}

TEST_F(BitmapFontTest, ClearingForgetsFontsAndEmptiesTheAtlas)
{
    const std::string path = Write("c.fnt", WriteFnt(Sample()));
    Paths()["Arial"] = path;
    reel::default_bitmap_glyph_provider provider(64, 64, false);
    reel::bitmap_glyph_texture_cache* atlas = provider.get_texture_cache();
    ASSERT_TRUE(atlas);
    atlas->m_bitmap = new (swf::MEMHINT_DEFAULT) LockableBitmap(64, 64);
    // Held here, so that a new entity cannot take the old one's address.
    reel::smart_ptr<reel::bitmap_font_entity> before = provider.get_font_entity("Arial", false, false);
    ASSERT_TRUE(before);
    reel::rect r;
    atlas->get_glyph_region(32, before.get_ptr(), 20, r);
    ASSERT_EQ(1, atlas->m_used_regions.size());
    // A name found to have no font stays without one until the table is cleared.
    EXPECT_EQ(nullptr, provider.get_font_entity("Late", false, false));
    Paths()["Late"] = path;
    EXPECT_EQ(nullptr, provider.get_font_entity("Late", false, false));

    provider.clear_font_cache();
    EXPECT_EQ(0, atlas->m_used_regions.size());
    reel::bitmap_font_entity* after = provider.get_font_entity("Arial", false, false);
    ASSERT_TRUE(after);
    EXPECT_NE(before.get_ptr(), after);
    EXPECT_NE(nullptr, provider.get_font_entity("Late", false, false));
}

TEST_F(BitmapFontTest, GlyphsArePlacedInTheAtlas)
{
    FntFont f = Sample();
    f.cellWidth = 16;
    f.cellHeight = 16;
    f.glyphs[0].runs = {FntFill(128, 0x11223344), FntFill(128, 0x11223344)};
    reel::default_bitmap_glyph_provider provider(64, 64, true);
    reel::bitmap_glyph_texture_cache* atlas = provider.get_texture_cache();
    ASSERT_TRUE(atlas);
    LockableBitmap* pixels = new (swf::MEMHINT_DEFAULT) LockableBitmap(64, 64);
    atlas->m_bitmap = pixels;
    reel::smart_ptr<reel::default_bitmap_font_entity> font =
        new (swf::MEMHINT_DEFAULT) reel::default_bitmap_font_entity(&provider, Write("p.fnt", WriteFnt(f)).c_str());
    reel::rect r;
    atlas->get_glyph_region(32, font.get_ptr(), 20, r);
    // A 16 x 16 cell needs a 32 x 32 region for its empty row and column.
    EXPECT_EQ(0.0f, r.m_x_min);
    EXPECT_EQ(32.0f, r.m_x_max);
    EXPECT_EQ(32.0f, r.m_y_max);
    EXPECT_EQ(0x11, pixels->pixels[0]);
    EXPECT_EQ(0x44, pixels->pixels[15 * 4 + 3]);
    EXPECT_EQ(0, pixels->pixels[16 * 4]);
    EXPECT_EQ(0, pixels->pixels[16 * 64 * 4]);
    // Found again without a second region.
    reel::rect again;
    atlas->get_glyph_region(32, font.get_ptr(), 20, again);
    EXPECT_EQ(r.m_x_max, again.m_x_max);
    EXPECT_EQ(1, atlas->m_used_regions.size());
    // A glyph without image leaves the rectangle as it was, after one flush and reset.
    reel::rect untouched(1, 2, 3, 4);
    atlas->get_glyph_region(33, font.get_ptr(), 20, untouched);
    EXPECT_EQ(2.0f, untouched.m_x_max);
    EXPECT_EQ(0, atlas->m_used_regions.size());
}

// A font entity that counts the decodes asked of it and makes none: a decode of a damaged font's
// cell would take a gigabyte.
class DecodeCountingFont : public reel::default_bitmap_font_entity
{
public:
    using default_bitmap_font_entity::default_bitmap_font_entity;
    using default_bitmap_font_entity::get_char_image;
    bool get_char_image(reel::bitmap_glyph_data* data, std::uint16_t code, int size,
                        reel::bitmap_glyph_metrics* metrics) override
    {
        if (data)
        {
            ++Decodes;
            return false;
        }
        return default_bitmap_font_entity::get_char_image(nullptr, code, size, metrics);
    }
    int Decodes = 0;
};

TEST_F(BitmapFontTest, ACellLargerThanTheAtlasIsNeverDecoded)
{
    // A damaged font: a 16384 x 16384 cell (a gigabyte of pixels) over records of a few bytes.
    FntFont f = Sample();
    f.cellWidth = 16384;
    f.cellHeight = 16384;
    reel::default_bitmap_glyph_provider provider(256, 256, false);
    reel::bitmap_glyph_texture_cache* atlas = provider.get_texture_cache();
    ASSERT_TRUE(atlas);
    atlas->m_bitmap = new (swf::MEMHINT_DEFAULT) LockableBitmap(256, 256);
    reel::smart_ptr<DecodeCountingFont> font =
        new (swf::MEMHINT_DEFAULT) DecodeCountingFont(&provider, Write("huge.fnt", WriteFnt(f)).c_str());
    ASSERT_TRUE(font->has_header());

    // The glyph is measured and placed in the text, as any glyph of the font.
    reel::rect bounds;
    float advance = 0.0f;
    EXPECT_NE(nullptr, font->get_char_image(32, 20, &bounds, &advance));
    EXPECT_EQ(340.0f, advance);
    // The atlas has no room for it and is not drawn from.
    EXPECT_FALSE(atlas->add_glyph_region(32, font.get_ptr(), 20));
    reel::rect untouched(1, 2, 3, 4);
    atlas->get_glyph_region(32, font.get_ptr(), 20, untouched);
    EXPECT_EQ(2.0f, untouched.m_x_max);
    EXPECT_EQ(0, atlas->m_used_regions.size());
    EXPECT_EQ(0, font->Decodes);
}

} // namespace
