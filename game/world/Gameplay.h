#pragma once
// The gameplay state: the top-level state in which a level is played. It lives for the whole
// run of the application and owns what lives only while a level is loaded — the HUD, the
// world, the objectives and, in a multiplayer world, the match synchroniser. It holds the
// chapter table that orders the campaign, remembers the world to load next, carries the quit
// result that tells the automat where to go when the level ends, and loads (one step per
// frame), runs, draws and times the level. The load and unload are in GameplayLoad.cpp, the
// loading screens in GameplayScreens.cpp.

#include <boost/intrusive_ptr.hpp>

#include "game/app/GameState.h"
#include "game/world/PostEffectControl.h"
#include "game/world/WorldDescriptor.h"

class CustomSceneManager;
class Hud;
class MenuBase;
class ObjectiveEngine;
class ProgressBar;
class PostEffects;
class World;
class WorldSynchronizer;

namespace korin
{
namespace video
{
class ITexture;
class IVideoDriver;
}
} // namespace korin

namespace reel
{
class character;
}

// Load phase (0–3) and world step (0–14) of the level load under way; both 0 when none runs.
extern int iLoadingCounter;
extern int iInitworldCounter;
// Frames cleared since the gameplay state gained focus.
extern int clearOrnot;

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

    // World steps of a skipped cut scene: 16 animation frames each.
    static constexpr int k_skipFactor = 16;
    static const int k_skipDT;
    // A skip that never ends must not hold a frame: at most this many steps (ten minutes of
    // world time) per frame, the rest in the next.
    static constexpr int k_maxSkipStepsPerFrame = 1125;
    // The load: phase 0, phase 1, fifteen world calls, phase 3.
    static constexpr int k_worldLoadCalls = 15;
    // Menu-open time after which an online match reports a time-out.
    static constexpr int k_menuOpenTimeOut = 15000;
    // Error codes of the connection checks.
    static constexpr int ERROR_INGAME_TIME_OUT = -999;
    static constexpr int ERROR_HOSTDISCONNECT = -995;
    // The briefing sound starts once the loading menu has shown this long.
    static constexpr int k_briefingSoundDelay = 500;

    // The gameplay state of the top-level automat; null while none exists.
    static Gameplay* s_instance;

    // The automat's gameplay state; it becomes s_instance and reads the chapter table.
    Gameplay(StateAutomat& automat, const Structs::SA_State& record);
    // A gameplay state outside an automat (doubles and tests): it does not become s_instance
    // and reads no chapter table.
    Gameplay();
    ~Gameplay() override;
    Gameplay(const Gameplay&) = delete;
    Gameplay& operator=(const Gameplay&) = delete;

    // ---- the state's slots
    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;
    void PrepareRender() override;
    void Draw3D() override;
    void Draw2D() override;
    bool GetClearColor(korin::video::SColor& color) override;
    bool ShouldRender() override;
    bool HasFocus() const { return m_hasFocus; }

    // Each null when absent.
    virtual Hud* GetHud() const;
    virtual World* GetWorld() const;
    virtual WorldSynchronizer* GetWorldSynchronizer() const;
    // The loaded level's objectives; null while none are loaded.
    virtual ObjectiveEngine* GetObjectiveEngine() const { return m_objectives; }
    // The mission intro screen is still to be shown and timed (set by the world's construction).
    void SetIntroPending(bool pending) { m_introPending = pending; }
    bool IsIntroPending() const { return m_introPending; }
    // The game's scene manager of the loaded world; null while no world exists.
    virtual CustomSceneManager* GetSceneManager() const;
    virtual bool IsPaused() const;
    // Written by the HUD's pause and resume.
    virtual void SetPaused(bool paused);
    // Whether the intro menu exists and is visible.
    virtual bool IsShowingIntroScreen() const;
    // The number of chapters of the chapter table.
    virtual int GetLevelCount() const;
    // The descriptor id of the current world (the world to load); −1 when none is selected.
    virtual int GetLevelResId() const;
    const ChapterTable& GetChapterTable() const { return m_chapters; }
    // Reads the chapter table, for a state made outside the automat that runs a level as the
    // automat's does (its sections follow one another).
    bool LoadChapterTable() { return m_chapters.Load(); }

    // ---- loading screens
    // Fills the loading menu with the loading descriptor's texts and pushes it.
    virtual void PushLoadingScreen();
    // Pushes the checkpoint screen of a section change.
    virtual void PushLoadingSectionScreen();
    // Fills the intro menu with the loading descriptor's intro texts and takes its duration.
    virtual void SetLocationInfos();
    // A different id releases the current background; the image is loaded on the next draw.
    virtual void SetBriefingBackground(int resourceId);
    int GetBriefingBackgroundId() const { return m_briefingBackgroundId; }
    // Draws the briefing background behind the loading menu while it is visible.
    virtual void DrawBriefingBackground();
    // Plays the loading descriptor's briefing sound once per load.
    virtual void StartBriefingSound();

    // ---- load and unload
    // One step of the level load per call; `done` is set after the last step.
    virtual void LoadWorld(bool& done);
    virtual void UnloadWorld();
    // The descriptor of the load under way; null outside a load.
    const WorldDescriptor* GetLoadingDescriptor() const { return m_descriptor; }

    // ---- world selection and flow
    // Chapter and position of a world in the chapter table; −1 and −1 when absent.
    virtual void GetIndexesForWorld(int worldId, int& chapter, int& position) const;
    // By the world's resource name; −1 and −1 when the name or the world is unknown.
    void GetIndexesForWorld(const char* name, int& chapter, int& position) const;
    // The world at (chapter, position) of the chapter table; indexes outside it select
    // nothing.
    virtual void SetWorldToLoadWithChapterSection(int chapter, int section, bool continued);
    // Back to the front end: quit result "to the menu".
    virtual void QuitToMenu();
    // Restarts the match, or reloads the chapter's first world.
    virtual void RestartWorld();
    // Changes to a world (0: the next world of the chapter table).
    virtual void ChangeWorld(int worldId, bool section);
    // Runs the requested checkpoint reload.
    virtual void ReloadCheckpoint();
    bool HasQuitResult() const { return m_quitResult != k_quitNone; }
    // Restores the music that an announcer silenced (without force: single player only).
    void UnmuteMusic(bool force);

    // The world that the end of the current one leads to (0: the next of the chapter table).
    int GetPendingWorldId() const { return m_pendingWorldId; }
    void SetPendingWorldId(int worldId) { m_pendingWorldId = worldId; }
    // Served by the next gameplay update: reload the checkpoint and unpause the HUD.
    void SetRestartFromCheckPoint(bool request) { m_restartFromCheckPoint = request; }
    bool IsRestartFromCheckPointRequested() const { return m_restartFromCheckPoint; }
    // Set while the connection error box is up: no weapon selection, no loadout screen, no
    // lost-connection report and no match respawn. "QuitToMenu" lets go of it; a new load clears
    // it.
    void SetHoldMultiplayerLoadout(bool hold) { m_holdMultiplayerLoadout = hold; }
    bool IsHoldingMultiplayerLoadout() const { return m_holdMultiplayerLoadout; }

    int GetQuitResult() const { return m_quitResult; }
    void SetQuitResult(int result) { m_quitResult = result; }
    int GetWorldToLoad() const { return m_worldToLoad; }
    bool IsContinueFromCheckpoint() const { return m_continue; }
    // Stores the world and the continue flag; on a network host also the match world.
    void SetWorldToLoad(int worldId, bool continueFromCheckpoint = false);
    // By the world's resource name; an unknown name selects no world (−1, with a log line).
    void SetWorldToLoad(const char* name, bool continueFromCheckpoint);

    // ---- timed full-screen effects
    PostEffectControl& GetPostEffectControl() { return m_postEffectControl; }
    void StartPostEffect(int id) { m_postEffectControl.StartPostEffect(id); }
    void StopPostEffect(bool fade) { m_postEffectControl.StopPostEffect(fade); }
    void UpdatePostEffect(int dt) { m_postEffectControl.UpdatePostEffect(dt); }

    // ---- multiplayer
    // The bomb beep interval for the time a bomb has left (ms), kept within [44/9, 44/6].
    static int BombBeepInterval(int remaining);
    int GetBombBeepTimer() const { return m_bombBeepTimer; }
    int GetMatchEndTimer() const { return m_matchEndTimer; }
    bool IsErrorShown() const { return m_errorShown; }
    // The code of the error box once it is up (0: a lost link without a code of its own).
    int GetErrorCode() const { return m_errorCode; }
    // How the match ended for this device, one word for its match line: "playing" (no error box:
    // still in its match or its results), "host_left" (the box for a host that said it was
    // leaving), "host_lost" (the box for a host that went silent or a link that went down) or
    // "error" (the box for another error).
    const char* DescribeMatchEnd() const;
    bool IsMusicMuted() const { return m_musicMuted; }
    // An online match's end asks the leaderboard for the player's ranking once the final score
    // has left: true while that request waits for the score's answer.
    bool IsRankRequestPending() const { return m_rankRequestPending; }
    void StartTestingMultiplayerMatchFinish() { m_matchEndTimer = 0; }

    // Multiplayer loadout, as the menu commands drive it.
    // The menu-open time (ms) since the loadout was confirmed: −1 while not counting.
    int m_weaponSelectionMarker = -1;
    bool m_weaponSelectionCompleted = false;
    // Opens the loadout with the saved choices (locked ones replaced); nothing while an error
    // box is up.
    virtual void CustomizeWeaponMP();
    // Stores the flag; a confirmed loadout is also marked on the HUD.
    virtual void SetWeaponSelectionCompleted(bool completed);
    virtual void StopTestingMultiplayerMatchFinish() { m_matchEndTimer = -1; }
    // With a synchroniser, while the menus show the weapon selector.
    virtual bool IsInWeaponSelectorScreen() const;
    virtual bool ShouldRefreshMultiplayerInGameStats() const { return m_matchEndTimer != -1; }
    // The results screen: ten player lines, team blocks of five in team modes, the team names
    // and scores.
    virtual void FillMultiplayerStatsScreen(reel::character* root);
    virtual void PlayMultiplayerStartGameSound();
    virtual void PlayMultiplayerEndGameSound();
    virtual void PushMultiplayerStatsScreen();
    // Closes the loadout once the player lives and chose; counts down the respawn while dead.
    virtual void UpdateMultiplayerWeaponSelectorScreen();
    // Thirtieths of a second before the dead player may respawn (0 to 900).
    virtual int TimeLeftBeforeSpawn() const;

    // ---- single-player end screens
    // The debriefing at the end of a chapter: trophies, statistics, the next world saved.
    virtual void PushStatsScreen(int value);
    virtual void PushEndingScreen();
    int GetDebriefingValue() const { return m_debriefingValue; }

    // ---- the results screen's lines (0 to 9; others are refused) and the announcers
    static constexpr int k_statsLines = 10;
    static constexpr int k_teamBlock = 5;
    // Respawn countdown: thirtieths of a second.
    static constexpr int k_respawnTicks = 900;
    // Returns the next line.
    int AddPlayerLine(reel::character* root, int line, const char* name, int kills, int deaths, int points, int score,
                      bool local, int rank);
    int AddPlayerLineEmpty(reel::character* root, int line);
    void AjustPlayerLineXP(reel::character* root, int line, int points, int gained);
    // The announcer of a match start: mode 0 to 3 (bit 2: none), the local team 66/1 or not;
    // −1 for none.
    static int StartGameSound(int mode, bool firstTeam);
    // The announcer of a match end: the local place (0 first) among `players`, won or lost;
    // −1 for none.
    static int EndGameSound(bool completed, int mode, int place, int players, bool won, bool firstTeam);
    // The rank (1 to 72) of an XP total in the current mode's table.
    static int RankOfXP(int xp);

    // ---- the match synchroniser: while suspended, incoming match messages wait in the queue.
    void SetMatchSuspended(bool suspended) { m_matchSuspended = suspended; }
    bool IsMatchSuspended() const { return m_matchSuspended; }
    bool m_matchSuspended = false;

