/*
 * Implements the methods scripts call on movie clips, each as a native that finds its clip with
 * sprite_getptr and does nothing when there is none. The natives convert between the script's
 * units and the player's: pixels to twips (20 to a pixel), script depths to display-list depths,
 * and percentages of alpha to bytes. The work itself is done by the clip, its parent's display
 * list, its canvas or the root. register_movieclip_methods hands the table of names and natives to
 * whoever installs them.
 */
#include "src/libs/reel/src/as_movieclip.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/canvas.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_definition.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace reel {

namespace {

// Script depth 0 is display-list depth 16384.
constexpr int DEPTH_OFFSET = 0x4000;
// Depth 0 means "on no display list" and depths are 16-bit: script depths keep inside.
constexpr int MIN_DEPTH = 1;
// Together with MIN_DEPTH and the offset this gives scripts the depths -16383 to 49151.
constexpr int MAX_DEPTH = 65535;

// For placing: a depth out of range is moved to the nearest valid one. Script depth 5 gives 16389,
// -20000 gives 1 and 60000 gives 65535. The sum is made in long long because adding the offset to
// a large int could overflow.
int to_internal_depth(const as_value& v)
{
    const long long depth = static_cast<long long>(to_int(v.to_number())) + DEPTH_OFFSET;
    if (depth < MIN_DEPTH)
        return MIN_DEPTH;
    if (depth > MAX_DEPTH)
        return MAX_DEPTH;
    return static_cast<int>(depth);
}

// A script depth to look a character up at: the internal depth without the clamping that
// placing needs, so that script depth -16384 looks at internal depth 0; -1 for a depth that no
// display list can hold.
int to_lookup_depth(const as_value& v)
{
    // Script depth 50000 would be 66384, which is past the limit and gives -1.
    const long long depth = static_cast<long long>(to_int(v.to_number())) + DEPTH_OFFSET;
    return depth < 0 || depth > MAX_DEPTH ? -1 : static_cast<int>(depth);
}

float to_float(const as_value& v) { return static_cast<float>(v.to_number()); }

// Pixels in, twips out, in single precision.
float to_twips(const as_value& v) { return to_float(v) * 20.0f; }

// Divides in single precision and widens afterwards: 50 twips are 2.5 pixels.
double to_pixels(float twips) { return static_cast<double>(twips / 20.0f); }

// Takes the colour as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Bits above the lowest 24 are ignored,
// since alpha comes separately.
rgba to_rgb(int color, std::uint8_t alpha)
{
    return rgba{static_cast<std::uint8_t>((color >> 16) & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
                static_cast<std::uint8_t>(color & 0xFF), alpha};
}

// A clip taken off its parent's display list is still a clip that the methods act on.
sprite_instance* live_clip(as_object* object)
{
    // The tag is tested before the casts, so null and objects of other kinds end here.
    if (!object || !object->is(2))
        return nullptr;
    // A clip whose player is gone counts as no clip, which spares the natives a check of their
    // own.
    sprite_instance* clip = static_cast<sprite_instance*>(object_to_character(object));
    if (!clip || !clip->get_player())
        return nullptr;
    return clip;
}

// Null for a clip without a parent, such as the root movie, and for a parent that is not a clip.
sprite_instance* parent_clip(sprite_instance* clip)
{
    character* parent = clip->get_parent();
    return parent && parent->is(2) ? static_cast<sprite_instance*>(parent) : nullptr;
}

root* player_root(const fn_call& fn)
{
    player* p = fn.m_env ? fn.m_env->get_player() : nullptr;
    return p ? p->get_root() : nullptr;
}

void set_character_result(const fn_call& fn, character* ch)
{
    // Precondition: the call has a result slot, as fn.m_result is written without a test. The same
    // holds for the natives below that store their answer directly.
    fn.m_result->set_as_object(character_to_object(ch));
}

// gotoAndStop and gotoAndPlay. The frame is a string, or a number that is not NaN (anything else
// does nothing at all); gotoAndStop always stops, gotoAndPlay plays when the move answered true.
void goto_and(const fn_call& fn, character::play_state state, const char* message)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    if (fn.m_nargs < 1)
    {
        log_error("%s", message);
        return;
    }
    const as_value& frame = fn.arg(0);
    if (!frame.is_string() && !frame.is_number())
        return;
    // Numbers travel as text too: frame 5 reaches goto_frame as "5". The buffer is declared out
    // here because the text may live in it during the call.
    zu_string buf;
    // The play state is set after the move, so it overrides whatever state the move left behind.
    const bool moved = clip->goto_frame(frame.to_string(buf));
    if (state == character::STOP || moved)
        clip->set_play_state(state);
}

} // namespace

