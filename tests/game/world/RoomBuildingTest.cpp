// Building the level's rooms from its main object: room order and lookups by name, bypass
// and plain portals from node names and boxes, the visibility masks read from the room file
// and computed from the rooms' collision, the lighting records, LOD and animated parts, and
// the writer's plain map and masks of a level against the game's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/SceneRoomMap.h"
#include "engine/scene/CTriangleSelector.h"
#include "engine/scene/IMeshSceneNode.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/RoomFileWriter.h"
#include "tools/writers/WorldWriter.h"

using namespace tarn::test;
using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

// Builds rooms and portals through the scene, from plain boxes or from generated levels, and
// checks the result against room files, descriptor files and the command-line level tool. A box
// test fills Main with named nodes, then calls CreateRooms and, where it needs links,
// CreatePortals. A level test loads a layout, fits the node boxes and then has the scene read or
// compute the map and masks. Files are made in memory by the writers and read through Bytes. Where
// two maps are compared, both belong to the same scene, so their answers can be compared as room
// pointers.
class BoxNode : public korin::scene::ISceneNode
{
public:
    explicit BoxNode(const aabbox3d<float>& box) : Box(box) {}
    void render(void*) override {}
    // The box is the node's whole substance here: room and portal building has no mesh to go by,
    // just this box and the node's name.
    const aabbox3d<float>& getBoundingBox() const override { return Box; }

private:
    aabbox3d<float> Box;
};

// Makes a byte string readable as a little-endian stream. Buffer and stream refer to the members
// before them, so the object has to outlive the reading and should not be copied.
struct Bytes
{
    explicit Bytes(const std::string& bytes) : copy(bytes), buffer(0, static_cast<int>(copy.size()), copy.data()),
                                               stream(buffer, DataStream::LITTLE_ENDIAN_DATA)
    {
    }
    // Members are initialised in the order of declaration: the buffer takes its pointer and size
    // from copy, and the stream takes the buffer. Reordering them would hand over members that do
    // not exist yet.
    std::string copy;
    BufferStream buffer;
    DataStream stream;
};

// The text belongs to the scene node, so the pointer is good only as long as the node and its
// name; the room must not be null.
const char* nameOf(const SceneRoom* room) { return room->GetSceneNode()->getName(); }

} // namespace

class RoomBuildingTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        startRooms();
        // Stands in for the level's main object. The root holds the only lasting reference after
        // the drop, so Main is a borrowed pointer.
        Main = new korin::scene::CEmptySceneNode();
        Scene->getRootSceneNode()->addChild(Main);
        Main->drop();
    }

    // Adds one named box below Main, which keeps the only reference to it. The absolute position
    // is updated at once because no animation pass runs before the rooms are built.
    void box(const std::string& name, const aabbox3d<float>& b)
    {
        auto* n = new BoxNode(b);
        n->setName(name.c_str());
        Main->addChild(n);
        n->drop();
        n->updateAbsolutePosition(false);
    }

    SceneRoom* room(const char* name) const { return Scene->PickRoomByName(name); }

    // Lists a room's portals in the room's own order as "bypass:" or "portal:" and the
    // destination's name, so a single comparison covers type, target and order.
    std::vector<std::string> portalsOf(const SceneRoom* r) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < r->GetNumPortals(); ++i)
        {
            const ScenePortal* p = r->GetPortals()[i];
            out.push_back(std::string(p->GetType() == ScenePortal::k_typeBypass ? "bypass:" : "portal:") +
                          nameOf(p->GetDestination()));
        }
        return out;
    }

    // Every node under the level's root gets the box of its meshes (the level object's own
    // box computation does that when the level loads).
    void fitLevel()
    {
        // getChildren hands out const nodes while fitBox changes them, hence the cast.
        for (const korin::scene::ISceneNode& child : Level->getChildren())
            fitBox(const_cast<korin::scene::ISceneNode*>(&child));
    }

    korin::scene::ISceneNode* Main = nullptr;
};

TEST_F(RoomBuildingTest, RoomsSortAndBypassPortalsFollowTheNames)
{
    const aabbox3d<float> unit(0, 0, 0, 100, 100, 100);
    // The names come in mixed order to put the sorting to work, and "prop" is there to show that a
    // node without a room or multi prefix becomes no room.
    for (const char* name : {"multi_1_10", "room_10", "room_1", "room_5_6", "room_6", "room_5", "prop"})
        box(name, unit);
    Scene->CreateRooms(Main);
    Scene->CreatePortals(Main);
    std::vector<std::string> order;
    for (int i = 0; i < Scene->GetNumRooms(); ++i)
        order.push_back(nameOf(Scene->GetRooms()[i]));
    // The order is that of text, not of numbers: room_10 comes before room_5 because '1' sorts
    // before '5'. The multi room comes after the plain ones although its name would sort first.
    EXPECT_EQ(order, (std::vector<std::string>{"room_1", "room_10", "room_5", "room_5_6", "room_6", "multi_1_10"}));
    EXPECT_STREQ(nameOf(room("room_1")), "room_1");
    EXPECT_EQ(portalsOf(room("room_1")), std::vector<std::string>{"bypass:multi_1_10"});
    EXPECT_EQ(portalsOf(room("room_10")), std::vector<std::string>{"bypass:multi_1_10"});
    // A name with two numbers links one way here: room_5_6 is a bypass for room_6, while room_5
    // gets no portal from it.
    EXPECT_EQ(portalsOf(room("room_6")), std::vector<std::string>{"bypass:room_5_6"});
    EXPECT_TRUE(portalsOf(room("room_5")).empty()) << "room_6 is not seen from room_5";
    // Building moves the room's node from the main object to the scene's root.
    EXPECT_EQ(room("room_1")->GetSceneNode()->getParent(), Scene->getRootSceneNode());
}

