/*
 * Fills a timeline and answers for it: a list of tags for each frame, and a table from label to
 * frame. Reading takes the frame count and hands the rest of the tag body to the tag loop;
 * playback later fetches the lists by frame index. The lists own their tags, which are freed with
 * the definition. Objects meant for a dictionary are turned away by the add methods, which also
 * dispose of them so that a refused object doesn't leak.
 */
#include "src/libs/reel/src/sprite_definition.h"

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/execute_tag.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// Drops what a refused operation was given: a counted definition nobody else holds dies here.
template<class T>
void discard(T* object)
{
    // Raising the count from 0 to 1 and dropping it again goes through the normal release path. An
    // object that has a holder has a count above 0 and is left as it is.
    if (object && object->get_ref_count() == 0)
    {
        object->add_ref();
        object->drop_ref();
    }
}

const array<execute_tag*>& no_tags()
{
    // Static, so that get_playlist can hand out a pointer to it that stays valid after the call.
    static const array<execute_tag*> empty;
    return empty;
}

} // namespace

sprite_definition::sprite_definition(player* owner, movie_definition_sub* movie)
    : movie_definition_sub(owner), m_movie_def(movie)
{
    if (!movie)
    {
        // The one frame of an empty clip, holding one tag that does nothing.
        m_frame_count = 1;
        m_loading_frame = 1;
        m_playlist.resize(1);
        execute_tag* tag = new (swf::MEMHINT_DEFAULT) execute_tag();
        if (tag)
            m_playlist[0].push_back(tag);
    }
}

sprite_definition::~sprite_definition()
{
    m_stop_loading = true;
    for (int f = 0; f < m_playlist.size(); ++f)
    {
        // The tags were handed over as plain pointers, so they are deleted by hand before the list
        // that names them gives up its storage.
        for (int i = 0; i < m_playlist[f].size(); ++i)
            delete_internal(m_playlist[f][i]);
        m_playlist[f].release_buffer();
    }
    m_named_frames.clear();
    m_playlist.release_buffer();
}

character* sprite_definition::create_character_instance(character* parent, int id)
{
    player* owner = get_player();
    if (!owner)
        return nullptr;
    return owner->create_sprite_instance(this, parent ? parent->get_movie_root() : nullptr, parent, id);
}

void sprite_definition::read(stream* in)
{
    const int tag_end = in->get_tag_end_position();
    m_frame_count = in->read_u16();
    // Frame 0 must exist, since playback starts there. A stored count of 0 therefore becomes 1.
    if (m_frame_count == 0)
        m_frame_count = 1;
    read_tag_loop(in, tag_end, false, nullptr);
}

const array<execute_tag*>* sprite_definition::get_playlist(int frame) const
{
    // The result is not null, so a caller may loop over it directly. In a timeline of three lists,
    // frames -1 and 3 both give the shared empty list.
    return frame >= 0 && frame < m_playlist.size() ? &m_playlist[frame] : &no_tags();
}

bool sprite_definition::get_labeled_frame(const zu_stringi& label, int* frame) const
{
    int found = 0;
    // An unknown label leaves *frame untouched, so callers set their own default first. A null
    // frame asks just whether the label exists.
    if (!m_named_frames.get(stringi_pointer(&label), &found))
        return false;
    if (frame)
        *frame = found;
    return true;
}

void sprite_definition::add_abc(zu_string& name, abc_def* block)
{
    (void)name;
    // Its methods hold the block: let go of them first, or neither would ever be freed.
    if (block)
        block->release_methods();
    discard(block);
}

void sprite_definition::add_character(int id, character_def* def)
{
    (void)id;
    log_error("add_character tag appears in sprite tags!\n");
    discard(def);
}

void sprite_definition::add_font(int id, font* f)
{
    (void)id;
    log_error("add_font tag appears in sprite tags!\n");
    discard(f);
}

void sprite_definition::add_init_action(int sprite_id, execute_tag* tag)
{
    (void)sprite_id;
    log_error("sprite_definition::add_init_action called!  Ignored.\n");
    // Init-action tags are owned outright, like those in the playlist, so this one is deleted
    // rather than passed to discard.
    delete_internal(tag);
}

void sprite_definition::add_frame_name(const char* name)
{
    // The table's keys are pointers to strings, so the text has to outlast this call. The interned
    // copy does; without one, no label is recorded.
    const zu_stringi* label = intern_frame_name(name);
    if (!label)
        return;
    int previous = 0;
    if (m_named_frames.get(stringi_pointer(label), &previous))
        log_error("add_frame_name(%d, '%s') -- frame name already assigned to frame %d; overriding\n",
                  m_loading_frame, name, previous);
    // The label names the frame being loaded now. If it was given to frame 2 before and turns up
    // again in frame 7, it leads to 7 from here on.
    m_named_frames.set(stringi_pointer(label), m_loading_frame);
}

void sprite_definition::set_jpeg_loader(jpeg::input* loader)
{
    // A sprite keeps no JPEG tables: what it is given goes.
    delete loader;
}

void sprite_definition::add_bitmap_character(int id, bitmap_character_def* def)
{
    (void)id;
    log_error("add_bc appears in sprite tags!\n");
    discard(def);
}

void sprite_definition::add_sound_sample(int id, sound_sample* sample)
{
    (void)id;
    log_error("add sam appears in sprite tags!\n");
    discard(sample);
}

void sprite_definition::export_resource(const zu_string& name, character_def* def)
{
    (void)name;
    (void)def;
    log_error("can't export from sprite\n");
}

} // namespace reel
