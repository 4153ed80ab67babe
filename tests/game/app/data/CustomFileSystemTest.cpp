// The game file system: names mapped through the resource index onto the archive members,
// sound files served from their resources, and the engine factory that installs it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/io/IReadFile.h"
#include "game/app/CustomKorinFactory.h"
#include "game/app/CustomReadFile.h"
#include "game/world/CustomSceneManager.h"
#include "tests/game/app/data/DataFixture.h"

namespace tarn {
namespace test {
namespace {

// Opens files by name through CustomFileSystem and checks which stored member, or which sound
// resource, each name reaches. MapName reduces a request to its lower-case base name and looks it
// up in the process-wide index; the result is a member name or, for a sound, a resource
// identifier, and createAndOpenFile opens what it stands for. The fixture therefore writes
// archives, sound and index before it makes the file system. Each opened file belongs to the
// caller, who gives it back with drop.
std::string readAll(korin::io::IReadFile* file)
{
    std::string bytes(static_cast<std::size_t>(file->getSize()), '\0');
    file->read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
}

class CustomFileSystemTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        writePakPair(Folder.path(), "data/3d",
                     {{"hero_walk.bdae", "hero mesh", false, {}},
                      {"arms.fp.dope", "arms sheet", false, {}},
                      {"run.dope", "run sheet", false, {}}});
        // The member is stored as a_b.png while the index lists a.b.png, so a request has to have
        // its inner dot turned into an underscore. The names with .fp., .fr. and .big. keep
        // theirs.
        writePakPair(Folder.path(), "data/2d", {{"a_b.png", "picture", false, {}}});
        writePakPair(Folder.path(), "data/texts",
                     {{"text.fr.lang", "french", false, {}}, {"font.big.glyph", "glyphs", false, {}}});
        // 21 bytes, with "WAVE" at offset 8; the sound test relies on both numbers.
        put("data/audio/b.wav", "RIFF....WAVEfmt sound");
        ResArrayWriter index;
        index.add("data/3d/hero_walk.bdae");
        index.add("data/3d/arms.fp.dope");
        index.add("data/3d/run.dope");
        index.add("data/2d/a.b.png");
        index.add("data/texts/text.fr.lang");
        index.add("data/texts/font.big.glyph");
        AudioId = index.add("data/audio/b.wav");
        installIndex(index);
        FileSystem = new CustomFileSystem();
    }
    void TearDown() override
    {
        // Released before the base teardown destroys the index and the application.
        FileSystem.reset();
        DataFolderTest::TearDown();
    }

    // Made for an intrusive pointer (count 0 until the first pointer).
    boost::intrusive_ptr<CustomFileSystem> FileSystem;
    int AudioId = -1;
};

TEST_F(CustomFileSystemTest, NamesMapOntoStoredMembers)
{
    struct Case
    {
        const char* requested;
        const char* opened;
        // Null for a name that the index does not list: only its mapping is checked, as there is
        // no member to open.
        const char* bytes;
    } cases[] = {
        {"Data/3D/Hero_Walk.BDAE", "hero_walk.bdae", "hero mesh"},
        {"hero_walk.bdae", "hero_walk.bdae", "hero mesh"},
        {"C:\\game\\HERO_WALK.bdae", "hero_walk.bdae", "hero mesh"},
        {"anims/arms.fp.dope", "arms.fp.dope", "arms sheet"},
        {"run.dope", "run.dope", "run sheet"},
        {"a.b.png", "a_b.png", "picture"},
        {"text.fr.lang", "text.fr.lang", "french"},
        {"fonts/font.big.glyph", "font.big.glyph", "glyphs"},
        {"never.listed.png", "never_listed_png", nullptr},
    };
    for (const Case& c : cases)
    {
        char name[CustomFileSystem::k_nameBufferSize];
        // Starts at 0, which is a valid resource identifier, so the -1 expected below shows that
        // MapName itself marks the name as no sound.
        int audio = 0;
        ASSERT_TRUE(CustomFileSystem::MapName(c.requested, name, audio)) << c.requested;
        EXPECT_STREQ(name, c.opened) << c.requested;
        EXPECT_EQ(audio, -1);
        if (!c.bytes)
            continue;
        korin::io::IReadFile* file = FileSystem->createAndOpenFile(c.requested);
        ASSERT_NE(file, nullptr) << c.requested;
        EXPECT_EQ(readAll(file), c.bytes) << c.requested;
        file->drop();
    }
}

TEST_F(CustomFileSystemTest, MissingNamesAreLogged)
{
    testing::internal::CaptureStdout();
    // The log shows the mapped name: folder cut off, lower case, dot turned into an underscore.
    EXPECT_EQ(FileSystem->createAndOpenFile("Data/Unknown.PNG"), nullptr);
    // A base name of 300 characters does not fit the name buffer, so there is no mapped name and
    // the log shows the request as it was given, folder included.
    EXPECT_EQ(FileSystem->createAndOpenFile(("x/" + std::string(300, 'n')).c_str()), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Missing file: unknown_png !!!!!!! \n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Missing file: x/nnn"), std::string::npos) << "a base name too long to map";
    EXPECT_EQ(FileSystem->createAndOpenFile(nullptr), nullptr);
}

TEST_F(CustomFileSystemTest, WithoutAnIndexTheShortNameIsUsed)
{
    // With the index gone nothing can be looked up, and the base name in its short form is opened
    // as it is: Res.array becomes res_array. The file is put directly into the application folder,
    // since the requested folders are dropped.
    FileManager::Destroy();
    put("res_array", "found under its short name");
    char name[CustomFileSystem::k_nameBufferSize];
    int audio = 0;
    ASSERT_TRUE(CustomFileSystem::MapName("app/native/data/Res.array", name, audio));
    EXPECT_STREQ(name, "res_array");
    korin::io::IReadFile* file = FileSystem->createAndOpenFile("app/native/data/Res.array");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(file), "found under its short name");
    file->drop();
}

TEST_F(CustomFileSystemTest, SoundsAreServedFromTheirResource)
{
    // Neither the folder nor the case matches the stored path data/audio/b.wav; the base name
    // alone finds the resource.
    korin::io::IReadFile* file = FileSystem->createAndOpenFile("sounds/B.WAV");
    ASSERT_NE(file, nullptr);
    CustomReadFile* sound = dynamic_cast<CustomReadFile*>(file);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getResId(), AudioId);
    EXPECT_TRUE(sound->isOpen());
    EXPECT_STREQ(file->getFileName(), "data/audio/b.wav");
    EXPECT_EQ(std::string(file->getFullPath()), Folder.path() + "/data/audio/b.wav");
    EXPECT_EQ(file->getSize(), 21);

