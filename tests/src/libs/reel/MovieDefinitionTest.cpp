// Movies read into definitions: the header, the tag loop and its stopping rules, the
// dictionary, labels, exports and imports, sprite timelines, and hostile files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/place_object.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sprite_definition.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace {

using tarn::test::SwfMovie;
using tarn::test::SwfTags;
using Bytes = std::vector<std::uint8_t>;

// Builds small movies with the SWF writer, loads them through a player and checks the resulting
// definition together with the messages logged on the way. A test fills a movie tag by tag, hands
// its bytes to Load under a file name, then reads the definition back: counts, playlists, labels,
// dictionary entries, exports. The tests lean on shared state from the fixture: the player with
// its library of movies already read, the log, the added files and the count of opens per file.
// Files to be imported must be added before the movie that imports them is loaded, and the library
// must be cleared before other bytes are loaded under a name already used.
class MovieDefinitionTest : public tarn::test::ReelMovieTest
{
protected:
    // Folds the lookup's success flag and its out parameter into one value: a missing label reads
    // as -1, while 0 stays a real answer, the first frame.
    int Frame(reel::movie_definition_sub* def, const char* label)
    {
        int frame = -1;
        return def->get_labeled_frame(reel::zu_stringi(label), &frame) ? frame : -1;
    }
    // Frames count from 0, and only timeline tags are counted. Labels and definitions add nothing:
    // frame 0 of richMovie holds two definitions, an export list and an import list and still
    // gives 0.
    int TagsIn(reel::movie_definition_sub* def, int frame) { return def->get_playlist(frame)->size(); }
};

// A shape of one solid fill.
void shape(SwfTags& tags, std::uint16_t id, int version = 1)
{
    // The tests look only at the id and presence of the shape, so no edges are added here.
    tarn::test::SwfShape s;
    s.fills.push_back({});
    tags.defineShape(version, id, s);
}

// Loads an uncompressed and then a compressed movie to pin how header fields become the
// definition's numbers, and finally asks for the first path again.
TEST_F(MovieDefinitionTest, HeaderFields)
{
    SwfMovie movie;
    movie.version = 3;
    // Bounds are in twips, 20 to a pixel: 10250 / 20 is 512.5 and must come back as 513, while 600
    // / 20 is exactly 30. Only the width shows the rounding up.
    movie.frame = {0, 10250, 0, 600};
    // The rate is fixed point with 8 fraction bits: 0x1800 is 6144 / 256 = 24, and 0x0C80 further
    // down is 3200 / 256 = 12.5.
    movie.frameRate = 0x1800;
    // A header that declares no frames must still give a definition of one frame.
    movie.frameCount = 0;
    reel::movie_def_impl* def = Load("a.swf", movie.file());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->get_version(), 3);
    EXPECT_FLOAT_EQ(def->get_frame_rate(), 24.0f);
    EXPECT_EQ(def->get_frame_count(), 1);
    EXPECT_FLOAT_EQ(def->get_width_pixels(), 513.0f);
    EXPECT_FLOAT_EQ(def->get_height_pixels(), 30.0f);
    EXPECT_EQ(def->get_loaded_bytes(), def->get_file_bytes());
    EXPECT_EQ(def->get_file_bytes(), static_cast<int>(movie.file().size()));
    EXPECT_TRUE(def->is(8) && def->is(9) && def->is(10) && !def->is(11));

    movie.frameRate = 0x0C80;
    movie.compressed = true;
    // With no End tag, the tag loop has to stop on the byte count alone.
    movie.writeEnd = false;
    // Pads the body to exactly 992 bytes. The 6 taken off is the long tag header, 2 bytes of type
    // and short length plus 4 bytes of real length; the body size is read before this tag is
    // appended.
    movie.tag(24, Bytes(992 - movie.body().size() - 6, 0), true);
    ASSERT_EQ(movie.body().size(), 992u);
    reel::movie_def_impl* packed = Load("b.swf", movie.file());
    EXPECT_FLOAT_EQ(packed->get_frame_rate(), 12.5f);
    // For a compressed movie the count covers the unpacked body without the 8 header bytes, unlike
    // the uncompressed movie above, whose count is the whole file.
    EXPECT_EQ(packed->get_file_bytes(), 992);
    EXPECT_EQ(packed->get_loaded_bytes(), 992);

    // The same path again, in other letters, is not read again.
    EXPECT_EQ(Player->create_movie("A.SWF"), def);
    EXPECT_EQ(Opens("a.swf"), 1);
    // Numbers follow the order of loading, and nothing was loaded between these two movies, so
    // they are neighbours.
    EXPECT_EQ(def->get_number() + 1, packed->get_number());
}

