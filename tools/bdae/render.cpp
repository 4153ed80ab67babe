// `bdae render`: draws a resource file's scene off screen through the OpenGL ES 2 driver and
// writes the picture as PNG.

#include "tools/bdae/render.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/ILogger.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageWriterPNG.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace bdae_tool {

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

// A drawable of the picture's size on Mesa's surfaceless platform; nothing is shown.
class OffscreenContext
{
public:
    bool open(int width, int height, std::string& error)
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
    ~OffscreenContext()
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

private:
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLSurface Surface = EGL_NO_SURFACE;
    EGLContext Context = EGL_NO_CONTEXT;
};

// A device without a window around the GL driver and a scene manager.
class RenderDevice : public IDevice
{
public:
    explicit RenderDevice(const SCreationParameters& parameters) : IDevice(parameters)
    {
        // The driver's start-up report is not the tool's output.
        if (Logger)
            Logger->setLogLevel(ELL_WARNING);
        VideoDriver = video::createOpenGLES2Driver(this);
        if (VideoDriver)
            SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
    void yield() override {}
    void sleep(unsigned, bool) override {}
    void setWindowCaption(const wchar_t*) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizeAble(bool) override {}
    bool runImpl() override { return true; }
};

// Without a camera of its own, the scene is seen from above and in front of its box.
void aimDefaultCamera(scene::CSceneManager& manager, const core::aabbox3d<float>& box)
{
    const core::vector3d<float> centre = (box.MinEdge + box.MaxEdge) * 0.5f;
    const float radius = std::max(0.5f * (box.MaxEdge - box.MinEdge).getLength(), 0.5f);
    const core::vector3d<float> eye = centre + core::vector3d<float>(0.6f, 0.8f, 1.6f) * (radius * 1.5f);
    scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, eye, centre);
    camera->setFarValue(radius * 10.0f);
    manager.getRootSceneNode()->addChild(camera);
    camera->drop();
    manager.setActiveCamera(camera);
}

} // namespace

bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            long long timeMs)
{
    OffscreenContext context;
    if (!context.open(width, height, error))
        return false;
    // Files named by the scene's records are found beside it.
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    const std::string picturePath = std::filesystem::absolute(out).string();
    std::string folder = absolute.parent_path().string();
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();

    SCreationParameters parameters;
    parameters.WindowSize = core::dimension2d<int>(width, height);
    RenderDevice* device = new RenderDevice(parameters);
    bool written = false;
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::CSceneManager* manager = device->getSceneManager();
    if (!driver || !manager)
        error = "the OpenGL ES 2 driver did not start";
    else
    {
        collada::CRootSceneNode* root = nullptr;
        {
            const collada::CColladaDatabase database(absolute.string().c_str());
            root = database.isValid() ? database.constructScene(driver, timeMs >= 0) : nullptr;
        }
        if (!root)
            error = "not a resource file with a scene: " + path;
        else
        {
            manager->getRootSceneNode()->addChild(root);
            root->drop();
            scene::ISceneNode* own = manager->getSceneNodeFromType(scene::ESNT_COLLADA_CAMERA, root);
            if (auto* camera = dynamic_cast<scene::ICameraSceneNode*>(own))
                manager->setActiveCamera(camera);
            else
                aimDefaultCamera(*manager, root->getBoundingBox());
            if (scene::ICameraSceneNode* camera = manager->getActiveCamera())
                camera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
            // The animator's timeline starts at the first frame and then runs the time given.
            manager->update(0.f, false);
            if (timeMs > 0)
                manager->update(static_cast<float>(timeMs), false);
            driver->beginScene();
            driver->setClearColor(video::SColor(255, 24, 24, 32));
            driver->clearBuffers(1 | 2);
            manager->drawAll();
            driver->endScene();
            boost::intrusive_ptr<video::CImage> picture = driver->createScreenShot();
            // Encoded in memory: the engine's files all lie under the application folder.
            io::CMemoryWriteFile* encoded = new io::CMemoryWriteFile();
            video::IImageWriter* png = video::createImageWriterPNG();
            if (picture && png->writeImage(encoded, picture) && encoded->getBuffer())
            {
                std::ofstream file(picturePath, std::ios::binary);
                file.write(static_cast<const char*>(encoded->getBuffer()), encoded->getBufferSize());
                written = static_cast<bool>(file.flush());
            }
            png->drop();
            encoded->drop();
            if (!written)
                error = "cannot write " + out;
        }
    }
    device->drop();
    m_gAppPath = savedRoot;
    return written;
}

} // namespace bdae_tool
