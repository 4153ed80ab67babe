// The world's frame: slow motion and the sound pitch, the ambient music's choice of track,
// the sun glow's fade and occlusion, the objective pointer, the blend of room lighting read
// back from the driver, the camera the world starts with and its small services.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/collada/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/characters/PathDebugDraw.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/objects/Turret.h"
#include "game/world/RoomDescriptor.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/world/WorldServicesFixture.h"
#include "tools/writers/ObjectivesWriter.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

class WorldUpdateTest : public WorldServicesTest
{
};

class DebugApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

class FloorCharacter : public CharacterDouble
{
public:
    int GetFloorIndex() const override { return 0; }
};

// With the application's path-finding flag on, the frame queues the main character's grid
// (a rectangle per walkable tile) and the last search's nodes (two lines each) on the scene's
// 3D debug queue; with it off, nothing. While it is on, a route asked again is searched again
// instead of handed out from those the finder keeps, so that what it draws is a search.
TEST_F(WorldUpdateTest, PathFindingDebugQueuesTheGridAndTheLastSearch)
{
    startCorridor();
    DebugApplication application;
    GridList grids = readGrids(oneGrid(PathGridRecord::fromMap({"..........", "..#......."}, 100)));
    ASSERT_EQ(grids.size(), 1u);
    PathFindingGrid* list[1] = {grids[0].get()};
    World.m_pathFinding = new PathFinding(1, list, 40, &World);
    World.m_pathDebugDraw = new SceneDebugDraw(Scene);
    World.m_pathFinding->SetDebugDraw(World.m_pathDebugDraw);
    FloorCharacter player;
    World.m_mainCharacter = &player;
    Path path;
    World.m_pathFinding->ComputePath(0, 0, 0, 200, 100, 0, &path, false);
    Scene->FlushRenderDebug();

    World.Update(33);
    EXPECT_TRUE(Scene->GetDebugQueue3D().empty());
    application.SetPathFindingDebug(true);
    World.Update(33);
    int rectangles = 0, lines = 0;
    for (const CustomSceneManager::SDebugListItem& item : Scene->GetDebugQueue3D())
    {
        rectangles += item.kind == CustomSceneManager::SDebugListItem::k_rectangle ? 1 : 0;
        lines += item.kind == CustomSceneManager::SDebugListItem::k_line ? 1 : 0;
    }
    EXPECT_EQ(rectangles, 19);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(lines % 2, 0);
    const CustomSceneManager::SDebugListItem& first = Scene->GetDebugQueue3D()[0];
    EXPECT_EQ(first.kind, CustomSceneManager::SDebugListItem::k_line) << "the search's nodes come first";
    for (const bool view : {true, false})
    {
        application.SetPathFindingDebug(view);
        World.Update(33);
        World.m_pathFinding->ComputePath(0, 0, 0, 200, 100, 0, &path, false);
        World.m_pathFinding->ComputePath(0, 0, 0, 200, 100, 0, &path, false);
        // A route given again reads as the search that found it, with the view or without.
        EXPECT_GT(World.m_pathFinding->GetInvestigatedCount(), 0) << "view " << view;
    }
    World.m_mainCharacter = nullptr;
    Scene->FlushRenderDebug();
}

TEST_F(WorldUpdateTest, SlowMotionHalvesTheGapPerFrameAndSnapsWithThePitchFollowing)
{
    SoundDouble sound;
    World.SetSpeedFactor(0.2f);
    World.Update(33);
    EXPECT_NEAR(World.GetSpeedFactor(), 0.604f, 1e-4f) << "1 - 0.8 x 0.5 x 33 / 33.333";
    EXPECT_FLOAT_EQ(sound.Pitch, World.GetSpeedFactor());
    EXPECT_EQ(World.GetWorldDT(), static_cast<int>(33 * World.GetSpeedFactor()));

    for (const float target : {0.2f, 1.0f})
    {
        World.SetSpeedFactor(target);
        float expected = World.GetSpeedFactor();
        int frames = 0;
        while (World.GetSpeedFactor() != target && frames < 50)
        {
            const float gap = target - expected;
            expected = std::fabs(gap) < 0.01f ? target : expected + 33.f / 33.333332f * 0.5f * gap;
            World.Update(33);
            ++frames;
            ASSERT_NEAR(World.GetSpeedFactor(), expected, 1e-5f) << "frame " << frames << " toward " << target;
            EXPECT_FLOAT_EQ(sound.Pitch, World.GetSpeedFactor());
        }
        EXPECT_EQ(World.GetSpeedFactor(), target) << "snapped exactly";
        EXPECT_GT(frames, 5);
        EXPECT_LT(frames, 12);
    }

    // The application's longest frame reaches the target but never swings past it.
    World.SetSpeedFactor(0.2f);
    World.Update(100);
    EXPECT_NEAR(World.GetSpeedFactor(), 0.2f, 1e-6f);
    EXPECT_EQ(World.GetWorldDT(), static_cast<int>(100 * World.GetSpeedFactor()));
}

