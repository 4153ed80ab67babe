// The match rules on one device: counting kills, the host's end of a match (score and time
// limits, sudden death, the bomb), the sorted result, the game rank, the score bars, the
// results lines and the online score upload with its differences and match trophies.

#include <gtest/gtest.h>

#include "tests/src/libs/Kestrel/KestrelTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"
#include "tests/game/multiplayer/StatsFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/HttpReplyWriter.h"
#include "tools/writers/LanguageWriter.h"

namespace tarn
{
namespace test
{
namespace
{

// A synchroniser whose slots, teams, role and joined state the test sets.
class ScoreSynchronizer : public WorldSynchronizer
{
public:
    explicit ScoreSynchronizer(World* world) : WorldSynchronizer(world) {}
    // Puts a character into a slot with a fresh score record and no match XP. Seating a slot again
    // in mid-match therefore wipes what its player had scored, but leaves the team scores alone.
    void seat(int slot, Character* character, int team = -1, const char* name = "P", std::uint32_t totalXP = 0)
    {
        m_slots[slot].character = character;
        std::snprintf(m_slots[slot].info.name, sizeof m_slots[slot].info.name, "%s", name);
        m_slots[slot].info.totalXP = totalXP;
        m_xpDuringMatch[slot] = 0;
        // Reset comes first, so that the team and the taking-part flag are set on the emptied
        // record and stay.
        m_match.scores[slot].Reset();
        m_match.scores[slot].SetTeam(team);
        m_match.scores[slot].SetTakingPart(true);
        // The count is the highest seated slot plus one and never shrinks: seating slot 0 again
        // after slot 4 leaves it at 5.
        if (slot + 1 > m_playerCount)
            m_playerCount = slot + 1;
        // Marks the sorted result as out of date. Writing through GetMatchBlock does not do this,
        // so a test that changes a team score after reading the result calls MarkScoresChanged
        // itself.
        m_scoresChanged = true;
    }
    void setOwnSlot(int slot) { m_ownSlot = slot; }
    void setXP(int slot, int xp) { m_xpDuringMatch[slot] = xp; }
    void setJoined(int state) { m_joinedState = state; }
    void setWaiting(bool waiting) { m_waitingForPlayers = waiting; }
    // Hands out the record for writing and marks the result as out of date at the time of the
    // call. Call it again for each change: a reference kept across GetMatchResult would be written
    // without a new mark.
    ScoreRecord& score(int slot)
    {
        m_scoresChanged = true;
        return m_match.scores[slot];
    }
    // Replaces the real decision about who hosts with a switch, so that one test can play the
    // host, which applies the limits, or a client, which waits to be told.
    bool IsMatchHost() const override { return Host; }
    bool Host = true;
};

// Gives each test a running match on one device, with the local player in slot 0 and no limits.
// The helpers are public because the case tables call them from lambdas that take the fixture as
// an argument.
class ScoreTest : public MatchFixture
{
public:
    void SetUp() override
    {
        MatchFixture::SetUp();
        Sync = std::make_unique<ScoreSynchronizer>(&TheWorld);
        // The game only borrows the synchroniser; the fixture owns it.
        Game.Sync = Sync.get();
        for (auto& p : Players)
            p = std::make_unique<Player>("P", k_firstTeam, &TheWorld);
        // The local player is named in two places, on the character and as the synchroniser's own
        // slot. The two must agree.
        Players[0]->Local = true;
        Sync->setOwnSlot(0);
        // Bytes 9 and 10 hold the score limit and the time limit, as match() writes them; 0 means
        // no limit.
        settings().Bytes()[9] = 0;
        settings().Bytes()[10] = 0;
        // -1 means that no clock runs. 0 would mean that time is up.
        Sync->GetMatchBlock().timeRemaining = -1;
        Sync->GetMatchBlock().endState = WorldSynchronizer::END_RUNNING;
    }
    void TearDown() override
    {
        // The borrowed pointer is cleared before its synchroniser is destroyed, and the base
        // fixture goes last because the synchroniser was built on its world.
        Game.Sync = nullptr;
        Sync.reset();
        MatchFixture::TearDown();
    }
    MultiplayerMatchSettings& settings() { return Settings->Multiplayer(); }
    // A match of a type with `count` players; in team modes even slots play for the first team.
    void match(int type, int count, int scoreLimit = 0, int timeLimitMinutes = 0)
    {
        settings().SetMatchType(type);
        settings().Bytes()[9] = static_cast<std::uint8_t>(scoreLimit);
        settings().Bytes()[10] = static_cast<std::uint8_t>(timeLimitMinutes);
        // The limit is set in minutes but the clock counts milliseconds: 5 becomes 300000.
        Sync->GetMatchBlock().timeRemaining = timeLimitMinutes ? timeLimitMinutes * 60000 : -1;
        const bool teams = type != 0;
        for (int i = 0; i < count; ++i)
        {
            // In a free-for-all the character carries team 0, but its score record gets -1, so
            // that the result has no team lines.
            Players[i]->Team = teams ? (i % 2 == 0 ? k_firstTeam : k_secondTeam) : 0;
            Sync->seat(i, Players[i].get(), teams ? Players[i]->Team : -1, ("P" + std::to_string(i)).c_str());
        }
    }
    Player& p(int i) { return *Players[i]; }
    // On the host this applies the limits and can settle the match; on a client it just reports
    // the end state. Tests therefore call it after a change to let the end take effect.
    bool finished() { return Sync->IsMatchFinished(); }

