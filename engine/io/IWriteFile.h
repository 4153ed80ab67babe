#pragma once
// Write access to a disk file or a growing block of memory.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace io {

class IWriteFile : public IReferenceCounted
{
public:
    // Returns the number of bytes written.
    virtual unsigned int write(const void* buffer, unsigned int size) = 0;
    virtual void flush() = 0;
    virtual bool seek(long position, bool relative = false) = 0;
    virtual long getPos() = 0;
    virtual const char* getFileName() = 0;
    virtual const char* getFullPath() = 0;
};

// A new disk write file on the name (placed under the application folder), truncating unless
// `append` is set; null when it cannot be opened.
IWriteFile* createWriteFile(const char* name, bool append);

} // namespace io
} // namespace korin
