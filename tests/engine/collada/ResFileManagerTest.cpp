// The resource-file cache: keys by absolute path, zip-packed files, in-place files, the version
// warning, unloading, the post-load binding of textures, effects (also of another file),
// samplers, morph targets and mesh emitters, dependency files, and refusal of hostile files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/video/CLight.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/TgaWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace korin::collada;
using tarn::test::BdaeLoc;
using tarn::test::BdaeMesh;
using tarn::test::BdaeParam;
using tarn::test::ColladaWriter;
using tarn::test::ResourceFileWriter;
namespace bdae = tarn::test::bdae;

namespace {

// The engine's file system keys nothing by absolute path; this one gives the path under the
// application folder, so that a relative and an absolute name of one file meet.
class AbsoluteFileSystem : public io::CFileSystem
{
public:
    // A relative name is joined to m_gAppPath, an absolute one is taken as it is, and both are
    // then normalized by text alone, without asking the disk. With the application folder at
    // /tmp/x, "tri.bdae" and "/tmp/x/tri.bdae" both give "/tmp/x/tri.bdae", which is the meeting
    // of names that the cache tests depend on.
    core::stringc getAbsolutePath(const core::stringc& name) const override
    {
        std::filesystem::path path(name.c_str());
        if (path.is_relative())
            path = std::filesystem::path(m_gAppPath) / path;
        return path.lexically_normal().string().c_str();
    }
};

// A headless device whose file system is replaced by the one above, and whose driver is present
// only on request. Without a driver the tests can look at loading and binding alone, where a
// texture stays null; with the null driver, textures, buffers and effects can be made without a
// graphics context.
class ResDevice : public tarn::test::HeadlessDevice
{
public:
    ResDevice(korin::SCreationParameters parameters, bool driver) : HeadlessDevice(parameters)
    {
        FileSystem = new AbsoluteFileSystem();
        if (driver)
            VideoDriver = new video::CNullDriver(this);
    }
};

// Fills the parameters in one expression, because the fixture creates its device inside the member
// initializer list, where no statements can stand.
korin::SCreationParameters withReceiver(IEventReceiver* receiver)
{
    korin::SCreationParameters parameters;
    parameters.EventReceiver = receiver;
    return parameters;
}

// Gives each test its own temporary folder as the application folder, a log that receives the
// device's events, and the device's resource-file manager. Tests write files into the folder and
// then name them relative to it.
class ResFileManagerTest : public ::testing::Test
{
protected:
    // The members are initialized in the order they are declared, not in the order of this list:
    // the folder exists before its path is copied into Root, and the log exists before the device
    // is given its address. The device itself is created while m_gAppPath still has its old value.
    explicit ResFileManagerTest(bool driver = false)
        : SavedRoot(m_gAppPath), Root(Folder.path()), Device(new ResDevice(withReceiver(&Log), driver))
    {
        // The global now points into Root's own buffer. Root must therefore not be reassigned or
        // resized during a test, or the application path would dangle.
        m_gAppPath = Root.data();
        Manager = Device->getResFileManager();
    }
    // Dropping the device comes first, while the application path and the log it reports to are
    // still alive. The global is restored before the members go, since Root's buffer is freed
    // right after this body and the pointer must not outlive it.
    ~ResFileManagerTest() override
    {
        Device->drop();
        m_gAppPath = SavedRoot;
    }

    // Writes the file under the temporary folder and gives back its full path, so that a test can
    // name the same file both ways, or compare the path with one that the engine reports.
    std::string write(const std::string& name, const std::string& bytes)
    {
        tarn::test::writeBytes(Folder / name, bytes);
        return Folder / name;
    }

    int warnings() const
    {
        int n = 0;
        for (const auto& line : Log.Lines)
            n += line.level == ELL_WARNING;
        return n;
    }

    // Folder, Log, SavedRoot, Root and Device are initialized from top to bottom, and the later
    // ones use the earlier ones. Moving Root above Folder, or Device above Log, would make the
    // constructor read a member that does not exist yet.
    tarn::test::TempFolder Folder{"tarn_res"};
    tarn::test::LogCapture Log;
    char* SavedRoot;
    std::string Root;
    // Owned through the reference the fixture gets on creation; the destructor gives it back with
    // drop(). Manager is borrowed from the device and is not released separately.
    ResDevice* Device;
    CResFileManager* Manager;
};

// The same fixture with a null driver, for tests that need textures, buffers, effects or meshes to
// be built from the records.
class ResFileManagerDrawTest : public ResFileManagerTest
{
protected:
    ResFileManagerDrawTest() : ResFileManagerTest(true) {}
};

// Copies the four bytes instead of casting the pointer, so the caller may pass an untyped address
// into the file's memory without regard to alignment or aliasing.
float floatAt(const void* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The smallest picture the texture tests need: one pixel of three bytes. It is returned as a
// string because the fixture's write() takes its bytes in that form.
std::string tga()
{
    tarn::test::TgaLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.pixelData = {1, 2, 3};
    const std::vector<std::uint8_t> bytes = tarn::test::TgaBytes(layout);
    return std::string(bytes.begin(), bytes.end());
}

// The root and one effect "plain" of one technique "Main" of one GLES pass; gives the effect.
BdaeLoc plainEffect(ColladaWriter& db)
{
    db.root(1);
    tarn::test::BdaeTechnique technique;
    technique.name = "Main";
    technique.glesPasses.resize(1);
    const BdaeLoc effect = db.library(bdae::Effects, 1);
    db.effect(effect, "plain", {technique}, {}, {}, {});
    return effect;
}

} // namespace

// The first call loads the file, and the later ones must find it under its absolute path even with
// loading switched off. The last two lines show the difference between the forms of load(): with
// true it answers null for a file that is cached already, without it the cached file comes back.
TEST_F(ResFileManagerTest, RelativeAndAbsolutePathsShareOneCachedFile)
{
    const std::string absolute = write("tri.bdae", bdae::fileWithTriangle());
    CResFile* relative = Manager->get("tri.bdae", true);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(Manager->get(absolute.c_str(), false), relative);
    EXPECT_EQ(Manager->get(absolute.c_str(), true), relative);
    EXPECT_EQ(Manager->getCachedCount(), 1u);
    // The one reference belongs to the cache: three get() calls have not raised it. A caller who
    // wants to keep the file beyond an unload has to grab it, as the unload test does.
    EXPECT_EQ(relative->getReferenceCount(), 1);
    EXPECT_EQ(relative->getRoot()->Processed, 1);
    EXPECT_EQ(Manager->get("other.bdae", false), nullptr);
    EXPECT_EQ(Manager->load("tri.bdae", true), nullptr);
    EXPECT_EQ(Manager->load("tri.bdae"), relative);
}

// Both archives hold the same good file and differ only in the member's name. The default name
// that bdaeInZip gives is found, the other one is not, and the count of one at the end shows that
// a refused archive leaves no entry in the cache.
TEST_F(ResFileManagerTest, AZipMemberLoadsAndAMissingOneIsRefused)
{
    write("packed.zip", tarn::test::bdaeInZip(bdae::fileWithTriangle()));
    CResFile* packed = Manager->get("packed.zip", true);
    ASSERT_NE(packed, nullptr);
    EXPECT_STREQ(packed->getRoot()->Geometries[0].Id.get(), "tri");

    write("other.zip", tarn::test::bdaeInZip(bdae::fileWithTriangle(), "something_else.bdae"));
    EXPECT_EQ(Manager->get("other.zip", true), nullptr);
    EXPECT_TRUE(Log.contains("other.zip refused"));
    EXPECT_EQ(Manager->getCachedCount(), 1u);
}

// This message goes to standard output and not to the log, so the output is captured around the
// call. The text is compared with its line breaks and with the name as the caller gave it, not the
// absolute path.
TEST_F(ResFileManagerTest, AMissingFileSaysSoOnStandardOutput)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Manager->get("absent.bdae", true), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("- Error - File not found   -\nabsent.bdae\n----------------------------\n"),
              std::string::npos);
    EXPECT_EQ(Manager->getCachedCount(), 0u);
}

// The writer's second argument is the version text stored in the file. The mismatch must produce
// exactly these warnings in this order, and the file must still go through its post-load step,
// which Processed == 1 shows.
TEST_F(ResFileManagerTest, AVersionMismatchWarnsAndStillLoads)
{
    ResourceFileWriter file;
    ColladaWriter db(file, "0,0,0,1");
    const std::string path = write("old.bdae", file.finish());
    CResFile* loaded = Manager->get("old.bdae", true);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::string> expected = {"- Error - Collada binary version check failed -----",
                                               "- Expected versions : 0,0,0,764",
                                               path,
                                               "0,0,0,1",
                                               "- The file will be loaded\t\t\t\t\t\t\t -",
                                               "- see CColladaDatabase::setVersionCheckBehavior(...) -",
                                               "------------------------------------------------------"};
    // The warnings are collected into a list and compared whole, so an extra, missing or reordered
    // line fails the test too; lines of other levels are left out.
    std::vector<std::string> warned;
    for (const auto& line : Log.Lines)
        if (line.level == ELL_WARNING)
            warned.push_back(line.text);
    EXPECT_EQ(warned, expected);
    EXPECT_EQ(loaded->getRoot()->Processed, 1);
}

// Walks through the answers of unload(): 0 when the file is gone, 1 when it left the cache
// although someone still holds it, 2 when it stays cached because of another holder, and 3 when
// there is nothing cached to unload, which includes a null root.
TEST_F(ResFileManagerTest, UnloadAnswersByWhoElseHoldsTheFile)
{
    for (const char* name : {"a.bdae", "b.bdae", "c.bdae", "d.bdae"})
        write(name, bdae::fileWithTriangle());
    CResFile* held = Manager->get("b.bdae", true);
    ASSERT_NE(held, nullptr);
    held->grab(); // as a database handle would
    EXPECT_EQ(Manager->unload("b.bdae"), 2);
    EXPECT_EQ(Manager->get("b.bdae", false), held);
    EXPECT_EQ(Manager->unload("nothing.bdae"), 3);

    // With b.bdae still cached and held, three more files are loaded. unloadAll() then removes the
    // three that nobody else holds and leaves the held one, so the cache count ends at one.
    for (const char* name : {"a.bdae", "c.bdae", "d.bdae"})
        ASSERT_NE(Manager->get(name, true), nullptr);
    EXPECT_EQ(Manager->unloadAll(), 3);
    EXPECT_EQ(Manager->getCachedCount(), 1u);

    // The second argument forces the file out of the cache despite its other holder. The answer is
    // 1 instead of 0 because the file object lives on until held->drop() below, and its records
    // must stay readable until then.
    EXPECT_EQ(Manager->unload(held->getRoot(), true), 1);
    EXPECT_EQ(Manager->getCachedCount(), 0u);
    // The holder keeps the file alive with its records.
    EXPECT_STREQ(held->getRoot()->Geometries[0].Id.get(), "tri");
    held->drop();

    ASSERT_NE(Manager->get("a.bdae", true), nullptr);
    EXPECT_EQ(Manager->unload("a.bdae"), 0);
    EXPECT_EQ(Manager->unload(static_cast<const SCollada*>(nullptr)), 3);
}

