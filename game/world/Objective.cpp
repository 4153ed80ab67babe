/*
 * Builds a level's tree of objectives from a resource and runs it until the mission is won or
 * lost. CreateAndLoadObjective reads leaves and nested lists, Init turns their names into game
 * objects, and activating the current leaf shows its markers. ObjectiveEngine::Update then drives
 * the root; a list updates its restrictions and its current child and reads their states to
 * advance, complete or fail. Nodes keep pointers to game objects they do not own, so
 * OnObjectDeleted must reach the tree whenever such an object goes.
 */
#include "game/world/Objective.h"

#include <cstdint>
#include <cstring>

#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/app/ResStream.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/world/World.h"

namespace {

// The smallest record: twelve int32 fields with no marker and two empty names.
constexpr std::int64_t k_minRecordSize = 12 * 4;

// Works in 64 bits so that the size checks can compare products of counts without overflow.
std::int64_t bytesLeft(DataStream& stream)
{
    return static_cast<std::int64_t>(stream.Size()) - stream.Tell();
}

// On a short stream the value stays as it was and nothing is consumed; callers count on the first
// to keep their initial 0.
bool readInt(DataStream& stream, int& value)
{
    if (bytesLeft(stream) < 4)
        return false;
    value = stream.ReadInt();
    return true;
}

// A name is an int32 length and that many bytes. The length is checked against what is left before
// the string is sized, so a corrupt one cannot ask for a huge allocation.
bool readName(DataStream& stream, std::string& name)
{
    int count = 0;
    if (!readInt(stream, count) || count < 0 || count > bytesLeft(stream))
        return false;
    name.assign(static_cast<std::size_t>(count), '\0');
    return count == 0 || stream.Read(name.data(), count) == count;
}

// Always answers false, so a caller can set the reason and return in one statement; a null `error`
// means nobody wants the reason.
bool fail(const char** error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The record

bool Structs::ObjectivePure::Read(DataStream& stream, const char** error)
{
    // The reads follow the order of the fields in the resource and must keep it. After a false
    // answer the record is only partly filled and has to be dropped.
    if (!readInt(stream, type) || !readInt(stream, markerCount))
        return fail(error, "record cut short");
    // Each name takes at least its 4 length bytes. The product is 64-bit because a count of
    // 1073741824 times 4 would not fit in 32 bits.
    if (markerCount < 0 || markerCount * std::int64_t(4) > bytesLeft(stream))
        return fail(error, "marker count passes the resource");
    if (markerCount > k_maxMarkers)
        return fail(error, "more markers than the table holds");
    for (int i = 0; i < markerCount; ++i)
        if (!readName(stream, markerNames[i]))
            return fail(error, "marker name cut short");
    int flagValue = 0;
    if (!readInt(stream, iconFrame) || !readInt(stream, completedText) || !readInt(stream, kind) ||
        !readInt(stream, titleText) || !readName(stream, protectedName) || !readInt(stream, icon) ||
        !readInt(stream, flagValue) || !readInt(stream, sound) || !readName(stream, targetName) ||
        !readInt(stream, objectiveText))
        return fail(error, "record cut short");
    // Only 1 sets the flag; other nonzero values count as false.
    flag = flagValue == 1;
    return true;
}

// ---------------------------------------------------------------------------------------
// Objective

Objective::Objective() = default;

Objective::Objective(ObjectiveEngine* engine, Objective* parent) : m_engine(engine), m_parent(parent) {}

Objective::~Objective() = default;

void Objective::Load(const Structs::ObjectivePure& record)
{
    m_type = record.type;
    if (record.markerCount > 0)
    {
        // Read already refuses larger counts; the clamp protects the table from a record filled in
        // some other way.
        m_markerCount = record.markerCount < k_maxMarkers ? record.markerCount : k_maxMarkers;
        for (int i = 0; i < m_markerCount; ++i)
            m_markerNames[i] = record.markerNames[i];
    }
    m_iconAnim = record.iconFrame;
    m_completedId = record.completedText;
    m_kind = record.kind;
    m_titleId = record.titleText;
    m_protectedName = record.protectedName;
    m_iconSprite = record.icon;
    m_hasProgressBar = record.flag;
    m_soundId = record.sound;
    m_targetName = record.targetName;
    m_textId = record.objectiveText;
}

GameObject* Objective::Find(const std::string& name) const
{
    return m_engine && !name.empty() ? m_engine->FindGameObjectByName(name.c_str()) : nullptr;
}

// Looks all names up afresh, so it may run again when the world's objects have changed. It leaves
// every marker hidden and inactive, which is why activating the current leaf has to come after it.
void Objective::Init()
{
    m_target = Find(m_targetName);
    m_protected = Find(m_protectedName);
    for (int i = 0; i < m_markerCount; ++i)
    {
        m_markers[i] = Find(m_markerNames[i]);
        if (m_markers[i])
        {
            m_markers[i]->SetVisible(false);
            m_markers[i]->Activate(nullptr, false);
        }
    }
}

// A leaf takes no children; false tells the caller that it still owns the object.
bool Objective::AddObjective(Objective&) { return false; }

bool Objective::AddRestriction(Objective&) { return false; }

void Objective::Update(int)
{
    // Without a target the objective cannot complete by itself: it keeps running until something
    // else completes or fails it.
    if (m_state != k_running || !m_target)
        return;
    if (m_kind == GetConstant(46, 0))
    {
        // The IsCharacter test guards the cast. Health of exactly 0 already counts as dead.
        if (m_target->IsCharacter() && static_cast<Character*>(m_target)->m_health <= 0.f)
            OnObjectiveComplete();
    }
    else if (m_kind == GetConstant(46, 1))
    {
        if (m_target->TriggeredAny())
            OnObjectiveComplete();
    }
}

// A leaf is its own current objective whatever the index, which ends the descent through nested
// lists.
Objective* Objective::GetObjective(int) { return this; }

// Only shows the markers again; for a child of a list, ResetFrom has called ResetObjective before
// this.
void Objective::ResetToCheckPoint(int) { OnObjectiveActivated(); }

void Objective::OnObjectiveActivated()
{
    for (int i = 0; i < m_markerCount; ++i)
        if (m_markers[i])
        {
            m_markers[i]->SetVisible(true);
            m_markers[i]->Activate(nullptr, true);
        }
    // Looked up again because the protected object may have appeared or been replaced since Init.
    m_protected = Find(m_protectedName);
}

void Objective::OnObjectiveComplete()
{
    // The parent list reads this state right after updating the child and moves on from it.
    m_state = k_complete;
    for (int i = 0; i < m_markerCount; ++i)
        if (m_markers[i])
        {
            m_markers[i]->Activate(nullptr, false);
            m_markers[i]->SetVisible(false);
        }
    if (m_engine)
        m_engine->OnObjectiveComplete();
}

void Objective::OnObjectiveFailed()
{
    m_state = k_failed;
    if (m_engine)
        m_engine->OnObjectiveFailed();
}

void Objective::OnObjectDeleted(GameObject* object)
{
    // No early return after a match, as one object may be target, protected object and marker at
    // once.
    if (m_target == object)
        m_target = nullptr;
    if (m_protected == object)
        m_protected = nullptr;
    for (int i = 0; i < m_markerCount; ++i)
        if (m_markers[i] == object)
            m_markers[i] = nullptr;
}

void Objective::CheckForSpawnedHealthTarget(GameObject* object)
{
    // Fills an empty slot only: a protected object already found is not replaced by a newcomer of
    // the same name.
    if (m_protectedName.empty() || m_protected || !object)
        return;
    const char* name = object->GetName();
    if (name && m_protectedName == name)
        m_protected = object;
}

// ---------------------------------------------------------------------------------------
// ObjectiveList

ObjectiveList::ObjectiveList(ObjectiveEngine* engine, Objective* parent) : Objective(engine, parent)
{
    m_isList = true;
}

ObjectiveList::~ObjectiveList()
{
    // The list owns its children and restrictions. m_savedRestrictions repeats the same pointers
    // and must not be deleted as well.
    for (int i = 0; i < m_childCount; ++i)
        delete m_children[i];
    for (int i = 0; i < m_restrictionCount; ++i)
        delete m_restrictions[i];
}

// False when the table is full, and the child then stays with the caller.
bool ObjectiveList::AddObjective(Objective& child)
{
    if (m_childCount >= k_maxChildren)
        return false;
    m_children[m_childCount++] = &child;
    return true;
}

bool ObjectiveList::AddRestriction(Objective& restriction)
{
    if (m_restrictionCount >= k_maxRestrictions)
        return false;
    m_restrictions[m_restrictionCount++] = &restriction;
    return true;
}

void ObjectiveList::Init()
{
    Objective::Init();
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Init();
    for (int i = 0; i < m_restrictionCount; ++i)
        m_restrictions[i]->Init();
    // ResetFrom restores the restrictions and their count from this copy, so Init must have run
    // before any reset.
    for (int i = 0; i < m_restrictionCount; ++i)
        m_savedRestrictions[i] = m_restrictions[i];
    m_savedRestrictionCount = m_restrictionCount;
}

void ObjectiveList::Update(int dt)
{
    if (m_state != k_running)
        return;
    // A broken condition ends the list even when its current child would complete now.
    for (int i = 0; i < m_restrictionCount; ++i)
    {
        m_restrictions[i]->Update(dt);
        // Restrictions work in reverse: one that completes fails the list. A restriction whose
        // target character dies therefore ends the run.
        if (m_restrictions[i]->GetState() == k_complete)
        {
            OnObjectiveFailed();
            return;
        }
    }
    // Reached by an empty list, which completes on its first update.
    if (m_current >= m_childCount)
    {
        OnObjectiveComplete();
        return;
    }
    Objective* child = m_children[m_current];
    child->Update(dt);
    if (child->GetState() == k_failed)
        OnObjectiveFailed();
    else if (child->GetState() == k_complete)
    {
        // With three children m_current goes 0, 1, 2, and the list completes when child 2 does. It
        // then stays at 2, so the last child can still be asked for.
        if (m_current + 1 < m_childCount)
        {
            ++m_current;
            if (Objective* leaf = m_children[m_current]->GetObjective(-1))
                leaf->OnObjectiveActivated();
            // The child may have been completed outside the update (the objective pointer), after
            // the engine cleared its changed flag: the HUD must still switch to the new one.
            if (m_engine)
                m_engine->OnObjectiveComplete();
        }
        else
            OnObjectiveComplete();
    }
}

Objective* ObjectiveList::GetObjective(int index)
{
    // Index -1 follows the current child of each list down to a leaf; null comes back when an
    // empty list is met on the way.
    if (index == -1)
        return m_current < m_childCount ? m_children[m_current]->GetObjective(-1) : nullptr;
    if (index < 0 || index >= m_childCount)
        return nullptr;
    return m_children[index]->GetObjective(-1);
}

// Children before `index` keep their state: with five children ResetFrom(2) resets 2, 3 and 4.
// Nested lists among them go back to their first child.
void ObjectiveList::ResetFrom(int index)
{
    ResetObjective();
    m_current = index;
    // A failed run may have left restrictions complete: the conditions are watched afresh.
    for (int i = 0; i < m_savedRestrictionCount; ++i)
    {
        m_restrictions[i] = m_savedRestrictions[i];
        m_restrictions[i]->ResetObjective();
    }
    m_restrictionCount = m_savedRestrictionCount;
    for (int i = index; i < m_childCount; ++i)
    {
        if (m_children[i]->IsList())
            static_cast<ObjectiveList*>(m_children[i])->ResetFrom(0);
        else
            m_children[i]->ResetObjective();
    }
}

void ObjectiveList::ResetToCheckPoint(int index)
{
    // An index outside the list, such as one from a checkpoint that no longer fits, restarts at
    // the first child.
    if (index < 0 || index >= m_childCount)
        index = 0;
    ResetFrom(index);
    // Only the root's position is saved: a nested list starts again at its first child.
    if (m_current < m_childCount)
        m_children[m_current]->ResetToCheckPoint(0);
}

void ObjectiveList::OnObjectDeleted(GameObject* object)
{
    Objective::OnObjectDeleted(object);
    // Finished and future children are told too, since a reset may run any of them again with the
    // pointers they hold.
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->OnObjectDeleted(object);
    for (int i = 0; i < m_restrictionCount; ++i)
        m_restrictions[i]->OnObjectDeleted(object);
}

// ---------------------------------------------------------------------------------------
// ObjectiveEngine

ObjectiveEngine::ObjectiveEngine() = default;

ObjectiveEngine::ObjectiveEngine(World& world) : m_world(&world) {}

ObjectiveEngine::~ObjectiveEngine() { DeleteRoot(); }

void ObjectiveEngine::DeleteRoot()
{
    delete m_root;
    m_root = nullptr;
    // A new tree must be able to report its own end.
    m_missionReported = false;
}

bool ObjectiveEngine::LoadObjectives(int resourceId)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        // The old tree goes even when the resource cannot be opened, so a failed load leaves no
        // objectives at all.
        DeleteRoot();
        appLog("ObjectiveEngine: objectives resource %d cannot be opened\n", resourceId);
        return false;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    return LoadObjectives(stream, resourceId);
}

bool ObjectiveEngine::LoadObjectives(DataStream& stream, int resourceId, std::string* why)
{
    DeleteRoot();
    const char* error = nullptr;
    // On failure the root stays null, a state the engine's other methods check for, and the
    // stream's position shows where reading stopped.
    m_root = CreateAndLoadObjective(stream, nullptr, 0, &error);
    if (!m_root)
    {
        appLog("ObjectiveEngine: objectives resource %d refused at byte %d: %s\n", resourceId, stream.Tell(),
                    error ? error : "record cut short");
        if (why)
            *why = error ? error : "record cut short";
        return false;
    }
    // Runs on the finished tree, because Init descends into the children, and before the
    // activation, because it hides the markers the first leaf then shows.
    m_root->Init();
    if (Objective* leaf = m_root->GetObjective(-1))
        leaf->OnObjectiveActivated();
    return true;
}

Objective* ObjectiveEngine::CreateAndLoadObjective(DataStream& stream, Objective* parent)
{
    return CreateAndLoadObjective(stream, parent, 0, nullptr);
}

Objective* ObjectiveEngine::CreateAndLoadObjective(DataStream& stream, Objective* parent, int depth,
                                                   const char** error)
{
    if (bytesLeft(stream) < 4)
    {
        fail(error, "record cut short");
        return nullptr;
    }
    // Peeks without consuming, as the record's own Read takes the type again as its first field.
    const int type = stream.Peek4();
    const bool list = type == GetConstant(47, 1);
    if (!list && type != GetConstant(47, 0))
    {
        fail(error, "record of another type");
        return nullptr;
    }
    // Bounds the recursion, so a corrupt resource cannot nest lists until the stack runs out. The
    // root has depth 0; leaves are still accepted at the limit.
    if (list && depth >= k_maxListDepth)
    {
        fail(error, "lists nested too deep");
        return nullptr;
    }
    Structs::ObjectivePure record;
    if (!record.Read(stream, error))
        return nullptr;
    if (!list)
    {
        Objective* objective = new Objective(this, parent);
        objective->Load(record);
        return objective;
    }

    ObjectiveList* objectiveList = new ObjectiveList(this, parent);
    objectiveList->Load(record);
    // Children, then restrictions: each an int32 count and that many trees.
    for (int part = 0; part < 2; ++part)
    {
        int count = 0;
        const int limit = part == 0 ? ObjectiveList::k_maxChildren : ObjectiveList::k_maxRestrictions;
        // Each child needs at least 48 bytes: with 100 bytes left a count of 2 passes and 3 is
        // refused. The table limit is checked here as well, so the Add calls below cannot fail and
        // their results need no test.
        if (!readInt(stream, count) || count < 0 || count * k_minRecordSize > bytesLeft(stream) || count > limit)
        {
            fail(error, count > limit ? (part == 0 ? "more children than the table holds"
                                                   : "more restrictions than the table holds")
                                      : "child count passes the resource");
            delete objectiveList;
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
        {
            Objective* child = CreateAndLoadObjective(stream, objectiveList, depth + 1, error);
            if (!child)
            {
                // Frees the children already added along with the list; the child that failed has
                // cleaned up after itself.
                delete objectiveList;
                return nullptr;
            }
            if (part == 0)
                objectiveList->AddObjective(*child);
            else
                objectiveList->AddRestriction(*child);
        }
    }
    return objectiveList;
}

void ObjectiveEngine::Update(int dt)
{
    // Cleared before the tree runs, so a change made between two updates is visible only until the
    // next one starts.
    m_changed = false;
    m_switchTime += dt;
    if (!m_root)
        return;
    m_root->Update(dt);
    if (m_missionReported || m_root->GetState() == Objective::k_running)
        return;
    // Set before the mission is reported, so that a checkpoint reset made during the report can
    // clear it and have it stay cleared.
    m_missionReported = true;
    if (m_root->GetState() == Objective::k_failed)
        OnMissionFailed();
    else
        OnMissionComplete();
}

int ObjectiveEngine::GetObjectiveCount() const
{
    if (!m_root)
        return 0;
    // Counts the root's direct children only: a nested list is one objective, and a lone leaf
    // counts as 1.
    return m_root->IsList() ? static_cast<ObjectiveList*>(m_root)->GetChildCount() : 1;
}

Objective* ObjectiveEngine::GetObjective(int id) const { return m_root ? m_root->GetObjective(id) : nullptr; }

void ObjectiveEngine::OnObjectiveComplete()
{
    // Called when an objective completes and also when a list moves to its next child, so the
    // switch time restarts in both cases.
    m_changed = true;
    m_switchTime = 0;
}

int ObjectiveEngine::GetCurrentObjectiveId() const
{
    // The root's position, -1 when there is no root or it is a single leaf.
    return m_root && m_root->IsList() ? static_cast<ObjectiveList*>(m_root)->GetCurrentIndex() : -1;
}

void ObjectiveEngine::ResetToCheckPoint(int index)
{
    if (!m_root)
        return;
    if (m_root->IsList())
    {
        const int count = static_cast<ObjectiveList*>(m_root)->GetChildCount();
        if (index < 0 || index >= count)
        {
            if (index != 0)
                appDebugLog("ObjectiveEngine: checkpoint objective %d outside the %d objectives, restarting at 0\n",
                            index, count);
            index = 0;
        }
    }
    // Compared before the reset, which moves the current position: going from objective 3 back to
    // 1 is a change, restarting 3 is not.
    m_changed = index != GetCurrentObjectiveId();
    m_root->ResetToCheckPoint(index);
    // A list runs again from the checkpoint, so its end is reported again.
    if (m_root->GetState() == Objective::k_running)
        m_missionReported = false;
}

void ObjectiveEngine::ReInit()
{
    if (!m_root)
        return;
    m_root->Init();
    // Init hides every marker: the objective still being worked on shows its own again.
    if (m_root->GetState() == Objective::k_running)
        if (Objective* leaf = m_root->GetObjective(-1))
            leaf->OnObjectiveActivated();
}

void ObjectiveEngine::OnObjectDeleted(GameObject* object)
{
    if (m_root && object)
        m_root->OnObjectDeleted(object);
}

void ObjectiveEngine::OnCharacterSpawned(GameObject* character)
{
    Objective* leaf = GetObjective(-1);
    // Only the current leaf is asked, and only if it has an icon; the others look their protected
    // object up when they are activated.
    if (leaf && leaf->m_iconSprite != 0)
        leaf->CheckForSpawnedHealthTarget(character);
}

GameObject* ObjectiveEngine::FindGameObjectByName(const char* name) const
{
    if (!m_world || !name || !name[0])
        return nullptr;
    GameObject* found[1] = {nullptr};
    int count = 0;
    return m_world->GetGameObjectByName(found, count, name);
}
