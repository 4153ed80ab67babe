#include "src/libs/tamber/src/CZipReader.h"

#include <cstdint>
#include <cstring>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/LittleEndian.h"
#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

namespace
{

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50u;
constexpr std::uint32_t kAlternateHeaderSignature = 0x05044C51u;
constexpr std::int32_t kHeaderSize = 30;
constexpr std::int32_t kNameBufferSize = 1024;
constexpr std::uint16_t kDataDescriptorFlag = 8;

void LowerAscii(TamberString& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

} // namespace

CZipReader::CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths),
      m_fileSystem(fileSystem ? fileSystem : FileSystemInterface::GetInstance())
{
    if (!fileName || !m_fileSystem)
        return;
    m_file = m_fileSystem->OpenFile(fileName, TAMBER_FILE_MODE_RB);
    if (!m_file)
        return;
    const std::size_t length = std::strlen(fileName);
    m_fileName = static_cast<char*>(TamberAlloc(length + 1));
    if (m_fileName)
        std::memcpy(m_fileName, fileName, length + 1);
    if (m_file->Seek(0, TAMBER_SEEK_END) == 0)
        m_archiveSize = m_file->Tell();
    if (m_file->Seek(0, TAMBER_SEEK_SET) != 0)
        m_archiveSize = -1;
    while (scanLocalHeader())
    {
    }
}

CZipReader::~CZipReader()
{
    if (m_file && m_fileSystem)
        m_fileSystem->CloseFile(m_file);
    TamberFree(m_fileName);
}

bool CZipReader::scanLocalHeader()
{
    if (!m_file)
        return false;
    std::uint8_t raw[kHeaderSize] = {};
    m_file->Read(raw, kHeaderSize, 1);

    SZipFileEntry entry;
    SZipFileHeader& header = entry.header;
    header.signature = ReadU32LE(raw);
    if (header.signature != kLocalHeaderSignature && header.signature != kAlternateHeaderSignature)
        return false;
    header.versionToExtract = ReadU16LE(raw + 4);
    header.generalBitFlag = ReadU16LE(raw + 6);
    header.compressionMethod = ReadU16LE(raw + 8);
    header.lastModFileTime = ReadU16LE(raw + 10);
    header.lastModFileDate = ReadU16LE(raw + 12);
    header.crc32 = ReadU32LE(raw + 14);
    header.compressedSize = ReadU32LE(raw + 18);
    header.uncompressedSize = ReadU32LE(raw + 22);
    header.filenameLength = ReadS16LE(raw + 26);
    header.extraFieldLength = ReadU16LE(raw + 28);

    // A name that does not fit the name buffer (or a length that reads as negative) cannot be a
    // header of ours: the scan ends there and keeps what it has read.
    if (header.filenameLength < 0 || header.filenameLength >= kNameBufferSize)
    {
        Log("zip reader: %s: a name length of %u ends the scan", getArchiveName(),
            static_cast<unsigned>(ReadU16LE(raw + 26)));
        return false;
    }
    char name[kNameBufferSize];
    const std::int32_t nameLength = header.filenameLength;
    const std::int32_t got = nameLength > 0 ? m_file->Read(name, nameLength, 1) : 0;
    if (nameLength > 0 && got != 1)
        return false;
    name[nameLength] = '\0';
    entry.zipFileName.assign(name, static_cast<std::size_t>(nameLength));
    extractFilename(&entry);

    if (header.extraFieldLength != 0)
        m_file->Seek(header.extraFieldLength, TAMBER_SEEK_CUR);
    if (header.generalBitFlag & kDataDescriptorFlag)
    {
        std::uint8_t descriptor[12] = {};
        m_file->Read(descriptor, sizeof(descriptor), 1);
        header.crc32 = ReadU32LE(descriptor);
        header.compressedSize = ReadU32LE(descriptor + 4);
        header.uncompressedSize = ReadU32LE(descriptor + 8);
    }
    entry.fileDataPosition = m_file->Tell();
    if (entry.fileDataPosition < 0)
        return false;
    // Its header and name were read: the entry is kept even when its data is cut short by the end
    // of a truncated archive, but it is never served (see getFileInfo).
    m_entries[entry.simpleFileName] = entry;

    // Nothing can follow data that runs past the archive's end: the scan ends there. A size that
    // does not fit the 32-bit positions would read as a step backwards (0xFFFFFFD8 as -40, back
    // onto this very header, and the scan would never end).
    const std::int64_t dataEnd = static_cast<std::int64_t>(entry.fileDataPosition) + header.compressedSize;
    if (dataEnd > INT32_MAX)
    {
        Log("zip reader: %s: the data of %s runs past the end of the archive; the scan ends", getArchiveName(),
            entry.zipFileName.c_str());
        return false;
    }
    return m_file->Seek(static_cast<std::int32_t>(dataEnd), TAMBER_SEEK_SET) == 0;
}

void CZipReader::extractFilename(SZipFileEntry* entry)
{
    if (!entry || entry->header.filenameLength == 0)
        return;
    if (m_ignoreCase)
        LowerAscii(entry->zipFileName);
    const TamberString& name = entry->zipFileName;
    std::size_t slash = name.size();
    for (std::size_t i = name.size(); i-- > 0;)
        if (name[i] == '/')
        {
            slash = i;
            break;
        }
    if (slash == name.size() || slash == 0)
    {
        entry->simpleFileName = name;
        entry->path.clear();
        if (slash == 0 && !name.empty())
            entry->path = name.substr(0, 1);
    }
    else
    {
        entry->simpleFileName = name.substr(slash + 1);
        entry->path = name.substr(0, slash + 1);
    }
    if (!m_ignorePaths)
        entry->simpleFileName = name;
}

void CZipReader::deletePathFromFilename(TamberString& name)
{
    for (std::size_t i = name.size(); i-- > 0;)
        if (name[i] == '/' || name[i] == '\\')
        {
            if (i != 0)
                name.erase(0, i + 1);
            return;
        }
}

bool CZipReader::getFileInfo(const char* name, std::int32_t& offset, std::int32_t& size)
{
    if (!name)
        return false;
    TamberString key(name);
    if (m_ignorePaths)
        deletePathFromFilename(key);
    if (m_ignoreCase)
        LowerAscii(key);
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->second.header.compressionMethod != 0)
        return false;
    // The window served is the uncompressed size from the data position: it must lie within the
    // stored data, and the archive must hold that data whole. Otherwise the window would read the
    // next header, or end short, and hand either on as the whole sound file.
    const SZipFileEntry& entry = found->second;
    const std::int64_t dataEnd = static_cast<std::int64_t>(entry.fileDataPosition) + entry.header.compressedSize;
    if (entry.header.uncompressedSize > entry.header.compressedSize || m_archiveSize < 0 || dataEnd > m_archiveSize)
    {
        Log("zip reader: %s: %s is not held whole by the archive; it is not served", getArchiveName(),
            entry.zipFileName.c_str());
        return false;
    }
    offset = entry.fileDataPosition;
    size = static_cast<std::int32_t>(entry.header.uncompressedSize);
    return true;
}

} // namespace tamber
