/*
 * Keeps one entry per node and transformation family, and turns the entries no file animates into
 * channels with tracks. The constructors walk a scene tree or a file's node records to fill the
 * entries. isAnimationExist marks the entry a file's channel covers, and addChannels passes over
 * marked entries, so the files' channels have to be asked about first. setUnAdded clears the marks
 * for another round. Names are compared as text, and the channel records belong to the template.
 */
#include "engine/collada/CAnimationSetTemplate.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/core/os.h"

namespace korin {
namespace collada {

// Channel pointers handed out by addChannels dangle after this, so whoever lists them must be done
// with them. Entries made from node records have no node to drop.
IAnimationSetTemplate::~IAnimationSetTemplate()
{
    for (SChannel* channel : Made)
        res::Arena::free(res::Arena::offsetOf(channel));
    for (SAnimationTemplate* entry : Entries)
    {
        if (entry->Node)
            entry->Node->drop();
        delete entry;
    }
}

// Without this, a second addChannels would find its own marks from the first and add nothing. The
// old records stay in Made, and the next round allocates new ones.
void IAnimationSetTemplate::setUnAdded()
{
    for (SAnimationTemplate* entry : Entries)
    {
        entry->Added = false;
        entry->Channel = nullptr;
    }
}

const char* IAnimationSetTemplate::targetOf(const SAnimationTemplate& entry)
{
    return entry.Node ? entry.Node->getUID() : entry.RecordId;
}

// Both lists grow in step, so a channel and its track share an index if the lists were equally
// long on entry. When the arena is full the work stops there: entries already served stay marked,
// and a later call goes on with the rest.
void IAnimationSetTemplate::addChannels(std::vector<const SChannel*>* channels, std::vector<IAnimationTrackEx*>* tracks)
{
    using namespace animation_track;
    for (SAnimationTemplate* entry : Entries)
    {
        if (entry->Added)
            continue;
        // Channel records name their target by an arena offset, like the file's own: the
        // record lives in the arena, and the name is the node's id inside the file image.
        const std::uint32_t at = res::Arena::allocate(sizeof(SChannel));
        if (!at)
        {
            os::Printer::log("animation set template: no room for a channel record", ELL_ERROR);
            return;
        }
        SChannel* channel = static_cast<SChannel*>(res::Arena::at(at));
        // Must come before the type and target are set; every other field stays zero.
        std::memset(channel, 0, sizeof(SChannel));
        channel->ChannelType = entry->Type;
        channel->Target.set(targetOf(*entry));
        Made.push_back(channel);
        entry->Channel = channel;
        IAnimationTrackEx* track = nullptr;
        switch (entry->Type)
        {
        case SChannel::ECT_POSITION:
            track = CSceneNodePositionEx<float>::getInstance();
            break;
        case SChannel::ECT_ROTATION:
            track = CSceneNodeRotationEx<float>::getInstance();
            break;
        // addEntries makes only three types, so what is left here is scale.
        default:
            track = CSceneNodeScaleEx<float>::getInstance();
            break;
        }
        channels->push_back(channel);
        tracks->push_back(track);
        entry->Added = true;
    }
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(CSceneNode* node)
{
    addTransformationTargets(node);
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(CColladaDatabase* database)
{
    if (!database || !database->isValid() || !database->getRoot())
        return;
    // Set before the walk, because the record overload of addTransformationTargets returns at once
    // without a database.
    Database = std::make_unique<CColladaDatabase>(*database);
    const RecordCheck check(database->getResFile()->getLoaded());
    if (!check.library(database->getRoot()->VisualScenes))
        return;
    for (int i = 0; SVisualScene* scene = database->getVisualScene(i); ++i)
        if (check.library(scene->Nodes))
            for (SNode& record : scene->Nodes)
                addTransformationTargets(record);
}

CAnimationSetTransformationTemplate::CAnimationSetTransformationTemplate(const char* name) { (void)name; }

// Takes one reference per entry, three for a node, matching the one drop per entry in the
// destructor. The record id is kept as a pointer, not copied.
void CAnimationSetTransformationTemplate::addEntries(CSceneNode* node, const char* recordId)
{
    for (std::int32_t type : {SChannel::ECT_POSITION, SChannel::ECT_ROTATION, SChannel::ECT_SCALE})
    {
        if (node)
            node->grab();
        Entries.push_back(new SAnimationTemplate{false, type, node, nullptr, recordId});
    }
}

// Both walks list every node of the tree, depth first, children in order. They keep a stack of
// their own and visit each node once: a deep nesting cannot exhaust the call stack, and a child
// list of a damaged file that leads back to an ancestor, or a child shared by two parents, adds
// its entries once.
void CAnimationSetTransformationTemplate::addTransformationTargets(CSceneNode* node)
{
    std::vector<CSceneNode*> pending;
    std::unordered_set<const CSceneNode*> seen;
    if (node)
        pending.push_back(node);
    while (!pending.empty())
    {
        CSceneNode* current = pending.back();
        pending.pop_back();
        if (!seen.insert(current).second)
            continue;
        addEntries(current, nullptr);
        // Only Collada scene nodes name a transformation of the file; meshes, cameras, lights
        // and particle nodes below them get no entries.
        const std::size_t first = pending.size();
        for (const scene::ISceneNode& child : current->getChildren())
            if (CSceneNode* collada = dynamic_cast<CSceneNode*>(const_cast<scene::ISceneNode*>(&child)))
                pending.push_back(collada);
        // The stack is popped from the back: children A, B, C are turned into C, B, A so that A
        // comes out first.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

void CAnimationSetTransformationTemplate::addTransformationTargets(SNode& record)
{
    if (!Database)
        return;
    const RecordCheck check(Database->getResFile()->getLoaded());
    std::vector<SNode*> pending{&record};
    std::unordered_set<const SNode*> seen;
    while (!pending.empty())
    {
        SNode* current = pending.back();
        pending.pop_back();
        // A record whose id fails the check is skipped together with everything below it, as its
        // children are never pushed.
        if (!seen.insert(current).second || !check.text(current->Id))
            continue;
        addEntries(nullptr, current->Id.get());
        if (!check.library(current->Children))
            continue;
        const std::size_t first = pending.size();
        for (SNode& child : current->Children)
            pending.push_back(&child);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

// Folds single-axis types into their family: type 7 is at least 5 but below 10, so it counts as
// rotation, 5. A channel for one axis therefore marks the whole family, and addChannels makes none
// for it.
bool CAnimationSetTransformationTemplate::isAnimationExist(const SChannel* channel)
{
    if (!channel || channel->ChannelType > SChannel::ECT_SCALE_Z)
        return false;
    const char* target = channel->Target.get();
    const int type = channel->ChannelType;
    const int family = type >= SChannel::ECT_SCALE ? SChannel::ECT_SCALE
                       : type >= SChannel::ECT_ROTATION ? SChannel::ECT_ROTATION
                       : type >= SChannel::ECT_POSITION ? SChannel::ECT_POSITION
                                                        : 0;
    if (!target || family == 0)
        return false;
    for (SAnimationTemplate* entry : Entries)
    {
        const char* name = targetOf(*entry);
        if (entry->Type == family && name && std::strcmp(name, target) == 0)
        {
            entry->Added = true;
            return true;
        }
    }
    return false;
}

bool CAnimationSetTransformationTemplate::getDefaultValue(const SChannel* channel, void** out) const
{
    // Entries may come from different databases, so each is asked in turn and the first that knows
    // the channel answers. The channel need not match the entry itself.
    for (const SAnimationTemplate* entry : Entries)
    {
        const CColladaDatabase* database = entry->Node ? &entry->Node->getDatabase() : Database.get();
        if (database && database->isValid() && database->getDefaultValue(channel, out))
            return true;
    }
    *out = nullptr;
    return false;
}

} // namespace collada
} // namespace korin
