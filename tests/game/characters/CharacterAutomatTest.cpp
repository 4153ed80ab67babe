// A soldier as the owner of its automat: the condition table over soldiers with and without a
// target, a detected enemy and a received network record (the rows whose operations are built:
// the movement rows, the value rows, the events that fire once, the rows handed to the level
// object), and the focus hooks of its interaction, move and idle states.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/Character.h"
#include "game/objects/InteractionZoneJumpDown.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Structs.h"
#include "game/objects/Weapon.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace tarn {
namespace test {
namespace {

using V3 = korin::core::vector3d<float>;
using namespace game;

// Constants the conditions compare with, each distinct so that a wrong lookup shows.
constexpr int k_near = 200;     // 6/60
constexpr int k_far = 1000;     // 6/58
constexpr int k_full = 90;      // 6/59
constexpr int k_start = 10;     // 6/61
constexpr int k_walkPercent = 50;
constexpr int k_sprintThreshold = 50;
constexpr int k_fleeCooldown = 5000;

// The soldier's automat: its states in this order.
enum StateIndex
{
    k_idle,
    k_move,
    k_weapon,
    k_interaction,
    k_stateCount
};

// Builds the constants blob for one test run. Only 6/58 comes in as a parameter, so a test can
// pull the far bound down onto the near one (6/60) and leave the other values as they are.
std::string conditionConstants(int farthest)
{
    ConstantsWriter constants;
    // The shared game set goes in first, and the calls below then put this test's own values at
    // the indices its rows rely on.
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    // Group 8 gets 10 to 18 and group 39, in the next loop, gets 20 to 24. The two ranges do not
    // overlap, so a condition that looks up a command where it needs a movement type compares with
    // a number that cannot match.
    for (int i = 0; i <= 8; ++i)
        constants.set(8, i, 10 + i);
    for (int i = 0; i <= 4; ++i)
        constants.set(39, i, 20 + i);
    constants.set(6, 58, farthest);
    constants.set(6, 59, k_full);
    constants.set(6, 60, k_near);
    constants.set(6, 61, k_start);
    constants.set(6, 52, k_fleeCooldown);
    constants.set(6, 66, k_sprintThreshold);
    constants.set(6, 76, k_walkPercent);
    constants.set(6, 39, 1000);
    return constants.finish();
}

// Serialises a written record and parses it back with the record's own Read, so the tests fill
// their structures from bytes as a level load would rather than field by field. Record can be
// whatever type has a Read taking a DataStream.
template <class Record>
void readRecord(const GameObjectBasicRecord& written, Record& record)
{
    // The bytes stay in a named local because the buffer is given a pointer into them, which has
    // to hold until Read returns.
    std::string bytes = written.finish();
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    // A failed read marks the test as failed but does not stop it, so the caller carries on with
    // whatever the record then holds.
    EXPECT_TRUE(record.Read(stream));
}

class ConditionWorld : public ModelWorld
{
public:
    Character* GetMainCharacter() const override { return Main; }
    // Not owned. It stays null until SetUp has built the player, which itself needs this world for
    // its constructor, and TearDown sets it back to null before the player is destroyed.
    Character* Main = nullptr;
};

// A gun whose 3D object is the test's animated figure, and which may be in its shoot pose.
class Gun : public Weapon
{
public:
    Gun(World& world, SceneObject* figure) : Weapon(ClassWeapon, nullptr, world) { m_sceneObject = figure; }
    // The figure is borrowed from the fixture, so the pointer is dropped before the base
    // destructor runs and the base no longer finds an object there.
    ~Gun() override { m_sceneObject = nullptr; }
    bool IsInShootAnim() const override { return Shooting; }
    // Ends the shot as well as counting the call. A second switch in the same transition therefore
    // happens with Shooting already false, and a test that wants another shot must set the flag
    // again.
    void SwitchToDefaultAnim() override
    {
        Shooting = false;
        ++DefaultSwitches;
    }
    bool Shooting = false;
    int DefaultSwitches = 0;
};

// A soldier made from its level record, running the automat the record names. Its weapon
// (whose slots are not built yet) and its received network record are the test's.
class Soldier : public Character
{
public:
    Soldier(World& world, const CharacterRecord& written) : Character(ClassCharacter, nullptr, world)
    {
        Structs::Character record;
        readRecord(written, record);
        Load(record);
    }
    Weapon* GetCurrentWeapon() const override { return Held; }
    // An empty Received leaves the answer to the base class, so a soldier without a lent record
    // behaves like an ordinary one. A stored value replaces the base answer entirely, even if it
    // is 0.
    int GetReceivedActionCode() const override
    {
        return Received ? *Received : Character::GetReceivedActionCode();
    }
    // There is no check on the automat or the index. It is meant for soldiers whose record names
    // an automat, as guard() does; the records of the player and the enemy in SetUp name none.
    StateAutomat::State& State(int index) const { return *m_automat->GetState(index); }
    // Puts the automat into a state within one call. The first use enters the automat, then the
    // transition is requested and an update of zero time carries it out, so exit and entry hooks
    // have run by the time this returns and no state time has passed.
    void EnterState(int index)
    {
        if (!m_automat->IsEntered())
            m_automat->Enter();
        m_automat->RequestTransitionTo(index);
        m_automat->Update(0);
    }
    // Sets the previous position too, so a placed soldier counts as standing still. Without that,
    // moving it here would look like a step to condition 71; SetPreviousPosition makes such a step
    // on purpose.
    void Place(const V3& p, float yaw = 0.f)
    {
        m_position = m_previousPosition = p;
        m_rotation.Y = yaw;
    }
    void SetPreviousPosition(const V3& p) { m_previousPosition = p; }
    bool ObjectFlag(int index) const { return HasFlag(index); }
    void SetObjectFlag(int index, bool on) { SetFlag(index, on); }
    float AnimSpeed() const { return m_animSpeed; }
    // Fakes the result of a floor probe: a floor was hit, at distance 1 and at the given height.
    // The remaining fields of the hit keep what they had.
    void SetFloorHeight(float y)
    {
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.distance = 1.f;
        m_floor.position.Y = y;
    }

