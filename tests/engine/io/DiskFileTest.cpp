#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/CFileSystem.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "base/AppPath.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/NameMapWriter.h"
#include "tests/support/RecordingLogger.h"

using namespace korin::io;
using tarn::test::AppFolder;
using tarn::test::countPathLines;
using tarn::test::readAll;

namespace {

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

void addMap(AppFolder& app, const std::string& text, unsigned char key, const char* prefix = "")
{
    app.write("names.map", tarn::test::scrambleNameMap(text + "c|-|3k", key));
    CFileSystem fs;
    ASSERT_TRUE(fs.addObfuscationFileMap("names.map", key, prefix));
}

} // namespace

TEST(PathRule, PlacesNamesUnderTheApplicationFolderAndAnnouncesEveryOpen)
{
    AppFolder app;
    app.write("data/a.bin", "hello");

    testing::internal::CaptureStdout();
    IReadFile* file = createReadFile("data/a.bin");
    IReadFile* missing = createReadFile("data/missing.bin");
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_NE(file, nullptr);
    EXPECT_EQ(missing, nullptr);
    EXPECT_STREQ(file->getFileName(), "data/a.bin");
    EXPECT_EQ(std::string(file->getFullPath()), app.root() + "/data/a.bin");
    EXPECT_EQ(file->getSize(), 5);
    EXPECT_EQ(readAll(file), "hello");
    EXPECT_NE(output.find("SEFE TEST RUTA KORIN : " + app.root() + "/data/a.bin \n"), std::string::npos);
    EXPECT_NE(output.find("SEFE TEST RUTA KORIN : " + app.root() + "/data/missing.bin \n"), std::string::npos);
    file->drop();
}

TEST(PathRule, EmptyMapOpensNamesAsGiven)
{
    AppFolder app;
    app.write("data/a.bin", "plain");
    boost::intrusive_ptr<CFile> handle = CFileSystem::open("./data/a.bin", "rb");
    ASSERT_TRUE(handle);
    EXPECT_EQ(std::string(handle->getPath().c_str()), app.root() + "/./data/a.bin");
    EXPECT_FALSE(handle->isMapped());
}

// The working directory is the application folder: a name built on it is already a disk path
// and must not get the folder in front a second time.
TEST(PathRule, NamesBuiltOnTheWorkingDirectoryAreNotPlacedTwice)
{
    AppFolder app;
    app.write("data/a.bin", "hello");
    CFileSystem fs;
    const std::string working = fs.getWorkingDirectory();
    ASSERT_EQ(working, app.root());

    struct Case
    {
        std::string name;
        std::string path; // announced and, for a file that exists, opened
        bool opens;
    };
    const Case cases[] = {
        {"data/a.bin", app.root() + "/data/a.bin", true},
        {working + "/data/a.bin", app.root() + "/data/a.bin", true},
        // A folder whose name only begins like the application folder is a name like any other.
        {working + "x/data/a.bin", app.root() + "/" + working + "x/data/a.bin", false},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        boost::intrusive_ptr<CFile> handle = CFileSystem::open(c.name.c_str(), "rb");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(bool(handle), c.opens) << c.name;
        EXPECT_EQ(output, "SEFE TEST RUTA KORIN : " + c.path + " \n") << c.name;
        if (handle)
        {
            EXPECT_EQ(std::string(handle->getPath().c_str()), c.path) << c.name;
        }
    }

    // Saving and loading from the working directory reach the same file.
    IWriteFile* out = fs.createAndWriteFile((working + "/saved.txt").c_str(), false);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->write("kept", 4), 4u);
    out->drop();
    EXPECT_EQ(app.read("saved.txt"), "kept");
    EXPECT_TRUE(fs.existFile((working + "/saved.txt").c_str()));
    IReadFile* in = fs.createAndOpenFile((working + "/saved.txt").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(readAll(in), "kept");
    in->drop();

    // The same with a folder given relative to the process's directory, as the game gives it,
    // and with one that ends in "/".
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(app.root()).parent_path().parent_path());
    char* savedRoot = m_gAppPath;
    for (const char* root : {"app/native", "app/native/"})
    {
        char relative[512] = {0};
        std::snprintf(relative, sizeof(relative), "%s", root);
        m_gAppPath = relative;
        const std::string name = std::string(fs.getWorkingDirectory()) + "/data/a.bin";
        boost::intrusive_ptr<CFile> handle = CFileSystem::open(name.c_str(), "rb");
        EXPECT_TRUE(handle) << root;
        handle = CFileSystem::open("app/native/data/a.bin", "rb");
        ASSERT_TRUE(handle) << root;
        EXPECT_EQ(std::string(handle->getPath().c_str()), "app/native/data/a.bin") << root;
    }
    m_gAppPath = savedRoot;
    std::filesystem::current_path(previous);
}