// Loads one file that refers to images, effects, geometries and nodes by index or URL, with good
// and bad references side by side. Good ones must become pointers to the records and bad ones
// null, and a bad reference must not make the load fail. effects.bdae has to be on disk before
// main.bdae is loaded, since binding the materials opens it.
TEST_F(ResFileManagerTest, PostLoadBindsEffectsSamplersMorphsAndEmitters)
{
    {
        ResourceFileWriter other;
        ColladaWriter db(other);
        // The wanted effect is the second of two. A binding that ignored the id and took the first
        // effect of the other file would therefore be noticed when the pointer is compared with
        // Effects[1].
        BdaeLoc effects = db.library(bdae::Effects, 2);
        db.effect(effects, "unused", {}, {}, {}, {});
        db.effect(effects + bdae::EffectSize, "fx", {}, {}, {}, {});
        write("effects.bdae", other.finish());
    }
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeLoc images = db.library(bdae::Images, 2);
    db.image(images, "img0", "none0.tga");
    db.image(images + bdae::ImageSize, "img1", "none1.tga", 1);

    // The sampler parameters cover the index cases against a library of two images: -1 stands for
    // no image, 1 is the last valid index, and the pair {2, 0} has its first element just past the
    // end. They expect null, image 1, and null followed by image 0.
    BdaeParam none;
    none.name = "none";
    none.type = 11;
    none.samplerImages = {-1};
    BdaeParam first = none;
    first.name = "first";
    first.type = 12;
    first.samplerImages = {1};
    BdaeParam outside = none;
    outside.name = "outside";
    outside.samplerImages = {2, 0};
    outside.count = 2;
    // A parameter that is not a sampler. Its values must come through the sampler step untouched,
    // which the check for the first float, 1.0, confirms; treating it as cells would overwrite the
    // colour with pointers.
    BdaeParam colour;
    colour.name = "colour";
    colour.type = 3;
    colour.values = bdae::floats({1, 0, 0, 1});

    BdaeLoc effects = db.library(bdae::Effects, 1);
    // The three parameter lists go to different sets of the effect: "none" to ParametersGLES,
    // "first" and "colour" to ParametersGLES2, "outside" to ParametersFourth. Each set thus has a
    // sampler whose resolution is checked below.
    db.effect(effects, "local", {}, {none}, {}, {first, colour}, {}, {outside});
    // Five ways to name an effect: a valid index, an index equal to the library's count, no index
    // with an unknown URL, no index with another file, and no index with a file that does not
    // exist. Only the first and fourth can be bound; the others must end up null.
    BdaeLoc materials = db.library(bdae::Materials, 5);
    db.material(materials, "m0", 0, "", "#local", {none, first, outside, colour});
    db.material(materials + bdae::MaterialSize, "m1", 1, "", "#past", {}); // index == effect count
    db.material(materials + 2 * bdae::MaterialSize, "m2", -1, "", "#nowhere", {});
    db.material(materials + 3 * bdae::MaterialSize, "m3", -1, "effects.bdae", "#fx", {});
    db.material(materials + 4 * bdae::MaterialSize, "m4", -1, "missing.bdae", "#fx", {});

    BdaeMesh mesh = bdae::meshTriangle();
    BdaeLoc geometries = db.library(bdae::Geometries, 2);
    db.geometry(geometries, "g0", &mesh);
    db.geometry(geometries + bdae::GeometrySize, "g1", nullptr);
    BdaeLoc controllers = db.library(bdae::Controllers, 2);
    // The target indexes 1, 7, -3 and 0 are resolved against a library of two geometries: the
    // second geometry, null, null and the first. The weights stay paired with their targets even
    // where the target is null, hence the check of weight 1.
    db.morph(controllers, "morph", "#g0", 0, {1, 7, -3, 0}, {0.5f, 0.25f, 0, 1});
    // Joint 1 binds at x = 2; the bind shape lifts by 3; vertex 1 splits between the joints.
    db.skin(controllers + bdae::ControllerSize, "skin", "#g0", {"j0", "j1"}, 2,
            bdae::influences(2, {{{0}, {1}}, {{0, 1}, {0.25f, 0.75f}}, {{1}, {1}}}), true,
            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1},
            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1});

    BdaeLoc emitters = db.library(bdae::Emitters, 2);
    db.emitter(emitters, "meshEmitter", 2, "#inner");
    db.emitter(emitters + bdae::EmitterSize, "shapes", 0);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    // The lists are reached by record offset: a visual scene's nodes at 8, a node's children at 56
    // and its instances at 64, each a count followed by a pointer. The steps here build scene,
    // top, inner and then inner's two instances.
    BdaeLoc top = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(top, "top", "Top", "top");
    BdaeLoc inner = db.libraryAt(top + 56, 1, bdae::NodeSize);
    db.node(inner, "inner", "Inner", "inner");
    BdaeLoc instances = db.libraryAt(inner + 64, 2, 8);
    // The geometry instance is the first of inner's two, the camera the second. The emitter's
    // "#inner" names the node, and its source must end up pointing at this geometry instance and
    // not at the node itself.
    BdaeLoc innerInstance = db.nodeInstance(instances, 3);
    db.instanceGeometry(innerInstance, "", "#g0", {});
    db.instanceUrl(db.nodeInstance(instances + 8, 1), "#camera");
    write("main.bdae", file.finish());

    CResFile* loaded = Manager->get("main.bdae", true);
    ASSERT_NE(loaded, nullptr);
    SCollada* root = loaded->getRoot();
    SImage* image = root->Images.begin();
    SMaterial* material = root->Materials.begin();

    // A sampler's values are an array of pointers to cells, and each cell holds the image. The
    // helper follows both steps, so that the checks below can ask for the image of element n
    // directly.
    auto cell = [](const Ptr32<void>& values, int element) {
        return static_cast<Ptr32<SSamplerCell>*>(values.get())[element]->Image.get();
    };
    EXPECT_EQ(material[0].Effect.Effect.get(), &root->Effects[0]);
    EXPECT_EQ(cell(material[0].Parameters[0].Values, 0), nullptr);
    EXPECT_EQ(cell(material[0].Parameters[1].Values, 0), &image[1]);
    // Every element's cell is resolved; an index past the library becomes null.
    EXPECT_EQ(cell(material[0].Parameters[2].Values, 0), nullptr);
    EXPECT_EQ(cell(material[0].Parameters[2].Values, 1), &image[0]);
    EXPECT_EQ(floatAt(material[0].Parameters[3].Values.get()), 1.0f);
    SEffect& local = root->Effects[0];
    EXPECT_EQ(cell(local.ParametersGLES[0].Values, 0), nullptr);
    EXPECT_EQ(cell(local.ParametersGLES2[0].Values, 0), &image[1]);
    EXPECT_EQ(cell(local.ParametersFourth[0].Values, 1), &image[0]);

    EXPECT_EQ(material[1].Effect.Effect.Value, 0u);
    EXPECT_EQ(material[2].Effect.Effect.Value, 0u);
    // Asked for with loading off: the file is in the cache already because binding the material
    // "m3" brought it there.
    CResFile* effectFile = Manager->get("effects.bdae", false);
    ASSERT_NE(effectFile, nullptr);
    EXPECT_EQ(material[3].Effect.Effect.get(), &effectFile->getRoot()->Effects[1]);
    EXPECT_EQ(effectFile->getReferenceCount(), 2); // the cache and the file pointing into it
    EXPECT_EQ(material[4].Effect.Effect.Value, 0u);
    EXPECT_TRUE(Log.contains("File : [missing.bdae] not found"));

    SMorph* morph = static_cast<SMorph*>(root->Controllers[0].Data.get());
    EXPECT_EQ(morph->Targets[0].Geometry.get(), &root->Geometries[1]);
    EXPECT_EQ(morph->Targets[1].Geometry.Value, 0u);
    EXPECT_EQ(morph->Targets[2].Geometry.Value, 0u);
    EXPECT_EQ(morph->Targets[3].Geometry.get(), &root->Geometries[0]);
    EXPECT_EQ(morph->Weights[1], 0.25f);

    SSkin* skin = static_cast<SSkin*>(root->Controllers[1].Data.get());
    EXPECT_EQ(skin->JointCount, 2u);
    EXPECT_STREQ(skin->Joints[1].get(), "j1");
    EXPECT_EQ(skin->WeightsPerVertex, 2);
    EXPECT_EQ(skin->InverseBindMatrices[12], 0.0f);
    // The matrices lie one after another with 16 floats each, and the translation starts at
    // element 12 of a matrix. Joint 1's x is therefore at 16 + 12 = 28, and it is -2 because the
    // inverse of a bind position at x = 2 is stored.
    EXPECT_EQ(skin->InverseBindMatrices[16 + 12], -2.0f);
    EXPECT_EQ(skin->InverseBindMatrices[16 + 15], 1.0f);
    EXPECT_EQ(skin->BindShapeMatrix[13], 3.0f);
    // With two weights per vertex a record is 12 bytes: four bytes of joint indexes, then two
    // floats. Vertex 1 thus begins at byte 12, its joint indexes at record[0] and record[1], its
    // weights four bytes further on.
    const std::uint8_t* record = skin->Influences.get() + 12; // vertex 1
    float weights[2];
    std::memcpy(weights, record + 4, sizeof weights);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(weights[0], 0.25f);
    EXPECT_EQ(weights[1], 0.75f);

    // Only the emitter that was written with kind 2 and a URL gets a mesh source. The pointer is
    // compared with the instance record inside the scene, which shows that it is shared and not a
    // copy.
    auto* source = static_cast<SEmitterMeshSource*>(root->Emitters[0].RenderData.get());
    EXPECT_EQ(source->Instance.get(), root->VisualScenes[0].Nodes[0].Children[0].Instances[0].Instance.get());
    EXPECT_EQ(root->Emitters[1].RenderData.Value, 0u);
    EXPECT_EQ(image[0].Texture.get(), nullptr); // no driver, no texture
    EXPECT_EQ(root->FullPath.get(), nullptr);

    // The file that holds the effect cannot go while the material points into it.
    EXPECT_EQ(Manager->unload("effects.bdae"), 2);
    // The order matters: unloading main.bdae gives up its reference to the effect file, so the
    // same call that answered 2 a moment ago now answers 0.
    EXPECT_EQ(Manager->unload("main.bdae"), 0);
    EXPECT_EQ(Manager->unload("effects.bdae"), 0);
}

// The file of a material's effect is opened by the path the material gives, not looked for
// beside the material's own file.
TEST_F(ResFileManagerTest, AnEffectFileIsOpenedByThePathTheMaterialGives)
{
    std::filesystem::create_directories(std::filesystem::path(Folder.path()) / "sub");
    {
        ResourceFileWriter other;
        ColladaWriter db(other);
        db.effect(db.library(bdae::Effects, 1), "fx", {}, {}, {}, {});
        write("sub/effects.bdae", other.finish());
    }
    // The material in sub/main.bdae asks for plain "effects.bdae". That name resolves against the
    // application folder, where no such file exists, although one lies in the same folder as the
    // material's file.
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.material(db.library(bdae::Materials, 1), "far", -1, "effects.bdae", "#fx", {});
    write("sub/main.bdae", file.finish());

    // The missing effect file is also reported on standard output; capturing keeps that out of the
    // test's own output. The captured text is not examined, the log line is.
    testing::internal::CaptureStdout();
    CResFile* loaded = Manager->get("sub/main.bdae", true);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getRoot()->Materials[0].Effect.Effect.Value, 0u);
    EXPECT_TRUE(Log.contains("File : [effects.bdae] not found"));
    // The file next to main.bdae must not even have been opened: it is absent from the cache, and
    // not merely left unbound.
    EXPECT_EQ(Manager->get("sub/effects.bdae", false), nullptr);
}

// A file with bytes after its body keeps its own path in the root record, and the path must be the
// absolute one although the file was asked for by its relative name. The binding test above checks
// the opposite: without a tail FullPath is null.
TEST_F(ResFileManagerTest, AFileWithATailRecordsItsPath)
{
    ResourceFileWriter file;
    file.tail = std::string(64, 'k');
    ColladaWriter db(file);
    const std::string path = write("tail.bdae", file.finish());
    CResFile* loaded = Manager->get("tail.bdae", true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getRoot()->FullPath.get(), nullptr);
    EXPECT_EQ(std::string(loaded->getRoot()->FullPath.get()->c_str()), path);
}

