/*
 * Runs one Flash movie as an interactive menu layer. Initialize sets up the library and the
 * default context once for the process; Load then creates a player and its root, and after that
 * the cursor and direction input, Update and Render work on that root. Input becomes focus, press
 * and click events per controller, which go to the listener first and then to the movie's script
 * handlers. Most calls that take a path resolve it with Find and pass on to the variant that takes
 * a character. The searches reuse lists held by the layer, so a result list lasts only until the
 * next search.
 */
#include "game/ui/RenderFX.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "game/ui/SWFCallbacks.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/render.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/bitmap_font.h"
#include "src/libs/reel/src/edit_text_character.h"
#include "src/libs/reel/src/filter_engine.h"
#include "src/libs/reel/src/font.h"
#include "src/libs/reel/src/text.h"
#include "src/libs/reel/src/base/utf8.h"
#include "src/libs/reel/src/filters.h"
#include "src/libs/reel/src/glyph_texture_cache.h"
#include "src/libs/reel/src/types.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/reel_avm2.h"
#include "src/libs/reel/src/reel_freetype.h"
#include "src/libs/reel/src/tag_loaders.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/reel_render_handler_korin.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "src/libs/reel/src/root.h"

namespace {

// asClip relies on this test for its static_cast; a null character is answered with false.
bool isClip(const reel::character* c) { return c && c->is(2); }

reel::sprite_instance* asClip(reel::character* c)
{
    return isClip(c) ? static_cast<reel::sprite_instance*>(c) : nullptr;
}

// The script handler of each event type; null where the type has none.
const char* const k_handlers[] = {"on_focus_in",      "on_focus_out", "on_clicked",  nullptr,
                                  "onPress",          nullptr,        "onRelease",   "onReleaseOutside",
                                  "onRollOver",       "onRollOut",    "onDragOver",  "onDragOut",
                                  "onPressLeft",      "onPressRight"};

// Builds an event without a position, for focus, navigation and delayed clicks; touchEvent adds
// the position and the button.
RenderFX::Event plainEvent(reel::character* c, int type, int controller)
{
    RenderFX::Event event;
    event.character = c;
    event.name = c ? c->get_name().c_str() : "";
    event.type = type;
    event.controller = controller;
    return event;
}

} // namespace

// Also serves as the mark that the library is set up: Initialize does nothing while it is set, and
// Finalize does nothing while it is null.
reel::player_context* RenderFX::s_default_context = nullptr;

void fs_callback(reel::character*, const char*, const char*) {}

void log_callback(bool, const char*) {}

reel::zu_file* file_opener(const char* path) { return reel::open_host_file(path); }

// The library calls a plain function with no layer attached. The way back is the player's
// m_userdata, which Load sets before it reads the file, so a command sent during loading already
// finds its layer.
void fscommand_callback_handler(reel::character* character, const char* command, const char* arguments)
{
    reel::player* owner = character ? character->get_player() : nullptr;
    if (RenderFX* fx = owner ? static_cast<RenderFX*>(owner->m_userdata) : nullptr)
        fx->FSCommand(command, arguments);
}

RenderFX::RenderFX() {}

RenderFX::~RenderFX() { Unload(); }

// The allocator comes first because the later steps may take memory from it, and the context comes
// last, once the callbacks and the render handler are in place. A second call returns at once,
// even with other parameters.
void RenderFX::Initialize(InitializationParameters& parameters)
{
    if (s_default_context)
        return;
    reel::init_memory_allocator();
    reel::register_file_opener_callback(file_opener);
    reel::register_fscommand_callback(fs_callback);
    reel::register_fscommand_callback(fscommand_callback_handler);
    if (reel::get_verbose_parse())
        reel::register_log_callback(log_callback);
    reel::register_fontfile_callback(get_fontfile);
    reel::register_sprite_mouse_filter(sprite_can_handle_mouse_event_callback);
    // Without a driver no render handler is created; the rest of this file tests s_render_handler
    // before using it.
    if (parameters.driver)
    {
        reel::render_handler_korin* handler = reel::create_render_handler_korin(parameters.driver);
        reel::s_render_handler = handler;
        if (handler)
        {
            handler->open();
            handler->set_antialiased(true);
        }
    }
    if (parameters.textureLoader)
        reel::register_texture_loader_callback(parameters.textureLoader);
    reel::standard_method_map_init();
    s_default_context = CreateContext(parameters);
}

void RenderFX::Initialize(korin::video::IVideoDriver* driver)
{
    reel::log_msg("RenderFX::Initialize(reel::video_driver* videoDriver) deprecated. Use "
                  "RenderFX::Initialize(InitializationParameters& parameters) instead.\n");
    InitializationParameters parameters;
    parameters.driver = driver;
    Initialize(parameters);
}

// Changes nothing: the cache sizes are read from the InitializationParameters when a context is
// created.
void RenderFX::InitializeGlyphTextureCache(int, int)
{
    reel::log_msg("RenderFX::InitializeGlyphTextureCache(int width, int height) deprecated. Use "
                  "RenderFX::Initialize(InitializationParameters& parameters) instead.\n");
}

reel::player_context* RenderFX::CreateContext(InitializationParameters& parameters)
{
    reel::player_context* context = reel::create_player_context(
        parameters.glyphCacheWidth, parameters.glyphCacheHeight, parameters.bitmapGlyphCacheWidth,
        parameters.bitmapGlyphCacheHeight, parameters.loadFontsIntoMemory, parameters.glyphScale);
    // Images that the menus' scripts load come from the driver's texture manager.
    if (context)
        context->set_video_driver(parameters.driver);
    return context;
}

// The context belongs to the library's memory, so it is released with the library's own delete and
// not with a plain one.
void RenderFX::DestroyContext(reel::player_context* context)
{
    if (context)
        reel::delete_internal(context);
}

// Takes things down in the reverse sense of Initialize: the context first, then the render
// handler, then the library's shared tables, and the allocator last, since the steps before it
// still give memory back. Layers should be unloaded before this call, because Unload releases
// library objects too.
void RenderFX::Finalize()
{
    if (!s_default_context)
        return;
    DestroyContext(s_default_context);
    s_default_context = nullptr;
    if (reel::s_render_handler)
    {
        reel::destroy_render_handler_korin(static_cast<reel::render_handler_korin*>(reel::s_render_handler));
        reel::s_render_handler = nullptr;
    }
    reel::clears_tag_loaders();
    reel::clear_shared_libs();
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::clear_disasm();
    reel::register_fontfile_callback(nullptr);
    reel::register_sprite_mouse_filter(nullptr);
    reel::close_memory_allocator();
}

// Loads a movie into this layer, in the given context or else the default one. On failure the
// player may already exist while m_context is null; the input code tests m_context and stays idle.
bool RenderFX::Load(const char* path, reel::player_context* context)
{
    if (!context)
        context = s_default_context;
    if (!path || !context)
    {
        reel::log_error("RenderFX::Load: no %s, nothing loaded\n", path ? "player context" : "path");
        return false;
    }
    m_fileName = path;
    m_player = new (swf::MEMHINT_DEFAULT) reel::player(context);
    m_player->m_userdata = this;

    // The folder of the file (up to and including its last separator) is where the movie's
    // own references are looked up.
    const std::size_t length = std::strlen(path);
    // Searches backwards for the last separator of either kind: "ui/menus/main.swf" gives the
    // folder "ui/menus/". A path without a separator leaves the player's working folder unset.
    for (std::size_t i = length; i > 0; --i)
    {
        if (path[i - 1] == '/' || path[i - 1] == '\\')
        {
            const std::string folder(path, i);
            m_player->set_workdir(folder.c_str());
            break;
        }
    }

    m_root = m_player->load_file(path);
    // The search context starts as the root movie; Find looks there before anywhere else.
    m_context = m_root ? m_root->get_root_movie() : nullptr;
    if (!m_context)
    {
        // Without a root movie nothing can be found, drawn or touched: the layer stays inert.
        reel::log_error("RenderFX::Load: %s gave no movie, the menu layer stays inert\n", path);
        return false;
    }
    return true;
}

