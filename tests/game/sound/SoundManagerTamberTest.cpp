// The game's sound manager on the real sound engine, its update thread and its output driver, with
// the mix going into the PCM stand-in's memory capture. The resource index, the constants table
// and the application folder are doubles: a table of files written to a scratch folder.
//
// Checks of the mix wait for the capture to show a steady value; they assert what the mix holds,
// never how soon it holds it.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/vector3d.h"
#include "game/app/platform/AppPlaybook.h"
#include "game/sound/SoundManagerTamber.h"
#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "tools/writers/NativeMusicWriter.h"
#include "tools/writers/WaveWriter.h"

using tamber::EmitterHandle;
using tamber::TamberEngine;
using vec3 = korin::core::vector3d<float>;
namespace device = platform::qsa::testing;

namespace
{

struct Entry
{
    int id;
    std::string name;
    std::string path;
};

std::vector<Entry> g_files;
// Group 62: 3 maximum distance (10 m), 4 reference distance (1 m), 5 and 6 rolloff factors (1.0).
int g_constants62[7] = {0, 0, 0, 1000, 100, 100, 100};

const Entry* FindEntry(int id)
{
    for (const Entry& entry : g_files)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

int TestResIds(const char* folder, int* ids, int max)
{
    if (std::strcmp(folder, "data/audio") != 0)
        return 0;
    const int count = static_cast<int>(g_files.size());
    for (int i = 0; ids && i < count && i < max; ++i)
        ids[i] = g_files[i].id;
    return count;
}
const char* TestName(int id)
{
    const Entry* entry = FindEntry(id);
    return entry ? entry->name.c_str() : nullptr;
}
const char* TestDvdName(int id)
{
    const Entry* entry = FindEntry(id);
    return entry ? entry->path.c_str() : nullptr;
}
const char* TestResourcePath(const char* path) { return path; }
int TestConstant(int group, int index)
{
    if (group == 62 && index >= 0 && index < 7)
        return g_constants62[index];
    ADD_FAILURE() << "constant (" << group << ", " << index << ") is not the sound manager's";
    return 0;
}

constexpr int kFirstId = 300;
constexpr int kFragmentBytes = 4096;

class SoundManagerFixture : public ::testing::Test
{
protected:
    SoundManagerFixture()
    {
        char pattern[] = "/tmp/tarn-sound-XXXXXX";
        folder = mkdtemp(pattern);
        device::reset();
        device::useMemoryCapture(false);
        SoundManagerTamber::s_resources = {&TestResIds, &TestName, &TestDvdName, &TestResourcePath, &TestConstant};
        g_files.clear();
    }
    ~SoundManagerFixture() override
    {
        delete SoundManager::s_instance;
        SoundManager::s_instance = nullptr;
        SoundManagerTamber::s_resources = SoundManagerTamber::kGameResources;
        g_files.clear();
        device::reset();
        for (const std::string& file : written)
            std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    // A 2-second 48 kHz file of a constant value per channel (mono uses `left`).
    int AddFile(const std::string& name, int channels, std::int16_t left, std::int16_t right = 0, int frames = 96000)
    {
        std::vector<std::int16_t> samples;
        for (int f = 0; f < frames; ++f)
        {
            samples.push_back(left);
            if (channels == 2)
                samples.push_back(right);
        }
        const tarn::test::Bytes wave = tarn::test::PcmWave(samples, static_cast<std::uint16_t>(channels), 48000);
        const std::string path = folder + "/" + name + ".wav";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());
        written.push_back(path);
        return AddEntry(name + "_wav", path);
    }
    // An interactive-music file: state "calm" loops (left, left), state "action" (right, right),
    // switching at once without fades.
    int AddMusic(const std::string& name, std::int16_t calm, std::int16_t action)
    {
        tarn::test::NativeMusicFile music;
        music.channels = 2;
        music.sampleRate = 48000;
        music.segments = {tarn::test::PcmMusicSegment(std::vector<std::int16_t>(2 * 4800, calm), 2),
                          tarn::test::PcmMusicSegment(std::vector<std::int16_t>(2 * 4800, action), 2)};
        music.playlists = {{0, -1}, {0, -1}};
        music.groups = {{0, 0, 0, -1, -1}, {1, 0, 0, -1, -1}};
        music.elements = {{0, 0, 0, 0}, {1, 0, 0, 1}};
        music.rules = {tarn::test::NativeMusicRule{}};
        music.states = {{"calm", 0}, {"action", 1}};
        music.transitions = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 1, -1}};
        const tarn::test::Bytes bytes = tarn::test::WriteNativeMusicFile(music);
        const std::string path = folder + "/" + name + ".tbn";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        written.push_back(path);
        return AddEntry(name + "_tbn", path);
    }
    int AddEntry(const std::string& shortName, const std::string& path)
    {
        const int id = kFirstId + static_cast<int>(g_files.size());
        g_files.push_back({id, shortName, path});
        return id;
    }