    std::unique_ptr<Player> Players[WorldSynchronizer::k_maxPlayers];
    std::unique_ptr<ScoreSynchronizer> Sync;
};

TEST_F(ScoreTest, ScoringCases)
{
    struct Case
    {
        const char* name;
        std::function<void(ScoreTest&)> run;
    };
    const Case cases[] = {
        {"free-for-all at 0:00 with the leaders tied on 7 goes on until the next kill",
         [](ScoreTest& t)
         {
             // There is no score limit, so only the clock can end this match.
             t.match(0, 3, 0, 5);
             t.Sync->score(0).kills = 7;
             t.Sync->score(1).kills = 7;
             t.Sync->score(2).kills = 3;
             // Time is up at 7, 7 and 3, so no one leads and sudden death begins. The kill by slot
             // 1 makes it 8 to 7, which ends the match.
             t.Sync->GetMatchBlock().timeRemaining = 0;
             EXPECT_FALSE(t.finished());
             EXPECT_TRUE(t.Sync->IsSuddenDeath());
             EXPECT_FALSE(t.Sync->IsWinner(&t.p(0)));
             t.Sync->CountKill(&t.p(1), &t.p(2), false);
             EXPECT_TRUE(t.finished());
             EXPECT_FALSE(t.Sync->IsSuddenDeath());
             // The unary plus passes a promoted copy of the small field, since EXPECT_EQ takes its
             // arguments by reference.
             EXPECT_EQ(+t.Sync->GetMatchBlock().endState, WorldSynchronizer::END_FINISHED);
             EXPECT_TRUE(t.Sync->IsWinner(&t.p(1)));
             EXPECT_FALSE(t.Sync->IsWinner(&t.p(0)));
         }},
        {"a team kill at 3 kills leaves 2 and takes a point from the team; at 0 neither changes",
         [](ScoreTest& t)
         {
             // Slots 0 and 2 play for the first team, 1 and 3 for the second, so slot 0 killing
             // slot 2 is a team kill.
             t.match(1, 4);
             t.Sync->score(0).kills = 3;
             // Kills written straight into a record do not reach the team score, so it is set to
             // match.
             t.Sync->GetMatchBlock().teamScores[k_firstTeam] = 3;
             t.Sync->CountKill(&t.p(0), &t.p(2), false);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[0].kills, 2);
             EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_firstTeam], 2);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[2].deaths, 1);
             // The killer has no kill to lose, so the team keeps its 2 points although it could
             // afford to lose one. The victim's death still counts.
             t.Sync->CountKill(&t.p(2), &t.p(0), false);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[2].kills, 0);
             EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_firstTeam], 2);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[0].deaths, 1);
             // A kill of an enemy counts for the team.
             t.Sync->CountKill(&t.p(1), &t.p(0), true);
             EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_secondTeam], 1);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[1].headShots, 1);
         }},
        {"a team the match keeps no score for scores nothing, and says so",
         [](ScoreTest& t)
         {
             // Team values other than 0 and 1, as constants naming other teams would give.
             for (const int type : {1, 2})
             {
                 SCOPED_TRACE(type);
                 t.match(type, 2);
                 // The team is changed on the character and, by seating it again, in its score
                 // record. match() puts the character back on the second team in the next pass.
                 t.p(1).Team = 2;
                 t.Sync->seat(1, &t.p(1), 2, "P1");
                 testing::internal::CaptureStdout();
                 // A kill scores for the team in type 1 and a flag return in type 2, so both ways
                 // into the team score are tried.
                 if (type == 1)
                     t.Sync->CountKill(&t.p(1), &t.p(0), false);
                 else
                     t.Sync->IncFlagReturned(&t.p(1));
                 const std::string out = testing::internal::GetCapturedStdout();
                 EXPECT_NE(out.find("WorldSynchronizer: team 2 has no team score; +1 for it dropped"),
                           std::string::npos)
                     << out;
                 EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_firstTeam], 0);
                 EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_secondTeam], 0);
                 // The player's own score still counts.
                 EXPECT_EQ(type == 1 ? +t.Sync->GetMatchBlock().scores[1].kills
                                     : +t.Sync->GetMatchBlock().scores[1].flagReturns,
                           1);
             }
         }},
        {"a suicide at 0 kills leaves 0 and adds a death",
         [](ScoreTest& t)
         {
             t.match(0, 2);
             // The head-shot flag is set on purpose: a suicide must not count as one.
             t.Sync->CountKill(&t.p(0), &t.p(0), true);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[0].kills, 0);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[0].deaths, 1);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[0].headShots, 0);
         }},
        {"defuse the bomb ends at the first point",
         [](ScoreTest& t)
         {
             // No score limit is given: in this type a single point ends the match with time still
             // on the clock.
             t.match(3, 2, 0, 5);
             EXPECT_FALSE(t.finished());
             // A failed defusal gives the point to the second team, a completed one to the first.
             t.Sync->DefuseBombFailed();
             EXPECT_TRUE(t.finished());
             EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_secondTeam], 1);
             // Nothing counts once the match has ended.
             t.Sync->DefuseBombCompleted();
             EXPECT_EQ(+t.Sync->GetMatchBlock().teamScores[k_firstTeam], 0);
             EXPECT_TRUE(t.Sync->IsWinner(&t.p(1)));
             EXPECT_FALSE(t.Sync->IsWinner(&t.p(0)));
         }},
        {"the score limit ends the match and clears negative kills",
         [](ScoreTest& t)
         {
             t.match(0, 3, 2);
             // Kills can be negative during play. The record stays at -3 until the match ends and
             // is then raised to 0.
             t.Sync->score(2).kills = -3;
             t.Sync->CountKill(&t.p(0), &t.p(1), false);
             EXPECT_FALSE(t.finished());
             // The second kill reaches the limit of 2. The kill after the end is ignored, so slot
             // 1 stays at 0.
             t.Sync->CountKill(&t.p(0), &t.p(1), false);
             EXPECT_TRUE(t.finished());
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[2].kills, 0);
             t.Sync->CountKill(&t.p(1), &t.p(0), false);
             EXPECT_EQ(+t.Sync->GetMatchBlock().scores[1].kills, 0);
         }},
        {"a client only reports the end state",
         [](ScoreTest& t)
         {
             t.match(0, 2, 1);
             t.Sync->Host = false;
             // Five kills are well past the limit of 1, yet a client does not end the match by
             // itself.
             t.Sync->score(0).kills = 5;
             EXPECT_FALSE(t.finished());
             // A stopped match is finished but not completed.
             t.Sync->GetMatchBlock().endState = WorldSynchronizer::END_STOPPED;
             EXPECT_TRUE(t.finished());
             EXPECT_FALSE(t.Sync->IsMatchCompleted());
         }},
        {"on 5 and 5 kills fewer deaths lead, then the lower slot",
         [](ScoreTest& t)
         {
             t.match(0, 4);
             for (int s : {1, 2, 3})
                 t.Sync->score(s).kills = 5;
             t.Sync->score(1).deaths = 3;
             t.Sync->score(2).deaths = 2;
             t.Sync->score(3).deaths = 3;
             t.Sync->score(0).kills = -2;
             const WorldSynchronizer::MatchResult& r = t.Sync->GetMatchResult();
             ASSERT_EQ(+r.playerCount, 4);
             EXPECT_EQ(+r.players[0].slot, 2);
             EXPECT_EQ(+r.players[1].slot, 1);
             EXPECT_EQ(+r.players[2].slot, 3);
             EXPECT_EQ(+r.players[3].slot, 0);
             EXPECT_EQ(+r.localLine, 3);
             EXPECT_EQ(+r.teamCount, 0);
             EXPECT_STREQ(r.players[0].name, "P2");
         }},
        {"an average XP equal to rank-table entry 1 is game rank 2",
         [](ScoreTest& t)
         {
             t.match(0, 2);
             t.Sync->seat(0, &t.p(0), -1, "A", 200);
             t.Sync->seat(1, &t.p(1), -1, "B", 351);
             t.Sync->setXP(0, 50);
             t.Sync->setXP(1, -1); // no value yet, added as it is: (250 + 350) / 2
             EXPECT_EQ(t.Sync->GetGameRank(), 2);
             // One point less gives (249 + 350) / 2, below the 300 XP at which rank 2 starts.
             t.Sync->setXP(0, 49);
             EXPECT_EQ(t.Sync->GetGameRank(), 1);
             t.Sync->setXP(0, 50);
             t.Sync->seat(1, &t.p(1), -1, "B", 350);
             // Seating the slot set its match XP back to 0, so the -1 has to be set again.
             t.Sync->setXP(1, -1);
             EXPECT_EQ(t.Sync->GetGameRank(), 1) << "(250 + 349) / 2 is below entry 1";
             // Both players have no match XP after being seated, so the average is exactly 600000,
             // where rank 72 starts.
             t.Sync->seat(0, &t.p(0), -1, "A", 600000);
             t.Sync->seat(1, &t.p(1), -1, "B", 600000);
             EXPECT_EQ(t.Sync->GetGameRank(), 72);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh match. The framework has already called SetUp once and will call
        // TearDown after the last case, so this order keeps the calls paired.
        TearDown();
        SetUp();
        c.run(*this);
    }
}

