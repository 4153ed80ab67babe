// Dope sheets: reading a dope resource (names resolved through the resource index, sounds
// preloaded), the play cursor and looping, the shared sets and what each event asks of its
// owner, all through owner and character doubles.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleLog.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/BufferStream.h"
#include "game/sound/SoundManager.h"
#include "game/world/AnimScript.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/DopeSheetWriter.h"

using namespace tarn::test;

namespace {

// Class ids of constants group 21 as the test's constants give them.
constexpr int Arms = 103, Turret = 115, Weapon = 117, Prop = 150;

// One Log is shared by the owner and character doubles of a test, so calls made on different
// objects land in a single sequence. That lets an expectation fix the order between them, such as
// "weapon shoot anim" on the shooter before "blood head" on its target.
struct Log
{
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
};

// Answers the script's questions from public fields that a test may change between two calls, and
// turns each requested action into a log line.
class CharacterDouble : public AnimScript::Character
{
public:
    explicit CharacterDouble(Log& log) : log(log) {}
    // Held by reference, so the Log must outlive the double. The tests pass the fixture's Events,
    // which outlives their locals.
    Log& log;
    bool human = false, weapon = true, secondSound = false, rocketInHand = false;
    // GetCurrentWeaponAmmo answers with clip and GetWeaponAmmo with ammo. They are separate so
    // that a test can empty one while the other stays filled and so see which of the two an event
    // consulted.
    int clip = 10, ammo = 10;

    bool IsHuman() const override { return human; }
    bool HasCurrentWeapon() const override { return weapon; }
    int GetCurrentWeaponAmmo() const override { return clip; }
    int GetWeaponAmmo() const override { return ammo; }
    bool UsesSecondShootSound() const override { return secondSound; }
    void PlayWeaponShootAnim() override { log.add("weapon shoot anim"); }
    // The line does not say which character bled, since shooter and victim write to the same log.
    void StartBlood(bool head) override { log.add(std::string("blood ") + (head ? "head" : "torso")); }
    void PerformAction_Shoot(int sound) override { log.add("shoot " + std::to_string(sound)); }
    void PerformAction_Melee() override { log.add("melee"); }
    void PerformAction_Kick() override { log.add("kick"); }
    void PerformAction_ThrowGrenade(int target) override { log.add("throw " + std::to_string(target)); }
    void PerformAction_GrabGrenade() override { log.add("grab"); }
    bool HasRocketInHand() const override { return rocketInHand; }
    void LoadRocket() override { log.add("load rocket"); }
    void TakeRocket() override { log.add("take rocket"); }
};

// Stands for whatever a script is attached to. By default it has no character, owner or target, so
// a test sets just the links its events should follow, and the pointers are borrowed, not owned.
class OwnerDouble : public AnimScript::Owner
{
public:
    explicit OwnerDouble(Log& log, int classId = Prop) : log(log), classId(classId) {}
    Log& log;
    int classId;
    CharacterDouble* character = nullptr;
    CharacterDouble* armsCharacter = nullptr;
    Owner* owner = nullptr;
    Owner* target = nullptr;
    std::string name = "self";
    // Animation resource ids in index order.
    std::vector<int> anims;
    // Different from 1 on purpose: a sound that follows the animation speed logs 1.500000 and one
    // that does not logs 1.000000.
    float speedFactor = 1.5f;
    bool showingShot = false;

    int GetClassId() const override { return classId; }
    bool IsShowingShot() const override { return showingShot; }
    AnimScript::Character* AsCharacter() override { return character; }
    Owner* GetOwner() const override { return owner; }
    AnimScript::Character* GetArmsOwnerCharacter() override { return armsCharacter; }
    int GetNumAnims() const override { return static_cast<int>(anims.size()); }
    // The position in anims is the animation number that AdvanceTo and GetSheet take. With {-1,
    // -1, Walk, Shoot}, Walk gives 2 and Shoot gives 3; the first match wins and an absent id
    // gives -1.
    int FindAnim(int resourceId) const override
    {
        for (std::size_t i = 0; i < anims.size(); ++i)
            if (anims[i] == resourceId)
                return static_cast<int>(i);
        return -1;
    }
    float GetAnimSpeedFactor() const override { return speedFactor; }
    // The two unnamed arguments are left out of the line, so no test here checks them.
    // std::to_string prints a float with six decimals, which is why the expectations spell out
    // 1.500000.
    void PlaySound(int id, bool loop, bool, int, float speed) override
    {
        log.add("play " + std::to_string(id) + (loop ? " loop " : " once ") + std::to_string(speed));
    }
    void StopSound(int id, int) override { log.add("stop " + std::to_string(id)); }
    void PlayStepSound() override { log.add("step"); }
    void StartQTE(const char* dummy, int parameter) override
    {
        log.add(std::string("qte ") + dummy + " " + std::to_string(parameter));
    }
    // The coordinates are truncated to whole numbers to keep the expected text free of rounding
    // noise.
    void StartQTE(const korin::core::vector2d<float>& p, int parameter) override
    {
        log.add("qte at " + std::to_string(int(p.X)) + "," + std::to_string(int(p.Y)) + " " + std::to_string(parameter));
    }
    void EndQTE() override { log.add("qte end"); }
    Owner* GetTarget() const override { return target; }
    // Really changes target, unlike SetTargetByName, which only logs. The cast holds because every
    // Owner given as a target in these tests is an OwnerDouble; null logs "none".
    void SetTarget(Owner* t) override
    {
        target = t;
        log.add("target " + (t ? static_cast<OwnerDouble*>(t)->name : std::string("none")));
    }
    void SetTargetByName(const char* n) override { log.add(std::string("target by name ") + n); }
    void ProcessScriptInstruction(int instruction, int parameter) override
    {
        log.add("script " + std::to_string(instruction) + " " + std::to_string(parameter));
    }
};

// Keeps each preload request in order, duplicates included, so a test sees both how often a
// resource was read and in which order its sounds were named.
class SoundDouble : public SoundManager
{
public:
    std::vector<int> loaded;
    void LoadSound(int id) override { loaded.push_back(id); }
};

} // namespace

