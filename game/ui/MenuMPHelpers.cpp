/*
 * Gives the multiplayer menu code null-tolerant access to the movie, the message strings and the
 * online singletons. Movie look-ups go from a state to its clip and menu file, then down a path to
 * a character, and null is passed along at each step. FormatArgs fills in message texts, while
 * LastDigits and Slot turn command arguments into numbers. No state is kept here; the singletons
 * are read again on each call.
 */
#include "game/ui/MenuMPHelpers.h"

#include <cstring>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/LobbyManager.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/RanksMP.h"
#include "game/world/Gameplay.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

namespace menump {

reel::character* Clip(const MenuFX::State& state) { return state.clip.get_ptr(); }

RenderFX* Fx(const MenuFX::State& state) { return state.owner; }

reel::character* FindBelow(RenderFX* fx, const char* path, reel::character* start)
{
    if (!fx || !path || !start)
        return nullptr;
    return fx->Find(path, start);
}

void SetVisible(reel::character* character, bool visible)
{
    if (character)
        character->set_visible(visible);
}

bool GetMember(reel::character* character, const char* member, reel::as_value& out)
{
    if (!character || !member)
        return false;
    return character->get_member(reel::zu_stringi(member), &out);
}

void SetMember(reel::character* character, const char* member, const reel::as_value& value)
{
    if (character && member)
        character->set_member(reel::zu_stringi(member), value);
}

void PushErrorBox(MenuFX* menus, int code)
{
    if (!menus)
        return;
    menus->PushMenu("menu_multiplayermessagebox");
    // The box is looked up by name only after the push. The cast gives null for a null state or
    // one that is not a MenuBase; the push then stands, but no error is set.
    if (MenuBase* box = dynamic_cast<MenuBase*>(menus->GetState("menu_multiplayermessagebox")))
        box->DisplayError(code);
}

void PushWhenWifi(MenuFX* menus, const char* page)
{
    const Application* app = Application::s_instance;
    if (app && app->IsWifiEnabled())
    {
        if (menus)
            menus->PushMenu(page);
        return;
    }
    if (menus)
        menus->ResetFocus(0);
    PushErrorBox(menus, -994);
}

StringMgr* Strings() { return StringMgr::Get(); }

int Language()
{
    const StringMgr* strings = Strings();
    return strings ? strings->GetLanguage() : -1;
}

bool IsShortNameLanguage()
{
    const int language = Language();
    return language == LANGUAGE_JP || language == LANGUAGE_KO || language == LANGUAGE_CN;
}

const char* Message(int n)
{
    const StringMgr* strings = Strings();
    return strings ? strings->GetString(GetConstant(83, n)) : "";
}

const char* Text81(int n)
{
    const StringMgr* strings = Strings();
    return strings ? strings->GetString(GetConstant(81, n)) : "";
}

void FormatArgs(char* out, int size, const char* format, std::initializer_list<std::string> args)
{
    if (!out || size <= 0)
        return;
    int used = 0;
    // Copies at most size - 1 bytes in all and drops the rest, which keeps `used` a valid index
    // for the final zero. With size 4, "abcdef" leaves "abc".
    auto put = [&](const char* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length && used < size - 1; ++i)
            out[used++] = text[i];
    };
    auto next = args.begin();
    for (const char* p = format ? format : ""; *p;)
    {
        if (*p != '%')
        {
            put(p++, 1);
            continue;
        }
        if (p[1] == '%')
        {
            put("%", 1);
            p += 2;
            continue;
        }
        // Flags, width, precision and length letters up to the conversion letter.
        const char* q = p + 1;
        // The test of *q comes first because strchr also finds the terminating zero, which would
        // carry q past the end of the format.
        while (*q && std::strchr("-+ #0123456789.hlLqjzt", *q))
            ++q;
        // A format that ends inside a conversion, such as "50%", gives its text up to the percent
        // sign and stops.
        if (!*q)
            break;
        // The conversion letter is not checked against the argument: "%d of %s" with "3" and "8"
        // gives "3 of 8", with "3" alone "3 of ".
        if (next != args.end())
        {
            put(next->data(), next->size());
            ++next;
        }
        p = q + 1;
    }
    out[used] = '\0';
}

Comms* Transport()
{
    Application* app = Application::s_instance;
    return app ? app->GetComms() : nullptr;
}

MerlinManager* Online() { return MerlinManager::Singleton; }

LobbyManager* Lobby()
{
    MerlinManager* online = Online();
    return online ? online->GetLobbyManager() : nullptr;
}

WorldSynchronizer* Synchronizer()
{
    Gameplay* gameplay = Gameplay::s_instance;
    return gameplay ? gameplay->GetWorldSynchronizer() : nullptr;
}

const int* CurrentXpTable() { return RanksMP::CurrentTable(); }

int RankForXp(int xp) { return RanksMP::RankForXp(xp, RanksMP::CurrentTable()); }

int LastDigits(const char* argument, int digits)
{
    if (!argument)
        return 0;
    const std::size_t length = std::strlen(argument);
    // A shorter argument is read whole. For two digits, "room12" starts at 4 and gives 12; "room7"
    // starts at 3, counts 'm' as 0 and gives 7.
    const std::size_t start = length > static_cast<std::size_t>(digits) ? length - digits : 0;
    int value = 0;
    for (std::size_t i = start; i < length; ++i)
    {
        const char c = argument[i];
        value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return value;
}

int Slot(const char* argument)
{
    if (!argument || !*argument)
        return -1;
    // Turns a number counted from 1 into an index from 0: "05" gives 4. An argument ending in "00"
    // gives -1, like an empty one.
    return LastDigits(argument, 2) - 1;
}

} // namespace menump
