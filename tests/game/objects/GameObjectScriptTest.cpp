// Script instructions of level objects and trigger zones, in a world without a scene.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/objects/SpawnPointMP.h"
#include "game/characters/Character.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/StringMgr.h"
#include "game/world/World.h"
#include "tools/writers/LanguageWriter.h"
#include "tests/game/objects/ScriptFixture.h"
#include "tests/support/RecordingSynchronizer.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

// A floor hit just below, on the floor of that index.
PhysicalMap::CollisionResult floorHit(int index)
{
    // Type, distance and index are filled in by hand, the rest keeps what CollisionResult starts
    // with. The index is what tells one floor from another in the zone tests below: floorHit(0)
    // and floorHit(1) differ in nothing else.
    PhysicalMap::CollisionResult floor;
    floor.type = PhysicalMap::k_hitFloor;
    floor.distance = 1.f;
    floor.index = index;
    return floor;
}

// ---- script instructions

TEST_F(ScriptTest, TriggerInstructionsSetTheirBitOnTheObjectOrTheTarget)
{
    // The bit is a bit number, not a mask: 7 stands for 1u << 7, which is 128.
    struct Case
    {
        int index;
        bool onTarget;
        std::uint32_t bit;
    };
    const Case cases[] = {{317, false, 0}, {318, false, 0}, {319, false, 1}, {325, false, 7},
                          {328, true, 0},  {329, true, 0},  {336, true, 7}};
    // Each row makes its own pair of objects. The masks are compared whole, so a bit left over
    // from an earlier row would fail the next one: 318 leaves 1, while 319 must give exactly 2.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        Listener* self = listener("self");
        Listener* target = listener("target");
        self->SetTarget(target);
        self->ProcessScriptInstruction(instruction(c.index), 0);
        EXPECT_EQ((c.onTarget ? target : self)->GetTriggers(), 1u << c.bit);
        // The other object of the pair must stay untouched, which tells an instruction meant for
        // the target from one that triggers both.
        EXPECT_EQ((c.onTarget ? self : target)->GetTriggers(), 0u);
        if (c.onTarget)
        {
            // The target must learn who triggered it: the object that ran the instruction, not the
            // target itself.
            EXPECT_EQ(target->GetUser(), self);
        }
    }
}

// A character that records the match objectives it is asked to perform.
class ObjectiveCharacter : public Character
{
public:
    bool CaptureFlag() override { return note("capture"); }
    bool RescueFlag() override { return note("rescue"); }
    bool ReturnFlag() override { return note("return"); }
    bool CancelReturnFlag() override { return note("cancel return"); }
    bool StartDefuseBomb() override { return note("start defuse"); }
    bool CancelDefuseBomb() override { return note("cancel defuse"); }
    // Writes the action down and reports success, so that the caller sees each objective as
    // carried out. The overrides share it, and the order of calls is kept.
    bool note(const char* action)
    {
        Actions.push_back(action);
        return true;
    }
    std::vector<std::string> Actions;
};