TEST_F(RoomBuildingTest, PortalsFindTheirRoomsByNameAndThenByBox)
{
    // Four rooms of 800 × 800 form a square, with walls at x = 800 and z = 800. The first three
    // portal boxes are 20 units thick and straddle a wall, so each overlaps the rooms on both
    // sides.
    box("room_1", aabbox3d<float>(0, 0, 0, 800, 400, 800));
    box("room_20", aabbox3d<float>(0, 0, 800, 800, 400, 1600));
    box("room_3", aabbox3d<float>(800, 0, 0, 1600, 400, 800));
    box("room_4", aabbox3d<float>(800, 0, 800, 1600, 400, 1600));
    // Names: 1 and 2 (room_20 answers "room_2").
    box("portal_1_2", aabbox3d<float>(300, 0, 790, 500, 250, 810));
    // One name found (3), the other from the boxes (4 overlaps after 3 is skipped).
    box("portal_3_x", aabbox3d<float>(1100, 0, 790, 1300, 250, 810));
    // No name found: the first two rooms the box overlaps (room_1, then room_3).
    box("portal_a_b", aabbox3d<float>(790, 0, 300, 810, 250, 500));
    // Nothing around it: not built.
    box("portal_q_r", aabbox3d<float>(5000, 0, 5000, 5100, 250, 5100));
    Scene->CreateRooms(Main);
    Scene->CreatePortals(Main);
    // Portals are listed in the order their nodes were added: room_1 gets portal_1_2 first, then
    // portal_a_b.
    EXPECT_EQ(portalsOf(room("room_1")), (std::vector<std::string>{"portal:room_20", "portal:room_3"}));
    EXPECT_EQ(portalsOf(room("room_20")), std::vector<std::string>{"portal:room_1"});
    // portal_3_x spans z = 790 to 810 at x = 1100 to 1300, so it touches room_3 and room_4 only;
    // portal_a_b then adds the link to room_1.
    EXPECT_EQ(portalsOf(room("room_3")), (std::vector<std::string>{"portal:room_4", "portal:room_1"}));
    EXPECT_EQ(portalsOf(room("room_4")), std::vector<std::string>{"portal:room_3"});
    // One portal node yields two portal objects, one in each room, which know each other as
    // partners.
    EXPECT_EQ(room("room_1")->GetPortals()[0]->GetPartner(), room("room_20")->GetPortals()[0]);
    EXPECT_TRUE(Log.contains("portal_q_r"));
}

TEST_F(RoomBuildingTest, MasksComeFromTheFileAndAShortFileLeavesEverythingVisible)
{
    ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
    // The rooms and portals are taken from node boxes, so the boxes must be fitted after loading
    // and before the room file is read.
    fitLevel();
    const RoomMapLayout map = roomfile::mapOfLevel(bdae::corridorLayout(), 200);
    // Sorted rooms gallery, hall, vault: gallery has two portals, hall and vault one each.
    {
        // Masks follow the map in the file, room by room in sorted order and portal by portal
        // within a room: 5 and 6 go to the gallery, 7 to the hall, 8 to the vault.
        Bytes file(roomfile::roomFile(map, {5, 6, 7, 8}));
        ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, file.stream));
        EXPECT_EQ(Scene->GetRooms()[0]->GetPortals()[0]->GetVisibilityMask(), 5);
        EXPECT_EQ(Scene->GetRooms()[0]->GetPortals()[1]->GetVisibilityMask(), 6);
        EXPECT_EQ(Scene->GetRooms()[1]->GetPortals()[0]->GetVisibilityMask(), 7);
        EXPECT_EQ(Scene->GetRooms()[2]->GetPortals()[0]->GetVisibilityMask(), 8);
        ASSERT_NE(Scene->GetRoomMap(), nullptr);
    }
    // Clearing and initialising the scene drops the rooms of the previous part, so a mask seen
    // below cannot be left over from it.
    Scene->clear();
    Scene->Init(nullptr);
    ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
    fitLevel();
    {
        // Two masks are enough for the gallery alone. The portals of the hall and the vault keep
        // −1, which has all bits set, and the call still succeeds.
        Bytes file(roomfile::roomFile(map, {5, 6}));
        ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, file.stream));
        EXPECT_EQ(Scene->GetRooms()[0]->GetPortals()[1]->GetVisibilityMask(), 6);
        EXPECT_EQ(Scene->GetRooms()[1]->GetPortals()[0]->GetVisibilityMask(), -1);
        EXPECT_EQ(Scene->GetRooms()[2]->GetPortals()[0]->GetVisibilityMask(), -1);
        EXPECT_TRUE(Log.contains("cut short"));
    }
    // A map read whole but refused (tile size 0): the level has no map, and the masks after it
    // are still its own.
    Scene->clear();
    Scene->Init(nullptr);
    ASSERT_NE(loadLevel(bdae::corridorLayout()), nullptr);
    fitLevel();
    {
        RoomMapLayout refused = map;
        refused.tileSize = 0;
        Bytes file(roomfile::roomFile(refused, {5, 6, 7, 8}));
        ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, file.stream));
        EXPECT_EQ(Scene->GetRoomMap(), nullptr);
        EXPECT_EQ(Scene->GetRooms()[0]->GetPortals()[0]->GetVisibilityMask(), 5);
        EXPECT_EQ(Scene->GetRooms()[2]->GetPortals()[0]->GetVisibilityMask(), 8);
    }
}

