// The readable form of one action record, for tracing the interpreter.

#include <cstdint>
#include <cstring>

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/base/log.h"

namespace reel {

namespace {

// One row of the action table: the action byte, the name to print and the way its payload is laid
// out. The format matters only for codes from 0x80 up, since the shorter records carry no payload.
struct instruction
{
    int code;
    const char* mnemonic;
    int format;
};

// Payload layouts, which select the branch in log_disasm. U16 and S16 read the same two bytes and
// differ only in sign.
enum
{
    NONE = 0,
    TEXT = 1,
    BYTES = 2,
    U8 = 3,
    U16 = 4,
    S16 = 5,
    PUSH = 6,
    POOL = 7,
    FUNCTION2 = 8
};

// Searched from start to end without stopping at a match, so the order is free but a code must
// appear only once. The last row is an ordinary entry for code 0, not a marker that the search
// relies on.
const instruction s_instruction_table[] = {
    {0x04, "next_frame", NONE},      {0x05, "prev_frame", NONE},     {0x06, "play", NONE},
    {0x07, "stop", NONE},            {0x08, "toggle_qlty", NONE},    {0x09, "stop_sounds", NONE},
    {0x0A, "add", NONE},             {0x0B, "sub", NONE},            {0x0C, "mul", NONE},
    {0x0D, "div", NONE},             {0x0E, "equ", NONE},            {0x0F, "lt", NONE},
    {0x10, "and", NONE},             {0x11, "or", NONE},             {0x12, "not", NONE},
    {0x13, "str_eq", NONE},          {0x14, "str_len", NONE},        {0x15, "substr", NONE},
    {0x17, "pop", NONE},             {0x18, "floor", NONE},          {0x1C, "get_var", NONE},
    {0x1D, "set_var", NONE},         {0x20, "set_target_exp", NONE}, {0x21, "str_cat", NONE},
    {0x22, "get_prop", NONE},        {0x23, "set_prop", NONE},       {0x24, "dup_sprite", NONE},
    {0x25, "rem_sprite", NONE},      {0x26, "trace", NONE},          {0x27, "start_drag", NONE},
    {0x28, "stop_drag", NONE},       {0x29, "str_lt", NONE},         {0x2B, "cast_object", NONE},
    {0x30, "random", NONE},          {0x31, "mb_length", NONE},      {0x32, "ord", NONE},
    {0x33, "chr", NONE},             {0x34, "get_timer", NONE},      {0x35, "substr_mb", NONE},
    {0x36, "ord_mb", NONE},          {0x37, "chr_mb", NONE},         {0x3A, "delete", NONE},
    {0x3B, "delete_all", NONE},      {0x3C, "set_local", NONE},      {0x3D, "call_func", NONE},
    {0x3E, "return", NONE},          {0x3F, "mod", NONE},            {0x40, "swfnew", NONE},
    {0x41, "decl_local", NONE},      {0x42, "decl_array", NONE},     {0x43, "decl_obj", NONE},
    {0x44, "type_of", NONE},         {0x45, "get_target", NONE},     {0x46, "enumerate", NONE},
    {0x47, "add_t", NONE},           {0x48, "lt_t", NONE},           {0x49, "eq_t", NONE},
    {0x4A, "number", NONE},          {0x4B, "string", NONE},         {0x4C, "dup", NONE},
    {0x4D, "swap", NONE},            {0x4E, "get_member", NONE},     {0x4F, "set_member", NONE},
    {0x50, "inc", NONE},             {0x51, "dec", NONE},            {0x52, "call_method", NONE},
    {0x53, "new_method", NONE},      {0x54, "is_inst_of", NONE},     {0x55, "enum_object", NONE},
    {0x60, "bit_and", NONE},         {0x61, "bit_or", NONE},         {0x62, "bit_xor", NONE},
    {0x63, "shl", NONE},             {0x64, "asr", NONE},            {0x65, "lsr", NONE},
    {0x66, "eq_strict", NONE},       {0x67, "gt_t", NONE},           {0x68, "gt_str", NONE},
    {0x69, "extends", NONE},         {0x81, "goto_frame", U16},      {0x83, "get_url", TEXT},
    {0x87, "store_register", U8},    {0x88, "decl_dict", POOL},      {0x8A, "wait_for_frame", BYTES},
    {0x8B, "set_target", TEXT},      {0x8C, "goto_frame_lbl", TEXT}, {0x8D, "wait_for_fr_exp", BYTES},
    {0x8E, "function2", FUNCTION2},  {0x94, "with", U16},            {0x96, "push_data", PUSH},
    {0x99, "goto", S16},             {0x9A, "get_url2", BYTES},      {0x9B, "func", BYTES},
    {0x9D, "branch_if_true", S16},   {0x9E, "call_frame", BYTES},    {0x9F, "goto_frame_exp", BYTES},
    {0x00, "<end>", NONE}};

// Low byte first, whatever the host's byte order: 34 12 reads as 0x1234.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p)
{
    // The bytes are widened before shifting, so a top byte of 0x80 or more does not run into the
    // sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The zero-ended text at p within n bytes; the offset past it.
int text_at(const unsigned char* p, int at, int n, const char** text)
{
    *text = reinterpret_cast<const char*>(p + at);
    // Without a zero byte the scan stops at n and the function returns n + 1, so callers must
    // compare the offset with n before reading on.
    while (at < n && p[at])
        ++at;
    return at + 1;
}

// Walks a list of typed values, each a type byte followed by its data. Every branch must advance i
// by exactly the size of its data, or the next data byte would be taken for a type.
void log_push_items(const unsigned char* p, int n)
{
    int i = 0;
    while (i < n)
    {
        const int type = p[i++];
        log_msg("\t\t");
        // Data bytes per type, indexed by the type byte. Type 0 is a text of no fixed size and
        // checks its bounds itself. An int (type 7) with its data at offset 3 of a 6 byte payload
        // needs 3 + 4 = 7, so the listing stops there.
        static const int sizes[] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
        if (type > 0 && type < 10 && i + sizes[type] > n)
        {
            log_msg("<disasm error -- length exceeded>\n");
            return;
        }
        switch (type)
        {
        case 0:
            log_msg("\"");
            while (i < n && p[i])
                log_msg("%c", p[i++]);
            // Steps over the zero byte. If the text ran to the end instead, i becomes n + 1 and
            // the outer loop still ends.
            ++i;
            log_msg("\"\n");
            break;
        case 1:
        {
            const std::uint32_t w = u32(p + i);
            float f;
            // Copying the bits avoids reading an integer through a float pointer: 00 00 80 3F
            // becomes 0x3F800000, which prints as 1.0.
            std::memcpy(&f, &w, sizeof(f));
            log_msg("(float) %f\n", static_cast<double>(f));
            i += 4;
            break;
        }
        case 2: log_msg("NULL\n"); break;
        case 3: log_msg("undef\n"); break;
        case 4: log_msg("reg[%d]\n", p[i]); i += 1; break;
        case 5: log_msg("bool(%d)\n", p[i]); i += 1; break;
        case 6:
        {
            // The high half of a double comes first, though each half is low byte first: 00 00 F0
            // 3F 00 00 00 00 is 1.0.
            const std::uint64_t bits = static_cast<std::uint64_t>(u32(p + i)) << 32 | u32(p + i + 4);
            double d;
            std::memcpy(&d, &bits, sizeof(d));
            log_msg("(double) %f\n", d);
            i += 8;
            break;
        }
        case 7: log_msg("(int) %d\n", static_cast<std::int32_t>(u32(p + i))); i += 4; break;
        case 8: log_msg("dict_lookup[%d]\n", p[i]); i += 1; break;
        case 9: log_msg("dict_lookup_lg[%d]\n", u16(p + i)); i += 2; break;
        default: break;
        }
    }
}

void log_pool(const unsigned char* p, int n)
{
    // The payload opens with a two byte count; one too short to hold it is shown as an empty pool.
    const int count = n >= 2 ? u16(p) : 0;
    log_msg(" [%d]\n", count);
    int i = 2;
    for (int k = 0; k < count; ++k)
    {
        log_msg("\t\t\"");
        // A text that runs to the record's end ends every text after it as well.
        while (i < n && p[i])
            log_msg("%c", p[i++]);
        if (i >= n)
            log_msg("<disasm error -- length exceeded>\n");
        ++i;
        log_msg("\"\n");
    }
}

// The payload is a name, five fixed bytes (argument count, register count, flags), one register
// byte and a name per argument, and finally the length of the function body.
void log_function2(const unsigned char* p, int n)
{
    const char* name;
    int i = text_at(p, 0, n, &name);
    // Stops without printing when the five fixed bytes do not fit.
    if (i + 5 > n)
        return;
    const int nargs = u16(p + i);
    const int regs = p[i + 2];
    const int flags = u16(p + i + 3);
    i += 5;
    log_msg("\n\t\tname = '%.*s', arg_count = %d, reg_count = %d\n", static_cast<int>(std::strlen(name) < 256 ? std::strlen(name) : 256), name, nargs, regs);
    // Picks one flag bit. Flags of 0x2A have bits 5, 3 and 1 set, so ss, sa and st print as 1 and
    // the rest as 0.
    auto bit = [&](int b) { return (flags >> b) & 1; };
    log_msg("\t\t        pg = %d\n\t\t        pp = %d\n\t\t        pr = %d\n\t\tss = %d, ps = %d\n\t\tsa = %d, pa = "
            "%d\n\t\tst = %d, pt = %d\n",
            bit(8), bit(7), bit(6), bit(5), bit(4), bit(3), bit(2), bit(1), bit(0));
    for (int a = 0; a < nargs && i < n; ++a)
    {
        const int reg = p[i++];
        const char* arg;
        const int after = text_at(p, i, n, &arg);
        // The offset after the text, less the zero byte and the start, is its length: a text at 10
        // that ends at 13 returns 14, and 14 - 1 - 10 = 3. The explicit length also bounds an
        // argument name that has no zero byte.
        log_msg("\t\targ[%d] - reg[%d] - '%.*s'\n", a, reg, after - 1 - i, arg);
        i = after;
    }
    if (i + 2 <= n)
        log_msg("\t\tfunction length = %d\n", u16(p + i));
}

} // namespace

void log_disasm(const unsigned char* record)
{
    if (!record)
        return;
    const int code = record[0];
    // An action missing from the table keeps this default, so its payload is still shown as raw
    // bytes.
    int format = BYTES;
    const char* mnemonic = nullptr;
    for (const instruction& e : s_instruction_table)
        if (e.code == code)
        {
            mnemonic = e.mnemonic;
            format = e.format;
        }
    if (mnemonic)
        log_msg("%-15s", mnemonic);
    else
        log_msg("<unknown>[0x%02X]", code);
    // Actions below 0x80 are a single byte. The bytes after it belong to the next action and must
    // not be read as a length.
    if (code < 0x80)
    {
        log_msg("\n");
        return;
    }
    // A two byte payload length follows the action byte, which puts the payload at offset 3.
    const int n = u16(record + 1);
    const unsigned char* p = record + 3;
    switch (format)
    {
    case TEXT:
        log_msg(" \"");
        for (int i = 0; i < n; ++i)
            log_msg("%c", p[i]);
        log_msg("\"\n");
        break;
    case BYTES:
        for (int i = 0; i < n; ++i)
            log_msg(" 0x%02X", p[i]);
        log_msg("\n");
        break;
    case U8: log_msg(" %d\n", n > 0 ? p[0] : 0); break;
    case U16: log_msg(" %d\n", n >= 2 ? u16(p) : 0); break;
    // Branch offsets are signed, so backward jumps print as negative: the record 99 02 00 FB FF
    // shows goto with -5. A payload that is too short prints 0.
    case S16: log_msg(" %d\n", n >= 2 ? static_cast<std::int16_t>(u16(p)) : 0); break;
    case PUSH:
        log_msg("\n");
        log_push_items(p, n);
        break;
    case POOL: log_pool(p, n); break;
    case FUNCTION2: log_function2(p, n); break;
    default: break;
    }
}

} // namespace reel
