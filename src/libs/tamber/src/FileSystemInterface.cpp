/*
 * Turns sound file names into open file objects and carries their reads, writes and seeks to the
 * platform through one static table of functions. OpenFile builds a path from the top of the
 * directory stack, then tries the archive and the disk in the configured order. A success wraps a
 * raw handle in a FileInterface, or in a FileLimited when the data is a span inside the archive
 * file. Constructing a FileSystemStdio fills the table, so that has to happen before anything can
 * be opened. Files go back through CloseFile, because deleting the object alone leaves its handle
 * open.
 */
#include "src/libs/tamber/src/FileSystemInterface.h"

#include <climits>
#include <cstring>

#include "src/libs/tamber/src/CZipReader.h"
#include "src/libs/tamber/src/FileSystemStdio.h"
#include "src/libs/tamber/src/TamberLog.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

// Static, so file objects reach the table without a pointer to the file system that opened them,
// and it still serves them after DestroyInstance.
TamberIOFunctions FileSystemInterface::m_IOFunc;
FileSystemInterface* FileSystemInterface::m_instance = nullptr;

std::int32_t FileInterface::Read(void* buffer, std::int32_t size, std::int32_t count)
{
    if (!buffer || !m_handle || !FileSystemInterface::m_IOFunc.read)
        return 0;
    // A negative size or count would reach the read function as a huge unsigned request.
    if (size <= 0 || count <= 0)
        return 0;
    return FileSystemInterface::m_IOFunc.read(buffer, size, count, m_handle);
}

std::int32_t FileInterface::Seek(std::int32_t offset, TamberFileSeekOrigin origin)
{
    if (!m_handle || !FileSystemInterface::m_IOFunc.seek)
        return -1;
    return FileSystemInterface::m_IOFunc.seek(m_handle, offset, origin);
}

std::int32_t FileInterface::Tell()
{
    if (!m_handle || !FileSystemInterface::m_IOFunc.tell)
        return -1;
    return FileSystemInterface::m_IOFunc.tell(m_handle);
}

std::int32_t FileInterface::Write(const void* data, std::int32_t size, std::int32_t count)
{
    if (!data || !m_handle || !FileSystemInterface::m_IOFunc.write)
        return 0;
    if (size <= 0 || count <= 0)
        return 0;
    return FileSystemInterface::m_IOFunc.write(data, size, count, m_handle);
}

FileLimited::FileLimited(void* handle, std::int32_t offset, std::int32_t size)
    : FileInterface(handle), m_offset(offset < 0 ? 0 : offset), m_size(size < 0 ? 0 : size)
{
    m_limited = true;
    m_position = 0;
    // A newly opened handle stands at the start of the archive, so it must be moved to the entry
    // before the first Read. Inside this constructor the call resolves to FileLimited::Seek, which
    // adds m_offset.
    Seek(0, TAMBER_SEEK_SET);
}

std::int32_t FileLimited::Read(void* buffer, std::int32_t size, std::int32_t count)
{
    if (!buffer || !m_handle || !FileSystemInterface::m_IOFunc.read)
        return 0;
    if (size <= 0 || count <= 0)
        return 0;
    // After a seek before the window's start the handle stands nowhere inside the entry.
    if (m_position < 0)
        return 0;
    // Computed in 64 bits because the product of two 32-bit values may not fit in 32.
    const std::int64_t wanted = static_cast<std::int64_t>(size) * count;
    if (m_position + wanted > m_size)
    {
        // Cuts the request to the whole items that still fit, so a read never runs into the next
        // archive entry. With m_size 100, m_position 90, size 4 and count 5, 90 + 20 exceeds 100,
        // and 10 / 4 leaves 2 items.
        const std::int64_t items = (static_cast<std::int64_t>(m_size) - m_position) / size;
        if (items <= 0)
            return 0;
        count = static_cast<std::int32_t>(items);
    }
    std::int32_t items = FileSystemInterface::m_IOFunc.read(buffer, size, count, m_handle);
    if (items < 0)
        items = 0;
    m_position += size * items;
    return items;
}

std::int32_t FileLimited::Seek(std::int32_t offset, TamberFileSeekOrigin origin)
{
    std::int64_t target = 0;
    switch (origin)
    {
    case TAMBER_SEEK_SET:
        target = offset;
        break;
    case TAMBER_SEEK_CUR:
        target = static_cast<std::int64_t>(m_position) + offset;
        break;
    case TAMBER_SEEK_END:
        // Measured from the end of the entry, not of the archive: size 100 with offset -10 gives
        // 90.
        target = static_cast<std::int64_t>(m_size) + offset;
        break;
    default:
        return -1;
    }
    if (target > m_size)
    {
        // The handle is not moved here. Only m_position goes to the end, which leaves no room for
        // an item, so the next Read returns 0. A target equal to m_size is not past the end and
        // seeks normally.
        m_position = m_size;
        return -1;
    }
    if (target < 0)
    {
        m_position = -1;
        return -1;
    }
    if (!m_handle || !FileSystemInterface::m_IOFunc.seek)
        return -1;
    // Window position to archive position: an entry at offset 1000 with target 90 seeks to 1090.
    // The sum is 64-bit so that the range check below sees the true value.
    const std::int64_t absolute = static_cast<std::int64_t>(m_offset) + target;
    if (absolute > INT32_MAX)
        return -1;
    const std::int32_t result =
        FileSystemInterface::m_IOFunc.seek(m_handle, static_cast<std::int32_t>(absolute), TAMBER_SEEK_SET);
    // The position changes only once the handle has really moved, which keeps the two in step when
    // the seek fails.
    if (result == 0)
        m_position = static_cast<std::int32_t>(target);
    return result;
}

