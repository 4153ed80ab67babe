// Action buffers: the records copied out of DoAction and DoInitAction tags, the constant pool,
// the push cache and its rewrite of shared bytes, the timeline tag and the handler names.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;
using tarn::test::SwfMovie;
using Bytes = std::vector<std::uint8_t>;

// Keeps the buffers handed to it.
class QueueingCharacter : public reel::character
{
public:
    explicit QueueingCharacter(reel::player* owner) : reel::character(owner, nullptr, 1, 2) {}
    // Keeps the bare pointer without copying or freeing the buffer, so whoever owns it must keep
    // it alive while the test reads it.
    void add_action_buffer(reel::action_buffer* a) override { queued.push_back(a); }
    std::vector<reel::action_buffer*> queued;
};

// Buffers are obtained by loading a complete movie and taking them from the tags of its playlist,
// so the tests see the bytes as the loader copied them and not as the assembler wrote them.
class ActionBufferTest : public tarn::test::ReelMovieTest
{
protected:
    // The tags of frame 0 of the movie.
    const reel::array<reel::execute_tag*>& Frame0(const SwfMovie& movie)
    {
        // A new number for each load gives every movie of a test its own file name.
        reel::movie_def_impl* def = Load("a" + std::to_string(++m_count) + ".swf", movie.file());
        EXPECT_NE(nullptr, def);
        return *def->get_playlist(0);
    }
    // The buffer of a movie whose first frame holds one DoAction tag with the bytes.
    reel::action_buffer Buffer(const Bytes& actions)
    {
        SwfMovie movie;
        movie.doAction(actions);
        movie.showFrame();
        const auto& tags = Frame0(movie);
        EXPECT_EQ(1, tags.size());
        auto* tag = dynamic_cast<reel::do_action*>(tags[0]);
        // A tag of another type yields an empty buffer, so the comparison in the test fails
        // instead of a null pointer being followed.
        return tag ? tag->get_buffer() : reel::action_buffer();
    }
    // Makes a snapshot of the bytes. One taken before a push item is rewritten keeps the old
    // contents, although buffers themselves share theirs.
    static Bytes Of(const reel::action_buffer& b) { return Bytes(b.data(), b.data() + b.get_length()); }
    // Turns a missing entry into text, so a failed comparison prints it instead of reading through
    // null.
    static std::string Entry(const reel::zu_string* s) { return s ? s->c_str() : "(null)"; }

private:
    int m_count = 0;
};

