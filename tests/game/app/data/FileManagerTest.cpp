// The resource index: identifiers, stored paths and short names, folder and prefix queries,
// the load cache, and damaged index files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/app/FileManager.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

// Checks how FileManager turns an index into identifiers, stored paths and short names, and how it
// answers lookups, folder queries and loads from them. An identifier is the position in the index,
// and behind the listed entries stands one more, data/zz, which the expected counts include. Loads
// are counted: users of a file share its bytes until each has unloaded them. The fixture tests
// install an index in a temporary folder and use FileManager::s_mgr; the plain ones build a
// FileManager straight from bytes.
class FileManagerTest : public DataFolderTest
{
};

TEST_F(FileManagerTest, TwoEntryIndex)
{
    ResArrayWriter index;
    index.add("data/3d/a.bdae", "a_bdae");
    index.add("data/audio/b.wav", "b_wav");
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;

    // Two listed files and data/zz, which gets the identifier behind them, here 2.
    EXPECT_EQ(files._GetNumMappings(), 3);
    EXPECT_EQ(files._Debug_GetMaxFileCount(), 3);
    EXPECT_EQ(files._GetId("b_wav"), 1);
    EXPECT_EQ(files._GetId("a_bdae"), 0);
    EXPECT_EQ(files._GetId("zz"), 2);
    EXPECT_EQ(files._GetId("c_wav"), -1);
    EXPECT_STREQ(files._GetDvdName(2), "data/zz");
    EXPECT_STREQ(files._GetName(1), "b_wav");
    EXPECT_EQ(files._GetIdFromDvdName("data/audio/b.wav"), 1);
    EXPECT_EQ(files._GetIdFromDvdName("data/audio/c.wav"), -1);
    ASSERT_NE(files._GetMapping(0), nullptr);
    EXPECT_STREQ(files._GetMapping(0)->shortName, "a_bdae");

    char folder[256];
    EXPECT_STREQ(files._GetDvdFolder(0, folder, sizeof(folder)), "data/3d");
    // Room for four characters and the terminator, so "data/3d" becomes "data".
    char tiny[5];
    EXPECT_STREQ(files._GetDvdFolder(0, tiny, sizeof(tiny)), "data") << "cut to the buffer";
}

TEST_F(FileManagerTest, IdentifiersOutsideTheIndex)
{
    ResArrayWriter index;
    index.add("data/3d/a.bdae");
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;
    // Filled beforehand to show that a failed query writes an empty string and does not leave the
    // old text.
    char folder[16] = "stale";
    // The index holds 0 for the file and 1 for data/zz, so 2 is the first identifier past its end.
    for (int id : {-1, 2, 1 << 20})
    {
        EXPECT_EQ(files._GetDvdName(id), nullptr);
        EXPECT_EQ(files._GetName(id), nullptr);
        EXPECT_EQ(files._GetMapping(id), nullptr);
        EXPECT_STREQ(files._GetDvdFolder(id, folder, sizeof(folder)), "");
        int size = 9;
        EXPECT_EQ(files._Load(id, &size), nullptr);
        EXPECT_EQ(size, 0);
        files._Unload(id);
        EXPECT_EQ(files._GetFileSize(id), 0);
    }
    // Identifiers outside the index leave no trace in the load cache, unlike a listed file that is
    // missing.
    EXPECT_EQ(files._Debug_GetLoadedRessourcesCount(), 0);
    EXPECT_EQ(files._GetId(nullptr), -1);
}

TEST_F(FileManagerTest, ShortestPrefix)
{
    ResArrayWriter index;
    index.add("data/x/abcd", "abcd");
    index.add("data/x/ab_c", "ab_c");
    index.add("data/x/a_x", "a_x");
    index.add("data/x/b", "b");
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;
    // Three names start with "a"; a_x has three characters against four for the others.
    EXPECT_EQ(files._GetShortestIdFromPrefix("a"), 2);
    // abcd and ab_c are equally long. The second wins despite its higher identifier; it is also
    // the first in byte order, where '_' comes before 'c'.
    EXPECT_EQ(files._GetShortestIdFromPrefix("ab"), 1);
    // A name counts as a prefix of itself.
    EXPECT_EQ(files._GetShortestIdFromPrefix("abcd"), 0);
    EXPECT_EQ(files._GetShortestIdFromPrefix("c"), -1);
    EXPECT_EQ(files._GetShortestIdFromPrefix("abcde"), -1);
}

