#pragma once
// Reads Windows bitmap files into images: palette images of 1, 4 and 8 bits per pixel (4 and 8
// also run-length encoded), 16- and 32-bit images with or without channel masks, and 24-bit
// images. Rows are stored bottom-up unless the height is negative. Palette images come out
// R5G5B5A1 with opaque colours.

#include "engine/video/IImageLoader.h"

namespace korin {
namespace video {

class CImageLoaderBMP : public IImageLoader
{
public:
    // True when the name contains ".bmp" or ".BMP".
    bool isALoadableFileExtension(const char* fileName) const override;
    // True when the file starts with "BM".
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // The file's picture; null, with the reason logged, for a file it cannot read.
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

// A new BMP loader with one reference for the caller; null when out of memory.
IImageLoader* createImageLoaderBMP();

} // namespace video
} // namespace korin
