// The checkpoint file: single-player progress inside a chapter, written at the start of every
// section and at every checkpoint a level script reaches, read back by "continue" and by the
// reload after the player's death.

#include <cstdio>
#include <cstdint>
#include <climits>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileStream.h"
#include "game/app/GameSettings.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObjectManager.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "game/world/WorldDescriptor.h"

namespace {

// A checkpoint file is a few hundred bytes; anything far larger is not one.
constexpr int k_maxCheckPointFileSize = 1 << 20;
// The HUD states and the statistics' counters and flags, as stored.
constexpr int k_statCounters = 10;

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// The number of ammunition types of the constants table; a table without it has none.
int AmmoTypeCount()
{
    const int count = GetConstant(1, 1);
    return count > 0 ? count : 0;
}

// Rockets moved into the reserve: a file's counts are outside data and must not overflow.
int AddRounds(int a, int b)
{
    const std::int64_t sum = std::int64_t{a} + b;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum));
}

// Truncation of a float to the file's int32, defined for every value (NaN gives 0).
int TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.f)
        return INT32_MAX;
    if (value <= -2147483648.f)
        return INT32_MIN;
    return static_cast<int>(value);
}

} // namespace

void World::WriteCheckPointHeader(DataStream* stream)
{
    if (!stream)
        return;
    const GameSettings* profile = GameSettings::GetInstance();
    stream->WriteInt(k_checkPointVersion);
    stream->WriteInt(profile->GetSavedChapter());
    stream->WriteInt(profile->GetSavedChapterData());
    stream->WriteInt(profile->GetDifficulty());
}

void World::SaveAllyHP(Character* character)
{
    if (character)
        m_ally = character;
    if (!m_ally)
        return;
    const float health = m_ally->m_health;
    // A dying ally still counts as alive in the file.
    if (health > 0.f && health < 1.f)
        m_allyHealth = 1.f;
    else
    {
        m_allyHealth = static_cast<float>(TruncateToInt(health));
        m_allyMaxHealth = static_cast<float>(m_ally->GetMaxHealthPoints());
    }
}

void World::SetAllyHP(int health)
{
    m_allyHealth = static_cast<float>(health);
    if (m_ally)
        m_ally->m_health = static_cast<float>(health);
}

