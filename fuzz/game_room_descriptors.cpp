// A level's room descriptor file ("_wmap") read over the sample's rooms with a default record;
// the records the rooms took are then blended pairwise at several weights, as the world does
// every frame near a portal between two rooms.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/game_room_fuzz_common.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/SceneRoom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::RoomDevice* device = new fuzz::RoomDevice();
    std::vector<std::uint8_t> bytes(data, data + size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    CustomSceneManager* scene = device->scene();
    scene->CreateRooms(device->level());
    Structs::RoomDescriptor defaults;
    for (int i = 0; i < Structs::RoomDescriptor::k_fieldCount; ++i)
        defaults.fields[i] = i;
    scene->CreateRoomsDescriptorsFromStream(stream, &defaults, nullptr);
    SceneRoom** rooms = scene->GetRooms();
    for (int i = 0; i < scene->GetNumRooms(); ++i)
        for (int j = 0; j < scene->GetNumRooms(); ++j)
        {
            const Structs::RoomDescriptor* a = rooms[i]->GetDescriptor();
            const Structs::RoomDescriptor* b = rooms[j]->GetDescriptor();
            if (!a || !b)
                continue;
            Structs::RoomDescriptor blended;
            for (const float weight : {0.5f, 0.75f, 0.999f})
                SceneRoom::InterpolateDescriptor(blended, *a, *b, weight);
        }
    return 0;
}
