// The drawing canvas: the paths and styles its calls build (pen, open path, closing of filled
// paths, new shapes), and the meshes the shape code makes of them, read back through the
// recording render handler.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/mesh.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tests/src/libs/reel/ShapeTestSupport.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

class CanvasTest : public tarn::test::ReelMovieTest
{
protected:
    void SetUp() override
    {
        ReelMovieTest::SetUp();
        Canvas = new (swf::MEMHINT_DEFAULT) reel::canvas(Player.get_ptr());
    }
    void TearDown() override
    {
        Canvas = nullptr;
        ReelMovieTest::TearDown();
    }
    // The area the canvas fills when drawn at scale 1.
    double FilledArea()
    {
        tarn::test::InstalledRenderHandler installed;
        Canvas->display(reel::matrix(), reel::cxform(), 1.0f, Canvas->get_fill_styles(), Canvas->get_line_styles());
        if (Canvas->get_cached_mesh_count() == 0)
            return 0.0;
        double area = 0.0;
        for (const auto& style : tarn::test::TrianglesOf(*Canvas->get_cached_mesh(0)))
            area += tarn::test::Area(style.second);
        return area;
    }
    static std::vector<std::pair<float, float>> Anchors(const reel::path& p)
    {
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < p.m_edges.size(); ++i)
            out.push_back({p.m_edges[i].m_ax, p.m_edges[i].m_ay});
        return out;
    }

    reel::smart_ptr<reel::canvas> Canvas;
};

using Points = std::vector<std::pair<float, float>>;

TEST_F(CanvasTest, FilledSquareMakesTwoPathsAndClosesTheSecond)
{
    Canvas->begin_fill(reel::rgba{255, 0, 0, 127});
    Canvas->move_to(100, 100);
    Canvas->line_to(200, 100);
    Canvas->line_to(200, 200);
    Canvas->end_fill();
    const auto& paths = Canvas->get_paths();
    ASSERT_EQ(2, paths.size());
    EXPECT_TRUE(paths[0].is_empty());
    EXPECT_TRUE(paths[0].m_new_shape);
    EXPECT_EQ(0.0f, paths[0].m_ax);
    EXPECT_FALSE(paths[1].m_new_shape);
    EXPECT_EQ(100.0f, paths[1].m_ax);
    EXPECT_EQ(100.0f, paths[1].m_ay);
    EXPECT_EQ(1, paths[1].m_fill0);
    EXPECT_EQ(0, paths[1].m_fill1);
    EXPECT_EQ((Points{{200, 100}, {200, 200}, {100, 100}}), Anchors(paths[1]));
    ASSERT_EQ(1, Canvas->get_fill_styles().size());
    EXPECT_EQ(0, Canvas->get_fill_styles()[0].m_type);
    EXPECT_EQ(127, Canvas->get_fill_styles()[0].m_color.m_a);
    EXPECT_EQ(-1, Canvas->m_current_path);
    EXPECT_EQ(0, Canvas->m_current_fill);
    // The pen stays where the drawing ended; the closed triangle fills half the square.
    EXPECT_EQ(200.0f, Canvas->m_pen_x);
    EXPECT_NEAR(5000.0, FilledArea(), 1.0);
}

TEST_F(CanvasTest, EdgesRightAfterBeginFillAreDrawn)
{
    // The path begin_fill opens carries the new-shape mark and the edges too.
    Canvas->begin_fill(reel::rgba{0, 0, 255, 255});
    Canvas->line_to(100, 0);
    Canvas->line_to(100, 100);
    Canvas->line_to(0, 100);
    Canvas->end_fill();
    ASSERT_EQ(1, Canvas->get_paths().size());
    EXPECT_EQ((Points{{100, 0}, {100, 100}, {0, 100}, {0, 0}}), Anchors(Canvas->get_paths()[0]));
    EXPECT_NEAR(10000.0, FilledArea(), 1.0);
}

