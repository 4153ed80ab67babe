// The match rules: kills and objectives, the end of a match (decided by the host), the sorted
// result, the HUD's score bars, the game rank announced to searching clients, the XP
// confirmations after a match and the upload of the local player's score; and the match's
// statistics manager, which the synchroniser owns.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "engine/core/os.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/multiplayer/NetworkCst.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/multiplayer/WorldSynchronizerWire.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "src/libs/Kestrel/src/Online/Buddy/KestrelUserFriend.h"

namespace
{

// Kills below 0 are shown, compared and ranked as 0.
int shownKills(const WorldSynchronizer::ScoreRecord& score) { return score.kills < 0 ? 0 : score.kills; }

// Sums are made in int and cut to the 16 bits a record holds: 32768 becomes 32767 instead of
// wrapping to −32768.
std::int16_t clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// A 16-bit or 8-bit counter one up, stopping at its largest value rather than wrapping to 0.
// Taken and given by value: the records are packed as they travel.
template <class T> T incremented(T counter)
{
    // An 8-bit counter at 254 goes to 255 and then stays there. The cast is needed because counter
    // + 1 is an int.
    return counter < std::numeric_limits<T>::max() ? static_cast<T>(counter + 1) : counter;
}

// The team index (0 or 1) of a team value; −1 for any other.
int teamIndex(int team) { return team == 0 || team == 1 ? team : -1; }

// A team's score changes by `points`. A team the match keeps no score for (constants that name
// other teams than 0 and 1) loses the points, and says so: its players would score for nobody.
void addTeamPoints(WorldSynchronizer::MatchBlock& match, int team, int points)
{
    const int index = teamIndex(team);
    if (index < 0)
    {
        appLog("WorldSynchronizer: team %d has no team score; %+d for it dropped\n", team, points);
        return;
    }
    // Points may be negative, and a team's score is not held at 0 the way a player's kills are in
    // CountKill.
    match.teamScores[index] = clamp16(match.teamScores[index] + points);
}

} // namespace

// ---- kills and objectives

void WorldSynchronizer::CountKill(GameObject* killer, GameObject* victim, bool headShot)
{
    // Kills after the end must not alter a result already decided, so the state is tested before
    // anything is touched.
    if (m_match.endState != END_RUNNING)
        return;
    const int k = GetNetworkId(killer);
    const int v = GetNetworkId(victim);
    bool counted = false;
    // A kill without a player on both sides scores nothing. The call still goes on to the
    // end-of-match check and, for two characters, the message.
    if (k >= 0 && v >= 0)
    {
        ScoreRecord& killerScore = m_match.scores[k];
        int score = 1;
        // Killing oneself or a teammate costs a point and earns no headshot.
        if (k == v || (IsTeamMode() && killerScore.GetTeam() == m_match.scores[v].GetTeam()))
            score = -1;
        else if (headShot)
            killerScore.headShots = incremented<std::uint16_t>(killerScore.headShots);
        const int kills = killerScore.kills + score;
        // A killer at 0 who hits a teammate stays at 0 and the team loses nothing; one at 3 drops
        // to 2 and, in team deathmatch, the team loses a point as well.
        if (kills < 0)
            killerScore.kills = 0;
        else
        {
            killerScore.kills = clamp16(kills);
            if (MatchType() == MATCH_TEAM_DEATHMATCH)
                addTeamPoints(m_match, killerScore.GetTeam(), score);
        }
        // For a suicide the victim is the killer.
        m_match.scores[v].deaths = incremented<std::uint16_t>(m_match.scores[v].deaths);
        counted = true;
    }
    // This must precede IsMatchFinished, which reads the leader's score through the cached result
    // and would otherwise judge the match without this kill.
    m_scoresChanged = true;
    IsMatchFinished();
    // The message needs two characters. The IsCharacter tests are what permit the casts from
    // GameObject.
    if (killer && victim && killer->IsCharacter() && victim->IsCharacter())
        if (Hud* hud = GetHud())
        {
            hud->StartKillMessage(static_cast<Character*>(killer), static_cast<Character*>(victim));
            hud->RefreshMultiplayerInGameStats();
        }
    if (m_ownSlot >= 0 && counted)
        UpdateScore();
}

