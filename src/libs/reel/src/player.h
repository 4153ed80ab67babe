#pragma once
// The player and the context its players share: the context numbers movie definitions; the
// player keeps the definition library keyed by path (ignoring case), the interned permanent
// strings, the working directory, the host's settings and the pools of display instances waiting
// for reuse, and a weak link to its running movie (a strong one to a running movie that a script
// loaded in place of _root, which nothing else holds). The process-wide registrations (file
// opener, FS-command handler, cache-file switch, shared libraries, version string) live here too.
// The script heap with the global and Stage objects belongs to it.

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"

namespace korin::video {
class IVideoDriver;
}

namespace reel {

class zu_file;
class zu_loadlib;
class bitmap_glyph_provider;
class glyph_provider;
class character;
class character_def;
class edit_text_character;
class edit_text_character_def;
class generic_character;
class movie_def_impl;
class movie_definition_sub;
class player;
class root;
class sprite_instance;

typedef zu_file* (*file_opener_callback)(const char* path);
typedef void (*fscommand_callback)(character* from, const char* command, const char* arguments);

// The opener through which create_movie opens files; the file it returns is the caller's and is
// destroyed with delete_internal.
void register_file_opener_callback(file_opener_callback opener);
file_opener_callback get_file_opener_callback();
// Opens a path for reading through the host's file functions; null when it does not open.
zu_file* open_host_file(const char* path);

// A later registration replaces an earlier one.
void register_fscommand_callback(fscommand_callback handler);
fscommand_callback get_fscommand_callback();
// When on, create_movie also reads the movie's ".gsc" cache file; nothing turns it on.
void set_use_cache_files(bool on);
bool get_use_cache_files();
// "LINUX".
const char* get_reel_version();
// Native plug-in libraries by name (none load on this platform).
hash<zu_string, zu_loadlib*>& get_shared_libs();
void clear_shared_libs();

namespace blend_mode {
typedef int id;
}

// The process-wide engine lock: everything runs on the frame thread, so it guards nothing.
class zu_mutex
{
public:
    void lock() {}
    void unlock() {}
};
zu_mutex& reel_engine_mutex();

// The Stage object: "width" and "height" (any case) read the running movie's size in whole
// pixels; nothing else reads, not even what a script stored.
class as_stage : public as_object
{
public:
    explicit as_stage(player* owner);
    bool is(int code) const override { return code == 21 || code == 0; }
    bool get_member(const zu_stringi& name, as_value* value) override;
};

class player_context : public ref_counted
{
public:
    player_context();
    ~player_context() override;

    // Each movie definition takes the current value as its number and adds one.
    int take_definition_number() { return m_definition_counter++; }
    const array<player*>& get_players() const { return m_players; }
    void add_player(player* p) { m_players.push_back(p); }
    void remove_player(player* p);

    // The device-font and bitmap-font glyph sources of the context's text (null when none).
    // The context takes each over and destroys it with itself; a later one replaces and
    // destroys the earlier.
    glyph_provider* get_glyph_provider() const { return m_glyph_provider; }
    void set_glyph_provider(glyph_provider* provider);
    bitmap_glyph_provider* get_bitmap_glyph_provider() const { return m_bitmap_glyph_provider; }
    void set_bitmap_glyph_provider(bitmap_glyph_provider* provider);
    // The host's video driver (not owned, null until the host gives one): scripts that load an
    // image by path ask its texture manager.
    korin::video::IVideoDriver* get_video_driver() const { return m_video_driver; }
    void set_video_driver(korin::video::IVideoDriver* driver) { m_video_driver = driver; }

private:
    array<player*> m_players;
    int m_definition_counter;
    glyph_provider* m_glyph_provider = nullptr;
    bitmap_glyph_provider* m_bitmap_glyph_provider = nullptr;
    korin::video::IVideoDriver* m_video_driver = nullptr;
};

// A new context (the caller owns it) with the glyph sources of menu text: a device-font
// provider over FreeType with an atlas of glyph_cache_width x glyph_cache_height (none unless
// both are above 0) at glyph_scale, and the default bitmap-font provider with an atlas of its
// own (none unless both of its sizes are above 0). Both find font files through the host's
// font-file lookup.
player_context* create_player_context(int glyph_cache_width, int glyph_cache_height, int bitmap_glyph_cache_width,
                                      int bitmap_glyph_cache_height, bool load_fonts_into_memory, float glyph_scale);

class player : public ref_counted
{
public:
    explicit player(player_context* context);
    ~player() override;

    player_context* get_context() const { return m_context; }
    const char* get_workdir() const { return m_workdir.c_str(); }
    void set_workdir(const char* dir)
    {
        if (dir)
            m_workdir = dir;
    }

    hash<zu_stringi, smart_ptr<character_def>>& get_chardef_library() { return m_library; }

    // The definition of a movie file, read once per player; the library keeps it (the caller
    // gets no reference). Null, with a log line, when there is no opener, the file does not open,
    // or the path is being loaded already (a movie that imports itself, directly or through
    // others, would never finish).
    movie_def_impl* create_movie(const char* path);
    // Empties the definition library, reporting on standard output every definition that
    // something besides the library still holds.
    void clear_library();

    // The interned copy of s among the permanent strings (a zu_stringi, so that labels may be
    // compared without case); it lives as long as the player.
    zu_string* get_const_string(const zu_string& s);

