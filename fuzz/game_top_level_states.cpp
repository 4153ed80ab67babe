// The top-level automat's own state records: the input is loaded as the game's top-level
// automat resource with the application as its owner, which reads each state's record by its
// type (the common record, and the shown resource after it for menus, movies and Flash menus)
// and makes the state object of that type; then every top-level condition is asked of every
// state and the automat is released.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/GameState.h"
#include "game/app/StateAutomat.h"
#include "game/app/iFPS.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace {

std::string g_inputPath;

// State type n is n; condition n is the owner's token 17 + n, above the automat's own
// conditions and below its numbers, so that inputs reach every one of them.
constexpr int k_firstOwnerToken = 17;
const int k_conditions[] = {iFPS::k_condMenuEmpty, iFPS::k_condBackToMenu, iFPS::k_condRestart,
                            iFPS::k_condNextWorld, iFPS::k_condFirstWorld, iFPS::k_condAutoStart,
                            iFPS::k_condNever1,    iFPS::k_condNever2,     iFPS::k_condStateDone};

bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/automat");
    Application::CreateInstance();

    tarn::test::ResArrayWriter index;
    index.add("data/automat/top.sa", "top_sa");
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    FileManager::Init();

    tarn::test::ConstantsWriter constants;
    for (int n = 0; n <= 25; ++n)
        constants.set(59, n, n);
    for (int n = 0; n <= 242; ++n)
        constants.set(56, n, k_firstOwnerToken + n);
    constants.set(64, 1, 3);
    constants.set(64, 2, 4);
    const std::string constantBytes = constants.finish();
    LoadConstants(constantBytes.data(), static_cast<int>(constantBytes.size()));

    g_inputPath = folder + "/data/automat/top.sa";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    fuzz::writeFile(g_inputPath, data, size);

    iFPS* app = static_cast<iFPS*>(Application::s_instance);
    StateAutomat* automat = new StateAutomat(*app, nullptr);
    automat->Load(0);
    for (int i = 0; i < automat->GetStateCount(); ++i)
    {
        StateAutomat::State* state = automat->GetState(i);
        if (!state)
            continue;
        if (const GameState* shown = dynamic_cast<const GameState*>(state))
            (void)shown->GetExtra();
        for (int condition : k_conditions)
            (void)app->SA_CheckCondition(*state, GetConstant(56, condition));
        (void)app->SA_CheckCondition(*state, k_firstOwnerToken + 300);
    }
    delete automat;
    return 0;
}
