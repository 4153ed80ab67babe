// A file-name map file: the input's first byte is the key, the rest the scrambled map.
// Loaded maps are applied to a few opens, then forgotten.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/CFileSystem.h"
#include "engine/io/CReadFile.h"
#include "fuzz/io_fuzz_common.h"

namespace {
std::string g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietStdout();
    g_root = fuzz::makeAppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::writeFile(g_root + "/names.map", data + 1, size - 1);
    korin::io::CFileSystem* fs = new korin::io::CFileSystem();
    fs->grab();
    if (fs->addObfuscationFileMap("names.map", data[0], "p/"))
    {
        for (const auto& entry : korin::io::CFileSystem::ObfuscationMap)
            fuzz::drain(korin::io::createReadFile(entry.first.c_str()));
        fuzz::drain(korin::io::createReadFile("./names.map"));
    }
    korin::io::CFileSystem::ObfuscationMap.clear();
    fs->drop();
    return 0;
}
