// GLSL code objects and programs on a real headless context: attribute and uniform tables
// read back from linking, hashes, recompiling, the attribute description and the GLSL
// version check.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>

#include "engine/core/SSharedString.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/opengles2/CGLSLShaderHandler.h"
#include "tests/support/GLContext.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

// The smallest pair that links: one attribute and no uniforms. Tests rely on both counts, and on
// the name Vertex being one that maps to EVA_POSITION.
const char* const SimpleVertex = "attribute highp vec4 Vertex;\n"
                                 "void main(void) { gl_Position = Vertex; }\n";
const char* const SimpleFragment = "void main(void) { gl_FragColor = vec4(1.0); }\n";

// Each test gets its own string heap and GL context. Shaders held as locals in a test body are
// released before TearDown runs, so they still have a live context when they go.
class GLSLShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The heap is set up before the context and given back after it, so TearDown runs in the
        // reverse order. A skip here drops the test body, but gtest still calls TearDown, so
        // close() also runs after a failed open().
        core::initSharedStringHeap(true);
        if (!GL.open(16, 16))
            GTEST_SKIP() << GL.failure();
    }
    void TearDown() override
    {
        GL.close();
        core::initSharedStringHeap(false);
    }

    // The final true compiles the stage inside the constructor. Tests that need an uncompiled
    // stage call the constructor themselves and pass false.
    static boost::intrusive_ptr<CGLSLShaderCode> code(const char* source, E_SHADER_TYPE type, const char* prefix = "")
    {
        return boost::intrusive_ptr<CGLSLShaderCode>(new CGLSLShaderCode(source, type, prefix, nullptr, true));
    }
    // Links in the constructor, so the result can be checked straight away. The two stages are
    // temporaries here and live on only through the references the program keeps.
    static boost::intrusive_ptr<CGLSLShader> program(const char* name, const char* vertex, const char* fragment)
    {
        return boost::intrusive_ptr<CGLSLShader>(new CGLSLShader(
            1, name, code(vertex, EST_VERTEX_SHADER), code(fragment, EST_FRAGMENT_SHADER), nullptr, true));
    }
    // The id doubles as the index into the parameter table. The returned pointer points into the
    // shader's own table, so it must not outlive the shader. Uniforms declared only in the
    // fragment source are found under ESS_VERTEX too.
    static const SShaderParameterDef* parameter(const IShader& shader, const char* name)
    {
        const std::uint16_t id = shader.getParameterID(name, ESS_VERTEX, 0);
        return id == IShader::NoParameter ? nullptr : &shader.getParameterDefs(ESS_VERTEX)[id];
    }

    tarn::test::GLContext GL;
};

} // namespace

