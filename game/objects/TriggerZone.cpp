#include "game/objects/TriggerZone.h"

#include <algorithm>
#include <cmath>

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectList.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

constexpr std::uint32_t k_emptyColour = 0xFF0000FF;
constexpr std::uint32_t k_occupiedColour = 0xFF00FF00;
// Tiles of the path-finding grid that FillTile snaps to.
constexpr float k_tileSize = 100.f;

// A list of exactly one empty name counts as no names.
int NameCount(const std::vector<char*>& names)
{
    if (names.size() == 1 && (!names[0] || !names[0][0]))
        return 0;
    return static_cast<int>(names.size());
}

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Triggers every target but the zone itself and the unspawned ones. A trigger may change the
// target list; the walk keeps its own copy (on the stack for the usual few targets: zones fire
// on every entry and exit). Kept out of the zone's trigger, which runs without it when the
// targets are not told, as on most entries and exits.
[[gnu::noinline]] void NotifyTargets(const std::vector<GameObject*>& list, GameObject* zone, GameObject* by, int id)
{
    constexpr std::size_t k_fewTargets = 16;
    GameObject* few[k_fewTargets];
    std::vector<GameObject*> many;
    GameObject** targets = few;
    const std::size_t count = list.size();
    if (count > k_fewTargets)
    {
        many = list;
        targets = many.data();
    }
    else
        std::copy(list.begin(), list.end(), few);
    for (std::size_t i = 0; i < count; ++i)
    {
        GameObject* target = targets[i];
        if (target && target != zone && !target->IsUnspawned())
            target->Trigger(by, id, zone);
    }
}

// Whether a point lies over a box, seen from above.
inline bool OverBox(const vector3d<float>& p, const aabbox3d<float>& box)
{
    return p.X > box.MinEdge.X && p.X < box.MaxEdge.X && p.Z > box.MinEdge.Z && p.Z < box.MaxEdge.Z;
}

// Whether the step from `from` to `to` passes over the inside of a box, seen from above (edges
// excluded, as in OverBox): the part of the step within each axis' slab, and whether the two
// parts overlap.
bool StepCrossesBox(const vector3d<float>& from, const vector3d<float>& to, const aabbox3d<float>& box)
{
    float enter = 0.f;
    float leave = 1.f;
    const auto clip = [&enter, &leave](float start, float delta, float low, float high)
    {
        if (delta == 0.f)
            return start > low && start < high;
        float t0 = (low - start) / delta;
        float t1 = (high - start) / delta;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        return enter < leave;
    };
    return clip(from.X, to.X - from.X, box.MinEdge.X, box.MaxEdge.X) &&
           clip(from.Z, to.Z - from.Z, box.MinEdge.Z, box.MaxEdge.Z);
}

// The longest step taken as a walk through a zone: the player's run in the slowest frame the loop
// lets through, with room to spare. A longer one is a jump to another place (a respawn, a warp),
// which passes through nothing.
constexpr float k_longestStep = 250.f;

} // namespace

// ---- name conditions

void NameCondition::BuildCondition(int count, const char* const* names)
{
    m_names.clear();
    m_prefixes.clear();
    m_or = IterationConditionOr();
    m_and = IterationConditionAnd();
    if (count > k_maxNames)
        count = k_maxNames;
    m_names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        if (names[i])
            m_names.emplace_back(names[i]);
    // The prefix filters point into the kept names, which no longer move.
    for (const std::string& name : m_names)
    {
        m_prefixes.push_back(std::make_unique<IterationConditionPrefix>(name.c_str()));
        m_or.Add(m_prefixes.back().get());
    }
    if (!m_prefixes.empty())
        m_and.Add(&m_or);
}

// ---- loading and initialisation

TriggerZone::~TriggerZone() { delete m_record; }

