// Pick-ups, weapon racks and multiplayer spawn points over a world without scene: what a
// pick-up hands to whom, its box, the rack it tells; the rack's exchange of
// weapons and ammunition on either kind of rack, its fault answers and its respawn; the spawn
// points joining the world's list and placing their flags.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/PickableObject.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "tests/game/objects/ObjectModelFixture.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;

char* copy(const char* text)
{
    char* out = new char[std::strlen(text) + 1];
    std::strcpy(out, text);
    return out;
}

// The world's main character is the test's.
class PickupWorld : public ModelWorld
{
public:
    void SetMain(Character* character) { m_mainCharacter = character; }
};

// A soldier with one ammunition type and four grenade types, room for 200 rounds and 3 of each
// grenade.
class Carrier : public Character
{
public:
    Carrier(World& world, bool main) : Character(game::ClassCharacter, nullptr, world)
    {
        if (main)
            m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
        m_ammoTypeCount = 1;
        m_ammo = new int[1]{10};
        m_maxAmmo = new int[1]{200};
        m_grenadeTypeCount = 4;
        m_grenades = new int[4]{0, 0, 0, 0};
        m_maxGrenades = new int[4]{3, 3, 3, 3};
    }
};

class HudPlay : public Gameplay
{
public:
    Hud* GetHud() const override { return TheHud; }
    Hud* TheHud = nullptr;
};

class TestRack : public WeaponRack
{
public:
    TestRack(World& world, int classId, std::vector<std::int32_t> buttons, std::vector<std::int32_t> ammo,
             int metatype = -1)
        : WeaponRack(classId, nullptr, world)
    {
        Structs::WeaponRackZone record;
        record.scale = {100, 100, 100};
        record.buttonWeapons = std::move(buttons);
        record.buttonAmmo = std::move(ammo);
        Load(record);
        m_metatype = metatype;
    }
    std::vector<std::int32_t> Buttons() const { return m_record.buttonWeapons; }
    std::vector<std::int32_t> Ammo() const { return m_record.buttonAmmo; }
};

// A pick-up of a pooled metatype.
class Box : public PickableObject
{
public:
    using PickableObject::PickableObject;
    void SetMetatype(int metatype) { m_metatype = metatype; }
};

class PickupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = objectModelConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<PickupWorld>();
        Play.TheHud = &TheHud;
        Previous = Gameplay::s_instance;
        Gameplay::s_instance = &Play;
    }
    void TearDown() override
    {
        Gameplay::s_instance = Previous;
        Level.reset();
        FreeConstants();
    }
    GameObjectManager& list() const { return *Level->GetGameObjectManager(); }
    Carrier& carrier(bool main)
    {
        auto* c = new Carrier(*Level, main);
        list().Add(c);
        if (main)
            Level->SetMain(c);
        return *c;
    }
    // A pick-up at the origin, owned as given, with its items.
    Box& pickup(std::vector<std::int32_t> kinds, std::vector<std::int32_t> amounts, int half = 60,
                           int scaleY = 100, GameObject* owner = nullptr)
    {
        auto* p = new Box(game::ClassPickableObject, owner, *Level);
        Structs::PickableObject record;
        record.scale = {100, 100, scaleY};
        record.flags = game::objectFlag(0);
        record.itemKinds = std::move(kinds);
        record.itemAmounts = std::move(amounts);
        record.zoneHalfSize = half;
        p->Load(record);
        list().Add(p);
        p->Initialize();
        return *p;
    }

    std::unique_ptr<PickupWorld> Level;
    Hud TheHud;
    HudPlay Play;
    Gameplay* Previous = nullptr;
};

int taken() { return GetConstant(71, 22); }

// ---- pick-ups