void World::WriteCheckPointData(DataStream& out, bool sectionStart, GameObject* at, int counter)
{
    WriteCheckPointHeader(&out);
    out.WriteInt(counter);

    Character* player = GetMainCharacter();
    const int ammoTypes = AmmoTypeCount();
    std::vector<std::int32_t> ammo(static_cast<std::size_t>(ammoTypes), 0);
    if (player)
    {
        out.WriteInt(player->GetAvailableWeaponCount());
        out.WriteInt(player->GetCurrentWeaponSlot());
        out.WriteInt(player->GetNumGrenades(GetConstant(25, 2)));
        out.WriteInt(player->GetNumGrenades(GetConstant(25, 1)));
        const int slots = player->GetWeaponSlotCount() > 0 ? player->GetWeaponSlotCount() : 0;
        out.WriteInt(slots);
        for (int slot = 0; slot < slots; ++slot)
        {
            int rounds = player->GetSlotRounds(slot);
            // A rocket in the launcher is kept with the reserve: the launcher comes back empty
            // and reloads from it.
            if (player->IsSlotRocketLauncher(slot))
            {
                const int type = player->GetSlotAmmoType(slot);
                if (type >= 0 && type < ammoTypes)
                    ammo[static_cast<std::size_t>(type)] = AddRounds(ammo[static_cast<std::size_t>(type)], rounds);
                rounds = 0;
            }
            out.WriteInt(rounds);
            out.WriteInt(player->IsWeaponSlotUnlocked(slot) ? 1 : 0);
        }
        for (int type = 0; type < ammoTypes; ++type)
            out.WriteInt(AddRounds(player->GetAmmo(type), ammo[static_cast<std::size_t>(type)]));
        out.WriteBoolean(player->IsMeleeEnabled());
    }
    else
    {
        out.WriteInt(0);
        out.WriteInt(-1);
        out.WriteInt(0);
        out.WriteInt(0);
        out.WriteInt(0);
        for (int type = 0; type < ammoTypes; ++type)
            out.WriteInt(0);
        out.WriteBoolean(false);
    }

    const LevelStats& stats = m_levelStats;
    const int counters[k_statCounters] = {stats.m_kills,        stats.m_flashKills,          stats.m_headShots,
                                          stats.m_shotsFired,   stats.m_hits,                stats.m_meleeKills,
                                          stats.m_airStrikes,   stats.m_weaponTypesUsed,     stats.m_killsWithOneMagazine,
                                          stats.m_killCams};
    for (int value : counters)
        out.WriteInt(value);
    out.WriteFloat(stats.m_elapsedTime);
    for (bool flag : stats.m_trophyFlags)
        out.WriteBoolean(flag);
    if (sectionStart)
        return;

    GameObject* place = at ? at : player;
    korin::core::vector3d<float> position;
    korin::core::vector3d<float> rotation;
    if (place)
    {
        position = place->GetPosition();
        rotation = place->GetRotation();
    }
    out.WriteInt(TruncateToInt(position.X));
    out.WriteInt(TruncateToInt(position.Y));
    out.WriteInt(TruncateToInt(position.Z));
    out.WriteInt(TruncateToInt(rotation.X * 100.f));
    out.WriteInt(TruncateToInt(rotation.Y * 100.f));
    out.WriteInt(TruncateToInt(rotation.Z * 100.f));
    ObjectiveEngine* objectives = GetObjectiveEngine();
    out.WriteInt(objectives ? objectives->GetCurrentObjectiveId() : -1);
    SaveAllyHP(nullptr);
    out.WriteInt(TruncateToInt(m_allyHealth));
    out.WriteInt(TruncateToInt(m_allyMaxHealth));
    Hud* hud = CurrentHud();
    for (int slot = 0; slot < k_checkPointHudStates; ++slot)
        out.WriteInt(hud ? hud->GetHudElementState(slot) : 0);
}

bool World::SaveCheckPointFile(bool sectionStart, GameObject* at, bool force)
{
    // A checkpoint reached right after a (re)load is the one just restored.
    if (m_saveCoolDown >= 1 && !force)
        return false;

    // A checkpoint is written with the next index; the index itself is raised only once the
    // file is there.
    int counter = -1;
    if (!sectionStart)
        counter = m_checkpointIndex < INT32_MAX ? m_checkpointIndex + 1 : m_checkpointIndex;

    BufferStream bytes(0, 0, nullptr);
    // Room for a checkpoint of a full weapon row at once, so that the fields do not regrow it.
    bytes.ReserveBuffer(1024);
    {
        DataStream out(bytes, DataStream::LITTLE_ENDIAN_DATA);
        WriteCheckPointData(out, sectionStart, at, counter);
    }
    const int size = bytes.Size();
    bytes.Seek(0, 0);
    const unsigned char* data = bytes.GetBytes(size);

    // The new file is written beside the old one and renamed over it only once written whole:
    // a full disk or a save cut short keeps the previous checkpoint. A save that fails is lost
    // without a word.
    if (!data || !FileStream::SaveWhole(GetCheckPointFile(), data, size, nullptr))
        return false;

    if (!sectionStart)
    {
        m_checkpointIndex = counter;
        if (Hud* hud = CurrentHud())
            hud->ShowCheckPtHint();
        GameSettings::GetInstance()->SaveSettings();
    }
    return true;
}

