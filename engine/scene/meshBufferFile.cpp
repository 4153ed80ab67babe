/*
 * Writes vertex streams, primitive streams and whole mesh buffers as binary records, and reads
 * them back into CPU-side buffers made by the driver. Values pass through a small writer or reader
 * that works in little-endian and reverses bytes when swapping is asked for. Saving gathers
 * streams that may lie in separate buffers into one interleaved vertex layout, and loading gives
 * all streams of a set one shared buffer. The header parsers are shared by the full loaders and by
 * the path that skips the data, so both apply the same layout checks. Records follow one another
 * at the file's current position, so the parts must be read in the order they were written.
 */
#include "engine/scene/meshBufferFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/os.h"
#include "engine/core/vectorClones.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace io {

namespace {

using video::CVertexStreams;
using video::SVertexStream;

// A u32 offset and four u16 values: 4 + 4 * 2 = 12 bytes. It must match the fields that save()
// writes and readVertexHeader() reads, since the header size returned to callers is computed from
// it.
constexpr std::uint32_t DescriptorSize = 12;
// Six u32 values. It doubles as the position of the first index within a primitive-stream record.
constexpr std::uint32_t PrimitiveHeaderSize = 24;

// A result of 0 means a type that cannot be stored: readVertexHeader() and save() both refuse it,
// the former before it divides by the size.
unsigned componentSize(unsigned valueType) { return video::detail::SVertexAttributeTypeInspection::getValueTypeSize(valueType); }

// Rounds up to the next multiple: 6 with size 4 gives 6 + (4 - 2) % 4 = 8, while 8 stays 8 because
// the outer modulo turns the full step of 4 into 0. A size of 0 returns the count unchanged
// instead of dividing by zero.
std::uint32_t alignUp(std::uint32_t count, std::uint32_t size) { return size ? count + (size - count % size) % size : count; }

// Returns false so that a check can log and leave in one statement; functions that return a
// pointer or a stream use the comma operator to discard the false and return their own value.
bool fail(const char* what)
{
    os::Printer::log("Mesh-buffer record refused", what, ELL_ERROR);
    return false;
}

// The memory a buffer takes over for data read from the file, zero-filled by the hooks like every
// block. One byte more, so that an empty run still has a block; the buffer frees it with delete[].
std::uint8_t* allocateForRead(std::uint64_t bytes)
{
    // The nothrow form gives null when memory runs out, which the loaders turn into a logged
    // refusal rather than an exception. The sizes passed in have already been compared with the
    // bytes left in the file.
    return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes) + 1];
}

// Whether any of `count` indices (index(i) gives the i-th) is above `last`: whether the largest
// is. The largest is kept for each quarter of the run, swept side by side, so that the loop holds
// four running maxima whose steps do not wait on one another; the compiler vectorises each
// (a vector maximum of sixteen 16-bit indices a step with AVX2), so a step costs about one
// instruction per vector read.
template <class T, class Index>
inline bool anyAbove(std::uint32_t count, T last, Index index)
{
    // With 10 indices a quarter is 2: the four maxima cover 0-1, 2-3, 4-5 and 6-7, and the loop
    // after them takes 8 and 9.
    const std::size_t quarter = count / 4;
    // Starting from 0 is right for unsigned indices, and makes an empty run report nothing above
    // the limit.
    T top0 = 0, top1 = 0, top2 = 0, top3 = 0;
    for (std::size_t i = 0; i < quarter; ++i)
    {
        top0 = std::max(top0, index(i));
        top1 = std::max(top1, index(quarter + i));
        top2 = std::max(top2, index(2 * quarter + i));
        top3 = std::max(top3, index(3 * quarter + i));
    }
    T top = std::max(std::max(top0, top1), std::max(top2, top3));
    // Takes the up to three indices left over by the division, or the whole run when it has fewer
    // than four.
    for (std::size_t i = 4 * quarter; i < count; ++i)
        top = std::max(top, index(i));
    return top > last;
}

