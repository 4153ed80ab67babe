/*
 * Takes particles to the screen in two stages that share the output streams and a frame marker.
 * The update sorts the particles and marks the last bake as stale; the draw request bakes when its
 * frame number differs from the marker, then sets the vertex and index counts. Before either,
 * initPRenderDataModel must build the streams from the mesh, and setRenderBuffer must come after
 * it, because it reaches the output buffer through those streams. The index buffer comes from the
 * owner and is only counted here, never written.
 */
#pragma once
// The render-data model, the last model of every particle system: once per update it orders
// the particles back to front and boxes them; when the owner draws, it copies a small template
// mesh once per particle into the output streams and rewrites each copy's positions (normals
// and colours for billboards) with a baker. Two baker sets exist: camera-facing billboard
// quads, and a copy of a mesh per particle turned along its velocity.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/matrix4.h"
#include "engine/ps/IParticleContext.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/EShaderParameterType.h"
#include "engine/video/IBuffer.h"

namespace korin {
namespace ps {

// What the owner draws: the output streams and the primitives over them.
class PRenderData
{
public:
    // Starts with no indices and an empty vertex range, so nothing is drawn until the model has
    // filled it in.
    PRenderData() : primitives(nullptr, video::EIT_NONE, 0, 0, 0, 0, video::EPT_TRIANGLES) {}

    // Output streams for the mesh's active attributes (allocated when there are none yet or
    // the mesh has an attribute they lack), laid out interleaved; the bytes one particle takes.
    void setRenderDataInfo(scene::CMeshBuffer* mesh, void* /*driver*/)
    {
        if (!mesh || !mesh->getVertexStreams())
            return;
        const video::CVertexStreams& source = *mesh->getVertexStreams();
        const std::uint32_t mask = source.getActiveAttributeMask();
        // Streams that hold more than the mesh needs are kept; only a missing attribute forces new
        // ones. A mesh mask of 0111 against streams of 0011 leaves 0100, so they are allocated
        // again.
        if (!streams || (mask & ~streams->getAttributeMask()) != 0)
            streams = video::CVertexStreams::allocate(mask & ~std::uint32_t(video::EVAM_POSITION));
        if (!streams)
            return;
        const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
        // The buffer already behind the position stream is passed on to the new layout, or null
        // when there is none. The local pointer also keeps it alive during setupStreams.
        const boost::intrusive_ptr<video::IBuffer> buffer =
            position != streams->getStreamsEnd() ? position->Buffer : boost::intrusive_ptr<video::IBuffer>();
        const std::uint32_t stride = streams->setupStreams(buffer, mask);
        // A stride of 32 and a four-vertex quad take 128 bytes per particle.
        bytesPerParticle = stride * source.getVertexCount();
    }

