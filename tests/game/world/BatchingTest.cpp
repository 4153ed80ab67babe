// The level's batch through the OpenGL ES 2 driver on a headless context (the engine batches
// what its materials can draw): segment groups along the node chains, rooms without
// geometry, hidden muzzle nodes, group boxes, the walk's segment registration, glow flags
// and the rooms' collision through the batch's oct-trees.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene/COctTreeTriangleSelector.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/IRenderTarget.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/CustomOctTreeTriangleSelector.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneRoomMap.h"
#include "game/world/World.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/RoomFileWriter.h"

using namespace tarn::test;
using korin::core::aabbox3d;
using korin::core::triangle3d;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {
// startRooms takes this function instead of a finished driver, because the driver can only be
// created once there is a device to pass in.
korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }
} // namespace

// Adds an OpenGL ES 2 context to the room fixture, so that batches are compiled and registered by
// a driver that really draws. Tests call buildLevel() and then compile the batch themselves, since
// several of them need to look at the rooms before that step.
class BatchingTest : public RoomFixture
{
protected:
    // The context has to be open before startRooms creates the driver, which needs a current
    // context for its GL calls. GTEST_SKIP returns from this function only, so without a context
    // no driver or scene is started, and a derived SetUp must check IsSkipped() before it touches
    // them.
    void SetUp() override
    {
        RoomFixture::SetUp();
        if (!GL.open(64, 64))
            GTEST_SKIP() << GL.failure();
        startRooms(makeGLES2);
    }

    // Takes things down in reverse order: what the base fixture holds goes while the context is
    // still open, and the context closes last. GoogleTest calls this after a skipped SetUp too, so
    // it also runs when open() failed.
    void TearDown() override
    {
        RoomFixture::TearDown();
        GL.close();
    }

    GLContext GL;

    void buildLevel()
    {
        ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
        // getChildren() hands out const nodes while fitBox changes them, hence the cast. The boxes
        // are fitted before CreateRooms and CreatePortals see the nodes.
        for (const ISceneNode& child : Level->getChildren())
            fitBox(const_cast<ISceneNode*>(&child));
        Scene->CreateRooms(Level);
        Scene->CreatePortals(Level);
        // An empty room: no geometry, no segment.
        auto* bare = new korin::scene::CEmptySceneNode();
        bare->setName("room_zz");
        Scene->getRootSceneNode()->addChild(bare);
        // The parent holds its own reference after addChild, so dropping the creator's reference
        // leaves the node owned by the scene. The pointer stays usable below for that reason.
        bare->drop();
        Scene->AddRoom(new SceneRoom(bare, Scene));
    }
};

