// The intro video player on the renderer stand-in, by the engine clock: playing to the end,
// the skip rule, pause and resume, the exit request, a missing video and the player's release.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "game/app/platform/EventHandler.h"
#include "game/app/platform/VideoPlayer.h"
#include "platform/pps.h"
#include "platform/testing.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/MovieWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// The event handler is a singleton that outlives a test, so SetUp initialises it for this test's
// screen context and TearDown destroys it again.
class VideoPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        ASSERT_TRUE(platform::setPpsRoot((Folder / "pps").c_str()));
        // The end-of-movie checks at 10000 ms rest on this length.
        ASSERT_TRUE(tarn::test::WriteMovieFile(Movie, {0, 600, 6000, 512, true, 0})); // 10 s
        platform::testing::reset();
        ASSERT_EQ(screen_create_context(&Context, 0), 0);
        EventHandler::instance().init(Context);
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // The player goes first, while the event handler, the screen context and the pps root
        // still exist, and before the capture ends, so that output from its release lands in Log.
        Player.reset();
        Log = ::testing::internal::GetCapturedStdout();
        EventHandler::instance().setListener(nullptr);
        EventHandler::instance().destroy();
        screen_destroy_context(Context);
        platform::setPpsRoot(nullptr);
    }

    // The new player is built before the old one is destroyed, so a test that starts several
    // resets Player in between. The listener is set before play, and the returned reference is
    // valid until the next reset.
    VideoPlayer& startPlayer(const char* url)
    {
        Player = std::make_unique<VideoPlayer>();
        EventHandler::instance().setListener(Player.get());
        Player->play(url);
        return *Player;
    }

    // One turn of the intro loop: the events, then the question whether the video still plays.
    bool step()
    {
        // Events come first so that a release or an exit request posted since the last step
        // already counts in this step's answer.
        EventHandler::instance().handleEvents();
        return Player->isPlaying();
    }

    // The name comes from the living player, so call this before Player.reset(); the returned
    // string stays usable afterwards.
    std::string contextFolder() const
    {
        return Folder / ("pps/services/multimedia/renderer/context/" + std::string(Player->getContextName()));
    }

    tarn::test::FakeClock Clock{20000};
    tarn::test::TempFolder Folder{"tarn_intro"};
    // Members initialise in the order of declaration, so Folder has to stand above Movie.
    std::string Movie = Folder / "logo.mp4";
    screen_context_t Context = nullptr;
    std::unique_ptr<VideoPlayer> Player;
    std::string Log;
};

TEST_F(VideoPlayerTest, TheIntroPlaysToTheEndOfTheMovie)
{
    VideoPlayer& player = startPlayer(Movie.c_str());
    EXPECT_TRUE(player.isPlaying());
    Clock.advance(9999);
    EXPECT_TRUE(step());
    EXPECT_EQ(player.getPosition(), 9999);
    // The end is exact: at 9999 ms the video still plays, at 10000 it is over, and the position
    // stays at the full length.
    Clock.advance(1);
    EXPECT_FALSE(step());
    EXPECT_EQ(player.getPosition(), 10000);
}

TEST_F(VideoPlayerTest, ATapSkipsTheVideoOnlyFrom7080Milliseconds)
{
    struct Case
    {
        unsigned atMs;
        bool skips;
    };
    // The middle pair straddles the limit by one millisecond. The latest tap, at 8000, is still
    // short of the movie's 10000 ms, so a false step can come only from the skip.
    const Case cases[] = {{5000, false}, {7079, false}, {7080, true}, {8000, true}};
    for (const Case& c : cases)
    {
        VideoPlayer& player = startPlayer(Movie.c_str());
        Clock.advance(c.atMs);
        ASSERT_TRUE(step()) << c.atMs;
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, 500, 300);
        EXPECT_TRUE(step()) << c.atMs << ": a press does not skip";
        platform::testing::postTouch(SCREEN_EVENT_RELEASE, 0, 500, 300);
        EXPECT_EQ(step(), !c.skips) << c.atMs;
        EXPECT_EQ(player.isSkipRequested(), c.skips) << c.atMs;
        Player.reset();
    }
}

