/*
 * Loads the tags that place, move, replace and remove characters or set the background colour, and
 * later runs them forwards or backwards on a character. The loader functions at the end build a
 * tag from the stream and hand it to the definition, which owns it from then on. While being read,
 * a placement picks up the last matrix and colour transform recorded at its depth in the
 * definition before it records its own, so tags have to be loaded in timeline order. Reverse
 * playback then uses those saved transforms, removes what was placed, or reruns an earlier tag
 * that the character finds.
 */
#include "src/libs/reel/src/place_object.h"

#include <new>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_s_function.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

const int s_part_alignment = 8;

// Rounds up to the next multiple of 8 and leaves exact multiples alone: 57 becomes 64, and 64
// stays 64. The parts that follow a place_object_2 in its block start at such offsets.
int align_part(int offset) { return (offset + s_part_alignment - 1) / s_part_alignment * s_part_alignment; }

// The event numbers of the clip-action flag bits 0 to 18.
const std::uint8_t s_event_of_bit[19] = {
    event_id::LOAD,       event_id::ENTER_FRAME,     event_id::UNLOAD,    event_id::MOUSE_MOVE, event_id::MOUSE_DOWN,
    event_id::MOUSE_UP,   event_id::KEY_DOWN,        event_id::KEY_UP,    event_id::DATA,       event_id::INITIALIZE,
    event_id::PRESS,      event_id::RELEASE,         event_id::RELEASE_OUTSIDE, event_id::ROLL_OVER,
    event_id::ROLL_OUT,   event_id::DRAG_OVER,       event_id::DRAG_OUT,  event_id::KEY_PRESS,  event_id::CONSTRUCT};

// The array holds raw pointers, so its own destructor would not delete the events. Called by
// whichever side owns them at the end: read when the block cannot be allocated, otherwise the
// tag's destructor.
void destroy_events(array<swf_event*>& events)
{
    for (int i = 0; i < events.size(); ++i)
        delete_internal(events[i]);
    events.release_buffer();
}

// Clip actions, bounded by the tag: a record whose code disagrees with its declared length ends
// the list, and so does the tag's end.
void read_clip_actions(player* owner, stream* in, int movie_version, array<swf_event*>& events)
{
    // From version 6 on the flag fields are 32 bits wide, before that 16, so older movies can
    // never reach bits 16 to 18. The two reads below skip a 16-bit field and the combined flags;
    // the flags of the individual records decide what is built.
    const bool wide = movie_version >= 6;
    in->read_u16();
    if (wide)
        in->read_u32();
    else
        in->read_u16();
    while (in->get_bytes_left() > 0)
    {
        in->align();
        const std::uint32_t flags = wide ? in->read_u32() : in->read_u16();
        // A record with zero flags is the normal end of the list.
        if (flags == 0)
            break;
        std::uint32_t event_length = in->read_u32();
        std::uint8_t key_code = 0;
        // Bit 17 is the key press event. Its key code byte is counted in the declared length but
        // is not part of the actions, so it is taken off before the comparison: a declared length
        // of 21 leaves 20 bytes of actions.
        if (flags & (1u << 17))
        {
            key_code = in->read_u8();
            --event_length;
        }
        smart_ptr<action_buffer> buffer = new (swf::MEMHINT_DEFAULT) action_buffer();
        if (!buffer)
            break;
        buffer->read(in);
        // After a mismatch the start of the next record is unknown, so reading stops here. Events
        // from earlier records stay in the list and still reach the tag.
        if (static_cast<std::uint32_t>(buffer->get_length()) != event_length)
        {
            log_error("swf_event::read(), event_length = %d, but read %d\n", static_cast<int>(event_length),
                      buffer->get_length());
            break;
        }
        // Unknown high bits are only logged; the known bits of the same record still produce their
        // events.
        if (flags >> 19)
            log_error("swf_event::read() -- unknown event type received, flags = 0x%x\n", flags);
        // One record may name several events. Flags of 0x3, for instance, give a LOAD and an
        // ENTER_FRAME event that share one action buffer through the smart pointer, each with its
        // own handler function.
        for (int bit = 0; bit < 19; ++bit)
        {
            if (!(flags & (1u << bit)))
                continue;
            swf_event* ev = new (swf::MEMHINT_DEFAULT) swf_event();
            if (!ev)
                continue;
            ev->m_event.m_id = s_event_of_bit[bit];
            ev->m_event.m_key_code = bit == 17 ? key_code : 0;
            ev->m_action_buffer = buffer;
            ev->m_code_length = buffer->get_length();
            smart_ptr<as_s_function> handler =
                new (swf::MEMHINT_DEFAULT) as_s_function(owner, *buffer, 0, array<with_stack_entry>());
            // If the handler could not be allocated, the event is still added, just without a
            // method.
            if (handler)
            {
                handler->m_length = buffer->get_length();
                ev->m_method.set_as_object(handler.get_ptr());
            }
            events.push_back(ev);
        }
    }
}

} // namespace

