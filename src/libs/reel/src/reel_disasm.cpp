// The readable form of ActionScript 3 method bodies, for diagnosing movies: one line per
// instruction and one per operand, the operands decoded against the block's pools.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/reel_abc.h"
#include "src/libs/reel/src/reel_avm2.h"

namespace reel {

// Decodes a variable-length integer of one to five bytes, seven bits a byte with the lowest group
// first, and returns how many bytes it took. The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300 and a
// return of 2. When the input is already at its end, the result is 0 and so is the return, so a
// caller that adds the return to its position stays where it is.
int read_vu30(int& result, const std::uint8_t* in, const std::uint8_t* end)
{
    std::uint32_t value = 0;
    int taken = 0;
    for (int shift = 0; taken < 5 && in + taken < end; shift += 7)
    {
        const std::uint8_t b = in[taken++];
        // The fifth byte lands at shift 28, where only four bits of a 32-bit value are left, so
        // its upper bits are masked off.
        value |= static_cast<std::uint32_t>(shift == 28 ? (b & 0x0F) : (b & 0x7F)) << shift;
        if (!(b & 0x80))
            break;
    }
    // A full 32-bit value can turn negative here, which is why pool lookups check the lower bound
    // too.
    result = static_cast<int>(value);
    return taken;
}

// How one operand is encoded and printed. The numbers in s_with_args are these values, so
// renumbering one here means changing that table as well.
enum arg_format_avm2 : std::int32_t
{
    // Doubles as the end mark of the variadic format list and as the filler for unused operand
    // columns, so no real operand kind may be 0.
    ARG_END = 0,
    ARG_MULTINAME = 1,
    ARG_NAMESPACE = 2,
    ARG_BYTE = 3,
    ARG_U30 = 4,
    ARG_INT = 5,
    ARG_UINT = 6,
    ARG_DOUBLE = 7,
    ARG_STRING = 8,
    ARG_COUNT = 9,
    ARG_CLASS = 10,
    ARG_METHOD = 11,
    ARG_EXCEPTION = 12,
    ARG_REGISTER = 13,
    ARG_SLOT = 14,
    ARG_OFFSET = 15,
    ARG_SWITCH = 16
};

// Describes one opcode: its name and the operands that follow it in the byte stream.
struct inst_info_avm2
{
    // Only the pointer is kept, so the text must outlive the entry; the tables below pass string
    // literals.
    const char* m_name;
    // In stream order; empty for an opcode that is a single byte.
    array<arg_format_avm2> m_arg_formats;

    explicit inst_info_avm2(const char* name) : m_name(name) {}
    // The formats are passed as int and must end with ARG_END, since the constructor has no other
    // way to know where they stop.
    inst_info_avm2(const char* name, int format, ...);

    // Logs the operands of the instruction at opcode and returns its whole length, opcode byte
    // included. With a null abc the operands are still consumed, but pool entries can't be
    // resolved.
    int process(const abc_def* abc, const std::uint8_t* opcode, const std::uint8_t* end) const;
};

namespace {

// Opcode to description, built at the first disassembly. The table owns its entries, and
// clear_disasm() frees both.
hash<int, inst_info_avm2*>* s_instr = nullptr;

struct disasm_table_release
{
    // Frees the table at program exit when nobody called clear_disasm() before; after an earlier
    // call this finds a null pointer and does nothing.
    ~disasm_table_release() { clear_disasm(); }
} s_release;

// Reads a signed 24-bit little-endian number. Bytes past the end count as zero, so a cut-off
// operand still gives a value without reading outside the code.
int read_s24(const std::uint8_t* p, const std::uint8_t* end)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 3; ++i)
        v |= static_cast<std::uint32_t>(p + i < end ? p[i] : 0) << (8 * i);
    // Bit 23 is the sign and is spread over the top byte: FE FF FF gives 0xFFFFFE, then
    // 0xFFFFFFFE, which is -2.
    if (v & 0x800000)
        v |= 0xFF000000u;
    return static_cast<int>(v);
}

// Guards each direct pool access in process(), since indices come straight from the bytecode and
// may be negative or too large.
template <class T>
bool in_pool(const array<T>& pool, int index)
{
    return index >= 0 && index < pool.size();
}

struct plain
{
    int code;
    const char* name;
};

