// The output driver over the PCM stand-in's memory capture: set-up, the output thread's fragments,
// recovery from short writes, suspend and resume, and shutdown. The capture is gated: the "device"
// plays a fragment only when the test releases one, so what the thread writes is decided by the
// test, not by timing.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ConsoleLog.h"
#include "platform/qsa/testing.h"
#include "src/libs/tamber/src/DriverQSA.h"
#include "src/libs/tamber/src/TamberMemory.h"

using namespace tamber;
namespace device = platform::qsa::testing;

namespace
{

constexpr int kFragmentBytes = 4096;
constexpr int kFragmentFrames = kFragmentBytes / 4;

TrackParams Stereo48k()
{
    TrackParams format;
    format.channels = 2;
    format.sampleRate = 48000;
    format.bitsPerSample = 16;
    format.numSamples = 0;
    return format;
}

// A stereo ramp: the left sample of frame f is 1 + f modulo 30000 and the right one its negative,
// so that a gap or a repeat in the output shows (and no frame of it is silence).
std::int16_t RampSample(std::size_t frame) { return static_cast<std::int16_t>(1 + frame % 30000); }

std::vector<std::int16_t> Ramp(int frames)
{
    std::vector<std::int16_t> samples;
    for (int f = 0; f < frames; ++f)
    {
        samples.push_back(RampSample(f));
        samples.push_back(static_cast<std::int16_t>(-RampSample(f)));
    }
    return samples;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes, std::size_t from = 0)
{
    std::vector<std::int16_t> samples((bytes.size() - from) / 2);
    std::memcpy(samples.data(), bytes.data() + from, samples.size() * 2);
    return samples;
}

class OutputDriver : public ::testing::Test
{
protected:
    // At the default log level: the driver's steps ("****entering DriverQSA Suspend", …) show
    // there as well.
    OutputDriver()
    {
        tarn::console::showDebugLines(false);
        device::reset();
        device::useMemoryCapture(true);
    }
    ~OutputDriver() override
    {
        // The output thread may be waiting for the device: let it play so the driver can stop.
        device::openGate();
        // Sources belong to their emitters, which give them back before the driver goes.
        if (driver)
            for (DriverSourceInterface* source : sources)
                driver->DestroyDriverSource(source);
        TamberDelete(driver);
        device::reset();
        tarn::console::showDebugLines(true);
    }

    // Runs a driver call (every one takes the driver lock) while the device keeps playing: the
    // output thread holds the driver lock while it waits for the device, so a driver call waits
    // for a released fragment.
    template <class Call> auto WhileDevicePlays(Call call)
    {
        auto done = std::async(std::launch::async, call);
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            device::release(1);
        return done.get();
    }

    // Releases fragments until the capture holds `bytes` bytes.
    void PlayUntil(std::size_t bytes)
    {
        auto done = std::async(std::launch::async, [bytes] { return device::waitForCapturedBytes(bytes); });
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            device::release(1);
        ASSERT_TRUE(done.get());
    }

    // The source references the samples: they live as long as the fixture, past the driver.
    DriverQSASource* StartRamp(int frames)
    {
        samples = Ramp(frames);
        TrackParams format = Stereo48k();
        std::int32_t buffers = 1;
        auto* source = static_cast<DriverQSASource*>(
            WhileDevicePlays([&] { return driver->CreateDriverSource(&format, &buffers, 0); }));
        if (!source)
            return nullptr;
        sources.push_back(source);
        source->UploadData(const_cast<std::int16_t*>(samples.data()), static_cast<std::int32_t>(samples.size() * 2));
        source->Play();
        return source;
    }

    std::vector<std::int16_t> samples;
    std::vector<DriverSourceInterface*> sources;
    DriverQSA* driver = nullptr;
};

} // namespace

TEST_F(OutputDriver, OpensTheDeviceAsStereoSixteenBitAt48kHzAndPrimesItWithSilence)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    EXPECT_FALSE(WhileDevicePlays([&] { return driver->IsPaused(); }));
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetFragmentBytes(); }), kFragmentBytes);
    EXPECT_EQ(DriverCallbackSourceInterface::GetDriverSampleRate(), 48000);
    EXPECT_EQ(DriverCallbackSourceInterface::GetDriverCallbackPeriod(), static_cast<int>(4096.0 / 48000.0 * 16384));

    const snd_pcm_channel_params_t params = device::lastParams();
    EXPECT_EQ(params.channel, SND_PCM_CHANNEL_PLAYBACK);
    EXPECT_EQ(params.mode, SND_PCM_MODE_BLOCK);
    EXPECT_EQ(params.format.format, SND_PCM_SFMT_S16_LE);
    EXPECT_EQ(params.format.rate, 48000);
    EXPECT_EQ(params.format.voices, 2);
    EXPECT_EQ(params.buf.block.frag_size, kFragmentBytes);
    EXPECT_EQ(params.buf.block.frags_max, 2);
    EXPECT_STREQ(params.subchannel_name, "Wave playback channel");

    // The first fragment reached the device before any source could exist: silence.
    ASSERT_TRUE(device::waitForCapturedBytes(kFragmentBytes));
    const std::vector<std::uint8_t> first = device::captured();
    for (int i = 0; i < kFragmentBytes; ++i)
        ASSERT_EQ(first[i], 0) << i;
}