// The check for each index width over the little-endian indices at p, built also for wider
// vectors where the processor has them: the check reads every index of the record once more
// after the read, and took about a sixth of the load.
KORIN_VECTOR_CLONES bool anyIndexAbove8(const std::uint8_t* p, std::uint32_t count, std::uint8_t last)
{
    return anyAbove<std::uint8_t>(count, last, [p](std::size_t i) { return p[i]; });
}

// The bytes must already be little-endian: loadPS() has its reader reverse swapped indices before
// this check sees them.
KORIN_VECTOR_CLONES bool anyIndexAbove16(const std::uint8_t* p, std::uint32_t count, std::uint16_t last)
{
    return anyAbove<std::uint16_t>(count, last, [p](std::size_t i) { return le::getU16(p + 2 * i); });
}

KORIN_VECTOR_CLONES bool anyIndexAbove32(const std::uint8_t* p, std::uint32_t count, std::uint32_t last)
{
    return anyAbove<std::uint32_t>(count, last, [p](std::size_t i) { return le::getU32(p + 4 * i); });
}

// Reverses the bytes of every `size`-byte value of a run.
void swapRun(std::uint8_t* p, std::size_t bytes, unsigned size)
{
    // Single bytes have no order, and a size of 0 would keep the loop below from advancing.
    if (size < 2)
        return;
    // The bound leaves an incomplete value at the end untouched: 7 bytes of size 2 reverse three
    // pairs and keep the last byte.
    for (std::size_t i = 0; i + size <= bytes; i += size)
        std::reverse(p + i, p + i + size);
}

// Writes values in the record's byte order: little-endian, or reversed with swapping.
class SWriter
{
public:
    // The file is borrowed, not owned, and must outlive the writer.
    SWriter(IWriteFile* file, bool swap) : File(file), Swap(swap) {}
    // Encodes as little-endian first and lets raw() do the reversal, so that the swap rule lives
    // in one place.
    void u32(std::uint32_t v)
    {
        unsigned char b[4];
        le::putU32(b, v);
        raw(b, 4, 4);
    }
    void u16(std::uint16_t v)
    {
        unsigned char b[2];
        le::putU16(b, v);
        raw(b, 2, 2);
    }
    void f32(float v)
    {
        // Copies the bit pattern instead of converting the value, so a float comes back exactly as
        // it was stored; memcpy avoids the aliasing rules a pointer cast would break.
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // A run of little-endian values of `size` bytes each.
    void raw(const void* data, std::size_t bytes, unsigned size)
    {
        // An empty run returns before the pointer is used, so it may be null here.
        if (!bytes)
            return;
        if (Swap && size > 1)
        {
            // The caller's data is const and may be a live buffer, so the reversal is done on a
            // copy.
            std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                           static_cast<const std::uint8_t*>(data) + bytes);
            swapRun(copy.data(), bytes, size);
            File->write(copy.data(), static_cast<unsigned>(bytes));
        }
        else
            File->write(data, static_cast<unsigned>(bytes));
    }

private:
    IWriteFile* File;
    bool Swap;
};

