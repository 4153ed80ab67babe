/*
 * Keeps the player's options, campaign progress, multiplayer statistics and trophies in one
 * process-wide object and moves them to and from a little-endian save file. Serialize writes the
 * fields in a fixed sequence and Apply reads them back in that same sequence, so the two must
 * change together, along with k_version. LoadSettings first builds the trophy table from a
 * resource, because its length decides how many unlock flags are read from the end of the save.
 * Most option setters change a field, pass the change to the HUD or sound manager where one
 * exists, and save at once. Multiplayer loadout choices are taken from disk only on the first
 * successful load.
 */
#include "game/app/GameSettings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/korinMemory.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileStream.h"
#include "game/app/FileSystemLinux.h"
#include "game/app/ResStream.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

constexpr tamber::TamberGroupTypes k_musicGroup = static_cast<tamber::TamberGroupTypes>(2);
constexpr tamber::TamberGroupTypes k_sfxGroup = static_cast<tamber::TamberGroupTypes>(4);

// Collects what a DataStream writes, so that the file is written in one piece.
class ByteSink : public Stream
{
public:
    // Only writing is supported: reads give nothing and Seek is ignored, so every Write appends
    // and Tell equals Size.
    int Read(void*, int) override { return 0; }
    int Write(const void* buffer, int count) override
    {
        if (count <= 0)
            return 0;
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
        Bytes.insert(Bytes.end(), bytes, bytes + count);
        return count;
    }
    void Seek(int, int) override {}
    int Tell() override { return static_cast<int>(Bytes.size()); }
    int Size() override { return static_cast<int>(Bytes.size()); }

    std::vector<unsigned char, korin::core::SAllocator<unsigned char>> Bytes;
};

// Writes the length as a short and then the characters without a terminating zero. The text must
// not be null. With a limit of 31, a 40-character text goes out as the length 31 and its first 31
// bytes; ReadUTF takes the field back in Apply.
void writeString(DataStream& out, const char* text, int maxLength)
{
    const std::size_t length = std::strlen(text);
    const int count = static_cast<int>(length < static_cast<std::size_t>(maxLength) ? length : maxLength);
    out.WriteShort(count);
    out.Write(text, count);
}

// The buffer needs maxLength + 1 bytes, since the terminating zero comes after the longest text
// kept. A null text gives an empty string.
void copyCut(char* out, const char* text, int maxLength)
{
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<std::size_t>(maxLength))
        length = static_cast<std::size_t>(maxLength);
    // Skips the copy for a null text, because memcpy must not be given a null pointer even for
    // zero bytes.
    if (length)
        std::memcpy(out, text, length);
    out[length] = '\0';
}

// Null outside gameplay, so callers test it and the settings can also be changed while no HUD
// exists.
Hud* currentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Turns a stored percentage into the sound manager's fraction, for example 50 into 0.5. Without a
// sound manager the stored setting changes but nothing is applied.
void setVolume(tamber::TamberGroupTypes group, int percent)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->SetVolume(group, static_cast<float>(percent / 100.0));
}

void loadLanguage(int language)
{
    if (Application::s_instance)
        Application::s_instance->LoadLanguage(static_cast<TypeLanguage>(language));
}

} // namespace

GameSettings* GameSettings::GetInstance()
{
    // Created zero-filled by the allocation hooks; never destroyed while the process runs.
    static GameSettings* instance = new GameSettings();
    return instance;
}

