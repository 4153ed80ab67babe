/*
 * Builds one animation catalogue per resource folder and turns it into a compiled engine set.
 * Asking for the set of one animation lists its whole folder, but an animation file is loaded only
 * when LoadAnim is called for its record. Loading has to come before compiling, which also fills
 * in the lengths, and animators are created from the compiled set. The static map owns the sets
 * until ClearAnimationSets deletes them.
 */
#include "game/world/SceneAnimationSet.h"

#include <cstdio>
#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneNodeAnimator.h"
#include "game/world/SceneObject.h"

std::map<std::string, SceneAnimationSet*> SceneAnimationSet::s_animationSets;

namespace {

// Names that do not fit the record are cut and always terminated.
void copyName(char (&out)[SceneAnimationSet::k_nameSize], const char* name)
{
    std::snprintf(out, sizeof out, "%s", name ? name : "");
}

} // namespace

// The two built-in records go in first so that they get indices 0 and 1. Both have key −1, so they
// are addressed by index and not through FindAnim; their part count of 1 keeps LoadAnim from
// looking for a file.
SceneAnimationSet::SceneAnimationSet(const char* folder)
    : m_engineSet(new korin::collada::CAnimationSet(), false), m_compiled(false), m_usageBits(0)
{
    Anim self;
    copyName(self.name, "self");
    self.partCount = 1;
    AddAnim(self);
    Anim keep;
    copyName(keep.name, "&");
    keep.partCount = 1;
    AddAnim(keep);

    FileManager* files = FileManager::s_mgr;
    if (!files || !folder)
        return;
    std::vector<int> ids(k_maxFolderResources);
    // Asked first without a buffer for the total, then for the ids themselves, at most 512.
    const int total = files->_GetResIdsFromDvdFolder(folder, nullptr, 0);
    const int count = files->_GetResIdsFromDvdFolder(folder, ids.data(), k_maxFolderResources);
    if (total > count)
        appDebugLog("SceneAnimationSet: folder %s holds %d resources; the first %d are taken\n", folder, total, count);
    for (int i = 0; i < count; ++i)
    {
        const char* name = files->_GetName(ids[static_cast<std::size_t>(i)]);
        if (!name || !std::strstr(name, "_bdae"))
            continue;
        // The part count stays 0, which is what lets LoadAnim load the file later.
        Anim record;
        record.key = ids[static_cast<std::size_t>(i)];
        copyName(record.name, name);
        AddAnim(record);
    }
}

SceneAnimationSet::~SceneAnimationSet() = default;

SceneAnimationSet* SceneAnimationSet::GetAnimationSetFromAnimName(const char* name)
{
    FileManager* files = FileManager::s_mgr;
    const int id = files && name ? files->_GetId(name) : -1;
    if (id < 0)
        return nullptr;
    // The limit counts the terminator: a folder path of 255 characters fits the buffer, one of 256
    // does not.
    const char* stored = files->_GetDvdName(id);
    const char* slash = stored ? std::strrchr(stored, '/') : nullptr;
    // A folder name the set's key cannot hold gives no set.
    if (slash && slash - stored >= k_folderSize)
        return nullptr;
    char folder[k_folderSize];
    files->_GetDvdFolder(id, folder, k_folderSize);
    auto found = s_animationSets.find(folder);
    if (found != s_animationSets.end())
        return found->second;
    SceneAnimationSet* set = new SceneAnimationSet(folder);
    s_animationSets.emplace(folder, set);
    return set;
}

void SceneAnimationSet::CompileAnimationSets()
{
    for (auto& [folder, set] : s_animationSets)
        set->Compile();
}

void SceneAnimationSet::ClearAnimationSets()
{
    for (auto& [folder, set] : s_animationSets)
        delete set;
    // The map must be emptied as well, or the next lookup would return a deleted set.
    s_animationSets.clear();
}

void SceneAnimationSet::Compile()
{
    if (m_compiled)
        return;
    // The usage bits must be set before this point: 1, 2 or 3 in the low two bits selects
    // EMB_REMOVE, while values such as 0 or 4 select EMB_KEEP.
    m_engineSet->setMismatchBehavior((m_usageBits & 3) != 0 ? korin::collada::CAnimationSet::EMB_REMOVE
                                                             : korin::collada::CAnimationSet::EMB_KEEP);
    m_engineSet->compile();
    for (Anim& record : m_records)
        if (record.partCount > 0 && record.firstEngineAnim != -1)
            record.length = m_engineSet->getAnimationLength(static_cast<unsigned>(record.firstEngineAnim));
    m_compiled = true;
}

