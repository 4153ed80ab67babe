// The room walk on the null driver: which rooms and nodes a frame registers, through which
// portals, in which layer, and how a portal narrows the view.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/ICameraSceneNode.h"
#include "game/objects/GameObject.h"
#include "tests/game/world/RoomFixture.h"

using namespace tarn::test;
using korin::core::vector3d;

// Drives the scene manager's room walk over levels built by hand and checks what each frame
// registers. The tests add rooms and doorways, place the rig camera, and let walk() run one
// registration whose entries the recording scene keeps, to be read back by name, count, order or
// layer. The portal test leaves the walk out and narrows a view frustum directly. The camera's
// room carries over from one walk to the next, so a test calls ResetCameraRoom() where a position
// must be judged afresh. Geometry recurs: the hall's doorway to the gallery stands at z 800, from
// x −100 to 100.
class RoomWalk : public RoomFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, since it loads the constants and puts the level's shaders in place
        // before a scene exists. startRooms() gets no driver maker and so falls back to the null
        // driver.
        RoomFixture::SetUp();
        startRooms();
    }

    // The frame's registration from a camera of the rig at `eye` looking at `at`.
    void walk(const vector3d<float>& eye, const vector3d<float>& at)
    {
        // rigCamera() has already registered the eye once, but before this far value was set. The
        // second onRegisterSceneNode() lets the camera take it up before the walk uses its view.
        rigCamera(eye, at)->setFarValue(20000);
        Eye->onRegisterSceneNode();
        // Placing the camera may leave entries of its own, so the record is emptied last and holds
        // this one walk only.
        Scene->Registered.clear();
        Scene->registerSceneNodes();
    }

    // The camera's portal frustum from `eye` looking at `at`.
    SPortalViewFrustum frustumFrom(const vector3d<float>& eye, const vector3d<float>& at)
    {
        rigCamera(eye, at);
        Eye->onRegisterSceneNode();
        return SPortalViewFrustum(*Eye->getViewFrustum());
    }

    // Compares the near, left and right planes alone. The comparison is exact, without tolerance,
    // because a frustum that was not narrowed must still equal the copy it was made from.
    static bool samePlanes(const SPortalViewFrustum& a, const SPortalViewFrustum& b)
    {
        for (int i = 0; i < 3; ++i)
            if (!(a.planes[i].Normal == b.planes[i].Normal) || a.planes[i].D != b.planes[i].D)
                return false;
        return true;
    }
};

