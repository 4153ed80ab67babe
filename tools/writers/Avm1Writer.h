#pragma once
// The AVM1 byte-code assembler of the SWF builder: action records written byte by byte as the
// file format lays them out (a one-byte code below 0x80; from 0x80 up a code, a u16 payload
// length and the payload). Branches name labels and get signed 16-bit offsets from the end of
// their record; function bodies are nested assemblers whose lengths are computed. A raw mode
// writes what hostile code would hold: records whose length lies, missing terminators or End,
// offsets outside the code, push items of unknown types and counts past the data.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

// One item of a Push record.
struct Avm1Item
{
    std::uint8_t type = 3;
    std::string text;
    double number = 0.0;
    std::uint32_t integer = 0;
    // When set, written after the type byte instead of the typed data.
    bool raw = false;
    std::vector<std::uint8_t> rawData;

    static Avm1Item String(const std::string& text);
    static Avm1Item Float(float value);
    static Avm1Item Null();
    static Avm1Item Undefined();
    static Avm1Item Register(std::uint8_t index);
    static Avm1Item Bool(bool value);
    // Written high 32-bit word first, each word little-endian.
    static Avm1Item Double(double value);
    static Avm1Item Int(std::int32_t value);
    static Avm1Item Constant8(std::uint8_t index);
    static Avm1Item Constant16(std::uint16_t index);
    // Any type byte followed by the given bytes (type 10, or anything else a file may hold).
    static Avm1Item Raw(std::uint8_t type, const std::vector<std::uint8_t>& data);
};

// A parameter of DefineFunction2: its register (0 for a plain local) and name.
struct Avm1Param
{
    std::uint8_t reg = 0;
    std::string name;
};

class Avm1Asm
{
public:
    // Action codes used by the named writers.
    enum Code : std::uint8_t
    {
        End = 0x00,
        // One-byte actions that scripts of the tests use.
        Play = 0x06,
        Stop = 0x07,
        Not = 0x12,
        Pop = 0x17,
        GetVariable = 0x1C,
        SetVariable = 0x1D,
        Trace = 0x26,
        CallFunction = 0x3D,
        Return = 0x3E,
        NewObject = 0x40,
        InitArray = 0x42,
        InitObject = 0x43,
        Add2 = 0x47,
        Equals2 = 0x49,
        ToNumber = 0x4A,
        GetMember = 0x4E,
        SetMember = 0x4F,
        Increment = 0x50,
        CallMethod = 0x52,
        InstanceOf = 0x54,
        Greater = 0x67,
        // Records with a payload.
        GotoFrame = 0x81,
        GetUrl = 0x83,
        StoreRegister = 0x87,
        ConstantPool = 0x88,
        WaitForFrame = 0x8A,
        SetTarget = 0x8B,
        GoToLabel = 0x8C,
        WaitForFrame2 = 0x8D,
        DefineFunction2 = 0x8E,
        Try = 0x8F,
        With = 0x94,
        Push = 0x96,
        Jump = 0x99,
        GetUrl2 = 0x9A,
        DefineFunction = 0x9B,
        If = 0x9D,
        GotoFrame2 = 0x9F
    };

    // A one-byte action (codes below 0x80), or a record with an empty payload.
    Avm1Asm& op(std::uint8_t code);
    // A record with its payload and the payload's length.
    Avm1Asm& record(std::uint8_t code, const std::vector<std::uint8_t>& payload);
    // A record whose header declares `declaredLength` whatever the payload holds.
    Avm1Asm& rawRecord(std::uint8_t code, std::uint16_t declaredLength, const std::vector<std::uint8_t>& payload);
    Avm1Asm& rawBytes(const std::vector<std::uint8_t>& bytes);
    Avm1Asm& end() { return op(End); }

    Avm1Asm& push(const std::vector<Avm1Item>& items);
    Avm1Asm& constantPool(const std::vector<std::string>& strings);
    // A pool that declares `count` strings whatever follows, the last text without its zero
    // byte when `terminateLast` is false.
    Avm1Asm& rawConstantPool(std::uint16_t count, const std::vector<std::string>& strings, bool terminateLast);

    // Marks the position of the next record.
    Avm1Asm& label(const std::string& name);
    Avm1Asm& jump(const std::string& target);
    Avm1Asm& ifTrue(const std::string& target);
    // With: the block runs from the end of this record to the label.
    Avm1Asm& with(const std::string& blockEnd);
    // Branches with an offset given as it is (outside the code, say).
    Avm1Asm& jumpBy(std::int16_t offset) { return branchRaw(Jump, offset); }
    Avm1Asm& ifTrueBy(std::int16_t offset) { return branchRaw(If, offset); }
    Avm1Asm& withSize(std::uint16_t size) { return branchRaw(With, static_cast<std::int16_t>(size)); }

    // The body follows the record; its length is the body's bytes (a body has no End of its
    // own unless it writes one).
    Avm1Asm& defineFunction(const std::string& name, const std::vector<std::string>& params, const Avm1Asm& body);
    Avm1Asm& defineFunction2(const std::string& name, std::uint8_t registerCount, std::uint16_t flags,
                             const std::vector<Avm1Param>& params, const Avm1Asm& body);
    // Try: the catch target is a name, or a register when `catchInRegister` is set.
    Avm1Asm& tryBlock(const Avm1Asm& tryBody, const Avm1Asm* catchBody, const Avm1Asm* finallyBody,
                      const std::string& catchName, bool catchInRegister = false, std::uint8_t catchRegister = 0);

    Avm1Asm& getUrl(const std::string& url, const std::string& target);
    Avm1Asm& getUrl2(std::uint8_t flags);
    Avm1Asm& gotoFrame(std::uint16_t frame);
    // With a scene bias when `bias` is not negative.
    Avm1Asm& gotoFrame2(bool play, int bias = -1);
    Avm1Asm& goToLabel(const std::string& name);
    Avm1Asm& setTarget(const std::string& target);
    Avm1Asm& storeRegister(std::uint8_t index);
    Avm1Asm& waitForFrame(std::uint16_t frame, std::uint8_t skip);
    Avm1Asm& waitForFrame2(std::uint8_t skip);

    // The code with every label resolved.
    std::vector<std::uint8_t> bytes() const;
    std::size_t size() const { return m_out.size(); }

private:
    struct Fixup
    {
        std::size_t at;
        std::size_t from;
        std::string label;
        bool isUnsigned;
    };

    Avm1Asm& branch(std::uint8_t code, const std::string& target, bool isUnsigned);
    Avm1Asm& branchRaw(std::uint8_t code, std::int16_t offset);

    std::vector<std::uint8_t> m_out;
    std::vector<std::pair<std::string, std::size_t>> m_labels;
    std::vector<Fixup> m_fixups;
};

} // namespace test
} // namespace tarn
