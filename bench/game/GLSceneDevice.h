#pragma once
// What the level benchmarks that draw on OpenGL ES 2 share: a device without a window on the GL
// driver with a scene manager of the game's kind, and the application object of a load without
// the game's states.

#include "engine/collada/CColladaEffectProvider.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/app/Application.h"
#include "tests/support/HeadlessDevice.h"

namespace tarn {
namespace bench {

// `Scene` is the game's scene manager or one derived from it.
template <class Scene>
class GLSceneDevice : public tarn::test::HeadlessDevice
{
public:
    GLSceneDevice()
    {
        VideoDriver = korin::video::createOpenGLES2Driver(this);
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&korin::collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new Scene(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

class StatelessApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

} // namespace bench
} // namespace tarn
