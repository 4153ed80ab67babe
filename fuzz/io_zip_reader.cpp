// The zip reader scanning an archive from memory, then opening every member it listed.

#include <cstddef>
#include <cstdint>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "fuzz/io_fuzz_common.h"

// Checks the input as a zip archive, then scans it twice, with both reader options on and then
// off, draining up to 64 members and looking each up by its listed name.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korin::io::CMemoryReadFile* file =
        new korin::io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.zip", false);
    korin::io::CZipReader::isValid(file);
    for (int options = 0; options < 2; ++options)
    {
        // The check and the first round may leave the file at another position.
        file->seek(0);
        korin::io::CZipReader* reader = new korin::io::CZipReader(file, options == 0, options == 0);
        const int count = reader->getFileCount();
        for (int i = 0; i < count && i < 64; ++i)
        {
            fuzz::drain(reader->openFile(i));
            reader->findFile(reader->getFileInfo(i)->simpleFileName.c_str());
        }
        // A name with mixed case and both kinds of slash.
        reader->findFile("A/b\\c.txt");
        reader->drop();
    }
    // Released last, because both rounds read from this one file.
    file->drop();
    return 0;
}
