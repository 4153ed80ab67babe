// The texture manager: loader choice by content then by name, zipped files, default and
// unique names, removal while held elsewhere, sharing or copying image memory, placeholders,
// image writing, colour key and normal map, and the walks over every texture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/io/AppFolder.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/DdsWriter.h"
#include "tools/writers/PngWriter.h"
#include "tests/support/RecordingLogger.h"
#include "tools/writers/TgaWriter.h"
#include "tools/writers/ZipWriter.h"

namespace {

using namespace korin;
using namespace korin::video;
using tarn::test::Bytes;

// A texture that records what the manager asks of the driver. Binding marks it bound and,
// when asked to, drops the CPU copy as a real upload does.
class RecordingTexture : public ITexture
{
public:
    // The journal pointer is borrowed from the driver that creates the texture, so a texture may
    // load or unload only while that driver is alive.
    RecordingTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc, std::vector<std::string>* journal)
        : ITexture(name, driver, desc), Journal(journal)
    {
    }

    // One entry per bind, holding the release flag it was called with. An empty vector means the
    // texture was never bound, and {false} means it was bound once with the CPU copy kept.
    std::vector<bool> Binds;
    int Unbinds = 0;
    int Generates = 0;

protected:
    bool bindImpl(bool releaseClientData) override
    {
        // The flag is recorded before anything else, so a test can tell a bind that kept the
        // client data from one that released it.
        Binds.push_back(releaseClientData);
        StateFlags |= ESF_BOUND;
        // The complement is computed as int, so the cast brings the mask back to the width of
        // DirtyMask. Clearing both bits marks the data and the driver state as up to date after
        // the bind.
        DirtyMask &= static_cast<std::uint16_t>(~(EDF_DATA | EDF_DRIVER));
        if (releaseClientData)
            setData(nullptr, true, false);
        return true;
    }
    void unbindImpl() override
    {
        ++Unbinds;
        // Clearing the bit that bindImpl sets keeps the bound state truthful, so a later walk over
        // the textures can tell which of them still need unbinding.
        StateFlags &= static_cast<std::uint8_t>(~ESF_BOUND);
    }
    void unloadImpl() override { Journal->push_back("unload " + std::string(getName())); }
    bool loadImpl() override
    {
        Journal->push_back("load " + std::string(getName()));
        return true;
    }
    // There is no driver memory to hand out. The cube map placeholder test still expects a pointer
    // when it maps for CPU access, so that access has to be served from the client copy and not
    // from this hook.
    void* mapImpl(std::uint8_t, E_TEXTURE_CUBE_MAP_FACE, std::uint8_t) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override { ++Generates; }

private:
    std::vector<std::string>* Journal;
};

// The null driver with every texture shape allowed and recording textures.
class TestDriver : public CNullDriver
{
public:
    // The features are switched on in the constructor, before a manager exists, so that no test
    // shape is turned down or resized for want of a driver feature: 3x2 images and cube maps
    // included.
    TestDriver() : CNullDriver(nullptr)
    {
        setFeature(EVDF_TEXTURE_NON_SQUARE, true);
        setFeature(EVDF_TEXTURE_NON_POWER_OF_TWO, true);
        setFeature(EVDF_TEXTURE_CUBE_MAP, true);
        setFeature(EVDF_MIPMAP_GENERATION, true);
    }

    // Shared by the recording textures of this driver. Because they append to one list, it shows
    // the order of loads and unloads across textures, which counters in each texture could not.
    std::vector<std::string> Journal;
    // Textures are made in this format instead of the requested one (a driver without it).
    E_PIXEL_FORMAT ForceFormat = EPF_UNKNOWN;
    // The null driver's own textures instead: binding keeps the CPU copy.
    bool PlainTextures = false;

protected:
    // The hook through which the manager's textures come into being. PlainTextures is tested
    // first, so when it is set ForceFormat has no effect and no recording takes place.
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& description) override
    {
        if (PlainTextures)
            return CNullDriver::createTextureImpl(name, description);
        // The description arrives as const, so the format is replaced in a copy. The caller still
        // holds the format it asked for and can notice that the texture came back in another one.
        STextureDesc desc = description;
        if (ForceFormat != EPF_UNKNOWN)
            desc.PixelFormat = ForceFormat;
        return new RecordingTexture(name, this, desc, &Journal);
    }
};

// The cast is unchecked. It holds for textures made by TestDriver while PlainTextures is false;
// with plain textures the object is of another class and this must not be called.
RecordingTexture* recording(const boost::intrusive_ptr<ITexture>& texture)
{
    return static_cast<RecordingTexture*>(texture.get());
}

// Builds a PNG whose bytes run as seed + 7i, wrapped to 8 bits. With seed 0 the first pixel is 0,
// 7, 14, 21, so neighbouring channels differ and a swapped channel would show.
Bytes rgbaPng(std::uint32_t width, std::uint32_t height, std::uint8_t seed = 0)
{
    tarn::test::PngImage plan;
    plan.width = width;
    plan.height = height;
    // In PNG, colour type 6 is truecolour with alpha. At 8 bits that makes four bytes per pixel,
    // which is what the loop bound below counts on.
    plan.colorType = 6;
    plan.bitDepth = 8;
    for (std::uint32_t i = 0; i < width * height * 4; ++i)
        plan.rows.push_back(static_cast<std::uint8_t>(seed + i * 7));
    return tarn::test::writePng(plan);
}

// Gives each pixel a value from its position: column x contributes 0x102030 * (x + 1) and row y
// adds 0x010101 * y. Pixel (1, 2) is 0x204060 + 0x020202 = 0x224262. At the 4x4 size used here no
// channel carries into the next, the largest value being 0x4383C3.
Bytes rgbBmp(unsigned width, unsigned height)
{
    tarn::test::BmpPicture picture(height, std::vector<std::uint32_t>(width));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            picture[y][x] = 0x102030u * (x + 1) + 0x010101u * y;
    return tarn::test::BmpFile(picture, 24);
}