TEST_F(RoomBuildingTest, TheGameAndTheWriterAgreeOnTheSampleLevelsMapAndMasks)
{
    LevelLayout layout = bdae::corridorLayout();
    // The extra multi room over hall and gallery brings bypass portals into the comparison as well
    // as plain ones.
    layout.multis.push_back({"hall", "gallery"});
    ASSERT_NE(loadLevel(layout), nullptr);
    fitLevel();
    // This path computes the map and the masks from the loaded level itself, with tiles of 200
    // units, instead of reading them from a file.
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsToExport(Level, 200));
    const SceneRoomMap* computed = Scene->GetRoomMap();
    ASSERT_NE(computed, nullptr);

    // The masks in file order.
    BufferStream out(0, 0, nullptr);
    DataStream data(out, DataStream::LITTLE_ENDIAN_DATA);
    std::vector<std::int32_t> masks;
    for (int i = 0; i < Scene->GetNumRooms(); ++i)
    {
        SceneRoom* r = Scene->GetRooms()[i];
        // The writer's list holds masks for plain rooms only, so the portals of multi rooms are
        // passed over.
        if (r->GetType() != SceneRoom::k_typeRoom)
            continue;
        for (int p = 0; p < r->GetNumPortals(); ++p)
            masks.push_back(r->GetPortals()[p]->GetVisibilityMask());
    }
    EXPECT_EQ(masks, roomfile::masksOfLevel(layout));

    // The second map is bound to the same scene, so both maps answer with the same room objects
    // and EXPECT_EQ can compare pointers.
    SceneRoomMap written(*Scene);
    Bytes file(roomfile::mapSection(roomfile::mapOfLevel(layout, 200)));
    ASSERT_TRUE(written.LoadFromFile(file.stream));
    EXPECT_EQ(written.GetTilesX(), computed->GetTilesX());
    EXPECT_EQ(written.GetTilesZ(), computed->GetTilesZ());
    for (int z = 0; z < computed->GetTilesZ(); ++z)
        for (int x = 0; x < computed->GetTilesX(); ++x)
            for (float above : {0.0f, 150.0f})
            {
                vector3d<float> p = computed->TileToWorldPosition(x, z);
                p.Y = 10 + above;
                const SceneRoom* a = computed->PickRoom(p);
                const SceneRoom* b = written.PickRoom(p);
                EXPECT_EQ(a, b) << x << "," << z << " " << (a ? nameOf(a) : "-") << " / " << (b ? nameOf(b) : "-");
            }
    // Inside each room the computed map answers that room, up to the boxes' far sides and on
    // both sides of a wall.
    const struct
    {
        vector3d<float> at;
        const char* room;
    } inside[] = {
        {{0, 100, 300}, "room_hall"},      {{350, 100, 600}, "room_hall"},  {{0, 100, 790}, "room_hall"},
        {{0, 100, 1300}, "room_gallery"},  {{0, 100, 810}, "room_gallery"}, {{100, 100, 2100}, "room_vault"},
        {{0, 100, 1650}, "room_vault"},    {{390, 100, 2390}, "room_vault"},
    };
    for (const auto& c : inside)
    {
        const SceneRoom* r = Scene->PickRoom(c.at);
        // A null answer is turned into "(none)", so a miss is reported as a name that differs.
        EXPECT_STREQ(r ? nameOf(r) : "(none)", c.room) << c.at.X << ", " << c.at.Z;
    }
}

