/*
 * Turns floor layouts into the bytes of one resource file. Each floor's pieces are cut into grids
 * of triangles and gathered into one mesh with its own bounding box. The scene function stores
 * these meshes as geometries first, then adds one node per floor that finds its geometry through
 * an id built from the floor's index, so both loops must number the floors alike.
 */
#include "tools/writers/FloorWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

// Interpolates linearly along the ramp's axis without clamping, so a point outside the rectangle
// continues the slope. A ramp needs a non-zero extent along that axis, because it is the divisor;
// a flat piece returns before the division.
float FloorPiece::heightAt(float x, float z) const
{
    if (y0 == y1)
        return y0;
    // With x0 = 2, x1 = 6, y0 = 0 and y1 = 100, x = 3 gives t = 0.25 and a height of 25.
    const float t = rampAlongX ? (x - x0) / (x1 - x0) : (z - z0) / (z1 - z0);
    return y0 + (y1 - y0) * t;
}

namespace {

BdaeMesh floorMesh(const FloorDesc& floor)
{
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    float box[6] = {0, 0, 0, 0, 0, 0};
    bool first = true;
    for (const FloorPiece& piece : floor.pieces)
    {
        const int n = std::max(1, piece.divisions);
        // Pieces share no vertices: this piece's indices start after the vertices already stored.
        const std::uint32_t base = static_cast<std::uint32_t>(positions.size() / 3);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
            {
                const float x = piece.x0 + (piece.x1 - piece.x0) * static_cast<float>(i) / static_cast<float>(n);
                const float z = piece.z0 + (piece.z1 - piece.z0) * static_cast<float>(j) / static_cast<float>(n);
                const float y = piece.heightAt(x, z);
                positions.insert(positions.end(), {x, y, z});
                const float point[3] = {x, y, z};
                for (int k = 0; k < 3; ++k)
                {
                    // The first point replaces the zeros, which would otherwise stretch the box of
                    // a distant floor to the origin.
                    box[k] = first ? point[k] : std::min(box[k], point[k]);
                    box[k + 3] = first ? point[k] : std::max(box[k + 3], point[k]);
                }
                first = false;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // A row holds n + 1 vertices: with n = 2, at(1, 1) is base + 4.
                const auto at = [&](int a, int b) { return base + static_cast<std::uint32_t>(a + b * (n + 1)); };
                // Both triangles are wound so that their normals point to +y, provided x1 > x0 and
                // z1 > z0.
                indices.insert(indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            }
    }
    // Interleaved, so that the mesh's vertex count is known to the triangle selectors that
    // the floor casts go through.
    BdaeMesh mesh;
    mesh.interleaved = true;
    mesh.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    mesh.stride = 12;
    mesh.offsets = {0};
    BdaeVertexStream stream;
    stream.valueType = 6; // floats
    stream.components = 3;
    mesh.streams.push_back(stream);
    mesh.interleavedData = bdae::floats(positions);
    BdaeGroup group;
    // The last vertex is inclusive; without the check a floor without pieces would wrap to
    // 4,294,967,295.
    group.lastVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
    group.indexCount = static_cast<std::uint32_t>(indices.size());
    // The reader takes 32-bit indices from a group whose last vertex is past 65,535: a large
    // level's floor (a 16 × 16 grid of rooms) has more vertices than 16 bits reach.
    if (group.lastVertex < 65536)
        group.indices = bdae::shorts(std::vector<std::uint16_t>(indices.begin(), indices.end()));
    else
        for (std::uint32_t index : indices)
            putU32(group.indices, index);
    mesh.groups.push_back(group);
    std::copy(box, box + 6, mesh.box);
    return mesh;
}

} // namespace

std::string floorScene(const std::vector<FloorDesc>& floors)
{
    using namespace bdae;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const std::int32_t count = static_cast<std::int32_t>(floors.size());
    BdaeLoc geometries = db.library(Geometries, count);
    std::vector<BdaeMesh> meshes;
    // Reserving keeps the vector from reallocating, so the mesh addresses handed to db.geometry
    // stay valid until the function returns.
    meshes.reserve(floors.size());
    for (std::size_t i = 0; i < floors.size(); ++i)
    {
        meshes.push_back(floorMesh(floors[i]));
        db.geometry(geometries + static_cast<std::uint32_t>(i) * GeometrySize, "floor_geometry" + std::to_string(i),
                    &meshes.back());
    }
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "floors", "floors");
    BdaeLoc nodes = db.libraryAt(scenes + 8, count, NodeSize);
    for (std::size_t i = 0; i < floors.size(); ++i)
    {
        const std::string name = floors[i].name.empty() ? "floor" + std::to_string(i) : floors[i].name;
        const BdaeLoc node = nodes + static_cast<std::uint32_t>(i) * NodeSize;
        db.node(node, name + "-node", name, name);
        BdaeLoc instances = db.libraryAt(node + 64, 1, 8);
        db.instanceGeometry(db.nodeInstance(instances, 3), "", "#floor_geometry" + std::to_string(i), {});
    }
    db.sceneInstance(db.library(Scene, 1), 6, "#floors");
    return file.finish();
}

} // namespace test
} // namespace tarn
