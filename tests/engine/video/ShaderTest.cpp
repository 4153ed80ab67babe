/*
 * Exercises shaders and the shader manager against test doubles of the driver and device. The
 * first group covers parameter lookup, the sharing of batch bakers by key, what the driver is told
 * when a shader dies, and the attribute form of a shader. Bakers live in the global BakerMap,
 * which owns a reference to each, so the Shader fixture has to empty it after every test. The
 * second group builds on that fixture, adding a manager that saves and loads ".shd" descriptions
 * below an application folder which the tests fill with files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/EVideoEnumNames.h"
#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"
#include "tests/engine/io/AppFolder.h"
#include "tests/engine/video/MaterialDoubles.h"
#include "tests/support/HeadlessDevice.h"

using namespace korin;
using namespace korin::video;
using tarn::test::TestShader;
// Lets the tests look into the shared string heap. With false as its second argument, get()
// answers null for an unknown string and does not create it.
typedef korin::core::detail::SSharedStringHeapEntry::SData SData;

namespace {

// The 16-bit answer of the id lookups when nothing matches. Vertex attribute lookups are 8 bits
// wide and answer 255 instead.
const std::uint16_t None = 0xFFFF;

// Shaders made in a test body are gone before TearDown runs, so by then the map's own references
// are the ones left to drop.
class Shader : public tarn::test::SharedStringTestBase
{
protected:
    void TearDown() override
    {
        // The bakers the tests made go with the map, as the renderer manager empties it.
        for (auto& entry : BakerMap)
            entry.second->drop();
        // The dropped pointers must not stay in the map: the next test that asks with the same key
        // would be handed one of them.
        BakerMap.clear();
        SharedStringTestBase::TearDown();
    }

    // As a fixture member it outlives the shaders held by a test body, which report to it when
    // they are destroyed.
    tarn::test::TestShaderDriver Driver;
};

// A shader with the tables of a small lit program.
boost::intrusive_ptr<TestShader> litShader(IVideoDriver* driver, const char* name = "Lit")
{
    // The tests rely on the table positions: u_wvp is 0, u_diffuse 1, u_lightPos0 2 and u_detail
    // 3. The fragment stage is left without parameters. Reordering the entries changes the ids
    // expected below.
    boost::intrusive_ptr<TestShader> shader = new TestShader(5, name, driver);
    shader->setVertexAttributes({{"a_position", EVA_POSITION}, {"a_normal", EVA_NORMAL}, {"a_uv", EVA_TEXCOORD0}});
    shader->setParameters(ESS_VERTEX, {{"u_wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
                                       {"u_diffuse", ESPT_TEXTURE},
                                       {"u_lightPos0", ESPT_LIGHT_POSITION},
                                       {"u_detail", ESPT_TEXTURE}});
    return shader;
}

} // namespace

TEST_F(Shader, ParametersAreFoundByTypeFromAStartIndex)
{
    boost::intrusive_ptr<TestShader> shader = litShader(&Driver);
    // The start index is inclusive. The textures sit at 1 and 3, so a search from 0 stops at 1,
    // while one from 2 goes past it and finds 3.
    EXPECT_EQ(shader->getParameterID(ESPT_TEXTURE, ESS_VERTEX, 0), 1);
    EXPECT_EQ(shader->getParameterID(ESPT_TEXTURE, ESS_VERTEX, 2), 3) << "past the first match, the next";
    EXPECT_EQ(shader->getParameterID(ESPT_TEXTURE, ESS_VERTEX, 4), None) << "start at the count";
    EXPECT_EQ(shader->getParameterID(ESPT_TIME, ESS_VERTEX, 0), None);
    EXPECT_EQ(shader->getParameterID(ESPT_TEXTURE, ESS_FRAGMENT, 0), None) << "a stage without parameters";
    // ESS_COUNT is not a stage; the lookup must refuse it before it reaches the stage tables.
    EXPECT_EQ(shader->getParameterID(ESPT_TEXTURE, ESS_COUNT, 0), None);

    EXPECT_EQ(shader->getVertexAttributeDefIndex(EVA_NORMAL), 1);
    EXPECT_EQ(shader->getVertexAttributeDefIndex(EVA_COLOR0), 255);
    EXPECT_EQ(shader->getLowestLightIndex(), 255);
    EXPECT_TRUE(shader->isValid());
}

TEST_F(Shader, ParametersAreFoundByNameWithoutInterningIt)
{
    boost::intrusive_ptr<TestShader> shader = litShader(&Driver);
    EXPECT_EQ(shader->getParameterID("u_detail", ESS_VERTEX, 0), 3);
    EXPECT_EQ(shader->getParameterID("u_detail", ESS_VERTEX, 4), None);
    EXPECT_EQ(SData::get("u_detail", false)->Count, 1) << "the lookup's hold is let go";

    // The test only means something if no one has interned this name yet, hence the assertion
    // before the lookup.
    ASSERT_EQ(SData::get("u_neverSeen", false), nullptr);
    EXPECT_EQ(shader->getParameterID("u_neverSeen", ESS_VERTEX, 0), None);
    EXPECT_EQ(SData::get("u_neverSeen", false), nullptr) << "the shared strings are left as they were";

    // Held here, the string is in the heap although no parameter uses it. The lookup therefore
    // finds the string and must still fail on the table, unlike the case above, where the string
    // itself is unknown.
    const core::SSharedString elsewhere("u_elsewhere");
    EXPECT_EQ(shader->getParameterID("u_elsewhere", ESS_VERTEX, 0), None);
    EXPECT_EQ(shader->getParameterID(nullptr, ESS_VERTEX, 0), None);
}

TEST_F(Shader, ShadersAskingWithOneKeyShareTheFirstOnesBaker)
{
    boost::intrusive_ptr<TestShader> first = litShader(&Driver, "First");
    boost::intrusive_ptr<TestShader> second = litShader(&Driver, "Second");
    // The first request with key 7 makes the baker and ties it to that shader. The second request
    // finds it in the map and only adds a reference.
    first->initBatchBaker(7);
    second->initBatchBaker(7);
    ASSERT_TRUE(first->getBatchBaker());
    EXPECT_EQ(first->getBatchBaker(), second->getBatchBaker());
    EXPECT_EQ(static_cast<CGenericBaker*>(first->getBatchBaker().get())->getShader(), first.get());
    EXPECT_EQ(first->getBatchBaker()->getReferenceCount(), 3) << "the map and both shaders";

    // A raw pointer, so that the count read below is not raised by the test itself.
    IBatchBaker* shared = first->getBatchBaker().get();
    // Moving to key 8 makes a second baker and takes the first one's count from 3 to 2: the map
    // and the first shader.
    second->initBatchBaker(8);
    EXPECT_NE(second->getBatchBaker().get(), shared);
    EXPECT_EQ(shared->getReferenceCount(), 2) << "the second shader let go of its old baker";
    EXPECT_EQ(BakerMap.size(), 2u);
}

TEST_F(Shader, ASharedBakerForgetsItsDeadShaderAndTheNextOneAdoptsIt)
{
    boost::intrusive_ptr<TestShader> first = litShader(&Driver, "First");
    boost::intrusive_ptr<TestShader> second = litShader(&Driver, "Second");
    first->initBatchBaker(7);
    second->initBatchBaker(7);
    const boost::intrusive_ptr<IBatchBaker> shared = first->getBatchBaker();
    first.reset();
    // The baker does not keep its shader alive, so the dying shader has to clear the baker's
    // pointer to itself; otherwise it would dangle.
    EXPECT_EQ(static_cast<CGenericBaker*>(shared.get())->getShader(), nullptr);
    boost::intrusive_ptr<TestShader> third = litShader(&Driver, "Third");
    // The baker under key 7 has no shader at this point, so the next one to ask with that key
    // becomes its shader.
    third->initBatchBaker(7);
    EXPECT_EQ(third->getBatchBaker(), shared);
    EXPECT_EQ(static_cast<CGenericBaker*>(shared.get())->getShader(), third.get());
    // The second shader used this baker without being the one it points to, so its end must leave
    // the third in place.
    second.reset();
    EXPECT_EQ(static_cast<CGenericBaker*>(shared.get())->getShader(), third.get()) << "only its own shader is forgotten";
}

TEST_F(Shader, TheDriverHearsOfAShaderBeforeItGoes)
{
    // Raw pointers keep the test from prolonging any life. The shader is compared by address only
    // once it is gone, while the baker can still be read because the map holds it.
    IShader* seen = nullptr;
    const IBatchBaker* baker = nullptr;
    {
        boost::intrusive_ptr<TestShader> shader = litShader(&Driver);
        shader->initBatchBaker(7);
        seen = shader.get();
        baker = shader->getBatchBaker().get();
        ASSERT_NE(baker, nullptr);
    }
    ASSERT_EQ(Driver.Destroyed.size(), 1u);
    EXPECT_EQ(Driver.Destroyed[0], seen);
    // Told first, while the shader still held its baker; it let go of it after.
    ASSERT_EQ(Driver.BakersHeld.size(), 1u);
    EXPECT_EQ(Driver.BakersHeld[0], baker);
    EXPECT_EQ(static_cast<const CGenericBaker*>(baker)->getShader(), nullptr);
    EXPECT_EQ(baker->getReferenceCount(), 1) << "only the map holds the baker now";
}

TEST_F(Shader, TheDescriptionListsAttributesAndParametersPerStage)
{
    boost::intrusive_ptr<TestShader> shader = litShader(&Driver);
    io::CAttributes attributes(nullptr);
    shader->serializeAttributes(&attributes);
    EXPECT_EQ(attributes.getString("Name"), "Lit");
    EXPECT_EQ(attributes.getInt("VertexAttributeMask"), static_cast<int>(EVAM_POSITION | EVAM_NORMAL | EVAM_TEXCOORD0));
    // One group for the vertex attributes and one for each of the two stages, the empty fragment
    // stage included.
    ASSERT_EQ(attributes.getGroupsCount(), 3);
    // push enters a group and pop leaves it, and the getters read from the current group. Every
    // push needs its pop, or the later names are looked up in the wrong place.
    attributes.push("Vertex Attributes");
    attributes.push("a_normal");
    EXPECT_STREQ(attributes.getEnum("Type"), getStrings<E_VERTEX_ATTRIBUTE>()[EVA_NORMAL]);
    EXPECT_EQ(attributes.getInt("Index"), 1);
    attributes.pop();
    attributes.pop();
    attributes.push("Stage 0");
    EXPECT_EQ(attributes.getInt("ParameterCount"), 4);
    attributes.push("Parameters");
    attributes.push("u_lightPos0");
    const char* const order[] = {"Type", "ValueType", "SubID", "ArraySize", "Index"};
    // The count together with the names in order pins down the whole layout of a parameter entry.
    ASSERT_EQ(attributes.getAttributeCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(attributes.getAttributeName(i), order[i]);
    EXPECT_STREQ(attributes.getEnum("Type"), "Light Position");
    EXPECT_STREQ(attributes.getEnum("ValueType"), "float");
    EXPECT_EQ(attributes.getInt("Index"), 2);
    attributes.pop();
    attributes.pop();
    attributes.pop();
    attributes.push("Stage 1");
    EXPECT_EQ(attributes.getInt("ParameterCount"), 0);
    attributes.pop();

    // Reading goes into the tables the shader has; the stored mask wins over the types read.
    attributes.push("Vertex Attributes");
    attributes.push("a_uv");
    attributes.setAttribute("Type", getStrings<E_VERTEX_ATTRIBUTE>()[EVA_COLOR1], getStrings<E_VERTEX_ATTRIBUTE>());
    attributes.pop();
    attributes.pop();
    attributes.push("Stage 0");
    attributes.push("Parameters");
    attributes.push("u_lightPos0");
    // Chosen to exceed eight bits: the value is narrowed on reading, and 300 - 256 = 44 is what
    // the reader must end up with.
    attributes.setAttribute("SubID", 300);
    attributes.pop();
    attributes.pop();
    attributes.pop();
    attributes.setAttribute("VertexAttributeMask", 0x5);
    attributes.setAttribute("Name", "Renamed");

    // Through a ".shd" document, as files hold it.
    io::CAttributes* document = tarn::test::roundTripThroughXML(&attributes);
    boost::intrusive_ptr<TestShader> reader = litShader(&Driver, "Before");
    reader->deserializeAttributes(document);
    document->drop();
    EXPECT_STREQ(reader->getName(), "Renamed");
    EXPECT_EQ(reader->getVertexAttributeDefs()[2].attribute, EVA_COLOR1);
    EXPECT_EQ(reader->getVertexAttributeMask(), 0x5u);
    EXPECT_EQ(reader->getParameterDefs(ESS_VERTEX)[2].auxIndex, 44);
    EXPECT_EQ(reader->getParameterDefs(ESS_VERTEX)[2].type, ESPT_LIGHT_POSITION);
    EXPECT_EQ(reader->getParameterCount(ESS_VERTEX), 4);
}

namespace {

// Adds a manager with one directory to save into and two to load from. Tests that need the working
// directory behaviour make a manager of their own.
class ShaderManager : public Shader
{
protected:
    void SetUp() override
    {
        Shader::SetUp();
        // The driver reaches the application folder through its device's file system.
        Device = new tarn::test::HeadlessDevice();
        Driver.setDevice(Device);
        // With false, init leaves the directories alone; they are set by hand just below.
        Manager.init(&Driver, false);
        // Paths below the application folder, where the file system looks for them.
        Manager.ShaderDirectory = "out";
        // Order matters: when both directories hold a file, the one listed later wins.
        Manager.SearchDirectories = {"base", "mod"};
        std::filesystem::create_directories(Folder.root() + "/out");
        std::filesystem::create_directories(Folder.root() + "/staging");
    }

    void TearDown() override
    {
        // The manager lets go of its shaders while the driver and its device are still in place.
        // Only then is the device detached and dropped, and the base class empties the baker map
        // last.
        Manager.removeAll(true);
        Driver.setDevice(nullptr);
        Device->drop();
        Shader::TearDown();
    }

    // Produces the text of a description by saving a shader through the manager. It goes into
    // "staging", which is not among the search directories, so a later load cannot pick it up by
    // accident. The save directory is put back to "out" before returning.
    std::string shaderFile(const char* name)
    {
        boost::intrusive_ptr<TestShader> shader = new TestShader(0, name, &Driver);
        shader->setVertexAttributes({{"a_position", EVA_POSITION}});
        Manager.ShaderDirectory = "staging";
        EXPECT_TRUE(Manager.serializeShader(shader, name));
        Manager.ShaderDirectory = "out";
        return Folder.read(std::string("staging/") + name + ".shd");
    }

    tarn::test::AppFolder Folder;
    korin::IDevice* Device = nullptr;
    tarn::test::TestShaderManager Manager;
};

} // namespace

TEST_F(ShaderManager, InitAddsTheWorkingDirectoryOnce)
{
    tarn::test::TestShaderManager fresh;
    EXPECT_EQ(fresh.getShaderDirectory(), ".");
    fresh.init(&Driver, true);
    // The second call must not add the same directory again, so the list below still has one
    // entry.
    fresh.init(&Driver, true);
    EXPECT_EQ(fresh.getShaderDirectory(), Folder.root().c_str());
    ASSERT_EQ(fresh.getSearchDirectories().size(), 1u);
    EXPECT_EQ(fresh.getSearchDirectories()[0], Folder.root().c_str());
    EXPECT_EQ(fresh.getDriver(), &Driver);
}

TEST_F(ShaderManager, TheWorkingDirectorySavesAndLoadsItsOwnFiles)
{
    tarn::test::TestShaderManager fresh;
    fresh.init(&Driver, true);
    boost::intrusive_ptr<IShader> shader = litShader(&Driver, "Kept");
    ASSERT_TRUE(fresh.serializeShader(shader, "kept"));
    EXPECT_FALSE(Folder.read("kept.shd").empty()) << "written in the application folder itself";
    EXPECT_TRUE(fresh.loadShader("kept.shd"));
    // The shader is registered under the name stored in the description, "Kept", and not under the
    // file name "kept".
    EXPECT_NE(fresh.getId("Kept"), None);
    // TearDown only empties the fixture's manager. This one has to be emptied here, while the
    // driver still has its device.
    fresh.removeAll(true);
}

TEST_F(ShaderManager, ADescriptionWrittenIsReadBackFromTheLatestDirectory)
{
    // The two descriptions differ in the shader's name, so the name registered after a load tells
    // which file was read.
    const std::string base = shaderFile("base name");
    const std::string mod = shaderFile("mod name");
    ASSERT_FALSE(base.empty());
    Folder.write("base/water.shd", base);
    Folder.write("mod/water.shd", mod);
    Folder.write("base/water.xml", base);
    Folder.write("base/only.shd", base);

    EXPECT_FALSE(Manager.loadShader("water.xml")) << "another extension, though the file exists";
    EXPECT_FALSE(Manager.loadShader("missing.shd"));
    EXPECT_FALSE(Manager.loadShader("shd"));
    // The refusals above must come before any shader is created.
    EXPECT_EQ(Manager.EmptyShadersMade, 0);

    // A shader registered first takes id 0, so the loaded one must take the collection's next.
    boost::intrusive_ptr<IShader> first = new TestShader(0, "first", &Driver);
    Manager.insert("first", first, false);
    ASSERT_TRUE(Manager.loadShader("water.shd"));
    const std::uint16_t id = Manager.getId("mod name");
    ASSERT_EQ(id, 1);
    EXPECT_EQ(Manager.get(id)->getID(), id);
    EXPECT_EQ(Manager.get(id)->getVertexAttributeMask(), static_cast<std::uint32_t>(EVAM_POSITION));
    EXPECT_EQ(Manager.getId("base name"), None);

    EXPECT_TRUE(Manager.loadShader("only.shd"));
    EXPECT_NE(Manager.getId("base name"), None);
    EXPECT_FALSE(Manager.loadShader("only.shd")) << "its name is taken now";
    // "first", "mod name" and "base name"; the refused load added nothing.
    EXPECT_EQ(Manager.size(), 3);
}

TEST_F(ShaderManager, SavingWithOrWithoutTheExtensionWritesOneFile)
{
    boost::intrusive_ptr<IShader> shader = litShader(&Driver, "Saved");
    ASSERT_TRUE(Manager.serializeShader(shader, "saved"));
    const std::string first = Folder.read("out/saved.shd");
    ASSERT_FALSE(first.empty());
    // Removed so that the second save has to create the file anew and cannot pass on the first
    // one's result.
    std::filesystem::remove(Folder.root() + "/out/saved.shd");
    ASSERT_TRUE(Manager.serializeShader(shader, "saved.shd"));
    EXPECT_EQ(Folder.read("out/saved.shd"), first);
    EXPECT_FALSE(std::filesystem::exists(Folder.root() + "/out/saved.shd.shd"));

    // A path that does not fit the buffer is refused, not cut.
    const std::string longName(300, 'n');
    EXPECT_FALSE(Manager.serializeShader(shader, longName.c_str()));
    EXPECT_FALSE(Manager.serializeShader(nullptr, "none"));
    Manager.SearchDirectories = {std::string(245, 'd').c_str(), "base"};
    Folder.write("base/fits.shd", first);
    EXPECT_TRUE(Manager.loadShader("fits.shd")) << "a directory too long is skipped";

    tarn::test::TestShaderManager unbound;
    EXPECT_FALSE(unbound.serializeShader(shader, "x")) << "no driver, no file system";
    EXPECT_FALSE(unbound.loadShader("x.shd"));
}

TEST_F(ShaderManager, UnusedShadersGoAndEveryShaderFreesItsGPUObjects)
{
    boost::intrusive_ptr<TestShader> held = litShader(&Driver, "Held");
    Manager.insert("Held", held, false);
    // The manager holds the only reference to this shader, which is what makes it unused. "Held"
    // has a second owner in the test.
    Manager.insert("Loose", new TestShader(1, "Loose", &Driver), false);
    Manager.clearDriverSpecificResources();
    EXPECT_EQ(held->ReleaseCalls, 1);
    EXPECT_EQ(Manager.removeUnusedShaders(), 1);
    EXPECT_EQ(Manager.getId("Loose"), None);
    // Its id is its place in the collection, not the 5 it was constructed with, and it survives
    // the removal of the other shader.
    EXPECT_EQ(Manager.getId("Held"), 0);
}
