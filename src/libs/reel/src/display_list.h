#pragma once
// The depth-ordered children of one movie clip: placed, moved, replaced, swapped and removed at
// depths by the timeline and by script, found by depth, pointer and name, advanced and
// constructed once per frame, and drawn with clip-depth masks. Several children may share a
// depth; the one added last comes first among them.

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character.h"

namespace reel {

struct effect;

// One entry of a display list: the list's counted hold on one child.
struct display_object_info
{
    smart_ptr<character> m_character;

    character* get_ptr() const { return m_character.get_ptr(); }
    character* operator->() const { return m_character.get_ptr(); }

    // Orders two entries (each argument points at a display_object_info) by their children's
    // depths as unsigned 16-bit numbers: -1, 0 or 1, in the shape that qsort takes. An entry
    // without a child counts as depth 0.
    static int compare(const void* a, const void* b);
};

class display_list
{
public:
    display_list() = default;
    // Releases the children without events.
    ~display_list();
    display_list(const display_list&) = delete;
    display_list& operator=(const display_list&) = delete;

    int size() const { return m_characters.size(); }
    character* get_character(int index) const { return m_characters[index].get_ptr(); }

    // The position of the first child whose depth is not below depth; the size when none is.
    int find_display_index(int depth) const;
    // The position of a child at exactly that depth, or -1.
    int get_display_index(int depth) const;
    character* get_character_at_depth(int depth) const;
    int get_character_by_ptr(const character* ch) const;
    // The first child, in list order, whose name equals name exactly.
    character* get_character_by_name(const zu_string& name) const;
    // The first child added under the name, ignoring case.
    character* get_character_by_name_i(const zu_stringi& name) const;
    // The highest depth in use plus one, never below 16384.
    int get_highest_depth() const;

    // Null transform pointers mean the identities.
    void add_display_object(character* ch, int depth, bool replace, const cxform* color_transform,
                            const matrix* mat, const effect* fx, float ratio, int clip_depth);
    // Null pointers leave the child's own; the clip depth is not changed.
    void move_display_object(int depth, const cxform* color_transform, const matrix* mat, const effect* fx,
                             float ratio, int clip_depth);
    // Null pointers inherit what the replaced child had.
    void replace_display_object(character* ch, int depth, const cxform* color_transform, const matrix* mat,
                                const effect* fx, float ratio, int clip_depth);
    // With id -1 the first child at the depth; otherwise the one of that character id.
    void remove_display_object(int depth, int id);
    void remove_display_object(character* ch);
    // The one way children leave: their own children first, then "onKillFocus" and "onUnload",
    // then out of the key listeners and the name cache, and into the player's pool when nothing
    // else holds them.
    void remove(int index);
    void clear();
    // Removes every child whose depth is not among depths.
    void clear_unaffected(const array<int>& depths);
    // Re-sorts the child to a new depth, before any child already there.
    void change_character_depth(character* ch, int depth);
    // Exchanges the positions of two children (their depths are the caller's).
    void swap_characters(character* a, character* b);

    // Advances the children whose change flag is set, through the player's advance stack, in
    // list order; true when any is still changed afterwards.
    bool advance(float delta);
    void construct();
    void display();

    // Keeps the name cache in step with a child's new name.
    void rename(character* ch, const zu_string& old_name);

    void add_keypress_listener(character* ch);
    void remove_keypress_listener(character* ch);
    void dump(zu_string& indent) const;

private:
    void insert(int index, character* ch);
    void forget_name(character* ch, const zu_string& name);

    array<display_object_info> m_characters;
    // Each name maps to the first child added under it.
    hash<zu_stringi, character*>* m_name_cache = nullptr;
};

} // namespace reel