// Runs each instruction three times on the same zone, with no triggerer, with an object that is no
// character, and with a character, and expects the last run alone to have an effect.
TEST_F(ScriptTest, MatchObjectiveInstructionsActOnTheTriggeringCharacter)
{
    const struct
    {
        int index;
        const char* action;
    } cases[] = {{45, "capture"},      {192, "rescue"},      {206, "return"},
                 {44, "cancel return"}, {276, "start defuse"}, {43, "cancel defuse"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        Listener* zone = listener("zone");
        ObjectiveCharacter player;
        // Without a triggerer, or with one that is no character, nobody acts.
        zone->ProcessScriptInstruction(instruction(c.index), 0);
        // The third argument is the triggerer. A crate there gives the zone a triggerer that isn't
        // null and still can't perform an objective.
        zone->Trigger(zone, 1, listener("crate"));
        zone->ProcessScriptInstruction(instruction(c.index), 0);
        zone->Trigger(zone, 1, &player);
        zone->ProcessScriptInstruction(instruction(c.index), 0);
        // The list must hold exactly one entry, so an instruction that acted twice, or that called
        // a second objective along with its own, would fail here too.
        EXPECT_EQ(player.Actions, std::vector<std::string>{c.action});
    }
}

// These instructions work on the target of the object that runs them. With none set they must
// neither fail nor fall back on the object itself, so it is self that is checked for changes.
TEST_F(ScriptTest, TargetInstructionsDoNothingWithoutATarget)
{
    Listener* self = listener("self");
    for (const int index : {6, 68, 257, 130, 236, 345, 328, 351, 358, 356, 306, 307, 30, 137, 264})
    {
        SCOPED_TRACE(index);
        // One object serves all the indices, so whatever an instruction changed would show right
        // after it, under the index named in the trace. The argument 3 is not zero, so that a
        // trigger or a flag change would leave something to see.
        self->ProcessScriptInstruction(instruction(index), 3);
        EXPECT_EQ(self->GetTriggers(), 0u);
        EXPECT_TRUE(self->IsActive());
        EXPECT_FALSE(self->IsUnspawned());
        EXPECT_EQ(self->GetPosition(), vector3d<float>());
    }
}

// With an empty target list 337 goes to the single target; once the list has entries it triggers
// each of them. The argument is passed on as the trigger id.
TEST_F(ScriptTest, TriggerEveryEntryOrTheTargetOrOneRandomEntry)
{
    Listener* self = listener("self");
    Listener* a = listener("a");
    Listener* b = listener("b");
    Listener* alone = listener("alone");
    self->SetTarget(alone);
    self->ProcessScriptInstruction(instruction(337), 4);
    EXPECT_EQ(alone->received, std::vector<int>{4});

    GameObject* const entries[] = {a, b};
    self->CopyTargetList(entries, 2);
    self->ProcessScriptInstruction(instruction(337), 5);
    EXPECT_EQ(a->received, std::vector<int>{5});
    EXPECT_EQ(b->received, std::vector<int>{5});
    self->ProcessScriptInstruction(instruction(338), 6);
    // 338 picks its entry at random, so the test adds up both. After 337 each holds one trigger, 1
    // + 1, and a single further one makes 3 whichever entry was drawn.
    EXPECT_EQ(a->received.size() + b->received.size(), 3u);
}

// The argument of 226, 343 and 205 is a mask of flags, not a flag's number. 226 sets those bits,
// 343 clears them, and 205 gives them the value they have in the initial mask, leaving other bits
// alone.
TEST_F(ScriptTest, FlagInstructionsSetClearAndRestoreTheInitialMask)
{
    struct Case
    {
        const char* what;
        std::uint32_t initial;
        std::uint32_t now;
        int index;
        std::uint32_t after;
    };
    const std::uint32_t f3 = flag(3);
    const std::uint32_t on = flag(0);
    // Bit 0 is on in each row and must survive. For 205 both directions count: with bit 3 in the
    // initial mask but not in the current one it is set, and with bit 3 in the current mask alone
    // it is cleared.
    const Case cases[] = {
        {"set", on, on, 226, on | f3},
        {"clear", on | f3, on | f3, 343, on},
        {"restore at the initial value: set", on | f3, on | f3, 205, on | f3},
        {"restore at the initial value: clear", on, on, 205, on},
        {"restore a cleared flag", on | f3, on, 205, on | f3},
        {"restore a set flag", on, on | f3, 205, on},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Thing* self = add("self");
        self->SetInitialFlags(c.initial);
        // The current mask is written last, so that it holds the row's value when the instruction
        // runs, whatever setting the initial mask did to it.
        self->SetFlags(static_cast<int>(c.now));
        self->ProcessScriptInstruction(instruction(c.index), static_cast<int>(f3));
        EXPECT_EQ(static_cast<std::uint32_t>(self->GetFlags()), c.after);
    }
}

// One run through instructions that build on each other: the order matters, because later steps
// use up the target, the list and finally the object itself.
TEST_F(ScriptTest, ObjectInstructionsActOnTheObjectTheTargetAndTheTargetList)
{
    Listener* self = listener("self");
    Listener* target = listener("target");
    Listener* entry = listener("entry");
    GameObject* const entries[] = {entry};
    self->CopyTargetList(entries, 1);
    self->SetTarget(target);

    self->ProcessScriptInstruction(instruction(68), 0);
    EXPECT_FALSE(target->IsActive());
    EXPECT_EQ(target->GetUser(), self);
    self->ProcessScriptInstruction(instruction(69), 0);
    EXPECT_FALSE(entry->IsActive());
    self->ProcessScriptInstruction(instruction(67), 0);
    EXPECT_FALSE(self->IsActive());
    // Self is inactive at this point and yet has to carry out the instruction, otherwise a script
    // could not switch its own object back on.
    self->ProcessScriptInstruction(instruction(0), 0);
    EXPECT_TRUE(self->IsActive());

    // 236 and 345 are the counterparts of 226 and 343 for the target: the same mask as argument,
    // but the target's flags change.
    self->ProcessScriptInstruction(instruction(236), static_cast<int>(flag(5)));
    EXPECT_TRUE(target->GetFlags() & flag(5));
    self->ProcessScriptInstruction(instruction(345), static_cast<int>(flag(5)));
    EXPECT_FALSE(target->GetFlags() & flag(5));

    // Puts bit 2 into the triggers first, so that 55 has something to clear.
    self->Trigger(self, 2, nullptr);
    self->ProcessScriptInstruction(instruction(55), 0);
    EXPECT_EQ(self->GetTriggers(), 0u);
    self->ProcessScriptInstruction(instruction(54), 0);
    EXPECT_EQ(self->GetTargetCount(), 0);
    // The target has to be unspawned before 53 drops it. After that self has no target left for
    // 351 to act on.
    self->ProcessScriptInstruction(instruction(351), 0);
    EXPECT_TRUE(target->IsUnspawned());
    self->ProcessScriptInstruction(instruction(53), 0);
    EXPECT_EQ(self->GetTarget(), nullptr);
    self->ProcessScriptInstruction(instruction(350), 0);
    EXPECT_TRUE(self->IsUnspawned());
}

// Covers the choice 358 makes between a warp spread over time and a jump within the call, by
// distance and by argument.
TEST_F(ScriptTest, WarpToTheTargetIsTimedWhenNearAndAJumpOtherwise)
{
    struct Case
    {
        const char* what;
        float distance;
        int arg;
        bool timed;
        int duration;
    };
    // Within k_warpNear an argument of 0 means the default time, a positive one is the time itself
    // (300 gives 300), and −1 asks for a jump. One unit beyond k_warpNear the object jumps
    // although the argument 0 would have meant a timed warp.
    const Case cases[] = {
        {"near, default time", 100.f, 0, true, script::k_warpMs},
        {"near, own time", 100.f, 300, true, 300},
        {"near, jump asked", 100.f, -1, false, 0},
        {"far", script::k_warpNear + 1.f, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Listener* self = listener("self");
        Listener* target = listener("target", {c.distance, 0.f, 0.f});
        // A rotation other than the object's own, so that the jump can be seen to take over the
        // target's heading as well as its place.
        target->SetRotation({0.f, 1.f, 0.f});
        self->SetTarget(target);
        self->ProcessScriptInstruction(instruction(358), c.arg);
        if (c.timed)
        {
            // An elapsed time of 0 says the warp has begun, −1 that none is running. No frame is
            // run in between, so the object still stands at its start while WarpTo already holds
            // the goal.
            EXPECT_EQ(self->GetWarpElapsed(), 0);
            EXPECT_EQ(self->WarpDuration(), c.duration);
            EXPECT_EQ(self->WarpTo(), target->GetPosition());
            EXPECT_EQ(self->GetPosition(), vector3d<float>());
        }
        else
        {
            EXPECT_EQ(self->GetPosition(), target->GetPosition());
            EXPECT_EQ(self->GetRotation(), target->GetRotation());
            EXPECT_EQ(self->GetWarpElapsed(), -1);
        }
    }
}

// 114 would make self follow its target, and 306 the target follow self. Neither object has a 3D
// object here, so both must be left without a leader.
TEST_F(ScriptTest, FollowingInstructionsNeedA3DObjectAndCanBeCleared)
{
    Listener* self = listener("self");
    Listener* target = listener("target");
    self->SetTarget(target);
    // Objects without a 3D object are refused as followers.
    self->ProcessScriptInstruction(instruction(114), 0);
    EXPECT_EQ(self->GetFollowObject(), nullptr);
    self->ProcessScriptInstruction(instruction(306), 0);
    EXPECT_EQ(target->GetFollowObject(), nullptr);
    // 58/290 clears the leader without anything else.
    self->SetFollow(target);
    // The leader was given by calling SetFollow directly, which bypasses the refusal of the
    // instructions above, so there is one to clear.
    self->ProcessScriptInstruction(instruction(290), 0);
    EXPECT_EQ(self->GetFollowObject(), nullptr);
}

// An identifier is the value held in the instruction table, which instruction() looks up by index.
// The bare numbers 0 and −1 are therefore identifiers themselves, not indices.
TEST_F(ScriptTest, UnknownIdentifiersAndNoOpsChangeNothing)
{
    Listener* self = listener("self");
    // Two kinds of input share the loop: values that should match no row, and three rows (339,
    // 184, 247) that are known but must leave the object as it was.
    for (const int id : {instruction(399) + 1, 0, -1, instruction(339), instruction(184), instruction(247)})
    {
        SCOPED_TRACE(id);
        self->ProcessScriptInstruction(id, 1);
        EXPECT_EQ(self->GetTriggers(), 0u);
        EXPECT_TRUE(self->IsActive());
        // Flag 0 is the one a listener starts with, so this compares the entire mask with its
        // starting value.
        EXPECT_EQ(self->GetFlags(), static_cast<int>(flag(0)));
    }
    // A lookup that finds nothing answers −1, which can't be mistaken for index 0, a real
    // instruction.
    EXPECT_EQ(GameObject::FindScriptInstruction(instruction(399) + 1), -1);
}

// Keeps what the object asked of the sound manager.
class ScriptSound : public SoundManager
{
public:
    // One request to play or to stop. The two share a record, told apart by the stop field, so
    // that a single list keeps them in order.
    struct Call
    {
        int id;
        bool loop;
        bool farFlag;
        int fadeMs;
        bool stop;
        // The defaulted comparison covers each field, so a row can be checked against a recorded
        // call in one step.
        bool operator==(const Call&) const = default;
    };
    int PlayEx(int id, const korin::core::vector3d<float>*, bool loop, float, float, int fadeInMs, bool farFlag, void*,
               int) override
    {
        calls.push_back({id, loop, farFlag, fadeInMs, false});
        return 1;
    }
    // A stop has neither loop nor distance flag. Both are recorded as false, and the rows for 294
    // and 295 have to say the same.
    void Stop(int id, int fadeOutMs) override { calls.push_back({id, false, false, fadeOutMs, true}); }
    std::vector<Call> calls;
};

TEST_F(ScriptTest, SoundInstructionsPlayAndStopWithTheirLoopFadeAndDistance)
{
    struct Case
    {
        int index;
        ScriptSound::Call call;
    };
    // The fields run id, loop, farFlag, fade, stop. 177 and 174 differ in the distance flag alone,
    // 175 and 176 in the fade-in of 1,000 ms, 294 and 295 in the fade-out of 1,000 ms.
    const Case cases[] = {
        {177, {9001, false, false, 0, false}}, {174, {9001, false, true, 0, false}},
        {175, {9001, true, false, 0, false}},  {176, {9001, true, false, 1000, false}},
        {294, {9001, false, false, 0, true}},  {295, {9001, false, false, 1000, true}},
    };
    ScriptSound sound;
    // The instructions reach the sound manager through this static pointer, so the recorder takes
    // its place for the length of the test.
    SoundManager::s_instance = &sound;
    Listener* self = listener("self");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // Emptied for each row, so that the size of 1 below speaks of this instruction alone.
        sound.calls.clear();
        self->ProcessScriptInstruction(instruction(c.index), 9001);
        ASSERT_EQ(sound.calls.size(), 1u);
        EXPECT_EQ(sound.calls[0], c.call);
    }
    // The recorder lives in this function, so the pointer has to be cleared before it goes out of
    // scope.
    SoundManager::s_instance = nullptr;
}

// The failure has to be entered in the world even when there is no screen to show it on.
TEST_F(ScriptTest, MissionFailureWithoutTheFailMenuStillFails)
{
    Listener* self = listener("self");
    ASSERT_FALSE(Level->IsMissionFailed());
    // Menus without "menu_fail": a missing menu is no failure of its own, nothing is said of it.
    MenuManager menus;
    testing::internal::CaptureStdout();
    // The argument −1 names no fail reason.
    self->ProcessScriptInstruction(instruction(109), -1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("menu_fail"), std::string::npos) << log;
    EXPECT_TRUE(Level->IsMissionFailed());
    // 224 stores the text id without failing the mission; the failure itself is the work of 109.
    self->ProcessScriptInstruction(instruction(224), 3);
    EXPECT_EQ(Level->GetFailTextId(), 3);
}

// Menus that record what the failure screen is given.
class FailMenus : public MenuManager
{
public:
    // Hands out the menu for one name and null for others, a null name included. The test compares
    // this same address with what PushMenu receives.
    MenuBase* GetMenuByName(const char* name) override
    {
        return name && std::string(name) == "menu_fail" ? &Fail : nullptr;
    }
    void SetText(const char* name, const char* text, reel::character*, bool) override
    {
        // Takes note of the reason label alone. A null text is stored as "(null)", so that it can
        // be told from an empty one and from "(not set)", which means that the label was not
        // written at all.
        if (name && std::string(name) == "lblReason")
            Reason = text ? text : "(null)";
    }
    void PushMenu(MenuBase* menu) override { Pushed = menu; }

    MenuBase Fail{"menu_fail"};
    std::string Reason = "(not set)";
    MenuBase* Pushed = nullptr;
};

// The world's fail reasons, as its descriptor gives them.
struct FailReasons : World
{
    // The member pointer is formed through the derived type, which is how C++ grants access to a
    // protected member. Its type is still a member of World, so it can be applied to any World; no
    // FailReasons object is needed.
    static void Set(World& world, std::vector<int> reasons) { world.*(&FailReasons::m_failReasons) = reasons; }
};

// The failure screen shows the world's fail reason: the one the instruction names, or, given
// none (−1), the one a script set before; without any, nothing.
TEST_F(ScriptTest, TheFailureScreenShowsTheWorldsFailReason)
{
    StringMgr strings(0);
    // One table with two texts, which get the ids 0 and 1 in the order given. The check on
    // GetString(1) below makes sure of that before the rows rely on it.
    std::string language = buildLanguageFile({{"fail", {{"KILLED", "killed"}, {"FELL", "fell"}}}});
    BufferStream buffer(0, static_cast<int>(language.size()), language.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    strings.LoadTables(stream);
    ASSERT_STREQ(strings.GetString(1), "fell");
    // Maps a fail reason to a string id. Here both are the same number: reason 1 gives id 1, which
    // gives "fell".
    FailReasons::Set(*Level, {0, 1});
    Listener* self = listener("self");
    struct Row
    {
        const char* what;
        int before;
        int arg;
        std::string reason;
    };
    // A reason in the argument is used as it is. With −1 the one set before counts, and with −1 in
    // both places the label must be written with an empty text, not left at "(not set)".
    const Row rows[] = {
        {"the reason the instruction names", -1, 1, "fell"},
        {"the reason a script set before", 1, -1, "fell"},
        {"no reason at all", -1, -1, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Nothing is handed these menus; the test counts on their being made to put them in use. A
        // new set for each row also brings Reason and Pushed back to their starting values.
        FailMenus menus;
        // Takes back the failure of the row before, so that the check below sees a new one. The
        // row's earlier reason is set after it, so that this call can't overwrite it.
        Level->FailMission(false, -1);
        Level->SetFailTextId(row.before);
        self->ProcessScriptInstruction(instruction(109), row.arg);
        EXPECT_TRUE(Level->IsMissionFailed());
        EXPECT_EQ(menus.Pushed, &menus.Fail);
        EXPECT_EQ(menus.Reason, row.reason);
    }
}

// Both spawning instructions are given a metatype just below the range, just above it and far
// above it. The object list must keep its length, and nothing may be logged about it.
TEST_F(ScriptTest, SpawningAMetatypeOutsideTheFileDoesNothing)
{
    Listener* self = listener("self");
    Listener* target = listener("target");
    self->SetTarget(target);
    const int before = static_cast<int>(list().GetMetatypeCount());
    // Valid metatypes run from 0 to the count less one, so the count itself is the first value too
    // high.
    for (const int metatype : {-1, before, before + 100})
        for (const int index : {262, 264})
        {
            SCOPED_TRACE(testing::Message() << index << " metatype " << metatype);
            int count = 0;
            // FillList is called for the number it leaves in count; no array is passed for the
            // objects. The same call after the instruction gives the number to compare with.
            list().FillList(nullptr, 1000, nullptr, count, true);
            testing::internal::CaptureStdout();
            self->ProcessScriptInstruction(instruction(index), metatype);
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(log.find("metatype"), std::string::npos) << log;
            int after = 0;
            list().FillList(nullptr, 1000, nullptr, after, true);
            EXPECT_EQ(after, count);
        }
}

// Instructions whose effect lies in the world instead of in the object. Each group changes a value
// and then changes it back, or starts from a value that the effect has to alter.
TEST_F(ScriptTest, WorldInstructionsSetCutsceneSpeedMusicAndAirStrike)
{
    Listener* self = listener("self");
    // A cutscene id of 0 starts nothing, so self must not become the object the cutscene follows.
    self->ProcessScriptInstruction(instruction(275), 0);
    EXPECT_NE(Level->GetCutsceneFollow(), self);
    self->ProcessScriptInstruction(instruction(275), 4);
    EXPECT_EQ(Level->GetCutsceneId(), 4);
    EXPECT_EQ(Level->GetCutsceneFollow(), self);
    // 96 ends the cutscene by dropping both the id and the object followed. Without the second,
    // the world would go on pointing at self.
    self->ProcessScriptInstruction(instruction(96), 0);
    EXPECT_EQ(Level->GetCutsceneId(), 0);
    EXPECT_EQ(Level->GetCutsceneFollow(), nullptr);

    struct Music
    {
        int arg;
        bool scripted;
        bool combat;
    };
    // 2 stands for scripted music, 1 for combat music and 0 for neither. The order makes each step
    // also end the mode before it: going from 2 to 1 must switch the scripted mode off.
    for (const Music m : {Music{2, true, false}, Music{1, false, true}, Music{0, false, false}})
    {
        self->ProcessScriptInstruction(instruction(216), m.arg);
        EXPECT_EQ(Level->IsScriptedMusicMode(), m.scripted) << m.arg;
        EXPECT_EQ(Level->IsCombatMusicMode(), m.combat) << m.arg;
    }
    self->ProcessScriptInstruction(instruction(217), 1);
    EXPECT_TRUE(Level->IsAirStrikeSelected());
    self->ProcessScriptInstruction(instruction(217), 0);
    EXPECT_FALSE(Level->IsAirStrikeSelected());
    // Starts from 3, so that the reset to 0 by 218 can be seen.
    Level->GetLevelStats().m_airStrikes = 3;
    self->ProcessScriptInstruction(instruction(218), 0);
    EXPECT_EQ(Level->GetLevelStats().m_airStrikes, 0);
}

// The ally's health as 207 remembered it comes back at 233, after the ally was hurt.
TEST_F(ScriptTest, TheAllyGetsBackTheHealthTheWorldRemembered)
{
    Listener* self = listener("self");
    Character ally(game::ClassCharacter, nullptr, *Level);
    ally.m_characterFlags = static_cast<std::uint32_t>(game::characterFlag(2));
    ally.m_health = 80.f;
    self->SetTarget(&ally);
    self->ProcessScriptInstruction(instruction(207), 0);
    // 80 less 45 leaves 35, checked before the restore so that 233 really has something to bring
    // back.
    ally.DamageHealth(self, 45.f, 0);
    ASSERT_FLOAT_EQ(ally.m_health, 35.f);
    self->ProcessScriptInstruction(instruction(233), 0);
    EXPECT_FLOAT_EQ(ally.m_health, 80.f);
    // Giving the health back doesn't use up the remembered value: it is still 80 afterwards.
    EXPECT_FLOAT_EQ(Level->GetAllyHealth(), 80.f);
}

// A button of the HUD that catches touches on a 40 × 40 square round its place.
class ScriptButton : public HUDControl
{
public:
    // Sets by hand what a button would otherwise get from its data: the name it is found by, its
    // place and its touch square.
    ScriptButton(HUDEngine& engine, HUDControl* parent, const char* name, float x) : HUDControl(-1, engine, parent)
    {
        m_name = ownedName(name);
        m_canChangeTouchMapping = true;
        m_defaultPosition = Point(x, 50.f);
        SetTouchDetectionZoneSize(40.f, 40.f);
    }
};

// The HUD whose sprite layer holds the buttons the instructions name, side by side.
class ButtonHud : public Hud
{
public:
    static constexpr const char* k_names[] = {"airstrike_selector", "tank_grenade_fire", "ExitTurret"};
    // Builds a root control with one button per name and pushes it once its children are in place.
    // The places are 100 apart and a touch square reaches 20 to either side, so at 50 and 150 they
    // cover 30–70 and 130–170 and can't overlap.
    ButtonHud()
    {
        m_hudEngine = new HUDEngine();
        auto* root = new HUDControl(-1, *m_hudEngine, nullptr);
        float x = 50.f;
        for (const char* name : k_names)
        {
            root->AddChild(*new ScriptButton(*m_hudEngine, root, name, x));
            x += 100.f;
        }
        m_hudEngine->Push(root);
    }
    // The control a touch at the button's centre reaches; null when none catches it.
    HUDControl* touchAt(const HUDControl& button) const
    {
        // Asks the root, not the button, so the answer depends on what the whole layer would do
        // with a touch at that spot.
        return m_hudEngine->GetRoot()->CollideTouchPoint(button.GetAbsolutePosition(), false);
    }
};

// Each HUD button row turns its button on (shown, catching touches) or off (hidden, and no
// longer catching them), whatever state it was in before.
TEST_F(ScriptTest, HudButtonInstructionsShowOrSilenceTheirButton)
{
    Player player(*Level);
    // The player and the HUD belong to this test, while the instructions find them through the
    // world and the Gameplay instance. Both pointers are put back at the end, before the objects
    // they lead to are gone.
    Level->m_mainCharacter = &player;
    ButtonHud hud;
    RecordingMatchPlay play;
    play.TheHud = &hud;
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    Listener* self = listener("self");
    // For 256 it is the value 1 that turns the button on; 2 turns it off just as 0 does. 148 is
    // listed with 0 alone and turns its button off.
    const struct
    {
        int index, arg;
        const char* button;
        bool on;
    } rows[] = {
        {217, 1, "airstrike_selector", true}, {217, 0, "airstrike_selector", false},
        {256, 1, "tank_grenade_fire", true},  {256, 0, "tank_grenade_fire", false},
        {256, 2, "tank_grenade_fire", false}, {148, 0, "ExitTurret", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "58/" << row.index << " with " << row.arg);
        HUDControl* button = hud.GetHUDEngine()->FindControlByName(row.button);
        ASSERT_NE(button, nullptr);
        // Each row runs from both states. An instruction that did nothing would pass from the
        // state it is meant to reach, but fail from the other.
        for (const bool before : {false, true})
        {
            if (before)
                hud.ActivateButton(button, true);
            else
                hud.DesactivateButton(button, false);
            self->ProcessScriptInstruction(instruction(row.index), row.arg);
            EXPECT_EQ(button->IsActive(), row.on);
            EXPECT_EQ(button->IsVisible(), row.on);
            // As the touch squares lie apart, no neighbour can catch the touch when this button is
            // off, so null is the right answer then.
            EXPECT_EQ(hud.touchAt(*button), row.on ? button : nullptr);
        }
    }
    Gameplay::s_instance = previous;
    Level->m_mainCharacter = nullptr;
}

class ScriptOrderTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        // 58/67 (deactivate) holds the value of 58/0 (activate); 58/318 that of 58/0 too.
        Overrides = {{67, instruction(0)}, {318, instruction(0)}};
        // The overrides have to be in place before this call, as the fixture's set-up makes use of
        // them.
        ScriptTest::SetUp();
    }
};

// Three rows hold one value, and the lookup must settle on index 0. The two others would show
// themselves: 67 would leave the object inactive and 318 would set trigger bit 0.
TEST_F(ScriptOrderTest, TheEarlierRowWinsWhenTwoIndicesHoldTheSameValue)
{
    Listener* self = listener("self");
    // Clears the active flag, so that the object has to be switched on by the instruction to pass.
    self->SetFlags(0);
    EXPECT_EQ(GameObject::FindScriptInstruction(instruction(0)), 0);
    self->ProcessScriptInstruction(instruction(0), 0);
    EXPECT_TRUE(self->IsActive());
    EXPECT_EQ(self->GetTriggers(), 0u);
}

// ---- trigger zones

TEST_F(ScriptTest, AnEleventhBoxIsRefused)
{
    // The zone comes with one box of its own, hence the loop from 1: it adds k_maxZones − 1 more,
    // which fills the zone.
    Zone* z = zone({});
    for (int i = 1; i < TriggerZone::k_maxZones; ++i)
        EXPECT_TRUE(z->AddZone({0.f, 0.f, 0.f, 1.f, 1.f, 1.f}, false));
    EXPECT_FALSE(z->AddZone({0.f, 0.f, 0.f, 1.f, 1.f, 1.f}, false));
    // The refused box must not be counted either.
    EXPECT_EQ(z->GetNumZones(), TriggerZone::k_maxZones);
}

// Tiles are 100 units wide. Each edge in x and z goes out to its tile's border and then one unit
// back in, so that the box doesn't touch the next tile; y stays as it is. In x, 30 to 180 becomes
// 0 to 200 and then 1 to 199.
TEST_F(ScriptTest, FillTileWidensToWholeTilesOneUnitInside)
{
    aabbox3d<float> box(30.f, 0.f, 250.f, 180.f, 50.f, 400.f);
    TriggerZone::FillTile(box);
    EXPECT_EQ(box.MinEdge, vector3d<float>(1.f, 0.f, 201.f));
    // A maximum right on a border belongs to the tile beyond it: 400 falls in the tile from 400 to
    // 500 and gives 499.
    EXPECT_EQ(box.MaxEdge, vector3d<float>(199.f, 50.f, 499.f));
    // Below zero the rounding has to go down, not toward zero: −30 lies in the tile from −100 to
    // 0, which gives −99. The maximum 0 in z already belongs to the tile from 0 to 100 and gives
    // 99.
    aabbox3d<float> negative(-30.f, 0.f, -100.f, -1.f, 5.f, 0.f);
    TriggerZone::FillTile(negative);
    EXPECT_EQ(negative.MinEdge, vector3d<float>(-99.f, 0.f, -99.f));
    EXPECT_EQ(negative.MaxEdge, vector3d<float>(-1.f, 5.f, 99.f));
}

// In this mode, the last argument of the zone, the target is told when the group becomes complete
// and when it stops being so, not of each guard. The guards start at 500, outside the box.
TEST_F(ScriptTest, AllInsideModeFiresAtTheLastEntryAndTheFirstExit)
{
    Listener* target = listener("door");
    Listener* guards[3] = {listener("guard1", {500.f, 0.f, 0.f}), listener("guard2", {500.f, 0.f, 0.f}),
                           listener("guard3", {500.f, 0.f, 0.f})};
    Zone* z = zone({{"guard"}, {"door"}, 1, true});
    ASSERT_EQ(z->GetTestedCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        guards[i]->SetPosition({0.f, 10.f, 0.f});
        z->Update(16);
        EXPECT_EQ(target->received.size(), i == 2 ? 1u : 0u) << "entry " << i;
    }
    // From three inside to two the group is no longer complete, which fires. From two to one it
    // was already broken, so the next exit is counted without a trigger.
    guards[1]->SetPosition({500.f, 0.f, 0.f});
    z->Update(16);
    EXPECT_EQ(target->received.size(), 2u);
    guards[0]->SetPosition({500.f, 0.f, 0.f});
    z->Update(16);
    EXPECT_EQ(target->received.size(), 2u);
    EXPECT_EQ(z->GetNumObjectsInZone(), 1);
}

// An id such as 3 is sent as it stands for entries and exits alike. With −1 or 9 the number of
// objects inside is sent in its place.
TEST_F(ScriptTest, TriggerIdOrTheCountInsideIsSent)
{
    struct Case
    {
        int triggerId;
        std::vector<int> sent;
    };
    // Four events per row: a enters, b enters, a leaves, b leaves. The count after each is 1, 2,
    // 1, 0.
    const Case cases[] = {{3, {3, 3, 3, 3}}, {-1, {1, 2, 1, 0}}, {9, {1, 2, 1, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.triggerId);
        Listener* target = listener("lift");
        Listener* a = listener("crate_a", {500.f, 0.f, 0.f});
        Listener* b = listener("crate_b", {500.f, 0.f, 0.f});
        Zone* z = zone({{"crate_"}, {"lift"}, c.triggerId});
        a->SetPosition({0.f, 1.f, 0.f});
        z->Update(16);
        b->SetPosition({10.f, 1.f, 10.f});
        z->Update(16);
        a->SetPosition({500.f, 0.f, 0.f});
        z->Update(16);
        b->SetPosition({500.f, 0.f, 0.f});
        z->Update(16);
        EXPECT_EQ(target->received, c.sent);
        EXPECT_EQ(z->GetTriggerTarget(z->GetTriggerTargetCount() - 1), z);
        // The zone triggers itself too.
        EXPECT_NE(z->GetTriggers(), 0u);
        // The next row makes objects of the same names. Unspawned ones don't count as inside, so
        // these can't disturb its numbers. The casts give the list one common element type.
        for (GameObject* o : {static_cast<GameObject*>(target), static_cast<GameObject*>(a),
                              static_cast<GameObject*>(b), static_cast<GameObject*>(z)})
            o->Unspawn(false);
    }
}

TEST_F(ScriptTest, EntriesAndExitsAtTheBordersAndOnUnspawnWithOneBoxOrTwo)
{
    // An update fires an entry for each watched object come over the box (its borders are
    // outside) and an exit for each gone from it or unspawned over it, in the list's order; a
    // second copy of the box changes nothing.
    Listener* lamp = listener("lamp");
    Listener* bell = listener("bell");
    // A place well outside the box, which reaches 100 to each side in x and z.
    const vector3d<float> far(500.f, 0.f, 0.f);
    Listener* crates[4] = {listener("crate_0", far), listener("crate_1", far), listener("crate_2", far),
                           listener("crate_3", far)};
    Zone* one = zone({{"crate_"}, {"lamp"}}, "zone_one");
    Zone* two = zone({{"crate_"}, {"bell"}}, "zone_two");
    // An object in both boxes of the second zone must still count once.
    ASSERT_TRUE(two->AddZone(two->GetZone(0), false));
    struct Step
    {
        vector3d<float> at[4];
        bool unspawnLast;
        int inside;
    };
    // Step 1 has crates 0 and 3 inside, as 1 and 2 stand on a border at 100. In step 2 crate 0
    // leaves and 1 and 2 enter, giving 1, 2, 3. In step 3 crate 0 returns, 4, and crate 3 is
    // unspawned, 3. In step 4 the remaining three leave: 2, 1, 0.
    const Step steps[] = {
        {{{0.f, 10.f, 0.f}, {100.f, 10.f, 0.f}, {-100.f, 10.f, 50.f}, {99.9f, 10.f, -99.9f}}, false, 2},
        {{{0.f, 10.f, 100.f}, {99.f, 10.f, 0.f}, {-99.f, 10.f, -99.f}, {99.9f, 10.f, -99.9f}}, false, 3},
        {{{0.f, 10.f, 0.f}, {99.f, 10.f, 0.f}, {-99.f, 10.f, -99.f}, {99.9f, 10.f, -99.9f}}, true, 3},
        {{far, far, far, far}, false, 0},
    };
    for (std::size_t s = 0; s < std::size(steps); ++s)
    {
        for (int i = 0; i < 4; ++i)
            crates[i]->SetPosition(steps[s].at[i]);
        // Unspawned after it was placed over the box, so its exit comes from the unspawn and not
        // from a move.
        if (steps[s].unspawnLast)
            crates[3]->Unspawn(false);
        one->Update(16);
        two->Update(16);
        EXPECT_EQ(one->GetNumObjectsInZone(), steps[s].inside) << "step " << s;
        EXPECT_EQ(two->GetNumObjectsInZone(), steps[s].inside) << "step " << s;
    }
    // The count inside after each entry and exit, in the walk's order.
    EXPECT_EQ(lamp->received, (std::vector<int>{1, 2, 1, 2, 3, 4, 3, 2, 1, 0}));
    EXPECT_EQ(bell->received, lamp->received);
}

// Objects on different floors can share x and z, so the floor decides as well. When the object or
// the zone follows something, the floor is no longer compared and the height within the box takes
// its place.
TEST_F(ScriptTest, AnotherFloorIsOutsideUnlessOneOfThemFollows)
{
    Listener* walker = listener("walker", {0.f, 10.f, 0.f});
    Listener* ride = listener("ride");
    Zone* z = zone({{"walker"}, {}});
    const PhysicalMap::CollisionResult floor0 = floorHit(0);
    const PhysicalMap::CollisionResult floor1 = floorHit(1);
    z->SetFloor(floor0);
    walker->SetFloor(floor0);
    EXPECT_TRUE(z->TestInZone(walker));
    walker->SetFloor(floor1);
    EXPECT_FALSE(z->TestInZone(walker));
    walker->SetFollow(ride);
    EXPECT_TRUE(z->TestInZone(walker));
    // Following, the height counts too.
    walker->SetPosition({0.f, 300.f, 0.f});
    EXPECT_FALSE(z->TestInZone(walker));
    walker->SetFollow(nullptr);
    walker->SetPosition({0.f, 10.f, 0.f});
    // The same holds the other way round: the walker is still on floor 1 and the zone on floor 0,
    // but now it is the zone that follows.
    z->SetFollow(ride);
    EXPECT_TRUE(z->TestInZone(walker));
    // Strictly inside in x and z.
    walker->SetPosition({100.f, 10.f, 0.f});
    EXPECT_FALSE(z->TestInZone(walker));
}

// The frame's update and TestInZone must agree. Each case runs the update and then asks both, so a
// rule changed in one place and not in the other shows up here.
TEST_F(ScriptTest, TheFramesWalkCountsAnObjectInsideExactlyWhenTheZonesTestDoes)
{
    const PhysicalMap::CollisionResult floor0 = floorHit(0);
    const PhysicalMap::CollisionResult floor1 = floorHit(1);
    struct Case
    {
        const char* name;
        vector3d<float> at;
        bool otherFloor, walkerFollows, unspawned, inside;
    };
    const Case cases[] = {
        {"on the floor", {0.f, 10.f, 0.f}, false, false, false, true},
        {"another floor", {0.f, 10.f, 0.f}, true, false, false, false},
        {"another floor, following", {0.f, 10.f, 0.f}, true, true, false, true},
        {"following, above the box", {0.f, 300.f, 0.f}, false, true, false, false},
        {"unspawned", {0.f, 10.f, 0.f}, false, false, true, false},
        {"on the border", {100.f, 10.f, 0.f}, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Listener* ride = listener("ride", {500.f, 0.f, 500.f});
        Listener* walker = listener("walker", c.at);
        Zone* z = zone({{"walker"}, {}});
        z->SetFloor(floor0);
        walker->SetFloor(c.otherFloor ? floor1 : floor0);
        if (c.walkerFollows)
            walker->SetFollow(ride);
        if (c.unspawned)
            walker->Unspawn(false);
        z->Update(16);
        EXPECT_EQ(z->TestInZone(walker), c.inside);
        EXPECT_EQ(z->GetNumObjectsInZone(), c.inside ? 1 : 0);
        // The next case adds another walker, and its zone filters by that same name. Unspawning
        // these keeps them out of its count.
        ride->Unspawn(false);
        walker->Unspawn(false);
        z->Unspawn(false);
    }
}

TEST_F(ScriptTest, ATriggerThatMovesTheZoneToAnotherFloorIsSeenByTheRestOfTheWalk)
{
    const PhysicalMap::CollisionResult floor0 = floorHit(0);
    const PhysicalMap::CollisionResult floor1 = floorHit(1);
    // The door, once triggered, takes the zone up to floor 1.
    class Lift : public Listener
    {
    public:
        using Listener::Listener;
        // The base call keeps the record of what was received. The move that follows takes place
        // inside the zone's update, between the first crate and the second. Until Moved is set, a
        // trigger moves nothing.
        void Trigger(GameObject* user, int id, GameObject* triggerer) override
        {
            Listener::Trigger(user, id, triggerer);
            if (Moved)
                Moved->SetFloor(Floor);
        }
        Zone* Moved = nullptr;
        PhysicalMap::CollisionResult Floor;
    };
    // Made and listed by hand, with flag 0 in its initial flags, as it has to be a Lift. It must
    // be in the list before the zone is made, which names it as its target.
    auto* door = new Lift(*Level, "door");
    door->SetInitialFlags(flag(0));
    list().Add(door);
    Listener* first = listener("crate_a", {0.f, 10.f, 0.f});
    Listener* second = listener("crate_b", {10.f, 10.f, 0.f});
    first->SetFloor(floor0);
    second->SetFloor(floor0);
    Zone* z = zone({{"crate_"}, {"door"}});
    z->SetFloor(floor0);
    door->Moved = z;
    door->Floor = floor1;
    // The outcome depends on crate_a being tested first, so that order is made sure of.
    ASSERT_EQ(z->GetTestedObject(0), first);
    z->Update(16);
    // The first entered and moved the zone: the second, on floor 0, stays outside.
    EXPECT_EQ(z->GetNumObjectsInZone(), 1);
    EXPECT_EQ(door->received, std::vector<int>{1});
    // The zone now stands on floor 1 and the second crate on floor 0. An update that kept the
    // floor it had read at the start would have counted 2.
    EXPECT_FALSE(z->TestInZone(second));
}

TEST_F(ScriptTest, OneEmptyFilterNameTestsEveryObject)
{
    listener("a");
    listener("b");
    Zone* empty = zone({{""}, {}}, "zone_empty");
    Zone* named = zone({{"a"}, {}}, "zone_named");
    EXPECT_FALSE(empty->HasFilter());
    EXPECT_TRUE(named->HasFilter());
    // Every object of the list: a, b, the zone itself and the zone made after it.
    empty->CacheObjectsToTest();
    EXPECT_EQ(empty->GetTestedCount(), 4);
    // The name zone_named has an "a" in it too, yet is not taken: a filter is matched from the
    // start of the name, the way "crate_" finds crate_a and crate_b.
    EXPECT_EQ(named->GetTestedCount(), 1);
}

TEST_F(ScriptTest, AZoneWithoutAFilterWatchesItselfAndFiresAtItsFirstUpdate)
{
    Listener* target = listener("target", {500.f, 0.f, 0.f});
    // Standing in its own box, the zone counts itself inside at its first update.
    Zone* self = zone({{""}, {"target"}}, "zone_self");
    // The target and the zone itself, the two objects listed by then.
    EXPECT_EQ(self->GetTestedCount(), 2);
    self->Update(16);
    EXPECT_EQ(self->GetNumObjectsInZone(), 1);
    EXPECT_EQ(target->received, std::vector<int>{1});
    // A filter that names something else leaves the zone out.
    Zone* other = zone({{"target"}, {"target"}}, "zone_other");
    EXPECT_EQ(other->GetTestedCount(), 1);
    other->Update(16);
    EXPECT_EQ(other->GetNumObjectsInZone(), 0);
}

// Takes an object away while it is being watched and counted, then a trigger target, and lets the
// zone run on after each.
TEST_F(ScriptTest, DeletingAnObjectInsideLowersTheCountAndFiresTheExit)
{
    Listener* target = listener("door");
    Listener* a = listener("crate_a", {0.f, 1.f, 0.f});
    Listener* b = listener("crate_b", {0.f, 1.f, 0.f});
    Zone* z = zone({{"crate_"}, {"door"}});
    z->Update(16);
    ASSERT_EQ(z->GetNumObjectsInZone(), 2);
    // Drops the triggers of the two entries, so that what follows is the exit alone: 2 inside
    // become 1, and 1 is sent.
    target->received.clear();
    // As the manager deletes: announced while still listed, then removed.
    z->OnObjectDeleted(a);
    list().Remove(a);
    delete a;
    EXPECT_EQ(z->GetNumObjectsInZone(), 1);
    EXPECT_EQ(target->received, std::vector<int>{1});
    ASSERT_EQ(z->GetTestedCount(), 1);
    // The list closes up, and b has moved to the front.
    EXPECT_EQ(z->GetTestedObject(0), b);
    // One more update must not report the exit a second time or lose b.
    z->Update(16);
    EXPECT_EQ(z->GetNumObjectsInZone(), 1);

    z->OnObjectDeleted(target);
    list().Remove(target);
    delete target;
    // What remains is the zone itself, which is among its own targets. The exit of b below
    // therefore triggers without reaching the deleted door.
    ASSERT_EQ(z->GetTriggerTargetCount(), 1);
    b->SetPosition({500.f, 0.f, 0.f});
    z->Update(16);
    EXPECT_EQ(z->GetNumObjectsInZone(), 0);
}

// The list of watched objects is given up with the zone and taken anew by the next update, so that
// it can't hold on to objects that change in the meantime.
TEST_F(ScriptTest, UnspawnForgetsTheTestedListUntilTheNextUpdate)
{
    Listener* a = listener("crate_a", {0.f, 1.f, 0.f});
    Zone* z = zone({{"crate_"}, {}});
    z->Update(16);
    ASSERT_EQ(z->GetNumObjectsInZone(), 1);
    z->Unspawn(false);
    // −1 means that no list has been taken, which differs from 0, a list that found nobody.
    EXPECT_EQ(z->GetTestedCount(), -1);
    z->Respawn();
    // Makes sure the active flag is set after the respawn, so that the update below runs on an
    // active zone.
    z->SetFlags(static_cast<int>(flag(0)));
    // The crate is still standing there, but it is counted again only once an update has tested
    // it.
    EXPECT_EQ(z->GetNumObjectsInZone(), 0);
    z->Update(16);
    EXPECT_EQ(z->GetTestedCount(), 1);
    EXPECT_EQ(z->GetNumObjectsInZone(), 1);
    (void)a;
}

// A zone on its bounding volume takes the volume as its first box each time it tests an object,
// so that the box others read (a lift's riders, its obstruction) is where the zone now stands.
TEST_F(ScriptTest, AZoneOnItsBoundingVolumeMakesItItsFirstBoxWhenItTests)
{
    // Loaded from a record of its own, because the choice of the bounding volume is made there.
    auto* made = new Zone(*Level);
    Structs::TriggerZone record;
    record.name = ownedName("lift");
    record.flags = static_cast<std::int32_t>(flag(0));
    record.useBoundingVolume = 1;
    record.scale = {100, 100, 100};
    made->Load(record);
    list().Add(made);
    Listener* rider = listener("rider", korin::core::vector3d<float>(500.f, 0.f, 0.f));
    // Moved after loading, so the first box has yet to follow. It is the test just below that
    // brings it up to date.
    made->SetPosition(korin::core::vector3d<float>(500.f, 0.f, 0.f));
    EXPECT_TRUE(made->TestInZone(rider));
    // At a scale of 100 in each direction the box reaches 50 to either side of the zone: 500 − 50
    // is 450 and 500 + 50 is 550 in x, and −50 to 50 in y and z.
    EXPECT_EQ(made->GetZone(0).MinEdge, korin::core::vector3d<float>(450.f, -50.f, -50.f));
    EXPECT_EQ(made->GetZone(0).MaxEdge, korin::core::vector3d<float>(550.f, 50.f, 50.f));
    korin::core::aabbox3d<float> obstruct;
    // Read after the test, when the first box already lies at the new place.
    made->GetObstructBox(obstruct);
    EXPECT_EQ(obstruct.MinEdge, made->GetZone(0).MinEdge);
}

// When a zone runs these instructions it triggers its targets and gives itself as the user. The
// filter matches nobody, so the triggers can't come from an entry.
TEST_F(ScriptTest, ZoneInstructionsTriggerWithTheZoneAsUser)
{
    struct Case
    {
        int index;
        int triggerId;
        int sent;
    };
    // 317 sends the zone's own id when it is usable, as 5 is, and 0 for −1 and 9. 318 sends 0 even
    // though the zone's id is 5, 325 sends 7, and 327 passes on 9 unchanged.
    const Case cases[] = {{317, 5, 5}, {317, -1, 0}, {317, 9, 0}, {318, 5, 0}, {325, 5, 7}, {327, 9, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " id " << c.triggerId);
        Listener* target = listener("door");
        Zone* z = zone({{"nobody"}, {"door"}, c.triggerId});
        z->ProcessScriptInstruction(instruction(c.index), 0);
        EXPECT_EQ(target->received, std::vector<int>{c.sent});
        EXPECT_EQ(target->GetUser(), z);
        target->Unspawn(false);
        z->Unspawn(false);
    }
}

// The limit lies between 44 and 46 degrees off the zone's heading, and 44 passes to either side.
TEST_F(ScriptTest, FacingLimitsTheAngle)
{
    Listener* walker = listener("walker", {0.f, 10.f, 0.f});
    Zone* z = zone({{"walker"}, {}});
    struct Case
    {
        float degrees;
        bool facing;
    };
    for (const Case c : {Case{0.f, true}, Case{44.f, true}, Case{-44.f, true}, Case{46.f, false}, Case{180.f, false}})
    {
        // Rotations are in radians: 44 degrees are about 0.768.
        walker->SetRotation({0.f, c.degrees * 3.14159265f / 180.f, 0.f});
        EXPECT_EQ(z->TestFacing(walker), c.facing) << c.degrees;
    }
}

// The row of buttons is centred, so its first button starts half of n − 1 steps left of the
// centre: one step for three buttons, half a step for two.
TEST(TriggerZoneButtons, FirstButtonPositionFromTheScreenAndViewport)
{
    int x = 0;
    // n = 3 on a 1,024-wide screen: the middle button is centred.
    ASSERT_TRUE(TriggerZone::GetActionButtonStart(3, script::k_buttonSpacing, 1024.f, 1024.f, false, x));
    EXPECT_EQ(x, 512 - script::k_buttonSpacing);
    // A viewport twice the screen's width halves the scale back to the screen's pixels.
    ASSERT_TRUE(TriggerZone::GetActionButtonStart(3, script::k_buttonSpacing, 2048.f, 1024.f, false, x));
    EXPECT_EQ(x, 512 - script::k_buttonSpacing);
    ASSERT_TRUE(TriggerZone::GetActionButtonStart(3, script::k_buttonSpacing, 2048.f, 1024.f, true, x));
    // With the last flag set the centre goes from 512 to 256, while the spacing keeps its size.
    EXPECT_EQ(x, 256 - script::k_buttonSpacing);
    // Two buttons of odd spacing: the half step is an integer.
    ASSERT_TRUE(TriggerZone::GetActionButtonStart(2, 91, 1024.f, 1024.f, false, x));
    // One step of 91 halved in integers is 45, not 45.5.
    EXPECT_EQ(x, 512 - 45);
    // A viewport without width gives no scale to work with, so the call reports failure instead of
    // a position.
    EXPECT_FALSE(TriggerZone::GetActionButtonStart(3, script::k_buttonSpacing, 0.f, 1024.f, false, x));
}

// ---- match objectives started by the character that triggered the object

// A team's flag base, holding the flag as its target.
class FlagBase : public SpawnPointMP
{
public:
    // Writes the inherited fields directly, without a level record to load. The target is the flag
    // that belongs on this base.
    FlagBase(int team, GameObject* flag, const vector3d<float>& at)
    {
        m_team = team;
        m_isFlagBase = true;
        m_target = flag;
        m_position = at;
    }
};

// Sets up a capture-the-flag match with one living player of the first team, a base and a flag for
// each team, and a switch that the player has already triggered. The objective instructions are
// then run on the switch.
class MatchScriptTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        // Has to come first, as the player, the spawn points and the listeners are made in the
        // level that it provides.
        ScriptTest::SetUp();
        Play.Sync = &Sync;
        Previous = Gameplay::s_instance;
        Gameplay::s_instance = &Play;
        // The settings are shared by the whole process and outlive the test, so the mode is kept
        // here and put back in TearDown.
        SavedMode = GameSettings::GetInstance()->Multiplayer().GetMatchType();
        GameSettings::GetInstance()->Multiplayer().SetMatchType(WorldSynchronizer::MATCH_CAPTURE_THE_FLAG);
        Carrier = std::make_unique<Player>(*Level, "carrier");
        Carrier->m_health = 100.f;
        Sync.AddPlayer(Carrier.get(), game::TeamFirst, "carrier");
        OwnFlag = listener("flag_own");
        TheirFlag = listener("flag_theirs");
        OwnBase = std::make_unique<FlagBase>(game::TeamFirst, OwnFlag, vector3d<float>(-900.f, 0.f, 0.f));
        TheirBase = std::make_unique<FlagBase>(game::TeamSecond, TheirFlag, vector3d<float>(900.f, 0.f, 0.f));
        Level->MP_AddSpawnPoint(OwnBase.get());
        Level->MP_AddSpawnPoint(TheirBase.get());
        Switch = listener("switch");
        // The third argument makes the carrier the switch's triggerer, the character on whom the
        // objective instructions act.
        Switch->Trigger(Carrier.get(), 0, Carrier.get());
    }
    void TearDown() override
    {
        GameSettings::GetInstance()->Multiplayer().SetMatchType(SavedMode);
        Gameplay::s_instance = Previous;
        // The player was made with the level, so he goes before the fixture takes the level down.
        Carrier.reset();
        ScriptTest::TearDown();
    }

    RecordingSync Sync;
    RecordingMatchPlay Play;
    Gameplay* Previous = nullptr;
    int SavedMode = 0;
    std::unique_ptr<Player> Carrier;
    Listener* OwnFlag = nullptr;
    Listener* TheirFlag = nullptr;
    std::unique_ptr<FlagBase> OwnBase;
    std::unique_ptr<FlagBase> TheirBase;
    Listener* Switch = nullptr;
};

TEST_F(MatchScriptTest, EachObjectiveInstructionMovesTheFlagOrTheBombForTheTriggerer)
{
    ASSERT_EQ(Switch->GetTriggerer(), Carrier.get());
    // A row prepares the state, runs the instruction on the switch and checks the result. The
    // functions capture by reference and so see the state at the time of the call.
    struct Row
    {
        const char* what;
        int index;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    // The order counts for the last two rows: 43 has nothing of its own to prepare and stops the
    // defusing that 276 began, taking the count from 1 to 0.
    const Row rows[] = {
        {"58/45 the triggerer takes the other team's flag", 45, [&] { TheirFlag->SetOwner(nullptr); },
         [&] { EXPECT_EQ(TheirFlag->GetOwner(), Carrier.get()); }},
        {"58/206 and brings it home", 206, [&] { TheirFlag->SetOwner(Carrier.get()); },
         [&] {
             // Bringing the flag home gives it back to its own base, both as owner and in place:
             // the other team's base, not the carrier's.
             EXPECT_EQ(TheirFlag->GetOwner(), TheirBase.get());
             EXPECT_EQ(TheirFlag->GetPosition(), TheirBase->GetPosition());
         }},
        {"58/44 asks the host to cancel the return", 44, [&] { TheirFlag->SetOwner(Carrier.get()); },
         [&] { EXPECT_EQ(Sync.Asked.back(), "cancel return"); }},
        {"58/192 puts its own dropped flag back on its base", 192,
         [&] {
             // A dropped flag is one with no owner that lies away from its base. Both have to be
             // set, or the checks could pass without the instruction doing anything.
             OwnFlag->SetOwner(nullptr);
             OwnFlag->SetPosition({5.f, 0.f, 5.f});
         },
         [&] {
             EXPECT_EQ(OwnFlag->GetOwner(), OwnBase.get());
             EXPECT_EQ(OwnFlag->GetPosition(), OwnBase->GetPosition());
         }},
        {"58/276 starts defusing the bomb", 276, [] {}, [&] { EXPECT_EQ(Sync.GetDefuserCount(), 1); }},
        {"58/43 and stops", 43, [] {}, [&] { EXPECT_EQ(Sync.GetDefuserCount(), 0); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.prepare();
        Switch->ProcessScriptInstruction(instruction(row.index), 0);
        row.check();
    }

    // Without a character that triggered it the object starts nothing.
    Sync.Asked.clear();
    // A new object that nobody has triggered, so it has no triggerer. The record was emptied just
    // before, as the rows above left requests in it.
    Listener* idle = listener("idle");
    for (const int index : {45, 192, 206, 44, 276, 43})
        idle->ProcessScriptInstruction(instruction(index), 0);
    EXPECT_TRUE(Sync.Asked.empty());
}

} // namespace
} // namespace test
} // namespace tarn
