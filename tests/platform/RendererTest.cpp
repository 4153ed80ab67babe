// The multimedia renderer stand-in and its PPS objects: what the objects say through a track's
// life, by the engine clock, and the refusals of bad calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/bps.h"
#include "platform/mmr.h"
#include "platform/pps.h"
#include "platform/testing.h"
#include "tests/support/FakeClock.h"
#include "tools/writers/MovieWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// A file that can't be opened gives an empty string, so an absent object shows up as a failed
// comparison in the test that reads it.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts with a PPS root of its own, a 10 s movie on disk, and a connection with one
// idle context named "intro". A failed ASSERT in SetUp skips the test body, but TearDown still
// runs, which is why it must cope with a null Connection.
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.valid());
        // The root has to be set before the context is created, because the context's objects are
        // made below the root of that moment.
        ASSERT_TRUE(platform::setPpsRoot(Pps.c_str()));
        ASSERT_TRUE(tarn::test::WriteMovieFile(Movie, {0, 1000, 10000, 256, true, 0}));
        Connection = mmr_connect(nullptr);
        ASSERT_NE(Connection, nullptr);
        Context = mmr_context_create(Connection, "intro", 0, 0777);
        ASSERT_NE(Context, nullptr);
        platform::testing::reset();
        ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    }
    void TearDown() override
    {
        // A test that disconnects by itself sets Connection to null, so that it isn't disconnected
        // twice. The context needs no call of its own: disconnecting destroys it.
        if (Connection)
            mmr_disconnect(Connection);
        bps_shutdown();
        // Null drops this test's root, so that the next test doesn't inherit a folder of this one.
        platform::setPpsRoot(nullptr);
    }

    // The "intro" in the path is the name given to mmr_context_create in SetUp; the two must
    // change together.
    std::string object(const char* name) const
    {
        return Pps + "/services/multimedia/renderer/context/intro/" + name;
    }
    std::string state() const { return readText(object("state")); }
    std::string status() const { return readText(object("status")); }
    // A poll of the event loop brings the objects up to date.
    void poll()
    {
        // The timeout of 0 makes the call return without waiting. The event isn't looked at; the
        // call is made for its effect on the objects.
        bps_event_t* event = nullptr;
        bps_get_event(&event, 0);
    }

    // The clock starts at 5000 so that a position taken from the clock itself, and not from the
    // time since play, would show. Pps and Movie are built from Folder, so Folder must stay
    // declared before them.
    tarn::test::FakeClock Clock{5000};
    tarn::test::TempFolder Folder{"tarn_pps"};
    std::string Pps = Folder / "pps";
    std::string Movie = Folder / "logo.mp4";
    mmr_connection_t* Connection = nullptr;
    mmr_context_t* Context = nullptr;
};

TEST_F(RendererTest, ATrackPlaysForItsDurationByTheEngineClock)
{
    // An object's text is its name after an @, then one attribute::value line. Before an input is
    // attached the state is idle, and the position is already 0.
    EXPECT_EQ(state(), "@state\nstate::idle\n");
    EXPECT_EQ(status(), "@status\nposition::0\n");
    EXPECT_GE(mmr_output_attach(Context, "screen:?winid=w&wingrp=w", "video"), 0);
    EXPECT_GE(mmr_output_attach(Context, "snd:/dev/snd/pcmPreferredp", "audio"), 0);

    ASSERT_EQ(mmr_input_attach(Context, ("file://" + Movie).c_str(), "track"), 0);
    EXPECT_EQ(state(), "@state\nstate::stopped\n");
    ASSERT_EQ(mmr_play(Context), 0);
    EXPECT_EQ(state(), "@state\nstate::playing\n");

    Clock.advance(2500);
    EXPECT_EQ(status(), "@status\nposition::0\n") << "the objects change at a poll";
    poll();
    EXPECT_EQ(status(), "@status\nposition::2500\n");

    // 2500 + 7499 = 9999, one millisecond before the end, so the track still plays. The next
    // millisecond reaches 10000, and the poll that sees it stops the track.
    Clock.advance(7499);
    poll();
    EXPECT_EQ(state(), "@state\nstate::playing\n");
    EXPECT_EQ(status(), "@status\nposition::9999\n");
    Clock.advance(1);
    poll();
    EXPECT_EQ(state(), "@state\nstate::stopped\n");
    EXPECT_EQ(status(), "@status\nposition::10000\n");
    Clock.advance(1000);
    poll();
    EXPECT_EQ(status(), "@status\nposition::10000\n") << "nothing plays past the end";
}