// Two failures with different results: a file that opens but has a bad signature gives a
// definition with no content, while a file that cannot be opened gives null. A non-null result is
// therefore no proof that a movie was read.
TEST_F(MovieDefinitionTest, RefusedHeaderGivesAnEmptyDefinition)
{
    SwfMovie movie;
    movie.frameCount = 5;
    movie.version = 7;
    Bytes bytes = movie.file();
    // Only the first signature byte is spoiled. The header behind it still declares 5 frames, yet
    // the frame count must come out as 0.
    bytes[0] = 'Z';
    reel::movie_def_impl* def = Load("z.swf", bytes);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(Log.Contains("reel::movie_def_impl::read() -- file does not start with a SWF header!\n"));
    // The version byte is taken before the signature is looked at.
    EXPECT_EQ(def->get_version(), 7);
    EXPECT_EQ(def->get_frame_count(), 0);
    EXPECT_EQ(def->get_character_count(), 0);
    // Frame 0 is already out of range in a definition of 0 frames, so this and the next check also
    // show that both lookups answer with an empty list instead of null.
    EXPECT_EQ(TagsIn(def, 0), 0);
    EXPECT_EQ(def->get_init_actions(0)->size(), 0);
    EXPECT_EQ(Player->create_movie("missing.swf"), nullptr);
    EXPECT_TRUE(Log.Contains("failed to open 'missing.swf'; can't create movie.\n"));
}

// The movie of the acceptance check: sprites, labels, exports and an import.
SwfMovie richMovie()
{
    SwfMovie movie;
    // Matches the six showFrame calls below. The first two close frames 0 and 1, so "Intro" and
    // the placement fall in frame 2, and "intro" with the background colour falls in frame 5.
    movie.frameCount = 6;
    shape(movie, 1);
    SwfTags inner;
    inner.showFrame();
    inner.end();
    SwfTags body;
    body.frameLabel("open");
    body.placeObject(1, 1, {});
    body.showFrame();
    // A definition among a sprite's own tags. Sprite 2 refuses it but goes on with its timeline,
    // so "closed" still lands in frame 2.
    body.defineSprite(3, 1, inner);
    body.showFrame();
    body.frameLabel("closed");
    body.showFrame();
    body.end();
    movie.defineSprite(2, 3, body);
    // Four entries leave two exports: "button" takes the place of "Button" because names ignore
    // case, and nothing defines id 77.
    movie.exportAssets({{1, "Button"}, {2, "Clip"}, {2, "button"}, {77, "Nothing"}});
    // The library exports only "Icon", so id 10 gets a character and id 11 stays empty.
    movie.importAssets("lib.swf", {{10, "Icon"}, {11, "Absent"}});
    movie.showFrame();
    movie.showFrame();
    movie.frameLabel("Intro");
    movie.placeObject(2, 1, {});
    movie.showFrame();
    movie.showFrame();
    movie.showFrame();
    movie.frameLabel("intro");
    movie.setBackgroundColor(1, 2, 3);
    movie.showFrame();
    return movie;
}

SwfMovie libraryMovie()
{
    // The shape has id 5 here and is imported as 10, which lets the test tell the importer's key
    // from the character's own id.
    SwfMovie lib;
    shape(lib, 5, 3);
    lib.exportAssets({{5, "Icon"}});
    lib.showFrame();
    return lib;
}