// These defaults hold until a save of the current version is applied. The value -1 marks a
// chapter, skill, weapon or kill signature that has not been chosen.
GameSettings::GameSettings()
    : m_mpDeaths(0), m_mpHeadshots(0), m_mpMaxKillChain(0), m_mpFlagSteals(0), m_mpBombDefuses(0), m_mpKillsKnife(0),
      m_mpKillsRPG(0), m_mpKillsSMG(0), m_mpKillsPistol(0), m_mpKillsSniper(0), m_mpKillsAssault(0),
      m_mpKillsShotgun(0), m_mpKillsHeavy(0), m_mpWifiKills(0), m_mpWifiDeaths(0), m_mpWifiMatches(0),
      m_godMode(false), m_unlockAllLevels(false), m_showFPS(false), m_showVisualDebug(false), m_showDebugInfo(false),
      m_debugDrawFlags(), m_furtherFlags{true, true}, m_autoAimGrenade(true), m_blood(true), m_autoAim(true),
      m_objectiveArrow(true), m_hitMark(true), m_invertedYAxis(false), m_leftHanded(false), m_hardestUnlocked(false),
      m_language(LANGUAGE_NONE), m_savedChapter(-1), m_savedChapterData(-1), m_highestChapter(), m_controlScheme(0),
      m_difficulty(DIFFICULTY_NONE), m_cameraSpeed(50), m_hints(true), m_gyroscopicAiming(false), m_alpha01(false),
      m_sfxVolume(100), m_musicVolume(50), m_bestTimes(), m_playlist(), m_trophies(nullptr), m_trophyCount(0),
      m_mpName(), m_mpModel(-1), m_wifiSkill(-1), m_wifiPrimary(-1), m_wifiSecondary(-1), m_wifiXP(0),
      m_onlineSkill(-1), m_onlinePrimary(-1), m_onlineSecondary(-1), m_onlineXP(0), m_killSignature(-1),
      m_firstLoad(true)
{
}

GameSettings::~GameSettings()
{
    delete[] m_trophies;
    m_trophies = nullptr;
}

const char* GameSettings::getDefaultSaveFile()
{
    static char saveFile[1024];
    // The path is built on the first call and then kept, so a call made before the application has
    // its file system fixes the fallback folder for the rest of the run. The static buffer keeps
    // the returned pointer valid.
    if (!saveFile[0])
    {
        FileSystemLinux* fileSystem = Application::s_instance ? Application::s_instance->GetFileSystem() : nullptr;
        // The platform's save folder; "data" is where it lies when no file system exists yet.
        const char* folder = fileSystem ? fileSystem->getSaveFilesPath() : "data";
        std::snprintf(saveFile, sizeof(saveFile), "%s/%s", folder, "SaveGame.bin");
    }
    return saveFile;
}

// ---------------------------------------------------------------------------------------
// Save file

void GameSettings::Serialize(DataStream& out) const
{
    // The version comes first so that LoadSettings can turn down a save with another layout before
    // reading any field. Apply starts with the language because LoadSettings has already consumed
    // this number.
    out.WriteInt(k_version);
    out.WriteInt(m_language);
    out.WriteBoolean(m_blood);
    out.WriteBoolean(m_autoAim);
    out.WriteBoolean(m_autoAimGrenade);
    out.WriteBoolean(m_leftHanded);
    out.WriteBoolean(m_objectiveArrow);
    out.WriteBoolean(m_hitMark);
    out.WriteBoolean(m_invertedYAxis);
    out.WriteInt(m_sfxVolume);
    out.WriteInt(m_musicVolume);
    out.WriteInt(m_cameraSpeed);
    out.WriteBoolean(m_hints);
    out.WriteBoolean(m_gyroscopicAiming);
    writeString(out, m_playlist, k_playlistLength);
    out.WriteInt(m_controlScheme);
    out.WriteBoolean(m_hardestUnlocked);
    for (std::int32_t chapter : m_highestChapter)
        out.WriteInt(chapter);
    for (std::int32_t time : m_bestTimes)
        out.WriteInt(time);
    writeString(out, m_mpName, k_nameLength);
    out.WriteInt(m_matchSettings.GetMatchType());
    out.WriteInt(m_matchSettings.GetScoreLimit());
    out.WriteInt(m_matchSettings.GetTimeLimit());
    out.WriteBoolean(m_matchSettings.IsAutoLock());
    out.WriteBoolean(m_matchSettings.IsRegeneration());
    out.WriteBoolean(m_matchSettings.IsThirdFlag());
    out.WriteInt(m_matchSettings.GetMaxPlayers());
    // The save holds these counters by position only, so this order must match the pointer array
    // in Apply.
    const std::int32_t stats[] = {m_mpDeaths,     m_mpHeadshots,    m_mpMaxKillChain, m_mpFlagSteals, m_mpBombDefuses,
                                  m_mpKillsKnife, m_mpKillsRPG,     m_mpKillsSMG,     m_mpKillsPistol, m_mpKillsSniper,
                                  m_mpKillsAssault, m_mpKillsShotgun, m_mpWifiKills,  m_mpWifiDeaths,  m_mpWifiMatches};
    for (std::int32_t value : stats)
        out.WriteInt(value);
    out.WriteInt(m_onlinePrimary);
    out.WriteInt(m_onlineSecondary);
    out.WriteInt(m_onlineSkill);
    out.WriteInt(m_wifiPrimary);
    out.WriteInt(m_wifiSecondary);
    out.WriteInt(m_wifiSkill);
    out.WriteInt(m_wifiXP);
    out.WriteInt(m_killSignature);
    // Separates the fixed fields from the trophy flags, so that a reader which has lost step can
    // be noticed.
    out.WriteInt(k_trophyMarker);
    // Neither a count nor ids are written: each flag belongs to the trophy at the same index in
    // the resource. Reordering the resource would give saved unlocks to other trophies.
    for (int i = 0; i < m_trophyCount; ++i)
        out.WriteInt(m_trophies[i].unlocked ? 1 : 0);
}