// Gives each test a data folder, a resource index, constants and a recording sound manager. A test
// writes a dope resource with write(), builds doubles with owner(), attaches an AnimScript and
// compares Events or Sound.loaded with what it expects.
class AnimScriptTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        ConstantsWriter constants;
        for (int n = 0; n <= 10; ++n)
            constants.set(2, n, n);
        // The class ids differ from their positions in the group (3 holds 103), so code that
        // compared an owner's class with the position instead of the constant would fail. Prop,
        // 150, is not entered here and so matches none of the three.
        constants.set(21, 3, Arms);
        constants.set(21, 15, Turret);
        constants.set(21, 17, Weapon);
        // Kept in a named string because LoadConstants gets a raw pointer and a size, which must
        // come from one buffer that is still alive during the call.
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Walk = Index.add("data/anims/walk.bdae");
        Shoot = Index.add("data/anims/shoot.bdae");
        ShotSound = Index.add("data/sfx/shot.wav");
        ShotSound2 = Index.add("data/sfx/shot2.wav");
        Dope = Index.add("data/dope/soldier.dope");
        Dope2 = Index.add("data/dope/crate.dope");
        std::filesystem::create_directories(Folder.path() + "/data/dope");
        // The sound manager is a global pointer. The previous one is saved here and put back in
        // TearDown, otherwise it would point into a destroyed fixture once the test ends.
        SavedSound = SoundManager::s_instance;
        SoundManager::s_instance = &Sound;
    }

    void TearDown() override
    {
        SoundManager::s_instance = SavedSound;
        DataFolderTest::TearDown();
    }

    // Any id other than Dope is written to the crate's path. The index is installed again on each
    // call, so resources a test added to Index after SetUp can be found as well.
    void write(int resource, const DopeSheetWriter& dope)
    {
        put(resource == Dope ? "data/dope/soldier.dope" : "data/dope/crate.dope", dope.finish());
        installIndex(Index);
    }

    // Two slots without an animation come first, so Walk is animation 2 and Shoot is animation 3
    // throughout the tests. Links such as character or target are set by the caller on the
    // returned object.
    OwnerDouble owner(int classId = Prop)
    {
        OwnerDouble o(Events, classId);
        o.anims = {-1, -1, Walk, Shoot};
        return o;
    }

    ResArrayWriter Index;
    int Walk = -1, Shoot = -1, ShotSound = -1, ShotSound2 = -1, Dope = -1, Dope2 = -1;
    SoundDouble Sound;
    SoundManager* SavedSound = nullptr;
    Log Events;
};