// Reads values in the record's byte order, never past the end of the file. The bytes left are
// asked of the file once: only this reader moves it meanwhile, and asking a disk file for its
// position at every value of a header costs a system call each.
class SReader
{
public:
    SReader(IReadFile* file, bool swap) : File(file), Swap(swap)
    {
        // Taken from the file's position at construction. If another reader moves the file
        // afterwards, this count is stale and the reader must not be used again.
        const long size = File->getSize(), pos = File->getPos();
        // A negative position or one at or past the end leaves 0, so that each later read of one
        // or more bytes is refused.
        Remaining = size > pos && pos >= 0 ? static_cast<std::uint64_t>(size - pos) : 0;
    }
    std::uint64_t remaining() const { return Remaining; }
    // Reads a run of `size`-byte values and leaves them little-endian in memory. The length is
    // tested before the file is touched, so a request that is too long fails without moving the
    // position. Passing a size of 1 delivers the bytes as stored, which loadVS() uses for vertices
    // of mixed component sizes.
    bool raw(void* data, std::uint64_t bytes, unsigned size)
    {
        if (bytes > Remaining)
            return false;
        if (bytes && File->read(data, static_cast<unsigned>(bytes)) != static_cast<int>(bytes))
        {
            // A short read leaves the position unknown: nothing more is read.
            Remaining = 0;
            return false;
        }
        Remaining -= bytes;
        if (Swap)
            swapRun(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(bytes), size);
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        unsigned char b[4];
        if (!raw(b, 4, 4))
            return false;
        v = le::getU32(b);
        return true;
    }
    bool u16(std::uint16_t& v)
    {
        unsigned char b[2];
        if (!raw(b, 2, 2))
            return false;
        v = le::getU16(b);
        return true;
    }
    bool f32(float& v)
    {
        std::uint32_t bits;
        if (!u32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    // Moves relative to the current position and keeps the count of remaining bytes in step, so
    // reads and skips can be mixed on one reader.
    bool skip(std::uint64_t bytes)
    {
        if (bytes > Remaining)
            return false;
        if (!File->seek(static_cast<long>(bytes), true))
        {
            // After a failed seek the position cannot be relied on, so further reads are refused
            // as after a short read.
            Remaining = 0;
            return false;
        }
        Remaining -= bytes;
        return true;
    }

private:
    IReadFile* File;
    bool Swap;
    std::uint64_t Remaining = 0;
};

// One stream as stored in the record. The reader fills it field by field, so the struct's memory
// layout does not have to match the file.
struct SDescriptor
{
    // Bytes from the start of a vertex to this attribute's first component.
    std::uint32_t Offset;
    std::uint16_t Attribute;
    std::uint16_t ValueType;
    std::uint16_t ComponentCount;
    // Repeated in each descriptor of a record; the reader insists that all of them agree with the
    // first.
    std::uint16_t Stride;
};

// save() uses this both to count the scale and offset records and to choose which ones to write,
// so the two stay consistent.
bool isTexCoordSet(unsigned attribute) { return attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD7; }

// The header of a vertex-stream record, checked: descriptors in strictly ascending attribute
// order starting with Position, known value types, 1 to 4 components, one stride that every
// element lies within at an offset aligned to its component size and that is a multiple of
// each component size; a vertex count whose data the file holds.
struct SVertexHeader
{
    std::vector<SDescriptor> Descriptors;
    // One bit per attribute present, from which the stream set is allocated.
    std::uint32_t Mask = 0;
    std::uint32_t Stride = 0;
    std::uint32_t VertexCount = 0;
};

// Parses and checks everything ahead of the vertex data and leaves the reader on the first vertex
// byte. The set returned has its layout, scale records and vertex count but no buffers: loadVS()
// attaches one, while loadHeadersAndSkipData() hands the set out as it is. On failure the contents
// of `header` may be partly filled.
boost::intrusive_ptr<CVertexStreams> readVertexHeader(SReader& in, SVertexHeader& header)
{
    std::uint32_t n = 0;
    if (!in.u32(n))
        return fail("truncated vertex-stream header"), nullptr;
    // Bounds the count before it sizes the vector, so a damaged value cannot cause a huge
    // allocation. The product is taken in 64 bits so that it cannot wrap.
    if (n == 0 || n > video::EVA_COUNT || std::uint64_t(n) * DescriptorSize > in.remaining())
        return fail("bad stream descriptor count"), nullptr;
    header.Descriptors.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        SDescriptor& d = header.Descriptors[i];
        if (!in.u32(d.Offset) || !in.u16(d.Attribute) || !in.u16(d.ValueType) || !in.u16(d.ComponentCount) ||
            !in.u16(d.Stride))
            return fail("truncated stream descriptor"), nullptr;
        const unsigned size = componentSize(d.ValueType);
        // Strictly greater also rules out duplicates, so each descriptor adds a new bit to the
        // mask.
        const bool ordered = i == 0 ? d.Attribute == video::EVA_POSITION
                                    : d.Attribute > header.Descriptors[i - 1].Attribute;
        if (!ordered || d.Attribute >= video::EVA_COUNT)
            return fail("stream attributes out of order"), nullptr;
        if (!size || d.ComponentCount < 1 || d.ComponentCount > 4)
            return fail("bad stream value type"), nullptr;
        // The size is known to be non-zero here, which the modulo needs. With a stride of 16, two
        // 2-byte components at offset 12 end at 12 + 2 * 2 = 16 and fit; three would end at 18 and
        // are refused.
        if (d.Stride == 0 || d.Stride != header.Descriptors[0].Stride || d.Stride % size != 0 || d.Offset % size != 0 ||
            std::uint64_t(d.Offset) + std::uint64_t(size) * d.ComponentCount > d.Stride)
            return fail("stream outside its vertex"), nullptr;
        header.Mask |= video::attributeBit(d.Attribute);
    }
    header.Stride = header.Descriptors[0].Stride;

    // The number of streams must equal the number of descriptors, because the loop further down
    // walks both in step and would otherwise run past the end of one.
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(header.Mask);
    if (!streams || streams->getStreamCount() != n)
        return fail("no stream set for the layout"), nullptr;
    // One record for the position comes first, then one per texture coordinate set, hence the
    // inclusive bound of the loop.
    video::SScaleOffset* records = streams->getScaleOffsets();
    for (std::uint32_t k = 0; k <= streams->getTexCoordCount(); ++k)
    {
        video::SScaleOffset& r = records[k];
        if (!in.f32(r.Scale.X) || !in.f32(r.Scale.Y) || !in.f32(r.Scale.Z) || !in.f32(r.Offset.X) ||
            !in.f32(r.Offset.Y) || !in.f32(r.Offset.Z))
            return fail("truncated scale and offset records"), nullptr;
    }
    if (!in.u32(header.VertexCount))
        return fail("truncated vertex count"), nullptr;
    // Both factors are widened to 64 bits, so a large count cannot wrap to a small product and
    // pass. Later code relies on this check when it allocates or skips the vertex data.
    if (std::uint64_t(header.VertexCount) * header.Stride > in.remaining())
        return fail("vertex data past the end of the file"), nullptr;

    // Pairs by index, relying on the streams of the set having the same ascending attribute order
    // that was demanded of the descriptors.
    SVertexStream* s = streams->begin();
    for (std::uint32_t i = 0; i < n; ++i, ++s)
    {
        const SDescriptor& d = header.Descriptors[i];
        s->Offset = d.Offset;
        s->ValueType = d.ValueType;
        s->ComponentCount = d.ComponentCount;
        s->Stride = d.Stride;
    }
    // Quantised where the values are stored as other than floats.
    streams->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, header.Descriptors[0].ValueType != video::EVAVT_FLOAT);
    // Texture coordinate set k has the flag 8 << k, so set 0 uses 8 and set 2 uses 32, and its
    // type is taken from descriptor k + 1. The second condition keeps that index inside the
    // descriptors.
    for (std::uint32_t k = 0; k < streams->getTexCoordCount() && k + 1 < n; ++k)
        streams->setFlag(static_cast<CVertexStreams::E_FLAGS>(8u << k),
                         header.Descriptors[k + 1].ValueType != video::EVAVT_FLOAT);
    streams->setVertexCount(header.VertexCount);
    return streams;
}

