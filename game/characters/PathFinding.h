#pragma once
// The level's path finder: a best-first search over the floors' tile grids with a fixed node
// budget, so that one request never costs more than about 1,500 expansions however large the
// level, answering with the best partial route when the budget runs out or the goal cannot be
// reached. It also answers straight-line questions, smooths routes, and keeps the run-time
// state other parts change in the grids: obstructed and jumpable zones and tile costs.
//
// Nodes come from one pool sized at load; each request starts a new generation, which makes
// the nodes of earlier requests, and the tiles' links to them, stale without clearing either.
// Routes live in the open-list array and are valid until the next request.
//
// A character walking toward a point asks for the same route every frame while it crosses a
// tile, and the grids rarely change between: the finder keeps the last few routes it found,
// each under its request and the grids' content keys, and hands a kept route out again, node
// for node as the search would leave it for the route's readers (the smoothing, the farthest
// clear node, the length), instead of searching again. Any change of a tile word changes the
// key; putting an obstacle on and taking it off again does not.
//
// The open list is an array of slots (a node enters at the end; the one taken out leaves its
// slot to the last) under a binary heap of the slots keyed on (cost + estimate, slot): the node
// taken next is the one of lowest cost + estimate, the earliest slot on a tie, the one a scan
// of the array in order would take, and taking it, adding one or lowering one's cost moves
// entries along one branch of the heap instead of scanning the whole list.

#include <cstdint>
#include <vector>

#include "game/characters/PathFindingGrid.h"

class PathDebugDraw;
class World;

struct PathNode
{
    enum State : std::int8_t
    {
        k_fresh = 0,
        k_open = 1,
        k_closed = 2,
        k_route = 3,
        k_routeStart = 4,
        k_farthest = 5,
        k_rounded = 6
    };

    PathNode* parent;
    // The word GetTile gave: the grid's own, or for an obstructed tile the scratch copy,
    // which reads as blocked.
    const PathFindingGrid::Tile* tile;
    std::uint16_t generation;
    std::int16_t cost;
    std::int16_t estimate;
    // Held in full: a grid may be wider than 16 bits of columns, and a file may hold more
    // grids than 8 bits count.
    std::int32_t column;
    std::int32_t row;
    std::int32_t grid;
    std::int8_t state;
};

// A route: the nodes from the first step after the start to the last node reached.
struct Path
{
    int count = 0;
    PathNode** items = nullptr;
};

class PathFinding
{
public:
    // Search results.
    enum
    {
        k_noPath = 0,
        k_partialPath = 1,
        k_goalReached = 2,
        k_substituteReached = 3
    };
    static constexpr int k_maxNodes = 10240;
    static constexpr int k_maxInvestigated = 1500;
    static constexpr int k_generationCycle = 64000;
    // Costs and estimates stop here instead of wrapping.
    static constexpr int k_maxCost = 32767;

    // The grids stay the caller's (the world's); grid i belongs to floor i.
    PathFinding(int numGrids, PathFindingGrid* const* grids, int stepHeight, World* world);
    virtual ~PathFinding();
    PathFinding(const PathFinding&) = delete;
    PathFinding& operator=(const PathFinding&) = delete;

    // Draws the nodes of the last search on the grid; returns and zeroes the count of nodes
    // investigated.
    virtual int RenderDebug(int grid);
    // Draws the grid's tiles in the colour of its index.
    virtual void RenderDebugGrid(int grid);

    // 0 no route, 1 partial route, 2 goal reached, 3 substitute goal reached; fills `path`
    // when given.
    int ComputePath(float x0, float z0, int grid0, float x1, float z1, int grid1, Path* path, bool useCost);
    bool IsPathClear(float x0, float z0, int grid0, float x1, float z1, int grid1);
    bool IsPathClearNextFloor(float x0, float z0, int grid0, float x1, float z1, int& grid);
    bool WalkTiles(int grid, float& x, float& z, float x1, float z1, bool checkStart, bool walkableMode);
    bool IsInBounds(int grid, float x, float z) const;
    void RoundPathCorners(float x, float z, int grid, Path* path);
    PathNode* FindFarthestClearNode(float x, float z, int grid, Path* path);
    // World units.
    float GetPathLength(const Path* path) const;
    void GetNodePosition(const PathNode* node, float& x, float& z) const;