// Checks the groups from three sides: upwards from one mesh to the root, downwards over the whole
// tree, and against the batch's own segment count. Together they show that a node's group covers
// its whole subtree without gaps or repeats.
TEST_F(BatchingTest, SegmentsAreListedAlongTheNodeChainAndBoxesAreTheirUnion)
{
    buildLevel();
    SceneRoom* hall = Scene->PickRoomByName("room_hall");
    ISceneNode* mesh = Scene->getSceneNodeFromName("room_hall_mesh", Scene->getRootSceneNode());
    ASSERT_TRUE(hall && mesh);
    Scene->CompileBatch();
    ManualBatchSceneNode* batch = Scene->GetMainBatchNode();
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(Scene->GetFarBatchNode(), nullptr);
    EXPECT_STREQ(batch->getName(), "RoomBatch");
    EXPECT_STREQ(Scene->GetFarBatchNode()->getName(), "RoomBatchInstance");

    BatchSegmentGroup* meshGroup = batch->GetSegmentGroup(mesh);
    ASSERT_NE(meshGroup, nullptr);
    ASSERT_FALSE(meshGroup->segmentIds.empty());
    // Starts at the parent, as the mesh's own group is the reference. Each ancestor up to the
    // scene root must have a group, and that group must contain every id of the mesh.
    for (ISceneNode* n = mesh->getParent(); n; n = n->getParent())
    {
        BatchSegmentGroup* group = batch->GetSegmentGroup(n);
        ASSERT_NE(group, nullptr) << n->getName();
        for (std::uintptr_t id : meshGroup->segmentIds)
            EXPECT_NE(std::find(group->segmentIds.begin(), group->segmentIds.end(), id), group->segmentIds.end());
    }
    // Every group lists its segments in the order the compile produced them; the scene root's
    // lists them all.
    for (ISceneNode* n = mesh; n; n = n->getParent())
    {
        const auto ids = batch->GetSegmentGroup(n)->segmentIds;
        // Sorted and without equal neighbours means strictly ascending. The std::includes check
        // further down also relies on ascending ids.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()) && std::adjacent_find(ids.begin(), ids.end()) == ids.end())
            << n->getName();
    }
    // Any node's segments are in the groups of all its ancestors, and no segment is listed
    // twice across the children of one node.
    std::size_t grouped = 0;
    // An explicit stack replaces recursion. The order of the visits doesn't matter, because each
    // node is checked against its direct children only.
    std::vector<const ISceneNode*> pending{Scene->getRootSceneNode()};
    while (!pending.empty())
    {
        const ISceneNode* n = pending.back();
        pending.pop_back();
        std::vector<std::uintptr_t> children;
        for (const ISceneNode& child : n->getChildren())
        {
            pending.push_back(&child);
            // A child without geometry below it has no group and adds nothing, but it has already
            // been pushed and is still visited.
            if (const BatchSegmentGroup* group = batch->GetSegmentGroup(&child))
                children.insert(children.end(), group->segmentIds.begin(), group->segmentIds.end());
        }
        const BatchSegmentGroup* group = batch->GetSegmentGroup(n);
        if (!group)
            continue;
        ++grouped;
        // The ids were appended child by child, so they need sorting before equal ones become
        // neighbours. Children listing {0, 2} and {1, 2} give 0, 1, 2, 2, and the repeated 2 is
        // found.
        std::sort(children.begin(), children.end());
        EXPECT_TRUE(std::adjacent_find(children.begin(), children.end()) == children.end()) << n->getName();
        // A subset is enough here, not equality: a node may have segments of its own besides those
        // of its children.
        EXPECT_TRUE(std::includes(group->segmentIds.begin(), group->segmentIds.end(), children.begin(), children.end()))
            << n->getName();
    }
    // The walk met as many groups as the batch holds, so no group belongs to a node outside the
    // scene tree.
    EXPECT_EQ(grouped, batch->GetGroupCount());
    const auto all = batch->GetSegmentGroup(Scene->getRootSceneNode())->segmentIds;
    // With equal sizes and id k at position k, the root lists the ids 0 to count - 1, each exactly
    // once.
    ASSERT_EQ(all.size(), batch->getBatchMesh()->getSegmentCount());
    for (std::size_t k = 0; k < all.size(); ++k)
        EXPECT_EQ(all[k], k);
    // The same object is expected, not an equal copy: the room points at the group the batch keeps
    // for its node.
    EXPECT_EQ(hall->GetSegmentGroup(), batch->GetSegmentGroup(hall->GetSceneNode()));
    SceneRoom* bare = Scene->PickRoomByName("room_zz");
    EXPECT_EQ(bare->GetSegmentGroup(), nullptr) << "no geometry, no group";

    // The union begins with a real segment box, because a default box could bring in corners that
    // no segment has. Adding the first box again in the loop changes nothing.
    aabbox3d<float> expected = batch->GetSegmentBoundingBox(meshGroup->segmentIds[0]);
    for (std::uintptr_t id : meshGroup->segmentIds)
        expected.addInternalBox(batch->GetSegmentBoundingBox(id));
    EXPECT_EQ(meshGroup->box, expected);
    EXPECT_NEAR(hall->GetSegmentGroup()->box.MinEdge.X, -400, 1);
    EXPECT_NEAR(hall->GetSegmentGroup()->box.MaxEdge.Z, 800, 1);
    // A group computes its box again from the batch; without segments it is the origin.
    BatchSegmentGroup copy = *meshGroup;
    // The copy starts with a wrong box, so the comparison only holds if the box is computed anew
    // from the segment ids.
    copy.box = aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    copy.ComputeBoundingBox(*batch);
    EXPECT_EQ(copy.box, expected);
    BatchSegmentGroup empty;
    empty.ComputeBoundingBox(*batch);
    EXPECT_EQ(empty.box, aabbox3d<float>(0, 0, 0, 0, 0, 0));

    // Glow flags exist for the solid batches only, numbered from 1.
    EXPECT_EQ(batch->GetGlowFlagCount(), batch->getSolidBatchCount());
    // Tries one valid number and the two just outside the range 1 to count. Setting those two must
    // have no effect, and reading them must give false.
    batch->SetGlow(1, true);
    batch->SetGlow(0, true);
    batch->SetGlow(static_cast<std::uint32_t>(batch->GetGlowFlagCount() + 1), true);
    EXPECT_TRUE(batch->GetGlow(1));
    EXPECT_FALSE(batch->GetGlow(0));
    EXPECT_FALSE(batch->GetGlow(static_cast<std::uint32_t>(batch->GetGlowFlagCount() + 1)));
}