// Builds a 32-bit TGA with the byte sequence 1, 4, 7, 10 and so on. It does not start at zero,
// which the test that sums the pixels of a loaded file relies on.
Bytes bgraTga(unsigned width, unsigned height)
{
    tarn::test::TgaLayout layout;
    layout.width = static_cast<std::uint16_t>(width);
    layout.height = static_cast<std::uint16_t>(height);
    layout.depth = 32;
    layout.descriptor = 0x28;
    for (unsigned i = 0; i < width * height * 4; ++i)
        layout.pixelData.push_back(static_cast<std::uint8_t>(i * 3 + 1));
    return tarn::test::TgaBytes(layout);
}

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TextureManagerTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so the logger and the application
    // folder already exist when the file system and the driver are created. The driver starts with
    // one reference, which the fixture owns.
    TextureManagerTest() : FileSystem(io::createFileSystem()), Driver(new TestDriver)
    {
        // Textures without mipmaps unless a test asks for them.
        Driver->setOption(EVDO_TEXTURE_UPLOAD, false);
        Manager = std::make_unique<CTextureManager>(Driver, FileSystem.get());
        // What the driver logs of its own start-up is not the manager's.
        Log.logger().Lines.clear();
    }
    ~TextureManagerTest() override
    {
        // The manager has to go before the driver, since its textures belong to that driver and
        // write to its journal. Left to member destruction it would be destroyed after this body,
        // when the driver reference had already been dropped.
        Manager.reset();
        Driver->drop();
    }

    // Writes a file of the application folder; its name is the path to ask for.
    std::string write(const std::string& relative, const Bytes& bytes)
    {
        Folder.write(relative, asString(bytes));
        return relative;
    }
    // The real location of a file, for checks that go past the engine's file system and ask the
    // disk directly.
    std::string onDisk(const std::string& relative) const { return Folder.root() + "/" + relative; }

    // The caller gets a raw pointer, null when the path cannot be opened, and must call drop() on
    // it once done.
    io::IReadFile* open(const std::string& path) { return FileSystem->createAndOpenFile(path.c_str()); }

    // Opens the path, asks the manager for a loader and lets go of the file again. Tests compare
    // the returned pointers, which works because the manager hands out the same loader object for
    // the same kind of file.
    boost::intrusive_ptr<IImageLoader> loaderOf(const std::string& path)
    {
        io::IReadFile* file = open(path);
        // ASSERT_NE cannot be used here: it returns without a value, so it only compiles in
        // functions returning void. The failure is recorded and the null check below leaves by
        // hand.
        EXPECT_NE(file, nullptr) << path;
        if (!file)
            return nullptr;
        boost::intrusive_ptr<IImageLoader> loader = Manager->getImageLoader(file);
        file->drop();
        return loader;
    }

    boost::intrusive_ptr<ITexture> add(const char* name)
    {
        // The last argument turns reuse off, so a taken name leads to a new texture with a suffix.
        // The texture returned may therefore carry another name than the one passed in.
        return Manager->addTexture(core::dimension2d<int>(2, 2), name, EPF_A8R8G8B8, false);
    }

    // Counts log lines that contain the text anywhere. A line counts once however often the text
    // occurs in it, so a result of 1 means one message and 0 means that none was logged.
    int lines(const std::string& part)
    {
        int n = 0;
        for (const std::string& text : Log.logger().texts())
            n += text.find(part) != std::string::npos;
        return n;
    }

    // Declared first and so destroyed last: the logger is in place before the driver starts up and
    // stays in place until the other members are gone.
    tarn::test::ScopedGlobalLogger Log;
    tarn::test::AppFolder Folder;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;
    // A raw pointer of the derived type, so tests can reach Journal, ForceFormat and
    // PlainTextures. It stands for one reference, given back by the drop() in the destructor.
    TestDriver* Driver;
    std::unique_ptr<CTextureManager> Manager;
};

// ---------------------------------------------------------------------------------------------
// Loader choice

TEST_F(TextureManagerTest, LoaderIsChosenByContentBeforeName)
{
    const std::string png = write("real.png", rgbaPng(4, 4));
    const std::string pngNamedTga = write("disguised.tga", rgbaPng(4, 4));
    const std::string tga = write("real.tga", bgraTga(4, 4));
    const std::string bmp = write("real.bmp", rgbBmp(4, 4));
    // Twelve plain letters that match no image signature. The same bytes are written under a known
    // and an unknown extension, so any difference in the result comes from the name alone.
    const std::string junkBmp = write("junk.bmp", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
    const std::string junkXyz = write("junk.xyz", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});

    const boost::intrusive_ptr<IImageLoader> pngLoader = loaderOf(png);
    ASSERT_TRUE(pngLoader);
    // The name says TGA and the content says PNG. Getting the same loader object as for the real
    // PNG shows that the content wins.
    EXPECT_EQ(loaderOf(pngNamedTga), pngLoader);
    EXPECT_NE(loaderOf(tga), pngLoader);
    // Nothing recognises the bytes: the name decides.
    EXPECT_EQ(loaderOf(junkBmp), loaderOf(bmp));
    // Neither the bytes nor the extension is known to a built-in loader, so both passes fail and
    // the result is null.
    EXPECT_FALSE(loaderOf(junkXyz));

    // The disguised PNG loads as a texture of the PNG's format.
    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture(pngNamedTga.c_str());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getPixelFormat(), EPF_R8G8B8A8);
    // The source format is kept per texture id in the collection and describes the file,
    // independently of the format the texture itself ended up with.
    EXPECT_EQ(Manager->getTextures().getProperties(texture->getID()).SourceFormat, EPF_R8G8B8A8);
}

TEST_F(TextureManagerTest, LoaderProbeKeepsTheReadPosition)
{
    io::IReadFile* file = open(write("a.bmp", rgbBmp(4, 4)));
    ASSERT_NE(file, nullptr);
    // An offset other than zero is needed here: a probe that simply rewound the file would pass a
    // check made at position 0.
    ASSERT_TRUE(file->seek(3, false));
    // The result is ignored on purpose. From offset 3 the content cannot be expected to be
    // recognised, and only the position afterwards matters.
    Manager->getImageLoader(file);
    EXPECT_EQ(file->getPos(), 3);
    file->seek(0, false);
    EXPECT_TRUE(Manager->getImageLoader(file));
    EXPECT_EQ(file->getPos(), 0);
    file->drop();
    EXPECT_FALSE(Manager->getImageLoader(nullptr));
}

// A loader that takes every file, by content and by name.
class GreedyLoader : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char*) const override { return true; }
    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        // Reading a byte moves the file position, as a real probe would, so this loader does not
        // leave the file where it found it.
        char c;
        file->read(&c, 1);
        return true;
    }
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile*) const override
    {
        return new CImage(EPF_A8R8G8B8, core::dimension2d<int>(1, 1));
    }
};

TEST_F(TextureManagerTest, ExternalLoadersAreAskedAfterTheBuiltInOnes)
{
    const std::string png = write("real.png", rgbaPng(2, 2));
    const std::string junk = write("junk.xyz", Bytes(16, 0x77));
    const boost::intrusive_ptr<IImageLoader> pngLoader = loaderOf(png);

    // The second argument stops the smart pointer from adding a reference of its own, so it takes
    // over the one the object is created with. With an added reference the loader would never be
    // freed.
    const boost::intrusive_ptr<IImageLoader> greedy(new GreedyLoader, false);
    Manager->addExternalImageLoader(greedy);
    // A null loader has to be ignored. If it were stored, the lookups below would run into it when
    // they go through the external loaders.
    Manager->addExternalImageLoader(nullptr);
    // The greedy loader accepts this file too, so the result shows the order of asking and not
    // merely which loader is able to read it.
    EXPECT_EQ(loaderOf(png), pngLoader);
    EXPECT_EQ(loaderOf(junk), greedy);
}

// ---------------------------------------------------------------------------------------------
// Files, zipped files and default names

TEST_F(TextureManagerTest, ZippedFileLoadsItsMemberOfTheSameName)
{
    tarn::test::ZipWriter zip;
    // The unrelated member comes first and is 2 pixels wide. Taking simply the first entry of the
    // archive would give a width of 2 and fail the check for 8 below.
    zip.addStored("other.png", asString(rgbaPng(2, 2)));
    zip.addStored("wrapped.png", asString(rgbaPng(8, 8)));
    const std::string path = "wrapped.png";
    // The archive itself is stored under the image's name, so the path opens a ZIP whose content
    // has to be looked into before an image loader can be chosen.
    Folder.write(path, zip.finish());

    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture(path.c_str());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_STREQ(texture->getName(), path.c_str());
    EXPECT_EQ(Manager->getTextures().getProperties(texture->getID()).SourcePath, "wrapped.png");
    EXPECT_EQ(lines("Loaded texture: " + path), 1);
}

