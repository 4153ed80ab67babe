// The soldier's weapons and actions over character doubles: the reserve and grenade counts,
// slot unlocking and the weapon switch (which must stop after one cycle of locked slots), swap
// and receive, the full clips of other soldiers, and the action ids that starts, ends and
// performs leave behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

constexpr int k_rifle = 5;
constexpr int k_pistol = 7;
constexpr int k_shotgun = 9;

// A weapon with a clip the holder fills.
class Gun : public Weapon
{
public:
    Gun(World& world, int type, int ammoType, int clip, bool rocket = false)
        : Weapon(game::ClassWeapon, nullptr, world), Clip(clip), AmmoType(ammoType), Rocket(rocket)
    {
        m_type = type;
        m_metatype = 100 + type;
    }
    int GetAmmo() const override { return Rounds; }
    int GetMaxAmmo() const override { return Clip; }
    int GetAmmoType() const override { return AmmoType; }
    void SetAmmo(int rounds) override { Rounds = rounds; }
    bool IsRocketLauncher() const override { return Rocket; }

    int Rounds = 0;
    int Clip;
    int AmmoType;
    bool Rocket;
};

// A rack that hands out a fixed amount with each exchange and notes what it was asked.
class Rack : public WeaponRack
{
public:
    explicit Rack(int amount) : Amount(amount) {}
    int SwitchButtonFromWeapons(int dropped, int taken, int droppedAmmo, bool keep) override
    {
        Asked = {dropped, taken, droppedAmmo, keep ? 1 : 0};
        return Amount;
    }
    int Amount;
    std::vector<int> Asked;
};

// A soldier armed by the test: slots, their flags, two ammunition and four grenade types.
class Soldier : public Character
{
public:
    Soldier(World& world, bool main) : Character(game::ClassCharacter, nullptr, world)
    {
        if (main)
            m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
    }
    void Arm(const std::vector<Gun*>& guns, const std::vector<int>& unlocked, int current = 0)
    {
        m_weaponSlotCount = static_cast<int>(guns.size());
        m_weapons = new GameObject*[guns.size()];
        m_weaponAvailable = new int[guns.size()];
        m_availableWeaponCount = 0;
        for (std::size_t i = 0; i < guns.size(); ++i)
        {
            m_weapons[i] = guns[i];
            m_weaponAvailable[i] = unlocked[i];
            m_availableWeaponCount += unlocked[i];
        }
        m_currentWeaponSlot = current;
        m_ammoTypeCount = 2;
        m_ammo = new int[2]{0, 0};
        m_maxAmmo = new int[2]{100, 100};
        m_grenadeTypeCount = 4;
        m_grenades = new int[4]{0, 0, 0, 0};
        m_maxGrenades = new int[4]{3, 3, 3, 3};
    }
    void SetTriggerer(GameObject* object) { m_triggerer = object; }
    void SetAvailableCount(int count) { m_availableWeaponCount = count; }
};

class WeaponsTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Rifle = std::make_unique<Gun>(*Level, k_rifle, 0, 30);
        Pistol = std::make_unique<Gun>(*Level, k_pistol, 1, 12);
        Shotgun = std::make_unique<Gun>(*Level, k_shotgun, 0, 8);
    }
    void TearDown() override
    {
        Rifle.reset();
        Pistol.reset();
        Shotgun.reset();
        ObjectModelTest::TearDown();
    }
    // Rifle and pistol unlocked, the shotgun locked; the rifle in hand.
    std::unique_ptr<Soldier> armed(bool main = true)
    {
        auto s = std::make_unique<Soldier>(*Level, main);
        s->Arm({Rifle.get(), Pistol.get(), Shotgun.get()}, {1, 1, 0});
        return s;
    }

    std::unique_ptr<Gun> Rifle, Pistol, Shotgun;
};