bool GameSettings::SaveSettings()
{
    // The whole save is gathered in memory first, so that SaveWhole receives a single complete
    // block.
    ByteSink sink;
    {
        DataStream out(sink, DataStream::LITTLE_ENDIAN_DATA);
        Serialize(out);
    }
    // Written beside the old save and renamed over it only once written whole: a full disk or
    // a write cut short keeps the previous save. The file is never written in place, since
    // truncating it first is exactly how a failed write would lose it.
    return FileStream::SaveWhole(getDefaultSaveFile(), sink.Bytes.data(), static_cast<int>(sink.Bytes.size()),
                                 "SaveSettings");
}

bool GameSettings::LoadSettings()
{
    // Must come before Apply, which reads one flag per loaded trophy. It also puts the resource's
    // own unlock values in place, and these stand when no save is applied.
    LoadTrophiesData();

    {
        FileStream file;
        if (file.Open(getDefaultSaveFile(), FileStream::k_modeRead))
        {
            DataStream in(file, DataStream::LITTLE_ENDIAN_DATA);
            // A save of any other version is closed and left unread, and loading goes on as if
            // there were no file.
            if (in.ReadInt() == k_version)
            {
                Apply(in);
                file.Close();
                return true;
            }
            file.Close();
        }
    }

    // Without a usable save, the device's language replaces the current one if it is known. The
    // other options keep the values they already have, and the false result tells the caller that
    // no save was applied.
    const int deviceLanguage = Application::s_instance ? Application::s_instance->GetDeviceLanguage() : LANGUAGE_NONE;
    if (deviceLanguage != LANGUAGE_NONE)
        m_language = deviceLanguage;
    loadLanguage(m_language);
    ValidateMPSettings();
    return false;
}

