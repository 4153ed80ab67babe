// The multiplayer half of the profile: ranks of each mode, the selections that the XP
// unlocks, the statistics and their trophies, kill signatures, the experience table and the
// lobby text of the match settings.

#include <cstring>
#include <string>

#include "game/multiplayer/CWlanIPhone.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/RanksMP.h"
#include "tests/game/app/data/SettingsFixture.h"

namespace tarn {
namespace test {
namespace {

// The application of the data folder with a transport of its own.
class LinkedApplication : public DataApplication
{
public:
    // The argument decides which mode the profile sees through the application: online or Wi-Fi.
    void open(bool online) { m_comms = new CWlanIPhone(online); }
};

class ProfileTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The base SetUp has already made an application. It is destroyed before the next one is
        // built, so the two never exist side by side.
        App.reset();
        auto linked = std::make_unique<LinkedApplication>();
        // Taken before the move, because App exposes only the base type and open() belongs to the
        // derived one. The pointer owns nothing and is valid as long as App is.
        Linked = linked.get();
        App = std::move(linked);
    }

    // The application owns the transport and deletes it.
    void goOnline() { Linked->open(true); }

    LinkedApplication* Linked = nullptr;
};

TEST_F(ProfileTest, RankBoundariesOfBothTables)
{
    struct Case
    {
        int xp;
        int wifiRank;
        int onlineRank;
    };
    // The rows sit on both sides of a threshold: 299 is rank 1 and 300 is rank 2. The tables part
    // at 207000, and the top rank needs 600000 on Wi-Fi but 3000000 online. Negative XP gives rank
    // 1, and the largest int stays at 72.
    const Case cases[] = {{-5, 1, 1},         {0, 1, 1},          {299, 1, 1},        {300, 2, 2},
                          {749, 2, 2},        {750, 3, 3},        {201000, 44, 44},   {207000, 45, 44},
                          {599999, 71, 59},   {600000, 72, 59},   {2999999, 72, 71},  {3000000, 72, 72},
                          {0x7FFFFFFF, 72, 72}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xp);
        EXPECT_EQ(RanksMP::RankForXp(c.xp, RanksMP::xpForRankWifi), c.wifiRank);
        EXPECT_EQ(RanksMP::RankForXp(c.xp, RanksMP::xpForRankOnline), c.onlineRank);
    }
}

TEST_F(ProfileTest, TheOnlineXpIsRankedWithTheTableOfTheCurrentMode)
{
    Profile->SetXPOnline(3000000);
    Profile->SetXPWifi(600000);
    // No link: both with the Wi-Fi table.
    EXPECT_EQ(Profile->GetRankOnline(), 72);
    EXPECT_EQ(Profile->GetRankWifi(), 72);
    EXPECT_EQ(Profile->GetXP(), 600000);

    goOnline();
    EXPECT_EQ(Profile->GetRankOnline(), 72);
    // The link changes the table for both ranks, so the same 600000 Wi-Fi XP drops from 72 to 59.
    EXPECT_EQ(Profile->GetRankWifi(), 59);
    EXPECT_EQ(Profile->GetXP(), 3000000);
    Profile->SetXPOnline(2999999);
    EXPECT_EQ(Profile->GetRankOnline(), 71);
}

TEST_F(ProfileTest, RankRecordsAccumulateTheirUnlocks)
{
    const RanksMP::Rank first = RanksMP::GetUnlockedItemsForRank(1);
    // Weapons are a bit mask indexed by weapon id. The first rank holds bits 0 and 15, the two
    // default weapons.
    EXPECT_EQ(first.weapons, (1u << 0) | (1u << 15));
    EXPECT_EQ(first.fragGrenades, 1);
    EXPECT_EQ(first.nameText, 1023);
    const RanksMP::Rank last = RanksMP::GetUnlockedItemsForRank(72);
    int weapons = 0;
    for (int w = 0; w < 32; ++w)
        weapons += RanksMP::HasWeapon(last, w);
    EXPECT_EQ(weapons, 21);
    EXPECT_EQ(last.skills, 0x1FFFu);
    EXPECT_EQ(last.skillLevels[3], 3);
    EXPECT_EQ(last.flashGrenades, 3);
    // The name texts are consecutive: 1023 for rank 1 plus 71 gives 1094 for rank 72.
    EXPECT_EQ(last.nameText, 1094);
    EXPECT_FALSE(RanksMP::GetUnlockedItemsForRank(0).valid);
    // Above the last rank everything is unlocked and the number is kept.
    const RanksMP::Rank beyond = RanksMP::GetUnlockedItemsForRank(73);
    EXPECT_EQ(beyond.rank, 73);
    EXPECT_EQ(beyond.weapons, last.weapons);
    EXPECT_EQ(beyond.skills, last.skills);
    EXPECT_EQ(RanksMP::GetDefaultPrimaryWeapon(), 0);
    EXPECT_EQ(RanksMP::GetDefaultSecondaryWeapon(), 15);
}

