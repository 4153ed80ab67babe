/*
 * Finds the room under a world point through a tile map of the X–Z plane. A tile holds one byte,
 * the number of a list of rooms with their floor heights, and a pick takes the highest floor below
 * the point. The bytes sit in a tree of quad and grid nodes; the lists sit in the room index. Both
 * are read from a stream or computed by casting a vertical ray per tile, then copied into flat
 * arrays that serve the picks. Code that changes the lists or the tiles must clear or rebuild
 * those arrays, or picks answer from old data.
 */
#include "game/world/SceneRoomMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/aabbox3d.h"
#include "engine/core/os.h"
#include "engine/core/triangle3d.h"
#include "game/app/DataStream.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"

using korin::core::vector3d;

namespace {

void logRefusal(const char* what)
{
    korin::os::Printer::log((std::string("SceneRoomMap: room map refused: ") + what).c_str(), korin::ELL_ERROR);
}

// A position past the end counts as nothing left, so the readers below can compare sizes with this
// before each read without meeting a negative number.
int bytesLeft(DataStream& stream) { return std::max(0, stream.Size() - stream.Tell()); }

// n / d for the reciprocal ceil(2^64 / d) of d >= 2 (0 stands for d = 1): the high 64 bits of
// n times the reciprocal. The reciprocal exceeds 2^64 / d by less than 1, so the product
// exceeds n / d by less than n / 2^64 < 1 / d, too little to reach the next whole number:
// exact for every 32-bit n. Two 32-bit products, so that no 128-bit type is needed.
std::uint32_t divideByReciprocal(std::uint32_t n, std::uint64_t reciprocal)
{
    if (!reciprocal)
        return n;
    // The sum in the return cannot wrap: high is at most (2^32 − 1)^2 and the carry from low is
    // below 2^32. With d = 2 the reciprocal is 2^63, so n = 7 gives high = 7 × 2^31 and low = 0,
    // and the shift by 32 leaves 3.
    const std::uint64_t high = (reciprocal >> 32) * n;
    const std::uint64_t low = (reciprocal & 0xFFFFFFFFu) * n;
    return static_cast<std::uint32_t>((high + (low >> 32)) >> 32);
}

// Tile counts past this would let a tile's coordinate, made local to a quad node's negative
// split, leave int.
constexpr long long k_maxTiles = std::numeric_limits<int>::max() - 32768;

// A point's offset from tile (0, 0)'s lower border along one axis, whole units truncated toward
// zero. Points beyond what int holds, or not numbers at all, are held inside it: still outside
// the map, and the conversion cannot overflow.
long long tileOffset(float coordinate, float origin, int half)
{
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    // The origin is a tile's centre, so half a tile is added to measure from its border. With
    // origin 50 and tile size 100, coordinate 0 gives offset 0 and coordinate 99 gives 99, both in
    // tile 0.
    const float offset = coordinate - origin + static_cast<float>(half);
    // Written as a negated test so that a NaN, for which every ordered comparison is false, also
    // takes this branch instead of reaching the conversion below.
    if (!(offset > -limit))
        return -static_cast<long long>(limit);
    if (offset > limit)
        return static_cast<long long>(limit);
    return static_cast<long long>(offset);
}

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// ---- Grid node ----------------------------------------------------------------------------------

template <class T, T Empty>
HierarchicalGridNode_Grid<T, Empty>::HierarchicalGridNode_Grid(const T* data, int stride, int width, int height)
    : m_width(width), m_height(height), m_cells(static_cast<std::size_t>(width) * height)
{
    // The stride is the row length of the whole source array and the width that of this block, so
    // a block can be cut out of a larger map. The cells are copied; the source may go afterwards.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m_cells[static_cast<std::size_t>(y) * width + x] = data[static_cast<std::size_t>(y) * stride + x];
}

// Reads what Export wrote, the kind byte having been taken by the parent already. The size is
// stored only at the end, so a refused node stays 0 × 0 and answers Empty everywhere.
template <class T, T Empty>
HierarchicalGridNode_Grid<T, Empty>::HierarchicalGridNode_Grid(DataStream& stream, int areaWidth, int areaHeight,
                                                               bool& ok)
    : m_width(0), m_height(0)
{
    if (bytesLeft(stream) < 4)
    {
        logRefusal("grid node cut short");
        ok = false;
        return;
    }
    (void)areaWidth;
    (void)areaHeight;
    const int width = stream.ReadShort();
    const int height = stream.ReadShort();
    if (width < 0 || height < 0)
    {
        logRefusal("grid node of a negative size");
        ok = false;
        return;
    }
    // Size in bytes, compared with what the stream holds before anything is allocated, so a
    // damaged size cannot ask for a huge block. Passing the test also means that it fits the int
    // given to Read.
    const std::size_t count = static_cast<std::size_t>(width) * height * sizeof(T);
    if (count > static_cast<std::size_t>(bytesLeft(stream)))
    {
        logRefusal("grid node larger than the bytes left");
        ok = false;
        return;
    }
    m_cells.resize(static_cast<std::size_t>(width) * height);
    if (!m_cells.empty())
        stream.Read(m_cells.data(), static_cast<int>(count));
    m_width = width;
    m_height = height;
}

template <class T, T Empty> T HierarchicalGridNode_Grid<T, Empty>::Get(int x, int y) const
{
    // A block smaller than its area answers empty beyond its cells.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Empty;
    return m_cells[static_cast<std::size_t>(y) * m_width + x];
}

// The layout the stream constructor expects: width, height, then the cells row by row.
template <class T, T Empty> void HierarchicalGridNode_Grid<T, Empty>::Export(DataStream& stream) const
{
    stream.WriteShort(m_width);
    stream.WriteShort(m_height);
    if (!m_cells.empty())
        stream.Write(m_cells.data(), static_cast<int>(m_cells.size() * sizeof(T)));
}

// ---- Quad node ----------------------------------------------------------------------------------

template <class T, T Empty>
HierarchicalGridNode_Quad<T, Empty>::HierarchicalGridNode_Quad(const T* data, int stride, int width, int height)
    : m_splitX(width / 2), m_splitY(height / 2), m_children()
{
    // An odd size gives the extra tile to the second half: width 5 splits into 2 and 3. A width of
    // 1 splits into 0 and 1, and the empty half gets no child.
    const int widths[2] = {m_splitX, width - m_splitX};
    const int heights[2] = {m_splitY, height - m_splitY};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            if (widths[c] <= 0 || heights[r] <= 0)
                continue;
            // Children are numbered row × 2 + column. The pointer moves to the child's first tile
            // while the stride stays that of the whole array.
            const T* start = data + static_cast<std::size_t>(r) * m_splitY * stride + static_cast<std::size_t>(c) * m_splitX;
            m_children[r * 2 + c] = CreateNode(start, stride, widths[c], heights[r]);
        }
}