TEST_F(AnimScriptTest, EventsRunOnceWhenTheirFrameIsReached)
{
    DopeSheetWriter dope;
    // "WALK" in capitals must still find walk.bdae. The sheet's events sit at frames 0, 10 and 20,
    // those of "shoot" at 2 and 30.
    dope.sheet("WALK").stepSound(0).melee(10).kick(20).sheet("shoot").grabGrenade(2).throwGrenade(30);
    write(Dope, dope);
    CharacterDouble soldier(Events);
    OwnerDouble self = owner();
    self.character = &soldier;
    AnimScript script(Dope, self);
    ASSERT_NE(script.GetSheetSet()->GetSheet(2), nullptr);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(2)->eventCount, 3);

    // Each step runs the events after the last frame reached, up to and including the new one.
    // Going to 5 runs frame 0, asking for 5 again runs nothing, 15 passes the melee at 10, 25 the
    // kick at 20, and 29 finds no event left.
    const struct
    {
        int frame;
        std::vector<std::string> expected;
    } steps[] = {{5, {"step"}}, {5, {}}, {15, {"melee"}}, {25, {"kick"}}, {29, {}}};
    for (const auto& s : steps)
    {
        Events.lines.clear();
        script.AdvanceTo(2, s.frame, false);
        EXPECT_EQ(Events.lines, s.expected) << s.frame;
    }

    // A switch (frame −1) only resets; an event at frame 0 waits for the next call.
    Events.lines.clear();
    script.AdvanceTo(3, -1, false);
    EXPECT_TRUE(Events.lines.empty());
    EXPECT_EQ(script.GetLastFrame(), -1);
    // Looping: advanced to 28 of a sheet whose last event is at 30, then looped to 2.
    script.AdvanceTo(3, 28, false);
    // Frame 28 is past the grab at 2 but short of the throw at 30, which therefore stays pending
    // for the loop below.
    EXPECT_EQ(Events.lines, std::vector<std::string>{"grab"});
    Events.lines.clear();
    // A loop first finishes the sheet from the old cursor, running the throw at 30, and then
    // starts again from the beginning up to frame 2, running the grab a second time. The throw
    // logs -1 because no target was set.
    script.AdvanceTo(3, 2, true);
    EXPECT_EQ(Events.lines, (std::vector<std::string>{"throw -1", "grab"}));
    EXPECT_EQ(script.GetLastFrame(), 2);
    // An animation without a sheet and one past the set run nothing.
    Events.lines.clear();
    // Animation 1 is one of the empty slots, and 40 lies beyond the four entries of anims.
    script.AdvanceTo(1, 50, false);
    script.AdvanceTo(40, 50, false);
    EXPECT_TRUE(Events.lines.empty());
}

// Objects load the animations of their states as they come: a sheet read before its
// animation was in the shared set plays once the set holds it, at the index it gets then.
TEST_F(AnimScriptTest, ASheetWaitsForItsAnimationToBeLoaded)
{
    DopeSheetWriter dope;
    // The kick is at frame 1, so any advance to 5 would run it if the sheet were already in place.
    dope.sheet("shoot").kick(1);
    write(Dope, dope);
    CharacterDouble soldier(Events);
    OwnerDouble self = owner();
    self.character = &soldier;
    self.anims = {-1, -1, Walk};
    AnimScript script(Dope, self);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(3), nullptr);
    script.AdvanceTo(2, 5, false);
    EXPECT_TRUE(Events.lines.empty());

    // Shoot arrives at index 4, not at the 3 it has in other tests, so the sheet has to be placed
    // by a lookup made now and not by a position assumed earlier.
    self.anims = {-1, -1, Walk, -1, Shoot};
    // The script stood on animation 2 at frame 5. This switch puts the cursor back to -1, so that
    // the next call covers frame 1.
    script.AdvanceTo(4, -1, false);
    script.AdvanceTo(4, 5, false);
    EXPECT_EQ(Events.lines, std::vector<std::string>{"kick"});
    ASSERT_NE(script.GetSheetSet()->GetSheet(4), nullptr);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(4)->eventCount, 1);
}

// A script standing on an animation whose sheet has not landed yet plays it once another user
// of the set has placed it: no frame reached meanwhile is taken for one without events.
TEST_F(AnimScriptTest, ASheetPlacedThroughAnotherUserPlaysForAScriptAlreadyOnItsAnimation)
{
    write(Dope, DopeSheetWriter().sheet("shoot").kick(3));
    CharacterDouble soldier(Events);
    OwnerDouble a = owner(), b = owner();
    a.character = b.character = &soldier;
    // Both owners get the same list because the set they share is indexed by animation number,
    // which must mean the same for each of its users.
    a.anims = b.anims = {-1, -1, Walk};
    AnimScript waiting(Dope, a), other(Dope, b);
    waiting.AdvanceTo(3, -1, false);
    // Leaves the waiting script at frame 1, still before the kick at 3, while animation 3 has no
    // sheet.
    waiting.AdvanceTo(3, 1, false);
    EXPECT_TRUE(Events.lines.empty());

    a.anims = b.anims = {-1, -1, Walk, Shoot};
    // This call is about walk, which has no events here, yet it makes the shared set look for
    // Shoot again and place its sheet at 3. Nothing may be logged yet, because the other script
    // does not stand on that animation.
    other.AdvanceTo(2, 0, false);
    EXPECT_TRUE(Events.lines.empty());
    // The cursor goes on from 1 to 4 and passes the kick at 3. Had the missing sheet been
    // remembered as an empty one, nothing would run.
    waiting.AdvanceTo(3, 4, false);
    EXPECT_EQ(Events.lines, std::vector<std::string>{"kick"});
}

