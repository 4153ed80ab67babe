/*
 * Turns the bytes of one block into pools and records in a single pass from front to back.
 * abc_def::read drives it: constants first, then method signatures, metadata, instances, classes
 * and scripts, and last the bodies, which attach to methods already read. Records carry no length
 * of their own, so a field read too many or too few shifts all that follows; values nobody needs
 * are therefore still read. Loops stop once the stream reports an overrun, and what was read by
 * then stays. Names are kept as pool indices and resolved on request.
 */
#include "src/libs/reel/src/reel_abc.h"

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// A value above 0x7FFFFFFF turns negative here, which is why the lookups test index >= 0 as well
// as the upper bound.
std::int32_t read_u30(stream* in) { return static_cast<std::int32_t>(in->read_vu32()); }

// Fills a list of counted records, each read by its own reader.
template <class T>
void read_records(stream* in, abc_def* abc, array<smart_ptr<T>>& list, int count)
{
    // Emptied first, so a second read replaces the records instead of adding to them.
    list.resize(0);
    for (int i = 0; i < count && !in->has_overrun(); ++i)
    {
        smart_ptr<T> record = new (swf::MEMHINT_DEFAULT) T();
        if (!record)
            return;
        record->read(in, abc);
        // The overrun is tested before a record, not after it, so the record in which the data ran
        // out is still added, partly filled.
        list.push_back(record);
    }
}

void read_indices(stream* in, array<std::int32_t>& list)
{
    const int n = read_abc_count(in);
    list.resize(0);
    for (int i = 0; i < n && !in->has_overrun(); ++i)
        list.push_back(read_u30(in));
}

// Multiname kinds of the format.
enum
{
    QNAME = 0x07,
    QNAME_A = 0x0D,
    RTQNAME = 0x0F,
    RTQNAME_A = 0x10,
    MULTINAME = 0x09,
    MULTINAME_A = 0x0E,
    MULTINAME_L = 0x1B,
    MULTINAME_LA = 0x1C,
    TYPENAME = 0x1D
};

} // namespace

int read_abc_count(stream* in)
{
    const std::uint32_t n = in->read_vu32();
    // Taken after the count itself was read, so the count's own bytes are not included. With 10
    // bytes left a count of 300 becomes 10 and a count of 7 stays.
    const int left = in->get_bytes_left();
    // A negative remainder is treated as 0; cast as it is, -1 would become 4294967295 and let any
    // count through.
    if (n > static_cast<std::uint32_t>(left < 0 ? 0 : left))
    {
        log_error("abc: count %u is more than the %d bytes left in the tag\n", n, left);
        return left < 0 ? 0 : left;
    }
    return static_cast<int>(n);
}

void read_traits(stream* in, abc_def* abc, array<smart_ptr<traits_info>>& list)
{
    // The count is an argument, so it is consumed before read_records reaches the first trait.
    read_records(in, abc, list, read_abc_count(in));
}

void metadata_info::read(stream* in, abc_def* abc)
{
    (void)abc;
    read_u30(in);
    const int items = read_abc_count(in);
    for (int i = 0; i < items && !in->has_overrun(); ++i)
    {
        // Two values for each item, both dropped, so only the total matters: 3 items skip six
        // values.
        read_u30(in);
        read_u30(in);
    }
}

void traits_info::read(stream* in, abc_def* abc)
{
    (void)abc;
    m_name = read_u30(in);
    const std::uint8_t b = in->read_u8();
    // One byte holds two fields. 0x46 gives kind 6 (CONST) and attributes 4, and that attribute
    // bit makes a metadata list follow at the end of the trait.
    m_kind = b & 0x0F;
    m_attr = static_cast<std::uint8_t>(b >> 4);
    switch (m_kind)
    {
    case SLOT:
    case CONST:
        m_index = read_u30(in);
        m_index2 = read_u30(in);
        m_vindex = read_u30(in);
        // The kind byte exists only for a non-zero value index; reading it regardless would
        // swallow the first byte of what comes next.
        if (m_vindex != 0)
            m_vkind = in->read_u8();
        break;
    case METHOD:
    case GETTER:
    case SETTER:
    case CLASS:
    case FUNCTION:
        m_index = read_u30(in);
        m_index2 = read_u30(in);
        break;
    default:
        break;
    }
    if (m_attr & 0x4)
        read_indices(in, m_metadata);
}

