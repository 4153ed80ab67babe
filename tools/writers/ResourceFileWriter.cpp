/*
 * Builds binary resource files in memory: records go into a growing body, while pointers are noted
 * as pairs of locations and resolved in finish(), since file offsets depend on the final number of
 * pointers, body bytes and chunks. ColladaWriter works on top of a ResourceFileWriter: a library()
 * or libraryAt() call reserves an array with its final count, then the record methods fill the
 * returned locations and hang strings and further records off them. The builders after it use both
 * to assemble scenes and effect libraries, and supply the shaders and pictures those refer to by
 * name.
 */
#include "tools/writers/ResourceFileWriter.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/writers/ParticleWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

namespace {

// Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay as they are. bodyEnd() and
// finish() both size the dependency name with it, which keeps their results equal.
std::uint32_t align4(std::uint32_t n) { return (n + 3) & ~3u; }

// Stores the low byte first whatever the host's byte order, and asks for no alignment of p, which
// may point anywhere into a string.
void store32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Overwrites four bytes that already exist and does not grow the string, so at + 4 must not exceed
// its size.
void set32(std::string& s, std::uint32_t at, std::uint32_t v) { store32(reinterpret_cast<unsigned char*>(&s[at]), v); }

} // namespace

// Reserves zero-filled space at a multiple of four; a request for 9 bytes takes 12. The result is
// an offset rather than an address, because growing the string may move it. Fields that are never
// written read as 0, which the record methods rely on for null pointers and unset words.
BdaeLoc ResourceFileWriter::alloc(std::uint32_t size)
{
    const std::uint32_t at = align4(static_cast<std::uint32_t>(Body.size()));
    Body.resize(at + align4(size), '\0');
    return BdaeLoc{BdaeLoc::Body, 0, at};
}

// Keeps the bytes apart from the body and without padding. Chunks are written in the order of
// these calls, and their place in the file is settled only in finish(), behind the body and the
// chunk directory.
BdaeLoc ResourceFileWriter::chunk(const std::string& bytes)
{
    Chunks.push_back(bytes);
    return BdaeLoc{BdaeLoc::Chunk, static_cast<std::uint32_t>(Chunks.size() - 1), 0};
}

// The extra byte is the terminator: bytes() copies only the characters and the zero fill of
// alloc() supplies the NUL. "hip" takes 4 bytes; an empty string is a lone NUL, padded to 4.
BdaeLoc ResourceFileWriter::text(const std::string& value)
{
    BdaeLoc at = alloc(static_cast<std::uint32_t>(value.size() + 1));
    bytes(at, value);
    return at;
}

// Puts a length word ahead of the characters and returns the location behind it, so a pointer to
// the result reaches the characters and the length lies 4 bytes before them. "beta" reserves 4 + 4
// + 1 = 9 bytes, rounded to 12, and stores the length 4, which leaves out the NUL.
BdaeLoc ResourceFileWriter::resString(const std::string& value)
{
    BdaeLoc at = alloc(static_cast<std::uint32_t>(4 + value.size() + 1));
    u32(at, static_cast<std::uint32_t>(value.size()));
    bytes(at + 4, value);
    return at + 4;
}

// Adds neither a length nor a terminator, so the record that points here has to tell the size in
// another way. An empty value reserves nothing and its location is where the next allocation
// lands; the callers below therefore pass a null location when they have no data.
BdaeLoc ResourceFileWriter::blob(const std::string& value)
{
    BdaeLoc at = alloc(static_cast<std::uint32_t>(value.size()));
    bytes(at, value);
    return at;
}

// Turns a location into a writable address, or null when the field would not lie wholly inside its
// region; Null and Raw locations have no region at all. The address holds only until the region
// next grows, so the writers use it at once and callers keep locations instead.
unsigned char* ResourceFileWriter::place(BdaeLoc at, std::uint32_t size)
{
    std::string* target = nullptr;
    switch (at.kind)
    {
    case BdaeLoc::Header: target = &Header; break;
    case BdaeLoc::Body: target = &Body; break;
    case BdaeLoc::Chunk: target = at.index < Chunks.size() ? &Chunks[at.index] : nullptr; break;
    default: break;
    }
    // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFFE plus 4 would wrap round to 2
    // and pass the test.
    if (!target || std::uint64_t(at.offset) + size > target->size())
        return nullptr;
    return reinterpret_cast<unsigned char*>(&(*target)[at.offset]);
}

// Here and in the other writers that go through place(), a value that does not fit its region is
// skipped without a report, so a write to a null location does nothing.
void ResourceFileWriter::u8(BdaeLoc at, std::uint8_t value)
{
    if (unsigned char* p = place(at, 1))
        p[0] = value;
}

void ResourceFileWriter::u16(BdaeLoc at, std::uint16_t value)
{
    if (unsigned char* p = place(at, 2))
    {
        p[0] = static_cast<unsigned char>(value);
        p[1] = static_cast<unsigned char>(value >> 8);
    }
}

void ResourceFileWriter::u32(BdaeLoc at, std::uint32_t value)
{
    if (unsigned char* p = place(at, 4))
        store32(p, value);
}

void ResourceFileWriter::f32(BdaeLoc at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    u32(at, bits);
}

// All or nothing: a value that would run past the end of the region is not copied in part.
void ResourceFileWriter::bytes(BdaeLoc at, const std::string& value)
{
    if (value.empty())
        return;
    if (unsigned char* p = place(at, static_cast<std::uint32_t>(value.size())))
        std::memcpy(p, value.data(), value.size());
}

// Notes that a field points at a target. A non-null value is not stored until finish(), which
// knows the offsets. A field has at most one entry in Slots however often it is set, found by a
// key made of its region, chunk index and offset. A first call with a null target makes no entry
// and only zeroes the field.
void ResourceFileWriter::ptr(BdaeLoc slot, BdaeLoc target)
{
    // A field written again points at its new target through its one entry.
    const std::uint64_t key = std::uint64_t(slot.kind) << 56 | std::uint64_t(slot.index) << 32 | slot.offset;
    // The key holds the kind from bit 56, the chunk index from bit 32 and the offset below that. A
    // chunk index has to stay under 2^24 to keep clear of the kind.
    auto known = SlotIndex.find(key);
    if (known != SlotIndex.end())
    {
        Slot& entry = Slots[known->second];
        // Keeps count of the entries whose target is null. They remain in Slots so that the
        // positions held by SlotIndex stay valid, and finish() passes over them. The count moves
        // only on a change between null and set, so repeating the same state leaves it alone.
        NulledSlots += target.isNull() && !entry.target.isNull() ? 1 : 0;
        NulledSlots -= !target.isNull() && entry.target.isNull() ? 1 : 0;
        entry.target = target;
        // finish() stores nothing for an entry without a target, so the zero has to be written
        // here.
        if (target.isNull())
            u32(slot, 0);
        return;
    }
    if (target.isNull())
    {
        u32(slot, 0);
        return;
    }
    SlotIndex.emplace(key, Slots.size());
    Slots.push_back(Slot{slot, target});
}

// A null value gives a null pointer, an empty string a pointer to a lone NUL. Callers choose
// between the two: material() turns an empty effect file into null, while camera() keeps an empty
// target as text.
void ResourceFileWriter::textPtr(BdaeLoc slot, const char* value)
{
    ptr(slot, value ? text(value) : BdaeLoc{});
}

// File offset just past the body and its dependency record, where the chunk directory begins. The
// sizes mirror what finish() appends, and the two must change together. With base 0 the dependency
// "a.bdae" needs 4 bytes of length and 7 with the NUL, rounded to 8, so 12 in all; an empty name
// takes the length word alone, and a non-zero base has no record.
std::uint32_t ResourceFileWriter::bodyEnd() const
{
    std::uint32_t end = HeaderSize + 4 * offsetCount() + static_cast<std::uint32_t>(Body.size());
    if (base == 0 && !noDependencyRecord)
        end += 4 + (dependency.empty() ? 0 : align4(static_cast<std::uint32_t>(dependency.size() + 1)));
    return end;
}

// Covers the directory, 8 bytes per chunk, and the unpadded chunk bytes: a single chunk of 36
// bytes gives 44. The result is 0 without chunks, which makes finish() leave the directory out.
std::uint32_t ResourceFileWriter::removableBytes() const
{
    if (Chunks.empty())
        return 0;
    std::uint32_t total = 8 * chunkCount();
    for (const std::string& c : Chunks)
        total += static_cast<std::uint32_t>(c.size());
    return total;
}

// Maps a location to its place in the finished file, without the base. The table stands between
// header and body, so each further pointer moves the body by 4 bytes; results are therefore final
// only once all records, pointers and chunks have been added.
std::uint32_t ResourceFileWriter::fileOffset(BdaeLoc at) const
{
    switch (at.kind)
    {
    case BdaeLoc::Header: return at.offset;
    case BdaeLoc::Body: return HeaderSize + 4 * offsetCount() + at.offset;
    case BdaeLoc::Chunk:
    {
        // Chunk data follows the whole directory, so its start depends on the number of chunks as
        // well as on the sizes of those before this one. Two chunks of 36 and 6 bytes behind a
        // body ending at 1000 begin at 1016 and 1052.
        std::uint32_t offset = bodyEnd() + 8 * chunkCount();
        for (std::uint32_t i = 0; i < at.index && i < Chunks.size(); ++i)
            offset += static_cast<std::uint32_t>(Chunks[i].size());
        return offset + at.offset;
    }
    default: return at.offset;
    }
}

// Gives the number stored in a pointer field. A Raw target is passed through as it is, without the
// base, so a field can hold any value; other targets are file offsets moved up by the base.
std::uint32_t ResourceFileWriter::pointerValue(BdaeLoc at) const
{
    if (at.kind == BdaeLoc::Raw)
        return at.offset;
    if (at.kind == BdaeLoc::Null)
        return 0;
    return base + fileOffset(at);
}

// Joins header, offset table, body, dependency record, chunk directory, chunks and tail, in this
// order. It works on copies of the regions, so the writer keeps its state and can be finished
// again after more additions. The table's length is fixed first because all later offsets build on
// it; the table filled below has to come out at exactly n entries.
std::string ResourceFileWriter::finish() const
{
    std::string header = Header;
    std::string body = Body;
    std::vector<std::string> chunks = Chunks;
    const std::uint32_t n = offsetCount();
    const std::uint32_t bodyStart = HeaderSize + 4 * n;

    std::uint32_t dependencyOffset = 0;
    if (base == 0 && !noDependencyRecord)
    {
        // Taken before the record is appended, so this is the offset of its length word. It stays
        // 0 in the header when there is no record.
        dependencyOffset = bodyStart + static_cast<std::uint32_t>(body.size());
        std::string record(4, '\0');
        // The length counts the NUL but not the padding: "a.bdae" stores 7 and occupies 8 bytes.
        set32(record, 0, dependency.empty() ? 0 : static_cast<std::uint32_t>(dependency.size() + 1));
        if (!dependency.empty())
        {
            std::string name = dependency;
            name.resize(align4(static_cast<std::uint32_t>(dependency.size() + 1)), '\0');
            record += name;
        }
        // Only the local copy grows. Body keeps its size, on which bodyEnd() adds the record
        // itself; appending to both would count it twice in the chunk offsets.
        body += record;
    }

    // Pointer values, written into whichever region holds the field.
    std::vector<std::uint32_t> table;
    // The first entry stands for header field 24, which is filled further down with the start of
    // the table instead of through a slot.
    if (!omitEntryZero)
        table.push_back(base + 24);
    for (const Slot& slot : Slots)
    {
        if (slot.target.isNull())
            continue;
        const std::uint32_t value = pointerValue(slot.target);
        std::string* region = slot.at.kind == BdaeLoc::Header ? &header
                              : slot.at.kind == BdaeLoc::Body ? &body
                              : slot.at.kind == BdaeLoc::Chunk && slot.at.index < chunks.size() ? &chunks[slot.at.index]
                                                                                                 : nullptr;
        // A field outside its region gets no value, yet its entry is still added to the table
        // below, as for each slot with a target.
        if (region && std::uint64_t(slot.at.offset) + 4 <= region->size())
            set32(*region, slot.at.offset, value);
        // The entry is the address of the field itself, not the value just stored in it.
        table.push_back(base + fileOffset(slot.at));
    }
    for (std::uint32_t extra : ExtraEntries)
        table.push_back(extra);

    const std::uint32_t removable = removableBytes();
    const std::uint32_t total = bodyStart + static_cast<std::uint32_t>(body.size()) + removable +
                                static_cast<std::uint32_t>(tail.size());
    // These fixed fields are set after the slots, so they prevail over a slot placed on one of
    // them. Bytes 4 and 5 are left as Header holds them.
    header[0] = 'B';
    header[1] = 'R';
    header[2] = 'E';
    header[3] = 'S';
    header[6] = static_cast<char>(state & 0xFF);
    header[7] = static_cast<char>(state >> 8);
    set32(header, 8, HeaderSize);
    set32(header, 12, total);
    set32(header, 16, n);
    set32(header, 20, base);
    set32(header, 24, HeaderSize);
    set32(header, 36, dependencyOffset);
    set32(header, 44, removable);
    set32(header, 48, chunkCount());
    set32(header, 52, chunksSeparate ? 1 : 0);
    set32(header, 56, static_cast<std::uint32_t>(tail.size()));

    std::string out = header;
    for (std::uint32_t entry : table)
        putU32(out, entry);
    out += body;
    if (removable)
    {
        // At this point the output ends where the directory starts, so the first chunk lies 8
        // bytes per chunk further on. The result has to equal fileOffset() for the same chunk,
        // from which the pointers were computed; unlike those, the directory's offsets leave out
        // the base.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size()) + 8 * chunkCount();
        for (const std::string& c : chunks)
        {
            putU32(out, static_cast<std::uint32_t>(c.size()));
            putU32(out, offset);
            offset += static_cast<std::uint32_t>(c.size());
        }
        for (const std::string& c : chunks)
            out += c;
    }
    out += tail;
    return out;
}

