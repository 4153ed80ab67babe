#pragma once
// A single-player level's mission: a tree of objectives read from the resource the world
// descriptor names. `Objective` is a leaf (kill a target, trigger a target, or reach a place),
// `ObjectiveList` a sequence of child objectives with restrictions whose completion fails the
// list, `ObjectiveEngine` owns the tree and runs it every world update. The HUD shows the
// current objective's texts, its sound, its icon and the health of its target; the objective
// pointer points at the target; checkpoints save and restore the root's current child.

#include <string>

class DataStream;
class GameObject;
class ObjectiveEngine;
class World;

namespace Structs {

// One record of the objectives resource, in stream order: int32 values, strings as an int32
// count and the bytes.
struct ObjectivePure
{
    static constexpr int k_maxMarkers = 5;

    int type = 0;
    int markerCount = 0;
    std::string markerNames[k_maxMarkers];
    int iconFrame = 0;
    int completedText = -1;
    int kind = -1;
    int titleText = -1;
    std::string protectedName;
    int icon = -1;
    bool flag = false;
    int sound = -1;
    std::string targetName;
    int objectiveText = -1;

    // False when the record ends before its last field, a count or a string length passes the
    // bytes left, or it names more markers than the table holds; `error` then says which.
    bool Read(DataStream& stream, const char** error = nullptr);
};

} // namespace Structs

class Objective
{
public:
    enum State
    {
        k_running = 0,
        k_complete = 1,
        k_failed = 2
    };
    static constexpr int k_maxMarkers = Structs::ObjectivePure::k_maxMarkers;

    // An objective outside any engine (the HUD's doubles): it finds no object by name.
    Objective();
    Objective(ObjectiveEngine* engine, Objective* parent);
    virtual ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    // Looks the target, the protected object and the markers up by name; the markers are
    // hidden and deactivated until the objective becomes active.
    virtual void Init();
    // A leaf has no children or restrictions: false, nothing taken.
    virtual bool AddObjective(Objective& child);
    virtual bool AddRestriction(Objective& restriction);
    // Kill objectives complete when their target character has no health left, trigger
    // objectives when their target was triggered; nothing unless running.
    virtual void Update(int dt);
    // A leaf is its own current objective, whatever the index.
    virtual Objective* GetObjective(int index);
    virtual void CheckPoint(bool /*sectionStart*/) {}
    // The objective becomes active again.
    virtual void ResetToCheckPoint(int index);

    // Takes the record's values; the marker names only when the record has any.
    void Load(const Structs::ObjectivePure& record);
    // Markers shown and activated; the protected object looked up again by name.
    void OnObjectiveActivated();
    // Complete: markers deactivated and hidden, the engine told.
    void OnObjectiveComplete();
    void OnObjectiveFailed();
    void ResetObjective() { m_state = k_running; }
    // A new object with exactly the protected name becomes the protected object, unless one
    // is known already.
    void CheckForSpawnedHealthTarget(GameObject* object);
    // The object is being deleted: the objective, its children and its restrictions forget it.
    virtual void OnObjectDeleted(GameObject* object);

    bool IsList() const { return m_isList; }
    int GetState() const { return m_state; }
    int GetType() const { return m_type; }
    int GetKind() const { return m_kind; }
    Objective* GetParent() const { return m_parent; }
    GameObject* GetProtectedObject() const { return m_protected; }
    GameObject* GetMarker(int index) const { return index >= 0 && index < m_markerCount ? m_markers[index] : nullptr; }
    int GetMarkerCount() const { return m_markerCount; }
    const std::string& GetMarkerName(int index) const { return m_markerNames[index >= 0 && index < m_markerCount ? index : 0]; }
    const std::string& GetTargetName() const { return m_targetName; }
    const std::string& GetProtectedName() const { return m_protectedName; }

    // ---- what the HUD reads
    // String ids; −1 for none: the title shown with the text, the text in the mission list.
    int m_titleId = -1;
    int m_textId = -1;
    // The mission-list entry ticked as complete when this objective becomes current.
    int m_completedId = -1;
    // Sound resource id played when the HUD switches to the objective; −1 for none.
    int m_soundId = -1;
    // The object the objective is about (a character shows its health); null when none.
    GameObject* m_target = nullptr;
    // The HUD's bar shows the world's progress.
    bool m_hasProgressBar = false;
    // The sprite and animation of the bar's icon; a sprite below 0 shows no icon. A non-zero
    // sprite also makes the objective watch spawned characters for its protected name.
    int m_iconSprite = -1;
    int m_iconAnim = 0;

protected:
    // The name's object in the engine's world; null for an empty name or none.
    GameObject* Find(const std::string& name) const;

    ObjectiveEngine* m_engine = nullptr;
    Objective* m_parent = nullptr;
    bool m_isList = false;
    int m_type = 0;
    int m_state = k_running;
    int m_kind = -1;
    GameObject* m_protected = nullptr;
    std::string m_protectedName;
    std::string m_targetName;
    GameObject* m_markers[k_maxMarkers] = {};
    std::string m_markerNames[k_maxMarkers];
    int m_markerCount = 0;
};

class ObjectiveList : public Objective
{
public:
    static constexpr int k_maxChildren = 50;
    static constexpr int k_maxRestrictions = 32;