void WorldSynchronizer::DefuseBombCompleted()
{
    if (m_match.endState != END_RUNNING)
        return;
    // The point goes to the first team. Since a single point decides this mode, the
    // IsMatchFinished call below ends the match when made on the host.
    addTeamPoints(m_match, GetConstant(66, 1), 1);
    m_scoresChanged = true;
    if (Hud* hud = GetHud())
        hud->RefreshMultiplayerInGameStats();
    IsMatchFinished();
}

void WorldSynchronizer::DefuseBombFailed()
{
    if (m_match.endState != END_RUNNING)
        return;
    // The counterpart of DefuseBombCompleted: here the second team gets the deciding point.
    addTeamPoints(m_match, GetConstant(66, 2), 1);
    m_scoresChanged = true;
    if (Hud* hud = GetHud())
        hud->RefreshMultiplayerInGameStats();
    IsMatchFinished();
}

void WorldSynchronizer::IncFlagReturned(Character* character)
{
    if (m_match.endState != END_RUNNING)
        return;
    const int slot = GetNetworkId(character);
    if (slot < 0)
        return;
    // The return counts twice: on the player's record, where it ranks players in capture the flag,
    // and as a point for the team.
    m_match.scores[slot].flagReturns = incremented<std::uint8_t>(m_match.scores[slot].flagReturns);
    addTeamPoints(m_match, character->GetTeam(), 1);
    m_scoresChanged = true;
    if (Hud* hud = GetHud())
        hud->RefreshMultiplayerInGameStats();
    IsMatchFinished();
}

// ---- the end of a match

bool WorldSynchronizer::IsMatchFinished()
{
    // Besides answering, this ends the match, so it has to be called after each score or clock
    // change. Machines other than the host just report the state they hold and do not decide
    // anything themselves.
    if (m_match.endState != END_RUNNING || !IsMatchHost())
        return m_match.endState != END_RUNNING;
    bool finished = false;
    // At 0:00 a tie goes on (sudden death) until the lead changes.
    if (TimeLimitMs() > 0 && m_match.timeRemaining == 0 && !IsTie())
        finished = true;
    const MultiplayerMatchSettings* settings = Settings();
    // A limit of 0 means none; without settings the match is played as if it had no limit.
    const int scoreLimit = settings ? settings->GetScoreLimit() : 0;
    if (scoreLimit > 0 && GetLeaderScore() >= scoreLimit)
        finished = true;
    // One bomb decides the match.
    if (MatchType() == MATCH_DEFUSE_THE_BOMB && GetLeaderScore() > 0)
        finished = true;
    if (finished)
    {
        // The state leaves END_RUNNING here, which makes the counting methods above return early
        // from now on.
        m_match.endState = END_FINISHED;
        for (ScoreRecord& score : m_match.scores)
            if (score.kills < 0)
                score.kills = 0;
        // The kills just raised to 0 are part of the cached result, so it must be rebuilt.
        m_scoresChanged = true;
    }
    return m_match.endState != END_RUNNING;
}

// True for a match that ran to its end, but not for one cut short by FinishMatch, although
// IsMatchFinished is true for both.
bool WorldSynchronizer::IsMatchCompleted() const { return m_match.endState == END_FINISHED; }

void WorldSynchronizer::FinishMatch()
{
    // Stops the match without looking at host, clock or scores, and replaces an earlier
    // END_FINISHED as well.
    m_match.endState = END_STOPPED;
    for (ScoreRecord& score : m_match.scores)
        if (score.kills < 0)
            score.kills = 0;
    m_scoresChanged = true;
    if (Gameplay* gameplay = Gameplay::s_instance)
        gameplay->StartTestingMultiplayerMatchFinish();
}

int WorldSynchronizer::GetTimeRemaining() const { return m_match.timeRemaining; }

bool WorldSynchronizer::WasMatchAlreadyFinishedAfterJoining() const { return m_joinedState == JOINED_AFTER_END; }

