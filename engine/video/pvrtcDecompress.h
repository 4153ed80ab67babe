#pragma once
// Software decoder of PVRTC data (the 2-bit and 4-bit formats) into R8G8B8A8 pixels, for the
// cases where pixels are needed on the CPU: a texture the driver converts, an image converted
// to another format. Integer arithmetic only, no state between calls, no allocation.

namespace korin {
namespace video {

// Decompresses a whole image into `output`, width × height pixels of red, green, blue and
// alpha bytes, rows of 4 × width bytes, top row first. A non-zero `twoBitMode` selects the
// 2-bit formats (blocks of 8 × 4 pixels), else blocks cover 4 × 4 pixels. Nothing happens when
// either dimension is 0 or less.
// The caller guarantees that width and height are powers of two, that `data` holds
// max(2, width / block width) × max(2, height / 4) blocks of 8 bytes, and that `output` holds
// width × height × 4 bytes; the conversion routine checks this before calling.
void PVRTCDecompress(const void* data, int twoBitMode, int width, int height, unsigned char* output);

// The Morton index of block (xPos, yPos) in a grid of xSize × ySize blocks: the low bits of the
// two positions interleave (y in the even bits) for as long as both sizes allow, and the rest
// of the position along the larger dimension follows above them.
unsigned long TwiddleUV(unsigned long ySize, unsigned long xSize, unsigned long yPos, unsigned long xPos);

// The bilinear colour of one pixel from the colours of four neighbouring blocks (p top left,
// q top right, r bottom left, s bottom right), each four ints: red, green and blue of 5 bits
// and alpha of 4. `x` and `y` are the pixel's column and row in the decoder's window over the
// four blocks (columns 4 to 11 in 2-bit mode and 2 to 5 in 4-bit mode, rows 2 to 5). The result
// is four channels of 0 to 255.
void InterpolateColours(const int* p, const int* q, const int* r, const int* s, int twoBitMode, int x, int y,
                        int* result);

} // namespace video
} // namespace korin
