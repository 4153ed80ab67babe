/*
 * Parses the button tags into a definition and drives the instances placed from it. The
 * definition's read runs once per tag: type 17 fills four sounds, while the other types append
 * records and action lists. An instance builds one character slot per record, in record order, so
 * index i means the same record in both arrays. on_event stores the new mouse state, which is_live
 * turns into the choice of records that are advanced, drawn and measured. The matching action
 * lists then run in the parent, which may change or remove the button while its own code is still
 * running.
 */
#include "src/libs/reel/src/button.h"

#include <cfloat>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// The player's key codes of the SWF key numbers 0 to 31 (0 never matches).
const int* swf_key_codes()
{
    // Static storage starts at zero, so a key number missing from the list below, such as 7, reads
    // as 0 and run_actions treats it as no match.
    static int table[32];
    static bool built = false;
    if (!built)
    {
        const struct
        {
            int swf, code;
        } keys[] = {{1, 37}, {2, 39}, {3, 36}, {4, 35}, {5, 45}, {6, 46}, {8, 8},
                    {13, 13}, {14, 38}, {15, 40}, {16, 34}, {17, 33}, {18, 9}};
        for (const auto& k : keys)
            table[k.swf] = k.code;
        built = true;
    }
    return table;
}

} // namespace

// Reads one record. The flag byte 0x0B, for example, marks a record used for hit testing, over and
// up, but not down.
bool button_record::read(stream* in, int tag_type, movie_definition_sub* m)
{
    (void)m;
    const int flags = in->read_u8();
    // The end marker is this single byte, so the stream is left right after it, where the data
    // behind the list begins.
    if (flags == 0)
        return false;
    m_has_blend_mode = (flags & 0x20) != 0;
    m_has_filter_list = (flags & 0x10) != 0;
    m_hit_test = (flags & 0x08) != 0;
    m_down = (flags & 0x04) != 0;
    m_over = (flags & 0x02) != 0;
    m_up = (flags & 0x01) != 0;
    m_character_id = in->read_u16();
    m_layer = in->read_u16();
    m_matrix.read(in);
    // Other tag types carry none of these fields, so their records keep the default colour
    // transform, effect and blend mode. The order of the reads is the order in the stream: colour
    // transform, filters, blend mode.
    if (tag_type == 34)
    {
        m_cxform.read_rgba(in);
        if (m_has_filter_list)
            read_filter_list(in, m_effect);
        if (m_has_blend_mode)
            m_blend_mode = in->read_u8();
    }
    return true;
}

void button_action::read(stream* in, int tag_type)
{
    (void)tag_type;
    smart_ptr<action_buffer> buffer = new (swf::MEMHINT_DEFAULT) action_buffer();
    // Without a buffer nothing is read and the action list stays empty; the caller still stores
    // the entry with its condition.
    if (!buffer)
        return;
    buffer->read(in);
    m_actions.push_back(buffer);
}

button_character_definition::button_character_definition(player* owner) : character_def(owner) {}

button_character_definition::~button_character_definition()
{
    // The entries were built with placement new in raw memory, so they are destroyed one by one
    // before the block is freed with the size it was allocated with.
    if (m_sounds)
    {
        for (int i = 0; i < 4; ++i)
            m_sounds[i].~sound_entry();
        free_internal(m_sounds, sizeof(sound_entry) * 4);
    }
}

