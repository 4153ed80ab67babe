/*
 * Loads a SWF movie and keeps what its tags define. read() checks the header, sets up the stream
 * and runs the tag loop, which passes each tag to the loader registered for its type; the loaders
 * call back into the definition to add characters, fonts, labels and per-frame tags.
 * m_loading_frame ties these together, since tags and labels land on the frame it names and
 * ShowFrame moves it on. Loaders must therefore be registered before read(). Afterwards the
 * definition answers lookups, exchanges cached data with a file and creates the root that plays
 * the movie.
 */
#include <algorithm>
#include "src/libs/reel/src/movie_definition.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/script_heap.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/stream.h"
#include "src/libs/reel/src/zlib_adapter.h"

namespace reel {

namespace {

// One table serves every definition. It is null until the first registration or the first call of
// is_tag_loaders_initialized().
hash<int, loader_function>* s_tag_loaders = nullptr;

// Stands in for the list of a frame that has none, so that callers of the playlist getters can
// walk the result without a null check.
const array<execute_tag*>& no_tags()
{
    static const array<execute_tag*> empty;
    return empty;
}

// The lists own their tags, so each tag is deleted before the buffer that points to it is
// released.
void destroy_tags(array<array<execute_tag*>>& lists)
{
    for (int f = 0; f < lists.size(); ++f)
    {
        for (int i = 0; i < lists[f].size(); ++i)
            delete_internal(lists[f][i]);
        lists[f].release_buffer();
    }
    lists.release_buffer();
}

// Writes the low byte first and keeps only the low 16 bits: 0x1234 goes out as 34 12.
void write_u16(zu_file* out, int value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    out->write_bytes(bytes, 2);
}

} // namespace

// If the table cannot be allocated, the registration is dropped without a message.
void register_tag_loader(int type, loader_function loader)
{
    if (!s_tag_loaders)
        s_tag_loaders = new (swf::MEMHINT_DEFAULT) hash<int, loader_function>();
    if (s_tag_loaders)
        s_tag_loaders->add(type, loader);
}

// Callers may pass a null out just to ask whether a loader exists. When none does, *out is left
// untouched.
bool get_tag_loader(int type, loader_function* out)
{
    loader_function loader = nullptr;
    if (!s_tag_loaders || !s_tag_loaders->get(type, &loader))
        return false;
    if (out)
        *out = loader;
    return true;
}

// Besides answering whether any loader is registered, this creates the table and sizes it with
// half as much room again, for at least 96 entries: an empty table gets 96 * 3 / 2 = 144 and one
// with 200 loaders gets 300. A first call may thus return false and still leave a table ready to
// be filled.
bool is_tag_loaders_initialized()
{
    if (!s_tag_loaders)
        s_tag_loaders = new (swf::MEMHINT_DEFAULT) hash<int, loader_function>();
    if (!s_tag_loaders)
        return false;
    const int count = s_tag_loaders->size();
    s_tag_loaders->set_raw_capacity((count > 96 ? count : 96) * 3 / 2);
    return count > 0;
}

// Clearing the pointer lets a later registration start a new table.
void clears_tag_loaders()
{
    delete_internal(s_tag_loaders);
    s_tag_loaders = nullptr;
}

// The untyped pointer is cast straight back, so it must have been a movie_def_impl pointer when it
// was passed in. The result is 0 however the loading went.
int movie_def_loader(void* definition)
{
    static_cast<movie_def_impl*>(definition)->read_tags();
    return 0;
}

// movie_definition_sub

movie_definition_sub::movie_definition_sub(player* owner)
    : movie_definition(owner),
      m_ss_id(-1),
      m_ss_format(0),
      m_ss_start(-1),
      m_file_attributes{0, 0, 0},
      m_frame_count(0),
      m_loading_frame(0),
      m_stop_loading(false),
      m_dropped_frames_logged(false)
{
}

movie_definition_sub::~movie_definition_sub()
{
    m_stop_loading = true;
    release_sound_handler_sample(m_ss_id);
    m_cxforms_by_depth.clear();
    m_matrices_by_depth.clear();
}

// Takes over the tag in every case: it is either stored in the list of the current frame or
// deleted. With 3 declared frames, one list so far and m_loading_frame at 2, the lists grow to 3
// and frame 1 simply stays empty.
void movie_definition_sub::append_to_frame(array<array<execute_tag*>>& lists, execute_tag* tag)
{
    if (!tag)
        return;
    // Lists grow as frames receive tags: a declared count costs nothing until tags reach it.
    if (m_loading_frame >= 0 && m_loading_frame < m_frame_count && m_loading_frame >= lists.size())
        lists.resize(m_loading_frame + 1);
    if (m_loading_frame < 0 || m_loading_frame >= lists.size())
    {
        // The flag is shared by the playlist and the init actions, so a movie with many surplus
        // tags logs this once.
        if (!m_dropped_frames_logged)
            log_error("frame %d is past the declared %d frames; its tags are dropped\n", m_loading_frame + 1,
                      m_frame_count);
        m_dropped_frames_logged = true;
        delete_internal(tag);
        return;
    }
    lists[m_loading_frame].push_back(tag);
}

// Returns true when the loop reaches the end or is told to stop through m_stop_loading, and false
// when it gives up: on missing data, on an early End tag if the caller asked for that, or on a tag
// that does not advance. *loaded_length, if given, follows the position after each tag that was
// accepted.
bool movie_definition_sub::read_tag_loop(stream* in, int end, bool stop_at_early_end, int* loaded_length)
{
    while (static_cast<unsigned>(in->get_position()) < static_cast<unsigned>(end) && !m_stop_loading)
    {
        const int start = in->get_position();
        if (in->get_bytes_left() < 2)
        {
            // Zeros read in place of a header would pass for an End tag.
            if (in->get_tag_end_position() - start >= 2)
            {
                // Room is declared but the input holds no more (reads past its end leave the
                // position beyond it).
                const int data_end = std::min(start, in->get_input_end());
                log_error("the movie's data ends at %d, before its declared end %d; loading stops\n", data_end, end);
                if (loaded_length)
                    *loaded_length = data_end;
            }
            else
                log_error("a tag header at %d does not fit before %d; loading stops\n", start,
                          in->get_tag_end_position());
            return false;
        }
        // Type 1 is ShowFrame. It has no loader and only advances the frame counter, so the tags
        // after it belong to the next frame.
        const int type = in->open_tag();
        if (type == 1)
            ++m_loading_frame;
        else
        {
            loader_function loader = nullptr;
            if (get_tag_loader(type, &loader))
                loader(in, type, this);
            else
                log_msg("*** no tag loader for type %d\n", type);
        }
        // Loaders need not consume their whole tag, and unknown types consume nothing. Closing
        // brings the stream to the next header in both cases.
        in->close_tag();
        // Data that runs out is not an End tag, whatever the zeros read in its place say.
        if (in->input_ended())
        {
            // Closing the tag moved the position to the tag's declared end, which may lie past
            // the data: what was loaded ends where the input does.
            const int data_end = std::min(in->get_position(), in->get_input_end());
            log_error("the movie's data ends at %d, before its declared end %d; loading stops\n", data_end, end);
            if (loaded_length)
                *loaded_length = data_end;
            return false;
        }
        // This test comes before the length is updated, so an End tag found too early is not
        // counted as loaded.
        if (stop_at_early_end && type == 0 && in->get_position() != end)
        {
            log_msg("warning: hit stream-end tag, but not at the end of the file yet; stopping for safety\n");
            return false;
        }
        if (loaded_length)
            *loaded_length = in->get_position();
        // Without this check a tag that leaves the position where it was would be read again
        // forever.
        if (in->get_position() <= start)
        {
            log_error("a tag at %d makes no progress; loading stops\n", start);
            return false;
        }
    }
    return true;
}

// The label is stored with the player because the table of named frames keeps only a pointer to
// it. Returns null, after logging, when there is no name, no player or no such frame.
const zu_stringi* movie_definition_sub::intern_frame_name(const char* name) const
{
    player* owner = get_player();
    if (!name || !owner)
    {
        log_error("add_frame_name: no player to keep the label '%s'\n", name ? name : "");
        return nullptr;
    }
    // Labels follow the same frame range as tags in append_to_frame().
    if (m_loading_frame < 0 || m_loading_frame >= m_frame_count)
    {
        log_error("add_frame_name(%d, '%s') -- past the last frame; dropped\n", m_loading_frame, name);
        return nullptr;
    }
    return static_cast<const zu_stringi*>(owner->get_const_string(zu_string(name)));
}

// movie_def_impl

movie_def_impl::movie_def_impl(player* owner, create_bitmaps_flag create_bitmaps,
                               create_font_shapes_flag create_font_shapes)
    : movie_definition_sub(owner),
      m_create_bitmaps(create_bitmaps),
      m_create_font_shapes(create_font_shapes),
      m_frame_rate(30.0f),
      m_version(0),
      m_loaded_length(0),
      m_jpeg_input(nullptr),
      m_str(nullptr),
      m_end_position(0),
      m_zlib_in(nullptr),
      m_origin_in(nullptr),
      m_has_init_actions(false),
      m_number(0),
      m_debug_id{}
{
    // Without a player context the number stays 0.
    if (owner && owner->get_context())
        m_number = owner->get_context()->take_definition_number();
}

// Loading is stopped and its streams are freed first, then the tags, which the lists own by plain
// pointer. The dictionaries hold counted references and are simply cleared.
movie_def_impl::~movie_def_impl()
{
    m_stop_loading = true;
    end_loading();
    destroy_tags(m_playlist);
    destroy_tags(m_init_action_list);
    m_frame_labels.clear();
    m_scenes.clear();
    m_symbol_classes.clear();
    // The methods hold the block they belong to, so clearing m_abc alone would not free it.
    if (m_abc)
        m_abc->release_methods();
    m_abc = nullptr;
    m_cached_root = nullptr;
    m_bitmap_list.release_buffer();
    m_imports.release_buffer();
    m_exports.clear();
    m_named_frames.clear();
    m_sound_samples.clear();
    m_bitmap_characters.clear();
    m_fonts.clear();
    m_characters.clear();
}

// Takes ownership of the source: whichever way a non-null source leaves this function,
// end_loading() has closed and deleted it, so the caller must not use it afterwards. The whole
// movie is loaded before this returns.
void movie_def_impl::read(zu_file* source)
{
    if (!source)
        return;
    m_origin_in = source;
    const int start = source->get_position();
    std::uint8_t header[8] = {};
    const int got = source->read_bytes(header, 8);
    // The three letters are put together with the first in the low byte, so "FWS" reads as
    // 0x535746 and "CWS" as 0x535743.
    const std::uint32_t signature = header[0] | (header[1] << 8) | (header[2] << 16);
    const std::uint32_t file_length = static_cast<std::uint32_t>(header[4]) | (static_cast<std::uint32_t>(header[5]) << 8) |
                                      (static_cast<std::uint32_t>(header[6]) << 16) |
                                      (static_cast<std::uint32_t>(header[7]) << 24);
    const bool compressed = signature == 0x535743; // "CWS"
    // The header's version byte is kept even for a file refused below, so that it can be told.
    m_version = header[3];
    if (got < 8 || (signature != 0x535746 && !compressed))
    {
        log_error("reel::movie_def_impl::read() -- file does not start with a SWF header!\n");
        end_loading();
        return;
    }
    // Positions are 32-bit: a declared length beyond them is cut there.
    std::int64_t end = compressed ? static_cast<std::int64_t>(file_length) - 8
                                  : static_cast<std::int64_t>(start) + file_length;
    if (end > INT_MAX)
        end = INT_MAX;
    // For a compressed movie this is a position in the inflated body, which starts after the 8
    // header bytes: a length of 1000 ends at 992. Otherwise it is a position in the source, so the
    // same length read from position 0 ends at 1000.
    m_end_position = static_cast<int>(end);

    // What the source really holds bounds what loaders are told is left, so that a header or a
    // tag that claims more cannot have them size buffers for bytes that never come. A compressed
    // body is at most 1032 times its compressed bytes (zlib's largest expansion), plus a little.
    std::int64_t input_end = INT_MAX;
    // The size is measured by going to the end and back. If the end cannot be reached, input_end
    // stays at INT_MAX and sets no tighter bound. For example, 100 compressed bytes allow 100 *
    // 1032 + 1024 = 104224, while 500 plain bytes after position 8 end at 508.
    const int body_at = source->get_position();
    if (body_at >= 0 && source->go_to_end() == 0)
    {
        const std::int64_t held = static_cast<std::int64_t>(source->get_position()) - body_at;
        if (source->set_position(body_at) != 0)
        {
            log_error("reel::movie_def_impl::read() -- cannot return to the start of the movie\n");
            end_loading();
            return;
        }
        if (held >= 0)
            input_end = compressed ? held * 1032 + 1024 : body_at + held;
    }
    // From here on the body is read through one interface, whether it is inflated on the way or
    // only buffered.
    m_zlib_in = compressed ? zlib_adapter::make_inflater(source) : get_buffered_file(source);
    if (!m_zlib_in)
    {
        end_loading();
        return;
    }
    m_str = new (swf::MEMHINT_DEFAULT) stream(m_zlib_in, compressed);
    if (!m_str)
    {
        end_loading();
        return;
    }
    // Both bounds have to be in place before the first read, which is the frame size just below.
    m_str->set_limit(m_end_position);
    m_str->set_input_end(static_cast<int>(input_end < INT_MAX ? input_end : INT_MAX));
    m_frame_size.read(m_str);
    // The rate is 8.8 fixed point: 0x1800 is 6144, and 6144 / 256 gives 24 frames a second.
    m_frame_rate = m_str->read_u16() / 256.0f;
    // A declared count of 0 becomes 1. Otherwise append_to_frame() would find every frame out of
    // range and drop all tags.
    m_frame_count = m_str->read_u16();
    if (m_frame_count == 0)
        m_frame_count = 1;
    read_tags();
    // A tag skipped by seeking past the end of a file on disk leaves the position there (the seek
    // succeeds): what was loaded stops where the file does.
    if (m_loaded_length > input_end)
        m_loaded_length = static_cast<int>(input_end);
}

// The streams are released as soon as the loop ends, for whatever reason. A second call finds no
// stream and reads nothing.
void movie_def_impl::read_tags()
{
    if (m_str)
        read_tag_loop(m_str, m_end_position, true, &m_loaded_length);
    end_loading();
}

// Every pointer is nulled once its object is freed, because this runs again from the destructor
// after a normal load.
void movie_def_impl::end_loading()
{
    delete m_jpeg_input;
    m_jpeg_input = nullptr;
    delete_internal(m_zlib_in);
    m_zlib_in = nullptr;
    delete_internal(m_str);
    m_str = nullptr;
    if (m_origin_in)
    {
        m_origin_in->close();
        delete_internal(m_origin_in);
        m_origin_in = nullptr;
    }
}

// Frame sizes are in twips, 20 to a pixel, and a partial pixel counts as a whole one: 11001 twips
// are 550.05 pixels, so 551.
float movie_def_impl::get_width_pixels() const
{
    return std::ceil((m_frame_size.m_x_max - m_frame_size.m_x_min) / 20.0f);
}

float movie_def_impl::get_height_pixels() const
{
    return std::ceil((m_frame_size.m_y_max - m_frame_size.m_y_min) / 20.0f);
}

// Calls the visitor once for each source, in the order of first import, however many symbols come
// from it. The search through earlier urls is linear.
void movie_def_impl::visit_imported_movies(import_visitor* visitor)
{
    if (!visitor)
        return;
    array<zu_stringi> visited;
    for (int i = 0; i < m_imports.size(); ++i)
    {
        const zu_stringi url(m_imports[i].m_source_url);
        bool seen = false;
        for (int j = 0; j < visited.size() && !seen; ++j)
            seen = visited[j] == url;
        if (seen)
            continue;
        visited.push_back(url);
        visitor->visit(url.c_str());
    }
}

// The index is the order in which bitmap infos were added, not a character id. Outside the list
// the answer is null.
bitmap_info* movie_def_impl::get_bitmap_info(int i) const
{
    return i >= 0 && i < m_bitmap_list.size() ? m_bitmap_list[i].get_ptr() : nullptr;
}

// Never returns null: a frame without tags, or one out of range, gets the shared empty list.
const array<execute_tag*>* movie_def_impl::get_playlist(int frame) const
{
    return frame >= 0 && frame < m_playlist.size() ? &m_playlist[frame] : &no_tags();
}

const array<execute_tag*>* movie_def_impl::get_init_actions(int frame) const
{
    return frame >= 0 && frame < m_init_action_list.size() ? &m_init_action_list[frame] : &no_tags();
}

// The result is borrowed. The local smart pointer lets go on return, and the reference in the
// table is what keeps the character alive, so a caller that outlives this definition needs its
// own. The other lookups by id work the same way.
character_def* movie_def_impl::get_exported_resource(const zu_string& name) const
{
    smart_ptr<character_def> def;
    return m_exports.get(zu_stringi(name), &def) ? def.get_ptr() : nullptr;
}

character_def* movie_def_impl::get_character_def(int id) const
{
    smart_ptr<character_def> def;
    return m_characters.get(id, &def) ? def.get_ptr() : nullptr;
}

// *frame is written only when the label is found. It holds the 0-based frame that was loading when
// the label was read.
bool movie_def_impl::get_labeled_frame(const zu_stringi& label, int* frame) const
{
    int found = 0;
    if (!m_named_frames.get(stringi_pointer(&label), &found))
        return false;
    if (frame)
        *frame = found;
    return true;
}

// Adding the block already held keeps its methods and only updates the name.
void movie_def_impl::add_abc(zu_string& name, abc_def* block)
{
    // The methods of a block hold it: the list goes with the movie's hold on the block.
    if (m_abc && m_abc.get_ptr() != block)
        m_abc->release_methods();
    m_abc = block;
    m_abc_name = name;
}

// The dictionaries and the named frames add without replacing: an id or label that comes again
// gets a second entry beside the first, which stays alive with the definition. A lookup finds
// the later entry until the table grows; after that the order in which the rebuild re-adds the
// entries decides. Copies of one key sit in one run of slots; the table finds the free slot
// after such a run in a few steps, so a movie that repeats an id without end still loads in
// time in proportion to its tags.
void movie_def_impl::add_character(int id, character_def* def)
{
    if (def)
        m_characters.add(id, def);
}

void movie_def_impl::add_font(int id, font* f)
{
    if (f)
        m_fonts.add(id, f);
}

font* movie_def_impl::get_font(int id) const
{
    smart_ptr<font> f;
    return m_fonts.get(id, &f) ? f.get_ptr() : nullptr;
}

void movie_def_impl::add_execute_tag(execute_tag* tag) { append_to_frame(m_playlist, tag); }

// The flag is set under the same range test that append_to_frame() applies, so a tag about to be
// dropped does not make the movie claim init actions.
void movie_def_impl::add_init_action(int sprite_id, execute_tag* tag)
{
    (void)sprite_id;
    if (tag && m_loading_frame >= 0 && m_loading_frame < m_frame_count)
        m_has_init_actions = true;
    append_to_frame(m_init_action_list, tag);
}

// Nothing is recorded when the label could not be interned, which has been logged by then.
void movie_def_impl::add_frame_name(const char* name)
{
    const zu_stringi* label = intern_frame_name(name);
    if (label)
        m_named_frames.add(stringi_pointer(label), m_loading_frame);
}

// The definition owns the loader. The comparison keeps it from deleting a loader that is set a
// second time, and end_loading() deletes the last one.
void movie_def_impl::set_jpeg_loader(jpeg::input* loader)
{
    if (m_jpeg_input != loader)
        delete m_jpeg_input;
    m_jpeg_input = loader;
}

bitmap_character_def* movie_def_impl::get_bitmap_character(int id) const
{
    smart_ptr<bitmap_character_def> def;
    return m_bitmap_characters.get(id, &def) ? def.get_ptr() : nullptr;
}

void movie_def_impl::add_bitmap_character(int id, bitmap_character_def* def)
{
    if (!def)
        return;
    // A bitmap is entered twice: by id for the loaders that refer to it, and through its info in
    // the list that get_bitmap_info() indexes.
    m_bitmap_characters.add(id, def);
    add_bitmap_info(def->get_bitmap_info());
}

sound_sample* movie_def_impl::get_sound_sample(int id) const
{
    smart_ptr<sound_sample> sample;
    return m_sound_samples.get(id, &sample) ? sample.get_ptr() : nullptr;
}

void movie_def_impl::add_sound_sample(int id, sound_sample* sample)
{
    if (sample)
        m_sound_samples.add(id, sample);
}

void movie_def_impl::export_resource(const zu_string& name, character_def* def)
{
    m_exports.set(zu_stringi(name), def);
}

void movie_def_impl::add_import(const zu_string& source_url, int id, const zu_string& symbol)
{
    import_info info;
    info.m_source_url = source_url;
    info.m_character_id = id;
    info.m_symbol = symbol;
    m_imports.push_back(info);
}

void movie_def_impl::add_bitmap_info(bitmap_info* info)
{
    if (info)
        m_bitmap_list.push_back(info);
}

bool movie_def_impl::in_import_table(int id) const
{
    for (int i = 0; i < m_imports.size(); ++i)
        if (m_imports[i].m_character_id == id)
            return true;
    return false;
}

// The caller must supply as many bytes as m_debug_id holds. A null id leaves the present value,
// which starts as zeros.
void movie_def_impl::set_debug_id(const std::uint8_t* id)
{
    if (id)
        std::memcpy(m_debug_id, id, sizeof(m_debug_id));
}

// Lists the fonts whose owning movie is this one, in ascending id order; fonts brought in from
// another movie are passed over. The list is emptied first and receives borrowed pointers.
void movie_def_impl::get_owned_fonts(array<font*>* out) const
{
    if (!out)
        return;
    out->clear();
    array<int> ids;
    for (const auto& e : m_fonts)
    {
        if (!e.second || e.second->get_owning_movie() != this)
            continue;
        // Insertion by ascending id; equal ids keep the table's order.
        int at = ids.size();
        // With ids 5 and 9 present and 7 arriving, at moves from 2 to 1, the 9 shifts up to slot 2
        // and the 7 goes into slot 1. ids and *out shift together, so that they keep matching.
        while (at > 0 && ids[at - 1] > e.first)
            --at;
        ids.push_back(0);
        out->push_back(nullptr);
        for (int i = ids.size() - 1; i > at; --i)
        {
            ids[i] = ids[i - 1];
            (*out)[i] = (*out)[i - 1];
        }
        ids[at] = e.first;
        (*out)[at] = e.second.get_ptr();
    }
}

// The layout is a 4-byte header ending in the version, then for each character its 16-bit id and
// its own data, and last 0xFFFF as the end mark. No lengths are written, so input_cached_data()
// depends on each character reading back exactly what it wrote. Any change to that data calls for
// a new version number here and in the reader.
void movie_def_impl::output_cached_data(zu_file* out, const cache_options& options)
{
    if (!out)
        return;
    const std::uint8_t header[4] = {'g', 's', 'c', 6};
    out->write_bytes(header, 4);
    for (const auto& e : m_characters)
    {
        write_u16(out, e.first);
        if (e.second)
            e.second->output_cached_data(out, options);
    }
    write_u16(out, 0xFFFF);
}

// Has to run after the characters are loaded, as each record is handed to the character with its
// id. A failure part way ends the reading, but characters already served keep their cached data.
void movie_def_impl::input_cached_data(zu_file* in)
{
    if (!in)
        return;
    std::uint8_t header[4] = {};
    in->read_bytes(header, 4);
    if (header[0] != 'g' || header[1] != 's' || header[2] != 'c')
    {
        log_error("cache file does not have the correct format; skipping\n");
        return;
    }
    if (header[3] != 6)
    {
        log_error("cached data is version %d, but we require version %d; skipping\n", header[3], 6);
        return;
    }
    for (;;)
    {
        std::uint8_t bytes[2] = {};
        const int got = in->read_bytes(bytes, 2);
        // The error state is tested before the byte count, so that a failed read is not reported
        // as a file that ended too soon.
        if (in->get_error() != ZU_FILE_NO_ERROR)
        {
            log_error("error reading cache file (characters); skipping\n");
            return;
        }
        if (got < 2)
        {
            log_error("unexpected eof reading cache file (characters); skipping\n");
            return;
        }
        // The signed 16-bit cast turns the end mark FF FF into -1.
        const int id = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
        if (id == -1)
            return;
        // With no length in the record, the data of an unknown id cannot be skipped, so everything
        // after it is given up.
        character_def* def = get_character_def(id);
        if (!def)
        {
            log_error("sync error in cache file (reading characters)!  Skipping rest of cache data.\n");
            return;
        }
        def->input_cached_data(in);
    }
}

// Finds the class bound to the character, puts that class's traits on the instance as members and
// returns the constructor. Returns null if the id has no bound class or the movie has no block.
as_function* movie_def_impl::instanciate_class(character* instance) const
{
    const int id = instance ? instance->get_id() : -1;
    zu_string class_name;
    // A missing instance or an id of -1 uses key 0, the entry that SWF reserves for the main class
    // of the movie.
    const int key = id == -1 ? 0 : id;
    if (!m_symbol_classes.get(key, &class_name) || !m_abc)
        return nullptr;
    // The instance record at the character's id holds its class: a key past the block's
    // instance table has none.
    if (key < 0 || key >= m_abc->m_instance.size())
        return nullptr;
    // The traits of that record become the character's members.
    const instance_info* ii = m_abc->m_instance[key].get_ptr();
    if (ii && instance)
    {
        for (int i = 0; i < ii->m_trait.size(); ++i)
        {
            const traits_info* t = ii->m_trait[i].get_ptr();
            if (!t)
                continue;
            as_value v;
            // Slots and constants start as the number 0. Methods, getters and setters become the
            // function object from the block, or undefined when the block gives none.
            switch (t->m_kind)
            {
            case traits_info::SLOT:
            case traits_info::CONST:
                v.set_double(0);
                break;
            case traits_info::METHOD:
            case traits_info::GETTER:
            case traits_info::SETTER:
                v.set_as_object(m_abc->get_method(t->m_index2));
                if (!v.to_object())
                    v.set_undefined();
                break;
            default:
                break;
            }
            instance->set_member(zu_stringi(m_abc->get_multiname_name(t->m_name)), v);
        }
    }
    return m_abc->get_class_constructor(class_name);
}

} // namespace reel

