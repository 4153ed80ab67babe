// The campaign's chapter table read from any bytes; every world it kept is then looked up by
// position and by id.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/WorldDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    ChapterTable table;
    table.Read(stream);
    for (int c = 0; c < table.GetChapterCount(); ++c)
        for (int p = 0; p < table.GetChapter(c)->worldCount; ++p)
        {
            int chapter = -1, position = -1;
            if (!table.GetIndexes(table.GetWorldId(c, p), chapter, position) || chapter > c)
                __builtin_trap();
        }
    return 0;
}
