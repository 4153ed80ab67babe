/*
 * Builds one skinned mesh from exchangeable modules, one per slot, and merges modules that need an
 * output buffer and have matching materials. The constructor checks the slot records, loads each
 * default module and calls updateBuffer, which groups the modules and has buildMergedBuffer copy
 * their fixed streams and rebased indexes. When drawing, onPrepareBufferForRendering asks the
 * driver for position and normal room, then skin lets the modules write there. Buffers refers to
 * Modules by index, so a change to Modules needs an updateBuffer call before the next draw. The
 * scene node saves and restores each category's module by name.
 */
#include "engine/collada/CModularSkinnedMesh.h"

#include <cstring>

#include "engine/IDevice.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace collada {

// The records are read in place from the loaded resource file, so these sizes and offsets must
// stay equal to the file layout; a changed field would shift all that is read after it.
static_assert(sizeof(SModularSkinModule) == 8 && offsetof(SModularSkinModule, Instance) == 4, "module record");
static_assert(sizeof(SModularSkinSlot) == 16 && offsetof(SModularSkinSlot, DefaultModule) == 4 &&
                  offsetof(SModularSkinSlot, Modules) == 8,
              "slot record");

namespace {

// The streams that skinning rewrites. All other streams are copied once, when the merged buffer is
// built.
constexpr std::uint32_t PositionNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// Inputs of skinning; a merged buffer built without a shader leaves them out, since its vertices
// are already skinned.
constexpr std::uint32_t SkinStreams = video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;
// Written for a category without a module. Unless a module bears this text as its name, reading it
// back finds index -1, which empties the slot again.
const char* const NotUsed = "not used (-1)";

const char* text(const Text& t) { return t ? t.get() : nullptr; }

// A null name matches nothing, not even another null, so lookups with a missing name end in -1.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The shader of the first pass of the material's current technique; null when there is none.
const video::IShader* firstShader(const video::CMaterial* material)
{
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t t = material ? material->getTechnique() : 0xFF;
    // The index test comes before getTechnique, and a technique without passes has no pass 0 to
    // ask for.
    if (!renderer || t >= renderer->getTechniqueCount() || !renderer->getTechnique(t).passCount)
        return nullptr;
    return renderer->getPass(t, 0).shader.get();
}

// Whether two materials draw alike: same technique hash, passes, shaders, render states and
// parameters.
bool interchangeable(video::CMaterial* a, video::CMaterial* b)
{
    // Two missing materials do not count as alike, so modules without a material are never merged
    // with each other.
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    const video::CMaterialRenderer* ra = a->getMaterialRenderer().get();
    const video::CMaterialRenderer* rb = b->getMaterialRenderer().get();
    const std::uint8_t ta = a->getTechnique();
    const std::uint8_t tb = b->getTechnique();
    if (!ra || !rb || ta >= ra->getTechniqueCount() || tb >= rb->getTechniqueCount())
        return false;
    // The dirty flags are tested for techniques 0 to 7 only. A stale hash has to be refreshed
    // before the comparison, or equal materials could look different.
    if (ta < 8 && (a->getHashDirty() & (1u << ta)))
        a->updateHashCode(ta);
    if (tb < 8 && (b->getHashDirty() & (1u << tb)))
        b->updateHashCode(tb);
    // The hash is a quick way to say no. Equal hashes do not prove equal materials, so passes and
    // parameters are still compared below.
    if (a->getHashCode(ta) != b->getHashCode(tb))
        return false;
    const video::STechnique& x = ra->getTechnique(ta);
    const video::STechnique& y = rb->getTechnique(tb);
    if (x.passCount != y.passCount)
        return false;
    // Shaders are compared by identity and render states byte by byte. A difference that does not
    // matter for drawing only costs a separate buffer, while a missed one would draw a module with
    // the wrong state.
    for (std::uint8_t p = 0; p < x.passCount; ++p)
        if (x.passes[p].shader != y.passes[p].shader ||
            std::memcmp(&x.passes[p].renderState, &y.passes[p].renderState, sizeof x.passes[p].renderState) != 0)
            return false;
    return a->areParametersEqual(ta, x.passCount, *b, tb);
}

// A module's mesh buffer 0 when it can be merged: a triangle list of 16-bit indexes from
// vertex 0 on, whose vertices fit 16-bit indexes.
scene::CMeshBuffer* mergeable(const ISkinnedMesh& mesh)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh.getMeshBuffer(0);
    if (!buffer || !buffer->getVertexStreams())
        return nullptr;
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    const std::uint32_t vertices = buffer->getVertexStreams()->getVertexCount();
    // buildMergedBuffer copies vertices from 0 on and adds one base to each 16-bit index, which
    // gives right triangles only under these conditions. Strips, for instance, could not simply be
    // joined end to end.
    if (primitives.getPrimitiveType() != video::EPT_TRIANGLES || primitives.getIndexType() != video::EIT_16BIT ||
        !primitives.getIndexBuffer() || primitives.getVertexStart() != 0 ||
        vertices > CModularSkinnedMesh::MaxMergedVertices)
        return nullptr;
    return buffer.get();
}

