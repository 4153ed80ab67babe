// Fill and line styles, shapes, mesh sets and morph shapes read from movies written by the SWF
// builder: style records of every DefineShape version, gradient textures, the outline reader and
// hit test, the mesh-set cache per scale and its stored form, and morphs drawn at a ratio.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/morph.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/shape.h"
#include "src/libs/reel/src/stream.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ShapeTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::RecordedBitmap;
using tarn::test::SwfFill;
using tarn::test::SwfLine;
using tarn::test::SwfMorphFill;
using tarn::test::SwfMorphLine;
using tarn::test::SwfMovie;
using tarn::test::SwfOutline;
using Bytes = std::vector<std::uint8_t>;

// A render handler that also keeps the arguments the shape code passes.
class GeometryHandler : public tarn::test::RecordingRenderHandler
{
public:
    // Each override stores its argument and then forwards to the base class, so the base's call
    // log stays complete beside the lists kept here.
    void fill_style_color(int side, const reel::rgba& c) override
    {
        colors.push_back(c);
        RecordingRenderHandler::fill_style_color(side, c);
    }
    void fill_style_bitmap(int side, reel::bitmap_info* b, const reel::matrix& m, bitmap_wrap_mode wrap) override
    {
        wraps.push_back(wrap);
        RecordingRenderHandler::fill_style_bitmap(side, b, m, wrap);
    }
    void line_style_color(reel::rgba c) override
    {
        lineColors.push_back(c);
        RecordingRenderHandler::line_style_color(c);
    }
    void line_style_width(float w) override
    {
        widths.push_back(w);
        RecordingRenderHandler::line_style_width(w);
    }
    void draw_mesh_strip(const void* coords, int count) override
    {
        // A strip has count vertices of two floats each, so 2 * count floats are copied: 4
        // vertices give 8. They are copied because the pointer is only known to be good during the
        // call.
        strips.emplace_back(static_cast<const float*>(coords), static_cast<const float*>(coords) + 2 * count);
        RecordingRenderHandler::draw_mesh_strip(coords, count);
    }

    // The lists only ever grow while drawing goes on. A test that counts entries has to clear the
    // list first, or rely on nothing having been drawn before.
    std::vector<reel::rgba> colors;
    // The wrap mode is stored as an int so that a whole run of calls can be compared with a plain
    // list of numbers.
    std::vector<int> wraps;
    std::vector<reel::rgba> lineColors;
    std::vector<float> widths;
    std::vector<std::vector<float>> strips;
};

// Makes its handler the global one for as long as it lives, then sets the global to null instead
// of restoring an earlier handler, so two of these must not overlap. As a member of the fixture it
// is created anew for each test, which therefore starts with empty lists. It is destroyed before
// the fixture's base class.
class InstalledGeometryHandler
{
public:
    InstalledGeometryHandler() { reel::s_render_handler = &handler; }
    ~InstalledGeometryHandler() { reel::s_render_handler = nullptr; }
    GeometryHandler handler;
};

// A display instance with its own matrix and ratio and no parent.
class Instance : public reel::character
{
public:
    Instance() : reel::character(nullptr, nullptr, 1, 3) {}
};

// The type is left at the default of SwfFill, which these tests use as the solid fill. The alpha
// is given even for shape versions that do not store it.
SwfFill Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    SwfFill f;
    f.color = {r, g, b, a};
    return f;
}

// Each stop is a ratio from 0 to 255 and its colour. The tests pass 0x10 for a linear gradient and
// 0x12 for a radial one.
SwfFill Gradient(std::uint8_t type, std::vector<std::pair<std::uint8_t, tarn::test::SwfColor>> stops)
{
    SwfFill f;
    f.type = type;
    for (const auto& s : stops)
        f.stops.push_back({s.first, s.second});
    return f;
}

const tarn::test::SwfColor black{0, 0, 0, 255}, white{255, 255, 255, 255}, red{255, 0, 0, 255},
    blue{0, 0, 255, 255};

// A stream over bytes kept alive with it.
struct ByteStream
{
    // Members are initialised in the order they are declared, and each needs the one before it:
    // the file is built from bytes.data(), the stream from the file's address. Changing the order
    // of the fields would use a member before it exists. The size is taken from bytes, since data
    // has already been moved from.
    explicit ByteStream(Bytes data)
        : bytes(std::move(data)), file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data()),
          in(&file, false)
    {
    }
    Bytes bytes;
    reel::zu_file file;
    reel::stream in;
};

class ShapeTest : public tarn::test::ReelMovieTest
{
protected:
    reel::movie_def_impl* Movie(const std::string& name, const SwfMovie& movie) { return Load(name + ".swf", movie.file()); }

    // Writes a movie whose only character is shape 1, loads it and fetches that character again,
    // so the styles and outline pass through the real reader. The result is null when loading
    // fails, which is why callers assert on it. The cast is unchecked and relies on id 1 being the
    // shape defined here.
    reel::shape_character_def* Shape(const std::string& name, int version, const std::vector<SwfFill>& fills,
                                     const std::vector<SwfLine>& lines, const SwfOutline& outline,
                                     std::uint8_t strokeFlags = 0)
    {
        SwfMovie movie;
        // The bounds are always 0 to 100, whatever the outline is; some outlines in these tests
        // reach beyond them.
        movie.defineShape(version, 1, {0, 100, 0, 100}, fills, lines, outline, strokeFlags);
        movie.showFrame();
        reel::movie_def_impl* def = Movie(name, movie);
        return def ? static_cast<reel::shape_character_def*>(def->get_character_def(1)) : nullptr;
    }

