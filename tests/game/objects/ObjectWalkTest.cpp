// The manager's walks over the corridor's rooms: the update walk from the main character's
// room through active rooms, the force-activated rooms and the unroomed objects; the
// synchronisation walk through open portals the camera sees.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tests/game/objects/ObjectFileFixture.h"
#include "tests/game/world/RoomFixture.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using namespace game;
using korin::core::vector3d;

// A world whose scene, main character, clock and manager the test sets; the borrowed ones are
// let go before the world's destructor runs.
class WalkWorld : public World
{
public:
    using World::m_characterManager;
    using World::m_mainCharacter;
    using World::m_objectManager;
    using World::m_sceneManager;
    using World::m_worldClock;

    ~WalkWorld() override
    {
        m_sceneManager = nullptr;
        m_mainCharacter = nullptr;
        m_objectManager = nullptr;
    }
};

// Counts its updates and synchronisations.
template <class Base> class Counting : public Base
{
public:
    Counting(World& world, int classId, int flags = 0) : Base(classId, nullptr, world) { this->m_flags = flags; }
    void Update(int) override { ++Updates; }
    void Synchronize3dObject() override
    {
        ++Syncs;
        this->ClearStateBits(stateBit(5));
    }
    int Updates = 0;
    int Syncs = 0;
};

class ObjectWalkTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(4, 0, 70);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startRooms();
        buildCorridor();
        Scene->Init(&TheWorld);
        TheWorld.m_sceneManager = Scene;
        Manager = std::make_unique<GameObjectManager>(TheWorld);
        TheWorld.m_objectManager = Manager.get();
        Player = place(new Counting<Character>(TheWorld, ClassCharacter), Hall);
        TheWorld.m_mainCharacter = Player;
        TheWorld.m_worldClock = 1000;
    }

    void TearDown() override
    {
        TheWorld.m_mainCharacter = nullptr;
        Manager.reset();
        TheWorld.m_objectManager = nullptr;
        RoomFixture::TearDown();
    }

    template <class T> T* place(T* object, SceneRoom* room)
    {
        Manager->Add(object);
        if (room)
            room->AddObject(object);
        return object;
    }

    Counting<GameObject>* prop(SceneRoom* room, int flags = 0)
    {
        return place(new Counting<GameObject>(TheWorld, ClassGameObject, flags), room);
    }

    void tick()
    {
        TheWorld.m_worldClock += 33;
        Manager->UpdateGameObjects(33);
    }

    WalkWorld TheWorld;
    std::unique_ptr<GameObjectManager> Manager;
    Counting<Character>* Player = nullptr;
};

TEST_F(ObjectWalkTest, TheWalkTakesThePlayersRoomAndTheActiveRoomsItsPortalsLeadTo)
{
    Counting<GameObject>* hall = prop(Hall);
    Counting<GameObject>* gallery = prop(Gallery);
    Counting<GameObject>* vault = prop(Vault);
    tick();
    EXPECT_EQ(Manager->GetRoomsVisited(), 1);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 2);
    EXPECT_EQ(hall->Updates, 1);
    EXPECT_EQ(gallery->Updates, 0);
    // Rooms registered for drawing are active until the walk takes them.
    Gallery->Activate(nullptr);
    Vault->Activate(nullptr);
    tick();
    EXPECT_EQ(Manager->GetRoomsVisited(), 3);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 4);
    EXPECT_EQ(vault->Updates, 1);
    EXPECT_FALSE(Gallery->IsActive());
    // The same world time updates nothing twice.
    Gallery->Activate(nullptr);
    Manager->UpdateGameObjects(33);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 0);
    EXPECT_EQ(Player->Updates, 2);
}

TEST_F(ObjectWalkTest, AForceActivatedObjectsRoomIsWalkedOnceEvenWhenAPortalReachesItToo)
{
    Counting<GameObject>* keeper = prop(Gallery, objectFlag(11) | objectFlag(0));
    Counting<GameObject>* neighbour = prop(Gallery);
    TheWorld.CacheForceActivateRoomObjs();
    tick();
    EXPECT_EQ(Manager->GetRoomsVisited(), 2);
    EXPECT_EQ(keeper->Updates, 1);
    EXPECT_EQ(neighbour->Updates, 1);
    Gallery->Activate(nullptr);
    tick();
    EXPECT_EQ(Manager->GetRoomsVisited(), 2);
    EXPECT_EQ(keeper->Updates, 2);
    // An inactive keeper keeps nothing awake.
    keeper->SetFlags(objectFlag(11));
    tick();
    EXPECT_EQ(Manager->GetRoomsVisited(), 1);
    EXPECT_EQ(keeper->Updates, 2);
}

