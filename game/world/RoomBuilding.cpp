// Building the level's rooms, portals, room map, lighting records, LOD nodes and animated
// room parts from the level's main object and the resources named after it, and the portal
// visibility masks (read from the room file, or computed from the room collision by the
// level tool).

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/ResStream.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/IterationCondition.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/SceneRoomMap.h"

using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

void logLine(const std::string& text) { korin::os::Printer::log(text.c_str(), korin::ELL_WARNING); }

// A node name cut at every "_" (empty tokens kept, so positions match the name's layout).
std::vector<std::string> tokensOf(const char* name)
{
    // The result holds at least one token: a null or empty name gives one empty string.
    // "room_12_7" gives "room", "12", "7", and "a__b" gives "a", "", "b". Callers can therefore
    // read token 0 without a check but must test the size before any later one.
    std::vector<std::string> tokens;
    std::string current;
    for (const char* c = name ? name : ""; *c; ++c)
    {
        if (*c == '_')
        {
            tokens.push_back(current);
            current.clear();
        }
        else
            current.push_back(*c);
    }
    tokens.push_back(current);
    return tokens;
}

// A null text, such as a node without a name, counts as no match, so callers may go on to use the
// text as a string once this returns true.
bool beginsWith(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Gives a printable string for a null room, a room without a node and a node without a name, so
// the result can go straight to strcmp and into log lines.
const char* nameOf(const SceneRoom* room)
{
    const char* name = room && room->GetSceneNode() ? room->GetSceneNode()->getName() : nullptr;
    return name ? name : "unnamed";
}

// Boxes that merely touch count as overlapping: a doorway lying flush with a room's wall still
// finds that room.
bool boxesOverlap(const korin::core::aabbox3d<float>& portal, const korin::core::aabbox3d<float>& room)
{
    return portal.MaxEdge.X >= room.MinEdge.X && portal.MinEdge.X <= room.MaxEdge.X &&
           portal.MaxEdge.Y >= room.MinEdge.Y && portal.MinEdge.Y <= room.MaxEdge.Y &&
           portal.MaxEdge.Z >= room.MinEdge.Z && portal.MinEdge.Z <= room.MaxEdge.Z;
}

// Returns a copy of the child pointers, so a loop over it is not disturbed when nodes change
// parent meanwhile. The copy takes no reference: the nodes must outlive its use.
std::vector<ISceneNode*> childrenOf(ISceneNode* node)
{
    std::vector<ISceneNode*> children;
    if (node)
        for (const ISceneNode& child : node->getChildren())
            children.push_back(const_cast<ISceneNode*>(&child));
    return children;
}

// Moves a node from the level's object under the scene root, keeping its world placement.
void moveUnderRoot(ISceneNode* node, ISceneNode* root)
{
    if (!node || !root || node->getParent() == root)
        return;
    // Changing the parent can release the reference the old parent held. The extra one taken here
    // keeps the node alive until the root holds it.
    node->grab();
    root->addChild(node);
    node->drop();
    node->updateAbsolutePosition(false);
}

} // namespace

// ---- Rooms and portals --------------------------------------------------------------------------

bool CustomSceneManager::CompareRooms(const SceneRoom* a, const SceneRoom* b)
{
    // The type decides first and the name only within one type. Names compare as text, not as
    // numbers: "room_10" comes before "room_2".
    if (a->GetType() != b->GetType())
        return a->GetType() < b->GetType();
    return std::strcmp(nameOf(a), nameOf(b)) < 0;
}

// Rooms are collected, sorted and only then added, so their order in m_rooms follows from type and
// name. The room file's masks carry no room names and are read in m_rooms order, so a change to
// the sorting would hand existing masks to the wrong rooms.
void CustomSceneManager::CreateRooms(ISceneNode* mainRoot)
{
    std::vector<SceneRoom*> created;
    for (ISceneNode* child : childrenOf(mainRoot))
    {
        if (!IsRoom(child))
            continue;
        if (IsMultiRoomObject(child))
            created.push_back(new MultiRoomObject(child, this));
        else
            created.push_back(new SceneRoom(child, this));
    }
    // Stable, so that rooms of equal type and name keep the order of their nodes under mainRoot.
    std::stable_sort(created.begin(), created.end(), CompareRooms);
    for (SceneRoom* room : created)
        AddRoom(room);
}

