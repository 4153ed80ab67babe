// Automat resources of level objects: the input is read as an automat whose states carry the
// objects' own records (any state type, strings of any length), owned by a plain level object
// in a world without a scene, and run for 100 ticks with the object's triggers pulled now and
// then; then it is left and released.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

class FuzzWorld : public World
{
public:
    FuzzWorld() { m_objectManager = new GameObjectManager(*this); }
};

// A plain object that owns the automat of the input and runs it as its update would.
class FuzzObject : public GameObject
{
public:
    explicit FuzzObject(World& world) : GameObject(tarn::test::game::ClassGameObject, nullptr, world) {}
    void Run(int resId)
    {
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(resId);
        ResolveStateAnims();
        m_automat->Enter();
        for (int tick = 0; tick < 100 && m_automat->IsEntered(); ++tick)
        {
            if (tick % 7 == 3)
                Trigger(nullptr, tick % 9, nullptr);
            m_automat->Update(tick % 10 == 5 ? 0 : 100);
            (void)GetCurrentState();
        }
        m_automat->Exit();
        delete m_automat;
        m_automat = nullptr;
    }
};

std::string g_inputPath;

bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/automat");
    Application::CreateInstance();

    tarn::test::ResArrayWriter index;
    index.add("data/automat/input.sa", "input_sa");
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    FileManager::Init();

    // Every constant the game's code names by number, so that no path the input takes reads
    // one the table lacks (the game stops at once then, as it must for a damaged table): each
    // holds its own index, as in the sample folder, with the game's own values over them.
    tarn::test::ConstantsWriter constants;
    for (int group = 0; group < 100; ++group)
        for (int index = 0; index < 1500; ++index)
            constants.set(group, index, index);
    tarn::test::game::gameConstants(
        [&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(64, 1, 900001);
    constants.set(64, 2, 900002);
    const std::string constantBytes = constants.finish();
    LoadConstants(constantBytes.data(), static_cast<int>(constantBytes.size()));

    g_inputPath = folder + "/data/automat/input.sa";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    fuzz::writeFile(g_inputPath, data, size);
    FuzzWorld world;
    FuzzObject object(world);
    object.Run(0);
    return 0;
}