// Each case gives an eye and a target, then whether the portal is seen and whether the frustum
// stays as it was. Seen and unchanged go together when the doorway fills the view: from z 720 its
// edges lie 100 aside at a depth of 80, a slope of 1.25. From z 100 the slope is 100 / 700, about
// 0.14, so the doorway lies inside the view and the side planes move in.
TEST_F(RoomWalk, APortalIsSeenOrNotByWhereItsCornersLie)
{
    buildCorridor();
    // The half of the pair that leads from hall to gallery. A portal works one way: an eye at z
    // 1200 faces the same doorway from the gallery and still gets false.
    ScenePortal* toGallery = HallGallery.first;
    struct Case
    {
        const char* what;
        vector3d<float> eye, at;
        bool visible;
        bool frustumUnchanged;
    } cases[] = {
        {"standing in the doorway, looking back", {0, 170, 800}, {0, 170, 0}, true, true},
        {"the doorway wholly behind", {0, 170, 400}, {0, 170, 0}, false, true},
        {"seen from its front side", {0, 170, 1200}, {0, 170, 700}, false, true},
        {"close enough to span the view", {0, 170, 720}, {0, 170, 1500}, true, true},
        {"far enough to lie inside the view", {0, 170, 100}, {0, 170, 1500}, true, false},
    };
    for (const Case& c : cases)
    {
        const SPortalViewFrustum view = frustumFrom(c.eye, c.at);
        // IntersectViewFrustum() narrows its argument in place, so the untouched view is kept
        // beside it for comparison.
        SPortalViewFrustum narrowed = view;
        EXPECT_EQ(toGallery->IntersectViewFrustum(narrowed), c.visible) << c.what;
        EXPECT_EQ(samePlanes(view, narrowed), c.frustumUnchanged) << c.what;
        EXPECT_TRUE(narrowed.planes[0].Normal == view.planes[0].Normal) << "the near plane never changes: " << c.what;
    }

    // Narrowed: the side planes go through the camera and the doorway's edges, the left one
    // through the edge that projects leftmost (+X, looking along +Z), their normals out of
    // the view (the doorway's middle is inside both).
    const vector3d<float> eye(0, 170, 100);
    SPortalViewFrustum narrowed = frustumFrom(eye, vector3d<float>(0, 170, 1500));
    ASSERT_TRUE(toGallery->IntersectViewFrustum(narrowed));
    const korin::core::plane3d<float>& left = narrowed.planes[SPortalViewFrustum::k_left];
    const korin::core::plane3d<float>& right = narrowed.planes[SPortalViewFrustum::k_right];
    for (const korin::core::plane3d<float>* side : {&left, &right})
    {
        // A distance of zero puts the eye on the plane. The doorway's middle gives a negative
        // distance, which is the inner side for both planes.
        EXPECT_NEAR(side->getDistanceTo(eye), 0, 0.01);
        EXPECT_LT(side->getDistanceTo(vector3d<float>(0, 135, 800)), 0);
    }
    // The eye and two heights on one door post are three points that fix the whole plane, so it
    // can't merely touch the post at one height.
    EXPECT_NEAR(left.getDistanceTo(vector3d<float>(100, 10, 800)), 0, 0.01);
    EXPECT_NEAR(left.getDistanceTo(vector3d<float>(100, 260, 800)), 0, 0.01);
    EXPECT_NEAR(right.getDistanceTo(vector3d<float>(-100, 10, 800)), 0, 0.01);
    // 50 units beyond each post, still at the doorway's depth, the distance turns positive:
    // outside the narrowed view.
    EXPECT_GT(left.getDistanceTo(vector3d<float>(150, 135, 800)), 0);
    EXPECT_GT(right.getDistanceTo(vector3d<float>(-150, 135, 800)), 0);
    // The two 35² terms cancel and leave 490000, the square of the 700 units from z 100 to z 800.
    // The 35 units between the eye's height of 170 and the doorway's middle at 135 add nothing.
    EXPECT_FLOAT_EQ(toGallery->GetCameraDistanceSQ(), 700.0f * 700.0f - 35.0f * 35.0f + 35.0f * 35.0f);
}