TEST_F(WeaponsTest, ReserveAndGrenadeCounts)
{
    auto s = armed();
    s->m_ammo[0] = -1;
    EXPECT_EQ(s->TakeAmmo(0, 45), 45);
    EXPECT_EQ(s->GetAmmo(0), -1);
    s->AddAmmo(0, 10);
    EXPECT_EQ(s->GetAmmo(0), -1) << "an unlimited reserve stays unlimited";

    s->m_ammo[1] = 7;
    EXPECT_EQ(s->TakeAmmo(1, 20), 7);
    EXPECT_EQ(s->GetAmmo(1), 0);
    s->AddAmmo(1, 250);
    EXPECT_EQ(s->GetAmmo(1), s->GetMaxAmmo(1));

    // Types outside the tables give 0 or nothing.
    for (int type : {-1, 4, 1000})
    {
        EXPECT_EQ(s->TakeAmmo(type, 5), 0) << type;
        s->AddAmmo(type, 5);
        s->SetNumGrenades(2, type);
        s->AddGrenades(type, 2);
        EXPECT_EQ(s->GetAmmo(type), 0) << type;
        EXPECT_EQ(s->GetNumGrenades(type), 0) << type;
        EXPECT_FALSE(s->IsFullOfAmmo(type)) << type;
        EXPECT_FALSE(s->IsFullOfGrenade(type)) << type;
    }
    EXPECT_EQ(s->TakeAmmo(2, 5), 0);

    s->AddGrenades(2, 10);
    EXPECT_EQ(s->GetNumGrenades(2), 3);
    EXPECT_TRUE(s->IsFullOfGrenade(2));

    // Type 25/0 is skipped on the way up wherever it is numbered; the last wraps to 0 even
    // when 25/0 is 0.
    const struct
    {
        int skipped;
        std::vector<int> seen;
    } numberings[] = {{0, {1, 2, 3, 0}}, {2, {1, 3, 0, 1}}};
    for (const auto& numbering : numberings)
    {
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(25, 0, numbering.skipped);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        s->m_selectedGrenadeType = 0;
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i)
        {
            s->SwitchGrenade();
            seen.push_back(s->GetCurrentGrenadeId());
        }
        EXPECT_EQ(seen, numbering.seen) << "25/0 = " << numbering.skipped;
    }
}

TEST_F(WeaponsTest, TheStorySetEmptiesClipsWithoutSupply)
{
    auto s = armed();
    Rifle->Rounds = Pistol->Rounds = Shotgun->Rounds = 5;
    Structs::Character record;
    record.numAvailableWeapons = 2;
    record.startAmmo = {0, 40};
    record.maxAmmo = {300};
    record.startGrenades = {1, 2};
    s->SetAvailableWeapons(record);
    EXPECT_EQ(Shotgun->Rounds, 0) << "locked";
    EXPECT_EQ(Rifle->Rounds, 0) << "no reserve of its type";
    EXPECT_EQ(Pistol->Rounds, 5);
    EXPECT_EQ(s->GetAmmo(1), 40);
    EXPECT_EQ(s->GetMaxAmmo(0), 300);
    EXPECT_EQ(s->GetMaxAmmo(1), 0);
    EXPECT_EQ(s->GetNumGrenades(1), 2);
    EXPECT_EQ(s->GetNumGrenades(3), 0);
}

TEST_F(WeaponsTest, UnlockingAndSwitching)
{
    auto s = armed();
    EXPECT_EQ(s->GetCurrentWeapon(), Rifle.get());
    EXPECT_EQ(s->GetSecondaryWeapon(), Pistol.get());
    EXPECT_EQ(s->GetWeaponIndex(k_shotgun), 2);
    EXPECT_FALSE(s->IsWeaponUnlocked(k_shotgun));
    EXPECT_EQ(s->GetWeaponIndex(99), -1);

    // The switch passes the locked shotgun and wraps to the rifle.
    s->PerformAction_SwitchWeapon(-1);
    EXPECT_EQ(s->GetCurrentWeaponSlot(), 1);
    s->PerformAction_SwitchWeapon(-1);
    EXPECT_EQ(s->GetCurrentWeaponSlot(), 0);

    s->SetUnlockedWeapons(2, true);
    s->SetUnlockedWeapons(2, true);
    EXPECT_EQ(s->GetAvailableWeaponCount(), 3);
    EXPECT_TRUE(s->StartAction_SwitchWeapon());
    EXPECT_EQ(s->GetAction(), 16);
    s->EndAction();

    // One weapon counts as available: the switch is refused.
    s->SetUnlockedAllWeapons(true);
    EXPECT_EQ(s->GetAvailableWeaponCount(), 1);
    EXPECT_FALSE(s->StartAction_SwitchWeapon());
    EXPECT_EQ(s->GetAction(), 0);

    // A metatype no slot holds locks everything (the count is 1 all the same); the switch then
    // searches one cycle and stops.
    s->SetUnlockedWeapon(12345);
    EXPECT_EQ(s->GetAvailableWeaponCount(), 1);
    EXPECT_EQ(s->GetCurrentWeapon(), nullptr);
    s->PerformAction_SwitchWeapon(-1);
    EXPECT_EQ(s->GetCurrentWeapon(), nullptr);

    s->SetUnlockedWeapon(Pistol->GetMetatypeId());
    EXPECT_EQ(s->GetCurrentWeapon(), Pistol.get());
    EXPECT_EQ(s->GetAvailableWeaponCount(), 1);

    Soldier unarmed(*Level, false);
    unarmed.PerformAction_SwitchWeapon(-1);
    EXPECT_EQ(unarmed.GetCurrentWeaponSlot(), -1);
    EXPECT_EQ(unarmed.GetSecondaryWeapon(), nullptr);
}

