// The player's death in the running game, in this process on the sample folder that tools/mkapp
// writes, started from the front end as a player starts it. The player walks into the gallery by
// a scripted drag of the movement stick, wounded, and stands in the open until the guard kills it: the
// mission fails and the failure screen shows why, with RESTART FROM CHECKPOINT and QUIT. A tap
// on RESTART reloads the section's start (the sample's only checkpoint): the player stands in
// the hall at full health, the objectives begun again from the first, and the stick walks it
// again. Killed a second time, a tap on QUIT leaves the level for the start menu.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "platform/bps.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/MenuTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace {

namespace sample = tarn::test::sample;

constexpr std::uint64_t kMostFrames = 6000;
constexpr std::uint32_t kFrameMs = 16;
// A step that has not seen what it waits for within this many frames gives up.
constexpr std::uint64_t kPatience = 1500;
// The hall ends at the door, the gallery starts past it.
constexpr float kDoorZ = 800.f;
// The health the player walks in with, and no healing: the guard gives a newcomer time to answer
// (about 4 of 100 a second, less with the low wall between them), so only a wounded player dies
// within a step's patience.
constexpr float kWoundedHealth = 25.f;

// The walk into the gallery, from the frame the list starts: the stick pushed fully forward for
// 3 s, then let go where the player stands, in the open before the low wall.
std::vector<platform::Tap> walkIn()
{
    std::ostringstream list;
    list << "1:" << sample::MoveStickX << ',' << sample::MoveStickY << "-5:" << sample::MoveStickX << ','
         << sample::MoveStickY - sample::MoveStickReach - 10 << "-190:" << sample::MoveStickX << ','
         << sample::MoveStickY - sample::MoveStickReach - 10;
    std::vector<platform::Tap> taps;
    EXPECT_TRUE(platform::parseTaps(list.str().c_str(), taps)) << list.str();
    return taps;
}

// A tap on a button of the failure screen, a few frames from now.
std::vector<platform::Tap> tapOn(const tarn::test::InGameButtonPlace& button)
{
    const int x = button.left + button.width / 2, y = button.top + button.height / 2;
    return {platform::Tap{{{3, x, y}}}};
}