// Reads the whole tag into locals first, because the size of the block depends on which optional
// parts turn up. Returns null when that block cannot be allocated; otherwise the caller receives
// the tag and must pass it on or destroy it. With a null m the tag is still built, but no previous
// transforms are looked up or recorded.
place_object_2* place_object_2::read(player* owner, stream* in, int tag_type, int movie_version,
                                     movie_definition_sub* m)
{
    bool has_matrix = false, has_cxform = false, has_name = false, has_ratio = false, has_clip_depth = false;
    bool has_character = false, has_actions = false, has_filters = false, has_blend = false, move = false;
    matrix mat;
    cxform cx;
    zu_string name;
    effect fx;
    array<swf_event*> events;
    int depth = 0, character_id = 0, ratio = 0, clip_depth = 0;

    if (tag_type == 4)
    {
        // Type 4 has no flag byte: character, depth and matrix are always there, and the colour
        // transform only if the tag has bytes left. has_cxform is set either way, so a missing one
        // is stored as the default-constructed cx. Since move stays false, this type always
        // becomes a PLACE.
        character_id = in->read_u16();
        depth = in->read_u16();
        mat.read(in);
        has_matrix = true;
        has_cxform = true;
        if (in->get_position() < in->get_tag_end_position())
            cx.read_rgb(in);
    }
    else
    {
        // The flag bits come in the reverse order of some of the fields they announce, and the
        // fields have no markers of their own. The reads below must therefore keep their order, or
        // everything after the first misplaced one is misread.
        in->align();
        has_actions = in->read_bool();
        has_clip_depth = in->read_bool();
        has_name = in->read_bool();
        has_ratio = in->read_bool();
        has_cxform = in->read_bool();
        has_matrix = in->read_bool();
        has_character = in->read_bool();
        move = in->read_bool();
        bool has_image = false, has_class_name = false, has_cache = false;
        if (tag_type == 70)
        {
            in->read_uint(3);
            has_image = in->read_bool();
            has_class_name = in->read_bool();
            has_cache = in->read_bool();
            has_blend = in->read_bool();
            has_filters = in->read_bool();
        }
        depth = in->read_u16();
        // The class name and the cache byte are not used, but they must be read to stay in step.
        if (has_class_name || (has_image && has_character))
        {
            zu_string class_name;
            in->read_string(&class_name);
        }
        if (has_character)
            character_id = in->read_u16();
        if (has_matrix)
            mat.read(in);
        if (has_cxform)
            cx.read_rgba(in);
        if (has_ratio)
            ratio = in->read_u16();
        if (has_name)
            in->read_string(&name);
        if (has_clip_depth)
            clip_depth = in->read_u16();
        if (has_filters)
            read_filter_list(in, fx);
        if (has_blend)
            fx.blend_mode = in->read_u8();
        if (has_cache)
            in->read_u8();
        if (has_actions)
            read_clip_actions(owner, in, movie_version, events);
    }
    // Filters and blend mode share one effect part, so either of them is enough to store it.
    const bool has_effect = has_filters || has_blend;
    // The flag now follows what was really read: a tag that announced actions but yielded no event
    // gets no events part.
    has_actions = events.size() > 0;

    // Lays out one block: the object first, then each present part at the next aligned offset.
    // Offset 0 belongs to the object itself, so it can stand for an absent part. If the object
    // took 60 bytes and the matrix 24, the matrix would sit at 64 and the next part at 88.
    int size = align_part(static_cast<int>(sizeof(place_object_2)));
    const int matrix_at = has_matrix ? size : 0;
    size = has_matrix ? align_part(size + static_cast<int>(sizeof(matrix))) : size;
    const int cxform_at = has_cxform ? size : 0;
    size = has_cxform ? align_part(size + static_cast<int>(sizeof(cxform))) : size;
    const int name_at = has_name ? size : 0;
    size = has_name ? align_part(size + static_cast<int>(sizeof(zu_string))) : size;
    const int effect_at = has_effect ? size : 0;
    size = has_effect ? align_part(size + static_cast<int>(sizeof(effect))) : size;
    const int events_at = has_actions ? size : 0;
    size = has_actions ? align_part(size + static_cast<int>(sizeof(array<swf_event*>))) : size;
    // Adds up the worst case, all five parts present and each of the six pieces padded, so that
    // the casts of the offsets to bytes below cannot cut anything off. A new part has to be added
    // to this sum too.
    static_assert(sizeof(place_object_2) + sizeof(matrix) + sizeof(cxform) + sizeof(zu_string) + sizeof(effect) +
                          sizeof(array<swf_event*>) + 6 * s_part_alignment <=
                      255,
                  "part positions are bytes");

    void* block = malloc_internal(static_cast<std::size_t>(size));
    if (!block)
    {
        // No tag exists yet to own the events, so they are deleted here.
        destroy_events(events);
        return nullptr;
    }
    place_object_2* tag = new (block) place_object_2();
    char* base = static_cast<char*>(block);
    if (has_matrix)
        new (base + matrix_at) matrix(mat);
    if (has_cxform)
        new (base + cxform_at) cxform(cx);
    if (has_name)
        new (base + name_at) zu_string(name);
    if (has_effect)
        new (base + effect_at) effect(fx);
    // Copies the pointers only. The events now belong to the tag, and the local array goes away
    // without deleting them.
    if (has_actions)
        new (base + events_at) array<swf_event*>(events);
    tag->m_matrix_position = static_cast<std::uint8_t>(matrix_at);
    tag->m_cxform_position = static_cast<std::uint8_t>(cxform_at);
    tag->m_name_position = static_cast<std::uint8_t>(name_at);
    tag->m_effect_position = static_cast<std::uint8_t>(effect_at);
    tag->m_event_position = static_cast<std::uint8_t>(events_at);
    // Both flags together mean a replacement, move alone changes what is already at the depth, and
    // anything else places a new character.
    tag->m_place_type = static_cast<std::uint8_t>(has_character && move ? REPLACE : (move ? MOVE : PLACE));
    tag->m_ratio = static_cast<std::uint16_t>(ratio);
    tag->m_depth = static_cast<std::uint16_t>(depth);
    tag->m_character_id = static_cast<std::uint16_t>(character_id);
    tag->m_clip_depth = static_cast<std::uint16_t>(clip_depth);
    tag->m_tag_type = static_cast<std::uint16_t>(tag_type);

    if (m)
    {
        // The lookup has to come before the tag records its own transforms, or it would find
        // itself. If depth 3 was placed with matrix A and is now moved with matrix B, this tag
        // keeps A as the previous matrix. The pointers lead into the blocks of earlier tags;
        // nothing is copied.
        const cxform* previous_cxform = nullptr;
        const matrix* previous_matrix = nullptr;
        m->m_cxforms_by_depth.get(depth, &previous_cxform);
        m->m_matrices_by_depth.get(depth, &previous_matrix);
        tag->m_previous_cxform = previous_cxform;
        tag->m_previous_matrix = previous_matrix;
        if (has_cxform)
            m->m_cxforms_by_depth.set(depth, tag->get_cxform());
        if (has_matrix)
            m->m_matrices_by_depth.set(depth, tag->get_matrix());
    }
    return tag;
}

