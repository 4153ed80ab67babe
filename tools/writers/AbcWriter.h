#pragma once
// The ActionScript 3 part of the SWF builder: ABC blocks (constant pools, method records,
// metadata, instance, class and script records with their traits, method bodies) written field
// by field as the format lays them out, an assembler of AVM2 opcodes, and the DoABC and
// SymbolClass tags. Fields are written as given, so a hostile block (counts past the data,
// indices out of range) is as easy to write as a sound one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/SwfWriter.h"

namespace tarn {
namespace test {

// The variable-length integer of the format: seven bits a byte, lowest first.
void AbcU30(std::vector<std::uint8_t>& out, std::uint32_t value);

struct AbcTrait
{
    std::uint32_t name = 0;
    std::uint8_t kind = 0;
    std::uint8_t attributes = 0;
    std::uint32_t index = 0;  // slot id or dispatch id
    std::uint32_t index2 = 0; // type name, method or class index
    std::uint32_t valueIndex = 0;
    std::uint8_t valueKind = 0;
    std::vector<std::uint32_t> metadata; // written when attributes has 0x4
};

struct AbcMethod
{
    std::uint32_t returnType = 0;
    std::vector<std::uint32_t> paramTypes;
    std::uint32_t name = 0;
    std::uint8_t flags = 0;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> options; // written when flags has 0x08
    std::vector<std::uint32_t> paramNames;                       // written when flags has 0x80
};

struct AbcMetadata
{
    std::uint32_t name = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
};

struct AbcInstance
{
    std::uint32_t name = 0;
    std::uint32_t superName = 0;
    std::uint8_t flags = 0;
    std::uint32_t protectedNs = 0; // written when flags has 0x08
    std::vector<std::uint32_t> interfaces;
    std::uint32_t iinit = 0;
    std::vector<AbcTrait> traits;
};

// A class record or a script record: an initialiser and traits.
struct AbcInit
{
    std::uint32_t init = 0;
    std::vector<AbcTrait> traits;
};

struct AbcBody
{
    std::uint32_t method = 0;
    std::uint32_t maxStack = 2, localCount = 1, initScopeDepth = 0, maxScopeDepth = 2;
    std::vector<std::uint8_t> code;
    std::vector<std::vector<std::uint32_t>> exceptions; // five u30 each
    std::vector<AbcTrait> traits;
};

// A multiname: its kind and the u30 fields its kind carries, in order.
struct AbcMultiname
{
    std::uint8_t kind = 0x07;
    std::vector<std::uint32_t> fields;
};

class AbcBlock
{
public:
    std::uint16_t minor = 16, major = 46;
    // Pool entries from index 1; a pool without entries is written with the count 0.
    std::vector<std::int32_t> ints;
    std::vector<std::uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> namespaces;
    std::vector<std::vector<std::uint32_t>> nsSets;
    std::vector<AbcMultiname> multinames;
    std::vector<AbcMethod> methods;
    std::vector<AbcMetadata> metadata;
    std::vector<AbcInstance> instances;
    std::vector<AbcInit> classes; // one per instance
    std::vector<AbcInit> scripts;
    std::vector<AbcBody> bodies;

    // Adds a string and answers its pool index.
    std::uint32_t string(const std::string& text);
    // Adds a QName of the text in namespace 0 and answers its multiname index.
    std::uint32_t qname(const std::string& text);
    // Adds a method of no parameters with its body, and answers the method index.
    std::uint32_t method(const std::vector<std::uint8_t>& code, std::uint32_t localCount = 1);

    std::vector<std::uint8_t> bytes() const;
};

// AVM2 code, opcode by opcode.
class AbcCode
{
public:
    AbcCode& op(std::uint8_t opcode);
    AbcCode& u30(std::uint32_t value);
    AbcCode& byte(std::uint8_t value);
    AbcCode& s24(std::int32_t value);

    AbcCode& getlocal(int n) { return op(static_cast<std::uint8_t>(0xD0 + (n & 3))); }
    AbcCode& pushscope() { return op(0x30); }
    AbcCode& pushbyte(std::uint8_t v) { return op(0x24).byte(v); }
    AbcCode& pushstring(std::uint32_t s) { return op(0x2C).u30(s); }
    AbcCode& pushint(std::uint32_t i) { return op(0x2D).u30(i); }
    AbcCode& pushdouble(std::uint32_t i) { return op(0x2F).u30(i); }
    AbcCode& returnvoid() { return op(0x47); }
    AbcCode& constructsuper(std::uint32_t n) { return op(0x49).u30(n); }
    AbcCode& callpropvoid(std::uint32_t mn, std::uint32_t n) { return op(0x4F).u30(mn).u30(n); }
    AbcCode& findpropstrict(std::uint32_t mn) { return op(0x5D).u30(mn); }
    AbcCode& findproperty(std::uint32_t mn) { return op(0x5E).u30(mn); }
    AbcCode& getlex(std::uint32_t mn) { return op(0x60).u30(mn); }
    AbcCode& getproperty(std::uint32_t mn) { return op(0x66).u30(mn); }
    AbcCode& initproperty(std::uint32_t mn) { return op(0x68).u30(mn); }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// DoABC (82): a u32 flags word, a zero-terminated name, the block.
void SwfDoAbc(SwfTags& tags, const std::vector<std::uint8_t>& block, const std::string& name = "",
              std::uint32_t flags = 1);
// SymbolClass (76): a u16 count, then per entry a u16 character id and a zero-terminated name.
void SwfSymbolClass(SwfTags& tags, const std::vector<std::pair<std::uint16_t, std::string>>& entries);

} // namespace test
} // namespace tarn