TEST_F(AnimScriptTest, OwnersOfOneResourceShareItsSet)
{
    // After the frame and the name come loop, play and follow speed, all on here, hence the looped
    // sound at speed 1.5 expected below. The name "shot_wav" stands for shot.wav in the index.
    write(Dope, DopeSheetWriter().sheet("walk").sound(3, "shot_wav", 1, 1, 1));
    OwnerDouble a = owner(), b = owner();
    // Held by pointer so that it can be released inside the test, to see the set leave the map
    // with its last user.
    auto first = std::make_unique<AnimScript>(Dope, a);
    {
        AnimScript second(Dope, b);
        EXPECT_EQ(first->GetSheetSet(), second.GetSheetSet());
        EXPECT_EQ(first->GetSheetSet()->refCount, 2);
    }
    ASSERT_EQ(AnimScript::s_AnimDopeSheetSets.count(Dope), 1u);
    EXPECT_EQ(first->GetSheetSet()->refCount, 1);
    // Read once: the sound loaded once.
    EXPECT_EQ(Sound.loaded, std::vector<int>{ShotSound});
    first->AdvanceTo(2, 3, false);
    EXPECT_EQ(Events.lines, std::vector<std::string>{"play " + std::to_string(ShotSound) + " loop 1.500000"});
    first.reset();
    EXPECT_EQ(AnimScript::s_AnimDopeSheetSets.count(Dope), 0u);
}

TEST_F(AnimScriptTest, SoundsScriptsAndQuickTimeEvents)
{
    // The resolution matters to the quick-time event at frame 7: its 400, 240 is scaled to the
    // screen and arrives as 512, 300, a factor of 1.28 across and 1.25 down.
    App->SetResolution(1024, 600);
    DopeSheetWriter dope;
    dope.sheet("walk")
        .sound(1, "shot_wav", 0, 1, 0)
        .sound(2, "shot_wav", 0, 0, 0)
        .sound(3, "nothing_wav", 0, 1, 0)
        .particles(4, "a", "b")
        .callScript(5, "door", 7, 9)
        .callScript(6, "", 8, 1)
        .qte(7, "", 400, 240, 3, 1)
        .qte(8, "handle", 0, 0, 4, 1)
        .qte(9, "", 0, 0, 0, 0);
    write(Dope, dope);
    OwnerDouble self = owner(), other = owner();
    other.name = "before";
    self.target = &other;
    AnimScript script(Dope, self);
    // A single advance to 9 runs all nine events in the order of the sheet.
    script.AdvanceTo(2, 9, false);
    const std::string shot = std::to_string(ShotSound);
    // Two events leave no line: the sound whose name is not in the index and the particles. Frame
    // 5 names a target, so the script sets it, runs the instruction and puts the earlier target
    // back; frame 6 has no name and runs its instruction alone. A quick-time event uses its
    // position when the dummy name is empty, and one that is not active ends the current one.
    EXPECT_EQ(Events.lines, (std::vector<std::string>{"play " + shot + " once 1.000000", "stop " + shot,
                                                      "target by name door", "script 7 9", "target before",
                                                      "script 8 1", "qte at 512,300 3", "qte handle 4", "qte end"}));
}

TEST_F(AnimScriptTest, FireDependsOnTheShooter)
{
    write(Dope, DopeSheetWriter().sheet("shoot").fire(1, "shot_wav", "shot2_wav").sheet("walk").fire(1, "shot_wav", ""));
    // Writing the resource loads nothing; the sounds are requested when the first script reads it.
    EXPECT_EQ(Sound.loaded, (std::vector<int>{}));
    CharacterDouble soldier(Events), victim(Events);
    OwnerDouble self = owner(), target = owner();
    self.character = &soldier;
    target.character = &victim;
    self.target = &target;
    const std::string first = std::to_string(ShotSound), second = std::to_string(ShotSound2);
    // Held across the cases: the sheets are read once.
    AnimScript keeper(Dope, self);

    // A human needs both a weapon and rounds in the clip, while an enemy fires even with an empty
    // clip or no weapon at all. The second sound is used only if the shooter has a weapon: the
    // last case has secondSound set but still plays the first.
    struct Case
    {
        const char* what;
        bool human, weapon;
        int clip;
        bool secondSound;
        std::vector<std::string> expected;
    } cases[] = {
        {"player, empty weapon", true, true, 0, false, {}},
        {"player, no weapon", true, false, 10, false, {}},
        {"enemy, empty weapon", false, true, 0, false, {"weapon shoot anim", "blood head", "shoot " + first}},
        {"enemy, second sound", false, true, 5, true, {"weapon shoot anim", "blood head", "shoot " + second}},
        {"enemy, no weapon", false, false, 0, true, {"blood head", "shoot " + first}},
    };
    for (const Case& c : cases)
    {
        soldier.human = c.human;
        soldier.weapon = c.weapon;
        soldier.clip = c.clip;
        soldier.secondSound = c.secondSound;
        // A new script for each case starts with a fresh cursor, so the event at frame 1 is due
        // again. The sheets themselves come from the set that keeper holds.
        AnimScript script(Dope, self);
        Events.lines.clear();
        script.AdvanceTo(3, 1, false);
        EXPECT_EQ(Events.lines, c.expected) << c.what;
    }
    // The first two come from "shoot", the third from "walk", whose empty second name requests
    // nothing. Five cases later the list has not grown, so the resource was read once.
    EXPECT_EQ(Sound.loaded, (std::vector<int>{ShotSound, ShotSound2, ShotSound}));

    // A weapon fires through its holder while the holder has ammunition; no second name
    // gives the first sound.
    OwnerDouble gun = owner(Weapon), plainProp = owner();
    // The holder's clip is still 0 from the last case, which would stop a human firing directly.
    // The weapon fires all the same, because this path asks for the holder's ammo, 10. It plays
    // the shot alone, without the weapon animation or blood.
    gun.owner = &self;
    soldier.human = true;
    soldier.weapon = true;
    soldier.secondSound = true;
    AnimScript weaponScript(Dope, gun);
    Events.lines.clear();
    weaponScript.AdvanceTo(2, 1, false);
    EXPECT_EQ(Events.lines, std::vector<std::string>{"shoot " + first});
    soldier.ammo = 0;
    Events.lines.clear();
    // The cursor already stands at frame 1, so a plain advance would run nothing in any case.
    // Passing the loop flag makes the fire event due again, and the empty log then shows that the
    // lack of ammunition stopped it.
    weaponScript.AdvanceTo(2, 1, true);
    EXPECT_TRUE(Events.lines.empty());
    // A weapon whose animation shows the shot its holder's own event fired fires no second one.
    soldier.ammo = 10;
    // The ammunition is filled up again first, so this flag is the one thing left that can hold
    // the shot back.
    gun.showingShot = true;
    weaponScript.AdvanceTo(2, 1, true);
    EXPECT_TRUE(Events.lines.empty());
    AnimScript propScript(Dope, plainProp);
    propScript.AdvanceTo(2, 1, false);
    EXPECT_TRUE(Events.lines.empty());
}