void TriggerZone::Load(Structs::TriggerZone& record)
{
    GameObject::Load(record);
    const int filters = NameCount(record.filterNames);
    m_filter.BuildCondition(filters, record.filterNames.data());
    const int triggers = NameCount(record.triggerNames);
    m_triggerNames.BuildCondition(triggers, record.triggerNames.data());
    m_allInside = record.allInside != 0;
    m_notifyTargets = record.notifyTargets != 0;
    m_notifyEnterer = record.notifyEnterer != 0;
    m_testFacing = record.testFacing != 0;
    m_actionButtons.assign(record.actionButtons.begin(), record.actionButtons.end());
    m_actionButtonsCopy = m_actionButtons;
    m_triggerId = record.triggerId;
    m_fillTiles = record.fillTiles != 0;
    m_useBoundingVolume = record.useBoundingVolume != 0;
    if (m_useBoundingVolume)
        m_useMeshBox = true;
    if (!m_record)
        m_record = new Structs::TriggerZone;
    Structs::TakeRecord(*m_record, record);
}

void TriggerZone::Initialize()
{
    GameObject::Initialize();
    CacheObjectsToTest();
    if (m_triggerNames.GetCount() > 0)
        CacheTriggers();
    PlaceFirstZone();
}

void TriggerZone::PlaceFirstZone()
{
    GetBoundingVolume(m_zones[0]);
    if (m_fillTiles)
        FillTile(m_zones[0]);
    if (m_zoneSizeX >= 0 && m_zoneSizeZ >= 0)
    {
        const float hx = static_cast<float>(m_zoneSizeX / 2);
        const float hz = static_cast<float>(m_zoneSizeZ / 2);
        const float hy = m_zoneSizeY >= 0 ? static_cast<float>(m_zoneSizeY / 2)
                                          : m_zones[0].MaxEdge.Y - m_zones[0].MinEdge.Y;
        const float c = std::cos(m_rotation.Y);
        const float s = std::sin(m_rotation.Y);
        const float x = std::fabs(hx * c + hz * s);
        const float z = std::fabs(-hx * s + hz * c);
        if (m_useBoundingVolume)
            GetBoundingVolume(m_zones[0]);
        else
            m_zones[0] = aabbox3d<float>(m_position.X - x, m_position.Y - hy, m_position.Z - z, m_position.X + x,
                                         m_position.Y + hy, m_position.Z + z);
    }
    m_zonesPosition = m_position;
}

void TriggerZone::UpdateZoneBoxFromBoundingVolume()
{
    // A zone dropped where it stands now (a match's flag off its carrier): its 3D object is
    // brought there first, so that the box is not the one it had on the carrier's hand.
    if (korin::scene::ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr)
    {
        SyncRootNode();
        root->updateAbsolutePosition(true);
    }
    // The further boxes move with the zone, as the frame update would move them.
    if (!m_useBoundingVolume)
        UpdateZonesPos(m_position - m_zonesPosition);
    PlaceFirstZone();
}

bool TriggerZone::AddZone(const aabbox3d<float>& box, bool fillTiles)
{
    if (m_zoneCount >= k_maxZones)
        return false;
    m_zones[m_zoneCount] = box;
    if (fillTiles)
        FillTile(m_zones[m_zoneCount]);
    ++m_zoneCount;
    return true;
}

void TriggerZone::UpdateZonesPos(const vector3d<float>& delta)
{
    for (int i = 0; i < m_zoneCount; ++i)
    {
        m_zones[i].MinEdge += delta;
        m_zones[i].MaxEdge += delta;
    }
}

void TriggerZone::FillTile(aabbox3d<float>& box)
{
    box.MinEdge.X = std::floor(box.MinEdge.X / k_tileSize) * k_tileSize + 1.f;
    box.MinEdge.Z = std::floor(box.MinEdge.Z / k_tileSize) * k_tileSize + 1.f;
    // An exact multiple still moves up by a whole tile.
    box.MaxEdge.X = (std::floor(box.MaxEdge.X / k_tileSize) + 1.f) * k_tileSize - 1.f;
    box.MaxEdge.Z = (std::floor(box.MaxEdge.Z / k_tileSize) + 1.f) * k_tileSize - 1.f;
}

// ---- the watched objects and the trigger targets

