#include "engine/io/CFileList.h"

namespace korin {
namespace io {

unsigned int CFileList::getFileCount() const { return static_cast<unsigned int>(Files.size()); }

const char* CFileList::getFileName(unsigned int index) const
{
    if (index >= Files.size())
        return nullptr;
    return Files[index].Name.c_str();
}

const char* CFileList::getFullFileName(unsigned int index)
{
    if (index >= Files.size())
        return nullptr;
    FileEntry& entry = Files[index];
    if (entry.FullName.size() < entry.Name.size())
    {
        entry.FullName = Path;
        // A short path is a drive or root ("c:\", "/") that already ends in its separator.
        if (Path.size() > 3)
            entry.FullName.append("/");
        entry.FullName.append(entry.Name);
    }
    return entry.FullName.c_str();
}

bool CFileList::isDirectory(unsigned int index) const
{
    if (index >= Files.size())
        return false;
    return Files[index].IsDirectory;
}

} // namespace io
} // namespace korin
