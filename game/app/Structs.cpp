#include "game/app/Structs.h"

#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"

namespace {

// Bytes between the position and the end of the stream (0 when the position lies beyond it).
std::int64_t RemainingBytes(DataStream& stream)
{
    const std::int64_t remaining = static_cast<std::int64_t>(stream.Size()) - stream.Tell();
    return remaining > 0 ? remaining : 0;
}

// Every transition and every token takes at least four bytes of the stream.
bool CountFits(std::int32_t count, DataStream& stream)
{
    return count >= 0 && static_cast<std::int64_t>(count) * 4 <= RemainingBytes(stream);
}

} // namespace

namespace Structs {

SA_State::SA_State()
    : type(0), subAutomat(0), name(nullptr), transitionCount(0), tokenCounts(nullptr), transitions(nullptr)
{
}

SA_State::~SA_State() { FreeArrays(); }

void SA_State::Read(DataStream& stream)
{
    type = stream.ReadInt();
    subAutomat = stream.ReadInt();
    name = stream.ReadAndAllocateString();

    std::int32_t count = stream.ReadInt();
    if (!CountFits(count, stream))
    {
        appLog("SA_State: type %d: %d transitions do not fit the %lld bytes left; read as none\n", type, count,
                    static_cast<long long>(RemainingBytes(stream)));
        count = 0;
    }
    // Both arrays exist even for no transitions (the allocator answers null for 0 bytes).
    tokenCounts = new std::int32_t[count]();
    transitions = new std::int32_t*[count]();
    if (count > 0 && (!tokenCounts || !transitions))
    {
        appLog("SA_State: type %d: no memory for %d transitions\n", type, count);
        delete[] tokenCounts;
        delete[] transitions;
        tokenCounts = nullptr;
        transitions = nullptr;
        count = 0;
    }
    transitionCount = count;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t tokens = stream.ReadInt();
        if (!CountFits(tokens, stream))
        {
            // The rest of the record cannot be told apart from garbage: the transitions from
            // here on stay empty and are never taken.
            appLog("SA_State: type %d: transition %d has %d tokens, beyond the %lld bytes left; "
                        "transitions from here on are empty\n",
                        type, i, tokens, static_cast<long long>(RemainingBytes(stream)));
            break;
        }
        std::int32_t* array = new std::int32_t[tokens];
        if (tokens > 0 && !array)
        {
            appLog("SA_State: type %d: no memory for %d tokens\n", type, tokens);
            break;
        }
        for (std::int32_t t = 0; t < tokens; ++t)
            array[t] = stream.ReadInt();
        tokenCounts[i] = tokens;
        transitions[i] = array;
    }
}

void SA_State::FreeArrays()
{
    delete[] name;
    name = nullptr;
    if (transitions)
    {
        for (std::int32_t i = 0; i < transitionCount; ++i)
            delete[] transitions[i];
    }
    delete[] transitions;
    transitions = nullptr;
    delete[] tokenCounts;
    tokenCounts = nullptr;
    transitionCount = 0;
}

} // namespace Structs
