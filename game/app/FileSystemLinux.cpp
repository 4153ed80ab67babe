#include "game/app/FileSystemLinux.h"

#include <climits>
#include <cstring>

#include "game/app/Diagnostics.h"
#include "base/AppPath.h"

namespace {

// Save files are kept under this folder, relative to the working directory.
const char* const SAVE_FOLDER = "data";

// Copies `text` into a buffer of k_pathSize bytes; false (and an empty buffer) when it does
// not fit.
bool copyPath(char* buffer, const char* text)
{
    const int written = std::snprintf(buffer, FileSystemLinux::k_pathSize, "%s", text);
    if (written < 0 || written >= FileSystemLinux::k_pathSize)
    {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

FileSystemLinux::FileSystemLinux() : m_rootPath(), m_resourcesPath(), m_saveFilesPath(), m_rootValid(false)
{
    _getPaths();
}

FileSystemLinux::~FileSystemLinux() {}

void FileSystemLinux::_getPaths()
{
    const char* appPath = m_gAppPath ? m_gAppPath : "";
    m_rootValid = copyPath(m_rootPath, appPath) && copyPath(m_resourcesPath, appPath);
    if (!m_rootValid)
    {
        m_rootPath[0] = '\0';
        m_resourcesPath[0] = '\0';
        appLog("FileSystemLinux: the application folder is too long for a path (%zu characters)\n",
                    std::strlen(appPath));
    }
    copyPath(m_saveFilesPath, SAVE_FOLDER);
}

void FileSystemLinux::closeFile(IFileStream*& stream)
{
    if (!stream)
        return;
    delete stream;
    stream = nullptr;
}

IFileStream* FileSystemLinux::openFile(const char* name)
{
    // An empty root in place of one that did not fit would open the name in the working
    // directory instead.
    if (!m_rootValid)
        return nullptr;
    return _createHandle(m_rootPath, name, false);
}

IFileStream* FileSystemLinux::openResource(const char* name)
{
    if (!m_rootValid)
        return nullptr;
    return _createHandle(m_resourcesPath, name, false);
}

IFileStream* FileSystemLinux::openSavefile(const char* name) { return _createHandle(m_saveFilesPath, name, true); }

IFileStream* FileSystemLinux::_createHandle(const char* prefix, const char* name, bool writable)
{
    _FileHandle* handle = new _FileHandle(prefix, name, writable);
    if (handle && !handle->isOpen())
    {
        delete handle;
        return nullptr;
    }
    return handle;
}

FileSystemLinux::_FileHandle::_FileHandle(const char* prefix, const char* name, bool writable)
    : m_file(nullptr), m_canRead(true), m_canWrite(writable), m_lastWasWrite(false)
{
    if (!prefix)
        prefix = "";
    if (!name)
        name = "";

    char path[k_pathSize];
    const int written = std::snprintf(path, sizeof(path), "%s%s", prefix, name);
    if (written < 0 || written >= k_pathSize)
    {
        // Cutting the path would open (or, for a save file, empty) some other file.
        appLog("FileSystemLinux: path too long (%d characters), not opened: %s%s\n", written, prefix, name);
        return;
    }
    m_file = std::fopen(path, writable ? "w+b" : "rb");
}

FileSystemLinux::_FileHandle::~_FileHandle()
{
    if (m_file)
        std::fclose(m_file);
}

std::uint64_t FileSystemLinux::_FileHandle::size()
{
    if (!m_file)
        return 0;
    const long position = std::ftell(m_file);
    if (position < 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(m_file);
    std::fseek(m_file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::uint64_t FileSystemLinux::_FileHandle::read(unsigned char* buffer, std::uint64_t count)
{
    if (!canRead() || !m_file || !buffer)
        return 0;
    // A read right after a write on the same stream needs the written bytes flushed first.
    if (m_lastWasWrite)
        std::fflush(m_file);
    m_lastWasWrite = false;
    return std::fread(buffer, 1, static_cast<std::size_t>(count), m_file);
}

std::uint64_t FileSystemLinux::_FileHandle::write(const unsigned char* buffer, std::uint64_t count)
{
    if (!canWrite() || !m_file || !buffer)
        return 0;
    // And a write right after a read needs a positioning call in between.
    if (!m_lastWasWrite)
        std::fseek(m_file, 0, SEEK_CUR);
    m_lastWasWrite = true;
    return std::fwrite(buffer, 1, static_cast<std::size_t>(count), m_file);
}

bool FileSystemLinux::_FileHandle::seek(std::uint64_t position)
{
    if (!m_file || position > static_cast<std::uint64_t>(LONG_MAX))
        return false;
    m_lastWasWrite = false;
    return std::fseek(m_file, static_cast<long>(position), SEEK_SET) == 0;
}

std::uint64_t FileSystemLinux::_FileHandle::tell()
{
    if (!m_file)
        return 0;
    const long position = std::ftell(m_file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}
