// The paced outputs of the PCM stand-in: the memory capture of tests, the WAV file and the one
// that discards.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/qsa/QsaInternal.h"

namespace platform
{
namespace qsa
{
namespace detail
{

Control& control()
{
    static Control instance;
    return instance;
}

void log(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "platform: %s\n", line);
}

// --- Pacer -------------------------------------------------------------------------------------

Pacer::Pacer()
{
    Control& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.pacers.push_back(this);
}

// Takes the control's lock, so an output with a pacer must not be destroyed by a thread that holds
// that lock; it would block on itself.
Pacer::~Pacer()
{
    Control& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.pacers.erase(std::remove(c.pacers.begin(), c.pacers.end(), this), c.pacers.end());
}

// The time of a fragment follows from the byte rate: 4096 bytes at 48000 Hz stereo, or 192000
// bytes per second, last 21333333 ns. Without a positive byte rate the former time stays, which
// avoids a division by zero.
void Pacer::configure(int fragmentBytes, int rate, int voices)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    m_fragmentBytes = fragmentBytes > 0 ? fragmentBytes : 4096;
    const std::int64_t bytesPerSecond = static_cast<std::int64_t>(rate) * voices * 2;
    if (bytesPerSecond > 0)
        m_fragmentTime = std::chrono::nanoseconds(m_fragmentBytes * 1000000000LL / bytesPerSecond);
    m_queued = 0;
}

// Removes from the queue what has played by `now`. When gated, one credit pays for one fragment
// and the clock has no say; otherwise each passed deadline does. A last part costs as much as a
// whole fragment: 6000 queued bytes with 4096-byte fragments take two steps, 4096 and then 1904.
void Pacer::consumeLocked(std::chrono::steady_clock::time_point now)
{
    Control& c = control();
    if (c.gated)
    {
        while (m_queued > 0 && c.credits > 0)
        {
            m_queued -= std::min(m_queued, m_fragmentBytes);
            --c.credits;
        }
        return;
    }
    if (m_paused)
        return;
    while (m_queued > 0 && now >= m_nextPlayed)
    {
        m_queued -= std::min(m_queued, m_fragmentBytes);
        // The deadline moves by one fragment and is not set from `now`, so a late call catches up
        // without drift. With 8192 bytes queued at time 0 and a call at 25 ms, one fragment goes
        // and the next is due at about 42.7 ms.
        m_nextPlayed += m_fragmentTime;
    }
}

void Pacer::enqueue(int size)
{
    Control& c = control();
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        consumeLocked(now);
        // The limit is tested before `size` is added, so a single write larger than two fragments
        // still goes in. With 4096-byte fragments, two such writes pass at once and the third
        // waits until the first has played.
        if (m_queued < 2 * m_fragmentBytes)
            break;
        // Time frees no room here, so the wait has no deadline and depends on a notify from
        // whoever releases credits or resumes.
        if (c.gated || m_paused)
            c.changed.wait(lock);
        else
            c.changed.wait_until(lock, m_nextPlayed);
    }
    // After an empty spell the old deadline lies in the past and would let the new fragment play
    // at once, so the clock starts again.
    if (m_queued == 0)
        m_nextPlayed = std::chrono::steady_clock::now() + m_fragmentTime;
    m_queued += size;
    c.changed.notify_all();
}

void Pacer::pause(bool paused)
{
    Control& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    const auto now = std::chrono::steady_clock::now();
    // Settles what played up to now under the old state; once `m_paused` is set, the clock no
    // longer takes fragments off the queue.
    consumeLocked(now);
    if (paused == m_paused)
        return;
    m_paused = paused;
    // The fragment that was playing resumes where it stopped.
    if (!paused)
        m_nextPlayed = now + m_fragmentTime;
    c.changed.notify_all();
}

void Pacer::drain()
{
    Control& c = control();
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;)
    {
        consumeLocked(std::chrono::steady_clock::now());
        if (m_queued == 0)
            break;
        if (c.gated || m_paused)
        {
            // Nothing would ever play it: the queue is given up.
            m_queued = 0;
            break;
        }
        c.changed.wait_until(lock, m_nextPlayed);
    }
    c.changed.notify_all();
}

void Pacer::reset()
{
    Control& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    m_queued = 0;
    c.changed.notify_all();
}

int Pacer::queued()
{
    Control& c = control();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Nothing runs in the background, so fragments that are due are taken off before the count is
    // read.
    consumeLocked(std::chrono::steady_clock::now());
    return static_cast<int>(m_queued);
}

// --- SinkOutput --------------------------------------------------------------------------------

bool SinkOutput::configure(int rate, int voices, int fragmentBytes)
{
    if (!start(rate, voices))
        return false;
    m_pacer.configure(fragmentBytes, rate, voices);
    return true;
}

bool SinkOutput::prepare()
{
    m_pacer.reset();
    return true;
}

