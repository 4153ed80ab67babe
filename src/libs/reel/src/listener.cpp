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
// the walk then goes on over its copy and never touches the list again.
template<class Visit>
void listener::walk_members(Visit visit)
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
    for (int i = 0; i < count; ++i)
    {
        const weak_ptr<as_object>& entry = w.m_copied ? w.m_copy[i] : m_entries[i];
        smart_ptr<as_object> member = entry.get_ptr();
        if (member)
            visit(member.get_ptr());
    }
    // A list destroyed meanwhile forgot its walks; a live one drops this one, the innermost.
    if (!w.m_list_gone)
        m_walks = w.m_outer;
}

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
    keep_walks();
    if (candidate >= 0)
        m_entries[candidate] = object;
    else
        m_entries.push_back(weak_ptr<as_object>(object));
}

void listener::remove(as_object* object)
{
    keep_walks();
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

void listener::notify(const zu_string& name, const fn_call& call)
{
    as_environment* env = call.m_env;
    player* p = env ? env->get_player() : nullptr;
    if (!p || !p->get_root())
        return;
    walk_members([&](as_object* member) {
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
    walk_members([delta](as_object* member) { member->advance(delta); });
}

void listener::notify(const event_id& ev)
{
    walk_members([&ev](as_object* member) { member->on_event(ev); });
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
