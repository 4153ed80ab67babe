#pragma once
// Writes state automat resources: an int32 state count, then per state its type, sub-automat
// (−1 for none), name (int32 byte count and bytes), transition count and, per transition, its
// token count and tokens (the condition expression in prefix order, then the target state).
// All little-endian int32. Owner records may append their own fields after a state's common
// ones (`extra`); counts can be overridden to build damaged resources.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

// Expression tokens of the automat format.
namespace sa {
constexpr std::int32_t Not = 0;
constexpr std::int32_t And = 1;
constexpr std::int32_t Or = 2;
constexpr std::int32_t Xor = 3;
constexpr std::int32_t Less = 4;
constexpr std::int32_t LessEqual = 5;
constexpr std::int32_t Greater = 6;
constexpr std::int32_t GreaterEqual = 7;
constexpr std::int32_t Equal = 8;
constexpr std::int32_t NotEqual = 9;
// The token of a number (0 or more).
constexpr std::int32_t Number(std::int32_t value) { return value + 328; }
// Built-in conditions.
constexpr std::int32_t SubAutomatDone = 10;
constexpr std::int32_t TimeInState = 12;
constexpr std::int32_t SecondsInState = 13;
constexpr std::int32_t Random = 14;
constexpr std::int32_t RandomTimesTen = 15;
constexpr std::int32_t Zero = 16;
// A transition that always holds.
constexpr std::int32_t Always = Number(1);
} // namespace sa

struct AutomatTransition
{
    AutomatTransition(std::vector<std::int32_t> expression, std::int32_t target);

    // The expression's tokens followed by the target.
    std::vector<std::int32_t> tokens;
    // Written instead of the real token count.
    std::optional<std::int32_t> storedCount;
};

struct AutomatState
{
    std::int32_t type = 0;
    std::int32_t subAutomat = -1;
    std::string name;
    std::vector<AutomatTransition> transitions;
    // Bytes of an owner's own record fields, written after the common ones.
    std::string extra;
    // Written instead of the real transition count.
    std::optional<std::int32_t> storedTransitionCount;
};

// The bytes of a resource; `storedStateCount` replaces the real count.
std::string buildStateAutomat(const std::vector<AutomatState>& states,
                              std::optional<std::int32_t> storedStateCount = std::nullopt);

// Writes the resource to `path`; false when the file cannot be written.
bool writeStateAutomat(const std::string& path, const std::vector<AutomatState>& states);

// The fields a level object's state adds after the common ones. Empty names are written as
// no name (count 0).
struct ObjectStateFields
{
    std::string animName;
    std::int32_t animSpeedPercent = 100;
    std::int32_t blendTime = 0;
    // 0: the object's default script argument.
    std::int32_t instructionArgument = 0;
    // −1: no instruction on entry.
    std::int32_t instructionId = -1;
    std::string secondaryAnimName;
    std::string targetName;
};

// The tail of a plain object state (`extra` of an AutomatState).
std::string objectStateTail(const ObjectStateFields& fields);
// The tail of a walking state: the plain fields, the backwards, negative-x and positive-x
// names and the blend flag.
std::string moveStateTail(const ObjectStateFields& fields, const std::string& backName, const std::string& negXName,
                          const std::string& posXName, bool blend);
// The tail of a per-weapon, eyelid or idle state: the plain fields and one more name.
std::string extraNameStateTail(const ObjectStateFields& fields, const std::string& extraName);

} // namespace test
} // namespace tarn
