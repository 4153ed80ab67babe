/*
 * Runs one movie for its host: gathers elapsed time into frames, maps between movie and screen
 * coordinates, draws, and turns pointer state into character events. Playback and scripting calls
 * mostly pass to the root clip and give a neutral answer while there is none. The viewport and the
 * bounds are the shared state of the mapping: set_display_bounds fits the bounds, and
 * begin_display and the two point conversions read them. The first due frame in advance also
 * initialises the clip, so display runs one itself if none has run yet.
 */
#include "src/libs/reel/src/root.h"

#include <cmath>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_random.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

namespace {

bool s_root_caching = false;

// Returns the character's own answer to the event. A null character answers false, so the pointer
// code can send to an empty active entity without checking first.
bool send(character* ch, int id)
{
    if (!ch)
        return false;
    event_id ev;
    ev.m_id = static_cast<std::uint8_t>(id);
    return ch->on_event(ev);
}

} // namespace

void set_root_caching(bool on) { s_root_caching = on; }

bool get_root_caching() { return s_root_caching; }

root::root(player* p, movie_def_impl* def) : m_def(def), m_player(p)
{
    if (def)
    {
        // Rounds up so that a fractional movie size is covered: 550.5 pixels gives a viewport 551
        // wide. m_player is already set here, so this call can publish the "Viewport" object
        // before the player is given its root.
        set_display_viewport(0, 0, static_cast<int>(std::ceil(def->get_width_pixels())),
                             static_cast<int>(std::ceil(def->get_height_pixels())));
        m_frame_time = 1.0f / def->get_frame_rate();
    }
    if (p)
        p->set_root(this);
}

root::~root()
{
    // Drops the clip before the definition, the focus and the deferred texts. Left to member
    // destruction, which runs in reverse order of declaration, the texts and the focus would go
    // before the clip.
    m_movie = nullptr;
    m_def = nullptr;
    m_player = nullptr;
    m_buffered_texts.clear();
    m_focus = nullptr;
}

// Asks the clip, while the version, size and rate getters below read m_def, so this can be null
// when those have answers.
movie_definition* root::get_movie_definition() const
{
    return m_movie ? m_movie->get_movie_definition() : nullptr;
}

int root::get_movie_version() const { return m_def ? m_def->get_version() : 0; }

// Truncates, unlike the constructor's viewport: a width of 550.5 is reported as 550.
int root::get_movie_width() const { return m_def ? static_cast<int>(m_def->get_width_pixels()) : 0; }

int root::get_movie_height() const { return m_def ? static_cast<int>(m_def->get_height_pixels()) : 0; }

float root::get_movie_fps() const { return m_def ? m_def->get_frame_rate() : 0.0f; }

void root::set_frame_rate(float fps)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(fps >= 1.0f && fps <= 120.0f))
        return;
    m_frame_time = 1.0f / fps;
    if (m_def)
        m_def->set_frame_rate(fps);
}

int root::get_current_frame() const { return m_movie ? m_movie->get_current_frame() : -1; }

bool root::goto_frame(int frame) { return m_movie ? m_movie->goto_frame(frame) : false; }

bool root::has_looped() const { return m_movie ? m_movie->has_looped() : false; }

// The label is looked up in m_def, not in the clip. True means that the label exists; the result
// of goto_frame is not passed on.
bool root::goto_labeled_frame(const zu_stringi& label)
{
    int frame = -1;
    if (!m_def || !m_def->get_labeled_frame(label, &frame))
        return false;
    goto_frame(frame);
    return true;
}

void root::set_play_state(character::play_state state)
{
    if (m_movie)
        m_movie->set_play_state(state);
}

character::play_state root::get_play_state() const
{
    return m_movie ? m_movie->get_play_state() : character::STOP;
}

void root::set_variable(const char* path, const char* value)
{
    if (m_movie)
        m_movie->set_variable(path, value);
}

void root::set_variable(const char* path, const wchar_t* value)
{
    if (m_movie)
        m_movie->set_variable(path, value);
}