TEST_F(FileManagerTest, FolderQueries)
{
    ResArrayWriter index;
    index.add("data/3d/hero_walk.bdae");     // 0
    index.add("data/3d/anims/hero_run.anim"); // 1: deeper, not counted in data/3d
    index.add("data/3d/hero_idle.bdae");     // 2
    index.add("data/3d/crate.bdae");         // 3
    index.add("data/2d/hero.png");           // 4
    index.add("data/3dx/other.bdae");        // 5: a folder whose name starts like data/3d
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;

    // Without an array the call just counts. The three are 0, 2 and 3.
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/3d", nullptr, 0), 3);
    int ids[8] = {};
    // The order is crate, hero_idle, hero_walk, whatever the order in the index.
    ASSERT_EQ(files._GetResIdsFromDvdFolder("data/3d", ids, 8), 3);
    // Files are listed by short name.
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0);
    // One slot more than the limit passed below; its -7 shows whether the call wrote too far. With
    // an array given, the result is the number of identifiers written, 2, and not the 3 that
    // match.
    std::vector<int> two(3, -7);
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/3d", two.data(), 2), 2) << "never past the caller's array";
    EXPECT_EQ(two[2], -7);

    // The prefix is applied within the folder: hero_run lies deeper and hero.png in data/2d, so
    // neither is found.
    ASSERT_EQ(files._GetResIdsFromDvdFolderAndPrefix("data/3d", "hero_", ids, 8), 2);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(files._GetResIdsFromDvdFolderAndPrefix("data/3d", "hero_", nullptr, 0), 2);
    EXPECT_EQ(files._GetResIdsFromDvdFolderAndPrefix("data/3d", "zombie", ids, 8), 0);
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/3d/anims", ids, 8), 1);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/3dx", ids, 8), 1);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data", nullptr, 0), 1) << "data/zz lies directly in data";

    EXPECT_EQ(files._GetFolder("data/4d"), nullptr);
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/4d", ids, 8), 0);
    // The path of a file is no folder, so it holds nothing.
    EXPECT_EQ(files._GetResIdsFromDvdFolder("data/3d/hero_walk.bdae", ids, 8), 0);
    // The empty path names the root, and a slash at the end of a path makes no difference.
    ASSERT_NE(files._GetFolder(""), nullptr);
    EXPECT_EQ(files._GetFolder("data/3d/"), files._GetFolder("data/3d"));
}

TEST_F(FileManagerTest, LoadCacheSharesBytes)
{
    put("data/3d/a.bdae", "mesh bytes");
    ResArrayWriter index;
    index.add("data/3d/a.bdae");
    index.add("data/3d/missing.bdae");
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;

    int size = 0;
    // First of two users of these bytes. The second load returns the same pointer, so it takes two
    // unloads to free them, one by identifier and one by pointer.
    void* first = files._Load(0, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::memcmp(first, "mesh bytes", 10), 0);
    // Changing the file does not matter while the bytes are cached.
    put("data/3d/a.bdae", "other");
    EXPECT_EQ(files._Load(0, &size), first);
    // The size comes from the cached bytes; the file on disk now has 5.
    EXPECT_EQ(files._GetFileSize(0), 10);
    files._Unload(0);
    EXPECT_EQ(std::memcmp(first, "mesh bytes", 10), 0) << "one user still holds the bytes";
    files._Unload(first);
    // Freed; the next load reads the file again.
    void* again = files._Load(0, &size);
    EXPECT_EQ(size, 5);
    files._Unload(again);
    files._Unload(again); // no longer held: nothing happens
    files._Unload(static_cast<void*>(nullptr));

    EXPECT_EQ(files._Load(1, &size), nullptr);
    EXPECT_EQ(size, 0);

    int loaded[4] = {};
    // Counts files that were asked for, not bytes held: file 0 has been freed and file 1 was never
    // found, yet both are listed until the list is cleared.
    EXPECT_EQ(files._Debug_GetLoadedRessourcesCount(), 2);
    ASSERT_EQ(files._Debug_GetLoadedRessources(loaded), 2);
    EXPECT_EQ(loaded[0], 0);
    EXPECT_EQ(loaded[1], 1);
    files._Debug_ClearLoadedRessources();
    EXPECT_EQ(files._Debug_GetLoadedRessourcesCount(), 0);
}

TEST_F(FileManagerTest, UnloadByBytesReleasesTheirFileAlone)
{
    put("data/a.bin", "first");
    put("data/b.bin", "second");
    ResArrayWriter index;
    index.add("data/a.bin");
    index.add("data/b.bin");
    installIndex(index);
    FileManager& files = *FileManager::s_mgr;

    int size = 0;
    void* a = files._Load(0, &size);
    void* b = files._Load(1, &size);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The new contents have another length, 9 against 5 and 6, so the size tells cached bytes from
    // a fresh read.
    put("data/a.bin", "changed a");
    put("data/b.bin", "changed b");
    files._Unload(b);
    // b is read again; a is still the cached bytes.
    void* b2 = files._Load(1, &size);
    EXPECT_EQ(size, 9);
    // Makes a second user of a, which is why a is unloaded twice below.
    EXPECT_EQ(files._Load(0, &size), a);
    EXPECT_EQ(size, 5);
    files._Unload(a);
    files._Unload(a);
    files._Unload(b2);
    // Both freed: the next loads read the files as they are now.
    void* a2 = files._Load(0, &size);
    EXPECT_EQ(size, 9);
    files._Unload(a2);
}

