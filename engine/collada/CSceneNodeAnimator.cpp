#include "engine/collada/CSceneNodeAnimator.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/collada/CColladaTimelineController.h"
#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace collada {

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database, SLibraryAnimationClips& clips)
    : Database(database), Clips(&clips)
{
    if (const SCollada* root = Database.getRoot())
    {
        SharedKeyCache = root->SharedKeyTimes != 0;
        Start = root->WholeAnimation.Start;
        End = root->WholeAnimation.End;
    }
    // Computed wide: a file's start and end may lie further apart than an int reaches.
    const std::int64_t length = static_cast<std::int64_t>(End) - Start;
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
    timeline->drop();
}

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
    out->addFloat("Start", static_cast<float>(Start) / 1000.f, true);
    out->addFloat("End", static_cast<float>(End) / 1000.f, true);
    out->addFloat("Length", static_cast<float>(Length) / 1000.f, true);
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

void CSceneNodeAnimator::updateTime(std::uint32_t timeMs)
{
    if (!Bindings.empty())
        ISceneNodeAnimator::updateTime(timeMs);
}

int CSceneNodeAnimator::localTime(std::uint32_t timeMs)
{
    if (const scene::ITimelineController* timeline = getTimelineCtrl())
        return timeline->Time;
    // A clip of no length plays its start (there is nothing to wrap around).
    if (Length <= 0)
        return Start;
    return static_cast<int>(timeMs % static_cast<std::uint32_t>(Length)) + Start;
}

const SAnimationData* CSceneNodeAnimator::getAnimationData(int timeMs)
{
    const scene::ITimelineController* timeline = getTimelineCtrl();
    const int index = timeline ? timeline->getCurrentClipIndex() : 0;
    const SAnimationClip* clip = Clips->Count == 0 ? &Database.getRoot()->WholeAnimation : Database.getAnimationClip(index);
    const int time = clip ? std::min(std::max(timeMs, clip->Start), clip->End) : timeMs;
    if (CAnimationStreamingManager::Instance)
        CAnimationStreamingManager::Instance->getAnimationBlock({Database, clip, time}, CurrentBlock);
    return CurrentBlock ? CurrentBlock->getData() : nullptr;
}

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
    for (SBinding& binding : Bindings)
    {
        if (!binding.Target)
            continue;
        int& hint = SharedKeyCache ? Bindings.front().KeyHint : binding.KeyHint;
        evaluate(SAnimationAccessor(binding.Animation, data, &cache), binding, local, hint, interpolate);
    }
}

void CSceneNodeAnimator::computeAnimationValues(float time)
{
    forEachBinding(time, [](const SAnimationAccessor& accessor, SBinding& binding, int local, int& hint, bool interpolate) {
        accessor.getValue(local, binding.Target, hint, interpolate);
    });
}

void CSceneNodeAnimator::applyAnimationValues(float time)
{
    forEachBinding(time, [](const SAnimationAccessor& accessor, SBinding& binding, int local, int& hint, bool interpolate) {
        accessor.applyValue(local, binding.Target, binding.Info, hint, interpolate);
    });
}

void CSceneNodeAnimator::getAnimationValue(int i, int timeMs, void* out)
{
    if (i < 0 || i >= getTargetCount())
        return;
    const SAnimationData* data = getAnimationData(timeMs);
    SKeyFrameCache cache{};
    SBinding& binding = Bindings[static_cast<std::size_t>(i)];
    SAnimationAccessor(binding.Animation, data, &cache).getValue(timeMs, out, binding.KeyHint, InterpolationMode != EIM_STEP);
}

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


void CSceneNodeAnimator::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    SBinding& binding = Bindings[static_cast<std::size_t>(i)];
    binding.Target = target;
    delete binding.Info;
    binding.Info = info ? info->clone() : nullptr;
}

void CSceneNodeAnimator::addAnimationTrack(SAnimation* animation)
{
    Bindings.push_back({animation, nullptr, nullptr, 0});
}

void CSceneNodeAnimator::removeAnimationTrack(SAnimation* animation)
{
    auto found = std::find_if(Bindings.begin(), Bindings.end(), [&](const SBinding& b) { return b.Animation == animation; });
    if (found == Bindings.end())
        return;
    delete found->Info;
    Bindings.erase(found);
}

void CSceneNodeAnimator::removeAnimationTracks()
{
    for (SBinding& binding : Bindings)
    {
        delete binding.Info;
        binding.Info = nullptr;
    }
}

} // namespace collada
} // namespace korin
