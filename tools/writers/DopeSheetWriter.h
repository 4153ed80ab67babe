#pragma once
// Writer of dope resources: sheets of timed animation events, each sheet an ignored int32, the
// animation's name, its event count and the events (frame, then the record of its kind), all
// little-endian. Kinds are numbers of the constants table's group 2; the writer takes them
// from a table, the defaults being kind n = n.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct DopeKinds
{
    std::int32_t callScript = 0, fire = 1, grabGrenade = 2, throwGrenade = 3, kick = 4, melee = 5, particles = 6,
                 qte = 7, rocket = 8, sound = 9, stepSound = 10;
};

class DopeSheetWriter
{
public:
    explicit DopeSheetWriter(const DopeKinds& kinds = DopeKinds()) : Kinds(kinds) {}

    // Starts a sheet; its event count is the number of events added unless `count` overrides it.
    DopeSheetWriter& sheet(const std::string& animation, std::int32_t count = -2);

    DopeSheetWriter& sound(std::int32_t frame, const std::string& name, std::int32_t loop, std::int32_t play,
                           std::int32_t followSpeed);
    DopeSheetWriter& stepSound(std::int32_t frame) { return kindOnly(frame, Kinds.stepSound); }
    DopeSheetWriter& particles(std::int32_t frame, const std::string& first, const std::string& second);
    DopeSheetWriter& fire(std::int32_t frame, const std::string& sound, const std::string& secondSound);
    DopeSheetWriter& melee(std::int32_t frame) { return kindOnly(frame, Kinds.melee); }
    DopeSheetWriter& throwGrenade(std::int32_t frame) { return kindOnly(frame, Kinds.throwGrenade); }
    DopeSheetWriter& grabGrenade(std::int32_t frame) { return kindOnly(frame, Kinds.grabGrenade); }
    DopeSheetWriter& rocket(std::int32_t frame) { return kindOnly(frame, Kinds.rocket); }
    DopeSheetWriter& kick(std::int32_t frame) { return kindOnly(frame, Kinds.kick); }
    DopeSheetWriter& callScript(std::int32_t frame, const std::string& target, std::int32_t instruction,
                                std::int32_t parameter);
    DopeSheetWriter& qte(std::int32_t frame, const std::string& dummy, std::int32_t x, std::int32_t y,
                         std::int32_t parameter, std::int32_t active);
    // A record of any kind without data (unknown kinds included).
    DopeSheetWriter& kindOnly(std::int32_t frame, std::int32_t kind);
    // Bytes appended as they are (a record cut short, a string of a false length).
    DopeSheetWriter& raw(const std::string& bytes);

    std::string finish() const;

    static std::string int32(std::int32_t value);
    static std::string string(const std::string& text);

private:
    struct Sheet
    {
        std::string animation;
        std::int32_t count;
        std::int32_t events = 0;
        std::string body;
    };
    Sheet& current();

    DopeKinds Kinds;
    std::vector<Sheet> Sheets;
};

} // namespace test
} // namespace tarn