TEST_F(TextureManagerTest, ZipWithoutTheMemberLoadsNothing)
{
    tarn::test::ZipWriter zip;
    // A readable image is present under another name. It must not be used as a substitute, so the
    // request fails with a message and leaves the collection empty.
    zip.addStored("other.png", asString(rgbaPng(2, 2)));
    const std::string path = "lonely.png";
    Folder.write(path, zip.finish());

    EXPECT_FALSE(Manager->getTexture(path.c_str()));
    EXPECT_EQ(lines("Could not load texture: " + path), 1);
    EXPECT_EQ(Manager->getTextures().size(), 0u);
}

TEST_F(TextureManagerTest, SameRelativePathGivesTheSameTextureNamedByThePath)
{
    write("maps/level/stone.tga", bgraTga(4, 4));
    const boost::intrusive_ptr<ITexture> first = Manager->getTexture("maps/level/stone.tga");
    const boost::intrusive_ptr<ITexture> second = Manager->getTexture("maps/level/stone.tga");

    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->getName(), "maps/level/stone.tga");
    EXPECT_EQ(Manager->getTextures().size(), 1u);
    // Two requests and one load message: the second request was answered from the collection
    // without decoding the file again.
    EXPECT_EQ(lines("Loaded texture"), 1);
}

TEST_F(TextureManagerTest, OpenedFileNamesNameTexturesByTheFileFound)
{
    tarn::test::ZipWriter zip;
    zip.addStored("inner.tga", asString(bgraTga(2, 2)));
    Folder.write("pack.zip", zip.finish());

    // By default the path is the name; with the flag, the name of the file the path opens.
    EXPECT_EQ(Manager->getHashName("pack.zip/inner.tga"), "pack.zip/inner.tga");
    Manager->Flags |= CTextureManager::ETMF_OPENED_FILE_NAMES;
    EXPECT_EQ(Manager->getHashName("pack.zip/inner.tga"), "inner.tga");
    // A path that opens nothing has no file name to offer, so even with the flag set the path
    // itself stays the name.
    EXPECT_EQ(Manager->getHashName("missing/none.tga"), "missing/none.tga");

    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture("pack.zip/inner.tga");
    ASSERT_TRUE(texture);
    EXPECT_STREQ(texture->getName(), "inner.tga");
    // The lookup has to turn the path into the opened file's name before searching. Searching for
    // the raw path would miss the texture, which is stored as inner.tga, and load it a second
    // time.
    EXPECT_EQ(Manager->getTexture("pack.zip/inner.tga"), texture);
}

TEST_F(TextureManagerTest, MissingAndUnreadableFilesAreReported)
{
    const std::string missing = "nothing.png";
    EXPECT_FALSE(Manager->getTexture(missing.c_str()));
    // A file that is absent and a file that no loader can read are reported with different
    // messages, so the log tells the two failures apart.
    EXPECT_EQ(lines("Could not find texture file: " + missing), 1);

    const std::string junk = write("junk.xyz", Bytes(32, 1));
    EXPECT_FALSE(Manager->getTexture(junk.c_str()));
    EXPECT_EQ(lines("Could not load texture: " + junk), 1);

    // getTexture takes either a path or an open file, and a bare nullptr would fit both. The cast
    // picks the file overload.
    EXPECT_FALSE(Manager->getTexture(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ(Manager->getTextures().size(), 0u);
}

TEST_F(TextureManagerTest, ExplicitNameWinsOverThePath)
{
    const std::string path = write("a.bmp", rgbBmp(4, 4));
    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture(path.c_str(), "hero");
    ASSERT_TRUE(texture);
    EXPECT_STREQ(texture->getName(), "hero");
    // Known under the name, the file is not opened again.
    EXPECT_EQ(Manager->getTexture("gone.bmp", "hero"), texture);
}

TEST_F(TextureManagerTest, LoadingFromAFileDoesNotInsert)
{
    io::IReadFile* file = open(write("loose.bmp", rgbBmp(4, 4)));
    ASSERT_NE(file, nullptr);
    // An output argument of the load. It starts as unknown so that the check below proves the call
    // has set it.
    E_PIXEL_FORMAT format = EPF_UNKNOWN;
    boost::intrusive_ptr<ITexture> texture;
    Manager->loadTextureFromFile(texture, file, "loose", format);
    ASSERT_TRUE(texture);
    EXPECT_STREQ(texture->getName(), "loose");
    EXPECT_NE(format, EPF_UNKNOWN);
    EXPECT_EQ(Manager->getTextures().size(), 0u);

    // A file nobody reads hands back null.
    io::IReadFile* junk = open(write("junk.xyz", Bytes(8, 0)));
    ASSERT_NE(junk, nullptr);
    // The texture variable still holds the one loaded above, and the format still its value. This
    // shows that a failed load clears both outputs and does not leave the earlier results
    // standing.
    Manager->loadTextureFromFile(texture, junk, "junk", format);
    EXPECT_FALSE(texture);
    EXPECT_EQ(format, EPF_UNKNOWN);
    // Loading does not take over the file. The caller's reference remains, on failure as on
    // success, and has to be dropped here.
    junk->drop();
    file->drop();
}

TEST_F(TextureManagerTest, StreamedDdsTextureKeepsItsFileFormat)
{
    tarn::test::DdsSpec plan = tarn::test::ddsMasks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4, 4);
    // One 32-bit pixel takes four bytes, so the 4x4 picture needs 64 bytes of data.
    plan.data.assign(4 * 4 * 4, 0x5A);
    const std::string path = write("streamed.dds", tarn::test::writeDds(plan));
    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture(path.c_str());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 4u);
    // Bound on creation, the CPU copy gone with the upload.
    EXPECT_FALSE(recording(texture)->Binds.empty());
    // The recording texture drops its client data when it is bound with the release flag, so a
    // null pointer here shows that the manager passed that flag.
    EXPECT_EQ(texture->getData(), nullptr);
    EXPECT_NE(Manager->getTextures().getProperties(texture->getID()).SourceFormat, EPF_UNKNOWN);

    tarn::test::DdsSpec broken = plan;
    // The rest of the description equals the one that loaded above, so the refusal can only come
    // from the header size.
    broken.headerSize = 7;
    const std::string brokenPath = write("broken.dds", tarn::test::writeDds(broken));
    EXPECT_FALSE(Manager->getTexture(brokenPath.c_str()));
    EXPECT_EQ(lines("Could not load texture: " + brokenPath), 1);
}

// ---------------------------------------------------------------------------------------------
// Names