template <class T, T Empty>
HierarchicalGridNode_Quad<T, Empty>::HierarchicalGridNode_Quad(DataStream& stream, int areaWidth, int areaHeight,
                                                               int depth, bool& ok)
    : m_splitX(0), m_splitY(0), m_children()
{
    // The depth comes from the data being read, so without this limit a damaged stream could nest
    // nodes until the call stack runs out.
    if (depth > HierarchicalGridNode<T, Empty>::k_maxDepth)
    {
        logRefusal("quad nodes nested too deep");
        ok = false;
        return;
    }
    if (bytesLeft(stream) < 4)
    {
        logRefusal("quad node cut short");
        ok = false;
        return;
    }
    m_splitX = stream.ReadShort();
    m_splitY = stream.ReadShort();
    // A damaged area or split gives children areas of no use, but not an overflow.
    const int widths[2] = {m_splitX, clampToInt(static_cast<long long>(areaWidth) - m_splitX)};
    const int heights[2] = {m_splitY, clampToInt(static_cast<long long>(areaHeight) - m_splitY)};
    // Stops at the first child refused. The children made until then stay in the array, where the
    // destructor frees them.
    for (int i = 0; i < 4 && ok; ++i)
    {
        if (bytesLeft(stream) < 1)
        {
            logRefusal("quad node cut short");
            ok = false;
            return;
        }
        const int kind = stream.ReadByte();
        // Bit 0 of the index is the column and bit 1 the row, as in r * 2 + c: child 2 is column
        // 0, row 1.
        const int w = widths[i & 1];
        const int h = heights[i >> 1];
        if (kind == 0)
            continue;
        // The child is stored even when its constructor clears ok, so that it is still freed with
        // this node.
        if (kind == HierarchicalGridNode<T, Empty>::k_grid)
            m_children[i] = new HierarchicalGridNode_Grid<T, Empty>(stream, w, h, ok);
        else if (kind == HierarchicalGridNode<T, Empty>::k_quad)
            m_children[i] = new HierarchicalGridNode_Quad<T, Empty>(stream, w, h, depth + 1, ok);
        else
        {
            logRefusal("unknown node kind");
            ok = false;
        }
    }
}

