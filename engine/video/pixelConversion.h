#pragma once
// The engine's one routine that converts rectangles of pixels between formats, optionally
// upside down and optionally in place, and the expansion of indexed (palette) pixels. Both
// read the format descriptions and nothing else; PVRTC sources are decompressed on the way.
//
// A rectangle is a pointer, a row pitch in bytes (0: the format's natural pitch) and a width and
// height in pixels; rows run top first. For compressed formats the height is in pixels and the
// rows are rows of blocks. The buffers must hold `height` rows of their pitches (for compressed
// sources whole blocks, and at least the format's minimum size).

#include "engine/video/EPixelFormat.h"

namespace korin {
namespace video {
namespace pixel_format {

// Converts width × height pixels of `srcFormat` into `dstFormat`. `flip` writes the rows in
// reverse order; src == dst converts in place (formats of the same pixel size and equal
// pitches only). False, with an error logged and nothing written, for what cannot be done:
// compressed destinations, S3TC and ATC sources, PVRTC sources of another than the natural
// pitch or of sizes that are not powers of two, floating-point conversions other than
// component reorderings, luminance from 8-bit or floating-point sources. A few pairs no path
// handles are refused without a message.
bool convert(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat, void* dst,
             unsigned dstPitch, unsigned width, unsigned height, bool flip);

// Expands indexed pixels of 1, 2, 4 or 8 bits (the most significant index of a byte first,
// each row starting on a new byte) into width × height pixels of `paletteFormat`, each a copy
// of its palette entry. The palette holds 2^bitsPerIndex entries of 1, 2 or 4 bytes. Not in
// place.
bool unpackPalettized(const void* src, unsigned srcPitch, unsigned char bitsPerIndex, E_PIXEL_FORMAT paletteFormat,
                      const void* palette, void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip);

} // namespace pixel_format
} // namespace video
} // namespace korin
