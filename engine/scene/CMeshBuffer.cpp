#include "engine/scene/CMeshBuffer.h"

#include <memory>

#include "engine/collada/SBufferConfig.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/video/IVideoDriver.h"

namespace korin
{
namespace scene
{

CMeshBuffer::CMeshBuffer() : IReferenceCounted(0), DriverBinding(nullptr), DynamicContent(EDC_STATIC) {}

CMeshBuffer::CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                         const video::CPrimitiveStream& primitiveStream, std::uint8_t dynamicContent)
    : IReferenceCounted(0), VertexStreams(vertexStreams), PrimitiveStream(primitiveStream), DriverBinding(nullptr),
      DynamicContent(dynamicContent)
{
}

namespace
{

// Collada primitive kinds 0 to 4 as driver primitive types.
const video::E_PRIMITIVE_TYPE ColladaPrimitiveMap[5] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP,
                                                        video::EPT_LINES, video::EPT_LINE_STRIP,
                                                        video::EPT_LINE_LOOP};

// Gives a buffer the configured usage, and binds it at once when the configuration asks and
// the buffer ever goes to the GPU.
void configure(video::IBuffer& buffer, const collada::SBufferConfig& config)
{
    const video::E_BUFFER_USAGE usage = static_cast<video::E_BUFFER_USAGE>(config.Usage);
    if (buffer.getUsage() != usage)
        buffer.setUsage(usage);
    if (config.Bind && usage != video::EBU_CPU_ONLY)
        buffer.bind(config.BindArgument != 0);
}

// The driver buffer a record keeps in `field`: the one there, or a new one over the record's
// data, stored back with a reference of its own. Null without data or size.
boost::intrusive_ptr<video::IBuffer> recordBuffer(video::IVideoDriver* driver, res::Handle32<video::IBuffer>& field,
                                                  video::E_BUFFER_TYPE type, std::uint64_t size, void* data,
                                                  const collada::SBufferConfig& config)
{
    boost::intrusive_ptr<video::IBuffer> buffer = field.get();
    if (!buffer)
    {
        if (!driver || !data || size == 0 || size > 0xFFFFFFFFu)
            return nullptr;
        buffer = driver->createBuffer(type, static_cast<video::E_BUFFER_USAGE>(config.Usage),
                                      static_cast<std::uint32_t>(size), data, false);
        if (!buffer)
            return nullptr;
        intrusive_ptr_add_ref(buffer.get());
        field.reset(buffer.get());
    }
    configure(*buffer, config);
    return buffer;
}

unsigned valueSize(std::int32_t valueType)
{
    return valueType < 0 ? 0u : video::detail::SVertexAttributeTypeInspection::getValueTypeSize(
                                    static_cast<unsigned>(valueType));
}

// Whether a stored value type is one of E_VERTEX_ATTRIBUTE_VALUE_TYPE: any other may not even be
// held by the enumeration, and sizes nothing. A record checked at load has only these; one that
// was not (a file read as another's shared dependency) is read here all the same.
bool knownValueType(std::int32_t valueType, int source)
{
    if ((valueType >= 0 && valueType < video::EVAVT_COUNT) || valueType == video::EVAVT_NONE)
        return true;
    os::Printer::logf(ELL_ERROR, "Mesh buffer: vertex source %d names value type %d, which no stream has: the source is left out",
                      source, static_cast<int>(valueType));
    return false;
}

// The description of vertex source `source`; an absent stream for a source the record does
// not hold. False, with a line, for a source whose value type is none there is.
bool describeSource(video::IVideoDriver* driver, collada::SMesh& mesh, int source, std::uint32_t positionValues,
                    const collada::SBufferConfig& config, video::SVertexStreamData& out)
{
    out = video::SVertexStreamData();
    if (collada::SInterleavedVertices* block = mesh.getInterleaved())
    {
        if (source >= block->StreamCount || !block->Offsets || !block->ValueTypes || !block->Components)
            return true;
        if (!knownValueType(block->ValueTypes[source], source))
            return false;
        const std::uint64_t size = std::uint64_t(block->Stride) * mesh.VertexCount;
        boost::intrusive_ptr<video::IBuffer> buffer =
            recordBuffer(driver, block->Buffer, video::EBT_VERTEX, size, block->Data.get(), config);
        out = video::SVertexStreamData(
            buffer, block->Offsets[source], static_cast<video::E_VERTEX_ATTRIBUTE_VALUE_TYPE>(block->ValueTypes[source]),
            static_cast<std::uint16_t>(block->Components[source]), static_cast<std::uint16_t>(block->Stride));
        return true;
    }
    collada::SVertexStream* streams = mesh.getStreams();
    if (!streams)
        return true;
    collada::SVertexStream& stream = streams[source];
    if (!knownValueType(stream.ValueType, source))
        return false;
    const std::uint64_t elementSize = std::uint64_t(stream.Components < 0 ? 0 : stream.Components) *
                                      valueSize(stream.ValueType);
    boost::intrusive_ptr<video::IBuffer> buffer = recordBuffer(
        driver, stream.Buffer, video::EBT_VERTEX, positionValues / 3 * elementSize, stream.Data.get(), config);
    out = video::SVertexStreamData(buffer, 0, static_cast<video::E_VERTEX_ATTRIBUTE_VALUE_TYPE>(stream.ValueType),
                                   static_cast<std::uint16_t>(stream.Components),
                                   static_cast<std::uint16_t>(elementSize));
    return true;
}

// The stream descriptions of one Collada construction: a short-lived block of the process
// buffer heap with room for one description per attribute a set can hold. The descriptions
// are made empty when the block is taken; their buffer references are released before the
// block goes back.
class SDescriptionScratch
{
public:
    static constexpr unsigned Count = 24;

