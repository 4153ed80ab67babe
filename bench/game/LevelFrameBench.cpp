// One frame of the sample level on OpenGL ES 2 (headless Mesa) as the gameplay state runs it:
// the world's update, its render preparation, the room walk and the draw of what it registered
// (drawAll), against the same frame with every room and every batch segment registered without
// the walk; and the walked frame through the Photo post effect (the scene drawn into the render
// texture, then one full-screen pass) against the same frame without an effect, and against that
// frame followed by one plain-GL pass of the same size. The level is the sample folder the game
// runs on (its archives, textures and save folder), loaded once, in its eighteen steps, through
// the load harness over an application on the GL device.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "bench/game/GLSceneDevice.h"
#include "bench/game/LevelFrame.h"
#include "bench/game/SampleAppFolder.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/ManualBatch.h"
#include "game/world/PostEffects.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"

namespace {

constexpr int Width = 1024, Height = 600;

// The game's scene manager, or (Walk false) the same frame with every room and every batch
// segment in view registered instead of the rooms the walk reaches through the doorways.
class FrameScene : public CustomSceneManager
{
public:
    using CustomSceneManager::CustomSceneManager;
    void registerSceneNodes(korin::scene::ISceneNode* node) override
    {
        if (Walk)
        {
            CustomSceneManager::registerSceneNodes(node);
            return;
        }
        GetNewFrameId();
        if (!ActiveCamera)
            return;
        CameraPosition = ActiveCamera->getAbsolutePosition();
        if (FrameWorld)
            FrameWorld->PrepareRenderForCameraDependentObjects();
        korin::scene::CSceneManager::registerSceneNodes(nullptr);
        const SPortalViewFrustum frustum(*ActiveCamera->getViewFrustum());
        OnRegisterSkyBoxSceneNode();
        if (GetMainBatchNode())
            GetMainBatchNode()->BeginRegistering();
        if (GetFarBatchNode())
            GetFarBatchNode()->BeginRegistering();
        SceneRoom** rooms = GetRooms();
        for (int i = 0; rooms && i < GetNumRooms(); ++i)
            ManuallyRegisterSceneRoom(rooms[i], 0.0f, frustum, 0x6, -1);
        if (GetMainBatchNode())
            GetMainBatchNode()->onRegisterSceneNode();
        SetCurrentSpecialLayer(k_layerFar);
        if (GetFarBatchNode())
            GetFarBatchNode()->onRegisterSceneNode();
        SetCurrentSpecialLayer(k_layerNone);
    }
    bool Walk = true;
    World* FrameWorld = nullptr;
};

// The level loaded once for the whole program (its folder goes at exit).
struct LoadedLevel
{
    LoadedLevel()
    {
        if (!GL.open(Width, Height))
        {
            error = "no headless GL context: " + GL.failure();
            return;
        }
        // The sample folder the game runs on, its textures and save folder included (its
        // post-effect stage's materials and shaders too).
        sample = std::make_unique<tarn::bench::SampleAppFolder>();
        if (!sample->ready())
        {
            error = sample->error();
            return;
        }
        static char appPath[512];
        std::snprintf(appPath, sizeof appPath, "%s", sample->app().c_str());
        m_gAppPath = appPath;
        app = std::make_unique<tarn::bench::StatelessApplication>();
        app->SetResolution(Width, Height);
        app->Init(new tarn::bench::GLSceneDevice<FrameScene>());
        korin::video::IVideoDriver* driver = app->GetVideoDriver();
        if (!driver)
        {
            error = "no OpenGL ES 2 driver";
            return;
        }
        driver->onResize(korin::core::dimension2d<std::int32_t>(Width, Height));
        driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, Width, Height));
        FileManager::Init();
        LoadConstants();
        harness = std::make_unique<LevelLoadHarness>();
        if (!harness->IsReady() || !harness->Load(tarn::bench::SampleAppFolder::levelId("sample.array")) ||
            !harness->GetWorld())
        {
            error = "the level does not load: " + harness->GetError();
            return;
        }
        harness->GetWorld()->Start();
        // Past the hidden first updates, as in play.
        harness->Update(33, 4);
        effects = std::make_unique<PostEffects>(harness->GetSceneManager());
    }
    ~LoadedLevel()
    {
        effects.reset();
        harness.reset();
        app.reset();
        FileManager::Destroy();
        FreeConstants();
        sample.reset();
    }

    tarn::test::GLContext GL;
    std::unique_ptr<tarn::bench::SampleAppFolder> sample;
    std::string error;
    std::unique_ptr<tarn::bench::StatelessApplication> app;
    std::unique_ptr<LevelLoadHarness> harness;
    std::unique_ptr<PostEffects> effects;
};

