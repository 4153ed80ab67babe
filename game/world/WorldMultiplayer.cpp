// The multiplayer world services: the match's spawn points, flag bases and bomb sites, the
// choice of where a player respawns, the flags and the active bomb, the characters handed to
// network players and the match (re)start.

#include <cstdlib>

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/Character.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/SpawnPointMP.h"
#include "game/ui/Hud.h"
#include "game/ui/ProgressBar.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

// Match modes (low three bits of the mode byte); 0 is free for all, 1 team deathmatch.
constexpr int k_modeCaptureTheFlag = 2;
constexpr int k_modeBomb = 3;
// Squared distances of the scoring: team-mates beyond 500 units help, within 100 block.
constexpr float k_teamMateFar = 250000.f;
// Between the two limits a team-mate counts against a point, as an enemy does: at 300 units the
// squared distance is 90000, which lies between 10000 and 250000.
constexpr float k_teamMateNear = 10000.f;
// The square of 20000 units; characters farther away than that all weigh the same.
constexpr float k_maxDistanceSq = 4e8f;
// Characters scored per choice: far more than a match has players.
constexpr int k_maxScoredCharacters = 256;
// Pickable objects collected at a match start.
constexpr int k_maxMatchPickables = 32;

int MatchMode() { return GameSettings::GetInstance()->Multiplayer().GetMatchType(); }
bool IsTeamMode(int mode) { return mode >= 1 && mode <= 3; }
// In these modes the team of a spawn point decides who may use it; in the other modes it is
// ignored.
bool IsRestrictedMode(int mode) { return mode == k_modeCaptureTheFlag || mode == k_modeBomb; }

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Squared distance, capped, and never 0: a character standing on a point must not make its
// score infinite.
double ScoreDistanceSq(const korin::core::vector3d<float>& a, const korin::core::vector3d<float>& b)
{
    const float dx = a.X - b.X;
    const float dy = a.Y - b.Y;
    const float dz = a.Z - b.Z;
    double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    if (d2 > k_maxDistanceSq)
        d2 = k_maxDistanceSq;
    return d2 < 1.0 ? 1.0 : d2;
}

// One spawn point that passed the filters of ChooseSpawnPoint. A higher score is better, and
// scores can be negative because enemies subtract from them.
struct Candidate
{
    // Index into m_mpSpawnPoints, not into the candidate table; the two differ as soon as one
    // point is filtered out.
    int point;
    double score;
    // −1: nobody near; otherwise the smallest squared distance to an enemy (0 blocked).
    double nearest;
    // Filled in by a second pass, since the mean it depends on is known only after all the points
    // are scored.
    bool kept;
};

} // namespace

// The limit also protects ChooseSpawnPoint, whose local arrays hold k_maxSpawnPoints entries and
// are filled from this list without a check of their own.
void World::MP_AddSpawnPoint(SpawnPointMP* point)
{
    if (!point)
        return;
    if (m_mpSpawnPointCount >= k_maxSpawnPoints)
    {
        appDebugLog("MP_AddSpawnPoint: more than %d spawn points; the rest are not used\n", k_maxSpawnPoints);
        return;
    }
    m_mpSpawnPoints[m_mpSpawnPointCount++] = point;
}

// The order of registration gives each site the index that MP_SetBomb(int) takes and
// MP_GetBombIndex returns.
void World::MP_AddBomb(GameObject* site)
{
    if (!site)
        return;
    if (m_mpBombCount >= k_maxBombSites)
    {
        appDebugLog("MP_AddBomb: more than %d bomb sites; the rest are not used\n", k_maxBombSites);
        return;
    }
    m_mpBombs[m_mpBombCount++] = site;
}

SpawnPointMP* World::MP_GetSpawnPoint(int index) const
{
    return index >= 0 && index < m_mpSpawnPointCount ? m_mpSpawnPoints[index] : nullptr;
}

SpawnPointMP* World::RandomSpawnPoint(SpawnPointMP* const* points, int count)
{
    // An empty list must leave here, as the modulo below would divide by zero.
    if (count <= 0)
    {
        appDebugLog("MP_GetRandomSpawnPoint: no spawn point to choose from\n");
        return nullptr;
    }
    return points[std::rand() % count];
}

