/*
 * Runs the states that show a HUD list, load a level, stand in for a movie and preload the
 * front-end movie. They act on the process-wide application, gameplay, menu and sound objects,
 * which may be null and are tested before use. A level load advances by one LoadWorld step an
 * update until iLoadingFinished is set; from then on updates drive the menus, and the state is
 * ready either at once or when SetReady is called. The movie and preloading states keep the menu
 * overlay off while they have focus.
 */
#include "game/app/TopLevelStates.h"

#include <cstdio>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/FlashMenu.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

bool iLoadingFinished = false;

// ---------------------------------------------------------------------------------------------
// MenuState

MenuState::MenuState(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_hudListId(GetExtra()), m_hud(nullptr)
{
}

MenuState::~MenuState() { delete m_hud; }

void MenuState::FocusGain()
{
    if (m_hudListId == -1)
        return;
    delete m_hud;
    m_hud = new HUDEngine();
    if (m_hud)
        m_hud->Push(m_hudListId, 0);
}

void MenuState::FocusLost()
{
    // Clearing the pointer matters as much as the delete: the destructor and the next FocusGain
    // delete m_hud again.
    delete m_hud;
    m_hud = nullptr;
}

void MenuState::Update(int dt)
{
    if (m_hud)
        m_hud->Update(dt);
}

void MenuState::Draw2D()
{
    if (m_hud)
        m_hud->Draw(1.0f, 0);
}

bool MenuState::IsDone() const { return !m_hud || m_hud->IsEmpty(); }

// ---------------------------------------------------------------------------------------------
// LoadingState

LoadingState::LoadingState(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_finished(false), m_ready(false), m_checkedSwfId(-1)
{
}

void LoadingState::FocusGain()
{
    GameState::FocusGain();
    Gameplay* gameplay = Gameplay::s_instance;
    if (gameplay && gameplay->GetHud())
    {
        if (HUDControl* control = gameplay->GetHud()->GetLoadingControl())
            control->DeActivate();
    }
    if (Application::s_instance)
        Application::s_instance->SetLoading(true);
    // The same state object may gain focus again, so the results of an earlier load are dropped.
    // The id −1 has the menu file checked anew even when it is the one checked last time.
    m_finished = false;
    m_ready = false;
    m_checkedSwfId = -1;
    iLoadingFinished = false;
}

void LoadingState::CheckMenuFile()
{
    // LoadingStep calls this after each load step; remembering the id keeps the check to once per
    // file while the focus lasts.
    MenuManager* menus = MenuManager::s_instance;
    const int id = menus ? menus->GetCurrentSwfId() : -1;
    if (id < 0 || id == m_checkedSwfId)
        return;
    m_checkedSwfId = id;
    FlashMenu::StopOnUnreadableMenuFile(*menus, id, "in-game");
    // A movie read whole may still lack the button: the level would load and the loading screen
    // would wait for ever. Such a movie is as unusable as one cut short, and ends the run the
    // same way. Only a load that waits for the button needs it: a match map or the next section
    // starts on its own.
    Gameplay* gameplay = Gameplay::s_instance;
    int chapter = -1;
    int position = -1;
    if (gameplay)
        gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), chapter, position);
    // Must stay the opposite of the test in LoadingStep that sets m_ready. If the two differed, a
    // level could wait for a button whose presence was never checked.
    const bool waitsForButton = chapter >= 0 && !(gameplay && gameplay->GetQuitResult() == Gameplay::k_quitNextSection);
    RenderFX* fx = menus->GetRenderFX();
    if (waitsForButton && fx && fx->GetRoot() && !fx->Find(k_startButton))
    {
        std::fprintf(stderr,
                     "tarn: the in-game menu file %s cannot be used (its loading screen has no start button %s: "
                     "the level could never be started): stopping\n",
                     fx->GetFileName(), k_startButton);
        // _Exit runs no destructors or exit handlers and need not flush streams, so pending output
        // is written first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void LoadingState::Update(int dt)
{
    if (!iLoadingFinished)
    {
        // The update that completes the load returns here too; the menus are updated from the next
        // one on.
        LoadingStep();
        return;
    }
    if (MenuManager::s_instance)
        MenuManager::s_instance->Update(dt);
}

void LoadingState::LoadingStep()
{
    Gameplay* gameplay = Gameplay::s_instance;
    if (!gameplay)
    {
        // Without a gameplay state there is no world to load; the loading screen waits.
        return;
    }
    bool done = false;
    gameplay->LoadWorld(done);
    // The menu file may become current during any step, so the check follows each one, the last
    // included.
    CheckMenuFile();
    if (!done)
        return;

    m_finished = true;
    if (Application::s_instance)
        Application::s_instance->SetLoading(false);
    int chapter = -1;
    int position = -1;
    gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), chapter, position);
    if (SoundManager::s_instance)
        SoundManager::s_instance->loadSoundPool(chapter, position);

    // With chapter −1, or on the way to the next section, no button is awaited: m_ready is set and
    // the music starts here. With chapter 2 and another quit result m_ready stays false until
    // SetReady, and the HUD is told that the level may start.
    if (chapter < 0 || gameplay->GetQuitResult() == Gameplay::k_quitNextSection)
    {
        m_ready = true;
        if (gameplay->GetWorld())
            gameplay->GetWorld()->StartAmbientMusic();
    }
    else if (gameplay->GetHud())
    {
        gameplay->GetHud()->AllowStartNextLevel();
    }
    iLoadingFinished = true;
}