// The member is stored, not compressed, so the file's bytes stand unchanged inside the archive.
std::string bdaeInZip(const std::string& file, const std::string& member)
{
    ZipWriter zip;
    zip.addStored(member, file);
    return zip.finish();
}

// ---------------------------------------------------------------- ColladaWriter

ColladaWriter::ColladaWriter(ResourceFileWriter& file, const std::string& version) : File(file)
{
    // The writer holds a reference to the file, which has to outlive it. The root record is
    // reserved and hooked to its header field, and its first word points at the version text;
    // library() later fills the pairs of count and pointer inside it.
    Root = File.alloc(bdae::RootSize);
    File.ptr(File.header(ResourceFileWriter::RootField), Root);
    File.textPtr(Root, version.c_str());
}

// Writes the pair that stands for an array in these records: a count in the field and a pointer 4
// bytes further on. Element i then lies at array + i * elementSize. The array cannot grow
// afterwards, so callers pass the final count. A count of zero or less is stored as given, the
// pointer field is not touched and a null location comes back.
BdaeLoc ColladaWriter::libraryAt(BdaeLoc field, std::int32_t count, std::uint32_t elementSize)
{
    File.i32(field, count);
    if (count <= 0)
        return BdaeLoc{};
    BdaeLoc array = File.alloc(static_cast<std::uint32_t>(count) * elementSize);
    File.ptr(field + 4, array);
    return array;
}

// The enum value is itself the byte offset of the pair within the root record; the switch only
// supplies the element size. A second call for the same library reserves another array and points
// the root at it, which cuts off the first one, so a library is requested once with its final
// count.
BdaeLoc ColladaWriter::library(bdae::RootLibrary which, std::int32_t count)
{
    std::uint32_t size = 0;
    switch (which)
    {
    case bdae::Animations: size = bdae::AnimationSize; break;
    case bdae::Clips: size = bdae::ClipSize; break;
    case bdae::Cameras: size = bdae::CameraSize; break;
    case bdae::Lights: size = bdae::LightSize; break;
    case bdae::Images: size = bdae::ImageSize; break;
    case bdae::Effects: size = bdae::EffectSize; break;
    case bdae::Materials: size = bdae::MaterialSize; break;
    case bdae::Geometries: size = bdae::GeometrySize; break;
    case bdae::Controllers: size = bdae::ControllerSize; break;
    case bdae::Emitters: size = bdae::EmitterSize; break;
    case bdae::Forces: size = bdae::ForceSize; break;
    case bdae::Coronas: size = bdae::CoronasSize; break;
    case bdae::VisualScenes: size = bdae::VisualSceneSize; break;
    case bdae::Scene: size = 8; break;
    }
    return libraryAt(Root + which, count, size);
}

void ColladaWriter::root(std::int32_t upAxis, std::int32_t sharedKeyTimes)
{
    File.i32(Root + 12, upAxis);
    File.i32(Root + 20, sharedKeyTimes);
}

// The entry is a type and a pointer to a separate record, whose first word stays 0 and whose
// second points at the URL. The scenes below pass type 6 and "#" with the id of their visual
// scene.
void ColladaWriter::sceneInstance(BdaeLoc at, std::int32_t type, const std::string& visualSceneUrl)
{
    File.i32(at, type);
    BdaeLoc record = File.alloc(8);
    File.textPtr(record + 4, visualSceneUrl.c_str());
    File.ptr(at + 4, record);
}

void ColladaWriter::visualScene(BdaeLoc at, const std::string& id, const std::string& name)
{
    File.textPtr(at, id.c_str());
    File.textPtr(at + 4, name.c_str());
}

// Null arrays give the neutral transform: no offset, the rotation (0, 0, 0, 1) with w last, and a
// scale of 1. Nothing past the visibility word at 52 is written here. Callers add the instance
// array at 64, a property at 72 and, through billboard(), a block at 76; what they leave out stays
// 0.
void ColladaWriter::node(BdaeLoc at, const std::string& id, const std::string& name, const std::string& scopeId,
                         const float position[3], const float rotation[4], const float scale[3], bool visible)
{
    File.textPtr(at, id.c_str());
    File.textPtr(at + 4, name.c_str());
    File.textPtr(at + 8, scopeId.c_str());
    for (int i = 0; i < 3; ++i)
        File.f32(at + 12 + 4 * i, position ? position[i] : 0.0f);
    for (int i = 0; i < 4; ++i)
        File.f32(at + 24 + 4 * i, rotation ? rotation[i] : (i == 3 ? 1.0f : 0.0f));
    for (int i = 0; i < 3; ++i)
        File.f32(at + 40 + 4 * i, scale ? scale[i] : 1.0f);
    File.i32(at + 52, visible ? 1 : 0);
}

// Two integers and two vectors make 4 + 4 + 12 + 12 = 32 bytes. The block hangs off the node at
// 76, so a node that never gets one keeps a null pointer there.
void ColladaWriter::billboard(BdaeLoc nodeRecord, const BdaeBillboard& values)
{
    const BdaeLoc block = File.alloc(32);
    File.i32(block, values.mode);
    File.i32(block + 4, values.alignment);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        File.f32(block + 8 + 4 * i, values.aim[i]);
        File.f32(block + 20 + 4 * i, values.up[i]);
    }
    File.ptr(nodeRecord + 76, block);
}

// Fills one 8-byte entry of a node's instance array and returns a new zeroed record, sized by
// type, for the matching instance method to fill. Types missing from the switch get the plain URL
// record. The calls below pair 1 with cameras, 2 with controllers, 3 with geometries, 4 with
// lights, 9 with emitters, 10 with coronas, 11 with forces and 12 with modular skins.
BdaeLoc ColladaWriter::nodeInstance(BdaeLoc at, std::int32_t type)
{
    std::uint32_t size = bdae::InstanceUrlSize;
    switch (type)
    {
    case 2:
    case 3: size = bdae::InstanceGeometrySize; break;
    case 9: size = bdae::InstanceEmitterSize; break;
    case 10: size = bdae::InstanceCoronasSize; break;
    case 12: size = bdae::InstanceModularSkinSize; break;
    default: break;
    }
    File.i32(at, type);
    BdaeLoc record = File.alloc(size);
    File.ptr(at + 4, record);
    return record;
}

void ColladaWriter::instanceUrl(BdaeLoc record, const std::string& url) { File.textPtr(record + 4, url.c_str()); }

// Builds nested arrays under one field: materials, in each of them four families of technique
// bindings, in each binding its passes, and in each pass its byte pairs. An array is reserved by
// libraryAt() before its elements are filled, so an empty level ends as a zero count with a null
// pointer and its loop does not run.
void ColladaWriter::instanceMaterials(BdaeLoc field, const std::vector<BdaeInstanceMaterial>& materials)
{
    BdaeLoc array = libraryAt(field, static_cast<std::int32_t>(materials.size()), bdae::InstanceMaterialSize);
    for (std::size_t i = 0; i < materials.size(); ++i)
    {
        const BdaeInstanceMaterial& m = materials[i];
        BdaeLoc at = array + static_cast<std::uint32_t>(i) * bdae::InstanceMaterialSize;
        // An empty file or URL becomes a null pointer, so a material chosen by index alone carries
        // no text.
        File.textPtr(at, m.externalFile.empty() ? nullptr : m.externalFile.c_str());
        File.textPtr(at + 4, m.materialUrl.empty() ? nullptr : m.materialUrl.c_str());
        File.i32(at + 8, m.materialIndex);
        for (std::uint32_t family = 0; family < 4; ++family)
        {
            const auto& bindings = m.families[family];
            // The four pairs of count and pointer stand side by side from byte 20, so family 2,
            // which fileWithAllRecords() uses, is at 36.
            BdaeLoc entries = libraryAt(at + 20 + 8 * family, static_cast<std::int32_t>(bindings.size()), 12);
            for (std::size_t b = 0; b < bindings.size(); ++b)
            {
                BdaeLoc entry = entries + static_cast<std::uint32_t>(b) * 12;
                File.textPtr(entry, bindings[b].technique.c_str());
                BdaeLoc passes = libraryAt(entry + 4, static_cast<std::int32_t>(bindings[b].passes.size()), 12);
                for (std::size_t p = 0; p < bindings[b].passes.size(); ++p)
                {
                    const auto& pairs = bindings[b].passes[p].pairs;
                    BdaeLoc pass = passes + static_cast<std::uint32_t>(p) * 12;
                    // The pass record's first word stays 0. Pairs are packed as two bytes each:
                    // three of them fill 6 bytes, which the allocation rounds to 8.
                    BdaeLoc list = libraryAt(pass + 4, static_cast<std::int32_t>(pairs.size()), 2);
                    for (std::size_t k = 0; k < pairs.size(); ++k)
                    {
                        File.u8(list + static_cast<std::uint32_t>(2 * k), pairs[k].first);
                        File.u8(list + static_cast<std::uint32_t>(2 * k + 1), pairs[k].second);
                    }
                }
            }
        }
    }
}

// Expects a record made by nodeInstance() with type 3. An empty external file becomes a null
// pointer, whereas an empty URL would still be written as text.
void ColladaWriter::instanceGeometry(BdaeLoc record, const std::string& externalFile, const std::string& url,
                                     const std::vector<BdaeInstanceMaterial>& materials, std::int32_t renderingLayer)
{
    File.textPtr(record, externalFile.empty() ? nullptr : externalFile.c_str());
    File.textPtr(record + 4, url.c_str());
    instanceMaterials(record + 12, materials);
    File.i32(record + 20, renderingLayer);
}

// Uses the same offsets as instanceGeometry() for URL, materials and layer, and leaves the first
// word 0. The record need not come from nodeInstance(): instanceModularSkin() allocates one per
// module and has it filled here.
void ColladaWriter::instanceController(BdaeLoc record, const std::string& url,
                                       const std::vector<BdaeInstanceMaterial>& materials, std::int32_t renderingLayer)
{
    File.textPtr(record + 4, url.c_str());
    instanceMaterials(record + 12, materials);
    File.i32(record + 20, renderingLayer);
}

void ColladaWriter::instanceCoronas(BdaeLoc record, const std::string& url,
                                    const std::vector<BdaeInstanceMaterial>& materials)
{
    File.textPtr(record + 4, url.c_str());
    instanceMaterials(record + 12, materials);
}

// The list at 24 holds pointers to length-prefixed strings. Its cells are reserved in one piece
// before the loop, so they stay next to each other although each string extends the body further.
void ColladaWriter::instanceEmitter(BdaeLoc record, const std::string& url,
                                    const std::vector<BdaeInstanceMaterial>& materials, std::int32_t renderingLayer,
                                    const std::vector<std::string>& strings)
{
    File.textPtr(record + 4, url.c_str());
    instanceMaterials(record + 12, materials);
    File.i32(record + 20, renderingLayer);
    BdaeLoc list = libraryAt(record + 24, static_cast<std::int32_t>(strings.size()), 4);
    for (std::size_t i = 0; i < strings.size(); ++i)
        File.ptr(list + static_cast<std::uint32_t>(4 * i), File.resString(strings[i]));
}

void ColladaWriter::instanceModularSkin(BdaeLoc record, std::int32_t categories, std::int32_t second,
                                        std::int32_t layer)
{
    File.i32(record, categories);
    File.i32(record + 8, second);
    File.i32(record + 20, layer);
}