TEST_F(WorldUpdateTest, CountersAndClockAdvanceByTheWorldTime)
{
    EXPECT_EQ(World.Update(40), 0);
    EXPECT_EQ(World.Update(40), 1);
    EXPECT_EQ(World.GetUpdateCounter(), 2);
    EXPECT_EQ(World.GetWorldClock(), 80);
    EXPECT_EQ(World.GetPreviousWorldClock(), 40);
    // About 25 days of play: the clock goes on past what an int holds and its readers stop at
    // the largest int, while the frame time stays right.
    World.m_worldClock = INT_MAX - 10;
    World.Update(40);
    World.Update(40);
    EXPECT_EQ(World.GetWorldClock(), INT_MAX);
    EXPECT_EQ(World.GetPreviousWorldClock(), INT_MAX);
    EXPECT_EQ(World.GetWorldDT(), 40);
}

TEST_F(WorldUpdateTest, AmbientMusicClimbsAtTheUpperThresholdAndFallsBelowTheLowerOne)
{
    constexpr int calm = 10, alert = 11, combat = 12;
    struct Case
    {
        bool combatMode;
        int current;
        int alerted;
        int wanted;
    };
    const Case cases[] = {
        {false, -1, 0, calm},         {false, calm, k::alertAt - 1, calm}, {false, calm, k::alertAt, alert},
        {false, alert, k::calmAt + 1, alert}, {false, alert, k::calmAt, calm}, {false, -1, k::calmAt + 1, alert},
        {true, alert, k::alertAt, combat},    {true, combat, k::calmAt + 1, combat}, {true, combat, k::calmAt, alert},
    };
    SoundDouble sound;
    GameplayDouble gameplay;
    World.m_calmMusic = calm;
    World.m_alertMusic = alert;
    World.m_combatMusic = combat;
    for (const Case& c : cases)
    {
        World.m_combatMode = c.combatMode;
        World.m_currentMusic = c.current;
        World.Alerted = c.alerted;
        sound.Plays.clear();
        sound.Playing = {c.current};
        sound.Stops.clear();
        World.UpdateAmbientMusic();
        EXPECT_EQ(World.GetCurrentAmbientMusic(), c.wanted) << c.current << " with " << c.alerted << " alerted";
        if (c.wanted != c.current)
        {
            ASSERT_EQ(sound.Plays.size(), 1u);
            EXPECT_EQ(sound.Plays[0].id, c.wanted);
            EXPECT_TRUE(sound.Plays[0].loop);
            EXPECT_EQ(sound.Plays[0].fadeInMs, k::musicFade);
            if (c.current >= 0)
            {
                EXPECT_EQ(sound.Stops, (std::vector<std::pair<int, int>>{{c.current, k::musicFade}}));
            }
        }
        else
        {
            EXPECT_TRUE(sound.Plays.empty());
        }
    }

    // Still while paused, after failure, while the debriefing sound plays.
    World.m_combatMode = false;
    World.m_currentMusic = calm;
    World.Alerted = 100;
    gameplay.SetPaused(true);
    World.UpdateAmbientMusic();
    gameplay.SetPaused(false);
    sound.Playing = {4834};
    World.UpdateAmbientMusic();
    EXPECT_EQ(World.GetCurrentAmbientMusic(), calm);
    World.m_scriptedMode = true;
    World.m_scriptedMusic = 20;
    sound.Playing.clear();
    World.UpdateAmbientMusic();
    EXPECT_EQ(World.GetCurrentAmbientMusic(), 20) << "a script's track wins";
}

class DebriefingMenus : public MenuManager
{
public:
    DebriefingMenus()
    {
        m_menuFX = &FX;
        State = new MenuFX::State("menu_DEBRIEFING_main");
        FX.RegisterState(State);
        FX.PushMenu("menu_DEBRIEFING_main");
    }
    ~DebriefingMenus() override
    {
        m_menuFX = nullptr;
        delete State;
    }
    MenuFX FX;
    MenuFX::State* State;
};

