#pragma once
// The PNG writer: a thin layer over libpng that writes 8-bit RGB, RGBA, grey and grey-with-alpha
// files and 16-bit grey ones. Packed formats are widened to 8-bit channels first; formats whose
// byte order is none of PNG's are reordered on the way.

#include "engine/video/IImageWriter.h"

namespace korin
{
namespace video
{

class CImageWriterPNG : public IImageWriter
{
public:
    // True when the name contains ".png" or ".PNG".
    bool isAWriteableFileExtension(const char* fileName) const override;
    // False for a null file or image, for float, compressed, depth and stencil formats, and when
    // libpng or the file fails.
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    unsigned parameter = 0) const override;
};

// A new PNG writer with one reference for the caller.
IImageWriter* createImageWriterPNG();

} // namespace video
} // namespace korin
