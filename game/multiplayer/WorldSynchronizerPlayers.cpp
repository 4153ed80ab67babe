// The player-slot side of the synchroniser: creating and removing a slot's character, teams,
// outfits, factions from the teams, and the next match.
#include <cstring>

#include "engine/core/os.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/TriggerZone.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace
{

// Scaled from the whole value: the engine generator's low bits follow its seed's.
int randomBelow(int count)
{
    // Zero is returned for an empty range too, so a caller that indexes with the result must check
    // for emptiness itself, as GetOutfitForPlayer does.
    if (count <= 0)
        return 0;
    const long long value = korin::os::Randomizer::rand();
    // The product is formed in 64 bits because a 32-bit one would overflow. With a count of 3, a
    // value of 1000000000 gives 3000000000 / 2147483399, so 1.
    const int pick = static_cast<int>(value * count / 2147483399LL);
    // A value equal to the divisor would give count itself, one past the last index.
    return pick < count ? pick : count - 1;
}

} // namespace

// ---- outfits and teams

void WorldSynchronizer::ReserveOutfit(int outfit)
{
    // Each outfit is one bit of the mask, set while the outfit is free. The range test also takes
    // in −1, the "no outfit" answer of GetOutfitForPlayer, which would otherwise be a negative
    // shift.
    if (outfit >= 0 && outfit < k_outfitCount)
        m_outfitsFree = static_cast<std::uint16_t>(m_outfitsFree & ~(1u << outfit));
}

// Sets the outfit's bit again. Releasing an outfit that is already free changes nothing.
void WorldSynchronizer::ReleaseOutfit(int outfit)
{
    if (outfit >= 0 && outfit < k_outfitCount)
        m_outfitsFree = static_cast<std::uint16_t>(m_outfitsFree | (1u << outfit));
}

// Collects the free outfits of the team's range and picks one at random. The first team has the
// outfits from 0 to k_outfitsPerTeam − 1, the second the rest; with another value, such as the −1
// given outside the team modes, the whole range is open. Returns −1 when nothing is free. The pick
// is not reserved here: the caller has to call ReserveOutfit before the next pick, or two players
// could get the same one.
int WorldSynchronizer::GetOutfitForPlayer(int team)
{
    int first = 0;
    int last = k_outfitCount - 1;
    if (team == GetConstant(66, 1))
        last = k_outfitsPerTeam - 1;
    else if (team == GetConstant(66, 2))
        first = k_outfitsPerTeam;
    int free[k_outfitCount];
    int count = 0;
    for (int outfit = first; outfit <= last; ++outfit)
        if (IsOutfitFree(outfit))
            free[count++] = outfit;
    return count ? free[randomBelow(count)] : -1;
}

// Gives the team with fewer characters, or a random one when they are level: with 3 against 2, the
// second team. Outside the team modes the answer is −1.
int WorldSynchronizer::DistributeNextTeam()
{
    if (!IsTeamMode())
        return -1;
    const int first = GetConstant(66, 1);
    const int second = GetConstant(66, 2);
    int firstCount = 0;
    int secondCount = 0;
    for (int slot = 0; slot < m_playerCount; ++slot)
    {
        // A slot below m_playerCount can be empty. A newcomer is not counted either, as
        // SpawnNetworkObject asks for the team before it stores the new character.
        if (!m_slots[slot].character)
            continue;
        const int team = m_match.scores[slot].GetTeam();
        if (team == first)
            ++firstCount;
        else if (team == second)
            ++secondCount;
    }
    if (firstCount != secondCount)
        return firstCount < secondCount ? first : second;
    return randomBelow(2) == 0 ? first : second;
}

// ---- a slot's character

