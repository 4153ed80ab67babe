/*
 * Ends counted objects and tells their weak pointers. An object holds one count on its proxy and
 * marks it dead before giving that count back, so the weak pointers still sharing it can see the
 * death.
 */
#include "src/libs/reel/src/base/smart_ptr.h"

#include <new>

namespace reel {

void weak_proxy::release() { delete_internal(this); }

ref_counted::~ref_counted()
{
    if (m_weak_proxy)
    {
        m_weak_proxy->notify_object_died();
        m_weak_proxy->drop_ref();
        m_weak_proxy = nullptr;
    }
}

void ref_counted::destroy() const
{
    // The block begins at the most-derived object, which need not be this base.
    void* block = dynamic_cast<void*>(const_cast<ref_counted*>(this));
    // Virtual, so the most-derived destructor runs; the block address had to be taken while the
    // object was whole.
    this->~ref_counted();
    free_internal(block, 0);
}

weak_proxy* ref_counted::get_weak_proxy() const
{
    if (!m_weak_proxy)
    {
        m_weak_proxy = new (swf::MEMHINT_DEFAULT) weak_proxy;
        if (m_weak_proxy)
            m_weak_proxy->add_ref();
    }
    return m_weak_proxy;
}

void ref_counted::detach_weak_proxy() const
{
    if (!m_weak_proxy)
        return;
    m_weak_proxy->notify_object_died();
    m_weak_proxy->drop_ref();
    m_weak_proxy = nullptr;
}

} // namespace reel