TEST_F(GLSLShaderTest, AttributeNamesMapToVertexAttributes)
{
    // 255 means no known attribute. A single prefix ending in a dot is ignored, as in
    // "a.Position", but "a.b.normal" with two dots is not recognised. "texcoord8" has a number
    // beyond the known sets, and "Binormals" must not be taken for a normal although it contains
    // that word.
    const struct
    {
        const char* name;
        unsigned attribute;
    } cases[] = {
        {"a.Position", EVA_POSITION}, {"TEXCOORD3", EVA_TEXCOORD3}, {"uv", 255},
        {"Vertex", EVA_POSITION},     {"coord7", EVA_TEXCOORD7},    {"texcoord8", 255},
        {"in.Diffuse", EVA_COLOR0},   {"SecondaryColor", EVA_COLOR1}, {"SkinIndex", EVA_SKIN_INDICES},
        {"Binormals", EVA_BINORMAL},  {"a.b.normal", 255},          {"", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guessShaderVertexAttribute(c.name), c.attribute) << c.name;
    EXPECT_EQ(guessShaderVertexAttribute(nullptr), 255);
}

TEST_F(GLSLShaderTest, LinkingFillsTheAttributeAndParameterTables)
{
    // Each attribute and uniform feeds gl_Position or the varying that the fragment stage reads,
    // because a linker may drop unused ones and the counts below would then change. Light1 is
    // declared ahead of Light0 so that the lowest index is not simply the first one written.
    const char* vertex = "attribute highp vec4 in_Vertex;\n"
                         "attribute highp vec2 uv;\n"
                         "attribute lowp vec4 Color;\n"
                         "uniform highp mat4 WorldViewProjectionMatrix;\n"
                         "uniform highp vec4 Light1Position;\n"
                         "uniform highp vec4 Light0Position;\n"
                         "varying lowp vec4 v;\n"
                         "void main(void) {\n"
                         "  v = Color + vec4(uv, 0.0, 0.0) + Light1Position + Light0Position;\n"
                         "  gl_Position = WorldViewProjectionMatrix * in_Vertex;\n"
                         "}\n";
    const char* fragment = "uniform sampler2D Picture;\n"
                           "uniform mediump vec4 Tint;\n"
                           "varying lowp vec4 v;\n"
                           "void main(void) { gl_FragColor = v * Tint * texture2D(Picture, vec2(0.5)); }\n";
    boost::intrusive_ptr<CGLSLShader> shader = program("Tables", vertex, fragment);
    ASSERT_TRUE(shader->isValid());
    ASSERT_NE(shader->getGLProgram(), 0u);
    EXPECT_TRUE(shader->areParametersRead());

    // "in_Vertex" is no known name, "uv" neither: both are left out of the mask.
    EXPECT_EQ(shader->getVertexAttributeCount(), 3);
    // The mask is compared whole, so a bit set for either unrecognised name would fail here even
    // though both names are counted in the table.
    EXPECT_EQ(shader->getVertexAttributeMask(), 1u << EVA_COLOR0);
    const std::uint8_t colour = shader->getVertexAttributeDefIndex(EVA_COLOR0);
    // The value indexes the definition table on the next line, so 255 has to stop the test before
    // it reads past the three entries.
    ASSERT_NE(colour, 255);
    const SShaderVertexAttributeDef& def = shader->getVertexAttributeDefs()[colour];
    EXPECT_STREQ(def.name.c_str(), "Color");
    // The index in the definition is the location GL assigned, neither the slot in the table nor
    // the EVA_ value.
    EXPECT_EQ(def.index, glGetAttribLocation(shader->getGLProgram(), "Color"));
    EXPECT_EQ(shader->getVertexAttributeDefIndex(EVA_POSITION), 255) << "an unknown name is no position stream";

    // Three uniforms come from the vertex source and two from the fragment source; one table
    // listed under ESS_VERTEX holds all five.
    ASSERT_EQ(shader->getParameterCount(ESS_VERTEX), 5);
    EXPECT_EQ(shader->getFirstBindableParameter(ESS_VERTEX), 1) << "the matrix is driver-supplied and comes first";
    const SShaderParameterDef* mvp = parameter(*shader, "WorldViewProjectionMatrix");
    ASSERT_TRUE(mvp);
    // Comparing addresses shows that the matrix sits in slot 0, which is why the bindable
    // parameters start at 1.
    EXPECT_EQ(mvp, &shader->getParameterDefs(ESS_VERTEX)[0]);
    EXPECT_EQ(mvp->type, ESPT_MODEL_VIEW_PROJECTION_MATRIX);
    EXPECT_EQ(mvp->valueType, ESPVT_FLOAT4X4);
    // For a uniform, offset holds the GL location. The cast is there because GL returns a signed
    // number, with -1 for a name it does not know.
    EXPECT_EQ(static_cast<GLint>(mvp->offset), glGetUniformLocation(shader->getGLProgram(), "WorldViewProjectionMatrix"));

    const SShaderParameterDef* picture = parameter(*shader, "Picture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->type, ESPT_TEXTURE);
    EXPECT_EQ(picture->valueType, ESPVT_SAMPLER2D);
    // A name with no built-in meaning becomes a plain constant, while its value type still follows
    // the declared vec4. A uniform that is not an array has size 1.
    const SShaderParameterDef* tint = parameter(*shader, "Tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->type, ESPT_CONSTANT);
    EXPECT_EQ(tint->valueType, ESPVT_FLOAT4);
    EXPECT_EQ(tint->arraySize, 1u);

    // The digit inside the name goes to auxIndex and the type stays the same for every light, so
    // Light1Position gives ESPT_LIGHT_POSITION with 1. Over the lights 1 and 0 the lowest index is
    // 0.
    const SShaderParameterDef* light1 = parameter(*shader, "Light1Position");
    ASSERT_TRUE(light1);
    EXPECT_EQ(light1->type, ESPT_LIGHT_POSITION);
    EXPECT_EQ(light1->auxIndex, 1);
    EXPECT_EQ(shader->getLowestLightIndex(), 0);

    // A program without light parameters keeps 255.
    EXPECT_EQ(program("Lightless", SimpleVertex, SimpleFragment)->getLowestLightIndex(), 255);
}

TEST_F(GLSLShaderTest, ProgramsWithoutAttributesOrUniformsLink)
{
    // Installed before the programs are built, since linking and reading the tables happen in
    // their constructors.
    tarn::test::ScopedGlobalLogger logged;
    const struct
    {
        const char* name;
        const char* vertex;
        const char* fragment;
        int attributes;
        int parameters;
    } cases[] = {
        {"NoAttributes", "uniform highp vec4 Place;\nvoid main(void) { gl_Position = Place; }\n", SimpleFragment, 0, 1},
        {"NoUniforms", SimpleVertex, SimpleFragment, 1, 0},
        {"Nothing", "void main(void) { gl_Position = vec4(0.0); }\n", SimpleFragment, 0, 0},
    };
    for (const auto& c : cases)
    {
        boost::intrusive_ptr<CGLSLShader> shader = program(c.name, c.vertex, c.fragment);
        EXPECT_TRUE(shader->isValid()) << c.name;
        EXPECT_NE(shader->getGLProgram(), 0u) << c.name;
        EXPECT_TRUE(shader->areParametersRead()) << c.name;
        EXPECT_EQ(shader->getVertexAttributeCount(), c.attributes) << c.name;
        EXPECT_EQ(shader->getParameterCount(ESS_VERTEX), c.parameters) << c.name;
    }
    // One check covers all three cases: a count of zero is a valid result and must not be logged
    // as a failed lookup.
    EXPECT_FALSE(logged.logger().contains("failed to find"));
}

TEST_F(GLSLShaderTest, ALinkFailureIsLoggedAndLeavesNoProgram)
{
    tarn::test::ScopedGlobalLogger logged;
    // Both stages compile on their own; only linking can notice that the vertex stage never
    // declares the varying read here.
    const char* reads = "varying mediump vec4 Missing;\nvoid main(void) { gl_FragColor = Missing; }\n";
    boost::intrusive_ptr<CGLSLShader> shader = program("Unlinked", SimpleVertex, reads);
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->getGLProgram(), 0u);
    EXPECT_TRUE(logged.logger().contains("Unlinked : GLSL shader program failed to link"));
}

TEST_F(GLSLShaderTest, AStageCompilesOnceAndAFailureIsLogged)
{
    // With false the GL shader object is created at once but compiling waits for compileShader().
    boost::intrusive_ptr<CGLSLShaderCode> stage(new CGLSLShaderCode(SimpleVertex, EST_VERTEX_SHADER, "", nullptr, false));
    ASSERT_NE(stage->getGLShader(), 0u);
    EXPECT_FALSE(stage->isCompiled());
    EXPECT_TRUE(stage->compileShader());
    EXPECT_TRUE(stage->isCompiled());
    // False here does not mean the stage is broken, as it is still compiled. Callers that want the
    // state have to ask isCompiled().
    EXPECT_FALSE(stage->compileShader()) << "the second call does nothing";

    tarn::test::ScopedGlobalLogger logged;
    boost::intrusive_ptr<CGLSLShaderCode> broken(
        new CGLSLShaderCode("void main(void) { nonsense }\n", EST_FRAGMENT_SHADER, "", nullptr, true));
    EXPECT_FALSE(broken->isCompiled());
    EXPECT_TRUE(logged.logger().contains("GLSL fargment shader failed to compile"));

    // The prefix goes in front of the source: a define it makes is seen by the source.
    boost::intrusive_ptr<CGLSLShaderCode> prefixed(
        new CGLSLShaderCode("void main(void) { gl_FragColor = vec4(VALUE); }\n", EST_FRAGMENT_SHADER,
                            "#define VALUE 1.0\n", nullptr, true));
    EXPECT_TRUE(prefixed->isCompiled());
    EXPECT_EQ(std::string(prefixed->getPrefix().c_str()), "#define VALUE 1.0\n#define KORIN_OPENGLES_2\n");
}

TEST_F(GLSLShaderTest, HashesFollowTheTextsAndTheStage)
{
    boost::intrusive_ptr<CGLSLShaderCode> a = code(SimpleVertex, EST_VERTEX_SHADER);
    boost::intrusive_ptr<CGLSLShaderCode> prefixed = code(SimpleVertex, EST_VERTEX_SHADER, "#define X 1\n");
    // Left uncompiled because a fragment shader cannot write gl_Position. The hash is available
    // without compiling.
    boost::intrusive_ptr<CGLSLShaderCode> otherStage(
        new CGLSLShaderCode(SimpleVertex, EST_FRAGMENT_SHADER, "", nullptr, false));
    EXPECT_NE(a->getHash(), prefixed->getHash());
    EXPECT_NE(a->getHash(), otherStage->getHash());
    // A second object built from the same text and stage gives the same hash, so it depends on
    // content and not on identity.
    EXPECT_EQ(a->getHash(), code(SimpleVertex, EST_VERTEX_SHADER)->getHash());

    // The hash of "" with an empty source is the stage folded with the appended define.
    std::uint32_t h = EST_VERTEX_SHADER;
    // The define is appended to the empty prefix and the source follows it, so the order matters
    // to the fold. Each step multiplies by 13 and adds one character, wrapping at 32 bits;
    // unsigned char keeps bytes above 127 from being added as negatives. The code size counts the
    // define line as well as the source.
    const std::string texts = std::string("#define KORIN_OPENGLES_2\n") + SimpleVertex;
    for (unsigned char c : texts)
        h = h * 13 + c;
    EXPECT_EQ(a->getHash(), h);
    EXPECT_EQ(a->getCodeSize(), texts.size());

    boost::intrusive_ptr<CGLSLShaderCode> fragment = code(SimpleFragment, EST_FRAGMENT_SHADER);
    // Both programs share the fragment stage, so the vertex prefix is the only difference that
    // reaches the program hash; names and the first argument are not folded in.
    boost::intrusive_ptr<CGLSLShader> one(new CGLSLShader(1, "One", a, fragment, nullptr, true));
    boost::intrusive_ptr<CGLSLShader> two(new CGLSLShader(2, "Two", prefixed, fragment, nullptr, true));
    EXPECT_NE(one->getHashValue(), two->getHashValue());
    // The program hash folds the stage hashes byte by byte, lowest byte first, vertex before
    // fragment. A first hash of 0x01020304 would go 4, then 4 * 13 + 3 = 55, then 717, then 9322,
    // before the second hash is folded on top.
    std::uint32_t folded = 0;
    for (std::uint32_t v : {a->getHash(), fragment->getHash()})
        for (int b = 0; b < 4; ++b)
            folded = folded * 13 + ((v >> (8 * b)) & 0xFF);
    EXPECT_EQ(one->getHashValue(), folded);

    const std::uint32_t size = one->getShaderSize();
    EXPECT_EQ(size, a->getCodeSize() + fragment->getCodeSize());
    one->updateHash();
    one->updateHash();
    EXPECT_EQ(one->getShaderSize(), size) << "recomputing does not add up";
}

TEST_F(GLSLShaderTest, RebuildingAStageGivesANewShaderThatLinksAgain)
{
    boost::intrusive_ptr<CGLSLShader> shader = program("Rebuilt", SimpleVertex, SimpleFragment);
    ASSERT_TRUE(shader->isValid());
    // The rebuild below reuses this same stage object, so the reference stays good and shows the
    // new GL shader beside the saved old values.
    const CGLSLShaderCode& vertex = *shader->getVertexCode();
    const std::uint32_t oldShader = vertex.getGLShader();
    const std::uint32_t oldHash = vertex.getHash();

    // The new program has to exist before the stages are attached, and both must be compiled and
    // attached before linking.
    shader->createProgram();
    for (const boost::intrusive_ptr<CGLSLShaderCode>& stage : {shader->getVertexCode(), shader->getFragmentCode()})
    {
        // Null attributes replace the GL shader and clear the compiled state but keep the text,
        // which is why compiling works again and the hash does not change.
        stage->deserializeAttributes(nullptr);
        EXPECT_FALSE(stage->isCompiled());
        EXPECT_TRUE(stage->compileShader());
        shader->attachShaderCode(stage.get());
    }
    EXPECT_NE(vertex.getGLShader(), oldShader);
    EXPECT_EQ(vertex.getHash(), oldHash);
    EXPECT_TRUE(shader->compileAndLink());
    GLint linked = 0;
    glGetProgramiv(shader->getGLProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Relinking fills the attribute table again, with the only attribute back in slot 0.
    EXPECT_EQ(shader->getVertexAttributeDefIndex(EVA_POSITION), 0);
}

TEST_F(GLSLShaderTest, TheDescriptionNamesTheStagesButCarriesNoSource)
{
    boost::intrusive_ptr<CGLSLShader> shader = program("Described", SimpleVertex, SimpleFragment);
    ASSERT_TRUE(shader->isValid());
    io::CAttributes attributes;
    shader->serializeAttributes(&attributes);
    EXPECT_STREQ(attributes.getString("Name").c_str(), "Described");
    // Taken at the top level, because the count refers to the group currently entered; inside the
    // program's own group the same call gives 2.
    const int groups = attributes.getGroupsCount();
    bool found = false;
    for (int g = 0; g < groups; ++g)
    {
        attributes.setGroup(g);
        if (std::string(attributes.getGroupName()) == "Described")
        {
            found = true;
            EXPECT_EQ(attributes.getGroupsCount(), 2);
            attributes.setGroup(0);
            EXPECT_STREQ(attributes.getGroupName(), "VertexShader");
            // No attributes in the stage group means that no source text was written, so a program
            // read back from this cannot be rebuilt.
            EXPECT_EQ(attributes.getAttributeCount(), 0);
            attributes.pop();
            attributes.setGroup(1);
            EXPECT_STREQ(attributes.getGroupName(), "FragmentShader");
            attributes.pop();
        }
        // Balances the setGroup at the top of the loop. Without it the next index would be looked
        // up inside this group, and the read further down would not start from the top level.
        attributes.pop();
    }
    // Without this check a missing group would pass unnoticed, since the expectations in the loop
    // would never run.
    EXPECT_TRUE(found);

    // Read into an empty program: the name comes back, the stages are empty and nothing links.
    tarn::test::ScopedGlobalLogger logged;
    boost::intrusive_ptr<CGLSLShader> empty(new CGLSLShader(nullptr));
    empty->deserializeAttributes(&attributes);
    EXPECT_STREQ(empty->getName(), "Described");
    ASSERT_TRUE(empty->getVertexCode() && empty->getFragmentCode());
    EXPECT_EQ(empty->getVertexCode()->getShaderType(), EST_EMPTY);
    EXPECT_EQ(empty->getVertexCode()->getGLShader(), 0u);
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->getGLProgram(), 0u);
    EXPECT_TRUE(logged.logger().contains("Described : GLSL shader program failed to link"));
}

TEST_F(GLSLShaderTest, TheVersionIsReadFromTheShadingLanguageText)
{
    tarn::test::ScopedGlobalLogger logged;
    // For 1.10 the tenths come to just over 1 and round up to 2, giving 102; trailing text such as
    // "build 7" is ignored. 0.90 gives 0 * 100 + 9 = 9, which is stored although it is refused. GL
    // version 110 is refused with version 0 despite a good text.
    const struct
    {
        std::uint32_t gl;
        const char* text;
        bool usable;
        std::uint32_t version;
    } cases[] = {
        {200, "OpenGL ES GLSL ES 1.00", true, 100},
        // Major × 100 + the tenths rounded up in single precision, where 1.1 and 3.2 read as
        // a little more.
        {200, "OpenGL ES GLSL ES 1.10 build 7", true, 102},
        {320, "OpenGL ES GLSL ES 3.20", true, 303},
        {110, "OpenGL ES GLSL ES 1.00", false, 0},
        {200, "OpenGL ES GLSL ES 0.90", false, 9},
        {200, "no number here", false, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh handler for each case, so a version of 0 cannot be hidden by the number left
        // from an earlier one.
        CGLSLShaderHandler handler;
        EXPECT_EQ(handler.doVersionCheck(c.gl, c.text), c.usable) << c.text;
        EXPECT_EQ(handler.getVersion(), c.version) << c.text;
    }
}

TEST_F(GLSLShaderTest, TheVersionCheckAcceptsThisContext)
{
    tarn::test::ScopedGlobalLogger logged;
    CGLSLShaderHandler handler;
    EXPECT_TRUE(handler.doVersionCheck(300));
    // Only a lower bound, because the exact version depends on the driver behind the context.
    EXPECT_GE(handler.getVersion(), 100u);
    EXPECT_TRUE(logged.logger().contains("GLSL|ES version"));
    // 199 is just below 200, which the table above accepts, so this pins the lowest usable GL
    // version. The separate handler keeps the earlier success out of the result.
    EXPECT_FALSE(CGLSLShaderHandler().doVersionCheck(199));
}
