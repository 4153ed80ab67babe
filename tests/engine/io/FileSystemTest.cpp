/*
 * Builds real archives and files in a scratch folder and checks what a CFileSystem finds, opens,
 * lists and writes there. The usual path is an AppFolder for the files, a writer for the archive
 * bytes, an add call on the file system, then openAll, which turns the opened file into a string
 * to compare. Relative names such as data/3d.pak resolve beneath the AppFolder, so it has to exist
 * before they are used. Registration order matters too, since it helps settle which archive
 * answers a name that several hold. The working directory is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/io/CFileList.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/PackWriter.h"
#include "tools/writers/PakWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin::io;
using korin::core::stringc;
using tarn::test::AppFolder;
using tarn::test::countPathLines;
using tarn::test::PakMember;
using tarn::test::readAll;

namespace {

// Turns a lookup into a comparable string. A failed open gives the marker "<null>", so it can't be
// mistaken for a file without content, and in that case fileName is left as the caller set it.
std::string openAll(IFileSystem& fs, const char* name, std::string* fileName = nullptr)
{
    IReadFile* file = fs.createAndOpenFile(name);
    if (!file)
        return "<null>";
    // The name is copied while the reference is still held, because the pointer from getFileName
    // need not outlive the drop below.
    if (fileName)
        *fileName = file->getFileName();
    const std::string bytes = readAll(file);
    file->drop();
    return bytes;
}

// Makes repeatable test content that differs by name: byte i is a letter of the name XORed with
// the low eight bits of i * 13. For "hero", byte 0 is 'h' and byte 1 is 'e' (0x65) ^ 0x0D = 0x68.
// The name must not be empty when size is above zero, as its length is the divisor.
std::string bytesFor(const std::string& name, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(name[i % name.size()] ^ static_cast<char>(i * 13));
    return out;
}

} // namespace

TEST(FileSystem, StartsUnreferencedForItsIntrusivePointer)
{
    // The count starts at 0 because the intrusive pointer adds its own reference. Starting at 1
    // would leave one reference that nobody gives back, and the object would leak.
    CFileSystem* raw = new CFileSystem();
    EXPECT_EQ(raw->getReferenceCount(), 0);
    boost::intrusive_ptr<IFileSystem> held(raw);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    // The factory has to hand out an object that is still at 0 as well, or this count would read
    // 2.
    boost::intrusive_ptr<IFileSystem> made(createFileSystem());
    EXPECT_EQ(made->getReferenceCount(), 1);
}

TEST(FileSystem, FiveGameArchivesRegisterAndOpenEveryMember)
{
    AppFolder app;
    struct Archive
    {
        const char* base;
        std::vector<PakMember> members;
    };
    // The third value of a member is its deflate flag, so the table mixes stored and deflated
    // members, a folder with capitals, and names with bytes outside ASCII. Each \xE9 escape ends
    // properly because the letter after it, 'l' or 'p', is not a hex digit; a following letter
    // from a to f would be swallowed into the escape.
    std::vector<Archive> archives = {
        {"data/3d",
         {{"hero.bdae", bytesFor("hero", 4000), false, {}},
          {"Anims/Hero_Walk.anim", bytesFor("walk", 20000), true, {}},
          {"\xE9l\xE9phant.bdae", bytesFor("eleph", 300), false, {}},
          {"zz_last.bdae", bytesFor("last", 10), true, {}}}},
        {"data/2d", {{"menu.png", bytesFor("menu", 1000), false, {}}, {"font.fnt", bytesFor("font", 3000), true, {}}}},
        {"data/automat", {{"main.automat", bytesFor("automat", 700), true, {}}}},
        {"data/structs", {{"levels.bin", bytesFor("levels", 64), false, {}}, {"empty.bin", "", true, {}}}},
        {"data/texts", {{"text.en.lang", bytesFor("english", 5000), true, {}}}},
    };
    for (const Archive& archive : archives)
        tarn::test::writePakPair(app.root(), archive.base, archive.members);

    CFileSystem fs;
    // The base has no extension: writePakPair takes it bare, while registration needs the .pak
    // file's name.
    for (const Archive& archive : archives)
        EXPECT_TRUE(fs.addZipFileArchive((std::string(archive.base) + ".pak").c_str(), true, true));

    for (const Archive& archive : archives)
    {
        for (const PakMember& member : archive.members)
        {
            // The lookup name is derived from the stored one, and it is this form that the file
            // system is asked for.
            const std::string lookup = tarn::test::pakLookupName(member.storedName);
            std::string fileName;
            EXPECT_EQ(openAll(fs, lookup.c_str(), &fileName), member.data) << member.storedName;
            // Stored members answer to their lookup name, deflated ones to their stored name.
            EXPECT_EQ(fileName, member.deflate ? member.storedName : lookup) << member.storedName;
            // Any folder and any case find the same member.
            EXPECT_EQ(openAll(fs, ("some/Folder/" + lookup).c_str()), member.data) << member.storedName;
            EXPECT_TRUE(fs.existFile(lookup.c_str())) << member.storedName;
        }
    }
    IReadFile* hero = fs.createAndOpenFile("hero.bdae");
    ASSERT_NE(hero, nullptr);
    // Archives added by name give stored members their lookup name as full path.
    EXPECT_STREQ(hero->getFullPath(), "hero.bdae");
    hero->drop();

    // The handle on hero.bdae was dropped first, so the removal is tested with no member of that
    // archive held open here. The 2d archive must go on answering afterwards.
    EXPECT_TRUE(fs.removeFileArchive("data/3d.pak"));
    EXPECT_EQ(openAll(fs, "hero.bdae"), "<null>");
    EXPECT_EQ(openAll(fs, "menu.png"), bytesFor("menu", 1000));
}

// Puts shared.txt into three archives with different content, so the bytes that come back tell
// which archive answered.
TEST(FileSystem, ZipArchivesAnswerBeforePackArchivesAndTheFirstAddedFirst)
{
    AppFolder app;
    app.write("sounds.pack", tarn::test::buildPack({{"shared.txt", "from pack", {}, {}}, {"only.txt", "pack only", {}, {}}}));
    tarn::test::writePakPair(app.root(), "data/3d", {{"shared.txt", "from 3d", false, {}}});
    tarn::test::writePakPair(app.root(), "data/2d", {{"shared.txt", "from 2d", false, {}}, {"two.txt", "2d", true, {}}});

    CFileSystem fs;
    // The pack goes in first on purpose: "from 2d" below then proves that the archive kind
    // outranks the order of adding. Between the two zips the order decides, and 2d is added before
    // 3d.
    EXPECT_TRUE(fs.addPakFileArchive("sounds.pack", true, true));
    EXPECT_TRUE(fs.addZipFileArchive("data/2d.pak", true, true));
    EXPECT_TRUE(fs.addZipFileArchive("data/3d.pak", true, true));
    EXPECT_EQ(openAll(fs, "shared.txt"), "from 2d");
    EXPECT_EQ(openAll(fs, "only.txt"), "pack only");
    // An archive that can't be opened and a null name are both reported by a false result, without
    // disturbing the archives already registered.
    EXPECT_FALSE(fs.addPakFileArchive("missing.pack", true, true));
    EXPECT_FALSE(fs.addZipFileArchive(nullptr, true, true));

    // Removal matches the archive file's name, last added first.
    EXPECT_FALSE(fs.removeFileArchive("2d.pak"));
    EXPECT_TRUE(fs.removeFileArchive("data/2d.pak"));
    // With 2d gone the next zip answers, still ahead of the pack, which also holds shared.txt.
    EXPECT_EQ(openAll(fs, "shared.txt"), "from 3d");
    EXPECT_TRUE(fs.removeFileArchive("sounds.pack"));
    EXPECT_EQ(openAll(fs, "only.txt"), "<null>");
    // The archive was registered once, so one removal used it up and a second finds nothing.
    EXPECT_FALSE(fs.removeFileArchive("sounds.pack"));
    EXPECT_FALSE(fs.removeFileArchive("never added"));
    // data/3d.pak is still registered here and would answer shared.txt, so the null result below
    // is the work of clear.
    fs.clear();
    EXPECT_EQ(openAll(fs, "shared.txt"), "<null>");
}

// No inner.pack lies on disk, so addPakFileArchive has to find it through the zip registered just
// before. Swapping the two add calls would make the second one fail.
TEST(FileSystem, PackArchiveInsideAZipArchive)
{
    AppFolder app;
    tarn::test::writePakPair(app.root(), "data/3d",
                             {{"inner.pack", tarn::test::buildPack({{"deep.txt", "deep", {}, {}}}), false, {}}});
    CFileSystem fs;
    fs.addZipFileArchive("data/3d.pak", true, true);
    EXPECT_TRUE(fs.addPakFileArchive("inner.pack", true, true));
    EXPECT_EQ(openAll(fs, "deep.txt"), "deep");
}

// Counts the lines printed while a name is tried, so it depends on the output as well as the
// result. A name with n parts gives n + 1 lines: one part gives 2, three parts give 4.
TEST(FileSystem, WalkBackTriesEveryLeadingPart)
{
    AppFolder app;
    CFileSystem fs;
    struct Case
    {
        const char* name;
        int pathLines;
    } cases[] = {
        {"missing", 2},  // tried whole, then once more
        {"a/b/c", 4},    // a/b/c, a/b, a, and a again
    };
    for (const Case& c : cases)
    {
        // Capturing starts right before the open and ends right after it, so that lines from one
        // case aren't counted in the next.
        testing::internal::CaptureStdout();
        EXPECT_EQ(fs.createAndOpenFile(c.name), nullptr) << c.name;
        EXPECT_EQ(countPathLines(testing::internal::GetCapturedStdout()), c.pathLines) << c.name;
    }
}

TEST(FileSystem, NestedArchivesOpenThroughTheirPath)
{
    AppFolder app;
    tarn::test::ZipWriter inner;
    inner.addStored("readme.txt", "nested readme");
    inner.addDeflated("Docs/Manual.txt", std::string(3000, 'm'));
    // The same inner bytes go into the outer archive twice, stored and deflated, so that both ways
    // of reaching a nested archive are covered.
    const std::string innerZip = inner.finish();

    tarn::test::ZipWriter outer;
    outer.addStored("inner.zip", innerZip);
    outer.addDeflated("packed/inner2.zip", innerZip);
    outer.addStored("plain.txt", "not an archive");
    app.write("archives/outer.zip", outer.finish());
    app.write("archives/notzip.bin", "just bytes, no header");

    CFileSystem fs;
    // archives/outer.zip is the file on disk, inner.zip a member of it, and readme.txt a member of
    // that one.
    EXPECT_EQ(openAll(fs, "archives/outer.zip/inner.zip/readme.txt"), "nested readme");
    // The members are stored as packed/inner2.zip and Docs/Manual.txt, so folder and case are
    // ignored at both levels.
    EXPECT_EQ(openAll(fs, "archives/outer.zip/inner2.zip/manual.txt"), std::string(3000, 'm'));
    EXPECT_EQ(openAll(fs, "archives/outer.zip/Plain.TXT"), "not an archive");
    // A path that ends on an archive gives the archive's own bytes, not something inside it.
    EXPECT_EQ(openAll(fs, "archives/outer.zip/inner.zip"), innerZip);
    // A leading part that is not a zip archive, a component that is missing, a member that is not an archive.
    EXPECT_EQ(openAll(fs, "archives/notzip.bin/readme.txt"), "<null>");
    EXPECT_EQ(openAll(fs, "archives/outer.zip/missing.zip/readme.txt"), "<null>");
    EXPECT_EQ(openAll(fs, "archives/outer.zip/plain.txt/readme.txt"), "<null>");
    // Existence is not walked back.
    EXPECT_FALSE(fs.existFile("archives/outer.zip/inner.zip/readme.txt"));
    EXPECT_TRUE(fs.existFile("archives/outer.zip"));
    EXPECT_TRUE(fs.existFile(stringc("archives/notzip.bin")));
    EXPECT_FALSE(fs.existFile("archives/nothing.bin"));
}

TEST(FileSystem, FolderArchivesOpenFilesUnderTheirFolder)
{
    AppFolder app;
    app.write("mods/extra.txt", "extra");
    CFileSystem fs;
    EXPECT_TRUE(fs.addFolderFileArchive("mods", true, true));
    std::string fileName;
    EXPECT_EQ(openAll(fs, "extra.txt", &fileName), "extra");
    EXPECT_EQ(fileName, "extra.txt");
    EXPECT_TRUE(fs.existFile("extra.txt"));

    // Only a name given with its separator is recognised as already present.
    EXPECT_TRUE(fs.addFolderFileArchive("mods", true, true));
    // Nothing is written under other/, yet adding it succeeds, so a true result doesn't prove that
    // the folder has files.
    EXPECT_TRUE(fs.addFolderFileArchive("other/", true, true));
    EXPECT_FALSE(fs.addFolderFileArchive("other/", true, true));
    EXPECT_FALSE(fs.removeFileArchive("mods"));
    // Two removals succeed because "mods" was added twice, and both entries are kept under the
    // name with its separator.
    EXPECT_TRUE(fs.removeFileArchive("mods/"));
    EXPECT_TRUE(fs.removeFileArchive("mods/"));
    EXPECT_FALSE(fs.removeFileArchive("mods/"));
    EXPECT_TRUE(fs.removeFileArchive("other/"));
}

// A reader made with a null file serves a folder. Its findFile gives 1 for a file that is there
// and -1 otherwise, while the file count stays 0, so callers may compare the result with -1 but
// must not index with it.
TEST(FileSystem, FolderReaderAnswersOneNeverAnIndex)
{
    AppFolder app;
    app.write("mods/a.txt", "a");
    CUnZipReader* reader = new CUnZipReader(nullptr, "mods\\", true, true);
    // A trailing backslash already counts as a separator, so the name is kept as given.
    EXPECT_EQ(reader->getBasename(), "mods\\");
    reader->drop();
    reader = new CUnZipReader(nullptr, "mods", true, true);
    EXPECT_EQ(reader->findFile("a.txt"), 1);
    EXPECT_EQ(reader->findFile("b.txt"), -1);
    EXPECT_EQ(reader->getFileCount(), 0);
    reader->drop();
}

TEST(FileSystem, PathHelpers)
{
    CFileSystem fs;
    struct Dir
    {
        const char* name;
        const char* dir;
    } dirs[] = {{"a/b\\c.txt", "a/b"}, {"c.txt", "."}, {"", "."}, {"/c.txt", ""}, {"a\\b", "a"}};
    // The cut is at the last separator of either kind: "a/b\c.txt" gives "a/b", and a name without
    // one gives ".".
    for (const Dir& d : dirs)
        EXPECT_EQ(fs.getFileDir(d.name), d.dir) << d.name;

    struct Base
    {
        const char* name;
        bool keepExtension;
        const char* base;
    } bases[] = {
        {"dir.old/file", false, "file"},
        {"dir/.hidden", false, ""},
        {"dir/name.tar.gz", false, "name.tar"},
        {"dir/name.tar.gz", true, "name.tar.gz"},
        {"a\\b/c\\d.e", false, "d"},
        {"plain", false, "plain"},
    };
    // The folder is removed before the extension, so the dot in "dir.old/file" doesn't count. The
    // last dot alone ends the base, which turns "name.tar.gz" into "name.tar".
    for (const Base& b : bases)
        EXPECT_EQ(fs.getFileBasename(b.name, b.keepExtension), b.base) << b.name;
    EXPECT_EQ(fs.getAbsolutePath("some/Path.x"), "some/Path.x");
}

TEST(FileSystem, WorkingDirectory)
{
    AppFolder app;
    CFileSystem fs;
    EXPECT_EQ(std::string(fs.getWorkingDirectory()), app.root());

    char saved[4096];
    // Kept so that the last call of the test can put the process back where it stood.
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    EXPECT_TRUE(fs.changeWorkingDirectoryTo(app.root().c_str()));
    EXPECT_EQ(std::string(CFileSystem::WorkingDirectory), app.root());
    EXPECT_FALSE(fs.changeWorkingDirectoryTo((app.root() + "/no/such/folder").c_str()));
    // A failed change must leave the recorded directory as it was, or it would no longer match the
    // process.
    EXPECT_EQ(std::string(CFileSystem::WorkingDirectory), app.root());
    // A path the buffer cannot hold is refused before the process moves.
    EXPECT_FALSE(fs.changeWorkingDirectoryTo(std::string(2000, 'x').c_str()));
    EXPECT_TRUE(fs.changeWorkingDirectoryTo(saved));
}

TEST(FileSystem, WriteFilesAndFileLists)
{
    AppFolder app;
    CFileSystem fs;
    IWriteFile* file = fs.createAndWriteFile("saves/../written.txt", false);
    EXPECT_EQ(file, nullptr); // the folder "saves" does not exist
    file = fs.createAndWriteFile("written.txt", false);
    ASSERT_NE(file, nullptr);
    file->write("one", 3);
    file->drop();
    // The second argument chooses appending: true keeps "one" and adds "two" after it.
    file = fs.createAndWriteFile("written.txt", true);
    file->write("two", 3);
    file->drop();
    EXPECT_EQ(app.read("written.txt"), "onetwo");

    IFileList* list = fs.createFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getFileCount(), 0u);
    // An index outside the list gives null or false, so an empty list can be asked without
    // checking its count first.
    EXPECT_EQ(list->getFileName(0), nullptr);
    EXPECT_EQ(list->getFullFileName(0), nullptr);
    EXPECT_FALSE(list->isDirectory(0));
    list->drop();

    CFileList* filled = new CFileList();
    // The full name is joined from Path at the first request and then kept. The first entry
    // therefore stays "/abname.txt" (11 characters against 8 for the name) after Path changes,
    // while the second is first asked for later and gets the new path.
    filled->Path = "/ab";
    filled->Files.push_back({"name.txt", "", 3, false});
    filled->Files.push_back({"sub", "", 0, true});
    EXPECT_STREQ(filled->getFullFileName(0), "/abname.txt");
    filled->Path = "/long/path";
    EXPECT_STREQ(filled->getFullFileName(1), "/long/path/sub");
    EXPECT_STREQ(filled->getFullFileName(0), "/abname.txt"); // rebuilt only while shorter than the name
    EXPECT_TRUE(filled->isDirectory(1));
    EXPECT_STREQ(filled->getFileName(1), "sub");
    filled->drop();
}
