// Progress bars: the value and percent from a maximum or a running time, the clip's
// "TimeBarValue", showing and hiding the bar and its text, and the text within its buffer.

#include "game/ui/MenuFX.h"
#include "game/ui/ProgressBar.h"
#include "tests/game/ui/MenuManagerFixture.h"
#include "tests/support/FakeClock.h"

namespace
{

using namespace tarn::test;

// Root: "menu_hud" holding the bar clip "bar" (labels "idle", "Show", "Hide"), a second bar
// "plain" and the text field "barText".
SwfMovie hudMovie()
{
    SwfMovie movie;
    defineField(movie, 1, "0:00");
    SwfTags body;
    labelledFrame(body, "idle", true);
    labelledFrame(body, "Show", true);
    labelledFrame(body, "Hide", true);
    body.end();
    movie.defineSprite(2, 3, body);
    defineMenuClip(movie, 10, {{2, "bar"}, {2, "plain"}, {1, "barText"}});
    placeNamed(movie, 10, 1, "menu_hud");
    movie.showFrame();
    return movie;
}

class ProgressBarTest : public MenuManagerFixture
{
protected:
    void SetUp() override
    {
        MenuManagerFixture::SetUp();
        const int id = movie("data/menus/hud.swf", hudMovie());
        index();
        Menus->LoadSWF(id);
        Hud = Menus->GetMenuByName("menu_hud");
        ASSERT_NE(Hud, nullptr);
        Bar = find("menu_hud.bar");
        Text = find("menu_hud.barText");
        ASSERT_NE(Bar, nullptr);
        ASSERT_NE(Text, nullptr);
        setMember(Bar, "TimeBarValue", reel::as_value(50.0));
    }

    double shown() { return member(Bar, "TimeBarValue").to_number(); }

