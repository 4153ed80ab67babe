#pragma once
// Writes an image as an uncompressed TGA file, top row first, with the version 2 footer:
// 16-bit formats as A1R5G5B5, 24-bit ones as B8G8R8, every other as B8G8R8A8.

#include "engine/video/IImageWriter.h"

namespace korin {
namespace video {

class CImageWriterTGA : public IImageWriter
{
public:
    // True when the name contains ".tga" or ".TGA".
    bool isAWriteableFileExtension(const char* fileName) const override;
    // True when the header, every row and the footer were written whole. False, with nothing
    // written, for a missing image or data block, a size the format cannot store (above 65535
    // pixels) and pixels that cannot be converted (compressed formats among them).
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    unsigned parameter = 0) const override;
};

// A new TGA writer with one reference for the caller; null when out of memory.
IImageWriter* createImageWriterTGA();

} // namespace video
} // namespace korin