// The this object comes first. If it is a clip but no longer usable, the answer is null and not
// the environment's target, so a call on a dead clip never acts on another one.
sprite_instance* sprite_getptr(const fn_call& fn)
{
    // A this object of another kind (a method copied onto a plain object) leaves the clip to
    // the environment's target.
    if (fn.m_this_ptr && fn.m_this_ptr->is(2))
        return live_clip(fn.m_this_ptr);
    return fn.m_env ? live_clip(fn.m_env->get_target_object()) : nullptr;
}

void transform_point(as_object* object, const matrix& m)
{
    if (!object)
        return;
    // Keeps the object alive through the member reads and writes below.
    smart_ptr<as_object> hold = object;
    // A point without "x" or "y" stands at 0 on that axis.
    as_value x, y;
    if (!object->get_member(zu_stringi("x"), &x))
        x = as_value(0);
    if (!object->get_member(zu_stringi("y"), &y))
        y = as_value(0);
    // Both coordinates are read before either is written, since each result may depend on both.
    // With a matrix that only moves by 100 twips, x = 10 becomes 200, then 300, and is stored as
    // 15.
    const point t =
        m.transform(point(static_cast<float>(x.to_number() * 20.0), static_cast<float>(y.to_number() * 20.0)));
    object->set_member(zu_stringi("x"), as_value(to_pixels(t.m_x)));
    object->set_member(zu_stringi("y"), as_value(to_pixels(t.m_y)));
}

void as_global_movieclip_ctor(const fn_call& fn)
{
    player* p = fn.m_env ? fn.m_env->get_player() : nullptr;
    if (!p)
        return;
    root* r = p->get_root();
    // The clip gets a new, empty definition of its own, so no exported symbol is needed.
    smart_ptr<sprite_definition> def = new (swf::MEMHINT_DEFAULT) sprite_definition(p, nullptr);
    if (!def)
        return;
    // The root movie becomes the parent; without a root the parent is null.
    character* parent = r ? r->get_root_movie() : nullptr;
    smart_ptr<sprite_instance> clip = p->create_sprite_instance(def.get_ptr(), r, parent, 0);
    set_character_result(fn, clip.get_ptr());
}

void sprite_play(const fn_call& fn)
{
    if (sprite_instance* clip = sprite_getptr(fn))
        clip->set_play_state(character::PLAY);
}

void sprite_stop(const fn_call& fn)
{
    if (sprite_instance* clip = sprite_getptr(fn))
        clip->set_play_state(character::STOP);
}

void sprite_goto_and_stop(const fn_call& fn) { goto_and(fn, character::STOP, "error: sprite_goto_and_stop needs one arg\n"); }

void sprite_goto_and_play(const fn_call& fn) { goto_and(fn, character::PLAY, "error: sprite_goto_and_play needs one arg\n"); }

void sprite_next_frame(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    const int current = clip->get_current_frame();
    // The clip stops even when there is no frame left to move to.
    if (current < clip->get_frame_count())
        clip->goto_frame(current + 1);
    clip->set_play_state(character::STOP);
}

void sprite_prev_frame(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    const int current = clip->get_current_frame();
    // At frame 0 there is nothing to go back to, and the call only stops the clip.
    if (current > 0)
        clip->goto_frame(current - 1);
    clip->set_play_state(character::STOP);
}

void sprite_get_bytes_loaded(const fn_call& fn)
{
    if (sprite_instance* clip = sprite_getptr(fn))
        fn.m_result->set_int(clip->get_loaded_bytes());
}

void sprite_get_bytes_total(const fn_call& fn)
{
    if (sprite_instance* clip = sprite_getptr(fn))
        fn.m_result->set_int(clip->get_file_bytes());
}