const char* root::get_variable(const char* path) const { return m_movie ? m_movie->get_variable(path) : ""; }

zu_string root::call_method(const char* name, const as_value* args, int nargs)
{
    return m_movie ? m_movie->call_method(name, args, nargs) : zu_string();
}

const char* root::call_method(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* answer = call_method_args(name, format, args);
    va_end(args);
    return answer;
}

const char* root::call_method_args(const char* name, const char* format, va_list args)
{
    return m_movie ? m_movie->call_method_args(name, format, args) : nullptr;
}

void root::attach_display_callback(const char* path, display_callback callback, void* user)
{
    if (m_movie)
        m_movie->attach_display_callback(path, callback, user);
}

character* root::get_character(int id) { return m_movie ? m_movie->get_character(id) : nullptr; }

void root::set_visible(bool visible)
{
    if (m_movie)
        m_movie->set_visible(visible);
}

bool root::get_visible() const { return m_movie ? m_movie->get_visible() : false; }

void root::set_background_alpha(float alpha)
{
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 128.
    int a = static_cast<int>(0.5f + alpha * 255.0f);
    // The clamps keep the byte cast below from wrapping: an alpha of 2.0 gives 510, which would
    // otherwise be stored as 254.
    if (a > 254)
        a = 255;
    if (!(a > 0))
        a = 0;
    m_background.m_a = static_cast<std::uint8_t>(a);
}

void root::notify_key_event(player* p, int code, bool down)
{
    if (p)
        p->notify_key_object(code, down);
    if (!down)
        return;
    event_id ev;
    ev.m_id = event_id::KEY_PRESS;
    ev.m_key_code = static_cast<std::uint8_t>(code);
    m_key_listeners.notify(ev);
}

// "a=1,b=2" sets a to "1" and b to "2". Only the first '=' of a pair splits it, so "a=b=c" gives a
// the value "b=c", and "a=" gives an empty string. A value cannot contain a comma.
void root::set_flash_vars(const zu_string& vars)
{
    const char* p = vars.c_str();
    while (*p)
    {
        const char* equals = p;
        while (*equals && *equals != '=')
            ++equals;
        // The rest has no '=', so parsing ends here; pairs already read stay set.
        if (!*equals)
            return;
        const char* end = equals + 1;
        while (*end && *end != ',')
            ++end;
        const zu_string name(p, static_cast<int>(equals - p));
        const zu_string value(equals + 1, static_cast<int>(end - equals - 1));
        if (m_movie)
            m_movie->set_member(zu_stringi(name.c_str()), as_value(value));
        if (!*end)
            return;
        p = end + 1;
    }
}

void root::advance(float dt, bool catch_up)
{
    if (player* owner = m_player.get_ptr())
        owner->release_replaced_roots(this);
    // The listeners and both timers take dt on every call, even when no frame is due.
    // m_time_remainder starts at 1 second, so a movie of at least 1 frame per second has its first
    // frame due at once.
    m_frame_listeners.advance(dt);
    m_time_remainder += dt;
    m_collect_countdown -= dt;
    if (!(m_time_remainder >= m_frame_time))
        return;
    zu_random::next_random();
    player* owner = m_player.get_ptr();
    // Set before the init actions and construct below, so that the first frame's scripts can
    // already read these variables.
    if (!m_first_frame_done && owner)
        set_flash_vars(owner->get_flash_vars());
    for (;;)
    {
        if (!(m_frame_time <= m_time_remainder))
            break;
        // Read again for each frame, so a clip replaced meanwhile is picked up, and held strongly
        // so that a script replacing it cannot free it in the middle of its own advance.
        smart_ptr<character> movie = m_movie;
        if (!m_first_frame_done && movie)
        {
            if (movie->is(2))
                static_cast<sprite_instance*>(movie.get_ptr())->do_init_actions();
            movie->construct();
        }
        // At 25 frames per second (0.04 s) with nothing gathered and dt 0.1, catch-up advances
        // twice by 0.04; without it the clip advances once by the full 0.1.
        if (movie)
            movie->advance(catch_up ? m_frame_time : dt);
        if (!m_first_frame_done)
        {
            // Set before LOAD is sent, so a handler that leads back into advance or display does
            // not start the first frame again.
            m_first_frame_done = true;
            send(movie.get_ptr(), event_id::LOAD);
        }
        m_time_remainder -= m_frame_time;
        if (!catch_up)
            break;
    }
    if (m_collect_countdown <= 0.0f)
    {
        // The order matters: what the root reaches must be marked between the two player calls, or
        // the sweep would take it for garbage. The countdown starts at 0, so the first call with a
        // due frame collects.
        if (player* p = m_player.get_ptr())
        {
            p->set_as_garbage();
            mark_alive();
            p->clear_garbage();
        }
        m_collect_countdown = 2.0f;
    }
    // Drops whole frames that were not played and keeps the fraction. In the example above without
    // catch-up, 0.06 is left after one frame and becomes 0.02.
    m_time_remainder = std::fmod(m_time_remainder, m_frame_time);
}