// The list holds the categories first and the extra slots behind them, whose number is the
// difference: four slots with three categories, as in modularSkinScene(), store 3 and 1. A slot
// takes 16 bytes: its name, the URL of its default module, the number of modules and a pointer to
// them.
void ColladaWriter::instanceModularSkin(BdaeLoc record, const std::vector<BdaeModularSlot>& slots,
                                        std::int32_t categories, std::int32_t layer)
{
    const std::int32_t count = static_cast<std::int32_t>(slots.size());
    instanceModularSkin(record, categories, count - categories, layer);
    if (slots.empty())
        return;
    BdaeLoc records = File.alloc(16 * static_cast<std::uint32_t>(count));
    File.ptr(record + 4, records);
    for (std::size_t s = 0; s < slots.size(); ++s)
    {
        const BdaeModularSlot& slot = slots[s];
        const BdaeLoc at = records + 16 * static_cast<std::uint32_t>(s);
        File.textPtr(at, slot.name.c_str());
        File.textPtr(at + 4, slot.defaultModule.c_str());
        File.u32(at + 8, static_cast<std::uint32_t>(slot.modules.size()));
        if (slot.modules.empty())
            continue;
        // A module entry is 8 bytes: the first word stays 0 and the second points at a controller
        // instance with its own URL and materials. A slot without modules has been passed over by
        // now and keeps a null pointer.
        BdaeLoc modules = File.alloc(8 * static_cast<std::uint32_t>(slot.modules.size()));
        File.ptr(at + 12, modules);
        for (std::size_t m = 0; m < slot.modules.size(); ++m)
        {
            BdaeLoc instance = File.alloc(bdae::InstanceGeometrySize);
            instanceController(instance, slot.modules[m].url, slot.modules[m].materials);
            File.ptr(modules + 8 * static_cast<std::uint32_t>(m) + 4, instance);
        }
    }
}

void ColladaWriter::image(BdaeLoc at, const std::string& id, const std::string& fileName, std::int32_t kind)
{
    File.textPtr(at, id.c_str());
    File.textPtr(at + 8, fileName.c_str());
    File.i32(at + 12, kind);
}

// No target is an empty text here, not a null pointer, because the string goes to textPtr() as it
// is.
void ColladaWriter::camera(BdaeLoc at, const std::string& id, bool orthographic, float size, float aspect,
                           float nearPlane, float farPlane, const std::string& targetUrl)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 4, orthographic ? 1 : 0);
    File.f32(at + 8, size);
    File.f32(at + 12, aspect);
    File.f32(at + 16, nearPlane);
    File.f32(at + 20, farPlane);
    File.textPtr(at + 24, targetUrl.c_str());
}

// The colour is split from its top byte down: 0xFF804020 puts FF, 80, 40 and 20 at offsets 12 to
// 15, that is red first and alpha last. The number of parameters is not stored, so the length of
// the vector has to suit the kind. No parameters give a null pointer.
void ColladaWriter::light(BdaeLoc at, const std::string& id, std::int32_t kind, std::uint32_t rgba, float intensity,
                          const std::vector<float>& parameters)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 8, kind);
    File.u8(at + 12, static_cast<std::uint8_t>(rgba >> 24));
    File.u8(at + 13, static_cast<std::uint8_t>(rgba >> 16));
    File.u8(at + 14, static_cast<std::uint8_t>(rgba >> 8));
    File.u8(at + 15, static_cast<std::uint8_t>(rgba));
    File.f32(at + 16, intensity);
    File.ptr(at + 20, parameters.empty() ? BdaeLoc{} : File.blob(bdae::floats(parameters)));
}

// As in light(), only a pointer to the values is written and not their number, so the length has
// to suit the kind.
void ColladaWriter::force(BdaeLoc at, const std::string& id, std::int32_t kind, const std::vector<float>& values)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 8, kind);
    File.ptr(at + 12, values.empty() ? BdaeLoc{} : File.blob(bdae::floats(values)));
}

void ColladaWriter::coronas(BdaeLoc at, const std::string& id, const BdaeCoronas& values)
{
    File.textPtr(at, id.c_str());
    File.textPtr(at + 4, values.name.empty() ? nullptr : values.name.c_str());
    File.f32(at + 8, values.width);
    File.f32(at + 12, values.height);
    File.f32(at + 16, values.rotationFactor);
    File.f32(at + 20, values.baseAngle);
}

// Writes the id and the render type only. Type 2 adds an 8-byte block at 84 whose first word
// points at the URL of the mesh node; with other types that pointer stays null and the URL is
// ignored.
void ColladaWriter::emitter(BdaeLoc at, const std::string& id, std::int32_t renderType, const std::string& meshNodeUrl)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 80, renderType);
    if (renderType == 2)
    {
        BdaeLoc source = File.alloc(8);
        File.textPtr(source, meshNodeUrl.c_str());
        File.ptr(at + 84, source);
    }
}

// Writes 24-byte parameter records in one of two layouts, which share the name at 0 and the
// pointer to the values at 20. The values are laid out first, by type, and the fields in between
// follow: an effect has the type at 4 and the semantic at 8, a material has the key at 4 and the
// type at 8.
void ColladaWriter::params(BdaeLoc field, const std::vector<BdaeParam>& parameters, bool effectParams)
{
    BdaeLoc array = libraryAt(field, static_cast<std::int32_t>(parameters.size()), 24);
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const BdaeParam& p = parameters[i];
        BdaeLoc at = array + static_cast<std::uint32_t>(i) * 24;
        File.textPtr(at, p.name.c_str());
        BdaeLoc values;
        // Samplers take one step more than plain values: the values are an array of pointers, each
        // to a cell of its own with an image index. textureParam(0) thus ends as one pointer to a
        // word holding 0.
        if (p.type >= 11 && p.type <= 14)
        {
            values = File.alloc(static_cast<std::uint32_t>(4 * p.samplerImages.size()));
            for (std::size_t e = 0; e < p.samplerImages.size(); ++e)
            {
                BdaeLoc cell = File.alloc(4);
                File.i32(cell, p.samplerImages[e]);
                File.ptr(values + static_cast<std::uint32_t>(4 * e), cell);
            }
        }
        else if ((p.type == 17 || p.type == 19) && !p.urls.empty())
        {
            // Types 17 and 19 are arrays of pointers to length-prefixed strings, one for each URL.
            values = File.alloc(static_cast<std::uint32_t>(4 * p.urls.size()));
            for (std::size_t e = 0; e < p.urls.size(); ++e)
                File.ptr(values + static_cast<std::uint32_t>(4 * e), File.resString(p.urls[e]));
        }
        else if (p.type == 20 && !p.urls.empty())
        {
            // A technique's block: an unread word, then the technique's name.
            values = File.alloc(8);
            File.textPtr(values + 4, p.urls[0].c_str());
        }
        else if (!p.values.empty())
        {
            // The remaining types take their bytes as the caller encoded them, for example with
            // floats(). Types 17, 19 and 20 also arrive here when they have no URLs.
            values = File.blob(p.values);
        }
        if (effectParams)
        {
            // name, value type, semantic, dimension count, dimensions, values
            File.i32(at + 4, p.type);
            File.i32(at + 8, p.semantic);
            if (p.count > 0)
            {
                // One dimension, whose size is the element count, kept in a cell of its own. A
                // count of zero or less leaves both words 0.
                File.i32(at + 12, 1);
                BdaeLoc dims = File.alloc(4);
                File.i32(dims, p.count);
                File.ptr(at + 16, dims);
            }
        }
        else
        {
            // name, key, value type, (4 unread), element count, values
            File.u32(at + 4, p.key);
            File.i32(at + 8, p.type);
            if (p.count > 0)
            {
                // The material layout points straight at a cell with the element count and has no
                // number of dimensions; the word at 12 stays 0.
                BdaeLoc count = File.alloc(4);
                File.i32(count, p.count);
                File.ptr(at + 16, count);
            }
        }
        // When none of the branches above set it, the location is still null and the field is
        // stored as 0.
        File.ptr(at + 20, values);
    }
}

// The effect is named both by URL and by index. The scenes below keep the two in step: effectIndex
// is the position in the Effects library of the effect whose id the URL gives, as with 1 and
// "#tinted" in modularSkinScene().
void ColladaWriter::material(BdaeLoc at, const std::string& id, std::int32_t effectIndex, const std::string& effectFile,
                             const std::string& effectUrl, const std::vector<BdaeParam>& parameters)
{
    File.textPtr(at, id.c_str());
    File.textPtr(at + 8, effectFile.empty() ? nullptr : effectFile.c_str());
    File.textPtr(at + 12, effectUrl.c_str());
    params(at + 16, parameters, false);
    File.i32(at + 24, effectIndex);
}

// Serves two profiles that share the technique record but differ in the layout of a pass. Only the
// passes of the chosen profile are read, so one technique can carry both kinds and be passed in
// twice, as modularSkinScene() does.
void ColladaWriter::techniques(BdaeLoc field, const std::vector<BdaeTechnique>& list, bool gles2)
{
    BdaeLoc array = libraryAt(field, static_cast<std::int32_t>(list.size()), bdae::TechniqueSize);
    for (std::size_t t = 0; t < list.size(); ++t)
    {
        BdaeLoc technique = array + static_cast<std::uint32_t>(t) * bdae::TechniqueSize;
        File.textPtr(technique, list[t].name.c_str());
        if (gles2)
        {
            const auto& passes = list[t].gles2Passes;
            BdaeLoc passArray = libraryAt(technique + 4, static_cast<std::int32_t>(passes.size()), bdae::PassGLES2Size);
            for (std::size_t p = 0; p < passes.size(); ++p)
            {
                const BdaeGLES2Pass& pass = passes[p];
                BdaeLoc at = passArray + static_cast<std::uint32_t>(p) * bdae::PassGLES2Size;
                File.textPtr(at + 4, pass.vertexShader.c_str());
                File.textPtr(at + 12, pass.vertexDefinitions.c_str());
                File.textPtr(at + 16, pass.fragmentShader.c_str());
                File.textPtr(at + 24, pass.fragmentDefinitions.c_str());
                // The cut keeps an overlong block within bytes 28 to 87, ahead of the bindings at
                // 108. A shorter one leaves the rest zero.
                File.bytes(at + 28, pass.renderState.substr(0, 60));
                BdaeLoc bindings = libraryAt(at + 108, static_cast<std::int32_t>(pass.bindings.size()), 12);
                for (std::size_t b = 0; b < pass.bindings.size(); ++b)
                {
                    const auto& binding = pass.bindings[b];
                    BdaeLoc entry = bindings + static_cast<std::uint32_t>(b) * 12;
                    File.textPtr(entry, binding.symbol.c_str());
                    File.u8(entry + 4, binding.kind);
                    File.u8(entry + 5, binding.stage);
                    // The meaning of the last word depends on the kind: with 1 it points at the
                    // name of a global, otherwise it is a parameter's number, which
                    // onePassEffect() takes from the position in the parameter list.
                    if (binding.kind == 1)
                        File.textPtr(entry + 8, binding.global.c_str());
                    else
                        File.u32(entry + 8, binding.parameter);
                }
            }
        }
        else
        {
            const auto& passes = list[t].glesPasses;
            BdaeLoc passArray = libraryAt(technique + 4, static_cast<std::int32_t>(passes.size()), bdae::PassGLESSize);
            for (std::size_t p = 0; p < passes.size(); ++p)
            {
                const BdaeGLESPass& pass = passes[p];
                BdaeLoc at = passArray + static_cast<std::uint32_t>(p) * bdae::PassGLESSize;
                // The same 60-byte block as in the other profile, here at 140 to 199. The bindings
                // differ too: they begin with a 16-bit semantic where the other layout points at a
                // symbol's name, which moves kind and stage to bytes 2 and 3.
                File.bytes(at + 140, pass.renderState.substr(0, 60));
                BdaeLoc bindings = libraryAt(at + 216, static_cast<std::int32_t>(pass.bindings.size()), 12);
                for (std::size_t b = 0; b < pass.bindings.size(); ++b)
                {
                    const auto& binding = pass.bindings[b];
                    BdaeLoc entry = bindings + static_cast<std::uint32_t>(b) * 12;
                    File.u16(entry, binding.semantic);
                    File.u8(entry + 2, binding.kind);
                    File.u8(entry + 3, binding.stage);
                    if (binding.kind == 1)
                        File.textPtr(entry + 8, binding.global.c_str());
                    else
                        File.u32(entry + 8, binding.parameter);
                }
            }
        }
    }
}

// The record has room for four profiles with parameters of their own. Techniques are written for
// the first two only, at 8 for GLES and at 32 for GLES2. An empty list is stored as a zero count,
// so a profile can be left unused.
void ColladaWriter::effect(BdaeLoc at, const std::string& id, const std::vector<BdaeTechnique>& glesTechniques,
                           const std::vector<BdaeParam>& glesParameters,
                           const std::vector<BdaeTechnique>& gles2Techniques,
                           const std::vector<BdaeParam>& gles2Parameters,
                           const std::vector<BdaeParam>& thirdParameters,
                           const std::vector<BdaeParam>& fourthParameters)
{
    File.textPtr(at, id.c_str());
    techniques(at + 8, glesTechniques, false);
    params(at + 16, glesParameters, true);
    techniques(at + 32, gles2Techniques, true);
    params(at + 40, gles2Parameters, true);
    params(at + 68, thirdParameters, true);
    params(at + 96, fourthParameters, true);
}