// Opcodes without operands; log_disasm_avm2() steps over them by one byte.
const plain s_plain[] = {
    {0x03, "throw"}, {0x07, "dxnslate"}, {0x09, "label"}, {0x1C, "pushwith"}, {0x1D, "popscope"},
    {0x1E, "nextname"}, {0x1F, "hasnext"}, {0x20, "pushnull"}, {0x21, "pushundefined"}, {0x23, "nextvalue"},
    {0x26, "pushtrue"}, {0x27, "pushfalse"}, {0x28, "pushnan"}, {0x29, "pop"}, {0x2A, "dup"}, {0x2B, "swap"},
    {0x30, "pushscope"}, {0x47, "returnvoid"}, {0x48, "returnvalue"}, {0x57, "newactivation"},
    {0x64, "getglobalscope"}, {0x70, "convert_s"}, {0x71, "esc_xelem"}, {0x72, "esc_xattr"},
    {0x73, "convert_i"}, {0x74, "convert_u"}, {0x75, "convert_d"}, {0x76, "convert_b"}, {0x77, "convert_o"},
    {0x78, "checkfilter"}, {0x82, "coerce_a"}, {0x85, "coerce_s"}, {0x90, "negate"},
    {0x91, "increment"}, {0x93, "decrement"}, {0x95, "typeof"}, {0x96, "not"}, {0x97, "bitnot"},
    {0xA0, "add"}, {0xA1, "subtract"}, {0xA2, "multiply"}, {0xA3, "divide"}, {0xA4, "modulo"},
    {0xA5, "lshift"}, {0xA6, "rshift"}, {0xA7, "urshift"}, {0xA8, "bitand"}, {0xA9, "bitor"},
    {0xAA, "bitxor"}, {0xAB, "equals"}, {0xAC, "strictequals"}, {0xAD, "lessthan"}, {0xAE, "lessequals"},
    {0xAF, "greaterequals"}, {0xB1, "instanceof"}, {0xB3, "istypelate"}, {0xB4, "in"}, {0xC0, "increment_i"},
    {0xC1, "decrement_i"}, {0xC4, "negate_i"}, {0xC5, "add_i"}, {0xC6, "subtract_i"}, {0xC7, "multiply_i"},
    {0xD0, "getlocal_0"}, {0xD1, "getlocal_1"}, {0xD2, "getlocal_2"}, {0xD3, "getlocal_3"},
    {0xD4, "setlocal_0"}, {0xD5, "setlocal_1"}, {0xD6, "setlocal_2"}, {0xD7, "setlocal_3"}};

// An opcode with up to four operands. Used columns come first, because the first 0 ends the list.
struct with_args
{
    int code;
    const char* name;
    int f0, f1, f2, f3;
};

// The columns after the name are arg_format_avm2 values: hasnext2 with 13, 13 reads two registers,
// and callproperty with 1, 9 reads a multiname and then an argument count.
const with_args s_with_args[] = {
    {0x04, "getsuper", 1, 0, 0, 0}, {0x05, "setsuper", 1, 0, 0, 0}, {0x06, "dxns", 8, 0, 0, 0},
    {0x08, "kill", 13, 0, 0, 0}, {0x0C, "ifnlt", 15, 0, 0, 0}, {0x0D, "ifnle", 15, 0, 0, 0},
    {0x0E, "ifngt", 15, 0, 0, 0}, {0x0F, "ifnge", 15, 0, 0, 0}, {0x10, "jump", 15, 0, 0, 0},
    {0x11, "iftrue", 15, 0, 0, 0}, {0x12, "iffalse", 15, 0, 0, 0}, {0x13, "ifeq", 15, 0, 0, 0},
    {0x14, "ifne", 15, 0, 0, 0}, {0x15, "iflt", 15, 0, 0, 0}, {0x16, "ifle", 15, 0, 0, 0},
    {0x17, "ifgt", 15, 0, 0, 0}, {0x18, "ifge", 15, 0, 0, 0}, {0x19, "ifstricteq", 15, 0, 0, 0},
    {0x1A, "ifstrictne", 15, 0, 0, 0}, {0x1B, "lookupswitch", 16, 0, 0, 0}, {0x24, "pushbyte", 3, 0, 0, 0},
    {0x25, "pushshort", 4, 0, 0, 0}, {0x2C, "pushstring", 8, 0, 0, 0}, {0x2D, "pushint", 5, 0, 0, 0},
    {0x2E, "pushuint", 6, 0, 0, 0}, {0x2F, "pushdouble", 7, 0, 0, 0}, {0x31, "pushnamespace", 2, 0, 0, 0},
    {0x32, "hasnext2", 13, 13, 0, 0}, {0x40, "newfunction", 11, 0, 0, 0}, {0x41, "call", 9, 0, 0, 0},
    {0x42, "construct", 9, 0, 0, 0}, {0x43, "callmethod", 4, 9, 0, 0}, {0x44, "callstatic", 11, 9, 0, 0},
    {0x45, "callsuper", 1, 9, 0, 0}, {0x46, "callproperty", 1, 9, 0, 0}, {0x49, "constructsuper", 9, 0, 0, 0},
    {0x4A, "constructprop", 1, 9, 0, 0}, {0x4C, "callproplex", 1, 9, 0, 0}, {0x4E, "callsupervoid", 1, 9, 0, 0},
    {0x4F, "callpropvoid", 1, 9, 0, 0}, {0x55, "newobject", 9, 0, 0, 0}, {0x56, "newarray", 9, 0, 0, 0},
    {0x58, "newclass", 10, 0, 0, 0}, {0x59, "getdescendants", 1, 0, 0, 0}, {0x5A, "newcatch", 12, 0, 0, 0},
    {0x5D, "findpropstrict", 1, 0, 0, 0}, {0x5E, "findproperty", 1, 0, 0, 0}, {0x60, "getlex", 1, 0, 0, 0},
    {0x61, "setproperty", 1, 0, 0, 0}, {0x62, "getlocal", 13, 0, 0, 0}, {0x63, "setlocal", 13, 0, 0, 0},
    {0x65, "getscopeobject", 3, 0, 0, 0}, {0x66, "getproperty", 1, 0, 0, 0}, {0x68, "initproperty", 1, 0, 0, 0},
    {0x6A, "deleteproperty", 1, 0, 0, 0}, {0x6C, "getslot", 14, 0, 0, 0}, {0x6D, "setslot", 14, 0, 0, 0},
    {0x6E, "getglobalslot", 14, 0, 0, 0}, {0x6F, "setglobalslot", 14, 0, 0, 0}, {0x80, "coerce", 1, 0, 0, 0},
    {0x86, "astype", 1, 0, 0, 0}, {0x87, "astypelate", 1, 0, 0, 0}, {0x92, "inclocal", 13, 0, 0, 0},
    {0x94, "declocal", 13, 0, 0, 0}, {0xB2, "istype", 1, 0, 0, 0}, {0xC2, "inclocal_i", 13, 0, 0, 0}, {0xC3, "declocal_i", 13, 0, 0, 0},
    {0xEF, "debug", 3, 8, 3, 4}, {0xF0, "debugline", 4, 0, 0, 0}, {0xF1, "debugfile", 8, 0, 0, 0}};

