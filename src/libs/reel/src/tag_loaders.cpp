/*
 * Holds the loaders that turn tag bodies into entries of a movie definition, and the table that
 * ties tag codes to them. A loader gets the stream at the start of the body, usually reads an id,
 * then builds an object and adds it to the movie, or looks up one that an earlier tag defined. It
 * may stop early, because stream::close_tag moves to the tag's end whatever was read.
 * precompute_cached_data stands apart: it plays a finished definition through with the render and
 * sound handlers removed.
 */
#include "src/libs/reel/src/tag_loaders.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/button.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/place_object.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/sprite_definition.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// File-local switches, reached from elsewhere through the functions below.
bool s_verbose_parse = false;
bool s_verbose_debug = false;
bool s_verbose_action = false;
bool s_verbose_dlist = false;

// DefineSprite bodies nest no deeper than this; a deeper one is skipped whole.
const int s_max_sprite_depth = 16;

// Makes a definition of class T for the movie's player, lets `read` fill it from the tag and
// hands it to `add`.
template<class T, class Read, class Add>
void load_definition(stream* in, movie_definition_sub* m, Read read, Add add)
{
    // The id comes first in the body, so the stream stands just past it when `read` starts.
    const int id = in->read_u16();
    // The smart pointer holds the definition only until this function returns, so `add` has to
    // take a reference of its own if the object is to live on. When the allocation fails the rest
    // of the body is left unread.
    smart_ptr<T> def = new (swf::MEMHINT_DEFAULT) T(m->get_player());
    if (!def)
        return;
    // The id is set before `read`, which may need it. The definition is added only afterwards, so
    // a lookup of this id while it is being read does not find it.
    def->set_id(id);
    read(def.get_ptr());
    add(id, def.get_ptr());
}

// The common case, for types whose read takes the stream, the tag type and the movie, and which go
// in among the characters.
template<class T>
void load_character(stream* in, int tag_type, movie_definition_sub* m)
{
    load_definition<T>(
        in, m, [&](T* def) { def->read(in, tag_type, m); }, [m](int id, T* def) { m->add_character(id, def); });
}

} // namespace

bool get_verbose_parse() { return s_verbose_parse; }
bool get_verbose_debug() { return s_verbose_debug; }
bool get_verbose_action() { return s_verbose_action; }
bool get_verbose_dlist() { return s_verbose_dlist; }
void set_verbose_parse(bool on) { s_verbose_parse = on; }
void set_verbose_action(bool on) { s_verbose_action = on; }
void set_verbose_dlist(bool on) { s_verbose_dlist = on; }

void end_loader(stream* in, int tag_type, movie_definition_sub* m) { (void)in, (void)tag_type, (void)m; }

// Leaves the body unread; the table uses it for code 24.
void null_loader(stream* in, int tag_type, movie_definition_sub* m) { (void)in, (void)tag_type, (void)m; }

// Serves codes 2, 22, 32 and 83. The tag type is handed on because the style records differ
// between them, as line_style::read and read_fill_styles show.
void define_shape_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_definition<shape_character_def>(
        in, m, [&](shape_character_def* def) { def->read(in, tag_type, true, m); },
        [m](int id, shape_character_def* def) { m->add_character(id, def); });
}

void define_shape_morph_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_definition<morph2_character_def>(
        in, m, [&](morph2_character_def* def) { def->read(in, tag_type, true, m); },
        [m](int id, morph2_character_def* def) { m->add_character(id, def); });
}

// Fonts are stored with add_font rather than add_character, and the font info, alignment and name
// loaders below find them again through get_font.
void define_font_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_definition<font>(
        in, m, [&](font* f) { f->read(in, tag_type, m); }, [m](int id, font* f) { m->add_font(id, f); });
}

void define_text_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_character<text_character_def>(in, tag_type, m);
}

void define_edit_text_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_character<edit_text_character_def>(in, tag_type, m);
}

void button_character_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    load_character<button_character_definition>(in, tag_type, m);
}

