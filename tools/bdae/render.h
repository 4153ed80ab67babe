#pragma once
// `bdae render FILE OUT.png [WIDTH HEIGHT]`: a resource file's scene drawn off screen.

#include <string>

namespace bdae_tool {

// Draws the first visual scene of the file at `path` through the OpenGL ES 2 driver, seen by
// its first camera (or from in front of its bounding box when it has none), and writes the
// picture to `out` as PNG. False with the reason in `error`.
bool render(const std::string& path, const std::string& out, int width, int height, std::string& error);

} // namespace bdae_tool