TEST_F(TextureManagerTest, TakenNamesGetSuffixesOfCapitalLetters)
{
    // The names in taken are added in order, and then "N" is requested once more. Within a case
    // they are all different, so each is stored exactly as written.
    struct Case
    {
        std::vector<std::string> taken;
        std::string expected;
    };
    std::vector<std::string> aToZ;
    for (char c = 'A'; c <= 'Z'; ++c)
        aToZ.push_back(std::string("N") + c);
    // The 26 names NA to NZ are followed by NAA to NAZ, which makes 52 suffixed names in use.
    std::vector<std::string> upToAZ = aToZ;
    for (char c = 'A'; c <= 'Z'; ++c)
        upToAZ.push_back(std::string("NA") + c);

    // The last of these cases leaves a gap: with N and NB taken the answer is NA. The search
    // starts from the first suffix each time and does not continue after the highest one in use.
    std::vector<Case> cases = {{{}, "N"}, {{"N"}, "NA"}, {{"N", "NA"}, "NB"}, {{"N", "NB"}, "NA"}};
    // With all single letters used up, the suffix grows to two letters and starts again at AA.
    Case allSingle{{"N"}, "NAA"};
    allSingle.taken.insert(allSingle.taken.end(), aToZ.begin(), aToZ.end());
    cases.push_back(allSingle);
    // Once NAZ is taken as well, the expected next name is NBAA and not NBA: the suffix goes from
    // two letters to three at this point.
    Case allDouble{{"N"}, "NBAA"};
    allDouble.taken.insert(allDouble.taken.end(), upToAZ.begin(), upToAZ.end());
    cases.push_back(allDouble);

    for (const Case& c : cases)
    {
        // Each case needs an empty collection. Names left from the case before would use up
        // suffixes and shift the expected result.
        Manager = std::make_unique<CTextureManager>(Driver, FileSystem.get());
        for (const std::string& name : c.taken)
            ASSERT_TRUE(add(name.c_str())) << name;
        const boost::intrusive_ptr<ITexture> made = add("N");
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getName(), c.expected) << "after " << c.taken.size() << " names";
        EXPECT_EQ(Manager->getTextures().size(), c.taken.size() + 1);
    }
}

TEST_F(TextureManagerTest, ReuseReturnsTheTextureOfTheName)
{
    const boost::intrusive_ptr<ITexture> first = add("shared");
    // The size asked for, 4x4, differs from the existing 2x2 texture. With reuse on, the name
    // alone decides and the other arguments have no effect.
    const boost::intrusive_ptr<ITexture> again = Manager->addTexture(core::dimension2d<int>(4, 4), "shared",
                                                                     EPF_A8R8G8B8, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(lines("adding texture shared: name exists already"), 1);
    EXPECT_EQ(Manager->getTextures().size(), 1u);
}

TEST_F(TextureManagerTest, NameTooLongForASuffixIsRefused)
{
    // The longest name that is accepted as it stands but has no room left for a suffix. The first
    // request succeeds because it needs none; the second would need one more character.
    const std::string longName(1014, 'x');
    const boost::intrusive_ptr<ITexture> first = add(longName.c_str());
    ASSERT_TRUE(first);
    // On refusal the caller gets the texture already stored under the name, not null, and nothing
    // is added to the collection.
    EXPECT_EQ(add(longName.c_str()), first);
    EXPECT_EQ(lines("Could not generate a unique name"), 1);
    EXPECT_EQ(Manager->getTextures().size(), 1u);

    // One character shorter, the suffix still fits.
    const std::string shorter(1013, 'y');
    ASSERT_TRUE(add(shorter.c_str()));
    const boost::intrusive_ptr<ITexture> suffixed = add(shorter.c_str());
    ASSERT_TRUE(suffixed);
    // 1013 characters plus the letter A give 1014, the same length that was accepted above without
    // a suffix.
    EXPECT_EQ(suffixed->getName(), shorter + "A");
}

// A null name is resolved as itself: the driver makes the texture under it (an empty name)
// and the collection takes it, from a description and from an image alike.
TEST_F(TextureManagerTest, ANullNameStillMakesTheTexture)
{
    STextureDesc desc;
    desc.Width = desc.Height = 2;
    // The cast makes the null pointer a name, so the call resolves to the overload that takes a
    // name and a description.
    const boost::intrusive_ptr<ITexture> described = Manager->addTexture(static_cast<const char*>(nullptr), desc);
    ASSERT_TRUE(described);
    EXPECT_STREQ(described->getName(), "");
    EXPECT_EQ(described->getID(), 0);
    EXPECT_EQ(Manager->getTextures().size(), 1u);

    const boost::intrusive_ptr<CImage> image = new CImage(EPF_A8R8G8B8, core::dimension2d<int>(2, 2));
    const boost::intrusive_ptr<ITexture> fromImage =
        Manager->addTexture(static_cast<const char*>(nullptr), image);
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->getSourceImage(), image);
}