TEST_F(RendererTest, StopKeepsThePositionAndSeekMovesIt)
{
    ASSERT_EQ(mmr_input_attach(Context, Movie.c_str(), "track"), 0);
    ASSERT_EQ(mmr_play(Context), 0);
    Clock.advance(3000);
    // Unlike the passing of time, a stop updates the objects at once, with no poll in between.
    ASSERT_EQ(mmr_stop(Context), 0);
    EXPECT_EQ(state(), "@state\nstate::stopped\n");
    EXPECT_EQ(status(), "@status\nposition::3000\n");
    Clock.advance(4000);
    poll();
    EXPECT_EQ(status(), "@status\nposition::3000\n") << "stopped time does not count";

    // The seek is made while stopped and shows at once. Play then counts from the new position,
    // not from the 3000 of the stop: 1200 + 300 = 1500.
    ASSERT_EQ(mmr_seek(Context, "1200"), 0);
    EXPECT_EQ(status(), "@status\nposition::1200\n");
    ASSERT_EQ(mmr_play(Context), 0);
    Clock.advance(300);
    poll();
    EXPECT_EQ(status(), "@status\nposition::1500\n");
}

TEST_F(RendererTest, BadSeekPositionsAreRefusedAndChangeNothing)
{
    ASSERT_EQ(mmr_input_attach(Context, Movie.c_str(), "track"), 0);
    // A position other than 0 lets the check after the loop tell a seek that changed nothing from
    // one that went back to the start.
    ASSERT_EQ(mmr_seek(Context, "4000"), 0);
    // The movie lasts 10000 ms, so 10001 is the first position past it, while 10000 itself is
    // accepted below. " 5" and "+5" are forms that strtol would take, and the long number
    // overflows 64 bits: the text must be plain digits within the length.
    for (const char* bad : {"", "-1", "10001", "12ab", " 5", "99999999999999999999999", "+5"})
    {
        EXPECT_EQ(mmr_seek(Context, bad), -1) << bad;
        EXPECT_EQ(mmr_error_info(Context)->error_code, MMR_ERROR_INVALID_PARAMETER) << bad;
    }
    EXPECT_EQ(mmr_seek(Context, nullptr), -1);
    EXPECT_EQ(status(), "@status\nposition::4000\n");
    EXPECT_EQ(mmr_seek(Context, "10000"), 0);
    // A call that succeeds clears the error left by the refused ones.
    EXPECT_EQ(mmr_error_info(Context)->error_code, MMR_ERROR_NONE);
}

