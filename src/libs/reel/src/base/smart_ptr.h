#pragma once
// Intrusive reference counting of the player's shared objects, with weak pointers for back
// references. A counted object is made with the player's operator new, starts at count 0, and
// dies on the drop_ref that brings it back to 0. Weak pointers share a small liveness record,
// the weak proxy, which outlives the object until the last weak pointer lets it go.

#include "src/libs/reel/src/base/memory.h"

namespace reel {

class weak_proxy
{
public:
    weak_proxy() : m_ref_count(0), m_alive(true) {}

    void add_ref() { ++m_ref_count; }
    // Frees the proxy at zero.
    void drop_ref()
    {
        if (--m_ref_count <= 0)
            release();
    }
    bool is_alive() const { return m_alive; }
    void notify_object_died() { m_alive = false; }
    int get_ref_count() const { return m_ref_count; }

private:
    void release();

    int m_ref_count;
    bool m_alive;
};

class ref_counted
{
public:
    ref_counted() : m_ref_count(0), m_weak_proxy(nullptr) {}
    virtual ~ref_counted();

    void add_ref() const { ++m_ref_count; }
    // At zero the object is destroyed and its block goes back to the allocator. Only the drop
    // that brings the count back to 0 destroys: a drop too many leaves the count negative
    // instead of destroying the object a second time. The test stays in line: counts are
    // dropped everywhere and mostly stay above 0.
    void drop_ref() const
    {
        if (--m_ref_count == 0)
            destroy();
    }
    int get_ref_count() const { return m_ref_count; }

    // Created on first use (null when there is no memory for it).
    weak_proxy* get_weak_proxy() const;
    // Every weak pointer made so far reads the object as gone from now on, although it lives.
    void detach_weak_proxy() const;

private:
    void destroy() const;

    ref_counted(const ref_counted&) = delete;
    ref_counted& operator=(const ref_counted&) = delete;

    mutable int m_ref_count;
    mutable weak_proxy* m_weak_proxy;
};

template<class T>
class smart_ptr
{
public:
    smart_ptr() : m_ptr(nullptr) {}
    smart_ptr(T* ptr) : m_ptr(ptr)
    {
        if (m_ptr)
            m_ptr->add_ref();
    }
    smart_ptr(const smart_ptr& other) : smart_ptr(other.m_ptr) {}
    template<class U>
    smart_ptr(const smart_ptr<U>& other) : smart_ptr(other.get_ptr()) {}
    ~smart_ptr()
    {
        if (m_ptr)
            m_ptr->drop_ref();
    }

    smart_ptr& operator=(const smart_ptr& other)
    {
        set_ref(other.m_ptr);
        return *this;
    }
    smart_ptr& operator=(T* ptr)
    {
        set_ref(ptr);
        return *this;
    }
    void set_ref(T* ptr)
    {
        if (ptr == m_ptr)
            return;
        // The new object is counted first, so that dropping the old one cannot destroy it.
        if (ptr)
            ptr->add_ref();
        T* old = m_ptr;
        m_ptr = ptr;
        if (old)
            old->drop_ref();
    }

    T* get_ptr() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }
    bool operator==(const T* ptr) const { return m_ptr == ptr; }
    bool operator==(const smart_ptr& other) const { return m_ptr == other.m_ptr; }

private:
    T* m_ptr;
};

// The holder of a weak proxy's own count.
typedef smart_ptr<weak_proxy> smart_ptr_proxy;

template<class T>
class weak_ptr
{
public:
    weak_ptr() : m_ptr(nullptr) {}
    weak_ptr(T* ptr) : m_ptr(nullptr) { operator=(ptr); }
    weak_ptr(const weak_ptr& other) = default;
    weak_ptr& operator=(const weak_ptr& other) = default;

    // Null resets the pointer.
    weak_ptr& operator=(T* ptr)
    {
        m_ptr = ptr;
        m_proxy.set_ref(ptr ? ptr->get_weak_proxy() : nullptr);
        // Without a proxy the object cannot be watched: the pointer stays empty.
        if (!m_proxy.get_ptr())
            m_ptr = nullptr;
        return *this;
    }
    weak_ptr& operator=(const smart_ptr<T>& ptr) { return operator=(ptr.get_ptr()); }

    // Forgets an object that has died (or whose proxy was detached).
    void check_proxy() const
    {
        if (m_ptr && !m_proxy.get_ptr()->is_alive())
        {
            m_proxy.set_ref(nullptr);
            m_ptr = nullptr;
        }
    }
    T* get_ptr() const
    {
        check_proxy();
        return m_ptr;
    }
    T* operator->() const { return get_ptr(); }
    operator T*() const { return get_ptr(); }
    bool operator==(const T* ptr) const { return get_ptr() == ptr; }

private:
    mutable smart_ptr_proxy m_proxy;
    mutable T* m_ptr;
};

} // namespace reel
