// Seeds of the scene-object target: the writer's figure and each of its animations as the walk
// file, followed by names of the figure's nodes.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/FigureWriter.h"

namespace {

std::string lengthPrefixed(const std::string& bytes)
{
    const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + bytes;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tarn::test::bdae;
    const std::string figure = lengthPrefixed(figureScene("shaders/"));
    std::vector<std::string> seeds;
    for (const char* animation : {"walk", "turn", "idle"})
        seeds.push_back(figure + lengthPrefixed(figureAnimation(animation)) + std::string("Hips\0l0_\0Bone_\0HD", 18));
    seeds.push_back(figure + lengthPrefixed(std::string()) + "muzzle");
    return fuzz::writeSeeds(argc, argv, seeds);
}