// Expects the stream just past the version number. Language and volumes take effect as soon as
// they are read, while the other fields are only stored.
void GameSettings::Apply(DataStream& in)
{
    // Read straight from the file, as far as it goes: a value past its end reads 0, as the
    // stream gives a failed read, and the following fields read 0 in turn. The file is never
    // taken whole, so its size bounds nothing here.
    m_language = in.ReadInt();
    m_blood = in.ReadBoolean();
    m_autoAim = in.ReadBoolean();
    m_autoAimGrenade = in.ReadBoolean();
    m_leftHanded = in.ReadBoolean();
    m_objectiveArrow = in.ReadBoolean();
    m_hitMark = in.ReadBoolean();
    m_invertedYAxis = in.ReadBoolean();
    m_sfxVolume = in.ReadInt();
    m_musicVolume = in.ReadInt();
    m_cameraSpeed = in.ReadInt();
    m_hints = in.ReadBoolean();
    m_gyroscopicAiming = in.ReadBoolean();
    // Cut to the field, the rest of its bytes passed over so that the next fields stay in step.
    in.ReadUTF(m_playlist, sizeof(m_playlist));
    loadLanguage(m_language);
    setVolume(k_sfxGroup, m_sfxVolume);
    setVolume(k_musicGroup, m_musicVolume);

    m_controlScheme = in.ReadInt();

    {
        // The saved chapter, its data and the difficulty are not in the settings file; they come
        // from the header of the checkpoint file. It has its own stream, so the position in the
        // settings file is not disturbed. If it cannot be opened, the three fields keep their
        // values.
        FileStream checkPoint;
        if (checkPoint.Open(World::GetCheckPointFile(), FileStream::k_modeRead))
        {
            DataStream header(checkPoint, DataStream::LITTLE_ENDIAN_DATA);
            int version = 0;
            World::ReadCheckPointHeader(&header, version, m_savedChapter, m_savedChapterData, m_difficulty);
            checkPoint.Close();
        }
    }

    m_hardestUnlocked = in.ReadBoolean();
    for (std::int32_t& chapter : m_highestChapter)
        chapter = in.ReadInt();
    for (std::int32_t& time : m_bestTimes)
        time = in.ReadInt();
    in.ReadUTF(m_mpName, sizeof(m_mpName));
    m_matchSettings.SetMatchType(in.ReadInt());
    m_matchSettings.SetScoreLimit(in.ReadInt());
    m_matchSettings.SetTimeLimit(in.ReadInt());
    m_matchSettings.SetAutoLock(in.ReadBoolean());
    m_matchSettings.SetRegeneration(in.ReadBoolean());
    m_matchSettings.SetThirdFlag(in.ReadBoolean());
    m_matchSettings.SetMaxPlayers(in.ReadInt());
    // Pointers in the same order as the values in Serialize; swapping two entries on one side only
    // would exchange their counters at the next load.
    std::int32_t* const stats[] = {&m_mpDeaths,     &m_mpHeadshots,    &m_mpMaxKillChain, &m_mpFlagSteals,
                                   &m_mpBombDefuses, &m_mpKillsKnife,   &m_mpKillsRPG,     &m_mpKillsSMG,
                                   &m_mpKillsPistol, &m_mpKillsSniper,  &m_mpKillsAssault, &m_mpKillsShotgun,
                                   &m_mpWifiKills,   &m_mpWifiDeaths,   &m_mpWifiMatches};
    for (std::int32_t* stat : stats)
        *stat = in.ReadInt();

    // Read into locals even when they will be dropped, because skipping the reads would leave the
    // stream short of the trophy marker.
    const std::int32_t onlinePrimary = in.ReadInt();
    const std::int32_t onlineSecondary = in.ReadInt();
    const std::int32_t onlineSkill = in.ReadInt();
    const std::int32_t wifiPrimary = in.ReadInt();
    const std::int32_t wifiSecondary = in.ReadInt();
    const std::int32_t wifiSkill = in.ReadInt();
    const std::int32_t wifiXP = in.ReadInt();
    const std::int32_t killSignature = in.ReadInt();
    // Later loads in the same run keep the loadout, wifi experience and kill signature held in
    // memory.
    if (m_firstLoad)
    {
        // A saved online weapon is accepted only if the current experience unlocks it; otherwise
        // the earlier choice stays. The online skill is only checked for -1, and the wifi values
        // are taken as they are.
        const RanksMP::Rank unlocked = RanksMP::GetUnlockedItemsForXp(GetXP());
        if (onlinePrimary != -1 && RanksMP::HasWeapon(unlocked, onlinePrimary))
            m_onlinePrimary = onlinePrimary;
        if (onlineSecondary != -1 && RanksMP::HasWeapon(unlocked, onlineSecondary))
            m_onlineSecondary = onlineSecondary;
        if (onlineSkill != -1)
            m_onlineSkill = onlineSkill;
        m_wifiPrimary = wifiPrimary;
        m_wifiSecondary = wifiSecondary;
        m_wifiSkill = wifiSkill;
        m_wifiXP = wifiXP;
        m_killSignature = killSignature;
        m_firstLoad = false;
    }

    ValidateMPSettings();

    // A save that ends early reads 0 here and so fails the comparison. The mismatch is only
    // logged, and the flags are still read.
    if (in.ReadInt() != k_trophyMarker)
        appLog("!!!!!!!!!!!!!! Warning : LoadSettings trophies id != 9999\n");

    // Replaces the unlock values that came from the resource with those of the save.
    for (int i = 0; i < m_trophyCount; ++i)
        m_trophies[i].unlocked = in.ReadInt();
}

