/*
 * Keeps a clip's children in an array sorted by depth, so a depth is found by shrinking steps
 * instead of a full scan. Placing, replacing and removing go through add_display_object() and
 * remove(), which also maintain the key listeners and a cache from name to child. The array holds
 * counted references but the cache bare pointers, so a name must leave the cache with its child.
 * Frame tags and events can change the same list while it is being worked on, so positions are
 * looked up again after them, and the per-frame walks use a snapshot on the player's stack.
 */
#include "src/libs/reel/src/display_list.h"

#include <cstdint>
#include <cstdio>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/listener.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/root.h"

namespace reel {

namespace {

// The comparison is exact, with no tolerance: one element that differs in its last bit makes the
// matrices differ, and so does a NaN, which is unequal even to itself.
bool same_matrix(const matrix& a, const matrix& b)
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.m_[r][c] != b.m_[r][c])
                return false;
    return true;
}

bool same_cxform(const cxform& a, const cxform& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            if (a.m_[r][c] != b.m_[r][c])
                return false;
    return true;
}

void fire(character* ch, int id)
{
    event_id ev;
    // The id is narrowed to eight bits, so it has to lie in 0 to 255 to arrive unchanged.
    ev.m_id = static_cast<std::uint8_t>(id);
    ch->on_event(ev);
}

} // namespace

int display_object_info::compare(const void* a, const void* b)
{
    const character* first = a ? static_cast<const display_object_info*>(a)->get_ptr() : nullptr;
    const character* second = b ? static_cast<const display_object_info*>(b)->get_ptr() : nullptr;
    // The cast wraps depths outside 0 to 65535: -1 counts as 65535 and sorts last, 65536 counts as
    // 0.
    const std::uint16_t da = first ? static_cast<std::uint16_t>(first->get_depth()) : 0;
    const std::uint16_t db = second ? static_cast<std::uint16_t>(second->get_depth()) : 0;
    return da < db ? -1 : (da > db ? 1 : 0);
}

display_list::~display_list()
{
    // The cache owns none of the children it points to, so it can go first; clearing the array
    // then drops the counted holds.
    if (m_name_cache)
        delete_internal(m_name_cache);
    m_characters.clear();
}

// Starts in the middle and moves by a step that halves down to 1, which relies on the array being
// sorted by depth. With depths 1, 3, 3, 7 the search starts at position 2: depth 3 backs up to 1,
// depth 5 moves to 3 and stops there because its left neighbour is lower, and depth 9 runs off the
// end and gives 4.
int display_list::find_display_index(int depth) const
{
    const int size = m_characters.size();
    if (size == 0)
        return 0;
    int position = size / 2;
    int step = size / 2;
    for (;;)
    {
        const int d = m_characters[position]->get_depth();
        // The step stays at least 1, so the search can still walk the last few places after the
        // halving is used up.
        step = step / 2 > 1 ? step / 2 : 1;
        if (d < depth)
        {
            if (position == size - 1)
                return size;
            position += step;
            if (position > size - 1)
                position = size - 1;
        }
        else if (d == depth)
        {
            // Children may share a depth, so a hit backs up to the first of its run.
            while (position > 0 && m_characters[position - 1]->get_depth() == depth)
                --position;
            return position;
        }
        else
        {
            if (position == 0 || m_characters[position - 1]->get_depth() < depth)
                return position;
            position -= step;
            if (position < 0)
                position = 0;
        }
    }
}

int display_list::get_display_index(int depth) const
{
    // A missing depth yields the place where it would be inserted, possibly the size itself, so
    // the range is checked before the entry is read.
    const int index = find_display_index(depth);
    return index < m_characters.size() && m_characters[index]->get_depth() == depth ? index : -1;
}

character* display_list::get_character_at_depth(int depth) const
{
    const int index = get_display_index(depth);
    return index >= 0 ? m_characters[index].get_ptr() : nullptr;
}

int display_list::get_character_by_ptr(const character* ch) const
{
    for (int i = 0; i < m_characters.size(); ++i)
        if (m_characters[i].get_ptr() == ch)
            return i;
    return -1;
}

