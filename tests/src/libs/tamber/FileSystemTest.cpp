// The sound file system: directory stack, disk and archive resolution, archive entry windows and
// the stdio I/O table.

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/FileSystemInterface.h"
#include "src/libs/tamber/src/FileSystemStdio.h"
#include "src/libs/tamber/src/TamberMemory.h"
#include "tests/src/libs/tamber/TamberTestSupport.h"

using namespace tamber;
using tarn::test::Bytes;
using tarn::test::ScratchFolder;
using tarn::test::TamberLogCapture;
using tarn::test::WriteBytesToFile;

namespace
{

// Each file holds one byte that names its place, so reading a single byte tells which path a name
// resolved to. The file sfxshot.wav exists to be hit when "sfx" and "shot.wav" are joined without
// a slash.
class SoundFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileSystem = FileSystemInterface::GetInstance();
        ASSERT_NE(fileSystem, nullptr);
        std::filesystem::create_directories(folder.File("sfx"));
        std::filesystem::create_directories(folder.File("music"));
        ASSERT_TRUE(WriteBytesToFile(folder.File("sfx/shot.wav"), Bytes{'S'}));
        ASSERT_TRUE(WriteBytesToFile(folder.File("sfxshot.wav"), Bytes{'C'}));
        ASSERT_TRUE(WriteBytesToFile(folder.File("music/shot.wav"), Bytes{'M'}));
    }
    // Dropping the singleton discards the directories and the archive a test has set, so the next
    // test starts from a new instance.
    void TearDown() override { FileSystemInterface::DestroyInstance(); }

    // The first byte of the file the name resolves to, or 0 when nothing opens.
    char FirstByte(const char* name)
    {
        FileInterface* file = fileSystem->OpenFile(name, TAMBER_FILE_MODE_RB);
        if (!file)
            return 0;
        char byte = 0;
        // A file that opens but yields no byte gives '?', which keeps it apart from the 0 of a
        // file that did not open.
        if (file->Read(&byte, 1, 1) != 1)
            byte = '?';
        EXPECT_EQ(fileSystem->CloseFile(file), 0);
        return byte;
    }

    ScratchFolder folder;
    FileSystemInterface* fileSystem = nullptr;
};

} // namespace

TEST_F(SoundFileSystem, ThePushedDirectoryIsPrefixedWithoutASeparator)
{
    ASSERT_EQ(fileSystem->PushDirectory((folder.Path() + "/sfx/").c_str()), 0);
    EXPECT_EQ(FirstByte("shot.wav"), 'S');
    ASSERT_EQ(fileSystem->PopDirectory(), 0);

    // The first directory was popped, so this push alone decides the prefix. The missing final
    // slash changes the result from 'S' to 'C', which makes the slash the caller's duty.
    ASSERT_EQ(fileSystem->PushDirectory((folder.Path() + "/sfx").c_str()), 0);
    EXPECT_EQ(FirstByte("shot.wav"), 'C') << "sfx + shot.wav is sfxshot.wav";
}

// Both directories hold a shot.wav, so the byte shows which one won. Popping the newer directory
// brings the older one back into effect.
TEST_F(SoundFileSystem, OnlyTheMostRecentDirectoryCounts)
{
    ASSERT_EQ(fileSystem->PushDirectory((folder.Path() + "/sfx/").c_str()), 0);
    ASSERT_EQ(fileSystem->PushDirectory((folder.Path() + "/music/").c_str()), 0);
    EXPECT_EQ(FirstByte("shot.wav"), 'M');
    EXPECT_EQ(fileSystem->PopDirectory(), 0);
    EXPECT_EQ(FirstByte("shot.wav"), 'S');
    EXPECT_EQ(fileSystem->PopDirectory(), 0);
    // Popping an empty stack fails with -1. The null push after it is refused too and must leave
    // no entry, as the last lookup relies on an unprefixed full path.
    EXPECT_EQ(fileSystem->PopDirectory(), -1);
    EXPECT_EQ(fileSystem->PushDirectory(nullptr), -1);
    EXPECT_EQ(FirstByte((folder.Path() + "/sfxshot.wav").c_str()), 'C') << "with an empty stack the name alone";
}

TEST_F(SoundFileSystem, MissingFilesNullNamesAndUnknownModesOpenNothing)
{
    EXPECT_EQ(fileSystem->OpenFile((folder.Path() + "/none.wav").c_str(), TAMBER_FILE_MODE_RB), nullptr);
    EXPECT_EQ(fileSystem->OpenFile(nullptr, TAMBER_FILE_MODE_RB), nullptr);
    // This file exists, so the null results below come from the mode alone. The values 12 and -1
    // try both sides of the mode range, and openStdIO is also called directly to show that it does
    // its own check.
    const std::string path = folder.File("sfxshot.wav");
    EXPECT_EQ(fileSystem->OpenFile(path.c_str(), static_cast<TamberFileAccessMode>(12)), nullptr);
    EXPECT_EQ(openStdIO(path.c_str(), static_cast<TamberFileAccessMode>(12)), nullptr);
    EXPECT_EQ(openStdIO(path.c_str(), static_cast<TamberFileAccessMode>(-1)), nullptr);
    EXPECT_EQ(fileSystem->CloseFile(nullptr), -1);
}

