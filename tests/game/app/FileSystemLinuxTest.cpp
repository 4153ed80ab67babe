/*
 * Checks how FileSystemLinux joins folder and file names, what its streams let a caller do, and
 * which names it refuses. The fixture moves the process into a temporary directory and points the
 * global m_gAppPath at its own buffer, so relative paths in the tests land in that directory. A
 * test that needs another application folder changes the buffer or the pointer before constructing
 * FileSystemLinux, because the root is worked out during construction. Working directory and
 * global are process-wide state, which is why TearDown puts both back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "game/app/FileSystemLinux.h"
#include "base/AppPath.h"

namespace {

// Runs each test in a fresh working directory with an application folder "app/native" in it.
class FileSystemLinuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(SavedCwd, sizeof(SavedCwd)), nullptr);
        // A writable array, not a pointer to a literal: mkdtemp replaces the X characters in
        // place, and the result is copied into Dir.
        char pattern[] = "/tmp/tarn-fs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        ASSERT_EQ(chdir(Dir.c_str()), 0);
        // The paths are relative, so this must follow the chdir.
        ASSERT_EQ(std::system("mkdir -p app/native data"), 0);
        SavedAppPath = m_gAppPath;
        std::snprintf(AppPath, sizeof(AppPath), "app/native");
        m_gAppPath = AppPath;
    }

    void TearDown() override
    {
        // The global points into this fixture object, so it has to be restored before the object
        // is destroyed.
        m_gAppPath = SavedAppPath;
        // Leaves the temporary directory before deleting it; if this fails, the assertion returns
        // early and the directory stays on disk.
        ASSERT_EQ(chdir(SavedCwd), 0);
        std::system(("rm -rf " + Dir).c_str());
    }

    // Creates or replaces a file with exactly these bytes. A failed open ends only this helper,
    // not the calling test, since a fatal assertion returns from the function it stands in.
    static void writeFile(const char* path, const std::string& bytes)
    {
        std::FILE* file = std::fopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    static bool exists(const char* path) { return access(path, F_OK) == 0; }

    char SavedCwd[4096];
    std::string Dir;
    // Roomy enough for the 300-character folder that one test writes here.
    char AppPath[512];
    char* SavedAppPath = nullptr;
};

TEST_F(FileSystemLinuxTest, FoldersAreTheApplicationFolderAndData)
{
    FileSystemLinux fs;
    EXPECT_STREQ(fs.getRootPath(), "app/native");
    EXPECT_STREQ(fs.getResourcesPath(), fs.getRootPath());
    EXPECT_STREQ(fs.getSaveFilesPath(), "data");
}

TEST_F(FileSystemLinuxTest, TheNameIsAppendedToTheFolderWithoutASeparator)
{
    FileSystemLinux fs;
    IFileStream* save = fs.openSavefile("x.bin");
    ASSERT_NE(save, nullptr);
    fs.closeFile(save);
    // closeFile clears the caller's pointer, so it can't be used again by mistake.
    EXPECT_EQ(save, nullptr);
    EXPECT_TRUE(exists("datax.bin"));
    EXPECT_FALSE(exists("data/x.bin"));

    writeFile("app/native/a.txt", "abc");
    EXPECT_EQ(fs.openFile("a.txt"), nullptr) << "app/nativea.txt does not exist";
    // The leading slash supplies the separator: "app/native" and "/a.txt" make "app/native/a.txt".
    IFileStream* file = fs.openFile("/a.txt");
    ASSERT_NE(file, nullptr);
    fs.closeFile(file);
}

TEST_F(FileSystemLinuxTest, ReadOnlyFilesReadAndRefuseWrites)
{
    writeFile("app/native/r.bin", "0123456789");
    FileSystemLinux fs;
    IFileStream* stream = fs.openResource("/r.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());
    EXPECT_EQ(stream->size(), 10u);

    unsigned char buffer[16] = {};
    EXPECT_TRUE(stream->seek(4));
    EXPECT_EQ(stream->read(buffer, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "456");
    EXPECT_EQ(stream->tell(), 7u);
    EXPECT_EQ(stream->size(), 10u) << "size keeps the position";
    EXPECT_EQ(stream->tell(), 7u);
    // The position is 7 of 10, so asking for 16 bytes yields the last 3.
    EXPECT_EQ(stream->read(buffer, 16), 3u) << "a short read gives what there is";

    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(stream->write(data, 3), 0u);
    fs.closeFile(stream);
}

TEST_F(FileSystemLinuxTest, SaveFilesAreEmptiedAndReadBackWhatWasWritten)
{
    // "data" joined with "s.bin" is "datas.bin", so this is the very file opened below.
    writeFile("datas.bin", "old contents");
    FileSystemLinux fs;
    IFileStream* stream = fs.openSavefile("s.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size(), 0u);
    EXPECT_TRUE(stream->canRead());
    EXPECT_TRUE(stream->canWrite());

    const unsigned char data[] = {'n', 'e', 'w'};
    EXPECT_EQ(stream->write(data, 3), 3u);
    // Reading straight after writing, with no seek in between.
    unsigned char buffer[4] = {};
    // The position stands at 3, the end of the file, so there is nothing to read. C stdio demands
    // a reposition or flush between writing and reading on one stream; the caller here does
    // neither.
    EXPECT_EQ(stream->read(buffer, 4), 0u);
    EXPECT_TRUE(stream->seek(0));
    EXPECT_EQ(stream->read(buffer, 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "new");
    // The previous read stopped at the end, position 3, so this byte is appended and the size
    // becomes 4.
    EXPECT_EQ(stream->write(data, 1), 1u);
    EXPECT_EQ(stream->size(), 4u);
    fs.closeFile(stream);
}

TEST_F(FileSystemLinuxTest, MissingFilesGiveNoStreamAndClosingNullDoesNothing)
{
    FileSystemLinux fs;
    EXPECT_EQ(fs.openFile("/missing"), nullptr);
    EXPECT_EQ(fs.openResource("/missing"), nullptr);
    IFileStream* none = nullptr;
    fs.closeFile(none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FileSystemLinuxTest, APathThatDoesNotFitOpensNothingAndIsLogged)
{
    FileSystemLinux fs;
    // "data" and 251 characters fill the 256-byte buffer exactly; one more does not fit.
    const std::string fits(251, 'f');
    IFileStream* stream = fs.openSavefile(fits.c_str());
    ASSERT_NE(stream, nullptr);
    fs.closeFile(stream);
    // Succeeds only if the file was created under its full name. It also clears the way for the
    // last check: 252 characters cut to 251 would give this same name.
    ASSERT_EQ(std::remove(("data" + fits).c_str()), 0);

    const std::string tooLong(252, 'f');
    testing::internal::CaptureStdout();
    EXPECT_EQ(fs.openSavefile(tooLong.c_str()), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("path too long"), std::string::npos);
    EXPECT_FALSE(exists(("data" + fits).c_str())) << "no file under the cut name was created";
}

TEST_F(FileSystemLinuxTest, AnApplicationFolderThatDoesNotFitOpensNothingUnderIt)
{
    const std::string longFolder(300, 'a');
    std::snprintf(AppPath, sizeof(AppPath), "%s", longFolder.c_str());
    // Lies in the working directory, where an empty root joined with "x.bin" would find it;
    // without this file the null results below would prove nothing.
    writeFile("x.bin", "x");

    // Capture starts before construction because the constructor itself logs the message.
    testing::internal::CaptureStdout();
    FileSystemLinux fs;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too long"), std::string::npos);
    EXPECT_STREQ(fs.getRootPath(), "");
    EXPECT_EQ(fs.openFile("x.bin"), nullptr) << "an empty root must not open from the working directory";
    EXPECT_EQ(fs.openResource("x.bin"), nullptr);
    EXPECT_STREQ(fs.getSaveFilesPath(), "data");
}

TEST_F(FileSystemLinuxTest, WithoutAnApplicationFolderTheRootIsEmpty)
{
    m_gAppPath = nullptr;
    FileSystemLinux fs;
    EXPECT_STREQ(fs.getRootPath(), "");
}

} // namespace
