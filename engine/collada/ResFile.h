#pragma once
// The binary resource file container: a whole database as one pre-laid-out memory image whose
// pointer fields are stored as file offsets. Loading reads the header, the offset table, the
// body and the removable chunks with a few large reads, then turns every stored offset into an
// arena offset (relocation). The tail at the end of the file is never read here. An ordinary
// file (base 0) may point into one shared dependency file (base 0x80000000).

#include <cstdint>
#include <vector>

#include "engine/collada/Ptr32.h"
#include "engine/core/korinMemory.h"

namespace korin {

namespace collada {
class CResFile;
}

namespace res {

// Byte offsets of the header's fields.
namespace header {
constexpr std::uint32_t Magic = 0;
constexpr std::uint32_t State = 6;
constexpr std::uint32_t HeaderSize = 8;
constexpr std::uint32_t TotalSize = 12;
constexpr std::uint32_t OffsetCount = 16;
constexpr std::uint32_t Base = 20;
constexpr std::uint32_t OffsetTable = 24;
constexpr std::uint32_t Root = 32;
constexpr std::uint32_t DependencyName = 36;
constexpr std::uint32_t RemovableBytes = 44;
constexpr std::uint32_t ChunkCount = 48;
constexpr std::uint32_t ChunksSeparate = 52;
constexpr std::uint32_t TailSize = 56;
constexpr std::uint32_t Size = 60;
// Bit of the state field that marks a relocated image.
constexpr std::uint16_t Relocated = 0x8000;
constexpr std::uint32_t SharedBase = 0x80000000u;
// The longest dependency name, its terminating zero included.
constexpr std::uint32_t MaxNameLength = 256;
} // namespace header

// The small reader interface the loader reads through.
class FileReader
{
public:
    virtual ~FileReader() {}
    virtual long tell() = 0;
    // The number of bytes read.
    virtual long read(void* buffer, unsigned long size) = 0;
    virtual bool seek(long offset, bool relative = false) = 0;
    virtual long getSize() = 0;
};

// A text whose 32-bit length is stored in the 4 bytes before its first character.
struct String
{
    Ptr32<const char> Text;

    const char* c_str() const { return Text ? Text.get() : ""; }
    std::uint32_t length() const
    {
        if (!Text)
            return 0;
        std::uint32_t n;
        __builtin_memcpy(&n, Text.get() - 4, 4);
        return n;
    }
};
static_assert(sizeof(String) == 4);

// A counted array: signed count, then a pointer to the first element.
template <class T>
struct vector
{
    std::int32_t Count;
    Ptr32<T> Data;

    std::int32_t size() const { return Count; }
    T* begin() const { return Data.get(); }
    T* end() const { return Data.get() + (Count > 0 && Data ? Count : 0); }
    T& operator[](std::int32_t i) const { return Data.get()[i]; }
};
static_assert(sizeof(vector<int>) == 8);

class File
{
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Loads and relocates a file from a reader. 0 when the file is valid; 1 when it is not
    // (wrong magic, a size, slot or target outside its region, a failed read); the reason is
    // logged. A refused file keeps no memory.
    int Init(FileReader* reader);
    // Relocates an image already in the arena that holds the whole file (in place). 0 on
    // success and when it was relocated before, -1 when the magic does not match, -2 when a
    // slot or target lies outside the file.
    int Init();
    // Points the loaded file at a whole-file image in the arena, for Init().
    // With `owned` set the file frees the image with itself.
    void setInPlaceImage(std::uint32_t image, std::uint32_t size, bool owned = false);

    // Lets this file point into a shared file that the caller keeps alive at least as long
    // (the cache does this with the dependency it hands the loader). Pointers into any other
    // file are refused.
    void pointInto(const File& shared);

    // Registers this file again in its slot (done whenever the cache hands it out).
    void registerAgain() const;

    // Frees the removable chunks.
    void freeChunks();
    // Frees everything (the chunks, the image unless it is borrowed).
    void clear();