// Chooses in up to two passes: the caller's strictness first, then a relaxed pass if the strict
// one asks for it. A relaxed pass never sets repeat, so there is no third.
SpawnPointMP* World::MP_GetRandomSpawnPoint(Character* character, bool relaxed)
{
    if (!character)
    {
        appDebugLog("MP_GetRandomSpawnPoint: no character\n");
        return nullptr;
    }
    bool repeat = false;
    SpawnPointMP* chosen = ChooseSpawnPoint(character, relaxed, repeat);
    if (repeat)
        chosen = ChooseSpawnPoint(character, true, repeat);
    // The next choice skips this point, so the character does not come back at the same place
    // twice running while others qualify. A failed choice keeps the earlier memory.
    if (chosen)
        character->m_lastSpawnPoint = chosen;
    return chosen;
}

// Scores each usable point by the inverse squared distances to the other characters and the active
// bomb, drops those below the mean and rolls among the rest. When a strict pass finds no
// candidate, or nothing to tell the kept ones apart, it returns null with repeat set.
SpawnPointMP* World::ChooseSpawnPoint(Character* character, bool relaxed, bool& repeat)
{
    repeat = false;
    const int mode = MatchMode();
    const bool teamMode = IsTeamMode(mode);
    const bool restricted = IsRestrictedMode(mode);
    const int team = character->GetTeam();
    const int neutral = GetConstant(66, 0);
    // Matters in the restricted modes: an invisible character in a strict pass gets its own team's
    // points, while a visible one or a relaxed pass may also use the neutral ones.
    const bool ownTeamOnly = !character->IsVisible() && !relaxed;
    // Null outside the bomb mode or without an active bomb, which turns off both the exclusion
    // zone and the bomb's share of the score.
    const korin::core::vector3d<float>* bomb =
        mode == k_modeBomb && m_mpActiveBomb ? &m_mpActiveBomb->GetPosition() : nullptr;

    // The others that count: living and spawned; their places and whether they are team-mates
    // are taken once for all the points.
    int allCount = 0;
    Character* const* all = GetAllCharacters(allCount);
    korin::core::vector3d<float> others[k_maxScoredCharacters];
    bool mates[k_maxScoredCharacters];
    int otherCount = 0;
    for (int i = 0; all && i < allCount && otherCount < k_maxScoredCharacters; ++i)
    {
        Character* other = all[i];
        if (!other || other == character || !other->IsAlive() || other->IsUnspawned())
            continue;
        others[otherCount] = other->GetPosition();
        // In free for all nobody is a team-mate, whatever the team numbers say, so all the others
        // score as enemies.
        mates[otherCount] = teamMode && other->GetTeam() == team;
        ++otherCount;
    }

    if (otherCount == 0)
    {
        // Nobody else lives: any point will do, within the team's own in a restricted mode.
        if (!restricted)
            return RandomSpawnPoint(m_mpSpawnPoints, m_mpSpawnPointCount);
        // Neutral points are left out here, and the character's last point is not skipped. With no
        // point of its own team the result is null.
        SpawnPointMP* own[k_maxSpawnPoints];
        int ownCount = 0;
        for (int i = 0; i < m_mpSpawnPointCount; ++i)
            if (m_mpSpawnPoints[i]->GetTeam() == team && !m_mpSpawnPoints[i]->IsFlagBase())
                own[ownCount++] = m_mpSpawnPoints[i];
        return RandomSpawnPoint(own, ownCount);
    }

    const double minDistance = GetConstant(44, 8);
    const double minDistanceSq = minDistance * minDistance;
    // Compared as read with a squared distance, unlike the minimum distance above, which is
    // squared first.
    const float bombExclusionSq = static_cast<float>(GetConstant(44, 7));
    Candidate table[k_maxSpawnPoints];
    int accepted = 0;
    double sum = 0.0;
    for (int i = 0; i < m_mpSpawnPointCount; ++i)
    {
        SpawnPointMP* point = m_mpSpawnPoints[i];
        // Holds in the relaxed pass too. If the last used point is the one usable point of the
        // level, nothing is accepted and the fallback after the loop decides.
        if (point->IsFlagBase() || point == character->m_lastSpawnPoint)
            continue;
        if (restricted)
        {
            const int pointTeam = point->GetTeam();
            if (pointTeam != team && (ownTeamOnly || pointTeam != neutral))
                continue;
        }
        const korin::core::vector3d<float>& at = point->GetPosition();
        if (!relaxed && bomb && (at - *bomb).getLengthSQ() < bombExclusionSq)
            continue;

        Candidate entry = {i, 0.0, -1.0, false};
        for (int k = 0; k < otherCount; ++k)
        {
            const double d2 = ScoreDistanceSq(others[k], at);
            // The weight is 1/d², so near characters dominate: one at 1000 units changes the score
            // by 0.000001, one at 200 units by 0.000025, twenty-five times as much.
            if (mates[k])
            {
                // A blocking team-mate leaves the score alone and sets nearest to 0. That sticks
                // whatever the order of the characters, because a later enemy distance is at least
                // 1 and cannot replace it.
                if (d2 > k_teamMateFar)
                    entry.score += 1.0 / d2;
                else if (d2 < k_teamMateNear)
                    entry.nearest = 0.0;
                else
                    entry.score -= 1.0 / d2;
            }
            else
            {
                if (entry.nearest < 0.0 || d2 < entry.nearest)
                    entry.nearest = d2;
                entry.score -= 1.0 / d2;
            }
        }
        if (bomb)
        {
            // The bomb also counts for the minimum distance, as if an enemy stood on it, and
            // weighs twice as much as one in the score.
            const double d2 = ScoreDistanceSq(*bomb, at);
            if (entry.nearest < 0.0 || d2 < entry.nearest)
                entry.nearest = d2;
            entry.score -= 2.0 / d2;
        }
        // A strict pass needs the nearest threat strictly beyond the minimum distance, so a
        // blocked point (0) fails. A relaxed pass takes blocked and close points as well and lets
        // the score tell them apart.
        if (relaxed || entry.nearest < 0.0 || entry.nearest > minDistanceSq)
        {
            table[accepted++] = entry;
            sum += entry.score;
        }
    }

    if (accepted == 0)
    {
        if (!relaxed)
        {
            repeat = true;
            return nullptr;
        }
        // The last resort draws from the whole list, with none of the filters of the loop applied;
        // it gives null when the level registered no points.
        return RandomSpawnPoint(m_mpSpawnPoints, m_mpSpawnPointCount);
    }

    // Points below the mean never win; the rest share the roll by how far they rise above the
    // least of them.
    const double mean = sum / accepted;
    double least = 0.0;
    double keptSum = 0.0;
    int kept = 0;
    for (int i = 0; i < accepted; ++i)
    {
        Candidate& entry = table[i];
        // A score equal to the mean is kept. With equal scores, rounding can still put the mean
        // just above them all, which is why kept may end at 0.
        entry.kept = !(entry.score < mean);
        if (!entry.kept)
            continue;
        // The first kept score starts the minimum; starting from 0 would be wrong, since the
        // scores may all be positive.
        if (kept == 0 || entry.score < least)
            least = entry.score;
        keptSum += entry.score;
        ++kept;
    }
    // The sum of what each kept score has above the least. Scores 1, 5, 6 and 8 have mean 5; 5, 6
    // and 8 are kept, the least is 5 and the spread is 19 − 15 = 4.
    const double spread = keptSum - least * kept;
    // Without a spread there are no shares to roll for, and the division below would be by zero.
    // This happens with a single kept point as well as with equal scores.
    if (kept == 0 || spread <= 0.0)
    {
        if (!relaxed)
        {
            repeat = true;
            return nullptr;
        }
        // Equal chances among the kept points, or among all the accepted ones when rounding kept
        // none.
        SpawnPointMP* equal[k_maxSpawnPoints];
        int equalCount = 0;
        for (int i = 0; i < accepted; ++i)
            if (table[i].kept || kept == 0)
                equal[equalCount++] = m_mpSpawnPoints[table[i].point];
        return RandomSpawnPoint(equal, equalCount);
    }

    // One of the hundred values 0.00 to 0.99.
    const double roll = (std::rand() % 100) / 100.0;
    double running = 0.0;
    for (int i = 0; i < accepted; ++i)
    {
        if (!table[i].kept)
            continue;
        // With the kept scores 5, 6 and 8 the shares are 0, 0.25 and 0.75: rolls up to 0.24 give
        // the second point, the others the third. The least kept score has no share and is not
        // drawn here.
        running += (table[i].score - least) / spread;
        if (running > roll)
            return m_mpSpawnPoints[table[i].point];
    }
    // The shares add up to about 1 and the roll stops at 0.99, so the loop normally returns first.
    // Entry 0 exists because accepted is above 0 here.
    return m_mpSpawnPoints[table[0].point];
}

