/*
 * Runs the in-game HUD, which consists of two parts: menus inside a Flash movie, reached through
 * the menu manager, and sprite controls built from a layout resource by the HUD engine. The
 * constructor reads the list of layouts, LoadBeforeWorld prepares the movie and LoadAfterWorld the
 * controls. Update then advances the menus and timers in each frame, and Render chooses which
 * controls to draw for the present situation. Most methods reach controls through cached pointers,
 * which InitHUDControls must refresh after each change of layout. The states of the element slots
 * are kept apart from the controls, so they survive such a change.
 */
#include "game/ui/Hud.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/ResStream.h"
#include "game/app/StringMgr.h"
#include "game/app/TouchScreenBase.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/ASprite.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/MenuAmmos.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuDialog.h"
#include "game/ui/MenuDisplayName.h"
#include "game/ui/MenuFX.h"
#include "game/ui/HudMenuRegistration.h"
#include "game/ui/MenuHUD.h"
#include "game/ui/MenuInGameMessage.h"
#include "game/ui/MenuSounds.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuTrophy.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"

// The order must match the NamedControl enumerators: InitHUDControls stores the control found for
// entry i in m_controls[i], which the rest of the code indexes by enumerator. A name inserted here
// without its enumerator at the same place would shift all that follow. A name the layout lacks
// gives a null pointer.
const char* const Hud::s_controlNames[k_namedControlCount] = {
    "HUD", "PauseButton", "active_ammo", "active_gun_ammo", "weapon_ammo_empty", "weapon_ammo_full", "turret_heat2",
    "ActionMeter", "ActionMeterBG", "num_grenades", "FPS", "Timer", "TimerMin", "TimerSec", "Debug",
    "weapon_selector", "qte_success", "hit_success_x", "Reticle", "ReticleBase", "ReticleBaseIronSightTransition",
    "ReticleBaseMeleeTransition", "ReticleTarget", "ReticleReturn", "ReticleTargetter", "ClickableObject",
    "ClickableQTE", "Thumbstick_move", "Thumbstick_camera", "Thumbstick_camera2", "MoveThumbstickContainer",
    "CameraThumbstickContainer", "Fire", "damage_overlay", "damage_splatters", "flash_overlay", "damage_direction",
    "grenade_direction", "flash_grenade_direction", "GrenadeThrowback", "MeleeBack", "ExitTurret",
    "grenade_selector", "tank_grenade_fire", "airstrike_selector", "crouch", "grenadeThrow", "health_bar_target",
    "health_bar_target_background", "health_bar_target_icon", "active_weapon_slot", "weapon_slot1", "weapon_slot2",
    "iPodButton", "iPodPlayer", "iPodPlay", "iPodPause", "iPodPrevious", "iPodNext",
    "iPodPlaylistNamePlaceHolder", "iron_sight", "show_mp_stats",
};