void fill_table()
{
    if (!s_instr)
        s_instr = new (swf::MEMHINT_DEFAULT) hash<int, inst_info_avm2*>();
    if (!s_instr)
        return;
    for (const plain& p : s_plain)
        s_instr->set(p.code, new (swf::MEMHINT_DEFAULT) inst_info_avm2(p.name));
    // The extra 0 closes the list for entries that use all four columns, such as debug; shorter
    // ones stop at their own first 0.
    for (const with_args& w : s_with_args)
        s_instr->set(w.code, new (swf::MEMHINT_DEFAULT) inst_info_avm2(w.name, w.f0, w.f1, w.f2, w.f3, 0));
}

} // namespace

inst_info_avm2::inst_info_avm2(const char* name, int format, ...) : m_name(name)
{
    va_list args;
    va_start(args, format);
    // The format is tested before the next argument is fetched, so va_arg never reads past the end
    // mark, and a first format of ARG_END leaves the list empty.
    for (int f = format; f != ARG_END; f = va_arg(args, int))
        m_arg_formats.push_back(static_cast<arg_format_avm2>(f));
    va_end(args);
}

int inst_info_avm2::process(const abc_def* abc, const std::uint8_t* opcode, const std::uint8_t* end) const
{
    // Starts behind the opcode byte. The three readers below share this position, so the operands
    // must be read in stream order and exactly once each.
    int pos = 1;
    auto u30 = [&]() {
        int v = 0;
        pos += read_vu30(v, opcode + pos, end);
        return v;
    };
    // At the end of the code this gives 0 and doesn't advance.
    auto byte = [&]() {
        const int v = opcode + pos < end ? opcode[pos] : 0;
        if (opcode + pos < end)
            ++pos;
        return v;
    };
    auto s24 = [&]() {
        const int v = read_s24(opcode + pos, end);
        const int left = static_cast<int>(end - (opcode + pos));
        // Advances by the bytes really there, so the position never passes the end even when fewer
        // than three remain.
        pos += left < 3 ? (left < 0 ? 0 : left) : 3;
        return v;
    };
    for (int i = 0; i < m_arg_formats.size(); ++i)
    {
        switch (m_arg_formats[i])
        {
        case ARG_MULTINAME:
        {
            const int n = u30();
            // An index outside the pool, or a missing block, is logged as a bare number instead of
            // a name.
            if (abc && in_pool(abc->m_multiname, n))
                log_msg("\t\tmultiname: %s\n", abc->get_multiname_name(n));
            else
                log_msg("\t\tmultiname: runtime %i\n", n);
            break;
        }
        case ARG_NAMESPACE:
        {
            // The operand picks a namespace entry, whose m_name is in turn an index into the
            // strings.
            const int n = u30();
            const bool ok = abc && in_pool(abc->m_namespace, n);
            log_msg("\t\tnamespace: %s\n", ok ? abc->get_string(abc->m_namespace[n].m_name) : "");
            break;
        }
        case ARG_BYTE:
            log_msg("\t\tvalue: %i\n", byte());
            break;
        case ARG_U30:
            log_msg("\t\tvalue: %i\n", u30());
            break;
        case ARG_INT:
        {
            const int n = u30();
            log_msg("\t\tvalue: %i\n", abc && in_pool(abc->m_integer, n) ? abc->m_integer[n] : 0);
            break;
        }
        case ARG_UINT:
        {
            const int n = u30();
            log_msg("\t\tvalue: %ui\n", abc && in_pool(abc->m_uinteger, n) ? abc->m_uinteger[n] : 0u);
            break;
        }
        case ARG_DOUBLE:
        {
            const int n = u30();
            log_msg("\t\tvalue: %g\n", abc && in_pool(abc->m_double, n) ? abc->m_double[n] : 0.0);
            break;
        }
        case ARG_STRING:
            // The index is read on both branches: without a block the string is empty, but the
            // position must still move to the next operand.
            log_msg("\t\tstring: %s\n", abc ? abc->get_string(u30()) : (u30(), ""));
            break;
        case ARG_COUNT:
            log_msg("\t\tcount: %i\n", u30());
            break;
        case ARG_CLASS:
            log_msg("\t\tclass: %i\n", u30());
            break;
        case ARG_METHOD:
        {
            const int n = u30();
            const as_3_function* f = abc ? abc->get_method(n) : nullptr;
            log_msg("\t\tfunction: %s\n", f ? abc->get_string(f->m_name) : "");
            break;
        }
        case ARG_EXCEPTION:
            log_msg("\t\texception: %i\n", u30());
            break;
        case ARG_REGISTER:
            log_msg("\t\tregister: %i\n", u30());
            break;
        case ARG_SLOT:
            log_msg("\t\tslot index: %i\n", u30());
            break;
        case ARG_OFFSET:
            log_msg("\t\toffset: %i\n", s24());
            break;
        case ARG_SWITCH:
        {
            log_msg("\t\tdefault offset: %i\n", s24());
            // The encoded count is one less than the number of case offsets, so 2 means three
            // offsets follow the default.
            const int count = u30();
            // No more offsets than the code holds.
            const long long left = (end - (opcode + pos)) / 3;
            // The sum is done in 64 bits so that the largest count can't overflow. With a count of
            // 2 and 7 bytes left, 7 / 3 = 2 offsets fit, and two are logged instead of three.
            const long long n = count < 0 ? 0 : (static_cast<long long>(count) + 1 > left ? left : count + 1LL);
            for (long long k = 0; k < n; ++k)
                log_msg("\t\toffset %i: %i\n", static_cast<int>(k), s24());
            break;
        }
        default:
            break;
        }
    }
    return pos;
}

