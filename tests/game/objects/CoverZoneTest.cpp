// Cover zones and interaction zones over a world without a scene: how many spots a zone has,
// who gets a spot of a full zone, where occupants stand, the trigger that opens a zone, which
// characters an interaction zone serves and which character the world preloads its animations
// for, the executed condition, and the jump-down zone's test of its user's goal.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/CoverZone.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/InteractionZoneJumpDown.h"
#include "game/objects/Structs.h"
#include "tests/game/objects/ObjectModelFixture.h"

namespace tarn {
namespace test {
namespace {

using V3 = korin::core::vector3d<float>;

// A world whose character lists and main character the test fills.
class ZoneWorld : public ModelWorld
{
public:
    using World::m_badCount;
    using World::m_characters;
    using World::m_goodCount;
    using World::m_mainCharacter;
};

// A character whose position, side, health and floor are set directly, so that zones can be tested
// without movement, physics or a loaded record.
class Soldier : public Character
{
public:
    Soldier(World& world, const V3& at, std::uint32_t team) : Character(game::ClassCharacter, nullptr, world)
    {
        m_position = at;
        m_teamMask = team;
        m_health = 100.f;
    }
    void Place(const V3& at) { m_position = at; }
    // Fills in the floor result by hand as a hit at height y, since there is no scene in which a
    // floor could be found. The type and index are set along with the height so that the result
    // reads as a real hit.
    void SetFloorHeight(float y)
    {
        m_floor.position.Y = y;
        m_floor.type = PhysicalMap::k_hitFloor;
        m_floor.index = 0;
        m_floor.distance = 1.f;
    }
    void Follow(GameObject* object) { m_followObject = object; }
    void MakeMain() { m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag); }
    // The name shown to the player and the prefix of the character's animations.
    void Name(const char* displayName, const char* animPrefix)
    {
        m_displayName = copy(displayName);
        m_animPrefix = copy(animPrefix);
    }

private:
    // The array has one character more than the text, for the terminator, and belongs to whoever
    // receives it.
    static char* copy(const char* text)
    {
        char* out = new char[std::strlen(text) + 1];
        std::strcpy(out, text);
        return out;
    }
};

// A zone of a class placed by hand: centre, scale (the unit box is 100 a side) and yaw.
template <class Base> class Zone : public Base
{
public:
    Zone(World& world, int classId, const V3& at, const V3& scale, float yawDegrees = 0.f, int side = 0)
        : Base(classId, nullptr, world)
    {
        // Base is a template parameter, so its members are found only through this->; without it
        // the names would not compile.
        this->m_position = at;
        // A scale of 6 gives a side of 600 units, as the unit box is 100 a side.
        this->m_scale = scale;
        this->m_rotation.Y = yawDegrees * 3.14159265f / 180.f;
        this->m_side = side;
        this->m_initialFlags = static_cast<std::uint32_t>(game::objectFlag(0));
    }
    void NeedTrigger() { this->m_needsTrigger = true; }
    void SetArea(const V3& lo, const V3& hi) { this->m_boundingBox = korin::core::aabbox3d<float>(lo, hi); }
    void SetMainOnly() { this->m_mainCharacterOnly = true; }
};
using Cover = Zone<CoverZone>;
using Interaction = Zone<InteractionZone>;
using JumpDown = Zone<InteractionZoneJumpDown>;

class CoverZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = objectModelConstants();
        // The constants are loaded before the world is built and freed after it is gone, so they
        // are available for the whole life of the world and its objects.
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<ZoneWorld>();
    }
    void TearDown() override
    {
        // The soldiers were built on a reference to the world, so they are destroyed before it.
        Soldiers.clear();
        Level.reset();
        FreeConstants();
    }
    // The vector holds pointers, so a returned reference stays valid when later calls make the
    // vector grow. It ends when Soldiers is cleared.
    Soldier& soldier(const V3& at, std::uint32_t team = game::SideEnemy)
    {
        Soldiers.push_back(std::make_unique<Soldier>(*Level, at, team));
        return *Soldiers.back();
    }