TEST_F(ObjectWalkTest, AnObjectThatNeedsUnspawningLeavesItsRoomInTheSameWalk)
{
    Counting<GameObject>* first = prop(Hall);
    Counting<GameObject>* leaving = prop(Hall);
    Counting<GameObject>* last = prop(Hall);
    leaving->NeedsUnspawn();
    tick();
    EXPECT_TRUE(leaving->IsUnspawned());
    EXPECT_EQ(leaving->GetRoom(), nullptr);
    EXPECT_EQ(leaving->Updates, 0);
    EXPECT_EQ(first->Updates, 1);
    EXPECT_EQ(last->Updates, 1);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 3);
}

// With a character manager the walk lists each enemy character it updates (human, of the
// enemy faction) with it, and nothing else; without one it lists nothing and updates the same.
TEST_F(ObjectWalkTest, TheWalkListsTheEnemyCharactersItUpdatesWhenTheWorldHasACharacterManager)
{
    class Soldier : public Counting<Character>
    {
    public:
        Soldier(World& world, int faction) : Counting<Character>(world, ClassCharacter)
        {
            m_teamMask = static_cast<std::uint32_t>(faction);
        }
        bool IsHuman() const override { return true; }
    };
    Soldier* enemy = place(new Soldier(TheWorld, GetConstant(13, 0)), Hall);
    Soldier* ally = place(new Soldier(TheWorld, GetConstant(13, 1)), Hall);
    Counting<GameObject>* crate = prop(Hall);
    tick();
    EXPECT_EQ(Manager->GetObjectsUpdated(), 4);
    auto characters = std::make_unique<CharacterManager>(TheWorld, false);
    TheWorld.m_characterManager = characters.get();
    tick();
    EXPECT_EQ(characters->GetListedCount(), 1);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 4);
    TheWorld.m_characterManager = nullptr;
    for (const Counting<Character>* updated : {static_cast<Counting<Character>*>(enemy),
                                               static_cast<Counting<Character>*>(ally), Player})
        EXPECT_EQ(updated->Updates, 2);
    EXPECT_EQ(crate->Updates, 2);
}

// An update that takes a later object of the same room elsewhere: the walk follows the changed
// links, so the moved object is not updated and the rest of the room still is.
TEST_F(ObjectWalkTest, AnObjectMovedOutOfTheRoomByAnEarlierUpdateIsNotUpdatedThere)
{
    class Mover : public Counting<GameObject>
    {
    public:
        Mover(World& world, GameObject* moved, SceneRoom* to)
            : Counting<GameObject>(world, ClassGameObject), Moved(moved), To(to)
        {
        }
        void Update(int dt) override
        {
            Counting<GameObject>::Update(dt);
            To->AddObject(Moved);
        }
        GameObject* Moved;
        SceneRoom* To;
    };
    // Each object joins its room right after the first, so the walk meets them newest first:
    // the mover, then `between`, `moved` and `last`.
    Counting<GameObject>* last = prop(Hall);
    Counting<GameObject>* moved = prop(Hall);
    Counting<GameObject>* between = prop(Hall);
    Mover* mover = place(new Mover(TheWorld, moved, Vault), Hall);
    ASSERT_EQ(mover->GetNext(), between);
    ASSERT_EQ(between->GetNext(), moved);
    tick();
    EXPECT_EQ(mover->Updates, 1);
    EXPECT_EQ(between->Updates, 1);
    EXPECT_EQ(moved->Updates, 0);
    EXPECT_EQ(moved->GetRoom(), Vault);
    EXPECT_EQ(last->Updates, 1);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 4);
}

// The walk takes a room's objects from its run while no link changes: after objects leave and
// join between ticks (the run is then made again), every object of the room is updated once a
// tick and none of those that left.
TEST_F(ObjectWalkTest, ARoomsObjectsAreUpdatedOnceATickAsTheyLeaveAndJoinBetweenTicks)
{
    std::vector<Counting<GameObject>*> props;
    for (int i = 0; i < 5; ++i)
        props.push_back(prop(Hall));
    tick();
    tick();
    Vault->AddObject(props[2]);
    Hall->RemoveObject(props[4]);
    Counting<GameObject>* late = prop(Hall);
    tick();
    const int expected[] = {3, 3, 2, 3, 2};
    for (std::size_t i = 0; i < props.size(); ++i)
        EXPECT_EQ(props[i]->Updates, expected[i]) << "object " << i;
    EXPECT_EQ(late->Updates, 1);
    EXPECT_EQ(Player->Updates, 3);
    EXPECT_EQ(Manager->GetObjectsUpdated(), 5);
}