// (What the HUD shows of it is seen in the running game.)
TEST_F(PickupTest, APickUpGivesEveryItem)
{
    Carrier& player = carrier(true);
    Carrier& other = carrier(false);
    PickableObject& box = pickup({game::AmmoKindRifle, game::ItemKindFrag}, {60, 1});
    box.OnObjectEnter(&player);
    EXPECT_EQ(player.GetAmmo(0), 70);
    EXPECT_EQ(player.GetNumGrenades(GetConstant(25, 2)), 1);

    // Another character gets the same.
    box.OnObjectEnter(&other);
    EXPECT_EQ(other.GetAmmo(0), 70);
    EXPECT_EQ(other.GetNumGrenades(GetConstant(25, 2)), 1);

    // The kinds that give nothing: 48/7 and beyond the table; and items without an amount.
    for (const int kind : {game::ItemKindNothing, 40, -3})
        EXPECT_FALSE(box.Pick(&player, kind, 5)) << kind;
    PickableObject& odd = pickup({game::ItemKindNothing, game::ItemKindFlash, game::AmmoKindRifle}, {9, 2});
    odd.OnObjectEnter(&player);
    EXPECT_EQ(player.GetAmmo(0), 70) << "the rifle item has no amount";
    EXPECT_EQ(player.GetNumGrenades(GetConstant(25, 1)), 2);
}

TEST_F(PickupTest, TheBoxIsAroundTheObjectAndWatchesCharactersOnly)
{
    Carrier& player = carrier(true);
    Thing* crate = new Thing(*Level, "crate");
    list().Add(crate);
    PickableObject& box = pickup({game::AmmoKindRifle}, {60}, 40, 200);
    const auto& zone = box.GetZone(0);
    EXPECT_FLOAT_EQ(zone.MaxEdge.Y - zone.MinEdge.Y, 300.f * 2.f);
    EXPECT_FLOAT_EQ(zone.getCenter().Y, 0.f);
    EXPECT_FLOAT_EQ(zone.MaxEdge.X, 40.f);
    EXPECT_FLOAT_EQ(zone.MinEdge.Z, -40.f);

    // Both stand in the box; only the character enters, once.
    crate->SetPosition(vector3d<float>(10.f, 0.f, 10.f));
    player.SetPosition(vector3d<float>(-10.f, 0.f, 5.f));
    EXPECT_FALSE(box.TestInZone(crate));
    box.Update(33);
    box.Update(33);
    EXPECT_EQ(player.GetAmmo(0), 70);
    EXPECT_EQ(box.GetNumObjectsInZone(), 1);

    // Moved and respawned, the box follows the object and nobody is inside any more.
    box.SetPosition(vector3d<float>(500.f, 0.f, 0.f));
    box.Respawn();
    EXPECT_FLOAT_EQ(box.GetZone(0).getCenter().X, 500.f);
    EXPECT_EQ(box.GetNumObjectsInZone(), 0);
}

TEST_F(PickupTest, APickUpOfARackSendsTriggerTwoOnEveryEntry)
{
    Carrier& player = carrier(true);
    TestRack* rack = new TestRack(*Level, game::ClassWeaponRack, {0}, {60});
    list().Add(rack);
    Thing* other = new Thing(*Level, "other", game::ClassWeaponRack2);
    list().Add(other);
    PickableObject& box = pickup({game::AmmoKindRifle}, {5}, 60, 100, rack);
    for (int i = 0; i < 2; ++i)
    {
        box.OnObjectEnter(&player);
        EXPECT_TRUE(rack->Triggered(2)) << i;
    }
    // A rack of the other class is not told.
    box.SetOwner(other);
    box.OnObjectEnter(&player);
    EXPECT_FALSE(other->Triggered(2));
}

