#pragma once
// The player's profile: the options chosen in the menus, the campaign progress and best
// times, the multiplayer profile and statistics, and the trophies. One process-wide object,
// loaded once at start-up from "SaveGame.bin" in the save folder and written back in full
// after every change that saves.

#include <cstdint>

#include "game/app/MultiplayerMatchSettings.h"
#include "game/multiplayer/RanksMP.h"

namespace Structs {
// A trophy of the trophy resource: three values carried for the data, then the unlocked flag.
struct Trophy
{
    std::int32_t data[3];
    std::int32_t unlocked;
};
} // namespace Structs

class GameSettings
{
public:
    enum eDifficulty : int
    {
        DIFFICULTY_NONE = -1,
        DIFFICULTY_0 = 0,
        DIFFICULTY_1 = 1,
        DIFFICULTY_2 = 2,
        DIFFICULTY_3 = 3
    };

    static constexpr int k_version = 316;
    static constexpr int k_trophyMarker = 9999;
    static constexpr int k_difficultyCount = 4;
    static constexpr int k_bestTimeCount = 64;
    // Longest stored strings, in bytes.
    static constexpr int k_playlistLength = 255;
    static constexpr int k_nameLength = 15;
    // The resource index identifier of the trophy resource.
    static constexpr int k_trophyResource = 3;
    // The application's debug-draw flags that the visual-debug toggle drives.
    static constexpr int k_debugDrawFlagCount = 6;

    // The process-wide settings, created on first use and kept to the end of the process.
    static GameSettings* GetInstance();

    virtual ~GameSettings();
    GameSettings(const GameSettings&) = delete;
    GameSettings& operator=(const GameSettings&) = delete;

    // The full path of "SaveGame.bin" in the save folder, built once.
    static const char* getDefaultSaveFile();

    // Reads the trophy resource, then the save file field after field. True when the file is of
    // the current version; a file that ends early is read as far as it goes (what lies past its
    // end reads 0). A missing file or another version change nothing but the language (taken
    // from the device unless it has none) and return false.
    bool LoadSettings();
    // Writes the whole file through a temporary file beside it, renamed over it once written
    // in full. False when it could not be written; the settings in memory stay as they are.
    bool SaveSettings();

    // Options that save.
    void ToggleAutoAim();
    void ToggleObjectiveArrow();
    void ToggleHitMark();
    void ToggleInvertedYAxis();
    void ToggleHints();
    void ToggleGyroscopicAiming();
    void ToggleBloodState();
    void ToggleAutoAimGrenade();
    // Also rebuilds the HUD's current layout when a HUD exists.
    void ToggleLeftHandedMode();

    // Debug options; they do not save.
    void ToggleGodMode() { m_godMode = !m_godMode; }
    void ToggleUnlockAllLevels() { m_unlockAllLevels = !m_unlockAllLevels; }
    void ToggleAlpha01() { m_alpha01 = !m_alpha01; }
    void ToggleShowFPS() { m_showFPS = !m_showFPS; }
    void ToggleShowVisualDebug();
    void ToggleShowDebugInfo() { m_showDebugInfo = !m_showDebugInfo; }
    // False while a multiplayer match runs (the gameplay state has a synchroniser).
    bool IsInGodMode() const;
    bool IsUnlockAllLevels() const { return m_unlockAllLevels; }
    bool ShowAlpha01Server() const { return m_alpha01; }
    bool IsShowFPS() const { return m_showFPS; }
    bool IsShowVisualDebug() const { return m_showVisualDebug; }
    bool IsShowDebugInfo() const { return m_showDebugInfo; }
    bool GetDebugDrawFlag(int index) const;

    bool IsAutoAim() const { return m_autoAim; }
    bool IsAutoAimGrenade() const { return m_autoAimGrenade; }
    bool IsBlood() const { return m_blood; }
    bool IsObjectiveArrow() const { return m_objectiveArrow; }
    bool IsHitMark() const { return m_hitMark; }
    bool IsInvertedYAxis() const { return m_invertedYAxis; }
    bool IsLeftHandedMode() const { return m_leftHanded; }
    bool IsHints() const { return m_hints; }
    bool IsGyroscopicAiming() const { return m_gyroscopicAiming; }