void sprite_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    // The depth counts this sprite's own open tag. With each sprite open inside its parent, the
    // sixteenth level is still read and the seventeenth skipped, which bounds how deep nested
    // reading can go. The id of a skipped sprite is not registered.
    if (in->get_tag_depth() > s_max_sprite_depth)
    {
        log_error("sprite_loader: sprite %d is nested deeper than %d sprites; skipped\n", id, s_max_sprite_depth);
        return;
    }
    // Unlike the other definitions a sprite is also given the movie that contains it.
    smart_ptr<sprite_definition> def = new (swf::MEMHINT_DEFAULT) sprite_definition(m->get_player(), m);
    if (!def)
        return;
    def->set_id(id);
    def->read(in);
    // Added only once the whole body has been read, so the sprite is not yet registered under its
    // id while its own tags load.
    m->add_character(id, def.get_ptr());
}

void define_abc_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // The leading 32-bit value is not used, but must be read to reach the name.
    in->read_u32();
    zu_string name;
    in->read_string(&name);
    smart_ptr<abc_def> block = new (swf::MEMHINT_DEFAULT) abc_def(m->get_player());
    if (!block)
        return;
    // The block reads what is left of the body after the name.
    block->read(in, m);
    m->add_abc(name, block.get_ptr());
}

void define_font_info_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    const int id = in->read_u16();
    // The font must have been defined by an earlier tag. If it is missing, the error is logged and
    // the rest of the body stays unread.
    if (font* f = m->get_font(id))
        f->read_font_info(in, tag_type);
    else
        log_error("define_font_info_loader: can't find font w/ id %d\n", id);
}

void define_font_alignzones(stream* in, int tag_type, movie_definition_sub* m)
{
    const int id = in->read_u16();
    if (font* f = m->get_font(id))
        f->read_font_alignzones(in, tag_type);
    else
        log_error("define_font_alignzones: can't find font w/ id %d\n", id);
}

void define_font_name(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int id = in->read_u16();
    zu_string name;
    zu_string copyright;
    in->read_string(&name);
    in->read_string(&copyright);
    if (font* f = m->get_font(id))
    {
        f->set_name(name);
        // Naming a font also clears its bold and italic flags, whatever was set before. An unknown
        // id changes nothing and is not logged.
        f->set_bold(false);
        f->set_italic(false);
    }
}

void define_csm_textsetting_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    const int id = in->read_u16();
    // An unknown id is ignored without a message.
    if (character_def* def = m->get_character_def(id))
        def->csm_textsetting(in, tag_type);
}

void button_sound_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    const int id = in->read_u16();
    // The cast gives null both for an unknown id and for a character that is not a button, so one
    // test covers the two cases.
    button_character_definition* button = dynamic_cast<button_character_definition*>(m->get_character_def(id));
    if (!button)
    {
        log_error("button_sound_loader: no button with id %d\n", id);
        return;
    }
    // This is the same read method that load_character calls for a button definition; the tag
    // type, 17 here, is what tells it which body follows.
    button->read(in, tag_type, m);
}

void frame_label_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    zu_string label;
    in->read_string(&label);
    m->add_frame_name(label.c_str());
}

void define_scene_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // Each entry takes at least two bytes: counts beyond the tag stop at its end.
    const std::uint32_t scenes = in->read_vu32();
    for (std::uint32_t i = 0; i < scenes && in->get_bytes_left() > 0; ++i)
    {
        const int offset = static_cast<int>(in->read_vu32());
        zu_string name;
        in->read_string(&name);
        m->add_scene(offset, name);
    }
    // If the scenes used up the tag, this count reads as 0 and the label loop does not run.
    const std::uint32_t labels = in->read_vu32();
    for (std::uint32_t i = 0; i < labels && in->get_bytes_left() > 0; ++i)
    {
        const int frame = static_cast<int>(in->read_vu32());
        zu_string label;
        in->read_string(&label);
        m->add_frame_label(frame, label);
    }
}

void symbol_class_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int count = in->read_u16();
    // The bytes-left test ends the loop when the count promises more entries than the tag holds;
    // without it the surplus rounds would register id 0 with an empty name.
    for (int i = 0; i < count && in->get_bytes_left() > 0; ++i)
    {
        const int id = in->read_u16();
        zu_string name;
        in->read_string(&name);
        m->add_symbol_class(id, name);
    }
}

void define_debug_id_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    // This test has to come before the static_cast below, which checks nothing by itself.
    if (!m->is(8))
        return;
    std::uint8_t id[16];
    // A body shorter than 16 bytes gives an id of all zeros, not a partly filled one.
    in->read_bytes(id, 16);
    static_cast<movie_def_impl*>(m)->set_debug_id(id);
}

