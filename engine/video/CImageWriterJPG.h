#pragma once
// The JPEG writer: it accepts JPEG file names so that a request for one finds a writer, and
// writes nothing (the engine has no JPEG encoder).

#include "engine/video/IImageWriter.h"

namespace korin {
namespace video {

class CImageWriterJPG : public IImageWriter
{
public:
    // True when the name's part from its last '.' is ".jpg", ".jpeg", ".JPG" or ".JPEG".
    bool isAWriteableFileExtension(const char* fileName) const override;
    // Always false; nothing is written.
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    unsigned parameter = 0) const override;
};

// A new JPEG writer with one reference for the caller; null when out of memory.
IImageWriter* createImageWriterJPG();

} // namespace video
} // namespace korin