TEST_F(WorldUpdateTest, TheDebriefingKeepsItsOwnMusic)
{
    SoundDouble sound;
    DebriefingMenus menus;
    ASSERT_NE(menus.FX.GetCurrentState(), nullptr);
    World.m_calmMusic = 10;
    World.m_alertMusic = 11;
    World.m_currentMusic = 10;
    World.Alerted = 100;
    World.UpdateAmbientMusic();
    EXPECT_EQ(World.GetCurrentAmbientMusic(), 10);
    EXPECT_TRUE(sound.Plays.empty());
}

// A sun glow: the figure's object with an empty "flare" node that the test points.
class SunGlowTest : public WorldUpdateTest
{
protected:
    void SetUp() override
    {
        WorldUpdateTest::SetUp();
        startCorridor();
        Glow = make(Ids.figure);
        Scene->getRootSceneNode()->addChild(Glow->GetRootNode());
        Flare = new korin::scene::CEmptySceneNode();
        Glow->GetRootNode()->addChild(Flare);
        Flare->drop();
        World.m_sunGlow = Glow;
        World.m_sunGlowFlare = Flare;
    }

    // One frame: the world's update, then the room walk, which places what follows the camera.
    void frame()
    {
        World.Update(33);
        look({0, 170, 100}, {0, 170, 1000});
    }

    SceneObject* Glow = nullptr;
    korin::scene::ISceneNode* Flare = nullptr;
};

TEST_F(SunGlowTest, FadesInOverFiveFramesAndOnlyTheChecksChangeItsMind)
{
    // Straight up through the hall's open top.
    Flare->setPosition(vector3d<float>(0, 1000, 0));
    float previous = 0.f;
    for (int i = 1; i <= 6; ++i)
    {
        frame();
        EXPECT_GT(World.GetSunGlowIntensity(), previous) << "frame " << i;
        EXPECT_NEAR(World.GetSunGlowIntensity(), std::min(1.f, i * 0.198f), 1e-3f) << "frame " << i;
        EXPECT_TRUE(Glow->GetRootNode()->isVisible());
        EXPECT_NEAR(Flare->getScale().X, 4.f * World.GetSunGlowIntensity(), 1e-4f);
        previous = World.GetSunGlowIntensity();
    }
    EXPECT_EQ(Glow->GetRootNode()->getAbsolutePosition(), vector3d<float>(0, 170, 100)) << "follows the camera";

    // Toward the hall's side wall: nothing changes until the next 8-frame check.
    Flare->setPosition(vector3d<float>(1000, 0, 0));
    int frames = 0;
    while ((World.GetUpdateCounter() + 1) % World::k_sunGlowCollisionFreq != 0)
    {
        frame();
        ++frames;
        EXPECT_FLOAT_EQ(World.GetSunVisibility(), 1.f) << "no flicker between checks";
    }
    EXPECT_GT(frames, 0);
    frame();
    EXPECT_FLOAT_EQ(World.GetSunVisibility(), 0.f) << "the check sees the wall";
    EXPECT_LT(World.GetSunGlowIntensity(), 1.f);
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_FLOAT_EQ(World.GetSunGlowIntensity(), 0.f);
    EXPECT_FALSE(Glow->GetRootNode()->isVisible());

    // Back to the sky, then at the wall again: the remembered wall hides the sun at once.
    Flare->setPosition(vector3d<float>(0, 1000, 0));
    while (World.GetSunVisibility() == 0.f)
        frame();
    Flare->setPosition(vector3d<float>(1000, 0, 0));
    ASSERT_NE((World.GetUpdateCounter() + 1) % World::k_sunGlowCollisionFreq, 0);
    frame();
    EXPECT_FLOAT_EQ(World.GetSunVisibility(), 0.f);
}

