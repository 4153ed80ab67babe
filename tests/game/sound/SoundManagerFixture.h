#pragma once
// A fixture for the game's sound manager on the real sound engine, its update thread and its output
// driver, with the mix going into the PCM stand-in's memory capture. The resource index, the
// constants table and the application folder are doubles: a table of files written to a scratch
// folder, installed while a test runs.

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
#include "game/sound/SoundManagerTamber.h"
#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "tools/writers/NativeMusicWriter.h"
#include "tools/writers/WaveWriter.h"

namespace tarn::test::sound
{

using tamber::EmitterHandle;
using tamber::TamberEngine;
using vec3 = korin::core::vector3d<float>;
namespace device = platform::qsa::testing;

struct Entry
{
    int id;
    std::string name;
    std::string path;
};

inline std::vector<Entry> g_files;
// Group 62: 3 maximum distance (10 m), 4 reference distance (1 m), 5 and 6 rolloff factors (1.0).
inline int g_constants62[7] = {0, 0, 0, 1000, 100, 100, 100};

inline const Entry* FindEntry(int id)
{
    for (const Entry& entry : g_files)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

inline int TestResIds(const char* folder, int* ids, int max)
{
    if (std::strcmp(folder, "data/audio") != 0)
        return 0;
    const int count = static_cast<int>(g_files.size());
    for (int i = 0; ids && i < count && i < max; ++i)
        ids[i] = g_files[i].id;
    return count;
}
inline const char* TestName(int id)
{
    const Entry* entry = FindEntry(id);
    return entry ? entry->name.c_str() : nullptr;
}
inline const char* TestDvdName(int id)
{
    const Entry* entry = FindEntry(id);
    return entry ? entry->path.c_str() : nullptr;
}
inline const char* TestResourcePath(const char* path) { return path; }
inline int TestConstant(int group, int index)
{
    if (group == 62 && index >= 0 && index < 7)
        return g_constants62[index];
    ADD_FAILURE() << "constant (" << group << ", " << index << ") is not the sound manager's";
    return 0;
}

inline constexpr int kFirstId = 300;
inline constexpr int kFragmentBytes = 4096;

class SoundManagerFixture : public ::testing::Test
{
protected:
    SoundManagerFixture()
    {
        char pattern[] = "/tmp/tarn-sound-XXXXXX";
        folder = mkdtemp(pattern);
        device::reset();
        device::useMemoryCapture(false);
        saved = SoundManagerTamber::s_resources;
        SoundManagerTamber::s_resources = {&TestResIds, &TestName, &TestDvdName, &TestResourcePath, &TestConstant};
        g_files.clear();
    }
    ~SoundManagerFixture() override
    {
        delete SoundManager::s_instance;
        SoundManager::s_instance = nullptr;
        SoundManagerTamber::s_resources = saved;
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
    SoundManagerTamber::Resources saved{};
};

} // namespace tarn::test::sound
