// Drawing through the OpenGL ES 2 driver with GLSL materials on a real headless context:
// transforms and the matrix uniforms derived from them, attribute arrays and their default
// values, indexed and unindexed draws, emulated quads and line mode, several passes and the
// rebuild of every program in a re-created context. Pixels are read back.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/engine/video/opengles2/GLSLDrawFixture.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

using tarn::test::Black;
using tarn::test::GLSLDrawTest;
using tarn::test::Size;
using tarn::test::White;
using tarn::test::ColourFragment;
using tarn::test::ColourVertex;

core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3d<float>(x, y, z));
    return m;
}

// A singular matrix is reported as a failure, but the test goes on.
core::CMatrix4<float> inverse(const core::CMatrix4<float>& m)
{
    core::CMatrix4<float> out;
    EXPECT_TRUE(m.getInverse(out));
    return out;
}

// Compares in storage order, so a matrix uploaded transposed fails unless it is symmetric. The
// tolerance allows for products that were multiplied in another order.
void expectNear(const float* actual, const core::CMatrix4<float>& expected, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual[k], expected.pointer()[k], 1e-4f) << what << " element " << k;
}

} // namespace

// In pixels the triangle has its corners at (0, 0), (32, 0) and (0, 32), so its diagonal is x + y
// = 32: pixel (4, 4) lies inside and (28, 28) outside. No colour stream is given, so white has to
// come from the default value of the attribute.
TEST_F(GLSLDrawTest, ATriangleFollowsTheWorldTransformAndAnUnfedColourIsWhite)
{
    boost::intrusive_ptr<CMaterial> m = material("Plain", ColourVertex, ColourFragment);
    // The lower left quarter of the target, cut along its diagonal.
    boost::intrusive_ptr<CVertexStreams> triangle = positions({-1, -1, 0, -1, -1, 0});
    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(triangle, 3, EPT_TRIANGLES));
    EXPECT_EQ(GL.pixel(4, 4), White);
    EXPECT_EQ(GL.pixel(28, 28), Black) << "beyond the diagonal";
    EXPECT_EQ(GL.pixel(40, 40), Black);

    clear();
    // The material is not set again: the draw itself must notice the changed world matrix. The
    // corners move by 32 pixels to (32, 32), (64, 32) and (32, 64), which brings (36, 36) inside
    // and leaves (4, 4) empty.
    Driver->setTransform(ETS_WORLD, translation(1, 1, 0));
    ASSERT_TRUE(draw(triangle, 3, EPT_TRIANGLES));
    EXPECT_EQ(GL.pixel(36, 36), White);
    EXPECT_EQ(GL.pixel(4, 4), Black);
    EXPECT_EQ(Driver->getTransform(ETS_WORLD).getTranslation(), core::vector3d<float>(1, 1, 0));
}

// Each program copies one attribute straight into the colour while the streams hold positions
// only, so the pixel shows the value GL reads for an attribute that has no array.
TEST_F(GLSLDrawTest, UnfedAttributesReadTheirDefaultValues)
{
    const struct
    {
        const char* attribute;
        std::uint32_t pixel;
    } cases[] = {
        {"Normal", 0xFFFF0000u},   // (0, 0, 1, 1): blue
        {"Tangent", 0xFF0000FFu},  // (1, 0, 0, 1): red
        {"Binormal", 0xFF00FF00u}, // (0, 1, 0, 1): green
        {"Color1", White},
        {"TexCoord0", Black}, // (0, 0, 0, 1)
    };
    boost::intrusive_ptr<CVertexStreams> quad = positions({-1, -1, 1, -1, -1, 1, 1, 1});
    for (const auto& c : cases)
    {
        const std::string vertex = std::string("attribute highp vec4 Vertex;\nattribute lowp vec4 ") + c.attribute +
                                   ";\nvarying lowp vec4 v;\nvoid main(void) { v = " + c.attribute +
                                   "; gl_Position = Vertex; }\n";
        boost::intrusive_ptr<CMaterial> m = material(c.attribute, vertex.c_str(), ColourFragment);
        // Cleared to grey instead of black, because black is the expected result for TexCoord0 and
        // a draw that did nothing would otherwise pass.
        Driver->setClearColor(SColor(255, 128, 128, 128));
        Driver->clearBuffers(1 | 2);
        Driver->setMaterial(m);
        ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP)) << c.attribute;
        EXPECT_EQ(cell(1, 1), c.pixel) << c.attribute;
        // The program uses two attributes, but the unfed one must stay a constant: an array
        // enabled for it would make GL fetch from a pointer that no stream has set.
        EXPECT_EQ(__builtin_popcount(Driver->getEnabledAttributeMask()), 1) << "only the position array is enabled";
    }
}