TEST_F(WorldUpdateTest, ObjectivePointerCompletesAtOneHundredUnitsNotAtOneHundredThirty)
{
    startCorridor();
    GameplayDouble gameplay;
    ObjectiveEngineDouble engine;
    Objective objective(&engine, nullptr);
    gameplay.Objectives = &engine;
    engine.Current = &objective;
    GameSettings* settings = GameSettings::GetInstance();
    if (!settings->IsObjectiveArrow())
        settings->ToggleObjectiveArrow();
    SceneObject* pointer = make(Ids.figure);
    Scene->getRootSceneNode()->addChild(pointer->GetRootNode());
    World.m_objectivePointer = pointer;
    ObjectDouble* target = World.add(new ObjectDouble());
    objective.m_target = target;

    struct Case
    {
        float distance;
        int state;
    };
    for (const Case c : {Case{130.f, Objective::k_running}, Case{100.f, Objective::k_complete}})
    {
        objective.ResetObjective();
        target->SetPosition(vector3d<float>(c.distance, 170, 300));
        look({0, 170, 300}, {0, 170, 1000});
        EXPECT_EQ(objective.GetState(), c.state) << c.distance;
        EXPECT_TRUE(pointer->GetRootNode()->isVisible());
    }
    // Standing there completes it once, not again every frame.
    engine.Update(0);
    ASSERT_FALSE(engine.HasCurrentObjectiveChanged());
    look({0, 170, 300}, {0, 170, 1000});
    EXPECT_FALSE(engine.HasCurrentObjectiveChanged());

    // At (0, 33, -105) of the camera's space.
    EXPECT_NEAR(pointer->GetRootNode()->getAbsolutePosition().getDistanceFrom(vector3d<float>(0, 170, 300)),
                std::sqrt(33.f * 33.f + 105.f * 105.f), 0.1f);

    objective.m_target = nullptr;
    look({0, 170, 300}, {0, 170, 1000});
    EXPECT_FALSE(pointer->GetRootNode()->isVisible()) << "nothing to point at";
}

// The player's eyes are a camera aimed at a node of their rig, which rewrites the camera's own
// rotation from the offset to that node every frame. Standing still while the idle sway moves
// the eyes by a unit or so, the pointer must stay ahead of the view, above its centre, its tip
// (the art points along its −Z) turned toward the objective, frame after frame.
TEST_F(WorldUpdateTest, ObjectivePointerPointsAtTheTargetSteadilyFromAnAimedCamera)
{
    startCorridor();
    GameplayDouble gameplay;
    ObjectiveEngineDouble engine;
    Objective objective(&engine, nullptr);
    gameplay.Objectives = &engine;
    engine.Current = &objective;
    GameSettings* settings = GameSettings::GetInstance();
    if (!settings->IsObjectiveArrow())
        settings->ToggleObjectiveArrow();
    SceneObject* pointer = make(Ids.figure);
    Scene->getRootSceneNode()->addChild(pointer->GetRootNode());
    World.m_objectivePointer = pointer;
    ObjectDouble* target = World.add(new ObjectDouble());
    objective.m_target = target;

    auto* rig = new korin::scene::CEmptySceneNode();
    Scene->getRootSceneNode()->addChild(rig);
    rig->drop();
    auto* eyes = new korin::collada::CCameraSceneNode();
    rig->addChild(eyes);
    eyes->drop();
    auto* aim = new korin::scene::CEmptySceneNode();
    aim->setPosition(vector3d<float>(0, 0, 100));
    rig->addChild(aim);
    aim->drop();
    eyes->setTargetNode(aim);
    Scene->setActiveCamera(eyes);

    struct Case
    {
        const char* what;
        vector3d<float> goal;
        float yawDegrees; // the rig's turn about the vertical; 0 looks along +Z
    };
    const Case cases[] = {
        {"ahead on the right", {400, 170, 900}, 0.f},
        {"ahead on the left", {-400, 170, 900}, 0.f},
        {"behind", {0, 170, -600}, 0.f},
        {"turned toward +X, target beyond", {900, 170, 400}, 90.f},
    };
    const vector3d<float> stand(0, 170, 300);
    for (const Case& c : cases)
    {
        target->SetPosition(c.goal);
        vector3d<float> toGoal = c.goal - stand;
        toGoal.Y = 0;
        toGoal.normalize();
        for (int frame = 0; frame < 8; ++frame)
        {
            // The idle sway: under a unit, a different way each frame.
            const float sway = 0.4f * static_cast<float>((frame * 5) % 7 - 3);
            korin::core::quaternion turn;
            turn.fromAngleAxis(-c.yawDegrees * korin::core::DEGTORAD, vector3d<float>(0, 1, 0));
            rig->setRotation(turn);
            rig->setPosition(stand + vector3d<float>(sway, 0.5f * sway, -sway));
            rig->updateAbsolutePosition(true);
            eyes->onRegisterSceneNode();
            eyes->updateAbsolutePosition(false);
            Scene->registerSceneNodes();

            korin::scene::ISceneNode* root = pointer->GetRootNode();
            ASSERT_TRUE(root->isVisible()) << c.what;
            const vector3d<float> eye = eyes->getAbsolutePosition();
            vector3d<float> view = aim->getAbsolutePosition() - eye;
            view.normalize();
            const vector3d<float> offset = root->getAbsolutePosition() - eye;
            EXPECT_NEAR(offset.dotProduct(view), 105.f, 1.f) << c.what << ", frame " << frame << ": ahead of the view";
            EXPECT_NEAR(offset.Y, 33.f, 1.f) << c.what << ", frame " << frame << ": above the view's centre";

            vector3d<float> tip(0, 0, -1);
            root->getAbsoluteTransformation().rotateVect(tip);
            EXPECT_NEAR(tip.Y, 0.f, 0.02f) << c.what << ", frame " << frame << ": lying flat";
            tip.Y = 0;
            tip.normalize();
            EXPECT_GT(tip.dotProduct(toGoal), 0.995f)
                << c.what << ", frame " << frame << ": tip (" << tip.X << ", " << tip.Z << ")";
        }
    }
}