// The mesh gets a record of its own behind the pointer at 12; without a mesh the word at 8 becomes
// 1 and the rest stays zero. The mesh's pointer at 8 leads to one interleaved record or to an
// array of separate streams, as told by the flag in its first word. Index groups and the bounding
// box are written in both cases.
void ColladaWriter::geometry(BdaeLoc at, const std::string& id, const BdaeMesh* mesh)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 8, mesh ? 0 : 1);
    if (!mesh)
        return;
    BdaeLoc m = File.alloc(bdae::MeshSize);
    File.ptr(at + 12, m);
    File.i32(m, mesh->interleaved ? 1 : 0);
    File.u32(m + 4, mesh->vertexCount);
    if (mesh->interleaved)
    {
        BdaeLoc record = File.alloc(bdae::InterleavedSize);
        const std::uint32_t count = static_cast<std::uint32_t>(mesh->streams.size());
        File.u32(record, mesh->stride);
        File.u32(record + 4, count);
        // Three parallel arrays with one word per stream; offsets the caller left out count as 0.
        // Without streams these allocations are empty, and null pointers are stored below in place
        // of their locations.
        BdaeLoc offsets = File.alloc(4 * count), types = File.alloc(4 * count), components = File.alloc(4 * count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            File.u32(offsets + 4 * i, i < mesh->offsets.size() ? mesh->offsets[i] : 0);
            File.i32(types + 4 * i, mesh->streams[i].valueType);
            File.i32(components + 4 * i, mesh->streams[i].components);
        }
        File.ptr(record + 8, count ? offsets : BdaeLoc{});
        File.ptr(record + 16, count ? types : BdaeLoc{});
        File.ptr(record + 24, count ? components : BdaeLoc{});
        if (!mesh->quantisations.empty() && count)
        {
            // The table has one pointer per stream, so streams without a quantisation keep a null
            // at their index, and entries for streams beyond the count are passed over. The six
            // floats are three scales followed by three offsets, as texturedQuadScene() fills
            // them.
            BdaeLoc table = File.alloc(4 * count);
            for (const auto& [stream, values] : mesh->quantisations)
            {
                if (stream >= count)
                    continue;
                BdaeLoc q = File.alloc(24);
                for (int k = 0; k < 6; ++k)
                    File.f32(q + 4 * k, values[static_cast<std::size_t>(k)]);
                File.ptr(table + 4 * stream, q);
            }
            File.ptr(record + 12, table);
        }
        // Interleaved vertices go into a chunk in any case, while separate streams and indices
        // follow their removable flag.
        File.ptr(record + 36, mesh->interleavedData.empty() ? BdaeLoc{} : File.chunk(mesh->interleavedData));
        File.ptr(m + 8, record);
    }
    else if (!mesh->streams.empty())
    {
        BdaeLoc streams = File.alloc(static_cast<std::uint32_t>(mesh->streams.size()) * bdae::VertexStreamSize);
        for (std::size_t i = 0; i < mesh->streams.size(); ++i)
        {
            const BdaeVertexStream& s = mesh->streams[i];
            BdaeLoc at = streams + static_cast<std::uint32_t>(i) * bdae::VertexStreamSize;
            File.i32(at, s.valueType);
            File.i32(at + 4, s.components);
            // Copied from the description, not derived from the data. The meshes built below count
            // single floats here: 9 for the three positions of a triangle.
            File.i32(at + 8, s.valueCount);
            File.ptr(at + 12, s.data.empty() ? BdaeLoc{} : s.removable ? File.chunk(s.data) : File.blob(s.data));
        }
        File.ptr(m + 8, streams);
    }
    BdaeLoc groups = libraryAt(m + 12, static_cast<std::int32_t>(mesh->groups.size()), bdae::MeshBufferSize);
    for (std::size_t g = 0; g < mesh->groups.size(); ++g)
    {
        const BdaeGroup& group = mesh->groups[g];
        BdaeLoc at = groups + static_cast<std::uint32_t>(g) * bdae::MeshBufferSize;
        File.i32(at, group.primitive);
        // Each byte names the stream that feeds one vertex attribute. meshBox() uses entry 1 for
        // normals and entry 4 for texture coordinates.
        for (int i = 0; i < 12; ++i)
            File.u8(at + 12 + i, static_cast<std::uint8_t>(group.streams[i]));
        File.u32(at + 24, group.firstVertex);
        File.u32(at + 28, group.lastVertex);
        File.u32(at + 32, group.indexCount);
        File.ptr(at + 36, group.indices.empty() ? BdaeLoc{}
                          : group.removable    ? File.chunk(group.indices)
                                               : File.blob(group.indices));
    }
    for (int i = 0; i < 6; ++i)
        File.f32(m + 20 + 4 * i, mesh->box[i]);
}

// Writes a controller of type 0 with its skin record. Matrices, names and the optional boxes are
// parallel arrays in the order of joints, so their positions belong together. The influences
// arrive already packed, which means that weightsPerVertex has to be the number given to
// influences() for them; nothing here compares the two.
void ColladaWriter::skin(BdaeLoc controllerAt, const std::string& id, const std::string& sourceUrl,
                         const std::vector<std::string>& joints, std::uint8_t weightsPerVertex,
                         const std::string& influences, bool jointBoxes,
                         const std::vector<float>& inverseBindMatrices, const std::vector<float>& bindShapeMatrix)
{
    File.i32(controllerAt, 0);
    File.textPtr(controllerAt + 4, id.c_str());
    BdaeLoc s = File.alloc(bdae::SkinSize);
    File.ptr(controllerAt + 8, s);
    const std::uint32_t count = static_cast<std::uint32_t>(joints.size());
    if (count)
    {
        BdaeLoc matrices = File.alloc(64 * count);
        for (std::uint32_t j = 0; j < count; ++j)
            for (int k = 0; k < 16; ++k)
            {
                const std::size_t given = 16 * std::size_t(j) + std::size_t(k);
                // Values the caller leaves out come from the identity matrix: of the places 0 to
                // 15, the multiples of 5 (0, 5, 10 and 15) are the diagonal and get 1. An empty
                // vector therefore makes each joint's matrix the identity.
                File.f32(matrices + 64 * j + 4 * k, given < inverseBindMatrices.size() ? inverseBindMatrices[given]
                                                    : k % 5 == 0                      ? 1.0f
                                                                                      : 0.0f);
            }
        File.ptr(s + 4, matrices);
    }
    for (int k = 0; k < 16; ++k)
        File.f32(s + 16 + 4 * k, std::size_t(k) < bindShapeMatrix.size() ? bindShapeMatrix[std::size_t(k)]
                                 : k % 5 == 0                           ? 1.0f
                                                                        : 0.0f);
    File.textPtr(s + 112, sourceUrl.c_str());
    File.u32(s + 116, count);
    if (count)
    {
        BdaeLoc names = File.alloc(4 * count);
        for (std::uint32_t j = 0; j < count; ++j)
            File.textPtr(names + 4 * j, joints[j].c_str());
        File.ptr(s + 120, names);
    }
    File.ptr(s + 128, influences.empty() ? BdaeLoc{} : File.chunk(influences));
    File.u32(s + 132, jointBoxes ? count : 0);
    if (jointBoxes && count)
    {
        // Each joint gets the same box, from -1 to 1 on all three axes. Without boxes the count at
        // 132 is 0 and the pointer stays null.
        BdaeLoc boxes = File.alloc(24 * count);
        for (std::uint32_t j = 0; j < count; ++j)
            for (int k = 0; k < 6; ++k)
                File.f32(boxes + 24 * j + 4 * k, k < 3 ? -1.0f : 1.0f);
        File.ptr(s + 136, boxes);
    }
    File.u8(s + 144, weightsPerVertex);
}

// Begins like skin() but with type 1 in the first word. The targets are stored with their count,
// the weights by pointer alone, so the number of targets is the only size a reader finds for both.
void ColladaWriter::morph(BdaeLoc controllerAt, const std::string& id, const std::string& sourceUrl,
                          std::int32_t method, const std::vector<std::int32_t>& targets,
                          const std::vector<float>& weights)
{
    File.i32(controllerAt, 1);
    File.textPtr(controllerAt + 4, id.c_str());
    BdaeLoc m = File.alloc(bdae::MorphSize);
    File.ptr(controllerAt + 8, m);
    File.textPtr(m, sourceUrl.c_str());
    File.i32(m + 4, method);
    BdaeLoc list = libraryAt(m + 16, static_cast<std::int32_t>(targets.size()), 4);
    for (std::size_t i = 0; i < targets.size(); ++i)
        File.i32(list + static_cast<std::uint32_t>(4 * i), targets[i]);
    File.ptr(m + 28, weights.empty() ? BdaeLoc{} : File.blob(bdae::floats(weights)));
}

void ColladaWriter::animation(BdaeLoc at, const std::string& id) { File.textPtr(at, id.c_str()); }

void ColladaWriter::clip(BdaeLoc at, const std::string& id, std::int32_t start, std::int32_t end)
{
    File.textPtr(at, id.c_str());
    File.i32(at + 4, start);
    File.i32(at + 8, end);
}

// ---------------------------------------------------------------- builders


namespace {

// Writes into a string that already reaches past at + 3 and does not extend it. The value is
// unsigned, so the right shifts bring in zeros.
void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putFloat(std::string& bytes, std::size_t at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(bytes, at, bits);
}

// Serves the built-in, reel and shadow effects, which switch it through the pass's vertex
// definitions. Without VERTEX_COLOR the colour is white, so the multiplication in the fragment
// stage leaves a texel as it is.
const char* const BuiltInVertexShader = R"(attribute highp vec4 Vertex;
attribute lowp vec4 Color;
attribute mediump vec2 TexCoord0;
uniform highp mat4 WorldViewProjection;
varying lowp vec4 vColor;
varying mediump vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
#ifdef VERTEX_COLOR
    vColor = Color;
#else
    vColor = vec4(1.0);
#endif
    vCoord = TexCoord0;
}
)";

// TEXTURED chooses between the texel times the vertex colour and the vertex colour alone. Unless
// TEXTURE_ALPHA is defined too, the texel's alpha is replaced by 1, and transparency then comes
// from the vertex colour only.
const char* const BuiltInFragmentShader = R"(precision mediump float;
varying lowp vec4 vColor;
varying mediump vec2 vCoord;
#ifdef TEXTURED
uniform sampler2D Texture0;
#endif
void main()
{
#ifdef TEXTURED
    vec4 texel = texture2D(Texture0, vCoord);
#ifndef TEXTURE_ALPHA
    texel.a = 1.0;
#endif
    gl_FragColor = texel * vColor;
#else
    gl_FragColor = vColor;
#endif
}
)";

} // namespace

namespace bdae {

// The name has to equal the sampler uniform Texture0 of the shaders here. The image is a position
// in the Images library, which params() stores through a pointer.
BdaeParam textureParam(std::int32_t image)
{
    BdaeParam texture;
    texture.name = "Texture0";
    texture.type = 11; // sampler2D
    texture.samplerImages = {image};
    return texture;
}

// Copies the bits of each float without converting the number, so 1.0f becomes 0x3F800000. Each
// value takes 4 bytes and no count is added.
std::string floats(const std::vector<float>& values)
{
    std::string out;
    for (float v : values)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putU32(out, bits);
    }
    return out;
}

// Packs a vertex as four joint bytes followed by weightsPerVertex floats, so 2 weights make 4 + 8
// = 12 bytes. Missing joints and weights are 0; joints past the fourth and weights past the given
// number are dropped. Joints {0, 1} with weights {0.5, 0.5} give the bytes 0, 1, 0, 0 and two
// floats of 0.5.
std::string influences(std::uint8_t weightsPerVertex, const std::vector<Influence>& vertices)
{
    std::string out;
    for (const Influence& v : vertices)
    {
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(static_cast<char>(k < v.joints.size() ? v.joints[k] : 0));
        std::vector<float> weights(weightsPerVertex, 0.0f);
        for (std::size_t k = 0; k < weights.size() && k < v.weights.size(); ++k)
            weights[k] = v.weights[k];
        out += floats(weights);
    }
    return out;
}

std::string shorts(const std::vector<std::uint16_t>& values)
{
    std::string out;
    for (std::uint16_t v : values)
        putU16(out, v);
    return out;
}