int WorldSynchronizer::GetLeaderScore()
{
    const MatchResult& result = GetMatchResult();
    if (IsTeamMode())
        return result.teamCount > 0 ? result.teams[0].score : 0;
    return result.playerCount > 0 ? shownKills(result.players[0].score) : 0;
}

// A tie needs two sides: a player alone has none, so the match then ends at 0:00 instead of going
// on.
bool WorldSynchronizer::IsTie()
{
    const MatchResult& result = GetMatchResult();
    if (IsTeamMode())
        return result.teamCount == 2 && result.teams[0].score == result.teams[1].score;
    return result.playerCount >= 2 && shownKills(result.players[0].score) == shownKills(result.players[1].score);
}

bool WorldSynchronizer::IsSuddenDeath()
{
    // The bomb mode is left out, as is a match without a time limit, whose clock at 0 means
    // nothing.
    return MatchType() != MATCH_DEFUSE_THE_BOMB && TimeLimitMs() > 0 && m_match.timeRemaining == 0 && IsTie();
}

bool WorldSynchronizer::IsWinner(const GameObject* character)
{
    // There is no winner while the match runs, and none is reported to a player who joined after
    // it ended.
    if (m_match.endState == END_RUNNING || m_joinedState == JOINED_AFTER_END)
        return false;
    const int slot = GetNetworkId(character);
    if (slot < 0)
        return false;
    const MatchResult& result = GetMatchResult();
    // With level team scores the first line is decided by player count and then by the lower id,
    // so one team is still named. Outside the team modes a player alone does not win.
    if (IsTeamMode())
        return result.teamCount >= 2 && m_match.scores[slot].GetTeam() == result.teams[0].teamId;
    // Tied leaders all win.
    return result.playerCount >= 2 && shownKills(m_match.scores[slot]) == shownKills(result.players[0].score);
}

// ---- the match result

bool WorldSynchronizer::CompareMatchResultPlayerEntries(const MatchResult& result, int matchType,
                                                        const MatchResult::PlayerEntry& a,
                                                        const MatchResult::PlayerEntry& b)
{
    (void)result;
    // Teams stay together as blocks in the team modes, so a strong player of the losing team is
    // still listed below the winning team.
    if (matchType >= MATCH_TEAM_DEATHMATCH && matchType <= MATCH_DEFUSE_THE_BOMB && a.teamLine != b.teamLine)
        return a.teamLine < b.teamLine;
    if (matchType == MATCH_CAPTURE_THE_FLAG && a.score.flagReturns != b.score.flagReturns)
        return a.score.flagReturns > b.score.flagReturns;
    if (shownKills(a.score) != shownKills(b.score))
        return shownKills(a.score) > shownKills(b.score);
    // With equal kills, fewer deaths rank higher: 5 kills and 2 deaths come before 5 kills and 3
    // deaths.
    if (a.score.deaths != b.score.deaths)
        return a.score.deaths < b.score.deaths;
    // Slots are unique, so no two entries compare equal. The order is therefore the same wherever
    // the same scores are sorted.
    return a.slot < b.slot;
}

// Score comes first, then the larger team, then the lower id. At 3 to 3, a team of two is placed
// before a team of one.
bool WorldSynchronizer::CompareMatchResultTeamEntries(const MatchResult::TeamEntry& a, const MatchResult::TeamEntry& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.playerCount != b.playerCount)
        return a.playerCount > b.playerCount;
    return a.teamId < b.teamId;
}