FileSystemInterface::~FileSystemInterface()
{
    TamberDelete(m_archive);
    m_archive = nullptr;
    // In a destructor the virtual PopDirectory resolves to this class's own version, which frees
    // one node per call until the stack is empty.
    while (m_directories)
        PopDirectory();
}

FileInterface* FileSystemInterface::OpenFromArchive(const char* path, TamberFileAccessMode mode)
{
    std::int32_t offset = 0;
    std::int32_t size = 0;
    if (!m_archive || !m_archive->getFileInfo(path, offset, size))
        return nullptr;
    if (!m_IOFunc.open)
        return nullptr;
    // Every opened entry gets its own handle on the archive file, so files open at the same time
    // do not disturb each other's position.
    void* handle = m_IOFunc.open(m_archive->getArchiveName(), mode);
    if (!handle)
        return nullptr;
    FileInterface* file = TamberNew<FileLimited>(handle, offset, size);
    // Without a file object nobody else knows the handle, so it is closed here or it would leak.
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFromDisk(const char* path, TamberFileAccessMode mode)
{
    if (!m_IOFunc.open)
        return nullptr;
    void* handle = m_IOFunc.open(path, mode);
    if (!handle)
        return nullptr;
    FileInterface* file = TamberNew<FileInterface>(handle);
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFile(const char* name, TamberFileAccessMode mode)
{
    if (!name)
        return nullptr;
    // Only the top of the stack is used; lower directories are not joined to it. With "sounds/" on
    // top, the name "a.ogg" becomes "sounds/a.ogg", so a pushed directory needs its own trailing
    // slash.
    const char* directory = m_directories ? m_directories->name : "";
    const std::size_t directoryLength = std::strlen(directory);
    const std::size_t nameLength = std::strlen(name);
    char* path = static_cast<char*>(TamberAlloc(directoryLength + nameLength + 1));
    if (!path)
        return nullptr;
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, name, nameLength);
    path[directoryLength + nameLength] = '\0';

    FileInterface* file = nullptr;
    if (m_archive && m_archiveFirst)
        file = OpenFromArchive(path, mode);
    if (!file)
        file = OpenFromDisk(path, mode);
    // Reached with no file yet and the archive set to come second. The two archive conditions
    // exclude each other, so the archive is asked at most once.
    if (!file && m_archive && !m_archiveFirst)
        file = OpenFromArchive(path, mode);
    TamberFree(path);
    return file;
}

std::int32_t FileSystemInterface::CloseFile(FileInterface* file)
{
    if (!file)
        return -1;
    // The handle is read out of the object, so it has to be closed before the object is destroyed.
    if (file->GetFilePtr() && m_IOFunc.close)
        m_IOFunc.close(file->GetFilePtr());
    TamberDelete(file);
    return 0;
}

std::int32_t FileSystemInterface::SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst)
{
    // The old archive goes before the new one is tried, so a failed call leaves none. A null path
    // is therefore the way to remove the archive, although it returns -1.
    TamberDelete(m_archive);
    m_archive = nullptr;
    m_archiveFirst = false;
    if (!path)
        return -1;
    CZipReader* reader = TamberNew<CZipReader>(path, ignoreCase, ignorePaths, this);
    if (!reader || !reader->isOpen())
    {
        Log("sound archive \"%s\" cannot be opened", path);
        TamberDelete(reader);
        return -1;
    }
    // Stored only after isOpen succeeded, so the open functions never meet a reader that failed to
    // open.
    m_archive = reader;
    m_archiveFirst = archiveFirst;
    return 0;
}

std::int32_t FileSystemInterface::PushDirectory(const char* directory)
{
    if (!directory)
        return -1;
    const std::size_t length = std::strlen(directory);
    DirectoryNode* node = static_cast<DirectoryNode*>(TamberAlloc(sizeof(DirectoryNode)));
    char* copy = static_cast<char*>(TamberAlloc(length + 1));
    // One check covers both allocations, so whichever block did arrive is released and the stack
    // stays as it was.
    if (!node || !copy)
    {
        TamberFree(node);
        TamberFree(copy);
        return -1;
    }
    std::memcpy(copy, directory, length + 1);
    node->previous = m_directories;
    node->name = copy;
    m_directories = node;
    return 0;
}

std::int32_t FileSystemInterface::PopDirectory()
{
    if (!m_directories)
        return -1;
    DirectoryNode* node = m_directories;
    m_directories = node->previous;
    TamberFree(node->name);
    TamberFree(node);
    return 0;
}

FileSystemInterface* FileSystemInterface::GetInstance()
{
    if (!m_instance)
        m_instance = TamberNewFileSystem();
    return m_instance;
}

void FileSystemInterface::DestroyInstance()
{
    FileSystemInterface* instance = m_instance;
    TamberDelete(instance);
    // Cleared so that the next GetInstance builds a new file system.
    m_instance = nullptr;
}

std::int32_t FileSystemInterface::GetDirectory(char* destination, std::int32_t capacity, const char* path)
{
    if (!destination || !path)
        return -1;
    const char* last = std::strrchr(path, '/');
    if (!last)
    {
        if (capacity > 0)
            destination[0] = '\0';
        return -1;
    }
    // Counts the slash itself: "a/b.wav" has it at index 1, giving length 2. The terminator needs
    // one more byte, so a capacity of 2 is refused and 3 is enough.
    const std::int64_t length = static_cast<std::int64_t>(last - path) + 1;
    if (length >= capacity)
        return -1;
    std::memcpy(destination, path, static_cast<std::size_t>(length));
    destination[length] = '\0';
    return 0;
}

FileSystemInterface* TamberNewFileSystem() { return TamberNew<FileSystemStdio>(); }

} // namespace tamber
