#include "engine/io/CFileSystem.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileList.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CPakReader.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLReader.h"
#include "base/AppPath.h"
#include "base/ConsoleLog.h"

namespace korin {
namespace io {

char CFileSystem::WorkingDirectory[1024] = {0};
CFileSystem::NameMap CFileSystem::ObfuscationMap;

namespace {

const char kMapTrailer[] = "c|-|3k";
const std::size_t kMapTrailerLength = 6;
const std::size_t kPathBufferSize = 512;

std::size_t lastSeparator(const core::stringc& name) { return name.find_last_of("/\\"); }

// True when the name starts with the application folder followed by "/" (or the folder itself
// ends with "/"): such a name is a disk path already.
bool isUnderApplicationFolder(const char* name)
{
    if (!m_gAppPath || !m_gAppPath[0])
        return false;
    const std::size_t rootLength = std::strlen(m_gAppPath);
    if (std::strncmp(name, m_gAppPath, rootLength) != 0)
        return false;
    return m_gAppPath[rootLength - 1] == '/' || name[rootLength] == '/';
}

// Builds a reader or writer over a newly opened file and releases the file: what is built keeps
// the file itself if it needs it. Null when the file did not open.
template <class File, class Make> auto buildOver(File* file, Make make) -> decltype(make(file))
{
    if (!file)
        return nullptr;
    auto built = make(file);
    file->drop();
    return built;
}

// Releases and removes the last reader of the list that matches; false when none does.
template <class List, class Match> bool releaseLast(List& list, Match matches)
{
    for (std::size_t i = list.size(); i > 0; --i)
    {
        if (matches(list[i - 1]))
        {
            list[i - 1]->drop();
            list.erase(list.begin() + static_cast<long>(i - 1));
            return true;
        }
    }
    return false;
}

} // namespace

// Asks the archive readers in turn, zip archives first, then pack archives, then folders, until
// one answers true.
template <class Ask> bool CFileSystem::askArchives(Ask ask)
{
    return std::ranges::any_of(ZipFileSystems, ask) || std::ranges::any_of(PakFileSystems, ask) ||
           std::ranges::any_of(UnZipFileSystems, ask);
}

CFileSystem::CFileSystem() {}

CFileSystem::~CFileSystem() { clear(); }

IFileSystem* createFileSystem() { return new CFileSystem(); }

// ---- opening ----

IReadFile* CFileSystem::createAndOpenFileFromArchives(const char* filename)
{
    IReadFile* file = nullptr;
    askArchives([&](auto* reader) { return (file = reader->openFile(filename)) != nullptr; });
    return file;
}

IReadFile* CFileSystem::createAndOpenFile(const char* filename)
{
    if (!filename)
        return nullptr;
    IReadFile* file = createAndOpenFileFromArchives(filename);
    if (!file)
        file = createReadFile(filename);
    if (file)
        return file;

    // Walk back along the path until a leading part opens: an archive file on disk or in an archive.
    const core::stringc name(filename);
    core::stringc left = name;
    std::size_t cut = core::stringc::npos;
    for (;;)
    {
        const std::size_t slash = left.rfind('/');
        if (slash == core::stringc::npos)
        {
            // Nothing left to cut: what remains is tried once more.
            file = createAndOpenFileFromArchives(left.c_str());
            if (!file)
                file = createReadFile(left.c_str());
            if (!file)
                return nullptr;
            if (cut == core::stringc::npos)
                return file;
            // The first component opened after all: descend from just after it.
            cut = left.size();
            break;
        }
        left.erase(slash);
        file = createAndOpenFileFromArchives(left.c_str());
        if (!file)
            file = createReadFile(left.c_str());
        cut = slash;
        if (file)
            break;
    }

    // Descend through nested archives; only the outermost file is tested for the zip signature.
    if (!CZipReader::isValid(file))
    {
        file->drop();
        return nullptr;
    }
    std::size_t position = cut + 1;
    for (;;)
    {
        CZipReader* reader = new CZipReader(file, true, true);
        const std::size_t end = name.find('/', position);
        const core::stringc component =
            name.substr(position, end == core::stringc::npos ? core::stringc::npos : end - position);
        file->drop();
        file = reader ? reader->openFile(component.c_str()) : nullptr;
        if (reader)
            reader->drop();
        if (end == core::stringc::npos || !file)
            return file;
        position = end + 1;
    }
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, int size, const char* fileName, bool own)
{
    if (!memory || size < 0)
        return nullptr;
    return io::createMemoryReadFile(memory, size, fileName, own);
}

IWriteFile* CFileSystem::createAndWriteFile(const char* filename, bool append)
{
    return createWriteFile(filename, append);
}

// ---- the path rule ----

boost::intrusive_ptr<CFile> CFileSystem::open(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    const char* requested = name;
    bool mapped = false;
    if (!ObfuscationMap.empty())
    {
        const char* key = name;
        if (key[0] == '.' && (key[1] == '/' || key[1] == '\\'))
            key += 2;
        const std::size_t workingLength = std::strlen(WorkingDirectory);
        if (workingLength && std::strncmp(key, WorkingDirectory, workingLength) == 0)
        {
            key += workingLength;
            if (WorkingDirectory[workingLength - 1] != '/' && *key)
                ++key;
        }
        NameMap::const_iterator found = ObfuscationMap.find(core::stringc(key));
        if (found != ObfuscationMap.end())
        {
            requested = found->second.c_str();
            mapped = true;
        }
    }

    char path[kPathBufferSize];
    std::memset(path, 0, sizeof(path));
    // The working directory is the application folder, so a name built on it (a shader folder,
    // say) is already placed: putting the folder in front again would name a file that is not there.
    const int length = isUnderApplicationFolder(requested)
                           ? std::snprintf(path, sizeof(path), "%s", requested)
                           : std::snprintf(path, sizeof(path), "%s/%s", m_gAppPath ? m_gAppPath : "", requested);
    // Every open's trace, a line of the game's log.
    if (tarn::console::gameLogShown())
        std::printf("SEFE TEST RUTA KORIN : %s \n", path);
    if (!m_gAppPath)
    {
        os::Printer::log("Application folder not set; cannot open", name, ELL_ERROR);
        return nullptr;
    }
    // A cut path would name another file.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof(path))
    {
        os::Printer::log("Path too long", name, ELL_ERROR);
        return nullptr;
    }
    std::FILE* stream = std::fopen(path, mode);
    if (!stream)
        return nullptr;
    // A folder opens as a stream on this system but holds no bytes to read.
    struct stat status;
    const bool known = fstat(fileno(stream), &status) == 0;
    if (known && S_ISDIR(status.st_mode))
    {
        std::fclose(stream);
        return nullptr;
    }
    CFile* handle = new CFile(stream, path, mapped);
    if (!handle)
    {
        std::fclose(stream);
        return nullptr;
    }
    if (known && S_ISREG(status.st_mode) && status.st_size >= 0 && status.st_size <= LONG_MAX)
        handle->setOpenedSize(static_cast<long>(status.st_size));
    // A regular file's stream gets the buffer the C library would size from the same status
    // (the file's block size, at most BUFSIZ), without asking for the status again.
    if (known && S_ISREG(status.st_mode))
        handle->setBuffer(status.st_blksize > 0 && status.st_blksize < BUFSIZ ? static_cast<std::size_t>(status.st_blksize)
                                                                              : std::size_t(BUFSIZ));
    // A stream opened for reading starts at the file's start.
    if (mode[0] == 'r')
        handle->setPosition(0);
    return boost::intrusive_ptr<CFile>(handle);
}

// ---- the file-name map ----

void CFileSystem::unscramble(unsigned char* bytes, long count, unsigned char key)
{
    if (!bytes || key == 0)
        return;
    const int d = key;
    int k = d;
    signed char t[3] = {0, 0, 0};
    for (long i = 0; i < count; ++i)
    {
        int c = static_cast<int>(static_cast<signed char>(bytes[i])) - k;
        if (c < 0)
            c += 256;
        bytes[i] = static_cast<unsigned char>(c);
        t[i % 3] = static_cast<signed char>(static_cast<unsigned char>(c));
        const int r = ((c / 2) * (c % 2)) % d;
        const int s = (t[0] + t[1] + t[2]) / 3;
        k = (k + s + (static_cast<int>(i % 3) - 1) * r) % 256;
        if (k < 0)
            k += 256;
    }
}

bool CFileSystem::addObfuscationFileMap(const char* mapFile, unsigned char key, core::stringc prefix)
{
    // The key divides in the unscrambling.
    if (key == 0)
    {
        os::Printer::log("File-name map key must not be 0", mapFile ? mapFile : "", ELL_ERROR);
        return false;
    }
    IReadFile* file = createAndOpenFile(mapFile);
    if (!file)
        return false;
    const long size = file->getSize();
    if (size < 0 || size >= 0x7FFFFFFF)
    {
        os::Printer::log("File-name map too large", mapFile, ELL_ERROR);
        file->drop();
        return false;
    }
    unsigned char* buffer = new unsigned char[static_cast<std::size_t>(size) + 1];
    if (!buffer)
    {
        os::Printer::log("Not enough memory for the file-name map", mapFile, ELL_ERROR);
        file->drop();
        return false;
    }
    const int read = file->read(buffer, static_cast<unsigned int>(size));
    file->drop();
    const long count = read > 0 ? read : 0;
    buffer[count] = 0;
    unscramble(buffer, count, key);

    if (count < static_cast<long>(kMapTrailerLength) ||
        std::memcmp(buffer + count - kMapTrailerLength, kMapTrailer, kMapTrailerLength) != 0)
    {
        delete[] buffer;
        return false;
    }

    const char* text = reinterpret_cast<const char*>(buffer);
    const std::size_t end = static_cast<std::size_t>(count) - kMapTrailerLength;
    std::size_t start = 0;
    while (start < end)
    {
        const void* colon = std::memchr(text + start, ':', end - start);
        if (!colon)
            break;
        const std::size_t colonAt = static_cast<std::size_t>(static_cast<const char*>(colon) - text);
        const void* feed = std::memchr(text + colonAt + 1, '\n', end - colonAt - 1);
        const std::size_t feedAt = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) : end;
        const core::stringc stored(text + start, colonAt - start);
        const core::stringc requested(text + colonAt + 1, feedAt - colonAt - 1);
        ObfuscationMap[requested] = prefix + stored;
        start = feedAt + 1;
    }
    delete[] buffer;
    return true;
}

// ---- archives ----

bool CFileSystem::addZipFileArchive(const char* filename, bool ignoreCase, bool ignorePaths)
{
    if (!filename)
        return false;
    CZipReader* reader = new CZipReader(filename, ignoreCase, ignorePaths);
    if (!reader)
        return false;
    reader->Flags |= CZipReader::FLAG_LOOKUP_NAME_AS_PATH;
    ZipFileSystems.push_back(reader);
    return true;
}

bool CFileSystem::addFolderFileArchive(const char* filename, bool ignoreCase, bool ignorePaths)
{
    if (!filename)
        return false;
    for (std::size_t i = UnZipFileSystems.size(); i > 0; --i)
        if (UnZipFileSystems[i - 1]->getBasename() == filename)
            return false;
    CUnZipReader* reader = new CUnZipReader(this, filename, ignoreCase, ignorePaths);
    if (!reader)
        return false;
    UnZipFileSystems.push_back(reader);
    return true;
}

bool CFileSystem::addPakFileArchive(const char* filename, bool ignoreCase, bool ignorePaths)
{
    if (!filename)
        return false;
    CPakReader* reader = buildOver(createAndOpenFile(filename), [&](IReadFile* file)
                                   { return new CPakReader(file, ignoreCase, ignorePaths); });
    if (!reader)
        return false;
    PakFileSystems.push_back(reader);
    return true;
}

bool CFileSystem::removeFileArchive(const char* filename)
{
    if (!filename)
        return false;
    const auto archiveNamed = [filename](auto* reader)
    {
        IReadFile* archive = reader->getArchiveFile();
        return archive && std::strcmp(archive->getFileName(), filename) == 0;
    };
    const auto folderNamed = [filename](CUnZipReader* reader) { return reader->getBasename() == filename; };
    return releaseLast(ZipFileSystems, archiveNamed) || releaseLast(PakFileSystems, archiveNamed) ||
           releaseLast(UnZipFileSystems, folderNamed);
}

void CFileSystem::clear()
{
    for (CZipReader* reader : ZipFileSystems)
        reader->drop();
    ZipFileSystems.clear();
    for (CPakReader* reader : PakFileSystems)
        reader->drop();
    PakFileSystems.clear();
    for (CUnZipReader* reader : UnZipFileSystems)
        reader->drop();
    UnZipFileSystems.clear();
}

// ---- working directory and path helpers ----

const char* CFileSystem::getWorkingDirectory()
{
    std::snprintf(WorkingDirectory, sizeof(WorkingDirectory), "%s", m_gAppPath ? m_gAppPath : "");
    return WorkingDirectory;
}

bool CFileSystem::changeWorkingDirectoryTo(const char* newDirectory)
{
    // A path the buffer cannot hold is refused before the process moves, so both stay in step.
    if (!newDirectory || std::strlen(newDirectory) >= sizeof(WorkingDirectory))
        return false;
    if (chdir(newDirectory) != 0)
        return false;
    std::snprintf(WorkingDirectory, sizeof(WorkingDirectory), "%s", newDirectory);
    return true;
}

core::stringc CFileSystem::getAbsolutePath(const core::stringc& filename) const { return filename; }

core::stringc CFileSystem::getFileDir(const core::stringc& filename) const
{
    const std::size_t separator = lastSeparator(filename);
    if (separator == core::stringc::npos)
        return ".";
    return filename.substr(0, separator);
}

core::stringc CFileSystem::getFileBasename(const core::stringc& filename, bool keepExtension) const
{
    const std::size_t separator = lastSeparator(filename);
    const std::size_t start = separator == core::stringc::npos ? 0 : separator + 1;
    std::size_t end = filename.size();
    if (!keepExtension)
    {
        const std::size_t dot = filename.rfind('.');
        if (dot != core::stringc::npos && (separator == core::stringc::npos || dot > separator))
            end = dot;
    }
    return filename.substr(start, end - start);
}

IFileList* CFileSystem::createFileList() const { return new CFileList(); }

bool CFileSystem::existFile(const char* filename)
{
    if (!filename)
        return false;
    if (askArchives([filename](auto* reader) { return reader->findFile(filename) != -1; }))
        return true;
    return open(filename, "rb") != nullptr;
}

bool CFileSystem::existFile(const core::stringc& filename) { return existFile(filename.c_str()); }

// ---- XML and attributes ----
// Readers load the whole text while they are created, so the file is released right after.

IKorinXMLReader<wchar_t, IReferenceCounted>* CFileSystem::createXMLReader(const char* filename)
{
    return buildOver(createAndOpenFile(filename), [this](IReadFile* file) { return createXMLReader(file); });
}

IKorinXMLReader<wchar_t, IReferenceCounted>* CFileSystem::createXMLReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    return createIXMLReader(file);
}

IKorinXMLReader<char, IReferenceCounted>* CFileSystem::createXMLReaderUTF8(const char* filename)
{
    return buildOver(createAndOpenFile(filename), [](IReadFile* file) { return createIXMLReaderUTF8(file); });
}

IKorinXMLReader<char, IReferenceCounted>* CFileSystem::createXMLReaderUTF8(IReadFile* file)
{
    if (!file)
        return nullptr;
    return createIXMLReaderUTF8(file);
}

IXMLWriter* CFileSystem::createXMLWriter(const char* filename)
{
    return buildOver(createAndWriteFile(filename, false), [this](IWriteFile* file) { return createXMLWriter(file); });
}

// A writer over a null file accepts every call and writes nothing.
IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return new CXMLWriter(file); }

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver) { return new CAttributes(driver); }

} // namespace io
} // namespace korin
