#pragma once
// The script object: a table of members keyed by interned names (compared without case), a
// prototype link, the constructor value, watches on member names, and the marking and
// cycle-breaking through which the player's collection frees unreachable objects. Every object
// that scripts see derives from it.

#include <cstdint>

#include "src/libs/reel/src/as_object_interface.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class as_environment;
class as_function;
class character;
class player;
struct event_id;
struct fn_call;

class as_object : public as_object_interface
{
public:
    // The objects a collection step has already handled.
    typedef hash<as_object*, bool, fixed_size_hash<as_object*>> visited_set;
    // Objects still to handle in a marking or cycle-breaking walk.
    typedef array<as_object*> object_list;

    struct as_watch
    {
        // Held weakly: a watch does not keep its function alive, and a dead one calls nothing.
        weak_ptr<as_object> m_func;
        as_value m_user;
    };

    // An object of the player (which keeps it in its script heap), or of no player.
    explicit as_object(player* owner);
    ~as_object() override;

    bool is(int code) const override { return code == 0; }

    virtual const char* to_string();
    virtual double to_number();
    virtual bool to_bool() { return true; }
    virtual const char* _typeof() { return "object"; }
    // Always answers true.
    virtual bool set_member(const zu_stringi& name, const as_value& v);
    // out must not be null.
    virtual bool get_member(const zu_stringi& name, as_value* out);
    virtual bool set_member(int member, const as_value& v)
    {
        (void)member, (void)v;
        return false;
    }
    virtual bool get_member(int member, as_value* out)
    {
        (void)member, (void)out;
        return false;
    }
    // Calls the member named after the event's handler; true when the member exists.
    virtual bool on_event(const event_id& id);
    // Pushes the names of the enumerable own members.
    virtual void enumerate(as_environment* env);
    virtual as_object* get_proto() { return m_proto.get_ptr(); }
    virtual bool watch(const zu_string& name, as_function* func, const as_value& user);
    virtual bool unwatch(const zu_string& name);
    // Cuts every reference to target reachable from this object. The walk keeps its own list of
    // objects to visit, so a long chain of objects costs no native stack.
    virtual void clear_refs(visited_set* visited, as_object* target);
    // The same walk, passing over objects that carry skip_mark (the collection's objects whose
    // cycles are already cut).
    void clear_refs_skipping(visited_set* visited, as_object* target, int skip_mark);
    // Marks this object and everything it reaches with the player's current collection mark,
    // again through a list rather than recursion.
    virtual void this_alive();
    // Assigns every own member into target.
    virtual void copy_to(as_object* target);
    // Whether scripts gave the object anything: members, watches, a prototype or a constructor.
    virtual bool has_script_state() const;
    // Lets go of all of that, as the object was made.
    virtual void forget_script_state();
    virtual void dump(zu_string& indent);
    virtual void dump();
    // The root of the player's movie; null without one.
    virtual as_object* get_root();
    virtual as_environment* get_environment() { return nullptr; }
    virtual void advance(float dt) { (void)dt; }
    // Told before a member is stored.
    virtual void notify_set_member(const zu_stringi& name, const as_value& v) { (void)name, (void)v; }

    // The steps of the two walks for one object; subclasses that hold more references add them
    // here. mark_references gives each unmarked reached object the mark and appends it to
    // pending; clear_own_refs cuts this object's direct references to target and appends the
    // other objects it holds to pending.
    virtual void mark_references(int mark, object_list& pending);
    virtual void clear_own_refs(as_object* target, object_list& pending);
    // One step of marking: a reached object not marked yet gets the mark and joins pending.
    static void reach(as_object* o, int mark, object_list& pending)
    {
        if (o && o->m_alive_mark != mark)
        {
            o->m_alive_mark = mark;
            pending.push_back(o);
        }
    }

    // Null once the player has died (the dead link is released).
    player* get_player() const { return m_player.get_ptr(); }
    as_object* get_global() const;
    // Stores v (its flags set to not enumerable, in the caller's value) through set_member.
    void builtin_member(const zu_stringi& name, as_value& v);
    // A new native function object of no player around the native, stored the same way.
    void builtin_native(const zu_stringi& name, as_c_function_ptr native);
    void set_ctor(const as_value& ctor) { m_ctor = ctor; }
    // True (and out set) when the constructor is a function.
    bool get_ctor(as_value* out) const;
    as_object* create_proto(const as_value& ctor);
    bool is_instance_of(const as_function* ctor);
    as_object* find_target(const char* path);
    as_object* find_target(const as_value& v);

    void set_proto(as_object* proto) { m_proto = proto; }
    as_object* get_this_ptr() const { return m_this_ptr.get_ptr(); }
    void set_this_ptr(as_object* self) { m_this_ptr = self; }
    int get_alive_mark() const { return m_alive_mark; }
    void set_alive_mark(int mark) { m_alive_mark = mark; }

    // The own member table (keys are interned names).
    typedef hash<stringi_pointer, as_value> member_table;
    const member_table& get_members() const { return m_members; }
    member_table& get_members() { return m_members; }
    // The own member's stored value, or null.
    as_value* find_own_member(const zu_stringi& name);
    bool has_watches() const { return m_watches != nullptr; }

protected:
    // The interned copy of a name: the player's permanent string, or the static cache's.
    const zu_stringi* intern(const zu_stringi& name) const;
    // Takes the value's object reference over and releases it once the outermost object
    // destructor ends, so that a long chain of objects is freed by a loop, not by recursion.
    static void defer_release(as_value& v);

    member_table m_members;
    as_value m_ctor;
    hash<zu_stringi, as_watch>* m_watches;
    weak_ptr<as_object> m_this_ptr;
    smart_ptr<as_object> m_proto;
    mutable weak_ptr<player> m_player;
    int m_alive_mark;
};

// The display character behind a script object, and the script object of a character: null
// while characters are not script objects themselves.
character* object_to_character(as_object* object);
as_object* character_to_object(character* ch);

// The natives of the Object class.
void as_object_addproperty(const fn_call& fn);
void as_object_registerclass(const fn_call& fn);
void as_object_hasownproperty(const fn_call& fn);
void as_object_watch(const fn_call& fn);
void as_object_unwatch(const fn_call& fn);
void as_object_add_event_listener(const fn_call& fn);
void as_object_dump(const fn_call& fn);
// The global "Object": a new plain object of the calling environment's player.
void as_global_object_ctor(const fn_call& fn);

} // namespace reel
