// Writes starting inputs for the on-disk resource-file target with the resource-file writers:
// animated files whose segments stream from the tail (and one resident), a skeleton, and a
// file whose camera points into its shared dependency file; each behind the length of the
// shared file (0 when there is none).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;

namespace
{

std::string input(const std::string& shared, const std::string& main)
{
    std::string out;
    const std::uint32_t size = static_cast<std::uint32_t>(shared.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(size >> (8 * i)));
    return out + shared + main;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    seeds.push_back(input("", bdae::fileWithAnimation(true)));
    seeds.push_back(input("", bdae::fileWithAnimation(false)));
    seeds.push_back(input("", bdae::fileWithSkeleton(3, 5)));
    seeds.push_back(input("", bdae::roomSceneLifting("shaders/")));
    {
        ResourceFileWriter shared;
        shared.base = ResourceFileWriter::SharedBase;
        BdaeLoc text = shared.text("from the shared file");
        const std::string sharedBytes = shared.finish();
        ResourceFileWriter main;
        main.dependency = "shared.bdae";
        ColladaWriter db(main);
        BdaeLoc camera = db.library(bdae::Cameras, 1);
        db.camera(camera, "cam", false, 60, 1, 1, 10, "");
        main.ptr(camera, BdaeLoc::raw(shared.pointerValue(text)));
        seeds.push_back(input(sharedBytes, main.finish()));
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}
