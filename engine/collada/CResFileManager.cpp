#include "engine/collada/CResFileManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileReader.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/collada/RecordCheck.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace collada {

CResFileManager* CResFileManager::Inst = nullptr;
CResFactory CResFileManager::DefaultResFactory;

namespace {

const char* const PackedMember = "little_endian_not_quantized.bdae";

// Sets the log level for the life of the object.
class ScopedLogLevel
{
public:
    explicit ScopedLogLevel(ELOG_LEVEL level) : Previous(os::Printer::getLogLevel()) { os::Printer::setLogLevel(level); }
    ~ScopedLogLevel() { os::Printer::setLogLevel(Previous); }

private:
    ELOG_LEVEL Previous;
};

// Gives up the reference a record held on a texture; with auto-unload on, a texture nobody
// else uses leaves the texture manager too.
void releaseTexture(video::ITexture* texture)
{
    CResFileManager* manager = CResFileManager::Inst;
    video::CTextureManager* textures = nullptr;
    if (manager && manager->getDevice() && manager->getDevice()->getVideoDriver())
        textures = manager->getDevice()->getVideoDriver()->getTextureManager();
    boost::intrusive_ptr<video::ITexture> held(texture, false);
    if (manager && manager->AutoUnload && textures)
        textures->removeTexture(held); // drops the record's reference, then removes when idle
}

// Takes the buffer the record's field holds (with the field's reference) and clears the field.
boost::intrusive_ptr<video::IBuffer> takeBuffer(Handle32<video::IBuffer>& field)
{
    boost::intrusive_ptr<video::IBuffer> buffer(field.get(), false);
    field.reset();
    return buffer;
}

// The vertex-stream records of a mesh: as many as the highest stream index its groups use.
int streamCount(const SMesh& mesh)
{
    int count = 0;
    for (const SMeshBuffer& group : mesh.Groups)
    {
        const std::int8_t* first = &group.PositionStream;
        for (int i = 0; i < 12; ++i)
            if (first[i] + 1 > count)
                count = first[i] + 1;
    }
    return count;
}


// Whether a mesh's vertex and index data hold what its groups draw: every source a group uses
// lies in the file with a known value type and 1 to 4 components for every vertex up to the
// group's last, and every index lies in the file and names a vertex of the group's range. The
// mesh buffers made from the records read them without looking again.
bool checkMeshData(const RecordCheck& check, const SMesh& mesh)
{
    const auto element = [](std::int32_t valueType, std::int32_t components) -> std::uint64_t {
        const unsigned size = valueType >= 0 ? video::detail::SVertexAttributeTypeInspection::getValueTypeSize(
                                                   static_cast<unsigned>(valueType))
                                             : 0;
        return components >= 1 && components <= 4 ? std::uint64_t(size) * components : 0;
    };
    std::uint64_t vertices = 0;
    const SInterleavedVertices* block = nullptr;
    const SVertexStream* streams = nullptr;
    if (mesh.Interleaved)
    {
        const Ptr32<SInterleavedVertices> record{mesh.Vertices.Value};
        if (!record)
            return mesh.Groups.Count == 0;
        block = record.get();
        const std::uint64_t count = block->StreamCount < 0 ? 0 : std::uint64_t(block->StreamCount);
        if (count && (!check.at(block->Offsets, 4 * count) || !check.at(block->ValueTypes, 4 * count) ||
                      !check.at(block->Components, 4 * count)))
            return false;
        vertices = mesh.VertexCount;
        if (block->Data && !check.at(block->Data, std::uint64_t(block->Stride) * vertices))
            return false;
        if (block->Quantisations)
        {
            if (!count || !check.at(block->Quantisations, 4 * count))
                return false;
            for (std::uint64_t i = 0; i < count; ++i)
                if (block->Quantisations[i] && !check.at(block->Quantisations[i]))
                    return false;
        }
    }
    else
        streams = Ptr32<SVertexStream>{mesh.Vertices.Value}.get();
    for (const SMeshBuffer& group : mesh.Groups)
    {
        if (group.PositionStream < 0)
            return false;
        if (streams)
        {
            const std::int32_t values = streams[group.PositionStream].ValueCount;
            vertices = values > 0 ? std::uint64_t(values) / 3 : 0;
        }
        if (group.IndexCount && std::uint64_t(group.LastVertex) >= vertices)
            return false;
        const std::int8_t* used = &group.PositionStream;
        for (int i = 0; i < 12; ++i)
        {
            const int source = used[i];
            if (source < 0 || (i >= 4 && i < 8 && i - 4 >= group.getTexCoordCount()))
                continue;
            if (block)
            {
                if (source >= block->StreamCount)
                    return false;
                const std::uint64_t size = element(block->ValueTypes[source], block->Components[source]);
                if (!size || block->Offsets[source] + size > block->Stride)
                    return false;
            }
            else
            {
                const SVertexStream& stream = streams[source];
                const std::uint64_t size = element(stream.ValueType, stream.Components);
                if (!size || (stream.Data && !check.at(stream.Data, vertices * size)))
                    return false;
            }
        }
        if (!group.Indices)
            continue;
        const bool shortIndices = group.hasShortIndices();
        if (!check.at(group.Indices, std::uint64_t(group.IndexCount) * (shortIndices ? 2 : 4)))
            return false;
        // One loop for each index size, so that each index is a plain load (a copy of a size
        // known only at run time was a library call for every index of the level).
        const unsigned char* indices = static_cast<const unsigned char*>(group.Indices.get());
        const auto within = [&](auto type)
        {
            using Index = decltype(type);
            Index highest = 0;
            for (std::uint32_t k = 0; k < group.IndexCount; ++k)
            {
                Index index;
                std::memcpy(&index, indices + std::size_t(k) * sizeof(Index), sizeof(Index));
                highest = std::max(highest, index);
            }
            return highest <= group.LastVertex;
        };
        if (!(shortIndices ? within(std::uint16_t()) : within(std::uint32_t())))
            return false;
    }
    return true;
}

} // namespace

namespace {

SNode* findNode(const RecordCheck& check, Library<SNode>& nodes, const char* id, int depth, int& budget)
{
    if (depth > 64 || !check.library(nodes))
        return nullptr;
    for (SNode& node : nodes)
    {
        if (--budget < 0)
            return nullptr;
        if (check.text(node.Id) && node.Id && std::strcmp(node.Id.get(), id) == 0)
            return &node;
        if (SNode* found = findNode(check, node.Children, id, depth + 1, budget))
            return found;
    }
    return nullptr;
}

} // namespace

SNode* findCheckedNode(const RecordCheck& check, Library<SNode>& nodes, const char* id)
{
    int budget = 1 << 20;
    return id ? findNode(check, nodes, id, 0, budget) : nullptr;
}

