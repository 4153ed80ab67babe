#pragma once
// The engine's one entry to files: archives first, then the disk under the application folder.

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace io {

class IReadFile;
class IWriteFile;
class IFileList;
class IXMLWriter;
class IAttributes;
template <class char_type, class super_class>
class IKorinXMLReader;

// Every file, reader, writer, list or attribute set handed out is new or newly referenced and
// belongs to the caller, who releases it with drop(); null means failure.
class IFileSystem : public IReferenceCounted
{
public:
    virtual IReadFile* createAndOpenFile(const char* filename) = 0;
    // Null for null memory. With `own` set the file takes the block (engine array allocation).
    virtual IReadFile* createMemoryReadFile(void* memory, int size, const char* fileName, bool own = false) = 0;
    virtual IWriteFile* createAndWriteFile(const char* filename, bool append = false) = 0;

    virtual bool addZipFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addFolderFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addPakFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
    // Loads a scrambled map of stored names for requested names; `key` unscrambles it.
    virtual bool addObfuscationFileMap(const char* mapFile, unsigned char key, core::stringc prefix) = 0;
    virtual bool removeFileArchive(const char* filename) = 0;

    virtual const char* getWorkingDirectory() = 0;
    virtual bool changeWorkingDirectoryTo(const char* newDirectory) = 0;
    virtual core::stringc getAbsolutePath(const core::stringc& filename) const = 0;
    virtual core::stringc getFileDir(const core::stringc& filename) const = 0;
    virtual core::stringc getFileBasename(const core::stringc& filename, bool keepExtension = true) const = 0;

    virtual IFileList* createFileList() const = 0;
    virtual bool existFile(const char* filename) = 0;
    virtual bool existFile(const core::stringc& filename) = 0;

    virtual IKorinXMLReader<wchar_t, IReferenceCounted>* createXMLReader(const char* filename) = 0;
    virtual IKorinXMLReader<wchar_t, IReferenceCounted>* createXMLReader(IReadFile* file) = 0;
    virtual IKorinXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(const char* filename) = 0;
    virtual IKorinXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(IReadFile* file) = 0;
    virtual IXMLWriter* createXMLWriter(const char* filename) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;

    // Releases every archive.
    virtual void clear() = 0;

protected:
    // Made for an intrusive pointer: the first pointer makes the count 1.
    IFileSystem() : IReferenceCounted(0) {}
};

// A new file system with count 0, for an intrusive pointer.
IFileSystem* createFileSystem();

} // namespace io
} // namespace korin
