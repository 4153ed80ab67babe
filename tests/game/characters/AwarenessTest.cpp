// The soldiers' awareness over character doubles in a world whose ray casts the test controls:
// the active-enemy list, the records the manager lends and takes back, the levels an evaluation
// leads to, the retest gate and the ray limit, the reverse ray, hearing, and the instructions
// and the condition that read awareness.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/StateAutomat.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/Weapon.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using V3 = korin::core::vector3d<float>;

namespace {

constexpr float k_pi = 3.14159265358979f;
// Hearing percentages of running steps (6/64), other sounds (6/63) and faint ones (6/3).
constexpr int k_stepsPercent = 50;
constexpr int k_loudPercent = 75;
constexpr int k_faintPercent = 25;
constexpr int k_coverEnemyRange = 2000;
// Both the world's clock and a new soldier's last update time, so soldiers count as fresh unless a
// test sets their time back.
constexpr int k_now = 1000;

// Ray casts without a scene: a wall across the x = WallX plane hides what lies behind it; the
// rays of one object may be blocked whatever they cross. Every cast is counted.
class SightWorld : public ModelWorld
{
public:
    // No manager exists at first. Awareness() makes it on first use, which lets a test place its
    // player before the manager looks for a main character.
    SightWorld()
    {
        SetClock(k_now, k_now);
        m_awarenessManager = nullptr;
    }
    Character* GetMainCharacter() const override { return Main; }
    bool IsMultiplayerWorld() const override { return Match; }
    // A clear ray returns the default result. A blocked one reports a room hit at the fraction t
    // of the ray, with the distance and position worked out from it.
    PhysicalMap::CollisionResult CollideRay(GameObject* from, const V3& start, const V3& ray,
                                            const IterationCondition*) override
    {
        ++Rays;
        PhysicalMap::CollisionResult hit;
        const V3 end = start + ray;
        // The product is negative only when start and end lie strictly on opposite sides; a ray
        // that merely touches the plane is not stopped. From x = 0 to x = 500 with the wall at 100
        // it is -100 * 400, so the ray is blocked.
        const bool crossesWall = Wall && (start.X - WallX) * (end.X - WallX) < 0.f;
        // Without the null check, a cast from no object would match Blinded while that is null
        // too.
        if (crossesWall || (from && from == Blinded))
        {
            // For a crossing, ray.X cannot be zero, since the two ends differ in x. From 0 to 500
            // with the wall at 100, t is 0.2. A blinded object's ray stops halfway, unless the
            // wall has already decided.
            const float t = crossesWall ? (WallX - start.X) / ray.X : 0.5f;
            hit.distance = t * ray.getLength();
            hit.type = PhysicalMap::k_hitRoom;
            hit.position = start + ray * t;
        }
        return hit;
    }
    // The characters by side, as the world lists them.
    void Enlist(const std::vector<Character*>& good, const std::vector<Character*>& bad)
    {
        // The sides are told apart by position in one list: the good ones first, then the bad
        // ones, with the counts marking the border. Four good and two bad characters take the
        // places 0 to 3 and 4 to 5.
        m_characters = good;
        m_characters.insert(m_characters.end(), bad.begin(), bad.end());
        m_goodCount = static_cast<int>(good.size());
        m_neutralCount = 0;
        m_badCount = static_cast<int>(bad.size());
        m_charactersCached = true;
    }
    AwarenessManager& Awareness()
    {
        if (!m_awarenessManager)
            m_awarenessManager = new AwarenessManager(*this);
        return *m_awarenessManager;
    }

    Character* Main = nullptr;
    // The object whose own rays are blocked. It is compared with the caster, so rays cast by
    // others towards it still pass.
    GameObject* Blinded = nullptr;
    bool Match = false;
    bool Wall = false;
    float WallX = 0.f;
    // Runs on over the whole test; set it to zero before the step whose casts are to be counted.
    int Rays = 0;
};

// A human soldier of a side, alive, shootable, updated this frame, looking along +z over a
// half-circle without a distance limit.
class Soldier : public Character
{
public:
    Soldier(World& world, std::int32_t side, const V3& at = V3(), std::uint32_t characterFlags = 0)
        : Character(ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = characterFlags;
        m_flags = m_initialFlags = static_cast<std::uint32_t>(objectFlag(23));
        m_teamMask = static_cast<std::uint32_t>(side);
        m_health = 100.f;
        // Both positions are set, so a new soldier does not appear to have moved from the origin
        // in its first frame.
        m_position = m_previousPosition = at;
        m_visibilityHalfAngle = k_pi / 2.f;
        m_visibilityDistanceSquared = -1.f;
        m_alertVisibilityDistanceSquared = -1.f;
        // Distances here are compared squared; this is a hearing range of 1000 before a sound's
        // percentage scales it.
        m_hearingRangeSquared = 1000.f * 1000.f;
        SetLastUpdateTime(k_now);
    }
    bool IsHuman() const override { return true; }
    using GameObject::m_position;
    using GameObject::m_rotation;
};

// Builds the constants in memory: the shared game values first, then the four that the
// expectations below are calculated from, so that test and game code use the same numbers.
std::string awarenessConstants()
{
    ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 64, k_stepsPercent);
    constants.set(6, 63, k_loudPercent);
    constants.set(6, 3, k_faintPercent);
    constants.set(6, 16, k_coverEnemyRange);
    return constants.finish();
}

class AwarenessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = awarenessConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<SightWorld>();
    }
    void TearDown() override
    {
        // The soldiers refer to the world, so they have to go before it. Leaving this to the
        // destructors would do the opposite, as Level is declared after Crowd and would be
        // destroyed first.
        Crowd.clear();
        Level.reset();
        FreeConstants();
    }
    // The soldiers are held by pointer, so the returned reference stays valid when Crowd grows.
    // They live until TearDown, also those from earlier rounds of a loop.
    Soldier& make(std::int32_t side, const V3& at, std::uint32_t characterFlags = 0)
    {
        Crowd.push_back(std::make_unique<Soldier>(*Level, side, at, characterFlags));
        return *Crowd.back();
    }
    // Also makes the new soldier the world's main character, replacing an earlier one, which stays
    // in Crowd. Call it before the first Awareness() if the manager is to find the player when it
    // is made.
    Soldier& player(const V3& at = V3())
    {
        Soldier& p = make(SidePlayer, at, static_cast<std::uint32_t>(MainCharacterFlag));
        Level->Main = &p;
        return p;
    }
    // Evaluates the owner now, its slots due.
    void evaluate(Character& owner)
    {
        AwarenessInfo* info = owner.m_awarenessInfo;
        ASSERT_NE(info, nullptr);
        // Two timers have to run out: the owner's here and those of the record's slots in the next
        // line. The setter holds the main character at 100, so this helper suits other soldiers
        // only.
        owner.SetAwarenessTimer(0);
        info->UpdateTimers(1000);
        Level->Awareness().UpdateAwareness(info);
    }

    std::vector<std::unique_ptr<Soldier>> Crowd;
    std::unique_ptr<SightWorld> Level;
};

} // namespace

TEST_F(AwarenessTest, AFullListTakesANewcomerOnlyInPlaceOfAFartherEnemy)
{
    Soldier& guard = make(SideEnemy, V3());
    AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
    ASSERT_NE(info, nullptr);
    // Fills the list with enemies at 100, 200 and so on up to 2400, so the values expected below
    // hold for a capacity of 24. The distances are handed over squared.
    for (int i = 0; i < AwarenessInfo::k_maxActiveEnemies; ++i)
    {
        Soldier& e = make(SidePlayer, V3(0.f, 0.f, 100.f * (i + 1)));
        info->AddActiveEnemy(&e, e.GetPosition().getDistanceFromSQ(guard.GetPosition()));
    }
    info->CheckFarthestActive();
    // Kept as a pointer because m_farthestIndex moves on once this enemy is replaced.
    Character* farthest = info->m_activeEnemies[info->m_farthestIndex];
    EXPECT_EQ(farthest->GetPosition().Z, 2400.f);

    // Not nearer: refused. Nearer: the farthest leaves its slot to it.
    Soldier& far = make(SidePlayer, V3(0.f, 0.f, 2500.f));
    info->AddActiveEnemy(&far, 2500.f * 2500.f);
    EXPECT_FALSE(info->IsInActives(&far));
    // Exactly as far away as the farthest, but in another direction: a tie does not push out the
    // one already listed.
    Soldier& same = make(SidePlayer, V3(2400.f, 0.f, 0.f));
    info->AddActiveEnemy(&same, 2400.f * 2400.f);
    EXPECT_FALSE(info->IsInActives(&same));
    Soldier& near = make(SidePlayer, V3(0.f, 0.f, 50.f));
    info->AddActiveEnemy(&near, 50.f * 50.f);
    EXPECT_TRUE(info->IsInActives(&near));
    EXPECT_FALSE(info->IsInActives(farthest));
    // The index has been worked out again after the exchange: with 2400 gone, the enemy at 2300 is
    // the farthest.
    EXPECT_EQ(info->m_activeEnemies[info->m_farthestIndex]->GetPosition().Z, 2300.f);
}

