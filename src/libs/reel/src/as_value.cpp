/*
 * Carries out the script value's heavier work: taking and releasing payloads, converting between
 * types, comparing, and running getters and setters. Setters take hold of the new payload before
 * drop_refs() lets the old one go, and release_payload() is the one place where owned strings and
 * counted references are given up. A property value bound to a target acts as whatever its getter
 * returns, so copying, converting or comparing one runs script through as_property. The string
 * cache at the end hands out permanent strings, which values refer to by address without owning
 * them, so the cache must outlive those values.
 */
#include "src/libs/reel/src/as_value.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_boolean.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_number.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_string.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"

namespace reel {

namespace {

// Built on first use and kept for the life of the process, so callers may hold the returned
// reference.
const zu_string& empty_string()
{
    static const zu_string empty;
    return empty;
}

} // namespace

bool string_to_number(double* out, const char* text)
{
    if (!text)
    {
        *out = 0.0;
        return false;
    }
    char* end = nullptr;
    *out = std::strtod(text, &end);
    // For "12px" the output is 12 but the result is false, and convert_to_number() then answers
    // NaN. Empty text fails the first test, as strtod leaves end at the start.
    return end != text && *end == '\0';
}

bool string_to_number(int* out, const char* text)
{
    if (!text)
    {
        *out = 0;
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // With "3000000000" the output is 2147483647 and the result is still true, since every digit
    // was consumed. Base 10 stops at the x of "0x10", giving 0 and false, where the strtod
    // overload reads 16.
    const long n = std::strtol(text, &end, 10);
    // A number beyond 32 bits is held at the nearest end rather than cut to its low bits.
    *out = n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
    return end != text && *end == '\0';
}

int to_int(double d)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d))
        return 0;
    // Both ends are tested before the cast because converting a double outside the range of int is
    // undefined. So 1e10 gives 2147483647, while -3.9 passes both tests and is cut to -3.
    if (d <= -2147483648.0)
        return -2147483647 - 1;
    if (d >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(d);
}

as_value::as_value(const wchar_t* wide) : as_value()
{
    // Gives the value an owned string for the encoder to fill. If the allocation fails the type is
    // undefined instead, hence the type test on the next line; null wide text leaves the string
    // empty.
    set_string("");
    zu_string* s = m_type == STRING ? const_cast<zu_string*>(string_ptr()) : nullptr;
    if (!s || !wide)
        return;
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wide text has 32-bit units here");
    zu_string::encode_utf8_from_wchar(s, reinterpret_cast<const std::uint32_t*>(wide));
}

// The general copy behind the copy constructor and operator=, for the cases they do not handle in
// line. The setters used here leave m_flags alone, so the flags are copied once at the end.
as_value& as_value::assign(const as_value& other)
{
    if (this == &other)
        return *this;
    switch (other.m_type)
    {
    case BOOLEAN:
        set_bool(other.m_payload[0] != 0);
        break;
    case NUMBER:
        set_double(other.number());
        break;
    case CONST_STRING:
    case STRING:
        set_zu_string(*other.string_ptr());
        break;
    case OBJECT:
        set_as_object(other.object_ptr());
        break;
    case PROPERTY:
        if (other.target_ptr())
        {
            // A bound property copies as what its getter answers now, flags included: the
            // member's own flags stay with the member.
            as_value result = other.read_property();
            *this = result;
            // The assignment above already brought the result's flags; going on to the shared flag
            // copy would overwrite them with the property's own.
            return *this;
        }
        else
        {
            // An unbound property is shared, not read: both values then count a reference to the
            // same getter/setter pair.
            as_property* prop = other.property_ptr();
            if (prop)
                prop->add_ref();
            drop_refs();
            m_type = PROPERTY;
            store_pointer(0, nullptr);
            store_pointer(1, prop);
        }
        break;
    // An undefined source gives a value with flags 0, even if the source carried flags.
    default:
        set_undefined();
        m_flags = 0;
        return *this;
    }
    m_flags = other.m_flags;
    return *this;
}

