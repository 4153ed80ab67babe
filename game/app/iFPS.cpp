/*
 * Runs the game as a state automat: Init builds the managers through a replaceable table of
 * functions and loads the automat, but leaves entering it to the first _Update. Each frame then
 * updates the base application before the automat, while drawing goes to the current GameState.
 * The automat gets this object as its owner; the SA_ methods make its records and states, answer
 * its conditions and pass focus and updates on. They depend on the constants table, which must be
 * loaded first.
 */
#include "game/app/iFPS.h"

#include <cstdio>

#include "engine/IDevice.h"
#include "engine/collada/CResFileManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSounds.h"
#include "game/app/GameSettings.h"
#include "game/app/GameState.h"
#include "game/app/TopLevelStates.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/MenuManager.h"
#include "game/ui/RenderFX.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/PostEffects.h"

namespace
{

// The enumerators are indexes, not the numbers found in the data: k_stateMenu stands for whatever
// GetConstant(59, 18) returns. That is known only at run time, so the tests below are if chains,
// not switches.
int S(int n) { return GetConstant(59, n); }
int Q(int n) { return GetConstant(56, n); }

// These wrappers give each service a plain function address; a constructor has none to put in the
// table.
void loadConstantsFromFolder() { LoadConstants(); }
void initResourceIndex() { FileManager::Init(); }
bool loadGameSettings() { return GameSettings::GetInstance()->LoadSettings(); }
MenuManager* createGameMenuManager() { return new MenuManager(); }
void loadTopLevelAutomat(StateAutomat& automat, int resId) { automat.Load(resId); }
MerlinManager* createGameOnlineManager() { return new MerlinManager(); }
PostEffects* createGamePostEffects(CustomSceneManager* sceneManager) { return new PostEffects(sceneManager); }

} // namespace

// Filled by position, so the entries must keep the order of the fields in Services.
const iFPS::Services iFPS::kGameServices = {&loadConstantsFromFolder, &initResourceIndex,     &createGameSoundManager,
                                            &loadGameSettings,        &createGameMenuManager, &loadTopLevelAutomat,
                                            &createGameOnlineManager, &createGamePostEffects};
iFPS::Services iFPS::s_services = iFPS::kGameServices;

iFPS::iFPS() : m_automat(nullptr), m_firstUpdate(true) {}

// The automat exits while this object is still an iFPS, so calls back to its owner reach the
// overrides here, and while the menu, sound and file managers still exist. The static pointers
// outlive the object and are cleared because a later Init makes a menu or online manager only when
// it finds null.
iFPS::~iFPS()
{
    delete PostEffects::s_instance;
    PostEffects::s_instance = nullptr;
    if (m_automat)
    {
        m_automat->Exit();
        delete m_automat;
        m_automat = nullptr;
    }
    delete MenuManager::s_instance;
    MenuManager::s_instance = nullptr;
    RenderFX::Finalize();
    delete SoundManager::s_instance;
    SoundManager::s_instance = nullptr;
    // Quit normally deletes it; an application deleted without Quit must not leave it behind.
    delete MerlinManager::Singleton;
    MerlinManager::Singleton = nullptr;
    FileManager::Destroy();
    FreeConstants();
}

void iFPS::Init(korin::IDevice* device)
{
    Application::Init(device);
    // Constants come first because state types and conditions are looked up in them; the file
    // manager precedes the automat, which is loaded by resource number.
    s_services.loadConstants();
    s_services.initFileManager();
    s_services.createSoundManager();
    s_services.loadSettings();
    SetGyroscopeEnabled(true);
    if (!MenuManager::s_instance)
        MenuManager::s_instance = s_services.createMenuManager();
    // The menu manager starts the SWF player with each menu movie it loads (glyph caches by
    // language) and stops it when the movie goes.

    delete m_automat;
    m_automat = new StateAutomat(*this, nullptr);
    if (m_automat)
        s_services.loadAutomat(*m_automat, k_automatResource);
    // Without a first state there is nothing to enter: the game would run frames that show
    // nothing, for ever in a window.
    if (!m_automat || !m_automat->GetState(0))
        ReportMissingAutomat();

    if (!MerlinManager::Singleton)
        MerlinManager::Singleton = s_services.createOnlineManager();

    // Textures of resource files follow the game's names and sampling settings.
    if (korin::collada::CResFileManager::Inst)
        korin::collada::CResFileManager::Inst->ResFactory = &CustomResFactory::factory;

    // The returned pointer is not kept: this guard and the destructor look only at
    // PostEffects::s_instance. Without a device, or with a scene manager of another class, the
    // service is still called, with null.
    if (m_postEffects && !PostEffects::s_instance)
    {
        CustomSceneManager* scene = device ? dynamic_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
        s_services.createPostEffects(scene);
    }

    ParseArguments(m_argc, m_argv);
}