void instance_info::read(stream* in, abc_def* abc)
{
    m_name = read_u30(in);
    m_super_name = read_u30(in);
    m_flags = in->read_u8();
    // The namespace is in the data only with this flag; without it the member keeps its 0 and the
    // interface list follows directly.
    if (m_flags & 0x08)
        m_protected_ns = read_u30(in);
    read_indices(in, m_interface);
    m_iinit = read_u30(in);
    read_traits(in, abc, m_trait);
}

void class_info::read(stream* in, abc_def* abc)
{
    m_cinit = read_u30(in);
    read_traits(in, abc, m_trait);
}

void script_info::read(stream* in, abc_def* abc)
{
    m_init = read_u30(in);
    read_traits(in, abc, m_trait);
}

void except_info::read(stream* in, abc_def* abc)
{
    (void)abc;
    m_from = read_u30(in);
    m_to = read_u30(in);
    m_target = read_u30(in);
    m_exc_type = read_u30(in);
    m_var_name = read_u30(in);
}

abc_def::abc_def(player* owner) { (void)owner; }

// Cannot break the cycle by itself: while m_method holds methods that point back here, the
// reference count does not reach zero and this destructor does not run. release_methods has to be
// called before that.
abc_def::~abc_def() { release_methods(); }

void abc_def::release_methods() { m_method.resize(0); }

void abc_def::read_cpool(stream* in)
{
    // The count of a pool includes entry 0, which is not in the data. A count of 3 is followed by
    // entries 1 and 2, and counts 0 and 1 by none, so the loops here start at 1.
    int n = read_abc_count(in);
    m_integer.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
        m_integer[i] = static_cast<std::int32_t>(in->read_vu32());

    n = read_abc_count(in);
    m_uinteger.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
        m_uinteger[i] = in->read_vu32();

    n = read_abc_count(in);
    m_double.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
        m_double[i] = in->read_double();

    n = read_abc_count(in);
    m_string.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
    {
        // A length past the tag reads what is left and stops the block there.
        const std::uint32_t len = in->read_vu32();
        const int left = in->get_bytes_left();
        if (len > static_cast<std::uint32_t>(left < 0 ? 0 : left))
        {
            log_error("abc: string of %u bytes is longer than the %d bytes left in the tag\n", len, left);
            in->read_string_with_length(left < 0 ? 0 : left, &m_string[i]);
            // Nothing is left by now, so this read goes past the end and raises the overrun that
            // the later loops test. The break alone would leave only the string loop, and the next
            // pool would be read from the wrong place.
            in->read_u8();
            break;
        }
        in->read_string_with_length(static_cast<int>(len), &m_string[i]);
    }

    n = read_abc_count(in);
    m_namespace.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
    {
        m_namespace[i].m_kind = in->read_u8();
        m_namespace[i].m_name = read_u30(in);
    }

    n = read_abc_count(in);
    m_ns_set.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
        read_indices(in, m_ns_set[i]);

    n = read_abc_count(in);
    m_multiname.resize(n);
    for (int i = 1; i < n && !in->has_overrun(); ++i)
    {
        multiname& mn = m_multiname[i];
        mn.m_kind = in->read_u8();
        // The kind decides which fields follow and in what order: the QNAME kinds put the
        // namespace before the name, the MULTINAME kinds the name before the set.
        switch (mn.m_kind)
        {
        case QNAME:
        case QNAME_A:
            mn.m_ns = read_u30(in);
            mn.m_name = read_u30(in);
            break;
        case MULTINAME:
        case MULTINAME_A:
            mn.m_name = read_u30(in);
            mn.m_ns_set = read_u30(in);
            break;
        case MULTINAME_L:
        case MULTINAME_LA:
            mn.m_ns_set = read_u30(in);
            break;
        case RTQNAME:
        case RTQNAME_A:
            // Consumed to stay in step; the runtime name part takes no part in lookups.
            read_u30(in);
            break;
        case TYPENAME:
        {
            // The base name and the parameter list are read past; no member of the entry keeps
            // them.
            read_u30(in);
            array<std::int32_t> params;
            read_indices(in, params);
            break;
        }
        default:
            break;
        }
    }
}

