/*
 * Turns the game parameters of a room, or the conditions of a room search, into the byte group
 * that lobby requests carry. The constructor fixes the number of slots and their types from the
 * config file; the setters then fill slots, and PackParameter joins the filled ones. Parameters
 * and conditions share one slot per index, so setting an index again, through either setter,
 * replaces what it held. Packing leaves the slots as they are, so one object can serve several
 * requests.
 */
#include "src/libs/Kestrel/src/Online/Multiplayer/Lobby/CLobbyParameterAndQuery.h"

#include <cstring>

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelConfigFile.h"

namespace
{

constexpr char kConfigFile[] = "oconf.bar";
// An entry's text length is a 16-bit field.
constexpr std::size_t kMaxText = 0xFFFF;

} // namespace

CLobbyParameterAndQuery::CLobbyParameterAndQuery()
{
    KestrelConfigLines lines;
    if (!KestrelReadConfigFile(kConfigFile, lines))
        _KS_DEBUG_OUT("[CLobbyParameterAndQuery] not found \n");
    for (const auto& [key, value] : lines)
    {
        if (key == "GAME_PARAM_COUNT")
        {
            const int count = KS_API_ATOI(value.c_str());
            // The count is held between 0 and 10, the size of the fixed arrays: 14 becomes 10 and
            // -1 becomes 0.
            m_count = count <= 0 ? 0 : (count > kMaxParameters ? kMaxParameters : count);
        }
        else if (key == "GAME_PARAM_TYPE")
        {
            // Only the types of parameters already counted are taken.
            char field[256];
            for (int j = 0; j < m_count; ++j)
            {
                // A negative result ends the list early and leaves the remaining types at 0.
                if (KS_API_PARSE_DATA(value.c_str(), field, j, '|', sizeof field) < 0)
                    break;
                m_types[j] = static_cast<unsigned char>(KS_API_ATOI(field));
            }
        }
    }
    m_entries.resize(static_cast<std::size_t>(m_count));
}

CLobbyParameterAndQuery::~CLobbyParameterAndQuery() = default;

int CLobbyParameterAndQuery::GetParameterType(int index) const
{
    return index >= 0 && index < m_count ? m_types[index] : -1;
}

void CLobbyParameterAndQuery::SetEntry(int index, unsigned char second, const char* value)
{
    if (index < 0 || index >= m_count || !value)
        return;
    const std::size_t length = std::strlen(value);
    if (length > kMaxText)
    {
        _KS_DEBUG_OUT("[CLobbyParameterAndQuery] value of parameter %d too long\n", index);
        return;
    }
    // Parameter 2 of type 1 with the text "abc" becomes 02 01 00 03 61 62 63, 7 bytes; the text's
    // terminator is not stored.
    std::unique_ptr<unsigned char[]> entry(new unsigned char[4 + length]);
    entry[0] = static_cast<unsigned char>(index);
    entry[1] = second;
    entry[2] = static_cast<unsigned char>(length >> 8);
    entry[3] = static_cast<unsigned char>(length & 0xFF);
    std::memcpy(entry.get() + 4, value, length);
    m_entries[static_cast<std::size_t>(index)] = std::move(entry);
    m_lengths[index] = static_cast<int>(4 + length);
}

void CLobbyParameterAndQuery::SetParameterValue(int index, const char* value)
{
    // The index is checked here too, because m_types is read before SetEntry makes its own check.
    if (index >= 0 && index < m_count)
        SetEntry(index, m_types[index], value);
}

void CLobbyParameterAndQuery::AddQueryCondition(int index, compareOptT comparison, const char* value)
{
    SetEntry(index, static_cast<unsigned char>(comparison), value);
}

unsigned char* CLobbyParameterAndQuery::PackParameter(int& length)
{
    length = 0;
    long long total = 0;
    int set = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_entries[static_cast<std::size_t>(i)])
        {
            total += m_lengths[i];
            ++set;
        }
    if (set == 0)
        return nullptr;
    // Entries of 7 and 5 bytes give a total of 12: the array has 14 bytes, the first holds the
    // count 2, and the reported length is 13.
    auto* packed = new unsigned char[static_cast<std::size_t>(total) + 2]();
    packed[0] = static_cast<unsigned char>(set);
    std::size_t at = 1;
    for (int i = 0; i < m_count; ++i)
        if (const auto& entry = m_entries[static_cast<std::size_t>(i)])
        {
            std::memcpy(packed + at, entry.get(), static_cast<std::size_t>(m_lengths[i]));
            at += static_cast<std::size_t>(m_lengths[i]);
        }
    length = static_cast<int>(1 + total);
    return packed;
}