// The directory stack is empty here, so full paths reach the disk as they stand. After each
// SetArchive call, failed or not, a file on disk must still open.
TEST_F(SoundFileSystem, AnArchiveThatDoesNotOpenIsReportedAndLeavesNoArchive)
{
    TamberLogCapture log;
    EXPECT_EQ(fileSystem->SetArchive((folder.Path() + "/missing.zip").c_str(), true, true, true), -1);
    EXPECT_TRUE(log.Contains("missing.zip"));
    EXPECT_EQ(FirstByte((folder.Path() + "/sfx/shot.wav").c_str()), 'S');

    // An archive that opens but holds no entry the reader knows leaves every name to the disk.
    ASSERT_TRUE(WriteBytesToFile(folder.File("sounds.zip"), Bytes{'P', 'K', 3, 4}));
    EXPECT_EQ(fileSystem->SetArchive(folder.File("sounds.zip").c_str(), true, true, true), 0);
    EXPECT_EQ(FirstByte((folder.Path() + "/sfx/shot.wav").c_str()), 'S');
    // Setting an archive while another is in place succeeds as well, here with the last flag
    // turned off.
    EXPECT_EQ(fileSystem->SetArchive(folder.File("sounds.zip").c_str(), true, true, false), 0);
    EXPECT_EQ(FirstByte((folder.Path() + "/music/shot.wav").c_str()), 'M');
}

TEST_F(SoundFileSystem, WritesAndReadsThroughThePlainFile)
{
    const std::string path = folder.File("written.bin");
    // The file does not exist yet, so this mode has to create it, and it must allow reading back
    // what was written.
    FileInterface* file = fileSystem->OpenFile(path.c_str(), TAMBER_FILE_MODE_WPLUSB);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsLimited());
    const char text[] = "tamber";
    EXPECT_EQ(file->Write(text, 1, 6), 6);
    // A null buffer writes nothing, and the position stays at 6.
    EXPECT_EQ(file->Write(nullptr, 1, 6), 0);
    EXPECT_EQ(file->Tell(), 6);
    // Seek returns 0 for success, not the new position. C stdio also requires a reposition or
    // flush between writing and reading on the same stream.
    EXPECT_EQ(file->Seek(0, TAMBER_SEEK_SET), 0);
    char back[6] = {};
    // The result counts items, not bytes: 3 items of 2 bytes fill all 6 bytes.
    EXPECT_EQ(file->Read(back, 2, 3), 3);
    EXPECT_EQ(std::memcmp(back, text, 6), 0);
    // A negative size or count never reaches the read function as a huge request.
    EXPECT_EQ(file->Read(back, -1, 3), 0);
    EXPECT_EQ(file->Read(back, 1, -3), 0);
    // Two bytes back from the end of a 6-byte file is position 4.
    EXPECT_EQ(file->Seek(-2, TAMBER_SEEK_END), 0);
    EXPECT_EQ(file->Tell(), 4);
    EXPECT_EQ(fileSystem->CloseFile(file), 0);
}

// With a null handle the calls fail by their own conventions: Read and Write report 0 items, while
// Seek and Tell report -1.
TEST(SoundFile, AFileWithoutHandleReadsNothing)
{
    FileInterface file(nullptr);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 1, 4), 0);
    EXPECT_EQ(file.Seek(0, TAMBER_SEEK_SET), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Write(buffer, 1, 4), 0);
    EXPECT_EQ(file.GetFilePtr(), nullptr);
}

// The capacity must include the terminator: "a/b/" has 4 characters, so 5 is enough and 4 fails. A
// directory that does not fit leaves the destination untouched, but a path without a slash fails
// and empties it, so a caller can't count on the old text after -1.
TEST(SoundFileSystemStatics, GetDirectoryCopiesUpToTheLastSlashWhenItFits)
{
    struct Case
    {
        const char* path;
        std::int32_t capacity;
        std::int32_t result;
        const char* directory; // the destination afterwards
    };
    const Case cases[] = {
        {"a/b/c.wav", 5, 0, "a/b/"}, {"a/b/c.wav", 4, -1, "keep"}, {"c.wav", 16, -1, ""},
        {"/c.wav", 2, 0, "/"},       {"a/b/", 64, 0, "a/b/"},      {"a/b/c.wav", 0, -1, "keep"},
    };
    for (const Case& c : cases)
    {
        // Refilled for each case, so that an untouched destination ("keep") differs from an
        // emptied one.
        char destination[64] = "keep";
        EXPECT_EQ(FileSystemInterface::GetDirectory(destination, c.capacity, c.path), c.result) << c.path;
        EXPECT_STREQ(destination, c.directory) << c.path << " capacity " << c.capacity;
    }
    char destination[8];
    EXPECT_EQ(FileSystemInterface::GetDirectory(nullptr, 8, "a/b"), -1);
    EXPECT_EQ(FileSystemInterface::GetDirectory(destination, 8, nullptr), -1);
}

