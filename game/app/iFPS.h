#pragma once
// The game's application: creates the game's managers at start-up, owns the top-level state
// automat (front-end menus, loading, gameplay, movies, waiting for a connection), runs it
// every frame and forwards drawing to its current state. As the automat's owner it makes the
// state records and objects of each state type and answers the top-level conditions.
//
// State types and condition identifiers come from the constants table: a state type n is
// GetConstant(59, n), a condition n is GetConstant(56, n).

#include "game/app/Application.h"
#include "game/app/StateAutomat.h"

class CustomSceneManager;
class MenuManager;
class MerlinManager;
class PostEffects;

class iFPS : public Application, public StateAutomat::Interface
{
public:
    // The top-level automat's resource.
    static constexpr int k_automatResource = 4891;

    // State types (index into constant group 59).
    enum
    {
        k_stateGameplay = 9,
        k_stateMenu = 18,
        k_stateLoading = 16,
        k_statePreloading = 21,
        k_stateWaitConnection = 25,
        k_stateMovie = 20,
        k_statePlain = 7,
        k_stateFlashMenu = 4
    };
    // Conditions (index into constant group 56).
    enum
    {
        k_condMenuEmpty = 217,
        k_condBackToMenu = 231,
        k_condRestart = 235,
        k_condNextWorld = 8,
        k_condFirstWorld = 229,
        k_condAutoStart = 242,
        k_condNever1 = 121,
        k_condNever2 = 97,
        k_condStateDone = 26
    };

    // What Init makes of the game's other subsystems. The defaults are the game's own; tests
    // install recording doubles before the application is initialised.
    struct Services
    {
        void (*loadConstants)();
        void (*initFileManager)();
        void (*createSoundManager)();
        bool (*loadSettings)();
        MenuManager* (*createMenuManager)();
        void (*loadAutomat)(StateAutomat& automat, int resId);
        MerlinManager* (*createOnlineManager)();
        PostEffects* (*createPostEffects)(CustomSceneManager* sceneManager);
    };
    static Services s_services;
    static const Services kGameServices;

    iFPS();
    ~iFPS() override;

    void Init(korin::IDevice* device) override;
    void Quit() override;
    void _Draw(int dt) override;
    void Draw3D() override;
    void Draw2D() override;
    void _Update(int dt) override;
    bool GetClearColor(korin::video::SColor& color) override;
    bool ShouldRender() override;
    GameState* GetCurrentState() override;

    // Command-line arguments change nothing on this platform.
    void ParseArguments(int argc, char** argv);

    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record) override;
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void SA_OnFocusGain(StateAutomat::State& state) override;
    void SA_OnUpdate(StateAutomat::State& state, int dt) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;

    StateAutomat* GetAutomat() const { return m_automat; }
    // The name of a state type, for the log ("?" for none of the top-level types).
    static const char* StateTypeName(int type);

private:
    // The top-level automat did not load: says which file is at fault on standard error and
    // marks the start-up failed.
    void ReportMissingAutomat();
    // Whether the state has finished what it shows (condition 26).
    static bool IsStateDone(const StateAutomat::State& state);

    StateAutomat* m_automat;
    bool m_firstUpdate;
};
