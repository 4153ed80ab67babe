// The world's questions: rays through the corridor's rooms and doorways with object doubles,
// allies and enemies by faction, which pooled object is reused, the pick ray through the
// screen, names, ages, the objects behind the camera, the grenade markers and the shot-hit
// sound.

#include <gtest/gtest.h>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/IterationCondition.h"
#include "game/world/LevelLoadHarness.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tests/game/world/WorldServicesFixture.h"

using korin::core::vector3d;
using Result = PhysicalMap::CollisionResult;

namespace tarn {
namespace test {
namespace {

// Objects are registered in two places: World.add puts them in the world's list, and a room's
// AddObject puts them in a room. A double with only the first has no room, which the thrower test
// further down depends on.
class WorldQueriesTest : public WorldServicesTest
{
protected:
    // An object double of the hall's run of the world list.
    ObjectDouble* inHall(const vector3d<float>& position)
    {
        ObjectDouble* object = World.add(new ObjectDouble(position));
        Hall->AddObject(object);
        return object;
    }
};

TEST_F(WorldQueriesTest, RaysReportRoomsPortalsAndObjectsByKind)
{
    startCorridor();
    // A ray cast for no object starts in the camera's room, so the camera has to be in the hall
    // before the first cast.
    look({0, 170, 100}, {0, 170, 1000});
    ASSERT_EQ(Scene->GetCameraRoom(), Hall);
    // The filter would admit plain objects, but none has been added, so `object` stays null in
    // each case below.
    const IterationConditionNotIsCharacter anyObject;

    struct Case
    {
        const char* what;
        vector3d<float> start, ray;
        int type;
        // A portal hit leaves -1 here just as a miss does, so `type` has to be read before
        // `distance`.
        float distance;
        // The room whose wall was hit, which need not be the one the ray starts in: the last case
        // starts in the hall and ends in the gallery.
        SceneRoom* room;
        ScenePortal* portal;
    };
    // Distances run from the start to the wall face. The side wall is at x = -390, and the
    // gallery's back wall at z = 1590 gives 1590 - 700 = 890. The doorway is at z = 800, so a ray
    // of 300 from z = 700 passes through it and ends in the open at z = 1000.
    const Case cases[] = {
        {"the hall's side wall", {0, 170, 400}, {-1000, 0, 0}, PhysicalMap::k_hitRoom, 390, Hall, nullptr},
        {"too short for the wall", {0, 170, 400}, {-300, 0, 0}, PhysicalMap::k_hitNone, -1, nullptr, nullptr},
        {"through the doorway, nothing beyond", {0, 170, 700}, {0, 0, 300}, PhysicalMap::k_hitPortal, -1, nullptr,
         HallGallery.first},
        {"through the doorway to the gallery's back wall", {0, 170, 700}, {0, 0, 2000}, PhysicalMap::k_hitRoom, 890,
         Gallery, nullptr},
    };
    for (const Case& c : cases)
    {
        const Result hit = World.CollideRay(nullptr, c.start, c.ray, &anyObject);
        EXPECT_EQ(hit.type, c.type) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 0.05f) << c.what;
        EXPECT_EQ(hit.room, c.room) << c.what;
        EXPECT_EQ(hit.portal, c.portal) << c.what;
        EXPECT_EQ(hit.object, nullptr) << c.what;
    }

    // A closed door is the hall's wall.
    HallGallery.first->Close();
    // This ray reached the gallery's back wall while the door was open. Now it stops in the
    // doorway's plane at z = 800, which is 100 from the start.
    const Result closed = World.CollideRay(nullptr, {0, 170, 700}, {0, 0, 2000}, &anyObject);
    EXPECT_EQ(closed.type, PhysicalMap::k_hitRoom);
    EXPECT_EQ(closed.room, Hall);
    EXPECT_NEAR(closed.distance, 100, 0.05f);
    EXPECT_NEAR(closed.position.Z, 800, 0.05f);
    HallGallery.first->Open();
}

TEST_F(WorldQueriesTest, AnObjectCountsOnlyBeforeTheWallAndOnlyWithAFilter)
{
    startCorridor();
    look({0, 170, 100}, {0, 170, 1000});
    const IterationConditionNotIsCharacter anyObject;
    // The hall's inner wall face is at x = -390: the ray meets it after 10 units.
    const vector3d<float> start(-380, 170, 400), ray(-1000, 0, 0);
    // Its own ray test would report a hit at 12, so the wall wins only because the two distances
    // are compared.
    ObjectDouble* far = inHall({-392, 170, 400});
    Result hit = World.CollideRay(nullptr, start, ray, &anyObject);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitRoom) << "the object at 12 lies behind the wall at 10";
    EXPECT_NEAR(hit.distance, 10, 0.05f);