TEST_F(AwarenessTest, TheRangeCheckListsOnlyLivingShootableEnemiesUpdatedLastFrame)
{
    Soldier& guard = make(SideEnemy, V3());
    Soldier& near = make(SidePlayer, V3(0.f, 0.f, 500.f));
    Soldier& dead = make(SidePlayer, V3(0.f, 0.f, 600.f));
    dead.m_health = 0.f;
    Soldier& stale = make(SidePlayer, V3(0.f, 0.f, 700.f));
    stale.SetLastUpdateTime(k_now - 100);
    Soldier& tooFar = make(SidePlayer, V3(0.f, 0.f, 10000.f));
    // Nearer than the enemy that gets listed, so it can be left out only because of its side.
    Soldier& comrade = make(SideEnemy, V3(0.f, 0.f, 300.f));
    Level->Enlist({&near, &dead, &stale, &tooFar}, {&guard, &comrade});
    AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
    // The result is 0 although an enemy is listed by this very call, so it is not the number of
    // enemies found.
    EXPECT_EQ(info->CheckEnemiesInRange(), 0);
    EXPECT_TRUE(info->IsInActives(&near));
    for (const Character* c : {static_cast<Character*>(&dead), static_cast<Character*>(&stale),
                               static_cast<Character*>(&tooFar), static_cast<Character*>(&comrade)})
        EXPECT_FALSE(info->IsInActives(c)) << c->GetPosition().Z;
}

TEST_F(AwarenessTest, TheMainCharactersTimerStaysAHundred)
{
    Soldier& p = player();
    p.SetAwarenessTimer(350);
    EXPECT_EQ(p.GetAwarenessTimer(), 100);
    // The manager made after the player gives it slot 0; its evaluation asks for 200–499.
    AwarenessManager& manager = Level->Awareness();
    EXPECT_EQ(p.m_awarenessInfo, manager.GetAwarenessInfo(0));
    // Written directly, because the setter would put the timer back to 100 and the manager would
    // not find the player due.
    p.m_awarenessTimer = 0;
    manager.Update(16);
    EXPECT_EQ(p.GetAwarenessTimer(), 100);
    EXPECT_EQ(p.m_awarenessLevel, 2);
}

TEST_F(AwarenessTest, UnawareLevelsBecomeWatchfulAtTheNextEvaluation)
{
    for (const int level : {0, 1})
    {
        Soldier& guard = make(SideEnemy, V3());
        Level->Awareness().GetAwarenessInfo(&guard);
        guard.SetAwarenessLevel(level);
        evaluate(guard);
        EXPECT_EQ(guard.m_awarenessLevel, 2) << level;
        EXPECT_GE(guard.GetAwarenessTimer(), 200);
        EXPECT_LE(guard.GetAwarenessTimer(), 499);
        // Not due: nothing happens.
        guard.SetAwarenessLevel(level);
        // The evaluation before has just set the timer to at least 200, so this call returns false
        // and leaves the level as the test put it.
        EXPECT_FALSE(Level->Awareness().UpdateAwareness(guard.m_awarenessInfo));
        EXPECT_EQ(guard.m_awarenessLevel, level);
        // Takes the record back from this round's guard, which lives on in Crowd, so that the next
        // round starts with a free one.
        Level->Awareness().ClearInfos();
    }
}

TEST_F(AwarenessTest, AnAllyThatLosesItsLastEnemyCalmsDownAndAnEnemyDoesNot)
{
    for (const std::int32_t side : {SidePlayer, SideEnemy})
    {
        Soldier& owner = make(side, V3());
        Soldier& foe = make(side == SidePlayer ? SideEnemy : SidePlayer, V3(0.f, 0.f, 1000.f));
        if (side == SidePlayer)
            Level->Enlist({&owner}, {&foe});
        else
            Level->Enlist({&foe}, {&owner});
        Level->Awareness().GetAwarenessInfo(&owner);
        owner.SetAwarenessLevel(2);
        evaluate(owner); // lists the foe
        evaluate(owner); // sees it
        ASSERT_EQ(owner.m_awarenessLevel, 3) << side;
        EXPECT_EQ(owner.GetVisibleEnemy(owner.m_awarenessInfo->FindSlot(&foe)), &foe);
        EXPECT_EQ(owner.m_detectedEnemy, &foe);

        // The foe steps behind a wall.
        Level->Wall = true;
        // The line from x = 0 to the foe at x = 500 crosses the plane at 100. The foe stands about
        // 27 degrees off the owner's view, well inside the 90 allowed to each side, so it is the
        // wall that hides it and not the angle.
        Level->WallX = 100.f;
        foe.m_position = V3(500.f, 0.f, 1000.f);
        evaluate(owner);
        EXPECT_EQ(owner.GetNumVisibleEnemies(), 0) << side;
        // Both owners have lost sight of the foe, yet only the player's side falls back from 3 to
        // 2.
        EXPECT_EQ(owner.m_awarenessLevel, side == SidePlayer ? 2 : 3) << side;
        Level->Wall = false;
        Level->Awareness().ClearInfos();
    }
}