// Counts 0 for a module without a mesh buffer or streams.
std::uint32_t vertexCountOf(const ISkinnedMesh& mesh)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh.getMeshBuffer(0);
    return buffer && buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
}

// The records of the instance's slots, each checked against the file; empty when the slot
// array does not lie in it.
std::vector<const SModularSkinSlot*> checkedSlots(const CColladaDatabase& database, SInstanceModularSkin* instance,
                                                  std::uint32_t& categories)
{
    std::vector<const SModularSkinSlot*> slots;
    categories = 0;
    const CResFile* file = database.getResFile();
    if (!instance || !file)
        return slots;
    const RecordCheck check(file->getLoaded());
    // The sum is taken in 64 bits: two counts of 2147483647 give 4294967294 here, where a 32-bit
    // sum would overflow and could slip past the range check.
    const std::int64_t a = instance->CategoryCount;
    const std::int64_t total = a + instance->SecondCount;
    if (a < 0 || instance->SecondCount < 0 ||
        (total > 0 && !check.at(Ptr32<SModularSkinSlot>{instance->Categories.Value},
                                std::uint64_t(total) * sizeof(SModularSkinSlot))))
    {
        os::Printer::log("modular skin: slot records lie outside the resource file", ELL_ERROR);
        return slots;
    }
    // The first CategoryCount records are the named categories; the SecondCount records after them
    // are slots too, but the category functions do not list them.
    const SModularSkinSlot* records = static_cast<const SModularSkinSlot*>(instance->Categories.get());
    for (std::int64_t s = 0; s < total; ++s)
    {
        const SModularSkinSlot& record = records[s];
        // A record is accepted only if its name, its default module and its whole module array lie
        // in the file. The loop below relies on that last check before it reads any module.
        bool inFile = check.text(record.Name) && check.text(record.DefaultModule) && check.library(record.Modules);
        for (std::int32_t m = 0; inFile && m < record.Modules.Count; ++m)
        {
            const Ptr32<SInstanceController>& module = record.Modules[m].Instance;
            // An empty module reference is allowed; choosing it later leaves the slot without a
            // mesh.
            inFile = !module.Value ||
                     (check.at(module) && check.text(module.get()->Url) && check.library(module.get()->Materials));
        }
        if (!inFile)
            os::Printer::logf(ELL_ERROR, "modular skin: slot %d lies outside the resource file, it stays empty",
                              static_cast<int>(s));
        // A bad record leaves a null entry instead of being dropped, so slot numbers keep matching
        // the order in the file.
        slots.push_back(inFile ? &record : nullptr);
    }
    // Set only after the array has passed its check; the early returns leave 0 categories together
    // with an empty list.
    categories = static_cast<std::uint32_t>(a);
    return slots;
}

// Null as long as there is no file manager or no device.
video::IVideoDriver* deviceDriver()
{
    CResFileManager* files = CResFileManager::Inst;
    IDevice* device = files ? files->getDevice() : nullptr;
    return device ? device->getVideoDriver() : nullptr;
}

} // namespace

// ---- buffers ----

