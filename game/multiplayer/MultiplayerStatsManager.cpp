/*
 * Scores a multiplayer match, turning hits, kills, flag and bomb events into XP, profile counters,
 * trophies and HUD messages. Each player gets a PlayerStats record on first use, which holds
 * recent kills in a ring and recent damage by attacker; IncKill compares the killer's record with
 * the victim's to find assists, payback, revenge and chains. Awards go through EarnXP, which
 * reports them to the synchronizer for whichever player earned them and hands only the main
 * character's to EarnXPMP, and so to the profile, the XP bar, kill signatures and LevelUp. Init
 * has to run before awards are paid, because it loads the rank and the signature mask that later
 * changes are measured against.
 */
#include "game/multiplayer/MultiplayerStatsManager.h"

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/BrimfallLeaderboard.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/KillSignaturesMP.h"
#include "game/multiplayer/MerlinManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace
{

Gameplay* gameplay() { return Gameplay::s_instance; }
// Null while there is no gameplay, so callers test the result before use; hud() below behaves the
// same way.
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }
Hud* hud() { return gameplay() ? gameplay()->GetHud() : nullptr; }
GameSettings* profile() { return GameSettings::GetInstance(); }

Character* asCharacter(GameObject* object)
{
    // The static cast is valid only because IsCharacter is asked first; a null object or any other
    // kind of object gives null.
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

bool isTeamGameType()
{
    const int type = profile()->Multiplayer().GetMatchType();
    // Outside types 1 to 3 a shared team number means nothing, so IncKill then treats no kill as a
    // team kill and never pays the avenger award.
    return type >= 1 && type <= 3;
}

bool linkOpen()
{
    const Application* app = Application::s_instance;
    return app && app->GetComms();
}

void playSound(int id)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(id, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
}

// The victim stands in the active bomb's zone of its world.
bool inBombZone(Character* victim)
{
    World* world = victim->GetWorld();
    // The active bomb site is its trigger zone; a site of any other kind has no zone to be in.
    const TriggerZone* zone = world ? dynamic_cast<const TriggerZone*>(world->MP_GetBomb()) : nullptr;
    return zone && zone->TestInZone(victim);
}

// The rank trophy (constant 68/n) for a newly reached rank; −1 below rank 4.
int rankTrophy(int rank)
{
    // The bands are tested from the top down, so the first match is the highest one reached: rank
    // 45 fails 72 and 52, passes 44 and gives 49. Reordering the tests would let a low band
    // swallow the higher ones.
    if (rank >= 72)
        return 40;
    if (rank >= 52)
        return 47;
    if (rank >= 44)
        return 49;
    if (rank >= 37)
        return 38;
    if (rank >= 13)
        return 37;
    if (rank >= 11)
        return 48;
    if (rank >= 4)
        return 39;
    return -1;
}

} // namespace

// ---- PlayerStats

PlayerStats::PlayerStats(Character* owner) : m_owner(owner) {}

// Equal ring indexes mean that no kill is held, so both must be reset together with the entries.
void PlayerStats::Init()
{
    for (Kill& kill : m_kills)
        kill = Kill();
    m_oldestKill = 0;
    m_nextKill = 0;
    for (Damage& record : m_damage)
        record = Damage();
    m_killChain = 0;
    m_paybackReady = true;
}

// Writes at m_nextKill and then advances it. When it catches up with m_oldestKill the oldest entry
// is given up, so one slot always stays unused and the ring holds at most k_killRing - 1 kills;
// otherwise a full ring would look like an empty one.
void PlayerStats::IncKill(Character* victim)
{
    m_kills[m_nextKill] = Kill{victim, MultiplayerStatsManager::Now()};
    m_nextKill = (m_nextKill + 1) % k_killRing;
    if (m_nextKill == m_oldestKill)
        m_oldestKill = (m_oldestKill + 1) % k_killRing;
}

// Death forgets who hurt this player, so old damage earns no assist in the next life, and allows
// one more payback. The kill ring is kept on purpose: payback and revenge against this player are
// judged from kills made before the death.
void PlayerStats::IncDeath()
{
    for (Damage& record : m_damage)
        record = Damage();
    m_paybackReady = true;
}