int SinkOutput::write(const std::uint8_t* data, int size)
{
    if (size <= 0)
        return 0;
    // The wait comes first, so the bytes reach the sink once the queue has room. enqueue() has
    // released the control's lock by then, which MemoryOutput::consume() takes again itself.
    m_pacer.enqueue(size);
    consume(data, size);
    return size;
}

bool SinkOutput::pause(bool paused)
{
    m_pacer.pause(paused);
    return true;
}

void SinkOutput::drain() { m_pacer.drain(); }

int SinkOutput::queuedBytes() { return m_pacer.queued(); }

namespace
{

class MemoryOutput : public SinkOutput
{
protected:
    bool start(int, int) override { return true; }
    void consume(const std::uint8_t* data, int size) override
    {
        Control& c = control();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.captured.insert(c.captured.end(), data, data + size);
        c.writeSizes.push_back(size);
        c.changed.notify_all();
    }
};

class DiscardOutput : public SinkOutput
{
protected:
    bool start(int, int) override { return true; }
    void consume(const std::uint8_t*, int) override {}
};

// A RIFF WAVE file of 16-bit PCM; the sizes in its header are brought up to date at every drain
// and when the channel closes.
class WavOutput : public SinkOutput
{
public:
    explicit WavOutput(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
    ~WavOutput() override
    {
        // The sizes go in before the file closes; otherwise samples written since the last drain
        // would be missing from the header's count.
        finish();
        std::fclose(m_file);
    }

    void drain() override
    {
        SinkOutput::drain();
        finish();
    }

protected:
    bool start(int rate, int voices) override
    {
        // One file has one header, so a second configuration passes when it repeats the rate and
        // voices, and the data goes on after what is there. Another format is refused, which
        // snd_pcm_channel_params() reports as -EIO.
        if (m_started)
            return m_rate == rate && m_voices == voices;
        m_rate = rate;
        m_voices = voices;
        m_started = true;
        std::uint8_t header[44] = {};
        fillHeader(header);
        return std::fwrite(header, 1, sizeof(header), m_file) == sizeof(header);
    }

    void consume(const std::uint8_t* data, int size) override
    {
        // The sizes of the format are 32-bit: past 4 GiB the file keeps what it has.
        const std::uint64_t room = kMaxData - m_dataBytes;
        // `m_dataBytes` grows by `taken` alone, so it stays at or below kMaxData and the
        // subtraction above cannot wrap.
        const std::uint64_t taken = std::min<std::uint64_t>(room, static_cast<std::uint64_t>(size));
        if (taken < static_cast<std::uint64_t>(size) && !m_full)
        {
            m_full = true;
            log("sound output: WAV file %s is full; the rest of the mix is dropped", m_path.c_str());
        }
        if (taken > 0 && std::fwrite(data, 1, taken, m_file) == taken)
            m_dataBytes += taken;
    }

private:
    // The RIFF size field holds 36 plus the data bytes, so the data limit is 36 below the largest
    // 32-bit value.
    static constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - 36;

    // Writes the low byte first whatever the machine's own order: 48000 (0xBB80) becomes 80 BB 00
    // 00.
    static void put32(std::uint8_t* at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    static void put16(std::uint8_t* at, std::uint16_t value)
    {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }

    // 48000 Hz stereo gives 192000 bytes per second and 4 bytes per frame; with no data yet the
    // two sizes are 36 and 0.
    void fillHeader(std::uint8_t* header) const
    {
        std::memcpy(header, "RIFF", 4);
        put32(header + 4, static_cast<std::uint32_t>(36 + m_dataBytes));
        std::memcpy(header + 8, "WAVE", 4);
        std::memcpy(header + 12, "fmt ", 4);
        put32(header + 16, 16);
        put16(header + 20, 1);
        put16(header + 22, static_cast<std::uint16_t>(m_voices));
        put32(header + 24, static_cast<std::uint32_t>(m_rate));
        put32(header + 28, static_cast<std::uint32_t>(m_rate * m_voices * 2));
        put16(header + 32, static_cast<std::uint16_t>(m_voices * 2));
        put16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        put32(header + 40, static_cast<std::uint32_t>(m_dataBytes));
    }

    void finish()
    {
        if (!m_started)
            return;
        std::uint8_t header[44];
        fillHeader(header);
        // The old end is restored after the header is rewritten, because a drained channel can go
        // on writing and would otherwise overwrite samples.
        const long end = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof(header), m_file);
        std::fseek(m_file, end, SEEK_SET);
        std::fflush(m_file);
    }

    std::FILE* m_file;
    std::string m_path;
    bool m_started = false;
    bool m_full = false;
    int m_rate = 0;
    int m_voices = 0;
    std::uint64_t m_dataBytes = 0;
};

} // namespace

std::unique_ptr<Output> makeMemoryOutput() { return std::make_unique<MemoryOutput>(); }

std::unique_ptr<Output> makeDiscardOutput() { return std::make_unique<DiscardOutput>(); }

std::unique_ptr<Output> makeWavOutput(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    return std::make_unique<WavOutput>(file, path);
}

} // namespace detail
} // namespace qsa
} // namespace platform
