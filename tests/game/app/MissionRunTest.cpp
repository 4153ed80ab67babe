// The sample level's mission and its checkpoint file across runs of the game on the sample
// folder that tools/mkapp writes: NEW GAME shows the first objective and saves the section's
// start in "CheckPoint.bin"; a later run's CONTINUE loads the same section from it; a
// checkpoint of the second section continues there, at its objective. The game object is the
// process's, so each run is a child process of this test that reports what it saw.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "game/app/Application.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/app/TopLevelStates.h"
#include "game/app/platform/TarnGame.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "platform/pps.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/FrontEndTaps.h"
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

// The run in a child process; its report comes back through a pipe.
RunReport play(const std::string& folder, int playButton)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        const RunReport report = playOnce(folder, playButton);
        const bool sent = write(ends[1], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
        // The game's threads and objects end with the process.
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    RunReport report;
    const bool received = child > 0 && read(ends[0], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
    close(ends[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return received ? report : RunReport{};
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
    EXPECT_STREQ(atVault.objectiveTitle, "A wooden ramp in the vault's middle climbs to its platform.");
    EXPECT_STREQ(atVault.objectiveText, "Climb the ramp");
}

} // namespace