// One file supplies images and a text, another points into it. Loading the second must bring in
// the first, keep a reference to it for as long as it points there, and turn the foreign pointers
// into addresses inside it. The body runs with chunksSeparate off and on, since the result must
// not depend on that setting.
TEST_F(ResFileManagerTest, ADependencyIsLoadedHeldAndPointedInto)
{
    ResourceFileWriter dependency;
    // The dependency is written for the shared base, so its pointer values belong to a range of
    // their own and can be told apart from places in the file that refers to it.
    dependency.base = ResourceFileWriter::SharedBase;
    ColladaWriter shared(dependency);
    BdaeLoc images = shared.library(bdae::Images, 2);
    shared.image(images, "sharedA", "a.tga");
    shared.image(images + bdae::ImageSize, "sharedB", "b.tga");
    BdaeLoc text = dependency.text("shared text");
    write("dep.bdae", dependency.finish());

    for (bool separate : {false, true})
    {
        ResourceFileWriter file;
        file.dependency = "dep.bdae";
        file.chunksSeparate = separate;
        ColladaWriter db(file);
        // The image library lies in the dependency; a camera's target text too.
        file.i32(db.root() + bdae::Images, 2);
        // raw() stores the value as the dependency's writer gives it. An ordinary location here
        // would be taken as a place in main.bdae itself and would not lead to the other file.
        file.ptr(db.root() + bdae::Images + 4, BdaeLoc::raw(dependency.pointerValue(images)));
        BdaeLoc camera = db.library(bdae::Cameras, 1);
        db.camera(camera, "cam", false, 60, 1.5f, 1, 100, "");
        file.ptr(camera + 24, BdaeLoc::raw(dependency.pointerValue(text)));
        BdaeMesh mesh = bdae::meshTriangle();
        db.geometry(db.library(bdae::Geometries, 1), "g", &mesh);
        write("main.bdae", file.finish());

        CResFile* loaded = Manager->get("main.bdae", true);
        ASSERT_NE(loaded, nullptr);
        CResFile* shared = Manager->get("dep.bdae", false);
        ASSERT_NE(shared, nullptr);
        SCollada* root = loaded->getRoot();
        // The two roots share one image array: the pointers are equal, so nothing was copied. This
        // is why the dependency must stay loaded while main.bdae exists.
        EXPECT_EQ(root->Images.begin(), shared->getRoot()->Images.begin());
        EXPECT_STREQ(root->Images[1].Id.get(), "sharedB");
        EXPECT_STREQ(root->Cameras[0].TargetUrl.get(), "shared text");
        // The shared file itself is not post-processed.
        EXPECT_EQ(shared->getRoot()->Processed, 0);
        // The dependency is refused first because main.bdae holds it, and goes once main.bdae is
        // gone. Emptying the cache also matters for the loop: the next round writes a new
        // main.bdae under the same name, and a cached one would be returned in its place.
        EXPECT_EQ(Manager->unload("dep.bdae"), 2);
        EXPECT_EQ(Manager->unload("main.bdae"), 0);
        EXPECT_EQ(Manager->unload("dep.bdae"), 0);
    }

    // Without its dependency, pointers into it lead nowhere: the file is refused, even while
    // another shared file (which it does not hold) is registered.
    ASSERT_NE(Manager->get("dep.bdae", true), nullptr);
    ResourceFileWriter orphan;
    orphan.dependency = "gone.bdae";
    ColladaWriter db(orphan);
    orphan.i32(db.root() + bdae::Images, 2);
    orphan.ptr(db.root() + bdae::Images + 4, BdaeLoc::raw(dependency.pointerValue(images)));
    write("orphan.bdae", orphan.finish());
    // The missing dependency is named on standard output, while the refusal of the file that needs
    // it goes to the log. Both are checked, so the captured text is needed here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Manager->get("orphan.bdae", true), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("gone.bdae"), std::string::npos);
    EXPECT_TRUE(Log.contains("orphan.bdae refused"));
}

// The third argument of get() asks for the records to be used where they lie in the arena. The
// second round opens the same block again after an unload, when its pointers have already been
// rewritten once; relocating or processing them a second time would spoil them.
TEST_F(ResFileManagerTest, InPlaceFilesAreRelocatedWhereTheyLieAndProcessedOnce)
{
    const std::string bytes = bdae::fileWithTriangle();
    // The block belongs to the test, not to the file: it is allocated here, survives both unloads
    // and is freed after the loop. If unloading freed it, the second round would read released
    // memory.
    const std::uint32_t block = res::Arena::allocate(bytes.size());
    std::memcpy(res::Arena::at(block), bytes.data(), bytes.size());
    for (int round = 0; round < 2; ++round)
    {
        io::IReadFile* memory = new io::CMemoryReadFile(res::Arena::at(block), static_cast<long>(bytes.size()),
                                                        (Root + "/memory.bdae").c_str(), false);
        CResFile* loaded = Manager->get(memory, true, true);
        ASSERT_NE(loaded, nullptr);
        // The image handle equals the block, which proves that the records were used in place and
        // no second copy was made.
        EXPECT_EQ(loaded->getLoaded().getImage(), block);
        EXPECT_EQ(loaded->getRoot()->Processed, 1);
        EXPECT_EQ(loaded->getRoot()->Geometries[0].Mesh->Groups[0].IndexCount, 3u);
        // With loading off, the open file is matched to the cached one through its name, so the
        // same object comes back.
        EXPECT_EQ(Manager->get(memory, false, true), loaded);
        memory->drop();
        EXPECT_EQ(Manager->unload((Root + "/memory.bdae").c_str()), 0);
    }
    res::Arena::free(block);

    // Memory outside the arena is copied into it once.
    io::IReadFile* outside = new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()),
                                                     (Root + "/copy.bdae").c_str(), false);
    CResFile* copied = Manager->get(outside, true, true);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->getRoot()->Geometries[0].Id.get(), "tri");
    outside->drop();
}

// Each case is a pair of file name and bytes with one thing wrong. For all of them the load must
// answer null, mention the file in the log and leave the cache empty, so that a second request
// cannot find a half-built entry.
TEST_F(ResFileManagerTest, HostileFilesGiveALogLineAndNull)
{
    const std::string good = bdae::fileWithTriangle();
    std::vector<std::pair<std::string, std::string>> cases;
    cases.push_back({"truncated.bdae", good.substr(0, good.size() / 2)});
    std::string magic = good;
    magic[2] = '?';
    cases.push_back({"magic.bdae", magic});
    {
        // A library count past the end of the file.
        ResourceFileWriter file;
        ColladaWriter db(file);
        db.image(db.library(bdae::Images, 1), "i", "i.tga");
        std::string bytes = file.finish();
        // The finished bytes are patched, not the writer: fileOffset() turns the record's location
        // into a position in the file. The library holds one image, while the patched count claims
        // 0x00100000, which is 1,048,576.
        std::uint32_t at = file.fileOffset(db.root() + bdae::Images);
        std::uint32_t huge = 0x00100000;
        std::memcpy(&bytes[at], &huge, 4);
        cases.push_back({"count.bdae", bytes});
    }
    {
        // A text that runs off the end of its region.
        ResourceFileWriter file;
        ColladaWriter db(file, "0,0,0,764");
        std::string bytes = file.finish();
        std::uint32_t at = file.fileOffset(db.root());
        // The root's first field, a text pointer, is redirected to the last byte of the file, and
        // that byte is made 'x'. A reader looking for the end of the text finds no zero before the
        // data stops.
        std::uint32_t last = static_cast<std::uint32_t>(bytes.size() - 1);
        std::memcpy(&bytes[at], &last, 4);
        bytes.back() = 'x';
        cases.push_back({"text.bdae", bytes});
    }
    {
        ResourceFileWriter file;
        // A dependency name of 300 characters, longer than the loader accepts; the file is
        // otherwise an ordinary empty one.
        file.dependency = std::string(300, 'd');
        ColladaWriter db(file);
        cases.push_back({"name.bdae", file.finish()});
    }
    {
        // The root outside the image.
        ResourceFileWriter file;
        file.alloc(8);
        std::string bytes = file.finish();
        std::uint32_t root = 64;
        std::memcpy(&bytes[32], &root, 4);
        cases.push_back({"root.bdae", bytes});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        write(c.first, c.second);
        // Cleared for each case, so that the message looked for has to come from this file and not
        // from an earlier one.
        Log.Lines.clear();
        EXPECT_EQ(Manager->get(c.first.c_str(), true), nullptr);
        EXPECT_TRUE(Log.contains(c.first)) << c.first;
        EXPECT_EQ(Manager->get(c.first.c_str(), false), nullptr);
    }
    EXPECT_EQ(Manager->getCachedCount(), 0u);

    // A file naming itself as its dependency does not load itself again: the loop is logged
    // and the file, which points into no other file, loads.
    ResourceFileWriter file;
    file.dependency = "self.bdae";
    ColladaWriter db(file);
    write("self.bdae", file.finish());
    EXPECT_NE(Manager->get("self.bdae", true), nullptr);
    EXPECT_TRUE(Log.contains("self.bdae depends on itself"));
}

// The image names are relative, and the picture lies in "models" next to the file that names it,
// not in the application folder. Of the three records one is bound; the missing picture and the
// image list stay null without making the load fail.
TEST_F(ResFileManagerDrawTest, TexturesBesideTheFileAreBoundAndReleased)
{
    write("models/tex.tga", tga());
    ResourceFileWriter file;
    ColladaWriter db(file);
    BdaeLoc images = db.library(bdae::Images, 3);
    db.image(images, "found", "tex.tga");
    db.image(images + bdae::ImageSize, "missing", "nothing.tga");
    db.image(images + 2 * bdae::ImageSize, "list", "tex.tga", 1);
    write("models/textured.bdae", file.finish());

    CResFile* loaded = Manager->get("models/textured.bdae", true);
    ASSERT_NE(loaded, nullptr);
    SImage* image = loaded->getRoot()->Images.begin();
    ASSERT_NE(image[0].Texture.get(), nullptr);
    EXPECT_EQ(image[1].Texture.get(), nullptr);
    EXPECT_EQ(image[2].Texture.get(), nullptr); // an image list is not a texture
    video::ITexture* texture = image[0].Texture.get();
    EXPECT_EQ(texture->getReferenceCount(), 2); // the texture manager and the record
    // The table's size is taken while the texture is bound, then compared after the unload.
    // Exactly one handle must go, the one of the bound record: the two null textures have none to
    // give back, and a difference of zero would mean a leak.
    const std::size_t handles = res::HandleTable::size();
    EXPECT_EQ(Manager->unload("models/textured.bdae"), 0);
    EXPECT_EQ(res::HandleTable::size(), handles - 1);
}