// Also run by the destructor, and it may be called on a layer that never loaded anything.
// References to characters go first, then the root and the player, so that no controller, list or
// index still names a character of a movie that is gone.
void RenderFX::Unload()
{
    if (reel::s_render_handler)
        reel::s_render_handler->reset();
    for (Controller& c : m_controllers)
    {
        c.focus = nullptr;
        c.hover = nullptr;
        c.cursor = nullptr;
        c.pendingClick = nullptr;
        c.pressed = nullptr;
    }
    m_characterIterator.clear();
    m_depthSearch.levels.clear();
    m_depthSearch.entries.clear();
    m_searchIndex = SearchIndex();
    m_root = nullptr;
    m_player = nullptr;
    m_fileName = "";
    m_context = nullptr;
}

void RenderFX::Update(int milliseconds, bool wholeFrames)
{
    // Counts calls of Update, not milliseconds, and comes to rest at -1. PlayAnim sets it when a
    // "released" animation is asked for.
    if (m_animCountdown >= 0)
        --m_animCountdown;
    // The local reference keeps the root alive through advance, during which scripts and listeners
    // can run.
    reel::smart_ptr<reel::root> held = m_player ? m_player->get_root() : nullptr;
    // The player takes seconds: 33 milliseconds become 0.033.
    if (held)
        held->advance(static_cast<float>(milliseconds / 1000.0), wholeFrames);
    if (m_inputBehavior & INPUT_NO_ANIMATIONS)
        return;
    for (int i = 0; i < k_controllerCount; ++i)
    {
        // Held: the handlers may replace the pending click.
        reel::smart_ptr<reel::character> pending = m_controllers[i].pendingClick;
        // The second half of an animated click. UpdateCursor or UpdateInput started the animation
        // and stored the character; the click is reported only when that clip has stopped playing.
        if (!pending || pending->get_play_state() != reel::character::STOP)
            continue;
        Event clicked = plainEvent(pending.get_ptr(), EVENT_CLICKED, i);
        SendEvent(clicked);
        m_controllers[i].pendingClick = nullptr;
    }
}

bool sprite_can_handle_mouse_event_callback(reel::character* character)
{
    return RenderFX::CanHandleMouseEvent(character);
}

// Decides what can be touched, for the library's mouse filter as well as for UpdateCursor. A name
// that contains "btn" anywhere, such as "btn_nextList", makes a button; if it is a clip it must
// also be enabled. Other characters qualify only through a mouse handler of their own.
bool RenderFX::CanHandleMouseEvent(reel::character* character)
{
    if (!character)
        return false;
    if (std::strstr(character->get_name().c_str(), "btn"))
    {
        reel::sprite_instance* clip = asClip(character);
        return !clip || clip->get_enabled();
    }
    return character->get_mouse_handler();
}

// Converts logical pixels to twips, 20 to a pixel, and then into the character's own space through
// the inverse of its world matrix. The point (10, 5) becomes (200, 100) before that step, and this
// is the result for a null character.
reel::point RenderFX::GetLocalPosition(reel::character* character, float x, float y)
{
    reel::point local(x * 20.0f, y * 20.0f);
    if (!character)
        return local;
    reel::matrix inverse;
    inverse.set_inverse(character->get_world_matrix());
    return inverse.transform(local);
}

// A null path, or one that finds nothing, takes the controller's cursor clip away.
void RenderFX::SetCursor(const char* path, int controller)
{
    if (controller < 0 || controller >= k_controllerCount)
        return;
    m_controllers[controller].cursor = path ? Find(path) : nullptr;
}

namespace {
// Takes x and y in logical pixels; the event carries them in twips relative to the character.
RenderFX::Event touchEvent(reel::character* c, int type, int controller, float x, float y, int down)
{
    RenderFX::Event event = plainEvent(c, type, controller);
    const reel::point local = RenderFX::GetLocalPosition(c, x, y);
    event.x = local.m_x;
    event.y = local.m_y;
    event.buttonDown = down;
    return event;
}
} // namespace

