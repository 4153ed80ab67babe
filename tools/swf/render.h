#pragma once
// `swf render FILE OUT.png [FRAME]`: one frame of a movie drawn off screen.

namespace reel {
class movie_def_impl;
} // namespace reel

namespace swf_tool {

// The device-font file callback of the player: DejaVu Sans whatever font a movie names.
bool deviceFontFile(const char* name, bool bold, bool italic, char* buffer, int size);

// Whether the file can be a movie: a file (not a folder) that opens and starts with an SWF
// signature. Says why not on standard error (all three verbs).
bool looksLikeMovie(const char* path);

// Says so on standard error when the movie's data ended before the length its header declares:
// what was there played, but a movie cut short is not one that worked (all three verbs).
bool readWhole(const char* path, const reel::movie_def_impl& def);

// Plays the movie at `path` up to frame `frame` (1 is the first) and draws it through the
// engine's render handler at the movie's size over its background colour, then writes the
// picture to `out` as PNG. The handler's effects are written into a temporary application
// folder first. 0 when written, 1 with the reason on standard error (also when the movie is cut
// short: the picture of what was there is still written).
int render(const char* path, const char* out, int frame);

} // namespace swf_tool
