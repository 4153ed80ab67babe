/*
 * Turns plain descriptions of rooms, props, fans and lamps into complete scene files, returned as
 * strings, and supplies the shaders and sample layouts that go with them. Each scene function
 * writes its materials, then its geometries, then the nodes that refer to them by name.
 * MeshBuilder gathers boxes and ramps into one mesh, with light from LightBake when the layout has
 * baked lamps. Much is tied by position: a look's place in its list is its material index, and a
 * mesh's groups must follow the order of the materials bound at its node. Library sizes are given
 * before their records are filled, so both must agree.
 */
#include "tools/writers/LevelSceneWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>

#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/ResourceFileWriter.h"

namespace tarn {
namespace test {

using namespace bdae;

namespace {

// Thickness of floors, ceilings and walls. A room's walls are built inward from its box, so two
// rooms that share a face have a wall of this thickness on either side of it, and a portal reaches
// this far both ways to span the pair.
constexpr float k_wall = 10.0f;
// The slack for lengths and positions: faces closer than this count as shared, and boxes or sides
// thinner than this are not drawn. It also guards the divisions by a distance or a normal's
// length.
constexpr float k_eps = 0.01f;

// Takes the position alone, so meshes drawn with it may carry normals, coordinates or colours that
// go unused.
const char* const LevelVertexShader = R"(attribute highp vec4 Vertex;
uniform highp mat4 WorldViewProjection;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
}
)";

const char* const LevelFragmentShader = R"(precision mediump float;
uniform lowp vec4 DiffuseColor;
void main()
{
    gl_FragColor = DiffuseColor;
}
)";

// The textured, lit surfaces. Every technique keeps a fixed key light from above, so that faces
// turned different ways read apart even unlit; "lighting" adds the scene's ambient light and the
// two nearest lamps (point lights, fading with their attenuation), "fog" blends toward the fog
// colour with distance. The definitions each technique's pass names switch the parts on. Static
// surfaces with their light baked in (BAKED) take the light from their vertex colours instead.
const char* const LevelLitVertexShader = R"(attribute highp vec4 Vertex;
attribute mediump vec3 Normal;
attribute mediump vec2 TexCoord0;
uniform highp mat4 WorldViewProjection;
uniform highp mat4 World;
varying mediump vec2 vCoord;
varying mediump vec3 vNormal;
varying highp vec3 vWorld;
#ifdef BAKED
attribute lowp vec4 Color0;
varying lowp vec4 vColour;
#endif
void main()
{
    gl_Position = WorldViewProjection * Vertex;
#ifdef BAKED
    vColour = Color0;
#endif
    vCoord = TexCoord0;
    vNormal = mat3(World[0].xyz, World[1].xyz, World[2].xyz) * Normal;
    vWorld = (World * Vertex).xyz;
}
)";

// BAKED is tested before LIGHTING, so a baked surface looks the same in the lit and unlit
// techniques, while fog still applies to it. EyePosition is needed by both the lighting and the
// fog parts and is declared in the fog part only when LIGHTING has not declared it already. The
// fog divides by at least 1, so equal start and end distances do no harm.
const char* const LevelLitFragmentShader = R"(precision mediump float;
uniform sampler2D Texture0;
uniform lowp vec4 DiffuseColor;
varying mediump vec2 vCoord;
varying mediump vec3 vNormal;
varying highp vec3 vWorld;
#ifdef BAKED
varying lowp vec4 vColour;
#endif
#ifdef LIGHTING
uniform lowp vec4 SceneAmbientLight;
uniform highp vec4 LightPosition0;
uniform lowp vec4 LightColor0;
uniform highp vec3 LightAttenuation0;
uniform highp vec4 LightPosition1;
uniform lowp vec4 LightColor1;
uniform highp vec3 LightAttenuation1;
uniform highp vec3 EyePosition;
vec3 lamp(highp vec4 position, lowp vec4 colour, highp vec3 attenuation, vec3 n)
{
    highp vec3 toLight = position.xyz - vWorld * position.w;
    highp float d = length(toLight);
    float facing = max(dot(n, toLight / max(d, 0.001)), 0.0);
    // An unset lamp has no colour and no attenuation: it adds nothing.
    float fade = 1.0 / max(dot(attenuation, vec3(1.0, d, d * d)), 1.0);
    return colour.rgb * facing * fade;
}
#endif
#ifdef FOG
uniform lowp vec4 FogColor;
uniform highp vec2 FogStartEnd;
#ifndef LIGHTING
uniform highp vec3 EyePosition;
#endif
#endif
void main()
{
    vec3 n = normalize(vNormal);
    float key = 0.6 + 0.4 * max(dot(n, normalize(vec3(0.4, 1.0, 0.7))), 0.0);
    // Faces turned away from the key light still differ by side.
    key -= 0.12 * abs(n.x);
#if defined(BAKED)
    vec3 light = vColour.rgb;
#elif defined(LIGHTING)
    vec3 light = SceneAmbientLight.rgb * key + lamp(LightPosition0, LightColor0, LightAttenuation0, n) +
                 lamp(LightPosition1, LightColor1, LightAttenuation1, n);
#else
    vec3 light = vec3(key);
#endif
    vec3 colour = texture2D(Texture0, vCoord).rgb * DiffuseColor.rgb * light;
#ifdef FOG
    highp float distance = length(vWorld - EyePosition);
    float fog = clamp((distance - FogStartEnd.x) / max(FogStartEnd.y - FogStartEnd.x, 1.0), 0.0, 1.0);
    colour = mix(colour, FogColor.rgb, fog);
#endif
    gl_FragColor = vec4(colour, 1.0);
}
)";

// Texture coordinates repeat every this many units of the world.
constexpr float k_textureSpan = 200.0f;

// The texture coordinates of a point across the plane its face mostly faces: x-z on floors,
// along the wall and up on walls (v grows downward in the picture, so it runs against y).
void planarCoordinates(const float p[3], const float normal[3], float span, float out[2])
{
    // The point is given in world units, not relative to its node. With a span of 200, the point
    // (300, 50, 100) on a wall facing +x gives u = 100 / 200 = 0.5 and v = -50 / 200 = -0.25.
    const float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    // A tie with y counts as a floor, so a 45 degree ramp is mapped across x-z like the floor it
    // rises from.
    if (ay >= ax && ay >= az)
    {
        out[0] = p[0] / span;
        out[1] = p[2] / span;
        return;
    }
    out[0] = (ax > az ? p[2] : p[0]) / span;
    out[1] = -p[1] / span;
}
// The texture span of props and crates: a crate 80 wide shows its four planks.
constexpr float k_propTextureSpan = 80.0f;
// The longest side of a cell of a face with baked light.
constexpr float k_bakeCell = 100.0f;

// The fixed key light of the lit shaders, which the bake repeats: dimmer on faces turned from it.
float keyLight(const float n[3])
{
    // The direction and the factors below repeat those in the fragment shader; change both
    // together, or baked and unbaked surfaces will be shaded differently. A floor facing straight
    // up gets 0.6 + 0.4 * 0.778, about 0.91, while a wall facing -x gets 0.6 - 0.12 = 0.48.
    const float sun[3] = {0.4f, 1.0f, 0.7f};
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    const float facing = std::max((n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2]) / length, 0.0f);
    return 0.6f + 0.4f * facing - 0.12f * std::fabs(n[0]);
}

// The light that falls on a point of a static surface, worked out once when the level is written:
// the level's ambient light under the key light, and every lamp by its distance and the angle it
// strikes at (no shadows).
struct LightBake
{
    // Borrowed, not owned. It must be set before at() is called, because the loop there
    // dereferences it, and the list must outlive the bake.
    const std::vector<LevelLight>* lamps = nullptr;
    // A single grey level for the three channels, scaled by the key light. Lamps are added on top
    // of it.
    float ambient = 0;