TEST_F(WeaponsTest, SwappingForARackWeapon)
{
    Rack rack(50);
    auto s = armed();
    s->SetTriggerer(&rack);

    // Already carried: its ammunition goes to the reserve and nothing starts.
    EXPECT_FALSE(s->StartAction_SwapWeapon(k_pistol));
    EXPECT_EQ(s->GetAmmo(1), 50);
    EXPECT_EQ(rack.Asked, (std::vector<int>{k_pistol, k_pistol, 0, 0}));
    EXPECT_EQ(s->GetAction(), 0);
    EXPECT_EQ(s->m_swapSlot, -1);

    // A type no slot holds starts nothing either.
    EXPECT_FALSE(s->StartAction_SwapWeapon(99));
    EXPECT_EQ(s->GetAction(), 0);

    // The shotgun replaces the rifle: the rifle's clip goes to the rack, the rack's 50 rounds
    // fill the shotgun's 8 and the rest goes to the reserve.
    Rifle->Rounds = 17;
    ASSERT_TRUE(s->StartAction_SwapWeapon(k_shotgun));
    EXPECT_EQ(s->GetAction(), 17);
    s->PerformAction_SwapWeapon();
    EXPECT_EQ(rack.Asked, (std::vector<int>{k_rifle, k_shotgun, 17, 0}));
    EXPECT_EQ(s->GetCurrentWeapon(), Shotgun.get());
    EXPECT_FALSE(s->IsWeaponSlotUnlocked(0));
    EXPECT_EQ(Rifle->Rounds, 0);
    EXPECT_EQ(Shotgun->Rounds, 8);
    EXPECT_EQ(s->GetAmmo(0), 42);
    s->EndAction_SwapWeapon();
    EXPECT_EQ(s->GetAction(), 0);
    EXPECT_EQ(s->m_swapSlot, -1);
}

TEST_F(WeaponsTest, ReceivingGivesUpTheChosenSlot)
{
    for (const bool keepFirst : {true, false})
    {
        auto s = armed();
        s->m_actionId = 4;
        ASSERT_TRUE(s->StartAction_ReceiveWeapon(k_shotgun, keepFirst));
        EXPECT_EQ(s->GetAction(), 18) << keepFirst;
        s->PerformAction_ReceiveWeapon();
        EXPECT_EQ(s->GetCurrentWeapon(), Shotgun.get()) << keepFirst;
        EXPECT_EQ(Shotgun->Rounds, 8) << keepFirst;
        EXPECT_EQ(s->IsWeaponSlotUnlocked(0), keepFirst) << keepFirst;
        EXPECT_EQ(s->IsWeaponSlotUnlocked(1), !keepFirst) << keepFirst;
        EXPECT_EQ(s->GetAvailableWeaponCount(), 2) << keepFirst;
        Shotgun->Rounds = 0;
    }
    auto s = armed();
    EXPECT_FALSE(s->StartAction_ReceiveWeapon(99, true));
    s->PerformAction_ReceiveWeapon();
    EXPECT_EQ(s->GetCurrentWeapon(), Rifle.get());
}