// The table is a static member that is filled once GetInstance has returned. DestroyInstance
// clears the instance pointer but leaves the stdio functions in place, so they can still be
// reached without an instance.
TEST(SoundFileSystemStatics, TheIOTableOutlivesTheSingleton)
{
    FileSystemInterface* first = FileSystemInterface::GetInstance();
    EXPECT_EQ(FileSystemInterface::GetInstance(), first);
    EXPECT_NE(FileSystemInterface::m_IOFunc.read, nullptr);
    FileSystemInterface::DestroyInstance();
    EXPECT_EQ(FileSystemInterface::m_instance, nullptr);
    EXPECT_EQ(FileSystemInterface::m_IOFunc.open, &openStdIO);
    EXPECT_EQ(FileSystemInterface::m_IOFunc.close, &closeStdIO);
}

namespace
{

// An entry window of 100 bytes at offset 100 of a 300-byte archive file whose byte i is i.
class EntryWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileSystemInterface::GetInstance();
        Bytes bytes(300);
        // The cast wraps at 256, but offsets 100 to 199 stay below that. Window position p
        // therefore reads as the value 100 + p.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(WriteBytesToFile(folder.File("archive.bin"), bytes));
        handle = openStdIO(folder.File("archive.bin").c_str(), TAMBER_FILE_MODE_RB);
        ASSERT_NE(handle, nullptr);
        window = TamberNew<FileLimited>(handle, 100, 100);
    }
    void TearDown() override
    {
        // Closing the window is the fixture's only release of the handle. If SetUp stopped early,
        // `window` is still null and CloseFile just returns -1.
        FileSystemInterface::GetInstance()->CloseFile(window);
        FileSystemInterface::DestroyInstance();
    }

    ScratchFolder folder;
    void* handle = nullptr;
    FileLimited* window = nullptr;
};

} // namespace

TEST_F(EntryWindow, StartsAtTheEntrysFirstByteAndIsReadOnly)
{
    EXPECT_TRUE(window->IsLimited());
    // Positions count from the entry's start, so archive offset 100 is reported as 0.
    EXPECT_EQ(window->Tell(), 0);
    std::uint8_t bytes[3] = {};
    EXPECT_EQ(window->Read(bytes, 1, 3), 3);
    EXPECT_EQ(bytes[0], 100);
    EXPECT_EQ(bytes[2], 102);
    EXPECT_EQ(window->Tell(), 3);
    EXPECT_EQ(window->Write(bytes, 1, 3), 0);
}

TEST_F(EntryWindow, SeeksAndReadsStayInsideTheWindow)
{
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(window->Seek(0, TAMBER_SEEK_END), 0);
    EXPECT_EQ(window->Tell(), 100);
    EXPECT_EQ(window->Read(buffer, 1, 10), 0);

    // Position 90 is archive offset 190. Of the 50 bytes asked for, the 10 up to the window's end
    // arrive, although the archive itself goes on to offset 299.
    EXPECT_EQ(window->Seek(-10, TAMBER_SEEK_END), 0);
    EXPECT_EQ(window->Read(buffer, 1, 50), 10);
    EXPECT_EQ(buffer[0], 190);
    EXPECT_EQ(buffer[9], 199);

    EXPECT_EQ(window->Seek(-6, TAMBER_SEEK_END), 0);
    EXPECT_EQ(window->Read(buffer, 4, 10), 1) << "6 bytes left hold one 4-byte item";
    // Only whole items move the position: 94 + 4 = 98, and the last 2 bytes stay unread.
    EXPECT_EQ(window->Tell(), 98);

    // A seek past the end fails but still moves the position, from 98 to the end at 100. An
    // unknown origin fails and leaves it there.
    EXPECT_EQ(window->Seek(101, TAMBER_SEEK_SET), -1);
    EXPECT_EQ(window->Tell(), 100);
    EXPECT_EQ(window->Seek(5, static_cast<TamberFileSeekOrigin>(7)), -1);
    EXPECT_EQ(window->Tell(), 100);

    // Before the start there is no such clamp: the seek fails, yet the position becomes -1.
    EXPECT_EQ(window->Seek(-1, TAMBER_SEEK_SET), -1);
    EXPECT_EQ(window->Tell(), -1);
    // Standing before the entry, the window reads nothing (not the archive bytes before it).
    EXPECT_EQ(window->Read(buffer, 1, 10), 0);
    EXPECT_EQ(window->Tell(), -1);

    // An absolute seek recovers from the position before the entry. Then 20 + 5 = 25, which is
    // archive byte 125.
    EXPECT_EQ(window->Seek(20, TAMBER_SEEK_SET), 0);
    EXPECT_EQ(window->Seek(5, TAMBER_SEEK_CUR), 0);
    EXPECT_EQ(window->Tell(), 25);
    EXPECT_EQ(window->Read(buffer, 1, 1), 1);
    EXPECT_EQ(buffer[0], 125);
    EXPECT_EQ(window->Read(buffer, 0, 5), 0);
    EXPECT_EQ(window->Read(buffer, 1, -5), 0);
}