    // `p` is a world position, as the lamps' are, and `n` must be of unit length for the angle to
    // come out right. The result is left in 0 to 1 at the top end by the final clamp, which comes
    // after the sum so that many dim lamps can still add up.
    void at(const float p[3], const float n[3], float out[3]) const
    {
        const float key = keyLight(n);
        for (int k = 0; k < 3; ++k)
            out[k] = ambient * key;
        for (const LevelLight& lamp : *lamps)
        {
            const float toLamp[3] = {lamp.position[0] - p[0], lamp.position[1] - p[1], lamp.position[2] - p[2]};
            const float d = std::sqrt(toLamp[0] * toLamp[0] + toLamp[1] * toLamp[1] + toLamp[2] * toLamp[2]);
            // A point that practically touches the lamp has no usable direction, so it counts as
            // fully facing it instead of dividing by nearly zero. Surfaces turned away get 0, not
            // negative light.
            const float facing = d > k_eps ? std::max((toLamp[0] * n[0] + toLamp[1] * n[1] + toLamp[2] * n[2]) / d, 0.0f) : 1.0f;
            // The divisor is held at 1 or more, so a lamp close by is no brighter than its own
            // colour. With attenuation (0, 0.01, 0), a lamp 400 away gives 1 / 4 = 0.25 of its
            // colour, and one 50 away gives it in full.
            const float fade =
                1.0f / std::max(lamp.attenuation[0] + lamp.attenuation[1] * d + lamp.attenuation[2] * d * d, 1.0f);
            // The colour is packed as 0xRRGGBB: k = 0 shifts by 16 for red, k = 1 by 8 for green
            // and k = 2 by 0 for blue.
            for (int k = 0; k < 3; ++k)
                out[k] += static_cast<float>((lamp.colour >> (16 - 8 * k)) & 0xFFu) / 255.0f * facing * fade;
        }
        for (int k = 0; k < 3; ++k)
            out[k] = std::min(out[k], 1.0f);
    }
};

// An axis-aligned box by its corners.
struct Slab
{
    // `lo` is expected below `hi` on every axis. MeshBuilder::add drops a box that is flat or
    // inverted, and callers make use of that.
    float lo[3], hi[3];
};

// Boxes merged into one triangle list (16-bit indices), in one group per material: one mesh per
// node. Each vertex carries its face's normal and texture coordinates laid across the world (one
// repeat every k_textureSpan units, upright on walls), so that neighbouring faces line up.
class MeshBuilder
{
public:
    // The number of groups is fixed here, and add() and addSolid() index them without a check.
    // Give as many groups as the node will bind materials.
    explicit MeshBuilder(int groups) : Groups(static_cast<std::size_t>(groups)) {}
    // With light baked in: every vertex also carries the light that falls on it (a colour), and
    // box faces are cut into cells of at most k_bakeCell units so that the light can vary over
    // them.
    MeshBuilder(int groups, const LightBake* bake) : Bake(bake), Groups(static_cast<std::size_t>(groups)) {}

    // Small objects repeat their textures over a shorter span than the rooms' walls.
    void setTextureSpan(float span) { Span = span; }

    // `origin` is subtracted: the mesh is relative to its node.
    void add(int group, const Slab& slab, const float origin[3])
    {
        // Dropping flat and inverted boxes is part of the contract: the wall cutting in levelScene
        // hands over pieces of zero or negative length between touching or overlapping doorways,
        // and sills or lintels of no height, and counts on their vanishing here.
        if (slab.hi[0] - slab.lo[0] <= k_eps || slab.hi[1] - slab.lo[1] <= k_eps || slab.hi[2] - slab.lo[2] <= k_eps)
            return;
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
            {
                // The two axes of the face, taken in cyclic order: for axis 1 (y), u is 2 (z) and
                // v is 0 (x). In this order u cross v points along +axis.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                float normal[3] = {0, 0, 0};
                normal[axis] = side ? 1.0f : -1.0f;
                // A box without a bake has one cell per face, which makes 24 vertices and 36
                // indices in all.
                const int cellsU = cellCount(slab.hi[u] - slab.lo[u]), cellsV = cellCount(slab.hi[v] - slab.lo[v]);
                // The face's grid of corners, each written once and shared by the cells around
                // it: a corner's position, normal, coordinates and light are the same from every
                // cell that has it.
                const std::uint16_t first = vertexCount();
                // Corners run along v fastest, so a step in i skips cellsV + 1 vertices. The
                // lambda `corner` below relies on this order. One more corner than cells is needed
                // in each direction.
                for (int i = 0; i <= cellsU; ++i)
                    for (int j = 0; j <= cellsV; ++j)
                    {
                        float p[3];
                        // The fixed coordinate is the face's own; the other two are interpolated
                        // from the box's ends, so the last corner lands on `hi` and neighbouring
                        // boxes meet.
                        p[axis] = side ? slab.hi[axis] : slab.lo[axis];
                        p[u] =
                            slab.lo[u] + (slab.hi[u] - slab.lo[u]) * static_cast<float>(i) / static_cast<float>(cellsU);
                        p[v] =
                            slab.lo[v] + (slab.hi[v] - slab.lo[v]) * static_cast<float>(j) / static_cast<float>(cellsV);
                        vertex(p, origin, normal);
                    }
                // With cellsV = 2 there are three corners in a row, so corner(1, 0) is first + 3
                // and corner(1, 2) is first + 5.
                const auto corner = [&](int i, int j)
                { return static_cast<std::uint16_t>(first + i * (cellsV + 1) + j); };
                for (int i = 0; i < cellsU; ++i)
                    for (int j = 0; j < cellsV; ++j)
                    {
                        // Both sides of an axis use the same corner order, so the `hi` face winds
                        // counter-clockwise seen from outside and the `lo` face clockwise. The
                        // level's flat, lit and baked effects draw with culling off, so both show;
                        // an effect that culls would lose one of them.
                        const std::uint16_t corners[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1),
                                                          corner(i, j + 1)};
                        for (int k : {0, 1, 2, 0, 2, 3})
                            Groups[static_cast<std::size_t>(group)].push_back(corners[k]);
                    }
            }
    }

    // A solid standing on `bottom` over the rectangle (x0, z0)–(x1, z1), its top at the heights
    // `tops` of the corners (x0, z0), (x1, z0), (x1, z1), (x0, z1): a block or a ramp. Its top goes
    // to `topGroup`, its sides to `sideGroup`; the underside, resting on the floor, is left out, and
    // a side of no height is left out or drawn as a triangle.
    void addSolid(int sideGroup, int topGroup, const float rect[4], float bottom, const float tops[4],
                  const float origin[3])
    {
        // The corners go round the rectangle in the same order as `tops`, and the side loop below
        // depends on neighbours in this order being joined by an edge.
        const float xs[4] = {rect[0], rect[2], rect[2], rect[0]};
        const float zs[4] = {rect[1], rect[1], rect[3], rect[3]};
        // The rectangle must run from the smaller to the larger coordinate; a flat or reversed one
        // adds nothing.
        if (rect[2] - rect[0] <= k_eps || rect[3] - rect[1] <= k_eps)
            return;
        // Taken before the vertices are pushed, since the indices count from here. The faces of a
        // solid are not cut into cells even with a bake, so its light is worked out at the corners
        // and blended between them.
        std::uint16_t first = vertexCount();
        {
            const float corners[4][3] = {{xs[0], tops[0], zs[0]}, {xs[1], tops[1], zs[1]}, {xs[2], tops[2], zs[2]},
                                         {xs[3], tops[3], zs[3]}};
            float normal[3];
            // The normal comes from corners 0, 1 and 3, so the four heights should lie in one
            // plane, as they do for a block or an even ramp.
            faceNormal(corners, true, normal);
            for (const auto& p : corners)
                vertex(p, origin, normal);
        }
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
            Groups[static_cast<std::size_t>(topGroup)].push_back(static_cast<std::uint16_t>(first + i));
        // Side c stands on the edge from corner c to the next: z0, x1, z1 and x0 in turn.
        for (int c = 0; c < 4; ++c)
        {
            const int d = (c + 1) % 4;
            // For a ramp with tops 0, 0, 100, 100 above the bottom, side 0 has no height and is
            // skipped, side 1 rises only at d and side 3 only at c, so each is one triangle, and
            // side 2 is a full quad of two triangles.
            const bool upC = tops[c] - bottom > k_eps, upD = tops[d] - bottom > k_eps;
            if (!upC && !upD)
                continue;
            first = vertexCount();
            // Bottom edge first, then the top edge backwards, so that vertices 2 and 3 lie above 1
            // and 0. All four are written even when just one triangle uses them.
            const float quad[4][3] = {{xs[c], bottom, zs[c]}, {xs[d], bottom, zs[d]}, {xs[d], tops[d], zs[d]},
                                      {xs[c], tops[c], zs[c]}};
            float normal[3];
            faceNormal(quad, false, normal);
            for (const auto& p : quad)
                vertex(p, origin, normal);
            std::vector<std::uint16_t>& group = Groups[static_cast<std::size_t>(sideGroup)];
            if (upD)
                group.insert(group.end(), {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)});
            // With both ends raised this is the second half of the quad, (0, 2, 3). With only c
            // raised, vertex 2 coincides with vertex 1, and the lone triangle is (0, 1, 3).
            if (upC)
                group.insert(group.end(), {first, static_cast<std::uint16_t>(upD ? first + 2 : first + 1),
                                           static_cast<std::uint16_t>(first + 3)});
        }
    }

    // Builds a fresh mesh from what has been added and leaves the builder unchanged. Call it after
    // the last add() or addSolid(), since the result does not follow later additions.
    BdaeMesh finish() const
    {
        // Interleaved, so that the engine knows the vertex count (the rooms' collision reads
        // the positions after the load).
        BdaeMesh mesh;
        mesh.interleaved = true;
        // Position 12 bytes, normal 12 and texture coordinates 8 make 32; a baked colour adds 4
        // bytes at offset 32. The offsets below and the order of `streams` must match this layout.
        mesh.stride = Bake ? 36 : 32;
        mesh.offsets = {0, 12, 24};
        BdaeVertexStream positions;
        positions.valueType = 6;
        positions.components = 3;
        BdaeVertexStream normals = positions;
        BdaeVertexStream coords = positions;
        coords.components = 2;
        mesh.streams = {positions, normals, coords};
        if (Bake)
        {
            // Unsigned bytes, read as 0 to 1.
            BdaeVertexStream colours;
            colours.valueType = 1;
            colours.components = 4;
            mesh.streams.push_back(colours);
            mesh.offsets.push_back(32);
            // The colours are bytes kept apart from the floats, so the two are woven together
            // vertex by vertex: eight floats, then that vertex's four colour bytes.
            for (std::size_t v = 0; v < vertexCount(); ++v)
            {
                mesh.interleavedData += floats(std::vector<float>(Vertices.begin() + static_cast<std::ptrdiff_t>(v * 8),
                                                                  Vertices.begin() + static_cast<std::ptrdiff_t>(v * 8 + 8)));
                mesh.interleavedData.append(reinterpret_cast<const char*>(&Colours[v * 4]), 4);
            }
        }
        else
            mesh.interleavedData = floats(Vertices);
        mesh.vertexCount = vertexCount();
        for (const std::vector<std::uint16_t>& indices : Groups)
        {
            // A group is written even if it has no indices. Leaving it out would shift the groups
            // after it onto the wrong materials. The values put in `streams` are positions in
            // mesh.streams: 1 the normals, 2 the coordinates, 3 the colours.
            BdaeGroup group;
            group.streams[1] = 1; // normal
            group.streams[4] = 2; // texture coordinates 0
            if (Bake)
                group.streams[8] = 3; // colour 0
            // The groups share the whole vertex range. The test for zero keeps an empty mesh from
            // wrapping round to a huge last vertex.
            group.lastVertex = mesh.vertexCount ? mesh.vertexCount - 1 : 0;
            group.indexCount = static_cast<std::uint32_t>(indices.size());
            group.indices = shorts(indices);
            mesh.groups.push_back(group);
        }
        std::memcpy(mesh.box, Box, sizeof Box);
        return mesh;
    }

