// Rooms and portals on the null driver: portal quads and their pairing, opening and closing,
// the room queries, object membership, rays against rooms and portals, and the limits.

#include <gtest/gtest.h>

#include "engine/scene/ISceneNode.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/world/World.h"
#include "tests/game/world/RoomFixture.h"

using namespace tarn::test;
using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

// A node of a given world box.
class BoxNode : public korin::scene::ISceneNode
{
public:
    explicit BoxNode(const aabbox3d<float>& box) : Box(box) {}
    void render(void*) override {}
    const aabbox3d<float>& getBoundingBox() const override { return Box; }

private:
    aabbox3d<float> Box;
};

class ListWorld : public World
{
public:
    GameObjectList* GetGameObjectList() const override { return &List; }
    mutable GameObjectList List;
};

std::vector<GameObject*> order(const GameObjectList& list)
{
    std::vector<GameObject*> out;
    for (GameObject* o = list.GetFirstObject(); o; o = o->GetNext())
        out.push_back(o);
    return out;
}

} // namespace

class SceneRoomTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms();
    }

    ScenePortal* portalOfBox(const aabbox3d<float>& box, SceneRoom* destination = nullptr)
    {
        auto* n = new BoxNode(box);
        Scene->getRootSceneNode()->addChild(n);
        n->drop();
        n->updateAbsolutePosition(false);
        return new ScenePortal(n, destination, Scene);
    }
};

