#pragma once
// Writes a language file ("text.<code>.lang"): an int32 table count; per table its int32 text
// count and its name (int16 length and bytes); then per table again the int32 key block size,
// the int32 text block size, one int16 key offset per text, the key block (NUL-terminated
// keys) and per text its int16 length and the text with its NUL.

#include <string>
#include <vector>

namespace tarn {
namespace test {

struct LanguageText
{
    std::string key;
    std::string text;
};

struct LanguageTable
{
    std::string name;
    std::vector<LanguageText> texts;
};

// The file of the tables, in order.
std::string buildLanguageFile(const std::vector<LanguageTable>& tables);
// The file name of a language code, e.g. "text.en.lang".
std::string languageFileName(const std::string& code);

} // namespace test
} // namespace tarn
