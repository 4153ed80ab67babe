/*
 * Plays the animations bound to one file's database handle. A frame first updates the timeline,
 * turns the frame time into a local time, fetches the block of key data for that time, and then
 * walks the bindings that have a target. Computing writes plain values to the targets, while
 * applying goes through the applicator information and, for node positions and rotations, through
 * a frame plan that lets bindings share a key search. Adding or removing a binding invalidates
 * that plan, and the next apply builds it again.
 */
#include "engine/collada/CSceneNodeAnimator.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/collada/CColladaTimelineController.h"
#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace collada {

// Without a root record, Start and End keep their 0 defaults, so the length is 0 too. The timeline
// runs over the clip library when it has clips, beginning with clip 0, and otherwise over the
// whole animation.
CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database, SLibraryAnimationClips& clips)
    : collada::IObject(database, ""), Clips(&clips)
{
    if (const SCollada* root = Database.getRoot())
    {
        SharedKeyCache = root->SharedKeyTimes != 0;
        Start = root->WholeAnimation.Start;
        End = root->WholeAnimation.End;
    }
    // Computed wide: a file's start and end may lie further apart than an int reaches.
    const std::int64_t length = static_cast<std::int64_t>(End) - Start;
    // For example, a start of -2000000000 and an end of 2000000000 give 4000000000, which is
    // stored as INT_MAX, 2147483647.
    Length = static_cast<int>(std::clamp<std::int64_t>(length, INT_MIN, INT_MAX));
    CTimelineController* timeline = new CTimelineController();
    if (Clips->Count > 0)
    {
        timeline->setClipLibrary(Clips);
        timeline->setClip(0);
    }
    else
        timeline->setRange(Start, End, true);
    setTimelineCtrl(timeline);
    // Gives up the reference from `new`; from here on the timeline lives by the references its
    // users hold.
    timeline->drop();
}

// The applicator informations are clones owned by the bindings, so they must be deleted here. The
// animations and targets are not owned and are left alone.
CSceneNodeAnimator::~CSceneNodeAnimator()
{
    removeAnimationTracks();
}

void CSceneNodeAnimator::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->addFloat("BlendOutWeight", BlendOutWeight, false);
    // Times are kept in milliseconds and written in seconds: 1500 becomes 1.5.
    out->addFloat("Start", static_cast<float>(Start) / 1000.f, true);
    out->addFloat("End", static_cast<float>(End) / 1000.f, true);
    out->addFloat("Length", static_cast<float>(Length) / 1000.f, true);
    // The null pointer is there for its type, which selects the string table of the interpolation
    // modes.
    out->addEnum("Interpolation Type", InterpolationMode, getStringsInternal(static_cast<E_INTERPOLATION_MODE*>(nullptr)),
                 false);
    const char* bound = BindRoot ? BindRoot->getUID() : nullptr;
    out->addString("Binded to", bound ? bound : "", true);
    out->addString("Source", Database.getFileName(), true);
}

void CSceneNodeAnimator::animateNode(scene::ISceneNode* node, std::uint32_t timeMs)
{
    (void)node;
    applyAnimationValues(static_cast<float>(timeMs));
}

// With no bindings the timeline is not advanced, as there is nothing to play.
void CSceneNodeAnimator::updateTime(std::uint32_t timeMs)
{
    if (!Bindings.empty())
        ISceneNodeAnimator::updateTime(timeMs);
}

// The timeline's time wins when there is one. Otherwise the frame time wraps over the length: with
// Start 500 and Length 2000, a frame time of 4300 gives 4300 % 2000 + 500 = 800.
int CSceneNodeAnimator::localTime(std::uint32_t timeMs)
{
    if (const scene::ITimelineController* timeline = getTimelineCtrl())
        return timeline->Time;
    // A clip of no length plays its start (there is nothing to wrap around).
    if (Length <= 0)
        return Start;
    return static_cast<int>(timeMs % static_cast<std::uint32_t>(Length)) + Start;
}

// The returned pointer leads into the block held by CurrentBlock, so use it before the next call,
// which may put another block there.
const SAnimationData* CSceneNodeAnimator::getAnimationData(int timeMs)
{
    const scene::ITimelineController* timeline = getTimelineCtrl();
    const int index = timeline ? timeline->getCurrentClipIndex() : 0;
    // A file without clips is treated as one clip spanning the whole animation.
    const SAnimationClip* clip = Clips->Count == 0 ? &Database.getRoot()->WholeAnimation : Database.getAnimationClip(index);
    // Clamping keeps the block request inside the clip: for a clip from 0 to 3000, time 5000 asks
    // for the block at 3000.
    const int time = clip ? std::min(std::max(timeMs, clip->Start), clip->End) : timeMs;
    if (CAnimationStreamingManager::Instance)
        CAnimationStreamingManager::Instance->getAnimationBlock({Database, clip, time}, CurrentBlock);
    return CurrentBlock ? CurrentBlock->getData() : nullptr;
}