namespace {

// The element count of a parameter: its first dimension, 1 without dimensions; -1 when the
// dimension lies outside the file.
std::int64_t arraySize(const RecordCheck& check, const SNewParam& param)
{
    if (param.DimensionCount <= 0 || !param.Dimensions)
        return 1;
    if (!check.at(param.Dimensions))
        return -1;
    return *param.Dimensions;
}

// The value block of a parameter of `count` elements holds what the setters read of its type:
// `count` elements of the type's size, each element of a light or URL a text of the file, and
// a technique's name (its block's second word, read whatever the count) a text of the file. A
// null block is not read.
bool checkParameterValues(const RecordCheck& check, std::int32_t type, std::int64_t count, const Ptr32<void>& values)
{
    const std::uint32_t size = parameterElementSize(type);
    if (!values || !size)
        return true;
    const Ptr32<std::uint32_t> words{values.Value};
    if (type == EPT_TECHNIQUE)
        return check.at(words, 8) && check.text(Text{words[1]});
    if (count <= 0)
        return true;
    if (!check.at(words, std::uint64_t(count) * size))
        return false;
    if (type == EPT_LIGHT || type == EPT_URL)
        for (std::int64_t i = 0; i < count; ++i)
            if (!check.text(Text{words[i]}))
                return false;
    return true;
}

// The parameters of an effect: their names, dimension arrays and value blocks lie in the file.
bool checkEffectParameters(const RecordCheck& check, const Library<SNewParam>& parameters)
{
    if (!check.library(parameters))
        return false;
    for (const SNewParam& parameter : parameters)
    {
        if (!check.text(parameter.Name) || parameter.DimensionCount < 0 ||
            (parameter.DimensionCount > 0 && parameter.Dimensions &&
             !check.at(parameter.Dimensions, std::uint64_t(parameter.DimensionCount) * 4)))
            return false;
        // The array size the renderer is built with and its defaults are set from.
        if (!checkParameterValues(check, parameter.Type, arraySize(check, parameter), parameter.Values))
            return false;
    }
    return true;
}

// The records building a material reads: its id, and its parameters' names, element counts and
// value blocks.
bool checkMaterial(const RecordCheck& check, const SMaterial& material)
{
    if (!check.text(material.Id) || !check.library(material.Parameters))
        return false;
    for (const SMaterialParam& parameter : material.Parameters)
    {
        if (!check.text(parameter.Name) || (parameter.ElementCount && !check.at(parameter.ElementCount)))
            return false;
        const std::int64_t count = parameter.ElementCount ? *parameter.ElementCount : 1;
        if (!checkParameterValues(check, parameter.Type, count, parameter.Values))
            return false;
    }
    return true;
}

// The techniques of one profile: names, pass arrays and their binding arrays lie in the file.
template <class Pass>
bool checkEffectTechniques(const RecordCheck& check, const Library<STechnique<Pass>>& techniques)
{
    if (!check.library(techniques))
        return false;
    for (const STechnique<Pass>& technique : techniques)
    {
        if (!check.text(technique.Name) || technique.PassCount < 0 ||
            (technique.PassCount > 0 && !check.at(technique.Passes, std::uint64_t(technique.PassCount) * sizeof(Pass))))
            return false;
        for (std::int32_t p = 0; p < technique.PassCount; ++p)
        {
            const Pass& pass = technique.Passes[p];
            if (pass.BindingCount < 0 ||
                (pass.BindingCount > 0 &&
                 !check.at(pass.Bindings, std::uint64_t(pass.BindingCount) * sizeof(*pass.Bindings.get()))))
                return false;
            // A global binding names its parameter by a text of the file.
            for (std::int32_t b = 0; b < pass.BindingCount; ++b)
                if (pass.Bindings[b].Kind == 1 && !check.text(Text{pass.Bindings[b].Target}))
                    return false;
        }
    }
    return true;
}

// The effect records that building a renderer walks: without this a hostile count or pointer
// would be followed outside the file.
bool checkEffect(const RecordCheck& check, const SEffect& effect)
{
    return check.text(effect.Id) && checkEffectTechniques(check, effect.TechniquesGLES) &&
           checkEffectTechniques(check, effect.TechniquesGLES2) && checkEffectParameters(check, effect.ParametersGLES) &&
           checkEffectParameters(check, effect.ParametersGLES2) && checkEffectParameters(check, effect.ParametersThird) &&
           checkEffectParameters(check, effect.ParametersFourth);
}

// The buffer fields of the geometry and skin records, found once the records they lie in
// have been checked (records of a hostile file may overlap, so every walk checks again).
struct BufferFields
{
    std::vector<Handle32<video::IBuffer>*> Vertex, Index, Skin;
    std::vector<Handle32<IReferenceCounted>*> Shared;
    // The data pointers of the removable vertex and index data.
    std::vector<Ptr32<void>*> VertexData, IndexData;
};

// False when a geometry or skin record lies outside the file; the fields found so far stay.
bool findBufferFields(const RecordCheck& check, SCollada& root, BufferFields& out)
{
    if (!check.library(root.Geometries) || !check.library(root.Controllers))
        return false;
    for (SGeometry& geometry : root.Geometries)
    {
        if (geometry.NoMesh)
            continue;
        const Ptr32<SMesh> meshPointer = geometry.Mesh;
        if (!check.at(meshPointer) || !check.library(meshPointer->Groups))
            return false;
        SMesh& mesh = *meshPointer;
        const Ptr32<void> vertices = mesh.Vertices;
        if (mesh.Interleaved)
        {
            if (vertices)
            {
                const Ptr32<SInterleavedVertices> record{vertices.Value};
                if (!check.at(record))
                    return false;
                out.Vertex.push_back(&record->Buffer);
                out.VertexData.push_back(&record->Data);
            }
        }
        else
        {
            const int streams = streamCount(mesh);
            const Ptr32<SVertexStream> records{vertices.Value};
            if (streams > 0 && !check.at(records, std::uint64_t(streams) * sizeof(SVertexStream)))
                return false;
            if (streams == 0 && mesh.Groups.Count > 0)
                return false;
            for (int i = 0; i < streams; ++i)
            {
                out.Vertex.push_back(&records[i].Buffer);
                out.VertexData.push_back(&records[i].Data);
            }
        }
        SMeshBuffer* groups = mesh.Groups.begin();
        const std::int32_t groupCount = mesh.Groups.Count;
        for (std::int32_t i = 0; i < groupCount; ++i)
        {
            out.Index.push_back(&groups[i].IndexBuffer);
            out.IndexData.push_back(&groups[i].Indices);
            out.Shared.push_back(&groups[i].SharedMeshBuffer);
        }
    }
    for (SController& controller : root.Controllers)
    {
        if (controller.Kind != ECT_SKIN || !controller.Data)
            continue;
        const Ptr32<SSkin> skin{controller.Data.Value};
        if (!check.at(skin))
            return false;
        // Skinned meshes size their joint tables by the joint count and look the joints up by
        // name: the names lie in the file.
        const std::uint32_t joints = skin->JointCount;
        if (joints && !check.at(skin->Joints, 4 * std::uint64_t(joints)))
            return false;
        for (std::uint32_t j = 0; j < joints; ++j)
            if (!check.text(skin->Joints[j]))
                return false;
        // The skinning reads one inverse bind matrix per joint, and any non-zero joint-box count
        // says a box follows for every joint: both lie in the file or the skin is refused. Only
        // their room is checked (the boxes are read byte-wise, whatever their alignment).
        const Ptr32<void> inverseBinds{skin->InverseBindMatrices.Value}, boxes{skin->JointBoxes.Value};
        if (joints && inverseBinds && !check.at(inverseBinds, 64 * std::uint64_t(joints)))
            return false;
        if (joints && skin->JointBoxCount && !check.at(boxes, 24 * std::uint64_t(joints)))
            return false;
        out.Skin.push_back(&skin->InfluenceBuffer);
    }
    return true;
}

// Whether a buffer field written while meshes are built (a buffer handle, a shared mesh buffer)
// shares bytes with a geometry record that building reads: in a hostile file the records may
// overlap, and a handle written into a mesh's vertex pointer or a group's stream indexes would
// send the next reader anywhere. The records were checked before, so they lie in the file.
bool buffersOverlapGeometry(SCollada& root, const BufferFields& fields)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> read;
    const auto range = [&](std::uint32_t at, std::uint64_t size) {
        if (size)
            read.emplace_back(at, at + size);
    };
    for (SGeometry& geometry : root.Geometries)
    {
        range(res::Arena::offsetOf(&geometry), sizeof(SGeometry));
        if (geometry.NoMesh)
            continue;
        const SMesh& mesh = *geometry.Mesh;
        range(geometry.Mesh.Value, sizeof(SMesh));
        for (const SMeshBuffer& group : mesh.Groups)
            if (group.Indices)
                range(group.Indices.Value, std::uint64_t(group.IndexCount) * (group.hasShortIndices() ? 2 : 4));
        if (!mesh.Vertices)
            continue;
        if (mesh.Interleaved)
        {
            const SInterleavedVertices& block = *static_cast<const SInterleavedVertices*>(mesh.Vertices.get());
            range(mesh.Vertices.Value, offsetof(SInterleavedVertices, Buffer));
            const std::uint64_t count = block.StreamCount > 0 ? 4 * std::uint64_t(block.StreamCount) : 0;
            range(block.Offsets.Value, count);
            range(block.ValueTypes.Value, count);
            range(block.Components.Value, count);
            if (block.Quantisations)
            {
                range(block.Quantisations.Value, count);
                for (std::int32_t i = 0; i < block.StreamCount; ++i)
                    range(block.Quantisations[i].Value, block.Quantisations[i] ? sizeof(SVertexQuantisation) : 0);
            }
        }
        else
            for (int i = 0, n = streamCount(mesh); i < n; ++i)
                range(mesh.Vertices.Value + std::uint32_t(i * sizeof(SVertexStream)), offsetof(SVertexStream, Buffer));
    }
    std::vector<std::uint64_t> written;
    for (const auto* list : {&fields.Vertex, &fields.Index, &fields.Skin})
        for (const Handle32<video::IBuffer>* field : *list)
            written.push_back(res::Arena::offsetOf(field));
    for (const Handle32<IReferenceCounted>* field : fields.Shared)
        written.push_back(res::Arena::offsetOf(field));
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    for (std::size_t i = 1; i < written.size(); ++i)
        if (written[i] < written[i - 1] + 4)
            return true;
    // Group records are read but for their two written fields, at the end of each record.
    for (SGeometry& geometry : root.Geometries)
        if (!geometry.NoMesh)
            for (const SMeshBuffer& group : geometry.Mesh->Groups)
                range(res::Arena::offsetOf(&group), offsetof(SMeshBuffer, IndexBuffer));
    std::sort(read.begin(), read.end());
    // Merged, so that one search finds whether a field starts or ends inside a read range.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& r : read)
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    for (const std::uint64_t at : written)
    {
        auto next = std::upper_bound(merged.begin(), merged.end(), std::make_pair(at + 4, std::uint64_t(0)));
        if (next != merged.begin() && std::prev(next)->second > at)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- CResFactory

boost::intrusive_ptr<video::ITexture> CResFactory::getTexture(CResFile* file, const core::stringc& directory,
                                                              io::IReadFile* readFile,
                                                              video::CTextureManager* textureManager, SImage* image)
{
    (void)file;
    if (!image || !textureManager)
        return nullptr;
    const char* name = nullptr;
    if (CResFileManager::Inst && CResFileManager::Inst->TextureNamesFromImageIds && image->Id)
        name = image->Id.get();
    return getTextureImpl(directory, readFile, textureManager, image->FileName ? image->FileName.get() : "", name);
}

boost::intrusive_ptr<video::ITexture> CResFactory::getTextureImpl(const core::stringc& directory,
                                                                  io::IReadFile* readFile,
                                                                  video::CTextureManager* textureManager,
                                                                  const char* fileName, const char* textureName)
{
    if (!textureManager || !fileName || !*fileName)
        return nullptr;
    const core::stringc besides = directory + "/" + fileName;
    boost::intrusive_ptr<video::ITexture> texture = textureManager->getTexture(besides.c_str(), textureName);
    if (!texture)
        texture = textureManager->getTexture(fileName, textureName);
    if (!texture && readFile)
    {
        long size = 0;
        if (void* buffer = readFile->getExternalBuffer(fileName, &size))
        {
            io::CMemoryReadFile* embedded = new io::CMemoryReadFile(buffer, size, besides.c_str(), false);
            texture = textureManager->getTexture(embedded, textureName, false);
            embedded->drop();
        }
    }
    return texture;
}

// ---------------------------------------------------------------- CResFile

CResFile::CResFile(const char* name, io::IReadFile* file, bool inPlace) : Name(name ? name : "")
{
    if (!file)
        return;
    if (inPlace && file->isAllInMemory())
    {
        long position = 0;
        void* buffer = file->getBuffer(&position);
        const long size = file->getSize();
        if (buffer && size > 0 && static_cast<unsigned long>(size) < 0xFFFFFFF0ul)
        {
            if (res::Arena::contains(buffer, static_cast<std::uint64_t>(size)))
            {
                // The bytes are already arena memory: relocated where they are.
                file->grab();
                HeldFile = file;
                Loaded.setInPlaceImage(res::Arena::offsetOf(buffer), static_cast<std::uint32_t>(size));
            }
            else if (const std::uint32_t copy = res::Arena::allocate(static_cast<std::uint64_t>(size)))
            {
                // Records hold 32-bit arena offsets, so memory elsewhere is copied into the arena once.
                std::memcpy(res::Arena::at(copy), buffer, static_cast<std::size_t>(size));
                Loaded.setInPlaceImage(copy, static_cast<std::uint32_t>(size), true);
            }
            if (Loaded.getImage() && Loaded.Init() != 0)
                Loaded.clear();
            return;
        }
    }
    io::IReadFile* readFile = getReadFile(file);
    if (!readFile)
        return;
    CResFileReader reader(readFile);
    Loaded.Init(&reader);
    readFile->drop();
}

CResFile::~CResFile()
{
    releaseObjects();
    if (HeldFile)
    {
        // The image is the held file's memory.
        Loaded.clear();
        HeldFile->drop();
        HeldFile = nullptr;
    }
    Loaded.clear();
    for (CResFile* other : Held)
        other->drop();
}

void CResFile::setImageTexture(SImage& image, const boost::intrusive_ptr<video::ITexture>& texture)
{
    video::ITexture* old = image.Texture.get();
    if (old)
        forgetTextureHandle(image.Texture.Value);
    if (texture)
        intrusive_ptr_add_ref(texture.get());
    image.Texture.reset(texture.get());
    if (image.Texture.Value)
        TextureHandles.push_back(image.Texture.Value);
    if (old)
        intrusive_ptr_release(old);
}

void CResFile::forgetTextureHandle(std::uint32_t handle)
{
    for (auto it = TextureHandles.begin(); it != TextureHandles.end(); ++it)
    {
        if (*it == handle)
        {
            TextureHandles.erase(it);
            return;
        }
    }
}

void CResFile::dropFullPath()
{
    if (!FullPathString)
        return;
    if (SCollada* root = getRoot(); root && root->FullPath.Value == FullPathHandle)
        root->FullPath.Value = 0;
    Handle32<core::stringc>{FullPathHandle}.reset();
    delete FullPathString;
    FullPathString = nullptr;
    FullPathHandle = 0;
}

void CResFile::holdFile(CResFile* other)
{
    if (!other || other == this)
        return;
    for (CResFile* held : Held)
        if (held == other)
            return;
    other->grab();
    Held.push_back(other);
}

SCollada* CResFile::getRoot() const
{
    if (!Loaded.isValid())
        return nullptr;
    const std::uint32_t root = Loaded.getRoot();
    if (!root || root % alignof(SCollada) != 0 || !Loaded.contains(root, sizeof(SCollada)))
        return nullptr;
    return static_cast<SCollada*>(res::Arena::at(root));
}

io::IReadFile* CResFile::getReadFile(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    if (io::CZipReader::isValid(file))
    {
        file->seek(0);
        io::CZipReader* zip = new io::CZipReader(file, true, true);
        io::IReadFile* member = zip->openFile(PackedMember);
        zip->drop();
        return member;
    }
    file->grab();
    return file;
}

void CResFile::releaseBuffer(boost::intrusive_ptr<video::IBuffer>& buffer)
{
    if (!buffer)
        return;
    if (buffer->getReferenceCount() > 1)
    {
        // The buffer outlives the file: it lets go of the file's memory first.
        if (buffer->getFlags() & video::IBuffer::EF_HAS_STORAGE)
            buffer->reset(buffer->getSize(), nullptr, true);
        else
            buffer->reset(0, nullptr, true);
    }
    buffer.reset();
}

void CResFile::releaseRemovableBuffer(boost::intrusive_ptr<video::IBuffer>& buffer)
{
    if (!buffer)
        return;
    if (buffer->getFlags() & video::IBuffer::EF_HAS_STORAGE)
    {
        buffer->reset(buffer->getSize(), nullptr, true);
    }
    else if (!(buffer->getFlags() & video::IBuffer::EF_OWNS_DATA))
    {
        os::Printer::log("Buffer released is not in VRAM", ELL_WARNING);
        buffer->copy();
    }
}

void CResFile::keepSegmentCopy(SAnimationDataRef* ref, std::uint32_t original, std::uint32_t copy)
{
    SegmentCopies.push_back(res::Arena::offsetOf(ref));
    SegmentCopies.push_back(original);
    SegmentCopies.push_back(copy);
}

void CResFile::releaseObjects()
{
    dropFullPath();
    for (std::size_t i = 0; i + 2 < SegmentCopies.size(); i += 3)
    {
        auto* ref = static_cast<SAnimationDataRef*>(res::Arena::at(SegmentCopies[i]));
        if (ref->Data.Value == SegmentCopies[i + 2])
        {
            ref->Data.Value = SegmentCopies[i + 1];
            ref->Size = 0;
            ref->UseCount = 1;
        }
        res::Arena::free(SegmentCopies[i + 2]);
    }
    SegmentCopies.clear();
    SCollada* root = getRoot();
    const bool walk = root && Loaded.getBase() == 0 && Bound;
    // The image records that still hold their texture, then the handles this file made whose
    // record field was overwritten since (records of a hostile file may overlap).
    if (walk && RecordCheck(Loaded).library(root->Images))
    {
        for (SImage& image : root->Images)
        {
            video::ITexture* texture = image.Texture.get();
            if (!texture)
                continue;
            forgetTextureHandle(image.Texture.Value);
            image.Texture.reset();
            releaseTexture(texture);
        }
    }
    for (std::uint32_t handle : TextureHandles)
    {
        Handle32<video::ITexture> field{handle};
        if (video::ITexture* texture = field.get())
        {
            field.reset();
            releaseTexture(texture);
        }
    }
    TextureHandles.clear();
    // The geometry and controller records are walked only once the post-load step checked
    // and cleared them.
    if (!walk)
        return;
    const RecordCheck check(Loaded);
    Ptr32<SInstanceMaterial> material = root->InstanceMaterials;
    for (int guard = 0; material && guard < (1 << 20) && check.at(material); ++guard)
    {
        // The record holds one reference on the map it caches.
        if (video::CMaterialVertexAttributeMap* map = material->AttributeMap.get())
        {
            material->AttributeMap.reset();
            intrusive_ptr_release(map);
        }
        material = material->Next;
    }
    BufferFields fields;
    findBufferFields(RecordCheck(Loaded), *root, fields);
    for (auto* list : {&fields.Vertex, &fields.Index, &fields.Skin})
    {
        for (Handle32<video::IBuffer>* field : *list)
        {
            boost::intrusive_ptr<video::IBuffer> buffer = takeBuffer(*field);
            releaseBuffer(buffer);
        }
    }
    for (Handle32<IReferenceCounted>* field : fields.Shared)
    {
        if (IReferenceCounted* shared = field->get())
        {
            field->reset();
            shared->drop();
        }
    }
}

void CResFile::releaseRemovableBuffer(res::E_REMOVABLE_BUFFER_TYPE type)
{
    if (!Loaded.hasChunkMemory())
        return;
    SCollada* root = getRoot();
    if (type == res::ERBT_GEOMETRY && root && Loaded.getBase() == 0 && Bound)
    {
        BufferFields fields;
        findBufferFields(RecordCheck(Loaded), *root, fields);
        for (std::size_t i = 0; i < fields.VertexData.size(); ++i)
        {
            boost::intrusive_ptr<video::IBuffer> buffer(fields.Vertex[i]->get());
            releaseRemovableBuffer(buffer);
            fields.VertexData[i]->Value = 0;
        }
        for (std::size_t i = 0; i < fields.IndexData.size(); ++i)
        {
            boost::intrusive_ptr<video::IBuffer> buffer(fields.Index[i]->get());
            releaseRemovableBuffer(buffer);
            fields.IndexData[i]->Value = 0;
        }
    }
    Loaded.freeChunks();
}

// ---------------------------------------------------------------- CResFileManager

CResFileManager::CResFileManager(IDevice* device) : ResFactory(&DefaultResFactory), Device(device) { Inst = this; }

CResFileManager::~CResFileManager()
{
    // Every file goes in key order; a file that others still hold lives on with them.
    while (!Cache.empty())
    {
        CResFile* file = Cache.begin()->second;
        Cache.erase(Cache.begin());
        file->drop();
    }
    // A newer manager stays the instance when an older one goes.
    if (Inst == this)
        Inst = nullptr;
}

video::CTextureManager* CResFileManager::getTextureManager() const
{
    if (!Device || !Device->getVideoDriver())
        return nullptr;
    return Device->getVideoDriver()->getTextureManager();
}

CResFile* CResFileManager::finishLoad(const core::stringc& key, io::IReadFile* file, bool inPlace)
{
    Loading.insert(key);
    CResFile* loaded = new CResFile(key.c_str(), file, inPlace);
    Loading.erase(key);
    if (!loaded->getLoaded().isValid() || !loaded->getRoot())
    {
        const char* why = loaded->getLoaded().getError();
        os::Printer::logf(ELL_ERROR, "Resource file %s refused: %s", key.c_str(),
                          why ? why : (loaded->getLoaded().isValid() ? "root outside the file" : "unreadable"));
        loaded->drop();
        return nullptr;
    }
    Cache[key] = loaded;
    if (loaded->getLoaded().getBase() != 0)
        return loaded; // a shared dependency file is not post-processed

    io::IReadFile* readFile = CResFile::getReadFile(file);
    const int processed = postLoadProcess(loaded, readFile);
    if (readFile)
        readFile->drop();
    if (processed != 0)
    {
        os::Printer::logf(ELL_ERROR, "Resource file %s refused: a record lies outside the file", key.c_str());
        Cache.erase(key);
        loaded->drop();
        return nullptr;
    }
    return loaded;
}

CResFile* CResFileManager::takeCached(const core::stringc& key)
{
    auto cached = Cache.find(key);
    if (cached == Cache.end())
        return nullptr;
    cached->second->getLoaded().registerAgain();
    return cached->second;
}

CResFile* CResFileManager::get(const char* path, bool load)
{
    if (!path || !Device || !Device->getFileSystem())
        return nullptr;
    const bool autoUnload = AutoUnload;
    AutoUnload = false;
    io::IFileSystem* fileSystem = Device->getFileSystem().get();
    const core::stringc key = fileSystem->getAbsolutePath(path);
    CResFile* result = takeCached(key);
    if (!result && load)
    {
        if (Loading.count(key))
        {
            os::Printer::logf(ELL_ERROR, "Resource file %s depends on itself", key.c_str());
        }
        else if (io::IReadFile* file = fileSystem->createAndOpenFile(path))
        {
            result = finishLoad(key, file, false);
            file->drop();
        }
        else
        {
            std::printf("- Error - File not found   -\n%s\n----------------------------\n", path);
            std::fflush(stdout);
        }
    }
    AutoUnload = autoUnload;
    return result;
}

CResFile* CResFileManager::get(io::IReadFile* file, bool load, bool inPlace)
{
    if (!file || !Device || !Device->getFileSystem())
        return nullptr;
    const bool autoUnload = AutoUnload;
    AutoUnload = false;
    const core::stringc key = Device->getFileSystem()->getAbsolutePath(file->getFileName());
    CResFile* result = takeCached(key);
    if (!result && load)
    {
        result = finishLoad(key, file, inPlace);
    }
    AutoUnload = autoUnload;
    return result;
}

CResFile* CResFileManager::get(CResFile* relativeTo, const char* path, bool load)
{
    if (!relativeTo || !Device || !Device->getFileSystem())
        return get(path, load);
    io::IFileSystem* fileSystem = Device->getFileSystem().get();
    core::stringc folder = fileSystem->getFileDir(relativeTo->getName());
    bool added = false;
    if (!folder.empty())
    {
        if (folder.back() != '/' && folder.back() != '\\')
            folder += "/";
        added = fileSystem->addFolderFileArchive(folder.c_str(), true, true);
    }
    CResFile* result = get(path, load);
    if (added)
        fileSystem->removeFileArchive(folder.c_str());
    return result;
}

CResFile* CResFileManager::load(const char* path, bool async, LoadCallback callback)
{
    (void)callback;
    return async ? nullptr : get(path, true);
}

CResFile* CResFileManager::load(io::IReadFile* file, bool async, LoadCallback callback, bool inPlace)
{
    (void)callback;
    return async ? nullptr : get(file, true, inPlace);
}

int CResFileManager::unloadEntry(const core::stringc& key, bool force)
{
    auto entry = Cache.find(key);
    if (entry == Cache.end())
        return 3;
    CResFile* file = entry->second;
    int result = 0;
    if (file->getReferenceCount() >= 2)
    {
        if (!force)
            return 2;
        result = 1;
    }
    Cache.erase(entry);
    file->drop();
    return result;
}

int CResFileManager::unload(const char* path, bool force)
{
    if (!path || !Device || !Device->getFileSystem())
        return 3;
    return unloadEntry(Device->getFileSystem()->getAbsolutePath(path), force);
}

int CResFileManager::unload(const SCollada* root, bool force)
{
    if (!root)
        return 3;
    for (auto& entry : Cache)
    {
        if (entry.second->getRoot() == root)
        {
            const core::stringc key = entry.first;
            return unloadEntry(key, force);
        }
    }
    return 3;
}

std::vector<CResFile*> CResFileManager::getCachedFiles() const
{
    std::vector<CResFile*> files;
    files.reserve(Cache.size());
    for (const auto& entry : Cache)
        files.push_back(entry.second);
    return files;
}

int CResFileManager::unloadAll()
{
    int count = 0;
    for (auto it = Cache.begin(); it != Cache.end();)
    {
        const core::stringc key = (it++)->first;
        // Unloading a file may release others it held; the walk goes on from the next key.
        if (unloadEntry(key, false) == 0)
        {
            ++count;
            it = Cache.upper_bound(key);
        }
    }
    return count;
}

bool CResFileManager::checkVersion(const char* path)
{
    if (Device && Device->getFileSystem())
    {
        if (io::IReadFile* file = Device->getFileSystem()->createAndOpenFile(path))
            file->drop();
    }
    return false;
}

bool CResFileManager::checkVersion(io::IReadFile* file)
{
    (void)file;
    return false;
}

void CResFileManager::updateExternalResources(CResFile* file, io::IReadFile* readFile)
{
    SCollada* root = file ? file->getRoot() : nullptr;
    if (!root || !Device || !Device->getFileSystem())
        return;
    RecordCheck check(file->getLoaded());
    if (!check.library(root->Images))
        return;
    const core::stringc folder = Device->getFileSystem()->getFileDir(file->getName());
    video::CTextureManager* textures = getTextureManager();
    for (SImage& image : root->Images)
    {
        if (!check.text(image.FileName) || !check.text(image.Id))
            continue;
        boost::intrusive_ptr<video::ITexture> texture;
        {
            ScopedLogLevel quiet(ELL_ERROR);
            texture = ResFactory->getTexture(file, folder, readFile, textures, &image);
        }
        file->setImageTexture(image, texture);
    }
}

namespace {

// Depth-first search for the node of an id, bounded in depth and in the nodes visited.

SEffect* findEffect(CResFile* file, const char* id)
{
    SCollada* root = file ? file->getRoot() : nullptr;
    if (!root)
        return nullptr;
    RecordCheck check(file->getLoaded());
    if (!check.library(root->Effects))
        return nullptr;
    for (SEffect& effect : root->Effects)
        if (check.text(effect.Id) && effect.Id && std::strcmp(effect.Id.get(), id) == 0)
            return &effect;
    return nullptr;
}

// Resolves the sampler cells of `count` values: an image index becomes the image record, -1
// and indexes outside the library become null. A cell shared by several values is resolved once.
bool bindSamplers(const RecordCheck& check, const Library<SImage>& images, const Ptr32<void>& values,
                  std::int64_t count, std::set<std::uint32_t>& done)
{
    if (count <= 0)
        return true;
    const Ptr32<Ptr32<SSamplerCell>> cells{values.Value};
    if (!check.at(cells, std::uint64_t(count) * 4))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
    {
        Ptr32<SSamplerCell> cell = cells[i];
        if (!cell)
            continue;
        if (!check.at(cell))
            return false;
        if (!done.insert(cell.Value).second)
            continue;
        const std::int32_t index = cell->Index;
        if (index >= 0 && index < images.Count)
            cell->Image.set(&images[index]);
        else
            cell->Image.Value = 0;
    }
    return true;
}

// Stored elements of one key the track of a channel type reads quantisation entries for.
int quantisedElements(std::int32_t type)
{
    if (type == SChannel::ECT_POSITION || type == SChannel::ECT_SCALE)
        return 3;
    if (type == SChannel::ECT_ROTATION)
        return 4;
    return 1;
}

bool needsAxisOrDefault(std::int32_t type)
{
    return (type >= SChannel::ECT_POSITION_X && type <= SChannel::ECT_POSITION_Z) ||
           (type >= SChannel::ECT_ROTATION_ANGLE_FIRST && type <= SChannel::ECT_ROTATION_ANGLE_LAST) ||
           (type >= SChannel::ECT_SCALE_X && type <= SChannel::ECT_SCALE_Z);
}

// Whether the events record, its key times, its name lists and every name lie in the file
// (the events manager reads them all).
bool eventsInFile(const RecordCheck& check, const Ptr32<SAnimationEvents>& events)
{
    if (!check.at(events))
        return false;
    const SAnimationEvents& record = *events;
    const std::uint64_t width = record.TimeType == 1 ? 1 : (record.TimeType == 3 ? 2 : 4);
    const std::int32_t keys = std::max(record.KeyCount, 0);
    const std::int32_t lists = std::max(record.ListCount, 0);
    if ((keys && !check.at(Ptr32<unsigned char>{record.KeyTimes.Value}, width * std::uint64_t(keys))) ||
        (lists && !check.at(record.Lists, sizeof(SEventNameList) * std::uint64_t(lists))))
        return false;
    for (std::int32_t k = 0; k < lists; ++k)
    {
        const SEventNameList& list = record.Lists[k];
        if (list.Count > 0 && !check.at(list.Names, sizeof(Text) * std::uint64_t(list.Count)))
            return false;
        for (std::int32_t n = 0; n < list.Count; ++n)
            if (!check.text(list.Names[n]))
                return false;
    }
    return true;
}

// Checks the animation records the animation code reads, leaving what lies outside the file
// unreadable (no channels, no segments, no clips), then gives every animation its track.
void bindAnimations(const RecordCheck& check, SCollada* root, const SCollada& libraries)
{
    // The root's fields as read before any step wrote into records (which may overlap it).
    root->Segments = libraries.Segments;
    root->Clips = libraries.Clips;
    root->WholeAnimation = libraries.WholeAnimation;
    if (root->Segments)
    {
        SAnimationSegments* table = root->Segments.get();
        bool valid = check.at(root->Segments) && table->Count >= 0 &&
                     (table->Count == 0 || check.at(table->Segments, std::uint64_t(table->Count) * 24));
        if (valid)
            for (SAnimationSegment& segment : Library<SAnimationSegment>{table->Count, table->Segments})
            {
                SAnimationDataRef& ref = segment.DataRef;
                if (ref.Data)
                {
                    // Resident data: held by the image for good.
                    if (!check.at(ref.Data))
                        ref.Data.Value = 0;
                    ref.UseCount = ref.Data ? 1 : 0;
                    ref.FileOffset = 0;
                    ref.Size = 0;
                }
                else
                    ref.UseCount = 0;
                if (!ref.Data && ref.Size <= 0)
                    ref.Size = 0;
            }
        if (!valid)
        {
            os::Printer::log("Animation segment table lies outside the file", ELL_WARNING);
            root->Segments.Value = 0;
        }
    }
    if (!check.library(root->Clips))
        root->Clips.Count = 0;
    for (SAnimationClip& clip : root->Clips)
        if (!check.text(clip.Id))
            clip.Id.Value = 0;
    if (!check.text(root->WholeAnimation.Id))
        root->WholeAnimation.Id.Value = 0;
    root->Events = libraries.Events;
    if (root->Events && !eventsInFile(check, root->Events))
    {
        os::Printer::log("Animation events lie outside the file: the file has none", ELL_WARNING);
        root->Events.Value = 0;
    }
    // Texts first: the fix-ups below write, everything after them only reads until the tracks
    // are stored.
    for (SAnimation& animation : libraries.Animations)
    {
        if (!check.text(animation.Id))
            animation.Id.Value = 0;
        const std::int32_t count = animation.ChannelCount;
        if (count <= 0 || !check.at(animation.Channels, std::uint64_t(count) * sizeof(SChannel)))
            continue;
        for (std::int32_t i = 0; i < count; ++i)
        {
            SChannel& channel = animation.Channels[i];
            if (!check.text(channel.Target))
                channel.Target.Value = 0;
            const bool named = channel.ChannelType >= SChannel::ECT_MATERIAL_PARAM &&
                               channel.ChannelType <= SChannel::ECT_TEXTURE_SCALE_V;
            if (named && !check.text(Text{channel.Key}))
                channel.Key = 0;
        }
    }

    // The records the animation code reads, and the track of each animation (null: none).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> read;
    auto range = [&](std::uint32_t at, std::uint64_t size) { read.emplace_back(at, at + size); };
    const std::int32_t animationCount = libraries.Animations.Count;
    std::vector<IAnimationTrackEx*> tracks(static_cast<std::size_t>(std::max(animationCount, 0)), nullptr);
    std::vector<bool> readable(tracks.size(), false);
    for (std::int32_t a = 0; a < animationCount; ++a)
    {
        const SAnimation& animation = libraries.Animations[a];
        const std::int32_t count = animation.ChannelCount;
        if (count <= 0 || !check.at(animation.Channels, std::uint64_t(count) * sizeof(SChannel)) ||
            !check.at(animation.Samplers, std::uint64_t(count) * sizeof(SAnimationSampler)))
            continue;
        readable[a] = true;
        range(animation.Channels.Value, std::uint64_t(count) * sizeof(SChannel));
        range(animation.Samplers.Value, std::uint64_t(count) * sizeof(SAnimationSampler));
        const std::int32_t type = animation.Channels[0].ChannelType;
        if (animation.OffsetScale)
        {
            if (!check.at(animation.OffsetScale))
                continue;
            const SAnimationOffsetScale* quantisation = animation.OffsetScale.get();
            range(animation.OffsetScale.Value, sizeof(SAnimationOffsetScale));
            const std::uint64_t bytes = 4 * std::uint64_t(quantisedElements(type));
            if (quantisation->KeyType == 0 || quantisation->KeyType == 1)
            {
                if (!check.at(quantisation->Scales, bytes) || !check.at(quantisation->Offsets, bytes))
                    continue;
                range(quantisation->Scales.Value, bytes);
                range(quantisation->Offsets.Value, bytes);
            }
        }
        if (animation.DefaultValue)
        {
            if (!check.at(animation.DefaultValue))
                continue;
            range(animation.DefaultValue.Value, sizeof(SAnimationDefaultValue));
            if (needsAxisOrDefault(type))
            {
                const Ptr32<float> values{animation.DefaultValue->Values.Value};
                if (!check.at(values, 12))
                    continue;
                range(values.Value, 12);
            }
        }
        IAnimationTrackEx* track = CColladaDatabase::getAnimationTrackEx(&animation);
        // Material and texture-transform tracks read their default value whole (a colour only
        // the bytes it has): it must lie inside the file.
        std::uint64_t defaultBytes = 0;
        if (track && animation.DefaultValue && type >= SChannel::ECT_MATERIAL_PARAM && type <= SChannel::ECT_TEXTURE_SCALE_V)
        {
            if (type != SChannel::ECT_MATERIAL_PARAM)
                defaultBytes = 20;
            else if (animation.Samplers[0].OutputType == 1)
                defaultBytes = static_cast<std::uint64_t>(std::clamp(animation.DefaultValue->ComponentCount, 0, 4));
            else
                defaultBytes = static_cast<std::uint64_t>(track->getValueSize());
        }
        if (defaultBytes)
        {
            const Ptr32<unsigned char> values{animation.DefaultValue->Values.Value};
            const Ptr32<float> floats{animation.DefaultValue->Values.Value};
            const bool bytes = type == SChannel::ECT_MATERIAL_PARAM && animation.Samplers[0].OutputType == 1;
            if (!(bytes ? check.at(values, defaultBytes) : check.at(floats, defaultBytes)))
                continue;
            range(values.Value, defaultBytes);
        }
        tracks[a] = track;
    }

    // Fields written later (the track slots now, the segments' data descriptors while playing)
    // must not share bytes with what is read: a file whose records do is not animated.
    const auto overlaps = [&](std::uint64_t begin, std::uint64_t end) {
        for (const auto& [b, e] : read)
            if (b < end && begin < e)
                return true;
        return false;
    };
    const std::uint32_t rootAt = res::Arena::offsetOf(root);
    const std::uint64_t animationsBegin = libraries.Animations.Data.Value;
    const std::uint64_t animationsEnd = animationsBegin + 32 * std::uint64_t(std::max(animationCount, 0));
    if (overlaps(animationsBegin, animationsEnd) || overlaps(rootAt, rootAt + sizeof(SCollada)))
    {
        os::Printer::log("Animation records share bytes with each other: the file is not animated", ELL_WARNING);
        root->Animations.Count = 0;
        root->Segments.Value = 0;
        return;
    }
    if (root->Segments)
    {
        const SAnimationSegments* table = root->Segments.get();
        const std::uint64_t begin = table->Segments.Value;
        const std::uint64_t end = begin + 24 * std::uint64_t(table->Count);
        range(root->Clips.Data.Value, 12 * std::uint64_t(std::max(root->Clips.Count, 0)));
        range(rootAt, sizeof(SCollada));
        range(static_cast<std::uint32_t>(animationsBegin), animationsEnd - animationsBegin);
        range(root->Segments.Value, sizeof(SAnimationSegments));
        read.pop_back();
        if (overlaps(begin, end) || (begin < root->Segments.Value + 8 && root->Segments.Value < end))
        {
            os::Printer::log("Animation segments share bytes with other records: the file is not animated", ELL_WARNING);
            root->Segments.Value = 0;
        }
    }
    for (std::int32_t a = 0; a < animationCount; ++a)
    {
        SAnimation& animation = libraries.Animations[a];
        if (!readable[a])
            animation.ChannelCount = 0;
        animation.Track.set(tracks[a]);
    }
}

// Whether the geometry and skin records lie in the file, their meshes' data hold what their
// groups draw and no buffer field written while meshes are built shares bytes with a record
// building reads; `fields` gets the buffer fields. False, with a line, otherwise.
bool checkGeometries(const RecordCheck& check, SCollada& libraries, BufferFields& fields, const char* name)
{
    if (!findBufferFields(check, libraries, fields))
        return false;
    for (const SGeometry& geometry : libraries.Geometries)
        if (!geometry.NoMesh && !checkMeshData(check, *geometry.Mesh))
        {
            os::Printer::log("geometry data does not hold what its groups draw", name, ELL_ERROR);
            return false;
        }
    if (buffersOverlapGeometry(libraries, fields))
    {
        os::Printer::log("geometry records share bytes with the buffer fields written into them", name, ELL_ERROR);
        return false;
    }
    return true;
}

// Whether every buffer field holds no handle.
bool buffersClear(const BufferFields& fields)
{
    for (const auto* list : {&fields.Vertex, &fields.Index, &fields.Skin})
        for (const Handle32<video::IBuffer>* field : *list)
            if (field->Value)
                return false;
    for (const Handle32<IReferenceCounted>* field : fields.Shared)
        if (field->Value)
            return false;
    return true;
}

// Whether the root still holds what was checked, once every write of the post-load step is
// done: in a hostile file a record written at load (a segment's data reference, a track slot) may
// lie over the root itself, and a library whose records moved or went null under its count would
// be walked outside the file. A library or pointer the step cleared is kept.
bool rootKeptItsRecords(const SCollada& root, const SCollada& checked)
{
    const auto same = [](const auto& library, const auto& before) {
        return library.Count == 0 || (library.Count == before.Count && library.Data.Value == before.Data.Value);
    };
    const auto kept = [](std::uint32_t pointer, std::uint32_t before) { return pointer == 0 || pointer == before; };
    return root.Version.Value == checked.Version.Value && same(root.Animations, checked.Animations) &&
           kept(root.Events.Value, checked.Events.Value) && kept(root.Segments.Value, checked.Segments.Value) &&
           same(root.Clips, checked.Clips) && same(root.Cameras, checked.Cameras) &&
           same(root.Lights, checked.Lights) && same(root.Images, checked.Images) &&
           same(root.Effects, checked.Effects) && same(root.Materials, checked.Materials) &&
           same(root.Geometries, checked.Geometries) && same(root.Controllers, checked.Controllers) &&
           same(root.Emitters, checked.Emitters) && same(root.Forces, checked.Forces) &&
           same(root.Coronas, checked.Coronas) && same(root.VisualScenes, checked.VisualScenes) &&
           same(root.Scene, checked.Scene);
}

} // namespace

int CResFileManager::postLoadProcess(CResFile* file, io::IReadFile* readFile)
{
    SCollada* root = file ? file->getRoot() : nullptr;
    if (!root)
        return -1;
    // Only an image relocated before in this process can have been processed; a processed
    // mark read from a file means nothing.
    if (root->Processed && !file->getLoaded().wasRelocatedBefore())
        root->Processed = 0;
    if (root->Processed)
    {
        file->Bound = true;
        updateExternalResources(file, readFile);
        return 0;
    }
    const RecordCheck check(file->getLoaded());
    if (!check.text(root->Version) || !check.library(root->Images) || !check.library(root->Materials) ||
        !check.library(root->Effects) || !check.library(root->Geometries) || !check.library(root->Controllers) ||
        !check.library(root->Emitters) || !check.library(root->VisualScenes) || !check.library(root->Animations))
        return -1;
    // The libraries as checked: the steps below write into records, which in a hostile file
    // may overlap the root, so the root's fields are not read again.
    SCollada libraries = *root;

    const char* version = root->Version ? root->Version.get() : "";
    if (std::strcmp(version, CurrentVersion) != 0)
    {
        os::Printer::log("- Error - Collada binary version check failed -----", ELL_WARNING);
        os::Printer::log((core::stringc("- Expected versions : ") + CurrentVersion).c_str(), ELL_WARNING);
        os::Printer::log(file->getName().c_str(), ELL_WARNING);
        os::Printer::log(version, ELL_WARNING);
        os::Printer::log("- The file will be loaded\t\t\t\t\t\t\t -", ELL_WARNING);
        os::Printer::log("- see CColladaDatabase::setVersionCheckBehavior(...) -", ELL_WARNING);
        os::Printer::log("------------------------------------------------------", ELL_WARNING);
    }

    // Fields set at load or at run time hold 0 in a file; whatever a file holds there is no
    // object of this process, so it is cleared before anything is bound (and later released).
    root->FullPath.Value = 0;
    root->InstanceMaterials.Value = 0;
    for (SAnimation& animation : libraries.Animations)
        animation.Track.Value = 0;
    for (SImage& image : libraries.Images)
        image.Texture.Value = 0;
    BufferFields fields;
    if (!checkGeometries(check, libraries, fields, file->getName().c_str()))
        return -1;
    for (auto* list : {&fields.Vertex, &fields.Index, &fields.Skin})
        for (Handle32<video::IBuffer>* field : *list)
            field->Value = 0;
    for (Handle32<IReferenceCounted>* field : fields.Shared)
        field->Value = 0;
    file->Bound = true;

    if (file->getLoaded().getTailSize() != 0 && readFile)
    {
        file->FullPathString = new core::stringc(readFile->getFullPath());
        root->FullPath.reset(file->FullPathString);
        file->FullPathHandle = root->FullPath.Value;
    }


    const core::stringc folder = Device && Device->getFileSystem() ? Device->getFileSystem()->getFileDir(file->getName())
                                                                   : core::stringc();
    video::CTextureManager* textures = getTextureManager();
    for (SImage& image : libraries.Images)
    {
        if (!check.text(image.FileName) || !check.text(image.Id))
            return -1;
        if (image.Kind != 0)
            continue;
        boost::intrusive_ptr<video::ITexture> texture;
        {
            ScopedLogLevel quiet(ELL_ERROR);
            texture = ResFactory->getTexture(file, folder, readFile, textures, &image);
        }
        if (texture)
            file->setImageTexture(image, texture);
    }

    std::set<std::uint32_t> resolvedCells;
    for (SMaterial& material : libraries.Materials)
    {
        if (!check.text(material.EffectFile) || !check.text(material.EffectUrl) || !check.library(material.Parameters))
            return -1;
        const std::int32_t index = material.Effect.Index;
        if (index >= libraries.Effects.Count || index < -1)
        {
            material.Effect.Effect.Value = 0;
            continue;
        }
        for (SMaterialParam& param : material.Parameters)
        {
            if (!isSamplerType(param.Type))
                continue;
            std::int64_t count = 1;
            if (param.ElementCount)
            {
                if (!check.at(param.ElementCount))
                    return -1;
                count = *param.ElementCount;
            }
            if (!bindSamplers(check, libraries.Images, param.Values, count, resolvedCells))
                return -1;
        }
        if (index == -1)
        {
            material.Effect.Effect.Value = 0;
            if (!material.EffectFile)
                continue;
            // Opened by the path as the material gives it.
            CResFile* other = get(material.EffectFile.get(), true);
            if (!other)
            {
                os::Printer::log((core::stringc("File : [") + material.EffectFile.get() + "] not found").c_str(),
                                 ELL_ERROR);
                continue;
            }
            const char* url = material.EffectUrl ? material.EffectUrl.get() : "";
            if (SEffect* effect = findEffect(other, *url ? url + 1 : url))
            {
                material.Effect.Effect.set(effect);
                file->holdFile(other);
            }
        }
        else
        {
            material.Effect.Effect.set(&libraries.Effects[index]);
        }
    }

    for (SEffect& effect : libraries.Effects)
    {
        Library<SNewParam>* lists[] = {&effect.ParametersGLES, &effect.ParametersGLES2, &effect.ParametersThird,
                                       &effect.ParametersFourth};
        for (Library<SNewParam>* list : lists)
        {
            if (!check.library(*list))
                return -1;
            for (SNewParam& param : *list)
            {
                if (!isSamplerType(param.Type))
                    continue;
                const std::int64_t count = arraySize(check, param);
                if (count < 0 || !bindSamplers(check, libraries.Images, param.Values, count, resolvedCells))
                    return -1;
            }
        }
    }

    for (SController& controller : libraries.Controllers)
    {
        if (controller.Kind != ECT_MORPH)
            continue;
        const Ptr32<SMorph> morph{controller.Data.Value};
        // The morphing mesh reads a weight for each target.
        if (!check.at(morph) || !check.library(morph->Targets) ||
            (morph->Weights && morph->Targets.Count > 0 &&
             !check.at(morph->Weights, 4 * std::uint64_t(morph->Targets.Count))))
            return -1;
        for (SMorphTarget& target : morph->Targets)
        {
            const std::int32_t index = target.Index;
            if (index >= 0 && index < libraries.Geometries.Count)
                target.Geometry.set(&libraries.Geometries[index]);
            else
                target.Geometry.Value = 0; // skipped by the morphing mesh
        }
    }

    for (SEmitter& emitter : libraries.Emitters)
    {
        if (emitter.RenderType != 2)
            continue;
        const Ptr32<SEmitterMeshSource> source{emitter.RenderData.Value};
        if (!check.at(source) || !check.text(source->NodeUrl))
            return -1;
        source->Instance.Value = 0;
        const char* url = source->NodeUrl ? source->NodeUrl.get() : "";
        if (!*url)
            continue;
        for (SVisualScene& scene : libraries.VisualScenes)
        {
            if (SNode* node = findCheckedNode(check, scene.Nodes, url + 1))
            {
                if (node->Instances.Count > 0 && check.library(node->Instances))
                    source->Instance = node->Instances[0].Instance;
                break;
            }
        }
    }

    // Last, so that no later step writes into the animation records once they are checked.
    bindAnimations(check, root, libraries);
    if (!rootKeptItsRecords(*root, libraries))
    {
        os::Printer::log("records written at load lie over the root record", file->getName().c_str(), ELL_ERROR);
        return -1;
    }
    // The geometry records again, once every write of this step is done: in a hostile file a
    // record written above (a sampler cell's image, say) may lie over a mesh record checked at
    // the start, and a mesh is built from the records as they are now. The buffer fields were
    // cleared; one that holds a value again was written over.
    BufferFields written;
    if (!checkGeometries(check, libraries, written, file->getName().c_str()))
        return -1;
    if (!buffersClear(written))
    {
        os::Printer::log("records written at load lie over the buffer fields of the geometry records",
                         file->getName().c_str(), ELL_ERROR);
        return -1;
    }
    // The records that building renderers and materials walks, once every write of this step is
    // done: in a hostile file a record written above may overlap them.
    for (const SEffect& effect : libraries.Effects)
        if (!checkEffect(check, effect))
        {
            os::Printer::log("effect records lie outside the resource file", file->getName().c_str(), ELL_ERROR);
            return -1;
        }
    for (const SMaterial& material : libraries.Materials)
        if (!checkMaterial(check, material))
        {
            os::Printer::log("material records lie outside the resource file", file->getName().c_str(), ELL_ERROR);
            return -1;
        }
    root->Processed = 1;
    return 0;
}

} // namespace collada
} // namespace korin
