// ActionScript 3 blocks: the reader kept in step by every record of the format and bounded by
// its tag, the interpreter of document-class constructors run through a SymbolClass movie, and
// the disassembly log.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_abc.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptFixture.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tools/writers/AbcWriter.h"

namespace tarn {
namespace test {
namespace {

// Builds ActionScript 3 blocks with a writer, wraps them in small movies and checks what the
// loader, the interpreter and the disassembler make of them. For a constructor, DocumentClass puts
// the code into the block, MovieOf adds the tags, and Start runs the movie and advances it once,
// after which a test looks at traced text, members of the root and the log. Tests of the reader
// load a movie without running it and inspect the tables behind get_abc(). Name indexes are taken
// from the block before the code that uses them is assembled.
class AbcTest : public ScriptMovieFixture
{
protected:
    // A one-frame movie with the block and the root bound to class "Main".
    static SwfMovie MovieOf(const AbcBlock& block, bool symbol = true)
    {
        // The block comes before the symbol class that refers to it, and both come before
        // showFrame, so they belong to the first frame. With symbol false the caller adds its own
        // bindings later, which then fall into a second frame.
        SwfMovie movie;
        SwfDoAbc(movie, block.bytes(), "frame1");
        if (symbol)
            SwfSymbolClass(movie, {{0, "Main"}});
        movie.showFrame();
        return movie;
    }

    // A block whose first instance record's initialiser is the code.
    static AbcBlock DocumentClass(AbcBlock block, const AbcCode& code)
    {
        // The block is taken by value, so the caller's own block stays as it was and the result
        // must be kept. Pool indexes already assembled into the code stay valid because names are
        // added to a copy of the same pools. The instance and class tables run in parallel, so
        // both get their new entry at index 0.
        AbcInstance main;
        main.name = block.qname("Main");
        main.iinit = block.method(code.bytes());
        block.instances.insert(block.instances.begin(), main);
        block.classes.insert(block.classes.begin(), AbcInit{});
        return block;
    }

    // Gives back a null pointer when the movie does not run, which is why callers test the result
    // before they read members.
    reel::smart_ptr<reel::root> Start(const AbcBlock& block)
    {
        // The counter gives each movie of a test its own name, abc1.swf, abc2.swf and so on, which
        // matters where a loop starts several.
        auto r = Run(MovieOf(block), "abc" + std::to_string(++m_movies) + ".swf");
        if (r)
            r->advance(0.05f, false);
        return r;
    }

