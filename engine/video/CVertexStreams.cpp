/*
 * Builds and edits sets of vertex streams, from allocation of the single block through layout
 * changes and vertex copies to bounding boxes. Lookups stop at the first higher attribute, so the
 * ascending order checked in allocate must hold for a set's whole life, and the editing methods
 * leave each stream's Attribute alone. Those that change buffers also renew EF_HOMOGENEOUS, but
 * they leave EF_CPU_DATA as it was; updateStates recomputes that one. For a box, the set maps its
 * position buffer, hands the raw vertices to the templates in korin::core, and scales the result
 * if positions are quantised.
 */
#include "engine/video/CVertexStreams.h"

#include <cstring>
#include <new>

namespace korin {
namespace video {

namespace detail {

// Indexed by attribute number, so the rows must stay in the order of the mask bits: row 0 is
// position, rows 1 to 16 are the texture coordinates, row 17 is the normal. The interleaving
// setupStreams takes its layouts from here; a position of 3 floats fills 12 bytes, a colour of 4
// unsigned bytes fills 4.
const SVertexAttributeTypeInspection::SDefault SVertexAttributeTypeInspection::Defaults[EVA_COUNT] = {
    {EVAVT_FLOAT, 3}, // Position
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, // TexCoord0-3
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, // TexCoord4-7
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, // TexCoord8-11
    {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, {EVAVT_FLOAT, 2}, // TexCoord12-15
    {EVAVT_FLOAT, 3}, // Normal
    {EVAVT_UBYTE, 4}, // Color0
    {EVAVT_UBYTE, 4}, // Color1
    {EVAVT_FLOAT, 3}, // Tangent
    {EVAVT_FLOAT, 3}, // Binormal
    {EVAVT_FLOAT, 4}, // SkinWeights
    {EVAVT_UBYTE, 4}, // SkinIndices
};

// Bytes of one component, indexed by value type, so the entries must follow the order of the
// enumeration.
const std::uint8_t SVertexAttributeTypeInspection::ValueTypeSize[EVAVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};

} // namespace detail

namespace {

unsigned bitCount(std::uint32_t mask) { return static_cast<unsigned>(__builtin_popcount(mask)); }

// Bits 1 to 8: TexCoord0 to TexCoord7.
constexpr std::uint32_t FirstEightTexCoords = 0x1FEu;
// Bits 1 to 23: every attribute but position.
constexpr std::uint32_t AttributesAfterPosition = 0xFFFFFEu;

// Turns a stream into an absent one but keeps its Attribute, so the array still matches the mask
// and lookups still find the slot. EVAVT_NONE is also what the stride pass of setupStreams tests
// for.
void clearStream(SVertexStream& stream)
{
    stream.Buffer.reset();
    stream.Offset = 0;
    stream.ValueType = EVAVT_NONE;
    stream.ComponentCount = 0;
    stream.Stride = 0;
}

// True when `count` elements of `elementSize` bytes, `stride` apart from vertex `first`
// on, starting `offset` bytes in, lie inside `size` bytes. Computed in 64 bits.
bool rangeFits(std::uint64_t size, std::uint32_t offset, std::uint32_t stride, std::uint32_t first,
               std::uint32_t count, std::uint32_t elementSize)
{
    // An empty range touches no bytes and so fits at any offset. Returning here also keeps the
    // count - 1 below from wrapping when first is 0.
    if (count == 0)
        return true;
    // The last element needs only its own bytes, not a full stride. With offset 12, stride 32,
    // first 10, count 5 and elements of 8 bytes, the end is 12 + 14 × 32 + 8 = 468, so a buffer of
    // 468 bytes is just large enough.
    const std::uint64_t last =
        std::uint64_t(offset) + (std::uint64_t(first) + count - 1) * stride + std::uint64_t(elementSize);
    return last <= size;
}

} // namespace

// ---- SVertexStream ----

bool SVertexStream::copyStream(const SVertexStream& source, std::uint32_t first, std::uint32_t end,
                               std::uint32_t destinationFirst)
{
    if (!source.Buffer || !Buffer)
        return false;
    // An empty or reversed range counts as success, and returning before the subtraction keeps
    // count from wrapping.
    if (end <= first)
        return true;
    const std::uint32_t count = end - first;
    // The destination's element size is used for both sides, so the two layouts must already
    // agree. copyStreams compares value type and component count before it calls this.
    const std::uint32_t elementSize = getElementSize();
    if (!rangeFits(source.Buffer->getSize(), source.Offset, source.Stride, first, count, elementSize) ||
        !rangeFits(Buffer->getSize(), Offset, Stride, destinationFirst, count, elementSize))
        return false;

    // The cast to a const buffer selects the read-only overload of map, since the pointer itself
    // gives non-const access.
    const std::uint8_t* from = static_cast<const std::uint8_t*>(
        static_cast<const IBuffer&>(*source.Buffer).map(EBRMA_READ_CPU));
    std::uint8_t* to = static_cast<std::uint8_t*>(Buffer->map(EBMA_WRITE_CPU));
    if (from && to)
    {
        const std::uint8_t* src = from + source.Offset + std::size_t(first) * source.Stride;
        std::uint8_t* dst = to + Offset + std::size_t(destinationFirst) * Stride;
        for (std::uint32_t i = 0; i < count; ++i)
            // Source and destination may be one buffer.
            std::memmove(dst + std::size_t(i) * Stride, src + std::size_t(i) * source.Stride, elementSize);
    }
    // Each mapping that succeeded is undone on its own, so a failure of one side does not leave
    // the other side mapped.
    if (to)
        Buffer->unmap();
    if (from)
        source.Buffer->unmap();
    return from && to;
}

// ---- construction and release ----

CVertexStreams::CVertexStreams(std::uint32_t vertexCount, std::uint32_t attributeMask, std::uint8_t texCoordCount,
                               std::uint8_t streamCount)
    : ReferenceCounter(0), AttributeMask(attributeMask), VertexCount(vertexCount), TexCoordCount(texCoordCount),
      StreamCount(streamCount), Flags(EF_HOMOGENEOUS | EF_CPU_DATA), End(nullptr)
{
    // begin() is simply this + 1, and the table starts where the streams end. Both places are
    // correctly aligned only while these two conditions hold, so a new header field may need
    // padding.
    static_assert(sizeof(CVertexStreams) % alignof(SVertexStream) == 0, "streams follow the header");
    static_assert(alignof(SVertexStream) % alignof(SScaleOffset) == 0, "the table follows the streams");
    SVertexStream* streams = begin();
    for (unsigned k = 0; k < streamCount; ++k)
        new (&streams[k]) SVertexStream();
    // End closes the stream array and is also the address of the scale-and-offset table, so
    // getScaleOffsets depends on it being set here.
    End = streams + streamCount;
}

// The streams were built by placement new behind the header, so they are not members and must be
// destroyed by hand. This is where their buffer references are given up.
CVertexStreams::~CVertexStreams()
{
    for (SVertexStream* s = begin(); s != End; ++s)
        s->~SVertexStream();
}

CVertexStreams* CVertexStreams::create(std::uint32_t vertexCount, std::uint32_t attributeMask,
                                       std::uint8_t texCoordCount, std::uint8_t streamCount)
{
    // The table has one entry more than there are texture coordinates, because entry 0 belongs to
    // the positions. A set with 2 texture coordinates therefore reserves 3 entries.
    const std::size_t bytes = sizeof(CVertexStreams) + std::size_t(streamCount) * sizeof(SVertexStream) +
                              (std::size_t(texCoordCount) + 1) * sizeof(SScaleOffset);
    // The engine's allocation is zero-filled, which is the table's empty state.
    void* block = ::operator new(bytes, std::nothrow);
    if (!block)
        return nullptr;
    return new (block) CVertexStreams(vertexCount, attributeMask, texCoordCount, streamCount);
}

// The counterpart of create: memory from a plain operator new is larger than the class, so the
// destructor runs first and the block is then freed as raw memory. The const_cast is needed
// because references are counted through const pointers.
void CVertexStreams::destroy(const CVertexStreams* streams)
{
    CVertexStreams* self = const_cast<CVertexStreams*>(streams);
    self->~CVertexStreams();
    ::operator delete(static_cast<void*>(self));
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(std::uint32_t vertexCount, std::uint32_t attributeMask,
                                                              std::uint8_t texCoordCount, std::uint8_t streamCount,
                                                              const SVertexStream* streams,
                                                              const SScaleOffset* scaleOffsets)
{
    // One stream per mask bit in ascending attribute order is what every lookup relies on.
    if (bitCount(attributeMask) != streamCount)
        return boost::intrusive_ptr<CVertexStreams>();
    // Walks the mask from its lowest bit: ctz names the attribute and remaining & (remaining - 1)
    // removes it. Mask 0x20007 gives attributes 0, 1, 2 and 17. The count check above guarantees a
    // set bit in every round, which matters because ctz of 0 is undefined. All checks come before
    // the allocation, so a refusal has nothing to undo.
    std::uint32_t remaining = attributeMask;
    for (unsigned k = 0; k < streamCount; ++k)
    {
        const unsigned attribute = static_cast<unsigned>(__builtin_ctz(remaining));
        remaining &= remaining - 1;
        if (streams && streams[k].Attribute != attribute)
            return boost::intrusive_ptr<CVertexStreams>();
    }

    CVertexStreams* set = create(vertexCount, attributeMask, texCoordCount, streamCount);
    if (!set)
        return boost::intrusive_ptr<CVertexStreams>();

    SVertexStream* target = set->begin();
    remaining = attributeMask;
    for (unsigned k = 0; k < streamCount; ++k)
    {
        // The streams are already constructed, so this is an ordinary assignment that takes a
        // further reference to each buffer.
        if (streams)
            target[k] = streams[k];
        else
            target[k].Attribute = static_cast<std::uint16_t>(__builtin_ctz(remaining));
        remaining &= remaining - 1;
    }
    if (scaleOffsets)
        std::memcpy(static_cast<void*>(set->getScaleOffsets()), scaleOffsets,
                    (std::size_t(texCoordCount) + 1) * sizeof(SScaleOffset));
    // The counter starts at 0, and this pointer takes the first reference.
    return boost::intrusive_ptr<CVertexStreams>(set);
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(std::uint32_t attributeMask)
{
    // Position is always added, so it is the first stream of the set. For mask 0x20006 the result
    // is 0x20007: 4 streams, 2 of them texture coordinates. The vertex count starts at 0 and is
    // left to the caller.
    const std::uint32_t mask = attributeMask | EVAM_POSITION;
    return allocate(0, mask, static_cast<std::uint8_t>(bitCount(mask & FirstEightTexCoords)),
                    static_cast<std::uint8_t>(bitCount(mask)));
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(std::uint8_t texCoordCount, std::uint32_t attributeMask)
{
    // More texture coordinates than the attributes have would spill into the normal's bit.
    const unsigned n = texCoordCount < 16 ? texCoordCount : 16;
    // n = 2 gives (4 - 1) << 1 = 0x6, and n = 16 gives 0x1FFFE, which ends just below the normal's
    // bit 17.
    const std::uint32_t texCoords = ((1u << n) - 1u) << EVA_TEXCOORD0;
    // Bits above SkinIndices are dropped, as no attribute stands behind them. Texture coordinates
    // named in the caller's mask are kept even when they lie beyond n.
    const std::uint32_t mask = (attributeMask & AttributesAfterPosition) | EVAM_POSITION | texCoords;
    return allocate(0, mask, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(bitCount(mask)));
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::clone() const
{
    boost::intrusive_ptr<CVertexStreams> copy =
        allocate(VertexCount, AttributeMask, TexCoordCount, StreamCount, begin(), getScaleOffsets());
    // allocate gives every new set the starting flags, so the quantised and homogeneous states
    // have to be carried over separately.
    if (copy)
        copy->Flags = Flags;
    return copy;
}

// ---- lookups ----

SVertexStream* CVertexStreams::getStream(E_VERTEX_ATTRIBUTE attribute, SVertexStream* first, SVertexStream* last)
{
    // A linear scan that relies on the ascending order: once a higher attribute turns up, the
    // wanted one cannot follow. A miss returns End even when last is an earlier position, so
    // callers compare with End and not with the bound they passed.
    for (SVertexStream* s = first; s != last && s != End; ++s)
    {
        if (s->Attribute == attribute)
            return s;
        if (s->Attribute > attribute)
            break;
    }
    return End;
}

const SVertexStream* CVertexStreams::getStream(E_VERTEX_ATTRIBUTE attribute, const SVertexStream* first,
                                               const SVertexStream* last) const
{
    // Casting away const is harmless to the set, because the non-const overload only reads the
    // streams.
    return const_cast<CVertexStreams*>(this)->getStream(attribute, const_cast<SVertexStream*>(first),
                                                        const_cast<SVertexStream*>(last));
}

std::uint32_t CVertexStreams::getActiveAttributeMask() const
{
    std::uint32_t mask = 0;
    for (const SVertexStream* s = begin(); s != End; ++s)
        if (s->Buffer)
            mask |= attributeBit(s->Attribute);
    return mask;
}

void CVertexStreams::addOffset(std::int32_t bytes)
{
    for (SVertexStream* s = begin(); s != End; ++s)
        s->Offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(s->Offset) + bytes);
}

// ---- homogeneity ----

bool CVertexStreams::isHomogeneous(std::uint32_t attributeMask) const
{
    // Masked streams ahead of the first buffer are skipped, but after it a missing buffer counts
    // as a difference. Buffers none, A, A give true; A, none gives false, since a null pointer is
    // not A.
    const IBuffer* shared = nullptr;
    bool found = false;
    for (const SVertexStream* s = begin(); s != End; ++s)
    {
        if (!(attributeMask & attributeBit(s->Attribute)))
            continue;
        if (!found)
        {
            if (s->Buffer)
            {
                shared = s->Buffer.get();
                found = true;
            }
            continue;
        }
        if (s->Buffer.get() != shared)
            return false;
    }
    return true;
}

void CVertexStreams::updateHomogeneityInternal(bool forceInhomogeneous)
{
    // Lets a caller clear the flag without the streams being looked at.
    if (forceInhomogeneous)
    {
        Flags &= ~EF_HOMOGENEOUS;
        return;
    }
    bool homogeneous = true;
    const IBuffer* previous = nullptr;
    for (const SVertexStream* s = begin(); s != End; ++s)
    {
        // A stream without a buffer breaks the chain: the next one is compared with nothing.
        if (s->Buffer && previous && s->Buffer.get() != previous)
            homogeneous = false;
        previous = s->Buffer.get();
    }
    setFlag(EF_HOMOGENEOUS, homogeneous);
}

void CVertexStreams::updateStates(bool forceInhomogeneous)
{
    // Both flags start as set and the loop can only clear them, so a set without buffers ends with
    // EF_CPU_DATA on. The other bits, such as EF_QUANTIZED_POSITION, pass through unchanged.
    std::uint16_t flags = static_cast<std::uint16_t>((Flags & ~EF_HOMOGENEOUS) | EF_CPU_DATA);
    if (!forceInhomogeneous)
        flags |= EF_HOMOGENEOUS;
    const IBuffer* previous = nullptr;
    for (const SVertexStream* s = begin(); s != End; ++s)
    {
        // One buffer without CPU data is enough to clear the flag for the whole set; streams
        // without a buffer have no say.
        if (s->Buffer && !s->Buffer->getData())
            flags &= ~EF_CPU_DATA;
        if (s->Buffer && previous && s->Buffer.get() != previous)
            flags &= ~EF_HOMOGENEOUS;
        previous = s->Buffer.get();
    }
    Flags = flags;
}

// ---- setting streams ----

std::uint32_t CVertexStreams::setStreams(const CVertexStreams& source, std::uint32_t attributeMask,
                                         std::int32_t byteOffset, bool forceInhomogeneous)
{
    // Only attributes present in both sets survive, so neither lookup below can return End and be
    // dereferenced.
    const std::uint32_t applied = attributeMask & AttributeMask & source.AttributeMask;
    SVertexStream* to = begin();
    const SVertexStream* from = source.begin();
    for (std::uint32_t remaining = applied; remaining; remaining &= remaining - 1)
    {
        const E_VERTEX_ATTRIBUTE attribute = static_cast<E_VERTEX_ATTRIBUTE>(__builtin_ctz(remaining));
        // Each search resumes at the previous hit. Attributes come out of the mask in ascending
        // order, so the two arrays are walked once in step instead of being scanned anew for each
        // bit.
        to = getStream(attribute, to, End);
        from = source.getStream(attribute, from, source.End);
        // Both masks hold the attribute, so both lookups find it.
        to->Buffer = from->Buffer;
        to->Offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(from->Offset) + byteOffset);
        to->ValueType = from->ValueType;
        to->ComponentCount = from->ComponentCount;
        to->Stride = from->Stride;
    }
    // With nothing applied the flag stays as it was, even if forceInhomogeneous is set.
    if (applied)
        updateHomogeneityInternal(forceInhomogeneous);
    return applied;
}

bool CVertexStreams::setStream(E_VERTEX_ATTRIBUTE attribute, const SVertexStream& source)
{
    SVertexStream* s = getStream(attribute);
    if (s == End)
        return false;
    // The assignment takes the new reference before it lets the old one go, so a source that
    // is the stream itself, or shares its buffer, keeps the buffer alive.
    s->Buffer = source.Buffer;
    s->Offset = source.Offset;
    s->ValueType = source.ValueType;
    s->ComponentCount = source.ComponentCount;
    s->Stride = source.Stride;
    updateHomogeneityInternal(false);
    return true;
}

bool CVertexStreams::setStreamBuffer(E_VERTEX_ATTRIBUTE attribute, const boost::intrusive_ptr<IBuffer>& buffer)
{
    SVertexStream* s = getStream(attribute);
    if (s == End)
        return false;
    s->Buffer = buffer;
    updateHomogeneityInternal(false);
    return true;
}

std::uint32_t CVertexStreams::setupStreams(const SVertexStreamData* data, std::uint32_t attributeMask,
                                           bool forceInhomogeneous)
{
    SVertexStream* streams = begin();
    for (unsigned k = 0; k < StreamCount; ++k)
    {
        SVertexStream& s = streams[k];
        // The entries of data run parallel to the streams, so k counts streams, not attribute
        // numbers: in a set of position and normal, the normal's entry is data[1]. A null data
        // clears every stream.
        if (data && (attributeMask & attributeBit(s.Attribute)))
        {
            s.Buffer = data[k].Buffer;
            s.Offset = data[k].Offset;
            s.ValueType = static_cast<std::uint16_t>(data[k].ValueType);
            s.ComponentCount = data[k].ComponentCount;
            s.Stride = data[k].Stride;
        }
        else
            clearStream(s);
    }
    updateHomogeneityInternal(forceInhomogeneous);
    return attributeMask & AttributeMask;
}

std::uint32_t CVertexStreams::setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t attributeMask)
{
    std::uint32_t total = 0;
    for (SVertexStream* s = begin(); s != End; ++s)
    {
        // The general allocate accepts mask bits beyond the known attributes. Such streams have no
        // row in Defaults and are cleared instead of being looked up.
        if (!(attributeMask & attributeBit(s->Attribute)) || s->Attribute >= EVA_COUNT)
        {
            clearStream(*s);
            continue;
        }
        const detail::SVertexAttributeTypeInspection::SDefault& layout =
            detail::SVertexAttributeTypeInspection::Defaults[s->Attribute];
        s->Buffer = buffer;
        s->ValueType = layout.ValueType;
        s->ComponentCount = layout.ComponentCount;
        // The running total is this attribute's offset. Position, TexCoord0 and Color0 land at 0,
        // 12 and 20 and make a vertex of 24 bytes. Value type and component count must be set
        // before getElementSize is asked.
        s->Offset = total;
        total += s->getElementSize();
    }
    // The stride is the full vertex size, which is known only after the first pass. Cleared
    // streams keep their stride of 0.
    for (SVertexStream* s = begin(); s != End; ++s)
        if (s->ValueType != EVAVT_NONE)
            s->Stride = static_cast<std::uint16_t>(total);
    // Each stream now has either this buffer or none, so the flag needs no comparison.
    Flags |= EF_HOMOGENEOUS;
    return total;
}

std::uint32_t CVertexStreams::copyStreams(const CVertexStreams& source, std::uint32_t first, std::uint32_t end,
                                          std::uint32_t destinationFirst, std::uint32_t attributeMask)
{
    // Starts as every attribute the two sets share and loses a bit for each stream that could not
    // be copied. One failure does not stop the others, so callers should compare the result with
    // the mask they asked for.
    std::uint32_t copied = attributeMask & AttributeMask & source.AttributeMask;
    SVertexStream* to = begin();
    const SVertexStream* from = source.begin();
    for (std::uint32_t remaining = copied; remaining; remaining &= remaining - 1)
    {
        const E_VERTEX_ATTRIBUTE attribute = static_cast<E_VERTEX_ATTRIBUTE>(__builtin_ctz(remaining));
        to = getStream(attribute, to, End);
        from = source.getStream(attribute, from, source.End);
        // The order matters: layouts are compared before copyStream, which moves raw bytes and
        // converts nothing. An empty range still reports the attribute as copied if the buffers
        // and layouts match.
        const bool ok = to->Buffer && from->Buffer && to->ValueType == from->ValueType &&
                        to->ComponentCount == from->ComponentCount &&
                        to->copyStream(*from, first, end, destinationFirst);
        if (!ok)
            copied &= ~attributeBit(attribute);
    }
    return copied;
}

// ---- bounding box ----

void CVertexStreams::computeBoundingBox(std::uint32_t first, std::uint32_t end, core::aabbox3d<float>& box) const
{
    // Without streams, begin() would point at the table, so it must not be read as a stream.
    if (StreamCount == 0)
        return;
    // Position is attribute 0, so in an ordered set it can only be the first stream; no search is
    // needed.
    const SVertexStream& position = *begin();
    if (position.Attribute != EVA_POSITION || !position.Buffer)
        return;
    const std::uint32_t count = end > first ? end - first : 0;
    // The function called below trusts its caller about the range, so the bounds are checked here,
    // before the buffer is mapped.
    if (!rangeFits(position.Buffer->getSize(), position.Offset, position.Stride, first, count,
                   position.getElementSize()))
        return;

    const std::uint8_t* data =
        static_cast<const std::uint8_t*>(static_cast<const IBuffer&>(*position.Buffer).map(EBRMA_READ));
    if (!data)
        return;
    core::computeBoundingBox(data + position.Offset + std::size_t(first) * position.Stride,
                             static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(position.ValueType), position.ComponentCount,
                             position.Stride, count, box);
    position.Buffer->unmap();

    // The box is still in stored units here. Every vertex shares one scale and offset, so
    // converting the two corners is enough: a stored 100 with scale 0.5 and offset 10 becomes 60.
    // Minimum and maximum keep their roles as long as the scale is not negative.
    if (Flags & EF_QUANTIZED_POSITION)
    {
        const SScaleOffset& q = getScaleOffsets()[0];
        box.MinEdge = q.Offset + box.MinEdge * q.Scale;
        box.MaxEdge = q.Offset + box.MaxEdge * q.Scale;
    }
}

} // namespace video

namespace core {

namespace {

// Running minimum and maximum of N components; Stride is the distance between vertices,
// known at compile time for tightly packed data and 0 for a distance given at run time.
template <class T, unsigned N, unsigned Stride>
void boxOfStrided(const std::uint8_t* p, unsigned stride, unsigned count, float* minimum, float* maximum)
{
    const std::size_t step = Stride ? Stride : stride;
    T lo[N];
    T hi[N];
    // The first vertex seeds both corners, so count must be at least 1; computeBoundingBox filters
    // out empty input. Copying with memcpy avoids any demand on the alignment of the vertex data.
    std::memcpy(lo, p, sizeof(lo));
    std::memcpy(hi, p, sizeof(hi));
    for (unsigned v = 1; v < count; ++v)
    {
        const std::uint8_t* q = p + v * step;
        for (unsigned k = 0; k < N; ++k)
        {
            T value;
            std::memcpy(&value, q + k * sizeof(T), sizeof(T));
            lo[k] = value < lo[k] ? value : lo[k];
            hi[k] = value > hi[k] ? value : hi[k];
        }
    }
    for (unsigned k = 0; k < N; ++k)
    {
        minimum[k] = static_cast<float>(lo[k]);
        maximum[k] = static_cast<float>(hi[k]);
    }
}

// Chooses between a stride fixed at compile time and one read at run time: 3 floats 12 bytes apart
// take the packed version, the same floats in a 32-byte vertex take the other. Both give the same
// box.
template <class T, unsigned N>
void boxOf(const std::uint8_t* p, unsigned stride, unsigned count, float* minimum, float* maximum)
{
    // Packed data, the common case of position-only buffers, gets a constant stride.
    if (stride == N * sizeof(T))
        boxOfStrided<T, N, N * sizeof(T)>(p, stride, count, minimum, maximum);
    else
        boxOfStrided<T, N, 0>(p, stride, count, minimum, maximum);
}

template <class T>
void boxOfType(const std::uint8_t* p, unsigned n, unsigned stride, unsigned count, float* minimum, float* maximum)
{
    // Turns the run-time component count into a template argument. The caller has already limited
    // it to 1, 2 or 3.
    switch (n)
    {
    case 1:
        boxOf<T, 1>(p, stride, count, minimum, maximum);
        break;
    case 2:
        boxOf<T, 2>(p, stride, count, minimum, maximum);
        break;
    case 3:
        boxOf<T, 3>(p, stride, count, minimum, maximum);
        break;
    default:
        break;
    }
}

} // namespace

void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, unsigned componentCount,
                        unsigned stride, unsigned vertexCount, aabbox3d<float>& box)
{
    if (valueType < video::EVAVT_BYTE || valueType > video::EVAVT_FLOAT)
        return;
    // The zeros remain wherever no data is written, which gives the zero box for no vertices and a
    // flat third axis for two-component data.
    float minimum[3] = {0.f, 0.f, 0.f};
    float maximum[3] = {0.f, 0.f, 0.f};
    // A fourth component is left out of the box but still lies within the stride.
    const unsigned n = componentCount < 3 ? componentCount : 3;
    if (vertexCount != 0 && n != 0 && data)
    {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
        // Comparisons run in the component type; the corners become floats afterwards.
        switch (valueType)
        {
        case video::EVAVT_BYTE:
            boxOfType<std::int8_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        case video::EVAVT_UBYTE:
            boxOfType<std::uint8_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        case video::EVAVT_SHORT:
            boxOfType<std::int16_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        case video::EVAVT_USHORT:
            boxOfType<std::uint16_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        case video::EVAVT_INT:
            boxOfType<std::int32_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        case video::EVAVT_UINT:
            boxOfType<std::uint32_t>(p, n, stride, vertexCount, minimum, maximum);
            break;
        default:
            boxOfType<float>(p, n, stride, vertexCount, minimum, maximum);
            break;
        }
    }
    box.MinEdge.set(minimum[0], minimum[1], minimum[2]);
    box.MaxEdge.set(maximum[0], maximum[1], maximum[2]);
}

} // namespace core
} // namespace korin