// Keeps one running total per attacker. A known attacker's record is looked for first, so that a
// second slot is never taken for the same one; if there is none and no slot is free, the hit is
// not remembered.
void PlayerStats::ReceiveDamageFrom(Character* attacker, float damage)
{
    const int now = MultiplayerStatsManager::Now();
    const int memory = GetConstant(45, 1);
    for (Damage& record : m_damage)
        if (record.attacker == attacker)
        {
            // A pause longer than the memory time starts the total afresh: 40 damage, a long pause
            // and then 10 leaves 10, not 50.
            if (now - record.time > memory)
                record.damage = 0.f;
            record.damage += damage;
            record.time = now;
            return;
        }
    for (Damage& record : m_damage)
        if (!record.attacker)
        {
            record = Damage{attacker, damage, now};
            return;
        }
}

void PlayerStats::DealDamageTo(Character*, float) {}

// Counts back from the newest kill, with n = 1 the latest. Gives null when n is below 1 or more
// than the ring holds. The pointer leads into the ring, so a later IncKill on this record may
// overwrite what it shows.
const PlayerStats::Kill* PlayerStats::GetLastKill(int n) const
{
    // Adding k_killRing before the remainder keeps the difference from going negative after a
    // wrap: in a ring of 8, next 2 and oldest 3 give (2 - 3 + 8) % 8 = 7 kills held.
    const int held = (m_nextKill - m_oldestKill + k_killRing) % k_killRing;
    if (n < 1 || n > held)
        return nullptr;
    return &m_kills[(m_nextKill - n + k_killRing) % k_killRing];
}

int PlayerStats::GetTimeSinceKill(int n) const
{
    const Kill* kill = GetLastKill(n);
    // Callers must test for -1, which means there is no such kill; 0 is a real answer for a kill
    // made at this very moment.
    return kill ? MultiplayerStatsManager::Now() - kill->time : -1;
}

// Picks the attacker other than the killer with the largest remembered damage, or null. On a tie
// the earlier slot wins, because the comparison is strict.
Character* PlayerStats::GetAssist(Character* killer)
{
    const int now = MultiplayerStatsManager::Now();
    const int memory = GetConstant(45, 1);
    Character* best = nullptr;
    float bestDamage = 0.f;
    for (Damage& record : m_damage)
    {
        // An expired record loses its damage but keeps its attacker, so the slot stays reserved
        // and that attacker's next hit counts up from zero.
        if (now - record.time > memory)
        {
            record.damage = 0.f;
            record.time = 0;
            continue;
        }
        if (record.attacker && record.attacker != killer && record.damage > bestDamage)
        {
            best = record.attacker;
            bestDamage = record.damage;
        }
    }
    return best;
}

// Asked of the victim's record: has this player lately killed a teammate of the killer? A kill of
// the killer itself does not count here, as that is the payback case in IncKill.
bool PlayerStats::IsRevenge(Character* killer) const
{
    const int now = MultiplayerStatsManager::Now();
    for (int n = 1; n <= 10; ++n)
    {
        const Kill* kill = GetLastKill(n);
        // Kills come newest first, so the first one that is too old ends the search; the ones
        // behind it are older still.
        if (!kill || now - kill->time > MultiplayerStatsManager::k_revengeTime)
            return false;
        if (kill->victim && kill->victim != killer && kill->victim->GetTeam() == killer->GetTeam())
            return true;
    }
    return false;
}

void PlayerStats::AddPlayer(Character*) {}

// The kill entries stay in the ring with only the victim cleared. Their times still count for kill
// chains, while the null keeps IsRevenge from reading a character that has left. With its damage
// at zero, the leaver cannot be chosen for an assist either.
void PlayerStats::RemovePlayer(Character* player)
{
    for (Kill& kill : m_kills)
        if (kill.victim == player)
            kill.victim = nullptr;
    for (Damage& record : m_damage)
        if (record.attacker == player)
            record.damage = 0.f;
}

// ---- MultiplayerStatsManager

MultiplayerStatsManager::MultiplayerStatsManager() : m_rank()
{
    // -1 marks a slot that has had no defuse yet; 0 would not do, since it is a valid game time.
    for (std::int32_t& time : m_defuseTimes)
        time = -1;
    if (SoundManager::s_instance)
        SoundManager::s_instance->LoadSound(k_xpSound);
}

