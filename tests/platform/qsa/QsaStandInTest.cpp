// The PCM stand-in: how a channel is set up and paced, what each output does with the bytes, and
// the failures a test can inject.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qsa/asoundlib.h"
#include "platform/qsa/testing.h"

namespace device = platform::qsa::testing;

namespace
{

// Sets the output variables for one test and puts the previous values back.
class Environment
{
public:
    // Null means that the variable is unset for the test, not set to an empty text. All three are
    // handled each time, so nothing from the shell's sound settings leaks into the test.
    Environment(const char* output, const char* wav, const char* alsa)
    {
        Save("TARN_SOUND_OUTPUT", output);
        Save("TARN_SOUND_WAV", wav);
        Save("TARN_ALSA_DEVICE", alsa);
    }
    ~Environment()
    {
        // A variable that was unset before is unset again and not left empty, since the two can
        // mean different things to the code that reads them.
        for (const auto& [name, value] : m_saved)
        {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // The old value is copied into m_saved before the variable changes: the pointer from getenv
    // may no longer hold the old text after setenv or unsetenv.
    void Save(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, {old != nullptr, old ? old : ""}});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Each entry is the name, whether the variable was set, and its old value.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

// Fills in a complete setup for 16-bit playback, with every field not named here zero. In stereo a
// frame is 4 bytes, so the default fragment of 4096 bytes is 1024 frames, about 21 ms at 48000 Hz.
// frags_max = 2 is what makes a third write wait in the tests below.
snd_pcm_channel_params_t Params(int rate = 48000, int voices = 2, int fragment = 4096)
{
    snd_pcm_channel_params_t params;
    std::memset(&params, 0, sizeof(params));
    params.channel = SND_PCM_CHANNEL_PLAYBACK;
    params.mode = SND_PCM_MODE_BLOCK;
    params.format.interleave = 1;
    params.format.format = SND_PCM_SFMT_S16_LE;
    params.format.rate = rate;
    params.format.voices = voices;
    params.start_mode = SND_PCM_START_DATA;
    params.stop_mode = SND_PCM_STOP_STOP;
    params.buf.block.frag_size = fragment;
    params.buf.block.frags_min = 1;
    params.buf.block.frags_max = 2;
    return params;
}

// Opens and sets up a playback channel; null when any step fails.
snd_pcm_t* OpenChannel(int rate = 48000, int voices = 2)
{
    snd_pcm_t* pcm = nullptr;
    // The open call reports the card and device here. Neither is used; other tests pass null for
    // both.
    int card = -1;
    int dev = -1;
    if (snd_pcm_open_preferred(&pcm, &card, &dev, SND_PCM_OPEN_PLAYBACK) != 0)
        return nullptr;
    snd_pcm_channel_params_t params = Params(rate, voices);
    // The parameters must be accepted before the channel is prepared, and || skips the second call
    // when the first fails. On either failure the channel is closed here, because the caller gets
    // null and could not close it.
    if (snd_pcm_channel_params(pcm, &params) != 0 || snd_pcm_channel_prepare(pcm, SND_PCM_CHANNEL_PLAYBACK) != 0)
    {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Gives the channel's state, or -1 when the query itself fails. Each use counts as one Status call
// of the device, which the test of injected failures relies on.
int Status(snd_pcm_t* pcm)
{
    snd_pcm_channel_status_t status;
    std::memset(&status, 0, sizeof(status));
    status.channel = SND_PCM_CHANNEL_PLAYBACK;
    if (snd_pcm_channel_status(pcm, &status) != 0)
        return -1;
    return status.status;
}

// Byte i is i * 7 + seed, cut to 8 bits: with seed 1, byte 37 is 260, stored as 4. Patterns of
// different small seeds differ at every position, so blocks that are swapped or written twice
// don't compare equal.
std::vector<std::uint8_t> Pattern(int bytes, int seed)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
    return data;
}

// A file that can't be opened gives an empty vector, just as an empty file does, so callers check
// the size before they look at the bytes.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// Lowest byte first: 80 BB 00 00 is 128 + 187 * 256 = 48000. The top byte is widened to unsigned
// before its shift, because a value of 0x80 or more would not fit in a signed int. The caller
// makes sure that four bytes are there.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The device's state belongs to the whole process and not to a channel, so it is reset before and
// after each test. Injected failures or captured bytes would otherwise reach the next one.
class PcmStandIn : public ::testing::Test
{
protected:
    PcmStandIn() { device::reset(); }
    ~PcmStandIn() override
    {
        device::openGate();
        device::reset();
    }
};

} // namespace

TEST_F(PcmStandIn, TheChannelOffersOneFragmentSizeAndSetsUpWhatItWasGiven)
{
    // With true, the bytes go to memory and stay queued until the test calls device::release, so
    // the test decides when the device plays.
    device::useMemoryCapture(true);
    snd_pcm_t* pcm = nullptr;
    // The pointers for the card and device numbers may be null.
    ASSERT_EQ(snd_pcm_open_preferred(&pcm, nullptr, nullptr, SND_PCM_OPEN_PLAYBACK), 0);
    snd_pcm_channel_info_t info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_EQ(snd_pcm_channel_info(pcm, &info), 0);
    EXPECT_EQ(info.min_fragment_size, 4096);
    EXPECT_EQ(info.max_voices, 2);

    // An open channel isn't usable yet: until parameters are accepted it reports NOTREADY, and a
    // write gives -EBADFD.
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_NOTREADY);
    const std::vector<std::uint8_t> data = Pattern(4096, 1);
    EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), -EBADFD);