    SoundManagerTamber& Create()
    {
        SoundManagerTamber::CreateInstance();
        EXPECT_NE(SoundManager::s_instance, nullptr);
        return *static_cast<SoundManagerTamber*>(SoundManager::s_instance);
    }

    TamberEngine& Engine() { return *TamberEngine::GetTamberEngine(); }

    // Waits for a whole fragment of the mix in which every frame is (left, right); false when none
    // came within a generous number of fragments.
    bool WaitForSteady(std::int16_t left, std::int16_t right, int* lastSeen = nullptr)
    {
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            const std::size_t size = device::captured().size();
            if (!device::waitForCapturedBytes(size + 2 * kFragmentBytes))
                return false;
            const std::vector<std::uint8_t> bytes = device::captured();
            const std::size_t end = bytes.size() / 4 * 4;
            bool steady = true;
            for (std::size_t at = end - kFragmentBytes; at < end && steady; at += 4)
            {
                std::int16_t l = 0;
                std::int16_t r = 0;
                std::memcpy(&l, &bytes[at], 2);
                std::memcpy(&r, &bytes[at + 2], 2);
                if (lastSeen)
                {
                    lastSeen[0] = l;
                    lastSeen[1] = r;
                }
                steady = l == left && r == right;
            }
            if (steady)
                return true;
        }
        return false;
    }

    // Every sample the device takes over the next `fragments` fragments is zero. The fragments
    // the output thread had mixed before the call are let through first.
    bool SilentFor(int fragments)
    {
        if (!device::waitForCapturedBytes(device::captured().size() + 3 * kFragmentBytes))
            return false;
        const std::size_t start = device::captured().size();
        if (!device::waitForCapturedBytes(start + static_cast<std::size_t>(fragments) * kFragmentBytes))
            return false;
        const std::vector<std::uint8_t> bytes = device::captured();
        for (std::size_t at = start; at < bytes.size(); ++at)
            if (bytes[at] != 0)
                return false;
        return true;
    }

    template <class Condition> bool WaitFor(Condition condition)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::string folder;
    std::vector<std::string> written;
};

} // namespace

// --- records, loading and the game-side clock ----------------------------------------------------

TEST_F(SoundManagerFixture, TheFolderIsReadByPrefixAndOnlyEffectsAndMusicLoadAtOnce)
{
    const int sfx = AddFile("sfx_click", 1, 100);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    const int cin = AddFile("cin_intro", 1, 100);
    const int vfx = AddFile("vfx_boom", 1, 100);
    const int lvl = AddFile("lvl_door", 1, 100);
    const int other = AddFile("voice_hello", 1, 100);
    SoundManagerTamber& sounds = Create();

    ASSERT_EQ(sounds.GetRecordCount(), 6);
    EXPECT_EQ(sounds.GetFirstId(), kFirstId);
    EXPECT_EQ(sounds.GetRecord(sfx)->type, 0x101);
    EXPECT_EQ(sounds.GetRecord(mus)->type, 0x202);
    EXPECT_EQ(sounds.GetRecord(cin)->type, 0x106);
    EXPECT_EQ(sounds.GetRecord(vfx)->type, 0x106);
    EXPECT_EQ(sounds.GetRecord(lvl)->type, 0x105);
    EXPECT_EQ(sounds.GetRecord(other)->type, 0);
    EXPECT_TRUE(sounds.GetType(mus));
    EXPECT_FALSE(sounds.GetType(sfx));
    EXPECT_EQ(sounds.GetSoundId(mus), 1);
    EXPECT_EQ(sounds.GetResId(1), mus);

    TamberEngine& engine = Engine();
    auto loaded = [&](int id) { return engine.IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(id)->data)); };
    EXPECT_TRUE(loaded(sfx));
    EXPECT_TRUE(loaded(mus));
    EXPECT_FALSE(loaded(cin));
    EXPECT_FALSE(loaded(lvl));
    EXPECT_FALSE(loaded(other));
    EXPECT_EQ(sounds.GetDuration(sfx), 2000);
    EXPECT_EQ(sounds.GetDuration(cin), 0);

    // An unknown prefix loads streamed in the effects group at its first play.
    EmitterHandle emitter;
    EXPECT_EQ(sounds.PlayEx(other, nullptr, false, 1.0f, 1.0f, 0, false, &emitter, -1), 1);
    EXPECT_TRUE(loaded(other));
    EXPECT_EQ(engine.GetGroup(emitter), 2);
    EXPECT_EQ(engine.GetUserData(emitter), static_cast<std::uint32_t>(other));
    std::int32_t relative = -1;
    engine.Get3DEmitterParameteri(emitter, 0, relative);
    EXPECT_EQ(relative, 1) << "a sound without position is placed at the listener";
}

