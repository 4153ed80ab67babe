#pragma once
// What the PCM stand-in's files share; not for the game's code.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qsa/QsaOutput.h"
#include "platform/qsa/asoundlib.h"
#include "platform/qsa/testing.h"

namespace platform
{
namespace qsa
{
namespace detail
{

// State shared by every channel and the test API, guarded by `mutex`.
struct Control
{
    std::mutex mutex;
    std::condition_variable changed;

    bool memoryCapture = false;
    bool gated = false;
    std::int64_t credits = 0;

    // One-shot failures by call; `armed` tells which are set.
    bool armed[static_cast<int>(testing::Call::Count)] = {};
    int failure[static_cast<int>(testing::Call::Count)] = {};
    int counts[static_cast<int>(testing::Call::Count)] = {};

    std::vector<std::uint8_t> captured;
    std::vector<int> writeSizes;
    snd_pcm_channel_params_t lastParams{};
    int openChannels = 0;
    // The pacers of open sink channels, so that the test API can read their queues.
    std::vector<class Pacer*> pacers;
};

Control& control();

// Plays queued fragments like a device: at the fragment rate, or, while the test gate is shut,
// one per released credit. Uses the control's lock and condition.
class Pacer
{
public:
    Pacer();
    ~Pacer();
    void configure(int fragmentBytes, int rate, int voices);
    // Waits until fewer than two fragments are queued, then queues `size` bytes.
    void enqueue(int size);
    void pause(bool paused);
    // Waits until the queue is empty (a shut gate empties it at once).
    void drain();
    void reset();
    int queued();
    std::int64_t queuedLocked() const { return m_queued; }

    // The control's lock is held.
    void consumeLocked(std::chrono::steady_clock::time_point now);

private:
    std::int64_t m_queued = 0;
    std::int64_t m_fragmentBytes = 4096;
    std::chrono::nanoseconds m_fragmentTime{21333333};
    std::chrono::steady_clock::time_point m_nextPlayed{};
    bool m_paused = false;
};

// A paced output that hands every byte it takes to `consume`.
class SinkOutput : public Output
{
public:
    bool configure(int rate, int voices, int fragmentBytes) override;
    bool prepare() override;
    int write(const std::uint8_t* data, int size) override;
    bool pause(bool paused) override;
    void drain() override;
    int queuedBytes() override;

protected:
    virtual bool start(int rate, int voices) = 0;
    virtual void consume(const std::uint8_t* data, int size) = 0;
    Pacer m_pacer;
};

} // namespace detail
} // namespace qsa
} // namespace platform
