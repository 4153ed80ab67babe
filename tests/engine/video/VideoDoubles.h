/*
 * Lets the buffer and texture base classes run without a graphics device. The Impl overrides
 * change the flags and map state inherited from those classes, and tests steer them through
 * switches such as DriverMapFails and BindSucceeds before reading the counters. In FakeBuffer the
 * CPU copy in Data and the bytes in Gpu are separate, with EF_DIRTY marking an upload still to be
 * done and EF_GPU_NEWER a write made to the storage. makeBuffer and makeBufferOf build buffers
 * that start with a CPU copy only.
 */
#pragma once
// Driver-side doubles of the video data types: a buffer and a texture whose "GPU storage"
// is a plain byte array, recording what the base classes ask of their driver operations.

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"

namespace tarn {
namespace test {

class FakeBuffer : public korin::video::IBuffer
{
public:
    FakeBuffer(korin::video::E_BUFFER_TYPE type, korin::video::E_BUFFER_USAGE usage, std::uint32_t size, void* data,
               bool ownsData)
        : IBuffer(type, usage, size, data, ownsData ? 1 : 0)
    {
    }

    // Sets up GPU storage holding `bytes` without going through bind (the CPU copy stays).
    void giveStorage(const std::vector<std::uint8_t>& bytes)
    {
        // The vector should hold Size bytes: once EF_HAS_STORAGE is set, bindImpl copies Size
        // bytes into it without resizing, and cloneImpl may read as many.
        Gpu = bytes;
        Flags |= EF_HAS_STORAGE;
        Flags &= static_cast<std::uint8_t>(~EF_DIRTY);
    }
    void setFlagBits(std::uint8_t bits) { Flags |= bits; }

    std::vector<std::uint8_t> Gpu;
    // When set, mapImpl cannot map the GPU storage and falls back to the CPU copy.
    bool DriverMapFails = false;
    // When set, mapImpl maps nothing at all.
    bool MapsNothing = false;
    int BindCalls = 0;
    int UnbindCalls = 0;
    // mapImpl and unmapImpl are const; what they record is not the buffer's state.
    mutable int UnmapCalls = 0;
    mutable std::vector<unsigned> MapAccesses;

protected:
    void bindImpl(bool releaseClientData) override
    {
        ++BindCalls;
        if (!(Flags & EF_HAS_STORAGE))
        {
            Gpu.assign(Size, 0);
            Flags |= EF_HAS_STORAGE;
        }
        // New storage starts as zeros and is filled only if the CPU copy is marked dirty. The
        // upload has to come before the release below, which drops Data.
        if ((Flags & EF_DIRTY) && Data)
        {
            std::memcpy(Gpu.data(), Data, Size);
            Flags &= static_cast<std::uint8_t>(~EF_DIRTY);
        }
        if (releaseClientData)
            reset(Size, nullptr, true);
    }

    void unbindImpl() override
    {
        ++UnbindCalls;
        Gpu.clear();
        Flags &= static_cast<std::uint8_t>(~(EF_HAS_STORAGE | EF_STORAGE_FAILED));
        // The storage contents are discarded, not copied back. Marking the buffer dirty makes the
        // next bind upload Data again.
        if (Size)
        {
            Flags |= EF_DIRTY;
            Flags &= static_cast<std::uint8_t>(~EF_GPU_NEWER);
        }
    }

    void* mapImpl(unsigned int access) const override
    {
        // Recorded before the checks, so attempts that map nothing are listed too.
        MapAccesses.push_back(access);
        if (MapsNothing)
            return nullptr;
        if ((Flags & EF_HAS_STORAGE) && !DriverMapFails)
        {
            // The access goes into the bits from 5 upwards and the low part becomes 1, so access 2
            // gives 0x41.
            MapState = static_cast<std::uint8_t>((access << 5) | 1u);
            Flags |= EF_DRIVER_MAPPED;
            if (access != 0 && Data)
                Flags |= EF_GPU_NEWER;
            Mapped = const_cast<std::uint8_t*>(Gpu.data());
            return Mapped;
        }
        if (!Data)
            return nullptr;
        // The fallback sets neither EF_DRIVER_MAPPED nor Mapped, so getMappedPtr gives null
        // although the map succeeded.
        MapState = static_cast<std::uint8_t>((access << 5) | 1u);
        return Data;
    }