// Reads a file with known values in its records back through the engine's own structures. The
// writer places the fields by byte offset, so a structure whose layout has shifted shows up here
// as a wrong value in the field concerned. A change to a record structure needs the matching
// change in the writer.
TEST_F(ResFileManagerTest, EveryRecordKindReadsBackAtItsOffsets)
{
    write("all.bdae", bdae::fileWithAllRecords());
    CResFile* loaded = Manager->get("all.bdae", true);
    ASSERT_NE(loaded, nullptr);
    SCollada& root = *loaded->getRoot();
    EXPECT_EQ(root.UpAxis, 2);
    EXPECT_EQ(root.SharedKeyTimes, 1);
    EXPECT_STREQ(root.Animations[0].Id.get(), "walk");
    EXPECT_STREQ(root.Clips[0].Id.get(), "all");
    EXPECT_EQ(root.Clips[0].End, 2500);

    const SCamera& camera = root.Cameras[0];
    EXPECT_EQ(camera.HorizontalSize, 60.0f);
    EXPECT_EQ(camera.AspectRatio, 1.5f);
    EXPECT_EQ(camera.Far, 500.0f);
    EXPECT_STREQ(camera.TargetUrl.get(), "#node");
    const SLight& light = root.Lights[0];
    EXPECT_EQ(light.Kind, 2);
    EXPECT_EQ(light.Color[0], 0xFF);
    EXPECT_EQ(light.Color[3], 0x20);
    EXPECT_EQ(light.Parameters[4], 10.0f);
    EXPECT_EQ(root.Forces[0].Kind, 1);
    EXPECT_EQ(static_cast<float*>(root.Forces[0].Values.get())[5], 6.0f);
    EXPECT_STREQ(root.Coronas[0].Id.get(), "glow");
    EXPECT_EQ(root.Emitters[1].RenderType, 2);

    const SEffect& effect = root.Effects[0];
    const SPassGLES2& pass2 = effect.TechniquesGLES2[0].Passes[0];
    EXPECT_STREQ(effect.TechniquesGLES2[0].Name.get(), "main");
    EXPECT_STREQ(pass2.VertexShader.get(), "skin.vsh");
    EXPECT_STREQ(pass2.VertexDefinitions.get(), "#define BONES 4");
    EXPECT_STREQ(pass2.FragmentShader.get(), "lit.fsh");
    EXPECT_EQ(pass2.FragmentDefinitions.get(), std::string("")); // an empty text, not null
    EXPECT_EQ(pass2.RenderState.BlendFactors, 0x21);
    EXPECT_EQ(pass2.RenderState.StencilRef, 7);
    ASSERT_EQ(pass2.BindingCount, 2);
    EXPECT_EQ(pass2.Bindings[0].Kind, 1);
    // A binding's Target is read in two ways. For the first binding it locates a text, so it is
    // wrapped in Text to be followed; for the second the number itself is the value, here 1.
    EXPECT_STREQ(Text{pass2.Bindings[0].Target}.get(), "World");
    EXPECT_EQ(pass2.Bindings[1].Stage, 1);
    EXPECT_EQ(pass2.Bindings[1].Target, 1u);
    const SPassGLES& pass1 = effect.TechniquesGLES[0].Passes[0];
    EXPECT_EQ(pass1.RenderState.StencilMask, 0xFF);
    EXPECT_EQ(pass1.Bindings[0].Semantic, 3);
    EXPECT_EQ(effect.ParametersGLES2[0].Semantic, 12);
    EXPECT_EQ(*effect.ParametersGLES2[0].Dimensions, 1);
    const SMaterial& material = root.Materials[0];
    EXPECT_EQ(material.Parameters[0].Key, 77u);
    EXPECT_EQ(material.Effect.Effect.get(), &effect);

    const SMesh& packed = *root.Geometries[1].Mesh;
    const SInterleavedVertices* vertices = packed.getInterleaved();
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->Stride, 20u);
    EXPECT_EQ(vertices->StreamCount, 2);
    EXPECT_EQ(vertices->Offsets[1], 12u);
    EXPECT_EQ(vertices->Components[1], 2);
    // The whole vertex block must lie inside the loaded file: three vertices of 20 bytes make 60.
    // The stride is the 12 bytes before the second stream plus its two components of four bytes
    // each.
    EXPECT_TRUE(loaded->getLoaded().contains(vertices->Data.Value, 60));
    EXPECT_EQ(packed.Groups[0].getTexCoordCount(), 1);
    EXPECT_TRUE(packed.Groups[0].hasShortIndices());
    const SSkin& skin = *static_cast<SSkin*>(root.Controllers[0].Data.get());
    EXPECT_STREQ(skin.SourceUrl.get(), "#streamed");
    EXPECT_EQ(skin.BindShapeMatrix[15], 1.0f);
    EXPECT_EQ(skin.JointBoxes[3], 1.0f);
    EXPECT_EQ(static_cast<SMorph*>(root.Controllers[1].Data.get())->Method, 1);

    const SNode& node = root.VisualScenes[0].Nodes[0];
    EXPECT_STREQ(node.ScopeId.get(), "node_scope");
    EXPECT_EQ(node.Position[2], 3.0f);
    EXPECT_EQ(node.Scale[0], 1.0f);
    EXPECT_STREQ(node.UserProperty->get(), "lod=1");
    ASSERT_EQ(node.Instances.Count, 8);
    // Instances carry an untyped record pointer. The caller has to cast it to the structure that
    // belongs to the instance at that index, so the casts below rely on the order in which the
    // writer placed the eight instances.
    auto record = [&](int i) { return node.Instances[i].Instance.get(); };
    EXPECT_STREQ(static_cast<SInstanceCamera*>(record(0))->Url.get(), "#cam");
    auto* controller = static_cast<SInstanceController*>(record(1));
    EXPECT_EQ(controller->RenderingLayer, 3);
    const SInstanceMaterial& binding = controller->Materials[0];
    // Lists of vertex bindings are kept side by side and may be empty on their own: the first has
    // none, the third has one, whose first pass names two slot and attribute pairs.
    EXPECT_EQ(binding.VertexBindings[0].Count, 0);
    ASSERT_EQ(binding.VertexBindings[2].Count, 1);
    EXPECT_STREQ(binding.VertexBindings[2][0].Technique.get(), "main");
    const SVertexPassBinding& passBinding = binding.VertexBindings[2][0].Passes[0];
    ASSERT_EQ(passBinding.PairCount, 2);
    EXPECT_EQ(passBinding.Pairs[1].Slot, 1);
    EXPECT_EQ(passBinding.Pairs[1].Attribute, 4);
    EXPECT_EQ(static_cast<SInstanceGeometry*>(record(2))->RenderingLayer, 1);
    auto* emitter = static_cast<SInstanceEmitter*>(record(4));
    ASSERT_EQ(emitter->Strings.Count, 2);
    EXPECT_STREQ(emitter->Strings[1].c_str(), "beta");
    EXPECT_EQ(emitter->Strings[1].length(), 4u);
    EXPECT_STREQ(static_cast<SInstanceCoronas*>(record(5))->Url.get(), "#glow");
    EXPECT_EQ(static_cast<SInstanceModularSkin*>(record(7))->RenderingLayer, 4);
    auto* scene = static_cast<SInstanceVisualScene*>(root.Scene[0].Instance.get());
    EXPECT_STREQ(scene->Url.get(), "#scene");
    // The file has a tail: its full path is kept for later streaming.
    ASSERT_NE(root.FullPath.get(), nullptr);
}

// Buffers created over the file's memory must still have their data once that memory is given up.
// The test releases the geometry chunks while two buffers point into them, then unloads the file
// and looks at what the surviving buffer keeps.
TEST_F(ResFileManagerDrawTest, BuffersMadeFromTheRecordsLetGoOfTheFileMemory)
{
    write("tri.bdae", bdae::fileWithTriangle());
    CResFile* loaded = Manager->get("tri.bdae", true);
    ASSERT_NE(loaded, nullptr);
    SMesh& mesh = *loaded->getRoot()->Geometries[0].Mesh;
    SVertexStream& positions = mesh.getStreams()[0];
    SMeshBuffer& group = mesh.Groups[0];
    video::IVideoDriver* driver = Device->getVideoDriver();
    // Buffers over the chunk memory, held by the records as the mesh buffers would hold them.
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 36, positions.Data.get(), false);
    // The sizes follow from one triangle: three 16-bit indexes make 6 bytes, and the three
    // vertices above, with three floats each, make 36. The last argument, false, leaves the data
    // with the file, so the buffer does not own it at first.
    boost::intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, group.Indices.get(), false);
    // The reference is added by hand because the record's reset() takes the pointer without
    // counting it. The record and the local pointer then hold one each, and the unload gives back
    // the record's, which the count of 1 at the end confirms.
    intrusive_ptr_add_ref(vertices.get());
    positions.Buffer.reset(vertices.get());
    intrusive_ptr_add_ref(indices.get());
    group.IndexBuffer.reset(indices.get());

    loaded->releaseRemovableBuffer(res::ERBT_GEOMETRY);
    EXPECT_FALSE(loaded->getLoaded().hasChunkMemory());
    // The records must forget their raw data as well: a pointer left behind would lead into freed
    // chunk memory. From here on the buffers are the only way to the vertices and indexes.
    EXPECT_EQ(positions.Data.Value, 0u);
    EXPECT_EQ(group.Indices.Value, 0u);
    EXPECT_EQ(Log.count("Buffer released is not in VRAM"), 2);
    // Not in video memory: each buffer took a copy of its data before the chunks went.
    ASSERT_NE(vertices->getData(), nullptr);
    EXPECT_TRUE(vertices->getFlags() & video::IBuffer::EF_OWNS_DATA);
    // Byte 12 is the x of the second vertex, after one position of three floats. Its value of 1
    // shows that the copy holds the real vertices and not just memory of the right size.
    float x;
    std::memcpy(&x, static_cast<const char*>(vertices->getData()) + 12, 4);
    EXPECT_EQ(x, 1.0f);
    loaded->releaseRemovableBuffer(res::ERBT_GEOMETRY); // no chunk memory: nothing

    // The vertex buffer outlives the file; the index buffer goes with it.
    indices.reset();
    EXPECT_EQ(Manager->unload("tri.bdae"), 0);
    // The local pointer is now the last holder, so the file did not keep the buffer or free it
    // under the test. Its size of 0 shows that its contents were let go together with the file.
    EXPECT_EQ(vertices->getReferenceCount(), 1);
    EXPECT_EQ(vertices->getSize(), 0u);
}

namespace {

// Two visual scenes: "first" holds a → b → c → d and a second "c"; "second" holds "e".
std::string fileWithNodes()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // The image and the material share the id "x" on purpose: a search over several kinds has to
    // decide between them, and the handle test checks which one it finds.
    db.image(db.library(bdae::Images, 1), "x", "x.tga");
    db.material(db.library(bdae::Materials, 1), "x", -1, "", "#none", {});
    BdaeLoc scenes = db.library(bdae::VisualScenes, 2);
    db.visualScene(scenes, "first", "First");
    BdaeLoc top = db.libraryAt(scenes + 8, 2, bdae::NodeSize);
    db.node(top, "a", "A", "a");
    // Each round attaches one child to the node made before it and then steps down, which gives
    // the chain a, b, c, d. The second "c" is a sibling of "a" and so comes after the deep one in
    // pre-order.
    BdaeLoc level = top;
    for (const char* id : {"b", "c", "d"})
    {
        BdaeLoc child = db.libraryAt(level + 56, 1, bdae::NodeSize);
        db.node(child, id, id, id);
        level = child;
    }
    db.node(top + bdae::NodeSize, "c", "second c", "c");
    // Visual scene records are 16 bytes long, so this is the second entry of the library.
    BdaeLoc second = scenes + 16;
    db.visualScene(second, "second", "Second");
    db.node(db.libraryAt(second + 8, 1, bdae::NodeSize), "e", "E", "e");
    return file.finish();
}

} // namespace