TEST_F(AnimScriptTest, ArmsActThroughTheirCharacter)
{
    write(Dope, DopeSheetWriter().sheet("walk").rocket(1).melee(2).grabGrenade(3));
    CharacterDouble player(Events);
    OwnerDouble holder = owner(), arms = owner(Arms), prop = owner();
    holder.character = &player;
    // The arms have no character of their own, so AsCharacter gives null and their actions must
    // reach the player through GetArmsOwnerCharacter.
    arms.owner = &holder;
    arms.armsCharacter = &player;
    AnimScript script(Dope, arms);
    script.AdvanceTo(2, 3, false);
    // The same rocket event does one of two things depending on this flag. The first pass, with
    // the hand empty, takes a rocket; the loop from frame 3 back to 1 then runs it again with the
    // hand full and loads it.
    player.rocketInHand = true;
    script.AdvanceTo(2, 1, true);
    EXPECT_EQ(Events.lines, (std::vector<std::string>{"take rocket", "melee", "grab", "load rocket"}));
    Events.lines.clear();
    AnimScript nobody(Dope, prop);
    nobody.AdvanceTo(2, 3, false);
    EXPECT_TRUE(Events.lines.empty());
}

TEST_F(AnimScriptTest, DamagedResourcesKeepWhatWasRead)
{
    // One byte over the longest name that is still looked up; the 250-byte limit itself is tested
    // at the end.
    const std::string longName(251, 'a');
    struct Case
    {
        const char* what;
        DopeSheetWriter dope;
        int walkEvents; // −1: no sheet for walk
        int shootEvents;
    };
    std::vector<Case> cases;
    cases.push_back({"250-byte name is looked up, 251 is skipped",
                     DopeSheetWriter().sheet(longName).melee(1).melee(2).sheet("shoot").melee(1), -1, 1});
    cases.push_back({"absent animation skipped, its events dropped",
                     DopeSheetWriter().sheet("run").melee(1).sheet("walk").kick(4), 1, -1});
    cases.push_back({"unknown kind ends the reading",
                     DopeSheetWriter().sheet("walk").melee(1).sheet("shoot").kindOnly(2, 77).melee(3), 1, -1});
    // A count that is negative, or far larger than the bytes left, must end the reading at that
    // sheet and keep the walk sheet read before it.
    cases.push_back({"count -1", DopeSheetWriter().sheet("walk").melee(1).sheet("shoot", -1).melee(1), 1, -1});
    cases.push_back({"count 10^9", DopeSheetWriter().sheet("walk").melee(1).sheet("shoot", 1000000000), 1, -1});
    cases.push_back({"string longer than the file",
                     DopeSheetWriter().sheet("walk").melee(1).sheet("shoot").raw(DopeSheetWriter::int32(2) +
                                                                                DopeSheetWriter::int32(0) +
                                                                                DopeSheetWriter::int32(1 << 30)),
                     1, -1});
    // Two bytes are too few for even one 32-bit field, so the data ends in the middle of a number.
    cases.push_back({"cut short", DopeSheetWriter().sheet("walk").melee(1).raw("\x01\x02"), 1, -1});
    // The script is the sole user of its set and goes away at the end of each pass. The set goes
    // with it, so the next case is read from its newly written file and not taken from the shared
    // map.
    for (Case& c : cases)
    {
        write(Dope, c.dope);
        OwnerDouble self = owner();
        AnimScript script(Dope, self);
        const auto* walk = script.GetSheetSet()->GetSheet(2);
        const auto* shoot = script.GetSheetSet()->GetSheet(3);
        // An expected -1 is compared as 0 events, while a null sheet gives -2 and matches no case.
        // A sheet that got nothing must therefore still be there, with a count of zero.
        EXPECT_EQ(walk ? walk->eventCount : -2, c.walkEvents == -1 ? 0 : c.walkEvents) << c.what;
        EXPECT_EQ(shoot ? shoot->eventCount : -2, c.shootEvents == -1 ? 0 : c.shootEvents) << c.what;
        // Frame 100 lies past all the events, so whatever was kept of each sheet is walked to its
        // end. The owner has no character and nothing is compared; the calls just have to get
        // through.
        script.AdvanceTo(2, 100, false);
        script.AdvanceTo(3, 100, false);
    }
    // A 250-byte name is looked up.
    const std::string name250(250, 'b');
    const int longAnimation = Index.add("data/anims/" + name250 + ".bdae");
    write(Dope, DopeSheetWriter().sheet(name250).melee(1));
    OwnerDouble self = owner();
    // Appended after the four usual entries, so its sheet is expected at index 4.
    self.anims.push_back(longAnimation);
    AnimScript script(Dope, self);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(4)->eventCount, 1);
}