// Works in three passes: bypass portals from room names, doorway portals from portal nodes, then
// the move under the scene root. Mask bits are numbered by a portal's position in its room's list,
// so the order in which portals are added must agree with the one behind the stored masks.
void CustomSceneManager::CreatePortals(ISceneNode* mainRoot)
{
    // Bypass portals: the room's further name tokens name the rooms it is always seen from.
    for (SceneRoom* room : m_rooms)
    {
        const std::vector<std::string> tokens = tokensOf(nameOf(room));
        // A plain room's own name takes two tokens, a multi-room object's takes one. For a plain
        // room "room_5_7" the loop starts at "7", and the room found for "room_7" receives a
        // bypass portal leading to "room_5_7".
        const std::size_t skip = room->GetType() == SceneRoom::k_typeMultiRoomObject ? 1 : 2;
        for (std::size_t t = skip; t < tokens.size(); ++t)
        {
            SceneRoom* from = PickRoomByName(("room_" + tokens[t]).c_str());
            if (from)
                from->AddPortal(new ScenePortalBypass(room, this));
        }
    }

    for (ISceneNode* child : childrenOf(mainRoot))
    {
        if (!IsPortal(child))
            continue;
        const std::vector<std::string> tokens = tokensOf(child->getName());
        SceneRoom* a = tokens.size() > 1 ? PickRoomByName(("room_" + tokens[1]).c_str()) : nullptr;
        SceneRoom* b = tokens.size() > 2 ? PickRoomByName(("room_" + tokens[2]).c_str()) : nullptr;
        if (!a || !b)
        {
            const korin::core::aabbox3d<float> box = child->getTransformedBoundingBox();
            // The first overlapping rooms fill the missing ones. A room already found is not
            // taken twice (no portal leads a room to itself), and a room found by name is
            // never replaced.
            for (SceneRoom* room : m_rooms)
            {
                if (a && b)
                    break;
                if (room == a || room == b || !boxesOverlap(box, room->GetBox()))
                    continue;
                if (!a)
                    a = room;
                else
                    b = room;
            }
        }
        // Also catches a node whose two name tokens lead to the same room, which the box search
        // above leaves untouched because both ends are already set.
        if (!a || !b || a == b)
        {
            logLine(std::string("CreatePortals: no two rooms for ") + child->getName() + "; portal not built");
            continue;
        }
        // Both rooms are tested before either portal is made, so a full room never leaves a
        // doorway that leads one way only. The limit also matches the visibility mask, an int32
        // with one bit per portal.
        if (a->GetNumPortals() >= SceneRoom::k_maxPortals || b->GetNumPortals() >= SceneRoom::k_maxPortals)
        {
            logLine(std::string("CreatePortals: a room of ") + child->getName() + " holds 32 portals; portal not built");
            continue;
        }
        // One node yields two portals: a holds the one leading to b, and b holds the one leading
        // to a. The link lets each recognise the other as its way back when the masks are
        // computed.
        ScenePortal* first = new ScenePortal(child, b, this);
        ScenePortal* second = new ScenePortal(child, a, this);
        ScenePortal::LinkPortals(*first, *second);
        a->AddPortal(first);
        b->AddPortal(second);
    }

    // The nodes leave mainRoot only now, because CreateRooms and the loop above search its direct
    // children. Nodes that are null or already under the root are passed over, so portals sharing
    // a node do no harm.
    for (SceneRoom* room : m_rooms)
    {
        moveUnderRoot(room->GetSceneNode(), Root);
        ScenePortal* const* portals = room->GetPortals();
        for (int i = 0; i < room->GetNumPortals(); ++i)
            moveUnderRoot(portals[i]->GetSceneNode(), Root);
    }
}

// False means only that the file could not be opened, and then no room has been built. Once it is
// open the result is true even if the map or the masks in it are cut short.
bool CustomSceneManager::CreateRoomsAndPortalsFromFile(ISceneNode* mainRoot, int resourceId)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        logLine("CreateRoomsAndPortalsFromFile: the room file " + std::to_string(resourceId) + " cannot be opened");
        return false;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    return CreateRoomsAndPortalsFromStream(mainRoot, stream);
}

