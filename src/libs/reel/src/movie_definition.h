#pragma once
// Everything one SWF file defines, read once and shared by every instance of it: the
// dictionaries of definitions, fonts, bitmaps and sounds by id, the exports, the timeline as one
// list of tags per frame, the init actions, the frame labels, frame size and rate, and the
// ActionScript 3 tables. movie_definition_sub is the interface that the tag loaders fill; a
// whole file is a movie_def_impl, a DefineSprite body a sprite_definition. An id, label, scene
// or symbol class given again replaces the earlier entry, so a movie that repeats one id many
// times costs one entry, not a chain that every later addition walks.

#include <cstdint>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/inert_definitions.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class execute_tag;
class stream;
class root;
class sound_sample;

typedef int create_bitmaps_flag;
typedef int create_font_shapes_flag;

struct import_info
{
    zu_string m_source_url;
    int m_character_id = 0;
    zu_string m_symbol;
};

class import_visitor
{
public:
    virtual ~import_visitor() {}
    virtual void visit(const char* source_url) = 0;
};

class movie_definition : public character_def
{
public:
    explicit movie_definition(player* owner) : character_def(owner) {}

    virtual int get_version() const = 0;
    virtual float get_width_pixels() const = 0;
    virtual float get_height_pixels() const = 0;
    virtual int get_frame_count() const = 0;
    virtual float get_frame_rate() const = 0;
    virtual root* create_instance() = 0;
    virtual void visit_imported_movies(import_visitor* visitor) = 0;
    virtual int get_bitmap_info_count() const = 0;
    virtual bitmap_info* get_bitmap_info(int i) const = 0;
};

class movie_definition_sub : public movie_definition
{
public:
    explicit movie_definition_sub(player* owner);
    ~movie_definition_sub() override;

    bool is(int code) const override { return code == 9 || code == 10; }
    int get_frame_count() const override { return m_frame_count; }

    // The frame's tags; an empty list for a frame outside the timeline.
    virtual const array<execute_tag*>* get_playlist(int frame) const = 0;
    virtual const array<execute_tag*>* get_init_actions(int frame) const = 0;
    virtual character_def* get_exported_resource(const zu_string& name) const = 0;
    virtual character_def* get_character_def(int id) const = 0;
    virtual bool get_labeled_frame(const zu_stringi& label, int* frame) const = 0;
    virtual void add_symbol_class(int id, const zu_string& name) = 0;
    virtual void add_scene(int frame, const zu_string& name) = 0;
    virtual void add_frame_label(int frame, const zu_string& label) = 0;
    virtual void add_abc(zu_string& name, abc_def* block) = 0;
    virtual void add_character(int id, character_def* def) = 0;
    virtual void add_font(int id, font* f) = 0;
    virtual font* get_font(int id) const = 0;
    // The definition owns the tag from here on (a tag it cannot keep is destroyed at once).
    virtual void add_execute_tag(execute_tag* tag) = 0;
    virtual void add_init_action(int sprite_id, execute_tag* tag) = 0;
    virtual bool has_init_actions() const = 0;
    virtual void add_frame_name(const char* name) = 0;
    virtual void set_jpeg_loader(jpeg::input* loader) = 0;
    virtual jpeg::input* get_jpeg_loader() const = 0;
    virtual bitmap_character_def* get_bitmap_character(int id) const = 0;
    virtual void add_bitmap_character(int id, bitmap_character_def* def) = 0;
    virtual sound_sample* get_sound_sample(int id) const = 0;
    virtual void add_sound_sample(int id, sound_sample* sample) = 0;
    virtual void export_resource(const zu_string& name, character_def* def) = 0;
    virtual void add_import(const zu_string& source_url, int id, const zu_string& symbol) = 0;
    virtual void add_bitmap_info(bitmap_info* info) = 0;
    virtual create_bitmaps_flag get_create_bitmaps() const = 0;
    virtual create_font_shapes_flag get_create_font_shapes() const = 0;
    virtual bool is_multithread() const { return false; }