    char head[4];
    EXPECT_EQ(file->read(head, 4), 4);
    EXPECT_EQ(file->getPos(), 4);
    korin::io::IReadFile* copy = file->clone();
    ASSERT_NE(copy, nullptr);
    // A clone takes over the position of its source, here 4, and the relative seek by 8 then leads
    // to 12.
    EXPECT_EQ(copy->getPos(), 4);
    EXPECT_TRUE(copy->seek(8, true));
    EXPECT_EQ(copy->getPos(), 12);
    copy->drop();

    struct Call
    {
        // Both start at -1, a value that neither call below reports, so a callback that did not
        // run would show.
        int bytes = -1;
        int error = -1;
        korin::io::IReadFile* file = nullptr;
    } call;
    // The callback has to run before readAsync returns: the results are checked straight after the
    // call, and it writes through a pointer to a local variable.
    auto callback = [](int bytes, int error, korin::io::IReadFile* from, void* user)
    {
        Call* c = static_cast<Call*>(user);
        c->bytes = bytes;
        c->error = error;
        c->file = from;
    };
    char buffer[8];
    // A request for no bytes still returns true and calls back, but reports 0 bytes and error 1.
    EXPECT_TRUE(file->readAsync(buffer, 0, callback, &call));
    EXPECT_EQ(call.bytes, 0);
    EXPECT_EQ(call.error, 1);
    EXPECT_EQ(call.file, file);
    // Reads 4 bytes from offset 8, counted from the start of the file. The file stands at 4, so an
    // offset counted from there would give bytes 12 to 15 instead of "WAVE".
    EXPECT_TRUE(file->readAsync(buffer, 4, 8, callback, &call));
    EXPECT_EQ(call.bytes, 4);
    EXPECT_EQ(call.error, 0);
    EXPECT_EQ(std::string(buffer, 4), "WAVE");
    file->drop();
}

TEST_F(CustomFileSystemTest, SoundWhoseFileIsMissingReadsNothing)
{
    // The index still lists the sound, so opening it succeeds; the missing file shows only as
    // empty reads and a size of 0, not as a null pointer.
    std::remove((Folder / "data/audio/b.wav").c_str());
    korin::io::IReadFile* file = FileSystem->createAndOpenFile("b.wav");
    ASSERT_NE(file, nullptr);
    char byte;
    EXPECT_EQ(file->read(&byte, 1), 0);
    EXPECT_EQ(file->getSize(), 0);
    file->drop();
}

TEST_F(CustomFileSystemTest, PathsAreKeyedByBaseName)
{
    // The absolute path is the bare base name and the folder is empty, so files of the same name
    // in different folders get the same path.
    EXPECT_EQ(FileSystem->getAbsolutePath("data/3d/x.bdae"), "x.bdae");
    EXPECT_EQ(FileSystem->getFileDir("data/3d/x.bdae"), "");
    EXPECT_EQ(FileSystem->getFileDir(""), "");
}

TEST_F(CustomFileSystemTest, FactoryInstallsTheGameFileSystem)
{
    // Constructing a factory replaces this process-wide pointer, so the old one is kept for later
    // tests.
    korin::CKorinFactory* previous = korin::CKorinFactory::s_instance;
    {
        CustomKorinFactory factory;
        EXPECT_EQ(korin::CKorinFactory::getInstance(), &factory);
        boost::intrusive_ptr<korin::io::IFileSystem> made = factory.createFileSystem();
        EXPECT_NE(dynamic_cast<CustomFileSystem*>(made.get()), nullptr);
        korin::scene::CSceneManager* scene = factory.createSceneManager(nullptr, made, nullptr, nullptr);
        EXPECT_NE(dynamic_cast<CustomSceneManager*>(scene), nullptr);
        scene->drop();
    }
    // The factory went out of scope with the block above, and the pointer must not be left on it.
    korin::CKorinFactory::s_instance = previous;
}

} // namespace
} // namespace test
} // namespace tarn