// The two names that begin with "muzzle" are hidden. "amuzzle" contains the word but doesn't begin
// with it and stays visible, so a plain substring search would fail this test.
TEST_F(BatchingTest, MuzzleNodesAreHiddenBeforeBatching)
{
    auto* root = new korin::scene::CEmptySceneNode();
    Scene->getRootSceneNode()->addChild(root);
    root->drop();
    for (const char* name : {"muzzle_flash", "muzzle", "gun", "amuzzle"})
    {
        auto* n = new korin::scene::CEmptySceneNode();
        n->setName(name);
        root->addChild(n);
        n->drop();
    }
    HideAnnoyingNodesBeforeBatching(root);
    EXPECT_FALSE(Scene->getSceneNodeFromName("muzzle_flash", root)->isVisible());
    EXPECT_FALSE(Scene->getSceneNodeFromName("muzzle", root)->isVisible());
    EXPECT_TRUE(Scene->getSceneNodeFromName("gun", root)->isVisible());
    EXPECT_TRUE(Scene->getSceneNodeFromName("amuzzle", root)->isVisible());
}

// Casts the same rays twice, first against oct-trees built from the rooms' own meshes, then
// through the rooms once their nodes are gone. Hit or miss must agree for each ray, and the hit
// points must be close together.
TEST_F(BatchingTest, RaysThroughTheBatchedRoomsMeetTheSameWalls)
{
    // As in the game: with a drawing driver a room gets its collision from the batch.
    App->drawWith(Scene->getVideoDriver());
    buildLevel();
    // The fixed seed repeats the same sequence on every run with one library, so a failing ray
    // index can be looked up again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-380, 380), y(20, 380), z(20, 2380);
    struct Ray
    {
        vector3d<float> from, direction;
        bool hit;
        vector3d<float> point;
    };
    // Keeps each ray with its reference answer. The second pass reads the rays from here instead
    // of drawing new random numbers, which would give different rays.
    std::vector<Ray> rays;
    SceneRoom* rooms[3] = {Scene->PickRoomByName("room_hall"), Scene->PickRoomByName("room_gallery"),
                           Scene->PickRoomByName("room_vault")};
    // What the rooms' own meshes answer, through the engine's oct-tree (the null driver's way).
    std::vector<boost::intrusive_ptr<korin::scene::COctTreeTriangleSelector>> own;
    for (SceneRoom* room : rooms)
    {
        ASSERT_EQ(room->GetCollisionNode(), nullptr) << "no collision before the batch";
        auto* mesh = dynamic_cast<korin::scene::IMeshSceneNode*>(
            room->GetSceneNode()->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH));
        ASSERT_NE(mesh, nullptr);
        // The false tells the intrusive_ptr not to add a reference: it takes over the one the new
        // selector starts with, and the selector is released with the vector.
        own.emplace_back(new korin::scene::COctTreeTriangleSelector(mesh->getMesh().get(), mesh, 32, false), false);
    }
    // Ray n is tested against room n % 3, wherever it starts. Many rays therefore begin outside
    // their room, and misses are compared as well as hits.
    for (int n = 0; n < 3000; ++n)
    {
        Ray ray;
        ray.from = vector3d<float>(x(random), y(random), z(random));
        // The direction isn't normalised: its length is the length of the ray. The components
        // range over -760 to 760 in x, -180 to 180 in y and -590 to 590 in z.
        ray.direction = vector3d<float>(x(random) * 2, y(random) - 200, (z(random) - 1200) * 0.5f);
        triangle3d<float> t;
        ray.hit = Scene->getSceneCollisionManager()->getCollisionPoint(
            korin::core::line3d<float>(ray.from, ray.from + ray.direction), own[n % 3].get(), ray.point, t);
        rays.push_back(ray);
    }
    // The reference answers have to be complete before this point, since compiling and then
    // freeing the room nodes takes away the geometry they were computed from.
    Scene->CompileBatch();
    // Each room hangs its oct-tree over the batch on its "RoomCollision" node, once.
    for (SceneRoom* room : rooms)
    {
        korin::scene::ISceneNode* collision = room->GetCollisionNode();
        ASSERT_NE(collision, nullptr);
        EXPECT_STREQ(collision->getName(), "RoomCollision");
        EXPECT_EQ(collision->getParent(), Scene->getRootSceneNode());
        ASSERT_NE(room->GetOctTree(), nullptr);
        EXPECT_EQ(collision->getTriangleSelector(), room->GetOctTree());
        // A second call must keep the existing collision node instead of hanging up another one.
        room->InitOctTree(*Scene->GetMainBatchNode());
        EXPECT_EQ(room->GetCollisionNode(), collision);
    }
    // With the room nodes gone, the rays below can only be answered from the batch's oct-trees.
    Scene->FreeRoomSceneNodes();
    int hits = 0;
    for (int n = 0; n < 3000; ++n)
    {
        SceneRoom* room = rooms[n % 3];
        ASSERT_NE(room->GetOctTree(), nullptr);
        const Ray& ray = rays[n];
        float distance = 0;
        triangle3d<float> t;
        vector3d<float> point;
        const bool hit = room->CollideRay(ray.from, ray.direction, distance, t, point);
        // Stops at the first ray whose answer differs. The printed n gives the ray, and n % 3 the
        // room.
        ASSERT_EQ(hit, ray.hit) << n;
        if (hit)
        {
            ++hits;
            EXPECT_LT(point.getDistanceFrom(ray.point), 0.5f) << n;
        }
    }
    // If both ways missed everything, the comparisons above would still pass. At least 501 of the
    // 3000 rays must hit for the test to mean something.
    EXPECT_GT(hits, 500);
    EXPECT_EQ(rooms[0]->GetSceneNode(), nullptr) << "the room nodes left the scene";
}