void sprite_swap_depths(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    if (fn.m_nargs != 1)
    {
        log_error("swapDepths needs one arg\n");
        return;
    }
    const as_value& target = fn.arg(0);
    as_object* other = nullptr;
    // A number names a depth in the parent's list, an object names the other clip directly. The
    // number case ends early when the depth is free; when it is taken, it goes on below as if the
    // clip found there had been passed.
    if (target.is_number())
    {
        const int depth = to_internal_depth(target);
        // Compared after clamping, so a depth out of range counts as the limit it is moved to.
        if (depth == clip->get_depth())
            return;
        sprite_instance* parent = parent_clip(clip);
        if (!parent)
        {
            log_error("can't do _root.swapDepths\n");
            return;
        }
        // With nobody at the wanted depth there is no partner to swap with, so the clip moves
        // there alone.
        character* there = parent->get_display_list().get_character_at_depth(depth);
        if (!there)
        {
            parent->get_display_list().change_character_depth(clip, depth);
            return;
        }
        other = character_to_object(there);
    }
    else if (target.is_object())
        other = target.to_object();
    else
    {
        log_error("swapDepths has received invalid arg\n");
        return;
    }
    // Whatever stands at the depth must itself be a clip: a text field or a shape there cannot be
    // swapped and is only logged.
    sprite_instance* other_clip = live_clip(other);
    if (!other_clip)
    {
        log_error("It is impossible to swap NULL character\n");
        return;
    }
    // Depths have a meaning only within one display list, so both clips must belong to the same
    // parent.
    character* parent = clip->get_parent();
    if (!parent || parent != other_clip->get_parent() || !parent->is(2))
    {
        log_error("MovieClips should have the same parent\n");
        return;
    }
    if (other_clip == clip)
        return;
    // Depths are exchanged only between two clips that both stand in the parent's list: a clip
    // taken off it would hand its depth to one that stays, out of the list's depth order.
    display_list& siblings = static_cast<sprite_instance*>(parent)->get_display_list();
    if (siblings.get_character_by_ptr(clip) < 0 || siblings.get_character_by_ptr(other_clip) < 0)
    {
        log_error("MovieClips should have the same parent\n");
        return;
    }
    // The clips exchange their depth values and then their places in the list; both are needed to
    // keep the list sorted by depth. Clips at 16385 and 16389 end up at 16389 and 16385.
    const int depth = clip->get_depth();
    clip->set_depth(other_clip->get_depth());
    other_clip->set_depth(depth);
    siblings.swap_characters(clip, other_clip);
}

void sprite_duplicate_movieclip(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    if (fn.m_nargs < 2)
    {
        log_error("duplicateMovieClip needs 2 or 3 args\n");
        return;
    }
    // The depth is clamped by to_internal_depth, so a depth out of range still yields a copy at
    // the nearest valid one.
    character* copy = clip->clone_display_object(zu_string(fn.arg(0).to_string()), to_internal_depth(fn.arg(1)));
    // The members of the optional third argument are copied on after the copy exists, so they
    // override what it took from the original. With more than three arguments they are ignored.
    if (fn.m_nargs == 3 && copy)
    {
        if (as_object* init = fn.arg(2).to_object())
            init->copy_to(copy);
    }
    set_character_result(fn, copy);
}

void sprite_get_depth(const fn_call& fn)
{
    // The reverse of to_internal_depth: display-list depth 16389 is reported as 5.
    if (sprite_instance* clip = sprite_getptr(fn))
        fn.m_result->set_int(clip->get_depth() - DEPTH_OFFSET);
}

void sprite_create_empty_movieclip(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    // Exactly two arguments, a name and a depth; with any other number nothing is created.
    if (fn.m_nargs != 2)
    {
        log_error("createEmptyMovieClip needs 2 args\n");
        return;
    }
    set_character_result(fn, clip->add_empty_movieclip(zu_string(fn.arg(0).to_string()),
                                                       to_internal_depth(fn.arg(1))));
}

void sprite_remove_movieclip(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    // Removal goes through the parent, so the root movie, which has no parent clip, stays where it
    // is.
    if (sprite_instance* parent = parent_clip(clip))
        parent->remove_display_object(clip);
}

