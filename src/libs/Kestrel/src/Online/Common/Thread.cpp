#include "src/libs/Kestrel/src/Online/Common/Thread.h"

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

Thread::~Thread()
{
    // A thread must not outlive the object whose Kernel it runs. A derived class stops its
    // thread in its own destructor; this is the last resort for one that did not.
    if (m_started)
    {
        m_stop = true;
        pthread_join(m_thread, nullptr);
    }
}

int Thread::Start()
{
    if (m_started || Prepare() < 0)
        return -1;
    m_stop = false;
    m_running = true;
    if (pthread_create(&m_thread, nullptr, &Thread::threadfun, this) != 0)
    {
        m_running = false;
        m_stop = true;
        return -1;
    }
    m_started = true;
    return 0;
}

void* Thread::threadfun(void* object)
{
    auto* thread = static_cast<Thread*>(object);
    thread->Run();
    thread->m_running = false;
    return reinterpret_cast<void*>(1);
}

void Thread::Run()
{
    _KS_DEBUG_OUT("PthredSelf: %d\n", static_cast<int>(pthread_self() & 0x7FFFFFFF));
    while (!m_stop)
        Kernel();
}

int Thread::IsCurrectThreadRunning() const { return !m_stop && m_running ? 1 : 0; }

int Thread::Stop()
{
    const bool started = m_started;
    m_stop = true;
    int result = 0;
    if (started)
    {
        result = pthread_join(m_thread, nullptr) == 0 ? 0 : -1;
        m_started = false;
    }
    Finish();
    return result;
}