void CModularSkinnedMesh::SModularBuffer::reallocate(std::uint32_t stride, std::uint32_t vertices,
                                                     std::uint32_t indices, std::int32_t mode)
{
    // Sizes arrive in 64 bits so that a product beyond 32 bits is seen and refused instead of
    // wrapping to a small allocation.
    auto size = [mode](video::IBuffer* buffer, std::uint64_t bytes) {
        if (!buffer || bytes > 0xFFFFFFFFu)
            return;
        // Mode 1 wants the exact size, any other mode only grows. A 4096-byte buffer asked for
        // 3000 bytes is replaced in mode 1 and kept in mode 0.
        const bool fresh = !buffer->getData() || (mode == 1 ? buffer->getSize() != bytes : buffer->getSize() < bytes);
        if (!fresh)
            return;
        // At least one byte is allocated, so an empty buffer still gets a data pointer. The
        // trailing parentheses zero the memory.
        auto* memory = new (std::nothrow) std::uint8_t[bytes ? bytes : 1]();
        if (memory)
            buffer->reset(static_cast<std::uint32_t>(bytes), memory, true);
    };
    size(VertexBuffer.get(), std::uint64_t(stride) * vertices);
    // Two bytes per index, since merged buffers use 16-bit indexes. The index buffer is reached
    // through MeshBuffer, which must therefore exist before this call.
    size(MeshBuffer ? MeshBuffer->getPrimitiveStream().getIndexBuffer().get() : nullptr, std::uint64_t(indices) * 2);
}

// ---- construction ----

CModularSkinnedMesh::CModularSkinnedMesh(const CColladaDatabase& database, SInstanceModularSkin* instance,
                                         CRootSceneNode* root, std::int32_t allocation, bool detach,
                                         video::IVideoDriver*)
    : ISkinnedMesh(database, "", nullptr), Instance(instance), Root(root), AllocationMode(allocation == 0 ? 1 : 0)
{
    // Slots has to be filled first: the module count comes from it, and setCategoryModule checks
    // its arguments against both.
    Slots = checkedSlots(Database, instance, CategoryCount);
    setModuleCount(static_cast<std::uint32_t>(Slots.size()), false);
    for (std::uint32_t s = 0; s < Slots.size(); ++s)
    {
        const char* name = Slots[s] ? text(Slots[s]->DefaultModule) : nullptr;
        // The slot's own module of that name; a name only other categories know gives the
        // index found there.
        std::int32_t id = getSlotModuleId(s, name);
        if (id < 0)
            id = getModuleId(name);
        // No update per slot; the single updateBuffer call below groups them all at once. An index
        // from another category that is past this slot's count is ignored, and the slot stays
        // empty.
        setCategoryModule(static_cast<std::int32_t>(s), id, false);
    }
    updateBuffer(detach);
}

CModularSkinnedMesh::~CModularSkinnedMesh()
{
    Buffers.clear();
    Modules.clear();
}

// ---- categories and modules ----

const char* CModularSkinnedMesh::getCategoryName(std::uint32_t c) const
{
    return c < CategoryCount && slot(c) ? text(slot(c)->Name) : nullptr;
}

// With duplicate names the first category wins; -1 means none has the name.
std::int32_t CModularSkinnedMesh::getCategoryId(const char* name) const
{
    for (std::uint32_t c = 0; c < CategoryCount; ++c)
        if (same(getCategoryName(c), name))
            return static_cast<std::int32_t>(c);
    return -1;
}

// A slot without a usable record counts 0 modules. Callers that first test an index against this
// count can then follow the record without a null check of their own.
std::uint32_t CModularSkinnedMesh::getCategoryModuleCount(std::uint32_t c) const
{
    const SModularSkinSlot* record = slot(c);
    return record && record->Modules.Count > 0 ? static_cast<std::uint32_t>(record->Modules.Count) : 0;
}

const char* CModularSkinnedMesh::getModuleName(std::uint32_t c, std::uint32_t m) const
{
    // Only categories have module names here; for the slots after CategoryCount the answer is null
    // even when they hold a module.
    if (c >= CategoryCount || m >= getCategoryModuleCount(c))
        return nullptr;
    const SInstanceController* instance = slot(c)->Modules[static_cast<std::int32_t>(m)].Instance.get();
    return instance ? text(instance->Url) : nullptr;
}

// Works for any slot, also those after the categories. The result is the position in that slot's
// own module array, the first match winning.
std::int32_t CModularSkinnedMesh::getSlotModuleId(std::uint32_t s, const char* name) const
{
    const std::uint32_t count = getCategoryModuleCount(s);
    for (std::uint32_t m = 0; m < count; ++m)
    {
        const SInstanceController* instance = slot(s)->Modules[static_cast<std::int32_t>(m)].Instance.get();
        if (instance && same(text(instance->Url), name))
            return static_cast<std::int32_t>(m);
    }
    return -1;
}