// A database handle loads its file, finds records in it by id or index, and holds a reference
// while it lives. When the last handle goes, the file leaves the cache, unless AutoUnload is off.
TEST_F(ResFileManagerTest, DatabaseHandlesFindRecordsAndTheLastOneUnloadsTheFile)
{
    write("nodes.bdae", fileWithNodes());
    {
        const CColladaDatabase database("nodes.bdae");
        ASSERT_TRUE(database.isValid());
        EXPECT_STREQ(database.getVersion(), CurrentVersion);
        SNode* d = database.getNode("d");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->Name.get(), "d");
        EXPECT_STREQ(database.getNode("c")->Name.get(), "c") << "the first in pre-order";
        EXPECT_EQ(database.getNode("e"), nullptr) << "only the first visual scene is searched";
        EXPECT_EQ(database.getVisualScene(2), nullptr);
        EXPECT_STREQ(database.getVisualScene("second")->Name.get(), "Second");

        // The mask goes in as the set of kinds to search and comes back as the kind that was
        // found. With 255 the image wins over the material of the same id and the mask becomes 4;
        // with 16 just the material is looked for. A search that finds nothing leaves the mask as
        // it was.
        unsigned mask = 0;
        EXPECT_EQ(database.find("x", mask), nullptr);
        EXPECT_EQ(mask, 0u);
        mask = 255;
        EXPECT_EQ(database.find("x", mask), database.getImage(0));
        EXPECT_EQ(mask, 4u);
        mask = 16;
        EXPECT_EQ(database.find("x", mask), database.getMaterial("x"));
        EXPECT_EQ(mask, 16u);
        mask = 255;
        EXPECT_EQ(database.find("nothing", mask), nullptr);
        EXPECT_EQ(mask, 255u);

        const CColladaDatabase copy(database);
        EXPECT_EQ(copy.getResFile(), database.getResFile());
        EXPECT_EQ(database.getResFile()->getReferenceCount(), 3) << "the cache and two handles";
    }
    EXPECT_EQ(Manager->getCachedCount(), 0u) << "the last handle unloaded the file";

    // With the switch off, the handle's end leaves the file in the cache, hence the count of one
    // afterwards. It is switched on again for the handle that follows.
    Manager->AutoUnload = false;
    {
        const CColladaDatabase database("nodes.bdae");
        EXPECT_TRUE(database.isValid());
    }
    EXPECT_EQ(Manager->getCachedCount(), 1u);
    Manager->AutoUnload = true;

    const CColladaDatabase missing("missing.bdae");
    EXPECT_FALSE(missing.isValid());
}

TEST_F(ResFileManagerDrawTest, TheNullProfileBuildsEffectsAndAMissingEffectIsPink)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    tarn::test::BdaeTechnique technique;
    technique.name = "Main";
    // Two passes instead of one, so that the pass count read back from the renderer is known to
    // come from the file.
    technique.glesPasses.resize(2);
    db.effect(db.library(bdae::Effects, 1), "plain", {technique}, {}, {}, {});
    write("plain.bdae", file.finish());

    const CColladaDatabase database("plain.bdae");
    video::IVideoDriver* driver = Device->getVideoDriver();
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(driver, "plain");
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "plain");
    ASSERT_NE(renderer->getTechniqueID("Main"), video::CMaterialRenderer::NoTechnique);
    EXPECT_EQ(renderer->getTechnique(renderer->getTechniqueID("Main")).passCount, 2);
    EXPECT_EQ(database.constructEffect(driver, 0), renderer);

    const boost::intrusive_ptr<video::CMaterialRenderer> pink = database.constructEffect(driver, "absent");
    ASSERT_TRUE(pink);
    EXPECT_STREQ(pink->getName(), "Material PinkWireFrame");
    EXPECT_EQ(Log.count("Effect could not be loaded, using pink wireframe."), 1);
}

// Each case starts from a sound file and spoils one count or pointer of the effect's records.
// Loading must refuse the file before anything walks the arrays, and asking the resulting invalid
// handle for the effect must not read them either.
TEST_F(ResFileManagerDrawTest, EffectRecordsOutsideTheFileAreRefusedAtLoad)
{
    constexpr std::int32_t huge = 0x7FFFFFFF;
    using Change = std::function<void(ResourceFileWriter&, BdaeLoc)>;
    // One GLES technique whose single pass is `pass`.
    const auto onePass = [](ResourceFileWriter& f, BdaeLoc effect, BdaeLoc pass) {
        BdaeLoc technique = f.alloc(bdae::TechniqueSize);
        f.i32(technique + 4, 1);
        f.ptr(technique + 8, pass);
        f.i32(effect + 8, 1);
        f.ptr(effect + 12, technique);
    };
    const struct
    {
        const char* what;
        Change change;
    } cases[] = {
        {"technique count", [](ResourceFileWriter& f, BdaeLoc effect) { f.i32(effect + 8, huge); }},
        {"pass count",
         [](ResourceFileWriter& f, BdaeLoc effect) {
             // The technique itself lies inside the file; what is wrong is its pass count, one
             // level deeper than in the case before. Checking the technique array alone would not
             // notice it.
             BdaeLoc technique = f.alloc(bdae::TechniqueSize);
             f.i32(technique + 4, huge);
             f.i32(effect + 8, 1);
             f.ptr(effect + 12, technique);
         }},
        {"bindings without their array",
         [&](ResourceFileWriter& f, BdaeLoc effect) {
             BdaeLoc pass = f.alloc(bdae::PassGLESSize);
             // A pass has its binding count at 216 and the array's pointer at 220. Here five
             // bindings are claimed and the pointer is left unset, so a check that skips null
             // pointers without looking at the count would let the file pass.
             f.i32(pass + 216, 5);
             onePass(f, effect, pass);
         }},
        {"binding array outside",
         [&](ResourceFileWriter& f, BdaeLoc effect) {
             BdaeLoc pass = f.alloc(bdae::PassGLESSize);
             f.i32(pass + 216, 1);
             // Written as a plain number and not through ptr(), so the value stays as it is given
             // and points far beyond the file's end.
             f.u32(pass + 220, 0x7FFFFF00u);
             onePass(f, effect, pass);
         }},
        {"parameter dimensions outside",
         [](ResourceFileWriter& f, BdaeLoc effect) {
             BdaeLoc parameter = f.alloc(bdae::NewParamSize);
             f.i32(parameter + 12, 1);
             f.u32(parameter + 16, 0x7FFFFF00u);
             f.i32(effect + 16, 1);
             f.ptr(effect + 20, parameter);
         }},
    };
    for (const auto& c : cases)
    {
        ResourceFileWriter file;
        ColladaWriter db(file);
        const BdaeLoc effect = plainEffect(db);
        c.change(file, effect);
        write("plain.bdae", file.finish());
        Log.Lines.clear();
        {
            const CColladaDatabase database("plain.bdae");
            EXPECT_FALSE(database.isValid()) << c.what;
            database.constructEffect(Device->getVideoDriver(), "plain");
        }
        EXPECT_TRUE(Log.contains("effect records lie outside the resource file")) << c.what;
        // The cases reuse one file name. Emptying the cache makes the next round read the file it
        // has just written.
        Manager->unloadAll();
    }
}

