// A soldier in a network match: its 10-byte record (what the host decides of its health and
// what the machine that drives it reports of its action, weapon and stance), the legs of a copy
// that the network drives, the flag and bomb objectives, and the move to another object.

#include "game/characters/Character.h"

#include <cmath>
#include <cstdint>

#include "engine/core/korinMath.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/MultiplayerMatchSettings.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/multiplayer/MultiplayerStatsManager.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuMPHelpers.h"
#include "game/ui/ProgressBar.h"
#include "game/world/AnimScript.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

// Objective texts (constants group 83), each formatted with the player's name.
constexpr int k_textCaptured = 415;
constexpr int k_textDropped = 417;
constexpr int k_textRescued = 420;
constexpr int k_textReturned = 422;
constexpr int k_textDefusing = 423;
constexpr int k_soundCaptured = 4775;
constexpr int k_soundDropped = 4776;
constexpr int k_soundReturned = 4777;
constexpr int k_soundDefusing = 4779;
// The blend of a copy's leg animations (ms).
constexpr int k_legBlendMs = 132;
constexpr int k_modeCaptureTheFlag = 2;

Gameplay* gameplay() { return Gameplay::s_instance; }
// Null when there is no gameplay or no match, so callers need to test only this one pointer.
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }
Hud* hud() { return gameplay() ? gameplay()->GetHud() : nullptr; }
SoundManager* sound() { return SoundManager::s_instance; }

int matchMode() { return GameSettings::GetInstance()->Multiplayer().GetMatchType(); }

// Health × 10 as the record carries it: truncated, never negative, and above 102.3 the
// field's highest value rather than its low bits, so that a player with more health never
// reads as nearly dead.
int wireHealth(float health)
{
    // Written as a negated comparison so that a NaN health also goes out as 0. The upper bound is
    // tested before the cast, which keeps the conversion to int in range. For example, 57.56
    // scales to 575.6 and is sent as 575.
    if (!(health > 0.f))
        return 0;
    const double scaled = static_cast<double>(health) * 10.0;
    if (scaled >= Character::k_maxSyncHealth)
        return Character::k_maxSyncHealth;
    return static_cast<int>(scaled);
}

// A flag's owner may be a character, its base or null. Only the first counts as held, so a flag at
// its base or lying on the ground can still be taken.
bool heldByCharacter(const GameObject* flag)
{
    const GameObject* holder = flag->GetOwner();
    return holder && holder->IsCharacter();
}

// A tile a flag may lie on: walkable and unobstructed.
bool isFreeTile(PathFinding& paths, int grid, float x, float z)
{
    const PathFindingGrid::Tile* tile = paths.GetRealTile(grid, x, z);
    return tile && PathFindingGrid::Walkable(*tile) == 1 && PathFindingGrid::Obstruction(*tile) == 0;
}

} // namespace

// ---- the record

SyncStateGameObject* Character::MP_CreateSyncState(int& size)
{
    // The synchroniser keeps the record it was given; a second call clears the same record so
    // that no copy of the pointer is left dangling.
    if (m_syncRecord)
        *m_syncRecord = SyncStateGameObject();
    else
        m_syncRecord = new SyncStateGameObject();
    size = k_syncSize;
    m_syncBlend = 0.2f;
    return m_syncRecord;
}

// The first match wins, so the order of the tests is a priority: a soldier who reloads while
// jumping down sends 2, not 6. The codes must stay within 0 to 7, because the record gives them
// three bits.
int Character::GetSyncActionCode() const
{
    if (IsPerformingAction_SwitchWeapon() || IsPerformingAction_SwapCurrentWeapon() || IsPerformingAction_SwapWeapon())
        return 1;
    if (IsPerformingAction_Reload())
        return 2;
    if (IsPerformingAction_ThrowGrenade())
        return 3;
    if (IsPerformingAction_Shoot())
        return 4;
    if (IsPerformingAction_Melee())
        return 5;
    if (IsJumpingDown())
        return 6;
    return 0;
}