TEST_F(ActionBufferTest, ReadStopsAtTheEndActionAndTheTagEnd)
{
    // Play, Stop, a GotoFrame record, End, then bytes that belong to no record.
    const Bytes code = Avm1Asm().op(0x06).op(0x07).gotoFrame(3).end().rawBytes({0x07, 0x07}).bytes();
    // The GotoFrame record is its code, the length 2 and the frame 3, both low byte first. The End
    // byte is kept as the last one, and the two bytes behind it are gone.
    const Bytes expected = {0x06, 0x07, 0x81, 0x02, 0x00, 0x03, 0x00, 0x00};
    EXPECT_EQ(expected, Of(Buffer(code)));

    struct Case
    {
        const char* what;
        Bytes tag;
        Bytes kept;
    };
    // The kept bytes always finish with an End action, added where the tag has none. A record
    // whose length field or payload does not fit in the tag is dropped whole: the push that
    // declares 40 bytes but has three leaves only the 0x06 before it.
    const Case cases[] = {
        {"no end action", {0x06, 0x07}, {0x06, 0x07, 0x00}},
        {"empty tag", {}, {0x00}},
        {"payload past the tag", Avm1Asm().op(0x06).rawRecord(0x96, 40, {0, 'a', 0}).bytes(), {0x06, 0x00}},
        {"length cut by the tag", {0x06, 0x96, 0x05}, {0x06, 0x00}},
        {"code alone at the end", {0x06, 0x96}, {0x06, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.kept, Of(Buffer(c.tag)));
    }
}

TEST_F(ActionBufferTest, TheTagQueuesItsBufferAndKnowsItsFileOffset)
{
    // The offset must be the same kind of number for both forms, a position in the uncompressed
    // file, so compression may not influence it.
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        SwfMovie movie;
        movie.compressed = compressed;
        // Puts another tag ahead of the actions, so the action tag is the second in the frame and
        // its offset cannot be right merely by being the first.
        movie.setBackgroundColor(1, 2, 3);
        const Bytes code = Avm1Asm().op(0x06).end().bytes();
        movie.doAction(code);
        movie.showFrame();
        const auto& tags = Frame0(movie);
        ASSERT_EQ(2, tags.size());
        reel::execute_tag* tag = tags[1];
        ASSERT_TRUE(tag->is_action_tag());
        // The uncompressed file image: 8-byte header, then the body.
        const Bytes image = [&] {
            Bytes all(8, 0);
            const Bytes body = movie.body();
            all.insert(all.end(), body.begin(), body.end());
            return all;
        }();
        const int offset = tag->get_action_offset();
        ASSERT_GT(offset, 8);
        // Guards the two reads below, which would otherwise index past the image if the offset
        // were wrong.
        ASSERT_LE(offset + 2, static_cast<int>(image.size()));
        EXPECT_EQ(0x06, image[offset]);
        EXPECT_EQ(0x00, image[offset + 1]);

        // The smart pointer keeps the character alive while the tag runs. execute hands the buffer
        // over through add_action_buffer, where the override records it.
        reel::smart_ptr<QueueingCharacter> clip = new (swf::MEMHINT_DEFAULT) QueueingCharacter(Player.get_ptr());
        tag->execute(clip.get_ptr());
        ASSERT_EQ(1u, clip->queued.size());
        EXPECT_EQ(code, Of(*clip->queued[0]));
    }
}

// The two init actions use different opcodes, 0x06 inside the sprite and 0x07 in the movie, so the
// bytes found show which one was kept. The sprite's own is refused with a log line, leaving one
// entry for frame 0.
TEST_F(ActionBufferTest, InitActionsOfTheMovieAndOfSprites)
{
    SwfMovie movie;
    tarn::test::SwfTags sprite;
    sprite.doInitAction(7, {0x06, 0x00});
    sprite.showFrame();
    sprite.end();
    movie.defineSprite(7, 1, sprite);
    movie.doInitAction(7, {0x07, 0x00});
    movie.showFrame();
    reel::movie_def_impl* def = Load("init.swf", movie.file());
    ASSERT_NE(nullptr, def);
    const reel::array<reel::execute_tag*>* init = def->get_init_actions(0);
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(1, init->size());
    EXPECT_EQ((Bytes{0x07, 0x00}), Of(dynamic_cast<reel::do_action*>((*init)[0])->get_buffer()));
    EXPECT_TRUE(Log.Contains("sprite_definition::add_init_action called!  Ignored.\n"));
}

