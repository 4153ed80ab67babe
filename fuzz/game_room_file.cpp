// A level's room file ("_room") read over the sample's rooms as the world reads it: the room
// map, then the portal masks; the map then answers the room of points drawn from the input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/game_room_fuzz_common.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/world/SceneRoom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::RoomDevice* device = new fuzz::RoomDevice();
    std::vector<std::uint8_t> bytes(data, data + size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    CustomSceneManager* scene = device->scene();
    scene->CreateRoomsAndPortalsFromStream(device->level(), stream);
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < size; ++i)
        seed = seed * 131 + data[i];
    for (int n = 0; n < 64; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const korin::core::vector3d<float> point(static_cast<float>(seed % 1200) - 600.f,
                                                 static_cast<float>((seed >> 11) % 600) - 100.f,
                                                 static_cast<float>((seed >> 7) % 2800) - 200.f);
        scene->PickRoom(point);
        korin::core::vector3d<float> snapped = point;
        scene->SnapBetweenRoomTiles(snapped, korin::core::vector3d<float>(n % 2 ? 1.f : 0.f, 0, n % 2 ? 0.f : 1.f));
    }
    return 0;
}