    int get_loading_frame() const { return m_loading_frame; }
    bool is_stop_loading() const { return m_stop_loading; }

    // The streaming sound of the timeline, filled by the sound-stream tags.
    int m_ss_id;
    int m_ss_format;
    int m_ss_start;
    // FileAttributes: the ActionScript 3 and metadata flags (the first byte is unused).
    std::uint8_t m_file_attributes[3];
    // The colour transform and matrix that the latest place tag at each depth carried.
    hash<int, const cxform*> m_cxforms_by_depth;
    hash<int, const matrix*> m_matrices_by_depth;

protected:
    // Appends the tag to the loading frame of the lists (one list per frame, made when the frame
    // first receives a tag); a frame past the timeline's end keeps nothing: the tag is destroyed
    // and the first such tag logged.
    void append_to_frame(array<array<execute_tag*>>& lists, execute_tag* tag);
    // Runs the tag loop from the stream's position up to end. False when the loop ended on an
    // End tag before end (with the warning) or on a read that made no progress.
    bool read_tag_loop(stream* in, int end, bool stop_at_early_end, int* loaded_length);
    // The label interned in the player for the loading frame; null, with a log line, when there
    // is no player or the frame is past the timeline.
    const zu_stringi* intern_frame_name(const char* name) const;

    int m_frame_count;
    int m_loading_frame;
    bool m_stop_loading;
    bool m_dropped_frames_logged;
};

class movie_def_impl : public movie_definition_sub
{
public:
    movie_def_impl(player* owner, create_bitmaps_flag create_bitmaps, create_font_shapes_flag create_font_shapes);
    ~movie_def_impl() override;

    bool is(int code) const override { return code == 8 || code == 9 || code == 10; }

    // Reads the whole file, which the definition owns from here on.
    void read(zu_file* source);
    void read_tags();
    int get_file_bytes() const { return m_end_position; }
    int get_loaded_bytes() const { return m_loaded_length; }
    void set_frame_rate(float rate) { m_frame_rate = rate; }
    const rect& get_frame_size() const { return m_frame_size; }
    void get_owned_fonts(array<font*>* out) const;
    bool in_import_table(int id) const;
    const std::uint8_t* get_debug_id() const { return m_debug_id; }
    void set_debug_id(const std::uint8_t* id);

    int get_version() const override { return m_version; }
    float get_width_pixels() const override;
    float get_height_pixels() const override;
    float get_frame_rate() const override { return m_frame_rate; }
    // A new running movie with its root movie (not counted for the caller; the player links it
    // weakly as its root). While root caching is on, the first root made is kept and answered
    // again.
    root* create_root();
    root* get_cached_root() const { return m_cached_root.get_ptr(); }
    // The cached root holds this definition: its player lets it go at its end, so that neither
    // keeps the other alive.
    void release_cached_root();
    // create_root, then the root movie runs frame 0's tags.
    root* create_instance() override;
    void visit_imported_movies(import_visitor* visitor) override;
    int get_bitmap_info_count() const override { return m_bitmap_list.size(); }
    bitmap_info* get_bitmap_info(int i) const override;