void sprite_hit_test(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    // Stored first so that the failing paths below answer false.
    fn.m_result->set_bool(false);
    if (fn.m_nargs == 0)
    {
        log_error("hitTest() wrong parameters\n");
        return;
    }
    if (fn.m_nargs == 1)
    {
        // One argument means a test against another character, given as a path or an object. Two
        // or more mean a test against a point.
        character* target = object_to_character(fn.m_env ? fn.m_env->find_target(fn.arg(0)) : nullptr);
        if (!target)
        {
            log_error("hitTest: can't find target\n");
            return;
        }
        fn.m_result->set_bool(clip->hit_test(target));
        return;
    }
    // Only numbers count: a numeric string is 0.
    const double x = fn.arg(0).is_number() ? fn.arg(0).to_number() : 0.0;
    const double y = fn.arg(1).is_number() ? fn.arg(1).to_number() : 0.0;
    // The shape flag counts only when there are exactly three arguments; otherwise it is false.
    const bool shape_flag = fn.m_nargs == 3 && fn.arg(2).to_bool();
    fn.m_result->set_bool(clip->hit_test(static_cast<float>(x * 20.0), static_cast<float>(y * 20.0), shape_flag));
}

void sprite_get_bounds(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    // Null stands for the clip's own coordinates. Passing the clip itself leaves it null, as does
    // an argument that is no character.
    character* space = nullptr;
    if (fn.m_nargs == 1)
    {
        character* target = object_to_character(fn.arg(0).to_object());
        if (target && target != clip)
            space = target;
    }
    // The box starts in the parent's coordinates, which is why the parent's world matrix maps it
    // to the stage first and the inverse of the wanted space's matrix follows. A clip 50 pixels
    // wide, moved by 100 in an unmoved parent, has x from 2000 to 3000 twips; its own inverse
    // takes off 2000, giving xMin 0 and xMax 50.
    rect box;
    clip->get_bound(&box);
    // An empty clip has no box to map: its inverted box stays as it is.
    if (box.m_x_min <= box.m_x_max && box.m_y_min <= box.m_y_max)
    {
        if (character* parent = clip->get_parent())
        {
            rect mapped;
            mapped.enclose_transformed_rect(parent->get_world_matrix(), box);
            box = mapped;
        }
        matrix inverse;
        inverse.set_inverse(space ? space->get_world_matrix() : clip->get_world_matrix());
        rect local;
        local.enclose_transformed_rect(inverse, box);
        box = local;
    }
    player* p = clip->get_player();
    smart_ptr<as_object> result = new (swf::MEMHINT_DEFAULT) as_object(p);
    if (!result)
        return;
    result->set_member(zu_stringi("xMin"), as_value(to_pixels(box.m_x_min)));
    result->set_member(zu_stringi("yMin"), as_value(to_pixels(box.m_y_min)));
    result->set_member(zu_stringi("xMax"), as_value(to_pixels(box.m_x_max)));
    result->set_member(zu_stringi("yMax"), as_value(to_pixels(box.m_y_max)));
    fn.m_result->set_as_object(result.get_ptr());
}

void sprite_local_global(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip || fn.m_nargs != 1 || !fn.arg(0).is_object())
        return;
    // The script's object is changed in place and no result is stored.
    transform_point(fn.arg(0).to_object(), clip->get_world_matrix());
}

void sprite_global_local(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip || fn.m_nargs != 1 || !fn.arg(0).is_object())
        return;
    // The opposite of localToGlobal: the inverse world matrix takes a stage position back into the
    // clip's coordinates.
    matrix inverse;
    inverse.set_inverse(clip->get_world_matrix());
    transform_point(fn.arg(0).to_object(), inverse);
}

void sprite_start_drag(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    root* r = player_root(fn);
    if (!clip || !r)
        return;
    const bool lock_centre = fn.arg(0).to_bool();
    const bool constrained = fn.m_nargs >= 2;
    // These values are placeholders for an unconstrained drag. The constructor takes both x values
    // before both y values, while the script gives left, top, right, bottom.
    rect bounds(0.0f, 1.0f, 0.0f, 1.0f);
    if (constrained)
    {
        // Any side given turns the limits on, and the sides left out become very wide:
        // startDrag(false, 10, 20) keeps x in 10 .. 199980 and y in 20 .. 199980. The numbers are
        // passed on without conversion to twips.
        bounds.m_x_min = to_float(fn.arg(1));
        bounds.m_y_min = fn.m_nargs >= 3 ? to_float(fn.arg(2)) : -199980.0f;
        bounds.m_x_max = fn.m_nargs >= 4 ? to_float(fn.arg(3)) : 199980.0f;
        bounds.m_y_max = fn.m_nargs >= 5 ? to_float(fn.arg(4)) : 199980.0f;
    }
    r->start_drag(clip, lock_centre, constrained, bounds);
}