// Checks the values before they are cast to enums or used as sizes. On success the reader stands
// on the first index, or at the end of the record when there are none.
bool readPrimitiveHeader(SReader& in, SPrimitiveStreamDesc& d)
{
    if (!in.u32(d.PrimitiveType) || !in.u32(d.IndexType) || !in.u32(d.IndexCount) || !in.u32(d.PrimitiveCount) ||
        !in.u32(d.FirstVertex) || !in.u32(d.EndVertex))
        return fail("truncated primitive-stream header");
    if (d.PrimitiveType >= video::EPT_COUNT)
        return fail("unknown primitive type");
    // The value for "no indices" is tested by itself, so it is accepted wherever it lies in
    // relation to the enum's count.
    if (d.IndexType != video::EIT_NONE && d.IndexType >= video::EIT_COUNT)
        return fail("unknown index type");
    // Equal ends are allowed and mean an empty range. Refusing the reverse keeps the subtraction
    // in loadPS() from wrapping.
    if (d.EndVertex < d.FirstVertex)
        return fail("vertex range ends before it starts");
    if (d.IndexType != video::EIT_NONE &&
        std::uint64_t(d.IndexCount) * video::getIndexTypeSize(static_cast<video::E_INDEX_TYPE>(d.IndexType)) > in.remaining())
        return fail("indices past the end of the file");
    return true;
}

} // namespace