TEST_F(MovieDefinitionTest, SpritesLabelsExportsAndImports)
{
    // The library must be in place first, because imports are resolved while rich.swf is being
    // loaded.
    AddFile("lib.swf", libraryMovie().file());
    reel::movie_def_impl* def = Load("rich.swf", richMovie().file());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->get_frame_count(), 6);
    EXPECT_EQ(def->get_loading_frame(), 6);
    EXPECT_EQ(TagsIn(def, 2), 1);
    EXPECT_EQ(TagsIn(def, 5), 1);
    EXPECT_EQ(TagsIn(def, 0), 0);
    // The later of two labels that differ only in case wins, without a message.
    EXPECT_EQ(Frame(def, "INTRO"), 5);
    EXPECT_FALSE(Log.Contains("already assigned"));

    // Ids 1 (shape), 2 (sprite) and 10 (imported); the nested sprite 3 is refused by sprite 2.
    EXPECT_EQ(def->get_character_count(), 3);
    EXPECT_NE(def->get_character_def(1), nullptr);
    EXPECT_EQ(def->get_character_def(3), nullptr);
    EXPECT_TRUE(Log.Contains("add_character tag appears in sprite tags!\n"));
    reel::character_def* imported = def->get_character_def(10);
    ASSERT_NE(imported, nullptr);
    // The character is found under 10 but still answers 5: the importer's number is only a key in
    // its own dictionary.
    EXPECT_EQ(imported->get_id(), 5);
    EXPECT_EQ(def->get_character_def(11), nullptr);

    // The cast checks nothing by itself, so the kind is asserted on the next line before any
    // sprite method is called. Kind 11 is the one a movie definition answers no to in
    // HeaderFields.
    auto* sprite = static_cast<reel::sprite_definition*>(def->get_character_def(2));
    ASSERT_TRUE(sprite->is(11));
    EXPECT_EQ(sprite->get_frame_count(), 3);
    EXPECT_EQ(TagsIn(sprite, 0), 1);
    EXPECT_EQ(Frame(sprite, "CLOSED"), 2);
    EXPECT_EQ(Frame(sprite, "open"), 0);
    // Labels belong to one timeline: the movie has "intro", the sprite does not. Characters are
    // different, as the next check shows: the sprite's lookup ends in the movie's dictionary.
    EXPECT_EQ(Frame(sprite, "intro"), -1);
    EXPECT_EQ(sprite->get_character_def(1), def->get_character_def(1));
    EXPECT_EQ(sprite->get_version(), 10);

    // "button" replaced "Button"; the unknown id was logged and skipped.
    EXPECT_EQ(def->get_export_count(), 2);
    EXPECT_EQ(def->get_exported_resource("BUTTON"), sprite);
    EXPECT_EQ(def->get_exported_resource("clip"), sprite);
    EXPECT_TRUE(Log.Contains("export error: don't know how to export resource 'Nothing'\n"));

    // The compressed twin loads the same.
    SwfMovie packed = richMovie();
    packed.compressed = true;
    reel::movie_def_impl* twin = Load("rich-cws.swf", packed.file());
    EXPECT_EQ(twin->get_frame_count(), def->get_frame_count());
    EXPECT_EQ(twin->get_character_count(), def->get_character_count());
    EXPECT_EQ(twin->get_export_count(), def->get_export_count());
    EXPECT_EQ(twin->get_named_frame_count(), def->get_named_frame_count());
    EXPECT_EQ(Frame(twin, "intro"), 5);
    EXPECT_EQ(twin->get_loaded_bytes(), twin->get_file_bytes());
    // The 8 bytes are the file header, which the compressed count leaves out.
    EXPECT_EQ(twin->get_file_bytes() + 8, def->get_file_bytes());
    for (int f = 0; f < def->get_frame_count(); ++f)
        EXPECT_EQ(TagsIn(twin, f), TagsIn(def, f));
    // The library was read once for both.
    EXPECT_EQ(Opens("lib.swf"), 1);
}

// The characters, fonts and bitmap characters of a movie that defines id 1 twice (after the
// given ids, when any) and the nth definition that a lookup of id 1 then finds, told by what each
// definition carries: a sprite's frame count, a font's name, a bitmap's place in the bitmap list.
struct RepeatedDictionary
{
    // Names the table in the trace of a failing check.
    const char* what;
    // Adds a definition under the id and marks it with nth where the format allows, so that
    // foundFirst can tell which of several equal ids was found.
    std::function<void(SwfMovie&, std::uint16_t id, int nth)> define;
    // Gives the nth of the definition that a lookup of id 1 returns, or -1 when there is none.
    std::function<int(reel::movie_def_impl*)> foundFirst;
    std::function<int(reel::movie_def_impl*)> entries;
};