TEST_F(ActionBufferTest, ConstantPoolRunsOnceAndReportsTruncation)
{
    Avm1Asm code;
    code.constantPool({"alpha", "beta"}).label("second").constantPool({"gamma"}).end();
    reel::action_buffer buffer = Buffer(code.bytes());
    // Three bytes of code and length, two of count, then "alpha" and "beta" with their zero bytes,
    // six and five: the record ends at 16, where the second pool begins.
    const int first_stop = 3 + (2 + 6 + 5);
    buffer.process_decl_dict(0, first_stop, Player.get_ptr());
    ASSERT_EQ(2, buffer.get_dictionary_size());
    EXPECT_EQ("alpha", Entry(buffer.get_dictionary_entry(0)));
    EXPECT_EQ("beta", Entry(buffer.get_dictionary_entry(1)));
    // Compares pointers, not texts: pool entries are the player's own shared strings.
    EXPECT_EQ(Player->get_const_string("alpha"), buffer.get_dictionary_entry(0));
    // Two entries occupy indexes 0 and 1, so index 2 gives null.
    EXPECT_EQ(nullptr, buffer.get_dictionary_entry(2));

    // The same record again: nothing changes, nothing is logged.
    buffer.process_decl_dict(0, first_stop, Player.get_ptr());
    EXPECT_EQ(0, Log.Errors());
    // Another pool of the same buffer is refused; the first stays in force.
    buffer.process_decl_dict(first_stop, first_stop + 3 + 2 + 6, Player.get_ptr());
    EXPECT_TRUE(Log.Contains("error: process_decl_dict(16, 27): decl_dict was already processed at 0\n"));
    EXPECT_EQ("alpha", Entry(buffer.get_dictionary_entry(0)));
    // A copy shares the pool and the offset.
    reel::action_buffer copy;
    copy = buffer;
    EXPECT_EQ(0, copy.get_decl_dict_processed_at());
    EXPECT_EQ("beta", Entry(copy.get_dictionary_entry(1)));

    // Three strings declared, the second without its zero byte before the record's end.
    Avm1Asm cut;
    cut.rawConstantPool(3, {"one", "two"}, false).end();
    reel::action_buffer truncated = Buffer(cut.bytes());
    // The record ends at 12, and the End action right behind it is a zero byte. Reading one byte
    // too far would take that zero as the terminator and accept "two" as complete, so the limit
    // has to be the stop position.
    const int stop = 3 + 2 + 4 + 3;
    truncated.process_decl_dict(0, stop, Player.get_ptr());
    EXPECT_TRUE(Log.Contains("error: action buffer dict length exceeded\n"));
    // The table keeps its declared size of three, and the slots that could not be read hold a
    // placeholder text, so code that uses those indexes still finds an entry.
    ASSERT_EQ(3, truncated.get_dictionary_size());
    EXPECT_EQ("one", Entry(truncated.get_dictionary_entry(0)));
    EXPECT_EQ("<invalid>", Entry(truncated.get_dictionary_entry(1)));
    EXPECT_EQ("<invalid>", Entry(truncated.get_dictionary_entry(2)));

    // A record too short to hold its count, and a count far beyond the data.
    reel::action_buffer empty = Buffer(Avm1Asm().rawRecord(0x88, 1, {5}).end().bytes());
    // The payload is one byte, less than the two the count needs, so the pool stays empty.
    empty.process_decl_dict(0, 4, Player.get_ptr());
    EXPECT_EQ(0, empty.get_dictionary_size());
    reel::action_buffer huge = Buffer(Avm1Asm().rawConstantPool(0xFFFF, {"x"}, true).end().bytes());
    huge.process_decl_dict(0, 3 + 2 + 2, Player.get_ptr());
    // The count is honoured as declared, 65535 entries, although the data holds one string. The
    // last valid index is therefore 0xFFFE.
    ASSERT_EQ(0xFFFF, huge.get_dictionary_size());
    EXPECT_EQ("x", Entry(huge.get_dictionary_entry(0)));
    EXPECT_EQ("<invalid>", Entry(huge.get_dictionary_entry(0xFFFE)));
}

