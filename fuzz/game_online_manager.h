#pragma once
// Shared by the targets that drive the game's online services manager.

#include <string>

#include "game/app/Constants.h"
#include "game/multiplayer/MerlinManager.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"
#include "tools/writers/ConstantsWriter.h"

namespace fuzz
{

// The game's online services manager as the targets find it: the constants it reads, no profile
// to load, a user name, the library's debug output dropped. Made once.
inline MerlinManager& OnlineManager()
{
    static MerlinManager* online = []
    {
        KS_DEBUG_SetSink([](const char*, void*) {}, nullptr);
        tarn::test::ConstantsWriter constants;
        constants.set(44, 0, 30000);
        constants.set(44, 14, 15000);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        MerlinManager::SetProfileFolder("/nonexistent");
        auto* made = new MerlinManager();
        made->SetUserName("Bob");
        return made;
    }();
    return *online;
}

} // namespace fuzz
