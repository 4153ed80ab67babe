/*
 * Sets up the sound engine on a driver that the calling test steps by hand. The harness hands the
 * driver to the engine, initializes it and registers the stream and decoder factories. A test then
 * loads sources, runs passes and calls Mix to pull samples. The driver's source list, guarded by
 * its mutex, links creation, destruction and mixing.
 */
#include "tests/src/libs/tamber/EngineTestSupport.h"

#include "src/libs/tamber/src/DecoderMSWav.h"
#include "src/libs/tamber/src/DecoderNative.h"
#include "src/libs/tamber/src/DecoderRaw.h"
#include "src/libs/tamber/src/DecoderStbVorbis.h"
#include "src/libs/tamber/src/DriverQSA.h"
#include "src/libs/tamber/src/StreamCFile.h"
#include "src/libs/tamber/src/StreamMemoryBuffer.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tarn
{
namespace test
{

using namespace tamber;

ManualDriver::ManualDriver() { Init(nullptr); }

ManualDriver::~ManualDriver() = default;

void ManualDriver::Init(void* params)
{
    ScopedLock lock(m_mutex);
    DriverCallbackInterface::Init(params);
    DriverCallbackSourceInterface::SetDriverSampleRate(48000);
    // One callback period is 4096 frames, about 85.3 ms at 48 kHz.
    DriverCallbackSourceInterface::SetDriverCallbackPeriod(4096.0 / 48000.0);
    SetDefaultParameter();
    m_running = true;
}

DriverSourceInterface* ManualDriver::CreateDriverSource(void* format, void* params, int)
{
    ScopedLock lock(m_mutex);
    if (!format)
        return nullptr;
    DriverQSASource* source = TamberNew<DriverQSASource>(format, params, static_cast<std::uint32_t>(m_nextSourceId++));
    // A source that could not be stored in the list is deleted here, since DestroyDriverSource
    // finds sources through that list alone.
    if (!source || !m_sources.Append(source))
    {
        TamberDelete(source);
        return nullptr;
    }
    ++created;
    return source;
}

// Pointers are compared as DriverSourceInterface because the list holds another type of the
// hierarchy. A pointer not in the list changes nothing, and `destroyed` stays as it was.
void ManualDriver::DestroyDriverSource(DriverSourceInterface* source)
{
    ScopedLock lock(m_mutex);
    for (std::int32_t i = 0; i < m_sources.Size(); ++i)
        if (static_cast<DriverSourceInterface*>(m_sources[i]) == source)
        {
            DriverCallbackSourceInterface* found = m_sources[i];
            // The entry leaves the list before the object is deleted, all under one lock, so the
            // list holds no dangling pointer.
            m_sources.RemoveAt(i);
            TamberDelete(found);
            ++destroyed;
            return;
        }
}

std::vector<std::int16_t> ManualDriver::Mix(std::int32_t frames)
{
    // Two values per frame: 480 frames give 960 values.
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    FillBuffer(out.data(), frames);
    return out;
}

EngineHarness::EngineHarness()
{
    m_engine = TamberEngineInternal::GetTamberEngineInternal();
    m_driver = TamberNew<ManualDriver>();
    m_engine->SetDriver(m_driver);
    m_engine->Initialize();
    m_engine->RegisterStreamType(&StreamMemoryBufferFactory);
    m_engine->RegisterStreamType(&StreamCFileFactory);
    m_engine->RegisterDecoderType(&DecoderRawFactory);
    m_engine->RegisterDecoderType(&DecoderMSWavFactory);
    m_engine->RegisterDecoderType(&DecoderStbVorbisFactory);
    // Registration order gives the decoder type numbers: raw is 0 and WAVE is 1. The null entry
    // takes number 3, so the native decoder gets 4.
    m_engine->RegisterDecoderType(nullptr);
    m_engine->RegisterDecoderType(&DecoderNativeFactory);
}

EngineHarness::~EngineHarness() { TamberDelete(m_engine); }

void EngineHarness::Pass(float dt)
{
    m_engine->UpdateSources();
    m_engine->UpdateEmitters(dt);
}

void EngineHarness::Passes(int count, float dt)
{
    for (int i = 0; i < count; ++i)
        Pass(dt);
}

// The division needs a non-zero channel count: 4410 values on 2 channels are 2205 samples per
// channel, in 8820 bytes.
DataHandle EngineHarness::LoadRaw(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate,
                                  std::uint32_t group)
{
    StreamMemoryBufferParams memory;
    memory.data = const_cast<std::int16_t*>(interleaved.data());
    memory.size = static_cast<std::int32_t>(interleaved.size() * 2);
    memory.copy = true;
    TrackParams params;
    params.channels = channels;
    params.sampleRate = sampleRate;
    params.bitsPerSample = 16;
    params.numSamples = static_cast<std::int32_t>(interleaved.size()) / channels;
    return m_engine->LoadDataSource(0, &memory, 0, &params, group);
}

DataHandle EngineHarness::LoadWave(const Bytes& wave, std::uint32_t group)
{
    return LoadEncoded(wave, 1, group);
}

DataHandle EngineHarness::LoadEncoded(const Bytes& file, std::int32_t decoderType, std::uint32_t group)
{
    StreamMemoryBufferParams memory;
    memory.data = const_cast<std::uint8_t*>(file.data());
    memory.size = static_cast<std::int32_t>(file.size());
    memory.copy = true;
    return m_engine->LoadDataSource(0, &memory, decoderType, nullptr, group);
}

// Constant(2, 2, 5, -5) gives 5, -5, 5, -5; in mono `right` is ignored.
std::vector<std::int16_t> Constant(int frames, int channels, std::int16_t left, std::int16_t right)
{
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
    {
        samples.push_back(left);
        if (channels == 2)
            samples.push_back(right);
    }
    return samples;
}

} // namespace test
} // namespace tarn
