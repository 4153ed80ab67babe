#pragma once
// Kinds, usages and map accesses of video buffers (IBuffer).

namespace korin {
namespace video {

enum E_BUFFER_TYPE
{
    EBT_VERTEX = 0,
    EBT_INDEX,
    EBT_PIXEL_PACK,
    EBT_PIXEL_UNPACK,
    EBT_TEXTURE_REFERENCE,
    EBT_COUNT
};

enum E_BUFFER_USAGE
{
    EBU_STATIC = 0,
    EBU_DYNAMIC,
    EBU_STREAM,
    EBU_SYSTEM,
    // The data never goes to the GPU: the buffer lives in CPU memory only. It has no text name.
    EBU_CPU_ONLY
};

// Access of a map for writing. 0 to 3 map GPU storage directly where the buffer has it;
// 4 and 5 prefer the CPU copy where the buffer keeps one. Odd values also read.
enum E_BUFFER_MAP_ACCESS
{
    EBMA_WRITE = 0,
    EBMA_READ_WRITE = 1,
    EBMA_WRITE_GPU = 2,
    EBMA_READ_WRITE_GPU = 3,
    EBMA_WRITE_CPU = 4,
    EBMA_READ_WRITE_CPU = 5
};

// Access of a map for reading.
enum E_BUFFER_READ_MAP_ACCESS
{
    // Whichever copy is current.
    EBRMA_READ = 0,
    // The CPU copy, first refreshed from the GPU copy when that one is newer.
    EBRMA_READ_CPU = 1
};

} // namespace video
} // namespace korin