// Parts made with placement new are not destroyed along with the object, so the events, effect and
// name are ended by hand. The events themselves go first, then the array that lists them.
place_object_2::~place_object_2()
{
    if (array<swf_event*>* events = part<array<swf_event*>>(m_event_position))
    {
        destroy_events(*events);
        events->~array<swf_event*>();
    }
    if (effect* fx = part<effect>(m_effect_position))
        fx->~effect();
    if (zu_string* name = part<zu_string>(m_name_position))
        name->~zu_string();
}

void place_object_2::execute(character* m)
{
    if (!m)
        return;
    static const zu_string no_name;
    static const array<swf_event*> no_events;
    const zu_string& name = get_name() ? *get_name() : no_name;
    // Maps the stored 0 to 65535 onto 0.0 to 1.0.
    const float ratio = m_ratio / 65535.0f;
    switch (m_place_type)
    {
    case PLACE:
    {
        // The clip gets its own list of pointers; the events stay the tag's.
        const array<swf_event*> events = get_event_handlers() ? *get_event_handlers() : no_events;
        m->add_display_object(m_character_id, name, events, m_depth, m_tag_type != 4, get_cxform(), get_matrix(),
                              get_effect(), ratio, m_clip_depth);
        break;
    }
    case MOVE:
        m->move_display_object(m_depth, get_cxform(), get_matrix(), get_effect(), ratio, m_clip_depth);
        break;
    case REPLACE:
        m->replace_display_object(m_character_id, name, m_depth, get_cxform(), get_matrix(), get_effect(), ratio,
                                  m_clip_depth);
        break;
    }
}