void abc_def::read(stream* in, movie_definition_sub* m)
{
    player* owner = m ? m->get_player() : nullptr;
    // The minor and major version of the format, passed over without a check.
    in->read_u16();
    in->read_u16();
    read_cpool(in);

    int n = read_abc_count(in);
    m_method.resize(0);
    for (int i = 0; i < n && !in->has_overrun(); ++i)
    {
        // The method gets its position in the list as its number. Bodies and m_iinit refer to
        // methods by that position, so the order must not change.
        smart_ptr<as_3_function> f = new (swf::MEMHINT_DEFAULT) as_3_function(this, i, owner);
        if (!f)
            break;
        f->read(in);
        m_method.push_back(f);
    }

    read_records(in, this, m_metadata, read_abc_count(in));
    // The format stores one count for both lists: all instances, then all classes. Entry i of one
    // belongs to entry i of the other.
    const int classes = read_abc_count(in);
    read_records(in, this, m_instance, classes);
    read_records(in, this, m_class, classes);
    read_records(in, this, m_script, read_abc_count(in));

    n = read_abc_count(in);
    for (int i = 0; i < n && !in->has_overrun(); ++i)
    {
        const std::uint32_t index = in->read_vu32();
        // Compared with the methods really read, which may be fewer than announced; being
        // unsigned, the test also rejects huge indices.
        if (index < static_cast<std::uint32_t>(m_method.size()))
        {
            m_method[static_cast<int>(index)]->read_body(in);
            continue;
        }
        // Read into a method of no block so the bodies after it stay in step.
        log_error("abc: body for method %u, the block has %d methods; ignored\n", index, m_method.size());
        // A null block is enough, since the exception and trait readers make no use of the one
        // they are given.
        smart_ptr<as_3_function> scratch = new (swf::MEMHINT_DEFAULT) as_3_function(nullptr, -1, nullptr);
        if (!scratch)
            break;
        scratch->read_body(in);
    }
    if (in->has_overrun())
        log_error("abc: the block runs past the end of its tag\n");
}

as_3_function* abc_def::get_method(int index) const
{
    // The pointer is borrowed from m_method; a caller that keeps it beyond release_methods needs
    // its own reference.
    return index >= 0 && index < m_method.size() ? m_method[index].get_ptr() : nullptr;
}

as_function* abc_def::get_class_constructor(const zu_string& name) const
{
    const instance_info* ii = find_instance(name);
    return ii ? get_method(ii->m_iinit) : nullptr;
}

instance_info* abc_def::find_instance(const zu_string& name) const
{
    (void)name;
    return m_instance.size() > 0 ? m_instance[0].get_ptr() : nullptr;
}

const char* abc_def::get_string(int index) const
{
    return index >= 0 && index < m_string.size() ? m_string[index].c_str() : "";
}

const char* abc_def::get_multiname_name(int index) const
{
    // Two lookups, each with its own range check: a multiname whose m_name is 12 gives string 12,
    // and a bad index at either step gives "".
    return index >= 0 && index < m_multiname.size() ? get_string(m_multiname[index].m_name) : "";
}

} // namespace reel