void as_value::set_string(const char* text)
{
    // The pointer is tested too, because drop_refs() leaves the type at STRING with a null
    // pointer.
    if (m_type == STRING && string_ptr())
    {
        // The string this value owns takes the text in its own storage.
        *const_cast<zu_string*>(string_ptr()) = text ? text : "";
        return;
    }
    // The new string is built before take_owned_string() drops the old payload, so text that
    // points into that payload is still readable while it is copied.
    take_owned_string(new (swf::MEMHINT_DEFAULT) zu_string(text ? text : ""));
}

// Takes over s, which must come from the player's allocator because release_payload() ends it with
// delete_internal().
void as_value::take_owned_string(zu_string* s)
{
    drop_refs();
    if (!s)
    {
        // No memory: the value reads as undefined rather than as a string without text.
        m_type = UNDEFINED;
        return;
    }
    m_type = STRING;
    store_pointer(0, s);
}

// Reached when the text is not permanent or when this value holds something to release first.
void as_value::set_zu_string_slow(const zu_string& text)
{
    if (m_type == STRING && string_ptr() == &text)
        return;
    // Only the address is kept, and release_payload() does nothing for CONST_STRING, so the text
    // must outlive the value.
    if (text.is_permanent())
    {
        drop_refs();
        m_type = CONST_STRING;
        store_pointer(0, &text);
        store_pointer(1, nullptr);
        return;
    }
    // The copy is made before the old payload goes: the text may belong to it.
    take_owned_string(new (swf::MEMHINT_DEFAULT) zu_string(text));
}

void as_value::set_as_object(as_object* object)
{
    if (m_type == OBJECT && object_ptr() == object)
        return;
    // Counted before the old payload goes: releasing the old object may drop the last other
    // reference to the new one. A null object is stored as type OBJECT with a null pointer, which
    // is the script's null.
    if (object)
        object->add_ref();
    drop_refs();
    m_type = OBJECT;
    store_pointer(0, object);
}

void as_value::set_as_c_function(as_c_function_ptr native)
{
    set_as_object(new (swf::MEMHINT_DEFAULT) as_c_function(nullptr, native));
}

void as_value::set_as_property(as_property* prop)
{
    if (prop)
        prop->add_ref();
    drop_refs();
    m_type = PROPERTY;
    // A null target marks the property as unbound, so assign() shares it instead of calling its
    // getter.
    store_pointer(0, nullptr);
    store_pointer(1, prop);
}

void as_value::set_property_target(as_object* target)
{
    if (m_type != PROPERTY)
        return;
    as_object* old = target_ptr();
    if (old == target)
        return;
    // The new target is counted and stored before the old one is dropped, so the value does not
    // point at a released object while drop_ref() runs. Once a target is bound, copying this value
    // calls the getter.
    if (target)
        target->add_ref();
    store_pointer(0, target);
    if (old)
        old->drop_ref();
}

// Each pointer is read out and cleared before its reference is dropped. A destructor that leads
// back to this value then finds null and cannot release the same thing twice.
void as_value::release_payload()
{
    switch (m_type)
    {
    case STRING:
    {
        zu_string* s = const_cast<zu_string*>(string_ptr());
        store_pointer(0, nullptr);
        delete_internal(s);
        break;
    }
    case OBJECT:
    {
        as_object* o = object_ptr();
        store_pointer(0, nullptr);
        if (o)
            o->drop_ref();
        break;
    }
    case PROPERTY:
    {
        as_object* target = target_ptr();
        as_property* prop = property_ptr();
        // Both slots are cleared before either drop, since dropping the target may end objects
        // that reach this value.
        store_pointer(0, nullptr);
        store_pointer(1, nullptr);
        if (target)
            target->drop_ref();
        if (prop)
            prop->drop_ref();
        break;
    }
    default:
        break;
    }
}

bool as_value::is_number() const { return m_type == NUMBER && !std::isnan(number()); }