void button_character_definition::read(stream* in, int tag_type, movie_definition_sub* m)
{
    if (tag_type == 17)
    {
        // A later sound tag for the same button reuses the array and overwrites its entries.
        if (!m_sounds)
        {
            m_sounds = static_cast<sound_entry*>(malloc_internal(sizeof(sound_entry) * 4, swf::MEMHINT_DEFAULT));
            if (!m_sounds)
                return;
            for (int i = 0; i < 4; ++i)
                new (m_sounds + i) sound_entry();
        }
        for (int i = 0; i < 4; ++i)
        {
            sound_entry& e = m_sounds[i];
            e.m_sound_id = in->read_u16();
            // An id of 0 has no sound info behind it in the stream. An entry being read again may
            // keep its former sample, which is why on_event tests the id as well as the sample.
            if (e.m_sound_id == 0)
                continue;
            e.m_sample = m ? m->get_sound_sample(e.m_sound_id) : nullptr;
            // The info is read even when the sample is unknown, with -1 as the handler id, because
            // the next entry starts behind it.
            e.m_info.read(in, e.m_sample ? e.m_sample->get_handler_id() : -1);
        }
        return;
    }
    const int tag_end = in->get_tag_end_position();
    if (tag_type == 7)
    {
        for (;;)
        {
            button_record r;
            // The position is tested first, so a list without an end marker stops at the end of
            // the tag instead of reading into the next one.
            if (in->get_position() >= tag_end || !r.read(in, tag_type, m))
                break;
            m_records.push_back(r);
        }
        button_action a;
        // This tag type stores one action list and no condition. Giving it the condition of a
        // release over the button lets run_actions treat it like the others.
        a.m_condition = button_action::OVER_DOWN_TO_OVER_UP;
        a.read(in, tag_type);
        m_actions.push_back(a);
        return;
    }
    m_track_as_menu = in->read_u8() != 0;
    const int offset_at = in->get_position();
    // The offset counts from its own field, hence the position saved before reading it. With the
    // field at 100 and an offset of 40, the actions start at 140. Zero means there are none.
    const int action_offset = in->read_u16();
    for (;;)
    {
        button_record r;
        if (in->get_position() >= tag_end || !r.read(in, tag_type, m))
            break;
        m_records.push_back(r);
    }
    if (action_offset == 0)
        return;
    in->set_position(offset_at + action_offset);
    while (in->get_position() < tag_end)
    {
        const int record_at = in->get_position();
        // The size counts from the start of the record, including this field: a record at 140 with
        // size 30 is followed by one at 170. A size of 0 marks the last record, which is still
        // read and stored before the loop ends.
        const int size = in->read_u16();
        button_action a;
        a.m_condition = in->read_u16();
        a.read(in, tag_type);
        m_actions.push_back(a);
        if (size == 0)
            break;
        // Each record starts after the one before, so the walk ends.
        in->set_position(record_at + size);
    }
}

character* button_character_definition::create_character_instance(character* parent, int id)
{
    player* owner = get_player();
    // A button among its own records would build itself without end.
    if (!owner || !owner->may_create_below(parent))
        return nullptr;
    return new (swf::MEMHINT_DEFAULT) button_character_instance(owner, this, parent, id);
}

button_character_instance::button_character_instance(player* owner, button_character_definition* def,
                                                     character* parent, int id)
    : character(owner, parent, id, 1), m_def(def)
{
    movie_definition* movie = parent ? parent->get_movie_definition() : nullptr;
    array<button_record>& records = def->get_records();
    for (int i = 0; i < records.size(); ++i)
    {
        button_record& r = records[i];
        // The result is written into the shared definition, so later instances find it there while
        // the character definition lives. The is(9) test must come before the static_cast, which
        // checks nothing itself.
        if (!r.m_character_def && movie && movie->is(9))
            r.m_character_def = static_cast<movie_definition_sub*>(movie)->get_character_def(r.m_character_id);
        smart_ptr<character> ch;
        if (r.m_character_def)
            ch = r.m_character_def->create_character_instance(this, id);
        if (ch)
        {
            ch->set_matrix(r.m_matrix);
            ch->set_cxform(r.m_cxform);
        }
        // An empty pointer is stored too. Skipping it would shift the later characters against
        // their records, and is_live would then be asked about the wrong ones.
        m_record_characters.push_back(ch);
    }
}

button_character_instance::~button_character_instance() {}

// A record may be live in several states: with over and up set it stays through roll over and
// disappears on press.
bool button_character_instance::is_live(const button_record& r) const
{
    switch (m_mouse_state)
    {
    case DOWN:
        return r.m_down;
    case OVER:
        return r.m_over;
    default:
        return r.m_up;
    }
}