    const array<execute_tag*>* get_playlist(int frame) const override;
    const array<execute_tag*>* get_init_actions(int frame) const override;
    character_def* get_exported_resource(const zu_string& name) const override;
    character_def* get_character_def(int id) const override;
    bool get_labeled_frame(const zu_stringi& label, int* frame) const override;
    void add_symbol_class(int id, const zu_string& name) override { m_symbol_classes.set(id, name); }
    void add_scene(int frame, const zu_string& name) override { m_scenes.set(frame, name); }
    void add_frame_label(int frame, const zu_string& label) override { m_frame_labels.set(frame, label); }
    void add_abc(zu_string& name, abc_def* block) override;
    void add_character(int id, character_def* def) override;
    void add_font(int id, font* f) override;
    font* get_font(int id) const override;
    void add_execute_tag(execute_tag* tag) override;
    void add_init_action(int sprite_id, execute_tag* tag) override;
    bool has_init_actions() const override { return m_has_init_actions; }
    void add_frame_name(const char* name) override;
    void set_jpeg_loader(jpeg::input* loader) override;
    jpeg::input* get_jpeg_loader() const override { return m_jpeg_input; }
    bitmap_character_def* get_bitmap_character(int id) const override;
    void add_bitmap_character(int id, bitmap_character_def* def) override;
    sound_sample* get_sound_sample(int id) const override;
    void add_sound_sample(int id, sound_sample* sample) override;
    void export_resource(const zu_string& name, character_def* def) override;
    void add_import(const zu_string& source_url, int id, const zu_string& symbol) override;
    void add_bitmap_info(bitmap_info* info) override;
    create_bitmaps_flag get_create_bitmaps() const override { return m_create_bitmaps; }
    create_font_shapes_flag get_create_font_shapes() const override { return m_create_font_shapes; }

    void output_cached_data(zu_file* out, const cache_options& options) override;
    void input_cached_data(zu_file* in) override;
    as_function* instanciate_class(character* instance) const override;

    int get_number() const { return m_number; }
    int get_character_count() const { return m_characters.size(); }
    int get_font_count() const { return m_fonts.size(); }
    int get_export_count() const { return m_exports.size(); }
    int get_named_frame_count() const { return m_named_frames.size(); }
    const hash<int, smart_ptr<character_def>>& get_characters() const { return m_characters; }
    const hash<zu_stringi, smart_ptr<character_def>>& get_exports() const { return m_exports; }
    const hash<stringi_pointer, int>& get_named_frames() const { return m_named_frames; }
    const hash<int, zu_string>& get_symbol_classes() const { return m_symbol_classes; }
    abc_def* get_abc() const { return m_abc.get_ptr(); }
    const hash<int, zu_string>& get_scenes() const { return m_scenes; }
    const hash<int, zu_string>& get_scene_frame_labels() const { return m_frame_labels; }
    bool get_actionscript3() const { return m_file_attributes[1] != 0; }

private:
    void end_loading();

    hash<int, smart_ptr<character_def>> m_characters;
    hash<int, smart_ptr<font>> m_fonts;
    hash<int, smart_ptr<bitmap_character_def>> m_bitmap_characters;
    hash<int, smart_ptr<sound_sample>> m_sound_samples;
    array<array<execute_tag*>> m_playlist;
    array<array<execute_tag*>> m_init_action_list;
    hash<stringi_pointer, int> m_named_frames;
    hash<zu_stringi, smart_ptr<character_def>> m_exports;
    array<import_info> m_imports;
    array<smart_ptr<bitmap_info>> m_bitmap_list;
    create_bitmaps_flag m_create_bitmaps;
    create_font_shapes_flag m_create_font_shapes;
    rect m_frame_size;
    float m_frame_rate;
    int m_version;
    int m_loaded_length;
    jpeg::input* m_jpeg_input;
    stream* m_str;
    int m_end_position;
    zu_file* m_zlib_in;
    zu_file* m_origin_in;
    // The root that create_root answers again while root caching is on.
    smart_ptr<root> m_cached_root;
    bool m_has_init_actions;
    int m_number;
    std::uint8_t m_debug_id[16];
    zu_string m_abc_name;
    smart_ptr<abc_def> m_abc;
    hash<int, zu_string> m_symbol_classes;
    hash<int, zu_string> m_scenes;
    hash<int, zu_string> m_frame_labels;
};

// The tag-loader registry: one loader per tag type, for every movie of the process.
typedef void (*loader_function)(stream* in, int tag_type, movie_definition_sub* m);

void register_tag_loader(int type, loader_function loader);
bool get_tag_loader(int type, loader_function* out);
bool is_tag_loaders_initialized();
void clears_tag_loaders();

// Runs read_tags on a movie_def_impl; the shape of a loading thread's entry, which this player
// never starts.
int movie_def_loader(void* definition);

} // namespace reel
