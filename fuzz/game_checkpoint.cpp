// A checkpoint file read from any bytes, in both passes, into a world whose player has three
// weapon slots (one a rocket launcher): the file is refused whole unless every field fits the
// bytes, and a file that loads restores into the player, the statistics and the ally.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"

namespace {

constexpr int k_slots = 3;
constexpr int k_ammoTypes = 4;

class Player : public Character
{
public:
    int GetWeaponSlotCount() const override { return k_slots; }
    bool IsSlotRocketLauncher(int slot) const override { return slot == 1; }
    int GetSlotAmmoType(int slot) const override { return slot == 1 ? 3 : slot; }
    void SetSlotRounds(int slot, int rounds) override
    {
        if (slot < 0 || slot >= k_slots)
            std::abort();
        Rounds[slot] = rounds;
    }
    void SetUnlockedWeapons(int slot, bool) override
    {
        if (slot < 0 || slot >= k_slots)
            std::abort();
    }
    void SetAmmo(int type, int count) override
    {
        if (type < 0 || type >= k_ammoTypes)
            std::abort();
        Ammo[type] = count;
    }
    int Rounds[k_slots] = {};
    int Ammo[k_ammoTypes] = {};
};

class FuzzWorld : public World
{
public:
    explicit FuzzWorld(Character* player) { m_mainCharacter = player; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        tarn::test::ConstantsWriter constants;
        constants.set(1, 1, k_ammoTypes);
        constants.set(25, 1, 1);
        constants.set(25, 2, 2);
        constants.set(6, 42, 50);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        // The checkpoint file lies in "data/" of the working folder while no file system exists.
        fuzz::enterScratchFolder();
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    if (!ready || size > (1u << 21))
        return 0;
    if (std::FILE* file = std::fopen(World::GetCheckPointFile(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    Player player;
    Player ally;
    FuzzWorld world(&player);
    world.SaveAllyHP(&ally);
    world.LoadCheckPointFile(true);
    world.LoadCheckPointFile(false);
    (void)world.GetCheckpointIndex();
    return 0;
}