    // Borrowed, and null for a soldier without a weapon. The gun has to outlive the soldier, which
    // the tests get by declaring the gun first.
    Weapon* Held = nullptr;
    std::optional<int> Received;
};

// What the fixture gives a soldier: a target, a detected enemy, a received record.
enum Variant
{
    // The values are bits that combine, so counting from 0 up to k_variantCount visits each
    // combination once: variant 5, for example, is 4 + 1, a received record and a target but no
    // detected enemy.
    k_withTarget = 1,
    k_withDetectedEnemy = 2,
    k_withReceivedRecord = 4,
    k_variantCount = 8
};

class CharacterAutomatTest : public WorldFixture
{
protected:
    // The constants are loaded before the objects are made, and the automat file is stored and
    // indexed before the device starts. The characters come last because each of them takes the
    // world in its constructor.
    void SetUp() override
    {
        WorldFixture::SetUp();
        const std::string constants = conditionConstants(k_far);
        LoadConstants(constants.data(), static_cast<int>(constants.size()));

        std::vector<AutomatState> states(k_stateCount);
        states[k_idle].type = stateType(12);
        states[k_idle].extra = extraNameStateTail({}, "");
        states[k_move].type = stateType(19);
        ObjectStateFields walking;
        walking.animSpeedPercent = 80;
        states[k_move].extra = moveStateTail(walking, "", "", "", false);
        states[k_weapon].type = stateType(0);
        states[k_weapon].extra = extraNameStateTail({}, "rifle_fire");
        states[k_interaction].type = stateType(14);
        states[k_interaction].extra = objectStateTail({});
        for (int i = 0; i < k_stateCount; ++i)
            states[i].name = "s" + std::to_string(i);
        put("data/automat/soldier.sa", buildStateAutomat(states));
        // The id returned here is what guard() writes into its record, and through it the soldier
        // finds this automat when it loads.
        AutomatId = Index.add("data/automat/soldier.sa");
        installIndex(Index);
        startDevice();

        Level = std::make_unique<ConditionWorld>();
        CharacterRecord player(ClassCharacter, -1, "player");
        player.characterFlags = MainCharacterFlag;
        player.teamMask = SidePlayer;
        Main = std::make_unique<Soldier>(*Level, player);
        Level->Main = Main.get();
        CharacterRecord enemy(ClassCharacter, -1, "enemy");
        enemy.teamMask = SideEnemy;
        Enemy = std::make_unique<Soldier>(*Level, enemy);
        Crate = std::make_unique<Thing>(*Level, "crate");
        // Serves as an owner only: the row for condition 82 hands it to a guard to show that the
        // owner's spawnAlerted changes the answer.
        SpawnPointRecord alerting(ClassSpawnPoint, -1, "alarmed_spawn");
        alerting.spawnAlerted = 1;
        Structs::SpawnPoint spawnRecord;
        readRecord(alerting, spawnRecord);
        AlertedSpawn = std::make_unique<SpawnPoint>(ClassSpawnPoint, nullptr, *Level);
        AlertedSpawn->Load(spawnRecord);
    }
    // Takes things down in the reverse of their dependencies: the objects hold a reference to the
    // world, so they go before it, and the world's pointer to the player is cleared before the
    // player is freed.
    void TearDown() override
    {
        AlertedSpawn.reset();
        Crate.reset();
        Enemy.reset();
        Level->Main = nullptr;
        Main.reset();
        Level.reset();
        FreeConstants();
        WorldFixture::TearDown();
    }

