#pragma once
// Every image file format that the engine writes is written by an object behind this
// interface. The texture manager keeps a list of writers and asks each whether it writes a
// file of the given name.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CImage.h"

namespace korin {
namespace io {
class IWriteFile;
} // namespace io

namespace video {

class IImageWriter : public IReferenceCounted
{
public:
    // Writers are made with one reference and released with drop.
    IImageWriter() : IReferenceCounted(1) {}

    virtual bool isAWriteableFileExtension(const char* fileName) const = 0;
    // True when the file was written completely. The parameter is not used by any writer.
    virtual bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                            unsigned parameter = 0) const = 0;
};

} // namespace video
} // namespace korin