TEST_F(RendererTest, AMissingOrUnreadableTrackFailsAndNothingPlays)
{
    struct Case
    {
        std::string url;
        int error;
    };
    const std::string notAMovie = Folder / "notes.txt";
    // The stream is a temporary, so it is closed, and its text written out, at the end of this
    // statement, before the renderer opens the file.
    std::ofstream(notAMovie) << "not a movie";
    const Case cases[] = {{Folder / "absent.mp4", MMR_ERROR_MEDIA_UNAVAILABLE},
                          {notAMovie, MMR_ERROR_UNSUPPORTED_MEDIA},
                          {"", MMR_ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(mmr_input_attach(Context, c.url.c_str(), "track"), -1) << c.url;
        // The error has to be read before mmr_play, because that call fails too and replaces it
        // with MMR_ERROR_INVALID_STATE.
        EXPECT_EQ(mmr_error_info(Context)->error_code, c.error) << c.url;
        EXPECT_EQ(mmr_play(Context), -1) << c.url;
        EXPECT_EQ(mmr_error_info(Context)->error_code, MMR_ERROR_INVALID_STATE) << c.url;
        EXPECT_EQ(state(), "@state\nstate::idle\n") << c.url;
    }
    // The movie is good here, so the refusal is due to the input type. Still without an input, the
    // context can't be stopped or detached either.
    EXPECT_EQ(mmr_input_attach(Context, Movie.c_str(), "playlist"), -1);
    EXPECT_EQ(mmr_stop(Context), -1);
    EXPECT_EQ(mmr_input_detach(Context), -1);
}

TEST_F(RendererTest, OutputsNeedAKnownTypeAndDetachOnce)
{
    EXPECT_EQ(mmr_output_attach(Context, "screen:?winid=w", "picture"), -1);
    EXPECT_EQ(mmr_output_attach(Context, nullptr, "video"), -1);
    const int video = mmr_output_attach(Context, "screen:?winid=w", "video");
    ASSERT_GE(video, 0);
    // The id stops being valid with the first detach, so the same call is refused the second time.
    EXPECT_EQ(mmr_output_detach(Context, static_cast<unsigned>(video)), 0);
    EXPECT_EQ(mmr_output_detach(Context, static_cast<unsigned>(video)), -1);
}

TEST_F(RendererTest, ContextNamesAreCheckedAndUnique)
{
    // The name becomes a folder below the root, so one with a slash, or "..", would put the
    // objects somewhere else.
    for (const char* bad : {"", ".hidden", "a/b", "..", "with space"})
        EXPECT_EQ(mmr_context_create(Connection, bad, 0, 0777), nullptr) << bad;
    // 63 characters is the longest name accepted, as the call for "other" below shows; 64 is one
    // too many.
    EXPECT_EQ(mmr_context_create(Connection, std::string(64, 'n').c_str(), 0, 0777), nullptr);
    EXPECT_EQ(mmr_context_create(Connection, "intro", 0, 0777), nullptr) << "the name is taken";
    EXPECT_EQ(mmr_context_create(nullptr, "other", 0, 0777), nullptr);
    mmr_context_t* other = mmr_context_create(Connection, std::string(63, 'n').c_str(), 0, 0777);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(mmr_context_destroy(other), 0);
}

TEST_F(RendererTest, DestroyingTheContextRemovesItsObjectsAndFolders)
{
    // Checked first, so that the object's absence after the destroy means it was removed and not
    // that it was never there.
    ASSERT_TRUE(std::filesystem::exists(object("state")));
    ASSERT_EQ(mmr_context_destroy(Context), 0);
    EXPECT_FALSE(std::filesystem::exists(object("state")));
    // The folders made for the context go with it, up to the root but without the root.
    EXPECT_FALSE(std::filesystem::exists(Pps + "/services"));
    EXPECT_TRUE(std::filesystem::exists(Pps)) << "a root given by the caller stays";

    // Disconnecting destroys the contexts a connection still has.
    Context = mmr_context_create(Connection, "intro", 0, 0777);
    // Getting a context here also shows that destroying the first one freed the name "intro".
    ASSERT_NE(Context, nullptr);
    mmr_disconnect(Connection);
    // Tells TearDown that the connection is already gone.
    Connection = nullptr;
    EXPECT_FALSE(std::filesystem::exists(object("state")));
}

TEST_F(RendererTest, AContextWhoseObjectsCannotBeMadeIsNotCreated)
{
    // setPpsRoot takes this path although it names a plain file. The failure comes when a context
    // tries to make its folders below it.
    const std::string blocked = Folder / "blocked";
    std::ofstream(blocked) << "a file where a folder should be";
    ASSERT_TRUE(platform::setPpsRoot(blocked.c_str()));
    EXPECT_EQ(mmr_context_create(Connection, "second", 0, 0777), nullptr);
    // A root path that is too long is refused, and the root set before it stays in force.
    EXPECT_FALSE(platform::setPpsRoot(std::string(600, 'r').c_str()));
    EXPECT_STREQ(platform::ppsRoot(), blocked.c_str());
}

// This test doesn't use the fixture, since a root set by SetUp would hide the default that it is
// about.
TEST(PpsRootTest, TheDefaultRootIsAFolderOfTheProcessUnlessTheEnvironmentNamesOne)
{
    // The shell that runs the tests may have set the variable, so it is cleared before the default
    // is checked.
    unsetenv("TARN_PPS_ROOT");
    ASSERT_TRUE(platform::setPpsRoot(nullptr));
    EXPECT_TRUE(platform::ppsRootIsDefault());
    // The process id in the name keeps test programs that run at the same time out of each other's
    // objects. Only that part is compared, because the folder above it isn't fixed here.
    EXPECT_NE(std::string(platform::ppsRoot()).find("tarn-pps-" + std::to_string(getpid())), std::string::npos);

    setenv("TARN_PPS_ROOT", "/somewhere/pps/", 1);
    // The variable is looked up when the root is set to null, so this call must follow setenv. The
    // slash at its end is cut, which lets paths be joined with one of their own.
    ASSERT_TRUE(platform::setPpsRoot(nullptr));
    EXPECT_STREQ(platform::ppsRoot(), "/somewhere/pps");
    EXPECT_FALSE(platform::ppsRootIsDefault());
    // The variable goes first: in the other order the root would be taken from it again and stay
    // at /somewhere/pps for the tests that follow.
    unsetenv("TARN_PPS_ROOT");
    platform::setPpsRoot(nullptr);
}

} // namespace
