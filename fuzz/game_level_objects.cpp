// Level object files and the metatype file: the input's first four bytes give the length of
// the object file that follows (the low 24 bits) and the difficulty setting (the top byte, signed);
// the rest is the metatype file. The manager indexes the metatypes, loads the object set, looks
// names up, makes an object of every metatype and initialises them all (characters take their
// health by difficulty, spawn their weapons and arms and fill their tables from their lists), in
// a world on the null driver with the sample application's constants.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/IDevice.h"
#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

class FuzzWorld : public World
{
public:
    explicit FuzzWorld(CustomSceneManager* scene) { m_sceneManager = scene; }
    ~FuzzWorld() override
    {
        m_sceneManager = nullptr;
        m_objectManager = nullptr;
    }
    // The manager the objects spawn theirs through (characters their weapons and arms).
    void SetManager(GameObjectManager* manager) { m_objectManager = manager; }
};

std::string g_objectsPath;
std::string g_metatypesPath;
CustomSceneManager* g_scene = nullptr;

bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/level");
    Application::CreateInstance();
    tarn::test::ResArrayWriter index;
    index.add("data/level/objects.bin");
    index.add("data/level/metatypes.bin");
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    FileManager::Init();
    // The sample application's table: every constant of a group's first 64 its own index, then
    // the sample level's (the game constants among them).
    tarn::test::ConstantsWriter constants;
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 64; ++index)
            constants.set(group, index, index);
    tarn::test::sample::levelConstants(constants, 0);
    const std::string constantBytes = constants.finish();
    LoadConstants(constantBytes.data(), static_cast<int>(constantBytes.size()));
    korin::IDevice* device = LevelLoadHarness::CreateNullDevice();
    g_scene = device ? static_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
    g_objectsPath = folder + "/data/level/objects.bin";
    g_metatypesPath = folder + "/data/level/metatypes.bin";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    if (!ready || size < 4 || size > (1u << 20))
        return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, data, 4);
    const std::uint32_t split = word & 0xFFFFFFu;
    const std::size_t objects = split < size - 4 ? split : size - 4;
    GameSettings::GetInstance()->SetDifficulty(static_cast<std::int8_t>(word >> 24));
    fuzz::writeFile(g_objectsPath, data + 4, objects);
    fuzz::writeFile(g_metatypesPath, data + 4 + objects, size - 4 - objects);

    FuzzWorld world(g_scene);
    {
        GameObjectManager manager(world);
        world.SetManager(&manager);
        manager.LoadMetatypes(1);
        manager.Load(0);
        for (const char* name : {"soldier_1", "rifle", "", "_", "arms_x"})
            manager.FindMetatypeFromName(name);
        for (int i = -1; i <= manager.GetMetatypeCount(); ++i)
            manager.SpawnGameObject(i, manager.GetFirstObject());
        manager.InitializeGameObjects(false);
        manager.InitializeGameObjects(true);
        // What the level's pools would need (characters' grenades among them).
        GameObjectPool pool;
        world.CollectGameObjectPool(pool);
        manager.UpdateGameObjects(33);
        // As the world's checkpoint reload does.
        manager.OnRestartCheckpoint(2);
        world.ClearAll3DObjectsUsers();
        manager.Load(0);
        manager.InitializeGameObjects(true);
        world.SetManager(nullptr);
    }
    return 0;
}
