#pragma once
// Writes file-name map files: records "stored:requested" separated by line feeds, the trailer
// "c|-|3k", all scrambled with a key so that the engine's unscrambling gives the text back.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

// The scrambled bytes of `text` for the key (1 to 255).
std::string scrambleNameMap(const std::string& text, std::uint8_t key);
// The text of a map: each (stored, requested) pair as "stored:requested\n", then the trailer.
std::string nameMapText(const std::vector<std::pair<std::string, std::string>>& records);

} // namespace test
} // namespace tarn