private:
    // Position, normal, texture coordinates (and the baked light's colour apart, in Colours).
    std::uint16_t vertexCount() const { return static_cast<std::uint16_t>(Vertices.size() / 8); }

    // Cells along a face's side: one without a bake, else as many as keep a cell k_bakeCell long.
    int cellCount(float length) const
    {
        // Subtracting k_eps keeps a length a hair over a multiple of k_bakeCell from gaining a
        // cell. A side of 800 gives 8 cells, one of 250 gives 3 cells of about 83, and the 10 of a
        // wall's thickness gives 1.
        return Bake ? std::max(1, static_cast<int>(std::ceil(length / k_bakeCell - k_eps))) : 1;
    }

    // The unit normal of a quad's plane (a, b, c, d in order), pointing up for a top and away
    // from the solid's middle for a side (which the caller tells apart by `up`).
    static void faceNormal(const float quad[4][3], bool up, float out[3])
    {
        // Edges from corner a to its two neighbours, b and d. Corner c does not enter into it.
        const float e1[3] = {quad[1][0] - quad[0][0], quad[1][1] - quad[0][1], quad[1][2] - quad[0][2]};
        const float e2[3] = {quad[3][0] - quad[0][0], quad[3][1] - quad[0][1], quad[3][2] - quad[0][2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product fails on a ramp's triangular side: where corner c has no height, d
        // coincides with a, e2 is zero and so is the product. The bottom edge has length in any
        // case. For the z0 side it runs along +x, which gives (0, 0, -1), away from the solid.
        if (!up)
        {
            // A side: the horizontal perpendicular of its bottom edge.
            n[0] = e1[2];
            n[1] = 0;
            n[2] = -e1[0];
        }
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Going round the top as addSolid does, x cross z points down, so a top's normal has to be
        // turned over.
        const float sign = up && n[1] < 0 ? -1.0f : 1.0f;
        // A quad too small to have a direction falls back to straight up, so that a normal of unit
        // length is still written.
        for (int k = 0; k < 3; ++k)
            out[k] = length > k_eps ? sign * n[k] / length : (k == 1 ? 1.0f : 0.0f);
    }

    // Position, box and stored vertex are relative to `origin`, while the texture coordinates and
    // the light use the world position `p`. That is why patterns and light run on from one room's
    // mesh to the next, and why callers must pass world positions.
    void vertex(const float p[3], const float origin[3], const float normal[3])
    {
        for (int k = 0; k < 3; ++k)
        {
            Vertices.push_back(p[k] - origin[k]);
            Box[k] = std::min(Box[k], p[k] - origin[k]);
            Box[3 + k] = std::max(Box[3 + k], p[k] - origin[k]);
        }
        Vertices.insert(Vertices.end(), normal, normal + 3);
        float coordinates[2];
        planarCoordinates(p, normal, Span, coordinates);
        Vertices.insert(Vertices.end(), coordinates, coordinates + 2);
        if (Bake)
        {
            float light[3];
            Bake->at(p, normal, light);
            // Rounded to the nearest of 256 steps: 0.5 * 255 = 127.5 becomes 128.
            for (float channel : light)
                Colours.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)));
            // Fills the colour up to four bytes, which keeps Colours at four per vertex and in
            // step with Vertices. The fragment shader reads the first three channels only.
            Colours.push_back(0xFF);
        }
    }

    // Borrowed and null when there is no bake. Besides the light, it decides the stride, the extra
    // stream and the cutting into cells, so it stays fixed from construction on.
    const LightBake* Bake = nullptr;
    float Span = k_textureSpan;
    // Eight floats to a vertex, a number vertexCount() and finish() both rely on. Indices and
    // counts are cast to 16 bits, so a mesh has to stay at 65535 vertices or fewer; cutting large
    // faces for a bake uses these up fastest.
    std::vector<float> Vertices;
    std::vector<std::uint8_t> Colours;
    // One index list per material, in the order the node binds its materials.
    std::vector<std::vector<std::uint16_t>> Groups;
    // Starts inside out, so that the first vertex sets both ends. The lower corner comes first,
    // then the upper, relative to the node.
    float Box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
};

// Where a doorway lies: the shared face of its two rooms.
struct Opening
{
    // 0: a wall across X (the face at x = at), 2: across Z.
    int axis = -1;
    // The world coordinate of the shared face on `axis`.
    float at = 0;
    // Along the wall: the other horizontal axis.
    float from = 0, to = 0;
    // World heights of the doorway's sill and top, measured from the floor of the doorway's first
    // room.
    float bottom = 0, top = 0;
};

const LevelRoom* findRoom(const LevelLayout& layout, const std::string& name)
{
    for (const LevelRoom& room : layout.rooms)
        if (room.name == name)
            return &room;
    return nullptr;
}

// Finds the vertical plane where the two rooms touch and places the doorway on it. Returns false,
// leaving `out` untouched, when a name is unknown or no x or z faces meet. Rooms that touch only
// one above the other get no opening, because y is not tried.
bool openingOf(const LevelLayout& layout, const LevelDoorway& door, Opening& out)
{
    const LevelRoom* a = findRoom(layout, door.a);
    const LevelRoom* b = findRoom(layout, door.b);
    if (!a || !b)
        return false;
    // X is tried before Z, and the first pair of faces that meet decides.
    for (int axis : {0, 2})
    {
        float at;
        if (std::fabs(a->box[3 + axis] - b->box[axis]) < k_eps)
            at = a->box[3 + axis];
        else if (std::fabs(b->box[3 + axis] - a->box[axis]) < k_eps)
            at = a->box[axis];
        else
            continue;
        const int along = axis == 0 ? 2 : 0;
        // The stretch of wall that both rooms have in common; a centred doorway goes to its
        // middle. In corridorLayout the hall and the gallery share x from -400 to 400, so their
        // doorway is centred on 0. Otherwise door.centre is used as a world coordinate: 300 with a
        // width of 160 gives 220 to 380.
        const float lo = std::max(a->box[along], b->box[along]);
        const float hi = std::min(a->box[3 + along], b->box[3 + along]);
        const float centre = door.centred ? (lo + hi) * 0.5f : door.centre;
        out.axis = axis;
        out.at = at;
        out.from = centre - door.width * 0.5f;
        out.to = centre + door.width * 0.5f;
        // Both heights come from room `a`, so swapping a and b matters where the two floors
        // differ.
        out.bottom = a->floorHeight;
        out.top = a->floorHeight + door.height;
        return true;
    }
    return false;
}