    std::unique_ptr<ZoneWorld> Level;
    std::vector<std::unique_ptr<Soldier>> Soldiers;
};

TEST_F(CoverZoneTest, SpotsFollowTheLongerSide)
{
    const struct
    {
        float scaleX, scaleZ;
        // Swapping X and Z gives the same count: 600 by 100 and 100 by 600 both have 4 spots. A 50
        // by 50 zone still has one, so a small zone is never left without a spot.
        int spots;
    } rows[] = {{6.f, 1.f, 4}, {1.f, 1.f, 1}, {4.f, 1.f, 3}, {1.f, 6.f, 4}, {0.5f, 0.5f, 1},
                // Damaged sizes: a side no int holds, and one of a billion units, keep 1024 spots.
                {1e30f, 1.f, 1024}, {1.f, 2e7f, 1024}};
    for (const auto& row : rows)
    {
        Cover zone(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(row.scaleX, 1.f, row.scaleZ));
        // Initialize is what turns the scale into a spot count, so each row builds and initializes
        // a zone of its own.
        zone.Initialize();
        EXPECT_EQ(zone.GetSpotCount(), row.spots) << row.scaleX << " x " << row.scaleZ;
    }
    // 100 high is low cover, 120 is not.
    Cover low(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f));
    low.Initialize();
    EXPECT_TRUE(low.IsLowCover());
    Cover high(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.2f, 1.f));
    high.Initialize();
    EXPECT_FALSE(high.IsLowCover());
}

TEST_F(CoverZoneTest, OccupantsStandAlongTheZone)
{
    Cover zone(*Level, game::ClassCoverZone, V3(0.f, 0.f, 1250.f), V3(6.f, 1.f, 1.f));
    zone.Initialize();
    ASSERT_EQ(zone.GetSpotCount(), 4);
    const korin::core::aabbox3d<float>& box = zone.GetZoneBox();
    // The edges are cut to whole numbers before they are subtracted, and the expected positions
    // are built on that whole length: from -300 to 300 it is 600.
    const float dx = static_cast<float>(static_cast<int>(box.MaxEdge.X) - static_cast<int>(box.MinEdge.X));
    for (int i = 0; i < 3; ++i)
    {
        // The soldiers stand far away at z = 2000, so the positions checked below must come from
        // the spots they took and not from where they are.
        Soldier& s = soldier(V3(0.f, 0.f, 2000.f));
        ASSERT_TRUE(zone.TakeCoverSpot(&s, false));
        const V3 at = zone.GetBestCoverPosition(&s);
        // Spot i begins i quarters along the length, and the occupant stands 62 units further on.
        // With the box starting at -300 that gives x = -238, -88 and 62 for the three soldiers.
        EXPECT_FLOAT_EQ(at.X, box.MinEdge.X + static_cast<float>(i) / 4.f * dx + 62.f) << i;
        EXPECT_FLOAT_EQ(at.Z, 1250.f);
    }
    // The player is told the closest point of the cover line.
    Soldier& player = soldier(V3(10.f, 0.f, 0.f), game::SidePlayer);
    // The player takes no spot. His x of 10 already lies within the line's extent and is kept,
    // while z comes from the cover line.
    player.MakeMain();
    EXPECT_FLOAT_EQ(zone.GetBestCoverPosition(&player).X, 10.f);
    EXPECT_FLOAT_EQ(zone.GetBestCoverPosition(&player).Z, zone.GetCoverLineStart().Z);
}

