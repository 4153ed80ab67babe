/*
 * Loads a PACK directory once, at construction, into a list sorted by lookup name, then serves
 * members from it. A name goes through findFile to an index, getFileInfo turns that into an entry,
 * and openFile positions the shared archive file and wraps it in a length-limited window. Bad
 * sizes and offsets are clamped to the archive's real size, so a damaged archive still yields the
 * entries that can be read.
 */
#include "engine/io/CPakReader.h"

#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/io/archiveLookup.h"
#include "engine/io/LittleEndian.h"
#include "engine/io/heapsort.h"

namespace korin {
namespace io {

bool SPakFileEntry::operator<(const SPakFileEntry& other) const
{
    return compareLookupNames(simpleFileName, other.simpleFileName) < 0;
}

CPakReader::CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : IReferenceCounted(1), File(file), IgnoreCase(ignoreCase), IgnorePaths(ignorePaths)
{
    if (!File)
        return;
    // The reader keeps its own reference until the destructor drops it. Without a file the list
    // stays empty, so no lookup finds an entry.
    File->grab();
    scanLocalHeader();
    // Sorting follows the scan because findFile searches by lookup name; indexes therefore count
    // in sorted order, not directory order.
    if (FileList.size() > 1)
        core::heapsort(FileList.data(), static_cast<int>(FileList.size()));
}

CPakReader::~CPakReader()
{
    if (File)
        File->drop();
}

bool CPakReader::scanLocalHeader()
{
    header = SPakFileHeader();
    unsigned char raw[SPakFileHeader::STORED_SIZE];
    // Zeroed first, so an empty file gives a zero tag and is rejected below.
    std::memset(raw, 0, sizeof(raw));
    File->read(raw, sizeof(raw));
    std::memcpy(header.Tag, raw, 4);
    header.Offset = le::getS32(raw + 4);
    header.Length = le::getU32(raw + 8);
    if (header.Tag[0] != 'P' || header.Tag[1] != 'A')
        return false;

    // The directory holds no more records than the archive has room for after its start.
    const long size = File->getSize();
    if (header.Offset < 0 || header.Offset > size || !File->seek(header.Offset, false))
    {
        // A bad offset matters only if at least one record was promised; a shorter directory
        // counts as an empty archive.
        if (header.Length >= RECORD_SIZE)
            os::Printer::log("Damaged PACK archive", File->getFileName(), ELL_ERROR);
        return true;
    }
    // Whole records only: a Length of 200 gives 3, and the last 8 bytes are ignored.
    long count = static_cast<long>(header.Length / RECORD_SIZE);
    const long fitting = (size - header.Offset) / RECORD_SIZE;
    if (count > fitting)
    {
        os::Printer::log("Damaged PACK archive", File->getFileName(), ELL_ERROR);
        count = fitting;
    }
    FileList.reserve(static_cast<std::size_t>(count));

    for (long i = 0; i < count; ++i)
    {
        unsigned char record[RECORD_SIZE];
        if (File->read(record, RECORD_SIZE) != RECORD_SIZE)
        {
            // Records read before the short one stay in the list.
            os::Printer::log("Damaged PACK archive", File->getFileName(), ELL_ERROR);
            break;
        }
        SPakFileEntry entry;
        const char* name = reinterpret_cast<const char*>(record);
        // A name that fills all 56 bytes has no terminating zero, hence the bounded length.
        entry.pakFileName.assign(name, strnlen(name, NAME_SIZE));
        extractFilename(&entry);
        entry.pos = le::getS32(record + 56);
        entry.length = le::getS32(record + 60);
        FileList.push_back(entry);
    }
    return true;
}

void CPakReader::extractFilename(SPakFileEntry* entry)
{
    splitArchiveName(entry->pakFileName, entry->simpleFileName, entry->path, IgnoreCase, IgnorePaths);
}

void CPakReader::deletePathFromFilename(core::stringc& filename) { stripLookupPath(filename); }

int CPakReader::findFile(const char* filename)
{
    if (!filename)
        return -1;
    core::stringc key(filename);
    if (IgnoreCase)
        lowerCaseASCII(key);
    if (IgnorePaths)
        deletePathFromFilename(key);
    return findLookupName(FileList, key);
}

const SPakFileEntry* CPakReader::getFileInfo(int index) const { return entryAt(FileList, index); }

IReadFile* CPakReader::openFile(const char* filename)
{
    const int index = findFile(filename);
    if (index == -1)
        return nullptr;
    return openFile(index);
}

IReadFile* CPakReader::openFile(int index)
{
    const SPakFileEntry* entry = getFileInfo(index);
    if (!entry || !File)
        return nullptr;
    // A member that starts outside the archive opens as an empty window at its end.
    long start = entry->pos;
    const long size = File->getSize();
    if (start < 0 || start > size)
        start = size;
    // The start is not passed to createLimitReadFile; only the archive's current position carries
    // it, so nothing may move the file in between.
    if (!File->seek(start, false))
    {
        os::Printer::log("Damaged PACK archive", entry->simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    // A member holds no more bytes than the archive has after its start.
    long length = entry->length > 0 ? entry->length : 0;
    // With 1000 bytes in the archive, a member at 900 claiming 300 is cut to 100.
    if (length > size - start)
        length = size - start;
    return createLimitReadFile(entry->simpleFileName.c_str(), File, length);
}

} // namespace io
} // namespace korin
