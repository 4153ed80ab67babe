/*
 * Each builder appends its values to a fresh RecordWriter and returns the bytes, so the order of
 * the calls is the layout.
 */
#include "tools/writers/SaveGameWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

std::string buildSaveGame(const SaveGameData& d)
{
    RecordWriter w;
    w.int32(d.version).int32(d.language);
    // A flag takes one byte: seven of them from offset 8 put sfxVolume at 15, matching
    // SAVE_OFFSET_SFX_VOLUME.
    w.boolean(d.blood).boolean(d.autoAim).boolean(d.autoAimGrenade).boolean(d.leftHanded);
    w.boolean(d.objectiveArrow).boolean(d.hitMark).boolean(d.invertedYAxis);
    w.int32(d.sfxVolume).int32(d.musicVolume).int32(d.cameraSpeed);
    w.boolean(d.hints).boolean(d.gyroscopicAiming);
    // The playlist starts at offset 29 and varies in length, so nothing after it has a fixed
    // offset.
    w.utf(d.playlist);
    w.int32(d.controlScheme).boolean(d.hardestUnlocked);
    for (std::int32_t chapter : d.highestChapter)
        w.int32(chapter);
    for (std::int32_t time : d.bestTimes)
        w.int32(time);
    w.utf(d.name);
    w.int32(d.matchType).int32(d.scoreLimit).int32(d.timeLimit);
    w.boolean(d.autoLock).boolean(d.regeneration).boolean(d.thirdFlag);
    w.int32(d.maxPlayers);
    for (std::int32_t value : d.stats)
        w.int32(value);
    w.int32(d.onlinePrimary).int32(d.onlineSecondary).int32(d.onlineSkill);
    w.int32(d.wifiPrimary).int32(d.wifiSecondary).int32(d.wifiSkill).int32(d.wifiXP).int32(d.killSignature);
    w.int32(d.marker);
    // No count precedes the trophies; the list's size alone decides how many values end the file.
    for (std::int32_t trophy : d.trophies)
        w.int32(trophy);
    return w.bytes();
}

std::string buildTrophyResource(const std::vector<TrophyData>& trophies)
{
    RecordWriter w;
    w.int32(static_cast<std::int32_t>(trophies.size()));
    for (const TrophyData& t : trophies)
        w.int32(t.values[0]).int32(t.values[1]).int32(t.values[2]).int32(t.unlocked);
    return w.bytes();
}

std::string buildTrophyResource(std::int32_t count, int records)
{
    RecordWriter w;
    w.int32(count);
    // The loop ignores `count`: count 5 with records 2 gives 5, then 100, 0, 7, 0 and 101, 1, 7,
    // 0.
    for (int i = 0; i < records; ++i)
        w.int32(100 + i).int32(i).int32(7).int32(0);
    return w.bytes();
}

} // namespace test
} // namespace tarn