TEST_F(CoverZoneTest, AFullZoneMakesRoomOnlyForACloserNewcomer)
{
    // 250 long: two spots. The first occupant stands at the centre, the second far off.
    Cover zone(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(2.5f, 1.f, 1.f));
    zone.Initialize();
    ASSERT_EQ(zone.GetSpotCount(), 2);
    Soldier& near = soldier(V3(0.f, 0.f, 0.f));
    Soldier& far = soldier(V3(0.f, 0.f, 900.f));
    ASSERT_TRUE(zone.TakeCoverSpot(&near, true));
    ASSERT_TRUE(zone.TakeCoverSpot(&far, true));
    // The soldier is told of his zone by hand, so that losing the spot later can be seen as his
    // zone going back to null.
    far.SetCoverZone(&zone);
    EXPECT_EQ(zone.GetFarthest(), &far);

    Soldier& closer = soldier(V3(0.f, 0.f, 500.f));
    Soldier& farther = soldier(V3(0.f, 0.f, 1000.f));
    // Room in a full zone depends on who asks. The farthest occupant is 900 away, so a newcomer at
    // 500 has room and one at 1000 has none, and trying to take a spot gives him the same answer.
    EXPECT_TRUE(zone.HasRoom(&closer));
    EXPECT_FALSE(zone.HasRoom(&farther));
    EXPECT_FALSE(zone.TakeCoverSpot(&farther, false));

    ASSERT_TRUE(zone.TakeCoverSpot(&closer, true));
    // The newcomer gets the very slot of the one he displaced, so the number of occupants stays at
    // 2.
    EXPECT_EQ(zone.GetSpot(1), &closer);
    EXPECT_EQ(far.GetCoverZone(), nullptr);
    EXPECT_EQ(zone.GetOccupiedCount(), 2);

    // Freeing empties the spot and forgets the farthest mark.
    zone.FreeCoverSpot(&near);
    EXPECT_EQ(zone.GetOccupiedCount(), 1);
    // Slot 0 is left empty and the other occupant is not moved down into it, so a free slot can
    // lie before a taken one.
    EXPECT_EQ(zone.GetSpot(0), nullptr);
    EXPECT_EQ(zone.GetFarthest(), nullptr);
}

TEST_F(CoverZoneTest, ATriggeredZoneOpensOnlyWithIdOne)
{
    Cover zone(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(4.f, 1.f, 1.f));
    zone.NeedTrigger();
    zone.Initialize();
    Soldier& s = soldier(V3(0.f, 0.f, 0.f));
    // The zone is empty and the soldier stands at its centre, so the missing trigger is the sole
    // reason for the refusal.
    EXPECT_FALSE(zone.HasRoom(&s));
    zone.Trigger(nullptr, 2, nullptr);
    // An Update runs between every trigger and its check, so the test does not depend on which of
    // the two calls changes the zone's state.
    zone.Update(10);
    EXPECT_FALSE(zone.HasRoom(&s));
    zone.Trigger(nullptr, 1, nullptr);
    zone.Update(10);
    EXPECT_TRUE(zone.HasRoom(&s));
    // An id of 0 closes the zone again, whereas the 2 sent earlier did not open it.
    zone.Trigger(nullptr, 0, nullptr);
    zone.Update(10);
    EXPECT_FALSE(zone.HasRoom(&s));
}

TEST_F(CoverZoneTest, ThePlayerEntersAndLeavesCoverByStandingInTheZone)
{
    Cover zone(*Level, game::ClassCoverZone, V3(0.f, 0.f, 0.f), V3(4.f, 1.f, 1.f), 0.f, game::SidePlayer);
    zone.Initialize();
    Soldier& player = soldier(V3(10.f, 0.f, 10.f), game::SidePlayer);
    player.MakeMain();
    // The player never asks for a spot in this test. Update has to find him by itself, so the
    // world must know him as its main character.
    Level->m_mainCharacter = &player;
    zone.Update(10);
    EXPECT_EQ(player.GetCoverZone(), &zone);
    EXPECT_TRUE(player.IsInCoverSpot());
    // The entered mark lasts for a single update: it is set by the one that puts the player in
    // cover and is gone after the next, although he is still inside.
    EXPECT_TRUE(player.m_enteredCover);
    zone.Update(10);
    EXPECT_FALSE(player.m_enteredCover);
    // The zone reaches 200 units to each side of its centre, so x = 1000 is well outside.
    player.Place(V3(1000.f, 0.f, 0.f));
    zone.Update(10);
    EXPECT_EQ(player.GetCoverZone(), nullptr);
    EXPECT_FALSE(player.IsInCoverSpot());
}