    bool isValid() const { return Valid; }
    std::uint32_t getImage() const { return Image; }
    unsigned char* imageData() const { return static_cast<unsigned char*>(Arena::at(Image)); }
    std::uint32_t getImageSize() const { return ImageSize; }
    // The base the header gave when the file was read: the header's own field may be a slot the
    // relocation rewrote since.
    std::uint32_t getBase() const;
    std::uint32_t getSize() const { return Size; }
    std::uint32_t getRemovableBytes() const { return RemovableBytes; }
    std::uint32_t getChunkCount() const { return ChunkCount; }
    std::uint32_t getBodyEnd() const { return BodyEnd; }
    std::uint32_t getTailSize() const { return TailSize; }
    std::uint32_t getOffsetCount() const { return OffsetCount; }
    bool hasChunkMemory() const { return ChunkMemory != nullptr; }
    bool areChunksSeparate() const { return ChunksSeparate; }
    // Arena offset of chunk i's memory, 0 when there is none.
    std::uint32_t getChunk(std::uint32_t i) const;
    std::uint32_t getChunkSize(std::uint32_t i) const;
    // The header's root slot, once relocated.
    std::uint32_t getRoot() const;
    // The dependency file this file points into, or null (one reference held).
    collada::CResFile* getDependency() const { return Dependency; }
    bool isInPlace() const { return InPlace; }
    // Whether Init() found the image relocated already (a memory-resident file loaded again).
    bool wasRelocatedBefore() const { return RelocatedBefore; }
    // Why the last Init refused the file, or null.
    const char* getError() const { return Error; }
    // Whether [offset, offset + size) of the arena lies inside this file's image, one of its
    // chunks, or the image of the shared file it points into.
    bool contains(std::uint32_t offset, std::uint64_t size) const { return spanFrom(offset) >= size; }
    // The bytes from `offset` to the end of the image or chunk that holds it (the dependency's
    // image included); 0 when no region of the file holds it.
    std::uint64_t spanFrom(std::uint32_t offset) const;

    // Process-wide registry, one entry per slot (slot = base >> 31): the image registered
    // last, and the size of the header plus offset table of that file.
    static std::uint32_t ExternalFilePtr[2];
    static std::uint32_t ExternalFileOffsetTableSize[2];
    // The image size of the registered file, so that pointers into it can be checked.
    static std::uint32_t ExternalFileImageSize[2];
    static std::uint32_t SizeOfHeader;

private:
    int relocate(const unsigned char* table, std::uint32_t tableOffset);
    int fail(const char* reason);
    bool resolveTarget(std::uint32_t value, std::uint32_t& out) const;
    // The memory of the byte `w` bytes into the chunk data.
    bool chunkTarget(std::uint64_t w, std::uint32_t& out) const;

    std::uint32_t Image = 0;
    std::uint32_t ImageSize = 0;
    bool Valid = false;
    bool InPlace = false;
    bool OwnsImage = false;
    bool RelocatedBefore = false;
    std::uint32_t Base = 0;
    std::uint32_t Size = 0;
    std::uint32_t RemovableBytes = 0;
    std::uint32_t ChunkCount = 0;
    std::uint32_t BodyEnd = 0;
    std::uint32_t OffsetCount = 0;
    // Size and offset of each chunk as stored, then each chunk's memory (arena offsets).
    std::uint32_t* ChunkTable = nullptr;
    std::uint32_t* ChunkMemory = nullptr;
    // Where each chunk starts in the chunk data, and the end (while the chunks are held).
    std::vector<std::uint64_t, core::SAllocator<std::uint64_t>> ChunkStarts;
    bool ChunksSeparate = false;
    std::uint32_t TailSize = 0;
    collada::CResFile* Dependency = nullptr;
    const char* Error = nullptr;
    std::uint32_t ExternalImage = 0;
    std::uint32_t ExternalImageSize = 0;
};

} // namespace res
} // namespace korin