// Undoes the tag when the timeline runs backwards. A PLACE is removed again, by character id for
// type 4 and with -1 for the others. A MOVE goes back to the transforms saved while loading, or to
// identity if there were none. A REPLACE does not know what it replaced, so the character looks up
// the earlier tag that filled this depth, and that tag is run again.
void place_object_2::execute_state_reverse(character* m, int frame)
{
    if (!m)
        return;
    switch (m_place_type)
    {
    case PLACE:
        m->remove_display_object(m_depth, m_tag_type == 4 ? m_character_id : -1);
        break;
    case MOVE:
        m->move_display_object(m_depth, m_previous_cxform ? m_previous_cxform : &cxform::identity,
                               m_previous_matrix ? m_previous_matrix : &matrix::identity, get_effect(),
                               m_ratio / 65535.0f, m_clip_depth);
        break;
    case REPLACE:
        if (execute_tag* previous = m->find_previous_replace_or_add_tag(frame, m_depth, -1))
            previous->execute_state(m);
        else
            log_error("reverse REPLACE can't find previous replace or add tag(%d, %d)\n", frame, m_depth);
        break;
    }
}

// Packs the depth into the high 16 bits and the character id into the low 16. Depth 3 with id 7
// gives 0x00030007 for type 4, while other types put 0xFFFF in place of the id and give
// 0x0003FFFF. A MOVE brings no character to the depth and answers -1.
int place_object_2::get_depth_id_of_replace_or_add_tag() const
{
    if (m_place_type == MOVE)
        return -1;
    const int id = m_tag_type == 4 ? m_character_id : 0xFFFF;
    return static_cast<int>((static_cast<std::uint32_t>(m_depth) << 16) | static_cast<std::uint32_t>(id));
}

void remove_object_2::read(stream* in, int tag_type)
{
    // Only type 5 carries a character id; for other types m_id keeps the value it was constructed
    // with.
    if (tag_type == 5)
        m_id = in->read_u16();
    m_depth = in->read_u16();
}

void remove_object_2::execute(character* m)
{
    if (m)
        m->remove_display_object(m_depth, m_id);
}

// The tag stores only depth and id, not what it removed, so the character is brought back by
// rerunning the earlier tag that put it there. If none is found, the display list is left as it is
// and the failure logged.
void remove_object_2::execute_state_reverse(character* m, int frame)
{
    if (!m)
        return;
    if (execute_tag* previous = m->find_previous_replace_or_add_tag(frame, m_depth, m_id))
        previous->execute_state(m);
    else
        log_error("reverse REMOVE can't find previous replace or add tag(%d, %d)\n", frame, m_depth);
}

void set_background_color::read(stream* in) { m_color.read_rgb(in); }

void set_background_color::execute(character* m)
{
    if (!m)
        return;
    // The tag supplies only red, green and blue; alpha is taken from the character at every run
    // and written into the tag's own colour. Adding 0.5 rounds to the nearest step, so an alpha of
    // 0.5 becomes 128, and the clamp keeps the result within a byte.
    m_color.m_a = static_cast<std::uint8_t>(static_cast<int>(fclamp(m->get_background_alpha(), 0.0f, 1.0f) * 255.0f + 0.5f));
    m->set_background_color(m_color);
}

void place_object_2_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    // Unlike read itself, the loader needs a non-null m, which supplies the player, the version
    // that sets the width of the clip-action flags, and the transforms by depth.
    place_object_2* tag = place_object_2::read(m->get_player(), in, tag_type, m->get_version(), m);
    if (tag)
        m->add_execute_tag(tag);
}

void remove_object_2_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    remove_object_2* tag = new (swf::MEMHINT_DEFAULT) remove_object_2();
    if (!tag)
        return;
    tag->read(in, tag_type);
    // Added only after reading, since the definition may destroy a tag it cannot keep; the pointer
    // must not be used after this call.
    m->add_execute_tag(tag);
}

void set_background_color_loader(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)tag_type;
    set_background_color* tag = new (swf::MEMHINT_DEFAULT) set_background_color();
    if (!tag)
        return;
    tag->read(in);
    m->add_execute_tag(tag);
}

} // namespace reel