const WorldSynchronizer::MatchResult& WorldSynchronizer::GetMatchResult()
{
    // The result is built when first asked for after a change. Code that alters scores, teams or
    // the roster must set m_scoresChanged, or readers keep getting the old table. The returned
    // reference is to the one cached object, whose contents change at the next rebuild.
    if (!m_scoresChanged)
        return m_result;
    m_scoresChanged = false;
    MatchResult& result = m_result;
    result = MatchResult();
    const bool teams = IsTeamMode();
    const int matchType = MatchType();
    if (teams)
    {
        result.teamCount = 2;
        // Until the swap below, a team's line equals its id, which lets the player loop count
        // members by team index.
        for (int t = 0; t < 2; ++t)
            result.teams[t] = MatchResult::TeamEntry{static_cast<std::uint8_t>(t), 0, m_match.teamScores[t]};
    }
    const int players = std::min(m_playerCount, static_cast<int>(k_maxPlayers));
    for (int slot = 0; slot < players; ++slot)
    {
        const ScoreRecord& score = m_match.scores[slot];
        // Neither an empty slot nor a record not taking part gets a line, so line numbers and
        // slots differ; an entry's slot leads back to its player.
        if (!m_slots[slot].character || !score.IsTakingPart())
            continue;
        MatchResult::PlayerEntry& entry = result.players[result.playerCount];
        std::memcpy(entry.name, m_slots[slot].info.name, k_playerNameSize);
        // The name is copied as raw bytes, so the terminator is set by hand in case it fills the
        // whole field.
        entry.name[k_playerNameSize - 1] = '\0';
        entry.score = score;
        entry.slot = static_cast<std::int8_t>(slot);
        entry.teamLine = -1;
        if (teams)
        {
            const int team = teamIndex(score.GetTeam());
            // The entry was filled in already, but playerCount has not moved, so the next player
            // overwrites it and this one is left out.
            if (team < 0)
                continue;
            // Team lines are still in team order here; the sort below moves them.
            entry.teamLine = static_cast<std::int8_t>(team);
            ++result.teams[team].playerCount;
        }
        ++result.playerCount;
    }
    if (teams)
    {
        // The better-placed team comes first, and its players' lines follow it.
        const bool swap = CompareMatchResultTeamEntries(result.teams[1], result.teams[0]);
        if (swap)
        {
            std::swap(result.teams[0], result.teams[1]);
            // Players' lines turn with the teams, 0 to 1 and 1 to 0. This must happen before the
            // sort, which groups players by these lines.
            for (int i = 0; i < result.playerCount; ++i)
                result.players[i].teamLine = static_cast<std::int8_t>(1 - result.players[i].teamLine);
        }
    }
    std::sort(result.players, result.players + result.playerCount,
              [&](const MatchResult::PlayerEntry& a, const MatchResult::PlayerEntry& b)
              { return CompareMatchResultPlayerEntries(result, matchType, a, b); });
    // Stays −1 when the local player has no line, which UpdateScore tests before indexing with it.
    result.localLine = -1;
    for (int i = 0; i < result.playerCount; ++i)
        if (result.players[i].slot == m_ownSlot)
            result.localLine = static_cast<std::int8_t>(i);
    return result;
}

// ---- the HUD's score bars

namespace
{

void showOnBar(ProgressBar* bar, int value, const char* name)
{
    if (!bar)
        return;
    // The bar takes an unsigned value, so a negative score is shown as 0; cast directly, −1 would
    // turn into 4294967295.
    bar->SetValue(static_cast<unsigned>(value < 0 ? 0 : value));
    if (name)
        bar->SetText(name);
}

} // namespace

// Team modes show both team scores in fixed places. Otherwise the bars show the local player
// against one rival, with the better placed of the two on top. The bomb mode leaves the bars as
// they are.
void WorldSynchronizer::UpdateScore()
{
    Hud* hud = GetHud();
    if (!hud)
        return;
    ProgressBar* top = hud->m_progressBars[Hud::k_topBar];
    ProgressBar* bottom = hud->m_progressBars[Hud::k_bottomBar];
    const int matchType = MatchType();
    if (matchType == MATCH_DEFUSE_THE_BOMB)
        return;
    if (matchType == MATCH_TEAM_DEATHMATCH || matchType == MATCH_CAPTURE_THE_FLAG)
    {
        // The constants name the teams and teamIndex turns them into array positions; a team
        // without a score is shown as 0.
        const int first = teamIndex(GetConstant(66, 1));
        const int second = teamIndex(GetConstant(66, 2));
        showOnBar(top, first >= 0 ? m_match.teamScores[first] : 0, nullptr);
        showOnBar(bottom, second >= 0 ? m_match.teamScores[second] : 0, nullptr);
        return;
    }

    const MatchResult& result = GetMatchResult();
    if (result.localLine < 0)
        return;
    const MatchResult::PlayerEntry& local = result.players[result.localLine];
    const int otherLine = result.playerCount < 2 ? -1 : (result.localLine == 0 ? 1 : 0);
    char localName[Hud::k_scoreBarNameSize];
    char otherName[Hud::k_scoreBarNameSize];
    Hud::ScoreBarName(localName, local.name);
    Hud::ScoreBarName(otherName, otherLine >= 0 ? result.players[otherLine].name : "");
    int localValue = shownKills(local.score);
    int otherValue = otherLine >= 0 ? shownKills(result.players[otherLine].score) : 0;
    bool localOnTop = result.localLine == 0;
    if (IsSuddenDeath())
    {
        // In sudden death the tied scores are hidden behind two zeros, and the local player is put
        // on top whatever the line.
        localValue = 0;
        otherValue = 0;
        localOnTop = true;
    }
    if (localOnTop)
    {
        showOnBar(top, localValue, localName);
        showOnBar(bottom, otherValue, otherName);
    }
    else
    {
        showOnBar(top, otherValue, otherName);
        showOnBar(bottom, localValue, localName);
    }
    // The HUD is told to switch on a change of place and not at each refresh, so m_localOnTopBar
    // must keep what was last shown.
    if (localOnTop != m_localOnTopBar)
    {
        m_localOnTopBar = localOnTop;
        hud->SwitchTopBarPosition();
    }
}

