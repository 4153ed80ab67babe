// Images, the render front end's factories and the render cache.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/image.h"
#include "src/libs/reel/src/render.h"
#include "tests/src/libs/reel/ReelTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ImageTest : public tarn::test::ReelAllocatorTest
{
};

// Rows of rgb are padded to a multiple of four, so 5 * 3 = 15 becomes 16; rgba needs 5 * 4 = 20,
// and alpha rows stay at 5 without padding. The refused rgba image would take 65535 * 65535 * 4
// bytes, about 17 billion, against an int limit of 2147483647.
TEST_F(ImageTest, PitchesAndRefusedSizes)
{
    reel::image_rgb* rgb = reel::create_rgb(5, 2);
    reel::image_rgba* rgba = reel::create_rgba(5, 2);
    reel::image_alpha* alpha = reel::create_alpha(5, 2);
    ASSERT_TRUE(rgb && rgba && alpha);
    EXPECT_EQ(16, rgb->m_pitch);
    EXPECT_EQ(20, rgba->m_pitch);
    EXPECT_EQ(5, alpha->m_pitch);
    EXPECT_EQ(rgb->m_data + 16, reel::scanline(rgb, 1));
    reel::delete_internal(rgb);
    reel::delete_internal(rgba);
    reel::delete_internal(alpha);
    // A buffer beyond what an int counts, or a negative side, makes no image.
    EXPECT_EQ(nullptr, reel::create_rgba(65535, 65535));
    EXPECT_EQ(nullptr, reel::create_rgb(-1, 4));
}

TEST_F(ImageTest, MipLevels)
{
    reel::image_rgba* even = reel::create_rgba(4, 2);
    // Each 2x2 block becomes one pixel. Green sums to 10 + 10 + 11 + 11 = 42 and gives 10, blue
    // sums to 6 and gives 1, alpha sums to 1018 and gives 254.
    for (int x = 0; x < 4; ++x)
    {
        even->set_pixel(x, 0, static_cast<std::uint8_t>(x), 10, 0, 255);
        even->set_pixel(x, 1, static_cast<std::uint8_t>(x + 1), 11, 3, 254);
    }
    // The image is halved in place, so its old size and pitch are gone after the call.
    reel::make_next_miplevel(even);
    EXPECT_EQ(2, even->m_width);
    EXPECT_EQ(1, even->m_height);
    EXPECT_EQ(8, even->m_pitch);
    // (0 + 1 + 1 + 2) / 4 and (2 + 3 + 3 + 4) / 4; the others round down.
    EXPECT_EQ(Bytes({1, 10, 1, 254, 3, 10, 1, 254}), Bytes(even->m_data, even->m_data + 8));
    reel::delete_internal(even);

    // With odd sides the blocks are not averaged: the mean of the first red bytes would be (0 + 3
    // + 12 + 15) / 4 = 7, but the result is pixel (0, 0) unchanged, 0, 1, 2.
    reel::image_rgb* odd = reel::create_rgb(3, 3);
    for (int i = 0; i < 3 * odd->m_pitch; ++i)
        odd->m_data[i] = static_cast<std::uint8_t>(i);
    reel::make_next_miplevel(odd);
    EXPECT_EQ(1, odd->m_width);
    EXPECT_EQ(1, odd->m_height);
    EXPECT_EQ(4, odd->m_pitch);
    EXPECT_EQ(Bytes({0, 1, 2}), Bytes(odd->m_data, odd->m_data + 3));
    reel::delete_internal(odd);
}

TEST_F(ImageTest, AlphaHashAndEqualityIgnorePitch)
{
    reel::image_alpha* a = reel::create_alpha(3, 2);
    reel::image_alpha* b = new (swf::MEMHINT_DEFAULT) reel::image_alpha(3, 2);
    // The same pixels under a wider pitch.
    reel::free_internal(b->m_data, 0);
    // Two rows of pitch 8 take 16 bytes, of which only the first three in each row are pixels.
    b->m_data = static_cast<std::uint8_t*>(reel::malloc_internal(16));
    b->m_pitch = 8;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            a->set_pixel(x, y, static_cast<std::uint8_t>(x * 7 + y));
            b->set_pixel(x, y, static_cast<std::uint8_t>(x * 7 + y));
        }
    // Byte 3 lies just past the pixels of row 0, so neither the comparison nor the hash may read
    // it.
    b->m_data[3] = 99;
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->compute_hash(), b->compute_hash());
    // This pixel was 2 * 7 + 1 = 15 in both images.
    b->set_pixel(2, 1, 1);
    EXPECT_FALSE(*a == *b);
    EXPECT_NE(a->compute_hash(), b->compute_hash());

    // The documented order: width and height bytes, then each row from its last byte.
    reel::image_alpha* one = reel::create_alpha(1, 1);
    one->set_pixel(0, 0, 7);
    unsigned h = 5381;
    // Width and height go in as four bytes each, the high byte first, then the single pixel, 7.
    // The product wraps as unsigned arithmetic does.
    for (unsigned byte : {0u, 0u, 0u, 1u, 0u, 0u, 0u, 1u, 7u})
        h = (h * 33) ^ byte;
    EXPECT_EQ(h, one->compute_hash());
    reel::delete_internal(a);
    reel::delete_internal(b);
    reel::delete_internal(one);
}