// How many bytes a parameter's values take depends on its type and its element count, so the check
// has to multiply the two and compare the result with what is left of the file. The cases cover
// effect and material parameters, with sizes that just fit, that are too small, and that overflow.
TEST_F(ResFileManagerDrawTest, ParameterValuesOutsideTheFileForTheirTypeAreRefusedAtLoad)
{
    constexpr std::uint32_t outside = 0x7FFFFF00u;
    // One GLES parameter of the effect of `type`, an array of `count`; returns the record, whose
    // values field (at 20) the case points. Allocated first, so that a case can end the file
    // with the values.
    const auto effectParameter = [](ResourceFileWriter& f, BdaeLoc effect, std::int32_t type, std::int32_t count) {
        BdaeLoc record = f.alloc(bdae::NewParamSize);
        BdaeLoc dimensions = f.alloc(4);
        f.textPtr(record, "value");
        f.i32(record + 4, type);
        f.i32(record + 12, 1);
        f.ptr(record + 16, dimensions);
        f.i32(dimensions, count);
        f.i32(effect + 16, 1);
        f.ptr(effect + 20, record);
        return record;
    };
    // One parameter of the material, of `type` and `count` elements.
    const auto materialParameter = [](ResourceFileWriter& f, BdaeLoc material, std::int32_t type, std::int32_t count) {
        BdaeLoc record = f.alloc(bdae::MaterialParamSize);
        BdaeLoc elements = f.alloc(4);
        // A material parameter finds its element count through a pointer at 16, so a bad pointer
        // there spoils the count before the values are reached; the case with rawWord(16) tests
        // this. The effect parameter above has a list of dimensions at the same place.
        f.textPtr(record, "value");
        f.i32(record + 8, type);
        f.ptr(record + 16, elements);
        f.i32(elements, count);
        f.i32(material + 16, 1);
        f.ptr(material + 20, record);
        return record;
    };
    // The parameter's record is passed on; null: the values are a block of `bytes`, allocated
    // last, so that a block too small runs past the file end.
    using Values = std::function<void(ResourceFileWriter&, BdaeLoc record)>;
    // Puts one word outside the file in either of two places. With 0 the values are a single word,
    // a text location that leads outside. With 16 the values are fine, and the pointer to the
    // element count is first cleared of its relocated location and then overwritten with the raw
    // number.
    const auto rawWord = [](std::uint32_t at) {
        return [at](ResourceFileWriter& f, BdaeLoc record) {
            if (at == 16)
                f.ptr(record + 16, BdaeLoc{});
            BdaeLoc word = f.alloc(4);
            f.u32(at == 16 ? record + 16 : word, outside);
            f.ptr(record + 20, word);
        };
    };
    const char* const effectRefused = "effect records lie outside the resource file";
    const char* const materialRefused = "material records lie outside the resource file";
    // A float4 takes 16 bytes: a block of 8 at the file's end is refused, one of 16 ends exactly
    // with the file and is accepted. The int4 count of 0x10000000 times 16 is 2^32, which wraps to
    // 0 in 32 bits, so a narrow multiplication would let it pass. Two colours of 16 bytes fit
    // their 32.
    const struct
    {
        const char* what;
        bool material;
        std::int32_t type, count;
        std::uint32_t bytes;
        Values values;
        const char* refusal; // null: the file loads
    } cases[] = {
        {"float4 whose values run past the file end", false, 7, 1, 8, nullptr, effectRefused},
        {"float4 whose values end with the file", false, 7, 1, 16, nullptr, nullptr},
        {"float4x4 array too large for its values", false, 10, 0x01000000, 64, nullptr, effectRefused},
        {"light whose URL lies outside", false, 17, 1, 0, rawWord(0), effectRefused},
        {"material int4 count too large for its values", true, 3, 0x10000000, 16, nullptr, materialRefused},
        {"material float3 whose values run past the file end", true, 6, 1, 4, nullptr, materialRefused},
        {"material element count outside", true, 4, 1, 0, rawWord(16), materialRefused},
        {"material technique whose name lies outside", true, 20, 1, 0, rawWord(0), materialRefused},
        {"material colorf array inside", true, 16, 2, 32, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        // The order of allocation matters in this loop: effect, material and parameter record come
        // first and the values last, so that a block which is too short meets the end of the file
        // and not another record.
        ResourceFileWriter file;
        // The body ends with the last record allocated.
        file.noDependencyRecord = true;
        ColladaWriter db(file);
        const BdaeLoc effect = plainEffect(db);
        const BdaeLoc material = db.library(bdae::Materials, 1);
        db.material(material, "mat", 0, "", "#plain", {});
        const BdaeLoc record = c.material ? materialParameter(file, material, c.type, c.count)
                                          : effectParameter(file, effect, c.type, c.count);
        if (c.values)
            c.values(file, record);
        else
            file.ptr(record + 20, file.alloc(c.bytes));
        write("values.bdae", file.finish());
        Log.Lines.clear();
        {
            const CColladaDatabase database("values.bdae");
            // A case without a refusal text must load. Both construct calls then run either way,
            // so the builders are exercised on valid files and on the invalid handle.
            EXPECT_EQ(database.isValid(), c.refusal == nullptr) << c.what;
            database.constructEffect(Device->getVideoDriver(), "plain");
            database.constructMaterial(Device->getVideoDriver(), "mat");
        }
        if (c.refusal)
            EXPECT_TRUE(Log.contains(c.refusal)) << c.what;
        else
            EXPECT_FALSE(Log.contains("lie outside the resource file")) << c.what;
        Manager->unloadAll();
    }
}

namespace {

// The geometry "tri": one triangle in a group record `groupBytes` long (shorter than a group
// record, it runs into the mesh record allocated after it), the mesh naming `groups` groups.
BdaeLoc triangleGeometry(ResourceFileWriter& file, ColladaWriter& db, std::uint32_t groupBytes, std::int32_t groups)
{
    const BdaeLoc geometry = db.library(bdae::Geometries, 1);
    file.textPtr(geometry, "tri");
    // The group and the mesh are allocated directly after one another, and no text or block may
    // come between them: the overlap test depends on the mesh starting at group + groupBytes.
    const BdaeLoc group = file.alloc(groupBytes);
    const BdaeLoc mesh = file.alloc(bdae::MeshSize);
    file.ptr(geometry + 12, mesh);
    file.u8(group + 12, 0);
    for (std::uint32_t i = 13; i < 24; ++i)
        file.u8(group + i, 0xFF);
    file.u32(group + 28, 2);
    file.u32(group + 32, 3);
    // The group draws three indexes (the count at 32), while four shorts are written, so the
    // fourth is mere filling that brings the block to 8 bytes.
    file.ptr(group + 36, file.blob(bdae::shorts({0, 1, 2, 0})));
    const BdaeLoc stream = file.alloc(bdae::VertexStreamSize);
    file.i32(stream, 6);
    file.i32(stream + 4, 3);
    // Nine floats for three vertices of three components, matching the blob below and the vertex
    // count at mesh + 4. The mesh's first word, its layout flag, is not written here: the vertices
    // lie in separate streams.
    file.i32(stream + 8, 9);
    file.ptr(stream + 12, file.blob(bdae::floats({0, 0, 0, 1, 0, 0, 0, 1, 0})));
    file.u32(mesh + 4, 3);
    file.ptr(mesh + 8, stream);
    // The count is whatever the caller asks for, while only one group record exists. A caller
    // passing more than 1 gets a mesh that claims groups beyond it.
    file.i32(mesh + 12, groups);
    file.ptr(mesh + 16, group);
    return mesh;
}

} // namespace

TEST_F(ResFileManagerDrawTest, GeometryRecordsUnderTheBufferFieldsWrittenWhileBuildingAreRefusedAtLoad)
{
    // A triangle whose group record ends where the mesh record starts (overlapping: the group's
    // index-buffer and shared-buffer fields are the mesh's layout flag and vertex count) or
    // lies apart. Building the mesh writes handles into those fields: a layout flag turned
    // nonzero would read the vertex streams as an interleaved record.
    const auto triangle = [](bool overlapping) {
        ResourceFileWriter file;
        ColladaWriter db(file);
        db.root(1);
        // The group's index-buffer and shared-buffer fields lie at 40 and 44. With a record of 40
        // bytes the mesh begins at that point, so the two fields fall on mesh + 0 and mesh + 4;
        // with the full size they keep their own bytes.
        triangleGeometry(file, db, overlapping ? 40 : bdae::MeshBufferSize, 1);
        return file.finish();
    };
    for (const bool overlapping : {false, true})
    {
        write("tri.bdae", triangle(overlapping));
        Log.Lines.clear();
        {
            const CColladaDatabase database("tri.bdae");
            EXPECT_EQ(database.isValid(), !overlapping) << overlapping;
            if (database.isValid())
            {
                // The file with separate records has to load and give a mesh. This shows that the
                // refusal of the other one comes from the overlap and not from the triangle
                // itself.
                EXPECT_NE(database.constructGeometry(Device->getVideoDriver(), "tri"), nullptr);
            }
        }
        EXPECT_EQ(Log.contains("geometry records share bytes with the buffer fields written into them"), overlapping);
        Manager->unloadAll();
    }
}

TEST_F(ResFileManagerDrawTest, MeshRecordUnderASamplerCellResolvedAtLoadIsRefused)
{
    // A material sampler whose one cell is the triangle's mesh record (or a cell of its own):
    // resolving the cell writes the image's address into the mesh's layout flag after the
    // geometry was checked, and the separate streams would be read as an interleaved block.
    const auto file = [](bool overMesh) {
        ResourceFileWriter f;
        ColladaWriter db(f);
        plainEffect(db);
        const BdaeLoc images = db.library(bdae::Images, 1);
        db.image(images, "img", "none.tga");
        const BdaeLoc mesh = triangleGeometry(f, db, bdae::MeshBufferSize, 1);
        const BdaeLoc material = db.library(bdae::Materials, 1);
        f.textPtr(material, "mat");
        const BdaeLoc param = f.alloc(bdae::MaterialParamSize);
        f.textPtr(param, "sampler");
        f.i32(param + 8, 11);
        const BdaeLoc cells = f.alloc(4);
        // An unresolved cell holds an image index. Read as a cell, the mesh's first word is 0, a
        // valid index in this library of one image, so nothing about the sampler alone looks
        // wrong; the harm lies in where the image's address would be written.
        f.ptr(cells, overMesh ? mesh : f.alloc(4));
        f.ptr(param + 20, cells);
        f.i32(material + 16, 1);
        f.ptr(material + 20, param);
        return f.finish();
    };
    for (const bool overMesh : {false, true})
    {
        write("tri.bdae", file(overMesh));
        Log.Lines.clear();
        {
            const CColladaDatabase database("tri.bdae");
            EXPECT_EQ(database.isValid(), !overMesh) << overMesh;
            if (database.isValid())
            {
                EXPECT_NE(database.constructGeometry(Device->getVideoDriver(), "tri"), nullptr);
            }
        }
        // The expected message is about the geometry's data, not about the sampler: the file is
        // refused because the mesh no longer describes its triangle once the cell has been
        // resolved.
        EXPECT_EQ(Log.contains("geometry data does not hold what its groups draw"), overMesh);
        Manager->unloadAll();
    }
}

namespace {

// A room node at (1, 2, 3) instancing the camera "cam" (aimed at "inner") and the light
// "lamp", with an invisible child "inner"; a second camera "wide" in perspective.
// `target` is the aim of "cam"; `change` may rewrite the finished records (given the visual
// scene and the node "room").
std::string fileWithRoom(
    const char* target = "#inner",
    const std::function<void(ResourceFileWriter&, ColladaWriter&, BdaeLoc, BdaeLoc)>& change = nullptr)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc cameras = db.library(bdae::Cameras, 2);
    // The camera is orthographic with horizontal size 10, aspect 2, and a range from 0.5 to 50;
    // "wide" has a view angle of 90 degrees instead. The tests below compute their expected
    // projection values from these numbers.
    db.camera(cameras, "cam", true, 10, 2, 0.5f, 50, target);
    db.camera(cameras + bdae::CameraSize, "wide", false, 90, 1, 1, 100, "");
    db.light(db.library(bdae::Lights, 1), "lamp", 1, 0xFF0000FFu, 1, {1, 0, 0});
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "room", "Room");
    BdaeLoc nodes = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    const float position[3] = {1, 2, 3};
    db.node(nodes, "room", "Room", "room", position);
    // The room's list has two instances of 8 bytes each, a type and a pointer to its record: type
    // 1 with the camera, then type 4 with the light. The tests rely on this order when they take
    // the room's first child as the camera.
    BdaeLoc instances = db.libraryAt(nodes + 64, 2, 8);
    db.instanceUrl(db.nodeInstance(instances, 1), "#cam");
    db.instanceUrl(db.nodeInstance(instances + 8, 4), "#lamp");
    db.node(db.libraryAt(nodes + 56, 1, bdae::NodeSize), "inner", "Inner", "inner", nullptr, nullptr, nullptr, false);
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#room");
    // Runs after the records are in place and before the file is put together, so a change can
    // still allocate further records, and a field it writes again takes the later value.
    if (change)
        change(file, db, scenes, nodes);
    return file.finish();
}

} // namespace

// Builds the scene tree and checks its order: a node's instances become its first children, its
// child nodes follow. The root then has to keep the file loaded by itself, after the database
// handle it came from is gone.
TEST_F(ResFileManagerTest, ConstructSceneBuildsInstancesThenChildrenAndAimsCameras)
{
    write("room.bdae", fileWithRoom());
    // Declared outside the block so that the scene outlives the handle, which is what the cache
    // counts at the end are about.
    CRootSceneNode* root = nullptr;
    {
        const CColladaDatabase database("room.bdae");
        root = database.constructScene(nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->getName(), "Room");
        EXPECT_TRUE(root->isLoaded());
        ASSERT_EQ(root->getChildren().size(), 1u);
        const scene::ISceneNode& room = root->getChildren().front();
        EXPECT_STREQ(room.getUID(), "room");
        EXPECT_EQ(room.getPosition(), core::vector3d<float>(1, 2, 3));
        // Three children: camera, light, then the node "inner". The iterator below is advanced
        // inside the checks, so their order must not change: it stands on the camera first, on the
        // lamp next and on "inner" last.
        ASSERT_EQ(room.getChildren().size(), 3u);
        auto child = room.getChildren().begin();
        EXPECT_EQ(child->getType(), scene::ESNT_COLLADA_CAMERA);
        const auto& camera = static_cast<const collada::CCameraSceneNode&>(*child);
        EXPECT_STREQ((++child)->getUID(), "lamp");
        EXPECT_EQ(child->getType(), scene::ESNT_LIGHT);
        EXPECT_STREQ((++child)->getUID(), "inner");
        EXPECT_FALSE(child->isVisible());
        EXPECT_TRUE(room.isVisible());
        // The camera is built before the node it aims at, so the URL can be resolved only once the
        // tree is complete. At this point the iterator stands on "inner".
        EXPECT_EQ(camera.getTargetNode(), &*child);
        EXPECT_TRUE(camera.isOrthogonal());
        EXPECT_FLOAT_EQ(camera.getAspectRatio(), 2);
        EXPECT_EQ(root->getLight("lamp"), &*std::prev(child));

        collada::CCameraSceneNode* wide = database.constructCamera("wide", nullptr);
        ASSERT_NE(wide, nullptr);
        EXPECT_NEAR(wide->getFOV(), 3.14159265f / 2, 1e-5f);
        EXPECT_FALSE(wide->isOrthogonal());
        wide->drop();

        // Building one node also gives a scene root, with that node as its single child; an
        // unknown id gives null instead of an empty root.
        CRootSceneNode* single = database.constructNode(nullptr, "inner");
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->getChildren().size(), 1u);
        single->drop();
        EXPECT_EQ(database.constructNode(nullptr, "absent"), nullptr);
    }
    // The handle has gone out of scope, and the file is still cached because the scene's nodes
    // refer to its records. Dropping the root below releases the last of them.
    EXPECT_EQ(Manager->getCachedCount(), 1u) << "the scene keeps its file";
    root->drop();
    EXPECT_EQ(Manager->getCachedCount(), 0u) << "the last handle went with the scene";

    const CColladaDatabase missing("absent.bdae");
    EXPECT_EQ(missing.constructScene(nullptr), nullptr);
}

// The target lies above the camera in the tree. If the camera kept its target alive, room and
// camera would hold each other and neither would be freed; the empty cache at the end shows that
// this does not happen, as each surviving node would keep the file loaded.
TEST_F(ResFileManagerTest, CameraAimedAboveItselfIsFreedWithTheScene)
{
    // The camera sits under "room" and aims at it: the scene must still free both.
    write("room.bdae", fileWithRoom("#room"));
    {
        const CColladaDatabase database("room.bdae");
        CRootSceneNode* root = database.constructScene(nullptr);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->getChildren().size(), 1u);
        const scene::ISceneNode& room = root->getChildren().front();
        const auto& camera = static_cast<const collada::CCameraSceneNode&>(room.getChildren().front());
        EXPECT_EQ(camera.getTargetNode(), &room);
        ASSERT_NE(root->getLight("lamp"), nullptr);
        root->drop();
    }
    EXPECT_EQ(Manager->getCachedCount(), 0u) << "every node of the scene kept the file";
}