    // A guard of the player's side at the origin facing +z, in its idle state.
    std::unique_ptr<Soldier> guard(int variant = 0)
    {
        CharacterRecord record(ClassCharacter, -1, "guard");
        record.teamMask = SidePlayer;
        record.automat = {AutomatId};
        auto soldier = std::make_unique<Soldier>(*Level, record);
        soldier->Place(V3(0.f, 0.f, 0.f));
        // The state is entered before the variant's parts are added, so the idle entry hook runs
        // on a bare soldier and what the variant gives is still in place for the test.
        soldier->EnterState(k_idle);
        if (variant & k_withTarget)
            soldier->SetTarget(Crate.get());
        if (variant & k_withDetectedEnemy)
            soldier->m_detectedEnemy = Enemy.get();
        // Code 3 is the one condition 286 answers to. The neighbouring conditions from 284 to 289
        // must stay at 0 with it.
        if (variant & k_withReceivedRecord)
            soldier->Received = 3;
        return soldier;
    }

    // An interaction zone made from its level record.
    template <class Zone>
    std::unique_ptr<Zone> zone(const InteractionZoneRecord& written)
    {
        // The class id comes from the written record and the C++ type from the template argument.
        // The caller has to make the two agree, since nothing here compares them.
        Structs::InteractionZone record;
        readRecord(written, record);
        auto made = std::make_unique<Zone>(written.classId, nullptr, *Level);
        made->Load(record);
        return made;
    }

public:
    // Swaps the whole set of constants, not just 6/58. A test that narrows the range has to call
    // this again with k_far before it goes on to checks that expect the usual values.
    void reloadConstants(int farthest)
    {
        FreeConstants();
        const std::string constants = conditionConstants(farthest);
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
    }