TEST_F(OutputDriver, TheOutputThreadWritesWholeFragmentsOfTheMix)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    ASSERT_NE(StartRamp(20 * kFragmentFrames), nullptr);
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetSourceCount(); }), 1);

    PlayUntil(12 * kFragmentBytes);
    for (int size : device::writeSizes())
        ASSERT_EQ(size, kFragmentBytes);
    const std::vector<std::uint8_t> bytes = device::captured();
    ASSERT_EQ(bytes.size() % kFragmentBytes, 0u);

    // Silence until the source started, then the ramp from its first frame, whole and in order.
    const std::vector<std::int16_t> out = Samples(bytes);
    std::size_t start = 0;
    while (start < out.size() && out[start] == 0 && out[start + 1] == 0)
        start += 2;
    ASSERT_LT(start, out.size());
    EXPECT_EQ(start % (kFragmentBytes / 2), 0u) << "the mix starts with a fragment";
    for (std::size_t i = start, frame = 0; i + 1 < out.size(); i += 2, ++frame)
    {
        ASSERT_EQ(out[i], RampSample(frame)) << frame;
        ASSERT_EQ(out[i + 1], -RampSample(frame)) << frame;
    }
}

TEST_F(OutputDriver, AShortWriteIsRecoveredByWritingTheRestOnce)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    ASSERT_NE(StartRamp(30 * kFragmentFrames), nullptr);
    PlayUntil(4 * kFragmentBytes);

    const struct
    {
        int taken;
        int rest;
    } cases[] = {{1000, kFragmentBytes - 1000}, {-5, kFragmentBytes}};
    for (const auto& c : cases)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int pluginWrites = device::calls(device::Call::PluginWrite);
        const int prepares = device::calls(device::Call::Prepare);
        const std::size_t before = device::captured().size();
        device::failNext(device::Call::Write, c.taken);
        PlayUntil(before + 3 * kFragmentBytes);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("entering DriverQSA Recover\n"), std::string::npos) << out;
        EXPECT_EQ(err, "");
        EXPECT_EQ(device::calls(device::Call::PluginWrite), pluginWrites + 1);
        EXPECT_EQ(device::calls(device::Call::Prepare), prepares + 1);
        const std::vector<int> sizes = device::writeSizes();
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), c.rest), sizes.end());
    }

    // No fragment was lost or written twice: the ramp runs on without a seam.
    const std::vector<std::uint8_t> bytes = device::captured();
    ASSERT_EQ(bytes.size() % kFragmentBytes, 0u);
    const std::vector<std::int16_t> out = Samples(bytes);
    std::size_t start = 0;
    while (start < out.size() && out[start] == 0 && out[start + 1] == 0)
        start += 2;
    for (std::size_t i = start, frame = 0; i + 1 < out.size(); i += 2, ++frame)
        ASSERT_EQ(out[i], RampSample(frame)) << frame;
}

TEST_F(OutputDriver, RecoveryReportsFailingStatusAndPrepare)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    PlayUntil(3 * kFragmentBytes);
    ::testing::internal::CaptureStderr();
    // The status call fails as well; the repair goes on without re-preparing.
    device::failNext(device::Call::Status, -5);
    device::failNext(device::Call::Write, 0);
    const std::size_t before = device::captured().size();
    PlayUntil(before + 2 * kFragmentBytes);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("underrun: playback channel status error\n"),
              std::string::npos);

    // Now the status reports the under-run, but preparing fails.
    ::testing::internal::CaptureStderr();
    device::failNext(device::Call::Prepare, -5);
    device::failNext(device::Call::Write, 0);
    const std::size_t later = device::captured().size();
    // The channel stays under-run after the failed prepare: the rest of the fragment is refused,
    // and the next write repairs it again.
    PlayUntil(later + 2 * kFragmentBytes);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("underrun: playback channel prepare error\n"),
              std::string::npos);
}

