#pragma once
// One playing instance of a data source. What is here so far is its identity (a Handlable), the
// requested and current states with the play/pause/stop fade, and what the priority banks read
// and write: the priority, the bank and the in-bank flag. Its cursor, buffers, driver source and
// update come with the rest of the internal engine.

#include <atomic>
#include <cstdint>

#include "src/libs/tamber/src/Fader.h"
#include "src/libs/tamber/src/Handlable.h"

namespace tamber
{

// Emitter states, requested and current.
enum : std::int32_t
{
    TAMBER_EMITTER_ERROR = -1,
    TAMBER_EMITTER_NOT_STARTED = 0,
    TAMBER_EMITTER_PLAYING = 1,
    TAMBER_EMITTER_PAUSED = 2,
    TAMBER_EMITTER_STOPPED = 3
};

class EmitterObj : public Handlable
{
public:
    EmitterObj() = default;
    // The priority given at creation and the data source's priority bank.
    EmitterObj(std::int32_t priority, std::uint32_t bank) : m_priority(priority), m_bank(bank) {}
    ~EmitterObj() override = default;

    // Plain fields: written by the engine's play, stop and priority operations and by the bank
    // manager without the emitter lock.
    std::int32_t GetPriority() const { return m_priority.load(std::memory_order_relaxed); }
    void SetPriority(std::int32_t priority) { m_priority.store(priority, std::memory_order_relaxed); }
    std::uint32_t GetBank() const { return m_bank; }
    bool IsInBank() const { return m_inBank.load(std::memory_order_relaxed); }
    void SetInBank(bool inBank) { m_inBank.store(inBank, std::memory_order_relaxed); }

    // Under the emitter lock.
    // Asks for a stop: the state fade runs toward 0 over `fadeSeconds` when the emitter is playing.
    void Stop(float fadeSeconds);
    // The current state is playing or playing is requested.
    bool IsPlaying();
    // Sets the requested state.
    void SetState(std::int32_t state);
    // The current state.
    std::int32_t GetState();
    std::int32_t GetRequestedState();

protected:
    std::atomic<std::int32_t> m_priority{0};
    std::uint32_t m_bank = 0;
    std::atomic<bool> m_inBank{false};
    Fader m_stateFade;
    std::int32_t m_currentState = TAMBER_EMITTER_NOT_STARTED;
    std::int32_t m_requestedState = TAMBER_EMITTER_NOT_STARTED;
};

} // namespace tamber