// A colour three quarters of the way to white: the tint of a texture that keeps a hint of it.
std::uint32_t paleTint(std::uint32_t rgb)
{
    // Each channel becomes (c + 3 * 255) / 4 in whole numbers: 0x60 is 96, and 861 / 4 gives 215,
    // so 0x6070A0 turns into 0xD7DBE7.
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= ((((rgb >> shift) & 0xFFu) + 3u * 0xFFu) / 4u) << shift;
    return out;
}

// A material of one flat colour.
BdaeParam colourParam(std::uint32_t rgb, float scale)
{
    // `scale` darkens or lifts the three colour channels but not the fourth, which stays 1. The
    // result is not clamped: the fan's blades pass 1.4, which can take a channel above 1.
    BdaeParam tint;
    tint.name = "DiffuseColor";
    tint.type = 7; // float4
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f * scale;
    const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f * scale;
    const float b = static_cast<float>(rgb & 0xFF) / 255.0f * scale;
    tint.values = floats({r, g, b, 1});
    return tint;
}

// The id "level_flat" is what untextured materials and the sky refer to. Culling is off because
// the box faces do not all wind the same way, and because the sky box is looked at from inside.
void flatEffect(ColladaWriter& db, BdaeLoc at, const std::string& shaderFolder)
{
    RenderState state;
    state.cull = false;
    onePassEffect(db, at, "level_flat", shaderFolder + "Level.vsh", shaderFolder + "Level.fsh", state);
}

// Writes a node and hangs one geometry on it. `geometry` is the id without its "#", and must be
// the one given to db.geometry. The entries of `materials` are indices into the materials library
// and match the mesh's groups in order.
void nodeWithGeometry(ColladaWriter& db, BdaeLoc node, const std::string& name, const float position[3],
                      const std::string& geometry, const std::vector<std::int32_t>& materials, bool visible = true)
{
    db.node(node, name, name, name, position, nullptr, nullptr, visible);
    std::vector<BdaeInstanceMaterial> bindings;
    for (std::int32_t m : materials)
    {
        BdaeInstanceMaterial binding;
        binding.materialIndex = m;
        bindings.push_back(binding);
    }
    db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#" + geometry, bindings);
}

// Two empty nodes at the opposite corners of a box (relative to their parent). A level object's
// group boxes are made from its children's positions, a mesh child counting only as its position;
// the corners make a room's or a portal's box the box of its geometry.
void cornerNodes(ColladaWriter& db, BdaeLoc first, const std::string& name, const float lo[3], const float hi[3])
{
    // Writes two neighbouring records, so the caller must have reserved space for both at `first`.
    db.node(first, name + "_corner0", name + "_corner0", name + "_corner0", lo);
    db.node(first + NodeSize, name + "_corner1", name + "_corner1", name + "_corner1", hi);
}

// The material of a raised floor's own look (its sides' or surface's), -1 where it has none.
struct RaiseLook
{
    // An index into the materials library, which is also the place in the list of looks.
    std::int32_t own = -1;
};

// The materials a room's raised floors add, in the order of their mesh groups.
std::vector<std::int32_t> roomExtraMaterials(const LevelLayout& layout, const std::vector<RaiseLook>& looks,
                                             const std::string& room)
{
    // `looks` runs parallel to layout.raises. The result follows the order of the raises, the same
    // order in which levelScene hands out the extra mesh groups; if one changes, the other must
    // too, or raised floors swap materials.
    std::vector<std::int32_t> out;
    for (std::size_t r = 0; r < layout.raises.size(); ++r)
        if (layout.raises[r].room == room)
            if (looks[r].own >= 0)
                out.push_back(looks[r].own);
    return out;
}

} // namespace

namespace bdae {

// The names have to match those that flatEffect and litEffect put after the shader folder.
std::vector<std::pair<std::string, std::string>> levelShaders()
{
    return {{"Level.vsh", LevelVertexShader},
            {"Level.fsh", LevelFragmentShader},
            {"LevelLit.vsh", LevelLitVertexShader},
            {"LevelLit.fsh", LevelLitFragmentShader}};
}

// Used both to name the effect and to refer to it from materials, so that the two cannot drift
// apart.
const char* litEffectName(LitKind kind)
{
    return kind == LitKind::Baked ? "level_baked" : kind == LitKind::LitCulled ? "level_lit_culled" : "level_lit";
}

void litEffect(ColladaWriter& db, BdaeLoc at, const std::string& shaderFolder, LitKind kind)
{
    RenderState state;
    state.cull = kind == LitKind::LitCulled;
    const bool baked = kind == LitKind::Baked;
    // Numbered so that bit 0 is the fog and bit 1 the lighting, as the game switches them.
    const char* const names[4] = {"Default", "fog", "lighting", "lighting_fog"};
    std::vector<BdaeTechnique> gles2, null;
    for (int t = 0; t < 4; ++t)
    {
        // The same definitions go to the vertex and the fragment shader, since both declare the
        // baked colour varying under BAKED. For t = 3 on a baked effect they are BAKED, FOG and
        // LIGHTING.
        std::string definitions = baked ? "#define BAKED\n" : "";
        if (t & 1)
            definitions += "#define FOG\n";
        if (t & 2)
            definitions += "#define LIGHTING\n";
        BdaeGLES2Pass pass;
        pass.vertexShader = shaderFolder + "LevelLit.vsh";
        pass.fragmentShader = shaderFolder + "LevelLit.fsh";
        pass.vertexDefinitions = definitions;
        pass.fragmentDefinitions = definitions;
        pass.renderState = renderStateBlock(state);
        BdaeTechnique technique;
        technique.name = names[t];
        technique.gles2Passes = {pass};
        gles2.push_back(technique);
        // For each technique a twin with the same name and render state but no shaders goes into
        // the second list, so both lists offer the same four names in the same order.
        BdaeGLESPass nullPass;
        nullPass.renderState = pass.renderState;
        BdaeTechnique nullTechnique;
        nullTechnique.name = names[t];
        nullTechnique.glesPasses = {nullPass};
        null.push_back(nullTechnique);
    }
    db.effect(at, litEffectName(kind), null, {}, gles2, {});
}

// Writes the images, effects and materials libraries. Material i is look i, and the callers bind
// materials by that number, so `looks` must be complete and in its final order before this call.
void levelMaterials(ColladaWriter& db, const std::vector<LevelLook>& looks, const std::string& shaderFolder, LitKind kind)
{
    // Distinct textures in the order they first appear. The place in this list is the number a
    // material uses for its picture, so several looks can share one image.
    std::vector<std::string> images;
    for (const LevelLook& look : looks)
        if (!look.texture.empty() && std::find(images.begin(), images.end(), look.texture) == images.end())
            images.push_back(look.texture);
    if (!images.empty())
    {
        const BdaeLoc records = db.library(Images, static_cast<std::int32_t>(images.size()));
        // The id is the file name up to its first dot plus "_image": "wood.tga" would give
        // "wood_image". Names must therefore differ before the dot.
        for (std::size_t i = 0; i < images.size(); ++i)
            db.image(records + static_cast<std::uint32_t>(i) * ImageSize, images[i].substr(0, images[i].find('.')) + "_image",
                     images[i]);
    }
    // The flat effect is written in any case; the lit one takes the second record only when some
    // look has a texture to use it.
    const BdaeLoc effects = db.library(Effects, images.empty() ? 1 : 2);
    flatEffect(db, effects, shaderFolder);
    if (!images.empty())
        litEffect(db, effects + EffectSize, shaderFolder, kind);
    const BdaeLoc records = db.library(Materials, static_cast<std::int32_t>(looks.size()));
    for (std::size_t i = 0; i < looks.size(); ++i)
    {
        const LevelLook& look = looks[i];
        const BdaeLoc at = records + static_cast<std::uint32_t>(i) * MaterialSize;
        // A look without a texture gets the flat effect whatever the `kind`, so it shows its plain
        // colour and takes neither baked nor run-time light, nor fog.
        if (look.texture.empty())
        {
            db.material(at, look.id, 0, "", "#level_flat", {colourParam(look.colour, look.scale)});
            continue;
        }
        // The search cannot fail, since the list was collected from these same looks.
        const auto image = std::find(images.begin(), images.end(), look.texture) - images.begin();
        db.material(at, look.id, 1, "", std::string("#") + litEffectName(kind),
                    {textureParam(static_cast<std::int32_t>(image)), colourParam(look.colour, look.scale)});
    }
}

// Adds normals and planar texture coordinates to a mesh as two separate streams. Both inputs are
// flat x, y, z lists. The groups must already be in the mesh, since only those present are pointed
// at the new streams.
void addNormalsAndCoordinates(BdaeMesh& mesh, const std::vector<float>& positions, const std::vector<float>& normals,
                              float span)
{
    std::vector<float> coordinates;
    // Stops at the shorter of the two lists, and ignores an unfinished triple at the end.
    for (std::size_t v = 0; v + 3 <= positions.size() && v + 3 <= normals.size(); v += 3)
    {
        float uv[2];
        planarCoordinates(&positions[v], &normals[v], span, uv);
        coordinates.insert(coordinates.end(), uv, uv + 2);
    }
    BdaeVertexStream normalSource;
    normalSource.valueType = 6;
    normalSource.components = 3;
    // Counts single floats rather than vertices: 4 vertices have 12 here and 8 for the
    // coordinates.
    normalSource.valueCount = static_cast<std::int32_t>(normals.size());
    normalSource.data = floats(normals);
    BdaeVertexStream coordinateSource = normalSource;
    coordinateSource.components = 2;
    coordinateSource.valueCount = static_cast<std::int32_t>(coordinates.size());
    coordinateSource.data = floats(coordinates);
    // The position of the first new stream, read before either is added.
    const auto first = static_cast<std::int8_t>(mesh.streams.size());
    mesh.streams.push_back(normalSource);
    mesh.streams.push_back(coordinateSource);
    for (BdaeGroup& group : mesh.groups)
    {
        group.streams[1] = first;                                   // normal
        group.streams[4] = static_cast<std::int8_t>(first + 1);    // texture coordinates 0
    }
}

std::string levelScene(const LevelLayout& layout, const std::string& shaderFolder)
{
    // `openings` and `doors` run in parallel. A doorway that joins no shared face is left out of
    // both, so it cuts no wall and gets no portal.
    std::vector<Opening> openings;
    std::vector<const LevelDoorway*> doors;
    for (const LevelDoorway& door : layout.doorways)
    {
        Opening opening;
        if (openingOf(layout, door, opening))
        {
            openings.push_back(opening);
            doors.push_back(&door);
        }
    }

    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);