character* display_list::get_character_by_name(const zu_string& name) const
{
    for (int i = 0; i < m_characters.size(); ++i)
        if (m_characters[i]->get_name() == name)
            return m_characters[i].get_ptr();
    return nullptr;
}

// Asks the cache alone and does not scan the list. Until the first named child creates the cache,
// the answer is null.
character* display_list::get_character_by_name_i(const zu_stringi& name) const
{
    character* found = nullptr;
    if (m_name_cache)
        m_name_cache->get(name, &found);
    return found;
}

int display_list::get_highest_depth() const
{
    // Starting from 16383 gives an empty list the result 16384, while a child at depth 20000 gives
    // 20001.
    int highest = 16383;
    for (int i = 0; i < m_characters.size(); ++i)
        if (m_characters[i]->get_depth() > highest)
            highest = m_characters[i]->get_depth();
    return highest + 1;
}

// Index must lie between 0 and the old size, which appends. Entries shift up from the end so that
// none is overwritten before it is copied: inserting at 1 into A, B, C passes through A, B, B, C
// before the new child lands in the second place.
void display_list::insert(int index, character* ch)
{
    m_characters.push_back(display_object_info());
    for (int i = m_characters.size() - 1; i > index; --i)
        m_characters[i] = m_characters[i - 1];
    m_characters[index].m_character = ch;
}

void display_list::add_display_object(character* ch, int depth, bool replace, const cxform* color_transform,
                                      const matrix* mat, const effect* fx, float ratio, int clip_depth)
{
    if (!ch)
        return;
    int index = find_display_index(depth);
    // Only the first child at the depth is removed; others sharing it stay.
    if (replace && index < m_characters.size() && m_characters[index]->get_depth() == depth)
        remove(index);
    ch->set_depth(depth);
    // This counted hold keeps the child alive to the end of the method, even if its own frame tags
    // take it off the list again.
    smart_ptr<character> hold = ch;
    ch->set_cxform_ref(color_transform);
    ch->set_matrix_ref(mat);
    ch->set_ratio(ratio);
    ch->set_clip_depth(clip_depth);
    ch->set_effect_ref(fx);
    // The position is searched again because remove() shortens the list and the events it fires
    // can change it further.
    index = find_display_index(depth);
    insert(index, ch);
    if (ch->get_name().length() > 0)
    {
        if (!m_name_cache)
            m_name_cache = new (swf::MEMHINT_DEFAULT) hash<zu_stringi, character*>();
        const zu_stringi key(ch->get_name().c_str());
        // A name already in the cache stays with the child that has it.
        if (m_name_cache && m_name_cache->find_index(key) < 0)
            m_name_cache->add(key, ch);
    }
    // The child is in the list and the cache before its frame tags run, so code they start can
    // already find it by depth or name.
    ch->execute_frame_tags(0, false);
    add_keypress_listener(ch);
}

void display_list::move_display_object(int depth, const cxform* color_transform, const matrix* mat,
                                       const effect* fx, float ratio, int clip_depth)
{
    (void)clip_depth;
    if (m_characters.size() == 0)
    {
        log_error("error: move_display_object() -- no objects on display list\n");
        return;
    }
    const int index = find_display_index(depth);
    // A depth above that of every child returns quietly here, whereas a gap below some higher
    // child is logged further down.
    if (index == m_characters.size())
        return;
    character* ch = m_characters[index].get_ptr();
    if (ch->get_depth() != depth)
    {
        log_error("error: move_display_object() -- no object at depth %d\n", depth);
        return;
    }
    if (!ch->get_accept_anim_moves())
        return;
    // A record is assigned only when its values differ, so a move that changes nothing leaves the
    // child's present transform, its own or a shared one, in place.
    if (color_transform && !same_cxform(*color_transform, ch->get_cxform()))
        ch->set_cxform_ref(color_transform);
    if (mat && !same_matrix(*mat, ch->get_matrix()))
        ch->set_matrix_ref(mat);
    // Effects are compared by address, not by content, unlike the two transforms.
    if (fx && fx != &ch->get_effect())
        ch->set_effect_ref(fx);
    ch->set_ratio(ratio);
}