    // At x = -388 CollideSelf gets t = (-8 * -1000) / 1,000,000 = 0.008 and reports a distance of
    // 8, which beats the wall's 10.
    ObjectDouble* nearer = inHall({-388, 170, 400});
    hit = World.CollideRay(nullptr, start, ray, &anyObject);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitGameObject);
    EXPECT_EQ(hit.object, nearer);
    EXPECT_NEAR(hit.distance, 8, 0.05f);

    // The sum of both counters is taken before the cast. A wall hit alone would not show that
    // CollideSelf was left uncalled; an unchanged sum does.
    const int tests = nearer->RayTests + far->RayTests;
    hit = World.CollideRay(nullptr, start, ray, nullptr);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitRoom) << "without a filter no object is tested";
    EXPECT_EQ(nearer->RayTests + far->RayTests, tests);

    // Objects that do not take part: rejected by the filter, unspawned, not collided, or
    // without their 3D object.
    const IterationConditionIsCharacter characters;
    // Both doubles are plain objects, so a filter for characters leaves the wall as the nearest
    // hit.
    EXPECT_EQ(World.CollideRay(nullptr, start, ray, &characters).type, PhysicalMap::k_hitRoom);
    // Variant 0 unspawns the object, 1 sets the not-collided flag and 2 sets the invalid-3D state
    // bit. `Unspawned` goes back to false after the first pass, so the later ones test their own
    // ground. Each time the wall at 10 must win over the object at 8.
    for (int variant = 0; variant < 3; ++variant)
    {
        nearer->Unspawned = variant == 0;
        nearer->SetFlags(variant == 1 ? k::notCollided : 0);
        nearer->ClearStateBits(k::invalid3D);
        if (variant == 2)
            nearer->SetStateBits(k::invalid3D);
        EXPECT_EQ(World.CollideRay(nullptr, start, ray, &anyObject).type, PhysicalMap::k_hitRoom) << variant;
    }
}

TEST_F(WorldQueriesTest, RaysStartInTheObjectsRoomAndWithoutARoomHitNothing)
{
    startCorridor();
    // Added to the world but to no room, and `look` is not called in this test, so neither the
    // thrower nor the camera offers a room to start from.
    ObjectDouble* thrower = World.add(new ObjectDouble({0, 170, 1200}));
    Result hit = World.CollideRay(thrower, {0, 170, 1200}, {-1000, 0, 0}, nullptr);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitNone) << "no room: the empty result";
    EXPECT_EQ(hit.distance, -1.f);
    EXPECT_EQ(hit.room, nullptr);

    // An unroomed object looks its room up by its position.
    thrower->SetFlags(k::unroomed);
    // The same ray now starts in the gallery, because z = 1200 lies between the doorway at 800 and
    // the back wall at 1590.
    hit = World.CollideRay(thrower, {0, 170, 1200}, {-1000, 0, 0}, nullptr);
    EXPECT_EQ(hit.type, PhysicalMap::k_hitRoom);
    EXPECT_EQ(hit.room, Gallery);
    // The counter tells a cast that found nothing from a cast that was not made; the result alone
    // would look the same.
    const int queries = World.GetCollisionQueryCounter();
    World.CollideRay(nullptr, {0, 170, 1200}, {-1000, 0, 0}, nullptr);
    EXPECT_EQ(World.GetCollisionQueryCounter(), queries) << "no camera room: nothing cast";
}