void WorldSynchronizer::SpawnNetworkObject(int slot, bool local)
{
    if (slot < 0 || slot >= k_maxPlayers)
        return;
    // m_playerCount is one more than the highest slot in use, not a number of players: filling
    // slot 3 makes it 4 even if slot 1 is empty. That is why the loops over it test the character.
    if (m_playerCount < slot + 1)
        m_playerCount = slot + 1;
    // The mask is rebuilt from the characters present instead of being trusted from earlier calls:
    // first all bits are set, then the worn outfits are taken out.
    m_outfitsFree = (1u << k_outfitCount) - 1;
    for (int i = 0; i < m_playerCount; ++i)
        if (m_slots[i].character)
            ReserveOutfit(m_slots[i].info.outfit);

    const bool server = IsServer();
    PlayerSlot& player = m_slots[slot];
    // Team and outfit are chosen on the server alone. Elsewhere the slot's info must already hold
    // the outfit and name when this is called, since the character is made from them.
    if (server)
    {
        ScoreRecord& score = m_match.scores[slot];
        score.Reset();
        // The team has to be set before the outfit is picked, because the outfit range depends on
        // it.
        score.SetTeam(DistributeNextTeam());
        score.SetTakingPart(true);
        const int outfit = GetOutfitForPlayer(score.GetTeam());
        ReserveOutfit(outfit);
        player.info.outfit = static_cast<std::int8_t>(outfit);
    }

    Character* character =
        m_world ? m_world->MP_SpawnNetworkObject(player.info.outfit, player.info.name, false, local) : nullptr;
    if (!character && m_world)
    {
        // Free the outfit another slot wears, then try once more.
        for (int other = 0; other < m_playerCount; ++other)
            if (other != slot && m_slots[other].character && m_slots[other].info.outfit == player.info.outfit)
            {
                // One slot is given up at most. Its character leaves through the normal path, with
                // its statistics, message and score handled there.
                UnspawnNetworkObject(other);
                break;
            }
        character = m_world->MP_SpawnNetworkObject(player.info.outfit, player.info.name, false, local);
    }
    if (!character)
    {
        // The player count may have been raised above for a slot that stays empty, so it is
        // counted again before the match is left.
        RecountPlayers();
        LeaveMatch("no character for a player");
        return;
    }
    player.character = character;
    // Slot and character point at each other. UnspawnNetworkObject and AssingNewOutfit undo both
    // directions, and code that adds another way out must do the same.
    character->m_mpPlayerSlot = slot;
    m_firstSpawnPending[slot] = true;
    player.syncState = character->MP_CreateSyncState(player.syncStateSize);

    if (server)
        RefreshFactionFromTeams(false);

    Hud* hud = GetHud();
    // The wait for opponents ends here, once per wait, since the flag is cleared first. The clock
    // restarts from the full limit, so time spent waiting alone does not count against the match.
    if (m_waitingForPlayers && (_IsMatchHost() || server) && GetPlayerCount() != 1 && m_match.endState == END_RUNNING)
    {
        m_waitingForPlayers = false;
        m_match.timeRemaining = TimeLimitMs();
        if (m_world)
            m_world->StartMP();
        if (hud)
        {
            hud->SetNoUploadTextVisible(false);
            if (IsTeamMode())
                hud->UpdateCurrentTeamMatchObjective(GetLocalTeam());
            hud->UnPause(false);
        }
        if (Character* own = GetNetworkGameObject(m_ownSlot))
            own->MPFirstSpawn();
    }
    if (hud)
        hud->MP_UpdateTargetObjective();
    // The local player's XP is known and starts at 0; −1 marks a remote player's as not yet
    // confirmed.
    m_xpDuringMatch[slot] = local ? 0 : -1;
    if (!local)
    {
        if (hud)
            hud->StartMessage(character, GetConstant(83, 418));
        StatsPlayerConnected(character);
        if (hud)
            hud->RefreshMultiplayerInGameStats();
        UpdateScore();
    }
    // The roster is part of the cached match result, so a new player makes it stale just as a kill
    // does.
    m_scoresChanged = true;
}

void WorldSynchronizer::UnspawnNetworkObject(int slot)
{
    // An empty slot is left alone, so a second call for the same slot has no effect.
    if (slot < 0 || slot >= k_maxPlayers || !m_slots[slot].character)
        return;
    Character* character = m_slots[slot].character;
    // The next player in this link slot is another peer.
    const int linkSlot = LinkSlotOfPlayer(slot);
    if (IsServer() && linkSlot >= 0 && linkSlot < k_maxPlayers)
        m_refusedKinds[linkSlot] = 0;
    // The statistics, the message and the bomb test all need the character while it is still in
    // the world and tied to its slot, so they come before Unspawn.
    StatsPlayerDisconnected(character);
    if (Hud* hud = GetHud())
        hud->StartMessage(character, GetConstant(83, 419));
    // A character leaving inside the bomb's zone must not leave a defusal running. The cast gives
    // null when there is no bomb or it is not a trigger zone, and the test is then skipped.
    if (m_world && MatchType() == MATCH_DEFUSE_THE_BOMB)
        if (const TriggerZone* zone = dynamic_cast<const TriggerZone*>(m_world->MP_GetBomb()))
            if (zone->TestInZone(character))
                character->CancelDefuseBomb();
    // The outfit number is read from the slot's info, so this must come before the slot is
    // overwritten with an empty one.
    ReleaseOutfit(m_slots[slot].info.outfit);
    character->Unspawn(false);
    character->m_mpPlayerSlot = -1;
    m_slots[slot] = PlayerSlot();
    m_live[slot] = false;
    m_xpDuringMatch[slot] = -1;
    m_match.scores[slot].Reset();
    RecountPlayers();
    m_scoresChanged = true;
    RefreshFactionFromTeams(false);
}

