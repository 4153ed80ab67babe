/*
 * Builds a base mesh and its morph targets from a controller, then writes the weighted sum of
 * their positions and normals into output buffers. The base is Targets[0] and target k is
 * Targets[k + 1]. After construction, init gives the outputs their streams,
 * onPrepareBufferForRendering obtains vertex storage and calls morph, and releaseProcessBuffer
 * hands lent storage back. The ready state and DirtyFlags decide whether the registration step
 * blends again. morph opens up to four sources at a time and passes them to blendVertices, which
 * sums packed arrays in one loop or falls back to one pass per source.
 */
#include "engine/collada/CMorphingMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CVectorView.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace collada {

namespace {

// The two attributes the blend writes. Its complement selects the streams that the outputs share
// with the base.
constexpr std::uint32_t PositionNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// Morphs built on morphs: deeper chains are refused like cycles.
constexpr std::size_t MaxSourceDepth = 16;

// The morph controllers whose meshes are being built, innermost last (main thread only).
std::vector<const SController*>& controllersInConstruction()
{
    // Works as a stack: a constructor pushes its controller before building its source and pops it
    // afterwards, so a nested constructor sees every morph that is waiting for it.
    static std::vector<const SController*> building;
    return building;
}

const char* text(const Text& t) { return t ? t.get() : ""; }

using detail::CVectorView;

// Gives null when the buffer, its streams, the attribute or the attribute's storage is absent. An
// output whose storage has not been attached therefore looks the same as one without the
// attribute, and morph leaves it alone.
const video::SVertexStream* streamOf(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer,
                                     video::E_VERTEX_ATTRIBUTE attribute)
{
    if (!buffer || !buffer->getVertexStreams())
        return nullptr;
    const video::CVertexStreams& streams = *buffer->getVertexStreams();
    const video::SVertexStream* stream = streams.getStream(attribute);
    return stream != streams.getStreamsEnd() && stream->Buffer ? stream : nullptr;
}

} // namespace

// Data is read as a morph record only when Kind says so; for another kind Morph stays null, and
// the mesh keeps no targets and no buffers.
CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, SController& controller,
                             CRootSceneNode* root)
    : IMesh(database, text(controller.Id)), Morph(controller.Kind == ECT_MORPH ? static_cast<SMorph*>(controller.Data.get()) : nullptr),
      Root(root)
{
    if (!Morph)
        return;
    std::vector<const SController*>& building = controllersInConstruction();
    // A morph whose source is itself would otherwise recurse without end: the nested constructor
    // finds the same controller in the list and stops. The depth limit works alike, so with 16
    // morphs under construction a 17th is refused.
    if (std::find(building.begin(), building.end(), &controller) != building.end() ||
        building.size() >= MaxSourceDepth)
    {
        os::Printer::logf(ELL_ERROR, "morph %s refused: its source leads back to it", UID);
        return;
    }
    building.push_back(&controller);
    // The count is signed in the record; a negative one reserves room for the base only and makes
    // the target loop below run zero times.
    const std::int32_t targets = Morph->Targets.size();
    Targets.reserve(static_cast<std::size_t>(targets > 0 ? targets : 0) + 1);
    // Skips the URL's first character, so "#body" looks up "body". A null or empty URL becomes an
    // empty name, which avoids stepping past the terminator.
    const char* source = Morph->SourceUrl && Morph->SourceUrl.get()[0] ? Morph->SourceUrl.get() + 1 : "";
    boost::intrusive_ptr<IMesh> base = Database.constructGeometry(driver, source);
    // The source may be a geometry or another controller, so a morph can rest on a skin or on a
    // further morph. This call is what can re-enter the constructor.
    if (!base)
        base = Database.constructController(driver, source, root);
    // Must come before the return below, or a source that was not found would leave this
    // controller listed and later attempts to build it would be refused as a cycle.
    building.pop_back();
    if (!base)
    {
        os::Printer::logf(ELL_ERROR, "morph %s: source \"%s\" not found, the mesh stays empty", UID, source);
        return;
    }
    Targets.push_back(STarget{base, 1.0f});
    for (std::int32_t k = 0; k < targets; ++k)
    {
        SGeometry* geometry = Morph->Targets[k].Geometry.get();
        // Without a weight array every target starts at 0, so the mesh shows the plain base until
        // something writes through getWeight.
        const float weight = Morph->Weights ? Morph->Weights[k] : 0.0f;
        // A missing target keeps its place so that weight k stays target k's.
        Targets.push_back(STarget{geometry ? Database.constructGeometry(driver, geometry) : nullptr, weight});
    }
    // Only the slots are made here, one per base buffer; init fills in the mesh buffers. This runs
    // after the base is stored, so a mesh with output slots has a Targets[0].
    Output.Buffers.resize(base->getMeshBufferCount());
}

