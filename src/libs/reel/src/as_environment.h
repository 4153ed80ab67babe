#pragma once
// The context scripts run in: the value stack that actions and calls pass operands and
// arguments on, the registers, the local variables of the running functions (separated by
// barrier slots), the current target and the variable lookup that ties them to the with-stack,
// the target's members and the global object.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class character;
class player;

// One entry of the interpreter's with-stack: the object (null when the operand was not one)
// and the offset at which its block ends.
struct with_stack_entry
{
    smart_ptr<as_object> m_object;
    int m_block_end;

    with_stack_entry() : m_block_end(0) {}
    with_stack_entry(as_object* object, int block_end) : m_object(object), m_block_end(block_end) {}
};

class as_environment
{
public:
    // A local variable; an empty name is the barrier a function call puts before its locals.
    struct frame_slot
    {
        zu_string m_name;
        as_value m_value;

        frame_slot() {}
        frame_slot(const zu_string& name, const as_value& value) : m_name(name), m_value(value) {}
    };

    explicit as_environment(player* owner);
    // In line: a context is made for every call the host or a timer makes, and most end holding
    // nothing, so that their members' destruction reduces to a few tests.
    ~as_environment() = default;
    as_environment(const as_environment&) = delete;
    as_environment& operator=(const as_environment&) = delete;

    // Null once the player has died (the dead link is released).
    player* get_player() const { return m_player.get_ptr(); }
    // Back to what a new context of the same player holds: no stack, locals, local registers or
    // target, undefined global registers. The buffers stay for the next use. Most calls leave
    // nothing behind: the tests are in line and only what is there is emptied out of line.
    void reset()
    {
        if (m_stack.size() != 0 || m_local_frames.size() != 0 || m_local_register.size() != 0 ||
            m_target.get_ptr() || !registers_clear())
            empty_out();
    }

    // The stack, bottom at index 0. A bound property is pushed as its getter's result.
    [[gnu::always_inline]] void push(const as_value& v) { m_stack.push_back(v); }
    // Pushes the value made from the argument (a number, a string) in its place on the stack.
    template <class A>
    [[gnu::always_inline]] void push_new(const A& a)
    {
        m_stack.emplace_back(a);
    }
    // The top entry, removed; the stack must not be empty.
    as_value pop();
    // The entry `distance` places below the top (0 is the top).
    [[gnu::always_inline]] as_value& top(int distance) { return m_stack[m_stack.size() - 1 - distance]; }
    as_value& bottom(int index) { return m_stack[index]; }
    int get_top_index() const { return m_stack.size() - 1; }
    [[gnu::always_inline]] int get_stack_size() const { return m_stack.size(); }
    // Whether a push finds room without growing the stack (and so cannot fail).
    [[gnu::always_inline]] bool stack_has_room() const { return m_stack.size() < m_stack.capacity(); }
    [[gnu::always_inline]] void set_stack_size(int n) { m_stack.resize(n); }
    void drop(int count) { m_stack.resize(m_stack.size() - count); }

    // The target as a display character; null without one.
    character* get_target() const;
    as_object* get_target_object() const { return m_target.get_ptr(); }
    void set_target(character* target);
    // Targets an object directly (a host's object that stands for a clip); null clears.
    void set_target_object(as_object* target) { m_target = target; }
    // The SetTarget actions: the empty text restores start; a path or object that resolves to a
    // character from the current target becomes the target; anything else changes nothing.
    void set_target(const as_value& target, character* start);
    // The target's lookups; null (false, nothing) without a target.
    as_object* find_target(const char* path) const;
    as_object* find_target(const as_value& v) const;
    bool get_member(const zu_stringi& name, as_value* out) const;
    void set_member(const zu_stringi& name, const as_value& v);