// ---- the game rank

int WorldSynchronizer::GetGameRank() const
{
    // Summed in 64 bits, as a few large XP totals together can exceed 32.
    std::int64_t sum = 0;
    int players = 0;
    for (int slot = 0; slot < k_maxPlayers; ++slot)
    {
        if (!m_slots[slot].character)
            continue;
        ++players;
        // A remote player's −1 (no confirmed value yet) is added as it is: it moves the average
        // by less than one XP.
        sum += m_slots[slot].info.totalXP;
        sum += m_xpDuringMatch[slot];
    }
    // With no players the average is 0 rather than a division by zero.
    const std::int64_t average = players > 0 ? sum / players : 0;
    const Comms* link = Link();
    // Ranks have separate thresholds online and on Wi-Fi; without a link the Wi-Fi table is used.
    const std::int32_t* table = link && link->GetConnectionType() == NetworkCst::CONNECTION_ONLINE
                                    ? RanksMP::xpForRankOnline
                                    : RanksMP::xpForRankWifi;
    // The rank is the first one whose threshold lies above the average, which relies on the table
    // rising. With 100, 300 and 600 at places 1 to 3, an average of 150 gives 2 and one of exactly
    // 300 gives 3. Past the last threshold the answer is k_rankCount.
    if (average < table[1])
        return 1;
    for (int r = 2; r < RanksMP::k_rankCount; ++r)
        if (table[r] > average)
            return r;
    return RanksMP::k_rankCount;
}

// ---- results lines

int WorldSynchronizer::SetPlayerName(const char* format, int line, int slot)
{
    // Returns the length written, or −1 for a bad line or a missing format, in which case no line
    // is changed.
    if (line < 0 || line >= k_maxPlayers || !format)
        return -1;
    // The format is applied to two integers only: anything else in it is printed as it is.
    ResultsLine& target = m_resultsLines[line];
    char* out = target.text;
    // One byte is kept back for the terminator; a longer text is cut off.
    const int room = k_playerNameSize - 1;
    int length = 0;
    const int values[2] = {line, slot};
    int used = 0;
    auto put = [&](const char* text)
    {
        for (; *text && length < room; ++text)
            out[length++] = *text;
    };
    for (const char* p = format; *p && length < room; ++p)
    {
        if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i') && used < 2)
        {
            char number[16];
            std::snprintf(number, sizeof number, "%d", values[used++]);
            put(number);
            // Steps over the conversion letter; the loop's own step then passes the percent sign's
            // place.
            ++p;
        }
        else if (p[0] == '%' && p[1] == '%')
        {
            out[length++] = '%';
            ++p;
        }
        else
            out[length++] = *p;
    }
    out[length] = '\0';
    target.slot = slot;
    return length;
}

// ---- the online score upload