// Draws the same interleaved vertices twice, first from a GL buffer and then from client memory.
// In the second case GL reads the application's own bytes at the draw call, so the streams must
// hold their buffer until then.
TEST_F(GLSLDrawTest, AColourStreamIsNormalisedAndComesFromClientMemoryWhenCPUOnly)
{
    boost::intrusive_ptr<CMaterial> m = material("Coloured", ColourVertex, ColourFragment);
    struct SVertex
    {
        float x, y, z;
        std::uint8_t rgba[4];
    };
    const SVertex vertices[] = {{-1, -1, 0, {255, 0, 0, 255}}, {1, -1, 0, {255, 0, 0, 255}},
                                {-1, 1, 0, {255, 0, 0, 255}},  {1, 1, 0, {255, 0, 0, 255}}};
    for (E_BUFFER_USAGE usage : {EBU_STATIC, EBU_CPU_ONLY})
    {
        boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION | EVAM_COLOR0);
        // The returned stride must match the struct: 12 bytes of position and 4 of colour make 16.
        // Another value would make every vertex after the first read from the wrong place.
        EXPECT_EQ(streams->setupStreams(buffer(EBT_VERTEX, usage, vertices, sizeof(vertices)), EVAM_POSITION | EVAM_COLOR0),
                  sizeof(SVertex));
        streams->setVertexCount(4);
        clear();
        Driver->setMaterial(m);
        ASSERT_TRUE(draw(streams, 4, EPT_TRIANGLE_STRIP)) << usage;
        EXPECT_EQ(cell(2, 2), 0xFF0000FFu) << usage;
        EXPECT_NE(Driver->getEnabledAttributeMask(), 0u);
    }
}

// The corners span x from 0 to 1, pixels 32 to 64, so column 3 of the grid (x = 56) is lit and
// column 0 (x = 8) stays black. The triangles 0, 1, 2 and 2, 1, 3 share the edge between corners 1
// and 2 and have the same winding.
TEST_F(GLSLDrawTest, IndexedTrianglesDrawFromGPUAndClientIndexBuffers)
{
    boost::intrusive_ptr<CMaterial> m = material("Indexed", ColourVertex, ColourFragment);
    // Four corners of the right half; the indices make its two triangles.
    boost::intrusive_ptr<CVertexStreams> corners = positions({0, -1, 1, -1, 0, 1, 1, 1});
    const std::uint16_t u16[] = {0, 1, 2, 2, 1, 3};
    const std::uint8_t u8[] = {0, 1, 2, 2, 1, 3};
    const std::uint32_t u32[] = {0, 1, 2, 2, 1, 3};
    // The order alternates between index buffers in GL and in client memory. With a buffer still
    // bound, GL takes the index pointer as an offset into it, so each client draw needs the
    // binding of the draw before it cleared. OpenGL ES 2 itself has only 8 and 16 bit indices; 32
    // bit ones come from an extension.
    const struct
    {
        E_BUFFER_USAGE usage;
        E_INDEX_TYPE type;
        const void* data;
        std::size_t bytes;
    } cases[] = {
        {EBU_STATIC, EIT_16BIT, u16, sizeof(u16)},
        {EBU_CPU_ONLY, EIT_16BIT, u16, sizeof(u16)},
        {EBU_DYNAMIC, EIT_8BIT, u8, sizeof(u8)},
        {EBU_CPU_ONLY, EIT_32BIT, u32, sizeof(u32)},
    };
    for (const auto& c : cases)
    {
        clear();
        Driver->setMaterial(m);
        // The count is 6, the number of indices, although the stream has only four vertices. The
        // temporary index buffer lives until the whole draw expression is done, which the client
        // memory cases rely on.
        ASSERT_TRUE(draw(corners, 6, EPT_TRIANGLES, buffer(EBT_INDEX, c.usage, c.data, c.bytes), c.type)) << c.type;
        for (int row = 0; row < 4; ++row)
        {
            EXPECT_EQ(cell(0, row), Black) << c.type;
            EXPECT_EQ(cell(3, row), White) << c.type;
        }
    }
}

// OpenGL ES has no quad primitive, so each quad has to be drawn as two triangles. The quads cover
// pixels 0 to 16 and 48 to 64 across; the two middle columns must stay black, which fails if a
// triangle joins corners of both quads.
TEST_F(GLSLDrawTest, UnindexedQuadsDrawEveryQuadBuilt)
{
    boost::intrusive_ptr<CMaterial> m = material("Quads", ColourVertex, ColourFragment);
    // Two quads, corners in order around each: the left column and the right column.
    boost::intrusive_ptr<CVertexStreams> quads =
        positions({-1, -1, -1, 1, -0.5f, 1, -0.5f, -1, 0.5f, -1, 0.5f, 1, 1, 1, 1, -1, 0, 0});
    // Eight vertices make two quads. Nine leave one over, the point (0, 0), and 9 / 4 still gives
    // two: the incomplete quad must be dropped without disturbing the others.
    for (std::uint32_t count : {8u, 9u})
    {
        clear();
        Driver->setMaterial(m);
        ASSERT_TRUE(draw(quads, count, EPT_QUADS)) << count;
        for (int row = 0; row < 4; ++row)
        {
            EXPECT_EQ(cell(0, row), White) << count << " row " << row;
            EXPECT_EQ(cell(1, row), Black) << count << " row " << row;
            EXPECT_EQ(cell(2, row), Black) << count << " row " << row;
            EXPECT_EQ(cell(3, row), White) << count << " row " << row;
        }
    }
}

