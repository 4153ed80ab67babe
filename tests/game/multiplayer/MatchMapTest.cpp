// The sample's multiplayer map (world 2739) loaded from the writer-made folder: a multiplayer
// world whose spawn points, flag bases and flags, bomb site and target and ten pooled outfits
// are where the match's code looks for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Weapon.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/SampleMatchWriter.h"
#include "tools/writers/SoldierModel.h"

namespace tarn {
namespace test {
namespace {

class MatchMapTest : public SampleLevelTest
{
protected:
    void Prepare(LevelFolder& level) override { level.worldId = sample::MatchWorld; }

    GameObject* Named(const char* name)
    {
        GameObjectManager* objects = Harness->GetWorld()->GetGameObjectManager();
        return objects ? objects->GetGameObjectByName(name) : nullptr;
    }
};

// Whether the room walk would draw the object: from its own root, when that is visible, or, hung
// on another object's node, with that object, when every node up to that object's root is
// visible and that object is drawn.
bool Drawn(const GameObject& object)
{
    const SceneObject* scene = object.GetSceneObject();
    korin::scene::ISceneNode* root = scene ? scene->GetRootNode() : nullptr;
    if (!root)
        return false;
    if (object.ShouldRender())
        return root->isVisible();
    const GameObject* holder = object.GetAttachedObject();
    const SceneObject* holderScene = holder ? holder->GetSceneObject() : nullptr;
    if (!holderScene)
        return false;
    for (const korin::scene::ISceneNode* node = root; node; node = node->getParent())
    {
        if (!node->isVisible())
            return false;
        if (node == holderScene->GetRootNode())
            return Drawn(*holder);
    }
    return false;
}

TEST_F(MatchMapTest, TheTeamsSpawnPointsFaceEachOtherAcrossTheYard)
{
    World& world = *Harness->GetWorld();
    EXPECT_TRUE(world.IsMultiplayerWorld());
    // Four spawn points and two flag bases joined the world's list.
    EXPECT_EQ(world.MP_GetSpawnPointCount(), 6);
    for (int i = 0; i < 4; ++i)
    {
        const sample::MatchSpawn& spawn = sample::MatchSpawns[i];
        SCOPED_TRACE(spawn.name);
        auto* point = dynamic_cast<SpawnPointMP*>(Named(spawn.name));
        ASSERT_NE(point, nullptr);
        // Two points of the first team (66/1), then two of the second (66/2), as the sample's
        // constants name them.
        EXPECT_EQ(point->GetTeam(), spawn.team);
        EXPECT_EQ(point->GetTeam(), GetConstant(66, i < 2 ? 1 : 2));
        EXPECT_FALSE(point->IsFlagBase());
        EXPECT_NEAR(point->GetPosition().X, static_cast<float>(spawn.x), 1.f);
        EXPECT_NEAR(point->GetPosition().Z, static_cast<float>(spawn.z), 1.f);
    }
    // Each team's points look down the yard toward the other's, over the low middle wall.
    EXPECT_LT(sample::MatchSpawns[0].z, 790);
    EXPECT_GT(sample::MatchSpawns[2].z, 810);
    EXPECT_EQ(sample::MatchSpawns[0].yaw, 0);
    EXPECT_EQ(sample::MatchSpawns[2].yaw, 180);
    // The local player's soldier stands at the first team's first point.
    Character* player = world.GetMainCharacter();
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->GetPosition().Z, static_cast<float>(sample::MatchSpawns[0].z), 1.f);
}

TEST_F(MatchMapTest, EachTeamHasAFlagBaseWithItsFlagAndTheBombSiteHasItsTarget)
{
    for (const auto& [baseName, flagName, team] :
         {std::tuple{"flagbase_a", "flag_a", GetConstant(66, 1)}, std::tuple{"flagbase_b", "flag_b", GetConstant(66, 2)}})
    {
        SCOPED_TRACE(baseName);
        auto* base = dynamic_cast<SpawnPointMP*>(Named(baseName));
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->IsFlagBase());
        EXPECT_EQ(base->GetTeam(), team);
        EXPECT_NE(Named(flagName), nullptr);
        EXPECT_EQ(base->GetFlag(), Named(flagName));
    }
    World& world = *Harness->GetWorld();
    GameObject* site = world.MP_GetRandomBomb();
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site, Named("bomb_site"));
    ASSERT_NE(site->GetTarget(), nullptr);
    EXPECT_EQ(site->GetTarget(), Named("bomb_target"));
    EXPECT_EQ(site->GetTarget()->GetMetatypeId(), sample::BombTargetMetatype);

