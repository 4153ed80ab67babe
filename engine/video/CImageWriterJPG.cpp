/*
 * Matches JPEG names by their ending and refuses every write, so a caller that chose this writer
 * by name still gets false and an untouched file.
 */
#include "engine/video/CImageWriterJPG.h"

#include <cstring>

namespace korin {
namespace video {

bool CImageWriterJPG::isAWriteableFileExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    // Only the last dot counts: "a.jpg.png" is refused, and so is mixed case such as ".Jpg".
    const char* extension = std::strrchr(fileName, '.');
    if (!extension)
        return false;
    return std::strcmp(extension, ".jpg") == 0 || std::strcmp(extension, ".jpeg") == 0 ||
           std::strcmp(extension, ".JPG") == 0 || std::strcmp(extension, ".JPEG") == 0;
}

bool CImageWriterJPG::writeImage(io::IWriteFile*, const boost::intrusive_ptr<CImage>&, unsigned) const { return false; }

IImageWriter* createImageWriterJPG() { return new CImageWriterJPG(); }

} // namespace video
} // namespace korin
