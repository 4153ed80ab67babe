// Writes starting inputs for the level-object fuzz target: the sample's object set and metatype
// file, one file per record type, and damaged files: entry sizes of −1 and 2^31, counts of 2^31,
// string lengths past the entry, a 300-byte metatype name and a last entry cut short.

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

// The input: the object file's length, the object file, the metatype file.
std::string input(const std::string& objects, const std::string& metatypes)
{
    RecordWriter out;
    out.int32(static_cast<std::int32_t>(objects.size())).raw(objects).raw(metatypes);
    return out.bytes();
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    sample::ObjectMeshes meshes;
    out.push_back(input(sample::objectSet(meshes), sample::metatypeFile(meshes)));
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
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