bool World::ReadCheckPointData(Stream& stream, CheckPointData& data, std::string* why)
{
    DataStream in(stream, DataStream::LITTLE_ENDIAN_DATA);
    // Bytes that remain, in 64 bits so that hostile counts cannot overflow.
    auto left = [&stream]() { return static_cast<std::int64_t>(stream.Size()) - stream.Tell(); };
    auto refuse = [why](const std::string& cause)
    {
        appDebugLog("LoadCheckPointFile: %s; nothing restored\n", cause.c_str());
        if (why)
            *why = cause;
        return false;
    };
    auto shortFile = [&refuse](const char* what) { return refuse(std::string("the file ends inside its ") + what); };

    if (left() < 4)
        return shortFile("header");
    data.version = in.ReadInt();
    if (data.version != k_checkPointVersion)
        return refuse("version " + std::to_string(data.version) + " is not " + std::to_string(k_checkPointVersion));
    if (left() < 4 * 10)
        return shortFile("header");
    in.Skip(12);
    data.counter = in.ReadInt();
    data.availableWeapons = in.ReadInt();
    data.currentSlot = in.ReadInt();
    data.grenades2 = in.ReadInt();
    data.grenades1 = in.ReadInt();
    const int slots = in.ReadInt();
    if (slots < 0)
        return refuse(std::to_string(slots) + " weapon slots");
    const int ammoTypes = AmmoTypeCount();
    const std::int64_t equipment = std::int64_t{8} * slots + std::int64_t{4} * ammoTypes + 1;
    const std::int64_t statistics = 4 * k_statCounters + 4 + LevelStats::k_trophyFlagCount;
    if (left() < equipment + statistics)
        return shortFile("equipment");
    data.slotRounds.resize(static_cast<std::size_t>(slots));
    data.slotAvailable.resize(static_cast<std::size_t>(slots));
    for (int slot = 0; slot < slots; ++slot)
    {
        data.slotRounds[static_cast<std::size_t>(slot)] = in.ReadInt();
        data.slotAvailable[static_cast<std::size_t>(slot)] = in.ReadInt();
    }
    data.ammo.resize(static_cast<std::size_t>(ammoTypes));
    for (std::int32_t& value : data.ammo)
        value = in.ReadInt();
    data.melee = in.ReadBoolean();
    for (std::int32_t& value : data.stats)
        value = in.ReadInt();
    data.elapsedTime = in.ReadFloat();
    for (bool& flag : data.trophyFlags)
        flag = in.ReadBoolean();

    // A counter below −1 is no section start: it counts as checkpoint 0.
    if (data.counter < -1)
        data.counter = 0;
    if (data.IsSectionStart())
        return true;

    if (left() < 4 * (3 + 3 + 1 + 2 + k_checkPointHudStates))
        return shortFile("checkpoint");
    for (int& value : data.position)
        value = in.ReadInt();
    for (int& value : data.rotation)
        value = in.ReadInt();
    data.objective = in.ReadInt();
    data.allyHealth = in.ReadInt();
    data.allyMaxHealth = in.ReadInt();
    for (int& value : data.hudStates)
        value = in.ReadInt();
    return true;
}

bool World::LoadCheckPointFile(bool indexOnly)
{
    m_saveCoolDown = 4;
    m_pendingObjectiveIndex = -1;

    std::vector<unsigned char> bytes;
    {
        FileStream file;
        if (!file.Open(GetCheckPointFile(), FileStream::k_modeRead))
            return false;
        const int size = file.Size();
        if (size < 0 || size > k_maxCheckPointFileSize)
        {
            appDebugLog("LoadCheckPointFile: %d bytes is no checkpoint file; nothing restored\n", size);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size));
        if (size > 0 && file.Read(bytes.data(), size) != size)
        {
            appLog("LoadCheckPointFile: the file cannot be read; nothing restored\n");
            return false;
        }
    }
    BufferStream stream(0, static_cast<int>(bytes.size()), bytes.data());
    CheckPointData data;
    if (!ReadCheckPointData(stream, data))
        return false;

    if (indexOnly)
    {
        if (!data.IsSectionStart())
            m_checkpointIndex = data.counter;
        return true;
    }
    ApplyCheckPointData(data);
    return true;
}

