// The sound file system's zip directory reader over real archives: the engine's own zip writer and
// Python's zipfile module.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/CZipReader.h"
#include "src/libs/tamber/src/FileSystemInterface.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"
#include "tools/writers/ZipWriter.h"

using namespace tamber;
using tarn::test::ScratchFolder;
using tarn::test::TamberLogCapture;
using tarn::test::ZipMember;
using tarn::test::ZipWriter;

namespace
{

// Checks archives from two sides: a CZipReader built directly on the path shows counts, offsets
// and sizes, while Served goes through the FileSystemInterface singleton and shows the bytes a
// caller really gets.
class ZipReaderTest : public ::testing::Test
{
protected:
    // The file system is a single shared instance, so an archive or directory set by one test
    // would carry over into the next. TearDown runs before the fixture's members are destroyed, so
    // the instance goes before the scratch folder does.
    void TearDown() override { FileSystemInterface::DestroyInstance(); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.File(name);
        tarn::test::writeBytes(path, bytes);
        return path;
    }

    // The bytes the file system serves for a name, through the archive.
    std::string Served(const char* name)
    {
        FileInterface* file = FileSystemInterface::GetInstance()->OpenFile(name, TAMBER_FILE_MODE_RB);
        if (!file)
            return "<none>";
        std::string bytes(256, '\0');
        const std::int32_t got = file->Read(bytes.data(), 1, 256);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        FileSystemInterface::GetInstance()->CloseFile(file);
        return bytes;
    }

    ScratchFolder folder;
};

} // namespace

// The entries a/x.wav and b/x.wav differ only in their folder, so they fall together once paths
// are ignored: the count drops from 4 to 3 and the later entry wins, which shows in the size (6
// for "second", not 5 for "first").
TEST_F(ZipReaderTest, NamesFoldByCaseAndPathAsTheFlagsSay)
{
    ZipWriter zip;
    zip.addStored("Sounds/Shot.WAV", "shot");
    zip.addStored("a/x.wav", "first");
    zip.addStored("b/x.wav", "second");
    zip.addStored("top.wav", "top");
    const std::string path = Write("sounds.zip", zip.finish());

    struct Case
    {
        bool ignoreCase;
        bool ignorePaths;
        const char* name;
        bool found;
        std::int32_t size;
    };
    // With paths ignored, the folder is dropped from the requested name as well, with either kind
    // of slash: SFX/SHOT.WAV finds Sounds/Shot.WAV although the folders differ. With paths kept, a
    // bare shot.wav misses.
    const Case cases[] = {
        {true, true, "SFX/SHOT.WAV", true, 4},  {true, true, "sfx\\shot.wav", true, 4},
        {true, true, "shot.wav", true, 4},      {true, true, "x.wav", true, 6},
        {true, false, "sounds/shot.wav", true, 4}, {true, false, "Sounds/Shot.WAV", true, 4},
        {true, false, "shot.wav", false, 0},    {false, false, "Sounds/Shot.WAV", true, 4},
        {false, false, "sounds/shot.wav", false, 0}, {false, true, "Shot.WAV", true, 4},
        {false, true, "shot.wav", false, 0},    {false, false, "a/x.wav", true, 5},
        {true, true, "top.wav", true, 3},       {true, true, "missing.wav", false, 0},
    };
    for (const Case& c : cases)
    {
        CZipReader reader(path.c_str(), c.ignoreCase, c.ignorePaths);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.getFileCount(), c.ignorePaths ? 3 : 4);
        // A value no lookup would give, so that a miss can be shown to leave the caller's offset
        // untouched.
        std::int32_t offset = -7;
        std::int32_t size = -7;
        EXPECT_EQ(reader.getFileInfo(c.name, offset, size), c.found)
            << c.name << " case " << c.ignoreCase << " paths " << c.ignorePaths;
        if (c.found)
            EXPECT_EQ(size, c.size) << c.name;
        else
            EXPECT_EQ(offset, -7) << c.name;
    }
    // Offsets point at the stored bytes.
    CZipReader reader(path.c_str(), true, true);
    std::int32_t offset = 0;
    std::int32_t size = 0;
    ASSERT_TRUE(reader.getFileInfo("x.wav", offset, size));
    // Entries are indexed in the order they were added, so 2 is b/x.wav, the one that replaced
    // a/x.wav.
    EXPECT_EQ(static_cast<std::uint32_t>(offset), zip.written()[2].dataOffset);
}