TEST_F(AwarenessTest, ANewcomerTakesTheLeastRecentlyUpdatedNonPlayerSlot)
{
    Soldier& p = player();
    // The player has gone longest without an update, yet keeps slot 0.
    p.SetLastUpdateTime(0);
    AwarenessManager& manager = Level->Awareness();
    std::vector<Soldier*> holders;
    for (int i = 1; i < AwarenessManager::k_numInfos; ++i)
    {
        Soldier& s = make(SideEnemy, V3());
        // The update times are 901, 902, 903, 100, 905 and so on, which makes the holder of slot 4
        // the one longest without an update. The player's 0 is older still, but slot 0 is not
        // given away.
        s.SetLastUpdateTime(i == 4 ? 100 : 900 + i);
        // While records are free, newcomers get them in order, from slot 1 up.
        EXPECT_EQ(manager.GetAwarenessInfo(&s), manager.GetAwarenessInfo(i));
        holders.push_back(&s);
    }
    Soldier& newcomer = make(SideEnemy, V3());
    EXPECT_EQ(manager.GetAwarenessInfo(&newcomer), manager.GetAwarenessInfo(4));
    EXPECT_EQ(newcomer.m_awarenessInfo, manager.GetAwarenessInfo(4));
    // The list starts with the holder of slot 1, so index 3 is the holder of slot 4, and index 5
    // below that of slot 6. The loser's own pointer is cleared too, or two soldiers would share a
    // record.
    EXPECT_EQ(holders[3]->m_awarenessInfo, nullptr);
    EXPECT_EQ(p.m_awarenessInfo, manager.GetAwarenessInfo(0));
    // A dead owner's slot goes first.
    holders[5]->m_health = 0.f;
    Soldier& second = make(SideEnemy, V3());
    // Slot 6 goes although its holder, with 906, was updated later than the living holder of slot
    // 1, with 901: death counts before age.
    EXPECT_EQ(manager.GetAwarenessInfo(&second), manager.GetAwarenessInfo(6));
}

TEST_F(AwarenessTest, ADeadOwnersRecordComesBackAtTheNextUpdate)
{
    Soldier& guard = make(SideEnemy, V3());
    AwarenessManager& manager = Level->Awareness();
    AwarenessInfo* info = manager.GetAwarenessInfo(&guard);
    // Without a main character, slot 0 still waits for it.
    EXPECT_EQ(info, manager.GetAwarenessInfo(1));
    guard.m_health = 0.f;
    // The update clears the link at both ends, the soldier's pointer and the record's owner.
    manager.Update(16);
    EXPECT_EQ(guard.m_awarenessInfo, nullptr);
    EXPECT_EQ(info->m_owner, nullptr);
}

// A soldier that leaves, or comes back within the same frame (a spawn point using it again),
// gives its record back reset: asked again at its next update it holds one slot, not two. The
// player's slot 0 is cleared and lent to it again.
TEST_F(AwarenessTest, UnspawnAndRespawnGiveTheRecordBackReset)
{
    Soldier& p = player();
    p.m_maxHealth = 100;
    AwarenessManager& manager = Level->Awareness();
    Soldier& foe = make(SidePlayer, V3(0.f, 0.f, 500.f));
    Soldier& intruder = make(SideEnemy, V3(0.f, 0.f, 500.f));
    // Searches the whole table instead of following the soldier's pointer, which can name one
    // record only and would hide a second one still carrying the same owner.
    const auto slotsHeldBy = [&manager](const Character& c) {
        int held = 0;
        for (int i = 0; i < AwarenessManager::k_numInfos; ++i)
            held += manager.GetAwarenessInfo(i)->m_owner == &c ? 1 : 0;
        return held;
    };
    for (const bool respawn : {true, false})
    {
        Soldier& guard = make(SideEnemy, V3());
        guard.m_maxHealth = 100;
        AwarenessInfo* lent = manager.GetAwarenessInfo(&guard);
        ASSERT_NE(lent, nullptr);
        // Gives the record some content, so that the checks can tell a real reset from a mere
        // change of owner.
        lent->AddActiveEnemy(&foe, 500.f * 500.f);
        if (respawn)
            guard.Respawn();
        else
            guard.Unspawn(false);
        EXPECT_EQ(guard.m_awarenessInfo, nullptr) << respawn;
        EXPECT_EQ(lent->m_owner, nullptr) << respawn;
        EXPECT_FALSE(lent->IsInActives(&foe)) << respawn;
        ASSERT_GT(guard.m_health, 0.f) << "a living owner: its old slot is not free for the asking";
        manager.GetAwarenessInfo(&guard);
        EXPECT_EQ(slotsHeldBy(guard), 1) << respawn;
    }

    AwarenessInfo* first = manager.GetAwarenessInfo(0);
    ASSERT_EQ(p.m_awarenessInfo, first);
    first->AddActiveEnemy(&intruder, 500.f * 500.f);
    p.Respawn();
    EXPECT_EQ(p.m_awarenessInfo, nullptr);
    EXPECT_EQ(first->m_owner, nullptr);
    EXPECT_FALSE(first->IsInActives(&intruder));
    // The player gets its own slot 0 again and not the next free one.
    EXPECT_EQ(manager.GetAwarenessInfo(&p), first);
    EXPECT_EQ(slotsHeldBy(p), 1);
}