TEST_F(ScoreTest, TeamLinesOrderThePlayers)
{
    match(2, 5);
    // The second team (odd slots) leads; in capture the flag flag returns come before kills.
    Sync->GetMatchBlock().teamScores[k_secondTeam] = 4;
    Sync->GetMatchBlock().teamScores[k_firstTeam] = 1;
    // Slot 3 has a flag return and goes ahead of slot 1 with its 9 kills. In the first team slot 4
    // leads with 2 kills, and slots 0 and 2 are level and follow by number.
    Sync->score(1).kills = 9;
    Sync->score(3).flagReturns = 1;
    Sync->score(4).kills = 2;
    const WorldSynchronizer::MatchResult& r = Sync->GetMatchResult();
    ASSERT_EQ(+r.teamCount, 2);
    EXPECT_EQ(+r.teams[0].teamId, k_secondTeam);
    EXPECT_EQ(+r.teams[0].playerCount, 2);
    EXPECT_EQ(+r.teams[1].playerCount, 3);
    const int order[] = {3, 1, 4, 0, 2};
    ASSERT_EQ(+r.playerCount, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(+r.players[i].slot, order[i]) << i;
        EXPECT_EQ(+r.players[i].teamLine, i < 2 ? 0 : 1) << i;
    }
    // In a team match the leader's score is the leading team's 4, not the 9 kills of the best
    // player.
    EXPECT_EQ(Sync->GetLeaderScore(), 4);
    // On equal scores the team with more players leads, then the lower id.
    Sync->GetMatchBlock().teamScores[k_firstTeam] = 4;
    // The team score was written directly into the match block, so the sorted result has to be
    // told. At 4 to 4 the first team leads with three players against two.
    Sync->MarkScoresChanged();
    EXPECT_EQ(+Sync->GetMatchResult().teams[0].teamId, k_firstTeam);
    EXPECT_TRUE(Sync->IsTie());
    // A player without a team gets no line.
    Sync->score(4).SetTeam(-1);
    EXPECT_EQ(+Sync->GetMatchResult().playerCount, 4);
}

