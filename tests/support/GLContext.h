#pragma once
// One real headless GL context for the tests that draw: EGL on Mesa's surfaceless platform with
// a pbuffer as the drawable, made current on the calling thread while the object lives. Pixels
// are read back as RGBA rows, row 0 at the bottom as GL counts them.

#include <EGL/egl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

class GLContext
{
public:
    GLContext() = default;
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Opens the display, a pbuffer of the size and an OpenGL ES 2 context (the driver may hand
    // out a newer one) and makes them current. False with the reason when this machine has no
    // such context; tests skip then.
    bool open(int width = 64, int height = 64);
    void close();
    bool isOpen() const { return Context != EGL_NO_CONTEXT; }
    const std::string& failure() const { return Failure; }

    int width() const { return Width; }
    int height() const { return Height; }

    // RGBA bytes of the rectangle, rows bottom-up; empty when the read fails.
    std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) const;
    // The pixel at (x, y) as 0xAABBGGRR (red in the low byte); 0 when the read fails.
    std::uint32_t pixel(int x, int y) const;

    EGLDisplay display() const { return Display; }
    EGLSurface surface() const { return Surface; }
    EGLContext context() const { return Context; }

private:
    bool fail(const char* why);

    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLSurface Surface = EGL_NO_SURFACE;
    EGLContext Context = EGL_NO_CONTEXT;
    int Width = 0;
    int Height = 0;
    std::string Failure;
};

} // namespace tarn::test