TEST_F(TextureManagerTest, IdsAreTheLowestFree)
{
    // These two are not const, because removing through a smart pointer resets the variable that
    // is passed in.
    boost::intrusive_ptr<ITexture> a = add("a");
    boost::intrusive_ptr<ITexture> b = add("b");
    const boost::intrusive_ptr<ITexture> c = add("c");
    EXPECT_EQ(a->getID(), 0u);
    EXPECT_EQ(b->getID(), 1u);
    EXPECT_EQ(c->getID(), 2u);
    // This overload gives up the caller's reference first. The collection is then the only holder,
    // so the removal goes through and id 1 becomes free.
    EXPECT_TRUE(Manager->removeTexture(b));
    EXPECT_FALSE(b);
    // The freed id 1 is handed out again before 3 is. An id kept after its texture was removed can
    // therefore come to mean another texture.
    EXPECT_EQ(add("d")->getID(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Removing and renaming

TEST_F(TextureManagerTest, RemovalIsRefusedWhileTheTextureIsHeldElsewhere)
{
    boost::intrusive_ptr<ITexture> held = add("held");
    // Passing the raw pointer leaves the reference in held untouched, so the collection is not the
    // only owner and has to refuse.
    ITexture* const raw = held.get();
    EXPECT_FALSE(Manager->removeTexture(raw));
    EXPECT_EQ(Manager->getTextures().getId("held"), raw->getID());

    // Dropping the only other reference lets the removal through.
    EXPECT_TRUE(Manager->removeTexture(held));
    EXPECT_FALSE(held);
    EXPECT_EQ(Manager->getTextures().getId("held"), CTextureManager::InvalidId);

    EXPECT_FALSE(Manager->removeTexture(static_cast<ITexture*>(nullptr)));
    boost::intrusive_ptr<ITexture> none;
    // An empty smart pointer is refused just like a null raw pointer, so callers need not check
    // before they remove.
    EXPECT_FALSE(Manager->removeTexture(none));
}

TEST_F(TextureManagerTest, RemovingATextureTheCollectionDoesNotHoldOnlyReleasesIt)
{
    boost::intrusive_ptr<ITexture> inside = add("name");
    // Same name, another texture, never inserted.
    boost::intrusive_ptr<ITexture> outside = Driver->createTexture("name", STextureDesc());
    ASSERT_TRUE(outside);
    // The name is found in the collection but belongs to another object. Removal has to compare
    // the texture itself, or this call would take out the wrong one.
    EXPECT_FALSE(Manager->removeTexture(outside.get()));
    EXPECT_FALSE(Manager->removeTexture(outside));
    // The smart pointer is cleared although the call returned false. A caller must not go on using
    // it after a refused removal.
    EXPECT_FALSE(outside);
    EXPECT_EQ(Manager->getTextures().get(Manager->getTextures().getId("name")), inside);
}

TEST_F(TextureManagerTest, RenameRekeysTheCollection)
{
    const boost::intrusive_ptr<ITexture> a = add("a");
    const boost::intrusive_ptr<ITexture> b = add("b");
    EXPECT_TRUE(Manager->renameTexture(a, "z"));
    EXPECT_STREQ(a->getName(), "z");
    // The new name leads to the id the texture already had, so renaming changes the key and leaves
    // ids held elsewhere valid.
    EXPECT_EQ(Manager->getTextures().getId("z"), a->getID());
    EXPECT_EQ(Manager->getTextures().getId("a"), CTextureManager::InvalidId);

    // A taken name is refused and the texture keeps its name.
    EXPECT_FALSE(Manager->renameTexture(a, "b"));
    EXPECT_STREQ(a->getName(), "z");
    EXPECT_EQ(Manager->getTextures().getId("b"), b->getID());

    // The old name is free again for a new texture.
    EXPECT_EQ(add("a")->getName(), std::string("a"));
}

// ---------------------------------------------------------------------------------------------
// Textures from images

boost::intrusive_ptr<CImage> patternImage(E_PIXEL_FORMAT format, int width, int height)
{
    // Fills the image with bytes running as 13i + 5, wrapped to 8 bits: 5, 18, 31, 44 and so on.
    // Neighbouring bytes differ, so a shifted or partial copy would not compare equal.
    boost::intrusive_ptr<CImage> image = new CImage(format, core::dimension2d<int>(width, height));
    std::uint8_t* data = static_cast<std::uint8_t*>(image->getData());
    for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return image;
}

TEST_F(TextureManagerTest, ImageInTheTextureLayoutIsSharedUntilTheUpload)
{
    // A plain assignment, which also switches off the flag for keeping client data. Without that
    // flag the manager may point the texture at the image's memory and skip the copy.
    Manager->Flags = CTextureManager::ETMF_BIND_ON_CREATION;
    Driver->PlainTextures = true; // binding keeps the CPU copy
    const boost::intrusive_ptr<CImage> image = patternImage(EPF_A8R8G8B8, 4, 4);
    const boost::intrusive_ptr<ITexture> texture = Manager->addTexture("shared", image);
    ASSERT_TRUE(texture);
    // Equal addresses, not merely equal content, prove that the memory is shared. The texture
    // holding on to its source image is what keeps that memory alive.
    EXPECT_EQ(texture->getData(), image->getData());
    EXPECT_EQ(texture->getSourceImage(), image);
    EXPECT_EQ(lines("repacking"), 0);
}

TEST_F(TextureManagerTest, KeepingClientDataCopiesWithoutRepackingWarning)
{
    Manager->Flags = CTextureManager::ETMF_BIND_ON_CREATION | CTextureManager::ETMF_KEEP_CLIENT_DATA;
    const boost::intrusive_ptr<CImage> image = patternImage(EPF_A8R8G8B8, 4, 4);
    const boost::intrusive_ptr<ITexture> texture = Manager->addTexture("copied", image);
    ASSERT_TRUE(texture);
    ASSERT_NE(texture->getData(), nullptr);
    // A texture that keeps its client data must own it, so the address differs while the bytes
    // stay the same. The copy is intended here, which is why no warning may appear.
    EXPECT_NE(texture->getData(), image->getData());
    EXPECT_EQ(0, std::memcmp(texture->getData(), image->getData(), image->getDataSize()));
    // Bound exactly once, and with the release flag off, since releasing would throw away the very
    // copy that was asked for.
    EXPECT_EQ(recording(texture)->Binds, std::vector<bool>{false});
    EXPECT_EQ(lines("repacking"), 0);
    EXPECT_EQ(lines("slow path"), 0);
}

TEST_F(TextureManagerTest, TextureFromAFileDoesNotKeepPointingAtTheDecodedImage)
{
    // The null driver's upload keeps the CPU copy: the texture must not outlive its pixels.
    Driver->PlainTextures = true;
    // The decoded image belongs to the load and is gone once getTexture returns, so here the
    // texture needs pixels of its own and cannot share them as it does with an image the caller
    // holds.
    const std::string path = write("kept.tga", bgraTga(4, 4));
    const boost::intrusive_ptr<ITexture> texture = Manager->getTexture(path.c_str());
    ASSERT_TRUE(texture);
    ASSERT_NE(texture->getData(), nullptr);
    const std::uint8_t* data = static_cast<const std::uint8_t*>(texture->getData());
    // Level 0 is read from end to end, so a pointer to freed memory would be touched over its full
    // length. The file's bytes are not all zero, so the sum has to be positive.
    unsigned sum = 0;
    for (std::uint64_t i = 0; i < texture->getLevelSize(0); ++i)
        sum += data[i];
    EXPECT_GT(sum, 0u);
}

TEST_F(TextureManagerTest, FormatTheDriverLacksIsConvertedWithAWarning)
{
    // The manager asks for the image's format and the driver answers with another one, which
    // leaves conversion as the only way to fill the texture.
    Driver->ForceFormat = EPF_A8R8G8B8;
    Manager->Flags = CTextureManager::ETMF_KEEP_CLIENT_DATA;
    const boost::intrusive_ptr<CImage> image = new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2));
    // Four different values, so the position of each channel after the conversion can be told
    // apart.
    const std::uint8_t rgba[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i)
        std::memcpy(static_cast<std::uint8_t*>(image->getData()) + i * 4, rgba, 4);

    const boost::intrusive_ptr<ITexture> texture = Manager->addTexture("converted", image);
    ASSERT_TRUE(texture);
    EXPECT_EQ(lines("adding texture converted: slow path pixel format conversion from R8G8B8A8 to A8R8G8B8"), 1);
    const std::uint8_t* pixel = static_cast<const std::uint8_t*>(texture->getData());
    ASSERT_NE(pixel, nullptr);
    // A8R8G8B8 keeps alpha, red, green, blue in memory.
    EXPECT_EQ(pixel[0], 40);
    EXPECT_EQ(pixel[1], 10);
    EXPECT_EQ(pixel[2], 20);
    EXPECT_EQ(pixel[3], 30);
    // Not bound: the manager does not bind on creation here.
    EXPECT_TRUE(recording(texture)->Binds.empty());
}

TEST_F(TextureManagerTest, FullMipChainIsCopiedLevelByLevel)
{
    // The fixture turns mipmaps off, so they have to be turned on here for the texture to get its
    // levels.
    Driver->setOption(EVDO_TEXTURE_UPLOAD, true);
    Driver->ForceFormat = EPF_B8G8R8A8; // forces the copy
    Manager->Flags = CTextureManager::ETMF_KEEP_CLIENT_DATA;
    const boost::intrusive_ptr<CImage> image =
        new CImage(EPF_A8R8G8B8, core::dimension2d<int>(4, 4), true);
    // The image counts only the levels below the base, 2x2 and 1x1. The texture counts the base as
    // well, which is why 3 is expected below for the same 4x4 chain.
    ASSERT_EQ(image->getLevelCount(), 2u);
    const boost::intrusive_ptr<ITexture> texture = Manager->addTexture("chain", image);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getLevelCount(), 3u);
    EXPECT_FALSE(texture->hasOnlyClientLevel0());
    // Level 2 of the image is filled with the byte 15: its one pixel survives the conversion.
    const std::uint8_t* level2 = static_cast<const std::uint8_t*>(texture->getData()) + texture->getLevelOffset(2);
    // All bytes of that pixel are equal, so the change of channel order cannot alter them. Another
    // value would mean that the level was skipped or read from the wrong offset.
    EXPECT_EQ(level2[0], 15);
}