    // The site lies before the middle wall on the first team's side, across both of its lanes:
    // a player walking straight ahead from either of its points ends in it, against the wall;
    // on the wall's other side a player is outside.
    auto* zone = dynamic_cast<TriggerZone*>(site);
    ASSERT_NE(zone, nullptr);
    Character* player = world.GetMainCharacter();
    ASSERT_NE(player, nullptr);
    const korin::core::vector3d<float> start = player->GetPosition();
    const struct
    {
        float x, z;
        bool inside;
    } places[] = {{-150, 770, true}, {150, 770, true}, {-150, 830, false}, {150, 830, false}, {-150, 200, false}};
    for (const auto& p : places)
    {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.z));
        player->SetPosition(korin::core::vector3d<float>(p.x, start.Y, p.z));
        EXPECT_EQ(zone->TestInZone(player), p.inside);
    }
    player->SetPosition(start);
}

TEST_F(MatchMapTest, TheTenOutfitsArePooledSoldiersWithTheRankOneWeapons)
{
    World& world = *Harness->GetWorld();
    std::set<Character*> outfits;
    for (int n = 0; n < sample::OutfitCount; ++n)
    {
        SCOPED_TRACE(n);
        Character* outfit = world.MP_AssingModel(n);
        ASSERT_NE(outfit, nullptr);
        EXPECT_EQ(outfit->GetMetatypeId(), sample::FirstOutfitMetatype + n);
        EXPECT_NE(outfit, world.GetMainCharacter());
        // The rifle and the pistol (taken in hand when the outfit spawns).
        EXPECT_EQ(outfit->GetWeaponSlotCount(), 2);
        outfits.insert(outfit);
    }
    EXPECT_EQ(outfits.size(), static_cast<std::size_t>(sample::OutfitCount));
}

