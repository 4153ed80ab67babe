#pragma once
// `scene render [--time MS] FILE OUT.png [WIDTH HEIGHT]`: a scene file drawn off screen.

#include <string>

namespace scene_tool {

// Loads the "korin_scene" file at `path` with the engine's default factories, advances it by
// `timeMs` milliseconds in frame steps, draws it through its active camera and writes the
// picture to `out` as PNG. Files the scene names are found beside it. A terrain whose user data
// holds the string "Texture" is drawn with a built-in textured material of that picture. False
// with the reason in `error`.
bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            long long timeMs);

} // namespace scene_tool