void iFPS::ParseArguments(int, char**) {}

// Init carries on after this call; the failure is left in m_startupFailed. If the index has no
// name for the resource, the message blames Res.array; otherwise it blames the named automat file.
void iFPS::ReportMissingAutomat()
{
    m_startupFailed = true;
    const char* stored = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(k_automatResource) : nullptr;
    if (!stored || !*stored)
    {
        std::fprintf(stderr,
                     "tarn: the resource index %s does not name the top-level state automat (resource %d): the "
                     "file is missing or damaged\n",
                     GetResourcePath("data/Res.array"), k_automatResource);
        return;
    }
    std::fprintf(stderr,
                 "tarn: the top-level state automat %s (resource %d) has no states: the file is missing or "
                 "damaged\n",
                 GetResourcePath(stored), k_automatResource);
}

void iFPS::Quit()
{
    Application::Quit();
    // With the pointer cleared afterwards, the delete in the destructor does nothing.
    delete MerlinManager::Singleton;
    MerlinManager::Singleton = nullptr;
}

void iFPS::_Update(int dt)
{
    // Entered on the first frame only (after the intro), not in Init.
    if (m_firstUpdate)
    {
        // Cleared before Enter, so entry is tried once, and an automat entered earlier is not
        // entered again. This precedes both updates, so the automat's first Update here follows
        // its entry.
        m_firstUpdate = false;
        if (m_automat && !m_automat->IsEntered())
            m_automat->Enter();
    }
    Application::_Update(dt);
    if (m_automat)
        m_automat->Update(dt);
}

void iFPS::_Draw(int dt)
{
    if (GameState* state = GetCurrentState())
        state->PrepareRender();
    Application::_Draw(dt);
}

void iFPS::Draw3D()
{
    if (GameState* state = GetCurrentState())
        state->Draw3D();
}

void iFPS::Draw2D()
{
    if (GameState* state = GetCurrentState())
        state->Draw2D();
}

bool iFPS::ShouldRender()
{
    GameState* state = GetCurrentState();
    return state ? state->ShouldRender() : true;
}

bool iFPS::GetClearColor(korin::video::SColor& color)
{
    // The base application's colour wins; the state is asked only when the base gives none.
    if (Application::GetClearColor(color))
        return true;
    GameState* state = GetCurrentState();
    return state ? state->GetClearColor(color) : false;
}

GameState* iFPS::GetCurrentState()
{
    // Null when there is no automat, no current state, or one that is not a GameState, so callers
    // must test the result.
    return m_automat ? dynamic_cast<GameState*>(m_automat->GetCurrentState()) : nullptr;
}

// Returns a new record that is not kept here, or null for an unknown type. SA_CreateState builds
// the state from such a record, so a new state type has to be added to both methods, and to
// StateTypeName for the log.
Structs::SA_State* iFPS::SA_CreateStateData(int type, DataStream& stream)
{
    if (type == S(k_stateGameplay) || type == S(k_stateLoading) || type == S(k_statePreloading) ||
        type == S(k_stateWaitConnection) || type == S(k_statePlain))
    {
        Structs::SA_State* record = new Structs::SA_State();
        if (record)
            record->Read(stream);
        return record;
    }
    // These types have extra data to read; their larger record goes back through its base pointer.
    if (type == S(k_stateMenu) || type == S(k_stateMovie) || type == S(k_stateFlashMenu))
    {
        Structs::GameState* record = new Structs::GameState();
        if (record)
            record->ReadWithExtra(stream);
        return record;
    }
    appLog("iFPS: state type %d is not a top-level state; no record\n", type);
    return nullptr;
}

StateAutomat::State* iFPS::SA_CreateState(StateAutomat& automat, const Structs::SA_State& record)
{
    const int type = record.type;
    if (type == S(k_stateGameplay))
        return new Gameplay(automat, record);
    if (type == S(k_stateMenu))
        return new MenuState(automat, record);
    if (type == S(k_stateLoading))
        return new LoadingState(automat, record);
    if (type == S(k_statePreloading))
        return new PreloadingState(automat, record);
    if (type == S(k_stateWaitConnection))
        return new WaitConnection(automat, record);
    if (type == S(k_stateMovie))
        return new MovieState(automat, record);
    if (type == S(k_statePlain))
        return new GameState(automat, record);
    if (type == S(k_stateFlashMenu))
        return new FlashMenu(automat, record);
    return nullptr;
}

