#pragma once
// The gameplay state as the application shell sees it: a top-level state with its HUD, its
// world, its world synchroniser and its paused flag, the quit result and the world to load,
// the step-by-step world loader and the briefing shown behind the loading menu. Levels are not
// built yet: the loader never finishes, no world is made and no world is in the chapter table.

#include "game/app/GameState.h"

class CustomSceneManager;
class Hud;
class ObjectiveEngine;
class World;
class WorldSynchronizer;

namespace reel
{
class character;
}

class Gameplay : public GameState
{
public:
    // Quit results: back to the menu, a change of world, a change of section, a restart, past
    // the last world; none.
    enum
    {
        k_quitToMenu = 0,
        k_quitNextWorld = 1,
        k_quitNextSection = 2,
        k_quitRestart = 3,
        k_quitLastWorld = 4,
        k_quitNone = -1
    };

    // The gameplay state of the top-level automat; null while none exists.
    static Gameplay* s_instance;

    // The automat's gameplay state; it becomes s_instance.
    Gameplay(StateAutomat& automat, const Structs::SA_State& record);
    // A gameplay state outside an automat (doubles); it does not become s_instance.
    Gameplay();
    ~Gameplay() override;

    // Each null when absent.
    virtual Hud* GetHud() const;
    virtual World* GetWorld() const;
    virtual WorldSynchronizer* GetWorldSynchronizer() const;
    // The loaded level's objectives; null while none are loaded.
    virtual ObjectiveEngine* GetObjectiveEngine() const { return m_objectives; }
    // The mission intro screen is still to be shown and timed (set by the world's construction).
    void SetIntroPending(bool pending) { m_introPending = pending; }
    bool IsIntroPending() const { return m_introPending; }
    // The game's scene manager of the loaded world; null while no world is loaded.
    virtual CustomSceneManager* GetSceneManager() const { return nullptr; }
    virtual bool IsPaused() const;
    // Written by the HUD's pause and resume.
    virtual void SetPaused(bool paused);
    // Whether the intro screen menu is visible; no level shows one yet: false.
    virtual bool IsShowingIntroScreen() const;
    // The number of single-player levels; 0 while no level table is loaded.
    virtual int GetLevelCount() const;
    // The resource id of the current level's record (its short name ends in "_array"); −1
    // while no level is loaded, which is always until levels are built.
    virtual int GetLevelResId() const;

    // Draws the briefing background behind the loading menu while it is visible.
    virtual void DrawBriefingBackground();
    // Plays the current world's briefing sound once.
    virtual void StartBriefingSound();

    // One step of the level load per call; `done` is set after the last step. No level can be
    // loaded yet, so `done` is never set.
    virtual void LoadWorld(bool& done);
    virtual void UnloadWorld();
    // Chapter and position of a world in the chapter table; −1 and −1 when absent (the table
    // is not loaded yet, so always).
    virtual void GetIndexesForWorld(int worldId, int& chapter, int& position) const;

    // The world to load next from the chapter table (`continued`: from the saved game). The
    // chapter table is not loaded yet: nothing is selected.
    virtual void SetWorldToLoadWithChapterSection(int chapter, int section, bool continued);
    // Back to the front end: quit result "to the menu". No level runs yet: nothing to leave.
    virtual void QuitToMenu();
    // Restarts the match, or reloads the chapter's first world; no level runs yet.
    virtual void RestartWorld();
    // Changes to a world (0: the next world of the chapter table); no level runs yet.
    virtual void ChangeWorld(int worldId, bool section);

    // The world that the end of the current one leads to (0: the next of the chapter table).
    int GetPendingWorldId() const { return m_pendingWorldId; }
    void SetPendingWorldId(int worldId) { m_pendingWorldId = worldId; }
    // Served by the next gameplay update: reload the checkpoint and unpause the HUD.
    void SetRestartFromCheckPoint(bool request) { m_restartFromCheckPoint = request; }
    bool IsRestartFromCheckPointRequested() const { return m_restartFromCheckPoint; }
    // While set: no weapon selection, no loadout screen, no lost-connection report.
    void SetHoldMultiplayerLoadout(bool hold) { m_holdMultiplayerLoadout = hold; }
    bool IsHoldingMultiplayerLoadout() const { return m_holdMultiplayerLoadout; }

    int GetQuitResult() const { return m_quitResult; }
    void SetQuitResult(int result) { m_quitResult = result; }
    int GetWorldToLoad() const { return m_worldToLoad; }
    void SetWorldToLoad(int worldId) { m_worldToLoad = worldId; }

    // Multiplayer loadout, as the menu commands drive it. Matches are not built yet: the
    // loadout screen does not open and no end-of-match test runs.
    // The weapon-selection marker: −1 while the selector hides.
    int m_weaponSelectionMarker = -1;
    // Set by the menus to have the HUD open the loadout screen at its next selection update.
    bool m_pendingWeaponCustomization = false;
    bool m_weaponSelectionCompleted = false;
    virtual void CustomizeWeaponMP() {}
    virtual void SetWeaponSelectionCompleted(bool completed) { m_weaponSelectionCompleted = completed; }
    virtual void StopTestingMultiplayerMatchFinish() {}
    // Used by the multiplayer HUD. Matches are not built yet: no weapon-selector page, no
    // statistics to refresh or fill, no start sound.
    virtual bool IsInWeaponSelectorScreen() const { return false; }
    virtual bool ShouldRefreshMultiplayerInGameStats() const { return false; }
    virtual void FillMultiplayerStatsScreen(reel::character* clip) { (void)clip; }
    virtual void PlayMultiplayerStartGameSound() {}

private:
    ObjectiveEngine* m_objectives = nullptr;
    bool m_introPending = false;
    int m_quitResult;
    int m_worldToLoad;
    int m_pendingWorldId = 0;
    bool m_restartFromCheckPoint = false;
    bool m_holdMultiplayerLoadout = false;
    bool m_paused = false;
};
