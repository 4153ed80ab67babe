// Floors, bounding volumes and obstruction of level objects: the tile-edge rule, the ray test
// against an object, and the rectangle an obstacle marks in the path-finding grid.

#include <gtest/gtest.h>

#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/objects/Structs.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/world/Gameplay.h"
#include "tests/game/characters/GridFixture.h"
#include "tests/game/objects/ObjectModelFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::vector3d;
typedef vector3d<float> V3;

TEST(GameObjectTileEdgeTest, AStepStopsTwoUnitsShortOfTheBorderItCrosses)
{
    const struct
    {
        float p, d, expected;
    } cases[] = {
        {70.f, 50.f, 28.f},      // ends at 98
        {-130.f, 100.f, 28.f},   // ends at −102
        {130.f, -50.f, -28.f},   // ends at 102
        {-70.f, -50.f, -28.f},   // ends at −98
        {50.f, 48.f, 48.f},      // already 2 short of 100: kept
        {-50.f, -48.f, -48.f},   // already 2 short of −100: kept
        {10.f, 0.f, -12.f},      // no step: back to 2 short of the border behind
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GameObject::GetTileEdge(c.p, c.d, 100), c.expected) << c.p << " + " << c.d;
    // Without tiles the step stays.
    EXPECT_EQ(GameObject::GetTileEdge(70.f, 50.f, 0), 50.f);
}

TEST_F(ObjectModelTest, ASegmentThatMissesTheBoxHitsNothing)
{
    Thing crate(*Level, "crate");
    crate.SetPosition(V3(100.f, 0.f, 100.f));
    crate.SetLocalBox(V3(-10.f, 0.f, -10.f), V3(10.f, 20.f, 10.f));

    PhysicalMap::CollisionResult miss = crate.CollideSelf(V3(0.f, 10.f, 0.f), V3(50.f, 0.f, 50.f));
    EXPECT_EQ(miss.distance, -1.f);
    EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);
    miss = crate.CollideSelf(V3(0.f, 30.f, 0.f), V3(200.f, 0.f, 200.f));
    EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);

    const PhysicalMap::CollisionResult hit = crate.CollideSelf(V3(0.f, 10.f, 100.f), V3(200.f, 0.f, 0.f));
    EXPECT_EQ(hit.type, PhysicalMap::k_hitGameObject);
    EXPECT_EQ(hit.object, &crate);
    EXPECT_EQ(hit.position, crate.GetPosition());
    EXPECT_FLOAT_EQ(hit.distance, crate.GetPosition().getDistanceFrom(V3(0.f, 10.f, 100.f)));
}

class ObstructionTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Paths = std::make_unique<Finder>(oneGrid(PathGridRecord::fromMap(
            {".....", ".....", ".....", ".....", "....."}, 100)));
        Level->Paths = Paths->Search.get();
        Box = std::make_unique<Thing>(*Level, "box");
        Box->SetPosition(V3(250.f, 0.f, 250.f));
        Box->SetLocalBox(V3(-40.f, 0.f, -40.f), V3(40.f, 100.f, 40.f));
        Box->SetFloor(floorAt(0, 0.f));
    }
    void TearDown() override
    {
        Box.reset();
        Level->Paths = nullptr;
        Paths.reset();
        ObjectModelTest::TearDown();
    }
    static PhysicalMap::CollisionResult floorAt(int index, float y)
    {
        PhysicalMap::CollisionResult floor;
        floor.type = PhysicalMap::k_hitFloor;
        floor.index = index;
        floor.distance = 50.f;
        floor.position = V3(250.f, y, 250.f);
        return floor;
    }
    bool blocked(float x, float z) const { return Level->Paths->IsZoneObstructed(x, z, x, z, 0); }

    std::unique_ptr<Finder> Paths;
    std::unique_ptr<Thing> Box;
};

