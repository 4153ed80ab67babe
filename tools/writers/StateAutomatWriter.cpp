#include "tools/writers/StateAutomatWriter.h"

#include <cstdio>
#include <utility>

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

AutomatTransition::AutomatTransition(std::vector<std::int32_t> expression, std::int32_t target)
    : tokens(std::move(expression))
{
    tokens.push_back(target);
}

std::string buildStateAutomat(const std::vector<AutomatState>& states, std::optional<std::int32_t> storedStateCount)
{
    RecordWriter out;
    out.int32(storedStateCount.value_or(static_cast<std::int32_t>(states.size())));
    for (const AutomatState& state : states)
    {
        out.int32(state.type).int32(state.subAutomat).string(state.name);
        out.int32(state.storedTransitionCount.value_or(static_cast<std::int32_t>(state.transitions.size())));
        for (const AutomatTransition& transition : state.transitions)
        {
            out.int32(transition.storedCount.value_or(static_cast<std::int32_t>(transition.tokens.size())));
            for (std::int32_t token : transition.tokens)
                out.int32(token);
        }
        out.raw(state.extra);
    }
    return out.bytes();
}

bool writeStateAutomat(const std::string& path, const std::vector<AutomatState>& states)
{
    const std::string bytes = buildStateAutomat(states);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace test
} // namespace tarn