TEST_F(FileManagerTest, MissingLooseFileComesFromTheArchive)
{
    writePakPair(Folder.path(), "data/structs", {{"level1.room", "room from the archive", false, {}}});
    ResArrayWriter index;
    index.add("data/structs/level1.room");
    installIndex(index);
    // There is no loose file, so the bytes must come through the device's file system. The device
    // is started after the archive is written, since it works over the archives present at that
    // moment.
    startDevice();
    int size = 0;
    void* bytes = FileManager::s_mgr->_Load(0, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bytes), static_cast<std::size_t>(size)), "room from the archive");
    FileManager::s_mgr->_Unload(0);
}

TEST_F(FileManagerTest, MissingIndexHoldsOnlyTheLastEntry)
{
    // No Res.array was written. Init still makes a manager, with data/zz as its single entry at 0.
    FileManager::Init();
    ASSERT_NE(FileManager::s_mgr, nullptr);
    EXPECT_EQ(FileManager::s_mgr->_GetNumMappings(), 1);
    EXPECT_EQ(FileManager::s_mgr->_GetId("zz"), 0);
    FileManager::Destroy();
    EXPECT_EQ(FileManager::s_mgr, nullptr);
}

TEST(FileManager, DamagedIndexKeepsWhatWasWhole)
{
    const std::string whole = RecordWriter().string("data/a.bin").string("a_bin").bytes();
    struct Case
    {
        const char* what;
        std::string bytes;
        // Includes data/zz, so 2 means that one entry survived and 1 that none did. An entry
        // counts once both its strings were read; two strings of length zero make a whole entry,
        // while a path without its short name is dropped.
        int mappings;
    } cases[] = {
        {"count beyond the file", RecordWriter().int32(1000).raw(whole).bytes(), 2},
        {"negative count", RecordWriter().int32(-1).raw(whole).bytes(), 1},
        {"string count past the end", RecordWriter().int32(2).raw(whole).int32(500).raw("data/b").int32(0).bytes(), 2},
        {"negative string count", RecordWriter().int32(2).raw(whole).int32(-9).int32(0).bytes(), 2},
        {"short name missing", RecordWriter().int32(2).raw(whole).string("data/b.bin").bytes(), 2},
        {"absent strings read as empty", RecordWriter().int32(1).int32(0).int32(0).bytes(), 2},
        {"three bytes", std::string("\x01\x00\x00", 3), 1},
        {"empty", std::string(), 1},
    };
    for (const Case& c : cases)
    {
        FileManager files(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(files._GetNumMappings(), c.mappings) << c.what;
        EXPECT_EQ(files._GetId("zz"), c.mappings - 1) << c.what;
        EXPECT_STREQ(files._GetDvdName(c.mappings - 1), "data/zz") << c.what;
        // Each entry has a name that can be used without a null check, even where the stored
        // string was absent.
        for (int id = 0; id < c.mappings; ++id)
            EXPECT_NE(files._GetName(id), nullptr) << c.what;
    }
}

TEST(FileManager, DeepPathsNeedNoRecursion)
{
    std::string deep;
    // Builds 100000 nested folders. Code that called itself once for each level could run out of
    // stack here, while building the tree, searching it or freeing it at the end of the test.
    for (int i = 0; i < 100000; ++i)
        deep += "d/";
    deep += "file.bin";
    const std::string bytes = RecordWriter().int32(1).string(deep).string("file_bin").bytes();
    FileManager files(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(files._GetId("file_bin"), 0);
    // Cuts off "file.bin" and the slash before it, 9 characters, which leaves the innermost folder
    // with its one file.
    EXPECT_EQ(files._GetResIdsFromDvdFolder(deep.substr(0, deep.size() - 9).c_str(), nullptr, 0), 1);
}

TEST(FileManager, StringToShortName)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {{"Text.EN.Lang", "text_en_lang"}, {"Hero_Walk.BDAE", "hero_walk_bdae"}, {"", ""},
                 {"\xC9t\xC9.PNG", "\xC9t\xC9_png"}};
    for (const Case& c : cases)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "%s", c.in);
        // Works in place, which is possible because the length stays the same: ASCII capitals
        // become small letters and dots become underscores. Bytes above 127, such as C9, are left
        // alone.
        FileManager::StringToShortName(name);
        EXPECT_STREQ(name, c.out);
    }
}

} // namespace
} // namespace test
} // namespace tarn