    int m_movies = 0;
};

// One constructor covers tracing, a sign-extended byte and a property set on this, while four
// traits of different kinds show which of them turn into members.
TEST_F(AbcTest, ConstructorTracesInitialisesAndTraitsBecomeMembers)
{
    AbcBlock block;
    const std::uint32_t trace = block.qname("trace");
    const std::uint32_t score = block.qname("score");
    const std::uint32_t hello = block.string("hello");
    // Entry 0 of a pool is implied and not stored, so the first double pushed here is entry 1, the
    // operand of pushdouble below.
    block.doubles.push_back(2.5);
    AbcCode code;
    code.getlocal(0).pushscope().getlocal(0).constructsuper(0);
    code.findpropstrict(trace).pushstring(hello).callpropvoid(trace, 1);
    code.findpropstrict(trace).pushdouble(1).callpropvoid(trace, 1);
    // pushbyte takes its operand as a signed byte, so 0xFF arrives in score as -1.
    code.getlocal(0).pushbyte(0xFF).initproperty(score);
    // The opcode after returnvoid is one the interpreter reports as unknown. The check at the end
    // that no such line was logged shows that execution stopped at the return.
    code.returnvoid().op(0x2E);
    block = DocumentClass(block, code);
    const std::uint32_t run = block.method(AbcCode().returnvoid().bytes());
    // The reference stays good because the statements below add to other tables of the block, not
    // to its instances.
    AbcInstance& main = block.instances[0];
    // The fields are name, kind, attributes, slot, index, value index, value kind and metadata.
    // Kind 0 is a variable, 6 a constant, 1 a method whose index is the method number, and 4 a
    // class.
    main.traits.push_back(AbcTrait{block.qname("speed"), 0, 0, 1, 0, 0, 0, {}});
    main.traits.push_back(AbcTrait{block.qname("limit"), 6, 0, 2, 0, 3, 1, {}});
    main.traits.push_back(AbcTrait{block.qname("run"), 1, 0, 1, run, 0, 0, {}});
    main.traits.push_back(AbcTrait{block.qname("Inner"), 4, 0, 1, 0, 0, 0, {}});

    auto r = Start(block);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<std::string>{"hello", "2.5"}), Traced());
    EXPECT_EQ("-1", Member(r, "score"));
    EXPECT_EQ("0", Member(r, "speed"));
    // The trait of limit refers to a default value, yet the member is expected to start at 0 just
    // as speed does.
    EXPECT_EQ("0", Member(r, "limit"));
    reel::as_value v;
    ASSERT_TRUE(Movie(r)->get_member(reel::zu_stringi("run"), &v));
    EXPECT_TRUE(v.to_object() && v.to_object()->is(7));
    // A class trait makes no member, so reading it gives undefined.
    EXPECT_EQ("undefined", Member(r, "Inner"));
    EXPECT_FALSE(Log.Contains("TODO opcode"));
}

// The code after the unknown opcode is well formed and would trace its text, so an empty trace
// shows that the method ended there. The count of exactly one rules out a second report from code
// read at a wrong position.
TEST_F(AbcTest, UnknownOpcodeLogsItsLineAndEndsTheMethod)
{
    AbcBlock block;
    const std::uint32_t trace = block.qname("trace");
    const std::uint32_t text = block.string("never");
    AbcCode code;
    code.getlocal(0).pushscope().op(0x2E).u30(0);
    code.findpropstrict(trace).pushstring(text).callpropvoid(trace, 1).returnvoid();
    ASSERT_TRUE(Start(DocumentClass(block, code)));
    EXPECT_EQ(1, Log.Count("TODO opcode 0x2E"));
    EXPECT_TRUE(Traced().empty());
}

TEST_F(AbcTest, FaultyCodeReadsUndefinedAndStaysInsideTheCode)
{
    // Each ends at the end of the code or at returnvoid; none may reach past the code, a pool or
    // a stack.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {0x49, 0x05},                   // constructsuper 5 on an empty stack
        {0x24, 0x01, 0x49, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}, // constructsuper 2147483647: n + 1 overflows
        {0x24, 0x01, 0x49, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, // constructsuper of a count past an int
        {0x30, 0x30, 0x66, 0x01},       // pushscope and getproperty with nothing pushed
        {0x68, 0x7F},                   // initproperty, multiname out of range
        {0x2C, 0x7F, 0x2D, 0x7F, 0x2F}, // pool indexes out of range, an operand missing
        {0x4F, 0x01, 0x7F},             // callpropvoid with 127 arguments on an empty stack
        {0x24},                         // pushbyte without its byte
        {0x2C, 0xFF, 0xFF},             // a u30 cut short by the code end
        {0xD3, 0xD2, 0x30, 0x5D, 0x01, 0x60, 0x01, 0x47},
    };
    // Operands are stored seven bits to a byte, low bits first. Four bytes 0xFF give 28 one bits,
    // a fifth byte 0x07 makes 2^31 - 1, and 0x0F makes 2^32 - 1, which no longer fits an int.
    for (const auto& bytes : cases)
    {
        AbcBlock block;
        // One real name gives the pool an entry 1, so operands of 0x01 in the table resolve and
        // the failure lies in the empty stack, while 0x7F points beyond the pool.
        block.qname("zz");
        AbcCode code;
        // The bytes go in raw so that truncated operands and missing returns reach the interpreter
        // unchanged.
        for (std::uint8_t b : bytes)
            code.byte(b);
        EXPECT_TRUE(Start(DocumentClass(block, code)));
    }
    // Checked once after all the cases: a reader that ran on into operand bytes or past the end
    // could report a stray byte as an unknown opcode.
    EXPECT_FALSE(Log.Contains("TODO opcode"));
}

// The method is invoked directly, with no instance record and no symbol class, so the receiver and
// the arguments are exactly those given to Invoke.
TEST_F(AbcTest, MethodsCallReceiversWithTheirArgumentsButSeeNoneOfTheirOwn)
{
    // this.rec(getlocal_1, 7): register 1 stays undefined whatever the caller passes.
    AbcBlock block;
    const std::uint32_t rec = block.qname("rec");
    block.method(AbcCode().getlocal(0).getlocal(1).pushbyte(7).callpropvoid(rec, 2).returnvoid().bytes(), 2);
    SwfMovie movie;
    SwfDoAbc(movie, block.bytes());
    movie.showFrame();
    reel::movie_def_impl* def = Load("call.swf", movie.file());
    ASSERT_TRUE(def && def->get_abc() && def->get_abc()->get_method(0));
    reel::smart_ptr<reel::as_object> self = new (swf::MEMHINT_DEFAULT) reel::as_object(Player.get_ptr());
    reel::smart_ptr<reel::as_c_function> native =
        new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), RecordingNative);
    self->set_member(reel::zu_stringi("rec"), reel::as_value(native.get_ptr()));
    // Emptied first, so that the single call expected below can only come from this Invoke.
    RecordedCalls().clear();
    // The caller passes 5. If arguments reached the registers, the first recorded argument would
    // read 5 instead of undefined.
    const reel::as_value result =
        Invoke(Player.get_ptr(), def->get_abc()->get_method(0), reel::as_value(self.get_ptr()), {reel::as_value(5)});
    EXPECT_TRUE(result.is_undefined());
    ASSERT_EQ(1u, RecordedCalls().size());
    EXPECT_EQ(self.get_ptr(), RecordedCalls()[0].self);
    EXPECT_EQ((std::vector<std::string>{"undefined", "7"}), RecordedCalls()[0].args);
}

