// The shape and morph tags over hostile bodies, through tessellation: the first byte picks the
// tag (DefineShape 1 to 4, DefineMorphShape, DefineMorphShape2), the rest is its body, which the
// target wraps into a one-frame movie and loads. The definition is then hit-tested and tessellated
// on every road: the trapezoid mesh set, the GLU triangle lists and the path-part triangles (a
// morph at three ratios first).

#include <cstddef>
#include <cstdint>

#include "fuzz/reel_fuzz_common.h"
#include "src/libs/reel/src/glu_tesselate.h"
#include "src/libs/reel/src/mesh.h"
#include "src/libs/reel/src/morph.h"

namespace {

void tessellate(const reel::shape_character_def* shape)
{
    {
        reel::mesh_set trapezoids(shape, 20.0f);
    }
    {
        reel::mesh_set polygons;
        reel::execute_tesselate(&polygons, shape, 20.0f);
    }
    // Without an accepter the path-part road still joins and triangulates.
    shape->tesselate_new(20.0f, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint16_t codes[] = {2, 22, 32, 83, 46, 84};
    if (size < 3 || size > 1 << 16)
        return 0;
    const std::uint16_t code = codes[data[0] % (sizeof(codes) / sizeof(codes[0]))];
    const int id = data[1] | data[2] << 8;
    fuzz::loadTagMovie("reel_shape_tags", code, data + 1, size - 1, [&](reel::movie_def_impl* def) {
        reel::character_def* ch = def ? def->get_character_def(id) : nullptr;
        if (!ch)
            return;
        reel::shape_character_def* shape = static_cast<reel::shape_character_def*>(ch);
        shape->point_test_local(10.0f, 10.0f);
        if (code != 46 && code != 84)
        {
            tessellate(shape);
            return;
        }
        for (float ratio : {0.0f, 0.5f, 1.0f})
        {
            static_cast<reel::morph2_character_def*>(shape)->interpolate(ratio);
            tessellate(shape);
        }
    });
    return 0;
}