TEST_F(WorldQueriesTest, AlliesAndEnemiesFollowTheFactions)
{
    // The factions are added out of order. The cache has to group them and keep the order of
    // creation inside a group: g1, b1, n1, g2 becomes g1, g2, n1, b1.
    CharacterDouble* g1 = World.add(new CharacterDouble(k::good));
    CharacterDouble* b1 = World.add(new CharacterDouble(k::bad));
    CharacterDouble* n1 = World.add(new CharacterDouble(k::neutral));
    // A plain object in the same list must not end up among the cached characters.
    World.add(new ObjectDouble());
    CharacterDouble* g2 = World.add(new CharacterDouble(k::good));
    World.CacheCharacters();
    using List = std::vector<Character*>;
    // The count is read by reference: the query that sets it is the other argument, and the
    // order in which a call's arguments are evaluated is unspecified.
    const auto list = [](Character* const* p, const int& count) { return p ? List(p, p + count) : List(); };
    int count = -1;
    // This grouping lets each answer be one unbroken run: the allies of good are the first three
    // entries, the allies of bad the last two. Neutrals sit in the middle because they belong to
    // both runs.
    EXPECT_EQ(list(World.GetAllCharacters(count), count), (List{g1, g2, n1, b1})) << "good, neutral, bad";

    struct Case
    {
        std::uint32_t faction;
        List allies;
        List enemies;
    };
    // Neutrals are allies of both sides and enemies of neither, and a neutral asker has everyone
    // as an ally. 0x40 matches none of the three factions and gets two empty lists.
    const Case cases[] = {
        {k::neutral, {g1, g2, n1, b1}, {}},
        {k::good, {g1, g2, n1}, {b1}},
        {k::bad, {n1, b1}, {g1, g2}},
        {0x40, {}, {}},
    };
    for (const Case& c : cases)
    {
        // The asker is a local that is not added to the world, so it does not appear in its own
        // answers.
        CharacterDouble asking(c.faction);
        EXPECT_EQ(list(World.GetCharacterAllies(&asking, count), count), c.allies) << c.faction;
        EXPECT_EQ(list(World.GetCharacterEnemies(&asking, count), count), c.enemies) << c.faction;
    }

    // Creation and deletion keep the cache.
    CharacterDouble* b2 = World.add(new CharacterDouble(k::bad));
    // CacheCharacters is not called again, so this call itself has to append b2 to the bad group,
    // and OnObjectDeleted has to close the gap that g1 leaves in the good one.
    World.OnObjectCreated(b2);
    EXPECT_EQ(list(World.GetBadCharacters(count), count), (List{b1, b2}));
    World.OnObjectDeleted(g1);
    EXPECT_EQ(list(World.GetGoodCharacters(count), count), (List{g2}));
}

// GetAvailableObject tries three choices in order: an unspawned object without an owner, the dead
// character with the lowest death time, then the first object not updated last frame. The second
// and third are still in play, so they are unspawned before they are returned. If all three fail
// the result is null.
TEST_F(WorldQueriesTest, ReuseTakesAFreeObjectThenTheLongestDeadThenAnIdleOne)
{
    constexpr int crate = 31;
    struct Holder
    {
        bool character;
        bool unspawned;
        // An owned object is not free even when unspawned. The double is made its own owner below,
        // since the case needs only a non-null pointer.
        bool owned;
        int deathTime;          // characters only; −1 alive
        bool updatedLastFrame;
    };
    struct Case
    {
        const char* what;
        std::vector<Holder> objects;
        int chosen;   // index, −1 none
        bool unspawnedByIt;
    };
    // In the first case the dead character and the owned pooled object are passed over for index
    // 2. In the second a death at 300 is older than one at 500, and both rank above the idle
    // object at index 0. In the third two objects are idle and the earlier one in the list wins.
    const Case cases[] = {
        {"a free pooled object first",
         {{true, false, false, 100, true}, {false, true, true, -1, true}, {false, true, false, -1, true}}, 2, false},
        {"the longest dead character",
         {{false, false, false, -1, false}, {true, false, false, 500, true}, {true, false, false, 300, true}}, 2, true},
        {"an object not updated last frame",
         {{true, false, false, -1, true}, {false, false, false, -1, false}, {false, false, false, -1, false}}, 1, true},
        {"everything busy", {{true, false, false, -1, true}, {false, false, false, -1, true}}, -1, false},
    };
    for (const Case& c : cases)
    {
        // A new world for each case keeps the crates of the case before, which have the same
        // metatype, out of the search.
        TestWorld world;
        std::vector<GameObject*> objects;
        for (const Holder& h : c.objects)
        {
            GameObject* object;
            if (h.character)
            {
                auto* character = world.add(new CharacterDouble());
                character->Metatype = crate;
                character->Unspawned = h.unspawned;
                character->Owner = h.owned ? character : nullptr;
                character->m_deathTime = h.deathTime;
                character->UpdatedLastFrame = h.updatedLastFrame;
                object = character;
            }
            else
            {
                auto* plain = world.add(new ObjectDouble());
                plain->Metatype = crate;
                plain->Unspawned = h.unspawned;
                plain->Owner = h.owned ? plain : nullptr;
                plain->UpdatedLastFrame = h.updatedLastFrame;
                object = plain;
            }
            objects.push_back(object);
        }
        // Counted before the call below, which can change spawn states. Only free pooled objects
        // count, so the dead and idle cases give 0 although an object can still be had.
        const int freeCount = world.CountAvailableObject(crate);
        GameObject* chosen = world.GetAvailableObject(crate);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : objects[static_cast<std::size_t>(c.chosen)]) << c.what;
        EXPECT_EQ(freeCount, c.chosen >= 0 && !c.unspawnedByIt ? 1 : 0) << c.what;
        if (chosen && c.unspawnedByIt)
        {
            EXPECT_TRUE(chosen->IsUnspawned()) << c.what;
        }
        // The overload that takes a list is asked for 32 while the world holds only 31, so it must
        // return null even where crates could be reused.
        const int other[1] = {crate + 1};
        EXPECT_EQ(world.GetAvailableObject(other, 1), nullptr) << "no such metatype";
    }
}

