// The game's abstract sound interface: what a manager that overrides nothing answers, and the
// non-virtual Play.

#include <gtest/gtest.h>

#include "game/sound/SoundManager.h"

namespace
{

// The empty body is part of the test: it compiles only as long as SoundManager has no pure virtual
// method.
class SilentSoundManager : public SoundManager
{
};

class RecordingSoundManager : public SoundManager
{
public:
    int PlayEx(int id, const korin::core::vector3d<float>* pos, bool loop, float gain, float pitch, int fadeInMs,
               bool flag, void* emitterOut, int bufferCount) override
    {
        calls++;
        lastId = id;
        lastPos = pos;
        lastLoop = loop;
        lastGain = gain;
        lastPitch = pitch;
        lastFade = fadeInMs;
        lastFlag = flag;
        lastEmitter = emitterOut;
        lastBufferCount = bufferCount;
        // A value that the base class does not return in these tests, so that getting 7 from Play
        // proves the result of PlayEx is passed through.
        return 7;
    }

    int calls = 0;
    int lastId = 0;
    // The starting values of this pointer, lastFlag and lastEmitter are the opposite of what Play
    // is expected to pass. A field that was never written would thus fail the test. The address 1
    // is compared and never dereferenced.
    const korin::core::vector3d<float>* lastPos = reinterpret_cast<const korin::core::vector3d<float>*>(1);
    bool lastLoop = false;
    float lastGain = 0;
    float lastPitch = 0;
    int lastFade = 0;
    bool lastFlag = true;
    void* lastEmitter = reinterpret_cast<void*>(1);
    int lastBufferCount = 0;
};

} // namespace

TEST(SoundManager, AManagerThatOverridesNothingAnswersNothing)
{
    EXPECT_EQ(SoundManager::s_instance, nullptr);
    SilentSoundManager manager;
    SoundManager& sounds = manager;
    // Sound ids, playlist indices and the playing time answer -1 for nothing, whereas counts and
    // the duration answer 0.
    EXPECT_EQ(sounds.PlayEx(3, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1), -1);
    EXPECT_EQ(sounds.Play(3, false, 0), -1);
    EXPECT_FALSE(sounds.IsPlaying(3, false));
    EXPECT_FALSE(sounds.IsEnginePlaying(3, false));
    EXPECT_EQ(sounds.GetPlayingTime(3), -1);
    EXPECT_EQ(sounds.GetDuration(3), 0);
    EXPECT_EQ(sounds.GetNumPlaylists(), 0);
    EXPECT_EQ(sounds.GetPlaylistIndexFromString("anything"), -1);
    EXPECT_EQ(sounds.GetNumberOfAllocatedSounds(), 0);
    EXPECT_EQ(sounds.GetNumberOfAllocatedSoundsData(), 0);
    EXPECT_EQ(sounds.GetNumberOfPlayingSounds(), 0);

    // Everything else does nothing, and leaves the caller's buffer alone.
    char name[8] = "keep";
    // The buffer is filled beforehand because an untouched one could not otherwise be told from
    // one that was written with an empty name.
    sounds.GetPlaylistName(0, name);
    EXPECT_STREQ(name, "keep");
    sounds.Stop(3, 100);
    sounds.StopAllSounds(6, true);
    sounds.PauseAllSounds(SoundManager::PAUSE_DEFAULT);
    sounds.ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
    sounds.SetVolume(static_cast<tamber::TamberGroupTypes>(4), 0.5f);
    sounds.Update(16);
    sounds.LoadSound(3);
    sounds.ReleaseLvlSounds();
    sounds.UnloadUnplayingSound();
}

TEST(SoundManager, PlayAsksForASoundAtTheListenerWithDefaultGainAndPitch)
{
    RecordingSoundManager manager;
    // Play takes just an id, a loop flag and a fade, and reaches the override through the virtual
    // PlayEx. The remaining arguments checked below are the defaults that Play fills in: no
    // position, gain and pitch of 1, a false flag, no emitter and a buffer count of -1.
    EXPECT_EQ(manager.Play(42, true, 250), 7);
    EXPECT_EQ(manager.calls, 1);
    EXPECT_EQ(manager.lastId, 42);
    EXPECT_EQ(manager.lastPos, nullptr);
    EXPECT_TRUE(manager.lastLoop);
    EXPECT_FLOAT_EQ(manager.lastGain, 1.0f);
    EXPECT_FLOAT_EQ(manager.lastPitch, 1.0f);
    EXPECT_EQ(manager.lastFade, 250);
    EXPECT_FALSE(manager.lastFlag);
    EXPECT_EQ(manager.lastEmitter, nullptr);
    EXPECT_EQ(manager.lastBufferCount, -1);
}