TEST_F(WeaponsTest, OtherSoldiersClipsAreFullAfterEverySpawn)
{
    auto guard = armed(false);
    guard->UpdateWeaponSpawn();
    EXPECT_EQ(Rifle->Rounds, 30);
    EXPECT_EQ(Shotgun->Rounds, 8);
    Rifle->Rounds = 3;
    guard->UpdateWeaponSpawn();
    EXPECT_EQ(Rifle->Rounds, 30);

    auto player = armed(true);
    Rifle->Rounds = 3;
    player->UpdateWeaponSpawn();
    EXPECT_EQ(Rifle->Rounds, 3);
}

TEST_F(WeaponsTest, ARespawnTakesUpTheFirstAvailableWeaponUnlessNoneIsAvailable)
{
    // −1 is a record's "every weapon" (a spawner's soldier comes back from the pool with it).
    struct Case
    {
        int count;
        const Weapon* inHand;
    };
    const Case cases[] = {{-1, Rifle.get()}, {2, Rifle.get()}, {0, nullptr}};
    for (const Case& c : cases)
    {
        auto soldier = armed(false);
        soldier->SetAvailableCount(c.count);
        soldier->Unspawn(false);
        EXPECT_EQ(soldier->GetCurrentWeapon(), nullptr) << c.count;
        soldier->Respawn();
        EXPECT_EQ(soldier->GetCurrentWeapon(), c.inHand) << c.count;
    }
}

// The match's ammunition skill raises every maximum by its percentage at the level held,
// truncated; another skill leaves the maxima as the record gave them.
TEST_F(WeaponsTest, TheAmmunitionSkillRaisesTheMaximaAtItsLevel)
{
    auto s = armed();
    s->m_maxAmmo[0] = 100;
    s->m_maxAmmo[1] = 7;
    bool raised = false;
    for (int level = 0; level < 4; ++level)
    {
        SCOPED_TRACE(level);
        const int percent = SkillsMP::GetSkill(SkillsMP::SKILL_MAX_AMMO, level).value;
        raised = raised || percent > 0;
        s->m_mpSkill = SkillsMP::SKILL_MAX_AMMO;
        s->m_mpSkillLevel = static_cast<std::int8_t>(level);
        EXPECT_EQ(s->GetMaxAmmo(0), 100 + percent);
        EXPECT_EQ(s->GetMaxAmmo(1), 7 * (100 + percent) / 100);
        s->m_ammo[1] = 0;
        s->AddAmmo(1, 1000);
        EXPECT_EQ(s->GetAmmo(1), 7 * (100 + percent) / 100);
        EXPECT_TRUE(s->IsFullOfAmmo(1));
        s->m_mpSkill = SkillsMP::SKILL_RELOAD_SPEED;
        EXPECT_EQ(s->GetMaxAmmo(0), 100);
        EXPECT_EQ(s->GetMaxAmmo(1), 7);
    }
    EXPECT_TRUE(raised) << "some level raises the maxima";
}