// A soldier shooting on the move picks the visible enemy ahead of it in whichever slot of its
// record the enemy sits, not only among the first (visible count) slots.
TEST_F(AwarenessTest, ShootingOnTheMoveFindsAVisibleEnemyInALaterSlot)
{
    Soldier& guard = make(SideEnemy, V3());
    Soldier& foe = make(SidePlayer, V3(0.f, 0.f, 500.f));
    Weapon gun(ClassWeapon, &guard, *Level);
    guard.m_weaponSlotCount = 1;
    guard.m_weapons = new GameObject*[1]{&gun};
    guard.m_weaponAvailable = new int[1]{1};
    guard.m_availableWeaponCount = 1;
    guard.m_currentWeaponSlot = 0;
    guard.m_autoShoot = true;
    AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
    constexpr int k_slot = 5;
    // Put straight into slot 5, since AddActiveEnemy would choose the slot itself. With one
    // visible enemy, a search limited to the first (visible count) slots would look at slot 0 and
    // miss it.
    info->m_activeEnemies[k_slot] = &foe;
    info->AddVisibleCharacter(k_slot, 2);
    ASSERT_EQ(guard.GetNumVisibleEnemies(), 1);
    guard.UpdateMoveAutoShoot();
    EXPECT_EQ(guard.m_shootTarget, &foe);
    // Blinded by a flash it still shoots on the move; dead it takes no shot of its own.
    const auto again = [&](float health, int blind) {
        guard.m_shootTarget = nullptr;
        // Puts the last shot far into the past and, with the default animation below, clears what
        // the earlier shot left behind, so a null result comes from the health or the blindness
        // under test.
        guard.m_autoShootTime = -100000;
        gun.SwitchToDefaultAnim();
        guard.m_health = health;
        guard.m_blindnessCounter = blind;
        guard.UpdateMoveAutoShoot();
        return guard.m_shootTarget;
    };
    EXPECT_EQ(again(100.f, 500), &foe);
    EXPECT_EQ(again(0.f, 0), nullptr);
    // The gun is a local and goes at the end of the test, while the guard lives until TearDown; it
    // must not still have the gun selected then.
    guard.m_currentWeaponSlot = -1;
}

TEST_F(AwarenessTest, AMatchLendsARecordOnlyToTheMainCharacter)
{
    Level->Match = true;
    Soldier& p = player();
    Soldier& remote = make(SideEnemy, V3());
    AwarenessManager& manager = Level->Awareness();
    // The records beyond slot 0 are free here, so the refusal comes from the match and not from a
    // lack of room.
    EXPECT_EQ(manager.GetAwarenessInfo(&remote), nullptr);
    EXPECT_EQ(manager.GetAwarenessInfo(&p), manager.GetAwarenessInfo(0));
}

TEST_F(AwarenessTest, TheRetestGateWaitsForEnoughMovementAndRaysStopAt7000)
{
    // The pairs lie on both sides of each limit: about 100 for an owner with speed factor 1, about
    // 10 for one with 0.05, and about 100 for the enemy's own movement.
    const struct
    {
        float ownerSpeed;
        float ownerStep;
        float enemyStep;
        bool casts;
    } cases[] = {
        {1.f, 99.f, 0.f, false}, {1.f, 101.f, 0.f, true},  {0.05f, 9.f, 0.f, false},
        {0.05f, 11.f, 0.f, true}, {1.f, 0.f, 99.f, false}, {1.f, 0.f, 101.f, true},
    };
    for (const auto& c : cases)
    {
        Soldier& guard = make(SideEnemy, V3());
        guard.m_speedFactor = c.ownerSpeed;
        Soldier& target = make(SidePlayer, V3(0.f, 0.f, 1000.f));
        AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
        info->AddActiveEnemy(&target, 1e6f);
        Level->Rays = 0;
        info->TestCharacterVisiblePoints(0, false);
        // A first test has no earlier positions to compare with and casts its ray. It is the
        // starting point for the steps that follow.
        ASSERT_EQ(Level->Rays, 1);
        ASSERT_EQ(info->m_visiblePoints[0], 2);
        guard.m_position.X += c.ownerStep;
        target.m_position.X += c.enemyStep;
        info->TestCharacterVisiblePoints(0, false);
        // The counter was not reset, so 2 means a second cast and 1 means that the gate held and
        // the earlier result stands.
        EXPECT_EQ(Level->Rays, c.casts ? 2 : 1) << c.ownerSpeed << " " << c.ownerStep << " " << c.enemyStep;
        Level->Awareness().ClearInfos();
    }

    for (const float distance : {6999.f, 7001.f})
    {
        Soldier& guard = make(SideEnemy, V3());
        Soldier& target = make(SidePlayer, V3(0.f, 0.f, distance));
        AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
        info->AddActiveEnemy(&target, distance * distance);
        Level->Rays = 0;
        info->TestCharacterVisiblePoints(0, true);
        // Beyond the limit no ray is cast at all, so the target does not become visible although
        // nothing stands in the way.
        EXPECT_EQ(Level->Rays, distance < 7000.f ? 1 : 0) << distance;
        EXPECT_EQ(info->IsInVisibles(&target), distance < 7000.f) << distance;
        Level->Awareness().ClearInfos();
    }
}