    boost::intrusive_ptr<video::CVertexStreams> streams;
    video::CPrimitiveStream primitives;
    // Stays 0 until a mesh with streams has been laid out, which makes the size asked of the owner
    // 0 as well.
    std::uint32_t bytesPerParticle = 0;
};

// The baker sets: tags that pick what the common bake rewrites.
struct PSNullShaderParametersBaker
{
};
template <class P>
struct PSNullColorBaker
{
};
template <class P>
struct PSBillboardColorBaker
{
};
template <class P>
struct PSBillboardNormalBaker
{
};
template <class P>
struct PSGenericNormalBaker
{
};
// The common bake compares its position baker with this tag at compile time; a match selects
// bakeBillboards, and any other tag selects bakeMeshes.
template <class P>
struct PSBillboardPositionBaker
{
};
template <class P>
struct PSGenericPositionBaker
{
};
template <class P>
struct PSBillboardTexCoordsBaker
{
};
template <class P>
struct PSGenericTexCoordsBaker
{
};

namespace detail {

// Takes its argument by value, so the caller's vector keeps its length.
inline pVec normalizedCopy(pVec v) { return v.normalize(); }

// The right-handed rotation by `angle` about the unit axis, from the half-angle quaternion.
inline core::CMatrix4<float> rotation(const pVec& axis, float angle)
{
    // The axis must have length 1, or the matrix scales as well as turns. For the Z axis and a
    // quarter turn, qz and qw are both about 0.7071, so m[0] becomes 0 and m[1] becomes 1.
    const float s = std::sin(angle * 0.5f);
    const float qx = axis.X * s, qy = axis.Y * s, qz = axis.Z * s, qw = std::cos(angle * 0.5f);
    // Only the nine rotation elements are written; the rest stay as the default constructor leaves
    // them.
    core::CMatrix4<float> m;
    m[0] = 1 - 2 * (qy * qy + qz * qz);
    m[1] = 2 * (qx * qy + qw * qz);
    m[2] = 2 * (qx * qz - qw * qy);
    m[4] = 2 * (qx * qy - qw * qz);
    m[5] = 1 - 2 * (qx * qx + qz * qz);
    m[6] = 2 * (qy * qz + qw * qx);
    m[8] = 2 * (qx * qz + qw * qy);
    m[9] = 2 * (qy * qz - qw * qx);
    m[10] = 1 - 2 * (qx * qx + qy * qy);
    return m;
}

// Copied byte by byte because an address inside an interleaved vertex need not be aligned for
// float. It writes 12 bytes.
inline void storeVector(unsigned char* at, const pVec& v)
{
    const float values[3] = {v.X, v.Y, v.Z};
    std::memcpy(at, values, sizeof values);
}

inline pVec loadVector(const unsigned char* at)
{
    float values[3];
    std::memcpy(values, at, sizeof values);
    return pVec(values[0], values[1], values[2]);
}

// Byte offset of an attribute in the interleaved output, -1 when the streams lack it.
inline std::int64_t attributeOffset(const video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute)
{
    // A missing attribute comes back as the end marker, not as null, and a stream without a value
    // type counts as missing too. The signed 64-bit result leaves -1 free to say so.
    const video::SVertexStream* s = streams.getStream(attribute);
    return s != streams.getStreamsEnd() && s->ValueType != video::EVAVT_NONE ? std::int64_t(s->Offset) : -1;
}

} // namespace detail

// The common bake: the template copied once per particle, then the set's rewrites.
template <class P, class ColorBaker, class PositionBaker>
struct CParticleSystemBaker
{
    // Leaves the output as it was when there are no particles, a stream or buffer is missing, the
    // layouts differ or a buffer is too small.
    static void bake(IParticleContext<P>& context, const video::CVertexStreams& templateStreams,
                     video::CVertexStreams& out, const core::CMatrix4<float>& view)
    {
        const auto& particles = context.particles;
        const video::SVertexStream* outPosition = out.getStream(video::EVA_POSITION);
        const video::SVertexStream* inPosition = templateStreams.getStream(video::EVA_POSITION);
        if (particles.empty() || outPosition == out.getStreamsEnd() || !outPosition->Buffer ||
            inPosition == templateStreams.getStreamsEnd() || !inPosition->Buffer)
            return;
        const std::uint32_t stride = outPosition->Stride;
        const std::uint32_t vertices = templateStreams.getVertexCount();
        // Worked out in 64 bits, so the size test cannot be fooled by a product that wraps round:
        // 32 bytes · 4 vertices · 16,384 particles is 2,097,152.
        const std::uint64_t perParticle = std::uint64_t(stride) * vertices;
        const std::uint64_t total = perParticle * particles.size();
        video::IBuffer& outBuffer = *outPosition->Buffer;
        const video::IBuffer& inBuffer = *inPosition->Buffer;
        // The template must be laid out as the output is, and both must hold what is copied.
        if (!stride || inPosition->Stride != stride || perParticle > inBuffer.getSize() || total > outBuffer.getSize())
            return;
        unsigned char* dst = static_cast<unsigned char*>(outBuffer.map(video::EBMA_WRITE));
        if (!dst)
            return;
        const unsigned char* src = static_cast<const unsigned char*>(inBuffer.map(video::EBRMA_READ));
        if (!src)
        {
            // The output is already mapped at this point, so it has to be released before giving
            // up.
            outBuffer.unmap();
            return;
        }
        // The full copy must come before the rewrites: attributes that no baker touches, such as
        // texture coordinates, get their values here, and bakeMeshes reads its starting positions
        // from these copies.
        for (std::size_t i = 0; i < particles.size(); ++i)
            std::memcpy(dst + i * perParticle, src, perParticle);
        // The bakers work on the copies alone, so the template can be released first.
        inBuffer.unmap();
        if constexpr (std::is_same_v<PositionBaker, PSBillboardPositionBaker<P>>)
            bakeBillboards(context, out, dst, stride, vertices, view);
        else
            bakeMeshes(context, out, dst, stride, vertices);
        outBuffer.unmap();
    }

