// The player's profile and its save file "SaveGame.bin": defaults at first start, the stored
// layout read and written back, damaged and foreign files, the options that save, the
// campaign progress and the trophies, a full disk and a temporary file left by a killed run.

#include <filesystem>
#include <string>

#include "tests/game/app/data/SettingsFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

// Size of a save with an empty playlist and name and no trophies, and where the marker lies.
constexpr std::size_t SAVE_FIXED_SIZE = 425;
// Holds only while playlist and name are both empty: each character of either string pushes the
// marker and the trophy flags one byte further. The marker is the last fixed field, four bytes
// long, hence 421 + 4 = 425.
constexpr std::size_t SAVE_OFFSET_MARKER = 421;

// Gives the options and volumes values that differ from the ones a first start reports, so a field
// that the load skips shows up as its default. The weapons and XP also have to agree with each
// other, because a load validates the selections.
SaveGameData richSave()
{
    SaveGameData d;
    d.language = 1;
    d.blood = false;
    d.autoAim = false;
    d.autoAimGrenade = false;
    d.leftHanded = true;
    d.objectiveArrow = false;
    d.hitMark = false;
    d.invertedYAxis = true;
    d.sfxVolume = 30;
    d.musicVolume = 70;
    d.cameraSpeed = 85;
    d.hints = false;
    d.gyroscopicAiming = true;
    d.playlist = "Road trip";
    d.controlScheme = 2;
    d.hardestUnlocked = true;
    // Gives 9, 8, 7, 6, so each difficulty has its own number and index 3 must read back as 6.
    for (int i = 0; i < 4; ++i)
        d.highestChapter[i] = 9 - i;
    // Every third slot stays 0 and the others hold 100 plus their index: slot 3 is 0, slot 5 is
    // 105. A read that is off by one slot gives a different number.
    for (int i = 0; i < 64; ++i)
        d.bestTimes[i] = i % 3 ? 100 + i : 0;
    d.name = "Sable";
    d.matchType = 3;
    d.scoreLimit = 200;
    d.timeLimit = 15;
    d.autoLock = true;
    d.regeneration = false;
    d.thirdFlag = true;
    d.maxPlayers = 12;
    // Runs from 11 to 165 in steps of 11, so a value names its position: 99 is the ninth statistic
    // and 165 the last.
    for (int i = 0; i < 15; ++i)
        d.stats[i] = 11 * (i + 1);
    d.onlinePrimary = 0;
    d.onlineSecondary = 15;
    d.onlineSkill = 4;
    // Weapon 24 needs rank 2 and weapon 19 needs rank 3. The 800 XP below reaches rank 3, which
    // starts at 750; with less XP the load would replace these selections by the defaults.
    d.wifiPrimary = 24;
    d.wifiSecondary = 19;
    d.wifiSkill = 7;
    d.wifiXP = 800;
    d.killSignature = 12;
    // One flag for each trophy of the fixture's resource. The byte-for-byte comparison depends on
    // this, since a save writes as many flags as the resource has trophies.
    d.trophies = {1, 0, 1, 0, 0, 0, 1, 0};
    return d;
}

TEST_F(SettingsTest, FirstStartKeepsTheDefaultsAndWritesNothing)
{
    // False means that no stored settings were taken, not that the profile is unusable: the
    // getters below must still answer with the defaults.
    EXPECT_FALSE(Profile->LoadSettings());

    EXPECT_FALSE(saveExists());
    EXPECT_FALSE(std::filesystem::exists(savePath() + ".tmp"));
    EXPECT_EQ(Profile->GetLanguage(), 9);
    EXPECT_TRUE(Profile->IsBlood());
    EXPECT_TRUE(Profile->IsAutoAim());
    EXPECT_TRUE(Profile->IsAutoAimGrenade());
    EXPECT_TRUE(Profile->IsObjectiveArrow());
    EXPECT_TRUE(Profile->IsHitMark());
    EXPECT_TRUE(Profile->IsHints());
    EXPECT_FALSE(Profile->IsInvertedYAxis());
    EXPECT_FALSE(Profile->IsLeftHandedMode());
    EXPECT_EQ(Profile->GetMusicVolume(), 50);
    EXPECT_EQ(Profile->GetSfxVolume(), 100);
    EXPECT_EQ(Profile->GetCameraSpeed(), 50);
    // -1 means that nothing has been chosen or saved yet. It differs from 0, which is a real
    // difficulty and also what a checkpoint header cut short gives.
    EXPECT_EQ(Profile->GetDifficulty(), -1);
    EXPECT_EQ(Profile->GetSavedChapter(), -1);
    EXPECT_EQ(Profile->GetSavedChapterData(), -1);
    // The volumes are handed to the sound double only when a save has been read, so a first start
    // must leave its record empty.
    EXPECT_TRUE(Sound.Volumes.empty());
    // The trophy resource is read whatever happens; the multiplayer selections are validated.
    EXPECT_EQ(Profile->GetTrophyCount(), TROPHY_COUNT);
    EXPECT_EQ(Profile->GetTrophy(3)->data[1], 60);
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    EXPECT_EQ(Profile->GetSecondaryWeapon(), 15);
    EXPECT_EQ(Profile->GetKillSignature(), 0);
    EXPECT_EQ(Profile->Multiplayer().GetWorldId(), -1);
}

