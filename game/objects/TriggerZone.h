#pragma once
// The level's invisible box zone: up to ten axis-aligned boxes that watch a filtered set of
// level objects, notice when each enters or leaves, and then trigger the zone itself, a set of
// target objects and, optionally, the object that came or went. Scripts use it for HUD action
// buttons, cut-scenes and objects riding on others (lifts). Box 0 is the zone's own; the object
// manager adds further boxes from later records of the same name.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "game/objects/GameObject.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/Structs.h"

// Objects whose name begins with one of up to eight names; every object with no name.
class NameCondition
{
public:
    static constexpr int k_maxNames = IterationConditionList::k_maxConditions;

    NameCondition() = default;
    NameCondition(const NameCondition&) = delete;
    NameCondition& operator=(const NameCondition&) = delete;

    // One prefix filter per name, in order (null names left out, names past the eighth too).
    void BuildCondition(int count, const char* const* names);
    const IterationCondition& Get() const { return m_and; }
    int GetCount() const { return static_cast<int>(m_names.size()); }
    const char* GetName(int index) const { return m_names[static_cast<std::size_t>(index)].c_str(); }

private:
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<IterationConditionPrefix>> m_prefixes;
    IterationConditionOr m_or;
    IterationConditionAnd m_and;
};

class TriggerZone : public GameObject
{
public:
    static constexpr int k_maxZones = 10;
    static constexpr int k_maxNames = NameCondition::k_maxNames;

    TriggerZone() = default;
    TriggerZone(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~TriggerZone() override;

    using GameObject::Load;
    using GameObject::Trigger;
    // The common fields go to the object; the zone's names, flags and buttons to the zone.
    virtual void Load(Structs::TriggerZone& record);
    // The record's zone fields as loaded; null before Load.
    const Structs::TriggerZone* GetRecord() const { return m_record; }

    void Initialize() override;
    void OnObjectCreated(GameObject* object) override;
    void OnObjectDeleted(GameObject* object) override;
    void GetObstructBox(korin::core::aabbox3d<float>& box) const override;
    void Update(int dt) override;
    void ProcessScriptInstruction(int id, int argument) override;
    void Unspawn(bool flag) override;
    void Respawn() override;
    // Box 0 built again as Initialize builds it, around where the zone now stands.
    void UpdateZoneBoxFromBoundingVolume() override;

    // Adds a box (widened to whole tiles with the flag); false when ten exist already.
    bool AddZone(const korin::core::aabbox3d<float>& box, bool fillTiles);
    void UpdateZonesPos(const korin::core::vector3d<float>& delta);
    int GetNumZones() const { return m_zoneCount; }
    const korin::core::aabbox3d<float>& GetZone(int index) const { return m_zones[index]; }

    void CacheObjectsToTest() { CacheObjectsToTest(nullptr); }
    void CacheTriggers() { CacheTriggers(nullptr); }
    bool HasFilter() const { return m_filter.GetCount() > 0; }
    bool HasTrigger() const { return !m_triggerTargets.empty(); }
    bool TestFilter(GameObject* object) const;
    bool TestTrigger(GameObject* object) const;

    // Also the match synchroniser's question: whether the object stands inside the zone.
    // An override answers false for an object over none of the fixed boxes, as this one does:
    // the frame's walk turns those objects away without the call. A class that overrides it
    // sets m_insideTestOverridden, so that the frame's walk asks the override rather than
    // making this test itself.
    virtual bool TestInZone(GameObject* object) const;
    bool TestInZone(const korin::core::vector3d<float>& point) const;
    // Whether a point lies over one of the fixed boxes, seen from above.
    bool OverAnyZone(const korin::core::vector3d<float>& point) const;
    bool TestFacing(GameObject* object) const;
    int GetNumObjectsInZone() const { return m_objectsInside; }
    // The objects that pass the filter (−1 after unspawn until the list is rebuilt).
    int GetTestedCount() const { return m_testedCount; }
    GameObject* GetTestedObject(int index) const { return m_tested[static_cast<std::size_t>(index)]; }
    int GetTriggerTargetCount() const { return static_cast<int>(m_triggerTargets.size()); }
    GameObject* GetTriggerTarget(int index) const { return m_triggerTargets[static_cast<std::size_t>(index)]; }
    int GetTriggerId() const { return m_triggerId; }

    virtual void OnObjectEnter(GameObject* object);
    virtual void OnObjectExit(GameObject* object);
    virtual void Trigger(GameObject* by, int id, bool notify);

    void DisplayActionButtons();
    void UpdateActionButtons();
    // The x of the first action button for n buttons of spacing s, from the screen's width and
    // the viewport's (the HUD's pixels); false when either width is 0 (no button is shown).
    static bool GetActionButtonStart(int n, int spacing, float viewportWidth, float screenWidth, bool update,
                                     int& x);
    // Widens the box in x and z to the tiles it touches, 1 unit inside their borders.
    static void FillTile(korin::core::aabbox3d<float>& box);

protected:
    // Rebuilds the tested list without `leaving` (an object being deleted).
    void CacheObjectsToTest(GameObject* leaving);
    void CacheTriggers(GameObject* leaving);
    // Triggers the zone or its targets by a script; `user` is the zone.
    void TriggerByScript(int id);
    void ShowActionButtons(bool update);
    // The player's last step through the zone, when it starts and ends outside.
    void TestPlayerStep();
    // Box 0 from the bounding volume (or the record's zone sizes); the boxes' place is now the
    // zone's.
    void PlaceFirstZone();

    // Set before Load by a derived class whose record extends the zone's.
    Structs::TriggerZone* m_record = nullptr;
    int m_zoneCount = 1;
    korin::core::aabbox3d<float> m_zones[k_maxZones];
    NameCondition m_filter;
    int m_testedCount = 0;
    std::vector<GameObject*> m_tested;
    std::vector<std::uint8_t> m_inside;
    int m_objectsInside = 0;
    bool m_allInside = false;
    bool m_notifyTargets = true;
    bool m_notifyEnterer = false;
    bool m_testFacing = false;
    std::vector<int> m_actionButtons;
    std::vector<int> m_actionButtonsCopy;
    std::vector<GameObject*> m_triggerTargets;
    NameCondition m_triggerNames;
    int m_triggerId = 1;
    bool m_fillTiles = false;
    bool m_recache = false;
    bool m_useBoundingVolume = false;
    // Set by a class that overrides TestInZone(GameObject*).
    bool m_insideTestOverridden = false;
    // The player found among the tested objects, and where (−1: not watched).
    GameObject* m_playerLooked = nullptr;
    int m_playerIndex = -1;
    // Where the player stood when the zone last looked, and in which world update.
    GameObject* m_stepPlayer = nullptr;
    korin::core::vector3d<float> m_stepFrom;
    int m_stepFrame = 0;
    // Where the boxes were last placed, to move them with the zone.
    korin::core::vector3d<float> m_zonesPosition;
};
