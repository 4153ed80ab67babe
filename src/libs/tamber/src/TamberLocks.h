#pragma once
// The sound engine's two lock types: a plain mutual-exclusion lock embedded in every object that
// more than one thread touches, and a reader/writer access counter in front of each of the
// internal engine's id-keyed containers.

#include <cstdint>
#include <pthread.h>

namespace tamber
{

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken; never waits.
    bool TryLock();

private:
    friend class AccessController;
    pthread_mutex_t m_mutex;
};

// Holds a Mutex for one scope.
class ScopedLock
{
public:
    explicit ScopedLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ScopedLock() { m_mutex.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex& m_mutex;
};

// Any number of readers, or one writer. Readers are admitted whenever no writer holds access,
// also while a writer waits. Read access is counted (a thread may take it again while it holds
// it); write access is not re-entrant and read access cannot be upgraded.
class AccessController
{
public:
    AccessController();
    ~AccessController();
    AccessController(const AccessController&) = delete;
    AccessController& operator=(const AccessController&) = delete;

    void GetReadAccess();
    void ReleaseReadAccess();
    void GetWriteAccess();
    void ReleaseWriteAccess();

private:
    std::int32_t m_readers = 0;
    std::int32_t m_writers = 0;
    Mutex m_lock;
    // Waiters sleep here instead of polling; every release wakes them to test the rules again.
    pthread_cond_t m_changed;
};

class ScopedReadAccess
{
public:
    explicit ScopedReadAccess(AccessController& controller) : m_controller(controller) { m_controller.GetReadAccess(); }
    ~ScopedReadAccess() { m_controller.ReleaseReadAccess(); }
    ScopedReadAccess(const ScopedReadAccess&) = delete;
    ScopedReadAccess& operator=(const ScopedReadAccess&) = delete;

private:
    AccessController& m_controller;
};

class ScopedWriteAccess
{
public:
    explicit ScopedWriteAccess(AccessController& controller) : m_controller(controller)
    {
        m_controller.GetWriteAccess();
    }
    ~ScopedWriteAccess() { m_controller.ReleaseWriteAccess(); }
    ScopedWriteAccess(const ScopedWriteAccess&) = delete;
    ScopedWriteAccess& operator=(const ScopedWriteAccess&) = delete;

private:
    AccessController& m_controller;
};

} // namespace tamber
