/*
 * Runs A* searches over a set of tile grids and answers straight-line, smoothing and tile
 * questions on the same grids. ComputePath turns world positions into tiles, then either replays a
 * kept route or searches, and lists the route's nodes in the tail of the open list's array. Nodes
 * come from one pool and are found through a map per grid, stamped with a generation so that a new
 * search seldom has to clear anything. A path and its nodes therefore last only until the next
 * search, and smoothing has to be done before it.
 */
#include "game/characters/PathFinding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/characters/PathDebugDraw.h"

// Totals over all instances since the last ResetDebugStats. s_highestCost is the greatest number
// of nodes investigated for one request, not the cost of a path.
int PathFinding::s_numPathRequests = 0;
int PathFinding::s_numInvestigatedNodes = 0;
int PathFinding::s_highestCost = 0;

// The same bound keeps a pool index plus one inside the low half of a node map entry, and a slot
// inside the low half of a heap key.
static_assert(PathFinding::k_maxNodes <= 32767, "open slots and pool indices are held in 16 bits");

namespace {

// Costs are summed in wider integers and clamped here, so a long route or a costly tile stops at
// the limit instead of wrapping when it is stored in 16 bits.
std::int16_t Saturate(std::int64_t value)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -PathFinding::k_maxCost, PathFinding::k_maxCost));
}

int Height(const PathNode* node) { return PathFindingGrid::Height(*node->tile); }

// An open slot's heap key: its node's cost + estimate, then the slot, so that the least key is
// the lowest score in the earliest slot. Scores lie within ±2 × k_maxCost.
std::int64_t OpenKey(const PathNode* node, int slot)
{
    // The multiplication leaves the low 16 bits to the slot: score 24 in slot 3 gives 24 × 65536 +
    // 3 = 1572867. Equal scores are thus ordered by slot, and no two open nodes share a key.
    return (std::int64_t(node->cost) + node->estimate) * 65536 + slot;
}
// The mask works on negative keys too: score -1 in slot 5 gives -65531, whose low 16 bits are
// still 5.
int OpenSlot(std::int64_t key) { return static_cast<int>(key & 0xFFFF); }

} // namespace

// ---- Construction -------------------------------------------------------------------------------

PathFinding::PathFinding(int numGrids, PathFindingGrid* const* grids, int stepHeight, World* world)
    : m_numGrids(numGrids > 0 && grids ? numGrids : 0), m_stepHeight(stepHeight), m_tileSize(1), m_nodeCapacity(0),
      m_nodesHandedOut(0), m_openCount(0), m_generation(0), m_investigated(0), m_world(world), m_debugDraw(nullptr),
      m_outsideGoal(), m_blockedTile(0), m_keptRoutes(k_keptRoutes), m_keptRouteClock(0), m_keepRoutes(true)
{
    // With a null array the count was set to 0 above, so an empty range is copied. The grids are
    // pointed to, not owned, and single entries may be null.
    m_grids.assign(grids, grids + m_numGrids);
    // The first grid's tile size serves the height costs on all grids. It is a divisor there, so
    // it is kept at 1 or more.
    if (m_numGrids > 0 && m_grids[0])
        m_tileSize = std::max(1, m_grids[0]->GetTileSize());
    std::int64_t largest = 0;
    // Counts and maps stay aligned with the grid indices: a null grid gets a count of 0 and an
    // empty map instead of being left out.
    for (PathFindingGrid* grid : m_grids)
    {
        const std::int64_t count = grid ? std::int64_t(grid->GetWidth()) * grid->GetHeight() : 0;
        m_tileCounts.push_back(static_cast<int>(count));
        m_nodeMaps.emplace_back(static_cast<std::size_t>(count), 0u);
        largest = std::max(largest, count);
    }
    // One pool serves all grids but is sized by the largest, so a search that spreads over several
    // grids can use it up. HandOutNode then gives null and the search goes on without those tiles.
    m_nodeCapacity = static_cast<int>(std::min<std::int64_t>(largest, k_maxNodes));
    m_pool.assign(static_cast<std::size_t>(m_nodeCapacity), PathNode());
    // One slot for each pool node is enough, since a node enters the open list at most once in a
    // search. ComputePath later writes the finished route into the end of this array.
    m_open.assign(static_cast<std::size_t>(m_nodeCapacity), nullptr);
    m_openHeap.assign(static_cast<std::size_t>(m_nodeCapacity), 0);
    m_openHeapPosition.assign(static_cast<std::size_t>(m_nodeCapacity), std::int16_t(0));
    m_openSlotOf.assign(static_cast<std::size_t>(m_nodeCapacity), std::int16_t(0));
    // The links between grids are settled once, before any search. InitNodes then takes the
    // generation from 0 to 1, so that the zeroed map entries match no search.
    ResolveGridConnections();
    InitNodes();
}

PathFinding::~PathFinding() {}

// An index out of range gives null, so callers may pass an unset grid such as -1. An index in
// range can still give null, if that grid was null at construction.
PathFindingGrid* PathFinding::GetGrid(int grid) const
{
    return grid >= 0 && grid < m_numGrids ? m_grids[static_cast<std::size_t>(grid)] : nullptr;
}

// Hands the target on to the grids as well; null turns the drawing off. The target is only pointed
// to, so it has to outlive its use here.
void PathFinding::SetDebugDraw(PathDebugDraw* target)
{
    m_debugDraw = target;
    for (PathFindingGrid* grid : m_grids)
        if (grid)
            grid->SetDebugDraw(target);
}

// Links tiles of each grid to tiles of the grids after it, writing both sides, so a pair of grids
// is handled once. A connection point links to a neighbour that has a connection of its own; a
// walkable tile links to a walkable neighbour at nearly the same height.
void PathFinding::ResolveGridConnections()
{
    static const int sides[4][2] = {{-1, 0}, {0, 1}, {0, -1}, {1, 0}};
    for (int g = 0; g < m_numGrids; ++g)
    {
        PathFindingGrid* grid = m_grids[static_cast<std::size_t>(g)];
        if (!grid)
            continue;
        for (int r = 0; r < grid->GetHeight(); ++r)
            for (int c = 0; c < grid->GetWidth(); ++c)
            {
                // Taken as a copy: the tests below go on with the word as it was, while
                // SetTileConnection changes the grid.
                const PathFindingGrid::Tile tile = *grid->GetTile(c, r);
                const bool point = PathFindingGrid::Connection(tile) == PathFindingGrid::k_connectionPoint;
                if (!point && !PathFindingGrid::Walkable(tile))
                    continue;
                // Grids have base heights of their own, so sums are compared. Base 100 with tile
                // height 5 and base 90 with tile height 10 are 5 apart; with a step height of 5
                // they do not link, as the test is strict.
                const int height = static_cast<int>(grid->GetBaseHeight()) + PathFindingGrid::Height(tile);
                bool linked = false;
                for (int k = g + 1; k < m_numGrids; ++k)
                {
                    PathFindingGrid* other = m_grids[static_cast<std::size_t>(k)];
                    if (!other)
                        continue;
                    // ConvertTo rewrites its arguments, so each grid gets a fresh copy of the
                    // column and row.
                    int ck = c, rk = r;
                    grid->ConvertTo(other, ck, rk);
                    for (const auto& side : sides)
                    {
                        const int cn = ck + side[0], rn = rk + side[1];
                        // The converted place may lie outside the other grid; the code counts on
                        // GetTile to give a word there as well.
                        const PathFindingGrid::Tile neighbour = *other->GetTile(cn, rn);
                        bool link = false;
                        if (point)
                            link = PathFindingGrid::Connection(neighbour) != 0;
                        else if (PathFindingGrid::Walkable(neighbour))
                            link = std::abs(static_cast<int>(other->GetBaseHeight()) + PathFindingGrid::Height(neighbour) -
                                            height) < m_stepHeight;
                        if (!link)
                            continue;
                        // Grids are passed as plain indices here, while the search reads a tile's
                        // connection as the index plus one, with 0 for no connection.
                        grid->SetTileConnection(c, r, k);
                        other->SetTileConnection(cn, rn, g);
                        linked = true;
                    }
                }
                // A connection point that met nothing must not name a grid that does not exist.
                if (point && !linked)
                    grid->ClearTileConnection(c, r);
            }
    }
}

// ---- Nodes --------------------------------------------------------------------------------------

