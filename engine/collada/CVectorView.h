#pragma once
// Elements of one vertex stream over a range of vertices, mapped for reading or writing and
// unmapped on leaving. Used by the meshes that compute their vertices on the CPU.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/IBuffer.h"
#include "engine/video/SVertexStream.h"

namespace korin {
namespace collada {
namespace detail {

class CVectorView
{
public:
    CVectorView() = default;
    CVectorView(const CVectorView&) = delete;
    CVectorView& operator=(const CVectorView&) = delete;

    // Three-float vectors: false when the stream holds no three floats for every vertex of
    // [first, end).
    bool open(const video::SVertexStream* stream, std::uint32_t first, std::uint32_t end, bool write)
    {
        if (!stream || stream->ValueType != video::EVAVT_FLOAT || stream->ComponentCount < 3)
            return false;
        return openBytes(stream, first, end, 12, write);
    }
    // Any layout: false when a vertex of [first, end) has fewer than `elementBytes` bytes
    // inside the stream's buffer.
    bool openBytes(const video::SVertexStream* stream, std::uint32_t first, std::uint32_t end,
                   std::uint32_t elementBytes, bool write)
    {
        if (!stream || !stream->Buffer || first >= end)
            return false;
        Stride = stream->Stride ? stream->Stride : elementBytes;
        // Offsets are signed: a lent buffer's offset moves vertex `first` to its start.
        const std::int64_t from = static_cast<std::int32_t>(stream->Offset) + std::int64_t(first) * Stride;
        const std::int64_t last = from + std::int64_t(end - first - 1) * Stride + elementBytes;
        if (from < 0 || last > stream->Buffer->getSize())
            return false;
        Buffer = stream->Buffer;
        unsigned char* base = write ? static_cast<unsigned char*>(Buffer->map(video::EBMA_WRITE))
                                    : const_cast<unsigned char*>(static_cast<const unsigned char*>(
                                          static_cast<const video::IBuffer&>(*Buffer).map(video::EBRMA_READ)));
        if (!base)
        {
            Buffer.reset();
            return false;
        }
        Data = base + from;
        return true;
    }
    ~CVectorView() { close(); }
    // Unmaps the stream; the view can be opened again.
    void close()
    {
        if (Buffer)
            Buffer->unmap();
        Buffer.reset();
        Data = nullptr;
        Stride = 12;
    }
    unsigned char* Data = nullptr;
    std::uint32_t Stride = 12;

private:
    boost::intrusive_ptr<video::IBuffer> Buffer;
};

} // namespace detail
} // namespace collada
} // namespace korin
