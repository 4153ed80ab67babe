/*
 * Serialises automat states in list order, each transition as a counted run of tokens. The tail
 * functions build the owner-specific bytes that a caller stores in a state's `extra`, and the
 * builder copies them unchanged behind that state's transitions.
 */
#include "tools/writers/StateAutomatWriter.h"

#include <cstdio>
#include <utility>

#include "tools/writers/RecordWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {

// The target counts as a token: the expression {sa::Always} with target 2 is held as {329, 2} and
// written with a count of 2.
AutomatTransition::AutomatTransition(std::vector<std::int32_t> expression, std::int32_t target)
    : tokens(std::move(expression))
{
    tokens.push_back(target);
}

// An overridden count changes only the number written; all the real states, transitions and tokens
// still follow it, so the count and the data can disagree on purpose.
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
    return writeWholeFile(path, bytes.data(), bytes.size());
}

// The fields carry no tags or offsets, so their order here is the format.
std::string objectStateTail(const ObjectStateFields& fields)
{
    RecordWriter out;
    out.string(fields.animName)
        .int32(fields.animSpeedPercent)
        .int32(fields.blendTime)
        .int32(fields.instructionArgument)
        .int32(fields.instructionId)
        .string(fields.secondaryAnimName)
        .string(fields.targetName);
    return out.bytes();
}

// Starts with the complete plain tail, so a field added there also moves the names and the flag
// written here.
std::string moveStateTail(const ObjectStateFields& fields, const std::string& backName, const std::string& negXName,
                          const std::string& posXName, bool blend)
{
    RecordWriter out;
    out.raw(objectStateTail(fields)).string(backName).string(negXName).string(posXName).int32(blend ? 1 : 0);
    return out.bytes();
}

std::string extraNameStateTail(const ObjectStateFields& fields, const std::string& extraName)
{
    RecordWriter out;
    out.raw(objectStateTail(fields)).string(extraName);
    return out.bytes();
}

} // namespace test
} // namespace tarn