// Fills bytes 6 to 9 after the base class has written its part. The host writes health, attacker
// and hit type; the machine that drives the soldier writes action, weapon slot and stance. A host
// that drives its own soldier writes both halves. MP_SyncStateFrom unpacks the same layout, so the
// two must change together.
void Character::MP_SyncStateTo(SyncStateGameObject& record) const
{
    GameObject::MP_SyncStateTo(record);
    std::uint8_t* b = record.bytes;
    if (MP_IsNetworkServer())
    {
        WorldSynchronizer* sync = synchronizer();
        const int health = wireHealth(m_health);
        const int attacker = (sync ? sync->GetNetworkId(m_lastAttacker) : -1) & 0x0F;
        const int hitType = m_lastHitType & 0x07;
        // Health takes ten bits, the attacker four and the hit type three, spread over bytes 6 to
        // 8. For example, health 57.5 (575, or 0x23F), attacker 3 and hit type 4 give b[6] = 0x3F,
        // b[7] = 0x0E and the lowest bit of b[8] set.
        b[6] = static_cast<std::uint8_t>(health & 0xFF);
        b[7] = static_cast<std::uint8_t>(((health >> 8) & 0x03) | (attacker << 2) | ((hitType & 0x03) << 6));
        // Byte 8 is shared: its lowest bit is the top bit of the hit type, and the other seven
        // belong to the driving machine. Each side masks its own bits so that it doesn't erase the
        // other's.
        b[8] = static_cast<std::uint8_t>((b[8] & 0xFE) | (hitType >> 2));
    }
    if (!m_syncRecord || HasFlag(18))
        return;
    // No weapon (−1) goes out as 31.
    const int slot = m_currentWeaponSlot & 0x1F;
    // The slot's five bits are split, four in the high half of byte 8 and the fifth in the lowest
    // bit of byte 9. Slot 18, reloading and crouched, gives 0x24 in byte 8 (plus the hit type bit)
    // and 0x05 in the low bits of byte 9, whose top three bits are kept.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x01) | (GetSyncActionCode() << 1) | ((slot & 0x0F) << 4));
    b[9] = static_cast<std::uint8_t>((b[9] & 0xE0) | (slot >> 4) | (IsMoving() ? 0x02 : 0) | (IsCrouched() ? 0x04 : 0) |
                                     (IsInIronSight() ? 0x08 : 0) | (m_blindnessCounter > 0 ? 0x10 : 0));
}