TEST_F(RoomBuildingTest, OnTwoStoreysEveryDoorwayIsLinkedThroughTheRoomMap)
{
    const LevelLayout layout = bdae::twoStoreyLayout();
    ASSERT_NE(loadLevel(layout), nullptr);
    fitLevel();
    // Both the map and the masks come from the writer here, so the linking is tested on the path
    // that reads a room file.
    Bytes file(roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout)));
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, file.stream));
    ASSERT_NE(Scene->GetRoomMap(), nullptr);
    // The ground rooms' pillars reach into the upper storey: their boxes alone would answer a
    // ground room on both sides of the upper doorway.
    ASSERT_GT(room("room_ground1")->GetBox().MaxEdge.Y, 500.f);
    ASSERT_GT(room("room_ground2")->GetBox().MaxEdge.Y, 500.f);
    for (const char* storey : {"ground", "upper"})
    {
        SCOPED_TRACE(storey);
        SceneRoom* first = room(("room_" + std::string(storey) + "1").c_str());
        SceneRoom* second = room(("room_" + std::string(storey) + "2").c_str());
        ASSERT_TRUE(first && second);
        // Exactly one portal a room also makes index 0 below valid.
        ASSERT_EQ(first->GetNumPortals(), 1);
        ASSERT_EQ(second->GetNumPortals(), 1);
        ScenePortal* there = first->GetPortals()[0];
        ScenePortal* back = second->GetPortals()[0];
        EXPECT_EQ(there->GetPartner(), back);
        EXPECT_EQ(back->GetPartner(), there);
        // Each normal points into its own destination room.
        EXPECT_GT(there->GetNormal().Z, 0.f);
        EXPECT_LT(back->GetNormal().Z, 0.f);
        // A door closing one side closes the opening for both rooms.
        there->Close();
        // Closed from one side and opened from the other: the state is seen through the partner
        // both times, so both directions of the sharing are covered.
        EXPECT_FALSE(back->IsOpen());
        back->Open();
        EXPECT_TRUE(there->IsOpen());
    }
}

TEST_F(RoomBuildingTest, DescriptorsTakeTheDefaultAndBlendAcrossPortals)
{
    box("room_a", aabbox3d<float>(0, 0, 0, 100, 100, 100));
    box("room_b", aabbox3d<float>(100, 0, 0, 200, 100, 100));
    Scene->CreateRooms(Main);
    Structs::RoomDescriptor def;
    // The default holds 10, 20, 30 and so on, each value distinct, so a field taken from the wrong
    // place would show. The last one is then set to 0.
    for (int i = 0; i < 12; ++i)
        def.fields[i] = 10 * (i + 1);
    def.fields[11] = 0;
    // No field is set, so each stays at −1, the mark for "take the default".
    RoomDescriptorRecord unset;
    unset.room = "room_a";
    RoomDescriptorRecord own;
    own.room = "room_b";
    for (int i = 0; i < 12; ++i)
        own.fields[i] = i == 3 ? -1 : 3 + i;
    RoomDescriptorRecord lost;
    // No room has this name; the record must be reported in the log and must not disturb the other
    // two.
    lost.room = "room_zz";
    Bytes file(roomfile::descriptorFile({unset, own, lost}));
    Scene->CreateRoomsDescriptorsFromStream(file.stream, &def, nullptr);
    const Structs::RoomDescriptor* a = room("room_a")->GetDescriptor();
    const Structs::RoomDescriptor* b = room("room_b")->GetDescriptor();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(0, std::memcmp(a->fields, def.fields, sizeof def.fields)) << "all −1 equals the default";
    EXPECT_EQ(b->fields[3], 40);
    EXPECT_EQ(b->fields[11], 14);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_TRUE(Log.contains("room_zz"));

    Structs::RoomDescriptor x, y, out;
    // x and y add up to −1 in each field, for example 1 and −2. Half of that is −0.5, which the
    // integer division in the check turns into 0; a blend that rounded down would give −1.
    for (int i = 0; i < 12; ++i)
    {
        x.fields[i] = 2 * i + 1;
        y.fields[i] = -(2 * i + 2);
    }
    SceneRoom::InterpolateDescriptor(out, x, y, 0.5f);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(out.fields[i], (x.fields[i] + y.fields[i]) / 2) << i;
    // The last field is chosen, not blended: at 0.5 it comes from the second record, and at 0.75
    // from the first.
    EXPECT_EQ(out.fields[11], y.fields[11]) << "the second record's weather at t = 0.5";
    SceneRoom::InterpolateDescriptor(out, x, y, 0.75f);
    EXPECT_EQ(out.fields[11], x.fields[11]);

    // A count the file cannot hold: the records the file holds whole are read, the reading
    // stops at the first one cut short. A negative count reads nothing.
    RoomDescriptorRecord again;
    again.room = "room_b";
    again.fields[0] = 77;
    std::string bad = roomfile::descriptorFile({again});
    // The count comes first and is little-endian, so byte 0 is its lowest byte: the file claims 9
    // records but holds one. Record 0 is applied, and record 1 is where the reading stops.
    bad[0] = 9;
    Bytes badFile(bad);
    Scene->CreateRoomsDescriptorsFromStream(badFile.stream, &def, nullptr);
    ASSERT_TRUE(room("room_b")->GetDescriptor());
    EXPECT_EQ(room("room_b")->GetDescriptor()->fields[0], 77);
    EXPECT_TRUE(Log.contains("record 1 is cut short"));
    // Old lines are removed so that the next check cannot be met by an earlier message.
    Log.Lines.clear();
    std::string negative = roomfile::descriptorFile({unset});
    // Byte 3 is the count's highest byte, and 0x80 sets its sign bit, which makes the count
    // negative.
    negative[3] = static_cast<char>(0x80);
    Bytes negativeFile(negative);
    Scene->CreateRoomsDescriptorsFromStream(negativeFile.stream, &def, nullptr);
    EXPECT_TRUE(Log.contains("none read"));
    // The 77 from the file before is still there: reading nothing also means resetting nothing.
    EXPECT_EQ(room("room_b")->GetDescriptor()->fields[0], 77);
}

