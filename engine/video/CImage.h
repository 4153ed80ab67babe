#pragma once
// The engine's in-memory picture: a block of pixels of one format with a width, a height and a
// row pitch, optionally followed by a chain of smaller mip levels. Loaders return pictures as
// images, writers take them, the texture manager makes textures from them, the driver returns
// screenshots as images. Besides storage the image offers pixel access, filling, lines and
// rectangles, copies with clipping, alpha blending or box-filter scaling, and conversion to
// another format (through pixel_format::convert). Held through intrusive pointers.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {

class CImage : public IReferenceCounted
{
public:
    // pitch × height bytes of level 0; no levels.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size);
    // The same; with `mipmaps` the whole chain down to 1×1 is allocated as separate levels
    // (level k filled with the byte 15 × (k − 1)).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, bool mipmaps);
    // With `wrap` the image uses `data` itself (pitch × height bytes); otherwise it copies them
    // into its own block. Wrapped data is freed by the image when `own` is set; a copy always
    // belongs to the image.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, bool wrap, bool own);
    // As above for level 0, with a null-terminated table of the mip levels down to 1×1 (or no
    // table). With `wrap` the image uses the table and its levels (freed one by one with `own`);
    // otherwise it allocates its own chain and copies each level.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, void** levels, bool wrap, bool own);
    // One block of dataSize bytes holding level 0 and levelCount further levels back to back
    // (the form of the DDS and PVR loaders). A block too small for the levels it is said to hold
    // gives an empty image (a wrapped block it owns is freed).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, unsigned dataSize,
           unsigned levelCount, bool wrap, bool own);
    // A copy of the rectangle at `pos` of size `size` of the source's level 0, in its format.
    // The part of the rectangle outside the source stays zero. A null source gives an empty image.
    CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<int>& pos,
           const core::dimension2d<int>& size);
    // The source's level 0 converted to `format`. A failed conversion or a null source gives an
    // empty image that owns nothing.
    CImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& source);
    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Size of a level: width >> level and height >> level, each at least 1; a dimension that is
    // 0 or negative is returned unchanged.
    core::dimension2d<int> getDimension(unsigned level = 0) const;
    E_PIXEL_FORMAT getPixelFormat() const { return Format; }
    // First byte of level 0.
    void* getData() const { return Data; }
    // First byte of a level: level 0 is the data, level k the level table's entry k − 1; null
    // for a level the image does not have.
    void* getLevelData(unsigned level) const;
    // Null, or the null-terminated table of levels 1, 2, ...
    void** getLevels() const { return Levels; }
    // Bytes of one row of level 0.
    std::uint32_t getPitch() const { return Pitch; }
    // Bytes of the data block.
    std::uint32_t getDataSize() const { return DataSize; }
    // Mip levels after level 0.
    std::uint32_t getLevelCount() const { return LevelCount; }
    bool hasSeparateLevels() const { return SeparateLevels; }
    bool ownsData() const { return OwnsData; }

    // The pixel at column x, row y of level 0; 0 outside the image and for the formats it cannot
    // read (it reads A8, R5G6B5, A1R5G5B5, R8G8B8, A8R8G8B8 and B8G8R8A8).
    SColor getPixel(unsigned x, unsigned y) const;
    // Ignored outside the image and for the formats it cannot write (A8, R5G6B5, A1R5G5B5,
    // R8G8B8, A8R8G8B8 and R8G8B8A8).
    void setPixel(unsigned x, unsigned y, const SColor& color);
    // Writes the colour over the whole data block in 32-bit words (R5G6B5, A1R5G5B5 and the
    // four-byte formats); other formats are left alone.
    void fill(const SColor& color);
    // A clipped line of A1R5G5B5 or A8R8G8B8 pixels from `from` up to, not including, `to`,
    // blended by the colour's alpha.
    void drawLine(const core::position2d<int>& from, const core::position2d<int>& to, const SColor& color);
    // Fills (alpha 255) or blends the rectangle, clipped to the image.
    void drawRectangle(const core::rect<int>& rect, const SColor& color);

    // Copies the whole of level 0 to `pos` of level `level` of the target, converting formats.
    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos, unsigned level = 0);
    // Copies `sourceRect` (clipped to this image) to `pos` of level `level` of the target,
    // clipped to `clipRect` (if any) and to the target level.
    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos,
                const core::rect<int>& sourceRect, const core::rect<int>* clipRect = nullptr, unsigned level = 0);
    // Blends `sourceRect` of this image onto the target (of the same format) by the source's
    // alpha, modulated by `color` unless it is opaque white.
    void copyToWithAlpha(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos,
                         const core::rect<int>& sourceRect, const SColor& color,
                         const core::rect<int>* clipRect = nullptr);
    // Scales level 0 into width × height pixels of `format` at `target` (pitch 0: natural) with a
    // box filter; `bias` is added to each weighted sum before it is divided.
    void copyToScaling(void* target, unsigned width, unsigned height, E_PIXEL_FORMAT format, unsigned pitch = 0,
                       int bias = 0);
    // Scales level 0 into the target's level 0; `pitch` is the target pitch (0: its own).
    void copyToScaling(const boost::intrusive_ptr<CImage>& target, int pitch = 0);
    void copyToScalingBoxFilter(const boost::intrusive_ptr<CImage>& target, int pitch = 0);

private:
    // Completes a constructor: pitch, data size and data block, and with `allocateLevels` the
    // separate level chain when the image keeps one.
    void initData(bool allocateLevels);
    // Frees what the image owns and leaves it empty (format 39, 0×0).
    void makeEmpty();
    void freeStorage();
    // True when width × height of the format has a pitch and a data size that fit 32 bits.
    static bool sizeFits(E_PIXEL_FORMAT format, int width, int height);

    unsigned char* Data;
    void** Levels;
    std::int32_t Width;
    std::int32_t Height;
    std::uint32_t Pitch;
    std::uint32_t DataSize;
    E_PIXEL_FORMAT Format;
    std::uint32_t LevelCount;
    // The levels of the table are separate array allocations.
    bool SeparateLevels;
    // The destructor frees what the image points to.
    bool OwnsData;
    // The level table was made by the image for a block of levels: always the image's.
    bool OwnsLevelTable;
};

} // namespace video
} // namespace korin