TEST_F(AwarenessTest, TheReverseRayMarksTheOwnerVisibleToTheEnemy)
{
    for (const bool blocked : {false, true})
    {
        Soldier& p = player(V3(0.f, 0.f, 1000.f));
        // Half a turn from +z, so that the player, standing at z = 1000, looks back at the origin.
        p.m_rotation.Y = k_pi; // faces the guard
        Soldier& guard = make(SideEnemy, V3());
        AwarenessManager& manager = Level->Awareness();
        AwarenessInfo* mine = manager.GetAwarenessInfo(&guard);
        AwarenessInfo* theirs = manager.GetAwarenessInfo(&p);
        // The player's record has to list the guard beforehand, as the result of the reverse ray
        // is read from the guard's entry there.
        theirs->AddActiveEnemy(&guard, 1e6f);
        mine->AddActiveEnemy(&p, 1e6f);
        // Blocks the rays cast by the player and leaves the guard's own alone, so the guard sees
        // both points in either round.
        Level->Blinded = blocked ? &p : nullptr;
        mine->TestCharacterVisiblePoints(0, false);
        EXPECT_EQ(mine->GetNumVisiblePoints(&p), 2) << blocked;
        // A blocked reverse ray gives 1 point instead of 2, and the guard still counts as a
        // visible enemy of the player, as the next check shows.
        EXPECT_EQ(theirs->GetNumVisiblePoints(&guard), blocked ? 1 : 2) << blocked;
        EXPECT_EQ(p.GetNumVisibleEnemies(), 1);
        Level->Blinded = nullptr;
        manager.ClearInfos();
    }
    // Looking away from the guard, the player gets no reverse ray.
    Soldier& p = player(V3(0.f, 0.f, 1000.f));
    Soldier& guard = make(SideEnemy, V3());
    AwarenessManager& manager = Level->Awareness();
    AwarenessInfo* mine = manager.GetAwarenessInfo(&guard);
    AwarenessInfo* theirs = manager.GetAwarenessInfo(&p);
    theirs->AddActiveEnemy(&guard, 1e6f);
    mine->AddActiveEnemy(&p, 1e6f);
    Level->Rays = 0;
    mine->TestCharacterVisiblePoints(0, false);
    // The single ray is the guard's own; a reverse ray would have made it two.
    EXPECT_EQ(Level->Rays, 1);
    EXPECT_FALSE(theirs->IsInVisibles(&guard));
}

TEST_F(AwarenessTest, SoundsAreHeardWithinTheirScaledRanges)
{
    const struct
    {
        int type;
        int percent;
    } cases[] = {{0, 100}, {1, k_stepsPercent}, {2, k_loudPercent}, {3, k_faintPercent}, {7, 100}};
    for (const auto& c : cases)
    {
        // For type 1 at 50 percent the range is 500: a sound at 501 is missed and one at 499 is
        // heard, both handed over as squares.
        const float range = 1000.f * c.percent / 100.f;
        Soldier& guard = make(SideEnemy, V3());
        // What counts is the squared distance in the second argument. The position, one unit away,
        // is only what the guard would remember.
        guard.AddDetectedSound(V3(1.f, 0.f, 0.f), (range + 1.f) * (range + 1.f), c.type);
        EXPECT_FALSE(guard.m_heardSound) << c.type;
        EXPECT_EQ(guard.m_awarenessLevel, 0);
        guard.AddDetectedSound(V3(2.f, 0.f, 0.f), (range - 1.f) * (range - 1.f), c.type);
        EXPECT_TRUE(guard.m_heardSound) << c.type;
        EXPECT_EQ(guard.m_awarenessLevel, 3);
    }
}

TEST_F(AwarenessTest, TheFirstSoundStaysUntilTheScriptForgetsIt)
{
    Soldier& guard = make(SideEnemy, V3());
    guard.AddDetectedSound(V3(10.f, 0.f, 0.f), 100.f, 0);
    guard.AddDetectedSound(V3(20.f, 0.f, 0.f), 100.f, 0);
    EXPECT_EQ(guard.m_heardSoundPosition, V3(10.f, 0.f, 0.f));
    // This instruction drops the remembered sound; until then the second sound could not take its
    // place.
    guard.RunCharacterInstruction(50, 0);
    EXPECT_FALSE(guard.m_heardSound);
    guard.AddDetectedSound(V3(20.f, 0.f, 0.f), 100.f, 0);
    EXPECT_EQ(guard.m_heardSoundPosition, V3(20.f, 0.f, 0.f));
}

