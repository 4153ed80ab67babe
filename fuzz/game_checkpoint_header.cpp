// The checkpoint file's header as the profile reads it when it loads the player's settings: the
// saved chapter, section and difficulty come from any bytes, then go through what uses them
// (the campaign progress, best times per difficulty, the continue check) and are written back
// as the world writes a checkpoint's header. The settings file itself is a fixed one from the
// save-file writer, written again before every input since the profile saves over it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/game_profile_fuzz_common.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/GameSettings.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

// A level table of fifteen levels, for the best-time slots.
class FuzzGameplay : public Gameplay
{
public:
    int GetLevelCount() const override { return 15; }
};

std::string g_settings;

bool SetUp()
{
    fuzz::setUpProfileFolder();
    tarn::test::SaveGameData saved;
    saved.trophies = {0, 1, 0, 0, 1, 0, 0, 0};
    g_settings = tarn::test::buildSaveGame(saved);
    static FuzzGameplay gameplay;
    Gameplay::s_instance = &gameplay;
    return true;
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
    if (size > (1u << 16))
        return 0;
    fuzz::writeFile(GameSettings::getDefaultSaveFile(), reinterpret_cast<const unsigned char*>(g_settings.data()),
                    g_settings.size());
    fuzz::writeFile(World::GetCheckPointFile(), data, size);

    GameSettings* profile = GameSettings::GetInstance();
    profile->LoadSettings();
    const int difficulty = profile->GetDifficulty();
    (void)profile->GetHighestChapter(difficulty);
    (void)profile->IsDifficultyLevelUnlocked(static_cast<GameSettings::eDifficulty>(difficulty));
    for (int level : {-1, 0, 7, 14, 15})
        (void)profile->GetTimeInSeconds(level);
    profile->UpdateBestTimes(profile->GetSavedChapter(), 90);
    profile->UpdateSavedContext(profile->GetSavedChapter(), profile->GetSavedChapterData());

    BufferStream bytes(0, 0, nullptr);
    {
        DataStream out(bytes, DataStream::LITTLE_ENDIAN_DATA);
        World::WriteCheckPointHeader(&out);
    }
    return 0;
}