// A missing, empty, cut or unknown-kind resource, or a sheet of an animation not in the set,
// leaves the set without those sheets and the script playing nothing, and reports nothing.
TEST_F(AnimScriptTest, AMissingEmptyOrDamagedResourceGivesNoSheetsSilently)
{
    const std::string whole = DopeSheetWriter().sheet("walk").melee(1).finish();
    const std::string unknownKind = DopeSheetWriter().sheet("walk").kindOnly(1, 99).finish();
    // The first two cases have the same empty bytes and differ by their label alone: "missing"
    // removes the file, "empty" writes one of zero length.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"missing", ""},
        {"empty", ""},
        {"cut in its first sheet", whole.substr(0, 6)},
        {"an unknown event kind", unknownKind},
        {"an animation not in the set", DopeSheetWriter().sheet("nobody").melee(1).finish()},
    };
    for (const auto& c : cases)
    {
        if (std::string(c.what) == "missing")
            std::filesystem::remove(Folder / "data/dope/soldier.dope");
        else
            put("data/dope/soldier.dope", c.bytes);
        installIndex(Index);
        OwnerDouble self = owner();
        testing::internal::CaptureStdout();
        {
            // The inner block destroys the script before the capture ends, so output from its
            // destruction is checked too.
            AnimScript script(Dope, self);
            // For these two cases the pointer is left unchecked, and they are judged by the script
            // playing nothing and printing nothing.
            if (std::string(c.what) != "an unknown event kind" && std::string(c.what) != "an animation not in the set")
                EXPECT_EQ(script.GetSheetSet()->GetSheet(2), nullptr) << c.what;
            script.AdvanceTo(2, 100, false);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        // Looks for the AnimScript name alone, so output of other code during the load does not
        // fail the test.
        EXPECT_EQ(log.find("AnimScript"), std::string::npos) << c.what << ": " << testing::PrintToString(log);
        EXPECT_TRUE(Events.lines.empty()) << c.what;
    }
}