// The getters check that values land in the right members. The final comparison covers what they
// leave out, because a field lost, swapped or written with another width changes the bytes.
TEST_F(SettingsTest, ASaveOfTheStoredLayoutLoadsAndIsWrittenBackByteForByte)
{
    // The size is 425 + 9 for "Road trip" + 5 for "Sable" + 4 * 8 trophy flags = 471 bytes.
    const std::string file = buildSaveGame(richSave());
    putSave(file);

    ASSERT_TRUE(Profile->LoadSettings());

    EXPECT_EQ(Profile->GetLanguage(), 1);
    EXPECT_FALSE(Profile->IsBlood());
    EXPECT_TRUE(Profile->IsLeftHandedMode());
    EXPECT_TRUE(Profile->IsInvertedYAxis());
    EXPECT_TRUE(Profile->IsGyroscopicAiming());
    EXPECT_EQ(Profile->GetSfxVolume(), 30);
    EXPECT_EQ(Profile->GetMusicVolume(), 70);
    EXPECT_EQ(Profile->GetCameraSpeed(), 85);
    EXPECT_STREQ(Profile->GetPlaylist(), "Road trip");
    EXPECT_EQ(Profile->GetControlScheme(), 2);
    EXPECT_TRUE(Profile->IsDifficultyLevelUnlocked(GameSettings::DIFFICULTY_3));
    EXPECT_EQ(Profile->GetHighestChapter(3), 6);
    EXPECT_EQ(Profile->GetBestTimeSlot(5), 105);
    EXPECT_STREQ(Profile->GetMultiplayerName(), "Sable");
    EXPECT_EQ(Profile->Multiplayer().GetMatchType(), 3);
    EXPECT_EQ(Profile->Multiplayer().GetScoreLimit(), 200);
    EXPECT_EQ(Profile->Multiplayer().GetMaxPlayers(), 12);
    EXPECT_TRUE(Profile->Multiplayer().IsThirdFlag());
    EXPECT_FALSE(Profile->Multiplayer().IsRegeneration());
    // Ninth and fifteenth statistic: 11 * 9 = 99 and 11 * 15 = 165. The second is the end of the
    // block, so a block read too short fails here.
    EXPECT_EQ(Profile->m_mpKillsPistol, 99);
    EXPECT_EQ(Profile->m_mpWifiMatches, 165);
    EXPECT_EQ(Profile->GetXPWifi(), 800);
    // No link is open, so the getters answer from the Wi-Fi selections: 24 and skill 7, not the
    // stored online pair of 0 and 4.
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 24);
    EXPECT_EQ(Profile->GetSkill(), 7);
    EXPECT_EQ(Profile->GetKillSignature(), 12);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(0));
    EXPECT_FALSE(Profile->IsTrophyUnlocked(1));
    EXPECT_TRUE(Profile->IsTrophyUnlocked(6));
    // Right after the playlist: effects, then music, as fractions.
    ASSERT_EQ(Sound.Volumes.size(), 2u);
    EXPECT_EQ(Sound.Volumes[0].first, 4u);
    EXPECT_FLOAT_EQ(Sound.Volumes[0].second, 0.3f);
    EXPECT_EQ(Sound.Volumes[1].first, 2u);
    EXPECT_FLOAT_EQ(Sound.Volumes[1].second, 0.7f);

    ASSERT_TRUE(Profile->SaveSettings());
    EXPECT_EQ(saveBytes(), file);
}