void PathFinding::InitNodes()
{
    // Raising the generation makes all map links and pool nodes stale at once without touching
    // them. Only when the count comes round to 0 are pool and maps cleared, since stamps from the
    // last cycle could otherwise pass for current ones.
    m_generation = static_cast<std::uint16_t>((m_generation + 1) % k_generationCycle);
    if (m_generation == 0)
    {
        // Generation 0 is passed over because cleared map entries carry it.
        m_generation = 1;
        std::fill(m_pool.begin(), m_pool.end(), PathNode());
        for (std::vector<std::uint32_t>& map : m_nodeMaps)
            std::fill(map.begin(), map.end(), 0u);
    }
    m_nodesHandedOut = 0;
    m_openCount = 0;
    m_investigated = 0;
}

void PathFinding::SetGeneration(std::uint16_t generation)
{
    // The next InitNodes counts on from this value. Pool nodes keep their stamps, and HandOutNode
    // steps over those that already bear the new search's generation.
    m_generation = generation;
    // No tile may keep a link stamped with a generation to come.
    for (std::vector<std::uint32_t>& map : m_nodeMaps)
        std::fill(map.begin(), map.end(), 0u);
}

// Only looks and takes nothing from the pool, so null means that the tile is off the grid or has
// no node in this search. GetNode is the form that hands one out.
PathNode* PathFinding::FindNode(int column, int row, int grid) const
{
    const PathFindingGrid* g = GetGrid(grid);
    if (!g || !g->IsInside(column, row))
        return nullptr;
    return HeldNode(m_nodeMaps[static_cast<std::size_t>(grid)][static_cast<std::size_t>(column + row * g->GetWidth())]);
}

// Gives the tile's node in this search, the same one at each call, and hands out a fresh one at
// the first. Null means that the tile is off the grid or the pool is used up.
PathNode* PathFinding::GetNode(int column, int row, int grid)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g || !g->IsInside(column, row))
        return nullptr;
    const std::size_t index =
        static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(g->GetWidth());
    std::uint32_t& entry = m_nodeMaps[static_cast<std::size_t>(grid)][index];
    if (PathNode* node = HeldNode(entry))
        return node;
    return HandOutNode(column, row, grid, g, g->GetTileWords() + index, entry);
}

// An entry holds the generation in its high 16 bits and the pool index plus one in its low 16:
// generation 3 with pool index 6 is 3 × 65536 + 7 = 196615. A low half of 0 means no node.
inline PathNode* PathFinding::HeldNode(std::uint32_t entry) const
{
    // A link left from an earlier search names a node the pool may since have handed to
    // another tile; a cleared one names none (the generation is 0 only until a search).
    if (entry >> 16 != m_generation || (entry & 0xFFFF) == 0)
        return nullptr;
    return const_cast<PathNode*>(m_pool.data()) + ((entry & 0xFFFF) - 1);
}

// Takes the next free pool node, links it to the tile through `entry` and resets what an earlier
// search left in it. m_nodesHandedOut is the cursor from which the next call goes on.
PathNode* PathFinding::HandOutNode(int column, int row, int grid, PathFindingGrid* g, const PathFindingGrid::Tile* word,
                                   std::uint32_t& entry)
{
    PathNode* const pool = m_pool.data();
    const std::uint16_t generation = m_generation;
    int next = m_nodesHandedOut;
    while (next < m_nodeCapacity && pool[next].generation == generation)
        ++next;
    m_nodesHandedOut = next;
    if (next >= m_nodeCapacity)
    {
        // The pool is used up. The cursor stays at its end, so further tiles without a node are
        // refused until InitNodes.
        entry = 0;
        return nullptr;
    }
    PathNode* node = pool + next;
    m_nodesHandedOut = ++next;
    // `next` was raised just before, so it is now the pool index plus one, the form HeldNode
    // expects.
    entry = std::uint32_t(generation) << 16 | static_cast<std::uint32_t>(next);
    node->generation = generation;
    node->state = PathNode::k_fresh;
    // An obstructed tile takes the grid's blocked scratch word, as GetTile gives it.
    node->tile = PathFindingGrid::Obstruction(*word) == 0 ? word : g->GetTile(column, row);
    node->column = column;
    node->row = row;
    node->grid = grid;
    node->parent = nullptr;
    node->cost = 0;
    node->estimate = 0;
    return node;
}

// The goal's grid is passed on only when it differs from the node's own, because Estimate converts
// the tile whenever it is given one.
int PathFinding::EstimateCost(const PathNode* node, const PathNode* goal) const
{
    const PathFindingGrid* from = GetGrid(node->grid);
    const PathFindingGrid* to = GetGrid(goal->grid);
    return Estimate(node->column, node->row, Height(node), from, from && to && from != to ? to : nullptr, goal);
}

// Counts columns, rows and whole tiles of height, ten for each. Three columns, two rows and a
// height difference of 50 at tile size 20 give 10 × (3 + 2 + 2) = 70. A diagonal step costs 14 but
// is estimated at 20, so the search heads straighter for the goal and its route need not be the
// cheapest.
int PathFinding::Estimate(int column, int row, int height, const PathFindingGrid* own, const PathFindingGrid* goalGrid,
                          const PathNode* goal) const
{
    if (goalGrid)
        own->ConvertTo(goalGrid, column, row);
    // The goal's word is read each time: a goal on an obstructed tile holds the scratch word.
    const std::int64_t dh = std::abs(height - Height(goal)) / m_tileSize;
    // In 64 bits the differences cannot overflow, whatever tile the conversion gave; the sum is
    // then cut to k_maxCost, because callers store it in 16 bits.
    const std::int64_t estimate =
        10 * (std::llabs(std::int64_t(column) - goal->column) + std::llabs(std::int64_t(row) - goal->row) + dh);
    return static_cast<int>(std::min<std::int64_t>(estimate, k_maxCost));
}

// Four arrays have to agree: m_open maps a slot to its node, m_openSlotOf a pool index to its
// slot, m_openHeap a heap position to its key, and m_openHeapPosition a slot to its heap position.
// The node's cost and estimate must be set before the call, since the key is built from them.
void PathFinding::AddPotentialNode(PathNode* node)
{
    if (m_openCount >= m_nodeCapacity)
        return;
    node->state = PathNode::k_open;
    const int slot = m_openCount++;
    m_open[static_cast<std::size_t>(slot)] = node;
    m_openSlotOf[static_cast<std::size_t>(node - m_pool.data())] = static_cast<std::int16_t>(slot);
    // Slots and heap positions are both filled without gaps, so the new slot number is also the
    // heap's first free position.
    m_openHeap[static_cast<std::size_t>(slot)] = OpenKey(node, slot);
    SiftOpenUp(slot);
}

// Removes the node with the lowest score, the lowest slot among equals, and closes it. The node in
// the last slot fills the gap, so after a removal the slots no longer follow the order in which
// nodes were added.
PathNode* PathFinding::FindBestPotentialNode()
{
    if (m_openCount == 0)
        return nullptr;
    const int best = OpenSlot(m_openHeap[0]);
    PathNode* node = m_open[static_cast<std::size_t>(best)];
    node->state = PathNode::k_closed;
    // Lowered before the sift, which takes m_openCount as the size of the heap.
    const int last = --m_openCount;
    // The heap's last entry takes the top's place.
    if (last > 0)
    {
        m_openHeap[0] = m_openHeap[static_cast<std::size_t>(last)];
        SiftOpenDown(0);
    }
    // The last slot's node moves into the slot taken: its key's slot goes down, so its entry
    // can only move up.
    if (best != last)
    {
        PathNode* moved = m_open[static_cast<std::size_t>(last)];
        m_open[static_cast<std::size_t>(best)] = moved;
        m_openSlotOf[static_cast<std::size_t>(moved - m_pool.data())] = static_cast<std::int16_t>(best);
        // Read only now, because the sift above may have moved this slot's entry.
        const int position = m_openHeapPosition[static_cast<std::size_t>(last)];
        // Changes the slot part of the key and leaves the score: a node going from slot 4 to slot
        // 1 has its key lowered by 3.
        m_openHeap[static_cast<std::size_t>(position)] += best - last;
        SiftOpenUp(position);
    }
    return node;
}

// To be called after an open node's cost has gone down. The entry is only ever moved up from its
// position, so a raised score would break the heap's order.
void PathFinding::RescoreOpenNode(const PathNode* node)
{
    const int slot = m_openSlotOf[static_cast<std::size_t>(node - m_pool.data())];
    const int position = m_openHeapPosition[static_cast<std::size_t>(slot)];
    m_openHeap[static_cast<std::size_t>(position)] = OpenKey(node, slot);
    SiftOpenUp(position);
}

