// Writes starting inputs for one of the game data fuzz targets into the folder given.

#include "fuzz/seed_main.h"
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/LanguageWriter.h"
#include "tools/writers/PackedFileWriter.h"
#include "tools/writers/RecordWriter.h"
#include "tools/writers/ResArrayWriter.h"

using namespace tarn::test;

namespace {

// The build picks the branch: one TARN_SEEDS_ macro selects the format whose seeds are compiled
// in, and with none defined the list comes back empty.
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
#if defined(TARN_SEEDS_game_res_array)
    ResArrayWriter index;
    index.add("data/3d/hero_walk.bdae");
    index.add("data/3d/anims/hero_run.anim");
    index.add("data/audio/shot.wav");
    index.add("data/texts/text.en.lang");
    index.add("data/a.b.png", "a_b_png");
    out.push_back(index.finish());
    // An index with no entries at all, the smallest the writer makes.
    out.push_back(ResArrayWriter().finish());
#elif defined(TARN_SEEDS_game_constants)
    ConstantsWriter constants;
    constants.group("STATES");
    constants.add("IDLE", 1);
    constants.add("WALK", 2);
    // No constant is added before the next group starts, so this one stays empty.
    constants.group("EMPTY");
    // 300 characters is more than a single length byte could count (255).
    constants.group(std::string(300, 'g'));
    constants.add("BIG", 0x7FFFFFFF);
    out.push_back(constants.finish());
#elif defined(TARN_SEEDS_game_language)
    // The keys "Title" and "title" differ only in case, and the last pair is empty on both sides.
    out.push_back(buildLanguageFile({{"common", {{"OK", "ok"}, {"CANCEL", "cancel"}}},
                                     {"menu", {{"Title", "title"}, {"title", "again"}, {"", ""}}}}));
    out.push_back(buildLanguageFile({}));
#elif defined(TARN_SEEDS_game_packed_file)
    std::string text;
    // The numbers run 0, 14, 11, 8 and repeat every 17 records, so neighbours differ while the
    // text as a whole is repetitive.
    for (int i = 0; i < 200; ++i)
        text += "record " + std::to_string(i * 31 % 17) + " ";
    out.push_back(buildPackedFile(text));
    out.push_back(buildPackedFile(text, true));
    out.push_back(buildPackedFile(""));
#endif
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