// In pixels the corners are (0, 0), (32, 64), (64, 0) and the notch at about (32, 26). Pixel (25,
// 41) lies in the triangle of the first, second and fourth corners. Pixel (32, 6) lies below the
// notch, and only a triangle of the first three corners would cover it.
TEST_F(GLSLDrawTest, UnindexedQuadsAreCutBetweenTheirSecondAndFourthCorners)
{
    boost::intrusive_ptr<CMaterial> m = material("Arrow", ColourVertex, ColourFragment);
    // An arrowhead whose fourth corner is notched in: cut between the second and the fourth
    // corners its two triangles leave the notch empty; cut between the first and the third
    // they would fill it.
    boost::intrusive_ptr<CVertexStreams> arrow = positions({-1, -1, 0, 1, 1, -1, 0, -0.2f});
    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(arrow, 4, EPT_QUADS));
    EXPECT_EQ(GL.pixel(25, 41), White) << "inside the arrowhead";
    EXPECT_EQ(GL.pixel(32, 6), Black) << "inside the notch";
}

// OpenGL ES 2 has no glPolygonMode, so the outline has to be drawn as lines made from the
// triangle's edges. Both forms are tried because the edges come from the vertex order in one and
// from the given indices in the other.
TEST_F(GLSLDrawTest, LineModeOutlinesTrianglesInsteadOfFillingThem)
{
    detail::renderpass::SRenderState lines;
    lines.setPolygonModeFront(EPM_LINE);
    boost::intrusive_ptr<CMaterial> m = material("Outlined", ColourVertex, ColourFragment, lines);
    // One triangle well inside the target, from (9.6, 9.6) to (54.4, 9.6) to (9.6, 54.4).
    boost::intrusive_ptr<CVertexStreams> triangle = positions({-0.7f, -0.7f, 0.7f, -0.7f, -0.7f, 0.7f});
    const std::uint16_t indices[] = {0, 1, 2};
    for (bool indexed : {false, true})
    {
        clear();
        Driver->setMaterial(m);
        ASSERT_TRUE(indexed ? draw(triangle, 3, EPT_TRIANGLES, buffer(EBT_INDEX, EBU_STATIC, indices, sizeof(indices)),
                                   EIT_16BIT)
                            : draw(triangle, 3, EPT_TRIANGLES));
        EXPECT_EQ(Driver->getPolygonModeFront(), EPM_LINE);
        // The long edge runs along x + y = 64, so (20, 20) is well inside and would be white if
        // the triangle were filled.
        EXPECT_EQ(GL.pixel(20, 20), Black) << indexed << ": the inside stays empty";
        int lit = 0;
        // The lower edge at y = 9.6 falls in pixel row 9. The loop looks at 38 pixels between the
        // corners and asks for at least 36, which leaves room for small differences in how lines
        // are rasterised.
        for (int x = 12; x < 50; ++x)
            lit += GL.pixel(x, 9) == White;
        EXPECT_GT(lit, 35) << indexed << ": the lower edge is drawn";
    }
}

