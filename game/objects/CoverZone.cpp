/*
 * Turns a placed, scaled box into a row of cover spots and tracks who holds them. Initialize
 * derives the spot count, the cover line and the zone box from position, scale and yaw, so these
 * must be set before it runs. TakeCoverSpot and FreeCoverSpot change the spot table and the
 * occupied count together; m_farthest has a meaning only while the zone is full and is cleared or
 * recomputed with them. Update applies the triggers, refreshes the farthest occupant and then
 * moves the main character into or out of cover.
 */
#include "game/objects/CoverZone.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/line3d.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/TriggerZone.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

constexpr float k_radiansToDegrees = 180.f / 3.14159265358979f;
// Half the side of the zone's unit box; its corners move in by 40 for the cover line.
constexpr float k_half = 50.f;
constexpr float k_lineInset = 40.f;
// One spot per 125 units of the zone's longer side.
constexpr int k_spotLength = 125;
// Far beyond any wall of a level (128,000 units); a damaged zone size cannot claim more.
constexpr int k_maxSpots = 1024;

// The distance between two coordinates cut to whole units; a span no int holds (a damaged
// size) counts as the longest one, and one that is not a number as none.
int truncatedLength(float from, float to)
{
    // Each end is cut before subtracting: 10.9 to 260.2 gives 260 - 10 = 250, not 249. The work is
    // done in double because the result may not fit an int.
    const double length = std::fabs(std::trunc(static_cast<double>(to)) - std::trunc(static_cast<double>(from)));
    // Only NaN differs from itself.
    if (length != length)
        return 0;
    // The bound is tested before the cast, since converting a double outside the int range is
    // undefined.
    return length < static_cast<double>(INT_MAX) ? static_cast<int>(length) : INT_MAX;
}
// A zone this high or lower is low cover (crouching behind it).
constexpr float k_lowCoverHeight = 100.f;
// Where the first occupant stands from the zone box's low edge.
constexpr float k_spotOffset = 62.f;

// The first two colour the zone box by side, the last two the interaction box by whether a spot is
// taken.
constexpr std::uint32_t k_playerSideColour = 0xFFFF0000;
constexpr std::uint32_t k_otherSideColour = 0xFFFFFF00;
constexpr std::uint32_t k_emptyColour = 0xFF0000FF;
constexpr std::uint32_t k_takenColour = 0xFF00FF00;

// Height is left out, and no root is taken because the results are only compared with each other.
float squaredXZ(const vector3d<float>& a, const vector3d<float>& b)
{
    const float dx = a.X - b.X;
    const float dz = a.Z - b.Z;
    return dx * dx + dz * dz;
}

// Update relies on a true result to use the world and its scene manager without testing them
// again.
bool visualDebug(const World* world)
{
    const GameSettings* settings = GameSettings::GetInstance();
    return settings && world && world->GetSceneManager() && settings->GetDebugDrawFlag(1);
}

} // namespace

CoverZone::~CoverZone() { delete m_record; }

void CoverZone::Load(Structs::CoverZone& record)
{
    GameObject::Load(record);
    // A record already present is kept and refilled, since a derived class may have put its own
    // there.
    if (!m_record)
        m_record = new Structs::CoverZone;
    m_coverKind = record.coverKind;
    m_side = record.side;
    m_needsTrigger = record.needsTrigger != 0;
    // The plain fields are read first, so they do not depend on what this call leaves in the
    // source record.
    Structs::TakeRecord(*m_record, record);
}

float CoverZone::GetYawDegrees() const { return m_rotation.Y * k_radiansToDegrees; }