TEST_F(PickupTest, GrenadeItemsAskForTheirPools)
{
    PickableObject& box = pickup({game::ItemKindFrag, game::AmmoKindRifle, game::ItemKindFrag}, {1, 30, 2});
    GameObjectPool pool;
    pool.Add(6, GetConstant(38, 793));
    box.CollectGameObjectPool(pool);
    // The given grenade's pool holds at least 4 (it had 6); the frag's blast, the explosion
    // object, at least 8; the flash's effects are none here.
    ASSERT_EQ(pool.GetLength(), 2);
    EXPECT_EQ(pool.GetPair(0).count, 6);
    EXPECT_EQ(pool.GetPair(1).metatype, GetConstant(38, 665));
    EXPECT_EQ(pool.GetPair(1).count, 8);
    GameObjectPool empty;
    pickup({game::ItemKindFlash}, {1}).CollectGameObjectPool(empty);
    ASSERT_EQ(empty.GetLength(), 1);
    EXPECT_EQ(empty.GetPair(0).metatype, GetConstant(38, 791));
    EXPECT_EQ(empty.GetPair(0).count, 4);
}

// ---- racks

TEST_F(PickupTest, ARackHandsOutItsPickUpAndTakesItBack)
{
    Box* box = &pickup({game::AmmoKindRifle}, {30});
    box->SetMetatype(game::MetaAmmoBox);
    box->Unspawn(false);
    Structs::WeaponRackZone record;
    record.scale = {100, 100, 100};
    record.pickupMetatype = game::MetaAmmoBox;
    record.buttonWeapons = {0};
    record.buttonAmmo = {60};
    auto* rack = new WeaponRack(game::ClassWeaponRack, nullptr, *Level);
    // Without the metatype file no pick-up is made at load; the pooled one is used.
    rack->Load(record);
    list().Add(rack);
    rack->SetPosition(vector3d<float>(40.f, 0.f, 90.f));

    rack->ProcessScriptInstruction(GetConstant(58, 261), 0);
    EXPECT_FALSE(box->IsUnspawned());
    EXPECT_EQ(box->GetPosition(), vector3d<float>(40.f, 0.f, 90.f));
    EXPECT_EQ(box->GetOwner(), rack);
    EXPECT_EQ(rack->GetUser(), box);

    // With none free, the one in use is taken back and handed out again.
    rack->ProcessScriptInstruction(GetConstant(58, 261), 0);
    EXPECT_FALSE(box->IsUnspawned());
    EXPECT_EQ(rack->GetUser(), box);

    // The rack's unspawn takes its pick-up with it; respawned, it has no user.
    rack->Unspawn();
    EXPECT_TRUE(box->IsUnspawned());
    EXPECT_EQ(rack->GetUser(), nullptr);
    EXPECT_TRUE(rack->IsUnspawned());

    // Flag 19/17 follows the show and hide instructions.
    rack->Respawn();
    rack->ProcessScriptInstruction(GetConstant(58, 78), 0);
    EXPECT_NE(rack->GetFlags() & game::objectFlag(17), 0);
    rack->ProcessScriptInstruction(GetConstant(58, 131), 0);
    EXPECT_EQ(rack->GetFlags() & game::objectFlag(17), 0);
}

TEST_F(PickupTest, AButtonRackTradesWeaponsAndAmmunition)
{
    TestRack rack(*Level, game::ClassWeaponRack2, {0, 14, 23}, {60, 16, 2});
    // The same type given and taken: the button is marked and its ammunition traded.
    EXPECT_EQ(rack.SwitchButtonFromWeapons(14, 14, 5, false), 16);
    EXPECT_EQ(rack.Buttons(), (std::vector<std::int32_t>{0, 14 + taken(), 23}));
    EXPECT_EQ(rack.GetButtonAmmo(1), 5);
    EXPECT_EQ(rack.GetWeaponIdFromButton(1), 14);

    // The marked button still answers to its type: the rifle goes back on its button, the
    // shotgun's rounds come out.
    EXPECT_EQ(rack.SwitchButtonFromWeapons(0, 14, 20, false), 5);
    EXPECT_EQ(rack.Buttons(), (std::vector<std::int32_t>{0, 14 + taken(), 23}));
    EXPECT_EQ(rack.Ammo(), (std::vector<std::int32_t>{20, 0, 2}));

    // Given back empty onto an empty button, the weapon shows as d + 1.
    TestRack empty(*Level, game::ClassWeaponRack2, {3, 23}, {0, 2});
    EXPECT_EQ(empty.SwitchButtonFromWeapons(3, 23, 0, false), 2);
    EXPECT_EQ(empty.Buttons(), (std::vector<std::int32_t>{4, 23 + taken()}));

    // Keeping the dropped weapon, nothing goes back on the rack.
    TestRack keep(*Level, game::ClassWeaponRack2, {0, 14}, {60, 16});
    EXPECT_EQ(keep.SwitchButtonFromWeapons(-1, 14, 30, true), 16);
    EXPECT_EQ(keep.Buttons(), (std::vector<std::int32_t>{0, 14 + taken()}));
    EXPECT_EQ(keep.Ammo(), (std::vector<std::int32_t>{60, 0}));

    // Respawn restores the ammunition, not the buttons.
    rack.Respawn();
    EXPECT_EQ(rack.Ammo(), (std::vector<std::int32_t>{60, 16, 2}));
    EXPECT_EQ(rack.Buttons()[1], 14 + taken());
}

