#pragma once
// Writes the player's save file "SaveGame.bin" (version 316) field by field in its stored
// order, and the trophy resource (an int32 count and four int32 values per trophy), so that
// tests and tools can build saves without the game's own writer.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct SaveGameData
{
    std::int32_t version = 316;
    std::int32_t language = 9;
    bool blood = true, autoAim = true, autoAimGrenade = true, leftHanded = false, objectiveArrow = true,
         hitMark = true, invertedYAxis = false;
    std::int32_t sfxVolume = 100, musicVolume = 50, cameraSpeed = 50;
    bool hints = true, gyroscopicAiming = false;
    std::string playlist;
    std::int32_t controlScheme = 0;
    bool hardestUnlocked = false;
    std::int32_t highestChapter[4] = {0, 0, 0, 0};
    std::int32_t bestTimes[64] = {};
    std::string name;
    std::int32_t matchType = 0, scoreLimit = 10, timeLimit = 5;
    bool autoLock = false, regeneration = true, thirdFlag = false;
    std::int32_t maxPlayers = 10;
    // Deaths, head shots, longest kill chain, flag steals, bomb defuses, knife, rocket
    // launcher, sub-machine gun, pistol, sniper rifle, assault rifle, shotgun kills, Wi-Fi
    // kills, Wi-Fi deaths, Wi-Fi matches.
    std::int32_t stats[15] = {};
    std::int32_t onlinePrimary = -1, onlineSecondary = -1, onlineSkill = -1;
    std::int32_t wifiPrimary = -1, wifiSecondary = -1, wifiSkill = -1, wifiXP = 0, killSignature = -1;
    std::int32_t marker = 9999;
    std::vector<std::int32_t> trophies;
};

// Byte offsets of the fixed part of the file.
constexpr int SAVE_OFFSET_LANGUAGE = 4;
constexpr int SAVE_OFFSET_BLOOD = 8;
constexpr int SAVE_OFFSET_SFX_VOLUME = 15;
constexpr int SAVE_OFFSET_MUSIC_VOLUME = 19;
constexpr int SAVE_OFFSET_CAMERA_SPEED = 23;
constexpr int SAVE_OFFSET_PLAYLIST = 29;

std::string buildSaveGame(const SaveGameData& data);

struct TrophyData
{
    std::int32_t values[3];
    std::int32_t unlocked;
};

std::string buildTrophyResource(const std::vector<TrophyData>& trophies);
// A trophy resource whose count says `count` while it holds only `records` records.
std::string buildTrophyResource(std::int32_t count, int records);

} // namespace test
} // namespace tarn
