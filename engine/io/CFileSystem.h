#pragma once
// The engine's file system: zip archives, then PACK archives, then folder archives, then the
// disk; a name that none of them holds is walked back to an archive file and descended into.

#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/io/CFile.h"
#include "engine/io/IFileSystem.h"

namespace korin {
namespace io {

class CZipReader;
class CPakReader;
class CUnZipReader;

class CFileSystem : public IFileSystem
{
public:
    CFileSystem();
    ~CFileSystem() override;

    IReadFile* createAndOpenFile(const char* filename) override;
    IReadFile* createMemoryReadFile(void* memory, int size, const char* fileName, bool own = false) override;
    IWriteFile* createAndWriteFile(const char* filename, bool append = false) override;

    bool addZipFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addFolderFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addPakFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addObfuscationFileMap(const char* mapFile, unsigned char key, core::stringc prefix) override;
    bool removeFileArchive(const char* filename) override;

    const char* getWorkingDirectory() override;
    bool changeWorkingDirectoryTo(const char* newDirectory) override;
    core::stringc getAbsolutePath(const core::stringc& filename) const override;
    core::stringc getFileDir(const core::stringc& filename) const override;
    core::stringc getFileBasename(const core::stringc& filename, bool keepExtension = true) const override;

    IFileList* createFileList() const override;
    bool existFile(const char* filename) override;
    bool existFile(const core::stringc& filename) override;

    IKorinXMLReader<wchar_t, IReferenceCounted>* createXMLReader(const char* filename) override;
    IKorinXMLReader<wchar_t, IReferenceCounted>* createXMLReader(IReadFile* file) override;
    IKorinXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(const char* filename) override;
    IKorinXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(IReadFile* file) override;
    IXMLWriter* createXMLWriter(const char* filename) override;
    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;

    void clear() override;

    // Asks every zip archive, then every PACK archive, then every folder archive.
    IReadFile* createAndOpenFileFromArchives(const char* filename);

    // The path rule of every disk file: the name, through the file-name map, under the
    // application folder (a name that already starts with that folder is taken as it is);
    // null when the stream did not open.
    static boost::intrusive_ptr<CFile> open(const char* name, const char* mode);

    // The stripping step of the map lookup reads it; opening never puts it in front of a name.
    // getWorkingDirectory answers the application folder, which the path rule does not repeat.
    static char WorkingDirectory[1024];

    typedef std::map<core::stringc, core::stringc, std::less<core::stringc>,
                     core::SAllocator<std::pair<const core::stringc, core::stringc>>>
        NameMap;
    // Requested name -> stored name, shared by every file system of the process.
    static NameMap ObfuscationMap;

    // Unscrambles a map file's bytes in place with the key (1 to 255).
    static void unscramble(unsigned char* bytes, long count, unsigned char key);

private:
    template <class Ask> bool askArchives(Ask ask);

    std::vector<CZipReader*, core::SAllocator<CZipReader*>> ZipFileSystems;
    std::vector<CPakReader*, core::SAllocator<CPakReader*>> PakFileSystems;
    std::vector<CUnZipReader*, core::SAllocator<CUnZipReader*>> UnZipFileSystems;
};

} // namespace io
} // namespace korin