void World::ApplyCheckPointData(const CheckPointData& data)
{
    SetAllyHP(TruncateToInt(m_allyMaxHealth));
    ObjectiveEngine* objectives = GetObjectiveEngine();
    if (objectives && !objectives->GetRoot())
        objectives = nullptr;
    Hud* hud = CurrentHud();
    // A section starts its objectives, and the HUD's display of them, from the first.
    auto restartObjectives = [objectives, hud]()
    {
        if (objectives)
            objectives->ResetToCheckPoint(0);
        if (hud)
            hud->InitMissionObjectiveDisplay(0);
    };

    if (data.IsSectionStart() && Gameplay::s_instance)
    {
        int chapter = -1;
        int position = -1;
        Gameplay::s_instance->GetIndexesForWorld(Gameplay::s_instance->GetWorldToLoad(), chapter, position);
        // The first section of a chapter starts with the level's own equipment.
        if (position == 0)
        {
            restartObjectives();
            return;
        }
    }

    if (Character* player = GetMainCharacter())
    {
        player->SetAvailableWeaponCount(data.availableWeapons);
        player->SetCurrentWeaponSlot(data.currentSlot);
        if (data.currentSlot >= 0 && data.availableWeapons > 0)
            player->UpdateWeaponSpawn();
        player->SetNumGrenades(data.grenades2, GetConstant(25, 2));
        player->SetNumGrenades(data.grenades1, GetConstant(25, 1));
        std::vector<std::int32_t> rockets(data.ammo.size(), 0);
        const int ownSlots = player->GetWeaponSlotCount();
        const int slots = static_cast<int>(data.slotRounds.size()) < ownSlots ? static_cast<int>(data.slotRounds.size())
                                                                               : ownSlots;
        for (int slot = 0; slot < slots; ++slot)
        {
            const int rounds = data.slotRounds[static_cast<std::size_t>(slot)];
            if (player->IsSlotRocketLauncher(slot))
            {
                const int type = player->GetSlotAmmoType(slot);
                if (type >= 0 && type < static_cast<int>(rockets.size()))
                    rockets[static_cast<std::size_t>(type)] = AddRounds(rockets[static_cast<std::size_t>(type)], rounds);
                player->SetSlotRounds(slot, 0);
            }
            else
                player->SetSlotRounds(slot, rounds);
            player->SetUnlockedWeapons(slot, data.slotAvailable[static_cast<std::size_t>(slot)] != 0);
        }
        // Unlocking moved the count; the file's count is the one that holds.
        player->SetAvailableWeaponCount(data.availableWeapons);
        for (std::size_t type = 0; type < data.ammo.size(); ++type)
            player->SetAmmo(static_cast<int>(type), AddRounds(data.ammo[type], rockets[type]));
        player->SetMeleeEnabled(data.melee);
    }

    LevelStats& stats = m_levelStats;
    int* const counters[k_statCounters] = {&stats.m_kills,       &stats.m_flashKills,      &stats.m_headShots,
                                           &stats.m_shotsFired,  &stats.m_hits,            &stats.m_meleeKills,
                                           &stats.m_airStrikes,  &stats.m_weaponTypesUsed, &stats.m_killsWithOneMagazine,
                                           &stats.m_killCams};
    for (int i = 0; i < k_statCounters; ++i)
        *counters[i] = data.stats[i];
    if (!m_missionFailed)
        stats.m_elapsedTime = data.elapsedTime;
    for (int i = 0; i < LevelStats::k_trophyFlagCount; ++i)
        stats.m_trophyFlags[i] = data.trophyFlags[i];
    stats.m_tankKillsWithAirStrike = 0;

    if (data.IsSectionStart())
    {
        restartObjectives();
        return;
    }

    if (Character* player = GetMainCharacter())
    {
        player->SetPosition(korin::core::vector3d<float>(static_cast<float>(data.position[0]),
                                                         static_cast<float>(data.position[1]),
                                                         static_cast<float>(data.position[2])));
        player->SetRotation(korin::core::vector3d<float>(data.rotation[0] / 100.f, data.rotation[1] / 100.f,
                                                         data.rotation[2] / 100.f));
        player->InitFloor();
        player->SnapOnFloor(false);
        player->InitRoom();
    }
    if (m_sceneManager)
        m_sceneManager->ResetCameraRoom();
    if (objectives)
    {
        objectives->ResetToCheckPoint(data.objective);
        if (hud)
            hud->InitMissionObjectiveDisplay(data.objective);
    }
    else
        m_pendingObjectiveIndex = data.objective;

    int allyHealth = data.allyHealth;
    const int share = GetConstant(6, 42);
    if (share >= 0)
    {
        const std::int64_t least = std::int64_t{data.allyMaxHealth} * share / 100;
        if (allyHealth < least)
            allyHealth = least > INT32_MAX ? INT32_MAX : static_cast<int>(least);
    }
    m_allyMaxHealth = static_cast<float>(data.allyMaxHealth);
    SetAllyHP(allyHealth);
    if (hud)
        for (int slot = 0; slot < k_checkPointHudStates; ++slot)
            hud->SetHudElementState(slot, data.hudStates[slot]);
}

