/*
 * Drives the bound targets from whichever file of the set is current. init sizes the per-track
 * arrays, creates the timeline and selects file 0; setCurrentAnimation later swaps bindings, clips
 * and events while the targets stay bound. Each update goes through forEachTarget, which turns the
 * given time into a local one, fetches the key data and passes every bound track to a callback:
 * computeOver writes plain values into the targets, applyOver applies them with the target's info.
 * KeyHints and CurrentBlock persist between updates, and getAnimationValue uses the same ones.
 */
#include "engine/collada/CSceneNodeAnimatorSet.h"

#include <algorithm>
#include <cstring>

#include "engine/collada/CColladaTimelineController.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/RecordCheck.h"
#include "engine/collada/SColladaAnimationAccessor.h"

namespace korin {
namespace collada {

CSceneNodeAnimatorSet::CSceneNodeAnimatorSet(const boost::intrusive_ptr<CAnimationSet>& set)
{
    init(set);
}

CSceneNodeAnimatorSet::~CSceneNodeAnimatorSet()
{
    for (CApplicatorInfo* info : Infos)
        delete info;
}

// Can run again on a live animator: it frees the old infos and clears every target, so all of them
// must be bound again afterwards.
void CSceneNodeAnimatorSet::init(const boost::intrusive_ptr<CAnimationSet>& set)
{
    Set = set;
    const std::size_t count = static_cast<std::size_t>(Set->getAnimatedTrackCount());
    Targets.assign(count, nullptr);
    for (CApplicatorInfo* info : Infos)
        delete info;
    Infos.assign(count, nullptr);
    KeyHints.assign(count, 0);
    CTimelineController* timeline = new CTimelineController();
    setTimelineCtrl(timeline);
    // Gives up the creator's reference and leaves the animator's own. The timeline has to be in
    // place before setCurrentAnimation(0), which loads the clips into it.
    timeline->drop();
    CurrentAnimation = -1;
    setCurrentAnimation(0);
}

void CSceneNodeAnimatorSet::setCurrentAnimation(int index)
{
    if (index < 0 || index >= Set->getAnimationCount())
        return;
    const unsigned at = static_cast<unsigned>(index);
    Length = Set->getAnimationLength(at);
    CurrentAnimation = index;
    // Bindings lie file after file, one per track: with 5 tracks, file 2 starts at 10 and its
    // track 3 is binding 13.
    BindingOffset = Set->getAnimatedTrackCount() * index;
    const CColladaDatabase& database = Set->getDatabase(index);
    SLibraryAnimationClips* clips = database.getAnimationClipLibrary();
    // Without a timeline (an input of a blend tree) the clips and the events stay as they were:
    // nothing would play them.
    CTimelineController* timeline = static_cast<CTimelineController*>(getTimelineCtrl());
    if (!timeline)
        return;
    if (!clips || clips->Count == 0)
    {
        timeline->setClipLibrary(nullptr);
        timeline->setRange(0, 1, false);
        timeline->setRange(Set->getAnimationStart(at), Set->getAnimationEnd(at), true);
    }
    else
    {
        timeline->setClipLibrary(clips);
        timeline->setClip(0);
    }
    const SCollada* root = database.getRoot();
    // Cleared first, so that a file without events does not keep those of the file before.
    setEventsManager(nullptr);
    if (root && root->Events)
    {
        CEventsManager* manager = new CEventsManager(root->Events.get());
        setEventsManager(manager);
        manager->drop();
    }
}

const char* CSceneNodeAnimatorSet::getAnimationVisualSceneID(int index) const
{
    if (index < 0 || index >= Set->getAnimationCount())
        return nullptr;
    const CColladaDatabase& database = Set->getDatabase(index);
    const SVisualScene* scene = database.getVisualScene(0);
    return scene && RecordCheck(database.getResFile()->getLoaded()).text(scene->Id) ? scene->Id.get() : nullptr;
}

const SAnimationData* CSceneNodeAnimatorSet::getAnimationData(int timeMs)
{
    const CColladaDatabase& database = Set->getDatabase(CurrentAnimation);
    const scene::ITimelineController* timeline = getTimelineCtrl();
    const int index = timeline ? timeline->getCurrentClipIndex() : 0;
    const SLibraryAnimationClips* clips = database.getAnimationClipLibrary();
    // Without a clip library the file's whole animation serves as the clip; without a root either,
    // the time is used as it comes.
    const SAnimationClip* clip =
        !clips || clips->Count == 0 ? (database.getRoot() ? &database.getRoot()->WholeAnimation : nullptr) : database.getAnimationClip(index);
    // For a clip from 100 to 400, time 450 becomes 400 and 50 becomes 100.
    const int time = clip ? std::min(std::max(timeMs, clip->Start), clip->End) : timeMs;
    // The block is held in a member so that the returned data outlives this call; a later call may
    // replace it. Without a streaming manager the member stays as it was, null at first.
    if (CAnimationStreamingManager::Instance)
        CAnimationStreamingManager::Instance->getAnimationBlock({database, clip, time}, CurrentBlock);
    return CurrentBlock ? CurrentBlock->getData() : nullptr;
}

bool CSceneNodeAnimatorSet::sharedKeys() const
{
    const SCollada* root = Set->getDatabase(CurrentAnimation).getRoot();
    return root && root->SharedKeyTimes != 0;
}

template <class Play>
void CSceneNodeAnimatorSet::forEachTarget(float time, const std::vector<int>* tracks, Play play)
{
    // A set without tracks still goes on when it has events, so that the time is updated for them.
    if (Set->getAnimatedTrackCount() == 0 && !EventsManager)
        return;
    const std::uint32_t frame = static_cast<std::uint32_t>(time);
    ISceneNodeAnimator::updateTime(frame);
    int local = 0;
    // A timeline gives the local time itself. Otherwise the frame time wraps at the length: with
    // Length 1000, frame 2300 plays at 300.
    if (const scene::ITimelineController* timeline = getTimelineCtrl())
        local = timeline->Time;
    else
        // A file of no length plays its start (there is nothing to wrap around).
        local = Length > 0 ? static_cast<int>(frame % static_cast<std::uint32_t>(Length))
                           : Set->getAnimationStart(static_cast<unsigned>(CurrentAnimation));
    const bool interpolate = InterpolationMode != EIM_STEP;
    const bool shared = sharedKeys();
    const SAnimationData* data = getAnimationData(local);
    SKeyFrameCache cache{};
    // The cache lives for one pass and is on only when the tracks share their key times; they then
    // also share key hint 0 instead of having one each.
    cache.Enabled = shared;
    const int n = Set->getAnimatedTrackCount();
    const std::size_t steps = tracks ? tracks->size() : static_cast<std::size_t>(n);
    for (std::size_t k = 0; k < steps; ++k)
    {
        const int i = tracks ? (*tracks)[k] : static_cast<int>(k);
        if (i < 0 || i >= n)
            continue;
        void* target = Targets[static_cast<std::size_t>(i)];
        if (!target)
            continue;
        const CAnimationSet::SBinding& binding = Set->getBinding(BindingOffset + i);
        int& hint = KeyHints[shared ? 0 : static_cast<std::size_t>(i)];
        play(i, binding, target, SAnimationAccessor(binding.Kind == 2 ? binding.Animation : nullptr, data, &cache), local,
             hint, interpolate);
    }
}

void CSceneNodeAnimatorSet::computeAnimationValues(float time) { computeOver(time, nullptr); }

void CSceneNodeAnimatorSet::applyAnimationValues(float time) { applyOver(time, nullptr); }

void CSceneNodeAnimatorSet::computeTracks(float time, const std::vector<int>& tracks) { computeOver(time, &tracks); }

void CSceneNodeAnimatorSet::applyTracks(float time, const std::vector<int>& tracks) { applyOver(time, &tracks); }

void CSceneNodeAnimatorSet::computeOver(float time, const std::vector<int>* tracks)
{
    forEachTarget(time, tracks, [this](int i, const CAnimationSet::SBinding& binding, void* target, const SAnimationAccessor& accessor,
                               int local, int& hint, bool interpolate) {
        // The default goes in first and the keys over it, so whatever the keys do not write holds
        // the default. A binding with neither leaves the target as it was.
        if (binding.DefaultValue)
            std::memcpy(target, binding.DefaultValue, static_cast<std::size_t>(getTargetSize(i)));
        if (binding.Kind == 2)
            accessor.getValue(local, target, hint, interpolate);
    });
}

void CSceneNodeAnimatorSet::applyOver(float time, const std::vector<int>* tracks)
{
    forEachTarget(time, tracks, [this](int i, const CAnimationSet::SBinding& binding, void* target, const SAnimationAccessor& accessor,
                               int local, int& hint, bool interpolate) {
        CApplicatorInfo* info = Infos[static_cast<std::size_t>(i)];
        // Same order as in computeOver, but the default passes through the track object, so a
        // track without one gets no default.
        if (binding.DefaultValue)
            if (const IAnimationTrackEx* track = getAnimationTrackEx(i))
                track->applyValue(binding.DefaultValue, target, info);
        if (binding.Kind == 2)
            accessor.applyValue(local, target, info, hint, interpolate);
    });
}

void CSceneNodeAnimatorSet::animateNode(scene::ISceneNode* node, std::uint32_t timeMs)
{
    (void)node;
    applyAnimationValues(static_cast<float>(timeMs));
}

void CSceneNodeAnimatorSet::getAnimationValue(int i, int timeMs, void* out)
{
    // Reads one track into out, which must hold getTargetSize(i) bytes, and leaves the bound
    // target alone. For an index out of range nothing is written. The time is not wrapped here as
    // it is in forEachTarget.
    if (i < 0 || i >= getTargetCount())
        return;
    const CAnimationSet::SBinding& binding = Set->getBinding(BindingOffset + i);
    if (binding.DefaultValue)
        std::memcpy(out, binding.DefaultValue, static_cast<std::size_t>(getTargetSize(i)));
    if (binding.Kind != 2)
        return;
    const SAnimationData* data = getAnimationData(timeMs);
    SKeyFrameCache cache{};
    int& hint = KeyHints[sharedKeys() ? 0 : static_cast<std::size_t>(i)];
    SAnimationAccessor(binding.Animation, data, &cache).getValue(timeMs, out, hint, InterpolationMode != EIM_STEP);
}

// The index must lie within the target count. The info is cloned, so the caller keeps its own; the
// target is kept by address and must stay valid while it is bound.
void CSceneNodeAnimatorSet::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    const std::size_t at = static_cast<std::size_t>(i);
    Targets[at] = target;
    delete Infos[at];
    Infos[at] = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimatorSet::getBindURI(int i) const
{
    return getAnimationTrack(i)->Target.get();
}


} // namespace collada
} // namespace korin
