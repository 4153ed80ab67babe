// The draw path: the commit rule, setMaterial and draw with batching off, forceCommitTexture,
// the validation of texture descriptions and the process buffers.

#include "engine/video/IVideoDriver.h"

#include <climits>
#include <new>

#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// Techniques from 8 up have no change bits.
bool techniqueBit(std::uint8_t mask, std::uint8_t technique) { return technique < 8 && ((mask >> technique) & 1u); }

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 12 & 11 is 8.
// Zero would pass that test too, so it is ruled out first.
bool isPowerOfTwo(std::uint32_t value) { return value && !(value & (value - 1)); }

// The name of a texture type for messages; "unknown" for one without a name.
const char* textureTypeName(E_TEXTURE_TYPE type)
{
    if (type >= ETT_COUNT)
        return "unknown";
    // The null pointer only selects the overload for this enum. The range check above keeps the
    // index inside the table.
    return getStringsInternal(static_cast<E_TEXTURE_TYPE*>(nullptr))[type];
}

} // namespace

// ---- Commit rule --------------------------------------------------------------------------

void IVideoDriver::makeCurrent(CMaterial* material, std::uint8_t technique)
{
    // The current material is recorded even when nothing needs committing. A null material leaves
    // the committed pair as it was, so going back to that same unchanged material later costs no
    // new commit.
    CurrentMaterial = material;
    CurrentTechnique = technique;
    if (!material)
        return;

    const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    const std::uint8_t active = material->getTechnique();
    // A full commit is needed for another material, another technique, or parameters changed since
    // the last commit. The committed pair is compared rather than the previous current one,
    // because the current pair can be set without a commit, as setMaterial does for null.
    if (material != CommittedMaterial || techniqueBit(material->getParametersDirty(), active) ||
        technique != CommittedTechnique)
    {
        commitCurrentMaterial();
        CommittedMaterial = material;
        CommittedTechnique = technique;
        if (techniqueBit(material->getParametersDirty(), technique))
        {
            // The change bit is cleared only after the commit has run. The parameter hash is
            // refreshed here only when it is stale and the material's own technique has a single
            // pass.
            material->clearParametersDirty(technique);
            if (techniqueBit(material->getHashDirty(), technique) && renderer && active < renderer->getTechniqueCount() &&
                renderer->getTechnique(active).passCount == 1)
                material->updateParametersHashCode(technique);
        }
        return;
    }

    // Nothing changed, but a technique of several passes, or a pass whose render state changed
    // since it was applied, needs its renderer state sent again.
    if (!renderer || technique >= renderer->getTechniqueCount())
        return;
    const STechnique& t = renderer->getTechnique(technique);
    // The first pass is looked at only when the count is exactly one, so a technique without
    // passes reads nothing and sends nothing.
    if (t.passCount > 1 || (t.passCount == 1 && t.passes[0].stateDirty))
        commitMaterialRenderer(const_cast<CMaterialRenderer*>(renderer));
}

// Keeps the pointer to the caller's attribute map pointer, not a copy of it, so what attributeMap
// points to must stay alive for as long as it is current.
void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique,
                               const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    if (Options & EVDO_BATCHING)
    {
        setBatchingMaterial(material, technique, attributeMap);
        return;
    }

    // Without batching no baker may stay behind. If batching is turned on later, appendBatch takes
    // a missing baker as the sign that the current material has no batch state yet and sets that
    // state up.
    BatchBaker.reset();
    CurrentAttributeMap = attributeMap;
    if (!material)
    {
        CurrentMaterial = nullptr;
        CurrentTechnique = 0xFF;
        return;
    }
    makeCurrent(material.get(), technique);
}

bool IVideoDriver::draw(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
                        CDriverBinding** binding, const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    (void)meshBuffer;
    // An empty draw is turned away before the batching test, so it neither reaches the baker nor
    // causes a flush.
    if (primitives.getIndexCount() == 0)
        return false;
    // With batching on, a true result may only mean that the triangles were baked into the append
    // buffer. They reach the device when drawPendingBatch runs.
    if (Options & EVDO_BATCHING)
        return appendBatch(streams, primitives, binding);
    return drawImpl(streams, primitives, binding);
}

// ---- Forced texture commit ----------------------------------------------------------------