// ---- interaction zones

TEST_F(CoverZoneTest, AnInteractionZoneServesItsSideOnly)
{
    const struct
    {
        int side;
        bool good, bad;
    } rows[] = {{game::SideEnemy, false, true}, {game::SidePlayer, true, false}, {game::SideBoth, true, true}};
    for (const auto& row : rows)
    {
        // Soldiers of the previous row can be destroyed here because the world's list was emptied
        // at the end of that row.
        Soldiers.clear();
        Soldier& good = soldier(V3(0.f, 0.f, 0.f), game::SidePlayer);
        Soldier& bad = soldier(V3(5.f, 0.f, 5.f), game::SideEnemy);
        Level->m_characters = {&good, &bad};
        // The counts are set together with the list, as nothing in this test registers the
        // soldiers with the world.
        Level->m_goodCount = 1;
        Level->m_badCount = 1;
        Interaction zone(*Level, game::ClassInteractionZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f), 0.f, row.side);
        // The area reaches 50 units each way, so it holds both soldiers, at (0, 0) and (5, 5); the
        // side is then the one thing that tells them apart. The later move to x = 500 leaves it.
        zone.SetArea(V3(-50.f, -50.f, -50.f), V3(50.f, 50.f, 50.f));
        zone.Initialize();
        zone.Update(10);
        EXPECT_EQ(good.GetInteractionZone() == &zone, row.good) << row.side;
        EXPECT_EQ(bad.GetInteractionZone() == &zone, row.bad) << row.side;
        // Walking out drops the zone.
        bad.Place(V3(500.f, 0.f, 0.f));
        zone.Update(10);
        EXPECT_EQ(bad.GetInteractionZone(), nullptr);
        Level->m_characters.clear();
        Level->m_goodCount = Level->m_badCount = 0;
    }
}

TEST_F(CoverZoneTest, AMainCharacterOnlyZoneServesNoOneElse)
{
    Soldier& player = soldier(V3(0.f, 0.f, 0.f), game::SidePlayer);
    player.MakeMain();
    Soldier& ally = soldier(V3(5.f, 0.f, 5.f), game::SidePlayer);
    Level->m_mainCharacter = &player;
    Level->m_characters = {&player, &ally};
    Level->m_goodCount = 2;
    Interaction zone(*Level, game::ClassInteractionZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f), 0.f, game::SidePlayer);
    zone.SetArea(V3(-50.f, -50.f, -50.f), V3(50.f, 50.f, 50.f));
    zone.Initialize();
    // A zone for all serves the ally and leaves the player out.
    zone.Update(10);
    EXPECT_EQ(ally.GetInteractionZone(), &zone);
    EXPECT_EQ(player.GetInteractionZone(), nullptr);

    // The ally still holds the zone from the first Update. Clearing it by hand makes the next
    // check show that the zone is not offered to him again.
    ally.SetInteractionZone(nullptr);
    zone.SetMainOnly();
    zone.Update(10);
    EXPECT_EQ(ally.GetInteractionZone(), nullptr);
    EXPECT_EQ(player.GetInteractionZone(), &zone);
    // The world's list must not keep pointers to soldiers that TearDown destroys before the world.
    Level->m_characters.clear();
}