void sprite_stop_drag(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    root* r = player_root(fn);
    // A clip can end only its own drag; one that belongs to another clip goes on.
    if (clip && r && r->get_drag_state().m_character.get_ptr() == clip)
        r->stop_drag();
}

void sprite_loadmovie(const fn_call& fn)
{
    if (fn.m_nargs < 1 || !fn.m_env || !fn.m_this_value)
        return;
    // The target is the call's this value itself and not a clip found by sprite_getptr, so
    // load_file is left to work out what it refers to.
    fn.m_env->load_file(fn.arg(0).to_string(), *fn.m_this_value);
}

void sprite_unloadmovie(const fn_call& fn)
{
    if (!fn.m_env || !fn.m_this_value)
        return;
    // As in sprite_loadmovie, the call's this value names the target.
    fn.m_env->load_file("", *fn.m_this_value);
}

void sprite_getnexthighestdepth(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    // Display-list depth 16390 becomes 6. A clip whose content lies entirely below script depth 0
    // gets 0, so the answer is never negative.
    const int next = clip->get_highest_depth() - DEPTH_OFFSET;
    fn.m_result->set_int(next < 0 ? 0 : next);
}

void sprite_instance_at_depth(const fn_call& fn)
{
    fn.m_result->set_as_object(nullptr);
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip || fn.m_nargs < 1)
        return;
    // Clamping would be wrong for a lookup: asking for 60000 would then return whatever stands at
    // 65535. Here the null stored above remains the answer.
    const int depth = to_lookup_depth(fn.arg(0));
    if (depth >= 0)
        set_character_result(fn, clip->get_display_list().get_character_at_depth(depth));
}

void sprite_create_text_field(const fn_call& fn)
{
    // Null is the answer for a missing clip or a wrong argument count.
    fn.m_result->set_as_object(nullptr);
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    if (fn.m_nargs != 6)
    {
        log_error("createTextField: the number of arguments must be 6\n");
        return;
    }
    set_character_result(
        fn, clip->create_text_field(zu_string(fn.arg(0).to_string()), to_internal_depth(fn.arg(1)),
                                    int_arg(fn, 2), int_arg(fn, 3), int_arg(fn, 4), int_arg(fn, 5)));
}

void sprite_attach_movie(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (!clip)
        return;
    if (fn.m_nargs < 3)
    {
        log_error("attachMovie needs 3 or 4 args\n");
        return;
    }
    // The arguments are the symbol to attach, the new name and the depth, in that order.
    character* attached = clip->attach_movie(zu_string(fn.arg(0).to_string()), zu_string(fn.arg(1).to_string()),
                                             to_internal_depth(fn.arg(2)));
    // The optional object is applied only after attach_movie has returned, so its members are not
    // there yet while the clip is being created.
    if (fn.m_nargs > 3 && attached)
    {
        if (as_object* init = fn.arg(3).to_object())
            init->copy_to(attached);
    }
    set_character_result(fn, attached);
}

void sprite_begin_fill(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    canvas* c = clip ? clip->get_canvas() : nullptr;
    if (!c)
        return;
    // Without arguments the fill is opaque black.
    int color = 0;
    int alpha = 255;
    if (fn.m_nargs >= 1)
        color = int_arg(fn, 0);
    if (fn.m_nargs >= 2)
    {
        int a = int_arg(fn, 1);
        // Clamped before scaling so that the result fits a byte. The division drops the fraction:
        // 50 percent gives 12750 / 100 = 127.
        a = a < 0 ? 0 : (a > 100 ? 100 : a);
        alpha = a * 255 / 100;
    }
    c->begin_fill(to_rgb(color, static_cast<std::uint8_t>(alpha)));
}

void sprite_end_fill(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (canvas* c = clip ? clip->get_canvas() : nullptr)
        c->end_fill();
}

void sprite_line_to(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    canvas* c = clip ? clip->get_canvas() : nullptr;
    // With fewer than two coordinates nothing is drawn and nothing is logged; extra arguments are
    // ignored.
    if (c && fn.m_nargs >= 2)
        c->line_to(to_twips(fn.arg(0)), to_twips(fn.arg(1)));
}

void sprite_move_to(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    canvas* c = clip ? clip->get_canvas() : nullptr;
    if (c && fn.m_nargs >= 2)
        c->move_to(to_twips(fn.arg(0)), to_twips(fn.arg(1)));
}