TEST_F(AwarenessTest, DetectedEnemiesComeFromHitsBulletsAndTheNearerOne)
{
    Soldier& guard = make(SideEnemy, V3());
    Soldier& far = make(SidePlayer, V3(0.f, 0.f, 900.f));
    Soldier& near = make(SidePlayer, V3(0.f, 0.f, 300.f));
    guard.ReceivedCloseBullet(&far);
    EXPECT_EQ(guard.m_detectedEnemy, &far);
    EXPECT_EQ(guard.m_awarenessLevel, 3);
    guard.ReceivedCloseBullet(&near);
    // A close bullet fills an empty place but does not replace a known enemy, even by one at 300
    // instead of 900. AddDetectedEnemy does compare the distances, in both directions.
    EXPECT_EQ(guard.m_detectedEnemy, &far);
    guard.AddDetectedEnemy(&near);
    EXPECT_EQ(guard.m_detectedEnemy, &near);
    guard.AddDetectedEnemy(&far);
    EXPECT_EQ(guard.m_detectedEnemy, &near);

    // A hurt guard's comrade within earshot, calm, takes the attacker too; a busy one does not.
    // One beyond earshot that looks away sees nothing either.
    Soldier& comrade = make(SideEnemy, V3(600.f, 0.f, 0.f));
    Soldier& busy = make(SideEnemy, V3(300.f, 0.f, 0.f));
    busy.SetAwarenessLevel(3);
    // At 900 it is within the full hearing range of 1000 but out of earshot here, while the
    // comrade at 600 is inside. Turned by half, it has the attacker at z = 2000 behind it.
    Soldier& deaf = make(SideEnemy, V3(0.f, 0.f, -900.f));
    deaf.m_rotation.Y = k_pi;
    AwarenessManager& manager = Level->Awareness();
    // Each of them needs a record of its own before the detection is tested, since the news is
    // passed on between aware soldiers.
    for (Soldier* s : {&guard, &comrade, &busy, &deaf})
        manager.GetAwarenessInfo(s);
    Soldier& attacker = make(SidePlayer, V3(0.f, 0.f, 2000.f));
    EXPECT_TRUE(guard.TestDetectEnemy(&attacker));
    EXPECT_EQ(comrade.m_detectedEnemy, &attacker);
    EXPECT_EQ(comrade.m_awarenessLevel, 3);
    EXPECT_EQ(busy.m_detectedEnemy, nullptr);
    EXPECT_EQ(deaf.m_detectedEnemy, nullptr);
}

TEST_F(AwarenessTest, ScriptsLendARecordAndShareTheLevelWithTheGroup)
{
    Soldier& guard = make(SideEnemy, V3());
    Soldier& mate = make(SideEnemy, V3(100.f, 0.f, 0.f));
    Soldier& stranger = make(SideEnemy, V3(200.f, 0.f, 0.f));
    Soldier& enemy = make(SidePlayer, V3(0.f, 0.f, 500.f));
    Level->Enlist({&enemy}, {&guard, &mate, &stranger});
    SpawnGroup group(ClassSpawnGroup, nullptr, *Level);
    // Only these two belong to the group. The stranger is on the same side and stands close by, so
    // that sharing by side or distance would show.
    guard.m_group = mate.m_group = &group;
    Level->Awareness();

    guard.RunCharacterInstruction(191, 0);
    ASSERT_NE(guard.m_awarenessInfo, nullptr);
    EXPECT_EQ(guard.m_awarenessInfo->m_owner, &guard);

    guard.SetAwarenessLevel(3);
    guard.m_detectedEnemy = &enemy;
    guard.RunCharacterInstruction(9, 0);
    EXPECT_TRUE(group.IsAware());
    EXPECT_TRUE(group.IsAlerted());
    EXPECT_EQ(mate.m_awarenessLevel, 3);
    EXPECT_EQ(mate.m_detectedEnemy, &enemy);
    EXPECT_TRUE(mate.m_alerted);
    EXPECT_EQ(stranger.m_awarenessLevel, 0);

    // A mate raised takes the caller's detected enemy, none included.
    mate.SetAwarenessLevel(1);
    guard.m_detectedEnemy = nullptr;
    guard.RunCharacterInstruction(9, 0);
    EXPECT_EQ(mate.m_awarenessLevel, 3);
    EXPECT_EQ(mate.m_detectedEnemy, nullptr);
}