TEST_F(CoverZoneTest, ANameLongerThanItsFieldIsRefusedWhole)
{
    // Makes a text of exactly n characters on the heap, because the record takes over its texts
    // and frees them; a literal could not be used.
    const auto text = [](std::size_t n, char c) {
        char* t = new char[n + 1];
        std::memset(t, c, n);
        t[n] = '\0';
        return t;
    };
    const struct
    {
        std::size_t prefix, anim;
        // The longest texts kept are 31 and 255 characters, which leaves one place for the
        // terminator in fields of 32 and 256. The middle rows go one over in a single field, to
        // show that refusing one text leaves the other in place.
        bool prefixKept, animKept;
    } rows[] = {{31, 255, true, true}, {32, 255, false, true}, {31, 256, true, false}, {300, 1000, false, false}};
    for (const auto& row : rows)
    {
        Structs::InteractionZone record;
        record.mesh = -1;
        record.userAnimPrefix = text(row.prefix, 'p');
        record.animName = text(row.anim, 'a');
        record.mainCharacterOnly = 1;
        InteractionZone zone(game::ClassInteractionZone, nullptr, *Level);
        zone.Load(record);
        // The prefix getter may give null, which strlen cannot take, so null is read as an empty
        // text here.
        EXPECT_EQ(std::strlen(zone.GetUserAnimPrefix() ? zone.GetUserAnimPrefix() : ""), row.prefixKept ? row.prefix : 0u);
        EXPECT_EQ(std::strlen(zone.GetAnimName()), row.animKept ? row.anim : 0u);
        EXPECT_TRUE(zone.IsMainCharacterOnly());
        // The record's texts are freed with the copy.
        ASSERT_NE(zone.GetInteractionRecord(), nullptr);
        EXPECT_EQ(zone.GetInteractionRecord()->animName, nullptr);
    }
}

TEST_F(CoverZoneTest, TheExecutedConditionHoldsOncePerInteraction)
{
    Interaction zone(*Level, game::ClassInteractionZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f));
    Structs::SA_State record;
    StateAutomat::State state(record);
    // The id of the condition is looked up in the constants loaded by SetUp, not written into the
    // test as a fixed number.
    const int executed = GetConstant(56, 149);
    EXPECT_EQ(zone.SA_CheckCondition(state, executed), 0);
    zone.ExecuteInteraction();
    // Asking uses the answer up: the first check after an interaction gives 1 and the next gives
    // 0. Whoever checks the condition must act on that one result, since a second look at the same
    // interaction finds nothing.
    EXPECT_EQ(zone.SA_CheckCondition(state, executed), 1);
    EXPECT_EQ(zone.SA_CheckCondition(state, executed), 0);
}

// An interaction zone that notes whom the world preloads its animations for.
class PreloadZone : public Interaction
{
public:
    PreloadZone(World& world, const char* userPrefix, bool mainOnly)
        : Interaction(world, game::ClassInteractionZone, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f))
    {
        std::strncpy(m_userAnimPrefix, userPrefix, k_prefixSize - 1);
        m_mainCharacterOnly = mainOnly;
    }
    // Notes the user, null included, and then passes the call on so that the zone's own preloading
    // still runs. A zone without a matching character can thus be told from one that was not
    // called.
    void PreloadAnimations(GameObject* user) override
    {
        Users.push_back(user);
        InteractionZone::PreloadAnimations(user);
    }
    std::vector<GameObject*> Users;
};