// After loading, a camera whose target URL names no node has no target, whatever it aimed at
// before; one whose URL is empty keeps its target.
TEST_F(ResFileManagerTest, CameraAimsAreTakenFromTheirUrlsOnceTheSceneIsBuilt)
{
    struct Case
    {
        const char* url;
        bool keeps;
    };
    for (const Case c : {Case{"#nobody", false}, Case{"", true}})
    {
        SCOPED_TRACE(c.url);
        write("room.bdae", fileWithRoom(c.url));
        const CColladaDatabase database("room.bdae");
        CRootSceneNode* root = database.constructScene(nullptr);
        ASSERT_NE(root, nullptr);
        const scene::ISceneNode& room = root->getChildren().front();
        // The room is reached through a const reference, so its children are const too. The cast
        // is needed to set a target, and the type is right because the room's first instance is
        // the camera.
        auto& camera = const_cast<collada::CCameraSceneNode&>(
            static_cast<const collada::CCameraSceneNode&>(room.getChildren().front()));
        EXPECT_EQ(camera.getTargetNode(), nullptr);
        scene::ISceneNode* lamp = root->getLight("lamp");
        // Gives the camera a target that its URL does not name, then runs the post-load step a
        // second time. "#nobody" is looked up, not found, and clears the lamp; an empty URL has
        // nothing to look up and leaves it in place.
        camera.setTargetNode(lamp);
        root->onPostLoad();
        EXPECT_EQ(camera.getTargetNode(), c.keeps ? lamp : nullptr);
        camera.setTargetNode(nullptr);
        root->drop();
    }
}

// Spoils one count, pointer or text of the scene's records at a time. Unlike the effect and
// geometry cases, the file is loaded all the same: the scene root is still made, and the part with
// the bad record is left out.
TEST_F(ResFileManagerTest, SceneRecordsOutsideTheFileAreRefused)
{
    constexpr std::int32_t huge = 0x7FFFFFFF;
    const char* const array = "scene records lie outside the resource file";
    const char* const record = "scene instance record lies outside the resource file";
    using Change = std::function<void(ResourceFileWriter&, ColladaWriter&, BdaeLoc, BdaeLoc)>;
    struct Case
    {
        const char* what;
        Change change;
        const char* log;
        // 0 where an array or a text that the node needs is bad, so the room is not built at all;
        // 1 where the fault is in a single instance or in the library it names, so the room stays
        // and merely lacks that child.
        std::size_t sceneNodes; // nodes made under the scene
    };
    // One instance, of `type`, whose record lies outside the file (a field the loader does not
    // relocate, so that it keeps the stored offset).
    const auto outsideInstance = [](std::int32_t type) -> Change {
        // Replaces the room's two instances by a new list with a single one. The list itself is
        // valid; only the record pointer of its entry, at + 4, leads outside.
        return [type](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) {
            BdaeLoc instances = f.alloc(8);
            f.i32(instances, type);
            f.u32(instances + 4, 0x7FFFFF00u);
            f.i32(n + 64, 1);
            f.ptr(n + 68, instances);
        };
    };
    const Case cases[] = {
        {"instance count", [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) { f.i32(n + 64, huge); },
         array, 0},
        {"negative instance count",
         [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) { f.i32(n + 64, -1); }, array, 0},
        {"child count", [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) { f.i32(n + 56, huge); }, array,
         0},
        // A text the node keeps, at a field the loader does not relocate: the user property.
        {"node user property",
         [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) { f.u32(n + 72, 0x7FFFFF00u); }, array, 0},
        {"scene node count", [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc s, BdaeLoc) { f.i32(s + 8, huge); },
         array, 0},
        {"scene instance count",
         [](ResourceFileWriter& f, ColladaWriter& db, BdaeLoc, BdaeLoc) { f.i32(db.root() + bdae::Scene, huge); },
         array, 0},
        {"camera instance record", outsideInstance(1), record, 1},
        {"geometry instance record", outsideInstance(3), record, 1},
        {"camera library count",
         [](ResourceFileWriter& f, ColladaWriter& db, BdaeLoc, BdaeLoc) { f.i32(db.root() + bdae::Cameras, huge); },
         nullptr, 1},
        {"geometry instance URL",
         [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) {
             // Here the instance record lies inside the file, and its URL, at + 4, does not. The
             // record's address alone is therefore not enough to accept it: the text it leads to
             // has to be checked as well.
             BdaeLoc geometry = f.alloc(bdae::InstanceGeometrySize);
             f.u32(geometry + 4, 0x7FFFFF00u);
             BdaeLoc instances = f.alloc(8);
             f.i32(instances, 3);
             f.ptr(instances + 4, geometry);
             f.i32(n + 64, 1);
             f.ptr(n + 68, instances);
         },
         record, 1},
    };
    for (const Case& c : cases)
    {
        write("room.bdae", fileWithRoom("#inner", c.change));
        Log.Lines.clear();
        {
            const CColladaDatabase database("room.bdae");
            CRootSceneNode* root = database.constructScene(nullptr);
            ASSERT_NE(root, nullptr) << c.what;
            EXPECT_EQ(root->getChildren().size(), c.sceneNodes) << c.what;
            // A null log text marks the case whose camera library cannot be used. No message is
            // required then; instead the room's first child must be something other than a camera.
            if (c.log)
            {
                EXPECT_TRUE(Log.contains(c.log)) << c.what;
            }
            else if (!root->getChildren().empty())
            {
                EXPECT_NE(root->getChildren().front().getChildren().front().getType(), scene::ESNT_COLLADA_CAMERA)
                    << c.what;
            }
            root->drop();
        }
        Manager->unloadAll();
    }
}

// Node records that form a loop would be followed without end by a recursive builder or search.
// The builder has to stop at a fixed depth with one log line, and the search for an id that does
// not exist has to come to an end as well.
TEST_F(ResFileManagerTest, ANodeThatContainsItselfIsBuiltToABoundedDepth)
{
    // The room's child array is the scene's node array: the room holds itself.
    write("room.bdae", fileWithRoom("#inner", [](ResourceFileWriter& f, ColladaWriter&, BdaeLoc, BdaeLoc n) {
        // The room's child count, at 56, becomes 1, and its child pointer, at 60, leads back to
        // the room. "inner" is no longer reachable, while the camera and the lamp are instances
        // and remain.
        f.i32(n + 56, 1);
        f.ptr(n + 60, n);
    }));
    const CColladaDatabase database("room.bdae");
    EXPECT_EQ(database.getNode("nobody"), nullptr);
    CRootSceneNode* root = database.constructScene(nullptr);
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Walks down through the one child that is again a "room", passing over the camera and the
    // lamp beside it, and counts the root as the first level: 1 + 64 = 65.
    for (const scene::ISceneNode* node = root; node; ++depth)
    {
        const scene::ISceneNode* next = nullptr;
        for (const scene::ISceneNode& child : node->getChildren())
            if (std::strcmp(child.getUID(), "room") == 0)
                next = &child;
        node = next;
    }
    EXPECT_EQ(depth, 65) << "the root and 64 levels of rooms";
    EXPECT_EQ(Log.count("scene nodes nest too deeply or too many: the rest is not built"), 1);
    root->drop();
}

// Records may begin at odd addresses, so the builder must copy or read them without relying on
// their alignment. The scene instance and the camera instance are both moved off it, and the scene
// must come out complete with room and camera.
TEST_F(ResFileManagerTest, InstanceRecordsAtAnyOffsetAreRead)
{
    // The scene's and the camera's instance records one byte off the records' alignment.
    write("room.bdae", fileWithRoom("#inner", [](ResourceFileWriter& f, ColladaWriter& db, BdaeLoc, BdaeLoc n) {
        // The record starts at visual + 1 and its URL field is 4 bytes in, hence the text at + 5.
        // The camera's record below works the same way: it starts at + 3, so its URL is at + 7.
        BdaeLoc visual = f.alloc(12);
        f.textPtr(visual + 5, "#room");
        BdaeLoc scene = f.alloc(8);
        f.i32(scene, 6);
        f.ptr(scene + 4, visual + 1);
        f.ptr(db.root() + bdae::Scene + 4, scene);
        BdaeLoc camera = f.alloc(12);
        f.textPtr(camera + 7, "#cam");
        BdaeLoc instances = f.alloc(16);
        f.i32(instances, 1);
        f.ptr(instances + 4, camera + 3);
        f.i32(instances + 8, 4);
        // The second instance, a light, has a null record. The count of two at n + 64 stays as it
        // was, so the builder does come across this entry and has to pass over it.
        f.ptr(instances + 12, BdaeLoc::raw(0));
        f.ptr(n + 64 + 4, instances);
    }));
    const CColladaDatabase database("room.bdae");
    CRootSceneNode* root = database.constructScene(nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildren().size(), 1u);
    const scene::ISceneNode& room = root->getChildren().front();
    ASSERT_FALSE(room.getChildren().empty());
    EXPECT_EQ(room.getChildren().front().getType(), scene::ESNT_COLLADA_CAMERA);
    root->drop();
}

TEST_F(ResFileManagerTest, LightParametersOffTheirAlignmentAreIgnored)
{
    write("room.bdae", fileWithRoom("#inner", [](ResourceFileWriter& f, ColladaWriter& db, BdaeLoc, BdaeLoc) {
        BdaeLoc lights = db.library(bdae::Lights, 1);
        db.light(lights, "lamp", 1, 0xFF0000FFu, 1, {});
        // The block begins with one zero byte, and the pointer is moved past it, so the three
        // floats start at an odd offset. They are good values otherwise, which makes their
        // position the only reason to ignore them.
        f.ptr(lights + 20, f.blob(std::string(1, '\0') + bdae::floats({2, 3, 4})) + 1);
    }));
    const CColladaDatabase database("room.bdae");
    CRootSceneNode* root = database.constructScene(nullptr);
    ASSERT_NE(root, nullptr);
    const collada::CLightSceneNode* lamp = root->getLight("lamp");
    ASSERT_NE(lamp, nullptr);
    // The light itself must still be built. Its attenuation is merely required to differ from (2,
    // 3, 4), the values that reading the displaced floats would give.
    EXPECT_NE(lamp->getLight()->getAttenuation(), core::vector3d<float>(2, 3, 4));
    root->drop();
}

// getDefaultValue() answers with the address of the field inside the loaded record, not with a
// copy, so the pointers are compared and not the numbers. Such an address is good only while the
// file stays loaded.
TEST_F(ResFileManagerTest, DefaultValuesPointIntoTheRecords)
{
    write("room.bdae", fileWithRoom());
    const CColladaDatabase database("room.bdae");
    SNode* room = database.getNode("room");
    ASSERT_NE(room, nullptr);
    struct Case
    {
        int type;
        const void* want;
    };
    // Several types share a field: 1, 2 and 4 give the position, 5 and 9 the rotation, 10 to 13
    // the scale, and 20 the visibility. For the single components too, the address is that of the
    // whole field.
    for (const Case c : {Case{1, room->Position}, Case{2, room->Position}, Case{4, room->Position},
                         Case{5, room->Rotation}, Case{9, room->Rotation}, Case{10, room->Scale},
                         Case{11, room->Scale}, Case{12, room->Scale}, Case{13, room->Scale},
                         Case{20, &room->Visible}})
    {
        void* out = nullptr;
        EXPECT_TRUE(database.getDefaultValue("room", c.type, &out, nullptr)) << c.type;
        EXPECT_EQ(out, c.want) << c.type;
    }
    void* out = &out;
    EXPECT_TRUE(database.getDefaultValue("lamp", 16, &out, nullptr));
    EXPECT_EQ(out, database.getLight("lamp")->Color);
    // out still holds the lamp's colour from the call before. A refused request must overwrite it
    // with null, so that a caller who ignores the return value does not use an old address.
    EXPECT_FALSE(database.getDefaultValue("room", 17, &out, nullptr));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(database.getDefaultValue("nobody", 1, &out, nullptr));
    const std::uint32_t key = 0;
    EXPECT_FALSE(database.getDefaultValue("mat", 62, &out, &key));
    EXPECT_EQ(Log.count("Material \"mat\" not found."), 1);
}

