/*
 * Builds vertex and index data for simple shapes on the CPU and wraps them as meshes. A creator
 * works out its exact vertex and index counts, gets zeroed storage and a writer from
 * createMeshBuffer, fills in both arrays through raw pointers, and passes the buffer to finish,
 * which measures the bounding box. Positions must therefore be written before finish runs. The
 * counts and the fill loops must agree, because neither the writer nor the index lambdas check
 * bounds. Where triangles are listed, (b - a) x (c - a) points out of the shape, or upward for the
 * flat planes.
 */
#include "engine/scene/geometryCreator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

namespace {

constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.1415927f;
// Scales an angle in radians to a texture coordinate: the sphere's v is its polar angle times
// this, so Pi / 4 gives 0.25.
constexpr double ReciprocalPi = 0.3183098861837907;
// 16-bit indices address this many vertices.
constexpr std::uint64_t MaxVertices = 0x10000;

// Strided access to the attributes the creators write, over the buffer's CPU data.
struct SVertexWriter
{
    // Points into the array handed to the vertex buffer and is not owned here, so a writer must
    // not be used after that buffer has gone.
    std::uint8_t* Data = nullptr;
    std::uint32_t Stride = 0;
    // Byte offsets inside one vertex, with -1 for an attribute the mask left out. The setters for
    // texture coordinate, normal and colour turn into no-ops on -1, so creators can write them
    // without looking at the mask.
    std::int64_t Position = -1, TexCoord = -1, Normal = -1, Color = -1;

    // The vertex index is widened to 64 bits before it is multiplied by the stride. The offset
    // must not be negative, so callers test for -1 first, except the position methods, which count
    // on the stream being there.
    float* at(std::int64_t offset, std::uint32_t i) const
    {
        return reinterpret_cast<float*>(Data + std::uint64_t(i) * Stride + std::uint64_t(offset));
    }
    void position(std::uint32_t i, const core::vector3d<float>& p) const
    {
        float* f = at(Position, i);
        f[0] = p.X;
        f[1] = p.Y;
        f[2] = p.Z;
    }
    core::vector3d<float> getPosition(std::uint32_t i) const
    {
        const float* f = at(Position, i);
        return core::vector3d<float>(f[0], f[1], f[2]);
    }
    void texCoord(std::uint32_t i, float u, float v) const
    {
        if (TexCoord < 0)
            return;
        float* f = at(TexCoord, i);
        f[0] = u;
        f[1] = v;
    }
    // Gives 0 when there is no texture coordinate stream, so the sphere can copy u from ring to
    // ring without a test of its own.
    float getU(std::uint32_t i) const { return TexCoord < 0 ? 0.f : at(TexCoord, i)[0]; }
    void normal(std::uint32_t i, const core::vector3d<float>& n) const
    {
        if (Normal < 0)
            return;
        float* f = at(Normal, i);
        f[0] = n.X;
        f[1] = n.Y;
        f[2] = n.Z;
    }
    // The four bytes of the colour value in memory order.
    void colour(std::uint32_t i, video::SColor c) const
    {
        if (Color < 0)
            return;
        std::memcpy(Data + std::uint64_t(i) * Stride + std::uint64_t(Color), &c.color, 4);
    }
};

// Computes the length in double to limit rounding. A zero vector comes back unchanged, since
// dividing by its length would fill the normal with NaN; a shape of radius 0 gets there.
core::vector3d<float> normalized(core::vector3d<float> v)
{
    const double length = std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
    if (length == 0.0)
        return v;
    const double inv = 1.0 / length;
    return core::vector3d<float>(float(v.X * inv), float(v.Y * inv), float(v.Z * inv));
}

// A mesh buffer of `vertexCount` zeroed interleaved vertices of the mask's attributes and
// `indexCount` zeroed 16-bit triangle indices, with the writer over its vertices. Null when
// the driver gives no buffer.
boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(std::uint32_t mask, video::IVideoDriver* driver,
                                                   std::uint32_t vertexCount, std::uint32_t indexCount,
                                                   SVertexWriter& writer, std::uint16_t*& indices)
{
    if (!driver)
        return nullptr;
    // The trailing () zeroes the array, so an index that is never written refers to vertex 0. The
    // extra byte keeps the array from being empty when indexCount is 0, as for a hill plane with
    // no tiles along one side.
    std::uint8_t* indexData = new (std::nothrow) std::uint8_t[std::size_t(indexCount) * 2 + 1]();
    if (!indexData)
        return nullptr;
    boost::intrusive_ptr<video::IBuffer> indexBuffer =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, indexCount * 2, indexData, true);
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    // Starts out empty because the vertex size is not known yet: setupStreams has to lay out the
    // attributes over this buffer and return the stride before the storage can be sized.
    boost::intrusive_ptr<video::IBuffer> vertexBuffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!indexBuffer || !streams || !vertexBuffer)
        return nullptr;
    const std::uint32_t stride = streams->setupStreams(vertexBuffer, video::EVAM_ALL);
    streams->setVertexCount(vertexCount);
    std::uint8_t* vertexData = new (std::nothrow) std::uint8_t[std::size_t(vertexCount) * stride + 1]();
    if (!vertexData)
        return nullptr;
    // The creators go on writing through vertexData after this call, so the code relies on the
    // buffer using this very array and not a copy of it. The same holds for indexData above.
    vertexBuffer->reset(vertexCount * stride, vertexData, true);

    writer = SVertexWriter();
    writer.Data = vertexData;
    writer.Stride = stride;
    // Reads back the offsets that setupStreams chose. A stream without a value type is skipped and
    // keeps its -1, which later silences the matching setter; attributes with no case here stay
    // zeroed.
    for (const video::SVertexStream* s = streams->begin(); s != streams->end(); ++s)
    {
        if (s->ValueType == video::EVAVT_NONE)
            continue;
        switch (s->Attribute)
        {
        case video::EVA_POSITION: writer.Position = s->Offset; break;
        case video::EVA_TEXCOORD0: writer.TexCoord = s->Offset; break;
        case video::EVA_NORMAL: writer.Normal = s->Offset; break;
        case video::EVA_COLOR0: writer.Color = s->Offset; break;
        default: break;
        }
    }
    indices = reinterpret_cast<std::uint16_t*>(indexData);
    const video::CPrimitiveStream primitives(indexBuffer, video::EIT_16BIT, 0, indexCount, 0, vertexCount,
                                             video::EPT_TRIANGLES);
    return new CMeshBuffer(streams, primitives);
}