TEST_F(SceneRoomTest, APortalQuadLiesAcrossTheLongerHorizontalExtent)
{
    struct Case
    {
        aabbox3d<float> box;
        vector3d<float> normal;
        vector3d<float> corners[4];
    } cases[] = {
        {aabbox3d<float>(0, 0, 0, 200, 300, 10), vector3d<float>(0, 0, 1),
         {{0, 0, 5}, {0, 300, 5}, {200, 300, 5}, {200, 0, 5}}},
        // Ties go to X.
        {aabbox3d<float>(0, 0, 0, 10, 300, 10), vector3d<float>(1, 0, 0),
         {{5, 0, 0}, {5, 300, 0}, {5, 300, 10}, {5, 0, 10}}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<ScenePortal> portal(portalOfBox(c.box));
        EXPECT_EQ(portal->GetNormal(), c.normal);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(portal->GetCorners()[k], c.corners[k]) << "corner " << k;
        EXPECT_EQ(portal->GetCenter(), (c.corners[0] + c.corners[2]) * 0.5f);
        EXPECT_TRUE(portal->IsOpen());
        EXPECT_EQ(portal->GetVisibilityMask(), -1);
    }
}

TEST_F(SceneRoomTest, LinkedPortalsPointIntoTheirRoomsAndTheirBoxesGrow)
{
    buildCorridor();
    ScenePortal* hallToGallery = HallGallery.first;
    ScenePortal* galleryToHall = HallGallery.second;
    EXPECT_EQ(hallToGallery->GetNormal(), vector3d<float>(0, 0, 1));
    EXPECT_EQ(galleryToHall->GetNormal(), vector3d<float>(0, 0, -1));
    EXPECT_EQ(GalleryVault.first->GetNormal(), vector3d<float>(0, 0, 1));
    EXPECT_EQ(hallToGallery->GetPartner(), galleryToHall);
    EXPECT_EQ(galleryToHall->GetPartner(), hallToGallery);
    // Back at the unsnapped centre, 200 wide in X and 250 high from the floor.
    EXPECT_EQ(hallToGallery->GetCenter(), vector3d<float>(0, 135, 800));
    const aabbox3d<float>& box = hallToGallery->GetBox();
    EXPECT_FLOAT_EQ(box.MaxEdge.Z - box.MinEdge.Z, 150.0f);
    EXPECT_FLOAT_EQ(box.MaxEdge.X - box.MinEdge.X, 250.0f);
    EXPECT_FLOAT_EQ(box.MaxEdge.Y - box.MinEdge.Y, 250.0f);
    EXPECT_FLOAT_EQ(GalleryVault.first->GetCenter().X, 300.0f);
}

TEST_F(SceneRoomTest, APortalThatFindsNeitherRoomStaysUnpairedOnItsSnappedCentre)
{
    buildCorridor();
    auto* map = new SceneRoomMap(*Scene);
    ASSERT_TRUE(map->LoadFromRooms(100));
    Scene->takeRoomMap(map);
    // Far from every room: no probe on either side finds the gallery or the vault.
    const aabbox3d<float> box(5030, 0, 5000, 5230, 250, 5010);
    std::unique_ptr<ScenePortal> a(portalOfBox(box, Vault)), b(portalOfBox(box, Gallery));
    const vector3d<float> centre = a->GetCenter();
    vector3d<float> snapped = centre;
    Scene->SnapBetweenRoomTiles(snapped, a->GetNormal());
    ASSERT_NE(snapped, centre);
    EXPECT_FALSE(ScenePortal::LinkPortals(*a, *b));
    EXPECT_EQ(a->GetPartner(), nullptr);
    EXPECT_EQ(b->GetPartner(), nullptr);
    EXPECT_EQ(a->GetNormal(), vector3d<float>(0, 0, 1)) << "the normal it was built with";
    EXPECT_EQ(a->GetCenter(), snapped);
    EXPECT_EQ(b->GetCenter(), snapped);
}

// A bypass portal's mask is sampled from its quad like any other's: behind the gallery's side
// wall, its rays to the gallery's doorways are all blocked.
TEST_F(SceneRoomTest, ABypassPortalsMaskFollowsTheRaysFromItsQuad)
{
    buildCorridor();
    ScenePortalBypass bypass(Gallery, Scene);
    bypass.MoveCenter(vector3d<float>(-600, 200, 1200));
    const int hidden = bypass.ComputeOtherRoomPortalMask();
    int expectedHidden = 0;
    std::int32_t expected = 0;
    for (int i = 0; i < Gallery->GetNumPortals(); ++i)
    {
        const ScenePortal* doorway = Gallery->GetPortals()[i];
        if (doorway->GetType() != ScenePortal::k_typePortal)
            continue;
        if (Gallery->ComputePortalVisibilityFrom(bypass, *doorway))
            expected |= 1 << i;
        else
            ++expectedHidden;
    }
    EXPECT_EQ(bypass.GetVisibilityMask(), expected);
    EXPECT_EQ(hidden, expectedHidden);
    EXPECT_EQ(expectedHidden, 2) << "both doorways behind the wall";
}

TEST_F(SceneRoomTest, ClosingReachesAnOpenPartnerAndOpeningStopsAtAnOpenPortal)
{
    buildCorridor();
    ScenePortal* a = HallGallery.first;
    ScenePortal* b = HallGallery.second;
    a->Close();
    EXPECT_FALSE(a->IsOpen());
    EXPECT_FALSE(b->IsOpen());
    b->Open();
    EXPECT_TRUE(a->IsOpen());

    // A portal closed before it was paired: its open partner's Open leaves it closed.
    const aabbox3d<float> box(0, 0, 0, 200, 300, 10);
    std::unique_ptr<ScenePortal> p(portalOfBox(box)), q(portalOfBox(box));
    q->Close();
    p->PairWithPortal(*q);
    q->PairWithPortal(*p);
    p->Open();
    EXPECT_FALSE(q->IsOpen());
    q->Open();
    EXPECT_TRUE(p->IsOpen());
    EXPECT_TRUE(q->IsOpen());
}

TEST_F(SceneRoomTest, RoomQueriesOverPlainAndBypassPortals)
{
    buildCorridor();
    Hall->AddPortal(new ScenePortalBypass(Vault, Scene));
    float d = -1;
    // The bypass portal's quad lies at the origin, nearer than the doorway: it is not a candidate.
    EXPECT_EQ(Hall->FindClosestPortal(vector3d<float>(0, 0, 0), d), HallGallery.first);
    EXPECT_FLOAT_EQ(d, 800.0f * 800.0f);
    EXPECT_EQ(Hall->PickPortal(vector3d<float>(0, 100, 790)), HallGallery.first);
    EXPECT_EQ(Hall->PickPortal(vector3d<float>(300, 100, 790)), nullptr);
    EXPECT_TRUE(Hall->IsAdjacent(Vault, 0)) << "bypass portals count";
    EXPECT_TRUE(Gallery->IsAdjacent(Hall, 0));
    EXPECT_FALSE(Vault->IsAdjacent(Hall, 0));
    EXPECT_TRUE(Vault->IsAdjacent(Hall, 1));
    EXPECT_FLOAT_EQ(HallGallery.first->GetDistanceSQFromPosition(vector3d<float>(150, 0, 700)), 100.0f * 100.0f + 50.0f * 50.0f);

    Scene->setActiveCamera(nullptr);
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1000));
    EXPECT_TRUE(HallGallery.first->IsFacingCamera());
    EXPECT_FALSE(HallGallery.second->IsFacingCamera());

    // Rooms of a point: the first room whose box holds it.
    EXPECT_EQ(Scene->PickRoom(vector3d<float>(0, 100, 400)), Hall);
    EXPECT_EQ(Scene->PickRoom(vector3d<float>(0, 100, 800)), Hall) << "the shared face belongs to the first room";
    EXPECT_EQ(Scene->PickRoom(vector3d<float>(0, 100, 5000)), nullptr);
    EXPECT_EQ(Scene->PickRoomByName("room_gal"), Gallery);
    EXPECT_EQ(Scene->GetGlobalBox(), aabbox3d<float>(-400, 0, 0, 400, 400, 2400));
    // A point moving through the doorway changes room; through the wall it does not.
    EXPECT_EQ(Scene->UpdateRoomByPortal(vector3d<float>(0, 100, 760), vector3d<float>(0, 100, 840), Hall), Gallery);
    EXPECT_EQ(Scene->UpdateRoomByPortal(vector3d<float>(300, 100, 760), vector3d<float>(300, 100, 840), Hall), Hall);
    EXPECT_EQ(Scene->UpdateRoomByPortal(vector3d<float>(0, 100, 840), vector3d<float>(0, 100, 760), Gallery), Hall);
    EXPECT_EQ(Scene->UpdateRoomByPortal(vector3d<float>(), vector3d<float>(0, 100, 1000), nullptr), Gallery);
}