TEST_F(SettingsTest, SavedFieldsLieAtTheirOffsetsAndComeBack)
{
    // There is no save yet, so the result is ignored. The call is still needed: it reads the
    // trophy resource, and without it the file below would lack its trophy flags.
    Profile->LoadSettings();
    // The volume and camera setters take fractions, while the getters and the file hold whole
    // percents: 0.25 becomes 25.
    Profile->SetSfxVolume(0.25f);
    Profile->SetMusicVolume(0.8f);
    Profile->SetCameraSpeed(0.66f);
    Profile->SetMultiplayerName("Nightjar");
    Profile->SetXPWifi(2300);
    Profile->SetXPOnline(5000);
    Profile->AddMPKillHeavy(3);
    Profile->AddMPDeath(4);
    // The longest chain only grows, so the 2 that follows must leave the 6 in place.
    Profile->SetMPMaxKillChain(6);
    Profile->SetMPMaxKillChain(2);
    Profile->Multiplayer().SetMaxPlayers(6);
    Profile->SetPlaylist("Mix");
    ASSERT_TRUE(Profile->SaveSettings());

    const std::string bytes = saveBytes();
    EXPECT_EQ(intAt(bytes, 0), 316);
    EXPECT_EQ(intAt(bytes, SAVE_OFFSET_LANGUAGE), 9);
    EXPECT_EQ(bytes[SAVE_OFFSET_BLOOD], 1);
    EXPECT_EQ(intAt(bytes, SAVE_OFFSET_SFX_VOLUME), 25);
    EXPECT_EQ(intAt(bytes, SAVE_OFFSET_MUSIC_VOLUME), 80);
    EXPECT_EQ(intAt(bytes, SAVE_OFFSET_CAMERA_SPEED), 66);
    // A string is stored as a two-byte length, low byte first, and then its characters without a
    // terminator. The explicit 5 is needed because the literal contains a zero byte that would
    // otherwise end the expected string after one character.
    EXPECT_EQ(bytes.substr(SAVE_OFFSET_PLAYLIST, 5), std::string("\x03\x00Mix", 5));
    // Both strings lie before the marker, so "Mix" and "Nightjar" move it from 421 to 432.
    EXPECT_EQ(intAt(bytes, SAVE_OFFSET_MARKER + 3 + 8), 9999);
    EXPECT_EQ(bytes.size(), SAVE_FIXED_SIZE + 3 + 8 + 4 * TROPHY_COUNT);

    // A second profile is used so that the values can only come from the file and not from what
    // the setters left in memory.
    TestProfile loaded;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.GetSfxVolume(), 25);
    EXPECT_EQ(loaded.GetCameraSpeed(), 66);
    EXPECT_STREQ(loaded.GetMultiplayerName(), "Nightjar");
    EXPECT_STREQ(loaded.GetPlaylist(), "Mix");
    EXPECT_EQ(loaded.GetXPWifi(), 2300);
    EXPECT_EQ(loaded.m_mpDeaths, 4);
    EXPECT_EQ(loaded.m_mpMaxKillChain, 6);
    EXPECT_EQ(loaded.Multiplayer().GetMaxPlayers(), 6);
    // Not stored.
    EXPECT_EQ(loaded.m_mpKillsHeavy, 0);
    EXPECT_EQ(loaded.GetXPOnline(), 0);
}