void root::mark_alive()
{
    m_frame_listeners.alive();
    if (m_movie)
        m_movie->this_alive();
}

void root::display()
{
    if (!m_movie || !m_movie->get_visible())
        return;
    // The clip must be constructed before it is drawn; a full second is passed so that a frame
    // falls due.
    if (!m_first_frame_done)
        advance(1.0f, false);
    begin_display();
    m_movie->display();
    // Deferred text is drawn after the clip, hence over it, and must come before end_display
    // closes the frame.
    flush_buffered_text();
    end_display();
}

void root::begin_display()
{
    if (!s_render_handler)
        return;
    point a, b;
    if (m_def)
    {
        const rect& frame = m_def->get_frame_size();
        a = point(frame.m_x_min, frame.m_y_min);
        b = point(frame.m_x_max, frame.m_y_max);
    }
    // The corners go in as twips and come out as the world rectangle that fills the viewport.
    logical_to_screen(a);
    logical_to_screen(b);
    s_render_handler->set_blend_mode(0);
    if (player* p = m_player.get_ptr())
        s_render_handler->set_context(p->get_context());
    s_render_handler->begin_display(m_background, m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3], a.m_x,
                                    b.m_x, a.m_y, b.m_y);
}

void root::end_display()
{
    if (!s_render_handler)
        return;
    s_render_handler->end_display();
    s_render_handler->set_context(nullptr);
}

void root::flush_buffered_text()
{
    if (m_buffered_texts.size() == 0)
        return;
    // is_flushing answers true while the fields draw, which lets a field tell this pass from the
    // one that deferred it. The size is read on each step, so a field added meanwhile is drawn too
    // before the list is cleared.
    m_flushing = true;
    for (int i = 0; i < m_buffered_texts.size(); ++i)
        if (m_buffered_texts[i])
            m_buffered_texts[i]->display();
    m_flushing = false;
    m_buffered_texts.clear();
}

// Screen mapping.

bool root::is_sideways() const
{
    // Orientations other than 0 and 2 swap the screen axes; with no render handler the movie is
    // upright.
    const int mode = s_render_handler ? s_render_handler->get_orientation() : 0;
    return mode != 0 && mode != 2;
}

float root::movie_width() const
{
    // Without a definition the size is 1, since callers divide by it. Otherwise 20 twips make a
    // pixel: 11000 twips are 550.
    if (!m_def)
        return 1.0f;
    const rect& frame = m_def->get_frame_size();
    return (frame.m_x_max - frame.m_x_min) / 20.0f;
}

float root::movie_height() const
{
    if (!m_def)
        return 1.0f;
    const rect& frame = m_def->get_frame_size();
    return (frame.m_y_max - frame.m_y_min) / 20.0f;
}