TEST_F(SoundManagerFixture, IdentifiersOutsideTheFolderAndUnknownNamesAreIgnored)
{
    const int sfx = AddFile("sfx_click", 1, 100);
    SoundManagerTamber& sounds = Create();
    for (int id : {-1, sfx - 1, sfx + 1, 1 << 30})
    {
        EmitterHandle emitter;
        EXPECT_EQ(sounds.PlayEx(id, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1), -1) << id;
        EXPECT_EQ(emitter.GetId(), -1);
        sounds.Stop(id, 0);
        sounds.LoadSound(id);
        EXPECT_FALSE(sounds.IsPlaying(id, false));
        EXPECT_EQ(sounds.GetDuration(id), 0);
        EXPECT_EQ(sounds.GetPlayingTime(id), -1);
    }
    EmitterHandle handles[4];
    EXPECT_EQ(Engine().GetAllEmitters(handles, 4), 0);
}

TEST_F(SoundManagerFixture, AnEmptyFolderHasNoSoundsAndAHugeOneIsSizedFromItsCount)
{
    {
        SoundManagerTamber& sounds = Create();
        EXPECT_EQ(sounds.GetRecordCount(), 0);
        EXPECT_EQ(sounds.PlayEx(0, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), -1);
        sounds.Update(16);
        sounds.StopAllSounds(-1, true);
        sounds.ReleaseLvlSounds();
        sounds.SetMasterPitch(0.5f);
        delete SoundManager::s_instance;
        SoundManager::s_instance = nullptr;
    }
    for (int i = 0; i < 1600; ++i)
        AddEntry("voice_" + std::to_string(i), folder + "/missing.wav");
    SoundManagerTamber& sounds = Create();
    EXPECT_EQ(sounds.GetRecordCount(), 1600);
    EXPECT_EQ(sounds.PlayEx(kFirstId + 1599, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1), 1);
    EXPECT_TRUE(sounds.IsPlaying(kFirstId + 1599, false)) << "a file that fails to load still counts as looping";
}

TEST_F(SoundManagerFixture, TheSoundClockDrivesIsPlayingAndRunsAtTheMasterPitch)
{
    const int sfx = AddFile("sfx_click", 2, 100, 100, 4800); // 100 ms
    const int loop = AddFile("sfx_loop", 2, 100, 100, 4800);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EXPECT_EQ(sounds.GetPlayingTime(sfx), 1) << "never played: the clock plus one";

    sounds.Update(40);
    sounds.Play(sfx, false, 0);
    sounds.Play(loop, true, 0);
    sounds.Play(mus, true, 0);
    EXPECT_TRUE(sounds.IsPlaying(sfx, false));
    sounds.Update(60);
    EXPECT_EQ(sounds.GetPlayingTime(sfx), 60);
    EXPECT_TRUE(sounds.IsPlaying(sfx, false));
    sounds.Update(40);
    EXPECT_FALSE(sounds.IsPlaying(sfx, false)) << "the clock reached its end, whatever the engine still plays";
    EXPECT_TRUE(sounds.IsPlaying(loop, false));

    sounds.StopAllSounds(4, true);
    EXPECT_FALSE(sounds.IsPlaying(loop, false));
    EXPECT_TRUE(sounds.IsPlaying(mus, false)) << "music keeps its start";
    sounds.Play(loop, true, 0);
    sounds.Stop(loop, 100);
    EXPECT_FALSE(sounds.IsPlaying(loop, false));
}