void Character::MP_SyncStateFrom(const SyncStateGameObject& record)
{
    // In state 9 the base class's part of the record is skipped, but health, weapon and stance
    // below are still read.
    if (!HasState(9))
        GameObject::MP_SyncStateFrom(record);
    // The legs read the last record even while the copy is driven here.
    if (m_syncRecord && m_syncRecord != &record && HasFlag(18))
        *m_syncRecord = record;
    const std::uint8_t* b = record.bytes;

    // The host decides health, so it ignores these fields; the other machines take them over.
    if (!MP_IsNetworkServer())
    {
        WorldSynchronizer* sync = synchronizer();
        const int health = b[6] | ((b[7] & 0x03) << 8);
        const int hitType = ((b[7] >> 6) & 0x03) | ((b[8] & 0x01) << 2);
        m_lastAttacker = sync ? sync->GetNetworkGameObject((b[7] >> 2) & 0x0F) : nullptr;
        m_lastHitType = hitType;
        // The test below truncates, so a health under 1 counts as a death there and has to wait
        // out the grace time as well.
        const float h = static_cast<float>(health * 0.1);
        // A death sent before the respawn reached the host must not kill the new life.
        if (static_cast<int>(h) > 0 || GetLifeTime() >= k_respawnGraceMs)
        {
            // A loss goes through DamageHealth so that it is handled as a hit from the attacker. A
            // drop from 80 to 57.5 is passed on as 22.5 damage. Differences up to 0.1, one step of
            // the field, are ignored because the sender truncates.
            if (m_lastAttacker && m_health > 0.f && m_health - h > 0.1f)
                DamageHealth(m_lastAttacker, m_health - h,
                             hitType == 1   ? DAMAGE_HEADSHOT
                             : hitType == 4 ? DAMAGE_MELEE
                                            : DAMAGE_NORMAL);
            // Set after DamageHealth, so the host's value stands whatever the damage call did to
            // the health. Regained health also arrives through this line, without a damage call.
            m_health = h;
        }
    }

    // From here on only a copy driven by the network is changed, on the host as well as on the
    // other machines. A soldier driven here keeps its own weapon and stance.
    if (!m_syncRecord || !HasFlag(18))
        return;
    // Joins the split slot again: 0x24 and 0x05 give 2 + 16 = 18.
    int slot = (b[8] >> 4) | ((b[9] & 0x01) << 4);
    // A slot the copy does not have (31: no weapon) leaves it without one.
    if (slot >= m_weaponSlotCount || !m_weaponAvailable)
        slot = -1;
    // The record names only the weapon in hand, so on a change the copy is left with that single
    // slot available, or with none. UpdateWeaponSpawn runs last, when the slot, the table and the
    // count agree.
    if (slot != m_currentWeaponSlot)
    {
        for (int i = 0; m_weaponAvailable && i < m_weaponSlotCount; ++i)
            m_weaponAvailable[i] = 0;
        m_currentWeaponSlot = slot;
        m_availableWeaponCount = 0;
        if (slot >= 0)
        {
            m_weaponAvailable[slot] = 1;
            m_availableWeaponCount = 1;
        }
        UpdateWeaponSpawn();
    }
    const bool crouched = (b[9] & 0x04) != 0;
    if (crouched != m_crouched)
    {
        // The old stance is kept here so that the next Update finds the two different and raises
        // m_stanceChanged.
        m_wasCrouched = m_crouched;
        m_crouched = crouched;
    }
    // The record carries the flash as one bit without its remaining time, so each record that has
    // it set restarts a fixed time, and Update counts that down if no more records come.
    m_blindnessCounter = (b[9] & 0x10) ? k_syncFlashMs : 0;
    // Update returns early for a hidden copy, so a living one has to be shown before its legs and
    // the rest of its frame run again.
    if (!IsVisible() && m_health > 0.f)
        SetVisible(true);
}

// Returns −1 when the network does not drive this character, which differs from 0, a received
// record that reports none of the coded actions.
int Character::GetReceivedActionCode() const
{
    if (!m_syncRecord || !HasFlag(18))
        return -1;
    return (m_syncRecord->bytes[8] >> 1) & 0x07;
}

// ---- the legs of a copy

int Character::GetSlaveStanceIndex() const
{
    const std::uint8_t bits = m_syncRecord ? m_syncRecord->bytes[9] : 0;
    // Crouching wins over the sights when both bits are set. One-handed weapons use the second
    // group of three, so the index runs from 0 to 5: crouched with a one-handed weapon gives 2 + 3
    // = 5, and the stance table needs six entries.
    int index = (bits & 0x04) ? 2 : (bits & 0x08) ? 1 : 0;
    if (const Weapon* weapon = GetCurrentWeapon(); weapon && weapon->IsOneHanded())
        index += 3;
    return index;
}

int Character::GetSlaveMoveAnim(const vector3d<float>& dir, float& w0, float& w1, int& cycle) const
{
    w0 = w1 = 0.f;
    cycle = 0;
    if (!m_slaveStances)
        return -1;
    const SlaveStance& set = m_slaveStances[GetSlaveStanceIndex()];
    const int id = dir.Z > 0.f ? (dir.X > 0.f ? set.forwardRight : set.forwardLeft)
                               : (dir.X > 0.f ? set.backwardRight : set.backwardLeft);
    const float sum = std::fabs(dir.Z) + std::fabs(dir.X);
    if (sum > 0.f)
    {
        w0 = std::fabs(dir.Z) / sum;
        w1 = std::fabs(dir.X) / sum;
    }
    cycle = set.cycleDistance;
    return id;
}