    // The rows run on one channel, and each accepted row replaces the setup before it. The row of
    // 4098 must stay last, because the checks after the loop read back its result.
    const struct
    {
        int rate;
        int voices;
        int format;
        int fragment;
        int result;
    } cases[] = {
        {48000, 2, SND_PCM_SFMT_S16_LE, 4096, 0},       {22050, 1, SND_PCM_SFMT_S16_LE, 4096, 0},
        {48000, 3, SND_PCM_SFMT_S16_LE, 4096, -EINVAL}, {48000, 2, 1, 4096, -EINVAL},
        {96000, 2, SND_PCM_SFMT_S16_LE, 4096, -EINVAL}, {48000, 2, SND_PCM_SFMT_S16_LE, 0, -EINVAL},
        {48000, 2, SND_PCM_SFMT_S16_LE, 4098, 0},
    };
    for (const auto& c : cases)
    {
        snd_pcm_channel_params_t params = Params(c.rate, c.voices, c.fragment);
        params.format.format = c.format;
        EXPECT_EQ(snd_pcm_channel_params(pcm, &params), c.result) << c.rate << " " << c.voices;
    }
    // The last accepted fragment size is cut to whole frames.
    snd_pcm_channel_setup_t setup;
    std::memset(&setup, 0, sizeof(setup));
    // 4098 bytes hold 1024 whole frames of 4 bytes with 2 bytes left over, so the channel uses
    // 1024 * 4 = 4096. The accepted parameters alone make the channel READY; it hasn't been
    // prepared.
    ASSERT_EQ(snd_pcm_channel_setup(pcm, &setup), 0);
    EXPECT_EQ(setup.buf.block.frag_size, 4096);
    EXPECT_EQ(setup.format.rate, 48000);
    EXPECT_EQ(setup.format.voices, 2);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_READY);
    EXPECT_EQ(snd_pcm_close(pcm), 0);
    EXPECT_EQ(device::openChannels(), 0);
}