root::display_state root::get_display_state() const
{
    display_state state;
    for (int i = 0; i < 4; ++i)
    {
        state.viewport[i] = m_viewport[i];
        state.bounds[i] = m_bounds[i];
    }
    state.pixel_scale = m_pixel_scale;
    return state;
}

void root::set_display_state(const display_state& state)
{
    // Writes the fields directly instead of going through set_display_bounds, so nothing is
    // refitted or published.
    for (int i = 0; i < 4; ++i)
    {
        m_viewport[i] = state.viewport[i];
        m_bounds[i] = state.bounds[i];
    }
    m_pixel_scale = state.pixel_scale;
}

void root::set_offscreen_viewport(int width, int height)
{
    m_viewport[0] = m_viewport[1] = 0;
    m_viewport[2] = width;
    m_viewport[3] = height;
    m_offscreen = true;
    set_display_bounds(0, 0, width, height, 0);
    m_offscreen = false;
}

void root::set_display_viewport(int x, int y, int width, int height)
{
    // An unchanged viewport leaves the bounds alone, so a mode 1 or 2 fit survives repeated calls.
    // A changed one resets the bounds to the stretched viewport.
    if (m_viewport[0] == x && m_viewport[1] == y && m_viewport[2] == width && m_viewport[3] == height)
        return;
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    set_display_bounds(x, y, width, height, 0);
}

void root::set_display_bounds(int x, int y, int w, int h, scale_mode mode)
{
    const float W = movie_width();
    const float H = movie_height();
    const bool sideways = is_sideways();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // The vertical scale over the horizontal one. A 400x300 movie in 800x300 gives 1 / 2 = 0.5.
    // Mode 1 then makes the height 300 / 0.5 = 600 and y -150, overflowing evenly; mode 2 makes
    // the width 800 * 0.5 = 400 and x 200, leaving equal margins.
    const float m = sideways ? (fh / W) / (fw / H) : (fh / H) / (fw / W);
    if (mode == 1)
    {
        if (m >= 1.0f)
        {
            const int nw = static_cast<int>(fw * m);
            x -= (nw - w) / 2;
            w = nw;
        }
        else
        {
            const int nh = static_cast<int>(fh / m);
            y -= (nh - h) / 2;
            h = nh;
        }
    }
    else if (mode == 2)
    {
        if (m >= 1.0f)
        {
            const int nh = static_cast<int>(fh / m);
            y -= (nh - h) / 2;
            h = nh;
        }
        else
        {
            const int nw = static_cast<int>(fw * m);
            x -= (nw - w) / 2;
            w = nw;
        }
    }
    if (m_bounds[0] == x && m_bounds[1] == y && m_bounds[2] == w && m_bounds[3] == h)
        return;
    m_bounds[0] = x;
    m_bounds[1] = y;
    m_bounds[2] = w;
    m_bounds[3] = h;
    const float bw = static_cast<float>(w);
    const float bh = static_cast<float>(h);
    // The larger of the two axis scales, so a stretched movie reports its finer axis: 800x300
    // bounds for a 400x300 movie give 2.
    m_pixel_scale = sideways ? std::fmax(bw / H, bh / W) : std::fmax(bw / W, bh / H);
    if (!m_player.get_ptr() || m_offscreen)
        return;
    // What the movie's scripts will read as the global "Viewport" object once script objects
    // exist: the visible part of the movie in movie pixels.
    point top_left(0.0f, 0.0f);
    point bottom_right(static_cast<float>(m_viewport[0] + m_viewport[2]),
                       static_cast<float>(m_viewport[1] + m_viewport[3]));
    // With the mode 1 fit above (bounds 0, -150, 800, 600), the corners become (0, 75) and (400,
    // 225): the middle half of the movie's height is visible.
    screen_to_logical(top_left);
    screen_to_logical(bottom_right);
    // Recorded before the global object is looked up, so the host's getters are current even when
    // the scripts cannot be told.
    m_published_viewport = rect(top_left.m_x, bottom_right.m_x, top_left.m_y, bottom_right.m_y);
    ++m_viewport_publications;
    player* owner = m_player.get_ptr();
    as_object* global = owner->get_global();
    if (!global)
        return;
    // A new object is made for each publication, so a script that kept the previous one goes on
    // reading the old values.
    smart_ptr<as_object> viewport = new (swf::MEMHINT_DEFAULT) as_object(owner);
    if (!viewport)
        return;
    viewport->set_member(zu_stringi("xMin"), as_value(static_cast<double>(top_left.m_x)));
    viewport->set_member(zu_stringi("yMin"), as_value(static_cast<double>(top_left.m_y)));
    viewport->set_member(zu_stringi("xMax"), as_value(static_cast<double>(bottom_right.m_x)));
    viewport->set_member(zu_stringi("yMax"), as_value(static_cast<double>(bottom_right.m_y)));
    global->set_member(zu_stringi("Viewport"), as_value(viewport.get_ptr()));
}

