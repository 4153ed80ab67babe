// A language file read from any bytes, then every text, key and table looked up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/StringMgr.h"

// Loads the input as language tables into one StringMgr, then looks texts up by number, by key and
// by table name. Both loads come before the lookups, which therefore see the state the second one
// left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    if (size > 0x7FFFFFFF)
        return 0;
    StringMgr strings(0);
    // The second pass loads into an object that has already been through a load, from a fresh
    // stream at the first byte.
    for (int pass = 0; pass < 2; ++pass)
    {
        BufferStream buffer(1, static_cast<int>(size), const_cast<std::uint8_t*>(data));
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        strings.LoadTables(stream);
    }
    std::size_t total = 0;
    for (int table = -1; table <= strings.GetTableCount() && table < 64; ++table)
    {
        const int count = strings.GetNumberOfStrings(table);
        // Goes one past each end: a count of 3 gives -1 to 3.
        for (int i = -1; i <= count && i < 256; ++i)
        {
            const char* text = strings.GetString(table, i);
            total += std::strlen(text);
            strings.GetString(table, text);
            StringIterator::Length(text);
        }
        strings.GetString(table, "");
    }
    strings.GetString("str_menu", "title");
    strings.GetString(0x7FFFFFFF);
    (void)total;
    return 0;
}