TEST(PathRule, RefusesWhatItCannotPlace)
{
    AppFolder app;
    app.write("folder/inside.bin", "x");
    tarn::test::ScopedGlobalLogger log;

    // A path cut to the 511 characters of the buffer would name another file.
    const std::string longName(600, 'n');
    EXPECT_FALSE(CFileSystem::open(longName.c_str(), "rb"));
    EXPECT_TRUE(log.logger().contains("Path too long"));

    // A folder is not a file.
    EXPECT_EQ(createReadFile("folder"), nullptr);

    char* saved = m_gAppPath;
    m_gAppPath = nullptr;
    EXPECT_EQ(createReadFile("folder/inside.bin"), nullptr);
    EXPECT_TRUE(log.logger().contains("Application folder not set"));
    m_gAppPath = saved;
}

TEST(DiskWriteFile, TruncatesOrAppends)
{
    AppFolder app;
    app.write("out.txt", "old content");
    IWriteFile* file = createWriteFile("out.txt", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->write("new", 3), 3u);
    EXPECT_EQ(file->getPos(), 3);
    EXPECT_STREQ(file->getFileName(), "out.txt");
    EXPECT_EQ(std::string(file->getFullPath()), app.root() + "/out.txt");
    file->drop();
    EXPECT_EQ(app.read("out.txt"), "new");

    file = createWriteFile("out.txt", true);
    ASSERT_NE(file, nullptr);
    // In append mode every write lands at the end, whatever the position.
    file->seek(0);
    file->write("er", 2);
    file->drop();
    EXPECT_EQ(app.read("out.txt"), "newer");

    EXPECT_EQ(createWriteFile("no/such/folder/out.txt", false), nullptr);
}

TEST(DiskReadFile, SeeksRelativeBothWays)
{
    AppFolder app;
    app.write("seek.bin", "0123456789");
    IReadFile* file = createReadFile("seek.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->seek(6));
    EXPECT_TRUE(file->seek(-4, true));
    char c = 0;
    ASSERT_EQ(file->read(&c, 1), 1);
    EXPECT_EQ(c, '2');
    EXPECT_FALSE(file->seek(-10, true));
    file->drop();
}

// A disk file keeps its stream's position itself rather than asking the stream: after every
// read and seek, those that fail and those that reach the end included, it is where the stream
// says it is.
TEST(DiskReadFile, KeepsThePositionTheStreamHas)
{
    AppFolder app;
    app.write("pos.bin", std::string(10000, 'p'));
    boost::intrusive_ptr<CFile> handle = CFileSystem::open("pos.bin", "rb");
    ASSERT_TRUE(handle);
    struct Step
    {
        char op; // 'r' read, 's' seek from the start, 'c' seek from the position
        long amount;
        std::size_t moved; // bytes read, or 1 for a seek that succeeds
    };
    const Step steps[] = {
        {'r', 1, 1},      {'r', 5000, 5000}, {'c', -2000, 1}, {'r', 100, 100}, {'s', 9990, 1},
        {'r', 50, 10},    {'r', 1, 0},       {'c', -1, 1},    {'r', 4, 1},     {'c', -20000, 0},
        {'s', 20000, 1},  {'r', 1, 0},       {'s', 3, 1},     {'c', 4096, 1},  {'r', 8000, 5901},
    };
    EXPECT_EQ(handle->tell(), 0);
    std::vector<char> buffer(10000);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(1, step.op) + " " + std::to_string(step.amount));
        const std::size_t moved = step.op == 'r' ? handle->read(buffer.data(), static_cast<std::size_t>(step.amount))
                                                 : handle->seek(step.amount, step.op == 'c') ? 1 : 0;
        EXPECT_EQ(moved, step.moved);
        EXPECT_EQ(handle->tell(), std::ftell(handle->getStream()));
    }
}