// Reads the uniforms back from the GL program after a draw and compares them with products
// computed here, so no pixel is needed. The uniform names mix several spellings, which the driver
// must map to the right matrix.
TEST_F(GLSLDrawTest, MatrixUniformsReceiveTheProductsOfTheTransforms)
{
    // Every uniform has to contribute to an output. The GLSL compiler may drop one that does not,
    // and its location would then be -1.
    const char* vertex = "attribute highp vec4 Vertex;\n"
                         "uniform highp mat4 WorldViewProjectionMatrix;\n"
                         "uniform highp mat4 matmodelviewprojectioni;\n"
                         "uniform highp mat4 ViewInverse;\n"
                         "uniform highp mat4 WorldViewMatrix;\n"
                         "uniform highp mat4 WorldIT;\n"
                         "uniform highp mat4 ProjectionIT;\n"
                         "uniform highp mat4 ViewProjectionInverse;\n"
                         "uniform highp vec3 EyePosition;\n"
                         "varying highp vec4 v;\n"
                         "void main(void) {\n"
                         "  v = matmodelviewprojectioni * Vertex + ViewInverse * Vertex + WorldViewMatrix * Vertex\n"
                         "    + WorldIT * Vertex + ProjectionIT * Vertex + ViewProjectionInverse * Vertex\n"
                         "    + vec4(EyePosition, 0.0);\n"
                         "  gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                         "}\n";
    const char* fragment = "varying highp vec4 v;\nvoid main(void) { gl_FragColor = v; }\n";
    boost::intrusive_ptr<CMaterial> m = material("Matrices", vertex, fragment);
    const CGLSLShader* program = static_cast<const CGLSLShader*>(m->getMaterialRenderer()->getPass(0, 0).shader.get());

    core::CMatrix4<float> view, world, projection;
    view.setTranslation(core::vector3d<float>(0, 0, 5));
    view.setRotationDegrees(core::vector3d<float>(0, 30, 0));
    world.setTranslation(core::vector3d<float>(1, 2, 3));
    // The scale differs per axis, so the inverse transpose of the world differs from the world
    // matrix itself. Under a pure rotation the two would be equal and a mix-up would go unnoticed.
    world.setScale(core::vector3d<float>(2, 1, 0.5f));
    projection.pointer()[0] = 1.5f;
    projection.pointer()[5] = 2.f;
    projection.pointer()[10] = 1.01f;
    // With element 11 at 1 and element 15 at 0, w becomes the view space z, which makes this a
    // perspective projection. Its transpose and its inverse therefore differ clearly from the
    // matrix itself.
    projection.pointer()[11] = 1.f;
    projection.pointer()[14] = -0.101f;
    projection.pointer()[15] = 0.f;
    Driver->setTransform(ETS_VIEW, view);
    Driver->setTransform(ETS_WORLD, world);
    Driver->setTransform(ETS_PROJECTION, projection);
    Driver->setMaterial(m);
    boost::intrusive_ptr<CVertexStreams> point = positions({0, 0});
    // Uniforms are brought up to date by the draw, not by setTransform or setMaterial alone, so
    // one point is drawn before they are read.
    ASSERT_TRUE(draw(point, 1, EPT_POINTS));

    // The expected products start from the projection the driver holds for shaders, not from the
    // one set above, so the test does not depend on the two being equal. Vectors are columns: p *
    // view * world applies the world first.
    const core::CMatrix4<float>& p = Driver->getTransformForShader(2);
    const core::CMatrix4<float> mvp = p * view * world;
    const struct
    {
        const char* name;
        core::CMatrix4<float> expected;
    } cases[] = {
        {"WorldViewProjectionMatrix", mvp},
        {"matmodelviewprojectioni", inverse(mvp)},
        {"ViewInverse", inverse(view)},
        {"WorldViewMatrix", view * world},
        {"WorldIT", inverse(world).getTransposed()},
        {"ProjectionIT", inverse(p).getTransposed()},
        {"ViewProjectionInverse", inverse(p * view)},
    };
    for (const auto& c : cases)
    {
        const GLint location = glGetUniformLocation(program->getGLProgram(), c.name);
        ASSERT_GE(location, 0) << c.name;
        float values[16] = {};
        glGetUniformfv(program->getGLProgram(), location, values);
        expectNear(values, c.expected, c.name);
    }
    float eye[3] = {};
    glGetUniformfv(program->getGLProgram(), glGetUniformLocation(program->getGLProgram(), "EyePosition"), eye);
    // The eye is the translation of the inverse view, not just the negated view translation: the
    // view also turns by 30 degrees, so the distance of 5 splits into 2.5 along x and about 4.33
    // along z, apart from signs.
    const core::vector3d<float> expectedEye = inverse(view).getTranslation();
    EXPECT_NEAR(eye[0], expectedEye.X, 1e-4f);
    EXPECT_NEAR(eye[1], expectedEye.Y, 1e-4f);
    EXPECT_NEAR(eye[2], expectedEye.Z, 1e-4f);
}

