// Generic particle-system nodes read from attribute sets built from arbitrary bytes (names from
// the node's, emitters' and affectors' tables, values, order), then run for 20 simulation steps
// on a clock that may go backwards. Any order or value must neither fault nor loop.

#include <cstddef>
#include <cstdint>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CParticleSystemSceneNode.h"
#include "fuzz/scene_particle_fuzz_common.h"

using namespace korin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const bool heap = (core::initSharedStringHeap(true), true);
    (void)heap;
    particle_fuzz::Reader in(data, size);
    std::int8_t steps[particle_fuzz::StepCount];
    for (std::int8_t& s : steps)
        s = static_cast<std::int8_t>(in.byte());

    io::CAttributes* set = new io::CAttributes();
    particle_fuzz::readRecords(in, set);
    scene::CParticleSystemSceneNode* node =
        new scene::CParticleSystemSceneNode(true, -1, core::vector3d<float>(), core::vector3d<float>(),
                                            core::vector3d<float>(1, 1, 1));
    node->deserializeAttributes(set);
    os::Randomizer::reset();
    std::uint32_t now = 1;
    for (std::int8_t s : steps)
    {
        now += static_cast<std::uint32_t>(static_cast<std::int32_t>(s) * 37);
        node->doParticleSystem(now);
    }
    set->clear();
    node->serializeAttributes(set);
    node->drop();
    set->drop();
    return 0;
}