// Turns a step in the world into a unit direction relative to the yaw, ignoring height.
// Subtracting π/2 converts the atan2 angle to the yaw convention in which 0 faces +Z: at yaw 0, a
// step along +Z gives an angle of 0 and the direction (0, 0, 1).
vector3d<float> Character::SlaveMoveDirection(float yaw, const vector3d<float>& from, const vector3d<float>& to)
{
    const vector3d<float> delta = to - from;
    const float g = GetAngleDeltaRad(yaw, std::atan2(delta.Z, delta.X) - korin::core::PI / 2.f);
    return vector3d<float>(std::sin(g), 0.f, std::cos(g));
}

void Character::UpdateSlaveLegAnim()
{
    const vector3d<float> previous = m_slaveLastPosition;
    // Stored before the early returns, so that a copy that starts walking after a pause measures
    // one frame's step and not the whole way since it last walked.
    m_slaveLastPosition = m_position;
    SceneObject* scene = m_sceneObject;
    if (!scene || !m_syncRecord)
        return;
    const bool moving = (m_syncRecord->bytes[9] & 0x02) != 0;
    if (!(m_health > 0.f && moving))
    {
        scene->SetMotionFilterEnabled(false);
        // A background animation of −1 means the legs are not walking. The state's own animation
        // is therefore restored only on the first still frame and is not restarted on the
        // following ones.
        if (scene->GetBackgroundAnim() != -1)
        {
            scene->SwitchBackgroundAnim(-1, 0);
            SwitchAnim(m_stateAnimId, k_legBlendMs, SceneObject::TimeBehavior(1));
        }
        return;
    }

    // A state that lets the legs walk stops its own animation for them.
    bool stopped = false;
    if (const auto* state = dynamic_cast<const GameObjectState*>(GetCurrentState()))
        if (const Structs::GameObjectState* record = state->GetObjectRecord();
            record && record->instructionId == GetConstant(58, 184) && scene->GetCurrentAnim() != -1)
        {
            SwitchAnim(-1, 0, SceneObject::TimeBehavior(0));
            stopped = true;
        }

    const vector3d<float> delta = m_position - previous;
    const vector3d<float> direction = SlaveMoveDirection(m_rotation.Y, previous, m_position);
    float w0 = 0.f;
    float w1 = 0.f;
    int cycle = 0;
    const int id = GetSlaveMoveAnim(direction, w0, w1, cycle);
    if (id == -1)
        return;
    // The legs also have to be started again when the state's animation was just stopped, even if
    // the walking animation keeps the same id.
    if (stopped || id != scene->GetBackgroundAnim())
        scene->SwitchBackgroundAnim(id, k_legBlendMs);
    // Set on every moving frame, because the direction can shift within one diagonal without
    // changing the id.
    scene->SetBackgroundMixedAnimWeight(id, w0, w1);
    scene->SetMotionFilterEnabled(true);

    // The legs cover the distance travelled: one cycle per cycle distance.
    const double travelled = std::sqrt(static_cast<double>(delta.X) * delta.X + static_cast<double>(delta.Z) * delta.Z);
    // Converts distance into animation time. With a cycle distance of 120 and an animation of 800
    // ms, a step of 30 advances it by 200 ms. A cycle distance of 0 gives no advance instead of a
    // division by zero.
    double ms = cycle > 0 ? travelled / cycle * scene->GetAnimLength(id) : 0.0;
    // The negated test also catches a NaN, which must not reach the cast to int.
    if (!(ms >= 0.0))
        ms = 0.0;
    // A copy that jumped far would otherwise overflow the step.
    if (ms > 1.0e6)
        ms = 1.0e6;
    const bool wrapped = scene->UpdateBackgroundAnim(static_cast<int>(ms));
    if (m_animScript)
        m_animScript->AdvanceTo(scene->GetCurrentBackgroundMasterAnim(), scene->GetCurrentBackgroundAnimFrame(), wrapped);
}

// ---- teams and flags

int Character::GetTeam() const
{
    WorldSynchronizer* sync = synchronizer();
    return sync ? sync->GetPlayerTeam(this) : -1;
}

// Gives the opposing team's flag. Any team other than the first, including the −1 of a character
// without a team, gets the first team's flag, so callers that care must check the team themselves.
int Character::GetFlagTarget() const
{
    return GetTeam() == GetConstant(66, 1) ? GetConstant(66, 2) : GetConstant(66, 1);
}

