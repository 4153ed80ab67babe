#pragma once
// The room map: which room a point is in, in constant time, for levels with several floors.
// The level's horizontal extent is cut into square tiles; each tile holds the number of a
// list of (room, floor height) pairs, highest floor first, and the point's height picks the
// floor. The tile numbers live in a hierarchical grid that leaves out empty areas. The map
// is read from the level's room file or computed from the rooms' collision by casting
// vertical rays through every tile.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/vector3d.h"

class CustomSceneManager;
class DataStream;
class SceneRoom;

// One node of a hierarchical byte grid; `Empty` is the value of cells no node holds.
template <class T, T Empty> class HierarchicalGridNode
{
public:
    enum Type
    {
        k_grid = 1,
        k_quad = 2
    };
    // Nodes nested deeper than this are refused while reading.
    static constexpr int k_maxDepth = 32;

    virtual ~HierarchicalGridNode() {}
    virtual int GetType() const = 0;
    virtual T Get(int x, int y) const = 0;
    virtual void Export(DataStream& stream) const = 0;
};

// A plain block of cells, row by row.
template <class T, T Empty> class HierarchicalGridNode_Grid : public HierarchicalGridNode<T, Empty>
{
public:
    HierarchicalGridNode_Grid(const T* data, int stride, int width, int height);
    // Reads width, height and the cells; `ok` turns false (with a log line) for a negative size
    // or a block larger than the bytes left. A block larger than its area is kept: lookups
    // never leave the area.
    HierarchicalGridNode_Grid(DataStream& stream, int areaWidth, int areaHeight, bool& ok);

    int GetType() const override { return HierarchicalGridNode<T, Empty>::k_grid; }
    T Get(int x, int y) const override;
    void Export(DataStream& stream) const override;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<T> m_cells;
};

// Four quarters split at (split x, split y); a quarter without set cells is absent.
template <class T, T Empty> class HierarchicalGridNode_Quad : public HierarchicalGridNode<T, Empty>
{
public:
    HierarchicalGridNode_Quad(const T* data, int stride, int width, int height);
    // Reads the splits and the children over an area of the given size; `ok` turns false
    // (with a log line) on an unknown kind, a child that does not fit the bytes left, or
    // nesting past k_maxDepth. Any split is kept: a lookup only asks the children its point
    // falls in.
    HierarchicalGridNode_Quad(DataStream& stream, int areaWidth, int areaHeight, int depth, bool& ok);
    ~HierarchicalGridNode_Quad() override;

    // Absent (null) for an area without set cells; a grid node when fewer than 72 cells are
    // empty; a quad node otherwise.
    static HierarchicalGridNode<T, Empty>* CreateNode(const T* data, int stride, int width, int height);

    int GetType() const override { return HierarchicalGridNode<T, Empty>::k_quad; }
    T Get(int x, int y) const override;
    void Export(DataStream& stream) const override;
    const HierarchicalGridNode<T, Empty>* GetChild(int i) const { return m_children[i]; }
    int GetSplitX() const { return m_splitX; }
    int GetSplitY() const { return m_splitY; }

private:
    int m_splitX;
    int m_splitY;
    HierarchicalGridNode<T, Empty>* m_children[4];
};

template <class T, T Empty> using HGrid = HierarchicalGridNode_Quad<T, Empty>;
using RoomTileGrid = HGrid<unsigned char, (unsigned char)255>;
using RoomTileNode = HierarchicalGridNode<unsigned char, (unsigned char)255>;
using RoomTileGridNode = HierarchicalGridNode_Grid<unsigned char, (unsigned char)255>;

class SceneRoomMap
{
public:
    // Tiles whose list numbers are this hold no room.
    static constexpr unsigned char k_noList = 255;
    // Floors of two rooms closer than this over one tile are one floor (the higher one wins).
    static constexpr int k_floorMergeDistance = 250;
    // A map computed from the rooms holds at most this many tiles.
    static constexpr long long k_maxComputedTiles = 1 << 24;

    class RoomIndex
    {
    public:
        struct RoomId
        {
            std::int32_t room;
            std::int32_t floor;
        };
        using List = std::vector<RoomId>;

