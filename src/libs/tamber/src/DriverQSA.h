#pragma once
// The sound engine's output driver: the software mixer over the preferred PCM playback channel.
// An output thread mixes one device fragment per loop and writes it; the blocking write paces the
// thread at the device's rate, and a short write is repaired by re-preparing the channel.

#include <cstdint>

#include "platform/qsa/asoundlib.h"
#include "src/libs/tamber/src/DriverCallbackInterface.h"
#include "src/libs/tamber/src/DriverCallbackSourceInterface.h"

namespace tamber
{

class TamberThread;

// A voice of the driver: a mixer source that initialises itself on construction.
class DriverQSASource : public DriverCallbackSourceInterface
{
public:
    DriverQSASource(void* format, void* params, std::uint32_t sourceId);
    ~DriverQSASource() override;
    void PrintDebug() override {}
};

class DriverQSA : public DriverCallbackInterface
{
public:
    static constexpr std::int32_t kSampleRate = 48000;
    // Interleaved stereo, signed 16-bit.
    static constexpr std::int32_t kFrameBytes = 4;

    // Opens and starts the device.
    DriverQSA();
    ~DriverQSA() override;

    // Opens the device, primes it with a fragment of silence and starts the output thread; any
    // step that fails leaves the driver closed and not running.
    void Init(void* params) override;
    // Stops the output thread (outside the driver lock, which its callback takes), then drains and
    // closes the device.
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void PrintDebug() override {}
    DriverSourceInterface* CreateDriverSource(void* format, void* params, int priority) override;
    void DestroyDriverSource(DriverSourceInterface* source) override;

    // Mixes and writes one fragment.
    void DoCallback();
    static void UpdateThreaded(void* driver, void* unused);
    // Handles a write that took fewer than `size` bytes: re-prepares an under-run channel and
    // writes the rest of the fragment once.
    void Recover(int written, int size);

    bool IsPaused();
    std::int32_t GetFragmentBytes();

private:
    // Closes the channel and frees the fragment (lock held).
    void CloseDevice();

    snd_pcm_t* m_pcm = nullptr;
    snd_pcm_channel_status_t m_status = {};
    short* m_fragment = nullptr;
    std::int32_t m_fragmentBytes = 0;
    int m_card = -1;
    int m_device = -1;
    bool m_paused = false;
    TamberThread* m_thread = nullptr;
};

} // namespace tamber