void display_list::replace_display_object(character* ch, int depth, const cxform* color_transform,
                                          const matrix* mat, const effect* fx, float ratio, int clip_depth)
{
    const int index = get_display_index(depth);
    if (index < 0)
    {
        add_display_object(ch, depth, true, color_transform, mat, fx, ratio, clip_depth);
        return;
    }
    // With a child already at the depth, a null replacement leaves that child where it is.
    if (!ch)
        return;
    // Everything to be inherited is read before the add, which removes the old child and fires its
    // events. A record the old child owns would die with it and so is copied by value; one it
    // merely refers to is passed on by pointer and stays shared.
    smart_ptr<character> old = m_characters[index].m_character;
    const matrix old_matrix = old->get_matrix();
    const cxform old_cxform = old->get_cxform();
    const effect old_effect = old->get_effect();
    const bool own_matrix = old->owns_matrix();
    const bool own_cxform = old->owns_cxform();
    const bool own_effect = old->owns_effect();
    const matrix* old_matrix_ref = &old->get_matrix();
    const cxform* old_cxform_ref = &old->get_cxform();
    const effect* old_effect_ref = &old->get_effect();
    add_display_object(ch, depth, true, color_transform, mat, fx, ratio, clip_depth);
    // The old child may still live (held above); its records stay valid until the hold goes.
    if (!mat)
    {
        if (own_matrix)
            ch->set_matrix(old_matrix);
        else
            ch->set_matrix_ref(old_matrix_ref);
    }
    if (!color_transform)
    {
        if (own_cxform)
            ch->set_cxform(old_cxform);
        else
            ch->set_cxform_ref(old_cxform_ref);
    }
    if (!fx)
    {
        if (own_effect)
            ch->set_effect(old_effect);
        else
            ch->set_effect_ref(old_effect_ref);
    }
}

void display_list::remove_display_object(int depth, int id)
{
    if (m_characters.size() == 0)
        return;
    int index = find_display_index(depth);
    if (index == m_characters.size() || m_characters[index]->get_depth() != depth)
        return;
    if (id != -1)
    {
        // Walks the run of children at this depth. With ids 9, 4, 7 at one depth and id 7 wanted,
        // the index moves on by two; leaving the run means that the id is not there.
        while (index < m_characters.size() && m_characters[index]->get_depth() == depth &&
               m_characters[index]->get_id() != id)
            ++index;
        if (index == m_characters.size() || m_characters[index]->get_depth() != depth)
        {
            log_error("remove_display_object: no character at depth %d with id %d\n", depth, id);
            return;
        }
    }
    remove(index);
}

void display_list::remove_display_object(character* ch)
{
    const int index = get_character_by_ptr(ch);
    if (index >= 0)
        remove(index);
}

void display_list::forget_name(character* ch, const zu_string& name)
{
    if (!m_name_cache || name.length() == 0)
        return;
    const zu_stringi key(name.c_str());
    character* cached = nullptr;
    // If the cache leads to another child of the same name, that entry is right as it stands and
    // ch has nothing to give up.
    if (!m_name_cache->get(key, &cached) || cached != ch)
        return;
    m_name_cache->remove(key);
    // A renamed child gives up its old name: another child of that name takes it over.
    for (int i = 0; i < m_characters.size(); ++i)
    {
        character* other = m_characters[i].get_ptr();
        if (other != ch && zu_stringi(other->get_name().c_str()) == key)
        {
            m_name_cache->add(key, other);
            return;
        }
    }
}

