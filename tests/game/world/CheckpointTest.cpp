// The checkpoint file: what a section start and a checkpoint keep of the player, the statistics,
// the ally and the HUD, the save cool-down after a load, the rocket launcher's rounds, the
// first section of a chapter, the reload inside the same world, and files that are damaged,
// of another version or cut short.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ToolRun.h"
#include "tests/game/world/CheckpointMatchFixture.h"
#include "tools/writers/CheckPointWriter.h"
#include "tools/writers/ConstantsWriter.h"

namespace tarn {
namespace test {
namespace {

// Drives saving and loading through Level, with files that come either from the game's own save or
// from CheckPointWriter. Results are checked in the file's bytes, in the parsed data or in the
// doubles that a load has written to.
class CheckpointTest : public WorldServicesTest
{
protected:
    // The result of mkdir is ignored, so a data folder that already exists does no harm.
    void SetUp() override
    {
        WorldServicesTest::SetUp();
        ::mkdir((Folder / "data").c_str(), 0755);
    }

    std::string path() const { return World::GetCheckPointFile(); }

    // A file that cannot be opened reads as an empty string, so a test comparing with earlier
    // bytes fails instead of crashing.
    std::string fileBytes() const
    {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Truncation removes any longer earlier content, and the stream closes on return, so the bytes
    // are in the file before the next load.
    void writeFile(const std::string& bytes)
    {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The file as the game reads it.
    World::CheckPointData readBack()
    {
        // The string has to stay alive while the stream reads, so it is a named local and not a
        // temporary.
        std::string bytes = fileBytes();
        BufferStream stream(0, static_cast<int>(bytes.size()), bytes.data());
        World::CheckPointData data;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        EXPECT_TRUE(World::ReadCheckPointData(stream, data));
        return data;
    }

    // A player with three slots: a rifle, a rocket launcher (ammunition type 3) and a locked
    // pistol.
    static void equip(SoldierDouble& player)
    {
        // The launcher in slot 1 holds 2 rockets and its reserve, Ammo[3], holds 3, so a save is
        // expected to show 0 and 5. Available is 2 to match the two unlocked slots, since
        // assigning the fields directly bypasses SetUnlockedWeapons.
        player.Rounds = {25, 2, 7};
        player.Unlocked = {1, 1, 0};
        player.Rocket = {false, true, false};
        player.AmmoType = {0, 3, 1};
        player.Ammo = {90, 12, 0, 3, 0, 4};
        player.Available = 2;
        player.Current = 1;
        player.Grenades[GRENADE_FRAG] = 2;
        player.Grenades[GRENADE_FLASH] = 1;
        player.Melee = true;
    }

    // A file of the given counter whose player holds `slots` slots.
    static CheckPointData fileData(int counter, int slots)
    {
        // Counter -1 makes the file a section start, and 0 or more a checkpoint, which also
        // carries position, objective and ally health.
        CheckPointData d;
        d.counter = counter;
        d.availableWeapons = 1;
        d.currentSlot = 0;
        d.grenades2 = 4;
        d.grenades1 = 5;
        // Slot i holds 10 + i rounds and only slot 0 is unlocked: two slots give 10 rounds
        // unlocked and 11 locked.
        for (int i = 0; i < slots; ++i)
            d.slots.push_back({10 + i, i == 0 ? 1 : 0});
        // The number of counts has to match constant 1/1, from which the reader knows how many
        // ammunition types to expect.
        d.ammo.assign(AMMO_TYPES, 0);
        d.ammo[2] = 33;
        d.melee = true;
        // The first statistic is the kills, checked as m_kills after a load.
        d.stats[0] = 9;
        d.elapsedTime = 61.5f;
        d.position[0] = 100;
        d.position[1] = 20;
        d.position[2] = -300;
        d.rotation[1] = 157;
        d.objective = 2;
        d.allyHealth = 80;
        d.allyMaxHealth = 100;
        return d;
    }

    // GoogleTest builds a new fixture object for each test, so indices, cool-downs and statistics
    // never carry over from one test to another.
    ServicesWorld Level;
};

// The first argument of a save marks a section start and the last one forces it. Starting at index
// 0, the section start leaves the index alone, the refused save changes nothing, the forced save
// becomes checkpoint 1 and the last one checkpoint 2.
TEST_F(CheckpointTest, ASaveRightAfterALoadIsRefusedUnlessForced)
{
    SoldierDouble player(3);
    equip(player);
    Level.SetPlayer(&player);
    // With -1 no cool-down is running, so the unforced save goes through.
    Level.SetSaveCheckPointCoolDown(-1);
    ASSERT_TRUE(Level.SaveCheckPointFile(true, nullptr, false));
    EXPECT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(Level.GetSaveCheckPointCoolDown(), 4);
    const std::string sectionStart = fileBytes();

    // Within the first updates after the load a reached checkpoint is the one just restored.
    Level.SetSaveCheckPointCoolDown(2);
    EXPECT_FALSE(Level.SaveCheckPointFile(false, nullptr, false));
    // A refusal must leave both the file and the index untouched, or the next checkpoint would
    // skip a number.
    EXPECT_EQ(fileBytes(), sectionStart);
    EXPECT_EQ(Level.GetCheckpointIndex(), 0);
    EXPECT_TRUE(Level.SaveCheckPointFile(false, nullptr, true));
    EXPECT_EQ(readBack().counter, 1);
    // Nothing is left beside the file.
    struct stat info;
    // A save goes through a .tmp file; stat failing here shows that it is gone once the save is
    // done.
    EXPECT_NE(::stat((path() + ".tmp").c_str(), &info), 0);

    // Zero is the edge of the cool-down: it has run out, and an unforced save is accepted again.
    Level.SetSaveCheckPointCoolDown(0);
    EXPECT_TRUE(Level.SaveCheckPointFile(false, nullptr, false));
    EXPECT_EQ(readBack().counter, 2);
}

// The index may advance only together with a file. After the failed save it stays at its old
// value, so the later success is numbered index + 1 and not index + 2.
TEST_F(CheckpointTest, ASaveThatCannotBeWrittenKeepsThePreviousFile)
{
    SoldierDouble player(1);
    Level.SetPlayer(&player);
    Level.SetSaveCheckPointCoolDown(-1);
    ASSERT_TRUE(Level.SaveCheckPointFile(true, nullptr, false));
    const std::string previous = fileBytes();
    // The temporary file's place is taken by a folder: no new file can be made.
    ASSERT_EQ(::mkdir((path() + ".tmp").c_str(), 0755), 0);
    const int index = Level.GetCheckpointIndex();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Level.SaveCheckPointFile(false, nullptr, true));
    // The capture starts just before the save, so the output compared here is that of the save
    // alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failed save is lost without a word";
    EXPECT_EQ(fileBytes(), previous);
    EXPECT_EQ(Level.GetCheckpointIndex(), index) << "no file, no new checkpoint";
    ::rmdir((path() + ".tmp").c_str());
    EXPECT_TRUE(Level.SaveCheckPointFile(false, nullptr, true));
    EXPECT_EQ(Level.GetCheckpointIndex(), index + 1);
    EXPECT_EQ(readBack().counter, index + 1);
}

// A full disk: the checkpoint's bytes stay in the C library's buffer until the close, or only
// a part of them reaches the disk. Either way the previous checkpoint must survive, silently,
// and the next save once there is room must work.
TEST_F(CheckpointTest, AFullDiskKeepsThePreviousCheckpoint)
{
    SoldierDouble player(1);
    Level.SetPlayer(&player);
    Level.SetSaveCheckPointCoolDown(-1);
    ASSERT_TRUE(Level.SaveCheckPointFile(true, nullptr, false));
    const std::string previous = fileBytes();
    // With room for 0 bytes nothing can be written; with 40 the file is cut partway. The two reach
    // the failure at different moments and must end alike.
    for (rlim_t room : {rlim_t(0), rlim_t(40)})
    {
        testing::internal::CaptureStdout();
        bool saved = true;
        {
            // The limit lasts only for this inner block, so it is lifted before the log and the
            // files are examined.
            FileSizeLimit full(room);
            ASSERT_TRUE(full.active());
            saved = Level.SaveCheckPointFile(false, nullptr, true);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved) << room;
        EXPECT_EQ(fileBytes(), previous) << room;
        struct stat info;
        EXPECT_NE(::stat((path() + ".tmp").c_str(), &info), 0) << "the cut temporary file is removed";
        EXPECT_EQ(log, "") << room;
    }
    // Neither failure may leave anything behind that blocks a later save.
    EXPECT_TRUE(Level.SaveCheckPointFile(false, nullptr, true));
    EXPECT_NE(fileBytes(), previous);
}

// The same section start is loaded twice, in the first section and in a later one. Both loads
// succeed; only at position 1 do the player and the statistics receive anything.
TEST_F(CheckpointTest, ASectionStartInTheFirstSectionOfAChapterRestoresNothingOfThePlayer)
{
    writeFile(CheckPointWriter::file(fileData(-1, 2)));
    for (int position : {0, 1})
    {
        SCOPED_TRACE(position);
        Game->Position = position;
        SoldierDouble player(2);
        Level.SetPlayer(&player);
        // Level is shared by both rounds, so its kills are cleared here, while the player is new
        // in each round.
        Level.Stats().m_kills = 0;
        EXPECT_TRUE(Level.LoadCheckPointFile(false));
        if (position == 0)
        {
            EXPECT_EQ(player.Available, 0);
            EXPECT_EQ(player.Current, -1);
            EXPECT_EQ(player.Rounds, (std::vector<int>{0, 0}));
            EXPECT_FALSE(player.Melee);
            EXPECT_EQ(Level.Stats().m_kills, 0);
        }
        else
        {
            EXPECT_EQ(player.Available, 1);
            EXPECT_EQ(player.Current, 0);
            // The weapons are spawned once for the whole load, not once for each slot.
            EXPECT_EQ(player.WeaponSpawns, 1);
            EXPECT_EQ(player.Rounds, (std::vector<int>{10, 11}));
            EXPECT_EQ(player.Ammo[2], 33);
            EXPECT_TRUE(player.Melee);
            EXPECT_EQ(Level.Stats().m_kills, 9);
            // A section start carries no position.
            EXPECT_EQ(player.FloorInits, 0);
        }
    }
}

// Saving moves the rounds of a launcher slot to the reserve of its ammunition type: 2 in the slot
// and 3 in reserve become 0 and 3 + 2 = 5. The locked pistol keeps its 7 rounds in the file, as
// being locked does not matter here.
TEST_F(CheckpointTest, ARocketLauncherIsSavedEmptyWithItsRocketsInTheReserve)
{
    SoldierDouble player(3);
    equip(player);
    Level.SetPlayer(&player);
    Level.SetSaveCheckPointCoolDown(-1);
    ASSERT_TRUE(Level.SaveCheckPointFile(false, nullptr, false));
    const World::CheckPointData saved = readBack();
    EXPECT_EQ(saved.slotRounds, (std::vector<std::int32_t>{25, 0, 7}));
    EXPECT_EQ(saved.ammo[3], 5);

    SoldierDouble restored(3);
    restored.Rocket = {false, true, false};
    restored.AmmoType = {0, 3, 1};
    // Preset to a value the file does not contain, so that the 0 of the launcher slot has to come
    // from the load.
    restored.Rounds = {1, 1, 1};
    Level.SetPlayer(&restored);
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(restored.Rounds, (std::vector<int>{25, 0, 7}));
    EXPECT_EQ(restored.Ammo[3], 5);
    EXPECT_EQ(restored.Unlocked, (std::vector<int>{1, 1, 0}));
    // The file's count holds whatever unlocking did to it.
    EXPECT_EQ(restored.Available, 2);
}

// A living ally's health is truncated to a whole number but never below 1, so 0.4 is kept as 1 and
// 62.7 as 62. On a load the ally gets the larger of the saved health and the share of the maximum.
TEST_F(CheckpointTest, TheAllysHealthIsSavedAliveAndComesBackAtLeastAtItsShare)
{
    SoldierDouble player(0);
    SoldierDouble ally(0, 0.4f);
    Level.SetPlayer(&player);
    Level.SaveAllyHP(&ally);
    EXPECT_EQ(Level.GetAllyHealth(), 1.f);
    // The maximum stays what it was: nothing was noted yet.
    EXPECT_EQ(Level.GetAllyMaxHealth(), 0.f);
    ally.m_health = 62.7f;
    // Null stands for the ally noted before, whose health is read again and whose maximum is now
    // taken over.
    Level.SaveAllyHP(nullptr);
    EXPECT_EQ(Level.GetAllyHealth(), 62.f);
    EXPECT_EQ(Level.GetAllyMaxHealth(), 100.f);
    ally.m_health = 0.4f;
    Level.SetSaveCheckPointCoolDown(-1);
    // The save itself reads the ally afresh: the health fell from 62.7 to 0.4 after the last note,
    // and the file says 1.
    ASSERT_TRUE(Level.SaveCheckPointFile(false, nullptr, false));
    EXPECT_EQ(readBack().allyHealth, 1);
    EXPECT_EQ(readBack().allyMaxHealth, 100);

    // The saved health is 10 of 100. A share of 50 raises it to 50, a share of 5 would give only 5
    // and so leaves 10, and -1 sets no lower bound.
    struct Case
    {
        int share;
        int expected;
    } cases[] = {{50, 50}, {5, 10}, {-1, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.share);
        useConstants(c.share);
        CheckPointData d = fileData(3, 0);
        d.allyHealth = 10;
        d.allyMaxHealth = 100;
        writeFile(CheckPointWriter::file(d));
        // Higher than any expected result, so a load that left the ally alone would fail.
        ally.m_health = 99.f;
        ASSERT_TRUE(Level.LoadCheckPointFile(false));
        EXPECT_EQ(ally.m_health, static_cast<float>(c.expected));
        EXPECT_EQ(Level.GetAllyMaxHealth(), 100.f);
    }
}

TEST_F(CheckpointTest, EveryFieldRoundTrips)
{
    SoldierDouble player(3);
    equip(player);
    // Positions are cut toward zero, not rounded down: -35.2 has to come back as -35, where
    // rounding down would give -36.
    player.SetPosition(korin::core::vector3d<float>(120.7f, -35.2f, 4000.9f));
    player.SetRotation(korin::core::vector3d<float>(0.25f, -1.5f, 3.0f));
    SoldierDouble ally(0, 45.f);
    ally.MaxHealth = 120;
    Level.SetPlayer(&player);
    Level.SaveAllyHP(&ally);
    LevelStats& stats = Level.Stats();
    int* const counters[] = {&stats.m_kills,  &stats.m_flashKills, &stats.m_headShots,       &stats.m_shotsFired,
                             &stats.m_hits,   &stats.m_meleeKills, &stats.m_airStrikes,      &stats.m_weaponTypesUsed,
                             &stats.m_killsWithOneMagazine,        &stats.m_killCams};
    // The counters get 1, 4, 7 and so on up to 28, all different, so two fields exchanged between
    // save and load would show.
    for (int i = 0; i < 10; ++i)
        *counters[i] = 3 * i + 1;
    stats.m_elapsedTime = 754.25f;
    // Expected back as 0, since a load resets this count instead of restoring it.
    stats.m_tankKillsWithAirStrike = 1;
    const bool flags[] = {false, true, false, true, true};
    for (int i = 0; i < 5; ++i)
        stats.m_trophyFlags[i] = flags[i];
    const int hudStates[] = {1, 0, 2, 1, 1, 0, 0, 2, 1};
    for (int i = 0; i < 9; ++i)
        TheHud->SetHudElementState(i, hudStates[i]);
    GameSettings* profile = GameSettings::GetInstance();
    profile->SetDifficulty(2);
    profile->UpdateSavedContext(4, 1);
    // The save writes the index plus one, so 6 becomes checkpoint 7.
    Level.SetCheckpointIndex(6);
    Level.SetSaveCheckPointCoolDown(0);
    ASSERT_TRUE(Level.SaveCheckPointFile(false, nullptr, false));
    EXPECT_EQ(Level.GetCheckpointIndex(), 7);

    // Everything is restored into a fresh world, player, ally, statistics and HUD.
    ServicesWorld fresh;
    SoldierDouble back(3);
    // What kind of weapon a slot holds is taken from the character and not from the file, so the
    // new player needs the same setup.
    back.Rocket = player.Rocket;
    back.AmmoType = player.AmmoType;
    SoldierDouble freshAlly(0, 1.f);
    fresh.SetPlayer(&back);
    // Makes the ally known to the new world before the load, so that the load has someone to give
    // the health to.
    fresh.SaveAllyHP(&freshAlly);
    // The HUD is the one object shared with the save, so its states are wiped to keep the old
    // values from passing as restored ones.
    for (int i = 0; i < 9; ++i)
        TheHud->SetHudElementState(i, 0);
    // A load has two passes: with true it only takes over the checkpoint index, with false it
    // restores the player, the statistics, the ally and the HUD.
    ASSERT_TRUE(fresh.LoadCheckPointFile(true));
    EXPECT_EQ(fresh.GetCheckpointIndex(), 7);
    ASSERT_TRUE(fresh.LoadCheckPointFile(false));

    // The value -9 is not expected in any of these fields, so one that the header read fails to
    // fill would be noticed.
    int chapter = -9, section = -9, difficulty = -9, version = -9;
    {
        std::string bytes = fileBytes();
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        World::ReadCheckPointHeader(&stream, version, chapter, section, difficulty);
    }
    LevelStats& got = fresh.Stats();
    // Each row pairs an expected value with a function that fetches the restored one as a double,
    // so integers, flags and floats share one comparison.
    struct Field
    {
        const char* name;
        double saved;
        std::function<double()> restored;
    } fields[] = {
        {"version", 8, [&] { return version; }},
        {"chapter", 4, [&] { return chapter; }},
        {"section", 1, [&] { return section; }},
        {"difficulty", 2, [&] { return difficulty; }},
        {"available weapons", 2, [&] { return back.Available; }},
        {"current slot", 1, [&] { return back.Current; }},
        {"frag grenades", 2, [&] { return back.Grenades[GRENADE_FRAG]; }},
        {"flash grenades", 1, [&] { return back.Grenades[GRENADE_FLASH]; }},
        {"slot 0 rounds", 25, [&] { return back.Rounds[0]; }},
        {"slot 1 rounds", 0, [&] { return back.Rounds[1]; }},
        {"slot 2 rounds", 7, [&] { return back.Rounds[2]; }},
        {"slot 0 unlocked", 1, [&] { return back.Unlocked[0]; }},
        {"slot 2 unlocked", 0, [&] { return back.Unlocked[2]; }},
        {"ammo 0", 90, [&] { return back.Ammo[0]; }},
        {"ammo 1", 12, [&] { return back.Ammo[1]; }},
        {"ammo 3", 5, [&] { return back.Ammo[3]; }},
        {"ammo 5", 4, [&] { return back.Ammo[5]; }},
        {"melee", 1, [&] { return back.Melee; }},
        {"kills", 1, [&] { return got.m_kills; }},
        {"flash kills", 4, [&] { return got.m_flashKills; }},
        {"head shots", 7, [&] { return got.m_headShots; }},
        {"shots fired", 10, [&] { return got.m_shotsFired; }},
        {"hits", 13, [&] { return got.m_hits; }},
        {"melee kills", 16, [&] { return got.m_meleeKills; }},
        {"air strikes", 19, [&] { return got.m_airStrikes; }},
        {"weapon types", 22, [&] { return got.m_weaponTypesUsed; }},
        {"kills with one magazine", 25, [&] { return got.m_killsWithOneMagazine; }},
        {"kill cams", 28, [&] { return got.m_killCams; }},
        {"elapsed time", 754.25, [&] { return got.m_elapsedTime; }},
        {"tank kills (reset)", 0, [&] { return got.m_tankKillsWithAirStrike; }},
        {"trophy flag 1", 0, [&] { return got.m_trophyFlags[0]; }},
        {"trophy flag 2", 1, [&] { return got.m_trophyFlags[1]; }},
        {"trophy flag 5", 1, [&] { return got.m_trophyFlags[4]; }},
        {"x (truncated)", 120, [&] { return back.GetPosition().X; }},
        {"y (truncated)", -35, [&] { return back.GetPosition().Y; }},
        {"z (truncated)", 4000, [&] { return back.GetPosition().Z; }},
        // A character takes only the yaw of the rotation it is given.
        {"pitch (a character's stays)", 0, [&] { return back.GetRotation().X; }},
        {"yaw", -1.5, [&] { return back.GetRotation().Y; }},
        {"roll (a character's stays)", 0, [&] { return back.GetRotation().Z; }},
        {"pending objective (no objectives)", -1, [&] { return fresh.GetPendingObjectiveIndex(); }},
        {"ally health", 45, [&] { return freshAlly.m_health; }},
        {"ally maximum", 120, [&] { return fresh.GetAllyMaxHealth(); }},
        {"floor found again", 1, [&] { return back.FloorInits; }},
    };
    // A mismatch does not end the loop, so one run names each field that differs.
    for (const Field& field : fields)
        EXPECT_NEAR(field.restored(), field.saved, 1e-5) << field.name;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(TheHud->GetHudElementState(i), hudStates[i]) << "HUD state " << i;
}

TEST_F(CheckpointTest, TheObjectiveIsAppliedOrKeptForLaterAndAMissingFileChangesNothing)
{
    SoldierDouble player(0);
    Level.SetPlayer(&player);
    // Without objectives the id waits for the load's last phase.
    writeFile(CheckPointWriter::file(fileData(2, 0)));
    // The fixture sets no objective engine, so objective 2 from the file cannot be applied and is
    // held as pending.
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(Level.GetPendingObjectiveIndex(), 2);

    // A missing file: only the cool-down and the pending objective are reset.
    std::remove(path().c_str());
    // The index and the cool-down get values of their own first, so the checks can tell what was
    // kept from what was reset. The pending objective is still 2 from the load above.
    Level.SetCheckpointIndex(5);
    Level.SetSaveCheckPointCoolDown(-1);
    EXPECT_FALSE(Level.LoadCheckPointFile(true));
    EXPECT_EQ(Level.GetCheckpointIndex(), 5);
    EXPECT_EQ(Level.GetSaveCheckPointCoolDown(), 4);
    EXPECT_EQ(Level.GetPendingObjectiveIndex(), -1);
}

// The file holds 61.5 seconds and 9 kills. After a failed mission the time stays at 5 while the
// kills are still restored, so the exception covers the clock alone.
TEST_F(CheckpointTest, TheElapsedTimeIsKeptWhenTheMissionHasFailed)
{
    SoldierDouble player(0);
    Level.SetPlayer(&player);
    writeFile(CheckPointWriter::file(fileData(2, 0)));
    Level.SetFailed(true);
    Level.Stats().m_elapsedTime = 5.f;
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(Level.Stats().m_elapsedTime, 5.f);
    EXPECT_EQ(Level.Stats().m_kills, 9);
}

// The cuts fall in different parts of the file. Since even a file lacking only its last byte
// changes nothing, the whole file has to be read and checked before any of it is applied.
TEST_F(CheckpointTest, DamagedFilesAreRefusedWholeWithOneLogLine)
{
    const std::string full = CheckPointWriter::file(fileData(3, 2));
    CheckPointData otherVersion = fileData(3, 2);
    otherVersion.version = 7;
    CheckPointData negative = fileData(3, 2);
    // With this flag the writer stores the given count in place of the real number of slots, so
    // the count and the data disagree.
    negative.slotCountSet = true;
    negative.slotCount = -1;
    CheckPointData huge = fileData(3, 2);
    huge.slotCountSet = true;
    huge.slotCount = 1000000;
    // A section start ends where the checkpoint's own part would begin, so its size less one is a
    // cut in the last byte of the statistics.
    const std::string sectionStart = CheckPointWriter::file(fileData(-1, 2));
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"inside the version", full.substr(0, 3)},
        {"after the header", full.substr(0, 16)},
        {"inside the slots", full.substr(0, 50)},
        {"inside the statistics", full.substr(0, sectionStart.size() - 1)},
        {"inside the checkpoint", full.substr(0, full.size() - 1)},
        {"another version", CheckPointWriter::file(otherVersion)},
        {"a negative slot count", CheckPointWriter::file(negative)},
        {"a million slots", CheckPointWriter::file(huge)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SoldierDouble player(2);
        // These rounds differ from the 10 and 11 in the file, so a partly applied load would show.
        player.Rounds = {1, 1};
        Level.SetPlayer(&player);
        Level.SetCheckpointIndex(0);
        Level.Stats().m_kills = 0;
        writeFile(c.bytes);
        testing::internal::CaptureStdout();
        // Both passes read the file for themselves, so each has to refuse it and each reports it.
        EXPECT_FALSE(Level.LoadCheckPointFile(true));
        EXPECT_FALSE(Level.LoadCheckPointFile(false));
        const std::string log = testing::internal::GetCapturedStdout();
        // One line per pass.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
        EXPECT_EQ(Level.GetCheckpointIndex(), 0);
        EXPECT_EQ(player.Rounds, (std::vector<int>{1, 1}));
        EXPECT_EQ(Level.Stats().m_kills, 0);
        EXPECT_EQ(player.FloorInits, 0);
    }
}

// The file has five slots and the character two, so the rounds 12, 13 and 14 are read and dropped.
// Stopping after two slots would shift the ammunition, the time and the position that follow.
TEST_F(CheckpointTest, MoreSlotsThanTheCharacterHasAreReadAndSkipped)
{
    CheckPointData d = fileData(3, 5);
    writeFile(CheckPointWriter::file(d));
    SoldierDouble player(2);
    Level.SetPlayer(&player);
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(player.Rounds, (std::vector<int>{10, 11}));
    // What follows the slots is read from its own place.
    EXPECT_EQ(player.Ammo[2], 33);
    EXPECT_EQ(Level.Stats().m_elapsedTime, 61.5f);
    EXPECT_EQ(player.GetPosition().Z, -300.f);
}

TEST_F(CheckpointTest, HugeRocketCountsSaturateInsteadOfOverflowing)
{
    CheckPointData d = fileData(3, 2);
    // Loading adds the launcher's rounds to the reserve: 2000000000 + 2000000000 is 4000000000,
    // beyond the 2147483647 that an int32 holds, so the sum is expected to stop there.
    d.slots[1].rounds = 2000000000;
    d.ammo[3] = 2000000000;
    d.allyMaxHealth = 2000000000;
    writeFile(CheckPointWriter::file(d));
    // A share of 300 percent of 2000000000 would be 6000000000, which makes the ally's health
    // reach the same limit.
    useConstants(300);
    SoldierDouble player(2);
    player.Rocket = {false, true};
    player.AmmoType = {0, 3};
    SoldierDouble ally(0, 1.f);
    Level.SetPlayer(&player);
    Level.SaveAllyHP(&ally);
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    EXPECT_EQ(player.Ammo[3], INT32_MAX);
    EXPECT_EQ(player.Rounds[1], 0);
    EXPECT_EQ(ally.m_health, static_cast<float>(INT32_MAX));
}

// Only -1 marks a section start. Any lower counter, here -7, is read as checkpoint 0, so the index
// drops from 4 to 0 and the position is restored.
TEST_F(CheckpointTest, ACounterBelowMinusOneIsCheckpointZero)
{
    writeFile(CheckPointWriter::file(fileData(-7, 0)));
    SoldierDouble player(0);
    Level.SetPlayer(&player);
    Level.SetCheckpointIndex(4);
    ASSERT_TRUE(Level.LoadCheckPointFile(true));
    EXPECT_EQ(Level.GetCheckpointIndex(), 0);
    ASSERT_TRUE(Level.LoadCheckPointFile(false));
    // Restored as a checkpoint: the position is applied.
    EXPECT_EQ(player.GetPosition().X, 100.f);

    // A section start leaves the index alone.
    writeFile(CheckPointWriter::file(fileData(-1, 0)));
    Level.SetCheckpointIndex(4);
    ASSERT_TRUE(Level.LoadCheckPointFile(true));
    EXPECT_EQ(Level.GetCheckpointIndex(), 4);
}

// The file is checkpoint 3 and the index ends at 2, one below it. As a save writes the index plus
// one, the next checkpoint is numbered 3 again.
TEST_F(CheckpointTest, AReloadRestoresTheCheckpointAndLowersItsIndex)
{
    writeFile(CheckPointWriter::file(fileData(3, 1)));
    SoldierDouble player(1);
    Level.SetPlayer(&player);
    Level.SetUpdateCounter(250);
    // Set before the reload to show that the flags of the abandoned attempt do not survive it.
    Level.Stats().m_trophyFlags[0] = true;
    // A script switched the combat music on, then the scripted music.
    Level.SetMusicModeByScript(1);
    Level.SetMusicModeByScript(2);
    // Checks the starting point: mode 2 leaves the combat mode of mode 1 on, so the reload has two
    // separate switches to clear.
    ASSERT_TRUE(Level.IsScriptedMusicMode() && Level.IsCombatMusicMode());
    Level.ReloadCheckpoint();
    EXPECT_FALSE(Level.IsScriptedMusicMode());
    EXPECT_FALSE(Level.IsCombatMusicMode());
    EXPECT_EQ(Level.GetUpdateCounter(), 3);
    EXPECT_EQ(Level.GetCheckpointIndex(), 2);
    EXPECT_EQ(Level.GetWorldClock(), 0);
    EXPECT_EQ(Level.GetSaveCheckPointCoolDown(), 4);
    EXPECT_EQ(player.Rounds[0], 10);
    EXPECT_EQ(player.GetPosition().X, 100.f);
    EXPECT_FALSE(Level.Stats().m_trophyFlags[0]);
}

TEST_F(CheckpointTest, TheLevelToolPrintsAFileAsTheGameReadsItAndRefusesAShortOne)
{
    // A game whose constants table names no ammunition types: the file holds no counts for them.
    CheckPointData d = fileData(3, 2);
    // The empty list goes with the 0 stored for constant 1/1 below. If the two disagreed, the tool
    // would look for the fields after the ammunition in the wrong place.
    d.ammo.clear();
    const std::string bytes = CheckPointWriter::file(d);
    put("checkpoint.bin", bytes);
    put("cut.bin", bytes.substr(0, bytes.size() - 2));
    tarn::test::ConstantsWriter constants;
    constants.set(1, 1, 0);
    put("Constants.bin", constants.finish());
    const ToolRun good = runTool(TARN_LEVEL, "dump checkpoint '" + (Folder / "checkpoint.bin") + "' --constants '" +
                                                 (Folder / "Constants.bin") + "'");
    EXPECT_EQ(good.status, 0) << good.out;
    // The expected lines come from fileData: slot 1 has 10 + 1 = 11 rounds and is locked, and the
    // time of 61.5 is printed with three decimals.
    for (const char* line : {"version 8\n", "checkpoint\ncounter 3\n", "  slot 1: rounds 11, available 0\n",
                             "kills 9\n", "elapsed 61.500 s\n", "position 100 20 -300\n", "ally 80 of 100\n"})
        EXPECT_NE(good.out.find(line), std::string::npos) << line << good.out;
    // The file lacks its last two bytes, and the tool must refuse it with status 1 and a message.
    const ToolRun cut = runTool(TARN_LEVEL, "dump checkpoint '" + (Folder / "cut.bin") + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("not a checkpoint file"), std::string::npos) << cut.out;
}

} // namespace
} // namespace test
} // namespace tarn