// Another player's soldier, in the yard, stands and walks where his player's records (the
// world-state entries of his slot) put it, and nowhere else: idle, he stays on his spawn point
// though the local player stands in front of him; moved, he follows within a second. Records
// are written as the wire carries them: x and z whole units, the yaw byte, health × 10.
TEST_F(MatchMapTest, AnotherPlayersSoldierStandsAndWalksWhereHisRecordsPutIt)
{
    World& world = *Harness->GetWorld();
    Character* player = world.GetMainCharacter();
    Character* copy = world.MP_AssingModel(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(copy, nullptr);
    int size = 0;
    SyncStateGameObject* record = copy->MP_CreateSyncState(size);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(size, SyncStateGameObject::k_characterSize);

    const sample::MatchSpawn& own = sample::MatchSpawns[0];
    const sample::MatchSpawn& other = sample::MatchSpawns[2];
    const float y = player->GetPosition().Y;
    player->SetPosition(korin::core::vector3d<float>(static_cast<float>(own.x), y, static_cast<float>(own.z)));
    // The host's respawn: placed on his point, turned toward the first team, brought back.
    copy->MPFirstSpawn();
    copy->SetPosition(korin::core::vector3d<float>(static_cast<float>(other.x), y, static_cast<float>(other.z)));
    copy->SetRotation(korin::core::vector3d<float>(0.f, korin::core::PI, 0.f));
    copy->Respawn();
    EXPECT_NE(copy->GetFlags() & GetConstant(19, 18), 0) << "another player's soldier is driven from the network";

    const auto deliver = [copy, record](int x, int z) {
        SyncStateGameObject received;
        const std::uint16_t ux = static_cast<std::uint16_t>(x), uz = static_cast<std::uint16_t>(z);
        received.bytes[0] = static_cast<std::uint8_t>(ux & 0xFF);
        received.bytes[1] = static_cast<std::uint8_t>(ux >> 8);
        received.bytes[2] = static_cast<std::uint8_t>(uz & 0xFF);
        received.bytes[3] = static_cast<std::uint8_t>(uz >> 8);
        received.bytes[4] = 127; // facing π: down the yard toward the first team
        received.bytes[5] = 0xF0;
        received.bytes[6] = 1000 & 0xFF; // health 100.0
        received.bytes[7] = 1000 >> 8;
        *record = received;
        copy->MP_SyncStateFrom(*record);
    };
    const auto at = [copy](float x, float z, float within) {
        const korin::core::vector3d<float> p = copy->GetPosition();
        return std::fabs(p.X - x) <= within && std::fabs(p.Z - z) <= within;
    };

    // Idle: the same record every 50 ms for 5 s.
    for (int frame = 0; frame < 100; ++frame)
    {
        deliver(other.x, other.z);
        Harness->Update(50);
        ASSERT_TRUE(at(static_cast<float>(other.x), static_cast<float>(other.z), 1.f))
            << "frame " << frame << ": at " << copy->GetPosition().X << ", " << copy->GetPosition().Z;
    }
    EXPECT_TRUE(copy->IsAlive());
    EXPECT_TRUE(copy->IsVisible());

    // His player steps 300 units toward the middle wall and stops there.
    const int stopZ = other.z - 300;
    for (int frame = 0; frame < 20; ++frame)
    {
        deliver(other.x, other.z - 15 * (frame + 1));
        Harness->Update(50);
    }
    for (int frame = 0; frame < 20; ++frame)
    {
        deliver(other.x, stopZ);
        Harness->Update(50);
    }
    EXPECT_TRUE(at(static_cast<float>(other.x), static_cast<float>(stopZ), 1.f))
        << "at " << copy->GetPosition().X << ", " << copy->GetPosition().Z;
    EXPECT_NEAR(std::fabs(copy->GetRotation().Y), korin::core::PI, 0.03f);
}

// Another player's soldier is hidden from his first spawn until the host brings him in, and again
// while he is dead; the weapon in his hand is spawned all the while and must hide with him. His
// rifle and his pistol hang on his hand's hold node, so they are drawn with him, where his hand
// is, and never on their own.
TEST_F(MatchMapTest, AnotherPlayersWeaponsHangOnHisHandAndHideWithHim)
{
    World& world = *Harness->GetWorld();
    Character* copy = world.MP_AssingModel(0);
    ASSERT_NE(copy, nullptr);
    // Each frame ends as the frame's draw begins: the yard's objects copy their state into
    // their 3D objects (the loaded world has no camera for the draw's own pass to start from).
    const auto frames = [this, copy](int n) {
        for (int i = 0; i < n; ++i)
        {
            Harness->Update(50);
            for (int slot = 0; slot < copy->GetWeaponSlotCount(); ++slot)
                if (GameObject* weapon = copy->GetSlotWeapon(slot); weapon && weapon->IsInNeedOfSync())
                    weapon->Synchronize3dObject();
            if (copy->IsInNeedOfSync())
                copy->Synchronize3dObject();
        }
    };
    const auto onHand = [copy](const Weapon& weapon) {
        const SceneObject* held = weapon.GetSceneObject();
        const korin::scene::ISceneNode* hand = copy->FindDummy(soldier::GunHoldNode);
        return hand && held && held->GetRootNode() && held->GetRootNode()->getParent() == hand;
    };

    // The first spawn: hidden, the rifle in hand.
    copy->MPFirstSpawn();
    frames(5);
    EXPECT_FALSE(copy->IsVisible());
    Weapon* rifle = copy->GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    EXPECT_FALSE(rifle->IsUnspawned());
    EXPECT_TRUE(onHand(*rifle));
    EXPECT_FALSE(Drawn(*rifle)) << "drawn at " << rifle->GetPosition().X << ", " << rifle->GetPosition().Y << ", "
                                << rifle->GetPosition().Z;

    // Brought in on the second team's point: he and his rifle show, the rifle at his hand.
    const sample::MatchSpawn& point = sample::MatchSpawns[2];
    const float y = copy->GetPosition().Y;
    copy->SetPosition(korin::core::vector3d<float>(static_cast<float>(point.x), y, static_cast<float>(point.z)));
    copy->Respawn();
    frames(5);
    ASSERT_TRUE(copy->IsVisible());
    ASSERT_EQ(copy->GetCurrentWeapon(), rifle);
    EXPECT_TRUE(onHand(*rifle));
    EXPECT_TRUE(Drawn(*rifle));
    // Drawn where his hand is, beside him on his point.
    copy->GetSceneObject()->GetRootNode()->updateAbsolutePosition(true);
    const korin::core::vector3d<float> drawnAt = rifle->GetSceneObject()->GetRootNode()->getAbsolutePosition();
    const korin::core::vector3d<float> handAt = copy->FindDummy(soldier::GunHoldNode)->getAbsolutePosition();
    EXPECT_LT((drawnAt - handAt).getLength(), 10.f);
    EXPECT_NEAR(drawnAt.X, static_cast<float>(point.x), 100.f);
    EXPECT_NEAR(drawnAt.Z, static_cast<float>(point.z), 100.f);

    // His player takes out the pistol (slot 1 in his record): it too hangs on his hand.
    int size = 0;
    SyncStateGameObject* record = copy->MP_CreateSyncState(size);
    ASSERT_NE(record, nullptr);
    const std::uint16_t x = static_cast<std::uint16_t>(point.x), z = static_cast<std::uint16_t>(point.z);
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                                  static_cast<std::uint8_t>(z & 0xFF), static_cast<std::uint8_t>(z >> 8), 127, 0xF0,
                                  1000 & 0xFF, 1000 >> 8, 1 << 4, 0};
    std::copy(std::begin(bytes), std::end(bytes), record->bytes);
    copy->MP_SyncStateFrom(*record);
    frames(5);
    Weapon* pistol = copy->GetCurrentWeapon();
    ASSERT_NE(pistol, nullptr);
    ASSERT_EQ(pistol, copy->GetSlotWeapon(1));
    EXPECT_TRUE(rifle->IsUnspawned());
    EXPECT_TRUE(onHand(*pistol));
    EXPECT_TRUE(Drawn(*pistol));

    // Hidden again, as while dead: the pistol goes with him.
    copy->SetVisible(false);
    frames(5);
    EXPECT_FALSE(pistol->IsUnspawned());
    EXPECT_FALSE(Drawn(*pistol)) << "drawn at " << pistol->GetPosition().X << ", " << pistol->GetPosition().Y << ", "
                                 << pistol->GetPosition().Z;
}

