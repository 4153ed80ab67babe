// The GLSL shader manager on a real headless context (EGL surfaceless with a pbuffer): the
// prefix of each stage, "glsl.config", the code cache and failed links; and the null
// manager's shaders.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "tests/engine/io/AppFolder.h"
#include "tests/engine/video/MaterialDoubles.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

const char* const Vertex = "attribute highp vec4 Vertex;\n"
                           "uniform mediump mat4 WorldViewProjectionMatrix;\n"
                           "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
// GLSL ES gives floats no default precision in a fragment shader, so the mediump is needed for
// this stage to compile.
const char* const Fragment = "uniform mediump vec4 DiffuseColor;\n"
                             "void main(void) { gl_FragColor = DiffuseColor; }\n";

// The driver's options, set by the test.
class OptionDriver : public tarn::test::TestShaderDriver
{
public:
    OptionDriver() { Options = 0; }
    using TestShaderDriver::Options;
};

// Gives a test a manager wired to a driver, a device and an open GL context. The parts are handed
// to one another as raw pointers, so SetUp builds them from the context upwards and TearDown takes
// them apart in reverse.
class GLSLManager : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        // GTEST_SKIP returns from SetUp here, but gtest still runs TearDown, so Device, Driver and
        // Manager may be null there.
        if (!GL.open(16, 16))
            GTEST_SKIP() << GL.failure();
        // The driver reaches its shader files through its device's file system.
        Device = new tarn::test::HeadlessDevice();
        Driver.reset(new OptionDriver());
        Driver->setDevice(Device);
        Manager.reset(new CGLSLShaderManager());
        Manager->init(Driver.get(), false);
    }
    void TearDown() override
    {
        // Shaders and programs are GL objects, which can only be deleted while their context
        // exists, so the manager is emptied before the context closes.
        if (Manager)
            Manager->removeAll(true);
        Manager.reset();
        Driver.reset();
        if (Device)
            Device->drop();
        Device = nullptr;
        GL.close();
        SharedStringTestBase::TearDown();
    }

    // The cast is unchecked: pass only shaders that came from the GLSL manager. No reference is
    // added, so the result must not be used after the shader is gone.
    CGLSLShader* glsl(const boost::intrusive_ptr<IShader>& shader) { return static_cast<CGLSLShader*>(shader.get()); }

    tarn::test::AppFolder Folder;
    tarn::test::GLContext GL;
    korin::IDevice* Device = nullptr;
    std::unique_ptr<OptionDriver> Driver;
    std::unique_ptr<CGLSLShaderManager> Manager;
};

} // namespace

// Bits give their defines from the lowest upwards: 0x1C00 is 0x400 + 0x800 + 0x1000 and yields the
// HIGHP, USE_BIAS and FORCE_USE_BIAS lines in that order.
TEST_F(GLSLManager, ThePrefixFollowsTheOptionBitsInOrder)
{
    const struct
    {
        std::uint32_t options;
        const char* prefix;
    } cases[] = {
        {0, ""},
        {0x1000, "#define KORIN_FORCE_USE_BIAS\n"},
        {0x400 | 0x800, "#define KORIN_USE_HIGHP\n#define KORIN_USE_BIAS\n"},
        {0x1C00, "#define KORIN_USE_HIGHP\n#define KORIN_USE_BIAS\n#define KORIN_FORCE_USE_BIAS\n"},
    };
    for (const auto& c : cases)
    {
        Driver->Options = c.options;
        EXPECT_EQ(std::string(Manager->getPrefix().c_str()), c.prefix) << c.options;
    }
    Driver->Options = 0x1000;
    boost::intrusive_ptr<IShader> shader = Manager->createShader("Biased", Vertex, "#define A 1", Fragment, "");
    ASSERT_TRUE(shader);
    // A stage's prefix is the option defines, then the caller's text and a line break, then the
    // KORIN_OPENGLES_2 define. The fragment stage passes an empty text, and its line break remains
    // as a blank line.
    EXPECT_EQ(std::string(glsl(shader)->getVertexCode()->getPrefix().c_str()),
              "#define KORIN_FORCE_USE_BIAS\n#define A 1\n#define KORIN_OPENGLES_2\n");
    EXPECT_EQ(std::string(glsl(shader)->getFragmentCode()->getPrefix().c_str()),
              "#define KORIN_FORCE_USE_BIAS\n\n#define KORIN_OPENGLES_2\n");
}