// Greater parents move down one by one and the key is written once, where it comes to rest. The
// parent of position 5 is 2, and that of 2 is 0. Each entry moved has its heap position recorded
// again, or a later RescoreOpenNode would change the wrong entry.
void PathFinding::SiftOpenUp(int position)
{
    std::int64_t* heap = m_openHeap.data();
    const std::int64_t key = heap[position];
    while (position > 0)
    {
        const int parent = (position - 1) / 2;
        if (heap[parent] < key)
            break;
        heap[position] = heap[parent];
        m_openHeapPosition[static_cast<std::size_t>(OpenSlot(heap[position]))] = static_cast<std::int16_t>(position);
        position = parent;
    }
    heap[position] = key;
    m_openHeapPosition[static_cast<std::size_t>(OpenSlot(key))] = static_cast<std::int16_t>(position);
}

// The children of position p are 2p + 1 and 2p + 2. The lesser child moves up until the key is
// below both or there are none left.
void PathFinding::SiftOpenDown(int position)
{
    std::int64_t* heap = m_openHeap.data();
    const std::int64_t key = heap[position];
    for (;;)
    {
        int child = 2 * position + 1;
        if (child >= m_openCount)
            break;
        if (child + 1 < m_openCount && heap[child + 1] < heap[child])
            ++child;
        if (key < heap[child])
            break;
        heap[position] = heap[child];
        m_openHeapPosition[static_cast<std::size_t>(OpenSlot(heap[position]))] = static_cast<std::int16_t>(position);
        position = child;
    }
    heap[position] = key;
    m_openHeapPosition[static_cast<std::size_t>(OpenSlot(key))] = static_cast<std::int16_t>(position);
}

// Weighs one step between two nodes, on one grid or from one grid to another. VisitNeighbour
// applies the same rules for steps on one grid, so a change to walkability, step height or cost
// has to be made in both.
void PathFinding::InvestigateAdjacentNode(PathNode* from, PathNode* neighbour, int stepCost, const PathNode* goal,
                                          bool useCost)
{
    // Null comes from GetNode, for a tile off the grid or a pool that is used up. A closed node is
    // final: a cheaper way to it found later is ignored.
    if (!neighbour || neighbour->state == PathNode::k_closed)
        return;
    if (!PathFindingGrid::Walkable(*neighbour->tile))
    {
        // Closing a blocked tile spares testing it again from its other neighbours.
        neighbour->state = PathNode::k_closed;
        return;
    }
    // Going down or staying level from a jumpable tile lifts the step limit and the cost for
    // height, and between grids the need for a link back.
    const bool jumpDown = PathFindingGrid::IsJumpable(*from->tile) && Height(neighbour) <= Height(from);
    std::int64_t cost = stepCost;
    // On one grid the height difference decides. Between grids the neighbour must name this grid
    // as its connection: coming from grid 0, it has to read 1.
    if (neighbour->grid == from->grid)
    {
        if (!jumpDown)
        {
            const int d = std::abs(Height(neighbour) - Height(from));
            // The neighbour is left as it was, not closed, since another tile may reach it by a
            // smaller step.
            if (d > m_stepHeight)
                return;
            // Height costs ten for each tile size climbed or descended, in whole numbers: a
            // difference of 5 at tile size 20 adds 50 / 20 = 2.
            cost += d * 10 / m_tileSize;
        }
    }
    else if (!jumpDown && PathFindingGrid::Connection(*neighbour->tile) != from->grid + 1)
        return;
    if (useCost)
        cost += 10 * PathFindingGrid::Cost(*neighbour->tile);
    const std::int16_t total = Saturate(std::int64_t(from->cost) + cost);
    if (neighbour->state == PathNode::k_open)
    {
        // At equal cost the parent found first stays.
        if (total < neighbour->cost)
        {
            neighbour->cost = total;
            neighbour->estimate = static_cast<std::int16_t>(EstimateCost(neighbour, goal));
            neighbour->parent = from;
            RescoreOpenNode(neighbour);
        }
    }
    else if (neighbour->state == PathNode::k_fresh)
    {
        neighbour->cost = total;
        neighbour->estimate = static_cast<std::int16_t>(EstimateCost(neighbour, goal));
        neighbour->parent = from;
        AddPotentialNode(neighbour);
    }
}

// An expanded node whose tile is its grid's own word, and its grid: its cost, height and
// jumpability hold for the weighing of all eight neighbours on its grid, and the grid's words
// and node map for their lookups.
struct PathFinding::Expansion
{
    // Becomes the parent of the neighbours that are reached from it.
    PathNode* node;
    const PathNode* goal;
    PathFindingGrid* grid;
    // The goal's grid when it is another one: estimates convert a tile to it.
    const PathFindingGrid* goalGrid;
    // The grid's words row by row; `index` is the node's own place in them.
    const PathFindingGrid::Tile* words;
    // Laid out like `words`, so one index serves both.
    std::uint32_t* nodeMap;
    PathNode* pool;
    std::uint32_t generation;
    std::ptrdiff_t width;
    std::ptrdiff_t index;
    int column;
    int row;
    int gridIndex;
    int cost;
    int height;
    bool jumpable;
    bool useCost;
    // No neighbour lies off the grid: their lookups need no bounds checks.
    bool interior;
};

// Weighs the tile at offset (dc, dr) on the same grid. OnEdge is settled at compile time, so for
// interior nodes the bounds check disappears entirely.
template <bool OnEdge>
[[gnu::always_inline]] inline void PathFinding::VisitNeighbour(const Expansion& from, int dc, int dr, int stepCost)
{
    const int column = from.column + dc, row = from.row + dr;
    if (OnEdge && !from.grid->IsInside(column, row))
        return;
    // On a grid 10 wide, column 3 of row 2 has index 23. Its neighbour at (-1, 1) has 23 - 1 + 10
    // = 32, which is column 2 of row 3.
    const std::ptrdiff_t index = from.index + dc + dr * from.width;
    std::uint32_t& entry = from.nodeMap[index];
    PathNode* neighbour = nullptr;
    // HeldNode, with the pool and generation read once (a search's generation is never 0, so
    // a cleared link never matches).
    if (entry >> 16 == from.generation)
    {
        neighbour = from.pool + ((entry & 0xFFFF) - 1);
        if (neighbour->state == PathNode::k_closed)
            return;
    }
    else if (!(neighbour = HandOutNode(column, row, from.gridIndex, from.grid, from.words + index, entry)))
        return;
    // Read through the node and not from `words`, because the node of an obstructed tile points to
    // the grid's scratch word.
    const PathFindingGrid::Tile tile = *neighbour->tile;
    if (!PathFindingGrid::Walkable(tile))
    {
        neighbour->state = PathNode::k_closed;
        return;
    }
    const int height = PathFindingGrid::Height(tile);
    int cost = stepCost;
    // Jumping down from a jumpable tile takes any drop at no cost for the height.
    if (!from.jumpable || height > from.height)
    {
        const int d = std::abs(height - from.height);
        if (d > m_stepHeight)
            return;
        if (d != 0)
            cost += d * 10 / m_tileSize;
    }
    if (from.useCost)
        cost += 10 * PathFindingGrid::Cost(tile);
    const std::int16_t total = Saturate(from.cost + cost);
    // Closed nodes have been turned away above, so this lets through an open node that gets
    // cheaper and a fresh node at any cost.
    if (neighbour->state == PathNode::k_open ? total < neighbour->cost : neighbour->state == PathNode::k_fresh)
        ReachNode(from, neighbour, total, height);
}

// Out of line: most neighbours are closed, or open at no greater cost.
[[gnu::noinline]] void PathFinding::ReachNode(const Expansion& from, PathNode* neighbour, std::int16_t cost, int height)
{
    // Cost and estimate go in first, as both calls below build the heap key from them.
    neighbour->cost = cost;
    neighbour->estimate = static_cast<std::int16_t>(
        Estimate(neighbour->column, neighbour->row, height, from.grid, from.goalGrid, from.goal));
    neighbour->parent = from.node;
    if (neighbour->state == PathNode::k_open)
        RescoreOpenNode(neighbour);
    else
        AddPotentialNode(neighbour);
}

