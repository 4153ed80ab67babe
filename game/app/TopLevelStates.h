#pragma once
// The top-level states other than the front-end menus and gameplay: HUD-screen menus, the
// step-by-step level loading, movies, the preloading of the front-end movie and the wait for
// a multiplayer connection.

#include "game/app/GameState.h"

class HUDEngine;

// True once the level load of the current loading state has completed.
extern bool iLoadingFinished;

// Shows a HUD list while it has focus; done when it shows nothing.
class MenuState : public GameState
{
public:
    MenuState(StateAutomat& automat, const Structs::SA_State& record);
    ~MenuState() override;

    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;
    void Draw2D() override;

    // No HUD screen engine, or its screen stack is empty.
    bool IsDone() const;
    HUDEngine* GetHUDEngine() const { return m_hud; }

private:
    int m_hudListId;
    HUDEngine* m_hud;
};

// Loads the gameplay state's world, one step per frame, while the loading screen plays.
class LoadingState : public GameState
{
public:
    LoadingState(StateAutomat& automat, const Structs::SA_State& record);

    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;

    // The loading screen's "StartLevel" command: the state may end.
    void SetReady() { m_ready = true; }
    bool IsReady() const { return m_ready; }
    bool IsFinished() const { return m_finished; }

    // The loading screen's start button, which the loading screen shows when the level is loaded.
    static constexpr const char* k_startButton = "btn_loading";

private:
    void LoadingStep();
    // The in-game menu file, checked once it is loaded as the front end's is; a loading screen
    // without a start button to leave by ends the run with status 1, as a cut file does.
    void CheckMenuFile();

    bool m_finished;
    bool m_ready;
    // The menu file last checked in this focus; -1 none.
    int m_checkedSwfId;
};

// A movie between states. No movie is played on this platform: the state shows a black
// screen for one frame.
class MovieState : public GameState
{
public:
    MovieState(StateAutomat& automat, const Structs::SA_State& record);

    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;
    bool GetClearColor(korin::video::SColor& color) override;

    bool IsFinished() const { return true; }
    int GetElapsed() const { return m_elapsed; }

private:
    int m_movieId;
    int m_elapsed;
};

// Loads the front-end movie on its first update, over a white screen.
class PreloadingState : public GameState
{
public:
    // The front-end menu file.
    static constexpr int k_frontEndSwf = 5147;

    PreloadingState(StateAutomat& automat, const Structs::SA_State& record);

    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;
    bool GetClearColor(korin::video::SColor& color) override;

    bool IsFinished() const { return m_finished; }

private:
    int m_elapsed;
    int m_updates;
    bool m_finished;
};

// Waits until the multiplayer match may start.
class WaitConnection : public GameState
{
public:
    WaitConnection(StateAutomat& automat, const Structs::SA_State& record) : GameState(automat, record) {}
};
