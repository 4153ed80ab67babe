#pragma once
// AsBroadcaster: AsBroadcaster.initialize(o) gives o a listener list ("_listeners") and the
// methods addListener, removeListener and broadcastMessage. A broadcast never nests on one list:
// a message sent while that list delivers waits in a queue and follows, in order, with its own
// arguments, once the current one has reached every listener.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/listener.h"

namespace reel {

class player;
struct fn_call;

// The "_listeners" member of a broadcaster. Its members are the live listeners by position and
// "length"; it shows nothing else.
class as_listener : public as_object
{
public:
    explicit as_listener(player* owner);
    ~as_listener() override;

    bool is(int code) const override { return code == 30 || code == 0; }
    // "length" is the number of live listeners; any other name is a position (text that is no
    // number means 0) and gives that listener or null. Always found.
    bool get_member(const zu_stringi& name, as_value* out) override;
    using as_object::get_member;
    // Pushes the positions of the live listeners.
    void enumerate(as_environment* env) override;

    void add(as_object* object) { m_listeners.add(object); }
    void remove(as_object* object) { m_listeners.remove(object); }
    int size() { return m_listeners.size(); }
    bool is_delivering() const { return m_delivering; }
    int pending_count() const { return m_pending_count; }

    // Delivers the message of a broadcastMessage call (argument 0 the method name), or queues
    // it while this list is delivering.
    void broadcast(const fn_call& fn);

private:
    // Pushes the arguments (values[1..]) last to first, calls every listener's member
    // values[0], and takes them off again.
    void deliver(const fn_call& fn, const as_value* values, int count);

    // A message sent while delivering: its arguments in call order (the name first).
    struct pending_message
    {
        array<as_value> m_values;
        pending_message* m_next = nullptr;
    };

    listener m_listeners;
    bool m_delivering;
    // Oldest first.
    pending_message* m_pending_head;
    pending_message* m_pending_tail;
    int m_pending_count;
};

// The global "AsBroadcaster" of a player: an object with the hidden method initialize.
smart_ptr<as_object> broadcaster_init(player* p);

void as_broadcaster_initialize(const fn_call& fn);
void as_broadcast_addlistener(const fn_call& fn);
void as_broadcast_removelistener(const fn_call& fn);
void as_broadcast_sendmessage(const fn_call& fn);

} // namespace reel