    // The definition of the file and its running movie (root, root movie, frame 0's tags), which
    // becomes the player's root; null, with a line on standard error, when either cannot be made.
    smart_ptr<root> load_file(const char* path);
    // The running movie while it lives.
    root* get_root();
    // Makes r the running movie. A movie the player held (see adopt_root) that r replaces is let
    // go of later (release_replaced_roots), not at once: the replacement may be made by that
    // very movie's script, while it advances.
    void set_root(root* r);
    // Makes r, the new running movie that a script loaded in place of _root, the player's root
    // and holds it (the host holds only the movie it loaded itself) until a later one replaces it
    // or the player dies.
    void adopt_root(root* r);
    // Lets go of the movies held by the player that were replaced since, except `running`, which
    // the caller is advancing. A root calls it as it starts to advance, when no replaced movie's
    // script can be running.
    void release_replaced_roots(const root* running);

    // A new or reused (last pooled first) movie clip playing def.
    sprite_instance* create_sprite_instance(movie_definition_sub* def, root* r, character* parent, int id);
    // A new or reused (last pooled first) shape or static-text instance holding def.
    generic_character* create_generic_character(character_def* def, character* parent, int id);
    // A new or reused (last pooled first) text field of def.
    edit_text_character* create_edit_text_character(edit_text_character_def* def, character* parent, int id);
    // Whether a new character may be made under parent (null: a new top): within s_max_nesting
    // levels and s_max_characters characters. The first refusal of each kind is logged.
    bool may_create_below(const character* parent);
    // Characters count themselves in when made and out when destroyed.
    void count_character(int change) { m_character_count += change; }
    int get_character_count() const { return m_character_count; }
    // Offers a character that left the display for reuse. Every weak pointer to it reads as gone
    // from now on; movie clips (kind 2), generic characters (kind 3) and text fields (kind 32,
    // emptied first) are pooled, other kinds are only cut off.
    void notify_unused_instance(character* ch);
    void clear_unused_instances();
    int get_pooled_generic_count() const { return m_generic_pool.size(); }
    int get_pooled_sprite_count() const { return m_sprite_pool.size(); }
    int get_pooled_edit_text_count() const { return m_edit_text_pool.size(); }
    // Scratch stack that display lists share while they advance their children.
    array<smart_ptr<character>>& get_advance_stack() { return m_advance_stack; }
    // Pushed by the outermost clip drawn with a blend mode.
    array<blend_mode::id>& get_blend_stack() { return m_blend_stack; }
    // Garbage collection: set_as_garbage unmarks every object, the roots mark what they reach,
    // and clear_garbage marks from the global object and the movies the player runs or holds
    // (the advancing root need not be the player's) and sweeps the rest.
    int get_current_stamp() const;
    void set_as_garbage();
    void clear_garbage();
    // The script objects made for this player (display objects among them); they live until the
    // player dies or a collection finds them unreachable.
    int get_heap_size() const;
    as_object* get_global() const;
    as_object* get_stage() const;

    // The Key object of the global object takes the key; without one a log line says so.
    void notify_key_object(int code, bool down);
    // Hands the key to the running movie (dropped without one).
    void notify_key_event(int code, bool down);

    // The process-wide parse and action traces.
    void verbose_parse(bool on);
    void verbose_action(bool on);
    void action_clear() {}

    // A context for the calls the player makes by itself (interval timers): taken for a call and
    // given back, emptied to what a new one holds, so that a call does not build and tear down a
    // whole context. A call made during another takes a new one. Null when no memory can be had.
    as_environment* take_call_environment()
    {
        as_environment* env = m_spare_environment;
        if (!env)
            return make_call_environment();
        m_spare_environment = nullptr;
        return env;
    }
    void give_back_call_environment(as_environment* env);

    void set_flash_vars(const zu_string& vars) { m_flash_vars = vars; }
    const zu_string& get_flash_vars() const { return m_flash_vars; }
    // The native MovieClip constructor, which every new movie clip records as its own, so that
    // `instanceof MovieClip` and the MovieClip cast accept clips.
    const as_value& get_movieclip_ctor() const { return m_movieclip_ctor; }
    // Written directly by the host.
    void* m_userdata = nullptr;
    bool m_render_caching = false;

private:
    as_environment* make_call_environment();
    // Reads path + ".gsc" into the definition through the opener, when such a file opens.
    void read_cache_file(movie_def_impl* definition, const char* path);
    // The character at the back of the pool, recycled by the caller, goes back to the script heap
    // (when the pool alone held it), is marked alive this frame and leaves the pool.
    void revive_pooled(array<smart_ptr<character>>& pool);

    player_context* m_context;
    zu_string m_flash_vars;
    as_value m_movieclip_ctor;
    array<smart_ptr<character>> m_generic_pool;
    array<smart_ptr<character>> m_sprite_pool;
    array<smart_ptr<character>> m_edit_text_pool;
    array<smart_ptr<character>> m_advance_stack;
    array<blend_mode::id> m_blend_stack;
    weak_ptr<root> m_root;
    // The running movie a script loaded in place of _root, and those it replaced that may be
    // running still.
    smart_ptr<root> m_loaded_root;
    array<smart_ptr<root>> m_replaced_roots;
    hash<zu_string, zu_string*> m_permanent_strings;
    zu_string m_workdir;
    hash<zu_stringi, smart_ptr<character_def>> m_library;
    // Paths whose definitions are being read, outermost first.
    array<zu_stringi> m_loading;
    int m_character_count = 0;
    bool m_nesting_refused = false;
    bool m_count_refused = false;
    as_environment* m_spare_environment = nullptr;
};

} // namespace reel