// Frees the room nodes first, so that the geometry can only be registered through the batch. It
// then sums the records the walk left in the main batch and in the far instance.
TEST_F(BatchingTest, TheWalkRegistersOnlyVisibleSegmentsOfTheBatch)
{
    buildLevel();
    Scene->CompileBatch();
    Scene->FreeRoomSceneNodes();
    ManualBatchSceneNode* batch = Scene->GetMainBatchNode();
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1000));
    // Clears the registrations recorded so far, so the counts below belong to this walk alone.
    Scene->Registered.clear();
    // A segment is listed at most once per engine tick.
    ++korin::os::Timer::TickCount;
    Scene->registerSceneNodes();
    std::uint32_t visible = 0;
    // A batch may have no record, so the pointer is tested before its count is added.
    for (std::uint32_t b = 0; b < batch->getBatchMesh()->getBatchCount(); ++b)
        if (const auto* records = batch->getVisibleSegments(b))
            visible += records->Count;
    EXPECT_GT(visible, 0u);
    EXPECT_GT(Scene->count("RoomBatch"), 0);
    EXPECT_EQ(Scene->count("room_hall"), 0) << "room geometry goes through the batch";
    // The far instance draws only what was registered into it: nothing here.
    std::uint32_t far = 0;
    for (std::uint32_t b = 0; b < batch->getBatchMesh()->getBatchCount(); ++b)
        if (const auto* records = Scene->GetFarBatchNode()->getVisibleSegments(b))
            far += records->Count;
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(Scene->count("RoomBatchInstance"), 0);
}