// A non-null flag implies that m_world is set, which is why the flag methods use m_world without a
// test once they have checked the flag.
GameObject* Character::TeamFlag(int team) const { return m_world ? m_world->MP_GetFlag(team) : nullptr; }

void Character::ShowObjectiveText(int text) const
{
    Hud* h = hud();
    if (!h)
        return;
    WorldSynchronizer* sync = synchronizer();
    const char* name = sync ? sync->GetPlayerName(this) : nullptr;
    // The text is data: the name is put in place of its conversion, never used as a format.
    char line[Hud::k_mpTextSize];
    menump::FormatArgs(line, sizeof line, menump::Message(text), {name ? name : ""});
    h->SetObjectiveText("");
    h->SetObjectiveText(line);
}

// Finds where a dropped flag lies: the centre of the carrier's tile if that is free, otherwise the
// centre of a neighbouring tile, at the carrier's height. The range test on the position keeps the
// conversions to integers within bounds.
vector3d<float> Character::FlagDropPoint() const
{
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    const int s = paths ? paths->GetTileSize() : 0;
    // Without tiles the flag lies where the carrier stood.
    if (s <= 0 || !std::isfinite(m_position.X) || !std::isfinite(m_position.Z) || std::fabs(m_position.X) > 1.0e9f ||
        std::fabs(m_position.Z) > 1.0e9f)
        return m_position;
    const long long h = s / 2;
    // Rounds to the centre of a tile, away from zero on either side because the remainder takes
    // the sign of the coordinate. With tiles of 100, 270 becomes 270 − 70 + 50 = 250 and −270
    // becomes −250.
    const auto centre = [s, h](float v) {
        const long long i = static_cast<long long>(v);
        const long long r = i % s;
        return static_cast<float>(i > 0 ? i - r + h : i - r - h);
    };
    const float x = centre(m_position.X);
    const float z = centre(m_position.Z);
    const int grid = GetFloorIndex();
    if (isFreeTile(*paths, grid, m_position.X, m_position.Z))
        return {x, m_position.Y, z};
    const float step = static_cast<float>(s);
    // The first free neighbour wins, not the nearest. From centre (250, 250) with tiles of 100 the
    // search tries (150, 150), (150, 250), (150, 350), then (250, 150) and so on. If none is free,
    // the diagonal neighbour toward +X and +Z is used.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
        {
            if (i == 0 && j == 0)
                continue;
            const float px = x + static_cast<float>(i) * step;
            const float pz = z + static_cast<float>(j) * step;
            if (isFreeTile(*paths, grid, px, pz))
                return {px, m_position.Y, pz};
        }
    return {x + step, m_position.Y, z + step};
}