// Straight steps cost 10 and diagonal ones 14, about 10 times the square root of 2. The order also
// sets the slots of newly opened nodes, and slots decide between equal scores, so another order
// can give another route.
template <bool OnEdge> void PathFinding::VisitNeighbours(const Expansion& from)
{
    // The order of `around`, in which fresh nodes leave the pool.
    VisitNeighbour<OnEdge>(from, -1, 1, 14);
    VisitNeighbour<OnEdge>(from, -1, 0, 10);
    VisitNeighbour<OnEdge>(from, -1, -1, 14);
    VisitNeighbour<OnEdge>(from, 0, 1, 10);
    VisitNeighbour<OnEdge>(from, 0, -1, 10);
    VisitNeighbour<OnEdge>(from, 1, 1, 14);
    VisitNeighbour<OnEdge>(from, 1, 0, 10);
    VisitNeighbour<OnEdge>(from, 1, -1, 14);
}

// Expands a node just taken from the open list: first its eight neighbours on its own grid, then,
// if its tile is linked, the four side tiles at the matching place on the other grid.
void PathFinding::InvestigateNode(PathNode* node, const PathNode* goal, bool useCost)
{
    static const int around[8][3] = {{-1, 1, 14}, {-1, 0, 10}, {-1, -1, 14}, {0, 1, 10},
                                     {0, -1, 10}, {1, 1, 14},  {1, 0, 10},   {1, -1, 14}};
    const int c = node->column, r = node->row, g = node->grid;
    // Needs no null check, since nodes are handed out only for grids that GetGrid found.
    PathFindingGrid* own = m_grids[static_cast<std::size_t>(g)];
    const int width = own->GetWidth(), height = own->GetHeight();
    const PathFindingGrid::Tile* words = own->GetTileWords();
    const std::ptrdiff_t here = c + std::ptrdiff_t(r) * width;
    if (node->tile == words + here)
    {
        // What is known of the node and its grid is read once for the eight neighbours.
        const PathFindingGrid* goalGrid = GetGrid(goal->grid);
        const PathFindingGrid::Tile tile = *node->tile;
        const Expansion from{node,
                             goal,
                             own,
                             goalGrid && goalGrid != own ? goalGrid : nullptr,
                             words,
                             m_nodeMaps[static_cast<std::size_t>(g)].data(),
                             m_pool.data(),
                             m_generation,
                             width,
                             here,
                             c,
                             r,
                             g,
                             node->cost,
                             PathFindingGrid::Height(tile),
                             PathFindingGrid::IsJumpable(tile),
                             useCost,
                             c > 0 && r > 0 && c < width - 1 && r < height - 1};
        // On a grid of 10 by 10 tiles, columns and rows 1 to 8 are interior.
        if (from.interior)
            VisitNeighbours<false>(from);
        else
            VisitNeighbours<true>(from);
    }
    else
    {
        // A node on the grid's scratch word (a start on an obstructed tile), which each lookup
        // may change: the general lookup and weighing, which read the word at each step.
        for (const auto& a : around)
            InvestigateAdjacentNode(node, GetNode(c + a[0], r + a[1], g), a[2], goal, useCost);
    }
    // A connection of 3 leads to grid 2. With 0, or a number that names no grid, the expansion
    // ends here.
    const int connection = PathFindingGrid::Connection(*node->tile);
    PathFindingGrid* other = connection > 0 ? GetGrid(connection - 1) : nullptr;
    if (!other)
        return;
    int cc = c, rc = r;
    own->ConvertTo(other, cc, rc);
    static const int sides[4][2] = {{-1, 0}, {0, 1}, {0, -1}, {1, 0}};
    // These are the same four sides that ResolveGridConnections linked. Apart from jumps down, a
    // side tile that does not link back to this grid is turned away by InvestigateAdjacentNode.
    for (const auto& side : sides)
        InvestigateAdjacentNode(node, GetNode(cc + side[0], rc + side[1], connection - 1), 10, goal, useCost);
}

// ---- Searching ----------------------------------------------------------------------------------

int PathFinding::ComputePathNode(int c0, int r0, int g0, int c1, int r1, int g1, PathNode*& out, bool useCost)
{
    // Settles the start, then the goal, then searches. `out` is the end of the route, and its
    // parents lead back to the start. The result tells whether that end is the requested tile, a
    // walkable one taken in its place, or just the best node met; when no start or goal can be
    // settled, `out` stays null.
    out = nullptr;
    // Has to come before the first GetNode. From here on, nodes and paths of the previous search
    // are no longer valid.
    InitNodes();
    PathNode* start = GetNode(c0, r0, g0);
    if (start && !PathFindingGrid::Walkable(*start->tile))
    {
        // Standing where floors meet: a connected tile of any floor under the start will do.
        PathNode* found = nullptr;
        float x = 0, z = 0;
        GetGrid(g0)->TileToWorldPosition(c0, r0, x, z);
        // Grids are tried by index and the first linked tile wins, so the start may end up on
        // another grid than g0.
        for (int g = 0; g < m_numGrids && !found; ++g)
        {
            PathFindingGrid* grid = GetGrid(g);
            if (!grid)
                continue;
            int c = 0, r = 0;
            grid->WorldToTilePosition(x, z, c, r);
            PathNode* node = GetNode(c, r, g);
            if (node && PathFindingGrid::Connection(*node->tile) != 0)
                found = node;
        }
        // Null when no grid has a linked tile there, which leads on to the lookup of the closest
        // valid tile below.
        start = found;
    }
    if (!start)
    {
        // Reached when the start is off the grid, or blocked without a link under it. c and r go
        // in as the wanted tile and come back as the one to use.
        PathFindingGrid* grid = GetGrid(g0);
        int c = c0, r = r0;
        if (!grid || !grid->FindClosestValidTile(c1, r1, c, r))
            return k_noPath;
        start = GetNode(c, r, g0);
        if (!start)
            return k_noPath;
    }

    PathNode* goal = GetNode(c1, r1, g1);
    if (!goal)
    {
        // A goal without a node gets this one, which is not part of the pool and never enters the
        // open list. Its blocked word lets the code below treat it like any other blocked goal.
        m_outsideGoal = PathNode();
        m_blockedTile = 0;
        m_outsideGoal.tile = &m_blockedTile;
        m_outsideGoal.generation = m_generation;
        m_outsideGoal.column = c1;
        m_outsideGoal.row = r1;
        m_outsideGoal.grid = g1;
        goal = &m_outsideGoal;
    }
    // Remembered so that the end of the search can tell the requested tile from one taken in its
    // place.
    PathNode* requested = goal;
    if (!PathFindingGrid::Walkable(*goal->tile))
    {
        PathFindingGrid* grid = GetGrid(g1);
        int c = c1, r = r1;
        // Uses the settled start's tile, which is why the start has to be dealt with first.
        if (!grid || !grid->FindClosestValidTile(start->column, start->row, c, r))
            return k_noPath;
        goal = GetNode(c, r, g1);
        if (!goal)
            return k_noPath;
    }

    start->cost = 0;
    start->estimate = static_cast<std::int16_t>(EstimateCost(start, goal));
    start->parent = nullptr;
    AddPotentialNode(start);
    PathNode* best = start;
    while (m_openCount > 0)
    {
        PathNode* node = FindBestPotentialNode();
        // If start and goal are the same tile, this holds for the first node taken, and the route
        // has no steps.
        if (node == goal)
        {
            out = goal;
            return goal == requested ? k_goalReached : k_substituteReached;
        }
        // `best` is where a partial route will end: the node with the lowest estimate, and among
        // equals the one with the lowest cost. The start is taken first and compared with itself,
        // so it stays `best` until something nearer turns up.
        if (node->estimate < best->estimate || (node->estimate == best->estimate && node->cost < best->cost))
            best = node;
        InvestigateNode(node, goal, useCost);
        // The count is raised before the test, so at most k_maxInvestigated + 1 nodes are
        // expanded.
        if (++m_investigated > k_maxInvestigated)
            break;
    }
    // For k_noPath this is the start itself, from which ComputePath makes a path with no steps.
    out = best;
    return best != start ? k_partialPath : k_noPath;
}

// ---- Kept routes --------------------------------------------------------------------------------

std::uint64_t PathFinding::ContentKey() const
{
    // Folds the grids' content keys together in order, so a change in one grid's key changes the
    // result. Adding 1 makes null grids count as well: a null grid at the front still alters the
    // key. The product wraps, as unsigned arithmetic allows.
    std::uint64_t key = 0;
    for (const PathFindingGrid* grid : m_grids)
        key = key * 0x9E3779B97F4A7C15ull + (grid ? grid->GetContentKey() : 0) + 1;
    return key;
}

// Turning it off also forgets the routes held so far, so turning it on again starts with none.
void PathFinding::SetKeepRoutes(bool on)
{
    m_keepRoutes = on;
    if (!on)
        for (KeptRoute& kept : m_keptRoutes)
            kept.valid = false;
}

