/*
 * Runs the in-game state: it steps the world and the HUD, draws them, and decides which world
 * comes next and how the state is left. Update takes in network messages, advances the world, then
 * sends the result and handles connection, bomb and match end in multiplayer. Flow methods such as
 * ChangeWorld do not load anything themselves; they record m_quitResult and m_worldToLoad.
 * Multiplayer end and error handling share m_synchronizer, m_matchEndTimer and m_errorShown, and
 * much of the code accepts a missing world, HUD or service and simply does less.
 */
#include "game/world/Gameplay.h"

#include <algorithm>
#include <climits>

#include "engine/IDevice.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ITexture.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuFX.h"
#include "game/ui/MenuManager.h"
#include "game/ui/ProgressBar.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Objective.h"
#include "game/world/PostEffects.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "src/libs/reel/src/base/utf8.h"

int iLoadingCounter = 0;
int iInitworldCounter = 0;
// Counts the white clears given by GetClearColor; FocusGain sets it back to 0 so that the next one
// is white again.
int clearOrnot = 0;

Gameplay* Gameplay::s_instance = nullptr;

// The fixed step used while the world is skipping: k_skipFactor animation export steps, cut to
// whole units.
const int Gameplay::k_skipDT = static_cast<int>(SceneObject::k_animExportDT * static_cast<float>(k_skipFactor));

namespace
{
// The record of a gameplay state made outside an automat: no transitions, nothing to free.
Structs::SA_State& noRecord()
{
    // A function-local static, so the reference given to the base class stays valid as long as the
    // state does.
    static Structs::SA_State record;
    return record;
}

// Announcers that silence the music while they speak.
constexpr int k_announcerSounds[] = {4686, 4687, 4685, 4695};
constexpr tamber::TamberGroupTypes k_musicGroup = static_cast<tamber::TamberGroupTypes>(2);
constexpr int k_announcerFadeMs = 400;
constexpr int k_bombBeepSound = 4778;
constexpr int k_bombLoopSound = 4779;
// The online-services code whose box has its own text.
constexpr int k_errorWifiLost = 16464;
// Room of a text field of the message box.
constexpr int k_messageSize = 124;

// These accessors can answer null, so callers test the result before use.
SoundManager* Sound() { return SoundManager::s_instance; }
MenuManager* Menus() { return MenuManager::s_instance; }

Comms* Link() { return Application::s_instance ? Application::s_instance->GetComms() : nullptr; }

void PopAllMenus()
{
    if (MenuManager* menus = Menus())
        if (MenuFX* fx = menus->GetMenuFX())
            fx->PopAll();
}

// The text whose string id is constant group/index.
const char* Text(int group, int index)
{
    // A missing table or string gives an empty text, so callers can pass the result on without a
    // null test.
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(GetConstant(group, index)) : nullptr;
    return text ? text : "";
}
} // namespace

