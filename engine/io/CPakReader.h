#pragma once
// Read access to the members of a PACK archive: a 12-byte header pointing at a directory
// of 64-byte records. Members are never compressed; each opens as a window onto the archive.

#include <cstdint>
#include <vector>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace io {

class IReadFile;

struct SPakFileHeader
{
    enum
    {
        STORED_SIZE = 12
    };
    char Tag[4] = {0, 0, 0, 0};
    std::int32_t Offset = 0;
    std::uint32_t Length = 0;
};

struct SPakFileEntry
{
    // The name from the directory record (lower-cased when the reader ignores case).
    core::stringc pakFileName;
    // The lookup name the list is sorted and searched by.
    core::stringc simpleFileName;
    // The directory part of the name, up to and including its last "/".
    core::stringc path;
    std::int32_t pos = 0;
    std::int32_t length = 0;

    // The lookup order of the zip reader: signed bytes, a prefix first.
    bool operator<(const SPakFileEntry& other) const;
};

class CPakReader : public IReferenceCounted
{
public:
    enum
    {
        RECORD_SIZE = 64,
        NAME_SIZE = 56
    };

    // Reads the header at the file's current position and the whole directory.
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;
    CPakReader(const CPakReader&) = delete;
    CPakReader& operator=(const CPakReader&) = delete;

    virtual IReadFile* openFile(const char* filename);

    // A window over the member, or null.
    IReadFile* openFile(int index);
    // Index of the entry found under the name, or -1.
    int findFile(const char* filename);
    int getFileCount() const { return static_cast<int>(FileList.size()); }
    // Null when the index is outside the list.
    const SPakFileEntry* getFileInfo(int index) const;

    IReadFile* getArchiveFile() const { return File; }

    // Reads the header and every directory record; false when the tag is not a PACK tag.
    bool scanLocalHeader();
    void extractFilename(SPakFileEntry* entry);
    void deletePathFromFilename(core::stringc& filename);

protected:

    IReadFile* File;
    SPakFileHeader header;
    std::vector<SPakFileEntry, core::SAllocator<SPakFileEntry>> FileList;
    bool IgnoreCase;
    bool IgnorePaths;
};

} // namespace io
} // namespace korin
