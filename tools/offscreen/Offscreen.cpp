#include "tools/offscreen/Offscreen.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include "base/ReplaceFile.h"
#include "engine/ILogger.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageWriterPNG.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace tarn::tools {

namespace {

using namespace korin;

// Mesa's driver modules stay loaded to the end of the process: unloaded at display
// termination, they would leave their compiler state unreachable for the leak checker of a
// sanitizer build to report against no module.
void keepDriverModules()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            if (info->dlpi_name && (std::strstr(info->dlpi_name, "_dri.so") || std::strstr(info->dlpi_name, "gallium")))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

bool OffscreenContext::open(int width, int height, std::string& error)
{
    setenv("EGL_PLATFORM", "surfaceless", 0);
    Display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (Display == EGL_NO_DISPLAY || !eglInitialize(Display, nullptr, nullptr))
    {
        Display = EGL_NO_DISPLAY;
        error = "no EGL display for drawing off screen";
        return false;
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    if (!eglChooseConfig(Display, wanted, &config, 1, &count) || count != 1 ||
        (Surface = eglCreatePbufferSurface(Display, config, size)) == EGL_NO_SURFACE ||
        !eglBindAPI(EGL_OPENGL_ES_API) ||
        (Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, version)) == EGL_NO_CONTEXT ||
        !eglMakeCurrent(Display, Surface, Surface, Context))
    {
        error = "no OpenGL ES 2 context of that size";
        return false;
    }
    keepDriverModules();
    return true;
}

OffscreenContext::~OffscreenContext()
{
    if (Display == EGL_NO_DISPLAY)
        return;
    eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (Context != EGL_NO_CONTEXT)
        eglDestroyContext(Display, Context);
    if (Surface != EGL_NO_SURFACE)
        eglDestroySurface(Display, Surface);
    eglTerminate(Display);
}

RenderDevice::RenderDevice(const SCreationParameters& parameters) : IDevice(parameters)
{
    if (Logger)
        Logger->setLogLevel(ELL_WARNING);
    VideoDriver = video::createOpenGLES2Driver(this);
    if (VideoDriver)
        SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
}

bool writeScreenshot(video::IVideoDriver* driver, const std::string& path, std::string& why)
{
    why.clear();
    boost::intrusive_ptr<video::CImage> picture = driver ? driver->createScreenShot() : nullptr;
    // Encoded in memory: the engine's files all lie under the application folder.
    io::CMemoryWriteFile* encoded = new io::CMemoryWriteFile();
    video::IImageWriter* png = video::createImageWriterPNG();
    bool written = false;
    if (!picture)
        why = "the driver gave no picture of the frame";
    else if (!png->writeImage(encoded, picture) || !encoded->getBuffer())
        why = "the picture could not be encoded as PNG";
    else
    {
        // Replaced only once written whole: a full disk leaves no cut picture behind.
        char line[512] = {};
        written = ReplaceFileWhole(path.c_str(), encoded->getBuffer(), encoded->getBufferSize(), line, sizeof(line));
        if (!written)
        {
            // The line names the step and the temporary file; the cause is what follows its last
            // ": " ("No such file or directory", "its folder is read-only (…)").
            const std::string text = line;
            const std::size_t colon = text.rfind(": ");
            why = colon == std::string::npos ? text : text.substr(colon + 2);
        }
    }
    png->drop();
    encoded->drop();
    return written;
}

} // namespace tarn::tools