// The walk takes the run's objects while no link changes and follows the links once one does:
// either way a room's objects are updated in list order, and an object that an earlier update
// took elsewhere is passed over from there on.
TEST_F(ObjectWalkTest, ARoomsObjectsAreUpdatedInListOrderBeforeAndAfterAnUpdateChangesTheLinks)
{
    class Logging : public Counting<GameObject>
    {
    public:
        Logging(World& world, std::vector<GameObject*>& log) : Counting<GameObject>(world, ClassGameObject), Log(log) {}
        void Update(int dt) override
        {
            Counting<GameObject>::Update(dt);
            Log.push_back(this);
            if (Moved)
                To->AddObject(Moved);
            Moved = nullptr;
        }
        std::vector<GameObject*>& Log;
        GameObject* Moved = nullptr;
        SceneRoom* To = nullptr;
    };
    std::vector<GameObject*> log;
    // Each joins right after the player, so the list order is the reverse of the placing.
    std::vector<Logging*> props(6);
    for (int i = 5; i >= 0; --i)
        props[static_cast<std::size_t>(i)] = place(new Logging(TheWorld, log), Hall);
    tick();
    const std::vector<GameObject*> unchanged(props.begin(), props.end());
    EXPECT_EQ(log, unchanged);
    // The second object takes the fourth to the vault: the walk passes it over.
    props[1]->Moved = props[3];
    props[1]->To = Vault;
    log.clear();
    tick();
    EXPECT_EQ(log, (std::vector<GameObject*>{props[0], props[1], props[2], props[4], props[5]}));
    // The third takes the last to the gallery after the walk read the fifth's link: the fifth
    // is the hall's last object now.
    props[2]->Moved = props[5];
    props[2]->To = Gallery;
    log.clear();
    tick();
    EXPECT_EQ(log, (std::vector<GameObject*>{props[0], props[1], props[2], props[4]}));
    EXPECT_EQ(props[5]->GetRoom(), Gallery);
    EXPECT_EQ(props[3]->Updates, 1);
}

TEST_F(ObjectWalkTest, WithoutAPlayerInARoomOnlyForceActivatedRoomsAndUnroomedObjectsUpdate)
{
    Hall->RemoveObject(Player);
    Counting<GameObject>* hall = prop(Hall);
    Counting<GameObject>* keeper = prop(Vault, objectFlag(11) | objectFlag(0));
    Counting<GameObject>* outside = prop(nullptr, objectFlag(12));
    TheWorld.CacheForceActivateRoomObjs();
    Scene->CreateUnroomedObjectsList(Manager.get());
    tick();
    EXPECT_EQ(hall->Updates, 0);
    EXPECT_EQ(keeper->Updates, 1);
    EXPECT_EQ(Manager->GetRoomsVisited(), 1);
    EXPECT_EQ(outside->Updates, 1);
    EXPECT_EQ(Player->Updates, 0);
}

TEST_F(ObjectWalkTest, TheSynchronisationWalkFollowsOpenPortalsTheCameraSees)
{
    Counting<GameObject>* hall = prop(Hall);
    Counting<GameObject>* gallery = prop(Gallery);
    Counting<GameObject>* vault = prop(Vault);
    const auto syncAll = [&] {
        for (GameObject* o : {static_cast<GameObject*>(hall), static_cast<GameObject*>(gallery),
                              static_cast<GameObject*>(vault)})
            o->NeedsSync();
    };
    // Down the corridor: the gallery and, through its off-centre doorway, the vault's side.
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1000))->setFarValue(20000);
    Eye->onRegisterSceneNode();
    syncAll();
    Manager->Synchronize3dObjects();
    EXPECT_EQ(hall->Syncs, 1);
    EXPECT_EQ(gallery->Syncs, 1);
    // Looking back at the hall's far wall: no portal is seen.
    rigCamera(vector3d<float>(0, 170, 700), vector3d<float>(0, 170, 0));
    Eye->onRegisterSceneNode();
    syncAll();
    Manager->Synchronize3dObjects();
    EXPECT_EQ(hall->Syncs, 2);
    EXPECT_EQ(gallery->Syncs, 1);
    // A closed portal is never followed.
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1000));
    Eye->onRegisterSceneNode();
    HallGallery.first->Close();
    syncAll();
    Manager->Synchronize3dObjects();
    EXPECT_EQ(hall->Syncs, 3);
    EXPECT_EQ(gallery->Syncs, 1);
    EXPECT_EQ(Manager->GetObjectsSynchronized(), 1);
}

} // namespace
} // namespace test
} // namespace tarn