TEST_F(VideoPlayerTest, MinimisingPausesAndFullScreenResumesAtTheLastPosition)
{
    VideoPlayer& player = startPlayer(Movie.c_str());
    Clock.advance(3000);
    ASSERT_TRUE(step());

    platform::testing::postWindowState(NAV_WINDOW_THUMBNAIL);
    EXPECT_TRUE(step()) << "a paused intro is still playing";
    EXPECT_TRUE(player.isPaused());
    // Six times the movie's length: if paused time counted, the next step would report the end.
    Clock.advance(60000);
    EXPECT_TRUE(step());
    EXPECT_EQ(player.getPosition(), 3000) << "paused time does not count";

    platform::testing::postWindowState(NAV_WINDOW_FULLSCREEN);
    EXPECT_TRUE(step());
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(player.getPosition(), 3000);
    Clock.advance(1500);
    EXPECT_TRUE(step());
    EXPECT_EQ(player.getPosition(), 4500);
    // 3000 played before the pause, 1500 and 5500 after it make 10000, the end of the movie.
    Clock.advance(5500);
    EXPECT_FALSE(step());
}

TEST_F(VideoPlayerTest, AMissingVideoEndsTheIntroAtOnce)
{
    for (const char* url : {"/nonexistent/app/native/data/intro/logo.mp4", static_cast<const char*>(nullptr)})
    {
        VideoPlayer& player = startPlayer(url);
        EXPECT_FALSE(player.isPlaying());
        Player.reset();
    }
    // Reading the log ends the capture, and TearDown reads it once more, so a new capture has to
    // start after the checks. The text covers both rounds of the loop.
    Log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(Log.find("mmr_input_attach failed: error 3"), std::string::npos) << Log;
    EXPECT_NE(Log.find("no video to play"), std::string::npos) << Log;
    ::testing::internal::CaptureStdout();
}

TEST_F(VideoPlayerTest, TheExitRequestEndsTheIntroAlsoWhilePaused)
{
    VideoPlayer& player = startPlayer(Movie.c_str());
    Clock.advance(1000);
    platform::testing::postWindowState(NAV_WINDOW_INVISIBLE);
    // Being paused still counts as playing, so the false after the exit request is due to the
    // request alone.
    ASSERT_TRUE(step());
    platform::testing::postExit();
    EXPECT_FALSE(step());
    EXPECT_TRUE(player.isExitRequested());
}

TEST_F(VideoPlayerTest, ReleasingThePlayerRemovesItsContextEvenWithoutAVideo)
{
    startPlayer(Movie.c_str());
    std::string folder = contextFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/state"));
    Player.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));

    startPlayer((Folder / "absent.mp4").c_str());
    folder = contextFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/status"));
    Player.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The player that attached a track detaches it, closes its status objects and destroys its
// context; one that attached none leaves the two status objects open and its context to the
// disconnect.
TEST_F(VideoPlayerTest, ReleasingClosesTheStatusObjectsOnlyAfterATrackWasAttached)
{
    // The directory iterator holds a descriptor itself; it is in both counts compared and cancels
    // out.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    struct Case
    {
        std::string url;
        // A std::string cannot hold a null pointer, so this flag asks for a null url instead.
        bool null;
        long leftOpen;
    };
    const Case cases[] = {{Movie, false, 0}, {Folder / "absent.mp4", false, 2}, {"", true, 2}};
    for (const Case& c : cases)
    {
        // Taken anew for each case because descriptors left open add up: from n, the first case
        // ends at n, the second at n + 2, and the third starts there and ends at n + 4.
        const long before = openDescriptors();
        startPlayer(c.null ? nullptr : c.url.c_str());
        const std::string folder = contextFolder();
        EXPECT_EQ(openDescriptors(), before + 2) << c.url << ": the state and status objects";
        Player.reset();
        EXPECT_EQ(openDescriptors(), before + c.leftOpen) << (c.null ? "no url" : c.url);
        EXPECT_FALSE(std::filesystem::exists(folder)) << "the disconnect removes the context";
    }
}

TEST_F(VideoPlayerTest, EachPlayerHasAContextOfItsOwnNumber)
{
    startPlayer(Movie.c_str());
    // The number depends on the players made earlier in the process, so the test compares two
    // neighbours instead of expecting a fixed value.
    int first = -1;
    ASSERT_EQ(std::sscanf(Player->getContextName(), "SampleVideoContext%d", &first), 1);
    Player.reset();
    startPlayer(Movie.c_str());
    EXPECT_EQ(std::string(Player->getContextName()), "SampleVideoContext" + std::to_string(first + 1));
}

} // namespace