bool as_value::is_function() const
{
    as_object* o = to_object();
    // 4 is the code cast_to.h lists for as_function; to_function() relies on this test for its
    // unchecked cast. A property value is not a function here, even if its getter would return
    // one.
    return o && o->is(4);
}

as_function* as_value::to_function() const { return is_function() ? static_cast<as_function*>(object_ptr()) : nullptr; }

as_value as_value::read_property() const
{
    // Starts undefined and stays so when there is no property or no getter, as get_property() then
    // writes nothing.
    as_value result;
    get_property(&result);
    return result;
}

double as_value::convert_to_number() const
{
    switch (m_type)
    {
    case UNDEFINED:
        return NAN;
    case BOOLEAN:
        return m_payload[0] ? 1.0 : 0.0;
    case NUMBER:
        return number();
    case CONST_STRING:
    case STRING:
    {
        double n = 0.0;
        // The whole text must be a number: "12" gives 12, but "12px", "12 " and empty text give
        // NaN.
        return string_to_number(&n, string_ptr()->c_str()) ? n : NAN;
    }
    case OBJECT:
        return object_ptr() ? object_ptr()->to_number() : NAN;
    case PROPERTY:
        return read_property().to_number();
    default:
        return 0.0;
    }
}

bool as_value::convert_to_bool() const
{
    switch (m_type)
    {
    case BOOLEAN:
        return m_payload[0] != 0;
    case NUMBER:
        // NaN compares unequal, so it is true.
        return number() != 0.0;
    case CONST_STRING:
    case STRING:
        // Only the length counts, so "0" and "false" are both true.
        return string_ptr()->length() > 0;
    case OBJECT:
        return object_ptr() ? object_ptr()->to_bool() : false;
    case PROPERTY:
        return read_property().to_bool();
    default:
        return false;
    }
}

// For a string value the result refers to the value's own string and buf is untouched; otherwise
// it is buf. The caller must keep both alive while using the result.
const zu_string& as_value::to_string(zu_string& buf) const
{
    switch (m_type)
    {
    case UNDEFINED:
        buf = "undefined";
        break;
    case BOOLEAN:
        buf = m_payload[0] ? "true" : "false";
        break;
    case NUMBER:
    {
        const double n = number();
        // Handled apart because the spelling printf gives NaN varies between C libraries.
        if (std::isnan(n))
        {
            buf = "NaN";
            break;
        }
        char text[50];
        // Fourteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. From 1e14
        // upward the exponent form appears, as in 1e+14.
        std::snprintf(text, sizeof(text), "%.14g", n);
        buf = text;
        break;
    }
    case CONST_STRING:
    case STRING:
        return *string_ptr();
    case OBJECT:
        if (!object_ptr())
            buf = "null";
        else if (const char* text = object_ptr()->to_string())
            buf = text;
        break;
    case PROPERTY:
    {
        const as_value result = read_property();
        zu_string text;
        // The returned reference may point into result or text, both local, so it is copied into
        // buf before they end.
        buf = result.to_string(text);
        break;
    }
    default:
        buf = "";
        break;
    }
    return buf;
}

const char* as_value::to_string() const { return is_string() ? string_ptr()->c_str() : ""; }

const zu_string& as_value::empty_text() { return empty_string(); }

const char* as_value::to_xstring() const
{
    if (is_string())
        return string_ptr()->c_str();
    if (m_type == OBJECT)
    {
        // One buffer serves all calls, so the text lasts only until the next call on an object
        // value.
        static char address[32];
        std::snprintf(address, sizeof(address), "0x%p", static_cast<void*>(object_ptr()));
        return address;
    }
    return "";
}

const char* as_value::_typeof() const
{
    switch (m_type)
    {
    case UNDEFINED:
        return "undefined";
    case BOOLEAN:
        return "boolean";
    case NUMBER:
        return "number";
    case CONST_STRING:
    case STRING:
        return "string";
    case OBJECT:
        return object_ptr() ? object_ptr()->_typeof() : "null";
    case PROPERTY:
    {
        // The text is static in every case, so it outlives the temporary.
        return read_property()._typeof();
    }
    default:
        return nullptr;
    }
}