TEST_F(WorldQueriesTest, PickRayThroughTheScreenCentreIsTheCameraForward)
{
    startCorridor();
    // The pixels below depend on this size: 1024 by 600 puts the centre at (512, 300).
    Application::s_instance->SetResolution(1024, 600);
    const vector3d<float> eye(0, 170, 100), target(300, 170, 900);
    korin::scene::ICameraSceneNode* camera = rigCamera(eye, target);
    Scene->registerSceneNodes();
    vector3d<float> origin, direction;
    World.GetPickRay(camera, 512, 300, origin, direction);
    EXPECT_EQ(origin, eye);
    // The difference is (300, 0, 800) with a length of about 854.4, so the unit direction is about
    // (0.351, 0, 0.936).
    vector3d<float> forward = target - eye;
    forward.normalize();
    EXPECT_NEAR(direction.X, forward.X, 1e-4f);
    EXPECT_NEAR(direction.Y, forward.Y, 1e-4f);
    EXPECT_NEAR(direction.Z, forward.Z, 1e-4f);

    // A point off the centre: the ray projects back onto it.
    World.GetPickRay(camera, 800, 150, origin, direction);
    // The round trip takes a point 500 units along the ray and projects it to the screen again.
    // The depth is arbitrary, since points along one pick ray share a pixel.
    const korin::core::vector2d<float> back = Scene->GetScreenPosition(origin + direction * 500.f);
    EXPECT_NEAR(back.X, 800, 1.5f);
    EXPECT_NEAR(back.Y, 150, 1.5f);
}