// Gives a remote player the character for its current outfit while keeping its slot, name and
// score. The own slot keeps its character and is just registered with the statistics anew.
void WorldSynchronizer::AssingNewOutfit(int slot)
{
    if (slot < 0 || slot >= k_maxPlayers || !m_slots[slot].character)
        return;
    PlayerSlot& player = m_slots[slot];
    Character* old = player.character;
    // The statistics are told of the old character before the swap and of the current one at the
    // end, so they do not hold on to a replaced pointer.
    StatsPlayerDisconnected(old);
    if (slot != m_ownSlot)
    {
        Character* fresh = m_world ? m_world->MP_AssingModel(player.info.outfit) : nullptr;
        if (!fresh)
        {
            LeaveMatch("no character for a new outfit");
            return;
        }
        const int awaiting = GetConstant(20, 9);
        fresh->SetCharacterName(player.info.name);
        // This state is carried over in both directions: the new character may have the bits set
        // from earlier use, so they are cleared when the old one lacks them.
        if (old->GetState() & static_cast<std::uint32_t>(awaiting))
            fresh->SetStateBits(awaiting);
        else
            fresh->ClearStateBits(awaiting);
        // MP_AssingModel may hand back the character already in use, which then keeps its slot
        // link.
        if (fresh != old)
            old->m_mpPlayerSlot = -1;
        fresh->m_mpPlayerSlot = slot;
        player.character = fresh;
        // The sync state belongs to a particular character, so it and its size are made anew for
        // the replacement.
        player.syncState = fresh->MP_CreateSyncState(player.syncStateSize);
    }
    StatsPlayerConnected(player.character);
}

void WorldSynchronizer::RefreshFactionFromTeams(bool updateObjective)
{
    const int localTeam = GetLocalTeam();
    const int friendFaction = GetConstant(13, 1);
    const int enemyFaction = GetConstant(13, 0);
    for (int slot = 0; slot < m_playerCount; ++slot)
    {
        Character* character = m_slots[slot].character;
        if (!character || slot == m_ownSlot)
            continue;
        // Factions are relative to the local player: if that player is on team 0, a player on team
        // 0 is a friend and one on team 1 an enemy. With no local team (−1) the others are all
        // enemies, even those whose own team is also −1.
        const bool mate = localTeam != -1 && m_match.scores[slot].GetTeam() == localTeam;
        character->m_teamMask = static_cast<std::uint32_t>(mate ? friendFaction : enemyFaction);
        character->m_isFriend = mate;
    }
    if (m_world)
        m_world->CacheCharacters();
    if (Hud* hud = GetHud())
    {
        hud->RefreshDisplayNamesBank();
        hud->RefreshMultiplayerInGameStats();
        // The objective is shown for the local team only when the caller asks for it; in the other
        // cases −1 is passed.
        if (IsTeamMode() && updateObjective && m_ownSlot >= 0)
            hud->UpdateCurrentTeamMatchObjective(localTeam);
        else
            hud->UpdateCurrentTeamMatchObjective(-1);
        hud->MP_UpdateTargetObjective();
    }
}

// ---- the next match