TEST_F(ProfileTest, ALockedWeaponIsIgnored)
{
    // Puts the default selections 0 and 15 in place without a load, so a refused weapon has
    // something to fall back on.
    Profile->ValidateMPSettings();
    Profile->SetPrimaryWeapon(24); // rank 2
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    // The mask has 32 bits, and shifting by a negative number or by 32 and more is undefined in
    // C++. Such ids must be refused before the mask is tested.
    for (int weapon : {-1, 32, 40, 0x7FFFFFFF})
    {
        Profile->SetSecondaryWeapon(weapon);
        EXPECT_EQ(Profile->GetSecondaryWeapon(), 15);
    }

    // Without a link the XP counts for Wi-Fi, and 750 is exactly where rank 3 begins, enough for
    // both weapons.
    Profile->AddXP(750);
    Profile->SetPrimaryWeapon(24);
    Profile->SetSecondaryWeapon(19); // rank 3
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 24);
    EXPECT_EQ(Profile->GetSecondaryWeapon(), 19);
    Profile->SetSkill(static_cast<SkillsMP::eSkills>(11));
    EXPECT_EQ(Profile->GetSkill(), 11);

    // The online slots are separate.
    goOnline();
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    // The online XP is still 0, hence rank 1, so the weapon just accepted for Wi-Fi is refused
    // here.
    Profile->SetPrimaryWeapon(24);
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    EXPECT_EQ(Profile->GetSkill(), -1);
}

TEST_F(ProfileTest, AStoredOnlineWeaponLockedAtTheCurrentXpIsNotTaken)
{
    SaveGameData d;
    // Online XP is not stored, so it is 0 after the load and the rank 2 weapon falls back to 0.
    d.onlinePrimary = 24;
    d.onlineSecondary = 15;
    d.wifiPrimary = 24;
    putSave(buildSaveGame(d));
    ASSERT_TRUE(Profile->LoadSettings());
    goOnline();
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    EXPECT_EQ(Profile->GetSecondaryWeapon(), 15);

    // Only the first load takes the selections.
    d.onlineSecondary = -1;
    d.wifiXP = 5;
    putSave(buildSaveGame(d));
    ASSERT_TRUE(Profile->LoadSettings());
    // The second file offers 5 XP, but the same profile keeps the 0 from its first load.
    EXPECT_EQ(Profile->GetXPWifi(), 0);
}

TEST_F(ProfileTest, StatisticsUnlockTheirTrophiesOnce)
{
    Profile->LoadSettings();
    // One short of the 75 that the trophy needs. Counting a kill does not save; only the unlock
    // writes the file.
    Profile->AddMPKillPistol(74);
    EXPECT_FALSE(Profile->IsTrophyUnlocked(TROPHY_RANGE_FIRST));
    EXPECT_FALSE(saveExists());
    Profile->AddMPKillPistol(1);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(TROPHY_RANGE_FIRST));
    EXPECT_TRUE(saveExists());

    std::filesystem::remove(savePath());
    // The trophy is already unlocked, so passing the threshold again must not bring the removed
    // file back.
    Profile->AddMPKillPistol(1);
    EXPECT_FALSE(saveExists());

    Profile->AddMPHeadshot(100);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(TROPHY_HEADSHOT));
    Profile->AddMPKillHeavy(150);
    EXPECT_TRUE(Profile->IsTrophyUnlocked(TROPHY_OTHER));
}