void IVideoDriver::forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture)
{
    if (!(Options & EVDO_POINT_SOURCE) || !PointStreams || !texture || !MaterialRendererManager)
        return;

    // With batching on, the draw below would go to appendBatch, which sends points through
    // drawUnbatched and so draws them with the source material of the batch instead of the one
    // made current here.
    SScopedDriverOption noBatching(this, EVDO_BATCHING, false);

    CMaterialRendererManager& manager = *MaterialRendererManager;
    std::uint16_t id = manager.getBuiltInRenderer(EMT_FORCE_COMMIT_TEXTURE);
    if (id == CMaterialRendererManager::NoRenderer)
        id = manager.createMaterialRenderer(EMT_FORCE_COMMIT_TEXTURE);
    const boost::intrusive_ptr<CMaterial> instance = manager.getMaterialInstance(id, false);
    if (!instance)
        return;

    // One texture parameter and one technique per texture type.
    const std::uint8_t t = static_cast<std::uint8_t>(texture->getType() & 3);
    // Each pass draws with the point source's map of that pass, and there are only so many:
    // an effect of more passes (it comes from the effects file) is not drawn.
    const CMaterialRenderer* renderer = instance->getMaterialRenderer().get();
    constexpr std::size_t MapCount = sizeof(PointAttributeMaps) / sizeof(PointAttributeMaps[0]);
    if (renderer && t < renderer->getTechniqueCount() && renderer->getTechnique(t).passCount > MapCount)
    {
        os::Printer::logf(ELL_WARNING, "forcing texture %s: the effect has %u passes, more than the %u the point source serves; not drawn",
                          texture->getName(), unsigned(renderer->getTechnique(t).passCount), unsigned(MapCount));
        return;
    }
    // The texture has to be set before makeCurrent, whose commit is what sends the material's
    // parameters.
    instance->setParameter(t, 0, texture);

    CMaterial* savedMaterial = CurrentMaterial;
    const std::uint8_t savedTechnique = CurrentTechnique;
    const boost::intrusive_ptr<CVertexAttributeMap>* savedMap = CurrentAttributeMap;

    CurrentAttributeMap = &PointAttributeMaps[0];
    makeCurrent(instance.get(), t);
    const CPrimitiveStream point(boost::intrusive_ptr<IBuffer>(), EIT_NONE, 0, 1, 0, 1, EPT_POINTS);
    draw(PointStreams, point, nullptr, boost::intrusive_ptr<const scene::CMeshBuffer>());

    // The instance is emptied once the point is drawn, so it does not go on referring to the
    // caller's texture.
    instance->setParameter(t, 0, boost::intrusive_ptr<ITexture>());
    // The point's material was the last one committed, so a different saved material is committed
    // again here. With none saved, the current pair returns to its unset state, null and 0xFF.
    if (savedMaterial)
        makeCurrent(savedMaterial, savedTechnique);
    else
    {
        CurrentMaterial = nullptr;
        CurrentTechnique = 0xFF;
    }
    CurrentAttributeMap = savedMap;
}

// ---- Texture creation ---------------------------------------------------------------------

boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* name, const STextureDesc& description)
{
    const char* shown = name ? name : "";
    const E_TEXTURE_TYPE type = description.Type;
    const std::uint32_t width = description.Width;
    const std::uint32_t height = description.Height;
    const std::uint32_t depth = description.Depth;

    // The texture features follow EVDF_TEXTURE_2D in the order of the texture types, so the type
    // is an offset into them. The bound check stops a type too large to name a feature before it
    // is queried.
    const unsigned feature = static_cast<unsigned>(type) + EVDF_TEXTURE_2D;
    if (feature >= EVDF_COUNT || !queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(feature)))
    {
        os::Printer::logf(ELL_ERROR, "adding texture %s: %s type not supported", shown, textureTypeName(type));
        return boost::intrusive_ptr<ITexture>();
    }
    // Depth counts for every type, so a flat texture must be described with a depth of at least 1,
    // not 0.
    if (!width || !height || !depth)
    {
        os::Printer::logf(ELL_ERROR, "adding texture %s: null dimension not supported (provided: %dx%dx%u)", shown,
                          static_cast<int>(width), static_cast<int>(height), depth);
        return boost::intrusive_ptr<ITexture>();
    }
    // Depth is compared only for 3D textures: where squares are required, a 3D texture of 64x64x32
    // is refused, while a 2D one is judged by width and height alone.
    if (!queryFeature(EVDF_TEXTURE_NON_SQUARE) && (width != height || (type == ETT_3D && depth != width)))
    {
        os::Printer::logf(ELL_ERROR, "adding texture %s: non square dimension not supported (provided: %dx%dx%u)",
                          shown, static_cast<int>(width), static_cast<int>(height), depth);
        return boost::intrusive_ptr<ITexture>();
    }
    // Rectangle textures are exempt from the power-of-two rule, but still have to pass the block
    // size check below.
    if (type != ETT_RECTANGLE && !queryFeature(EVDF_TEXTURE_NON_POWER_OF_TWO) &&
        (!isPowerOfTwo(width) || !isPowerOfTwo(height) || (type == ETT_3D && !isPowerOfTwo(depth))))
    {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: non power-of-two dimension not supported (provided: %dx%dx%u)", shown,
                          static_cast<int>(width), static_cast<int>(height), depth);
        return boost::intrusive_ptr<ITexture>();
    }
    const pixel_format::SPixelFormatDesc& format = pixel_format::getDesc(description.PixelFormat);
    // A format without a block size (no format at all) has blocks that nothing is a multiple of.
    const auto fits = [](std::uint32_t size, std::uint8_t block) { return block != 0 && size % block == 0; };
    // With blocks of 4x4x1, a width of 32 passes and a width of 30 is refused, since 30 % 4 is 2.
    if (!fits(width, format.BlockWidth) || !fits(height, format.BlockHeight) || !fits(depth, format.BlockDepth))
    {
        os::Printer::logf(ELL_ERROR,
                          "adding texture %s: texture size is not a multiple of its pixel format's (%s) block size "
                          "(%ux%ux%u)",
                          shown, pixel_format::getName(description.PixelFormat), unsigned(format.BlockWidth),
                          unsigned(format.BlockHeight), unsigned(format.BlockDepth));
        return boost::intrusive_ptr<ITexture>();
    }
    return createTextureImpl(name, description);
}

// ---- Process buffers ----------------------------------------------------------------------

namespace detail {

// Packs the masked streams one after another into a single interleaved vertex and returns its
// size. Three 4-byte components followed by four 1-byte ones get offsets 0 and 12, and the result
// is 16. It writes offsets only; assignBuffer then adds the buffer and the stride.
std::uint16_t getStrides(std::uint32_t mask, CVertexStreams& streams)
{
    std::uint32_t offset = 0;
    for (SVertexStream* s = streams.begin(); s != streams.end(); ++s)
    {
        // Attributes from 32 up have no bit in the mask, and shifting by that much would be
        // undefined.
        if (s->Attribute >= 32 || !((mask >> s->Attribute) & 1u))
            continue;
        s->Offset = offset;
        offset += s->ComponentCount * SVertexAttributeTypeInspection::getValueTypeSize(s->ValueType);
    }
    return static_cast<std::uint16_t>(offset);
}

void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, std::uint16_t stride, std::int32_t offsetDelta,
                  std::uint32_t mask, CVertexStreams& streams)
{
    for (SVertexStream* s = streams.begin(); s != streams.end(); ++s)
    {
        if (s->Attribute >= 32 || !((mask >> s->Attribute) & 1u))
            continue;
        s->Buffer = buffer;
        s->Stride = stride;
        // The delta is added to the offset already there, so getStrides must have run just before;
        // a second call on its own would shift the streams twice. A negative sum wraps: offset 12
        // with delta -160 is stored as 2^32 - 148, and adding 10 vertices of 16 bytes in 32 bits
        // gives 12 again.
        s->Offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(s->Offset) + offsetDelta);
    }
    streams.updateHomogeneityInternal(true);
}

// Detaches the masked streams and returns the buffer of the first one. The others are expected to
// share it, as assignBuffer leaves them; any different buffer among them is dropped without being
// returned. The result is null when no stream matches the mask.
boost::intrusive_ptr<IBuffer> clearBuffer(std::uint32_t first, std::uint32_t mask, CVertexStreams& streams)
{
    boost::intrusive_ptr<IBuffer> buffer;
    bool found = false;
    for (SVertexStream* s = streams.begin(); s != streams.end(); ++s)
    {
        if (s->Attribute >= 32 || !((mask >> s->Attribute) & 1u))
            continue;
        if (!found)
        {
            buffer = s->Buffer;
            found = true;
        }
        s->Buffer.reset();
        // The next process buffer lays the streams out again, so the offset left here is not
        // read before then.
        s->Offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(s->Offset) -
                                               static_cast<std::int64_t>(first) * s->Stride);
        // The stride is cleared last because the offset above is computed from it.
        s->Stride = 0;
    }
    return buffer;
}

} // namespace detail