    // Builds one pair of quad axes for the whole system and then places four corners round each
    // particle. Velocity alignment and spin may replace or turn the pair for a single particle.
    static void bakeBillboards(IParticleContext<P>& context, const video::CVertexStreams& out, unsigned char* dst,
                               std::uint32_t stride, std::uint32_t vertices, const core::CMatrix4<float>& V)
    {
        const std::int64_t positionAt = detail::attributeOffset(out, video::EVA_POSITION);
        const std::int64_t normalAt = detail::attributeOffset(out, video::EVA_NORMAL);
        const std::int64_t colorAt = detail::attributeOffset(out, video::EVA_COLOR0);
        const pVec U(V[1], V[5], V[9]);
        const pVec F(V[2], V[6], V[10]);
        // L points against F; it gives the right axis its direction and is also written as the
        // normal of every vertex.
        const pVec L = -F;
        // With both locks set, the context's axes are used exactly as given, length included, and
        // the view does not turn the quad.
        pVec R = context.rightAxis, Pu = context.upAxis;
        if (!(context.lockRightAxis && context.lockUpAxis))
        {
            // The axes have length one half, so the corners lie half a unit to each side and a
            // particle of size 1 gives a quad one unit wide.
            R = detail::normalizedCopy(U.crossProduct(L)) * 0.5f;
            Pu = detail::normalizedCopy(U) * 0.5f;
            // Taken before either lock changes the axes, because both locks use it to rebuild the
            // free axis at right angles to the locked one.
            const pVec N = Pu.crossProduct(R);
            if (context.lockRightAxis)
            {
                // Projecting on the locked axis keeps its line but picks the sense nearer the
                // view's right. With rightAxis (0.5, 0, 0) and R (-0.4, 0, 0.3), the dot product
                // is -0.2 and the result is (-0.5, 0, 0).
                R = detail::normalizedCopy(context.rightAxis * R.dotProduct(context.rightAxis)) * 0.5f;
                Pu = detail::normalizedCopy(R.crossProduct(N)) * 0.5f;
            }
            if (context.lockUpAxis)
            {
                // The same for the up axis; the crossed order N × Pu keeps the right axis on its
                // original side.
                Pu = detail::normalizedCopy(context.upAxis * Pu.dotProduct(context.upAxis)) * 0.5f;
                R = detail::normalizedCopy(N.crossProduct(Pu)) * 0.5f;
            }
        }
        const video::SColor white(255, 255, 255, 255);
        const auto& particles = context.particles;
        for (std::size_t i = 0; i < particles.size(); ++i)
        {
            const P& p = particles[i];
            // initPColor gives these two values only when a track is set. Particles with both at 0
            // are drawn white, whatever their colour field holds.
            const video::SColor colour = p.animOffset != 0 || p.animLength != 0 ? p.color : white;
            pVec r = R, up = Pu;
            // Overrides the locks as well: up follows the velocity, and right is at right angles
            // to both it and L, so the quad swings round its line of flight to face the view.
            if (context.alignToVelocity)
            {
                up = detail::normalizedCopy(p.velocity) * 0.5f;
                r = detail::normalizedCopy(up.crossProduct(L)) * 0.5f;
            }
            if (p.spinAngle > 0)
            {
                // The turn is about the view's own axis, which keeps the quad facing the camera.
                // Of the spin axis only the sign of X counts here: it picks the sense of rotation.
                const core::CMatrix4<float> turn = detail::rotation(p.spinAxis.X > 0 ? -F : F, p.spinAngle);
                r = linearPart(turn, r);
                up = linearPart(turn, up);
            }
            // For r = (0.5, 0, 0) and up = (0, 0.5, 0) the order is top left, bottom left, bottom
            // right, top right. The template's vertices must follow it, or the copied texture
            // coordinates land on the wrong corners.
            const pVec corners[4] = {up - r, -up - r, r - up, up + r};
            for (std::uint32_t k = 0; k < vertices; ++k)
            {
                unsigned char* vertex = dst + (i * vertices + k) * stride;
                // The modulo keeps the corner index in range for a template with more than four
                // vertices, which then repeats the same corners.
                if (positionAt >= 0)
                    detail::storeVector(vertex + positionAt, p.position + corners[k % 4] * p.size);
                if (normalAt >= 0)
                    detail::storeVector(vertex + normalAt, L);
                // The colour goes in as the raw bytes of SColor, so the output's colour attribute
                // must have that layout.
                if (colorAt >= 0)
                    std::memcpy(vertex + colorAt, &colour, sizeof colour);
            }
        }
    }