// A quad node owns its children, so deleting the root frees the whole tree. Missing children are
// null, which delete accepts.
template <class T, T Empty> HierarchicalGridNode_Quad<T, Empty>::~HierarchicalGridNode_Quad()
{
    for (HierarchicalGridNode<T, Empty>* child : m_children)
        delete child;
}

// Chooses how an area is stored: nothing, a plain block, or four smaller areas. The cells are
// counted again at each level of the tree.
template <class T, T Empty>
HierarchicalGridNode<T, Empty>* HierarchicalGridNode_Quad<T, Empty>::CreateNode(const T* data, int stride, int width,
                                                                                int height)
{
    if (height <= 0 || width <= 0)
        return nullptr;
    int set = 0;
    int empty = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (data[static_cast<std::size_t>(y) * stride + x] != Empty ? set : empty) += 1;
    // An area with nothing set takes no node; Get answers Empty for a null child.
    if (set == 0)
        return nullptr;
    // Few empty cells are cheaper kept than split away. This also ends the recursion: an area of
    // 72 cells or fewer with at least one set has at most 71 empty ones, so it stops here.
    if (empty < 72)
        return new HierarchicalGridNode_Grid<T, Empty>(data, stride, width, height);
    return new HierarchicalGridNode_Quad<T, Empty>(data, stride, width, height);
}

// Passes the question to the child holding the tile, in that child's own coordinates: with a split
// at 50, x = 70 asks the second column for x = 20. There is no range check here because the grid
// nodes make it.
template <class T, T Empty> T HierarchicalGridNode_Quad<T, Empty>::Get(int x, int y) const
{
    const int c = x >= m_splitX ? 1 : 0;
    const int r = y >= m_splitY ? 1 : 0;
    const HierarchicalGridNode<T, Empty>* child = m_children[r * 2 + c];
    if (!child)
        return Empty;
    return child->Get(c ? x - m_splitX : x, r ? y - m_splitY : y);
}

template <class T, T Empty> void HierarchicalGridNode_Quad<T, Empty>::Export(DataStream& stream) const
{
    stream.WriteShort(m_splitX);
    stream.WriteShort(m_splitY);
    for (const HierarchicalGridNode<T, Empty>* child : m_children)
    {
        // The kind goes before the child, since the reader needs it to choose the class to build;
        // 0 marks a missing child. The root's own kind is not written, as the map builds its root
        // directly.
        stream.WriteByte(child ? child->GetType() : 0);
        if (child)
            child->Export(stream);
    }
}

// The templates are defined in this source file, so other files can link only to the versions
// instantiated here. The empty value 255 is also the tile byte for no list.
template class HierarchicalGridNode_Grid<unsigned char, (unsigned char)255>;
template class HierarchicalGridNode_Quad<unsigned char, (unsigned char)255>;

// ---- Room index ---------------------------------------------------------------------------------

SceneRoomMap::RoomIndex::RoomIndex(DataStream& stream, bool& ok)
{
    if (bytesLeft(stream) < 4)
    {
        logRefusal("room index cut short");
        ok = false;
        return;
    }
    const int count = stream.ReadInt();
    // Every list takes at least its count byte.
    if (count < 0 || count > bytesLeft(stream))
    {
        logRefusal("bad list count");
        ok = false;
        return;
    }
    m_lists.resize(static_cast<std::size_t>(count));
    for (List& list : m_lists)
    {
        if (bytesLeft(stream) < 1)
        {
            logRefusal("room index cut short");
            ok = false;
            return;
        }
        const int entries = stream.ReadByte();
        // An entry is two 32-bit numbers, 8 bytes, so the whole list is checked at once and the
        // loop below needs no test.
        if (entries < 0 || entries * 8 > bytesLeft(stream))
        {
            logRefusal("bad entry count");
            ok = false;
            return;
        }
        list.resize(static_cast<std::size_t>(entries));
        for (RoomId& id : list)
        {
            id.room = stream.ReadInt();
            id.floor = stream.ReadInt();
        }
    }
}

