// The byte-code loop: one record at a time from start to start + length, dispatched on its code.
// Operands are read from the environment's value stack; an operand the stack does not hold reads
// as undefined, so hostile code can never read below the stack.

#include "src/libs/reel/src/as_interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_global.h"
#include "src/libs/reel/src/as_s_function.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_random.h"
#include "src/libs/reel/src/base/zu_timer.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

namespace {

long s_action_limit = 0;
long s_actions_left = 0;
int s_run_depth = 0;
trace_handler s_trace = nullptr;

// The run's view of the value stack.
class operands
{
public:
    explicit operands(as_environment* env) : m_env(env) {}
    // The value `distance` places below the top; undefined when the stack is shorter.
    [[gnu::always_inline]] as_value get(int distance) const
    {
        return distance < m_env->get_stack_size() ? m_env->top(distance) : as_value();
    }
    // Number and boolean operands are read in place; any other is converted through a copy, as a
    // conversion may run a script that moves the stack.
    [[gnu::always_inline]] double number(int distance) const
    {
        if (distance < m_env->get_stack_size() && m_env->top(distance).is_number_type())
            return m_env->top(distance).to_number();
        return get(distance).to_number();
    }
    [[gnu::always_inline]] bool truth(int distance) const
    {
        if (distance < m_env->get_stack_size() && m_env->top(distance).is_bool())
            return m_env->top(distance).to_bool();
        return get(distance).to_bool();
    }
    // True, with both read, when the two top values are numbers.
    [[gnu::always_inline]] bool two_numbers(double* below, double* top) const
    {
        if (m_env->get_stack_size() < 2 || !m_env->top(0).is_number_type() || !m_env->top(1).is_number_type())
            return false;
        *below = m_env->top(1).to_number();
        *top = m_env->top(0).to_number();
        return true;
    }
    // Removes up to count values.
    [[gnu::always_inline]] void drop(int count)
    {
        const int size = m_env->get_stack_size();
        m_env->set_stack_size(count < size ? size - count : 0);
    }
    // Removes count operands and pushes the result.
    [[gnu::always_inline]] void replace(int count, const as_value& r)
    {
        drop(count);
        m_env->push(r);
    }
    // The same for a number or boolean result, written over the deepest operand's place.
    [[gnu::always_inline]] void replace_number(int count, double r)
    {
        if (count < 1 || m_env->get_stack_size() < count)
        {
            replace(count, as_value(r));
            return;
        }
        drop(count - 1);
        as_value& place = m_env->top(0);
        place.set_double(r);
        place.set_flags(0);
    }
    [[gnu::always_inline]] void replace_bool(int count, bool r)
    {
        if (count < 1 || m_env->get_stack_size() < count)
        {
            replace(count, as_value(r));
            return;
        }
        drop(count - 1);
        as_value& place = m_env->top(0);
        place.set_bool(r);
        place.set_flags(0);
    }

private:
    as_environment* m_env;
};

// The action bytes of a run: a byte outside them reads as 0 (the end action). Pushes rewrite
// items in place, so the bytes never move while a run holds them.
struct code_bytes
{
    const std::uint8_t* m_bytes;
    int m_length;