// The slanted case aims through the first doorway: from x −100 towards x 300, the line of sight
// passes z 800 at about −100 + 400 × 700 / 1500 = 87, inside the post at 100. The straight view
// passes the same doorway but is expected to miss the vault.
TEST_F(RoomWalk, OnlyRoomsSeenThroughOpenPortalsAreRegistered)
{
    buildCorridor();
    struct Case
    {
        const char* what;
        vector3d<float> eye, at;
        bool close;
        int hall, gallery, vault;
    } cases[] = {
        {"down the corridor", {0, 170, 100}, {0, 170, 1500}, false, 1, 1, 0},
        {"through both doorways", {-100, 170, 100}, {300, 170, 1600}, false, 1, 1, 1},
        {"at the back wall", {0, 170, 400}, {0, 170, 0}, false, 1, 0, 0},
        {"the doorway closed", {0, 170, 100}, {0, 170, 1500}, true, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        if (c.close)
            HallGallery.first->Close();
        // Without the reset the room would carry over from the case before, instead of being found
        // from this case's eye.
        Scene->ResetCameraRoom();
        walk(c.eye, c.at);
        EXPECT_EQ(Scene->GetCameraRoom(), Hall) << c.what;
        // A room's mesh makes several entries, one for each material, so the count is reduced to 0
        // or 1 to match the table and the sum of rooms drawn below.
        EXPECT_EQ(Scene->count("room_hall_mesh") > 0 ? 1 : 0, c.hall) << c.what;
        EXPECT_EQ(Scene->count("room_gallery_mesh") > 0 ? 1 : 0, c.gallery) << c.what;
        EXPECT_EQ(Scene->count("room_vault_mesh") > 0 ? 1 : 0, c.vault) << c.what;
        EXPECT_EQ(Scene->GetRoomsDrawn(), c.hall + c.gallery + c.vault) << c.what;
        EXPECT_EQ(Scene->GetCameraRigNode(), Rig);
        // Reopened after every case, so that a closed doorway can't leak into a case added later.
        HallGallery.first->Open();
    }
}

TEST_F(RoomWalk, EachRoomOnceThroughTheFirstChainEvenInACycle)
{
    // r0c0 → r1c0 → r1c1 → r0c1 → r0c0: two chains reach r1c1, and the portals close a cycle.
    // The doorways lie near the rooms' shared corner, so that all are seen from r0c0.
    LevelLayout layout = bdae::gridLayout(2);
    // The loop below indexes both the doorways and the four centres, so a layout of another size
    // must stop the test here.
    ASSERT_EQ(layout.doorways.size(), 4u);
    const float centres[4] = {700, 700, 900, 900};
    for (std::size_t i = 0; i < 4; ++i)
    {
        layout.doorways[i].centred = false;
        layout.doorways[i].centre = centres[i];
    }
    ASSERT_NE(loadLevel(layout), nullptr);
    SceneRoom* a = addRoom("room_r0c0");
    SceneRoom* b = addRoom("room_r1c0");
    SceneRoom* c = addRoom("room_r0c1");
    SceneRoom* d = addRoom("room_r1c1");
    // The order of these calls sets the order of each room's portals, and the expected sequence
    // depends on it. The walk goes deep first: from a into b, on into d, and c comes last. A walk
    // by breadth would give a, b, c, d.
    addDoorway(a, b, "portal_r0c0_r1c0");
    addDoorway(a, c, "portal_r0c0_r0c1");
    addDoorway(b, d, "portal_r1c0_r1c1");
    addDoorway(c, d, "portal_r0c1_r1c1");
    // From near the corner of r0c0 towards r1c1, every doorway in view.
    walk(vector3d<float>(700, 170, 700), vector3d<float>(1200, 170, 1200));
    ASSERT_EQ(Scene->GetRoomsDrawn(), 4);
    std::vector<std::string> order;
    // Only neighbouring repeats are merged, which folds a mesh's two materials into one name. A
    // room registered again later would still show up as an extra name.
    for (const RecordingScene::Entry& e : Scene->Registered)
        if (e.name.rfind("room_", 0) == 0 && (order.empty() || order.back() != e.name))
            order.push_back(e.name);
    EXPECT_EQ(order, (std::vector<std::string>{"room_r0c0_mesh", "room_r1c0_mesh", "room_r1c1_mesh", "room_r0c1_mesh"}));
    // If the second chain registered r1c1 again, its count would be 4.
    for (const char* mesh : {"room_r0c0_mesh", "room_r1c0_mesh", "room_r1c1_mesh", "room_r0c1_mesh"})
        EXPECT_EQ(Scene->count(mesh), 2) << mesh << ": once, with its two materials";
    EXPECT_TRUE(d->WasRendered(Scene->GetFrameId()));
    EXPECT_TRUE(a->IsActive());
}

// The pipe is put 7000 units, then 3000 units, down the view from the eye at z 100. The two
// distances fall on either side of the limit for the far layer.
TEST_F(RoomWalk, AFarMultiRoomObjectGoesToTheFarLayer)
{
    LevelLayout layout = bdae::corridorLayout();
    layout.multis.push_back({"hall", "gallery"});
    struct Case
    {
        float z;
        int layer;
    } cases[] = {{7100, CustomSceneManager::k_layerFar}, {3100, CustomSceneManager::k_layerNone}};
    for (const Case& c : cases)
    {
        Scene->clear();
        Scene->Init(nullptr);
        // Clearing the scene released the rig and its eye along with the tree. A null Rig makes
        // rigCamera() build both anew instead of moving nodes that are gone.
        Rig = nullptr;
        ASSERT_NE(loadLevel(layout), nullptr);
        Hall = addRoom("room_hall");
        korin::scene::ISceneNode* pipe = node("multi_hall_gallery");
        ASSERT_NE(pipe, nullptr);
        // The move must come before addRoom(), which fits the box from the node's absolute
        // position and its meshes as they stand at that moment.
        pipe->setPosition(vector3d<float>(0, 310, c.z));
        pipe->updateAbsolutePosition(false);
        pipe->onAnimate(0);
        SceneRoom* multi = addRoom("multi_hall_gallery", true);
        // Listed in the hall because the camera stands there, and a bypass is followed from the
        // camera's room alone.
        Hall->AddPortal(new ScenePortalBypass(multi, Scene));
        walk(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
        const RecordingScene::Entry* entry = Scene->find("multi_hall_gallery");
        ASSERT_NE(entry, nullptr) << c.z;
        EXPECT_EQ(entry->layer, c.layer) << c.z;
        EXPECT_EQ(Scene->GetCurrentSpecialLayer(), CustomSceneManager::k_layerNone);
        // The walk queues entries but nothing here draws them, so the layer is emptied by hand
        // before the next case clears the scene they came from.
        Scene->clearSpecialLayerSolid(0);
        Scene->clearSpecialLayerTrans(0);
    }
}

TEST_F(RoomWalk, ABypassPortalIsFollowedOnlyFromTheCameraRoom)
{
    LevelLayout layout = bdae::corridorLayout();
    layout.multis.push_back({"gallery", "vault"});
    ASSERT_NE(loadLevel(layout), nullptr);
    Hall = addRoom("room_hall");
    Gallery = addRoom("room_gallery");
    Vault = addRoom("room_vault");
    SceneRoom* multi = addRoom("multi_gallery_vault", true);
    HallGallery = addDoorway(Hall, Gallery, "portal_hall_gallery");
    // The only portal to the pipe. The vault gets no doorway in this test, so no other chain can
    // bring the pipe in.
    Gallery->AddPortal(new ScenePortalBypass(multi, Scene));
    // A pipe seen from the hall through the doorway: its room is the gallery's bypass.
    walk(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
    EXPECT_GT(Scene->count("room_gallery_mesh"), 0);
    EXPECT_EQ(Scene->count("multi_gallery_vault"), 0);
    Scene->ResetCameraRoom();
    walk(vector3d<float>(0, 170, 1000), vector3d<float>(0, 170, 1500));
    EXPECT_EQ(Scene->GetCameraRoom(), Gallery);
    EXPECT_GT(Scene->count("multi_gallery_vault"), 0);
}

TEST_F(RoomWalk, ACameraRightUnderTheRootHasNoRigAndTheWholeTreeIsWalked)
{
    buildCorridor();
    // The doorway closed, the room walk sees the hall alone.
    HallGallery.first->Close();
    // The control: same position and target as the loose camera below, but under the rig, so the
    // closed doorway hides the vault.
    walk(vector3d<float>(0, 170, 400), vector3d<float>(0, 170, 1500));
    EXPECT_EQ(Scene->count("room_vault_mesh"), 0);
    auto* loose = new korin::scene::CCameraSceneNode(-1, vector3d<float>(0, 170, 400), vector3d<float>(0, 170, 1500));
    Scene->getRootSceneNode()->addChild(loose);
    // The root holds its own reference after addChild(), so the one from new is given up and the
    // tree owns the camera.
    loose->drop();
    loose->setFarValue(20000);
    loose->updateAbsolutePosition(false);
    Scene->setActiveCamera(loose);
    loose->onRegisterSceneNode();
    Scene->Registered.clear();
    Scene->registerSceneNodes();
    EXPECT_EQ(Scene->GetCameraRigNode(), nullptr);
    EXPECT_GT(Scene->count("room_vault_mesh"), 0) << "the engine walk took the whole tree";
}

TEST_F(RoomWalk, WithoutARoomEveryChildOfTheRootIsRegistered)
{
    buildCorridor();
    // At x 5000 the eye is outside every room's box, so no room can be found.
    walk(vector3d<float>(5000, 170, 400), vector3d<float>(0, 170, 400));
    EXPECT_EQ(Scene->GetCameraRoom(), nullptr);
    EXPECT_GT(Scene->count("room_hall_mesh"), 0);
    EXPECT_GT(Scene->count("room_vault_mesh"), 0);
    // Walking into the hall through its wall finds it by the room boxes; then only doorways
    // change rooms.
    walk(vector3d<float>(0, 170, 400), vector3d<float>(0, 170, 1500));
    EXPECT_EQ(Scene->GetCameraRoom(), Hall);
    // No reset here: the step from z 400 to z 1000 at x 0 has to cross the doorway at z 800 for
    // the room to change.
    walk(vector3d<float>(0, 170, 1000), vector3d<float>(0, 170, 1500));
    EXPECT_EQ(Scene->GetCameraRoom(), Gallery) << "through the doorway";
    walk(vector3d<float>(-300, 170, 1800), vector3d<float>(-300, 170, 2300));
    EXPECT_EQ(Scene->GetCameraRoom(), Gallery) << "through a wall the room stays";
    EXPECT_STREQ(Scene->GetCameraRoomName(), "room_gallery");
    Scene->ResetCameraRoom();
    EXPECT_STREQ(Scene->GetCameraRoomName(), "");
    // Without an active camera nothing is registered, but the frame is counted.
    const int frame = Scene->GetFrameId();
    Scene->setActiveCamera(nullptr);
    Scene->Registered.clear();
    Scene->registerSceneNodes();
    EXPECT_TRUE(Scene->Registered.empty());
    EXPECT_EQ(Scene->GetFrameId(), frame + 1);
}

namespace {

// An object of the level as the walk sees it: whether it is drawn, its 3D object, and how
// often it was told it was registered.
class ObjectDouble : public GameObject
{
public:
    bool ShouldRender() const override { return Render; }
    SceneObject* GetSceneObject() const override { return Object; }
    // Counts calls rather than setting a flag, so an object registered twice in a frame would fail
    // the test.
    void OnRegisteredForRendering() override { ++Registered; }

    bool Render = true;
    SceneObject* Object = nullptr;
    int Registered = 0;
};

} // namespace

TEST_F(RoomWalk, ObjectsAreRegisteredWithTheirRoomOrAlways)
{
    buildCorridor();
    // Hangs each figure straight under the root, not under a room's node. Which room it belongs to
    // is decided by AddObject() alone.
    const auto placed = [&](const vector3d<float>& at) {
        SceneObject* figure = make(Ids.figure);
        EXPECT_NE(figure->GetRootNode(), nullptr);
        Scene->getRootSceneNode()->addChild(figure->GetRootNode());
        figure->GetRootNode()->setPosition(at);
        figure->GetRootNode()->updateAbsolutePosition(false);
        return figure;
    };
    ObjectDouble inHall, inVault, loose, hidden;
    inHall.Object = placed(vector3d<float>(0, 10, 600));
    inVault.Object = placed(vector3d<float>(0, 10, 2000));
    // This figure and the hidden one stand in the hall like inHall, so the different results come
    // from the list they are in and from ShouldRender(), not from where they are.
    loose.Object = placed(vector3d<float>(100, 10, 600));
    hidden.Object = placed(vector3d<float>(-100, 10, 600));
    hidden.Render = false;
    Hall->AddObject(&inHall);
    Hall->AddObject(&hidden);
    Vault->AddObject(&inVault);
    Scene->AddUnroomedObject(&loose);
    walk(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
    EXPECT_EQ(inHall.Registered, 1);
    EXPECT_EQ(loose.Registered, 1) << "drawn whatever the room";
    EXPECT_EQ(inVault.Registered, 0) << "its room is not seen";
    EXPECT_EQ(hidden.Registered, 0);
    // The doubles live on the stack while the rooms last until TearDown(), so the rooms must let
    // go of their pointers first.
    Hall->RemoveObject(&hidden);
    Hall->RemoveObject(&inHall);
    Vault->RemoveObject(&inVault);
}

TEST_F(RoomWalk, WithThePortalDebugFlagTheFollowedPortalsAreOutlined)
{
    buildCorridor();
    App->SetPortalDebug(true);
    walk(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1500));
    // Switched off before the first assertion, because a failing ASSERT leaves the test at once
    // and would skip it.
    App->SetPortalDebug(false);
    // One doorway followed: its four edges and its box.
    const std::vector<CustomSceneManager::SDebugListItem>& queued = Scene->GetDebugQueue3D();
    // Four edges and one box. The exact size also guards the indexing below, and a second followed
    // doorway would give 10.
    ASSERT_EQ(queued.size(), 5u);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(queued[static_cast<std::size_t>(k)].kind, CustomSceneManager::SDebugListItem::k_line);
        EXPECT_EQ(queued[static_cast<std::size_t>(k)].colour.color, 0xFF00FF00u);
    }
    EXPECT_EQ(queued[4].kind, CustomSceneManager::SDebugListItem::k_box);
    EXPECT_EQ(queued[4].colour.color, 0xFF007F00u);
}
