/*
 * Checks the archives CZipWriter produces in two ways: byte by byte at fixed offsets, and by
 * opening them again with CZipReader. Most tests pass a lambda to written(), which fills a writer
 * over a memory file, drops the writer and hands back the bytes; u16At and u32At then pick header
 * fields out of them. The offsets follow from fixed record sizes: 30 bytes plus the name for a
 * local header, 46 plus the name for a directory record, 22 for the end record. The failure test
 * drives a FailingWriteFile directly, and the last test goes through a file on disk.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <ctime>
#include <string>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "tests/engine/io/AppFolder.h"
#include "tests/support/RecordingLogger.h"

using namespace korin::io;
using tarn::test::readAll;

namespace {

// Puts four bytes together, lowest first. The step through unsigned char matters because a plain
// char may be signed: 0xC3 would then widen to 0xFFFFFFC3 and swamp the bytes above it. The range
// is not checked, so at + 3 has to lie inside the string.
std::uint32_t u32At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

// Both bytes are promoted to int before they are joined, so the outer cast only narrows a value
// that already fits: 0x50 followed by 0x4B gives 0x4B50.
std::uint16_t u16At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The DOS time and date fields of a local time.
std::pair<std::uint16_t, std::uint16_t> dosFields(std::time_t when)
{
    std::tm t{};
    localtime_r(&when, &t);
    // Seconds are kept in steps of two, and the year counts from 1980 while tm_year counts from
    // 1900. 13:45:30 gives 13 * 2048 + 45 * 32 + 15 = 28079; 5 March 2024 gives 44 * 512 + 3 * 32
    // + 5 = 22629.
    return {static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2)),
            static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday)};
}

// A memory write file whose writes fail from the `failing`th call on, each writing only half of
// its bytes; `failures` calls fail before writes work again.
class FailingWriteFile : public CMemoryWriteFile
{
public:
    FailingWriteFile(int failing, int failures, bool seekable) : Failing(failing), Failures(failures), Seekable(seekable) {}
    unsigned int write(const void* buffer, unsigned int size) override
    {
        ++Calls;
        // Calls has already been raised, so the first call is number 1. With Failing 6 and
        // Failures 1 only the sixth call is cut short, and 13 bytes shrink to 6.
        if (Calls >= Failing && Calls < Failing + Failures)
            return CMemoryWriteFile::write(buffer, size / 2);
        return CMemoryWriteFile::write(buffer, size);
    }
    bool seek(long position, bool relative = false) override
    {
        // When Seekable is false the base seek is not reached, so the position stays where it was
        // and the caller gets false.
        return Seekable && CMemoryWriteFile::seek(position, relative);
    }
    std::string bytes() { return std::string(static_cast<const char*>(getBuffer()), getBufferSize()); }

    int Calls = 0;
    int Failing;
    int Failures;
    bool Seekable;
};

// Runs a writer over a memory file and returns what it wrote once it is gone.
template <class Fill>
std::string written(Fill fill)
{
    CMemoryWriteFile file(0);
    CZipWriter* writer = new CZipWriter(&file);
    fill(*writer);
    // The buffer is read only after this drop, so that it also holds what the writer adds when it
    // finishes. The file is a local of this function and outlives the writer.
    writer->drop();
    return std::string(static_cast<const char*>(file.getBuffer()), file.getBufferSize());
}

} // namespace

TEST(ZipWriter, OneMemberGivesTheExactArchive)
{
    // The clock may tick over to the next two-second step while the archive is written, so the
    // stamp is compared with the times taken on both sides of the call.
    const std::pair<std::uint16_t, std::uint16_t> before = dosFields(std::time(nullptr));
    const std::string bytes = written([](CZipWriter& w) { EXPECT_TRUE(w.addNewFile("a.txt", "abc", 3)); });
    const std::pair<std::uint16_t, std::uint16_t> after = dosFields(std::time(nullptr));
    // 30 + 5 + 3 for the local header, name and data, 46 + 5 for the directory record and 22 for
    // the end record. This is an ASSERT because the fixed offsets below are only readable in a
    // string of this length.
    ASSERT_EQ(bytes.size(), 111u);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));

    // Local header at 0, name at 30, data at 35.
    EXPECT_EQ(u32At(bytes, 0), 0x04034B50u);
    EXPECT_EQ(u16At(bytes, 4), 10);
    EXPECT_EQ(u16At(bytes, 6), 0);
    EXPECT_EQ(u16At(bytes, 8), 0);
    // The time of writing, in both headers.
    const std::pair<std::uint16_t, std::uint16_t> stamp{u16At(bytes, 10), u16At(bytes, 12)};
    EXPECT_TRUE(stamp == before || stamp == after) << stamp.first << " " << stamp.second;
    EXPECT_NE(stamp.second, 0);
    // Time and date sit two bytes further on than in the local header, since the directory record
    // has a second version field before them.
    EXPECT_EQ(u16At(bytes, 38 + 12), stamp.first);
    EXPECT_EQ(u16At(bytes, 38 + 14), stamp.second);
    EXPECT_EQ(u32At(bytes, 14), crc);
    EXPECT_EQ(u32At(bytes, 18), 3u);
    EXPECT_EQ(u32At(bytes, 22), 3u);
    EXPECT_EQ(u16At(bytes, 26), 5);
    EXPECT_EQ(u16At(bytes, 28), 0);
    EXPECT_EQ(bytes.substr(30, 5), "a.txt");
    EXPECT_EQ(bytes.substr(35, 3), "abc");

    // Central-directory header at 38, its name at 84.
    EXPECT_EQ(u32At(bytes, 38), 0x02014B50u);
    EXPECT_EQ(u16At(bytes, 38 + 4), 10);
    EXPECT_EQ(u16At(bytes, 38 + 6), 10);
    EXPECT_EQ(u16At(bytes, 38 + 8), 0);
    EXPECT_EQ(u16At(bytes, 38 + 10), 0);
    EXPECT_EQ(u32At(bytes, 38 + 16), crc);
    EXPECT_EQ(u32At(bytes, 38 + 20), 3u);
    EXPECT_EQ(u32At(bytes, 38 + 24), 3u);
    EXPECT_EQ(u16At(bytes, 38 + 28), 5);
    for (std::size_t at : {30u, 32u, 34u, 36u})
        EXPECT_EQ(u16At(bytes, 38 + at), 0) << at;
    EXPECT_EQ(u32At(bytes, 38 + 38), 0u);
    EXPECT_EQ(u32At(bytes, 38 + 42), 0u);
    EXPECT_EQ(bytes.substr(84, 5), "a.txt");

    // End record at 89.
    EXPECT_EQ(u32At(bytes, 89), 0x06054B50u);
    EXPECT_EQ(u16At(bytes, 89 + 4), 0);
    EXPECT_EQ(u16At(bytes, 89 + 6), 0);
    EXPECT_EQ(u16At(bytes, 89 + 8), 1);
    EXPECT_EQ(u16At(bytes, 89 + 10), 1);
    // The directory is one record of 46 + 5 = 51 bytes, and it starts at 38, right behind the
    // member's data.
    EXPECT_EQ(u32At(bytes, 89 + 12), 51u);
    EXPECT_EQ(u32At(bytes, 89 + 16), 38u);
    EXPECT_EQ(u16At(bytes, 89 + 20), 0);
}

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone)
{
    const std::string bytes = written([](CZipWriter&) {});
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(u32At(bytes, 0), 0x06054B50u);
    EXPECT_EQ(u16At(bytes, 8), 0);
    EXPECT_EQ(u32At(bytes, 12), 0u);
    EXPECT_EQ(u32At(bytes, 16), 0u);
}

TEST(ZipWriter, OffsetsAndCrcOfSeveralMembers)
{
    // The middle member has no data and a null pointer, so its neighbours show whether an empty
    // member still takes up exactly its header and name.
    const std::string bytes = written([](CZipWriter& w) {
        w.addNewFile("first.bin", "12345", 5);
        w.addNewFile("empty", nullptr, 0);
        w.addNewFile("third", "x", 1);
    });
    // Second local header at 30 + 9 + 5; third at that + 30 + 5 + 0.
    EXPECT_EQ(u32At(bytes, 44), 0x04034B50u);
    EXPECT_EQ(u32At(bytes, 44 + 14), 0u); // a member without bytes has CRC 0 and sizes 0
    EXPECT_EQ(u32At(bytes, 44 + 18), 0u);
    EXPECT_EQ(u32At(bytes, 79), 0x04034B50u);
    // The directory starts at 115, so its records are at 115, 170 and 221 and the end record is at
    // 272. Each record is as long as 46 plus its own name, which is why the steps differ.
    const std::size_t directory = 79 + 30 + 5 + 1;
    EXPECT_EQ(u32At(bytes, directory), 0x02014B50u);
    EXPECT_EQ(u32At(bytes, directory + 42), 0u);
    const std::size_t second = directory + 46 + 9;
    EXPECT_EQ(u32At(bytes, second + 42), 44u);
    const std::size_t third = second + 46 + 5;
    EXPECT_EQ(u32At(bytes, third + 42), 79u);
    const std::size_t end = third + 46 + 5;
    EXPECT_EQ(u32At(bytes, end), 0x06054B50u);
    EXPECT_EQ(u16At(bytes, end + 10), 3);
    EXPECT_EQ(u32At(bytes, end + 12), static_cast<std::uint32_t>(end - directory));
    EXPECT_EQ(u32At(bytes, end + 16), static_cast<std::uint32_t>(directory));
    EXPECT_EQ(bytes.size(), end + 22);
}

TEST(ZipWriter, ArchiveReadsBackThroughTheScan)
{
    std::string big(5000, '\0');
    // Since 7 and 256 share no factor, the pattern runs through all 256 byte values, zeros
    // included, before it repeats. Code that stopped at a zero byte would lose data here.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::string bytes = written([&big](CZipWriter& w) {
        w.addNewFile("dir/Big.bin", big.data(), static_cast<std::uint32_t>(big.size()));
        w.addNewFile("small.txt", "small", 5);
        // A member taken from a read file: the bytes from its position to its end.
        CMemoryReadFile source(const_cast<char*>("--from a file"), 13, "src", false);
        // Skips the two dashes, leaving the 11 bytes that are expected back further down.
        source.seek(2);
        EXPECT_TRUE(w.addNewFile("from.txt", &source));
    });
    CMemoryReadFile archive(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "w.zip", false);
    CZipReader* reader = new CZipReader(&archive, true, true);
    ASSERT_EQ(reader->getFileCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader->getFileInfo(i)->header.CompressionMethod, 0);
    // The member was stored as dir/Big.bin, so finding it under this name takes a lookup that
    // ignores both the case and the folder.
    IReadFile* file = reader->openFile("big.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), big);
    file->drop();
    file = reader->openFile("from.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "from a file");
    file->drop();
    reader->drop();
}

// Pins the limit from both sides: 1023 characters are accepted, 1024 are not. A length of 65536
// would wrap to 0 in the 16-bit name length field, and a name with a zero byte inside would end
// early when read as a C string.
TEST(ZipWriter, RefusesNamesTheReaderCannotRead)
{
    tarn::test::ScopedGlobalLogger log;
    const korin::core::stringc longest(1023, 'n');
    const std::string bytes = written([&longest](CZipWriter& w) {
        EXPECT_FALSE(w.addNewFile(korin::core::stringc(1024, 'n'), "x", 1));
        EXPECT_FALSE(w.addNewFile(korin::core::stringc(65536, 'n'), "x", 1));
        EXPECT_FALSE(w.addNewFile(korin::core::stringc("a\0b", 3), "x", 1));
        EXPECT_TRUE(w.addNewFile(longest, "y", 1));
    });
    EXPECT_TRUE(log.logger().contains("Zip archive cannot hold the member"));
    // Only the accepted member counts towards this sum, so a refused name must not leave a single
    // byte behind.
    EXPECT_EQ(bytes.size(), 30u + 1023 + 1 + 46 + 1023 + 22);
    CMemoryReadFile archive(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "w.zip", false);
    CZipReader* reader = new CZipReader(&archive, false, false);
    ASSERT_EQ(reader->getFileCount(), 1);
    IReadFile* file = reader->openFile(longest.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "y");
    file->drop();
    reader->drop();
}

// Names are written byte for byte with general-purpose flags 0, whatever bytes they hold.
TEST(ZipWriter, EveryNameIsWrittenWithFlagsZero)
{
    const std::string bytes = written([](CZipWriter& w) {
        w.addNewFile("plain.txt", "a", 1);
        // The name is 9 bytes long although it shows as 7 characters in UTF-8, and the offsets
        // below count bytes. The second local header is at 40 and the directory at 80.
        w.addNewFile("\xC3\xA9t\xC3\xA9.txt", "b", 1);
    });
    const std::size_t second = 30 + 9 + 1;
    EXPECT_EQ(u16At(bytes, 6), 0);
    EXPECT_EQ(u16At(bytes, second + 6), 0);
    EXPECT_EQ(bytes.substr(second + 30, 9), "\xC3\xA9t\xC3\xA9.txt");
    const std::size_t directory = second + 30 + 9 + 1;
    EXPECT_EQ(u16At(bytes, directory + 8), 0);
    EXPECT_EQ(u16At(bytes, directory + 46 + 9 + 8), 0);
}

// Runs the same failure on a file that can seek and on one that cannot. The first has to recover
// and take the next member; the second has to refuse it, and still end with a valid directory of
// the members that succeeded.
TEST(ZipWriter, AFailedMemberLeavesNoDirectoryRecord)
{
    for (bool seekable : {true, false})
    {
        // Each member takes three writes (header, name, data); the second member's data fails.
        FailingWriteFile file(6, 1, seekable);
        // Created anew in each pass, so that a message logged in the first cannot satisfy a check
        // in the second.
        tarn::test::ScopedGlobalLogger log;
        CZipWriter* writer = new CZipWriter(&file);
        EXPECT_TRUE(writer->addNewFile("one.txt", "first", 5));
        EXPECT_FALSE(writer->addNewFile("two.txt", "second member", 13));
        // Where the failed bytes stay, no later member is taken: a reader would not find it.
        EXPECT_EQ(writer->addNewFile("three.txt", "third", 5), seekable);
        writer->drop();
        EXPECT_TRUE(log.logger().contains("Could not write zip member: two.txt")) << seekable;
        EXPECT_EQ(log.logger().contains("Zip archive takes no member after one it could not write: three.txt"),
                  !seekable);

        const std::string bytes = file.bytes();
        // The end record is the last thing in the archive and carries no comment, so it is found
        // by counting 22 bytes back.
        const std::size_t end = bytes.size() - 22;
        ASSERT_EQ(u32At(bytes, end), 0x06054B50u) << seekable;
        EXPECT_EQ(u16At(bytes, end + 10), seekable ? 2 : 1) << seekable;
        // The directory's offsets match the bytes, whether the failed bytes stayed or not.
        const std::uint32_t directory = u32At(bytes, end + 16);
        EXPECT_EQ(u32At(bytes, directory), 0x02014B50u) << seekable;
        // The directory has to stop exactly where the end record begins.
        EXPECT_EQ(directory + u32At(bytes, end + 12), end) << seekable;
        if (seekable)
        {
            // Steps over the record of one.txt, 46 bytes and a 7-byte name. The record after it
            // must be three.txt, with nothing left of two.txt in between.
            const std::size_t second = directory + 46 + 7;
            EXPECT_EQ(bytes.substr(second + 46, 9), "three.txt");
            const std::uint32_t third = u32At(bytes, second + 42);
            EXPECT_EQ(u32At(bytes, third), 0x04034B50u);
            EXPECT_EQ(bytes.substr(third + 30, 9), "three.txt");
        }
        // Every member the writer reported as added is found whole. (Where the failed member's
        // bytes stayed, the reader's walk over the local headers still meets them.)
        CMemoryReadFile archive(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "w.zip", false);
        CZipReader* reader = new CZipReader(&archive, true, true);
        if (seekable)
        {
            EXPECT_EQ(reader->findFile("two.txt"), -1);
        }
        for (const auto& [name, text] : {std::pair<const char*, const char*>{"one.txt", "first"}, {"three.txt", "third"}})
        {
            // The conversion to std::string makes this compare the text and not the two pointers.
            if (!seekable && std::string(name) == "three.txt")
            {
                EXPECT_EQ(reader->findFile(name), -1);
                continue;
            }
            IReadFile* member = reader->openFile(name);
            ASSERT_NE(member, nullptr) << name << seekable;
            EXPECT_EQ(readAll(member), text);
            member->drop();
        }
        reader->drop();
    }
}

TEST(ZipWriter, WritesToADiskFile)
{
    tarn::test::AppFolder app;
    IWriteFile* file = createWriteFile("out.zip", false);
    ASSERT_NE(file, nullptr);
    CZipWriter* writer = new CZipWriter(file);
    writer->addNewFile("a.txt", "abc", 3);
    // The writer goes first because it still needs the file to finish the archive. The test then
    // gives up its own hold on the file before reading it back; the 111 bytes are those of the
    // one-member archive above.
    writer->drop();
    file->drop();
    EXPECT_EQ(app.read("out.zip").size(), 111u);
    EXPECT_TRUE(CZipReader::isValid("out.zip"));
    EXPECT_FALSE(CZipReader::isValid("missing.zip"));
}