// Runs through the static helpers, which open the file themselves, and the forms that take an
// index or a record. Success gives an object the caller must drop; a missing file, id or index
// gives null without an exception.
TEST_F(ResFileManagerTest, FileHelpersBuildByPathOpenFileIndexAndIdAndAnswerNullForMissingOnes)
{
    const std::string path = write("room.bdae", fileWithRoom());
    // By path: the scene with its file kept cached while the scene lives.
    CRootSceneNode* scene = CColladaDatabase::constructScene(nullptr, "room.bdae", nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->getName(), "Room");
    ASSERT_EQ(scene->getChildren().size(), 1u);
    EXPECT_TRUE(Manager->AutoUnload) << "the helper gives auto-unload back";
    scene->drop();
    EXPECT_EQ(Manager->getCachedCount(), 0u);

    // By open file, and one node of it.
    const std::string bytes = fileWithRoom();
    // Makes a new file object for each call, since each one is dropped after use. It carries the
    // path of the file on disk as its name, while the bytes come from the string, which has to
    // outlive the objects that read it.
    const auto open = [&] {
        return new io::CMemoryReadFile(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()),
                                       path.c_str(), false);
    };
    io::IReadFile* file = open();
    scene = CColladaDatabase::constructScene(nullptr, file, false, nullptr);
    file->drop();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->getAnimators().empty());
    scene->drop();
    file = open();
    CRootSceneNode* inner = CColladaDatabase::constructNode(nullptr, file, "inner", nullptr);
    file->drop();
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->getChildren().size(), 1u);
    // As with the handle's constructNode(), the node sits under a root of its own, so the id is
    // looked for on the child and not on the object returned.
    EXPECT_STREQ(inner->getChildren().front().getUID(), "inner");
    inner->drop();
    inner = CColladaDatabase::constructNode(nullptr, "room.bdae", "inner", nullptr);
    ASSERT_NE(inner, nullptr);
    inner->drop();
    // The file has no animation: no animator, by path or by file.
    file = open();
    EXPECT_EQ(CColladaDatabase::constructAnimator(file, nullptr), nullptr);
    file->drop();

    // Missing files, ids and indexes.
    Log.Lines.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CColladaDatabase::constructScene(nullptr, "absent.bdae", nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("- Error - File not found   -\nabsent.bdae\n"),
              std::string::npos);
    EXPECT_EQ(CColladaDatabase::constructNode(nullptr, "absent.bdae", "inner", nullptr), nullptr);
    EXPECT_EQ(CColladaDatabase::constructAnimator("absent.bdae"), nullptr);
    EXPECT_EQ(CColladaDatabase::constructNode(nullptr, "room.bdae", "absent", nullptr), nullptr);
    EXPECT_TRUE(Manager->AutoUnload);

    const CColladaDatabase database("room.bdae");
    collada::CCameraSceneNode* wide = database.constructCamera(1, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(wide->getUID(), "wide");
    wide->drop();
    CLightSceneNode* lamp = database.constructLight(0, nullptr);
    ASSERT_NE(lamp, nullptr);
    lamp->drop();
    CRootSceneNode* visual = database.constructVisualScene(nullptr, 0, nullptr);
    ASSERT_NE(visual, nullptr);
    EXPECT_STREQ(visual->getName(), "Room");
    visual->drop();
    CRootSceneNode* node = database.constructNode(nullptr, database.getNode("room"));
    ASSERT_NE(node, nullptr);
    node->drop();
    EXPECT_EQ(database.constructCamera(static_cast<SInstanceCamera*>(nullptr), nullptr), nullptr);
    // From here each of the five calls has to add exactly one log line: camera 2 of two, light -1,
    // visual scene 1 of one, and index 0 in the empty geometry and material libraries. The null
    // instance record above is left out of the count by taking the size after it.
    const std::size_t before = Log.Lines.size();
    EXPECT_EQ(database.constructCamera(2, nullptr), nullptr);
    EXPECT_EQ(database.constructLight(-1, nullptr), nullptr);
    EXPECT_EQ(database.constructVisualScene(nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(database.constructGeometry(nullptr, 0), nullptr);
    EXPECT_EQ(database.constructMaterial(nullptr, 0), nullptr);
    EXPECT_EQ(Log.Lines.size(), before + 5);
    EXPECT_TRUE(Log.contains("index 2 lies outside its library"));
    EXPECT_EQ(database.constructCoronas("absent", nullptr, nullptr), nullptr);
}

// Follows the light's kind from the record into the video light. Expected values that the file
// does not set are taken from a fresh CLight and not written as numbers, so the test keeps to its
// subject if those defaults change.
TEST_F(ResFileManagerTest, LightsTakeTheirTypeColoursAndShapeFromTheirKind)
{
    // Colour bytes (200, 100, 50, 255) at intensity 127.5: each byte times 127.5 / 255.
    write("lights.bdae", [] {
        ResourceFileWriter file;
        ColladaWriter db(file);
        db.root(1);
        BdaeLoc lights = db.library(bdae::Lights, 5);
        // The packed colour has red in the highest byte: C8, 64, 32, FF are 200, 100, 50 and 255.
        // At half of 255 as intensity they become 100, 50, 25 and 127.5, the alpha being scaled
        // like the rest.
        const std::uint32_t rgba = 0xC86432FFu;
        db.light(lights, "ambient", 0, rgba, 127.5f, {});
        db.light(lights + bdae::LightSize, "point", 1, rgba, 127.5f, {1, 2, 3});
        // The spot's five parameters are three attenuation factors, then the outer cone angle,
        // 0.7, then the falloff, 0.25. The point light has the first three alone, so its cone and
        // falloff must stay at their defaults.
        db.light(lights + 2 * bdae::LightSize, "spot", 2, rgba, 127.5f, {1, 2, 3, 0.7f, 0.25f});
        db.light(lights + 3 * bdae::LightSize, "sun", 3, rgba, 127.5f, {});
        // A kind the loader has no type for. The light keeps the default type and diffuse colour,
        // yet its specular colour is still taken from the record, as the last row of the table
        // expects.
        db.light(lights + 4 * bdae::LightSize, "other", 7, rgba, 127.5f, {});
        return file.finish();
    }());
    const CColladaDatabase database("lights.bdae");
    const video::SColorf colour(100.f, 50.f, 25.f, 127.5f);
    const video::SColorf none(0, 0, 0, 0);
    const video::SColorf unset = video::CLight().getDiffuseColor();
    struct Case
    {
        const char* id;
        video::E_LIGHT_TYPE type;
        video::SColorf ambient, diffuse, specular;
        core::vector3d<float> attenuation;
        float cone, falloff;
    };
    const video::CLight fresh;
    const core::vector3d<float> plain = fresh.getAttenuation();
    // An ambient light puts its colour into the ambient term and sets diffuse and specular to
    // zero. Point, spot and directional lights do the reverse: diffuse and specular get the
    // colour, and the ambient term keeps its default.
    const Case cases[] = {
        {"ambient", video::ELT_AMBIENT, colour, none, none, plain, fresh.getOuterConeAngle(), fresh.getFalloff()},
        {"point", video::ELT_POINT, fresh.getAmbientColor(), colour, colour, {1, 2, 3}, fresh.getOuterConeAngle(),
         fresh.getFalloff()},
        {"spot", video::ELT_SPOT, fresh.getAmbientColor(), colour, colour, {1, 2, 3}, 0.7f, 0.25f},
        {"sun", video::ELT_DIRECTIONAL, fresh.getAmbientColor(), colour, colour, plain, fresh.getOuterConeAngle(),
         fresh.getFalloff()},
        {"other", fresh.getType(), fresh.getAmbientColor(), unset, colour, plain, fresh.getOuterConeAngle(),
         fresh.getFalloff()},
    };
    // Compares each channel with a small tolerance, because the colours come out of a
    // multiplication by the intensity. The remaining values are expected to be stored unchanged
    // and are compared exactly.
    auto same = [](const video::SColorf& a, const video::SColorf& b) {
        return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
               std::fabs(a.a - b.a) < 1e-6f;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        collada::CLightSceneNode* node = database.constructLight(c.id, nullptr);
        ASSERT_NE(node, nullptr);
        const video::CLight& light = *node->getLight();
        EXPECT_EQ(light.getType(), c.type);
        EXPECT_TRUE(same(light.getAmbientColor(), c.ambient));
        EXPECT_TRUE(same(light.getDiffuseColor(), c.diffuse));
        EXPECT_TRUE(same(light.getSpecularColor(), c.specular));
        EXPECT_EQ(light.getAttenuation(), c.attenuation);
        EXPECT_EQ(light.getOuterConeAngle(), c.cone);
        EXPECT_EQ(light.getFalloff(), c.falloff);
        node->drop();
    }
}

TEST_F(ResFileManagerTest, AnOrthographicCameraMagnifiesBySizeOverAspect)
{
    // "cam": orthographic, horizontal size 10, aspect 2: magnification 5, so the projection
    // maps 5 units up and 10 across to the edge of the view.
    write("room.bdae", fileWithRoom());
    const CColladaDatabase database("room.bdae");
    collada::CCameraSceneNode* camera = database.constructCamera("cam", nullptr);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->isOrthogonal());
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 2.f);
    // Element 5 scales the vertical axis and element 0 the horizontal one. The half height is 10 /
    // 2 = 5 and the half width is that times the aspect, 5 * 2 = 10, so the factors are 1/5 and
    // 1/10.
    EXPECT_FLOAT_EQ(camera->getProjectionMatrix()[5], 1.f / 5.f);
    EXPECT_FLOAT_EQ(camera->getProjectionMatrix()[0], 1.f / 10.f);
    camera->drop();
}

TEST_F(ResFileManagerDrawTest, ASharedFileOpenedAsAMainFileIsNotBuiltFromUncheckedRecords)
{
    // A file of the shared base is cached without the checks of its records: opened for itself,
    // a hostile group count (two billion mesh buffers) must not reach the meshes it would build
    // (the vector of buffers reserved for it came back null).
    ResourceFileWriter file;
    file.base = ResourceFileWriter::SharedBase;
    ColladaWriter db(file);
    db.root(1);
    // One group record exists, while the mesh claims 0x7FFFFFFF of them. The rest of the geometry
    // is sound, so the count is the one thing that can go wrong if the mesh is built.
    triangleGeometry(file, db, bdae::MeshBufferSize, 0x7FFFFFFF);
    // A scene whose one node instances the geometry.
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    const BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    const BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#tri", {});
    write("shared.bdae", file.finish());
    {
        const CColladaDatabase database("shared.bdae");
        // The handle is valid: opening the file succeeds, and the refusal comes later, at the
        // point where a mesh would be built. It has to hold for access by id, by index and through
        // a scene.
        ASSERT_TRUE(database.isValid());
        EXPECT_EQ(database.constructGeometry(Device->getVideoDriver(), "tri"), nullptr);
        EXPECT_EQ(database.constructGeometry(Device->getVideoDriver(), 0), nullptr);
        // The scene is built without the mesh.
        CRootSceneNode* root = database.constructScene(Device->getVideoDriver(), false);
        ASSERT_NE(root, nullptr);
        root->drop();
    }
    EXPECT_TRUE(Log.contains("not from a shared dependency file"));
    // The same file as an ordinary one is checked at load and refused.
    Log.Lines.clear();
    Manager->unloadAll();
    // The same writer is finished a second time with the base set back to 0. The records are
    // identical, so the different outcome, refusal at load, comes from the kind of file alone.
    file.base = 0;
    write("ordinary.bdae", file.finish());
    EXPECT_FALSE(CColladaDatabase("ordinary.bdae").isValid());
    EXPECT_TRUE(Log.contains("ordinary.bdae refused"));
}