// The player comes right up to the border of the tiles he may walk on, his eyes over it: the
// yard's walls (10 thick inside its box) stand WallGap past that border on every side, and its
// walkable tiles are the yard's whole floor, x -400 to 400 and z 0 to 1600, but for the low wall's.
TEST(YardWallsTest, TheWallsStandWallGapPastTheWalkableTiles)
{
    const LevelLayout layout = sample::yardLayout();
    ASSERT_EQ(layout.rooms.size(), 1u);
    const float* box = layout.rooms[0].box;
    const PathGridRecord grid = levelGrid(layout, 100);
    const float half = static_cast<float>(grid.tileSize) * 0.5f;
    float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
    int walkable = 0;
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
            if (grid.fields(c, r).walkable)
            {
                const float cx = static_cast<float>(grid.originX + c * grid.tileSize);
                const float cz = static_cast<float>(grid.originZ + r * grid.tileSize);
                x0 = std::min(x0, cx - half), x1 = std::max(x1, cx + half);
                z0 = std::min(z0, cz - half), z1 = std::max(z1, cz + half);
                ++walkable;
            }
    EXPECT_EQ(x0, -400.f);
    EXPECT_EQ(x1, 400.f);
    EXPECT_EQ(z0, 0.f);
    EXPECT_EQ(z1, 1600.f);
    // 8 by 16 tiles, less the 4 by 2 the low wall closes.
    EXPECT_EQ(walkable, 8 * 16 - 8);
    EXPECT_FLOAT_EQ(x0 - (box[0] + sample::RoomWall), sample::WallGap);
    EXPECT_FLOAT_EQ((box[3] - sample::RoomWall) - x1, sample::WallGap);
    EXPECT_FLOAT_EQ(z0 - (box[2] + sample::RoomWall), sample::WallGap);
    EXPECT_FLOAT_EQ((box[5] - sample::RoomWall) - z1, sample::WallGap);
}

} // namespace
} // namespace test
} // namespace tarn