namespace reel {

// With root caching on, the first root is kept and returned to every later caller until
// release_cached_root() or the destructor lets it go. With caching off, each call builds a new
// one.
root* movie_def_impl::create_root()
{
    if (get_root_caching() && m_cached_root)
        return m_cached_root.get_ptr();
    player* owner = get_player();
    root* r = new (swf::MEMHINT_DEFAULT) root(owner, this);
    if (r && get_root_caching())
        m_cached_root = r;
    // Without a player there is nothing to create a sprite with, so the root is returned with no
    // movie set. create_instance() checks for that before it runs a frame.
    if (!r || !owner)
        return r;
    sprite_instance* movie = owner->create_sprite_instance(this, r, nullptr, -1);
    if (movie)
    {
        // The version member and the script heap's root are set before the root receives its
        // movie, and so before create_instance() runs any tags.
        movie->set_member(zu_stringi("$version"), as_value(*owner->get_const_string(zu_string(get_reel_version()))));
        if (script_heap* heap = get_script_heap(owner))
            heap->set_root_movie(movie);
    }
    r->set_root_movie(movie);
    return r;
}

void movie_def_impl::release_cached_root() { m_cached_root = nullptr; }

// create_root() runs no tags itself. The first frame is executed here, once the root has its
// movie.
root* movie_def_impl::create_instance()
{
    root* r = create_root();
    if (r && r->get_root_movie())
        r->get_root_movie()->execute_frame_tags(0, false);
    return r;
}

} // namespace reel
