// Writes starting inputs for the compressed-movie input: small CWS movies from the writers.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/CompressedMovieWriter.h"

// Packs small movie bodies into CWS files and hands them to writeSeeds. One body is empty; a
// tagged one is packed with two different settings, then once more with extra bytes appended to
// the finished file.
int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    auto add = [&seeds](const std::vector<std::uint8_t>& bytes) { seeds.emplace_back(bytes.begin(), bytes.end()); };

    tarn::test::SwfBodyLayout empty;
    add(tarn::test::CompressedMovieBytes(tarn::test::SwfBodyBytes(empty)));

    tarn::test::SwfBodyLayout tagged;
    tagged.frameCount = 2;
    tarn::test::SwfTag background;
    background.code = 9;
    background.data = {0x20, 0x40, 0x60};
    tarn::test::SwfTag big;
    big.code = 2;
    // 300 bytes exceed the 62 that a short SWF tag header can state, so this tag needs the long
    // form.
    big.data.assign(300, 0x11);
    tagged.tags = {background, tarn::test::SwfTag{}, big, tarn::test::SwfTag{}};
    add(tarn::test::CompressedMovieBytes(tarn::test::SwfBodyBytes(tagged), 8, 9));
    add(tarn::test::CompressedMovieBytes(tarn::test::SwfBodyBytes(tagged), 10, 0));

    // Trailing data after the stream.
    std::vector<std::uint8_t> trailing = tarn::test::CompressedMovieBytes(tarn::test::SwfBodyBytes(tagged));
    // Appended after packing, so these four bytes lie outside the compressed stream.
    trailing.insert(trailing.end(), {'F', 'W', 'S', 0});
    add(trailing);
    return fuzz::writeSeeds(argc, argv, seeds);
}