TEST_F(ScoreTest, AFlagReturnScoresForItsTeamAndTheResultsScreenReadsTheResult)
{
    // The limit of 2 is on the team score: one return each by slots 1 and 3, both in the second
    // team, reaches it.
    match(2, 4, 2);
    Sync->IncFlagReturned(&p(1));
    Sync->IncFlagReturned(&p(3));
    EXPECT_EQ(+Sync->GetMatchBlock().scores[3].flagReturns, 1);
    EXPECT_EQ(Sync->GetTeamScore(k_secondTeam), 2);
    ASSERT_TRUE(finished());
    EXPECT_EQ(Sync->GetWinningTeam(), k_secondTeam);
    EXPECT_FALSE(Sync->IsLocalPlayerWinner());

    // The win award of a winner on another device changes nothing here: his points are what his
    // own device confirms. The local player's own award counts.
    Sync->setXP(1, -1);
    Sync->setXP(3, 30);
    Sync->PlayerEarnXP(&p(1), k_winXP);
    Sync->PlayerEarnXP(&p(3), k_winXP);
    Sync->PlayerEarnXP(&p(0), 20);
    EXPECT_EQ(Sync->GetXpDuringMatch(0), 20);
    int count = 0;
    const WorldSynchronizer::MatchPlayer* players = Sync->GetMatchResult(count);
    ASSERT_EQ(count, 4);
    // The winning team's players first (equal returns: the lower slot).
    EXPECT_EQ(players[0].networkId, 1);
    EXPECT_EQ(players[0].score, 1);
    EXPECT_EQ(players[0].matchXP, -1);
    EXPECT_EQ(players[1].matchXP, 30);
    EXPECT_TRUE(players[0].winner);
    EXPECT_EQ(players[1].networkId, 3);
    EXPECT_FALSE(players[2].winner);
    EXPECT_TRUE(players[2].local || players[3].local);

    // Lines named by the results screen find their players' slots; of two players of one name,
    // the second line takes the one the first does not show.
    Sync->seat(3, &p(3), k_secondTeam, "P1");
    players = Sync->GetMatchResult(count);
    Sync->SetStatsLineName(0, players[0].name);
    Sync->SetStatsLineName(1, players[1].name);
    // A line without a name belongs to no slot and reports -1.
    Sync->SetStatsLineName(2, nullptr);
    EXPECT_EQ(Sync->GetResultsLine(0).slot, 1);
    EXPECT_EQ(Sync->GetResultsLine(1).slot, 3);
    EXPECT_STREQ(Sync->GetResultsLine(1).text, "P1");
    EXPECT_EQ(Sync->GetResultsLine(2).slot, -1);
    // Nothing counts once the match has ended.
    Sync->IncFlagReturned(&p(1));
    EXPECT_EQ(Sync->GetTeamScore(k_secondTeam), 2);
}

