#pragma once
// The Array class: ordered lists of script values made by the Array constructor, the InitArray
// action, the "arguments" object of script functions and String.split. Elements are reached by
// index or by a name made of digits; the methods come from the Array method map.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class as_array : public as_object
{
public:
    // The most elements an index write or the constructor may grow an array to: a script asking
    // for a[1e9] gets a log line instead of gigabytes.
    static const int MAX_LENGTH = 1 << 20;

    explicit as_array(player* owner);
    ~as_array() override;

    bool is(int code) const override { return code == 16 || as_object::is(code); }
    // The elements' own texts joined with ","; valid until the next call.
    const char* to_string() override;
    bool set_member(const zu_stringi& name, const as_value& v) override;
    bool get_member(const zu_stringi& name, as_value* out) override;
    // False for a negative index or one at MAX_LENGTH or above (logged); grows the array.
    bool set_member(int index, const as_value& v) override;
    bool get_member(int index, as_value* out) override;
    void enumerate(as_environment* env) override;
    void mark_references(int mark, object_list& pending) override;
    void clear_own_refs(as_object* target, object_list& pending) override;

    void push(const as_value& v) { m_values.push_back(v); }
    // The array must not be empty.
    void pop(as_value* out);
    int size() const { return m_values.size(); }

    array<as_value>& get_values() { return m_values; }
    const array<as_value>& get_values() const { return m_values; }

private:
    zu_string m_text;
    array<as_value> m_values;
};

// The global "Array": the constructor of the player with the sort flags as hidden members.
smart_ptr<as_object> array_init(player* p);
void as_global_array_ctor(const fn_call& fn);

void as_array_tostring(const fn_call& fn);
void as_array_push(const fn_call& fn);
void as_array_pop(const fn_call& fn);
void as_array_concat(const fn_call& fn);
void as_array_join(const fn_call& fn);
void as_array_reverse(const fn_call& fn);
void as_array_sort(const fn_call& fn);
void as_array_shift(const fn_call& fn);
void as_array_unshift(const fn_call& fn);
void as_array_slice(const fn_call& fn);
void as_array_splice(const fn_call& fn);
void as_array_length(const fn_call& fn);

} // namespace reel
