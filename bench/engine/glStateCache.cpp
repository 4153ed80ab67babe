// N draws whose material states change between runs of draws, through the OpenGL ES 2 driver's
// state cache, against the same draws with the whole state sent again before each draw (what a
// driver without a cache would do); and 1,000 2D quads a frame with 2D batching on and off.
// Reports CPU time, the GL state calls per draw and the GL draw calls per frame.

#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/core/SSharedString.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/engine/video/opengles2/GLCallLog.h"
#include "tests/support/GLContext.h"

namespace {

using korin::video::CMaterial;
using korin::video::COpenGLES2Driver;
using korin::video::detail::renderpass::SRenderState;
using tarn::test::GLCallLog;

constexpr int DrawCount = 1000;

const char* const VertexSource = "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
const char* const FragmentSource = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

const char* const QuadVertexSource = "attribute vec4 Vertex;\n"
                                     "attribute vec4 Color;\n"
                                     "uniform mat4 WorldViewProjection;\n"
                                     "varying vec4 vColor;\n"
                                     "void main() { gl_Position = WorldViewProjection * Vertex; vColor = Color; }\n";
const char* const QuadFragmentSource = "precision mediump float;\n"
                                       "varying vec4 vColor;\n"
                                       "void main() { gl_FragColor = vColor; }\n";
constexpr int QuadCount = 1000;

// One GL context, driver and program for the whole run.
const GLfloat Triangle[] = {-1.f, -1.f, -0.9f, -1.f, -1.f, -0.9f};

struct Scene
{
    tarn::test::GLContext GL;
    COpenGLES2Driver* Driver = nullptr;
    GLuint Program = 0;
    SRenderState States[4];
    boost::intrusive_ptr<CMaterial> QuadMaterial;
    bool Ready = false;

    Scene()
    {
        if (!GL.open(64, 64))
            return;
        korin::core::initSharedStringHeap(true);
        Driver = static_cast<COpenGLES2Driver*>(korin::video::createOpenGLES2Driver(nullptr));
        if (!Driver)
            return;
        Driver->onResize(korin::core::dimension2d<std::int32_t>(64, 64));
        QuadMaterial = quadMaterial();
        Program = link();
        if (!Program)
            return;

        // Opaque, blended, culled and additive materials.
        States[1].setBlendEnable(true);
        States[1].setBlendFactorSrc(korin::video::EBF_SRC_ALPHA);
        States[1].setBlendFactorDest(korin::video::EBF_ONE_MINUS_SRC_ALPHA);
        States[1].setDepthMask(false);
        States[2].setCullFaceEnable(true);
        States[2].setDepthFunc(korin::video::ECF_LESS);
        States[3].setBlendEnable(true);
        States[3].setBlendFactorSrc(korin::video::EBF_ONE);
        States[3].setBlendFactorDest(korin::video::EBF_ONE);
        States[3].setDepthTestEnable(false);

        if (!QuadMaterial)
            return;
        // Mesa compiles a program variant for each blend and depth combination on its first
        // draw; that happens here, not in the first measurement.
        frame(1, false);
        quads(true);
        quads(false);
        Ready = true;
    }

    ~Scene()
    {
        if (Program)
            glDeleteProgram(Program);
        QuadMaterial.reset();
        if (Driver)
        {
            Driver->setMaterial(boost::intrusive_ptr<CMaterial>());
            Driver->removeUnused();
            Driver->drop();
        }
    }

    // An untextured, blended 2D material without depth, as the 2D driver's are.
    boost::intrusive_ptr<CMaterial> quadMaterial()
    {
        korin::video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        if (!renderers.beginMaterialRenderer("quad", true) || !renderers.beginTechnique("only", true))
            return boost::intrusive_ptr<CMaterial>();
        SRenderState pass;
        pass.setDepthTestEnable(false);
        pass.setDepthMask(false);
        pass.setBlendEnable(true);
        pass.setBlendFactorSrc(korin::video::EBF_SRC_ALPHA);
        pass.setBlendFactorDest(korin::video::EBF_ONE_MINUS_SRC_ALPHA);
        renderers.addRenderPass(
            Driver->getShaderManager()->createShader("quad", QuadVertexSource, "", QuadFragmentSource, ""), pass,
            nullptr);
        renderers.endTechnique(true, 0);
        return renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
    }