    std::uint8_t operator[](int at) const { return at >= 0 && at < m_length ? m_bytes[at] : 0; }
};

const zu_string& text_of(const as_value& v) { return v.to_zu_string(); }

std::uint16_t u16(const code_bytes& b, int at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// A zero-ended text of the payload starting at `at` and ending before `stop`; false when it does
// not end inside the payload.
bool payload_text(const code_bytes& b, int at, int stop, zu_string* out, int* next)
{
    const int length = b.m_length;
    int end = at;
    while (end < stop && end < length && b[end] != 0)
        ++end;
    if (end >= stop || end >= length)
        return false;
    *out = zu_string(reinterpret_cast<const char*>(b.m_bytes + at), end - at);
    *next = end + 1;
    return true;
}

} // namespace

void set_action_limit(long limit) { s_action_limit = limit; }
long get_action_limit() { return s_action_limit; }
void set_trace_handler(trace_handler handler) { s_trace = handler; }

void as_global_trace(const fn_call& fn)
{
    // The count is not consulted: trace() writes "undefined".
    zu_string buf;
    const zu_string& line = fn.arg(0).to_string(buf);
    if (s_trace)
        s_trace(line.c_str());
    else
        log_msg("%s\n", line.c_str());
}

namespace {

// What an action kept out of the run's loop needs of the run.
struct run_context
{
    as_environment* env;
    action_buffer* self;
    code_bytes bytes;
    array<with_stack_entry>* scopes;
    character* entry_target;
    player* p;
    as_value* result;
    bool function2;
};

// Where the run goes on after an action: the next offset, or the end of the run.
struct action_end
{
    int next;
    bool ended;
};

// The actions that loops seldom run, out of line: were they in the loop's function, their many
// locals and calls would keep the loop's own state (offset, bounds, code) in memory rather than
// in registers, for every action.
[[gnu::noinline]] action_end rare_action(const run_context& run, int code, int pc, int payload, int stop, int next)
{
    as_environment* const env = run.env;
    action_buffer& self = *run.self;
    const code_bytes& bytes = run.bytes;
    array<with_stack_entry>& scopes = *run.scopes;
    character* const entry_target = run.entry_target;
    player* const p = run.p;
    const bool function2 = run.function2;
    operands op(env);
    bool ended = false;
    switch (code)
    {
    // The general forms of actions whose common case the loop takes itself.
    case 0x47:
    {
        const as_value b = op.get(1), a = op.get(0);
        if (a.is_string() || b.is_string())
        {
            zu_string bb, ab;
            zu_string joined = b.to_string(bb);
            joined += a.to_string(ab);
            op.replace(2, as_value(joined));
        }
        else
        {
            op.replace(2, as_value(b.to_number() + a.to_number()));
        }
        break;
    }
    case 0x0E:
    case 0x49:
    case 0x66:
        // StrictEquals converts like the other two: movies compare 2 === "2" as true.
        op.replace_bool(2, op.get(1) == op.get(0));
        break;
    case 0x48:
    case 0x67:
    {
        const as_value b = op.get(1), a = op.get(0);
        bool r;
        if (b.is_string())
        {
            const int c = std::strcmp(text_of(b).c_str(), text_of(a).c_str());
            r = code == 0x48 ? c < 0 : c > 0;
        }
        else
        {
            r = code == 0x48 ? b.to_number() < a.to_number() : b.to_number() > a.to_number();
        }
        op.replace_bool(2, r);
        break;
    }
    case 0x1C:
    {
        // The operand is held while the name is read: most names are interned strings, read
        // without a copy.
        const as_value held = op.get(0);
        op.replace(1, env->get_variable(text_of(held), scopes));
        break;
    }
    case 0x1D:
    {
        // The name operand is held rather than its text copied, as for GetVariable.
        const as_value held = op.get(1);
        const as_value v = op.get(0);
        op.drop(2);
        env->set_variable(text_of(held), v, scopes);
        break;
    }
    case 0x04:
    case 0x05:
        if (character* t = env->get_target())
            t->goto_frame(t->get_current_frame() + (code == 0x04 ? 1 : -1));
        break;
    case 0x06:
    case 0x07:
        if (character* t = env->get_target())
            t->set_play_state(code == 0x06 ? character::PLAY : character::STOP);
        break;
    case 0x09:
        if (sound_handler* handler = get_sound_handler())
            handler->stop_all_sounds();
        break;
    case 0x3F:
    {
        const double b = op.number(1), a = op.number(0);
        op.replace(2, a == 0.0 ? as_value() : as_value(std::fmod(b, a)));
        break;
    }
    case 0x18:
    {
        const double n = op.number(0);
        op.replace(1, as_value(std::isnan(n) ? 0 : to_int(std::floor(n))));
        break;
    }
    case 0x30:
    {
        int n = to_int(op.number(0));
        if (n < 1)
            n = 1;
        op.replace(1, as_value(static_cast<double>(zu_random::next_random() % static_cast<unsigned>(n))));
        break;
    }
    case 0x10:
    {
        const bool r = op.get(1).to_bool() && op.get(0).to_bool();
        op.replace_bool(2, r);
        break;
    }
    case 0x11:
    {
        const bool r = op.get(1).to_bool() || op.get(0).to_bool();
        op.replace_bool(2, r);
        break;
    }
    case 0x44:
        op.replace(1, as_value(op.get(0)._typeof()));
        break;
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    {
        const double bn = op.number(1);
        const int a = to_int(op.number(0));
        const int b = to_int(bn);
        const int s = a & 0xFF;
        int r = 0;
        switch (code)
        {
        case 0x60: r = b & a; break;
        case 0x61: r = b | a; break;
        case 0x62: r = b ^ a; break;
        case 0x63: r = s >= 32 ? 0 : static_cast<int>(static_cast<unsigned>(b) << s); break;
        case 0x64: r = s >= 32 ? (b < 0 ? -1 : 0) : b >> s; break;
        default:
        {
            unsigned u = 0;
            if (!std::isnan(bn) && bn > 0)
                u = bn >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(bn);
            r = static_cast<int>(s >= 32 ? 0u : u >> s);
            break;
        }
        }
        op.replace(2, as_value(r));
        break;
    }
    case 0x13:
    {
        const as_value b = op.get(1), a = op.get(0);
        op.replace_bool(2, text_of(b) == text_of(a));
        break;
    }
    case 0x14:
        op.replace(1, as_value(text_of(op.get(0)).utf8_length()));
        break;
    case 0x15:
    {
        const zu_string s = text_of(op.get(2));
        const int len = s.length();
        int from = to_int(op.number(1)) - 1;
        from = from < 0 ? 0 : (from > len ? len : from);
        int count = to_int(op.number(0));
        if (count > len - from)
            count = len - from;
        if (count < 0)
            count = 0;
        op.replace(3, as_value(zu_string(s.c_str() + from, count)));
        break;
    }
    case 0x21:
    {
        zu_string joined = text_of(op.get(1));
        joined += text_of(op.get(0));
        op.replace(2, as_value(joined));
        break;
    }
    case 0x29:
    case 0x68:
    {
        const int c = std::strcmp(text_of(op.get(1)).c_str(), text_of(op.get(0)).c_str());
        op.replace_bool(2, code == 0x29 ? c < 0 : c > 0);
        break;
    }
    case 0x4B:
    {
        zu_string buf;
        op.replace(1, as_value(zu_string(op.get(0).to_string(buf))));
        break;
    }
    case 0x32:
    {
        // The operand is held: the text may live inside it.
        const as_value a = op.get(0);
        zu_string buf;
        const zu_string& s = a.to_string(buf);
        op.replace(1, as_value(static_cast<int>(static_cast<signed char>(s.c_str()[0]))));
        break;
    }
    case 0x33:
    {
        const char c[2] = {static_cast<char>(to_int(op.number(0)) & 0xFF), 0};
        op.replace(1, as_value(zu_string(c)));
        break;
    }
    case 0x88:
        self.process_decl_dict(pc, stop, p);
        break;
    case 0x94:
    {
        const as_value a = op.get(0);
        op.drop(1);
        if (scopes.size() <= 7)
            scopes.push_back(with_stack_entry(a.to_object(), next + u16(bytes, payload)));
        break;
    }
    case 0x3C:
    {
        const as_value held = op.get(1);
        const zu_string& name = text_of(held);
        const as_value v = op.get(0);
        op.drop(2);
        // In timeline code too: the variable is a local of the environment, read by name but
        // no member of the timeline.
        env->set_local(name, v);
        break;
    }
    case 0x41:
    {
        const zu_string name = text_of(op.get(0));
        op.drop(1);
        env->declare_local(name);
        break;
    }
    case 0x3B:
    {
        const zu_string name = text_of(op.get(0));
        bool r = false;
        if (!env->get_variable_raw(name, scopes).is_undefined())
        {
            const int local = env->find_local(name, true);
            as_value member;
            if (local >= 0)
            {
                env->get_locals()[local].m_value.set_undefined();
                r = true;
            }
            else if (env->get_member(zu_stringi(name.c_str()), &member))
            {
                env->set_member(zu_stringi(name.c_str()), as_value());
                r = true;
            }
        }
        op.replace_bool(1, r);
        break;
    }
    case 0x8B:
    {
        zu_string name;
        int after;
        if (payload_text(bytes, payload, stop, &name, &after))
            env->set_target(as_value(name), entry_target);
        break;
    }
    case 0x20:
    {
        const as_value a = op.get(0);
        op.drop(1);
        env->set_target(a, entry_target);
        break;
    }
    case 0x81:
        if (character* t = env->get_target())
            if (payload + 2 <= stop)
                t->goto_frame(u16(bytes, payload));
        break;
    case 0x8C:
    {
        zu_string label;
        int after;
        if (character* t = env->get_target())
            if (payload_text(bytes, payload, stop, &label, &after))
                t->goto_labeled_frame(zu_stringi(label.c_str()));
        break;
    }
    case 0x8D:
        op.drop(1);
        break;
    case 0x9F:
    {
        const as_value a = op.get(0);
        op.drop(1);
        character* t = env->get_target();
        if (!t || payload >= stop)
            break;
        const character::play_state state = bytes[payload] ? character::PLAY : character::STOP;
        bool go = false;
        if (a.is_number_type() && !std::isnan(a.to_number()))
        {
            t->goto_frame(to_int(a.to_number()));
            go = true;
        }
        else if (a.is_string())
        {
            double n;
            if (t->goto_labeled_frame(zu_stringi(text_of(a).c_str())))
                go = true;
            else if (string_to_number(&n, text_of(a).c_str()))
            {
                t->goto_frame(to_int(n));
                go = true;
            }
        }
        if (go)
            t->set_play_state(state);
        break;
    }
    case 0x22:
    {
        const as_value b = op.get(1);
        const int number = to_int(op.number(0));
        as_object* o = env->find_target(b);
        op.replace(2, o && o->is(1) ? get_property(o, number) : as_value());
        break;
    }
    case 0x23:
    {
        // Held: the operand may be the only reference to the object.
        const smart_ptr<as_object> o = env->find_target(op.get(2));
        const int number = to_int(op.number(1));
        const as_value v = op.get(0);
        op.drop(3);
        if (o && o->is(1))
            set_property(o.get_ptr(), number, v);
        break;
    }
    case 0x26:
    {
        if (env->get_stack_size() == 0)
            env->push(as_value());
        const as_value undefined;
        as_value ignored;
        fn_call call(&ignored, nullptr, &undefined, env, 1, env->get_top_index(), "trace");
        as_global_trace(call);
        op.drop(1);
        break;
    }
    case 0x34:
        env->push(as_value(static_cast<double>(zu_timer::get_ticks() - get_script_start_ticks(p))));
        break;
    case 0x9E:
    {
        const as_value a = op.get(0);
        if (character* t = env->get_target())
            t->call_frame_actions(a);
        op.drop(1);
        break;
    }
    case 0x24:
    {
        const as_value c = op.get(2);
        zu_string nb;
        const zu_string name = op.get(1).to_string(nb);
        const int depth = to_int(op.number(0));
        op.drop(3);
        as_object* source = c.to_object();
        if (!source)
        {
            zu_string cb;
            source = env->get_variable(c.to_string(cb), scopes).to_object();
        }
        if (source && source->is(1))
            static_cast<character*>(source)->clone_display_object(name, depth);
        break;
    }
    case 0x25:
    {
        // Held: the operand may be the only reference to the object.
        const smart_ptr<as_object> o = env->find_target(op.get(0));
        op.drop(1);
        if (o && o->is(1))
        {
            character* ch = static_cast<character*>(o.get_ptr());
            if (character* parent = ch->get_parent())
                parent->remove_display_object(ch);
        }
        break;
    }
    case 0x27:
    {
        const as_value a = op.get(0);
        character::drag_state st;
        as_object* o = env->find_target(a);
        character* ch = o && o->is(1) ? static_cast<character*>(o) : nullptr;
        st.m_character = ch;
        st.m_lock_centre = op.get(1).to_bool();
        st.m_constrained = op.get(2).to_bool();
        if (!ch)
            log_error("error: start_drag of invalid target '%s'.\n", a.is_string() ? text_of(a).c_str() : "");
        int used = 3;
        if (st.m_constrained)
        {
            st.m_x0 = static_cast<float>(op.number(6));
            st.m_y0 = static_cast<float>(op.number(5));
            st.m_x1 = static_cast<float>(op.number(4));
            st.m_y1 = static_cast<float>(op.number(3));
            used = 7;
        }
        op.drop(used);
        character* t = env->get_target();
        character* movie = t ? t->get_root_movie() : nullptr;
        if (movie && ch)
            movie->set_drag_state(st);
        break;
    }
    case 0x28:
    {
        character* t = env->get_target();
        if (character* movie = t ? t->get_root_movie() : nullptr)
            movie->stop_drag();
        break;
    }
    case 0x83:
    case 0x9A:
    {
        zu_string url, target;
        as_value target_value;
        if (code == 0x83)
        {
            int after;
            if (!payload_text(bytes, payload, stop, &url, &after) ||
                !payload_text(bytes, after, stop, &target, &after))
                break;
            target_value.set_zu_string(target);
        }
        else
        {
            zu_string ub, tb;
            url = op.get(1).to_string(ub);
            target = op.get(0).to_string(tb);
            target_value = op.get(0);
            op.drop(2);
        }
        if (std::strncmp(url.c_str(), "FSCommand:", 10) == 0)
        {
            if (fscommand_callback callback = get_fscommand_callback())
            {
                character* t = env->get_target();
                callback(t ? t->get_root_movie() : nullptr, url.c_str() + 10, target.c_str());
            }
        }
        else
            env->load_file(url.c_str(), target_value);
        break;
    }
    default:
    {
        // A copy is handed out: were `next` itself address-taken, every action would keep it
        // in memory rather than in a register.
        int after = next;
        const bool known = execute_object_action(env, self, code, payload, stop, scopes, function2, &after);
        next = after;
        if (!known)
        {
            if (code == 0x08 || code == 0x2A || code == 0x2C || code == 0x31 || code == 0x35 || code == 0x37 ||
                code == 0x45)
                log_error("todo opcode: %02X\n", code);
        }
        break;
    }
    }
    return {next, ended};
}

// The push items that loops seldom run, out of line as the actions above: a text item not yet
// turned into its cached form, a float, null, undefined, a boolean, and an unknown type (which
// pushes nothing and takes its type byte alone). Answers the offset of the next item, or -1
// (with a log line) when the item does not fit its record.
[[gnu::noinline]] int push_rare_item(const run_context& run, int item, int stop)
{
    as_environment* const env = run.env;
    const code_bytes& bytes = run.bytes;
    const int type = bytes[item];
    if (type == 0)
    {
        zu_string text;
        int after;
        if (!payload_text(bytes, item + 1, stop, &text, &after))
        {
            log_error("error: push item at %d does not fit its record\n", item);
            return -1;
        }
        // The cached form takes the same bytes as the text item.
        const zu_string* cached = run.p ? run.self->cache_string_item(item, stop, run.p) : nullptr;
        env->push(cached ? as_value(*cached) : as_value(text));
        return after;
    }
    const int size = type == 1 ? 4 : type == 5 ? 1 : 0;
    if (item + 1 + size > stop)
    {
        log_error("error: push item at %d does not fit its record\n", item);
        return -1;
    }
    const int at = item + 1;
    switch (type)
    {
    case 1:
    {
        const std::uint32_t w = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        float f;
        std::memcpy(&f, &w, sizeof(f));
        env->push(as_value(static_cast<double>(f)));
        break;
    }
    case 2:
    {
        as_value v;
        v.set_as_object(nullptr);
        env->push(v);
        break;
    }
    case 3:
        env->push(as_value());
        break;
    case 5:
        env->push(as_value(bytes[at] != 0));
        break;
    default:
        break;
    }
    return at + size;
}

} // namespace

void action_buffer::execute(as_environment* env) const
{
    array<with_stack_entry> empty;
    execute(env, 0, get_length(), nullptr, empty, false);
}

void action_buffer::execute(as_environment* env, int start, int length, as_value* result,
                            const array<with_stack_entry>& with_stack, bool function2) const
{
    if (!env)
        return;
    if (s_run_depth >= MAX_RUN_DEPTH)
    {
        log_error("error: script calls nested deeper than %d, call dropped\n", MAX_RUN_DEPTH);
        return;
    }
    if (s_run_depth == 0)
        s_actions_left = s_action_limit;
    struct depth_guard
    {
        depth_guard() { ++s_run_depth; }
        ~depth_guard() { --s_run_depth; }
    } depth;

    // The bytes may be rewritten by the push cache; the copy shares them.
    action_buffer& self = const_cast<action_buffer&>(*this);
    const int buffer_length = get_length();
    const code_bytes bytes{data(), buffer_length};
    // The bytes read without the bounds test, where the record's bounds are checked already.
    const std::uint8_t* const code_ptr = bytes.m_bytes;
    array<with_stack_entry> scopes(with_stack);
    character* entry_target = env->get_target();
    player* p = env->get_player();
    operands op(env);
    const int end = start + length;
    int pc = start;

    auto reg = [&](int r, bool* ok) __attribute__((always_inline)) -> as_value* {
        *ok = false;
        if (function2)
        {
            const int index = env->m_local_register.size() - 1 - r;
            if (index < 0 || index >= env->m_local_register.size())
                return nullptr;
            *ok = true;
            return &env->m_local_register[index];
        }
        if (r < 0 || r > 3)
            return nullptr;
        *ok = true;
        return &env->m_global_register[r];
    };

    // The strings pushes were turned into, as their table holds them now. The table grows, and
    // its buffer moves, only when a text item is first pushed or in an action run out of line
    // (a call may run this same code): they are read again after each of those. A push then
    // finds its string without a chain of loads through the buffer. The code block outlives
    // the run, as the bytes do.
    const array<const zu_string*>* cached = m_code ? &m_code->m_cached : nullptr;
    const zu_string* const* cached_strings = nullptr;
    int cached_count = 0;
    auto read_cached = [&]() __attribute__((always_inline)) {
        if (cached)
        {
            cached_strings = cached->data();
            cached_count = cached->size();
        }
    };
    read_cached();
    const run_context run{env, &self, bytes, &scopes, entry_target, p, result, function2};
    // Offsets below this lie inside both the run and the code: one unsigned comparison per
    // action tells them (a negative offset lies outside as well).
    const int inside = end < buffer_length ? (end > 0 ? end : 0) : buffer_length;
    // Whether the with-stack holds entries and whether an action limit is in force, kept here
    // rather than read from memory on every action: only the actions run out of line (which may
    // run scripts and native code) can change either, and both are read again after them.
    bool scoped = scopes.size() > 0;
    bool limited = s_action_limit > 0;

    // Loops are mostly pairs of actions: a register store and the pop of the value stored, a
    // comparison and the branch on it. The second of a pair is run with the first, one dispatch
    // sooner, when it could not go otherwise: no with-stack entry can end before it, it lies
    // inside the run and the code, and the action limit lets it run (it is counted then).
    auto next_is = [&](int pc_next, int wanted) __attribute__((always_inline)) {
        return !scoped && static_cast<unsigned>(pc_next) < static_cast<unsigned>(inside) &&
               code_ptr[pc_next] == wanted;
    };
    auto count_joined = [&]() __attribute__((always_inline)) {
        if (!limited)
            return true;
        if (s_actions_left <= 0)
            return false;
        --s_actions_left;
        return true;
    };
    // Where If goes on, its record ending at record_end with its offset at payload_at.
    auto branch = [&](bool taken, int record_end, int payload_at) __attribute__((always_inline)) {
        if (!taken)
            return record_end;
        const int target = record_end + static_cast<std::int16_t>(u16(bytes, payload_at));
        if (target > end || target < start)
        {
            log_error("branch to offset %d -- this section only runs to %d\n", target, end);
            return end;
        }
        return target;
    };
    // A comparison's result r taken by the If that follows, as If would take it from the stack;
    // false (nothing done) when the If is not joined. The If's record must fit the code, as the
    // loop requires of every record it runs.
    auto branch_joined = [&](bool r, int* pc_next) __attribute__((always_inline)) {
        const int at = *pc_next;
        if (!next_is(at, 0x9D) || at + 3 > buffer_length)
            return false;
        const int record_end = at + 3 + (code_ptr[at + 1] | code_ptr[at + 2] << 8);
        if (record_end > buffer_length || !count_joined())
            return false;
        op.drop(2);
        *pc_next = branch(r, record_end, at + 3);
        return true;
    };
    // The plain locals the variable actions found, by the interned name they were found for.
    // The locals' table changes (grows, moves, gains or loses a local of a name) only in the
    // actions run out of line, after which this is emptied: till then a name finds the same
    // local again, without the path test and the scan of the locals. Only interned names are
    // kept, as their texts live, unchanged, as long as the player.
    struct found_local
    {
        const zu_string* name;
        as_value* local;
    };
    found_local found[4] = {};
    bool found_any = false;
    auto plain_local = [&](const zu_string& name) __attribute__((always_inline)) -> as_value* {
        if (!name.is_permanent())
            return env->find_plain_local(name);
        found_local& at = found[(reinterpret_cast<std::uintptr_t>(&name) >> 4) & 3];
        if (at.name == &name)
            return at.local;
        as_value* local = env->find_plain_local(name);
        if (local)
        {
            at = {&name, local};
            found_any = true;
        }
        return local;
    };
    auto forget_locals = [&]() __attribute__((always_inline)) {
        if (found_any)
        {
            for (found_local& f : found)
                f = {};
            found_any = false;
        }
    };
    // The action at pc: its code, its payload's bounds and the offset of the next.
    int code = 0;
    int next = pc;
    int payload = pc;
    int stop = pc;
    // The actions loops run most end with their own copy of the step to the next action, so
    // each has its own indirect jump, which learns what follows that action; the others go
    // through the switch. The copy takes the loop's head when a with-stack entry or an action
    // limit is in force, or when the next record does not lie whole inside the run and code,
    // and the head does all its tests again then. Offsets from the step's end on take the head:
    // it is 0, so that every offset does, while the head has more to do than the bounds test.
    int step_end = !scoped && !limited ? inside : 0;
    // The handlers of the actions that have their own step, by the index handler_of gives each
    // code (0, the switch, for every other code).
    static const void* const handlers[] = {&&by_switch, &&h_add, &&h_subtract, &&h_multiply, &&h_divide,
                                           &&h_add2, &&h_increment, &&h_decrement, &&h_equals, &&h_compare,
                                           &&h_not, &&h_pop, &&h_store_register, &&h_push, &&h_jump, &&h_if,
                                           &&h_get_variable, &&h_set_variable};
    struct handler_table
    {
        std::uint8_t at[256];
        constexpr handler_table() : at()
        {
            at[0x0A] = 1;
            at[0x0B] = 2;
            at[0x0C] = 3;
            at[0x0D] = 4;
            at[0x47] = 5;
            at[0x50] = 6;
            at[0x51] = 7;
            at[0x0E] = 8;
            at[0x49] = 8;
            at[0x48] = 9;
            at[0x67] = 9;
            at[0x12] = 10;
            at[0x17] = 11;
            at[0x87] = 12;
            at[0x96] = 13;
            at[0x99] = 14;
            at[0x9D] = 15;
            at[0x1C] = 16;
            at[0x1D] = 17;
        }
    };
    static constexpr handler_table handler_of;
#define RUN_NEXT()                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        pc = next;                                                                                                     \
        if (static_cast<unsigned>(pc) >= static_cast<unsigned>(step_end))                                              \
            goto head;                                                                                                 \
        code = code_ptr[pc];                                                                                           \
        next = payload = stop = pc + 1;                                                                                \
        if (code >= 0x80)                                                                                              \
        {                                                                                                              \
            if (pc + 3 > buffer_length)                                                                                \
                goto head;                                                                                             \
            payload = pc + 3;                                                                                          \
            stop = next = payload + (code_ptr[pc + 1] | code_ptr[pc + 2] << 8);                                        \
            if (stop > buffer_length)                                                                                  \
                goto head;                                                                                             \
        }                                                                                                              \
        goto* handlers[handler_of.at[code]];                                                                           \
    } while (0)
    // An action that ends the run sets the next offset to the end: one test per action.
    for (;;)
    {
    head:
        if (scoped)
        {
            while (scopes.size() > 0 && scopes[scopes.size() - 1].m_block_end <= pc)
                scopes.resize(scopes.size() - 1);
            scoped = scopes.size() > 0;
            step_end = !scoped && !limited ? inside : 0;
        }
        if (static_cast<unsigned>(pc) >= static_cast<unsigned>(inside))
        {
            if (pc >= end)
                break;
            log_error("error: action at %d lies outside the code (%d bytes)\n", pc, buffer_length);
            break;
        }
        if (limited && --s_actions_left < 0)
        {
            log_error("error: action limit of %ld reached, script ended\n", s_action_limit);
            break;
        }
        // pc lies inside the code here, and so do the length bytes below.
        code = code_ptr[pc];
        next = pc + 1;
        payload = pc + 1;
        stop = pc + 1;
        if (code >= 0x80)
        {
            if (pc + 3 > buffer_length)
            {
                log_error("error: action record at %d is cut by the end of the code\n", pc);
                break;
            }
            payload = pc + 3;
            stop = payload + (code_ptr[pc + 1] | code_ptr[pc + 2] << 8);
            next = stop;
            if (stop > buffer_length)
            {
                log_error("error: action record at %d runs past the end of the code\n", pc);
                break;
            }
        }

    by_switch:
        switch (code)
        {
        case 0x00:
            return;
        case 0x0A:
        h_add:
            op.replace_number(2, op.number(1) + op.number(0));
            RUN_NEXT();
        case 0x0B:
        h_subtract:
            op.replace_number(2, op.number(1) - op.number(0));
            RUN_NEXT();
        case 0x0C:
        h_multiply:
            op.replace_number(2, op.number(1) * op.number(0));
            RUN_NEXT();
        case 0x0D:
        h_divide:
            op.replace_number(2, op.number(1) / op.number(0));
            RUN_NEXT();
        case 0x47:
        h_add2:
        {
            double bn, an;
            if (!op.two_numbers(&bn, &an))
                goto general;
            op.replace_number(2, bn + an);
            RUN_NEXT();
        }
        case 0x50:
        h_increment:
            op.replace_number(1, op.number(0) + 1);
            RUN_NEXT();
        case 0x51:
        h_decrement:
            op.replace_number(1, op.number(0) - 1);
            RUN_NEXT();
        case 0x4A:
            op.replace_number(1, op.number(0));
            break;
        case 0x0E:
        case 0x49:
        h_equals:
        {
            double bn, an;
            if (!op.two_numbers(&bn, &an))
                goto general;
            if (!branch_joined(bn == an, &next))
                op.replace_bool(2, bn == an);
            RUN_NEXT();
        }
        case 0x0F:
            op.replace_bool(2, op.number(1) < op.number(0));
            break;
        case 0x48:
        case 0x67:
        h_compare:
        {
            double bn, an;
            if (!op.two_numbers(&bn, &an))
                goto general;
            const bool r = code == 0x48 ? bn < an : bn > an;
            if (!branch_joined(r, &next))
                op.replace_bool(2, r);
            RUN_NEXT();
        }
        case 0x12:
        h_not:
            op.replace_bool(1, !op.truth(0));
            RUN_NEXT();
        case 0x17:
        h_pop:
            op.drop(1);
            RUN_NEXT();
        case 0x4C:
            env->push(op.get(0));
            break;
        case 0x4D:
            if (env->get_stack_size() >= 2)
            {
                as_value a = env->top(0);
                env->top(0) = env->top(1);
                env->top(1) = a;
            }
            break;
        case 0x87:
        h_store_register:
        {
            const int r = payload < stop ? code_ptr[payload] : 0;
            bool ok;
            as_value* slot = reg(r, &ok);
            if (ok && env->get_stack_size() > 0 && env->top(0).is_number_type())
            {
                // A number is stored as the assignment stores it, without the copy.
                const as_value& top = env->top(0);
                slot->set_double(top.to_number());
                slot->set_flags(top.get_flags());
            }
            else if (ok)
                *slot = op.get(0);
            else
                log_error("store_register[%d] -- register out of bounds!", r);
            if (next_is(next, 0x17) && count_joined())
            {
                op.drop(1);
                next = next + 1;
            }
            RUN_NEXT();
        }
        case 0x96:
        h_push:
        {
            // Each item is read once it is known to lie inside the record, and so inside the code.
            int item = payload;
            // The record's last name when a GetVariable follows, which may read it as a plain local.
            const zu_string* name = nullptr;
            while (item < stop)
            {
                const int type = code_ptr[item];
                if (type == CACHED_STRING_TYPE)
                {
                    if (item + 3 > stop)
                        break;
                    const int index = code_ptr[item + 1] | code_ptr[item + 2] << 8;
                    const zu_string* s = index < cached_count ? cached_strings[index] : get_cached_string(index);
                    if (!s)
                        break;
                    item += s->length() + 2;
                    if (item == stop && next < end &&
                        static_cast<unsigned>(next) < static_cast<unsigned>(buffer_length) && code_ptr[next] == 0x1C)
                    {
                        name = s;
                        break;
                    }
                    env->push_new(*s);
                    continue;
                }
                if (type != 4 && (type < 6 || type > 9))
                {
                    item = push_rare_item(run, item, stop);
                    read_cached();
                    if (item < 0)
                        break;
                    continue;
                }
                const int size = type == 6 ? 8 : type == 7 ? 4 : type == 9 ? 2 : 1;
                if (item + 1 + size > stop)
                {
                    log_error("error: push item at %d does not fit its record\n", item);
                    break;
                }
                const int at = item + 1;
                auto word = [&](int o) {
                    return static_cast<std::uint32_t>(code_ptr[o]) | static_cast<std::uint32_t>(code_ptr[o + 1]) << 8 |
                           static_cast<std::uint32_t>(code_ptr[o + 2]) << 16 |
                           static_cast<std::uint32_t>(code_ptr[o + 3]) << 24;
                };
                switch (type)
                {
                case 4:
                {
                    bool ok;
                    as_value* slot = reg(code_ptr[at], &ok);
                    if (ok)
                    {
                        env->push(*slot);
                    }
                    else
                    {
                        log_error("push register[%d] -- register out of bounds!\n", code_ptr[at]);
                        env->push(as_value());
                    }
                    break;
                }
                case 6:
                {
                    const std::uint64_t bits = static_cast<std::uint64_t>(word(at)) << 32 | word(at + 4);
                    double d;
                    std::memcpy(&d, &bits, sizeof(d));
                    env->push_new(d);
                    break;
                }
                case 7:
                    env->push_new(static_cast<int>(word(at)));
                    break;
                default:
                {
                    const int index = type == 8 ? code_ptr[at] : code_ptr[at] | code_ptr[at + 1] << 8;
                    if (const zu_string* s = get_dictionary_entry(index))
                    {
                        env->push_new(*s);
                    }
                    else
                    {
                        log_error("error: dict_lookup(%d) is out of bounds!\n", index);
                        env->push(as_value(0));
                    }
                    break;
                }
                }
                item = at + size;
            }
            if (name)
            {
                // The record's last name, for the GetVariable that follows. Found as a plain
                // local, its value is pushed where the name would go and GetVariable's fast path
                // would put it, without the name between, one dispatch sooner; the GetVariable
                // counts as an action run (at the action limit it is left to the loop, which ends
                // the run there). With the stack full the push could fail, and the two ways with
                // it: the name is pushed then.
                const as_value* local = !scoped && env->stack_has_room() && (!limited || s_actions_left > 0)
                                            ? plain_local(*name)
                                            : nullptr;
                if (local && local->get_type() != as_value::PROPERTY)
                {
                    if (limited)
                        --s_actions_left;
                    env->push(*local);
                    next = next + 1;
                }
                else
                    env->push_new(*name);
            }
            RUN_NEXT();
        }
        case 0x99:
        h_jump:
            // A target at or past the end ends the run through the loop condition; one before
            // the start ends it with a log line.
            next = next + static_cast<std::int16_t>(u16(bytes, payload));
            if (next < start)
            {
                log_error("error: jump to %d lies before the start %d\n", next, start);
                next = end;
            }
            RUN_NEXT();
        case 0x9D:
        h_if:
        {
            const bool taken = op.truth(0);
            op.drop(1);
            next = branch(taken, next, payload);
            RUN_NEXT();
        }
        case 0x3E:
            if (result)
                *result = op.get(0);
            op.drop(1);
            next = end;
            break;
        case 0x1C:
        h_get_variable:
        {
            // A plain name of a local, with no with-stack entry in force, is read straight over
            // the name's place. A bound property takes the general path, as its getter may run a
            // script that moves the stack.
            if (!scoped && env->get_stack_size() >= 1 && env->top(0).is_string())
            {
                as_value* local = plain_local(text_of(env->top(0)));
                if (local && local->get_type() != as_value::PROPERTY)
                {
                    env->top(0) = *local;
                    RUN_NEXT();
                }
            }
            goto general;
        }
        case 0x1D:
        h_set_variable:
        {
            // A local found as for GetVariable takes the value straight from the stack.
            if (!scoped && env->get_stack_size() >= 2 && env->top(1).is_string() &&
                env->top(0).get_type() != as_value::PROPERTY)
            {
                if (as_value* local = plain_local(text_of(env->top(1))))
                {
                    *local = env->top(0);
                    op.drop(2);
                    RUN_NEXT();
                }
            }
            goto general;
        }
        default:
        general:
        {
            const action_end after = rare_action(run, code, pc, payload, stop, next);
            read_cached();
            forget_locals();
            scoped = scopes.size() > 0;
            limited = s_action_limit > 0;
            step_end = !scoped && !limited ? inside : 0;
            next = after.ended ? end : after.next;
            break;
        }
        }
        pc = next;
    }
#undef RUN_NEXT
    if (env->get_target() != entry_target)
        env->set_target(entry_target);
}

} // namespace reel