// The walk's far layer lists nothing here: it puts off stamping its records, and they get the
// idle frame's stamp (the latest one) as soon as the node is used again, before anything else.
TEST_F(BatchingTest, AFarLayerThatListedNothingStampsItsRecordsBeforeItIsUsedAgain)
{
    buildLevel();
    Scene->CompileBatch();
    Scene->FreeRoomSceneNodes();
    ManualBatchSceneNodeInstance* far = Scene->GetFarBatchNode();
    ASSERT_NE(far, nullptr);
    const auto& mesh = far->getBatchMesh();
    const std::uint32_t batches = mesh->getBatchCount();
    const std::uint32_t solid = std::min(far->getSolidBatchCount(), batches);
    std::uint32_t drawn = 0, other = 0;
    // Finds the first segment that lies in another batch than segment 0. With batches 0, 0, 1 it
    // stops at 2. The bound is tested first, so a level with a single batch ends at the segment
    // count and fails the assertion below.
    while (other < mesh->getSegmentCount() && mesh->getSegmentInfo(other).Batch == mesh->getSegmentInfo(drawn).Batch)
        ++other;
    ASSERT_LT(other, mesh->getSegmentCount()) << "the level needs segments in two batches";
    const std::uint32_t drawnBatch = mesh->getSegmentInfo(drawn).Batch;
    const std::uint32_t otherBatch = mesh->getSegmentInfo(other).Batch;
    // The first segment has to be in a solid batch, because it is drawn below through the batch's
    // own pass number.
    ASSERT_LT(drawnBatch, solid);
    rigCamera(vector3d<float>(0, 170, 100), vector3d<float>(0, 170, 1000));

    // A frame drawing one segment of the far layer leaves its batch's cache up to date.
    ++korin::os::Timer::TickCount;
    // The order matters: open the registration, list the segment, register the node for drawing,
    // then render. Rendering is what records the drawn count and clears the dirty bit checked
    // below.
    far->BeginRegistering();
    far->RegisterSegmentId(drawn);
    far->onRegisterSceneNode();
    // The pass is the batch index plus 1, carried in the pointer argument, so batch 0 becomes 1
    // and not a null pointer.
    far->render(reinterpret_cast<void*>(std::uintptr_t(drawnBatch) + 1));
    // This is the starting point for the later check: one segment drawn and the visible set marked
    // as up to date. Without it, a dirty bit seen afterwards would prove nothing.
    ASSERT_EQ(far->getVisibleSegments(drawnBatch)->LastCount, 1u);
    ASSERT_EQ(far->getVisibleSegments(drawnBatch)->Dirty & korin::scene::CBatchSceneNode::DirtyVisibleSet, 0u);

    // Two walks that list nothing in it.
    std::uint32_t idleTick = 0;
    // Two idle frames tell the latest stamp from an earlier one: idleTick ends up as the second
    // frame's tick, and records stamped with the first would fail.
    for (int frame = 0; frame < 2; ++frame)
    {
        Scene->Registered.clear();
        idleTick = ++korin::os::Timer::TickCount;
        Scene->registerSceneNodes();
        EXPECT_EQ(Scene->count("RoomBatchInstance"), 0);
    }

    // Moves on to a fresh tick, so that the idle frame's stamp can be told from the current one.
    ++korin::os::Timer::TickCount;
    far->BeginRegistering();
    far->RegisterSegmentId(other);
    for (std::uint32_t b = 0; b < batches; ++b)
    {
        // All records, even the one that just received a segment, must still carry the idle tick.
        // The counts are reset as well: only the batch of the new segment has 1, and the one drawn
        // earlier is back at 0.
        const auto* records = far->getVisibleSegments(b);
        EXPECT_EQ(records->Tick, idleTick) << b;
        EXPECT_EQ(records->Count, b == otherBatch ? 1u : 0u) << b;
    }
    // The batch drawn with a segment before the idle frames has a changed visible set.
    EXPECT_NE(far->getVisibleSegments(drawnBatch)->Dirty & korin::scene::CBatchSceneNode::DirtyVisibleSet, 0u);

    Scene->Registered.clear();
    // Registering the node is the step that gives the solid batches the current tick. It must add
    // the far layer to the scene's list once, not once per batch.
    far->onRegisterSceneNode();
    for (std::uint32_t b = 0; b < solid; ++b)
        EXPECT_EQ(far->getVisibleSegments(b)->Tick, korin::os::Timer::TickCount) << b;
    EXPECT_EQ(Scene->count("RoomBatchInstance"), 1);
}

namespace {

constexpr int FrameWidth = 96, FrameHeight = 64;

} // namespace

// Adds a fixed frame size and frame(), which draws the scene and reads its pixels back. The tests
// compare such frames before and after a change to the batch.
class BatchedLevelGL : public BatchingTest
{
protected:
    void SetUp() override
    {
        BatchingTest::SetUp();
        // The base class's skip only left its own SetUp, so this function still runs. Without this
        // check it would use a scene and driver that were never started.
        if (IsSkipped())
            return;
        App->SetResolution(FrameWidth, FrameHeight);
        Driver = Scene->getVideoDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(FrameWidth, FrameHeight));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, FrameWidth, FrameHeight));
    }

    // Draws one complete frame and returns its pixels, four bytes each with red first. Clearing to
    // black every time keeps earlier frames out of the comparisons.
    std::vector<std::uint8_t> frame()
    {
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        // Each frame needs its own tick, since segments are listed at most once per tick and a
        // repeated one could leave them out.
        ++korin::os::Timer::TickCount;
        Scene->drawAll();
        Driver->endScene();
        // Waits until the GL commands are finished before the pixels are read.
        glFinish();
        return GL.readPixels(0, 0, FrameWidth, FrameHeight);
    }

    korin::video::IVideoDriver* Driver = nullptr;
};

