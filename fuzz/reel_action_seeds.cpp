// Writes starting inputs for the action-buffer target: a selector byte (0 DoAction, 1
// DoInitAction with its sprite id) and action records from the AVM1 assembler, well formed and
// malformed.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/Avm1Writer.h"

using namespace tarn::test;

namespace {
std::string seedOf(std::uint8_t selector, const std::vector<std::uint8_t>& actions)
{
    std::string seed(1, static_cast<char>(selector));
    // A DoInitAction body opens with a 16-bit sprite id, low byte first, so 7, 0 is sprite 7. A
    // DoAction body has none.
    if (selector == 1)
        seed.append({7, 0});
    seed.append(actions.begin(), actions.end());
    return seed;
}
} // namespace

int main(int argc, char** argv)
{
    Avm1Asm body;
    // SetVariable (0x1D) pops the value, then the name. Constant8(0) depends on the pool in force:
    // "score" within full, while tried declares no pool.
    body.push({Avm1Item::String("inner"), Avm1Item::Constant8(0)}).op(0x1D).end();
    Avm1Asm full;
    // Together with the Constant8 in body, this push covers item types 0 to 9, the whole of the
    // size table in the target's walk.
    full.constantPool({"score", "lives"})
        .push({Avm1Item::String("x"), Avm1Item::Double(2.5), Avm1Item::Int(3), Avm1Item::Constant16(1),
               Avm1Item::Register(0), Avm1Item::Bool(true), Avm1Item::Null(), Avm1Item::Undefined(),
               Avm1Item::Float(1.5f), Avm1Item::String("")})
        .label("top")
        .ifTrue("out")
        .defineFunction("f", {"a", "b"}, body)
        .defineFunction2("g", 3, 0x0105, {{1, "a"}, {0, "b"}}, body)
        .getUrl("FSCommand:quit", "")
        .getUrl2(0x40)
        .gotoFrame(2)
        .gotoFrame2(true, 1)
        .goToLabel("start")
        .setTarget("/clip")
        .storeRegister(1)
        .waitForFrame(1, 1)
        .waitForFrame2(2)
        .with("out")
        .op(0x06)
        .jump("top")
        .label("out")
        .end();
    Avm1Asm tried;
    tried.tryBlock(body, &body, &body, "e").end();
    // Several entries misstate a size: a pool announces 65535 strings and holds one, a Push claims
    // 200 bytes with three present, and two branches use the ends of the signed 16-bit range.
    const std::vector<std::vector<std::uint8_t>> actions = {
        full.bytes(),
        tried.bytes(),
        Avm1Asm().constantPool({"a"}).constantPool({"b"}).end().bytes(),
        Avm1Asm().rawConstantPool(0xFFFF, {"cut"}, false).end().bytes(),
        Avm1Asm().rawRecord(0x96, 200, {0, 'a', 0}).bytes(),
        Avm1Asm().push({Avm1Item::Raw(10, {0xFF, 0xFF}), Avm1Item::Raw(0, {'n', 'o', 'e', 'n', 'd'})}).bytes(),
        Avm1Asm().jumpBy(-32768).ifTrueBy(32767).withSize(0xFFFF).bytes(),
        Avm1Asm().op(0x06).op(0x07).bytes(),
    };
    std::vector<std::string> seeds;
    // Each of the eight bodies goes out under both tags: sixteen seeds, the first eight as
    // DoAction.
    for (std::uint8_t selector : {0, 1})
        for (const auto& a : actions)
            seeds.push_back(seedOf(selector, a));
    return fuzz::writeSeeds(argc, argv, seeds);
}