CMorphingMesh::~CMorphingMesh()
{
    // Root is null when forgetRoot was called, in which case there is no list left to leave.
    if (Root)
        Root->removeMorphingMesh(this);
}

void CMorphingMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    // Also covers the mesh without a base: it has no output slots, so Targets[0] is not touched.
    if (i >= Output.count())
        return;
    Targets[0].Mesh->setMaterial(i, material, map);
    Output.set(i, material, map);
}

// The box is the base's own and does not grow with the targets' weights. A mesh without a base
// reports a cube from -1 to 1.
const core::aabbox3d<float>& CMorphingMesh::getBoundingBox() const
{
    static const core::aabbox3d<float> Unit(-1, -1, -1, 1, 1, 1);
    return Targets.empty() ? Unit : Targets[0].Mesh->getBoundingBox();
}

void CMorphingMesh::init(video::IVideoDriver* driver, bool keepProcessBuffers)
{
    if (Targets.empty())
        return;
    IMesh& base = *Targets[0].Mesh;
    // The base goes first because its streams, vertex count and attribute mask are copied below.
    base.init(driver, keepProcessBuffers);
    for (std::uint32_t i = 0; i < Output.count(); ++i)
    {
        const boost::intrusive_ptr<scene::CMeshBuffer> source = base.getMeshBuffer(i);
        if (!source || !source->getVertexStreams())
            continue;
        const video::CVertexStreams& from = *source->getVertexStreams();
        // A repeated init keeps the mesh buffer it made earlier and only refreshes its streams, so
        // pointers to that buffer stay good.
        if (!Output.Buffers[i].Buffer)
        {
            boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(from.getAttributeMask());
            if (!streams)
                continue;
            Output.Buffers[i].Buffer = new scene::CMeshBuffer(streams, source->getPrimitiveStream(), 1);
        }
        scene::CMeshBuffer& output = *Output.Buffers[i].Buffer;
        video::CVertexStreams& streams = *output.getVertexStreams();
        const video::CPrimitiveStream& primitives = output.getPrimitiveStream();
        // Counted as the base counts its vertices; the drawn range sizes the blend's storage.
        streams.setVertexCount(from.getVertexCount());
        // Shares every stream except Position and Normal. Sharing those too would make the blend
        // write over the base's own vertices.
        streams.setStreams(from, ~PositionNormal, 0, true);
        // Declares three floats per position with no storage yet. Until the driver attaches some,
        // streamOf returns null for this stream and morph does nothing.
        streams.setStream(video::EVA_POSITION,
                          video::SVertexStream(nullptr, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0));
        if (streams.getAttributeMask() & video::EVAM_NORMAL)
            streams.setStream(video::EVA_NORMAL,
                              video::SVertexStream(nullptr, 0, video::EVA_NORMAL, video::EVAVT_FLOAT, 3, 0));
        // No storage is taken in this mode: the buffer stays not ready, so registration skips it
        // and the draw step borrows scratch storage instead. Otherwise the driver is asked for
        // storage here and the buffer is marked ready for registration to blend into.
        if (keepProcessBuffers)
        {
            setReady(i, false);
            continue;
        }
        if (driver)
            driver->getProcessBuffer(video::EPBT_BINDING, primitives.getVertexStart(), primitives.getVertexEnd(),
                                     PositionNormal & streams.getAttributeMask(), output.getVertexStreams(),
                                     output.getDriverBindingSlot(), true);
        setReady(i, true);
    }
}