void WorldSynchronizer::StartNextMatch()
{
    // Runs on the server and on clients. The server blocks choose and send the new match state,
    // while the rest resets local state and brings the world up again.
    Hud* hud = GetHud();
    Gameplay* gameplay = Gameplay::s_instance;
    MultiplayerMatchSettings* settings = Settings();
    const bool server = IsServer();
    if (hud)
    {
        if (gameplay && gameplay->IsPaused())
        {
            hud->UnPause(false);
            hud->ClearAllMPIngame();
            hud->ClearAttachedWeapon();
        }
        hud->StopTimer();
    }
    // Uploads send differences from this baseline, so it returns to zero along with the scores;
    // the old one would make the new match's first differences wrong.
    m_uploadBaseline.Reset();
    m_uploadBaselineXP = 0;
    m_firstUpload = true;
    // An upload of the last match that never ended must not hold back this match's.
    m_uploadAllowed = true;
    m_uploadInFlight = false;
    m_scoresChanged = true;
    // Every player comes in again from the weapon selection.
    for (bool& pending : m_firstSpawnPending)
        pending = true;
    if (m_world && m_world->GetAwarenessManager())
        m_world->GetAwarenessManager()->ClearInfos();

    if (server)
    {
        ResetMatchBlock();
        ResetMatchBars();
        m_defuserCount = 0;
        if (m_world)
        {
            m_world->MP_HideAllBombs();
            // A flag may still be carried or lie in the field, so each one is handed back to its
            // own base.
            for (int team : {GetConstant(66, 1), GetConstant(66, 2)})
                if (GameObject* flag = m_world->MP_GetFlag(team))
                {
                    flag->SetOwner(m_world->MP_GetFlagBase(team));
                    m_world->MP_UpdateFlag(team);
                }
        }
    }

    for (int slot = 0; slot < m_playerCount; ++slot)
        if (slot != m_ownSlot && m_slots[slot].character)
            m_slots[slot].character->Unspawn(false);
    // The statistics are started afresh before AssingNewOutfit below registers the players with
    // them again.
    StatsInit();
    for (int slot = 0; slot < k_maxPlayers; ++slot)
    {
        m_live[slot] = false;
        m_xpDuringMatch[slot] = slot == m_ownSlot ? 0 : -1;
    }

    if (server)
    {
        m_outfitsFree = (1u << k_outfitCount) - 1;
        m_uploadBaseline.Reset();
        m_uploadBaselineXP = 0;
        int order[k_maxPlayers];
        for (int i = 0; i < m_playerCount; ++i)
            order[i] = i;
        // A Fisher–Yates shuffle: position i swaps with a random one from 0 to i, itself included.
        // With four players the first swap picks among 0 to 3, the next among 0 to 2. Teams and
        // outfits are then handed out in this order rather than by slot.
        for (int i = m_playerCount - 1; i > 0; --i)
        {
            const int j = randomBelow(i + 1);
            const int swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        for (int i = 0; i < m_playerCount; ++i)
        {
            const int slot = order[i];
            if (!m_slots[slot].character)
                continue;
            ScoreRecord& score = m_match.scores[slot];
            score.SetTeam(DistributeNextTeam());
            const int outfit = GetOutfitForPlayer(score.GetTeam());
            ReserveOutfit(outfit);
            m_slots[slot].info.outfit = static_cast<std::int8_t>(outfit);
            score.SetTakingPart(true);
        }
        if (settings)
        {
            // Both numbers must be set before the settings are written to the message below. The
            // counter also goes out with the XP confirmations, so those of successive matches
            // carry different values.
            SetMatchStateSerial(*settings, 0);
            SetSettingsCounter(*settings, GetSettingsCounter(*settings) + 1);
        }
        m_match.timeRemaining = TimeLimitMs();
        if (m_world && MatchType() == MATCH_DEFUSE_THE_BOMB)
            m_world->MP_SetBomb(m_world->MP_GetRandomBomb());
        if (settings)
        {
            // The message is two kind bytes, then k_settingsSize bytes of settings, then the match
            // state. With 40 bytes of settings and 100 of state the length would be 142. A failed
            // state write passes −1 as the length.
            s_messageBuffer[0] = MSG_NEXT_MATCH;
            s_messageBuffer[1] = MSG_SETTINGS;
            WriteSettingsBytes(*settings, s_messageBuffer + 2);
            const int state =
                WriteMatchState(s_messageBuffer + 2 + k_settingsSize, k_messageBufferSize - 2 - k_settingsSize);
            Send(state < 0 ? -1 : 2 + k_settingsSize + state, k_allSlots, true);
        }
        UpdateScore();
    }

    if (_IsMatchHost() || server)
    {
        m_waitingForPlayers = GetPlayerCount() < 2;
        if (hud)
            hud->SetNoUploadTextVisible(m_waitingForPlayers);
    }

    for (int slot = 0; slot < m_playerCount; ++slot)
        if (slot != m_ownSlot && m_slots[slot].character && !m_slots[slot].character->IsUnspawned())
            m_slots[slot].character->Unspawn(false);
    // Outfits were dealt out above, so the characters can now be exchanged for matching ones.
    for (int slot = 0; slot < m_playerCount; ++slot)
        if (m_slots[slot].character)
            AssingNewOutfit(slot);

    const int worldId = settings ? settings->GetWorldId() : -1;
    // The same level is restarted in place and the own player spawned at once; a different one
    // goes through ChangeWorld, without those steps here.
    const bool sameWorld = gameplay && gameplay->GetLevelResId() == worldId;
    if (sameWorld)
    {
        gameplay->RestartWorld();
        RefreshFactionFromTeams(false);
        if (Character* own = GetNetworkGameObject(m_ownSlot))
            own->MPFirstSpawn();
        if (m_world)
            m_world->UnspawnWeaponRacks();
    }
    else if (gameplay)
        gameplay->ChangeWorld(worldId, false);

    if (hud)
    {
        hud->ReInitDisplayNames();
        hud->ShowFlagIndicator(true);
    }
    if (SoundManager* sound = SoundManager::s_instance)
    {
        sound->Stop(4687, 300);
        sound->Stop(4685, 300);
        if (sameWorld)
            sound->PlayEx(4686, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
    }
    UpdateScore();
}