    // Materials: per room its walls and its darker floor; then the portals', the pipes' and
    // the crates'. A textured surface keeps a pale shade of its room's colour, so that the rooms
    // still tell apart.
    const std::size_t roomCount = layout.rooms.size();
    // These numbers are set before the looks are collected, so the pushes below must keep the
    // order: two per room, then portal, pipe and crate. With 3 rooms, materials 0 to 5 are the
    // rooms', 6 the portal, 7 the pipe and 8 the crate, and the extra ones begin at 9.
    const std::int32_t portalMaterial = static_cast<std::int32_t>(2 * roomCount);
    const std::int32_t pipeMaterial = portalMaterial + 1, crateMaterial = portalMaterial + 2;
    std::vector<LevelLook> looks;
    for (const LevelRoom& room : layout.rooms)
    {
        const std::uint32_t wall = room.wallTexture.empty() ? room.wallColour : paleTint(room.wallColour);
        // The floor takes the wall's colour too, darkened to 0.6 when plain; under a texture 0.95
        // is enough, as the picture itself sets the two apart.
        const std::uint32_t floor = room.floorTexture.empty() ? room.wallColour : paleTint(room.wallColour);
        looks.push_back({room.name + "_wall", wall, 1.0f, room.wallTexture});
        looks.push_back({room.name + "_floor", floor, room.floorTexture.empty() ? 0.6f : 0.95f, room.floorTexture});
    }
    looks.push_back({"portal", 0xFFFFFF, 1.0f, ""});
    looks.push_back({"pipe", layout.pipeTexture.empty() ? 0x909090u : 0xFFFFFFu, 1.0f, layout.pipeTexture});
    looks.push_back({"crate", layout.detailTexture.empty() ? 0xB07030u : 0xFFFFFFu, 1.0f, layout.detailTexture});
    // Rooms with blocks or raised floors get a third material, between the wall's and the floor's
    // shade, so that an obstacle stands out from the wall behind it; the others keep two.
    std::vector<std::int32_t> obstacleMaterials;
    for (const LevelRoom& room : layout.rooms)
    {
        const bool obstacles =
            std::any_of(layout.blocks.begin(), layout.blocks.end(), [&](const LevelBlock& b) { return b.room == room.name; }) ||
            std::any_of(layout.raises.begin(), layout.raises.end(), [&](const LevelRaise& r) { return r.room == room.name; });
        // The size before the push is the index the new look is about to get. -1 marks a room
        // without obstacles, and keeps the list parallel to layout.rooms.
        obstacleMaterials.push_back(obstacles ? static_cast<std::int32_t>(looks.size()) : -1);
        if (obstacles)
            looks.push_back({room.name + "_obstacle",
                             room.wallTexture.empty() ? room.wallColour : paleTint(room.wallColour), 0.8f,
                             room.wallTexture});
    }
    // Raised floors with a look of their own add their materials, the sides' (and surface's):
    // each room's mesh gives them groups after its obstacle group.
    std::vector<RaiseLook> raiseLooks(layout.raises.size());
    for (std::size_t r = 0; r < layout.raises.size(); ++r)
    {
        const LevelRaise& raise = layout.raises[r];
        // A colour of 0 means no look of its own: the sides then use the room's obstacle material
        // and the top its floor material.
        if (raise.colour)
        {
            raiseLooks[r].own = static_cast<std::int32_t>(looks.size());
            looks.push_back({raise.room + "_raise_" + std::to_string(r), raise.colour, 1.0f, raise.texture});
        }
    }
    const bool baked = !layout.bakedLamps.empty();
    // Lives until the function returns, as the mesh builders below keep a pointer to it.
    LightBake bake;
    bake.lamps = &layout.bakedLamps;
    bake.ambient = layout.bakedAmbient;
    const LightBake* lit = baked ? &bake : nullptr;
    levelMaterials(db, looks, shaderFolder, baked ? LitKind::Baked : LitKind::Lit);

    // Geometries: rooms, portals, pipes, crates.
    const std::size_t geometryCount = roomCount + openings.size() + layout.multis.size() + layout.details.size();
    BdaeLoc geometries = db.library(Geometries, static_cast<std::int32_t>(geometryCount));
    std::uint32_t nextGeometry = 0;
    auto geometry = [&](const std::string& id, const BdaeMesh& mesh) {
        db.geometry(geometries + nextGeometry++ * GeometrySize, id, &mesh);
    };