// A match player's loadout at every respawn: the primary and secondary weapons of the settings
// unlocked (the primary in hand), every clip full but the launcher's, each reserve at its
// maximum under the skill held before, no grenades but what the player's rank gives, and the
// chosen skill at the rank's level.
TEST_F(WeaponsTest, AMatchPlayersLoadoutComesFromTheSettingsAndTheRank)
{
    GameSettings& settings = *GameSettings::GetInstance();
    const int savedXp = settings.GetXP(), savedSkill = settings.GetSkill();
    const int savedPrimary = settings.GetPrimaryWeapon(), savedSecondary = settings.GetSecondaryWeapon();
    settings.SetXP(1 << 28);
    const RanksMP::Rank rank = RanksMP::GetUnlockedItemsForXp(settings.GetXP());
    ASSERT_TRUE(RanksMP::HasWeapon(rank, 1) && RanksMP::HasWeapon(rank, 2));
    settings.SetPrimaryWeapon(2);
    settings.SetSecondaryWeapon(1);
    settings.SetSkill(SkillsMP::SKILL_MAX_AMMO);
    const int level = rank.skillLevels[SkillsMP::SKILL_MAX_AMMO];
    const int percent = SkillsMP::GetSkill(SkillsMP::SKILL_MAX_AMMO, level).value;
    ASSERT_GT(percent, 0);

    Gun launcher(*Level, 11, 1, 1, true);
    struct Case
    {
        const char* what;
        int skillBefore;
        int reserve;
    };
    const Case cases[] = {
        {"the ammunition skill held before", SkillsMP::SKILL_MAX_AMMO, 100 + percent},
        {"no skill before", SkillsMP::SKILL_NONE, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Soldier>(*Level, true);
        s->Arm({Rifle.get(), Pistol.get(), Shotgun.get(), &launcher}, {1, 0, 0, 1}, 0);
        s->m_mpSkill = static_cast<std::int16_t>(c.skillBefore);
        s->m_mpSkillLevel = static_cast<std::int8_t>(level);
        for (int t = 0; t < 4; ++t)
            s->m_grenades[t] = 2;
        Rifle->Rounds = Pistol->Rounds = Shotgun->Rounds = 3;
        launcher.Rounds = 1;
        Shotgun->Unspawn(false);

        s->SetMultiPlayerWeaponsAvailable(false);
        EXPECT_EQ(s->GetCurrentWeapon(), Shotgun.get());
        EXPECT_EQ(s->GetSecondaryWeapon(), Pistol.get());
        EXPECT_FALSE(s->IsWeaponUnlocked(k_rifle));
        EXPECT_FALSE(s->IsWeaponUnlocked(11));
        EXPECT_EQ(s->m_availableWeaponCount, 2);
        EXPECT_EQ(std::vector<int>({Rifle->Rounds, Pistol->Rounds, Shotgun->Rounds, launcher.Rounds}),
                  std::vector<int>({30, 12, 8, 0}));
        EXPECT_EQ(s->GetAmmo(0), c.reserve);
        EXPECT_EQ(s->GetAmmo(1), c.reserve);
        EXPECT_EQ(s->m_mpSkill, SkillsMP::SKILL_MAX_AMMO);
        EXPECT_EQ(s->m_mpSkillLevel, level);
        for (int t = 0; t < 4; ++t)
        {
            const int given = t == GetConstant(25, 2) ? rank.fragGrenades
                              : t == GetConstant(25, 1) ? rank.flashGrenades
                                                        : 0;
            EXPECT_EQ(s->GetNumGrenades(t), given) << "grenade type " << t;
        }
        EXPECT_TRUE(Shotgun->IsUnspawned()) << "not spawned unless asked";
        s->SetMultiPlayerWeaponsAvailable(true);
        EXPECT_FALSE(Shotgun->IsUnspawned());
    }

    settings.SetPrimaryWeapon(savedPrimary);
    settings.SetSecondaryWeapon(savedSecondary);
    settings.SetSkill(static_cast<SkillsMP::eSkills>(savedSkill));
    settings.SetXP(savedXp);
}

TEST_F(WeaponsTest, StartsAreRefusedWhileBusy)
{
    auto s = armed();
    Gun pickedUp(*Level, k_shotgun, 0, 8);
    const std::vector<std::pair<const char*, bool (*)(Soldier&)>> starts = {
        {"shoot", [](Soldier& c) { return c.StartAction_Shoot(); }},
        {"melee", [](Soldier& c) { return c.StartAction_Melee(); }},
        {"kick", [](Soldier& c) { return c.StartAction_Kick(); }},
        {"reload", [](Soldier& c) { return c.StartAction_Reload(); }},
        {"generic", [](Soldier& c) { return c.StartAction_Generic(2); }},
        {"pick", [](Soldier& c) { return c.StartAction_PickWeapon(1); }},
        {"switch", [](Soldier& c) { return c.StartAction_SwitchWeapon(); }},
        {"swap", [](Soldier& c) { return c.StartAction_SwapWeapon(k_shotgun); }},
        {"turret", [](Soldier& c) { return c.StartAction_GrabTurret(nullptr); }},
    };
    const std::vector<int> ids = {1, 2, 3, 4, 7, 10, 16, 17, 21};
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        s->m_actionId = 13;
        EXPECT_FALSE(starts[i].second(*s)) << starts[i].first;
        EXPECT_EQ(s->GetAction(), 13) << starts[i].first;
        s->EndAction();
        EXPECT_TRUE(starts[i].second(*s)) << starts[i].first;
        EXPECT_EQ(s->GetAction(), ids[i]) << starts[i].first;
        s->EndAction();
    }
    // A generic action does not keep the character off a turret; unknown generic and pick
    // indices are refused.
    s->m_actionId = 6;
    EXPECT_TRUE(s->StartAction_GrabTurret(nullptr));
    s->EndAction();
    EXPECT_FALSE(s->StartAction_Generic(4));
    EXPECT_FALSE(s->StartAction_PickWeapon(-1));
    // The player with melee switched off.
    s->SetMeleeEnabled(false);
    EXPECT_FALSE(s->StartAction_Melee());
    // Without a turret in use the release succeeds and changes nothing.
    s->m_actionId = 1;
    EXPECT_TRUE(s->StartAction_ReleaseTurret(nullptr, true, false));
    EXPECT_EQ(s->GetAction(), 1);
}

