#pragma once

#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/io/IFileList.h"

namespace korin {
namespace io {

class CFileList : public IFileList
{
public:
    struct FileEntry
    {
        core::stringc Name;
        core::stringc FullName;
        int Size = 0;
        bool IsDirectory = false;
    };

    CFileList() {}

    unsigned int getFileCount() const override;
    const char* getFileName(unsigned int index) const override;
    // Rebuilds the full name from the list's path and the entry's name when it is shorter than the name.
    const char* getFullFileName(unsigned int index) override;
    bool isDirectory(unsigned int index) const override;

    core::stringc Path;
    std::vector<FileEntry, core::SAllocator<FileEntry>> Files;
};

} // namespace io
} // namespace korin
