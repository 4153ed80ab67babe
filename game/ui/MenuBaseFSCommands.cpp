/*
 * Carries out the text commands that the menu movies send for the front end, the options pages and
 * the pause menu. OnFSCommand hands commands with the "MP" prefix to the multiplayer interpreter
 * and looks the others up by exact name in three tables: free handler functions, setting toggles
 * and setting displays. A handler gets the menu that received the command and a text that is not
 * null, and reaches the menu stack through the menu's owner. Game state comes from global
 * singletons, which apart from the settings are tested for null, so a command without its target
 * does nothing there. Options travel both ways: display commands copy settings into script members
 * and frames, while slider commands read members back into settings.
 */
#include "game/ui/MenuBase.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/FlashMenu.h"
#include "game/app/GameSettings.h"
#include "game/app/TopLevelStates.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/characters/Character.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/NetworkCst.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

// The commands of the front-end menus, the options pages and the pause menu. The movies decide
// which replies they take: a script member is written only when it already holds a value of
// the reply's type.

namespace
{

// PopMenu refuses to remove this state and PopAllAbove stops at it, so the text must equal the
// state's name exactly.
const char* const k_startMenu = "menu_StartMenu";
const char* const k_background = "menu_Background";

// Sounds that a checkpoint restart silences (resource ids of the data).
const int k_restartSounds[] = {4848, 4842};

// Longest clip path of "SetBtnImage" that is looked up.
const int k_pathSize = 256;

// ---------------------------------------------------------------------------------------
// What a command works on

reel::character* ClipOf(const MenuBase& menu) { return menu.clip.get_ptr(); }

// Dereferenced without a test: the settings must exist before a command that uses them arrives.
GameSettings& Settings() { return *GameSettings::GetInstance(); }

// Null when there is no application; callers test it before each use.
Application* App() { return Application::s_instance; }

Gameplay* GameplayState() { return Gameplay::s_instance; }

Hud* CurrentHud()
{
    // The HUD belongs to the gameplay state, so in the front end without that state the result is
    // null and HUD commands fall through.
    Gameplay* gameplay = GameplayState();
    return gameplay ? gameplay->GetHud() : nullptr;
}

World* CurrentWorld()
{
    Gameplay* gameplay = GameplayState();
    return gameplay ? gameplay->GetWorld() : nullptr;
}

SoundManager* Sound() { return SoundManager::s_instance; }

// Callers dynamic_cast the result to find out which top-level state is running; a null state
// simply fails the cast.
GameState* TopLevelState() { return App() ? App()->GetCurrentState() : nullptr; }

void UpdateStatusBar()
{
    if (MenuManager::s_instance)
        MenuManager::s_instance->UpdateStatusBarIGM();
}

void ResetFocus(MenuBase& menu)
{
    // Without an owner the menu is not on a stack yet, and there is no focus to reset.
    if (menu.owner)
        menu.owner->ResetFocus(0);
}

void ResetTouches()
{
    if (App() && App()->GetTouchScreen())
        App()->GetTouchScreen()->Reset();
}

// Tests for the device object only; whether the player wants gyroscopic aiming is a separate
// setting.
bool HasGyroscope() { return App() && App()->GetGyroscope(); }

MenuBase* BackgroundMenu(MenuBase& menu)
{
    // dynamic_cast gives null both when the file has no such state and when the state is not a
    // MenuBase, so callers need one test.
    return menu.owner ? dynamic_cast<MenuBase*>(menu.owner->GetState(k_background)) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Script members

bool ReadMember(reel::character* character, const char* name, reel::as_value& out)
{
    // The null test comes first, so callers may pass the result of a failed lookup directly.
    return character && character->get_member(reel::zu_stringi(name), &out);
}

void WriteMember(reel::character* character, const char* name, const reel::as_value& value)
{
    // Does not test the character: callers have already read a member of the same one
    // successfully.
    character->set_member(reel::zu_stringi(name), value);
}

// Written only over a number; true when written.
bool SetNumberMember(reel::character* character, const char* name, double value)
{
    // The old value is read only for its type. A movie that lacks the member, or holds something
    // else in it, is left untouched, and the false result lets the caller skip dependent steps.
    reel::as_value current;
    if (!ReadMember(character, name, current) || !current.is_number_type())
        return false;
    WriteMember(character, name, reel::as_value(value));
    return true;
}

// Written only over a boolean.
void SetBoolMember(reel::character* character, const char* name, bool value)
{
    reel::as_value current;
    if (ReadMember(character, name, current) && current.is_bool())
        WriteMember(character, name, reel::as_value(value));
}

// ---------------------------------------------------------------------------------------
// Widgets

// A switch below the menu's clip: its boolean "isOn" and its child "onOff" on "On" or "Off".
void ShowSwitch(MenuBase& menu, const char* path, bool on)
{
    RenderFX* layer = menu.owner;
    if (!layer || !*path)
        return;
    // The child is searched below the widget just found, because several switches on one page have
    // a child of the same name "onOff".
    reel::character* widget = layer->Find(path, ClipOf(menu));
    reel::character* onOff = layer->Find("onOff", widget);
    if (!onOff)
        return;
    reel::as_value isOn;
    // This read also covers a null widget, so the write below has a character to work on. A widget
    // without the boolean keeps its frame too.
    if (!ReadMember(widget, "isOn", isOn) || !isOn.is_bool())
        return;
    // The member and the frame change together; setting just one would let the script's state and
    // the picture disagree.
    WriteMember(widget, "isOn", reel::as_value(on));
    layer->GotoFrame(onOff, on ? "On" : "Off", false);
}

// A button anywhere in the movie whose child "txtbox" shows the setting on "on" or "off".
void ShowTextBoxButton(MenuBase& menu, const char* path, bool on)
{
    RenderFX* layer = menu.owner;
    if (!layer || !*path)
        return;
    reel::character* button = layer->Find(path);
    // The frame labels are lower case here, unlike the "On" and "Off" of ShowSwitch.
    if (reel::character* textBox = layer->Find("txtbox", button))
        layer->GotoFrame(textBox, on ? "on" : "off", false);
}

// The "sliderBar" of a slider below the menu's clip, null when either is missing.
reel::character* SliderBar(MenuBase& menu, const char* slider)
{
    RenderFX* layer = menu.owner;
    return layer ? layer->Find("sliderBar", layer->Find(slider, ClipOf(menu))) : nullptr;
}

// A setting of 0 to 100 shown as the bar's 0 to 1.
void ShowSlider(MenuBase& menu, const char* slider, int percent)
{
    // A setting of 75 becomes 0.75. The divisor is a double, since an integer division would turn
    // everything below 100 into 0.
    SetNumberMember(SliderBar(menu, slider), "ajustBarValue", percent / 100.0);
}

// The bar's value as the movie holds it; false when the bar holds no number. The settings
// store the value × 100 as an integer: a value that would not fit one (or is no number at all)
// is left out, with a log line.
bool ReadSlider(MenuBase& menu, const char* slider, float& value)
{
    reel::as_value bar;
    if (!ReadMember(SliderBar(menu, slider), "ajustBarValue", bar) || !bar.is_number())
        return false;
    const double v = bar.to_number();
    // Repeats the conversion in float, as in 0.75 to 75, so that the range test sees the rounded
    // product and not a more exact one.
    const double percent = static_cast<double>(static_cast<float>(v) * 100.0f);
    // Written as a negated "inside the range" test because comparisons with NaN are false: NaN
    // therefore ends up in the rejecting branch. Both limits are themselves excluded.
    if (!(percent > -2147483648.0 && percent < 2147483647.0))
    {
        appDebugLog("Menu: the slider's value %g is out of the settings' range\n", v);
        return false;
    }
    // Assigned only on success, so a caller's variable keeps its value when the slider is
    // rejected.
    value = static_cast<float>(v);
    return true;
}

// ---------------------------------------------------------------------------------------
// Arguments

bool Is(const char* text, const char* expected) { return std::strcmp(text, expected) == 0; }

// The decimal number that starts at the text's first digit; false without a digit or when it
// does not fit an int.
bool NumberInText(const char* text, int& number)
{
    // Everything before the first digit is skipped, a minus sign included: "Level12" gives 12 and
    // "-3" gives 3.
    const char* digits = text;
    while (*digits && (*digits < '0' || *digits > '9'))
        ++digits;
    if (!*digits)
        return false;
    long long value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
    {
        value = value * 10 + (*digits - '0');
        // Tested after every digit, so the 64-bit value never exceeds 2147483647 × 10 + 9 and
        // cannot overflow however long the text is. 2147483647 passes, 2147483648 fails.
        if (value > 0x7FFFFFFF)
            return false;
    }
    number = static_cast<int>(value);
    return true;
}

// A chapter of the gameplay state's level table.
bool IsChapterInTable(int chapter)
{
    // Without a gameplay state the count is 0, which rejects every chapter.
    const int count = GameplayState() ? GameplayState()->GetLevelCount() : 0;
    return chapter >= 0 && chapter < count;
}

// ---------------------------------------------------------------------------------------
// Menu stack and application

const char* TopStateName(const MenuBase& menu)
{
    // Null for a menu without an owner as well as for an empty stack.
    MenuFX::State* top = menu.owner ? menu.owner->GetCurrentState() : nullptr;
    return top ? top->name : nullptr;
}

void Exit(MenuBase&, const char* argument)
{
    // Another argument, such as an empty one, does not end the process; the movie must send the
    // confirmed form.
    if (Is(argument, "exit_confirmed") && MenuBase::s_exitProcess)
        MenuBase::s_exitProcess(1);
}

void PushMenu(MenuBase& menu, const char* argument)
{
    // The error box stays on top until the player closes it.
    if (MerlinManager::Singleton && MerlinManager::Singleton->IsShowingMessage())
        return;
    if (!menu.owner)
        return;
    // The status bar is refreshed after the push, so that it is updated against the new stack.
    menu.owner->PushMenu(argument);
    UpdateStatusBar();
}

void PopMenu(MenuBase& menu, const char*)
{
    const char* top = TopStateName(menu);
    // A name can only come from an owner with a state on top, so this test also covers the owner
    // used below. The start menu stays, which keeps the front end from losing its bottom page.
    if (!top || Is(top, k_startMenu))
        return;
    menu.owner->PopMenu();
    UpdateStatusBar();
}

void PopAllAbove(MenuBase& menu, const char*)
{
    MenuFX* layer = menu.owner;
    // The loop looks for the start menu by name; in a menu file that has no such state it would
    // strip the stack down to its last entry.
    if (!layer || !layer->GetState(k_startMenu))
        return;
    // The count is tested first, so the loop ends with one state left even when the start menu is
    // registered but not on the stack.
    while (layer->GetStackCount() > 1 && !Is(TopStateName(menu), k_startMenu))
        layer->PopMenu();
}

void PopAllMenu(MenuBase& menu, const char*)
{
    // Unlike PopMenu and PopAllAbove, this does not spare the start menu.
    if (menu.owner)
        menu.owner->PopAll();
}

void SwitchMenu(MenuBase& menu, const char* argument)
{
    if (menu.owner)
        menu.owner->SwitchMenu(argument);
}

void CloseConnection(MenuBase&, const char*)
{
    if (App())
        App()->EndNetCommunication();
}

void ChangeLanguage(MenuBase& menu, const char* argument)
{
    // The position in this list is cast to TypeLanguage, so the order must follow that
    // enumeration: "German" is passed as 2. Append or reorder only together with the enumeration.
    static const char* const k_languages[] = {"English", "French",   "German", "Italian",
                                              "Spanish", "Japanese", "Korean", "Chinese"};
    for (int i = 0; i < static_cast<int>(sizeof(k_languages) / sizeof(k_languages[0])); ++i)
    {
        if (Is(argument, k_languages[i]))
        {
            if (App())
                App()->LoadLanguage(static_cast<TypeLanguage>(i));
            break;
        }
    }
    // The steps from here on run after the language has been loaded, and also when the argument
    // matched no name.
    if (menu.owner)
        menu.owner->ClearFonts();
    Settings().UpdateLanguageSetting();
    if (FlashMenu::s_instance)
        FlashMenu::s_instance->OnLanguageChanged();
}

void Enable3D(MenuBase&, const char* argument)
{
    // Has an effect only while the front end is the top-level state. "0" turns 3D off; any other
    // text, the empty one included, turns it on.
    if (FlashMenu* frontEnd = dynamic_cast<FlashMenu*>(TopLevelState()))
        frontEnd->SetShow3D(!Is(argument, "0"));
}

void SetFocus(MenuBase& menu, const char* argument)
{
    if (menu.owner)
        menu.owner->SetFocus(argument, 0);
}

// The sound of a resource name; −1 when the index has no such name.
int SoundId(const char* name) { return FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1; }

void PlaySoundOnce(MenuBase&, const char* argument)
{
    // A name missing from the index gives −1, which is filtered out before the sound manager sees
    // it.
    const int id = SoundId(argument);
    if (id >= 0 && Sound())
        Sound()->PlayEx(id, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1);
}

void LoopSound(MenuBase&, const char* argument)
{
    const int id = SoundId(argument);
    // Same call as PlaySoundOnce except for the loop flag; the sound goes on until something stops
    // it, for instance "StopSound" with the same name.
    if (id >= 0 && Sound())
        Sound()->PlayEx(id, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1);
}

void StopSound(MenuBase&, const char* argument)
{
    const int id = SoundId(argument);
    if (id >= 0 && Sound())
        Sound()->Stop(id, 400);
}

void StopSounds(MenuBase&, const char*)
{
    if (Sound())
        Sound()->StopAllSounds(-1, true);
}

void ResetTouchScreen(MenuBase&, const char*) { ResetTouches(); }

void SetGyroscopicAvailable(MenuBase& menu, const char*)
{
    SetBoolMember(ClipOf(menu), "isGyroAvailable", HasGyroscope());
}

void InitializeGyroscope(MenuBase&, const char* argument)
{
    // The setting can only be toggled, so it is flipped just when the wanted state differs: "1"
    // with aiming already on compares true with true and changes nothing. Without a gyroscope the
    // stored choice stays as it is.
    if (HasGyroscope() && !Is(argument, "0") != Settings().IsGyroscopicAiming())
        Settings().ToggleGyroscopicAiming();
}

// ---------------------------------------------------------------------------------------
// Starting and leaving levels

void HideBackground(MenuBase& menu)
{
    if (MenuBase* background = BackgroundMenu(menu))
        background->Hide();
}

void SetDifficulty(MenuBase&, const char* argument)
{
    // The index is the stored difficulty, so "Hard" selects 2. This is only the selection;
    // StartGame and LoadLevel copy it to the difficulty in force. An unknown name changes nothing.
    static const char* const k_difficulties[] = {"Easy", "Normal", "Hard", "Extreme"};
    for (int i = 0; i < 4; ++i)
        if (Is(argument, k_difficulties[i]))
            Settings().SetSelectedDifficulty(i);
}

// A saved game can be continued: its chapter, section and difficulty are all set.
bool HasSavedGame(const GameSettings& settings)
{
    // −1 in any of the three values means that it has not been set.
    return settings.GetSavedChapter() != -1 && settings.GetSavedChapterData() != -1 && settings.GetDifficulty() != -1;
}

void StartGame(MenuBase& menu, const char* argument)
{
    // The checks come before anything is changed, because once the stack is popped there would be
    // no menu left to return to if the level could not be loaded.
    GameSettings& settings = Settings();
    const bool continued = Is(argument, "Continue");
    const int chapter = continued ? settings.GetSavedChapter() : 0;
    const int section = continued ? settings.GetSavedChapterData() : 0;
    // A saved game that names no level leaves the menus as they are; the player is told why,
    // since the button pressed changes nothing on screen.
    if (continued && !HasSavedGame(settings))
    {
        appLog("StartGame: no saved game to continue; start a new game\n");
        return;
    }
    if (continued && !IsChapterInTable(chapter))
    {
        appLog("StartGame: the saved chapter %d, section %d is not in the level table\n", chapter, section);
        return;
    }
    // Likewise a new game on an empty level table.
    if (!continued && Is(argument, "NewGame") && !IsChapterInTable(0))
    {
        appLog("StartGame: the level table is empty\n");
        return;
    }
    // From here on the start goes ahead. Touches are reset first, while the menus they belong to
    // are still on the stack.
    ResetTouches();
    if (menu.owner)
        menu.owner->PopAll();
    Gameplay* gameplay = GameplayState();
    if (continued)
    {
        // Passes true for a continued game; both ways of starting a fresh level pass false. The
        // difficulty is left alone, so the saved one stays in force.
        if (gameplay)
            gameplay->SetWorldToLoadWithChapterSection(chapter, section, true);
    }
    else if (Is(argument, "NewGame"))
    {
        // The selection takes effect before the world is requested, so the difficulty is already
        // set when loading starts.
        settings.SetDifficulty(settings.GetSelectedDifficulty());
        if (gameplay)
            gameplay->SetWorldToLoadWithChapterSection(0, 0, false);
    }
    HideBackground(menu);
}

void LoadLevel(MenuBase& menu, const char* argument)
{
    // A number that names no level leaves the menus as they are.
    int level = 0;
    // Levels count from 1 in the movie and from 0 in the table: "Level3" becomes 3 and loads
    // chapter 2. A 0 becomes −1 and is refused by the table check.
    if (!NumberInText(argument, level))
    {
        appDebugLog("LoadLevel: no level number in \"%s\"\n", argument);
        return;
    }
    if (!IsChapterInTable(level - 1))
    {
        appDebugLog("LoadLevel: level %d is not in the level table\n", level);
        return;
    }
    // Popped only after both checks have passed, for the same reason as in StartGame.
    if (menu.owner)
        menu.owner->PopAll();
    GameSettings& settings = Settings();
    settings.SetDifficulty(settings.GetSelectedDifficulty());
    if (Gameplay* gameplay = GameplayState())
        gameplay->SetWorldToLoadWithChapterSection(level - 1, 0, false);
    HideBackground(menu);
}

void SkipCutscene(MenuBase&, const char*)
{
    if (Hud* hud = CurrentHud())
        hud->SetEvent(GetConstant(57, 24));
}

void StartLevel(MenuBase&, const char*)
{
    // The movie reports that the player may go on. SetReady applies only while a loading state is
    // on top, whereas the music depends only on there being a world.
    if (LoadingState* loading = dynamic_cast<LoadingState*>(TopLevelState()))
        loading->SetReady();
    if (World* world = CurrentWorld())
        world->StartAmbientMusic();
}

// Gives "ExitGame" a row of its own, which ends the search without any effect.
void Ignore(MenuBase&, const char*) {}

void GoBackToGame(MenuBase&, const char*)
{
    // Passes true where GoToNextLevel passes false; the sounds are then resumed separately for the
    // default pause kind.
    if (Hud* hud = CurrentHud())
        hud->UnPause(true);
    if (Sound())
        Sound()->ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
}

void ResetPlayer()
{
    World* world = CurrentWorld();
    // A missing world and a world without a main character are handled alike: nothing is reset.
    if (Character* player = world ? world->GetMainCharacter() : nullptr)
        player->ResetAll();
}

void RestartCheckPoint(MenuBase&, const char*)
{
    // Only a flag is set here, and the gameplay state acts on it; the player is reset at once.
    // RestartLevel, by contrast, calls RestartWorld directly.
    if (Gameplay* gameplay = GameplayState())
        gameplay->SetRestartFromCheckPoint(true);
    ResetPlayer();
    if (Sound())
    {
        // Looked up once, so both sounds stop with the same fade.
        const int fade = GetConstant(6, 47);
        for (int id : k_restartSounds)
            Sound()->Stop(id, fade);
    }
}

void RestartLevel(MenuBase&, const char*)
{
    // The player is reset before the restart, while the current world and its main character are
    // still reachable.
    ResetPlayer();
    if (Gameplay* gameplay = GameplayState())
        gameplay->RestartWorld();
}

void QuitToMenu(MenuBase&, const char*)
{
    Gameplay* gameplay = GameplayState();
    if (!gameplay)
        return;
    if (WorldSynchronizer* synchronizer = gameplay->GetWorldSynchronizer())
    {
        // The score goes out first, since the branches below may end the connection it needs.
        synchronizer->SendOnlineScore(false, false);
        // Missing comms count as "not online" and take the local branch.
        const Comms* comms = App() ? App()->GetComms() : nullptr;
        if (comms && comms->GetConnectionType() == NetworkCst::CONNECTION_ONLINE)
        {
            // An online match is not cut off here: the request is left for the next menu update to
            // serve.
            MenuBase::s_needOnlineDisconnect = true;
        }
        else
        {
            // The disconnect message has to be sent before the communication is ended, or there
            // would be no connection to carry it.
            synchronizer->SendDisconnect(0);
            if (App())
                App()->EndNetCommunication();
        }
    }
    // Runs for single player and multiplayer alike, after the network part, because that part
    // still uses the synchronizer of this gameplay state.
    gameplay->QuitToMenu();
    gameplay->SetHoldMultiplayerLoadout(false);
}

void GoToNextLevel(MenuBase&, const char*)
{
    Gameplay* gameplay = GameplayState();
    if (!gameplay)
        return;
    if (WorldSynchronizer* synchronizer = gameplay->GetWorldSynchronizer())
    {
        // The server starts the next match itself; a match host that is not the server has to ask
        // for it. Other players wait, so for them the command does nothing.
        if (synchronizer->IsServer())
            synchronizer->StartNextMatch();
        else if (synchronizer->IsMatchHost())
            synchronizer->RequestNextMatch();
        // A multiplayer game leaves here in every case, so the single-player world change below
        // cannot run beside the network's own.
        return;
    }
    if (Hud* hud = gameplay->GetHud())
        hud->UnPause(false);
    World* world = gameplay->GetWorld();
    // Without a current world the section flag is passed as false.
    gameplay->ChangeWorld(gameplay->GetPendingWorldId(), world && world->GetSectionFlag());
}

// ---------------------------------------------------------------------------------------
// Buttons, interface and options

void SetBtnImage(MenuBase& menu, const char* argument)
{
    // The argument is "path|frame": "page.btn|over" moves the clip "page.btn" to "over". The first
    // bar splits, so later ones stay in the frame label. Without a bar the command is ignored.
    const char* bar = std::strchr(argument, '|');
    if (!bar || !menu.owner)
        return;
    const std::size_t length = static_cast<std::size_t>(bar - argument);
    // At most 255 bytes pass, which leaves one for the terminating zero. A longer path is refused,
    // since a truncated one could name a different clip.
    if (length >= static_cast<std::size_t>(k_pathSize))
    {
        appDebugLog("SetBtnImage: clip path longer than %d bytes\n", k_pathSize - 1);
        return;
    }
    char path[k_pathSize];
    std::memcpy(path, argument, length);
    // memcpy copies just the path's bytes, so the terminator must be added by hand.
    path[length] = '\0';
    menu.owner->GotoFrame(path, bar + 1, false);
}

void SwitchControl(MenuBase&, const char* argument)
{
    // The schemes are numbered from 1 in the movie; the number is read as the text's leading
    // integer (none reads 0). Only a number whose scheme would not fit an int is left out.
    const long long number = std::strtoll(argument, nullptr, 10);
    // strtoll clamps huge texts to the ends of long long; the first test catches the low end
    // before 1 is subtracted, so the subtraction cannot overflow. "1" stores scheme 0, and
    // 2147483648 still fits as 2147483647.
    if (number <= INT_MIN || number - 1 > INT_MAX)
    {
        appDebugLog("SwitchControl: \"%s\" is out of the schemes' range\n", argument);
        return;
    }
    Settings().UpdateSavedControlScheme(static_cast<int>(number - 1));
}

void CustomizeInterface(MenuBase& menu, const char*)
{
    Hud* hud = CurrentHud();
    if (!hud)
        return;
    // The old state is kept because it is also the background's new visibility: entering the mode
    // (false) hides the background, leaving it (true) shows it again.
    const bool wasCustomizing = hud->IsCustomizingInterface();
    hud->SetCustomizingInterface(!wasCustomizing);
    if (MenuBase* background = BackgroundMenu(menu))
        background->SetVisible(wasCustomizing);
}

void ResetInterface(MenuBase& menu, const char*)
{
    ResetFocus(menu);
    if (Hud* hud = CurrentHud())
        hud->ResetHUDPositions();
}

void InterfaceSaved(MenuBase& menu, const char*)
{
    // Flips the customizing mode, so it leaves the mode only if it was on: the movie must send
    // this while the layout is being edited. Going through the virtual OnFSCommand lets a derived
    // menu's override see the command, and the null argument becomes an empty text there.
    menu.OnFSCommand("CustomizeInterface", nullptr);
    if (Hud* hud = CurrentHud())
        hud->SaveHUDPositions();
}

void GoToVexa(MenuBase& menu, const char*)
{
    // Sounds are stopped before the game is left for the other screen; GoToTwitter does not do
    // this.
    StopSounds(menu, nullptr);
    if (App())
        App()->GoToVexa();
    ResetFocus(menu);
}

void GoToPiazza(MenuBase& menu, const char*)
{
    StopSounds(menu, nullptr);
    if (App())
        App()->GoToPiazza();
    ResetFocus(menu);
}

void GoToTwitter(MenuBase& menu, const char*)
{
    ResetFocus(menu);
    if (App())
        App()->GoToTwitter();
}

void AdjustMusicVolume(MenuBase& menu, const char*)
{
    float value = 0.0f;
    // The setter takes the bar's own 0 to 1 value, while ShowSlider expects the getter's 0 to 100.
    // A slider that cannot be read leaves the setting unchanged.
    if (ReadSlider(menu, "sliderMusic", value))
        Settings().SetMusicVolume(value);
}

void AdjustSoundsVolume(MenuBase& menu, const char*)
{
    float value = 0.0f;
    if (ReadSlider(menu, "sliderSounds", value))
        Settings().SetSfxVolume(value);
}

void AdjustControlsSensitivity(MenuBase& menu, const char*)
{
    float value = 0.0f;
    // The slider called sensitivity is stored as the camera speed, the same setting that
    // SetControlsDisplay shows in it.
    if (ReadSlider(menu, "sensitivitySlider", value))
        Settings().SetCameraSpeed(value);
}

// ---------------------------------------------------------------------------------------
// Option pages

void SetStartDisplay(MenuBase& menu, const char*)
{
    // Uses the same test as StartGame's "Continue", so the movie is told of a previous game only
    // when all three saved values are set.
    SetBoolMember(ClipOf(menu), "previousContext", HasSavedGame(Settings()));
}

void SetLevelSelectDisplay(MenuBase& menu, const char*)
{
    const GameSettings& settings = Settings();
    // Progress is looked up for the difficulty selected in the menu, which need not be the one in
    // force.
    int last = settings.GetHighestChapter(settings.GetSelectedDifficulty());
    // The member holds an index counted from 0, so with everything unlocked and 10 levels in the
    // table it is 9. Without a gameplay state it becomes −1.
    if (settings.IsUnlockAllLevels())
        last = (GameplayState() ? GameplayState()->GetLevelCount() : 0) - 1;
    SetNumberMember(ClipOf(menu), "lastLevelUnlocked", last);
}

void SetDifficultyDisplay(MenuBase& menu, const char*)
{
    // The button is enabled or disabled each time the page is shown, so an unlock made in between
    // is picked up.
    if (menu.owner)
        menu.owner->SetEnabled(menu.owner->Find("btn_extreme", ClipOf(menu)),
                               Settings().IsDifficultyLevelUnlocked(GameSettings::DIFFICULTY_3));
}

void SetControlsDisplay(MenuBase& menu, const char*)
{
    RenderFX* layer = menu.owner;
    if (!layer)
        return;
    const GameSettings& settings = Settings();
    reel::character* schemes = layer->Find("controlsSchemesMenu", ClipOf(menu));
    // The scheme comes from the save file: counted in 64 bits so that any stored value fits.
    const long long position = static_cast<long long>(settings.GetControlScheme()) + 1;
    // Scheme 0 is position 1 and frame "Pos1", the inverse of the subtraction in SwitchControl.
    // The content moves only if the menu took the number, so that the two stay in step.
    if (SetNumberMember(schemes, "currentPos", static_cast<double>(position)))
    {
        // The largest int scheme gives "Pos2147483648", 13 characters, well within the buffer.
        char label[32];
        std::snprintf(label, sizeof(label), "Pos%lld", position);
        layer->GotoFrame(layer->Find("mc_content", schemes), label, false);
    }
    ShowSwitch(menu, "InvertAxisOption", settings.IsInvertedYAxis());
    ShowSlider(menu, "sensitivitySlider", settings.GetCameraSpeed());
    SetBoolMember(ClipOf(menu), "isGyroscopic", HasGyroscope());
    // Without a gyroscope the switch shows "Off" even when the saved setting is on; the setting
    // itself is not changed.
    ShowSwitch(menu, "OnOffGyroscopeAim", settings.IsGyroscopicAiming() && HasGyroscope());
}

void SetAdvancedDisplay(MenuBase& menu, const char*)
{
    const GameSettings& settings = Settings();
    // A switch the page does not contain is skipped by ShowSwitch, so the remaining ones are still
    // set.
    ShowSwitch(menu, "OnOffAimAssist", settings.IsAutoAim());
    ShowSwitch(menu, "OnOffObjArrow", settings.IsObjectiveArrow());
    ShowSwitch(menu, "OnOffCrossair", settings.IsHitMark());
    ShowSwitch(menu, "OnOffAutoGrenade", settings.IsAutoAimGrenade());
    ShowSwitch(menu, "OnOffBlood", settings.IsBlood());
    ShowSwitch(menu, "OnOffLefty", settings.IsLeftHandedMode());
    ShowSwitch(menu, "OnOffHints", settings.IsHints());
}

void SetSoundsDisplay(MenuBase& menu, const char*)
{
    const GameSettings& settings = Settings();
    ShowSlider(menu, "sliderMusic", settings.GetMusicVolume());
    ShowSlider(menu, "sliderSounds", settings.GetSfxVolume());
}

// ---------------------------------------------------------------------------------------
// The tables

typedef void (*Handler)(MenuBase& menu, const char* argument);

// One command name and the function that carries it out.
struct CommandRow
{
    const char* command;
    Handler handler;
};

// Searched from the top with a case-sensitive comparison, and the first match wins, so a name must
// be unique across the three tables. A name beginning with "MP" would never be found here, as
// OnFSCommand sends it elsewhere first.
const CommandRow k_commands[] = {
    // Menu stack and application.
    {"Exit", Exit},
    {"PushMenu", PushMenu},
    {"PopMenu", PopMenu},
    {"PopAllAbove", PopAllAbove},
    {"PopAllMenu", PopAllMenu},
    {"SwitchMenu", SwitchMenu},
    {"closeConnection", CloseConnection},
    {"ChangeLanguage", ChangeLanguage},
    {"Enable3D", Enable3D},
    {"SetFocus", SetFocus},
    {"PlaySound", PlaySoundOnce},
    {"LoopSound", LoopSound},
    {"StopSound", StopSound},
    {"StopSounds", StopSounds},
    {"ResetTouchScreen", ResetTouchScreen},
    {"SetGyroscopicAvailable", SetGyroscopicAvailable},
    {"InitializeGyroscope", InitializeGyroscope},
    // Starting and leaving levels.
    {"SetDifficulty", SetDifficulty},
    {"StartGame", StartGame},
    {"LoadLevel", LoadLevel},
    {"SkipCutscene", SkipCutscene},
    {"StartLevel", StartLevel},
    {"ExitGame", Ignore},
    {"GoBackToGame", GoBackToGame},
    {"RestartCheckPoint", RestartCheckPoint},
    {"RestartLevel", RestartLevel},
    {"QuitToMenu", QuitToMenu},
    {"GoToNextLevel", GoToNextLevel},
    // Buttons, interface and options.
    {"SetBtnImage", SetBtnImage},
    {"SwitchControl", SwitchControl},
    {"CustomizeInterface", CustomizeInterface},
    {"ResetInterface", ResetInterface},
    {"InterfaceSaved", InterfaceSaved},
    {"GoToVexa", GoToVexa},
    {"GoToPiazza", GoToPiazza},
    {"GoToTwitter", GoToTwitter},
    {"AdjustMusicVolume", AdjustMusicVolume},
    {"AdjustSoundsVolume", AdjustSoundsVolume},
    {"AdjustControlsSensitivity", AdjustControlsSensitivity},
    // Option pages.
    {"SetStartDisplay", SetStartDisplay},
    {"SetLevelSelectDisplay", SetLevelSelectDisplay},
    {"SetDifficultyDisplay", SetDifficultyDisplay},
    {"SetControlsDisplay", SetControlsDisplay},
    {"SetAdvancedDisplay", SetAdvancedDisplay},
    {"SetSoundsDisplay", SetSoundsDisplay},
};

// Options that flip a setting (and save the profile where the setting saves).
struct ToggleRow
{
    const char* command;
    // A member function without parameters: the command's argument is not used, and the movie
    // cannot ask for a particular state, only flip it.
    void (GameSettings::*toggle)();
};

// Mind the last two rows: the command "UnlockAll" toggles the level unlock, while the method named
// UnlockAll belongs to "UnlockExtreme".
const ToggleRow k_toggles[] = {
    {"ToggleInvertYAxis", &GameSettings::ToggleInvertedYAxis},
    {"ToggleAutoAim", &GameSettings::ToggleAutoAim},
    {"ToggleAutoAimGrenade", &GameSettings::ToggleAutoAimGrenade},
    {"ToggleBlood", &GameSettings::ToggleBloodState},
    {"ToggleLeftHandedMode", &GameSettings::ToggleLeftHandedMode},
    {"ToggleObjectiveArrow", &GameSettings::ToggleObjectiveArrow},
    {"ToggleHitMark", &GameSettings::ToggleHitMark},
    {"ToggleHints", &GameSettings::ToggleHints},
    {"ToggleGyroscopicAiming", &GameSettings::ToggleGyroscopicAiming},
    // Developer options.
    {"ToggleVisualDebug", &GameSettings::ToggleShowVisualDebug},
    {"ToggleGodMode", &GameSettings::ToggleGodMode},
    {"ToggleAlpha01", &GameSettings::ToggleAlpha01},
    {"ToggleShowFPS", &GameSettings::ToggleShowFPS},
    {"ToggleDebugInfo", &GameSettings::ToggleShowDebugInfo},
    {"UnlockAll", &GameSettings::ToggleUnlockAllLevels},
    {"UnlockExtreme", &GameSettings::UnlockAll},
};

// Commands that show one setting in a widget named by the argument: a text-box button found
// in the whole movie, or a developer switch below the menu's clip.
struct DisplayRow
{
    const char* command;
    // A const getter, so showing a setting cannot change it.
    bool (GameSettings::*value)() const;
    // True for ShowTextBoxButton, false for ShowSwitch; the two search from different roots, so a
    // wrong value means the widget is not found or not updated.
    bool textBoxButton;
};

// The argument supplies the widget's path. An empty one is refused by both display functions.
const DisplayRow k_displays[] = {
    {"SetAutoAimButton", &GameSettings::IsAutoAim, true},
    {"SetObjectiveArrowButton", &GameSettings::IsObjectiveArrow, true},
    {"SetBloodButton", &GameSettings::IsBlood, true},
    {"SetAutoAimGrenadeButton", &GameSettings::IsAutoAimGrenade, true},
    {"SetVisualDebug", &GameSettings::IsShowVisualDebug, false},
    {"SetGodModeButton", &GameSettings::IsInGodMode, false},
    {"SetAlpha01Button", &GameSettings::ShowAlpha01Server, false},
    {"SetShowFPSButton", &GameSettings::IsShowFPS, false},
    {"SetDebugInfoButton", &GameSettings::IsShowDebugInfo, false},
    {"SetUnlockAllButton", &GameSettings::IsUnlockAllLevels, false},
    {"SetUnlockAllExtremeButton", &GameSettings::IsHardestDifficultyUnlocked, false},
};

// std::exit runs the atexit handlers and static destructors but does not unwind the stack, so
// local objects of the callers are not destroyed.
void ExitProcess(int status) { std::exit(status); }

} // namespace

// Replaceable at run time; with null in it the confirmed "Exit" does nothing. A replacement may
// return, in which case the command simply ends.
void (*MenuBase::s_exitProcess)(int status) = ExitProcess;

// The tables are tried in the order handlers, toggles, displays, and the search ends at the first
// match. An unknown command passes through all three without effect or log line.
void MenuBase::OnFSCommand(const char* command, const char* argument)
{
    if (!command)
        return;
    // The second character is read only after an 'M', so an empty command is not read past its
    // terminating zero. The argument is forwarded as it came and may be null.
    if (command[0] == 'M' && command[1] == 'P')
    {
        OnMultiplayerFSCommand(command, argument);
        return;
    }
    // Commands that need no argument may come without one.
    const char* text = argument ? argument : "";
    for (const CommandRow& row : k_commands)
    {
        if (Is(command, row.command))
        {
            row.handler(*this, text);
            return;
        }
    }
    for (const ToggleRow& row : k_toggles)
    {
        if (Is(command, row.command))
        {
            (Settings().*row.toggle)();
            return;
        }
    }
    for (const DisplayRow& row : k_displays)
    {
        if (Is(command, row.command))
        {
            // The setting is read at the time of the command, so a display command sent after a
            // toggle shows the new value.
            const bool on = (Settings().*row.value)();
            if (row.textBoxButton)
                ShowTextBoxButton(*this, text, on);
            else
                ShowSwitch(*this, text, on);
            return;
        }
    }
}
