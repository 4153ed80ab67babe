#pragma once
// The internal sound engine on a driver that mixes only when the test asks: passes and mixes run
// on the test's thread, so what an emitter does and what the mix holds follow from the calls alone.

#include <cstdint>
#include <vector>

#include "src/libs/tamber/src/DriverCallbackInterface.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"
#include "tools/writers/WaveWriter.h"

namespace tarn
{
namespace test
{

// The software mixer at 48 kHz without an output thread: FillBuffer mixes on demand. Counts its
// suspends and resumes.
class ManualDriver : public tamber::DriverCallbackInterface
{
public:
    ManualDriver();
    ~ManualDriver() override;
    void Init(void* params) override;
    void Shutdown() override {}
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }
    void PrintDebug() override {}
    tamber::DriverSourceInterface* CreateDriverSource(void* format, void* params, int priority) override;
    void DestroyDriverSource(tamber::DriverSourceInterface* source) override;

    // Interleaved stereo of the next `frames` frames.
    std::vector<std::int16_t> Mix(std::int32_t frames);

    int suspends = 0;
    int resumes = 0;
    int created = 0;
    int destroyed = 0;
};

// The engine as the facade sets it up (the same stream and decoder registrations), on a
// ManualDriver. Destroyed with the fixture.
class EngineHarness
{
public:
    EngineHarness();
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    tamber::TamberEngineInternal& engine() { return *m_engine; }
    ManualDriver& driver() { return *m_driver; }

    // The source pass, then the emitter pass with `dt` seconds.
    void Pass(float dt = 0.01f);
    void Passes(int count, float dt = 0.01f);

    // A raw 16-bit source over a copy of the samples in memory (decoder type 0).
    tamber::DataHandle LoadRaw(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate,
                               std::uint32_t group = 2);
    // A WAVE file in memory (decoder type 1).
    tamber::DataHandle LoadWave(const Bytes& wave, std::uint32_t group = 2);
    // A file of any decoder type in memory (an interactive-music file is type 4).
    tamber::DataHandle LoadEncoded(const Bytes& file, std::int32_t decoderType, std::uint32_t group = 2);

private:
    tamber::TamberEngineInternal* m_engine = nullptr;
    ManualDriver* m_driver = nullptr;
};

// `frames` frames of a constant value per channel.
std::vector<std::int16_t> Constant(int frames, int channels, std::int16_t left, std::int16_t right = 0);

} // namespace test
} // namespace tarn