LoadedLevel& loaded()
{
    static LoadedLevel level;
    return level;
}

// The loaded level's scene set to walk or not; null (the run skipped) when the level failed.
FrameScene* frameScene(benchmark::State& state, bool walk)
{
    LoadedLevel& level = loaded();
    if (!level.error.empty())
    {
        state.SkipWithError(level.error.c_str());
        return nullptr;
    }
    auto* scene = static_cast<FrameScene*>(level.harness->GetSceneManager());
    scene->Walk = walk;
    scene->FrameWorld = level.harness->GetWorld();
    return scene;
}

template <bool Walk> void frame(benchmark::State& state)
{
    FrameScene* scene = frameScene(state, Walk);
    if (!scene)
        return;
    World* world = scene->FrameWorld;
    int rooms = 0;
    for (auto _ : state)
    {
        tarn::bench::playLevelFrame(*world, *scene, 33);
        rooms += scene->GetRoomsDrawn();
    }
    // The rooms the walk reached per frame.
    if (Walk)
        state.counters["rooms"] = benchmark::Counter(rooms, benchmark::Counter::kAvgIterations);
}

// The floor of the effect's extra pass: the frame without an effect, then one full-screen pass
// in plain GL calls that samples a texture of the render target's size and format (1024 x 1024,
// 16-bit, linear filter) at the Photo effect's offsets into the same 1024 x 600 screen. The
// driver's cached GL state is saved before the pass and put back after it, so the next frame's
// draw finds what the driver believes is bound.
class PlainPass
{
public:
    bool ready() const { return m_program != 0; }
    PlainPass()
    {
        const char* vertex = "attribute vec4 Vertex;\nattribute vec2 TexCoord0;\nvarying mediump vec2 vCoord;\n"
                             "void main() { gl_Position = Vertex; vCoord = TexCoord0; }\n";
        const char* fragment = "precision mediump float;\nvarying mediump vec2 vCoord;\nuniform sampler2D texture0;\n"
                               "uniform float offsetX;\nuniform float offsetY;\n"
                               "void main() { gl_FragColor = texture2D(texture0, vCoord + vec2(offsetX, offsetY)); }\n";
        const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs)
            return;
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "Vertex");
        glBindAttribLocation(program, 1, "TexCoord0");
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            glDeleteProgram(program);
            return;
        }
        Saved saved;
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "texture0"), 0);
        glUniform1f(glGetUniformLocation(program, "offsetX"), 0.004f);
        glUniform1f(glGetUniformLocation(program, "offsetY"), 0.005f);
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        std::vector<std::uint16_t> pixels(1024 * 1024);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 16);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        saved.restore();
        m_program = program;
    }
    void draw()
    {
        Saved saved;
        const float w = float(Width) / 1024.0f, h = float(Height) / 1024.0f;
        const float vertices[] = {1, 1, w, h, 1, -1, w, 0, -1, 1, 0, h, -1, -1, 0, 0};
        glUseProgram(m_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, vertices);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glViewport(0, 0, Width, Height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        saved.restore();
    }

private:
    static GLuint compile(GLenum type, const char* source)
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (!compiled)
        {
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // What the pass changes, as the driver left it.
    struct Saved
    {
        static constexpr GLuint Attributes = 2;
        GLint program = 0, activeTexture = 0, texture = 0, arrayBuffer = 0, viewport[4] = {};
        GLboolean depthTest = GL_FALSE, blend = GL_FALSE, cullFace = GL_FALSE;
        struct Attribute
        {
            GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0, buffer = 0;
            void* pointer = nullptr;
        } attributes[Attributes];
        Saved()
        {
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
            glActiveTexture(GL_TEXTURE0);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
            glGetIntegerv(GL_VIEWPORT, viewport);
            depthTest = glIsEnabled(GL_DEPTH_TEST);
            blend = glIsEnabled(GL_BLEND);
            cullFace = glIsEnabled(GL_CULL_FACE);
            for (GLuint i = 0; i < Attributes; ++i)
            {
                Attribute& a = attributes[i];
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
                glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
                glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
            }
        }
        void restore() const
        {
            for (GLuint i = 0; i < Attributes; ++i)
            {
                const Attribute& a = attributes[i];
                glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
                glVertexAttribPointer(i, a.size, static_cast<GLenum>(a.type), static_cast<GLboolean>(a.normalized),
                                      a.stride, a.pointer);
                if (a.enabled)
                    glEnableVertexAttribArray(i);
                else
                    glDisableVertexAttribArray(i);
            }
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            (depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
            (blend ? glEnable : glDisable)(GL_BLEND);
            (cullFace ? glEnable : glDisable)(GL_CULL_FACE);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
            glActiveTexture(static_cast<GLenum>(activeTexture));
            glUseProgram(static_cast<GLuint>(program));
        }
    };

    GLuint m_program = 0;
    GLuint m_texture = 0;
};

// How the walked frame ends: through the Photo effect, plainly, or plainly and then the plain-GL
// pass of the Photo effect's size.
enum class Finish
{
    Photo,
    None,
    PlainPass
};

// The walked frame as the application draws it (the screen cleared, then the gameplay state's
// 3D draw between the post-effect stage's PreDraw and PostDraw), finished on the GPU so that
// the effect's extra pass is counted.
template <Finish How> void effectFrame(benchmark::State& state)
{
    FrameScene* scene = frameScene(state, true);
    if (!scene)
        return;
    PostEffects* effects = loaded().effects.get();
    if (How == Finish::Photo && (!effects->IsUsable() || !effects->GetEffectParam(PostEffects::k_photo)->GetMaterial()))
    {
        state.SkipWithError("the Photo effect has no render target or no material");
        return;
    }
    // Made once, by the first run that draws it.
    PlainPass* pass = nullptr;
    if (How == Finish::PlainPass)
    {
        static PlainPass made;
        pass = &made;
    }
    if (pass && !pass->ready())
    {
        state.SkipWithError("the plain pass's shaders do not build");
        return;
    }
    World* world = scene->FrameWorld;
    korin::video::IVideoDriver* driver = loaded().app->GetVideoDriver();
    if (How == Finish::Photo)
        effects->ActivateEffect(PostEffects::k_photo);
    else
        effects->DesactivateEffect();
    const auto draw = [&] {
        korin::os::Timer::tick();
        world->Update(33);
        world->PrepareRender();
        driver->beginScene();
        driver->clearBuffers(1 | 2);
        effects->PreDraw();
        scene->drawAll();
        effects->PostDraw();
        if (How == Finish::PlainPass)
            pass->draw();
        driver->endScene();
        glFinish();
    };
    // The effect's shaders are compiled on their first draw, which play does once.
    draw();
    for (auto _ : state)
        draw();
    effects->DesactivateEffect();
}

void BM_SampleLevelFrameWalked(benchmark::State& state) { frame<true>(state); }
void BM_SampleLevelFrameAllRegistered(benchmark::State& state) { frame<false>(state); }

BENCHMARK(BM_SampleLevelFrameWalked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleLevelFrameAllRegistered)->Unit(benchmark::kMicrosecond);

void BM_SampleLevelFramePhotoEffect(benchmark::State& state) { effectFrame<Finish::Photo>(state); }
void BM_SampleLevelFrameNoEffect(benchmark::State& state) { effectFrame<Finish::None>(state); }
void BM_SampleLevelFrameNoEffectPlainPass(benchmark::State& state) { effectFrame<Finish::PlainPass>(state); }

BENCHMARK(BM_SampleLevelFramePhotoEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleLevelFrameNoEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleLevelFrameNoEffectPlainPass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
