#pragma once
// A block of vertex, index or pixel data. The buffer keeps an optional copy of the data in
// CPU memory and lets its driver keep a second copy in GPU storage; its state bits tell the
// driver when the GPU copy must be refreshed and which copy is newer. Each driver derives
// its own buffer class and supplies the six implementation operations; mapping, the nesting
// of maps, ownership of the CPU copy, resizing and cloning are this class's.
//
// Buffers are created through the driver's createBuffer and held through intrusive pointers.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/EBufferTypes.h"

namespace korin {
namespace video {

class IBuffer : public IReferenceCounted
{
public:
    // State bits of getFlags().
    enum E_FLAGS : std::uint8_t
    {
        // The buffer owns its CPU copy and frees it (array delete).
        EF_OWNS_DATA = 0x01,
        // The CPU copy changed since the last upload.
        EF_DIRTY = 0x02,
        // The GPU copy is newer than the CPU copy (written through a driver mapping).
        EF_GPU_NEWER = 0x04,
        // The driver has created GPU storage.
        EF_HAS_STORAGE = 0x08,
        // The driver failed to create GPU storage (the driver's own bit).
        EF_STORAGE_FAILED = 0x10,
        // The open map goes through the driver: the pointer is getMappedPtr().
        EF_DRIVER_MAPPED = 0x20
    };

    // The deepest nesting of maps that mapState's five count bits hold.
    static constexpr unsigned MaxMapNesting = 31;

    // `initialFlags` is the driver's take-ownership argument (0 or 1). Data to upload marks
    // the buffer dirty unless it never goes to the GPU.
    IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size, void* data, std::uint8_t initialFlags);
    // Frees an owned CPU copy. A driver's destructor releases the GPU storage first.
    ~IBuffer() override;

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Opens a map for writing; null when nothing can be mapped (then no map is open and none
    // must be closed) and when the maps are already nested MaxMapNesting deep.
    void* map(E_BUFFER_MAP_ACCESS access);
    // Opens a map for reading; null as above.
    const void* map(E_BUFFER_READ_MAP_ACCESS access) const;
    // Closes one level of nesting; the last one ends a driver mapping.
    void unmap() const;

    // Replaces the CPU copy and the size. A size of 0 drops the data.
    void reset(std::uint32_t size, void* data, bool takeOwnership);
    // Gives the buffer a private CPU copy of the data it shares; false when it already owns
    // one, when it is empty, has no CPU data or the memory cannot be had.
    bool copy();
    // A new buffer of the same driver class and contents. A buffer that owns its CPU copy
    // gives a clone with its own copy, so that no two buffers free one block. Null when the
    // driver or the memory fails.
    boost::intrusive_ptr<IBuffer> clone() const;

    // Makes the GPU copy current for drawing (creating storage and uploading as needed);
    // `releaseClientData` drops the CPU copy afterwards. Buffers that never go to the GPU
    // are left alone.
    void bind(bool releaseClientData = false)
    {
        if (Usage != EBU_CPU_ONLY && (!(Flags & EF_HAS_STORAGE) || (Flags & EF_DIRTY)))
            bindImpl(releaseClientData);
    }

    // A different usage destroys the GPU storage, so that the next bind creates it anew.
    void setUsage(E_BUFFER_USAGE usage)
    {
        if (usage == Usage)
            return;
        if (Flags & EF_HAS_STORAGE)
            unbindImpl();
        Usage = static_cast<std::uint8_t>(usage);
        if (usage != EBU_CPU_ONLY && Data)
            Flags |= EF_DIRTY;
    }

    E_BUFFER_TYPE getType() const { return static_cast<E_BUFFER_TYPE>(Type); }
    E_BUFFER_USAGE getUsage() const { return static_cast<E_BUFFER_USAGE>(Usage); }
    std::uint32_t getSize() const { return Size; }
    // The CPU copy; null when the data lives only in GPU storage or the buffer is empty.
    void* getData() const { return Data; }
    std::uint8_t getFlags() const { return Flags; }
    // Low five bits: open nested maps; high three bits: the access of the map that opened them.
    std::uint8_t getMapState() const { return MapState; }
    bool isMapped() const { return (MapState & 0x1F) != 0; }

protected:
    // Creates the GPU storage if there is none (bit 3) and uploads the CPU copy when it is
    // dirty (clearing bit 1 on success); with the argument, then drops the CPU copy with
    // reset(size, null, true).
    virtual void bindImpl(bool releaseClientData) = 0;
    // Destroys the GPU storage: clears bits 3 and 4, and for a non-empty buffer sets bit 1
    // and clears bit 2.
    virtual void unbindImpl() = 0;
    // Maps the GPU storage (0 read, 2 write, 3 read and write) or falls back to the CPU copy.
    // On success records the open map in MapState (access in the high bits, count 1) and
    // returns the pointer; sets bit 5 for a driver mapping, and bit 2 as well when writing to
    // one while a CPU copy exists. Null when nothing can be mapped.
    virtual void* mapImpl(unsigned int access) const = 0;
    // Ends the driver mapping and clears bit 5.
    virtual void unmapImpl() const = 0;
    // The pointer of the open driver mapping; null when none is open.
    virtual void* getMappedPtr() const = 0;
    // A new buffer of the same driver class, type, usage and size whose CPU copy is this
    // one's without owning it; without a CPU copy here, one read back from the GPU that the
    // new buffer owns.
    virtual boost::intrusive_ptr<IBuffer> cloneImpl() const = 0;

    void* Data;
    std::uint32_t Size;
    std::uint8_t Type;
    std::uint8_t Usage;
    mutable std::uint8_t Flags;
    mutable std::uint8_t MapState;

private:
    // Adds one level to an open map; null when the nesting is full.
    void* nestMap() const;
};

} // namespace video
} // namespace korin