TEST_F(WorldQueriesTest, NamesAgesAndTheObjectsBehindTheCamera)
{
    startCorridor();
    // The camera looks along +z from z = 400, so the crate at 900 is 500 ahead, the one at 300 is
    // 100 behind and the one at 50 is 350 behind.
    rigCamera({0, 170, 400}, {0, 170, 1000});
    ObjectDouble* ahead = World.add(new ObjectDouble({0, 170, 900}, "crate_a"));
    ObjectDouble* behind = World.add(new ObjectDouble({0, 170, 300}, "crate_b"));
    ObjectDouble* farBehind = World.add(new ObjectDouble({100, 170, 50}, "crate_c"));
    // By age the order is farBehind, ahead, behind. The oldest is also the one given a spawn time
    // of 0; the other two keep the double's default of 1.
    ahead->LifeTime = 900;
    behind->LifeTime = 500;
    farBehind->LifeTime = 2000;
    farBehind->SpawnTime = 0;

    GameObject* found[4] = {};
    int count = 0;
    EXPECT_EQ(World.GetGameObjectByName(found, count, "crate_b"), behind);
    EXPECT_EQ(World.GetGameObjectByName(found, count, "crate"), nullptr) << "exact names only";
    EXPECT_EQ(World.GetGameObjectByName(found, count, ""), nullptr);
    // The count starts at 0 and the test does not reset it between calls: the two misses leave it
    // at the 1 that the first search set.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(found[0], behind);

    // The prefix is in capitals and the names are in small letters, so the match has to ignore
    // case.
    const IterationConditionPrefix crates("CRATE_");
    EXPECT_EQ(World.GetOldestObject(crates, false), ahead) << "a spawn time of 0 counts only with `any`";
    EXPECT_EQ(World.GetOldestObject(crates, true), farBehind);
    EXPECT_EQ(World.GetFarthestBehindObject(crates), farBehind);
    // The same queries by metatype and by a list of metatypes.
    for (ObjectDouble* crate : {ahead, behind, farBehind})
        crate->Metatype = 4242;
    const int metatypes[] = {17, 4242};
    EXPECT_EQ(World.GetOldestObject(4242, false), ahead);
    EXPECT_EQ(World.GetOldestObject(metatypes, 2, true), farBehind);
    // A length of 1 cuts 4242 off the list and leaves 17, which none of the objects has.
    EXPECT_EQ(World.GetOldestObject(metatypes, 1, true), nullptr);
    EXPECT_EQ(World.GetFarthestBehindObject(4242), farBehind);
    EXPECT_EQ(World.GetFarthestBehindObject(metatypes, 2), farBehind);
    EXPECT_EQ(World.GetFarthestBehindObject(17), nullptr);
    // An unspawned object drops out and the next one behind takes its place. Once both are out the
    // answer is null, not the crate ahead, which is still spawned.
    farBehind->Unspawned = true;
    EXPECT_EQ(World.GetFarthestBehindObject(crates), behind);
    behind->Unspawned = true;
    EXPECT_EQ(World.GetFarthestBehindObject(crates), nullptr);
}

TEST_F(WorldQueriesTest, ForceActivatedObjectsLeaveOutThePlayerAndKeepTheFirst64)
{
    CharacterDouble* player = World.add(new CharacterDouble(k::good));
    player->SetFlags(k::keepsRoomsActive);
    // The player carries the flag and was added first, so it would take entry 0 if it were not
    // left out. It has to be known as the main character before the cache is built.
    World.m_mainCharacter = player;
    std::vector<ObjectDouble*> keepers;
    // There are 70 candidates for 64 entries, so keepers 64 to 69 are left out and the order of
    // the list decides who stays.
    for (int i = 0; i < 70; ++i)
    {
        keepers.push_back(World.add(new ObjectDouble()));
        keepers.back()->SetFlags(k::keepsRoomsActive);
    }
    World.add(new ObjectDouble());
    World.CacheForceActivateRoomObjs();
    int count = 0;
    GameObject* const* objects = World.GetForceActivateRoomObjs(count);
    ASSERT_EQ(count, World::k_maxForceActivateObjects);
    EXPECT_EQ(objects[0], keepers[0]);
    EXPECT_EQ(objects[63], keepers[63]);
    // The remaining entries have to move down by one, so that keepers[1] becomes entry 0 and no
    // pointer to the deleted object stays behind.
    World.OnObjectDeleted(keepers[0]);
    objects = World.GetForceActivateRoomObjs(count);
    EXPECT_EQ(objects[0], keepers[1]);
    World.m_mainCharacter = nullptr;
}