// ---------------------------------------------------------------------------------------
// Options

void GameSettings::SaveAfterToggle(bool& flag)
{
    flag = !flag;
    SaveSettings();
}

void GameSettings::ToggleAutoAim() { SaveAfterToggle(m_autoAim); }
void GameSettings::ToggleObjectiveArrow() { SaveAfterToggle(m_objectiveArrow); }
void GameSettings::ToggleHitMark() { SaveAfterToggle(m_hitMark); }
void GameSettings::ToggleInvertedYAxis() { SaveAfterToggle(m_invertedYAxis); }
void GameSettings::ToggleHints() { SaveAfterToggle(m_hints); }
void GameSettings::ToggleGyroscopicAiming() { SaveAfterToggle(m_gyroscopicAiming); }
void GameSettings::ToggleBloodState() { SaveAfterToggle(m_blood); }
void GameSettings::ToggleAutoAimGrenade() { SaveAfterToggle(m_autoAimGrenade); }

void GameSettings::RebuildHudLayout(int layout)
{
    if (Hud* hud = currentHud())
        hud->ChangeHUD(layout);
}

// Does not use SaveAfterToggle because the HUD has to be rebuilt between the flip and the save.
// Passing the current layout back to ChangeHUD keeps the layout while the new hand setting is
// picked up.
void GameSettings::ToggleLeftHandedMode()
{
    m_leftHanded = !m_leftHanded;
    if (Hud* hud = currentHud())
        hud->ChangeHUD(hud->GetCurrentLayout());
    SaveSettings();
}

// Sets every debug draw flag to the new state, overwriting any individual choice. Nothing is
// saved, as these flags are not part of the file.
void GameSettings::ToggleShowVisualDebug()
{
    m_showVisualDebug = !m_showVisualDebug;
    for (bool& flag : m_debugDrawFlags)
        flag = m_showVisualDebug;
}

bool GameSettings::GetDebugDrawFlag(int index) const
{
    return index >= 0 && index < k_debugDrawFlagCount && m_debugDrawFlags[index];
}

// The stored flag is ignored, but not cleared, while gameplay has a world synchronizer.
bool GameSettings::IsInGodMode() const
{
    if (Gameplay::s_instance && Gameplay::s_instance->GetWorldSynchronizer())
        return false;
    return m_godMode;
}

// Takes a fraction and stores a whole percentage with the rest cut off: 0.755 becomes 75. The
// sound manager then gets the cut value, the same one a later load would give. Nothing is written
// to disk here; the next save includes it.
void GameSettings::SetSfxVolume(float v)
{
    m_sfxVolume = static_cast<std::int32_t>(v * 100.0f);
    setVolume(k_sfxGroup, m_sfxVolume);
}

void GameSettings::SetMusicVolume(float v)
{
    m_musicVolume = static_cast<std::int32_t>(v * 100.0f);
    setVolume(k_musicGroup, m_musicVolume);
}

// Stored as a percentage like the volumes, but this setter also rebuilds the HUD in its current
// layout and saves.
void GameSettings::SetCameraSpeed(float v)
{
    m_cameraSpeed = static_cast<std::int32_t>(v * 100.0f);
    if (Hud* hud = currentHud())
        hud->ChangeHUD(hud->GetCurrentLayout());
    SaveSettings();
}

void GameSettings::SetPlaylist(const char* name)
{
    copyCut(m_playlist, name, k_playlistLength);
    SaveSettings();
}

// The scheme number serves directly as the HUD layout number.
void GameSettings::UpdateSavedControlScheme(int scheme)
{
    RebuildHudLayout(scheme);
    m_controlScheme = scheme;
    SaveSettings();
}

