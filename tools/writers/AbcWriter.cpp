/*
 * Turns an in-memory AVM2 block into ABC bytes and wraps such bytes in SWF tags. Callers fill the
 * vectors of AbcBlock directly or through string, qname and method, whose answers serve as indices
 * in later records and in AbcCode operands. An entry inserted ahead of others shifts indices
 * already handed out, so tables should only grow at the end. bytes() walks the tables in the order
 * a reader expects them and changes nothing in the block. SwfDoAbc then puts the result behind a
 * flags word and a name.
 */
#include "tools/writers/AbcWriter.h"

#include <cstring>

namespace tarn {
namespace test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void u8(Bytes& out, std::uint8_t v) { out.push_back(v); }

void u16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void cstring(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Pool index 0 is implied and not stored, so the count is one more than the entries written: three
// entries give 4, while an empty pool gives 0.
std::uint32_t poolCount(std::size_t entries) { return entries ? static_cast<std::uint32_t>(entries + 1) : 0; }

void traits(Bytes& out, const std::vector<AbcTrait>& list)
{
    AbcU30(out, static_cast<std::uint32_t>(list.size()));
    for (const AbcTrait& t : list)
    {
        AbcU30(out, t.name);
        // Kind fills the low four bits and attributes the high four: kind 6 with attributes 4
        // gives 0x46.
        u8(out, static_cast<std::uint8_t>((t.kind & 0x0F) | (t.attributes << 4)));
        AbcU30(out, t.index);
        AbcU30(out, t.index2);
        if (t.kind == 0 || t.kind == 6)
        {
            AbcU30(out, t.valueIndex);
            // The kind byte follows only a non-zero value index; after index 0 a reader expects
            // the next field straight away.
            if (t.valueIndex)
                u8(out, t.valueKind);
        }
        if (t.attributes & 0x4)
        {
            AbcU30(out, static_cast<std::uint32_t>(t.metadata.size()));
            for (std::uint32_t m : t.metadata)
                AbcU30(out, m);
        }
    }
}

void init(Bytes& out, const AbcInit& record)
{
    AbcU30(out, record.init);
    traits(out, record.traits);
}

} // namespace

// The top bit of a byte says that another follows: 300 becomes 0xAC 0x02. The loop tests after
// writing, so 0 still yields one byte, and a value using all 32 bits takes five.
void AbcU30(Bytes& out, std::uint32_t value)
{
    do
    {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value)
            b |= 0x80;
        out.push_back(b);
    } while (value);
}

std::uint32_t AbcBlock::string(const std::string& text)
{
    strings.push_back(text);
    // The size after the push is the pool index, because entry 0 is implied: the first string gets
    // 1. Equal texts are not merged; each call adds an entry.
    return static_cast<std::uint32_t>(strings.size());
}

std::uint32_t AbcBlock::qname(const std::string& text)
{
    multinames.push_back(AbcMultiname{0x07, {0, string(text)}});
    return static_cast<std::uint32_t>(multinames.size());
}

std::uint32_t AbcBlock::method(const std::vector<std::uint8_t>& code, std::uint32_t localCount)
{
    methods.push_back(AbcMethod{});
    AbcBody body;
    // Methods have no implied entry, so indices start at 0, unlike the pools. The body carries its
    // method index, which keeps the link intact even when bodies and methods differ in number or
    // order.
    body.method = static_cast<std::uint32_t>(methods.size() - 1);
    body.localCount = localCount;
    body.code = code;
    bodies.push_back(body);
    return body.method;
}

