// The level load, one step per frame so that the loading screen keeps moving, and the unload.

#include "game/world/Gameplay.h"

#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/ASprite.h"
#include "game/ui/Hud.h"
#include "game/world/Objective.h"
#include "game/world/PostEffects.h"
#include "game/world/World.h"

namespace
{
// The HUD's sprite sheet, loaded before the world so that its upload does not wait.
constexpr int k_hudSpriteTexture = 34;

// Sounds of a match, loaded once its world is built.
constexpr int k_matchSounds[] = {4690, 4689, 4688, 4695, 4686, 4687, 4685, 4681, 4682, 4683, 4684,
                                 4680, 4693, 4694, 4692, 4670, 4671, 4669, 4676, 4677, 4678, 4679,
                                 4674, 4675, 4673, 4672, 4778, 4758, 4759, 4760, 4761};

enum
{
    k_phaseDescriptor = 0,
    k_phaseSprites = 1,
    k_phaseWorld = 2,
    k_phaseFinish = 3
};
} // namespace

Hud* Gameplay::CreateHud() { return new Hud(); }

World* Gameplay::CreateWorld() { return new World(); }

WorldSynchronizer* Gameplay::CreateWorldSynchronizer() { return new WorldSynchronizer(m_world); }

void Gameplay::LoadWorld(bool& done)
{
    done = false;
    // A multiplayer peer loads the match world, whatever was selected before.
    if (Application::s_instance && Application::s_instance->IsNetConnected() && GameSettings::GetInstance())
    {
        const int matchWorld = GameSettings::GetInstance()->Multiplayer().GetWorldId();
        if (matchWorld >= 0)
        {
            m_worldToLoad = matchWorld;
            m_continue = false;
        }
    }

    switch (iLoadingCounter)
    {
    case k_phaseDescriptor:
        LoadPhase0();
        iLoadingCounter = k_phaseSprites;
        break;
    case k_phaseSprites:
        LoadPhase1();
        iLoadingCounter = k_phaseWorld;
        iInitworldCounter = 0;
        break;
    case k_phaseWorld:
        LoadPhase2();
        if (iInitworldCounter >= k_worldLoadCalls)
            iLoadingCounter = k_phaseFinish;
        break;
    case k_phaseFinish:
        LoadPhase3();
        // The counters keep their end values until the unload; a further call reports done
        // again without repeating the step.
        iLoadingCounter = k_phaseFinish + 1;
        done = true;
        break;
    default:
        done = true;
        break;
    }
}

void Gameplay::LoadPhase0()
{
    m_errorShown = false;
    m_holdMultiplayerLoadout = false;
    korin::video::IVideoDriver* driver = VideoDriver();
    if (driver)
        driver->removeUnused();

    delete m_descriptor;
    m_descriptor = m_worldToLoad >= 0 ? new WorldDescriptor(m_worldToLoad) : new WorldDescriptor();
    if (m_worldToLoad < 0)
        appDebugLog("Gameplay: no world to load; the level is empty\n");
    m_briefingSound = m_descriptor->briefingSound;
    SetBriefingBackground(m_descriptor->briefingBackground);

    const bool multiplayer = m_descriptor->multiplayer != 0;
    if (m_hud)
        m_hud->HideAllMessages();
    else
        m_hud = CreateHud();
    m_hud->LoadBeforeWorld(multiplayer);
    // An empty list too: a HUD kept from the last level must not show that level's objectives.
    int noObjective = 0;
    int objectiveCount = m_descriptor->missionObjectives.items ? m_descriptor->missionObjectives.count : 0;
    m_hud->SetMissionObjectives(m_descriptor->missionObjectives.items ? m_descriptor->missionObjectives.items
                                                                      : &noObjective,
                                objectiveCount);

    if (!multiplayer)
    {
        int chapter = -1;
        int position = -1;
        GetIndexesForWorld(m_worldToLoad, chapter, position);
        if (GameSettings* settings = GameSettings::GetInstance())
            settings->UpdateSavedContext(chapter, position);
        SetLocationInfos();
    }

    if (m_quitResult == k_quitNextSection)
        PushLoadingSectionScreen();
    else
        PushLoadingScreen();

    if (Application::s_instance)
        Application::s_instance->ResetTiming();
    Application::LoadingRefreshCallback();
}

