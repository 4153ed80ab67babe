// Level objects in the rooms of the corridor level (hall, gallery, vault): the room and the
// doorway an object is registered in at load, and how it keeps its room as it moves.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/game/world/RoomFixture.h"

using namespace tarn::test;
using namespace tarn::test::game;
using korin::core::vector3d;
typedef vector3d<float> V3;

class ObjectRoomTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(4, 0, 70);
        constants.set(6, 49, 20);
        constants.set(6, 50, 40);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        startRooms();
        buildCorridor();
        Level = std::make_unique<ModelWorld>();
        Level->SetSceneManager(Scene);
        Scene->Init(Level.get());
    }
    void TearDown() override
    {
        // Rooms and portals forget their objects before the objects go.
        for (GameObject* object = list().GetFirstObject(); object; object = object->GetNext())
            object->PreDelete();
        Scene->Init(nullptr);
        Level.reset();
        RoomFixture::TearDown();
    }
    GameObjectManager& list() const { return *Level->GetGameObjectManager(); }
    Thing* add(const char* name, const V3& at, std::uint32_t flags = 0, int classId = ClassGameObject,
               GameObject* owner = nullptr)
    {
        auto* thing = new Thing(*Level, name, classId, owner);
        thing->SetPosition(at);
        thing->SetInitialFlags(flags);
        list().Add(thing);
        return thing;
    }

    std::unique_ptr<ModelWorld> Level;
};

TEST_F(ObjectRoomTest, AtLoadPropsAndZonesInADoorwayAreRegisteredInItsPortal)
{
    const V3 doorway(0.f, 50.f, 790.f);
    Thing* door = add("door", doorway);
    Thing* zone = add("zone", doorway, 0, ClassTriggerZone);
    Thing* moving = add("moving", doorway, static_cast<std::uint32_t>(objectFlag(2)));
    Thing* weapon = add("weapon", doorway, 0, ClassWeapon);
    Thing* crate = add("crate", V3(0.f, 50.f, 400.f));
    Thing* loose = add("loose", V3(0.f, 50.f, 400.f), static_cast<std::uint32_t>(objectFlag(12)));
    Thing* outside = add("outside", V3(5000.f, 50.f, 400.f));
    for (Thing* thing : {door, zone, moving, weapon, crate, loose, outside})
        thing->InitRoom();

    for (Thing* thing : {door, zone, moving, weapon, crate})
        EXPECT_EQ(thing->GetRoom(), Hall) << thing->GetName();
    EXPECT_EQ(loose->GetRoom(), nullptr);
    EXPECT_EQ(outside->GetRoom(), nullptr);
    EXPECT_EQ(door->GetPortal(), HallGallery.first);
    EXPECT_EQ(zone->GetPortal(), HallGallery.first);
    for (Thing* thing : {moving, weapon, crate})
        EXPECT_EQ(thing->GetPortal(), nullptr) << thing->GetName();
    // The room keeps its objects together in the list, from its first.
    GameObject* first = Hall->GetFirst();
    ASSERT_NE(first, nullptr);
    int run = 0;
    for (GameObject* o = first; o && o->GetRoom() == Hall; o = o->GetNext())
        ++run;
    EXPECT_EQ(run, 5);

    // Only the first initialisation registers in a portal: respawned in the doorway, no.
    Thing* late = add("late", V3(0.f, 50.f, 400.f));
    Level->SetClock(100, 80);
    late->Initialize();
    late->Unspawn(false);
    late->SetPosition(doorway);
    late->Respawn();
    EXPECT_EQ(late->GetRoom(), Hall);
    EXPECT_EQ(late->GetPortal(), nullptr);
}

TEST_F(ObjectRoomTest, AnObjectInADoorwayTakesTheRoomBeyondUnlessThePortalFacesTheCamera)
{
    Thing* door = add("door", V3(0.f, 50.f, 790.f));
    door->InitRoom();
    ASSERT_EQ(door->GetPortal(), HallGallery.first);

    rigCamera(V3(0.f, 170.f, 100.f), V3(0.f, 170.f, 1500.f));
    ASSERT_TRUE(HallGallery.first->IsFacingCamera());
    door->UpdateRoom(false);
    EXPECT_EQ(door->GetRoom(), Hall);
    EXPECT_EQ(door->GetPortal(), HallGallery.first);

    // Seen from the gallery the doorway leads into it: the object moves there, and over to
    // the partner portal.
    rigCamera(V3(0.f, 170.f, 1300.f), V3(0.f, 170.f, 100.f));
    ASSERT_FALSE(HallGallery.first->IsFacingCamera());
    door->UpdateRoom(false);
    EXPECT_EQ(door->GetRoom(), Gallery);
    EXPECT_EQ(door->GetPortal(), HallGallery.second);

    // Out of the doorway's box: out of the portal, the room kept.
    door->SetPosition(V3(0.f, 50.f, 1200.f));
    door->UpdateRoom(false);
    EXPECT_EQ(door->GetPortal(), nullptr);
    EXPECT_EQ(door->GetRoom(), Gallery);
}

TEST_F(ObjectRoomTest, MovingObjectsAndHeldItemsFollowTheirPositionOrTheirOwner)
{
    Thing* runner = add("runner", V3(0.f, 50.f, 400.f), static_cast<std::uint32_t>(objectFlag(2)));
    runner->InitRoom();
    runner->SetPosition(V3(0.f, 50.f, 2000.f));
    runner->UpdateRoom(false);
    EXPECT_EQ(runner->GetRoom(), Vault);
    // Outside every room it stays where it was.
    runner->SetPosition(V3(5000.f, 50.f, 2000.f));
    runner->UpdateRoom(false);
    EXPECT_EQ(runner->GetRoom(), Vault);

    Thing* rifle = add("rifle", V3(0.f, 50.f, 400.f), 0, ClassWeapon, runner);
    rifle->InitRoom();
    EXPECT_EQ(rifle->GetRoom(), Hall);
    rifle->UpdateRoom(false);
    EXPECT_EQ(rifle->GetRoom(), Vault);

    // A plain object outside a doorway does not look for a room; forced, it takes its owner's.
    Thing* prop = add("prop", V3(0.f, 50.f, 400.f), 0, ClassGameObject, runner);
    prop->InitRoom();
    prop->SetPosition(V3(0.f, 50.f, 1200.f));
    prop->UpdateRoom(false);
    EXPECT_EQ(prop->GetRoom(), Hall);
    prop->UpdateRoom(true);
    EXPECT_EQ(prop->GetRoom(), Vault);
    prop->ChangeRoom(Gallery);
    EXPECT_EQ(prop->GetRoom(), Gallery);
}

TEST_F(ObjectRoomTest, TriggersAndActivationWakeTheRoom)
{
    Thing* lever = add("lever", V3(0.f, 50.f, 1200.f));
    lever->InitRoom();
    ASSERT_EQ(lever->GetRoom(), Gallery);
    Thing* user = add("user", V3(0.f, 50.f, 400.f));
    for (const int id : {3, 40})
    {
        Gallery->Desactivate();
        lever->Trigger(user, id, nullptr);
        EXPECT_TRUE(Gallery->IsActive()) << id;
        EXPECT_EQ(lever->GetUser(), user) << id;
    }
    EXPECT_TRUE(lever->Triggered(3));
    Gallery->Desactivate();
    lever->Activate(user, true);
    EXPECT_TRUE(Gallery->IsActive());
    // Already active: the room is left as it is.
    Gallery->Desactivate();
    lever->Activate(user, true);
    EXPECT_FALSE(Gallery->IsActive());
}