// A clone is a new disk file on the full path, through the path rule. The application folder
// is not put in front of a path that already starts with it, so the clone has a stream of its
// own, standing where the file stood.
TEST(DiskReadFile, CloneOpensTheFullPathAtTheFilesPosition)
{
    AppFolder app;
    app.write("own.bin", "0123456789abcdefghij");
    IReadFile* file = createReadFile("own.bin");
    ASSERT_NE(file, nullptr);
    char buffer[16];
    ASSERT_EQ(file->read(buffer, 5), 5);

    testing::internal::CaptureStdout();
    IReadFile* copy = file->clone();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(output, "SEFE TEST RUTA KORIN : " + app.root() + "/own.bin \n");
    EXPECT_STREQ(copy->getFileName(), file->getFullPath());
    EXPECT_STREQ(copy->getFullPath(), file->getFullPath());
    EXPECT_EQ(copy->getSize(), 20);
    EXPECT_EQ(copy->getPos(), 5);

    // Two streams: reading one does not move the other.
    ASSERT_EQ(file->read(buffer, 10), 10);
    EXPECT_EQ(copy->getPos(), 5);
    ASSERT_EQ(copy->read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "567");
    file->drop();
    copy->drop();
}

// When the full path does not open (the file is gone from the disk), the clone reads through
// the file's own stream and position.
TEST(DiskReadFile, CloneThatCannotReopenSharesTheStream)
{
    AppFolder app;
    app.write("share.bin", std::string(40, 's'));
    IReadFile* file = createReadFile("share.bin");
    ASSERT_NE(file, nullptr);
    char buffer[16];
    ASSERT_EQ(file->read(buffer, 5), 5);
    std::filesystem::remove(app.root() + "/share.bin");

    testing::internal::CaptureStdout();
    IReadFile* copy = file->clone();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(countPathLines(output), 1);
    EXPECT_EQ(copy->getPos(), 5);
    EXPECT_EQ(copy->getSize(), 40);
    EXPECT_STREQ(copy->getFullPath(), file->getFullPath());

    ASSERT_EQ(file->read(buffer, 10), 10);
    EXPECT_EQ(copy->getPos(), 15);
    file->drop();
    // The stream stays open for the clone.
    EXPECT_EQ(copy->read(buffer, 16), 16);
    copy->drop();
}

TEST(DiskReadFile, AsyncReadsAreServedAtOnce)
{
    AppFolder app;
    app.write("async.bin", "abcdef");
    IReadFile* file = createReadFile("async.bin");
    ASSERT_NE(file, nullptr);
    struct Seen
    {
        int count = -1;
        int end = -1;
        int calls = 0;
    } seen;
    auto callback = [](int count, int end, IReadFile*, void* user) {
        Seen* s = static_cast<Seen*>(user);
        s->count = count;
        s->end = end;
        ++s->calls;
    };
    char out[8] = {};
    EXPECT_TRUE(file->readAsync(out, 3, 2, callback, &seen));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.end, 0);
    EXPECT_EQ(std::string(out, 3), "cde");
    EXPECT_TRUE(file->readAsync(out, 3, 6, callback, &seen));
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(seen.end, 1);
    file->drop();
}