TEST_F(SettingsTest, OverLongStringsAreCutAndTheFollowingFieldsStayInStep)
{
    // SetPlaylist saves on its own, which is why the file can be inspected without a call to
    // SaveSettings.
    Profile->SetPlaylist(std::string(300, 'p').c_str());
    EXPECT_EQ(std::string(Profile->GetPlaylist()), std::string(255, 'p'));
    // intAt reads four bytes but the length has only two. The mask drops the upper half, which
    // already holds the first two characters.
    EXPECT_EQ(intAt(saveBytes(), SAVE_OFFSET_PLAYLIST) & 0xFFFF, 255);

    SaveGameData d;
    // The reader keeps 255 characters here and 15 of the 20 in the name, but must step past the
    // remainder as well. If it stopped at the cut, the control scheme would be read out of the
    // letters, and the fields after it would shift too.
    d.playlist = std::string(300, 'q');
    d.controlScheme = 3;
    d.name = "ABCDEFGHIJKLMNOPQRST";
    d.scoreLimit = 42;
    d.killSignature = 9;
    putSave(buildSaveGame(d));
    TestProfile loaded;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(std::string(loaded.GetPlaylist()), std::string(255, 'q'));
    EXPECT_EQ(loaded.GetControlScheme(), 3);
    // Fifteen characters are kept. The score limit and the kill signature lie behind the name and
    // prove that its tail was skipped.
    EXPECT_STREQ(loaded.GetMultiplayerName(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(loaded.Multiplayer().GetScoreLimit(), 42);
    EXPECT_EQ(loaded.GetKillSignature(), 9);
}

TEST_F(SettingsTest, AWrongTrophyMarkerOnlyWarns)
{
    SaveGameData d;
    // A correct file has 9999 here. The flags behind the marker are read all the same, so trophy 1
    // must still come out unlocked.
    d.marker = 1234;
    d.trophies = {0, 1, 0, 0, 0, 0, 0, 0};
    putSave(buildSaveGame(d));

    // Only the load runs inside the capture. It has to end before the first expectation, because
    // the test framework prints its failures to standard output too and they would be swallowed.
    testing::internal::CaptureStdout();
    const bool loaded = Profile->LoadSettings();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(loaded);
    EXPECT_NE(out.find("!!!!!!!!!!!!!! Warning : LoadSettings trophies id != 9999"), std::string::npos);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(1));
}

// A save file is read field after field as far as it goes: what lies past its end reads as the
// stream gives a failed read (0), and nothing is reported. What the file held stays the
// player's, also through the next save.
TEST_F(SettingsTest, ATruncatedSaveIsReadAsFarAsItGoes)
{
    const std::string full = buildSaveGame(richSave());
    // The lengths end on field borders: 4 for the version, 4 + 4 + 7 = 15 after the language and
    // the seven one-byte options, 15 + 3 * 4 = 27 after the three percent values.
    const struct
    {
        std::size_t length;
        int language;
        bool blood;
        int sfxVolume;
        int cameraSpeed;
    } cases[] = {
        // The version alone: every other field reads 0.
        {4, 0, false, 0, 0},
        // Through the seven options: the volumes and the camera speed are past the end.
        {15, 1, false, 0, 0},
        // Through the camera speed.
        {27, 1, false, 30, 85},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        putSave(full.substr(0, c.length));
        // Each length gets a new profile, otherwise values from the longer or shorter file before
        // it could hide a field that was not read.
        TestProfile loaded;
        EXPECT_TRUE(loaded.LoadSettings());
        EXPECT_EQ(loaded.GetLanguage(), c.language);
        EXPECT_EQ(loaded.IsBlood(), c.blood);
        EXPECT_EQ(loaded.GetSfxVolume(), c.sfxVolume);
        EXPECT_EQ(loaded.GetCameraSpeed(), c.cameraSpeed);
        EXPECT_EQ(loaded.GetHighestChapter(0), 0);
        EXPECT_STREQ(loaded.GetPlaylist(), "");
        // The next save keeps what the file held.
        ASSERT_TRUE(loaded.SaveSettings());
        // Read back through another profile: the zeros of the cut fields have been saved as
        // ordinary values, next to those the file really held.
        TestProfile again;
        ASSERT_TRUE(again.LoadSettings());
        EXPECT_EQ(again.GetLanguage(), c.language);
        EXPECT_EQ(again.GetCameraSpeed(), c.cameraSpeed);
    }
    // A version cut short reads as its bytes give it: 316 is 3C 01 00 00, so its first byte
    // alone is another version.
    putSave(full.substr(0, 2));
    // The two bytes 3C 01 already give 316 once the missing upper bytes count as zero, so even
    // this file is accepted. The single byte 3C gives 60 and is refused like any other version.
    EXPECT_TRUE(TestProfile().LoadSettings());
    putSave(full.substr(0, 1));
    EXPECT_FALSE(TestProfile().LoadSettings());
}

// A save file larger than the game ever writes (here: bytes after the last trophy) is still
// the player's save: it is read, and the next save writes the same progress back.
TEST_F(SettingsTest, ASaveOverSixtyFourKibibytesIsRead)
{
    const std::string file = buildSaveGame(richSave());
    // 70000 extra bytes push the file past 65536, so a reader with a 64 KiB limit would fail here.
    putSave(file + std::string(70000, '\x55'));

    ASSERT_TRUE(Profile->LoadSettings());
    EXPECT_EQ(Profile->GetLanguage(), 1);
    EXPECT_EQ(Profile->GetCameraSpeed(), 85);
    EXPECT_EQ(Profile->GetHighestChapter(3), 6);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(6));
    ASSERT_TRUE(Profile->SaveSettings());
    // The save writes its own fields and nothing else, so the extra bytes disappear while the rest
    // stays identical.
    EXPECT_EQ(saveBytes(), file);
}