void GameSettings::UpdateLanguageSetting()
{
    const StringMgr* strings = StringMgr::Get();
    if (!strings)
        return;
    // Copies the language the string manager is using into the settings. The file is written only
    // when that language is known and differs from the stored one.
    const int language = strings->getCurrentLanguage();
    if (language != m_language && language != LANGUAGE_NONE)
    {
        m_language = language;
        SaveSettings();
    }
}

// ---------------------------------------------------------------------------------------
// Campaign progress

void GameSettings::UpdateSavedContext(int chapter, int data)
{
    if (chapter != -1)
    {
        // Progress also counts for the easier difficulties: reaching chapter 5 at difficulty 1
        // raises entries 0 and 1 to 5, unless they are already higher.
        for (int d = 0; d <= m_difficulty && d < k_difficultyCount; ++d)
            if (m_highestChapter[d] < chapter)
                m_highestChapter[d] = chapter;
        m_savedChapter = chapter;
        m_savedChapterData = data;
    }
    else if (m_difficulty == DIFFICULTY_2)
        m_hardestUnlocked = true;
    SaveSettings();
}

namespace {
// The best-time slot of a level at a difficulty; −1 when it lies outside the table (no
// difficulty chosen yet, a level outside the level table, or more levels than the table holds).
int bestTimeSlot(int difficulty, int level)
{
    // Without gameplay the level count is 0, so every level is refused.
    const int levelCount = Gameplay::s_instance ? Gameplay::s_instance->GetLevelCount() : 0;
    if (difficulty < 0 || difficulty >= GameSettings::k_difficultyCount || level < 0 || level >= levelCount)
        return -1;
    // One row of levels per difficulty: with 10 levels, level 3 at difficulty 2 is slot 23. The
    // row length is the current level count, so stored times keep their meaning only while that
    // count stays the same. The 64-bit product cannot overflow before the bounds check.
    const std::int64_t slot = static_cast<std::int64_t>(difficulty) * levelCount + level;
    return slot < GameSettings::k_bestTimeCount ? static_cast<int>(slot) : -1;
}
} // namespace

void GameSettings::UpdateBestTimes(int level, int time)
{
    const int slot = bestTimeSlot(m_difficulty, level);
    // A slot value of 0 means that no time is recorded yet, so the first time is stored whatever
    // it is; after that only a shorter one replaces it.
    if (slot < 0)
        appDebugLog("UpdateBestTimes: no slot for level %d at difficulty %d\n", level, m_difficulty);
    else if (m_bestTimes[slot] == 0 || m_bestTimes[slot] > time)
        m_bestTimes[slot] = time;
    SaveSettings();
}

// Uses the current difficulty. The result is -1 when there is no slot and 0 when the slot has no
// time yet.
int GameSettings::GetTimeInSeconds(int level) const
{
    const int slot = bestTimeSlot(m_difficulty, level);
    return slot < 0 ? -1 : m_bestTimes[slot];
}

bool GameSettings::IsDifficultyLevelUnlocked(eDifficulty difficulty) const
{
    if (difficulty <= DIFFICULTY_2)
        return true;
    if (difficulty == DIFFICULTY_3)
        return m_hardestUnlocked;
    return false;
}

// Chapters up to 4, negative ones included, belong to act 0, chapters 5 to 8 to act 1, and later
// ones to act 2.
int GameSettings::GetActForChapter(int chapter)
{
    if (chapter > 8)
        return 2;
    if (chapter >= 5)
        return 1;
    return 0;
}

void GameSettings::UnlockAll()
{
    // UpdateSavedContext works on m_difficulty, so the loop sets that field for each pass and the
    // player's own choice is put back afterwards. The saved chapter is not restored: it ends on
    // the last level, with data 0.
    const int difficulty = m_difficulty;
    const int levelCount = Gameplay::s_instance ? Gameplay::s_instance->GetLevelCount() : 0;
    for (int d = 0; d < k_difficultyCount; ++d)
    {
        m_difficulty = d;
        for (int level = 0; level < levelCount; ++level)
            UpdateSavedContext(level, 0);
    }
    m_difficulty = difficulty;
    m_hardestUnlocked = true;
}