TEST_F(TextureManagerTest, NewTextureUsageFollowsTheFlags)
{
    struct Case
    {
        std::uint32_t flags;
        E_BUFFER_USAGE usage;
    };
    // The last row sets both flags and expects the system usage, so that flag takes precedence
    // over the dynamic one.
    const Case cases[] = {{0, EBU_STATIC},
                          {CTextureManager::ETMF_DYNAMIC_TEXTURES, EBU_DYNAMIC},
                          {CTextureManager::ETMF_SYSTEM_TEXTURES, EBU_SYSTEM},
                          {CTextureManager::ETMF_SYSTEM_TEXTURES | CTextureManager::ETMF_DYNAMIC_TEXTURES, EBU_SYSTEM}};
    int n = 0;
    for (const Case& c : cases)
    {
        Manager->Flags = c.flags;
        // A fresh number per case keeps the names free. The image variant adds an i, as in usage0
        // and usage0i, so neither request meets a taken name.
        const std::string name = "usage" + std::to_string(n++);
        EXPECT_EQ(add(name.c_str())->getUsage(), c.usage) << c.flags;
        EXPECT_EQ(Manager->addTexture((name + "i").c_str(), patternImage(EPF_A8R8G8B8, 2, 2))->getUsage(), c.usage);
    }
}

// ---------------------------------------------------------------------------------------------
// Placeholders

TEST_F(TextureManagerTest, BindFailedPlaceholderIsGreenAndMadeSilently)
{
    // Set to a talkative level so that an empty log means the manager kept quiet, and not that the
    // logger filtered the messages out.
    Log.logger().Level = ELL_INFORMATION;
    ITexture* placeholder = Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_2D);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->getName(), "korin::texture-bind-failed-2d");
    EXPECT_EQ(placeholder->getPixelFormat(), EPF_R8G8B8A8);
    const std::uint8_t* pixel = static_cast<const std::uint8_t*>(placeholder->getData());
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel[0], 55);
    EXPECT_EQ(pixel[1], 215);
    EXPECT_EQ(pixel[2], 55);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(placeholder->getMinFilter(), ETFT_NEAREST);
    EXPECT_EQ(placeholder->getMagFilter(), ETFT_NEAREST);

    // The second request returns the same pointer, so the texture is made once and then served
    // from its slot.
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_2D), placeholder);
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // line. That is why calling front() on a list that is normally empty does no harm here.
    EXPECT_TRUE(Log.logger().Lines.empty()) << Log.logger().texts().front();
    // Muting the log while the placeholder is made must not outlast the call, so the previous
    // level has to be back in place.
    EXPECT_EQ(os::Printer::getLogLevel(), ELL_INFORMATION);
}

TEST_F(TextureManagerTest, NotFoundCubeMapPlaceholderFillsEveryFace)
{
    ITexture* placeholder = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_CUBE_MAP);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->getName(), "korin::texture-not-found-cube-map");
    // The faces are visited one by one, because a fill that covered only the first would look
    // right from a single sample.
    for (unsigned face = 0; face < 6; ++face)
    {
        const std::uint8_t* pixel = static_cast<const std::uint8_t*>(
            placeholder->map(EBMA_READ_WRITE_CPU, static_cast<E_TEXTURE_CUBE_MAP_FACE>(face), 0));
        ASSERT_NE(pixel, nullptr) << face;
        placeholder->unmap();
        EXPECT_EQ(pixel[0], 255) << face;
        EXPECT_EQ(pixel[1], 0) << face;
        EXPECT_EQ(pixel[2], 128) << face;
        EXPECT_EQ(pixel[3], 255) << face;
    }
    // Types outside the table have none.
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_UNKNOWN), nullptr);
}

TEST_F(TextureManagerTest, PlaceholderSlotsForgetTexturesThatLeave)
{
    ITexture* made = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_NE(made, nullptr);
    // The raw pointer adds no reference, so the collection is the only holder and agrees to the
    // removal. The slot has to be cleared with it, or the next request would return a pointer to a
    // destroyed texture.
    EXPECT_TRUE(Manager->removeTexture(made));
    // A new one is made in its place.
    ITexture* again = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Manager->getTextures().size(), 1u);

    // Installing another texture removes the unused previous one.
    const boost::intrusive_ptr<ITexture> mine = add("mine");
    Manager->setPlaceHolder(CTextureManager::EPH_NOT_FOUND, mine);
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D), mine.get());
    // The previous placeholder was held by nobody but the collection, so replacing it also takes
    // it out of there under its own name.
    EXPECT_EQ(Manager->getTextures().getId("korin::texture-not-found-2d"), CTextureManager::InvalidId);

    // A texture outside the collection is not installed: the slot holds no reference.
    const boost::intrusive_ptr<ITexture> stray = Driver->createTexture("stray", STextureDesc());
    Manager->setPlaceHolder(CTextureManager::EPH_NOT_FOUND, stray);
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D), mine.get());

    // Held elsewhere, it stays; once only the collection holds it, it is forgotten.
    Manager->clearPlaceHolders();
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D), mine.get());
}

TEST_F(TextureManagerTest, ClearPlaceHoldersKeepsTheTexturesInTheCollection)
{
    Log.logger().Level = ELL_INFORMATION;
    ITexture* made = Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_2D);
    ASSERT_NE(made, nullptr);
    // Only the slots are emptied. The texture stays in the collection, so the pointer in made
    // remains valid for the comparison below.
    Manager->clearPlaceHolders();
    EXPECT_NE(Manager->getTextures().getId("korin::texture-bind-failed-2d"), CTextureManager::InvalidId);
    // Reused by name: the same texture comes back without a second one.
    EXPECT_EQ(Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_2D), made);
    EXPECT_EQ(Manager->getTextures().size(), 1u);
    // Not even the notice that the name exists.
    EXPECT_TRUE(Log.logger().Lines.empty()) << Log.logger().texts().front();
}

// ---------------------------------------------------------------------------------------------
// Images and writers

TEST_F(TextureManagerTest, ImagesAreWrittenByTheFirstWriterThatSucceeds)
{
    const boost::intrusive_ptr<CImage> image = patternImage(EPF_A8R8G8B8, 3, 2);
    const std::string tga = "out.tga";
    EXPECT_TRUE(Manager->writeImageToFile(image, tga.c_str()));
    // Reading the file back through the manager shows that a file was created and that one of the
    // loaders accepts what the writer produced.
    const boost::intrusive_ptr<CImage> back = Manager->createImageFromFile(tga.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getDimension(), core::dimension2d<int>(3, 2));

    const std::string png = "out.png";
    EXPECT_TRUE(Manager->writeImageToFile(image, png.c_str()));
    EXPECT_TRUE(Manager->createImageFromFile(png.c_str()));

    const std::string unknown = "out.xyz";
    EXPECT_FALSE(Manager->writeImageToFile(image, unknown.c_str()));
    // No writer takes this extension, and the failed call must not leave an empty file behind. The
    // disk is asked directly for that.
    EXPECT_FALSE(std::filesystem::exists(onDisk(unknown)));
    // The JPEG writer accepts the name and writes nothing.
    EXPECT_FALSE(Manager->writeImageToFile(image, "out.jpg"));
}

