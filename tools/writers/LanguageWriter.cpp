/*
 * Builds a language file in memory: a directory of all tables first, then each table's keys and
 * texts in the same order.
 */
#include "tools/writers/LanguageWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

std::string buildLanguageFile(const std::vector<LanguageTable>& tables)
{
    RecordWriter out;
    out.int32(static_cast<std::int32_t>(tables.size()));
    for (const LanguageTable& table : tables)
        out.int32(static_cast<std::int32_t>(table.texts.size())).utf(table.name);
    for (const LanguageTable& table : tables)
    {
        // The block sizes and offsets precede the data, so the keys are gathered before anything
        // is written. Keys "A" and "BC" give offsets 0 and 2 and a block of 5 bytes.
        std::string keys;
        std::vector<std::int16_t> keyOffsets;
        std::size_t textBytes = 0;
        for (const LanguageText& text : table.texts)
        {
            keyOffsets.push_back(static_cast<std::int16_t>(keys.size()));
            keys += text.key;
            keys.push_back('\0');
            // Counts the closing NUL but not the int16 length; the length written below leaves the
            // NUL out.
            textBytes += text.text.size() + 1;
        }
        out.int32(static_cast<std::int32_t>(keys.size())).int32(static_cast<std::int32_t>(textBytes));
        for (std::int16_t offset : keyOffsets)
            out.int16(offset);
        out.raw(keys);
        for (const LanguageText& text : table.texts)
        {
            out.int16(static_cast<std::int16_t>(text.text.size())).raw(text.text);
            out.byte(0);
        }
    }
    return out.bytes();
}

std::string languageFileName(const std::string& code) { return "text." + code + ".lang"; }

} // namespace test
} // namespace tarn
