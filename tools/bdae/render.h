#pragma once
// `bdae render [--time MS] FILE OUT.png [WIDTH HEIGHT]`: a resource file's scene drawn off screen.

#include <string>
#include <vector>

namespace bdae_tool {

// The folder the engine reads the file's shaders and textures under, as the game's application
// folder: the nearest of the file's own folder and those above it that holds the shaders
// ("shaders/" or "glsl.config"); the file's own folder when none does.
std::string applicationFolder(const std::string& path);

// Draws the first visual scene of the file at `path` through the OpenGL ES 2 driver, seen by
// its first camera (or from in front of its bounding box when it has none), and writes the
// picture to `out` as PNG. With a time (milliseconds, not negative) the file's animator plays
// its first clip for that long before the picture is taken; without one the scene keeps the
// pose of its records. False with the reason in `error`. What the engine could not draw as the
// file asks (a shader the application folder lacks, the engine's error lines such as a texture
// file it cannot find) is drawn without, and listed in `problems`; the picture is still written.
bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            std::vector<std::string>& problems, long long timeMs = -1);

} // namespace bdae_tool