// Turns one controller's new position and button state into events. It records the state, moves
// the cursor clip, finds the character under the point, settles the focus, reports roll and drag
// changes, and last handles press, release or move on the focused character. The order matters:
// the roll and drag steps compare this call's hit with the hover left by the call before.
void RenderFX::UpdateCursor(Cursor& cursor, int i)
{
    if (i < 0 || i >= k_controllerCount)
        return;
    Controller& ctl = m_controllers[i];
    // The previous state is read before it is overwritten; the differences below give the press,
    // the release and the movement.
    const float oldX = ctl.x;
    const float oldY = ctl.y;
    const int oldDown = ctl.down;
    ctl.x = cursor.x;
    ctl.y = cursor.y;
    std::memcpy(&ctl.angle, &cursor.angle, sizeof(ctl.angle));
    // Stored before the checks that may end the call. A finger that went down while the controller
    // was disabled is therefore not taken for a new press when it is enabled again.
    ctl.down = cursor.down;

    reel::point logical(cursor.x, cursor.y);
    if (m_root)
    {
        m_root->m_cursor_x = cursor.x;
        m_root->m_cursor_y = cursor.y;
        m_root->m_active_controller = i;
        // Converts the screen position into the movie's coordinates; without a root the raw
        // position is kept.
        m_root->screen_to_logical(logical);
    }
    const float lx = logical.m_x;
    const float ly = logical.m_y;
    const float X = 20.0f * lx;
    const float Y = 20.0f * ly;

    // The cursor clip follows the position even while input is disabled. Its matrix is built anew
    // at scale 1, and a coordinate that is not finite becomes 0.
    if (ctl.cursor)
    {
        reel::matrix m;
        m.set_scale_rotation(1.0f, 1.0f, cursor.angle);
        m.m_[0][2] = std::isfinite(X) ? X : 0.0f;
        m.m_[1][2] = std::isfinite(Y) ? Y : 0.0f;
        ctl.cursor->set_matrix(m);
    }

    const int b = m_inputBehavior;
    if (!ctl.enabled || !m_context || !m_root)
        return;
    // With this flag, new input waits until Update has delivered the pending click.
    if ((b & INPUT_IGNORE_WHILE_PENDING) && ctl.pendingClick)
        return;

    m_root->notify_mouse_state(static_cast<int>(lx), static_cast<int>(ly), 0);

    const bool pressed = cursor.down != 0 && oldDown == 0;
    const bool released = cursor.down == 0 && oldDown != 0;
    // Movement counts only while the button is down; a pointer that merely hovers is never
    // "moved".
    const bool moved = cursor.down != 0 && (cursor.x != oldX || cursor.y != oldY);

    // The flag widens the search from the current context to the root movie. The point is given in
    // twips.
    reel::character* from = (b & INPUT_TOPMOST_FROM_ROOT) ? GetFlashRoot() : m_context;
    reel::smart_ptr<reel::character> hit = from ? from->get_topmost_mouse_entity(X, Y) : nullptr;
    // The player answers the last character hit when none under the point takes input.
    if (hit && !hit->can_handle_mouse_event() && !CanHandleMouseEvent(hit.get_ptr()))
        hit = nullptr;
    const reel::smart_ptr<reel::character> previousFocus = ctl.focus;

    // While a character is pressed the focus stays on it, unless the focus follows the finger onto
    // another hit. A new press focuses whatever is under the point, or nothing. Between presses
    // the focus follows the pointer, unless INPUT_FOCUS_ON_PRESS limits that to dragging with the
    // follow flag.
    if (ctl.pressed)
    {
        if ((b & INPUT_FOCUS_FOLLOWS_FINGER) && hit && moved)
            SetFocus(hit.get_ptr(), i);
    }
    else if (pressed)
        SetFocus(hit.get_ptr(), i);
    else if (!(b & INPUT_FOCUS_ON_PRESS))
        SetFocus(hit.get_ptr(), i);
    else if ((b & INPUT_FOCUS_FOLLOWS_FINGER) && moved && hit)
        SetFocus(hit.get_ptr(), i);

    // A new press or release elsewhere cancels a click that is still waiting for its animation.
    if ((pressed || released) && ctl.pendingClick != ctl.focus)
        ctl.pendingClick = nullptr;
    // A button disabled in the middle of a touch loses its pressed state.
    if (ctl.pressed && !CanHandleMouseEvent(ctl.pressed.get_ptr()))
        ctl.pressed = nullptr;

    // On a change of focus the character hovered until now gets the roll-out and the new hit the
    // roll-over, in that order. The listener may refuse either one through CanHandleEvent.
    if (ctl.focus != previousFocus)
    {
        if (ctl.hover && CanHandleMouseEvent(ctl.hover.get_ptr()))
        {
            Event out = touchEvent(ctl.hover.get_ptr(), EVENT_ROLL_OUT, i, lx, ly, cursor.down);
            if (!m_eventListener || m_eventListener->CanHandleEvent(out))
                SendEvent(out);
        }
        if (hit && CanHandleMouseEvent(hit.get_ptr()))
        {
            Event over = touchEvent(hit.get_ptr(), EVENT_ROLL_OVER, i, lx, ly, cursor.down);
            if (!m_eventListener || m_eventListener->CanHandleEvent(over))
                SendEvent(over);
        }
    }

    if (moved && ctl.focus)
    {
        reel::smart_ptr<reel::character> f = ctl.focus;
        // Compares where the finger was with where it is: leaving the focused character is a
        // drag-out, coming back onto it a drag-over. Staying inside or staying outside leaves -1
        // and sends nothing.
        int type = -1;
        if (ctl.hover == f && hit != f)
            type = EVENT_DRAG_OUT;
        else if (ctl.hover != f && hit == f)
            type = EVENT_DRAG_OVER;
        if (type >= 0 && CanHandleMouseEvent(f.get_ptr()))
        {
            Event drag = touchEvent(f.get_ptr(), type, i, lx, ly, cursor.down);
            if (!m_eventListener || m_eventListener->CanHandleEvent(drag))
                SendEvent(drag);
        }
    }

    // Updated only now, since both blocks above need the previous hover.
    ctl.hover = hit;

    // Read again because the handlers called above may have moved the focus, and held because the
    // handlers below may drop it.
    reel::smart_ptr<reel::character> f = ctl.focus;
    if (!f || !CanHandleMouseEvent(f.get_ptr()))
        return;
    const bool animations = !(b & INPUT_NO_ANIMATIONS);
    if (pressed)
    {
        if ((b & INPUT_STICKY_FOCUS) || hit)
        {
            if (animations)
                PlayAnim(f.get_ptr(), "pressed");
            Event press = touchEvent(f.get_ptr(), EVENT_PRESS, i, lx, ly, cursor.down);
            SendEvent(press);
            ctl.pressed = f;
        }
        else
            ResetFocus(i);
    }
    else if (released)
    {
        // Lifting the finger away from the focused character cancels the touch: it gets a
        // release-outside and no click. With sticky focus the same gesture counts as a normal
        // release.
        if (!(b & INPUT_STICKY_FOCUS) && hit != f)
        {
            Event outside = touchEvent(f.get_ptr(), EVENT_RELEASE_OUTSIDE, i, lx, ly, cursor.down);
            SendEvent(outside);
            ResetFocus(i);
            ctl.pressed = nullptr;
        }
        else
        {
            Event release = touchEvent(f.get_ptr(), EVENT_RELEASE, i, lx, ly, cursor.down);
            if (!m_eventListener || m_eventListener->CanHandleEvent(release))
            {
                bool played = false;
                // The first label the clip has is played, "released" before "clicked". If one was
                // found, the click waits until the clip stops and is sent by Update; if none was,
                // or animations are off, it follows the release immediately.
                if (animations)
                    played = PlayAnim(f.get_ptr(), "released") || PlayAnim(f.get_ptr(), "clicked");
                SendEvent(release);
                if (played)
                    ctl.pendingClick = f;
                else
                {
                    Event clicked = touchEvent(f.get_ptr(), EVENT_CLICKED, i, lx, ly, 0);
                    SendEvent(clicked);
                }
            }
            ctl.pressed = nullptr;
        }
    }
    else if (moved)
    {
        if (animations)
        {
            Event move = touchEvent(f.get_ptr(), EVENT_MOVE, i, lx, ly, cursor.down);
            SendEvent(move);
        }
        // A drag makes the focused character the pressed one, so the next calls keep the focus on
        // it.
        ctl.pressed = f;
    }
    else if (!(b & INPUT_STICKY_FOCUS) && !hit && !ctl.pressed)
        ResetFocus(i);
}

// Moves the focus by direction bits: 1 towards smaller y, 2 towards larger y, 4 towards smaller x
// and 8 towards larger x; 0x10 clicks the focused character. Nothing happens without a focus or
// while a click is pending.
void RenderFX::UpdateInput(int directions, int controller)
{
    if (controller < 0 || controller >= k_controllerCount)
        return;
    Controller& ctl = m_controllers[controller];
    if (!ctl.focus || ctl.pendingClick)
        return;
    reel::smart_ptr<reel::character> f = ctl.focus;
    Event navigation = plainEvent(f.get_ptr(), EVENT_NAVIGATION, controller);
    navigation.data = directions;
    // The listener sees the request first and can consume it to do its own navigation.
    SendEvent(navigation);
    if (navigation.consumed)
        return;
    const reel::matrix& from = f->get_world_matrix();
    const float fx = from.m_[0][2];
    const float fy = from.m_[1][2];
    const int order[4] = {1, 2, 4, 8};
    // With several bits set, the first direction in this order that finds a button wins, and the
    // call ends there, before the click bit is looked at.
    for (int direction : order)
    {
        if (!(directions & direction) || !GetFlashRoot())
            continue;
        reel::character* best = nullptr;
        float bestDistance = 0.0f;
        // Flags 3 leave out hidden characters and disabled clips, together with what is inside
        // them.
        CharacterIterator& candidates = FindCharacters(GetFlashRoot(), "btn", 3);
        for (int k = 0; k < candidates.size(); ++k)
        {
            reel::character* c = candidates[k];
            if (c == f.get_ptr())
                continue;
            const reel::matrix& m = c->get_world_matrix();
            const float dx = m.m_[0][2] - fx;
            const float dy = m.m_[1][2] - fy;
            // Only the side counts, not the angle. For direction 2 with the focus at (0, 0),
            // buttons at (0, 100) and (300, 50) are both ahead; their squared distances are 10000
            // and 92500, so the first is taken.
            const bool ahead = (direction == 1 && dy < 0) || (direction == 2 && dy > 0) ||
                               (direction == 4 && dx < 0) || (direction == 8 && dx > 0);
            const float distance = dx * dx + dy * dy;
            if (ahead && (!best || distance < bestDistance))
            {
                best = c;
                bestDistance = distance;
            }
        }
        if (best)
        {
            // Called after the loop has ended, because focus handlers may search and so refill the
            // list that was being walked.
            SetFocus(best, controller);
            return;
        }
    }
    // The event itself comes from Update, once the clip has stopped.
    if ((directions & 0x10) && !(m_inputBehavior & INPUT_NO_ANIMATIONS))
    {
        PlayAnim(f.get_ptr(), "clicked");
        ctl.pendingClick = f;
    }
}