TEST_F(AwarenessTest, Condition132HoldsEvenWhenTheCoverRollFails)
{
    Soldier& guard = make(SideEnemy, V3());
    Soldier& target = make(SidePlayer, V3(0.f, 0.f, 1000.f));
    AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
    info->AddActiveEnemy(&target, 1e6f);
    // Makes the target visible, with nothing in between. It keeps that state to the end of the
    // test, as no further sight test is run.
    info->TestCharacterVisiblePoints(0, false);
    guard.m_coverDecided = false;
    guard.m_coverTimeMin = 1000;
    guard.m_coverTimeMax = 3000;
    guard.m_coverTimer = -1;
    // With a chance of 0 the roll cannot succeed, so the condition's 1 comes from the visible
    // enemy, while m_coverDecided stays false.
    guard.m_coverChance = 0;
    Structs::SA_State record;
    StateAutomat::State state(record);
    EXPECT_EQ(guard.SA_CheckCondition(state, 132), 1);
    EXPECT_FALSE(guard.m_coverDecided);
    // Beyond 6/16 no enemy counts.
    target.m_position.Z = k_coverEnemyRange + 10.f;
    EXPECT_EQ(guard.SA_CheckCondition(state, 132), 0);
}

TEST_F(AwarenessTest, TheClosestAndCloseEnemiesComeFromTheVisibleSlots)
{
    Soldier& guard = make(SideEnemy, V3());
    guard.m_attackRange = 200;
    Soldier& ahead = make(SidePlayer, V3(0.f, 0.f, 150.f));
    Soldier& behind = make(SidePlayer, V3(0.f, 0.f, -100.f));
    Soldier& far = make(SidePlayer, V3(0.f, 0.f, 1500.f));
    AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
    // Added from the farthest to the nearest, so that simply taking the first occupied slot would
    // give the wrong enemy.
    for (Soldier* s : {&far, &ahead, &behind})
    {
        info->AddActiveEnemy(s, s->GetPosition().getLengthSQ());
        info->AddVisibleCharacter(s, 2);
    }
    // A negative range means no limit. The enemy behind wins with 100 against 150: for a target
    // already visible, the direction no longer matters.
    EXPECT_EQ(guard.GetClosestVisibleEnemy(-1.f, false), &behind);
    EXPECT_EQ(guard.GetClosestVisibleEnemy(50.f, false), nullptr);
    // Within 120 there is one candidate, which makes the random choice predictable.
    EXPECT_EQ(guard.GetRandomVisibleEnemy(120.f), &behind);
    // The enemy at 100 is inside this range and the one at 150 is not, so the flag depends on a
    // single enemy and falls when that one is removed.
    guard.m_shootRange = 120;
    info->CheckForCloseShootEnemy();
    EXPECT_TRUE(guard.HasCloseShootEnemy());
    info->RemoveVisibleCharacter(&behind, true);
    EXPECT_FALSE(guard.HasCloseShootEnemy());
    EXPECT_EQ(guard.GetNumVisibleEnemies(), 2);
    EXPECT_FALSE(guard.WasVisible(&behind));
    EXPECT_TRUE(guard.WasVisible(&far));
}

TEST_F(AwarenessTest, TheDetectionTestFreesGoneEnemiesAndLooksOnlyWhereTheOwnerLooks)
{
    // An enemy that is gone loses its place without a ray. A living one behind the owner keeps its
    // place but gets no ray, unless it is the lost target, which is looked for in any direction.
    const struct
    {
        const char* what;
        float z;
        bool dead;
        bool stale;
        bool lost;
        bool kept;
        int rays;
    } cases[] = {
        {"in front", 1000.f, false, false, false, true, 1},
        {"behind", -1000.f, false, false, false, true, 0},
        {"behind, the lost target", -1000.f, false, false, true, true, 1},
        {"dead", 1000.f, true, false, false, false, 0},
        {"not updated last frame", 1000.f, false, true, false, false, 0},
    };
    for (const auto& c : cases)
    {
        Soldier& guard = make(SideEnemy, V3());
        Soldier& target = make(SidePlayer, V3(0.f, 0.f, c.z));
        if (c.dead)
            target.m_health = 0.f;
        if (c.stale)
            target.SetLastUpdateTime(k_now - 50);
        if (c.lost)
            guard.m_lostTarget = &target;
        AwarenessInfo* info = Level->Awareness().GetAwarenessInfo(&guard);
        info->AddActiveEnemy(&target, c.z * c.z);
        Level->Rays = 0;
        // Not due yet: untouched.
        info->TestForDetectedCharacters();
        EXPECT_EQ(Level->Rays, 0) << c.what;
        // A newly listed enemy is not due at once; one tick of the timers is enough to make it so.
        info->UpdateTimers(1);
        info->TestForDetectedCharacters();
        EXPECT_EQ(info->IsInActives(&target), c.kept) << c.what;
        EXPECT_EQ(Level->Rays, c.rays) << c.what;
        // No wall stands in this world, so a ray that is cast also finds its target, and being
        // visible goes with having been tested.
        EXPECT_EQ(info->IsInVisibles(&target), c.rays > 0) << c.what;
        Level->Awareness().ClearInfos();
    }
}