void define_file_attribute_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int flags = in->read_u8();
    // Takes the other three bytes of the 32-bit field, whose values are not used.
    in->read_uint(24);
    // Each flag is stored as 0 or 1: a flags byte of 0x18 sets both entries, 0x08 only the first
    // of the two.
    m->m_file_attributes[1] = (flags & 0x08) ? 1 : 0;
    m->m_file_attributes[2] = (flags & 0x10) ? 1 : 0;
}

void define_enable_debugger_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)m;
    // Code 64 has an extra 16-bit value before the password and code 58 does not; leaving it
    // unread would make it part of the text.
    if (tag_type == 64)
        in->read_u16();
    zu_string password;
    // The password is read but not kept or compared with anything.
    in->read_string(&password);
}

void define_metadata_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type, (void)m;
    zu_string metadata;
    in->read_string(&metadata);
}

// Both 16-bit values are read and dropped, so the tag has no effect on the movie.
void define_tabindex_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type, (void)m;
    in->read_u16();
    in->read_u16();
}

// Reads only the id and registers no character for it.
void define_video_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type, (void)m;
    in->read_u16();
}

void video_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    m->get_character_def(in->read_u16());
}

void export_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    const int count = in->read_u16();
    for (int i = 0; i < count && in->get_bytes_left() > 0; ++i)
    {
        const int id = in->read_u16();
        zu_string name;
        in->read_string(&name);
        // The kinds are tried in a fixed order (font, character, bitmap, sound) and the first one
        // holding the id is exported. An id that none of them holds is logged, and the loop goes
        // on with the next entry.
        if (font* f = m->get_font(id))
            m->export_resource(name, f);
        else if (character_def* def = m->get_character_def(id))
            m->export_resource(name, def);
        else if (bitmap_character_def* bitmap = m->get_bitmap_character(id))
        {
            // Runs before the export, so the name is exported only after the substitution has had
            // its turn.
            substitute_bitmap_character(name, bitmap, m);
            m->export_resource(name, bitmap);
        }
        else if (sound_sample* sample = m->get_sound_sample(id))
            m->export_resource(name, sample);
        else
            log_error("export error: don't know how to export resource '%s'\n", name.c_str());
    }
}

void import_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    zu_string url;
    in->read_string(&url);
    // The count is read before the source movie is opened, which leaves the stream at the first
    // entry when the loop starts.
    const int count = in->read_u16();
    player* owner = m->get_player();
    movie_def_impl* source = owner ? owner->create_movie(url.c_str()) : nullptr;
    // A second try with the working directory in front, made only when the plain url failed and
    // that directory is not empty. No separator is put in: "data/" and "a.swf" give "data/a.swf",
    // so the directory has to bring its own.
    if (!source && owner && owner->get_workdir()[0] != 0)
    {
        zu_string path(owner->get_workdir());
        path += url;
        source = owner->create_movie(path.c_str());
    }
    if (!source)
    {
        log_error("can't import movie from url %s\n", url.c_str());
        return;
    }
    for (int i = 0; i < count && in->get_bytes_left() > 0; ++i)
    {
        const int id = in->read_u16();
        zu_string name;
        in->read_string(&name);
        character_def* resource = source->get_exported_resource(name);
        // A name that the source does not export is passed over, and its id stays undefined in
        // this movie.
        if (!resource)
            continue;
        // The font test comes first because fonts are stored apart from characters, and it is what
        // allows the static_cast. A resource that passes neither test is dropped.
        if (resource->is(19))
            m->add_font(id, static_cast<font*>(resource));
        else if (resource->is(10))
            m->add_character(id, resource);
    }
}

