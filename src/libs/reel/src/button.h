#pragma once
// Buttons: the definition read from DefineButton, DefineButton2 and DefineButtonSound, and its
// instance, which shows the characters of its current state (up, over, down), answers hit tests
// through its hit-test records, and on pointer and key events runs the action lists whose
// conditions match, in the timeline that holds it.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/sound.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class action_buffer;
class movie_definition_sub;
class stream;

struct button_record
{
    bool m_has_blend_mode = false;
    bool m_has_filter_list = false;
    bool m_hit_test = false;
    bool m_down = false;
    bool m_over = false;
    bool m_up = false;
    int m_character_id = 0;
    // Resolved on first instantiation and watched, not held: the movie owns its characters, and
    // a button among its own records (or its records' records) would otherwise hold itself.
    weak_ptr<character_def> m_character_def;
    int m_layer = 0;
    matrix m_matrix;
    cxform m_cxform;
    effect m_effect;
    std::uint8_t m_blend_mode = 0;

    // False at the end marker.
    bool read(stream* in, int tag_type, movie_definition_sub* m);
};

struct button_action
{
    enum condition
    {
        IDLE_TO_OVER_UP = 0x01,
        OVER_UP_TO_IDLE = 0x02,
        OVER_UP_TO_OVER_DOWN = 0x04,
        OVER_DOWN_TO_OVER_UP = 0x08,
        OVER_DOWN_TO_OUT_DOWN = 0x10,
        OUT_DOWN_TO_OVER_DOWN = 0x20,
        OUT_DOWN_TO_IDLE = 0x40,
    };
    std::uint32_t m_condition = 0;
    array<smart_ptr<action_buffer>> m_actions;

    void read(stream* in, int tag_type);
};

class button_character_definition : public character_def
{
public:
    // Roll out, roll over, press, release.
    struct sound_entry
    {
        int m_sound_id = 0;
        sound_sample* m_sample = nullptr;
        start_sound_tag m_info;
    };

    explicit button_character_definition(player* owner);
    ~button_character_definition() override;

    void read(stream* in, int tag_type, movie_definition_sub* m);
    character* create_character_instance(character* parent, int id) override;

    bool get_track_as_menu() const { return m_track_as_menu; }
    array<button_record>& get_records() { return m_records; }
    const array<button_action>& get_actions() const { return m_actions; }
    const sound_entry* get_sounds() const { return m_sounds; }

private:
    bool m_track_as_menu = false;
    array<button_record> m_records;
    array<button_action> m_actions;
    sound_entry* m_sounds = nullptr;
};

class button_character_instance : public character
{
public:
    enum mouse_state
    {
        UP = 0,
        DOWN = 1,
        OVER = 2
    };

    button_character_instance(player* owner, button_character_definition* def, character* parent, int id);
    ~button_character_instance() override;

    bool on_event(const event_id& id) override;
    void advance(float delta) override;
    character* get_topmost_mouse_entity(float x, float y) override;
    bool hit_test(float x, float y) override { return get_topmost_mouse_entity(x, y) != nullptr; }
    void execute_frame_tags(int frame, bool state_only) override;
    void display() override;
    void get_bound(rect* r) override;
    character_def* get_character_def() override { return m_def.get_ptr(); }
    bool has_keypress_event() override;
    bool can_handle_mouse_event() override { return true; }
    // A collection reaches the record characters through their button.
    void mark_references(int mark, object_list& pending) override;
    void clear_own_refs(as_object* target, object_list& pending) override;

    int get_mouse_state() const { return m_mouse_state; }
    using character::get_mouse_state;
    character* get_record_character(int i) const { return m_record_characters[i].get_ptr(); }

private:
    bool is_live(const button_record& r) const;
    // Runs the lists whose condition has one of the bits in the parent; true when any ran.
    bool run_actions(std::uint32_t bits, int key_code);

    smart_ptr<button_character_definition> m_def;
    array<smart_ptr<character>> m_record_characters;
    int m_mouse_state = UP;
};

} // namespace reel