// A kept route fits only if column, row and grid of both ends, the cost switch and the grids'
// contents are all the same. Routes for older contents are not removed; they just stop matching
// until KeepRoute overwrites them. A hit renews lastUse.
PathFinding::KeptRoute* PathFinding::FindKeptRoute(const int (&request)[6], bool useCost, std::uint64_t contents)
{
    for (KeptRoute& kept : m_keptRoutes)
        if (kept.valid && kept.contents == contents && kept.useCost == useCost &&
            std::equal(request, request + 6, kept.request))
        {
            kept.lastUse = ++m_keptRouteClock;
            return &kept;
        }
    return nullptr;
}

// Stores the search's outcome, or nothing where a replay could turn out differently. It has to run
// right after the search, as it reads the pool cursor and the nodes beside the route's end before
// smoothing adds to them.
void PathFinding::KeepRoute(const int (&request)[6], bool useCost, std::uint64_t contents, int result,
                            const PathNode* out)
{
    const auto ownWord = [this](const PathNode* node)
    {
        const PathFindingGrid* g = GetGrid(node->grid);
        return g && node->tile == g->GetTileWords() + (node->column + std::ptrdiff_t(node->row) * g->GetWidth());
    };
    // With a null `out` the length is 0, and the failure itself is kept, so that the same request
    // does not have to fail by a new search.
    int length = 0;
    for (const PathNode* node = out; node; node = node->parent, ++length)
        // A node on a grid's scratch word reads whatever the last lookup left there: what
        // the route's readers would see of it after a replay might differ.
        if (!ownWord(node))
            return;
    // Smoothing looks up the node of the requester's tile and reads its word.
    if (PathFindingGrid* g = GetGrid(request[2]); g && g->IsInside(request[0], request[1]) &&
                                                  PathFindingGrid::Obstruction(*g->GetRealTile(request[0], request[1])))
        return;
    // Smoothing hands out nodes for tiles beside the route; with the pool near its end some
    // would get none after the search and all would after a replay.
    if (std::int64_t(m_nodesHandedOut) + 2 * std::int64_t(length) + 1 >= m_nodeCapacity)
        return;

    // Takes the first entry not in use, or else the one whose last use is longest ago.
    KeptRoute* kept = &m_keptRoutes.front();
    for (KeptRoute& candidate : m_keptRoutes)
        if (!candidate.valid || candidate.lastUse < kept->lastUse)
        {
            kept = &candidate;
            if (!kept->valid)
                break;
        }
    kept->valid = true;
    kept->useCost = useCost;
    std::copy(request, request + 6, kept->request);
    kept->contents = contents;
    kept->lastUse = ++m_keptRouteClock;
    kept->result = result;
    kept->investigated = m_investigated;
    kept->chain.resize(static_cast<std::size_t>(length));
    // Parents run from the end to the start, so the chain is filled from the back: with three
    // nodes, places 2, 1 and 0. ReplayRoute can then go through it from the start.
    int i = length;
    for (const PathNode* node = out; node; node = node->parent)
        kept->chain[static_cast<std::size_t>(--i)] =
            KeptNode{node->column, node->row, node->grid, node->cost, node->estimate};
    kept->besideCount = 0;
    if (!out)
        return;
    // RoundPathCorners may put one of these four neighbours in the place of the last node, and
    // GetPathLength then reads its cost and estimate. Keeping what the search left there makes the
    // length the same after a replay.
    static const int sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& side : sides)
        if (const PathNode* node = FindNode(out->column + side[0], out->row + side[1], out->grid))
            kept->beside[kept->besideCount++] =
                KeptNode{node->column, node->row, node->grid, node->cost, node->estimate};
}

// Opens a new generation and rebuilds the route's nodes in it, with costs, estimates and parents.
// Other nodes that the search touched are not rebuilt, apart from those beside the end.
bool PathFinding::ReplayRoute(const KeptRoute& kept, PathNode*& out)
{
    out = nullptr;
    InitNodes();
    const auto handOut = [this](const KeptNode& from)
    {
        PathNode* node = GetNode(from.column, from.row, from.grid);
        if (node)
        {
            node->cost = from.cost;
            node->estimate = from.estimate;
        }
        return node;
    };
    PathNode* previous = nullptr;
    for (const KeptNode& step : kept.chain)
    {
        PathNode* node = handOut(step);
        // Kept only with room in the pool to spare, so a node is always there; should one
        // not be, the caller searches.
        if (!node)
            return false;
        // The state that a search leaves them in, since a route runs through nodes that were taken
        // from the open list.
        node->state = PathNode::k_closed;
        node->parent = previous;
        previous = node;
    }
    // A neighbour that is itself on the route already has its node, with state and parent set, and
    // must not be handled again.
    for (int i = 0; i < kept.besideCount; ++i)
        if (PathNode* node = FindNode(kept.beside[i].column, kept.beside[i].row, kept.beside[i].grid); !node)
            handOut(kept.beside[i]);
    out = previous;
    return true;
}

// Finds a route between two world positions. `path`, if given, lists the nodes in walking order,
// without the start's own tile; the return value tells how far the route gets.
int PathFinding::ComputePath(float x0, float z0, int grid0, float x1, float z1, int grid1, Path* path, bool useCost)
{
    // A grid index that names no grid leaves -1 here, and the request ends in k_noPath.
    int c0 = -1, r0 = -1, c1 = -1, r1 = -1;
    if (PathFindingGrid* g = GetGrid(grid0))
        g->WorldToTilePosition(x0, z0, c0, r0);
    if (PathFindingGrid* g = GetGrid(grid1))
        g->WorldToTilePosition(x1, z1, c1, r1);
    PathNode* out = nullptr;
    int result = k_noPath;
    const bool keep = m_keepRoutes;
    // Requests are compared by tile, so positions that differ only within a tile share one kept
    // route.
    const int request[6] = {c0, r0, grid0, c1, r1, grid1};
    const std::uint64_t contents = keep ? ContentKey() : 0;
    const KeptRoute* kept = keep ? FindKeptRoute(request, useCost, contents) : nullptr;
    if (kept && ReplayRoute(*kept, out))
    {
        result = kept->result;
        // ReplayRoute set the count to 0. With the original search's count put back, the totals
        // below come out the same as if the search had run again.
        m_investigated = kept->investigated;
    }
    else
    {
        result = ComputePathNode(c0, r0, grid0, c1, r1, grid1, out, useCost);
        if (keep)
            KeepRoute(request, useCost, contents, result, out);
    }
    ++s_numPathRequests;
    s_numInvestigatedNodes += m_investigated;
    s_highestCost = std::max(s_highestCost, m_investigated);
    if (path)
    {
        // The open list is no longer needed, so its array takes the route. The route is written
        // from the end backwards, because the parents run that way, and it fits because it has no
        // more nodes than the pool.
        PathNode** end = m_open.data() + m_open.size();
        path->count = 0;
        path->items = end;
        for (PathNode* node = out; node; node = node->parent)
        {
            // Only the start has no parent. It is marked but not listed, so a route of a single
            // node gives a count of 0.
            if (!node->parent)
            {
                node->state = PathNode::k_routeStart;
                break;
            }
            node->state = PathNode::k_route;
            --path->items;
            *path->items = node;
            ++path->count;
        }
    }
    return result;
}

// ---- Straight lines -----------------------------------------------------------------------------

namespace {

// PathFindingGrid::WorldToTilePosition, the same rule written out where the straight-line
// checks can have it inline.
inline void TileOf(const PathFindingGrid& grid, float x, float z, int& column, int& row)
{
    // Converting a float that int cannot hold is undefined, so such positions become tile -1, -1.
    // The limit is 2 to the power of 30, which leaves room for the subtraction further down.
    constexpr float limit = 1073741824.f;
    const int size = grid.GetTileSize();
    // Half a tile is added so that tiles are centred on multiples of the tile size: at size 20,
    // offsets from -10 to just under 10 from the origin belong to tile 0.
    const float half = static_cast<float>(size / 2);
    const float cx = x - grid.GetOriginX() + half, cz = z - grid.GetOriginZ() + half;
    const auto fits = [](float v) { return std::isfinite(v) && std::fabs(v) <= limit; };
    if (!fits(x) || !fits(z) || !fits(cx) || !fits(cz))
    {
        column = row = -1;
        return;
    }
    int c = static_cast<int>(cx), r = static_cast<int>(cz);
    // Integer division cuts towards zero. At size 20, -5 would give tile 0; lowered to -25 first,
    // it gives -1, which is off the grid.
    if (c < 0)
        c -= size;
    if (r < 0)
        r -= size;
    column = c / size;
    row = r / size;
}

// The grid's walk in walkable mode (PathFindingGrid::WalkTiles, same tiles, same order, same
// stopping tile), specialised on its driving axis and reading the words of tiles inside the
// grid in place: path following asks this many times a frame. Tiles outside the grid and
// obstructed ones go through the grid's own lookup, which also keeps its scratch word as the
// general walk leaves it.
template <bool ColumnsDrive>
class WalkableWalk
{
public:
    typedef PathFindingGrid::Tile Tile;