// Limits the lent storage to what will be read. With both streams present and a shader that reads
// only positions, the result is the Position bit alone. Without a usable material, technique or
// shader it falls back to both streams where present, and without an output buffer it is 0.
std::uint32_t CMorphingMesh::drawnAttributes(std::uint32_t i) const
{
    const boost::intrusive_ptr<scene::CMeshBuffer>& output = Output.Buffers[i].Buffer;
    const std::uint32_t present = output ? output->getVertexStreams()->getAttributeMask() & PositionNormal : 0;
    const video::CMaterial* material = Output.Buffers[i].Material.get();
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    // 0xFF stands for no material; the renderer test below already rejects that case. Only pass 0
    // of the technique is consulted.
    const std::uint8_t t = material ? material->getTechnique() : 0xFF;
    if (!renderer || t >= renderer->getTechniqueCount() || !renderer->getTechnique(t).passCount)
        return present;
    // What the pass's shader reads of the two (none: nothing to blend for it).
    const video::IShader* shader = renderer->getPass(t, 0).shader.get();
    return shader ? shader->getVertexAttributeMask() & present : present;
}

std::uint32_t CMorphingMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                         std::uint32_t i)
{
    if (Targets.empty() || i >= Output.count())
        return video::EDAR_NOTHING;
    // The base prepares its buffer first, since it may itself be a skin or a morph whose vertices
    // must be up to date before they are blended.
    const std::uint32_t result = Targets[0].Mesh->onPrepareBufferForRendering(step, driver, i);
    if (step == EPBS_REGISTRATION)
    {
        // Blends a ready buffer only when setDirty has marked it since its last blend. DirtyFlags
        // has one bit per buffer and 32 bits in all, and the index test keeps the shift within
        // that width.
        if (i < 32 && isReady(i) && (DirtyFlags >> i & 1u))
        {
            morph(i);
            DirtyFlags &= ~(1u << i);
        }
        return result;
    }
    scene::CMeshBuffer* output = Output.Buffers[i].Buffer.get();
    if (!output || !driver)
        return video::EDAR_NOTHING;
    const video::CPrimitiveStream& primitives = output->getPrimitiveStream();
    // Asks for storage for the drawn vertex range only. Outside registration the blend runs on
    // every successful request, whatever DirtyFlags says, because scratch storage does not carry
    // over the earlier result.
    const std::uint32_t lent =
        driver->getProcessBuffer(video::EPBT_SCRATCH, primitives.getVertexStart(), primitives.getVertexEnd(),
                                 drawnAttributes(i), output->getVertexStreams(), output->getDriverBindingSlot(), false);
    if (lent & video::EDAR_OK)
    {
        setReady(i, true);
        morph(i);
    }
    return lent;
}

// Returns the range that the draw step borrowed and clears the ready state, so that a later
// registration does not blend into storage the mesh no longer holds.
void CMorphingMesh::releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t i)
{
    if (i >= Output.count() || !Output.Buffers[i].Buffer || !driver)
        return;
    scene::CMeshBuffer& output = *Output.Buffers[i].Buffer;
    driver->releaseProcessBuffer(video::EPBT_SCRATCH, output.getVertexStreams(),
                                 output.getPrimitiveStream().getVertexStart(), drawnAttributes(i), nullptr);
    setReady(i, false);
}