const char* iFPS::StateTypeName(int type)
{
    static const struct
    {
        int index;
        const char* name;
    } NAMES[] = {{k_stateGameplay, "Gameplay"},
                 {k_stateMenu, "MenuState"},
                 {k_stateLoading, "LoadingState"},
                 {k_statePreloading, "PreloadingState"},
                 {k_stateWaitConnection, "WaitConnection"},
                 {k_stateMovie, "MovieState"},
                 {k_statePlain, "GameState"},
                 {k_stateFlashMenu, "FlashMenu"}};
    // The argument is a value from the constants table, so each index is translated before it is
    // compared.
    for (const auto& entry : NAMES)
        if (type == S(entry.index))
            return entry.name;
    return "?";
}

bool iFPS::IsStateDone(const StateAutomat::State& state)
{
    // The casts also match derived classes, so the order matters if one listed class derives from
    // another. A state of no class listed here has nothing to wait for and counts as done.
    if (const MenuState* menu = dynamic_cast<const MenuState*>(&state))
        return menu->IsDone();
    if (const LoadingState* loading = dynamic_cast<const LoadingState*>(&state))
        return loading->IsReady();
    if (const PreloadingState* preloading = dynamic_cast<const PreloadingState*>(&state))
        return preloading->IsFinished();
    if (const MovieState* movie = dynamic_cast<const MovieState*>(&state))
        return movie->IsFinished();
    if (const FlashMenu* flash = dynamic_cast<const FlashMenu*>(&state))
    {
        // A popped menu is done at once; the match settings are updated and asked only when it has
        // not popped.
        if (flash->HavePopped())
            return true;
        return WorldSynchronizer::UpdateMultiplayerMatchSettings();
    }
    if (dynamic_cast<const WaitConnection*>(&state))
        return WorldSynchronizer::UpdateMultiplayerMatchSettings();
    return true;
}

int iFPS::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    const Gameplay* gameplay = Gameplay::s_instance;
    // Taken from the global gameplay instance, not from the state passed in, so the quit
    // conditions do not depend on which state is asked about. Without an instance the result is
    // k_quitNone.
    const int result = gameplay ? gameplay->GetQuitResult() : Gameplay::k_quitNone;

    if (condition == Q(k_condMenuEmpty))
    {
        const MenuState* menu = dynamic_cast<const MenuState*>(&state);
        return menu && menu->GetHUDEngine() && menu->GetHUDEngine()->IsEmpty();
    }
    if (condition == Q(k_condBackToMenu))
        return result == Gameplay::k_quitToMenu || result == Gameplay::k_quitLastWorld;
    if (condition == Q(k_condRestart))
        return result == Gameplay::k_quitRestart;
    if (condition == Q(k_condNextWorld))
        return result == Gameplay::k_quitNextWorld || result == Gameplay::k_quitNextSection;
    if (condition == Q(k_condFirstWorld))
    {
        if (!gameplay)
            return 0;
        // Starting at -1 makes a look-up that fills in nothing answer 0. Chapters are compared
        // from 1 and positions from 0: chapter 1, position 0 gives 1, while chapter 1, position 1
        // gives 0.
        int chapter = -1;
        int position = -1;
        gameplay->GetIndexesForWorld(gameplay->GetWorldToLoad(), chapter, position);
        return chapter == 1 && position == 0;
    }
    if (condition == Q(k_condAutoStart))
        return s_autoStartGame;
    if (condition == Q(k_condNever1) || condition == Q(k_condNever2))
        return 0;
    if (condition == Q(k_condStateDone))
        return IsStateDone(state);
    return 0;
}

void iFPS::SA_OnFocusGain(StateAutomat::State& state)
{
    // A state that is not a GameState is logged with type -1 and gets no focus call.
    GameState* gameState = dynamic_cast<GameState*>(&state);
    appLog("iFPS: enter state %s (type %d)\n", StateTypeName(gameState ? gameState->GetType() : -1),
                gameState ? gameState->GetType() : -1);
    if (gameState)
        gameState->FocusGain();
}

void iFPS::SA_OnUpdate(StateAutomat::State& state, int dt)
{
    if (GameState* gameState = dynamic_cast<GameState*>(&state))
        gameState->Update(dt);
}

void iFPS::SA_OnFocusLost(StateAutomat::State& state)
{
    GameState* gameState = dynamic_cast<GameState*>(&state);
    // Logged before FocusLost, so lines the state writes while leaving come after this one.
    appLog("iFPS: leave state %s\n", StateTypeName(gameState ? gameState->GetType() : -1));
    if (gameState)
        gameState->FocusLost();
}
