/*
 * Forwards writes to a CFile opened at construction. If the name is empty or opening fails, File
 * stays null and the calls do nothing, returning 0, false or an empty path.
 */
#include "engine/io/CWriteFile.h"

#include "engine/io/CFileSystem.h"

namespace korin {
namespace io {

CWriteFile::CWriteFile(const char* fileName, bool append) : Filename(fileName ? fileName : "")
{
    // Mode "wb" empties an existing file, while "ab" keeps its content and adds at the end.
    if (!Filename.empty())
        File = CFileSystem::open(Filename.c_str(), append ? "ab" : "wb");
}

CWriteFile::~CWriteFile() {}

unsigned int CWriteFile::write(const void* buffer, unsigned int size)
{
    if (!File || !buffer)
        return 0;
    return static_cast<unsigned int>(File->write(buffer, size));
}

void CWriteFile::flush()
{
    // Pushes the C stream's buffered bytes to the system.
    if (File)
        std::fflush(File->getStream());
}

bool CWriteFile::seek(long position, bool relative)
{
    return File && File->seek(position, relative);
}

long CWriteFile::getPos() { return File ? File->tell() : 0; }

const char* CWriteFile::getFileName() { return Filename.c_str(); }

const char* CWriteFile::getFullPath() { return File ? File->getPath().c_str() : ""; }

IWriteFile* createWriteFile(const char* name, bool append)
{
    return openedOrReleased(new CWriteFile(name, append));
}

} // namespace io
} // namespace korin
