#include "src/libs/reel/src/listener.h"

#include <cstdlib>

#include "src/libs/reel/src/as_object.h"

namespace reel {

listener::~listener() { m_entries.clear(); }

void listener::add(as_object* object)
{
    if (!object)
        return;
    int candidate = -1;
    for (int i = 0; i < m_entries.size(); ++i)
    {
        as_object* member = m_entries[i].get_ptr();
        if (!member)
            candidate = i;
        else if (member == object)
            return;
    }
    if (candidate >= 0)
        m_entries[candidate] = object;
    else
        m_entries.push_back(weak_ptr<as_object>(object));
}

void listener::remove(as_object* object)
{
    for (int i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i].get_ptr() == object && object)
            m_entries[i] = nullptr;
    }
}

int listener::size()
{
    int live = 0;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].get_ptr())
            ++live;
    return live;
}

as_object* listener::operator[](int i)
{
    if (i < 0 || i >= m_entries.size())
        return nullptr;
    int live = 0;
    for (int k = 0; k < m_entries.size(); ++k)
    {
        as_object* member = m_entries[k].get_ptr();
        if (!member)
            continue;
        if (live == i)
            return member;
        ++live;
    }
    return nullptr;
}

as_object* listener::operator[](const zu_stringi& name) { return (*this)[std::atoi(name.c_str())]; }

void listener::advance(float delta)
{
    array<weak_ptr<as_object>> snapshot = m_entries;
    for (int i = 0; i < snapshot.size(); ++i)
    {
        smart_ptr<as_object> member = snapshot[i].get_ptr();
        if (member)
            member->advance(delta);
    }
}

void listener::notify(const event_id& ev)
{
    array<weak_ptr<as_object>> snapshot = m_entries;
    for (int i = 0; i < snapshot.size(); ++i)
    {
        smart_ptr<as_object> member = snapshot[i].get_ptr();
        if (member)
            member->on_event(ev);
    }
}

void listener::alive()
{
    for (int i = 0; i < m_entries.size(); ++i)
    {
        as_object* member = m_entries[i].get_ptr();
        if (member)
            member->this_alive();
        else
            m_entries[i] = nullptr;
    }
}

} // namespace reel