// A deflated entry takes part in the count, but a lookup for it fails, since its bytes in the
// archive are not the sound data. The stored entry after it must still be found, so the scan has
// to step over the compressed data correctly.
TEST_F(ZipReaderTest, DeflatedEntriesAreCountedButNotAnswered)
{
    ZipWriter zip;
    zip.addDeflated("music.wav", std::string(500, 'm'));
    zip.addStored("shot.wav", "shot");
    const std::string path = Write("mixed.zip", zip.finish());
    // The same name with other content on disk, so the bytes served later tell which source they
    // came from.
    Write("music.wav", "disk");
    CZipReader reader(path.c_str(), true, true);
    EXPECT_EQ(reader.getFileCount(), 2);
    std::int32_t offset = 0;
    std::int32_t size = 0;
    EXPECT_FALSE(reader.getFileInfo("music.wav", offset, size));
    EXPECT_TRUE(reader.getFileInfo("shot.wav", offset, size));

    // Through the file system the deflated name falls through to the disk.
    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    ASSERT_EQ(fileSystem->SetArchive(path.c_str(), true, true, true), 0);
    ASSERT_EQ(fileSystem->PushDirectory(const_cast<char*>((folder.Path() + "/").c_str())), 0);
    EXPECT_EQ(Served("shot.wav"), "shot");
    EXPECT_EQ(Served("music.wav"), "disk");
}

TEST_F(ZipReaderTest, DamagedHeadersEndTheScanWithoutHarm)
{
    {
        // A name length of 40,000 reads as negative and does not fit the name buffer.
        ZipWriter zip;
        zip.addStored("first.wav", "one");
        ZipMember member;
        member.name = "second.wav";
        member.data = "two";
        member.nameLength = 40000;
        zip.add(member);
        zip.addStored("third.wav", "three");
        const std::string path = Write("long.zip", zip.finish());
        TamberLogCapture log;
        CZipReader reader(path.c_str(), true, true);
        // As a signed 16-bit value 40000 is -25536. The scan stops at that header, so third.wav is
        // lost too although its own bytes are intact; only first.wav counts.
        EXPECT_EQ(reader.getFileCount(), 1);
        EXPECT_TRUE(log.Contains("name length"));
    }
    {
        ZipWriter zip;
        ZipMember member;
        member.name = "big.wav";
        member.data = "two";
        // Still positive as a signed 16-bit value, so a test for negative lengths alone would not
        // stop it. This is the first entry, so nothing is listed.
        member.nameLength = 2000;
        zip.add(member);
        const std::string path = Write("big.zip", zip.finish());
        TamberLogCapture log;
        CZipReader reader(path.c_str(), true, true);
        EXPECT_EQ(reader.getFileCount(), 0);
    }
    {
        // Being open says only that the file could be opened, not that it holds an archive: these
        // 16 bytes open but yield no entries.
        const std::string path = Write("foreign.zip", "RIFF....WAVEfmt ");
        CZipReader reader(path.c_str(), true, true);
        EXPECT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.getFileCount(), 0);
    }
    {
        // A truncated archive keeps the entries read before the cut.
        ZipWriter zip;
        zip.addStored("one.wav", "1111");
        zip.addStored("two.wav", std::string(100, '2'));
        const std::string whole = zip.finish(false);
        // one.wav takes 30 + 7 + 4 = 41 bytes and two.wav 30 + 7 + 100 = 137, so 128 of 178 bytes
        // remain. The cut falls inside the second member's data, 50 bytes in, and leaves both
        // headers whole.
        const std::string path = Write("cut.zip", whole.substr(0, whole.size() - 50));
        CZipReader reader(path.c_str(), true, true);
        EXPECT_GE(reader.getFileCount(), 1);
        std::int32_t offset = 0;
        std::int32_t size = 0;
        EXPECT_TRUE(reader.getFileInfo("one.wav", offset, size));
    }
    {
        CZipReader reader(folder.File("absent.zip").c_str(), true, true);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(reader.getFileCount(), 0);
    }
}