// Records have variable length and no markers between them, so a field misread early shifts
// everything behind it. Checking the method bodies, which come last, therefore also tests how the
// earlier tables were read.
TEST_F(AbcTest, ReaderKeepsInStepThroughEveryRecordKind)
{
    AbcBlock block;
    block.ints = {-7, 100000};
    block.uints = {4000000000u};
    // The middle string is eight bytes long with a zero after the third. It reads back as "cut",
    // and "name" is found at index 3 only if the reader advances by the stored length and not to
    // the zero.
    block.strings = {"a", std::string("cut\0tail", 8), "name"};
    block.namespaces = {{0x16, 1}};
    block.nsSets = {{1, 1}};
    // Each kind has its own operands: 0x07 stores namespace then name, 0x09 name then set, 0x1B a
    // set alone, 0x11 nothing, 0x0F a name alone, and 0x1D a base, a count and that many
    // parameters. Six records plus the implied entry 0 give the size of 7 checked below.
    block.multinames = {{0x07, {1, 3}}, {0x09, {3, 1}}, {0x1B, {1}}, {0x11, {}},
                        {0x0F, {2}},    {0x1D, {1, 2, 1, 2}}};
    AbcMethod withOptions;
    withOptions.paramTypes = {1, 1};
    // 0x08 announces optional values and 0x80 parameter names, so both lists follow this method
    // record and have to be consumed.
    withOptions.flags = 0x88;
    withOptions.options = {{1, 3}, {2, 3}};
    withOptions.paramNames = {1, 2};
    withOptions.name = 3;
    block.methods = {withOptions, AbcMethod{}, AbcMethod{}};
    block.metadata = {AbcMetadata{1, {{1, 2}, {3, 1}}}};
    for (int i = 0; i < 3; ++i)
    {
        AbcInstance ii;
        ii.name = 1;
        // The protected namespace is stored only under flag 0x08. Setting it on the middle record
        // alone makes the reader take the field once and skip it before and after.
        ii.flags = i == 1 ? 0x08 : 0;
        ii.protectedNs = 1;
        ii.interfaces = {2};
        ii.iinit = static_cast<std::uint32_t>(i);
        // The first trait has a value index, so a kind byte follows it, and attribute 0x4 adds a
        // metadata list. The second has value index 0 and therefore no kind byte.
        ii.traits = {AbcTrait{1, 0, 0x4, 1, 0, 3, 1, {0}}, AbcTrait{1, 6, 0, 1, 0, 0, 0, {}}};
        block.instances.push_back(ii);
        block.classes.push_back(AbcInit{2, {AbcTrait{1, 5, 0, 1, 1, 0, 0, {}}}});
    }
    block.scripts = {AbcInit{1, {AbcTrait{1, 4, 0, 1, 0, 0, 0, {}}}}};
    AbcBody skipped;
    skipped.method = 9; // no such method: read and dropped
    skipped.code = {0x47, 0x47};
    skipped.exceptions = {{1, 2, 3, 4, 5}};
    AbcBody first;
    first.method = 0;
    first.localCount = 3;
    first.code = {0x24, 0x05, 0x47};
    first.traits = {AbcTrait{1, 0, 0, 1, 0, 0, 0, {}}};
    // The dropped body comes first, so the body of method 0 is read correctly only if the code and
    // exceptions of the dropped one were fully consumed.
    block.bodies = {skipped, first};

    SwfMovie movie;
    SwfDoAbc(movie, block.bytes());
    movie.showFrame();
    reel::movie_def_impl* def = Load("step.swf", movie.file());
    ASSERT_TRUE(def);
    const reel::abc_def* abc = def->get_abc();
    ASSERT_TRUE(abc);
    ASSERT_EQ(3, abc->m_integer.size());
    EXPECT_EQ(-7, abc->m_integer[1]);
    EXPECT_EQ(4000000000u, abc->m_uinteger[1]);
    EXPECT_STREQ("", abc->get_string(0));
    EXPECT_STREQ("cut", abc->get_string(2));
    EXPECT_STREQ("name", abc->get_string(3));
    ASSERT_EQ(7, abc->m_multiname.size());
    EXPECT_EQ(3, abc->m_multiname[1].m_name);
    EXPECT_EQ(1, abc->m_multiname[1].m_ns);
    EXPECT_EQ(3, abc->m_multiname[2].m_name);
    EXPECT_EQ(1, abc->m_multiname[2].m_ns_set);
    EXPECT_EQ(1, abc->m_multiname[3].m_ns_set);
    EXPECT_EQ(0, abc->m_multiname[3].m_name);
    EXPECT_EQ(0x1D, abc->m_multiname[6].m_kind);
    ASSERT_EQ(3, abc->m_method.size());
    EXPECT_EQ(2, abc->m_method[0]->m_options.size());
    EXPECT_EQ(1, abc->m_metadata.size());
    ASSERT_EQ(3, abc->m_instance.size());
    EXPECT_EQ(1, abc->m_instance[1]->m_protected_ns);
    EXPECT_EQ(2, abc->m_instance[2]->m_iinit);
    EXPECT_EQ(1u, abc->m_instance[2]->m_trait[0]->m_vkind);
    EXPECT_EQ(3, abc->m_class.size());
    EXPECT_EQ(4, abc->m_script[0]->m_trait[0]->m_kind);
    EXPECT_EQ(3, abc->m_method[0]->m_code.size());
    EXPECT_EQ(3, abc->m_method[0]->m_local_count);
    EXPECT_EQ(1, abc->m_method[0]->m_trait.size());
    EXPECT_EQ(0, abc->m_method[1]->m_code.size());
    // No instance bears the name asked for, and the answer is still the initialiser of the first
    // instance, method 0.
    EXPECT_EQ(abc->m_method[0].get_ptr(), abc->get_class_constructor(reel::zu_string("anything")));
    EXPECT_TRUE(Log.Contains("body for method 9"));
}