void RenderFX::Render()
{
    if (m_root)
        m_root->display();
}

void RenderFX::BeginDisplay()
{
    if (m_root)
        m_root->begin_display();
}

void RenderFX::EndDisplay()
{
    if (m_root)
        m_root->end_display();
}

void RenderFX::SetViewport(int x, int y, int width, int height)
{
    if (m_root)
        m_root->set_display_viewport(x, y, width, height);
}

void RenderFX::SetBounds(int x, int y, int width, int height, int scaleMode)
{
    if (m_root)
        m_root->set_display_bounds(x, y, width, height, scaleMode);
}

// Acts on the render handler that the layers share, as SetWireFrame does, so the setting is not
// limited to this layer.
void RenderFX::SetOrientation(int mode)
{
    if (reel::s_render_handler)
        reel::s_render_handler->set_orientation(mode);
}

void RenderFX::SetWireFrame(bool on)
{
    if (reel::s_render_handler)
        reel::s_render_handler->set_wire_frame(on);
}

void RenderFX::PreRender()
{
    if (reel::filter_engine::s_instance && m_root)
        reel::filter_engine::s_instance->run(m_root.get_ptr());
}

// Offers the event to the listener and, unless it was consumed, calls the script handler of that
// type on the character. The type is the index into k_handlers: type 4 calls "onPress", while type
// 3 has no handler and reaches the listener only, like a type outside the table.
void RenderFX::SendEvent(Event& event)
{
    // Without a listener nothing consumes the event: its script handler runs.
    if (m_eventListener)
        m_eventListener->OnEvent(event);
    if (event.consumed)
        return;
    if (event.type < 0 || event.type >= static_cast<int>(sizeof(k_handlers) / sizeof(k_handlers[0])))
        return;
    if (const char* handler = k_handlers[event.type])
        InvokeASCallback(event.character, handler, nullptr, 0);
}

void RenderFX::FSCommand(const char* command, const char* arguments)
{
    if (m_eventListener)
        m_eventListener->OnFSCommand(command, arguments);
}

// Moves a controller's focus and reports it: "focus_out" on the old clip, then "focus_in" on the
// new character, each label followed by its event. Focusing the same character again does nothing,
// so the animation does not restart. With INPUT_NO_ANIMATIONS the focus changes silently. The
// controller index is used as given and must be in range.
void RenderFX::SetFocus(reel::character* character, int controller)
{
    Controller& c = m_controllers[controller];
    if (character == c.focus.get_ptr())
        return;
    bool keep = false;
    if (!(m_inputBehavior & INPUT_NO_ANIMATIONS) && c.focus)
    {
        // Held, since the handlers may replace c.focus while the old character is still in use.
        reel::smart_ptr<reel::character> old = c.focus;
        reel::sprite_instance* clip = asClip(old.get_ptr());
        // A clip that has been disabled keeps its "disabled" look: it gets neither the label nor
        // the event.
        if (clip && clip->get_enabled())
        {
            PlayAnim(old.get_ptr(), "focus_out");
            Event out = plainEvent(old.get_ptr(), EVENT_FOCUS_OUT, controller);
            SendEvent(out);
        }
        // The handlers may have moved the focus already.
        keep = c.focus.get_ptr() == character;
    }
    if (!keep)
        c.focus = character;
    if ((m_inputBehavior & INPUT_NO_ANIMATIONS) || !character)
        return;
    Event in = plainEvent(character, EVENT_FOCUS_IN, controller);
    // The listener can refuse the new focus; the controller is then left with none rather than
    // with the old one.
    if (!m_eventListener || m_eventListener->CanHandleEvent(in))
    {
        PlayAnim(character, "focus_in");
        SendEvent(in);
    }
    else
    {
        c.focus = nullptr;
    }
}

void RenderFX::SetFocus(const char* path, int controller) { SetFocus(Find(path), controller); }

// The cast chooses the variant that takes a character, as a bare null would also fit the one that
// takes a path.
void RenderFX::ResetFocus(int controller)
{
    SetFocus(static_cast<reel::character*>(nullptr), controller);
    m_controllers[controller].pressed = nullptr;
}

// Calls a script method in the environment of the clip, or of the parent clip for characters such
// as text fields that have none. The result says that the call was made, not that the script
// defines the method.
bool RenderFX::InvokeASCallback(reel::character* character, const char* method, const reel::as_value* arguments,
                                int count)
{
    if (!character || !method)
        return false;
    reel::as_environment* env = nullptr;
    if (reel::sprite_instance* clip = asClip(character))
        env = clip->get_environment();
    else if (reel::sprite_instance* parent = asClip(character->get_parent()))
        env = parent->get_environment();
    if (!env)
        return false;
    // The script may remove the character from the movie, so it is held through the call.
    reel::smart_ptr<reel::character> hold = character;
    reel::call_method(env, character, method, arguments, count);
    return true;
}

bool RenderFX::InvokeASCallback(const char* path, const char* method, const reel::as_value* arguments, int count)
{
    return InvokeASCallback(Find(path), method, arguments, count);
}

namespace {
// Unlike Find, this also accepts a target that is a script object but not a character, so members
// of plain objects can be set by path.
reel::as_object* memberTarget(RenderFX& fx, const char* path)
{
    if (reel::character* found = fx.Find(path))
        return found;
    reel::character* rootMovie = fx.GetFlashRoot();
    return rootMovie && path ? rootMovie->find_target(path) : nullptr;
}
} // namespace

void RenderFX::SetMember(const char* path, const char* member, const reel::as_value& value)
{
    if (!member)
        return;
    if (reel::as_object* target = memberTarget(*this, path))
        target->set_member(reel::zu_stringi(member), value);
}

void RenderFX::SetMember(const char* path, const char* member, int value)
{
    // Script numbers are doubles, hence the conversion.
    SetMember(path, member, reel::as_value(static_cast<double>(value)));
}

void RenderFX::SetMember(const char* path, const char* member, const char* value)
{
    SetMember(path, member, reel::as_value(value));
}

