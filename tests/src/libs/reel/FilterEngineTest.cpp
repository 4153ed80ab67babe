// The filter raster operations on small buffers: Gaussian weights, blur passes with their edge
// fade, the blur record's result raster, glow and shadow records, compositing and preparation.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/filters.h"

namespace {

using reel::filter_engine;
using Bytes = std::vector<std::uint8_t>;

filter_engine::raster Raster(Bytes& b, int width, int height, int bpp)
{
    filter_engine::raster r;
    r.data = b.data();
    r.width = width;
    r.height = height;
    r.pitch = width * bpp;
    r.bpp = bpp;
    return r;
}

// A one-byte-per-pixel row blurred horizontally by the amount; the result raster's bytes.
Bytes BlurRow(const Bytes& row, float amount)
{
    Bytes a = row, b(row.size(), 0);
    reel::filter f;
    f.type = reel::filter::BLUR;
    f.blur_x = amount;
    filter_engine::params p;
    p.filter = &f;
    p.src = Raster(a, static_cast<int>(row.size()), 1, 1);
    p.dst = Raster(b, static_cast<int>(row.size()), 1, 1);
    filter_engine::apply(p);
    return Bytes(p.dst.data, p.dst.data + row.size());
}

TEST(FilterEngineTest, GaussianWeightsAreSymmetricAndSumToOne)
{
    for (int radius : {0, 1, 2, 7, 128})
    {
        std::vector<float> w(2 * radius + 1);
        reel::gaussian_kernel(w.data(), radius);
        float sum = 0.0f;
        for (int i = 0; i <= 2 * radius; ++i)
        {
            sum += w[i];
            EXPECT_FLOAT_EQ(w[i], w[2 * radius - i]);
        }
        EXPECT_NEAR(1.0f, sum, 1e-4f) << radius;
    }
}

TEST(FilterEngineTest, BlurRowsTable)
{
    float w[5];
    reel::gaussian_kernel(w, 2);
    const auto times255 = [&](int i) { return static_cast<std::uint8_t>(static_cast<unsigned>(w[i] * 255)); };
    struct Case
    {
        Bytes in;
        float amount;
        Bytes out;
    } cases[] = {
        // One opaque pixel in the middle spreads into the five weights.
        {{0, 0, 0, 255, 0, 0, 0}, 2.0f, {0, times255(0), times255(1), times255(2), times255(3), times255(4), 0}},
        // At the left edge only the samples to the right count: the edge darkens.
        {{255, 255, 255, 255}, 2.0f,
         {static_cast<std::uint8_t>(static_cast<unsigned>((w[2] + w[3] + w[4]) * 255)),
          static_cast<std::uint8_t>(static_cast<unsigned>((w[1] + w[2] + w[3] + w[4]) * 255)),
          static_cast<std::uint8_t>(static_cast<unsigned>((w[0] + w[1] + w[2] + w[3]) * 255)),
          static_cast<std::uint8_t>(static_cast<unsigned>((w[0] + w[1] + w[2]) * 255))}},
        // Radius 0 with a pass: the pixels are copied.
        {{1, 2, 3, 250}, 0.7f, {1, 2, 3, 250}},
        // Too small to pass: the result is the source, not the untouched destination.
        {{9, 8, 7}, 0.4f, {9, 8, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, BlurRow(c.in, c.amount)) << c.amount;
    const Bytes spread = BlurRow({0, 0, 0, 255, 0, 0, 0}, 2.0f);
    int sum = 0;
    for (std::uint8_t v : spread)
        sum += v;
    EXPECT_LE(sum, 255);
}

TEST(FilterEngineTest, HugeBlurIsClampedAndVerticalPassWalksColumns)
{
    // A 2 x 3 four-byte image: the vertical pass mixes rows within each column only.
    Bytes a = {10, 20, 30, 255, 0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0};
    Bytes b(a.size(), 0);
    reel::filter f;
    f.type = reel::filter::BLUR;
    f.blur_y = 1.0e9f;
    filter_engine::params p;
    p.filter = &f;
    p.src = Raster(a, 2, 3, 4);
    p.dst = Raster(b, 2, 3, 4);
    filter_engine::apply(p);
    for (int row = 0; row < 3; ++row)
    {
        const std::uint8_t* px = p.dst.data + row * 8;
        EXPECT_GT(px[3], 0) << row;
        EXPECT_EQ(0, px[7]) << row;
        EXPECT_LE(px[0], 10);
    }
}

TEST(FilterEngineTest, GlowClearsAndShadowCopies)
{
    Bytes a = {5, 6, 7, 8}, b(4, 0);
    reel::filter f;
    f.type = reel::filter::GLOW;
    filter_engine::params p;
    p.filter = &f;
    p.src = Raster(a, 4, 1, 1);
    p.dst = Raster(b, 4, 1, 1);
    filter_engine::apply(p);
    EXPECT_EQ(Bytes(4, 0), Bytes(p.dst.data, p.dst.data + 4));

    Bytes c = {5, 6, 7, 8}, d(4, 0);
    f.type = reel::filter::DROP_SHADOW;
    p.src = Raster(c, 4, 1, 1);
    p.dst = Raster(d, 4, 1, 1);
    filter_engine::apply(p);
    EXPECT_EQ(c, d);
}

TEST(FilterEngineTest, BlendSaturatesAndShadowCasts)
{
    Bytes src = {200, 200, 200, 128, 0, 0, 0, 0};
    Bytes dst = {255, 255, 255, 255, 1, 2, 3, 4};
    filter_engine::raster s = Raster(src, 2, 1, 4), d = Raster(dst, 2, 1, 4);
    filter_engine::blend(s, d);
    EXPECT_EQ(Bytes({255, 255, 255, 255, 1, 2, 3, 4}), dst);

    // The shadow moves by the distance along the angle, coloured, with the source's alpha.
    Bytes one = {9, 9, 9, 128};
    Bytes canvas(3 * 3 * 4, 0);
    reel::filter f;
    f.type = reel::filter::DROP_SHADOW;
    f.distance = 1.5f;
    f.angle = 0.0f;
    f.color[0] = 1, f.color[1] = 2, f.color[2] = 3, f.color[3] = 255;
    filter_engine::params p;
    p.filter = &f;
    p.src = Raster(one, 1, 1, 4);
    p.dst = Raster(canvas, 3, 3, 4);
    p.dst.y = 1;
    filter_engine::apply_shadow(p);
    EXPECT_EQ(Bytes({1, 2, 3, 128}), Bytes(canvas.begin() + 12 + 4, canvas.begin() + 12 + 8));

    filter_engine::prepare(p);
    EXPECT_EQ(2, p.dst.x);
    EXPECT_EQ(0, p.dst.y);
    EXPECT_EQ(3, p.dst.width);
    EXPECT_EQ(1, p.dst.height);
}

} // namespace