// A sheet nothing will play is only checked and passed, without making its records: strings
// of repeated and changing lengths must land the walk on the next sheet, preload the sounds
// they name as reading them would, and a string running past the end must stop the reading.
TEST_F(AnimScriptTest, SheetsNothingPlaysArePassedWhateverTheirStringLengths)
{
    const int S = ShotSound, S2 = ShotSound2;
    struct Case
    {
        const char* what;
        DopeSheetWriter passed; // events of the sheet "run", which names no animation
        std::vector<int> preloaded;
    };
    std::vector<Case> cases;
    // Every naming of a known sound asks for it again, so the three "shot_wav" records give three
    // requests, while "x" is not in the index and gives none. The length falls from 8 to 1 and
    // rises again, which a remembered length must not get wrong.
    cases.push_back({"sound names repeated, then shorter, then again",
                     DopeSheetWriter()
                         .sheet("run")
                         .sound(0, "shot_wav", 0, 1, 0)
                         .sound(1, "shot_wav", 0, 1, 0)
                         .sound(2, "x", 0, 1, 0)
                         .sound(3, "shot_wav", 0, 1, 0),
                     {S, S, S}});
    // Frame 0 requests the first sound, frames 1 and 2 the first and second each, and frame 3 the
    // second sound as its only one: S, then S S2, S S2, then S2.
    cases.push_back({"second shot sounds come and go",
                     DopeSheetWriter()
                         .sheet("run")
                         .fire(0, "shot_wav", "")
                         .fire(1, "shot_wav", "shot2_wav")
                         .fire(2, "shot_wav", "shot2_wav")
                         .fire(3, "shot2_wav", ""),
                     {S, S, S2, S, S2, S2}});
    // None of these strings names a sound, so nothing may be preloaded. What varies is the size of
    // the records, as strings turn from empty to filled and back.
    cases.push_back({"targets, dummies and particle names of changing lengths",
                     DopeSheetWriter()
                         .sheet("run")
                         .callScript(0, "", 1, 2)
                         .callScript(1, "door", 1, 2)
                         .callScript(2, "", 1, 2)
                         .qte(3, "", 1, 2, 3, 1)
                         .qte(4, "handle", 1, 2, 3, 1)
                         .qte(5, "handle", 1, 2, 3, 1)
                         .particles(6, "a", "")
                         .particles(7, "", "bb")
                         .particles(8, "a", "")
                         .stepSound(9),
                     {}});
    for (Case& c : cases)
    {
        DopeSheetWriter dope = c.passed;
        // The walk sheet comes right after the passed one. If the pass were off by a single byte,
        // its name and count would be read from the wrong place and the two events would not be
        // found.
        write(Dope, dope.sheet("walk").melee(1).kick(2));
        Sound.loaded.clear();
        OwnerDouble self = owner();
        AnimScript script(Dope, self);
        const auto* walk = script.GetSheetSet()->GetSheet(2);
        ASSERT_NE(walk, nullptr) << c.what;
        EXPECT_EQ(walk->eventCount, 2) << c.what;
        EXPECT_EQ(Sound.loaded, c.preloaded) << c.what;
    }

    // The same length as the string before, but only part of it left.
    DopeSheetWriter cut;
    cut.sheet("walk").melee(1).sheet("run").sound(0, "shot_wav", 0, 1, 0);
    // The last number announces a string of 8 bytes, as long as the "shot_wav" before it, but only
    // the 4 bytes of "shot" follow.
    cut.raw(DopeSheetWriter::int32(1) + DopeSheetWriter::int32(9) + DopeSheetWriter::int32(8) + "shot");
    write(Dope, cut);
    Sound.loaded.clear();
    OwnerDouble self = owner();
    AnimScript script(Dope, self);
    ASSERT_NE(script.GetSheetSet()->GetSheet(2), nullptr);
    EXPECT_EQ(script.GetSheetSet()->GetSheet(2)->eventCount, 1);
    // Only the complete record requested its sound. The walk sheet stands before the damage and
    // keeps its event.
    EXPECT_EQ(Sound.loaded, std::vector<int>{S});
}

