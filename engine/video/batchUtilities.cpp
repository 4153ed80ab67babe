#include "engine/video/batchUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShader.h"
#include "engine/video/quadTriangles.h"
#include "engine/video/IVideoDriver.h"

namespace korin
{
namespace core
{

using namespace video;

namespace
{

// ---- parameters ----

template <class T>
void copyElements(CMaterial& dst, std::uint16_t dstId, const CMaterial& src, std::uint16_t srcId, std::uint32_t count,
                  const T& initial)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        T value = initial;
        if (src.getParameter(srcId, i, value))
            dst.setParameter(dstId, i, value);
    }
}

template <class T>
bool equalElements(const CMaterial& a, std::uint16_t aId, const CMaterial& b, std::uint16_t bId, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        T x{};
        T y{};
        a.getParameter(aId, i, x);
        b.getParameter(bId, i, y);
        if (!(x == y))
            return false;
    }
    return true;
}

// Exact float comparison, component by component.
template <class V, int N>
bool equalFloatElements(const CMaterial& a, std::uint16_t aId, const CMaterial& b, std::uint16_t bId,
                        std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        V x{};
        V y{};
        a.getParameter(aId, i, x);
        b.getParameter(bId, i, y);
        const float* px = reinterpret_cast<const float*>(&x);
        const float* py = reinterpret_cast<const float*>(&y);
        for (int k = 0; k < N; ++k)
            if (!(px[k] == py[k]))
                return false;
    }
    return true;
}

// The number of bindings of a pass: one per bindable uniform of its shader.
std::uint32_t bindingCount(const SRenderPass& pass)
{
    return pass.parameterIndices && pass.shader ? getBindableParameterCount(pass.shader.get()) : 0;
}

// ---- index and vertex data ----

inline std::uint16_t read16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void write16(std::uint8_t*& out, std::uint32_t value)
{
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    std::memcpy(out, &v, 2);
    out += 2;
}

inline void writeTriangle(std::uint8_t*& out, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint16_t delta)
{
    write16(out, static_cast<std::uint16_t>(a + delta));
    write16(out, static_cast<std::uint16_t>(b + delta));
    write16(out, static_cast<std::uint16_t>(c + delta));
}

// Copies `count` 16-bit indices, each plus delta: one plain loop the compiler vectorises.
void rebaseIndices(const std::uint8_t* in, std::uint8_t* out, std::uint64_t count, std::uint16_t delta)
{
    for (std::uint64_t k = 0; k < count; ++k)
    {
        const std::uint16_t index = static_cast<std::uint16_t>(read16(in + 2 * k) + delta);
        std::memcpy(out + 2 * k, &index, 2);
    }
}

// Reads the first N components of one vertex as floats; those past `count` are 0. Full says
// that the stream has all N, which spares the loops a test per component.
template <class T, unsigned N, bool Full> inline void readComponents(const std::uint8_t* p, unsigned count, float* out)
{
    for (unsigned k = 0; k < N; ++k)
    {
        T v{};
        if (Full || k < count)
            std::memcpy(&v, p + k * sizeof(T), sizeof(T));
        out[k] = static_cast<float>(v);
    }
}

// Stores N floats one by one, straight from the registers that hold them.
template <unsigned N> inline void writeFloats(std::uint8_t* p, const float* values)
{
    for (unsigned k = 0; k < N; ++k)
        std::memcpy(p + 4 * k, &values[k], 4);
}

// Whether vertex range [first, first + count) of the stream lies inside its buffer, for
// `elementBytes` bytes per vertex. 64-bit arithmetic throughout.
bool streamRangeFits(const SVertexStream& stream, std::uint64_t first, std::uint64_t count, std::uint64_t elementBytes)
{
    if (!stream.Buffer || count == 0 || elementBytes == 0)
        return false;
    const std::uint64_t last = stream.Offset + (first + count - 1) * stream.Stride + elementBytes;
    return last <= stream.Buffer->getSize();
}

bool isAttributeTexCoord07(unsigned a) { return a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD7; }

bool isDirectionAttribute(unsigned a) { return a == EVA_NORMAL || a == EVA_TANGENT || a == EVA_BINORMAL; }

// The bytes a destination record holds for attribute a: three floats of a position or direction,
// two of a texture coordinate, four bytes of a colour; 0 when the stream cannot hold them.
unsigned destinationBytes(unsigned a, const SVertexStream& out)
{
    if (a == EVA_POSITION || isDirectionAttribute(a))
        return out.ValueType == EVAVT_FLOAT && out.ComponentCount >= 3 ? 12 : 0;
    if (isAttributeTexCoord07(a))
        return out.ValueType == EVAVT_FLOAT && out.ComponentCount >= 2 ? 8 : 0;
    if (a == EVA_COLOR0)
        return (out.ValueType == EVAVT_UBYTE || out.ValueType == EVAVT_BYTE) && out.ComponentCount >= 4 ? 4 : 0;
    return 0;
}

// Texture matrices are handed out in the material's order, one per texture-coordinate attribute
// met; once none is left every further one is the identity.
class CTextureMatrices
{
public:
    // The matrix of the next texture-coordinate attribute: the material's, read into `held`;
    // null for the identity.
    const CMatrix4<float>* next(const CMaterialRenderer& renderer, const CMaterial& material, CMatrix4<float>& held)
    {
        if (!m_left)
            return nullptr;
        const std::uint16_t id = renderer.getParameterID(ESPT_TEXTURE_MATRIX, m_next);
        if (id == CMaterialRenderer::NoParameter)
        {
            m_left = false;
            return nullptr;
        }
        held.makeIdentity();
        material.getParameter(id, 0, held);
        m_next = static_cast<std::uint16_t>(id + 1);
        return &held;
    }

private:
    std::uint16_t m_next = 0;
    bool m_left = true;
};

// The buffers of one bake, each mapped once however many attributes it holds (for writing or
// for reading, by Access) and unmapped when the bake ends. A buffer that cannot be mapped is
// asked again by its next attribute. The streams keep the buffers alive meanwhile, so no
// reference is taken (an index bake maps its two buffers the same way).
template <class Buffer, auto Access> class CBakeMappings
{
public:
    using Data = decltype(std::declval<Buffer&>().map(Access));

    CBakeMappings() = default;
    CBakeMappings(const CBakeMappings&) = delete;
    CBakeMappings& operator=(const CBakeMappings&) = delete;
    ~CBakeMappings()
    {
        for (unsigned i = 0; i < Count; ++i)
            Buffers[i]->unmap();
    }

    Data get(Buffer* buffer)
    {
        for (unsigned i = 0; i < Count; ++i)
            if (Buffers[i] == buffer)
                return Mapped[i];
        const Data data = buffer->map(Access);
        if (data)
        {
            Buffers[Count] = buffer;
            Mapped[Count] = data;
            ++Count;
        }
        return data;
    }

private:
    // One attribute per buffer at most.
    Buffer* Buffers[EVA_COUNT];
    Data Mapped[EVA_COUNT];
    unsigned Count = 0;
};

} // namespace