MultiplayerStatsManager::~MultiplayerStatsManager()
{
    for (PlayerStats*& record : m_players)
    {
        delete record;
        record = nullptr;
    }
}

int MultiplayerStatsManager::Now()
{
    const World* world = gameplay() ? gameplay()->GetWorld() : nullptr;
    // Without a world the time reads 0, so all times kept here are measured on the match clock and
    // not on real time.
    return world ? world->GetElapsedGameTime() : 0;
}

std::uint64_t MultiplayerStatsManager::UnlockedKillSignatures()
{
    std::uint64_t mask = 0;
    // Bit i stands for signature i, so the mask can describe no more than 64 signatures. The shift
    // is done on a 64-bit one because a plain int would overflow for the higher bits.
    for (int i = 0; i < KillSignaturesMP::k_count; ++i)
        if (KillSignaturesMP::killSignatures[i].IsUnlocked())
            mask |= std::uint64_t(1) << i;
    return mask;
}

// Drops all records; GetStatsForPlayer makes new ones as players first appear in an event.
void MultiplayerStatsManager::Init()
{
    for (int i = 0; i < k_maxPlayers; ++i)
    {
        delete m_players[i];
        m_players[i] = nullptr;
        m_defuseTimes[i] = -1;
    }
    m_rank = RanksMP::GetUnlockedItemsForXp(profile()->GetXP());
    // Needs the rank set just before, because the bar's start and length are taken from m_rank.
    SetXPBar(true);
    // Taking the mask now makes the signatures already unlocked the baseline, so that the first
    // award does not announce them again.
    m_killSignatureMask = UnlockedKillSignatures();
}

// Shows progress inside the current rank, not total XP. If the rank starts at 100, the next at 250
// and the XP is 180, the value is 80 of a maximum of 150. The maximum changes only with the rank,
// so plain awards pass false.
void MultiplayerStatsManager::SetXPBar(bool setMaximum)
{
    Hud* h = hud();
    ProgressBar* bar = h ? h->m_progressBars[Hud::k_experienceBar] : nullptr;
    if (!bar)
        return;
    const std::int32_t* table = RanksMP::CurrentTable();
    int r = m_rank.rank;
    // The rank is 1-based and the table 0-based: a rank of 0 would read the table at -1, and one
    // past the end would read beyond it.
    if (r < 1)
        r = 1;
    if (r > RanksMP::k_rankCount)
        r = RanksMP::k_rankCount;
    const std::int64_t xp = profile()->GetXP();
    const std::int64_t start = table[r - 1];
    std::int64_t value = xp - start;
    // XP below the start of the rank would otherwise turn into a huge number in the unsigned cast.
    if (value < 0)
        value = 0;
    if (r < RanksMP::k_rankCount)
    {
        if (setMaximum)
            bar->maximum = static_cast<unsigned>(table[r] - start);
    }
    else
    {
        // No next threshold: the bar shows full, however far the XP has gone.
        if (value < 1)
            value = 1;
        bar->maximum = static_cast<unsigned>(value > 0xFFFFFFFFll ? 0xFFFFFFFFll : value);
    }
    bar->SetValue(static_cast<unsigned>(value > 0xFFFFFFFFll ? 0xFFFFFFFFll : value));
}

// Takes the first free slot. When all k_maxPlayers slots are taken nothing is made, and
// GetStatsForPlayer then returns null.
void MultiplayerStatsManager::PlayerConnected(Character* player)
{
    for (PlayerStats*& record : m_players)
        if (!record)
        {
            record = new PlayerStats(player);
            record->Init();
            return;
        }
}

void MultiplayerStatsManager::PlayerDisconnected(Character* player)
{
    // The player is first erased from the other records, since those may hold pointers to it among
    // their kills and damage.
    for (PlayerStats* record : m_players)
        if (record)
            record->RemovePlayer(player);
    for (int i = 0; i < k_maxPlayers; ++i)
        if (m_players[i] && m_players[i]->GetOwner() == player)
        {
            delete m_players[i];
            m_players[i] = nullptr;
        }
}

