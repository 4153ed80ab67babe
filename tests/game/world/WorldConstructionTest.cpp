// The world's construction on the null driver: the writer-made level loaded in the gameplay
// state's eighteen steps through the load harness, the parts a level may go without, what is
// missing or damaged, the pools of objects and what the destructor leaves behind.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/collada/ISceneNodeAnimator.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IBuffer.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/SpawnPointMP.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/ShadowManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "game/world/WorldDescriptor.h"
#include "tests/game/world/LevelFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFolderWriter.h"

namespace tarn {
namespace test {
namespace {

TEST_F(LevelTest, TheLevelLoadsInEighteenStepsAndTheNullDriverBatchesNothing)
{
    start(levelFolder());
    testing::internal::CaptureStdout();
    for (int step = 0; step < LevelLoadHarness::k_loadSteps; ++step)
    {
        ASSERT_TRUE(Harness->RunStep(step, Level.worldId));
        if (step < 2)
            EXPECT_EQ(world(), nullptr);
        else
            EXPECT_NE(world(), nullptr);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Harness->RunStep(LevelLoadHarness::k_loadSteps, Level.worldId));

    World* w = world();
    ASSERT_EQ(w->GetSceneManager(), scene());
    EXPECT_EQ(scene()->GetWorld(), w);
    // Three rooms and the pipe through them, two doorways.
    EXPECT_EQ(scene()->GetNumRooms(), 4);
    int portals = 0;
    for (int i = 0; i < scene()->GetNumRooms(); ++i)
        portals += scene()->GetRooms()[i]->GetNumPortals();
    EXPECT_GE(portals, 4);
    // The null driver draws nothing: no batch, and the main and LOD objects stay.
    EXPECT_EQ(scene()->GetMainBatchNode(), nullptr);
    ASSERT_NE(w->GetMainObject(), nullptr);
    EXPECT_NE(w->GetMainObject()->GetRootNode()->getParent(), nullptr);
    EXPECT_NE(w->GetLODObject(), nullptr);
    EXPECT_NE(w->GetLightObject(), nullptr);
    EXPECT_NE(w->GetSkyBox(), nullptr);
    EXPECT_EQ(scene()->GetSkyBox(), w->GetSkyBox()->GetRootNode());
    // The gallery's fan: its node goes to the gallery, and only the gallery's animator holds a
    // track (the fan's turn of a second); the other rooms' filters let none through.
    ASSERT_NE(w->GetDynamicObject(), nullptr);
    EXPECT_EQ(scene()->GetDynamicRoot(), w->GetDynamicObject()->GetRootNode());
    for (int i = 0; i < scene()->GetNumRooms(); ++i)
    {
        const SceneRoom* room = scene()->GetRooms()[i];
        const std::string name = room->GetSceneNode() ? room->GetSceneNode()->getName() : "";
        if (name == "room_gallery")
        {
            ASSERT_EQ(room->GetDynamicNodes().size(), 1u);
            EXPECT_STREQ(room->GetDynamicNodes()[0]->getName(), "dynamic_gallery");
            ASSERT_NE(room->GetDynamicAnimator(), nullptr);
            EXPECT_EQ(room->GetDynamicAnimator()->getTargetCount(), 1);
            EXPECT_FLOAT_EQ(room->GetDynamicAnimator()->getLength(), 1000.f);
        }
        else
        {
            EXPECT_TRUE(room->GetDynamicNodes().empty()) << name;
            const int tracks = room->GetDynamicAnimator() ? room->GetDynamicAnimator()->getTargetCount() : 0;
            EXPECT_EQ(tracks, 0) << name;
        }
    }
    EXPECT_TRUE(w->GetWorldFlags() & GetConstant(72, 1));
    EXPECT_NE(w->GetObjectivePointer(), nullptr);
    // The crates' shared pool: the level's three instances, and one more for each of the three
    // crates of the object set, which hold three of them. The objects' other 3D objects have
    // pools of their own.
    ASSERT_EQ(w->GetGraphicalPool().count(Level.crateId), 1u);
    const auto& crates = w->GetGraphicalPool().at(Level.crateId);
    EXPECT_EQ(crates.size(), 6u);
    EXPECT_EQ(std::count_if(crates.begin(), crates.end(), [](const GraphicalPoolInstance& i) { return i.holder; }), 3);
    EXPECT_GT(w->GetGraphicalPool().size(), 1u);
    ASSERT_NE(w->GetPhysicalMap(), nullptr);
    EXPECT_EQ(w->GetPhysicalMap()->GetNumFloors(), 1);
    ASSERT_EQ(w->GetGridCount(), 1);
    EXPECT_NE(w->GetGrid(0), nullptr);
    ASSERT_NE(w->GetPathFinding(), nullptr);
    EXPECT_EQ(w->GetPathFinding()->GetNumGrids(), 1);
    // Its debug drawing goes to the scene's queue: one rectangle per walkable tile, the 166 of the
    // sample's 8 x 24 that the walls between rooms, the gallery's low wall and the platform's
    // front leave.
    const std::size_t queued = scene()->GetDebugQueue3D().size();
    w->GetPathFinding()->RenderDebugGrid(0);
    EXPECT_EQ(scene()->GetDebugQueue3D().size(), queued + 166);
    EXPECT_NE(w->GetGameObjectManager(), nullptr);
    EXPECT_EQ(w->GetGameObjectList(), w->GetGameObjectManager());
    EXPECT_NE(w->GetCharacterManager(), nullptr);
    EXPECT_NE(w->GetAwarenessManager(), nullptr);
    ASSERT_NE(w->GetMainCharacter(), nullptr);
    // The player's arms and weapons come first: it spawns them while it loads, before the loader
    // appends it.
    EXPECT_STREQ(static_cast<GameObject*>(w->GetMainCharacter())->GetName(), "player");
    EXPECT_EQ(w->GetGameObjectManager()->GetFirstObject()->GetOwner(), static_cast<GameObject*>(w->GetMainCharacter()));
    // Limits and the default room record from the descriptor.
    EXPECT_EQ(w->GetJumpDownLimit(), Level.descriptor.jumpDownLimit);
    EXPECT_EQ(w->GetDefaultRoomDescriptor().fields[Structs::RoomDescriptor::k_fogFirstDistance],
              Level.descriptor.defaultFog[6]);
    EXPECT_EQ(w->GetDefaultRoomDescriptor().fields[Structs::RoomDescriptor::k_ambientRed],
              Level.descriptor.defaultLight[3]);
    // A load that does not continue from the checkpoint file accepts a save at once.
    EXPECT_EQ(w->GetSaveCoolDown(), -1);
    // The stand-in camera stands where the main object's camera was.
    korin::core::vector3d<float> position, target;
    ASSERT_TRUE(w->GetStandInCameraPlace(position, target));
    EXPECT_NEAR(position.Y, 170.f, 0.5f);
    EXPECT_NEAR(position.Z, 100.f, 0.5f);
    EXPECT_NEAR(target.Z, 1000.f, 0.5f);
}

// The sample's room file answers the room of every point inside the rooms' boxes (x -400 to
// 400; hall z 0 to 800, gallery to 1600, vault to 2400): the far column and row of the map
// included, and a tile never reaches across a wall into the next room.
TEST_F(LevelTest, TheSamplesRoomMapAnswersEveryPointOfItsRooms)
{
    start(levelFolder());
    load();
    ASSERT_NE(scene()->GetRoomMap(), nullptr) << "the answers must come from the map";
    const struct
    {
        float x, y, z;
        const char* room;
    } cases[] = {
        {0, 100, 300, "room_hall"},
        {350, 100, 600, "room_hall"},
        {399, 100, 10, "room_hall"},
        {-390, 100, 790, "room_hall"},
        {0, 100, 1300, "room_gallery"},
        // The wall the hall shares with the gallery stands at z 825, in the closed row past the
        // hall's tiles.
        {350, 100, 810, "room_hall"},
        {350, 100, 840, "room_gallery"},
        {-350, 100, 1590, "room_gallery"},
        {0, 100, 1650, "room_vault"},
        {0, 100, 1900, "room_vault"},
        {-300, 100, 1900, "room_vault"},
        {100, 200, 2100, "room_vault"},
        {0, 200, 2350, "room_vault"},
        {390, 200, 2390, "room_vault"},
        // Past the boxes: no room.
        {0, 100, 2500, nullptr},
        {-450, 100, 300, nullptr},
        {0, 100, -50, nullptr},
    };
    for (const auto& c : cases)
    {
        const SceneRoom* room = scene()->PickRoom(korin::core::vector3d<float>(c.x, c.y, c.z));
        const std::string got = room && room->GetSceneNode() ? room->GetSceneNode()->getName() : "(none)";
        EXPECT_EQ(got, c.room ? c.room : "(none)") << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST_F(LevelTest, ALevelWithoutLodSkySunWeatherOrDynamicRoomsSkipsThoseSteps)
{
    LevelFolderOptions options;
    options.lod = false;
    options.sky = false;
    options.wmap = false;
    options.crates = false;
    options.dynamic = false;
    start(levelFolder(options));
    const std::string log = load();
    World* w = world();
    EXPECT_EQ(w->GetLODObject(), nullptr);
    EXPECT_EQ(w->GetSkyBox(), nullptr);
    EXPECT_EQ(scene()->GetSkyBox(), nullptr);
    EXPECT_FALSE(w->GetWorldFlags() & GetConstant(72, 1));
    EXPECT_EQ(w->GetSunGlow(), nullptr);
    EXPECT_EQ(w->GetWeatherBox(), nullptr);
    EXPECT_EQ(w->GetDynamicObject(), nullptr);
    EXPECT_EQ(scene()->GetDynamicRoot(), nullptr);
    // No crate pool: its 3D object is gone (the objects' other 3D objects have their pools).
    EXPECT_EQ(w->GetGraphicalPool().count(Level.crateId), 0u);
    // The optional parts are no faults: nothing about them is logged.
    EXPECT_EQ(log.find("World:"), std::string::npos) << log;
    EXPECT_EQ(scene()->GetNumRooms(), 4);
    EXPECT_NE(w->GetMainObject(), nullptr);
}

TEST_F(LevelTest, WeatherSunAndShadowsWhereTheApplicationAllowsThem)
{
    LevelFolder level = levelFolder();
    // Any scene serves as the weather and the sun.
    level.descriptor.weatherBox = level.skyId;
    level.descriptor.weatherBoxRotation = 90;
    level.descriptor.sunGlow = level.crateId;
    level.rewriteDescriptor();
    App.reset();
    App = std::make_unique<WeatherApplication>();
    start(level);
    load();
    World* w = world();
    korin::scene::ISceneNode* always = scene()->GetAlwaysRenderNode();
    ASSERT_NE(w->GetWeatherBox(), nullptr);
    EXPECT_EQ(w->GetWeatherBox()->GetRootNode()->getParent(), always);
    EXPECT_NE(w->GetWeatherBox(), w->GetSkyBox());
    // Turned a quarter about the vertical axis.
    const korin::core::vector3d<float> turned =
        w->GetWeatherBox()->GetRootNode()->getRotation() * korin::core::vector3d<float>(1, 0, 0);
    EXPECT_NEAR(std::fabs(turned.Z), 1.f, 1e-4f);
    ASSERT_NE(w->GetSunGlow(), nullptr);
    EXPECT_EQ(w->GetSunGlow()->GetRootNode()->getParent(), always);
    ASSERT_NE(w->GetObjectivePointer(), nullptr);
    EXPECT_EQ(w->GetObjectivePointer()->GetRootNode()->getParent(), always);
    // The bullet traces and, with shadows allowed, the shadows hang under the always-drawn node.
    int managers = 0;
    for (const korin::scene::ISceneNode& child : always->getChildren())
        managers += dynamic_cast<const BulletTraceManager*>(&child) || dynamic_cast<const ShadowManager*>(&child) ? 1 : 0;
    EXPECT_EQ(managers, 2);
}

// A required resource that is missing logs its name and leaves its part of the level empty.
TEST_F(LevelTest, AMissingRequiredResourceLeavesItsPartEmpty)
{
    struct Case
    {
        const char* what;
        // Removes the file from the folder written by levelFolder().
        std::string file;
        LevelFolderOptions options;
        const char* logged;
    };
    LevelFolderOptions noLight;
    noLight.light = false;
    LevelFolderOptions noGrid;
    noGrid.gridsPerFile = -1;
    const Case cases[] = {
        {"main object", levelFilePath("sample.bdae"), {}, "sample_bdae"},
        {"room file", levelFilePath("sample.room"), {}, "sample_room"},
        {"light object", "", noLight, "sample_light_bdae"},
        {"floor", levelFilePath("sample_floor0.bdae"), {}, "sample_floor0_bdae"},
        {"grid file", "", noGrid, "sample_floor0_pf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LevelFolder level = levelFolder(c.options);
        if (!c.file.empty())
            level.files.erase(std::remove_if(level.files.begin(), level.files.end(),
                                             [&](const auto& f) { return f.first == c.file; }),
                              level.files.end());
        std::filesystem::remove_all(Folder / "data");
        start(level);
        const std::string log = load();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        World* w = world();
        const std::string what = c.what;
        if (what == "main object")
        {
            EXPECT_EQ(w->GetMainObject(), nullptr);
            EXPECT_EQ(scene()->GetNumRooms(), 0);
        }
        else if (what == "room file")
        {
            EXPECT_NE(w->GetMainObject(), nullptr);
            EXPECT_EQ(scene()->GetNumRooms(), 0);
        }
        else if (what == "light object")
            EXPECT_EQ(w->GetLightObject(), nullptr);
        else if (what == "floor")
        {
            EXPECT_EQ(w->GetPhysicalMap()->GetNumFloors(), 0);
            EXPECT_EQ(w->GetGridCount(), 0);
        }
        else
        {
            EXPECT_EQ(w->GetPhysicalMap()->GetNumFloors(), 1);
            ASSERT_EQ(w->GetGridCount(), 1);
            EXPECT_EQ(w->GetGrid(0), nullptr);
        }
        // The rest of the level loads all the same.
        EXPECT_NE(w->GetGameObjectManager(), nullptr);
        EXPECT_NE(w->GetPathFinding(), nullptr);
        stop();
    }
}

TEST_F(LevelTest, GridFilesAreReadUntilTheFloorsAreCovered)
{
    struct Case
    {
        int floors;
        int gridsPerFile;
        int grids;
        const char* logged;
    };
    // Two grids for one floor: the second is ignored. Two floors whose files hold no grid:
    // neither gets one.
    const Case cases[] = {{1, 2, 1, "1 grids beyond the 1 floors are ignored"},
                          {2, 0, 0, "2 of the 2 floors have no grid"},
                          {2, 1, 2, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.floors * 10 + c.gridsPerFile);
        LevelFolderOptions options;
        options.floors = c.floors;
        options.gridsPerFile = c.gridsPerFile;
        std::filesystem::remove_all(Folder / "data");
        start(levelFolder(options));
        const std::string log = load();
        World* w = world();
        ASSERT_EQ(w->GetPhysicalMap()->GetNumFloors(), c.floors);
        ASSERT_EQ(w->GetGridCount(), c.floors);
        int present = 0;
        for (int i = 0; i < c.floors; ++i)
            present += w->GetGrid(i) != nullptr ? 1 : 0;
        EXPECT_EQ(present, c.grids);
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("World:"), std::string::npos) << log;
        stop();
    }
}

TEST_F(LevelTest, TheDestructorLeavesNothingOfTheLevel)
{
    start(levelFolder(), true);
    korin::video::IVideoDriver* driver = scene()->getVideoDriver();
    const std::size_t texturesBefore = driver->getTextureManager()->getTextures().size();
    load();
    EXPECT_GT(scene()->getRootSceneNode()->getChildren().size(), 0u);
    ASSERT_NE(s_counting, nullptr);
    EXPECT_GT(s_counting->held(), 0);
    Harness->Unload();
    EXPECT_EQ(world(), nullptr);
    EXPECT_TRUE(scene()->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(scene()->GetNumRooms(), 0);
    EXPECT_EQ(scene()->GetSkyBox(), nullptr);
    EXPECT_EQ(scene()->GetAlwaysRenderNode(), nullptr);
    EXPECT_EQ(driver->getTextureManager()->getTextures().size(), texturesBefore);
    // The level's resource files stay in the engine's cache; what the driver made for the
    // level's scene is held by no one else.
    korin::collada::CResFileManager::Inst->unloadAll();
    EXPECT_EQ(s_counting->held(), 0);
}

TEST_F(LevelTest, ARestartKeepsTheGameplayStateAndItsHudForTheNextLoad)
{
    start(levelFolder());
    load();
    Gameplay* gameplay = Harness->GetGameplay();
    ASSERT_NE(gameplay, nullptr);
    Hud* hud = gameplay->GetHud();
    ASSERT_NE(hud, nullptr);
    Harness->UnloadForNextLevel();
    EXPECT_EQ(world(), nullptr);
    EXPECT_EQ(scene()->GetNumRooms(), 0);
    EXPECT_EQ(Harness->GetNextStep(), 0);
    EXPECT_EQ(Harness->GetGameplay(), gameplay);
    EXPECT_EQ(gameplay->GetHud(), hud);

    // The next load goes into the kept state and builds the whole level again.
    load();
    EXPECT_EQ(Harness->GetGameplay(), gameplay);
    EXPECT_EQ(gameplay->GetHud(), hud);
    ASSERT_NE(world(), nullptr);
    EXPECT_EQ(Harness->GetNextStep(), LevelLoadHarness::k_loadSteps);
    EXPECT_EQ(scene()->GetNumRooms(), 4);
    EXPECT_NE(world()->GetMainCharacter(), nullptr);

    // A quit to the menus lets the state and its HUD go; the load after it makes new ones.
    Harness->Unload();
    EXPECT_EQ(Harness->GetGameplay(), nullptr);
    load();
    ASSERT_NE(world(), nullptr);
    EXPECT_NE(Harness->GetGameplay()->GetHud(), nullptr);
}

// ---- what pooled objects a level needs ----------------------------------------------------------

GameObjectPool poolOf(const std::vector<std::pair<int, int>>& pairs)
{
    GameObjectPool pool;
    for (const auto& pair : pairs)
        pool.Add(pair.first, pair.second);
    return pool;
}

std::vector<std::pair<int, int>> pairsOf(const GameObjectPool& pool)
{
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < pool.GetLength(); ++i)
        pairs.push_back({pool.GetPair(i).count, pool.GetPair(i).metatype});
    return pairs;
}

TEST(GameObjectPoolTest, RemoveSubtractsPerMetatypeNotBelowZeroAndDropsTrailingZeros)
{
    typedef std::vector<std::pair<int, int>> Pairs;
    struct Case
    {
        Pairs pool, removed, left;
    };
    const Case cases[] = {
        // Counts subtracted per metatype, whatever the order.
        {{{5, 1}, {3, 2}}, {{1, 2}, {2, 1}}, {{3, 1}, {2, 2}}},
        // Not below 0; a zero that is not trailing stays.
        {{{2, 1}, {3, 2}}, {{9, 1}}, {{0, 1}, {3, 2}}},
        // Trailing zeros are dropped, all of them.
        {{{4, 1}, {0, 2}, {3, 3}}, {{3, 3}}, {{4, 1}}},
        {{{4, 1}, {3, 2}}, {{3, 2}, {4, 1}}, {}},
        // A metatype the pool lacks changes nothing.
        {{{4, 1}}, {{1, 7}}, {{4, 1}}},
        // Extreme counts do not wrap.
        {{{-2147483647 - 1, 1}, {1, 2}}, {{2147483647, 1}}, {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases)
    {
        GameObjectPool pool = poolOf(c.pool);
        pool.Remove(poolOf(c.removed));
        EXPECT_EQ(pairsOf(pool), c.left);
    }
}

TEST(GameObjectPoolTest, AddSumsAndMergeMaxKeepsTheLargerCountAndAFullTableKeepsItsPairs)
{
    GameObjectPool pool = poolOf({{2, 1}, {3, 2}, {1, 1}});
    EXPECT_EQ(pairsOf(pool), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}}));
    pool.MergeMax(poolOf({{1, 1}, {5, 2}, {4, 9}}));
    EXPECT_EQ(pairsOf(pool), (std::vector<std::pair<int, int>>{{3, 1}, {5, 2}, {4, 9}}));
    GameObjectPool full;
    testing::internal::CaptureStdout();
    for (int m = 0; m < GameObjectPool::k_maxPairs + 3; ++m)
        full.Add(1, m);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(full.GetLength(), GameObjectPool::k_maxPairs);
    EXPECT_EQ(full.GetPair(GameObjectPool::k_maxPairs - 1).metatype, GameObjectPool::k_maxPairs - 1);
    EXPECT_NE(log.find("left out"), std::string::npos);
}

// ---- spawning the pools -------------------------------------------------------------------------

// A pooled object that, once, asks for pooled objects of its own.
class PoolDoubleObject : public GameObject
{
public:
    PoolDoubleObject(int metatype, std::vector<std::pair<int, int>> needs) : Metatype(metatype), Needs(std::move(needs))
    {
        SetStateBits(GetConstant(20, 3));
    }
    int GetMetatypeId() const override { return Metatype; }
    void CollectGameObjectPool(GameObjectPool& pool) override
    {
        for (const auto& need : Needs)
        {
            GameObjectPool one;
            one.Add(need.first, need.second);
            pool.MergeMax(one);
        }
    }
    int Metatype;
    std::vector<std::pair<int, int>> Needs;
};

// Makes pooled objects whose needs depend on their metatype.
class PoolDoubleManager : public GameObjectManager
{
public:
    using GameObjectManager::GameObjectManager;
    int Load(int resourceId) override
    {
        Loaded.push_back(resourceId);
        return 0;
    }
    std::vector<int> Loaded;
    GameObject* SpawnGameObjectForPooling(int metatype) override
    {
        Spawned.push_back(metatype);
        std::vector<std::pair<int, int>> needs;
        if (metatype == 1)
            needs = {{1, 2}};
        else if (metatype == 2)
            needs = {{2, 1}};
        else if (metatype >= 10)
            // Every object needs one more of a metatype not seen yet.
            needs = {{1, metatype + 1}};
        auto* object = new PoolDoubleObject(metatype, needs);
        Add(object);
        return object;
    }
    std::vector<int> Spawned;
};

class PoolWorld : public World
{
public:
    PoolDoubleManager* manager() const { return static_cast<PoolDoubleManager*>(m_objectManager); }
    void setCheckpointIndex(int index) { m_checkpointIndex = index; }

protected:
    GameObjectManager* CreateGameObjectManager() override { return new PoolDoubleManager(*this); }
};

WorldDescriptor* descriptorWith(const std::vector<std::int32_t>& objectSets, const std::vector<std::int32_t>& checkpointSets)
{
    auto* descriptor = new WorldDescriptor();
    descriptor->objectSets.count = static_cast<int>(objectSets.size());
    descriptor->objectSets.items = new std::int32_t[objectSets.size() + 1];
    std::copy(objectSets.begin(), objectSets.end(), descriptor->objectSets.items);
    descriptor->checkpointSets.count = static_cast<int>(checkpointSets.size());
    descriptor->checkpointSets.items = new std::int32_t[checkpointSets.size() + 1];
    std::copy(checkpointSets.begin(), checkpointSets.end(), descriptor->checkpointSets.items);
    return descriptor;
}

TEST_F(LevelTest, ObjectSetsLoadFromTheCheckpointsSetOn)
{
    start(levelFolder());
    struct Case
    {
        int checkpoint;
        bool continued;
        std::vector<int> loaded;
        int indexAfter;
    };
    const Case cases[] = {
        // Continuing from checkpoint 3: from the set listed for it on, the index lowered by one.
        {3, true, {13, 14}, 2},
        // Past the listed checkpoints nothing is skipped.
        {7, true, {10, 11, 12, 13, 14}, 6},
        {0, false, {10, 11, 12, 13, 14}, 0},
        // Without the continue flag the index stays.
        {2, false, {12, 13, 14}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.checkpoint);
        std::unique_ptr<WorldDescriptor> descriptor(descriptorWith({10, 11, 12, 13, 14}, {10, 11, 12, 13}));
        testing::internal::CaptureStdout();
        PoolWorld w;
        w.setCheckpointIndex(c.checkpoint);
        for (int step = 1; step <= 11; ++step)
            w.InitWorldStep(step, *descriptor, c.continued);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.manager()->Loaded, c.loaded);
        EXPECT_EQ(w.GetCheckpointIndex(), c.indexAfter);
    }
}

// A match level's objects: its object set registers the spawn points the test asks for; every
// other object the world spawns is a plain object, kept by metatype.
class MatchDoubleManager : public GameObjectManager
{
public:
    using GameObjectManager::GameObjectManager;
    int Load(int) override
    {
        for (const korin::core::vector3d<float>& at : Points)
        {
            auto* point = new SpawnPointMP();
            point->SetPosition(at);
            Add(point);
            GetWorld().MP_AddSpawnPoint(point);
        }
        return static_cast<int>(Points.size());
    }
    GameObject* SpawnGameObject(int metatype, GameObject*) override
    {
        auto* object = new GameObject();
        object->SetPosition({-1.f, -2.f, -3.f});
        Add(object);
        Spawned.push_back({metatype, object});
        return object;
    }
    std::vector<korin::core::vector3d<float>> Points;
    std::vector<std::pair<int, GameObject*>> Spawned;
};

class MatchWorld : public World
{
public:
    explicit MatchWorld(std::vector<korin::core::vector3d<float>> points) : m_points(std::move(points)) {}
    MatchDoubleManager* manager() const { return static_cast<MatchDoubleManager*>(m_objectManager); }

protected:
    GameObjectManager* CreateGameObjectManager() override
    {
        auto* manager = new MatchDoubleManager(*this);
        manager->Points = m_points;
        return manager;
    }
    std::vector<korin::core::vector3d<float>> m_points;
};

TEST_F(LevelTest, AMatchWorldPutsItsOwnObjectAtTheFirstSpawnPoint)
{
    start(levelFolder());
    using V = korin::core::vector3d<float>;
    struct Case
    {
        bool multiplayer;
        std::vector<V> points;
        std::size_t spawned;
        V at;
    };
    const Case cases[] = {
        {true, {{10.f, 0.f, 20.f}, {30.f, 5.f, 40.f}}, 1, {10.f, 0.f, 20.f}},
        // Without a registered point the object stays where it was made.
        {true, {}, 1, {-1.f, -2.f, -3.f}},
        // A single-player level makes no such object.
        {false, {{10.f, 0.f, 20.f}}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points.size());
        std::unique_ptr<WorldDescriptor> descriptor(descriptorWith({10}, {}));
        descriptor->multiplayer = c.multiplayer ? 1 : 0;
        testing::internal::CaptureStdout();
        MatchWorld w(c.points);
        for (int step = 1; step <= 11; ++step)
            w.InitWorldStep(step, *descriptor, false);
        testing::internal::GetCapturedStdout();
        const auto& spawned = w.manager()->Spawned;
        ASSERT_EQ(spawned.size(), c.spawned);
        if (spawned.empty())
            continue;
        EXPECT_EQ(spawned[0].first, GetConstant(38, 891));
        EXPECT_EQ(spawned[0].second->GetPosition(), c.at);
    }
}

TEST_F(LevelTest, PoolSpawningStopsWhenNewObjectsNeedNothingBeyondWhatWasSpawned)
{
    start(levelFolder());
    std::vector<int> many(1000, 3);
    many.insert(many.end(), 100, 4);
    struct Case
    {
        std::vector<std::pair<int, int>> required;
        std::vector<int> spawned;
        const char* logged;
        std::size_t spawnedWhenLogged = 32;
    };
    const Case cases[] = {
        // Two of metatype 1, each needing one of 2, which needs two of 1: already spawned.
        {{{2, 1}}, {1, 1, 2}, nullptr},
        // Requirements merged by metatype keep the larger count.
        {{{1, 1}, {2, 1}}, {1, 1, 2}, nullptr},
        // Needs that never end stop after 32 rounds.
        {{{1, 10}}, {}, "after 32 rounds"},
        // Levels of many pooled objects get every one.
        {{{1000, 3}, {100, 4}}, many, nullptr},
        // A count past what a load spawns in seconds (each creation asks every object before it)
        // gets the first 4096, and a warning; one of exactly 4096 gets every object.
        {{{20000, 3}}, {}, "more than 4096 pooled objects; 15904 of metatype 3 are not spawned", 4096},
        {{{4096, 3}}, std::vector<int>(4096, 3), nullptr},
        {{{4000, 3}, {200, 4}}, {}, "more than 4096 pooled objects; 104 of metatype 4 are not spawned", 4096},
    };
    for (const Case& c : cases)
    {
        WorldDescriptor descriptor;
        descriptor.poolRequirementCount = static_cast<int>(c.required.size());
        std::vector<std::int32_t> flat;
        for (const auto& pair : c.required)
        {
            flat.push_back(pair.first);
            flat.push_back(pair.second);
        }
        descriptor.poolRequirements = new std::int32_t[flat.size()];
        std::copy(flat.begin(), flat.end(), descriptor.poolRequirements);
        testing::internal::CaptureStdout();
        {
            PoolWorld w;
            for (int step = 1; step <= 12; ++step)
                w.InitWorldStep(step, descriptor, false);
            PoolDoubleManager* manager = w.manager();
            const std::string log = testing::internal::GetCapturedStdout();
            if (c.logged)
            {
                EXPECT_NE(log.find(c.logged), std::string::npos) << log;
                EXPECT_EQ(manager->Spawned.size(), c.spawnedWhenLogged);
            }
            else
            {
                EXPECT_EQ(manager->Spawned, c.spawned);
                EXPECT_EQ(log.find("rounds"), std::string::npos) << log;
            }
            // Every object was asked once.
            for (GameObject* o = manager->GetFirstObject(); o; o = o->GetNext())
                EXPECT_FALSE(o->GetState() & GetConstant(20, 3));
        }
    }
}

TEST_F(LevelTest, AMetatypeThatMakesNoObjectStopsItsSpawning)
{
    LevelFolder level = levelFolder();
    // A metatype past the level's metatype file, asked for as often as a pool holds.
    level.descriptor.poolRequirements = {{256, 500}};
    level.rewriteDescriptor();
    start(level);
    const std::string log = load();
    EXPECT_NE(log.find("metatype 500 makes no pooled object; 0 of 256 spawned"), std::string::npos) << log;
    // Only the player's grenades (also those the gallery's frag pick-up gives) and their blasts'
    // explosion objects, the racks its weapons drop, the rockets of the launcher on the hall's rack
    // and the hall spawner's soldiers (with their rifles) have their pools.
    for (GameObject* o = world()->GetGameObjectManager()->GetFirstObject(); o; o = o->GetNext())
    {
        if (o->GetState() & GetConstant(20, 1))
        {
            EXPECT_TRUE(o->GetMetatypeId() == game::MetaFrag || o->GetMetatypeId() == game::MetaFlash ||
                        o->GetMetatypeId() == game::MetaCannon || o->GetMetatypeId() == game::MetaRackRifle ||
                        o->GetMetatypeId() == game::MetaRackPistol || o->GetMetatypeId() == game::MetaSoldier ||
                        o->GetMetatypeId() == game::MetaSoldierRifle || o->GetMetatypeId() == game::MetaExplosion ||
                        o->GetMetatypeId() == game::MetaRocket)
                << o->GetName() << " " << o->GetMetatypeId();
        }
    }
}

// ---- the object manager's files -----------------------------------------------------------------

std::string le32(std::int32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
}

// A record: class, metatype, name, then `extra` bytes no reader takes; preceded by its size.
std::string entry(std::int32_t classId, std::int32_t metatype, const std::string& name, int extra = 0)
{
    const std::string record = le32(classId) + le32(metatype) + le32(static_cast<std::int32_t>(name.size())) + name +
                               std::string(static_cast<std::size_t>(extra), '\x7f');
    return le32(static_cast<std::int32_t>(record.size())) + record;
}

TEST_F(LevelTest, TheObjectManagerIndexesMetatypesAndReadsObjectSetsEntryByEntry)
{
    LevelFolder level = levelFolder();
    *level.file(levelFilePath("metatypes.bin")) = le32(3) + entry(-1, 100, "soldier_a") +
                                                  entry(1, 200, "soldiers_b", 5) + entry(1, 300, "rocket");
    *level.file(levelFilePath("sample_objects.bin")) = le32(2) + entry(1, 7, "hero", 3) + entry(0, 8, "crate");
    start(level);
    load();
    World* w = world();
    GameObjectManager manager(*w);
    ASSERT_TRUE(manager.LoadMetatypes());
    EXPECT_EQ(manager.GetMetatypeCount(), 3);
    // The part before the first underscore is the prefix; an empty slot is never found.
    EXPECT_EQ(manager.FindMetatypeFromName("soldier_12"), 200);
    EXPECT_EQ(manager.FindMetatypeFromName("rocket"), 300);
    EXPECT_EQ(manager.FindMetatypeFromName("rockets"), -1);
    EXPECT_EQ(manager.FindMetatypeFromName("tank_1"), -1);
    EXPECT_EQ(manager.SpawnGameObjectForPooling(200), nullptr);
    manager.UnloadMetatypes();
    EXPECT_EQ(manager.FindMetatypeFromName("rocket"), -1);
    // Entries are read by their sizes; records cut short within their entries make no object.
    EXPECT_EQ(manager.Load(level.objectSetId), 0);
    EXPECT_EQ(manager.GetFirstObject(), nullptr);
    // Counts and sizes that pass the bytes left end the file, without a word: a damaged level is
    // not reported.
    std::filesystem::path objects = Folder / levelFilePath("sample_objects.bin");
    for (const std::string& damaged : {le32(1000) + entry(0, 8, "crate"), le32(1) + le32(90) + "abc", le32(-1),
                                        std::string("\1\0")})
    {
        writeBytes(objects, damaged);
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.Load(level.objectSetId), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("the object file"), std::string::npos);
    }
    // An index made once stays in use; a damaged file gives a new manager the metatypes before
    // the damage.
    writeBytes(Folder / levelFilePath("metatypes.bin"), le32(2) + entry(1, 5, "a"));
    EXPECT_TRUE(manager.LoadMetatypes());
    EXPECT_EQ(manager.GetMetatypeCount(), 3);
    GameObjectManager fresh(*w);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fresh.LoadMetatypes());
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("runs past the file"), std::string::npos);
    EXPECT_EQ(fresh.GetMetatypeCount(), 1);
    EXPECT_TRUE(fresh.HasMetatypeFile());
    EXPECT_EQ(fresh.FindMetatypeFromName("a"), 5);
}

