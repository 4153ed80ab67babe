#include "engine/io/CWriteFile.h"

#include "engine/io/CFileSystem.h"

namespace korin {
namespace io {

CWriteFile::CWriteFile(const char* fileName, bool append) : Filename(fileName ? fileName : "")
{
    if (!Filename.empty())
        File = CFileSystem::open(Filename.c_str(), append ? "ab" : "wb");
}

CWriteFile::~CWriteFile() {}

unsigned int CWriteFile::write(const void* buffer, unsigned int size)
{
    if (!File || !buffer)
        return 0;
    return static_cast<unsigned int>(std::fwrite(buffer, 1, size, File->getStream()));
}

void CWriteFile::flush()
{
    if (File)
        std::fflush(File->getStream());
}

bool CWriteFile::seek(long position, bool relative)
{
    if (!File)
        return false;
    return std::fseek(File->getStream(), position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

long CWriteFile::getPos()
{
    if (!File)
        return 0;
    return std::ftell(File->getStream());
}

const char* CWriteFile::getFileName() { return Filename.c_str(); }

const char* CWriteFile::getFullPath() { return File ? File->getPath().c_str() : ""; }

IWriteFile* createWriteFile(const char* name, bool append)
{
    CWriteFile* file = new CWriteFile(name, append);
    if (file && file->isOpen())
        return file;
    if (file)
        file->drop();
    return nullptr;
}

} // namespace io
} // namespace korin