TEST_F(MovieDefinitionTest, RepeatedIdsAndLabelsGetSecondEntries)
{
    const RepeatedDictionary tables[] = {
        {"characters",
         [](SwfMovie& m, std::uint16_t id, int nth) {
             // The mark is the frame count, nth + 1, since a sprite never has fewer than one
             // frame; foundFirst takes the 1 off again.
             SwfTags frames;
             for (int f = 0; f <= nth; ++f)
                 frames.showFrame();
             frames.end();
             m.defineSprite(id, static_cast<std::uint16_t>(nth + 1), frames);
         },
         [](reel::movie_def_impl* d) {
             auto* sprite = static_cast<reel::sprite_definition*>(d->get_character_def(1));
             return sprite ? sprite->get_frame_count() - 1 : -1;
         },
         [](reel::movie_def_impl* d) { return d->get_character_count(); }},
        {"fonts",
         [](SwfMovie& m, std::uint16_t id, int nth) {
             tarn::test::SwfFont f;
             // The name carries the mark: "font1" loses its first 4 letters in foundFirst and
             // reads as 1.
             f.name = "font" + std::to_string(nth);
             m.defineFont2(48, id, f);
         },
         [](reel::movie_def_impl* d) {
             reel::font* f = d->get_font(1);
             return f ? std::stoi(std::string(f->get_name().c_str()).substr(4)) : -1;
         },
         [](reel::movie_def_impl* d) { return d->get_font_count(); }},
        {"bitmap characters",
         [](SwfMovie& m, std::uint16_t id, int) {
             // The pixel is the same for each definition, so nth has nowhere to go. foundFirst
             // compares bitmap pointers instead and returns the position in the bitmap list, which
             // equals nth because each definition adds one bitmap.
             const Bytes pixel = {0, 1, 2, 3};
             m.defineBitsLossless(20, id, 5, 1, 1, 0, &pixel);
         },
         [](reel::movie_def_impl* d) {
             reel::bitmap_character_def* b = d->get_bitmap_character(1);
             for (int i = 0; b && i < d->get_bitmap_info_count(); ++i)
                 if (d->get_bitmap_info(i) == b->get_bitmap_info())
                     return i;
             return -1;
         },
         [](reel::movie_def_impl* d) { return d->get_bitmap_info_count(); }},
    };
    // Id 1 twice, then 12 to 16: the second 1 heads the chain of its slot and the first moves to
    // the next slot, which the rebuild for the 7th entry re-adds last, so the first leads again.
    const struct
    {
        // The position in this list is the nth given to define, so {1, 1} makes definitions 0 and
        // 1, and 12 to 16 become 2 to 6. Two entries stay short of the rebuild and seven reach it,
        // which is why the expected answer changes from 1 to 0.
        std::vector<std::uint16_t> ids;
        int found;
    } movies[] = {{{1, 1}, 1}, {{1, 1, 12, 13, 14, 15, 16}, 0}};
    for (const RepeatedDictionary& t : tables)
    {
        for (const auto& m : movies)
        {
            SCOPED_TRACE(std::string(t.what) + ", " + std::to_string(m.ids.size()) + " ids");
            // A capture per pass, so the error count at the end belongs to this movie only.
            tarn::test::ReelLogCapture log;
            // The passes share one file name, and a path already in the library is not read again.
            // Without this the second pass would get the first pass's definition.
            Player->get_chardef_library().clear();
            SwfMovie movie;
            for (std::size_t i = 0; i < m.ids.size(); ++i)
                t.define(movie, m.ids[i], static_cast<int>(i));
            movie.showFrame();
            reel::movie_def_impl* def = Load("repeats.swf", movie.file());
            ASSERT_NE(def, nullptr);
            // A repeated id adds an entry and replaces nothing: 2 entries for two ids, 7 for
            // seven.
            EXPECT_EQ(t.entries(def), static_cast<int>(m.ids.size()));
            EXPECT_EQ(t.foundFirst(def), m.found);
            EXPECT_EQ(log.Errors(), 0);
        }
    }

    // A label given again, in other letters, in a later frame.
    SwfMovie labels;
    labels.frameCount = 2;
    labels.frameLabel("go");
    labels.showFrame();
    labels.frameLabel("GO");
    labels.showFrame();
    reel::movie_def_impl* def = Load("labels.swf", labels.file());
    // Both spellings remain as entries, and the lookup gives the later one, in frame 1.
    EXPECT_EQ(def->get_named_frame_count(), 2);
    EXPECT_EQ(Frame(def, "Go"), 1);
}

