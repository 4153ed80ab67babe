#pragma once
// Movies loaded the way the player loads them: files written by the SWF builder are served from
// memory by a file opener, and a player on its own context reads them into definitions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/player.h"
#include "tests/src/libs/reel/ReelTestSupport.h"

namespace reel {
class movie_def_impl;
} // namespace reel

namespace tarn {
namespace test {

class ReelMovieTest : public ReelAllocatorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves the bytes under the path from now on.
    void AddFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // The player's definition of the file (null when it cannot be made).
    reel::movie_def_impl* Load(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // The same, read as a movie that keeps the glyph outlines of its fonts (the player's loader
    // asks for none); the player's library holds it under the path.
    reel::movie_def_impl* LoadWithFontShapes(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // How often the opener was asked for a path.
    int Opens(const std::string& path) const;

    reel::player_context* Context = nullptr;
    reel::smart_ptr<reel::player> Player;
};

} // namespace test
} // namespace tarn