TEST_F(SoundManagerFixture, TheMasterPitchHalvesEffectsAndTheClockButNotMusic)
{
    const int sfx = AddFile("sfx_engine", 2, 100, 100);
    const int mus = AddFile("mus_theme", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EmitterHandle effect;
    EmitterHandle music;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 0.8f, 0, false, &effect, -1);
    sounds.PlayEx(mus, nullptr, true, 1.0f, 1.0f, 0, false, &music, -1);
    TamberEngine& engine = Engine();
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.8f);

    sounds.SetMasterPitch(0.5f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.4f);
    EXPECT_FLOAT_EQ(engine.GetPitch(music), 1.0f);
    sounds.SetMasterPitch(0.5f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.4f) << "the same master pitch again changes nothing";

    const int before = sounds.GetSoundTime();
    sounds.Update(100);
    EXPECT_EQ(sounds.GetSoundTime() - before, 50);

    // New effects start at the master pitch too; back at 1 they are restored.
    EmitterHandle later;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &later, -1);
    EXPECT_FLOAT_EQ(engine.GetPitch(later), 0.5f);
    sounds.SetMasterPitch(1.0f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.8f);
    EXPECT_FLOAT_EQ(engine.GetPitch(later), 1.0f);

    // Out of a master pitch of 0 nothing is divided by it: the effects keep the pitch they had.
    sounds.SetMasterPitch(0.0f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.0f);
    sounds.SetMasterPitch(1.0f);
    EXPECT_FLOAT_EQ(engine.GetPitch(effect), 0.0f);
    EXPECT_FLOAT_EQ(sounds.GetMasterPitch(), 1.0f);
}

TEST_F(SoundManagerFixture, PausingAllSoundsTakesEffectAtTheSecondUpdate)
{
    const int sfx = AddFile("sfx_loop", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    TamberEngine& engine = Engine();
    ASSERT_TRUE(WaitFor([&] { return engine.GetStatus(emitter) == tamber::TAMBER_STATUS_PLAYING; }));

    sounds.PauseAllSounds(SoundManager::PAUSE_DEFAULT);
    EXPECT_EQ(sounds.GetPauseState(), 0);
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), 1);
    EXPECT_EQ(engine.GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING) << "the first update pauses nothing";
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), -1);
    EXPECT_NE(engine.GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING) << "the second one pauses";
    EXPECT_TRUE(WaitFor([&] { return engine.GetStatus(emitter) == tamber::TAMBER_STATUS_PAUSED; }));
    EXPECT_TRUE(SilentFor(4));
    sounds.Update(16);
    EXPECT_EQ(sounds.GetPauseState(), -1);

    sounds.ResumeAllSounds(SoundManager::PAUSE_DEFAULT);
    EXPECT_TRUE(WaitForSteady(1000, 1000));
}

TEST_F(SoundManagerFixture, LevelSoundsLoadAgainAfterTheyWereReleased)
{
    const int lvl = AddFile("lvl_door", 1, 100, 0, 4800);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    sounds.LoadSound(lvl);
    tamber::DataHandle& data = const_cast<tamber::DataHandle&>(sounds.GetRecord(lvl)->data);
    ASSERT_TRUE(engine.IsValid(data));
    const std::int64_t first = data.GetId();
    sounds.LoadSound(lvl);
    EXPECT_EQ(data.GetId(), first) << "loaded once";

    sounds.ReleaseLvlSounds();
    EXPECT_EQ(data.GetId(), -1);
    // The dropped source is destroyed by the engine's next source pass.
    tamber::DebugInfo info = {};
    EXPECT_TRUE(WaitFor([&] {
        engine.GetDebugInfo(info);
        return info.dataSources == 0;
    }));

    EXPECT_EQ(sounds.PlayEx(lvl, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), 1);
    EXPECT_TRUE(engine.IsValid(data));
    EXPECT_NE(data.GetId(), first);
    EXPECT_EQ(sounds.GetDuration(lvl), 100);
}