TEST_F(CoverZoneTest, AZonePreloadsForTheFirstCharacterOfItsUsersAnimationPrefix)
{
    GameObjectManager& list = *Level->GetGameObjectManager();
    const auto character = [&](const char* displayName, const char* animPrefix) {
        // Objects made here go into the world's object list and not into Soldiers, because that
        // list is what the preload search walks. The test does not delete them itself.
        auto* s = new Soldier(*Level, V3(0.f, 0.f, 0.f), game::SideEnemy);
        s->Name(displayName, animPrefix);
        list.Add(s);
        return s;
    };
    const auto zone = [&](const char* userPrefix, bool mainOnly = false) {
        auto* z = new PreloadZone(*Level, userPrefix, mainOnly);
        list.Add(z);
        return z;
    };
    // Zones before and after the characters: the search walks the whole list.
    PreloadZone* early = zone("grunt");
    Soldier* player = character("Hero", "hero");
    player->MakeMain();
    Level->m_mainCharacter = player;
    // Called "grunt" on screen, but its animations are the officer's.
    Soldier* officer = character("grunt", "officer");
    // The officer called "grunt" on screen comes earlier in the list, so a search by display name
    // would stop at him before reaching this soldier.
    Soldier* grunt = character("Bob", "grunt");
    // A later character of the same prefix is never the user.
    character("Al", "grunt");
    const struct
    {
        // Rows are built from top to bottom, and each call of zone() adds to the list, so the
        // zones are listed in row order. The rows on a remembered prefix rely on this: grunt,
        // officer, then grunt again.
        const char* what;
        PreloadZone* zone;
        GameObject* user;
    } rows[] = {
        {"a zone ahead of its user", early, grunt},
        {"the prefix, not a display name that reads the same", zone("grunt"), grunt},
        {"the prefix without regard to case", zone("GRUNT"), grunt},
        {"another prefix after a remembered one", zone("officer"), officer},
        {"back to the first prefix", zone("Grunt"), grunt},
        {"a display name alone finds no one", zone("bob"), nullptr},
        {"a prefix no character has", zone("sniper"), nullptr},
        {"no prefix", zone(""), nullptr},
        {"a main-character-only zone", zone("officer", true), player},
    };
    Level->PreloadAnims();
    for (const auto& row : rows)
    {
        // One call per zone is expected even where no user is found; a zone passed over would
        // leave Users empty, and the assertion stops the test before element 0 is read.
        ASSERT_EQ(row.zone->Users.size(), 1u) << row.what;
        EXPECT_EQ(row.zone->Users[0], row.user) << row.what;
    }
    // The player belongs to the world's list, so the separate pointer to him is dropped before the
    // world is taken down.
    Level->m_mainCharacter = nullptr;
}

TEST_F(CoverZoneTest, AJumpDownZoneWantsAGoalOnAnotherFloorHeight)
{
    JumpDown zone(*Level, game::ClassInteractionZoneJumpDown, V3(0.f, 0.f, 0.f), V3(1.f, 1.f, 1.f));
    Thing below(*Level, "below");
    Thing level(*Level, "level");
    Thing plain(*Level, "plain");
    PhysicalMap::CollisionResult low;
    low.position.Y = 0.f;
    low.distance = 1.f;
    // The copy carries over the distance of 1, so the two floors differ in height alone: 0 against
    // 120.
    PhysicalMap::CollisionResult high = low;
    high.position.Y = 120.f;
    below.SetFloor(low);
    level.SetFloor(high);

    const struct
    {
        const char* what;
        GameObject* target;
        GameObject* followed;
        // The followed object outranks the target: following something below is accepted even when
        // the target is level with the soldier. With no goal at all, or with the zone itself as
        // the target, there is no height to compare and the soldier is accepted.
        bool accepted;
    } rows[] = {
        {"neither target nor followed object", nullptr, nullptr, true},
        {"the zone itself as target", &zone, nullptr, true},
        {"a target at its own floor height", &level, nullptr, false},
        {"a target below", &below, nullptr, true},
        {"a followed object below, target level", &level, &below, true},
        {"a followed object level, no target", nullptr, &level, false},
    };
    for (const auto& row : rows)
    {
        Soldier& s = soldier(V3(0.f, 120.f, 0.f));
        // The soldier's floor is set to the same 120 as the level object's, so the two heights
        // match exactly, while the object below is 120 lower.
        s.SetFloorHeight(120.f);
        s.SetTarget(row.target);
        s.Follow(row.followed);
        EXPECT_EQ(zone.CanInteract(&s), row.accepted) << row.what;
        // Soldiers live until TearDown, but the things they point at are locals of this test, so
        // both links are cut before those go away.
        s.Follow(nullptr);
        s.SetTarget(nullptr);
    }
    // A plain object is refused, although a soldier with no target and nothing to follow was
    // accepted in the first row.
    EXPECT_FALSE(zone.CanInteract(&plain));
}

} // namespace
} // namespace test
} // namespace tarn
