#include "src/libs/reel/src/listener.h"

#include <cstdlib>

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/player.h"

namespace reel {

listener::~listener()
{
    keep_walks();
    for (walk* w = m_walks; w; w = w->m_outer)
        w->m_list_gone = true;
    m_walks = nullptr;
    m_entries.clear();
}

void listener::keep_walks()
{
    for (walk* w = m_walks; w; w = w->m_outer)
        if (!w->m_copied)
        {
            w->m_copy = m_entries;
            w->m_copied = true;
        }
}

// Visits the members as they were when the walk began. A handler may change or destroy the list:
// the walk then goes on over its copy and never touches the list again, except that a member
// still on the list gathers its time on the list's entry, which is the one that lasts.
template<class Due, class Visit>
void listener::walk_members(Due due, Visit visit)
{
    walk w;
    w.m_outer = m_walks;
    // The walk unlinks itself below, unless the list is gone by then (its destructor unlinked
    // every walk): gcc cannot see that second case and takes the pointer for dangling.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    m_walks = &w;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    const int count = m_entries.size();
    int i = 0;
    while (i < count)
    {
        if (!w.m_copied)
        {
            // Members that are not due are passed over without a call, so nothing can change
            // the list meanwhile and the scan runs over the entries alone.
            entry* entries = m_entries.data();
            while (i < count && !due(entries[i]))
                ++i;
            if (i == count)
                break;
            smart_ptr<as_object> member = entries[i++].m_member.get_ptr();
            if (member)
                visit(member.get_ptr());
            continue;
        }
        entry& seen = w.m_copy[i];
        entry* own = &seen;
        if (!w.m_list_gone && i < m_entries.size() && m_entries[i].m_member.get_ptr() == seen.m_member.get_ptr())
            own = &m_entries[i];
        ++i;
        if (!due(*own))
            continue;
        smart_ptr<as_object> member = seen.m_member.get_ptr();
        if (member)
            visit(member.get_ptr());
    }
    // A list destroyed meanwhile forgot its walks; a live one drops this one, the innermost.
    if (!w.m_list_gone)
        m_walks = w.m_outer;
}

void listener::add_entry(as_object* object, bool timed, float interval)
{
    if (!object)
        return;
    int candidate = -1;
    for (int i = 0; i < m_entries.size(); ++i)
    {
        as_object* member = m_entries[i].m_member.get_ptr();
        if (!member)
            candidate = i;
        else if (member == object)
            return;
    }
    keep_walks();
    if (candidate < 0)
    {
        candidate = m_entries.size();
        m_entries.push_back(entry());
    }
    entry& e = m_entries[candidate];
    e.m_member = object;
    e.m_timed = timed;
    e.m_interval = interval;
    e.m_elapsed = 0.0f;
}

void listener::add(as_object* object) { add_entry(object, false, 0.0f); }

void listener::add(as_object* object, float interval) { add_entry(object, true, interval); }

void listener::remove(as_object* object)
{
    keep_walks();
    for (int i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i].m_member.get_ptr() != object || !object)
            continue;
        // A walk under way still reaches the member through its copy: the time gathered goes
        // on there.
        for (walk* w = m_walks; w; w = w->m_outer)
            if (i < w->m_copy.size() && w->m_copy[i].m_member.get_ptr() == object)
                w->m_copy[i].m_elapsed = m_entries[i].m_elapsed;
        m_entries[i].m_member = nullptr;
    }
}

int listener::size()
{
    int live = 0;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].m_member.get_ptr())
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
        as_object* member = m_entries[k].m_member.get_ptr();
        if (!member)
            continue;
        if (live == i)
            return member;
        ++live;
    }
    return nullptr;
}

as_object* listener::operator[](const zu_stringi& name) { return (*this)[std::atoi(name.c_str())]; }

void listener::notify(const zu_string& name, const fn_call& call)
{
    as_environment* env = call.m_env;
    player* p = env ? env->get_player() : nullptr;
    if (!p || !p->get_root())
        return;
    walk_members([](entry&) { return true; }, [&](as_object* member) {
        as_value method;
        if (!member->get_member(zu_stringi(name), &method))
            return;
        call_method(method, env, as_value(member), call.m_nargs, env->get_top_index(), "???");
    });
}

void listener::enumerate(as_environment* env)
{
    if (!env)
        return;
    const int live = size();
    for (int i = 0; i < live; ++i)
        env->push(as_value(i));
}

void listener::advance(float delta)
{
    const auto due = [delta](entry& e) {
        if (!e.m_timed)
            return true;
        e.m_elapsed += delta;
        if (!(e.m_elapsed >= e.m_interval))
            return false;
        e.m_elapsed = 0.0f;
        return true;
    };
    walk_members(due, [delta](as_object* member) { member->advance(delta); });
}

void listener::notify(const event_id& ev)
{
    walk_members([](entry&) { return true; }, [&ev](as_object* member) { member->on_event(ev); });
}

void listener::alive()
{
    for (int i = 0; i < m_entries.size(); ++i)
    {
        as_object* member = m_entries[i].m_member.get_ptr();
        if (member)
            member->this_alive();
        else
            m_entries[i].m_member = nullptr;
    }
}

} // namespace reel