TEST_F(SettingsTest, TrophiesMissingAtTheEndReadAsLocked)
{
    // The records end in 1 throughout. Trophies 3 and 7 must read as locked even so, which shows
    // that the missing flags count and not the number from the resource.
    std::vector<TrophyData> trophies(TROPHY_COUNT);
    for (int i = 0; i < TROPHY_COUNT; ++i)
        trophies[i] = TrophyData{{10 * i, 20 * i, 30 * i}, 1};
    installTrophies(buildTrophyResource(trophies));
    SaveGameData d;
    d.trophies = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::string full = buildSaveGame(d);
    // Cuts five flags of four bytes each off the end, leaving those of trophies 0, 1 and 2.
    putSave(full.substr(0, full.size() - 4 * 5));

    EXPECT_TRUE(Profile->LoadSettings());
    EXPECT_TRUE(Profile->IsTrophyUnlocked(2));
    EXPECT_FALSE(Profile->IsTrophyUnlocked(3));
    EXPECT_FALSE(Profile->IsTrophyUnlocked(7));
}

TEST_F(SettingsTest, AnotherVersionKeepsTheDefaultsAndIsNotRewritten)
{
    SaveGameData d = richSave();
    // One below the accepted 316. The rest of the file is well formed, so only the version can be
    // the reason for the refusal.
    d.version = 315;
    const std::string file = buildSaveGame(d);
    putSave(file);

    EXPECT_FALSE(Profile->LoadSettings());
    EXPECT_TRUE(Profile->IsBlood());
    EXPECT_EQ(Profile->GetLanguage(), 9);
    // The refused load must not save the defaults over the file, or the player's progress in it
    // would be lost.
    EXPECT_EQ(saveBytes(), file);
}

TEST_F(SettingsTest, SavingReplacesTheFileThroughATemporaryOne)
{
    // Longer than any save of this test, and its first four bytes are not the version, so the load
    // refuses it and the defaults are what gets written.
    putSave(std::string(5000, '\x7F'));
    Profile->LoadSettings();
    ASSERT_TRUE(Profile->SaveSettings());

    const std::string first = saveBytes();
    // Both strings are empty here, so the size is 425 + 4 * 8 = 457. A tail of the old 5000 bytes
    // would mean that the file was overwritten in place and not replaced.
    EXPECT_EQ(first.size(), SAVE_FIXED_SIZE + 4 * TROPHY_COUNT);
    EXPECT_FALSE(std::filesystem::exists(savePath() + ".tmp"));
    ASSERT_TRUE(Profile->SaveSettings());
    EXPECT_EQ(saveBytes(), first);
}

// Writing the save in place would truncate it first: when no temporary file can be made beside
// it, the previous save is kept untouched.
TEST_F(SettingsTest, WithoutATemporaryFileThePreviousSaveIsKept)
{
    putSave("old");
    // A directory that already has the temporary file's name cannot be opened as a file for
    // writing, so the save fails before it touches the real one.
    std::filesystem::create_directory(savePath() + ".tmp");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(Profile->SaveSettings());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SaveSettings: "), std::string::npos);
    EXPECT_EQ(saveBytes(), "old");
}

// A full save folder: the save's bytes stay in the C library's buffer until the close, or only
// a part of them reaches the disk. The previous save must survive whole, one line must say so,
// the settings in memory stay, and the next save once there is room must work.
TEST_F(SettingsTest, AFullDiskKeepsThePreviousSave)
{
    const std::string previous = buildSaveGame(richSave());
    putSave(previous);
    Profile->LoadSettings();
    // Nothing fits, a part fits, or all but the last byte fits. The new save differs from the
    // previous one only in the effects volume, which has a fixed width, so it needs exactly
    // previous.size() bytes and the last limit is one short.
    for (rlim_t room : {rlim_t(0), rlim_t(100), rlim_t(previous.size() - 1)})
    {
        testing::internal::CaptureStdout();
        bool saved = true;
        {
            // The limit must cover only the save. It ends with this block, so the checks and the
            // final save run without it.
            FileSizeLimit full(room);
            // If the limit could not be set, the save would succeed and the expectations below
            // would fail for a misleading reason, so the test stops here.
            ASSERT_TRUE(full.active());
            Profile->SetSfxVolume(0.25f);
            saved = Profile->SaveSettings();
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved) << room;
        EXPECT_EQ(saveBytes(), previous) << room;
        EXPECT_FALSE(std::filesystem::exists(savePath() + ".tmp")) << "the cut temporary file is removed";
        // The first hit is remembered so that the search after it can show that there is no second
        // one.
        const std::size_t line = log.find("SaveSettings: ");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_EQ(log.find("SaveSettings: ", line + 1), std::string::npos) << "logged once per failed save: " << log;
        EXPECT_NE(log.find("the previous file is kept"), std::string::npos) << log;
        EXPECT_EQ(Profile->GetSfxVolume(), 25);
    }
    ASSERT_TRUE(Profile->SaveSettings());
    EXPECT_EQ(intAt(saveBytes(), 0), 316);
    // The effects volume is now 25 instead of 30, so equal bytes would mean that the successful
    // save never replaced the file.
    EXPECT_NE(saveBytes(), previous);
}

