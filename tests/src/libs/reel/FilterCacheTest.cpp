// The filter cache: which characters it collects, the atlas regions it hands out, the frame
// buffer read back into the atlas with the alpha taken out, images that are rendered once and
// then only drawn, a character too large for the atlas, and entries of characters that died.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tests/support/RecordingRenderHandler.h"

namespace {

using tarn::test::RecordedBitmap;
using tarn::test::SwfMovie;

// Checks the filter cache from collection to drawing against a render handler that records its
// calls. Start builds and runs a small movie, sets the viewport and creates the engine; a test
// then puts a blur on some characters, calls the engine, and compares its entries, the recorded
// calls and the atlas bytes. The engine is reached through a static instance, so Start has to come
// before any use of it and TearDown closes it again. The variable here carries the answer of a
// display callback back to the test; -1 means that the callback has not run.
int s_cached_during_render = -1;
// Runs while the character itself is being rendered and asks the cache to draw it at that moment.
// The answer has to be no: the image is still being made, so the character must really be drawn.
void AskCache(reel::render_state& state, void*)
{
    s_cached_during_render = reel::filter_engine::s_instance->display_cached(state.m_character) ? 1 : 0;
}

class FilterCacheTest : public tarn::test::RunningMovieFixture
{
protected:
    // The engine goes before the root it worked on, and both before the base fixture. The last
    // test closes the engine itself, so this close also runs with no engine left.
    void TearDown() override
    {
        reel::close_filter_engine();
        Root = nullptr;
        RunningMovieFixture::TearDown();
    }
    // Bitmaps "a" (10 x 30 pixels) and "big" (300 x 20) on the root movie.
    reel::sprite_instance* Start()
    {
        SwfMovie movie;
        Bitmap(1, 10, 30);
        Bitmap(2, 300, 20);
        Place(movie, 1, 1, "a");
        Place(movie, 2, 2, "big");
        movie.showFrame();
        Root = Run(movie);
        if (!Root)
            return nullptr;
        // The viewport height of 600 is what the expected read-back row is worked out from later.
        Root->set_display_viewport(0, 0, 1024, 600);
        reel::create_filter_engine();
        return Movie(Root);
    }
    static reel::character* Child(reel::sprite_instance* clip, const char* name)
    {
        return clip->get_display_list().get_character_by_name(reel::zu_string(name));
    }
    // Gives the character a single blur with default amounts; having a filter at all is what makes
    // it a candidate for the cache.
    static void Filtered(reel::character* ch)
    {
        reel::effect fx;
        reel::filter f;
        f.type = reel::filter::BLUR;
        fx.filters.push_back(f);
        ch->set_effect(fx);
    }
    // Counts the calls recorded since the handler's list was last cleared, so a test clears the
    // list before the step it measures.
    int Count(const char* op) const
    {
        int n = 0;
        for (const auto& c : Render.handler.calls)
            n += c.op == op;
        return n;
    }

