// Custom HUD layout files: the input is the layout file of the current layout; a HUD
// controller with a small layout applies it, then puts its controls back. The same bytes are
// also read as a layout list.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/FileManager.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/Hud.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

void writeString(const std::string& path, const std::string& bytes)
{
    fuzz::writeFile(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Resource 0 is the one layout, 5123 the layout list. The working folder is the application
// folder, whose "data" is the save folder.
Hud* SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/hud");
    std::filesystem::current_path(folder);
    Application::CreateInstance();
    Application::s_instance->SetResolution(1024, 600);

    tarn::test::ResArrayWriter index;
    index.add("data/hud/layout.hud");
    for (int id = 1; id < Hud::k_layoutListResource; ++id)
        index.add("data/hud/unused.bin", "unused" + std::to_string(id));
    index.add("data/hud/layouts.bin");
    writeString(folder + "/data/Res.array", index.finish());
    tarn::test::HudControlRecord root;
    root.name = "HUD";
    for (const char* name : {"PauseButton", "crouch", "iron_sight", "Fire", "weapon_selector", "Thumbstick_move"})
    {
        tarn::test::HudControlRecord control;
        control.name = name;
        control.x = 100;
        control.y = 100;
        root.children.push_back(control);
    }
    writeString(folder + "/data/hud/layout.hud", tarn::test::buildHudList(root));
    // One scheme, the same layout for both hands.
    const unsigned char list[] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    fuzz::writeFile(folder + "/data/hud/layouts.bin", list, sizeof(list));
    FileManager::Init();

    tarn::test::ConstantsWriter c;
    for (int k = 0; k <= 10; ++k)
        c.set(29, k, k);
    c.set(29, 5, 8);
    c.set(28, 0, 0);
    c.set(28, 1, 1);
    c.set(30, 1, 600);
    c.set(30, 4, 1024);
    for (int k = 0; k <= 3; ++k)
        c.set(32, k, k);
    c.set(57, 44, 64);
    c.set(27, 42, 100);
    c.set(27, 55, 100);
    c.set(21, 15, 15);
    const std::string constants = c.finish();
    LoadConstants(constants.data(), static_cast<int>(constants.size()));

    static World world;
    Hud* hud = new Hud();
    hud->LoadAfterWorld(world);
    return hud;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Hud* hud = SetUp();
    const char* path = hud->GetCustomHudsFile();
    if (!path[0])
        std::abort();
    fuzz::writeFile(path, data, size);
    hud->SetHUDPositions();
    hud->ResetHUDPositions();

    BufferStream buffer(0, static_cast<int>(size), const_cast<std::uint8_t*>(data));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    Structs::HUDList list;
    list.Read(stream);
    return 0;
}