// Does nothing when the loaders are already in place, so it can be called before each load.
// Several codes share a loader, which tells them apart by the tag type it is given. To support
// another tag, add a row; its loader needs the same three parameters.
void ensure_loaders_registered()
{
    if (is_tag_loaders_initialized())
        return;
    static const struct
    {
        int code;
        loader_function loader;
    } table[] = {
        {0, end_loader},
        {2, define_shape_loader},
        {4, place_object_2_loader},
        {5, remove_object_2_loader},
        {6, define_bits_jpeg_loader},
        {7, button_character_loader},
        {8, jpeg_tables_loader},
        {9, set_background_color_loader},
        {10, define_font_loader},
        {11, define_text_loader},
        {12, do_action_loader},
        {13, define_font_info_loader},
        {14, define_sound_loader},
        {15, start_sound_loader},
        {17, button_sound_loader},
        {18, sound_stream_head_loader},
        {19, sound_stream_block_loader},
        {20, define_bits_lossless_2_loader},
        {21, define_bits_jpeg2_loader},
        {22, define_shape_loader},
        {24, null_loader},
        {26, place_object_2_loader},
        {28, remove_object_2_loader},
        {32, define_shape_loader},
        {33, define_text_loader},
        {34, button_character_loader},
        {35, define_bits_jpeg3_loader},
        {36, define_bits_lossless_2_loader},
        {37, define_edit_text_loader},
        {39, sprite_loader},
        {43, frame_label_loader},
        {45, sound_stream_head_loader},
        {46, define_shape_morph_loader},
        {48, define_font_loader},
        {56, export_loader},
        {57, import_loader},
        {58, define_enable_debugger_loader},
        {59, do_init_action_loader},
        {60, define_video_loader},
        {61, video_loader},
        {62, define_font_info_loader},
        {63, define_debug_id_loader},
        {64, define_enable_debugger_loader},
        {66, define_tabindex_loader},
        {69, define_file_attribute_loader},
        {70, place_object_2_loader},
        {73, define_font_alignzones},
        {74, define_csm_textsetting_loader},
        {75, define_font_loader},
        {76, symbol_class_loader},
        {77, define_metadata_loader},
        {82, define_abc_loader},
        {83, define_shape_loader},
        {84, define_shape_morph_loader},
        {86, define_scene_loader},
        {88, define_font_name},
        {200, define_native_image_loader},
    };
    for (const auto& row : table)
        register_tag_loader(row.code, row.loader);
}

// Plays an instance of the movie from its start towards its last frame in steps of 0.01, calling
// display after each one. With no render handler installed, calls such as fill_style::apply return
// at once, so nothing is drawn. A null definition takes the same error path as a failed instance.
void precompute_cached_data(movie_definition* def)
{
    // The render and sound handlers are off for the pass and back on every exit.
    render_handler* saved_render = s_render_handler;
    sound_handler* saved_sound = get_installed_sound_handler();
    s_render_handler = nullptr;
    set_sound_handler(nullptr);
    smart_ptr<root> r = def ? def->create_instance() : nullptr;
    if (!r)
    {
        log_error("error: precompute_cached_data can't create instance of movie\n");
        s_render_handler = saved_render;
        set_sound_handler(saved_sound);
        return;
    }
    const int last = def->get_frame_count() - 1;
    // Every step advances the clock, so the movie reaches its last frame; the bound only keeps a
    // movie that never gets there from holding the pass for ever.
    const long long max_steps = (static_cast<long long>(last > 0 ? last : 0) + 1) * 10000;
    int stops = 0;
    for (long long step = 0; step < max_steps; ++step)
    {
        // Taken before the advance, so that the tests below can see whether the step went forward,
        // stayed or jumped back.
        const int frame = r->get_current_frame();
        r->advance(0.01f, false);
        r->display();
        const int now = r->get_current_frame();
        // Tested before the play state, so a movie that stops on its last frame ends the pass
        // without being pushed on. A movie with one frame ends after its first step.
        if (now == last)
            break;
        if (r->get_play_state() == character::STOP)
        {
            // A stopped movie is pushed on to the next frame; eleven stops in a row end the pass.
            r->goto_frame(frame + 1);
            r->set_play_state(character::PLAY);
            if (++stops > 10)
                break;
        }
        else if (now >= frame)
        {
            // A step that neither stopped nor went back breaks the row of stops. The loop-back
            // branch below leaves the count as it is.
            stops = 0;
        }
        else
        {
            log_msg("loop back; jumping to frame %d\n", frame);
            // Skips the frame after which the movie went back, so a looping movie still gets on
            // towards its end.
            r->goto_frame(frame + 1);
        }
    }
    // The instance is released while the handlers are still off, so its teardown cannot reach
    // them; restoring them first would change that.
    r = nullptr;
    s_render_handler = saved_render;
    set_sound_handler(saved_sound);
}

} // namespace reel