    std::vector<std::array<float, 3>> roomOrigins;
    for (const LevelRoom& room : layout.rooms)
    {
        const float* b = room.box;
        // A room's node stands in the middle of its box in x and z, at floor height in y. Its
        // mesh, corners and crates are all given relative to this point.
        const float origin[3] = {(b[0] + b[3]) * 0.5f, room.floorHeight, (b[2] + b[5]) * 0.5f};
        roomOrigins.push_back({origin[0], origin[1], origin[2]});
        // Group 0 the walls and ceiling, group 1 the floor and the raised floors' tops, group 2
        // the obstacles.
        const std::size_t roomIndex = roomOrigins.size() - 1;
        // Group 0 stands for "none" here. It is not drawn on by mistake, since a room gets no
        // obstacle material only when it has no blocks and no raised floors.
        const int obstacleGroup = obstacleMaterials[roomIndex] >= 0 ? 2 : 0;
        const int baseGroups = obstacleGroup ? 3 : 2;
        std::vector<std::int32_t> extra = roomExtraMaterials(layout, raiseLooks, room.name);
        // The number of groups must equal the number of bindings made for this room's node further
        // down: two, the obstacles' if there are any, and the raised floors' own.
        MeshBuilder mesh(baseGroups + static_cast<int>(extra.size()), lit);
        // The floor's slab hangs below floor height but not below the room's box. With a box from
        // 0 and a floor at 10 it fills 0 to 10.
        mesh.add(1, Slab{{b[0], std::max(b[1], room.floorHeight - k_wall), b[2]}, {b[3], room.floorHeight, b[5]}}, origin);
        if (!room.openTop)
            mesh.add(0, Slab{{b[0], b[4] - k_wall, b[2]}, {b[3], b[4], b[5]}}, origin);
        // Four walls, each cut by the openings on its face.
        for (int axis : {0, 2})
            for (int side = 0; side < 2; ++side)
            {
                const float face = side ? b[3 + axis] : b[axis];
                const int along = axis == 0 ? 2 : 0;
                std::vector<std::pair<float, float>> cuts;
                std::vector<const Opening*> here;
                // An opening belongs to this wall if it lies on the wall's plane and overlaps its
                // length. It cuts both rooms' walls, and any other room's wall on the same plane
                // that it reaches.
                for (const Opening& o : openings)
                    if (o.axis == axis && std::fabs(o.at - face) < k_eps && o.to > b[along] && o.from < b[3 + along])
                    {
                        cuts.push_back({std::max(o.from, b[along]), std::min(o.to, b[3 + along])});
                        here.push_back(&o);
                    }
                // Sorted by where they begin, because the sweep below moves along the wall in one
                // direction.
                std::sort(cuts.begin(), cuts.end());
                Slab wall;
                wall.lo[1] = b[1];
                wall.hi[1] = b[4];
                wall.lo[axis] = side ? face - k_wall : face;
                wall.hi[axis] = side ? face : face + k_wall;
                // Sweeps along the wall, adding what stands before each cut and then jumping past
                // it. For the gallery's wall to the vault, x from -400 to 400 with a cut from 220
                // to 380, that leaves -400 to 220 and 380 to 400.
                float start = b[along];
                for (const auto& cut : cuts)
                {
                    Slab piece = wall;
                    piece.lo[along] = start;
                    piece.hi[along] = cut.first;
                    mesh.add(0, piece, origin);
                    // The larger of the two, so that a short cut inside a longer one does not move
                    // the sweep back and wall up part of the opening.
                    start = std::max(start, cut.second);
                }
                Slab piece = wall;
                piece.lo[along] = start;
                piece.hi[along] = b[3 + along];
                mesh.add(0, piece, origin);
                // The pieces above are full height, so the cut is filled again over and under the
                // doorway. In the corridor, with boxes from 0 and floors at 10, the sill fills 0
                // to 10.
                for (const Opening* o : here)
                {
                    Slab lintel = wall;
                    lintel.lo[along] = std::max(o->from, b[along]);
                    lintel.hi[along] = std::min(o->to, b[3 + along]);
                    lintel.lo[1] = o->top;
                    mesh.add(0, lintel, origin);
                    Slab sill = lintel;
                    sill.lo[1] = b[1];
                    sill.hi[1] = o->bottom;
                    mesh.add(0, sill, origin);
                }
            }
        // The obstacles standing on its floor.
        for (const LevelBlock& block : layout.blocks)
            if (block.room == room.name)
            {
                const float rect[4] = {block.x0, block.z0, block.x1, block.z1};
                const float top = room.floorHeight + block.height;
                const float tops[4] = {top, top, top, top};
                // A block with the wall's look goes to the walls' group and so does not stand out
                // in the obstacle shade.
                const int group = block.wallLook ? 0 : obstacleGroup;
                mesh.addSolid(group, group, rect, room.floorHeight, tops, origin);
            }
        // Handed out in the order of layout.raises, matching roomExtraMaterials.
        int nextExtra = baseGroups;
        for (std::size_t r = 0; r < layout.raises.size(); ++r)
        {
            const LevelRaise& raise = layout.raises[r];
            if (raise.room != room.name)
                continue;
            const float rect[4] = {raise.x0, raise.z0, raise.x1, raise.z1};
            float tops[4];
            // Corners in addSolid's order: c = 1 and 2 lie at x1, c = 2 and 3 at z1. riseAt gives
            // the height above the room's floor at that point, so a slope comes out as four
            // different tops.
            for (int c = 0; c < 4; ++c)
                tops[c] = room.floorHeight + raise.riseAt(rect[c == 1 || c == 2 ? 2 : 0], rect[c >= 2 ? 3 : 1]);
            const int sideGroup = raiseLooks[r].own >= 0 ? nextExtra++ : obstacleGroup;
            mesh.addSolid(sideGroup, raise.ownTop && raiseLooks[r].own >= 0 ? sideGroup : 1, rect, room.floorHeight,
                          tops, origin);
        }
        geometry(room.name + "_geometry", mesh.finish());
    }

    std::vector<std::array<float, 3>> portalOrigins;
    std::vector<std::array<float, 6>> portalCorners;
    for (const Opening& o : openings)
    {
        const int along = o.axis == 0 ? 2 : 0;
        Slab slab;
        // Covers the walls of both rooms, k_wall on each side of the shared face.
        slab.lo[o.axis] = o.at - k_wall;
        slab.hi[o.axis] = o.at + k_wall;
        slab.lo[along] = o.from;
        slab.hi[along] = o.to;
        slab.lo[1] = o.bottom;
        slab.hi[1] = o.top;
        const float origin[3] = {(slab.lo[0] + slab.hi[0]) * 0.5f, (slab.lo[1] + slab.hi[1]) * 0.5f,
                                 (slab.lo[2] + slab.hi[2]) * 0.5f};
        portalOrigins.push_back({origin[0], origin[1], origin[2]});
        portalCorners.push_back({slab.lo[0] - origin[0], slab.lo[1] - origin[1], slab.lo[2] - origin[2],
                                 slab.hi[0] - origin[0], slab.hi[1] - origin[1], slab.hi[2] - origin[2]});
        // Without a bake: the portal's material is the plain flat one, and its node is written as
        // not visible.
        MeshBuilder mesh(1);
        mesh.add(0, slab, origin);
        // Numbered from 1, since its origin has already been added. The node loop below asks for i
        // + 1 to match.
        geometry("portal_geometry_" + std::to_string(portalOrigins.size()), mesh.finish());
    }

    std::vector<std::array<float, 3>> pipeOrigins;
    for (std::size_t i = 0; i < layout.multis.size(); ++i)
    {
        // A pipe 40 thick, 300 above the floor, from the first named room's middle to the last's.
        std::vector<std::array<float, 3>> points;
        for (const std::string& name : layout.multis[i])
            if (const LevelRoom* room = findRoom(layout, name))
                points.push_back({(room->box[0] + room->box[3]) * 0.5f, room->floorHeight + 300,
                                  (room->box[2] + room->box[5]) * 0.5f});
        // With no known room among the names, the box stays flat and add() drops it, but the
        // geometry and its node are still written so that the counts hold.
        Slab slab{{0, 0, 0}, {0, 0, 0}};
        if (!points.empty())
        {
            for (int k = 0; k < 3; ++k)
            {
                slab.lo[k] = points.front()[static_cast<std::size_t>(k)];
                slab.hi[k] = points.front()[static_cast<std::size_t>(k)];
            }
            // The pipe is the box around all the points, grown by 20 each way. For the corridor's
            // hall and gallery, with middles at z 400 and 1200 and floors at 10, it runs from z
            // 380 to 1220 and from y 290 to 330.
            for (const auto& p : points)
                for (int k = 0; k < 3; ++k)
                {
                    slab.lo[k] = std::min(slab.lo[k], p[static_cast<std::size_t>(k)] - 20);
                    slab.hi[k] = std::max(slab.hi[k], p[static_cast<std::size_t>(k)] + 20);
                }
        }
        const float origin[3] = {(slab.lo[0] + slab.hi[0]) * 0.5f, (slab.lo[1] + slab.hi[1]) * 0.5f,
                                 (slab.lo[2] + slab.hi[2]) * 0.5f};
        pipeOrigins.push_back({origin[0], origin[1], origin[2]});
        MeshBuilder mesh(1, lit);
        mesh.add(0, slab, origin);
        geometry("pipe_geometry_" + std::to_string(i), mesh.finish());
    }

    for (std::size_t i = 0; i < layout.details.size(); ++i)
    {
        const LevelDetail& detail = layout.details[i];
        // Baked where it stands: the light of the bake is looked up at world positions.
        const float* at = detail.centre;
        MeshBuilder mesh(1, lit);
        mesh.setTextureSpan(k_propTextureSpan);
        mesh.add(0,
                 Slab{{detail.centre[0] - detail.half, detail.centre[1] - detail.half, detail.centre[2] - detail.half},
                      {detail.centre[0] + detail.half, detail.centre[1] + detail.half, detail.centre[2] + detail.half}},
                 at);
        geometry("detail_geometry_" + std::to_string(i), mesh.finish());
    }

