/*
 * Declares a writer whose constructor reports no failure itself, so callers learn the outcome from
 * isOpen.
 */
#pragma once
// A disk file opened for writing through the path rule.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/io/CFile.h"
#include "engine/io/IWriteFile.h"

namespace korin {
namespace io {

class CWriteFile : public IWriteFile
{
public:
    CWriteFile(const char* fileName, bool append);
    ~CWriteFile() override;

    unsigned int write(const void* buffer, unsigned int size) override;
    void flush() override;
    bool seek(long position, bool relative = false) override;
    long getPos() override;
    const char* getFileName() override;
    const char* getFullPath() override;

    bool isOpen() const { return File != nullptr; }

private:
    // The name as passed in; getFullPath gives the opened file's path instead.
    core::stringc Filename;
    // Null when nothing was opened; the methods test it before use.
    boost::intrusive_ptr<CFile> File;
};

} // namespace io
} // namespace korin
