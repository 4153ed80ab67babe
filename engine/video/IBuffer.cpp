/*
 * Implements the driver-independent half of a buffer: nested mapping, ownership of the CPU copy,
 * resizing and cloning. Both map overloads choose between the CPU copy and the driver's mapImpl
 * from the state bits, and a map opened while another is open only deepens the count. Each
 * successful map needs one unmap, and the last one ends a driver mapping. The const methods change
 * Flags and MapState too, as both are mutable.
 */
#include "engine/video/IBuffer.h"

#include <cstring>

namespace korin {
namespace video {

namespace {

constexpr std::uint8_t MapCountMask = 0x1F;

// The access goes in the top three bits and a count of 1 in the low five: access 3 gives 0x61.
std::uint8_t openMapState(unsigned access) { return static_cast<std::uint8_t>((access << 5) | 1u); }

} // namespace

IBuffer::IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, std::uint32_t size, void* data, std::uint8_t initialFlags)
    : IReferenceCounted(0), Data(data), Size(size), Type(static_cast<std::uint8_t>(type)),
      Usage(static_cast<std::uint8_t>(usage)), Flags(initialFlags), MapState(0)
{
    if (size != 0 && data && usage != EBU_CPU_ONLY)
        Flags |= EF_DIRTY;
}

IBuffer::~IBuffer() { reset(0, nullptr, true); }

void* IBuffer::nestMap() const
{
    // The count has five bits: one more level would wrap it to 0 and lose the open map.
    if ((MapState & MapCountMask) >= MaxMapNesting)
        return nullptr;
    // Only the count changes, so the access bits stay those of the outermost map, whatever access
    // the nested call asked for.
    ++MapState;
    return (Flags & EF_DRIVER_MAPPED) ? getMappedPtr() : Data;
}

void* IBuffer::map(E_BUFFER_MAP_ACCESS access)
{
    if (MapState != 0)
        return nestMap();

    const unsigned a = static_cast<unsigned>(access);
    // The driver is also used for CPU access when no CPU copy is left. Odd access values ask it
    // for read and write (3), even ones for write alone (2).
    if ((Flags & EF_HAS_STORAGE) && (a <= EBMA_READ_WRITE_GPU || !Data))
        return mapImpl((a & 1u) ? 3u : 2u);

    if (!Data)
        return nullptr;

    MapState = openMapState(a);
    if (Usage != EBU_CPU_ONLY)
        Flags |= EF_DIRTY;
    return Data;
}

const void* IBuffer::map(E_BUFFER_READ_MAP_ACCESS access) const
{
    if (MapState != 0)
        return nestMap();

    if (access == EBRMA_READ_CPU && Data)
    {
        if (Flags & EF_GPU_NEWER)
        {
            const void* gpu = mapImpl(0);
            // Without the GPU data the CPU copy is stale: nothing current can be mapped.
            if (!gpu)
                return nullptr;
            // mapImpl may fall back to the CPU copy itself, and memcpy must not be given
            // overlapping blocks.
            if (gpu != Data)
                std::memcpy(Data, gpu, Size);
            Flags &= static_cast<std::uint8_t>(~EF_GPU_NEWER);
            if (Flags & EF_DRIVER_MAPPED)
                unmapImpl();
            // Closes the map that mapImpl recorded; the caller's map is then opened on the
            // refreshed CPU copy.
            MapState = 0;
        }
        MapState = openMapState(EBRMA_READ_CPU);
        return Data;
    }

    // A dirty buffer is read from its CPU copy, because the GPU storage still lacks the last
    // change.
    if (!(Flags & EF_DIRTY) && (Flags & EF_HAS_STORAGE))
        return mapImpl(0);

    if (!Data)
        return nullptr;
    MapState = openMapState(static_cast<unsigned>(access));
    return Data;
}

void IBuffer::unmap() const
{
    if ((MapState & MapCountMask) > 1)
    {
        --MapState;
        return;
    }
    if (Flags & EF_DRIVER_MAPPED)
        unmapImpl();
    MapState = 0;
}

void IBuffer::reset(std::uint32_t size, void* data, bool takeOwnership)
{
    if (size == 0)
    {
        if ((Flags & EF_OWNS_DATA) && Data)
        {
            delete[] static_cast<std::uint8_t*>(Data);
            if (Usage != EBU_CPU_ONLY)
                Flags |= EF_DIRTY;
        }
        // Memory handed over with ownership is freed even though an empty buffer keeps none.
        if (takeOwnership && data && data != Data)
            delete[] static_cast<std::uint8_t*>(data);
        Data = nullptr;
        Size = 0;
        Flags |= EF_OWNS_DATA;
        Flags &= static_cast<std::uint8_t>(~EF_GPU_NEWER);
        return;
    }

    if (data != Data)
    {
        if (Flags & EF_OWNS_DATA)
            delete[] static_cast<std::uint8_t*>(Data);
        Data = data;
        // Dropping the CPU copy at an unchanged size must not mark the buffer dirty: the GPU copy
        // is still current and nothing is left to upload.
        if (Usage != EBU_CPU_ONLY && (data || size != Size))
            Flags |= EF_DIRTY;
    }
    Size = size;

    if (data)
    {
        if (takeOwnership)
            Flags |= EF_OWNS_DATA;
        else
            Flags &= static_cast<std::uint8_t>(~EF_OWNS_DATA);
    }
    else
    {
        Flags |= EF_OWNS_DATA;
        Flags &= static_cast<std::uint8_t>(~EF_GPU_NEWER);
    }
}

bool IBuffer::copy()
{
    if (((Flags & EF_OWNS_DATA) && Data) || Size == 0 || !Data)
        return false;
    std::uint8_t* own = new std::uint8_t[Size];
    if (!own)
        return false;
    std::memcpy(own, Data, Size);
    // The shared memory belongs to someone else: it is not freed here.
    Data = own;
    Flags |= EF_OWNS_DATA;
    return true;
}

boost::intrusive_ptr<IBuffer> IBuffer::clone() const
{
    boost::intrusive_ptr<IBuffer> result = cloneImpl();
    // Only a clone that still shares this buffer's owned block needs its own copy; one read back
    // from the GPU already has it.
    if (result && (Flags & EF_OWNS_DATA) && result->Data == Data && Data)
    {
        // A clone left sharing memory that this buffer frees would read freed memory later.
        if (!result->copy())
            return boost::intrusive_ptr<IBuffer>();
    }
    return result;
}

} // namespace video
} // namespace korin
