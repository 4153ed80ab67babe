// Automats of the soldiers: the input is read as the automat of both the guard and the player of
// the writer-made level, loaded on the null driver; the level then runs 200 ticks, each soldier's
// automat entering the input's states, checking its conditions and running its states' instructions on
// whatever the soldier has or lacks (target, record, zone, weapon, arms).

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "tools/writers/LevelFolderWriter.h"

namespace {

constexpr const char* k_automats[] = {"data/automat/soldier.sa", "data/automat/player.sa"};
constexpr int k_ticks = 200;
constexpr int k_tickMs = 33;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tarn::test::LevelFolderOnDisk folder(true);
    if (folder.path.empty())
        return 0;
    for (const char* automat : k_automats)
        folder.put(automat, reinterpret_cast<const char*>(data), size);
    {
        LevelLoadHarness harness(folder.path.c_str());
        if (harness.IsReady() && harness.Load(folder.level.worldId))
        {
            // Without drawing no room is seen, and a room nobody sees is not updated past the
            // player's: the guard's room is woken before each tick, as being seen would.
            World* world = harness.GetWorld();
            GameObjectList* objects = world ? world->GetGameObjectList() : nullptr;
            GameObject* guard = objects ? objects->GetGameObjectByName("guard") : nullptr;
            for (int tick = 0; tick < k_ticks; ++tick)
            {
                if (SceneRoom* room = guard ? guard->GetRoom() : nullptr)
                    room->Activate(nullptr);
                harness.Update(k_tickMs, 1);
            }
        }
    }
    for (const char* automat : k_automats)
        folder.restore(automat);
    return 0;
}