    // Fill indices count from 1, so the default uses the first style of the list and 0 gives an
    // outline without a fill. The two zeros at the end leave the other side and the line unset.
    SwfOutline Square(int fill0 = 1)
    {
        SwfOutline o;
        o.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, fill0, 0, 0);
        return o;
    }

    InstalledGeometryHandler Installed;
};

TEST_F(ShapeTest, FillStylesOfEveryVersion)
{
    struct Case
    {
        int version;
        reel::rgba color;
    };
    // DefineShape and DefineShape2 read three colour bytes (alpha 255); DefineShape3 four.
    const Case cases[] = {{1, {10, 20, 30, 255}}, {2, {10, 20, 30, 255}}, {3, {10, 20, 30, 40}}, {4, {10, 20, 30, 40}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        reel::shape_character_def* shape =
            Shape("solid" + std::to_string(c.version), c.version, {Solid(10, 20, 30, 40)}, {}, Square());
        ASSERT_TRUE(shape);
        ASSERT_EQ(1, shape->get_fill_styles().size());
        const reel::rgba got = shape->get_fill_styles()[0].m_color;
        // Alpha shows whether the right number of colour bytes was read: the 40 written for each
        // shape must come back as 255 in versions 1 and 2 and as 40 in versions 3 and 4.
        EXPECT_EQ(c.color.m_a, got.m_a);
        EXPECT_EQ(c.color.m_b, got.m_b);
    }
    // A fill count byte of 255 is 255 styles in DefineShape and announces a 16-bit count later;
    // a line count byte of 255 always does.
    struct Count
    {
        int tagType;
        Bytes bytes;
        int fills;
        int lines;
    };
    // One count byte and 255 records of four bytes make 1021 bytes; the 0 appended after the loop
    // is the line count.
    Bytes fills255(1, 255);
    for (int i = 0; i < 255; ++i)
        fills255.insert(fills255.end(), {0, 1, 2, 3});
    fills255.push_back(0);
    // The pairs 2, 0 and 1, 0 that follow the two 255 bytes are the 16-bit counts, low byte first,
    // and give the 2 fills and 1 line expected below.
    Bytes extended = {255, 2, 0, 0, 1, 2, 3, 0, 4, 5, 6, 255, 1, 0, 20, 0, 7, 8, 9};
    // Tag type 2 is DefineShape and 22 is DefineShape2, the two sides of the rule for a fill count
    // of 255.
    const Count counts[] = {{2, fills255, 255, 0}, {22, extended, 2, 1}};
    for (const Count& c : counts)
    {
        ByteStream s(c.bytes);
        reel::array<reel::fill_style> fills;
        reel::array<reel::line_style> lines;
        // Fills and lines come from the same stream in this order. A fill list read too short or
        // too long would make the line count start at the wrong byte, so the line count and the
        // overrun check also guard the fill reader.
        reel::read_fill_styles(&fills, &s.in, c.tagType, nullptr);
        reel::read_line_styles(&lines, &s.in, c.tagType, nullptr);
        EXPECT_EQ(c.fills, fills.size());
        EXPECT_EQ(c.lines, lines.size());
        EXPECT_FALSE(s.in.has_overrun());
    }
}

TEST_F(ShapeTest, GradientRecordsAndBitmaps)
{
    // A count byte of 0x83 gives 3 records (the spread and interpolation bits are dropped).
    {
        ByteStream s({0x10, 0x00, 0x83, 0, 1, 2, 3, 128, 4, 5, 6, 255, 7, 8, 9});
        reel::fill_style f;
        f.read(&s.in, 22, nullptr);
        EXPECT_EQ(3, f.m_gradients.size());
        // The style's own colour is taken from the first gradient record, whose red is 1.
        EXPECT_EQ(1, f.m_color.m_r);
        EXPECT_FALSE(s.in.has_overrun());
    }
    struct Case
    {
        const char* what;
        SwfFill fill;
        std::vector<std::pair<int, reel::rgba>> pixels; // index into the bitmap's pixels
    };
    // In the linear rows the pixel index is the ratio itself: halfway from black to white, pixel
    // 128 is grey 128. Pixels before the first stop or after the last one take that stop's colour.
    // In the radial row the index is y * 64 + x, so 31 * 64 + 31 is a pixel at the centre.
    const Case cases[] = {
        {"black to white", Gradient(0x10, {{0, black}, {255, white}}), {{128, {128, 128, 128, 255}}}},
        {"red at 64, blue at 192",
         Gradient(0x10, {{64, red}, {192, blue}}),
         {{0, {255, 0, 0, 255}}, {64, {255, 0, 0, 255}}, {192, {0, 0, 255, 255}}, {255, {0, 0, 255, 255}}}},
        {"equal ratios take the earlier colour", Gradient(0x10, {{0, black}, {100, red}, {100, blue}}),
         {{100, {255, 0, 0, 255}}}},
        // Radial: the centre pixels have ratio 5, the corners 255.
        {"radial", Gradient(0x12, {{0, black}, {255, white}}),
         {{31 * 64 + 31, {5, 5, 5, 255}}, {0, {255, 255, 255, 255}}, {63 * 64 + 63, {255, 255, 255, 255}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The description also names the movie that is written and loaded for the case.
        reel::shape_character_def* shape = Shape(c.what, 3, {c.fill}, {}, Square());
        ASSERT_TRUE(shape);
        const reel::fill_style& f = shape->get_fill_styles()[0];
        // The cast relies on the bitmap having been created by the recording handler that the
        // fixture installed before the movie was loaded.
        RecordedBitmap* bitmap = static_cast<RecordedBitmap*>(f.m_gradient_bitmap.get_ptr());
        ASSERT_TRUE(bitmap);
        // A linear gradient needs one pixel per ratio and gets 256; a radial one is drawn into a
        // square 64 pixels wide.
        EXPECT_EQ(c.fill.type == 0x10 ? 256 : 64, bitmap->width);
        for (const auto& p : c.pixels)
        {
            // A pixel takes four bytes, red first, so the radial centre, index 2015, starts at
            // byte 8060.
            const std::uint8_t* px = &bitmap->pixels[std::size_t(p.first) * 4];
            EXPECT_EQ((std::vector<int>{p.second.m_r, p.second.m_g, p.second.m_b, p.second.m_a}),
                      (std::vector<int>{px[0], px[1], px[2], px[3]}))
                << "pixel " << p.first;
        }
    }
    // The gradient square maps onto the bitmap: linear -16384..16384 to 0..256, radial centre
    // to (32, 32).
    reel::fill_style linear, radial;
    // With an identity matrix, the 32768 units of the gradient square shrink to 256 pixels, a
    // factor of 1/128, and are then moved by 128: -16384 gives -128 + 128 = 0 and 16384 gives 128
    // + 128 = 256.
    linear.m_gradient_matrix = reel::gradient_matrix_of(0x10, reel::matrix());
    radial.m_gradient_matrix = reel::gradient_matrix_of(0x12, reel::matrix());
    EXPECT_FLOAT_EQ(0.0f, linear.m_gradient_matrix.transform(reel::point(-16384, 0)).m_x);
    EXPECT_FLOAT_EQ(256.0f, linear.m_gradient_matrix.transform(reel::point(16384, 0)).m_x);
    EXPECT_FLOAT_EQ(32.0f, radial.m_gradient_matrix.transform(reel::point(0, 0)).m_y);
    // A gradient without records samples its own colour.
    EXPECT_EQ(255, reel::fill_style().sample_gradient(10).m_g);
}

TEST_F(ShapeTest, StylesReachTheRenderHandler)
{
    std::vector<std::uint8_t> pixels = {1, 2, 3, 4};
    SwfMovie movie;
    // Bitmap 7 is written ahead of the shape, so it is already defined when the shape's fill
    // styles refer to it.
    movie.defineBitsLossless(36, 7, 5, 1, 1, 0, &pixels);
    std::vector<SwfFill> fills;
    for (std::uint8_t type : {0x40, 0x41, 0x42, 0x43})
    {
        SwfFill f;
        f.type = type;
        f.bitmapId = 7;
        fills.push_back(f);
    }
    SwfFill missing;
    missing.type = 0x41;
    // No character 99 is defined in this movie, so this fifth fill style has nothing to draw with.
    missing.bitmapId = 99;
    fills.push_back(missing);
    movie.defineShape(3, 1, {0, 100, 0, 100}, fills, {}, Square());
    movie.showFrame();
    reel::movie_def_impl* def = Movie("bitmaps", movie);
    ASSERT_TRUE(def);
    auto* shape = static_cast<reel::shape_character_def*>(def->get_character_def(1));
    ASSERT_TRUE(shape);
    // The styles are applied directly, without drawing the shape. Five styles are applied but only
    // four wrap modes are expected, because the one with the missing bitmap makes no bitmap call.
    for (int i = 0; i < shape->get_fill_styles().size(); ++i)
        shape->get_fill_styles()[i].apply(0, 0.0f);
    // Only 0x42 repeats; a bitmap not in the dictionary draws nothing.
    EXPECT_EQ((std::vector<int>{1, 1, 0, 1}), Installed.handler.wraps);

    // Line styles: DefineShape4 with a join of 2 reads a miter limit; with a fill it reads the
    // fill instead of a colour and still draws opaque white.
    SwfLine mitered;
    // The miter limit is only part of the record when the join is 2, so the join has to be set for
    // the value below to be written and read.
    mitered.join = 2;
    mitered.miterLimit = 0x0300;
    mitered.color = {1, 2, 3, 4};
    SwfLine filled;
    filled.width = 41;
    filled.hasFill = true;
    filled.fill = Solid(9, 9, 9);
    reel::shape_character_def* lines = Shape("line styles", 4, {}, {mitered, filled}, Square(0), 0x02);
    ASSERT_TRUE(lines);
    ASSERT_EQ(2, lines->get_line_styles().size());
    EXPECT_EQ(0x0300, lines->get_line_styles()[0].m_miter_limit);
    // The colour follows the miter limit in the record. If the limit had not been consumed, the
    // colour bytes would be shifted and this alpha would not be 4.
    EXPECT_EQ(4, lines->get_line_styles()[0].m_color.m_a);
    EXPECT_TRUE(lines->get_line_styles()[1].m_has_fill);
    EXPECT_EQ(9, lines->get_line_styles()[1].m_fill.m_color.m_r);
    // The 0x02 given to Shape as its stroke flags marks the shape as having non-scaling strokes
    // and nothing else.
    EXPECT_TRUE(lines->m_uses_nonscaling_strokes);
    EXPECT_FALSE(lines->m_uses_scaling_strokes);
    Installed.handler.lineColors.clear();
    lines->get_line_styles()[1].apply(0.0f);
    ASSERT_EQ(1u, Installed.handler.lineColors.size());
    EXPECT_EQ(255, Installed.handler.lineColors[0].m_r);
    // The widths were not cleared beforehand, so a single entry also shows that no line width had
    // reached the handler earlier in this test.
    EXPECT_EQ((std::vector<float>{41.0f}), Installed.handler.widths);

    // Interpolating two styles: ratios 0 and 255 at 0.5 give 128; the bitmap is dropped.
    reel::fill_style a, b, mid;
    a.m_type = b.m_type = 0x10;
    a.m_gradients.resize(1);
    b.m_gradients.resize(1);
    b.m_gradients[0].m_ratio = 255;
    // All three styles hold one record, so the target already has a place for the interpolated
    // ratio. Halfway between 0 and 255 is 127.5, which becomes 128.
    mid.m_gradients.resize(1);
    mid.set_lerp(a, b, 0.5f);
    EXPECT_EQ(128, mid.m_gradients[0].m_ratio);
    EXPECT_FALSE(mid.m_gradient_bitmap);
    // The interpolated style has no bitmap yet; applying it builds one from the new records.
    mid.apply(0, 0.0f);
    EXPECT_TRUE(mid.m_gradient_bitmap);
}

TEST_F(ShapeTest, OutlineRecords)
{
    SwfOutline outline;
    // Edges before any move start at (0, 0).
    outline.lineTo(10, 0);
    outline.moveTo(100, 100).styles(1, 0, 0).lineTo(200, 100).lineTo(200, 250).lineTo(100, 100);
    // Setting a style splits the path at the pen.
    outline.styles(-1, 1, -1).curveTo(150, 50, 100, 100);
    outline.newStyles({Solid(1, 1, 1), Solid(2, 2, 2), Solid(3, 3, 3)}, {});
    outline.moveTo(0, 0).styles(3, -1, -1).lineTo(5, 5);
    std::vector<SwfFill> five(5, Solid(0, 0, 0));
    reel::shape_character_def* shape = Shape("outline", 3, five, {}, outline);
    ASSERT_TRUE(shape);
    const reel::array<reel::path>& paths = shape->get_paths();
    // Five paths are expected: the edge from the origin, the triangle, the curve after the style
    // change, the marker left by the new-styles record, and the last edge with its new fill. The
    // marker takes an index of its own, so the edge drawn after it is path 4.
    ASSERT_EQ(5, paths.size());
    EXPECT_EQ(0.0f, paths[0].m_ax);
    EXPECT_EQ(10.0f, paths[0].m_edges[0].m_ax);
    const reel::path& p = paths[1];
    EXPECT_EQ(100.0f, p.m_ax);
    EXPECT_EQ(100.0f, p.m_ay);
    ASSERT_EQ(3, p.m_edges.size());
    EXPECT_TRUE(p.m_edges[1].is_straight());
    EXPECT_EQ(250.0f, p.m_edges[1].m_ay);
    EXPECT_EQ(1, p.m_fill0);
    EXPECT_EQ(100.0f, paths[2].m_ax);
    EXPECT_EQ(1, paths[2].m_fill1);
    // A curve keeps its control point in m_cx and m_cy and its end point in m_ax and m_ay, so the
    // 50 checked next is the control point's y.
    EXPECT_FALSE(paths[2].m_edges[0].is_straight());
    EXPECT_EQ(50.0f, paths[2].m_edges[0].m_cy);
    EXPECT_TRUE(paths[3].m_new_shape);
    // Index 3 after a new-styles record that followed five fill styles is 8.
    EXPECT_EQ(8, paths[4].m_fill0);
    // New styles are appended to the list instead of replacing it: 5 + 3 = 8. Indices of earlier
    // paths therefore stay valid.
    EXPECT_EQ(8, shape->get_fill_styles().size());

    // A vertical edge reads one field; a style change with no fill bits reads nothing.
    Bytes bytes = {0x00, // no fill or line bits
                   // edge: 1 1 0000(n=2) 0 1 (vertical) dy=SB[2]=01 -> 1; then style flags 00010
                   // (fill 0, ignored) and the end record.
                   0b11000001, 0b01000010, 0b00000000};
    ByteStream s(bytes);
    // The shape is read without a movie, and the bytes hold just the outline with no style lists
    // in front of it, hence the false passed to read.
    reel::shape_character_def raw(nullptr);
    raw.read(&s.in, 2, false, nullptr);
    ASSERT_EQ(1, raw.get_paths().size());
    // A vertical edge moves only the y of the pen, so x must still be the 0 it started from.
    EXPECT_EQ(0.0f, raw.get_paths()[0].m_edges[0].m_ax);
    EXPECT_EQ(1.0f, raw.get_paths()[0].m_edges[0].m_ay);
    // Non-finite edge values become 0.
    const reel::edge e(NAN, INFINITY, 1.0f, -INFINITY);
    EXPECT_EQ(0.0f, e.m_cx);
    EXPECT_EQ(0.0f, e.m_cy);
    EXPECT_EQ(0.0f, e.m_ay);
}

TEST_F(ShapeTest, HitTest)
{
    reel::shape_character_def* square = Shape("square", 3, {Solid(1, 1, 1)}, {}, Square());
    ASSERT_TRUE(square);
    struct Case
    {
        float x, y;
        bool hit;
    };
    // On the bottom border the rising right edge counts and the falling left one does not.
    const Case cases[] = {{50, 50, true}, {50, 100, true}, {150, 50, false}, {-1, 50, false}, {99, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, square->point_test_local(c.x, c.y)) << c.x << "," << c.y;

    // The curve runs from (0, 0) to (100, 0) with its control point at (50, 100). At x = 50 it
    // reaches y = 50, so (50, 25) is under it; at x = 90 it reaches only 18, so (90, 25) is
    // outside. The path has this one edge and is not closed by a second one.
    reel::path curved(0, 0, 1, 0, 0);
    curved.m_edges.push_back(reel::edge(50, 100, 100, 0));
    EXPECT_TRUE(curved.point_test(50, 25));
    EXPECT_FALSE(curved.point_test(90, 25));
    reel::path negative = curved;
    // A negative fill index on the left side makes the path miss a point that it would otherwise
    // contain.
    negative.m_fill0 = -1;
    EXPECT_FALSE(negative.point_test(50, 25));
    // A fill on either side is enough for a hit, so the same curve filled only on its right side
    // still counts.
    reel::path rightOnly = curved;
    rightOnly.m_fill0 = 0;
    rightOnly.m_fill1 = 1;
    EXPECT_TRUE(rightOnly.point_test(50, 25));

    reel::rect box;
    square->compute_bound(&box);
    EXPECT_EQ(100.0f, box.m_x_max);
    reel::shape_character_def empty(nullptr);
    empty.compute_bound(&box);
    // A shape without paths gives an inverted box, with its minimum above its maximum, so it
    // cannot be mistaken for a box of zero size at the origin.
    EXPECT_GT(box.m_x_min, box.m_x_max);
}

TEST_F(ShapeTest, MeshSetsAreCachedPerScale)
{
    reel::shape_character_def* shape = Shape("cache", 3, {Solid(1, 1, 1)}, {}, Square());
    ASSERT_TRUE(shape);
    // Only the two diagonal entries change, so the shape is scaled evenly and not moved or
    // rotated. Drawing goes through the shape's own cache.
    auto draw = [&](float scale) {
        reel::matrix m;
        m.m_[0][0] = m.m_[1][1] = scale;
        shape->display(m, reel::cxform(), 1.0f, shape->get_fill_styles(), shape->get_line_styles());
    };
    // Lists the tolerances in cache order, so the steps below check which sets exist and also how
    // they are sorted.
    auto tolerances = [&]() {
        std::vector<float> t;
        for (int i = 0; i < shape->get_cached_mesh_count(); ++i)
            t.push_back(shape->get_cached_mesh(i)->get_error_tolerance());
        return t;
    };
    struct Step
    {
        float scale;
        std::vector<float> cache;
    };
    // The steps share one cache, so their order matters. The wanted tolerance is 15 divided by the
    // scale: scale 2 needs 7.5 and adds a finer set. Scale 0.5 would allow 30 and makes do with
    // the set of 15, but scale 0.25 allows 60, too far from 15, and gets a set of its own. The
    // cache is kept from the coarsest set to the finest.
    const Step steps[] = {
        {1.0f, {15.0f}}, {1.0f, {15.0f}}, {0.5f, {15.0f}}, {2.0f, {15.0f, 7.5f}}, {0.25f, {60.0f, 15.0f, 7.5f}},
    };
    for (const Step& s : steps)
    {
        draw(s.scale);
        EXPECT_EQ(s.cache, tolerances()) << "scale " << s.scale;
    }
    // A matrix of zero scale draws nothing and builds nothing.
    const std::size_t calls = Installed.handler.calls.size();
    shape->display(reel::matrix{{{0, 0, 5}, {0, 0, 5}}}, reel::cxform(), 1.0f, shape->get_fill_styles(),
                   shape->get_line_styles());
    EXPECT_EQ(calls, Installed.handler.calls.size());
    EXPECT_EQ(3, shape->get_cached_mesh_count());

    // The pixel error is kept within 1e-6..1e6.
    reel::set_curve_max_pixel_error(0.0f);
    EXPECT_FLOAT_EQ(1e-6f, reel::get_curve_max_pixel_error());
    reel::set_curve_max_pixel_error(1e9f);
    EXPECT_FLOAT_EQ(1e6f, reel::get_curve_max_pixel_error());
    // The limit is a library-wide setting and not part of the shape. Left at 1e6, it would change
    // the tolerance wanted by the draw below and by later tests.
    reel::set_curve_max_pixel_error(1.0f);

    // A drawn set reaches the handler as one strip per fill with its colour.
    Installed.handler.strips.clear();
    draw(1.0f);
    ASSERT_EQ(1u, Installed.handler.strips.size());
    // Eight floats are four vertices, the two triangles that cover the square.
    EXPECT_EQ(8u, Installed.handler.strips[0].size());
    shape->flush_cache();
    EXPECT_EQ(0, shape->get_cached_mesh_count());
}

TEST_F(ShapeTest, CachedMeshesWriteAndReadBack)
{
    reel::shape_character_def* shape = Shape("stored", 3, {Solid(1, 1, 1)}, {SwfLine()}, Square(1));
    ASSERT_TRUE(shape);
    reel::matrix m;
    shape->display(m, reel::cxform(), 1.0f, shape->get_fill_styles(), shape->get_line_styles());
    // Scale 4 asks for a tolerance of 15 / 4 = 3.75, finer than the set made at scale 1, so a
    // second set is cached and the stored form has more than one to carry.
    m.m_[0][0] = m.m_[1][1] = 4.0f;
    shape->display(m, reel::cxform(), 1.0f, shape->get_fill_styles(), shape->get_line_styles());
    ASSERT_EQ(2, shape->get_cached_mesh_count());

    reel::zu_file out(reel::zu_file::memory_buffer);
    shape->output_cached_data(&out, reel::cache_options());
    // The file was empty before, so the position after writing is the number of bytes written. It
    // has to go back to 0 before the bytes can be read out.
    const int size = out.get_position();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    out.set_position(0);
    ASSERT_EQ(size, out.read_bytes(bytes.data(), size));
    // The stored form starts with the number of sets in four bytes, low byte first, followed by
    // the first set's tolerance. The float is copied out of the byte buffer because the buffer
    // must not be read through a float pointer.
    float first;
    std::memcpy(&first, &bytes[4], 4);
    EXPECT_EQ((Bytes{2, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(15.0f, first);

    // The copy has no outline of its own, so its mesh sets can only come from the stored bytes.
    reel::shape_character_def copy(nullptr);
    reel::zu_file in(reel::zu_file::memory_buffer, size, bytes.data());
    copy.input_cached_data(&in);
    ASSERT_EQ(2, copy.get_cached_mesh_count());
    for (int i = 0; i < 2; ++i)
    {
        const reel::mesh_set& a = *shape->get_cached_mesh(i);
        const reel::mesh_set& b = *copy.get_cached_mesh(i);
        EXPECT_EQ(a.get_error_tolerance(), b.get_error_tolerance());
        ASSERT_EQ(a.get_layer_count(), b.get_layer_count());
        // The vertices are compared exactly, since storing must not round them. Only the first
        // mesh of the first layer is compared point by point; layers and line strips are compared
        // by count.
        const reel::array<float>& sa = a.get_layer(0).m_meshes[0]->m_triangle_strip;
        const reel::array<float>& sb = b.get_layer(0).m_meshes[0]->m_triangle_strip;
        EXPECT_EQ(std::vector<float>(sa.data(), sa.data() + sa.size()), std::vector<float>(sb.data(), sb.data() + sb.size()));
        EXPECT_EQ(a.get_layer(0).m_line_strips.size(), b.get_layer(0).m_line_strips.size());
    }
    // A cut-off cache, or one without even its count, is dropped whole and silently: the shape
    // tessellates again when drawn.
    for (int kept : {size - 3, 2})
    {
        // Each length gets a fresh shape, so a set left over from the other length cannot hide a
        // failure. Losing 3 bytes damages the end of the data, while 2 bytes are less than the
        // four of the count.
        reel::shape_character_def cut(nullptr);
        reel::zu_file truncated(reel::zu_file::memory_buffer, kept, bytes.data());
        cut.input_cached_data(&truncated);
        EXPECT_EQ(0, cut.get_cached_mesh_count()) << kept;
    }
    EXPECT_EQ(0, Log.Errors());
}

TEST_F(ShapeTest, MorphAtRatios)
{
    SwfOutline start, end;
    start.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, 0, 1);
    // The end outline carries geometry only; fills, line and their sides are set on the start
    // outline.
    end.moveTo(0, 0).lineTo(200, 0).lineTo(200, 200).lineTo(0, 200).lineTo(0, 0);
    SwfMorphFill fill{Solid(255, 0, 0), Solid(0, 0, 255)};
    SwfMorphLine line;
    line.start.width = 20;
    line.end.width = 41;
    SwfMovie movie;
    movie.defineMorphShape(1, 1, {0, 100, 0, 100}, {0, 200, 0, 200}, {fill}, {line}, start, end);
    movie.showFrame();
    reel::movie_def_impl* def = Movie("morph", movie);
    ASSERT_TRUE(def);
    auto* morph = static_cast<reel::morph2_character_def*>(def->get_character_def(1));
    ASSERT_TRUE(morph);
    ASSERT_EQ(1, morph->get_start_shape()->get_paths().size());
    ASSERT_EQ(1, morph->get_end_shape()->get_paths().size());

    tarn::test::Raster raster;
    raster.step = 5.0f;
    struct Case
    {
        float ratio;
        float size;
        int width;
        int red;
    };
    // Each row lies on the straight line between start and end. At 0.5 the size is 100 + 50 = 150,
    // the line width (20 + 41) / 2 = 30.5 becomes 31, and red 127.5 becomes 128.
    const Case cases[] = {{0.0f, 100, 20, 255}, {0.5f, 150, 31, 128}, {1.0f, 200, 41, 0}};
    Instance instance;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ratio);
        instance.set_ratio(c.ratio);
        // The lists keep what the previous ratio drew, and the checks below expect exactly one
        // entry in each.
        Installed.handler.strips.clear();
        Installed.handler.widths.clear();
        Installed.handler.colors.clear();
        morph->display(&instance);
        EXPECT_EQ(c.ratio, morph->get_last_ratio());
        const reel::path& p = morph->get_paths()[0];
        // The start path's fill sides are exchanged.
        EXPECT_EQ(0, p.m_fill0);
        EXPECT_EQ(1, p.m_fill1);
        // Edge 1 ends at the corner opposite the start point, so both of its coordinates equal the
        // size of the square at this ratio.
        EXPECT_EQ(c.size, p.m_edges[1].m_ax);
        EXPECT_EQ(c.size, p.m_edges[1].m_ay);
        // The bounds are interpolated like the outline, from 100 to 200 on the right, and must
        // match its size at each ratio.
        reel::rect bound;
        morph->get_bound(&bound);
        EXPECT_EQ(c.size, bound.m_x_max);
        ASSERT_EQ(1u, Installed.handler.widths.size());
        EXPECT_EQ(float(c.width), Installed.handler.widths[0]);
        ASSERT_EQ(1u, Installed.handler.colors.size());
        EXPECT_EQ(c.red, Installed.handler.colors[0].m_r);
        ASSERT_EQ(1u, Installed.handler.strips.size());
        std::vector<tarn::test::Triangle> tris;
        // The strip is a flat list of x and y, so the number of vertices is half its length.
        tarn::test::AppendStrip(tris, Installed.handler.strips[0].data(), int(Installed.handler.strips[0].size() / 2));
        const tarn::test::Polygon square = {{0, 0}, {c.size, 0}, {c.size, c.size}, {0, c.size}};
        // The covered area is compared instead of the triangles themselves, so the tessellator may
        // split the square in any way as long as it fills it.
        EXPECT_EQ(raster.EvenOdd({square}), raster.Cover(tris));
    }
    // The same ratio at another scale reuses the mesh set.
    const reel::mesh_set* mesh = morph->get_mesh();
    // The instance still has ratio 1 from the last case, so only its matrix changes. This differs
    // from the cache of a plain shape, where scale 2 adds a finer set.
    reel::matrix twice;
    twice.m_[0][0] = twice.m_[1][1] = 2.0f;
    instance.set_matrix(twice);
    morph->display(&instance);
    EXPECT_EQ(mesh, morph->get_mesh());
}

TEST_F(ShapeTest, MorphEdgesMatchAcrossPathsAndRunOutSafely)
{
    // Start: one path of five edges; end: two paths of two and three edges.
    SwfOutline start, end;
    start.moveTo(0, 0).styles(1, 0, 0).lineTo(10, 0).lineTo(20, 0).lineTo(30, 0).lineTo(40, 0).lineTo(0, 0);
    end.moveTo(1000, 1000).lineTo(1010, 1000).lineTo(1020, 1000);
    end.moveTo(2000, 2000).lineTo(2010, 2000).lineTo(2020, 2000).lineTo(2000, 2000);
    SwfMovie movie;
    movie.defineMorphShape(2, 1, {0, 40, 0, 0}, {0, 2020, 0, 2000}, {{Solid(1, 1, 1), Solid(2, 2, 2)}}, {}, start,
                           end);
    // An end shape with fewer edges than the start.
    SwfOutline shortEnd;
    // One edge against the five of the start, so four start edges have no partner.
    shortEnd.moveTo(0, 0).lineTo(500, 500);
    movie.defineMorphShape(1, 2, {0, 40, 0, 0}, {0, 500, 0, 500}, {{Solid(1, 1, 1), Solid(2, 2, 2)}}, {}, start,
                           shortEnd);
    movie.showFrame();
    reel::movie_def_impl* def = Movie("morph paths", movie);
    ASSERT_TRUE(def);
    auto* morph = static_cast<reel::morph2_character_def*>(def->get_character_def(1));
    ASSERT_TRUE(morph);
    ASSERT_EQ(2, morph->get_end_shape()->get_paths().size());
    // At ratio 1 the result is the end geometry alone, which makes it easy to see which end edge
    // was paired with which start edge.
    morph->interpolate(1.0f);
    const reel::path& p = morph->get_paths()[0];
    // Edges are paired by their running number across paths: start edges 0 and 1 take the two
    // edges of the end's first path, and edges 2 to 4 take those of its second. The morph keeps
    // the path division of the start shape.
    ASSERT_EQ(5, p.m_edges.size());
    // Start edge 3 (index 2) meets the end's second path's first edge; the start point follows
    // the end's first path.
    EXPECT_EQ(2010.0f, p.m_edges[2].m_ax);
    EXPECT_EQ(1000.0f, p.m_ax);

    auto* shorter = static_cast<reel::morph2_character_def*>(def->get_character_def(2));
    ASSERT_TRUE(shorter);
    shorter->interpolate(1.0f);
    const reel::path& q = shorter->get_paths()[0];
    ASSERT_EQ(5, q.m_edges.size());
    // The single edge of the end shape is still used for the first start edge, so a short end
    // shape is not ignored as a whole.
    EXPECT_EQ(500.0f, q.m_edges[0].m_ax);
    // Beyond the end shape's edges the start geometry stays.
    EXPECT_EQ(20.0f, q.m_edges[1].m_ax);
    Instance instance;
    // Interpolating alone does not tessellate, so the mismatched pair is also drawn once at a
    // ratio between the ends to show that a mesh is built.
    instance.set_ratio(0.25f);
    shorter->display(&instance);
    EXPECT_TRUE(shorter->get_mesh());
}

TEST_F(ShapeTest, MorphPathsTakeSidesLineAndGeometryOnly)
{
    // A new-styles record in the start edges makes a marker path there; the morph's own paths
    // take the fill sides, line, start point and edges, and stay plain paths.
    SwfOutline start, end;
    start.polygon({{0, 0}, {100, 0}, {100, 100}}, 1, 0, 0);
    start.newStyles({Solid(9, 9, 9)}, {});
    start.polygon({{200, 0}, {300, 0}, {300, 100}}, 1, 0, 0);
    end.moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 0);
    end.moveTo(200, 0).lineTo(300, 0).lineTo(300, 100).lineTo(200, 0);
    SwfMovie movie;
    movie.defineMorphShape(2, 1, {0, 300, 0, 100}, {0, 300, 0, 100}, {{Solid(1, 1, 1), Solid(2, 2, 2)}}, {}, start,
                           end);
    movie.showFrame();
    reel::movie_def_impl* def = Movie("morph marker", movie);
    ASSERT_TRUE(def);
    auto* morph = static_cast<reel::morph2_character_def*>(def->get_character_def(1));
    ASSERT_TRUE(morph);
    const reel::array<reel::path>& startPaths = morph->get_start_shape()->get_paths();
    int marked = -1;
    for (int i = 0; i < startPaths.size(); ++i)
        if (startPaths[i].m_new_shape)
            marked = i;
    // Without a marker among the start paths, the loop at the end would pass without testing
    // anything.
    ASSERT_GE(marked, 0);
    morph->interpolate(0.5f);
    // The morph has one path for each start path, the marker included, so the indices of the two
    // lists agree.
    ASSERT_EQ(startPaths.size(), morph->get_paths().size());
    for (int i = 0; i < morph->get_paths().size(); ++i)
        EXPECT_FALSE(morph->get_paths()[i].m_new_shape) << i;
}

TEST_F(ShapeTest, MorphStylesOfBothVersions)
{
    SwfOutline start, end;
    start.polygon({{0, 0}, {100, 0}, {100, 100}}, 1, 0, 1);
    end.moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 0);
    // A gradient pair with 18 stops: the count byte is not masked in morphs.
    SwfMorphFill gradient;
    gradient.start.type = gradient.end.type = 0x10;
    // Eighteen is more than four bits can hold: a masked count would come out as 18 & 15 = 2. The
    // last ratios are 17 * 10 = 170 and 17 * 12 = 204, which both fit in a byte.
    for (int i = 0; i < 18; ++i)
    {
        gradient.start.stops.push_back({std::uint8_t(i * 10), red});
        gradient.end.stops.push_back({std::uint8_t(i * 12), blue});
    }
    SwfMorphLine filledLine;
    // The fill flag is set on both ends, as one morph line record describes the start and end
    // together.
    filledLine.start.hasFill = filledLine.end.hasFill = true;
    filledLine.start.join = 2;
    filledLine.start.fill = Solid(1, 2, 3);
    filledLine.end.fill = Solid(4, 5, 6);
    SwfMovie movie;
    movie.defineMorphShape(2, 1, {0, 100, 0, 100}, {0, 100, 0, 100}, {gradient}, {filledLine}, start, end);
    movie.showFrame();
    reel::movie_def_impl* def = Movie("morph styles", movie);
    ASSERT_TRUE(def);
    auto* morph = static_cast<reel::morph2_character_def*>(def->get_character_def(1));
    ASSERT_TRUE(morph);
    ASSERT_EQ(1, morph->get_start_shape()->get_fill_styles().size());
    EXPECT_EQ(18, morph->get_start_shape()->get_fill_styles()[0].m_gradients.size());
    EXPECT_EQ(204, morph->get_end_shape()->get_fill_styles()[0].m_gradients[17].m_ratio);
    ASSERT_EQ(1, morph->get_start_shape()->get_paths().size());
    Instance instance;
    instance.set_ratio(0.5f);
    Installed.handler.lineColors.clear();
    morph->display(&instance);
    EXPECT_EQ(18, morph->get_fill_styles()[0].m_gradients.size());
    // Halfway between the last ratios, 170 and 204, lies 187.
    EXPECT_EQ(187, morph->get_fill_styles()[0].m_gradients[17].m_ratio);
    // A line with a fill draws opaque white.
    ASSERT_EQ(1u, Installed.handler.lineColors.size());
    EXPECT_EQ(255, Installed.handler.lineColors[0].m_g);
}

} // namespace
