#include "src/libs/reel/src/as_array.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/cast_to.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {

enum sort_flag
{
    SORT_CASEINSENSITIVE = 1,
    SORT_DESCENDING = 2,
    SORT_UNIQUESORT = 4,
    SORT_RETURNINDEXEDARRAY = 8,
    SORT_NUMERIC = 16
};

// A name made only of the digits 0-9 (the empty name too) addresses an element.
bool is_index_name(const zu_string& name)
{
    for (const char* c = name.c_str(); *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The index a digit name stands for, held at INT_MAX when it is longer than 32 bits.
int index_of_name(const zu_string& name)
{
    const long long n = std::strtoll(name.c_str(), nullptr, 10);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

player* player_of(const fn_call& fn) { return fn.m_env ? fn.m_env->get_player() : nullptr; }

as_array* this_array(const fn_call& fn) { return fn.m_result ? cast_to<as_array>(fn.m_this_ptr) : nullptr; }

// The element texts with the separator between them. Only string elements have a text of
// their own: numbers, booleans, undefined and objects (nested arrays among them) add nothing.
void join_into(const array<as_value>& values, const char* separator, zu_string* out)
{
    zu_string text;
    for (int i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            text += separator;
        text += values[i].to_string();
    }
    *out = text;
}

// Clamps a start or end that may count from the end (negative) into 0 .. length.
int clamp_position(int position, int length)
{
    if (position < 0)
        position += length;
    return position < 0 ? 0 : (position > length ? length : position);
}

struct standard_array_sorter
{
    int m_flags;

    // By text: NUMERIC sorts compare numbers converted once, beside this comparison. Equal texts
    // (every non-string value has the empty one) go by their places in the array before the
    // sort, the earlier first, so that the order is total whatever the elements hold.
    bool ascending(const as_value& a, int place_a, const as_value& b, int place_b) const
    {
        const zu_string& ta = a.to_zu_string();
        const zu_string& tb = b.to_zu_string();
        if (&ta != &tb)
        {
            if (m_flags & SORT_CASEINSENSITIVE)
            {
                const int c = zu_string::stricmp(ta.c_str(), tb.c_str());
                if (c != 0)
                    return c < 0;
            }
            const int c = std::strcmp(ta.c_str(), tb.c_str());
            if (c != 0)
                return c < 0;
        }
        return place_a < place_b;
    }

    // DESCENDING asks the same question with the two exchanged, equal texts included.
    bool operator()(const as_value& a, int place_a, const as_value& b, int place_b) const
    {
        return (m_flags & SORT_DESCENDING) ? ascending(b, place_b, a, place_a) : ascending(a, place_a, b, place_b);
    }
};

struct custom_array_sorter
{
    const as_value& m_function;
    as_environment* m_env;

    // The function gets b as its first argument and a as its second; a goes first only when it
    // answers exactly 1.
    bool operator()(const as_value& a, const as_value& b) const
    {
        const int size = m_env->get_stack_size();
        m_env->push(a);
        m_env->push(b);
        const as_value result = call_method(m_function, m_env, m_function, 2, m_env->get_top_index(), "???");
        m_env->set_stack_size(size);
        return to_int(result.to_number()) == 1;
    }
};

// A stable merge sort of order (indices of the elements), by the less-than test on two indices.
// Each step reads and writes only the two index buffers, so no answer of the test can lead it
// outside them.
template<class Less>
bool merge_sort(array<int>& order, const Less& less)
{
    const int n = order.size();
    array<int> scratch;
    if (!scratch.resize(n))
        return false;
    array<int>* from = &order;
    array<int>* to = &scratch;
    for (int width = 1; width < n; width *= 2)
    {
        for (int left = 0; left < n; left += 2 * width)
        {
            const int middle = left + width < n ? left + width : n;
            const int right = middle + width < n ? middle + width : n;
            int i = left, j = middle, k = left;
            while (i < middle && j < right)
            {
                // The right one goes first only when strictly before the left one.
                if (less((*from)[j], (*from)[i]))
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < middle)
                (*to)[k++] = (*from)[i++];
            while (j < right)
                (*to)[k++] = (*from)[j++];
        }
        array<int>* swap = from;
        from = to;
        to = swap;
    }
    if (from != &order)
        order = *from;
    return true;
}

} // namespace

as_array::as_array(player* owner) : as_object(owner)
{
    set_ctor(as_value(new (swf::MEMHINT_DEFAULT) as_c_function(nullptr, as_global_array_ctor)));
}

as_array::~as_array()
{
    for (int i = 0; i < m_values.size(); ++i)
        defer_release(m_values[i]);
}

const char* as_array::to_string()
{
    join_into(m_values, ",", &m_text);
    return m_text.c_str();
}

bool as_array::get_member(const zu_stringi& name, as_value* out)
{
    if (get_builtin(BUILTIN_ARRAY, name, out))
    {
        if (out->is_property())
            out->set_property_target(this);
        return true;
    }
    if (as_object::get_member(name, out))
        return true;
    if (is_index_name(name))
        return get_member(index_of_name(name), out);
    return false;
}

bool as_array::set_member(const zu_stringi& name, const as_value& v)
{
    if (is_index_name(name) && set_member(index_of_name(name), v))
        return true;
    return as_object::set_member(name, v);
}

bool as_array::get_member(int index, as_value* out)
{
    if (index < 0 || index >= m_values.size())
        return false;
    *out = m_values[index];
    return true;
}

bool as_array::set_member(int index, const as_value& v)
{
    if (index < 0)
        return false;
    if (index >= MAX_LENGTH)
    {
        log_error("error: array index %d is above the limit of %d elements, write refused\n", index, MAX_LENGTH);
        return false;
    }
    if (index >= m_values.size())
    {
        // The value may be an element of this array, which the growth moves.
        const as_value copy(v);
        if (!m_values.resize(index + 1))
            return false;
        m_values[index] = copy;
        return true;
    }
    m_values[index] = v;
    return true;
}

void as_array::pop(as_value* out)
{
    *out = m_values.back();
    m_values.pop_back();
}

void as_array::enumerate(as_environment* env)
{
    as_object::enumerate(env);
    for (int i = 0; i < m_values.size(); ++i)
        env->push(as_value(i));
}

void as_array::mark_references(int mark, object_list& pending)
{
    as_object::mark_references(mark, pending);
    for (int i = 0; i < m_values.size(); ++i)
        reach(m_values[i].to_object(), mark, pending);
}

void as_array::clear_own_refs(as_object* target, object_list& pending)
{
    as_object::clear_own_refs(target, pending);
    for (int i = 0; i < m_values.size(); ++i)
    {
        as_object* o = m_values[i].to_object();
        // An element that is the unreachable target is cut like a member, or an array that
        // holds itself would never be freed.
        if (o == target)
            m_values[i].set_undefined();
        else if (o)
            pending.push_back(o);
    }
}

smart_ptr<as_object> array_init(player* p)
{
    smart_ptr<as_c_function> ctor = new (swf::MEMHINT_DEFAULT) as_c_function(p, as_global_array_ctor);
    if (!ctor)
        return nullptr;
    const struct
    {
        const char* name;
        int value;
    } flags[] = {{"CASEINSENSITIVE", SORT_CASEINSENSITIVE},
                 {"DESCENDING", SORT_DESCENDING},
                 {"UNIQUESORT", SORT_UNIQUESORT},
                 {"RETURNINDEXEDARRAY", SORT_RETURNINDEXEDARRAY},
                 {"NUMERIC", SORT_NUMERIC}};
    for (const auto& flag : flags)
    {
        as_value v(flag.value);
        ctor->builtin_member(zu_stringi(flag.name), v);
    }
    return ctor.get_ptr();
}

void as_global_array_ctor(const fn_call& fn)
{
    if (!fn.m_result)
        return;
    smart_ptr<as_array> made = new (swf::MEMHINT_DEFAULT) as_array(player_of(fn));
    if (!made)
        return;
    if (fn.m_nargs == -1 && fn.m_first_arg_bottom_index == -1)
    {
        // The InitArray form: the count and then the elements lie on the stack, the first
        // element on top. Only what the stack holds is taken.
        as_environment* env = fn.m_env;
        if (env && env->get_stack_size() > 0)
        {
            int count = to_int(env->pop().to_number());
            if (count > env->get_stack_size())
                count = env->get_stack_size();
            for (int i = 0; i < count; ++i)
                made->push(env->pop());
        }
    }
    else if (fn.m_nargs == 1)
    {
        const int count = int_arg(fn, 0);
        if (count >= as_array::MAX_LENGTH)
            log_error("error: array of %d elements is above the limit of %d, left empty\n", count,
                      as_array::MAX_LENGTH);
        else if (count > 0)
            made->get_values().resize(count);
    }
    else
    {
        for (int i = 0; i < fn.m_nargs; ++i)
            made->push(fn.arg(i));
    }
    fn.m_result->set_as_object(made.get_ptr());
}

void as_array_tostring(const fn_call& fn)
{
    if (as_array* a = this_array(fn))
        fn.m_result->set_string(a->to_string());
}

void as_array_length(const fn_call& fn)
{
    if (as_array* a = this_array(fn))
        fn.m_result->set_int(a->size());
}

void as_array_push(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    for (int i = 0; i < fn.m_nargs; ++i)
        a->push(fn.arg(i));
    fn.m_result->set_int(a->size());
}

void as_array_pop(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (a && a->size() > 0)
        a->pop(fn.m_result);
}

void as_array_shift(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a || a->size() == 0)
        return;
    a->get_member(0, fn.m_result);
    a->get_values().remove(0);
}

void as_array_unshift(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    array<as_value> values;
    for (int i = 0; i < fn.m_nargs; ++i)
        values.push_back(fn.arg(i));
    const array<as_value>& old = a->get_values();
    for (int i = 0; i < old.size(); ++i)
        values.push_back(old[i]);
    a->get_values() = values;
    fn.m_result->set_int(a->size());
}

void as_array_reverse(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    array<as_value>& v = a->get_values();
    for (int i = 0, j = v.size() - 1; i < j; ++i, --j)
    {
        const as_value t = v[i];
        v[i] = v[j];
        v[j] = t;
    }
}

void as_array_concat(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    smart_ptr<as_array> made = new (swf::MEMHINT_DEFAULT) as_array(player_of(fn));
    if (!made)
        return;
    made->get_values() = a->get_values();
    for (int i = 0; i < fn.m_nargs; ++i)
    {
        as_array* other = cast_to<as_array>(fn.arg(i).to_object());
        if (!other)
            continue;
        // Copied before the appends: the argument may be the new array's source itself.
        const array<as_value> values(other->get_values());
        for (int j = 0; j < values.size(); ++j)
            made->push(values[j]);
    }
    fn.m_result->set_as_object(made.get_ptr());
}

void as_array_join(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    // The separator is read before the text is built: it is an argument on the stack.
    const zu_string separator = fn.m_nargs >= 1 ? fn.arg(0).to_zu_string() : zu_string(",");
    zu_string text;
    join_into(a->get_values(), separator.c_str(), &text);
    fn.m_result->set_zu_string(text);
}

void as_array_slice(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    const int length = a->size();
    const int start = clamp_position(fn.m_nargs >= 1 ? int_arg(fn, 0) : 0, length);
    const int end = fn.m_nargs >= 2 ? clamp_position(int_arg(fn, 1), length) : length;
    smart_ptr<as_array> made = new (swf::MEMHINT_DEFAULT) as_array(player_of(fn));
    if (!made)
        return;
    for (int i = start; i < end; ++i)
        made->push(a->get_values()[i]);
    fn.m_result->set_as_object(made.get_ptr());
}

void as_array_splice(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    const int length = a->size();
    long long start = fn.m_nargs >= 1 ? int_arg(fn, 0) : 0;
    if (start < 0)
        start += length;
    const long long remove = fn.m_nargs >= 2 ? int_arg(fn, 1) : length - start;
    long long end = start + remove;
    if (end > length)
        end = length;
    if (end < 0)
        end = 0;
    start = start < 0 ? 0 : (start > length ? length : start);
    const as_value inserted = fn.m_nargs > 2 ? fn.arg(2) : as_value();

    smart_ptr<as_array> removed = new (swf::MEMHINT_DEFAULT) as_array(player_of(fn));
    if (!removed)
        return;
    array<as_value> kept;
    const array<as_value>& values = a->get_values();
    for (int i = 0; i < length; ++i)
    {
        if (i == start && !inserted.is_undefined())
            kept.push_back(inserted);
        if (i >= start && i < end)
            removed->push(values[i]);
        else
            kept.push_back(values[i]);
    }
    a->get_values() = kept;
    fn.m_result->set_as_object(removed.get_ptr());
}

void as_array_sort(const fn_call& fn)
{
    as_array* a = this_array(fn);
    if (!a)
        return;
    // The comparison function may drop every other reference to the array.
    smart_ptr<as_array> hold(a);
    fn.m_result->set_as_object(a);
    if (a->size() == 0)
        return;
    // The sort runs on a snapshot that holds its own references, so a comparison function that
    // changes the array cannot free what the sort still reads; the sorted snapshot then
    // replaces the elements.
    const array<as_value> snapshot(a->get_values());
    array<int> order;
    if (!order.resize(snapshot.size()))
        return;
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    const as_value first = fn.arg(0);
    const int flags = fn.m_nargs >= 1 && !first.is_function() ? to_int(first.to_number()) : 0;
    bool sorted;
    if (first.is_function())
    {
        as_environment own(player_of(fn));
        const custom_array_sorter less{first, fn.m_env ? fn.m_env : &own};
        sorted = merge_sort(order, [&](int i, int j) { return less(snapshot[i], snapshot[j]); });
    }
    else if (flags & SORT_NUMERIC)
    {
        // Each element is converted once, not once per comparison.
        array<double> keys;
        keys.reserve(snapshot.size());
        for (int i = 0; i < snapshot.size(); ++i)
            keys.push_back(snapshot[i].to_number());
        const bool descending = (flags & SORT_DESCENDING) != 0;
        sorted = keys.size() == snapshot.size() &&
                 merge_sort(order, [&](int i, int j) { return descending ? keys[j] < keys[i] : keys[i] < keys[j]; });
    }
    else
    {
        const standard_array_sorter less{flags};
        sorted = merge_sort(order, [&](int i, int j) { return less(snapshot[i], i, snapshot[j], j); });
    }
    // The snapshot holds every element, so the array can be rewritten in place.
    array<as_value>& values = a->get_values();
    if (!sorted || !values.resize(snapshot.size()))
        return;
    for (int i = 0; i < order.size(); ++i)
        values[i] = snapshot[order[i]];
}

} // namespace reel