    // An empty grid has no first word to point to. m_words is then null, and At sends each tile to
    // Lookup.
    WalkableWalk(PathFindingGrid& grid, int maxStep)
        : m_grid(grid), m_width(grid.GetWidth()), m_height(grid.GetHeight()),
          m_words(m_width > 0 && m_height > 0 ? grid.GetRealTile(0, 0) : nullptr), m_maxStep(maxStep)
    {
    }

    // d counts along the driving axis and m along the other; they become column and row only here.
    // Cast to unsigned, a negative coordinate turns into a huge one, so one comparison covers both
    // bounds.
    Tile At(std::int64_t d, std::int64_t m) const
    {
        const std::int64_t c = ColumnsDrive ? d : m, r = ColumnsDrive ? m : d;
        if (m_words && static_cast<std::uint64_t>(c) < static_cast<std::uint64_t>(m_width) &&
            static_cast<std::uint64_t>(r) < static_cast<std::uint64_t>(m_height)) [[likely]]
        {
            const Tile t = m_words[c + r * m_width];
            if ((static_cast<std::uint32_t>(t) & PathFindingGrid::k_obstructionMask) == 0) [[likely]]
                return t;
        }
        return Lookup(c, r);
    }

    [[gnu::noinline]] Tile Lookup(std::int64_t c, std::int64_t r) const
    {
        return *m_grid.GetTile(static_cast<int>(c), static_cast<int>(r));
    }

    // Whether one may step from `from` onto `to`.
    bool Passes(Tile from, Tile to) const
    {
        if (!PathFindingGrid::Walkable(to))
            return false;
        // A negative limit turns the height test off and leaves only walkability.
        if (m_maxStep < 0)
            return true;
        const int a = PathFindingGrid::Height(from), b = PathFindingGrid::Height(to);
        // With a limit of 5, going from height 10 to 15 passes and to 16 does not. Leaving a
        // jumpable tile, any drop passes, so the order of the arguments matters.
        return std::abs(b - a) <= m_maxStep || (PathFindingGrid::IsJumpable(from) && b <= a);
    }

    // Goes one tile at a time along the driving axis and tests each tile against the one before.
    // `column` and `row` come back as the end tile on success, and otherwise as the tile where the
    // walk stopped.
    bool Run(int& column, int& row, int endColumn, int endRow, bool checkStart) const
    {
        const std::int64_t d0 = ColumnsDrive ? column : row;
        const std::int64_t m0 = ColumnsDrive ? row : column;
        const std::int64_t d1 = ColumnsDrive ? endColumn : endRow;
        const std::int64_t m1 = ColumnsDrive ? endRow : endColumn;
        // Callers drive along the longer axis and return early when both tiles are the same, so
        // for them the step is 1 or -1 and the slope lies between -1 and 1.
        const std::int64_t step = d1 > d0 ? 1 : (d1 < d0 ? -1 : 0);
        // The minor coordinate at a driving coordinate, as the grid's walk takes it: the line's
        // place in float, truncated as a whole.
        const float slope = d1 != d0 ? static_cast<float>(m1 - m0) / static_cast<float>(d1 - d0) : 0.f;
        const auto minorAt = [&](std::int64_t d) {
            // From (0, 0) to (4, 2) with columns driving, the slope is 0.5, and columns 1, 2 and 3
            // give rows 0, 1 and 1.
            return static_cast<std::int64_t>(static_cast<float>(m0) + static_cast<float>(d - d0) * slope);
        };
        const auto place = [&column, &row](std::int64_t d, std::int64_t m) {
            column = static_cast<int>(ColumnsDrive ? d : m);
            row = static_cast<int>(ColumnsDrive ? m : d);
        };

        Tile previous = At(d0, m0);
        std::int64_t previousD = d0, previousM = m0;
        std::int64_t d = d0;
        std::int64_t minor = m0;
        if (checkStart)
        {
            // The first tile tested has none before it: it only has to be walkable. The walk
            // then tests it again against itself, which always passes.
            if (!PathFindingGrid::Walkable(previous))
            {
                place(d0, m0);
                return false;
            }
        }
        else
        {
            // The start may be blocked in this mode; only the height of the first step is tested
            // here, without the exception Passes makes for jumpable tiles. Whether the next tile
            // is walkable is left to the tests below.
            if (d0 != d1)
            {
                d += step;
                const Tile next = At(d, m0);
                if (m_maxStep >= 0 && std::abs(PathFindingGrid::Height(next) - PathFindingGrid::Height(previous)) > m_maxStep)
                {
                    place(d, m0);
                    return false;
                }
            }
        }
        while (d != d1)
        {
            const std::int64_t m = minorAt(d);
            if (m != minor)
            {
                // A diagonal move never cuts a corner whose side tiles are blocked.
                const Tile side = At(d, minor);
                if (!Passes(previous, side))
                {
                    place(d, minor);
                    return false;
                }
                // For a move from (1, 0) to (2, 1), the tiles tested are (2, 0), then (1, 1), then
                // (2, 1). Each is weighed against the one before, so the step limit has to hold
                // all the way round the corner.
                const Tile back = At(d - step, m);
                if (!Passes(side, back))
                {
                    place(d - step, m);
                    return false;
                }
                previous = back;
                minor = m;
            }
            const Tile t = At(d, m);
            if (!Passes(previous, t))
            {
                place(d, m);
                return false;
            }
            previous = t;
            // The last tile that passed, which is reported when the corner before the end tile is
            // blocked.
            previousD = d;
            previousM = m;
            d += step;
        }
        // The end tile is taken as given and not worked out from the slope, so rounding cannot
        // make the walk miss it. This corner is tested like those in the loop.
        if (minor != m1)
        {
            const Tile side = At(d1, minor);
            if (!Passes(previous, side))
            {
                // If the loop passed no tile, this is still the start.
                place(previousD, previousM);
                return false;
            }
            const Tile back = At(d1 - step, m1);
            if (!Passes(side, back))
            {
                place(previousD, previousM);
                return false;
            }
            previous = back;
        }
        if (!Passes(previous, At(d1, m1)))
        {
            place(d1, m1);
            return false;
        }
        place(d1, m1);
        return true;
    }

private:
    PathFindingGrid& m_grid;
    std::int64_t m_width;
    std::int64_t m_height;
    const Tile* m_words;
    int m_maxStep;
};

template <bool ColumnsDrive>
bool WalkWalkable(PathFindingGrid& grid, int& column, int& row, int endColumn, int endRow, int maxStep, bool checkStart)
{
    return WalkableWalk<ColumnsDrive>(grid, maxStep).Run(column, row, endColumn, endRow, checkStart);
}
} // namespace

// Walks a straight line of tiles on one grid and tells whether it is clear. x and z go in as the
// start and come back as the position of the tile where the walk ended.
bool PathFinding::WalkTiles(int grid, float& x, float& z, float x1, float z1, bool checkStart, bool walkableMode)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return false;
    int c = 0, r = 0, ce = 0, re = 0;
    g->WorldToTilePosition(x, z, c, r);
    g->WorldToTilePosition(x1, z1, ce, re);
    // Within one tile the line counts as clear, without testing the tile and with x and z
    // unchanged.
    if (c == ce && r == re)
        return true;
    bool clear = false;
    if (!walkableMode)
        clear = g->WalkTiles(c, r, ce, re, m_stepHeight, checkStart, walkableMode);
    else if (std::llabs(std::int64_t(ce) - c) > std::llabs(std::int64_t(re) - r))
        clear = WalkWalkable<true>(*g, c, r, ce, re, m_stepHeight, checkStart);
    else
        clear = WalkWalkable<false>(*g, c, r, ce, re, m_stepHeight, checkStart);
    // Written after a blocked walk too, as IsPathClearNextFloor goes on from that place on another
    // grid.
    g->TileToWorldPosition(c, r, x, z);
    return clear;
}