void display_list::remove(int index)
{
    if (index < 0 || index >= m_characters.size())
        return;
    // The local hold keeps the child usable through the events and after its list entry is gone.
    smart_ptr<character> ch = m_characters[index].m_character;
    ch->clear_display_objects();
    fire(ch.get_ptr(), event_id::KILLFOCUS);
    fire(ch.get_ptr(), event_id::UNLOAD);
    // Scripts run by the events may have moved the child.
    index = get_character_by_ptr(ch.get_ptr());
    ch->set_depth(0);
    remove_keypress_listener(ch.get_ptr());
    // The name leaves the cache with the child, whichever child of that name it led to: the
    // cache finds that name again once another child of the name is added.
    if (m_name_cache && ch->get_name().length() > 0)
        m_name_cache->remove(zu_stringi(ch->get_name().c_str()));
    // The index is -1 when an event already took the child off the list; the rest of the clean-up
    // still runs.
    if (index >= 0)
        m_characters.remove(index);
    // The local hold accounts for one count, so the test passes with at most one holder besides
    // it.
    if (ch->get_ref_count() <= 2)
    {
        if (player* owner = ch->get_player())
            owner->notify_unused_instance(ch.get_ptr());
    }
}

void display_list::clear()
{
    // Takes the front child and asks for the size again each time, since the events fired by
    // remove() can change the list.
    while (m_characters.size() > 0)
        remove(0);
}

void display_list::clear_unaffected(const array<int>& depths)
{
    int i = 0;
    while (i < m_characters.size())
    {
        const int depth = m_characters[i]->get_depth();
        bool keep = false;
        for (int k = 0; k < depths.size() && !keep; ++k)
            keep = depths[k] == depth;
        // A removal shifts the next child into place i, so i advances only past a kept one. With
        // depths 1, 2, 3 and 1 and 3 to keep, removing at 1 brings depth 3 to position 1, which is
        // tested next.
        if (keep)
            ++i;
        else
            remove(i);
    }
}

void display_list::change_character_depth(character* ch, int depth)
{
    const int index = get_character_by_ptr(ch);
    if (index < 0)
        return;
    // The list entry may be the last hold on the child, so it is kept here between removal and
    // insertion.
    smart_ptr<character> hold = ch;
    m_characters.remove(index);
    // The child is out of the array before its depth changes, so the search sees a sorted list.
    // Moving the first of depths 1, 3, 5 to depth 4 searches 3, 5 and inserts at 1, giving 3, 4,
    // 5.
    ch->set_depth(depth);
    insert(find_display_index(depth), ch);
}

void display_list::swap_characters(character* a, character* b)
{
    if (a == b)
        return;
    const int ia = get_character_by_ptr(a);
    const int ib = get_character_by_ptr(b);
    if (ia < 0 || ib < 0)
        return;
    // Until the caller exchanges the depths as well, the sorted order that find_display_index()
    // needs does not hold.
    display_object_info keep = m_characters[ia];
    m_characters[ia] = m_characters[ib];
    m_characters[ib] = keep;
}

bool display_list::advance(float delta)
{
    const int count = m_characters.size();
    if (count == 0)
        return false;
    player* owner = m_characters[0]->get_player();
    if (!owner)
        return false;
    array<smart_ptr<character>>& stack = owner->get_advance_stack();
    // Pushed last to first, so that popping from the back yields list order. The stack's counted
    // holds keep children alive if a sibling removes them during the walk, and children added
    // meanwhile are not part of this pass. Nested lists share the stack, so each call must pop
    // exactly as many entries as it pushed.
    for (int i = count - 1; i >= 0; --i)
        stack.push_back(m_characters[i].m_character);
    bool changed = false;
    for (int i = 0; i < count; ++i)
    {
        smart_ptr<character> ch = stack.back();
        stack.pop_back();
        // The flag is read when the child's turn comes, so a sibling advanced earlier can still
        // set it.
        if (ch && ch->get_change_flag())
        {
            ch->advance(delta);
            changed = changed || ch->get_change_flag();
        }
    }
    return changed;
}

void display_list::construct()
{
    const int count = m_characters.size();
    if (count == 0)
        return;
    player* owner = m_characters[0]->get_player();
    if (!owner)
        return;
    array<smart_ptr<character>>& stack = owner->get_advance_stack();
    // The same snapshot as in advance(), but here the change flag is not asked.
    for (int i = count - 1; i >= 0; --i)
        stack.push_back(m_characters[i].m_character);
    for (int i = 0; i < count; ++i)
    {
        smart_ptr<character> ch = stack.back();
        stack.pop_back();
        if (ch)
            ch->construct();
    }
}

