/*
 * Builds an archive front to back: addNewFile writes a local header, the name and the raw bytes at
 * once, and keeps a matching directory record in memory for close() to write after the last
 * member. Offset is the running position relative to Start, so an archive may begin partway into
 * its file. It gives each member's header offset and, at the end, the directory's own position.
 * After a failed write it must therefore still equal the place where the next byte will land.
 */
#include "engine/io/CZipWriter.h"

#include <boost/crc.hpp>

#include <ctime>

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/LittleEndian.h"

namespace korin {
namespace io {

namespace {
const std::uint32_t kLocalHeaderSignature = 0x04034B50;
const std::uint32_t kEndRecordSignature = 0x06054B50;
const std::uint32_t kLocalHeaderSize = 30;
const std::uint32_t kEndRecordSize = 22;
// Member counts are 16-bit fields of the format; longer names than the zip reader takes (or
// names that it would cut at a zero byte) would make members that the engine cannot open.
const std::size_t kMaxMembers = 0xFFFF;
const std::size_t kMaxNameLength = CZipReader::MAX_NAME_LENGTH;
// The local time now in the format's DOS fields: time = hours << 11 | minutes << 5 | seconds / 2,
// date = (year - 1980) << 9 | month << 5 | day; the format has no time before 1980.
void dosTimeNow(std::uint16_t& time, std::uint16_t& date)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Without a usable clock the stamp is midnight on 1 January 1980: (1 << 5) | 1 = 33 holds year
    // 0, month 1, day 1. All zero bits would name month 0 and day 0.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local) || local.tm_year < 80)
    {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    // 13:45:30 gives 26624 | 1440 | 15 = 28079; an odd second is rounded down.
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    // tm_year counts from 1900 and tm_mon from 0, hence the - 80 and + 1: 5 March 2024 gives (44
    // << 9) | (3 << 5) | 5 = 22629.
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}
} // namespace

// Writes each field at its fixed offset, so struct padding and host byte order do not matter. The
// buffer needs STORED_SIZE bytes: the last field starts at 42 and takes 4. The name is not part of
// it; close() writes that right after.
void SZIPCDFileHeader::store(unsigned char* b) const
{
    le::putU32(b + 0, Sig);
    le::putU16(b + 4, VersionMadeBy);
    le::putU16(b + 6, VersionToExtract);
    le::putU16(b + 8, GeneralBitFlag);
    le::putU16(b + 10, CompressionMethod);
    le::putU16(b + 12, LastModFileTime);
    le::putU16(b + 14, LastModFileDate);
    le::putU32(b + 16, CRC32);
    le::putU32(b + 20, CompressedSize);
    le::putU32(b + 24, UncompressedSize);
    le::putU16(b + 28, FilenameLength);
    le::putU16(b + 30, ExtraFieldLength);
    le::putU16(b + 32, FileCommentLength);
    le::putU16(b + 34, DiskNumberStart);
    le::putU16(b + 36, InternalFileAttributes);
    le::putU32(b + 38, ExternalFileAttributes);
    le::putU32(b + 42, RelativeOffsetOfLocalHeader);
}

CZipWriter::CZipWriter(IWriteFile* file)
    : IReferenceCounted(1), File(file), Offset(0), CentralDirectorySize(0), Closed(false),
      Start(file ? file->getPos() : 0)
{
}

CZipWriter::~CZipWriter() { close(); }

bool CZipWriter::writeAll(const void* data, std::size_t size, std::uint64_t* written)
{
    // An empty block succeeds without touching the pointer, which lets a member of size 0 come
    // with null data.
    if (size == 0)
        return true;
    // A short write still adds its partial count, so the caller knows how many stray bytes lie in
    // the file.
    const unsigned int count = File->write(data, static_cast<unsigned int>(size));
    if (written)
        *written += count;
    return count == size;
}

bool CZipWriter::addNewFile(const core::stringc& name, const void* data, std::uint32_t size)
{
    if (!File || Closed || (size && !data))
        return false;
    if (Blocked)
    {
        os::Printer::log("Zip archive takes no member after one it could not write", name.c_str(), ELL_ERROR);
        return false;
    }
    // The format cannot hold more members, longer names or an archive past 4 GB.
    const std::uint64_t end = static_cast<std::uint64_t>(Offset) + kLocalHeaderSize + name.size() + size;
    // The sums are 64-bit so that they cannot wrap before the comparison. A first member "a.txt"
    // of 10 bytes gives end = 30 + 5 + 10 = 45 and directory = 46 + 5 = 51; with the end record
    // the archive would take 118 bytes. Checking the finished size here keeps room for close().
    const std::uint64_t directory =
        static_cast<std::uint64_t>(CentralDirectorySize) + SZIPCDFileHeader::STORED_SIZE + name.size();
    if (CentralDirectory.size() >= kMaxMembers || name.size() > kMaxNameLength ||
        name.find('\0') != core::stringc::npos ||
        end + directory + kEndRecordSize > 0xFFFFFFFFu)
    {
        os::Printer::log("Zip archive cannot hold the member", name.c_str(), ELL_ERROR);
        return false;
    }

    boost::crc_32_type crc;
    crc.process_bytes(data, size);

    // One record feeds both headers, so the local header and the directory cannot disagree. Size
    // and checksum are known before anything is written, so no data descriptor is needed.
    SZIPCDFileHeader entry;
    dosTimeNow(entry.LastModFileTime, entry.LastModFileDate);
    entry.CRC32 = crc.checksum();
    entry.CompressedSize = size;
    entry.UncompressedSize = size;
    entry.FilenameLength = static_cast<std::uint16_t>(name.size());
    entry.RelativeOffsetOfLocalHeader = Offset;

    unsigned char local[kLocalHeaderSize] = {};
    le::putU32(local + 0, kLocalHeaderSignature);
    le::putU16(local + 4, entry.VersionToExtract);
    le::putU16(local + 6, entry.GeneralBitFlag);
    le::putU16(local + 8, 0);
    le::putU16(local + 10, entry.LastModFileTime);
    le::putU16(local + 12, entry.LastModFileDate);
    le::putU32(local + 14, entry.CRC32);
    le::putU32(local + 18, size);
    le::putU32(local + 22, size);
    le::putU16(local + 26, entry.FilenameLength);
    le::putU16(local + 28, 0);
    std::uint64_t written = 0;
    if (!(writeAll(local, sizeof(local), &written) && writeAll(name.data(), name.size(), &written) &&
          writeAll(data, size, &written)))
    {
        // The member gets no directory record. Its bytes are written over by what comes next
        // when the file can go back; otherwise they stay, the offsets count them and the
        // archive ends with the members before it.
        os::Printer::log("Could not write zip member", name.c_str(), ELL_ERROR);
        // Offset has not moved yet, so seeking to Start + Offset puts the next member, or the
        // directory, over the partial bytes. With nothing written there is nothing to go back
        // over.
        if (written && !File->seek(Start + static_cast<long>(Offset), false))
        {
            Offset = static_cast<std::uint32_t>(Offset + written);
            Blocked = true;
        }
        return false;
    }
    // Reached once all the member's bytes are out. The two lists grow together, because close()
    // pairs record i with name i.
    CentralDirectory.push_back(entry);
    Names.push_back(name);
    CentralDirectorySize += static_cast<std::uint32_t>(name.size()) + SZIPCDFileHeader::STORED_SIZE;
    Offset = static_cast<std::uint32_t>(end);
    return true;
}

bool CZipWriter::addNewFile(const core::stringc& name, IReadFile* file)
{
    if (!file)
        return false;
    const long size = file->getSize() - file->getPos();
    if (size <= 0)
        return addNewFile(name, nullptr, 0);
    if (size > 0xFFFFFFFFL)
    {
        os::Printer::log("Zip archive cannot hold the member", name.c_str(), ELL_ERROR);
        return false;
    }
    // The rest of the file is loaded in one piece because the checksum goes into the header, ahead
    // of the data.
    char* buffer = new char[static_cast<std::size_t>(size)];
    if (!buffer)
    {
        os::Printer::log("Not enough memory for the zip member", name.c_str(), ELL_ERROR);
        return false;
    }
    bool added = false;
    // A file that gives fewer bytes than it claims is not stored as a member padded with zeros.
    if (file->read(buffer, static_cast<unsigned int>(size)) == size)
        added = addNewFile(name, buffer, static_cast<std::uint32_t>(size));
    else
        os::Printer::log("Could not read the zip member", name.c_str(), ELL_ERROR);
    delete[] buffer;
    return added;
}

void CZipWriter::close()
{
    if (Closed || !File)
        return;
    // Set before writing, so that the destructor does not write a second directory after an
    // explicit close(), and later members are refused.
    Closed = true;
    for (std::size_t i = 0; i < CentralDirectory.size(); ++i)
    {
        unsigned char record[SZIPCDFileHeader::STORED_SIZE];
        CentralDirectory[i].store(record);
        writeAll(record, sizeof(record));
        writeAll(Names[i].data(), Names[i].size());
    }
    unsigned char end[kEndRecordSize] = {};
    le::putU32(end + 0, kEndRecordSignature);
    // The count goes in twice, for this disk and for the whole archive, as there is a single disk.
    // The disk numbers and comment length stay zero from the initializer.
    le::putU16(end + 8, static_cast<std::uint16_t>(CentralDirectory.size()));
    le::putU16(end + 10, static_cast<std::uint16_t>(CentralDirectory.size()));
    le::putU32(end + 12, CentralDirectorySize);
    // The directory starts where the member data ended, counted from Start like the header
    // offsets.
    le::putU32(end + 16, Offset);
    if (!writeAll(end, sizeof(end)))
        os::Printer::log("Could not write zip central directory", ELL_ERROR);
    File->flush();
}

} // namespace io
} // namespace korin