TEST_F(AbcTest, OnlyCharactersInsideTheInstanceTableGetAClass)
{
    // One instance record: the root (key 0) has its class, a character whose id lies past the
    // table has none, although a symbol class names it.
    SwfMovie movie = MovieOf(DocumentClass(AbcBlock(), AbcCode().returnvoid()), false);
    tarn::test::SwfShape shape;
    shape.fills.push_back({});
    movie.defineShape(1, 5, shape);
    SwfSymbolClass(movie, {{0, "Main"}, {5, "Main"}});
    movie.showFrame();
    reel::movie_def_impl* def = Load("past.swf", movie.file());
    ASSERT_TRUE(def && def->get_abc() && def->get_character_def(5));
    // Both characters share one definition and differ only in the id passed last: 0 lies inside a
    // table of one record, 5 does not.
    reel::smart_ptr<reel::character> inside = Player->create_generic_character(def->get_character_def(5), nullptr, 0);
    reel::smart_ptr<reel::character> past = Player->create_generic_character(def->get_character_def(5), nullptr, 5);
    ASSERT_TRUE(inside && past);
    EXPECT_NE(nullptr, def->instanciate_class(inside.get_ptr()));
    EXPECT_EQ(nullptr, def->instanciate_class(past.get_ptr()));
}