void display_list::display()
{
    // The clip depths of the masks in force, innermost last: a mask begun inside another's range
    // is intersected with it, and each is ended once, when the walk passes its range.
    array<int> masks;
    for (int i = 0; i < m_characters.size(); ++i)
    {
        smart_ptr<character> ch = m_characters[i].m_character;
        if (!ch->get_visible())
            continue;
        const cxform& cx = ch->get_cxform();
        // Both terms of the last colour row at 0.0 skip the child as if it were hidden; if it has
        // a clip depth, it opens no mask either.
        if (cx.m_[3][0] == 0.0f && cx.m_[3][1] == 0.0f)
            continue;
        // A mask with clip depth 5 covers children up to and including depth 5, and the first
        // drawn child at 6 or more ends it. With 9 and 5 open, a child at depth 10 ends both.
        while (masks.size() > 0 && ch->get_depth() > masks.back())
        {
            masks.pop_back();
            if (s_render_handler)
                s_render_handler->disable_mask();
        }
        if (ch->get_clip_depth() == 0)
        {
            ch->display();
            continue;
        }
        // The blend mode on top of the player's stack is noted before the mask is drawn and set
        // again afterwards; 0 means that there is none to set.
        blend_mode::id restore = 0;
        if (player* owner = ch->get_player())
        {
            const array<blend_mode::id>& blends = owner->get_blend_stack();
            if (blends.size() > 0)
                restore = blends[blends.size() - 1];
        }
        if (s_render_handler)
            s_render_handler->begin_submit_mask();
        // Drawn between the begin and end calls, the child's shapes go into the mask.
        ch->display();
        if (s_render_handler)
            s_render_handler->end_submit_mask();
        masks.push_back(ch->get_clip_depth());
        if (restore != 0 && s_render_handler)
            s_render_handler->set_blend_mode(restore);
    }
    // Masks whose range reaches past the last drawn child are still open here and have to be
    // ended, so that each one begun is matched by one disable.
    while (masks.size() > 0)
    {
        masks.pop_back();
        if (s_render_handler)
            s_render_handler->disable_mask();
    }
}

// Must be called after the child has taken its new name, because the new one is read from the
// child and only the old one is passed in. A child not in the list is ignored;
// add_display_object() caches its name when it is placed.
void display_list::rename(character* ch, const zu_string& old_name)
{
    if (get_character_by_ptr(ch) < 0)
        return;
    forget_name(ch, old_name);
    if (ch->get_name().length() == 0)
        return;
    if (!m_name_cache)
        m_name_cache = new (swf::MEMHINT_DEFAULT) hash<zu_stringi, character*>();
    const zu_stringi key(ch->get_name().c_str());
    if (m_name_cache && m_name_cache->find_index(key) < 0)
        m_name_cache->add(key, ch);
}

void display_list::add_keypress_listener(character* ch)
{
    if (!ch || !ch->has_keypress_event())
        return;
    if (root* r = ch->get_movie_root())
        r->get_key_listeners().add(ch);
}

void display_list::remove_keypress_listener(character* ch)
{
    if (!ch)
        return;
    // Unlike the add, this does not ask has_keypress_event(), so a child that no longer has such
    // an event is taken out too.
    if (root* r = ch->get_movie_root())
        r->get_key_listeners().remove(ch);
}

void display_list::dump(zu_string& indent) const
{
    // The caller's string is deepened by two spaces for the lines printed here and cut back by two
    // at the end.
    indent += "  ";
    std::printf("%s*** displaylist ***\n", indent.c_str());
    for (int i = 0; i < m_characters.size(); ++i)
    {
        const zu_string& name = m_characters[i]->get_name();
        if (name.length() == 0)
            std::printf("%s<noname>\n", indent.c_str());
        else
            std::printf("%s%s\n", indent.c_str(), name.c_str());
    }
    indent.resize(indent.length() - 2);
}

} // namespace reel
