// Writes starting inputs for the interpreter target: DoAction bodies from the AVM1 assembler,
// loops, functions of both forms, object actions, arrays and strings, and malformed records.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/Avm1Writer.h"

using namespace tarn::test;

int main(int argc, char** argv)
{
    Avm1Asm loop;
    loop.push({Avm1Item::String("i"), Avm1Item::Int(0)}).op(0x1D);
    // Greater (0x67) asks whether the lower operand exceeds the top one, here i > 10, so the loop
    // leaves with i at 11 after eleven rounds.
    loop.label("top").push({Avm1Item::String("i")}).op(0x1C).push({Avm1Item::Int(10)}).op(0x67).ifTrue("out");
    // The name is pushed twice: GetVariable (0x1C) turns the upper copy into the value, and the
    // lower one stays for SetVariable (0x1D).
    loop.push({Avm1Item::String("i"), Avm1Item::String("i")}).op(0x1C).op(0x50).op(0x1D).jump("top");
    loop.label("out").end();
    Avm1Asm body;
    // Within f, a is in register 1 while b, declared with register 0, is found by name.
    body.push({Avm1Item::Register(1), Avm1Item::String("b")}).op(0x1C).op(0x47).op(0x3E);
    Avm1Asm calls;
    calls.defineFunction2("f", 2, 0x01FF, {{1, "a"}, {0, "b"}}, body).defineFunction("g", {"a"}, body);
    // CallFunction (0x3D) pops the name, the count, then the arguments from the first on, so 1, 2,
    // 2, "f" is f(2, 1).
    calls.push({Avm1Item::Int(1), Avm1Item::Int(2), Avm1Item::Int(2), Avm1Item::String("f")}).op(0x3D).op(0x26);
    calls.push({Avm1Item::Int(0), Avm1Item::String("g")}).op(0x3D).op(0x17).end();
    Avm1Asm objects;
    objects.push({Avm1Item::String("k"), Avm1Item::Int(1), Avm1Item::Int(1)}).op(0x43).op(0x55);
    objects.push({Avm1Item::Int(0), Avm1Item::String("Object")}).op(0x40).op(0x4C);
    // SetMember (0x4F) consumes the object, which is why 0x4C duplicated it; the last pop drops
    // the remaining copy.
    objects.push({Avm1Item::String("m"), Avm1Item::Int(3)}).op(0x4F).op(0x17);
    objects.push({Avm1Item::String("_root"), Avm1Item::Int(20)}).op(0x22).op(0x26);
    objects.getUrl("FSCommand:quit", "x").setTarget("nothing").setTarget("").end();
    // a = [3, 1, 2]; a.sort(cmp); a.splice(1, 1, "x"); "a,b".split(",").join("-"); a[9] = 1
    Avm1Asm cmp;
    cmp.push({Avm1Item::String("x")}).op(0x1C).push({Avm1Item::String("y")}).op(0x1C).op(0x67).op(0x4A).op(0x3E);
    Avm1Asm arrays;
    arrays.defineFunction("cmp", {"x", "y"}, cmp);
    // InitArray (0x42) pops the count, then element 0 first, so the elements are pushed in
    // reverse: 2, 1, 3 makes [3, 1, 2].
    arrays.push({Avm1Item::String("a"), Avm1Item::Int(2), Avm1Item::Int(1), Avm1Item::Int(3), Avm1Item::Int(3)})
        .op(0x42).op(0x1D);
    arrays.push({Avm1Item::String("cmp")}).op(0x1C).push({Avm1Item::Int(1), Avm1Item::String("a")}).op(0x1C);
    arrays.push({Avm1Item::String("sort")}).op(0x52).op(0x17);
    arrays.push({Avm1Item::String("x"), Avm1Item::Int(1), Avm1Item::Int(1), Avm1Item::Int(3), Avm1Item::String("a")})
        .op(0x1C).push({Avm1Item::String("splice")}).op(0x52).op(0x26);
    // The argument of join lies below those of split. The array from split lands on top of it and
    // becomes the object of join, giving "a-b".
    arrays.push({Avm1Item::String("-"), Avm1Item::Int(1), Avm1Item::String(","), Avm1Item::Int(1),
                 Avm1Item::String("a,b"), Avm1Item::String("split")})
        .op(0x52).push({Avm1Item::String("join")}).op(0x52).op(0x26);
    arrays.push({Avm1Item::String("a")}).op(0x1C).push({Avm1Item::Int(9), Avm1Item::Int(1)}).op(0x4F).end();
    // this.createEmptyMovieClip("c", 1); c.beginFill(255, 50); c.lineTo(10, 10); c.swapDepths(3);
    // c.duplicateMovieClip("d", 2);
    Avm1Asm clips;
    // Pushes the arguments last to first, because CallMethod (0x52) pops the method name, object
    // and count, then the first argument. The closing pop (0x17) drops the result, so the stack is
    // level for the next call.
    auto callOn = [&clips](const char* object, const char* method, const std::vector<Avm1Item>& args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            clips.push({*it});
        clips.push({Avm1Item::Int(static_cast<int>(args.size())), Avm1Item::String(object)}).op(0x1C);
        clips.push({Avm1Item::String(method)}).op(0x52).op(0x17);
    };
    // This call must come first: the later ones look the clip up by the name c.
    callOn("this", "createEmptyMovieClip", {Avm1Item::String("c"), Avm1Item::Int(1)});
    callOn("c", "beginFill", {Avm1Item::Int(255), Avm1Item::Int(50)});
    callOn("c", "lineTo", {Avm1Item::Int(10), Avm1Item::Int(10)});
    callOn("c", "swapDepths", {Avm1Item::Int(3)});
    callOn("c", "duplicateMovieClip", {Avm1Item::String("d"), Avm1Item::Int(2)});
    clips.end();
    Avm1Asm recurse;
    // The function r calls itself unconditionally, so the interpreter's nesting limit has to end
    // it.
    recurse.push({Avm1Item::Int(0), Avm1Item::String("r")}).op(0x3D).op(0x3E);
    const std::vector<std::vector<std::uint8_t>> actions = {
        loop.bytes(),
        calls.bytes(),
        objects.bytes(),
        arrays.bytes(),
        clips.bytes(),
        Avm1Asm().defineFunction("r", {}, recurse).push({Avm1Item::Int(0), Avm1Item::String("r")}).op(0x3D).end().bytes(),
        Avm1Asm().label("x").jump("x").bytes(),
        // Clip actions on objects that only their operand holds.
        Avm1Asm().push({Avm1Item::Int(0)}).op(0x43).op(0x25).push({Avm1Item::Int(0)}).op(0x43)
            .push({Avm1Item::Int(0), Avm1Item::Int(1)}).op(0x23).end().bytes(),
        Avm1Asm().push({Avm1Item::Raw(10, {0x40, 0x00}), Avm1Item::Register(200)}).storeRegister(9).bytes(),
        Avm1Asm().rawRecord(0x9B, 40, {'f', 0, 1}).bytes(),
        Avm1Asm().op(0x0A).op(0x4D).op(0x3D).op(0x52).op(0x43).op(0x40).op(0x69).end().bytes(),
    };
    std::vector<std::string> seeds;
    // These are bare action bytes: the target wraps its whole input as one DoAction body, with no
    // selector byte in front.
    for (const auto& a : actions)
        seeds.emplace_back(a.begin(), a.end());
    return fuzz::writeSeeds(argc, argv, seeds);
}