    db.camera(db.library(Cameras, 1), layout.eyeName + "_camera", false, 60, 1024.0f / 600.0f, 7, 6500,
              "#" + layout.eyeName + "_target");

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "level", "Level");
    const std::uint32_t topCount =
        static_cast<std::uint32_t>(roomCount + openings.size() + layout.multis.size() + 2);
    BdaeLoc top = db.libraryAt(scenes + 8, static_cast<std::int32_t>(topCount), NodeSize);
    std::uint32_t nextTop = 0;
    for (std::size_t i = 0; i < roomCount; ++i)
    {
        const LevelRoom& room = layout.rooms[i];
        const std::string name = "room_" + room.name;
        BdaeLoc node = top + nextTop++ * NodeSize;
        const float* origin = roomOrigins[i].data();
        db.node(node, name, name, name, origin);
        std::vector<std::size_t> details;
        for (std::size_t d = 0; d < layout.details.size(); ++d)
            if (layout.details[d].room == room.name)
                details.push_back(d);
        // The first child is the pivot, and the crates follow from the second. The pivot in turn
        // holds the mesh node and the two corner nodes, which is why three records are reserved
        // under it.
        BdaeLoc children = db.libraryAt(node + 56, static_cast<std::int32_t>(1 + details.size()), NodeSize);
        db.node(children, name + "_PIVOT", name + "_PIVOT", name + "_PIVOT");
        BdaeLoc meshNode = db.libraryAt(children + 56, 3, NodeSize);
        const float lo[3] = {room.box[0] - origin[0], room.box[1] - origin[1], room.box[2] - origin[2]};
        const float hi[3] = {room.box[3] - origin[0], room.box[4] - origin[1], room.box[5] - origin[2]};
        cornerNodes(db, meshNode + NodeSize, name, lo, hi);
        const float zero[3] = {0, 0, 0};
        // In the order of the mesh's groups: wall, floor, obstacles, then raised floors with a
        // look of their own.
        std::vector<std::int32_t> bindings = {static_cast<std::int32_t>(2 * i), static_cast<std::int32_t>(2 * i + 1)};
        if (obstacleMaterials[i] >= 0)
            bindings.push_back(obstacleMaterials[i]);
        for (const std::int32_t material : roomExtraMaterials(layout, raiseLooks, room.name))
            bindings.push_back(material);
        nodeWithGeometry(db, meshNode, name + "_mesh", zero, room.name + "_geometry", bindings);
        for (std::size_t d = 0; d < details.size(); ++d)
        {
            const LevelDetail& detail = layout.details[details[d]];
            // The crate's mesh is relative to its own centre, and this node to the room's origin,
            // so the centre has to be turned into room coordinates here.
            const float at[3] = {detail.centre[0] - origin[0], detail.centre[1] - origin[1],
                                 detail.centre[2] - origin[2]};
            nodeWithGeometry(db, children + static_cast<std::uint32_t>(1 + d) * NodeSize, detail.name, at,
                             "detail_geometry_" + std::to_string(details[d]), {crateMaterial});
        }
    }
    for (std::size_t i = 0; i < openings.size(); ++i)
    {
        const BdaeLoc node = top + nextTop++ * NodeSize;
        const std::string name = "portal_" + doors[i]->a + "_" + doors[i]->b;
        nodeWithGeometry(db, node, name, portalOrigins[i].data(), "portal_geometry_" + std::to_string(i + 1),
                         {portalMaterial}, false);
        cornerNodes(db, db.libraryAt(node + 56, 2, NodeSize), name, portalCorners[i].data(),
                    portalCorners[i].data() + 3);
    }
    for (std::size_t i = 0; i < layout.multis.size(); ++i)
    {
        std::string name = "multi";
        for (const std::string& room : layout.multis[i])
            name += "_" + room;
        nodeWithGeometry(db, top + nextTop++ * NodeSize, name, pipeOrigins[i].data(),
                         "pipe_geometry_" + std::to_string(i), {pipeMaterial});
    }
    BdaeLoc eye = top + nextTop++ * NodeSize;
    const std::string target = layout.eyeName + "_target";
    // The camera hangs on the eye's node and names the node after it as its target, so the view
    // follows from the two positions `eye` and `aim`.
    db.node(eye, layout.eyeName, layout.eyeName, layout.eyeName, layout.eye);
    db.instanceUrl(db.nodeInstance(db.libraryAt(eye + 64, 1, 8), 1), "#" + layout.eyeName + "_camera");
    db.node(top + nextTop++ * NodeSize, target, target, target, layout.aim);
    db.sceneInstance(db.library(Scene, 1), 6, "#level");
    return file.finish();
}

// A box 6000 wide around the origin in one flat colour, which takes no light or fog.
std::string skyScene(const std::string& shaderFolder, std::uint32_t colour)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    flatEffect(db, db.library(Effects, 1), shaderFolder);
    db.material(db.library(Materials, 1), "sky", 0, "", "#level_flat", {colourParam(colour, 1.0f)});
    const float zero[3] = {0, 0, 0};
    MeshBuilder mesh(1);
    mesh.add(0, Slab{{-3000, -3000, -3000}, {3000, 3000, 3000}}, zero);
    const BdaeMesh sky = mesh.finish();
    db.geometry(db.library(Geometries, 1), "sky_geometry", &sky);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "sky", "Sky");
    nodeWithGeometry(db, db.libraryAt(scenes + 8, 1, NodeSize), "sky_mesh", zero, "sky_geometry", {0});
    db.sceneInstance(db.library(Scene, 1), 6, "#sky");
    return file.finish();
}

// Box i is mesh group i with material i. A box beyond the end of `textures` is drawn in its flat
// colour, so the list may be short or empty.
std::string propScene(const std::string& name, const std::vector<PropBox>& boxes, const std::string& shaderFolder,
                      const std::string& nodeName, const std::vector<std::string>& textures)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const std::int32_t count = static_cast<std::int32_t>(boxes.size());
    std::vector<LevelLook> looks;
    for (std::int32_t i = 0; i < count; ++i)
        looks.push_back({name + "_" + std::to_string(i), boxes[static_cast<std::size_t>(i)].colour, 1.0f,
                         static_cast<std::size_t>(i) < textures.size() ? textures[static_cast<std::size_t>(i)] : ""});
    levelMaterials(db, looks, shaderFolder);
    const float zero[3] = {0, 0, 0};
    MeshBuilder mesh(count);
    mesh.setTextureSpan(k_propTextureSpan);
    std::vector<std::int32_t> bindings;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const PropBox& box = boxes[static_cast<std::size_t>(i)];
        Slab slab;
        std::copy(box.lo, box.lo + 3, slab.lo);
        std::copy(box.hi, box.hi + 3, slab.hi);
        mesh.add(i, slab, zero);
        bindings.push_back(i);
    }
    const BdaeMesh geometry = mesh.finish();
    db.geometry(db.library(Geometries, 1), name + "_geometry", &geometry);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, name, name);
    // The node can be given a name of its own; the scene, geometry and material ids still come
    // from `name`.
    nodeWithGeometry(db, db.libraryAt(scenes + 8, 1, NodeSize), nodeName.empty() ? name : nodeName, zero,
                     name + "_geometry", bindings);
    db.sceneInstance(db.library(Scene, 1), 6, "#" + name);
    return file.finish();
}

// One box as a mesh of a single group, without a scene around it. The corners are used as they
// are, so the mesh is relative to whatever node it is hung on.
BdaeMesh propBoxMesh(const float lo[3], const float hi[3])
{
    const float zero[3] = {0, 0, 0};
    MeshBuilder mesh(1);
    mesh.setTextureSpan(k_propTextureSpan);
    Slab slab;
    std::copy(lo, lo + 3, slab.lo);
    std::copy(hi, hi + 3, slab.hi);
    mesh.add(0, slab, zero);
    return mesh.finish();
}