TEST_F(PickupTest, TheUnlockedConditionAsksThePlayerOfTheFirstButtonsWeapon)
{
    class Holder : public Carrier
    {
    public:
        using Carrier::Carrier;
        bool IsWeaponUnlocked(int type) const override { return type == Unlocked; }
        int Unlocked = -1;
    };
    auto* player = new Holder(*Level, true);
    list().Add(player);
    Level->SetMain(player);
    TestRack rack(*Level, game::ClassWeaponRack, {14 + taken()}, {8});
    Structs::SA_State record;
    StateAutomat::State state(record);
    const int unlocked = GetConstant(56, 84);
    EXPECT_EQ(rack.SA_CheckCondition(state, unlocked), 0);
    player->Unlocked = 14;
    EXPECT_EQ(rack.SA_CheckCondition(state, unlocked), 1) << "the taken mark is not the weapon's";
}

TEST_F(PickupTest, RackFaultsGiveNothingAndWriteNothing)
{
    // None of it is reported.
    testing::internal::CaptureStdout();
    // Fewer ammunition entries than buttons: the others read 0 and are never written.
    TestRack rack(*Level, game::ClassWeaponRack2, {0, 14, 23}, {7});
    EXPECT_EQ(rack.GetButtonAmmo(2), 0);
    EXPECT_EQ(rack.SwitchButtonFromWeapons(23, 23, 9, false), 0);
    EXPECT_EQ(rack.Ammo(), std::vector<std::int32_t>{7});
    EXPECT_EQ(rack.GetButtonAmmo(2), 0);

    // A type no button shows: 0 and nothing changes.
    const std::vector<std::int32_t> before = rack.Buttons();
    EXPECT_EQ(rack.SwitchButtonFromWeapons(0, 5, 9, false), 0);
    EXPECT_EQ(rack.SwitchButtonFromWeapons(5, 5, 9, false), 0);
    EXPECT_EQ(rack.Buttons(), before);
    EXPECT_EQ(rack.Ammo(), std::vector<std::int32_t>{7});

    for (const int button : {-1, 3, 1000})
        EXPECT_EQ(rack.GetWeaponIdFromButton(button), -1) << button;

    // Without ammunition entries: the swap's ammunition goes nowhere, and the rack is empty.
    TestRack bare(*Level, game::ClassWeaponRack, {0}, {});
    bare.SetAmmoFromSwapWeapon(40);
    EXPECT_TRUE(bare.Ammo().empty());
    EXPECT_TRUE(bare.IsEmpty());
    EXPECT_TRUE(TestRack(*Level, game::ClassWeaponRack2, {0, 14}, {0, 0}).IsEmpty());
    EXPECT_FALSE(TestRack(*Level, game::ClassWeaponRack2, {0, 14}, {0, 3}).IsEmpty());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("WeaponRack"), std::string::npos) << log;
}