    void SetZoneObstructed(float x0, float z0, float x1, float z1, int grid, bool on);
    void SetZoneJumpable(float x0, float z0, float x1, float z1, int grid, bool on);
    bool IsZoneObstructed(float x0, float z0, float x1, float z1, int grid);
    void SetTileJumpable(float x, float z, int grid, bool on);
    void RecomputeZone(const PhysicalMap::Floor* floor, float x0, float z0, float x1, float z1, int grid);

    // The grid's lookups at a world point; a grid index outside the grids reads as outside.
    const PathFindingGrid::Tile* GetRealTile(int grid, float x, float z);
    const PathFindingGrid::Tile* GetTile(int grid, float x, float z);
    float GetTileY(int grid, float x, float z) const;
    void UpdateTileCost(int grid, float x, float z, int cost, int radius, int falloff);
    void SnapOnTile(int grid, float& x, float& z) const;
    bool IsHole(float x, float z, int grid, int n);

    int GetTileSize() const { return m_tileSize; }
    int GetNumGrids() const { return m_numGrids; }
    PathFindingGrid* GetGrid(int grid) const;
    int GetNodeCapacity() const { return m_nodeCapacity; }
    int GetStepHeight() const { return m_stepHeight; }
    // Draws through `target` (null: nothing), the grids included.
    void SetDebugDraw(PathDebugDraw* target);
    // The world whose scene the debug drawing goes to (not owned).
    World* GetWorld() const { return m_world; }

    static void ResetDebugStats();
    static int GetNumPathRequests() { return s_numPathRequests; }
    static int GetNumInvestigatedNodes() { return s_numInvestigatedNodes; }
    static int GetHighestCost() { return s_highestCost; }

    // Test hooks on the search generation and the pool.
    std::uint16_t GetGeneration() const { return m_generation; }
    void SetGeneration(std::uint16_t generation);
    int GetNodesHandedOut() const { return m_nodesHandedOut; }
    int GetInvestigatedCount() const { return m_investigated; }
    // On by default. Off, every request searches and the kept routes are dropped: for the
    // debug view, which draws the nodes of the last search, and for measuring the search.
    void SetKeepRoutes(bool on);

private:
    void ResolveGridConnections();
    void InitNodes();
    PathNode* GetNode(int column, int row, int grid);
    // The node the tile holds in the current search, without handing one out.
    PathNode* FindNode(int column, int row, int grid) const;
    // The node a tile holds in this search, from the tile's entry in its grid's node map; null
    // when it holds none.
    PathNode* HeldNode(std::uint32_t entry) const;
    // Hands a fresh node from the pool to a tile inside its grid `g` that holds none; null when
    // the pool has run out. `word` is the tile's word in the grid.
    PathNode* HandOutNode(int column, int row, int grid, PathFindingGrid* g, const PathFindingGrid::Tile* word,
                          std::uint32_t& entry);
    int EstimateCost(const PathNode* node, const PathNode* goal) const;
    // The estimate of a tile of `own` at `height`; `goalGrid` is the goal's grid when the tile
    // must be converted to it, else null.
    int Estimate(int column, int row, int height, const PathFindingGrid* own, const PathFindingGrid* goalGrid,
                 const PathNode* goal) const;
    void AddPotentialNode(PathNode* node);
    PathNode* FindBestPotentialNode();
    // An open node's cost went down: its heap entry moves up.
    void RescoreOpenNode(const PathNode* node);
    void SiftOpenUp(int position);
    void SiftOpenDown(int position);
    void InvestigateNode(PathNode* node, const PathNode* goal, bool useCost);
    void InvestigateAdjacentNode(PathNode* from, PathNode* neighbour, int stepCost, const PathNode* goal, bool useCost);
    // What weighing the neighbours of an expanded node on its own grid needs of it.
    struct Expansion;
    // GetNode and InvestigateAdjacentNode for the eight neighbours of an expanded node on its
    // own grid, and for the neighbour (dc, dr); OnEdge when a neighbour may lie off the grid.
    template <bool OnEdge> void VisitNeighbours(const Expansion& from);
    template <bool OnEdge> void VisitNeighbour(const Expansion& from, int dc, int dr, int stepCost);
    // A neighbour reached more cheaply than before, or for the first time, at `cost`.
    void ReachNode(const Expansion& from, PathNode* neighbour, std::int16_t cost, int height);
    int ComputePathNode(int c0, int r0, int g0, int c1, int r1, int g1, PathNode*& out, bool useCost);