    // Reads each position from the copy in the output and writes the result back in place. It must
    // therefore run once per fresh copy; a second pass would transform the vertices again.
    static void bakeMeshes(IParticleContext<P>& context, const video::CVertexStreams& out, unsigned char* dst,
                           std::uint32_t stride, std::uint32_t vertices)
    {
        const std::int64_t positionAt = detail::attributeOffset(out, video::EVA_POSITION);
        if (positionAt < 0)
            return;
        const core::CMatrix4<float>* worldPtr = context.getWorldMatrixPtr();
        const core::CMatrix4<float> world = worldPtr ? *worldPtr : core::CMatrix4<float>();
        // Particle positions already include the emitter's place, so the matrix's translation is
        // taken off again below. With a translation of (10, 0, 0) and a particle at (12, 0, 0),
        // the mesh origin lands at 12, not 22.
        const pVec worldT(world[12], world[13], world[14]);
        const auto& particles = context.particles;
        for (std::size_t i = 0; i < particles.size(); ++i)
        {
            const P& p = particles[i];
            const pVec v = detail::normalizedCopy(p.velocity);
            // This axis is Z × v, so the rotation carries the mesh's Z axis on to the velocity:
            // for v = (1, 0, 0) it is (0, 1, 0) with a quarter turn.
            const pVec k = detail::normalizedCopy(pVec(-v.Y, v.X, 0));
            // Rounding can leave a normalised component just outside -1 to 1, where acos returns
            // NaN; the clamp prevents that.
            const core::CMatrix4<float> rot = detail::rotation(k, std::acos(std::clamp(v.Z, -1.0f, 1.0f)));
            // An axis with positive X is negated, which reverses the turn, in line with the sign
            // rule of the billboards.
            const core::CMatrix4<float> spin = p.spinAngle > 0
                                                   ? detail::rotation(p.spinAxis.X > 0 ? -p.spinAxis : p.spinAxis,
                                                                      p.spinAngle)
                                                   : core::CMatrix4<float>();
            for (std::uint32_t n = 0; n < vertices; ++n)
            {
                unsigned char* at = dst + (i * vertices + n) * stride + positionAt;
                const pVec x = detail::loadVector(at);
                // Spin comes first, while the vertex is still in the mesh's own space; aiming
                // along the velocity follows, and the world matrix comes last. Another order would
                // spin the mesh about a different axis.
                const pVec turned = linearPart(rot, linearPart(spin, x));
                detail::storeVector(at, fullTransform(world, turned) - worldT + p.position);
            }
        }
    }
};

// Serves both baker sets, meshes as well as billboards. It holds the streams, the settings the
// owner reaches by name, and the marker that decides whether a bake is due.
template <class P, class ShaderParametersBaker, class ColorBaker, class NormalBaker, class PositionBaker,
          class TexCoordsBaker>
class PRenderDataBillboardModel : public virtual IParticleContext<P>
{
public:
    typedef typename IParticleContext<P>::iterator iterator;