// The stream holds the room map first and then the masks, one int per portal. The masks can be
// assigned only after CreateRooms and CreatePortals have fixed the order of rooms and portals.
bool CustomSceneManager::CreateRoomsAndPortalsFromStream(ISceneNode* mainRoot, DataStream& stream)
{
    delete m_roomMap;
    m_roomMap = nullptr;
    auto map = std::make_unique<SceneRoomMap>(*this);
    const bool mapRead = map->LoadFromFile(stream);
    CreateRooms(mainRoot);
    // The map is in place before the portals are linked: on a level of several floors the
    // room boxes overlap, and a doorway picked by them can find a room of another floor on
    // both sides and stay without its partner.
    if (mapRead)
    {
        // The map was read before any room existed, so its entries can be checked against the
        // number of rooms only here.
        map->DropUnknownRooms(GetNumRooms());
        m_roomMap = map.release();
    }
    CreatePortals(mainRoot);
    // The order of the tests matters: after a successful read the map has been released to
    // m_roomMap and the local pointer is null, so it may be used only when mapRead is false.
    if (!mapRead && !map->IsSectionPassed())
        // A map section not read to its end: the masks after it cannot be found.
        return true;
    for (SceneRoom* room : m_rooms)
        if (!room->LoadPortalToPortalMask(stream))
            break;
    return true;
}

// Unlike reading from the file, the rooms must exist before the map, which is made from them. The
// result tells only whether the map was made; portals and masks are built either way.
bool CustomSceneManager::CreateRoomsAndPortalsToExport(ISceneNode* mainRoot, int tileSize)
{
    CreateRooms(mainRoot);
    delete m_roomMap;
    m_roomMap = nullptr;
    auto map = std::make_unique<SceneRoomMap>(*this);
    const bool mapMade = map->LoadFromRooms(tileSize);
    // Linked through the map, as when reading the file.
    if (mapMade)
        m_roomMap = map.release();
    CreatePortals(mainRoot);
    // Starts after all portals are made and linked, since each mask depends on the complete portal
    // list of the room on the other side.
    for (SceneRoom* room : m_rooms)
        room->ComputePortalToPortalMask();
    return mapMade;
}

void CustomSceneManager::CreateRoomsLOD(ISceneNode* lodRoot, float lodDistance)
{
    // Stored squared, so it must be compared with squared distances: 50 becomes 2500.
    SetRoomLODDistanceSQ(lodDistance * lodDistance);
    for (ISceneNode* child : childrenOf(lodRoot))
    {
        if (!IsRoom(child))
            continue;
        if (SceneRoom* room = PickRoomByName(child->getName()))
            room->SetLODSceneNode(child);
    }
    for (SceneRoom* room : m_rooms)
        moveUnderRoot(room->GetLODSceneNode(), Root);
}

// The nodes are handed to their rooms first, and that stands even if the resource file cannot be
// loaded; the rooms then merely get no animator from here.
void CustomSceneManager::CreateRoomsDynamic(SceneObject* dynamicObject)
{
    ISceneNode* root = dynamicObject ? dynamicObject->GetRootNode() : nullptr;
    if (!root)
        return;
    AddDynamicNodes(root);
    korin::collada::CResFile* file = SceneObject::LoadSharedResFile(dynamicObject->GetResourceId());
    if (!file)
        return;
    korin::collada::CColladaDatabase database(file, &CustomColladaFactory::factory);
    for (SceneRoom* room : m_rooms)
        room->InitDynamicNodeAnimator(root, database);
}

void CustomSceneManager::AddDynamicNodes(ISceneNode* root)
{
    SetDynamicRoot(root);
    const Application* app = Application::s_instance;
    const bool highDetail = app && app->UseRoomDetail();
    for (ISceneNode* child : childrenOf(root))
    {
        const char* name = child->getName();
        if (!beginsWith(name, "dynamic_"))
            continue;
        // "dynamic_12" leaves "12" and goes to "room_12". "dynamic_HD_12" leaves "HD_12", which
        // loses its prefix and goes to the same room, but only when room detail is on. Without an
        // Application, detail counts as off.
        std::string rest = name + std::strlen("dynamic_");
        if (rest.compare(0, 3, "HD_") == 0)
        {
            if (!highDetail)
                continue;
            rest.erase(0, 3);
        }
        if (rest.empty())
            continue;
        if (SceneRoom* room = PickRoomByName(("room_" + rest).c_str()))
            room->AddDynamicNode(child);
        else
            logLine(std::string("CreateRoomsDynamic: no room for ") + name);
    }
}

void CustomSceneManager::CreateRoomsDescriptors(int resourceId, const Structs::RoomDescriptor* defaultRecord,
                                                SceneObject* weather)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        logLine("CreateRoomsDescriptors: the descriptor file " + std::to_string(resourceId) + " cannot be opened");
        return;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    CreateRoomsDescriptorsFromStream(stream, defaultRecord, weather);
}

