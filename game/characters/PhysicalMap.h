#pragma once
// The walkable floors of a loaded level and the one question asked of them many times a
// frame: where is the floor straight below a point. A floor is one mesh node of a floor
// resource; floor i and grid i of the path finder describe the same surface. Each floor keeps
// its own oct-tree triangle selector on its node, casts are short vertical segments bounded by
// the floor's box, and a retest first tries the triangle found last time.
//
// The same result record carries the world's ray casts, which use further kinds and keep the
// object hit.

#include <cstdint>

#include "engine/core/aabbox3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace korin {
namespace scene {
class CSceneManager;
class IMeshSceneNode;
} // namespace scene
} // namespace korin

class GameObject;
class SceneObject;
class ScenePortal;
class SceneRoom;

class PhysicalMap
{
public:
    // At most this many floor resources, and this many floors in all.
    static constexpr int k_maxFloors = 8;

    // Kinds of hit.
    enum
    {
        k_hitNone = -1,
        k_hitFloor = 0,
        k_hitRoom = 1,
        k_hitPortal = 2,
        k_hitGameObject = 3
    };

    struct CollisionResult
    {
        // The start's x and z, and the start's height less the distance.
        korin::core::vector3d<float> position;
        // From the cast's start; −1 when nothing was hit. A hit has a distance above 0.
        float distance = -1.f;
        int type = k_hitNone;
        // The floor, for a floor hit.
        int index = 0;
        // The object hit, for a hit of kind k_hitGameObject.
        GameObject* object = nullptr;
        korin::core::triangle3d<float> triangle;
        // For the world's ray casts: the room of a room or closed-portal hit, the portal an
        // open-portal result went through.
        SceneRoom* room = nullptr;
        ScenePortal* portal = nullptr;

        bool IsHit() const { return distance > 0.f; }
    };

    class Floor
    {
    public:
        // Records the node (not owned: its resource's scene holds it), its box and the manager,
        // and gives the node an oct-tree selector over its mesh.
        Floor(korin::scene::IMeshSceneNode* node, korin::scene::CSceneManager* sceneManager);
        virtual ~Floor();
        Floor(const Floor&) = delete;
        Floor& operator=(const Floor&) = delete;

        // True when the cast from `start` straight down to 10 below the floor's box meets the
        // floor; a floor above the start is never met.
        bool Collide(const korin::core::vector3d<float>& start, float& distance,
                     korin::core::triangle3d<float>& triangle) const;

        const korin::core::aabbox3d<float>& GetBoundingBox() const { return m_box; }
        korin::scene::IMeshSceneNode* GetNode() const { return m_node; }

    private:
        korin::scene::IMeshSceneNode* m_node;
        korin::core::aabbox3d<float> m_box;
        korin::scene::CSceneManager* m_sceneManager;
    };

    // Loads every floor resource and makes a floor of each of its mesh nodes, in resource
    // order and, within a resource, in the scene's node order. Floor resources and floors past
    // the eighth are left out, with one log line.
    PhysicalMap(int resourceCount, const int* resourceIds, korin::scene::CSceneManager* sceneManager);
    virtual ~PhysicalMap();
    PhysicalMap(const PhysicalMap&) = delete;
    PhysicalMap& operator=(const PhysicalMap&) = delete;

    int GetNumFloors() const { return m_numFloors; }
    // Null outside the floors.
    Floor* GetFloor(int index) const;
    // The union of the floors' boxes; all zeros without a floor.
    void GetBoundingBox(korin::core::aabbox3d<float>& box) const;

    // The nearest floor below `start` (floor −1: all floors, from the given point), or below a
    // point 10 above the top of the one floor asked for. With `offsetEdge` the cast first moves
    // off a tile edge where the grid's walkability changes.
    CollisionResult CollideFloor(const korin::core::vector3d<float>& start, int floor, bool offsetEdge) const;
    // A cast onto all floors from above the highest one; only x and z of the point count.
    CollisionResult CollideHighestFloor(const korin::core::vector3d<float>& point) const;
    // The floor under a start that moved since `previous`: the previous triangle when it still
    // lies below, else a cast onto the previous floor. A previous result that is no hit, or
    // names no floor of the map, gives a miss.
    CollisionResult RetestFloor(const korin::core::vector3d<float>& start, const CollisionResult& previous,
                                bool offsetEdge) const;
    // Moves a point that lies within 2 units of a tile edge between a walkable and a blocked
    // tile of the floor's grid to 2 units inside the walkable one. Without a current world
    // or path finder the point stays.
    void OffsetGridEdge(korin::core::vector3d<float>& point, int floor) const;

private:
    static void Clear(CollisionResult& result);

    Floor* m_floors[k_maxFloors];
    int m_numFloors;
    SceneObject* m_resources[k_maxFloors];
    int m_numResources;
};
