// Timeline tags read from movies and executed against a recording clip: place, move, replace
// and remove, forwards and backwards, background colours, PlaceObject3 effects with their filter
// lists, and clip actions.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/place_object.h"
#include "src/libs/reel/src/stream.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::SwfPlace;
using Bytes = std::vector<std::uint8_t>;

// A clip that records the display-list calls it receives.
class RecordingClip : public reel::character
{
public:
    RecordingClip() : reel::character(nullptr, nullptr, -1, 2) {}

    // One record per display-list call. The pointers are kept as received, so a test can check
    // that the clip was handed a tag's own object or a shared identity by comparing addresses.
    // They are valid only while the movie that owns the tags is loaded.
    struct Call
    {
        std::string op;
        int id = 0;
        int depth = 0;
        bool replace = false;
        std::string name;
        const reel::cxform* cxform = nullptr;
        const reel::matrix* matrix = nullptr;
        const reel::effect* effect = nullptr;
        float ratio = 0.0f;
        int clipDepth = 0;
        int events = 0;
    };

    void add_display_object(int id, const reel::zu_string& name, const reel::array<reel::swf_event*>& events,
                            int depth, bool replace, const reel::cxform* cx, const reel::matrix* m,
                            const reel::effect* fx, float ratio, int clip_depth) override
    {
        // The braces fill Call by position, so the order here must follow the order of its fields.
        // The event list is reduced to its size, the one property the tests look at.
        calls.push_back({"add", id, depth, replace, name.c_str(), cx, m, fx, ratio, clip_depth, events.size()});
    }
    void move_display_object(int depth, const reel::cxform* cx, const reel::matrix* m, const reel::effect* fx,
                             float ratio, int clip_depth) override
    {
        // A move names no character, so id 0 and an empty name stand in for the values this call
        // does not receive.
        calls.push_back({"move", 0, depth, false, "", cx, m, fx, ratio, clip_depth, 0});
    }
    void replace_display_object(int id, const reel::zu_string& name, int depth, const reel::cxform* cx,
                                const reel::matrix* m, const reel::effect* fx, float ratio, int clip_depth) override
    {
        // The replace field stays false even here. It records the flag argument of
        // add_display_object, while a replacement is recognised by its op.
        calls.push_back({"replace", id, depth, false, name.c_str(), cx, m, fx, ratio, clip_depth, 0});
    }
    void remove_display_object(int depth, int id) override
    {
        calls.push_back({"remove", id, depth, false, "", nullptr, nullptr, nullptr, 0.0f, 0, 0});
    }
    // Stands in for the clip's search through earlier frames. It notes what was asked for and
    // answers with whatever tag the test planted, whatever the arguments. With nothing planted the
    // answer is null, which drives the tags into their logging branch.
    reel::execute_tag* find_previous_replace_or_add_tag(int frame, int depth, int id) override
    {
        searches.push_back({frame, depth, id});
        return previous;
    }
    // The SetBackgroundColor tag carries only red, green and blue, so the alpha comes from the
    // clip. The first test expects this half to arrive as 128.
    float get_background_alpha() const override { return 0.5f; }
    void set_background_color(const reel::rgba& color) override { background = color; }

    std::vector<Call> calls;
    std::vector<std::vector<int>> searches;
    reel::execute_tag* previous = nullptr;
    reel::rgba background;
};

class TimelineTagTest : public tarn::test::ReelMovieTest
{
protected:
    // The tags of frame 0 of a movie.
    const reel::array<reel::execute_tag*>& Frame0(const SwfMovie& movie)
    {
        // The counter gives each movie its own name (t1.swf, t2.swf), so one test can load
        // several. What comes back is a reference to the definition's own playlist, not a copy.
        reel::movie_def_impl* def = Load("t" + std::to_string(++m_count) + ".swf", movie.file());
        return *def->get_playlist(0);
    }

private:
    int m_count = 0;
};

