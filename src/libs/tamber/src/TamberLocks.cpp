/*
 * Thin wrappers over pthread mutexes, and a reader/writer gate built from two counters, a mutex
 * and a condition variable. The mutex guards the counters just while they are tested or changed,
 * not for the time access is held. Waiting gives it up, so that a release can get in.
 */
#include "src/libs/tamber/src/TamberLocks.h"

namespace tamber
{

Mutex::Mutex() { pthread_mutex_init(&m_mutex, nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Lock() { pthread_mutex_lock(&m_mutex); }

void Mutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

bool Mutex::TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

AccessController::AccessController() { pthread_cond_init(&m_changed, nullptr); }

AccessController::~AccessController() { pthread_cond_destroy(&m_changed); }

void AccessController::GetReadAccess()
{
    m_lock.Lock();
    // Tested in a loop, since a wait can end spuriously or another thread may have got in first.
    while (m_writers != 0)
        pthread_cond_wait(&m_changed, &m_lock.m_mutex);
    ++m_readers;
    m_lock.Unlock();
}

void AccessController::ReleaseReadAccess()
{
    m_lock.Lock();
    // An unbalanced release must not leave a negative count behind, which would shut writers
    // out for good.
    if (m_readers > 0)
        --m_readers;
    // Readers never wait for readers, so waking is needed just when the last one leaves.
    if (m_readers == 0)
        pthread_cond_broadcast(&m_changed);
    m_lock.Unlock();
}

void AccessController::GetWriteAccess()
{
    m_lock.Lock();
    while (m_writers != 0 || m_readers != 0)
        pthread_cond_wait(&m_changed, &m_lock.m_mutex);
    m_writers = 1;
    m_lock.Unlock();
}

void AccessController::ReleaseWriteAccess()
{
    m_lock.Lock();
    if (m_writers > 0)
        --m_writers;
    pthread_cond_broadcast(&m_changed);
    m_lock.Unlock();
}

} // namespace tamber