int MultiplayerStatsManager::GetPlayerId(Character* player) const
{
    for (int i = 0; i < k_maxPlayers; ++i)
        if (m_players[i] && m_players[i]->GetOwner() == player)
            return i;
    return -1;
}

// Creates the record on demand, so events need no earlier PlayerConnected. Null means the table is
// full, and callers have to check for it.
PlayerStats* MultiplayerStatsManager::GetStatsForPlayer(Character* player)
{
    int id = GetPlayerId(player);
    if (id < 0)
    {
        PlayerConnected(player);
        id = GetPlayerId(player);
    }
    return id < 0 ? nullptr : m_players[id];
}

bool MultiplayerStatsManager::IsMatchFinished() const
{
    WorldSynchronizer* sync = synchronizer();
    // Having no synchronizer counts as finished, which turns the events that ask this into no-ops
    // outside a match.
    return !sync || sync->IsMatchFinished();
}

// Only damage between two characters is remembered; it pays nothing now but decides the assist
// when the victim dies.
void MultiplayerStatsManager::IncHit(GameObject* attacker, GameObject* victim, float damage)
{
    Character* target = asCharacter(victim);
    if (!target || IsMatchFinished())
        return;
    Character* source = asCharacter(attacker);
    if (!source)
        return;
    PlayerStats* sourceStats = GetStatsForPlayer(source);
    PlayerStats* targetStats = GetStatsForPlayer(target);
    if (sourceStats)
        sourceStats->DealDamageTo(target, damage);
    if (targetStats)
        targetStats->ReceiveDamageFrom(source, damage);
}