// Works in two modes: a key_code of 0 or more compares keys and ignores bits, while -1 compares
// the condition bits.
bool button_character_instance::run_actions(std::uint32_t bits, int key_code)
{
    character* parent = get_parent();
    if (!parent || !parent->is(2))
        return false;
    bool ran = false;
    const array<button_action>& actions = m_def->get_actions();
    for (int i = 0; i < actions.size(); ++i)
    {
        const button_action& a = actions[i];
        bool match = (a.m_condition & bits) != 0;
        if (key_code >= 0)
        {
            // Bits 9 to 15 hold the key number. A condition of 0x1C00 gives 14, which the table
            // turns into 38; 0x8200 gives 65, which is above 31 and is compared as it stands.
            // Number 0 means that the list waits for no key.
            const int k = static_cast<int>((a.m_condition >> 9) & 0x7F);
            match = k > 31 ? k == key_code : (k > 0 && swf_key_codes()[k] != 0 && swf_key_codes()[k] == key_code);
        }
        if (!match)
            continue;
        array<action_buffer*> list;
        for (int k = 0; k < a.m_actions.size(); ++k)
            list.push_back(a.m_actions[k].get_ptr());
        parent->do_actions(list);
        ran = true;
    }
    return ran;
}

bool button_character_instance::on_event(const event_id& id)
{
    // The actions may drop the last outside references to the button, its parent or its
    // definition. These three keep them alive until the call returns, since run_actions goes on
    // reading the definition's lists after each script.
    smart_ptr<button_character_instance> hold = this;
    smart_ptr<character> parent = get_parent();
    smart_ptr<button_character_definition> def = m_def;
    if (!parent)
        return false;
    // Key events leave before the table, so they change no mouse state and play no sound.
    if (id.m_id == event_id::KEY_PRESS)
        return run_actions(0, id.m_key_code);
    // Each row gives the state to enter, the index into the sounds (-1 for none) and the condition
    // bit. A press enters DOWN, plays sound 2 and runs the lists that have bit 0x04.
    const struct
    {
        int event;
        int state;
        int sound;
        std::uint32_t bit;
    } table[] = {
        {event_id::PRESS, DOWN, 2, button_action::OVER_UP_TO_OVER_DOWN},
        {event_id::RELEASE, OVER, 3, button_action::OVER_DOWN_TO_OVER_UP},
        {event_id::RELEASE_OUTSIDE, UP, -1, button_action::OUT_DOWN_TO_IDLE},
        {event_id::ROLL_OVER, OVER, 1, button_action::IDLE_TO_OVER_UP},
        {event_id::ROLL_OUT, UP, 0, button_action::OVER_UP_TO_IDLE},
        {event_id::DRAG_OVER, DOWN, -1, button_action::OUT_DOWN_TO_OVER_DOWN},
        {event_id::DRAG_OUT, OVER, -1, button_action::OVER_DOWN_TO_OUT_DOWN},
    };
    for (const auto& row : table)
    {
        if (row.event != id.m_id)
            continue;
        m_mouse_state = row.state;
        const button_character_definition::sound_entry* sounds = m_def->get_sounds();
        sound_handler* handler = get_sound_handler();
        // The array is null when no sound tag was read, and the handler may be missing too.
        // Neither stops the actions below from running.
        if (sounds && handler && row.sound >= 0 && sounds[row.sound].m_sound_id != 0 && sounds[row.sound].m_sample)
        {
            const button_character_definition::sound_entry& e = sounds[row.sound];
            if (e.m_info.is_stop())
                handler->stop_sample(e.m_sample->get_handler_id());
            else
                handler->start_sample(e.m_sample->get_handler_id(), e.m_info.get_loop_count());
        }
        return run_actions(row.bit, -1);
    }
    return false;
}

void button_character_instance::advance(float delta)
{
    do_mouse_drag();
    const array<button_record>& records = m_def->get_records();
    for (int i = 0; i < m_record_characters.size(); ++i)
    {
        // Records not shown keep their state; script marking waits for script objects.
        if (m_record_characters[i] && is_live(records[i]))
            m_record_characters[i]->advance(delta);
    }
    // The change flag stays set: the looks are not in a display list of their own, so only
    // this advance keeps an animated look playing (and a dragged button following).
}