// Searches the categories in order. The index counts within the category where the name was found,
// and that category is not reported: a name at position 2 of category 1 gives 2.
std::int32_t CModularSkinnedMesh::getModuleId(const char* name) const
{
    for (std::uint32_t c = 0; c < CategoryCount; ++c)
    {
        const std::int32_t m = getSlotModuleId(c, name);
        if (m >= 0)
            return m;
    }
    return -1;
}

std::int32_t CModularSkinnedMesh::getCurrentModuleId(std::uint32_t s) const
{
    return s < Modules.size() ? Modules[s].Id : -1;
}

const char* CModularSkinnedMesh::getCurrentModuleName(std::uint32_t s) const
{
    const std::int32_t id = getCurrentModuleId(s);
    return id < 0 ? nullptr : getModuleName(s, static_cast<std::uint32_t>(id));
}

void CModularSkinnedMesh::setCategoryModule(std::int32_t s, std::int32_t m, bool update)
{
    // An unknown category, or a module the slot does not have, changes nothing.
    if (s < 0 || static_cast<std::uint32_t>(s) >= Modules.size() || m < -1 ||
        (m >= 0 && static_cast<std::uint32_t>(m) >= getCategoryModuleCount(static_cast<std::uint32_t>(s))))
        return;
    SModule& module = Modules[static_cast<std::size_t>(s)];
    // Choosing the current module again costs nothing: no mesh is constructed and no buffer
    // rebuilt.
    if (module.Id == m)
        return;
    // The old module goes before the new one is constructed. If that yields no mesh, or one of
    // another type, the slot stays empty with Id -1.
    module.Mesh.reset();
    module.Id = -1;
    if (m >= 0)
    {
        // The check above makes this access valid: m is below the slot's module count, which is 0
        // for a slot without a record.
        SInstanceController* instance = Slots[static_cast<std::size_t>(s)]->Modules[m].Instance.get();
        const boost::intrusive_ptr<IMesh> mesh =
            instance ? Database.constructController(deviceDriver(), instance, Root, true) : nullptr;
        // The cast below is static, so the type must be tested first; a modular mesh may itself
        // serve as a module.
        if (mesh && (mesh->getType() == EMT_SKINNED || mesh->getType() == EMT_MODULAR_SKINNED))
        {
            module.Mesh = boost::static_pointer_cast<ISkinnedMesh>(mesh);
            module.Id = m;
        }
    }
    // Until buffer 0 has been prepared, the merged buffers are built detached, without storage for
    // positions and normals.
    if (update)
        updateBuffer(!isReady(0));
}

void CModularSkinnedMesh::setCategoryModule(const char* category, const char* module, bool update)
{
    setCategoryModule(getCategoryId(category), getModuleId(module), update);
}

// Puts a ready mesh into a slot without consulting the file records. Setting the same mesh again
// skips the rebuild.
std::uint32_t CModularSkinnedMesh::setModule(std::uint32_t s, const boost::intrusive_ptr<ISkinnedMesh>& mesh)
{
    if (s >= Modules.size() || Modules[s].Mesh == mesh)
        return 0;
    Modules[s].Mesh = mesh;
    return updateBuffer(!isReady(0));
}

std::uint32_t CModularSkinnedMesh::setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes, std::uint32_t count)
{
    // A count of 0 keeps the present number of slots; any other count resizes first. With null
    // meshes the slots keep what they hold and only the buffers are rebuilt.
    if (count == 0)
        count = static_cast<std::uint32_t>(Modules.size());
    else
        setModuleCount(count, false);
    for (std::uint32_t s = 0; meshes && s < count && s < Modules.size(); ++s)
        Modules[s].Mesh = meshes[s];
    return updateBuffer(!isReady(0));
}

std::uint32_t CModularSkinnedMesh::setModuleCount(std::uint32_t count, bool update)
{
    const bool shrinks = count < Modules.size();
    Modules.resize(count);
    // New slots are empty and draw nothing, so only shrinking calls for a rebuild: the old buffers
    // may still name slots that are gone. A caller passing false has to rebuild by itself.
    if (update && shrinks)
        return updateBuffer(!isReady(0));
    return 0;
}

// ---- grouping and merging ----

