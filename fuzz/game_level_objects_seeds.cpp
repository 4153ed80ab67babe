// Writes starting inputs for the level-object fuzz target: the sample's object set and metatype
// file, one file per record type, and damaged files: entry sizes of −1 and 2^31, counts of 2^31,
// string lengths past the entry, a 300-byte metatype name and a last entry cut short; the
// sample's grenades and rocket as placed objects.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/RecordWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

using namespace tarn::test;
using namespace tarn::test::game;

namespace {

// The input: the object file's length (its top byte the difficulty setting), the object file,
// the metatype file.
std::string input(const std::string& objects, const std::string& metatypes, std::int8_t difficulty = 0)
{
    RecordWriter out;
    const std::uint32_t split =
        static_cast<std::uint32_t>(objects.size()) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(difficulty)) << 24;
    out.int32(static_cast<std::int32_t>(split)).raw(objects).raw(metatypes);
    return out.bytes();
}

std::int32_t readInt(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

// The records of an object file whose names are among `names`, each from its class on.
std::vector<std::string> namedRecords(const std::string& file, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    const std::int32_t count = readInt(file, 0);
    std::size_t at = 4;
    for (std::int32_t i = 0; i < count && at + 4 <= file.size(); ++i)
    {
        const std::size_t size = static_cast<std::size_t>(readInt(file, at));
        const std::string record = file.substr(at + 4, size);
        at += 4 + size;
        if (record.size() < 12)
            continue;
        const std::size_t length = static_cast<std::size_t>(readInt(record, 8));
        for (const std::string& name : names)
            if (length == name.size() && record.compare(12, length, name) == 0)
                out.push_back(record);
    }
    return out;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    sample::ObjectMeshes meshes;
    out.push_back(input(sample::objectSet(meshes), sample::metatypeFile(meshes)));
    // The sample's player and guard with the sample's metatypes (their arms and weapons), at
    // every difficulty setting and one past them.
    LevelObjectFile soldiers;
    soldiers.records = namedRecords(sample::objectSet(meshes), {"player", "guard"});
    for (const std::int8_t difficulty : {0, 1, 2, 3, 4, -1})
        out.push_back(input(soldiers.finish(), sample::metatypeFile(meshes), difficulty));
    // A soldier whose lists are longer and shorter than their tables, scaled by difficulty.
    CharacterRecord listed(ClassCharacter, 0, "listed");
    listed.characterFlags = characterFlag(10);
    listed.healthPerDifficulty = {10, 20};
    listed.startAmmo = std::vector<std::int32_t>(40, 7);
    listed.maxGrenades = {1};
    listed.bodyPartResistance = {10, 20, 30, 40, 50};
    listed.weapons = {MetaRifle, MetaPistol, MetaRifle};
    listed.numAvailableWeapons = 9;
    listed.coverTimeMin = 1000;
    listed.coverTimeMax = 3000;
    listed.nameStringId = 0;
    listed.displayName = "listed";
    LevelObjectFile listedFile;
    listedFile.add(listed);
    out.push_back(input(listedFile.finish(), sample::metatypeFile(meshes), 2));
    const std::vector<std::shared_ptr<GameObjectBasicRecord>> records = {
        std::make_shared<GameObjectBasicRecord>(ClassGameObject, 0, "prop"),
        std::make_shared<CharacterRecord>(ClassCharacter, 0, "soldier_1"),
        std::make_shared<VehicleRecord>(ClassVehicle, 0, "truck"),
        std::make_shared<WeaponRecord>(ClassWeapon, 0, "rifle"),
        std::make_shared<TurretRecord>(ClassTurret, 0, "turret"),
        std::make_shared<GrenadeRecord>(ClassGrenade, 0, "frag"),
        std::make_shared<RocketRecord>(ClassRocket, 0, "rocket"),
        std::make_shared<SpawnGroupRecord>(ClassSpawnGroup, 0, "group"),
        std::make_shared<SpawnPointMPRecord>(ClassSpawnPointMP, 0, "spawnmp"),
        std::make_shared<CoverZoneRecord>(ClassCoverZone, 0, "cover"),
        std::make_shared<InteractionZoneRecord>(ClassInteractionZone, 0, "use"),
        std::make_shared<FPArmsRecord>(ClassFPArms, 0, "arms"),
        std::make_shared<TriggerZoneRecord>(ClassTriggerZone, 0, "zone"),
        std::make_shared<PickableObjectRecord>(ClassPickableObject, 0, "ammo"),
        std::make_shared<WeaponRackZoneRecord>(ClassWeaponRack, 0, "rack"),
        std::make_shared<SpawnPointRecord>(ClassSpawnPoint, 0, "sp")};
    for (const auto& record : records)
    {
        LevelObjectFile file;
        file.add(*record).add(*record);
        out.push_back(input(file.finish(), file.finish()));
    }
    const GameObjectBasicRecord prop(ClassGameObject, 0, "prop");
    for (const std::int32_t size : {-1, static_cast<std::int32_t>(0x80000000u)})
    {
        LevelObjectFile file;
        file.add(prop).add(prop);
        file.storedSizes[1] = size;
        out.push_back(input(file.finish(), file.finish()));
    }
    LevelObjectFile counted;
    counted.add(prop);
    counted.storedCount = static_cast<std::int32_t>(0x80000000u);
    out.push_back(input(counted.finish(), counted.finish()));
    counted.storedCount = 0x7FFFFFFF;
    out.push_back(input(counted.finish(), counted.finish()));
    GameObjectBasicRecord longName = prop;
    longName.storedNameLength = 5000;
    GameObjectBasicRecord longList = prop;
    longList.storedAutomatCount = 0x40000000;
    LevelObjectFile damaged;
    damaged.add(longName).add(longList);
    LevelObjectFile named;
    named.add(GameObjectBasicRecord(ClassGameObject, 0, std::string(300, 's')));
    out.push_back(input(damaged.finish(), named.finish()));
    LevelObjectFile cut;
    cut.add(prop).add(CharacterRecord(ClassCharacter, 0, "soldier"));
    cut.cutTo = cut.finish().size() - 5;
    out.push_back(input(cut.finish(), cut.finish()));
    // The sample's grenades and rocket as placed objects, with their metatypes.
    LevelObjectFile projectiles;
    projectiles.records = namedRecords(sample::metatypeFile(meshes), {"frag", "flash", "cannon", "rocket"});
    out.push_back(input(projectiles.finish(), sample::metatypeFile(meshes)));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