TEST_F(OutputDriver, SuspendStopsTheCaptureAndResumeRestartsIt)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    ASSERT_NE(StartRamp(40 * kFragmentFrames), nullptr);
    PlayUntil(3 * kFragmentBytes);

    ::testing::internal::CaptureStdout();
    WhileDevicePlays([&] { driver->Suspend(); });
    EXPECT_TRUE(WhileDevicePlays([&] { return driver->IsPaused(); }));
    EXPECT_EQ(device::calls(device::Call::Pause), 1);
    const std::size_t paused = device::captured().size();
    device::release(8);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(device::captured().size(), paused);

    WhileDevicePlays([&] { driver->Resume(); });
    EXPECT_FALSE(WhileDevicePlays([&] { return driver->IsPaused(); }));
    EXPECT_EQ(device::calls(device::Call::Resume), 1);
    PlayUntil(paused + 2 * kFragmentBytes);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("****entering DriverQSA Suspend\n"), std::string::npos);
    EXPECT_NE(out.find("****entering DriverQSA Resume\n"), std::string::npos);

    // The ramp goes on where it paused.
    const std::vector<std::int16_t> all = Samples(device::captured());
    std::size_t start = 0;
    while (start < all.size() && all[start] == 0 && all[start + 1] == 0)
        start += 2;
    for (std::size_t i = start, frame = 0; i + 1 < all.size(); i += 2, ++frame)
        ASSERT_EQ(all[i], RampSample(frame)) << frame;
}

TEST_F(OutputDriver, ShutdownReturnsWithTheThreadJoinedAndTheChannelClosed)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    PlayUntil(3 * kFragmentBytes);
    EXPECT_EQ(device::openChannels(), 1);

    ::testing::internal::CaptureStdout();
    // The thread is waiting for the device with the driver lock held; shutdown must not deadlock
    // on it once the device plays.
    WhileDevicePlays([&] { driver->Shutdown(); });
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("****entering DriverQSA Shutdown\n"), std::string::npos);
    EXPECT_FALSE(driver->IsRunning());
    EXPECT_EQ(device::openChannels(), 0);
    EXPECT_EQ(device::calls(device::Call::Drain), 1);
    EXPECT_EQ(device::calls(device::Call::Close), 1);

    // Nothing writes any more.
    const int writes = device::calls(device::Call::Write);
    device::release(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(device::calls(device::Call::Write), writes);

    TrackParams format = Stereo48k();
    EXPECT_EQ(driver->CreateDriverSource(&format, nullptr, 0), nullptr);
    driver->Shutdown();
    EXPECT_EQ(device::calls(device::Call::Close), 1);
}

TEST_F(OutputDriver, AnyFailingSetUpCallLeavesTheDriverClosedAndNotRunning)
{
    const device::Call calls[] = {device::Call::Open, device::Call::Info, device::Call::Params, device::Call::Prepare,
                                  device::Call::Setup};
    for (device::Call call : calls)
    {
        device::reset();
        device::useMemoryCapture(true);
        device::failNext(call, -5);
        ::testing::internal::CaptureStdout();
        DriverQSA* failed = static_cast<DriverQSA*>(CreateDriver());
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(failed, nullptr);
        EXPECT_FALSE(failed->IsRunning()) << static_cast<int>(call);
        // The set-up stops silently; its only line is for a thread that cannot start.
        EXPECT_EQ(out, "") << static_cast<int>(call);
        EXPECT_EQ(device::openChannels(), 0) << static_cast<int>(call);
        EXPECT_EQ(device::calls(device::Call::Write), 0) << static_cast<int>(call);

        TrackParams format = Stereo48k();
        EXPECT_EQ(failed->CreateDriverSource(&format, nullptr, 0), nullptr);
        // Suspend and resume of a driver that never ran reach no device.
        ::testing::internal::CaptureStdout();
        failed->Suspend();
        failed->Resume();
        ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(failed->IsPaused());
        EXPECT_EQ(device::calls(device::Call::Pause), 0);
        TamberDelete(failed);
    }
}

TEST_F(OutputDriver, SourcesAreCreatedAndDestroyedThroughTheDriver)
{
    driver = static_cast<DriverQSA*>(CreateDriver());
    ASSERT_TRUE(WhileDevicePlays([&] { return driver->IsRunning(); }));
    TrackParams format = Stereo48k();
    DriverSourceInterface* first = WhileDevicePlays([&] { return driver->CreateDriverSource(&format, nullptr, 0); });
    DriverSourceInterface* second = WhileDevicePlays([&] { return driver->CreateDriverSource(&format, nullptr, 7); });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetBufferCount(), 3);
    EXPECT_EQ(first->GetState(), TAMBER_SOURCE_READY);
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetSourceCount(); }), 2);
    WhileDevicePlays([&] { driver->DestroyDriverSource(nullptr); });
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetSourceCount(); }), 2);
    WhileDevicePlays([&] { driver->DestroyDriverSource(first); });
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetSourceCount(); }), 1);
    WhileDevicePlays([&] { driver->DestroyDriverSource(second); });
    EXPECT_EQ(WhileDevicePlays([&] { return driver->GetSourceCount(); }), 0);
}