SpawnPointMP* World::MP_GetFlagBase(int team) const
{
    for (int i = 0; i < m_mpSpawnPointCount; ++i)
        if (m_mpSpawnPoints[i]->IsFlagBase() && m_mpSpawnPoints[i]->GetTeam() == team)
            return m_mpSpawnPoints[i];
    return nullptr;
}

GameObject* World::MP_GetTeamFlag(int team) const
{
    SpawnPointMP* base = MP_GetFlagBase(team);
    return base ? base->GetFlag() : nullptr;
}

// Brings a team's flag in line with its current owner, which can be nobody, the base itself or a
// character: first whether it is shown and active, then where it hangs and at what size.
void World::MP_UpdateFlag(int team)
{
    Hud* hud = CurrentHud();
    SpawnPointMP* base = MP_GetFlagBase(team);
    GameObject* flag = base ? base->GetFlag() : nullptr;
    if (flag)
    {
        const bool shown = MatchMode() == k_modeCaptureTheFlag;
        base->SetVisible(shown);
        Character* player = GetMainCharacter();
        GameObject* holder = flag->GetOwner();
        if (holder && holder == player)
        {
            // The HUD shows the flag the player carries.
            flag->SetVisible(false);
            flag->Activate(nullptr, false);
        }
        else if (shown)
        {
            flag->SetVisible(true);
            flag->Activate(nullptr, true);
            flag->Respawn();
        }
        else
        {
            flag->SetVisible(false);
            flag->Activate(nullptr, false);
        }

        // A flag carried by the main character goes to the other branch: it is hidden, so it is
        // detached rather than hung on the model.
        if (holder && holder->IsCharacter() && holder != player)
        {
            // The constant is a percentage: 50 gives a scale of 0.5.
            flag->SetUniformScale(static_cast<float>(GetConstant(44, 1)) / 100.f);
            flag->AttachToObject(holder, "flag_hold");
        }
        else
        {
            // Undoes the carried size and attachment before the zone box is taken again from the
            // bounding volume, so the box fits the full-size flag.
            flag->SetUniformScale(1.f);
            flag->Detach();
            flag->UpdateZoneBoxFromBoundingVolume();
        }

        if (holder && (holder == base || holder == player) && player && player->GetTeam() == team && hud)
            hud->SetObjectiveText("");
    }
    // Runs even when the team has no base or no flag.
    if (hud)
        hud->UpdateFlagIndicator();
}