// Seven tags are executed in file order, and then some of them are run in reverse against fresh
// clips. The checks rely on positions: 0 place, 1 move, 2 replace, 3 plain place, 4 and 5 removes,
// 6 background colour.
TEST_F(TimelineTagTest, PlaceMoveReplaceAndRemove)
{
    SwfMovie movie;
    tarn::test::SwfMatrix shifted;
    shifted.translateX = 40;
    movie.placeObject(7, 3, shifted);
    SwfPlace move;
    move.depth = 3;
    move.move = true;
    move.hasRatio = true;
    // The ratio is stored as 16 bits and handed on as a fraction, so the largest value, 65535,
    // must reach the clip as 1.0.
    move.ratio = 65535;
    movie.placeObject2(move);
    SwfPlace replace;
    replace.depth = 3;
    // The move flag together with a character id is what makes this tag a replacement. The same
    // flag without an id, as in the tag before it, changes what already stands at the depth.
    replace.move = true;
    replace.hasCharacter = true;
    replace.characterId = 8;
    replace.hasName = true;
    replace.name = "hero";
    replace.hasClipDepth = true;
    replace.clipDepth = 9;
    replace.hasMatrix = true;
    movie.placeObject2(replace);
    // Neither the move flag nor a character is set. The tag is still executed as an add, with id 0
    // and the replace flag true.
    SwfPlace plain;
    plain.depth = 4;
    movie.placeObject2(plain);
    movie.removeObject(7, 3);
    movie.removeObject2(4);
    movie.setBackgroundColor(10, 20, 30);
    movie.showFrame();
    const auto& tags = Frame0(movie);
    // The frame marker ends the list and is not an entry in it, so seven tags remain.
    ASSERT_EQ(tags.size(), 7);

    RecordingClip clip;
    for (int i = 0; i < tags.size(); ++i)
        tags[i]->execute(&clip);
    // Six calls come from seven tags, because the background colour goes to set_background_color,
    // which stores it without adding a record.
    ASSERT_EQ(clip.calls.size(), 6u);
    const auto& add = clip.calls[0];
    EXPECT_EQ(add.op, "add");
    EXPECT_EQ(add.id, 7);
    EXPECT_EQ(add.depth, 3);
    EXPECT_FALSE(add.replace);
    ASSERT_NE(add.cxform, nullptr);
    // The place tag was written without a colour transform, yet the clip gets a non-null pointer
    // whose contents equal the identity. The check compares bytes, so it does not demand the
    // shared identity object itself.
    EXPECT_EQ(std::memcmp(add.cxform, &reel::cxform::identity, sizeof(reel::cxform)), 0);
    ASSERT_NE(add.matrix, nullptr);
    EXPECT_FLOAT_EQ(add.matrix->m_[0][2], 40.0f);
    EXPECT_EQ(add.ratio, 0.0f);
    EXPECT_EQ(clip.calls[1].op, "move");
    EXPECT_FLOAT_EQ(clip.calls[1].ratio, 1.0f);
    // Null tells the clip that the move carries no matrix of its own, which differs from passing
    // an identity.
    EXPECT_EQ(clip.calls[1].matrix, nullptr);
    EXPECT_EQ(clip.calls[2].op, "replace");
    EXPECT_EQ(clip.calls[2].id, 8);
    EXPECT_EQ(clip.calls[2].name, "hero");
    EXPECT_EQ(clip.calls[2].clipDepth, 9);
    EXPECT_EQ(clip.calls[3].op, "add");
    EXPECT_EQ(clip.calls[3].id, 0);
    EXPECT_TRUE(clip.calls[3].replace);
    EXPECT_EQ(clip.calls[3].matrix, nullptr);
    EXPECT_EQ(clip.calls[4].op, "remove");
    EXPECT_EQ(clip.calls[4].id, 7);
    // RemoveObject2 stores a depth and no character, so the id arrives as -1. The older
    // RemoveObject above delivers its 7.
    EXPECT_EQ(clip.calls[5].id, -1);
    EXPECT_EQ(clip.background.m_r, 10);
    EXPECT_EQ(clip.background.m_a, 128);

    // The depth sits in the upper 16 bits and the character id in the lower: depth 3 with id 7
    // gives 196608 + 7 = 196615. A pure move yields -1. A replacement gives 0xFFFF in the lower
    // half instead of its id 8.
    EXPECT_EQ(tags[0]->get_depth_id_of_replace_or_add_tag(), (3 << 16) | 7);
    EXPECT_EQ(tags[1]->get_depth_id_of_replace_or_add_tag(), -1);
    EXPECT_EQ(tags[2]->get_depth_id_of_replace_or_add_tag(), (3 << 16) | 0xFFFF);
    EXPECT_TRUE(tags[0]->is_place_tag());
    EXPECT_TRUE(tags[4]->is_remove_tag());
    EXPECT_EQ(tags[3]->get_depth(), 4);

    // Backwards: the place removes, the move restores what the earlier place carried, the
    // replace and the removes replay the tag the clip finds, or log.
    RecordingClip back;
    // Both searches below will be answered with the first place tag, so replaying the result shows
    // up as an add in each case.
    back.previous = tags[0];
    tags[0]->execute_state_reverse(&back, 0);
    tags[1]->execute_state_reverse(&back, 0);
    tags[2]->execute_state_reverse(&back, 2);
    tags[5]->execute_state_reverse(&back, 5);
    EXPECT_EQ(back.calls[0].op, "remove");
    EXPECT_EQ(back.calls[0].id, 7);
    EXPECT_EQ(back.calls[1].op, "move");
    // The pointers are the very ones the place tag handed out when it ran forwards, so the earlier
    // matrix and transform are passed along and not rebuilt. The move made no search for them, as
    // the count of two searches shows.
    EXPECT_EQ(back.calls[1].matrix, add.matrix);
    EXPECT_EQ(back.calls[1].cxform, add.cxform);
    EXPECT_EQ(back.calls[2].op, "add");
    EXPECT_EQ(back.calls[3].op, "add");
    ASSERT_EQ(back.searches.size(), 2u);
    // Each search carries the frame given to the reverse call, the tag's own depth, and -1 for the
    // id, since neither the replacement nor RemoveObject2 can name the character that stood there
    // before.
    EXPECT_EQ(back.searches[0], (std::vector<int>{2, 3, -1}));
    EXPECT_EQ(back.searches[1], (std::vector<int>{5, 4, -1}));
    // This clip has no planted tag, so both searches fail. The log lines quote frame 6 and depth
    // 3, and no display-list call is checked here.
    RecordingClip lost;
    tags[4]->execute_state_reverse(&lost, 6);
    tags[2]->execute_state_reverse(&lost, 6);
    EXPECT_TRUE(Log.Contains("reverse REMOVE can't find previous replace or add tag(6, 3)\n"));
    EXPECT_TRUE(Log.Contains("reverse REPLACE can't find previous replace or add tag(6, 3)\n"));
}

