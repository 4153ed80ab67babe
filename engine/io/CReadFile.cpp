#include "engine/io/CReadFile.h"

#include <climits>

#include "engine/io/CFileSystem.h"

namespace korin {
namespace io {

CReadFile::CReadFile(const char* fileName, bool mapped)
    : FileSize(0), Filename(fileName ? fileName : ""), Mapped(mapped)
{
    openFile();
    if (FileSize <= 3)
        Mapped = false;
}

CReadFile::~CReadFile() {}

void CReadFile::openFile()
{
    if (Filename.empty())
    {
        File = nullptr;
        return;
    }
    File = CFileSystem::open(Filename.c_str(), "rb");
    if (!File)
        return;
    // A regular file's size came with its opening, and its stream stands at its start; anything
    // else is measured at its end and sought back to its start.
    long size = File->getOpenedSize();
    if (size < 0)
    {
        std::FILE* stream = File->getStream();
        if (std::fseek(stream, 0, SEEK_END) == 0)
            size = std::ftell(stream);
        File->seek(0, false);
    }
    FileSize = size > 0 ? size : 0;
    Mapped = File->isMapped();
}

bool CReadFile::isOpen() const { return File != nullptr; }

int CReadFile::read(void* buffer, unsigned int size)
{
    if (!File || !buffer)
        return 0;
    const long position = getPos();
    if (size > INT_MAX)
        size = INT_MAX;
    const std::size_t count = File->read(buffer, size);
    // A mapped file stores its first four bytes raised by 1, 2, 3 and 4.
    if (Mapped && position >= 0 && position <= 3)
    {
        unsigned char* bytes = static_cast<unsigned char*>(buffer);
        std::size_t scrambled = static_cast<std::size_t>(4 - position);
        if (scrambled > count)
            scrambled = count;
        for (std::size_t i = 0; i < scrambled; ++i)
            bytes[i] = static_cast<unsigned char>(bytes[i] - (position + static_cast<long>(i) + 1));
    }
    return static_cast<int>(count);
}

bool CReadFile::readAsync(void* buffer, unsigned int size, ReadAsyncCallback callback, void* user)
{
    return readAsync(buffer, size, getPos(), callback, user);
}

bool CReadFile::readAsync(void* buffer, unsigned int size, long position, ReadAsyncCallback callback, void* user)
{
    // Served at once, like every other read file: position, read, one call back.
    seek(position, false);
    return readAndReport(buffer, size, callback, user);
}

bool CReadFile::seek(long position, bool relative)
{
    return File && File->seek(position, relative);
}

IReadFile* CReadFile::clone()
{
    // A new file on the full path, through the path rule, which does not put the application
    // folder in front of a path that already starts with it: normally a stream of its own.
    CReadFile* copy = new CReadFile(getFullPath(), false);
    if (!copy)
        return nullptr;
    copy->Mapped = Mapped;
    if (!copy->isOpen())
    {
        // Gone from the disk, say: the clone reads through this file's stream and position.
        // Whoever reads through a clone positions the stream first; the archive windows do so
        // before every read. It keeps this file's size, which it could not measure.
        copy->File = File;
        copy->FileSize = FileSize;
    }
    copy->seek(getPos(), false);
    return copy;
}

long CReadFile::getSize() { return FileSize; }

long CReadFile::getPos() { return File ? File->tell() : 0; }

const char* CReadFile::getFileName() { return Filename.c_str(); }

const char* CReadFile::getFullPath() { return File ? File->getPath().c_str() : ""; }

IReadFile* createReadFile(const char* name) { return openedOrReleased(new CReadFile(name, false)); }

} // namespace io
} // namespace korin