TEST(NameMap, UnscramblesWithTheRunningKey)
{
    // Worked by hand for key 5: 'a' is stored 5 higher; the key then becomes 34, so 'b' is stored as 132.
    EXPECT_EQ(tarn::test::scrambleNameMap("ab", 5), bytesOf({102, 132}));
    std::string bytes = bytesOf({102, 132});
    CFileSystem::unscramble(reinterpret_cast<unsigned char*>(bytes.data()), 2, 5);
    EXPECT_EQ(bytes, "ab");

    // Every byte value and key round-trips, bytes above 0x7F included.
    for (int key = 1; key < 256; key += 17)
    {
        std::string text;
        for (int i = 0; i < 512; ++i)
            text.push_back(static_cast<char>((i * 37 + key) & 0xFF));
        std::string scrambled = tarn::test::scrambleNameMap(text, static_cast<unsigned char>(key));
        CFileSystem::unscramble(reinterpret_cast<unsigned char*>(scrambled.data()),
                                static_cast<long>(scrambled.size()), static_cast<unsigned char>(key));
        EXPECT_EQ(scrambled, text) << key;
    }
}

TEST(NameMap, RedirectsRequestedNames)
{
    AppFolder app;
    app.write("stored/x1.bin", "stored bytes");
    app.write("data/a.bin", "requested bytes");
    addMap(app, "stored/x1.bin:data/a.bin\n", 77);

    for (const char* name : {"data/a.bin", "./data/a.bin", ".\\data/a.bin"})
    {
        boost::intrusive_ptr<CFile> handle = CFileSystem::open(name, "rb");
        ASSERT_TRUE(handle) << name;
        EXPECT_TRUE(handle->isMapped()) << name;
        EXPECT_EQ(std::string(handle->getPath().c_str()), app.root() + "/stored/x1.bin") << name;
    }
    // Exact and case-sensitive.
    boost::intrusive_ptr<CFile> other = CFileSystem::open("DATA/a.bin", "rb");
    EXPECT_FALSE(other);
}

TEST(NameMap, WorkingDirectoryIsStrippedBeforeTheLookup)
{
    AppFolder app;
    app.write("stored/x1.bin", "stored bytes");
    app.write("stored/empty.bin", "empty name");
    addMap(app, "stored/x1.bin:data/a.bin\nstored/empty.bin:\n", 9);

    std::snprintf(CFileSystem::WorkingDirectory, sizeof(CFileSystem::WorkingDirectory), "app/native");
    boost::intrusive_ptr<CFile> handle = CFileSystem::open("app/native/data/a.bin", "rb");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isMapped());
    EXPECT_EQ(std::string(handle->getPath().c_str()), app.root() + "/stored/x1.bin");

    // A request equal to the working directory looks up the empty name.
    handle = CFileSystem::open("app/native", "rb");
    ASSERT_TRUE(handle);
    EXPECT_EQ(std::string(handle->getPath().c_str()), app.root() + "/stored/empty.bin");

    // A working directory ending in "/" is skipped without a further character.
    std::snprintf(CFileSystem::WorkingDirectory, sizeof(CFileSystem::WorkingDirectory), "app/native/");
    handle = CFileSystem::open("app/native/data/a.bin", "rb");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isMapped());
}