TEST_F(WeaponsTest, EndsClearOnlyTheirOwnAction)
{
    auto s = armed();
    s->m_actionId = 1;
    s->m_sprintValue = 3;
    s->EndAction_Reload();
    EXPECT_EQ(s->GetAction(), 1);
    s->m_actionId = 4;
    s->EndAction_Shoot();
    EXPECT_EQ(s->GetAction(), 4);
    EXPECT_EQ(s->m_sprintValue, 3);
    s->m_actionId = 1;
    s->EndAction_Shoot();
    EXPECT_EQ(s->GetAction(), 0);
    EXPECT_EQ(s->m_sprintValue, 0);

    // The throw's cooldown is set whatever runs.
    s->m_actionId = 2;
    s->EndAction_ThrowGrenade();
    EXPECT_EQ(s->GetAction(), 2);
    EXPECT_EQ(s->m_grenadeCooldown, GetConstant(6, 69));

    // Putting the weapon away ends a reload too.
    s->m_actionId = 4;
    s->PerformAction_DropCurrentWeapon();
    EXPECT_EQ(s->GetAction(), 0);
    EXPECT_EQ(s->GetCurrentWeapon(), nullptr);
    s->m_actionId = 4;
    s->PerformAction_GrabCurrentWeapon();
    EXPECT_EQ(s->GetAction(), 0);
    EXPECT_EQ(s->GetCurrentWeapon(), Rifle.get());
}

// The ricochet of the last clip's shot that hit scenery is not played after the reload.
TEST_F(WeaponsTest, StartingAReloadForgetsThePlayersSceneryHit)
{
    auto s = armed();
    s->m_sceneryHit = true;
    s->m_actionId = 1;
    EXPECT_FALSE(s->StartAction_Reload());
    EXPECT_TRUE(s->m_sceneryHit) << "a refused reload changes nothing";
    s->EndAction();
    ASSERT_TRUE(s->StartAction_Reload());
    EXPECT_FALSE(s->m_sceneryHit);
}

TEST_F(WeaponsTest, ReloadTakesWhatTheClipLacks)
{
    auto s = armed();
    s->m_ammo[0] = 25;
    Rifle->Rounds = 30;
    s->PerformAction_Reload(0);
    EXPECT_EQ(s->GetAmmo(0), 25);
    EXPECT_EQ(Rifle->Rounds, 30);

    Rifle->Rounds = 10;
    s->PerformAction_Reload(0);
    EXPECT_EQ(Rifle->Rounds, 30);
    EXPECT_EQ(s->GetAmmo(0), 5);

    Rifle->Rounds = 0;
    s->PerformAction_Reload(0);
    EXPECT_EQ(Rifle->Rounds, 5);
    EXPECT_EQ(s->GetAmmo(0), 0);

    // An explicit count takes that many.
    s->m_ammo[0] = -1;
    s->PerformAction_Reload(3);
    EXPECT_EQ(Rifle->Rounds, 8);
    EXPECT_EQ(s->GetAmmo(0), -1);
}

} // namespace
} // namespace test
} // namespace tarn