// Walks the level's whole object list by metatype, so it also reaches bombs and targets that were
// not registered through MP_AddBomb.
void World::MP_HideAllBombs()
{
    GameObjectList* list = GetGameObjectList();
    if (!list)
        return;
    const int bomb = GetConstant(38, 206);
    const int target = GetConstant(38, 205);
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        const int metatype = object->GetMetatypeId();
        if (metatype != bomb && metatype != target)
            continue;
        object->SetVisible(false);
        object->Activate(nullptr, false);
        if (metatype == target)
            object->SetObstruct(false);
    }
}

// Makes one site the active bomb; null leaves the match without one. A site that is already active
// and visible is left alone, so repeating the call does not respawn it.
void World::MP_SetBomb(GameObject* site)
{
    if (site && site == m_mpActiveBomb && site->IsVisible())
        return;
    // Must come before the site is shown, because it hides the new site and its target along with
    // the rest.
    MP_HideAllBombs();
    m_mpActiveBomb = site;
    if (!site)
        return;
    site->SetVisible(true);
    site->Activate(nullptr, true);
    site->Respawn();
    if (GameObject* target = site->GetTarget())
    {
        target->SetVisible(true);
        target->Activate(nullptr, true);
        // Restores the obstruction that MP_HideAllBombs took away from the targets.
        target->SetObstruct(true);
        target->Respawn();
    }
    if (Hud* hud = CurrentHud())
        hud->MP_UpdateTargetObjective();
}

