// An objectives resource read from any bytes: the tree is refused whole unless every count and
// length fits the bytes left and the tables; a tree that loads is then run, reset to checkpoint
// positions taken from the input, re-resolved and read as the HUD reads it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/world/Objective.h"
#include "tools/writers/ConstantsWriter.h"

namespace {

// Every name starting with 't' names this character; it is triggered and dead.
class Target : public Character
{
public:
    const char* GetName() const override { return "t"; }
    bool TriggeredAny() override { return true; }
};

class FuzzEngine : public ObjectiveEngine
{
public:
    GameObject* FindGameObjectByName(const char* name) const override
    {
        return name && name[0] == 't' ? const_cast<Target*>(&target) : nullptr;
    }
    Target target;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        // The types and kinds as the sample folder has them.
        tarn::test::ConstantsWriter constants;
        for (int n = 0; n <= 1; ++n)
        {
            constants.set(46, n, n);
            constants.set(47, n, n);
        }
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    if (size > 0x7FFFFFFF)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    FuzzEngine engine;
    if (!engine.LoadObjectives(stream))
        return 0;
    const int last = size >= 4 ? static_cast<int>(data[size - 1]) - 128 : 0;
    for (int round = 0; round < 3; ++round)
    {
        engine.Update(16);
        if (Objective* current = engine.GetCurrentObjective())
            current->OnObjectiveComplete();
        engine.OnCharacterSpawned(&engine.target);
        for (int i = -2; i <= engine.GetObjectiveCount(); ++i)
            (void)engine.GetObjective(i);
        engine.ResetToCheckPoint(last + round);
        engine.ReInit();
        (void)engine.GetCurrentObjectiveId();
    }
    return 0;
}
