// What reaches GL from the material commit and the draw path on a real headless context: quads
// of every kind and path cover the whole quad, each pass reads the attribute map of that
// pass, numeric values go up in their own form (a uniform of another form receives nothing),
// samplers past the device's texture units are refused, the statistics count every draw call, and after a re-created
// context the material's uniforms come back.

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CVertexAttributeMap.h"
#include "tests/engine/video/opengles2/GLSLDrawFixture.h"
#include "tests/support/RecordingLogger.h"

using namespace korin;
using namespace korin::video;

namespace {

using tarn::test::ColourFragment;
using tarn::test::ColourVertex;
using tarn::test::Size;
using tarn::test::White;

constexpr std::uint32_t Green = 0xFF00FF00u;

class GLSLCommitTest : public tarn::test::GLSLDrawTest
{
protected:
    // Pixels of the whole target equal to the colour.
    int count(std::uint32_t colour) const
    {
        int n = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                n += GL.pixel(x, y) == colour;
        return n;
    }

    // A material of one pass whose renderer declares the given parameters before binding.
    boost::intrusive_ptr<CMaterial> declared(const char* name, const char* vertex, const char* fragment,
                                             const std::vector<std::pair<const char*, std::uint8_t>>& parameters)
    {
        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(renderers.beginMaterialRenderer(name, true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        renderers.addRenderPass(shaders().createShader(name, vertex, "", fragment, ""), {}, nullptr);
        for (const auto& p : parameters)
            EXPECT_TRUE(renderers.addParameterInternal(p.first, ESPT_CONSTANT, p.second, 1)) << p.first;
        renderers.endTechnique(true, 0);
        boost::intrusive_ptr<CMaterial> m = renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
        EXPECT_TRUE(m) << name;
        Materials.push_back(m);
        return m;
    }

    // Positions only.
    static const char* plainVertex()
    {
        return "attribute highp vec4 Vertex;\nvoid main(void) { gl_Position = Vertex; }\n";
    }
};

} // namespace

TEST_F(GLSLCommitTest, QuadsOfEveryKindCoverTheWholeQuadOnEveryPath)
{
    boost::intrusive_ptr<CMaterial> m = material("Covered", ColourVertex, ColourFragment);
    // Two quads side by side over the whole target: "Quads" with corners around each quad,
    // "Quad Strip" with pairs in strip order.
    const std::vector<float> quads = {-1, -1, 0, -1, 0, 1, -1, 1, 0, -1, 1, -1, 1, 1, 0, 1};
    const std::vector<float> strip = {-1, -1, -1, 1, 0, -1, 0, 1, 1, -1, 1, 1};
    const std::uint16_t eight[] = {0, 1, 2, 3, 4, 5, 6, 7};
    struct Case
    {
        const char* what;
        E_PRIMITIVE_TYPE type;
        bool indexed;
        bool batched;
    };
    const Case cases[] = {
        {"quads", EPT_QUADS, false, false},
        {"indexed quads", EPT_QUADS, true, false},
        {"batched quads", EPT_QUADS, false, true},
        {"batched indexed quads", EPT_QUADS, true, true},
        {"quad strip", EPT_QUAD_STRIP, false, false},
        {"indexed quad strip", EPT_QUAD_STRIP, true, false},
        {"batched quad strip", EPT_QUAD_STRIP, false, true},
        {"batched indexed quad strip", EPT_QUAD_STRIP, true, true},
    };
    for (const Case& c : cases)
    {
        const std::vector<float>& xy = c.type == EPT_QUADS ? quads : strip;
        const std::uint32_t vertices = static_cast<std::uint32_t>(xy.size() / 2);
        boost::intrusive_ptr<CVertexStreams> streams = positions(xy);
        Driver->setOption(EVDO_BATCHING, c.batched);
        Driver->setMaterial(m);
        if (c.batched)
        {
            // Two batches of triangles first, one in each append buffer, whose indices stay
            // behind in them.
            for (int batch = 0; batch < 2; ++batch)
            {
                ASSERT_TRUE(draw(positions({-1, -1, -0.9f, -1, -1, -0.9f}), 3, EPT_TRIANGLES));
                Driver->flush();
            }
        }
        clear();
        ASSERT_TRUE(draw(streams, vertices, c.type,
                         c.indexed ? buffer(EBT_INDEX, EBU_STATIC, eight, vertices * 2) : nullptr,
                         c.indexed ? EIT_16BIT : EIT_NONE))
            << c.what;
        Driver->flush();
        EXPECT_EQ(count(White), Size * Size) << c.what;
    }
    Driver->setOption(EVDO_BATCHING, false);
}

TEST_F(GLSLCommitTest, EachPassDrawsWithTheAttributeMapOfThatPass)
{
    // One program for both passes; the second adds its colour to the first's.
    boost::intrusive_ptr<IShader> coloured = shaders().createShader("Coloured", ColourVertex, "", ColourFragment, "");
    detail::renderpass::SRenderState first;
    detail::renderpass::SRenderState additive;
    additive.setBlendEnable(true);
    additive.setBlendFactorSrc(EBF_ONE);
    additive.setBlendFactorDest(EBF_ONE);
    boost::intrusive_ptr<CMaterial> m = material("TwoMaps", {{coloured, first}, {coloured, additive}});

    // Positions, a red Color0 stream and a green Color1 stream: the program's colour input
    // reads Color0 in the first pass and the Color1 stream in the second.
    struct SVertex
    {
        float x, y, z;
        std::uint8_t red[4], green[4];
    };
    const SVertex vertices[] = {{-1, -1, 0, {255, 0, 0, 255}, {0, 255, 0, 255}},
                                {1, -1, 0, {255, 0, 0, 255}, {0, 255, 0, 255}},
                                {-1, 1, 0, {255, 0, 0, 255}, {0, 255, 0, 255}},
                                {1, 1, 0, {255, 0, 0, 255}, {0, 255, 0, 255}}};
    const std::uint32_t mask = EVAM_POSITION | EVAM_COLOR0 | EVAM_COLOR1;
    boost::intrusive_ptr<CVertexStreams> quad = CVertexStreams::allocate(mask);
    ASSERT_EQ(quad->setupStreams(buffer(EBT_VERTEX, EBU_STATIC, vertices, sizeof(vertices)), mask), sizeof(SVertex));
    quad->setVertexCount(4);
    const std::uint8_t colour0 = CVertexAttributeMap(quad.get()).get(EVA_COLOR0);
    const std::uint8_t colour1 = CVertexAttributeMap(quad.get()).get(EVA_COLOR1);
    ASSERT_NE(colour0, CVertexAttributeMap::None);
    ASSERT_NE(colour1, CVertexAttributeMap::None);

    const auto mapReading = [&](std::uint8_t stream) {
        boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(quad.get()));
        std::uint8_t entries[EVA_COUNT];
        std::copy(map->getEntries(), map->getEntries() + EVA_COUNT, entries);
        entries[EVA_COLOR0] = stream;
        return boost::intrusive_ptr<CVertexAttributeMap>(new CVertexAttributeMap(entries));
    };
    // As a mesh holds them: one map per pass of the renderer, the caller pointing at the
    // technique's first.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(m->getMaterialRenderer());
    ASSERT_TRUE(maps);
    maps->set(0, 0, mapReading(colour0));
    maps->set(0, 1, mapReading(colour1));

