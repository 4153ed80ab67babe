#pragma once
// The in-game music playlist page, the clip "SOUNDS": the player picks the game's own music
// (the default entry) or one of the playlists that the sound manager offers. It shows the
// playlist's name, the two arrows while there are playlists to go through, and tells the HUD
// to show the music controls while a playlist of the player's is chosen.

#include <cstdint>

#include "game/ui/MenuBase.h"

class MenuSounds : public MenuBase
{
public:
    // Names longer than this many characters are shown as their first k_shownLength.
    static const int k_longName = 15;
    static const int k_shownLength = 13;
    // Milliseconds between two steps of the waiting dots.
    static const std::uint32_t k_dotPeriod = 500;

    MenuSounds();

    void OnFSCommand(const char* command, const char* argument) override;
    void ProcessLocalization() override;

    // Shows the chosen playlist (the dots while the playlists are not ready).
    void UpdatePlaylists();
    void SetPlayListName(const char* name);
    void RefreshPlaylistArrowsVisibility(bool visible);
    // The HUD's music controls, shown while a playlist of the player's is chosen.
    void RefreshIPodControlsVisibility();

    int GetPlaylistIndex() const { return m_playlistIndex; }
    bool ArePlaylistsShown() const { return m_playlistsShown; }

private:
    void ChangePlayList(const char* direction);
    // The localised name of the default entry (the game's own music).
    static const char* DefaultName();
    reel::character* Clip() const { return clip.get_ptr(); }

    int m_playlistIndex = -1;
    std::int32_t m_lastDotTime = 0;
    int m_dotCount = 0;
    bool m_playlistsShown = false;
};