// Must lay out streams just as save() does, since save() takes its stride from here and its
// offsets from its own loop. Three 2-byte components end at 6, two floats then start at 8 and end
// at 16, three single bytes end at 19, and the stride is rounded up to 20.
std::uint32_t getVertexStreamsStride(const boost::intrusive_ptr<const video::CVertexStreams>& streams)
{
    if (!streams)
        return 0;
    std::uint32_t count = 0, largest = 0;
    for (const SVertexStream* s = streams->begin(); s != streams->end(); ++s)
    {
        if (!s->Buffer)
            continue;
        const unsigned size = componentSize(s->ValueType);
        count = alignUp(count, size) + size * s->ComponentCount;
        largest = std::max<std::uint32_t>(largest, size);
    }
    // Rounding to the largest component keeps components aligned in the vertices that follow, not
    // just in the first.
    return alignUp(count, largest);
}

// Works in two phases: the first loop checks all streams and assigns their offsets, and writing
// starts after it, so a refused set leaves the file untouched. Streams without a buffer are left
// out of the record.
std::uint32_t save(const boost::intrusive_ptr<const video::CVertexStreams>& streams, IWriteFile* file, bool swap)
{
    if (!streams || !file)
        return 0;
    const std::uint32_t stride = getVertexStreamsStride(streams);
    const std::uint32_t vertexCount = streams->getVertexCount();
    struct SOut
    {
        const SVertexStream* Stream;
        std::uint32_t Offset;
    };
    std::vector<SOut> out;
    std::uint32_t count = 0;
    for (const SVertexStream* s = streams->begin(); s != streams->end(); ++s)
    {
        if (!s->Buffer)
            continue;
        const unsigned size = componentSize(s->ValueType);
        count = alignUp(count, size);
        // The last vertex needs its element but not a full stride after it: offset 12, stride 16,
        // 10 vertices and a 4-byte element end at 12 + 9 * 16 + 4 = 160. Without vertices the
        // subtraction would wrap, so the end is then 0.
        const std::uint64_t end = vertexCount ? std::uint64_t(s->Offset) + std::uint64_t(vertexCount - 1) * s->Stride +
                                                    s->getElementSize()
                                              : 0;
        if (!size || (vertexCount && (!s->Buffer->getData() || end > s->Buffer->getSize())))
        {
            os::Printer::log("Mesh-buffer record not written: a stream's data is not in its buffer", ELL_ERROR);
            return 0;
        }
        out.push_back(SOut{s, count});
        count += size * s->ComponentCount;
    }
    std::uint32_t texCoordSets = 0;
    for (const SOut& o : out)
        texCoordSets += isTexCoordSet(o.Stream->Attribute) ? 1 : 0;

    SWriter w(file, swap);
    w.u32(static_cast<std::uint32_t>(out.size()));
    for (const SOut& o : out)
    {
        w.u32(o.Offset);
        w.u16(o.Stream->Attribute);
        w.u16(o.Stream->ValueType);
        w.u16(o.Stream->ComponentCount);
        w.u16(static_cast<std::uint16_t>(stride));
    }
    const video::SScaleOffset* records = streams->getScaleOffsets();
    auto writeRecord = [&](const video::SScaleOffset& r) {
        for (float v : {r.Scale.X, r.Scale.Y, r.Scale.Z, r.Offset.X, r.Offset.Y, r.Offset.Z})
            w.f32(v);
    };
    // The position's record comes first, followed by those of the sets written, in the order of
    // their descriptors. The reader depends on this order because the records carry no tag.
    writeRecord(records[0]);
    for (const SOut& o : out)
        if (isTexCoordSet(o.Stream->Attribute))
        {
            const unsigned k = o.Stream->Attribute - video::EVA_TEXCOORD0;
            // A set beyond those the streams keep records for gets a default record, so that the
            // number written still matches the count in the returned header size.
            writeRecord(k < streams->getTexCoordCount() ? records[k + 1] : video::SScaleOffset());
        }
    w.u32(vertexCount);

    std::vector<std::uint8_t> vertex(stride);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        // Clears the alignment gaps, so that the same geometry gives the same bytes in the file.
        std::fill(vertex.begin(), vertex.end(), 0);
        for (const SOut& o : out)
        {
            // Each source stream is stepped with its own offset and stride, which may differ from
            // those of the record.
            const std::uint8_t* from = static_cast<const std::uint8_t*>(o.Stream->Buffer->getData()) + o.Stream->Offset +
                                       std::uint64_t(v) * o.Stream->Stride;
            std::memcpy(vertex.data() + o.Offset, from, o.Stream->getElementSize());
            // Reversal is done per attribute because component sizes can differ within a vertex;
            // reversing the vertex as one run would mix them up.
            if (swap)
                swapRun(vertex.data() + o.Offset, o.Stream->getElementSize(), componentSize(o.Stream->ValueType));
        }
        file->write(vertex.data(), stride);
    }
    // The fixed 32 bytes are the descriptor count (4), the position's scale and offset record (24)
    // and the vertex count (4). A position and one texture coordinate set give 32 + 2 * 12 + 24 =
    // 80. The result is at least 32, so 0 is free to mean failure.
    return 32 + DescriptorSize * static_cast<std::uint32_t>(out.size()) + 24 * texCoordSets;
}