TEST_F(PcmStandIn, AWriteWaitsWhileTwoFragmentsAreQueued)
{
    device::useMemoryCapture(true);
    snd_pcm_t* pcm = OpenChannel();
    ASSERT_NE(pcm, nullptr);
    const std::vector<std::uint8_t> a = Pattern(4096, 1);
    const std::vector<std::uint8_t> b = Pattern(4096, 2);
    const std::vector<std::uint8_t> c = Pattern(4096, 3);
    // Two fragments of 4096 bytes fill the queue to 8192. Both writes return at once, although
    // nothing has been released.
    EXPECT_EQ(snd_pcm_write(pcm, a.data(), 4096), 4096);
    EXPECT_EQ(snd_pcm_write(pcm, b.data(), 4096), 4096);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_RUNNING);
    EXPECT_EQ(device::queuedBytes(), 8192);

    // The third write blocks, so it needs a thread of its own. A slow machine can't fail the 5 ms
    // check, because a blocked write stays blocked. Keep to EXPECT until the release: an ASSERT
    // that returned early would leave the future's destructor waiting for a write that is still
    // blocked.
    auto third = std::async(std::launch::async, [&] { return snd_pcm_write(pcm, c.data(), 4096); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(5)), std::future_status::timeout);
    // The waiting fragment isn't captured until there is room for it.
    EXPECT_EQ(device::captured().size(), 8192u);
    // One fragment leaves the queue and the waiting one takes its place: 8192 - 4096 + 4096 =
    // 8192.
    device::release(1);
    EXPECT_EQ(third.get(), 4096);
    EXPECT_EQ(device::queuedBytes(), 8192);

    std::vector<std::uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(device::captured(), expected);
    EXPECT_EQ(device::writeSizes(), (std::vector<int>{4096, 4096, 4096}));

    // Released credits wait for fragments that are not queued yet.
    device::release(5);
    // Two of the five credits take the fragments in the queue, and three are left. They take the
    // next three writes as they come, so the queue is still empty after the loop.
    EXPECT_EQ(device::queuedBytes(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(snd_pcm_write(pcm, a.data(), 4096), 4096);
    EXPECT_EQ(device::queuedBytes(), 0);

    // Pausing keeps the queue; resuming goes on.
    EXPECT_EQ(snd_pcm_playback_pause(pcm), 0);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_PAUSED);
    // A pause is refused while already paused, and a resume while running. The refused call leaves
    // the state as it was.
    EXPECT_EQ(snd_pcm_playback_pause(pcm), -EBADFD);
    EXPECT_EQ(snd_pcm_playback_resume(pcm), 0);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_RUNNING);
    EXPECT_EQ(snd_pcm_playback_resume(pcm), -EBADFD);
    // The queue is empty by now, so the drain has nothing to wait for. A fragment left in it would
    // need a release first.
    EXPECT_EQ(snd_pcm_plugin_playback_drain(pcm), 0);
    EXPECT_EQ(snd_pcm_close(pcm), 0);
}

TEST_F(PcmStandIn, InjectedFailuresUnderrunUntilTheChannelIsPreparedAgain)
{
    device::useMemoryCapture(false);
    // An injected failure is used up by the next call of its kind: this open returns -ENODEV,
    // leaves pcm null and counts no channel, and the open after it works.
    device::failNext(device::Call::Open, -ENODEV);
    snd_pcm_t* pcm = nullptr;
    EXPECT_EQ(snd_pcm_open_preferred(&pcm, nullptr, nullptr, SND_PCM_OPEN_PLAYBACK), -ENODEV);
    EXPECT_EQ(pcm, nullptr);
    EXPECT_EQ(device::openChannels(), 0);

    pcm = OpenChannel();
    ASSERT_NE(pcm, nullptr);
    const std::vector<std::uint8_t> data = Pattern(4096, 9);
    // A short write: 1000 bytes reach the device, then it under-runs.
    device::failNext(device::Call::Write, 1000);
    // A positive value injected into a write is the number of bytes taken before the under-run.
    // From then on both kinds of write give -EPIPE until the channel is prepared.
    EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), 1000);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_UNDERRUN);
    EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), -EPIPE);
    EXPECT_EQ(snd_pcm_plugin_write(pcm, data.data() + 1000, 3096), -EPIPE);
    EXPECT_EQ(snd_pcm_channel_prepare(pcm, SND_PCM_CHANNEL_PLAYBACK), 0);
    // 1000 + 3096 = 4096 bytes, so the capture equals the whole pattern just when the refused
    // writes stored nothing and the first 1000 bytes survived the prepare.
    EXPECT_EQ(snd_pcm_plugin_write(pcm, data.data() + 1000, 3096), 3096);
    EXPECT_EQ(device::captured(), data);

    // Plain and plugin writes are separate kinds of call for the injection. A negative value takes
    // no bytes, so the capture stays at 4096, but it under-runs the channel all the same.
    device::failNext(device::Call::PluginWrite, -EIO);
    EXPECT_EQ(snd_pcm_plugin_write(pcm, data.data(), 4096), -EIO);
    EXPECT_EQ(Status(pcm), SND_PCM_STATUS_UNDERRUN);
    EXPECT_EQ(device::captured().size(), 4096u);

    snd_pcm_channel_status_t status;
    std::memset(&status, 0, sizeof(status));
    status.channel = SND_PCM_CHANNEL_PLAYBACK;
    ASSERT_EQ(snd_pcm_channel_status(pcm, &status), 0);
    // The short write and the failed plugin write make two. Writes refused with -EPIPE don't add
    // to the count, and preparing the channel doesn't clear it.
    EXPECT_EQ(status.underrun, 2);
    device::failNext(device::Call::Status, -EIO);
    EXPECT_EQ(snd_pcm_channel_status(pcm, &status), -EIO);
    // Two calls came through Status() and two were made directly; the one that was made to fail
    // counts as well.
    EXPECT_EQ(device::calls(device::Call::Status), 4);
    EXPECT_EQ(snd_pcm_close(pcm), 0);
}