bool WorldSynchronizer::SendOnlineScore(bool finished, bool won)
{
    (void)finished;
    (void)won;
    Comms* link = Link();
    GameSettings* settings = GameSettings::GetInstance();
    // Returns true when a score was handed to the leaderboard. The Wi-Fi count and the saving of
    // the settings are done before the tests, so they happen even when nothing is uploaded.
    const bool online = link && link->GetConnectionType() == NetworkCst::CONNECTION_ONLINE;
    // Level-ups and new kill signatures upload too: a Wi-Fi match is counted once.
    if (link && !online && !m_wifiMatchCounted)
    {
        settings->AddMPWifiMatches(1);
        m_wifiMatchCounted = true;
    }
    settings->SaveSettings();

    MerlinManager* manager = MerlinManager::Singleton;
    BrimfallLeaderboard* board = manager ? manager->GetBrimfallLeaderboard() : nullptr;
    // One upload runs at a time: m_uploadAllowed stays false from here until the answer arrives or
    // the next match starts. Late joiners and a host alone send nothing.
    if (!link || !m_uploadAllowed || !board || !online || m_joinedState == JOINED_AFTER_END || IsHostAlone())
        return false;
    if (m_ownSlot < 0 || m_ownSlot >= k_maxPlayers)
        return false;

    // Both flags change before the entry goes out, so that an answer arriving during the call
    // would find the upload in flight.
    m_uploadAllowed = false;
    m_uploadInFlight = true;
    const ScoreRecord& own = m_match.scores[m_ownSlot];
    BrimfallLeaderboard::Entry entry;
    // A match may be uploaded in several parts, and just the first part counts it as played.
    entry.stats[BrimfallLeaderboard::STAT_MATCHES] = m_firstUpload ? 1 : 0;
    // The leaderboard gets what was added since the last confirmed upload: with 7 kills now and 5
    // in the baseline, 2 are sent.
    entry.stats[BrimfallLeaderboard::STAT_KILLS] = own.kills - m_uploadBaseline.kills;
    entry.stats[BrimfallLeaderboard::STAT_DEATHS] = own.deaths - m_uploadBaseline.deaths;
    entry.stats[BrimfallLeaderboard::STAT_HEADSHOTS] = own.headShots - m_uploadBaseline.headShots;
    entry.stats[BrimfallLeaderboard::STAT_POINTS] =
        static_cast<int>(static_cast<std::int64_t>(m_xpDuringMatch[m_ownSlot]) - m_uploadBaselineXP);

    if (m_firstUpload)
    {
        // The board's own entry does not include the match being sent, hence the 1 added: 49
        // stored makes this the 50th.
        const std::int64_t matches =
            static_cast<std::int64_t>(board->GetOwnEntry().stats[BrimfallLeaderboard::STAT_MATCHES]) + 1;
        static const struct
        {
            int matches;
            int trophy;
        } k_matchTrophies[] = {{5, 26}, {50, 27}, {100, 25}, {500, 28}};
        // The loop does not stop at the first hit. At 50 matches the thresholds 5 and 50 both
        // pass, so a trophy missed earlier is still unlocked.
        for (const auto& t : k_matchTrophies)
            if (matches >= t.matches)
                settings->UnlockTrophy(GetConstant(68, t.trophy));
    }

    const MultiplayerMatchSettings* match = Settings();
    const int mapIndex = match ? WorldIdToMapIndex(match->GetWorldId()) : -1;
    // Map indexes are shifted up by one, which leaves 0 for a match without settings.
    board->customSendScore(mapIndex + 1, entry);
    return true;
}

void WorldSynchronizer::ScoreUploadSuccess()
{
    // The answer to an upload of a match that has since been left behind: this match's scores
    // were not in it.
    if (!m_uploadInFlight)
        return;
    m_uploadInFlight = false;
    if (m_ownSlot >= 0 && m_ownSlot < k_maxPlayers)
    {
        // What is confirmed becomes the new baseline, and the next upload is measured from it.
        m_uploadBaseline = m_match.scores[m_ownSlot];
        m_uploadBaselineXP = m_xpDuringMatch[m_ownSlot];
    }
    // Cleared on success alone, so a match whose first upload failed is still counted by the
    // retry.
    m_firstUpload = false;
    m_uploadAllowed = true;
}