void CustomSceneManager::CreateRoomsDescriptorsFromStream(DataStream& stream,
                                                          const Structs::RoomDescriptor* defaultRecord,
                                                          SceneObject* weather)
{
    // Fewer than four bytes left reads as a count of zero, so an empty stream ends quietly with no
    // records.
    const int count = stream.Size() - stream.Tell() >= 4 ? stream.ReadInt() : 0;
    if (count < 0)
    {
        logLine("CreateRoomsDescriptors: record count " + std::to_string(count) + "; none read");
        return;
    }
    // A count past what the file holds reads the records it holds whole: the first record cut
    // short ends the reading below.
    for (int i = 0; i < count; ++i)
    {
        auto record = std::make_unique<Structs::RoomDescriptor>();
        if (!record->Read(stream))
        {
            logLine("CreateRoomsDescriptors: record " + std::to_string(i) + " is cut short; the rest is dropped");
            return;
        }
        SceneRoom* room = record->name ? PickRoomByName(record->name) : nullptr;
        if (!room)
        {
            logLine(std::string("CreateRoomsDescriptors: no room for the record ") +
                    (record->name ? record->name : "(unnamed)"));
            // Read has already consumed the whole record, so skipping it leaves the stream at the
            // next one. The unique_ptr frees the skipped record.
            continue;
        }
        // The name serves only to find the room, so it is freed after the lookup and before the
        // room takes ownership of the record. If two records name the same room, the later one
        // replaces the earlier.
        record->FreeName();
        room->InitDescriptor(record.release(), defaultRecord, weather);
    }
}

void CustomSceneManager::CreateUnroomedObjectsList(GameObjectManager* objectManager)
{
    m_unroomedObjects.clear();
    if (!objectManager || !objectManager->GetFirstObject())
        return;
    // A counting pass, then the array of that size filled.
    const IterationConditionFlag unroomed(GetConstant(19, 12));
    int count = 0;
    objectManager->FillList(&unroomed, std::numeric_limits<int>::max(), nullptr, count);
    m_unroomedObjects.resize(static_cast<std::size_t>(count));
    int filled = 0;
    objectManager->FillList(&unroomed, count, m_unroomedObjects.data(), filled);
    // Cuts the array to what the second pass really wrote, so no unfilled entries stay at its end.
    m_unroomedObjects.resize(static_cast<std::size_t>(filled));
}

// ---- Lighting records ---------------------------------------------------------------------------

void SceneRoom::InitDescriptor(Structs::RoomDescriptor* record, const Structs::RoomDescriptor* defaultRecord,
                               SceneObject* weather)
{
    // Handing in the record already held must do nothing: the delete below would otherwise destroy
    // the very record being stored. Any other record becomes the room's property, and null just
    // clears the old one.
    if (record == m_descriptor)
        return;
    delete m_descriptor;
    m_descriptor = record;
    if (!record)
        return;
    // A field of -1 means "take the default". This runs before the weather step, so an inherited
    // animation id is resolved as well.
    if (defaultRecord)
        for (int i = 0; i < Structs::RoomDescriptor::k_fieldCount; ++i)
            if (record->fields[i] == -1)
                record->fields[i] = defaultRecord->fields[i];
    std::int32_t& weatherAnimation = record->fields[Structs::RoomDescriptor::k_weatherAnimation];
    // Zero means no animation and is left alone. Otherwise the id is overwritten with what
    // FindAndLoadAnim returns, so afterwards the field no longer holds the file's id.
    if (weather && weatherAnimation != 0)
        weatherAnimation = weather->FindAndLoadAnim(weatherAnimation);
}

// t is the weight of a, not of b: t = 1 gives a and t = 0 gives b. With a = 100, b = 200 and t =
// 0.25 the blend is 200 * 0.75 + 100 * 0.25 = 175. Fractions are cut off toward zero.
void SceneRoom::InterpolateDescriptor(Structs::RoomDescriptor& out, const Structs::RoomDescriptor& a,
                                      const Structs::RoomDescriptor& b, float t)
{
    // The blend of two int32 values can land on 2^31, which no int32 holds: it goes back
    // clamped to the int32 range.
    constexpr float lowest = -2147483648.0f;
    constexpr float highest = 2147483520.0f; // the largest float below 2^31
    for (int i = 0; i < Structs::RoomDescriptor::k_weatherAnimation; ++i)
    {
        const float blend = static_cast<float>(b.fields[i]) * (1.0f - t) + static_cast<float>(a.fields[i]) * t;
        // Comparing with >= sends a NaN to the lowest value, because both tests fail for it, so
        // the cast always receives a number an int32 can hold.
        out.fields[i] = static_cast<std::int32_t>(blend >= highest ? highest : (blend >= lowest ? blend : lowest));
    }
    const int w = Structs::RoomDescriptor::k_weatherAnimation;
    // An animation id cannot be blended, so the side with more weight supplies it. At exactly t =
    // 0.5 that is b.
    out.fields[w] = t > 1.0f - t ? a.fields[w] : b.fields[w];
}