// Walks the method body from its first byte, looking up each opcode and moving on by the length
// that process() reports. Each round advances by at least one byte, so the loop ends on malformed
// code too.
void log_disasm_avm2(const membuf& data, const abc_def* abc)
{
    if (!s_instr || s_instr->size() == 0)
        fill_table();
    if (!s_instr)
        return;
    const std::uint8_t* code = static_cast<const std::uint8_t*>(data.data());
    const std::uint8_t* end = code + data.size();
    int pos = 0;
    while (pos < data.size())
    {
        inst_info_avm2* info = nullptr;
        if (!s_instr->get(code[pos], &info) || !info)
        {
            // The length of an unknown instruction can't be known, so one byte is skipped;
            // operands it may have had are then read as opcodes.
            log_msg(":\tunknown opcode 0x%02X\n", code[pos]);
            ++pos;
            continue;
        }
        std::printf(":\t%s\n", info->m_name);
        pos += info->m_arg_formats.size() == 0 ? 1 : info->process(abc, code + pos, end);
    }
}

// May be called repeatedly: the pointer is reset at the end, and the next log_disasm_avm2() builds
// the table again.
void clear_disasm()
{
    if (!s_instr)
        return;
    // The hash holds plain pointers, so the entries are freed one by one before the table that
    // lists them.
    for (auto it = s_instr->begin(); it != s_instr->end(); ++it)
        delete_internal(it->second);
    delete_internal(s_instr);
    s_instr = nullptr;
}

} // namespace reel