TEST_F(ScoreTest, ResultsLinesAreBoundedTexts)
{
    // The first number is the line and the second the slot, and both also fill the integer
    // conversions in that order. The return value is the length of the stored text, 13 here.
    EXPECT_EQ(Sync->SetPlayerName("line %d slot %d", 2, 7), 13);
    EXPECT_STREQ(Sync->GetResultsLine(2).text, "line 2 slot 7");
    EXPECT_EQ(Sync->GetResultsLine(2).slot, 7);
    // Cut to 15 characters; conversions other than integers are printed as they are.
    EXPECT_EQ(Sync->SetPlayerName("%s%n %d%% and more text", 3, 1), 15);
    EXPECT_STREQ(Sync->GetResultsLine(3).text, "%s%n 3% and mor");
    EXPECT_EQ(Sync->SetPlayerName("x", 10, 1), -1);
    EXPECT_EQ(Sync->SetPlayerName("x", -1, 1), -1);
}

// Every text of the match is read through its string identifier, a constant of group 83 (the
// value, not the index, names the text).
TEST_F(ScoreTest, TextsAreReadThroughTheirStringIdentifiers)
{
    // Identifiers unlike their indices: table 1's texts.
    ConstantsWriter w;
    w.set(13, 0, 16);
    w.set(13, 1, 32);
    // An identifier holds the table in its upper half and the entry in its lower half: (1 << 16) |
    // 2 is the third text of table 1, "%s left".
    w.set(83, 419, (1 << 16) | 2);
    // The two team names are stored in the opposite order to their constants, so a lookup by
    // position would swap Red and Blue.
    w.set(83, 642, (1 << 16) | 1);
    w.set(83, 643, (1 << 16) | 0);
    const std::string constants = w.finish();
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
    std::string language =
        buildLanguageFile({{"mp", {{"a", "not a team"}}}, {"match", {{"b", "Blue"}, {"r", "Red"}, {"l", "%s left"}}}});
    BufferStream buffer(1, static_cast<int>(language.size()), language.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    StringMgr strings(0);
    strings.LoadTables(stream);

    match(WorldSynchronizer::MATCH_TEAM_DEATHMATCH, 2);
    EXPECT_STREQ(Sync->GetTeamName(0), "Red");
    EXPECT_STREQ(Sync->GetTeamName(1), "Blue");
    EXPECT_EQ(Sync->GetTeamName(2), nullptr);
    // A player that leaves (unspawning it is the character's own business).
    struct Leaver : Player
    {
        using Player::Player;
        void Unspawn(bool) override {}
    } leaver("P", k_secondTeam, &TheWorld);
    Sync->seat(1, &leaver, k_secondTeam);
    // Earlier HUD lines are dropped, so that the comparison sees only what the leaving player
    // causes.
    TheHud.Lines.clear();
    Sync->UnspawnNetworkObject(1);
    // The test HUD records the player's name and the raw identifier, 65538, not the finished
    // sentence.
    EXPECT_EQ(TheHud.Lines, std::vector<std::string>{"message P " + std::to_string((1 << 16) | 2)});

    // Loading replaces the constants for everyone, so the full set is put back for the teardown
    // and later tests.
    const std::string all = matchConstants();
    LoadConstants(all.data(), static_cast<int>(all.size()));
}

// Runs the score upload with an open online link and a leaderboard that records each request in
// place of a server's answer. A test sets the match totals, uploads, reports an ending and
// compares the next request.
class UploadTest : public ScoreTest
{
public:
    void SetUp() override
    {
        ScoreTest::SetUp();
        match(0, 2);
        Linked->open(true);
        Board = &onlineManager();
        settings().SetWorldId(WorldSynchronizer::MapIndexToWorldId(2));
    }
    // Sets the local player's totals for the match so far, not an increase; the upload works out
    // the difference itself.
    void play(int kills, int deaths, int headShots, int xp)
    {
        Sync->score(0).kills = static_cast<std::int16_t>(kills);
        Sync->score(0).deaths = static_cast<std::uint16_t>(deaths);
        Sync->score(0).headShots = static_cast<std::uint16_t>(headShots);
        Sync->setXP(0, xp);
    }
    std::string last() const { return Board->Requests.empty() ? "" : Board->Requests.back(); }
    // Builds the request expected from the leaderboard. mp is 1 when the upload also counts the
    // match and 0 when an accepted upload has already done so.
    std::string request(int mp, int kill, int death, int hs, int point) const
    {
        return "g|101|i|" + std::to_string(Board->GetQGI()) + "|u||l|0|sl|3|mp|" + std::to_string(mp) + "|kill|" +
               std::to_string(kill) + "|death|" + std::to_string(death) + "|hs|" + std::to_string(hs) + "|point|" +
               std::to_string(point);
    }
    RecordingLeaderboard* Board = nullptr;
};

TEST_F(UploadTest, AFailedUploadIsSentInFullWithTheNextOne)
{
    play(3, 1, 1, 200);
    EXPECT_TRUE(Sync->SendOnlineScore(true, true));
    EXPECT_EQ(last(), request(1, 3, 1, 1, 200));
    // One upload at a time.
    EXPECT_FALSE(Sync->SendOnlineScore(false, false));
    // Nothing was accepted, so the next request carries the full 5, 2, 1 and 350 and counts the
    // match again.
    Sync->ScoreUploadFailure();

    play(5, 2, 1, 350);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_EQ(last(), request(1, 5, 2, 1, 350));
    Sync->ScoreUploadSuccess();

    // The accepted totals are now the base: 6 - 5 kills, 4 - 2 deaths, 2 - 1 head shots and 400 -
    // 350 points.
    play(6, 4, 2, 400);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_EQ(last(), request(0, 1, 2, 1, 50));
    // The upload refused while another was under way left no request behind.
    EXPECT_EQ(Board->Requests.size(), 3u);
    EXPECT_EQ(Settings->m_mpWifiMatches, 0);
}

TEST_F(UploadTest, TheServersAnswersReachTheSynchroniser)
{
    MerlinManager::Singleton->m_errorsMuted = false;
    // The totals are those of the test above, but here the outcome arrives as reply text fed to
    // the leaderboard, so it has to find its own way to the synchroniser.
    play(3, 1, 1, 200);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    // The score request failed: the next upload sends it all again.
    kestrel_test::Feed(*Board, "f|21|r|e|9|");
    play(5, 2, 1, 350);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_EQ(last(), request(1, 5, 2, 1, 350));
    // Accepted (answer 601): the next upload sends what came since.
    kestrel_test::Feed(*Board, "g|101|r|s|");
    play(6, 4, 2, 400);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_EQ(last(), request(0, 1, 2, 1, 50));
}

// However the score request ends without success, the match may upload again: the next upload
// carries the whole match once more. A next match unblocks an upload that never ended.
TEST_F(UploadTest, EveryEndingOfTheRequestAllowsTheNextUpload)
{
    const struct
    {
        const char* ending;
        std::function<void(UploadTest&)> end;
        // The next match stops waiting; the request itself may still be answered (and ignored).
        bool requestEnded = true;
    } endings[] = {
        {"failure 21", [](UploadTest& t) { kestrel_test::Feed(*t.Board, "f|21|r|e|9|"); }},
        {"a failure under the score's own id", [](UploadTest& t) { kestrel_test::Feed(*t.Board, "g|101|r|e|5|"); }},
        {"an unreadable reply", [](UploadTest& t) { kestrel_test::Feed(*t.Board, "garbage"); }},
        {"a reply of another kind", [](UploadTest& t) { kestrel_test::Feed(*t.Board, "g|112|r|s|n|"); }},
        // A failed or timed-out transfer is cancelled by the component before it reports.
        {"a failed transfer", [](UploadTest& t) { t.Board->Cancel(); }},
        {"a ranking request taking the component", [](UploadTest& t) { t.Board->customSendRankGet(0, 10); }},
        {"the next match", [](UploadTest& t) { t.Sync->StartNextMatch(); }, false},
    };
    for (const auto& e : endings)
    {
        SCOPED_TRACE(e.ending);
        TearDown();
        SetUp();
        MerlinManager::Singleton->m_errorsMuted = false;
        play(3, 1, 1, 200);
        ASSERT_TRUE(Sync->SendOnlineScore(false, false));
        // Shows that the first upload still blocks, so that the success further down is due to the
        // ending under test.
        EXPECT_FALSE(Sync->SendOnlineScore(false, false));
        e.end(*this);
        EXPECT_EQ(Board->IsScorePending(), !e.requestEnded);
        play(4, 1, 1, 250);
        EXPECT_TRUE(Sync->SendOnlineScore(false, false));
        // The full totals are expected: a difference would be 1 kill and 50 points with mp 0.
        EXPECT_EQ(last(), request(1, 4, 1, 1, 250));
    }
}

// The acceptance of an upload given up at a next match says nothing of the new match: its first
// upload still counts it. Nothing went wrong, and nothing is printed.
TEST_F(UploadTest, AnAcceptanceFromAnEarlierMatchIsNotTakenForThisOne)
{
    MerlinManager::Singleton->m_errorsMuted = false;
    play(3, 1, 1, 200);
    ASSERT_TRUE(Sync->SendOnlineScore(false, false));
    // Gives up the upload in progress, so the acceptance below arrives too late.
    Sync->StartNextMatch();
    testing::internal::CaptureStdout();
    Sync->ScoreUploadSuccess();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // These totals are below those of the earlier match. Had the late acceptance been taken as the
    // base, the request would carry -1 kills and -110 points.
    play(2, 0, 0, 90);
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_EQ(last(), request(1, 2, 0, 0, 90));
}

TEST_F(UploadTest, OnlineMatchesUnlockTheirTrophies)
{
    const struct
    {
        int recorded;
        std::vector<int> trophies;
    } cases[] = {{3, {}}, {4, {26}}, {49, {26, 27}}, {99, {25, 26, 27}}, {499, {25, 26, 27, 28}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.recorded);
        TearDown();
        SetUp();
        Board->GetOwnEntry().stats[BrimfallLeaderboard::STAT_MATCHES] = c.recorded;
        EXPECT_TRUE(Sync->SendOnlineScore(false, false));
        EXPECT_EQ(unlockedTrophies(), c.trophies);
    }
    // Only the first upload of a match counts the match.
    Sync->ScoreUploadSuccess();
    // Reloaded so that the list shows just what the second upload unlocks. 499 matches are still
    // recorded, so counting this match again would bring the trophies back.
    Settings->LoadTrophiesData();
    EXPECT_TRUE(Sync->SendOnlineScore(false, false));
    EXPECT_TRUE(unlockedTrophies().empty());
}

TEST_F(UploadTest, NothingIsSentWhereNoUploadBelongs)
{
    const struct
    {
        const char* name;
        std::function<void(UploadTest&)> set;
    } cases[] = {
        {"no link", [](UploadTest& t) { t.Linked->close(); }},
        {"a local link", [](UploadTest& t) { t.Linked->open(false); }},
        {"joined after the end", [](UploadTest& t) { t.Sync->setJoined(WorldSynchronizer::JOINED_AFTER_END); }},
        {"a host alone",
         [](UploadTest& t)
         {
             // Both are needed: the device hosts and is still waiting for other players.
             t.Linked->GetComms()->m_isHost = true;
             t.Sync->setWaiting(true);
         }},
        {"no leaderboard",
         [](UploadTest& t)
         {
             // A manager whose components are not made yet has none.
             delete MerlinManager::Singleton;
             new RecordingOnlineManager();
             // The old leaderboard went with its manager, so the pointer is cleared and the check
             // on its requests is skipped.
             t.Board = nullptr;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.set(*this);
        play(1, 1, 1, 1);
        EXPECT_FALSE(Sync->SendOnlineScore(false, false));
        if (Board)
        {
            EXPECT_TRUE(Board->Requests.empty());
        }
    }
    // A local match counts once as a Wi-Fi match, however often it uploads.
    TearDown();
    SetUp();
    Linked->open(false);
    // The results are ignored because nothing is sent over a local link; what matters is that the
    // first call counts the match and the second does not.
    Sync->SendOnlineScore(false, false);
    Sync->SendOnlineScore(false, false);
    EXPECT_EQ(Settings->m_mpWifiMatches, 1);
}

TEST_F(ScoreTest, FreeForAllBarsShowTheLocalPlayerAndTheOtherLeader)
{
    // The HUD borrows these two local bars. It belongs to the fixture and outlives them, so the
    // pointers are cleared at the end of the test.
    ProgressBar top(nullptr, nullptr, nullptr);
    ProgressBar bottom(nullptr, nullptr, nullptr);
    TheHud.m_progressBars[Hud::k_topBar] = &top;
    TheHud.m_progressBars[Hud::k_bottomBar] = &bottom;
    match(0, 3, 0, 5);
    Sync->score(0).kills = 2;
    Sync->score(1).kills = 4;
    Sync->score(2).kills = 1;
    Sync->UpdateScore();
    // The local player is second: the leader on top.
    EXPECT_EQ(top.value, 4u);
    EXPECT_EQ(bottom.value, 2u);
    // The HUD is told to switch when the local player's place between the two bars changes, not on
    // each update, so the repeated call adds nothing.
    EXPECT_EQ(TheHud.count("switch"), 1);
    Sync->UpdateScore();
    EXPECT_EQ(TheHud.count("switch"), 1);

    // With 5 kills against 4 the local player takes the lead and moves to the top bar, which is
    // the second switch.
    Sync->score(0).kills = 5;
    Sync->UpdateScore();
    EXPECT_EQ(top.value, 5u);
    EXPECT_EQ(bottom.value, 4u);
    EXPECT_EQ(TheHud.count("switch"), 2);

    // Sudden death shows 0 and 0, the local player on top.
    Sync->score(1).kills = 5;
    // At 5 to 5 with no time left sudden death begins. The local player is already on top, so no
    // switch is added.
    Sync->GetMatchBlock().timeRemaining = 0;
    Sync->UpdateScore();
    EXPECT_EQ(top.value, 0u);
    EXPECT_EQ(bottom.value, 0u);
    EXPECT_EQ(TheHud.count("switch"), 2);
    TheHud.m_progressBars[Hud::k_topBar] = nullptr;
    TheHud.m_progressBars[Hud::k_bottomBar] = nullptr;
}

TEST_F(ScoreTest, AResultsPlayerIsAFriendWhateverTheCaseOfTheStoredName)
{
    match(1, 4);
    // "ana" differs from the stored "Ana" only in case and is a friend. "BOB" is merely the start
    // of "bobby" and must not match.
    Sync->seat(1, &p(1), k_secondTeam, "ana");
    Sync->seat(2, &p(2), k_firstTeam, "BOB");
    // Called for its effect: the friends list is then reached through the manager's singleton.
    onlineManager();
    KestrelUserFriend* friends = MerlinManager::Singleton->GetFriends();
    ASSERT_NE(friends, nullptr);
    FriendRecord ana, bob;
    ana.name = "Ana";
    bob.name = "bobby";
    kestrel_test::Feed(*friends, ServiceSuccess(61, FriendListPayload({ana, bob})));
    ASSERT_EQ(friends->GetFriendsCount(), 2);
    int count = 0;
    const WorldSynchronizer::MatchPlayer* players = Sync->GetMatchResult(count);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(players[i].isFriend, std::string(players[i].name) == "ana") << players[i].name;
}

} // namespace
} // namespace test
} // namespace tarn