TEST_F(MovieDefinitionTest, SpriteTimelineRules)
{
    SwfTags body;
    // Opens frame 0 here and, in capitals, frame 2 further down, so a lookup must give 2 and one
    // override must be logged.
    body.frameLabel("twice");
    body.showFrame();
    // Init actions inside a sprite are ignored with a message and must not reach the movie's list
    // either.
    body.doInitAction(4);
    body.showFrame();
    body.frameLabel("TWICE");
    shape(body, 9);
    body.showFrame();
    body.end();
    SwfMovie movie;
    // Neither a frame count nor tags: the definition must still have one frame, and the missing
    // End tag must not let the loop run into the next sprite.
    movie.defineSprite(4, 0, SwfTags{});
    movie.defineSprite(5, 3, body);
    // The largest count that fits the 16-bit field, with no tags behind it. The frames exist all
    // the same, and the last one, 65534, has an empty playlist.
    movie.defineSprite(6, 65535, SwfTags{});
    movie.showFrame();
    reel::movie_def_impl* def = Load("s.swf", movie.file());
    auto* empty = static_cast<reel::sprite_definition*>(def->get_character_def(4));
    auto* timed = static_cast<reel::sprite_definition*>(def->get_character_def(5));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(empty->get_frame_count(), 1);
    auto* longest = static_cast<reel::sprite_definition*>(def->get_character_def(6));
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->get_frame_count(), 65535);
    EXPECT_EQ(TagsIn(longest, 65534), 0);
    EXPECT_EQ(Frame(timed, "twice"), 2);
    int overrides = 0;
    // The comparison adds 1 for each matching line. A sprite reports the override, while a movie
    // lets a later label win silently, as SpritesLabelsExportsAndImports checks.
    for (const auto& line : Log.Lines())
        overrides += line.text.find("frame name already assigned to frame 0; overriding") != std::string::npos;
    EXPECT_EQ(overrides, 1);
    EXPECT_TRUE(Log.Contains("sprite_definition::add_init_action called!  Ignored.\n"));
    EXPECT_FALSE(def->has_init_actions());
    // The shape inside sprite 5 was refused, so the movie must not hold it.
    EXPECT_EQ(def->get_character_def(9), nullptr);

    // The timeline of an empty clip made by script.
    reel::smart_ptr<reel::sprite_definition> clip =
        new (swf::MEMHINT_DEFAULT) reel::sprite_definition(Player.get_ptr(), nullptr);
    EXPECT_EQ(clip->get_frame_count(), 1);
    EXPECT_EQ(TagsIn(clip.get_ptr(), 0), 1);
    EXPECT_FLOAT_EQ(clip->get_width_pixels(), 1.0f);
    EXPECT_EQ(clip->get_character_def(1), nullptr);
    EXPECT_EQ(clip->get_version(), 0);
    EXPECT_EQ(clip->get_frame_rate(), 0.0f);
}

TEST_F(MovieDefinitionTest, RegistryAndLoaderHandOffs)
{
    reel::ensure_loaders_registered();
    reel::loader_function loader = nullptr;
    EXPECT_TRUE(reel::get_tag_loader(200, &loader));
    // The out parameter is optional; with null the call only answers whether the type is
    // registered.
    EXPECT_TRUE(reel::get_tag_loader(0, nullptr));
    EXPECT_FALSE(reel::get_tag_loader(1, nullptr));
    EXPECT_FALSE(reel::get_tag_loader(90, nullptr));
    EXPECT_TRUE(reel::is_tag_loaders_initialized());
    // Registering a second time must leave the table usable. The pointer is reset first, so the
    // check after it cannot pass on an old value.
    reel::ensure_loaders_registered();
    loader = nullptr;
    EXPECT_TRUE(reel::get_tag_loader(70, &loader));
    EXPECT_EQ(loader, &reel::place_object_2_loader);

    SwfMovie movie;
    movie.frameCount = 2;
    // Bit 0x08 is the ActionScript 3 flag, read back below through get_actionscript3.
    movie.fileAttributes(0x08);
    const std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    movie.debugId(id);
    // An old-style font tag with nothing but its id, 7 in little-endian order; the name comes from
    // the separate tag after it.
    movie.tag(10, {7, 0});
    movie.defineFontName(7, "Sans", "nobody");
    // Id 7 is also a shape: the export takes the font.
    shape(movie, 7);
    movie.exportAssets({{7, "Face"}});
    // Font information for id 8, which no font has. The loader logs this and the movie goes on.
    movie.tag(13, {8, 0});
    movie.symbolClass({{0, "Main"}, {1, "Other"}});
    // A type with no loader is logged and skipped by its length; the label, action and frames
    // after it must still arrive.
    movie.tag(90, {1, 2, 3});
    movie.frameLabel("anchored", true);
    movie.doAction();
    movie.showFrame();
    // Recorded under frame 1 in a list of its own, apart from that frame's playlist.
    movie.doInitAction(1);
    movie.showFrame();
    reel::movie_def_impl* def = Load("r.swf", movie.file());
    EXPECT_TRUE(Log.Contains("*** no tag loader for type 90\n"));
    EXPECT_TRUE(Log.Contains("define_font_info_loader: can't find font w/ id 8\n"));
    EXPECT_TRUE(def->get_actionscript3());
    EXPECT_EQ(def->get_debug_id()[15], 16);
    ASSERT_NE(def->get_font(7), nullptr);
    EXPECT_STREQ(def->get_font(7)->get_name().c_str(), "Sans");
    EXPECT_FALSE(def->get_font(7)->is_bold() || def->get_font(7)->is_italic());
    ASSERT_NE(def->get_exported_resource("face"), nullptr);
    EXPECT_TRUE(def->get_exported_resource("face")->is(19));
    EXPECT_EQ(def->get_symbol_classes().size(), 2);
    EXPECT_EQ(Frame(def, "anchored"), 0);
    EXPECT_EQ(TagsIn(def, 0), 1);
    EXPECT_TRUE((*def->get_playlist(0))[0]->is_action_tag());
    EXPECT_TRUE(def->has_init_actions());
    EXPECT_EQ(def->get_init_actions(1)->size(), 1);
    reel::array<reel::font*> owned;
    def->get_owned_fonts(&owned);
    ASSERT_EQ(owned.size(), 1);
    EXPECT_EQ(owned[0], def->get_font(7));

    // Imports recorded by hand: each source once, ignoring case, in order of appearance.
    struct Visitor : reel::import_visitor
    {
        void visit(const char* url) override { urls.push_back(url); }
        std::vector<std::string> urls;
    } visitor;
    // The first two urls differ only in case and count as one source, reported in its first
    // spelling, yet id 31 from the second call is still in the import table.
    def->add_import("lib.swf", 30, "A");
    def->add_import("LIB.SWF", 31, "B");
    def->add_import("other.swf", 32, "C");
    def->visit_imported_movies(&visitor);
    EXPECT_EQ(visitor.urls, (std::vector<std::string>{"lib.swf", "other.swf"}));
    EXPECT_TRUE(def->in_import_table(31));
    EXPECT_FALSE(def->in_import_table(33));
    // No ActionScript 3 block: no class for the root.
    EXPECT_EQ(def->instanciate_class(nullptr), nullptr);
    // Comes last because the load above needs the loaders. Afterwards even type 0, the End tag, is
    // unknown.
    reel::clears_tag_loaders();
    EXPECT_FALSE(reel::get_tag_loader(0, nullptr));
}