// Null for a number past the lists, which a tile byte from a file may hold. The pointer goes into
// the vector and does not outlive the adding of another list.
const SceneRoomMap::RoomIndex::List* SceneRoomMap::RoomIndex::GetIdList(int number) const
{
    if (number < 0 || number >= GetNumLists())
        return nullptr;
    return &m_lists[static_cast<std::size_t>(number)];
}

namespace {

using RoomList = SceneRoomMap::RoomIndex::List;
using RoomId = SceneRoomMap::RoomIndex::RoomId;

const RoomId* findRoom(const RoomList& list, std::int32_t room)
{
    for (const RoomId& id : list)
        if (id.room == room)
            return &id;
    return nullptr;
}

// Every entry of `a` has its room in `b` with the same floor height.
bool containedIn(const RoomList& a, const RoomList& b)
{
    for (const RoomId& id : a)
    {
        const RoomId* found = findRoom(b, id.room);
        if (!found || found->floor != id.floor)
            return false;
    }
    return true;
}

// PickRoom takes the first floor below the point, which is the highest one only in this order. The
// stable sort keeps rooms of equal floor in the order they were found.
void sortHighestFirst(RoomList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const RoomId& a, const RoomId& b) { return a.floor > b.floor; });
}

} // namespace

// Tries to let one stored list serve another tile too, so that fewer numbers are used. Lists of
// equal length must name the same rooms in the same order, which is why both must be sorted
// before; their floors may differ. Otherwise one must contain the other with equal floors. The
// stored list is changed only when the answer is true, and then for the tiles already using its
// number as well.
bool SceneRoomMap::RoomIndex::MakeRoomListCompatible(List& existing, const List& list)
{
    if (existing.size() == list.size())
    {
        for (std::size_t i = 0; i < existing.size(); ++i)
            if (existing[i].room != list[i].room)
                return false;
    }
    else if (!containedIn(list, existing))
    {
        // The new list is the longer one, so its extra rooms join the stored one: {room 2 at 50}
        // met by {room 2 at 50, room 4 at 0} becomes the latter.
        if (!containedIn(existing, list))
            return false;
        for (const RoomId& id : list)
            if (!findRoom(existing, id.room))
                existing.push_back(id);
    }
    // Keeps the lower of two floors, so that a point above its own tile's floor is also above the
    // shared one. Floors 100 and 0 met by 90 and 5 become 90 and 0.
    for (RoomId& id : existing)
        if (const RoomId* other = findRoom(list, id.room))
            id.floor = std::min(id.floor, other->floor);
    // Rooms added above stand at the end whatever their floor, so the order has to be restored.
    sortHighestFirst(existing);
    return true;
}

// Gives the number of the first stored list that can serve, adding the list when none can. It
// sorts the caller's list too. Stored lists are never moved here, so numbers handed out earlier
// stay valid.
int SceneRoomMap::RoomIndex::FindIndex(List& list)
{
    sortHighestFirst(list);
    for (std::size_t k = 0; k < m_lists.size(); ++k)
        if (MakeRoomListCompatible(m_lists[k], list))
            return static_cast<int>(k);
    m_lists.push_back(list);
    return static_cast<int>(m_lists.size()) - 1;
}

// A list left without rooms keeps its place, because the tile bytes are positions in m_lists and
// removing one would renumber those after it.
void SceneRoomMap::RoomIndex::DropUnknownRooms(int roomCount)
{
    for (List& list : m_lists)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [roomCount](const RoomId& id) { return id.room < 0 || id.room >= roomCount; }),
                   list.end());
}

void SceneRoomMap::RoomIndex::Export(DataStream& stream) const
{
    stream.WriteInt(GetNumLists());
    for (const List& list : m_lists)
    {
        stream.WriteByte(static_cast<int>(list.size()));
        for (const RoomId& id : list)
        {
            stream.WriteInt(id.room);
            stream.WriteInt(id.floor);
        }
    }
}

// ---- Map ----------------------------------------------------------------------------------------