// Checks the index range against its buffer before the header goes out, so a refusal writes
// nothing.
std::uint32_t save(const video::CPrimitiveStream& primitives, IWriteFile* file, bool swap)
{
    if (!file)
        return 0;
    const boost::intrusive_ptr<video::IBuffer>& indices = primitives.getIndexBuffer();
    const unsigned size = video::getIndexTypeSize(primitives.getIndexType());
    const std::uint64_t bytes = std::uint64_t(primitives.getIndexCount()) * size;
    if (indices && (!size || !indices->getData() || primitives.getOffset() + bytes > indices->getSize()))
    {
        os::Printer::log("Mesh-buffer record not written: the indices are not in their buffer", ELL_ERROR);
        return 0;
    }
    SWriter w(file, swap);
    w.u32(primitives.getPrimitiveType());
    w.u32(primitives.getIndexType());
    w.u32(primitives.getIndexCount());
    w.u32(primitives.getPrimitiveCount());
    w.u32(primitives.getVertexStart());
    w.u32(primitives.getVertexEnd());
    // Writes just the range in use, starting at the stream's byte offset; this is why loadPS() can
    // create its stream with offset 0.
    if (indices)
        w.raw(static_cast<const std::uint8_t*>(indices->getData()) + primitives.getOffset(), bytes, size);
    return PrimitiveHeaderSize;
}