void World::ReloadCheckpoint()
{
    m_coverZones.clear();
    m_worldClock = 0;
    m_previousWorldClock = 0;

    if (m_characterManager)
        m_characterManager->OnRestartCheckpoint();
    if (m_awarenessManager)
        m_awarenessManager->ClearInfos();
    SetCutscene(0, nullptr);
    if (m_objectManager)
        m_objectManager->OnRestartCheckpoint(2);
    ClearAll3DObjectsUsers();

    // The object sets come from the current world's descriptor, read again for the reload.
    const int worldId = Gameplay::s_instance ? Gameplay::s_instance->GetLevelResId() : -1;
    const WorldDescriptor descriptor = worldId >= 0 ? WorldDescriptor(worldId) : WorldDescriptor();
    // The music modes a level script switched on after the checkpoint go with the rest of what
    // happened since: the checkpoint's music is chosen afresh.
    m_combatMode = false;
    m_scriptedMode = false;
    StopAmbientMusic(GetConstant(62, 1));
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopAllSounds(-1, true);

    LoadCheckPointFile(true);
    if (m_objectManager)
    {
        // Reopened (the index made at construction stays); it stays open for the level.
        m_objectManager->LoadMetatypes(GameObjectManager::k_metatypeResourceId);
        LoadObjectSets(descriptor);
    }
    FindMainCharacter();
    PreloadAnims();
    // The new player takes the main character's record again before the objects initialise.
    if (m_awarenessManager && m_mainCharacter)
        m_awarenessManager->GetAwarenessInfo(m_mainCharacter);
    if (m_objectManager)
        m_objectManager->InitializeGameObjects(false);
    // The file's objective becomes active again below and shows its markers: the objectives
    // look their objects up among the new ones first (the old ones are gone).
    if (ObjectiveEngine* objectives = GetObjectiveEngine(); objectives && objectives->GetRoot())
        objectives->GetRoot()->Init();
    LoadCheckPointFile(false);

    if (Gameplay::s_instance)
        Gameplay::s_instance->SetIntroPending(m_checkpointIndex < 1 && descriptor.introDuration > 0);
    // The arms join the player where the file put it, not where the level placed it.
    if (FPArms* arms = m_mainCharacter ? m_mainCharacter->GetFPArms() : nullptr)
        arms->SnapThisToOwner();
    CacheCharacters();
    CacheForceActivateRoomObjs();
    BuildCoverZones();
    // The player's eyes again, when it has them.
    if (m_sceneManager && m_mainCharacter)
        if (korin::scene::ICameraSceneNode* camera = m_mainCharacter->GetFirstPersonCamera())
            m_sceneManager->setActiveCamera(camera);

    if (SoundManager::s_instance)
    {
        SoundManager::s_instance->StopAllSounds(4, false);
        SoundManager::s_instance->Stop(4816, 0);
        SoundManager::s_instance->SetMasterPitch(1.0f);
    }
    m_missionFailed = false;
    if (Hud* hud = CurrentHud())
    {
        hud->DeactivateActionButtons();
        hud->DeactivateWeaponRackButtons();
        hud->RestartFrameCount();
        hud->ClearDamage();
    }
    m_speedFactor = 1.f;
    m_currentSpeed = 1.f;
    if (m_sceneManager)
        m_sceneManager->ResetCameraRoom();
    m_levelStats.m_trophyFlags[0] = false;
    // The world is drawn again from the next update on.
    m_updateCounter = 3;
    // The checkpoint just restored saves again when it is reached.
    if (m_checkpointIndex > 0)
        --m_checkpointIndex;
}