SceneRoomMap::SceneRoomMap(CustomSceneManager& manager)
    : m_sceneManager(manager), m_origin(0, 0, 0), m_tileSize(0), m_tilesX(0), m_tilesZ(0), m_tooManyLists(false)
{
}

SceneRoomMap::~SceneRoomMap() {}

// Leaves a map of nothing: without a grid and with a tile size of 0, PickRoom answers null until
// the next load.
void SceneRoomMap::Reset()
{
    ClearPickLookup();
    m_grid.reset();
    m_roomIndex.reset();
    m_origin.set(0, 0, 0);
    m_tileSize = 0;
    m_tilesX = 0;
    m_tilesZ = 0;
}

// Reads the room index, six header numbers and the tile tree, in the order Export writes them.
// Index and grid are held in locals until every check has passed, so a refused section leaves the
// map as empty as Reset made it.
bool SceneRoomMap::LoadFromFile(DataStream& stream)
{
    Reset();
    m_sectionPassed = false;
    bool ok = true;
    auto index = std::make_unique<RoomIndex>(stream, ok);
    if (!ok)
        return false;
    if (bytesLeft(stream) < 24)
    {
        logRefusal("header cut short");
        return false;
    }
    const int tilesX = stream.ReadInt();
    const int tilesZ = stream.ReadInt();
    const int tileSize = stream.ReadInt();
    const int originX = stream.ReadInt();
    const int originY = stream.ReadInt();
    const int originZ = stream.ReadInt();
    auto grid = std::make_unique<RoomTileGrid>(stream, tilesX, tilesZ, 0, ok);
    if (!ok)
        return false;
    // The section delimits itself: read whole, the stream stands at its end whatever is refused
    // below, and what follows it can be read.
    m_sectionPassed = true;
    if (tileSize <= 0)
    {
        logRefusal("tile size of 0 or less");
        return false;
    }
    if (tilesX > k_maxTiles || tilesZ > k_maxTiles)
    {
        logRefusal("more tiles than the tile arithmetic holds");
        return false;
    }
    m_roomIndex = std::move(index);
    m_grid = std::move(grid);
    // No tiles in a direction: a map of nothing.
    m_tilesX = std::max(tilesX, 0);
    m_tilesZ = std::max(tilesZ, 0);
    m_tileSize = tileSize;
    m_origin = vector3d<float>(static_cast<float>(originX), static_cast<float>(originY), static_cast<float>(originZ));
    BuildPickLookup();
    return true;
}

// Computes the map from the rooms' collision instead of reading it, so the rooms must have their
// collision by then: CollideRay answers false without one and such a room gets no tiles.
bool SceneRoomMap::LoadFromRooms(int tileSize)
{
    Reset();
    if (tileSize <= 0)
    {
        logRefusal("tile size of 0 or less");
        return false;
    }
    m_roomIndex = std::make_unique<RoomIndex>();
    m_tileSize = tileSize;
    const korin::core::aabbox3d<float> box = m_sceneManager.GetGlobalBox();
    // The origin is tile (0, 0)'s centre. Put on the box's corner, the tiles would be centred
    // on the walls laid on the tile size (a tile astride two rooms answers only one of them)
    // and the truncated counts would leave the last half tile of the box, or more, outside
    // the map. Half a tile in, with the counts rounded up, the tiles start at the box's edge
    // and reach past its far edge.
    const int half = tileSize / 2;
    m_origin = vector3d<float>(box.MinEdge.X + static_cast<float>(half), box.MinEdge.Y,
                               box.MinEdge.Z + static_cast<float>(half));
    // Rounded up so that the last partial tile counts: a box from 0 to 1050 with tiles of 100 gets
    // its origin at 50 and 11 tiles, covering 0 to 1100.
    const float tilesX = std::ceil((box.MaxEdge.X - box.MinEdge.X) / static_cast<float>(tileSize));
    const float tilesZ = std::ceil((box.MaxEdge.Z - box.MinEdge.Z) / static_cast<float>(tileSize));
    // The file stores sizes and splits in 16 bits; the tile bytes are held at once.
    const bool inRange = tilesX >= 1 && tilesX <= 32767 && tilesZ >= 1 && tilesZ <= 32767;
    // The range is tested on the floats first; converting a NaN or a value too large for int would
    // be undefined.
    m_tilesX = inRange ? static_cast<int>(tilesX) : 0;
    m_tilesZ = inRange ? static_cast<int>(tilesZ) : 0;
    if (!inRange ||
        static_cast<long long>(m_tilesX) * m_tilesZ > k_maxComputedTiles)
    {
        logRefusal("the rooms give no tiles or too many");
        Reset();
        return false;
    }
    // Half a unit beyond the box at both ends, so that a floor lying on the box's very bottom is
    // inside the ray and not at its end.
    const float bottomY = box.MinEdge.Y - 0.5f;
    const float topY = box.MaxEdge.Y + 0.5f;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(m_tilesX) * m_tilesZ);
    m_tooManyLists = false;
    for (int z = 0; z < m_tilesZ; ++z)
        for (int x = 0; x < m_tilesX; ++x)
            bytes[static_cast<std::size_t>(z) * m_tilesX + x] =
                static_cast<unsigned char>(ComputeTile(x, z, bottomY, topY));
    // Tested once after all tiles, since ComputeTile can only mark a tile as having no list when
    // the numbers run out.
    if (m_tooManyLists)
    {
        logRefusal("the level needs more than 255 room lists");
        Reset();
        return false;
    }
    // The nodes copy their cells, so the byte array need not outlive this call.
    m_grid = std::make_unique<RoomTileGrid>(bytes.data(), m_tilesX, m_tilesX, m_tilesZ);
    BuildPickLookup();
    return true;
}