TEST_F(ProfileTest, TotalKillsIgnoreHeavyWeaponsWhileTheirSignatureCountsThem)
{
    Profile->AddMPKillKnife(10);
    Profile->AddMPKillSniper(20);
    Profile->AddMPKillHeavy(100);
    EXPECT_EQ(Profile->GetMPTotalKill(), 30);

    const KillSignaturesMP::KillSignature& heavy = KillSignaturesMP::killSignatures[27];
    EXPECT_EQ(heavy.condition, KillSignaturesMP::CONDITION_HEAVY_KILLS);
    EXPECT_TRUE(heavy.IsUnlocked(*Profile));
    EXPECT_FALSE(KillSignaturesMP::killSignatures[8].IsUnlocked(*Profile)); // 50 total kills
    // Lifts the total from 30 to 50. The 100 heavy kills are left out, otherwise signature 8 would
    // have been unlocked already.
    Profile->AddMPKillShotgun(20);
    EXPECT_TRUE(KillSignaturesMP::killSignatures[8].IsUnlocked(*Profile));

    // Rank signatures: the better of the two ranks.
    const KillSignaturesMP::KillSignature& rank5 = KillSignaturesMP::killSignatures[33];
    EXPECT_FALSE(rank5.IsUnlocked(*Profile));
    // The online XP is still 0, so the Wi-Fi rank alone must be enough.
    Profile->SetXPWifi(3000);
    EXPECT_TRUE(rank5.IsUnlocked(*Profile));

    // A condition number that the check does not know counts as locked.
    const KillSignaturesMP::KillSignature unknown{0, 16, 0};
    EXPECT_FALSE(unknown.IsUnlocked(*Profile));
}

TEST_F(ProfileTest, ExperienceForActions)
{
    const Experience::Reward first = Experience::GetExperienceForAction(static_cast<Experience::eActions>(0));
    EXPECT_EQ(first.xp, 100);
    EXPECT_EQ(first.messageId, 1194);
    const Experience::Reward last = Experience::GetExperienceForAction(static_cast<Experience::eActions>(14));
    EXPECT_EQ(last.xp, 50);
    EXPECT_EQ(last.messageId, 1188);
    // The table ends at action 14, so 15 is the first id outside it.
    for (int action : {15, 99, -1})
    {
        const Experience::Reward none = Experience::GetExperienceForAction(static_cast<Experience::eActions>(action));
        EXPECT_EQ(none.xp, 0);
        EXPECT_EQ(none.messageId, -1);
    }
}

TEST_F(ProfileTest, NameResetAndValidation)
{
    Profile->SetMultiplayerName("A name far longer than fifteen");
    EXPECT_STREQ(Profile->GetMultiplayerName(), "A name far long");
    Profile->SetMultiplayerName("");
    EXPECT_STREQ(Profile->GetMultiplayerName(), "");

    Profile->SetXPWifi(9000);
    // The weapons go back to the defaults together with the XP, because the lower rank may no
    // longer allow them, and the result is saved at once.
    Profile->ResetMultiplayerOfflineXP();
    EXPECT_EQ(Profile->GetXPWifi(), 0);
    EXPECT_EQ(Profile->GetPrimaryWeapon(), 0);
    EXPECT_EQ(Profile->GetSecondaryWeapon(), 15);
    EXPECT_TRUE(saveExists());

    Profile->SetKillSignature(40);
    // Adds up the field widths from the playlist to the signature; the two 2s are the lengths of
    // the empty strings. SetKillSignature has saved the file itself.
    EXPECT_EQ(intAt(saveBytes(), SAVE_OFFSET_PLAYLIST + 2 + 4 + 1 + 16 + 256 + 2 + 12 + 3 + 4 + 60 + 28), 40);
}

TEST_F(ProfileTest, LobbyTextRoundTrip)
{
    MultiplayerMatchSettings m;
    // Ten numbers in order: map index, match type, score limit, time limit, rank, auto lock,
    // regeneration, third flag, players and maximum players.
    m.ReadFromGameParam("2|1|20|10|3|1|0|1|4|8");
    EXPECT_EQ(m.GetWorldId(), WorldSynchronizer::MapIndexToWorldId(2));
    EXPECT_EQ(m.GetMatchType(), 1);
    EXPECT_EQ(m.GetScoreLimit(), 20);
    EXPECT_EQ(m.GetTimeLimit(), 10);
    EXPECT_EQ(m.GetGameRank(), 3);
    EXPECT_TRUE(m.IsAutoLock());
    EXPECT_FALSE(m.IsRegeneration());
    EXPECT_TRUE(m.IsThirdFlag());
    EXPECT_EQ(m.GetPlayerCount(), 4);
    EXPECT_EQ(m.GetMaxPlayers(), 8);

    char text[MultiplayerMatchSettings::k_gameParamSize];
    // With no synchronizer the rank and the player count are written as 0, although 3 and 4 were
    // read. The result is the length without the terminator.
    EXPECT_EQ(m.WriteToGameParam(text), static_cast<int>(std::strlen("2|1|20|10|0|1|0|1|0|8")));
    EXPECT_STREQ(text, "2|1|20|10|0|1|0|1|0|8");

    // A host writes its own rank and player count (at least 1).
    SynchronizerDouble sync;
    sync.Rank = 17;
    startGameplay(0).Sync = &sync;
    m.WriteToGameParam(text);
    EXPECT_STREQ(text, "2|1|20|10|17|1|0|1|1|8");
    sync.Players = 5;
    m.WriteToGameParam(text);
    EXPECT_STREQ(text, "2|1|20|10|17|1|0|1|5|8");
}