// The movie holds no place at depth 2, so there is nothing earlier to go back to. The move's own
// translation of 99 must not reappear. The checks compare addresses, so the tag has to pass the
// shared identity objects themselves.
TEST_F(TimelineTagTest, MoveBackwardsWithoutAnEarlierMatrixRestoresTheIdentity)
{
    SwfMovie movie;
    SwfPlace move;
    move.depth = 2;
    move.move = true;
    move.hasMatrix = true;
    move.matrix.translateX = 99;
    movie.placeObject2(move);
    movie.showFrame();
    const auto& tags = Frame0(movie);
    RecordingClip clip;
    tags[0]->execute_state_reverse(&clip, 1);
    ASSERT_EQ(clip.calls.size(), 1u);
    EXPECT_EQ(clip.calls[0].matrix, &reel::matrix::identity);
    EXPECT_EQ(clip.calls[0].cxform, &reel::cxform::identity);
}

TEST_F(TimelineTagTest, PlaceObject3EffectsStayInStep)
{
    SwfMovie movie;
    SwfPlace p;
    p.depth = 5;
    p.hasCharacter = true;
    p.characterId = 12;
    // The class name is a string of variable length that precedes other fields of the record. If
    // the reader did not consume it, the id and the instance name checked below would be taken
    // from the wrong bytes.
    p.hasClassName = true;
    p.className = "flash.display.Sprite";
    p.hasName = true;
    p.name = "glowing";
    p.hasFilters = true;
    tarn::test::SwfFilter blur;
    blur.id = 1;
    blur.flags = 2;
    tarn::test::SwfFilter bevel;
    bevel.id = 3;
    tarn::test::SwfFilter glow;
    glow.id = 2;
    glow.color = {0x11, 0x22, 0x33, 0x44};
    glow.flags = 0xA3;
    // The bevel stands between two filters that are kept. Its bytes have to be stepped over
    // exactly, or the glow after it would be read from the wrong offset.
    p.filters = {blur, bevel, glow};
    p.hasBlendMode = true;
    p.blendMode = 3;
    p.hasCacheAsBitmap = true;
    movie.placeObject3(p);
    // A record with a blend mode and no filter list still has to deliver an effect object, with
    // that mode and zero filters.
    SwfPlace blendOnly;
    blendOnly.depth = 6;
    blendOnly.hasBlendMode = true;
    blendOnly.blendMode = 5;
    movie.placeObject3(blendOnly);
    movie.removeObject2(6);
    movie.showFrame();
    const auto& tags = Frame0(movie);
    ASSERT_EQ(tags.size(), 3);
    RecordingClip clip;
    tags[0]->execute(&clip);
    tags[1]->execute(&clip);
    tags[2]->execute(&clip);
    ASSERT_EQ(clip.calls.size(), 3u);
    EXPECT_EQ(clip.calls[0].id, 12);
    EXPECT_EQ(clip.calls[0].name, "glowing");
    const reel::effect* fx = clip.calls[0].effect;
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->blend_mode, 3);
    // Three filters were written and two are kept. The bevel leaves no placeholder, so the glow
    // moves up to index 1.
    ASSERT_EQ(fx->filters.size(), 2);
    EXPECT_EQ(fx->filters[0].type, 1);
    EXPECT_EQ(fx->filters[0].passes, 2);
    EXPECT_FLOAT_EQ(fx->filters[0].blur_x, 4.0f);
    EXPECT_EQ(fx->filters[1].type, 2);
    // The pass count is the low five bits of the glow's flags byte: 0xA3 & 0x1F = 3.
    EXPECT_EQ(fx->filters[1].passes, 3);
    // The file stores red, green, blue, alpha. The effect holds blue first and red third, so 0x11
    // and 0x33 change places while the alpha stays last.
    EXPECT_EQ(fx->filters[1].color[0], 0x33);
    EXPECT_EQ(fx->filters[1].color[2], 0x11);
    EXPECT_EQ(fx->filters[1].color[3], 0x44);
    ASSERT_NE(clip.calls[1].effect, nullptr);
    EXPECT_EQ(clip.calls[1].effect->blend_mode, 5);
    EXPECT_EQ(clip.calls[1].effect->filters.size(), 0);
    EXPECT_EQ(clip.calls[2].op, "remove");
    EXPECT_EQ(clip.calls[2].depth, 6);
}