// Checks the dirty bits in both directions: setting a transform marks exactly the expected set,
// and a draw that uses every matrix clears it. A missing bit would leave a stale matrix in the
// shader; an extra one costs a needless recalculation.
TEST_F(GLSLDrawTest, EachTransformMarksOnlyTheMatricesThatDependOnIt)
{
    // A program that reads every matrix slot, so that a draw brings all of them up to date.
    const char* names[] = {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "WorldView", "WorldViewProjection",
                           "WorldInverse", "ViewInverse", "ViewProjectionInverse", "WorldViewInverse",
                           "WorldViewProjectionInverse", "WorldIT", "ViewIT", "ViewProjectionIT", "WorldViewIT",
                           "WorldViewProjectionIT", "WorldTransposed", "ViewTrans", "WorldViewTransposed",
                           "WorldViewProjectionTransposed", "ProjectionInverse", "ProjectionTransposed",
                           "ProjectionIT"};
    std::string vertex = "attribute highp vec4 Vertex;\nvarying highp vec4 v;\n";
    std::string sum = "Vertex";
    for (const char* name : names)
    {
        vertex += std::string("uniform highp mat4 ") + name + ";\n";
        sum += std::string(" + ") + name + " * Vertex";
    }
    // All the matrices are summed into the varying, so the compiler keeps each of the 22 uniforms.
    vertex += "void main(void) { v = " + sum + "; gl_Position = Vertex; }\n";
    boost::intrusive_ptr<CMaterial> m =
        material("AllMatrices", vertex.c_str(), "varying highp vec4 v;\nvoid main(void) { gl_FragColor = v; }\n");
    const IShader* program = m->getMaterialRenderer()->getPass(0, 0).shader.get();
    // The matrix uniforms come before the first parameter a material can bind, so this index
    // counts them. A name the driver did not recognise, or a uniform the compiler removed, would
    // make it differ from 22.
    ASSERT_EQ(program->getFirstBindableParameter(ESS_VERTEX), 22) << "every matrix type once";

    Driver->setMaterial(m);
    boost::intrusive_ptr<CVertexStreams> point = positions({0, 0});
    // The sets overlap where a matrix depends on more than one transform: 0xDCE7 and 0xEF7B share
    // 0xCC63, the matrices marked by both the world and the view.
    const struct
    {
        E_TRANSFORMATION_STATE state;
        std::uint32_t dirty;
    } cases[] = {{ETS_WORLD, 0xDCE7}, {ETS_VIEW, 0xEF7B}, {ETS_PROJECTION, 0x78A52}};
    // This draw clears the bits left from the start, so that each case below sees only the marks
    // of its own setTransform. The draw at the end of each case does the same for the next one.
    ASSERT_TRUE(draw(point, 1, EPT_POINTS));
    EXPECT_EQ(Driver->getShaderMatricesDirty() & 0x7FFFF, 0u);
    for (const auto& c : cases)
    {
        Driver->setTransform(c.state, translation(0.25f, 0, 0));
        EXPECT_EQ(Driver->getShaderMatricesDirty() & 0x7FFFF, c.dirty) << c.state;
        ASSERT_TRUE(draw(point, 1, EPT_POINTS));
        EXPECT_EQ(Driver->getShaderMatricesDirty() & 0x7FFFF, 0u) << c.state;
    }
}

// The first pass writes red 0.5 and the second adds green 0.5 with ONE, ONE blending, which gives
// (0.5, 0.5, 0). Without the blending of the second pass the red would be overwritten; with only
// the first program in use there would be no green.
TEST_F(GLSLDrawTest, EachPassDrawsWithItsOwnProgramAndState)
{
    boost::intrusive_ptr<IShader> white = shaders().createShader("White", ColourVertex, "", ColourFragment, "");
    boost::intrusive_ptr<IShader> red = shaders().createShader(
        "Red", ColourVertex, "", "void main(void) { gl_FragColor = vec4(0.5, 0.0, 0.0, 1.0); }\n", "");
    boost::intrusive_ptr<IShader> green = shaders().createShader(
        "Green", ColourVertex, "", "void main(void) { gl_FragColor = vec4(0.0, 0.5, 0.0, 1.0); }\n", "");
    detail::renderpass::SRenderState first;
    detail::renderpass::SRenderState additive;
    additive.setBlendEnable(true);
    additive.setBlendFactorSrc(EBF_ONE);
    additive.setBlendFactorDest(EBF_ONE);
    boost::intrusive_ptr<CMaterial> m = material("TwoPasses", {{red, first}, {green, additive}});
    boost::intrusive_ptr<CMaterial> plain = material("OnePass", {{white, first}});
    boost::intrusive_ptr<CVertexStreams> quad = positions({-1, -1, 1, -1, -1, 1, 1, 1});

    // The second round finds the second pass's program in use and its state applied.
    for (int round = 0; round < 2; ++round)
    {
        clear();
        Driver->setMaterial(m);
        ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP)) << round;
        const std::uint32_t pixel = cell(1, 1);
        // 0.5 × 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 1) << round << ": red from the first pass";
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 128, 1) << round << ": green added by the second";
        EXPECT_EQ((pixel >> 16) & 0xFF, 0u) << round;
        EXPECT_TRUE(Driver->getBlendEnable()) << "nothing is restored after the second pass";
    }
    clear();
    Driver->setMaterial(plain);
    ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    // The driver's state is asked as well as the pixel, because white added to black is white too:
    // the picture alone would not show that blending had stayed on.
    EXPECT_FALSE(Driver->getBlendEnable());
    EXPECT_EQ(cell(1, 1), White);
}

// Setting no material is allowed; the refusal comes from draw, as a false return value, and the
// cleared colour must still be there afterwards.
TEST_F(GLSLDrawTest, ADrawWithoutAMaterialOrProgramDrawsNothing)
{
    boost::intrusive_ptr<CVertexStreams> quad = positions({-1, -1, 1, -1, -1, 1, 1, 1});
    clear();
    Driver->setMaterial(nullptr);
    EXPECT_FALSE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    EXPECT_EQ(cell(1, 1), Black);
}

