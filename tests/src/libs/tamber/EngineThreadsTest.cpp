// The engine's three threads at once: its update thread and the output driver's mixing thread run
// as in the game (the output goes to the PCM stand-in's memory capture at the device's rate),
// while this thread plays the game, creating, playing, stopping, pausing and killing emitters and
// releasing sources in a random order for a bounded time. What is checked is that nothing breaks
// (the sanitizers watch, ThreadSanitizer included) and that everything can be wound down after.

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberEngine.h"
#include "tests/src/libs/tamber/EngineTestSupport.h"
#include "tools/writers/WaveWriter.h"

using namespace tamber;
namespace device = platform::qsa::testing;

namespace
{

class EngineThreads : public ::testing::Test
{
protected:
    EngineThreads()
    {
        device::reset();
        device::useMemoryCapture(false);
        engine = TamberEngine::GetTamberEngine();
        engine->Initialize();
    }
    ~EngineThreads() override
    {
        TamberEngine::DestroyTamberEngine();
        device::reset();
    }

    // A sound in memory: raw 16-bit (decoder 0) or a WAVE file (decoder 1), copied by the stream.
    DataHandle LoadRaw(const std::vector<std::int16_t>& samples, int channels, int rate)
    {
        StreamMemoryBufferParams memory;
        memory.data = const_cast<std::int16_t*>(samples.data());
        memory.size = static_cast<std::int32_t>(samples.size() * 2);
        memory.copy = true;
        TrackParams params{channels, rate, 16, static_cast<std::int32_t>(samples.size()) / channels};
        return engine->LoadDataSource(0, &memory, 0, &params, 2);
    }
    DataHandle LoadWave(const tarn::test::Bytes& wave, bool async)
    {
        StreamMemoryBufferParams memory;
        memory.data = const_cast<std::uint8_t*>(wave.data());
        memory.size = static_cast<std::int32_t>(wave.size());
        memory.copy = true;
        return async ? engine->LoadDataSourceAsync(0, &memory, 1, nullptr, 2, 0x10000)
                     : engine->LoadDataSource(0, &memory, 1, nullptr, 2);
    }

    TamberEngine* engine = nullptr;
};

} // namespace

TEST_F(EngineThreads, RandomGamePlayAgainstTheUpdateAndMixingThreads)
{
    ASSERT_TRUE(engine->IsInitialized());
    ASSERT_NE(engine->GetOutputMode(), -1) << "the output driver runs";

    const std::vector<std::int16_t> mono = tarn::test::Constant(4800, 1, 3000);
    const std::vector<std::int16_t> stereo = tarn::test::Constant(2205, 2, 2000, -2000);
    tarn::test::WaveFormatSpec eightBit;
    eightBit.channels = 1;
    eightBit.sampleRate = 11025;
    eightBit.bitsPerSample = 8;
    eightBit.blockAlign = 1;
    const tarn::test::Bytes wave = tarn::test::WaveWriter().Format(eightBit).Data(tarn::test::Bytes(1103, 200)).Build();

    std::vector<DataHandle> sources = {LoadRaw(mono, 1, 48000), LoadRaw(stereo, 2, 22050), LoadWave(wave, false)};
    std::vector<EmitterHandle> emitters;
    std::mt19937 random(20261212);
    auto pick = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };

    // Bounded in time (the sanitizers slow the work down, not the clock) and in count.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    int operations = 0;
    for (; operations < 20000 && std::chrono::steady_clock::now() < end; ++operations)
    {
        const int what = static_cast<int>(random() % 16);
        if (what < 3 || emitters.empty())
        {
            if (emitters.size() < 24)
            {
                DataHandle& data = sources[pick(sources.size())];
                emitters.push_back(random() % 2 ? engine->CreateEmitter(data, 0, nullptr)
                                                : engine->CreateEmitterAsync(data, 0, nullptr));
            }
            continue;
        }
        EmitterHandle& emitter = emitters[pick(emitters.size())];
        switch (what)
        {
        case 3:
        case 4:
            engine->Play(emitter, random() % 3 == 0, static_cast<float>(random() % 3) * 0.02f);
            break;
        case 5:
            engine->Stop(emitter, static_cast<float>(random() % 3) * 0.02f);
            break;
        case 6:
            engine->Pause(emitter, 0.0f);
            break;
        case 7:
            engine->Resume(emitter, 0.01f);
            break;
        case 8:
            engine->KillEmitter(emitter);
            break;
        case 9:
            // The game lets go of it: it plays on and dies once done.
            emitter = emitters.back();
            emitters.pop_back();
            break;
        case 10:
            engine->SetGain(emitter, static_cast<float>(random() % 100) / 100.0f, 0.01f);
            engine->SetPitch(emitter, 0.5f + static_cast<float>(random() % 100) / 100.0f, 0.0f);
            break;
        case 11:
            engine->Set3DEmitterPosition(emitter, static_cast<float>(random() % 20) - 10.0f, 0.0f, -1.0f);
            break;
        case 12:
            engine->SetGroupGain(4u, static_cast<float>(random() % 100) / 100.0f, 0.01f);
            break;
        case 13:
        {
            EmitterHandle all[32];
            engine->GetAllEmitters(all, 32);
            engine->IsPlaying(emitter);
            engine->GetPlayCursor(emitter);
            break;
        }
        case 14:
            if (random() % 8 == 0)
            {
                // A source goes with its emitters; another one is loaded in its place.
                const std::size_t which = pick(sources.size());
                engine->ReleaseDatasource(sources[which]);
                sources[which] = which == 0 ? LoadRaw(mono, 1, 48000)
                                            : (which == 1 ? LoadRaw(stereo, 2, 22050) : LoadWave(wave, random() % 2));
            }
            break;
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            break;
        }
    }
    EXPECT_GT(operations, 0);

    // Wind down: every emitter stops and goes with its handles; the passes then kill them all.
    engine->StopAllEmitters(0xFFFFFFFFu, 0.0f);
    emitters.clear();
    EmitterHandle left[32];
    int remaining = -1;
    for (int i = 0; i < 1000 && remaining != 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remaining = engine->GetAllEmitters(left, 32);
        for (int k = 0; k < remaining; ++k)
            left[k] = EmitterHandle();
    }
    EXPECT_EQ(remaining, 0);
    EXPECT_GT(device::captured().size(), 0u) << "the output thread wrote the mix";
}