TEST_F(ObstructionTest, AnObstacleMarksItsBoxUntilLiftedOffItsFloor)
{
    Box->UpdateObstruction();
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_FALSE(blocked(250.f, 250.f));

    Box->SetObstruct(true);
    Box->UpdateObstruction();
    ASSERT_TRUE(Box->GetObstruction().marked);
    EXPECT_EQ(Box->GetObstruction().grid, 0);
    EXPECT_TRUE(blocked(250.f, 250.f));
    EXPECT_FALSE(blocked(50.f, 50.f));

    // A move under the tolerance keeps the marking as it was.
    const GameObject::Box marked = Box->GetObstruction().box;
    Box->SetPosition(V3(250.1f, 0.f, 250.1f));
    Box->UpdateObstruction();
    EXPECT_EQ(Box->GetObstruction().box.v[0], marked.v[0]);
    EXPECT_TRUE(blocked(250.f, 250.f));

    // Lifted within the tolerance of its floor it still stands on it.
    Box->SetPosition(V3(250.f, static_cast<float>(model::k_liftTolerance), 250.f));
    Box->UpdateObstruction();
    EXPECT_TRUE(Box->GetObstruction().marked);
    EXPECT_TRUE(blocked(250.f, 250.f));

    Box->SetPosition(V3(250.f, static_cast<float>(model::k_liftTolerance) + 1.f, 250.f));
    Box->UpdateObstruction();
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_EQ(Box->GetObstruction().grid, -1);
    EXPECT_FALSE(blocked(250.f, 250.f));
}

TEST_F(ObstructionTest, MovingReleasesTheOldRectangleAndUnspawningReleasesAll)
{
    Box->SetObstruct(true);
    Box->UpdateObstruction();
    Box->SetPosition(V3(50.f, 0.f, 50.f));
    Box->UpdateObstruction();
    EXPECT_FALSE(blocked(250.f, 250.f));
    EXPECT_TRUE(blocked(50.f, 50.f));

    Box->Unspawn(false);
    EXPECT_FALSE(Box->GetObstruction().marked);
    EXPECT_FALSE(blocked(50.f, 50.f));
}

TEST_F(ObstructionTest, AFloorWithoutAGridMarksNothing)
{
    for (const PhysicalMap::CollisionResult& floor : {floorAt(3, 0.f), PhysicalMap::CollisionResult()})
    {
        PhysicalMap::CollisionResult ground = floor;
        ground.position.Y = 0.f;
        Box->SetFloor(ground);
        Box->SetObstruct(true);
        Box->UpdateObstruction();
        EXPECT_TRUE(Box->GetObstruction().marked);
        EXPECT_EQ(Box->GetObstruction().grid, -1);
        EXPECT_FALSE(blocked(250.f, 250.f));
        Box->SetObstruct(false);
        Box->UpdateObstruction();
        EXPECT_FALSE(Box->GetObstruction().marked);
    }
}

TEST_F(ObstructionTest, TheGridFloorIsTheHighestWalkableTileBelowThePoint)
{
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult found = Box->CollideGridFloor(V3(250.f, 60.f, 250.f), tile, -1);
    EXPECT_EQ(found.type, PhysicalMap::k_hitFloor);
    EXPECT_EQ(found.index, 0);
    EXPECT_FLOAT_EQ(found.position.Y, 0.f);
    EXPECT_FLOAT_EQ(found.distance, 60.f);
    EXPECT_TRUE(tile & 1u);

    // Below the tile, or outside the grid, or on a grid that does not exist: a miss.
    for (const PhysicalMap::CollisionResult& miss :
         {Box->CollideGridFloor(V3(250.f, -10.f, 250.f), tile, -1), Box->CollideGridFloor(V3(950.f, 60.f, 250.f), tile, -1),
          Box->CollideGridFloor(V3(250.f, 60.f, 250.f), tile, 4)})
    {
        EXPECT_EQ(miss.type, PhysicalMap::k_hitNone);
        EXPECT_EQ(miss.distance, -1.f);
    }
    // On one grid the tile counts whatever its height.
    EXPECT_EQ(Box->CollideGridFloor(V3(250.f, -10.f, 250.f), tile, 0).type, PhysicalMap::k_hitFloor);
}

// ---- the safe floor test over real floors

#include "engine/video/CNullDriver.h"
#include "game/world/CustomSceneManager.h"
#include "tests/game/app/data/DataFixture.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/FloorWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

class FloorDevice : public HeadlessDevice
{
public:
    FloorDevice()
    {
        VideoDriver = korin::video::createNullDriver(this);
        if (VideoDriver)
            SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

} // namespace

// Ground at y 0 over (0, 0)–(1000, 1000) and a ledge at y 300 over its left half; grid 0
// walks the ground except the tile centred on (700, 500), grid 1 walks only that tile.
class SafeFloorTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        const std::string constants = objectModelConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        const std::string path = "data/3d/level_floor0.bdae";
        put(path, floorScene({{"ground", {FloorPiece::flat(0, 0, 1000, 1000, 0, 2)}},
                              {"ledge", {FloorPiece::flat(0, 0, 500, 1000, 300)}}}));
        ResArrayWriter index;
        const int id = index.add(path);
        installIndex(index);
        Device = new FloorDevice();
        Floors = std::make_unique<PhysicalMap>(1, &id, Device->getSceneManager());