// Call this last: the box is computed from the mesh's buffers, so the buffer has to be added and
// its positions filled in beforehand. Only the hill plane passes a material and an attribute map;
// the other creators leave both null.
boost::intrusive_ptr<CMesh> finish(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                   const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                                   const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map = nullptr)
{
    boost::intrusive_ptr<CMesh> mesh(new CMesh());
    mesh->addMeshBuffer(buffer, material, map);
    mesh->recalculateBoundingBox();
    return mesh;
}

// Logs the reason as an error. The result is false on every call, and the creators ignore it and
// return null themselves.
bool refuse(const char* what)
{
    os::Printer::log(what, ELL_ERROR);
    return false;
}

} // namespace

boost::intrusive_ptr<CMesh> createPlaneMesh(std::uint32_t mask, video::IVideoDriver* driver, float size,
                                            const video::SColor& colour)
{
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(mask, driver, 4, 6, w, idx);
    if (!buffer)
        return nullptr;
    // Corners as x and z of a unit square centred on the origin, scaled by size: a size of 10 puts
    // them at -5 and 5, all at y = 0.
    static const float P[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    static const float T[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        w.position(i, core::vector3d<float>(P[i][0] * size, 0.f, P[i][1] * size));
        w.texCoord(i, T[i][0], T[i][1]);
        w.normal(i, core::vector3d<float>(0, 1, 0));
        w.colour(i, colour);
    }
    // The order 0, 2, 1 makes the cross product of the edges point along +Y, in line with the
    // normals written above. Swapping two indices of a triangle would turn it to face down.
    static const std::uint16_t I[6] = {0, 2, 1, 0, 3, 2};
    std::memcpy(idx, I, sizeof(I));
    return finish(buffer);
}

// Uses 24 vertices and not 8, because a corner is shared by three faces and needs a different
// normal for each of them.
boost::intrusive_ptr<CMesh> createCubeMesh(std::uint32_t mask, video::IVideoDriver* driver, float size)
{
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(mask, driver, 24, 36, w, idx);
    if (!buffer)
        return nullptr;
    static const float N[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Row f holds the corners of the face whose normal is N[f], ordered so that triangles 0, 1, 2
    // and 0, 2, 3 face along that normal. The two tables must be kept in the same row order.
    static const float P[6][4][3] = {
        {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}},
        {{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}},
        {{.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}},
        {{-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}},
        {{.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}},
        {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}}};
    static const float T[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (std::uint32_t f = 0; f < 6; ++f)
    {
        for (std::uint32_t k = 0; k < 4; ++k)
        {
            const std::uint32_t i = 4 * f + k;
            w.position(i, core::vector3d<float>(P[f][k][0] * size, P[f][k][1] * size, P[f][k][2] * size));
            w.texCoord(i, T[k][0], T[k][1]);
            w.normal(i, core::vector3d<float>(N[f][0], N[f][1], N[f][2]));
            w.colour(i, video::SColor(0xFFFFFFFFu));
        }
        // First vertex of face f. For f = 5 it is 20, and the indices 20, 21, 22, 20, 22, 23 go to
        // slots 30 to 35.
        const std::uint16_t b = static_cast<std::uint16_t>(4 * f);
        const std::uint16_t tri[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2),
                                      b, std::uint16_t(b + 2), std::uint16_t(b + 3)};
        std::memcpy(idx + 6 * f, tri, sizeof(tri));
    }
    return finish(buffer);
}