// ---- parameters ----

bool copyParameter(const boost::intrusive_ptr<CMaterial>& dst, std::uint16_t dstId,
                   const boost::intrusive_ptr<const CMaterial>& src, std::uint16_t srcId)
{
    if (!dst || !src)
        return true;
    const SShaderParameterDef* d = dst->getParameterDef(dstId);
    const SShaderParameterDef* s = src->getParameterDef(srcId);
    if (!d || !s)
        return true;
    const std::uint32_t n = std::min(d->arraySize, s->arraySize);
    CMaterial& to = *dst;
    const CMaterial& from = *src;
    switch (s->valueType)
    {
    case ESPVT_INT:
        copyElements(to, dstId, from, srcId, n, 0);
        break;
    case ESPVT_INT2:
        copyElements(to, dstId, from, srcId, n, vector2d<int>());
        break;
    case ESPVT_INT3:
        copyElements(to, dstId, from, srcId, n, vector3d<int>());
        break;
    case ESPVT_INT4:
        copyElements(to, dstId, from, srcId, n, vector4d<int>());
        break;
    case ESPVT_FLOAT:
        copyElements(to, dstId, from, srcId, n, 0.f);
        break;
    case ESPVT_FLOAT2:
        copyElements(to, dstId, from, srcId, n, vector2d<float>());
        break;
    case ESPVT_FLOAT3:
        copyElements(to, dstId, from, srcId, n, vector3d<float>());
        break;
    case ESPVT_FLOAT4:
        copyElements(to, dstId, from, srcId, n, vector4d<float>());
        break;
    case ESPVT_FLOAT4X4:
        copyElements(to, dstId, from, srcId, n, CMatrix4<float>());
        break;
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLERCUBE:
    case ESPVT_SAMPLERRECT:
        copyElements(to, dstId, from, srcId, n, boost::intrusive_ptr<ITexture>());
        break;
    case ESPVT_COLOR:
        copyElements(to, dstId, from, srcId, n, SColor());
        break;
    case ESPVT_COLORF:
        copyElements(to, dstId, from, srcId, n, SColorf(0.f, 0.f, 0.f, 1.f));
        break;
    case ESPVT_LIGHT:
        copyElements(to, dstId, from, srcId, n, boost::intrusive_ptr<CLight>());
        break;
    default:
        // ubyte, float2x2 and float3x3 have no accessor to copy through.
        break;
    }
    return true;
}

void copyMaterialParameters(const boost::intrusive_ptr<CMaterial>& dst,
                            const boost::intrusive_ptr<const CMaterial>& src)
{
    if (!dst || !src)
        return;
    const CMaterialRenderer* dstRenderer = dst->getMaterialRenderer().get();
    const CMaterialRenderer* srcRenderer = src->getMaterialRenderer().get();
    if (!dstRenderer || !srcRenderer)
        return;
    const std::uint8_t dstTechnique = dst->getTechnique();
    const std::uint8_t srcTechnique = src->getTechnique();
    if (dstTechnique >= dstRenderer->getTechniqueCount() || srcTechnique >= srcRenderer->getTechniqueCount() ||
        dstRenderer->getTechnique(dstTechnique).passCount == 0 ||
        srcRenderer->getTechnique(srcTechnique).passCount == 0)
        return;
    const SRenderPass& dstPass = dstRenderer->getPass(dstTechnique, 0);
    const SRenderPass& srcPass = srcRenderer->getPass(srcTechnique, 0);
    // Each list has one entry per bindable uniform of its own shader: walk no further than
    // the shorter one.
    const std::uint32_t count = std::min(bindingCount(dstPass), bindingCount(srcPass));
    for (std::uint32_t k = 0; k < count; ++k)
    {
        const std::uint16_t dstId = dstPass.parameterIndices[k];
        const std::uint16_t srcId = srcPass.parameterIndices[k];
        if (dstId < dstRenderer->getParameterCount() && srcId < srcRenderer->getParameterCount())
            copyParameter(dst, dstId, src, srcId);
    }
}

bool compareParameter(const boost::intrusive_ptr<const CMaterial>& a, std::uint16_t aId,
                      const boost::intrusive_ptr<const CMaterial>& b, std::uint16_t bId)
{
    if (!a || !b)
        return false;
    const SShaderParameterDef* da = a->getParameterDef(aId);
    const SShaderParameterDef* db = b->getParameterDef(bId);
    if (!da || !db)
        return false;
    if (da->arraySize != db->arraySize || da->valueType != db->valueType)
        return false;
    const std::uint32_t n = da->arraySize;
    const CMaterial& x = *a;
    const CMaterial& y = *b;
    switch (da->valueType)
    {
    case ESPVT_INT:
        return equalElements<int>(x, aId, y, bId, n);
    case ESPVT_INT2:
        return equalElements<vector2d<int>>(x, aId, y, bId, n);
    case ESPVT_INT3:
        return equalElements<vector3d<int>>(x, aId, y, bId, n);
    case ESPVT_INT4:
        return equalElements<vector4d<int>>(x, aId, y, bId, n);
    case ESPVT_FLOAT:
        return equalFloatElements<float, 1>(x, aId, y, bId, n);
    case ESPVT_FLOAT2:
        return equalFloatElements<vector2d<float>, 2>(x, aId, y, bId, n);
    case ESPVT_FLOAT3:
        return equalFloatElements<vector3d<float>, 3>(x, aId, y, bId, n);
    case ESPVT_FLOAT4:
        return equalFloatElements<vector4d<float>, 4>(x, aId, y, bId, n);
    case ESPVT_FLOAT4X4:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            CMatrix4<float> p;
            CMatrix4<float> q;
            x.getParameter(aId, i, p);
            y.getParameter(bId, i, q);
            if (p.getDefinitelyIdentityMatrix() && q.getDefinitelyIdentityMatrix())
                continue;
            for (int k = 0; k < 16; ++k)
                if (!(p[k] == q[k]))
                    return false;
        }
        return true;
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLERCUBE:
    case ESPVT_SAMPLERRECT:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            boost::intrusive_ptr<ITexture> p;
            boost::intrusive_ptr<ITexture> q;
            x.getParameter(aId, i, p);
            y.getParameter(bId, i, q);
            if (p != q)
                return false;
        }
        return true;
    case ESPVT_LIGHT:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            boost::intrusive_ptr<CLight> p;
            boost::intrusive_ptr<CLight> q;
            x.getParameter(aId, i, p);
            y.getParameter(bId, i, q);
            if (p != q)
                return false;
        }
        return true;
    case ESPVT_COLOR:
        return equalElements<SColor>(x, aId, y, bId, n);
    case ESPVT_COLORF:
        for (std::uint32_t i = 0; i < n; ++i)
        {
            SColorf p;
            SColorf q;
            x.getParameter(aId, i, p);
            y.getParameter(bId, i, q);
            if (!(std::fabs(p.r - q.r) <= 1e-6f) || !(std::fabs(p.g - q.g) <= 1e-6f) ||
                !(std::fabs(p.b - q.b) <= 1e-6f) || !(std::fabs(p.a - q.a) <= 1e-6f))
                return false;
        }
        return true;
    default:
        // ubyte, float2x2 and float3x3 are not compared.
        return true;
    }
}