void TriggerZone::CacheObjectsToTest(GameObject* leaving)
{
    m_recache = false;
    GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    // One walk of the list: zones cache again whenever an object is made or deleted.
    std::vector<GameObject*> found;
    found.reserve(m_tested.size() + 1);
    if (list)
        for (GameObject* object = list->GetFirst(&m_filter.Get()); object;
             object = list->GetNext(&m_filter.Get(), object))
            found.push_back(object);
    // A deleted object is gone from the list whatever the list still holds while its deletion
    // is announced. The zone itself is watched like any other object its filter passes.
    std::erase_if(found, [leaving](GameObject* o) { return o == leaving; });
    const int count = static_cast<int>(found.size());
    if (count == 0)
    {
        m_testedCount = 0;
        m_tested.clear();
        m_inside.clear();
        m_playerLooked = nullptr;
        return;
    }
    if (count == m_testedCount && found == m_tested)
        return;
    std::vector<std::uint8_t> inside(found.size(), 0);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = 0; j < m_tested.size(); ++j)
            if (m_tested[j] == found[i])
                inside[i] = m_inside[j];
    m_tested = std::move(found);
    m_inside = std::move(inside);
    m_testedCount = count;
    m_playerLooked = nullptr;
}

void TriggerZone::CacheTriggers(GameObject* leaving)
{
    m_triggerTargets.clear();
    if (GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr; list && m_triggerNames.GetCount())
        for (GameObject* object = list->GetFirst(&m_triggerNames.Get()); object;
             object = list->GetNext(&m_triggerNames.Get(), object))
            m_triggerTargets.push_back(object);
    std::erase_if(m_triggerTargets, [this, leaving](GameObject* o) { return o == this || o == leaving; });
    m_triggerTargets.push_back(this);
}

bool TriggerZone::TestFilter(GameObject* object) const { return object && m_filter.Get().IsRespected(*object); }

bool TriggerZone::TestTrigger(GameObject* object) const
{
    return object && HasTrigger() && m_triggerNames.GetCount() > 0 && m_triggerNames.Get().IsRespected(*object);
}

void TriggerZone::OnObjectCreated(GameObject* object)
{
    GameObject::OnObjectCreated(object);
    if (!object || object == this)
        return;
    // The watched list is made again at the zone's next update, before it tests anything: a
    // walk of every object at each creation made a load of many zones cubic in its objects.
    if (!HasFilter() || TestFilter(object))
        m_recache = true;
    if (TestTrigger(object))
        CacheTriggers();
}

void TriggerZone::OnObjectDeleted(GameObject* object)
{
    GameObject::OnObjectDeleted(object);
    if (!object || object == this)
        return;
    if (!HasFilter() || TestFilter(object))
    {
        for (std::size_t i = 0; i < m_tested.size(); ++i)
            if (m_tested[i] == object && m_inside[i])
            {
                m_inside[i] = 0;
                OnObjectExit(object);
            }
        CacheObjectsToTest(object);
    }
    if (TestTrigger(object))
        CacheTriggers(object);
}

// ---- inside or outside

bool TriggerZone::TestInZone(GameObject* object) const
{
    if (!object)
        return false;
    // With the bounding volume, box 0 is taken fresh from it: the box that the zone's riders and
    // its obstruction read is where the zone stands now. The test asks nothing else of the zone.
    if (m_useBoundingVolume)
        GetBoundingVolume(const_cast<aabbox3d<float>&>(m_zones[0]));
    const auto boxAt = [this](int i) -> const aabbox3d<float>& { return m_zones[i]; };
    const vector3d<float>& p = object->GetPosition();
    // Most watched objects are over none of the boxes: they are turned away on their position
    // alone, before their state, floor and follower are looked up.
    int first = 0;
    while (first < m_zoneCount && !OverBox(p, boxAt(first)))
        ++first;
    if (first == m_zoneCount || object->IsUnspawned())
        return false;
    const bool following = m_followObject || object->GetFollowObject();
    if (!following)
    {
        if (GetFloorIndex() != object->GetFloorIndex())
            return false;
        // On the zone's floor and over box `first`: inside, unless the facing is asked for.
        if (!m_testFacing)
            return true;
    }
    const auto overBox = [&p](const aabbox3d<float>& box) { return OverBox(p, box); };
    for (int i = first; i < m_zoneCount; ++i)
    {
        const aabbox3d<float>& box = boxAt(i);
        if (!overBox(box))
            continue;
        if (following && (p.Y < box.MinEdge.Y || p.Y > box.MaxEdge.Y))
            return false;
        if (m_testFacing && !TestFacing(object))
            continue;
        return true;
    }
    return false;
}