protected:
    // The application's video driver, or its device's; null without either.
    static korin::video::IVideoDriver* VideoDriver();
    // What the load creates; tests give doubles.
    virtual Hud* CreateHud();
    virtual World* CreateWorld();
    virtual WorldSynchronizer* CreateWorldSynchronizer();
    // The HUD's bomb-timer bar (its length and the ms it has run) and defuse bar (percent);
    // false while the bar does not run or the HUD has none.
    virtual bool GetBombTimerBar(int& total, int& elapsed) const;
    virtual bool GetDefuseBar(float& percent) const;
    // One of the HUD's multiplayer bars (Hud::k_topBar ...); null without a HUD or that bar.
    ProgressBar* HudBar(int which) const;

    // Steps of the frame update.
    void UpdateMenuOpenTime(int dt);
    void UpdateIntro(int dt);
    void UpdateWorldSteps(int dt);
    void UpdateAnnouncerDucking();
    // False when an error box was raised and the frame ends.
    bool UpdateConnection(int dt);
    void UpdateBomb(int dt);
    void UpdateMatchEnd(int dt);
    void RaiseErrorBox(int code);
    bool IsOnlineMatch() const;
    // Sends the ranking request a match end left waiting, unless a score is still in flight.
    void SendPendingRankRequest();

    // One load phase each.
    void LoadPhase0();
    void LoadPhase1();
    void LoadPhase2();
    void LoadPhase3();

    // What the timed effects read of the running level.
    class EffectGame : public PostEffectControl::Game
    {
    public:
        explicit EffectGame(Gameplay& gameplay) : m_gameplay(gameplay) {}
        bool IsMultiplayer() const override;
        void GetViewportSize(int& width, int& height) const override;
        void GetMainCharacterHealth(float& health, float& maximum) const override;
        float GetWorldSpeed() const override;
        bool HasKillCamTimeLeft() const override;
        korin::scene::ISceneNode* FindWeaponDummy(const char* name) const override;
        korin::core::vector2d<float> GetScreenPosition(const korin::core::vector3d<float>& position) const override;

    private:
        Gameplay& m_gameplay;
    };

    ChapterTable m_chapters;
    bool m_continue = false;
    Hud* m_hud = nullptr;
    WorldDescriptor* m_descriptor = nullptr;
    int m_briefingSound = -1;
    int m_debriefingValue = 0;
    World* m_world = nullptr;
    ObjectiveEngine* m_objectives = nullptr;
    int m_touchResetFrames = 0;
    bool m_introPending = false;
    bool m_paused = false;
    WorldSynchronizer* m_synchronizer = nullptr;
    int m_matchEndTimer = 0;
    MenuBase* m_introMenu = nullptr;
    int m_introDuration = 0;
    int m_introElapsed = 0;
    bool m_hasFocus = false;
    PostEffects* m_postEffects = nullptr;
    EffectGame m_effectGame;
    PostEffectControl m_postEffectControl;
    int m_bombBeepTimer = -1;
    int m_scoreUploadTimer = 0;
    bool m_rankRequestPending = false;
    int m_briefingBackgroundId = -1;
    boost::intrusive_ptr<korin::video::ITexture> m_briefingBackground;
    bool m_briefingBackgroundTried = false;
    bool m_errorShown = false;
    int m_errorCode = 0;
    bool m_musicMuted = false;
    int m_quitResult;
    int m_worldToLoad;
    int m_pendingWorldId = 0;
    bool m_restartFromCheckPoint = false;
    bool m_holdMultiplayerLoadout = false;
};
