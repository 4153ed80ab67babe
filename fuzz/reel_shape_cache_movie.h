#pragma once
// The movie of the shape-cache target and its seeder, from the SWF builder: a filled and
// stroked rectangle and an outline with a curve filled with a gradient, placed at three scales so
// that drawing asks for meshes of several tolerances.

#include <cstdint>
#include <vector>

#include "tools/writers/SwfWriter.h"

namespace fuzz
{

inline std::vector<std::uint8_t> shapeCacheMovie()
{
    using namespace tarn::test;
    SwfMovie movie;
    SwfShape box;
    box.bounds = SwfRect{0, 2000, 0, 1000};
    SwfFill red;
    red.color = {220, 30, 30, 255};
    box.fills.push_back(red);
    box.lines.push_back({40, SwfColor{0, 0, 0, 255}});
    movie.defineShape(3, 1, box);
    SwfOutline round;
    round.moveTo(0, 0)
        .styles(0, 1, -1)
        .lineTo(1000, 0)
        .curveTo(1200, 0, 1200, 300)
        .lineTo(1200, 900)
        .lineTo(0, 900)
        .lineTo(0, 0);
    SwfFill gradient;
    gradient.type = 0x10;
    gradient.stops = {{0, SwfColor{255, 255, 0, 255}}, {255, SwfColor{0, 0, 255, 128}}};
    movie.defineShape(3, 2, SwfRect{0, 1200, 0, 900}, {gradient}, {}, round);
    for (std::uint16_t depth = 1; depth <= 3; ++depth)
    {
        SwfPlace place;
        place.depth = depth;
        place.hasCharacter = true;
        place.characterId = depth == 2 ? 2 : 1;
        place.hasMatrix = true;
        place.matrix.hasScale = true;
        place.matrix.scaleX = place.matrix.scaleY = depth == 3 ? 12.0f : 0.5f * depth;
        place.matrix.translateX = 400 * depth;
        movie.placeObject2(place);
    }
    movie.showFrame();
    return movie.file();
}

} // namespace fuzz
