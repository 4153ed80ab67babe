#pragma once
// One running movie: the definition it plays, its root movie clip, and what belongs to the movie
// as a whole: the frame clock, the collection countdown, the mapping of the movie onto the
// screen, the background colour, the pointer state, the focused character, the drag state, the
// deferred text fields and the key and frame listeners. The host advances and displays it once
// per frame; the player keeps a weak link to it, or holds it when a script loaded it in place of
// _root (nothing else does).

#include <cstdarg>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/base/zu_string.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/listener.h"
#include "src/libs/reel/src/types.h"

namespace reel {

class player;
class movie_def_impl;
class movie_definition;

// Root caching: while on, a definition answers the same root to every create_root. Off unless a
// host switches it on; nothing in the system does.
void set_root_caching(bool on);
bool get_root_caching();

// 0 stretches the movie over the rectangle; 1 covers it keeping the aspect; 2 shows all of the
// movie keeping the aspect. Any other value is 0.
typedef int scale_mode;

// The button-event machine's tracking of the pointer.
struct mouse_button_state
{
    smart_ptr<character> m_active_entity;
    smart_ptr<character> m_topmost_entity;
    bool m_mouse_button_state_last = false;
    bool m_mouse_button_state_current = false;
    bool m_mouse_inside_entity_last = false;
    ~mouse_button_state()
    {
        m_topmost_entity = nullptr;
        m_active_entity = nullptr;
    }
};

class root : public ref_counted
{
public:
    root(player* p, movie_def_impl* def);
    ~root() override;

    // Runs at most one movie frame when enough time has gathered (every due frame with catch-up)
    // and collects garbage every 2 seconds of movie time.
    void advance(float dt, bool catch_up);
    // Marks the root movie and the frame listeners as reached in the running collection.
    void mark_alive();
    void display();
    void begin_display();
    void end_display();
    void flush_buffered_text();
    void add_buffered_text(character* field) { m_buffered_texts.push_back(field); }
    // The deferred text fields, for a host that draws part of the movie into a target of its
    // own in the middle of a frame: it sets the screen's fields aside, flushes those its own
    // drawing deferred into its target, and puts the screen's back.
    array<smart_ptr<character>>& get_buffered_texts() { return m_buffered_texts; }
    bool is_flushing() const { return m_flushing; }

    character* get_root_movie() const { return m_movie.get_ptr(); }
    void set_root_movie(character* ch) { m_movie = ch; }
    movie_definition* get_movie_definition() const;
    movie_def_impl* get_definition() const { return m_def.get_ptr(); }
    int get_movie_version() const;
    int get_movie_width() const;
    int get_movie_height() const;
    float get_movie_fps() const;
    float get_frame_rate() const { return get_movie_fps(); }
    // Ignored outside 1..120 frames per second.
    void set_frame_rate(float fps);
    int get_current_frame() const;
    bool goto_frame(int frame);
    bool has_looped() const;
    bool goto_labeled_frame(const zu_stringi& label);
    void set_play_state(character::play_state state);
    character::play_state get_play_state() const;
    // The host's script calls and variables, answered by the root movie ("" or nothing without
    // one).
    void set_variable(const char* path, const char* value);
    void set_variable(const char* path, const wchar_t* value);
    const char* get_variable(const char* path) const;
    zu_string call_method(const char* name, const as_value* args, int nargs);
    const char* call_method(const char* name, const char* format, ...);
    const char* call_method_args(const char* name, const char* format, va_list args);
    void attach_display_callback(const char* path, display_callback callback, void* user);
    character* get_character(int id);
    void set_visible(bool visible);
    bool get_visible() const;
    void* get_userdata() const { return m_userdata; }
    void set_userdata(void* data) { m_userdata = data; }
    float get_pixel_scale() const { return m_pixel_scale; }
    void set_background_color(const rgba& color) { m_background = color; }
    const rgba& get_background_color() const { return m_background; }
    void set_background_alpha(float alpha);
    float get_background_alpha() const { return m_background.m_a / 255.0f; }
    // Key input: the Key object first, then, for a key going down, the key listeners with the
    // key-press event.
    void notify_key_event(player* p, int code, bool down);
    // name=value pairs separated by commas, set as string members of the root movie.
    void set_flash_vars(const zu_string& vars);
    bool is_first_frame_done() const { return m_first_frame_done; }