void root::get_display_viewport(int* x, int* y, int* width, int* height) const
{
    *x = m_viewport[0];
    *y = m_viewport[1];
    *width = m_viewport[2];
    *height = m_viewport[3];
}

void root::get_display_bounds(int* x, int* y, int* width, int* height) const
{
    *x = m_bounds[0];
    *y = m_bounds[1];
    *width = m_bounds[2];
    *height = m_bounds[3];
}

void root::screen_to_logical(point& p) const
{
    const float W = movie_width();
    const float H = movie_height();
    const float bx = static_cast<float>(m_bounds[0]), by = static_cast<float>(m_bounds[1]);
    const float bw = static_cast<float>(m_bounds[2]), bh = static_cast<float>(m_bounds[3]);
    if (is_sideways())
    {
        // Turned, x is measured along the height of the bounds and y along their width, so the
        // origins and scales swap.
        const float x = (p.m_x - by) / (bh / W);
        const float y = (p.m_y - bx) / (bw / H);
        p = point(x, y);
    }
    else
    {
        p.m_x = (p.m_x - bx) / (bw / W);
        p.m_y = (p.m_y - by) / (bh / H);
    }
}

// Expresses the frame relative to the viewport, still in twips; it is the identity when bounds and
// viewport match at the origin. In the mode 1 example the frame's y range of 0 to 6000 maps to
// 1500 to 4500, which is the visible 75 to 225 pixels.
void root::logical_to_screen(point& p) const
{
    const float W = movie_width();
    const float H = movie_height();
    const float vw = static_cast<float>(m_viewport[2]), vh = static_cast<float>(m_viewport[3]);
    const float bx = static_cast<float>(m_bounds[0]), by = static_cast<float>(m_bounds[1]);
    const float bw = static_cast<float>(m_bounds[2]), bh = static_cast<float>(m_bounds[3]);
    if (is_sideways())
    {
        const float x = (vh / bh) * p.m_x - 20.0f * by / (bh / W);
        const float y = (vw / bw) * p.m_y - 20.0f * bx / (bw / H);
        p = point(x, y);
    }
    else
    {
        p.m_x = (vw / bw) * p.m_x - 20.0f * bx / (bw / W);
        p.m_y = (vh / bh) * p.m_y - 20.0f * by / (bh / H);
    }
}

// Pointer input.

void root::notify_mouse_state(int x, int y, int buttons)
{
    // Only stores the state; events are sent by generate_mouse_button_events.
    m_mouse_x = x;
    m_mouse_y = y;
    m_mouse_buttons = buttons;
}

void root::get_mouse_state(int* x, int* y, int* buttons) const
{
    if (x)
        *x = m_mouse_x;
    if (y)
        *y = m_mouse_y;
    if (buttons)
        *buttons = m_mouse_buttons;
}