// A temporary file left by a run killed between its write and its rename is never read; the
// next save removes it, whether that save succeeds or fails.
TEST_F(SettingsTest, AStaleTemporaryFileIsRemovedAtTheNextSave)
{
    const std::string previous = buildSaveGame(richSave());
    for (bool diskFull : {false, true})
    {
        putSave(previous);
        // The same path as savePath() + ".tmp". The leftover is longer than a real save, so bytes
        // that survived in it would be noticed.
        put("data/SaveGame.bin.tmp", std::string(5000, '\x55'));
        Profile->LoadSettings();
        testing::internal::CaptureStdout();
        bool saved = false;
        {
            // RLIM_INFINITY sets no bound, which lets one body cover the save that succeeds and
            // the one that fails.
            FileSizeLimit full(diskFull ? 0 : RLIM_INFINITY);
            saved = Profile->SaveSettings();
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved, !diskFull);
        EXPECT_FALSE(std::filesystem::exists(savePath() + ".tmp")) << diskFull;
        if (diskFull)
            EXPECT_EQ(saveBytes(), previous);
        else
            EXPECT_EQ(intAt(saveBytes(), 0), 316) << "the new save, not the stale bytes";
    }
}

TEST_F(SettingsTest, ASaveThatCannotBeWrittenReportsFalse)
{
    // With directories in both places neither the temporary file nor the save itself can be
    // written, whichever way the save goes.
    std::filesystem::create_directory(savePath());
    std::filesystem::create_directory(savePath() + ".tmp");
    // This setter saves too, and that save fails as well. The value must nevertheless stay in
    // memory, as the last expectation checks.
    Profile->SetCameraSpeed(0.4f);

    EXPECT_FALSE(Profile->SaveSettings());
    EXPECT_EQ(Profile->GetCameraSpeed(), 40);
}

TEST_F(SettingsTest, TheCheckpointHeaderGivesChapterDataAndDifficulty)
{
    putSave(buildSaveGame(SaveGameData()));
    // Of the five numbers the second is the chapter, the third the chapter data and the fourth the
    // difficulty. They all differ, so reading one position too early or too late is seen.
    put("data/CheckPoint.bin", RecordWriter().int32(77).int32(4).int32(12).int32(2).int32(5).bytes());
    ASSERT_TRUE(Profile->LoadSettings());
    EXPECT_EQ(Profile->GetSavedChapter(), 4);
    EXPECT_EQ(Profile->GetSavedChapterData(), 12);
    EXPECT_EQ(Profile->GetDifficulty(), 2);

    // A header cut short reads as far as it goes; the rest reads 0.
    put("data/CheckPoint.bin", RecordWriter().int32(77).int32(4).bytes());
    TestProfile shortHeader;
    ASSERT_TRUE(shortHeader.LoadSettings());
    EXPECT_EQ(shortHeader.GetSavedChapter(), 4);
    EXPECT_EQ(shortHeader.GetSavedChapterData(), 0);
    EXPECT_EQ(shortHeader.GetDifficulty(), 0);
}