        std::vector<std::string> ground(10, ".........."), only(10, "##########");
        ground[5][7] = '#';
        only[5][7] = '.';
        PathGridFile grids;
        grids.grids.push_back(PathGridRecord::fromMap(ground, 100));
        grids.grids.push_back(PathGridRecord::fromMap(only, 100));
        Paths = std::make_unique<Finder>(grids);

        Level = std::make_unique<ModelWorld>();
        Level->Floors = Floors.get();
        Walker = std::make_unique<Thing>(*Level, "walker", game::ClassCharacter);
    }
    void TearDown() override
    {
        Walker.reset();
        Level.reset();
        Paths.reset();
        Floors.reset();
        if (Device)
            Device->drop();
        FreeConstants();
        DataFolderTest::TearDown();
    }

    FloorDevice* Device = nullptr;
    std::unique_ptr<PhysicalMap> Floors;
    std::unique_ptr<Finder> Paths;
    std::unique_ptr<ModelWorld> Level;
    std::unique_ptr<Thing> Walker;
};

TEST_F(SafeFloorTest, ADropDeeperThanAStepIsRefusedUnlessTheGridConfirmsTheFloor)
{
    ASSERT_EQ(Floors->GetNumFloors(), 2);
    const PhysicalMap::CollisionResult ledge = Floors->CollideFloor(V3(250.f, 350.f, 500.f), -1, false);
    ASSERT_EQ(ledge.index, 1);
    ASSERT_FLOAT_EQ(ledge.position.Y, 300.f);
    const V3 beyond(700.f, 350.f, 500.f);

    // No grid to ask: the ledge is kept.
    PhysicalMap::CollisionResult kept = Walker->CollideSafeFloor(beyond, &ledge, -1, false);
    EXPECT_EQ(kept.index, 1);
    EXPECT_FLOAT_EQ(kept.position.Y, 300.f);

    // Grid 1 walks the tile below at height 0: the same floor index as the ledge, believed.
    Level->Paths = Paths->Search.get();
    const PhysicalMap::CollisionResult confirmed = Walker->CollideSafeFloor(beyond, &ledge, -1, false);
    EXPECT_EQ(confirmed.index, 1);
    EXPECT_FLOAT_EQ(confirmed.position.Y, 0.f);
    // Elsewhere only grid 0 answers, which is not the ledge's: refused.
    kept = Walker->CollideSafeFloor(V3(900.f, 350.f, 500.f), &ledge, -1, false);
    EXPECT_FLOAT_EQ(kept.position.Y, 300.f);

    // Without a previous floor, and for a step within the step height, the cast decides.
    const PhysicalMap::CollisionResult first = Walker->CollideSafeFloor(beyond, nullptr, -1, false);
    EXPECT_EQ(first.index, 0);
    EXPECT_FLOAT_EQ(first.position.Y, 0.f);
    PhysicalMap::CollisionResult low = first;
    low.position.Y = 30.f;
    EXPECT_FLOAT_EQ(Walker->CollideSafeFloor(beyond, &low, -1, false).position.Y, 0.f);

    // Off every floor the grid answers, and without it the previous floor stays.
    const PhysicalMap::CollisionResult off = Walker->CollideSafeFloor(V3(750.f, 350.f, 1500.f), nullptr, -1, false);
    EXPECT_FALSE(off.IsHit());
    EXPECT_FLOAT_EQ(Walker->CollideSafeFloor(V3(750.f, 350.f, 1500.f), &ledge, -1, false).position.Y, 300.f);
}

