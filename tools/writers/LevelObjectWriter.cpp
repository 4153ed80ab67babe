#include "tools/writers/LevelObjectWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

std::string LevelObjectFile::finish() const
{
    RecordWriter out;
    out.int32(storedCount ? *storedCount : static_cast<std::int32_t>(records.size()));
    for (const std::string& record : records)
        out.int32(static_cast<std::int32_t>(record.size())).raw(record);
    return out.bytes();
}

} // namespace test
} // namespace tarn