TEST(DeathPlayTest, TheKilledPlayerFailsTheMissionRestartsFromTheCheckpointAndQuitsToTheStartMenu)
{
    tarn::test::InProcessSample run{"tarn_death"};
    ASSERT_TRUE(run.ready());

    enum Step
    {
        kStart,
        kWalkIn,
        kDies,
        kRestart,
        kBackInHall,
        kWalkAgain,
        kDiesAgain,
        kQuit,
        kDone
    };
    const char* names[] = {"start", "walk in", "dies", "restart", "back in hall", "walk again", "dies again", "quit", "done"};
    Step step = kStart;
    std::uint64_t stepFrame = 0;
    tarn::test::FrontEndTaps taps;
    std::string failure;
    // What was seen: the failure screen with its reason, the player after the restart.
    bool failedShown = false, failedFlag = false, hudPaused = false;
    std::string reason;
    float healthAfter = 0.f, maxHealth = 0.f, zAfter = 1e9f, zWalked = 0.f;
    // The objective the player died on and the one the restart begins with.
    int objectiveAtDeath = -1, objectiveAfter = -1;
    bool failedAfter = true, pausedAfter = true;
    bool quitToStart = false;
    int deaths = 0;

    const auto next = [&](Step to, std::uint64_t frame) { step = to, stepFrame = frame; };
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (step > kStart && step < kDone && frame > stepFrame + kPatience)
            {
                std::ostringstream out;
                out << "step \"" << names[step] << "\" waited too long (frame " << frame << ", top menu \""
                    << tarn::test::topMenu() << "\"";
                if (player)
                    out << ", player at z " << player->GetPosition().Z << " health " << player->m_health;
                out << ")";
                failure = out.str();
                step = kDone;
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing) && player)
                {
                    player->m_health = kWoundedHealth;
                    player->m_regenRate = 0.f;
                    platform::testing::playTaps(walkIn());
                    next(kWalkIn, frame);
                }
                break;
            case kWalkIn:
            case kWalkAgain:
                if (step == kWalkAgain && player)
                    zWalked = std::max(zWalked, player->GetPosition().Z);
                if (player && player->m_health <= 0.f)
                {
                    if (step == kWalkIn && world && world->GetObjectiveEngine())
                        objectiveAtDeath = world->GetObjectiveEngine()->GetCurrentObjectiveId();
                    ++deaths;
                    next(step == kWalkIn ? kDies : kDiesAgain, frame);
                }
                break;
            case kDies:
            case kDiesAgain:
                if (tarn::test::topMenu() == "menu_fail" && frame > stepFrame + 30)
                {
                    if (step == kDies)
                    {
                        failedShown = true;
                        failedFlag = world && world->IsMissionFailed();
                        hudPaused = gameplay && gameplay->IsPaused();
                        MenuManager* menus = MenuManager::s_instance;
                        MenuBase* menu = menus ? menus->GetMenuByName("menu_fail") : nullptr;
                        const char* text = menu ? menus->GetText("lblReason", menu->GetClip()) : nullptr;
                        reason = text ? text : "";
                        platform::testing::playTaps(tapOn(tarn::test::kFailRestartButton));
                        next(kRestart, frame);
                    }
                    else
                    {
                        platform::testing::playTaps(tapOn(tarn::test::kFailQuitButton));
                        next(kQuit, frame);
                    }
                }
                break;
            case kRestart:
                // The reload runs at a frame's start; the level plays again once the player lives.
                if (playing && player && player->m_health > 0.f && tarn::test::topMenu() != "menu_fail")
                    next(kBackInHall, frame);
                break;
            case kBackInHall:
                if (frame > stepFrame + 30)
                {
                    healthAfter = player ? player->m_health : 0.f;
                    maxHealth = player ? static_cast<float>(player->GetMaxHealthPoints()) : -1.f;
                    zAfter = player ? player->GetPosition().Z : 1e9f;
                    if (world && world->GetObjectiveEngine())
                        objectiveAfter = world->GetObjectiveEngine()->GetCurrentObjectiveId();
                    failedAfter = world && world->IsMissionFailed();
                    pausedAfter = gameplay && gameplay->IsPaused();
                    if (player)
                        player->m_health = kWoundedHealth;
                    player->m_regenRate = 0.f;
                    platform::testing::playTaps(walkIn());
                    next(kWalkAgain, frame);
                }
                break;
            case kQuit:
                if (!world && tarn::test::topMenu() == "menu_StartMenu")
                {
                    quitToStart = true;
                    next(kDone, frame);
                }
                break;
            case kDone:
                platform::testing::postExit();
                break;
            }
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure, "") << printed;
    ASSERT_EQ(step, kDone) << printed;

    // The death fails the mission: the HUD paused under the failure screen with its reason.
    EXPECT_TRUE(failedShown);
    EXPECT_TRUE(failedFlag);
    EXPECT_TRUE(hudPaused);
    EXPECT_EQ(reason, "You were killed.");
    // RESTART: back at the section's start in the hall, at full health, the mission on again,
    // and the stick walks the player into the gallery once more.
    EXPECT_GT(maxHealth, 0.f);
    EXPECT_EQ(healthAfter, maxHealth);
    EXPECT_LT(zAfter, kDoorZ);
    // The sample saves no checkpoint inside a section: the one restored is the section's start,
    // so the objectives begin again at the first ("Reach the gallery"), though he died on a
    // later one.
    EXPECT_GE(objectiveAtDeath, 1);
    EXPECT_EQ(objectiveAfter, 0);
    EXPECT_FALSE(failedAfter);
    EXPECT_FALSE(pausedAfter);
    EXPECT_GT(zWalked, kDoorZ);
    // QUIT, after the second death: the start menu.
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(quitToStart);
    EXPECT_EQ(printed.find("runtime error"), std::string::npos);
}

} // namespace