// Sets a local variable in the clip's script environment, where SetMember would set a member of
// the object. Targets that are not clips are ignored.
void RenderFX::SetLocalVariable(const char* path, const char* name, const reel::as_value& value)
{
    reel::as_object* target = name ? memberTarget(*this, path) : nullptr;
    if (!target || !target->is(2))
        return;
    if (reel::as_environment* env = static_cast<reel::sprite_instance*>(target)->get_environment())
        env->set_local(reel::zu_string(name), value);
}

void RenderFX::GotoFrame(reel::character* character, int frame, bool play)
{
    reel::sprite_instance* clip = asClip(character);
    if (!clip)
        return;
    clip->goto_frame(frame);
    clip->set_play_state(play ? reel::character::PLAY : reel::character::STOP);
}

void RenderFX::GotoFrame(const char* path, int frame, bool play) { GotoFrame(Find(path), frame, play); }

// A label the clip does not have gives false and leaves the play state untouched. PlayAnim passes
// this result on, which is how callers choose a fallback label.
bool RenderFX::GotoFrame(reel::character* character, const char* label, bool play)
{
    reel::sprite_instance* clip = asClip(character);
    if (!clip || !label || !clip->goto_labeled_frame(reel::zu_stringi(label)))
        return false;
    clip->set_play_state(play ? reel::character::PLAY : reel::character::STOP);
    return true;
}

bool RenderFX::GotoFrame(const char* path, const char* label, bool play) { return GotoFrame(Find(path), label, play); }

bool RenderFX::PlayAnim(reel::character* character, const char* label, int)
{
    // Compares the first 8 characters only, so a longer label that starts with "released" counts
    // as well.
    if (label && std::strncmp(label, "released", 8) == 0)
        m_animCountdown = k_releaseCountdown;
    return GotoFrame(character, label, true);
}

bool RenderFX::PlayAnim(const char* path, const char* label, int) { return GotoFrame(path, label, true); }

// Frames count from 0: a clip of 10 frames is over at frame 9, and one of a single frame at once.
// Anything that is not a clip is never over.
bool RenderFX::IsAnimOver(reel::character* character)
{
    reel::sprite_instance* clip = asClip(character);
    return clip && clip->get_current_frame() >= clip->get_frame_count() - 1;
}

bool RenderFX::IsAnimOver(const char* path) { return IsAnimOver(Find(path)); }

int RenderFX::GetFrameCount(reel::character* character)
{
    reel::sprite_instance* clip = asClip(character);
    return clip ? clip->get_frame_count() : 0;
}

int RenderFX::GetFrameCount(const char* path) { return GetFrameCount(Find(path)); }

// Calls layout on the two glyph atlases and on the bitmaps of the movies in the context, so that
// this work is not left to the first frame that shows them. With draw set, each bitmap is also
// drawn once.
void RenderFX::ForceTexturesToVRAM(bool draw, reel::player_context* context)
{
    if (!context)
        context = s_default_context;
    if (!context)
        return;
    // Either provider may be absent; its atlas is then skipped.
    reel::texture_cache* atlases[2] = {
        context->get_glyph_provider() ? context->get_glyph_provider()->get_texture_cache() : nullptr,
        context->get_bitmap_glyph_provider() ? context->get_bitmap_glyph_provider()->get_texture_cache() : nullptr};
    for (reel::texture_cache* atlas : atlases)
        if (atlas && atlas->m_bitmap)
            atlas->m_bitmap->layout();
    const reel::array<reel::player*>& players = context->get_players();
    for (int i = 0; i < players.size(); ++i)
    {
        reel::root* r = players[i]->get_root();
        reel::movie_def_impl* def = r ? r->get_definition() : nullptr;
        if (!def)
            continue;
        const bool drawing = draw && reel::s_render_handler;
        // The draw calls have to stand between begin_display and end_display of the same root.
        if (drawing)
            r->begin_display();
        for (int k = 0; k < def->get_bitmap_info_count(); ++k)
        {
            reel::bitmap_info* bitmap = def->get_bitmap_info(k);
            if (!bitmap)
                continue;
            bitmap->layout();
            // The target rectangle is empty, so the bitmap is used by a draw call without covering
            // anything on the screen.
            if (drawing)
                reel::s_render_handler->draw_bitmap(reel::matrix::identity, bitmap, reel::rect(0, 0, 0, 0),
                                                    reel::rect(0, 1, 0, 1), reel::rgba(255, 255, 255, 255));
        }
        if (drawing)
            r->end_display();
    }
}

// The counterpart of ForceTexturesToVRAM for movie bitmaps; the glyph atlases are left as they
// are.
void RenderFX::UnloadTextures(reel::player_context* context)
{
    if (!context)
        context = s_default_context;
    if (!context)
        return;
    const reel::array<reel::player*>& players = context->get_players();
    for (int i = 0; i < players.size(); ++i)
    {
        reel::root* r = players[i]->get_root();
        reel::movie_def_impl* def = r ? r->get_definition() : nullptr;
        for (int k = 0; def && k < def->get_bitmap_info_count(); ++k)
            if (reel::bitmap_info* bitmap = def->get_bitmap_info(k))
                bitmap->unlayout();
    }
}

// Puts a bitmap character made from the texture in the place of the clip found at the path. With
// keepBounds the picture takes the clip's size, otherwise no bounds are handed over.
void RenderFX::SetTexture(const char* path, korin::video::ITexture* texture, bool keepBounds)
{
    reel::sprite_instance* clip = asClip(Find(path));
    if (!clip || !texture || !reel::s_render_handler || !m_player)
        return;
    reel::smart_ptr<reel::bitmap_info> bitmap = reel::s_render_handler->create_bitmap_info_texture(texture);
    if (!bitmap)
        return;
    reel::rect bounds;
    if (keepBounds)
    {
        // The character's bounds in its own coordinates: back through the inverse of its matrix.
        reel::rect placed;
        // These bounds include the clip's own matrix. A clip 100 wide at scale 2 measures 200
        // here; the inverse brings it back to 100, and the matrix scales it again when it is
        // drawn.
        clip->get_bound(&placed);
        reel::matrix inverse;
        inverse.set_inverse(clip->get_matrix());
        bounds.enclose_transformed_rect(inverse, placed);
    }
    reel::smart_ptr<reel::bitmap_character> def = new (swf::MEMHINT_DEFAULT)
        reel::bitmap_character(m_player.get_ptr(), bitmap.get_ptr(), keepBounds ? &bounds : nullptr);
    clip->replace_me(def.get_ptr());
}

// Takes the name under which the movie exports the bitmap, not the name of a character on the
// stage. The texture is changed in the bitmap's definition, so characters that share the bitmap
// change together.
void RenderFX::ReplaceTexture(const char* name, korin::video::ITexture* texture)
{
    reel::movie_def_impl* def = m_root ? m_root->get_definition() : nullptr;
    if (!def || !name)
        return;
    reel::character_def* exported = def->get_exported_resource(reel::zu_string(name));
    if (!exported || !exported->is(33))
        return;
    if (reel::bitmap_info* bitmap = static_cast<reel::bitmap_character_def*>(exported)->get_bitmap_info())
        bitmap->set_texture(texture);
}

// One buffer for the formatting calls of all layers: each call overwrites the text of the one
// before, so it must not be used from two threads at once.
char RenderFX::s_stringBuffer[RenderFX::k_stringBufferSize];

