// A game archive read through its index file: the input's first two bytes give the length of
// the ".header" part, the rest is the ".pak".

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/CZipReader.h"
#include "fuzz/io_fuzz_common.h"

namespace {
std::string g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietStdout();
    g_root = fuzz::makeAppFolder();
    std::filesystem::create_directories(g_root + "/data");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t headerSize = static_cast<std::size_t>(data[0] | (data[1] << 8));
    if (headerSize > size - 2)
        headerSize = size - 2;
    fuzz::writeFile(g_root + "/data/3d.header", data + 2, headerSize);
    fuzz::writeFile(g_root + "/data/3d.pak", data + 2 + headerSize, size - 2 - headerSize);

    korin::io::CZipReader* reader = new korin::io::CZipReader("data/3d.pak", true, true);
    const int count = reader->getFileCount();
    for (int i = 0; i < count && i < 64; ++i)
    {
        fuzz::drain(reader->openFile(i));
        reader->findFile(reader->getFileInfo(i)->simpleFileName.c_str());
    }
    reader->drop();
    return 0;
}