TEST_F(MovieDefinitionTest, CacheFileRoundTrip)
{
    SwfMovie movie;
    shape(movie, 3);
    shape(movie, 4);
    movie.showFrame();
    reel::movie_def_impl* def = Load("c.swf", movie.file());
    reel::zu_file out(reel::zu_file::memory_buffer);
    def->output_cached_data(&out, reel::cache_options());
    // Header, then per shape its id and its mesh-set count (none drawn yet), then the end.
    EXPECT_EQ(out.get_position(), 4 + 2 * (2 + 4) + 2);
    // The buffer is read from its current position, so it has to be rewound after writing.
    out.set_position(0);
    def->input_cached_data(&out);
    EXPECT_EQ(Log.Errors(), 0);

    // The three letters match the header and only the version byte, 5 instead of 6, is wrong. The
    // error count is checked before this point because the log keeps adding up.
    const std::uint8_t stale[] = {'g', 's', 'c', 5};
    reel::zu_file old(reel::zu_file::memory_buffer, 4, stale);
    def->input_cached_data(&old);
    EXPECT_TRUE(Log.Contains("cached data is version 5, but we require version 6; skipping\n"));
    // The header is right this time, but the first id is 99, which the movie does not define, so
    // reading cannot stay in step.
    const std::uint8_t unknown[] = {'g', 's', 'c', 6, 99, 0};
    reel::zu_file sync(reel::zu_file::memory_buffer, 6, unknown);
    def->input_cached_data(&sync);
    EXPECT_TRUE(Log.Contains("sync error in cache file"));
}