TEST(NameMap, RecordsAsTheTextSplitsThem)
{
    AppFolder app;
    // The last record has no line feed; a line without ":" joins the next record's stored part;
    // a later record wins; a ":" in the requested part belongs to it.
    addMap(app,
           "s1:r1\n"
           "s2:dup\n"
           "loose\ns3:r3\n"
           "s4:dup\n"
           "s5:r:5\n"
           "s6:last",
           200, "pre/");
    const CFileSystem::NameMap& map = CFileSystem::ObfuscationMap;
    auto at = [&](const char* requested) {
        auto found = map.find(korin::core::stringc(requested));
        return found == map.end() ? std::string("<none>") : std::string(found->second.c_str());
    };
    EXPECT_EQ(at("r1"), "pre/s1");
    EXPECT_EQ(at("dup"), "pre/s4");
    EXPECT_EQ(at("r3"), "pre/loose\ns3");
    EXPECT_EQ(at("r:5"), "pre/s5");
    EXPECT_EQ(at("last"), "pre/s6");
    EXPECT_EQ(map.size(), 5u);
}

TEST(NameMap, RefusesBadMapsAndLeavesTheMapAlone)
{
    AppFolder app;
    tarn::test::ScopedGlobalLogger log;
    CFileSystem fs;

    app.write("wrong.map", tarn::test::scrambleNameMap("a:b\nc|-|3x", 3));
    app.write("short.map", tarn::test::scrambleNameMap("|-|3k", 3));
    app.write("right.map", tarn::test::scrambleNameMap("a:b\nc|-|3k", 3));
    EXPECT_FALSE(fs.addObfuscationFileMap("wrong.map", 3, ""));
    EXPECT_FALSE(fs.addObfuscationFileMap("short.map", 3, ""));
    EXPECT_FALSE(fs.addObfuscationFileMap("missing.map", 3, ""));
    // The wrong key gives another text, whose trailer does not match.
    EXPECT_FALSE(fs.addObfuscationFileMap("right.map", 4, ""));
    EXPECT_TRUE(CFileSystem::ObfuscationMap.empty());

    // A key of 0 would divide by zero while unscrambling.
    EXPECT_FALSE(fs.addObfuscationFileMap("right.map", 0, ""));
    EXPECT_TRUE(log.logger().contains("key must not be 0"));
    EXPECT_TRUE(CFileSystem::ObfuscationMap.empty());

    EXPECT_TRUE(fs.addObfuscationFileMap("right.map", 3, ""));
    EXPECT_EQ(CFileSystem::ObfuscationMap.size(), 1u);
}

TEST(MappedFile, FirstFourBytesAreUnscrambledAsRead)
{
    AppFolder app;
    // Stored bytes: the data raised by 1, 2, 3 and 4 at positions 0 to 3, unchanged after.
    app.write("m/three.bin", bytesOf({11, 12, 13}));
    app.write("m/data.bin", bytesOf({11, 22, 33, 44, 55, 66, 77, 88}));
    app.write("m/four.bin", bytesOf({1, 2, 3, 4}));
    addMap(app, "m/three.bin:three\nm/data.bin:data\nm/four.bin:four\n", 42);

    struct Case
    {
        const char* name;
        long start;
        std::vector<unsigned> reads;
        std::string expected;
    } cases[] = {
        // Three bytes are too short to carry a scrambled head.
        {"three", 0, {10}, bytesOf({11, 12, 13})},
        {"four", 0, {10}, bytesOf({0, 0, 0, 0})},
        {"data", 0, {1, 1, 1, 1, 1}, bytesOf({10, 20, 30, 40, 55})},
        {"data", 2, {10}, bytesOf({30, 40, 55, 66, 77, 88})},
        {"data", 0, {3, 3, 3}, bytesOf({10, 20, 30, 40, 55, 66, 77, 88})},
        {"data", 4, {10}, bytesOf({55, 66, 77, 88})},
    };
    for (const Case& c : cases)
    {
        IReadFile* file = createReadFile(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        ASSERT_TRUE(file->seek(c.start));
        std::string got;
        for (unsigned n : c.reads)
        {
            char buffer[16];
            const int read = file->read(buffer, n);
            got.append(buffer, static_cast<std::size_t>(read > 0 ? read : 0));
        }
        EXPECT_EQ(got, c.expected) << c.name << " from " << c.start;
        file->drop();
    }
}
