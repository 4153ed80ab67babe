#pragma once
// The one value type of the script machine: stack entries, registers, locals, members, arguments
// and results are all as_values. A value is a flag byte (the member attributes that travel with
// it), a type byte and a payload: a boolean, a number, a string (permanent, referred to, or owned
// by the value), a counted object reference, or a getter/setter property bound to an object.
// Values move by their bytes inside the player's arrays and tables, so they hold no pointer into
// themselves.

#include <cstdint>
#include <cstring>

#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class as_object;
class as_function;
class as_property;
class player;
struct fn_call;

typedef void (*as_c_function_ptr)(const fn_call& fn);

// Text to number: true only when strtod took at least one character and stopped at the end of
// the text (leading white space passes, anything after the number does not). The number read is
// stored in every case (0 when nothing was read).
bool string_to_number(double* out, const char* text);
// The same through strtol in base 10.
bool string_to_number(int* out, const char* text);
// A number as a 32-bit integer: truncated toward zero, saturating at the ends of the range, NaN
// giving 0.
int to_int(double d);

class as_value
{
public:
    enum type_code : std::int8_t
    {
        UNDEFINED = 0,
        BOOLEAN = 1,
        NUMBER = 2,
        CONST_STRING = 3,
        STRING = 4,
        OBJECT = 5,
        PROPERTY = 6
    };

    // Attribute bits of a stored member.
    enum flag_bits : std::uint8_t
    {
        DONT_ENUM = 0x01,
        // Carried and set by ASSetPropFlags; nothing tests it.
        DONT_DELETE = 0x02,
        READ_ONLY = 0x04
    };

    as_value() : m_flags(0), m_type(UNDEFINED) { std::memset(m_payload, 0, sizeof(m_payload)); }
    explicit as_value(bool b) : as_value() { set_bool(b); }
    as_value(int n) : as_value() { set_double(n); }
    as_value(double n) : as_value() { set_double(n); }
    // An owned string (null gives the empty text).
    as_value(const char* text) : as_value() { set_string(text); }
    as_value(const zu_string& text) : as_value() { set_zu_string(text); }
    // An owned string: the UTF-8 encoding of the wide text (one code point per unit).
    explicit as_value(const wchar_t* wide);
    as_value(as_object* object) : as_value() { set_as_object(object); }
    // Booleans, numbers and permanent strings are copied here, in line, each by the field it
    // uses (a copy of the whole payload would read it across the stores that just wrote it): the
    // script machine copies them more than anything else.
    [[gnu::always_inline]] as_value(const as_value& other) : m_flags(0), m_type(UNDEFINED)
    {
        std::memset(m_payload, 0, sizeof(m_payload));
        if (other.m_type == NUMBER)
            std::memcpy(m_payload, other.m_payload, sizeof(double));
        else if (other.m_type == CONST_STRING)
            store_pointer(0, other.string_ptr());
        else if (other.m_type == BOOLEAN)
            m_payload[0] = other.m_payload[0];
        else
        {
            assign(other);
            return;
        }
        m_type = other.m_type;
        m_flags = other.m_flags;
    }
    ~as_value() { drop_refs(); }

    // Numbers over values that hold no reference are assigned here, in line.
    [[gnu::always_inline]] as_value& operator=(const as_value& other)
    {
        if (other.m_type == NUMBER && !holds_refs())
        {
            m_type = NUMBER;
            std::memcpy(m_payload, other.m_payload, sizeof(double));
            m_flags = other.m_flags;
            return *this;
        }
        return assign(other);
    }

    std::uint8_t get_flags() const { return m_flags; }
    void set_flags(std::uint8_t flags) { m_flags = flags; }
    type_code get_type() const { return static_cast<type_code>(m_type); }

    void set_undefined()
    {
        drop_refs();
        m_type = UNDEFINED;
    }
    void set_bool(bool b)
    {
        drop_refs();
        m_type = BOOLEAN;
        m_payload[0] = b ? 1 : 0;
    }
    void set_double(double n)
    {
        drop_refs();
        m_type = NUMBER;
        std::memcpy(m_payload, &n, sizeof(n));
    }
    void set_int(int n) { set_double(n); }
    // An owned copy; an owned string value copies the text into the string it already has.
    void set_string(const char* text);
    // Refers to a permanent string; copies any other one (with its cached hash).
    void set_zu_string(const zu_string& text)
    {
        if (text.is_permanent() && !holds_refs())
        {
            m_type = CONST_STRING;
            store_pointer(0, &text);
            store_pointer(1, nullptr);
            return;
        }
        set_zu_string_slow(text);
    }
    void set_as_object(as_object* object);
    // A new native function object of no player around the native.
    void set_as_c_function(as_c_function_ptr native);
    // An unbound property value holding prop.
    void set_as_property(as_property* prop);
    // Replaces the bound target of a property value (null unbinds).
    void set_property_target(as_object* target);
    // Releases what the payload holds; the type code stays, so the value must be set again
    // before it is read.
    void drop_refs()
    {
        if (holds_refs())
            release_payload();
    }