// Hostile movies load what they can and stop.
TEST_F(MovieDefinitionTest, HostileMoviesLoadWhatTheyCanAndStop)
{
    struct Case
    {
        const char* name;
        // Building is put off until the case runs, and check gets that case's own log, so a
        // message from one movie cannot satisfy another.
        std::function<Bytes()> build;
        std::function<void(reel::movie_def_impl*, const tarn::test::ReelLogCapture&)> check;
    };
    const Case cases[] = {
        {"End tag before the declared end",
         [] {
             SwfMovie m;
             shape(m, 1);
             m.end();
             // Neither these bytes nor shape 2 may be read, since the loop ends at the End tag.
             // That leaves one character and a loaded count below the file size.
             m.rawBytes(Bytes(10, 0x55));
             shape(m, 2);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_TRUE(log.Contains("warning: hit stream-end tag, but not at the end of the file yet"));
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_LT(d->get_loaded_bytes(), d->get_file_bytes());
         }},
        {"no End tag",
         [] {
             SwfMovie m;
             m.writeEnd = false;
             shape(m, 1);
             m.showFrame();
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_EQ(d->get_loaded_bytes(), d->get_file_bytes());
             EXPECT_EQ(log.Errors(), 0);
         }},
        {"tag length past the end of the file",
         [] {
             SwfMovie m;
             shape(m, 1);
             // Claims almost 2 GB with 4 bytes of content. Shape 2 still gets its entry, and the
             // position stops at the end of the file instead of following the length.
             m.rawTag(2, 0x7FFFFFF0u, {2, 0, 0, 0});
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture&) {
             EXPECT_EQ(d->get_character_count(), 2);
             EXPECT_EQ(d->get_loaded_bytes(), d->get_file_bytes());
         }},
        {"file shorter than its declared length",
         [] {
             SwfMovie m;
             m.writeEnd = false;
             // The loop must notice that the data ran out; waiting for byte 100000 would never end
             // it.
             m.declaredLength = 100000;
             shape(m, 1);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_TRUE(log.Contains("before its declared end"));
         }},
        {"compressed body shorter than its declared length",
         [] {
             SwfMovie m;
             m.compressed = true;
             m.writeEnd = false;
             m.declaredLength = 1 << 30;
             shape(m, 1);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_TRUE(log.Contains("before its declared end"));
         }},
        {"more frames than declared",
         [] {
             SwfMovie m;
             m.frameCount = 1;
             m.placeObject(1, 1, {});
             m.showFrame();
             // Belongs to a second frame, while the header declares one. This placement, the label
             // and the removal are dropped, but the shape after them is still defined: only the
             // timeline is cut off, not the dictionary.
             m.placeObject(1, 2, {});
             m.frameLabel("late");
             m.showFrame();
             m.removeObject2(2);
             m.showFrame();
             shape(m, 1);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_frame_count(), 1);
             EXPECT_EQ(d->get_playlist(0)->size(), 1);
             EXPECT_EQ(d->get_playlist(1)->size(), 0);
             EXPECT_EQ(d->get_named_frame_count(), 0);
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_TRUE(log.Contains("past the declared 1 frames"));
         }},
        {"sprites nested 20 deep",
         [] {
             SwfTags inner;
             inner.showFrame();
             for (int depth = 0; depth < 20; ++depth)
             {
                 SwfTags outer;
                 // Wraps from the inside out: id 100 ends up innermost and 119 outermost. Twenty
                 // levels go past the limit of 16, and the movie must still keep sprite 119 and
                 // the shape that follows the nest.
                 outer.defineSprite(static_cast<std::uint16_t>(100 + depth), 1, inner);
                 outer.showFrame();
                 inner = outer;
             }
             SwfMovie m;
             m.rawBytes(inner.bytes());
             shape(m, 1);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_TRUE(log.Contains("nested deeper than 16 sprites"));
             EXPECT_NE(d->get_character_def(1), nullptr);
             EXPECT_NE(d->get_character_def(119), nullptr);
         }},
        {"a stray byte before the declared end",
         [] {
             SwfMovie m;
             m.writeEnd = false;
             shape(m, 1);
             // A tag header takes at least 2 bytes and only one is left, so it is not read, and
             // the loaded count stays 1 below the file size.
             m.rawBytes({0x40});
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_character_count(), 1);
             EXPECT_TRUE(log.Contains("does not fit before"));
             EXPECT_EQ(d->get_loaded_bytes(), d->get_file_bytes() - 1);
         }},
        {"a count in a tag cut off by the end of the data",
         [] {
             SwfMovie m;
             m.writeEnd = false;
             m.declaredLength = 1 << 30;
             // Announces 65535 entries, but the data holds only id 1 with "a" and id 2 with its
             // name cut off. Both are kept, which gives the size of 2, and the loop must end there
             // instead of running through the count.
             m.rawTag(76, 5000, {0xFF, 0xFF, 1, 0, 'a', 0, 2, 0});
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_EQ(d->get_symbol_classes().size(), 2);
             EXPECT_TRUE(log.Contains("before its declared end"));
         }},
        {"one id and one label defined again and again",
         [] {
             SwfMovie m;
             for (int i = 0; i < 3000; ++i)
             {
                 // No frame is ever closed, so the 3000 labels all belong to frame 0.
                 shape(m, 1);
                 m.frameLabel("again");
             }
             // Unlike characters and labels, repeated class entries do not pile up: 3000 equal
             // ones leave a single entry.
             std::vector<std::pair<std::uint16_t, std::string>> classes(3000, {0, "Main"});
             m.symbolClass(classes);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             // Every repeat is an entry of its own, each definition kept alive.
             EXPECT_EQ(d->get_character_count(), 3000);
             EXPECT_EQ(d->get_named_frame_count(), 3000);
             EXPECT_NE(d->get_character_def(1), nullptr);
             int frame = -1;
             EXPECT_TRUE(d->get_labeled_frame(reel::zu_stringi("AGAIN"), &frame));
             EXPECT_EQ(frame, 0);
             EXPECT_EQ(log.Errors(), 0);
             EXPECT_EQ(d->get_symbol_classes().size(), 1);
         }},
        {"one bitmap id defined again and again",
         [] {
             SwfMovie m;
             const Bytes pixel = {0, 1, 2, 3};
             for (int i = 0; i < 1100; ++i)
                 m.defineBitsLossless(20, 1, 5, 1, 1, 0, &pixel);
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             // Each repeat keeps its bitmap.
             EXPECT_EQ(d->get_bitmap_info_count(), 1100);
             EXPECT_NE(d->get_bitmap_character(1), nullptr);
             EXPECT_EQ(log.Errors(), 0);
         }},
        {"counts past the end of their tags",
         [] {
             SwfMovie m;
             shape(m, 1);
             // The count says 65535 but the 9 bytes hold one whole entry, id 1 as "one", and a
             // spare byte too short for another id. One export remains.
             m.rawTag(56, 9, {0xFF, 0xFF, 1, 0, 'o', 'n', 'e', 0, 0});
             m.rawTag(76, 2, {0xFF, 0xFF});
             // Five bytes of 7 bits each make the count 0xFFFFFFFF, with nothing behind it.
             m.rawTag(86, 5, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
             m.rawTag(57, 6, {'x', 0, 0xFF, 0xFF, 1, 0});
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture&) {
             EXPECT_EQ(d->get_export_count(), 1);
             // However far a count reaches, the loop must continue at the end of each tag, so the
             // movie is still read to its last byte.
             EXPECT_EQ(d->get_loaded_bytes(), d->get_file_bytes());
         }},
        {"a movie that imports itself",
         [] {
             SwfMovie m;
             shape(m, 1);
             m.exportAssets({{1, "Self"}});
             // The url has to be the name the loop below loads under, or there would be no cycle.
             // The export comes earlier in the file, but a movie still being read is refused as a
             // source.
             m.importAssets("hostile.swf", {{2, "Self"}});
             return m.file();
         },
         [](reel::movie_def_impl* d, const tarn::test::ReelLogCapture& log) {
             EXPECT_TRUE(log.Contains("import cycle"));
             EXPECT_TRUE(log.Contains("can't import movie from url hostile.swf\n"));
             EXPECT_EQ(d->get_character_def(2), nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tarn::test::ReelLogCapture log;
        // Each case under its own name: the library keeps what it read.
        Player->get_chardef_library().clear();
        // The checks use the bare pointer within this pass only, before the library is cleared
        // again.
        reel::movie_def_impl* def = Load("hostile.swf", c.build());
        ASSERT_NE(def, nullptr);
        c.check(def, log);
    }
}

TEST_F(MovieDefinitionTest, ImportCyclesAndTheWorkingDirectory)
{
    SwfMovie a;
    shape(a, 1);
    a.exportAssets({{1, "FromA"}});
    // Resolving this loads b.swf in the middle of a.swf, and b.swf in turn asks for a.swf, which
    // is not finished. The inner import fails and the outer one succeeds.
    a.importAssets("b.swf", {{2, "FromB"}});
    a.showFrame();
    SwfMovie b;
    shape(b, 1);
    b.exportAssets({{1, "FromB"}});
    b.importAssets("dir/a.swf", {{2, "FromA"}});
    b.showFrame();
    AddFile("dir/b.swf", b.file());
    // b.swf opens only with the working directory in front of it.
    Player->set_workdir("dir/");
    reel::movie_def_impl* def = Load("dir/a.swf", a.file());
    EXPECT_NE(def->get_character_def(2), nullptr);
    EXPECT_TRUE(Log.Contains("import cycle"));
    reel::movie_def_impl* second = Player->create_movie("dir/b.swf");
    ASSERT_NE(second, nullptr);
    // The import that failed during the cycle is not made good later, although a.swf is complete
    // by now.
    EXPECT_EQ(second->get_character_def(2), nullptr);

    Player->set_workdir("");
    SwfMovie c;
    c.importAssets("nowhere.swf", {{2, "X"}});
    Load("c.swf", c.file());
    EXPECT_TRUE(Log.Contains("can't import movie from url nowhere.swf\n"));
    // The file was never added, so the count includes failed opens: the missing source is tried
    // once and not again.
    EXPECT_EQ(Opens("nowhere.swf"), 1);
}

} // namespace
