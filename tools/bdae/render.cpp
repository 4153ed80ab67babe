// `bdae render`: draws a resource file's scene off screen through the OpenGL ES 2 driver and
// writes the picture as PNG.

#include "tools/bdae/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "tools/offscreen/Offscreen.h"

namespace bdae_tool {

namespace {

using namespace korin;

// One frame at 30 frames per second.
constexpr long long FrameStepMs = 33;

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
    tarn::tools::OffscreenContext context;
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
    tarn::tools::RenderDevice* device = new tarn::tools::RenderDevice(parameters);
    bool written = false;
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::CSceneManager* manager = device->getSceneManager();
    if (!driver || !manager)
        error = "the OpenGL ES 2 driver did not start";
    else
    {
        collada::CRootSceneNode* root = nullptr;
        bool scene = false;
        {
            const collada::CColladaDatabase database(absolute.string().c_str());
            // Without a visual scene the picture would be the clear colour alone.
            scene = database.isValid() && database.getVisualScene(0);
            root = scene ? database.constructScene(driver, timeMs >= 0) : nullptr;
            if (database.isValid() && !scene)
                error = "the file has no visual scene: nothing to draw";
        }
        if (!root)
        {
            if (error.empty())
                error = "not a resource file with a scene: " + path;
        }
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
            // The animator's timeline starts at the first frame and then runs the time given in
            // the game's frame steps, so that particles are born over time and not all at once.
            manager->update(0.f, false);
            for (long long done = 0; done < timeMs;)
            {
                const long long step = std::min<long long>(FrameStepMs, timeMs - done);
                manager->update(static_cast<float>(step), false);
                done += step;
            }
            driver->beginScene();
            driver->setClearColor(video::SColor(255, 24, 24, 32));
            driver->clearBuffers(1 | 2);
            manager->drawAll();
            driver->endScene();
            written = tarn::tools::writeScreenshot(driver, picturePath);
            if (!written)
                error = "cannot write " + out;
        }
    }
    device->drop();
    m_gAppPath = savedRoot;
    return written;
}

} // namespace bdae_tool