// A lighting record: ambient and fog fields, the weather animation 0.
Structs::RoomDescriptor lighting(int red, int green, int first, int second, int factor)
{
    Structs::RoomDescriptor d;
    using F = Structs::RoomDescriptor::Field;
    const int values[F::k_fieldCount] = {255, 0, green, red, 255, red, factor, second, green, 0, first, 0};
    for (int i = 0; i < F::k_fieldCount; ++i)
        d.fields[i] = values[i];
    return d;
}

TEST_F(WorldUpdateTest, RoomLightingBlendsAcrossTheDoorwayReadBackFromTheDriver)
{
    startCorridor();
    Hall->InitDescriptor(new Structs::RoomDescriptor(lighting(200, 0, 100, 1000, 50)), nullptr, nullptr);
    Gallery->InitDescriptor(new Structs::RoomDescriptor(lighting(0, 200, 300, 3000, 100)), nullptr, nullptr);
    korin::video::IVideoDriver* driver = Scene->getVideoDriver();
    korin::video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    const std::uint16_t fog = driver->getFogGlobalParameterId(0);
    ASSERT_NE(fog, 0xFFFF);

    struct Case
    {
        float z;        // the camera in the hall, the doorway at 800
        float weight;   // of the hall's record
    };
    for (const Case c : {Case{799.5f, 0.5f}, Case{700.f, 0.75f}, Case{600.f, 1.0f}, Case{300.f, 1.0f}})
    {
        look({0, 170, c.z}, {0, 170, 0});
        ASSERT_EQ(Scene->GetCameraRoom(), Hall);
        const auto mix = [&](float hall, float gallery) { return static_cast<int>(gallery * (1 - c.weight) + hall * c.weight); };
        korin::video::SColor colour;
        korin::core::vector2d<float> distances;
        float factor = 0;
        ASSERT_TRUE(globals->getParameter(fog, 0, colour));
        ASSERT_TRUE(globals->getParameter(static_cast<std::uint16_t>(fog + 2), 0, distances));
        ASSERT_TRUE(globals->getParameter(static_cast<std::uint16_t>(fog + 1), 0, factor));
        EXPECT_NEAR(colour.getRed(), mix(200, 0), 1) << c.z;
        EXPECT_NEAR(colour.getGreen(), mix(0, 200), 1) << c.z;
        // The doorway's edge lies a little off the camera at 799.5: a weight near 0.5.
        EXPECT_NEAR(distances.X, mix(100, 300), 2) << c.z;
        EXPECT_NEAR(distances.Y, mix(1000, 3000), 5) << c.z;
        EXPECT_NEAR(factor, mix(50, 100) * 0.01f, 0.011f) << c.z;
        EXPECT_NEAR(Scene->getAmbientLight().g, mix(0, 200) / 255.f, 0.005f) << c.z;
    }

    // A world without fog leaves the driver's fog alone.
    World.m_worldFlags = k::noFog;
    korin::video::SColor before;
    globals->getParameter(fog, 0, before);
    look({0, 170, 799.5f}, {0, 170, 0});
    korin::video::SColor after;
    globals->getParameter(fog, 0, after);
    EXPECT_EQ(before, after);
}