// valueCount counts floats and vertexCount counts triples: nine floats are three vertices. Each
// group is given the whole vertex range, not just the part its indices use. bounds must point at
// six floats; they are copied as they are, not computed from the positions.
BdaeMesh positionMesh(const std::vector<float>& positions, const std::vector<std::vector<std::uint16_t>>& groups,
                      const float bounds[6])
{
    BdaeMesh mesh;
    BdaeVertexStream stream;
    stream.valueType = 6;
    stream.components = 3;
    stream.valueCount = static_cast<std::int32_t>(positions.size());
    stream.data = floats(positions);
    mesh.streams.push_back(stream);
    mesh.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    for (const std::vector<std::uint16_t>& indices : groups)
    {
        BdaeGroup group;
        // An empty mesh keeps 0 here, since the unsigned subtraction would wrap round to
        // 0xFFFFFFFF.
        group.lastVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        group.indexCount = static_cast<std::uint32_t>(indices.size());
        group.indices = shorts(indices);
        mesh.groups.push_back(group);
    }
    std::copy(bounds, bounds + 6, mesh.box);
    return mesh;
}

// One triangle in the plane z = 0, so the box has no depth. modularSkinScene() starts from it and
// replaces the positions.
BdaeMesh meshTriangle()
{
    BdaeMesh mesh;
    BdaeVertexStream positions;
    positions.valueType = 6; // floats
    positions.components = 3;
    positions.valueCount = 9;
    positions.data = floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    mesh.streams.push_back(positions);
    mesh.vertexCount = 3;
    BdaeGroup group;
    group.lastVertex = 2;
    group.indexCount = 3;
    group.indices = shorts({0, 1, 2});
    mesh.groups.push_back(group);
    const float box[6] = {0, 0, 0, 1, 1, 0};
    std::memcpy(mesh.box, box, sizeof box);
    return mesh;
}

// The short way from the root to something drawable: the scene entry names a visual scene, whose
// node has an instance of type 3 that names the geometry by URL. No material is bound. finish()
// records chunksSeparate in the header and lays the bytes out in the same way for both values.
std::string fileWithTriangle(bool chunksSeparate)
{
    ResourceFileWriter file;
    file.chunksSeparate = chunksSeparate;
    ColladaWriter db(file);
    db.root(1);
    BdaeMesh mesh = meshTriangle();
    db.geometry(db.library(Geometries, 1), "tri", &mesh);
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 1, NodeSize);
    db.node(nodes, "node", "Node", "node");
    BdaeLoc instances = db.libraryAt(nodes + 64, 1, 8);
    db.instanceGeometry(db.nodeInstance(instances, 3), "", "#tri", {});
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    return file.finish();
}

// Puts at least one record into every library of the root and hangs eight kinds of instance on a
// single node, so one file exercises nearly the whole of ColladaWriter. The records refer to each
// other by URL: skin and morph both take "#streamed" as their source, and the node shows "#skin"
// and "#packed".
std::string fileWithAllRecords()
{
    ResourceFileWriter file;
    file.tail = std::string(32, 't');
    ColladaWriter db(file);
    db.root(2, 1);
    BdaeLoc animations = db.library(Animations, 1);
    db.animation(animations, "walk");
    db.clip(db.library(Clips, 1), "all", 0, 2500);
    db.camera(db.library(Cameras, 1), "cam", false, 60, 1.5f, 0.5f, 500, "#node");
    db.light(db.library(Lights, 1), "sun", 2, 0xFF804020u, 2, {1, 0.5f, 0.25f, 30, 10});
    BdaeLoc forces = db.library(Forces, 1);
    db.force(forces, "wind", 1, {1, 2, 3, 4, 5, 6});
    BdaeCoronas glow;
    glow.name = "Glow";
    glow.width = glow.height = 0.5f;
    glow.rotationFactor = 1;
    db.coronas(db.library(Coronas, 1), "glow", glow);
    BdaeLoc emitters = db.library(Emitters, 2);
    db.emitter(emitters, "sparks", 0);
    db.emitter(emitters + EmitterSize, "debris", 2, "#node");
    BdaeLoc images = db.library(Images, 2);
    db.image(images, "diffuse", "diffuse.tga");
    db.image(images + ImageSize, "frames", "frames.lst", 1);

    BdaeGLES2Pass pass2;
    pass2.vertexShader = "skin.vsh";
    pass2.vertexDefinitions = "#define BONES 4";
    pass2.fragmentShader = "lit.fsh";
    // By the layout in renderStateBlock(), 0x21 is source factor 1 with destination factor 2, and
    // byte 2 is the stencil reference.
    pass2.renderState[0] = 0x21;
    pass2.renderState[2] = 7;
    pass2.bindings.push_back({"u_world", 1, 0, "World", 0});
    pass2.bindings.push_back({"u_tex", 0, 1, "", 1});
    BdaeGLESPass pass1;
    pass1.renderState[3] = static_cast<char>(0xFF);
    pass1.bindings.push_back({3, 0, 1, "", 0});
    BdaeTechnique gles2{"main", {pass2}, {}};
    BdaeTechnique gles{"fixed", {}, {pass1}};
    BdaeParam colour;
    colour.name = "colour";
    colour.type = 3;
    colour.semantic = 12;
    colour.values = floats({1, 1, 1, 1});
    BdaeParam sampler;
    sampler.name = "diffuse";
    sampler.type = 11;
    sampler.samplerImages = {0};
    db.effect(db.library(Effects, 1), "fx", {gles}, {colour}, {gles2}, {colour, sampler}, {sampler}, {});
    BdaeLoc materials = db.library(Materials, 1);
    BdaeParam tint = colour;
    // The material reuses the effect's parameter. The key matters only in this copy, as params()
    // stores it in the material layout but not in the effect layout.
    tint.key = 77;
    db.material(materials, "mat", 0, "", "#fx", {tint, sampler});

    BdaeMesh streamed = meshTriangle();
    BdaeMesh packed;
    packed.interleaved = true;
    packed.vertexCount = 3;
    // Three position floats and two texture coordinates make 12 + 8 = 20 bytes. The second stream
    // therefore starts at 12, and three vertices need the 60 bytes given below.
    packed.stride = 20;
    packed.offsets = {0, 12};
    BdaeVertexStream position;
    position.valueType = 6;
    position.components = 3;
    BdaeVertexStream uv = position;
    uv.components = 2;
    packed.streams = {position, uv};
    packed.interleavedData = std::string(60, '\0');
    BdaeGroup group;
    group.streams[4] = 1;
    group.lastVertex = 2;
    group.indexCount = 3;
    group.indices = shorts({0, 1, 2});
    packed.groups = {group};
    BdaeLoc geometries = db.library(Geometries, 2);
    db.geometry(geometries, "streamed", &streamed);
    db.geometry(geometries + GeometrySize, "packed", &packed);
    BdaeLoc controllers = db.library(Controllers, 2);
    // 36 bytes are three vertices of four joint bytes and two weights, which agrees with the 2
    // weights per vertex passed just before.
    db.skin(controllers, "skin", "#streamed", {"hip", "knee"}, 2, std::string(36, '\0'), true);
    db.morph(controllers + ControllerSize, "morph", "#streamed", 1, {0, 1}, {0.5f, 0.5f});

    BdaeInstanceMaterial binding;
    binding.materialIndex = 0;
    binding.families[2].push_back({"main", {{{{0, 0}, {1, 4}}}}});
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 1, NodeSize);
    const float position3[3] = {1, 2, 3};
    db.node(nodes, "node", "Node", "node_scope", position3);
    // The node does not point at the text directly: its pointer at 72 leads to this cell, and the
    // cell points at the text.
    BdaeLoc property = file.alloc(4);
    file.textPtr(property, "lod=1");
    file.ptr(nodes + 72, property);
    BdaeBillboard billboard;
    billboard.mode = 2;
    db.billboard(nodes, billboard);
    // Eight entries of 8 bytes each, so the offsets in the calls below run from 0 to 56. The type
    // given to nodeInstance() has to fit the method that fills the record, since it decides the
    // record's size.
    BdaeLoc instances = db.libraryAt(nodes + 64, 8, 8);
    db.instanceUrl(db.nodeInstance(instances, 1), "#cam");
    db.instanceController(db.nodeInstance(instances + 8, 2), "#skin", {binding}, 3);
    db.instanceGeometry(db.nodeInstance(instances + 16, 3), "", "#packed", {binding}, 1);
    db.instanceUrl(db.nodeInstance(instances + 24, 4), "#sun");
    db.instanceEmitter(db.nodeInstance(instances + 32, 9), "#sparks", {binding}, 2, {"alpha", "beta"});
    db.instanceCoronas(db.nodeInstance(instances + 40, 10), "#glow", {binding});
    db.instanceUrl(db.nodeInstance(instances + 48, 11), "#wind");
    db.instanceModularSkin(db.nodeInstance(instances + 56, 12), 0, 0, 4);
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    return file.finish();
}

// Packs the state into the 60-byte block that both pass layouts embed. Byte 0 holds the source
// factor in its low half and the destination factor in its high half, so 4 and 5 give 0x54. Each
// field of the packed words is masked to its width, which keeps a value that is too large out of
// its neighbours. The casts to unsigned come before the shifts, because a face value of 2 or 3
// moved up by 30 bits does not fit a signed int.
std::string renderStateBlock(const RenderState& state)
{
    std::string block(60, '\0');
    block[0] = static_cast<char>((state.blendSrc & 0xF) | (state.blendDest << 4));
    block[2] = static_cast<char>(state.stencilRef);
    block[3] = static_cast<char>(state.stencilMask);
    // Word 8: add, the stencil function and operations, the face to cull.
    put32(block, 8, (static_cast<std::uint32_t>(state.stencilFunc & 7) << 18) |
                        (static_cast<std::uint32_t>(state.stencilFail & 7) << 21) |
                        (static_cast<std::uint32_t>(state.stencilDepthFail & 7) << 24) |
                        (static_cast<std::uint32_t>(state.stencilDepthPass & 7) << 27) |
                        (static_cast<std::uint32_t>(state.cullFace & 3) << 30));
    // The depth function takes three bits from bit 12 and each switch a single bit. With blending,
    // culling, depth test and depth writes all on, the switches add up to 0xD80000.
    put32(block, 12, (static_cast<std::uint32_t>(state.depthFunc & 7) << 12) | (state.blend ? 1u << 19 : 0) |
                         (state.cull ? 1u << 20 : 0) | (state.depthTest ? 1u << 22 : 0) |
                         (state.depthMask ? 1u << 23 : 0));
    put32(block, 16, state.stencilTest ? 1u : 0u);
    putFloat(block, 40, 1.0f); // line width
    putFloat(block, 44, 1.0f); // point size
    putFloat(block, 56, 1.0f); // sample coverage
    return block;
}

// These file names have to equal the ones that the effect builders append to their shader folder.
std::vector<std::pair<std::string, std::string>> builtInShaders()
{
    return {{"BuiltIn.vsh", BuiltInVertexShader}, {"BuiltIn.fsh", BuiltInFragmentShader}};
}

namespace {

// Alpha-only textures sample as black with their alpha: the diffuse colour (1, 1, 1, 0) turns
// them white.
const char* const ReelFragmentShader = R"(precision mediump float;
uniform sampler2D Texture0;
uniform lowp vec4 DiffuseColor;
varying lowp vec4 vColor;
varying mediump vec2 vCoord;
void main()
{
    gl_FragColor = (texture2D(Texture0, vCoord) + DiffuseColor) * vColor;
}
)";

} // namespace

std::vector<std::pair<std::string, std::string>> reelShaders()
{
    // The vertex stage is the built-in effects' one with the vertex colour.
    return {{"BuiltIn.vsh", BuiltInVertexShader}, {"Reel.fsh", ReelFragmentShader}};
}

// Builds one effect of four techniques that differ only in their blend factors. Each is written
// for both profiles under the same name: the GLES2 pass has the shaders, the GLES pass just the
// render state. shaderFolder is put straight in front of the file names, so it has to end in "/"
// unless it is empty.
std::string reelEffects(const std::string& shaderFolder)
{
    struct Blend
    {
        const char* technique;
        std::uint8_t source, destination;
    };
    // Blend factors as the material system numbers them: 1 one, 3 one minus source colour,
    // 4 source alpha, 5 one minus source alpha, 6 destination colour.
    const Blend blends[] = {{"default", 4, 5}, {"multiply", 6, 5}, {"screen", 1, 3}, {"overlay", 4, 5}};
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    std::vector<BdaeTechnique> techniques, nullTechniques;
    for (const Blend& blend : blends)
    {
        RenderState state;
        state.blend = true;
        state.blendSrc = blend.source;
        state.blendDest = blend.destination;
        state.depthTest = false;
        state.depthMask = false;
        state.cull = false;
        BdaeGLES2Pass pass;
        pass.vertexShader = shaderFolder + "BuiltIn.vsh";
        pass.vertexDefinitions = "#define VERTEX_COLOR\n";
        pass.fragmentShader = shaderFolder + "Reel.fsh";
        pass.renderState = renderStateBlock(state);
        BdaeTechnique technique;
        technique.name = blend.technique;
        technique.gles2Passes = {pass};
        techniques.push_back(technique);
        BdaeGLESPass nullPass;
        nullPass.renderState = pass.renderState;
        BdaeTechnique nullTechnique;
        nullTechnique.name = blend.technique;
        nullTechnique.glesPasses = {nullPass};
        nullTechniques.push_back(nullTechnique);
    }
    db.effect(db.library(Effects, 1), "_1_-_Default-fx", nullTechniques, {}, techniques, {});
    return file.finish();
}

