#pragma once
// The parsed form of one ActionScript 3 block (a DoABC tag): constant pools, method signatures
// and bodies, and the instance, class and script records with their traits. Read once while the
// movie loads. Every count is bounded by the bytes left in the tag, so a damaged block stops
// early instead of allocating or looping on numbers it does not hold.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace reel {

class abc_def;
class as_3_function;
class as_function;
class movie_definition_sub;
class player;
class stream;

struct namespac
{
    std::int32_t m_kind = 0;
    std::int32_t m_name = 0;
};

struct multiname
{
    std::int32_t m_kind = 0;
    std::int32_t m_flags = 0;
    std::int32_t m_ns = 0;
    std::int32_t m_ns_set = 0;
    std::int32_t m_name = 0;
};

struct option_detail
{
    std::int32_t m_value = 0;
    std::uint8_t m_kind = 0;
};

// Metadata entries are consumed (name and key/value pairs) so the rest of the block stays in
// step; nothing reads what they say.
class metadata_info : public ref_counted
{
public:
    void read(stream* in, abc_def* abc);
};

class traits_info : public ref_counted
{
public:
    enum kind
    {
        SLOT = 0,
        METHOD = 1,
        GETTER = 2,
        SETTER = 3,
        CLASS = 4,
        FUNCTION = 5,
        CONST = 6
    };

    void read(stream* in, abc_def* abc);

    std::int32_t m_name = 0;
    std::uint8_t m_kind = 0;
    std::uint8_t m_attr = 0;
    std::int32_t m_index = 0;
    std::int32_t m_index2 = 0;
    std::int32_t m_vindex = 0;
    std::uint8_t m_vkind = 0;
    array<std::int32_t> m_metadata;
};

class instance_info : public ref_counted
{
public:
    void read(stream* in, abc_def* abc);

    std::int32_t m_name = 0;
    std::int32_t m_super_name = 0;
    std::uint8_t m_flags = 0;
    std::int32_t m_protected_ns = 0;
    array<std::int32_t> m_interface;
    std::int32_t m_iinit = 0;
    array<smart_ptr<traits_info>> m_trait;
};

class class_info : public ref_counted
{
public:
    void read(stream* in, abc_def* abc);

    std::int32_t m_cinit = 0;
    array<smart_ptr<traits_info>> m_trait;
};

class script_info : public ref_counted
{
public:
    void read(stream* in, abc_def* abc);

    std::int32_t m_init = 0;
    array<smart_ptr<traits_info>> m_trait;
};

class except_info : public ref_counted
{
public:
    void read(stream* in, abc_def* abc);

    std::int32_t m_from = 0;
    std::int32_t m_to = 0;
    std::int32_t m_target = 0;
    std::int32_t m_exc_type = 0;
    std::int32_t m_var_name = 0;
};

// A u30 count, bounded by the bytes left in the tag: no entry takes less than one byte.
int read_abc_count(stream* in);
// Reads count traits into list (bounded as above).
void read_traits(stream* in, abc_def* abc, array<smart_ptr<traits_info>>& list);

class abc_def : public ref_counted
{
public:
    explicit abc_def(player* owner);
    ~abc_def() override;

    void read(stream* in, movie_definition_sub* m);
    void read_cpool(stream* in);

    // The instance initialiser of the first instance record, whatever the name: the movie's
    // document class is the only one asked for. Null without instance records or when the index
    // names no method.
    as_function* get_class_constructor(const zu_string& name) const;
    instance_info* find_instance(const zu_string& name) const;

    // The methods hold their block; the block lets go of them when its movie does, so the two
    // never keep each other alive.
    void release_methods();

    // Pool lookups that answer the default for an index out of range.
    const char* get_string(int index) const;
    const char* get_multiname_name(int index) const;
    as_3_function* get_method(int index) const;

    array<std::int32_t> m_integer;
    array<std::uint32_t> m_uinteger;
    array<double> m_double;
    array<zu_string> m_string;
    array<namespac> m_namespace;
    array<array<std::int32_t>> m_ns_set;
    array<multiname> m_multiname;
    array<smart_ptr<as_3_function>> m_method;
    array<smart_ptr<metadata_info>> m_metadata;
    array<smart_ptr<instance_info>> m_instance;
    array<smart_ptr<class_info>> m_class;
    array<smart_ptr<script_info>> m_script;
};

} // namespace reel