    // One frame of 2D quads, each set up as the 2D driver does: material, then rectangle.
    void quads(bool batching)
    {
        static const korin::video::SColor colours[4] = {
            korin::video::SColor(0x80FF8040u), korin::video::SColor(0x80FF8040u),
            korin::video::SColor(0x80FF8040u), korin::video::SColor(0x80FF8040u)};
        const korin::core::rect<float> whole(0.f, 0.f, 1.f, 1.f);
        Driver->beginScene();
        Driver->beginScene2D();
        Driver->setOption(korin::video::EVDO_BATCHING, batching);
        for (int i = 0; i < QuadCount; ++i)
        {
            Driver->setMaterial(QuadMaterial);
            const int x = (i * 7) % 56;
            const int y = (i * 13) % 56;
            Driver->draw2DRectangle(korin::core::rect<std::int32_t>(x, y, x + 8, y + 8), whole, colours, nullptr);
        }
        Driver->endScene2D();
        Driver->endScene();
        glFinish();
    }

    static GLuint compile(GLenum stage, const char* source)
    {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    static GLuint link()
    {
        const GLuint program = glCreateProgram();
        const GLuint vertex = compile(GL_VERTEX_SHADER, VertexSource);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, FragmentSource);
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "position");
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            glDeleteProgram(program);
            return 0;
        }
        return program;
    }

    // The draws of one frame; `run` draws in a row share a material state.
    void frame(int run, bool forceRestore)
    {
        // The raw draws use their own program and attribute array.
        glUseProgram(Program);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, Triangle);
        glEnableVertexAttribArray(0);
        for (int i = 0; i < DrawCount; ++i)
        {
            Driver->apply(States[(i / run) % 4]);
            if (forceRestore)
                Driver->restoreRenderState();
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glFinish();
    }
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

void runStateThrash(benchmark::State& state, bool forceRestore)
{
    Scene& s = scene();
    if (!s.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    const int run = static_cast<int>(state.range(0));

    // The GL calls of one frame, counted outside the timed loop.
    GLCallLog::start();
    s.frame(run, forceRestore);
    GLCallLog::stop();
    const double calls = static_cast<double>(GLCallLog::count() - GLCallLog::count("glDrawArrays"));
    GLCallLog::calls().clear();

    for (auto _ : state)
        s.frame(run, forceRestore);

    state.counters["state_calls_per_draw"] = calls / DrawCount;
    state.counters["draws"] = benchmark::Counter(static_cast<double>(state.iterations()) * DrawCount,
                                                 benchmark::Counter::kIsRate);
}

void BM_StateThrashCached(benchmark::State& state) { runStateThrash(state, false); }
void BM_StateThrashForcedRestore(benchmark::State& state) { runStateThrash(state, true); }

// Runs of 1 (the state changes at every draw), 4 and 16 draws per material.
BENCHMARK(BM_StateThrashCached)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateThrashForcedRestore)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_2DQuads(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.Ready)
    {
        state.SkipWithError("no OpenGL ES 2 context");
        return;
    }
    const bool batching = state.range(0) != 0;

    GLCallLog::start();
    s.quads(batching);
    GLCallLog::stop();
    const double drawCalls = static_cast<double>(GLCallLog::count("glDrawArrays") + GLCallLog::count("glDrawElements"));
    const double calls = static_cast<double>(GLCallLog::count());
    GLCallLog::calls().clear();

    for (auto _ : state)
        s.quads(batching);

    state.counters["gl_draws_per_frame"] = drawCalls;
    state.counters["gl_calls_per_frame"] = calls;
    state.counters["quads"] = benchmark::Counter(static_cast<double>(state.iterations()) * QuadCount,
                                                 benchmark::Counter::kIsRate);
}

// 0: each quad drawn on its own; 1: the quads batched.
BENCHMARK(BM_2DQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