std::uint32_t CModularSkinnedMesh::updateBuffer(bool detach)
{
    // Groups are always rebuilt from nothing, so materials given through setMaterial are lost here
    // and taken from the modules again.
    Buffers.clear();
    for (std::uint32_t s = 0; s < Modules.size(); ++s)
    {
        ISkinnedMesh* mesh = Modules[s].Mesh.get();
        if (!mesh)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
        // Only modules that need an output buffer are merged. Each other module gets a buffer
        // entry of its own and draws from its own mesh buffer.
        const bool software = mesh->needOutputBuffer();
        if (software && !mergeable(*mesh))
        {
            os::Printer::logf(ELL_ERROR,
                              "modular skin: module %s is not a 16-bit triangle list from vertex 0, it is not drawn",
                              mesh->getId());
            continue;
        }
        const std::uint32_t vertices = software ? vertexCountOf(*mesh) : 0;
        bool placed = false;
        for (SModularBuffer& b : Buffers)
        {
            // The first buffer that matches and has room is taken. A small module can thus still
            // join an early buffer that had no room for a larger one.
            if (!software || !b.Merged || !interchangeable(b.Material.get(), material.get()))
                continue;
            // A buffer full to 16-bit indexes takes no more modules: the next one starts anew.
            if (b.VertexTotal + vertices > MaxMergedVertices)
                continue;
            b.ModuleIndexes.push_back(s);
            b.VertexTotal += vertices;
            placed = true;
            break;
        }
        if (placed)
            continue;
        SModularBuffer b;
        b.ModuleIndexes.push_back(s);
        b.Material = material;
        b.Merged = software;
        b.VertexTotal = vertices;
        Buffers.push_back(std::move(b));
    }

    HasMergedBuffer = false;
    // Runs after all modules are placed, because the merged storage is sized from the complete
    // list of modules in each buffer.
    for (SModularBuffer& b : Buffers)
        if (b.Merged)
        {
            HasMergedBuffer = true;
            buildMergedBuffer(b, detach);
        }
    return 0;
}