    bool is_undefined() const { return m_type == UNDEFINED; }
    bool is_bool() const { return m_type == BOOLEAN; }
    bool is_number_type() const { return m_type == NUMBER; }
    bool is_string() const { return m_type == CONST_STRING || m_type == STRING; }
    bool is_object() const { return m_type == OBJECT; }
    bool is_property() const { return m_type == PROPERTY; }
    // A number that is not NaN.
    bool is_number() const;
    bool is_function() const;

    double to_number() const { return m_type == NUMBER ? number() : convert_to_number(); }
    bool to_bool() const { return m_type == BOOLEAN ? m_payload[0] != 0 : convert_to_bool(); }
    // The value's own string for a string value, else buf filled with the converted text.
    const zu_string& to_string(zu_string& buf) const;
    // The text of a string value; the empty text for every other type (no conversion).
    const char* to_string() const;
    const zu_string& to_zu_string() const { return is_string() ? *string_ptr() : empty_text(); }
    // As to_string(), but an object value gives its address.
    const char* to_xstring() const;
    // Null for a type code outside the table.
    const char* _typeof() const;
    // Null unless an object value.
    as_object* to_object() const { return m_type == OBJECT ? object_ptr() : nullptr; }
    as_function* to_function() const;
    bool is_instance_of(const as_function* ctor) const;
    bool get_member(const zu_string& name, as_value* out) const;

    as_property* to_property() const { return m_type == PROPERTY ? property_ptr() : nullptr; }
    as_object* get_property_target() const { return m_type == PROPERTY ? target_ptr() : nullptr; }
    // The getter's result on the bound target.
    void get_property(as_value* out) const;
    // The getter's result with this_value as the this value.
    void get_property(const as_value& this_value, as_value* out) const;
    // The setter on the bound target.
    void set_property(const as_value& v) const;

    bool operator==(const as_value& other) const;
    bool operator!=(const as_value& other) const { return !(*this == other); }

private:
    // Owned strings, objects and properties: the types whose payload must be released.
    bool holds_refs() const { return m_type == STRING || m_type == OBJECT || m_type == PROPERTY; }
    void release_payload();
    as_value& assign(const as_value& other);
    double convert_to_number() const;
    bool convert_to_bool() const;
    static const zu_string& empty_text();
    void set_zu_string_slow(const zu_string& text);

    // The payload is three pointers wide at most (a property's target and property); a number
    // is kept in its first 8 bytes and always moved by byte copy.
    double number() const
    {
        double n;
        std::memcpy(&n, m_payload, sizeof(n));
        return n;
    }
    const zu_string* string_ptr() const
    {
        const zu_string* s;
        std::memcpy(&s, m_payload, sizeof(s));
        return s;
    }
    as_object* object_ptr() const
    {
        as_object* o;
        std::memcpy(&o, m_payload, sizeof(o));
        return o;
    }
    as_object* target_ptr() const { return object_ptr(); }
    as_property* property_ptr() const
    {
        as_property* p;
        std::memcpy(&p, m_payload + sizeof(void*), sizeof(p));
        return p;
    }
    void store_pointer(int slot, const void* p) { std::memcpy(m_payload + slot * sizeof(void*), &p, sizeof(p)); }
    // Releases the payload and holds s as the owned string (undefined for null).
    void take_owned_string(zu_string* s);
    // The property's getter result on its target, or undefined.
    as_value read_property() const;

    std::uint8_t m_flags;
    std::int8_t m_type;
    unsigned char m_payload[2 * sizeof(void*)];
};

// A getter/setter pair, stored unbound in a member and bound to the object it is read from.
class as_property : public ref_counted
{
public:
    // Each side is the argument's function, or none.
    as_property(const as_value& getter, const as_value& setter);
    ~as_property() override;

    void get(as_object* target, as_value* out) const;
    void get(const as_value& this_value, as_value* out) const;
    void set(as_object* target, const as_value& v) const;

    as_function* get_getter() const;
    as_function* get_setter() const;

private:
    smart_ptr<as_function> m_getter;
    smart_ptr<as_function> m_setter;
};

// A table of interned texts (compared with case), each a heap copy that carries its
// case-insensitive hash and the permanent mark; the copies live as long as the table.
class permanent_string_cache
{
public:
    permanent_string_cache();
    ~permanent_string_cache();
    permanent_string_cache(const permanent_string_cache&) = delete;
    permanent_string_cache& operator=(const permanent_string_cache&) = delete;

    // Null only when no memory can be had.
    const zu_stringi* get(const zu_string& text);
    void clear();
    int size() const;

private:
    struct table;
    table* m_table;
};

// The interned copy of a text in the process-wide static cache, used for names set on objects
// without a live player.
const zu_stringi* get_static_string(const zu_string& text);
// Empties the static cache (shutdown).
void clear_static_strings();
// The permanent empty string of no player.
const zu_stringi* get_empty_static_string();

} // namespace reel