// Resets the atlases only; ClearFonts also empties the font tables.
void RenderFX::ClearGlyphTextureCaches(reel::player_context* context)
{
    if (!context)
        context = s_default_context;
    if (!context)
        return;
    if (reel::glyph_provider* glyphs = context->get_glyph_provider())
        if (reel::texture_cache* cache = glyphs->get_texture_cache())
            cache->reset();
    if (reel::bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        if (reel::texture_cache* cache = bitmaps->get_texture_cache())
            cache->reset();
}

// Empties the text fields of the context's layers before the font tables go, so that no field
// still shows glyphs of a cleared font. The texts are not put back: the menus have to set them
// again afterwards.
void RenderFX::ClearFonts(reel::player_context* context)
{
    if (!context)
        context = s_default_context;
    if (!context)
        return;
    const reel::array<reel::player*>& players = context->get_players();
    for (int i = 0; i < players.size(); ++i)
    {
        // Load stores the layer here, which is what leads from a player back to its RenderFX.
        RenderFX* fx = static_cast<RenderFX*>(players[i]->m_userdata);
        reel::character* rootMovie = fx ? fx->GetFlashRoot() : nullptr;
        if (!rootMovie)
            continue;
        CharacterIterator& all = fx->FindCharacters(rootMovie, nullptr, 0);
        // The list is not filtered, as SetText ignores characters that are not text fields.
        for (int k = 0; k < all.size(); ++k)
            fx->SetText(all[k], "", false);
    }
    // Both providers empty their atlas with their font tables.
    if (reel::glyph_provider* glyphs = context->get_glyph_provider())
        glyphs->clear_face_cache();
    if (reel::bitmap_glyph_provider* bitmaps = context->get_bitmap_glyph_provider())
        bitmaps->clear_font_cache();
}

namespace {
reel::edit_text_character* asText(reel::character* c)
{
    return c && c->is(32) ? static_cast<reel::edit_text_character*>(c) : nullptr;
}
} // namespace

// A null text empties the field; characters that are not text fields are ignored.
void RenderFX::SetText(reel::character* character, const char* text, bool html)
{
    if (reel::edit_text_character* field = asText(character))
        field->set_text_value(reel::zu_string(text ? text : ""), html);
}

void RenderFX::SetText(const char* path, const char* text, bool html) { SetText(Find(path), text, html); }

// Null means that there is no text field, which keeps that case apart from a field with an empty
// text.
const char* RenderFX::GetText(reel::character* character)
{
    reel::edit_text_character* field = asText(character);
    return field ? field->get_text().c_str() : nullptr;
}

const char* RenderFX::GetText(const char* path) { return GetText(Find(path)); }

// Gives the longest length, up to the one passed, that does not split the last UTF-8 character.
// For the bytes 61 62 C3 A9 and length 3, the lead byte C3 at index 2 needs two bytes, so the
// answer is 2; with length 4 the character is complete and the answer is 4.
int RenderFX::CompleteUtf8Length(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    int lead = length - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    const unsigned char first = static_cast<unsigned char>(text[lead]);
    const int size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead + size > length ? lead : length;
}

void RenderFX::FormatInto(reel::character* character, bool html, const char* format, va_list arguments)
{
    if (!character || !format)
        return;
    // The result is the length the whole text would need, so a value at or above the buffer size
    // means it was cut. A negative one is a formatting error, and the field is then emptied.
    const int written = std::vsnprintf(s_stringBuffer, sizeof(s_stringBuffer), format, arguments);
    if (written < 0)
        s_stringBuffer[0] = '\0';
    else if (written >= k_stringBufferSize)
    {
        // Cut before the character that straddles the end rather than inside it.
        s_stringBuffer[CompleteUtf8Length(s_stringBuffer, k_stringBufferSize - 1)] = '\0';
    }
    SetText(character, s_stringBuffer, html);
}

void RenderFX::FormatText(const char* path, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatInto(Find(path), false, format, arguments);
    va_end(arguments);
}

void RenderFX::FormatText(reel::character* character, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatInto(character, false, format, arguments);
    va_end(arguments);
}

void RenderFX::FormatHTML(const char* path, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatInto(Find(path), true, format, arguments);
    va_end(arguments);
}

void RenderFX::FormatHTML(reel::character* character, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatInto(character, true, format, arguments);
    va_end(arguments);
}

void RenderFX::SetVisible(const char* path, bool visible)
{
    if (reel::character* c = Find(path))
        c->set_visible(visible);
}

// Plays the matching label only when the state really changes, so repeated calls with the same
// value do not restart the animation. A clip without "activated" goes to "focus_out", its look
// when enabled but not focused.
void RenderFX::SetEnabled(reel::character* character, bool enabled)
{
    reel::sprite_instance* clip = asClip(character);
    if (!clip)
        return;
    if (clip->get_enabled() != enabled && !(m_inputBehavior & INPUT_NO_ANIMATIONS))
    {
        if (!enabled)
            PlayAnim(clip, "disabled");
        else if (!PlayAnim(clip, "activated"))
            PlayAnim(clip, "focus_out");
    }
    clip->set_enabled(enabled);
}

void RenderFX::SetEnabled(const char* path, bool enabled) { SetEnabled(Find(path), enabled); }

// Writes a fresh colour transform that holds only the alpha factor, so a tint set earlier by
// SetColorTransform is replaced. An alpha that is not finite becomes 0.
void RenderFX::SetAlpha(const char* path, float alpha)
{
    reel::character* c = Find(path);
    if (!c)
        return;
    reel::cxform cx;
    cx.m_[3][0] = std::isfinite(alpha) ? alpha : 0.0f;
    c->set_cxform(cx);
}

float RenderFX::GetAlpha(reel::character* character) { return character ? character->get_cxform().m_[3][0] : 0.0f; }

// Column 0 holds factors from 0 to 1 and column 1 offsets from 0 to 255. The multiplier 0xFF804020
// gives red 0.502, green 0.251, blue 0.125 and alpha 1.
void RenderFX::SetColorTransform(reel::character* character, unsigned multiplier, unsigned offset)
{
    if (!character)
        return;
    reel::cxform cx;
    // Rows red, green, blue, alpha; the colours' bytes are at bits 16, 8, 0 and 24.
    const int shifts[4] = {16, 8, 0, 24};
    for (int row = 0; row < 4; ++row)
    {
        cx.m_[row][0] = static_cast<float>((multiplier >> shifts[row]) & 0xFF) / 255.0f;
        cx.m_[row][1] = static_cast<float>((offset >> shifts[row]) & 0xFF);
    }
    character->set_cxform(cx);
}

void RenderFX::SetColorTransform(const char* path, unsigned multiplier, unsigned offset)
{
    SetColorTransform(Find(path), multiplier, offset);
}

// Changes the colour in a copy of the effect and sets the copy as a whole. Only drop shadows and
// glows take the colour; an index outside the filter list does nothing.
void RenderFX::SetColorFilter(reel::character* character, int index, unsigned colour)
{
    if (!character || index < 0 || index >= character->get_effect().filters.size())
        return;
    reel::effect copy = character->get_effect();
    reel::filter& f = copy.filters[index];
    if (f.type == reel::filter::DROP_SHADOW || f.type == reel::filter::GLOW)
    {
        // The lowest byte goes first: 0x11223344 is stored as 44, 33, 22, 11. This is not the
        // order that SetColorTransform uses.
        for (int k = 0; k < 4; ++k)
            f.color[k] = static_cast<std::uint8_t>((colour >> (8 * k)) & 0xFF);
    }
    character->set_effect(copy);
}

void RenderFX::SetColorFilter(const char* path, int index, unsigned colour)
{
    SetColorFilter(Find(path), index, colour);
}

// Rebuilds the matrix from the current scale and rotation with a new translation in twips, so x =
// 10 is stored as 200. The scales are the lengths of the matrix rows.
void RenderFX::SetPosition(reel::character* character, int x, int y)
{
    if (!character)
        return;
    const reel::matrix& current = character->get_matrix();
    float xScale = std::sqrt(current.m_[0][0] * current.m_[0][0] + current.m_[0][1] * current.m_[0][1]);
    // A length is never negative; the negative determinant of a mirrored character is carried over
    // as a negative x scale.
    if (current.get_determinant() < 0.0f)
        xScale = -xScale;
    const float yScale = std::sqrt(current.m_[1][0] * current.m_[1][0] + current.m_[1][1] * current.m_[1][1]);
    reel::matrix moved;
    moved.set_scale_rotation(xScale, yScale, current.get_rotation());
    moved.m_[0][2] = 20.0f * static_cast<float>(x);
    moved.m_[1][2] = 20.0f * static_cast<float>(y);
    character->set_matrix(moved);
}

void RenderFX::SetPosition(const char* path, int x, int y) { SetPosition(Find(path), x, y); }

bool RenderFX::RegisterDisplayCallback(reel::character* character, void (*callback)(reel::render_state&, void*),
                                       void* userData)
{
    if (!character)
        return false;
    character->set_display_callback(callback, userData);
    return true;
}

bool RenderFX::RegisterDisplayCallback(const char* path, void (*callback)(reel::render_state&, void*), void* userData)
{
    return RegisterDisplayCallback(Find(path), callback, userData);
}

// Preloads the glyphs of the text fields at and below the start, or of the whole movie when none
// is given. The result is true also when there was nothing to walk.
bool RenderFX::PreloadGlyphs(reel::character* start)
{
    if (!start)
        start = GetFlashRoot();
    if (!start)
        return true;
    CharacterIterator& all = FindCharacters(start, nullptr, 0);
    for (int k = 0; k < all.size(); ++k)
        if (reel::edit_text_character* field = asText(all[k]))
            field->preload_glyphs();
    return true;
}

int RenderFX::PreloadGlyphs(unsigned short* codes, int count, const char* fontName, int size, bool bold, bool italic,
                            const reel::filter* filter)
{
    if (!codes || count <= 0 || !m_player)
        return 0;
    // The font object only describes what is wanted, by name, bold and italic; the glyphs go into
    // the caches of the player's context.
    reel::smart_ptr<reel::font> font = new (swf::MEMHINT_DEFAULT) reel::font(m_player.get_ptr());
    font->set_name(reel::zu_string(fontName ? fontName : ""));
    font->set_bold(bold);
    font->set_italic(italic);
    return reel::preload_glyph_codes(m_player->get_context(), codes, count, font.get_ptr(), size, filter);
}

int RenderFX::PreloadGlyphs(const char* text, const char* fontName, int size, bool bold, bool italic,
                            const reel::filter* filter)
{
    if (!text)
        return 0;
    std::vector<unsigned short> codes;
    const char* cursor = text;
    // Ends at the code 0, the end of the text. "A" followed by U+00E9 gives the codes 0x41 and
    // 0xE9.
    while (const std::uint32_t code = reel::decode_next_unicode_character(&cursor))
        codes.push_back(static_cast<unsigned short>(code));
    if (codes.empty())
        return 0;
    return PreloadGlyphs(codes.data(), static_cast<int>(codes.size()), fontName, size, bold, italic, filter);
}

// This setting and the two below live in the loaded root or player, so they have no effect before
// Load and must be made again after another one.
void RenderFX::SetTextBufferingEnabled(bool on)
{
    if (m_root)
        m_root->m_text_buffering = on;
}

void RenderFX::SetAutoLoadGlyphsEnabled(bool on)
{
    if (m_root)
        m_root->m_glyph_auto_loading = on;
}

void RenderFX::SetRenderCachingEnabled(bool on)
{
    if (m_player)
        m_player->m_render_caching = on;
}

// Logs a character and what is below it, three spaces deeper per level. Flag 1 leaves out
// characters that are hidden or have a world alpha of 0, and flag 8 those whose change flag is not
// set, both with their children.
void RenderFX::TraceHierarchy(reel::character* character, int flags, int depth)
{
    if (depth == 0)
        reel::log_msg("Hierarchy:\n");
    if (!character)
        character = GetFlashRoot();
    if (!character)
        return;
    if ((flags & 1) && (!character->get_visible() || character->get_world_cxform().m_[3][0] == 0.0f))
        return;
    if ((flags & 8) && !character->get_change_flag())
        return;
    char indent[256];
    // 85 levels of 3 spaces are 255 characters, which with the zero fill the buffer exactly.
    const int levels = depth < 0 ? 0 : (depth > 85 ? 85 : depth);
    for (int i = 0; i < levels * 3; ++i)
        indent[i] = ' ';
    indent[levels * 3] = '\0';
    const unsigned address = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(character));
    if (reel::edit_text_character* field = asText(character))
    {
        reel::log_msg("%s edit: '%s' text='%s' @ 0x%x\n", indent, field->get_name().c_str(), field->get_text().c_str(),
                      address);
    }
    else if (reel::sprite_instance* clip = asClip(character))
    {
        reel::log_msg("%s sprite: '%s' f=%d %s @ 0x%x\n", indent, clip->get_name().c_str(), clip->get_current_frame(),
                      clip->get_play_state() == reel::character::STOP ? "STOP" : "PLAY", address);
        reel::display_list& children = clip->get_display_list();
        // A fixed depth bound: the indentation stops growing there, the walk too.
        if (depth < 85)
            for (int k = 0; k < children.size(); ++k)
                TraceHierarchy(children.get_character(k), flags, depth + 1);
    }
    else
    {
        reel::log_msg("%s ch: '%s' @ 0x%x\n", indent, character->get_name().c_str(), address);
    }
}