// A sheet nothing plays is passed checking only its lengths while its records lie well clear of
// the end, and field by field near the end or where a length does not fit. Cut anywhere, or
// with a length that fits nothing, it must fail as reading the same records for a played sheet
// does: the same log lines, the same sounds preloaded, nothing read after it.
TEST_F(AnimScriptTest, APassedSheetFailsWhereReadingItWould)
{
    // An empty resource is enough here: the call is needed to install the index so that names
    // resolve, while the bytes under test are parsed from memory.
    write(Dope, DopeSheetWriter());
    const std::string longName(40, 's');
    // "walk" is played, "idle" (of the same length) names no animation.
    const auto resource = [&](const std::string& sheet, const std::string& damage) {
        DopeSheetWriter dope;
        // With damage the sheet declares 10 records, the nine written below and the raw one, so
        // the reader takes the damaged bytes for its last record and not for the next sheet.
        dope.sheet(sheet, damage.empty() ? -2 : 10)
            .sound(0, longName, 0, 1, 0)
            .sound(1, "shot_wav", 1, 1, 0)
            .fire(2, "shot_wav", "shot2_wav")
            .fire(3, "shot2_wav", "")
            .particles(4, "a", longName)
            .callScript(5, longName, 1, 2)
            .qte(6, longName, 1, 2, 3, 1)
            .melee(7)
            .sound(8, "shot2_wav", 0, 0, 0);
        dope.raw(damage);
        return dope.sheet("shoot").kick(1).kick(2).kick(3).kick(4).kick(5).finish();
    };
    struct Outcome
    {
        std::vector<int> preloaded;
        std::vector<std::string> log;
        int shootEvents;
    };
    // Builds a set straight from the bytes, without the shared map, so each call reads afresh and
    // its preloads and output belong to that input alone.
    const auto parse = [&](const std::string& bytes) {
        Sound.loaded.clear();
        OwnerDouble self = owner();
        BufferStream buffer(1, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        testing::internal::CaptureStdout();
        AnimScript::AnimDopeSheetSet set(stream, self);
        const std::string out = testing::internal::GetCapturedStdout();
        Outcome o{Sound.loaded, {}, set.GetSheet(3) ? set.GetSheet(3)->eventCount : -1};
        std::size_t from = 0;
        // Keeps just the lines that begin with "AnimScript" (10 characters) and mention "dope
        // event" before their line end. A last line without a line end is left out.
        for (std::size_t to; (to = out.find('\n', from)) != std::string::npos; from = to + 1)
            if (out.compare(from, 10, "AnimScript") == 0 && out.find("dope event", from) < to)
                o.log.push_back(out.substr(from, to - from));
        return o;
    };
    // Parses the damaged data once with the sheet played and once with it passed and requires
    // equal outcomes. It returns the passed one, so the caller can check further what both have in
    // common.
    const auto same = [&](const std::string& played, const std::string& passed, const std::string& what) {
        const Outcome a = parse(played), b = parse(passed);
        EXPECT_EQ(a.preloaded, b.preloaded) << what;
        EXPECT_EQ(a.log, b.log) << what;
        EXPECT_EQ(a.shootEvents, b.shootEvents) << what;
        return b;
    };

    const std::string walk = resource("walk", ""), idle = resource("idle", "");
    // Equal sizes make a cut at a given offset fall on the same field in both resources; otherwise
    // the comparison below would mean nothing.
    ASSERT_EQ(walk.size(), idle.size());
    EXPECT_EQ(parse(idle).shootEvents, 5);
    // Tries every proper prefix, from no bytes at all to one byte short of the whole, so each
    // field of each record is cut at each of its bytes.
    for (std::size_t cut = 0; cut < walk.size(); ++cut)
        same(walk.substr(0, cut), idle.substr(0, cut), "cut at " + std::to_string(cut));

    // A sound record whose name length fits nothing, with the whole next sheet still after it.
    for (const std::int32_t length : {-1, INT32_MIN, INT32_MAX, 1 << 20})
    {
        // The name and twelve zero bytes after it give the record the shape of a complete one, so
        // that its length alone is wrong.
        const std::string damage = DopeSheetWriter::int32(9) + DopeSheetWriter::int32(9) +
                                   DopeSheetWriter::int32(length) + "shot_wav" + std::string(12, '\0');
        const Outcome o = same(resource("walk", damage), resource("idle", damage), "length " + std::to_string(length));
        // The shoot sheet is intact after the damage, but reading has stopped before it: it is
        // present with none of its five kicks, where a null sheet would give -1.
        EXPECT_EQ(o.shootEvents, 0) << length;
        EXPECT_TRUE(o.log.empty()) << length;
    }
}

// The level tool prints a dope resource as the game reads it, and refuses what the game would
// stop at, after the sheets before it.
TEST(LevelDumpDope, PrintsEveryEventAndRefusesAnUnknownKind)
{
    TempFolder folder("tarn_dope_dump");
    ASSERT_TRUE(folder.valid());
    const auto write = [&](const std::string& name, const DopeSheetWriter& dope) {
        const std::string bytes = dope.finish();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the tool opens it.
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return folder / name;
    };
    const ToolRun good = runTool(TARN_LEVEL, "dump dope " + write("good.dope", DopeSheetWriter()
                                                                                  .sheet("Walk")
                                                                                  .sound(0, "step_wav", 1, 1, 0)
                                                                                  .stepSound(10)
                                                                                  .fire(20, "shot_wav", "")
                                                                                  .kick(25)
                                                                                  .sheet("Shoot")
                                                                                  .qte(3, "", 400, 240, 7, 1)
                                                                                  .callScript(4, "door", 12, -1)));
    EXPECT_EQ(good.status, 0) << good.out;
    // Each line is searched for on its own, so their order is not checked. The first shows the
    // name as written beside the form used for the lookup, in lower case and with "_bdae" added.
    for (const char* line : {"sheet 0: animation \"Walk\", looked up as \"walk_bdae\", unused 0, 4 events",
                             "  frame 0: sound \"step_wav\", loop 1, play 1, follow speed 0", "  frame 10: step sound",
                             "  frame 20: fire, shot sound \"shot_wav\", second \"\"", "  frame 25: kick",
                             "  frame 3: quick-time event, dummy \"\", at 400 240, parameter 7, active 1",
                             "  frame 4: call script, target \"door\", instruction 12, parameter -1", "2 sheets"})
        EXPECT_NE(good.out.find(line), std::string::npos) << line << "\n" << good.out;

    // The unknown kind is in the second sheet, so the output must hold the first sheet's melee as
    // well as the refusal, and the exit status must be 1.
    const ToolRun bad = runTool(
        TARN_LEVEL, "dump dope " + write("bad.dope", DopeSheetWriter().sheet("walk").melee(1).sheet("shoot").kindOnly(2, 77)));
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("  frame 1: melee"), std::string::npos) << bad.out;
    // Sheets and events are counted from 0 in the message, so "sheet 1, event 0" is the first
    // event of "shoot".
    EXPECT_NE(bad.out.find("sheet 1, event 0 has the unknown kind 77"), std::string::npos) << bad.out;
}