bool PathFinding::IsInBounds(int grid, float x, float z) const
{
    const PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return false;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    return g->IsInside(c, r);
}

// An end outside its grid is never clear. On one grid a single walk decides, and the start tile
// may be blocked. Between grids IsPathClearNextFloor decides, and the grid it reports is not used.
bool PathFinding::IsPathClear(float x0, float z0, int grid0, float x1, float z1, int grid1)
{
    PathFindingGrid* g = GetGrid(grid0);
    PathFindingGrid* end = GetGrid(grid1);
    if (!g || !end)
        return false;
    int ce = 0, re = 0;
    TileOf(*end, x1, z1, ce, re);
    if (!end->IsInside(ce, re))
        return false;
    if (grid0 == grid1)
    {
        // WalkTiles on one grid, with the end's tile known already and no stop point wanted.
        int c = 0, r = 0;
        TileOf(*g, x0, z0, c, r);
        if (c == ce && r == re)
            return true;
        // The same choice of driving axis as in WalkTiles; a tie goes to rows.
        if (std::llabs(std::int64_t(ce) - c) > std::llabs(std::int64_t(re) - r))
            return WalkWalkable<true>(*g, c, r, ce, re, m_stepHeight, false);
        return WalkWalkable<false>(*g, c, r, ce, re, m_stepHeight, false);
    }
    int grid = -1;
    return IsPathClearNextFloor(x0, z0, grid0, x1, z1, grid);
}

// Walks on the first grid and, where that stops, tries to finish the line from there on a grid
// whose tile at that place is walkable. The line changes grid at most once. `grid` is written only
// on success.
bool PathFinding::IsPathClearNextFloor(float x0, float z0, int grid0, float x1, float z1, int& grid)
{
    if (!GetGrid(grid0))
        return false;
    const float y0 = GetTileY(grid0, x0, z0);
    float x = x0, z = z0;
    if (WalkTiles(grid0, x, z, x1, z1, true, true))
    {
        grid = grid0;
        return true;
    }
    for (int i = 0; i < m_numGrids; ++i)
    {
        // Begins with the starting grid and wraps round: from grid 2 of 4 the order is 2, 3, 0, 1.
        const int k = (grid0 + i) % m_numGrids;
        if (!GetGrid(k) || !PathFindingGrid::Walkable(*GetTile(k, x, z)))
            continue;
        // WalkTiles overwrites its position, so each grid gets a copy of the same stopping place.
        float xk = x, zk = z;
        // The end's height is compared with that of the line's start, not with the place where the
        // grid changed.
        if (WalkTiles(k, xk, zk, x1, z1, true, true) && std::abs(GetTileY(k, x1, z1) - y0) < static_cast<float>(m_stepHeight))
        {
            grid = k;
            return true;
        }
    }
    return false;
}

// ---- Smoothing ----------------------------------------------------------------------------------

void PathFinding::RoundPathCorners(float x, float z, int grid, Path* path)
{
    // Puts a side tile in the place of a diagonal step's target when exactly one of the two suits:
    // the only walkable one, or, with both walkable, the only one where the height does not turn
    // back. Otherwise the step stays. The number of items does not change.
    PathFindingGrid* g = GetGrid(grid);
    if (!g || !path || path->count <= 0)
        return;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    PathNode* previous = GetNode(c, r, grid);
    if (!previous)
        return;
    for (int i = 0; i < path->count; ++i)
    {
        PathNode* item = path->items[i];
        if (item->grid == previous->grid && std::abs(item->column - previous->column) == 1 &&
            std::abs(item->row - previous->row) == 1)
        {
            // For a step from (2, 3) to (3, 4), a is (2, 4) and b is (3, 3).
            PathNode* a = GetNode(previous->column, item->row, item->grid);
            PathNode* b = GetNode(item->column, previous->row, item->grid);
            const bool aOk = a && PathFindingGrid::Walkable(*a->tile);
            const bool bOk = b && PathFindingGrid::Walkable(*b->tile);
            PathNode* chosen = nullptr;
            if (aOk && !bOk)
                chosen = a;
            else if (bOk && !aOk)
                chosen = b;
            else if (aOk && bOk)
            {
                auto monotonic = [&](const PathNode* side) {
                    // The product is negative only when the height goes up and then down, or the
                    // reverse. Heights 10, 12, 15 give (-2) × (-3) = 6; heights 10, 16, 15 give
                    // (-6) × 1 = -6.
                    return (Height(previous) - Height(side)) * (Height(side) - Height(item)) >= 0;
                };
                const bool aMono = monotonic(a), bMono = monotonic(b);
                if (aMono && !bMono)
                    chosen = a;
                else if (bMono && !aMono)
                    chosen = b;
            }
            if (chosen)
            {
                item->state = PathNode::k_rounded;
                chosen->state = PathNode::k_route;
                // The chosen node's parent is not set, so from here on the route is given by the
                // list and no longer by the parents. The next item is then compared with this
                // node.
                path->items[i] = chosen;
            }
        }
        previous = path->items[i];
    }
}

// Finds the node farthest along the path that a straight line from the position reaches. The first
// item is the answer to fall back on and is not tested. After that an item has to touch the last
// one accepted, so once the view is lost, later items farther off are passed over without a walk.
PathNode* PathFinding::FindFarthestClearNode(float x, float z, int grid, Path* path)
{
    if (!path || path->count <= 0)
        return nullptr;
    PathNode* answer = path->items[0];
    answer->state = PathNode::k_farthest;
    const int refColumn = answer->column, refRow = answer->row;
    int lastColumn = refColumn, lastRow = refRow;
    int bestScore = 0;
    for (int i = 1; i < path->count; ++i)
    {
        PathNode* item = path->items[i];
        if (std::abs(item->column - lastColumn) > 1 || std::abs(item->row - lastRow) > 1)
            continue;
        // Distance from the first item in columns plus rows: from (4, 4), an item at (6, 5) scores
        // 2 + 1 = 3. Only a higher score than before counts, so a path that turns back gains
        // nothing.
        const int score = std::abs(item->column - refColumn) + std::abs(item->row - refRow);
        if (score <= bestScore)
            continue;
        float ix = 0, iz = 0;
        GetNodePosition(item, ix, iz);
        if (!IsPathClear(x, z, grid, ix, iz, item->grid))
            continue;
        item->state = PathNode::k_farthest;
        answer = item;
        bestScore = score;
        lastColumn = item->column;
        lastRow = item->row;
    }
    return answer;
}

// Ten cost units make a tile: cost 34 and estimate 10 at tile size 20 give 20 × 44 / 10 = 88. The
// estimate stands for what a partial path still has to go. Height and tile costs are part of the
// sum, so it is not a pure distance.
float PathFinding::GetPathLength(const Path* path) const
{
    if (!path || path->count <= 0)
        return 0.f;
    const PathNode* last = path->items[path->count - 1];
    return static_cast<float>(m_tileSize) * static_cast<float>(last->cost + last->estimate) / 10.f;
}

// With a null node or an unknown grid, x and z keep their values, so the caller has to set them
// beforehand.
void PathFinding::GetNodePosition(const PathNode* node, float& x, float& z) const
{
    if (const PathFindingGrid* g = node ? GetGrid(node->grid) : nullptr)
        g->TileToWorldPosition(node->column, node->row, x, z);
}

// ---- Zones and tiles ----------------------------------------------------------------------------

bool PathFinding::ZoneTiles(PathFindingGrid* grid, float x0, float z0, float x1, float z1, int& c0, int& r0, int& c1,
                            int& r1) const
{
    // Turns a world rectangle into a range of tiles, both ends included. Clamping moves a zone
    // that lies outside to the nearest border: columns 12 to 15 on a grid 10 wide become 9 to 9. A
    // null or empty grid gives false and leaves the four outputs unset.
    if (!grid || grid->GetWidth() < 1 || grid->GetHeight() < 1)
        return false;
    grid->WorldToTilePosition(x0, z0, c0, r0);
    grid->WorldToTilePosition(x1, z1, c1, r1);
    c0 = std::clamp(c0, 0, grid->GetWidth() - 1);
    c1 = std::clamp(c1, 0, grid->GetWidth() - 1);
    r0 = std::clamp(r0, 0, grid->GetHeight() - 1);
    r1 = std::clamp(r1, 0, grid->GetHeight() - 1);
    // Only rows are compared; if the columns run backwards, the callers' loops over columns do
    // nothing.
    return r1 >= r0;
}