bool TriggerZone::OverAnyZone(const vector3d<float>& p) const
{
    for (int i = 0; i < m_zoneCount; ++i)
        if (OverBox(p, m_zones[i]))
            return true;
    return false;
}

bool TriggerZone::TestInZone(const vector3d<float>& p) const
{
    for (int i = 0; i < m_zoneCount; ++i)
    {
        const aabbox3d<float>& box = m_zones[i];
        if (p.X > box.MinEdge.X && p.X < box.MaxEdge.X && p.Y > box.MinEdge.Y && p.Y < box.MaxEdge.Y &&
            p.Z > box.MinEdge.Z && p.Z < box.MaxEdge.Z)
            return true;
    }
    return false;
}

bool TriggerZone::TestFacing(GameObject* object) const
{
    const float limit = static_cast<float>(GetConstant(6, 79)) * 3.14159265f / 180.f;
    return std::fabs(GetAngleDeltaRad(m_rotation.Y, object->GetRotation().Y)) < limit;
}

// ---- the frame

void TriggerZone::Update(int dt)
{
    GameObject::Update(dt);
    if (m_recache)
        CacheObjectsToTest();
    if (m_followObject)
        GetBoundingVolume(m_zones[0]);
    else if (!m_useBoundingVolume && m_position != m_zonesPosition)
        UpdateZonesPos(m_position - m_zonesPosition);
    m_zonesPosition = m_position;
    if (IsActive())
    {
        // The usual zone keeps its own test, on its floor and without the facing: the walk
        // makes that test itself, without a call per object, and reads the zone's floor once
        // (and again after each trigger, which may move the zone).
        const bool ownFloorTest = !m_insideTestOverridden && !m_useBoundingVolume && !m_testFacing;
        int zoneFloor = ownFloorTest ? GetFloorIndex() : -1;
        for (std::size_t i = 0; i < m_tested.size(); ++i)
        {
            // Most watched objects are over none of the fixed boxes and were outside before:
            // nothing is called and nothing changes for them, so they are passed over in a
            // tight walk (the list cannot change under it) up to the next one that needs more.
            // The walk keeps what it found of that one's position.
            bool over = false;
            {
                GameObject* const* const tested = m_tested.data();
                const std::uint8_t* const wasInside = m_inside.data();
                const std::size_t count = m_tested.size();
                if (!m_useBoundingVolume && m_zoneCount == 1)
                {
                    // The usual single box, held apart from the zone: nothing in the walk
                    // can move it.
                    const aabbox3d<float> box = m_zones[0];
                    for (; i < count; ++i)
                    {
                        const GameObject* const candidate = tested[i];
                        over = candidate && OverBox(candidate->GetPosition(), box);
                        if (over | (wasInside[i] != 0))
                            break;
                    }
                }
                else if (!m_useBoundingVolume)
                    for (; i < count; ++i)
                    {
                        const GameObject* const candidate = tested[i];
                        over = candidate && OverAnyZone(candidate->GetPosition());
                        if (over | (wasInside[i] != 0))
                            break;
                    }
                if (i >= count)
                    break;
            }
            GameObject* object = m_tested[i];
            // Those over none of the fixed boxes are told apart here, on their position alone,
            // without the full test's call.
            bool inside = false;
            if (!object || !(m_useBoundingVolume || over))
                inside = false;
            else if (!ownFloorTest)
                inside = TestInZone(object);
            else if (object->IsUnspawned())
                inside = false;
            else if (m_followObject || object->GetFollowObject())
                inside = TriggerZone::TestInZone(object);
            else
                inside = zoneFloor == object->GetFloorIndex();
            const bool before = m_inside[i] != 0;
            m_inside[i] = inside ? 1 : 0;
            if (before != inside)
            {
                if (inside)
                    OnObjectEnter(object);
                else
                    OnObjectExit(object);
                if (ownFloorTest)
                    zoneFloor = GetFloorIndex();
            }
            // A trigger may have rebuilt the list under the walk.
            if (i >= m_tested.size())
                break;
        }
        if (ownFloorTest)
            TestPlayerStep();
        if (m_objectsInside > 0 && m_room)
            m_room->Activate(this);
    }
    GameSettings* settings = GameSettings::GetInstance();
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (settings && scene && settings->GetDebugDrawFlag(0))
    {
        aabbox3d<float> box;
        GetBoundingVolume(box);
        scene->RenderDebug(box, korin::video::SColor(m_objectsInside > 0 ? k_occupiedColour : k_emptyColour));
    }
}