void Character::DropFlag()
{
    const int target = GetFlagTarget();
    WorldSynchronizer* sync = synchronizer();
    // When the host is alone the flag is only refreshed in the world; its owner, the score and the
    // texts stay untouched. The other flag methods follow the same rule.
    if (sync && sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(target);
        return;
    }
    if (IsMainCharacter())
        if (Hud* h = hud())
            h->ShowFlagIndicator(false);
    GameObject* flag = TeamFlag(target);
    // Calling this for someone who is not carrying the flag is harmless to the flag: it ends here,
    // before the owner or position changes.
    if (!flag || flag->GetOwner() != this)
        return;
    ShowObjectiveText(k_textDropped);
    if (SoundManager* s = sound())
        s->PlayEx(k_soundDropped, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
    flag->SetOwner(nullptr);
    flag->SetPosition(FlagDropPoint());
    // Called once owner and position are both final, an order that the return and rescue keep too.
    m_world->MP_UpdateFlag(target);
}

void Character::DropCarriedFlag()
{
    // Outside capture the flag, or without a team, there is nothing to drop. The team test matters
    // because GetFlagTarget would still name a flag for −1.
    if (matchMode() == k_modeCaptureTheFlag && GetTeam() != -1)
        DropFlag();
}

bool Character::CaptureFlag()
{
    const int target = GetFlagTarget();
    WorldSynchronizer* sync = synchronizer();
    // Without a match there is no one to ask and nothing to capture.
    if (!sync)
        return false;
    if (sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(target);
        return false;
    }
    GameObject* flag = TeamFlag(target);
    // The request to the match comes last, so it is sent only when the local conditions hold. If
    // it is refused, nothing has been changed yet.
    if (!flag || heldByCharacter(flag) || !(m_health > 0.f) || !sync->RequestCaptureFlag(this))
        return false;
    ShowObjectiveText(k_textCaptured);
    if (SoundManager* s = sound())
        s->Play(k_soundCaptured, false, 0);
    flag->SetOwner(this);
    m_world->MP_UpdateFlag(target);
    if (IsMainCharacter())
        if (Hud* h = hud())
            h->ShowFlagIndicator(true);
    if (sync->HasMatchStatistics())
    {
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncCaptureFlag(this);
        sync->UpdateScore();
    }
    return true;
}

// In capture the flag this completes the return at once. In other modes it only requests the
// start; ReturnFlagCompleted finishes the return in a later call and CancelReturnFlag withdraws
// it.
bool Character::ReturnFlag()
{
    const int target = GetFlagTarget();
    WorldSynchronizer* sync = synchronizer();
    if (!sync)
        return false;
    if (sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(target);
        return false;
    }
    if (IsMainCharacter())
        if (Hud* h = hud())
            h->ShowFlagIndicator(false);
    // Capture the flag scores the moment the carrier is home.
    if (matchMode() == k_modeCaptureTheFlag)
        return ReturnFlagCompleted();
    const GameObject* flag = TeamFlag(target);
    if (flag && flag->GetOwner() == this && m_health > 0.f)
        return sync->RequestReturnFlag(this);
    return false;
}

// Changes no local state apart from the refresh for a lone host; the result tells whether the
// carrier's request was accepted.
bool Character::CancelReturnFlag()
{
    const int target = GetFlagTarget();
    WorldSynchronizer* sync = synchronizer();
    if (!sync)
        return false;
    if (sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(target);
        return false;
    }
    const GameObject* flag = TeamFlag(target);
    return flag && flag->GetOwner() == this && sync->RequestCancelReturnFlag(this);
}

bool Character::ReturnFlagCompleted()
{
    const int target = GetFlagTarget();
    WorldSynchronizer* sync = synchronizer();
    if (!sync)
        return false;
    if (sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(target);
        return false;
    }
    GameObject* flag = TeamFlag(target);
    if (!flag || flag->GetOwner() != this || !(m_health > 0.f) || !sync->RequestReturnFlagCompleted(this))
        return false;
    ShowObjectiveText(k_textReturned);
    if (SoundManager* s = sound())
        s->Play(k_soundReturned, false, 0);
    // The captured flag goes back to its own base, not the carrier's. Without a base it stays
    // where it is and ends up with no owner, which releases the carrier either way.
    SpawnPointMP* base = m_world->MP_GetFlagBase(target);
    if (base)
        flag->SetPosition(base->GetPosition());
    flag->SetOwner(base);
    sync->IncFlagReturned(this);
    m_world->MP_UpdateFlag(target);
    if (sync->HasMatchStatistics())
    {
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncReturnFlag(this);
        sync->UpdateScore();
    }
    return true;
}

bool Character::RescueFlag()
{
    // Unlike the methods above, this works on the character's own team's flag.
    const int own = GetTeam();
    WorldSynchronizer* sync = synchronizer();
    if (!sync)
        return false;
    if (sync->IsHostAlone())
    {
        if (m_world)
            m_world->MP_UpdateFlag(own);
        return false;
    }
    GameObject* flag = TeamFlag(own);
    if (!flag || heldByCharacter(flag) || !(m_health > 0.f) || !sync->RequestRescueFlag(this))
        return false;
    ShowObjectiveText(k_textRescued);
    SpawnPointMP* base = m_world->MP_GetFlagBase(own);
    flag->SetOwner(base);
    if (base)
        flag->SetPosition(base->GetPosition());
    m_world->MP_UpdateFlag(own);
    if (sync->HasMatchStatistics())
    {
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncSaveFlag(this);
        sync->UpdateScore();
    }
    return true;
}

// ---- the bomb

bool Character::StartDefuseBomb()
{
    WorldSynchronizer* sync = synchronizer();
    // The count of defusers is the match's: without one nobody defuses.
    if (!sync || sync->IsHostAlone() || !sync->RequestStartDefuseBomb(this))
        return false;
    // A second defuser joins the running bar and sound.
    if (sync->GetDefuserCount() == 0)
    {
        if (Hud* h = hud())
            if (ProgressBar* bar = h->m_progressBars[Hud::k_bottomBar])
                bar->Start(static_cast<unsigned>(GetConstant(44, 2)), 0, false);
        ShowObjectiveText(k_textDefusing);
        if (SoundManager* s = sound())
            s->Play(k_soundDefusing, true, 0);
    }
    // Raised after the test for 0 above, so only the first defuser starts the bar, text and sound.
    sync->IncDefuserCount();
    if (sync->HasMatchStatistics())
    {
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncStartDefuseBomb(this);
        sync->UpdateScore();
    }
    return true;
}

bool Character::CancelDefuseBomb()
{
    WorldSynchronizer* sync = synchronizer();
    if (!sync || sync->IsHostAlone() || !sync->RequestCancelDefuseBomb(this))
        return false;
    // Lowered before the test, the reverse of the start. With two defusers the first cancel leaves
    // 1 and the bar runs on; the second reaches 0 and stops it.
    sync->DecDefuserCount();
    if (sync->GetDefuserCount() == 0)
    {
        if (Hud* h = hud())
            if (ProgressBar* bar = h->m_progressBars[Hud::k_bottomBar])
            {
                bar->Start(false);
                bar->Stop();
            }
        if (SoundManager* s = sound())
            s->Stop(k_soundDefusing, 0);
    }
    if (sync->HasMatchStatistics())
    {
        if (MultiplayerStatsManager* stats = sync->GetStatsManager())
            stats->IncCancelDefuseBomb(this);
        sync->UpdateScore();
    }
    return true;
}

// ---- warps

void Character::WarpToObject(GameObject* where, int ms)
{
    if (!where)
        return;
    const vector3d<float> to = where->GetPosition();
    const double dx = static_cast<double>(to.X) - m_position.X;
    const double dy = static_cast<double>(to.Y) - m_position.Y;
    const double dz = static_cast<double>(to.Z) - m_position.Z;
    // The limit squared in 64 bits: a large constant must not wrap to a small or negative one.
    const std::int64_t limit = GetConstant(6, 34);
    const std::int64_t limitSquared = limit * limit;
    if (dx * dx + dy * dy + dz * dz > static_cast<double>(limitSquared))
    {
        SetPosition(to);
        SetRotation(where->GetRotation());
        if (Weapon* weapon = GetCurrentWeapon())
        {
            weapon->SetPosition(m_position);
            weapon->SetRotation(m_rotation);
            weapon->UpdateRoom(false);
        }
        // The floor is looked up at the new position before the character is snapped onto it. The
        // arms follow afterwards, so that they take over the final place.
        UpdateFloor(false);
        SnapOnFloor(false);
        if (m_arms)
        {
            m_arms->m_pitch = 0.f;
            m_arms->SnapThisToOwner();
            if (CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr)
                scene->ResetCameraRoom();
        }
        return;
    }
    m_warpFromPosition = m_position;
    m_warpFromRotation = m_rotation;
    m_warpToPosition = to;
    // Keeps only the target's yaw, so a tilted object doesn't leave the character leaning.
    m_warpToRotation = vector3d<float>(0.f, where->GetRotation().Y, 0.f);
    // A value of 0 or more marks the warp as running; meanwhile Update withholds the player's root
    // motion so that the two don't both move the body.
    m_warpElapsed = 0;
    // A duration of 0 selects the default from the constants.
    m_warpDuration = ms != 0 ? ms : GetConstant(6, 78);
}
