#pragma once
// The tablet's screen presented at 60 Hz, and the game's frame loop leans on that: every frame
// counts at least 10 ms of game time. A swap on an X server often returns at once, so in a
// window the stand-in holds presentations to one per 1/60 s itself. The pacer only decides;
// the caller reads the clock and waits.

#include <cstdint>

namespace platform {

class FramePacer
{
public:
    // 1/60 s, rounded up.
    static constexpr std::int64_t k_periodNs = 16666667;

    // After a presentation that returned at `nowNs` (a monotonic time): the time to wait
    // before the frame may go on, 0 when the frame came on time or late. A frame that waits
    // keeps the 60 Hz beat; a late one starts the beat again from its own time, so that a slow
    // stretch is not followed by a burst of catching up.
    std::int64_t afterPresentation(std::int64_t nowNs)
    {
        if (m_hasPrevious && nowNs < m_next)
        {
            const std::int64_t wait = m_next - nowNs;
            m_next += k_periodNs;
            return wait;
        }
        m_hasPrevious = true;
        m_next = nowNs + k_periodNs;
        return 0;
    }

private:
    bool m_hasPrevious = false;
    std::int64_t m_next = 0;
};

} // namespace platform