    PRenderDataBillboardModel()
    {
        // These members belong to the virtual base, so they are assigned in the body; an
        // initialiser list cannot name them. The default axes have length one half, matching the
        // ones the baker computes.
        this->lockRightAxis = false;
        this->rightAxis = pVec(0.5f, 0, 0);
        this->lockUpAxis = false;
        this->upAxis = pVec(0, 0.5f, 0);
        this->alignToVelocity = false;
        this->registerParameter("AllocateBuffer", &AllocateBuffer);
        this->registerParameter("RenderMesh", &RenderMesh);
        this->registerParameter("OutIndexBuffer", &OutIndexBuffer);
        this->registerParameter("RenderMaterial", &RenderMaterial);
        this->registerParameter("RenderBuffer", &RenderBuffer);
        this->registerParameter("RBufferSizeNeeded", &RBufferSizeNeeded);
        this->registerParameter("ViewMatrix", &ViewMatrix);
        this->registerParameter("BBox", &BBox);
    }
    ~PRenderDataBillboardModel() override
    {
        // Done in the destructor body, while the streams that lead to the buffer still exist.
        releaseOwnedBuffer();
        OutIndexBuffer = nullptr;
        RenderMaterial = nullptr;
    }

    // Several requests with the same frame number share one bake until the next update. The number
    // -1 is kept as the "stale" marker, so callers must not pass it as a frame.
    PRenderData* getRenderData(int frame) override
    {
        if (frame != lastBakedFrame)
        {
            bake();
            lastBakedFrame = frame;
        }
        const std::uint64_t count = this->particles.size();
        const std::uint32_t vertices = RenderMesh && RenderMesh->getVertexStreams()
                                           ? RenderMesh->getVertexStreams()->getVertexCount()
                                           : 0;
        const std::uint32_t indices = RenderMesh ? RenderMesh->getPrimitiveStream().getIndexCount() : 0;
        // Multiplied in 64 bits and capped at the 32-bit limit. For 100 particles of 4 vertices
        // and 6 indices the totals are 400 and 600.
        const std::uint64_t vertexTotal = std::min<std::uint64_t>(count * vertices, 0xFFFFFFFFu);
        if (renderData.streams)
            renderData.streams->setVertexCount(static_cast<std::uint32_t>(vertexTotal));
        renderData.primitives.setVertexEnd(static_cast<std::uint32_t>(vertexTotal));
        renderData.primitives.setIndexCount(static_cast<std::uint32_t>(std::min<std::uint64_t>(count * indices, 0xFFFFFFFFu)));
        // Points at a member: the caller must not free it, and the next call rewrites its counts.
        return &renderData;
    }
    const boost::intrusive_ptr<video::CVertexStreams>& getRenderVertexStreams() override { return renderData.streams; }
    std::uint32_t getRenderBufferSizeNeeded() const override { return RBufferSizeNeeded; }
    // Puts the output in memory supplied by the caller; null changes nothing. That memory must
    // outlive the baking into it.
    void setRenderBuffer(void* memory, unsigned int bytes) override
    {
        if (!memory)
            return;
        // Must come before AllocateBuffer is cleared, because the release tests that flag. Once it
        // is false, releaseOwnedBuffer leaves the caller's memory alone.
        releaseOwnedBuffer();
        if (video::IBuffer* buffer = outputBuffer())
            buffer->reset(bytes, memory, false);
        RenderBuffer = memory;
        outsideBytes = bytes;
        AllocateBuffer = false;
    }