// ---- primitives ----

std::uint32_t getBakedTriangleCount(const CPrimitiveStream& src, std::uint32_t first, std::uint32_t end)
{
    const E_PRIMITIVE_TYPE type = src.getPrimitiveType();
    const bool quads = type == EPT_QUADS || type == EPT_QUAD_STRIP;
    if (type != EPT_TRIANGLES && type != EPT_TRIANGLE_STRIP && type != EPT_TRIANGLE_FAN && !quads)
        return 0;
    if (src.getIndexBuffer())
    {
        const std::uint32_t primitives = end > first ? end - first : 0;
        return quads ? 2 * primitives : primitives;
    }
    const std::uint32_t n = src.getVertexEnd() > src.getVertexStart() ? src.getVertexEnd() - src.getVertexStart() : 0;
    if (quads)
        return 2 * getQuadCount(type, n);
    if (type == EPT_TRIANGLES)
        return n / 3;
    return n >= 3 ? n - 2 : 0;
}

bool overridePrimitiveStream(const CPrimitiveStream& src, std::uint32_t firstPrimitive, std::uint32_t endPrimitive,
                             CPrimitiveStream& dst, std::uint32_t dstPrimitiveOffset, std::int32_t vertexDelta)
{
    const std::uint32_t triangles = getBakedTriangleCount(src, firstPrimitive, endPrimitive);
    if (triangles == 0)
        return true;
    const boost::intrusive_ptr<IBuffer>& dstBuffer = dst.getIndexBuffer();
    if (!dstBuffer)
        return false;
    const std::uint64_t dstStart = dst.getOffset() + 6ull * dstPrimitiveOffset;
    if (dstStart + 6ull * triangles > dstBuffer->getSize())
        return false;

    const E_PRIMITIVE_TYPE type = src.getPrimitiveType();
    const std::uint16_t delta = static_cast<std::uint16_t>(vertexDelta);

    if (src.getIndexBuffer())
    {
        if (src.getIndexType() != EIT_16BIT)
            return false;
        // The furthest index position the range reads, plus one.
        std::uint64_t needed = static_cast<std::uint64_t>(endPrimitive) + 2;
        if (type == EPT_TRIANGLES)
            needed = 3ull * endPrimitive;
        else if (type == EPT_QUADS)
            needed = 4ull * endPrimitive;
        else if (type == EPT_QUAD_STRIP)
            needed = 2ull * endPrimitive + 2;
        if (src.getOffset() + 2 * needed > src.getIndexBuffer()->getSize())
            return false;
        CBakeMappings<const IBuffer, EBRMA_READ_CPU> in;
        CBakeMappings<IBuffer, EBMA_WRITE_CPU> out;
        const void* inData = in.get(src.getIndexBuffer().get());
        void* outData = out.get(dstBuffer.get());
        if (!inData || !outData)
            return false;
        const std::uint8_t* i = static_cast<const std::uint8_t*>(inData) + src.getOffset();
        std::uint8_t* w = static_cast<std::uint8_t*>(outData) + dstStart;
        auto index = [i](std::uint64_t k) -> std::uint32_t { return read16(i + 2 * k); };

        switch (type)
        {
        case EPT_TRIANGLES:
            if (delta == 0)
                std::memcpy(w, i + 6ull * firstPrimitive, 6ull * triangles);
            else
                rebaseIndices(i + 6ull * firstPrimitive, w, 3ull * triangles, delta);
            break;
        case EPT_TRIANGLE_STRIP:
            for (std::uint64_t j = firstPrimitive; j < endPrimitive; ++j)
                if (j & 1)
                    writeTriangle(w, index(j + 1), index(j), index(j + 2), delta);
                else
                    writeTriangle(w, index(j), index(j + 1), index(j + 2), delta);
            break;
        case EPT_QUADS:
        case EPT_QUAD_STRIP:
            for (std::uint32_t j = firstPrimitive; j < endPrimitive; ++j)
            {
                std::uint32_t corner[6];
                getQuadTriangles(type, j, corner);
                writeTriangle(w, index(corner[0]), index(corner[1]), index(corner[2]), delta);
                writeTriangle(w, index(corner[3]), index(corner[4]), index(corner[5]), delta);
            }
            break;
        default: // fan
            for (std::uint64_t j = firstPrimitive; j < endPrimitive; ++j)
                writeTriangle(w, index(0), index(j + 1), index(j + 2), delta);
            break;
        }
        return true;
    }

    SMapBufferBase out(dstBuffer);
    if (!out.get())
        return false;
    std::uint8_t* w = static_cast<std::uint8_t*>(out.get()) + dstStart;
    // The vertices of a draw without indices are numbered from its vertex start, as the
    // delta of an indexed draw expects.
    const std::uint16_t base = static_cast<std::uint16_t>(src.getVertexStart() + delta);
    switch (type)
    {
    case EPT_TRIANGLES:
        for (std::uint32_t k = 0; k < triangles; ++k)
            writeTriangle(w, 3 * k, 3 * k + 1, 3 * k + 2, base);
        break;
    case EPT_TRIANGLE_FAN:
        for (std::uint32_t k = 0; k < triangles; ++k)
            writeTriangle(w, 0, k + 1, k + 2, base);
        break;
    case EPT_QUADS:
    case EPT_QUAD_STRIP:
        for (std::uint32_t q = 0; q < triangles / 2; ++q)
        {
            std::uint32_t corner[6];
            getQuadTriangles(type, q, corner);
            writeTriangle(w, corner[0], corner[1], corner[2], base);
            writeTriangle(w, corner[3], corner[4], corner[5], base);
        }
        break;
    default: // strip
        for (std::uint32_t k = 0; k < triangles; ++k)
            if (k & 1)
                writeTriangle(w, k, k + 2, k + 1, base);
            else
                writeTriangle(w, k, k + 1, k + 2, base);
        break;
    }
    return true;
}

