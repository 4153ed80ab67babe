// Writes starting inputs for the FS-command target: the commands the writers' menu movies send
// (the front end's pages and the pause menu), the level start and option commands with the
// arguments the movies give and with numbers and names outside every table, the multiplayer
// and online commands, and font names of the game's font index, mixed case and over-long.

#include "fuzz/seed_main.h"

#include <string>
#include <vector>

#include "tools/writers/MenuMovieWriter.h"

using namespace tarn::test;

namespace {

std::string lines(const std::vector<std::string>& all)
{
    std::string out;
    for (const std::string& line : all)
        out += line + "\n";
    return out;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    std::vector<std::string> movie;
    std::vector<MenuPage> pages = FrontEndPages();
    pages.push_back(InGamePausePage());
    for (const MenuPage& page : pages)
        for (const MenuButton& button : page.buttons)
            movie.push_back(button.command + "|" + button.argument);
    out.push_back(lines(movie));

    out.push_back(lines({"SetDifficulty|Hard", "StartGame|NewGame", "StartGame|Continue", "LoadLevel|3",
                         "LoadLevel|0", "LoadLevel|-2147483648", "LoadLevel|99999999999", "StartLevel",
                         "RestartCheckPoint", "GoToNextLevel", "SkipCutscene", "QuitToMenu|", "ExitGame"}));
    out.push_back(lines({"PushMenu|menu_Options", "SetStartDisplay", "SetLevelSelectDisplay", "SetDifficultyDisplay",
                         "SetControlsDisplay", "SetAdvancedDisplay", "SetSoundsDisplay", "AdjustMusicVolume",
                         "AdjustSoundsVolume", "AdjustControlsSensitivity", "ToggleAutoAim", "ToggleBlood",
                         "ToggleInvertYAxis", "SwitchControl|2", "SwitchControl|-1", "SetBtnImage|btn_play|icon",
                         "SetBtnImage|" + std::string(300, 'x'), "ChangeLanguage|French", "ChangeLanguage|Klingon",
                         "PlaySound|3", "LoopSound|-1", "StopSound|2", "StopSounds", "SetFocus|btn_back",
                         "PopAllAbove|menu_StartMenu", "SwitchMenu|menu_credit", "PopAllMenu", "PopMenu", "Exit"}));
    out.push_back(lines({"MPSetMultiName|Player", "MPSetMultiName|" + std::string(200, 'n'), "MPSetPrimaryGun|3",
                         "MPSetSecondaryGun|-4", "MPSetSkill|99", "MPUnlockOneRank", "MPUnlockAllRanks", "MPAddKill",
                         "MPWFJoin|1", "MPWFJoin|-7", "MPWFUpdateCurrentPage", "MPWFGetMoreRooms", "MPSaveSettings",
                         "MPLoadSettings", "MPEditSettings|3|1|20", "MPPLZUsername|name", "MPPLZPassword|pw",
                         "MPPLZLogin", "MPPLZHost", "MPPLZJoin|0", "MPPLZLeaderboard|2", "MPStopMatch"}));
    // The keyboard's edits (a password, an address, a name) with its keys, the dialogue box and the
    // playlist page.
    out.push_back(lines({"showKeyboard|password", "KBKeypress|a", "KBKeypress|Shift", "KBKeypress|B", "KBKeypress|Back",
                         "KBKeypress|", "KBKeypress|" + std::string(40, 'k'), "KBKeypress|Enter"}));
    out.push_back(lines({"showKeyboard|email", "KBKeypress|@", "KBKeypress|Space", "KBKeypress|Enter", "showKeyboard",
                         "KBKeypress|z", "KBKeypressShift|q", "KBKeypress|Enter"}));
    out.push_back(lines({"StopDialog", "ChangePlayList|next", "ChangePlayList|previous", "ChangePlayList|",
                         "ChangePlayList|sideways", "UpdateIPodPlaylist", "PopMenu"}));
    // Font names: of the index, in capitals, unknown, empty and longer than any path; then in the
    // languages whose own font replaces them.
    out.push_back(lines({"Arial", "ARIAL", "_sans", "chinese", "korean", "Times New Roman", "", std::string(600, 'f')}));
    for (const char* language : {"Japanese", "Korean", "Chinese"})
        out.push_back(lines({std::string("ChangeLanguage|") + language, "Arial", "chinese", "unknown"}));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