TEST_F(LevelTest, AMultiplayerWorldFindsItsFirstPlayerModelByTheLevelsBaseName)
{
    LevelFolder level = levelFolder();
    level.descriptor.multiplayer = 1;
    level.rewriteDescriptor();
    *level.file(levelFilePath("metatypes.bin")) =
        le32(3) + entry(1, 100, "soldier_a") + entry(1, 4242, "sampleSlaveMP00") + entry(1, 4343, "sampleSlaveMP01");
    start(level);
    load();
    World* w = world();
    EXPECT_TRUE(w->IsMultiplayerWorld());
    EXPECT_EQ(w->GetFirstPlayerModelMetatype(), 4242);
    // The metatype file stays open for the level (objects may be made from it during play).
    EXPECT_TRUE(w->GetGameObjectManager()->HasMetatypeFile());
}

// ---- the level tool's check ---------------------------------------------------------------------

ToolRun runLevel(const std::string& arguments) { return runTool(TARN_LEVEL, arguments); }

TEST(LevelCheckTest, PrintsWhatEachStepBuiltAndRefusesAMissingResource)
{
    TempFolder folder("tarn_level_check");
    ASSERT_TRUE(folder.valid());
    LevelFolder level = levelFolder();
    ASSERT_TRUE(level.write(folder.path()));
    const std::string id = std::to_string(level.worldId);
    ToolRun run = runLevel("check " + folder.path() + " " + id);
    // This level ships none of the textures its models name: the check says so, and nothing else.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_GT(levelCheckMissesOnlyTextures(run, id), 0) << run.out;
    for (const char* line : {"step  4: 3 rooms, 1 multi-room object, 2 portals (4 portal objects), 2 bypass portals",
                             "step  9: 1 shared pool: sample_crate_bdae (3)", "step 11: 1 floor", "step 12: 1 grids",
                             "step 17: load done"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    // The room file gone: refused with the reason.
    std::filesystem::remove(std::filesystem::path(folder.path()) / levelFilePath("sample.room"));
    run = runLevel("check " + folder.path() + " " + id);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("its room file sample_room is missing or refused"), std::string::npos) << run.out;
    // No world descriptor of that id, not a folder, bad usage.
    EXPECT_EQ(runLevel("check " + folder.path() + " 7").status, 1);
    EXPECT_EQ(runLevel("check " + folder.path() + "/nothing " + id).status, 1);
    EXPECT_EQ(runLevel("check " + folder.path() + " x").status, 2);
}
} // namespace
} // namespace test
} // namespace tarn