// ---- vertices ----

namespace
{

// One attribute's records: `Count` of them on each side, read from `In` and written to `Out`,
// each side stepping by its own stride. The loops below take it and every scale by value, and
// copy the matrix they use into a local: stores through `Out` then cannot change them, so they
// stay in registers. The matrix is copied only by a loop that applies it, never per draw.
struct SRecordWalk
{
    const std::uint8_t* In;
    std::uint32_t InStride;
    std::uint8_t* Out;
    std::uint32_t OutStride;
    std::uint32_t Count;
};

// Values already in the destination's form: a fixed number of bytes per record.
template <unsigned Bytes> void copyRecords(const SRecordWalk walk)
{
    const std::uint8_t* r = walk.In;
    std::uint8_t* w = walk.Out;
    for (std::uint32_t v = 0; v < walk.Count; ++v, r += walk.InStride, w += walk.OutStride)
        std::memcpy(w, r, Bytes);
}

// The same value in every record.
template <unsigned Bytes>
void fillRecords(std::uint8_t* w, std::uint32_t stride, std::uint32_t count, const void* value)
{
    std::uint8_t bytes[Bytes];
    std::memcpy(bytes, value, Bytes);
    for (std::uint32_t v = 0; v < count; ++v, w += stride)
        std::memcpy(w, bytes, Bytes);
}

// A scale and offset that leave stored values as they are: 0 + q × 1 is q exactly.
constexpr SScaleOffset UnitScaleOffset{vector3d<float>(1.f), vector3d<float>(0.f)};

// Positions: read as floats, brought back from their stored range (integer values; floats are
// kept as they are), then through the world transform when Transform is set.
template <class T, bool Transform, bool Full>
void writePositions(const SRecordWalk walk, unsigned components, const SScaleOffset so, const CMatrix4<float>& world)
{
    const CMatrix4<float> local = world;
    const float* W = local.pointer();
    const std::uint8_t* r = walk.In;
    std::uint8_t* w = walk.Out;
    for (std::uint32_t v = 0; v < walk.Count; ++v, r += walk.InStride, w += walk.OutStride)
    {
        float p[3];
        readComponents<T, 3, Full>(r, components, p);
        if constexpr (!std::is_same_v<T, float>)
        {
            p[0] = so.Offset.X + p[0] * so.Scale.X;
            p[1] = so.Offset.Y + p[1] * so.Scale.Y;
            p[2] = so.Offset.Z + p[2] * so.Scale.Z;
        }
        if constexpr (Transform)
        {
            const float q[3] = {p[0] * W[0] + p[1] * W[4] + p[2] * W[8] + W[12],
                                p[0] * W[1] + p[1] * W[5] + p[2] * W[9] + W[13],
                                p[0] * W[2] + p[1] * W[6] + p[2] * W[10] + W[14]};
            writeFloats<3>(w, q);
        }
        else
            writeFloats<3>(w, p);
    }
}

// Texture coordinates, as positions but in two components through the texture matrix.
template <class T, bool Transform, bool Full>
void writeTexCoords(const SRecordWalk walk, unsigned components, const SScaleOffset so, const CMatrix4<float>& texture)
{
    const CMatrix4<float> local = texture;
    const float* M = local.pointer();
    const std::uint8_t* r = walk.In;
    std::uint8_t* w = walk.Out;
    for (std::uint32_t v = 0; v < walk.Count; ++v, r += walk.InStride, w += walk.OutStride)
    {
        float uv[2];
        readComponents<T, 2, Full>(r, components, uv);
        if constexpr (!std::is_same_v<T, float>)
        {
            uv[0] = so.Offset.X + uv[0] * so.Scale.X;
            uv[1] = so.Offset.Y + uv[1] * so.Scale.Y;
        }
        if constexpr (Transform)
        {
            const float q[2] = {uv[0] * M[0] + uv[1] * M[4] + M[8], uv[0] * M[1] + uv[1] * M[5] + M[9]};
            writeFloats<2>(w, q);
        }
        else
            writeFloats<2>(w, uv);
    }
}

// Normals, tangents and binormals: scaled by s (1 / 127 or 1 / 32767 for integer values, 1 for
// floats) and rotated by the world transform when Transform is set, the scale folded into the
// rotation.
template <class T, bool Transform, bool Full>
void writeDirections(const SRecordWalk walk, unsigned components, const float s, const CMatrix4<float>& world)
{
    const float* W = world.pointer();
    const float R[9] = {W[0] * s, W[1] * s, W[2] * s, W[4] * s, W[5] * s, W[6] * s, W[8] * s, W[9] * s, W[10] * s};
    const std::uint8_t* r = walk.In;
    std::uint8_t* w = walk.Out;
    for (std::uint32_t v = 0; v < walk.Count; ++v, r += walk.InStride, w += walk.OutStride)
    {
        float p[3];
        readComponents<T, 3, Full>(r, components, p);
        if constexpr (Transform)
        {
            const float q[3] = {p[0] * R[0] + p[1] * R[3] + p[2] * R[6], p[0] * R[1] + p[1] * R[4] + p[2] * R[7],
                                p[0] * R[2] + p[1] * R[5] + p[2] * R[8]};
            writeFloats<3>(w, q);
        }
        else
        {
            const float q[3] = {p[0] * s, p[1] * s, p[2] * s};
            writeFloats<3>(w, q);
        }
    }
}

// The loops' variants: with or without the transform, and with every component present or
// some read as 0.
template <class T>
void writePositions(const SRecordWalk& walk, unsigned components, const SScaleOffset& so, const CMatrix4<float>& world,
                    bool transform)
{
    const bool full = components >= 3;
    if (transform)
        full ? writePositions<T, true, true>(walk, components, so, world)
             : writePositions<T, true, false>(walk, components, so, world);
    else
        full ? writePositions<T, false, true>(walk, components, so, world)
             : writePositions<T, false, false>(walk, components, so, world);
}

template <class T>
void writeTexCoords(const SRecordWalk& walk, unsigned components, const SScaleOffset& so,
                    const CMatrix4<float>& texture, bool transform)
{
    const bool full = components >= 2;
    if (transform)
        full ? writeTexCoords<T, true, true>(walk, components, so, texture)
             : writeTexCoords<T, true, false>(walk, components, so, texture);
    else
        full ? writeTexCoords<T, false, true>(walk, components, so, texture)
             : writeTexCoords<T, false, false>(walk, components, so, texture);
}

template <class T>
void writeDirections(const SRecordWalk& walk, unsigned components, float s, const CMatrix4<float>& world,
                     bool transform)
{
    const bool full = components >= 3;
    if (transform)
        full ? writeDirections<T, true, true>(walk, components, s, world)
             : writeDirections<T, true, false>(walk, components, s, world);
    else
        full ? writeDirections<T, false, true>(walk, components, s, world)
             : writeDirections<T, false, false>(walk, components, s, world);
}

// Plain copies of attributes, held back until the next attribute that is no plain copy, or
// the end: copies that follow each other on both sides (the same neighbours in the source as
// in the destination) are then made as one copy per record, and when such a run fills whole
// records on both sides the vertices move as one block.
class CRecordCopies
{
public:
    void add(const SRecordWalk& walk, unsigned bytes) { Copies[Count++] = SCopy{walk, bytes}; }