// Rebuilds the programs twice, first in a new context, where the old GL names mean nothing, and
// then in the same context, where the old programs still exist. The material objects are kept
// throughout and must draw again without being made anew.
TEST_F(GLSLDrawTest, AfterReinitEveryProgramHasANewNameAndStillDraws)
{
    boost::intrusive_ptr<CMaterial> m = material("Survivor", ColourVertex, ColourFragment);
    boost::intrusive_ptr<CMaterial> other =
        material("Other", ColourVertex, "void main(void) { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    const char* const names[] = {"Survivor", "Other"};
    // Looked up by name at each call, so the checks after a reinit see the shader the manager
    // holds at that moment.
    const auto program = [this](const char* name) {
        return static_cast<const CGLSLShader*>(shaders().get(shaders().getId(name)).get());
    };
    // New buffers every time: GL buffers are the application's to make again after a loss.
    const auto drawBoth = [&]() {
        boost::intrusive_ptr<CVertexStreams> left = positions({-1, -1, 0, -1, -1, 1, 0, 1});
        boost::intrusive_ptr<CVertexStreams> right = positions({0, -1, 1, -1, 0, 1, 1, 1});
        clear();
        // The right half is drawn first with the other program, then the left with m. A program
        // mixed up in the rebuild shows at once, because the halves have different colours.
        Driver->setMaterial(other);
        EXPECT_TRUE(draw(right, 4, EPT_TRIANGLE_STRIP));
        Driver->setMaterial(m);
        EXPECT_TRUE(draw(left, 4, EPT_TRIANGLE_STRIP));
        EXPECT_EQ(cell(0, 1), White);
        EXPECT_EQ(cell(3, 1), 0xFF00FF00u);
    };
    const auto expectLinked = [&](const char* name) {
        const CGLSLShader* p = program(name);
        EXPECT_TRUE(p->isValid()) << name;
        // A name left over from the old context could pass isValid, so GL itself is asked whether
        // it is a program and whether it linked.
        EXPECT_EQ(glIsProgram(p->getGLProgram()), GL_TRUE) << name;
        GLint linked = 0;
        glGetProgramiv(p->getGLProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << name;
    };
    drawBoth();

    // A context made anew hands out the same small names again: nothing named in the old
    // context may be deleted in it, or the programs just rebuilt would go.
    GL.close();
    ASSERT_TRUE(GL.open(Size, Size)) << GL.failure();
    // The new context must be open and current before this call, since the programs are compiled
    // and linked in it.
    ASSERT_TRUE(Driver->reinitDriver());
    for (const char* name : names)
        expectLinked(name);
    drawBoth();

    // Every program gets a new GL program; in the same context it sits beside the old name.
    std::vector<std::uint32_t> before;
    for (const char* name : names)
        before.push_back(program(name)->getGLProgram());
    ASSERT_TRUE(Driver->reinitDriver());
    for (std::size_t k = 0; k < 2; ++k)
    {
        // New and old names are compared only here. In a fresh context GL may hand out the same
        // number again, so a difference could not be demanded after the first reinit.
        EXPECT_NE(program(names[k])->getGLProgram(), before[k]) << names[k];
        expectLinked(names[k]);
    }
    drawBoth();
}

// The driver remembers the bound program, buffers and texture unit. If those values outlived the
// context, a binding that looks unchanged could be skipped although the new context starts from
// its defaults, so each remembered value is compared with what GL reports.
TEST_F(GLSLDrawTest, AfterReinitInANewContextTheBindingCachesHoldWhatGLHolds)
{
    boost::intrusive_ptr<CMaterial> m = material("Alone", ColourVertex, ColourFragment);
    const auto drawLeft = [&]() {
        boost::intrusive_ptr<CVertexStreams> left = positions({-1, -1, 0, -1, -1, 1, 0, 1});
        clear();
        Driver->setMaterial(m);
        EXPECT_TRUE(draw(left, 4, EPT_TRIANGLE_STRIP));
        EXPECT_EQ(cell(0, 1), White);
        EXPECT_EQ(cell(3, 1), Black);
    };
    drawLeft();
    // A texture bound on a unit other than the first leaves that unit active.
    STextureDesc description;
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture("unit", description);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(Driver->setTexture(2, texture.get(), ETT_2D));
    // Both values must be other than 0 before the context goes. Zero is also what a new context
    // starts with, so stale values would otherwise match by accident.
    ASSERT_NE(Driver->getCurrentProgram(), 0u);
    ASSERT_NE(Driver->getActiveTextureUnit(), 0u);

    GL.close();
    ASSERT_TRUE(GL.open(Size, Size)) << GL.failure();
    ASSERT_TRUE(Driver->reinitDriver());
    const auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_CURRENT_PROGRAM)), Driver->getCurrentProgram());
    EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_ARRAY_BUFFER_BINDING)), Driver->getBoundBuffer(EBT_VERTEX));
    EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)),
              Driver->getBoundBuffer(EBT_INDEX));
    // GL reports the active unit as an enum, GL_TEXTURE0 plus the unit, while the driver counts
    // from 0.
    EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0), Driver->getActiveTextureUnit());
    EXPECT_EQ(static_cast<std::uint32_t>(integer(GL_UNPACK_ALIGNMENT)), Driver->getUnpackAlignment());
    // The same material is set and drawn once more, which fails if the driver takes the program to
    // be in use when it is not.
    drawLeft();
    texture.reset();
}

