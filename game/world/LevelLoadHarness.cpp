#include "game/world/LevelLoadHarness.h"

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaEffectProvider.h"
#include "engine/collada/CResFileManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

namespace {

// A device without a window on the null driver, with the game's scene manager.
class NullLevelDevice : public korin::IDevice
{
public:
    NullLevelDevice() : IDevice(korin::SCreationParameters())
    {
        VideoDriver = korin::video::createNullDriver(this);
        // As the device's own set-up does: built-in materials come from the engine's files.
        if (VideoDriver && VideoDriver->getMaterialRendererManager())
            VideoDriver->getMaterialRendererManager()->setEffectProvider(&korin::collada::CColladaEffectProvider::Instance);
        if (VideoDriver)
            SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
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

// The application object of a load without the game: no top-level state.
class LevelApplication : public Application
{
public:
    GameState* GetCurrentState() override { return nullptr; }
};

} // namespace

korin::IDevice* LevelLoadHarness::CreateNullDevice() { return new NullLevelDevice(); }

LevelLoadHarness::LevelLoadHarness(const char* folder)
{
    if (!Application::s_instance)
    {
        if (!folder || !*folder)
        {
            m_error = "no application runs and no application folder was given";
            return;
        }
        // The engine and the resource index read files under the application folder.
        m_folder = folder;
        m_savedAppPath = m_gAppPath;
        m_gAppPath = m_folder.data();
        m_ownApplication = new LevelApplication();
        // The application releases the device when it goes.
        m_ownApplication->Init(CreateNullDevice());
        if (!FileManager::s_mgr)
        {
            FileManager::Init();
            m_ownIndex = true;
        }
        if (!g_constants)
        {
            LoadConstants();
            m_ownConstants = true;
        }
    }
    m_device = Application::s_instance->GetDevice();
    m_scene = m_device ? dynamic_cast<CustomSceneManager*>(m_device->getSceneManager()) : nullptr;
    if (!m_scene)
    {
        m_error = "the application has no device with the game's scene manager";
        return;
    }
    // Textures of resource files follow the game's names and sampling settings.
    if (korin::collada::CResFileManager* files = m_device->getResFileManager())
        files->ResFactory = &CustomResFactory::factory;
}

LevelLoadHarness::~LevelLoadHarness()
{
    Unload();
    if (!m_ownApplication)
        return;
    SceneObject::DiscardGlowMaterial();
    if (m_ownIndex)
        FileManager::Destroy();
    if (m_ownConstants)
        FreeConstants();
    delete m_ownApplication;
    m_gAppPath = m_savedAppPath;
}

World* LevelLoadHarness::GetWorld() const { return m_gameplay ? m_gameplay->GetWorld() : nullptr; }

bool LevelLoadHarness::RunStep(int step, int worldId)
{
    if (!IsReady() || step != m_nextStep || step < 0 || step >= k_loadSteps)
        return false;
    if (step == 0)
    {
        // A gameplay state outside the top-level automat, as the doubles use it; one kept from
        // the level before loads the next, as in the game.
        if (!m_gameplay)
            m_gameplay = new Gameplay();
        m_gameplay->SetWorldToLoad(worldId);
        m_done = false;
    }
    m_gameplay->LoadWorld(m_done);
    ++m_nextStep;
    return true;
}

bool LevelLoadHarness::Load(int worldId)
{
    if (!IsReady())
        return false;
    if (m_nextStep > 0)
        Unload();
    for (int step = 0; step < k_loadSteps; ++step)
        RunStep(step, worldId);
    return m_done;
}

void LevelLoadHarness::Update(int dt, int times)
{
    World* world = GetWorld();
    for (int i = 0; world && i < times; ++i)
        world->Update(dt);
}

void LevelLoadHarness::Unload()
{
    if (m_gameplay)
    {
        m_gameplay->SetQuitResult(Gameplay::k_quitToMenu);
        m_gameplay->UnloadWorld();
    }
    delete m_gameplay;
    m_gameplay = nullptr;
    m_nextStep = 0;
    m_done = false;
}

void LevelLoadHarness::UnloadForNextLevel()
{
    if (!m_gameplay)
        return;
    m_gameplay->SetQuitResult(Gameplay::k_quitRestart);
    m_gameplay->UnloadWorld();
    m_nextStep = 0;
    m_done = false;
}