void CoverZone::Initialize()
{
    GameObject::Initialize();
    InitFloor();
    m_localBox.Set(vector3d<float>(-k_half, -k_half, -k_half), vector3d<float>(k_half, k_half, k_half));

    // The unit box is 100 across, so a scale of 2.5 gives 250 units, 125 to either side of the
    // position.
    const vector3d<float> c0 = m_position - m_scale * k_half;
    const vector3d<float> c1 = m_position + m_scale * k_half;
    const int lengthX = truncatedLength(c0.X, c1.X);
    const int lengthZ = truncatedLength(c0.Z, c1.Z);
    // The division rounds down: 300 by 100 units gives 300 / 125 = 2 spots. A zone shorter than
    // 125 still gets one.
    m_spotCount = std::max(1, std::max(lengthX, lengthZ) / k_spotLength);
    if (m_spotCount > k_maxSpots)
        m_spotCount = k_maxSpots;
    m_lowCover = c1.Y - c0.Y <= k_lowCoverHeight;

    const float yaw = GetYawDegrees();
    const float mid = (c0.Y + c1.Y) / 2.f;
    // The line lies 40 units inside the high-z edge and is turned afterwards. At the origin with
    // scale 2.5 in x and 1 in z it runs from x -85 to 85 at z 10.
    m_coverLine[0] = vector3d<float>(c0.X + k_lineInset, mid, c1.Z - k_lineInset);
    m_coverLine[1] = vector3d<float>(c1.X - k_lineInset, mid, c1.Z - k_lineInset);
    for (vector3d<float>& end : m_coverLine)
        end.rotateXZBy(yaw, m_position);

    // Turning can swap which corner is lower, so the box is grown from one corner to the other to
    // keep its edges ordered. A quarter turn makes 250 by 100 into 100 by 250.
    vector3d<float> r0 = c0;
    vector3d<float> r1 = c1;
    r0.rotateXZBy(yaw, m_position);
    r1.rotateXZBy(yaw, m_position);
    m_zoneBox.reset(r0);
    m_zoneBox.addInternalPoint(r1);
    // Widening comes last, so the spot count and cover line keep the zone's own size.
    if (IsClass(2))
        FillTile(m_zoneBox);

    // The table gets exactly m_spotCount entries, which the tests for a full zone rely on. Running
    // Initialize again drops the reservations without telling their holders.
    m_spots.assign(static_cast<std::size_t>(m_spotCount), nullptr);
    m_occupiedCount = 0;
    m_farthest = nullptr;
}

void CoverZone::FillTile(aabbox3d<float>& box) { TriggerZone::FillTile(box); }

bool CoverZone::ServesMainCharacter(const Character& main) const
{
    // A side equal to constant 13/2 serves any main character. Otherwise the side is a team mask
    // and one shared bit is enough: side 1 and mask 3 match.
    return m_side == GetConstant(13, 2) || (static_cast<std::uint32_t>(m_side) & main.GetTeamMask()) != 0;
}

void CoverZone::Update(int dt)
{
    const bool debug = visualDebug(m_world);
    if (debug)
        m_world->GetSceneManager()->RenderDebug(
            m_zoneBox, korin::video::SColor(m_side == GetConstant(13, 1) ? k_playerSideColour : k_otherSideColour));

    GameObject::Update(dt);

    if (m_needsTrigger)
    {
        // Triggered clears the bit it reports. With both bits set the zone opens, and bit 0 stays
        // pending for a later update.
        if (Triggered(1))
            m_open = true;
        else if (Triggered(0))
            m_open = false;
    }
    // Occupants move, so a full zone looks again each update. With one spot the answer is always
    // that spot's holder, set when it was taken.
    if (m_occupiedCount == m_spotCount && m_spotCount > 1)
        ComputeFarthestChar();

    Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
    if (main && ServesMainCharacter(*main))
    {
        if (main->m_coverZone == this)
        {
            // The mark set on entry lasts until this zone's next update.
            main->m_enteredCover = false;
            if (!TestInZone(main))
            {
                main->SetIsInCoverSpot(false);
                main->SetCoverZone(nullptr);
            }
        }
        else if (TestInZone(main) && !main->IsInCoverSpot())
        {
            // A main character already in a cover spot is left alone, so an overlapping zone does
            // not take it over.
            main->SetCoverZone(this);
            main->m_enteredCover = true;
            main->SetIsInCoverSpot(true);
        }
    }

    if (debug)
        m_world->GetSceneManager()->RenderDebug(m_boundingBox,
                                                korin::video::SColor(m_occupiedCount == 0 ? k_emptyColour : k_takenColour));
}

void CoverZone::OnObjectDeleted(GameObject* object)
{
    GameObject::OnObjectDeleted(object);
    if (!object || !object->IsCharacter())
        return;
    // A deleted character left in the table would be followed by the next ComputeFarthestChar.
    for (Character* occupant : m_spots)
        if (occupant && occupant == object)
        {
            FreeCoverSpot(occupant);
            return;
        }
}

// ---- the spots

Character* CoverZone::GetSpot(int index) const
{
    return index >= 0 && index < static_cast<int>(m_spots.size()) ? m_spots[static_cast<std::size_t>(index)] : nullptr;
}

bool CoverZone::HasRoom(Character* character) const
{
    if (m_needsTrigger && !m_open)
        return false;
    if (m_occupiedCount < m_spotCount)
        return true;
    if (!character || !m_farthest)
        return false;
    // The newcomer must be strictly closer: at 200 units against 300, 90000 > 40000 gives room,
    // while equal distances do not.
    return squaredXZ(m_farthest->GetPosition(), m_position) > squaredXZ(character->GetPosition(), m_position);
}

