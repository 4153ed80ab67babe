// The sample level's mission and its checkpoint file across runs of the game on the sample
// folder that tools/mkapp writes: NEW GAME shows the first objective and saves the section's
// start in "CheckPoint.bin"; a later run's CONTINUE loads the same section from it; a
// checkpoint of the second section continues there, at its objective. Walked at the hall's
// door, the player has the gallery reached and the guard's objective shown as the door begins to
// open before him. The game object is the process's, so each run is a child process of this test
// that reports what it saw.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/CheckPointWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace
{

using tarn::test::pageButton;
using tarn::test::startButtonShown;
using tarn::test::topMenu;

// What one run saw once the level played, as the child process reports it.
struct RunReport
{
    bool played = false;
    bool loadedAsContinue = false;
    int chapter = -1;
    int section = -1;
    int difficulty = -1;
    int checkpointIndex = -1;
    int objectiveId = -2;
    char objectiveTitle[128] = {};
    char objectiveText[128] = {};
    // The text of the HUD movie's objective banner.
    char bannerText[128] = {};
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}



void copyText(char (&to)[128], const char* from) { std::snprintf(to, sizeof(to), "%s", from ? from : "(none)"); }

// In this (child) process: PLAY, then button `playButton` of the play page (0 NEW GAME,
// 1 CONTINUE), the loading screen's start button once the level is loaded, and a second of
// play; then the report.
RunReport playOnce(const std::string& folder, int playButton)
{
    RunReport report;
    if (chdir(folder.c_str()) != 0 || !platform::setPpsRoot((folder + "/pps").c_str()))
        return report;
    platform::testing::reset();
    enum Step
    {
        kPlay,
        kChoose,
        kStart,
        kPlaying
    };
    Step step = kPlay;
    tarn::test::FrontEndTaps taps;
    std::uint64_t playingFrames = 0, startTapFrame = 0;
    constexpr std::uint64_t kMostFrames = 2000;
    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            GameState* state = Application::s_instance ? Application::s_instance->GetCurrentState() : nullptr;
            Gameplay* gameplay = Gameplay::s_instance;
            if (dynamic_cast<LoadingState*>(state) && gameplay && gameplay->IsContinueFromCheckpoint())
                report.loadedAsContinue = true;
            if (frame >= kMostFrames)
                platform::testing::postExit();
            if (taps.Busy(frame))
                return;
            const tarn::test::InGameButtonPlace start = tarn::test::kLoadingButton;
            switch (step)
            {
            case kPlay:
                if (dynamic_cast<FlashMenu*>(state) && topMenu() == "menu_StartMenu")
                    taps.Tap(pageButton(0), frame), step = kChoose;
                break;
            case kChoose:
                if (topMenu() == "menu_Play")
                    taps.Tap(pageButton(playButton), frame), step = kStart;
                break;
            case kStart:
                if (dynamic_cast<LoadingState*>(state) && iLoadingFinished && startButtonShown())
                {
                    taps.Tap({start.left + start.width / 2, start.top + start.height / 2}, frame);
                    startTapFrame = frame;
                    step = kPlaying;
                }
                break;
            case kPlaying:
                // A tap the loading screen did not take is made again, as a player would.
                if (dynamic_cast<LoadingState*>(state) && startButtonShown() && frame >= startTapFrame + 60)
                {
                    taps.Tap({start.left + start.width / 2, start.top + start.height / 2}, frame);
                    startTapFrame = frame;
                    break;
                }
                if (!dynamic_cast<Gameplay*>(state) || !gameplay->GetWorld() || !gameplay->GetWorld()->IsReallyStarted())
                    break;
                if (++playingFrames < 30)
                    break;
                report.played = true;
                gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), report.chapter, report.section);
                report.difficulty = GameSettings::GetInstance()->GetDifficulty();
                report.checkpointIndex = gameplay->GetWorld()->GetCheckpointIndex();
                if (const ObjectiveEngine* objectives = gameplay->GetObjectiveEngine())
                    report.objectiveId = objectives->GetCurrentObjectiveId();
                // What the HUD's banner was given: the current objective's title and text.
                const Objective* shown = gameplay->GetHud() ? gameplay->GetHud()->GetCurrentObjective() : nullptr;
                const StringMgr* strings = StringMgr::Get();
                copyText(report.objectiveTitle, shown && strings ? strings->GetString(shown->m_titleId) : nullptr);
                copyText(report.objectiveText, shown && strings ? strings->GetString(shown->m_textId) : nullptr);
                if (RenderFX* movie = MenuManager::s_instance ? MenuManager::s_instance->GetRenderFX() : nullptr)
                    if (reel::character* banner = movie->Find("HUD.text_objective"))
                        copyText(report.bannerText, movie->GetText(banner));
                platform::testing::postExit();
                break;
            }
        });
    ::testing::internal::CaptureStdout();
    TarnGame::instance().start();
    ::testing::internal::GetCapturedStdout();
    return report;
}