    ObjectiveList(ObjectiveEngine* engine, Objective* parent);
    // The children and restrictions are owned.
    ~ObjectiveList() override;

    // Its own objects, then every child's and restriction's; the restrictions are remembered
    // for checkpoint resets.
    void Init() override;
    // Appends (the list takes ownership); false when the table is full (nothing taken).
    bool AddObjective(Objective& child) override;
    bool AddRestriction(Objective& restriction) override;
    // A completed restriction fails the list before any child is looked at; otherwise the
    // current child runs, and its completion moves on to the next one or completes the list.
    void Update(int dt) override;
    // −1: the current child's current leaf; otherwise child index's current leaf; null past
    // the children.
    Objective* GetObjective(int index) override;
    // Child index becomes current (an index outside the list: the first), it and the later
    // children run again from their start, and the current leaf becomes active.
    void ResetToCheckPoint(int index) override;
    void OnObjectDeleted(GameObject* object) override;

    int GetCurrentIndex() const { return m_current; }
    int GetChildCount() const { return m_childCount; }
    int GetRestrictionCount() const { return m_restrictionCount; }
    Objective* GetChild(int index) const { return index >= 0 && index < m_childCount ? m_children[index] : nullptr; }
    Objective* GetRestriction(int index) const
    {
        return index >= 0 && index < m_restrictionCount ? m_restrictions[index] : nullptr;
    }

private:
    // The list and its children from `index` on run again, without activating anything.
    void ResetFrom(int index);

    int m_current = 0;
    Objective* m_children[k_maxChildren] = {};
    int m_childCount = 0;
    Objective* m_restrictions[k_maxRestrictions] = {};
    int m_restrictionCount = 0;
    Objective* m_savedRestrictions[k_maxRestrictions] = {};
    int m_savedRestrictionCount = 0;
};

class ObjectiveEngine
{
public:
    // The deepest chain of lists a resource may hold.
    static constexpr int k_maxListDepth = 32;

    // An engine without a world (the HUD's doubles): it finds no object by name.
    ObjectiveEngine();
    explicit ObjectiveEngine(World& world);
    virtual ~ObjectiveEngine();
    ObjectiveEngine(const ObjectiveEngine&) = delete;
    ObjectiveEngine& operator=(const ObjectiveEngine&) = delete;

    // Reads the tree of the resource, initialises it and activates the current leaf. A
    // resource that cannot be read whole (a short resource, a record of another type, more
    // markers, children, restrictions or nested lists than the tables hold) gives no
    // objectives and one log line: false.
    bool LoadObjectives(int resourceId);
    // The same from a stream; `resourceId` only names the resource in the log line. `why`,
    // when given, receives the cause of a refusal (the stream stays where the reading stopped).
    bool LoadObjectives(DataStream& stream, int resourceId = -1, std::string* why = nullptr);
    // One objective and, for a list, its children and restrictions; null for a record of
    // another type (not consumed) or one that cannot be read whole.
    Objective* CreateAndLoadObjective(DataStream& stream, Objective* parent);

    void Update(int dt);
    // Nothing to draw.
    void Render() {}

    // ---- what the HUD reads
    // The root list's children; 1 for a single plain objective; 0 without objectives.
    virtual int GetObjectiveCount() const;
    // −1: the current leaf; otherwise the current leaf of the root's child `id`. Null for an
    // id the engine does not hold.
    virtual Objective* GetObjective(int id) const;
    // The objective the player works on; null when none.
    virtual Objective* GetCurrentObjective() const { return GetObjective(-1); }

    Objective* GetRoot() const { return m_root; }
    bool HasCurrentObjectiveChanged() const { return m_changed; }
    // Milliseconds since the current objective became current.
    int GetLastObjectiveSwitchTime() const { return m_switchTime; }
    // An objective completed: the HUD is to switch to the new current objective.
    void OnObjectiveComplete();
    void OnObjectiveFailed() {}
    // The mission's end, reported once per run of the root; nothing further happens.
    virtual void OnMissionComplete() {}
    virtual void OnMissionFailed() {}
    // The root list's current child; −1 when the root is a plain objective or absent.
    int GetCurrentObjectiveId() const;
    // Makes the root's child `index` current (an index outside the root list: the first)
    // and restarts it and the later ones; a plain root becomes active again.
    void ResetToCheckPoint(int index);
    // Resolves the tree's names again (after a checkpoint reload recreated the objects); the
    // current leaf stays active.
    void ReInit();
    // A character spawned: the current leaf may take it as its protected object.
    void OnCharacterSpawned(GameObject* character);
    // A level object is being deleted: no objective keeps it as target, protected object or
    // marker.
    void OnObjectDeleted(GameObject* object);

    // The world's object of exactly that name; null for an empty name, a name of no object,
    // or without a world.
    virtual GameObject* FindGameObjectByName(const char* name) const;
    World* GetWorld() const { return m_world; }

private:
    Objective* CreateAndLoadObjective(DataStream& stream, Objective* parent, int depth, const char** error);
    void DeleteRoot();

    Objective* m_root = nullptr;
    World* m_world = nullptr;
    int m_switchTime = 0;
    bool m_changed = true;
    bool m_missionReported = false;
};