    SDescriptionScratch()
        : Data(static_cast<video::SVertexStreamData*>(core::allocProcessBuffer(static_cast<int>(Bytes))))
    {
        if (Data)
            std::uninitialized_default_construct_n(Data, Count);
    }
    ~SDescriptionScratch()
    {
        if (!Data)
            return;
        std::destroy_n(Data, Count);
        core::releaseProcessBuffer(Data);
    }
    SDescriptionScratch(const SDescriptionScratch&) = delete;
    SDescriptionScratch& operator=(const SDescriptionScratch&) = delete;

    // Null when the heap could not serve the block.
    video::SVertexStreamData* get() const { return Data; }

private:
    static_assert(alignof(video::SVertexStreamData) <= core::ProcessBufferWordBytes,
                  "the heap aligns blocks to its word");
    static constexpr std::size_t Bytes = Count * sizeof(video::SVertexStreamData);

    video::SVertexStreamData* Data;
};

} // namespace

CMeshBuffer::CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, std::uint32_t group,
                         const collada::SBufferConfig& vertexConfig, const collada::SBufferConfig& indexConfig)
    : IReferenceCounted(0), DriverBinding(nullptr), DynamicContent(EDC_STATIC)
{
    collada::SMeshBuffer& g = mesh.Groups[group];
    // Groups that reach past vertex 65535 keep 32-bit indices, and are drawn as such.
    const bool shortIndices = g.hasShortIndices();
    const std::uint64_t indexBytes = std::uint64_t(g.IndexCount) * (shortIndices ? 2 : 4);
    boost::intrusive_ptr<video::IBuffer> indices =
        recordBuffer(driver, g.IndexBuffer, video::EBT_INDEX, indexBytes, g.Indices.get(), indexConfig);
    const video::E_PRIMITIVE_TYPE primitive = g.Primitive >= 0 && g.Primitive < 5 ? ColladaPrimitiveMap[g.Primitive]
                                                                                   : video::EPT_TRIANGLES;
    PrimitiveStream = video::CPrimitiveStream(indices, shortIndices ? video::EIT_16BIT : video::EIT_32BIT, 0,
                                              g.IndexCount, g.FirstVertex,
                                              g.LastVertex == 0xFFFFFFFFu ? g.LastVertex : g.LastVertex + 1, primitive);

    // The position source's value count sizes every separate source of the mesh.
    const collada::SVertexStream* streams = mesh.getStreams();
    const std::uint32_t positionValues =
        streams && g.PositionStream >= 0 ? static_cast<std::uint32_t>(streams[g.PositionStream].ValueCount) : 0;

    // Held to the end of the construction: the set is laid out from it and then quantised.
    const SDescriptionScratch scratch;
    video::SVertexStreamData* const descriptions = scratch.get();
    if (!descriptions)
    {
        os::Printer::log("Mesh buffer: out of process buffer memory for its stream descriptions; it has no vertex streams",
                         ELL_ERROR);
        return;
    }
    std::uint32_t mask = 0;
    unsigned count = 0;
    // A source of an unknown value type is left out, as if the group named none.
    auto add = [&](int source, video::E_VERTEX_ATTRIBUTE attribute) {
        if (source < 0 || !describeSource(driver, mesh, source, positionValues, vertexConfig, descriptions[count]))
            return false;
        ++count;
        mask |= video::attributeBit(attribute);
        return true;
    };
    if (!add(g.PositionStream, video::EVA_POSITION))
        // The set always has a position stream; without a source it stays absent.
        mask |= video::EVAM_POSITION, ++count;
    for (int k = 0; k < g.getTexCoordCount(); ++k)
        add(g.TexCoordStreams[k], static_cast<video::E_VERTEX_ATTRIBUTE>(video::EVA_TEXCOORD0 + k));
    add(g.NormalStream, video::EVA_NORMAL);
    add(g.Color0Stream, video::EVA_COLOR0);
    add(g.Color1Stream, video::EVA_COLOR1);
    add(g.TangentStream, video::EVA_TANGENT);
    add(g.BinormalStream, video::EVA_BINORMAL);
    add(g.SkinWeightsStream, video::EVA_SKIN_WEIGHTS);
    add(g.SkinIndicesStream, video::EVA_SKIN_INDICES);

    VertexStreams = video::CVertexStreams::allocate(mask);
    if (!VertexStreams)
        return;
    VertexStreams->setupStreams(descriptions, video::EVAM_ALL, false);
    VertexStreams->setVertexCount(mesh.Interleaved ? mesh.VertexCount : 0);

    // Quantised sources of an interleaved block carry their scale and offset to the set:
    // positions in its first record, TexCoord k in record k + 1.
    const collada::SInterleavedVertices* block = mesh.getInterleaved();
    if (!block || !block->Quantisations)
        return;
    auto quantise = [&](int source, unsigned record, std::uint16_t flag) {
        if (source < 0 || source >= block->StreamCount || !block->Quantisations[source] ||
            record > VertexStreams->getTexCoordCount())
            return;
        const collada::SVertexQuantisation& q = *block->Quantisations[source];
        video::SScaleOffset& so = VertexStreams->getScaleOffsets()[record];
        so.Scale = core::vector3d<float>(q.Scale[0], q.Scale[1], q.Scale[2]);
        so.Offset = core::vector3d<float>(q.Offset[0], q.Offset[1], q.Offset[2]);
        VertexStreams->setFlag(static_cast<video::CVertexStreams::E_FLAGS>(flag), true);
    };
    quantise(g.PositionStream, 0, video::CVertexStreams::EF_QUANTIZED_POSITION);
    for (int k = 0; k < g.getTexCoordCount(); ++k)
        quantise(g.TexCoordStreams[k], static_cast<unsigned>(k) + 1, static_cast<std::uint16_t>(0x8u << k));
}

CMeshBuffer::~CMeshBuffer()
{
    delete DriverBinding;
    DriverBinding = nullptr;
}

void CMeshBuffer::onDelete()
{
    if (DriverBinding)
        DriverBinding->onDelete();
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    return new CMeshBuffer(VertexStreams ? VertexStreams->clone() : nullptr, PrimitiveStream, DynamicContent);
}

} // namespace scene
} // namespace korin