    // Makes the copies held, in runs.
    void release()
    {
        for (unsigned i = 0; i < Count;)
        {
            const SRecordWalk& run = Copies[i].Walk;
            unsigned bytes = Copies[i].Bytes;
            unsigned end = i + 1;
            while (end < Count && follows(run, bytes, Copies[end].Walk))
                bytes += Copies[end++].Bytes;
            if (!copyRun(run, bytes))
                for (; i < end; ++i)
                    copyRun(Copies[i].Walk, Copies[i].Bytes);
            i = end;
        }
        Count = 0;
    }

private:
    struct SCopy
    {
        SRecordWalk Walk;
        unsigned Bytes;
    };

    static bool follows(const SRecordWalk& run, unsigned bytes, const SRecordWalk& next)
    {
        return next.In == run.In + bytes && next.Out == run.Out + bytes && next.InStride == run.InStride &&
               next.OutStride == run.OutStride;
    }

    // False for a run longer than the loops below take.
    static bool copyRun(const SRecordWalk& walk, unsigned bytes)
    {
        if (bytes == walk.InStride && bytes == walk.OutStride)
        {
            std::memcpy(walk.Out, walk.In, std::size_t(walk.Count) * bytes);
            return true;
        }
        switch (bytes)
        {
        case 4:
            copyRecords<4>(walk);
            return true;
        case 8:
            copyRecords<8>(walk);
            return true;
        case 12:
            copyRecords<12>(walk);
            return true;
        case 16:
            copyRecords<16>(walk);
            return true;
        case 20:
            copyRecords<20>(walk);
            return true;
        case 24:
            copyRecords<24>(walk);
            return true;
        default:
            return false;
        }
    }

    SCopy Copies[EVA_COUNT];
    unsigned Count = 0;
};

// Whether the source values of attribute a are written as they are: floats that no transform
// changes, with all the components written, and colours of four bytes.
template <bool TransformPositions, bool TransformNormals, bool TransformTexCoords>
bool copyAsIs(unsigned a, const SVertexStream& in, bool worldIdentity, bool textureIdentity)
{
    if (a == EVA_COLOR0)
        return (in.ValueType == EVAVT_UBYTE || in.ValueType == EVAVT_BYTE) && in.ComponentCount >= 4;
    if (in.ValueType != EVAVT_FLOAT)
        return false;
    if (a == EVA_POSITION)
        return (!TransformPositions || worldIdentity) && in.ComponentCount >= 3;
    if (isDirectionAttribute(a))
        return (!TransformNormals || worldIdentity) && in.ComponentCount >= 3;
    if (isAttributeTexCoord07(a))
        return (!TransformTexCoords || textureIdentity) && in.ComponentCount >= 2;
    return false;
}

// The draw's records already in the destination's layout: every attribute the bake writes is
// read as it is from one source buffer and written to one destination buffer, side by side in
// the shader's order, filling whole records of the same size on both sides. The vertices then
// move as one block, without the attribute walk's per-attribute bookkeeping. False, with
// nothing written, for any other draw, and when a range does not fit or a buffer cannot be
// mapped: the walk then decides attribute by attribute, as it always has.
template <bool TransformPositions, bool TransformNormals, bool TransformTexCoords>
bool copyWholeRecords(const std::uint8_t* srcAttributeMap, const CVertexStreams& srcStreams, std::uint32_t vertexStart,
                      std::uint32_t count, const std::uint8_t* dstAttributeMap, CVertexStreams& dstStreams,
                      const CMaterial& srcMaterial, const CMaterialRenderer& renderer, const IShader& shader,
                      std::uint32_t work, bool worldIdentity, std::uint32_t dstVertexOffset)
{
    const SVertexStream* first = nullptr;
    const SVertexStream* firstOut = nullptr;
    std::uint32_t recordBytes = 0;
    std::uint64_t readEnd = 0;
    // The texture matrices are met as the walk meets them.
    CTextureMatrices textureMatrices;

    const SShaderVertexAttributeDef* defs = shader.getVertexAttributeDefs();
    const std::uint32_t defCount = shader.getVertexAttributeCount();
    for (std::uint32_t d = 0; d < defCount; ++d)
    {
        const unsigned a = defs[d].attribute;
        if (a >= EVA_COUNT || !(work & attributeBit(a)))
            continue;

        bool textureIdentity = true;
        if (isAttributeTexCoord07(a))
        {
            CMatrix4<float> held;
            const CMatrix4<float>* texture = textureMatrices.next(renderer, srcMaterial, held);
            textureIdentity = !texture || texture->getDefinitelyIdentityMatrix();
        }

        const std::uint8_t n = dstAttributeMap[a];
        const std::uint8_t m = srcAttributeMap[a];
        if (n >= dstStreams.getStreamCount() || m >= srcStreams.getStreamCount())
            return false;
        const SVertexStream& out = dstStreams.begin()[n];
        const SVertexStream& in = srcStreams.begin()[m];
        if (!out.Buffer || !in.Buffer ||
            !copyAsIs<TransformPositions, TransformNormals, TransformTexCoords>(a, in, worldIdentity, textureIdentity))
            return false;

        const unsigned writeBytes = destinationBytes(a, out);
        if (!writeBytes)
            return false;

        if (!first)
        {
            first = &in;
            firstOut = &out;
        }
        else if (in.Buffer != first->Buffer || out.Buffer != firstOut->Buffer || in.Stride != first->Stride ||
                 out.Stride != firstOut->Stride ||
                 std::int64_t(in.Offset) != std::int64_t(first->Offset) + recordBytes ||
                 std::int64_t(out.Offset) != std::int64_t(firstOut->Offset) + recordBytes)
            return false;
        // The furthest byte of a record that an attribute reads: a source value may be wider
        // than what is written of it.
        const std::uint64_t inEnd = std::uint64_t(in.Offset) + in.getElementSize();
        if (inEnd > readEnd)
            readEnd = inEnd;
        recordBytes += writeBytes;
    }
    if (!first || recordBytes != first->Stride || recordBytes != firstOut->Stride)
        return false;
    // The ranges the walk checks attribute by attribute, at once: every attribute fits when
    // the one that reaches furthest does (the last written one on the destination side).
    if (std::uint64_t(firstOut->Offset) + (std::uint64_t(dstVertexOffset) + count - 1) * recordBytes + recordBytes >
            firstOut->Buffer->getSize() ||
        readEnd + (std::uint64_t(vertexStart) + count - 1) * recordBytes > first->Buffer->getSize())
        return false;

    IBuffer* outBuffer = firstOut->Buffer.get();
    const IBuffer* inBuffer = first->Buffer.get();
    void* outData = outBuffer->map(EBMA_WRITE_CPU);
    if (!outData)
        return false;
    const void* inData = inBuffer->map(EBRMA_READ_CPU);
    if (!inData)
    {
        outBuffer->unmap();
        return false;
    }
    std::memcpy(static_cast<std::uint8_t*>(outData) + firstOut->Offset + std::uint64_t(dstVertexOffset) * recordBytes,
                static_cast<const std::uint8_t*>(inData) + first->Offset + std::uint64_t(vertexStart) * recordBytes,
                std::size_t(count) * recordBytes);
    inBuffer->unmap();
    outBuffer->unmap();
    return true;
}

} // namespace