void CModularSkinnedMesh::buildMergedBuffer(SModularBuffer& b, bool detach)
{
    const video::CMaterialRenderer* renderer = b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
    video::IVideoDriver* driver = renderer ? renderer->getDriver() : nullptr;
    const ISkinnedMesh* first = Modules[b.ModuleIndexes.front()].Mesh.get();
    const boost::intrusive_ptr<scene::CMeshBuffer> firstBuffer = first->getMeshBuffer(0);
    // The streams the material's shader reads (without a shader, what the module has).
    const video::IShader* shader = firstShader(b.Material.get());
    const std::uint32_t mask = shader ? shader->getVertexAttributeMask()
                                      : firstBuffer->getVertexStreams()->getAttributeMask() & ~SkinStreams;
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    // The driver comes from the material's renderer. Without one the entry stays without a
    // MeshBuffer, which getMeshBuffer, skin and onPrepareBufferForRendering each handle.
    if (!driver || !streams)
        return;
    b.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 0, nullptr, true);
    if (!b.VertexBuffer)
        return;
    // When detached, positions and normals get no place in this buffer; they are set to empty
    // streams of three floats, and skin does nothing until the position stream has a buffer.
    const std::uint32_t stride = streams->setupStreams(b.VertexBuffer, detach ? ~PositionNormal : 0xFFFFFFFFu);
    if (detach)
        for (const video::E_VERTEX_ATTRIBUTE a : {video::EVA_POSITION, video::EVA_NORMAL})
            streams->setStream(a, video::SVertexStream(nullptr, 0, a, video::EVAVT_FLOAT, 3, 0));

    // A first pass adds up the sizes, since the storage must be allocated before anything is
    // copied.
    std::uint32_t vertices = 0, indices = 0;
    for (const std::uint32_t s : b.ModuleIndexes)
    {
        const ISkinnedMesh* mesh = Modules[s].Mesh.get();
        if (!mesh || !const_cast<ISkinnedMesh*>(mesh)->needOutputBuffer())
            continue;
        const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
        vertices += buffer->getVertexStreams()->getVertexCount();
        indices += buffer->getPrimitiveStream().getIndexCount();
    }
    streams->setVertexCount(vertices);
    if (!b.MeshBuffer)
    {
        const boost::intrusive_ptr<video::IBuffer> indexBuffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, 0, nullptr, true);
        b.MeshBuffer = new scene::CMeshBuffer(
            streams, video::CPrimitiveStream(indexBuffer, video::EIT_16BIT, 0, indices, 0, vertices, video::EPT_TRIANGLES),
            1);
    }
    // Must follow the creation of MeshBuffer and precede copyStreams and the index map, which need
    // the memory in place.
    b.reallocate(stride, vertices, indices, AllocationMode);

    video::IBuffer* indexBuffer = b.MeshBuffer->getPrimitiveStream().getIndexBuffer().get();
    auto* out = indexBuffer ? static_cast<std::uint16_t*>(indexBuffer->map(video::EBMA_WRITE)) : nullptr;
    // base is the number of merged vertices before the current module, written the number of
    // indexes already stored.
    std::uint32_t base = 0, written = 0;
    for (const std::uint32_t s : b.ModuleIndexes)
    {
        const ISkinnedMesh* mesh = Modules[s].Mesh.get();
        if (!mesh)
            continue;
        const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
        const video::CVertexStreams& from = *buffer->getVertexStreams();
        const std::uint32_t count = from.getVertexCount();
        // Positions and normals are left out because skin writes them. The copy lands at vertex
        // base, in the same module order that skin follows.
        streams->copyStreams(from, 0, count, base, ~PositionNormal);
        const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        const video::IBuffer* moduleIndexes = primitives.getIndexBuffer().get();
        const std::uint64_t bytes = std::uint64_t(primitives.getIndexCount()) * 2;
        const auto* in = moduleIndexes ? static_cast<const std::uint8_t*>(moduleIndexes->map(video::EBRMA_READ)) : nullptr;
        // The module's index range must lie inside its buffer and the total inside the merged one;
        // otherwise its indexes are left out.
        if (in && out && primitives.getOffset() + bytes <= moduleIndexes->getSize() && written + primitives.getIndexCount() <= indices)
            for (std::uint32_t k = 0; k < primitives.getIndexCount(); ++k)
            {
                std::uint16_t index;
                // Copied bytewise because the offset is in bytes and need not be aligned for a
                // 16-bit read.
                std::memcpy(&index, in + primitives.getOffset() + 2 * std::uint64_t(k), 2);
                // With 300 vertices in the first module, index 5 of the second becomes 305. The
                // vertex limit in updateBuffer keeps the sum within 16 bits.
                out[written++] = static_cast<std::uint16_t>(index + base);
            }
        if (in)
            moduleIndexes->unmap();
        base += count;
    }
    if (out)
        indexBuffer->unmap();
}

// ---- mesh operations ----

boost::intrusive_ptr<scene::CMeshBuffer> CModularSkinnedMesh::getMeshBuffer(std::uint32_t i) const
{
    if (i >= Buffers.size())
        return nullptr;
    const SModularBuffer& b = Buffers[i];
    if (b.Merged)
        return b.MeshBuffer;
    // An unmerged entry holds exactly one module, so the front index is the whole list.
    const ISkinnedMesh* mesh = Modules[b.ModuleIndexes.front()].Mesh.get();
    return mesh ? mesh->getMeshBuffer(0) : nullptr;
}

void CModularSkinnedMesh::setMaterial(std::uint32_t i, const boost::intrusive_ptr<video::CMaterial>& material,
                                      const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    // Changes this entry only; the modules keep their materials and the grouping is not redone.
    Buffers[i].Material = material;
    Buffers[i].MaterialVertexAttributeMap = map;
}

const core::aabbox3d<float>& CModularSkinnedMesh::getBoundingBox() const
{
    // The box is kept until onAnimate or setJointPointersDirty marks it dirty.
    if (!BoxDirty)
        return Box;
    bool first = true;
    for (const SModule& module : Modules)
    {
        if (!module.Mesh)
            continue;
        const core::aabbox3d<float>& box = module.Mesh->getBoundingBox();
        // The first box replaces the old value, so the result can shrink as well as grow. For the
        // others, adding both extreme corners is enough to enclose an axis-aligned box.
        if (first)
            const_cast<CModularSkinnedMesh*>(this)->Box = box;
        else
        {
            const_cast<CModularSkinnedMesh*>(this)->Box.addInternalPoint(box.MinEdge);
            const_cast<CModularSkinnedMesh*>(this)->Box.addInternalPoint(box.MaxEdge);
        }
        first = false;
    }
    BoxDirty = false;
    return Box;
}

