#pragma once
// What the benchmarks on the sample level's rooms share: the level loaded on the null driver,
// every triangle of its rooms' collision meshes as one flat list, and the plain segment–triangle
// test their reference loops run over it.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "tools/writers/LevelFolderWriter.h"

namespace bench {

// Every triangle of the rooms' collision meshes, room after room.
inline std::vector<korin::core::triangle3d<float>> roomTriangles(CustomSceneManager& scene)
{
    std::vector<korin::core::triangle3d<float>> out;
    SceneRoom** rooms = scene.GetRooms();
    for (int i = 0; i < scene.GetNumRooms(); ++i)
    {
        korin::scene::ISceneNode* node = rooms[i]->GetCollisionNode();
        korin::scene::ITriangleSelector* selector = node ? node->getTriangleSelector() : nullptr;
        if (!selector)
            continue;
        std::vector<korin::core::triangle3d<float>> some(static_cast<std::size_t>(selector->getTriangleCount()));
        std::int32_t count = 0;
        selector->getTriangles(some.data(), static_cast<std::int32_t>(some.size()), count, nullptr);
        out.insert(out.end(), some.begin(), some.begin() + count);
    }
    return out;
}

// The sample level loaded, with its rooms' triangles; Error says why when it could not be.
struct SampleRooms
{
    SampleRooms() : Folder(false), Harness(Folder.path.c_str())
    {
        if (!Harness.IsReady() || !Harness.Load(Folder.level.worldId) || !Harness.GetWorld())
        {
            Error = "the sample level does not load: " + Harness.GetError();
            return;
        }
        Triangles = roomTriangles(*Harness.GetSceneManager());
        if (Harness.GetSceneManager()->GetNumRooms() == 0 || Triangles.empty())
            Error = "the sample level has no room collision";
    }

    // A random room of the level, and a random point in it 150 units clear of its walls and
    // `height` over the bottom of its box: where the benchmarks place what moves.
    SceneRoom* RandomRoom(std::mt19937& random)
    {
        CustomSceneManager* scene = Harness.GetSceneManager();
        return scene->GetRooms()[std::uniform_int_distribution<int>(0, scene->GetNumRooms() - 1)(random)];
    }
    static korin::core::vector3d<float> RandomPointIn(const SceneRoom& room, float height, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        const korin::core::aabbox3d<float>& box = room.GetBox();
        const float margin = 150.f;
        const float x = box.MinEdge.X + margin + unit(random) * (box.MaxEdge.X - box.MinEdge.X - 2 * margin);
        const float z = box.MinEdge.Z + margin + unit(random) * (box.MaxEdge.Z - box.MinEdge.Z - 2 * margin);
        return korin::core::vector3d<float>(x, box.MinEdge.Y + height, z);
    }

    tarn::test::LevelFolderOnDisk Folder;
    LevelLoadHarness Harness;
    std::string Error;
    std::vector<korin::core::triangle3d<float>> Triangles;
};

// Where the open segment from `start` along `ray` meets the triangle, as a fraction of the
// segment; −1 when it does not (Möller–Trumbore).
inline float segmentMeetsTriangle(const korin::core::triangle3d<float>& t, const korin::core::vector3d<float>& start,
                                  const korin::core::vector3d<float>& ray)
{
    const korin::core::vector3d<float> e1 = t.pointB - t.pointA;
    const korin::core::vector3d<float> e2 = t.pointC - t.pointA;
    const korin::core::vector3d<float> p = ray.crossProduct(e2);
    const float det = e1.dotProduct(p);
    if (std::fabs(det) < 1e-8f)
        return -1.f;
    const float inv = 1.f / det;
    const korin::core::vector3d<float> s = start - t.pointA;
    const float u = s.dotProduct(p) * inv;
    if (u < 0.f || u > 1.f)
        return -1.f;
    const korin::core::vector3d<float> q = s.crossProduct(e1);
    const float v = ray.dotProduct(q) * inv;
    if (v < 0.f || u + v > 1.f)
        return -1.f;
    const float along = e2.dotProduct(q) * inv;
    return along > 0.f && along < 1.f ? along : -1.f;
}

} // namespace bench