void WorldSynchronizer::ScoreUploadFailure()
{
    // Baseline and m_firstUpload stay as they were: the next attempt sends the same amounts again,
    // plus what has been scored since.
    m_uploadInFlight = false;
    m_uploadAllowed = true;
}

// ---- the statistics manager

void WorldSynchronizer::StatsInit()
{
    // The manager is created once and reused; later matches just initialise it again. It is owned
    // here and freed by StatsDelete.
    if (!m_statsManager)
        m_statsManager = new MultiplayerStatsManager();
    m_statsManager->Init();
    // A new match may be added to the Wi-Fi count again by SendOnlineScore.
    m_wifiMatchCounted = false;
}

void WorldSynchronizer::StatsPlayerConnected(Character* character)
{
    // Before the first StatsInit there is no manager, and players coming or going are then not
    // recorded.
    if (m_statsManager && character)
        m_statsManager->PlayerConnected(character);
}

void WorldSynchronizer::StatsPlayerDisconnected(Character* character)
{
    if (m_statsManager && character)
        m_statsManager->PlayerDisconnected(character);
}

void WorldSynchronizer::StatsMatchFinishedOnClient()
{
    // Someone who joined after the end took no part, so nothing is recorded for them.
    if (!m_statsManager || m_joinedState == JOINED_AFTER_END)
        return;
    Character* own = GetNetworkGameObject(m_ownSlot);
    if (own && IsWinner(own))
        m_statsManager->IncEndMatch(own);
    if (MatchType() == MATCH_DEFUSE_THE_BOMB)
        m_statsManager->DefuseBombCompleted();
}

void WorldSynchronizer::StatsDelete()
{
    delete m_statsManager;
    // The null pointer makes later statistics calls do nothing, turns HasMatchStatistics false and
    // lets StatsInit create a new manager.
    m_statsManager = nullptr;
}

// ---- score confirmations

void WorldSynchronizer::SendConfirmScore(int slot)
{
    const MultiplayerMatchSettings* settings = Settings();
    // For a slot out of range the message still goes out, with −1 for both slot and XP, and the XP
    // array is not read.
    const bool player = slot >= 0 && slot < k_maxPlayers;
    wire::Writer w(s_messageBuffer, k_messageBufferSize);
    w.u8(MSG_CONFIRM_SCORE);
    // The settings counter tells the receiver which match the XP belongs to. The reader must take
    // the fields in this same order: counter, slot, XP.
    w.i32(settings ? GetSettingsCounter(*settings) : -1);
    w.i32(player ? slot : -1);
    w.i32(player ? m_xpDuringMatch[slot] : -1);
    // The server tells all slots, while a client sends to link slot 0.
    Send(w.size, IsServer() ? k_allSlots : 0, true);
}

void WorldSynchronizer::SendConfirmScore() { SendConfirmScore(m_ownSlot); }

// ---- what the gameplay state and the results screen read

bool WorldSynchronizer::HasMatchStatistics() const { return m_statsManager != nullptr; }

int WorldSynchronizer::GetWinningTeam() const
{
    // No team is named while the match runs or outside the team modes.
    if (m_match.endState == END_RUNNING || !IsTeamMode())
        return -1;
    // The result is a cache of the scores: reading it changes nothing a caller sees.
    const MatchResult& result = const_cast<WorldSynchronizer*>(this)->GetMatchResult();
    return result.teamCount >= 2 ? result.teams[0].teamId : -1;
}

bool WorldSynchronizer::IsLocalPlayerWinner() const
{
    const Character* own = GetNetworkGameObject(m_ownSlot);
    // IsWinner may rebuild the cached result and so is not const; the scores themselves stay
    // untouched.
    return own && const_cast<WorldSynchronizer*>(this)->IsWinner(own);
}

void WorldSynchronizer::IncEndMatch()
{
    Character* own = GetNetworkGameObject(m_ownSlot);
    // IsWinner also rules out a running match and a late joiner, so neither needs a test here.
    if (m_statsManager && own && IsWinner(own))
        m_statsManager->IncEndMatch(own);
}