TEST_F(RoomBuildingTest, DescriptorValuesReadAsStoredAndTheirBlendStaysAnInteger)
{
    box("room_a", aabbox3d<float>(0, 0, 0, 100, 100, 100));
    box("room_b", aabbox3d<float>(100, 0, 0, 200, 100, 100));
    Scene->CreateRooms(Main);
    // Besides the ends of the range these are ±16777217, the first whole numbers a 32-bit float
    // cannot hold. A value that passed through a float on its way in would come out changed.
    for (const std::int32_t value : {INT_MAX, INT_MIN, (1 << 24) + 1, -(1 << 24) - 1})
    {
        SCOPED_TRACE(value);
        RoomDescriptorRecord far;
        far.room = "room_a";
        far.fields[0] = value;
        far.fields[10] = value;
        RoomDescriptorRecord next;
        next.room = "room_b";
        next.fields[0] = 7;
        Log.Lines.clear();
        Bytes file(roomfile::descriptorFile({far, next}));
        // No default is given this time, so the stored values have to arrive on their own.
        Scene->CreateRoomsDescriptorsFromStream(file.stream, nullptr, nullptr);
        const Structs::RoomDescriptor* a = room("room_a")->GetDescriptor();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->fields[0], value);
        EXPECT_EQ(a->fields[10], value);
        ASSERT_TRUE(room("room_b")->GetDescriptor()) << "the record after it is read";
        // The neighbour's 7 shows that the extreme value did not throw the reading out of step.
        EXPECT_EQ(room("room_b")->GetDescriptor()->fields[0], 7);
    }

    // Blended near a portal in float, two values at the int32 ends land on ±2^31: the result
    // is the nearest int32 (the largest float below 2^31 at the top).
    Structs::RoomDescriptor top, bottom, out;
    for (int i = 0; i < 12; ++i)
    {
        top.fields[i] = INT_MAX;
        bottom.fields[i] = INT_MIN;
    }
    for (const float t : {0.0f, 0.3f, 1.0f})
    {
        SceneRoom::InterpolateDescriptor(out, top, top, t);
        // INT_MAX becomes 2^31 as a float, one more than an int32 can hold, so the result is held
        // at 2^31 − 128 = 2147483520. INT_MIN is exactly −2^31 and needs no such step.
        EXPECT_EQ(out.fields[0], 2147483520) << t;
        SceneRoom::InterpolateDescriptor(out, bottom, bottom, t);
        EXPECT_EQ(out.fields[0], INT_MIN) << t;
    }
}

TEST_F(RoomBuildingTest, LODAndAnimatedPartsAttachByName)
{
    box("room_gallery", aabbox3d<float>(0, 0, 0, 100, 100, 100));
    box("room_vault", aabbox3d<float>(100, 0, 0, 200, 100, 100));
    Scene->CreateRooms(Main);
    korin::scene::ISceneNode* lod = new korin::scene::CEmptySceneNode();
    Scene->getRootSceneNode()->addChild(lod);
    lod->drop();
    // One name matches a room, one has the room prefix but no such room, and one has no prefix;
    // just the first may be attached.
    for (const char* name : {"room_vault", "room_nowhere", "prop"})
    {
        auto* n = new korin::scene::CEmptySceneNode();
        n->setName(name);
        lod->addChild(n);
        n->drop();
    }
    Scene->CreateRoomsLOD(lod, 1200);
    ASSERT_NE(room("room_vault")->GetLODSceneNode(), nullptr);
    EXPECT_STREQ(room("room_vault")->GetLODSceneNode()->getName(), "room_vault");
    // Like the room's own node, the LOD node is moved from its loaded parent to the scene's root.
    EXPECT_EQ(room("room_vault")->GetLODSceneNode()->getParent(), Scene->getRootSceneNode());
    EXPECT_EQ(room("room_gallery")->GetLODSceneNode(), nullptr);

    korin::scene::ISceneNode* dynamic = new korin::scene::CEmptySceneNode();
    Scene->getRootSceneNode()->addChild(dynamic);
    dynamic->drop();
    // What follows "dynamic_" names the room, so dynamic_gallery goes to room_gallery. "dynamic_"
    // names nothing and "fan" lacks the prefix; neither may reach a room.
    for (const char* name : {"dynamic_gallery", "dynamic_HD_gallery", "dynamic_vault", "dynamic_", "fan"})
    {
        auto* n = new korin::scene::CEmptySceneNode();
        n->setName(name);
        dynamic->addChild(n);
        n->drop();
    }
    Scene->AddDynamicNodes(dynamic);
    // The size is asserted, not merely expected, because element 0 is read next.
    ASSERT_EQ(room("room_gallery")->GetDynamicNodes().size(), 1u) << "the HD part needs the high-detail flag";
    EXPECT_STREQ(room("room_gallery")->GetDynamicNodes()[0]->getName(), "dynamic_gallery");
    EXPECT_EQ(room("room_vault")->GetDynamicNodes().size(), 1u);
    EXPECT_EQ(Scene->GetDynamicRoot(), dynamic);
}