void CModularSkinnedMesh::onAnimate(std::uint32_t timeMs)
{
    for (SModule& module : Modules)
        if (module.Mesh)
            module.Mesh->onAnimate(timeMs);
    BoxDirty = true;
}

// Index i is a buffer, not a slot: each module in it updates the technique of its own material 0.
void CModularSkinnedMesh::updateTechnique(std::uint32_t i)
{
    if (i >= Buffers.size())
        return;
    for (const std::uint32_t s : Buffers[i].ModuleIndexes)
        if (ISkinnedMesh* mesh = Modules[s].Mesh.get())
            mesh->updateTechnique(0);
}

void CModularSkinnedMesh::skin(std::uint32_t i)
{
    if (i >= Buffers.size())
        return;
    SModularBuffer& b = Buffers[i];
    if (!b.Merged)
    {
        for (const std::uint32_t s : b.ModuleIndexes)
            if (ISkinnedMesh* mesh = Modules[s].Mesh.get())
                mesh->skin(0);
        return;
    }
    if (!b.MeshBuffer)
        return;
    video::CVertexStreams& merged = *b.MeshBuffer->getVertexStreams();
    const video::SVertexStream* position = merged.getStream(video::EVA_POSITION);
    // A detached buffer has no position storage until one is supplied, so there is nothing to
    // write to yet.
    if (position == merged.end() || !position->Buffer)
        return;
    const video::SVertexStream* normal = merged.getStream(video::EVA_NORMAL);
    const bool mergedNormals = normal != merged.end() && normal->Buffer;
    // One map for the whole step: every module's skinning writes under it.
    video::IBuffer* storage = position->Buffer.get();
    if (!storage->map(video::EBMA_WRITE))
        return;
    const std::uint32_t stride = position->Stride;
    // Bytes taken by the modules already skinned. With a stride of 24 and 300 vertices in the
    // first module, the second starts at byte 7200, which is vertex 300, the base its indexes were
    // given.
    std::uint64_t run = 0;
    for (const std::uint32_t s : b.ModuleIndexes)
    {
        ISkinnedMesh* mesh = Modules[s].Mesh.get();
        if (!mesh)
            continue;
        mesh->updateTechnique(0);
        if (!mesh->needOutputBuffer())
        {
            mesh->skin(0);
            continue;
        }
        const boost::intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
        if (!proxy)
            continue;
        video::CVertexStreams& streams = *proxy->getVertexStreams();
        const std::uint32_t first = proxy->getPrimitiveStream().getVertexStart();
        const std::uint64_t at = position->Offset + run;
        // The offset is moved back by the module's start vertex, so that this vertex falls on the
        // module's share. For a start vertex of 0 nothing moves.
        const std::uint64_t back = std::uint64_t(first) * stride;
        // The offset must neither go below zero nor exceed 32 bits; the cast below would turn it
        // into a wrong place in the storage.
        if (at < back || at - back > 0xFFFFFFFFu)
            break;
        // The module writes its skinned vertices straight into the merged storage.
        const video::SVertexStream* own = streams.getStream(video::EVA_POSITION);
        // Saved by value, because setStream replaces the entry that own points to.
        const video::SVertexStream savedPosition = *own;
        video::SVertexStream redirected = *position;
        redirected.Offset = static_cast<std::uint32_t>(at - back);
        streams.setStream(video::EVA_POSITION, redirected);
        // Normals are redirected only if both sides have them; a module without normals has no
        // stream to save or restore.
        const bool withNormals = mergedNormals && (streams.getAttributeMask() & video::EVAM_NORMAL);
        video::SVertexStream savedNormal;
        if (withNormals)
        {
            savedNormal = *streams.getStream(video::EVA_NORMAL);
            video::SVertexStream redirectedNormal = *normal;
            redirectedNormal.Offset = static_cast<std::uint32_t>(normal->Offset + run - back);
            streams.setStream(video::EVA_NORMAL, redirectedNormal);
        }
        mesh->skin(0);
        run += std::uint64_t(streams.getVertexCount()) * stride;
        // The module gets its own streams back, so the redirection lasts only for this skin call.
        streams.setStream(video::EVA_POSITION, savedPosition);
        if (withNormals)
            streams.setStream(video::EVA_NORMAL, savedNormal);
    }
    storage->unmap();
}