// X counts the segments around the axis and Y the rings. Vertex x of ring y has index y * pitch +
// x, and the two poles follow after all the rings. The arguments may be reduced below, so
// everything after that has to use the adjusted X, Y and pitch.
boost::intrusive_ptr<CMesh> createSphereMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius,
                                             std::uint32_t X, std::uint32_t Y)
{
    if (X < 2)
        X = 2;
    if (Y < 2)
        Y = 2;
    std::uint32_t pitch;
    // A ring stores X + 1 vertices, the last being the seam copy. With X at least 2 and the
    // product below 0x8000, the total stays at or below 49152, well within 16-bit indices.
    if (std::uint64_t(X) * Y < 0x8000)
        pitch = X + 1;
    else if (Y < X)
    {
        // Keeps the smaller Y and cuts X. For X = 400 and Y = 100 the pitch becomes 327 and X 326,
        // which makes 32702 vertices with the poles.
        pitch = 0x7FFF / Y;
        X = pitch - 1;
    }
    else
    {
        // Keeps X and cuts Y. For 200 by 200 the pitch is 201 and Y drops to 163, which makes
        // 32765 vertices.
        pitch = X + 1;
        Y = 0x7FFF / pitch;
    }
    // Extreme counts cut one side below 2: no sphere can be made of them.
    if (X < 2 || Y < 2)
    {
        refuse("Sphere mesh: the polygon counts leave no sphere");
        return nullptr;
    }
    const std::uint32_t vertexCount = pitch * Y + 2;
    // Y - 1 bands of 2 * X triangles plus X triangles at each pole come to 2 * X * Y triangles,
    // hence 6 * X * Y indices.
    const std::uint32_t indexCount = 6 * X * Y;
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(mask, driver, vertexCount, indexCount, w, idx);
    if (!buffer)
        return nullptr;

    std::uint32_t n = 0;
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        idx[n++] = static_cast<std::uint16_t>(a);
        idx[n++] = static_cast<std::uint16_t>(b);
        idx[n++] = static_cast<std::uint16_t>(c);
    };
    for (std::uint32_t y = 0; y + 1 < Y; ++y)
    {
        const std::uint32_t L = y * pitch;
        for (std::uint32_t p = 0; p + 1 < X; ++p)
        {
            const std::uint32_t c = L + p;
            tri(c + pitch, c, c + 1);
            tri(c + pitch, c + 1, c + 1 + pitch);
        }
        // The last quad of a band ends on the seam vertex L + X and not on L, so u runs on to 1
        // there instead of jumping back to 0.
        tri(L + X - 1 + pitch, L + X - 1, L + X);
        tri(L + X - 1 + pitch, L + X, L + X + pitch);
    }
    // A is the top pole, B the bottom pole and M the first vertex of the last ring.
    const std::uint32_t A = pitch * Y, B = A + 1, M = pitch * (Y - 1);
    for (std::uint32_t p = 0; p + 1 < X; ++p)
    {
        tri(A, p + 1, p);
        tri(M + p, M + p + 1, B);
    }
    tri(A, X, X - 1);
    tri(M + X - 1, M, B);

    const video::SColor ringColour(100, 255, 255, 255);
    const float angleX = TwoPi / float(X);
    const float angleY = Pi / float(Y);
    double ay = 0;
    std::uint32_t i = 0;
    for (std::uint32_t y = 0; y < Y; ++y)
    {
        // Stepping before use puts ring 0 one step below the top pole, which has its own vertex A.
        // With Y = 4 the first ring lies at 45 degrees and gets v = 0.25.
        ay += angleY;
        const double sinay = std::sin(ay);
        double axz = 0;
        for (std::uint32_t x = 0; x < X; ++x, ++i)
        {
            const core::vector3d<float> pos(float(radius * std::cos(axz) * sinay), float(radius * std::cos(ay)),
                                            float(radius * std::sin(axz) * sinay));
            const core::vector3d<float> normal = normalized(pos);
            w.position(i, pos);
            w.normal(i, normal);
            float u;
            if (y == 0)
            {
                if (normal.Y == 1.f || normal.Y == -1.f)
                    u = 0.5f;
                else
                {
                    // Dividing by sinay leaves the cosine of the angle around the axis. Rounding
                    // can push it just past 1, where acos would give NaN, hence the clamp.
                    double c = normal.X / sinay;
                    c = c < -1 ? -1 : (c > 1 ? 1 : c);
                    u = float(std::acos(c) * 0.5 * ReciprocalPi);
                }
                // acos covers only half a turn, so u reaches 0.5 at most; the half with negative z
                // is mirrored. At three quarters of a turn, acos gives 0.25 and this makes it
                // 0.75.
                if (normal.Z < 0)
                    u = 1.f - u;
            }
            else
                u = w.getU(i - pitch);
            w.texCoord(i, u, float(ay * ReciprocalPi));
            w.colour(i, ringColour);
            axz += angleX;
        }
        // The seam: a copy of the ring's first vertex at u = 1.
        std::memcpy(w.Data + std::uint64_t(i) * w.Stride, w.Data + std::uint64_t(i - X) * w.Stride, w.Stride);
        if (w.TexCoord >= 0)
            w.at(w.TexCoord, i)[0] = 1.f;
        // Steps over the seam slot, so that i is again the first vertex of the next ring.
        ++i;
    }
    w.position(A, core::vector3d<float>(0, radius, 0));
    w.normal(A, core::vector3d<float>(0, 1, 0));
    w.texCoord(A, 0.5f, 0.f);
    w.colour(A, ringColour);
    w.position(B, core::vector3d<float>(0, -radius, 0));
    w.normal(B, core::vector3d<float>(0, -1, 0));
    w.texCoord(B, 0.5f, 1.f);
    w.colour(B, ringColour);
    return finish(buffer);
}