// Casts a ray upward through the tile's centre against each plain room and turns the rooms hit
// into a list number. Called by itself it leaves the pick arrays cleared, and PickRoom then goes
// through the tree.
int SceneRoomMap::ComputeTile(int x, int z, float bottomY, float topY)
{
    // The lists may change below.
    ClearPickLookup();
    if (!m_roomIndex)
        m_roomIndex = std::make_unique<RoomIndex>();
    const vector3d<float> origin(m_origin.X + static_cast<float>(x * m_tileSize), bottomY,
                                 m_origin.Z + static_cast<float>(z * m_tileSize));
    const vector3d<float> direction(0, topY - bottomY, 0);
    RoomIndex::List list;
    SceneRoom** rooms = m_sceneManager.GetRooms();
    for (int i = 0; i < m_sceneManager.GetNumRooms(); ++i)
    {
        if (rooms[i]->GetType() != SceneRoom::k_typeRoom)
            continue;
        float distance = 0;
        korin::core::triangle3d<float> triangle;
        vector3d<float> point;
        if (!rooms[i]->CollideRay(origin, direction, distance, triangle, point))
            continue;
        // The ray points straight up, so the start height plus the distance is the height of the
        // hit, cut to whole units. The room is stored as its index in the manager's array, so that
        // order must be the same when the map is used for picks.
        const RoomIndex::RoomId candidate{i, static_cast<std::int32_t>(bottomY + distance)};
        bool merged = false;
        // Two rooms whose floors nearly coincide count as one, the higher floor winning. Only the
        // first entry close enough is compared.
        for (RoomIndex::RoomId& id : list)
            if (id.room != candidate.room && std::abs(id.floor - candidate.floor) < k_floorMergeDistance)
            {
                if (candidate.floor > id.floor)
                    id = candidate;
                merged = true;
                break;
            }
        if (!merged)
            list.push_back(candidate);
    }
    if (list.empty())
        return k_noList;
    const int number = m_roomIndex->FindIndex(list);
    // Numbers 0 to 254 can be stored in a tile; 255 already means no list.
    if (number >= k_noList)
    {
        m_tooManyLists = true;
        return k_noList;
    }
    return number;
}

// Writes the section LoadFromFile reads, and also works on an empty map.
void SceneRoomMap::Export(DataStream& stream) const
{
    if (m_roomIndex)
        m_roomIndex->Export(stream);
    else
        stream.WriteInt(0);
    stream.WriteInt(m_tilesX);
    stream.WriteInt(m_tilesZ);
    stream.WriteInt(m_tileSize);
    // The origin is stored in whole units, cut toward zero: 50.7 is read back as 50, so a reloaded
    // map may lie up to a unit off the computed one.
    stream.WriteInt(static_cast<int>(m_origin.X));
    stream.WriteInt(static_cast<int>(m_origin.Y));
    stream.WriteInt(static_cast<int>(m_origin.Z));
    // Without a grid an empty node is written in its place, so that a reader can still find the
    // end of the section. Its null data is never read because both sizes are 0.
    if (m_grid)
        m_grid->Export(stream);
    else
        RoomTileGrid(nullptr, 0, 0, 0).Export(stream);
}