TEST_F(WorldUpdateTest, StartsWithTheStandInCameraUntilThePlayerHasOne)
{
    startCorridor();
    EXPECT_FALSE(World.IsStarted());
    World.Start();
    ASSERT_TRUE(World.IsStarted());
    auto* standIn = dynamic_cast<CustomCameraSceneNode*>(Scene->getActiveCamera());
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn, World.GetStandInCamera());
    EXPECT_FLOAT_EQ(standIn->getNearValue(), 7.f);
    EXPECT_FLOAT_EQ(standIn->getFarValue(), 6500.f);
    // The first room's middle at eye height, looking along +Z.
    const vector3d<float> centre = Hall->GetBox().getCenter();
    EXPECT_EQ(standIn->getAbsolutePosition(), vector3d<float>(centre.X, 170, centre.Z));
    EXPECT_GT(standIn->getTarget().Z, centre.Z);
    EXPECT_FALSE(World.IsReallyStarted());
    for (int i = 0; i < 3; ++i)
        World.Update(33);
    EXPECT_TRUE(World.IsReallyStarted());

    // The level file's camera, and the player's own once it has one.
    TestWorld other;
    other.m_sceneManager = Scene;
    other.m_hasStandInCamera = true;
    other.m_standInCameraPosition = vector3d<float>(10, 170, 20);
    other.m_standInCameraTarget = vector3d<float>(10, 170, 900);
    other.Start();
    EXPECT_EQ(Scene->getActiveCamera()->getAbsolutePosition(), vector3d<float>(10, 170, 20));
    EXPECT_EQ(Scene->getActiveCamera()->getTarget(), vector3d<float>(10, 170, 900));
    CharacterDouble player;
    player.Camera = rigCamera({1, 2, 3}, {1, 2, 100});
    other.m_mainCharacter = &player;
    other.Start();
    EXPECT_EQ(Scene->getActiveCamera(), player.Camera);
}

TEST_F(WorldUpdateTest, ServicesForScriptsAndTheHud)
{
    GameplayDouble gameplay;
    CharacterDouble player;
    World.m_mainCharacter = &player;
    World.FailMission(true, 3);
    EXPECT_TRUE(World.IsMissionFailed());
    EXPECT_EQ(World.GetFailTextId(), 3);
    EXPECT_EQ(player.IronSightExits, 1);
    World.FailMission(false, -1);
    EXPECT_FALSE(World.IsMissionFailed());
    EXPECT_EQ(World.GetFailTextId(), 3) << "a negative reason keeps the text";

    World.SetSectionFlag(true);
    World.ChangeWorld(7);
    EXPECT_EQ(gameplay.Changes, (std::vector<std::pair<int, bool>>{{7, true}}));

    ObjectDouble follow;
    World.SetCutscene(4, &follow);
    EXPECT_EQ(World.GetCutsceneId(), 4);
    EXPECT_EQ(World.GetCutsceneFollow(), &follow);

    EXPECT_FALSE(World.IsInRailMode());
    Turret turret;
    player.OnTurret = &turret;
    EXPECT_FALSE(World.IsInRailMode()) << "on a turret whose gun is not attached";
    player.GunAttached = true;
    EXPECT_TRUE(World.IsInRailMode());
    World.m_mainCharacter = nullptr;
}

TEST_F(WorldUpdateTest, ObjectivesRunWithTheWorldTimeAndTheListenerFollowsTheCamera)
{
    startCorridor();
    SoundDouble sound;
    GameplayDouble gameplay;
    ObjectiveEngine engine;
    std::string bytes = ObjectivesWriter::tree(ObjectivesWriter().plain());
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ASSERT_TRUE(engine.LoadObjectives(stream));
    gameplay.Objectives = &engine;
    rigCamera({0, 170, 100}, {0, 170, 1100});
    World.SetSpeedFactor(0.5f);
    World.Update(40);
    EXPECT_EQ(engine.GetLastObjectiveSwitchTime(), World.GetWorldDT()) << "the objectives run on world time";
    EXPECT_FALSE(engine.HasCurrentObjectiveChanged());
    EXPECT_NEAR(World.GetLevelStats().m_elapsedTime, World.GetWorldDT() / 1000.f, 1e-6f);
    EXPECT_EQ(sound.ListenerPosition, vector3d<float>(0, 170, 100));
    EXPECT_EQ(sound.ListenerForward, vector3d<float>(0, 0, 1));
    EXPECT_NEAR(sound.ListenerUp.getLength(), 1.f, 1e-5f);
}

} // namespace
} // namespace test
} // namespace tarn