    struct Case
    {
        const char* what;
        bool secondMap;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {"each pass its own map: red, then green added", true, 0xFF00FFFFu},
        // A pass without a map of its own reads the streams by their attributes.
        {"no map for the second pass: red, then red again", false, 0xFF0000FFu},
    };
    for (const Case& c : cases)
    {
        if (!c.secondMap)
            maps->set(0, 1, nullptr);
        for (int round = 0; round < 2; ++round)
        {
            clear();
            Driver->setMaterial(m, 0, &maps->get(0, 0));
            ASSERT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP)) << c.what;
            EXPECT_EQ(cell(1, 1), c.pixel) << c.what << ", round " << round;
        }
    }
    Driver->setMaterial(nullptr);
}

TEST_F(GLSLCommitTest, NumericValuesGoUpInTheirOwnFormAndAMismatchedUniformReceivesNothing)
{
    const char* fragment = "uniform mediump float Green;\n"
                           "uniform mediump int Count;\n"
                           "uniform mediump float Blue;\n"
                           "void main(void) { gl_FragColor = vec4(0.0, Green + float(Count), Blue, 1.0); }\n";
    // An int value bound to a float uniform and a float value to an int uniform: GL refuses
    // both uploads. The float bound to a float goes up.
    boost::intrusive_ptr<CMaterial> m = declared("Mismatched", plainVertex(), fragment,
                                                 {{"Green", ESPVT_INT}, {"Count", ESPVT_FLOAT}, {"Blue", ESPVT_FLOAT}});
    const CMaterialRenderer& renderer = *m->getMaterialRenderer();
    ASSERT_TRUE(m->setParameter(renderer.getParameterID("Green"), 0, 1));
    ASSERT_TRUE(m->setParameter(renderer.getParameterID("Count"), 0, 7.75f));
    ASSERT_TRUE(m->setParameter(renderer.getParameterID("Blue"), 0, 1.f));
    clear();
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(positions({-1, -1, 1, -1, -1, 1, 1, 1}), 4, EPT_TRIANGLE_STRIP));
    EXPECT_EQ(count(0xFFFF0000u), Size * Size) << "only blue arrived";

    const GLuint program = static_cast<const CGLSLShader*>(renderer.getPass(0, 0).shader.get())->getGLProgram();
    GLint counted = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "Count"), &counted);
    EXPECT_EQ(counted, 0);
    GLfloat green = -1.f;
    glGetUniformfv(program, glGetUniformLocation(program, "Green"), &green);
    EXPECT_EQ(green, 0.f);
    Driver->setMaterial(nullptr);
}

