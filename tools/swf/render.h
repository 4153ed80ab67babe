#pragma once
// `swf render FILE OUT.png [FRAME]`: one frame of a movie drawn off screen.

namespace swf_tool {

// Plays the movie at `path` up to frame `frame` (1 is the first) and draws it through the
// engine's render handler at the movie's size over its background colour, then writes the
// picture to `out` as PNG. The handler's effects are written into a temporary application
// folder first. 0 when written, 1 with the reason on standard error.
int render(const char* path, const char* out, int frame);

} // namespace swf_tool
