#include "src/libs/tamber/src/EmitterObj.h"

namespace tamber
{

void EmitterObj::Stop(float fadeSeconds)
{
    ScopedLock lock(m_lock);
    if (m_currentState == TAMBER_EMITTER_PLAYING)
    {
        if (m_requestedState == TAMBER_EMITTER_STOPPED)
        {
            // Already stopping: only a shorter fade changes anything.
            if (fadeSeconds < m_stateFade.duration - m_stateFade.elapsed)
                m_stateFade.Restart(0.0f, fadeSeconds);
            return;
        }
        m_requestedState = TAMBER_EMITTER_STOPPED;
        m_stateFade.Restart(0.0f, fadeSeconds);
        return;
    }
    m_requestedState = TAMBER_EMITTER_STOPPED;
    m_stateFade.SetDone();
}

bool EmitterObj::IsPlaying()
{
    ScopedLock lock(m_lock);
    return m_currentState == TAMBER_EMITTER_PLAYING || m_requestedState == TAMBER_EMITTER_PLAYING;
}

void EmitterObj::SetState(std::int32_t state)
{
    ScopedLock lock(m_lock);
    m_requestedState = state;
}

std::int32_t EmitterObj::GetState()
{
    ScopedLock lock(m_lock);
    return m_currentState;
}

std::int32_t EmitterObj::GetRequestedState()
{
    ScopedLock lock(m_lock);
    return m_requestedState;
}

} // namespace tamber