    void initPRenderDataModel() override
    {
        // Mesh and material must both be set by name before this runs; otherwise the earlier
        // set-up stays as it was.
        if (!RenderMesh || !RenderMaterial)
            return;
        renderData.setRenderDataInfo(RenderMesh, nullptr);
        renderData.primitives.setIndexType(video::EIT_16BIT);
        // The ranges start empty; getRenderData sets the real counts after each update.
        renderData.primitives.setIndexCount(0);
        renderData.primitives.setVertexStart(0);
        renderData.primitives.setVertexEnd(0);
        // The cap belongs to the generation model and is found by name, so it must be registered
        // as a 32-bit integer. No such setting, 0 or a negative value all give a needed size of 0.
        const std::int32_t* cap = static_cast<const std::int32_t*>(this->getParameter("MaxParticles"));
        // A cap of 100 at 128 bytes per particle asks the owner for 12,800 bytes.
        const std::uint64_t needed = std::uint64_t(cap && *cap > 0 ? *cap : 0) * renderData.bytesPerParticle;
        RBufferSizeNeeded = static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
        renderData.primitives.setIndexBuffer(OutIndexBuffer);
        const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = RenderMaterial->getMaterialRenderer();
        diffuseColorParameter = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR)
                                         : video::CMaterialRenderer::NoParameter;
    }
    void initPRenderData(iterator, iterator) override {}
    void applyPRenderData(iterator first, iterator last) override
    {
        const pVec eye(ViewMatrix[12], ViewMatrix[13], ViewMatrix[14]);
        // An empty range leaves this zero-sized box at the origin.
        BBox = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
        for (iterator it = first; it != last; ++it)
        {
            // The squared distance gives the same order as the distance and saves a root:
            // particles 3 and 4 away get keys 9 and 16, and the second is drawn first.
            it->sortKey = (eye - it->position).getLengthSQ();
            BBox.addInternalPoint(it->position);
        }
        // Farther first. A key that is no number (a particle at a non-finite position) compares
        // neither farther nor nearer than any other, which is no strict weak order: std::sort
        // would scramble the others and may walk past the range. Such keys come after every
        // number, among themselves in no order.
        std::sort(first, last, [](const P& a, const P& b) {
            // With a = NaN and b = 1 both halves are false; swapped, the second half is true. So
            // the number goes first, and two NaN keys count as equal.
            return a.sortKey > b.sortKey || (std::isnan(b.sortKey) && !std::isnan(a.sortKey));
        });
        // The sort has changed which particle owns which copy, so the next request must bake even
        // if its frame number is the same. Elements have also moved: an iterator to one particle
        // now names another.
        lastBakedFrame = -1;
    }

    // How many times the output was baked (each bake counts).
    std::uint32_t getBakeCount() const { return bakeCount; }

    bool AllocateBuffer = true;
    // A borrowed pointer, read again at every bake and every count, so the mesh must outlive its
    // use here.
    scene::CMeshBuffer* RenderMesh = nullptr;
    boost::intrusive_ptr<video::IBuffer> OutIndexBuffer;
    boost::intrusive_ptr<video::CMaterial> RenderMaterial;
    void* RenderBuffer = nullptr;
    std::uint32_t RBufferSizeNeeded = 0;
    // Used twice, for the sort in the update and for the quad axes in the bake, so the owner must
    // set it before both.
    core::CMatrix4<float> ViewMatrix;
    core::aabbox3d<float> BBox = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);

private:
    void bake()
    {
        // Counted before the checks, so a request without a mesh or streams adds one too.
        ++bakeCount;
        if (!RenderMesh || !RenderMesh->getVertexStreams() || !renderData.streams)
            return;
        CParticleSystemBaker<P, ColorBaker, PositionBaker>::bake(*this, *RenderMesh->getVertexStreams(),
                                                                 *renderData.streams, ViewMatrix);
    }
    // Returns a plain pointer that the streams keep alive, or null before they exist; callers
    // should use it at once and not store it.
    video::IBuffer* outputBuffer() const
    {
        if (!renderData.streams)
            return nullptr;
        const video::SVertexStream* s = renderData.streams->getStream(video::EVA_POSITION);
        return s != renderData.streams->getStreamsEnd() ? s->Buffer.get() : nullptr;
    }
    void releaseOwnedBuffer()
    {
        // Acts only while the model is in charge of its memory and a buffer pointer has been set.
        if (AllocateBuffer && RenderBuffer)
            if (video::IBuffer* buffer = outputBuffer())
                buffer->reset(0, nullptr, true);
    }

    std::uint16_t diffuseColorParameter = video::CMaterialRenderer::NoParameter;
    PRenderData renderData;
    std::uint32_t outsideBytes = 0;
    int lastBakedFrame = -1;
    std::uint32_t bakeCount = 0;
};

// Camera-facing quads: the position tag here is the one that selects bakeBillboards.
template <class P>
using PRenderDataBillboardSet =
    PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSBillboardColorBaker<P>, PSBillboardNormalBaker<P>,
                              PSBillboardPositionBaker<P>, PSBillboardTexCoordsBaker<P>>;
// One mesh copy per particle: its position tag differs from the billboard one, so the bake takes
// the bakeMeshes branch.
template <class P>
using PRenderDataGenericSet =
    PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSNullColorBaker<P>, PSGenericNormalBaker<P>,
                              PSGenericPositionBaker<P>, PSGenericTexCoordsBaker<P>>;

} // namespace ps
} // namespace korin