// Draws the same view twice, first from the room nodes, then from the batch alone. Rooms and
// portals come from a room file written in memory for the same layout.
TEST_F(BatchedLevelGL, TheBatchedLevelDrawsTheSamePixelsAsItsRoomNodes)
{
    LevelLayout layout = bdae::corridorLayout();
    ASSERT_NE(loadLevel(layout), nullptr);
    for (const ISceneNode& child : Level->getChildren())
        fitBox(const_cast<ISceneNode*>(&child));
    const vector3d<float> start = node("start_eye")->getAbsolutePosition();
    const vector3d<float> target = node("start_eye_target")->getAbsolutePosition();
    const std::string file = roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout));
    // BufferStream wants a writable pointer, so it gets a copy of the const string. The copy must
    // outlive the stream that reads from it.
    std::string copy = file;
    BufferStream buffer(0, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, stream));
    rigCamera(start, target)->setFarValue(6500);
    Eye->setNearValue(7);

    // The reference frame has to come first, because the room nodes no longer exist after
    // FreeRoomSceneNodes().
    const std::vector<std::uint8_t> plain = frame();
    Scene->CompileBatch();
    Scene->FreeRoomSceneNodes();
    const std::vector<std::uint8_t> batched = frame();
    ASSERT_EQ(plain.size(), batched.size());
    int differing = 0;
    // Counts colour bytes, not pixels, and lets each differ by up to 2 for rounding: 100 against
    // 102 passes, 100 against 103 counts.
    for (std::size_t i = 0; i < plain.size(); ++i)
        differing += std::abs(static_cast<int>(plain[i]) - static_cast<int>(batched[i])) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The hall, the gallery through its doorway and something of the vault are drawn.
    std::set<std::uint32_t> colours;
    // Packs red, green and blue into one number and leaves alpha out, so that only visible colours
    // are told apart. This also rules out that both frames matched because they were empty.
    for (std::size_t i = 0; i + 3 < batched.size(); i += 4)
        colours.insert((std::uint32_t(batched[i]) << 16) | (std::uint32_t(batched[i + 1]) << 8) | batched[i + 2]);
    EXPECT_GT(colours.size(), 3u);
}

// The low-detail room differs from the full one in its wall colour, so counting pixels of each
// colour shows which version was drawn.
TEST_F(BatchedLevelGL, AFarVaultShowsItsLowDetailNodeFromTheBatch)
{
    LevelLayout layout = bdae::corridorLayout();
    ASSERT_NE(loadLevel(layout), nullptr);
    ISceneNode* main = Level;
    for (const ISceneNode& child : main->getChildren())
        fitBox(const_cast<ISceneNode*>(&child));
    const vector3d<float> start = node("start_eye")->getAbsolutePosition();
    std::string copy = roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout));
    BufferStream buffer(0, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(main, stream));

    // The low-detail vault: the same room in dark red.
    LevelLayout lod;
    // Index 2 is the vault both in the layout and in the scene's room list below. In the new
    // layout it is the only room, so its colour is changed at index 0.
    lod.rooms.push_back(layout.rooms[2]);
    lod.rooms[0].wallColour = 0x501010;
    ISceneNode* lodRoot = loadLevel(lod, "lod.bdae");
    ASSERT_NE(lodRoot, nullptr);
    // The low-detail nodes must be in place before the batch is compiled, or the vault would get
    // no segment group for them.
    Scene->CreateRoomsLOD(lodRoot, 1200);
    Scene->CompileBatch();
    Scene->FreeRoomSceneNodes();
    SceneRoom* vault = Scene->GetRooms()[2];
    ASSERT_NE(vault->GetLODSegmentGroup(), nullptr);

    // Counts the pixels within 3 steps of a colour in each channel. 0x501010 splits into 80, 16,
    // 16, so 83, 16, 13 counts and 84, 16, 16 doesn't.
    const auto count = [](const std::vector<std::uint8_t>& rgba, std::uint32_t rgb) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            n += std::abs(rgba[i] - r) <= 3 && std::abs(rgba[i + 1] - g) <= 3 && std::abs(rgba[i + 2] - b) <= 3;
        }
        return n;
    };
    // From the hall, looking through both doorways, the vault lies beyond the LOD distance;
    // from the gallery, looking at the vault's doorway, it is near.
    (void)start;
    rigCamera(vector3d<float>(-200, 170, 100), vector3d<float>(559, 150, 2400))->setFarValue(6500);
    Eye->setNearValue(7);
    const std::vector<std::uint8_t> far = frame();
    rigCamera(vector3d<float>(200, 170, 1200), vector3d<float>(300, 150, 2400));
    const std::vector<std::uint8_t> near = frame();
    // Each frame must show one version and nothing of the other, so drawing both at once would
    // fail as well.
    EXPECT_GT(count(far, 0x501010), 0) << "the low-detail colour from the hall";
    EXPECT_EQ(count(far, 0xD03020), 0);
    EXPECT_GT(count(near, 0xD03020), 0) << "the full colour from the gallery";
    EXPECT_EQ(count(near, 0x501010), 0);
}