template <bool TransformPositions, bool TransformNormals, bool TransformTexCoords>
void overrideVertexStreams(const std::uint8_t* srcAttributeMap, const CVertexStreams& srcStreams,
                           std::uint32_t vertexStart, std::uint32_t vertexEnd, const std::uint8_t* dstAttributeMap,
                           CVertexStreams& dstStreams, const CMaterial& srcMaterial, std::uint8_t srcTechnique,
                           IVideoDriver* driver, std::uint32_t dstVertexOffset, std::uint32_t attributeMask)
{
    if (!srcAttributeMap || !dstAttributeMap || vertexEnd <= vertexStart)
        return;
    const CMaterialRenderer* renderer = srcMaterial.getMaterialRenderer().get();
    if (!renderer || srcTechnique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(srcTechnique).passCount == 0)
        return;
    const IShader* shader = renderer->getPass(srcTechnique, 0).shader.get();
    if (!shader)
        return;
    const std::uint32_t work = shader->getVertexAttributeMask() & dstStreams.getAttributeMask() & attributeMask;
    const std::uint32_t count = vertexEnd - vertexStart;

    // The driver's matrix is read in place: nothing below sets a transform.
    static const CMatrix4<float> identity;
    const CMatrix4<float>& world = driver ? driver->getTransform(ETS_WORLD) : identity;
    const bool worldIdentity = world.getDefinitelyIdentityMatrix();
    // Positions and directions under a world transform rule the block move out at once.
    const std::uint32_t moved =
        (TransformPositions ? attributeBit(EVA_POSITION) : 0u) |
        (TransformNormals ? attributeBit(EVA_NORMAL) | attributeBit(EVA_TANGENT) | attributeBit(EVA_BINORMAL) : 0u);
    if ((worldIdentity || !(work & moved)) &&
        copyWholeRecords<TransformPositions, TransformNormals, TransformTexCoords>(
            srcAttributeMap, srcStreams, vertexStart, count, dstAttributeMap, dstStreams, srcMaterial, *renderer,
            *shader, work, worldIdentity, dstVertexOffset))
        return;

    CTextureMatrices textureMatrices;

    bool diffuseRead = false;
    SColor diffuse(0xFFFFFFFFu);

    CBakeMappings<IBuffer, EBMA_WRITE_CPU> outMaps;
    CBakeMappings<const IBuffer, EBRMA_READ_CPU> inMaps;
    CRecordCopies copies;
    // The matrix of the latest texture-coordinate attribute: the identity, or the material's
    // value read into materialTexture.
    const CMatrix4<float>* texture = &identity;
    CMatrix4<float> materialTexture;

    const SShaderVertexAttributeDef* defs = shader->getVertexAttributeDefs();
    for (std::uint32_t d = 0; d < shader->getVertexAttributeCount(); ++d)
    {
        const unsigned a = defs[d].attribute;
        if (a >= EVA_COUNT || !(work & attributeBit(a)))
            continue;

        if (isAttributeTexCoord07(a))
        {
            const CMatrix4<float>* held = textureMatrices.next(*renderer, srcMaterial, materialTexture);
            texture = held ? held : &identity;
        }

        const std::uint8_t n = dstAttributeMap[a];
        if (n >= dstStreams.getStreamCount())
            continue;
        SVertexStream& out = dstStreams.begin()[n];
        if (!out.Buffer)
            continue;

        // What the destination record holds for this attribute.
        const unsigned writeBytes = destinationBytes(a, out);
        if (!writeBytes || !streamRangeFits(out, dstVertexOffset, count, writeBytes))
            continue;

        const std::uint8_t m = srcAttributeMap[a];
        const SVertexStream* in =
            m < srcStreams.getStreamCount() && srcStreams.begin()[m].Buffer ? &srcStreams.begin()[m] : nullptr;

        void* outData = outMaps.get(out.Buffer.get());
        if (!outData)
            continue;
        std::uint8_t* w =
            static_cast<std::uint8_t*>(outData) + out.Offset + std::uint64_t(dstVertexOffset) * out.Stride;
        const std::uint32_t outStride = out.Stride;

        if (!in)
        {
            // Defaults for what the draw does not have.
            copies.release();
            if (isDirectionAttribute(a))
            {
                const float up[3] = {0.f, 1.f, 0.f};
                fillRecords<12>(w, outStride, count, up);
            }
            else if (a == EVA_COLOR0)
            {
                if (!diffuseRead)
                {
                    diffuseRead = true;
                    const std::uint16_t id = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
                    SColor c;
                    if (id != CMaterialRenderer::NoParameter && srcMaterial.getParameterCvt(id, 0, c))
                        diffuse = c;
                }
                const std::uint8_t bytes[4] = {
                    static_cast<std::uint8_t>(diffuse.getRed()), static_cast<std::uint8_t>(diffuse.getGreen()),
                    static_cast<std::uint8_t>(diffuse.getBlue()), static_cast<std::uint8_t>(diffuse.getAlpha())};
                fillRecords<4>(w, outStride, count, bytes);
            }
            else if (isAttributeTexCoord07(a))
            {
                const float zero[2] = {0.f, 0.f};
                fillRecords<8>(w, outStride, count, zero);
            }
            continue;
        }

        const unsigned components = in->ComponentCount;
        if (!streamRangeFits(*in, vertexStart, count, in->getElementSize()))
            continue;
        const void* inData = inMaps.get(in->Buffer.get());
        if (!inData)
            continue;
        const SRecordWalk walk{static_cast<const std::uint8_t*>(inData) + in->Offset +
                                   std::uint64_t(vertexStart) * in->Stride,
                               in->Stride, w, outStride, count};

        // Each attribute goes through the one loop that fits its value type and transform; a
        // value that needs neither is copied as it is.
        const bool copy = copyAsIs<TransformPositions, TransformNormals, TransformTexCoords>(
            a, *in, worldIdentity, texture->getDefinitelyIdentityMatrix());
        if (copy)
        {
            copies.add(walk, writeBytes);
            continue;
        }
        copies.release();
        if (a == EVA_POSITION)
        {
            const bool transform = TransformPositions && !worldIdentity;
            if (in->ValueType == EVAVT_FLOAT)
                writePositions<float>(walk, components, UnitScaleOffset, world, transform);
            else if (in->ValueType == EVAVT_SHORT)
            {
                const bool quantized = srcStreams.getFlags() & CVertexStreams::EF_QUANTIZED_POSITION;
                writePositions<std::int16_t>(
                    walk, components, quantized ? srcStreams.getScaleOffsets()[0] : UnitScaleOffset, world, transform);
            }
        }
        else if (isAttributeTexCoord07(a))
        {
            const bool transform = TransformTexCoords && !texture->getDefinitelyIdentityMatrix();
            if (in->ValueType == EVAVT_FLOAT)
                writeTexCoords<float>(walk, components, UnitScaleOffset, *texture, transform);
            else if (in->ValueType == EVAVT_SHORT)
            {
                // TexCoord t is attribute t + 1 and has table entry t + 1, when the table reaches it.
                const unsigned t = a - EVA_TEXCOORD0;
                const bool quantized = (srcStreams.getFlags() & (0x8u << t)) && a <= srcStreams.getTexCoordCount();
                writeTexCoords<std::int16_t>(walk, components,
                                             quantized ? srcStreams.getScaleOffsets()[a] : UnitScaleOffset, *texture,
                                             transform);
            }
        }
        else if (isDirectionAttribute(a))
        {
            const bool transform = TransformNormals && !worldIdentity;
            if (in->ValueType == EVAVT_FLOAT)
                writeDirections<float>(walk, components, 1.f, world, transform);
            else if (in->ValueType == EVAVT_SHORT)
                writeDirections<std::int16_t>(walk, components, 1.f / 32767.f, world, transform);
            else if (in->ValueType == EVAVT_BYTE)
                writeDirections<std::int8_t>(walk, components, 1.f / 127.f, world, transform);
        }
    }
    copies.release();
}

