#pragma once
// The figure and its animation folder in an application folder of its own (the data test's
// folder: the process works in it, the resource index is read from it), with a device whose
// scene manager is the game's, on the null driver unless a test gives another driver. The
// application's texture settings are those of the driver it stands for.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CResFileManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CNullDriver.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "tests/game/app/data/DataFixture.h"
#include "tools/writers/FigureWriter.h"

namespace tarn {
namespace test {

class WorldDevice : public HeadlessDevice
{
public:
    typedef korin::video::IVideoDriver* (*DriverMaker)(korin::IDevice*);

    // Without a maker the device makes the null driver.
    explicit WorldDevice(DriverMaker makeDriver = nullptr)
    {
        VideoDriver = makeDriver ? makeDriver(this) : korin::video::createNullDriver(this);
        // As the device's own set-up does: built-in materials come from the engine's files.
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&korin::collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

class WorldApplication : public DataApplication
{
public:
    // The quality settings the application takes from its driver at start-up.
    void useDriverSettings(bool programmable)
    {
        m_textureFilter = programmable ? 5 : 3;
        m_textureLodBias = programmable ? 0.0f : -0.5f;
    }
};

class WorldFixture : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        App.reset();
        App = std::make_unique<WorldApplication>();
        static_cast<WorldApplication&>(*App).useDriverSettings(true);
        Ids = bdae::writeFigureFolder(Folder.path(), Index);
        installIndex(Index);
    }

    void TearDown() override
    {
        Objects.clear();
        SceneAnimationSet::ClearAnimationSets();
        SceneObject::DiscardGlowMaterial();
        if (Device)
        {
            Device->getResFileManager()->ResFactory = SavedResFactory;
            Device->drop();
            Device = nullptr;
        }
        DataFolderTest::TearDown();
    }

    void startDevice(WorldDevice::DriverMaker makeDriver = nullptr)
    {
        Device = new WorldDevice(makeDriver);
        SavedResFactory = Device->getResFileManager()->ResFactory;
        Device->getResFileManager()->ResFactory = &CustomResFactory::factory;
    }

    CustomSceneManager* scene() const { return static_cast<CustomSceneManager*>(Device->getSceneManager()); }

    SceneObject* make(int id, bool withAnimation = false)
    {
        Objects.push_back(std::make_unique<SceneObject>(id, withAnimation));
        return Objects.back().get();
    }

    // A figure whose animations are loaded and compiled, its trees built.
    SceneObject* animatedFigure(bool mixed = true, bool transitions = true)
    {
        SceneObject* figure = make(Ids.figure);
        Walk = figure->FindAndLoadAnim(Ids.walk);
        Turn = figure->FindAndLoadAnim(Ids.turn);
        Idle = figure->FindAndLoadAnim(Ids.idle);
        SceneAnimationSet::CompileAnimationSets();
        figure->InitAnimators(mixed, transitions);
        return figure;
    }

    // The scene's active camera at `position` looking at `target`, under a rig node of its
    // own as the game's cameras are (a camera right under the root makes the game's scene
    // manager walk the whole tree besides its own walk, drawing everything twice).
    korin::scene::ICameraSceneNode* camera(const korin::core::vector3d<float>& position,
                                           const korin::core::vector3d<float>& target)
    {
        auto* rig = new korin::scene::CEmptySceneNode();
        scene()->getRootSceneNode()->addChild(rig);
        rig->drop();
        auto* node = new korin::scene::CCameraSceneNode(-1, position, target);
        rig->addChild(node);
        node->drop();
        rig->updateAbsolutePosition(false);
        node->updateAbsolutePosition(false);
        scene()->setActiveCamera(node);
        return node;
    }

    ResArrayWriter Index;
    bdae::FigureIds Ids;
    WorldDevice* Device = nullptr;
    std::vector<std::unique_ptr<SceneObject>> Objects;
    int Walk = -1, Turn = -1, Idle = -1;

private:
    korin::collada::CResFactory* SavedResFactory = nullptr;
};

} // namespace test
} // namespace tarn
