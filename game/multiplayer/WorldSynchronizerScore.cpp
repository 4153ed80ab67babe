// The match rules: kills and objectives, the end of a match, the sorted result, the score
// bars, the game rank, score confirmations and the online score upload; and the statistics
// manager's part of the synchroniser. Stand-ins until the scoring is built: nothing is
// counted, nothing ends, no result, rank 1, nothing uploaded.
#include "game/multiplayer/WorldSynchronizer.h"

void WorldSynchronizer::CountKill(GameObject*, GameObject*, bool) {}
void WorldSynchronizer::DefuseBombCompleted() {}
void WorldSynchronizer::DefuseBombFailed() {}
void WorldSynchronizer::IncFlagReturned(Character*) {}
bool WorldSynchronizer::IsMatchFinished() { return m_match.endState != END_RUNNING; }
bool WorldSynchronizer::IsMatchCompleted() const { return m_match.endState == END_FINISHED; }
void WorldSynchronizer::FinishMatch() { m_match.endState = END_STOPPED; }
int WorldSynchronizer::GetTimeRemaining() const { return m_match.timeRemaining; }
bool WorldSynchronizer::WasMatchAlreadyFinishedAfterJoining() const { return m_joinedState == JOINED_AFTER_END; }
int WorldSynchronizer::GetLeaderScore() { return 0; }
bool WorldSynchronizer::IsTie() { return false; }
bool WorldSynchronizer::IsSuddenDeath() { return false; }
bool WorldSynchronizer::IsWinner(const GameObject*) { return false; }
const WorldSynchronizer::MatchResult& WorldSynchronizer::GetMatchResult() { return m_result; }
bool WorldSynchronizer::CompareMatchResultPlayerEntries(const MatchResult&, int, const MatchResult::PlayerEntry& a,
                                                        const MatchResult::PlayerEntry& b)
{
    return a.slot < b.slot;
}
bool WorldSynchronizer::CompareMatchResultTeamEntries(const MatchResult::TeamEntry& a, const MatchResult::TeamEntry& b)
{
    return a.teamId < b.teamId;
}
void WorldSynchronizer::UpdateScore() {}
int WorldSynchronizer::GetGameRank() const { return 1; }
void WorldSynchronizer::SendConfirmScore(int) {}
void WorldSynchronizer::SendConfirmScore() { SendConfirmScore(m_ownSlot); }
int WorldSynchronizer::SetPlayerName(const char*, int, int) { return -1; }
bool WorldSynchronizer::SendOnlineScore(bool, bool) { return false; }
void WorldSynchronizer::ScoreUploadSuccess() {}
void WorldSynchronizer::ScoreUploadFailure() {}

bool WorldSynchronizer::HasMatchStatistics() const { return m_statsManager != nullptr; }
int WorldSynchronizer::GetWinningTeam() const { return -1; }
bool WorldSynchronizer::IsLocalPlayerWinner() const { return false; }
void WorldSynchronizer::IncEndMatch() {}
const WorldSynchronizer::MatchPlayer* WorldSynchronizer::GetMatchResult(int& count) const
{
    count = 0;
    return nullptr;
}
int WorldSynchronizer::GetTeamScore(int) const { return 0; }
void WorldSynchronizer::SetStatsLineName(int, const char*) {}
void WorldSynchronizer::PlayerEarnXP(int, int) {}
bool WorldSynchronizer::IsOnlineMatchFinished() const { return false; }

void WorldSynchronizer::StatsInit() {}
void WorldSynchronizer::StatsPlayerConnected(Character*) {}
void WorldSynchronizer::StatsPlayerDisconnected(Character*) {}
void WorldSynchronizer::StatsMatchFinishedOnClient() {}
void WorldSynchronizer::StatsDelete() {}
