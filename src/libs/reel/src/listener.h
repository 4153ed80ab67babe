#pragma once
// A list of objects that want to hear about something (key presses, frames), held weakly: being
// on a list keeps nothing alive, and every walk drops members that have died. Notifications walk
// a snapshot, so handlers may add, remove or destroy members meanwhile. Entries never move:
// removal empties an entry in place and additions reuse the last empty one. Members are script
// objects: display characters (key listeners) and interval timers (advance listeners) alike.
// A walk reads the entries in place and copies them only when the list changes (or goes away)
// while the walk is under way, so a frame of a long list costs no copy. A member may join with an
// interval (an interval timer): its entry gathers the advance time itself and the member is
// reached only once a whole interval has gathered, so a frame of many waiting timers touches
// nothing but the list.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class as_environment;
class as_object;
struct event_id;
struct fn_call;

class listener
{
public:
    listener() = default;
    ~listener();
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;

    // Ignores null and objects already on the list.
    void add(as_object* object);
    // Joins a member whose advance comes only when the time gathered since it joined, or since
    // its last advance, reaches the interval (the surplus is dropped; a NaN interval never
    // comes). Null and members already on the list are ignored.
    void add(as_object* object, float interval);
    // Empties every entry holding the object; a null object only prunes.
    void remove(as_object* object);
    // The number of live members.
    int size();
    // The i-th live member, or null.
    as_object* operator[](int i);
    // The member at the index the name spells (text that is no number means 0).
    as_object* operator[](const zu_stringi& name);
    // Calls the member `name` of every live member of a snapshot with the call's arguments, which
    // already lie on the call's environment stack (argument 0 on top); results are dropped.
    // Nothing is called while the environment's player runs no movie.
    void notify(const zu_string& name, const fn_call& call);
    // Pushes the positions 0 .. live members - 1 on the environment's stack.
    void enumerate(as_environment* env);
    // Every live member's advance, on a snapshot; a member that joined with an interval only
    // when its interval has gathered.
    void advance(float delta);
    // Every live member's on_event, on a snapshot.
    void notify(const event_id& ev);
    // A collection step: marks every live member reached and empties the entries of dead ones.
    // Being listed is what keeps a member (a timer nobody else holds) in its player's heap.
    void alive();
    // The number of entries, live, dead or empty.
    int entry_count() const { return m_entries.size(); }

private:
    struct entry
    {
        weak_ptr<as_object> m_member;
        // A member that joined with an interval: the interval and the time gathered so far.
        bool m_timed = false;
        float m_interval = 0.0f;
        float m_elapsed = 0.0f;
    };

    // A walk under way: it reads the list's entries until a change makes it keep its own copy
    // of them as they were.
    struct walk
    {
        walk* m_outer = nullptr;
        array<entry> m_copy;
        bool m_copied = false;
        // The list was destroyed during the walk.
        bool m_list_gone = false;
    };

    // Every walk under way takes its copy: called before the entries change.
    void keep_walks();
    void add_entry(as_object* object, bool timed, float interval);
    // Visits the members for which due(own entry, entry as the walk began) holds.
    template<class Due, class Visit>
    void walk_members(Due due, Visit visit);

    array<entry> m_entries;
    walk* m_walks = nullptr;
};

} // namespace reel