    // These members are public because the row functions reach them through a CharacterAutomatTest
    // reference. The test body is a derived class, and C++ does not let it use protected members
    // through a reference to its base.
    int AutomatId = -1;
    std::unique_ptr<ConditionWorld> Level;
    std::unique_ptr<Soldier> Main;
    std::unique_ptr<Soldier> Enemy;
    std::unique_ptr<Thing> Crate;
    std::unique_ptr<SpawnPoint> AlertedSpawn;
    // An awareness record the rows lend a soldier.
    AwarenessInfo Awareness;
};

// One line of the condition table: arrange prepares a fresh guard and the shared objects, then the
// condition is asked once per entry in answers. {1, 0} thus describes an event that the first ask
// uses up, while {1} says nothing about a second ask.
struct Row
{
    const char* what;
    int condition;
    std::function<void(Soldier&, CharacterAutomatTest&)> arrange;
    // The answers of successive asks: an event answers once.
    std::vector<int> answers;
};

} // namespace

// Runs the table first, then checks what a plain answer cannot show: the state the events leave
// behind, the distance rule with equal bounds, the rows that ignore the soldier's condition, and
// the wait for the weapon's animation.
TEST_F(CharacterAutomatTest, ConditionTableAnswersItsRowsAndHandsTheRestToTheObject)
{
    using T = CharacterAutomatTest;
    // Turns an index into the loaded value: command(8) is 18 and type(2) is 22. The rows go
    // through these so that they follow the constants rather than repeat their numbers.
    const auto command = [](int index) { return GetConstant(8, index); };
    const auto type = [](int index) { return GetConstant(39, index); };
    // The guard stands at the origin, so an enemy on the x axis at d is exactly d away. With
    // bounds 200 and 1000 the middle is 600, where the row expects 10 + (90 - 10) / 2 = 50.
    const auto enemyAt = [](float d) {
        return [d](Soldier& s, T& t) {
            t.Enemy->Place(V3(d, 0.f, 0.f));
            s.m_detectedEnemy = t.Enemy.get();
        };
    };
    // Condition 171: an enemy soldier with flag 19/25, the player 300 behind it (within 6/40),
    // and the enemies it sees in the awareness slots given (the player or the other soldier).
    const auto waiting = [](std::vector<std::pair<int, bool>> seen) {
        // The list is captured by copy because the parameter is gone once waiting() returns, while
        // the row runs its function much later.
        return [seen](Soldier& s, T& t) {
            s.m_teamMask = static_cast<std::uint32_t>(SideEnemy);
            s.SetObjectFlag(25, true);
            t.Main->Place(V3(0.f, 0.f, -300.f));
            // One awareness record is shared by the rows, so what an earlier row put into its
            // slots is wiped first.
            t.Awareness.ResetAll();
            t.Awareness.m_owner = &s;
            // Slots may be filled with gaps. With {5, true} the visible count is 1 while slot 0 is
            // empty, so a search that stops after the first m_visibleCount slots would miss the
            // player.
            for (const auto& [slot, player] : seen)
            {
                t.Awareness.m_activeEnemies[slot] = player ? t.Main.get() : t.Enemy.get();
                t.Awareness.m_visiblePoints[slot] = 2;
                ++t.Awareness.m_visibleCount;
            }
            s.m_awarenessInfo = &t.Awareness;
        };
    };
    // The action rows use ids 5 to 8 for the generic actions 0 to 3. An id of 7 therefore holds
    // for both 215 and 218, while 4, a reload, does not even satisfy 215.
    const std::vector<Row> rows = {
        {"171 the player behind and near, nobody seen", 171, waiting({}), {1}},
        {"171 only the player seen, in slot 0", 171, waiting({{0, true}}), {1}},
        {"171 only the player seen, in a later slot", 171, waiting({{5, true}}), {1}},
        {"171 not when another enemy is seen", 171, waiting({{0, false}}), {0}},
        {"171 not when the player and another are seen", 171, waiting({{0, true}, {1, false}}), {0}},
        {"171 not without flag 19/25", 171,
         [&](Soldier& s, T& t) {
             // Starts from the arrangement that answers 1 and takes away a single requirement, so
             // the 0 can be traced to that one change. The two rows after it work the same way.
             waiting({})(s, t);
             s.SetObjectFlag(25, false);
         },
         {0}},
        {"171 not with the player in front", 171,
         [&](Soldier& s, T& t) {
             waiting({})(s, t);
             t.Main->Place(V3(0.f, 0.f, 300.f));
         },
         {0}},
        {"171 not with the player beyond 6/40", 171,
         [&](Soldier& s, T& t) {
             waiting({})(s, t);
             // One unit past the limit, read from the loaded constants so that the row stays at
             // the edge if 6/40 changes.
             t.Main->Place(V3(0.f, 0.f, -static_cast<float>(GetConstant(6, 40)) - 1.f));
         },
         {0}},
        // Movement: the goal, the path point and the speed classes.
        {"52 reached: a reachable goal with nothing left to walk", 52,
         [](Soldier& s, T&) {
             s.m_pathResult = 2;
             s.m_pathLength = 0.f;
             s.m_pathPointValid = false;
         },
         {1}},
        {"52 under the stop command: the goal cannot be reached", 52,
         [&](Soldier& s, T&) {
             s.m_activeCommand = command(6);
             s.m_pathResult = 0;
         },
         {1}},
        {"52 under the stop command with a reachable goal", 52,
         [&](Soldier& s, T&) {
             // This command turns the path result round: 0, a goal out of reach, gives 1 in the
             // row above, and 2, a reachable goal, gives 0 here.
             s.m_activeCommand = command(6);
             s.m_pathResult = 2;
         },
         {0}},
        {"53 unreachable", 53, [](Soldier& s, T&) { s.m_pathResult = 0; }, {0}},
        {"53 reachable", 53, [](Soldier& s, T&) { s.m_pathResult = 2; }, {1}},
        {"54 path point behind", 54, [](Soldier& s, T&) { s.m_pathPoint = V3(0.f, 0.f, -100.f); }, {1}},
        {"54 path point ahead", 54, [](Soldier& s, T&) { s.m_pathPoint = V3(10.f, 0.f, 100.f); }, {0}},
        {"60 runs with the run type", 60, [&](Soldier& s, T&) { s.m_movementType = type(2); }, {1}},
        {"60 never with another type than walk or run", 60, [&](Soldier& s, T&) { s.m_movementType = type(1); }, {0}},
        {"61 the player crouches", 61, [](Soldier&, T& t) { t.Main->m_crouched = true; }, {1}},
        {"61 the player stands", 61, [](Soldier&, T&) {}, {0}},
        {"62 sprints with nobody to shoot", 62, [](Soldier&, T&) {}, {1}},
        {"62 not with a shoot target", 62, [](Soldier& s, T& t) { s.m_shootTarget = t.Enemy.get(); }, {0}},
        {"63 walks slowly with the walk type", 63,
         [&](Soldier& s, T&) {
             // A factor of 0.4 is 40 percent, under the 50 of k_walkPercent. The next row keeps
             // the type but leaves the factor alone and must answer 0.
             s.m_movementType = type(3);
             s.m_speedFactor = 0.4f;
         },
         {1}},
        {"63 not at full speed", 63, [&](Soldier& s, T&) { s.m_movementType = type(3); }, {0}},
        {"64 crouched", 64, [](Soldier& s, T&) { s.m_crouched = true; }, {1}},
        {"64 movement type 39/0", 64, [&](Soldier& s, T&) { s.m_movementType = type(0); }, {1}},
        {"64 standing with another type", 64, [&](Soldier& s, T&) { s.m_movementType = type(1); }, {0}},
        {"65 following type", 65, [&](Soldier& s, T&) { s.m_movementType = type(4); }, {1}},
        {"65 never for the player", 65,
         [&](Soldier& s, T&) {
             // The movement type is the one that gave 1 in the row above, so the main character
             // flag alone turns the answer to 0.
             s.m_characterFlags = static_cast<std::uint32_t>(MainCharacterFlag);
             s.m_movementType = type(4);
         },
         {0}},
        {"66 should jump down", 66, [](Soldier& s, T&) { s.m_shouldJumpDown = true; }, {1}},
        {"68 walking in the move state", 68,
         [](Soldier& s, T&) {
             // The loop still passes the idle state to the condition, so the answer for 68 and 69
             // has to come from the state the automat is in and not from the one in the argument.
             s.EnterState(k_move);
             s.m_speedFactor = 0.4f;
         },
         {1}},
        {"68 not walking at full speed", 68, [](Soldier& s, T&) { s.EnterState(k_move); }, {0}},
        {"69 running at full speed in the move state", 69, [](Soldier& s, T&) { s.EnterState(k_move); }, {1}},
        {"69 not running while idle", 69, [](Soldier&, T&) {}, {0}},
        {"70 sprinting", 70, [](Soldier& s, T&) { s.m_sprintValue = k_sprintThreshold + 1; }, {1}},
        {"70 not while crouched", 70,
         [](Soldier& s, T&) {
             s.m_sprintValue = k_sprintThreshold + 1;
             s.m_crouched = true;
         },
         {0}},
        {"71 moved since the last frame", 71, [](Soldier& s, T&) { s.SetPreviousPosition(V3(0.f, 0.f, -1.f)); },
         {1}},
        {"71 still", 71, [](Soldier&, T&) {}, {0}},
        // Values.
        {"80 health in percent", 80,
         [](Soldier& s, T&) {
             s.m_health = 55.f;
             s.m_maxHealth = 100;
         },
         {55}},
        {"80 without a maximum", 80,
         [](Soldier& s, T&) {
             // A maximum of 0 must give 0 percent and not reach a division.
             s.m_health = 55.f;
             s.m_maxHealth = 0;
         },
         {0}},
        {"82 without a detected enemy", 82, [](Soldier&, T&) {}, {0}},
        {"82 at 6/60", 82, enemyAt(k_near), {0}},
        {"82 at 6/58", 82, enemyAt(k_far), {k_full}},
        {"82 half way", 82, enemyAt((k_near + k_far) / 2.f), {k_start + (k_full - k_start) / 2}},
        {"82 for a soldier of a spawn point that spawns alerted", 82,
         [&](Soldier& s, T& t) {
             // The enemy at 1000 would give the full value of 90. Only the owner set on the next
             // line brings it down to 0.
             enemyAt(k_far)(s, t);
             s.SetOwner(t.AlertedSpawn.get());
         },
         {0}},
        // Events: they hold once.
        {"58 take cover once", 58, [](Soldier& s, T&) { s.m_takeCoverOnce = true; }, {1, 0}},
        {"59 flees at a chance of 100 and starts the world's flee cooldown", 59,
         [](Soldier& s, T&) {
             s.m_fleeChance = 100;
             s.m_takeCoverOnce = true;
         },
         {1}},
        {"59 not while the world's flee cooldown runs", 59,
         [](Soldier& s, T& t) {
             s.m_fleeChance = 99;
             t.Level->m_fleeCooldown = 1;
         },
         {0}},
        {"105 command 8/8", 105, [&](Soldier& s, T&) { s.m_activeCommand = command(8); }, {1, 0}},
        {"106 command 8/0", 106, [&](Soldier& s, T&) { s.m_activeCommand = command(0); }, {1, 0}},
        {"105 not for another command", 105, [&](Soldier& s, T&) { s.m_activeCommand = command(0); }, {0}},
        {"131 cover decided", 131,
         [](Soldier& s, T&) {
             s.m_coverDecided = false;
             s.m_coverTimeMin = 0;
             s.m_coverTimeMax = 0;
             s.m_coverTimer = -1;
         },
         {1, 0}},
        {"131 not while the cover timer runs", 131,
         [](Soldier& s, T&) {
             s.m_coverDecided = false;
             s.m_coverTimeMin = 0;
             s.m_coverTimeMax = 0;
             // The rows for 131 differ only in this timer: at -1 the decision fires once, at 100
             // it is held back.
             s.m_coverTimer = 100;
         },
         {0}},
        {"215 any generic action", 215, [](Soldier& s, T&) { s.m_actionId = 7; }, {1, 0}},
        {"216 generic action 0", 216, [](Soldier& s, T&) { s.m_actionId = 5; }, {1, 0}},
        {"217 generic action 1", 217, [](Soldier& s, T&) { s.m_actionId = 6; }, {1, 0}},
        {"218 generic action 2", 218, [](Soldier& s, T&) { s.m_actionId = 7; }, {1, 0}},
        {"219 generic action 3", 219, [](Soldier& s, T&) { s.m_actionId = 8; }, {1, 0}},
        {"216 not for another generic action", 216, [](Soldier& s, T&) { s.m_actionId = 6; }, {0}},
        {"215 not for a reload", 215, [](Soldier& s, T&) { s.m_actionId = 4; }, {0}},
        // The received network record's action code.
        {"286 grenade throw received", 286, [](Soldier& s, T&) { s.Received = 3; }, {1}},
        {"287 not for another code", 287, [](Soldier& s, T&) { s.Received = 3; }, {0}},
    };
    for (const Row& row : rows)
    {
        // Each row gets a new guard, so a consumed event cannot reach the next row. The player and
        // the world's cooldown are shared between rows and are put back by hand, before arrange so
        // that the row has the last word.
        auto soldier = guard();
        Main->m_crouched = false;
        Main->Place(V3(0.f, 0.f, 0.f));
        Level->m_fleeCooldown = 0;
        row.arrange(*soldier, *this);
        StateAutomat::State& state = soldier->State(k_idle);
        for (std::size_t ask = 0; ask < row.answers.size(); ++ask)
            EXPECT_EQ(soldier->SA_CheckCondition(state, row.condition), row.answers[ask])
                << row.what << ", ask " << ask + 1;
        // The soldier only borrowed the fixture's awareness record, so the pointer is taken back
        // before the soldier is destroyed at the end of the pass.
        soldier->m_awarenessInfo = nullptr;
    }
    // The events leave what they consumed behind.
    {
        // The table sees answers only. Here the same conditions are asked for their side effects:
        // the cover flag is cleared, the cooldown starts, and the command and the action are used
        // up.
        auto soldier = guard();
        soldier->m_fleeChance = 100;
        soldier->m_takeCoverOnce = true;
        Level->m_fleeCooldown = 0;
        soldier->SA_CheckCondition(soldier->State(k_idle), 59);
        EXPECT_FALSE(soldier->m_takeCoverOnce);
        EXPECT_EQ(Level->m_fleeCooldown, k_fleeCooldown);
        // The cooldown starts at 5000, so 4999 leaves 1. The further 100 then has to stop at 0
        // instead of running on to -99.
        Level->UpdateCharacterCooldowns(k_fleeCooldown - 1);
        EXPECT_EQ(Level->m_fleeCooldown, 1);
        Level->UpdateCharacterCooldowns(100);
        EXPECT_EQ(Level->m_fleeCooldown, 0);
        soldier->m_activeCommand = command(8);
        soldier->m_actionId = 6;
        soldier->SA_CheckCondition(soldier->State(k_idle), 105);
        soldier->SA_CheckCondition(soldier->State(k_idle), 215);
        // A consumed command reads -1 afterwards, whereas a consumed action goes back to 0; the
        // two fields mark "none" differently.
        EXPECT_EQ(soldier->GetActiveCommand(), -1);
        EXPECT_EQ(soldier->m_actionId, 0);
    }

    // Equal bounds: at the bound itself the nearer rule (0) holds; past it the full value.
    reloadConstants(k_near);
    // With 6/58 and 6/60 both at 200 the span to interpolate over is 0, so the bounds have to be
    // compared before anything is divided by it. The distances 199 and 200 give 0, and 201 and
    // 1000 give 90.
    for (const auto& [d, value] :
         std::vector<std::pair<float, int>>{{k_near - 1.f, 0}, {k_near, 0}, {k_near + 1.f, k_full}, {k_far, k_full}})
    {
        auto soldier = guard();
        enemyAt(d)(*soldier, *this);
        EXPECT_EQ(soldier->SA_CheckCondition(soldier->State(k_idle), 82), value) << "equal bounds, d " << d;
    }
    reloadConstants(k_far);

    // Rows that hold whatever the soldier has: every variant, every state.
    for (int variant = 0; variant < k_variantCount; ++variant)
    {
        auto soldier = guard(variant);
        for (int s = 0; s < k_stateCount; ++s)
        {
            StateAutomat::State& state = soldier->State(s);
            const std::string where = "variant " + std::to_string(variant) + ", state " + std::to_string(s);
            EXPECT_EQ(soldier->SA_CheckCondition(state, 67), 1) << where;
            EXPECT_EQ(soldier->SA_CheckCondition(state, 137), 0) << where;
            EXPECT_EQ(soldier->SA_CheckCondition(state, 142), 0) << where;
            // The qualified call goes past the soldier's override straight to GameObject's own
            // answer, so equality shows that the soldier adds nothing of its own for these ids.
            for (const int id : {19, 300, 83})
                EXPECT_EQ(soldier->SA_CheckCondition(state, id), soldier->GameObject::SA_CheckCondition(state, id))
                    << where << ", id " << id;
            EXPECT_EQ(soldier->SA_CheckCondition(state, 83), variant & k_withTarget ? 1 : 0) << where;
            for (int id = 284; id <= 289; ++id)
            {
                const int expected = (variant & k_withReceivedRecord) && id == 286 ? 1 : 0;
                EXPECT_EQ(soldier->SA_CheckCondition(state, id), expected) << where << ", id " << id;
            }
        }
        // The path point in any direction, the soldier facing any way.
        for (int yaw = -4; yaw <= 4; ++yaw)
            for (int p = 0; p < 8; ++p)
            {
                // The yaw runs from -3.2 to 3.2 radians, slightly more than a full turn, and the
                // point goes round in steps of an eighth of a circle, which makes 9 x 8 = 72 pairs
                // per variant.
                soldier->Place(V3(0.f, 0.f, 0.f), yaw * 0.8f);
                soldier->m_pathPoint = V3(std::cos(p * 0.785f) * 300.f, 0.f, std::sin(p * 0.785f) * 300.f);
                EXPECT_EQ(soldier->SA_CheckCondition(soldier->State(k_idle), 55), 1) << yaw << " " << p;
            }
    }

    // The weapon animation's end: condition 18 waits for it whatever the object's own end says.
    SceneObject* figure = animatedFigure();
    // Declared before the soldier and therefore destroyed after it, so the soldier's Held pointer
    // stays valid for as long as the soldier exists.
    Gun gun(*Level, figure);
    auto soldier = guard();
    soldier->Held = &gun;
    StateAutomat::State& weaponState = soldier->State(k_weapon);
    figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    // The object's own end has to be true already. Otherwise the 0 expected from the soldier below
    // could come from the object and would prove nothing about the weapon.
    ASSERT_EQ(soldier->GameObject::SA_CheckCondition(weaponState, 18), 1);
    EXPECT_EQ(soldier->SA_CheckCondition(weaponState, 76), 0);
    EXPECT_EQ(soldier->SA_CheckCondition(weaponState, 18), 0);
    // The loop below needs an animation that runs to its end and stays there; with a looping one
    // the time would start over.
    EXPECT_FALSE(figure->IsLooping());
    // The cap of 200 steps of 100 makes an animation that never ends fail the checks below instead
    // of hanging the test.
    for (int i = 0; i < 200 && figure->GetTime() < figure->GetAnimLength() - 1; ++i)
        figure->Update(100);
    EXPECT_EQ(soldier->SA_CheckCondition(weaponState, 76), 1);
    EXPECT_EQ(soldier->SA_CheckCondition(weaponState, 18), 1);
    // Outside a weapon state the weapon is not waited for.
    figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    // The animation has just been restarted, so the weapon is again in the middle of it. The
    // answer is 1 because the state passed in is not a weapon state; the automat itself has been
    // in idle throughout.
    EXPECT_EQ(soldier->SA_CheckCondition(soldier->State(k_idle), 76), 1);
    EXPECT_EQ(soldier->SA_CheckCondition(soldier->State(k_idle), 18), 1);
}

// Sets up more than an interaction needs, enters the state once and checks what the entry changed;
// then does the same for a zone that keeps the flag, and last follows the weapon and the move time
// through changes of state.
TEST_F(CharacterAutomatTest, InteractionMoveAndIdleStatesDoTheirPartOnEntryUpdateAndExit)
{
    InteractionZoneRecord written(ClassInteractionZoneJumpDown, -1, "ledge");
    written.alignRotation = 1;
    // The record holds degrees and the soldier's rotation radians, so after alignment the yaw is
    // expected at 1.5707964.
    written.rotation[1] = 90;
    auto ledgeZone = zone<InteractionZoneJumpDown>(written);
    InteractionZoneJumpDown& ledge = *ledgeZone;

    auto soldier = guard();
    soldier->SetObjectFlag(25, true);
    soldier->m_autoShoot = true;
    soldier->m_interactionZone = &ledge;
    // Target and cover zone both point at the ledge, so the entry has something to release in
    // each; both are expected to be null afterwards.
    soldier->SetTarget(&ledge);
    soldier->m_coverZone = &ledge;
    soldier->Place(V3(0.f, 130.f, 0.f));
    soldier->SetFloorHeight(120.f);
    // A ledge whose animations were never resolved (the world resolves plain interaction
    // zones only) leaves the state the animation it has: an empty list would end the jump on
    // the spot.
    auto& interaction = dynamic_cast<InteractionState&>(soldier->State(k_interaction));
    GameObjectStateAnimId own;
    const int ids[1] = {42};
    own.SetIds(ids, 1);
    interaction.SetInteractionAnim(own);
    ASSERT_TRUE(ledge.GetInteractionAnims().IsEmpty());
    // The checks that follow all describe this one entry. The floor at 120 and the soldier at 130
    // must come back as the start heights of the jump, which are kept as separate numbers.
    soldier->EnterState(k_interaction);
    EXPECT_EQ(interaction.GetAnimId(false, -1), 42);
    EXPECT_FALSE(soldier->m_autoShoot);
    EXPECT_FALSE(soldier->ObjectFlag(25));
    EXPECT_NEAR(soldier->GetRotation().Y, 1.5707964f, 1e-5f);
    EXPECT_TRUE(ledge.IsExecuted());
    EXPECT_EQ(soldier->GetTarget(), nullptr);
    EXPECT_EQ(soldier->m_coverZone, nullptr);
    EXPECT_TRUE(soldier->m_shouldJumpDown);
    EXPECT_EQ(soldier->m_jumpStartFloorHeight, 120);
    EXPECT_EQ(soldier->m_jumpStartHeight, 130);
    EXPECT_TRUE(soldier->m_interactionDone);

    // A zone that keeps the flag, entered in another state: nothing of the interaction happens.
    InteractionZoneRecord keeping(ClassInteractionZone, -1, "lever");
    keeping.keepFlag = 1;
    auto leverZone = zone<InteractionZone>(keeping);
    InteractionZone& lever = *leverZone;
    auto other = guard();
    other->SetObjectFlag(25, true);
    other->m_interactionZone = &lever;
    // The zone is already set on the soldier, so entering the move state shows that holding a zone
    // is not enough: it is executed on entry to the interaction state.
    other->EnterState(k_move);
    EXPECT_FALSE(lever.IsExecuted());
    other->EnterState(k_interaction);
    EXPECT_TRUE(lever.IsExecuted());
    EXPECT_TRUE(other->ObjectFlag(25));
    EXPECT_FALSE(other->m_shouldJumpDown);

    // The move state time runs only in the move state.
    SceneObject* figure = animatedFigure();
    Gun gun(*Level, figure);
    auto walker = guard();
    walker->Held = &gun;
    walker->EnterState(k_move);
    walker->m_moveStateTime = 400;
    // An update in the move state leaves the 400 as it is; the same update after the change to
    // idle, further down, has to bring it to 0.
    walker->GetAutomat()->Update(16);
    EXPECT_EQ(walker->m_moveStateTime, 400);
    // Leaving the move state in the middle of a shot puts the weapon back to its default, and so
    // does entering a state that does not play the weapon.
    gun.Shooting = true;
    // The count is compared with its value just before the change, since the states entered
    // earlier may have switched the weapon already.
    const int beforeIdle = gun.DefaultSwitches;
    walker->EnterState(k_idle);
    // One switch comes from leaving the move state during the shot and one from entering idle. The
    // first already ends the shot, so the second cannot depend on the gun still shooting.
    EXPECT_EQ(gun.DefaultSwitches, beforeIdle + 2);
    walker->m_moveStateTime = 400;
    walker->GetAutomat()->Update(16);
    EXPECT_EQ(walker->m_moveStateTime, 0);
    // Leaving another state for one that plays the weapon does not touch it.
    gun.Shooting = true;
    // The shot was set again just above because the switches to idle ended it. The count must now
    // stay the same, as neither leaving idle nor entering the weapon state may interrupt it.
    const int beforeWeapon = gun.DefaultSwitches;
    walker->EnterState(k_weapon);
    EXPECT_EQ(gun.DefaultSwitches, beforeWeapon);
}

} // namespace test
} // namespace tarn
