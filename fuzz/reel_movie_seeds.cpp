// Writes starting inputs for the movie loader: FWS and CWS movies from the SWF builder with
// sprites, labels, exports, imports, timeline tags with effects and clip actions, shapes,
// sounds and buttons, and a few hostile ones.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/SwfWriter.h"

using namespace tarn::test;

// Builds four movies with the SWF builder and passes each to add, which stores it once plain and
// once compressed, so writeSeeds receives eight seeds. Two movies are well formed and cover many
// tags; the other two state lengths their bytes don't back up. Within a movie the calls follow tag
// order: a character is defined before it is placed, and showFrame closes each frame.
int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    // The movie is taken by value, so setting compressed here leaves the caller's copy as it was.
    auto add = [&seeds](SwfMovie movie) {
        for (bool compressed : {false, true})
        {
            movie.compressed = compressed;
            const std::vector<std::uint8_t> bytes = movie.file();
            seeds.emplace_back(bytes.begin(), bytes.end());
        }
    };

    SwfMovie rich;
    rich.frameCount = 3;
    for (int version = 1; version <= 4; ++version)
    {
        SwfShape shape;
        SwfFill solid;
        SwfFill gradient;
        gradient.type = 0x10;
        gradient.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}};
        SwfFill bitmap;
        bitmap.type = 0x41;
        shape.fills = {solid, gradient, bitmap};
        shape.lines = {{20, {0, 0, 0, 255}}};
        // The version doubles as the character id, so shapes 1 to 4 exist before the sprite and
        // the export refer to shape 1.
        rich.defineShape(version, static_cast<std::uint16_t>(version), shape);
    }
    SwfTags body;
    body.frameLabel("in");
    body.placeObject(1, 1, {});
    body.showFrame();
    body.end();
    rich.defineSprite(10, 1, body);
    rich.exportAssets({{10, "Clip"}, {1, "Shape"}});
    // Asks for the name exported just above. A loader that serves these same bytes for movie.swf
    // therefore makes the movie import from itself.
    rich.importAssets("movie.swf", {{20, "Clip"}});
    rich.frameLabel("start");
    SwfPlace place;
    place.depth = 2;
    place.hasCharacter = true;
    place.characterId = 10;
    place.hasMatrix = true;
    place.matrix.hasScale = true;
    place.matrix.scaleX = 2.0f;
    place.hasCxform = true;
    place.cxform.hasMult = true;
    place.hasName = true;
    place.name = "clip";
    place.hasFilters = true;
    SwfFilter glow;
    glow.id = 2;
    SwfFilter shadow;
    shadow.id = 0;
    place.filters = {glow, shadow};
    place.hasBlendMode = true;
    place.blendMode = 2;
    place.hasClipActions = true;
    SwfClipAction action;
    action.flags = 3;
    place.clipActions = {action};
    rich.placeObject3(place);
    rich.setBackgroundColor(10, 20, 30);
    rich.defineSound(30, 1, 2, true, true, 8, std::vector<std::uint8_t>(24, 0x5A));
    rich.startSound(30);
    rich.soundStreamHead(45, 2, 3, false, 512);
    rich.showFrame();
    rich.soundStreamBlock({1, 2, 3, 4, 5, 6});
    // Frees depth 2, where the clip was placed in the first frame.
    rich.removeObject2(2);
    rich.doAction();
    rich.showFrame();
    add(rich);

    SwfMovie buttons;
    buttons.frameCount = 2;
    SwfShape square;
    buttons.defineShape(1, 1, square);
    SwfButtonRecord up;
    up.characterId = 1;
    buttons.defineButton2(2, false, {up}, {{0x04, {0x07, 0x00}}, {65 << 9, {0x06, 0x00}}});
    buttons.defineButton(3, {up}, {0x07, 0x00});
    buttons.placeObject(2, 1, {});
    buttons.showFrame();
    buttons.placeObject(3, 2, {});
    // Takes the first button off depth 1 after the second has gone to depth 2, so both depths are
    // in use for a moment.
    buttons.removeObject(2, 1);
    buttons.showFrame();
    add(buttons);

    SwfMovie lying;
    // The tag claims 0x7FFFFFFF bytes but carries two.
    lying.rawTag(2, 0x7FFFFFFF, {1, 0});
    add(lying);
    SwfMovie shortFile;
    // The header declares 1048576 bytes, far more than one placement takes up, and no end tag
    // closes the list.
    shortFile.declaredLength = 1 << 20;
    shortFile.writeEnd = false;
    shortFile.placeObject(1, 1, {});
    add(shortFile);
    return fuzz::writeSeeds(argc, argv, seeds);
}