// The effects are built with the relative folder "shaders/", which is the directory the shaders
// are written to, so the two have to change together. create_directories makes both levels before
// the first write, accepts existing ones and throws when it cannot create them.
void writeReelEffectFiles(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/shaders");
    writeBytes(folder + "/reel_effects.bdae", reelEffects("shaders/"));
    for (const auto& shader : reelShaders())
        writeBytes(folder + "/shaders/" + shader.first, shader.second);
}

// Four techniques count volume faces in the stencil buffer and a fifth draws where the count has
// changed. Starting from 127, a point inside a volume has the front face before it and the back
// face behind it, so depth pass counts 127 + 1 = 128. A point beyond the volume gets one up and
// one down and returns to 127. Depth fail also reaches 128 inside, by counting only the back face.
std::string shadowVolumeEffects(const std::string& shaderFolder)
{
    struct Pass
    {
        const char* technique;
        std::uint8_t cullFace, depthFail, depthPass;
    };
    // Depth pass counts the faces in front of the scene: front faces up, back faces down.
    // Depth fail counts those behind it: back faces up, front faces down.
    const Pass passes[] = {{"DepthPassFirstPass", 0, 0, 4},
                           {"DepthPassSecondPass", 1, 0, 6},
                           {"DepthFailFirstPass", 1, 4, 0},
                           {"DepthFailSecondPass", 0, 6, 0}};
    std::vector<BdaeTechnique> techniques, nullTechniques;
    // Appends one technique to each list under the same name and with the same render state, so
    // the two profiles stay in the same order. The GLES twin names no shaders.
    const auto add = [&](const char* name, const RenderState& state, bool vertexColour) {
        BdaeGLES2Pass pass;
        pass.vertexShader = shaderFolder + "BuiltIn.vsh";
        pass.fragmentShader = shaderFolder + "BuiltIn.fsh";
        if (vertexColour)
            pass.vertexDefinitions = "#define VERTEX_COLOR\n";
        pass.renderState = renderStateBlock(state);
        BdaeTechnique technique;
        technique.name = name;
        technique.gles2Passes = {pass};
        techniques.push_back(technique);
        BdaeGLESPass nullPass;
        nullPass.renderState = pass.renderState;
        BdaeTechnique nullTechnique;
        nullTechnique.name = name;
        nullTechnique.glesPasses = {nullPass};
        nullTechniques.push_back(nullTechnique);
    };
    for (const Pass& p : passes)
    {
        RenderState state;
        // The volumes are only counted. If they wrote depth, later faces would be tested against
        // them instead of against the scene.
        state.depthMask = false;
        state.depthFunc = 1; // less: the caster's own surface does not count
        state.cullFace = p.cullFace;
        state.stencilTest = true;
        state.stencilRef = 127;
        state.stencilDepthFail = p.depthFail;
        state.stencilDepthPass = p.depthPass;
        add(p.technique, state, false);
    }
    // Blends the vertex colour over the pixels whose stencil value is no longer 127, so the
    // colour's alpha sets how strongly the zone covers the picture. The depth test is off and the
    // stencil test alone selects the pixels.
    RenderState zone;
    zone.blend = true;
    zone.blendSrc = 4;  // source alpha
    zone.blendDest = 5; // one minus source alpha
    zone.depthTest = false;
    zone.depthMask = false;
    zone.cull = false;
    zone.stencilTest = true;
    // The scene manager clears the stencil buffer to 127: a count that moved off it lies in
    // a volume.
    zone.stencilFunc = 5; // not equal
    zone.stencilRef = 127;
    add("DrawShadowZone", zone, true);

    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    db.effect(db.library(Effects, 1), "ShadowVolume", nullTechniques, {}, techniques, {});
    return file.finish();
}

// Makes one effect per table row, in row order, each with a single technique "Default" in both
// profiles. The flags become shader definitions and render state: "Unlit Textured Blend" gets both
// texture definitions, the factors 4 and 5, a depth test and no depth writes.
std::string builtInEffects(const std::string& shaderFolder)
{
    // The rows below give these six flags by position, so inserting or moving a member changes the
    // meaning of each row.
    struct Type
    {
        const char* name;
        bool textured, textureAlpha, blend, depth, cull, additive;
    };
    // Every built-in type but the unnamed one; "Force Commit Texture" only commits a texture.
    const Type types[] = {
        {"Unlit Non Textured", false, false, false, true, true, false},
        {"Unlit Non Textured Blend", false, false, true, true, true, false},
        {"Unlit Non Textured Blend Material Color", false, false, true, true, true, false},
        {"Unlit Non Textured No Depth", false, false, false, false, true, false},
        {"Unlit Non Textured Blend No Depth", false, false, true, false, true, false},
        {"Unlit Textured Blend", true, true, true, true, true, false},
        // The HUD's sprites are cut from one sheet whose alpha shapes them: this blend takes the
        // texture's alpha with the vertex colour's.
        {"Unlit Textured Blend No Depth", true, true, true, false, true, false},
        {"Unlit Textured Additive Blend No Depth No Culling", true, true, true, false, false, true},
        {"Unlit Textured Blend Texture Alpha No Culling", true, true, true, true, false, false},
        {"Unlit Textured Blend Texture Alpha No Culling No Depth", true, true, true, false, false, false},
        {"Unlit Textured No Depth", true, false, false, false, true, false},
        {"Unlit Cube Map No Depth", true, false, false, false, true, false},
        {"Unlit Textured Blend Color Filter", true, true, true, true, true, false},
        {"Unlit Multi Textured Blend", true, true, true, true, true, false},
        {"Unlit Two Texture Lerp No Matrices", true, true, true, true, true, false},
        {"Force Commit Texture", true, true, false, false, false, false},
    };
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // Taken from the table itself, so the library's size follows when a row is added.
    const std::int32_t count = static_cast<std::int32_t>(sizeof types / sizeof types[0]);
    BdaeLoc effects = db.library(Effects, count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const Type& type = types[i];
        RenderState state;
        state.blend = type.blend;
        state.blendSrc = 4;                       // source alpha
        state.blendDest = type.additive ? 1 : 5;  // one, or one minus source alpha
        state.depthTest = type.depth;
        // Blended surfaces test depth without writing it, so they do not hide something farther
        // away that is drawn after them.
        state.depthMask = type.depth && !type.blend;
        state.cull = type.cull;
        BdaeGLES2Pass pass;
        pass.vertexShader = shaderFolder + "BuiltIn.vsh";
        pass.fragmentShader = shaderFolder + "BuiltIn.fsh";
        pass.vertexDefinitions = "#define VERTEX_COLOR\n";
        std::string fragment;
        if (type.textured)
            fragment += "#define TEXTURED\n";
        if (type.textureAlpha)
            fragment += "#define TEXTURE_ALPHA\n";
        pass.fragmentDefinitions = fragment;
        pass.renderState = renderStateBlock(state);
        BdaeGLESPass nullPass;
        nullPass.renderState = pass.renderState;
        BdaeTechnique technique;
        technique.name = "Default";
        technique.gles2Passes = {pass};
        BdaeTechnique nullTechnique;
        nullTechnique.name = "Default";
        nullTechnique.glesPasses = {nullPass};
        db.effect(effects + static_cast<std::uint32_t>(i) * EffectSize, type.name, {nullTechnique}, {}, {technique}, {});
    }
    return file.finish();
}

// Makes six separate faces, 6 × 4 = 24 vertices and 36 indices. Corners are not shared between
// faces, because each face needs its own normal and texture coordinates. Both sides of an axis use
// the same corner order, so seen from outside they wind in opposite directions; the mesh is to be
// drawn without culling, as twoSidedEffect() does.
BdaeMesh meshBox(const float centre[3], const float halfSize[3])
{
    std::vector<float> positions, normals, coords;
    std::vector<std::uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = -1; side <= 1; side += 2)
        {
            // The other two axes follow in cyclic order: for axis 2, u is axis 0 and v is axis 1.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const std::uint16_t first = static_cast<std::uint16_t>(positions.size() / 3);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = centre[axis] + side * halfSize[axis];
                p[u] = centre[u] + corner[0] * halfSize[u];
                p[v] = centre[v] + corner[1] * halfSize[v];
                n[axis] = static_cast<float>(side);
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
                // One texture repeat per four units, whatever the face's size.
                coords.push_back((corner[0] + 1) * halfSize[u] * 0.5f);
                // The corner values -1 and 1 become 0 and the half size: a face 12 units wide has
                // half size 6 and runs from 0 to 6.
                coords.push_back((corner[1] + 1) * halfSize[v] * 0.5f);
            }
            // Splits the face along the diagonal from its corner 0 to its corner 2. The second
            // face starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7.
            for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<std::uint16_t>(first + i));
        }
    }
    BdaeMesh mesh;
    // The count is of single floats, so 24 positions give 72 and 24 pairs of coordinates give 48.
    auto stream = [](const std::vector<float>& values, std::int32_t components) {
        BdaeVertexStream s;
        s.valueType = 6;
        s.components = components;
        s.valueCount = static_cast<std::int32_t>(values.size());
        s.data = floats(values);
        return s;
    };
    mesh.streams = {stream(positions, 3), stream(normals, 3), stream(coords, 2)};
    mesh.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    BdaeGroup group;
    group.streams[1] = 1; // normal
    group.streams[4] = 2; // texture coordinates
    group.lastVertex = mesh.vertexCount - 1;
    group.indexCount = static_cast<std::uint32_t>(indices.size());
    group.indices = shorts(indices);
    mesh.groups = {group};
    for (int i = 0; i < 3; ++i)
    {
        mesh.box[i] = centre[i] - halfSize[i];
        mesh.box[i + 3] = centre[i] + halfSize[i];
    }
    return mesh;
}

namespace {

// The normal is used as the mesh stores it, without the node's rotation, which holds for the boxes
// here because their nodes are not rotated. A face that looks straight up gets about 0.35 + 0.65 ×
// 0.78 = 0.86, and a face turned away from the sun keeps 0.35.
const char* const RoomVertexShader = R"(attribute highp vec4 Vertex;
attribute mediump vec3 Normal;
attribute mediump vec2 TexCoord0;
uniform highp mat4 WorldViewProjection;
varying mediump vec2 vCoord;
varying lowp float vLight;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vCoord = TexCoord0;
    // A fixed sun from above and in front, over a dim ambient term.
    vLight = 0.35 + 0.65 * max(dot(normalize(Normal), normalize(vec3(0.4, 1.0, 0.7))), 0.0);
}
)";

// Tint and light scale the colour only. The alpha is fixed at 1, so the tint's fourth value has no
// effect.
const char* const RoomFragmentShader = R"(precision mediump float;
uniform sampler2D Texture0;
uniform lowp vec4 DiffuseColor;
varying mediump vec2 vCoord;
varying lowp float vLight;
void main()
{
    gl_FragColor = vec4(texture2D(Texture0, vCoord).rgb * DiffuseColor.rgb * vLight, 1.0);
}
)";

// A square RGB PNG of two colours in `cells` × `cells` checks.
std::string checkerPng(std::uint32_t size, std::uint32_t cells, const std::uint8_t a[3], const std::uint8_t b[3])
{
    PngImage picture;
    picture.width = size;
    picture.height = size;
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x)
        {
            // The integer divisions give the column and row of the check: with 64 pixels and 4
            // checks, x = 16 is the first pixel of column 1. An odd sum takes a and an even one b,
            // so the check at (0, 0) is b.
            const std::uint8_t* c = ((x * cells / size) + (y * cells / size)) % 2 ? a : b;
            picture.rows.insert(picture.rows.end(), c, c + 3);
        }
    const Bytes bytes = writePng(picture);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Builds one technique "Default" for both profiles from a single render state and gives both the
// same parameters. With bindByName each parameter is bound to the shader symbol of its own name:
// kind 0 makes the last word of the binding a parameter number, and k is the position in the list
// passed on to effect(). Without it the pass lists no bindings.
void onePassEffect(ColladaWriter& db, BdaeLoc at, const std::string& id, const std::string& vertexShader,
                   const std::string& fragmentShader, const RenderState& state, const std::vector<BdaeParam>& parameters,
                   bool bindByName)
{
    BdaeGLES2Pass pass;
    pass.vertexShader = vertexShader;
    pass.fragmentShader = fragmentShader;
    pass.renderState = renderStateBlock(state);
    if (bindByName)
        for (std::size_t k = 0; k < parameters.size(); ++k)
            pass.bindings.push_back({parameters[k].name, 0, 0, "", static_cast<std::uint32_t>(k)});
    BdaeTechnique technique;
    technique.name = "Default";
    technique.gles2Passes = {pass};
    BdaeGLESPass nullPass;
    nullPass.renderState = pass.renderState;
    BdaeTechnique nullTechnique;
    nullTechnique.name = "Default";
    nullTechnique.glesPasses = {nullPass};
    db.effect(at, id, {nullTechnique}, parameters, {technique}, parameters);
}

