// The game's scene objects over what the resource loader accepts: the input holds a figure
// resource file and an animation file of its folder (each a little-endian 32-bit length and the
// bytes) and then names. The figure is built into a scene object on the null driver (pruned by
// its construction, and once more), its animation set is loaded and compiled, the trees, the
// motion node (named by the input) and the levels of detail are set up, a few animation
// switches (single, mixed, cross-faded) and updates run, and the input's names are looked up
// as prefixes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/collada/CResFileManager.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/io_fuzz_common.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"
#include "tests/support/HeadlessDevice.h"
#include "tools/writers/FigureWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

class FuzzDevice : public tarn::test::HeadlessDevice
{
public:
    FuzzDevice()
    {
        VideoDriver = new korin::video::CNullDriver(this);
        SceneManager = new CustomSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
        ResFileManager->ResFactory = &CustomResFactory::factory;
    }
};

FuzzDevice* g_device = nullptr;
std::string g_folder;
int g_figure = -1, g_walk = -1, g_turn = -1;

bool SetUp()
{
    fuzz::quietStdout();
    g_folder = fuzz::makeAppFolder();
    if (chdir(g_folder.c_str()) != 0)
        std::abort();
    // The writer's folder gives the fixed turn animation and the effects; the input replaces
    // the figure and the walk.
    tarn::test::ResArrayWriter index;
    const tarn::test::bdae::FigureIds ids = tarn::test::bdae::writeFigureFolder(g_folder, index);
    g_figure = ids.figure;
    g_walk = ids.walk;
    g_turn = ids.turn;
    const std::string bytes = index.finish();
    FileManager::s_mgr = new FileManager(bytes.data(), static_cast<int>(bytes.size()));
    g_device = new FuzzDevice();
    return true;
}

// One length-prefixed part of the input; empty when the input ends first.
std::string part(const std::uint8_t*& data, std::size_t& size)
{
    if (size < 4)
    {
        size = 0;
        return std::string();
    }
    std::uint32_t length = 0;
    std::memcpy(&length, data, 4);
    data += 4;
    size -= 4;
    const std::size_t taken = length < size ? length : size;
    std::string out(reinterpret_cast<const char*>(data), taken);
    data += taken;
    size -= taken;
    return out;
}

void play(const std::vector<std::string>& names)
{
    SceneObject object(g_figure, true);
    SceneObject::OptimizeHierarchy(object.GetRootNode());
    const int walk = object.FindAndLoadAnim(g_walk);
    const int turn = object.FindAndLoadAnim(g_turn);
    SceneAnimationSet::CompileAnimationSets();
    object.InitAnimators(true, true);
    object.InitBackgroundAnimators(false, true);
    object.InitMotion(names.empty() ? "Hips" : names[0].c_str(), true, 0.0f);
    object.InitLOD();
    object.SwitchAnim(walk, 0, SceneObject::k_timeRestart);
    object.Update(33);
    object.SwitchAnim(object.FindMixedAnim(walk, turn), 100, SceneObject::k_timeKeep);
    object.SetMixedAnimWeight(0, 0.3f, 0.7f);
    object.Update(50);
    object.Update(100);
    object.SwitchBackgroundAnim(turn, 0);
    object.UpdateBackgroundAnim(40);
    object.SwitchAnim(turn, 200, SceneObject::k_timeFromBackground);
    object.SetAnimLoopEnabled(false);
    object.Update(500);
    object.Update(2000);
    object.UpdateLOD();
    object.SelectBiggestLOD();
    object.ResetToInitialState();
    for (const std::string& name : names)
        object.FindNodeByPrefix(name.c_str());
    object.ComputeBoundingBox();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    const std::string figure = part(data, size);
    const std::string walk = part(data, size);
    std::vector<std::string> names;
    const std::string rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < rest.size() && names.size() < 8;)
    {
        const std::size_t end = rest.find('\0', at);
        names.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? rest.size() : end + 1;
    }
    fuzz::writeFile(g_folder + "/data/3d/figure.bdae", reinterpret_cast<const unsigned char*>(figure.data()),
                    figure.size());
    fuzz::writeFile(g_folder + "/data/anims/figure/walk.bdae", reinterpret_cast<const unsigned char*>(walk.data()),
                    walk.size());
    play(names);
    // Every run reads its files afresh.
    SceneAnimationSet::ClearAnimationSets();
    g_device->getResFileManager()->unloadAll();
    return 0;
}