// Reads filter lists directly from memory, without a movie around them, so the exact number of
// bytes consumed can be checked as well as the filters kept.
TEST_F(TimelineTagTest, FilterListsKeepTheirKindsAndSkipTheRest)
{
    tarn::test::SwfFilter shadow;
    shadow.id = 0;
    shadow.flags = 0x20;
    shadow.angle = 0.5f;
    shadow.distance = 4.0f;
    tarn::test::SwfFilter convolution;
    convolution.id = 5;
    Bytes matrix3x2 = {3, 2};
    // The record's length depends on its own first two bytes: 3 by 2 means six floats of 4 bytes.
    // With the fixed parts that makes 2 + 4 + 4 + 24 + 4 + 1 = 39 bytes, which the reader has to
    // work out in order to skip them.
    matrix3x2.resize(2 + 4 + 4 + 6 * 4 + 4 + 1, 0);
    convolution.raw = matrix3x2;
    tarn::test::SwfFilter blur;
    blur.id = 1;
    tarn::test::SwfFilter bevel;
    bevel.id = 3;
    tarn::test::SwfFilter glow;
    glow.id = 2;
    struct Case
    {
        std::vector<tarn::test::SwfFilter> filters;
        std::vector<int> kept;
        // The expected stream position: one count byte, then for each filter its id byte plus its
        // body, whether it is kept or not. The second case comes to 1 + 10 + 28 + 16 = 55, the
        // third to 1 + 24 + 1 + 39 + 10 = 75.
        int consumed;
    } cases[] = {
        {{}, {}, 1},
        {{blur, bevel, glow}, {1, 2}, 1 + 10 + 28 + 16},
        {{shadow, convolution, blur}, {0, 1}, 1 + 24 + 1 + static_cast<int>(matrix3x2.size()) + 10},
    };
    for (const Case& c : cases)
    {
        Bytes bytes;
        tarn::test::swf_fields::filterList(bytes, c.filters);
        // A marker behind the list. Reading it back at the end shows that the next field would be
        // read from the right place. It has to go in before the file is opened, because the
        // vector's size and address are taken there.
        bytes.push_back(0xEE);
        reel::zu_file file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
        reel::stream in(&file, false);
        reel::effect fx;
        reel::read_filter_list(&in, fx);
        EXPECT_EQ(in.get_position(), c.consumed);
        ASSERT_EQ(fx.filters.size(), static_cast<int>(c.kept.size()));
        for (int i = 0; i < fx.filters.size(); ++i)
            EXPECT_EQ(fx.filters[i].type, c.kept[i]);
        // Holds only for the case that begins with the drop shadow, whose angle, distance and
        // flags were given values worth checking.
        if (!c.kept.empty() && c.kept[0] == 0)
        {
            EXPECT_EQ(fx.filters[0].flags, 0x20);
            EXPECT_FLOAT_EQ(fx.filters[0].angle, 0.5f);
            EXPECT_FLOAT_EQ(fx.filters[0].distance, 4.0f);
        }
        EXPECT_EQ(in.read_u8(), 0xEE);
    }

    // A list that declares more filters than its bytes hold reads them all: past the end every
    // byte is 0, which reads as a drop shadow of nothing.
    Bytes bytes;
    tarn::test::swf_fields::filterList(bytes, {blur});
    // Raises the declared count from 1 to 3 while the bytes still hold a single blur.
    bytes[0] = 3;
    reel::zu_file file(reel::zu_file::memory_buffer, static_cast<int>(bytes.size()), bytes.data());
    reel::stream in(&file, false);
    reel::effect fx;
    reel::read_filter_list(&in, fx);
    ASSERT_EQ(fx.filters.size(), 3);
    EXPECT_EQ(fx.filters[0].type, 1);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(fx.filters[i].type, 0);
        EXPECT_EQ(fx.filters[i].color[3], 0);
        EXPECT_EQ(fx.filters[i].blur_x, 0.0f);
    }
}