// Sums the contributing targets over the drawn vertex range. The first one that contributes
// overwrites the output and the others add to it, so the output needs no clearing beforehand.
void CMorphingMesh::morph(std::uint32_t i)
{
    if (Targets.empty() || i >= Output.count() || !Output.Buffers[i].Buffer)
        return;
    const boost::intrusive_ptr<scene::CMeshBuffer> base = Targets[0].Mesh->getMeshBuffer(i);
    if (!base)
        return;
    const std::uint32_t first = base->getPrimitiveStream().getVertexStart();
    const std::uint32_t end = base->getPrimitiveStream().getVertexEnd();
    if (first >= end)
        return;
    const std::uint32_t count = end - first;

    // Method 0 makes the weights sum to 1: targets at 0.25 and 0.5 leave the base 0.25. Any other
    // method keeps the base at 1 and adds the targets on top. Starting from 1 each time keeps
    // earlier frames from accumulating.
    Targets[0].Weight = 1.0f;
    if (Morph->Method == 0 && Targets.size() >= 2)
        for (std::size_t j = 1; j < Targets.size(); ++j)
            Targets[0].Weight -= Targets[j].Weight;

    const boost::intrusive_ptr<scene::CMeshBuffer>& output = Output.Buffers[i].Buffer;
    CVectorView outPositions, outNormals;
    if (!outPositions.open(streamOf(output, video::EVA_POSITION), first, end, true))
        return;
    const video::SVertexStream* outNormalStream = streamOf(output, video::EVA_NORMAL);
    // The targets are blended in groups held open together: each pass then reads every array of
    // the group once, instead of reading and writing the whole output once per target.
    constexpr std::size_t Group = 4;
    CVectorView positions[Group], sourceNormals[Group];
    float weights[Group];
    bool withNormals[Group];
    std::size_t held = 0;
    // Settled once, by the first target blended: normals are written only if that target has them
    // and the output's normal stream can be opened.
    bool normals = false;
    bool started = false;
    // Whether the group held begins with the first target blended (which sets rather than adds).
    bool setting = false;
    // Blends the held group, closes its views and empties it. With nothing held it returns at
    // once, so the final call is harmless after a full group.
    const auto flush = [&] {
        if (held == 0)
            return;
        // Blending all positions and then all normals equals the target-by-target order only if
        // neither stream's writes can change what the other reads.
        if (streamsApart(outPositions, normals ? &outNormals : nullptr, positions, sourceNormals, withNormals, held,
                         count))
        {
            SWeightedSource from[Group];
            for (std::size_t e = 0; e < held; ++e)
                from[e] = {positions[e].Data, positions[e].Stride, weights[e]};
            blendVertices(outPositions.Data, outPositions.Stride, from, static_cast<std::uint32_t>(held), setting, count);
            if (normals)
            {
                // Packs the sources that have normals to the front: held entries with, without and
                // with normals give n = 2. When setting, entry 0 is sure to have them, because
                // normals was derived from it, so the right source does the overwriting.
                std::uint32_t n = 0;
                for (std::size_t e = 0; e < held; ++e)
                    if (withNormals[e])
                        from[n++] = {sourceNormals[e].Data, sourceNormals[e].Stride, weights[e]};
                blendVertices(outNormals.Data, outNormals.Stride, from, n, setting, count);
            }
        }
        else
            // Streams that overlap one another are written in the order of one target at a time.
            for (std::size_t e = 0; e < held; ++e)
            {
                if (setting && e == 0)
                {
                    setWeightedVertex(outPositions.Data, outPositions.Stride, positions[e].Data, positions[e].Stride,
                                      weights[e], count);
                    if (normals)
                        setWeightedVertex(outNormals.Data, outNormals.Stride, sourceNormals[e].Data,
                                          sourceNormals[e].Stride, weights[e], count);
                    continue;
                }
                addWeightedVertex(outPositions.Data, outPositions.Stride, positions[e].Data, positions[e].Stride,
                                  weights[e], count);
                if (normals && withNormals[e])
                    addWeightedVertex(outNormals.Data, outNormals.Stride, sourceNormals[e].Data, sourceNormals[e].Stride,
                                      weights[e], count);
            }
        for (std::size_t e = 0; e < held; ++e)
        {
            positions[e].close();
            sourceNormals[e].close();
        }
        held = 0;
        setting = false;
    };
    for (std::size_t j = 0; j < Targets.size(); ++j)
    {
        const float w = Targets[j].Weight;
        // The first contributor needs a weight above 0.000001 in size, since it sets the output
        // and a weight of 0 would write nothing. Later ones are skipped only at exactly 0. With a
        // base weight of 0 and a target at 0.3, that target does the setting.
        if (!started ? std::fabs(w) <= 0.000001f : w == 0.0f)
            continue;
        // A missing target, or one with fewer vertices than the range, adds nothing.
        const boost::intrusive_ptr<scene::CMeshBuffer> source =
            Targets[j].Mesh ? Targets[j].Mesh->getMeshBuffer(i) : nullptr;
        if (!positions[held].open(streamOf(source, video::EVA_POSITION), first, end, false))
            continue;
        // A target without normals still contributes its positions; the flag keeps it out of the
        // normal sum.
        withNormals[held] = sourceNormals[held].open(streamOf(source, video::EVA_NORMAL), first, end, false);
        weights[held] = w;
        if (!started)
        {
            normals = withNormals[held] && outNormals.open(outNormalStream, first, end, true);
            started = true;
            setting = true;
        }
        // Six contributing targets make a group of four, flushed here, and a group of two, flushed
        // after the loop. Only the first group sets.
        if (++held == Group)
            flush();
    }
    flush();
}