namespace {

// The bytes of (end - first) vertices of `stride` bytes: 0 when there is nothing to hold
// (the masked streams have no size), -1 when no block can be that large.
int rangeBytes(std::uint32_t first, std::uint32_t end, std::uint16_t stride)
{
    // The product is taken in 64 bits so that it cannot wrap before the limit test: 70000 vertices
    // of 40000 bytes make 2800000000, which gives -1. The subtraction is unsigned, so callers must
    // make sure that first is below end.
    const std::uint64_t size = std::uint64_t(end - first) * stride;
    return size > std::uint64_t(INT_MAX) ? -1 : static_cast<int>(size);
}

// The offset that puts vertex `first` at byte 0.
std::int32_t firstVertexDelta(std::uint32_t first, std::uint16_t stride)
{
    // For first = 100 and a stride of 24 the delta is -2400, so vertex 100 lands at 2400 - 2400 =
    // 0 and the block needs no room for the vertices before it.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(first) * stride);
}

} // namespace

// Points the masked streams at CPU memory for vertices first to end. Binding memory stays with the
// binding and can be reused by later calls; scratch memory is lent from a pool and must come back
// through releaseProcessBuffer with the same first vertex and mask.
E_DRIVER_ALLOCATION_RESULT IVideoDriver::getProcessBuffer(E_PROCESS_BUFFER_TYPE type, std::uint32_t first,
                                                          std::uint32_t end, std::uint32_t attributeMask,
                                                          const boost::intrusive_ptr<CVertexStreams>& streams,
                                                          CDriverBinding** binding, bool allowAllocation)
{
    if (type == EPBT_BINDING)
    {
        if (!binding)
            return EDAR_REFUSED;
        return ensureBinding(binding)->getProcessBuffer(this, first, end, attributeMask, streams, allowAllocation);
    }
    if (type != EPBT_SCRATCH)
        return EDAR_OK;

    // Scratch memory is refused while the binding still holds data of its own.
    if (binding && *binding && (*binding)->ProcessBuffer && (*binding)->ProcessBuffer->getData())
        return EDAR_REFUSED;

    if (ProcessBuffers.empty())
    {
        boost::intrusive_ptr<IBuffer> buffer = createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
        if (!buffer)
            return EDAR_REFUSED;
        ProcessBuffers.push_back(buffer);
    }

    // An empty or backward range, an empty mask or no streams to point: nothing to allocate.
    if (first >= end || !attributeMask || !streams)
        return EDAR_NOTHING;

    const std::uint16_t stride = detail::getStrides(attributeMask, *streams);
    const int bytes = rangeBytes(first, end, stride);
    if (bytes == 0)
        return EDAR_NOTHING;
    void* memory = bytes > 0 ? core::allocProcessBuffer(bytes) : nullptr;
    if (!memory)
        return EDAR_REFUSED;

    // The buffer leaves the pool only after its memory was obtained, so a failed allocation keeps
    // the pool intact. From then on the streams hold the buffer, and releaseProcessBuffer finds it
    // through them.
    boost::intrusive_ptr<IBuffer> buffer = ProcessBuffers.back();
    // The last argument is false because this memory goes back through core::releaseProcessBuffer.
    // Binding buffers hold memory from new[] and pass true.
    buffer->reset(static_cast<std::uint32_t>(bytes), memory, false);
    detail::assignBuffer(buffer, stride, firstVertexDelta(first, stride), attributeMask, *streams);
    ProcessBuffers.pop_back();
    return EDAR_OK;
}

void IVideoDriver::releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, const boost::intrusive_ptr<CVertexStreams>& streams,
                                        std::uint32_t first, std::uint32_t attributeMask, CDriverBinding* binding)
{
    if (type == EPBT_SCRATCH)
    {
        if (!attributeMask || !streams)
            return;
        boost::intrusive_ptr<IBuffer> buffer = detail::clearBuffer(first, attributeMask, *streams);
        if (!buffer)
            return;
        // Mapping is how the memory's address is recovered. It must be fetched before the reset
        // below, which makes the buffer forget it.
        void* memory = buffer->map(EBMA_WRITE_CPU);
        if (memory)
            buffer->unmap();
        core::releaseProcessBuffer(memory);
        buffer->reset(0, nullptr, true);
        ProcessBuffers.push_back(buffer);
        return;
    }
    if (type != EPBT_BINDING)
        return;

    // Given streams, the buffer is found through them and emptied. The binding's recorded range is
    // left alone, and its next request allocates again because the buffer has no data.
    if (streams)
    {
        if (!attributeMask)
            return;
        boost::intrusive_ptr<IBuffer> buffer = detail::clearBuffer(first, attributeMask, *streams);
        if (buffer)
            buffer->reset(0, nullptr, true);
        return;
    }
    // The binding goes: its buffer lets go of its memory.
    if (binding && binding->ProcessBuffer)
        binding->ProcessBuffer->reset(0, nullptr, true);
}