    tarn::test::InstalledRenderHandler Render;
    reel::smart_ptr<reel::root> Root;
};

TEST_F(FilterCacheTest, CollectsVisibleFilteredCharactersDepthFirst)
{
    reel::sprite_instance* movie = Start();
    ASSERT_TRUE(movie);
    reel::filter_engine* engine = reel::filter_engine::s_instance;
    ASSERT_TRUE(engine);
    reel::character* a = Child(movie, "a");
    Filtered(a);
    reel::character* clip = movie->add_empty_movieclip(reel::zu_string("clip"), 10);
    reel::character* inner = static_cast<reel::sprite_instance*>(clip)->create_text_field(
        reel::zu_string("t"), 1, 0, 0, 10, 10);
    Filtered(inner);
    engine->collect_filtered_characters(movie);
    // The clip and "big" carry no filter and are not counted. The image at depth 1 comes before
    // the text field inside the clip at depth 10.
    EXPECT_EQ(2, engine->get_characters().size());
    EXPECT_EQ(inner, engine->get_characters()[1]);

    // A clip at alpha 0 hides its children from the cache; so does an invisible character.
    clip->set_alpha(0.0);
    // Each run collects afresh: the list shrinks from two to one instead of growing.
    engine->run(Root.get_ptr());
    ASSERT_EQ(1, engine->get_characters().size());
    EXPECT_EQ(a, engine->get_characters()[0]);
    a->set_visible(false);
    engine->run(Root.get_ptr());
    EXPECT_EQ(0, engine->get_characters().size());
}

TEST_F(FilterCacheTest, ImagesAreRenderedOnceIntoWholeCellsAndDrawnFromTheAtlas)
{
    reel::sprite_instance* movie = Start();
    ASSERT_TRUE(movie);
    reel::filter_engine* engine = reel::filter_engine::s_instance;
    reel::character* a = Child(movie, "a");
    Filtered(a);
    a->set_display_callback(AskCache, nullptr);
    // Four bytes stand for the whole frame buffer; the handler repeats them for every pixel read.
    Render.handler.frameBuffer = {100, 50, 20, 64};
    Render.handler.calls.clear();
    engine->run(Root.get_ptr());

    const reel::filter_cache_infos* info = engine->find(a);
    ASSERT_TRUE(info && info->m_region);
    // 10 x 30 pixels take 16 x 32: one cell by two.
    EXPECT_EQ(1, info->m_region->m_width);
    EXPECT_EQ(2, info->m_region->m_height);
    EXPECT_FALSE(info->m_dirty);
    // Zero proves two things: the callback ran, since the value is no longer -1, and the cache
    // refused to draw during the render.
    EXPECT_EQ(0, s_cached_during_render);
    EXPECT_EQ(1, Count("clear_frame_buffer"));
    EXPECT_EQ(1, Count("begin_display"));
    const auto& calls = Render.handler.calls;
    for (const auto& c : calls)
        if (c.op == "read_frame_buffer")
        {
            // The read starts at row 570, so its 30 rows end exactly at the viewport height.
            EXPECT_EQ(600 - 30, c.y);
            EXPECT_EQ(10, c.width);
            EXPECT_EQ(30, c.height);
        }
    // Exchanged to blue, green, red, alpha and divided by sqrt(255 * 64) = 127.
    auto* atlas = static_cast<RecordedBitmap*>(engine->m_bitmap.get_ptr());
    // Worked through: 20 * 255 / 127 = 40, 50 gives 100, 100 gives 200 and the alpha of 64 gives
    // 128, each cut to a whole number.
    ASSERT_GE(atlas->pixels.size(), 4u);
    EXPECT_EQ((std::vector<std::uint8_t>{40, 100, 200, 128}),
              std::vector<std::uint8_t>(atlas->pixels.begin(), atlas->pixels.begin() + 4));
    EXPECT_EQ(atlas->locks, atlas->unlocks);

    // Later frames reuse the image: nothing is rendered again.
    Render.handler.calls.clear();
    engine->run(Root.get_ptr());
    EXPECT_EQ(0, Count("begin_display"));
    ASSERT_TRUE(engine->display_cached(a));
    const auto& drawn = Render.handler.calls.back();
    EXPECT_EQ("draw_bitmap", drawn.op);
    EXPECT_EQ(atlas, drawn.bitmap);
    // The region covers 16 x 32 pixels, but only the 10 x 30 of the image are drawn, so the unused
    // rest of the cells stays out of the picture.
    EXPECT_FLOAT_EQ(10.0f / 256.0f, drawn.uv.m_x_max);
    EXPECT_FLOAT_EQ(30.0f / 256.0f, drawn.uv.m_y_max);
    EXPECT_EQ(255, drawn.color.m_a);
    EXPECT_FALSE(engine->display_cached(Child(movie, "big")));
}

TEST_F(FilterCacheTest, ReadBackTakesTheAlphaOutOfTheColours)
{
    ASSERT_TRUE(Start());
    reel::filter_engine* engine = reel::filter_engine::s_instance;
    struct Case
    {
        std::vector<std::uint8_t> in, out;
    } cases[] = {
        {{100, 50, 20, 64}, {40, 100, 200, 128}},
        {{1, 2, 3, 255}, {3, 2, 1, 255}},
        {{1, 2, 3, 0}, {3, 2, 1, 0}},
        // s = 15 for alpha 1: the colours saturate.
        {{255, 255, 255, 1}, {255, 255, 255, 17}},
    };
    for (const Case& c : cases)
    {
        Render.handler.frameBuffer = c.in;
        // Two pixels are read and the second is compared, which also checks that the conversion
        // steps on from one pixel to the next.
        engine->read_frame_buffer(0, 0, 2, 1);
        const reel::array<std::uint8_t>& b = engine->get_read_buffer();
        ASSERT_GE(b.size(), 8);
        EXPECT_EQ(c.out, std::vector<std::uint8_t>(b.data() + 4, b.data() + 8));
    }
}

TEST_F(FilterCacheTest, TooLargeImagesAndDeadCharactersLeaveNoEntry)
{
    reel::sprite_instance* movie = Start();
    ASSERT_TRUE(movie);
    reel::filter_engine* engine = reel::filter_engine::s_instance;
    reel::character* a = Child(movie, "a");
    reel::character* big = Child(movie, "big");
    Filtered(a);
    Filtered(big);
    engine->run(Root.get_ptr());
    // 300 pixels never fit a 256-pixel atlas, not even after it is emptied.
    EXPECT_TRUE(Log.Contains("filter texture cache allocation failed"));
    // The entry exists but has no region, and that makes display_cached answer false, so the
    // character has to be drawn the normal way.
    ASSERT_TRUE(engine->find(big));
    EXPECT_FALSE(engine->find(big)->m_region);
    EXPECT_FALSE(engine->display_cached(big));
    EXPECT_TRUE(engine->display_cached(a));

    // From here on the pointer serves only as a key for find; the next run has to drop the entry
    // of the removed character.
    movie->remove_display_object(1, 1);
    engine->run(Root.get_ptr());
    EXPECT_EQ(nullptr, engine->find(a));
    reel::close_filter_engine();
    EXPECT_EQ(nullptr, reel::filter_engine::s_instance);
}

} // namespace