// Covers how clip action records turn into event handlers: several events in one record, an
// unknown flag, a wrong length, the narrower flags of version 5, and a list without an end.
TEST_F(TimelineTagTest, ClipActions)
{
    tarn::test::SwfClipAction loadAndEnter;
    // Two event bits in one record. The reader makes a handler for each, LOAD and ENTER_FRAME, and
    // both point to the same action buffer of seven bytes.
    loadAndEnter.flags = 3;
    loadAndEnter.actions = {0x07, 0x96, 0x02, 0x00, 0x08, 0x00, 0x00};
    tarn::test::SwfClipAction keyPress;
    // Bit 17 is the key press and comes with a key code. Bit 20 is unknown to the reader, which
    // logs the whole value (0x20000 + 0x100000 = 0x120000) and still keeps the key press.
    keyPress.flags = (1u << 17) | (1u << 20);
    keyPress.keyCode = 13;
    tarn::test::SwfClipAction lying;
    lying.flags = 4;
    // The declared length disagrees with the single byte of actions the reader gets through. The
    // record is logged and dropped, and the list ends there, so the record after it produces no
    // handler either.
    lying.declaredLength = 9;
    tarn::test::SwfClipAction after;
    after.flags = 8;

    SwfMovie movie;
    SwfPlace p;
    p.depth = 1;
    p.hasCharacter = true;
    p.characterId = 3;
    p.hasClipActions = true;
    p.clipActions = {loadAndEnter, keyPress, lying, after};
    movie.placeObject2(p);
    // Version 5 stores the flags in 16 bits.
    SwfMovie old;
    old.version = 5;
    SwfPlace q = p;
    tarn::test::SwfClipAction mouseUp;
    mouseUp.flags = 1u << 5;
    q.clipActions = {mouseUp};
    // The version is given twice, once for the movie header and once for the writer of this tag.
    // They must agree, or the reader would expect flags of a different width from those written.
    old.placeObject2(q, 5);
    old.showFrame();
    movie.showFrame();

    const auto& tags = Frame0(movie);
    // The cast is unchecked. It is valid because the first tag of the frame is the PlaceObject2
    // written above.
    auto* place = static_cast<reel::place_object_2*>(tags[0]);
    const reel::array<reel::swf_event*>* events = place->get_event_handlers();
    ASSERT_NE(events, nullptr);
    // Two handlers from the first record and one from the key press. The last two records
    // contribute none.
    ASSERT_EQ(events->size(), 3);
    EXPECT_EQ((*events)[0]->m_event.m_id, reel::event_id::LOAD);
    EXPECT_EQ((*events)[1]->m_event.m_id, reel::event_id::ENTER_FRAME);
    EXPECT_EQ((*events)[0]->m_action_buffer, (*events)[1]->m_action_buffer);
    EXPECT_EQ((*events)[0]->m_code_length, 7);
    EXPECT_EQ((*events)[2]->m_event.m_id, reel::event_id::KEY_PRESS);
    EXPECT_EQ((*events)[2]->m_event.m_key_code, 13);
    EXPECT_STREQ((*events)[2]->m_event.get_function_name().c_str(), "onKeyPress");
    EXPECT_TRUE(Log.Contains("swf_event::read() -- unknown event type received, flags = 0x120000\n"));
    EXPECT_TRUE(Log.Contains("swf_event::read(), event_length = 9, but read 1\n"));
    RecordingClip clip;
    place->execute(&clip);
    EXPECT_EQ(clip.calls[0].events, 3);

    const auto& oldTags = Frame0(old);
    const auto* oldEvents = static_cast<reel::place_object_2*>(oldTags[0])->get_event_handlers();
    ASSERT_NE(oldEvents, nullptr);
    ASSERT_EQ(oldEvents->size(), 1);
    EXPECT_EQ((*oldEvents)[0]->m_event.m_id, reel::event_id::MOUSE_UP);

    // Records without a terminating zero stop at the tag's end.
    SwfMovie endless;
    Bytes body = {0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    // Appends the same nine-byte record forty times and no closing record, so the tag's length is
    // the one thing that can stop the reader. Forty handlers must come out, with none made from
    // the bytes that follow the tag.
    for (int i = 0; i < 40; ++i)
        body.insert(body.end(), {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    endless.tag(26, body);
    endless.showFrame();
    const auto& endlessTags = Frame0(endless);
    ASSERT_EQ(endlessTags.size(), 1);
    EXPECT_EQ(static_cast<reel::place_object_2*>(endlessTags[0])->get_event_handlers()->size(), 40);
}

} // namespace
