#pragma once
// Small helpers shared by the multiplayer and online commands and pages of the menu state:
// movie look-ups relative to a menu's clip, script members, the data's message strings, and
// a formatter that takes its format from the data without trusting it.

#include <initializer_list>
#include <string>

#include "game/ui/MenuBase.h"

class Comms;
class MerlinManager;
class LobbyManager;
class StringMgr;
class WorldSynchronizer;

namespace menump {

// The menu's clip, null when it has gone with its movie.
reel::character* Clip(const MenuFX::State& state);
// The menu file of the state (a RenderFX), null before registration.
RenderFX* Fx(const MenuFX::State& state);
// The character at `path` below `start`; null when either is null or nothing matches.
reel::character* FindBelow(RenderFX* fx, const char* path, reel::character* start);
void SetVisible(reel::character* character, bool visible);
// The member's value into `out`; false when the character or the member is missing.
bool GetMember(reel::character* character, const char* member, reel::as_value& out);
void SetMember(reel::character* character, const char* member, const reel::as_value& value);

// Pushes "menu_multiplayermessagebox" and shows the error on it.
void PushErrorBox(MenuFX* menus, int code);
// Opens the page when Wi-Fi is available; otherwise the focus goes and the message box shows
// error −994.
void PushWhenWifi(MenuFX* menus, const char* page);

// The string of constant (83, n) in the current language; "" without strings.
const char* Message(int n);
// The string of constant (81, n).
const char* Text81(int n);
StringMgr* Strings();
// The current language, −1 without strings.
int Language();
// Languages whose names are shortened on the room and leaderboard lists.
bool IsShortNameLanguage();

// Writes `format` into out (at most size − 1 bytes, always terminated) with each conversion
// ("%d", "%s", "%.2f", ...) replaced by the next argument as it stands; "%%" gives '%'. A
// conversion without an argument left gives nothing. Data and player texts are never used as
// printf formats.
void FormatArgs(char* out, int size, const char* format, std::initializer_list<std::string> args);

// The application's transport, the online manager and its room browser, the match's
// synchroniser; each null when absent.
Comms* Transport();
MerlinManager* Online();
LobbyManager* Lobby();
WorldSynchronizer* Synchronizer();
// The XP table of the current mode: online with the online transport, else local Wi-Fi.
const int* CurrentXpTable();
// The rank 1 to 72 that xp reaches in the current table.
int RankForXp(int xp);

// The last one to `digits` characters of the argument read as a decimal number (0 for an
// empty or missing argument; characters that are not digits count as 0).
int LastDigits(const char* argument, int digits);
// The last two characters as a number, minus 1 (−1 for an empty argument).
int Slot(const char* argument);

} // namespace menump