// Compares three frames of one view: without glow, with all flags set, and with the flags cleared
// again.
TEST_F(BatchedLevelGL, ABatchWithItsGlowFlagIsDrawnAgainWithTheGlow)
{
    LevelLayout layout = bdae::corridorLayout();
    ASSERT_NE(loadLevel(layout), nullptr);
    for (const ISceneNode& child : Level->getChildren())
        fitBox(const_cast<ISceneNode*>(&child));
    const vector3d<float> start = node("start_eye")->getAbsolutePosition();
    const vector3d<float> target = node("start_eye_target")->getAbsolutePosition();
    Scene->CreateRooms(Level);
    Scene->CreatePortals(Level);
    Scene->CompileBatch();
    Scene->FreeRoomSceneNodes();
    rigCamera(start, target)->setFarValue(6500);
    Eye->setNearValue(7);
    const std::vector<std::uint8_t> plain = frame();
    SceneObject::SetGlowColor(korin::video::SColor(255, 0, 0, 255));
    ManualBatchSceneNode* batch = Scene->GetMainBatchNode();
    // Flags are numbered from 1, so the loop runs up to and including the count.
    for (std::uint32_t b = 1; b <= batch->GetGlowFlagCount(); ++b)
        batch->SetGlow(b, true);
    const std::vector<std::uint8_t> glowing = frame();
    int bluer = 0;
    // Looks at the blue byte of each pixel, which must rise by more than 10. The bytes are widened
    // to int before the addition, so 250 + 10 doesn't wrap around.
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4)
        bluer += glowing[i + 2] > plain[i + 2] + 10 ? 1 : 0;
    // The frame has 96 * 64 = 6144 pixels, so more than 768 of them, one eighth, must have turned
    // bluer.
    EXPECT_GT(bluer, static_cast<int>(plain.size() / 4 / 8)) << "the glow is added over the batches";
    for (std::uint32_t b = 1; b <= batch->GetGlowFlagCount(); ++b)
        batch->SetGlow(b, false);
    const std::vector<std::uint8_t> again = frame();
    EXPECT_EQ(again, plain) << "the batch's own material is back";
}

