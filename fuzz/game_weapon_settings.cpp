// Any bytes as a weapon tuning message (the byte 13, a weapon type, the fields) decoded into the
// first of the main character's weapons of that type. A message taken is taken whole: the
// weapon then holds values it can use and encodes them back as the message carried them, up to
// the band distances it has room for. A refused one changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/game_weapon_settings_common.h"

namespace
{

bool SetUp()
{
    if (!std::freopen("/dev/null", "w", stdout))
        return false;
    fuzz::loadWeaponConstants();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    if (!ready || size < 5 || data[0] != fuzz::k_weaponSettingsMessage)
        return 0;
    static fuzz::Armoury armoury;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    BufferStream in(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(in, DataStream::LITTLE_ENDIAN_DATA);
    stream.ReadByte();
    const int type = stream.ReadInt();
    for (auto& weapon : armoury.weapons)
    {
        if (weapon->GetWeaponId() != type)
            continue;
        const std::string before = fuzz::Armoury::Message(*weapon);
        const bool taken = weapon->DecodeWeaponSettings(stream);
        const std::string after = fuzz::Armoury::Message(*weapon);
        if (!taken && after != before)
            std::abort();
        if (taken && (weapon->GetMaxAmmo() < 1 || weapon->GetAmmo() < 0 || weapon->GetAmmo() > weapon->GetMaxAmmo() ||
                      weapon->GetBulletsPerShot() < 1 || weapon->GetFireInterval() < 0))
            std::abort();
        // The fields before the bands come back as they were sent, the four flags as 0 or 1.
        std::string sent = bytes.substr(0, 137);
        for (std::size_t flag = 85; flag < 89 && flag < sent.size(); ++flag)
            sent[flag] = sent[flag] ? 1 : 0;
        if (taken && (after.size() < 137 || sent.compare(0, 137, after, 0, 137) != 0))
            std::abort();
        // The weapon's own stream is always taken back unchanged.
        std::string again = after;
        BufferStream back(0, static_cast<int>(again.size()), again.data());
        DataStream reread(back, DataStream::LITTLE_ENDIAN_DATA);
        reread.ReadByte();
        reread.ReadInt();
        if (!weapon->DecodeWeaponSettings(reread) || fuzz::Armoury::Message(*weapon) != after)
            std::abort();
        // Shots and the cone stay in bounds whatever the tuning.
        for (int shot = 0; shot < 3; ++shot)
            weapon->Shoot();
        weapon->UpdateConeRadius(33);
        weapon->SetAmmo(weapon->GetMaxAmmo());
        break;
    }
    return 0;
}