namespace {

// The first mesh at or under a node.
korin::scene::IMeshSceneNode* meshUnder(const korin::scene::ISceneNode* n)
{
    // The node itself is tried before its children, which are then searched depth first; null
    // means that no mesh exists at or below it.
    if (auto* mesh = dynamic_cast<korin::scene::IMeshSceneNode*>(const_cast<korin::scene::ISceneNode*>(n)))
        return mesh;
    for (const korin::scene::ISceneNode& child : n->getChildren())
        if (korin::scene::IMeshSceneNode* mesh = meshUnder(&child))
            return mesh;
    return nullptr;
}

} // namespace

// With light baked in, a face is cut into cells of at most 100 units. Each cell is two
// triangles over its four corners in order, and the corners the cells of a face share are
// written once: a 300-unit crate has 3 × 3 cells a face and (3 + 1) × (3 + 1) vertices a face.
TEST_F(RoomBuildingTest, BakedFacesAreCellsOverSharedCorners)
{
    LevelLayout layout = bdae::corridorLayout();
    LevelLight lamp;
    lamp.name = "lamp";
    lamp.position[1] = 300;
    // A lamp in bakedLamps is what turns on the cutting into cells that this test measures.
    layout.bakedLamps = {lamp};
    LevelDetail crate;
    crate.room = "hall";
    crate.name = "hall_crate_HD";
    crate.centre[1] = 160;
    crate.centre[2] = 400;
    // Half of 150 gives the 300-unit crate, the one mesh here whose exact number of cells is
    // checked.
    crate.half = 150;
    layout.details.push_back(crate);
    ASSERT_NE(loadLevel(layout), nullptr);

    for (const char* name : {"room_hall", "room_gallery", "room_vault", "hall_crate_HD"})
    {
        SCOPED_TRACE(name);
        ASSERT_NE(node(name), nullptr);
        korin::scene::IMeshSceneNode* meshNode = meshUnder(node(name));
        ASSERT_NE(meshNode, nullptr);
        const boost::intrusive_ptr<korin::scene::IMesh> mesh = meshNode->getMesh();
        ASSERT_TRUE(mesh);
        const korin::scene::CTriangleSelector flat(mesh, nullptr, false);
        const std::int32_t count = flat.getTriangleCount();
        // The array is sized by the selector's own count, and getTriangles reports how many it
        // wrote, so a mismatch shows up before the corners are read.
        std::vector<korin::core::triangle3d<float>> triangles(static_cast<std::size_t>(count));
        std::int32_t got = 0;
        flat.getTriangles(triangles.data(), count, got, nullptr);
        ASSERT_EQ(got, count);
        ASSERT_GT(count, 0);
        ASSERT_EQ(count % 2, 0);
        // Takes two triangles at a time, one cell each; the even count asserted above keeps t + 1
        // inside the array.
        for (std::int32_t t = 0; t < count; t += 2)
        {
            // Corners (a, b, c) then (a, c, d), which the selector holds each in reverse order:
            // a parallelogram, here a rectangle along two axes.
            const auto& first = triangles[static_cast<std::size_t>(t)];
            const auto& second = triangles[static_cast<std::size_t>(t + 1)];
            const vector3d<float>& a = first.pointC;
            const vector3d<float>& b = first.pointB;
            const vector3d<float>& c = first.pointA;
            const vector3d<float>& d = second.pointA;
            // Both triangles must meet in the same diagonal from a to c. The comparison is exact
            // because shared corners are one and the same vertex.
            ASSERT_EQ(second.pointC, a) << "cell " << t / 2;
            ASSERT_EQ(second.pointB, c) << "cell " << t / 2;
            const vector3d<float> along = b - a, across = d - a, back = c - d;
            // Equal opposite sides, b − a and c − d, make the four corners a parallelogram.
            EXPECT_TRUE(along.equals(back, 0.01f)) << "cell " << t / 2;
            int axes = 0;
            for (const vector3d<float>& side : {along, across})
            {
                const float lengths[3] = {std::fabs(side.X), std::fabs(side.Y), std::fabs(side.Z)};
                // Exactly one component longer than 0.01 means that the side runs along an axis
                // and has not shrunk to a point.
                const int nonzero = (lengths[0] > 0.01f) + (lengths[1] > 0.01f) + (lengths[2] > 0.01f);
                EXPECT_EQ(nonzero, 1) << "cell " << t / 2;
                EXPECT_LE(side.getLength(), 100.01f) << "cell " << t / 2;
                axes += nonzero;
            }
            EXPECT_EQ(axes, 2);
        }
        if (std::string(name) == "hall_crate_HD")
        {
            // Six faces of 3 × 3 cells with two triangles each make 108.
            EXPECT_EQ(count, 6 * 3 * 3 * 2);
            ASSERT_GT(mesh->getMeshBufferCount(), 0u);
            // Six faces of 4 × 4 corners make 96 vertices; written separately for each cell they
            // would be 6 × 9 × 4 = 216.
            EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStreams()->getVertexCount(), 6u * 4 * 4);
        }
    }
}