// Appending can move the records, so pointers from GetAnim hold only until the next call. A
// repeated key leads to the newest record.
int SceneAnimationSet::AddAnim(const Anim& record)
{
    m_records.push_back(record);
    const int index = static_cast<int>(m_records.size()) - 1;
    m_indexMap[record.key] = index;
    return index;
}

int SceneAnimationSet::FindAnim(int key) const
{
    auto found = m_indexMap.find(key);
    return found == m_indexMap.end() ? -1 : found->second;
}

void SceneAnimationSet::LoadAnim(int index)
{
    if (index < 0 || index >= GetNumAnims())
        return;
    Anim& record = m_records[static_cast<std::size_t>(index)];
    if (record.partCount != 0)
        return;
    // Set before the file is tried, so a file that fails is not tried again; its engine index
    // stays −1 and Compile skips it.
    record.partCount = 1;
    korin::collada::CResFile* file = SceneObject::LoadSharedResFile(record.key);
    if (!file)
        return;
    const korin::collada::CColladaDatabase database(file, &CustomColladaFactory::factory);
    record.firstEngineAnim = m_engineSet->addAnimationLibrary(database);
}

// Both parts need to be loaded already, because their engine indices are copied here and not
// looked up later.
int SceneAnimationSet::FindMixedAnim(int a, int b)
{
    const Anim* first = GetAnim(a);
    const Anim* second = GetAnim(b);
    if (!first || !second)
        return -1;
    const int mappings = FileManager::s_mgr ? FileManager::s_mgr->_GetNumMappings() : 0;
    // With 1000 mappings, keys 12 and 34 give 12 + 34000 = 34012, and the reverse order gives 34 +
    // 12000 = 12034, so the order of the parts matters.
    const int key = static_cast<int>(static_cast<std::int64_t>(first->key) +
                                     static_cast<std::int64_t>(mappings) * second->key);
    const int found = FindAnim(key);
    if (found >= 0)
        return found;
    Anim mixed;
    mixed.key = key;
    // A name that does not fit is cut; look-ups go by key.
    const std::string joined = std::string(first->name) + "+" + second->name;
    copyName(mixed.name, joined.c_str());
    mixed.partCount = 2;
    mixed.firstEngineAnim = first->firstEngineAnim;
    mixed.secondEngineAnim = second->firstEngineAnim;
    mixed.length = first->length;
    mixed.master = a;
    mixed.secondPart = b;
    return AddAnim(mixed);
}

const SceneAnimationSet::Anim* SceneAnimationSet::GetAnim(int index) const
{
    return index >= 0 && index < GetNumAnims() ? &m_records[static_cast<std::size_t>(index)] : nullptr;
}

const char* SceneAnimationSet::GetAnimName(int index) const
{
    const Anim* record = GetAnim(index);
    return record ? record->name : "";
}

int SceneAnimationSet::GetAnimLength(int index) const
{
    const Anim* record = GetAnim(index);
    return record ? record->length : 0;
}

CustomSceneNodeAnimatorSet* SceneAnimationSet::CreateSceneNodeAnimatorSet()
{
    return new CustomSceneNodeAnimatorSet(m_engineSet);
}

CustomSceneNodeAnimatorSnapShot* SceneAnimationSet::CreateSceneNodeAnimatorSnapShot()
{
    return new CustomSceneNodeAnimatorSnapShot(m_engineSet);
}

std::vector<unsigned char>* SceneAnimationSet::GetBlendingBuffer(int buffer,
                                                                 korin::collada::CSceneNodeAnimatorBlender* blender)
{
    if (buffer < 0 || buffer > 1 || !blender)
        return nullptr;
    std::vector<unsigned char>& shared = m_buffers[buffer];
    // The first blender that needs more than 0 bytes fixes the size: 3 inputs × 400 makes 1200, a
    // later one needing 2 × 400 = 800 shares it, and one needing 1600 gets null.
    const std::uint64_t needed = static_cast<std::uint64_t>(blender->getInputs().size()) *
                                 static_cast<std::uint64_t>(blender->getTargetsSize() > 0 ? blender->getTargetsSize() : 0);
    if (shared.empty())
        shared.assign(static_cast<std::size_t>(needed), 0);
    // Growing the shared buffer would move it under the blenders already pointing into it.
    if (needed > shared.size())
        return nullptr;
    return &shared;
}