// The order of the steps matters: the kill is entered first, the awards then read both records,
// and the victim's damage is cleared last. Suicides and kills by something that is not a
// character, or by a character without a weapon, are left out altogether.
void MultiplayerStatsManager::IncKill(GameObject* killerObject, GameObject* victimObject, bool headShot, bool knife)
{
    Character* victim = asCharacter(victimObject);
    if (!victim || killerObject == victimObject || IsMatchFinished())
        return;
    Character* killer = asCharacter(killerObject);
    if (!killer)
        return;
    Weapon* weapon = killer->GetCurrentWeapon();
    if (!weapon)
        return;

    PlayerStats* killerStats = GetStatsForPlayer(killer);
    if (!killerStats)
        return;
    // Entered before the awards, so from here on the killer's kill 1 is this one and kill 2 is the
    // previous one, as the payback and chain tests below expect.
    killerStats->IncKill(victim);

    const bool teamKill = isTeamGameType() && killer->GetTeam() == victim->GetTeam();
    if (!teamKill && victim->GetTeam() == GetConstant(66, 1) && inBombZone(victim))
        EarnXP(killer, static_cast<Experience::eActions>(ACTION_KILL_DEFENDER_IN_ZONE));

    GameSettings* settings = profile();
    WorldSynchronizer* sync = synchronizer();
    if (killer->IsMainCharacter())
    {
        if (headShot)
            settings->AddMPHeadshot(1);
        if (knife)
            settings->AddMPKillKnife(1);
        AddKillsByWeaponClass(*settings, *weapon, 1);
        if (GameSettings::IsOnlineMode())
        {
            const MerlinManager* online = MerlinManager::Singleton;
            const BrimfallLeaderboard* board = online ? online->GetBrimfallLeaderboard() : nullptr;
            // Kills of earlier matches come from the leaderboard entry and count as 0 without a
            // board; this match's are added from the synchronizer. The milestones are matched
            // exactly: 1,996 recorded plus 4 in the match gives 2,000.
            const std::int64_t recorded = board ? board->GetOwnEntry().stats[1] : 0;
            const std::int64_t total = recorded + (sync ? sync->GetPlayerKills(killer) : 0);
            if (total == 2000)
                settings->UnlockTrophy(GetConstant(68, 30));
            else if (total == 500)
                settings->UnlockTrophy(GetConstant(68, 31));
            else if (total == 100)
                settings->UnlockTrophy(GetConstant(68, 24));
        }
        else
            settings->AddMPWifiKills(1);
    }
    if (victim->IsMainCharacter())
    {
        settings->AddMPDeath(1);
        if (linkOpen() && !GameSettings::IsOnlineMode())
            settings->AddMPWifiDeaths(1);
    }

    // First blood: nobody but this victim has died yet in the match.
    if (sync)
    {
        std::int64_t deaths = 0;
        for (int slot = 0; slot < k_maxPlayers; ++slot)
            if (Character* player = sync->GetNetworkGameObject(slot))
                deaths += sync->GetPlayerDeaths(player);
        // A sum of 0 or 1 passes, so the award does not depend on whether this death is already in
        // the synchronizer's count.
        if (deaths <= 1)
            EarnXP(killer, static_cast<Experience::eActions>(ACTION_FIRST_BLOOD));
    }

    PlayerStats* victimStats = GetStatsForPlayer(victim);
    if (!victimStats)
        return;
    if (!teamKill)
    {
        Character* assist = victimStats->GetAssist(killer);
        // A victim can stand in its own damage list, as IncHit also records damage a character
        // does to itself, and must not be paid for its own death.
        if (assist && assist != victim)
            EarnXP(assist, static_cast<Experience::eActions>(ACTION_ASSIST));

        // Payback: the victim's latest kill was the killer, and the killer has not paid it back
        // already by killing this victim since.
        const PlayerStats::Kill* victimsKill = victimStats->GetLastKill(1);
        const PlayerStats::Kill* previous = killerStats->GetLastKill(2);
        // Say the victim killed this killer at 1000. If the killer's previous kill was the same
        // victim at 900, the debt is newer and is paid; if it was that victim at 1200, it is
        // already settled. With no previous kill, or one of somebody else, nothing has settled it.
        if (victimsKill && victimsKill->victim == killer &&
            (!previous || victimsKill->time > previous->time || previous->victim != victim) &&
            killerStats->m_paybackReady)
        {
            // Stays false until the killer's own death sets it again in IncDeath, which limits
            // payback to one per life.
            killerStats->m_paybackReady = false;
            EarnXP(killer, static_cast<Experience::eActions>(ACTION_PAYBACK));
        }

        if (isTeamGameType() && victimStats->IsRevenge(killer))
            EarnXP(killer, static_cast<Experience::eActions>(ACTION_AVENGER));

        EarnXP(killer, static_cast<Experience::eActions>(headShot ? ACTION_HEADSHOT : ACTION_KILL));

        // -1 means there is no earlier kill in the ring; without that test it would pass as a very
        // short gap.
        const int sincePrevious = killerStats->GetTimeSinceKill(2);
        if (sincePrevious != -1 && sincePrevious <= k_killChainTime)
        {
            // Must come before EarnXP, which reads this count for the HUD message. The first kill
            // sets the chain to 1, so a second one in time shows 2.
            ++killerStats->m_killChain;
            EarnXP(killer, static_cast<Experience::eActions>(ACTION_KILL_CHAIN));
            if (killer->IsMainCharacter())
                settings->SetMPMaxKillChain(killerStats->m_killChain);
        }
        else
            killerStats->m_killChain = 1;

        const int maximum = killer->GetMaxHealthPoints();
        // Pays at a tenth of full health or less, for example 10 of 100; the test of the maximum
        // before it prevents a division by zero.
        if (maximum > 0 && killer->m_health / static_cast<float>(maximum) <= 0.1f)
            EarnXP(killer, static_cast<Experience::eActions>(ACTION_LOW_HEALTH_KILL));
    }
    // Comes last because it wipes the damage that GetAssist has just read. It runs for team kills
    // too, as the victim is dead either way.
    victimStats->IncDeath();
}

void MultiplayerStatsManager::IncCaptureFlag(Character* player)
{
    if (!player || IsMatchFinished())
        return;
    EarnXP(player, static_cast<Experience::eActions>(ACTION_CAPTURE_FLAG));
}

void MultiplayerStatsManager::IncReturnFlag(Character* player)
{
    if (!player || IsMatchFinished())
        return;
    EarnXP(player, static_cast<Experience::eActions>(ACTION_RETURN_FLAG));
    if (player->IsMainCharacter())
        profile()->AddMPFlagSteal(1);
}

void MultiplayerStatsManager::IncSaveFlag(Character* player)
{
    if (!player || IsMatchFinished())
        return;
    EarnXP(player, static_cast<Experience::eActions>(ACTION_RESCUE_FLAG));
}

