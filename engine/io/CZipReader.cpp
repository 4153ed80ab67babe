#include "engine/io/CZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/io/heapsort.h"

namespace korin {
namespace io {

IWriteFile* writer = nullptr;

namespace {

// The game's data archives and the index files that list their members.
const struct
{
    const char* archive;
    const char* index;
} kGameArchives[] = {
    {"3d.pak", "data/3d.header"},         {"2d.pak", "data/2d.header"},
    {"automat.pak", "data/automat.header"}, {"structs.pak", "data/structs.header"},
    {"texts.pak", "data/texts.header"},
};

// A valid raw deflate stream cannot expand beyond 1032 bytes per stored byte (a 258-byte match
// coded in two bits); a header that claims more is damaged, and its size is not allocated.
const std::uint64_t kMaxDeflateRatio = 1032;

const char* const kDamagedArchive = "Damaged zip archive";
const char* const kDamagedIndex = "Damaged archive index";
const char* const kZip64Archive = "Zip64 archives are not supported";
const char* const kMemberPastTheEnd = "Zip member runs past the end of the archive";
const char* const kCrcMismatch = "Zip member does not match its CRC-32";

const std::uint32_t kEndRecordSignature = 0x06054B50;
const std::uint32_t kZip64LocatorSignature = 0x07064B50;
const std::uint32_t kDirectorySignature = 0x02014B50;
const std::uint32_t kDescriptorSignature = 0x08074B50;
const long kEndRecordSize = 22;
const long kDirectoryRecordSize = 46;
// Bit 0 of the general-purpose flags: the member is encrypted.
const std::uint16_t kEncryptedFlag = 0x0001;
// Bit 3: the writer could not seek back; the sizes and CRC follow the data and are in the
// central directory.
const std::uint16_t kStreamedFlag = 0x0008;

long remainingIn(IReadFile* file)
{
    const long rest = file->getSize() - file->getPos();
    return rest > 0 ? rest : 0;
}

bool readExactly(IReadFile* file, void* buffer, long count)
{
    if (count == 0)
        return true;
    return file->read(buffer, static_cast<unsigned int>(count)) == count;
}

// The CRC-32 of the next `size` bytes of the file, read in pieces; false when the file holds fewer.
bool crcOfArchiveBytes(IReadFile* file, long size, std::uint32_t& crc)
{
    unsigned char piece[16384];
    uLong value = crc32(0L, Z_NULL, 0);
    while (size > 0)
    {
        const long count = size < static_cast<long>(sizeof(piece)) ? size : static_cast<long>(sizeof(piece));
        if (!readExactly(file, piece, count))
            return false;
        value = crc32(value, piece, static_cast<uInt>(count));
        size -= count;
    }
    crc = static_cast<std::uint32_t>(value);
    return true;
}

// A name of `length` stored bytes, taken up to its first zero byte.
core::stringc nameFrom(const char* bytes, long length)
{
    const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(length));
    const long used = zero ? static_cast<const char*>(zero) - bytes : length;
    return core::stringc(bytes, static_cast<std::size_t>(used));
}

} // namespace

// ---- SZIPFileHeader ----

void SZIPFileHeader::load(const unsigned char* b)
{
    Sig = le::getU32(b + 0);
    VersionToExtract = le::getU16(b + 4);
    GeneralBitFlag = le::getU16(b + 6);
    CompressionMethod = le::getS16(b + 8);
    LastModFileTime = le::getU16(b + 10);
    LastModFileDate = le::getU16(b + 12);
    DataDescriptor.CRC32 = le::getU32(b + 14);
    DataDescriptor.CompressedSize = le::getU32(b + 18);
    DataDescriptor.UncompressedSize = le::getU32(b + 22);
    FilenameLength = le::getS16(b + 26);
    ExtraFieldLength = le::getS16(b + 28);
}

void SZIPFileHeader::store(unsigned char* b) const
{
    le::putU32(b + 0, Sig);
    le::putU16(b + 4, VersionToExtract);
    le::putU16(b + 6, GeneralBitFlag);
    le::putU16(b + 8, static_cast<std::uint16_t>(CompressionMethod));
    le::putU16(b + 10, LastModFileTime);
    le::putU16(b + 12, LastModFileDate);
    le::putU32(b + 14, DataDescriptor.CRC32);
    le::putU32(b + 18, DataDescriptor.CompressedSize);
    le::putU32(b + 22, DataDescriptor.UncompressedSize);
    le::putU16(b + 26, static_cast<std::uint16_t>(FilenameLength));
    le::putU16(b + 28, static_cast<std::uint16_t>(ExtraFieldLength));
}

bool SZipFileEntry::operator<(const SZipFileEntry& other) const
{
    return compareLookupNames(simpleFileName, other.simpleFileName) < 0;
}

// ---- CZipReader ----

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : IReferenceCounted(1), Flags(0), File(file), IgnoreCase(ignoreCase), IgnorePaths(ignorePaths)
{
    if (!File)
        return;
    File->grab();
    readCentralDirectory();
    while (scanLocalHeader())
    {
    }
    if (FileList.size() > 1)
        core::heapsort(FileList.data(), static_cast<int>(FileList.size()));
}

CZipReader::CZipReader(const char* archiveName, bool ignoreCase, bool ignorePaths)
    : IReferenceCounted(1), Flags(0), File(nullptr), IgnoreCase(ignoreCase), IgnorePaths(ignorePaths)
{
    if (!archiveName)
        return;
    const char* indexName = nullptr;
    for (const auto& game : kGameArchives)
    {
        if (std::strstr(archiveName, game.archive))
        {
            indexName = game.index;
            break;
        }
    }
    // Only the game's archives come with an index; any other archive lists nothing.
    CReadFile* index = nullptr;
    if (indexName)
        index = new CReadFile(indexName, false);
    File = createReadFile(archiveName);
    if (!index)
        return;
    if (index->isOpen())
        readIndex(index);
    else
        os::Printer::log("Could not open archive index", indexName, ELL_ERROR);
    index->drop();
}

CZipReader::~CZipReader()
{
    if (File)
        File->drop();
}

void CZipReader::readIndex(IReadFile* index)
{
    unsigned char word[4];
    if (!readExactly(index, word, 4))
    {
        os::Printer::log(kDamagedIndex, index->getFileName(), ELL_ERROR);
        return;
    }
    const std::int32_t count = le::getS32(word);
    if (count < 0)
    {
        os::Printer::log(kDamagedIndex, index->getFileName(), ELL_ERROR);
        return;
    }
    // A record takes at least 50 bytes: the count cannot ask for more than the file holds.
    const long fitting = remainingIn(index) / 50;
    FileList.reserve(static_cast<std::size_t>(count < fitting ? count : fitting));

    char name[MAX_NAME_LENGTH + 1];
    for (std::int32_t i = 0; i < count; ++i)
    {
        SZipFileEntry entry;
        unsigned char header[SZIPFileHeader::STORED_SIZE];
        bool good = readExactly(index, word, 4) && readExactly(index, header, sizeof(header));
        if (good)
            entry.header.load(header);
        core::stringc* const fields[3] = {&entry.path, &entry.simpleFileName, &entry.zipFileName};
        for (int f = 0; good && f < 3; ++f)
        {
            good = readExactly(index, word, 4);
            const std::int32_t length = good ? le::getS32(word) : -1;
            good = length >= 0 && length <= MAX_NAME_LENGTH && length <= remainingIn(index) &&
                   readExactly(index, name, length);
            if (good)
                *fields[f] = nameFrom(name, length);
        }
        good = good && readExactly(index, word, 4);
        if (good)
        {
            entry.fileDataPosition = le::getS32(word);
            good = entry.fileDataPosition >= 0;
        }
        if (!good)
        {
            // The members read so far stay usable.
            os::Printer::log(kDamagedIndex, index->getFileName(), ELL_ERROR);
            return;
        }
        FileList.push_back(entry);
    }
}

void CZipReader::readCentralDirectory()
{
    const long start = File->getPos();
    const long size = File->getSize();
    // The end record closes the archive, followed only by its comment of up to 65535 bytes.
    const long tail = size < kEndRecordSize + 0xFFFF ? size : kEndRecordSize + 0xFFFF;
    if (tail < kEndRecordSize)
        return;
    std::vector<unsigned char, core::SAllocator<unsigned char>> bytes(static_cast<std::size_t>(tail));
    const bool tailRead = File->seek(size - tail, false) && readExactly(File, bytes.data(), tail);
    long at = tail - kEndRecordSize;
    for (; tailRead && at >= 0; --at)
    {
        if (le::getU32(&bytes[at]) == kEndRecordSignature &&
            at + kEndRecordSize + le::getU16(&bytes[at + 20]) <= tail)
            break;
    }
    bool zip64 = false;
    if (tailRead && at >= 0)
    {
        const unsigned char* end = &bytes[at];
        const long directorySize = static_cast<long>(le::getU32(end + 12));
        const std::uint32_t directoryOffset = le::getU32(end + 16);
        // A count of 0xFFFF alone is no sign: an archive may hold exactly that many members.
        zip64 = directorySize == 0xFFFFFFFFL || directoryOffset == 0xFFFFFFFFu ||
                (at >= 20 && le::getU32(end - 20) == kZip64LocatorSignature);
        // Where the directory really is tells how far the archive was moved from its start (an
        // archive behind other data keeps the offsets it was written with).
        const long endPosition = size - tail + at;
        const long directoryPosition = endPosition - directorySize;
        if (!zip64 && directoryPosition >= 0 && File->seek(directoryPosition, false))
        {
            const long shift = directoryPosition - static_cast<long>(directoryOffset);
            bytes.resize(static_cast<std::size_t>(directorySize));
            long p = 0;
            if (readExactly(File, bytes.data(), directorySize))
            {
                while (p + kDirectoryRecordSize <= directorySize && le::getU32(&bytes[p]) == kDirectorySignature)
                {
                    const unsigned char* r = &bytes[p];
                    SDirectoryRecord record;
                    record.crc = le::getU32(r + 16);
                    record.compressedSize = le::getU32(r + 20);
                    record.uncompressedSize = le::getU32(r + 24);
                    const std::uint32_t offset = le::getU32(r + 42);
                    // A zip64 record's values are in its extra field: it describes nothing here,
                    // and a streamed member that needs it is refused when the scan meets it.
                    if (record.compressedSize != 0xFFFFFFFFu && record.uncompressedSize != 0xFFFFFFFFu &&
                        offset != 0xFFFFFFFFu)
                    {
                        record.headerPosition = static_cast<long>(offset) + shift;
                        Directory.push_back(record);
                    }
                    p += kDirectoryRecordSize + le::getU16(r + 28) + le::getU16(r + 30) + le::getU16(r + 32);
                }
            }
        }
    }
    std::sort(Directory.begin(), Directory.end(),
              [](const SDirectoryRecord& a, const SDirectoryRecord& b) { return a.headerPosition < b.headerPosition; });
    File->seek(start, false);
}

const CZipReader::SDirectoryRecord* CZipReader::findDirectoryRecord(long headerPosition) const
{
    const auto found = std::lower_bound(
        Directory.begin(), Directory.end(), headerPosition,
        [](const SDirectoryRecord& record, long position) { return record.headerPosition < position; });
    return found != Directory.end() && found->headerPosition == headerPosition ? &*found : nullptr;
}

bool CZipReader::skipDataDescriptor(const SZIPFileHeader& header)
{
    // With or without its signature, and with 64-bit sizes when the local header had a zip64
    // field; in every form it repeats what the directory says.
    unsigned char bytes[24] = {};
    const long position = File->getPos();
    const long available = remainingIn(File) < 24 ? remainingIn(File) : 24;
    if (!readExactly(File, bytes, available))
        return false;
    const SZIPFileHeader::SDataDescriptor& d = header.DataDescriptor;
    auto describes = [&d](const unsigned char* b, bool wide) {
        if (le::getU32(b) != d.CRC32)
            return false;
        if (!wide)
            return le::getU32(b + 4) == d.CompressedSize && le::getU32(b + 8) == d.UncompressedSize;
        return le::getU32(b + 4) == d.CompressedSize && le::getU32(b + 8) == 0 &&
               le::getU32(b + 12) == d.UncompressedSize && le::getU32(b + 16) == 0;
    };
    const bool signature = le::getU32(bytes) == kDescriptorSignature;
    long length = 0;
    if (signature && available >= 16 && describes(bytes + 4, false))
        length = 16;
    else if (available >= 12 && describes(bytes, false))
        length = 12;
    else if (signature && available >= 24 && describes(bytes + 4, true))
        length = 24;
    return length && File->seek(position + length, false);
}

bool CZipReader::scanLocalHeader()
{
    const long headerPosition = File->getPos();
    unsigned char raw[SZIPFileHeader::STORED_SIZE];
    if (!readExactly(File, raw, sizeof(raw)))
        return false;
    SZipFileEntry entry;
    entry.header.load(raw);
    // The end of the members: the central directory, or whatever else follows them.
    if (entry.header.Sig != SZIPFileHeader::SIGNATURE)
        return false;

    const long nameLength = entry.header.FilenameLength;
    const long extraLength = entry.header.ExtraFieldLength;
    if (nameLength < 0 || nameLength > MAX_NAME_LENGTH || nameLength > remainingIn(File))
    {
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }
    char name[MAX_NAME_LENGTH + 1];
    if (!readExactly(File, name, nameLength))
    {
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }
    entry.zipFileName = nameFrom(name, nameLength);
    extractFilename(&entry);

    if (extraLength < 0 || extraLength > remainingIn(File) || (extraLength && !File->seek(extraLength, true)))
    {
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }

    SZIPFileHeader::SDataDescriptor& sizes = entry.header.DataDescriptor;
    const bool streamed = (entry.header.GeneralBitFlag & kStreamedFlag) != 0;
    if (streamed)
    {
        // A streamed member's local header holds no sizes (or wrong ones): only the central
        // directory tells where its data ends.
        const SDirectoryRecord* record = findDirectoryRecord(headerPosition);
        if (!record)
        {
            os::Printer::log("Streamed zip member without a central directory record", entry.zipFileName.c_str(),
                             ELL_ERROR);
            return false;
        }
        sizes.CRC32 = record->crc;
        sizes.CompressedSize = record->compressedSize;
        sizes.UncompressedSize = record->uncompressedSize;
    }
    else if (sizes.CompressedSize == 0xFFFFFFFFu || sizes.UncompressedSize == 0xFFFFFFFFu)
    {
        // The sizes are in a zip64 extra field.
        os::Printer::log(kZip64Archive, File->getFileName(), ELL_ERROR);
        return false;
    }

    const long dataPosition = File->getPos();
    const long compressedSize = static_cast<long>(sizes.CompressedSize);
    if (dataPosition < 0 || dataPosition > INT32_MAX)
    {
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }
    entry.fileDataPosition = static_cast<std::int32_t>(dataPosition);
    FileList.push_back(entry);
    if (compressedSize > remainingIn(File) || (compressedSize && !File->seek(compressedSize, true)))
    {
        // The archive ends inside this member: it is listed, opening it is refused, and nothing
        // follows it.
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }
    if (streamed && !skipDataDescriptor(entry.header))
    {
        // The member itself is whole; what follows it is not a member the scan can trust.
        os::Printer::log(kDamagedArchive, File->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

void CZipReader::extractFilename(SZipFileEntry* entry)
{
    if (entry->header.FilenameLength == 0)
        return;
    splitArchiveName(entry->zipFileName, entry->simpleFileName, entry->path, IgnoreCase, IgnorePaths);
}

void CZipReader::deletePathFromFilename(core::stringc& filename) { stripLookupPath(filename); }

int CZipReader::findFile(const char* filename)
{
    if (!filename)
        return -1;
    core::stringc key(filename);
    os::Printer::print("simpleFilename: %s", filename);
    if (IgnoreCase)
    {
        os::Printer::print("entry.simpleFileName.length(): %d", static_cast<int>(key.size()));
        lowerCaseASCII(key);
    }
    if (IgnorePaths)
        deletePathFromFilename(key);
    os::Printer::print("FileList.Length: %d", static_cast<int>(FileList.size()));
    return findLookupName(FileList, key);
}

const SZipFileEntry* CZipReader::getFileInfo(int index) const { return entryAt(FileList, index); }

IReadFile* CZipReader::openFile(const char* filename)
{
    const int index = findFile(filename);
    os::Printer::print("file index %d", index);
    if (index == -1)
        return nullptr;
    return openFile(index);
}

IReadFile* CZipReader::openFile(int index)
{
    os::Printer::print("CZipReader::openFile(s32 index)");
    const SZipFileEntry* entry = getFileInfo(index);
    // A game archive whose file did not open lists members it cannot read.
    if (!entry || !File)
        return nullptr;
    const SZIPFileHeader& header = entry->header;
    const char* name = entry->simpleFileName.c_str();
    if (header.GeneralBitFlag & kEncryptedFlag)
    {
        // Its bytes are ciphertext: no key, no member.
        os::Printer::log("Cannot read encrypted member", name, ELL_ERROR);
        return nullptr;
    }
    if (header.CompressionMethod != 0 && header.CompressionMethod != 8)
    {
        os::Printer::log("file has unsupported compression method.", name, ELL_ERROR);
        return nullptr;
    }
    // The member's data must lie whole in the archive: bytes past its end, or an archive that ends
    // inside it, are not the member's.
    const long dataPosition = entry->fileDataPosition;
    const SZIPFileHeader::SDataDescriptor& sizes = header.DataDescriptor;
    const long archiveSize = File->getSize();
    if (dataPosition < 0 || dataPosition > archiveSize ||
        static_cast<long>(sizes.CompressedSize) > archiveSize - dataPosition || !File->seek(dataPosition, false))
    {
        os::Printer::log(kMemberPastTheEnd, name, ELL_ERROR);
        return nullptr;
    }

    switch (header.CompressionMethod)
    {
    case 0:
    {
        const long size = static_cast<long>(sizes.UncompressedSize);
        if (sizes.UncompressedSize > sizes.CompressedSize)
        {
            // The window would run past the stored data into the next header.
            os::Printer::log("Stored zip member with two different sizes", name, ELL_ERROR);
            return nullptr;
        }
        // The window is not a copy: its bytes are checked once here, before anyone reads them.
        std::uint32_t crc = 0;
        if (!crcOfArchiveBytes(File, size, crc))
        {
            os::Printer::log(kMemberPastTheEnd, name, ELL_ERROR);
            return nullptr;
        }
        if (crc != sizes.CRC32)
        {
            os::Printer::log(kCrcMismatch, name, ELL_ERROR);
            return nullptr;
        }
        File->seek(dataPosition, false);
        return new CLimitReadFile(File, size, name, (Flags & FLAG_LOOKUP_NAME_AS_PATH) ? name : nullptr);
    }
    case 8:
    {
        const std::uint32_t uncompressedSize = sizes.UncompressedSize;
        const std::uint32_t compressedSize = sizes.CompressedSize;
        // No deflate stream expands further, and the archive holds every byte of this one (checked
        // above): the allocation is bounded by what the archive holds.
        if (uncompressedSize > static_cast<std::uint64_t>(compressedSize) * kMaxDeflateRatio)
        {
            os::Printer::log("Error decompressing", name, ELL_ERROR);
            return nullptr;
        }
        // An empty member still has its stream (at least its final block), and it is decoded
        // like any other: a header damaged to no bytes is not an empty file.
        char* output = new char[uncompressedSize ? uncompressedSize : 1];
        char* input = new char[compressedSize ? compressedSize : 1];
        if (!output || !input)
        {
            os::Printer::log("Not enough memory for decompressing", name, ELL_ERROR);
            delete[] output;
            delete[] input;
            return nullptr;
        }
        if (!readExactly(File, input, static_cast<long>(compressedSize)))
        {
            delete[] input;
            delete[] output;
            os::Printer::log(kMemberPastTheEnd, name, ELL_ERROR);
            return nullptr;
        }

        z_stream stream;
        std::memset(&stream, 0, sizeof(stream));
        stream.next_in = reinterpret_cast<Bytef*>(input);
        stream.avail_in = compressedSize;
        stream.next_out = reinterpret_cast<Bytef*>(output);
        stream.avail_out = uncompressedSize;
        // Raw deflate data: no zlib header.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        {
            delete[] input;
            os::Printer::log("Error decompressing", name, ELL_ERROR);
            delete[] output;
            return nullptr;
        }
        // The stream must end exactly where both sizes say: one that is damaged, cut short,
        // longer or shorter than its member does not give the member's bytes.
        const int result = inflate(&stream, Z_FINISH);
        const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
        inflateEnd(&stream);
        delete[] input;
        if (!whole)
        {
            os::Printer::log("Error decompressing", name, ELL_ERROR);
            delete[] output;
            return nullptr;
        }
        if (crc32(0L, reinterpret_cast<const Bytef*>(output), uncompressedSize) != sizes.CRC32)
        {
            os::Printer::log(kCrcMismatch, name, ELL_ERROR);
            delete[] output;
            return nullptr;
        }
        return createMemoryReadFile(output, uncompressedSize, entry->zipFileName.c_str(), true);
    }
    default:
        return nullptr;
    }
}

bool CZipReader::isValid(IReadFile* file)
{
    if (!file)
        return false;
    const long position = file->getPos();
    unsigned char signature[4] = {0, 0, 0, 0};
    bool read = file->seek(0, false) && file->read(signature, 4) == 4;
    file->seek(position, false);
    return read && le::getU32(signature) == SZIPFileHeader::SIGNATURE;
}

bool CZipReader::isValid(const char* filename)
{
    IReadFile* file = createReadFile(filename);
    if (!file)
        return false;
    const bool valid = isValid(file);
    file->drop();
    return valid;
}

// ---- CUnzipReadFile and CUnZipReader ----

CUnzipReadFile::CUnzipReadFile(const core::stringc& realName, const char* hashName)
    : CReadFile(realName.c_str(), false), CallFileName(hashName ? hashName : "")
{
}

CUnzipReadFile::~CUnzipReadFile() {}

CUnZipReader::CUnZipReader(IFileSystem* parent, const char* basename, bool ignoreCase, bool ignorePaths)
    : CZipReader(static_cast<IReadFile*>(nullptr), ignoreCase, ignorePaths), Parent(parent),
      Basename(basename ? basename : "")
{
    if (Basename.empty() || (Basename.back() != '/' && Basename.back() != '\\'))
        Basename.append("/");
}

CUnZipReader::~CUnZipReader() {}

IReadFile* CUnZipReader::openFile(const char* filename)
{
    if (!filename)
        return nullptr;
    return openedOrReleased(new CUnzipReadFile(Basename + filename, filename));
}

int CUnZipReader::findFile(const char* filename)
{
    IReadFile* file = openFile(filename);
    if (!file)
        return -1;
    file->drop();
    return 1;
}

// ---- index records ----

void WriteEntryToFile(SZipFileEntry entry)
{
    if (!writer)
        return;
    const core::stringc* const fields[3] = {&entry.path, &entry.simpleFileName, &entry.zipFileName};
    for (const core::stringc* field : fields)
    {
        // The readers refuse longer names; a record they would refuse is not written.
        if (field->size() > CZipReader::MAX_NAME_LENGTH)
        {
            os::Printer::log("Name too long for an archive index", field->c_str(), ELL_ERROR);
            return;
        }
    }
    const std::size_t namesLength = entry.path.size() + entry.simpleFileName.size() + entry.zipFileName.size();
    core::stringc record(4 + 30 + 12 + namesLength + 4, '\0');
    unsigned char* out = reinterpret_cast<unsigned char*>(record.data());
    le::putU32(out, static_cast<std::uint32_t>(42 + namesLength));
    entry.header.store(out + 4);
    std::size_t at = 34;
    for (const core::stringc* field : fields)
    {
        le::putU32(out + at, static_cast<std::uint32_t>(field->size()));
        std::memcpy(out + at + 4, field->data(), field->size());
        at += 4 + field->size();
    }
    le::putU32(out + at, static_cast<std::uint32_t>(entry.fileDataPosition));
    writer->write(record.data(), static_cast<unsigned int>(record.size()));
}

} // namespace io
} // namespace korin
