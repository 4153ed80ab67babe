/*
 * Gives a script object a listener list and delivers named messages to it. Initialising stores the
 * list as the target's "_listeners" member and puts three native methods beside it; those methods
 * find the list again through that member at each call. A broadcast that arrives while the list is
 * delivering goes into a linked queue, which the outermost broadcast drains before it returns. The
 * delivering flag, the queue ends and the count change together and must stay consistent.
 */
#include "src/libs/reel/src/as_broadcaster.h"

#include <cstdlib>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

as_listener::as_listener(player* owner)
    : as_object(owner), m_delivering(false), m_pending_head(nullptr), m_pending_tail(nullptr), m_pending_count(0)
{
}

as_listener::~as_listener()
{
    // Messages still queued when the list goes are dropped undelivered.
    while (pending_message* node = m_pending_head)
    {
        m_pending_head = node->m_next;
        delete_internal(node);
    }
}

// The position goes through atoi, so "2" asks for the third live listener and "abc" for the first.
bool as_listener::get_member(const zu_stringi& name, as_value* out)
{
    if (name == "length")
        out->set_double(m_listeners.size());
    else
        out->set_as_object(m_listeners[std::atoi(name.c_str())]);
    return true;
}

void as_listener::enumerate(as_environment* env) { m_listeners.enumerate(env); }

// values[0] is the method name and the rest are its arguments. For ("onKey", 1, 2) it pushes 2,
// then 1, so 1 is on top as argument 0 and the count passed on is 2.
void as_listener::deliver(const fn_call& fn, const as_value* values, int count)
{
    as_environment* env = fn.m_env;
    if (!env || count < 1)
        return;
    const int size = env->get_stack_size();
    for (int i = count - 1; i >= 1; --i)
        env->push(values[i]);
    const fn_call call(nullptr, nullptr, nullptr, env, count - 1, env->get_top_index(), values[0].to_string());
    m_listeners.notify(values[0].to_zu_string(), call);
    // Going back to the recorded size takes the arguments off whatever the listeners left on the
    // stack.
    env->set_stack_size(size);
}

void as_listener::broadcast(const fn_call& fn)
{
    // Without a name there is no message: nothing is delivered or queued.
    if (fn.m_nargs < 1 || !fn.m_env)
        return;
    if (m_delivering)
    {
        pending_message* node = new (swf::MEMHINT_DEFAULT) pending_message();
        if (!node)
            return;
        for (int i = 0; i < fn.m_nargs; ++i)
            node->m_values.push_back(fn.arg(i));
        // An empty queue has a null tail, so the first node becomes the head as well.
        if (m_pending_tail)
            m_pending_tail->m_next = node;
        else
            m_pending_head = node;
        m_pending_tail = node;
        ++m_pending_count;
        return;
    }
    // Listeners may drop the last reference to the broadcaster while it delivers.
    smart_ptr<as_listener> hold(this);
    m_delivering = true;
    {
        // The arguments are gathered name first, the same layout a queued message has, so deliver
        // serves both cases.
        array<as_value> values;
        for (int i = 0; i < fn.m_nargs; ++i)
            values.push_back(fn.arg(i));
        deliver(fn, values.data(), values.size());
    }
    // The flag stays set during the drain, so a message sent by a listener here joins the tail and
    // is reached by this same loop instead of nesting.
    while (pending_message* node = m_pending_head)
    {
        deliver(fn, node->m_values.data(), node->m_values.size());
        // The successor is read only after delivery, because a listener may have appended a
        // message behind this very node. The tail must be cleared with the last node, or the next
        // append would write into freed memory.
        m_pending_head = node->m_next;
        if (!m_pending_head)
            m_pending_tail = nullptr;
        --m_pending_count;
        delete_internal(node);
    }
    m_delivering = false;
}

namespace {

// The broadcaster list of the call's this object, or null.
as_listener* listeners_of(const fn_call& fn)
{
    if (!fn.m_this_ptr)
        return nullptr;
    as_value v;
    if (!fn.m_this_ptr->get_member(zu_stringi("_listeners"), &v))
        return nullptr;
    as_object* o = v.to_object();
    // Script can put any value under "_listeners", so the type code is checked before the cast.
    return o && o->is(30) ? static_cast<as_listener*>(o) : nullptr;
}

void set_native(as_object* object, const char* name, as_c_function_ptr native)
{
    as_value v;
    v.set_as_c_function(native);
    object->set_member(zu_stringi(name), v);
}

} // namespace

smart_ptr<as_object> broadcaster_init(player* p)
{
    smart_ptr<as_object> broadcaster = new (swf::MEMHINT_DEFAULT) as_object(p);
    if (!broadcaster)
        return broadcaster;
    broadcaster->builtin_native("initialize", as_broadcaster_initialize);
    return broadcaster;
}

void as_broadcaster_initialize(const fn_call& fn)
{
    if (fn.m_nargs != 1)
        return;
    as_object* target = fn.arg(0).to_object();
    if (!target)
        return;
    // Keeps the target alive while its members are being replaced.
    smart_ptr<as_object> hold(target);
    smart_ptr<as_listener> list = new (swf::MEMHINT_DEFAULT) as_listener(fn.m_env ? fn.m_env->get_player() : nullptr);
    if (!list)
        return;
    target->set_member(zu_stringi("_listeners"), as_value(list.get_ptr()));
    set_native(target, "addListener", as_broadcast_addlistener);
    set_native(target, "removeListener", as_broadcast_removelistener);
    set_native(target, "broadcastMessage", as_broadcast_sendmessage);
}

void as_broadcast_addlistener(const fn_call& fn)
{
    as_listener* list = listeners_of(fn);
    if (list)
        list->add(fn.arg(0).to_object());
}

void as_broadcast_removelistener(const fn_call& fn)
{
    // A value that is no object removes nothing; dead entries are pruned either way.
    as_listener* list = listeners_of(fn);
    if (list)
        list->remove(fn.arg(0).to_object());
}

void as_broadcast_sendmessage(const fn_call& fn)
{
    as_listener* list = listeners_of(fn);
    if (list)
        list->broadcast(fn);
}

} // namespace reel
