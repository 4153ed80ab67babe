// The guard of the sample level told by its automat to step aside, then to retreat, in the
// running game in this process on the sample folder that tools/mkapp writes: each order's goal
// is one the instruction chose, and the guard walks there and stands. The door is opened first:
// a room nobody sees is not updated. (One run of the game per process.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectList.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"

namespace
{

using korin::core::vector3d;

constexpr std::uint64_t kMostFrames = 5000;
constexpr int kMoveFrames = 1200;
// The game's time a frame: the walks take as many frames however busy the machine.
constexpr std::uint32_t kFrameMs = 33;
// The guard's reach range (the sample's record).
constexpr float kReach = 40.f;

// One scripted move as it went.
struct Move
{
    int trigger = 0;
    vector3d<float> start, goal, end;
    bool ordered = false;
    bool done = false;
};

float flatDistance(const vector3d<float>& a, const vector3d<float>& b) { return std::hypot(a.X - b.X, a.Z - b.Z); }

TEST(CharacterScriptedMovesTest, TheGuardStepsAsideThenRetreatsToTheGoalsItsInstructionsChose)
{
    tarn::test::InProcessSample sample{"tarn_scripted_moves"};
    ASSERT_TRUE(sample.ready());

    enum Step
    {
        kStart,
        kOpenDoor,
        kOrder,
        kMoving,
        kDone
    };
    Step step = kStart;
    tarn::test::FrontEndTaps taps;
    Move moves[2];
    moves[0].trigger = 1;
    moves[1].trigger = 2;
    int current = 0, moveFrames = 0, standingFrames = 0, stillFrames = 0;
    bool lost = false;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            GameObjectList* objects = world && world->IsReallyStarted() ? world->GetGameObjectList() : nullptr;
            Character* guard = objects ? dynamic_cast<Character*>(objects->GetGameObjectByName("guard")) : nullptr;
            if (step >= kOpenDoor && step < kDone && !guard)
            {
                lost = true;
                step = kDone;
            }
            switch (step)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                    step = kOpenDoor;
                break;
            case kOpenDoor:
                // This run is about the scripted moves: the guard is kept out of the fight,
                // seeing no farther than a unit, so that the player it would see through the
                // open door leaves it calm and its stand takes the triggers.
                guard->m_visibilityDistanceSquared = 1.f;
                guard->m_alertVisibilityDistanceSquared = 1.f;
                if (GameObject* door = objects->GetGameObjectByName("door_hall"))
                    door->Trigger(nullptr, 0, nullptr);
                taps.WaitUntil(frame + 30);
                step = kOrder;
                break;
            case kOrder:
                // Each order is given to a guard standing still: on a loaded machine a frame is
                // longer, and a guard still walking (into his cover, or settling from the last
                // move) would carry the place its goal is measured from away from the start.
                stillFrames = guard->IsMoving() ? 0 : stillFrames + 1;
                if (stillFrames < 10)
                    break;
                stillFrames = 0;
                moves[current].start = guard->GetPosition();
                // The instructions draw the side of the step aside and of the retreat: seeded
                // here, they draw the same whatever the level drew before. (Drawn otherwise, the
                // guard may step aside along the wall to the vault and retreat sideways into it:
                // the nearest open tile then stands in for a goal beyond the wall.)
                std::srand(1);
                guard->Trigger(nullptr, moves[current].trigger, nullptr);
                moveFrames = standingFrames = 0;
                step = kMoving;
                break;
            case kMoving:
            {
                Move& move = moves[current];
                const bool going = guard->GetActiveCommand() == GetConstant(8, 4);
                if (going && !move.ordered)
                {
                    move.ordered = true;
                    move.goal = guard->m_objectivePosition;
                }
                // Done once the order ended and the walk has blended into the stand.
                if (move.ordered && !going && ++standingFrames > 30)
                {
                    move.done = true;
                    move.end = guard->GetPosition();
                }
                ++moveFrames;
                if (move.done || moveFrames > kMoveFrames)
                {
                    if (!move.done)
                        move.end = guard->GetPosition();
                    step = ++current < 2 ? kOrder : kDone;
                }
                break;
            }
            case kDone:
                platform::testing::postExit();
                break;
            }
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(sample, printed), 0);
    ASSERT_EQ(step, kDone) << printed;
    EXPECT_FALSE(lost);
    // Stepping aside goes 200 to a side, retreating 100 back and up to 100 to a side (up to
    // 141.4 away; a few units more when the guard still settles from its walk as the order
    // comes, measured from where it stood at the trigger).
    const float offsets[2][2] = {{199.f, 201.f}, {95.f, 150.f}};
    for (int i = 0; i < 2; ++i)
    {
        const Move& move = moves[i];
        SCOPED_TRACE(i == 0 ? "step aside" : "retreat");
        ASSERT_TRUE(move.ordered);
        EXPECT_TRUE(move.done);
        const float chosen = flatDistance(move.start, move.goal);
        EXPECT_GE(chosen, offsets[i][0]);
        EXPECT_LE(chosen, offsets[i][1]);
        EXPECT_LE(flatDistance(move.end, move.goal), kReach)
            << "from " << move.start.X << "," << move.start.Z << " to " << move.goal.X << "," << move.goal.Z
            << " ended at " << move.end.X << "," << move.end.Z;
    }
}

} // namespace