    FakeClock Clock{100000};
    MenuBase* Hud = nullptr;
    reel::character* Bar = nullptr;
    reel::character* Text = nullptr;
};

TEST_F(ProgressBarTest, ANewBarZeroesOnlyAVariableThatTheClipDefinesAsANumber)
{
    reel::character* plain = find("menu_hud.plain");
    ProgressBar bar(Hud, Bar, Text);
    EXPECT_EQ(shown(), 0.0);
    EXPECT_EQ(bar.GetPercent(), 0.0f);

    ProgressBar without(Hud, plain, nullptr);
    EXPECT_TRUE(member(plain, "TimeBarValue").is_undefined());
    setMember(plain, "TimeBarValue", reel::as_value("full"));
    without.SetValue(500);
    EXPECT_STREQ(member(plain, "TimeBarValue").to_string(), "full");
}

TEST_F(ProgressBarTest, ATimedBarCountsFromItsStart)
{
    ProgressBar bar(Hud, Bar, Text);
    bar.Start(60000, 15000, true);
    EXPECT_TRUE(bar.running);
    EXPECT_EQ(bar.value, 15000u);
    EXPECT_EQ(shown(), 75.0);

    Clock.advance(30000);
    bar.Update(16);
    EXPECT_EQ(bar.value, 45000u);
    EXPECT_EQ(bar.GetPercent(), 75.0f);
    EXPECT_EQ(shown(), 25.0);

    bar.Start(false);
    Clock.advance(6000);
    bar.Update(0);
    EXPECT_EQ(bar.value, 21000u);
    EXPECT_EQ(shown(), 35.0);

    // Past the maximum the bar is full; stopping empties it and ends the count.
    Clock.advance(60000);
    bar.Update(0);
    EXPECT_EQ(bar.GetPercent(), 100.0f);
    EXPECT_EQ(shown(), 100.0);
    bar.Stop();
    EXPECT_FALSE(bar.running);
    EXPECT_EQ(bar.value, 0u);
    EXPECT_EQ(shown(), 0.0);
    Clock.advance(1000);
    bar.Update(0);
    EXPECT_EQ(bar.value, 0u);
}

TEST_F(ProgressBarTest, ValuesAndPercents)
{
    ProgressBar bar(Hud, Bar, Text);
    bar.SetValue(250);
    EXPECT_EQ(bar.GetPercent(), 25.0f);
    bar.IncrementValue(-50);
    EXPECT_EQ(bar.value, 200u);
    bar.SetValue(5000);
    EXPECT_EQ(bar.GetPercent(), 100.0f);

    // A bar never started has start time 0: 99 % of the maximum.
    bar.maximum = 60000;
    bar.SetPercent(99);
    EXPECT_EQ(bar.value, 59400u);
    EXPECT_EQ(shown(), 99.0);
    bar.SetPercent(-5);
    EXPECT_EQ(bar.value, 0u);
    bar.SetPercent(1e30f);
    EXPECT_EQ(bar.GetPercent(), 100.0f);

    // On a running bar the start time is added.
    bar.Start(false);
    bar.SetPercent(10);
    EXPECT_EQ(bar.value, 100000u + 6000u);

    // No maximum: 0 before a start, full (the share is not a number) after one.
    ProgressBar empty(Hud, Bar, nullptr);
    empty.maximum = 0;
    empty.SetValue(0);
    EXPECT_EQ(empty.GetPercent(), 0.0f);
    empty.Start(false);
    EXPECT_EQ(empty.GetPercent(), 100.0f);
}

TEST_F(ProgressBarTest, HidingPlaysTheBarsLabelAndHidesTheTextAtOnce)
{
    auto* clip = static_cast<reel::sprite_instance*>(Bar);
    ProgressBar bar(Hud, Bar, Text);
    Bar->set_visible(false);
    Text->set_visible(false);
    bar.Show(ProgressBar::PART_BAR);
    EXPECT_TRUE(Bar->get_visible());
    EXPECT_FALSE(Text->get_visible());
    EXPECT_EQ(clip->get_current_frame(), 1);
    bar.Show(ProgressBar::PART_TEXT);
    EXPECT_TRUE(Text->get_visible());

    bar.Hide(ProgressBar::PART_BOTH);
    EXPECT_FALSE(Text->get_visible());
    EXPECT_TRUE(Bar->get_visible());
    EXPECT_EQ(clip->get_current_frame(), 2);
    EXPECT_TRUE(bar.IsVisible(ProgressBar::PART_BOTH));

    ProgressBar textless(Hud, Bar, nullptr);
    textless.Show(ProgressBar::PART_BOTH);
    textless.Hide(ProgressBar::PART_TEXT);
    EXPECT_EQ(textless.GetText(), nullptr);
    textless.SetText("x");
}

TEST_F(ProgressBarTest, TheTextIsRewrittenForDisplayWithinItsBuffer)
{
    ProgressBar bar(Hud, Bar, Text);
    bar.SetText("Time : 3|4");
    EXPECT_STREQ(bar.GetText(), "Time\xC2\xA0: 3\x11"
                                "4");

    std::string euros;
    for (int k = 0; k < 100; ++k)
        euros += "\xE2\x82\xAC";
    bar.SetText(euros.c_str());
    EXPECT_EQ(std::string(bar.GetText()), euros.substr(0, 255));
}

TEST_F(ProgressBarTest, ABarWhoseMovieHasGoneDoesNothing)
{
    // A second layer over the same movie, unloaded while the bar still exists.
    const std::string path = Root + "/data/menus/hud.swf";
    MenuFX layer;
    ASSERT_TRUE(layer.Load(path.c_str()));
    ProgressBar bar(nullptr, layer.Find("menu_hud.bar"), layer.Find("menu_hud.barText"));
    ASSERT_NE(bar.bar.get_ptr(), nullptr);
    layer.Unload();
    EXPECT_EQ(bar.bar.get_ptr(), nullptr);
    EXPECT_EQ(bar.text.get_ptr(), nullptr);
    bar.Start(1000, 0, false);
    bar.Show(ProgressBar::PART_BOTH);
    bar.Hide(ProgressBar::PART_BOTH);
    bar.SetText("x");
    EXPECT_EQ(bar.GetText(), nullptr);
    bar.Stop();
}

} // namespace