TEST_F(ZipReaderTest, AnEntryTheArchiveDoesNotHoldWholeIsListedButNotServed)
{
    // Two members, 119 bytes in all, the second's sizes damaged. A compressed size of 0xFFFFFFD8
    // reads as a step of -40, back onto the second header itself; 21 runs one byte past the end;
    // 20 is the true size. The second entry is listed whatever its size says, and ends the scan;
    // only the true one is served: a window past the archive's end, or past the stored data, would
    // hand on bytes that are not the sound file's.
    struct Case
    {
        std::uint32_t compressedSize;
        std::uint32_t uncompressedSize;
        bool overflows; // the end of its data does not fit a 32-bit position
    };
    const std::string twos(20, '2');
    // The second member's data starts at 99. Adding 0x7FFFFFFF to that passes the signed 32-bit
    // limit, while 99 + 21 = 120 merely passes the 119 bytes of the file. In {20, 4000} the data
    // fits, but the two sizes of a stored entry disagree, which is also refused.
    const Case cases[] = {
        {0xFFFFFFD8u, 20, true}, {0x80000000u, 20, true}, {0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {0x7FFFFFFFu, 0x7FFFFFFFu, true}, {21, 21, false}, {21, 4000, false}, {20, 4000, false},
        {20, 20, false},
    };
    for (const Case& c : cases)
    {
        ZipWriter zip;
        zip.addStored("first.wav", std::string(20, '1'));
        ZipMember member;
        member.name = "second.wav";
        member.data = twos;
        member.compressedSize = c.compressedSize;
        member.uncompressedSize = c.uncompressedSize;
        zip.add(member);
        const std::string bytes = zip.finish(false);
        ASSERT_EQ(bytes.size(), 119u);
        const std::string path = Write("damaged.zip", bytes);
        const bool whole = c.compressedSize == 20 && c.uncompressedSize == 20;
        // The capture starts before the reader is built, so that it takes in whatever the scan
        // logs.
        TamberLogCapture log;
        CZipReader reader(path.c_str(), true, true);
        EXPECT_EQ(reader.getFileCount(), 2) << c.compressedSize;
        std::int32_t offset = 0;
        std::int32_t length = 0;
        EXPECT_TRUE(reader.getFileInfo("first.wav", offset, length)) << c.compressedSize;
        EXPECT_EQ(length, 20) << c.compressedSize;
        // The scan ends silently where the next header cannot be read; only a size that would
        // step backwards is logged.
        EXPECT_EQ(log.Contains("runs past the end of the archive; the scan ends"), c.overflows) << c.compressedSize;
        // Both outputs are reset because the lookup of first.wav filled them; a refused lookup
        // must leave them at -7.
        offset = -7;
        length = -7;
        EXPECT_EQ(reader.getFileInfo("second.wav", offset, length), whole) << c.compressedSize;
        // The first member ends at 30 + 9 + 20 = 59, and the second's header and name add 30 + 10,
        // which gives 99.
        EXPECT_EQ(offset, whole ? 99 : -7) << c.compressedSize;
        EXPECT_EQ(length, whole ? 20 : -7) << c.compressedSize;
        EXPECT_EQ(log.Contains("second.wav is not held whole by the archive"), !whole) << c.compressedSize;

        FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
        // The instance lives on through the loop, so the archive is set again in each round to
        // take up the newly written damaged.zip.
        ASSERT_EQ(fileSystem->SetArchive(path.c_str(), true, true, true), 0);
        EXPECT_EQ(Served("first.wav"), std::string(20, '1')) << c.compressedSize;
        EXPECT_EQ(Served("second.wav"), whole ? twos : "<none>") << c.compressedSize;
    }

    // A cut through the second member's data: both entries are listed, only the first served.
    ZipWriter zip;
    zip.addStored("one.wav", "1111");
    zip.addStored("two.wav", std::string(100, '2'));
    const std::string whole = zip.finish(false);
    // Of the 178 bytes 148 remain, which is 70 of the 100 data bytes of two.wav. Its header and
    // name are whole, so it is listed, but its data is not.
    const std::string path = Write("cut.zip", whole.substr(0, whole.size() - 30));
    CZipReader reader(path.c_str(), true, true);
    EXPECT_EQ(reader.getFileCount(), 2);
    std::int32_t offset = 0;
    std::int32_t size = 0;
    EXPECT_FALSE(reader.getFileInfo("two.wav", offset, size));
    ASSERT_EQ(FileSystemInterface::GetInstance()->SetArchive(path.c_str(), true, true, true), 0);
    EXPECT_EQ(Served("one.wav"), "1111");
    EXPECT_EQ(Served("two.wav"), "<none>");
}

TEST_F(ZipReaderTest, ReadsAnArchiveWrittenByPythonsZipfile)
{
    const std::string path = folder.File("python.zip");
    const std::string script = folder.File("make.py");
    {
        FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // The script is itself the format string, so a percent sign added to it would have to be
        // doubled. The doubled backslashes leave the escapes for Python to read. The extra field
        // puts 8 bytes between name and data, which the reader must skip to reach "line".
        std::fprintf(out,
                     "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "    z.writestr(zipfile.ZipInfo('sfx/Hit.wav'), b'hit-bytes')\n"
                     "    z.writestr('music/Theme.ogg', b'theme' * 50, compress_type=zipfile.ZIP_DEFLATED)\n"
                     "    info = zipfile.ZipInfo('voice/Line.wav')\n"
                     "    info.extra = b'\\x99\\x99\\x04\\x00abcd'\n"
                     "    z.writestr(info, b'line')\n");
        // Closing flushes the script to disk before python3 reads it.
        std::fclose(out);
    }
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string command = "python3 '" + script + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 is needed for this test (scripts/deps installs it)";

    CZipReader reader(path.c_str(), true, true);
    // The deflated theme counts as an entry here too, though the lookup below refuses it.
    EXPECT_EQ(reader.getFileCount(), 3);
    std::int32_t offset = 0;
    std::int32_t size = 0;
    EXPECT_FALSE(reader.getFileInfo("theme.ogg", offset, size));

    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    ASSERT_EQ(fileSystem->SetArchive(path.c_str(), true, true, true), 0);
    // Only the last part of the name has to match, without regard to case: the archive has no data
    // folder, yet data/voice/line.wav finds voice/Line.wav.
    EXPECT_EQ(Served("HIT.WAV"), "hit-bytes");
    EXPECT_EQ(Served("data/voice/line.wav"), "line");
    EXPECT_EQ(Served("theme.ogg"), "<none>");
}
