#pragma once
// The game's sound interface. Every part of the game that makes an ordinary sound calls it through
// SoundManager::s_instance; sounds are named by their resource identifier. All calls come from the
// main thread. The base class does nothing and answers "nothing"; the implementation on top of the
// sound engine overrides it.

#include "src/libs/tamber/src/TamberTypes.h"

namespace korin
{
namespace core
{
template <class T> class vector3d;
} // namespace core
} // namespace korin

class SoundManager
{
public:
    // The kind of pause; the callers pass 0 and the implementation ignores it.
    enum EPauseType
    {
        PAUSE_DEFAULT = 0
    };

    // Null until the application creates the implementation at start-up.
    static inline SoundManager* s_instance = nullptr;

    virtual ~SoundManager() = default;

    virtual int PlayEx(int /*id*/, const korin::core::vector3d<float>* /*pos*/, bool /*loop*/, float /*gain*/,
                       float /*pitch*/, int /*fadeInMs*/, bool /*flag*/, void* /*emitterOut*/, int /*bufferCount*/)
    {
        return -1;
    }
    virtual void Stop(int /*id*/, int /*fadeOutMs*/) {}
    virtual void StopAllSounds(int /*groupMask*/, bool) {}
    virtual void PauseAllSounds(EPauseType) {}
    virtual void ResumeAllSounds(EPauseType) {}
    virtual bool IsPlaying(int /*id*/, bool) { return false; }
    virtual bool IsEnginePlaying(int /*id*/, bool) { return false; }
    virtual int GetPlayingTime(int /*id*/) { return -1; }
    virtual int GetDuration(int /*id*/) { return 0; }
    virtual void DeactivateContext() {}
    virtual void ActivateContext() {}
    virtual void EnterForeground() {}
    virtual void loadSoundPool(int, int) {}
    virtual void SetListenerPos(const korin::core::vector3d<float>& /*pos*/,
                                const korin::core::vector3d<float>& /*forward*/,
                                const korin::core::vector3d<float>& /*up*/)
    {
    }
    virtual void SetMasterPitch(float) {}
    virtual void SetMasterVolume(float) {}
    virtual void SetVolume(tamber::TamberGroupTypes /*mask*/, float) {}
    virtual int GetNumPlaylists() { return 0; }
    virtual void GetPlaylistName(int /*index*/, char* /*out*/) {}
    virtual void SetPlaylist(int /*index*/) {}
    virtual void PlayBGMusic() {}
    virtual void Update(int /*frameMs*/) {}
    virtual void NextBGMusic() {}
    virtual void PreviousBGMusic() {}
    virtual void ResumeMusicBG() {}
    virtual void PauseMusicBG() {}
    virtual void StopMusicBG() {}
    virtual int GetPlaylistIndexFromString(const char* /*name*/) { return -1; }
    virtual int GetNumberOfAllocatedSounds() { return 0; }
    virtual int GetNumberOfAllocatedSoundsData() { return 0; }
    virtual int GetNumberOfPlayingSounds() { return 0; }
    virtual void LoadSound(int /*id*/) {}
    virtual void ReleaseLvlSounds() {}
    virtual void UnloadUnplayingSound() {}

    // A sound at the listener: gain and pitch 1, no emitter, the driver's buffer count.
    int Play(int id, bool loop, int fadeInMs)
    {
        return PlayEx(id, nullptr, loop, 1.0f, 1.0f, fadeInMs, false, nullptr, -1);
    }
};
