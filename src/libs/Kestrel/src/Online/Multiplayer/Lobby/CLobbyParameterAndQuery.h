#pragma once
// The typed game parameters of a room and the query conditions of a room search: up to 10
// entries, whose number and types come from "oconf.bar" ("GAME_PARAM_COUNT", then
// "GAME_PARAM_TYPE"), packed into the parameter group that the create, list and set-parameter
// requests carry. An entry is its index, its type (or comparison), a 2-byte big-endian text
// length and the text; the group is the number of entries set and those entries in index order.

#include <memory>
#include <vector>

// The comparison of a query condition; its meaning lies with the lobby server.
enum compareOptT
{
    COMPARE_EQUAL = 0,
    COMPARE_NOT_EQUAL = 1,
    COMPARE_LESS = 2,
    COMPARE_LESS_OR_EQUAL = 3,
    COMPARE_GREATER = 4,
    COMPARE_GREATER_OR_EQUAL = 5
};

class CLobbyParameterAndQuery
{
public:
    static constexpr int kMaxParameters = 10;

    CLobbyParameterAndQuery();
    virtual ~CLobbyParameterAndQuery();
    CLobbyParameterAndQuery(const CLobbyParameterAndQuery&) = delete;
    CLobbyParameterAndQuery& operator=(const CLobbyParameterAndQuery&) = delete;

    // Ignored for an index outside the parameters or a null value.
    virtual void SetParameterValue(int index, const char* value);
    virtual void AddQueryCondition(int index, compareOptT comparison, const char* value);
    // A new array (owned by the caller, delete[]) holding the packed group, and its length; null
    // and 0 when no entry is set.
    virtual unsigned char* PackParameter(int& length);

    int GetParameterCount() const { return m_count; }
    int GetParameterType(int index) const;

private:
    void SetEntry(int index, unsigned char second, const char* value);

    int m_count = 0;
    unsigned char m_types[kMaxParameters] = {};
    std::vector<std::unique_ptr<unsigned char[]>> m_entries;
    int m_lengths[kMaxParameters] = {};
};