void TriggerZone::TestPlayerStep()
{
    // Zones test where an object stands at the end of each frame. In a slow frame (the loop
    // lets a frame last a tenth of a second) the player's step is as long as a small zone is
    // wide, and a walk that clips the zone's corner starts and ends outside it: the exit of a
    // level would never notice him. The zone keeps where the player stood when it last looked,
    // in the frame before, and a step from there through the zone enters and leaves it. Other
    // objects keep the test of where they stand.
    GameObject* player = m_world ? static_cast<GameObject*>(m_world->GetMainCharacter()) : nullptr;
    if (!player)
    {
        m_stepPlayer = nullptr;
        return;
    }
    const vector3d<float> to = player->GetPosition();
    const vector3d<float> from = m_stepFrom;
    const int frame = m_world->GetUpdateCounter();
    const bool lastFrame = player == m_stepPlayer && frame >= m_stepFrame && frame - m_stepFrame <= 1;
    m_stepPlayer = player;
    m_stepFrom = to;
    m_stepFrame = frame;
    if (!lastFrame)
        return;
    if (player != m_playerLooked)
    {
        m_playerLooked = player;
        const auto found = std::find(m_tested.begin(), m_tested.end(), player);
        m_playerIndex = found == m_tested.end() ? -1 : static_cast<int>(found - m_tested.begin());
    }
    const std::size_t index = static_cast<std::size_t>(m_playerIndex);
    if (m_playerIndex < 0 || index >= m_tested.size() || m_tested[index] != player || m_inside[index])
        return;
    if (player->IsUnspawned() || m_followObject || player->GetFollowObject())
        return;
    // A step that starts or ends over the zone is the walk's to notice.
    if (from.getDistanceFromSQ(to) > k_longestStep * k_longestStep || OverAnyZone(from) || OverAnyZone(to))
        return;
    bool crossed = false;
    for (int i = 0; i < m_zoneCount && !crossed; ++i)
        crossed = StepCrossesBox(from, to, m_zones[i]);
    if (!crossed || GetFloorIndex() != player->GetFloorIndex())
        return;
    OnObjectEnter(player);
    OnObjectExit(player);
}

void TriggerZone::OnObjectEnter(GameObject* object)
{
    ++m_objectsInside;
    int value = m_objectsInside;
    if (m_allInside)
    {
        if (m_objectsInside != m_testedCount)
            return;
        value = 1;
    }
    Trigger(object, m_triggerId <= 7 && m_triggerId != -1 ? m_triggerId : value, m_notifyTargets);
}

void TriggerZone::OnObjectExit(GameObject* object)
{
    --m_objectsInside;
    int value = m_objectsInside;
    if (m_allInside)
    {
        if (m_objectsInside != m_testedCount - 1)
            return;
        value = 0;
    }
    Trigger(object, m_triggerId <= 7 && m_triggerId != -1 ? m_triggerId : value, m_notifyTargets);
}