void root::start_drag(character* ch, bool lock_centre, bool constrained, const rect& bounds)
{
    m_drag_state.m_character = ch;
    // An origin captured for an earlier drag would not fit this character, so it has to be taken
    // afresh.
    m_drag_state.m_origin_captured = false;
    m_drag_state.m_lock_centre = lock_centre;
    m_drag_state.m_constrained = constrained;
    m_drag_state.m_x0 = bounds.m_x_min;
    m_drag_state.m_y0 = bounds.m_y_min;
    m_drag_state.m_x1 = bounds.m_x_max;
    m_drag_state.m_y1 = bounds.m_y_max;
    if (ch)
        ch->set_changed_up_the_tree();
}

void root::generate_mouse_button_events(mouse_button_state* ms)
{
    if (!ms)
        return;
    // Held strongly because the handlers run below may drop other references to it; it is written
    // back to ms at the end.
    smart_ptr<character> active = ms->m_active_entity;
    character* topmost = ms->m_topmost_entity.get_ptr();
    if (s_render_handler)
        s_render_handler->set_cursor(active && active->can_handle_mouse_event() ? render_handler::ACTIVE_CURSOR
                                                                              : render_handler::SYSTEM_CURSOR);
    bool up_phase = !ms->m_mouse_button_state_last;
    if (ms->m_mouse_button_state_last)
    {
        // With the button held, menu entities hand the drag over: press on item A, slide to item
        // B, and B becomes active and later gets the RELEASE. The two branches below then do
        // nothing, as topmost and active are equal.
        if ((!active || active->get_track_as_menu()) && topmost && topmost != active.get_ptr() &&
            topmost->get_track_as_menu())
        {
            active = topmost;
            send(active.get_ptr(), event_id::DRAG_OVER);
            ms->m_mouse_inside_entity_last = true;
        }
        // The inside flag makes these fire only when the pointer crosses the edge of the active
        // entity, not on each call while it stays in or out.
        if (ms->m_mouse_inside_entity_last && topmost != active.get_ptr())
        {
            send(active.get_ptr(), event_id::DRAG_OUT);
            ms->m_mouse_inside_entity_last = false;
        }
        else if (!ms->m_mouse_inside_entity_last && topmost == active.get_ptr())
        {
            send(active.get_ptr(), event_id::DRAG_OVER);
            ms->m_mouse_inside_entity_last = true;
        }
        if (!ms->m_mouse_button_state_current)
        {
            ms->m_mouse_button_state_last = false;
            if (active)
            {
                if (ms->m_mouse_inside_entity_last)
                    send(active.get_ptr(), event_id::RELEASE);
                else if (!active->get_track_as_menu())
                    send(active.get_ptr(), event_id::RELEASE_OUTSIDE);
            }
            // Goes on to the up phase in the same call: pressing A and releasing over B, neither a
            // menu, sends A RELEASE_OUTSIDE and ROLL_OUT, then B ROLL_OVER. PRESS cannot follow,
            // as the button is now up.
            up_phase = true;
        }
    }
    if (up_phase)
    {
        if (topmost != active.get_ptr())
        {
            send(active.get_ptr(), event_id::ROLL_OUT);
            active = topmost;
            send(active.get_ptr(), event_id::ROLL_OVER);
            ms->m_mouse_inside_entity_last = true;
        }
        if (ms->m_mouse_button_state_current)
        {
            // The old holder loses the focus before the new one is asked, and the new one gets it
            // only if it answers SETFOCUS with true. Pressing on empty space or on a character
            // that declines leaves nothing focused.
            if (m_focus.get_ptr() != active.get_ptr())
            {
                smart_ptr<character> old = m_focus;
                if (old)
                {
                    send(old.get_ptr(), event_id::KILLFOCUS);
                    m_focus = nullptr;
                }
                if (active && send(active.get_ptr(), event_id::SETFOCUS))
                    m_focus = active;
            }
            send(active.get_ptr(), event_id::PRESS);
            ms->m_mouse_button_state_last = true;
            ms->m_mouse_inside_entity_last = true;
        }
    }
    ms->m_active_entity = active;
}

} // namespace reel
