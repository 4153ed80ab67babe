// Writes starting inputs for one of the file and archive fuzz targets into the folder given.

#include "fuzz/seed_main.h"
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/NameMapWriter.h"
#include "tools/writers/PackWriter.h"
#include "tools/writers/PakWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace tarn::test;

namespace {

// Builds the starting inputs of one target, chosen by the TARN_SEEDS_ macro set for the build, and
// main passes them to writeSeeds. Zip and pack seeds are whole archives as their writers finish
// them. The archive index and name map seeds carry a prefix in front, because their targets take
// the first bytes as a length or a key. With none of the macros set the list is empty.
std::vector<std::string> seeds()
{
    std::vector<std::string> out;
#if defined(TARN_SEEDS_zip_reader)
    {
        ZipWriter zip;
        zip.addStored("Docs/Readme.txt", "stored bytes");
        zip.addDeflated("text.txt", std::string(600, 't') + "tail");
        zip.addDeflated("empty.bin", "");
        out.push_back(zip.finish());
        // The same two-way finish on one writer gives a second archive with the same three
        // members.
        out.push_back(zip.finish(false));
    }
    {
        ZipWriter zip;
        ZipMember described;
        described.name = "described.txt";
        described.data = "sizes in the central directory and a data descriptor";
        // Method 8 is deflate.
        described.method = 8;
        // Flag bit 3 says that the sizes and checksum follow the data in a descriptor.
        described.flags = 0x0008;
        described.extra = "xx";
        zip.add(described);
        ZipMember other;
        other.name = "packed.bz2";
        other.data = "BZh9";
        // Method 12 is bzip2; the data is no more than the start of such a stream.
        other.method = 12;
        zip.add(other);
        ZipMember secret;
        secret.name = "secret.txt";
        secret.data = "ciphertext";
        // Flag bit 0 marks the member as encrypted.
        secret.flags = 0x0001;
        zip.add(secret);
        out.push_back(zip.finish());
        zip.setZip64End(true);
        out.push_back(zip.finish());
    }
#elif defined(TARN_SEEDS_archive_index)
    // Puts the header's length in front as two bytes, low byte first, as the archive index target
    // reads it: 300 becomes 0x2C 0x01. A header must stay below 65,536 bytes, or the length loses
    // its upper bits.
    auto framed = [](const PakPair& pair) {
        std::string out;
        out.push_back(static_cast<char>(pair.header.size() & 0xFF));
        out.push_back(static_cast<char>((pair.header.size() >> 8) & 0xFF));
        return out + pair.header + pair.pak;
    };
    // The third name holds bytes above 127 that are not valid UTF-8.
    out.push_back(framed(buildPak({{"hero.bdae", "stored hero", false, {}},
                                   {"Anims/Walk.anim", std::string(300, 'w'), true, {}},
                                   {"\xE9t\xE9.txt", "summer", false, {}}})));
    out.push_back(framed(buildPak({{"empty.bin", "", true, {}}})));
#elif defined(TARN_SEEDS_pack_reader)
    out.push_back(buildPack({{"Sounds/Set/Shot1.WAV", "bang", {}, {}}, {"music.ogg", "OggS....", {}, {}}}));
    PackLayout empty;
    empty.directoryLength = 0;
    out.push_back(buildPack({}, empty));
#elif defined(TARN_SEEDS_name_map)
    // The key goes first, where the target looks for it. 200 does not fit a signed char, but the
    // byte written is still 200.
    for (unsigned char key : {1, 77, 200})
        out.push_back(std::string(1, static_cast<char>(key)) +
                      scrambleNameMap(nameMapText({{"stored/a.bin", "data/a.bin"}, {"s2", "r:2"}}), key));
#endif
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