const WorldSynchronizer::MatchPlayer* WorldSynchronizer::GetMatchResult(int& count) const
{
    // Turns the cached result into the flat lines the results screen reads. The array belongs to
    // the synchroniser and is overwritten by the next call, so a caller should not keep the
    // pointer. It is null when there are no players.
    WorldSynchronizer* self = const_cast<WorldSynchronizer*>(this);
    const MatchResult& result = self->GetMatchResult();
    const MerlinManager* online = MerlinManager::Singleton;
    count = result.playerCount;
    for (int i = 0; i < result.playerCount; ++i)
    {
        const MatchResult::PlayerEntry& entry = result.players[i];
        MatchPlayer& player = m_resultPlayers[i];
        player = MatchPlayer();
        std::memcpy(player.name, entry.name, k_playerNameSize);
        player.name[k_playerNameSize - 1] = '\0';
        player.team = entry.score.GetTeam();
        player.kills = entry.score.kills;
        player.deaths = entry.score.deaths;
        // The score is the figure the mode ranks players by: flags returned in capture the flag,
        // kills not below 0 elsewhere.
        player.score = MatchType() == MATCH_CAPTURE_THE_FLAG ? entry.score.flagReturns : shownKills(entry.score);
        // Lines are sorted, so XP and character are looked up by the entry's slot and not by i. A
        // remote player's XP can still be −1 here.
        player.matchXP = m_xpDuringMatch[entry.slot];
        const std::uint32_t totalXP = m_slots[entry.slot].info.totalXP;
        // Totals too large for an int are capped: 3000000000 is passed on as 2147483647.
        player.storedXP = static_cast<int>(totalXP > 0x7FFFFFFFu ? 0x7FFFFFFFu : totalXP);
        player.networkId = entry.slot;
        player.local = entry.slot == m_ownSlot;
        // The result was brought up to date above, so this call does not rebuild the table being
        // walked through.
        player.winner = self->IsWinner(m_slots[entry.slot].character);
        const KestrelUserFriend* friends = online ? online->GetFriends() : nullptr;
        // The online service keeps a friend's name as it was typed: "Ana" is the player "ana".
        for (int f = 0; friends && f < friends->GetFriendsCount(); ++f)
            if (const char* name = friends->GetName(f); name && strcasecmp(name, player.name) == 0)
                player.isFriend = true;
    }
    return count > 0 ? m_resultPlayers : nullptr;
}

// Asking for a team without a score, such as −1, gives 0 instead of reading outside the array.
int WorldSynchronizer::GetTeamScore(int team) const { return teamIndex(team) >= 0 ? m_match.teamScores[team] : 0; }

void WorldSynchronizer::SetStatsLineName(int line, const char* name)
{
    if (line < 0 || line >= k_maxPlayers)
        return;
    ResultsLine& target = m_resultsLines[line];
    // The line is emptied first, so a null name clears it and an unknown name does not keep the
    // previous player's slot.
    target = ResultsLine();
    if (!name)
        return;
    std::snprintf(target.text, sizeof target.text, "%s", name);
    // The line shows the first player of that name that no other line shows yet.
    int count = 0;
    const MatchPlayer* players = GetMatchResult(count);
    for (int i = 0; players && i < count; ++i)
    {
        // Case matters here, unlike in the friend search, and the comparison stops at the name
        // field's size.
        if (std::strncmp(players[i].name, target.text, k_playerNameSize) != 0)
            continue;
        bool shown = false;
        // Two players may share a name. If slots 1 and 4 are both "Bob", the first line given that
        // name takes the better-placed one and the second line the other. A further "Bob" line
        // keeps its text but gets no slot.
        for (int other = 0; other < k_maxPlayers; ++other)
            shown = shown || (other != line && m_resultsLines[other].slot == players[i].networkId);
        if (!shown)
        {
            target.slot = players[i].networkId;
            return;
        }
    }
}

bool WorldSynchronizer::IsOnlineMatchFinished() const
{
    const Comms* link = Link();
    // A match that was stopped counts as finished here too; without a link the answer is false.
    return link && link->GetConnectionType() == NetworkCst::CONNECTION_ONLINE && m_match.endState != END_RUNNING;
}