TEST_F(GLSLManager, TheConfigurationFileIsReadOnceWithCaretsAsLineBreaks)
{
    // The file has to exist before the first shader is created, because that is when the manager
    // reads it.
    Folder.write("glsl.config", "#define ONE 1^#define TWO 2^");
    boost::intrusive_ptr<IShader> shader = Manager->createShader("Configured", Vertex, "", Fragment, "");
    ASSERT_TRUE(shader);
    ASSERT_NE(Manager->getAdditionalConfig(), nullptr);
    EXPECT_STREQ(Manager->getAdditionalConfig(), "#define ONE 1\n#define TWO 2\n");
    EXPECT_EQ(std::string(glsl(shader)->getVertexCode()->getPrefix().c_str()),
              "#define ONE 1\n#define TWO 2\n\n#define KORIN_OPENGLES_2\n");

    // A file with real line breaks gives the same text.
    CGLSLShaderManager other;
    // Manager already holds its text, so a second manager reads the rewritten file. Calling
    // initAdditionalConfig directly needs no shader.
    other.init(Driver.get(), false);
    Folder.write("glsl.config", "#define ONE 1\n#define TWO 2\n");
    other.initAdditionalConfig();
    EXPECT_STREQ(other.getAdditionalConfig(), Manager->getAdditionalConfig());
}

TEST_F(GLSLManager, IdenticalStagesShareOneCodeObjectAndGoWithTheirShaders)
{
    boost::intrusive_ptr<IShader> a = Manager->createShader("A", Vertex, "", Fragment, "");
    boost::intrusive_ptr<IShader> b = Manager->createShader("B", Vertex, "", Fragment, "#define X 1");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->isValid());
    EXPECT_NE(a->getID(), b->getID());
    // The vertex stages agree in source and prefix, so one code object serves both. The fragment
    // stages differ only in the added define, which is enough to separate them: one vertex code
    // and two fragment codes make the 3 below.
    EXPECT_EQ(glsl(a)->getVertexCode(), glsl(b)->getVertexCode());
    EXPECT_NE(glsl(a)->getFragmentCode(), glsl(b)->getFragmentCode());
    EXPECT_EQ(Manager->getCodeCacheSize(), 3u);
    // The sources are swapped between the stages, yet the first shader comes back: the lookup by
    // name is done before the sources matter.
    EXPECT_EQ(Manager->createShader("A", Fragment, "", Vertex, ""), a) << "a registered name whatever the sources";

    // The linked program's uniforms fill the parameter table.
    EXPECT_NE(a->getParameterID("DiffuseColor", ESS_VERTEX, 0), IShader::NoParameter);
    EXPECT_EQ(a->getVertexAttributeDefIndex(EVA_POSITION), 0);

    // The test's own references have to go first, since removeUnusedShaders takes only shaders
    // that nobody besides the manager holds.
    a = b = nullptr;
    EXPECT_EQ(Manager->removeUnusedShaders(), 2);
    EXPECT_EQ(Manager->size(), 0);
    EXPECT_EQ(Manager->getCodeCacheSize(), 0u) << "the codes went with their shaders";
}

TEST_F(GLSLManager, FailuresReturnNullAndRegisterNothing)
{
    tarn::test::ScopedGlobalLogger logged;
    EXPECT_FALSE(Manager->createShader("Broken", "void main(void) { nonsense }\n", "", Fragment, ""));
    EXPECT_TRUE(logged.logger().contains("GLSL vertex shader failed to compile"));
    EXPECT_EQ(Manager->getCodeCacheSize(), 1u) << "the fragment stage was still built";

    // Both stages compile but the varying the fragment reads is never written.
    const char* reads = "varying mediump vec4 Missing;\nvoid main(void) { gl_FragColor = Missing; }\n";
    // Each stage is valid by itself, so the failure can only appear when the program is linked:
    // GLSL ES wants a varying that the fragment stage reads to be declared in the vertex stage
    // too.
    const char* writesNothing = "attribute highp vec4 Vertex;\nvoid main(void) { gl_Position = Vertex; }\n";
    const std::uint16_t size = Manager->size();
    EXPECT_FALSE(Manager->createShader("Unlinked", writesNothing, "", reads, ""));
    EXPECT_TRUE(logged.logger().contains("Unlinked : GLSL shader program failed to link"));
    EXPECT_EQ(Manager->size(), size);
    EXPECT_EQ(Manager->getId("Unlinked"), 0xFFFF);
}

TEST_F(GLSLManager, EmptyShadersAreUnregisteredAndValid)
{
    boost::intrusive_ptr<IShader> empty = Manager->createEmptyShader("ignored");
    ASSERT_TRUE(empty);
    EXPECT_STREQ(empty->getName(), "");
    EXPECT_EQ(empty->getID(), 0);
    EXPECT_TRUE(empty->isValid());
    EXPECT_EQ(Manager->size(), 0);
}

