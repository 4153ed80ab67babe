#pragma once
// Text fields in running movies: a font of the printable ASCII codes (advance 100 EM units, the
// space 50, no ascent, descent or leading) and a DefineEditText placed on the root movie under
// the name "field". With a text height of 1024 twips one EM unit is one twip.

#include <string>
#include <vector>

#include "src/libs/reel/src/base/smart_ptr.h"
#include "src/libs/reel/src/root.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"
#include "tools/writers/SwfWriter.h"

namespace reel {
class edit_text_character;
} // namespace reel

namespace tarn {
namespace test {

class EditTextFixture : public RunningMovieFixture
{
protected:
    void TearDown() override;

    // A multiline field of 1024-twip text, 1080 twips wide (a line wraps at 1000).
    static SwfEditText Box();
    // The font above as DefineFont2 (id 1).
    static SwfFont AsciiFont();
    // Runs a movie of the font, the field (id 2) and any extra tags, and answers the field.
    reel::edit_text_character* Field(const SwfEditText& field, const std::string& path,
                                     void (*extra)(SwfMovie&) = nullptr);
    // The records as "x y text advance" lines (x, y and the advance total in twips).
    static std::vector<std::string> Lines(const reel::edit_text_character* field);

    reel::smart_ptr<reel::root> Root;
};

} // namespace test
} // namespace tarn