TEST_F(SceneRoomTest, AHitCountsOnlyWithinTheSegmentFromBothEnds)
{
    buildCorridor();
    const ScenePortal* portal = HallGallery.first;
    struct Case
    {
        vector3d<float> start, end;
        bool hit;
        float distanceSQ;
    } cases[] = {
        {{0, 100, 700}, {0, 100, 900}, true, 100 * 100},
        {{0, 100, 900}, {0, 100, 700}, true, 100 * 100},
        // Ends short of the quad, and starts past it pointing away.
        {{0, 100, 700}, {0, 100, 790}, false, 0},
        {{0, 100, 810}, {0, 100, 870}, false, 0},
        // Beside the opening.
        {{150, 100, 700}, {150, 100, 900}, false, 0},
    };
    for (const Case& c : cases)
    {
        vector3d<float> point;
        float d = -1;
        korin::core::triangle3d<float> triangle;
        EXPECT_EQ(portal->GetIntersectionWithLine(korin::core::line3d<float>(c.start, c.end), point, d, triangle), c.hit)
            << c.start.Z << " → " << c.end.Z;
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(d, c.distanceSQ);
            EXPECT_FLOAT_EQ(point.Z, 800.0f);
        }
    }
}

TEST_F(SceneRoomTest, RaysMeetTheRoomsOwnMeshWithoutDrawing)
{
    LevelLayout layout = bdae::corridorLayout();
    LevelDetail crate;
    crate.room = "hall";
    crate.name = "crate_HD";
    crate.centre[0] = 200;
    crate.centre[1] = 50;
    crate.centre[2] = 300;
    layout.details.push_back(crate);
    ASSERT_NE(loadLevel(layout), nullptr);
    SceneRoom* hall = addRoom("room_hall");
    ASSERT_NE(hall->GetCollisionNode(), nullptr);
    EXPECT_STREQ(hall->GetCollisionNode()->getName(), "RoomCollision");
    // Without the high-detail flag the room's "HD" nodes are hidden.
    EXPECT_FALSE(node("crate_HD")->isVisible());
    EXPECT_TRUE(node("room_hall_mesh")->isVisible());

    float distance = -1;
    korin::core::triangle3d<float> triangle;
    vector3d<float> point;
    ASSERT_TRUE(hall->CollideRay(vector3d<float>(0, 100, 400), vector3d<float>(-1000, 0, 0), distance, triangle, point));
    EXPECT_NEAR(distance, 390.0f, 0.01f);
    EXPECT_NEAR(point.X, -390.0f, 0.01f);
    EXPECT_FALSE(hall->CollideRay(vector3d<float>(0, 100, 400), vector3d<float>(-300, 0, 0), distance, triangle, point))
        << "the segment carries its length";
    // Multi-room objects get no collision of their own when built as rooms of kind 1, and a
    // room without a collision node answers false.
    SceneRoom bare(nullptr, Scene);
    EXPECT_FALSE(bare.CollideRay(vector3d<float>(), vector3d<float>(1, 0, 0), distance, triangle, point));
    EXPECT_EQ(bare.GetBox(), aabbox3d<float>(-1, -1, -1, 1, 1, 1));
}