TEST_F(ActionBufferTest, PushCacheRewritesTheSharedBytes)
{
    Avm1Asm code;
    code.push({Avm1Item::String("score"), Avm1Item::String(""), Avm1Item::String("lives")}).end();
    reel::action_buffer buffer = Buffer(code.bytes());
    // Copied before anything is cached, so changes seen through it later show that both buffers
    // use the same bytes and the same string table.
    reel::action_buffer copy(buffer);
    const Bytes before = Of(buffer);
    // An item is a type byte, the text and a zero: 7 bytes for "score", 2 for the empty text and 7
    // for "lives". With the three header bytes the items start at 3, 10 and 12, and the record
    // ends at 19.
    const int record_end = 3 + 7 + 2 + 7;
    ASSERT_EQ(before.size(), static_cast<std::size_t>(record_end + 1));

    const reel::zu_string* score = buffer.cache_string_item(3, record_end, Player.get_ptr());
    EXPECT_EQ(Player->get_const_string("score"), score);
    ASSERT_EQ(1, buffer.get_cached_string_count());
    // Through the copy: type 10, index 0, the rest of the former item untouched.
    const Bytes after = Of(copy);
    ASSERT_EQ(before.size(), after.size()) << "the record keeps its length";
    // The type byte becomes 10 and the two-byte index replaces 's' and 'c'. The rest stays in
    // place so that later items and jump offsets do not move.
    EXPECT_EQ((Bytes{10, 0, 0, 'o', 'r', 'e', 0}), Bytes(after.begin() + 3, after.begin() + 10));
    EXPECT_EQ(score, copy.get_cached_string(0));
    // A rewritten item is no string item any more.
    EXPECT_EQ(nullptr, copy.cache_string_item(3, record_end, Player.get_ptr()));

    // The empty text answers the permanent empty string and is never rewritten.
    const reel::zu_string* empty = buffer.cache_string_item(10, record_end, Player.get_ptr());
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->is_permanent());
    EXPECT_EQ(0, empty->length());
    EXPECT_EQ(0, copy[10]);
    EXPECT_EQ(1, buffer.get_cached_string_count());

    EXPECT_EQ(Player->get_const_string("lives"), buffer.cache_string_item(12, record_end, Player.get_ptr()));
    EXPECT_EQ(10, copy[12]);
    // The second cached string has index 1, stored low byte first as 1 and 0.
    EXPECT_EQ(1, copy[13]);
    EXPECT_EQ(0, copy[14]);

    // Cached indexes are checked: one beyond the table names nothing.
    EXPECT_EQ(nullptr, buffer.get_cached_string(2));
    EXPECT_TRUE(Log.Contains("error: cached string 2 does not exist\n"));
    EXPECT_EQ(nullptr, buffer.get_cached_string(-1));

    // A pool processed after pushes were cached does not change what they name.
    buffer.process_decl_dict(0, 0, Player.get_ptr());
    EXPECT_EQ(score, buffer.get_cached_string(0));

    // A text without its zero byte inside the record is answered but not rewritten.
    reel::action_buffer open = Buffer(Avm1Asm().push({Avm1Item::Raw(0, {'a', 'b'})}).end().bytes());
    EXPECT_EQ("ab", Entry(open.cache_string_item(3, 6, Player.get_ptr())));
    EXPECT_EQ(0, open[3]);
    // The record ends at 6, and the zero found there belongs to the End action, so it does not
    // count as the terminator of the text.
    EXPECT_EQ(0, open.get_cached_string_count());
}

TEST_F(ActionBufferTest, PushCacheStopsWhenItsIndexesRunOut)
{
    // Four records of 21845 one-letter strings: more items than 16-bit indexes.
    Avm1Asm code;
    // A one-letter item takes 3 bytes, so 21845 of them fill 65535 bytes, the largest payload a
    // 16-bit length can state. Four such records hold 87380 items, more than the 65536 values of a
    // 16-bit index.
    const int per_record = 21845;
    for (int r = 0; r < 4; ++r)
        code.push(std::vector<Avm1Item>(per_record, Avm1Item::String("a")));
    code.end();
    reel::action_buffer buffer = Buffer(code.bytes());
    int cached_items = 0;
    for (int r = 0; r < 4; ++r)
    {
        const int record = r * (3 + per_record * 3);
        for (int i = 0; i < per_record; ++i)
        {
            const int item = record + 3 + i * 3;
            // The string must be returned even when no index is left; running out affects the
            // rewriting, not the answer.
            ASSERT_NE(nullptr, buffer.cache_string_item(item, record + 3 + per_record * 3, Player.get_ptr()));
            cached_items += buffer[item] == 10 ? 1 : 0;
        }
    }
    EXPECT_EQ(reel::action_buffer::MAX_CACHED_STRINGS, buffer.get_cached_string_count());
    // All the items have the same text, and still each rewritten one uses an index of its own, so
    // the number of rewritten items equals the size of the table.
    EXPECT_EQ(reel::action_buffer::MAX_CACHED_STRINGS, cached_items);
    // Position of the final item: three whole records, the header of the fourth, then all but one
    // of its items.
    const int last = 3 * (3 + per_record * 3) + 3 + (per_record - 1) * 3;
    EXPECT_EQ(0, buffer[last]) << "items past the last index stay strings";
}

