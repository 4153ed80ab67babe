#pragma once
// The game's menu state: one state of a menu file's stack, bound to one named clip of the loaded
// menu movie, and an engine event receiver. The menu manager makes a plain one for every clip
// named "menu_..."; the keyboard, dialogue, message, HUD and playlist menus derive from it. It
// interprets the menus' FS commands (front end, options, pause menu, multiplayer and online
// pages) and fills the multiplayer pages.

#include <cstdint>

#include "engine/core/IEventReceiver.h"
#include "game/ui/MenuFX.h"

class MultiplayerMatchSettings;

class MenuBase : public MenuFX::State, public korin::IEventReceiver
{
public:
    // The save pass appends each text with its terminating zero; the owner puts `cursor` back
    // to `area` before the restore pass, which reads them back in the same order.
    struct SavedTextBuffer
    {
        static const int k_size = 2048;
        char area[k_size] = {};
        char* cursor = area;
        // Where the saved texts end: a save pass that runs out of room stops there, and the
        // restore pass leaves the fields after it as they are.
        char* end = area;
    };

    // Servers and rooms a page of the multiplayer lists; friends a page of the online list.
    static const int k_serversPerPage = 5;
    static const int k_friendsPerPage = 6;

    explicit MenuBase(const char* clipName);
    ~MenuBase() override;

    // MenuFX::State
    void Create() override {}
    void Show() override;
    void Hide() override;
    void GotFocus() override;
    void LostFocus() override;
    void Update() override;
    void Update(int milliseconds) override;
    void OnEvent(RenderFX::Event& event) override;
    // Front-end, options and pause-menu commands; "MP..." goes to OnMultiplayerFSCommand.
    void OnFSCommand(const char* command, const char* argument) override;
    // A roll-over counts only while a finger is down.
    bool CanHandleEvent(RenderFX::Event& event) override;

    virtual void Pause();
    virtual void Unpause();
    // Engine events; a plain menu absorbs none.
    bool onEvent(const korin::SEvent& event) override;
    // Sets every text field whose script member "ID" names a string of "str_Menu".
    virtual void ProcessLocalization();
    // Save pass: keeps each "glyph" field's text and fills the field with its glyph file;
    // restore pass: sets the kept texts back.
    virtual void InitDynamicText(SavedTextBuffer& buffer, bool save);
    virtual void PreloadGlyphs();
    // Empties the text of every character below the clip.
    virtual void UnsetTexts();

    // Multiplayer and online commands (every command beginning with "MP").
    void OnMultiplayerFSCommand(const char* command, const char* argument);

    // Virtual so that tests can stand in for a clip.
    virtual void SetVisible(bool visible);
    // False without a clip.
    virtual bool IsVisible() const;
    bool IsRegistered() const { return m_registered; }
    void SetRegistered(bool registered) { m_registered = registered; }
    bool IsPaused() const { return m_paused; }
    int GetAnimOverCount() const { return m_animOverCount; }
    // The clip, null when it has gone with its movie.
    reel::character* GetClip() const;
    // The menu file whose stack holds this state (the owner), null before registration.
    MenuFX* GetMenuFX() const { return owner; }

    void CacheGlyphs(reel::character* field, const char* name, const char* format);
    void CacheGlyphs(reel::character* field, int resourceId, const char* format);
    void CacheLevelSpecificGlyphs(reel::character* field, const char* name, const char* format);
    // Set only when the clip's member exists with the same type.
    void SetIntVarInCurrMenu(const char* name, int value);
    const char* SetStrVarInCurrMenu(const char* path, const char* text);

    // The multiplayer pages.
    void ShowRoom(const char* prefix, reel::character* list, int slot, const char* name,
                  const MultiplayerMatchSettings* settings, int players, bool valid, bool bluetoothHost);
    void UpdateServerList(const char* list, int page, const char* prefix, bool unused);
    void UpdateLobbyPage(const char* list, const char* prefix);
    void UpdateNavigationVariable();
    void UpdateLobbyNavigationVariable();
    // Shows an online error in the message box.
    virtual void DisplayError(int code);
    void RefreshPlayerStats(int xp, int kills, int deaths, int matches);
    void RefreshIGMPlayerStats(int totalXp, int matchXp, int kills, int deaths);
    static void DisconnectOnline();
    static void ClearRoomData();
    void StartMatchBluetooth();

    // Requests that the next menu update serves.
    static bool s_needOnlineDisconnect;
    static bool s_needClearRoomData;
    // The last local server discovery broadcast (milliseconds) and the broadcasts left before
    // the server list is refreshed.
    static std::uint32_t s_timer;
    static int s_counter;
    // The local waiting screens: 1 client connecting, 4 client failed, 6 hosting.
    static int s_subMenuState;

    // Ends the process for the confirmed "Exit" command (std::exit); tests put a recorder here.
    static void (*s_exitProcess)(int status);

protected:
    // Scratch texts of the multiplayer pages (child clip paths, label texts); every write is
    // bounded by the buffer's size.
    char m_path[50] = {};
    char m_label[70] = {};
    int m_animOverCount = 0;
    bool m_registered = false;
    bool m_paused = false;
    int m_serverPage = 0;
    int m_friendsPage = 0;
};
