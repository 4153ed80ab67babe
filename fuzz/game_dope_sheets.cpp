// Dope resources read from any bytes: every sheet and event record with its counts and lengths
// checked against the bytes left; then a script plays what was read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/world/AnimScript.h"
#include "tools/writers/ConstantsWriter.h"

namespace {

// Parses the raw input into a dope sheet set, stores that set in slot 1 of the global table and
// steps a script made for the same slot. The set and the script take the same owner, whose pointer
// getters return null and whose sound, QTE and instruction callbacks do nothing. The constants are
// loaded before the first parse, once per process.
class InertOwner : public AnimScript::Owner
{
public:
    int GetClassId() const override { return 0; }
    AnimScript::Character* AsCharacter() override { return nullptr; }
    Owner* GetOwner() const override { return nullptr; }
    AnimScript::Character* GetArmsOwnerCharacter() override { return nullptr; }
    int GetNumAnims() const override { return 8; }
    // Gives 2 whatever is asked for, which lies within the 8 that GetNumAnims reports.
    int FindAnim(int) const override { return 2; }
    float GetAnimSpeedFactor() const override { return 1; }
    void PlaySound(int, bool, bool, int, float) override {}
    void StopSound(int, int) override {}
    void PlayStepSound() override {}
    void StartQTE(const char*, int) override {}
    void StartQTE(const korin::core::vector2d<float>&, int) override {}
    void EndQTE() override {}
    Owner* GetTarget() const override { return nullptr; }
    void SetTarget(Owner*) override {}
    void SetTargetByName(const char*) override {}
    void ProcessScriptInstruction(int, int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        tarn::test::ConstantsWriter constants;
        for (int n = 0; n <= 10; ++n)
            constants.set(2, n, n);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    // The buffer takes its length as an int, which cannot hold a larger size.
    if (size > 0x7FFFFFFF)
        return 0;
    InertOwner owner;
    BufferStream buffer(1, static_cast<int>(size), const_cast<std::uint8_t*>(data));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    auto* set = new AnimScript::AnimDopeSheetSet(stream, owner);
    AnimScript::s_AnimDopeSheetSets[1] = set;
    {
        AnimScript script(1, owner);
        // The first argument is 3 on multiples of 5 and otherwise 2: frame 4 passes 2, frame 5
        // passes 3. The flag is true at 0, 7, 14 and so on up to 35.
        for (int frame = -1; frame < 40; ++frame)
            script.AdvanceTo(frame % 5 == 0 ? 3 : 2, frame, frame % 7 == 0);
    }
    return 0;
}