// A run in a child process; its report (plain bytes) comes back through a pipe.
template <class Report>
Report inChild(const std::function<Report()>& run)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        const Report report = run();
        const bool sent = write(ends[1], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
        // The game's threads and objects end with the process.
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    Report report;
    const bool received = child > 0 && read(ends[0], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
    close(ends[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return received ? report : Report{};
}

RunReport play(const std::string& folder, int playButton)
{
    return inChild<RunReport>([&] { return playOnce(folder, playButton); });
}

// Where "Reach the gallery" was done on a walk into the hall's doorway.
struct DoorwayReport
{
    bool walked = false, done = false;
    // The eyes on the first frame it was done.
    float eyesX = 0.f, eyesY = 0.f, eyesZ = 0.f;
    // A second later: the objective's text the HUD shows and the name of its target.
    char objectiveText[128] = {};
    char targetName[128] = {};
};

// In this (child) process, on a fresh sample folder, its clock stepping 33 ms a frame: NEW GAME,
// and once the level plays the player stands in the hall at z 600, 215 before the doorway's
// passage, at `x` across it, facing it (the guard kept from seeing him), crouched if asked, and
// runs at it with the stick pushed all the way.
DoorwayReport walkIntoTheDoorway(float x, bool crouched)
{
    namespace sample = tarn::test::sample;
    DoorwayReport report;
    tarn::test::InProcessSample run{"tarn_doorway"};
    if (!run.ready())
        return report;
    constexpr std::uint64_t kMostFrames = 1500;
    // The player's middle over the hall's floor; the frames from his placing to the press (the
    // door, which opens for him there, is open by then).
    constexpr float kStanding = 10.f + 95.f;
    constexpr std::uint64_t kPressAfter = 20;
    tarn::test::FrontEndTaps taps;
    std::uint64_t placed = 0, doneFrame = 0;
    tarn::test::FrameClock clock{33};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!placed)
            {
                if (!taps.Reach(frame, playing) || !tarn::test::eyesOpen(*player))
                    return;
                if (Character* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard")))
                    guard->m_visibilityDistanceSquared = guard->m_alertVisibilityDistanceSquared = 1.f;
                tarn::test::warpTo(*player, korin::core::vector3d<float>(x, kStanding, 600.f), 0.f);
                if (crouched)
                    platform::testing::postTouch(SCREEN_EVENT_TOUCH, 1, sample::CrouchButtonX, sample::CrouchButtonY);
                placed = frame;
                return;
            }
            if (!playing || frame > placed + 300)
            {
                platform::testing::postExit();
                return;
            }
            if (crouched && frame == placed + 2)
                platform::testing::postTouch(SCREEN_EVENT_RELEASE, 1, sample::CrouchButtonX, sample::CrouchButtonY);
            if (frame == placed + kPressAfter)
            {
                platform::testing::postTouch(SCREEN_EVENT_TOUCH, 0, sample::MoveStickX, sample::MoveStickY);
                platform::testing::postTouch(SCREEN_EVENT_MOVE, 0, sample::MoveStickX, sample::MoveStickY - sample::MoveStickReach - 10);
            }
            const ObjectiveEngine* objectives = world->GetObjectiveEngine();
            const korin::scene::ICameraSceneNode* camera = world->GetSceneManager()->getActiveCamera();
            if (!report.done && objectives && objectives->GetCurrentObjectiveId() >= 1 && camera)
            {
                report.done = true;
                report.eyesX = camera->getAbsolutePosition().X;
                report.eyesY = camera->getAbsolutePosition().Y;
                report.eyesZ = camera->getAbsolutePosition().Z;
                doneFrame = frame;
            }
            if (report.done && frame == doneFrame + 30)
            {
                const Objective* shown = hud ? hud->GetCurrentObjective() : nullptr;
                const StringMgr* strings = StringMgr::Get();
                copyText(report.objectiveText, shown && strings ? strings->GetString(shown->m_textId) : nullptr);
                copyText(report.targetName, shown && shown->m_target ? shown->m_target->GetName() : nullptr);
                platform::testing::postExit();
            }
        });
    std::string printed;
    report.walked = tarn::test::runGameToExit(run, printed) == 0 && placed > 0;
    return report;
}


TEST(MissionRunTest, NewGameSavesTheSectionStartAndContinueLoadsItAndASecondSectionCheckpoint)
{
    tarn::test::TempFolder folder{"tarn_mission"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(tarn::test::writeSampleFolder(folder.path()));
    const std::string checkPoint = folder / "data/CheckPoint.bin";

    // NEW GAME: the first objective is on the HUD, and the section's start is saved.
    const RunReport fresh = play(folder.path(), 0);
    ASSERT_TRUE(fresh.played);
    EXPECT_FALSE(fresh.loadedAsContinue);
    EXPECT_EQ(std::make_pair(fresh.chapter, fresh.section), std::make_pair(0, 0));
    EXPECT_EQ(fresh.objectiveId, 0);
    EXPECT_STREQ(fresh.objectiveTitle, "Walk through the hall into the gallery.");
    EXPECT_STREQ(fresh.objectiveText, "Reach the gallery");
    EXPECT_NE(std::string(fresh.bannerText).find("Reach the gallery"), std::string::npos) << fresh.bannerText;
    const std::string saved = readFile(checkPoint);
    EXPECT_EQ(saved, tarn::test::CheckPointWriter::file(tarn::test::sampleSectionStart(0, fresh.difficulty)));
    // Written beside the file and renamed over it: nothing else is left in the save folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "data"))
        EXPECT_TRUE(entry.path().filename() == "CheckPoint.bin" || entry.path().filename() == "SaveGame.bin")
            << entry.path();

    // CONTINUE: the saved section loads from the file, which it leaves as it was.
    const RunReport continued = play(folder.path(), 1);
    ASSERT_TRUE(continued.played);
    EXPECT_TRUE(continued.loadedAsContinue);
    EXPECT_EQ(std::make_pair(continued.chapter, continued.section), std::make_pair(0, 0));
    EXPECT_EQ(continued.difficulty, fresh.difficulty);
    EXPECT_EQ(continued.objectiveId, 0);
    EXPECT_STREQ(continued.objectiveText, "Reach the gallery");
    EXPECT_EQ(readFile(checkPoint), saved);

    // A second checkpoint of the second section on the hard difficulty, at the vault: CONTINUE
    // goes there, with the objective the checkpoint saved and the index it counted.
    tarn::test::CheckPointData second = tarn::test::sampleSectionStart(1, 2);
    second.counter = 2;
    // The ramp's objective: the third, after the gallery's and the guard's (the exit's is last).
    second.objective = 2;
    second.position[2] = 1500;
    {
        std::ofstream out(checkPoint, std::ios::binary | std::ios::trunc);
        out << tarn::test::CheckPointWriter::file(second);
    }
    const RunReport atVault = play(folder.path(), 1);
    ASSERT_TRUE(atVault.played);
    EXPECT_TRUE(atVault.loadedAsContinue);
    EXPECT_EQ(std::make_pair(atVault.chapter, atVault.section), std::make_pair(0, 1));
    EXPECT_EQ(atVault.difficulty, 2);
    // The first pass took the counter; the object sets were loaded for it and it went back by
    // one, so that the checkpoint saves again when it is reached.
    EXPECT_EQ(atVault.checkpointIndex, 1);
    EXPECT_EQ(atVault.objectiveId, 2);
    EXPECT_STREQ(atVault.objectiveTitle, "The ramp lies straight past the vault's doorway.");
    EXPECT_STREQ(atVault.objectiveText, "Climb the ramp");
}

// The opening door shows the guard, who fires into the hall at once: "Reach the gallery" is
// done, and "Kill the guard" shown with the guard as its target (whose health the HUD's bar
// shows), as the player comes into the door's zone, where the door begins to open (z 650),
// across the doorway's whole width, standing or crouched; and not from the hall's middle, far
// from the door.
TEST(MissionRunTest, TheGalleryIsReachedAsTheHallsDoorOpens)
{
    constexpr float kDoorOpens = 650.f;
    const struct
    {
        const char* what;
        float x;
        bool crouched;
    } walks[] = {
        {"in its middle", 0.f, false},
        {"by its left side", 95.f, false},
        {"by its right side", -95.f, false},
        {"by its right side, crouched", -95.f, true},
    };
    for (const auto& walk : walks)
    {
        SCOPED_TRACE(walk.what);
        const DoorwayReport report = inChild<DoorwayReport>([&] { return walkIntoTheDoorway(walk.x, walk.crouched); });
        ASSERT_TRUE(report.walked);
        ASSERT_TRUE(report.done) << "the gallery was never reached";
        EXPECT_NEAR(report.eyesX, walk.x, 1.f);
        // A standing player's eyes are 165 over the floor, a crouch lowers them by 40.
        EXPECT_NEAR(report.eyesY, walk.crouched ? 135.f : 175.f, 3.f);
        // Within a frame's run (12 at 33 ms) of the zone's edge in the middle, a little more by
        // the doorway's sides.
        EXPECT_LE(report.eyesZ, kDoorOpens + (walk.x == 0.f ? 12.f : 30.f)) << "reached only well after the door opened";
        // Not from where he stood before the run, 50 short of the zone.
        EXPECT_GT(report.eyesZ, kDoorOpens - 50.f) << "reached from the hall's middle";
        EXPECT_STREQ(report.objectiveText, "Kill the guard");
        EXPECT_STREQ(report.targetName, "guard");
    }
}

} // namespace