namespace
{

ToolRun runLevel(const std::string& arguments) { return runTool(TARN_LEVEL, arguments); }

// Reads a file whole in binary mode; appending by length keeps zero bytes. A file that cannot be
// opened gives an empty string, which the caller has to check for.
std::string fileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, got);
        std::fclose(in);
    }
    return bytes;
}

} // namespace

TEST_F(RoomBuildingTest, TheLevelToolMakesARoomFileWithTheSameAnswers)
{
    LevelLayout layout = bdae::corridorLayout();
    layout.multis.push_back({"hall", "gallery"});
    put("sample.bdae", bdae::levelScene(layout, ""));
    const ToolRun made = runLevel("rooms sample.bdae sample.room");
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string bytes = fileBytes("sample.room");
    ASSERT_FALSE(bytes.empty());

    ASSERT_NE(loadLevel(layout), nullptr);
    fitLevel();
    Bytes file(bytes);
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromStream(Level, file.stream));
    ASSERT_NE(Scene->GetRoomMap(), nullptr);
    // The stream must end exactly after the last mask, so the tool wrote neither too few nor
    // surplus bytes.
    EXPECT_EQ(file.stream.Tell(), file.stream.Size()) << "the masks fill the rest";
    SceneRoomMap written(*Scene);
    // The tool was run without --tile, yet its map is compared with one of 200-unit tiles, so this
    // also pins the tool's default tile size.
    Bytes plain(roomfile::mapSection(roomfile::mapOfLevel(layout, 200)));
    ASSERT_TRUE(written.LoadFromFile(plain.stream));
    const SceneRoomMap* tool = Scene->GetRoomMap();
    for (int z = 0; z < written.GetTilesZ(); ++z)
        for (int x = 0; x < written.GetTilesX(); ++x)
            for (float above : {0.0f, 150.0f})
            {
                vector3d<float> p = written.TileToWorldPosition(x, z);
                p.Y = 10 + above;
                EXPECT_EQ(tool->PickRoom(p), written.PickRoom(p)) << x << "," << z;
            }
    std::vector<std::int32_t> masks;
    for (int i = 0; i < Scene->GetNumRooms(); ++i)
        if (Scene->GetRooms()[i]->GetType() == SceneRoom::k_typeRoom)
            for (int p = 0; p < Scene->GetRooms()[i]->GetNumPortals(); ++p)
                masks.push_back(Scene->GetRooms()[i]->GetPortals()[p]->GetVisibilityMask());
    EXPECT_EQ(masks, roomfile::masksOfLevel(layout));

    const ToolRun dumped = runLevel("dump room sample.room");
    EXPECT_EQ(dumped.status, 0);
    // 4 × 12 tiles of 200 units cover 800 by 2400 units of the sample level.
    EXPECT_NE(dumped.out.find("tiles 4 x 12, tile size 200"), std::string::npos) << dumped.out;
    RoomDescriptorRecord record;
    record.room = "room_gallery";
    record.fields[0] = 255;
    put("sample.wmap", roomfile::descriptorFile({record}));
    const ToolRun wmap = runLevel("dump wmap sample.wmap");
    EXPECT_EQ(wmap.status, 0);
    EXPECT_NE(wmap.out.find("room_gallery: 255 -1"), std::string::npos) << wmap.out;

    // The tool separates its failures: status 2 for arguments it does not accept, such as a
    // missing output name, a tile size of 0 or an unknown kind of dump, and 1 for a file that is
    // missing or is not of the kind asked for.
    const struct
    {
        const char* arguments;
        int status;
    } refusals[] = {
        {"", 2},
        {"rooms sample.bdae", 2},
        {"rooms sample.bdae out.room --tile 0", 2},
        {"dump map sample.room", 2},
        {"--bogus", 2},
        {"rooms missing.bdae out.room", 1},
        {"dump room missing.room", 1},
        {"dump room sample.wmap", 1},
        {"dump wmap sample.room", 1},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(runLevel(r.arguments).status, r.status) << r.arguments;
    EXPECT_EQ(runLevel("--help").status, 0);
}