    // Store v × 100 (truncated) and pass the stored percentage to the sound groups; no save.
    void SetSfxVolume(float v);
    void SetMusicVolume(float v);
    int GetSfxVolume() const { return m_sfxVolume; }
    int GetMusicVolume() const { return m_musicVolume; }
    // Stores v × 100 (truncated), rebuilds the HUD's layout when a HUD exists, saves.
    void SetCameraSpeed(float v);
    int GetCameraSpeed() const { return m_cameraSpeed; }
    // Keeps at most 255 bytes; saves.
    void SetPlaylist(const char* name);
    const char* GetPlaylist() const { return m_playlist; }
    void UpdateSavedControlScheme(int scheme);
    int GetControlScheme() const { return m_controlScheme; }
    // Takes the string manager's language when it is one and differs from the stored one.
    void UpdateLanguageSetting();
    int GetLanguage() const { return m_language; }
    void SetLanguage(int language) { m_language = language; }

    // Campaign progress.
    void UpdateSavedContext(int chapter, int data);
    void UpdateBestTimes(int level, int time);
    // The level's best time at the current difficulty; −1 for a level outside the table.
    int GetTimeInSeconds(int level) const;
    bool IsDifficultyLevelUnlocked(eDifficulty difficulty) const;
    static int GetActForChapter(int chapter);
    void UnlockAll();
    int GetDifficulty() const { return m_difficulty; }
    void SetDifficulty(int difficulty) { m_difficulty = difficulty; }
    // The difficulty chosen in the menus for the next new game (0 to 3); not stored.
    int GetSelectedDifficulty() const { return m_selectedDifficulty; }
    void SetSelectedDifficulty(int difficulty) { m_selectedDifficulty = difficulty; }
    int GetSavedChapter() const { return m_savedChapter; }
    int GetSavedChapterData() const { return m_savedChapterData; }
    // Highest chapter reached at a difficulty 0 to 3; 0 outside.
    int GetHighestChapter(int difficulty) const;
    bool IsHardestDifficultyUnlocked() const { return m_hardestUnlocked; }
    // A best-time slot 0 to 63 as stored; 0 outside.
    int GetBestTimeSlot(int slot) const;

    // Trophies.
    void LoadTrophiesData();
    // Null outside the trophy table.
    Structs::Trophy* GetTrophy(int id);
    bool IsTrophyUnlocked(int id) const;
    void UnlockTrophy(int id);
    int GetTrophyCount() const { return m_trophyCount; }

    // Multiplayer profile. Values of the current mode are the online ones while the
    // application's link is the online lobby link, the Wi-Fi ones otherwise.
    static bool IsOnlineMode();
    void SetMultiplayerName(const char* name);
    const char* GetMultiplayerName() const { return m_mpName; }
    void SetMultiplayerModelId(int model) { m_mpModel = model; }
    int GetMultiplayerModelId() const { return m_mpModel; }
    int GetPrimaryWeapon() const;
    int GetSecondaryWeapon() const;
    int GetSkill() const;
    int GetXP() const;
    // Ignored unless the current XP has unlocked the weapon.
    void SetPrimaryWeapon(int weapon);
    void SetSecondaryWeapon(int weapon);
    void SetSkill(SkillsMP::eSkills skill);
    void AddXP(int n);
    void SetXP(int xp);
    void SetXPWifi(int xp) { m_wifiXP = xp; }
    int GetXPWifi() const { return m_wifiXP; }
    void SetXPOnline(int xp) { m_onlineXP = xp; }
    int GetXPOnline() const { return m_onlineXP; }
    int GetRankWifi() const;
    int GetRankOnline() const;
    int GetMPTotalKill() const;
    void AddMPDeath(int n) { Accumulate(m_mpDeaths, n); }
    void AddMPHeadshot(int n);
    void SetMPMaxKillChain(int chain);
    void AddMPFlagSteal(int n);
    void AddMPBombDefuse(int n);
    void AddMPKillKnife(int n) { Accumulate(m_mpKillsKnife, n); }
    void AddMPKillRPG(int n);
    void AddMPKillSMG(int n);
    void AddMPKillPistol(int n);
    void AddMPKillSniper(int n);
    void AddMPKillAssault(int n);
    void AddMPKillShotgun(int n);
    void AddMPKillHeavy(int n);
    void AddMPWifiKills(int n) { Accumulate(m_mpWifiKills, n); }
    void AddMPWifiDeaths(int n) { Accumulate(m_mpWifiDeaths, n); }
    void AddMPWifiMatches(int n) { Accumulate(m_mpWifiMatches, n); }
    void SetKillSignature(int signature);
    int GetKillSignature() const { return m_killSignature; }
    void ResetMultiplayerOfflineXP();
    void ValidateMPSettings();
    MultiplayerMatchSettings& Multiplayer() { return m_matchSettings; }