TEST_F(SettingsTest, OptionsThatSaveAndTheHudLayout)
{
    HudDouble hud;
    hud.setLayout(3);
    startGameplay(0).HudPtr = &hud;

    Profile->ToggleLeftHandedMode();
    // The left-handed option is the fourth of the one-byte options that start at 8, hence 8 + 3 =
    // 11.
    EXPECT_EQ(saveBytes()[11], 1);
    Profile->ToggleBloodState();
    EXPECT_EQ(saveBytes()[SAVE_OFFSET_BLOOD], 0);
    Profile->SetCameraSpeed(0.75f);
    EXPECT_EQ(intAt(saveBytes(), SAVE_OFFSET_CAMERA_SPEED), 75);
    Profile->UpdateSavedControlScheme(1);
    EXPECT_EQ(Profile->GetControlScheme(), 1);
    // The list ends with the 1 given to UpdateSavedControlScheme; the entries before it repeat the
    // layout 3 set at the start.
    EXPECT_EQ(hud.Layouts, (std::vector<int>{3, 3, 1}));

    // With the file gone, a setter that saves would recreate it. The next three calls must not:
    // the effects volume only goes to the sound double and the two debug switches stay in memory.
    std::filesystem::remove(savePath());
    Profile->SetSfxVolume(0.5f);
    Profile->ToggleGodMode();
    Profile->ToggleShowVisualDebug();
    EXPECT_FALSE(saveExists());
    ASSERT_EQ(Sound.Volumes.size(), 1u);
    EXPECT_EQ(Sound.Volumes[0].first, 4u);
    EXPECT_FLOAT_EQ(Sound.Volumes[0].second, 0.5f);
    EXPECT_TRUE(Profile->GetDebugDrawFlag(5));
    EXPECT_TRUE(Profile->IsInGodMode());

    // God mode was switched on above, but it reads as off while a synchronizer is present, without
    // the switch being toggled back.
    SynchronizerDouble sync;
    Game->Sync = &sync;
    EXPECT_FALSE(Profile->IsInGodMode());
}

TEST_F(SettingsTest, BestTimesOnlyInsideTheTable)
{
    // Four levels per difficulty. The slot is difficulty * level count + level, so level 1 at
    // difficulty 1 uses 1 * 4 + 1 = 5.
    startGameplay(4);
    // No difficulty chosen yet: no slot, but the file is still written.
    Profile->UpdateBestTimes(1, 50);
    EXPECT_EQ(Profile->GetTimeInSeconds(1), -1);
    EXPECT_TRUE(saveExists());

    Profile->SetDifficulty(1);
    // 0 means a valid slot without a time, whereas -1 means no slot. The first time therefore
    // replaces the 0 although it is larger; after that only a smaller one does, so 60 is ignored
    // and 40 is taken.
    EXPECT_EQ(Profile->GetTimeInSeconds(1), 0);
    Profile->UpdateBestTimes(1, 50);
    Profile->UpdateBestTimes(1, 60);
    EXPECT_EQ(Profile->GetTimeInSeconds(1), 50);
    Profile->UpdateBestTimes(1, 40);
    EXPECT_EQ(Profile->GetBestTimeSlot(5), 40);
    EXPECT_EQ(intAt(saveBytes(), 52 + 5 * 4), 40);
    // The level just below the range, the first one above it and one far outside: none may write
    // into a neighbour's slot.
    for (int level : {-1, 4, 100000})
    {
        Profile->UpdateBestTimes(level, 7);
        EXPECT_EQ(Profile->GetTimeInSeconds(level), -1);
    }

    // Twenty levels at the hardest difficulty reach past the 64 slots.
    Game->LevelCount = 20;
    // Level 19 would need slot 3 * 20 + 19 = 79 and is refused. Level 3 gives 3 * 20 + 3 = 63, the
    // last slot, and is accepted.
    Profile->SetDifficulty(3);
    Profile->UpdateBestTimes(19, 33);
    EXPECT_EQ(Profile->GetTimeInSeconds(19), -1);
    Profile->UpdateBestTimes(3, 33);
    EXPECT_EQ(Profile->GetBestTimeSlot(63), 33);
}

TEST_F(SettingsTest, SavedContextRaisesChaptersAndFinishingUnlocksTheHardestDifficulty)
{
    // Without a difficulty the chapter is remembered as the saved one, but no highest chapter is
    // raised.
    Profile->UpdateSavedContext(5, 1);
    EXPECT_EQ(Profile->GetHighestChapter(0), 0);
    EXPECT_EQ(Profile->GetSavedChapter(), 5);

    // Reaching a chapter counts for the chosen difficulty and the easier ones: 0 to 2 rise to 5
    // while 3 stays at 0. Going back to chapter 3 later lowers none of them.
    Profile->SetDifficulty(2);
    Profile->UpdateSavedContext(5, 8);
    EXPECT_EQ(Profile->GetHighestChapter(0), 5);
    EXPECT_EQ(Profile->GetHighestChapter(2), 5);
    EXPECT_EQ(Profile->GetHighestChapter(3), 0);
    EXPECT_EQ(Profile->GetSavedChapterData(), 8);
    Profile->UpdateSavedContext(3, 0);
    EXPECT_EQ(Profile->GetHighestChapter(1), 5);

    Profile->SetDifficulty(1);
    // Chapter -1 reports a finished campaign. At difficulty 1 this unlocks nothing; at difficulty
    // 2 it opens the hardest one.
    Profile->UpdateSavedContext(-1, 0);
    EXPECT_FALSE(Profile->IsDifficultyLevelUnlocked(GameSettings::DIFFICULTY_3));
    Profile->SetDifficulty(2);
    Profile->UpdateSavedContext(-1, 0);
    EXPECT_TRUE(Profile->IsDifficultyLevelUnlocked(GameSettings::DIFFICULTY_3));
    // The flag follows the playlist and the control scheme, so offset 35 is right only because the
    // playlist is empty.
    EXPECT_EQ(saveBytes()[35], 1);

    EXPECT_EQ(GameSettings::GetActForChapter(4), 0);
    EXPECT_EQ(GameSettings::GetActForChapter(5), 1);
    EXPECT_EQ(GameSettings::GetActForChapter(8), 1);
    EXPECT_EQ(GameSettings::GetActForChapter(9), 2);
}