TEST(Avm1Assembler, RecordLayouts)
{
    struct Case
    {
        const char* what;
        Bytes got;
        Bytes expected;
    };
    Avm1Asm loop;
    // Branch offsets count from the end of their own record. The jump ends at 6 and goes back to
    // 0, giving -6, stored as 0xFA 0xFF; the branch ends at 11 and skips one byte, giving 1.
    loop.label("top").op(0x06).jump("top").ifTrue("out").op(0x07).label("out").end();
    Avm1Asm body;
    body.op(0x07);
    Avm1Asm with;
    with.with("after").op(0x06).op(0x07).label("after");
    // The length of a function or try record covers its header and not the code that follows, so
    // "f" with one parameter states 8 and its body byte comes after. In the try record, flags 5
    // combine 1 for a catch block with 4 for a catch register. The last case shows that rawRecord
    // writes the stated length unchecked, which the truncation tests rely on.
    const Case cases[] = {
        {"double, high word first", Avm1Asm().push({Avm1Item::Double(1.0)}).bytes(),
         {0x96, 9, 0, 6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}},
        {"small items", Avm1Asm().push({Avm1Item::Null(), Avm1Item::Bool(true), Avm1Item::Register(3),
                                        Avm1Item::Constant8(1), Avm1Item::Constant16(0x102), Avm1Item::Int(-2)})
                            .bytes(),
         {0x96, 15, 0, 2, 5, 1, 4, 3, 8, 1, 9, 2, 1, 7, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"labels back and forward", loop.bytes(), {0x06, 0x99, 2, 0, 0xFA, 0xFF, 0x9D, 2, 0, 1, 0, 0x07, 0x00}},
        {"with block", with.bytes(), {0x94, 2, 0, 2, 0, 0x06, 0x07}},
        {"function", Avm1Asm().defineFunction("f", {"a"}, body).bytes(), {0x9B, 8, 0, 'f', 0, 1, 0, 'a', 0, 1, 0, 0x07}},
        {"function2", Avm1Asm().defineFunction2("", 2, 0x0101, {{1, "x"}}, body).bytes(),
         {0x8E, 11, 0, 0, 1, 0, 2, 0x01, 0x01, 1, 'x', 0, 1, 0, 0x07}},
        {"try with a catch register", Avm1Asm().tryBlock(body, &body, nullptr, "", true, 2).bytes(),
         {0x8F, 8, 0, 5, 1, 0, 1, 0, 0, 0, 2, 0x07, 0x07}},
        {"goto with bias", Avm1Asm().gotoFrame2(true, 5).bytes(), {0x9F, 3, 0, 3, 5, 0}},
        {"lying length", Avm1Asm().rawRecord(0x96, 0xFFFF, {0}).bytes(), {0x96, 0xFF, 0xFF, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.got);
    }
}

TEST_F(ActionBufferTest, HandlerNames)
{
    struct Case
    {
        std::uint8_t id;
        const char* name;
    };
    // Id 0 and an id past the known events, 99, both answer "INVALID" and not an empty name.
    const Case cases[] = {{0, "INVALID"}, {3, "onRelease_Outside"}, {12, "onEnterFrame"}, {26, "onLoadStart"}, {99, "INVALID"}};
    for (const Case& c : cases)
    {
        reel::event_id ev;
        ev.m_id = c.id;
        EXPECT_STREQ(c.name, ev.get_function_name().c_str());
    }
    reel::event_id ev;
    ev.m_id = 12;
    // The comparison with a zu_stringi ignores case, so the differently written name still
    // matches.
    EXPECT_TRUE(ev.get_function_name() == reel::zu_stringi("ONENTERFRAME"));
    // After the names are cleared the same event must find its name again, so they have to be set
    // up on demand and not just once.
    reel::clear_standard_fnames();
    EXPECT_STREQ("onEnterFrame", ev.get_function_name().c_str());
}

} // namespace