// The flag byte is written before the parts are checked, so a return of 0 can leave an incomplete
// record in the file; the caller has to discard it.
std::uint32_t save(const boost::intrusive_ptr<const scene::CMeshBuffer>& buffer, IWriteFile* file, bool swap,
                   std::uint32_t* vertexDataOffset, std::uint32_t* indexDataOffset)
{
    if (!buffer || !file)
        return 0;
    const std::uint8_t flag = buffer->getDynamicContent() ? 1 : 0;
    file->write(&flag, 1);
    const std::uint32_t header = save(buffer->getVertexStreams(), file, swap);
    if (!header || !save(buffer->getPrimitiveStream(), file, swap))
        return 0;
    // The flag byte precedes the vertex-stream record, so a header of 80 bytes puts the vertex
    // data at 81.
    if (vertexDataOffset)
        *vertexDataOffset = 1 + header;
    if (indexDataOffset)
        *indexDataOffset = PrimitiveHeaderSize;
    return PrimitiveHeaderSize;
}

boost::intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool swap, video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    SReader in(file, swap);
    SVertexHeader header;
    boost::intrusive_ptr<CVertexStreams> streams = readVertexHeader(in, header);
    if (!streams)
        return nullptr;
    const std::uint64_t bytes = std::uint64_t(header.VertexCount) * header.Stride;
    std::uint8_t* data = allocateForRead(bytes);
    if (!data)
        return fail("no memory for the vertex data"), nullptr;
    // The buffer is created around the block before the data is read into it. From then on the
    // buffer owns the memory, so a failed read needs no delete here, and `data` stays usable while
    // the buffer lives.
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, static_cast<std::uint32_t>(bytes), data, true);
    if (!buffer)
        return fail("no vertex buffer"), nullptr;
    // One read: the data is checked to be in the file.
    if (!in.raw(data, bytes, 1))
        return fail("truncated vertex data"), nullptr;
    // The bulk read left the bytes as stored, so components are reversed here, attribute by
    // attribute. Padding between attributes is not touched.
    if (swap)
        for (std::uint32_t v = 0; v < header.VertexCount; ++v)
            for (const SDescriptor& d : header.Descriptors)
            {
                const unsigned size = componentSize(d.ValueType);
                swapRun(data + std::uint64_t(v) * header.Stride + d.Offset, std::size_t(size) * d.ComponentCount, size);
            }
    // All streams share the one interleaved buffer and differ in their offsets; each holds a
    // reference that keeps it alive.
    for (SVertexStream* s = streams->begin(); s != streams->end(); ++s)
        s->Buffer = buffer;
    streams->updateHomogeneityInternal(false);
    return streams;
}

video::CPrimitiveStream loadPS(IReadFile* file, bool swap, video::IVideoDriver* driver, bool* ok)
{
    // Set first, so that each early return reports failure. The default stream returned then
    // cannot be told from a valid result by itself.
    if (ok)
        *ok = false;
    video::CPrimitiveStream primitives;
    if (!file || !driver)
        return primitives;
    SReader in(file, swap);
    SPrimitiveStreamDesc d;
    if (!readPrimitiveHeader(in, d))
        return primitives;
    const auto primitiveType = static_cast<video::E_PRIMITIVE_TYPE>(d.PrimitiveType);
    // Without indices the element count comes from the vertex range, not from the stored index
    // count: 10 to 40 gives 30. No index data follows the header in this case.
    if (d.IndexType == video::EIT_NONE)
    {
        primitives = video::CPrimitiveStream(nullptr, video::EIT_NONE, 0, d.EndVertex - d.FirstVertex, d.FirstVertex,
                                             d.EndVertex, primitiveType);
        if (ok)
            *ok = true;
        return primitives;
    }
    const auto indexType = static_cast<video::E_INDEX_TYPE>(d.IndexType);
    const unsigned size = video::getIndexTypeSize(indexType);
    const std::uint64_t bytes = std::uint64_t(d.IndexCount) * size;
    std::uint8_t* data = allocateForRead(bytes);
    if (!data)
        return fail("no memory for the indices"), primitives;
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CPU_ONLY, static_cast<std::uint32_t>(bytes), data, true);
    // All indices have one size, so the reader can reverse the whole run itself, unlike the vertex
    // data.
    if (!buffer || !in.raw(data, bytes, size))
        return fail("truncated indices"), primitives;
    primitives =
        video::CPrimitiveStream(buffer, indexType, 0, d.IndexCount, d.FirstVertex, d.EndVertex, primitiveType);
    if (ok)
        *ok = true;
    return primitives;
}

