#pragma once
// Triangulation of a polygon with holes by ear clipping. Holes are joined to the outer outline
// by bridge edges so that one vertex loop remains; ears are then cut in order of increasing x.
// Two uniform grids keep the tests local: one of the reflex vertices (nothing may lie inside an
// ear), one of the edges while bridges are chosen.

#include "src/libs/reel/src/base/container.h"

namespace reel {
namespace ear_clip_triangulate {

// `paths` are `path_count` closed contours of x, y pairs (the first point not repeated): the
// outer one counter-clockwise with y up, holes clockwise; empty ones are skipped. `results`
// receives six floats per triangle, in the order they are cut. With a positive
// `debug_halt_step`, cutting stops after that many ears and `debug_edges` (optional) receives the
// remaining loop as x0, y0, x1, y1 segments; -1 never stops.
void compute(array<float>* results, int path_count, const array<float>* paths, int debug_halt_step,
             array<float>* debug_edges);

} // namespace ear_clip_triangulate
} // namespace reel