void RenderFX::DBG_TraceContextInformation(reel::character* character)
{
    if (!character)
        return;
    CharacterIterator& all = FindCharacters(character, nullptr, 0);
    for (int k = 0; k < all.size(); ++k)
    {
        std::printf("Found child named %s\n", all[k]->get_name().c_str());
        if (isClip(all[k]))
            std::printf("child is a sprite ...\n");
    }
}

reel::character* RenderFX::GetFlashRoot() const { return m_root ? m_root->get_root_movie() : nullptr; }

// Searches for a dotted path by name, at the start character and below it. The components must
// occur in order from the outside in, but levels between them may be left out: "menu.title" finds
// a "title" inside a "panel" inside "menu".
reel::character* RenderFX::Find(const char* path, reel::character* start)
{
    if (!path || !start)
        return nullptr;
    m_depthSearch.levels.clear();
    m_depthSearch.entries.clear();
    m_depthSearch.levels.push_back(0);
    m_depthSearch.entries.push_back(DepthSearchEntry{start, path});
    return DepthSearch(0);
}

// Goes through the tree level by level, so the match nearest to the start wins. Each entry pairs a
// character with the part of the path still to be found, and the children are queued with what
// remains after their parent.
reel::character* RenderFX::DepthSearch(int level)
{
    reel::array<int>& levels = m_depthSearch.levels;
    reel::array<DepthSearchEntry>& entries = m_depthSearch.entries;
    for (;; ++level)
    {
        // The entries of a level lie together, from its own start to the start of the next. The
        // root level is entry 0 alone; its children are appended from index 1 on, and the next
        // pass ends at the size of the list as it is then.
        const int first = levels[level];
        const int end = level + 1 < levels.size() ? levels[level + 1] : entries.size();
        if (level + 1 >= levels.size())
            levels.push_back(end);
        else
            levels[level + 1] = end;

        // Consecutive entries mostly share their remaining path (siblings): its first
        // component is measured once.
        const char* lastPath = nullptr;
        std::size_t componentLength = 0;
        for (int i = first; i < end; ++i)
        {
            // Copied: appending children may move the array.
            const DepthSearchEntry entry = entries[i];
            if (!entry.path)
                return nullptr;
            if (entry.path != lastPath)
            {
                const char* dot = std::strchr(entry.path, '.');
                componentLength = dot ? static_cast<std::size_t>(dot - entry.path) : std::strlen(entry.path);
                lastPath = entry.path;
            }
            const reel::zu_string& name = entry.character->get_name();
            const char* remainder = entry.path;
            // Whole names are compared, with case. A match on the last component is the result; an
            // earlier one hands the path after its dot to the children.
            if (static_cast<std::size_t>(name.length()) == componentLength &&
                std::memcmp(name.c_str(), entry.path, componentLength) == 0)
            {
                if (entry.path[componentLength] == '\0')
                    return entry.character;
                remainder = entry.path + componentLength + 1;
            }
            if (reel::sprite_instance* clip = asClip(entry.character))
            {
                reel::display_list& children = clip->get_display_list();
                for (int k = 0; k < children.size(); ++k)
                {
                    if (reel::character* child = children.get_character(k))
                        entries.push_back(DepthSearchEntry{child, remainder});
                }
            }
        }
        // Nothing was appended, so there is no deeper level to search.
        if (entries.size() == end)
            return nullptr;
    }
}

