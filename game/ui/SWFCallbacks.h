#pragma once
// The game's answers to the SWF player's font look-ups: a movie's font name maps to a font file
// of the game's data.

// Writes into `path` (at most pathSize bytes with its end) the full path of the font file for a
// movie font name: the resource "<name>_ttf" (lower case), the default font (resource 6) when
// the index lacks it, or the font of the Asian languages (Japanese 5, Korean 7, Chinese 8) in
// place of any found one but resource 8. Style is ignored: one file per name. False, with an
// empty path and a log line, when there is no name, no file for it, or the path does not fit.
bool get_fontfile(const char* fontName, bool bold, bool italic, char* path, int pathSize);
