/*
 * Plays the game's sounds through the Tamber engine, with one record per file of the audio folder,
 * found by subtracting the first identifier from the sound's own. The constructor lists the
 * folder, sets up the engine and loads part of the files; PlayEx loads the others when they are
 * first wanted. Whether a sound is playing is worked out from a clock that Update advances, not
 * asked of the engine, so Update has to run each frame. A requested pause also takes effect in
 * Update. Game positions are scaled to metres before they reach the engine.
 */
#include "game/sound/SoundManagerTamber.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/vector3d.h"
#include "game/app/Diagnostics.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "src/libs/tamber/src/TamberUtils.h"

namespace
{

constexpr const char* kAudioFolder = "data/audio";
// Game units per engine metre.
constexpr float kUnitsToMetres = 0.01f;
// Stop ends at most this many emitters of one sound per call.
constexpr int kStopHandles = 5;
// SetMasterPitch adjusts at most this many emitters.
constexpr int kPitchHandles = 32;
constexpr float kGroupFadeSeconds = 0.1f;
// Group numbers, not masks: StopAllSounds expects 1 << group, which is 2 for music and 4 for
// effects.
constexpr std::uint32_t kMusicGroup = 1;
constexpr std::uint32_t kEffectGroup = 2;
constexpr int kGroupConstants = 62;

// Until the application installs the game's own: no files, no names, paths as they are, every
// constant 0.
int NoResIds(const char*, int*, int) { return 0; }
const char* NoName(int) { return nullptr; }
const char* PathAsIs(const char* path) { return path; }
int NoConstant(int, int) { return 0; }

// A float truncated toward zero into an int32, saturating: distances come from the game's
// positions and constants and may be anything.
std::int32_t TruncateToInt(float value)
{
    // Only NaN differs from itself. It has to go first, as converting it to an integer is
    // undefined.
    if (!(value == value))
        return 0;
    // As a float this literal rounds up to 2147483648, the first value that no longer fits; the
    // next float below it converts without trouble.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// The methods here test the result for null before they use it.
tamber::TamberEngine* Engine() { return tamber::TamberEngine::GetTamberEngine(); }

} // namespace

// The game's own functions must be in place before CreateInstance, because the constructor already
// lists, names and loads files through them.
SoundManagerTamber::Resources SoundManagerTamber::s_resources = {&NoResIds, &NoName, &NoName, &PathAsIs,
                                                                  &NoConstant};

// A second call changes nothing. If memory runs out, the instance stays null.
void SoundManagerTamber::CreateInstance()
{
    if (SoundManager::s_instance)
        return;
    SoundManager::s_instance = new (std::nothrow) SoundManagerTamber();
}

SoundManagerTamber::SoundManagerTamber()
{
    // The listing is sized from the folder's own count, however many files it holds.
    const int count = s_resources.getResIdsFromDvdFolder(kAudioFolder, nullptr, 0);
    // One array serves the second listing, which fills in the identifiers, and the loading loop
    // below, after which it is freed.
    int* ids = count > 0 ? new (std::nothrow) int[count] : nullptr;
    int listed = 0;
    if (ids)
    {
        listed = s_resources.getResIdsFromDvdFolder(kAudioFolder, ids, count);
        // The second listing may report more than the array was given room for.
        if (listed > count)
            listed = count;
        if (listed > 0)
            m_records = new (std::nothrow) SoundRecord[listed];
        if (m_records)
        {
            m_recordCount = listed;
            // Lookup is by distance from this identifier, so the folder's identifiers must be
            // consecutive and ascending: entry i has to be ids[0] + i.
            m_firstId = ids[0];
        }
    }
    if (count > 0 && !m_records)
        appDebugLog("SoundManagerTamber: no memory for %d sound records\n", count);

    tamber::TamberEngine* engine = Engine();
    if (engine)
    {
        // The engine and its priority banks are set up before the loop below loads anything.
        engine->Initialize();
        const float maxDistance = static_cast<float>(s_resources.getConstant(kGroupConstants, 3)) * kUnitsToMetres;
        // Minus the square of the maximum distance in metres: a positioned sound farther away
        // has a lower priority and is refused by both banks.
        const std::int32_t threshold = -TruncateToInt(maxDistance * maxDistance);
        // A maximum distance of 5000 units is 50 m and gives a threshold of −2500. A sound 60 m
        // away has priority −3600 and falls below it.
        engine->SetPriorityBank(0, threshold, 10, tamber::TAMBER_PRIORITY_BANK_REFUSE);
        engine->SetPriorityBank(1, threshold, 5, tamber::TAMBER_PRIORITY_BANK_STEAL_LOWER);
        engine->Set3DGeneralParameteri(tamber::TAMBER_3D_GENERAL_DISTANCE_MODEL, tamber::TAMBER_DISTANCE_LINEAR_CLAMPED);
    }

    for (int i = 0; i < m_recordCount; ++i)
    {
        const int id = ids[i];
        const char* name = s_resources.getName(id);
        if (!name)
            continue;
        // A name with none of the prefixes keeps type 0. Sounds not loaded here are loaded by
        // their first PlayEx.
        std::int32_t type = 0;
        bool load = false;
        if (std::strncmp(name, "sfx_", 4) == 0)
        {
            type = kTypeEffect;
            load = true;
        }
        else if (std::strncmp(name, "mus_", 4) == 0)
        {
            type = kTypeMusicFile;
            load = true;
        }
        else if (std::strncmp(name, "cin_", 4) == 0 || std::strncmp(name, "vfx_", 4) == 0)
            type = kTypeCinematic;
        else if (std::strncmp(name, "lvl_", 4) == 0)
            type = kTypeLevelEffect;
        // Must come before LoadSound, which picks the group and the way of reading from the type.
        m_records[i].type = type;
        if (load)
            LoadSound(id);
    }
    delete[] ids;
}

SoundManagerTamber::~SoundManagerTamber()
{
    // The handles give their references back while the engine still lives.
    delete[] m_records;
    m_records = nullptr;
    m_recordCount = 0;
    tamber::TamberEngine::DestroyTamberEngine();
    // Another instance may have been installed meanwhile; that one is left in place.
    if (SoundManager::s_instance == this)
        SoundManager::s_instance = nullptr;
}

SoundManagerTamber::SoundRecord* SoundManagerTamber::Record(int id)
{
    // Worked out in 64 bits, so that no identifier can overflow the subtraction. With a first
    // identifier of 1000 and 50 records, 1049 gives index 49, while 1050 and −1 give null.
    const std::int64_t index = static_cast<std::int64_t>(id) - m_firstId;
    if (!m_records || index < 0 || index >= m_recordCount)
        return nullptr;
    return &m_records[index];
}

const SoundManagerTamber::SoundRecord* SoundManagerTamber::GetRecord(int id) const
{
    return const_cast<SoundManagerTamber*>(this)->Record(id);
}

// True only when the type equals the one given to "mus_" files; sharing the music bit is not
// enough.
bool SoundManagerTamber::GetType(int id) const
{
    const SoundRecord* record = GetRecord(id);
    return record && record->type == kTypeMusicFile;
}

void SoundManagerTamber::LoadSound(int id)
{
    SoundRecord* record = Record(id);
    tamber::TamberEngine* engine = Engine();
    if (!record || !engine)
        return;
    // Makes repeated calls cheap and keeps one data source per record.
    if (engine->IsValid(record->data))
        return;
    const char* stored = s_resources.getDvdName(id);
    if (!stored)
        return;
    const char* path = s_resources.getResourcePath(stored);
    const std::uint32_t group = (record->type & kTypeMusic) ? kMusicGroup : kEffectGroup;
    // Files of the folder are read as RIFF WAVE, whatever their prefix.
    if (record->type & kTypeRaw)
    {
        record->data = tamber::TamberUtils::LoadDataSourceFromFileAsRAW(path, tamber::TAMBER_DECODER_WAV, group);
        engine->SetPriorityBankId(record->data, 1);
    }
    else
        record->data = tamber::TamberUtils::LoadDataSourceFromFile(path, tamber::TAMBER_DECODER_WAV, group);
    // A file that does not load, missing or damaged, keeps the invalid handle and the length 0:
    // the game plays on without that sound.
    record->durationMs = TruncateToInt(engine->GetDuration(record->data) * 1000.0f);
}

// Returns 1 for each identifier that has a record, even if its file did not load, and −1
// otherwise. If emitterOut is given, it must point to an EmitterHandle.
int SoundManagerTamber::PlayEx(int id, const korin::core::vector3d<float>* pos, bool loop, float gain, float pitch,
                               int fadeInMs, bool flag, void* emitterOut, int bufferCount)
{
    SoundRecord* record = Record(id);
    tamber::TamberEngine* engine = Engine();
    // An unknown name (-1) or an identifier outside the folder names no sound.
    if (!record || !engine)
        return -1;

    float position[3] = {0.0f, 0.0f, 0.0f};
    // A flagged sound gets 1, above all positioned ones, whose priority is at most 0. A sound
    // without a position gets 0, like one right at the listener.
    std::int32_t priority = flag ? 1 : 0;
    if (pos && !flag)
    {
        position[0] = pos->X * kUnitsToMetres;
        position[1] = pos->Y * kUnitsToMetres;
        position[2] = pos->Z * kUnitsToMetres;
        float listener[3] = {0.0f, 0.0f, 0.0f};
        engine->Get3DListenerPosition(listener[0], listener[1], listener[2]);
        // Both points are in metres, as SetListenerPos scales the listener too. Offsets of 3 m and
        // 4 m along two axes give 25 and so priority −25.
        float squared = 0.0f;
        for (int i = 0; i < 3; ++i)
            squared += (position[i] - listener[i]) * (position[i] - listener[i]);
        // Nearer sounds have the higher priority.
        priority = TruncateToInt(-squared);
    }

    // Catches sounds not loaded at start, those dropped by ReleaseLvlSounds and files that failed
    // before, which are tried again at each play.
    if (!engine->IsValid(record->data))
        LoadSound(id);

    tamber::EmitterHandle* out = static_cast<tamber::EmitterHandle*>(emitterOut);
    tamber::EmitterHandle emitter;
    // The caller's emitter is used again only while it is valid and belongs to this same sound;
    // otherwise a new one is made and replaces the caller's handle at the end.
    if (out && engine->IsValid(*out) && engine->GetData(*out) == record->data)
        emitter = *out;
    else
        emitter = engine->CreateEmitter(record->data, priority, bufferCount > 0 ? &bufferCount : nullptr);

    if (pos)
    {
        engine->Set3DEmitterParameterf(emitter, tamber::TAMBER_3D_SOURCE_REFERENCE_DISTANCE,
                                       static_cast<float>(s_resources.getConstant(kGroupConstants, 4)) * kUnitsToMetres);
        engine->Set3DEmitterParameterf(emitter, tamber::TAMBER_3D_SOURCE_MAX_DISTANCE,
                                       static_cast<float>(s_resources.getConstant(kGroupConstants, 3)) * kUnitsToMetres);
        engine->Set3DEmitterParameterf(
            emitter, tamber::TAMBER_3D_SOURCE_ROLLOFF_FACTOR,
            static_cast<float>(s_resources.getConstant(kGroupConstants, flag ? 6 : 5)) * kUnitsToMetres);
        engine->Set3DEmitterParameteri(emitter, tamber::TAMBER_3D_SOURCE_RELATIVE, 0);
        engine->Set3DEmitterPosition(emitter, position[0], position[1], position[2]);
    }
    else
        engine->Set3DEmitterParameteri(emitter, tamber::TAMBER_3D_SOURCE_RELATIVE, 1);

    // SetMasterPitch reads this identifier back to find the emitter's record.
    tamber::EmitterHandleUserData userData = static_cast<tamber::EmitterHandleUserData>(id);
    engine->SetUserData(emitter, userData);
    // Only raw sounds follow the master pitch. SetMasterPitch makes the same distinction when it
    // adjusts emitters that already exist.
    engine->SetPitch(emitter, (record->type & kTypeRaw) ? pitch * m_masterPitch : pitch, 0.0f);
    engine->SetGain(emitter, gain, 0.0f);
    engine->Play(emitter, loop, static_cast<float>(fadeInMs) / 1000.0f);
    // Start time and loop flag are all IsPlaying has to go by, besides the length stored on
    // loading.
    record->startTime = m_soundTime;
    record->loop = loop;
    if (out)
        *out = emitter;
    return 1;
}

void SoundManagerTamber::Stop(int id, int fadeOutMs)
{
    SoundRecord* record = Record(id);
    tamber::TamberEngine* engine = Engine();
    if (!record || !engine)
        return;
    // IsPlaying answers false from here on, even while the fade-out is still heard.
    record->startTime = -1;
    tamber::EmitterHandle handles[kStopHandles];
    const int count = engine->GetEmitterHandles(record->data, handles, kStopHandles);
    for (int i = 0; i < count; ++i)
        engine->Stop(handles[i], static_cast<float>(fadeOutMs) / 1000.0f);
}

void SoundManagerTamber::StopAllSounds(int groupMask, bool)
{
    const std::uint32_t mask = static_cast<std::uint32_t>(groupMask);
    if (tamber::TamberEngine* engine = Engine())
        engine->StopAllEmitters(mask, kGroupFadeSeconds);
    for (int i = 0; i < m_recordCount; ++i)
    {
        // The same choice of group as in LoadSound, so the records marked as stopped match the
        // emitters the engine was told to stop.
        const std::uint32_t bit = (m_records[i].type & kTypeMusic) ? (1u << kMusicGroup) : (1u << kEffectGroup);
        if (mask & bit)
            m_records[i].startTime = -1;
    }
}

void SoundManagerTamber::PauseAllSounds(EPauseType)
{
    appDebugLog("Win32 : PauseAllSounds()");
    // Only asks for the pause. The next Update moves the state to 1 and the one after it pauses
    // the emitters.
    m_pauseState = 0;
}

void SoundManagerTamber::ResumeAllSounds(EPauseType)
{
    if (tamber::TamberEngine* engine = Engine())
        engine->ResumeAllEmitters(tamber::TAMBER_ALL_GROUPS, kGroupFadeSeconds);
}

bool SoundManagerTamber::IsPlaying(int id, bool)
{
    const SoundRecord* record = Record(id);
    if (!record || record->startTime < 0)
        return false;
    // A sound started at 1000 with a length of 2500 ms counts as playing up to 3499 on the sound
    // clock. A looping one counts until it is stopped. The sum is in 64 bits so that it cannot
    // overflow.
    return record->loop || static_cast<std::int64_t>(m_soundTime) <
                               static_cast<std::int64_t>(record->startTime) + record->durationMs;
}

bool SoundManagerTamber::IsEnginePlaying(int, bool) { return false; }

int SoundManagerTamber::GetPlayingTime(int id)
{
    const SoundRecord* record = Record(id);
    if (!record)
        return -1;
    // Counted on the sound clock, so a lower master pitch makes it run slower than real time.
    return m_soundTime - record->startTime;
}

int SoundManagerTamber::GetDuration(int id)
{
    const SoundRecord* record = Record(id);
    // The length measured by the latest load; ReleaseLvlSounds does not clear it.
    return record ? record->durationMs : 0;
}

void SoundManagerTamber::SetListenerPos(const korin::core::vector3d<float>& pos,
                                        const korin::core::vector3d<float>& forward,
                                        const korin::core::vector3d<float>& up)
{
    tamber::TamberEngine* engine = Engine();
    if (!engine)
        return;
    engine->Set3DListenerPosition(pos.X * kUnitsToMetres, pos.Y * kUnitsToMetres, pos.Z * kUnitsToMetres);
    // Directions, unlike the position, carry no unit and are not scaled.
    engine->Set3DListenerOrientation(forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
}

void SoundManagerTamber::SetMasterPitch(float pitch)
{
    if (pitch == m_masterPitch)
        return;
    tamber::TamberEngine* engine = Engine();
    // The old pitch is the divisor below, so it must not be 0.
    if (engine && m_masterPitch != 0.0f)
    {
        tamber::EmitterHandle handles[kPitchHandles];
        const int count = engine->GetAllEmitters(handles, kPitchHandles);
        for (int i = 0; i < count; ++i)
        {
            const SoundRecord* record = Record(static_cast<int>(engine->GetUserData(handles[i])));
            // Takes the old master pitch out and puts the new one in, keeping the sound's own
            // pitch: 1.2 at master 1 becomes 0.6 at master 0.5, and 1.2 again at 1.
            if (record && (record->type & kTypeRaw))
                engine->SetPitch(handles[i], pitch * engine->GetPitch(handles[i]) / m_masterPitch, 0.0f);
        }
    }
    // Set after the loop, which still needs the old value.
    m_masterPitch = pitch;
}

void SoundManagerTamber::SetMasterVolume(float volume)
{
    if (tamber::TamberEngine* engine = Engine())
        engine->SetMasterGain(volume, 0.0f);
}

void SoundManagerTamber::SetVolume(tamber::TamberGroupTypes mask, float volume)
{
    if (tamber::TamberEngine* engine = Engine())
        engine->SetGroupGain(static_cast<std::uint32_t>(mask), volume, 0.0f);
}

void SoundManagerTamber::Update(int frameMs)
{
    if (m_pauseState == 0)
        m_pauseState = 1;
    else if (m_pauseState == 1)
    {
        if (tamber::TamberEngine* engine = Engine())
            engine->PauseAllEmitters(tamber::TAMBER_ALL_GROUPS, kGroupFadeSeconds);
        // Back to idle, so one request pauses only once.
        m_pauseState = -1;
    }
    // The clock slows and quickens with the master pitch: a 16 ms frame at 0.5 adds 8. Fractions
    // are dropped, so 33 ms at 0.5 adds 16.
    m_soundTime += TruncateToInt(static_cast<float>(frameMs) * m_masterPitch);
}

void SoundManagerTamber::ReleaseLvlSounds()
{
    for (int i = 0; i < m_recordCount; ++i)
        if (m_records[i].type & kTypeLevel)
            m_records[i].data = tamber::DataHandle();
    // Adds no time to the clock, but moves a requested pause on by one step like any other Update.
    Update(0);
}