TEST_F(SceneRoomTest, RoomsKeepTheirObjectsTogetherInTheWorldList)
{
    buildCorridor();
    ListWorld world;
    Scene->Init(&world);
    GameObject* a1 = new GameObject();
    GameObject* b1 = new GameObject();
    GameObject* a2 = new GameObject();
    world.List.Add(a1);
    world.List.Add(b1);
    world.List.Add(a2);
    Hall->AddObject(a1);
    Gallery->AddObject(b1);
    Hall->AddObject(a2);
    EXPECT_EQ(order(world.List), (std::vector<GameObject*>{a1, a2, b1})) << "moved next to the room's first object";
    EXPECT_EQ(a2->GetRoom(), Hall);

    // Moving to another room: out of the hall (to the end of the list), then next to the
    // gallery's first object.
    Gallery->AddObject(a2);
    EXPECT_EQ(a2->GetRoom(), Gallery);
    EXPECT_EQ(order(world.List), (std::vector<GameObject*>{a1, b1, a2}));
    EXPECT_EQ(Gallery->GetFirst(), b1);

    // a1's next object (b1) is in the gallery: the hall is left without a first object.
    Hall->RemoveObject(a1);
    EXPECT_EQ(Hall->GetFirst(), nullptr);
    EXPECT_EQ(a1->GetRoom(), nullptr);
    // The gallery's first goes: its next object in the gallery takes over.
    Gallery->RemoveObject(b1);
    EXPECT_EQ(Gallery->GetFirst(), a2);

    // Border objects: an object stands in one opening at a time.
    HallGallery.first->AddObject(a1);
    GalleryVault.first->AddObject(a1);
    EXPECT_EQ(HallGallery.first->GetNumBorderObjects(), 0);
    EXPECT_EQ(a1->GetPortal(), GalleryVault.first);
    GalleryVault.first->RemoveObject(a1);
    EXPECT_EQ(a1->GetPortal(), nullptr);
    Scene->Init(nullptr);
}

TEST_F(SceneRoomTest, PortalsAndBorderObjectsBeyondTheMasksReachAreRefused)
{
    buildCorridor();
    for (int i = Vault->GetNumPortals(); i < SceneRoom::k_maxPortals; ++i)
        EXPECT_TRUE(Vault->AddPortal(new ScenePortalBypass(Hall, Scene)));
    EXPECT_FALSE(Vault->AddPortal(new ScenePortalBypass(Hall, Scene)));
    EXPECT_EQ(Vault->GetNumPortals(), 32);
    EXPECT_TRUE(Log.contains("at most 32 portals"));

    GameObjectList objects;
    for (int i = 0; i < 17; ++i)
        objects.Add(new GameObject());
    int accepted = 0;
    for (GameObject* o = objects.GetFirstObject(); o; o = o->GetNext())
        accepted += HallGallery.first->AddObject(o) ? 1 : 0;
    EXPECT_EQ(accepted, 16);
    EXPECT_EQ(objects.GetLastObject()->GetPortal(), nullptr);
    EXPECT_TRUE(Log.contains("at most 16 objects"));
    while (HallGallery.first->GetNumBorderObjects())
        HallGallery.first->RemoveObject(HallGallery.first->GetBorderObjects()[0]);
}
