#pragma once
// Data records of the game, each read field by field from a data stream by its Read.

#include <cstdint>

class DataStream;

namespace Structs {

// One state of a state automat resource: its type (meaning belongs to the automat's owner),
// the automat identifier of its sub-automat (−1 for none), its name and its transitions. Each
// transition is a token array: a prefix-coded condition expression followed by one last token,
// the index of the target state (−1 leaves the automat).
//
// Owners extend the record with fields of their own after these (their Read calls this one
// first); records are deleted through this base, so the destructor is virtual.
struct SA_State
{
    SA_State();
    virtual ~SA_State();

    SA_State(const SA_State&) = delete;
    SA_State& operator=(const SA_State&) = delete;

    // Reads, in file order: int32 type, int32 sub-automat, the name (int32 byte count and
    // bytes; null for 0), int32 transition count n, then for each transition its int32 token
    // count m and m int32 tokens. A short stream leaves zeros. Counts that the remaining bytes
    // cannot hold are logged and read as 0 (a bad token count ends the transitions there), so a
    // damaged record never allocates more than its stream could fill.
    void Read(DataStream& stream);

    // Frees the name, the token arrays and both transition arrays, leaving null pointers and no
    // transitions; safe to call again.
    void FreeArrays();

    std::int32_t type;
    std::int32_t subAutomat;
    char* name;
    std::int32_t transitionCount;
    std::int32_t* tokenCounts;
    std::int32_t** transitions;
};

} // namespace Structs