TEST_F(CanvasTest, PenMovesAndStyleChanges)
{
    Canvas->set_line_style(40, reel::rgba{0, 0, 0, 255});
    Canvas->line_to(10, 0);
    // A move to the pen keeps the path; a move elsewhere starts one.
    Canvas->move_to(10, 0);
    Canvas->line_to(10, 10);
    ASSERT_EQ(1, Canvas->get_paths().size());
    EXPECT_EQ((Points{{10, 0}, {10, 10}}), Anchors(Canvas->get_paths()[0]));
    Canvas->move_to(50, 50);
    ASSERT_EQ(2, Canvas->get_paths().size());

    // A curve whose control point lies on the chord stays a curve.
    Canvas->curve_to(60, 50, 70, 50);
    const reel::edge& curve = Canvas->get_paths()[1].m_edges[0];
    EXPECT_FALSE(curve.is_straight());
    EXPECT_EQ(70.0f, Canvas->m_pen_x);

    // A line style in the middle of a filled path closes it and keeps the fill.
    Canvas->begin_fill(reel::rgba{1, 2, 3, 255});
    Canvas->line_to(100, 50);
    Canvas->line_to(100, 100);
    const int filled = Canvas->m_current_path;
    Canvas->set_line_style(20, reel::rgba{9, 9, 9, 255});
    const auto& paths = Canvas->get_paths();
    EXPECT_EQ((Points{{100, 50}, {100, 100}, {70, 50}}), Anchors(paths[filled]));
    EXPECT_EQ(1, paths[paths.size() - 1].m_fill0);
    EXPECT_EQ(2, paths[paths.size() - 1].m_line);
    EXPECT_EQ(paths.size() - 1, Canvas->m_current_path);

    // After end_fill a line starts a line-only path at the pen, which is not closed.
    Canvas->end_fill();
    Canvas->line_to(0, 0);
    Canvas->line_to(0, 10);
    const int line_only = Canvas->get_paths().size() - 1;
    EXPECT_EQ(0, Canvas->get_paths()[line_only].m_fill0);
    EXPECT_EQ(2, Canvas->get_paths()[line_only].m_line);
    EXPECT_EQ(100.0f, Canvas->get_paths()[line_only].m_ax);
    // A new path leaves a line-only path open; end_fill closes whatever path is open.
    Canvas->move_to(0, 50);
    EXPECT_EQ(2, Canvas->get_paths()[line_only].m_edges.size());
    Canvas->line_to(0, 60);
    Canvas->end_fill();
    EXPECT_EQ(2, Canvas->get_paths()[line_only + 1].m_edges.size());
}

TEST_F(CanvasTest, KindsAndCopies)
{
    EXPECT_TRUE(Canvas->is(20));
    EXPECT_TRUE(Canvas->is(10));
    EXPECT_FALSE(Canvas->is(1));

    Canvas->begin_fill(reel::rgba{1, 2, 3, 4});
    Canvas->line_to(5, 5);
    reel::smart_ptr<reel::canvas> copy = new (swf::MEMHINT_DEFAULT) reel::canvas(Player.get_ptr());
    copy->copy_drawing(*Canvas);
    EXPECT_EQ(1, copy->get_paths().size());
    EXPECT_EQ(1, copy->get_fill_styles().size());
    EXPECT_EQ(0, copy->m_current_path);
    EXPECT_EQ(1, copy->m_current_fill);
    EXPECT_EQ(5.0f, copy->m_pen_y);
    // The copy draws on where the original stopped.
    copy->line_to(0, 5);
    EXPECT_EQ(2, copy->get_paths()[0].m_edges.size());
    EXPECT_EQ(1, Canvas->get_paths()[0].m_edges.size());
}

TEST_F(CanvasTest, ManyCallsAreTessellatedOnceAtTheNextDisplay)
{
    Canvas->begin_fill(reel::rgba{1, 2, 3, 255});
    for (int i = 0; i < 100; ++i)
        Canvas->line_to(static_cast<float>(i * 10), static_cast<float>((i % 2) * 100));
    Canvas->end_fill();
    EXPECT_EQ(0, Canvas->get_cached_mesh_count());
    FilledArea();
    EXPECT_EQ(1, Canvas->get_cached_mesh_count());
    FilledArea();
    EXPECT_EQ(1, Canvas->get_cached_mesh_count());
    Canvas->line_to(0, 0);
    EXPECT_EQ(0, Canvas->get_cached_mesh_count());
    FilledArea();
    Canvas->move_to(5, 5);
    EXPECT_EQ(0, Canvas->get_cached_mesh_count());
}

TEST_F(CanvasTest, ExtremeCoordinatesStayDrawable)
{
    const float inf = std::numeric_limits<float>::infinity();
    Canvas->begin_fill(reel::rgba{1, 2, 3, 255});
    Canvas->move_to(std::nanf(""), inf);
    EXPECT_EQ(0.0f, Canvas->m_pen_x);
    EXPECT_EQ(0.0f, Canvas->m_pen_y);
    Canvas->line_to(1e37f, 0);
    Canvas->curve_to(-1e37f, 1e37f, 0, 1e37f);
    Canvas->curve_to(inf, -inf, 5, 5);
    Canvas->end_fill();
    EXPECT_EQ(5.0f, Canvas->m_pen_x);
    FilledArea();
}

} // namespace