// Reads the three parts in file order, then checks them against each other, which the separate
// loaders cannot do: the primitive record knows nothing of the vertex count. Failure at any step
// drops what was loaded through the smart pointers.
boost::intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool swap, video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    std::uint8_t flag = 0;
    // Used for the flag byte alone. loadVS() and loadPS() make their own readers from the file's
    // current position, after which this one's count of remaining bytes no longer holds.
    SReader in(file, swap);
    if (!in.raw(&flag, 1, 1))
        return fail("truncated mesh-buffer record"), nullptr;
    boost::intrusive_ptr<video::CVertexStreams> streams = loadVS(file, swap, driver);
    if (!streams)
        return nullptr;
    bool ok = false;
    const video::CPrimitiveStream primitives = loadPS(file, swap, driver, &ok);
    if (!ok)
        return nullptr;
    // Drawing must never reach past the vertices read.
    const std::uint32_t vertexCount = streams->getVertexCount();
    // The end is exclusive, so it may equal the vertex count. The start needs no test of its own,
    // as the header check placed it at or before the end.
    if (primitives.getVertexEnd() > vertexCount)
        return fail("vertex range past the vertices"), nullptr;
    if (const video::IBuffer* indices = primitives.getIndexBuffer().get())
    {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(indices->getData());
        const std::uint32_t count = primitives.getIndexCount();
        // Every index names a vertex read: none is above the last one, and there is one.
        bool past = count > 0 && vertexCount == 0;
        if (count > 0 && vertexCount > 0)
        {
            // Safe from wrapping because the count is not 0 here. With 300 vertices `last` is 299:
            // 8-bit indices need no scan as they stop at 255, while 16-bit ones are scanned. The
            // same comparisons ensure that the narrowing casts below lose no bits.
            const std::uint32_t last = vertexCount - 1;
            switch (primitives.getIndexType())
            {
            case video::EIT_8BIT:
                // Indices of this size never reach past a larger vertex count.
                past = last < 0xFFu && anyIndexAbove8(p, count, static_cast<std::uint8_t>(last));
                break;
            case video::EIT_16BIT:
                past = last < 0xFFFFu && anyIndexAbove16(p, count, static_cast<std::uint16_t>(last));
                break;
            default:
                past = anyIndexAbove32(p, count, last);
                break;
            }
        }
        if (past)
            return fail("index past the vertices"), nullptr;
    }
    return new scene::CMeshBuffer(streams, primitives, flag);
}

// Needs no driver because no buffers are made. One reader serves the whole record, so its count of
// remaining bytes stays right across the headers and the skipped data. On success the file stands
// just after the record, ready for the next one; on failure `desc` may be partly filled.
boost::intrusive_ptr<video::CVertexStreams> loadHeadersAndSkipData(IReadFile* file, SPrimitiveStreamDesc& desc,
                                                                   bool swap)
{
    if (!file)
        return nullptr;
    SReader in(file, swap);
    // Passes over the dynamic-content byte, which is not reported to the caller.
    if (!in.skip(1))
        return fail("truncated mesh-buffer record"), nullptr;
    SVertexHeader header;
    boost::intrusive_ptr<CVertexStreams> streams = readVertexHeader(in, header);
    // The header check has already found this many bytes in the file, so a failure here comes from
    // the seek itself.
    if (!streams || !in.skip(std::uint64_t(header.VertexCount) * header.Stride))
        return nullptr;
    if (!readPrimitiveHeader(in, desc))
        return nullptr;
    if (desc.IndexType != video::EIT_NONE &&
        !in.skip(std::uint64_t(desc.IndexCount) *
                 video::getIndexTypeSize(static_cast<video::E_INDEX_TYPE>(desc.IndexType))))
        return fail("truncated indices"), nullptr;
    return streams;
}

} // namespace io
} // namespace korin