bool as_value::is_instance_of(const as_function* ctor) const
{
    if (m_type == OBJECT)
        return object_ptr() && object_ptr()->is_instance_of(ctor);
    // Undefined and property values are instances of nothing; a property is not read here.
    if (m_type != BOOLEAN && m_type != NUMBER && !is_string())
        return false;
    // A primitive is an instance of Object and of its own kind's constructor.
    if (!ctor || !ctor->is(5))
        return false;
    // The is(5) test above is the as_c_function code from cast_to.h and makes this cast valid.
    // Constructors are matched by their native's address, so two function objects around the same
    // native count as the same constructor.
    const as_c_function_ptr native = static_cast<const as_c_function*>(ctor)->get_native();
    if (native == as_global_object_ctor)
        return true;
    if (m_type == BOOLEAN)
        return native == as_global_boolean_ctor;
    if (m_type == NUMBER)
        return native == as_global_number_ctor;
    return native == as_global_string_ctor;
}

// Primitives have no members of their own and look the name up in the built-in table of their
// kind. Undefined, null and property values answer false.
bool as_value::get_member(const zu_string& name, as_value* out) const
{
    switch (m_type)
    {
    case BOOLEAN:
        return get_builtin(BUILTIN_BOOLEAN, static_cast<const zu_stringi&>(name), out);
    case NUMBER:
        return get_builtin(BUILTIN_NUMBER, static_cast<const zu_stringi&>(name), out);
    case CONST_STRING:
    case STRING:
        return get_builtin(BUILTIN_STRING, static_cast<const zu_stringi&>(name), out);
    case OBJECT:
        return object_ptr() && object_ptr()->get_member(static_cast<const zu_stringi&>(name), out);
    default:
        return false;
    }
}

// Leaves out as it was when this is not a property or has no getter, so the caller should set it
// beforehand.
void as_value::get_property(as_value* out) const
{
    if (m_type == PROPERTY && property_ptr())
        property_ptr()->get(target_ptr(), out);
}

void as_value::get_property(const as_value& this_value, as_value* out) const
{
    if (m_type == PROPERTY && property_ptr())
        property_ptr()->get(this_value, out);
}

void as_value::set_property(const as_value& v) const
{
    if (m_type == PROPERTY && property_ptr())
        property_ptr()->set(target_ptr(), v);
}

bool as_value::operator==(const as_value& other) const
{
    const int right = other.m_type;
    const bool right_string = other.is_string();
    // NaN equals nothing here, itself included, so a text that is not a number never equals a
    // number.
    const auto numeric = [&]() { return to_number() == other.to_number(); };
    switch (m_type)
    {
    case UNDEFINED:
        // Undefined equals null, and the OBJECT case gives the same answer from the other side.
        return right == UNDEFINED || (right == OBJECT && !other.object_ptr());
    case BOOLEAN:
        if (right == BOOLEAN)
            return (m_payload[0] != 0) == (other.m_payload[0] != 0);
        if (right == NUMBER)
            return (m_payload[0] != 0) == other.to_bool();
        return right_string && numeric();
    case NUMBER:
        return (right == BOOLEAN || right == NUMBER || right_string) && numeric();
    case CONST_STRING:
    case STRING:
        if (right == BOOLEAN || right == NUMBER)
            return numeric();
        if (!right_string)
            return false;
        // Two strings compare byte by byte, with case and without conversion: "1" and "1.0"
        // differ, though each equals the number 1.
        return string_ptr()->length() == other.string_ptr()->length() &&
               std::memcmp(string_ptr()->c_str(), other.string_ptr()->c_str(),
                           static_cast<std::size_t>(string_ptr()->length())) == 0;
    case OBJECT:
        if (right == OBJECT)
            return object_ptr() == other.object_ptr();
        return right == UNDEFINED && !object_ptr();
    case PROPERTY:
        return read_property() == other;
    default:
        return false;
    }
}