// The rim has 2 * t vertices, two per tesselation step, followed by the apex at 2 * t and the base
// centre at 2 * t + 1. The side and the base share the rim, which has horizontal normals and
// colorTop; colorBottom goes to the base centre alone. No texture coordinates are written, so they
// stay 0.
boost::intrusive_ptr<CMesh> createConeMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius, float length,
                                           std::uint32_t t, const video::SColor& colorTop,
                                           const video::SColor& colorBottom, float oblique)
{
    // Widened to 64 bits because 2 * t would wrap for a huge t and slip past the limit: 0x80000000
    // doubled is 0 in 32 bits.
    if (t == 0 || std::uint64_t(t) * 2 + 2 > MaxVertices)
    {
        refuse("Cone mesh: the tesselation must lie between 1 and 32767");
        return nullptr;
    }
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    // 2 * t triangles for the side and as many for the base make 12 * t indices.
    boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(mask, driver, 2 * t + 2, 12 * t, w, idx);
    if (!buffer)
        return nullptr;
    const float step = TwoPi / float(t);
    for (std::uint32_t i = 0; i < t; ++i)
    {
        const float a = float(i) * step;
        for (std::uint32_t k = 0; k < 2; ++k)
        {
            const float angle = k ? a + step * 0.5f : a;
            const core::vector3d<float> p(radius * std::cos(angle), 0.f, radius * std::sin(angle));
            w.position(2 * i + k, p);
            w.normal(2 * i + k, normalized(p));
            w.colour(2 * i + k, colorTop);
        }
    }
    w.position(2 * t, core::vector3d<float>(oblique, length, 0));
    w.normal(2 * t, core::vector3d<float>(0, 1, 0));
    w.colour(2 * t, colorTop);
    w.position(2 * t + 1, core::vector3d<float>(0, 0, 0));
    w.normal(2 * t + 1, core::vector3d<float>(0, -1, 0));
    w.colour(2 * t + 1, colorBottom);

    std::uint32_t n = 0;
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        idx[n++] = static_cast<std::uint16_t>(a);
        idx[n++] = static_cast<std::uint16_t>(b);
        idx[n++] = static_cast<std::uint16_t>(c);
    };
    const std::uint32_t count = 2 * t;
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        tri(i, 2 * t, i + 1);
    // Closes the side by going back to rim vertex 0, which the loop cannot reach with i + 1.
    tri(count - 1, 2 * t, 0);
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        tri(2 * t + 1, i, i + 1);
    tri(2 * t + 1, count - 1, 0);
    return finish(buffer);
}