TEST_F(TextureManagerTest, MissingImageFileIsAWarning)
{
    const std::string missing = "none.png";
    EXPECT_FALSE(Manager->createImageFromFile(missing.c_str()));
    // Exactly one line, so the failure is reported once. The size is checked with ASSERT because
    // the next checks index into the list.
    ASSERT_EQ(Log.logger().Lines.size(), 1u);
    EXPECT_EQ(Log.logger().Lines[0].text, "Could not open file of image: " + missing);
    EXPECT_EQ(Log.logger().Lines[0].level, ELL_WARNING);
    EXPECT_FALSE(Manager->createImageFromFile(static_cast<const char*>(nullptr)));
}

TEST_F(TextureManagerTest, ImageFactoriesMakeImages)
{
    const boost::intrusive_ptr<CImage> empty = Manager->createImage(EPF_A8R8G8B8, core::dimension2d<int>(4, 2));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getDimension(), core::dimension2d<int>(4, 2));
    // Passing an image in place of a size converts it: the result is a new image in the requested
    // format, and the source stays as it was.
    const boost::intrusive_ptr<CImage> converted = Manager->createImage(EPF_R8G8B8, empty);
    EXPECT_EQ(converted->getPixelFormat(), EPF_R8G8B8);
    // Cuts columns 1 and 2 out of the 4x2 image. Position plus size stays inside the source, so
    // the part keeps the full size asked for.
    const boost::intrusive_ptr<CImage> part =
        Manager->createImage(empty, core::position2d<int>(1, 0), core::dimension2d<int>(2, 2));
    EXPECT_EQ(part->getDimension(), core::dimension2d<int>(2, 2));
    // 2 x 2 pixels of four bytes each, exactly 16. The array lives on the stack, so the image must
    // neither free it nor outlive it; being declared later, the image is destroyed first.
    std::uint8_t bytes[16] = {1, 2, 3, 4};
    const boost::intrusive_ptr<CImage> wrapped =
        Manager->createImageFromData(EPF_A8R8G8B8, core::dimension2d<int>(2, 2), bytes, true, false);
    EXPECT_EQ(wrapped->getData(), bytes);
}

// ---------------------------------------------------------------------------------------------
// Colour key and normal map

boost::intrusive_ptr<ITexture> filledTexture(CTextureManager& manager, const char* name, E_PIXEL_FORMAT format,
                                             const std::vector<std::uint8_t>& bytes, int width, int height)
{
    // This changes the manager for the rest of the test: textures are not bound on creation and
    // keep their CPU copy, so the pixels can be read and altered afterwards.
    manager.Flags = CTextureManager::ETMF_KEEP_CLIENT_DATA;
    boost::intrusive_ptr<CImage> image = new CImage(format, core::dimension2d<int>(width, height));
    // The byte count comes from the caller and is not checked. It must not exceed width x height x
    // bytes per pixel, or the copy would run past the image.
    std::memcpy(image->getData(), bytes.data(), bytes.size());
    return manager.addTexture(name, image);
}

// Copies the pixels of level 0 for comparison. The texture must still have its client data, since
// the pointer is not checked for null.
std::vector<std::uint8_t> bytesOf(const boost::intrusive_ptr<ITexture>& texture)
{
    const std::uint8_t* data = static_cast<const std::uint8_t*>(texture->getData());
    return std::vector<std::uint8_t>(data, data + texture->getLevelSize(0));
}

TEST_F(TextureManagerTest, ColourKeyClearsMatchingPixels)
{
    // A8R8G8B8 in memory: alpha, red, green, blue. Pixel 1 has the key colour, with alpha 0.
    const std::vector<std::uint8_t> pixels = {9, 1, 2, 3, 0, 10, 20, 30, 200, 10, 20, 31, 255, 10, 20, 30};
    const boost::intrusive_ptr<ITexture> texture = filledTexture(*Manager, "key", EPF_A8R8G8B8, pixels, 2, 2);
    ASSERT_TRUE(texture);
    // The key's alpha is ignored: pixels 1 and 3 match with alpha 0 and 255 alike and become four
    // zeros. Pixel 2 differs by one in blue, so it keeps its colours and its alpha goes from 200
    // to 255, just as pixel 0 goes from 9 to 255.
    Manager->makeColorKeyTexture(texture, SColor(255, 10, 20, 30));
    const std::vector<std::uint8_t> expected = {255, 1, 2, 3, 0, 0, 0, 0, 255, 10, 20, 31, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(texture), expected);
}

TEST_F(TextureManagerTest, ColourKeyOfAPixelAndOfA1R5G5B5)
{
    // A1R5G5B5 words: the key pixel (1, 0) is 0x0421 (red 1, green 1, blue 1) without alpha.
    const std::vector<std::uint8_t> pixels = {0x00, 0x7C, 0x21, 0x04, 0x21, 0x84, 0x1F, 0x00};
    const boost::intrusive_ptr<ITexture> texture = filledTexture(*Manager, "key16", EPF_A1R5G5B5, pixels, 2, 2);
    ASSERT_TRUE(texture);
    // Read as little-endian words the pixels are 0x7C00, 0x0421, 0x8421 and 0x001F. The third
    // equals the key apart from its alpha bit, so it is cleared with the second. The others gain
    // the alpha bit and become 0xFC00 and 0x801F.
    Manager->makeColorKeyTexture(texture, core::position2d<int>(1, 0));
    const std::vector<std::uint8_t> expected = {0x00, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x80};
    EXPECT_EQ(bytesOf(texture), expected);
}

TEST_F(TextureManagerTest, ColourKeyRefusals)
{
    const std::vector<std::uint8_t> pixels(16, 7);
    struct Case
    {
        E_PIXEL_FORMAT format;
        core::position2d<int> pixel;
        const char* message;
    };
    // The texture is 2x2, so valid coordinates are 0 and 1. The cases take the first value past
    // each edge and a negative one, along with a format that is not supported.
    const Case cases[] = {
        {EPF_R8G8B8A8, core::position2d<int>(0, 0), "Error: Unsupported texture color format for making color key channel."},
        {EPF_A8R8G8B8, core::position2d<int>(2, 0), "Error: Color key pixel lies outside the texture."},
        {EPF_A8R8G8B8, core::position2d<int>(0, 2), "Error: Color key pixel lies outside the texture."},
        {EPF_A8R8G8B8, core::position2d<int>(-1, 0), "Error: Color key pixel lies outside the texture."},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const boost::intrusive_ptr<ITexture> texture =
            filledTexture(*Manager, ("refused" + std::to_string(n++)).c_str(), c.format, pixels, 2, 2);
        ASSERT_TRUE(texture);
        // Cleared after the texture is made, so the single line counted below can only come from
        // the colour key call.
        Log.logger().Lines.clear();
        Manager->makeColorKeyTexture(texture, c.pixel);
        // A refusal must come before any pixel is written, so the texture has to be byte for byte
        // what it was.
        EXPECT_EQ(bytesOf(texture), pixels);
        ASSERT_EQ(Log.logger().Lines.size(), 1u);
        EXPECT_EQ(Log.logger().Lines[0].text, c.message);
        EXPECT_EQ(Log.logger().Lines[0].level, ELL_ERROR);
    }
    // A null texture is simply ignored. Nothing is compared here; getting through the call is the
    // check.
    Manager->makeColorKeyTexture(nullptr, SColor(0));
}