as_property::as_property(const as_value& getter, const as_value& setter)
    : m_getter(getter.to_function()), m_setter(setter.to_function())
{
}

// Defined here, where as_function is a complete type, because the smart pointer members release
// their functions in it.
as_property::~as_property() {}

as_function* as_property::get_getter() const { return m_getter.get_ptr(); }
as_function* as_property::get_setter() const { return m_setter.get_ptr(); }

void as_property::get(as_object* target, as_value* out) const
{
    if (!m_getter)
        return;
    // The call may run script that drops the last outside reference to the target or to this
    // property. These holds keep the target and the function alive until it returns.
    smart_ptr<as_object> hold(target);
    smart_ptr<as_function> func(m_getter);
    as_environment env(target ? target->get_player() : nullptr);
    const as_value this_value(target);
    (*func)(fn_call(out, target, &this_value, &env, 0, 0, "get"));
}

void as_property::get(const as_value& this_value, as_value* out) const
{
    if (!m_getter)
        return;
    // No environment is passed in this form, and for a primitive this value the object argument is
    // null.
    smart_ptr<as_function> func(m_getter);
    (*func)(fn_call(out, this_value.to_object(), &this_value, nullptr, 0, 0, "get"));
}

void as_property::set(as_object* target, const as_value& v) const
{
    if (!m_setter)
        return;
    smart_ptr<as_object> hold(target);
    smart_ptr<as_function> func(m_setter);
    as_environment env(target ? target->get_player() : nullptr);
    // The new value is the call's single argument; it must be on the stack before get_top_index()
    // is taken, as the setter finds it through that index.
    env.push(v);
    const as_value this_value(target);
    // The setter's answer is not used, but a native setter gets a slot to write it to.
    as_value ignored;
    (*func)(fn_call(&ignored, target, &this_value, &env, 1, env.get_top_index(), "set"));
}

struct permanent_string_cache::table
{
    // Keys are compared with case, so "Foo" and "foo" get separate entries. The table destroys its
    // own key copies but not the strings its values point to.
    hash<zu_string, zu_stringi*> m_strings;
};

permanent_string_cache::permanent_string_cache() : m_table(nullptr) {}

permanent_string_cache::~permanent_string_cache() { clear(); }

const zu_stringi* permanent_string_cache::get(const zu_string& text)
{
    if (!m_table)
    {
        m_table = new (swf::MEMHINT_DEFAULT) table();
        if (!m_table)
            return nullptr;
    }
    zu_stringi* interned = nullptr;
    if (m_table->m_strings.get(text, &interned))
        return interned;
    interned = new (swf::MEMHINT_DEFAULT) zu_stringi(text);
    if (!interned)
        return nullptr;
    // The hash is computed now so that it is already cached in the string every later caller
    // shares.
    interned->get_hashi();
    // This mark makes set_zu_string() store the string's address instead of copying it.
    interned->set_permanent(true);
    // add() does not look for an existing key; the failed lookup above guarantees there is none.
    m_table->m_strings.add(*interned, interned);
    return interned;
}

// Ends every string get() has handed out, so no value or table may still refer to one. A later
// get() starts a new table.
void permanent_string_cache::clear()
{
    if (!m_table)
        return;
    // The strings go first, while the table can still be walked; destroying the table frees only
    // the pointers to them.
    for (auto& entry : m_table->m_strings)
        delete_internal(entry.second);
    delete_internal(m_table);
    m_table = nullptr;
}

int permanent_string_cache::size() const { return m_table ? m_table->m_strings.size() : 0; }

namespace {
permanent_string_cache& static_strings()
{
    // Built on first use; its destructor clears whatever is left at process exit, unless
    // clear_static_strings() did so earlier.
    static permanent_string_cache cache;
    return cache;
}
} // namespace

const zu_stringi* get_static_string(const zu_string& text) { return static_strings().get(text); }

void clear_static_strings() { static_strings().clear(); }

const zu_stringi* get_empty_static_string() { return get_static_string(zu_string()); }

} // namespace reel