// Uses GetPlayerId rather than GetStatsForPlayer, so a player who has no record yet gets neither
// an award nor a new record.
void MultiplayerStatsManager::IncStartDefuseBomb(Character* player)
{
    if (IsMatchFinished())
        return;
    const int id = GetPlayerId(player);
    if (id < 0)
        return;
    const int now = Now();
    // The pause runs from the last award or the last cancel, whichever came later, so starting and
    // cancelling over and over does not collect XP. With a pause of 5000, an award at 1000 allows
    // the next from 6000 on.
    if (m_defuseTimes[id] == -1 || now - m_defuseTimes[id] >= k_defuseStartPause)
    {
        EarnXP(player, static_cast<Experience::eActions>(ACTION_START_DEFUSE));
        m_defuseTimes[id] = now;
    }
}

void MultiplayerStatsManager::IncCancelDefuseBomb(Character* player)
{
    if (IsMatchFinished())
        return;
    const int id = GetPlayerId(player);
    if (id >= 0)
        m_defuseTimes[id] = Now();
}

void MultiplayerStatsManager::DefuseBombCompleted()
{
    // The defuse ends the match before this is reported (on a client, by the match state that
    // says so): the award is paid all the same, as long as time was left.
    WorldSynchronizer* sync = synchronizer();
    if (!sync || sync->GetTimeRemaining() < 1)
        return;
    const int defenders = GetConstant(66, 1);
    // Pays every recorded defender standing in the zone at that moment, not just one who did the
    // defusing.
    for (PlayerStats* record : m_players)
    {
        Character* player = record ? record->GetOwner() : nullptr;
        if (!player || player->GetTeam() != defenders || !inBombZone(player))
            continue;
        if (Hud* h = hud())
            h->StartMessage(player, GetConstant(83, 416));
        // The profile is this device's player's: another defender's defuse is not counted in it
        // (each device counts its own player's, as with kills).
        if (player->IsMainCharacter())
            profile()->AddMPBombDefuse(1);
        EarnXP(player, static_cast<Experience::eActions>(ACTION_DEFUSE_BOMB));
    }
}

// The first class that matches takes the kills, so a weapon is counted once at most; false means
// that it fits none and nothing was counted.
bool MultiplayerStatsManager::AddKillsByWeaponClass(GameSettings& profile, const Weapon& weapon, int kills)
{
    if (weapon.IsPistol())
        profile.AddMPKillPistol(kills);
    else if (weapon.IsRPG())
        profile.AddMPKillRPG(kills);
    else if (weapon.IsSubMachine())
        profile.AddMPKillSMG(kills);
    else if (weapon.IsSniper())
        profile.AddMPKillSniper(kills);
    else if (weapon.IsAssault())
        profile.AddMPKillAssault(kills);
    else if (weapon.IsHeavy())
        profile.AddMPKillHeavy(kills);
    else if (weapon.IsShotgun())
        profile.AddMPKillShotgun(kills);
    else
        return false;
    return true;
}

// Does not ask IsMatchFinished as the other events do, since the win would then be dropped once
// the match is over.
void MultiplayerStatsManager::IncEndMatch(Character* player)
{
    if (!player)
        return;
    EarnXP(player, static_cast<Experience::eActions>(ACTION_WIN_MATCH));
}

// The main character's profile and HUD are served first, and then the synchronizer is told,
// whoever the player is. A message id of -1 marks an action without a reward, which is not
// reported.
void MultiplayerStatsManager::EarnXP(Character* player, Experience::eActions action)
{
    if (!player)
        return;
    if (player->IsMainCharacter())
        EarnXPMP(action);
    const Experience::Reward reward = Experience::GetExperienceForAction(action);
    if (WorldSynchronizer* sync = synchronizer(); sync && reward.messageId != -1)
        sync->PlayerEarnXP(player, reward.xp);
}

