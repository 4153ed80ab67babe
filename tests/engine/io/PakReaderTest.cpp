/*
 * Builds small PACK archives in memory and checks which entries CPakReader lists, how it matches
 * names, and what an opened member yields. The archives come from buildPack, and a PackLayout can
 * override the tag, directory offset or directory length so that the header disagrees with the
 * contents. MemoryPack keeps the bytes, the file over them and the reader together, and its open()
 * turns a lookup into a string that can be compared directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CPakReader.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/PackWriter.h"
#include "tests/support/RecordingLogger.h"

using namespace korin::io;
using tarn::test::PackLayout;
using tarn::test::PackRecord;
using tarn::test::readAll;

namespace {

struct MemoryPack
{
    // Bytes is filled before the body runs, so File can be built on its buffer. Members are
    // destroyed after the destructor body, so the buffer is still there when both drops happen.
    explicit MemoryPack(const std::string& archive, bool ignoreCase = true, bool ignorePaths = true) : Bytes(archive)
    {
        File = new CMemoryReadFile(Bytes.data(), static_cast<long>(Bytes.size()), "sounds.pack", false);
        Reader = new CPakReader(File, ignoreCase, ignorePaths);
    }
    ~MemoryPack()
    {
        Reader->drop();
        File->drop();
    }
    // A copy would hold the same two pointers and drop them a second time.
    MemoryPack(const MemoryPack&) = delete;
    MemoryPack& operator=(const MemoryPack&) = delete;

    // A missing member gives "<null>" and an empty one gives "", so a failed lookup can't pass for
    // a member without data.
    std::string open(const char* name)
    {
        IReadFile* file = Reader->openFile(name);
        if (!file)
            return "<null>";
        const std::string bytes = readAll(file);
        file->drop();
        return bytes;
    }

    std::string Bytes;
    IReadFile* File;
    CPakReader* Reader;
};

} // namespace

TEST(PakReader, TagsAreTestedOnTheirFirstTwoBytes)
{
    // PAXY passes and PXCK fails, so the last two bytes don't matter. The tag with zero bytes
    // needs its explicit length 4, since a plain literal would end at the first zero.
    struct Case
    {
        std::string tag;
        bool accepted;
    } cases[] = {
        {"PACK", true},
        {std::string("PA\0\0", 4), true},
        {"PAXY", true},
        {"PXCK", false},
        {"XACK", false},
        {"KCAP", false},
    };
    for (const Case& c : cases)
    {
        PackLayout layout;
        layout.tag = c.tag;
        MemoryPack pack(tarn::test::buildPack({{"a.txt", "aaa", {}, {}}}, layout));
        EXPECT_EQ(pack.Reader->getFileCount(), c.accepted ? 1 : 0) << c.tag;
        EXPECT_EQ(pack.open("a.txt"), c.accepted ? "aaa" : "<null>") << c.tag;
    }
}

TEST(PakReader, DirectoryLengthGivesTheRecordCount)
{
    // A record takes 64 bytes and a partial one is dropped: 63 gives 0, 127 gives 1 and 128 gives
    // 2.
    for (std::uint32_t length : {0u, 63u, 64u, 127u, 128u})
    {
        PackLayout layout;
        layout.directoryLength = length;
        MemoryPack pack(tarn::test::buildPack({{"a", "1", {}, {}}, {"b", "2", {}, {}}}, layout));
        EXPECT_EQ(pack.Reader->getFileCount(), static_cast<int>(length / 64)) << length;
    }
}

TEST(PakReader, NamesFillTheirFieldAndSplitOnTheirOwn)
{
    // The name field holds 56 characters, so this name leaves no room for a terminator and the
    // reader must stop at the field's end.
    const std::string full(56, 'q');
    MemoryPack pack(tarn::test::buildPack({
        {full + "overflow", "full", {}, {}},
        {"long/folder/name.bin", "long", {}, {}},
        {"s.b", "short", {}, {}},
    }), false, false);
    ASSERT_EQ(pack.Reader->getFileCount(), 3);
    EXPECT_EQ(pack.open(full.c_str()), "full");
    EXPECT_EQ(pack.open("s.b"), "short");
    const SPakFileEntry* entry = pack.Reader->getFileInfo(pack.Reader->findFile("s.b"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pakFileName, "s.b");
    // The record before this one has a folder, and none of it may carry over.
    EXPECT_EQ(entry->path, "");
}

TEST(PakReader, CaseAndPathOptions)
{
    const std::string archive = tarn::test::buildPack({{"Sounds/Set/Shot1.WAV", "bang", {}, {}}, {"x", "x", {}, {}}});
    // With paths ignored, the folder in the key is dropped too, even a wrong one or one ending in
    // a backslash.
    MemoryPack both(archive, true, true);
    for (const char* key : {"shot1.wav", "SHOT1.WAV", "other\\shot1.wav", "Sounds/Set/Shot1.WAV"})
        EXPECT_EQ(both.open(key), "bang") << key;

    MemoryPack withPaths(archive, true, false);
    EXPECT_EQ(withPaths.open("sounds/set/shot1.wav"), "bang");
    EXPECT_EQ(withPaths.open("shot1.wav"), "<null>");
    const SPakFileEntry* entry = withPaths.Reader->getFileInfo(withPaths.Reader->findFile("sounds/set/shot1.wav"));
    ASSERT_NE(entry, nullptr);
    // The stored path is lower-cased and keeps its final slash.
    EXPECT_EQ(entry->path, "sounds/set/");
    EXPECT_EQ(entry->pakFileName, "sounds/set/shot1.wav");
}

TEST(PakReader, MembersAreWindowsOntoTheArchive)
{
    MemoryPack pack(tarn::test::buildPack({{"b.bin", "second member", {}, {}}, {"a.bin", "first", {}, {}}}));
    IReadFile* file = pack.Reader->openFile("b.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 13);
    EXPECT_EQ(file->getPos(), 0);
    EXPECT_STREQ(file->getFileName(), "b.bin");
    EXPECT_STREQ(file->getFullPath(), "sounds.pack/b.bin");
    EXPECT_EQ(readAll(file), "second member");
    file->drop();
    EXPECT_EQ(pack.Reader->openFile(5), nullptr);
    EXPECT_EQ(pack.Reader->getFileInfo(-1), nullptr);
}

TEST(PakReader, DamagedDirectoriesAndMembers)
{
    tarn::test::ScopedGlobalLogger log;
    {
        // A directory claiming far more records than the archive holds.
        PackLayout layout;
        // Divided by 64 this claims 67108863 records, yet the one real record must still be
        // listed.
        layout.directoryLength = 0xFFFFFFC0u;
        MemoryPack pack(tarn::test::buildPack({{"a", "1", {}, {}}}, layout));
        EXPECT_EQ(pack.Reader->getFileCount(), 1);
        EXPECT_EQ(pack.open("a"), "1");
        EXPECT_TRUE(log.logger().contains("Damaged PACK archive"));
    }
    {
        PackLayout layout;
        layout.directoryOffset = -5;
        MemoryPack pack(tarn::test::buildPack({{"a", "1", {}, {}}}, layout));
        EXPECT_EQ(pack.Reader->getFileCount(), 0);
    }
    {
        PackLayout layout;
        // This lies 15 below the largest 32-bit signed value, so adding one 64-byte record would
        // overflow it.
        layout.directoryOffset = 0x7FFFFFF0;
        MemoryPack pack(tarn::test::buildPack({{"a", "1", {}, {}}}, layout));
        EXPECT_EQ(pack.Reader->getFileCount(), 0);
    }
    {
        // Members outside the archive open as windows over what is there.
        MemoryPack pack(tarn::test::buildPack({
            {"long", "abc", {}, 0x7FFFFFFF},
            {"negative", "abc", {}, -4},
            {"before", "abc", -100, {}},
            {"after", "abc", 0x7FFFFFFF, {}},
        }));
        ASSERT_EQ(pack.Reader->getFileCount(), 4);
        IReadFile* file = pack.Reader->openFile("long");
        ASSERT_NE(file, nullptr);
        EXPECT_LT(file->getSize(), static_cast<long>(pack.Bytes.size()));
        // The window may run on past the member's own data, so just the first three bytes are
        // compared.
        EXPECT_EQ(readAll(file).substr(0, 3), "abc");
        file->drop();
        EXPECT_EQ(pack.open("negative"), "");
        EXPECT_EQ(pack.open("before"), "");
        EXPECT_EQ(pack.open("after"), "");
    }
    {
        // Header cut short: no tag, no entries.
        MemoryPack pack(std::string("P"));
        EXPECT_EQ(pack.Reader->getFileCount(), 0);
    }
    CPakReader* none = new CPakReader(nullptr, true, true);
    EXPECT_EQ(none->getFileCount(), 0);
    EXPECT_EQ(none->openFile("a"), nullptr);
    none->drop();
}