// Vertices come in bottom and top pairs, bottom at even and top at odd indices, with two pairs per
// tesselation step. The bottom centre follows at 4 * t, and the top centre at 4 * t + 1 exists
// only with closeTop. oblique shifts the whole top along x, which slants the cylinder.
boost::intrusive_ptr<CMesh> createCylinderMesh(std::uint32_t mask, video::IVideoDriver* driver, float radius,
                                               float length, std::uint32_t t, const video::SColor& colour,
                                               bool closeTop, float oblique)
{
    if (t == 0 || std::uint64_t(t) * 4 + 2 > MaxVertices)
    {
        refuse("Cylinder mesh: the tesselation must lie between 1 and 16383");
        return nullptr;
    }
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    const std::uint32_t vertexCount = 4 * t + (closeTop ? 2 : 1);
    // The 2 * t side quads take 12 * t indices, and each cap takes 6 * t more.
    boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(mask, driver, vertexCount, closeTop ? 24 * t : 18 * t, w, idx);
    if (!buffer)
        return nullptr;
    const float recip = 1.f / float(t);
    float u = 0.f;
    for (std::uint32_t k = 0; k < t; ++k)
    {
        const float a = float(k) * recip * TwoPi;
        const float a2 = a + recip * TwoPi * 0.5f;
        for (std::uint32_t half = 0; half < 2; ++half)
        {
            const float angle = half ? a2 : a;
            const float tu = half ? u + recip * 0.5f : u;
            // For k = 3 the first pair is 12 and 13 and the half-step pair 14 and 15.
            const std::uint32_t i = 4 * k + 2 * half;
            const core::vector3d<float> bottom(radius * std::cos(angle), 0.f, radius * std::sin(angle));
            w.position(i, bottom);
            w.texCoord(i, tu, 0.f);
            w.normal(i, normalized(bottom));
            w.colour(i, colour);
            const core::vector3d<float> top(bottom.X + oblique, length, bottom.Z);
            w.position(i + 1, top);
            w.texCoord(i + 1, tu, 1.f);
            w.normal(i + 1, normalized(top));
            w.colour(i + 1, colour);
        }
        u += recip;
    }
    w.position(4 * t, core::vector3d<float>(0, 0, 0));
    w.texCoord(4 * t, 1.f, 1.f);
    w.normal(4 * t, core::vector3d<float>(0, -1, 0));
    w.colour(4 * t, colour);
    if (closeTop)
    {
        w.position(4 * t + 1, core::vector3d<float>(oblique, length, 0));
        w.texCoord(4 * t + 1, 0.f, 0.f);
        w.normal(4 * t + 1, core::vector3d<float>(0, 1, 0));
        w.colour(4 * t + 1, colour);
    }

    std::uint32_t n = 0;
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        idx[n++] = static_cast<std::uint16_t>(a);
        idx[n++] = static_cast<std::uint16_t>(b);
        idx[n++] = static_cast<std::uint16_t>(c);
    };
    const std::uint32_t count = 4 * t;
    // Stepping by 2 moves from one pair to the next. The last pair has no successor in the array,
    // so the two triangles after the loop join it to pair 0.
    for (std::uint32_t i = 0; i + 4 <= count; i += 2)
    {
        tri(i + 2, i, i + 1);
        tri(i + 2, i + 1, i + 3);
    }
    tri(0, count - 2, count - 1);
    tri(0, count - 1, 1);
    for (std::uint32_t i = 0; i + 4 <= count; i += 2)
        tri(4 * t, i, i + 2);
    tri(4 * t, count - 2, 0);
    if (closeTop)
    {
        // Starts at 1 to walk the odd, top vertices. The centre comes second here but first in the
        // bottom fan, which turns this cap to face up.
        for (std::uint32_t i = 1; i + 3 <= count; i += 2)
            tri(i, 4 * t + 1, i + 2);
        tri(count - 1, 4 * t + 1, 1);
    }
    return finish(buffer);
}