// The common frame loop: timeline, local time and key data are settled once, then `evaluate` runs
// for the bindings with a target. It gets the binding's index as well, because the frame plan is
// addressed by it. `evaluate` must not add or remove bindings, since the count is read before the
// loop.
template <class Evaluate>
void CSceneNodeAnimator::forEachBinding(float time, Evaluate evaluate)
{
    if (Bindings.empty())
        return;
    const std::uint32_t frame = static_cast<std::uint32_t>(time);
    ISceneNodeAnimator::updateTime(frame);
    const int local = localTime(frame);
    const bool interpolate = InterpolationMode != EIM_STEP;
    const SAnimationData* data = getAnimationData(local);
    SKeyFrameCache cache{};
    cache.Enabled = SharedKeyCache;
    for (std::size_t i = 0, n = Bindings.size(); i < n; ++i)
    {
        SBinding& binding = Bindings[i];
        if (!binding.Target)
            continue;
        // With the shared cache all bindings use the first binding's hint, so they continue from
        // one common key position; otherwise each binding remembers its own.
        int& hint = SharedKeyCache ? Bindings.front().KeyHint : binding.KeyHint;
        evaluate(SAnimationAccessor(binding.Animation, data, &cache), binding, i, local, hint, interpolate);
    }
}

// Writes the values straight to the targets without using the applicator information. A blender
// relies on this to collect its inputs' values before mixing them.
void CSceneNodeAnimator::computeAnimationValues(float time)
{
    forEachBinding(time, [](const SAnimationAccessor& accessor, SBinding& binding, std::size_t, int local, int& hint,
                            bool interpolate) { accessor.getValue(local, binding.Target, hint, interpolate); });
}

namespace {

// A planned binding's apply: the track's checks, key reading, blending and applying, in line
// after the shared key search. False when the key data lack the keys (the hint is kept then).
template <class Track>
[[gnu::always_inline]] inline bool applyFound(const SAnimationAccessor& accessor, const res::vector<int>& times,
                                              const res::vector<int>& output, bool between, int k, float factor,
                                              void* target, CApplicatorInfo* info)
{
    // Interpolating reads key k and the one after it, so with k = 4 key 5 must be present too;
    // without interpolation key 4 is enough.
    if (!Track::holdsKeys(times, output, between ? k + 1 : k))
        return false;
    Track::applyFoundKeys(accessor, output, between, k, factor, target, info);
    return true;
}

} // namespace

// Adds a step for every binding, including those left to their track, so that step i belongs to
// binding i. The steps store array numbers instead of pointers, because the key data may come from
// another block in the next frame.
void CSceneNodeAnimator::makeFramePlan()
{
    using namespace animation_track;
    FramePlan.clear();
    FramePlan.reserve(Bindings.size());
    // The search classes met so far: key-time array, time type, whether the sampler interpolates.
    struct SSearch
    {
        std::int32_t Input;
        std::int32_t TimeType;
        bool Interpolates;
    };
    std::vector<SSearch> searches;
    for (const SBinding& binding : Bindings)
    {
        SFrameStep step{0, 0, 0, -1, EFrameKind::Track};
        const SAnimation* animation = binding.Animation;
        const IAnimationTrackEx* track = animation ? track_registry::get(animation->Track.Value) : nullptr;
        const SAnimationSampler* samplers = animation ? animation->Samplers.get() : nullptr;
        if (track && samplers)
        {
            // The tracks are compared by instance, so a track other than these four keeps the kind
            // Track and takes the general path.
            if (track == CSceneNodePositionEx<float>::getInstance())
                step.Kind = EFrameKind::Position;
            else if (track == CSceneNodeRotationEx<float>::getInstance())
                step.Kind = EFrameKind::Rotation;
            else if (track == CSceneNodePositionEx<short>::getInstance())
                step.Kind = EFrameKind::Position16;
            else if (track == CSceneNodeRotationEx<short>::getInstance())
                step.Kind = EFrameKind::Rotation16;
        }
        if (step.Kind != EFrameKind::Track)
        {
            step.Track = animation->Track.Value;
            step.Input = samplers[0].Input;
            step.Output = samplers[0].Output;
            const SSearch search{samplers[0].Input, samplers[0].TimeType, samplers[0].Interpolation != 0};
            auto found = std::find_if(searches.begin(), searches.end(), [&](const SSearch& s) {
                return s.Input == search.Input && s.TimeType == search.TimeType && s.Interpolates == search.Interpolates;
            });
            // The class number is the position in the list; an unknown search gets the list's
            // current size and is then appended. Three bindings with inputs 3, 3 and 7 and
            // otherwise equal samplers get the classes 0, 0 and 1.
            step.Search = static_cast<std::int32_t>(found - searches.begin());
            if (found == searches.end())
                searches.push_back(search);
        }
        FramePlan.push_back(step);
    }
    FramePlanValid = true;
}