// Tries the search context first and then the whole movie, so a name that occurs twice is taken
// from the context. Last comes the player's own path lookup, whose result may be any script object
// and is accepted only if it is a character.
reel::character* RenderFX::Find(const char* path)
{
    if (reel::character* found = Find(path, m_context))
        return found;
    reel::character* rootMovie = GetFlashRoot();
    if (reel::character* found = Find(path, rootMovie))
        return found;
    if (!path || !rootMovie)
        return nullptr;
    reel::as_object* target = rootMovie->find_target(path);
    return target && target->is(1) ? static_cast<reel::character*>(target) : nullptr;
}

// Returns the layer's one list, which the next call clears and refills: finish with it before
// doing anything that may search again. Flag 1 leaves out hidden characters, 2 disabled clips and
// 4 characters without a name; a null pattern accepts any name.
RenderFX::CharacterIterator& RenderFX::FindCharacters(reel::character* start, const char* pattern, int flags)
{
    m_characterIterator.clear();
    CollectCharacters(start, pattern, flags);
    return m_characterIterator;
}

void RenderFX::CollectCharacters(reel::character* c, const char* pattern, int flags)
{
    if (!c)
        return;
    reel::sprite_instance* clip = asClip(c);
    // A disabled clip or hidden character ends the walk for its whole subtree. A name that does
    // not fit the pattern leaves out only the character itself, and its children are still
    // visited.
    if ((flags & 2) && clip && !clip->get_enabled())
        return;
    if ((flags & 1) && !c->get_visible())
        return;
    const reel::zu_string& name = c->get_name();
    if ((!pattern || std::strstr(name.c_str(), pattern)) && (!(flags & 4) || name.length() > 0))
        m_characterIterator.push_back(c);
    if (!clip)
        return;
    reel::display_list& children = clip->get_display_list();
    for (int k = 0; k < children.size(); ++k)
        CollectCharacters(children.get_character(k), pattern, flags);
}

// Rebuilds the index on each call, which walks the whole context. For several lookups keep the
// reference, and ask again after characters have come or gone.
RenderFX::SearchIndex& RenderFX::GetSearchIndex()
{
    m_searchIndex.Init(this);
    return m_searchIndex;
}

// Collects the named characters of the context and files each under its own name together with its
// full path, so that a lookup has to compare only the characters that share the last name.
void RenderFX::SearchIndex::Init(RenderFX* renderFX)
{
    m_table.clear();
    if (!renderFX || !renderFX->GetContext())
        return;
    CharacterIterator& named = renderFX->FindCharacters(renderFX->GetContext(), nullptr, 4);
    for (int i = 0; i < named.size(); ++i)
    {
        reel::character* c = named[i];
        // The non-empty names from the character up to the top, joined outermost first. A path
        // that does not fit the entry is left out of the index rather than cut to a wrong one.
        std::vector<const reel::zu_string*> names;
        for (reel::character* at = c; at; at = at->get_parent())
        {
            if (at->get_name().length() > 0)
                names.push_back(&at->get_name());
        }
        Entry entry{c, {}};
        std::size_t used = 0;
        bool fits = true;
        // The names were collected from the inside out, so they are read backwards: "title",
        // "panel", "menu" become "menu.panel.title".
        for (std::size_t k = names.size(); k-- > 0 && fits;)
        {
            const std::size_t length = static_cast<std::size_t>(names[k]->length());
            const std::size_t needed = length + (used ? 1 : 0);
            // The dot is counted for every name but the first, and reaching the full size is
            // already too much, as the final zero needs a byte.
            if (used + needed >= sizeof(entry.path))
            {
                fits = false;
                break;
            }
            if (used)
                entry.path[used++] = '.';
            std::memcpy(entry.path + used, names[k]->c_str(), length);
            used += length;
        }
        if (!fits)
        {
            reel::log_error("RenderFX::SearchIndex: the path of %s is longer than 255 bytes, not indexed\n",
                            c->get_name().c_str());
            continue;
        }
        entry.path[used] = '\0';
        m_table[c->get_name().c_str()].push_back(entry);
    }
}

// Takes the list of the last component and checks the rest of the path against each entry. The
// first entry that fits is returned, in the order of the walk that built the index, where
// RenderFX::Find prefers the one nearest to the start.
reel::character* RenderFX::SearchIndex::Find(const char* path) const
{
    if (!path)
        return nullptr;
    const char* lastDot = std::strrchr(path, '.');
    const char* key = lastDot ? lastDot + 1 : path;
    const auto list = m_table.find(key);
    if (list == m_table.end())
        return nullptr;
    for (const Entry& entry : list->second)
    {
        const std::size_t entryLength = std::strlen(entry.path);
        const char* component = path;
        std::size_t from = 0;
        for (;;)
        {
            const char* dot = std::strchr(component, '.');
            const std::string part = dot ? std::string(component, static_cast<std::size_t>(dot - component)) : component;
            // Each part is searched from where the last one ended, so levels may be skipped. For
            // "menu.title" against "menu.panel.title", "menu" ends at 4 and "title" is found at 11
            // and ends at 16, the entry's length, which makes the match.
            const char* at = std::strstr(entry.path + from, part.c_str());
            if (!at)
                break;
            from = static_cast<std::size_t>(at - entry.path) + part.size();
            if (from == entryLength)
                return entry.character;
            // The query has run out before the entry's path: this entry does not match.
            if (!dot)
                break;
            component = dot + 1;
        }
    }
    return nullptr;
}