        RoomIndex() = default;
        // Reads the lists; `ok` turns false (with a log line) on a negative count or one the
        // bytes left cannot hold.
        RoomIndex(DataStream& stream, bool& ok);

        const List* GetIdList(int number) const;
        int GetNumLists() const { return static_cast<int>(m_lists.size()); }
        // Sorts the list (highest floor first) and gives the number of the first list it can
        // share, else appends it.
        int FindIndex(List& list);
        static bool MakeRoomListCompatible(List& existing, const List& list);
        // Drops the entries that name no room of [0, roomCount).
        void DropUnknownRooms(int roomCount);
        void Export(DataStream& stream) const;

    private:
        std::vector<List> m_lists;
    };

    explicit SceneRoomMap(CustomSceneManager& manager);
    virtual ~SceneRoomMap();
    SceneRoomMap(const SceneRoomMap&) = delete;
    SceneRoomMap& operator=(const SceneRoomMap&) = delete;

    // Reads the map section of a room file. False, with a log line, when the section is
    // refused; the map is then left empty (PickRoom answers null). A section whose every
    // byte was read (IsSectionPassed) leaves the stream at its end even when refused.
    bool LoadFromFile(DataStream& stream);
    bool IsSectionPassed() const { return m_sectionPassed; }
    // Computes the map from the rooms' collision. False, with a log line, for a tile size of
    // 0 or less or a level that needs more than 255 lists.
    bool LoadFromRooms(int tileSize);
    // Writes the section LoadFromFile reads.
    void Export(DataStream& stream) const;
    // After the rooms exist: entries naming no room are dropped.
    void DropUnknownRooms(int roomCount);

    SceneRoom* PickRoom(const korin::core::vector3d<float>& point) const;
    void WorldToTilePosition(const korin::core::vector3d<float>& point, int& x, int& z) const;
    korin::core::vector3d<float> TileToWorldPosition(int x, int z) const;
    void SnapBetweenTilesX(korin::core::vector3d<float>& point) const;
    void SnapBetweenTilesZ(korin::core::vector3d<float>& point) const;
    // List number of one tile; 255 for none.
    int ComputeTile(int x, int z, float bottomY, float topY);

    bool IsLoaded() const { return m_grid != nullptr; }
    int GetTileSize() const { return m_tileSize; }
    int GetTilesX() const { return m_tilesX; }
    int GetTilesZ() const { return m_tilesZ; }
    const korin::core::vector3d<float>& GetOrigin() const { return m_origin; }
    const RoomIndex* GetRoomIndex() const { return m_roomIndex.get(); }
    const RoomTileGrid* GetGrid() const { return m_grid.get(); }
    // The list number of a tile (255 outside the map or without a map).
    int GetTile(int x, int z) const;

private:
    // One entry of the flattened lists: the floor already as the float PickRoom compares.
    struct PickEntry
    {
        float floor;
        std::int32_t room;
    };
    // Maps up to this many tiles keep every tile's list number in one array beside the tree.
    static constexpr long long k_maxFlatTiles = 1 << 20;

    void Reset();
    // Rebuilds what PickRoom reads (the tile array and the flattened lists) from the tree and
    // the lists; called whenever either changes.
    void BuildPickLookup();
    void ClearPickLookup();

    CustomSceneManager& m_sceneManager;
    korin::core::vector3d<float> m_origin;
    int m_tileSize;
    int m_tilesX;
    int m_tilesZ;
    std::unique_ptr<RoomTileGrid> m_grid;
    std::unique_ptr<RoomIndex> m_roomIndex;
    // Set while LoadFromRooms runs: a list number past 254 was needed.
    bool m_tooManyLists;
    // The last LoadFromFile read its section to the end.
    bool m_sectionPassed = false;
    // PickRoom runs once per moving object and per camera every frame: the tree walk and the
    // lists' separate blocks cost it more than a tile array and one block of entries. Empty
    // tile array: the tree answers. Not ready: PickRoom reads the tree and the lists.
    bool m_pickLookupReady = false;
    std::vector<unsigned char> m_pickTiles;
    std::vector<std::uint32_t> m_pickListStart;
    std::vector<PickEntry> m_pickEntries;
    // ceil(2^64 / tile size), 0 for a tile size of 1: tile numbers by a multiplication.
    std::uint64_t m_pickTileReciprocal = 0;
};