TEST_F(AbcTest, CountsPastTheTagStopTheBlockWithALogLine)
{
    AbcBlock good;
    good.strings = {"x"};
    const std::vector<std::uint8_t> whole = good.bytes();
    // The first three blocks start with the version, 16 and 46 as two-byte numbers, followed by
    // pool counts. In the second, string count 2 means one stored string, and its length bytes
    // 0xFF 0xFF 0x03 decode to 65535.
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {0x10, 0, 0x2E, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, // integer pool of 2^32 - 1 entries
        {0x10, 0, 0x2E, 0, 0, 0, 0, 2, 0xFF, 0xFF, 0x03}, // a string longer than the tag
        {0x10, 0, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}, // methods
        {whole.begin(), whole.end() - 3},                                      // cut short
    };
    for (const auto& bytes : blocks)
    {
        SwfMovie movie;
        SwfDoAbc(movie, bytes);
        movie.showFrame();
        reel::movie_def_impl* def = Load("bad" + std::to_string(bytes.size()) + ".swf", movie.file());
        ASSERT_TRUE(def);
        // A block that stops early is still attached to the movie, holding what was read up to
        // that point.
        ASSERT_TRUE(def->get_abc());
        // The first block claims 2^32 - 1 integers in a tag of nine bytes, so the table must be
        // bounded by the data and not by the count.
        EXPECT_LE(def->get_abc()->m_integer.size(), 9);
        EXPECT_EQ(nullptr, def->get_abc()->get_class_constructor(reel::zu_string("")));
    }
    EXPECT_GE(Log.Count("abc: "), 4);
}

TEST_F(AbcTest, DisassemblyPrintsNamesAndOperands)
{
    AbcBlock block;
    const std::uint32_t name = block.qname("go");
    const std::uint32_t type = block.qname("Sprite");
    SwfMovie movie;
    SwfDoAbc(movie, block.bytes());
    movie.showFrame();
    reel::movie_def_impl* def = Load("dis.swf", movie.file());
    ASSERT_TRUE(def && def->get_abc());
    // The lookupswitch stores its count as 1 but has two case offsets, since one more than the
    // count follows. Name index 3 lies past the two names of the pool and is printed as a runtime
    // name.
    const std::vector<std::uint8_t> code = AbcCode()
                                               .pushbyte(0xFF)
                                               .op(0x10)
                                               .s24(-3)
                                               .op(0x1B)
                                               .s24(4)
                                               .u30(1)
                                               .s24(5)
                                               .s24(6)
                                               .op(0xB0)
                                               .findpropstrict(name)
                                               .getlex(3)
                                               .op(0x4F)
                                               .u30(1)
                                               .u30(0)
                                               .op(0x87)
                                               .u30(type)
                                               .bytes();
    testing::internal::CaptureStdout();
    // Mnemonics go to standard output and operands to the log, which is why the two are checked
    // apart. Opcode 0xB0 shows up only in the log, and the listing carries on after it.
    reel::log_disasm_avm2(reel::membuf(code.data(), static_cast<int>(code.size())), def->get_abc());
    reel::clear_disasm();
    // Printing again after clear_disasm shows that the cleared state is built anew on demand. The
    // two bytes are just the pushbyte and its operand.
    reel::log_disasm_avm2(reel::membuf(code.data(), 2), def->get_abc());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(":\tpushbyte\n:\tjump\n:\tlookupswitch\n:\tfindpropstrict\n:\tgetlex\n:\tcallpropvoid\n"
              ":\tastypelate\n:\tpushbyte\n",
              out);
    // The disassembler prints the operand of pushbyte unsigned, 255, where the interpreter would
    // push -1.
    for (const char* line : {"\t\tvalue: 255\n", "\t\toffset: -3\n", "\t\tdefault offset: 4\n", "\t\toffset 0: 5\n",
                             "\t\toffset 1: 6\n", ":\tunknown opcode 0xB0\n", "\t\tmultiname: go\n",
                             "\t\tmultiname: runtime 3\n", "\t\tcount: 0\n", "\t\tmultiname: Sprite\n"})
        EXPECT_TRUE(Log.Contains(line)) << line;
    reel::clear_disasm();
}

} // namespace
} // namespace test
} // namespace tarn