namespace {

// Both arrays packed (three floats a vertex), aligned for floats, and not overlapping.
bool packedApart(const unsigned char* d, const unsigned char* s, std::uint32_t dstStride, std::uint32_t srcStride,
                 std::uint32_t count)
{
    const std::uintptr_t bytes = std::uintptr_t(count) * 12;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(d), from = reinterpret_cast<std::uintptr_t>(s);
    // Ranges that merely touch count as apart: ten vertices take 120 bytes, so a source starting
    // 120 bytes after the destination passes. Identical addresses do not.
    return dstStride == 12 && srcStride == 12 && to % alignof(float) == 0 && from % alignof(float) == 0 &&
           (to + bytes <= from || from + bytes <= to);
}

// The bytes a view of `count` three-float vectors covers.
struct SSpan
{
    std::uintptr_t From, To;
};
// The last vector ends after its 12 bytes, not after a full stride: three vectors at stride 32
// cover 2 * 32 + 12 = 76 bytes. The count must be at least 1, or the subtraction wraps; morph
// returns early on an empty range.
SSpan span(const void* data, std::uint32_t stride, std::uint32_t count)
{
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(data);
    return {from, from + std::uintptr_t(count - 1) * stride + 12};
}
// Compares whole extents, gaps included. Positions and normals interleaved in one buffer therefore
// count as overlapping, although no byte belongs to both.
bool apart(SSpan a, SSpan b) { return a.To <= b.From || b.To <= a.From; }

// dst := w × src (or dst + w × src) over packed arrays, up to four sources a pass, each sum in
// source order as the one-source passes make it. A weight of 1 that sets copies the values.
template <int N, bool Set, bool Copy>
void sumPacked(float* __restrict out, const CMorphingMesh::SWeightedSource* sources, std::size_t n)
{
    // Slots beyond N fall back to source 0, so the array is not read past its end; those pointers
    // go unused. The restrict promise relies on blendVertices having checked each source against
    // the destination.
    const float* __restrict a = static_cast<const float*>(sources[0].Data);
    const float* __restrict b = static_cast<const float*>(sources[N > 1 ? 1 : 0].Data);
    const float* __restrict c = static_cast<const float*>(sources[N > 2 ? 2 : 0].Data);
    const float* __restrict d = static_cast<const float*>(sources[N > 3 ? 3 : 0].Data);
    const float wa = sources[0].Weight, wb = sources[N > 1 ? 1 : 0].Weight, wc = sources[N > 2 ? 2 : 0].Weight,
                wd = sources[N > 3 ? 3 : 0].Weight;
    // Each sum is built in a local and stored once, so the output is read at most once and written
    // once per value however many sources there are.
    for (std::size_t k = 0; k < n; ++k)
    {
        float v;
        if constexpr (!Set)
            v = out[k] + wa * a[k];
        else if constexpr (Copy)
            v = a[k];
        else
            v = wa * a[k];
        if constexpr (N > 1)
            v += wb * b[k];
        if constexpr (N > 2)
            v += wc * c[k];
        if constexpr (N > 3)
            v += wd * d[k];
        out[k] = v;
    }
}

// Turns the run-time count of 1 to 4 into a template argument, which keeps the tests on the number
// of sources out of the inner loop.
template <bool Set, bool Copy>
void sumPacked(float* out, const CMorphingMesh::SWeightedSource* sources, std::uint32_t m, std::size_t n)
{
    switch (m)
    {
    case 1:
        return sumPacked<1, Set, Copy>(out, sources, n);
    case 2:
        return sumPacked<2, Set, Copy>(out, sources, n);
    case 3:
        return sumPacked<3, Set, Copy>(out, sources, n);
    default:
        return sumPacked<4, Set, Copy>(out, sources, n);
    }
}

} // namespace

bool CMorphingMesh::streamsApart(const CVectorView& outPositions, const CVectorView* outNormals,
                                 const CVectorView* positions, const CVectorView* normals, const bool* withNormals,
                                 std::size_t n, std::uint32_t count)
{
    // With positions alone there is no second stream whose order could matter. Overlap between a
    // source and its own output is left to blendVertices, which tests for it.
    if (!outNormals)
        return true;
    const SSpan p = span(outPositions.Data, outPositions.Stride, count);
    const SSpan q = span(outNormals->Data, outNormals->Stride, count);
    if (!apart(p, q))
        return false;
    for (std::size_t e = 0; e < n; ++e)
        if (!apart(span(positions[e].Data, positions[e].Stride, count), q) ||
            (withNormals[e] && !apart(span(normals[e].Data, normals[e].Stride, count), p)))
            return false;
    return true;
}