// Applies a frame to the targets. The plan is built here on first use, and must match the bindings
// before the loop indexes it.
void CSceneNodeAnimator::applyAnimationValues(float time)
{
    using namespace animation_track;
    if (!FramePlanValid && !Bindings.empty())
        makeFramePlan();
    // The last search of a planned binding. A search's answer depends on nothing but its
    // inputs (the key times and their types, the time, the hint), and with the shared cache
    // every search of the frame gives the cache's answer: a binding of the same class and hint
    // takes it as it is.
    std::int32_t lastSearch = -1;
    int lastHint = 0;
    int lastKey = 0;
    float lastFactor = 0.f;
    bool lastFound = false;
    forEachBinding(time, [&](const SAnimationAccessor& accessor, SBinding& binding, std::size_t i, int local, int& hint,
                             bool interpolate) {
        const SFrameStep& step = FramePlan[i];
        // The track is checked again on each frame because the animation record may name another
        // one than when the plan was made; the planned kind would then decode the keys wrongly.
        if (step.Kind == EFrameKind::Track || binding.Animation->Track.Value != step.Track)
        {
            accessor.applyValue(local, binding.Target, binding.Info, hint, interpolate);
            return;
        }
        const res::vector<int>& times = accessor.getArray(step.Input);
        // A negative lastSearch means nothing was searched yet in this frame. Without the shared
        // cache, a different class or a different hint needs a new search, since both are inputs
        // of it.
        if (lastSearch < 0 || (!SharedKeyCache && (step.Search != lastSearch || hint != lastHint)))
        {
            lastKey = 0;
            lastFactor = 0.f;
            lastFound = accessor.findKeyFrameNo(accessor.getSamplers(), times, local, lastKey, lastFactor, hint);
            lastSearch = step.Search;
            lastHint = hint;
        }
        // In step mode, or when the search returned false, the value comes from the single key
        // lastKey.
        const bool between = lastFound && interpolate;
        const res::vector<int>& output = accessor.getArray(step.Output);
        bool applied = false;
        switch (step.Kind)
        {
        case EFrameKind::Position:
            applied = applyFound<CSceneNodePositionEx<float>>(accessor, times, output, between, lastKey, lastFactor,
                                                              binding.Target, binding.Info);
            break;
        case EFrameKind::Rotation:
            applied = applyFound<CSceneNodeRotationEx<float>>(accessor, times, output, between, lastKey, lastFactor,
                                                              binding.Target, binding.Info);
            break;
        case EFrameKind::Position16:
            applied = applyFound<CSceneNodePositionEx<short>>(accessor, times, output, between, lastKey, lastFactor,
                                                              binding.Target, binding.Info);
            break;
        case EFrameKind::Rotation16:
            applied = applyFound<CSceneNodeRotationEx<short>>(accessor, times, output, between, lastKey, lastFactor,
                                                              binding.Target, binding.Info);
            break;
        case EFrameKind::Track:
            break;
        }
        // The hint moves on only after the keys were really applied, so a failed binding keeps its
        // previous starting point.
        if (applied)
            hint = lastKey;
    });
}

// Reads one track's value without moving the timeline: `timeMs` is already an animation time and
// is not wrapped. An index out of range leaves `out` untouched.
void CSceneNodeAnimator::getAnimationValue(int i, int timeMs, void* out)
{
    if (i < 0 || i >= getTargetCount())
        return;
    const SAnimationData* data = getAnimationData(timeMs);
    SKeyFrameCache cache{};
    SBinding& binding = Bindings[static_cast<std::size_t>(i)];
    SAnimationAccessor(binding.Animation, data, &cache).getValue(timeMs, out, binding.KeyHint, InterpolationMode != EIM_STEP);
}

// Gives the animation's first channel. The index must lie between 0 and getTargetCount() - 1.
const SChannel* CSceneNodeAnimator::getAnimationTrack(int i) const
{
    return &getBinding(i).Animation->Channels[0];
}

IAnimationTrackEx* CSceneNodeAnimator::getAnimationTrackEx(int i) const
{
    return getBinding(i).Animation->Track.get();
}

const char* CSceneNodeAnimator::getBindURI(int i) const
{
    return getAnimationTrack(i)->Target.get();
}


// Stores its own clone of `info`, so the caller keeps the one passed in. The frame plan stays
// valid, as it holds nothing about targets.
void CSceneNodeAnimator::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    SBinding& binding = Bindings[static_cast<std::size_t>(i)];
    binding.Target = target;
    delete binding.Info;
    binding.Info = info ? info->clone() : nullptr;
}

// The target starts as null, so frames skip the binding until it is bound.
void CSceneNodeAnimator::addAnimationTrack(SAnimation* animation)
{
    Bindings.push_back({animation, nullptr, nullptr, 0});
    FramePlanValid = false;
}

void CSceneNodeAnimator::removeAnimationTrack(SAnimation* animation)
{
    auto found = std::find_if(Bindings.begin(), Bindings.end(), [&](const SBinding& b) { return b.Animation == animation; });
    if (found == Bindings.end())
        return;
    delete found->Info;
    // Later bindings move down by one, so indices held by callers change and the frame plan no
    // longer lines up.
    Bindings.erase(found);
    FramePlanValid = false;
}

void CSceneNodeAnimator::removeAnimationTracks()
{
    for (SBinding& binding : Bindings)
    {
        delete binding.Info;
        // Clearing the pointer allows a second call, such as the one from the destructor, without
        // deleting twice.
        binding.Info = nullptr;
    }
}

} // namespace collada
} // namespace korin
