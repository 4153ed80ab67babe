// Headless frames as the game presents them: the 1024×600 pbuffer that stands in for the window,
// each frame cleared, drawn from client-side vertex arrays and refreshing a texture,
// then presented through the platform's eglSwapBuffers; against the same frames presented with
// EGL's own swap, which does nothing for a pbuffer. Each run reports the process's peak resident
// memory after it ("peak_MB"): in the optimised build (scripts/bench) the platform's frames stay
// flat from 300 to 6,000 frames, where the plain swap lets the driver's queue grow (the
// sanitizers' own bookkeeping grows in their builds).

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/egl.h"
#include "platform/screen.h"

namespace
{

constexpr int kTriangles = 1000;
constexpr int kTextureSide = 256;

// The process's peak resident memory (VmHWM), in MB; 0 when unknown.
double peakResidentMB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = std::atol(line + 6);
    std::fclose(status);
    return static_cast<double>(kilobytes) / 1024.0;
}

// The headless display and the window's pbuffer, made once as the game's screen makes them.
struct Frames
{
    Frames()
    {
        display = platform::eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
            return;
        const EGLint wanted[] = {EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8, EGL_BLUE_SIZE,       8,
                                 EGL_ALPHA_SIZE,   8, EGL_DEPTH_SIZE,     24, EGL_STENCIL_SIZE,    8,
                                 EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                 EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (eglChooseConfig(display, wanted, &config, 1, &count) != EGL_TRUE || count < 1)
            return;
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
        if (screen_create_context(&screenContext, 0) != 0 || screen_create_window(&window, screenContext) != 0)
            return;
        surface = platform::eglCreateWindowSurface(display, config, window, nullptr);
        if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE ||
            eglMakeCurrent(display, surface, surface, context) != EGL_TRUE)
            return;

        const char* vertexSource = "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
        const char* fragmentSource = "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.8); }\n";
        program = glCreateProgram();
        for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertexSource},
                                           std::pair{GL_FRAGMENT_SHADER, fragmentSource}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "position");
        glLinkProgram(program);
        glUseProgram(program);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

        // Small triangles along the diagonal.
        for (int i = 0; i < kTriangles; ++i)
        {
            const float at = -0.9f + 1.8f * static_cast<float>(i) / kTriangles;
            const float corners[] = {at, at, 0, 1, at + 0.01f, at, 0, 1, at, at + 0.01f, 0, 1};
            vertices.insert(vertices.end(), corners, corners + 12);
        }
        pixels.assign(static_cast<std::size_t>(kTextureSide) * kTextureSide * 4, 128);
        ready = true;
    }

    ~Frames()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        if (window)
            screen_destroy_window(window);
        if (screenContext)
            screen_destroy_context(screenContext);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
    }

    // One frame as the game draws it: clear, geometry from client memory, a texture upload
    // (as a glyph or picture cache is refreshed for a later frame).
    void draw()
    {
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, vertices.data());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    }

    bool ready = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    screen_context_t screenContext = nullptr;
    screen_window_t window = nullptr;
    GLuint program = 0;
    GLuint texture = 0;
    std::vector<float> vertices;
    std::vector<unsigned char> pixels;
};

Frames& frames()
{
    static Frames instance;
    return instance;
}

// state.range(0) frames in one iteration, each presented by `present`.
template <EGLBoolean (*present)(EGLDisplay, EGLSurface)>
void runFrames(benchmark::State& state)
{
    Frames& f = frames();
    if (!f.ready)
    {
        state.SkipWithError("no headless EGL surface");
        return;
    }
    for (auto _ : state)
    {
        for (std::int64_t frame = 0; frame < state.range(0); ++frame)
        {
            f.draw();
            present(f.display, f.surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peakResidentMB();
}

void BM_HeadlessPresentedFrames(benchmark::State& state) { runFrames<platform::eglSwapBuffers>(state); }
void BM_PlainSwapFrames(benchmark::State& state) { runFrames<::eglSwapBuffers>(state); }

// The platform's frames first: the peak after them is theirs alone.
BENCHMARK(BM_HeadlessPresentedFrames)->Arg(300)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSwapFrames)->Arg(300)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
