/*
 * Connects the channels of an animation to the objects they drive, and decides which channels may
 * share a target. onBind remembers a root node and forceBind resolves the targets' URIs under it,
 * either straight to a scene node or through bindRootTarget, which asks the registries of a
 * Collada root. Either way the result goes to the virtual setTarget, where null means unbound, and
 * the unbind calls release targets the same way. Apart from binding, updateTime moves the timeline
 * and hands the interval it covered to the events manager.
 */
#include "engine/collada/ISceneNodeAnimator.h"

#include <bitset>
#include <cstring>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CMorphingMesh.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ITimelineController.h"

namespace korin {
namespace collada {

namespace detail {

const ChannelTypeCompatibility* constructCompatibilityTable()
{
    // Built inside the first call, so a caller from another file's start-up still finds it whole.
    static const ChannelTypeCompatibility* const table = [] {
        // Static, because the returned pointer outlives the lambda; static bitsets also start with
        // all bits clear.
        static ChannelTypeCompatibility rows[ChannelTypeCount];
        for (int r = 0; r < ChannelTypeCount; ++r)
            rows[r].set(r);
        // Inclusive ranges of types that may stand in for one another. Row 6 ends up with bits 5
        // to 9, while type 14 is in no range and keeps its own bit alone. The ranges do not
        // overlap, so the relation is symmetric.
        const std::pair<int, int> groups[] = {{1, 4},   {5, 9},   {10, 13}, {21, 25},
                                              {47, 51}, {52, 56}, {57, 61}, {63, 67}};
        for (const auto& [first, last] : groups)
            for (int r = first; r <= last; ++r)
                for (int c = first; c <= last; ++c)
                    rows[r].set(c);
        return rows;
    }();
    return table;
}

namespace IColladaSceneNodeAnimatorChannelType {
const ChannelTypeCompatibility* const CompatibilityTable = constructCompatibilityTable();
} // namespace IColladaSceneNodeAnimatorChannelType

bool isCompatibleChannelType(int target, int channel)
{
    // Both numbers are checked first: a bad row would index past the table, and bitset::test
    // throws on a bad column.
    if (target < 0 || target >= ChannelTypeCount || channel < 0 || channel >= ChannelTypeCount)
        return false;
    // Goes through the function instead of CompatibilityTable, which is still null if another
    // file's static initialiser gets here before this file's has run.
    return constructCompatibilityTable()[target].test(static_cast<std::size_t>(channel));
}

} // namespace detail

const char* const* getStringsInternal(ISceneNodeAnimator::E_INTERPOLATION_MODE*)
{
    // Indexed by the enum's values 0 to 2; the null entry ends the list for callers that walk it.
    static const char* const names[] = {"Default", "Step", "Linear", nullptr};
    return names;
}

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    // Gives back the reference that setEventsManager took.
    if (EventsManager)
        EventsManager->drop();
}

void ISceneNodeAnimator::updateTime(std::uint32_t timeMs)
{
    scene::ITimelineController* timeline = getTimelineCtrl();
    if (!timeline)
        return;
    // Must be read before update() overwrites it: the events manager needs both ends of the step
    // to tell which events were crossed.
    const int previous = timeline->Time;
    timeline->update(static_cast<int>(timeMs));
    if (EventsManager)
        EventsManager->onUpdate(previous, timeline->Time, timeline->RangeStart, timeline->RangeEnd);
}

void ISceneNodeAnimator::setEventsCallback(EventsCallback callback, void* userData)
{
    Callback = callback;
    CallbackUserData = userData;
    if (EventsManager)
    {
        EventsManager->Callback = callback;
        EventsManager->UserData = userData;
    }
}

void ISceneNodeAnimator::setEventsManager(CEventsManager* manager)
{
    // The new manager is grabbed before the old one is dropped, so passing the manager already
    // held cannot release its last reference in between.
    if (manager)
    {
        manager->grab();
        manager->Callback = Callback;
        manager->UserData = CallbackUserData;
    }
    if (EventsManager)
        EventsManager->drop();
    EventsManager = manager;
}

void ISceneNodeAnimator::onBind(scene::ISceneNode* node)
{
    // Binding to the same root again does no lookups; forceBind repeats them when the targets have
    // changed. With no targets yet, the root is still remembered for a later forceBind.
    if (node == BindRoot)
        return;
    BindRoot = node;
    if (getTargetCount() != 0)
        forceBind();
}

void ISceneNodeAnimator::onUnbind(scene::ISceneNode* node)
{
    forceUnbind(node ? node->getUID() : nullptr);
}

void ISceneNodeAnimator::forceBind()
{
    if (!BindRoot)
        return;
    for (int i = 0, n = getTargetCount(); i < n; ++i)
    {
        const char* uri = getBindURI(i);
        const int type = getAnimationTrack(i)->ChannelType;
        // These types drive a scene node found by its UID. The node is also told about this
        // animator, which forceUnbindAll undoes. A node that is not found still reaches setTarget
        // as null, so no earlier target stays behind.
        if ((type >= SChannel::ECT_POSITION && type <= SChannel::ECT_SCALE_Z) || type == 20)
        {
            scene::ISceneNode* node = uri ? BindRoot->getSceneNodeFromUID(uri) : nullptr;
            setTarget(i, node, nullptr);
            if (node)
                node->addBindedAnimator(this);
        }
        else if (type == 15)
            setTarget(i, BindRoot, nullptr);
        else
            bindRootTarget(i, type, uri);
    }
}

namespace {

// The particle-system parameter a channel type animates (28 to 46).
const char* particleParameter(int type)
{
    // Ordered by channel type from 28, so type 33 gives names[5], "Direction". Adding or moving a
    // name shifts the types after it, and the bounds below must follow.
    static const char* const names[] = {"BirthRate",          "TargetSize",          "SizeVariation",
                                        "Speed",              "SpeedVariation",      "Direction",
                                        "DirectionVariation", "SpinTime",            "SpinVariation",
                                        "SpinPhase",          "SpinPhaseVariation",  "SpinAxis",
                                        "SpinAxisVariation",  "AnimOffset",          "AnimOffsetVariation",
                                        "AnimLength",         "AnimLengthVariation", "AnimScaleMultiplier",
                                        "AnimScaleMultiplierVariation"};
    return type >= 28 && type <= 46 ? names[type - 28] : nullptr;
}

} // namespace

void ISceneNodeAnimator::bindRootTarget(int i, int type, const char* uri)
{
    // Lights, morphs, materials and particle systems are registered with a Collada root.
    CRootSceneNode* root = dynamic_cast<CRootSceneNode*>(BindRoot);
    // The cast gives null for a null root or one of another class; the target is then cleared
    // instead of keeping an object from an earlier root.
    if (!root || !uri)
    {
        setTarget(i, nullptr, nullptr);
        return;
    }
    if (type == SChannel::ECT_MORPH_WEIGHT)
    {
        CMorphingMesh* mesh = root->getMorphingMesh(uri);
        // The URI finds the mesh and the channel's key byte picks the weight in it, so several
        // targets can share one URI.
        setTarget(i, mesh ? mesh->getWeight(getAnimationTrack(i)->getKeyByte()) : nullptr, nullptr);
    }
    else if (type == SChannel::ECT_LIGHT_COLOR)
    {
        CLightSceneNode* light = root->getLight(uri);
        setTarget(i, light ? light->getLight().get() : nullptr, nullptr);
    }
    else if (type == SChannel::ECT_MATERIAL)
        setTarget(i, root->getMaterial(uri, nullptr).get(), nullptr);
    else if (const char* parameter = particleParameter(type))
    {
        CParticleSystemSceneNode* node = root->getParticleSystem(uri);
        setTarget(i, node ? node->getParameter(parameter) : nullptr, nullptr);
    }
    else if (type >= SChannel::ECT_MATERIAL_PARAM && type <= SChannel::ECT_TEXTURE_SCALE_V)
    {
        // The root keeps the material alive; the animator only points at it.
        video::CMaterial* material = root->getMaterial(uri, nullptr).get();
        if (!material)
        {
            setTarget(i, nullptr, nullptr);
            return;
        }
        const char* name = getAnimationTrack(i)->getKeyName();
        const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = material->getMaterialRenderer();
        // Without a renderer or a key name the id is NoParameter. The info lives on the stack,
        // which is enough because setTarget stores its own copy.
        const CMaterialApplicatorInfo info(name, renderer && name ? renderer->getParameterID(name, 0)
                                                                  : video::CMaterialRenderer::NoParameter);
        setTarget(i, material, &info);
    }
    else
        setTarget(i, nullptr, nullptr);
}

void ISceneNodeAnimator::forceUnbind(const char* name)
{
    if (!name)
        return;
    for (int i = 0, n = getTargetCount(); i < n; ++i)
    {
        // Compares the channel's own target name, whereas the lookups by name below use
        // getBindURI.
        const char* target = getAnimationTrack(i)->Target.get();
        if (target && std::strcmp(target, name) == 0)
            setTarget(i, nullptr, nullptr);
    }
}

void ISceneNodeAnimator::forceUnbindAll()
{
    for (int i = 0, n = getTargetCount(); i < n; ++i)
    {
        const char* uri = getBindURI(i);
        // Repeats the lookup of forceBind to find the nodes that list this animator. It needs
        // BindRoot, so the root is cleared after the loop; without a root the targets are still
        // set to null.
        scene::ISceneNode* node = BindRoot && uri ? BindRoot->getSceneNodeFromUID(uri) : nullptr;
        if (node)
            node->removeBindedAnimator(this);
        setTarget(i, nullptr, nullptr);
    }
    BindRoot = nullptr;
}

int ISceneNodeAnimator::findCompatibleTarget(const SChannel& channel) const
{
    const char* name = channel.Target.get();
    if (!name)
        return -1;
    for (int i = 0, n = getTargetCount(); i < n; ++i)
    {
        const char* uri = getBindURI(i);
        if (!uri || std::strcmp(uri, name) != 0)
            continue;
        const SChannel* own = getAnimationTrack(i);
        // A morph weight must match in type and in key byte, or a channel could take over another
        // weight of the same mesh. Other types go through the table, with the target's own type as
        // the row and the incoming channel's as the column. The first match wins.
        const bool compatible = channel.ChannelType == SChannel::ECT_MORPH_WEIGHT
                                    ? own->ChannelType == SChannel::ECT_MORPH_WEIGHT && own->getKeyByte() == channel.getKeyByte()
                                    : detail::isCompatibleChannelType(own->ChannelType, channel.ChannelType);
        if (compatible)
            return i;
    }
    return -1;
}

int ISceneNodeAnimator::trackValueSize(int i) const
{
    const IAnimationTrackEx* track = getAnimationTrackEx(i);
    return track ? track->getValueSize() : 0;
}

int ISceneNodeAnimator::sumTargetSizes() const
{
    int size = 0;
    // Sums the virtual getTargetSize, so a subclass that sizes its targets differently is
    // respected here.
    for (int i = 0, n = getTargetCount(); i < n; ++i)
        size += getTargetSize(i);
    return size;
}

bool ISceneNodeAnimator::hasCompatibleTarget(const SChannel& channel) const
{
    return findCompatibleTarget(channel) >= 0;
}

bool ISceneNodeAnimator::setCompatibleTarget(const SChannel& channel, void* target)
{
    // The target is replaced without an applicator info, as in the lookup by name below.
    const int i = findCompatibleTarget(channel);
    if (i < 0)
        return false;
    setTarget(i, target, nullptr);
    return true;
}

void ISceneNodeAnimator::setTarget(const char* name, void* target)
{
    if (!name)
        return;
    for (int i = 0, n = getTargetCount(); i < n; ++i)
    {
        const char* uri = getBindURI(i);
        // Matches by URI alone, with no check of the channel type, and stops at the first hit;
        // setCompatibleTarget is the call that also compares types.
        if (uri && std::strcmp(uri, name) == 0)
        {
            setTarget(i, target, nullptr);
            return;
        }
    }
}

} // namespace collada
} // namespace korin