character* button_character_instance::get_topmost_mouse_entity(float x, float y)
{
    if (!get_visible())
        return nullptr;
    matrix inverse;
    // The point comes in the parent's space. Undoing the button's matrix and then the record's
    // brings it into the space of the record's shape: with shifts of 200 and 100, an x of 350
    // becomes 150 and then 50.
    inverse.set_inverse(get_matrix());
    const point local = inverse.transform(point(x, y));
    const array<button_record>& records = m_def->get_records();
    for (int i = 0; i < records.size(); ++i)
    {
        const button_record& r = records[i];
        if (!r.m_hit_test || !r.m_character_def)
            continue;
        matrix record_inverse;
        record_inverse.set_inverse(r.m_matrix);
        const point p = record_inverse.transform(local);
        // The definition is tested, not the instance, so a hit area counts even when its record is
        // not shown in the current state. The button answers for its records and returns itself.
        if (r.m_character_def->point_test_local(p.m_x, p.m_y))
            return this;
    }
    return nullptr;
}

void button_character_instance::execute_frame_tags(int frame, bool state_only)
{
    // Unlike advance and display, this reaches the records that are not live as well.
    for (int i = 0; i < m_record_characters.size(); ++i)
        if (m_record_characters[i])
            m_record_characters[i]->execute_frame_tags(frame, state_only);
}

void button_character_instance::display()
{
    const array<button_record>& records = m_def->get_records();
    for (int i = 0; i < m_record_characters.size(); ++i)
        if (m_record_characters[i] && is_live(records[i]))
            m_record_characters[i]->display();
    if (has_display_callback())
        do_display_callback();
}

void button_character_instance::get_bound(rect* r)
{
    // With no records the caller's rectangle is left as it was.
    if (!r || m_record_characters.size() == 0)
        return;
    *r = rect(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
    const array<button_record>& records = m_def->get_records();
    for (int i = 0; i < m_record_characters.size(); ++i)
    {
        if (!m_record_characters[i] || !is_live(records[i]))
            continue;
        // Starts inside out, so a child that writes no bounds fails the test below and is skipped.
        // The negated comparisons also reject NaN. If no record counts, the caller gets an
        // inside-out rectangle, whose width and height come out as 0.
        rect child(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
        m_record_characters[i]->get_bound(&child);
        if (!(child.m_x_max >= child.m_x_min) || !(child.m_y_max >= child.m_y_min))
            continue;
        rect mapped;
        mapped.enclose_transformed_rect(get_matrix(), child);
        if (mapped.m_x_min < r->m_x_min)
            r->m_x_min = mapped.m_x_min;
        if (mapped.m_y_min < r->m_y_min)
            r->m_y_min = mapped.m_y_min;
        if (mapped.m_x_max > r->m_x_max)
            r->m_x_max = mapped.m_x_max;
        if (mapped.m_y_max > r->m_y_max)
            r->m_y_max = mapped.m_y_max;
    }
}

void button_character_instance::mark_references(int mark, object_list& pending)
{
    character::mark_references(mark, pending);
    for (int i = 0; i < m_record_characters.size(); ++i)
    {
        character* ch = m_record_characters[i].get_ptr();
        // Marking before queueing puts a character on the list once per collection, even when it
        // is reachable by several ways.
        if (ch && ch->get_alive_mark() != mark)
        {
            ch->set_alive_mark(mark);
            pending.push_back(ch);
        }
    }
}

void button_character_instance::clear_own_refs(as_object* target, object_list& pending)
{
    character::clear_own_refs(target, pending);
    for (int i = 0; i < m_record_characters.size(); ++i)
        if (m_record_characters[i])
            pending.push_back(m_record_characters[i].get_ptr());
}

bool button_character_instance::has_keypress_event()
{
    const array<button_action>& actions = m_def->get_actions();
    // The mask covers the same seven bits that run_actions shifts down as the key number.
    for (int i = 0; i < actions.size(); ++i)
        if ((actions[i].m_condition & 0xFE00) != 0)
            return true;
    return false;
}

} // namespace reel