// Takes the first free spot or, in a full zone when allowed, the farthest occupant's. Trigger and
// distance are not tested here but in HasRoom, and setting the newcomer's m_coverZone is left to
// the caller.
bool CoverZone::TakeCoverSpot(Character* character, bool replaceFarthest)
{
    if (!character)
        return false;
    if (character->m_coverZone == this)
        return true;
    const bool full = m_occupiedCount >= m_spotCount;
    int spot = -1;
    bool replacing = false;
    for (int i = 0; i < static_cast<int>(m_spots.size()); ++i)
    {
        Character* occupant = m_spots[static_cast<std::size_t>(i)];
        if (!occupant)
        {
            spot = i;
            break;
        }
        if (replaceFarthest && full && occupant == m_farthest)
        {
            spot = i;
            replacing = true;
            break;
        }
    }
    if (spot < 0)
        return false;
    if (replacing)
    {
        Character* replaced = m_spots[static_cast<std::size_t>(spot)];
        // Cleared before the old occupant is told, so that nothing run by that call still finds it
        // as the farthest.
        m_farthest = nullptr;
        replaced->SetCoverZone(nullptr);
    }
    else
        ++m_occupiedCount;
    m_spots[static_cast<std::size_t>(spot)] = character;
    if (m_occupiedCount >= m_spotCount)
        ComputeFarthestChar();
    return true;
}

// A character without a spot here changes nothing, so the count falls only when an entry is
// cleared.
void CoverZone::FreeCoverSpot(Character* character)
{
    if (!character)
        return;
    for (Character*& occupant : m_spots)
        if (occupant == character)
        {
            occupant = nullptr;
            --m_occupiedCount;
            m_farthest = nullptr;
            return;
        }
}

void CoverZone::ComputeFarthestChar()
{
    m_farthest = nullptr;
    if (m_occupiedCount < m_spotCount || m_spots.empty())
        return;
    // Spot 0 is the answer when no later spot offers a candidate, so a full zone still names
    // someone.
    m_farthest = m_spots[0];
    float farthest = 0.f;
    for (std::size_t i = 1; i < m_spots.size(); ++i)
    {
        Character* occupant = m_spots[i];
        if (!occupant || occupant->IsMainCharacter() || TestInZone(occupant))
            continue;
        const float d = squaredXZ(occupant->GetPosition(), m_position);
        if (d > farthest)
        {
            farthest = d;
            m_farthest = occupant;
        }
    }
}

vector3d<float> CoverZone::GetBestCoverPosition() const { return (m_coverLine[0] + m_coverLine[1]) * 0.5f; }

vector3d<float> CoverZone::GetBestCoverPosition(Character* character) const
{
    if (character && !character->IsMainCharacter())
    {
        const int n = static_cast<int>(m_spots.size());
        for (int i = 0; i < n; ++i)
        {
            if (m_spots[static_cast<std::size_t>(i)] != character)
                continue;
            const int dx = std::abs(static_cast<int>(m_zoneBox.MaxEdge.X) - static_cast<int>(m_zoneBox.MinEdge.X));
            const int dz = std::abs(static_cast<int>(m_zoneBox.MaxEdge.Z) - static_cast<int>(m_zoneBox.MinEdge.Z));
            // Spots are spread evenly over the longer side. With x from -125 to 125 and two spots,
            // spot 0 stands at -125 + 0 + 62 = -63 and spot 1 at -125 + 125 + 62 = 62.
            const float fraction = static_cast<float>(i) / static_cast<float>(n);
            if (dz < dx)
                return vector3d<float>(m_zoneBox.MinEdge.X + fraction * static_cast<float>(dx) + k_spotOffset,
                                       m_position.Y, m_position.Z);
            return vector3d<float>(m_position.X, m_position.Y,
                                   m_zoneBox.MinEdge.Z + fraction * static_cast<float>(dz) + k_spotOffset);
        }
    }
    if (!character)
        return GetBestCoverPosition();
    return korin::core::line3d<float>(m_coverLine[0], m_coverLine[1]).getClosestPoint(character->GetPosition());
}

// ---- inside

bool CoverZone::TestInZone(GameObject* object) const
{
    // IsPointInside ignores height, so the floors must match or an object one storey up would
    // count as inside.
    return object && GetFloorIndex() == object->GetFloorIndex() && IsPointInside(object->GetPosition());
}

bool CoverZone::IsPointInside(const vector3d<float>& p) const
{
    return p.X > m_zoneBox.MinEdge.X && p.X < m_zoneBox.MaxEdge.X && p.Z > m_zoneBox.MinEdge.Z &&
           p.Z < m_zoneBox.MaxEdge.Z;
}