TEST_F(PcmStandIn, TheWavOutputWritesAPlayableFileOfEverythingTaken)
{
    char folder[] = "/tmp/tarn-qsa-XXXXXX";
    // mkdtemp writes the folder's real name over the X characters, so folder must be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/mix.wav";
    {
        // The variables must be in place before the channel is opened, since the open chooses the
        // output. The block puts the old values back before the next case sets its own.
        Environment environment("wav", path.c_str(), nullptr);
        ::testing::internal::CaptureStderr();
        snd_pcm_t* pcm = OpenChannel(48000, 2);
        // The captured text is taken before the ASSERT, which could leave the test. A capture left
        // open would make the next CaptureStderr stop the program, as googletest allows one at a
        // time.
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(pcm, nullptr);
        EXPECT_NE(said.find("writing the mix to the WAV file " + path), std::string::npos) << said;
        std::vector<std::uint8_t> all;
        for (int i = 0; i < 3; ++i)
        {
            const std::vector<std::uint8_t> data = Pattern(4096, i);
            ASSERT_EQ(snd_pcm_write(pcm, data.data(), 4096), 4096);
            all.insert(all.end(), data.begin(), data.end());
        }
        // The file is read back after the drain and the close, when the bytes are written and the
        // sizes in its header are final.
        EXPECT_EQ(snd_pcm_plugin_playback_drain(pcm), 0);
        EXPECT_EQ(snd_pcm_close(pcm), 0);

        const std::vector<std::uint8_t> file = ReadFile(path);
        // The header takes 44 bytes, so three fragments make a file of 44 + 12288 = 12332 bytes.
        // This is an ASSERT because the checks below index into the header.
        ASSERT_EQ(file.size(), 44u + all.size());
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        // The RIFF size leaves out its own 8-byte header: 12332 - 8 = 12324, which is 36 + 12288.
        EXPECT_EQ(Le32(file, 4), 36u + all.size());
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(Le32(file, 16), 16u);
        EXPECT_EQ(Le16(file, 20), 1u);
        EXPECT_EQ(Le16(file, 22), 2u);
        EXPECT_EQ(Le32(file, 24), 48000u);
        // Bytes per second: 48000 frames of 2 voices with 2 bytes each. The next two fields are
        // the 4 bytes of a frame and the 16 bits of a sample.
        EXPECT_EQ(Le32(file, 28), 192000u);
        EXPECT_EQ(Le16(file, 32), 4u);
        EXPECT_EQ(Le16(file, 34), 16u);
        EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
        EXPECT_EQ(Le32(file, 40), all.size());
        EXPECT_TRUE(std::equal(all.begin(), all.end(), file.begin() + 44));
    }
    {
        // A file that cannot be created: "wav" fails, "auto" falls back to discarding.
        const std::string nowhere = std::string(folder) + "/missing/mix.wav";
        Environment wav("wav", nowhere.c_str(), nullptr);
        snd_pcm_t* pcm = nullptr;
        ::testing::internal::CaptureStderr();
        // The failure comes from the open itself, so a caller learns of it before it writes any
        // sound.
        EXPECT_EQ(snd_pcm_open_preferred(&pcm, nullptr, nullptr, SND_PCM_OPEN_PLAYBACK), -ENODEV);
        ::testing::internal::GetCapturedStderr();
    }
    std::remove(path.c_str());
    // rmdir removes just an empty folder, so the file has to go first.
    rmdir(folder);
}