void TriggerZone::Trigger(GameObject* by, int id, bool notify)
{
    GameObject::Trigger(by, id, by);
    if (notify)
        NotifyTargets(m_triggerTargets, this, by, id);
    if (m_notifyEnterer && by)
        by->Trigger(this, id, static_cast<GameObject*>(this));
}

// ---- script instructions

void TriggerZone::TriggerByScript(int id) { Trigger(this, id, true); }

void TriggerZone::ProcessScriptInstruction(int id, int arg)
{
    const auto is = [id](int index) { return id == GetConstant(58, index); };
    const bool ownId = m_triggerId <= 7 && m_triggerId != -1;
    int bit = -1;
    for (int index = 318; index <= 325 && bit < 0; ++index)
        if (is(index))
            bit = index - 318;
    if (is(317))
        TriggerByScript(ownId ? m_triggerId : 0);
    else if (bit >= 0)
        TriggerByScript(bit);
    else if (is(327))
        TriggerByScript(m_triggerId);
    else if (is(76))
        DisplayActionButtons();
    else if (is(126))
    {
        if (Hud* hud = CurrentHud())
            for (std::size_t i = 0; i < m_actionButtons.size(); ++i)
                hud->DeactivateActionButton(static_cast<int>(i));
    }
    else if (is(275))
    {
        const int cutscene = m_triggerId != -1 ? m_triggerId : (arg >= 1 ? arg : 0);
        if (m_world && (m_triggerId != -1 || arg >= 1))
            m_world->SetCutscene(cutscene, this);
    }
    else if (is(238))
    {
        if (m_user && m_target)
            FollowByScript(m_user, m_target);
    }
    else if (is(346))
    {
        if (m_user)
            FollowByScript(m_user, nullptr);
    }
    else if (is(352))
    {
        if (m_user)
            FollowByScript(m_user, this);
    }
    else if (is(353))
    {
        if (m_user)
        {
            FollowByScript(m_user, nullptr);
            m_user->UpdateFloor(false);
        }
    }
    else
        GameObject::ProcessScriptInstruction(id, arg);
}

// ---- action buttons

bool TriggerZone::GetActionButtonStart(int n, int spacing, float viewportWidth, float screenWidth, bool update,
                                       int& x)
{
    if (viewportWidth <= 0.f || screenWidth <= 0.f)
        return false;
    const float scale = viewportWidth / screenWidth;
    const float centre = (update ? screenWidth : viewportWidth) * 0.5f;
    x = static_cast<int>(centre / scale - static_cast<float>((n - 1) * spacing / 2));
    return true;
}

void TriggerZone::ShowActionButtons(bool update)
{
    Hud* hud = CurrentHud();
    const Application* app = Application::s_instance;
    korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
    if (!hud || !driver)
        return;
    const int n = static_cast<int>(m_actionButtons.size());
    const int spacing = GetConstant(27, 0);
    int x = 0;
    if (!GetActionButtonStart(n, spacing, static_cast<float>(driver->getCurrentViewport().getWidth()),
                              static_cast<float>(app->GetScreenWidth()), update, x))
        return;
    for (int i = 0; i < n; ++i, x += spacing)
    {
        if (update)
            hud->UpdateActionButton(m_actionButtons[static_cast<std::size_t>(i)], i, x);
        else
            hud->ActivateActionButton(m_actionButtons[static_cast<std::size_t>(i)], i, x);
    }
}

void TriggerZone::DisplayActionButtons() { ShowActionButtons(false); }

void TriggerZone::UpdateActionButtons() { ShowActionButtons(true); }

// ---- boxes, unspawn and respawn

void TriggerZone::GetObstructBox(aabbox3d<float>& box) const
{
    if (m_zoneCount == 1)
        box = m_zones[0];
    else
        GetBoundingVolume(box);
}

void TriggerZone::Unspawn(bool flag)
{
    GameObject::Unspawn(flag);
    m_testedCount = -1;
    m_recache = true;
}

void TriggerZone::Respawn()
{
    GameObject::Respawn();
    m_objectsInside = 0;
    std::fill(m_inside.begin(), m_inside.end(), std::uint8_t(0));
}
