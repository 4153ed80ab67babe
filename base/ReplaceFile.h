#pragma once
// The one way the program writes a file it keeps (save files, the profile, HUD layouts, the
// tools' outputs): the bytes go to "<path>.tmp" beside the target, and only a temporary file
// that was written whole (every write, the flush to the disk and the close succeeded) is
// renamed over the target. A full disk or any other failed step therefore leaves the previous
// file exactly as it was.

#include <cstddef>

// Writes `size` bytes to `path` through "<path>.tmp". A temporary file left behind by an
// earlier write cut off before its rename is removed first (it may hold the space the new one
// needs). On failure the temporary file is removed, the target is untouched, false is
// returned and `why` (when not null) receives a line such as "cannot write data/x.tmp: No
// space left on device", or "cannot write data/x: its folder is read-only (…)".
bool ReplaceFileWhole(const char* path, const void* bytes, std::size_t size, char* why, std::size_t whySize);

// The name of the temporary file of `path` ("<path>.tmp") into `out`; false when it does not fit.
bool TemporaryFileName(const char* path, char* out, std::size_t outSize);