    void unmapImpl() const override
    {
        // MapState is not touched here; only the driver's side of the mapping ends.
        ++UnmapCalls;
        Flags &= static_cast<std::uint8_t>(~EF_DRIVER_MAPPED);
        Mapped = nullptr;
    }

    void* getMappedPtr() const override { return Mapped; }

    boost::intrusive_ptr<korin::video::IBuffer> cloneImpl() const override
    {
        // With a CPU copy, the clone is built from Data without ownership. Otherwise the storage
        // is read into a new array that the clone owns. Storage, switches and counters start
        // afresh in the clone.
        if (Data)
            return new FakeBuffer(getType(), getUsage(), Size, Data, false);
        std::uint8_t* copy = new std::uint8_t[Size];
        std::memcpy(copy, Gpu.data(), Size);
        return new FakeBuffer(getType(), getUsage(), Size, copy, true);
    }

private:
    mutable void* Mapped = nullptr;
};

// A buffer over `bytes` copied into an owned CPU array.
inline boost::intrusive_ptr<FakeBuffer> makeBuffer(const std::vector<std::uint8_t>& bytes,
                                                   korin::video::E_BUFFER_USAGE usage = korin::video::EBU_STATIC,
                                                   korin::video::E_BUFFER_TYPE type = korin::video::EBT_VERTEX)
{
    // Empty input gives a buffer of size 0 with null data.
    std::uint8_t* data = bytes.empty() ? nullptr : new std::uint8_t[bytes.size()];
    if (data)
        std::memcpy(data, bytes.data(), bytes.size());
    return new FakeBuffer(type, usage, static_cast<std::uint32_t>(bytes.size()), data, true);
}

// A buffer over a copy of `count` values of T.
template <class T>
boost::intrusive_ptr<FakeBuffer> makeBufferOf(const T* values, std::size_t count,
                                              korin::video::E_BUFFER_USAGE usage = korin::video::EBU_STATIC)
{
    std::vector<std::uint8_t> bytes(count * sizeof(T));
    std::memcpy(bytes.data(), values, bytes.size());
    return makeBuffer(bytes, usage);
}

class FakeTexture : public korin::video::ITexture
{
public:
    FakeTexture(const char* name, const korin::video::STextureDesc& description)
        : ITexture(name, nullptr, description)
    {
    }

    using ITexture::DirtyMask;
    using ITexture::setAllLevelsDirty;
    using ITexture::StateFlags;

    bool BindSucceeds = true;
    int BindCalls = 0;
    int GenerateCalls = 0;
    mutable int UnmapCalls = 0;
    std::vector<unsigned> MapAccesses;
    // One block of 64 bytes serves every face and level, so writes through a mapping must stay
    // within it.
    std::vector<std::uint8_t> Gpu = std::vector<std::uint8_t>(64);

protected:
    bool bindImpl(bool) override
    {
        ++BindCalls;
        if (!BindSucceeds)
        {
            // A failed bind returns before DirtyMask is changed, so the data still counts as
            // waiting for upload.
            StateFlags |= ESF_BIND_FAILED;
            return false;
        }
        StateFlags = static_cast<std::uint8_t>((StateFlags | ESF_BOUND) & ~ESF_BIND_FAILED);
        DirtyMask &= static_cast<std::uint16_t>(~EDF_DATA);
        return true;
    }
    void unbindImpl() override { StateFlags &= static_cast<std::uint8_t>(~ESF_BOUND); }
    void unloadImpl() override {}
    bool loadImpl() override { return false; }
    void* mapImpl(std::uint8_t access, korin::video::E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level) override
    {
        MapAccesses.push_back(access);
        MapState = static_cast<std::uint8_t>((access << 5) | 1u);
        // The face takes the low three bits and the level those above: face 2 at level 3 gives 2 +
        // 24 = 26.
        MapPosition = static_cast<std::uint8_t>(face | (level << 3));
        StateFlags |= ESF_DRIVER_MAPPED;
        return Gpu.data();
    }
    void unmapImpl() const override { ++UnmapCalls; }
    void* getMappedPtr() const override
    {
        // The pointer depends on ESF_DRIVER_MAPPED alone, which mapImpl sets and unmapImpl leaves
        // as it is.
        return (StateFlags & ESF_DRIVER_MAPPED) ? const_cast<std::uint8_t*>(Gpu.data()) : nullptr;
    }
    void generateMipmapsImpl() override { ++GenerateCalls; }
};

} // namespace test
} // namespace tarn
