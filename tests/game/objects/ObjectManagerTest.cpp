// The object manager: the class each record makes, trigger zones of one name, initialisation
// in dependency order, spawning from metatypes and the checkpoint restart.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObject.h"
#include "game/objects/Grenade.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/InteractionZoneJumpDown.h"
#include "game/objects/PickableObject.h"
#include "game/objects/Rocket.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Turret.h"
#include "game/objects/Vehicle.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "tests/game/objects/ObjectFileFixture.h"

namespace tarn {
namespace test {
namespace {

using namespace game;

GameObjectBasicRecord prop(const std::string& name) { return GameObjectBasicRecord(ClassGameObject, -1, name); }

// One row of the class table: a record to write and the exact type the load must make of it. The
// reference member is sound because type_info objects live until the program ends.
struct ClassCase
{
    std::shared_ptr<GameObjectBasicRecord> record;
    const std::type_info& made;
};

// Builds the record as its own type and hands it out as the base, so records of different types
// fit one table. The shared_ptr keeps the deleter of the type it was made with, so the derived
// record is destroyed whole.
template <class Record> std::shared_ptr<GameObjectBasicRecord> rec(std::int32_t classId, const char* name)
{
    return std::make_shared<Record>(classId, -1, name);
}

// Writes one record per table row into a single file and matches the objects by position, since
// the load keeps file order. A row added to the table is covered without further changes.
TEST_F(ObjectFileTest, EachClassIdentifierMakesItsClassFromItsRecord)
{
    const ClassCase cases[] = {
        {rec<GameObjectBasicRecord>(ClassGameObject, "prop"), typeid(GameObject)},
        {rec<CharacterRecord>(ClassCharacter, "guard"), typeid(Character)},
        {rec<VehicleRecord>(ClassVehicle, "truck"), typeid(Vehicle)},
        {rec<InteractionZoneRecord>(ClassInteractionZoneJumpDown, "jump"), typeid(InteractionZoneJumpDown)},
        {rec<InteractionZoneRecord>(ClassInteractionZone, "use"), typeid(InteractionZone)},
        {rec<CoverZoneRecord>(ClassCoverZone, "cover"), typeid(CoverZone)},
        {rec<FPArmsRecord>(ClassFPArms, "arms"), typeid(FPArms)},
        {rec<TurretRecord>(ClassTurret, "turret"), typeid(Turret)},
        {rec<WeaponRecord>(ClassWeapon, "rifle"), typeid(Weapon)},
        {rec<WeaponRackZoneRecord>(ClassWeaponRack2, "rack2"), typeid(WeaponRack)},
        {rec<WeaponRackZoneRecord>(ClassWeaponRack, "rack"), typeid(WeaponRack)},
        {rec<GrenadeRecord>(ClassGrenade, "frag"), typeid(Grenade)},
        {rec<RocketRecord>(ClassRocket, "rocket"), typeid(Rocket)},
        {rec<SpawnPointRecord>(ClassSpawnPoint, "sp"), typeid(SpawnPoint)},
        {rec<SpawnGroupRecord>(ClassSpawnGroup, "group"), typeid(SpawnGroup)},
        {rec<SpawnPointMPRecord>(ClassSpawnPointMP, "spmp"), typeid(SpawnPointMP)},
        {rec<PickableObjectRecord>(ClassPickableObject, "ammo"), typeid(PickableObject)},
        {rec<TriggerZoneRecord>(ClassTriggerZone, "zone"), typeid(TriggerZone)},
    };
    LevelObjectFile file;
    for (const ClassCase& c : cases)
        file.add(*c.record);
    writeObjects(file);
    loadObjects();
    // Must stop the test on a mismatch: with an object missing, the positions below would no
    // longer match the rows, and typeid on a null object throws.
    ASSERT_EQ(objectCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        GameObject* made = object(static_cast<int>(i));
        // typeid on the dereferenced pointer gives the dynamic type, and the comparison is exact:
        // a base or derived class in its place fails, where a dynamic_cast to the base would pass.
        EXPECT_EQ(typeid(*made), cases[i].made) << cases[i].record->name;
        // The type alone cannot tell the two rack identifiers apart, as both make a WeaponRack, so
        // the identifier is compared too.
        EXPECT_EQ(made->GetClassId(), cases[i].record->classId);
    }
}

// Sends chosen values through the file and reads them back from the objects, which shows that each
// class reads its own record layout. A field read at the wrong offset would bring back another
// number.
TEST_F(ObjectFileTest, EachClassKeepsItsOwnRecordFields)
{
    WeaponRecord weapon(ClassWeapon, -1, "rifle");
    weapon.weaponType = 12;
    weapon.clipSize = 30;
    TurretRecord turret(ClassTurret, -1, "turret");
    turret.sideLimit = 70;
    CharacterRecord player(ClassCharacter, -1, "player");
    player.characterFlags = MainCharacterFlag;
    player.health = 150;
    player.displayName = "Visitor";
    VehicleRecord truck(ClassVehicle, -1, "truck");
    truck.maxSpeed = 140;
    truck.health = 500;
    RocketRecord rocket(ClassRocket, -1, "rocket");
    rocket.speed = 2500;
    SpawnGroupRecord group(ClassSpawnGroup, -1, "group");
    group.maxConcurrent = 3;
    SpawnPointMPRecord base(ClassSpawnPointMP, -1, "base");
    base.team = 1;
    base.isFlagBase = 1;
    PickableObjectRecord ammo(ClassPickableObject, -1, "ammo");
    ammo.itemAmounts = {30};
    InteractionZoneRecord use(ClassInteractionZone, -1, "use");
    use.mainCharacterOnly = 1;
    // Comes back below as the zone's type, through GetZoneType.
    use.coverKind = 4;
    LevelObjectFile file;
    // The order of this chain fixes the positions 0 to 8 used below; a record put in the middle
    // shifts each one after it.
    file.add(weapon).add(turret).add(player).add(truck).add(rocket).add(group).add(base).add(ammo).add(use);
    writeObjects(file);
    loadObjects();
    ASSERT_EQ(objectCount(), 9);
    // These casts are unchecked and rely on the file order above. A wrong position would read one
    // class through another's layout instead of failing cleanly.
    auto* w = static_cast<Weapon*>(object(0));
    EXPECT_EQ(w->GetType(), 12);
    EXPECT_EQ(w->GetRecord()->clipSize, 30);
    EXPECT_EQ(static_cast<Turret*>(object(1))->GetTurretRecord()->sideLimit, 70);
    auto* p = static_cast<Character*>(object(2));
    EXPECT_TRUE(p->IsMainCharacter());
    // The record holds a whole number, the object a float, hence the float comparison.
    EXPECT_FLOAT_EQ(p->m_health, 150.f);
    EXPECT_STREQ(p->GetCharacterName(), "Visitor");
    auto* v = static_cast<Vehicle*>(object(3));
    // A vehicle counts as a character but, unlike the player record above, not as the main one.
    EXPECT_TRUE(v->IsCharacter());
    EXPECT_FALSE(v->IsMainCharacter());
    EXPECT_EQ(v->GetVehicleRecord()->maxSpeed, 140);
    EXPECT_FLOAT_EQ(v->m_health, 500.f);
    EXPECT_EQ(static_cast<Rocket*>(object(4))->GetRecord().speed, 2500);
    EXPECT_EQ(static_cast<SpawnGroup*>(object(5))->GetRecord().maxConcurrent, 3);
    auto* b = static_cast<SpawnPointMP*>(object(6));
    EXPECT_EQ(b->GetTeam(), 1);
    EXPECT_TRUE(b->IsFlagBase());
    EXPECT_EQ(static_cast<PickableObject*>(object(7))->GetPickableRecord()->itemAmounts, std::vector<std::int32_t>{30});
    auto* u = static_cast<InteractionZone*>(object(8));
    EXPECT_TRUE(u->IsMainCharacterOnly());
    EXPECT_EQ(u->GetZoneType(), 4);
}

// Five records go in and three objects come out: the second and third become boxes 1 and 2 of the
// first zone, while the other two stay zones of their own.
TEST_F(ObjectFileTest, ASecondTriggerZoneRecordOfOneNameAddsABoxInstead)
{
    TriggerZoneRecord first(ClassTriggerZone, -1, "zone_door");
    TriggerZoneRecord second(ClassTriggerZone, -1, "zone_door");
    // File positions have their axes swapped: (10, 20, 30) becomes x = 10, y = 30, z = −20, so the
    // second file value is negated into z and the third is the height. With a half side of 50 this
    // gives a height from −20 to 80 and z from −70 to 30. The half side comes from scaleX on all
    // three axes.
    second.position[0] = 10;
    second.position[1] = 20;
    second.position[2] = 30;
    // Half side 101 ÷ 2 = 50, truncated.
    second.scaleX = 101;
    // Asks for the widening to whole tiles, whose edges lie at multiples of 100 here: x from −40
    // to 60 grows to −100 to 100, and 1 unit inside that is −99 to 99. The height is left as it
    // was.
    second.fillTiles = 1;
    // A copy, so it keeps the position and the tile filling, and its box differs by the side
    // alone. Its minimum x of 13 goes down to the tile edge 0 and then 1 unit in, which gives 1.
    TriggerZoneRecord negative = second;
    negative.scaleX = -7;
    // Another name, and a metatype that never merges.
    TriggerZoneRecord other(ClassTriggerZone, -1, "zone_Door");
    TriggerZoneRecord lone(ClassTriggerZone, MetaLoneZone, "zone_door");
    LevelObjectFile file;
    file.add(first).add(second).add(negative).add(other).add(lone);
    writeObjects(file);
    int made = -1;
    loadObjects(&made);
    // The count returned by the load leaves out the records that were merged into a zone.
    EXPECT_EQ(made, 3);
    ASSERT_EQ(objectCount(), 3);
    auto* zone = dynamic_cast<TriggerZone*>(object(0));
    ASSERT_NE(zone, nullptr);
    // Box 0 is the one from the first record itself; the merged ones follow in file order.
    ASSERT_EQ(zone->GetNumZones(), 3);
    const korin::core::aabbox3d<float>& box = zone->GetZone(1);
    // (−40, −20, −70)–(60, 80, 30), widened in x and z to whole tiles, 1 unit inside.
    EXPECT_EQ(box.MinEdge, korin::core::vector3d<float>(-99, -20, -99));
    EXPECT_EQ(box.MaxEdge, korin::core::vector3d<float>(99, 80, 99));
    // −7 ÷ 2 truncates toward zero: half side −3, a minimum of (13, 33, −17) before widening.
    EXPECT_EQ(zone->GetZone(2).MinEdge, korin::core::vector3d<float>(1, 33, -99));
    // Names are compared with regard to case, so one capital letter is enough for a separate zone.
    EXPECT_STREQ(object(1)->GetName(), "zone_Door");
    EXPECT_EQ(object(2)->GetMetatypeId(), MetaLoneZone);
}

TEST_F(ObjectFileTest, AZoneTakesTenBoxesAtMost)
{
    TriggerZone zone(ClassTriggerZone, nullptr, TheWorld);
    const korin::core::aabbox3d<float> box(0, 0, 0, 1, 1, 1);
    // Starts at 1 because a new zone already counts one box, even without a record. The loop thus
    // fills it exactly to the limit, and the next add is the first to be refused.
    for (int i = 1; i < TriggerZone::k_maxZones; ++i)
        EXPECT_TRUE(zone.AddZone(box, false));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(zone.AddZone(box, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "refused silently";
    EXPECT_EQ(zone.GetNumZones(), TriggerZone::k_maxZones);
}

// ---- initialisation ----------------------------------------------------------------------------

// An object that records its initialisation and names the test's dependencies.
class InitDouble : public GameObject
{
public:
    // Keeps a reference to the test's log and the bare name pointer, so the log must outlive the
    // calls that write to it and the name should be a literal.
    InitDouble(World& world, std::vector<std::string>& log, const char* name, int classId = ClassGameObject)
        : GameObject(classId, nullptr, world), Log(log), Name(name)
    {
    }
    // The double has no record to take a name from, so it answers with its own.
    const char* GetName() const override { return Name; }
    void Initialize() override
    {
        Log.push_back(Name);
        // The base Initialize is not called, so the double sets state bit 0 itself. It is the one
        // mark on the object that it has been initialised, and the repeated passes in the tests
        // count on it being left alone afterwards.
        SetStateBits(stateBit(0));
    }
    // Notes the capacity it was offered, for the test to compare with the manager's limit, and
    // writes no more pointers than fit, whatever count it then claims.
    void GetDependencies(GameObject** out, int& count, int capacity) override
    {
        Capacity = capacity;
        count = 0;
        for (GameObject* d : Dependencies)
            if (count < capacity)
                out[count++] = d;
        // An answer past the array is clamped by the manager.
        if (ClaimsTooMany)
            count = 1000;
    }

    std::vector<std::string>& Log;
    const char* Name;
    std::vector<GameObject*> Dependencies;
    bool ClaimsTooMany = false;
    // Stays −1 until the manager asks for dependencies, which no real capacity could be mistaken
    // for.
    int Capacity = -1;
};

// The soldier is first in the list, so its rifle, pistol and arms can precede it only if the
// manager follows dependencies. The arms find the rifle done already. Then a asks for b, b asks
// for a, which is still under way, so b finishes first and a after it. Last comes self, whose
// request for itself is dropped in the same way.
TEST_F(ObjectFileTest, DependenciesAreInitialisedFirstAndEveryObjectOnce)
{
    std::vector<std::string> log;
    auto* character = new InitDouble(TheWorld, log, "soldier", ClassCharacter);
    auto* rifle = new InitDouble(TheWorld, log, "rifle", ClassWeapon);
    auto* pistol = new InitDouble(TheWorld, log, "pistol", ClassWeapon);
    auto* arms = new InitDouble(TheWorld, log, "arms", ClassFPArms);
    auto* loopA = new InitDouble(TheWorld, log, "a");
    auto* loopB = new InitDouble(TheWorld, log, "b");
    auto* self = new InitDouble(TheWorld, log, "self");
    character->Dependencies = {rifle, pistol, arms};
    arms->Dependencies = {rifle};
    loopA->Dependencies = {loopB};
    loopB->Dependencies = {loopA};
    self->Dependencies = {self};
    // This object covers two cases at once: it names itself, and it claims 1000 dependencies after
    // writing a single pointer.
    self->ClaimsTooMany = true;
    // The order of adding is the order in which the manager walks the objects, and the expected
    // log below depends on it.
    for (GameObject* o : std::initializer_list<GameObject*>{character, loopA, rifle, pistol, arms, loopB, self})
        Manager->Add(o);
    testing::internal::CaptureStdout();
    Manager->InitializeGameObjects(true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, (std::vector<std::string>{"rifle", "pistol", "arms", "soldier", "b", "a", "self"}));
    EXPECT_EQ(character->Capacity, GameObjectManager::k_maxDependencies);
    // A cycle is cut where it closes, without a word.
    EXPECT_EQ(out.find("depends on itself"), std::string::npos) << out;
    // Again: nothing left to initialise.
    Manager->InitializeGameObjects(true);
    // Still seven, the number of objects: the second pass added no entry.
    EXPECT_EQ(log.size(), 7u);
}

// With false, a pooled object is passed over unless its class is the trigger zone, the pick-up or
// ClassWeaponRack2. ClassWeaponRack is not among these, although both identifiers make the same
// type. The pass with true then takes the two left over, in list order, and repeats none.
TEST_F(ObjectFileTest, WithoutAllOnlyObjectsThatAreNotPooledAndTriggerZonesAreInitialised)
{
    std::vector<std::string> log;
    const std::pair<const char*, int> objects[] = {{"pooled prop", ClassGameObject},
                                                    {"pooled zone", ClassTriggerZone},
                                                    {"pooled pick-up", ClassPickableObject},
                                                    {"pooled rack", ClassWeaponRack2},
                                                    {"pooled rack 13", ClassWeaponRack},
                                                    {"prop", ClassGameObject}};
    for (const auto& [name, classId] : objects)
    {
        auto* o = new InitDouble(TheWorld, log, name, classId);
        // The name decides the state: a row whose name begins with "pooled" gets state bit 1.
        // Renaming a row therefore changes what it tests.
        if (std::strncmp(name, "pooled", 6) == 0)
            o->SetStateBits(stateBit(1));
        Manager->Add(o);
    }
    Manager->InitializeGameObjects(false);
    EXPECT_EQ(log, (std::vector<std::string>{"pooled zone", "pooled pick-up", "pooled rack", "prop"}));
    Manager->InitializeGameObjects(true);
    EXPECT_EQ(log, (std::vector<std::string>{"pooled zone", "pooled pick-up", "pooled rack", "prop", "pooled prop",
                                             "pooled rack 13"}));
}

// ---- spawning and the checkpoint restart --------------------------------------------------------

// An object that records the notices it gets.
class NoticeDouble : public GameObject
{
public:
    NoticeDouble(World& world, std::vector<std::string>& log, const char* name)
        : GameObject(ClassGameObject, nullptr, world), Log(log), Name(name)
    {
    }
    const char* GetName() const override { return Name; }
    // Writes "?" for an object without a name, since adding a null pointer to a string is
    // undefined.
    void OnObjectCreated(GameObject* object) override
    {
        Log.push_back(std::string(Name) + " sees " + (object->GetName() ? object->GetName() : "?"));
    }
    // Logs first, while the object can still be asked for its name, then lets the base drop its
    // own pointers to it. Without the base call the watcher would keep its target through the
    // restart.
    void OnObjectDeleted(GameObject* object) override
    {
        Log.push_back(std::string(Name) + " loses " + (object->GetName() ? object->GetName() : "?"));
        GameObject::OnObjectDeleted(object);
    }
    void OnCharacterSpawned(GameObject* character) override
    {
        Log.push_back(std::string(Name) + " meets " + (character->GetName() ? character->GetName() : "?"));
    }
    std::vector<std::string>& Log;
    const char* Name;
};

// The watcher is added before the spawn and logs exactly one line, for the grenade; its own
// arrival is not announced to it. The pooled spawn differs from the plain one by state bit 1,
// which is also what the restart tests use to keep an object alive.
TEST_F(ObjectFileTest, SpawnedObjectsAreAnnouncedToEveryObjectAndPooledOnesStayUnspawned)
{
    LevelObjectFile metatypes;
    metatypes.add(GrenadeRecord(ClassGrenade, 0, "frag"));
    writeMetatypes(metatypes);
    std::vector<std::string> log;
    Manager->Add(new NoticeDouble(TheWorld, log, "watcher"));
    // The argument is the position in the metatype file, not the identifier in the record; here
    // both happen to be 0.
    GameObject* spawned = Manager->SpawnGameObject(0, nullptr);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"watcher sees frag"});
    EXPECT_EQ(Manager->GetLastObject(), spawned);
    EXPECT_FALSE(spawned->GetState() & stateBit(1));

    GameObject* pooled = Manager->SpawnGameObjectForPooling(0);
    ASSERT_NE(pooled, nullptr);
    EXPECT_TRUE(pooled->GetState() & stateBit(1));
    EXPECT_TRUE(pooled->IsUnspawned());
    // The notice passes on whatever object it is given, so a grenade serves in place of a
    // character.
    Manager->OnCharacterSpawned(spawned);
    EXPECT_EQ(log.back(), "watcher meets frag");
}

TEST_F(ObjectFileTest, ACheckpointRestartKeepsOnlyPooledObjectsUnspawnedAndNoPointerToTheOthers)
{
    LevelObjectFile metatypes;
    metatypes.add(GrenadeRecord(ClassGrenade, 0, "frag"));
    writeMetatypes(metatypes);
    std::vector<std::string> log;
    auto* watcher = new NoticeDouble(TheWorld, log, "watcher");
    // State bit 1 marks the watcher as pooled, so that it survives the restart and can be examined
    // afterwards.
    watcher->SetStateBits(stateBit(1));
    Manager->Add(watcher);
    LevelObjectFile file;
    file.add(prop("crate")).add(prop("barrel"));
    writeObjects(file);
    loadObjects();
    // Positions 1 and 2, because the watcher was added before the file was loaded and holds
    // position 0.
    GameObject* crate = object(1);
    GameObject* barrel = object(2);
    GameObject* pooled = Manager->SpawnGameObjectForPooling(0);
    // The target is set to the crate, then the list to both objects, then the target to the
    // barrel, so pointers to both are held in more than one place when the restart comes.
    watcher->SetTarget(crate);
    GameObject* list[2] = {crate, barrel};
    watcher->CopyTargetList(list, 2);
    watcher->SetTarget(barrel);
    // Drops the notices of creation, so that the log below holds those of the restart alone.
    log.clear();

    Manager->OnRestartCheckpoint(2);
    ASSERT_EQ(objectCount(), 2);
    EXPECT_EQ(object(0), watcher);
    EXPECT_EQ(object(1), pooled);
    EXPECT_TRUE(pooled->IsUnspawned());
    // One notice per deleted object, in list order, and none for the pooled grenade, which stays.
    EXPECT_EQ(log, (std::vector<std::string>{"watcher loses crate", "watcher loses barrel"}));
    EXPECT_EQ(watcher->GetTarget(), nullptr);
    // Both objects are deleted by now, so their pointers serve as addresses to compare and must
    // not be followed.
    for (int i = 0; i < watcher->GetTargetCount(); ++i)
        EXPECT_TRUE(watcher->GetTargetEntry(i) != crate && watcher->GetTargetEntry(i) != barrel);
}

// A pooled object that, like a zone whose occupant leaves, triggers another with the object
// being deleted when it hears of the deletion.
class ExitDouble : public GameObject
{
public:
    // Holds a reference to the test's pointer, not a copy, so the test decides at any time whom it
    // triggers, or no one if null. It marks itself pooled, or the restart would delete it along
    // with the level's objects.
    ExitDouble(World& world, GameObject*& told) : GameObject(ClassGameObject, nullptr, world), Told(told)
    {
        SetStateBits(stateBit(1));
    }
    void OnObjectDeleted(GameObject* object) override
    {
        // Its own pointers are dropped first; then it passes the dying object on to an object that
        // may already have handled this same notice.
        GameObject::OnObjectDeleted(object);
        if (Told)
            Told->Trigger(object, 2, object);
    }
    GameObject*& Told;
};

TEST_F(ObjectFileTest, ARestartLeavesNoPooledObjectLinkedToADeletedOne)
{
    LevelObjectFile metatypes;
    // A weapon may hang on a level object named by its holder prefix instead of on its owner.
    WeaponRecord held(ClassWeapon, 2, "mounted_gun");
    held.holderPrefix = "crate";
    metatypes.add(GrenadeRecord(ClassGrenade, 0, "frag"))
        .add(GameObjectBasicRecord(ClassGameObject, 1, "shell"))
        .add(held);
    writeMetatypes(metatypes);
    // The grenade looks its elevators up through the world's object list.
    struct Expose : World
    {
        using World::m_objectManager;
    };
    // Takes the manager out of the world again on every way out of the test, a failed ASSERT
    // included. The fixture's unique_ptr owns the manager, so the world must not hold on to it.
    struct Listed
    {
        World& world;
        ~Listed() { world.*(&Expose::m_objectManager) = nullptr; }
    } listed{TheWorld};
    // The using declaration in Expose makes the member nameable here, and the pointer formed from
    // it is still a pointer to a member of World. It can therefore be applied to a plain World; no
    // Expose is ever made.
    TheWorld.*(&Expose::m_objectManager) = Manager.get();
    LevelObjectFile file;
    file.add(prop("crate")).add(prop("M6ElevatorA_01"));
    writeObjects(file);
    loadObjects();
    GameObject* crate = object(0);
    GameObject* elevator = object(1);
    auto* grenade = dynamic_cast<Grenade*>(Manager->SpawnGameObjectForPooling(0));
    GameObject* used = Manager->SpawnGameObjectForPooling(1);
    GameObject* respawnable = Manager->SpawnGameObjectForPooling(1);
    auto* gun = dynamic_cast<Weapon*>(Manager->SpawnGameObjectForPooling(2));
    ASSERT_TRUE(grenade && used && respawnable && gun);
    // The notice comes to `used` before the double, which then hands it the deleted object.
    GameObject* told = used;
    // The order matters: `used` clears its pointers at the notice, then the double triggers it
    // with the crate and links it again. Clearing at the notice alone would leave that second
    // link, so the restart has to clear after the deletions too.
    Manager->Add(new ExitDouble(TheWorld, told));
    // Has to come before the two checks below, which expect the links by name to be in place; true
    // is needed because these objects are pooled.
    Manager->InitializeGameObjects(true);
    ASSERT_EQ(grenade->GetElevator(0), elevator);
    ASSERT_EQ(gun->GetHolder(), crate);
    used->Trigger(crate, 1, crate);
    respawnable->SetFlags(GetConstant(19, 1));
    // Owner and user point to two different level objects, so each link has to be cleared for its
    // own deletion.
    respawnable->SetOwner(crate);
    respawnable->SetUser(elevator);

    Manager->OnRestartCheckpoint(2);
    // The five are the grenade, the two shells, the gun and the double; the crate and the elevator
    // are gone.
    ASSERT_EQ(objectCount(), 5);
    EXPECT_EQ(grenade->GetElevator(0), nullptr);
    EXPECT_EQ(gun->GetHolder(), nullptr);
    EXPECT_EQ(used->GetUser(), nullptr);
    EXPECT_EQ(used->GetTriggerer(), nullptr);
    EXPECT_EQ(used->GetTarget(), nullptr);
    // A respawnable object stays spawned through the restart but forgets its owner.
    EXPECT_EQ(respawnable->GetOwner(), nullptr);
    EXPECT_EQ(respawnable->GetUser(), nullptr);

    // The level loaded again: the grenade's next throw finds the new elevator.
    writeObjects(file);
    // The restart left the pooled grenade and gun with empty links; it is their Respawn, not this
    // load, that is expected to find the new objects by name.
    loadObjects();
    grenade->Respawn();
    // The new level's elevator, looked up by name: an optimised build may put it where the old
    // one was, so an address compared with the deleted one's proves nothing.
    GameObject* newElevator = Manager->GetGameObjectByPrefix("M6ElevatorA_01");
    // Needed before the comparison: with no elevator found, two null pointers would compare equal
    // and the check would pass.
    ASSERT_NE(newElevator, nullptr);
    EXPECT_EQ(grenade->GetElevator(0), newElevator);
    gun->Respawn();
    ASSERT_NE(gun->GetHolder(), nullptr);
    EXPECT_EQ(gun->GetHolder(), Manager->GetGameObjectByPrefix("crate"));
}


// A world whose object manager is the list its queries walk, on a clock the test sets.
class SpawnWorld : public World
{
public:
    // Makes its own manager, so a test with this world must load and count through that one; the
    // fixture's Manager knows nothing of its objects.
    SpawnWorld() { m_objectManager = new GameObjectManager(*this); }
    void SetClock(int now)
    {
        m_worldClock = now;
        // Keeps the previous reading 16 behind, as if one short step had passed: a clock of 1000
        // gives 984.
        m_previousWorldClock = now - 16;
    }
};

TEST_F(ObjectFileTest, AScriptSpawnTakesAFreePooledObjectThenTheOldestInUseThenANewOne)
{
    LevelObjectFile metatypes;
    metatypes.add(GameObjectBasicRecord(ClassGameObject, 0, "crate")).add(GameObjectBasicRecord(ClassGameObject, 1, "barrel"));
    // Written without writeMetatypes, which would load the file into the fixture's manager instead
    // of this world's.
    put(k_metatypePath, metatypes.finish());
    SpawnWorld level;
    GameObjectManager& manager = *level.GetGameObjectManager();
    ASSERT_TRUE(manager.LoadMetatypes(k_metatypes));
    auto* spawner = new GameObject(ClassGameObject, nullptr, level);
    manager.Add(spawner);
    spawner->SetRotation({0.f, 1.5f, 0.f});
    GameObject* first = manager.SpawnGameObjectForPooling(0);
    GameObject* second = manager.SpawnGameObjectForPooling(0);
    // The instruction number is read from the sample constants loaded in SetUp, so the test
    // follows them if they change.
    const int spawn = GetConstant(58, 262);
    // The fixture's objectCount walks the other manager, hence a count of its own.
    auto count = [&manager] {
        int n = 0;
        for (GameObject* object = manager.GetFirstObject(); object; object = object->GetNext())
            ++n;
        return n;
    };

    struct Step
    {
        int now;
        int metatype;
        GameObject* taken;
    };
    // Free pooled objects first, in list order; then the one in use the longest.
    for (const Step& step : {Step{1000, 0, first}, Step{2000, 0, second}, Step{3000, 0, first}})
    {
        // Names the step by its clock in a failure message, as the checks below are the same for
        // all three.
        SCOPED_TRACE(step.now);
        level.SetClock(step.now);
        const korin::core::vector3d<float> at(static_cast<float>(step.now), 0.f, 5.f);
        spawner->SetPosition(at);
        spawner->ProcessScriptInstruction(spawn, step.metatype);
        // The spawner and the two pooled objects: a spawn that reuses an object must not lengthen
        // the list.
        EXPECT_EQ(count(), 3);
        EXPECT_FALSE(step.taken->IsUnspawned());
        EXPECT_EQ(step.taken->GetPosition(), at);
        EXPECT_EQ(step.taken->GetRotation(), spawner->GetRotation());
        // The spawn time decides the reuse: at 3000 both objects are in use, first since 1000 and
        // second since 2000, so first is taken again and now carries 3000.
        EXPECT_EQ(step.taken->GetSpawnTime(), step.now);
    }

    // None of the metatype at all: a new one (made, initialised, unspawned and respawned).
    spawner->SetPosition({7.f, 8.f, 9.f});
    spawner->ProcessScriptInstruction(spawn, 1);
    // One more than before, since there was no object of metatype 1 to reuse, free or in use.
    ASSERT_EQ(count(), 4);
    GameObject* made = manager.GetLastObject();
    EXPECT_EQ(made->GetMetatypeId(), 1);
    EXPECT_FALSE(made->IsUnspawned());
    EXPECT_EQ(made->GetPosition(), korin::core::vector3d<float>(7.f, 8.f, 9.f));

    // A grenade spawning places the object and leaves it its own rotation.
    GameObject* pooled = manager.SpawnGameObjectForPooling(1);
    // Differs from the grenade's 2.0, so the check below can tell which rotation was kept.
    pooled->SetRotation({0.f, 0.7f, 0.f});
    // A plain GameObject with the grenade's identifier: the rule goes by the class identifier, not
    // by the C++ type.
    auto* grenade = new GameObject(ClassGrenade, nullptr, level);
    manager.Add(grenade);
    grenade->SetPosition({-4.f, 0.f, 4.f});
    grenade->SetRotation({0.f, 2.f, 0.f});
    grenade->ProcessScriptInstruction(spawn, 1);
    // Two objects of metatype 1 exist by now, the one made above and this free one. The free one
    // is taken, though the other has been in use for some time.
    EXPECT_FALSE(pooled->IsUnspawned());
    EXPECT_EQ(pooled->GetPosition(), korin::core::vector3d<float>(-4.f, 0.f, 4.f));
    EXPECT_EQ(pooled->GetRotation(), korin::core::vector3d<float>(0.f, 0.7f, 0.f));
}

} // namespace
} // namespace test
} // namespace tarn
