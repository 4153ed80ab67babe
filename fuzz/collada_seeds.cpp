// Writes starting inputs for the resource-file fuzz target: valid files of every record kind,
// both chunk layouts, a shared file, a zip-packed file, and hostile variants.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;

namespace {

// Works on its own copy, so one valid file can be the base of several damaged seeds, each with a
// single changed word. A patch that would cross the end is dropped: at 98 in a 100-byte file, the
// bytes come back unchanged.
std::string patched(std::string bytes, std::uint32_t at, std::uint32_t value)
{
    if (at + 4 <= bytes.size())
        std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

// Leaves count and urls at their defaults; callers with several values or with URLs set them
// afterwards.
BdaeParam param(const std::string& name, std::int32_t type, const std::string& values)
{
    BdaeParam made;
    made.name = name;
    made.type = type;
    made.values = values;
    return made;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    const std::string triangle = bdae::fileWithTriangle(false);
    out.push_back(triangle);
    out.push_back(bdae::fileWithTriangle(true));
    out.push_back(bdae::fileWithAllRecords());
    out.push_back(bdae::roomScene("shaders/"));
    out.push_back(bdae::skinnedQuadScene("skin.vsh", "skin.fsh"));
    out.push_back(bdae::modularSkinScene());
    out.push_back(bdaeInZip(triangle));
    // Animations with clips, resident and in the tail.
    const std::string animated = bdae::fileWithAnimation(false);
    out.push_back(animated);
    out.push_back(bdae::fileWithAnimation(true));
    out.push_back(bdae::roomSceneLifting("shaders/"));
    out.push_back(bdae::fileWithSkeleton(3, 5));
    // Overwrites one word 40 bytes before the end with a value close to the largest signed 32-bit
    // number.
    out.push_back(patched(animated, static_cast<std::uint32_t>(animated.size()) - 40, 0x7FFFFFF0u));
    {
        ResourceFileWriter shared;
        shared.base = ResourceFileWriter::SharedBase;
        ColladaWriter db(shared);
        db.image(db.library(bdae::Images, 1), "img", "a.tga");
        out.push_back(shared.finish());
    }
    {
        ResourceFileWriter file;
        file.dependency = "shared.bdae";
        ColladaWriter db(file);
        file.i32(db.root() + bdae::Images, 1);
        // The pointer is given as a raw value instead of a place in this file: 100 bytes past
        // 0x80000000, with only the dependency's name to go with it, since the seed holds no
        // shared file.
        file.ptr(db.root() + bdae::Images + 4, BdaeLoc::raw(0x80000000u + 100));
        out.push_back(file.finish());
    }
    {
        // Effect and material parameters of value blocks of every shape: matrices, arrays,
        // light URLs and colours, the last block ending the file.
        ResourceFileWriter file;
        file.noDependencyRecord = true;
        ColladaWriter db(file);
        db.root(1);
        BdaeTechnique technique;
        technique.name = "Main";
        technique.glesPasses.resize(1);
        const BdaeParam matrix = param("m", 10, bdae::floats({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));
        BdaeParam vectors = param("v", 6, bdae::floats({1, 2, 3, 4, 5, 6}));
        // Six floats with a count of 2 make two values of three floats each.
        vectors.count = 2;
        // A light carries no value bytes; its target goes into urls instead.
        BdaeParam light = param("l", 17, "");
        light.urls = {"#lamp"};
        const BdaeParam colour = param("c", 15, std::string(4, '\x7F'));
        db.effect(db.library(bdae::Effects, 1), "fx", {technique}, {matrix, vectors, light, colour}, {}, {});
        // Reuses the name "v" of the effect's parameter but with type 3 instead of 6 and 16 bytes
        // per value instead of 12, so the material and the effect disagree about it.
        BdaeParam ints = param("v", 3, std::string(32, '\x01'));
        ints.count = 2;
        // The material lists its parameters in another order than the effect and leaves out "c".
        db.material(db.library(bdae::Materials, 1), "mat", 0, "", "#fx", {light, ints, matrix});
        out.push_back(file.finish());
    }
    // The remaining seeds damage the valid triangle file: first cut to half its length, then with
    // one word replaced at a time.
    out.push_back(triangle.substr(0, triangle.size() / 2));
    out.push_back(patched(triangle, 16, 0x40000000u));
    out.push_back(patched(triangle, 44, 0x7FFFFFFFu));
    // 61 is not a multiple of four, unlike an aligned offset or size.
    out.push_back(patched(triangle, 64, 61));
    // The offset comes to 100, the seventh four-byte word counted from byte 76.
    out.push_back(patched(triangle, 76 + 4 * 6, 0xFFFFFFu));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