    // A node of a kept route: its tile and what the search left in it.
    struct KeptNode
    {
        std::int32_t column;
        std::int32_t row;
        std::int32_t grid;
        std::int16_t cost;
        std::int16_t estimate;
    };
    // A route found before: the request, the grids' combined content key at the time, the
    // result, the nodes from the search's start to the node the route ends on, and the nodes
    // the tiles beside that end held (smoothing may end the route on one of them, and its
    // length is read from the last node's cost and estimate).
    struct KeptRoute
    {
        bool valid = false;
        bool useCost = false;
        int request[6] = {};
        std::uint64_t contents = 0;
        std::uint64_t lastUse = 0;
        int result = 0;
        // The nodes the search expanded: a route handed out again counts as that search.
        int investigated = 0;
        std::vector<KeptNode> chain;
        KeptNode beside[4] = {};
        int besideCount = 0;
    };
    static constexpr int k_keptRoutes = 32;
    std::uint64_t ContentKey() const;
    KeptRoute* FindKeptRoute(const int (&request)[6], bool useCost, std::uint64_t contents);
    // Keeps the route the search just found, unless handing it out again could differ from
    // the search in anything its readers see.
    void KeepRoute(const int (&request)[6], bool useCost, std::uint64_t contents, int result, const PathNode* out);
    // Starts a new search generation and hands out the kept route's nodes as the search left
    // them; `out` is the node the route ends on (null for none). False when the pool gave
    // out, which keeping leaves no room for.
    bool ReplayRoute(const KeptRoute& kept, PathNode*& out);
    // Clamps the tiles under two corners into the grid; false when no row is left.
    bool ZoneTiles(PathFindingGrid* grid, float x0, float z0, float x1, float z1, int& c0, int& r0, int& c1,
                   int& r1) const;

    static int s_numPathRequests;
    static int s_numInvestigatedNodes;
    static int s_highestCost;

    int m_numGrids;
    std::vector<PathFindingGrid*> m_grids;
    int m_stepHeight;
    int m_tileSize;
    int m_nodeCapacity;
    std::vector<int> m_tileCounts;
    // A word per tile of each grid: the generation of the search that last handed the tile a
    // node (high 16 bits) and the node's place in the pool + 1. The tile holds that node when
    // the generation is the current one.
    std::vector<std::vector<std::uint32_t>> m_nodeMaps;
    std::vector<PathNode> m_pool;
    int m_nodesHandedOut;
    int m_openCount;
    std::vector<PathNode*> m_open;
    // The heap over the open slots, m_openCount entries: (cost + estimate) × 65536 + slot,
    // least first; the position of each slot's entry; the slot of each pool node while open.
    std::vector<std::int64_t> m_openHeap;
    std::vector<std::int16_t> m_openHeapPosition;
    std::vector<std::int16_t> m_openSlotOf;
    std::uint16_t m_generation;
    int m_investigated;
    World* m_world;
    PathDebugDraw* m_debugDraw;
    // Stands for a goal off its grid, and for lookups on a grid that does not exist.
    PathNode m_outsideGoal;
    PathFindingGrid::Tile m_blockedTile;
    std::vector<KeptRoute> m_keptRoutes;
    std::uint64_t m_keptRouteClock;
    bool m_keepRoutes;
};