void sprite_curve_to(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    canvas* c = clip ? clip->get_canvas() : nullptr;
    // The four numbers are two points, x before y, passed on in the script's order. Fewer than
    // four draw nothing.
    if (c && fn.m_nargs >= 4)
        c->curve_to(to_twips(fn.arg(0)), to_twips(fn.arg(1)), to_twips(fn.arg(2)), to_twips(fn.arg(3)));
}

void sprite_clear(const fn_call& fn)
{
    if (sprite_instance* clip = sprite_getptr(fn))
        clip->clear_canvas();
}

void sprite_line_style(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    canvas* c = clip ? clip->get_canvas() : nullptr;
    if (!c)
        return;
    // No arguments means no new style: the current line goes back to 0 and a new path is begun.
    if (fn.m_nargs == 0)
    {
        c->m_current_line = 0;
        c->add_path(false);
        return;
    }
    float width = to_float(fn.arg(0));
    // NaN is tested by itself because it fails every comparison and would pass both limits. The
    // limits also keep the later cast in range: 255 * 20 = 5100 fits an unsigned short, and a
    // width of 2 becomes 40.
    if (std::isnan(width) || width > 255.0f)
        width = 255.0f;
    else if (width < 0.0f)
        width = 0.0f;
    int color = 0;
    int alpha = 255;
    if (fn.m_nargs >= 2)
    {
        // Through single precision first, as the colour always went.
        const float rgb = to_float(fn.arg(1));
        color = to_int(static_cast<double>(rgb));
    }
    if (fn.m_nargs >= 3)
    {
        float a = to_float(fn.arg(2));
        if (std::isnan(a) || a > 100.0f)
            a = 100.0f;
        else if (a < 0.0f)
            a = 0.0f;
        // Truncated, not rounded: 50 gives 127.5 and so 127. The clamping above keeps the value
        // within a byte.
        alpha = static_cast<int>(a / 100.0f * 255.0f);
    }
    c->set_line_style(static_cast<unsigned short>(width * 20.0f), to_rgb(color, static_cast<std::uint8_t>(alpha)));
}

void sprite_set_fps(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (clip && fn.m_nargs == 1)
        clip->set_fps(to_float(fn.arg(0)));
}

void sprite_add_script(const fn_call& fn)
{
    sprite_instance* clip = sprite_getptr(fn);
    if (clip && fn.m_nargs == 2)
        clip->add_script(int_arg(fn, 0), fn.arg(1).to_function());
}

// add is a plain function pointer, called once for each method, so the caller decides where the
// natives are kept. A new native becomes visible to scripts only with a line here.
void register_movieclip_methods(void (*add)(const char* name, as_c_function_ptr native))
{
    if (!add)
        return;
    add("play", sprite_play);
    add("stop", sprite_stop);
    add("gotoAndStop", sprite_goto_and_stop);
    add("gotoAndPlay", sprite_goto_and_play);
    add("nextFrame", sprite_next_frame);
    add("prevFrame", sprite_prev_frame);
    add("getBytesLoaded", sprite_get_bytes_loaded);
    add("getBytesTotal", sprite_get_bytes_total);
    add("swapDepths", sprite_swap_depths);
    add("duplicateMovieClip", sprite_duplicate_movieclip);
    add("getDepth", sprite_get_depth);
    add("createEmptyMovieClip", sprite_create_empty_movieclip);
    add("removeMovieClip", sprite_remove_movieclip);
    add("hitTest", sprite_hit_test);
    add("getBounds", sprite_get_bounds);
    add("localToGlobal", sprite_local_global);
    add("globalToLocal", sprite_global_local);
    add("startDrag", sprite_start_drag);
    add("stopDrag", sprite_stop_drag);
    add("loadMovie", sprite_loadmovie);
    add("unloadMovie", sprite_unloadmovie);
    add("getNextHighestDepth", sprite_getnexthighestdepth);
    add("getInstanceAtDepth", sprite_instance_at_depth);
    add("createTextField", sprite_create_text_field);
    add("attachMovie", sprite_attach_movie);
    add("beginFill", sprite_begin_fill);
    add("endFill", sprite_end_fill);
    add("lineTo", sprite_line_to);
    add("moveTo", sprite_move_to);
    add("curveTo", sprite_curve_to);
    add("clear", sprite_clear);
    add("lineStyle", sprite_line_style);
    add("setFPS", sprite_set_fps);
    add("addFrameScript", sprite_add_script);
}

} // namespace reel
