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

constexpr std::uint32_t PositionNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// Morphs built on morphs: deeper chains are refused like cycles.
constexpr std::size_t MaxSourceDepth = 16;

// The morph controllers whose meshes are being built, innermost last (main thread only).
std::vector<const SController*>& controllersInConstruction()
{
    static std::vector<const SController*> building;
    return building;
}

const char* text(const Text& t) { return t ? t.get() : ""; }

using detail::CVectorView;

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

CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, SController& controller,
                             CRootSceneNode* root)
    : IMesh(database, text(controller.Id)), Morph(controller.Kind == ECT_MORPH ? static_cast<SMorph*>(controller.Data.get()) : nullptr),
      Root(root)
{
    if (!Morph)
        return;
    std::vector<const SController*>& building = controllersInConstruction();
    if (std::find(building.begin(), building.end(), &controller) != building.end() ||
        building.size() >= MaxSourceDepth)
    {
        os::Printer::logf(ELL_ERROR, "morph %s refused: its source leads back to it", UID);
        return;
    }
    building.push_back(&controller);
    const std::int32_t targets = Morph->Targets.size();
    Targets.reserve(static_cast<std::size_t>(targets > 0 ? targets : 0) + 1);
    const char* source = Morph->SourceUrl && Morph->SourceUrl.get()[0] ? Morph->SourceUrl.get() + 1 : "";
    boost::intrusive_ptr<IMesh> base = Database.constructGeometry(driver, source);
    if (!base)
        base = Database.constructController(driver, source, root);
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
        const float weight = Morph->Weights ? Morph->Weights[k] : 0.0f;
        // A missing target keeps its place so that weight k stays target k's.
        Targets.push_back(STarget{geometry ? Database.constructGeometry(driver, geometry) : nullptr, weight});
    }
    Output.Buffers.resize(base->getMeshBufferCount());
}

CMorphingMesh::~CMorphingMesh()
{
    if (Root)
        Root->removeMorphingMesh(this);
}

void CMorphingMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Output.count())
        return;
    Targets[0].Mesh->setMaterial(i, material, map);
    Output.set(i, material, map);
}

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
    base.init(driver, keepProcessBuffers);
    for (std::uint32_t i = 0; i < Output.count(); ++i)
    {
        const boost::intrusive_ptr<scene::CMeshBuffer> source = base.getMeshBuffer(i);
        if (!source || !source->getVertexStreams())
            continue;
        const video::CVertexStreams& from = *source->getVertexStreams();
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
        // Separate-stream meshes count no vertices: the drawn range sizes the blend's storage.
        streams.setVertexCount(from.getVertexCount() ? from.getVertexCount() : primitives.getVertexEnd());
        streams.setStreams(from, ~PositionNormal, 0, true);
        streams.setStream(video::EVA_POSITION,
                          video::SVertexStream(nullptr, 0, video::EVA_POSITION, video::EVAVT_FLOAT, 3, 0));
        if (streams.getAttributeMask() & video::EVAM_NORMAL)
            streams.setStream(video::EVA_NORMAL,
                              video::SVertexStream(nullptr, 0, video::EVA_NORMAL, video::EVAVT_FLOAT, 3, 0));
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

std::uint32_t CMorphingMesh::drawnAttributes(std::uint32_t i) const
{
    const boost::intrusive_ptr<scene::CMeshBuffer>& output = Output.Buffers[i].Buffer;
    const std::uint32_t present = output ? output->getVertexStreams()->getAttributeMask() & PositionNormal : 0;
    const video::CMaterial* material = Output.Buffers[i].Material.get();
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t t = material ? material->getTechnique() : 0xFF;
    if (!renderer || t >= renderer->getTechniqueCount() || !renderer->getTechnique(t).passCount)
        return present;
    const video::IShader* shader = renderer->getPass(t, 0).shader.get();
    // A shader that names no vertex attributes (the null profile's) draws what the mesh has.
    const std::uint32_t wanted = shader ? shader->getVertexAttributeMask() & PositionNormal : 0;
    return wanted ? wanted & present : present;
}

std::uint32_t CMorphingMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                         std::uint32_t i)
{
    if (Targets.empty() || i >= Output.count())
        return video::EDAR_NOTHING;
    const std::uint32_t result = Targets[0].Mesh->onPrepareBufferForRendering(step, driver, i);
    if (step == EPBS_REGISTRATION)
    {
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

void CMorphingMesh::releaseProcessBuffer(video::IVideoDriver* driver, std::uint32_t i)
{
    if (i >= Output.count() || !Output.Buffers[i].Buffer || !driver)
        return;
    scene::CMeshBuffer& output = *Output.Buffers[i].Buffer;
    driver->releaseProcessBuffer(video::EPBT_SCRATCH, output.getVertexStreams(),
                                 output.getPrimitiveStream().getVertexStart(), drawnAttributes(i), nullptr);
    setReady(i, false);
}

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

    Targets[0].Weight = 1.0f;
    if (Morph->Method == 0 && Targets.size() >= 2)
        for (std::size_t j = 1; j < Targets.size(); ++j)
            Targets[0].Weight -= Targets[j].Weight;

    const boost::intrusive_ptr<scene::CMeshBuffer>& output = Output.Buffers[i].Buffer;
    CVectorView outPositions, outNormals;
    if (!outPositions.open(streamOf(output, video::EVA_POSITION), first, end, true))
        return;
    const video::SVertexStream* outNormalStream = streamOf(output, video::EVA_NORMAL);
    bool normals = false;
    bool started = false;
    for (std::size_t j = 0; j < Targets.size(); ++j)
    {
        const float w = Targets[j].Weight;
        if (!started ? std::fabs(w) <= 0.000001f : w == 0.0f)
            continue;
        // A missing target, or one with fewer vertices than the range, adds nothing.
        const boost::intrusive_ptr<scene::CMeshBuffer> source =
            Targets[j].Mesh ? Targets[j].Mesh->getMeshBuffer(i) : nullptr;
        CVectorView positions;
        if (!positions.open(streamOf(source, video::EVA_POSITION), first, end, false))
            continue;
        CVectorView sourceNormals;
        const bool withNormals = sourceNormals.open(streamOf(source, video::EVA_NORMAL), first, end, false);
        if (!started)
        {
            setWeightedVertex(outPositions.Data, outPositions.Stride, positions.Data, positions.Stride, w, count);
            normals = withNormals && outNormals.open(outNormalStream, first, end, true);
            if (normals)
                setWeightedVertex(outNormals.Data, outNormals.Stride, sourceNormals.Data, sourceNormals.Stride, w,
                                  count);
            started = true;
            continue;
        }
        addWeightedVertex(outPositions.Data, outPositions.Stride, positions.Data, positions.Stride, w, count);
        if (normals && withNormals)
            addWeightedVertex(outNormals.Data, outNormals.Stride, sourceNormals.Data, sourceNormals.Stride, w, count);
    }
}

namespace {

// Both arrays packed (three floats a vertex), aligned for floats, and not overlapping.
bool packedApart(const unsigned char* d, const unsigned char* s, std::uint32_t dstStride, std::uint32_t srcStride,
                 std::uint32_t count)
{
    const std::uintptr_t bytes = std::uintptr_t(count) * 12;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(d), from = reinterpret_cast<std::uintptr_t>(s);
    return dstStride == 12 && srcStride == 12 && to % alignof(float) == 0 && from % alignof(float) == 0 &&
           (to + bytes <= from || from + bytes <= to);
}

} // namespace

void CMorphingMesh::setWeightedVertex(void* dst, std::uint32_t dstStride, const void* src, std::uint32_t srcStride,
                                      float weight, std::uint32_t count)
{
    if (weight == 0.0f)
        return;
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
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