int GameSettings::GetHighestChapter(int difficulty) const
{
    return difficulty >= 0 && difficulty < k_difficultyCount ? m_highestChapter[difficulty] : 0;
}

// Reads the table by raw slot, independent of the level count and the current difficulty. Outside
// the table it returns 0, the same as a slot without a time.
int GameSettings::GetBestTimeSlot(int slot) const
{
    return slot >= 0 && slot < k_bestTimeCount ? m_bestTimes[slot] : 0;
}

// ---------------------------------------------------------------------------------------
// Trophies

void GameSettings::LoadTrophiesData()
{
    // The old table is dropped before anything can fail, so an early return leaves no trophies
    // rather than stale ones. Pointers handed out by GetTrophy end here.
    delete[] m_trophies;
    m_trophies = nullptr;
    m_trophyCount = 0;

    ResStream resource(k_trophyResource);
    if (!resource.IsValid())
    {
        appDebugLog("LoadTrophiesData: no trophy resource\n");
        return;
    }
    DataStream in(resource, DataStream::LITTLE_ENDIAN_DATA);
    // The leading count takes four bytes. A 100-byte resource therefore leaves 96, room for six
    // 16-byte records, and an announced count of 10 is cut to 6.
    const std::int64_t available = static_cast<std::int64_t>(resource.Size()) - 4;
    const int count = in.ReadInt();
    const std::int64_t recordSize = 4 * 4;
    if (count <= 0 || available < 0)
        return;
    // The count is bounded by the records the resource holds, so it bounds the memory too.
    std::int64_t taken = count;
    if (taken * recordSize > available)
    {
        appDebugLog("LoadTrophiesData: %d trophies announced, the resource holds %d\n", count,
                    static_cast<int>(available / recordSize));
        taken = available / recordSize;
    }
    if (taken == 0)
        return;
    m_trophies = new Structs::Trophy[static_cast<std::size_t>(taken)];
    if (!m_trophies)
        return;
    // Set only once the array exists, since the index checks elsewhere rely on this count alone.
    m_trophyCount = static_cast<int>(taken);
    for (int i = 0; i < m_trophyCount; ++i)
    {
        for (std::int32_t& value : m_trophies[i].data)
            value = in.ReadInt();
        m_trophies[i].unlocked = in.ReadInt();
    }
}

Structs::Trophy* GameSettings::GetTrophy(int id)
{
    if (id < 0 || id >= m_trophyCount)
        return nullptr;
    return &m_trophies[id];
}

bool GameSettings::IsTrophyUnlocked(int id) const
{
    return id >= 0 && id < m_trophyCount && m_trophies[id].unlocked != 0;
}

void GameSettings::UnlockTrophy(int id)
{
    Structs::Trophy* trophy = GetTrophy(id);
    if (!trophy)
    {
        appDebugLog("UnlockTrophy: no trophy %d\n", id);
        return;
    }
    // A repeated unlock stops here, without another save or HUD message. This also ends the
    // recursion below if the final trophy is already unlocked.
    if (trophy->unlocked)
        return;
    appDebugLog("PiazzaNotifyTrophy %d\n", id);
    trophy->unlocked = 1;
    SaveSettings();
    // In a level the HUD pops the achievement up (after any that is still showing).
    if (Hud* hud = currentHud())
        hud->ShowTrophy(id);

    // The two constants bound, inclusively, a group of trophies that together earn one more. An id
    // outside the group cannot complete it, so the check stops there.
    const int first = GetConstant(68, 35);
    const int last = GetConstant(68, 36);
    if (id < first || id > last)
        return;
    for (int i = first; i <= last; ++i)
        if (!IsTrophyUnlocked(i))
            return;
    // Reached only when the whole group is unlocked. The nested call saves and shows the extra
    // trophy in the usual way, and it goes no deeper: the extra trophy is either outside the group
    // or already unlocked as part of it.
    UnlockTrophy(GetConstant(68, 1));
}