namespace {

// The gameplay state whose world the gift's rack is taken from.
class GiftPlay : public Gameplay
{
public:
    World* GetWorld() const override { return TheWorld; }
    World* TheWorld = nullptr;
};

// The pool's free rack of the pistol (weapon type 3).
class PistolRack : public WeaponRack
{
public:
    explicit PistolRack(World& world) : WeaponRack(game::ClassWeaponRack, nullptr, world)
    {
        Structs::WeaponRackZone record;
        record.scale = {100, 100, 100};
        record.buttonWeapons = {3};
        record.buttonAmmo = {24};
        Load(record);
        m_metatype = game::MetaRackPistol;
    }
    void SetInitialFlags(std::uint32_t flags) { m_initialFlags = flags; }
    std::uint32_t GetInitialFlags() const { return m_initialFlags; }
};

class Pistol : public Weapon
{
public:
    explicit Pistol(World& world) : Weapon(game::ClassWeapon, nullptr, world) { m_type = 3; }
};

// A soldier holding the pistol, dying where the test puts it.
class Giver : public Character
{
public:
    Giver(World& world, Weapon* pistol, bool gives) : Character(game::ClassCharacter, nullptr, world), Held(pistol)
    {
        m_canDropGift = gives;
    }
    Weapon* GetCurrentWeapon() const override { return Held; }
    Weapon* Held;
};

} // namespace

// The death instruction drops the weapon's rack at the soldier's feet when a floor lies less than
// 100 below them, without its initial flag 19/25, which comes back afterwards.
TEST_F(SafeFloorTest, ADeadSoldiersGiftIsItsWeaponsRackOnTheFloorBelow)
{
    GiftPlay play;
    play.TheWorld = Level.get();
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    const std::uint32_t flag25 = static_cast<std::uint32_t>(game::objectFlag(25));
    Pistol pistol(*Level);
    struct Case
    {
        const char* what;
        bool gives;
        V3 at;
        bool dropped;
    };
    const Case cases[] = {
        {"50 above the ground", true, V3(750.f, 50.f, 500.f), true},
        {"150 above the ground", true, V3(750.f, 150.f, 500.f), false},
        {"over no floor", true, V3(750.f, 50.f, 1500.f), false},
        {"a soldier that gives nothing", false, V3(750.f, 50.f, 500.f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* rack = new PistolRack(*Level);
        Level->GetGameObjectManager()->Add(rack);
        rack->SetInitialFlags(flag25 | 1u);
        rack->Unspawn(false);
        ASSERT_TRUE(rack->IsUnspawned());
        Giver soldier(*Level, &pistol, c.gives);
        soldier.SetPosition(c.at);
        soldier.ProcessScriptInstruction(GetConstant(58, 83), 0);
        EXPECT_EQ(!rack->IsUnspawned(), c.dropped);
        if (c.dropped)
        {
            EXPECT_EQ(rack->GetPosition(), c.at);
            EXPECT_EQ(rack->GetFlags() & flag25, 0u) << "respawned without flag 25";
        }
        EXPECT_EQ(rack->GetInitialFlags(), flag25 | 1u) << "the initial flags come back";
        Level->GetGameObjectManager()->Remove(rack);
        delete rack;
    }
    Gameplay::s_instance = previous;
}

TEST_F(SafeFloorTest, AtLoadTheFloorUnderTheObjectIsFoundAndSnappedTo)
{
    Walker->SetPosition(V3(250.f, 320.f, 550.f));
    Walker->SetInitialFlags(static_cast<std::uint32_t>(game::objectFlag(25)));
    Walker->InitFloor();
    EXPECT_EQ(Walker->GetFloor().index, 1);
    EXPECT_EQ(Walker->GetFloorIndex(), 1);
    EXPECT_TRUE(Walker->SnapOnFloor(false));
    EXPECT_FLOAT_EQ(Walker->GetPosition().Y, 300.f);

    // Below every floor the highest floor is taken.
    Walker->SetPosition(V3(250.f, -500.f, 550.f));
    Walker->InitFloor();
    EXPECT_EQ(Walker->GetFloor().index, 1);

    // Without the flag nothing snaps unless forced; off every floor nothing does.
    Walker->SetFlags(0);
    Walker->SetPosition(V3(750.f, 120.f, 550.f));
    Walker->InitFloor();
    EXPECT_FALSE(Walker->SnapOnFloor(false));
    EXPECT_TRUE(Walker->SnapOnFloor(true));
    EXPECT_FLOAT_EQ(Walker->GetPosition().Y, 0.f);
    Walker->SetPosition(V3(1750.f, 120.f, 550.f));
    Walker->InitFloor();
    EXPECT_FALSE(Walker->SnapOnFloor(true));
    EXPECT_FLOAT_EQ(Walker->GetPosition().Y, 120.f);
}