std::string fanScene(const std::string& name, const float hub[3], float radius, std::uint32_t colour, int periodMs,
                     const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // Steel blades on a darker hub. The steel averages about 0.7 of white: the blades' tint is
    // lifted so they keep their colour's strength (light blades turn against the wall).
    levelMaterials(db, {{name + "_blades", colour, 1.4f, leveltexture::Metal}, {name + "_hub", colour, 0.4f, leveltexture::Metal}},
                   shaderFolder);
    // Four blades round a broad hub, in the node's X–Y plane: each a thin arm out of the hub
    // and a wide paddle at its end. A single bar through the hub read as a rifle hung in the air.
    const float zero[3] = {0, 0, 0};
    // The lower limits keep small fans from thinning to slivers. A radius of 100 gives a hub of
    // 20, arms of half-width 6 from 20 to 40, and paddles of half-width 24 from 40 to 100. For a
    // very small fan the hub reaches past the paddles' start, and add() drops the reversed arms.
    const float boss = std::max(6.0f, radius * 0.2f);
    const float arm = std::max(2.0f, radius * 0.06f), paddle = std::max(5.0f, radius * 0.24f);
    const float paddleFrom = radius * 0.4f;
    MeshBuilder mesh(2);
    mesh.setTextureSpan(k_propTextureSpan);
    for (const float side : {-1.0f, 1.0f})
    {
        // The ends are chosen by side so that the low one stays below the high one; simply
        // multiplying by `side` would turn the boxes inside out and add() would drop them.
        const float armLo = side < 0 ? -paddleFrom : boss, armHi = side < 0 ? -boss : paddleFrom;
        const float bladeLo = side < 0 ? -radius : paddleFrom, bladeHi = side < 0 ? -paddleFrom : radius;
        mesh.add(0, Slab{{armLo, -arm, -1.5f}, {armHi, arm, 1.5f}}, zero);
        mesh.add(0, Slab{{bladeLo, -paddle, -1.5f}, {bladeHi, paddle, 1.5f}}, zero);
        mesh.add(0, Slab{{-arm, armLo, -1.5f}, {arm, armHi, 1.5f}}, zero);
        mesh.add(0, Slab{{-paddle, bladeLo, -1.5f}, {paddle, bladeHi, 1.5f}}, zero);
    }
    mesh.add(1, Slab{{-boss, -boss, -6}, {boss, boss, 6}}, zero);
    const BdaeMesh fan = mesh.finish();
    db.geometry(db.library(Geometries, 1), name + "_geometry", &fan);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, name, name);
    // The mesh is built around zero and the node stands at the hub, so turning the node spins the
    // blades in place.
    nodeWithGeometry(db, db.libraryAt(scenes + 8, 1, NodeSize), name, hub, name + "_geometry", {0, 1});
    db.sceneInstance(db.library(Scene, 1), 6, "#" + name);

    // A quaternion key every eighth of a turn about Z: slerp between them turns at an even rate.
    const int period = std::max(8, periodMs);
    std::vector<std::int32_t> times;
    std::vector<float> turns;
    for (int k = 0; k <= 8; ++k)
    {
        // The ninth key is a full turn, (0, 0, 0, -1), which is the same rotation as the first,
        // (0, 0, 0, 1), so the loop closes without a jump. Quaternions hold half the angle: the
        // first step of 45 degrees is (0, 0, 0.383, 0.924).
        const float angle = 6.28318530718f * static_cast<float>(k) / 8.0f;
        times.push_back(period * k / 8);
        turns.insert(turns.end(), {0, 0, std::sin(angle / 2), std::cos(angle / 2)});
    }
    BdaeAnimationLibrary library;
    BdaeAnimation turn;
    turn.id = name + "_turn";
    // The channel is aimed at the node by name, so it must match the node written above.
    turn.channels.push_back({name, 5, 255, ""});
    turn.samplers.push_back(BdaeSampler());
    library.animations.push_back(turn);
    library.whole = {"whole", 0, period};
    library.segments = {{0, period, {keyArray(times), keyArray(turns)}, true}};
    writeAnimations(db, library);
    return file.finish();
}

// Writes the lamps twice over: light records first, then a node for each that places it and refers
// to the light by name. The lamps' names must be unique for these references to hold.
std::string lightScene(const std::vector<LevelLight>& lights)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    const std::int32_t count = static_cast<std::int32_t>(lights.size());
    BdaeLoc records = db.library(Lights, count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const LevelLight& light = lights[static_cast<std::size_t>(i)];
        // Moves 0xRRGGBB up and fills the lowest byte, so 0xFFC080 becomes 0xFFC080FF.
        db.light(records + static_cast<std::uint32_t>(i) * LightSize, light.name + "_light", 1,
                 (light.colour << 8) | 0xFFu, 1, {light.attenuation[0], light.attenuation[1], light.attenuation[2]});
    }
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "lights", "Lights");
    BdaeLoc nodes = db.libraryAt(scenes + 8, count, NodeSize);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const LevelLight& light = lights[static_cast<std::size_t>(i)];
        BdaeLoc node = nodes + static_cast<std::uint32_t>(i) * NodeSize;
        db.node(node, light.name, light.name, light.name, light.position);
        db.instanceUrl(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 4), "#" + light.name + "_light");
    }
    db.sceneInstance(db.library(Scene, 1), 6, "#lights");
    return file.finish();
}

// Three rooms in a row along z, each 800 long, with boxes that share faces at z 800 and 1600. Such
// exact contact is what openingOf needs to find the doorways.
LevelLayout corridorLayout()
{
    LevelLayout layout;
    const char* names[3] = {"hall", "gallery", "vault"};
    const std::uint32_t colours[3] = {0x6070A0, 0x30C040, 0xD03020};
    for (int i = 0; i < 3; ++i)
    {
        LevelRoom room;
        room.name = names[i];
        const float z0 = 800.0f * static_cast<float>(i);
        const float box[6] = {-400, 0, z0, 400, 400, z0 + 800};
        std::memcpy(room.box, box, sizeof box);
        room.floorHeight = 10;
        room.openTop = i == 0;
        room.wallColour = colours[i];
        layout.rooms.push_back(room);
    }
    LevelDoorway first;
    first.a = "hall";
    first.b = "gallery";
    layout.doorways.push_back(first);
    LevelDoorway second;
    second.a = "gallery";
    second.b = "vault";
    // Set off to one side: the opening runs from x 220 to 380, leaving 20 units of wall before the
    // corner at 400.
    second.centred = false;
    second.centre = 300;
    second.width = 160;
    layout.doorways.push_back(second);
    // The eye stands in the hall and looks along +z through the centred doorway into the gallery.
    const float eye[3] = {0, 170, 100}, aim[3] = {0, 170, 1000};
    std::memcpy(layout.eye, eye, sizeof eye);
    std::memcpy(layout.aim, aim, sizeof aim);
    return layout;
}

// Two rooms side by side along z and two more right above them. The storeys touch only in y, so
// there is no doorway between them.
LevelLayout twoStoreyLayout()
{
    LevelLayout layout;
    for (int storey = 0; storey < 2; ++storey)
        for (int i = 0; i < 2; ++i)
        {
            LevelRoom room;
            room.name = std::string(storey == 0 ? "ground" : "upper") + std::to_string(i + 1);
            const float y0 = 300.0f * static_cast<float>(storey);
            const float z0 = 400.0f * static_cast<float>(i);
            const float box[6] = {0, y0, z0, 400, y0 + 300, z0 + 400};
            std::memcpy(room.box, box, sizeof box);
            room.floorHeight = y0 + 10;
            room.wallColour = storey == 0 ? 0x6070A0 : 0xD03020;
            layout.rooms.push_back(room);
            if (storey == 0)
            {
                LevelBlock pillar;
                pillar.room = room.name;
                pillar.x0 = 10;
                pillar.x1 = 50;
                // Near the outer end of either room: z 10 to 50 in the first and 750 to 790 in the
                // second, clear of the doorway at z 400.
                pillar.z0 = i == 0 ? z0 + 10 : z0 + 350;
                pillar.z1 = pillar.z0 + 40;
                // Measured from the floor at 10, so the pillar ends at 590, passing the ground
                // floor's ceiling at 300 and rising through the upper room, whose box ends at 600.
                // It belongs to the ground room's mesh alone.
                pillar.height = 580;
                layout.blocks.push_back(pillar);
            }
        }
    for (const char* storey : {"ground", "upper"})
    {
        LevelDoorway door;
        door.a = std::string(storey) + "1";
        door.b = std::string(storey) + "2";
        layout.doorways.push_back(door);
    }
    const float eye[3] = {200, 170, 100}, aim[3] = {200, 170, 700};
    std::memcpy(layout.eye, eye, sizeof eye);
    std::memcpy(layout.aim, aim, sizeof aim);
    return layout;
}

// An n by n field of rooms 800 wide, with i counting along x and j along z. A size of 0 gives a
// layout without rooms.
LevelLayout gridLayout(int n)
{
    LevelLayout layout;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            LevelRoom room;
            room.name = "r" + std::to_string(i) + "c" + std::to_string(j);
            const float x0 = 800.0f * static_cast<float>(i), z0 = 800.0f * static_cast<float>(j);
            const float box[6] = {x0, 0, z0, x0 + 800, 400, z0 + 800};
            std::memcpy(room.box, box, sizeof box);
            // A grey that varies from room to room. The added step is at most 127, so a channel
            // goes from 0x40 up to 0xBF and does not carry into the next one. Room r1c2 gives 143
            // % 128 = 15, that is 0x4F4F4F.
            room.wallColour = 0x404040u + static_cast<std::uint32_t>((i * 37 + j * 53) % 128) * 0x010101u;
            layout.rooms.push_back(room);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const std::string here = "r" + std::to_string(i) + "c" + std::to_string(j);
            // Doors lead only to the next room in x and in z, so a pair of neighbours is joined
            // once. That makes 2 * n * (n - 1) doorways, 12 for n = 3.
            if (i + 1 < n)
            {
                LevelDoorway door;
                door.a = here;
                door.b = "r" + std::to_string(i + 1) + "c" + std::to_string(j);
                layout.doorways.push_back(door);
            }
            if (j + 1 < n)
            {
                LevelDoorway door;
                door.a = here;
                door.b = "r" + std::to_string(i) + "c" + std::to_string(j + 1);
                layout.doorways.push_back(door);
            }
        }
    const float eye[3] = {100, 170, 400}, aim[3] = {1000, 170, 400};
    std::memcpy(layout.eye, eye, sizeof eye);
    std::memcpy(layout.aim, aim, sizeof aim);
    return layout;
}

} // namespace bdae
} // namespace test
} // namespace tarn