// An index outside the registered sites, such as the −1 of MP_GetBombIndex, clears the active
// bomb.
void World::MP_SetBomb(int index)
{
    MP_SetBomb(index >= 0 && index < m_mpBombCount ? m_mpBombs[index] : nullptr);
}

GameObject* World::MP_GetRandomBomb()
{
    if (m_mpBombCount <= 0)
        return nullptr;
    return m_mpBombs[std::rand() % m_mpBombCount];
}

int World::MP_GetBombIndex() const
{
    if (!m_mpActiveBomb)
        return -1;
    for (int i = 0; i < m_mpBombCount; ++i)
        if (m_mpBombs[i] == m_mpActiveBomb)
            return i;
    // The active bomb was set by pointer and is not among the registered sites.
    return -1;
}

// The player models have consecutive metatype ids: with a first id of 40, model 3 asks for an
// object of metatype 43. Null when no first id is set or the object found is not a character.
Character* World::MP_AssingModel(int model)
{
    if (m_firstPlayerModelMetatype < 0)
        return nullptr;
    GameObject* object = GetAvailableObject(m_firstPlayerModelMetatype + model);
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

Character* World::MP_SpawnNetworkObject(int model, const char* name, bool /*unused*/, bool local)
{
    // The local player uses the main character that already exists, and the model number is then
    // ignored.
    Character* character = local ? GetMainCharacter() : MP_AssingModel(model);
    if (!character)
        return nullptr;
    character->SetCharacterName(name);
    character->MPFirstSpawn();
    return character;
}

void World::StartMP()
{
    // Objects picked up during the last match come back where the level put them.
    if (GameObjectList* list = GetGameObjectList())
    {
        const int pickable = GetConstant(21, 8);
        GameObject* collected[k_maxMatchPickables];
        int count = 0;
        for (GameObject* object = list->GetFirstObject(); object && count < k_maxMatchPickables;
             object = object->GetNext())
            if (object->GetClassId() == pickable)
                collected[count++] = object;
        // Pickables with a spawn time of 0 are left as they are.
        for (int i = 0; i < count; ++i)
            if (collected[i]->GetSpawnTime() != 0)
                collected[i]->Unspawn(false);
    }

    Hud* hud = CurrentHud();
    WorldSynchronizer* sync = Gameplay::s_instance ? Gameplay::s_instance->GetWorldSynchronizer() : nullptr;
    // Without a synchronizer the host does not count as alone, so the match timer can still start.
    const bool alone = sync && sync->IsHostAlone();
    const int limit = GameSettings::GetInstance()->Multiplayer().GetTimeLimit();
    if (!hud)
        return;
    hud->SetObjectiveText("");
    // The limit is in minutes and the timer takes milliseconds: 10 becomes 600000. A limit of 0 or
    // less starts no timer.
    if (limit > 0 && !alone)
        hud->StartTimer(limit * 60000);
    hud->InitProgressBarsText();
    // Alone, nobody plants or defuses: the bomb timer does not run.
    ProgressBar* bombTimer = hud->m_progressBars[Hud::k_topBar];
    if (alone && MatchMode() == k_modeBomb && bombTimer && bombTimer->running)
        bombTimer->Stop();
}

void World::UnspawnWeaponRacks()
{
    GameObjectList* list = GetGameObjectList();
    if (!list)
        return;
    const int rack = GetConstant(21, 18);
    const int otherRack = GetConstant(21, 13);
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
        if (object->GetClassId() == rack || object->GetClassId() == otherRack)
            object->Unspawn(false);
}