TEST_F(PcmStandIn, WithoutADeviceTheDefaultRunWritesAWavFileOrDiscardsAndSaysWhich)
{
    char folder[] = "/tmp/tarn-qsa-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/auto.wav";
    // "discard" wins over a WAV path that is set as well. A word that isn't known is reported, yet
    // the channel still opens and takes the write.
    const struct
    {
        const char* output;
        const char* wav;
        const char* said;
    } cases[] = {
        {nullptr, nullptr, "no sound device; the mix is discarded"},
        {"auto", path.c_str(), "writing the mix to the WAV file"},
        {"discard", path.c_str(), "no sound device; the mix is discarded"},
        {"loud", nullptr, "unknown TARN_SOUND_OUTPUT \"loud\""},
    };
    for (const auto& c : cases)
    {
        // The ALSA device named here doesn't exist, so the result is the same on a machine with a
        // sound card as on one without.
        Environment environment(c.output, c.wav, "tarn_no_such_device");
        ::testing::internal::CaptureStderr();
        snd_pcm_t* pcm = OpenChannel();
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(pcm, nullptr) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        const std::vector<std::uint8_t> data = Pattern(4096, 5);
        // Each output reports the whole fragment as taken, even when the bytes are thrown away, so
        // the caller goes on as it would with a real device.
        EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), 4096);
        EXPECT_EQ(snd_pcm_close(pcm), 0);
        // Just the memory capture fills captured(); a run that writes a file or discards the mix
        // leaves it empty.
        EXPECT_TRUE(device::captured().empty());
    }
    // Asking for ALSA alone when its device does not open fails the open.
    {
        Environment environment("alsa", nullptr, "tarn_no_such_device");
        snd_pcm_t* pcm = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(snd_pcm_open_preferred(&pcm, nullptr, nullptr, SND_PCM_OPEN_PLAYBACK), -ENODEV);
        // Taking the text inside the check also ends the capture, whether or not the check passes.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("does not open"), std::string::npos);
    }
    std::remove(path.c_str());
    rmdir(folder);
}

// libasound's "null" device exists without a sound card: the ALSA output is set up and written
// through for real.
TEST_F(PcmStandIn, TheAlsaOutputPlaysThroughLibasound)
{
    Environment environment("alsa", nullptr, "null");
    ::testing::internal::CaptureStderr();
    snd_pcm_t* pcm = OpenChannel();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(pcm, nullptr) << said;
    // The name in the message is the one from TARN_ALSA_DEVICE, which shows that the variable
    // reached the open.
    EXPECT_NE(said.find("ALSA device \"null\""), std::string::npos) << said;
    const std::vector<std::uint8_t> data = Pattern(4096, 3);
    // Four fragments are twice what Params lets queue, so the later writes get through because
    // libasound takes the data; no test call releases anything here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), 4096);
    EXPECT_EQ(snd_pcm_playback_pause(pcm), 0);
    EXPECT_EQ(snd_pcm_playback_resume(pcm), 0);
    // One more write after the resume shows that the stream still takes data and wasn't just
    // reported as running.
    EXPECT_EQ(snd_pcm_write(pcm, data.data(), 4096), 4096);
    EXPECT_EQ(snd_pcm_plugin_playback_drain(pcm), 0);
    EXPECT_EQ(snd_pcm_close(pcm), 0);
}
