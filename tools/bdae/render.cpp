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
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/IEventReceiver.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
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

// Keeps the engine's log off the tool's output; its error lines while the scene is built and
// drawn (a texture file it cannot find) are kept, each once.
class ErrorLog : public IEventReceiver
{
public:
    bool onEvent(const SEvent& event) override
    {
        if (event.EventType == EET_LOG_TEXT_EVENT && event.LogEvent.Text && event.LogEvent.Level == ELL_ERROR &&
            std::find(Lines.begin(), Lines.end(), event.LogEvent.Text) == Lines.end())
            Lines.emplace_back(event.LogEvent.Text);
        return event.EventType == EET_LOG_TEXT_EVENT;
    }
    std::vector<std::string> Lines;
};

// The shader files the file's own effects name that the file system cannot open, each once.
// The engine draws a pass without its shader quietly; the records are checked before they are
// read, as the engine does.
void findMissingShaders(const collada::CColladaDatabase& database, io::IFileSystem& files,
                        std::vector<std::string>& missing)
{
    const collada::SCollada* root = database.getRoot();
    const collada::CResFile* file = database.getResFile();
    if (!root || !file)
        return;
    const collada::RecordCheck check(file->getLoaded());
    if (!check.library(root->Effects))
        return;
    for (const collada::SEffect& effect : root->Effects)
    {
        if (!check.library(effect.TechniquesGLES2))
            continue;
        for (const auto& technique : effect.TechniquesGLES2)
        {
            if (technique.PassCount <= 0 ||
                !check.at(technique.Passes, std::uint64_t(technique.PassCount) * sizeof(collada::SPassGLES2)))
                continue;
            for (int i = 0; i < technique.PassCount; ++i)
                for (const collada::Text* name : {&technique.Passes.get()[i].VertexShader,
                                                  &technique.Passes.get()[i].FragmentShader})
                {
                    if (!name->Value || !check.text(*name))
                        continue;
                    const std::string shader = std::string("shader ") + name->get() + " is missing";
                    if (std::find(missing.begin(), missing.end(), shader) != missing.end())
                        continue;
                    if (io::IReadFile* opened = files.createAndOpenFile(name->get()))
                        opened->drop();
                    else
                        missing.push_back(shader);
                }
        }
    }
}

} // namespace

std::string applicationFolder(const std::string& path)
{
    const std::filesystem::path own = std::filesystem::absolute(path).parent_path();
    std::error_code error;
    for (std::filesystem::path folder = own; !folder.empty(); folder = folder.parent_path())
    {
        if (std::filesystem::exists(folder / "glsl.config", error) ||
            std::filesystem::is_directory(folder / "shaders", error))
            return folder.string();
        if (folder == folder.parent_path())
            break;
    }
    return own.string();
}

bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            std::vector<std::string>& problems, long long timeMs)
{
    tarn::tools::OffscreenContext context;
    if (!context.open(width, height, error))
        return false;
    // Files named by the scene's records are found under the application folder, as the game
    // finds them.
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    const std::string picturePath = std::filesystem::absolute(out).string();
    std::string folder = applicationFolder(path);
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();

    ErrorLog log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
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
            if (root && device->getFileSystem())
                findMissingShaders(database, *device->getFileSystem(), problems);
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
            std::string why;
            written = tarn::tools::writeScreenshot(driver, picturePath, why);
            if (!written)
                error = "cannot write " + out + ": " + why;
            for (const std::string& line : log.Lines)
                problems.push_back(line);
        }
    }
    device->drop();
    m_gAppPath = savedRoot;
    return written;
}

} // namespace bdae_tool
