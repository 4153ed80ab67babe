#pragma once
// A disk file opened for reading through the path rule.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/io/CFile.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace io {

class CReadFile : public IReadFile
{
public:
    CReadFile(const char* fileName, bool mapped);
    ~CReadFile() override;

    int read(void* buffer, unsigned int size) override;
    bool readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user) override;
    bool readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user) override;
    bool seek(long position, bool relative = false) override;
    IReadFile* clone() override;
    long getSize() override;
    long getPos() override;
    const char* getFileName() override;
    const char* getFullPath() override;

    virtual bool isOpen() const;

protected:
    void openFile();

    boost::intrusive_ptr<CFile> File;
    long FileSize;
    core::stringc Filename;
    // The file came through the file-name map and is long enough to carry a scrambled head.
    bool Mapped;
};

} // namespace io
} // namespace korin
