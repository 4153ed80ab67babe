#include "engine/collada/ResFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/collada/CResFileManager.h"
#include "engine/core/korinMemory.h"

namespace korin
{
namespace res
{

std::uint32_t File::ExternalFilePtr[2] = {0, 0};
std::uint32_t File::ExternalFileOffsetTableSize[2] = {0, 0};
std::uint32_t File::ExternalFileImageSize[2] = {0, 0};
std::uint32_t File::SizeOfHeader = header::Size;

namespace
{

// The offset-table size registered for a file relocated in place: its table is part of its
// image, so every offset into it maps straight onto the image.
constexpr std::uint32_t WholeFile = 0xFFFFFFFFu;

std::uint32_t get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

bool hasMagic(const unsigned char* p) { return p[0] == 'B' && p[1] == 'R' && p[2] == 'E' && p[3] == 'S'; }

template <class T> using Array = std::vector<T, core::SAllocator<T>>;

} // namespace

File::~File() { clear(); }

int File::fail(const char* reason)
{
    Error = reason;
    clear();
    return 1;
}

std::uint32_t File::getBase() const { return imageData() ? Base : 0; }

std::uint32_t File::getRoot() const
{
    const unsigned char* image = imageData();
    return image && Valid ? get32(image + header::Root) : 0;
}

std::uint32_t File::getChunk(std::uint32_t i) const { return ChunkMemory && i < ChunkCount ? ChunkMemory[i] : 0; }

std::uint32_t File::getChunkSize(std::uint32_t i) const { return ChunkTable && i < ChunkCount ? ChunkTable[2 * i] : 0; }

void File::pointInto(const File& shared)
{
    ExternalImage = shared.getImage();
    ExternalImageSize = shared.getImageSize();
}

void File::setInPlaceImage(std::uint32_t image, std::uint32_t size, bool owned)
{
    clear();
    Image = image;
    ImageSize = size;
    InPlace = true;
    OwnsImage = owned;
}

void File::registerAgain() const
{
    if (!Image)
        return;
    const std::uint32_t slot = getBase() >> 31;
    ExternalFilePtr[slot] = Image;
    ExternalFileImageSize[slot] = ImageSize;
    ExternalFileOffsetTableSize[slot] = InPlace ? WholeFile : SizeOfHeader + 4 * OffsetCount;
    SizeOfHeader = get32(imageData() + header::HeaderSize);
}

void File::freeChunks()
{
    if (ChunkMemory)
    {
        if (ChunksSeparate)
        {
            for (std::uint32_t i = 0; i < ChunkCount; ++i)
                Arena::free(ChunkMemory[i]);
        }
        else if (ChunkCount)
        {
            // One block, which starts at the first chunk.
            Arena::free(ChunkMemory[0]);
        }
        KorinFree(ChunkMemory);
        ChunkMemory = nullptr;
    }
    if (ChunkTable)
    {
        KorinFree(ChunkTable);
        ChunkTable = nullptr;
    }
    ChunkStarts.clear();
    ChunkStarts.shrink_to_fit();
}

void File::clear()
{
    freeChunks();
    if (Image)
    {
        // A slot never keeps pointing at memory that has gone.
        for (int slot = 0; slot < 2; ++slot)
        {
            if (ExternalFilePtr[slot] == Image)
            {
                ExternalFilePtr[slot] = 0;
                ExternalFileImageSize[slot] = 0;
                ExternalFileOffsetTableSize[slot] = 0;
            }
        }
        if (!InPlace || OwnsImage)
            Arena::free(Image);
    }
    Image = 0;
    ImageSize = 0;
    Valid = false;
    InPlace = false;
    OwnsImage = false;
    RelocatedBefore = false;
    Base = 0;
    Size = RemovableBytes = ChunkCount = BodyEnd = OffsetCount = TailSize = 0;
    ChunksSeparate = false;
    if (Dependency)
    {
        // The shared file came with the dependency; one given by pointInto stays the caller's.
        Dependency->drop();
        Dependency = nullptr;
        ExternalImage = ExternalImageSize = 0;
    }
}

std::uint64_t File::spanFrom(std::uint32_t offset) const
{
    auto span = [&](std::uint32_t start, std::uint64_t length) -> std::uint64_t
    { return start && offset >= start && offset - start < length ? length - (offset - start) : 0; };
    if (std::uint64_t n = span(Image, ImageSize))
        return n;
    if (ChunkMemory)
    {
        for (std::uint32_t i = 0; i < ChunkCount; ++i)
            if (std::uint64_t n = span(ChunkMemory[i], ChunkTable[2 * i]))
                return n;
    }
    return span(ExternalImage, ExternalImageSize);
}

int File::Init(FileReader* reader)
{
    clear();
    Error = nullptr;
    if (!reader)
        return fail("no reader");
    const long readerSize = reader->getSize();
    if (readerSize < static_cast<long>(header::Size))
        return fail("shorter than its header");
    if (static_cast<unsigned long>(readerSize) > 0xFFFFFFF0ul)
        return fail("too large");
    unsigned char head[header::Size];
    reader->seek(0);
    if (reader->read(head, header::Size) != static_cast<long>(header::Size))
        return fail("header unreadable");
    if (!hasMagic(head))
        return fail("bad magic");
    if (get32(head + header::HeaderSize) != header::Size)
        return fail("unknown header size");
    const std::uint32_t total = get32(head + header::TotalSize);
    if (total != static_cast<std::uint32_t>(readerSize))
        return fail("total size differs from the file's size");
    const std::uint32_t base = get32(head + header::Base);
    if (base != 0 && base != header::SharedBase)
        return fail("unknown base");
    Base = base;
    if (head[header::State + 1] & 0x80)
        return fail("marked relocated on disk");

    const std::uint32_t count = get32(head + header::OffsetCount);
    const std::uint32_t removable = get32(head + header::RemovableBytes);
    const std::uint32_t chunks = get32(head + header::ChunkCount);
    const std::uint32_t tail = get32(head + header::TailSize);
    const std::uint64_t fixed = std::uint64_t(header::Size) + 4ull * count + removable + tail;
    if (fixed > total)
        return fail("offset table, removable area and tail exceed the file");

    // The dependency file: loaded (or registered again) before this file is relocated.
    if (base == 0)
    {
        const std::uint32_t nameOffset = get32(head + header::DependencyName);
        if (nameOffset != 0)
        {
            unsigned char lengthBytes[4];
            if (std::uint64_t(nameOffset) + 4 > total || !reader->seek(nameOffset) || reader->read(lengthBytes, 4) != 4)
                return fail("dependency name outside the file");
            const std::uint32_t length = get32(lengthBytes);
            if (length > header::MaxNameLength)
                return fail("dependency name longer than 256 bytes");
            if (length > 1)
            {
                const std::uint32_t rounded = (length + 3) & ~3u;
                char name[header::MaxNameLength + 1] = {};
                if (std::uint64_t(nameOffset) + 4 + rounded > total ||
                    reader->read(name, rounded) != static_cast<long>(rounded))
                    return fail("dependency name outside the file");
                name[length - 1] = 0;
                if (collada::CResFileManager::Inst)
                {
                    collada::CResFile* dependency = collada::CResFileManager::Inst->get(name, true);
                    if (dependency && dependency->getLoaded().getBase() == header::SharedBase)
                    {
                        dependency->grab();
                        Dependency = dependency;
                        pointInto(dependency->getLoaded());
                    }
                }
            }
        }
    }

    Size = total;
    OffsetCount = count;
    RemovableBytes = removable;
    ChunkCount = chunks;
    TailSize = tail;
    ChunksSeparate = get32(head + header::ChunksSeparate) != 0;
    BodyEnd = total - removable - tail;
    ImageSize = BodyEnd - 4 * count;

    // The offset table lives only while loading; read whole and used as stored (little-endian).
    struct ScopedBlock
    {
        std::uint32_t Offset;
        ~ScopedBlock() { Arena::free(Offset); }
    } table{count ? Arena::allocate(4ull * count, false) : 0};
    if (count && !table.Offset)
        return fail("no room for the offset table");
    const unsigned char* tableBytes = static_cast<const unsigned char*>(Arena::at(table.Offset));
    Image = Arena::allocate(ImageSize, false);
    if (!Image)
        return fail("no room for the image");
    unsigned char* image = imageData();
    std::memcpy(image, head, header::Size);
    if (!reader->seek(header::Size) ||
        (count && reader->read(Arena::at(table.Offset), 4ul * count) != static_cast<long>(4ul * count)))
        return fail("offset table unreadable");
    const unsigned long bodyBytes = ImageSize - header::Size;
    if (bodyBytes && reader->read(image + header::Size, bodyBytes) != static_cast<long>(bodyBytes))
        return fail("body unreadable");

    if (removable > 0)
    {
        if (std::uint64_t(chunks) * 8 > removable)
            return fail("chunk table larger than the removable area");
        const std::uint32_t dataSize = removable - 8 * chunks;
        ChunkTable = static_cast<std::uint32_t*>(KorinAlloc(8ul * chunks + 8, memory::EMH_DEFAULT));
        ChunkMemory = static_cast<std::uint32_t*>(KorinAlloc(4ul * chunks + 4, memory::EMH_DEFAULT));
        if (!ChunkTable || !ChunkMemory)
            return fail("no room for the chunk table");
        if (chunks && reader->read(ChunkTable, 8ul * chunks) != static_cast<long>(8ul * chunks))
            return fail("chunk table unreadable");
        std::uint64_t total_chunks = 0;
        for (std::uint32_t i = 0; i < 2 * chunks; ++i)
            ChunkTable[i] = get32(reinterpret_cast<const unsigned char*>(&ChunkTable[i]));
        for (std::uint32_t i = 0; i < chunks; ++i)
            total_chunks += ChunkTable[2 * i];
        if (total_chunks > dataSize)
            return fail("chunks larger than the removable area");
        if (!ChunksSeparate)
        {
            const std::uint32_t first = chunks ? ChunkTable[1] : 0;
            for (std::uint32_t i = 0; i < chunks; ++i)
            {
                const std::uint32_t size = ChunkTable[2 * i];
                const std::uint32_t offset = ChunkTable[2 * i + 1];
                if (offset < first || std::uint64_t(offset - first) + size > dataSize)
                    return fail("chunk outside the removable area");
            }
            if (chunks)
            {
                const std::uint32_t block = dataSize ? Arena::allocate(dataSize, false) : 0;
                if (dataSize && !block)
                    return fail("no room for the chunks");
                if (dataSize && reader->read(Arena::at(block), dataSize) != static_cast<long>(dataSize))
                {
                    Arena::free(block);
                    return fail("chunks unreadable");
                }
                for (std::uint32_t i = 0; i < chunks; ++i)
                    ChunkMemory[i] = block ? block + (ChunkTable[2 * i + 1] - first) : 0;
            }
        }
        else
        {
            for (std::uint32_t i = 0; i < chunks; ++i)
            {
                const std::uint32_t size = ChunkTable[2 * i];
                if (!size)
                    continue;
                ChunkMemory[i] = Arena::allocate(size, false);
                if (!ChunkMemory[i])
                    return fail("no room for a chunk");
                if (reader->read(Arena::at(ChunkMemory[i]), size) != static_cast<long>(size))
                    return fail("chunk unreadable");
            }
        }
    }
    else
    {
        // No removable area: no chunk memory whatever the chunk count says.
        ChunkCount = 0;
    }

    if (relocate(tableBytes, table.Offset) != 0)
        return fail(Error ? Error : "relocation failed");
    Valid = true;
    return 0;
}

bool File::resolveTarget(std::uint32_t value, std::uint32_t& out) const
{
    if (value == 0)
    {
        // A null pointer stays null.
        out = 0;
        return true;
    }
    const std::uint32_t base = getBase();
    const std::uint32_t o = value - base;
    const std::uint32_t h = header::Size + 4 * OffsetCount;
    if (o > Size)
    {
        // Into the file registered in the slot of the value's top bit.
        const std::uint32_t slot = value >> 31;
        const std::uint32_t offset = value - (value & 0x80000000u);
        const std::uint32_t other = ExternalFilePtr[slot];
        const std::uint32_t table = ExternalFileOffsetTableSize[slot];
        // Only into the dependency this file holds, which stays while this file lives.
        if (!other || other == Image || other != ExternalImage)
            return false;
        std::uint32_t mapped;
        if (table == WholeFile || offset < header::Size)
            mapped = offset;
        else if (offset < table)
            return false; // the other file's offset table is not part of its image
        else
            mapped = offset - (table - SizeOfHeader);
        if (mapped > ExternalFileImageSize[slot])
            return false;
        out = other + mapped;
        return true;
    }
    if (o < h)
    {
        if (o >= header::Size)
            return false; // into the offset table, which is not kept
        out = Image + o;
        return true;
    }
    if (o <= BodyEnd)
    {
        out = Image + (o - 4 * OffsetCount);
        return true;
    }
    // Into the chunk data.
    if (!ChunkMemory || ChunkCount == 0)
        return false;
    const std::uint64_t start = std::uint64_t(BodyEnd) + 8ull * ChunkCount;
    if (o < start)
        return false; // into the chunk table
    return chunkTarget(o - start, out);
}

bool File::chunkTarget(std::uint64_t w, std::uint32_t& out) const
{
    // ChunkStarts[i]: where chunk i begins in the chunk data, by the sizes in table order.
    if (ChunkStarts.empty())
        return false;
    const std::uint64_t total = ChunkStarts.back();
    if (w > total)
        return false;
    // The last chunk starting at or before w (empty chunks share the next one's start).
    std::size_t i =
        static_cast<std::size_t>(std::upper_bound(ChunkStarts.begin(), ChunkStarts.end() - 1, w) - ChunkStarts.begin());
    if (i == 0)
        return false;
    --i;
    if (w < ChunkStarts[i + 1])
    {
        out = ChunkMemory[i] + static_cast<std::uint32_t>(w - ChunkStarts[i]);
        return true;
    }
    // Exactly the end of the chunk data: one past the last chunk that holds bytes.
    for (std::size_t j = ChunkCount; j-- > 0;)
    {
        if (ChunkTable[2 * j])
        {
            out = ChunkMemory[j] + ChunkTable[2 * j];
            return true;
        }
    }
    return false;
}

int File::relocate(const unsigned char* table, std::uint32_t tableOffset)
{
    unsigned char* image = imageData();
    const std::uint32_t base = get32(image + header::Base);
    const std::uint32_t slot = base >> 31;
    ExternalFilePtr[slot] = Image;
    ExternalFileImageSize[slot] = ImageSize;
    std::uint16_t state = static_cast<std::uint16_t>(image[header::State] | image[header::State + 1] << 8);
    if (state & header::Relocated)
        return 0;
    state |= header::Relocated;
    image[header::State] = static_cast<unsigned char>(state);
    image[header::State + 1] = static_cast<unsigned char>(state >> 8);

    // The header holds the table's place (its arena offset) once loaded; the table itself is
    // freed when loading ends, and nothing reads the field afterwards.
    put32(image + header::OffsetTable, tableOffset);
    SizeOfHeader = get32(image + header::HeaderSize);
    const std::uint32_t h = SizeOfHeader + 4 * OffsetCount;
    const std::uint32_t shift = 4 * OffsetCount;
    ExternalFileOffsetTableSize[slot] = h;
    const std::uint64_t chunkData = std::uint64_t(BodyEnd) + 8ull * ChunkCount;
    ChunkStarts.clear();
    if (ChunkMemory && ChunkCount)
    {
        ChunkStarts.reserve(ChunkCount + 1);
        std::uint64_t start = 0;
        for (std::uint32_t i = 0; i < ChunkCount; ++i)
        {
            ChunkStarts.push_back(start);
            start += ChunkTable[2 * i];
        }
        ChunkStarts.push_back(start);
    }
    // The loop reads every member it needs from these copies: the image is written through a
    // byte pointer, which would make the compiler fetch the members again after each slot.
    const std::uint32_t size = Size;
    const std::uint32_t bodyEnd = BodyEnd;
    const std::uint32_t count = OffsetCount;
    // A slot of the body takes 4 bytes in [h, bodyEnd); a target of the body lies in [h, bodyEnd].
    // Both are tested on the stored value with one unsigned comparison each (the value less the
    // range's start in the file's own numbering, which the base shifts).
    const std::uint32_t slotLow = base + h;
    const std::uint32_t bodySlots = bodyEnd >= h + 4 ? bodyEnd - h - 3 : 0;
    const std::uint32_t bodyTargets = bodyEnd - h + 1;
    // What a stored value of the body becomes: its arena offset in the image, which lacks the table.
    const std::uint32_t bodyMove = Image - shift - base;
    // The chunk the last chunk pointer fell in: its stored values start at `chunkLow`, it holds
    // `chunkSpan` bytes and `chunkMove` turns a stored value into its arena offset. Bulk data is
    // mostly pointed at in runs. The whole chunk data lies inside the file, so within 32 bits.
    std::uint32_t chunkLow = 0, chunkSpan = 0, chunkMove = 0;

    // Where in the image the slot `g` bytes into the file is: Rewrite with `at` set, Keep for a
    // slot not rewritten here (the other file's, or one in the removable area), Refuse with
    // Error set for one that may not be a slot.
    enum ESlot { Rewrite, Keep, Refuse };
    auto slotAt = [&](std::uint32_t g, std::uint32_t& at) -> ESlot
    {
        if (g > size)
            return Keep; // a slot of the other registered file, relocated when it was loaded
        if (g < h)
        {
            if (g + 4 > header::Size)
            {
                Error = "slot inside the offset table";
                return Refuse;
            }
            at = g;
            return Rewrite;
        }
        if (g <= bodyEnd)
        {
            if (std::uint64_t(g) + 4 > bodyEnd)
            {
                Error = "slot past the body";
                return Refuse;
            }
            at = g - shift;
            return Rewrite;
        }
        return Keep; // in the removable area: kept as stored
    };
    // Rewrites the slot at `at` of the image; false with Error set when its target lies outside
    // the file.
    auto rewrite = [&](std::uint32_t at) -> bool
    {
        const std::uint32_t m = get32(image + at);
        std::uint32_t target;
        if (m - slotLow < bodyTargets && m != 0)
        {
            target = m + bodyMove; // the common case: a record of the body
        }
        else if (m - chunkLow < chunkSpan && m != 0)
        {
            target = m + chunkMove; // bulk data in the same chunk as the pointer before
        }
        else
        {
            const std::uint32_t o = m - base;
            if (m != 0 && o >= chunkData && o <= size && chunkTarget(o - chunkData, target))
            {
                // Bulk data in another chunk: the next pointers likely land there too.
                const std::uint64_t w = o - chunkData;
                std::size_t c = static_cast<std::size_t>(
                    std::upper_bound(ChunkStarts.begin(), ChunkStarts.end() - 1, w) - ChunkStarts.begin());
                if (c > 0 && w < ChunkStarts[c])
                {
                    chunkLow = static_cast<std::uint32_t>(base + chunkData + ChunkStarts[c - 1]);
                    chunkSpan = static_cast<std::uint32_t>(ChunkStarts[c] - ChunkStarts[c - 1]);
                    chunkMove = ChunkMemory[c - 1] - chunkLow;
                }
            }
            else if (!resolveTarget(m, target))
            {
                Error = "pointer outside its file";
                return false;
            }
        }
        put32(image + at, target);
        return true;
    };

    // Entry 0 names the offset-table field, cleared above; its slot is checked, not rewritten.
    std::uint32_t at = 0;
    if (count && slotAt(get32(table) - base, at) == Refuse)
        return 1;

    // Entries are taken in order, so that a slot named twice is rewritten twice as it comes.
    // Runs whose slots all lie in the body (nearly every run) are checked with one test.
    constexpr std::uint32_t Run = 8;
    std::uint32_t i = 1;
    while (i < count)
    {
        const unsigned char* entry = table + 4 * std::size_t(i);
        if (count - i >= Run)
        {
            std::uint32_t outside = 0;
            for (std::uint32_t k = 0; k < Run; ++k)
                outside |= get32(entry + 4 * k) - slotLow >= bodySlots;
            if (!outside)
            {
                for (std::uint32_t k = 0; k < Run; ++k)
                    if (!rewrite(get32(entry + 4 * k) - base - shift))
                        return 1;
                i += Run;
                continue;
            }
        }
        if (const ESlot kind = slotAt(get32(entry) - base, at); kind == Refuse)
            return 1;
        else if (kind == Rewrite && !rewrite(at))
            return 1;
        ++i;
    }
    return 0;
}

int File::Init()
{
    Error = nullptr;
    unsigned char* image = imageData();
    if (!image || ImageSize < header::Size)
    {
        Error = "no image";
        return -2;
    }
    const std::uint32_t total = get32(image + header::TotalSize);
    const std::uint32_t base = get32(image + header::Base);
    const std::uint32_t slot = base >> 31;
    if (!hasMagic(image))
    {
        Error = "bad magic";
        return -1;
    }
    if (total > ImageSize || (base != 0 && base != header::SharedBase) ||
        get32(image + header::HeaderSize) != header::Size)
    {
        Error = "header does not fit the file";
        return -2;
    }
    Size = total;
    Base = base;
    TailSize = get32(image + header::TailSize);
    RemovableBytes = get32(image + header::RemovableBytes);
    OffsetCount = get32(image + header::OffsetCount);
    ChunkCount = get32(image + header::ChunkCount);
    const std::uint64_t fixed = std::uint64_t(header::Size) + 4ull * OffsetCount + RemovableBytes + TailSize;
    if (fixed > total)
    {
        Error = "offset table, removable area and tail exceed the file";
        return -2;
    }
    BodyEnd = total - RemovableBytes - TailSize;
    ImageSize = total;
    ExternalFilePtr[slot] = Image;
    ExternalFileImageSize[slot] = ImageSize;
    ExternalFileOffsetTableSize[slot] = WholeFile;
    SizeOfHeader = header::Size;

    std::uint16_t state = static_cast<std::uint16_t>(image[header::State] | image[header::State + 1] << 8);
    if (state & header::Relocated)
    {
        Valid = true;
        RelocatedBefore = true;
        return 0;
    }

    // The table is read from the image; it must lie inside it and its slots may not overlap,
    // since every slot is rewritten exactly once.
    const std::uint32_t tableOffset = get32(image + header::OffsetTable);
    if (tableOffset < header::Size || std::uint64_t(tableOffset) + 4ull * OffsetCount > BodyEnd)
    {
        Error = "offset table outside the file";
        return -2;
    }
    Array<std::uint32_t> table(OffsetCount);
    if (OffsetCount)
        std::memcpy(table.data(), image + tableOffset, 4ul * OffsetCount);
    for (std::uint32_t& entry : table)
        entry = get32(reinterpret_cast<const unsigned char*>(&entry));
    Array<std::uint32_t> rewritten;
    Array<unsigned char> taken((total + 7) / 8);
    auto mark = [&](std::uint32_t at)
    {
        for (std::uint32_t b = at; b < at + 4; ++b)
        {
            if (taken[b / 8] & (1u << (b % 8)))
                return false;
            taken[b / 8] |= static_cast<unsigned char>(1u << (b % 8));
        }
        return true;
    };
    rewritten.reserve(OffsetCount);
    for (std::uint32_t i = 0; i < OffsetCount; ++i)
    {
        const std::uint32_t g = table[i] - base;
        if (g > total)
        {
            rewritten.push_back(0);
            continue;
        }
        if (std::uint64_t(g) + 4 > total || (i == 0 && g != header::OffsetTable) ||
            (g + 4 > tableOffset && g < tableOffset + 4 * OffsetCount) || !mark(g))
        {
            Error = "slot outside the file";
            return -2;
        }
        if (i == 0)
        {
            rewritten.push_back(0);
            continue;
        }
        const std::uint32_t m = get32(image + g);
        std::uint32_t target = 0;
        if (m != 0)
        {
            const std::uint32_t o = m - base;
            if (o <= total)
                target = Image + o;
            else
            {
                const std::uint32_t other = ExternalFilePtr[m >> 31];
                const std::uint32_t offset = m & 0x7FFFFFFFu;
                const std::uint32_t otherTable = ExternalFileOffsetTableSize[m >> 31];
                std::uint32_t mapped = offset;
                // An offset into the other file's offset table maps nowhere (refused below).
                if (otherTable != WholeFile && offset >= header::Size)
                    mapped = offset < otherTable ? 0xFFFFFFFFu : offset - (otherTable - SizeOfHeader);
                if (!other || other == Image || other != ExternalImage || mapped > ExternalFileImageSize[m >> 31])
                {
                    Error = "pointer outside its file";
                    return -2;
                }
                target = other + mapped;
            }
        }
        rewritten.push_back(target);
    }

    state |= header::Relocated;
    image[header::State] = static_cast<unsigned char>(state);
    image[header::State + 1] = static_cast<unsigned char>(state >> 8);
    put32(image + header::OffsetTable, tableOffset + Image);
    for (std::uint32_t i = 0; i < OffsetCount; ++i)
    {
        const std::uint32_t g = table[i] - base;
        put32(image + tableOffset + 4 * i, table[i] + Image);
        if (i == 0 || g > total)
            continue;
        put32(image + g, rewritten[i]);
    }
    Valid = true;
    return 0;
}

} // namespace res
} // namespace korin