    // The index of the newest local of that name (case-sensitive), or -1. Without
    // ignore_barrier the search ends at the newest barrier (the running function's locals).
    int find_local(const zu_string& name, bool ignore_barrier) const;
    void add_local(const zu_string& name, const as_value& v);
    // A new undefined local unless the running function has one of that name already.
    void declare_local(const zu_string& name);
    // Assigns the running function's local of that name, or adds one.
    void set_local(const zu_string& name, const as_value& v);
    // The local that get_variable_raw and set_variable_raw reach for a name without a path when
    // no with-stack entry is in force (the locals of all frames, newest first); null when the
    // name carries a path or no local has it. The script machine reads and writes such a local
    // in place, without the lookup's copies.
    // In line: it is the whole lookup of most variable actions in a function. The path test and
    // the comparison are those of get_variable and find_local.
    [[gnu::always_inline]] as_value* find_plain_local(const zu_string& name)
    {
        if (names_path(name) || name.length() == 0)
            return nullptr;
        for (int i = m_local_frames.size() - 1; i >= 0; --i)
            if (same_text(m_local_frames[i].m_name, name))
                return &m_local_frames[i].m_value;
        return nullptr;
    }

    // Whether the name holds a ':' or a '.', which make it a path: most names are plain, and
    // their lookups need not split them.
    [[gnu::always_inline]] static bool names_path(const zu_string& name)
    {
        for (const char* c = name.c_str(); *c; ++c)
            if (*c == ':' || *c == '.')
                return true;
        return false;
    }
    // Case-sensitive equality, in line: names are short and most differ in length or first byte.
    [[gnu::always_inline]] static bool same_text(const zu_string& a, const zu_string& b)
    {
        const int length = a.length();
        if (length != b.length())
            return false;
        const char* x = a.c_str();
        const char* y = b.c_str();
        for (int i = 0; i < length; ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }
    const array<frame_slot>& get_locals() const { return m_local_frames; }
    array<frame_slot>& get_locals() { return m_local_frames; }

    // A name that may carry a path ("a.b", "/a/:x"): resolved from the target, and for reading
    // also from the global object. with_index receives the with-stack entry that had the name.
    as_value get_variable(const zu_string& name, const array<with_stack_entry>& with_stack,
                          int* with_index = nullptr) const;
    void set_variable(const zu_string& name, const as_value& v, const array<with_stack_entry>& with_stack);
    // A plain name: the with-stack, the locals (all frames), the target, the special names and
    // the global object, in that order.
    as_value get_variable_raw(const zu_string& name, const array<with_stack_entry>& with_stack,
                              int* with_index = nullptr) const;
    void set_variable_raw(const zu_string& name, const as_value& v, const array<with_stack_entry>& with_stack);

    // Splits "path:var" or "path.var" at the last ":" (else the last "."); false, and nothing
    // written, when the text has neither.
    static bool parse_path(const zu_string& var_path, zu_string* path, zu_string* var);
    // The first "/" or the first "." not followed by another "." (a ".." pair is stepped over);
    // null when there is neither.
    static const char* next_slash_or_dot(const char* path);

    // Loads a movie or image into the clip the target designates, or empties it for the empty
    // url (loadMovie, unloadMovie, unloadClip). Answers the character now standing in the
    // target's place, or null.
    character* load_file(const char* url, const as_value& target);

    // Cuts every reference to target held here and asks the objects held to do the same.
    void clear_refs(as_object::visited_set* visited, as_object* target);

    as_value m_global_register[4];
    array<as_value> m_local_register;

private:
    bool registers_clear() const
    {
        for (const as_value& v : m_global_register)
            if (!v.is_undefined() || v.get_flags() != 0)
                return false;
        return true;
    }
    void empty_out();

    array<as_value> m_stack;
    smart_ptr<as_object> m_target;
    array<frame_slot> m_local_frames;
    mutable weak_ptr<player> m_player;
};

// The url itself when it is absolute (second character ':' or first '/'), else base followed by
// the url with no separator added.
zu_string get_full_url(const zu_string& base, const char* url);
// 1 for ".swf", 2 for ".jpg", 3 for ".3ds" (any case), 0 for anything else and for urls of fewer
// than five characters.
int get_file_type(const char* url);

} // namespace reel