TEST_F(RoomBuildingTest, TheLevelsResourcesAreOpenedByTheirIdentifiers)
{
    LevelLayout layout = bdae::corridorLayout();
    put("data/level/sample.room", roomfile::roomFile(roomfile::mapOfLevel(layout, 200), roomfile::masksOfLevel(layout)));
    RoomDescriptorRecord gallery;
    gallery.room = "room_gallery";
    gallery.fields[2] = 77;
    put("data/level/sample.wmap", roomfile::descriptorFile({gallery}));
    const int roomId = Index.add("data/level/sample.room");
    const int wmapId = Index.add("data/level/sample.wmap");
    // The index is installed once both files have been added and their identifiers are known; the
    // two calls below pass nothing but those identifiers.
    installIndex(Index);
    ASSERT_NE(loadLevel(layout), nullptr);
    fitLevel();
    ASSERT_TRUE(Scene->CreateRoomsAndPortalsFromFile(Level, roomId));
    ASSERT_NE(Scene->GetRoomMap(), nullptr);
    EXPECT_STREQ(nameOf(Scene->PickRoom(vector3d<float>(0, 100, 1300))), "room_gallery");
    Structs::RoomDescriptor def;
    Scene->CreateRoomsDescriptors(wmapId, &def, nullptr);
    ASSERT_NE(room("room_gallery")->GetDescriptor(), nullptr);
    EXPECT_EQ(room("room_gallery")->GetDescriptor()->fields[2], 77);
    // Field 3 was not set in the record, so it comes from the default descriptor, which holds 0
    // there.
    EXPECT_EQ(room("room_gallery")->GetDescriptor()->fields[3], 0);
    // An identifier the index does not hold builds nothing.
    Scene->clear();
    // The scene is emptied first, so the room count of 0 afterwards shows that the refused call
    // added nothing.
    Scene->Init(nullptr);
    EXPECT_FALSE(Scene->CreateRoomsAndPortalsFromFile(Level, 99999));
    EXPECT_EQ(Scene->GetNumRooms(), 0);
}

TEST_F(RoomBuildingTest, TheLevelToolDumpsChapterTablesAndWorldDescriptors)
{
    ChapterTableRecord chapters;
    chapters.chapters = {{7, 8}, {9}};
    put("chapters.bin", chapters.finish());
    const ToolRun table = runLevel("dump chapters chapters.bin");
    EXPECT_EQ(table.status, 0) << table.out;
    EXPECT_NE(table.out.find("chapters 2\n  chapter 0 (2 worlds): 7 8\n  chapter 1 (1 worlds): 9\n"),
              std::string::npos)
        << table.out;
    // Only the stored count is changed; the chapter's data stays one world long. The reading has
    // passed 4 bytes of chapter count, 4 + 8 for chapter 0 and 4 for this count, which is byte 20
    // of 24, where 1000 worlds would have to fit in 4 bytes.
    chapters.storedWorldCounts[1] = 1000;
    put("damaged.bin", chapters.finish());
    const ToolRun damaged = runLevel("dump chapters damaged.bin");
    EXPECT_EQ(damaged.status, 1);
    // What was read before the damage is still printed, although the status is 1.
    EXPECT_NE(damaged.out.find("chapter 0 (2 worlds): 7 8"), std::string::npos) << damaged.out;
    EXPECT_NE(
        damaged.out.find("the table is damaged (the reading stopped at byte 20 of 24: chapter 1: world count: 1000 "
                         "does not fit the 4 bytes left)"),
        std::string::npos)
        << damaged.out;

    WorldDescriptorRecord descriptor;
    descriptor.lodDistance = 1200;
    descriptor.sharedPools = {{3, 0, 44}};
    descriptor.extraStrings = {"note"};
    put("world.array", descriptor.finish());
    const ToolRun world = runLevel("dump descriptor world.array");
    EXPECT_EQ(world.status, 0) << world.out;
    // The alpha and the fog distance were not set above, so these lines show the record's own
    // defaults. The pool {3, 0, 44} is printed as amount, resource and flags, and an empty list
    // still gets its line.
    for (const char* line : {"default light alpha: 255\n", "default fog distance 1: 3000\n", "LOD distance: 1200\n",
                             "shared pools (1): 3 x resource 44 flags 0x0\n", "extra strings (1): \"note\"\n",
                             "floors (0):\n"})
        EXPECT_NE(world.out.find(line), std::string::npos) << line << world.out;
    // One line a field: 51.
    EXPECT_EQ(std::count(world.out.begin(), world.out.end(), '\n'), 51) << world.out;
    // A negative stored count must end in status 1, the same as a file that does not exist.
    descriptor.storedCounts["floors"] = -1;
    put("bad.array", descriptor.finish());
    EXPECT_EQ(runLevel("dump descriptor bad.array").status, 1);
    EXPECT_EQ(runLevel("dump descriptor missing.array").status, 1);
}