template void overrideVertexStreams<true, true, true>(const std::uint8_t*, const CVertexStreams&, std::uint32_t,
                                                      std::uint32_t, const std::uint8_t*, CVertexStreams&,
                                                      const CMaterial&, std::uint8_t, IVideoDriver*, std::uint32_t,
                                                      std::uint32_t);

// ---- quantisation ----

namespace
{

// Scale and offset that map [min, max] onto the 16-bit range; an empty extent gives scale 0.
void quantizationRange(float minimum, float maximum, float& scale, float& offset)
{
    scale = (maximum - minimum) / 65535.f;
    offset = (maximum + minimum) / 2.f;
}

// (value − offset) / scale as a 16-bit integer, clamped; 0 where the extent is empty.
std::int16_t quantize(float value, float scale, float offset)
{
    if (!(scale != 0.f))
        return 0;
    const float q = (value - offset) / scale;
    if (!(q == q))
        return 0;
    if (q >= 32767.f)
        return 32767;
    if (q <= -32767.f)
        return -32767;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(q));
}

} // namespace

boost::intrusive_ptr<scene::CMeshBuffer>
createQuantizedBuffer(const boost::intrusive_ptr<const scene::CMeshBuffer>& source, bool normalsAsShort,
                      bool quantizePositions, IVideoDriver* driver)
{
    if (!source || !source->getVertexStreams() || !driver)
        return nullptr;
    const CVertexStreams& src = *source->getVertexStreams();
    const std::uint32_t vertexCount = src.getVertexCount();
    const std::uint32_t activeMask = src.getActiveAttributeMask();
    // The new set's table covers TexCoord0 up to the number of its texture-coordinate
    // streams; a texture coordinate beyond it (a source with gaps) stays unquantised.
    std::uint32_t texCoordCount = 0;
    for (unsigned a = EVA_TEXCOORD0; a <= EVA_TEXCOORD7; ++a)
        if (activeMask & attributeBit(a))
            ++texCoordCount;

    typedef std::vector<SBufferData, SAllocator<SBufferData>> SBufferList;
    typedef std::vector<SQuantizationOpData, SAllocator<SQuantizationOpData>> SOpList;
    typedef std::vector<const IBuffer*, SAllocator<const IBuffer*>> SSourceList;
    SBufferList buffers;
    SSourceList sourceBuffers;
    SOpList ops;
    buffers.reserve(src.getStreamCount());
    sourceBuffers.reserve(src.getStreamCount());
    ops.reserve(src.getStreamCount());

    // 1 and 2: target types and layout, grouped by source buffer.
    for (const SVertexStream* s = src.begin(); s != src.end(); ++s)
    {
        if (!s->Buffer)
            continue;
        if (s->getElementSize() == 0 || (vertexCount && !streamRangeFits(*s, 0, vertexCount, s->getElementSize())))
        {
            os::Printer::log("createQuantizedBuffer: vertex stream does not cover its vertices", ELL_ERROR);
            return nullptr;
        }
        const unsigned a = s->Attribute;
        std::uint16_t target = s->ValueType;
        if (s->ValueType == EVAVT_FLOAT)
        {
            if (isAttributeTexCoord07(a) && a <= texCoordCount)
                target = EVAVT_SHORT;
            else if (a == EVA_NORMAL)
                target = normalsAsShort ? EVAVT_SHORT : EVAVT_BYTE;
            else if (a == EVA_POSITION && quantizePositions)
                target = EVAVT_SHORT;
        }

        std::size_t group = 0;
        while (group < sourceBuffers.size() && sourceBuffers[group] != s->Buffer.get())
            ++group;
        if (group == sourceBuffers.size())
        {
            SBufferData data;
            data.Buffer = driver->createBuffer(EBT_VERTEX, s->Buffer->getUsage(), 0, nullptr, true);
            if (!data.Buffer)
                return nullptr;
            buffers.push_back(data);
            sourceBuffers.push_back(s->Buffer.get());
        }
        SQuantizationOpData op;
        op.Source = s;
        op.ValueType = target;
        op.ComponentCount = s->ComponentCount;
        const std::uint16_t componentSize =
            static_cast<std::uint16_t>(video::detail::SVertexAttributeTypeInspection::getValueTypeSize(target));
        SBufferData& data = buffers[group];
        const std::uint32_t offset = (data.RecordSize + componentSize - 1u) / componentSize * componentSize;
        op.Offset = offset;
        const std::uint32_t record = offset + std::uint32_t(componentSize) * s->ComponentCount;
        if (record > 0xFFFFu)
        {
            os::Printer::log("createQuantizedBuffer: vertex record too large", ELL_ERROR);
            return nullptr;
        }
        data.RecordSize = static_cast<std::uint16_t>(record);
        data.Alignment = std::max(data.Alignment, componentSize);
        // The list was reserved for one buffer per stream: it never moves.
        op.Destination = &data;
        ops.push_back(op);
    }
    for (SBufferData& data : buffers)
    {
        const std::uint32_t stride = (data.RecordSize + data.Alignment - 1u) / data.Alignment * data.Alignment;
        if (stride > 0xFFFFu)
            return nullptr;
        data.RecordSize = static_cast<std::uint16_t>(stride);
        const std::uint64_t bytes = std::uint64_t(stride) * vertexCount;
        if (bytes > 0xFFFFFFFFull)
        {
            os::Printer::log("createQuantizedBuffer: vertex data too large", ELL_ERROR);
            return nullptr;
        }
        std::uint8_t* block = bytes ? new std::uint8_t[bytes] : nullptr;
        if (bytes && !block)
            return nullptr;
        data.Buffer->reset(static_cast<std::uint32_t>(bytes), block, true);
    }
    for (SQuantizationOpData& op : ops)
        op.Stride = op.Destination->RecordSize;

    // 3: the new set, one stream per attribute that has a buffer.
    boost::intrusive_ptr<CVertexStreams> result = CVertexStreams::allocate(activeMask);
    if (!result)
        return nullptr;
    result->setVertexCount(vertexCount);
    for (const SQuantizationOpData& op : ops)
    {
        SVertexStream* out = result->getStream(static_cast<E_VERTEX_ATTRIBUTE>(op.Source->Attribute));
        if (out == result->end())
            continue;
        out->Buffer = op.Destination->Buffer;
        out->Offset = op.Offset;
        out->ValueType = op.ValueType;
        out->ComponentCount = op.ComponentCount;
        out->Stride = op.Stride;
    }
    result->updateHomogeneityInternal(false);

    // 4: the data.
    for (const SQuantizationOpData& op : ops)
    {
        const SVertexStream& in = *op.Source;
        const unsigned a = in.Attribute;
        if (vertexCount == 0)
        {
            // Nothing to read: a quantised stream keeps a zero scale and offset.
            if (op.ValueType == EVAVT_SHORT && in.ValueType == EVAVT_FLOAT && a != EVA_NORMAL)
                result->setFlag(
                    static_cast<CVertexStreams::E_FLAGS>(a == EVA_POSITION ? 0x2u : 0x8u << (a - EVA_TEXCOORD0)), true);
            continue;
        }
        SMapBufferRead inMap(in.Buffer);
        SMapBufferBase outMap(op.Destination->Buffer);
        if (!inMap.get() || !outMap.get())
        {
            os::Printer::log("createQuantizedBuffer: vertex stream cannot be mapped", ELL_ERROR);
            return nullptr;
        }
        const std::uint8_t* r0 = static_cast<const std::uint8_t*>(inMap.get()) + in.Offset;
        std::uint8_t* w0 = static_cast<std::uint8_t*>(outMap.get()) + op.Offset;
        const unsigned components = in.ComponentCount;

        if (op.ValueType == in.ValueType)
        {
            const std::uint32_t bytes = in.getElementSize();
            for (std::uint32_t v = 0; v < vertexCount; ++v)
                std::memcpy(w0 + std::uint64_t(v) * op.Stride, r0 + std::uint64_t(v) * in.Stride, bytes);
            continue;
        }

        auto readFloat = [&](std::uint32_t v, unsigned k) -> float
        {
            float f;
            std::memcpy(&f, r0 + std::uint64_t(v) * in.Stride + 4u * k, 4);
            return f;
        };
        auto writeShort = [&](std::uint32_t v, unsigned k, std::int32_t value)
        {
            const std::int16_t s = static_cast<std::int16_t>(value);
            std::memcpy(w0 + std::uint64_t(v) * op.Stride + 2u * k, &s, 2);
        };

        if (a == EVA_NORMAL)
        {
            for (std::uint32_t v = 0; v < vertexCount; ++v)
                for (unsigned k = 0; k < components; ++k)
                {
                    if (op.ValueType == EVAVT_SHORT)
                        writeShort(v, k, toNormalizedInteger(readFloat(v, k), 32767));
                    else
                        w0[std::uint64_t(v) * op.Stride + k] = static_cast<std::uint8_t>(
                            static_cast<std::int8_t>(toNormalizedInteger(readFloat(v, k), 127)));
                }
            continue;
        }

        // Positions and texture coordinates: the range of each component over all vertices.
        const unsigned ranged = std::min(components, 3u);
        float minimum[3] = {0.f, 0.f, 0.f};
        float maximum[3] = {0.f, 0.f, 0.f};
        for (unsigned k = 0; k < ranged; ++k)
            minimum[k] = maximum[k] = readFloat(0, k);
        for (std::uint32_t v = 1; v < vertexCount; ++v)
            for (unsigned k = 0; k < ranged; ++k)
            {
                const float f = readFloat(v, k);
                minimum[k] = std::min(minimum[k], f);
                maximum[k] = std::max(maximum[k], f);
            }
        float scale[3] = {0.f, 0.f, 0.f};
        float offset[3] = {0.f, 0.f, 0.f};
        for (unsigned k = 0; k < ranged; ++k)
            quantizationRange(minimum[k], maximum[k], scale[k], offset[k]);
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            for (unsigned k = 0; k < components; ++k)
                writeShort(v, k, k < 3 ? quantize(readFloat(v, k), scale[k], offset[k]) : 0);

        const unsigned entry = a == EVA_POSITION ? 0 : a;
        SScaleOffset& so = result->getScaleOffsets()[entry];
        so.Scale = vector3d<float>(scale[0], scale[1], scale[2]);
        so.Offset = vector3d<float>(offset[0], offset[1], offset[2]);
        const std::uint16_t flag = a == EVA_POSITION ? static_cast<std::uint16_t>(CVertexStreams::EF_QUANTIZED_POSITION)
                                                     : static_cast<std::uint16_t>(0x8u << (a - EVA_TEXCOORD0));
        result->setFlag(static_cast<CVertexStreams::E_FLAGS>(flag), true);
    }

    return new scene::CMeshBuffer(result, source->getPrimitiveStream(), source->getDynamicContent());
}

} // namespace core
} // namespace korin