void Gameplay::LoadPhase1()
{
    korin::video::IVideoDriver* driver = VideoDriver();
    if (!driver)
        return;
    korin::video::SScopedDriverOption upload(driver, korin::video::EVDO_TEXTURE_UPLOAD, false);
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(k_hudSpriteTexture) : nullptr;
    if (name && driver->getTextureManager())
        driver->getTextureManager()->getTexture(name, nullptr);
    if (!ASprite::s_renderer)
        new ASprite::Renderer(k_hudSpriteTexture, driver);
}

void Gameplay::LoadPhase2()
{
    if (iInitworldCounter == 0)
    {
        delete m_world;
        m_world = CreateWorld();
    }
    else if (m_world && m_descriptor)
    {
        m_world->InitWorldStep(iInitworldCounter, *m_descriptor, m_continue);
    }
    ++iInitworldCounter;
}

void Gameplay::LoadPhase3()
{
    m_postEffects = PostEffects::s_instance;
    m_postEffectControl.SetPostEffects(m_postEffects);
    if (m_hud && m_world)
        m_hud->LoadAfterWorld(*m_world);
    m_continue = false;

    delete m_objectives;
    m_objectives = m_world ? new ObjectiveEngine(*m_world) : new ObjectiveEngine();
    if (m_descriptor && m_descriptor->objectivesResource > 0)
        m_objectives->LoadObjectives(m_descriptor->objectivesResource);
    const int pendingObjective = m_world ? m_world->GetPendingObjectiveIndex() : -1;
    if (pendingObjective >= 0)
    {
        m_objectives->ResetToCheckPoint(pendingObjective);
        if (m_hud)
            m_hud->InitMissionObjectiveDisplay(pendingObjective);
    }

    // A new section is saved as its first checkpoint at once, whatever the save cool-down.
    if (m_quitResult == k_quitNextSection && m_world)
        m_world->SaveCheckPointFile(false, nullptr, true);
    const bool multiplayer = m_world && m_world->IsMultiplayerWorld();
    delete m_descriptor;
    m_descriptor = nullptr;
    m_bombBeepTimer = -1;

    if (multiplayer)
    {
        if (SoundManager* sound = SoundManager::s_instance)
            for (int id : k_matchSounds)
                sound->LoadSound(id);
        delete m_synchronizer;
        m_synchronizer = CreateWorldSynchronizer();
        if (m_synchronizer)
            m_synchronizer->Init();
    }
}

void Gameplay::UnloadWorld()
{
    iLoadingCounter = 0;
    iInitworldCounter = 0;
    if (SoundManager* sound = SoundManager::s_instance)
    {
        sound->StopAllSounds(-1, true);
        sound->ReleaseLvlSounds();
    }
    m_introMenu = nullptr;
    delete m_objectives;
    m_objectives = nullptr;
    delete m_synchronizer;
    m_synchronizer = nullptr;
    // A HUD kept for the next world or a restart must not keep the reticle on a weapon of this
    // one.
    if (m_hud)
        m_hud->ClearAttachedWeapon();
    delete m_world;
    m_world = nullptr;
    // An abandoned load still holds its descriptor.
    delete m_descriptor;
    m_descriptor = nullptr;
    // Only forgotten: the object is the application's and may be gone already.
    m_postEffects = nullptr;
    m_postEffectControl.SetPostEffects(nullptr);
    if (m_quitResult != k_quitNextWorld && m_quitResult != k_quitNextSection && m_quitResult != k_quitRestart)
    {
        delete m_hud;
        m_hud = nullptr;
    }
}