TEST_F(ProfileTest, LobbyValuesKeepTheirLowBitsAndCarriedBytesStay)
{
    MultiplayerMatchSettings m;
    m.Bytes()[5] = 0x12;
    m.Bytes()[7] = 0x34;
    m.Bytes()[12] |= 0xC0;
    // Each value is cut to the width of its field: 13 keeps three bits and becomes 5, 300 becomes
    // 44, -1 becomes 255, 258 becomes 2, and the player numbers keep four bits, so 31 gives 15 and
    // 17 gives 1.
    m.ReadFromGameParam("4|13|300|-1|258|7|9|0|31|17");
    EXPECT_EQ(m.GetWorldId(), WorldSynchronizer::MapIndexToWorldId(4));
    EXPECT_EQ(m.GetMatchType(), 5);
    EXPECT_EQ(m.GetScoreLimit(), 300 & 0xFF);
    EXPECT_EQ(m.GetTimeLimit(), 0xFF);
    EXPECT_EQ(m.GetGameRank(), 2);
    EXPECT_TRUE(m.IsRegeneration());
    EXPECT_FALSE(m.IsThirdFlag());
    EXPECT_EQ(m.GetPlayerCount(), 15);
    EXPECT_EQ(m.GetMaxPlayers(), 1);
    // Bytes 5 and 7 and the top two bits of byte 12 belong to no number in the text, so reading
    // must leave them alone.
    EXPECT_EQ(m.Bytes()[5], 0x12);
    EXPECT_EQ(m.Bytes()[7], 0x34);
    EXPECT_EQ(m.Bytes()[12] & 0xC0, 0xC0);
}

TEST_F(ProfileTest, HostileLobbyTexts)
{
    struct Case
    {
        const char* text;
        int worldId;
        int maxPlayers;
    };
    // A map index out of range gives world -1, but the later fields are still read. Missing, empty
    // or non-numeric fields count as 0, so an empty text selects map 0, world 2739.
    const Case cases[] = {
        {"5|1|1|1|1|1|1|1|1|1", -1, 1},   {"-1|1|1|1|1|1|1|1|1|2", -1, 2},
        {"2147483647|0|0|0|0|0|0|0|0|3", -1, 3}, {"99999999999999999999|0|0|0|0|0|0|0|0|4", -1, 4},
        {"1|2", 2750, 0},                 {"", 2739, 0},
        {"garbage", 2739, 0},             {"3||5", 2770, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        MultiplayerMatchSettings m;
        m.ReadFromGameParam(c.text);
        EXPECT_EQ(m.GetWorldId(), c.worldId);
        EXPECT_EQ(m.GetMaxPlayers(), c.maxPlayers);
        char text[MultiplayerMatchSettings::k_gameParamSize] = "untouched";
        // Without a valid world there is nothing to announce: the writer returns 0 and must not
        // touch the buffer.
        if (c.worldId == -1)
        {
            EXPECT_EQ(m.WriteToGameParam(text), 0);
            EXPECT_STREQ(text, "untouched");
        }
    }
    MultiplayerMatchSettings m;
    // A null text is handled like an empty one.
    m.ReadFromGameParam(nullptr);
    EXPECT_EQ(m.GetWorldId(), 2739);
}

TEST_F(ProfileTest, MatchSettingsDefaults)
{
    MultiplayerMatchSettings m;
    EXPECT_EQ(m.GetWorldId(), -1);
    EXPECT_EQ(m.Bytes()[4], 0xFF);
    EXPECT_EQ(m.Bytes()[6], 0);
    EXPECT_EQ(m.GetScoreLimit(), 10);
    EXPECT_EQ(m.GetTimeLimit(), 5);
    EXPECT_EQ(m.GetMaxPlayers(), 10);
    EXPECT_EQ(m.GetMatchType(), 0);
    EXPECT_TRUE(m.IsRegeneration());
    EXPECT_FALSE(m.IsAutoLock());
}

} // namespace
} // namespace test
} // namespace tarn