// A damaged file and a missing one fail alike: no data, no length, no emitter, and nothing said
// on standard output; the play still answers 1.
TEST_F(SoundManagerFixture, ASoundThatDoesNotLoadIsNotPlayedAndNotReported)
{
    const std::string damagedPath = folder + "/lvl_damaged.wav";
    std::ofstream(damagedPath, std::ios::binary) << "RIFF but not a wave";
    written.push_back(damagedPath);
    const int damaged = AddEntry("lvl_damaged_wav", damagedPath);
    const int missing = AddEntry("lvl_missing_wav", folder + "/lvl_missing.wav");
    SoundManagerTamber& sounds = Create();
    for (int id : {damaged, missing})
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(sounds.PlayEx(id, nullptr, false, 1.0f, 1.0f, 0, false, nullptr, -1), 1) << id;
        sounds.LoadSound(id);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << id;
        EXPECT_FALSE(Engine().IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(id)->data))) << id;
        EXPECT_EQ(sounds.GetDuration(id), 0) << id;
    }
    EmitterHandle handles[4];
    EXPECT_EQ(Engine().GetAllEmitters(handles, 4), 0);
}

TEST_F(SoundManagerFixture, AGivenEmitterOfTheSameSoundIsPlayedAgainInsteadOfANewOne)
{
    const int sfx = AddFile("sfx_a", 2, 100, 100);
    const int other = AddFile("sfx_b", 2, 100, 100);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    const std::int64_t id = emitter.GetId();
    sounds.PlayEx(sfx, nullptr, true, 0.5f, 1.0f, 0, false, &emitter, -1);
    EXPECT_EQ(emitter.GetId(), id);
    sounds.PlayEx(other, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, 5);
    EXPECT_NE(emitter.GetId(), id) << "another sound gets its own emitter";
    EmitterHandle all[4];
    EXPECT_EQ(Engine().GetAllEmitters(all, 4), 2);
}

// --- end to end, into the capture --------------------------------------------------------------

TEST_F(SoundManagerFixture, TwoSoundsMixToTheExactSumOfTheirScaledSamples)
{
    const int a = AddFile("sfx_a", 2, 6000, 6000);
    const int b = AddFile("sfx_b", 2, 5000, -5000);
    SoundManagerTamber& sounds = Create();
    sounds.PlayEx(a, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1);
    sounds.PlayEx(b, nullptr, true, 0.5f, 1.0f, 0, false, nullptr, -1);
    // Gains are Q14: 0.5 is 8192, and 5000 × 8192 >> 14 is 2500.
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(6000 + 2500, 6000 - 2500, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, TheEffectsVolumeHalvesEffectsButNotMusic)
{
    const int mus = AddFile("mus_theme", 2, 4000, 0);
    const int sfx = AddFile("sfx_hum", 2, 0, 8000);
    SoundManagerTamber& sounds = Create();
    sounds.Play(mus, true, 0);
    sounds.Play(sfx, true, 0);
    int seen[2] = {};
    ASSERT_TRUE(WaitForSteady(4000, 8000, seen)) << seen[0] << " " << seen[1];
    sounds.SetVolume(static_cast<tamber::TamberGroupTypes>(4), 0.5f);
    EXPECT_TRUE(WaitForSteady(4000, 4000, seen)) << seen[0] << " " << seen[1];
    sounds.SetMasterVolume(0.5f);
    EXPECT_TRUE(WaitForSteady(2000, 2000, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, APositionedSoundBeyondTheMaximumDistanceIsSilent)
{
    const int sfx = AddFile("sfx_beep", 1, 8000);
    SoundManagerTamber& sounds = Create();
    sounds.SetListenerPos(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0));
    EmitterHandle far;
    const vec3 farAway(0, 0, -1200); // 12 m, beyond the 10 m maximum
    sounds.PlayEx(sfx, &farAway, true, 1.0f, 1.0f, 0, false, &far, -1);
    EXPECT_EQ(Engine().GetPriority(far), -144);
    EXPECT_TRUE(SilentFor(8));
    EXPECT_FALSE(Engine().IsPlaying(far));

    // The same sound within reach is heard, centred: 8000 × 11585 >> 14 on both sides.
    const vec3 near(0, 0, -50);
    sounds.PlayEx(sfx, &near, true, 1.0f, 1.0f, 0, false, nullptr, -1);
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(5656, 5656, seen)) << seen[0] << " " << seen[1];
}

TEST_F(SoundManagerFixture, TheEffectsBankRefusesASixthEqualSoundButANearerOneTakesAFartherOnesSlot)
{
    const int sfx = AddFile("sfx_tick", 2, 1000, 1000);
    const int mono = AddFile("sfx_step", 1, 100);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    EmitterHandle emitters[6];
    for (EmitterHandle& emitter : emitters)
        sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    EXPECT_FALSE(engine.IsPlaying(emitters[5])) << "refused and stopped at once";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(engine.IsPlaying(emitters[i])) << i;
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(5000, 5000, seen)) << "five sounds, not six: " << seen[0];

    sounds.StopAllSounds(-1, true);
    ASSERT_TRUE(WaitFor([&] { return !engine.IsPlaying(emitters[0]); }));
    sounds.SetListenerPos(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0));
    EmitterHandle farther[5];
    const vec3 fourMetres(0, 0, -400);
    for (EmitterHandle& emitter : farther)
        sounds.PlayEx(mono, &fourMetres, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    EXPECT_EQ(engine.GetPriority(farther[0]), -16);
    EmitterHandle fartherStill;
    const vec3 fiveMetres(0, 0, -500);
    sounds.PlayEx(mono, &fiveMetres, true, 1.0f, 1.0f, 0, false, &fartherStill, -1);
    EXPECT_FALSE(engine.IsPlaying(fartherStill)) << "a farther sound finds no lower one to replace";
    EmitterHandle nearer;
    const vec3 oneMetre(0, 0, -100);
    sounds.PlayEx(mono, &oneMetre, true, 1.0f, 1.0f, 0, false, &nearer, -1);
    EXPECT_TRUE(engine.IsPlaying(nearer));
    // Stopped at once: asked to stop now, and stopped by the engine's next pass.
    EXPECT_NE(engine.GetStatus(farther[0]), tamber::TAMBER_STATUS_PLAYING) << "the oldest of the farthest gave way";
    EXPECT_TRUE(WaitFor([&] { return !engine.IsPlaying(farther[0]); }));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(engine.IsPlaying(farther[i])) << i;
}