    // Screen mapping, in screen pixels.
    void set_display_viewport(int x, int y, int width, int height);
    void set_display_bounds(int x, int y, int width, int height, scale_mode mode);
    void get_display_viewport(int* x, int* y, int* width, int* height) const;
    void get_display_bounds(int* x, int* y, int* width, int* height) const;
    // The whole screen mapping (viewport, bounds, pixel scale), for a host that draws the movie
    // into a target of its own for a while and then puts the mapping back exactly.
    struct display_state
    {
        int viewport[4];
        int bounds[4];
        float pixel_scale;
    };
    display_state get_display_state() const;
    void set_display_state(const display_state& state);
    // Maps the movie onto a target of width x height pixels as set_display_viewport(0, 0, width,
    // height) does, without telling the scripts (the global "Viewport" object keeps the
    // screen's mapping): for a host drawing the movie off screen between a get_display_state
    // and a set_display_state.
    void set_offscreen_viewport(int width, int height);
    // Screen pixels to movie pixels.
    void screen_to_logical(point& p) const;
    // Movie twips to the render handler's world coordinates.
    void logical_to_screen(point& p) const;
    // What the last publication of the visible part of the movie (the global "Viewport" object)
    // gave, in movie pixels.
    const rect& get_published_viewport() const { return m_published_viewport; }
    int get_viewport_publications() const { return m_viewport_publications; }

    // Pointer input.
    void notify_mouse_state(int x, int y, int buttons);
    void get_mouse_state(int* x, int* y, int* buttons) const;
    void start_drag(character* ch, bool lock_centre, bool constrained, const rect& bounds);
    void stop_drag() { m_drag_state.m_character = nullptr; }
    character::drag_state& get_drag_state() { return m_drag_state; }
    void set_active_entity(character* ch) { m_focus = ch; }
    character* get_active_entity() const { return m_focus.get_ptr(); }
    void generate_mouse_button_events(mouse_button_state* ms);
    mouse_button_state& get_mouse_button_state() { return m_mouse_button_state; }

    listener& get_key_listeners() { return m_key_listeners; }
    listener& get_frame_listeners() { return m_frame_listeners; }
    player* get_player() const { return m_player.get_ptr(); }

    // Written directly by the host.
    float m_cursor_x = 0.0f;
    float m_cursor_y = 0.0f;
    int m_active_controller = 0;
    bool m_text_buffering = false;
    bool m_glyph_auto_loading = false;

private:
    bool is_sideways() const;
    float movie_width() const;
    float movie_height() const;

    smart_ptr<movie_def_impl> m_def;
    smart_ptr<character> m_movie;
    int m_viewport[4] = {0, 0, 1, 1};
    int m_bounds[4] = {0, 0, 1, 1};
    float m_pixel_scale = 1.0f;
    rgba m_background{0, 0, 0, 255};
    int m_mouse_x = 0;
    int m_mouse_y = 0;
    int m_mouse_buttons = 0;
    void* m_userdata = nullptr;
    character::drag_state m_drag_state;
    mouse_button_state m_mouse_button_state;
    bool m_first_frame_done = false;
    bool m_flushing = false;
    smart_ptr<character> m_focus;
    float m_time_remainder = 1.0f;
    float m_frame_time = 0.0f;
    float m_collect_countdown = 0.0f;
    array<smart_ptr<character>> m_buffered_texts;
    listener m_key_listeners;
    listener m_frame_listeners;
    weak_ptr<player> m_player;
    rect m_published_viewport;
    int m_viewport_publications = 0;
    // Set while an off-screen mapping is made: nothing is published.
    bool m_offscreen = false;
};

} // namespace reel