TEST_F(TextureManagerTest, NormalMapOfAFlatHeightFieldPointsStraightOut)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 4; ++i)
        pixels.insert(pixels.end(), {1, 2, 77, 4});
    const boost::intrusive_ptr<ITexture> texture = filledTexture(*Manager, "flat", EPF_A8R8G8B8, pixels, 2, 2);
    ASSERT_TRUE(texture);
    // The amplitude scales height differences, and here they are all zero, so even a value of 10
    // must not tilt the normal. A component of 0 becomes 0.5 * 255 = 127.5, cut to 127, and -1
    // becomes 0.
    Manager->makeNormalMapTexture(texture, 10.0f);
    // n = (0, 0, -1): channels 127, 127, 0; the height (the third byte) goes to alpha.
    for (int i = 0; i < 4; ++i)
    {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(texture->getData()) + i * 4;
        EXPECT_EQ(p[0], 77);
        EXPECT_EQ(p[1], 127);
        EXPECT_EQ(p[2], 127);
        EXPECT_EQ(p[3], 0);
    }
}

TEST_F(TextureManagerTest, NormalMapFollowsTheSlope)
{
    // A 4-wide ramp 0, 85, 170, 255 gives a slope in x that tilts the normal.
    std::vector<std::uint8_t> pixels;
    // Rows are identical, so there is no slope in y and the middle channel has to stay at 127. The
    // height sits in the third byte of each pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), {0, 0, static_cast<std::uint8_t>(x * 85), 0});
    const boost::intrusive_ptr<ITexture> texture = filledTexture(*Manager, "ramp", EPF_A8R8G8B8, pixels, 4, 4);
    ASSERT_TRUE(texture);
    Manager->makeNormalMapTexture(texture, 1.0f);
    const std::uint8_t* p = static_cast<const std::uint8_t*>(texture->getData());
    // Pixel (1, 0): hL = 0, hR = 170: n = (2·a·170, 0, −4) normalised, a = 1/255.
    const float a = 1.0f / 255.0f;
    // With these numbers nx = 2 * 170 / 255 = 1.333, nz = -4 and the length is about 4.216. The
    // channels come out as 167.8 and 6.5, which are cut to 167 and 6.
    const float nx = 2.0f * 1.0f * a * 170.0f;
    const float nz = -4.0f * 1.0f * 1.0f;
    const float length = std::sqrt(nx * nx + 0.0f + nz * nz);
    // Pixel (1, 0) starts at byte 4 and byte 0 of a pixel is its alpha, so offsets 1, 2 and 3 hold
    // x, y and z. The cast truncates and does not round, so the expected value must be computed
    // the same way.
    EXPECT_EQ(p[4 + 1], static_cast<unsigned>((0.5f + 0.5f * (nx / length)) * 255.0f));
    EXPECT_EQ(p[4 + 2], 127);
    EXPECT_EQ(p[4 + 3], static_cast<unsigned>((0.5f + 0.5f * (nz / length)) * 255.0f));
    EXPECT_EQ(recording(texture)->Generates, 0); // one level: nothing to generate
}

TEST_F(TextureManagerTest, NormalMapRefusesOtherFormats)
{
    const std::vector<std::uint8_t> pixels(16, 3);
    const boost::intrusive_ptr<ITexture> texture = filledTexture(*Manager, "rgba", EPF_R8G8B8A8, pixels, 2, 2);
    Log.logger().Lines.clear();
    Manager->makeNormalMapTexture(texture, 1.0f);
    EXPECT_EQ(bytesOf(texture), pixels);
    EXPECT_EQ(lines("Error: Unsupported texture color format for making normal map."), 1);
}

// ---------------------------------------------------------------------------------------------
// Every texture at once

TEST_F(TextureManagerTest, LoadAllTextureVisitsEveryTextureInNameOrder)
{
    // Added in scrambled order, so the sorted journal below can only come from the walk itself.
    for (const char* name : {"delta", "alpha", "charlie", "bravo"})
        ASSERT_TRUE(add(name));
    Log.logger().Level = ELL_NONE; // the two special textures are missing
    int cursor = 0;
    int calls = 0;
    // The cursor is both input and output: 0 starts the walk and -1 says it is over. The limit on
    // calls turns a walk that never ends into a failed test and not a hang.
    while (cursor != -1 && calls < 20)
    {
        Manager->loadAllTexture(cursor);
        ++calls;
    }
    EXPECT_EQ(cursor, -1);
    // Four textures take five calls, so a caller has to loop until the cursor is -1 and cannot
    // count textures instead.
    EXPECT_EQ(calls, 5);
    const std::vector<std::string> expected = {"load alpha", "load bravo", "load charlie", "load delta"};
    EXPECT_EQ(Driver->Journal, expected);

    // Finished: nothing more happens.
    Manager->loadAllTexture(cursor);
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(Driver->Journal.size(), 4u);
}

TEST_F(TextureManagerTest, LoadAllTextureReloadsTheSpecialTexturesFirstAndOnce)
{
    ASSERT_TRUE(add("zeta"));
    ASSERT_TRUE(add("PostEffectRenderTarget"));
    // One of the two special textures exists here and the other is still missing, so the messages
    // about it are silenced.
    Log.logger().Level = ELL_NONE;
    int cursor = 0;
    while (cursor != -1)
        Manager->loadAllTexture(cursor);
    // The special texture appears once, so the walk by name that follows does not load it a second
    // time.
    const std::vector<std::string> expected = {"load PostEffectRenderTarget", "load zeta"};
    EXPECT_EQ(Driver->Journal, expected);
}

TEST_F(TextureManagerTest, UnloadAndUnbindWalkEveryTexture)
{
    const boost::intrusive_ptr<ITexture> bound = add("b");
    const boost::intrusive_ptr<ITexture> unbound = add("a");
    // Bound by hand, because textures made from a description are not bound by the manager; the
    // second one serves as the unbound counterpart.
    bound->bind(false);
    EXPECT_EQ(Manager->unloadAllTexture(), 2u);
    // The names come out sorted although "b" was added first, so unloading walks by name and not
    // by id.
    const std::vector<std::string> expected = {"unload a", "unload b"};
    EXPECT_EQ(Driver->Journal, expected);

    Manager->clearDriverSpecificResources();
    // The bound state set in bindImpl decides who is unbound: the bound texture gets one call and
    // the other none.
    EXPECT_EQ(recording(bound)->Unbinds, 1);
    EXPECT_EQ(recording(unbound)->Unbinds, 0);
}

TEST_F(TextureManagerTest, DestructionReleasesWhatNobodyElseHolds)
{
    const boost::intrusive_ptr<ITexture> kept = add("kept");
    // The returned pointer is thrown away at once, so from here the collection alone holds this
    // texture.
    add("dropped");
    Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    Manager.reset();
    // The one reference left is the local variable, so the manager gave back its own. The
    // fixture's destructor resets the manager again, which does nothing on an empty pointer.
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

} // namespace
