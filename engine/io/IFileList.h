#pragma once
// A list of file names with their full names, sizes and folder flags.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IFileList : public IReferenceCounted
{
public:
    virtual unsigned int getFileCount() const = 0;
    // Null when the index is not below the count.
    virtual const char* getFileName(unsigned int index) const = 0;
    virtual const char* getFullFileName(unsigned int index) = 0;
    virtual bool isDirectory(unsigned int index) const = 0;
};

} // namespace io
} // namespace korin