TEST(NullShaderManager, SameNameSameShaderNewNameNextId)
{
    // Without the fixture the test starts the string heap itself. The inner block makes the
    // driver, the manager and the shader pointers go before the heap is shut down.
    core::initSharedStringHeap(true);
    {
        tarn::test::TestShaderDriver driver;
        CNullShaderManager manager;
        manager.init(&driver, false);
        boost::intrusive_ptr<IShader> a = manager.createShader("A");
        ASSERT_TRUE(a);
        EXPECT_EQ(manager.createShader("A"), a);
        boost::intrusive_ptr<IShader> b = manager.createShader("B");
        EXPECT_EQ(b->getID(), a->getID() + 1);
        boost::intrusive_ptr<IShader> empty = manager.createEmptyShader("C");
        EXPECT_EQ(empty->getID(), 0);
        EXPECT_STREQ(empty->getName(), "");
        EXPECT_EQ(manager.size(), 2);
        a = b = empty = nullptr;
        EXPECT_EQ(manager.removeUnusedShaders(), 2);
    }
    core::initSharedStringHeap(false);
}

TEST_F(GLSLManager, TheRendererFallbackCompilesThePinkShaderOnAGLSLDriver)
{
    struct GLSLDriver : OptionDriver
    {
        using OptionDriver::OptionDriver;
        E_DRIVER_TYPE getDriverType() const override { return static_cast<E_DRIVER_TYPE>(8); }
    } driver;
    driver.useShaderManager(Manager.get());
    Manager->init(&driver, false);
    {
        CMaterialRendererManager renderers(&driver);
        boost::intrusive_ptr<const IShader> pink = renderers.createPinkWireFrameShader();
        ASSERT_TRUE(pink);
        EXPECT_STREQ(pink->getName(), "Pink Bad Shader");
        EXPECT_TRUE(pink->isValid());
        EXPECT_NE(pink->getParameterID("WorldViewProjectionMatrix", ESS_VERTEX, 0), IShader::NoParameter);
        // No pass is described between begin and end, so the renderer comes out with the fallback,
        // which is the same pink object as above and not a second copy.
        ASSERT_TRUE(renderers.beginMaterialRenderer("Pinked", true));
        boost::intrusive_ptr<CMaterialRenderer> r = renderers.get(renderers.endMaterialRenderer());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getPass(0, 0).shader, pink);
    }
    // The local driver ends with this test while Manager lives on to TearDown, so the shaders
    // built with it are removed and the manager is pointed back at the fixture's driver.
    Manager->removeAll(true);
    Manager->init(Driver.get(), false);
}

TEST_F(GLSLManager, EqualHashesOfDifferentStagesCompileTheirOwnCode)
{
    // "AN" and "BA" fold to the same value (65 × 13 + 78 = 66 × 13 + 65).
    const std::string body = "attribute highp vec4 Vertex;\nvoid main(void) { gl_Position = Vertex; }\n//";
    boost::intrusive_ptr<CGLSLShaderCode> a = Manager->createShaderCode((body + "AN").c_str(), EST_VERTEX_SHADER, "");
    boost::intrusive_ptr<CGLSLShaderCode> b = Manager->createShaderCode((body + "BA").c_str(), EST_VERTEX_SHADER, "");
    ASSERT_TRUE(a && b);
    // The two letters stand in a GLSL comment, so both sources compile alike and differ in text
    // only. An equal hash must not be taken for equal code: the sources have to be compared too.
    EXPECT_EQ(a->getHash(), b->getHash());
    EXPECT_NE(a, b);
    EXPECT_EQ(Manager->getCodeCacheSize(), 2u);
    EXPECT_EQ(Manager->createShaderCode((body + "BA").c_str(), EST_VERTEX_SHADER, ""), b);
    EXPECT_NE(Manager->createShaderCode((body + "BA").c_str(), EST_FRAGMENT_SHADER, ""), b) << "another stage";
}

TEST_F(GLSLManager, SourcesAreReadWholeFromFilesTheCallerKeeps)
{
    // The memory files are given a writable pointer, hence the copies of the constants. These
    // strings have to outlive the files that read from them.
    std::string vertex(Vertex), fragment(Fragment);
    io::IReadFile* v = Driver->getFileSystem()->createMemoryReadFile(&vertex[0], static_cast<int>(vertex.size()), "v.glsl");
    io::IReadFile* f = Driver->getFileSystem()->createMemoryReadFile(&fragment[0], static_cast<int>(fragment.size()), "f.glsl");
    boost::intrusive_ptr<IShader> shader = Manager->createShader("FromFiles", v, "", f, "");
    ASSERT_TRUE(shader);
    EXPECT_EQ(std::string(glsl(shader)->getVertexCode()->getSource().c_str()), vertex);
    EXPECT_EQ(v->getReferenceCount(), 1) << "the files stay the caller's";
    // The casts pick the overload that takes files, since a bare nullptr would fit the one for
    // source text as well.
    EXPECT_EQ(Manager->createShader("FromFiles", static_cast<io::IReadFile*>(nullptr), "", static_cast<io::IReadFile*>(nullptr), ""), shader) << "a registered name reads nothing";
    v->drop();
    f->drop();
}