TEST_F(SettingsTest, UnlockAllReachesTheLastLevelEverywhere)
{
    // Six levels, so the last index is 5. UnlockAll must reach it for all four difficulties and
    // still leave the chosen difficulty at 1.
    startGameplay(6);
    Profile->SetDifficulty(1);
    Profile->UnlockAll();
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(Profile->GetHighestChapter(d), 5);
    EXPECT_EQ(Profile->GetDifficulty(), 1);
    EXPECT_TRUE(Profile->IsHardestDifficultyUnlocked());
}

TEST_F(SettingsTest, TheLastTrophyOfTheRangeUnlocksTheMetaTrophyAndEachUnlockIsWritten)
{
    // Needed for its side effect: the trophy resource must be loaded before a trophy can be
    // unlocked.
    Profile->LoadSettings();
    // The flags follow the fixed part directly, since neither string has characters in this test.
    const std::size_t trophyBase = SAVE_FIXED_SIZE;

    Profile->UnlockTrophy(TROPHY_RANGE_FIRST);
    EXPECT_EQ(intAt(saveBytes(), trophyBase + 4 * TROPHY_RANGE_FIRST), 1);
    Profile->UnlockTrophy(3);
    EXPECT_FALSE(Profile->IsTrophyUnlocked(TROPHY_META));

    // Completes the range, and this one call must write two flags: its own and that of the meta
    // trophy.
    Profile->UnlockTrophy(TROPHY_RANGE_LAST);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(TROPHY_META));
    const std::string bytes = saveBytes();
    EXPECT_EQ(intAt(bytes, trophyBase + 4 * TROPHY_META), 1);
    EXPECT_EQ(intAt(bytes, trophyBase + 4 * TROPHY_RANGE_LAST), 1);
    EXPECT_EQ(intAt(bytes, trophyBase + 4 * 7), 0);

    // Ids outside the table do nothing.
    Profile->UnlockTrophy(-1);
    Profile->UnlockTrophy(TROPHY_COUNT);
    EXPECT_EQ(Profile->GetTrophy(TROPHY_COUNT), nullptr);
}

TEST_F(SettingsTest, TheTrophyCountIsWhatTheResourceHolds)
{
    struct Case
    {
        std::int32_t count;
        int records;
        int expected;
    };
    // The count in the resource is only a claim. Too large a count is cut to the records present,
    // a negative one gives 0, and the largest 32-bit value must not overflow when it is turned
    // into a size.
    for (const Case& c : {Case{1000000, 3, 3}, Case{300, 300, 300}, Case{-5, 2, 0},
                          Case{0x7FFFFFFF, 0, 0}})
    {
        SCOPED_TRACE(c.count);
        installTrophies(buildTrophyResource(c.count, c.records));
        TestProfile loaded;
        loaded.LoadTrophiesData();
        EXPECT_EQ(loaded.GetTrophyCount(), c.expected);
        // With no trophies there is no last one to look at.
        if (c.expected)
        {
            EXPECT_EQ(loaded.GetTrophy(c.expected - 1)->data[0], 100 + c.expected - 1);
        }
        ASSERT_TRUE(loaded.SaveSettings());
        // The flag block follows the loaded count: three trophies give 425 + 12 = 437 bytes, and
        // 300 give 1625.
        EXPECT_EQ(saveBytes().size(), SAVE_FIXED_SIZE + 4 * c.expected);
    }
}

} // namespace
} // namespace test
} // namespace tarn