// styledRoomScene() appends these two names to its shader folder, so the files have to be stored
// there under them.
std::vector<std::pair<std::string, std::string>> roomShaders()
{
    return {{"Room.vsh", RoomVertexShader}, {"Room.fsh", RoomFragmentShader}};
}

// The names are those in the image records of styledRoomScene(). Both pictures have checks of 16
// pixels, from 64 / 4 and 32 / 2.
std::vector<std::pair<std::string, std::string>> roomTextures()
{
    const std::uint8_t light[3] = {200, 190, 170}, dark[3] = {90, 80, 70};
    const std::uint8_t plank[3] = {170, 110, 50}, seam[3] = {120, 70, 30};
    return {{"room_floor.png", checkerPng(64, 4, light, dark)}, {"room_crate.png", checkerPng(32, 2, plank, seam)}};
}

namespace {

// An effect of one technique "Default" drawing both faces: one GLSL pass over the two shader
// files, and a null-profile pass of the same render state.
void twoSidedEffect(ColladaWriter& db, BdaeLoc at, const std::string& id, const std::string& vertexShader,
                    const std::string& fragmentShader)
{
    RenderState state;
    state.cull = false;
    onePassEffect(db, at, id, vertexShader, fragmentShader, state);
}

} // namespace

namespace {

// A small fountain of soft white sparks over the big crate, in a room whose unit is `unit`.
void roomSparks(ColladaWriter& db, BdaeLoc image, BdaeLoc effect, BdaeLoc material, BdaeLoc node,
                const std::string& shaderFolder, float unit)
{
    // The image, effect, material and node filled here belong to arrays the caller has already
    // reserved, as their last elements. styledRoomScene() therefore has to count them in before it
    // calls this; only the Emitters library is created here.
    db.image(image, "spark_image", "particle_soft.png");
    particleMaterial(db, effect, 1, material, "room_spark", 2, shaderFolder);
    BdaeEmitter sparks;
    sparks.shapeValues = {0.6f * unit, 0.6f * unit, 0.1f * unit};
    sparks.maxParticles = 60;
    sparks.birthRate = 24;
    sparks.life = 1.6f;
    sparks.lifeVariation = 0.5f;
    sparks.size = 0.18f * unit;
    sparks.sizeVariation = 0.4f;
    sparks.growthTime = 0.2f;
    sparks.fadeTime = 0.8f;
    sparks.speed = 0.9f * unit;
    sparks.speedVariation = 0.3f;
    sparks.directionType = 1;
    sparks.directionValues = {0, 1, 0, 0.3f};
    db.emitter(db.library(Emitters, 1), "room_sparks", sparks);
    // Above the middle of the big crate, which reaches from 0 to 1.6 in height, so 1.65 is just
    // over its top. Changing the crate in styledRoomScene() means changing this too.
    const float at[3] = {-1.5f * unit, 1.65f * unit, -1 * unit};
    db.node(node, "sparks_node", "Sparks", "sparks_node", at);
    BdaeInstanceMaterial binding;
    // The spark material follows floor, wall and crate, which are 0 to 2.
    binding.materialIndex = 3;
    db.instanceEmitter(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 9), "#room_sparks", {binding}, 0, {});
}

} // namespace

// Uses the default look, with the sparks as its only change.
std::string roomScene(const std::string& shaderFolder, const std::function<void(ColladaWriter&)>& more, bool sparks)
{
    RoomLook look;
    look.sparks = sparks;
    return styledRoomScene(shaderFolder, look, more);
}

// Assembles the room library by library. Sparks need one more image, effect, material and node, so
// those four counts are raised in advance and roomSparks() fills the last places near the end.
// look.unit scales positions, box sizes and the camera's planes alike, so the view keeps its
// proportions; the texture coordinates grow along with the boxes.
std::string styledRoomScene(const std::string& shaderFolder, const RoomLook& look,
                            const std::function<void(ColladaWriter&)>& more)
{
    const bool sparks = look.sparks;
    const float u = look.unit;
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc images = db.library(Images, sparks ? 3 : 2);
    db.image(images, "floor_image", "room_floor.png");
    db.image(images + ImageSize, "crate_image", "room_crate.png");

    BdaeLoc effects = db.library(Effects, sparks ? 2 : 1);
    twoSidedEffect(db, effects, "room_lit", shaderFolder + "Room.vsh", shaderFolder + "Room.fsh");

    // Materials: a texture and a tint each.
    struct Material
    {
        const char* id;
        std::int32_t image;
        float tint[4];
    };
    // The row number is the material index used by the boxes below: 0 floor, 1 wall, 2 crate. The
    // wall shares the floor's image and differs only in its tint.
    const Material materials[] = {{"floor", 0, {1, 1, 1, 1}},
                                  {"wall", 0, {look.wallTint[0], look.wallTint[1], look.wallTint[2], look.wallTint[3]}},
                                  {"crate", 1, {1, 1, 1, 1}}};
    BdaeLoc materialRecords = db.library(Materials, sparks ? 4 : 3);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const BdaeParam texture = textureParam(materials[i].image);
        BdaeParam tint;
        tint.name = "DiffuseColor";
        tint.type = 7; // float4
        tint.values = floats({materials[i].tint[0], materials[i].tint[1], materials[i].tint[2], materials[i].tint[3]});
        db.material(materialRecords + i * MaterialSize, materials[i].id, 0, "", "#room_lit", {texture, tint});
    }

    // Geometries: the floor, four walls and a ceiling closing the room around the camera (the
    // wall behind it included, so that no turn of the view looks into the void), two crates.
    struct Box
    {
        const char* id;
        float centre[3], half[3];
        std::int32_t material;
    };
    // The boxes meet at their surfaces. The floor's top is at -0.1 + 0.1 = 0, where walls and
    // crates stand, and the ceiling's underside is at 5.1 - 0.1 = 5, where the walls end. Along z,
    // 1.5 ± 7.5 reaches from -6 to 9, the places of the back and front walls.
    const Box boxes[] = {{"floor_mesh", {0, -0.1f, 1.5f}, {6, 0.1f, 7.5f}, 0},
                         {"back_wall", {0, 2.5f, -6}, {6, 2.5f, 0.1f}, 1},
                         {"left_wall", {-6, 2.5f, 1.5f}, {0.1f, 2.5f, 7.5f}, 1},
                         {"right_wall", {6, 2.5f, 1.5f}, {0.1f, 2.5f, 7.5f}, 1},
                         {"front_wall", {0, 2.5f, 9}, {6, 2.5f, 0.1f}, 1},
                         {"ceiling", {0, 5.1f, 1.5f}, {6, 0.1f, 7.5f}, 1},
                         {"crate_big", {-1.5f, 0.8f, -1}, {0.8f, 0.8f, 0.8f}, 2},
                         {"crate_small", {1.2f, 0.5f, 0.8f}, {0.5f, 0.5f, 0.5f}, 2}};
    const std::uint32_t boxCount = sizeof boxes / sizeof boxes[0];
    BdaeLoc geometries = db.library(Geometries, static_cast<std::int32_t>(boxCount));
    for (std::uint32_t i = 0; i < boxCount; ++i)
    {
        const float centre[3] = {boxes[i].centre[0] * u, boxes[i].centre[1] * u, boxes[i].centre[2] * u};
        const float half[3] = {boxes[i].half[0] * u, boxes[i].half[1] * u, boxes[i].half[2] * u};
        BdaeMesh mesh = meshBox(centre, half);
        db.geometry(geometries + i * GeometrySize, boxes[i].id, &mesh);
    }

    // A free camera has an empty text as its target. The focus node is written in either case, so
    // the node positions do not depend on the camera.
    db.camera(db.library(Cameras, 1), "eye_camera", false, 70, 1024.0f / 600.0f, 0.5f * u, 100 * u,
              look.aimedCamera ? "#focus" : "");
    db.light(db.library(Lights, 1), "sun", 3, 0xFFF0E0D0u, 1, {});

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "room", "Room");
    // Nodes: one per box, then the camera's eye, its focus and the sun (and the sparks).
    BdaeLoc nodes = db.libraryAt(scenes + 8, static_cast<std::int32_t>(boxCount) + (sparks ? 4 : 3), NodeSize);
    // Node i shows mesh i. The box's position is already in its vertices, so the node keeps the
    // neutral transform; moving it as well would shift the box twice.
    for (std::uint32_t i = 0; i < boxCount; ++i)
    {
        BdaeLoc node = nodes + i * NodeSize;
        const std::string id = std::string(boxes[i].id) + "_node";
        db.node(node, id, id, id);
        BdaeInstanceMaterial material;
        material.materialIndex = boxes[i].material;
        db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", std::string("#") + boxes[i].id,
                            {material});
    }
    // An aimed camera stands off to the side; a free one on the room's axis, looking down the
    // room along its node's -z axis tilted down by the rotation.
    const float aimedEye[3] = {2.5f * u, 3.5f * u, 7.5f * u}, freeEye[3] = {0, 2.6f * u, 8.2f * u};
    const float focus[3] = {-0.5f * u, 0.8f * u, -1.0f * u}, sun[3] = {3 * u, 8 * u, 4 * u};
    const float tilt = 0.16f; // radians, about the x axis
    // A quaternion takes half the angle: sin 0.08 and cos 0.08 give about (0.080, 0, 0, 0.997).
    const float down[4] = {std::sin(tilt / 2), 0, 0, std::cos(tilt / 2)};
    // With eight boxes the eye is node 8, the focus 9, the sun 10 and the sparks, if present, 11.
    // This order and the count passed to libraryAt() above have to agree.
    BdaeLoc eyeNode = nodes + boxCount * NodeSize;
    if (look.aimedCamera)
        db.node(eyeNode, "eye", "Eye", "eye", aimedEye);
    else
        db.node(eyeNode, "eye", "Eye", "eye", freeEye, down);
    db.instanceUrl(db.nodeInstance(db.libraryAt(eyeNode + 64, 1, 8), 1), "#eye_camera");
    db.node(eyeNode + NodeSize, "focus", "Focus", "focus", focus);
    BdaeLoc sunNode = eyeNode + 2 * NodeSize;
    db.node(sunNode, "sun_node", "Sun", "sun_node", sun);
    db.instanceUrl(db.nodeInstance(db.libraryAt(sunNode + 64, 1, 8), 4), "#sun");
    if (sparks)
        roomSparks(db, images + 2 * ImageSize, effects + EffectSize, materialRecords + 3 * MaterialSize,
                   sunNode + NodeSize, shaderFolder, u);
    db.sceneInstance(db.library(Scene, 1), 6, "#room");
    // Runs when the room is complete and just before the file is put together, so further records
    // can still be added. It should not request a library that is already in use here: the root
    // would then point at the new array and lose the room's records.
    if (more)
        more(db);
    return file.finish();
}

namespace {

// The two triangles (0, 1, 2) and (2, 1, 3) over the four corners of a quad.
BdaeGroup quadGroup()
{
    // Expects the corners in the order lower left, lower right, upper left, upper right, as both
    // quad scenes list them. The two triangles then wind the same way.
    BdaeGroup group;
    group.lastVertex = 3;
    group.indexCount = 6;
    group.indices = shorts({0, 1, 2, 2, 1, 3});
    return group;
}

} // namespace

// The lower corners follow "hip" alone, the upper right one "arm" alone, and the upper left one
// both by half, so a movement of the arm carries it half the way. The joint names equal the ids
// and scope ids of the first two nodes, while armName changes only the arm node's name. A
// non-empty spareNode adds a fourth node that the skin does not use.
std::string skinnedQuadScene(const std::string& vertexShader, const std::string& fragmentShader,
                             const std::string& effect, const std::string& armName, const std::string& spareNode)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    twoSidedEffect(db, db.library(Effects, 1), effect, vertexShader, fragmentShader);
    db.material(db.library(Materials, 1), "skinned", 0, "", "#" + effect, {});

    BdaeMesh quad;
    BdaeVertexStream positions;
    positions.valueType = 6;
    positions.components = 3;
    positions.valueCount = 12;
    positions.data = floats({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0});
    quad.streams.push_back(positions);
    quad.vertexCount = 4;
    quad.groups.push_back(quadGroup());
    const float box[6] = {-1, -1, 0, 1, 1, 0};
    std::memcpy(quad.box, box, sizeof box);
    db.geometry(db.library(Geometries, 1), "quad", &quad);
    db.skin(db.library(Controllers, 1), "body", "#quad", {"hip", "arm"}, 2,
            influences(2, {{{0}, {1}}, {{0}, {1}}, {{0, 1}, {0.5f, 0.5f}}, {{1}, {1}}}), false);

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, spareNode.empty() ? 3 : 4, NodeSize);
    db.node(nodes, "hip", "Hip", "hip");
    db.node(nodes + NodeSize, "arm", armName, "arm");
    db.node(nodes + 2 * NodeSize, "body", "Body", "body");
    BdaeInstanceMaterial material;
    material.materialIndex = 0;
    db.instanceController(db.nodeInstance(db.libraryAt(nodes + 2 * NodeSize + 64, 1, 8), 2), "#body", {material});
    if (!spareNode.empty())
        db.node(nodes + 3 * NodeSize, "spare", spareNode, "spare");
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    return file.finish();
}