TEST_F(GLSLDrawTest, EverySamplerOfAProgramReadsItsOwnTextureAndAMissingOneThePlaceholder)
{
    // The output takes green from First and red and blue from Second, so white appears only when
    // each sampler reads its own texture. Swapped, every channel would be 0 and the pixel black.
    const char* fragment = "uniform sampler2D First;\n"
                           "uniform sampler2D Second;\n"
                           "void main(void) {\n"
                           "  lowp vec4 a = texture2D(First, vec2(0.5));\n"
                           "  lowp vec4 b = texture2D(Second, vec2(0.5));\n"
                           "  gl_FragColor = vec4(a.g, b.r, b.b, 1.0);\n"
                           "}\n";
    boost::intrusive_ptr<CMaterial> m = material("Sampled", ColourVertex, fragment);
    const CMaterialRenderer& renderer = *m->getMaterialRenderer();
    const std::uint16_t first = renderer.getParameterID("First");
    const std::uint16_t second = renderer.getParameterID("Second");
    ASSERT_NE(first, CMaterialRenderer::NoParameter);
    ASSERT_NE(second, CMaterialRenderer::NoParameter);

    // One texel each, the same in either channel order: green and magenta.
    const auto texture = [this](const char* name, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        STextureDesc description;
        boost::intrusive_ptr<ITexture> t = Driver->createTexture(name, description);
        EXPECT_TRUE(t) << name;
        // Returns early because the calls below would use a null pointer; the failure is already
        // recorded and the ASSERT after both calls ends the test.
        if (!t)
            return t;
        std::uint8_t* texel = static_cast<std::uint8_t*>(t->lock());
        EXPECT_NE(texel, nullptr);
        if (texel)
        {
            // Written blue first. Green and magenta have equal red and blue, so the result is the
            // same if the driver stores the texel in the other order.
            const std::uint8_t value[4] = {blue, green, red, 255};
            std::memcpy(texel, value, 4);
        }
        t->unlock();
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
        t->bind();
        return t;
    };
    boost::intrusive_ptr<ITexture> green = texture("green", 0, 255, 0);
    boost::intrusive_ptr<ITexture> magenta = texture("magenta", 255, 0, 255);
    ASSERT_TRUE(green && magenta);
    ASSERT_TRUE(m->setParameter(first, 0, green));
    ASSERT_TRUE(m->setParameter(second, 0, magenta));

    boost::intrusive_ptr<CVertexStreams> quad = positions({-1, -1, 1, -1, -1, 1, 1, 1});
    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    EXPECT_EQ(cell(1, 1), White) << "first reads green, second magenta";

    // Without a texture the sampler reads the not-found placeholder (255, 0, 128).
    ASSERT_TRUE(m->setParameter(second, 0, boost::intrusive_ptr<ITexture>()));
    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    // The shader moves the channels: red is 255 from First's green, green is the placeholder's red
    // 255, and blue is its blue 128. The low 16 bits are therefore 0xFFFF and only blue needs a
    // tolerance.
    const std::uint32_t pixel = cell(1, 1);
    EXPECT_EQ(pixel & 0xFFFF, 0xFFFFu);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 2);
}