TEST_F(GLSLCommitTest, ASamplerPastTheTextureUnitsIsRefusedWithALogLine)
{
    ASSERT_EQ(Driver->getTextureUnitCount(), 8u);
    // Nine elements: units 0 to 8, one more than the driver has.
    const char* fragment = "uniform sampler2D Layers[9];\n"
                           "void main(void) { gl_FragColor = texture2D(Layers[0], vec2(0.5)) + "
                           "texture2D(Layers[8], vec2(0.5)); }\n";
    tarn::test::ScopedGlobalLogger logged;
    boost::intrusive_ptr<CMaterial> m = material("TooMany", plainVertex(), fragment);
    EXPECT_TRUE(logged.logger().contains("TooMany: sampler Layers[0] needs texture units 0 to 8, the device has 8"));

    const CGLSLShader* program =
        static_cast<const CGLSLShader*>(m->getMaterialRenderer()->getPass(0, 0).shader.get());
    Driver->setMaterial(m);
    ASSERT_TRUE(draw(positions({-1, -1, 1, -1, -1, 1, 1, 1}), 4, EPT_TRIANGLE_STRIP));
    GLint unit = -1;
    glGetUniformiv(program->getGLProgram(), glGetUniformLocation(program->getGLProgram(), "Layers[8]"), &unit);
    EXPECT_EQ(unit, 0) << "never pointed at a unit the driver refuses";
    Driver->setMaterial(nullptr);
}

TEST_F(GLSLCommitTest, TheStatisticsCountEveryDrawCallTheDriverIsGiven)
{
    boost::intrusive_ptr<CMaterial> m = material("Counted", ColourVertex, ColourFragment);
    boost::intrusive_ptr<CVertexStreams> quad = positions({-1, -1, 1, -1, -1, 1, 1, 1});
    ASSERT_TRUE(Driver->beginScene());
    // Refused: no material, then an index buffer that has neither GPU storage nor data.
    Driver->setMaterial(nullptr);
    EXPECT_FALSE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    Driver->setMaterial(m);
    EXPECT_FALSE(draw(quad, 4, EPT_TRIANGLE_STRIP, Driver->createBuffer(EBT_INDEX, EBU_CPU_ONLY, 8, nullptr, true),
                      EIT_16BIT));
    EXPECT_TRUE(draw(quad, 4, EPT_TRIANGLE_STRIP));
    ASSERT_TRUE(Driver->endScene());
    // The refused calls count as well: two triangles each.
    EXPECT_EQ(Driver->getDrawCallCount(), 3u);
    EXPECT_EQ(Driver->getPrimitiveCountDrawn(0), 6u);
}

TEST_F(GLSLCommitTest, AfterReinitInANewContextTheMaterialsUniformsComeBack)
{
    const char* fragment = "uniform mediump vec4 Tint;\nvoid main(void) { gl_FragColor = Tint; }\n";
    boost::intrusive_ptr<CMaterial> m = material("Tinted", plainVertex(), fragment);
    ASSERT_TRUE(m->setParameter(m->getMaterialRenderer()->getParameterID("Tint"), 0,
                                core::vector4d<float>(0.f, 1.f, 0.f, 1.f)));
    const auto drawQuad = [&](bool setMaterial) {
        clear();
        if (setMaterial)
            Driver->setMaterial(m);
        EXPECT_TRUE(draw(positions({-1, -1, 1, -1, -1, 1, 1, 1}), 4, EPT_TRIANGLE_STRIP));
        return count(Green);
    };
    EXPECT_EQ(drawQuad(true), Size * Size);

    // Drawn straight after the reinit, then after setting the same, unchanged material.
    for (bool setMaterial : {false, true})
    {
        GL.close();
        ASSERT_TRUE(GL.open(Size, Size)) << GL.failure();
        ASSERT_TRUE(Driver->reinitDriver());
        EXPECT_EQ(drawQuad(setMaterial), Size * Size) << (setMaterial ? "after setMaterial" : "at once");
    }
}
