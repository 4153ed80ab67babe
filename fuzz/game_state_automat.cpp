// State automat resources: the input is parsed as an automat resource through the base owner,
// loaded with its tree of sub-automats (which may name the input itself, another copy of it,
// or the rest of the load path), run for a few frames, resumed, exited and released.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/io_fuzz_common.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/StateAutomatWriter.h"

namespace {

// Owner conditions answer by their lowest bit, so that expressions take both ways.
class FuzzOwner : public StateAutomat::Interface
{
public:
    int SA_CheckCondition(const StateAutomat::State&, int condition) override { return condition & 1; }
};

std::string g_inputPath;

// Resources 0 and 1 are the input; 2 is a fixed automat that runs resource 0. The special
// sub-automat identifiers are small so that inputs find them.
bool SetUp()
{
    fuzz::quietStdout();
    const std::string folder = fuzz::makeAppFolder();
    std::filesystem::create_directories(folder + "/data/automat");
    Application::CreateInstance();

    tarn::test::ResArrayWriter index;
    index.add("data/automat/input.sa", "input_sa");
    index.add("data/automat/input.sa", "input_copy_sa");
    index.add("data/automat/fixed.sa");
    const std::string indexBytes = index.finish();
    fuzz::writeFile(folder + "/data/Res.array", reinterpret_cast<const unsigned char*>(indexBytes.data()),
                    indexBytes.size());
    using tarn::test::AutomatState;
    AutomatState runsInput;
    runsInput.subAutomat = 0;
    runsInput.transitions.push_back(tarn::test::AutomatTransition({tarn::test::sa::SubAutomatDone}, -1));
    const std::string fixed = tarn::test::buildStateAutomat({runsInput});
    fuzz::writeFile(folder + "/data/automat/fixed.sa", reinterpret_cast<const unsigned char*>(fixed.data()),
                    fixed.size());
    FileManager::Init();

    tarn::test::ConstantsWriter constants;
    constants.set(64, 1, 3);
    constants.set(64, 2, 4);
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

    FuzzOwner owner;
    const int fullPath[3] = {0, 1, 2};
    const int fixedPath[1] = {2};
    StateAutomat* automats[3] = {new StateAutomat(owner, nullptr), new StateAutomat(owner, nullptr),
                                 new StateAutomat(owner, nullptr)};
    automats[0]->Load(fullPath, 3, "a");
    automats[1]->Load(fullPath, 1, "b");
    automats[2]->Load(fixedPath, 1, "a");
    for (StateAutomat* automat : automats)
        automat->Enter();
    for (int frame = 0; frame < 6; ++frame)
    {
        for (StateAutomat* automat : automats)
        {
            automat->Update(frame == 3 ? 0 : 700);
            automat->GetCurrentStateType();
            automat->GetCurrentStateTime();
            automat->GetNextState();
        }
    }
    automats[0]->Resume();
    if (StateAutomat* sub = automats[0]->FindSubAutomat(1))
        sub->Resume();
    for (StateAutomat* automat : automats)
        automat->Exit();
    // Released in an order that leaves the parsed data to the last automat.
    delete automats[1];
    delete automats[0];
    delete automats[2];
    return 0;
}