CDriverBinding* IVideoDriver::createBinding() { return new (std::nothrow) CDriverBinding(this); }

// The binding argument itself must not be null; getProcessBuffer checks that before calling.
CDriverBinding* IVideoDriver::ensureBinding(CDriverBinding** binding)
{
    if (!*binding)
        *binding = createBinding();
    return *binding;
}

CDriverBinding::~CDriverBinding()
{
    if (ProcessBuffer)
    {
        // Passing no streams selects the branch that empties the binding's own buffer.
        if (Driver)
            Driver->releaseProcessBuffer(EPBT_BINDING, boost::intrusive_ptr<CVertexStreams>(), 0, 0, this);
        ProcessBuffer.reset();
    }
}

// Keeps one block per binding and reuses it only for exactly the same range and mask. With 0 to
// 100 held, a request for 0 to 50 counts as another range although it lies inside.
E_DRIVER_ALLOCATION_RESULT CDriverBinding::getProcessBuffer(IVideoDriver* driver, std::uint32_t first,
                                                            std::uint32_t end, std::uint32_t attributeMask,
                                                            const boost::intrusive_ptr<CVertexStreams>& streams,
                                                            bool allowAllocation)
{
    const bool hasData = ProcessBuffer && ProcessBuffer->getData();
    const bool wantsData = first < end && attributeMask && streams;
    if (hasData && first == FirstVertex && end == EndVertex && attributeMask == AttributeMask)
    {
        if (wantsData)
        {
            // The streams passed in may not carry this layout yet, so their offsets are written
            // afresh before the buffer is assigned. The vertex data in the block is left
            // untouched.
            VertexStride = detail::getStrides(attributeMask, *streams);
            detail::assignBuffer(ProcessBuffer, VertexStride, firstVertexDelta(first, VertexStride), attributeMask,
                                 *streams);
        }
        return EDAR_OK;
    }

    // A caller that may not allocate learns from the result whether the binding holds data for
    // another range or none at all.
    if (!allowAllocation)
        return hasData ? EDAR_OTHER_RANGE : EDAR_REFUSED;

    // An existing buffer object is kept and given new memory, so a new one is created only when
    // the binding has none.
    boost::intrusive_ptr<IBuffer> buffer = ProcessBuffer ? ProcessBuffer : getNewAllocator(driver);
    if (wantsData && buffer)
    {
        const std::uint16_t stride = detail::getStrides(attributeMask, *streams);
        const int bytes = rangeBytes(first, end, stride);
        if (bytes != 0)
        {
            std::uint8_t* memory = bytes > 0 ? new (std::nothrow) std::uint8_t[bytes] : nullptr;
            if (!memory)
            {
                // Nothing usable: the binding keeps no buffer for this range.
                ProcessBuffer.reset();
                FirstVertex = EndVertex = AttributeMask = 0;
                return EDAR_REFUSED;
            }
            buffer->reset(static_cast<std::uint32_t>(bytes), memory, true);
            VertexStride = stride;
            detail::assignBuffer(buffer, stride, firstVertexDelta(first, stride), attributeMask, *streams);
            ProcessBuffer = buffer;
        }
        else
            ProcessBuffer.reset();
    }
    else
        ProcessBuffer.reset();

    // The range is recorded even when no buffer was kept. That cannot cause a false match later,
    // because reuse also requires the buffer to hold data.
    FirstVertex = first;
    EndVertex = end;
    AttributeMask = attributeMask;
    return ProcessBuffer && ProcessBuffer->getData() ? EDAR_OK : EDAR_REFUSED;
}

boost::intrusive_ptr<IBuffer> CDriverBinding::getNewAllocator(IVideoDriver* driver)
{
    // Without a driver the result is null, which getProcessBuffer above turns into EDAR_REFUSED.
    return driver ? driver->createBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true) : boost::intrusive_ptr<IBuffer>();
}

} // namespace video
} // namespace korin
