#pragma once
// Reads Truevision TGA files of 16, 24 and 32 bits per pixel, uncompressed or run-length
// encoded, into images whose first row is the picture's top row whatever the file's row order.
// Files with the version 2 footer are recognised by content, others only by name.

#include "engine/video/IImageLoader.h"

namespace korin {
namespace video {

class CImageLoaderTGA : public IImageLoader
{
public:
    // True when the name contains ".tga" or ".TGA".
    bool isALoadableFileExtension(const char* fileName) const override;
    // True when the file ends with the version 2 footer's signature.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // The file's picture; null, with the reason logged, for a file it cannot read.
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

// A new TGA loader with one reference for the caller; null when out of memory.
IImageLoader* createImageLoaderTGA();

} // namespace video
} // namespace korin