// The two widths are passed on as radii, not diameters. The shaft stays open at the top, where the
// base of the head sits, and the centre of that base takes the shaft's colour. Null if either part
// could not be made.
boost::intrusive_ptr<CMesh> createArrowMesh(std::uint32_t mask, video::IVideoDriver* driver,
                                            std::uint32_t tesselationCylinder, std::uint32_t tesselationCone,
                                            float height, float cylinderHeight, float widthCylinder, float widthCone,
                                            video::SColor colorCylinder, video::SColor colorCone)
{
    boost::intrusive_ptr<CMesh> shaft = createCylinderMesh(mask, driver, widthCylinder, cylinderHeight,
                                                           tesselationCylinder, colorCylinder, false, 0.f);
    boost::intrusive_ptr<CMesh> head = createConeMesh(mask, driver, widthCone, height - cylinderHeight,
                                                      tesselationCone, colorCone, colorCylinder, 0.f);
    if (!shaft || !head)
        return nullptr;
    for (std::uint32_t b = 0; b < head->getMeshBufferCount(); ++b)
    {
        boost::intrusive_ptr<CMeshBuffer> buffer = head->getMeshBuffer(b);
        const video::SVertexStream* s = buffer->getVertexStreams()->getStream(video::EVA_POSITION);
        std::uint8_t* data = static_cast<std::uint8_t*>(s->Buffer->getData());
        // Raises the y of each head vertex, as the cone was built with its base at y = 0. For a
        // height of 1 and a cylinderHeight of 0.6, the head is 0.4 long and ends up between 0.6
        // and 1.
        for (std::uint32_t v = 0; v < buffer->getVertexStreams()->getVertexCount(); ++v)
            reinterpret_cast<float*>(data + s->Offset + std::uint64_t(v) * s->Stride)[1] += cylinderHeight;
        shaft->addMeshBuffer(buffer);
    }
    // Needed again because the box from finish covers the shaft alone.
    shaft->recalculateBoundingBox();
    return shaft;
}