void SceneRoomMap::DropUnknownRooms(int roomCount)
{
    if (m_roomIndex)
        m_roomIndex->DropUnknownRooms(roomCount);
    // The pick arrays hold copies of the entries, so they must be built again after the lists
    // change.
    BuildPickLookup();
}

void SceneRoomMap::ClearPickLookup()
{
    m_pickLookupReady = false;
    m_pickTiles.clear();
    m_pickListStart.clear();
    m_pickEntries.clear();
}

// Flattens tiles and lists into arrays, so that a pick needs neither a walk down the tree nor a
// division.
void SceneRoomMap::BuildPickLookup()
{
    ClearPickLookup();
    if (!m_grid || !m_roomIndex)
        return;
    // Larger maps skip the copy to save memory; an empty m_pickTiles then tells PickRoom to ask
    // the tree.
    if (m_tilesX > 0 && m_tilesZ > 0 && static_cast<long long>(m_tilesX) * m_tilesZ <= k_maxFlatTiles)
    {
        m_pickTiles.resize(static_cast<std::size_t>(m_tilesX) * m_tilesZ);
        for (int z = 0; z < m_tilesZ; ++z)
            for (int x = 0; x < m_tilesX; ++x)
                m_pickTiles[static_cast<std::size_t>(z) * m_tilesX + x] = m_grid->Get(x, z);
    }
    // One start per list number a tile can hold, the lists past the index left empty.
    m_pickListStart.assign(k_noList + 1, 0);
    for (int number = 0; number < k_noList; ++number)
    {
        // List n runs from its own start to the start of n + 1. Lists of 2, 0 and 3 entries give
        // the starts 0, 2, 2, 5, so list 1 begins and ends at 2 and is empty.
        m_pickListStart[static_cast<std::size_t>(number)] = static_cast<std::uint32_t>(m_pickEntries.size());
        if (const RoomIndex::List* list = m_roomIndex->GetIdList(number))
            for (const RoomIndex::RoomId& id : *list)
                m_pickEntries.push_back(PickEntry{static_cast<float>(id.floor), id.room});
    }
    m_pickListStart[k_noList] = static_cast<std::uint32_t>(m_pickEntries.size());
    // Gives ceil(2^64 / d) without needing 2^64 itself: for d = 2, (2^64 − 1) / 2 is cut to 2^63 −
    // 1 and the 1 added makes 2^63.
    m_pickTileReciprocal = m_tileSize > 1 ? ~std::uint64_t(0) / static_cast<std::uint64_t>(m_tileSize) + 1 : 0;
    m_pickLookupReady = m_tileSize > 0;
}

void SceneRoomMap::WorldToTilePosition(const vector3d<float>& point, int& x, int& z) const
{
    if (m_tileSize <= 0)
    {
        x = z = -1;
        return;
    }
    const int h = m_tileSize / 2;
    long long offsetX = tileOffset(point.X, m_origin.X, h);
    long long offsetZ = tileOffset(point.Z, m_origin.Z, h);
    // Integer division cuts toward zero, which would put points just before the map into tile 0.
    // With tiles of 100, an offset of −30 becomes −130 and gives tile −1.
    if (offsetX < 0)
        offsetX -= m_tileSize;
    if (offsetZ < 0)
        offsetZ -= m_tileSize;
    x = clampToInt(offsetX / m_tileSize);
    z = clampToInt(offsetZ / m_tileSize);
}

// The tile's centre, with Y left at 0 since a tile has no single height. The product is made in 64
// bits because tiles far outside the map are accepted.
vector3d<float> SceneRoomMap::TileToWorldPosition(int x, int z) const
{
    return vector3d<float>(m_origin.X + static_cast<float>(static_cast<long long>(x) * m_tileSize), 0,
                           m_origin.Z + static_cast<float>(static_cast<long long>(z) * m_tileSize));
}

int SceneRoomMap::GetTile(int x, int z) const
{
    if (!m_grid || x < 0 || z < 0 || x >= m_tilesX || z >= m_tilesZ)
        return k_noList;
    return m_grid->Get(x, z);
}