TEST_F(ImageTest, TgaOfTwoPixels)
{
    reel::image_rgba* image = reel::create_rgba(2, 1);
    image->set_pixel(0, 0, 1, 2, 3, 4);
    image->set_pixel(1, 0, 5, 6, 7, 8);
    reel::zu_file out(reel::zu_file::memory_buffer);
    reel::write_tga(&out, image);
    // An 18-byte header and two pixels of four bytes make 26.
    EXPECT_EQ(26, out.get_position());
    Bytes bytes(26);
    // Writing left the position at the end, so it must go back to 0 before the read.
    out.set_position(0);
    ASSERT_EQ(26, out.read_bytes(bytes.data(), 26));
    EXPECT_EQ(Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0, 1, 2, 3, 4, 5, 6, 7, 8}), bytes);
    reel::delete_internal(image);
}

TEST_F(ImageTest, JpegReadsAnswerNoImage)
{
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    reel::zu_file in(reel::zu_file::memory_buffer, static_cast<int>(jpeg.size()), jpeg.data());
    // The JPEG calls answer null for a stream, a null argument and a path alike, so a caller must
    // test the result before using it.
    EXPECT_EQ(nullptr, reel::read_jpeg(&in));
    EXPECT_EQ(nullptr, reel::read_swf_jpeg2(&in));
    EXPECT_EQ(nullptr, reel::read_swf_jpeg3(&in));
    EXPECT_EQ(nullptr, reel::read_swf_jpeg2_with_tables(nullptr));
    EXPECT_EQ(nullptr, reel::read_jpeg("/nonexistent/picture.jpg"));
    EXPECT_EQ(nullptr, reel::jpeg::output::create(nullptr, 1, 1, 90));
}

TEST_F(ImageTest, FactoriesWithoutHandlerGivePlaceholders)
{
    // The zero sizes below hold only without a handler, so one left installed by an earlier test
    // must stop this test here.
    ASSERT_EQ(nullptr, reel::s_render_handler);
    reel::image_rgba* image = reel::create_rgba(4, 4);
    reel::smart_ptr<reel::bitmap_info> made[] = {
        reel::render::create_bitmap_info_rgba(image), reel::render::create_bitmap_info_rgb(nullptr),
        reel::render::create_bitmap_info_alpha(2, 2, nullptr), reel::render::create_bitmap_info_empty(),
        reel::render::create_bitmap_info_native(8, 8, nullptr), reel::render::create_bitmap_info_texture(nullptr)};
    for (auto& bi : made)
    {
        // The factories answer with an object even for null input, and its sizes are 0 even where
        // 4x4 or 8x8 was asked for. The video handler below has no such placeholder and is null.
        ASSERT_TRUE(bi);
        EXPECT_EQ(0, bi->get_width());
        EXPECT_EQ(0, bi->get_height());
        EXPECT_EQ(0, bi->get_internal_width());
        EXPECT_EQ(0, bi->get_internal_height());
        EXPECT_EQ(nullptr, bi->lock());
    }
    EXPECT_EQ(nullptr, reel::render::create_video_handler());
    reel::render::set_mask_bound(reel::rect(1, 2, 3, 4));
    // The second argument of rect is the right edge, and the bound is kept although no handler is
    // there to receive it.
    EXPECT_EQ(2.0f, reel::render::get_mask_bound().m_x_max);
    reel::delete_internal(image);
}

TEST_F(ImageTest, FactoriesReachTheHandler)
{
    // Declared first, so it is destroyed last, after the bitmaps and the cache that were made
    // while it was installed.
    tarn::test::InstalledRenderHandler installed;
    reel::image_rgb* image = reel::create_rgb(2, 1);
    const std::uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        image->m_data[i] = pixels[i];
    reel::smart_ptr<reel::bitmap_info> rgb = reel::render::create_bitmap_info_rgb(image);
    reel::smart_ptr<reel::bitmap_info> empty = reel::render::create_bitmap_info_empty();
    // The source goes before the recorded pixels are checked, so the handler must have kept its
    // own copy of them.
    reel::delete_internal(image);
    auto& bitmaps = installed.handler.bitmaps;
    ASSERT_EQ(2u, bitmaps.size());
    EXPECT_EQ("rgb", bitmaps[0]->kind);
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6}), bitmaps[0]->pixels);
    EXPECT_EQ("alpha", bitmaps[1]->kind);
    // With a handler the empty bitmap is a real alpha image, 2 wide with four bytes of pixels, of
    // which only the first is set.
    EXPECT_EQ(2, empty->get_width());
    EXPECT_EQ(Bytes({255, 0, 0, 0}), bitmaps[1]->pixels);

    // Without an instance there is no context and no atlas to have moved: a recording stays valid.
    reel::render_cache cache;
    EXPECT_TRUE(cache.is_valid(nullptr));
}

} // namespace