// Modules are skins of one joint "hip": "#left" and "#right" on triangles, "#tinted" with a
// material whose only pass differs in one render-state byte, "#big" and "#huge" on 40000
// vertices each. The node "hero" instances a modular skin of the categories "arms"
// ("#left", "#right"; "#left" first), "legs" ("#right", "#left", "#tinted"; "#right" first)
// and "big" ("#big", "#huge"; none first), and one extra slot (its default "#left").
std::string modularSkinScene(const std::string& vertexShader, const std::string& fragmentShader)
{
    // With an empty vertexShader only the GLES profile gets techniques. The calls to effect()
    // below test gles2Passes for this and pass an empty list.
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeTechnique flat;
    flat.name = "Main";
    flat.glesPasses.resize(1);
    if (!vertexShader.empty())
    {
        RenderState state;
        state.cull = false;
        flat.glesPasses[0].renderState = renderStateBlock(state);
        BdaeGLES2Pass pass;
        pass.vertexShader = vertexShader;
        pass.fragmentShader = fragmentShader;
        pass.renderState = flat.glesPasses[0].renderState;
        flat.gles2Passes = {pass};
    }
    BdaeTechnique tinted = flat;
    // The copy was taken after the passes were complete, so this bit is the only difference
    // between the two techniques. Flipping it changes the byte whatever it held; by
    // renderStateBlock() it is the lowest bit of the source blend factor. The GLES2 pass gets the
    // same change, which keeps the profiles alike.
    tinted.glesPasses[0].renderState[0] = static_cast<char>(tinted.glesPasses[0].renderState[0] ^ 1);
    if (!tinted.gles2Passes.empty())
        tinted.gles2Passes[0].renderState[0] = static_cast<char>(tinted.gles2Passes[0].renderState[0] ^ 1);
    BdaeLoc effects = db.library(Effects, 2);
    const std::vector<BdaeTechnique> none;
    db.effect(effects, "flat", {flat}, {}, flat.gles2Passes.empty() ? none : std::vector<BdaeTechnique>{flat}, {});
    db.effect(effects + EffectSize, "tinted", {tinted}, {},
              tinted.gles2Passes.empty() ? none : std::vector<BdaeTechnique>{tinted}, {});
    BdaeLoc materials = db.library(Materials, 2);
    db.material(materials, "mat", 0, "", "#flat", {});
    db.material(materials + MaterialSize, "tintedmat", 1, "", "#tinted", {});

    BdaeLoc geometries = db.library(Geometries, 3);
    BdaeMesh left = meshTriangle();
    db.geometry(geometries, "lefttri", &left);
    BdaeMesh right = meshTriangle();
    right.streams[0].data = floats({2, 0, 0, 3, 0, 0, 2, 1, 0});
    db.geometry(geometries + GeometrySize, "righttri", &right);
    // 40000 vertices fit the 16-bit indices, which reach 65535, but two such skins together have
    // 80000 and do not. The vertices all lie at the origin, and the group still holds just the
    // indices 0, 1 and 2.
    BdaeMesh big = meshTriangle();
    big.streams[0].valueCount = 3 * 40000;
    big.streams[0].data = floats(std::vector<float>(3 * 40000, 0.0f));
    big.vertexCount = 40000;
    big.groups[0].lastVertex = 39999;
    db.geometry(geometries + 2 * GeometrySize, "bigtri", &big);

    // One influence per vertex of the mesh it goes with. With one weight an influence takes 4 + 4
    // = 8 bytes, so each of the two large skins carries a chunk of 320000 bytes.
    const std::vector<Influence> three(3, Influence{{0}, {1}});
    const std::vector<Influence> many(40000, Influence{{0}, {1}});
    BdaeLoc controllers = db.library(Controllers, 5);
    db.skin(controllers, "left", "#lefttri", {"hip"}, 1, influences(1, three), false);
    db.skin(controllers + ControllerSize, "right", "#righttri", {"hip"}, 1, influences(1, three), false);
    db.skin(controllers + 2 * ControllerSize, "tinted", "#lefttri", {"hip"}, 1, influences(1, three), false);
    db.skin(controllers + 3 * ControllerSize, "big", "#bigtri", {"hip"}, 1, influences(1, many), false);
    db.skin(controllers + 4 * ControllerSize, "huge", "#bigtri", {"hip"}, 1, influences(1, many), false);

    BdaeInstanceMaterial mat;
    mat.materialIndex = 0;
    BdaeInstanceMaterial tintedMat;
    tintedMat.materialIndex = 1;
    const BdaeModule leftModule{"#left", {mat}}, rightModule{"#right", {mat}},
        tintedModule{"#tinted", {tintedMat}}, bigModule{"#big", {mat}}, hugeModule{"#huge", {mat}};
    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 2, NodeSize);
    db.node(nodes, "hip", "Hip", "hip");
    db.node(nodes + NodeSize, "hero", "Hero", "hero");
    // The 3 after the list is the number of categories. The fourth slot, "extra", is thereby
    // counted as the one additional slot.
    db.instanceModularSkin(db.nodeInstance(db.libraryAt(nodes + NodeSize + 64, 1, 8), 12),
                           {{"arms", "#left", {leftModule, rightModule}},
                            {"legs", "#right", {rightModule, leftModule, tintedModule}},
                            {"big", "", {bigModule, hugeModule}},
                            {"extra", "#left", {leftModule}}},
                           3);
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    return file.finish();
}

} // namespace bdae

} // namespace test
} // namespace tarn

namespace tarn {
namespace test {
namespace bdae {

namespace {

// One component stored as `valueType` at `at`.
void putComponent(std::string& out, std::size_t at, std::int32_t valueType, double value)
{
    // Integer values go through a signed 32-bit integer, because converting a negative double
    // straight to an unsigned type is undefined. The fraction is cut off towards zero, and -127 is
    // stored as the byte 0x81. Signed and unsigned types of one width share a case, as their bits
    // come out the same. The string has to be long enough already.
    switch (valueType)
    {
    case 0:
    case 1:
        out[at] = static_cast<char>(static_cast<std::int32_t>(value));
        break;
    case 2:
    case 3:
    {
        const std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::int32_t>(value));
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
        break;
    }
    default:
    {
        const float f = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k)
            out[at + static_cast<std::size_t>(k)] = static_cast<char>((bits >> (8 * k)) & 0xFF);
        break;
    }
    }
}

// Has to agree with the number of bytes putComponent() writes for the type, or neighbouring
// components would overlap.
unsigned componentSize(std::int32_t valueType) { return valueType <= 1 ? 1 : valueType <= 3 ? 2 : 4; }

} // namespace

// Describes the same quad whatever the storage. Integer streams hold values stretched over the
// range of their type, with a quantisation of scale and offset that leads back to the real
// numbers; float streams hold the numbers themselves. For the range, a position type other than 0
// counts as signed 16-bit, and a coordinate type other than 1 as unsigned 16-bit.
std::string texturedQuadScene(const std::string& vertexShader, const std::string& fragmentShader,
                              const QuadStorage& storage)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    db.image(db.library(Images, 1), "quad_image", "quad.png");
    twoSidedEffect(db, db.library(Effects, 1), "quadfx", vertexShader, fragmentShader);
    db.material(db.library(Materials, 1), "quadmat", 0, "", "#quadfx", {textureParam(0)});

    // Corners: (x, y, u, v).
    const double corners[4][4] = {{-0.75, -0.5, 0, 0}, {1.25, -0.5, 1, 0}, {-0.75, 1.5, 0, 1}, {1.25, 1.5, 1, 1}};
    // The middle and half extent of the corners above: x runs from -0.75 to 1.25, which is 0.25 ±
    // 1. The two have to be changed along with the corners.
    const double centre[2] = {0.25, 0.5}, half[2] = {1.0, 1.0};
    BdaeMesh mesh;
    mesh.interleaved = true;
    mesh.vertexCount = 4;
    const unsigned positionSize = componentSize(storage.positionType);
    const unsigned texSize = componentSize(storage.texCoordType);
    // The coordinates start at a multiple of their own size, and the stride is rounded up to a
    // multiple of 4. One-byte positions with 16-bit coordinates end at 3, so the coordinates start
    // at 4 and the stride is 4 + 4 = 8; with floats throughout the numbers are 12 and 20.
    const std::uint32_t texOffset = (3 * positionSize + texSize - 1) / texSize * texSize;
    mesh.stride = (texOffset + 2 * texSize + 3) / 4 * 4;
    mesh.offsets = {0, texOffset};
    BdaeVertexStream positions;
    positions.valueType = storage.positionType;
    positions.components = 3;
    BdaeVertexStream coords;
    coords.valueType = storage.texCoordType;
    coords.components = 2;
    mesh.streams = {positions, coords};
    // The largest stored magnitude of a signed position type, and of an unsigned coordinate.
    const double positionRange = storage.positionType == 0 ? 127 : 32767;
    const double texRange = storage.texCoordType == 1 ? 255 : 65535;
    mesh.interleavedData.assign(std::size_t(mesh.stride) * 4, '\0');
    for (std::size_t v = 0; v < 4; ++v)
    {
        const std::size_t base = v * mesh.stride;
        for (int k = 0; k < 3; ++k)
        {
            const double p = k < 2 ? corners[v][k] : 0.0;
            // With one-byte positions x = -0.75 is stored as (-0.75 - 0.25) / 1 × 127 = -127. The
            // scale 1/127 and the offset 0.25 set below bring back -0.75. z is 0 for all corners
            // and needs no stretching.
            const double stored = storage.positionType == 6 ? p
                                  : k < 2                   ? (p - centre[k]) / half[k] * positionRange
                                                            : 0.0;
            putComponent(mesh.interleavedData, base + std::size_t(k) * positionSize, storage.positionType, stored);
        }
        for (int k = 0; k < 2; ++k)
        {
            const double t = corners[v][2 + k];
            // The coordinates are 0 or 1, so they are stored as 0 or the top of the range, 255 or
            // 65535, and the cut to whole numbers in putComponent() loses nothing.
            putComponent(mesh.interleavedData, base + texOffset + std::size_t(k) * texSize, storage.texCoordType,
                         storage.texCoordType == 6 ? t : t * texRange);
        }
    }
    // The keys 0 and 1 are positions in mesh.streams. A float stream gets no entry, since its
    // values are used as they stand.
    if (storage.positionType != 6)
        mesh.quantisations[0] = {static_cast<float>(half[0] / positionRange),
                                 static_cast<float>(half[1] / positionRange),
                                 1.f,
                                 static_cast<float>(centre[0]),
                                 static_cast<float>(centre[1]),
                                 0.f};
    if (storage.texCoordType != 6)
        mesh.quantisations[1] = {static_cast<float>(1.0 / texRange), static_cast<float>(1.0 / texRange), 1.f, 0.f, 0.f,
                                 0.f};
    BdaeGroup group = quadGroup();
    group.streams[4] = 1; // TexCoord0
    mesh.groups.push_back(group);
    const float box[6] = {-0.75f, -0.5f, 0, 1.25f, 1.5f, 0};
    std::memcpy(mesh.box, box, sizeof box);
    db.geometry(db.library(Geometries, 1), "quad", &mesh);

    BdaeLoc scenes = db.library(VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 1, NodeSize);
    db.node(nodes, "quad", "Quad", "quad");
    BdaeInstanceMaterial material;
    material.materialIndex = 0;
    db.instanceGeometry(db.nodeInstance(db.libraryAt(nodes + 64, 1, 8), 3), "", "#quad", {material});
    db.sceneInstance(db.library(Scene, 1), 6, "#scene");
    return file.finish();
}

// Splits 8 × 8 pixels into four blocks of 4 × 4. The index (y / 4) * 2 + x / 4 gives red, green,
// blue and white in reading order, so the pixel x = 5, y = 2 has index 1 and is green. If plain is
// not null, it must point at three bytes, which then colour the whole picture.
std::string quadTexturePng(const std::uint8_t* plain)
{
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    PngImage picture;
    picture.width = 8;
    picture.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const std::uint8_t* c = plain ? plain : colours[(y / 4) * 2 + x / 4];
            picture.rows.insert(picture.rows.end(), c, c + 3);
        }
    const Bytes bytes = writePng(picture);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace bdae
} // namespace test
} // namespace tarn