// ---- Portal visibility masks --------------------------------------------------------------------

bool SceneRoom::LoadPortalToPortalMask(DataStream& stream)
{
    // Rooms of other types have no masks in the file. They consume nothing and return true, so the
    // caller's loop goes on to the next room. SavePortalToPortalMask must keep the same rule and
    // portal order.
    if (GetType() != k_typeRoom)
        return true;
    for (int i = 0; i < m_portalCount; ++i)
    {
        // With three portals and six bytes left, portal 0 gets its mask from the file, while
        // portals 1 and 2 get -1, which has all bits set. The false return stops the caller from
        // reading on.
        if (stream.Size() - stream.Tell() < 4)
        {
            // The safe answer for masks the file lacks: every portal visible.
            for (int j = i; j < m_portalCount; ++j)
                m_portals[j]->SetVisibilityMask(-1);
            logLine(std::string("LoadPortalToPortalMask: the masks of ") + nameOf(this) + " are cut short");
            return false;
        }
        m_portals[i]->SetVisibilityMask(stream.ReadInt());
    }
    return true;
}

void SceneRoom::SavePortalToPortalMask(DataStream& stream) const
{
    if (GetType() != k_typeRoom)
        return;
    for (int i = 0; i < m_portalCount; ++i)
        stream.WriteInt(m_portals[i]->GetVisibilityMask());
}

// Fills the mask of each portal of this room and returns how many portals, summed over those
// masks, were found hidden. Rooms of other types are left unchanged and give 0.
int SceneRoom::ComputePortalToPortalMask()
{
    if (GetType() != k_typeRoom)
        return 0;
    int hidden = 0;
    for (int i = 0; i < m_portalCount; ++i)
        hidden += m_portals[i]->ComputeOtherRoomPortalMask();
    return hidden;
}

// Tests 49 rays through this room's collision. Each joins a point of one portal to the point at
// the same grid position on the other. The first unblocked ray settles it as visible; false means
// all 49 hit something.
bool SceneRoom::ComputePortalVisibilityFrom(const ScenePortal& from, const ScenePortal& to)
{
    const vector3d<float>* p = from.GetCorners();
    const vector3d<float>* q = to.GetCorners();
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
        {
            // The steps run from 0.125 to 0.875, with 0.5 in the middle, so no ray starts or ends
            // on a portal's edge, where the frame could block it. Corners 1 and 3 must be the
            // neighbours of corner 0, since they span the grid.
            const float u = static_cast<float>(i + 1) / 8.0f;
            const float v = static_cast<float>(j + 1) / 8.0f;
            const vector3d<float> a = p[0] + (p[1] - p[0]) * u + (p[3] - p[0]) * v;
            const vector3d<float> b = q[0] + (q[1] - q[0]) * u + (q[3] - q[0]) * v;
            float distance = 0;
            korin::core::triangle3d<float> triangle;
            vector3d<float> point;
            if (!CollideRay(a, b - a, distance, triangle, point))
                return true;
        }
    return false;
}

// Bit i of the mask says whether portal i of the destination room can be seen through this one. If
// portal 0 is the partner, 1 and 3 are visible and 2 is hidden, the mask is 2 + 8 = 10 and the
// result is 1. Without a destination both are 0.
int ScenePortal::ComputeOtherRoomPortalMask()
{
    m_visibilityMask = 0;
    SceneRoom* destination = m_destination;
    if (!destination)
        return 0;
    ScenePortal* const* portals = destination->GetPortals();
    int hidden = 0;
    for (int i = 0; i < destination->GetNumPortals(); ++i)
    {
        const ScenePortal* other = portals[i];
        // The way back and bypass portals are not tested: their bits stay 0, and they do not count
        // as hidden.
        if (other == m_partner || other->GetType() == k_typeBypass)
            continue;
        // The destination room does the test, because the view from this portal to the other one
        // crosses that room.
        if (destination->ComputePortalVisibilityFrom(*this, *other))
            m_visibilityMask |= static_cast<std::int32_t>(1u << i);
        else
            ++hidden;
    }
    return hidden;
}
