#pragma once
// The MovieClip methods of scripts: timeline control, depths, creating, duplicating, attaching
// and removing clips, hit tests, bounds, point conversion, drag and drop, loading movies and the
// drawing methods. Each native turns script arguments (pixels, script depths, colour numbers,
// percentages, names) into calls on the movie clip, its display list, its root and its drawing
// canvas. Script depths are the clips' depths minus 16384; coordinates are pixels going in and
// out and twips inside.

#include "src/libs/reel/src/as_value.h"

namespace reel {

class as_object;
class sprite_instance;
struct fn_call;
struct matrix;

// The clip a method acts on: the call's this object when it is a movie clip, the environment's
// target when the call has no this object and the target is a movie clip; null for any other
// this object and for a clip that is dead (its player gone, or taken off its parent's display
// list), on which the methods do nothing.
sprite_instance* sprite_getptr(const fn_call& fn);

// The point object's "x" and "y" (pixels; a missing member reads 0) put through m (twips) and
// written back through the object's setters. A null object does nothing.
void transform_point(as_object* point, const matrix& m);

// The global MovieClip constructor: a new empty clip under the root movie, on no display list.
void as_global_movieclip_ctor(const fn_call& fn);

// The 34 methods, in the order of the MovieClip method map.
void sprite_play(const fn_call& fn);
void sprite_stop(const fn_call& fn);
void sprite_goto_and_stop(const fn_call& fn);
void sprite_goto_and_play(const fn_call& fn);
void sprite_next_frame(const fn_call& fn);
void sprite_prev_frame(const fn_call& fn);
void sprite_get_bytes_loaded(const fn_call& fn);
void sprite_get_bytes_total(const fn_call& fn);
void sprite_swap_depths(const fn_call& fn);
void sprite_duplicate_movieclip(const fn_call& fn);
void sprite_get_depth(const fn_call& fn);
void sprite_create_empty_movieclip(const fn_call& fn);
void sprite_remove_movieclip(const fn_call& fn);
void sprite_hit_test(const fn_call& fn);
void sprite_get_bounds(const fn_call& fn);
void sprite_local_global(const fn_call& fn);
void sprite_global_local(const fn_call& fn);
void sprite_start_drag(const fn_call& fn);
void sprite_stop_drag(const fn_call& fn);
void sprite_loadmovie(const fn_call& fn);
void sprite_unloadmovie(const fn_call& fn);
void sprite_getnexthighestdepth(const fn_call& fn);
void sprite_instance_at_depth(const fn_call& fn);
void sprite_create_text_field(const fn_call& fn);
void sprite_attach_movie(const fn_call& fn);
void sprite_begin_fill(const fn_call& fn);
void sprite_end_fill(const fn_call& fn);
void sprite_line_to(const fn_call& fn);
void sprite_move_to(const fn_call& fn);
void sprite_curve_to(const fn_call& fn);
void sprite_clear(const fn_call& fn);
void sprite_line_style(const fn_call& fn);
void sprite_set_fps(const fn_call& fn);
void sprite_add_script(const fn_call& fn);

// Hands each MovieClip method, in registration order, to add (which puts it in the method map of
// movie clips).
void register_movieclip_methods(void (*add)(const char* name, as_c_function_ptr native));

} // namespace reel