void LoadingState::FocusLost()
{
    // Drops queued events and known fingers, so a finger still down from the loading screen does
    // not act in the next state: its later moves and release find no touch point.
    if (Application::s_instance && Application::s_instance->GetTouchScreen())
        Application::s_instance->GetTouchScreen()->Reset();
    GameState::FocusLost();
    Gameplay* gameplay = Gameplay::s_instance;
    if (!gameplay)
        return;
    if (gameplay->GetHud())
        gameplay->GetHud()->HideLoading();
    const int result = gameplay->GetQuitResult();
    if (result == Gameplay::k_quitToMenu || result == Gameplay::k_quitLastWorld)
    {
        gameplay->UnloadWorld();
        m_finished = false;
        if (Application::s_instance)
            Application::s_instance->SetLoading(true);
        m_ready = false;
    }
}

// ---------------------------------------------------------------------------------------------
// MovieState

MovieState::MovieState(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_movieId(GetExtra()), m_elapsed(0)
{
}

void MovieState::FocusGain()
{
    m_elapsed = 0;
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(m_movieId) : nullptr;
    if (Application::s_instance)
    {
        if (name)
            Application::s_instance->GetResourcePath(name);
        else
            appLog("MovieState: movie %d is not in the resource index\n", m_movieId);
        Application::s_instance->SetDrawMenuOverlay(false);
    }
}

void MovieState::FocusLost()
{
    if (Application::s_instance)
        Application::s_instance->SetDrawMenuOverlay(true);
}

void MovieState::Update(int dt) { m_elapsed += dt; }

bool MovieState::GetClearColor(korin::video::SColor& color)
{
    color = korin::video::SColor(255, 0, 0, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// PreloadingState

PreloadingState::PreloadingState(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_elapsed(0), m_updates(0), m_finished(false)
{
}

void PreloadingState::FocusGain()
{
    GameState::FocusGain();
    m_finished = false;
    m_elapsed = 0;
    m_updates = 0;
    if (Application::s_instance)
        Application::s_instance->SetDrawMenuOverlay(false);
}

void PreloadingState::Update(int dt)
{
    // The movie is loaded in the first update after a gain of focus. m_finished is set even
    // without a menu manager, so the state does not wait for ever when there is none.
    if (m_updates == 0)
    {
        if (MenuManager* menus = MenuManager::s_instance)
        {
            menus->LoadSWF(k_frontEndSwf);
            if (RenderFX* fx = menus->GetRenderFX())
                fx->ForceTexturesToVRAM();
        }
        m_finished = true;
    }
    ++m_updates;
    m_elapsed += dt;
}

void PreloadingState::FocusLost()
{
    GameState::FocusLost();
    if (Application::s_instance)
        Application::s_instance->SetDrawMenuOverlay(true);
}

bool PreloadingState::GetClearColor(korin::video::SColor& color)
{
    color = korin::video::SColor(255, 255, 255, 255);
    return true;
}
