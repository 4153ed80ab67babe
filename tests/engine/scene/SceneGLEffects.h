#pragma once
// What the scene's GL tests share: the built-in effects they draw with, made over small GLSL
// programs as the engine's effects file would make them ("Unlit Textured No Depth": the texel,
// no depth test or write; and the 2D driver's textured effects), and a fixture with the driver's
// viewport over the whole target and a flat-tinted material.

#include "engine/core/SSharedString.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IRenderTarget.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"

namespace tarn::test {

class SceneGLEffects : public Textured2DEffects
{
public:
    boost::intrusive_ptr<korin::video::CMaterialRenderer> constructEffect(korin::video::IVideoDriver* driver,
                                                                         const char* file,
                                                                         const char* effectName) override
    {
        if (std::string(effectName) != "Unlit Textured No Depth")
            return Textured2DEffects::constructEffect(driver, file, effectName);
        static const char* const vertex = R"(
attribute vec4 Vertex;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjection;
varying vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vCoord = TexCoord0;
}
)";
        static const char* const fragment = R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec2 vCoord;
void main() { gl_FragColor = texture2D(Texture0, vCoord); }
)";
        korin::video::detail::renderpass::SRenderState state;
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        state.setCullFaceEnable(false);
        return onePassRenderer(driver, effectName, vertex, fragment, state);
    }
};

class SceneGLFixture : public GLDriverFixture
{
protected:
    void SetUp() override
    {
        korin::core::initSharedStringHeap(true);
        GLDriverFixture::SetUp();
        if (!Driver)
            return;
        Driver->getMaterialRendererManager()->setEffectProvider(&SceneEffects);
        Driver->getCurrentRenderTarget()->setViewport(
            korin::core::rect<std::int32_t>(0, 0, screenWidth(), screenHeight()));
    }
    void TearDown() override
    {
        if (Driver)
        {
            Driver->setMaterial(nullptr);
            Driver->removeUnused();
        }
        GLDriverFixture::TearDown();
        korin::core::initSharedStringHeap(false);
    }

    // A material that paints its triangles in the colour (red, green, blue, alpha in 0 to 1).
    boost::intrusive_ptr<korin::video::CMaterial> tinted(const korin::core::vector4d<float>& colour)
    {
        static const char* const vertex = "attribute highp vec4 Vertex;\n"
                                          "uniform highp mat4 WorldViewProjectionMatrix;\n"
                                          "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
        static const char* const fragment = "uniform lowp vec4 Tint;\n"
                                            "void main(void) { gl_FragColor = Tint; }\n";
        korin::video::detail::renderpass::SRenderState state;
        state.setCullFaceEnable(false);
        boost::intrusive_ptr<korin::video::CMaterialRenderer> renderer =
            SceneEffects.onePassRenderer(Driver, "Tinted", vertex, fragment, state);
        boost::intrusive_ptr<korin::video::CMaterial> m =
            renderer ? Driver->getMaterialRendererManager()->getMaterialInstance(renderer->getID(), false) : nullptr;
        EXPECT_TRUE(m && m->setParameter(renderer->getParameterID("Tint"), 0, colour));
        return m;
    }

    SceneGLEffects SceneEffects;
};

} // namespace tarn::test
