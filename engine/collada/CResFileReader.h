#pragma once
// The resource-file loader's reader over an engine file, which it uses without owning.

#include "engine/collada/ResFile.h"
#include "engine/io/IReadFile.h"

namespace korin {
namespace collada {

class CResFileReader : public res::FileReader
{
public:
    explicit CResFileReader(io::IReadFile* file) : File(file) {}

    long tell() override { return File->getPos(); }
    long read(void* buffer, unsigned long size) override
    {
        // The engine's files read at most an int's worth at a time.
        long total = 0;
        unsigned char* out = static_cast<unsigned char*>(buffer);
        while (size > 0)
        {
            const unsigned part = size > 0x40000000ul ? 0x40000000u : static_cast<unsigned>(size);
            const int got = File->read(out + total, part);
            if (got <= 0)
                break;
            total += got;
            size -= static_cast<unsigned long>(got);
        }
        return total;
    }
    // Absolute unless `relative` is set.
    bool seek(long offset, bool relative = false) override { return File->seek(offset, relative); }
    long getSize() override { return File->getSize(); }

private:
    io::IReadFile* File;
};

} // namespace collada
} // namespace korin
