#pragma once
// The built-in effects the scene's GL tests draw with, made over small GLSL programs as the
// engine's effects file would make them: "Unlit Textured No Depth" (the texel, no depth test or
// write) and the 2D driver's textured effects.

#include "tests/engine/video/opengles2/GLResourceFixture.h"

namespace tarn::test {

class SceneGLEffects : public Textured2DEffects
{
public:
    boost::intrusive_ptr<korin::video::CMaterialRenderer> constructEffect(korin::video::IVideoDriver* driver,
                                                                         const char* file,
                                                                         const char* effectName) override
    {
        using namespace korin::video;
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
        auto* shaders = static_cast<CGLSLShaderManager*>(driver->getShaderManager());
        boost::intrusive_ptr<IShader> shader = shaders->createShader(effectName, vertex, nullptr, fragment, nullptr);
        if (!shader)
            return nullptr;
        detail::renderpass::SRenderState state;
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        state.setCullFaceEnable(false);
        CMaterialRendererManager& m = *driver->getMaterialRendererManager();
        if (!m.beginMaterialRenderer(effectName, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(shader), state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }
};

} // namespace tarn::test
