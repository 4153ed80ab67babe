/*
 * Assembles AVM1 action code into a byte buffer, one chained call per action. Most calls build a
 * payload and pass it to record, which puts the code and a 16-bit length in front. Branches are
 * written with a zero offset and noted as fixups; bytes() patches them in a copy once the label
 * positions are known, so a label may be placed before or after its branch. Function and try
 * bodies are separate assemblers, resolved on their own and appended behind their header record.
 */
#include "tools/writers/Avm1Writer.h"

#include <cstring>

#include "tools/writers/SwfWriter.h"

namespace tarn {
namespace test {

using namespace swf_fields;

namespace {
// Sets the type and the integer only; the other fields keep their defaults, and push picks the
// field to write by type.
Avm1Item typed(std::uint8_t type, std::uint32_t integer = 0)
{
    Avm1Item item;
    item.type = type;
    item.integer = integer;
    return item;
}
} // namespace

Avm1Item Avm1Item::String(const std::string& text)
{
    Avm1Item item = typed(0);
    item.text = text;
    return item;
}

Avm1Item Avm1Item::Float(float value)
{
    std::uint32_t bits;
    // The bit pattern travels in integer, so push can write a float and an int through the same
    // 32-bit case.
    std::memcpy(&bits, &value, sizeof(value));
    return typed(1, bits);
}

Avm1Item Avm1Item::Null() { return typed(2); }
Avm1Item Avm1Item::Undefined() { return typed(3); }
Avm1Item Avm1Item::Register(std::uint8_t index) { return typed(4, index); }
Avm1Item Avm1Item::Bool(bool value) { return typed(5, value ? 1 : 0); }

Avm1Item Avm1Item::Double(double value)
{
    Avm1Item item = typed(6);
    item.number = value;
    return item;
}

Avm1Item Avm1Item::Int(std::int32_t value) { return typed(7, static_cast<std::uint32_t>(value)); }
Avm1Item Avm1Item::Constant8(std::uint8_t index) { return typed(8, index); }
Avm1Item Avm1Item::Constant16(std::uint16_t index) { return typed(9, index); }

Avm1Item Avm1Item::Raw(std::uint8_t type, const std::vector<std::uint8_t>& data)
{
    Avm1Item item = typed(type);
    // Makes push copy rawData straight after the type byte and skip the encoding by type, so data
    // of any length or an unknown type can be written.
    item.raw = true;
    item.rawData = data;
    return item;
}

// Codes below 0x80 stand alone as one byte. From 0x80 on the format requires a length, so an empty
// record of three bytes is written instead.
Avm1Asm& Avm1Asm::op(std::uint8_t code)
{
    if (code < 0x80)
        m_out.push_back(code);
    else
        record(code, {});
    return *this;
}

Avm1Asm& Avm1Asm::record(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    // The length keeps only its low 16 bits, so a payload above 65535 bytes declares less than it
    // holds.
    return rawRecord(code, static_cast<std::uint16_t>(payload.size()), payload);
}

// The declared length is independent of the payload, which is written whole whatever the length
// says.
Avm1Asm& Avm1Asm::rawRecord(std::uint8_t code, std::uint16_t declaredLength, const std::vector<std::uint8_t>& payload)
{
    u8(m_out, code);
    u16(m_out, declaredLength);
    m_out.insert(m_out.end(), payload.begin(), payload.end());
    return *this;
}

Avm1Asm& Avm1Asm::rawBytes(const std::vector<std::uint8_t>& bytes)
{
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    return *this;
}

Avm1Asm& Avm1Asm::push(const std::vector<Avm1Item>& items)
{
    std::vector<std::uint8_t> payload;
    for (const Avm1Item& item : items)
    {
        u8(payload, item.type);
        if (item.raw)
        {
            payload.insert(payload.end(), item.rawData.begin(), item.rawData.end());
            continue;
        }
        switch (item.type)
        {
        case 0:
            string(payload, item.text);
            break;
        case 1:
        case 7:
            u32(payload, item.integer);
            break;
        case 4:
        case 5:
        case 8:
            u8(payload, item.integer);
            break;
        case 6:
        {
            std::uint64_t bits;
            std::memcpy(&bits, &item.number, sizeof(bits));
            // AVM1 stores the high half of a double first: 1.0 goes out as 0x3FF00000 and then 0.
            u32(payload, static_cast<std::uint32_t>(bits >> 32));
            u32(payload, static_cast<std::uint32_t>(bits));
            break;
        }
        case 9:
            u16(payload, item.integer);
            break;
        // Null and undefined, types 2 and 3, end up here: their type byte is the whole item.
        default:
            break;
        }
    }
    return record(Push, payload);
}

Avm1Asm& Avm1Asm::constantPool(const std::vector<std::string>& strings)
{
    return rawConstantPool(static_cast<std::uint16_t>(strings.size()), strings, true);
}

// The count is written as given and need not match the strings. Without terminateLast only the
// final zero byte is left out: "a" and "b" become 61 00 62.
Avm1Asm& Avm1Asm::rawConstantPool(std::uint16_t count, const std::vector<std::string>& strings, bool terminateLast)
{
    std::vector<std::uint8_t> payload;
    u16(payload, count);
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        payload.insert(payload.end(), strings[i].begin(), strings[i].end());
        if (terminateLast || i + 1 < strings.size())
            payload.push_back(0);
    }
    return record(ConstantPool, payload);
}

Avm1Asm& Avm1Asm::label(const std::string& name)
{
    // Stores the current end of the code, which is where the next action will start. Names are not
    // checked for duplicates here; bytes() uses the last placement.
    m_labels.emplace_back(name, m_out.size());
    return *this;
}

Avm1Asm& Avm1Asm::branch(std::uint8_t code, const std::string& target, bool isUnsigned)
{
    branchRaw(code, 0);
    // The offset is the last two bytes of the record just written, and distances count from the
    // record's end. For a branch at position 0 the patch goes to 3 and the distance starts at 5.
    m_fixups.push_back({m_out.size() - 2, m_out.size(), target, isUnsigned});
    return *this;
}

Avm1Asm& Avm1Asm::branchRaw(std::uint8_t code, std::int16_t offset)
{
    std::vector<std::uint8_t> payload;
    u16(payload, static_cast<std::uint16_t>(offset));
    return record(code, payload);
}

Avm1Asm& Avm1Asm::jump(const std::string& target) { return branch(Jump, target, false); }
Avm1Asm& Avm1Asm::ifTrue(const std::string& target) { return branch(If, target, false); }
// With holds the size of its block rather than a signed jump, hence the unsigned fixup: the
// distance from the end of the record to the label.
Avm1Asm& Avm1Asm::with(const std::string& blockEnd) { return branch(With, blockEnd, true); }

Avm1Asm& Avm1Asm::defineFunction(const std::string& name, const std::vector<std::string>& params, const Avm1Asm& body)
{
    // Resolving the body here fixes its branches against its own labels only; a name placed in the
    // outer code is not found. Actions added to the body later have no effect on this function.
    const std::vector<std::uint8_t> code = body.bytes();
    std::vector<std::uint8_t> payload;
    string(payload, name);
    u16(payload, static_cast<std::uint32_t>(params.size()));
    for (const std::string& p : params)
        string(payload, p);
    u16(payload, static_cast<std::uint32_t>(code.size()));
    // The record's length covers the header alone. The code follows as ordinary bytes, and its
    // size is the last header field, so a reader can step over it.
    record(DefineFunction, payload);
    return rawBytes(code);
}

Avm1Asm& Avm1Asm::defineFunction2(const std::string& name, std::uint8_t registerCount, std::uint16_t flags,
                                  const std::vector<Avm1Param>& params, const Avm1Asm& body)
{
    const std::vector<std::uint8_t> code = body.bytes();
    std::vector<std::uint8_t> payload;
    string(payload, name);
    u16(payload, static_cast<std::uint32_t>(params.size()));
    // The register count and flags are not derived from the parameters; the caller must make them
    // cover the registers named in params.
    u8(payload, registerCount);
    u16(payload, flags);
    for (const Avm1Param& p : params)
    {
        u8(payload, p.reg);
        string(payload, p.name);
    }
    u16(payload, static_cast<std::uint32_t>(code.size()));
    record(DefineFunction2, payload);
    return rawBytes(code);
}

Avm1Asm& Avm1Asm::tryBlock(const Avm1Asm& tryBody, const Avm1Asm* catchBody, const Avm1Asm* finallyBody,
                           const std::string& catchName, bool catchInRegister, std::uint8_t catchRegister)
{
    const std::vector<std::uint8_t> tryCode = tryBody.bytes();
    // A null body and an empty one both give size 0 and no bytes; only the flag bits below tell
    // them apart.
    const std::vector<std::uint8_t> catchCode = catchBody ? catchBody->bytes() : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t> finallyCode = finallyBody ? finallyBody->bytes() : std::vector<std::uint8_t>();
    std::vector<std::uint8_t> payload;
    // Catch in a register together with catch and finally bodies gives 4 + 2 + 1 = 7.
    u8(payload, (catchInRegister ? 4 : 0) | (finallyBody ? 2 : 0) | (catchBody ? 1 : 0));
    u16(payload, static_cast<std::uint32_t>(tryCode.size()));
    u16(payload, static_cast<std::uint32_t>(catchCode.size()));
    u16(payload, static_cast<std::uint32_t>(finallyCode.size()));
    // This field is present even without a catch body, because the register flag alone decides its
    // form.
    if (catchInRegister)
        u8(payload, catchRegister);
    else
        string(payload, catchName);
    record(Try, payload);
    rawBytes(tryCode);
    rawBytes(catchCode);
    return rawBytes(finallyCode);
}

Avm1Asm& Avm1Asm::getUrl(const std::string& url, const std::string& target)
{
    std::vector<std::uint8_t> payload;
    string(payload, url);
    string(payload, target);
    return record(GetUrl, payload);
}

Avm1Asm& Avm1Asm::getUrl2(std::uint8_t flags) { return record(GetUrl2, {flags}); }

Avm1Asm& Avm1Asm::gotoFrame(std::uint16_t frame)
{
    std::vector<std::uint8_t> payload;
    u16(payload, frame);
    return record(GotoFrame, payload);
}

Avm1Asm& Avm1Asm::gotoFrame2(bool play, int bias)
{
    std::vector<std::uint8_t> payload;
    // A negative bias means no bias field at all, whereas 0 is written out. Play with bias 5 gives
    // flags 3 followed by 5; play with -1 gives flags 1 alone.
    u8(payload, (bias >= 0 ? 2 : 0) | (play ? 1 : 0));
    if (bias >= 0)
        u16(payload, static_cast<std::uint32_t>(bias));
    return record(GotoFrame2, payload);
}

Avm1Asm& Avm1Asm::goToLabel(const std::string& name)
{
    std::vector<std::uint8_t> payload;
    string(payload, name);
    return record(GoToLabel, payload);
}

Avm1Asm& Avm1Asm::setTarget(const std::string& target)
{
    std::vector<std::uint8_t> payload;
    string(payload, target);
    return record(SetTarget, payload);
}

Avm1Asm& Avm1Asm::storeRegister(std::uint8_t index) { return record(StoreRegister, {index}); }

Avm1Asm& Avm1Asm::waitForFrame(std::uint16_t frame, std::uint8_t skip)
{
    std::vector<std::uint8_t> payload;
    u16(payload, frame);
    u8(payload, skip);
    return record(WaitForFrame, payload);
}

Avm1Asm& Avm1Asm::waitForFrame2(std::uint8_t skip) { return record(WaitForFrame2, {skip}); }

std::vector<std::uint8_t> Avm1Asm::bytes() const
{
    // Patching a copy leaves the buffer and fixups as they were, so code can still be added and
    // bytes() called again with new positions.
    std::vector<std::uint8_t> out = m_out;
    for (const Fixup& f : m_fixups)
    {
        long long position = -1;
        for (const auto& l : m_labels)
        {
            // The search runs on after a match, so the last label of that name wins.
            if (l.first == f.label)
                position = static_cast<long long>(l.second);
        }
        // A label that was never placed resolves to the end of the code.
        if (position < 0)
            position = static_cast<long long>(out.size());
        const long long offset = position - static_cast<long long>(f.from);
        // A backward jump keeps its two's complement form: from 5 to a label at 0 is -5, stored as
        // FB FF. A block size cannot be negative, so an unsigned fixup whose label lies behind it
        // becomes 0. Distances beyond 16 bits lose their upper part.
        const std::uint16_t stored = static_cast<std::uint16_t>(f.isUnsigned && offset < 0 ? 0 : offset);
        out[f.at] = static_cast<std::uint8_t>(stored & 0xFF);
        out[f.at + 1] = static_cast<std::uint8_t>(stored >> 8);
    }
    return out;
}

} // namespace test
} // namespace tarn