void PathFinding::SetZoneObstructed(float x0, float z0, float x1, float z1, int grid, bool on)
{
    PathFindingGrid* g = GetGrid(grid);
    int c0, r0, c1, r1;
    if (!ZoneTiles(g, x0, z0, x1, z1, c0, r0, c1, r1))
        return;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            g->SetTileObstructed(c, r, on);
}

void PathFinding::SetZoneJumpable(float x0, float z0, float x1, float z1, int grid, bool on)
{
    PathFindingGrid* g = GetGrid(grid);
    int c0, r0, c1, r1;
    if (!ZoneTiles(g, x0, z0, x1, z1, c0, r0, c1, r1))
        return;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            g->SetTileJumpable(c, r, on);
}

// Stops at the first obstructed tile. An unknown grid or an empty range counts as free.
bool PathFinding::IsZoneObstructed(float x0, float z0, float x1, float z1, int grid)
{
    PathFindingGrid* g = GetGrid(grid);
    int c0, r0, c1, r1;
    if (!ZoneTiles(g, x0, z0, x1, z1, c0, r0, c1, r1))
        return false;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (g->IsTileObstructed(c, r))
                return true;
    return false;
}

void PathFinding::SetTileJumpable(float x, float z, int grid, bool on)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    g->SetTileJumpable(c, r, on);
}

void PathFinding::RecomputeZone(const PhysicalMap::Floor* floor, float x0, float z0, float x1, float z1, int grid)
{
    PathFindingGrid* g = GetGrid(grid);
    int c0, r0, c1, r1;
    if (!ZoneTiles(g, x0, z0, x1, z1, c0, r0, c1, r1))
        return;
    g->ComputeZone(floor, c0, r0, c1, r1, false);
}

// Gives the tile's own word even when it is obstructed, where GetTile gives the grid's scratch
// word.
const PathFindingGrid::Tile* PathFinding::GetRealTile(int grid, float x, float z)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g)
    {
        m_blockedTile = 0;
        return &m_blockedTile;
    }
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    return g->GetRealTile(c, r);
}

// The result may point to the grid's scratch word, which a later lookup can rewrite, so it should
// be read at once.
const PathFindingGrid::Tile* PathFinding::GetTile(int grid, float x, float z)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g)
    {
        // An unknown grid gives a blocked word rather than null, so the result can be read without
        // a check.
        m_blockedTile = 0;
        return &m_blockedTile;
    }
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    return g->GetTile(c, r);
}

// An unknown grid gives 0, which cannot be told from a real height of 0.
float PathFinding::GetTileY(int grid, float x, float z) const
{
    const PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return 0.f;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    return g->GetTileY(c, r);
}

// Changes the cost in a square of tiles, fading by `falloff` for each ring outwards. Cost 50 with
// falloff 20 gives 50, 30 and 10 in the first three rings and nothing beyond, even within the
// radius. The same call with the cost negated asks for the opposite change on each tile.
void PathFinding::UpdateTileCost(int grid, float x, float z, int cost, int radius, int falloff)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g || radius < 0)
        return;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    // Tiles off the grid take no cost, so only the part of the square on the grid is visited.
    const std::int64_t cFirst = std::max<std::int64_t>(std::int64_t(c) - radius, 0);
    const std::int64_t cLast = std::min<std::int64_t>(std::int64_t(c) + radius, g->GetWidth() - 1);
    const std::int64_t rFirst = std::max<std::int64_t>(std::int64_t(r) - radius, 0);
    const std::int64_t rLast = std::min<std::int64_t>(std::int64_t(r) + radius, g->GetHeight() - 1);
    for (std::int64_t rr = rFirst; rr <= rLast; ++rr)
        for (std::int64_t cc = cFirst; cc <= cLast; ++cc)
        {
            const std::int64_t d = std::max(std::llabs(cc - c), std::llabs(rr - r));
            const std::int64_t change = cost > 0 ? std::int64_t(cost) - std::int64_t(falloff) * d
                                                 : std::int64_t(cost) + std::int64_t(falloff) * d;
            // A change that has faded to 0 or past it is dropped, as it would otherwise work
            // against the sign of `cost`.
            if ((cost > 0 && change > 0) || (cost <= 0 && change < 0))
                g->UpdateTileCost(static_cast<int>(cc), static_cast<int>(rr),
                                  static_cast<int>(std::clamp<std::int64_t>(change, -1000, 1000)));
        }
}

// Goes from position to tile and back, so every position within a tile ends at the same point.
void PathFinding::SnapOnTile(int grid, float& x, float& z) const
{
    const PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    g->TileToWorldPosition(c, r, x, z);
}

// True when fewer than n tiles in line with the position are level with its own tile, along either
// columns or rows. Level means a height difference of at most the step height, in both directions.
bool PathFinding::IsHole(float x, float z, int grid, int n)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g || n <= 0)
        return false;
    int c = 0, r = 0;
    g->WorldToTilePosition(x, z, c, r);
    const int h0 = PathFindingGrid::Height(*g->GetTile(c, r));
    auto level = [&](int cc, int rr) { return std::abs(PathFindingGrid::Height(*g->GetTile(cc, rr)) - h0) <= m_stepHeight; };
    // Counts level tiles one way, then (offset 0 again) the other, at most `limit` each way.
    auto count = [&](int dc, int dr, int limit) {
        // The cap keeps the loops within the grid's size. On a grid 5 wide with n at 8, the count
        // cannot pass 5, so the answer is true.
        const int most = std::min(n, limit);
        int found = 0;
        for (int i = 0; i < most && level(c + i * dc, r + i * dr); ++i)
            ++found;
        if (found < most)
        {
            // The middle tile counts in both passes. With n at 3, it and one level tile ahead give
            // 2, and the second pass counts it again and reaches 3.
            const int remaining = most - found;
            for (int i = 0; i < remaining && level(c - i * dc, r - i * dr); ++i)
                ++found;
        }
        return found;
    };
    const int xCount = count(1, 0, g->GetWidth());
    const int zCount = count(0, 1, g->GetHeight());
    return xCount < n || zCount < n;
}

// ---- Debug --------------------------------------------------------------------------------------

void PathFinding::ResetDebugStats()
{
    s_numPathRequests = 0;
    s_numInvestigatedNodes = 0;
    s_highestCost = 0;
}

// Draws a cross on each tile that the latest search marked, and returns the number of nodes
// investigated. That number is set to 0 even when nothing is drawn, so a second call returns 0
// until there is another request.
int PathFinding::RenderDebug(int grid)
{
    const int investigated = m_investigated;
    m_investigated = 0;
    PathFindingGrid* g = GetGrid(grid);
    if (!g || !m_debugDraw)
        return investigated;
    const float half = static_cast<float>(g->GetTileSize()) * 0.5f;
    for (int r = 0; r < g->GetHeight(); ++r)
        for (int c = 0; c < g->GetWidth(); ++c)
        {
            // Looked up without handing out nodes: a tile the search never touched has none.
            const PathNode* node = FindNode(c, r, grid);
            // The range test, like the one for k_farthest below, depends on the order of the state
            // values.
            if (!node || node->state < PathNode::k_open || node->state > PathNode::k_rounded)
                continue;
            korin::video::SColor colour(255, 0, 0, 255);
            if (node->state == PathNode::k_open)
                colour = korin::video::SColor(0, 0, 255, 255);
            else if (node->state == PathNode::k_closed)
                colour = korin::video::SColor(0, 255, 0, 255);
            else if (node->state <= PathNode::k_farthest)
                colour = korin::video::SColor(255, 255, 255, 255);
            float x = 0, y = 0, z = 0;
            g->TileToVisualPosition(c, r, x, y, z);
            y += 15.f;
            m_debugDraw->Line(korin::core::line3d<float>(x - half, y, z - half, x + half, y, z + half), colour);
            m_debugDraw->Line(korin::core::line3d<float>(x - half, y, z + half, x + half, y, z - half), colour);
        }
    return investigated;
}

void PathFinding::RenderDebugGrid(int grid)
{
    PathFindingGrid* g = GetGrid(grid);
    if (!g)
        return;
    // (alpha, red, green, blue) by grid index.
    static const int colours[6][4] = {{0, 0, 255, 255},     {255, 255, 0, 255},   {255, 0, 255, 255},
                                      {0, 255, 0, 255},     {255, 255, 255, 255}, {255, 128, 0, 255}};
    // The colours repeat after six grids: grid 7 gets entry 1. GetGrid has already turned away
    // negative indices, which would give a negative remainder.
    const int* colour = colours[grid % 6];
    g->RenderDebug(colour[0], colour[1], colour[2], colour[3]);
}