// Follows two sources of values into one program: parameters set on the material, and the light
// the driver fills in by uniform name. The sum in the shader only keeps the uniforms active; the
// values are read back from GL, not from pixels.
TEST_F(GLSLDrawTest, MaterialValuesAndDynamicLightsReachTheirUniforms)
{
    const char* vertex = "attribute highp vec4 Vertex;\n"
                         "uniform highp vec4 Tint;\n"
                         "uniform highp vec2 Offsets[2];\n"
                         "uniform highp vec4 Light0Position;\n"
                         "uniform highp vec3 Light0DiffuseColor;\n"
                         "uniform highp vec3 Light0Attenuation;\n"
                         "varying highp vec4 v;\n"
                         "void main(void) {\n"
                         "  v = Tint + vec4(Offsets[0], Offsets[1]) + Light0Position\n"
                         "    + vec4(Light0DiffuseColor + Light0Attenuation, 0.0);\n"
                         "  gl_Position = Vertex;\n"
                         "}\n";
    boost::intrusive_ptr<CMaterial> m =
        material("Valued", vertex, "varying highp vec4 v;\nvoid main(void) { gl_FragColor = v; }\n");
    const CMaterialRenderer& renderer = *m->getMaterialRenderer();
    const CGLSLShader* program = static_cast<const CGLSLShader*>(renderer.getPass(0, 0).shader.get());
    ASSERT_TRUE(m->setParameter(renderer.getParameterID("Tint"), 0, core::vector4d<float>(0.25f, 0.5f, 0.75f, 1.f)));
    // GL names an array uniform after its first element.
    const std::uint16_t offsets = renderer.getParameterID("Offsets[0]");
    ASSERT_NE(offsets, CMaterialRenderer::NoParameter);
    // The second argument is the array element, so both elements are set through the one parameter
    // ID found under the first element's name.
    ASSERT_TRUE(m->setParameter(offsets, 0, core::vector2d<float>(1, 2)));
    ASSERT_TRUE(m->setParameter(offsets, 1, core::vector2d<float>(3, 4)));

    boost::intrusive_ptr<CLight> light = CLight::allocate();
    core::CMatrix4<float> placed;
    // The light takes its position from the translation of this matrix; it arrives as (5, 6, 7,
    // 1), with a w of 1.
    placed.setTranslation(core::vector3d<float>(5, 6, 7));
    ASSERT_TRUE(light->setAbsoluteTransformation(placed));
    light->setDiffuseColor(SColorf(0.1f, 0.2f, 0.3f, 1.f));
    Driver->addDynamicLight(light);

    Driver->setMaterial(m);
    boost::intrusive_ptr<CVertexStreams> point = positions({0, 0});
    ASSERT_TRUE(draw(point, 1, EPT_POINTS));

    const auto uniform = [program](const char* name, int count) {
        std::vector<float> values(static_cast<std::size_t>(count));
        const GLint location = glGetUniformLocation(program->getGLProgram(), name);
        EXPECT_GE(location, 0) << name;
        // A location of -1 would make the query a GL error, so the zeros are returned and the
        // comparison fails along with the EXPECT above.
        if (location >= 0)
            glGetUniformfv(program->getGLProgram(), location, values.data());
        return values;
    };
    // Compared exactly: the floats are uploaded as they are, with no arithmetic in between.
    EXPECT_EQ(uniform("Tint", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));
    EXPECT_EQ(uniform("Offsets[0]", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(uniform("Offsets[1]", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(uniform("Light0Position", 4), (std::vector<float>{5, 6, 7, 1}));
    EXPECT_EQ(uniform("Light0DiffuseColor", 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // The test sets no attenuation, so (1, 0, 0) is the light's initial value: constant 1, with no
    // falloff over distance.
    EXPECT_EQ(uniform("Light0Attenuation", 3), (std::vector<float>{1, 0, 0}));
    Driver->deleteAllDynamicLights();
}

// A stored -4 becomes 1 + (-4 × 0.5) = -1 and a stored -2 becomes 0, so the corners land on (-1,
// -1), (0, -1) and (-1, 0), and pixel (4, 4) is covered.
TEST_F(GLSLDrawTest, QuantisedPositionsAreScaledAndOffsetForTheDrawOnly)
{
    boost::intrusive_ptr<CMaterial> m = material("Quantised", ColourVertex, ColourFragment);
    // Stored as shorts; offset (1, 1, 0) + stored × (0.5, 0.5, 1) gives the lower left triangle.
    const std::int16_t stored[] = {-4, -4, 0, -2, -4, 0, -4, -2, 0};
    // Three shorts make a stride of 6 bytes, with the position at offset 0.
    const SVertexStream stream(buffer(EBT_VERTEX, EBU_STATIC, stored, sizeof(stored)), 0, EVA_POSITION, EVAVT_SHORT, 3,
                               6);
    SScaleOffset table[1];
    table[0].Scale = core::vector3d<float>(0.5f, 0.5f, 1.f);
    table[0].Offset = core::vector3d<float>(1.f, 1.f, 0.f);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(3, EVAM_POSITION, 0, 1, &stream, table);
    ASSERT_TRUE(streams);
    streams->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, true);

    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(streams, 3, EPT_TRIANGLES));
    EXPECT_EQ(GL.pixel(4, 4), White);
    EXPECT_EQ(GL.pixel(40, 40), Black);
    // The scale and offset belong to these vertices alone. Left in the world matrix, they would
    // also move and shrink whatever is drawn next.
    EXPECT_TRUE(Driver->getTransformForShader(1).isIdentity()) << "the world slot is the stored world again";

    // Without the flag the stored values are drawn as they are, far outside the target.
    streams->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, false);
    clear();
    ASSERT_TRUE(draw(streams, 3, EPT_TRIANGLES));
    EXPECT_EQ(GL.pixel(4, 4), Black);
}
