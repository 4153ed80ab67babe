#pragma once
// The game's sound manager on top of the sound engine. It knows every sound file of the folder
// "data/audio" of the resource index, keeps one record per file, decides from the file's name
// prefix how and when the file is loaded, turns game positions (game units) into engine
// positions (metres), gives each positioned sound a priority from its distance to the listener,
// and keeps a game-side sound clock that drives IsPlaying, GetPlayingTime and the deferred pause.
// All calls come from the main thread.

#include <cstdint>

#include "game/sound/SoundManager.h"
#include "src/libs/tamber/src/Handle.h"

class SoundManagerTamber : public SoundManager
{
public:
    // Type bits of a record, from the file's name prefix.
    static constexpr std::int32_t kTypeRaw = 0x001;
    static constexpr std::int32_t kTypeLevel = 0x004;
    static constexpr std::int32_t kTypeMusic = 0x200;
    static constexpr std::int32_t kTypeEffect = 0x101;
    static constexpr std::int32_t kTypeMusicFile = 0x202;
    static constexpr std::int32_t kTypeCinematic = 0x106;
    static constexpr std::int32_t kTypeLevelEffect = 0x105;

    struct SoundRecord
    {
        // Invalid while the file is not loaded.
        tamber::DataHandle data;
        std::int32_t type = 0;
        // soundTime at the last start; -1 when stopped or never played.
        std::int32_t startTime = -1;
        bool loop = false;
        std::int32_t durationMs = 0;
    };

    // What the manager reads of the resource index, the constants table and the application
    // folder. The application installs the game's own (createGameSoundManager, game/app/GameSounds.h),
    // tests install doubles, before CreateInstance; until then there are no files.
    struct Resources
    {
        // The identifiers of the files of a folder, at most `max` written; the count.
        int (*getResIdsFromDvdFolder)(const char* folder, int* ids, int max);
        // The short name and the stored path of an identifier (null when unknown).
        const char* (*getName)(int id);
        const char* (*getDvdName)(int id);
        // The application folder, "/" and the path.
        const char* (*getResourcePath)(const char* path);
        int (*getConstant)(int group, int index);
    };
    static Resources s_resources;

    // Makes the manager (once) and stores it in SoundManager::s_instance.
    static void CreateInstance();

    SoundManagerTamber();
    // Releases the records and destroys the sound engine.
    ~SoundManagerTamber() override;

    int PlayEx(int id, const korin::core::vector3d<float>* pos, bool loop, float gain, float pitch, int fadeInMs,
               bool flag, void* emitterOut, int bufferCount) override;
    void Stop(int id, int fadeOutMs) override;
    void StopAllSounds(int groupMask, bool) override;
    void PauseAllSounds(EPauseType) override;
    void ResumeAllSounds(EPauseType) override;
    bool IsPlaying(int id, bool) override;
    bool IsEnginePlaying(int id, bool) override;
    int GetPlayingTime(int id) override;
    int GetDuration(int id) override;
    void DeactivateContext() override {}
    void ActivateContext() override {}
    void EnterForeground() override {}
    void loadSoundPool(int, int) override {}
    void SetListenerPos(const korin::core::vector3d<float>& pos, const korin::core::vector3d<float>& forward,
                        const korin::core::vector3d<float>& up) override;
    void SetMasterPitch(float pitch) override;
    void SetMasterVolume(float volume) override;
    void SetVolume(tamber::TamberGroupTypes mask, float volume) override;
    int GetNumPlaylists() override { return 0; }
    void GetPlaylistName(int, char*) override {}
    void SetPlaylist(int) override {}
    void PlayBGMusic() override {}
    void Update(int frameMs) override;
    void NextBGMusic() override {}
    void PreviousBGMusic() override {}
    void ResumeMusicBG() override {}
    void PauseMusicBG() override {}
    void StopMusicBG() override {}
    int GetPlaylistIndexFromString(const char*) override { return -1; }
    void LoadSound(int id) override;
    void ReleaseLvlSounds() override;

    int GetSoundId(int id) const { return id - m_firstId; }
    int GetResId(int index) const { return index + m_firstId; }
    // True when the sound is music.
    bool GetType(int id) const;

    // Read-outs for diagnostics and tests.
    int GetRecordCount() const { return m_recordCount; }
    int GetFirstId() const { return m_firstId; }
    float GetMasterPitch() const { return m_masterPitch; }
    int GetPauseState() const { return m_pauseState; }
    int GetSoundTime() const { return m_soundTime; }
    // Null for an identifier outside the folder.
    const SoundRecord* GetRecord(int id) const;

private:
    SoundRecord* Record(int id);

    SoundRecord* m_records = nullptr;
    int m_recordCount = 0;
    int m_firstId = 0;
    float m_masterPitch = 1.0f;
    int m_pauseState = -1;
    int m_soundTime = 0;
};
