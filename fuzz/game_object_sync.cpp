// Any six bytes as a network record: applied to a network-driven object (taken at once, and
// blended over a few updates), then written back by the same object driven locally. The
// position and yaw must come back as they were received, and the floor nibble as a floor the
// object stands on or as unknown.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/app/Constants.h"
#include "game/objects/GameObject.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

class SyncWorld : public World
{
};

class Remote : public GameObject
{
public:
    Remote(World& world, float blend) : GameObject(tarn::test::game::ClassGameObject, nullptr, world)
    {
        m_flags = m_initialFlags = static_cast<std::uint32_t>(tarn::test::game::objectFlag(18));
        int size = 0;
        MP_CreateSyncState(size);
        SetSyncBlend(blend);
    }
};

bool SetUp()
{
    if (!std::freopen("/dev/null", "w", stdout))
        return false;
    tarn::test::ConstantsWriter constants;
    tarn::test::game::gameConstants(
        [&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

int int16At(const std::uint8_t* b) { return static_cast<std::int16_t>(b[0] | (b[1] << 8)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    if (!ready || size < SyncStateGameObject::k_size)
        return 0;
    SyncStateGameObject received;
    for (int i = 0; i < SyncStateGameObject::k_size; ++i)
        received.bytes[i] = data[i];

    SyncWorld world;
    for (const float blend : {1.f, 0.5f})
    {
        Remote object(world, blend);
        object.MP_SyncStateFrom(received);
        for (int tick = 0; tick < 4; ++tick)
            object.Update(33);
        object.SetStateBits(tarn::test::game::stateBit(9));
        SyncStateGameObject sent;
        object.MP_SyncStateTo(sent);
        const int x = int16At(received.bytes), z = int16At(received.bytes + 2);
        // Taken at once: the position returns whole. Blended: never past the received one.
        if (blend >= 1.f && (int16At(sent.bytes) != x || int16At(sent.bytes + 2) != z))
            std::abort();
        if (blend < 1.f && std::abs(int16At(sent.bytes)) > std::abs(x) + 1)
            std::abort();
        const int yawIn = static_cast<std::int8_t>(received.bytes[4]);
        const int yawOut = static_cast<std::int8_t>(sent.bytes[4]);
        // The yaw returns within one step (−128 and 127 are the same heading, ±π).
        if (std::abs(yawIn - yawOut) > 1 && !(yawIn == -128 && yawOut == 127))
            std::abort();
        const int floor = GameObject::GetSyncFloorIndex(sent);
        if (floor < -1 || floor > 7)
            std::abort();
    }
    return 0;
}