// Pays the main character. The signature, bar and rank checks after the reward run even when the
// action pays nothing, so other progress in the profile is noticed here as well.
void MultiplayerStatsManager::EarnXPMP(Experience::eActions action)
{
    const Experience::Reward reward = Experience::GetExperienceForAction(action);
    GameSettings* settings = profile();
    if (reward.messageId != -1)
    {
        settings->AddXP(reward.xp);
        Hud* h = hud();
        if (static_cast<int>(action) == ACTION_KILL_CHAIN)
        {
            // The chain length comes from the local player's record: without one, nothing shows.
            for (PlayerStats* record : m_players)
                if (record && record->GetOwner() && record->GetOwner()->IsMainCharacter())
                {
                    if (h)
                        h->StartXPMessage(reward.messageId, reward.xp, record->m_killChain);
                    playSound(k_xpSound);
                    break;
                }
        }
        else
        {
            if (h)
                h->StartXPMessage(reward.messageId, reward.xp);
            playSound(k_xpSound);
        }
    }

    UpdateKillSignature();

    // The stored rank may be anything a record holds: the table is read only inside 1 to 72.
    SetXPBar(false);
    const int r = m_rank.rank;
    // Entry r of the table is where rank r + 1 begins: at rank 5, entry 5 is the start of rank 6.
    // The last rank has no such entry and is excluded by the bound.
    if (r >= 1 && r < RanksMP::k_rankCount && settings->GetXP() >= RanksMP::CurrentTable()[r])
        LevelUp();
}

void MultiplayerStatsManager::LevelUp()
{
    Hud* h = hud();
    if (h)
        h->RankPop();
    playSound(k_rankUpSound);

    // The rank is worked out anew from the total XP instead of being raised by one, so a single
    // large award can cross several thresholds in one call.
    const int rank = RanksMP::RankForXp(profile()->GetXP(), RanksMP::CurrentTable());
    m_rank = RanksMP::Rank();
    m_rank.rank = static_cast<std::int8_t>(rank);
    // Has to follow the new rank, so that the bar takes both its start and its maximum from it.
    SetXPBar(true);

    // Only what the last rank adds: a jump over several ranks announces its last step.
    const RanksMP::Rank before = RanksMP::GetUnlockedItemsForRank(rank > 1 ? rank - 1 : 1);
    const RanksMP::Rank after = RanksMP::GetUnlockedItemsForRank(rank);
    if (h && rank > 1)
    {
        // The exclusive or leaves only the bits that differ: 0011 before and 0111 after leave
        // 0100, so weapon 2 alone is announced.
        for (int w = 0; w < RanksMP::k_weaponBits; ++w)
            if (((before.weapons ^ after.weapons) >> w) & 1u)
                h->StartWeaponUnlockedMessage(w);
        if (before.flashGrenades != after.flashGrenades)
            h->StartGrenadeFlashUnlockedMessage(after.flashGrenades - before.flashGrenades);
        if (before.fragGrenades != after.fragGrenades)
            h->StartGrenadeFragUnlockedMessage(after.fragGrenades - before.fragGrenades);
        for (int s = 0; s < SkillsMP::SKILL_COUNT; ++s)
            if ((((before.skills ^ after.skills) >> s) & 1u) || before.skillLevels[s] != after.skillLevels[s])
                h->StartSkillUnlockedMessage(s, after.skillLevels[s]);
    }
    if (h)
        h->StartNewRankMessage(after.nameText);

    if (const int trophy = rankTrophy(rank); trophy >= 0)
        profile()->UnlockTrophy(GetConstant(68, trophy));

    if (WorldSynchronizer* sync = synchronizer())
        sync->SendOnlineScore(false, false);
}

// Compares the signatures unlocked now with the stored mask and returns early when they are equal,
// which keeps the score from being sent on every award.
void MultiplayerStatsManager::UpdateKillSignature()
{
    const std::uint64_t mask = UnlockedKillSignatures();
    if (mask == m_killSignatureMask)
        return;
    // Only changed bits are shown: a mask going from 5 to 13 differs by 8, which is signature 3.
    const std::uint64_t changed = mask ^ m_killSignatureMask;
    if (Hud* h = hud())
        for (int i = 0; i < KillSignaturesMP::k_count; ++i)
            if ((changed >> i) & 1u)
                h->StartKillSignatureUnlockedMessage(KillSignaturesMP::killSignatures[i].text);
    if (WorldSynchronizer* sync = synchronizer())
        sync->SendOnlineScore(false, false);
    // Stored even when there is no HUD to show the news, so a change is handled once and not
    // repeated at the next award.
    m_killSignatureMask = mask;
}
