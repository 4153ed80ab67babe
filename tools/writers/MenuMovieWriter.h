#pragma once
// The front end's menu movie, built with the SWF builder: a root holding one clip per menu
// screen ("menu_..."), each with the labels the menu stack plays ("show", "hide"), buttons
// ("btn_...") whose click handlers send the front end's FS commands, text labels in a device font,
// and the credits page with the version field that the game fills in. The same screens are laid
// out for any stage size, so that a movie and its screen-width variants differ only in scale.

#include <string>
#include <utility>
#include <vector>

#include "tools/writers/SwfWriter.h"

namespace tarn
{
namespace test
{

// One button of a menu page: its instance name, its label and the FS command (with its
// argument) that a click on it sends.
struct MenuButton
{
    std::string name;
    std::string label;
    std::string command;
    std::string argument;
    // Root variables the button sets before it sends its command (name, number).
    std::vector<std::pair<std::string, int>> rootValues = {};
    // A second command (no argument) sent right after the first; empty for none.
    std::string then = {};
    // A place of the local match page's server list (Builder::roomButton): no label of its own,
    // the game writes the server's name and details, and a click on an empty place sends nothing.
    bool room = false;
};

// One page: the clip's instance name, its title, its panel colour and its buttons from the top.
struct MenuPage
{
    std::string name;
    std::string title;
    SwfColor panel;
    std::vector<MenuButton> buttons;
};

// The pages of the front end: the start menu first, then the pages its buttons open.
std::vector<MenuPage> FrontEndPages();
// The place of button `button` (its instance name, "btn_...") among the buttons of page `page`
// of FrontEndPages(), counted from the top; −1 when the page has no such button. Runs that tap
// through the menus ask this rather than keep their own copy of a page's order.
int FrontEndButtonIndex(const std::string& page, const std::string& button);

// Where a page's buttons sit on a 1024 x 600 stage (pixels): the left edge, the width and
// height of each, the top of the first and the distance between the tops of two.
struct MenuButtonLayout
{
    int left = 64;
    int width = 320;
    int height = 56;
    int firstTop = 200;
    int step = 72;
};

// The font name the texts ask for; the game maps a name it has no file for to its default font.
inline constexpr const char* kMenuFontName = "_sans";
// The credits' version line: the game puts its version in place of "%v".
inline constexpr const char* kVersionText = "VERSION %v";

// The key of a text in the string table "str_Menu": the text in lower case, every run of other
// characters one '_' ("MAIN MENU" -> "main_menu", "VERSION %v" -> "version_v").
std::string MenuTextKey(const std::string& text);
// Every text of the movie as (key, text), for the string table the game localises them from.
std::vector<std::pair<std::string, std::string>> FrontEndTexts();

// The front end's movie on a stage of the given size (pixels): no "panel3d" clip (the front end
// hangs no panel in its room); the logo, which after a moment asks for the 3D background and
// switches to the background and the start menu; the background (with its "GoFullScreen" frame);
// the pages of FrontEndPages(); and the credits "menu_credit", whose field "txt_version" reads
// kVersionText. Each clip's first frame labels its text fields and marks each with the script
// member "ID" (its key in the string table). The options page
// holds the switches "OnOffBlood" and "OnOffHints" (a boolean "isOn" and a clip "onOff" with
// frames "Off" and "On") on its BLOOD and HINTS buttons, and sends "SetAdvancedDisplay" from its
// "show" frame and after either button's toggle. The local match page, from its "show" frame to
// its "hide" frame, sends "MPWFFindServer" and "MPWFUpdateCurrentPage" (its own name as the
// list) on two frames of three; its list's places are its room buttons.
SwfMovie FrontEndMenuMovie(int stageWidth, int stageHeight);

// A button's rectangle on a 1024 x 600 stage (pixels).
struct InGameButtonPlace
{
    int left;
    int top;
    int width;
    int height;
};
// Where a button of a page of FrontEndPages() sits; a left and top of −1 when the page has no
// such button.
InGameButtonPlace FrontEndButtonPlace(const std::string& page, const std::string& button);
// Where the in-game movie's loading screen puts its start button.
inline constexpr InGameButtonPlace kLoadingButton{704, 500, 256, 64};
// Where the match's loadout screen puts its DEPLOY button on a 1024 x 600 stage (pixels).
inline constexpr InGameButtonPlace kDeployButton{704, 500, 256, 64};
// The match's results screen "menu_stats": its two buttons on a 1024 x 600 stage (pixels), either
// side of the wait for the host, NEXT MATCH ("GoToNextLevel": the host starts the next match,
// which takes a client along; a client's does nothing) and QUIT ("QuitToMenu").
std::vector<std::pair<MenuButton, InGameButtonPlace>> MatchStatsButtons();
// The match's message box "menu_messageBox" (its text "lbl_message"."lbl", which the game fills
// when the match's connection is gone): its one button, OK ("QuitToMenu", back to the start
// menu), on a 1024 x 600 stage (pixels).
std::pair<MenuButton, InGameButtonPlace> MessageBoxButton();

// The failure screen "menu_fail": its title, and its two buttons on a 1024 x 600 stage (pixels):
// RESTART FROM CHECKPOINT ("RestartCheckPoint") and QUIT ("QuitToMenu").
inline constexpr const char* kFailTitle = "MISSION FAILED";
inline constexpr InGameButtonPlace kFailRestartButton{232, 320, 560, 64};
inline constexpr InGameButtonPlace kFailQuitButton{232, 410, 560, 64};
struct InGameFailButton
{
    MenuButton button;
    InGameButtonPlace place;
};
std::vector<InGameFailButton> InGameFailButtons();

// The pause menu "menu_IGM": RESUME ("GoBackToGame"), RESTART ("RestartLevel"; in a match
// "GoToNextLevel", the host's next match), QUIT ("QuitToMenu"), and in a match SUICIDE
// ("MPCommitSuicide"), laid out as the front end's pages (MenuButtonLayout).
MenuPage InGamePausePage(bool match = false);
// The localised texts of the in-game movie as (key, text) for "str_Menu".
std::vector<std::pair<std::string, std::string>> InGameTexts();

// The debriefing's statistics as (instance name, caption), top to bottom: "stat_kills",
// "stat_headshots", "stat_accuracy", "stat_time", "stat_best_time".
std::vector<std::pair<std::string, std::string>> InGameDebriefingRows();

// The single-player in-game movie on a stage of the given size: "menu_LOADING" (the texts
// "briefing_title", "lbltxt_objectives", "lbltxt_situation", "lbltxt_engagement" the game
// fills, and the button "btn_loading" with its text "lbl" at kLoadingButton, hidden until the
// frame labelled "ShowNextButton", whose click sends "StartLevel"), "menu_MissionStart" (the
// clips "txtTitle", "txtPosition", "txtPerso", "txtTime", each with its text "lbl"),
// "menu_checkpoint", the pause menu "menu_IGM", the debriefing "menu_DEBRIEFING" (the text
// "stat_title" and the clips of InGameDebriefingRows(), each with its text "lbl"), the failure
// screen "menu_fail" (the text "lblReason" and InGameFailButtons()) and "menu_Ending". Every menu clip has the "show" and
// "hide" frames.
SwfMovie InGameMenuMovie(int stageWidth, int stageHeight);
// Its pick-up notices "AMMO"."ammo1" to "ammo3": the top left corner of the first (design pixels;
// each next one 44 lower), the size of its count, and the frames of its "show", after which it
// is empty again.
inline constexpr int kNoticeLeft = 24;
inline constexpr int kNoticeTop = 190;
inline constexpr int kNoticeWidth = 110;
inline constexpr int kNoticeHeight = 30;
inline constexpr int kNoticeFrames = 48;

// The results screen's player lines, and the frames of the loadout's respawn countdown (one per
// thirtieth of a second, 0 to 900) and of the team panel's background (one per team value).
inline constexpr int kMatchStatsLines = 10;
inline constexpr int kRespawnTimerFrames = 901;
inline constexpr int kMatchTeamFrames = 4;

// The multiplayer HUD movie's match screens on a stage of the given size: the HUD's banner "HUD"
// (as the in-game movie's: "mc_hint", "mc_objective", "text_objective"), "menu_stats" (for each
// line n of 1 to 10 the texts "lbl_player<n>Name", "Kill", "Killed", "Score", "Points", the clip
// "Rank<n>" with its text "rankNumber" and the button "btn_addFriend<n>"; "lbl_team1label",
// "lbl_team1score", "lbl_team2label", "lbl_team2score"; the clip "mc_stats"."mc_teamStats"."bg"
// with kMatchTeamFrames frames; the clips "mc_titre" and "lblWaitingForHost", each with its text
// "lbl"; the text "noUploadtxt"; the buttons of MatchStatsButtons(); frames "show", "hide",
// "Display") and "menu_weaponsSelector"
// (the string variables "primChoice", "secChoice", "skillChoice" set to "-1" by its first frame,
// and the clip "mc_timer" of kRespawnTimerFrames frames holding "lbl_timer"."lbl"; the button
// "btn_deploy" at kDeployButton, whose click sends "MPWeaponSelectionCompleted"), the pause menu
// "menu_IGM" of InGamePausePage(true), the empty "menu_deathInterface", the score bars
// "menu_ProgressBar" and, over them all, the message box "menu_messageBox" (MessageBoxButton()).
SwfMovie MultiplayerHudMovie(int stageWidth, int stageHeight);

} // namespace test
} // namespace tarn