TEST_F(PickupTest, TakingFromASingleRackLeavesTheDroppedWeaponsRackOnTheSameSpot)
{
    Carrier& player = carrier(true);
    // The pool's rack for the pistol (type 3), free.
    TestRack* pistolRack = new TestRack(*Level, game::ClassWeaponRack, {3}, {24}, game::MetaRackPistol);
    list().Add(pistolRack);
    pistolRack->Unspawn(false);
    TestRack* rifleRack = new TestRack(*Level, game::ClassWeaponRack, {0}, {60}, game::MetaRackRifle);
    list().Add(rifleRack);
    rifleRack->SetPosition(vector3d<float>(100.f, 0.f, 200.f));

    EXPECT_EQ(rifleRack->SwitchButtonFromWeapons(3, 0, 9, false), 60);
    EXPECT_TRUE(rifleRack->IsUnspawned());
    EXPECT_EQ(rifleRack->GetButtonAmmo(0), 0);
    EXPECT_FALSE(pistolRack->IsUnspawned());
    EXPECT_EQ(pistolRack->GetPosition(), vector3d<float>(100.f, 0.f, 200.f));
    EXPECT_EQ(pistolRack->GetButtonAmmo(0), 9);
    EXPECT_EQ(pistolRack->GetUser(), &player);

    // Kept, or the same type: no rack is left behind.
    TestRack* again = new TestRack(*Level, game::ClassWeaponRack, {0}, {30}, game::MetaRackRifle);
    list().Add(again);
    pistolRack->Unspawn(false);
    EXPECT_EQ(again->SwitchButtonFromWeapons(3, 0, 9, true), 30);
    EXPECT_TRUE(pistolRack->IsUnspawned());
    EXPECT_EQ(WeaponRack::GetSpawnableWeaponRack(*Level, 999, -1), nullptr);
}

// ---- multiplayer spawn points

TEST_F(PickupTest, SpawnPointsJoinTheWorldAndFlagBasesHoldTheirFlags)
{
    Thing* redFlag = new Thing(*Level, "flag_red");
    Thing* blueFlag = new Thing(*Level, "flag_blue");
    Thing* spare = new Thing(*Level, "spare");
    list().Add(redFlag);
    list().Add(blueFlag);
    list().Add(spare);
    redFlag->SetPosition(vector3d<float>(5.f, 0.f, 5.f));
    blueFlag->SetPosition(vector3d<float>(7.f, 0.f, 7.f));
    const auto point = [this](const char* target, int base, int team, int x) {
        auto* p = new SpawnPointMP(game::ClassSpawnPointMP, nullptr, *Level);
        Structs::SpawnPointMP record;
        record.scale = {100, 100, 100};
        record.position.x = x;
        record.targetName = copy(target);
        record.isFlagBase = base;
        record.team = team;
        p->Load(record);
        list().Add(p);
        return p;
    };
    SpawnPointMP* plain = point("flag_blue", 0, 1, 100);
    SpawnPointMP* first = point("flag_red", 1, 2, 200);
    SpawnPointMP* second = point("spare", 1, 2, 300);
    EXPECT_EQ(Level->MP_GetSpawnPointCount(), 3);
    for (SpawnPointMP* p : {plain, first, second})
        p->Initialize();

    EXPECT_EQ(Level->MP_GetFlagBase(2), first);
    EXPECT_EQ(Level->MP_GetFlagBase(1), nullptr);
    EXPECT_EQ(Level->MP_GetTeamFlag(2), redFlag);
    EXPECT_EQ(redFlag->GetOwner(), first);
    EXPECT_EQ(redFlag->GetPosition(), vector3d<float>(200.f, 0.f, 0.f));
    EXPECT_EQ(spare->GetOwner(), second);
    // The plain point leaves its target where the level put it.
    EXPECT_EQ(plain->GetFlag(), blueFlag);
    EXPECT_EQ(blueFlag->GetOwner(), nullptr);
    EXPECT_EQ(blueFlag->GetPosition(), vector3d<float>(7.f, 0.f, 7.f));
}

} // namespace
} // namespace test
} // namespace tarn