Bytes AbcBlock::bytes() const
{
    Bytes out;
    u16(out, minor);
    u16(out, major);
    AbcU30(out, poolCount(ints.size()));
    // The cast keeps the two's complement bits, so a negative number takes five bytes: -1 becomes
    // FF FF FF FF 0F.
    for (std::int32_t v : ints)
        AbcU30(out, static_cast<std::uint32_t>(v));
    AbcU30(out, poolCount(uints.size()));
    for (std::uint32_t v : uints)
        AbcU30(out, v);
    AbcU30(out, poolCount(doubles.size()));
    for (double d : doubles)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        // Shifting the copied bits out lowest byte first gives the same order on any host.
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    AbcU30(out, poolCount(strings.size()));
    for (const std::string& s : strings)
    {
        AbcU30(out, static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    AbcU30(out, poolCount(namespaces.size()));
    for (const auto& ns : namespaces)
    {
        u8(out, ns.first);
        AbcU30(out, ns.second);
    }
    AbcU30(out, poolCount(nsSets.size()));
    for (const auto& set : nsSets)
    {
        AbcU30(out, static_cast<std::uint32_t>(set.size()));
        for (std::uint32_t ns : set)
            AbcU30(out, ns);
    }
    AbcU30(out, poolCount(multinames.size()));
    for (const AbcMultiname& mn : multinames)
    {
        u8(out, mn.kind);
        // No field count is written. A reader infers it from the kind, so fields must match the
        // kind or everything after them is misread.
        for (std::uint32_t f : mn.fields)
            AbcU30(out, f);
    }
    AbcU30(out, static_cast<std::uint32_t>(methods.size()));
    for (const AbcMethod& m : methods)
    {
        AbcU30(out, static_cast<std::uint32_t>(m.paramTypes.size()));
        AbcU30(out, m.returnType);
        for (std::uint32_t p : m.paramTypes)
            AbcU30(out, p);
        AbcU30(out, m.name);
        u8(out, m.flags);
        if (m.flags & 0x08)
        {
            AbcU30(out, static_cast<std::uint32_t>(m.options.size()));
            for (const auto& o : m.options)
            {
                AbcU30(out, o.first);
                u8(out, o.second);
            }
        }
        // Names carry no count of their own; a reader takes as many as there are parameter types,
        // so both lists need the same length.
        if (m.flags & 0x80)
            for (std::uint32_t n : m.paramNames)
                AbcU30(out, n);
    }
    AbcU30(out, static_cast<std::uint32_t>(metadata.size()));
    for (const AbcMetadata& md : metadata)
    {
        AbcU30(out, md.name);
        AbcU30(out, static_cast<std::uint32_t>(md.items.size()));
        for (const auto& kv : md.items)
        {
            AbcU30(out, kv.first);
            AbcU30(out, kv.second);
        }
    }
    AbcU30(out, static_cast<std::uint32_t>(instances.size()));
    for (const AbcInstance& ii : instances)
    {
        AbcU30(out, ii.name);
        AbcU30(out, ii.superName);
        u8(out, ii.flags);
        if (ii.flags & 0x08)
            AbcU30(out, ii.protectedNs);
        AbcU30(out, static_cast<std::uint32_t>(ii.interfaces.size()));
        for (std::uint32_t i : ii.interfaces)
            AbcU30(out, i);
        AbcU30(out, ii.iinit);
        traits(out, ii.traits);
    }
    // Class records have no count because a reader reuses that of the instances. The loop
    // therefore follows instances: with three instances and one class, two default records with
    // init 0 and no traits fill the gap, and surplus classes are left out.
    for (std::size_t i = 0; i < instances.size(); ++i)
        init(out, i < classes.size() ? classes[i] : AbcInit{});
    AbcU30(out, static_cast<std::uint32_t>(scripts.size()));
    for (const AbcInit& s : scripts)
        init(out, s);
    AbcU30(out, static_cast<std::uint32_t>(bodies.size()));
    for (const AbcBody& b : bodies)
    {
        AbcU30(out, b.method);
        AbcU30(out, b.maxStack);
        AbcU30(out, b.localCount);
        AbcU30(out, b.initScopeDepth);
        AbcU30(out, b.maxScopeDepth);
        AbcU30(out, static_cast<std::uint32_t>(b.code.size()));
        out.insert(out.end(), b.code.begin(), b.code.end());
        AbcU30(out, static_cast<std::uint32_t>(b.exceptions.size()));
        for (const auto& e : b.exceptions)
            for (std::size_t k = 0; k < 5; ++k)
                AbcU30(out, k < e.size() ? e[k] : 0);
        traits(out, b.traits);
    }
    return out;
}

AbcCode& AbcCode::op(std::uint8_t opcode)
{
    m_bytes.push_back(opcode);
    return *this;
}

AbcCode& AbcCode::u30(std::uint32_t value)
{
    AbcU30(m_bytes, value);
    return *this;
}

AbcCode& AbcCode::byte(std::uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

// Writes the low three bytes, lowest first: -2 becomes FE FF FF. The top byte is dropped, so
// values outside the signed 24-bit range do not survive.
AbcCode& AbcCode::s24(std::int32_t value)
{
    for (int i = 0; i < 3; ++i)
        m_bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return *this;
}

void SwfDoAbc(SwfTags& tags, const Bytes& block, const std::string& name, std::uint32_t flags)
{
    Bytes body;
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<std::uint8_t>(flags >> (8 * i)));
    cstring(body, name);
    // The block has no length field in front of it; it is simply the rest of the tag body after
    // the name's zero byte.
    body.insert(body.end(), block.begin(), block.end());
    tags.tag(82, body);
}

void SwfSymbolClass(SwfTags& tags, const std::vector<std::pair<std::uint16_t, std::string>>& entries)
{
    Bytes body;
    // The count keeps only 16 bits while the loop still writes each entry, so the two agree up to
    // 65535 entries.
    u16(body, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries)
    {
        u16(body, e.first);
        cstring(body, e.second);
    }
    tags.tag(76, body);
}

} // namespace test
} // namespace tarn
