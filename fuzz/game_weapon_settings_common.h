/*
 * Builds weapons from generated records and turns a weapon's tuning back into message bytes. The
 * target installs the constants first, then makes one Armoury, whose constructor passes each
 * kind's record through the game's stream classes into a Weapon. Message goes the other way, so a
 * caller can compare a weapon before and after a decode. The target keeps its Armoury static, so
 * tuning taken from one input is still there for the next.
 */
#pragma once
// The sample's four firearms loaded from their records into a world without scene, held by a
// main character: the weapons a tuning message reaches.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/objects/Structs.h"
#include "game/objects/Weapon.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/WeaponModel.h"

namespace fuzz
{

// The tuning message's first byte.
constexpr int k_weaponSettingsMessage = 13;

inline void loadWeaponConstants()
{
    tarn::test::ConstantsWriter constants;
    tarn::test::game::gameConstants([&constants](int group, int index, std::int32_t value)
                                    { constants.set(group, index, value); });
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

class MainHolder : public Character
{
public:
    explicit MainHolder(World& world) : Character(tarn::test::game::ClassCharacter, nullptr, world) {}
    bool IsMainCharacter() const override { return true; }
};

struct Armoury
{
    // Declaration order matters: the holder is built from the world and the weapons from both.
    // Destruction runs in reverse, so the weapons go first and the world last.
    World world;
    MainHolder holder{world};
    std::array<std::unique_ptr<Weapon>, tarn::test::weapon::KindCount> weapons;

    Armoury()
    {
        for (int k = 0; k < tarn::test::weapon::KindCount; ++k)
        {
            const auto kind = static_cast<tarn::test::weapon::Kind>(k);
            std::string bytes = tarn::test::weapon::record(kind, k, tarn::test::weapon::PatternOf[k]).finish();
            BufferStream in(0, static_cast<int>(bytes.size()), bytes.data());
            DataStream stream(in, DataStream::LITTLE_ENDIAN_DATA);
            Structs::Weapon record;
            record.Read(stream);
            weapons[static_cast<std::size_t>(k)] =
                std::make_unique<Weapon>(tarn::test::game::ClassWeapon, &holder, world);
            weapons[static_cast<std::size_t>(k)]->Load(record);
        }
    }

    // The message's bytes for one weapon: the byte, the type, the fields.
    static std::string Message(const Weapon& weapon)
    {
        std::string buffer(1024, '\0');
        BufferStream out(0, static_cast<int>(buffer.size()), buffer.data());
        DataStream stream(out, DataStream::LITTLE_ENDIAN_DATA);
        stream.WriteByte(k_weaponSettingsMessage);
        weapon.EncodeWeaponSettings(stream);
        // Cuts the buffer to the bytes written. With the zero tail left on, the size would stay
        // 1024 and the target's check for fewer than 137 bytes could not fire.
        buffer.resize(static_cast<std::size_t>(out.Tell()));
        return buffer;
    }
};

} // namespace fuzz