// Takes the first entry whose floor is strictly below the point, or the last, lowest one when none
// is. With room 5 at 300 and room 2 at 0, Y = 350 gives room 5, while Y = 300 and Y = −10 both
// give room 2. The two paths below must keep to the same rule.
SceneRoom* SceneRoomMap::PickRoom(const vector3d<float>& point) const
{
    if (m_pickLookupReady)
    {
        // WorldToTilePosition's arithmetic: a negative offset is a negative tile, outside.
        const int h = m_tileSize / 2;
        const long long offsetX = tileOffset(point.X, m_origin.X, h);
        const long long offsetZ = tileOffset(point.Z, m_origin.Z, h);
        // Has to come before the casts to unsigned, where a negative offset would become a large
        // positive one.
        if (offsetX < 0 || offsetZ < 0)
            return nullptr;
        const std::uint32_t x = divideByReciprocal(static_cast<std::uint32_t>(offsetX), m_pickTileReciprocal);
        const std::uint32_t z = divideByReciprocal(static_cast<std::uint32_t>(offsetZ), m_pickTileReciprocal);
        if (x >= static_cast<std::uint32_t>(m_tilesX) || z >= static_cast<std::uint32_t>(m_tilesZ))
            return nullptr;
        // The list number 255 (no list) starts and ends at the last entry: an empty list.
        const unsigned number = m_pickTiles.empty()
                                    ? m_grid->Get(static_cast<int>(x), static_cast<int>(z))
                                    : m_pickTiles[static_cast<std::size_t>(z) * m_tilesX + x];
        const std::uint32_t begin = m_pickListStart[number];
        // The starts number k_noList + 1, so number + 1 stays inside the array for every number
        // below k_noList.
        const std::uint32_t end = number < k_noList ? m_pickListStart[number + 1] : begin;
        if (begin == end)
            return nullptr;
        std::uint32_t chosen = end - 1;
        for (std::uint32_t i = begin; i < end; ++i)
            if (m_pickEntries[i].floor < point.Y)
            {
                chosen = i;
                break;
            }
        const std::int32_t room = m_pickEntries[chosen].room;
        // A map read from a file may name rooms this level does not have, unless DropUnknownRooms
        // removed them.
        if (room < 0 || room >= m_sceneManager.GetNumRooms())
            return nullptr;
        return m_sceneManager.GetRooms()[room];
    }
    // The same pick through the tree and the index, for when the flat arrays are not ready, as
    // after a ComputeTile call.
    int x = 0;
    int z = 0;
    WorldToTilePosition(point, x, z);
    const int number = GetTile(x, z);
    if (number == k_noList || !m_roomIndex)
        return nullptr;
    const RoomIndex::List* list = m_roomIndex->GetIdList(number);
    if (!list || list->empty())
        return nullptr;
    const RoomIndex::RoomId* chosen = &list->back();
    for (const RoomIndex::RoomId& id : *list)
        if (static_cast<float>(id.floor) < point.Y)
        {
            chosen = &id;
            break;
        }
    if (chosen->room < 0 || chosen->room >= m_sceneManager.GetNumRooms())
        return nullptr;
    return m_sceneManager.GetRooms()[chosen->room];
}

// Moves the point in X to the nearer border of its tile, leaving Y and Z. With origin 50 and tiles
// of 100, 130 lies in the tile centred on 150 and goes to 100, while 170 goes to 200.
void SceneRoomMap::SnapBetweenTilesX(vector3d<float>& point) const
{
    int x = 0;
    int z = 0;
    WorldToTilePosition(point, x, z);
    const vector3d<float> centre = TileToWorldPosition(x, z);
    const float half = static_cast<float>(m_tileSize / 2);
    // A point exactly on the centre goes to the lower border.
    point.X = centre.X < point.X ? centre.X + half : centre.X - half;
}

// The same along Z, leaving X and Y.
void SceneRoomMap::SnapBetweenTilesZ(vector3d<float>& point) const
{
    int x = 0;
    int z = 0;
    WorldToTilePosition(point, x, z);
    const vector3d<float> centre = TileToWorldPosition(x, z);
    const float half = static_cast<float>(m_tileSize / 2);
    point.Z = centre.Z < point.Z ? centre.Z + half : centre.Z - half;
}