std::uint32_t CModularSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                                               std::uint32_t i)
{
    if (!SkinningEnabled || i >= Buffers.size())
        return video::EDAR_REFUSED;
    SModularBuffer& b = Buffers[i];
    if (!b.Merged)
    {
        // An unmerged module is skinned in the rendering step only. The answer is still a refusal,
        // as no process buffer was requested from the driver.
        if (step == EPBS_RENDERING)
            skin(i);
        return video::EDAR_REFUSED;
    }
    if (!driver || !b.MeshBuffer)
        return video::EDAR_REFUSED;
    const video::E_PROCESS_BUFFER_TYPE type = step == EPBS_REGISTRATION ? video::EPBT_BINDING : video::EPBT_SCRATCH;
    const video::IShader* shader = firstShader(b.Material.get());
    const std::uint32_t wanted = shader ? shader->getVertexAttributeMask() : PositionNormal;
    // Asks for room only for streams that the shader reads and the merged buffer has, and of those
    // only positions and normals.
    const std::uint32_t mask = PositionNormal & wanted & b.MeshBuffer->getVertexStreams()->getAttributeMask();
    const video::CPrimitiveStream& primitives = b.MeshBuffer->getPrimitiveStream();
    const std::uint32_t r =
        driver->getProcessBuffer(type, primitives.getVertexStart(), primitives.getVertexEnd(), mask,
                                 b.MeshBuffer->getVertexStreams(), b.MeshBuffer->getDriverBindingSlot(), false);
    // Skinning waits for the driver's consent, since it needs storage to write to. The ready mark
    // also makes later rebuilds of the merged buffers keep positions and normals attached.
    if (r & video::EDAR_OK)
    {
        setReady(i, true);
        skin(i);
    }
    return r;
}

void CModularSkinnedMesh::setIsSkinningEnabled(bool on)
{
    // Only while buffer 0 holds prepared output.
    if (!isReady(0))
        return;
    // The modules are switched together with this mesh, so that both agree on whether skinning
    // runs.
    for (SModule& module : Modules)
        if (module.Mesh)
            module.Mesh->setIsSkinningEnabled(on);
    ISkinnedMesh::setIsSkinningEnabled(on);
}

// All modules append to the same list in slot order; no duplicates are removed here.
void CModularSkinnedMesh::getJointIds(std::vector<const char*>& out) const
{
    for (const SModule& module : Modules)
        if (module.Mesh)
            module.Mesh->getJointIds(out);
}

void CModularSkinnedMesh::setJointPointersDirty()
{
    for (SModule& module : Modules)
        if (module.Mesh)
            module.Mesh->setJointPointersDirty();
    // The joints decide where the modules lie, so the joined box has to be computed anew.
    BoxDirty = true;
}

// ---- its scene node ----

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<CModularSkinnedMesh>& mesh,
                                                           SNode* record, std::int32_t id,
                                                           const core::vector3d<float>& position,
                                                           const core::quaternion& rotation,
                                                           const core::vector3d<float>& scale)
    : CSkinnedMeshSceneNode(mesh, record, id, position, rotation, scale)
{
}

void CModularSkinnedMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    scene::ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    const CModularSkinnedMesh& m = mesh();
    for (std::uint32_t c = 0; c < m.getCategoryCount(); ++c)
    {
        const char* name = m.getCategoryName(c);
        if (!name)
            continue;
        std::vector<const char*> literals;
        for (std::uint32_t k = 0; k < m.getCategoryModuleCount(c); ++k)
        {
            const char* module = m.getModuleName(c, k);
            // A nameless module still gets an entry, so that positions in the list equal module
            // indexes.
            literals.push_back(module ? module : "");
        }
        literals.push_back(NotUsed);
        // The null ends the list for addEnum, which is given no count.
        literals.push_back(nullptr);
        const char* current = m.getCurrentModuleName(c);
        out->addEnum(name, current ? current : NotUsed, literals.data(), false);
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    scene::ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    CModularSkinnedMesh& m = mesh();
    for (std::uint32_t c = 0; c < m.getCategoryCount(); ++c)
    {
        const char* name = m.getCategoryName(c);
        if (!name)
            continue;
        // The category's own module of that name: a name other categories share must not
        // pick their index.
        m.setCategoryModule(static_cast<std::int32_t>(c), m.getSlotModuleId(c, in->getEnum(name)), true);
    }
}

} // namespace collada
} // namespace korin