    // Career statistics, read by the kill-signature conditions.
    std::int32_t m_mpDeaths;
    std::int32_t m_mpHeadshots;
    std::int32_t m_mpMaxKillChain;
    std::int32_t m_mpFlagSteals;
    std::int32_t m_mpBombDefuses;
    std::int32_t m_mpKillsKnife;
    std::int32_t m_mpKillsRPG;
    std::int32_t m_mpKillsSMG;
    std::int32_t m_mpKillsPistol;
    std::int32_t m_mpKillsSniper;
    std::int32_t m_mpKillsAssault;
    std::int32_t m_mpKillsShotgun;
    std::int32_t m_mpKillsHeavy;
    std::int32_t m_mpWifiKills;
    std::int32_t m_mpWifiDeaths;
    std::int32_t m_mpWifiMatches;

protected:
    // Tests make their own profiles; the game uses GetInstance.
    GameSettings();

    // counter + n with the wrap-around of 32-bit arithmetic: counters come from the save file.
    static void Accumulate(std::int32_t& counter, int n)
    {
        counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(n));
    }

private:
    // The whole file as bytes, in the order the file holds them.
    void Serialize(class DataStream& out) const;
    // The fields after the version of a save file of the current version, read and taken in
    // the file's order.
    void Apply(class DataStream& in);
    // Adds to a counter and unlocks the trophy 68/k once it reaches the threshold.
    void AddWithTrophy(std::int32_t& counter, int n, int threshold, int trophyIndex);
    void RebuildHudLayout(int layout);
    void SaveAfterToggle(bool& flag);

    bool m_godMode;
    bool m_unlockAllLevels;
    bool m_showFPS;
    bool m_showVisualDebug;
    bool m_showDebugInfo;
    bool m_debugDrawFlags[k_debugDrawFlagCount];
    // Set by the constructor; nothing else uses them.
    bool m_furtherFlags[2];
    bool m_autoAimGrenade;
    bool m_blood;
    bool m_autoAim;
    bool m_objectiveArrow;
    bool m_hitMark;
    bool m_invertedYAxis;
    bool m_leftHanded;
    bool m_hardestUnlocked;
    std::int32_t m_language;
    std::int32_t m_savedChapter;
    std::int32_t m_savedChapterData;
    std::int32_t m_highestChapter[k_difficultyCount];
    std::int32_t m_controlScheme;
    std::int32_t m_difficulty;
    std::int32_t m_cameraSpeed;
    bool m_hints;
    bool m_gyroscopicAiming;
    bool m_alpha01;
    std::int32_t m_sfxVolume;
    std::int32_t m_musicVolume;
    std::int32_t m_bestTimes[k_bestTimeCount];
    char m_playlist[k_playlistLength + 1];
    Structs::Trophy* m_trophies;
    std::int32_t m_trophyCount;

    char m_mpName[k_nameLength + 1];
    std::int32_t m_mpModel;
    MultiplayerMatchSettings m_matchSettings;
    std::int32_t m_wifiSkill;
    std::int32_t m_wifiPrimary;
    std::int32_t m_wifiSecondary;
    std::int32_t m_wifiXP;
    std::int32_t m_onlineSkill;
    std::int32_t m_onlinePrimary;
    std::int32_t m_onlineSecondary;
    std::int32_t m_onlineXP;
    std::int32_t m_killSignature;
    bool m_firstLoad;
    std::int32_t m_selectedDifficulty = DIFFICULTY_0;
};
