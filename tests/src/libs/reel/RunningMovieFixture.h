#pragma once
// Movies that run: built with the SWF builder, loaded through the player's load_file, with the
// action buffers the clips hand to the script machine recorded in run order. A buffer is told
// apart by its mark, the one byte it pushes.

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"
#include "tests/src/libs/reel/MovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace reel {
class action_buffer;
class root;
class sprite_instance;
} // namespace reel

namespace tarn {
namespace test {

class RunningMovieFixture : public ReelMovieTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A placeable bitmap character of w x h pixels (w x 20 by h x 20 twips) that Run adds to the
    // movie's dictionary under id before the movie starts.
    void Bitmap(std::uint16_t id, int w, int h);
    // A PlaceObject2 of a new character, named when name is not empty, at the translation.
    static void Place(SwfTags& tags, std::uint16_t id, std::uint16_t depth, const std::string& name, int x = 0,
                      int y = 0, std::uint16_t clipDepth = 0);
    // Action records that push the one byte `mark`.
    static std::vector<std::uint8_t> Mark(int mark);
    static std::vector<int> Marks(const reel::array<reel::action_buffer*>& list);

    // Loads the movie under the path and answers its running movie.
    reel::smart_ptr<reel::root> Run(const SwfMovie& movie, const std::string& path = "movie.swf");
    static reel::sprite_instance* Movie(const reel::smart_ptr<reel::root>& r);
    static std::vector<int> Depths(reel::sprite_instance* clip);

    // The marks of the buffers handed to the script machine so far.
    static const std::vector<int>& Ran();
    static void ClearRan();

private:
    struct PendingBitmap
    {
        std::uint16_t id;
        int w, h;
    };
    std::vector<PendingBitmap> m_bitmaps;
};

} // namespace test
} // namespace tarn
