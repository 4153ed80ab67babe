#pragma once
// Writes the packed copies of data files stored under hashed names ("data\%u.obfs"): the
// unpacked size (uint32), four unused bytes, then the data as raw LZMA (no properties header)
// with lc 3, lp 0, pb 2 and an 8 MiB dictionary.

#include <cstdint>
#include <string>

namespace tarn {
namespace test {

// Raw LZMA of the bytes with the packed files' properties; with `endMarker` the stream also
// carries the end-of-payload marker. Empty on an encoder failure.
std::string packLzma(const std::string& data, bool endMarker = false, int preset = 6);
// The whole packed file.
std::string buildPackedFile(const std::string& data, bool endMarker = false);
// Fletcher-32 of the bytes as the game names its packed copies (0xFFFFFFFF for none).
std::uint32_t fletcher32Of(const std::string& bytes);
// The hashed name of a path, "data\<fletcher32 of the path>.obfs".
std::string packedFileName(const std::string& path);

} // namespace test
} // namespace tarn
