/*
 * Implements the script object as a table of own members backed by a prototype, together with the
 * natives that scripts call on objects. Reads fall through from built-in methods to own members to
 * the prototype, while writes pass through set_member, where setters, watches and the change
 * notification come in. Script code can therefore run in the middle of a write or an event, so
 * those paths hold the objects they use and look members up again afterwards. Destruction, marking
 * and reference clearing work through lists of pending objects instead of recursing from one
 * object to the next.
 */
#include "src/libs/reel/src/as_object.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/script_heap.h"

namespace reel {

character* object_to_character(as_object* object)
{
    if (!object || !object->is(1))
        return nullptr;
    // The cast goes up to the shared interface and then sideways, so it yields null when the
    // object is not also a character.
    return dynamic_cast<character*>(static_cast<as_object_interface*>(object));
}

as_object* character_to_object(character* ch)
{
    return ch ? dynamic_cast<as_object*>(static_cast<as_object_interface*>(ch)) : nullptr;
}

as_object::as_object(player* owner) : m_watches(nullptr), m_player(owner), m_alive_mark(0)
{
    // The object registers itself with its player's script heap; without a heap it lives by its
    // reference count alone.
    if (script_heap* heap = get_script_heap(owner))
        heap->add(this);
}

namespace {

// Objects whose last reference went while another object was being destroyed. Their release
// waits for the outermost destructor, so freeing a long chain of objects runs as a loop instead
// of one nested destructor per link.
struct deferred_releases
{
    // Each entry owns one reference, which the draining loop gives up after taking the entry off.
    as_object::object_list m_pending;
    // Set while the outermost destructor empties the list; destructors that run meanwhile only add
    // to it.
    bool m_draining = false;
};

deferred_releases& deferred()
{
    static deferred_releases releases;
    return releases;
}

} // namespace

// Moves the reference held by v onto the pending list. The extra reference is taken before v is
// cleared, so clearing v can't destroy the object on the spot. If the list can't take the entry,
// the reference is dropped at once and destruction nests for that object.
void as_object::defer_release(as_value& v)
{
    as_object* object = v.to_object();
    if (!object)
        return;
    object->add_ref();
    v.set_undefined();
    if (!deferred().m_pending.push_back(object))
        object->drop_ref();
}

// For a chain A to B to C, destroying A queues B and starts the loop. Dropping B runs its
// destructor, which queues C and returns because draining is already on, and the same loop then
// drops C. The stack depth stays the same however long the chain is.
as_object::~as_object()
{
    if (m_watches)
        delete_internal(m_watches);
    deferred_releases& d = deferred();
    for (auto& e : m_members)
        defer_release(e.second);
    defer_release(m_ctor);
    if (as_object* proto = m_proto.get_ptr())
    {
        // The prototype needs its own reference before m_proto lets go, for the same reason as in
        // defer_release.
        proto->add_ref();
        m_proto = nullptr;
        if (!d.m_pending.push_back(proto))
            proto->drop_ref();
    }
    if (d.m_draining)
        return;
    d.m_draining = true;
    while (d.m_pending.size() > 0)
    {
        // The entry leaves the list before its reference is dropped, because that drop may run a
        // destructor that pushes onto the same list.
        as_object* next = d.m_pending.back();
        d.m_pending.pop_back();
        next->drop_ref();
    }
    d.m_pending.release_buffer();
    d.m_draining = false;
}

as_object* as_object::get_global() const
{
    script_heap* heap = get_script_heap(get_player());
    return heap ? heap->get_global() : nullptr;
}

as_object* as_object::get_root()
{
    script_heap* heap = get_script_heap(get_player());
    return heap ? heap->get_root_movie() : nullptr;
}

const char* as_object::to_string() { return "[object Object]"; }

double as_object::to_number()
{
    double n = 0.0;
    return string_to_number(&n, to_string()) ? n : NAN;
}

// The member table is keyed by string pointers, so a key must outlive the caller's string. A
// permanent string serves as it is; others are exchanged for the player's constant or, without a
// player, a static string.
const zu_stringi* as_object::intern(const zu_stringi& name) const
{
    if (name.is_permanent())
        return &name;
    if (player* p = get_player())
        return static_cast<const zu_stringi*>(p->get_const_string(name));
    return get_static_string(name);
}

// Searching needs no interned key, since the caller's name only has to last for the search. The
// returned pointer leads into the table and must not be kept across anything that may add or
// remove members.
as_value* as_object::find_own_member(const zu_stringi& name)
{
    const int index = m_members.find_index(stringi_pointer(&name));
    return index >= 0 ? &m_members.slot(index).second : nullptr;
}

bool as_object::get_member(const zu_stringi& name, as_value* out)
{
    // Built-in methods are asked first, so an own member of the same name does not hide them on
    // reading.
    if (get_builtin(BUILTIN_OBJECT, name, out))
        return true;
    if (as_value* own = find_own_member(name))
    {
        *out = *own;
        if (out->is_property())
            out->set_property_target(this);
        return true;
    }
    as_object* proto = get_proto();
    if (!proto)
        return false;
    // The prototype may be cut from this object by what its lookup runs; hold it meanwhile.
    smart_ptr<as_object> hold(proto);
    const bool found = proto->get_member(name, out);
    // Each level rebinds the property on the way back. If object A inherits a property from B, B's
    // lookup binds it to B and this line then binds it to A, the object that was asked.
    if (found && out->is_property())
        out->set_property_target(this);
    return found;
}

// Writes in a fixed order: an own property takes the value through its setter and ends the call;
// otherwise the watch function runs, then the notification, and the table changes last. The result
// is true even when nothing is stored.
bool as_object::set_member(const zu_stringi& name, const as_value& v)
{
    const zu_stringi* key = intern(name);
    if (!key)
        return true;
    if (as_value* own = find_own_member(*key))
    {
        if (own->is_property())
        {
            // Fetched again through get_member because that binds the copy to this object before
            // the setter runs.
            as_value prop;
            get_member(*key, &prop);
            prop.set_property(v);
            return true;
        }
    }
    if (m_watches)
    {
        // The old value is copied out before the watch function runs, since that function may
        // change the table the pointer leads into. A member that does not exist yet is reported as
        // undefined.
        const as_value* existing = find_own_member(*key);
        as_value old_value;
        if (existing)
            old_value = *existing;
        const as_value new_value(v);
        as_watch w;
        if (m_watches->get(*key, &w))
        {
            smart_ptr<as_object> func_object(w.m_func.get_ptr());
            if (func_object && func_object->is(4))
            {
                // The watch function may drop the last outside reference to this object, so one is
                // held during the call.
                smart_ptr<as_object> hold(this);
                as_environment env(get_player());
                // Arguments are pushed last to first, and the top of the stack is passed as the
                // first one. The function thus receives the name, the old value, the new value and
                // the user value.
                env.push(w.m_user);
                env.push(new_value);
                env.push(old_value);
                env.push(as_value(key->c_str()));
                as_value result;
                const as_value this_value(this);
                (*static_cast<as_function*>(func_object.get_ptr()))(
                    fn_call(&result, this, &this_value, &env, 4, env.get_top_index(), key->c_str()));
            }
        }
    }
    notify_set_member(*key, v);
    // Looked up again: a watch function may have added the member or grown the table.
    if (as_value* own = find_own_member(*key))
    {
        // A read-only member silently keeps its value, though the watch and the notification have
        // already run.
        if (!(own->get_flags() & as_value::READ_ONLY))
            *own = v;
        return true;
    }
    m_members.add(stringi_pointer(key), v);
    return true;
}

// Marks the caller's v itself as hidden from enumeration before storing it, which is why v is not
// const.
void as_object::builtin_member(const zu_stringi& name, as_value& v)
{
    v.set_flags(as_value::DONT_ENUM);
    set_member(name, v);
}

void as_object::builtin_native(const zu_stringi& name, as_c_function_ptr native)
{
    as_value v;
    v.set_as_c_function(native);
    builtin_member(name, v);
}

// Only a function counts as a constructor; for anything else the call fails and out is left alone.
bool as_object::get_ctor(as_value* out) const
{
    if (!m_ctor.is_function())
        return false;
    *out = m_ctor;
    return true;
}

bool as_object::has_script_state() const
{
    return m_members.size() > 0 || m_watches || m_proto || !m_ctor.is_undefined();
}

void as_object::forget_script_state()
{
    // The values are held until the table is gone: an object they free cannot meet it half-cleared.
    array<as_value> held;
    for (const auto& e : m_members)
        held.push_back(e.second);
    held.push_back(m_ctor);
    m_members.clear();
    m_ctor.set_undefined();
    m_proto = nullptr;
    if (m_watches)
    {
        delete_internal(m_watches);
        m_watches = nullptr;
    }
}

// Copies own members only, not inherited ones. Each goes through the target's set_member, so the
// target's setters and watches can run and its read-only members stay as they are.
void as_object::copy_to(as_object* target)
{
    if (!target)
        return;
    // A snapshot: the target may be this object, whose table would then change under the walk.
    array<const zu_stringi*> names;
    array<as_value> values;
    for (const auto& e : m_members)
    {
        names.push_back(e.first.m_string);
        values.push_back(e.second);
    }
    for (int i = 0; i < names.size(); ++i)
        target->set_member(*names[i], values[i]);
}

bool as_object::on_event(const event_id& id)
{
    const zu_stringi& name = id.get_function_name();
    if (name.length() == 0)
        return false;
    as_value method;
    // The handler may also come from the prototype. Once a member of that name exists the event
    // counts as handled, even if it is not a function and nothing is called.
    if (!get_member(name, &method))
        return false;
    smart_ptr<as_object> hold(this);
    as_environment env(get_player());
    // Events carry no arguments of their own.
    const int nargs = 0;
    if (as_function* func = method.to_function())
    {
        // The handler may delete or replace itself while running, so the function is held along
        // with the object.
        smart_ptr<as_function> hold_func(func);
        as_value result;
        const as_value this_value(this);
        (*func)(fn_call(&result, this, &this_value, &env, nargs, env.get_top_index(), "???"));
    }
    return true;
}

// Pushes the names, not the values, of own members onto the environment's stack; the prototype's
// names are not added.
void as_object::enumerate(as_environment* env)
{
    for (const auto& e : m_members)
    {
        if (e.second.get_flags() & as_value::DONT_ENUM)
            continue;
        as_value name;
        name.set_zu_string(*e.first.m_string);
        env->push(name);
    }
}

bool as_object::watch(const zu_string& name, as_function* func, const as_value& user)
{
    if (!func)
        return false;
    // The table is made on the first watch, so an object without watches costs set_member just one
    // pointer test.
    if (!m_watches)
    {
        m_watches = new (swf::MEMHINT_DEFAULT) hash<zu_stringi, as_watch>();
        if (!m_watches)
            return false;
    }
    as_watch w;
    w.m_func = func;
    w.m_user = user;
    m_watches->set(zu_stringi(name), w);
    return true;
}

bool as_object::unwatch(const zu_string& name)
{
    const zu_stringi key(name);
    if (!m_watches || m_watches->find_index(key) < 0)
        return false;
    m_watches->remove(key);
    return true;
}

void as_object::mark_references(int mark, object_list& pending)
{
    for (const auto& e : m_members)
        reach(e.second.to_object(), mark, pending);
    reach(m_proto.get_ptr(), mark, pending);
    reach(m_ctor.to_object(), mark, pending);
}

void as_object::this_alive()
{
    script_heap* heap = get_script_heap(get_player());
    // A mark equal to the heap's current one means this object was already reached in the present
    // round, so a repeated call ends here.
    if (!heap || m_alive_mark == heap->get_mark())
        return;
    const int mark = heap->get_mark();
    m_alive_mark = mark;
    object_list pending;
    pending.push_back(this);
    while (pending.size() > 0)
    {
        as_object* next = pending.back();
        pending.pop_back();
        next->mark_references(mark, pending);
    }
}

// Handles one object for clear_refs_skipping: references to target are cut, and other objects
// found are queued for the walk. A property merely bound to target loses that binding but stays in
// the table.
void as_object::clear_own_refs(as_object* target, object_list& pending)
{
    for (auto& e : m_members)
    {
        as_value& v = e.second;
        if (as_object* o = v.to_object())
        {
            if (o == target)
                v.set_undefined();
            else
                pending.push_back(o);
        }
        else if (v.is_property() && v.get_property_target() == target)
        {
            v.set_property_target(nullptr);
        }
    }
    if (m_proto.get_ptr() == target)
        m_proto = nullptr;
    else if (m_proto)
        pending.push_back(m_proto.get_ptr());
    if (as_object* o = m_ctor.to_object())
    {
        if (o == target)
            m_ctor.set_undefined();
        else
            pending.push_back(o);
    }
}

void as_object::clear_refs(visited_set* visited, as_object* target)
{
    // Marks are never below -1 - INT_MAX, so nothing is skipped.
    clear_refs_skipping(visited, target, INT_MIN);
}

void as_object::clear_refs_skipping(visited_set* visited, as_object* target, int skip_mark)
{
    // The caller holds target; only references to target are cut, so every object on the list
    // stays alive while the walk runs.
    object_list pending;
    pending.push_back(this);
    while (pending.size() > 0)
    {
        as_object* next = pending.back();
        pending.pop_back();
        // The starting object is walked even if it carries the skipped mark. An object may be
        // queued several times, for example when two members share it, and the visited set makes
        // sure it is processed once. The set belongs to the caller, so it also carries over
        // between calls that share it.
        if ((next != this && next->m_alive_mark == skip_mark) || visited->find_index(next) >= 0)
            continue;
        visited->add(next, true);
        next->clear_own_refs(target, pending);
    }
}

// Gives this object a fresh prototype and copies the members of the constructor's "prototype"
// object into this object's own table. The returned pointer is kept alive by m_proto.
as_object* as_object::create_proto(const as_value& ctor)
{
    smart_ptr<as_object> proto = new (swf::MEMHINT_DEFAULT) as_object(get_player());
    if (!proto)
        return nullptr;
    proto->m_this_ptr = m_this_ptr;
    m_proto = proto;
    as_object* ctor_object = ctor.to_object();
    as_value proto_value;
    as_object* p = nullptr;
    if (ctor_object && ctor_object->get_member(zu_stringi("prototype"), &proto_value))
        p = proto_value.to_object();
    // Without a "prototype" object there is nothing to copy from.
    if (p)
    {
        smart_ptr<as_object> hold(p);
        // Saved before the copy, which may overwrite members the object already has. With x = 5
        // here and x = 1 in the prototype, the copy leaves 1, the loop sees that it differs from 5
        // and writes 5 back.
        member_table saved(m_members);
        p->copy_to(this);
        for (const auto& e : saved)
        {
            as_value current;
            get_member(*e.first.m_string, &current);
            // If the copy put a property where a plain value stood, the old value is handed to its
            // setter, so the property stays in place.
            if (current.is_property() && !e.second.is_property())
                current.set_property(e.second);
            else if (current != e.second)
                set_member(*e.first.m_string, e.second);
        }
        as_value inner_ctor;
        // The new prototype takes over the constructor stored on the "prototype" object, which
        // lets is_instance_of climb to the next class.
        if (p->get_ctor(&inner_ctor))
            proto->set_ctor(inner_ctor);
    }
    m_ctor = ctor;
    return proto.get_ptr();
}

bool as_object::is_instance_of(const as_function* ctor)
{
    // An object without a constructor counts as made by Object, so a chain ending in a plain
    // object matches Object.
    as_value c;
    if (!get_ctor(&c))
        c.set_as_c_function(as_global_object_ctor);
    as_function* mine = c.to_function();
    if (ctor && mine)
    {
        // Script functions match by identity. Native ones match by the function they wrap, because
        // separate wrapper objects can stand for the same native, as the one made just above does.
        if (ctor->is(6) && mine->is(6) && mine == ctor)
            return true;
        if (ctor->is(5) && mine->is(5) &&
            static_cast<const as_c_function*>(ctor)->get_native() == static_cast<as_c_function*>(mine)->get_native())
            return true;
    }
    as_object* proto = get_proto();
    return proto && proto->is_instance_of(ctor);
}

// A null or empty path gives this object, and a leading slash goes to the root. For "a/b.c" the
// slash splits off "a" first, then the dot splits "b" from "c". A step that is missing or not an
// object ends the search with null.
as_object* as_object::find_target(const char* path)
{
    // Each step of a path continues in the next object; a loop keeps a long path off the stack.
    smart_ptr<as_object> current(this);
    for (;;)
    {
        if (!path || *path == '\0')
            return current.get_ptr();
        if (*path == '/')
        {
            as_object* root = current->get_root();
            if (!root)
                return nullptr;
            current = root;
            ++path;
            continue;
        }
        const char* separator = std::strchr(path, '/');
        if (!separator)
        {
            const char* dot = std::strchr(path, '.');
            // A dot followed by another dot is no separator, so ".." is looked up whole as a
            // member name.
            if (dot && dot[1] != '.')
                separator = dot;
        }
        as_value member;
        if (!separator)
        {
            if (!current->get_member(zu_stringi(path), &member))
                return nullptr;
            return member.to_object();
        }
        if (!current->get_member(zu_stringi(zu_string(path, static_cast<int>(separator - path))), &member))
            return nullptr;
        as_object* next = member.to_object();
        if (!next)
            return nullptr;
        current = next;
        path = separator + 1;
    }
}

as_object* as_object::find_target(const as_value& v)
{
    if (v.is_string())
        return find_target(v.to_zu_string().c_str());
    return v.to_object();
}

void as_object::dump(zu_string& indent)
{
    indent += "  ";
    std::printf("%s*** object 0x%p ***\n", indent.c_str(), static_cast<void*>(this));
    for (const auto& e : m_members)
    {
        const as_value& v = e.second;
        const char* name = e.first.m_string->c_str();
        if (v.is_property())
            continue;
        if (as_function* f = v.to_function())
        {
            const char* kind = f->is(6) ? "as_s_function" : (f->is(7) ? "as_3_function" : "as_c_function");
            std::printf("%s%s: <%s 0x%p>\n", indent.c_str(), name, kind, static_cast<void*>(f));
        }
        else if (v.is_object())
        {
            std::printf("%s%s: <as_object 0x%p>\n", indent.c_str(), name, static_cast<void*>(v.to_object()));
        }
        else
        {
            std::printf("%s%s: %s\n", indent.c_str(), name, v.to_string());
        }
    }
    // The prototype is printed one indent deeper; the two spaces added on entry are taken off
    // again at the end.
    if (m_proto)
        m_proto->dump(indent);
    indent.resize(indent.length() >= 2 ? indent.length() - 2 : 0);
}

void as_object::dump()
{
    zu_string indent;
    dump(indent);
}

namespace {

as_value result_false() { return as_value(false); }

} // namespace

void as_object_addproperty(const fn_call& fn)
{
    *fn.m_result = result_false();
    // The result was set to false beforehand, so each early return reports failure; the other
    // natives here that answer true or false work likewise.
    if (fn.m_nargs != 3 || !fn.m_this_ptr)
        return;
    smart_ptr<as_property> prop = new (swf::MEMHINT_DEFAULT) as_property(fn.arg(1), fn.arg(2));
    if (!prop)
        return;
    as_value v;
    v.set_as_property(prop.get_ptr());
    // Stored as any built-in member is: over a member that already holds a property, the
    // assignment goes to that property's setter and the old getter stays.
    fn.m_this_ptr->builtin_member(zu_stringi(fn.arg(0).to_string()), v);
    fn.m_result->set_bool(true);
}

void as_object_registerclass(const fn_call& fn)
{
    *fn.m_result = result_false();
    if (fn.m_nargs != 2 || !fn.m_env)
        return;
    character* target = fn.m_env->get_target();
    character_def* def = target ? target->find_exported_resource(fn.arg(0).to_zu_string()) : nullptr;
    if (!def)
    {
        log_error("can't find exported resource '%s'\n", fn.arg(0).to_string());
        return;
    }
    as_object* ctor = fn.arg(1).to_object();
    // Code 4 marks functions, so anything else is refused as a class.
    if (!ctor || !ctor->is(4))
        return;
    def->set_registered_class_constructor(as_value(ctor));
    fn.m_result->set_bool(true);
}

void as_object_hasownproperty(const fn_call& fn)
{
    *fn.m_result = result_false();
    if (fn.m_nargs != 1 || !fn.m_this_ptr)
        return;
    // Looks only in the object's own table, so built-in methods and inherited members give false.
    fn.m_result->set_bool(fn.m_this_ptr->find_own_member(zu_stringi(fn.arg(0).to_zu_string())) != nullptr);
}

void as_object_watch(const fn_call& fn)
{
    *fn.m_result = result_false();
    if (fn.m_nargs < 2 || !fn.m_this_ptr)
        return;
    // Without a third argument the watch function receives undefined as its user value.
    const as_value user = fn.m_nargs >= 3 ? fn.arg(2) : as_value();
    fn.m_result->set_bool(fn.m_this_ptr->watch(fn.arg(0).to_zu_string(), fn.arg(1).to_function(), user));
}

void as_object_unwatch(const fn_call& fn)
{
    *fn.m_result = result_false();
    if (fn.m_nargs != 1 || !fn.m_this_ptr)
        return;
    fn.m_result->set_bool(fn.m_this_ptr->unwatch(fn.arg(0).to_zu_string()));
}

void as_object_add_event_listener(const fn_call& fn)
{
    // Event listeners of the ActionScript 3 kind are not kept: the lookups run and nothing is
    // registered.
    if (fn.m_nargs < 2 || !fn.m_env)
        return;
    script_heap* heap = get_script_heap(fn.m_env->get_player());
    as_object* global = heap ? heap->get_global() : nullptr;
    as_value flash;
    if (global && global->get_member(zu_stringi("flash"), &flash))
    {
        as_object* flash_object = flash.to_object();
        script_heap* flash_heap = get_script_heap(flash_object ? flash_object->get_player() : nullptr);
        as_value mouse_event;
        if (flash_heap && flash_heap->get_global())
            flash_heap->get_global()->get_member(zu_stringi("MouseEvent"), &mouse_event);
    }
}

void as_object_dump(const fn_call& fn)
{
    if (fn.m_this_ptr)
        fn.m_this_ptr->dump();
}

void as_global_object_ctor(const fn_call& fn)
{
    player* owner = fn.m_env ? fn.m_env->get_player() : nullptr;
    fn.m_result->set_as_object(new (swf::MEMHINT_DEFAULT) as_object(owner));
}

} // namespace reel