TEST_F(WorldQueriesTest, GrenadeMarkersComeFromThePoolAndGoBack)
{
    startCorridor();
    look({0, 170, 100}, {0, 170, 1000});
    CharacterDouble* player = World.add(new CharacterDouble(k::good, {0, 0, 100}));
    Hall->AddObject(player);
    World.m_mainCharacter = player;
    ObjectDouble* nearMarker = World.add(new ObjectDouble());
    nearMarker->Metatype = k::nearMarker;
    // Unspawned and without an owner is the state that the reuse test counts as free, so the world
    // can take the marker.
    nearMarker->Unspawned = true;
    ObjectDouble* farMarker = World.add(new ObjectDouble());
    farMarker->Metatype = k::farMarker;
    farMarker->Unspawned = true;

    World.ActivateGrenadeDest(true);
    EXPECT_FALSE(nearMarker->IsUnspawned());
    EXPECT_FALSE(farMarker->IsUnspawned());
    // The near marker waits at the player's position, hidden until a screen point has been given.
    EXPECT_EQ(nearMarker->GetPosition(), player->GetPosition());
    EXPECT_FALSE(nearMarker->GetFlags() & k::visible);

    // The screen's middle looks at the gallery's back wall, 1,490 away: the far marker.
    World.UpdateGrenadeDestPos(512, 300);
    EXPECT_TRUE(farMarker->GetFlags() & k::visible);
    EXPECT_FALSE(nearMarker->GetFlags() & k::visible);
    // The marker lies on the wall itself: the camera's z of 100 plus 1,490 along the view.
    EXPECT_NEAR(farMarker->GetPosition().Z, 1590, 1.f);
    EXPECT_EQ(player->GetFlags(), 0) << "the player's flags come back";

    World.ActivateGrenadeDest(false);
    EXPECT_TRUE(nearMarker->IsUnspawned());
    EXPECT_TRUE(farMarker->IsUnspawned());

    // A new aim keeps the last screen point: the same point again moves nothing, another does.
    World.ActivateGrenadeDest(true);
    World.UpdateGrenadeDestPos(512, 300);
    // Both markers are in play again but neither is shown, which tells a skipped update from one
    // that found the same place.
    EXPECT_FALSE(farMarker->GetFlags() & k::visible);
    EXPECT_FALSE(nearMarker->GetFlags() & k::visible);
    World.UpdateGrenadeDestPos(512, 310);
    EXPECT_TRUE(farMarker->GetFlags() & k::visible);
    World.ActivateGrenadeDest(false);
    World.m_mainCharacter = nullptr;
}

TEST_F(WorldQueriesTest, ShotHitsPlayOnceAtFullVolumeOnTheirOwnEmitter)
{
    // The constructor makes this the current SoundManager, so it has to exist before the call
    // below.
    SoundDouble sound;
    World.PlayShotHitSound(77);
    // An assert, because the lines below read Plays[0], which an empty vector does not have.
    ASSERT_EQ(sound.Plays.size(), 1u);
    EXPECT_EQ(sound.Plays[0].id, 77);
    EXPECT_FALSE(sound.Plays[0].loop);
    EXPECT_FLOAT_EQ(sound.Plays[0].gain, 1.f);
    EXPECT_FLOAT_EQ(sound.Plays[0].pitch, 1.f);
    EXPECT_NE(sound.Plays[0].emitter, nullptr);
}

} // namespace
} // namespace test
} // namespace tarn

namespace tarn {
namespace test {
namespace {

// This runs on the harness's level, not on the corridor and its doubles. The order matters: Start
// comes first, then the updates, and then the room walk, which gives the ray a room to start in.
TEST_F(SampleLevelTest, StartsFromTheArmsCameraAndCastsFromItsRoom)
{
    World& world = *Harness->GetWorld();
    CustomSceneManager& scene = *Harness->GetSceneManager();
    world.Start();
    korin::scene::ICameraSceneNode* camera = scene.getActiveCamera();
    // These are asserts because the pointers are followed in the lines after them.
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(world.GetMainCharacter(), nullptr);
    ASSERT_NE(world.GetMainCharacter()->GetFPArms(), nullptr);
    EXPECT_EQ(camera, world.GetMainCharacter()->GetFPArms()->GetCamera()) << "the player's first-person camera";
    Harness->Update(33, 3);
    EXPECT_TRUE(world.IsReallyStarted());

    // The room walk finds the camera's room; the rays start there.
    scene.registerSceneNodes();
    ASSERT_NE(scene.GetCameraRoom(), nullptr);
    EXPECT_STREQ(scene.GetCameraRoomName(), "room_hall");
    const IterationConditionNotIsCharacter anyObject;
    // No object is passed, so the ray belongs to the camera's room. It starts at x = 0, which
    // makes the distance equal to the wall's 415.
    const Result wall = world.CollideRay(nullptr, {0, 170, 400}, {-1000, 0, 0}, &anyObject);
    EXPECT_EQ(wall.type, PhysicalMap::k_hitRoom);
    EXPECT_EQ(wall.room, scene.GetCameraRoom());
    // The hall's side wall stands past its walkable tiles: its face at x -415.
    EXPECT_NEAR(wall.distance, 415, 0.5f);
}

} // namespace
} // namespace test
} // namespace tarn