// Only this constructor publishes the state as s_instance and loads the chapter table; the one
// without arguments does neither.
Gameplay::Gameplay(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_effectGame(*this), m_postEffectControl(m_effectGame), m_quitResult(k_quitNone),
      m_worldToLoad(-1)
{
    s_instance = this;
    m_chapters.Load();
}

Gameplay::Gameplay()
    : GameState(noRecord()), m_effectGame(*this), m_postEffectControl(m_effectGame), m_quitResult(k_quitNone),
      m_worldToLoad(-1)
{
}

Gameplay::~Gameplay()
{
    // A level still loaded when the application ends goes with the state.
    m_quitResult = k_quitToMenu;
    // The world goes first, while the HUD and the descriptor still exist.
    UnloadWorld();
    delete m_hud;
    m_hud = nullptr;
    delete m_descriptor;
    m_descriptor = nullptr;
    SetBriefingBackground(-1);
    // A state that was never published, or has since been replaced, must not clear another one's
    // pointer.
    if (s_instance == this)
        s_instance = nullptr;
}

korin::video::IVideoDriver* Gameplay::VideoDriver()
{
    // The application's driver is preferred and the device's is the fallback; null when there is
    // neither.
    Application* app = Application::s_instance;
    if (!app)
        return nullptr;
    if (korin::video::IVideoDriver* driver = app->GetVideoDriver())
        return driver;
    return app->GetDevice() ? app->GetDevice()->getVideoDriver() : nullptr;
}

Hud* Gameplay::GetHud() const { return m_hud; }

World* Gameplay::GetWorld() const { return m_world; }

WorldSynchronizer* Gameplay::GetWorldSynchronizer() const { return m_synchronizer; }

CustomSceneManager* Gameplay::GetSceneManager() const
{
    // Without a world the answer is null even if the device has a scene manager. The device's
    // manager is used only when the world has none, and the cast gives null if it is of another
    // type.
    if (!m_world)
        return nullptr;
    if (CustomSceneManager* scene = m_world->GetSceneManager())
        return scene;
    korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    return device ? dynamic_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
}

bool Gameplay::IsPaused() const { return m_paused; }

void Gameplay::SetPaused(bool paused) { m_paused = paused; }

bool Gameplay::IsShowingIntroScreen() const { return m_introMenu && m_introMenu->IsVisible(); }

int Gameplay::GetLevelCount() const { return m_chapters.GetChapterCount(); }

int Gameplay::GetLevelResId() const { return m_worldToLoad; }

// ---------------------------------------------------------------------------------------------
// The state's slots

void Gameplay::FocusGain()
{
    // Resets what a previous run left behind, since the same state object can gain focus again.
    m_paused = false;
    m_hasFocus = true;
    // -1 stands for no briefing sound.
    if (m_briefingSound != -1 && Sound())
        Sound()->Stop(m_briefingSound, 0);
    if (World* world = GetWorld())
        world->Start();
    m_weaponSelectionCompleted = false;
    // Zero means that the match end has not been handled yet; UpdateMatchEnd describes the other
    // values.
    m_matchEndTimer = 0;
    m_rankRequestPending = false;
    m_weaponSelectionMarker = -1;
    // Update resets the touch screen on this many of the next frames, so touches from the previous
    // screen do not reach the game.
    m_touchResetFrames = 2;
    m_quitResult = k_quitNone;
    clearOrnot = 0;
}

void Gameplay::FocusLost()
{
    m_hasFocus = false;
    // The pause is lifted before the world is unloaded.
    if (Hud* hud = GetHud())
        hud->UnPause(true);
    UnloadWorld();
}

// The order matters: incoming messages are taken before the world steps, so the step sees them,
// and the world state is sent afterwards, so it carries this frame's result.
void Gameplay::Update(int dt)
{
    UpdateMenuOpenTime(dt);
    UpdateIntro(dt);
    if (m_synchronizer)
        m_synchronizer->UpdateIncoming(dt);
    // The reload runs between frames' world steps, not inside one, because it rebuilds what a step
    // is using.
    if (m_restartFromCheckPoint)
    {
        ReloadCheckpoint();
        if (Hud* hud = GetHud())
            hud->UnPause(false);
    }
    UpdateWorldSteps(dt);
    if (m_touchResetFrames > 0)
    {
        --m_touchResetFrames;
        if (Application::s_instance && Application::s_instance->GetTouchScreen())
            Application::s_instance->GetTouchScreen()->Reset();
    }
    // Does nothing in multiplayer, where UpdateAnnouncerDucking looks after the music. Elsewhere
    // it restores music left muted.
    UnmuteMusic(false);
    World* world = GetWorld();
    if (!world || !world->IsMultiplayerWorld())
        return;

    UpdateAnnouncerDucking();
    UpdateMultiplayerWeaponSelectorScreen();
    if (m_synchronizer)
        m_synchronizer->SendWorldState(dt);
    // False means that an error box has just been raised, so the bomb and the match end are left
    // alone for this frame.
    if (!UpdateConnection(dt))
        return;
    UpdateBomb(dt);
    UpdateMatchEnd(dt);
}

// m_weaponSelectionMarker is -1 when nothing is timed; from 0 upwards it adds up the time with a
// menu open. This method only advances or cancels the count, it does not start one.
// UpdateConnection compares the sum with k_menuOpenTimeOut.
void Gameplay::UpdateMenuOpenTime(int dt)
{
    MenuManager* menus = Menus();
    if (!menus || menus->GetMenuStackCount() == 0)
        m_weaponSelectionMarker = -1;
    else if (m_weaponSelectionMarker >= 0)
        m_weaponSelectionMarker += dt;
}

void Gameplay::UpdateIntro(int dt)
{
    if (!m_introMenu || !m_introPending)
        return;
    // The frame that shows the screen only starts the clock; time is added from the next one. With
    // a duration of 3000 and steps of 33, the screen closes on the 91st counted frame, at 3003.
    if (!m_introMenu->IsVisible())
    {
        m_introMenu->Show();
        m_introElapsed = 0;
        return;
    }
    // A pause stops the intro's clock but not the check below.
    if (!m_paused)
        m_introElapsed += dt;
    if (m_introElapsed >= m_introDuration)
    {
        m_introMenu->Hide();
        // Cleared so that the hidden screen is not shown again on the next frame.
        m_introPending = false;
        if (Hud* hud = GetHud())
            hud->ResetHud();
    }
}

void Gameplay::UpdateWorldSteps(int dt)
{
    World* world = GetWorld();
    Hud* hud = GetHud();
    const bool multiplayer = world && world->IsMultiplayerWorld();
    // Only a single-player pause stops the world. A multiplayer world keeps stepping because the
    // other players' match goes on.
    if (m_paused && !multiplayer)
    {
        if (hud)
            hud->Update(dt);
        if (world)
            world->UpdateAmbientMusic();
        return;
    }
    // A normal frame makes one pass with dt and returns. While the world skips, passes of k_skipDT
    // follow each other until the skip ends or k_maxSkipStepsPerFrame is reached, which bounds the
    // time spent in one frame.
    for (int steps = 0; steps < k_maxSkipStepsPerFrame; ++steps)
    {
        // Asked again on each pass, because the world's own update can begin or end a skip.
        const bool skipping = world && world->IsSkipping();
        const int step = skipping ? k_skipDT : dt;
        if (hud)
            hud->Update(step);
        if (world)
            world->Update(step);
        UpdatePostEffect(step);
        if (!world || !world->IsSkipping())
            return;
        // Called between skip steps, since several of them can run before the frame is drawn.
        Application::LoadingRefreshCallback();
    }
    // Still skipping: the skip goes on next frame.
}

void Gameplay::UpdateAnnouncerDucking()
{
    SoundManager* sound = Sound();
    if (!sound)
        return;
    bool speaking = false;
    // One playing announcer is enough; once it is found the remaining sounds are not queried.
    for (int id : k_announcerSounds)
        speaking = speaking || sound->IsPlaying(id, false);
    GameSettings* settings = GameSettings::GetInstance();
    if (speaking)
    {
        // With the effects volume at 0 the music is left playing. m_musicMuted makes the volume
        // change only once for a run of speech, not on each frame.
        if (!m_musicMuted && settings && settings->GetSfxVolume() > 0)
        {
            sound->SetVolume(k_musicGroup, 0.f);
            m_musicMuted = true;
        }
    }
    else if (m_musicMuted)
    {
        m_musicMuted = false;
        // The setting is a percentage: 70 becomes 0.7. Without settings the music returns at full
        // volume.
        sound->SetVolume(k_musicGroup, settings ? static_cast<float>(settings->GetMusicVolume()) / 100.f : 1.f);
    }
}

bool Gameplay::IsOnlineMatch() const
{
    const Comms* comms = Link();
    return comms && comms->GetConnectionType() == 2 && m_synchronizer;
}

// Called when the match ends and again on later frames, so a request held back by a score in
// flight is tried until it can go.
void Gameplay::SendPendingRankRequest()
{
    if (!m_rankRequestPending)
        return;
    BrimfallLeaderboard* board = MerlinManager::Singleton ? MerlinManager::Singleton->GetBrimfallLeaderboard() : nullptr;
    if (!board)
    {
        // With no leaderboard the request is dropped, or it would be retried for the rest of the
        // match.
        m_rankRequestPending = false;
        return;
    }
    // The leaderboard carries one request at a time and a ranking request gives up a score in
    // flight: the match's final score, sent just before, goes first.
    if (board->IsScorePending())
        return;
    // Cleared before sending, so one match end gives one ranking request.
    m_rankRequestPending = false;
    board->customSendRankGet(0, 0);
}

// Gathers an error code from the menu time-out, the online services and the link, then raises at
// most one box. It returns false only on the frame that raises it; true also covers the frames
// after that.
bool Gameplay::UpdateConnection(int dt)
{
    int code = 0;
    // A player who stays too long in a menu is treated as timed out, but only online. Resetting
    // the marker keeps the time-out from firing again on the next frame.
    if (m_weaponSelectionMarker > k_menuOpenTimeOut && IsOnlineMatch())
    {
        m_weaponSelectionMarker = -1;
        code = ERROR_INGAME_TIME_OUT;
    }
    else if (IsOnlineMatch())
    {
        m_scoreUploadTimer -= dt;
        // When the interval runs out, the previous upload is reported as failed before the score
        // is sent again, and the countdown restarts.
        if (m_scoreUploadTimer <= 0)
        {
            m_synchronizer->ScoreUploadFailure();
            m_synchronizer->SendOnlineScore(false, false);
            m_scoreUploadTimer = GetConstant(44, 16);
        }
        if (MerlinManager::Singleton && MerlinManager::Singleton->m_errorCode != 0)
        {
            code = MerlinManager::Singleton->m_errorCode;
            // The code is taken over and cleared, so one service error is reported once.
            MerlinManager::Singleton->m_errorCode = 0;
        }
    }
    const Comms* comms = Link();
    // A lost link overrides whatever code was found above.
    if (comms && comms->m_linkLost)
        code = ERROR_INGAME_TIME_OUT;
    // Keeps a second box from being raised over the first. RaiseErrorBox sets both flags.
    if (m_errorShown || m_holdMultiplayerLoadout)
        return true;
    // A client's host is gone once the link is down or its slot 0 has been closed: by the host's
    // leaving message (which the synchroniser records) or by the time-out of a silent host.
    if (comms && !comms->m_isHost && (!comms->m_alreadyConnected || !comms->IsDeviceConnected(0)))
    {
        // The code can still be 0 here, when the host vanished without a message or a service
        // error. DescribeMatchEnd names that case "host_lost".
        RaiseErrorBox(m_synchronizer && m_synchronizer->HasHostDisconnected() ? ERROR_HOSTDISCONNECT : code);
        return false;
    }
    if (code != 0)
    {
        RaiseErrorBox(code);
        return false;
    }
    return true;
}

const char* Gameplay::DescribeMatchEnd() const
{
    // The error code means something only once a box was raised: 0 without a box is "playing", 0
    // with one is "host_lost".
    if (!m_errorShown)
        return "playing";
    if (m_errorCode == ERROR_HOSTDISCONNECT)
        return "host_left";
    return m_errorCode == 0 ? "host_lost" : "error";
}

void Gameplay::RaiseErrorBox(int code)
{
    // Set before anything else, and read by UpdateConnection and DescribeMatchEnd.
    m_errorShown = true;
    m_errorCode = code;
    // The match stands still behind the box: nobody comes back and no loadout opens.
    m_holdMultiplayerLoadout = true;
    if (Hud* hud = GetHud())
        hud->Pause(false, false);
    if (Sound())
        Sound()->StopAllSounds(-1, true);
    // Two codes have a text of their own; any other, 0 included, gets the general one.
    const char* text = code == k_errorWifiLost ? Text(83, 53) : code == ERROR_HOSTDISCONNECT ? Text(83, 244) : Text(83, 59);
    char message[k_messageSize];
    // The buffer's size is passed along so that a long translation is bounded by it.
    reel::format_utf_text(text, message, k_messageSize, '|');
    if (m_synchronizer && Link())
        m_synchronizer->SendDisconnect(1);
    MenuManager* menus = Menus();
    if (!menus)
        return;
    // The label is filled before the box is pushed, so it opens with the right message.
    menus->SetText("lbl_message.lbl", message);
    if (MenuBase* box = menus->GetMenuByName("menu_messageBox"))
        menus->PushMenu(box);
}

// The beeps speed up as the clock runs down. With a limit of 10000, a longest interval of 1000 and
// a shortest of 100, 10000 left gives 1000, and 5000 left gives g = 0.5 and 500. At 2500 left, g =
// 0.75 makes the formula negative and the clamp returns 100.
int Gameplay::BombBeepInterval(int remaining)
{
    const float limit = static_cast<float>(GetConstant(44, 15));
    const float longest = static_cast<float>(GetConstant(44, 6));
    const float shortest = static_cast<float>(GetConstant(44, 9));
    // A limit of zero or less would divide badly, so g becomes 1 and the clamp picks the lower
    // bound.
    const float g = limit > 0.f ? (limit - static_cast<float>(remaining)) / limit : 1.f;
    float interval = longest * (1.f - 2.f * g * g);
    // Constants written in either order still bound the interval.
    interval = std::clamp(interval, std::min(shortest, longest), std::max(shortest, longest));
    return static_cast<int>(interval);
}

void Gameplay::UpdateBomb(int dt)
{
    // Match type 3 is the bomb mode; in other modes there is nothing to do.
    if (GameSettings::GetInstance() == nullptr || GameSettings::GetInstance()->Multiplayer().GetMatchType() != 3)
        return;
    float percent = 0.f;
    // The match host decides the round: the link's host, or on an online link the room's owner.
    if (m_synchronizer && m_synchronizer->_IsMatchHost())
    {
        // percent is written only when the bar is running, and the short-circuit keeps it from
        // being read otherwise.
        if (GetDefuseBar(percent) && percent >= 100.f)
        {
            m_synchronizer->DefuseBombCompleted();
            if (MultiplayerStatsManager* stats = m_synchronizer->GetStatsManager())
                stats->DefuseBombCompleted();
            // GetDefuseBar answers only for a running bar, so the bar is stopped once the defusal
            // has been reported.
            if (ProgressBar* bar = HudBar(Hud::k_bottomBar))
                bar->Stop();
        }
        const int clock = m_synchronizer->GetTimeRemaining();
        // -1 is kept apart from a clock that has run out, so it does not count as a failed
        // defusal.
        if (clock < 1 && clock != -1)
            m_synchronizer->DefuseBombFailed();
    }
    int total = 0;
    int elapsed = 0;
    if (!m_synchronizer || m_synchronizer->GetPlayerCount() < 2 || m_synchronizer->IsMatchFinished() ||
        !GetBombTimerBar(total, elapsed))
        return;
    const int remaining = total - elapsed;
    // The same constant is the limit in BombBeepInterval, so g starts near 0 and grows from the
    // first beep on.
    if (remaining >= GetConstant(44, 15))
        return;
    // Counts down to the next beep. A value of zero or less, such as the -1 set by RestartWorld,
    // lets a beep sound at once.
    if (m_bombBeepTimer > 0)
        m_bombBeepTimer -= dt;
    if (m_bombBeepTimer > 0)
        return;
    if (Sound())
        Sound()->PlayEx(k_bombBeepSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, 0);
    m_bombBeepTimer = BombBeepInterval(remaining);
}

// m_matchEndTimer holds the phase: 0 while the match runs, above 0 while the end is being shown,
// -1 after the statistics screen was pushed. FocusGain and a multiplayer RestartWorld bring it
// back to 0.
void Gameplay::UpdateMatchEnd(int dt)
{
    if (!m_synchronizer)
        return;
    // Tried on each call, whatever the phase, because the request may be waiting for the final
    // score to leave.
    SendPendingRankRequest();
    if (m_matchEndTimer == 0)
    {
        if (!m_synchronizer->IsMatchFinished())
            return;
        const bool completed = m_synchronizer->IsMatchCompleted();
        const bool joinedFinished = m_synchronizer->WasMatchAlreadyFinishedAfterJoining();
        // A match that was played to its end waits the full delay, starting from 1 because 0 would
        // mean still running. Otherwise the timer starts at the limit, so the statistics come up
        // on the next call.
        m_matchEndTimer = completed && !joinedFinished ? 1 : GetConstant(44, 17);
        SoundManager* sound = Sound();
        const Comms* comms = Link();
        // The device that decided the end tells it: the link's server, or an online room's owner.
        const bool host = m_synchronizer->IsServer() || m_synchronizer->_IsMatchHost();
        if (m_synchronizer->HasMatchStatistics() && GameSettings::GetInstance() &&
            GameSettings::GetInstance()->Multiplayer().GetMatchType() == 3)
        {
            if (sound)
                sound->Stop(k_bombLoopSound, 0);
            // The bomb mode first tells which team won; the sound further down tells the local
            // player's own result.
            if (completed && sound)
                sound->PlayEx(m_synchronizer->GetWinningTeam() == GetConstant(66, 1) ? 4673 : 4672, nullptr, false,
                              1.f, 1.f, 0, false, nullptr, 0);
        }
        if (completed)
        {
            if (host)
                m_synchronizer->IncEndMatch();
            // Both sounds are in k_announcerSounds, so UpdateAnnouncerDucking silences the music
            // under them.
            if (sound)
                sound->PlayEx(m_synchronizer->IsLocalPlayerWinner() ? 4687 : 4685, nullptr, false, 1.f, 1.f, 0,
                              false, nullptr, 0);
        }
        if (host)
        {
            m_synchronizer->SendMatchState(255);
            m_synchronizer->SendConfirmScore();
        }
        // The final score goes out before the ranking request, which would otherwise displace it.
        m_synchronizer->SendOnlineScore(true, false);
        if (comms && comms->GetConnectionType() == 2 && MerlinManager::Singleton)
        {
            MerlinManager::Singleton->SetOnlineSubState(MerlinManager::SUBSTATE_NONE);
            // The flag is set before the first attempt, so an attempt that has to wait is repeated
            // by later frames.
            m_rankRequestPending = true;
            SendPendingRankRequest();
        }
        return;
    }
    if (m_matchEndTimer > 0)
    {
        m_matchEndTimer += dt;
        if (m_matchEndTimer >= GetConstant(44, 17))
        {
            PushMultiplayerStatsScreen();
            PlayMultiplayerEndGameSound();
            // -1 matches neither phase test, so the screen and the sound come only once.
            m_matchEndTimer = -1;
        }
    }
}

ProgressBar* Gameplay::HudBar(int which) const
{
    // Null for a missing HUD or an index outside the three bars.
    Hud* hud = GetHud();
    return hud && which >= 0 && which < 3 ? hud->m_progressBars[which] : nullptr;
}

// On false the outputs are left untouched, so callers must test the result first.
bool Gameplay::GetBombTimerBar(int& total, int& elapsed) const
{
    // In defuse the bomb the HUD's top bar is the bomb's clock (the match clock of the round).
    const ProgressBar* bar = HudBar(Hud::k_topBar);
    if (!bar || !bar->running)
        return false;
    // Both stay within int: a clock past its length has nothing left to run.
    total = static_cast<int>(std::min<unsigned>(bar->maximum, INT_MAX));
    // With both values between 0 and INT_MAX, the caller's subtraction total - elapsed cannot
    // overflow. It can be negative when the clock is past its length.
    elapsed = static_cast<int>(std::min<unsigned>(bar->value, INT_MAX));
    return true;
}

bool Gameplay::GetDefuseBar(float& percent) const
{
    const ProgressBar* bar = HudBar(Hud::k_bottomBar);
    if (!bar || !bar->running)
        return false;
    percent = bar->GetPercent();
    return true;
}

// Brings the music back after an announcer. Without force it leaves a multiplayer match alone;
// leaving or restarting passes force so that the music is not left silent.
void Gameplay::UnmuteMusic(bool force)
{
    World* world = GetWorld();
    if (!force && world && world->IsMultiplayerWorld())
        return;
    if (!m_musicMuted)
        return;
    m_musicMuted = false;
    SoundManager* sound = Sound();
    if (!sound)
        return;
    // An announcer still speaking is faded out, since the music is about to return over it.
    for (int id : k_announcerSounds)
        if (sound->IsPlaying(id, false))
            sound->Stop(id, k_announcerFadeMs);
    GameSettings* settings = GameSettings::GetInstance();
    sound->SetVolume(k_musicGroup, settings ? static_cast<float>(settings->GetMusicVolume()) / 100.f : 1.f);
}

void Gameplay::PrepareRender()
{
    if (World* world = GetWorld())
        world->PrepareRender();
}

void Gameplay::Draw3D()
{
    Hud* hud = GetHud();
    World* world = GetWorld();
    if (!hud)
        return;
    // Paused, the level is drawn only while the HUD's layout is being customised: its controls
    // are laid out over the level.
    if (m_paused && !hud->IsCustomizingInterface())
        return;
    // A skipping world is not drawn, because it is moving in large steps, nor is one behind the
    // weapon selector.
    if (!world || world->IsSkipping() || IsInWeaponSelectorScreen())
        return;
    // PreDraw and PostDraw bracket the scene and must stay paired; nothing between them may return
    // early.
    if (m_postEffects)
        m_postEffects->PreDraw();
    if (CustomSceneManager* scene = GetSceneManager())
        scene->drawAll();
    if (m_postEffects)
        m_postEffects->PostDraw();
}

void Gameplay::Draw2D()
{
    Hud* hud = GetHud();
    // The intro screen hides the HUD altogether, while a pause still shows it during layout
    // customising.
    if (!hud || IsShowingIntroScreen())
        return;
    if (m_paused && !hud->IsCustomizingInterface())
        return;
    hud->Render();
}

// True means that color was filled in. The first call after FocusGain gives white; later ones give
// the fog colour, so the cleared background blends with the distance.
bool Gameplay::GetClearColor(korin::video::SColor& color)
{
    if (clearOrnot <= 0)
    {
        ++clearOrnot;
        color = korin::video::SColor(255, 255, 255, 255);
        return true;
    }
    World* world = GetWorld();
    // A world can opt out through a flag, and then no colour is supplied.
    if (!world || (world->GetWorldFlags() & GetConstant(72, 2)) != 0)
        return false;
    korin::video::IVideoDriver* driver = VideoDriver();
    korin::video::CGlobalMaterialParameterManager* globals = driver ? driver->getGlobalMaterialParameterManager() : nullptr;
    if (!globals)
        return false;
    return globals->getParameter(driver->getFogGlobalParameterId(0), 0, color);
}

bool Gameplay::ShouldRender()
{
    World* world = GetWorld();
    if (!world || !world->IsStarted())
        return true;
    // A started world is held back until its update counter reaches 4. Without a world, or before
    // it starts, rendering is allowed.
    return world->GetUpdateCounter() > 3;
}

void Gameplay::SetWeaponSelectionCompleted(bool completed)
{
    m_weaponSelectionCompleted = completed;
    // Withdrawing the completion changes only this state; the HUD is told just when the selection
    // is done.
    if (!completed)
        return;
    if (Hud* hud = GetHud())
        hud->SetWeaponSelectionDone(true);
}

bool Gameplay::IsInWeaponSelectorScreen() const
{
    MenuManager* menus = Menus();
    if (!m_synchronizer || !menus || !menus->GetMenuFX())
        return false;
    MenuBase* selector = menus->GetMenuByName("menu_weaponsSelector");
    // The selector counts only when it is the menu on show, not when it merely exists.
    return selector && menus->GetMenuFX()->GetCurrentState() == selector;
}

// ---------------------------------------------------------------------------------------------
// World selection and flow

void Gameplay::SetWorldToLoad(int worldId, bool continueFromCheckpoint)
{
    m_worldToLoad = worldId;
    m_continue = continueFromCheckpoint;
    const Comms* comms = Link();
    // Link returns null without an application, so a non-null comms makes s_instance usable here.
    // A connected host also writes the world into the match settings.
    if (comms && comms->m_isHost && Application::s_instance->IsNetConnected() && GameSettings::GetInstance())
        GameSettings::GetInstance()->Multiplayer().SetWorldId(worldId);
}

void Gameplay::SetWorldToLoad(const char* name, bool continueFromCheckpoint)
{
    // An unknown name is no world (−1), as the index answers it.
    const int id = name && FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1;
    // Only logged: the -1 is still stored below and replaces an earlier selection.
    // SetWorldToLoadWithChapterSection differs, as it keeps the earlier selection when its lookup
    // fails.
    if (id < 0)
        appDebugLog("Gameplay: no world named \"%s\"\n", name ? name : "(null)");
    SetWorldToLoad(id, continueFromCheckpoint);
}

void Gameplay::SetWorldToLoadWithChapterSection(int chapter, int section, bool continued)
{
    const int worldId = m_chapters.GetWorldId(chapter, section);
    if (worldId < 0)
    {
        appDebugLog("Gameplay: chapter %d, section %d is not in the chapter table\n", chapter, section);
        return;
    }
    SetWorldToLoad(worldId, continued);
}

void Gameplay::GetIndexesForWorld(int worldId, int& chapter, int& position) const
{
    m_chapters.GetIndexes(worldId, chapter, position);
}

void Gameplay::GetIndexesForWorld(const char* name, int& chapter, int& position) const
{
    const int id = name && FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1;
    GetIndexesForWorld(id, chapter, position);
}

void Gameplay::QuitToMenu()
{
    // Forced, because the unforced call would do nothing in a multiplayer world.
    UnmuteMusic(true);
    m_quitResult = k_quitToMenu;
}

void Gameplay::RestartWorld()
{
    World* world = GetWorld();
    Hud* hud = GetHud();
    // A multiplayer match restarts in place and the state is not left. Single player instead
    // records a quit result and selects a world to load.
    if (world && world->IsMultiplayerWorld())
    {
        if (hud)
        {
            hud->ClearMessages();
            hud->ClearMatchObjective();
            hud->StopTimer();
        }
        PopAllMenus();
        world->StartMP();
        m_weaponSelectionCompleted = false;
        // Back to 0 so that the end of the new match is handled again.
        m_matchEndTimer = 0;
        return;
    }
    UnmuteMusic(true);
    if (hud)
        hud->HideCheckPtHint();
    m_bombBeepTimer = -1;
    m_quitResult = k_quitRestart;
    int chapter = -1;
    int position = -1;
    GetIndexesForWorld(m_worldToLoad, chapter, position);
    // The restart goes to the start of the chapter: from chapter 2, position 3, it selects chapter
    // 2, section 0, without the checkpoint.
    SetWorldToLoadWithChapterSection(chapter, 0, false);
}

// A worldId of 0 asks for the world after the current one, and newSection is then worked out here
// and the argument ignored. Any other id is taken as given, with the caller's newSection.
void Gameplay::ChangeWorld(int worldId, bool newSection)
{
    int chapter = -1;
    int position = -1;
    GetIndexesForWorld(m_worldToLoad, chapter, position);
    GameSettings* settings = GameSettings::GetInstance();
    if (worldId == 0)
    {
        int nextChapter = chapter;
        int nextPosition = position + 1;
        const Structs::Chapter* current = m_chapters.GetChapter(chapter);
        // In a chapter of three worlds, position 1 leads to position 2 of the same chapter.
        // Position 2 leads to 3, which is past the end, so the next chapter starts at 0.
        if (current && nextPosition >= current->worldCount)
        {
            ++nextChapter;
            nextPosition = 0;
        }
        worldId = current ? m_chapters.GetWorldId(nextChapter, nextPosition) : -1;
        // No further world: the saved context is reset to -1, -1 and the selected world stays as
        // it was.
        if (worldId <= 0)
        {
            if (settings)
                settings->UpdateSavedContext(-1, -1);
            m_quitResult = k_quitLastWorld;
            return;
        }
        // Staying in the chapter makes it a new section, which continues from the checkpoint; a
        // new chapter starts fresh.
        newSection = nextChapter == chapter;
        chapter = nextChapter;
        position = nextPosition;
    }
    else
    {
        GetIndexesForWorld(worldId, chapter, position);
    }
    Hud* hud = GetHud();
    if (newSection)
    {
        // The saved context names the new position before the checkpoint file is written from the
        // world that is still loaded.
        if (settings)
            settings->UpdateSavedContext(chapter, position);
        if (World* world = GetWorld())
            world->SaveCheckPointFile(true, nullptr, false);
        m_quitResult = k_quitNextSection;
    }
    else
    {
        m_quitResult = k_quitNextWorld;
        // A new chapter starts with the HUD's elements switched on again, whatever the old one had
        // turned off.
        if (hud)
            for (int slot = 0; slot < Hud::k_elementCount; ++slot)
                hud->ActivateElement(slot);
    }
    if (hud)
        hud->ClearAttachedWeapon();
    // Must come last: the lookup at the top needs the old m_worldToLoad.
    SetWorldToLoad(worldId, newSection);
}

// The HUD's start and end calls enclose the reload. The world is restored first, since the
// objectives and the HUD are then set up again from it.
void Gameplay::ReloadCheckpoint()
{
    PopAllMenus();
    Application::LoadingRefreshCallback();
    Hud* hud = GetHud();
    if (hud)
        hud->StartReloadCheckpoint();
    if (World* world = GetWorld())
        world->ReloadCheckpoint();
    if (m_objectives)
        m_objectives->ReInit();
    StopPostEffect(false);
    if (hud && GetWorld())
        hud->LoadAfterWorld(*GetWorld());
    if (hud)
        hud->EndReloadCheckpoint();
    // Cleared at the end; while it is set, Update reloads on each frame.
    m_restartFromCheckPoint = false;
}

// ---------------------------------------------------------------------------------------------
// What the timed effects read

bool Gameplay::EffectGame::IsMultiplayer() const
{
    World* world = m_gameplay.GetWorld();
    return world && world->IsMultiplayerWorld();
}

void Gameplay::EffectGame::GetViewportSize(int& width, int& height) const
{
    // Zeroed first, so without a driver the size is 0 by 0 and not left undefined.
    width = 0;
    height = 0;
    if (korin::video::IVideoDriver* driver = VideoDriver())
    {
        const korin::core::rect<std::int32_t> viewport = driver->getCurrentViewport();
        width = viewport.getWidth();
        height = viewport.getHeight();
    }
}

void Gameplay::EffectGame::GetMainCharacterHealth(float& health, float& maximum) const
{
    World* world = m_gameplay.GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    // Without a player both values are 0, so a ratio of the two needs a test of the maximum first.
    health = player ? player->m_health : 0.f;
    maximum = player ? static_cast<float>(player->GetMaxHealthPoints()) : 0.f;
}

float Gameplay::EffectGame::GetWorldSpeed() const
{
    World* world = m_gameplay.GetWorld();
    // 1 is the neutral speed, so timed effects run at their normal rate without a world.
    return world ? world->GetSpeedFactor() : 1.f;
}

bool Gameplay::EffectGame::HasKillCamTimeLeft() const
{
    World* world = m_gameplay.GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    const FPArms* arms = player ? player->GetFPArms() : nullptr;
    return arms && arms->GetKillCamTimeLeft() > 0;
}

korin::scene::ISceneNode* Gameplay::EffectGame::FindWeaponDummy(const char* name) const
{
    // Each link of the chain may be missing, and then the answer is null, as when no weapon is
    // held.
    World* world = m_gameplay.GetWorld();
    Character* player = world ? world->GetMainCharacter() : nullptr;
    const Weapon* weapon = player ? player->GetCurrentWeapon() : nullptr;
    return weapon ? weapon->FindDummy(name) : nullptr;
}

korin::core::vector2d<float> Gameplay::EffectGame::GetScreenPosition(const korin::core::vector3d<float>& position) const
{
    CustomSceneManager* scene = m_gameplay.GetSceneManager();
    // Without a scene manager the origin is returned, which a caller cannot tell from a real
    // position there.
    return scene ? scene->GetScreenPosition(position) : korin::core::vector2d<float>(0.f, 0.f);
}