void CMorphingMesh::blendVertices(void* dst, std::uint32_t dstStride, const SWeightedSource* sources, std::uint32_t n,
                                  bool set, std::uint32_t count)
{
    if (n == 0 || count == 0)
        return;
    // A first weight of 0 sets nothing: the others add to what dst holds.
    bool packed = !(set && sources[0].Weight == 0.0f);
    // One source that is strided, misaligned or overlapping the destination sends the whole call
    // to the one-source passes.
    for (std::uint32_t e = 0; e < n && packed; ++e)
        packed = packedApart(static_cast<const unsigned char*>(dst), static_cast<const unsigned char*>(sources[e].Data),
                             dstStride, sources[e].Stride, count);
    if (!packed)
    {
        for (std::uint32_t e = 0; e < n; ++e)
            if (set && e == 0)
                setWeightedVertex(dst, dstStride, sources[e].Data, sources[e].Stride, sources[e].Weight, count);
            else
                addWeightedVertex(dst, dstStride, sources[e].Data, sources[e].Stride, sources[e].Weight, count);
        return;
    }
    float* out = static_cast<float*>(dst);
    const std::size_t values = std::size_t(count) * 3;
    for (std::uint32_t e = 0; e < n; e += 4)
    {
        // Six sources give passes of 4 and 2. Only the pass at e = 0 may set; the second must add,
        // or it would discard the first four.
        const std::uint32_t m = std::min<std::uint32_t>(4, n - e);
        if (!set || e > 0)
            sumPacked<false, false>(out, sources + e, m, values);
        else if (sources[0].Weight == 1.0f)
            sumPacked<true, true>(out, sources, m, values);
        else
            sumPacked<true, false>(out, sources, m, values);
    }
}

void CMorphingMesh::setWeightedVertex(void* dst, std::uint32_t dstStride, const void* src, std::uint32_t srcStride,
                                      float weight, std::uint32_t count)
{
    // Leaves dst as it was rather than zeroing it.
    if (weight == 0.0f)
        return;
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // A plain copy suffices here, and memmove allows the two arrays to overlap and needs no float
    // alignment, so this comes before the stricter test below.
    if (weight == 1.0f && dstStride == 12 && srcStride == 12)
    {
        std::memmove(d, s, std::size_t(count) * 12);
        return;
    }
    // Packed positions are one run of floats: a plain loop the compiler vectorises. A product by
    // 1 is exact, so the weight needs no test inside the loop.
    if (packedApart(d, s, dstStride, srcStride, count))
    {
        float* out = reinterpret_cast<float*>(d);
        const float* in = reinterpret_cast<const float*>(s);
        const std::size_t n = std::size_t(count) * 3;
        for (std::size_t k = 0; k < n; ++k)
            out[k] = weight * in[k];
        return;
    }
    // Copies each vector through a local, so any alignment works, and writes just 12 bytes per
    // vertex, leaving the other attributes of an interleaved vertex untouched.
    for (std::uint32_t v = 0; v < count; ++v, d += dstStride, s += srcStride)
    {
        float value[3];
        std::memcpy(value, s, 12);
        if (weight != 1.0f)
            for (float& c : value)
                c *= weight;
        std::memcpy(d, value, 12);
    }
}

void CMorphingMesh::addWeightedVertex(void* dst, std::uint32_t dstStride, const void* src, std::uint32_t srcStride,
                                      float weight, std::uint32_t count)
{
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // The fast loop requires arrays that do not overlap; the loop below handles the rest in vertex
    // order, reading both vectors in full before it writes the sum.
    if (packedApart(d, s, dstStride, srcStride, count))
    {
        float* out = reinterpret_cast<float*>(d);
        const float* in = reinterpret_cast<const float*>(s);
        const std::size_t n = std::size_t(count) * 3;
        for (std::size_t k = 0; k < n; ++k)
            out[k] += weight * in[k];
        return;
    }
    for (std::uint32_t v = 0; v < count; ++v, d += dstStride, s += srcStride)
    {
        float value[3], sum[3];
        std::memcpy(value, s, 12);
        std::memcpy(sum, d, 12);
        for (int c = 0; c < 3; ++c)
            sum[c] += weight == 1.0f ? value[c] : weight * value[c];
        std::memcpy(d, sum, 12);
    }
}

} // namespace collada
} // namespace korin
