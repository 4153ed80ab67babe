#include <gtest/gtest.h>

#include <zlib.h>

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

std::uint32_t u32At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

std::uint16_t u16At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Runs a writer over a memory file and returns what it wrote once it is gone.
template <class Fill>
std::string written(Fill fill)
{
    CMemoryWriteFile file(0);
    CZipWriter* writer = new CZipWriter(&file);
    fill(*writer);
    writer->drop();
    return std::string(static_cast<const char*>(file.getBuffer()), file.getBufferSize());
}

} // namespace

TEST(ZipWriter, OneMemberGivesTheExactArchive)
{
    const std::string bytes = written([](CZipWriter& w) { EXPECT_TRUE(w.addNewFile("a.txt", "abc", 3)); });
    ASSERT_EQ(bytes.size(), 111u);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));

    // Local header at 0, name at 30, data at 35.
    EXPECT_EQ(u32At(bytes, 0), 0x04034B50u);
    EXPECT_EQ(u16At(bytes, 4), 10);
    EXPECT_EQ(u16At(bytes, 6), 0);
    EXPECT_EQ(u16At(bytes, 8), 0);
    EXPECT_EQ(u16At(bytes, 10), 0);
    EXPECT_EQ(u16At(bytes, 12), 0);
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
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::string bytes = written([&big](CZipWriter& w) {
        w.addNewFile("dir/Big.bin", big.data(), static_cast<std::uint32_t>(big.size()));
        w.addNewFile("small.txt", "small", 5);
        // A member taken from a read file: the bytes from its position to its end.
        CMemoryReadFile source(const_cast<char*>("--from a file"), 13, "src", false);
        source.seek(2);
        EXPECT_TRUE(w.addNewFile("from.txt", &source));
    });
    CMemoryReadFile archive(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), "w.zip", false);
    CZipReader* reader = new CZipReader(&archive, true, true);
    ASSERT_EQ(reader->getFileCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader->getFileInfo(i)->header.CompressionMethod, 0);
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

TEST(ZipWriter, RefusesWhatTheFormatCannotHold)
{
    tarn::test::ScopedGlobalLogger log;
    const std::string bytes = written([](CZipWriter& w) {
        const korin::core::stringc longName(65536, 'n');
        EXPECT_FALSE(w.addNewFile(longName, "x", 1));
        EXPECT_TRUE(w.addNewFile(korin::core::stringc(65535, 'n'), "x", 1));
    });
    EXPECT_TRUE(log.logger().contains("Zip archive cannot hold the member"));
    EXPECT_EQ(bytes.size(), 30u + 65535 + 1 + 46 + 65535 + 22);
}

TEST(ZipWriter, WritesToADiskFile)
{
    tarn::test::AppFolder app;
    IWriteFile* file = createWriteFile("out.zip", false);
    ASSERT_NE(file, nullptr);
    CZipWriter* writer = new CZipWriter(file);
    writer->addNewFile("a.txt", "abc", 3);
    writer->drop();
    file->drop();
    EXPECT_EQ(app.read("out.zip").size(), 111u);
    EXPECT_TRUE(CZipReader::isValid("out.zip"));
    EXPECT_FALSE(CZipReader::isValid("missing.zip"));
}