TEST_F(SoundManagerFixture, ThePlatformPauseHookPausesTheEnginesEmitters)
{
    // Before the engine exists the hook has nothing to pause and makes no engine.
    AppPlaybook::PauseAllEmitters(0xFFFFFFFFu, 0.1f);
    EXPECT_EQ(TamberEngine::s_tamberEngine, nullptr);

    const int sfx = AddFile("sfx_loop", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    EmitterHandle emitter;
    sounds.PlayEx(sfx, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1);
    ASSERT_TRUE(WaitFor([&] { return Engine().GetStatus(emitter) == tamber::TAMBER_STATUS_PLAYING; }));
    AppPlaybook::PauseAllEmitters(0xFFFFFFFFu, 0.1f);
    EXPECT_NE(Engine().GetStatus(emitter), tamber::TAMBER_STATUS_PLAYING);
    EXPECT_TRUE(WaitFor([&] { return Engine().GetStatus(emitter) == tamber::TAMBER_STATUS_PAUSED; }));
}

TEST_F(SoundManagerFixture, EveryFileOfTheFolderIsReadAsRiffWave)
{
    // An interactive-music file among the sounds is read as RIFF WAVE like every other: it does not
    // load, and playing it creates nothing, though a looping request still counts as playing.
    const int music = AddMusic("mus_interactive", 3000, 7000);
    const int sfx = AddFile("sfx_hum", 2, 1000, 1000);
    SoundManagerTamber& sounds = Create();
    TamberEngine& engine = Engine();
    ASSERT_TRUE(sounds.GetType(music));
    EXPECT_FALSE(engine.IsValid(const_cast<tamber::DataHandle&>(sounds.GetRecord(music)->data)));
    EXPECT_EQ(sounds.GetDuration(music), 0);
    EmitterHandle emitter;
    EXPECT_EQ(sounds.PlayEx(music, nullptr, true, 1.0f, 1.0f, 0, false, &emitter, -1), 1);
    EXPECT_FALSE(engine.IsValid(emitter));
    EXPECT_TRUE(sounds.IsPlaying(music, false));
    sounds.Play(sfx, true, 0);
    int seen[2] = {};
    EXPECT_TRUE(WaitForSteady(1000, 1000, seen)) << seen[0] << " " << seen[1];
}
