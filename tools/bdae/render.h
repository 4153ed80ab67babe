#pragma once
// `bdae render [--time MS] FILE OUT.png [WIDTH HEIGHT]`: a resource file's scene drawn off screen.

#include <string>

namespace bdae_tool {

// Draws the first visual scene of the file at `path` through the OpenGL ES 2 driver, seen by
// its first camera (or from in front of its bounding box when it has none), and writes the
// picture to `out` as PNG. With a time (milliseconds, not negative) the file's animator plays
// its first clip for that long before the picture is taken; without one the scene keeps the
// pose of its records. False with the reason in `error`.
bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            long long timeMs = -1);

} // namespace bdae_tool