// A pooled figure compiled into the batch: its first segment takes the geometry of the level
// the camera distance picks (drawn with the batch's material, the compiled level's), its levels'
// buffers are bound to that segment, its glow goes through the batch, and destroying it leaves
// the batch drawing without its buffers.
TEST_F(BatchedLevelGL, ABatchedFigureRefillsItsSegmentWithTheLevelItShows)
{
    auto figure = std::make_unique<SceneObject>(Ids.figure, false);
    ISceneNode* root = figure->GetRootNode();
    ASSERT_NE(root, nullptr);
    // Without its limb chain the body is the figure's first segment.
    figure->RemoveNodeByPrefix("Hips");
    Scene->getRootSceneNode()->addChild(root);
    GraphicalPool pool;
    // The pool gets a plain pointer, while the unique_ptr keeps ownership. The figure must
    // therefore stay alive while the batch is compiled from the pool.
    pool[Ids.figure].push_back(GraphicalPoolInstance{figure.get()});
    Scene->CompileBatch(&pool);
    ManualBatchSceneNode* batch = Scene->GetMainBatchNode();
    ASSERT_NE(batch, nullptr);
    korin::scene::CBatchMesh* mesh = batch->getBatchMesh().get();
    BatchSegmentGroup* group = figure->GetSegmentGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_FALSE(group->segmentIds.empty());
    const std::uint32_t id = static_cast<std::uint32_t>(group->segmentIds.front());
    EXPECT_EQ(figure->GetCurrentLOD(), -1) << "compiled from the biggest level, then reset";

    // Level 0 applies from distance 0 and level 1 from distance 10. The cameras below stand 5 and
    // 15 away to pick one each.
    float distances[] = {0, 10};
    figure->InitLOD(1.0f, distances, 2);
    boost::intrusive_ptr<korin::scene::IMesh> levels[2];
    for (int level = 0; level < 2; ++level)
    {
        auto* node = dynamic_cast<korin::scene::IMeshSceneNode*>(figure->GetLODMesh(level));
        ASSERT_NE(node, nullptr);
        levels[level] = node->getMesh();
        const korin::video::CDriverBinding* binding = levels[level]->getMeshBuffer(0)->getDriverBinding();
        ASSERT_NE(binding, nullptr) << level;
        // Both levels are bound to the same segment id: they share one place in the batch, and the
        // level shown decides what it holds.
        EXPECT_EQ(binding->BatchMesh, mesh);
        EXPECT_EQ(binding->BatchSegmentId, id);
    }
    // A buffer that has its binding keeps it.
    const korin::video::CDriverBinding* first = levels[0]->getMeshBuffer(0)->getDriverBinding();
    figure->InitLOD(1.0f, distances, 2);
    EXPECT_EQ(levels[0]->getMeshBuffer(0)->getDriverBinding(), first);
    const korin::scene::CBatchMesh::SSegment* segment = mesh->getSegment(id);
    ASSERT_NE(segment, nullptr);
    // Taken as a value now, because the segment pointer stays live and its range changes with each
    // refill. There are three indices per triangle, and the match with level 1 shows that the
    // larger level was compiled.
    const std::uint32_t compiledIndices = segment->IndexEnd - segment->IndexStart;
    EXPECT_EQ(compiledIndices, 3 * levels[1]->getMeshBuffer(0)->getPrimitiveStream().getPrimitiveCount());
    // Checks that the segment was refilled from the given level: it points at that level's buffer
    // and box, its index count fits the level's triangles, and its end stays within the range
    // reserved for it.
    const auto holds = [&](int level) {
        const korin::scene::CMeshBuffer* buffer = levels[level]->getMeshBuffer(0).get();
        EXPECT_EQ(segment->SourceBuffer, buffer) << level;
        EXPECT_EQ(segment->BoundingBox, &levels[level]->getBoundingBox()) << level;
        EXPECT_EQ(segment->IndexEnd - segment->IndexStart, 3 * buffer->getPrimitiveStream().getPrimitiveCount()) << level;
        EXPECT_LE(segment->IndexEnd, segment->IndexReserveEnd);
    };

    // Only the batch draws the figure from here on.
    root->remove();
    ++korin::os::Timer::TickCount;
    for (std::uintptr_t s : group->segmentIds)
        batch->RegisterSegmentId(s);
    const auto greenPixels = [](const std::vector<std::uint8_t>& rgba) {
        int n = 0;
        // A pixel counts as green if green exceeds both red and blue by more than 30: 20, 60, 20
        // counts, 40, 60, 20 doesn't.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i + 1] > rgba[i] + 30 && rgba[i + 1] > rgba[i + 2] + 30;
        return n;
    };
    rigCamera(vector3d<float>(5, 1, 0), vector3d<float>(0, 1, 0))->setNearValue(0.1f);
    const std::vector<std::uint8_t> compiled = frame();
    EXPECT_GT(greenPixels(compiled), 0);

    // The level goes from -1 to 0 here, and this change is what refills the segment with the
    // smaller geometry.
    figure->UpdateLOD();
    ASSERT_EQ(figure->GetCurrentLOD(), 0);
    holds(0);
    EXPECT_LT(segment->IndexEnd - segment->IndexStart, compiledIndices) << "one box instead of two";
    // Level 0's outer box is level 1's: the batch draws the same figure.
    EXPECT_EQ(frame(), compiled);

    rigCamera(vector3d<float>(15, 1, 0), vector3d<float>(0, 1, 0));
    // Goes back from the smaller level to the larger one, so the segment must be able to grow
    // again within its reserved range.
    figure->UpdateLOD();
    ASSERT_EQ(figure->GetCurrentLOD(), 1);
    holds(1);
    const std::vector<std::uint8_t> far = frame();
    EXPECT_GT(greenPixels(far), 0);
    EXPECT_LT(greenPixels(far), greenPixels(compiled)) << "farther away, smaller";

    // The glow flag of the batch holding the first segment.
    const std::uint32_t glowBatch = mesh->getSegmentInfo(id).Batch + 1;
    SceneObject::SetGlowColor(korin::video::SColor(255, 0, 0, 255));
    figure->EnableGlow(true);
    EXPECT_TRUE(batch->GetGlow(glowBatch));
    const std::vector<std::uint8_t> glowing = frame();
    int bluer = 0;
    for (std::size_t i = 0; i + 3 < far.size(); i += 4)
        bluer += glowing[i + 2] > far[i + 2] + 10 ? 1 : 0;
    // At least as many pixels turn bluer as the figure covered in green, so the glow has to reach
    // the whole figure and not just a part of it.
    EXPECT_GE(bluer, greenPixels(far)) << "the blue glow over the figure";
    figure->EnableGlow(false);
    EXPECT_FALSE(batch->GetGlow(glowBatch));
    EXPECT_EQ(frame(), far) << "without the flag the batch draws as before";

    // The segment forgets the figure's buffers with the figure.
    figure.reset();
    // The segment belongs to the batch's mesh and outlives the figure, so it can still be read
    // here. Its pointers into the figure's meshes have to be null by now, or the next frame would
    // follow them into freed memory.
    EXPECT_EQ(segment->SourceBuffer, nullptr);
    EXPECT_EQ(segment->BoundingBox, nullptr);
    // Nothing is compared here: the frame only has to complete with the segment's source gone.
    frame();
}