boost::intrusive_ptr<CMesh> createHillPlaneMesh(std::uint32_t mask, video::IVideoDriver* driver,
                                                const core::dimension2d<float>& tileSize,
                                                const core::dimension2d<std::uint32_t>& tileCount,
                                                const boost::intrusive_ptr<video::CMaterial>& material,
                                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                                                float hillHeight, const core::dimension2d<float>& countHills,
                                                const core::dimension2d<float>& textureRepeatCount)
{
    const std::uint32_t W = tileCount.Width, H = tileCount.Height;
    const std::uint64_t vertices = (std::uint64_t(W) + 1) * (std::uint64_t(H) + 1);
    // A grid of W by H tiles has one more vertex than tiles along each side: 255 by 255 gives
    // exactly 65536 and passes, 256 by 255 is refused.
    if (vertices > MaxVertices)
    {
        refuse("Hill plane mesh: more tiles than 16-bit indices reach");
        return nullptr;
    }
    SVertexWriter w;
    std::uint16_t* idx = nullptr;
    boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(mask, driver, static_cast<std::uint32_t>(vertices), 6 * W * H, w, idx);
    if (!buffer)
        return nullptr;
    // Hill counts below 0.01 are taken as 1, so a count of 0 still gives one wave across the plane
    // and not a flat one.
    const float hx = countHills.Width < 0.01f ? 1.f : countHills.Width;
    const float hy = countHills.Height < 0.01f ? 1.f : countHills.Height;
    const float halfX = float(W) * tileSize.Width * 0.5f;
    const float halfY = float(H) * tileSize.Height * 0.5f;
    const float tx = W ? textureRepeatCount.Width / float(W) : 0.f;
    const float ty = H ? textureRepeatCount.Height / float(H) : 0.f;
    float sx = 0.f, u = 0.f;
    for (std::uint32_t x = 0; x <= W; ++x)
    {
        float sy = 0.f, v = 0.f;
        for (std::uint32_t y = 0; y <= H; ++y)
        {
            // Vertices run along z first, so a step in x moves the index by H + 1. With H = 2,
            // vertex x = 1, y = 0 has index 3.
            const std::uint32_t i = x * (H + 1) + y;
            const float px = sx - halfX, pz = sy - halfY;
            float h = 0.f;
            // px runs from -halfX to halfX, so a count of 1 spans one full sine wave. Halfway to
            // the right edge on the middle line both factors are 1, which gives the full
            // hillHeight. A height of 0 skips the divisions by halfX and halfY.
            if (hillHeight != 0.f)
                h = std::sin(px * hx * Pi / halfX) * std::cos(pz * hy * Pi / halfY) * hillHeight;
            w.position(i, core::vector3d<float>(px, h, pz));
            w.texCoord(i, u, 1.f - v);
            w.colour(i, video::SColor(0xFFFFFFFFu));
            sy += tileSize.Height;
            v += ty;
        }
        sx += tileSize.Width;
        u += tx;
    }
    std::uint32_t n = 0;
    for (std::uint32_t x = 0; x < W; ++x)
        for (std::uint32_t y = 0; y < H; ++y)
        {
            const std::uint32_t v0 = x * (H + 1) + y, w0 = v0 + H + 1;
            const std::uint32_t t[6] = {v0, v0 + 1, w0, v0 + 1, w0 + 1, w0};
            for (std::uint32_t k : t)
                idx[n++] = static_cast<std::uint16_t>(k);
        }
    // Runs last, since it reads back both the positions and the indices. Normals are overwritten,
    // not averaged, so a shared vertex keeps the normal of the last triangle that uses it.
    if (w.Normal >= 0)
        for (std::uint32_t k = 0; k + 3 <= n; k += 3)
        {
            const core::vector3d<float> p0 = w.getPosition(idx[k]), p1 = w.getPosition(idx[k + 1]),
                                        p2 = w.getPosition(idx[k + 2]);
            // Upward for a flat plane, like the plane's and the cube's normals.
            const core::vector3d<float> normal = normalized((p1 - p0).crossProduct(p2 - p0));
            for (std::uint32_t j = 0; j < 3; ++j)
                w.normal(idx[k + j], normal);
        }
    return finish(buffer, material, attributeMap);
}

boost::intrusive_ptr<CMesh> createTerrainMesh(const boost::intrusive_ptr<video::CImage>&,
                                              const boost::intrusive_ptr<video::CImage>&,
                                              const core::dimension2d<float>&, float, video::IVideoDriver*,
                                              const core::dimension2d<std::int32_t>&, bool)
{
    return nullptr;
}

} // namespace scene
} // namespace korin
