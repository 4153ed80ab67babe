// Writes starting inputs for the DoABC target: tag bodies (flags, name, block) from the ABC
// writer: a document class whose constructor traces, and a block with every record kind.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/AbcWriter.h"

using namespace tarn::test;

namespace {
std::string seedOf(const AbcBlock& block)
{
    // The flags as four bytes, low byte first, then the name "f" with its ending zero. The brace
    // list keeps the zero bytes, where a string literal would end at the first.
    std::string seed = {1, 0, 0, 0, 'f', 0};
    const std::vector<std::uint8_t> bytes = block.bytes();
    seed.append(bytes.begin(), bytes.end());
    return seed;
}
} // namespace

int main(int argc, char** argv)
{
    AbcBlock traces;
    const std::uint32_t trace = traces.qname("trace");
    AbcInstance main;
    main.name = traces.qname("Main");
    // Runs trace("hi"), then sets x on this to 3. The pushscope comes first because findpropstrict
    // and getlex search the scope stack.
    main.iinit = traces.method(AbcCode()
                                   .getlocal(0)
                                   .pushscope()
                                   .getlocal(0)
                                   .constructsuper(0)
                                   .findpropstrict(trace)
                                   .pushstring(traces.string("hi"))
                                   .callpropvoid(trace, 1)
                                   .getlocal(0)
                                   .pushbyte(3)
                                   .initproperty(traces.qname("x"))
                                   .getlex(trace)
                                   .getproperty(trace)
                                   .returnvoid()
                                   .bytes());
    main.traits = {AbcTrait{trace, 1, 0, 1, 0, 0, 0, {}}};
    traces.instances = {main};
    traces.classes = {AbcInit{}};

    AbcBlock every;
    // Pool entries count from 1, index 0 being implied: int 1 is -1 and string 2 is "b".
    every.ints = {-1, 7};
    every.uints = {9};
    every.doubles = {0.5};
    every.strings = {"a", "b"};
    every.namespaces = {{0x08, 1}};
    every.nsSets = {{1}};
    every.multinames = {{0x07, {1, 1}}, {0x09, {2, 1}}, {0x1B, {1}}, {0x0F, {1}}, {0x1D, {1, 1, 1}}, {0x11, {}}};
    AbcMethod m;
    m.paramTypes = {1};
    // 0x88 is 0x08 (optional values) plus 0x80 (parameter names), so both lists below must be
    // filled. The option {1, 3} means int 1, a default of -1.
    m.flags = 0x88;
    m.options = {{1, 3}};
    m.paramNames = {2};
    every.methods = {m};
    every.metadata = {AbcMetadata{1, {{1, 2}}}};
    AbcInstance ii;
    ii.flags = 0x08;
    ii.interfaces = {1};
    ii.traits = {AbcTrait{1, 0, 0x4, 1, 1, 2, 3, {0}}, AbcTrait{1, 4, 0, 1, 0, 0, 0, {}}};
    every.instances = {ii};
    every.classes = {AbcInit{0, {AbcTrait{2, 5, 0, 1, 0, 0, 0, {}}}}};
    every.scripts = {AbcInit{0, {}}};
    AbcBody body;
    // 0x1B is lookupswitch: a default offset, the number of cases less one, then the cases, so a
    // count of 0 is followed by one offset.
    body.code = AbcCode().pushint(1).pushdouble(1).op(0x1B).s24(0).u30(0).s24(0).op(0x2E).u30(1).bytes();
    // The handler is at byte 2, where pushdouble starts after the two bytes of pushint.
    body.exceptions = {{0, 1, 2, 0, 0}};
    every.bodies = {body};
    return fuzz::writeSeeds(argc, argv, {seedOf(traces), seedOf(every)});
}
