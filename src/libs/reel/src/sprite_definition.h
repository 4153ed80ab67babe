/*
 * Splits the definition interface three ways. Timeline questions are answered from the playlist
 * and label table held here; lookups by id or name, the version and the frame rate go to
 * m_movie_def; the rest gets a fixed answer or does nothing. The forwarding getters test
 * m_movie_def first and give null or zero without it.
 */
#pragma once
// The timeline of a DefineSprite tag: its own frames and labels, with every dictionary question
// forwarded to the definition that read it. Dictionary tags inside a sprite body define nothing.
// Without a movie definition it is the one-frame timeline of an empty clip made by script.

#include "src/libs/reel/src/movie_definition.h"

namespace reel {

class sprite_definition : public movie_definition_sub
{
public:
    sprite_definition(player* owner, movie_definition_sub* movie);
    ~sprite_definition() override;

    // Callers test these codes before an unchecked cast: attach_movie requires is(11). Code 8 is
    // not answered, which is why sprite_instance::find_exported_resource passes over a sprite's
    // definition and asks the parent clip instead.
    bool is(int code) const override { return code == 11 || code == 9 || code == 10; }

    // Reads the body of the open DefineSprite tag after the sprite's id.
    void read(stream* in);

    int get_version() const override { return m_movie_def ? m_movie_def->get_version() : 0; }
    float get_width_pixels() const override { return 1.0f; }
    float get_height_pixels() const override { return 1.0f; }
    float get_frame_rate() const override { return m_movie_def ? m_movie_def->get_frame_rate() : 0.0f; }
    // A sprite timeline can't run as a movie of its own. sprite_instance::replace_me tests for
    // this null before it hands a root to the player.
    root* create_instance() override { return nullptr; }
    // A movie clip of this timeline in the parent's running movie.
    character* create_character_instance(character* parent, int id) override;
    void visit_imported_movies(import_visitor* visitor) override { (void)visitor; }
    int get_bitmap_info_count() const override { return 0; }
    bitmap_info* get_bitmap_info(int i) const override
    {
        (void)i;
        return nullptr;
    }

    const array<execute_tag*>* get_playlist(int frame) const override;
    const array<execute_tag*>* get_init_actions(int frame) const override
    {
        (void)frame;
        return nullptr;
    }
    character_def* get_exported_resource(const zu_string& name) const override
    {
        return m_movie_def ? m_movie_def->get_exported_resource(name) : nullptr;
    }
    character_def* get_character_def(int id) const override
    {
        return m_movie_def ? m_movie_def->get_character_def(id) : nullptr;
    }
    bool get_labeled_frame(const zu_stringi& label, int* frame) const override;
    void add_symbol_class(int id, const zu_string& name) override { (void)id, (void)name; }
    void add_scene(int frame, const zu_string& name) override { (void)frame, (void)name; }
    void add_frame_label(int frame, const zu_string& label) override { (void)frame, (void)label; }
    void add_abc(zu_string& name, abc_def* block) override;
    void add_character(int id, character_def* def) override;
    void add_font(int id, font* f) override;
    font* get_font(int id) const override { return m_movie_def ? m_movie_def->get_font(id) : nullptr; }
    // The tag joins the list of a frame in m_playlist, which owns it from then on; the destructor
    // deletes it.
    void add_execute_tag(execute_tag* tag) override { append_to_frame(m_playlist, tag); }
    void add_init_action(int sprite_id, execute_tag* tag) override;
    // This answer keeps sprite_instance from allocating its init-action record, and without that
    // record it doesn't ask for get_init_actions.
    bool has_init_actions() const override { return false; }
    void add_frame_name(const char* name) override;
    void set_jpeg_loader(jpeg::input* loader) override;
    // Null to match set_jpeg_loader, which deletes the loader it is given.
    jpeg::input* get_jpeg_loader() const override { return nullptr; }
    bitmap_character_def* get_bitmap_character(int id) const override
    {
        return m_movie_def ? m_movie_def->get_bitmap_character(id) : nullptr;
    }
    void add_bitmap_character(int id, bitmap_character_def* def) override;
    sound_sample* get_sound_sample(int id) const override
    {
        return m_movie_def ? m_movie_def->get_sound_sample(id) : nullptr;
    }
    void add_sound_sample(int id, sound_sample* sample) override;
    void export_resource(const zu_string& name, character_def* def) override;
    void add_import(const zu_string& source_url, int id, const zu_string& symbol) override
    {
        (void)source_url, (void)id, (void)symbol;
    }
    void add_bitmap_info(bitmap_info* info) override { (void)info; }
    create_bitmaps_flag get_create_bitmaps() const override { return 0; }
    create_font_shapes_flag get_create_font_shapes() const override { return 0; }

    movie_definition_sub* get_movie_definition() const { return m_movie_def; }
    const hash<stringi_pointer, int>& get_named_frames() const { return m_named_frames; }

private:
    // A plain pointer that holds no count, so the definition must stay alive for as long as
    // lookups are forwarded to it. Null for a clip made by script.
    movie_definition_sub* m_movie_def;
    // The outer index is the frame, counted from 0; the inner order is the order in which the tags
    // run. Owns the tags.
    array<array<execute_tag*>> m_playlist;
    // Keys point at interned strings and not at the caller's text. Values are frame indexes from
    // 0, ready to pass to sprite_instance::goto_frame(int).
    hash<stringi_pointer, int> m_named_frames;
};

} // namespace reel