namespace
{
// The frame after the world's start at which the element slots and events are reset.
constexpr int k_resetFrame = 5;
// Frames since start while the intro screen shows.
constexpr int k_introFrames = -30;
// The sound played once, three frames into a pause with the menu.
constexpr int k_pauseSound = 4852;
constexpr int k_pauseSoundDelay = 3;

void resetTouches()
{
    if (Application::s_instance && Application::s_instance->GetTouchScreen())
        Application::s_instance->GetTouchScreen()->Reset();
}

Gameplay* gameplay() { return Gameplay::s_instance; }

// Hides (false) or shows (true) a HUD menu; a missing one is skipped.
void showMenu(MenuBase* menu, bool visible)
{
    if (menu)
        menu->SetVisible(visible);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Lifecycle

void Hud::PlaySound(int id)
{
    // An id of -1 stands for no sound, so callers can pass one through without testing it.
    if (SoundManager::s_instance && id != -1)
        SoundManager::s_instance->PlayEx(id, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, 0);
}

Hud::Hud()
{
    // The layout list; a missing or damaged list gives no layouts (logged by the reader).
    ResStream stream(k_layoutListResource);
    if (stream.IsValid())
    {
        DataStream data(stream, DataStream::LITTLE_ENDIAN_DATA);
        Structs::HUDList list;
        if (list.Read(data))
            SetLayouts(list);
        else
            appLog("Hud: the layout list is damaged; no layouts\n");
    }
}

Hud::~Hud()
{
    // The bars and the playlist label hold links into the movie's player library: they go
    // before the movie does.
    ReleaseMovieLinks();
    // The manager is used only if it is still the current instance. The cached pointer is
    // compared, not followed, since it may have outlived its object.
    if (m_menuManager && MenuManager::s_instance == m_menuManager)
        m_menuManager->UnloadSWF();
    delete m_hudEngine;
    ASprite::Renderer::Clear();
}

World* Hud::CurrentWorld() const { return gameplay() ? gameplay()->GetWorld() : nullptr; }

HUDControl* Hud::FindControl(const char* name) const
{
    return m_hudEngine && name ? m_hudEngine->FindControlByName(name) : nullptr;
}

// The format must take exactly one int. The finished name is cut to 31 characters, and a cut name
// would simply not be found.
HUDControl* Hud::FindIndexedControl(const char* format, int index) const
{
    char name[32];
    std::snprintf(name, sizeof(name), format, index);
    return FindControl(name);
}

// The action icons and element slots are reset on each call. The rest is done only while there is
// no HUD engine, which LoadAfterWorld creates: a later level start with the same Hud keeps the
// movie and the menus it has.
void Hud::LoadBeforeWorld(bool multiplayer)
{
    for (std::int32_t& icon : m_actionIcons)
        icon = -1;
    for (ElementSlot& slot : m_elementSlots)
        slot = ElementSlot{nullptr, k_elementActive};
    if (m_hudEngine)
        return;

    m_multiplayer = multiplayer;
    m_menuManager = MenuManager::s_instance;
    if (!m_menuManager)
        return;
    m_menuManager->LoadSWF(multiplayer ? 5143 : 5144);
    CreatePlaylistMenu();
    m_hintMenu = RegisterHudMenu<MenuHUD>(*m_menuManager, "HUD");
    m_menuManager->Update(0);
    m_menuManager->ProcessLocalization();
    if (Application::s_instance && Application::s_instance->GetScreenHeight() > 0)
    {
        const float ratio = static_cast<float>(Application::s_instance->GetScreenWidth()) /
                            static_cast<float>(Application::s_instance->GetScreenHeight());
        // Tells the movie whether the screen is 4:3, within 0.005. A screen of 1024 by 768 has
        // 1.3333 and passes; 480 by 320 has 1.5 and does not.
        reel::as_value standard;
        standard.set_bool(std::fabs(ratio - 1.3333334f) <= 0.005f);
        m_menuManager->SetGlobalVariable("isStandardRatio", standard);
    }
    // A cut-scene flag left from before would make Render draw the cut-scene set in the new level.
    if (m_inCutScene)
        EndCutscene();
    m_trophyMenu = RegisterHudMenu<MenuTrophy>(*m_menuManager, "ACHIEVEMENTS");
    if (multiplayer)
    {
        m_messageMenu = RegisterHudMenu<MenuInGameMessage>(*m_menuManager, "IGMMessages");
        // Only the menus of the chosen mode are looked up here. Code shared by both modes
        // therefore has to test a menu pointer before it uses it.
        m_menuStats = m_menuManager->GetMenuByName("menu_stats");
        m_menuHostMessage = m_menuManager->GetMenuByName("menu_HostMessage");
        m_menuFlagIndicator = m_menuManager->GetMenuByName("menu_flagIndicator");
        m_menuDeathInterface = m_menuManager->GetMenuByName("menu_deathInterface");
        m_menuWeaponsSelector = m_menuManager->GetMenuByName("menu_weaponsSelector");
    }
    else
    {
        m_dialogueMenu = RegisterHudMenu<MenuDialog>(*m_menuManager, "DIALOG");
        m_menuCsbars = m_menuManager->GetMenuByName("menu_csbars");
        m_menuCheckpoint = m_menuManager->GetMenuByName("menu_checkpoint");
        m_menuIGM = m_menuManager->GetMenuByName("menu_IGM");
    }
    m_nameTagMenu = RegisterHudMenu<MenuDisplayName>(*m_menuManager, "ALLIESNAME");
    m_ammoMenu = RegisterHudMenu<MenuAmmos>(*m_menuManager, "AMMO");
    if (m_ammoMenu)
        m_ammoMenu->Init();
    m_menuLoading = m_menuManager->GetMenuByName("menu_LOADING");
    if (multiplayer)
        LoadMultiplayerMenus();
}

// The second half of loading, for which the world must exist. It selects the layout, builds or
// re-initialises the controls, drops what the last level left behind and only then attaches the
// main character.
void Hud::LoadAfterWorld(World& world)
{
    m_cameraGain = static_cast<float>(GetConstant(27, 55)) * 0.01f;
    m_ironSightGain = static_cast<float>(GetConstant(27, 42)) * 0.01f;

    const GameSettings* profile = GameSettings::GetInstance();
    int scheme = profile->GetControlScheme();
    // The scheme comes from the save file: one the layout table lacks becomes scheme 0.
    if (scheme < 0 || scheme >= m_layoutCount)
        scheme = 0;
    // The layout table holds the right-handed layouts first and the left-handed ones after them.
    // With three schemes, scheme 1 is layout 1, or 4 for a left-handed player. Without layouts the
    // index is -1.
    m_currentLayout = m_layoutCount > 0 ? scheme + (profile->IsLeftHandedMode() ? m_layoutCount : 0) : -1;

    // At a restart the engine and its controls are still there and are only initialised again.
    if (m_hudEngine)
        m_hudEngine->InitAll();
    else
    {
        m_hudEngine = new HUDEngine();
        if (GetCurrentLayoutResource() != -1)
            m_hudEngine->Push(GetCurrentLayoutResource(), 0);
    }

    DamageDirectionRemoveAll();
    DeactivateCoverButton();
    DeactivateActionButton(0);
    DeactivateHeatDisplay();
    ClearEvents();
    // The targets of the last level go with it, also those the reticle still points at.
    for (LockTarget& target : m_screenTargets)
        target.object = nullptr;
    m_screenTargetCount = 0;
    // Clears the reticle's own pointers as well; emptying the screen targets alone would leave it
    // aiming at objects of the last level.
    ClearReticleTargets();
    for (Grenade*& grenade : m_grenadesInProximity)
        grenade = nullptr;
    m_grenadesInProximityCount = 0;

    InitHUDControls();

    if (m_nameTagMenu)
    {
        m_nameTagMenu->Init(world);
        if (m_multiplayer)
        {
            m_nameTagMenu->ClearGenericTags();
            m_nameTagMenu->Init(world);
        }
    }

    if (m_multiplayer && m_menuManager)
        if (MenuBase* bars = m_menuManager->GetMenuByName("menu_ProgressBar"))
            bars->Show();
    if (m_playlistMenu)
        m_playlistMenu->RefreshIPodControlsVisibility();
    AttachCharacter(world.GetMainCharacter());
    ClearLockTarget();
    ClearMeleeTarget();
    ActivateJoystick(true);
    DesactivateButton("ExitTurret", false);
}

namespace
{

// Every named control of a tree by its name; of two with one name, the first in the tree's
// order (itself before its children, the children in order), which is the one a search by name
// finds. The HUD looks up some seventy names at each level start and restart: one walk of the
// tree instead of one walk for each name.
std::unordered_map<std::string_view, HUDControl*> ControlsByName(HUDControl* root)
{
    // The keys are views of the controls' own name strings, not copies, so the map must not
    // outlive the tree.
    std::unordered_map<std::string_view, HUDControl*> byName;
    std::vector<HUDControl*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty())
    {
        HUDControl* control = pending.back();
        pending.pop_back();
        // A control without a name gets no entry, but its children are still visited. Inserting
        // with emplace keeps the entry already there, which is why the first of two equal names
        // wins.
        if (const char* name = control->GetName())
            byName.emplace(name, control);
        // Pushed in reverse because the stack returns the last one first: for children B and C, C
        // is pushed before B, so B and everything under it is visited before C.
        for (int i = control->GetChildCount(); i-- > 0;)
            if (HUDControl* child = control->GetChild(i))
                pending.push_back(child);
    }
    return byName;
}

} // namespace

// Refills the cached pointers and then applies what the layout itself does not hold: shifted
// positions, the camera sensitivity and the states of the element slots. It must run after the
// engine has loaded or switched the layout, as pointers into the former one are no longer valid.
void Hud::InitHUDControls()
{
    const std::unordered_map<std::string_view, HUDControl*> byName =
        ControlsByName(m_hudEngine ? m_hudEngine->GetRoot() : nullptr);
    const auto find = [&byName](const char* name) -> HUDControl*
    {
        const auto found = byName.find(name);
        return found != byName.end() ? found->second : nullptr;
    };
    for (int i = 0; i < k_namedControlCount; ++i)
        m_controls[i] = find(s_controlNames[i]);
    for (int i = 0; i < k_actionButtonCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Action%i", i);
        m_actionButtons[i] = find(name);
    }

    // The shift is added to the present position, not set as a fixed one, so this step expects the
    // control at the place the layout gave it. The match timer further down is moved in the same
    // way.
    if (HUDControl* placeHolder = m_controls[k_iPodPlaylistNamePlaceHolder])
        placeHolder->SetAbsolutePosition(placeHolder->GetAbsolutePosition() + HUDControl::Point(-25.f, -22.f));
    // The position (-1, -1) means that none has been saved yet. It is taken once, before
    // HideIPodPlayer runs below, and later runs leave the saved value alone.
    if (HUDControl* player = m_controls[k_iPodPlayer])
        if (m_savedMusicPlayerPosition.X == -1.f && m_savedMusicPlayerPosition.Y == -1.f)
            m_savedMusicPlayerPosition = player->GetRelativePosition();

    // The setting is a percentage: 50 becomes a scale of 0.5.
    SetThumbstickCameraSensitivityScale(static_cast<float>(GameSettings::GetInstance()->GetCameraSpeed()) / 100.f);
    m_lastTargetHealth = -1;
    HideIPodPlayer();

    // Scheme 1 moves the player with the stick's container instead of the stick itself. The modulo
    // finds it for both hands: with three schemes, layouts 1 and 4.
    const bool containerMove = m_layoutCount > 0 && m_currentLayout >= 0 && m_currentLayout % m_layoutCount == 1;
    // The position in this list is the element's slot number, which callers pass to methods such
    // as SetHudElementState. Reordering the entries would make those numbers mean other controls.
    const NamedControl slots[k_elementCount] = {
        containerMove ? k_moveThumbstickContainer : k_thumbstickMove,
        k_thumbstickCamera,
        k_pauseButton,
        k_crouch,
        k_weaponSelector,
        k_ironSight,
        k_fire,
        k_grenadeSelector,
        k_healthBarTarget,
    };
    for (int i = 0; i < k_elementCount; ++i)
    {
        m_elementSlots[i].control = m_controls[slots[i]];
        // The new controls know nothing of a state set under the former layout, so inactive and
        // blinking slots are applied again. An active slot needs no step here.
        if (m_elementSlots[i].state == k_elementInactive)
            DesactivateElement(i);
        else if (m_elementSlots[i].state == k_elementBlinking)
            StartBlink(i);
    }

    if (HUDControl* stats = m_controls[k_showMpStats])
    {
        if (m_multiplayer)
            ActivateButton(stats, true);
        else
            DesactivateButton(stats, false);
    }
    if (m_multiplayer && m_controls[k_timer])
        m_controls[k_timer]->SetRelativePosition(m_controls[k_timer]->GetRelativePosition() +
                                                 HUDControl::Point(-5.f, -1.f));

    SetHUDControlsCustomizable(true);
    SetHUDPositions();
}

void Hud::ChangeHUD(int layout)
{
    // Without layouts there is nothing to switch to (and no modulo by zero).
    if (m_layoutCount <= 0 || !m_hudEngine)
        return;
    // Brings any index into the range of schemes: with three, 4 becomes 1 and -1 becomes 2. A
    // left-handed layout index is reduced to its scheme too, so the handedness is then added only
    // once.
    int scheme = layout % m_layoutCount;
    if (scheme < 0)
        scheme += m_layoutCount;
    m_currentLayout = scheme + (GameSettings::GetInstance()->IsLeftHandedMode() ? m_layoutCount : 0);

    HUDControl* tank = m_controls[k_tankGrenadeFire];
    // Must be read before the switch, since the pointer belongs to the old layout. Afterwards the
    // button is fetched from m_controls again.
    const bool tankWasActive = tank && tank->IsActive();
    m_hudEngine->Switch(GetCurrentLayoutResource(), 0);
    InitHUDControls();
    DeactivateCoverButton();
    World* world = CurrentWorld();
    if (tankWasActive && world && world->IsInRailMode())
        ActivateButton(m_controls[k_tankGrenadeFire], true);

    // The action buttons are rebuilt from the icons and positions remembered outside the controls;
    // an icon of -1 means that the button is not in use.
    for (int i = 0; i < k_actionButtonCount; ++i)
        if (m_actionIcons[i] != -1)
            ActivateActionButton(m_actionIcons[i], i, m_actionX[i]);

    Character* player = m_attachedCharacter;
    Weapon* weapon = player ? player->GetCurrentWeapon() : nullptr;
    const bool turretGun = weapon && weapon->GetClassId() == GetConstant(21, 15);
    if (!player || !player->HasWeaponSlots() || !turretGun)
        DeactivateHeatDisplay();
    if (turretGun)
    {
        ActivateTurretDisplay();
        // On rails the turret's display is shown but not the button to leave it.
        if (!(world && world->IsInRailMode()))
            ActivateButton(m_controls[k_exitTurret], true);
    }
    // Only a player with a grenade in hand gets the throw button back. Otherwise the marker for
    // the grenade's destination is switched off along with the button.
    if (player && player->IsPerformingAction_GrabGrenade())
        ActivateButton(m_controls[k_grenadeThrow], true);
    else
    {
        DesactivateButton(m_controls[k_grenadeThrow], false);
        if (world)
            world->ActivateGrenadeDest(false);
    }
}

// ChangeHUD reduces the index to its scheme and reads the handedness from the settings again, so
// this also takes up a changed left-handed setting.
void Hud::ReloadHudData() { ChangeHUD(m_currentLayout); }

// The cached pointers are cleared together with the layouts so that nothing reaches a removed
// control. The slots keep their states, which the next InitHUDControls applies.
void Hud::RemoveHUD()
{
    if (m_hudEngine)
        m_hudEngine->PopAll();
    for (HUDControl*& control : m_controls)
        control = nullptr;
    for (HUDControl*& button : m_actionButtons)
        button = nullptr;
    for (ElementSlot& slot : m_elementSlots)
        slot.control = nullptr;
    m_currentLayout = -1;
}

int Hud::GetCurrentLayout() const { return m_currentLayout; }

// ---------------------------------------------------------------------------------------
// The application shell's view

bool Hud::IsHidden() const { return false; }

MenuBase* Hud::GetLoadingMenu() const { return m_menuLoading; }

// The loading screen is a menu of the movie, so there is no sprite control to return.
HUDControl* Hud::GetLoadingControl() const { return nullptr; }

void Hud::HideLoading()
{
    if (!m_menuLoading || !m_menuManager)
        return;
    m_menuManager->PopMenu(m_menuLoading);
    if (m_multiplayer)
        m_menuLoading->Hide();
}

void Hud::AllowStartNextLevel()
{
    RenderFX* fx = m_menuManager ? m_menuManager->GetRenderFX() : nullptr;
    if (fx)
    {
        // The movie may lack this button, in which case the label is skipped. The search for the
        // label is limited to the button, since a name as short as this may occur elsewhere.
        if (reel::character* button = fx->Find("btn_loading"))
        {
            const StringMgr* strings = StringMgr::Get();
            fx->SetText(fx->Find("lbl", button), strings ? strings->GetString(GetConstant(83, 582)) : "", false);
        }
    }
    if (m_menuManager && m_menuLoading)
        m_menuManager->PlayAnim(m_menuLoading->name, "ShowNextButton");
    resetTouches();
}

// ---------------------------------------------------------------------------------------
// Per frame

void Hud::Update(int dt)
{
    Gameplay* play = gameplay();
    World* world = CurrentWorld();
    if (world && world->IsReallyStarted())
    {
        // While the intro screen shows, the counter is held at -30. From there it climbs by one
        // per update, so the reset frame 5 is reached in the 36th update after the intro.
        if (play && play->IsShowingIntroScreen())
            m_framesSinceStart = k_introFrames;
        else
        {
            if (m_framesSinceStart == k_resetFrame)
            {
                // This event has to be taken out before ClearEvents, or it would be lost. The fade
                // it starts makes Render draw nothing but the flash overlay as long as it is above
                // 0.
                if (ConsumeEvent(24))
                    m_skipFade = 5.f;
                ClearEvents();
                ResetHud();
            }
            ++m_framesSinceStart;
        }
    }

    m_previousZoom = m_ironSightZoom;
    // The movie stands still while the world skips a sequence. The trophy menu below is updated
    // regardless, also during a pause.
    if (m_menuManager && !(world && world->IsSkipping()))
        m_menuManager->Update(dt);
    if (m_trophyMenu)
        m_trophyMenu->Update(dt);

    if (Application::s_instance && Application::s_instance->IsPauseRequested())
    {
        // Cleared before Pause is called, so the request counts once, even if Pause refuses it
        // because of a cut-scene or a block.
        Application::s_instance->ClearPauseRequest();
        Pause(true, false);
    }

    // Read after the request was handled: a pause that has just begun already stops the menus in
    // this update.
    const bool paused = play && play->IsPaused();
    UpdateTimer(dt);

    // Pause sets the counter to 0 when it also pauses the sounds. It then runs 1, 2, 3 over the
    // paused updates, the sound plays at 3, and -1 marks it as done until the next such pause.
    if (paused && m_pauseSoundCounter >= 0)
    {
        if (++m_pauseSoundCounter >= k_pauseSoundDelay)
        {
            PlaySound(k_pauseSound);
            m_pauseSoundCounter = -1;
        }
    }
    else if (!paused)
    {
        if (m_multiplayer && m_messageMenu)
            m_messageMenu->Update(dt);
        else if (!m_multiplayer && m_dialogueMenu)
            m_dialogueMenu->Update(dt);
        for (MenuBase* menu : {static_cast<MenuBase*>(m_hintMenu), static_cast<MenuBase*>(m_nameTagMenu),
                               static_cast<MenuBase*>(m_ammoMenu)})
            if (menu)
                menu->Update(dt);
    }

    // This method updates the sprite controls only while the player rearranges the interface. In
    // play Render itself updates the reticle.
    if (m_customizingInterface && m_hudEngine)
        m_hudEngine->Update(dt);

    if (m_multiplayer)
        for (ProgressBar* bar : m_progressBars)
            if (bar)
                bar->Update(dt);
    UpdateMusicPlayer(dt);
    DrawReticleTargetsDebug();
}

void Hud::Render()
{
    // Kept in a local so that Begin and End are called on the same renderer.
    ASprite::Renderer* renderer = ASprite::s_renderer;
    if (renderer)
        renderer->Begin();

    auto draw = [](HUDControl* control) {
        if (control)
            control->Render();
    };
    auto drawActive = [&](HUDControl* control) {
        if (control && control->IsActive())
            control->Render();
    };

    RenderObjectiveTargetBar();
    UpdateWeaponSlotReadOuts();

    const Character* player = m_attachedCharacter;
    // The cases exclude one another and the first that holds wins: the fade after a skip, a
    // cut-scene, a dead player, normal play. A dead player in the customising screen still gets
    // the full HUD.
    if (m_skipFade > 0.f)
    {
        showMenu(m_nameTagMenu, false);
        showMenu(m_hintMenu, false);
        showMenu(m_dialogueMenu, false);
        if (HUDControl* flash = m_controls[k_flashOverlay])
        {
            flash->SetAlpha(static_cast<int>(m_skipFade));
            flash->Render();
        }
    }
    else if (m_inCutScene)
    {
        draw(m_controls[k_damageOverlay]);
        draw(m_controls[k_damageSplatters]);
        if (m_actionMeterDuration > 0)
        {
            draw(m_controls[k_actionMeter]);
            draw(m_controls[k_actionMeterBG]);
        }
        drawActive(m_controls[k_clickableQTE]);
        draw(m_controls[k_qteSuccess]);
    }
    else if (player && player->m_health <= 0.f && !m_customizingInterface)
    {
        draw(m_controls[k_damageOverlay]);
        draw(m_controls[k_damageSplatters]);
        drawActive(m_controls[k_showMpStats]);
    }
    else
    {
        if (HUDControl* reticle = m_controls[k_reticle])
            reticle->Activate();
        UpdateAutoAim();
        if (HUDControl* reticle = m_controls[k_reticle])
            reticle->Update(m_frameTime);
        UpdateFrameRateReadOut();
        UpdateTimerReadOut();
        UpdateReadOuts();
        // While the player shoots, the reticle rises with the arms' camera recoil for this draw.
        const HUDControl::Point recoil = ReticleRecoilOffset();
        HUDControl* targetter = m_controls[k_reticleTargetter];
        if (targetter)
            targetter->SetAbsolutePosition(targetter->GetAbsolutePosition() + recoil);
        // Hidden before the whole tree is drawn, so that the general pass leaves these controls
        // out; RenderDamageDirections deals with them afterwards.
        for (NamedControl direction : {k_damageDirection, k_grenadeDirection, k_flashGrenadeDirection})
            if (m_controls[direction])
                m_controls[direction]->SetVisible(false);
        if (m_hudEngine)
            m_hudEngine->Render(1.0f, false);
        // The same offset is taken back after the draw. Left in place, it would add up from frame
        // to frame and the reticle would drift away.
        if (targetter)
            targetter->SetAbsolutePosition(targetter->GetAbsolutePosition() - recoil);
        RenderDamageDirections();
    }

    if (renderer)
        renderer->End();
}

// ---------------------------------------------------------------------------------------
// HUD events

bool Hud::EnsureEvents()
{
    // The table is created at first use, with its size taken from the constants. While that size
    // is 0 or less the table stays empty, events are ignored, and the next call tries again.
    if (m_events.empty())
    {
        const int count = GetConstant(57, 44);
        if (count > 0)
            m_events.assign(static_cast<std::size_t>(count), 0);
    }
    return !m_events.empty();
}

// An event is a flag and not a queue: set twice before it is consumed, it is reported once.
// Without consume it stays set for the next caller. An id outside the table reads as not set.
bool Hud::DetectEvent(int id, bool consume)
{
    if (!EnsureEvents() || id < 0 || id >= static_cast<int>(m_events.size()) || !m_events[id])
        return false;
    if (consume)
        m_events[id] = 0;
    return true;
}

void Hud::SetEvent(int id)
{
    if (EnsureEvents() && id >= 0 && id < static_cast<int>(m_events.size()))
        m_events[id] = 1;
}

void Hud::ClearEvents()
{
    for (std::uint8_t& flag : m_events)
        flag = 0;
}

// Here n is the position of the event within its group of constants, not the event id that
// SetEvent and DetectEvent take.
bool Hud::ConsumeEvent(int n) { return DetectEvent(GetConstant(57, n), true); }

// ---------------------------------------------------------------------------------------
// Element slots

void Hud::ActivateElement(int slot)
{
    if (!ValidSlot(slot))
        return;
    // The state is recorded even when the layout has no control for the slot. InitHUDControls uses
    // it when a later layout brings one.
    m_elementSlots[slot].state = k_elementActive;
    if (HUDControl* control = m_elementSlots[slot].control)
    {
        control->Activate();
        control->SetVisible(true);
    }
}

void Hud::DesactivateElement(int slot)
{
    if (!ValidSlot(slot))
        return;
    m_elementSlots[slot].state = k_elementInactive;
    if (HUDControl* control = m_elementSlots[slot].control)
    {
        control->DeActivate();
        control->SetVisible(false);
    }
}

// Records the state and starts the blinking but neither activates nor shows the control; a hidden
// element needs ActivateElement first.
void Hud::StartBlink(int slot)
{
    if (!ValidSlot(slot))
        return;
    m_elementSlots[slot].state = k_elementBlinking;
    if (HUDControl* control = m_elementSlots[slot].control)
        control->StartBlink(1);
}

void Hud::StopBlink(int slot)
{
    if (!ValidSlot(slot))
        return;
    m_elementSlots[slot].state = k_elementActive;
    if (HUDControl* control = m_elementSlots[slot].control)
        control->StopBlink();
}

// A state other than the three known ones is ignored, and the slot methods themselves reject a
// slot out of range.
void Hud::SetHudElementState(int slot, int state)
{
    switch (state)
    {
    case k_elementActive:
        ActivateElement(slot);
        break;
    case k_elementInactive:
        DesactivateElement(slot);
        break;
    case k_elementBlinking:
        StartBlink(slot);
        break;
    default:
        break;
    }
}

int Hud::GetHudElementState(int slot) const { return ValidSlot(slot) ? m_elementSlots[slot].state : 0; }

HUDControl* Hud::GetElementControl(int slot) const { return ValidSlot(slot) ? m_elementSlots[slot].control : nullptr; }

// Makes the slot active again and restarts the control's touch data and automats. Unlike
// ActivateElement it does not set the visibility itself.
void Hud::ResetElement(int slot)
{
    if (!ValidSlot(slot))
        return;
    m_elementSlots[slot].state = k_elementActive;
    if (HUDControl* control = m_elementSlots[slot].control)
    {
        control->ResetTouchInfo();
        control->InitAutomats();
    }
}

void Hud::ResetHud()
{
    for (int i = 0; i < k_elementCount; ++i)
        ResetElement(i);
}

void Hud::ActivateHud()
{
    for (int i = 0; i < k_elementCount; ++i)
        ActivateElement(i);
}

void Hud::DeactivateHud()
{
    for (int i = 0; i < k_elementCount; ++i)
        DesactivateElement(i);
}

// ---------------------------------------------------------------------------------------
// Buttons

void Hud::ActivateButton(HUDControl* control, bool visible)
{
    if (!control)
        return;
    control->Activate();
    control->SetAutoTouchMapping(true);
    control->SetVisible(visible);
    control->SetAnim(control->GetCurrentAnim(), control->GetCurrentAnimLoop());
}

// Undoes the touch mapping that ActivateButton turns on. The flag decides only about the display:
// with true, the button stays on screen although it is inactive.
void Hud::DesactivateButton(HUDControl* control, bool visible)
{
    if (!control)
        return;
    control->DeActivate();
    control->SetVisible(visible);
    control->SetAutoTouchMapping(false);
}

// The name is searched for in the tree on each call. For controls listed in s_controlNames the
// cached pointer saves that search.
void Hud::ActivateButton(const char* name, bool visible) { ActivateButton(FindControl(name), visible); }

void Hud::DesactivateButton(const char* name, bool visible) { DesactivateButton(FindControl(name), visible); }

void Hud::AnimateElement(const char* name, int anim, bool loop)
{
    HUDControl* control = FindControl(name);
    if (!control)
        return;
    control->Activate();
    control->SetVisible(true);
    control->SetAnim(anim, loop ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Pause and screens

void Hud::Pause(bool showMenu, bool pauseSounds)
{
    Gameplay* play = gameplay();
    World* world = CurrentWorld();
    // Touches and the trigger are released before the checks below, so this happens even when the
    // pause is refused. Otherwise the player could go on firing with no finger on the button.
    // Inside this method the parameter showMenu hides the helper function of that name.
    resetTouches();
    if (m_attachedCharacter)
    {
        if (m_multiplayer)
            m_attachedCharacter->Move(korin::core::vector3d<float>(0.f, 0.f, 0.f));
        m_attachedCharacter->ReleaseTrigger();
    }

    if (showMenu)
    {
        // The pause menu is refused during the intro, in the player's cut-scene and while the
        // world holds a block. The return comes before anything is paused, so there is nothing to
        // undo. A pause without the menu skips these checks.
        if ((play && play->IsShowingIntroScreen()) || (m_attachedCharacter && m_attachedCharacter->IsInCutscene()) ||
            (world && world->GetPauseBlockCount() > 0))
            return;
        if (SoundManager::s_instance)
        {
            SoundManager::s_instance->SetMasterPitch(1.0f);
            if (pauseSounds)
                SoundManager::s_instance->PauseAllSounds(SoundManager::PAUSE_DEFAULT);
        }
        // Starts the countdown in Update that plays the pause sound.
        if (pauseSounds)
            m_pauseSoundCounter = 0;
        if (play)
            play->SetPaused(true);
        if (Application::s_instance)
            Application::s_instance->EnableOrientationNotification(true);
    }
    else if (play)
        play->SetPaused(true);
    for (MenuBase* menu : {static_cast<MenuBase*>(m_hintMenu), static_cast<MenuBase*>(m_dialogueMenu),
                           static_cast<MenuBase*>(m_nameTagMenu)})
        if (menu)
            menu->Pause();

    // A world may forbid the menu and still be paused; in that case only the menu steps are left
    // out.
    if (showMenu && !(world && world->IsNoPauseMenu()) && m_menuManager)
    {
        if (RenderFX* fx = m_menuManager->GetRenderFX())
            fx->ClearGlyphTextureCaches();
        if (MenuBase* background = m_menuManager->GetMenuByName("menu_Background"))
            background->Show();
        // A match's HUD keeps no pointer to the pause menu (it finds the match's own screens):
        // the pause menu is looked up by its name there, or a match could never be paused.
        if (MenuBase* igm = m_menuIGM ? m_menuIGM : m_menuManager->GetMenuByName("menu_IGM"))
            m_menuManager->PushMenu(igm);
        m_menuManager->UpdateStatusBarIGM();
    }
    appDebugLog("Win32 : Hud::Pause()\n");
}

void Hud::UnPause(bool popMenus)
{
    Gameplay* play = gameplay();
    // The game state resumes first and in each case; popMenus decides only about the background,
    // the open menus and the sounds.
    if (play)
        play->SetPaused(false);
    if (popMenus && m_menuManager)
    {
        if (MenuBase* background = m_menuManager->GetMenuByName("menu_Background"))
            background->Hide();
        if (MenuFX* menus = m_menuManager->GetMenuFX())
            menus->PopAll();
        m_menuManager->UpdateStatusBarIGM();
    }
    if (Application::s_instance)
    {
        Application::s_instance->ShowStatusBar(false);
        Application::s_instance->EnableOrientationNotification(false);
    }
    for (MenuBase* menu : {static_cast<MenuBase*>(m_hintMenu), static_cast<MenuBase*>(m_dialogueMenu),
                           static_cast<MenuBase*>(m_nameTagMenu)})
        if (menu)
            menu->Unpause();
    PreloadGameplayGlyphs();
    // With grenade auto-aim on, a grenade held when the pause began is let go on resuming instead
    // of staying in hand.
    Character* player = m_attachedCharacter;
    if (player && GameSettings::GetInstance()->IsAutoAimGrenade() && player->IsPerformingAction_GrabGrenade())
        ReleaseGrenade();
    if (player)
        SetCrouchAnim(player->IsCrouched());
    // A gameplay state that is losing the focus leaves the sounds to the state that follows.
    const bool focused = play && play->HasFocus();
    if (popMenus && focused && SoundManager::s_instance)
        SoundManager::s_instance->ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
    // A match resumed before its weapon selection was done gets the selection back (it went
    // with the popped menus); one that shows already is not stacked again.
    if (m_multiplayer && play && !play->m_weaponSelectionCompleted && !play->IsInWeaponSelectorScreen())
        play->CustomizeWeaponMP();
    appDebugLog("Win32 : Hud::UnPause()\n");
}

void Hud::StartCutscene(bool skipButton, bool bars)
{
    // From here Render draws only the cut-scene set: the damage overlays, the action meter and the
    // quick-time controls.
    m_inCutScene = true;
    // The marker keeps its object and its visibility: the cut-scene only stops it tracking.
    if (HUDControl* clickable = m_controls[k_clickableObject])
    {
        clickable->DeActivate();
        if (ClickableObject* marker = dynamic_cast<ClickableObject*>(clickable))
            marker->ClearTrackedTarget();
    }
    showMenu(m_hintMenu, false);
    if (m_menuManager && m_menuCsbars)
    {
        // The menu is pushed first, then its parts are shown or hidden as asked. EndCutscene
        // removes it again by popping all menus.
        m_menuManager->PushMenu(m_menuCsbars);
        m_menuCsbars->Show();
        if (RenderFX* fx = m_menuManager->GetRenderFX())
        {
            fx->SetVisible("menu_csbars.btn_skip", skipButton);
            fx->SetVisible("menu_csbars.topBar", bars);
            fx->SetVisible("menu_csbars.bottomBar", bars);
        }
    }
    // A skip left over from an earlier sequence would end this one at its start, so it is cleared
    // together with the fade.
    if (World* world = CurrentWorld())
        world->SetSkipping(false);
    m_skipFade = 0.f;
    DesactivateButton(m_controls[k_meleeBack], false);
    HideHitMark();
}

void Hud::EndCutscene()
{
    m_inCutScene = false;
    if (m_menuManager && m_menuManager->GetMenuFX())
        m_menuManager->GetMenuFX()->PopAll();
    World* world = CurrentWorld();
    // The flag is read before it is cleared, because the camera's room is reset only after a
    // skipped sequence.
    if (world && world->IsSkipping())
    {
        // The skipped sequence may have moved the camera to another room.
        if (CustomSceneManager* scene = GetSceneManager())
            scene->ResetCameraRoom();
        world->SetSkipping(false);
    }
    // Render writes the skip fade into this same overlay, so its alpha is put back to the flash
    // value kept separately.
    if (HUDControl* flash = m_controls[k_flashOverlay])
        flash->SetAlpha(static_cast<int>(m_flashAlpha));
    if (m_controls[k_qteSuccess])
        m_controls[k_qteSuccess]->SetVisible(false);
    // Render hides these three menus while the skip fade runs, and StartCutscene hides the hints.
    // All are shown again here, whichever of the two hid them.
    showMenu(m_nameTagMenu, true);
    showMenu(m_hintMenu, true);
    showMenu(m_dialogueMenu, true);
    m_skipFade = 0.f;
    m_restrictedLookLimits[0] = 0.f;
    m_restrictedLookLimits[1] = 0.f;
}

void Hud::StartReloadCheckpoint()
{
    if (m_dialogueMenu)
        m_dialogueMenu->SetSuppressed(true);
    if (m_inCutScene)
    {
        // The reload puts the player back in play: the arms drop their scene at once.
        if (FPArms* arms = m_attachedCharacter ? m_attachedCharacter->GetFPArms() : nullptr)
            arms->EndCutScene(true);
        // Runs before the checkpoint screen is pushed, since EndCutscene pops all menus and would
        // take that screen with it.
        EndCutscene();
    }
    if (m_menuManager && m_menuCheckpoint)
        m_menuManager->PushMenu(m_menuCheckpoint);
    // The reload deletes the level's objects, the weapon the reticle sizes itself by among them;
    // the next frame's controls attach the player's new one.
    ClearAttachedWeapon();
    resetTouches();
    ClearEvents();
}

// The counterpart of StartReloadCheckpoint. The events are cleared a second time because the
// reload may have raised some that belong to no moment of play.
void Hud::EndReloadCheckpoint()
{
    if (m_menuManager && m_menuCheckpoint)
        m_menuManager->PopMenu(m_menuCheckpoint);
    resetTouches();
    ClearEvents();
}

void Hud::HideAllMessages()
{
    showMenu(m_hintMenu, false);
    showMenu(m_dialogueMenu, false);
}

// An amount of -1 tells the display that the player can carry no more: picking up 30 rounds with a
// full stock passes -1, not 30. Types at or above the ammunition limit that are not grenades show
// nothing.
void Hud::ShowAmmos(int type, int amount)
{
    if (!m_ammoMenu)
        return;
    const Character* player = m_attachedCharacter;
    // Grenade pick-ups first: their types may lie below the ammunition limit.
    if (type == GetConstant(48, 0) || type == GetConstant(48, 1))
    {
        // Pick-up types and grenade kinds are numbered differently, so the type is translated
        // before the player's stock is checked. The display still receives the pick-up type.
        const int grenade = type == GetConstant(48, 0) ? GetConstant(25, 2) : GetConstant(25, 1);
        m_ammoMenu->StartAmmoDisplay(type, player && player->IsFullOfGrenade(grenade) ? -1 : amount);
    }
    else if (type < GetConstant(48, 7))
        m_ammoMenu->StartAmmoDisplay(type, player && player->IsFullOfAmmo(type) ? -1 : amount);
}
