/*
 * Evaluates only chosen targets of an animator, and stores one pose for use as a blender input.
 * CompileFilter turns node names into a list of target indices; the set and the blender hand that
 * list to computeTracks and applyTracks while the filter is on, and otherwise fall back to the
 * engine's own evaluation. A snapshot needs PrepareForCapture first, then CaptureFrame, and only
 * then gives useful values from computeAnimationValues.
 */
#include "game/world/CustomSceneNodeAnimator.h"

#include <cstring>
#include <string>

#include "engine/collada/SColladaRecords.h"

int CustomSceneNodeAnimatorFilter::CompileFilter(const char** names, int count,
                                                 korin::collada::ISceneNodeAnimator* animator)
{
    // Cleared before the null test, so a failed compile leaves an empty list and not the indices
    // of an earlier animator.
    m_tracks.clear();
    if (!animator)
        return 0;
    const int targets = animator->getTargetCount();
    // The patterns are built once; names and lists of any length are taken.
    std::vector<std::string> patterns;
    // The dash ends the name: "arm" becomes "arm-", which is found in "arm-node" but not in
    // "arm2-node".
    for (int n = 0; names && n < count; ++n)
        if (names[n])
            patterns.push_back(std::string(names[n]) + "-");
    for (int i = 0; i < targets; ++i)
    {
        const char* uri = animator->getBindURI(i);
        if (!uri)
            continue;
        for (const std::string& pattern : patterns)
            if (std::strstr(uri, pattern.c_str()))
                m_tracks.push_back(i);
    }
    m_tracks.shrink_to_fit();
    return static_cast<int>(m_tracks.size());
}

void CustomSceneNodeAnimatorSet::computeAnimationValues(float time)
{
    if (IsFilterEnabled())
        computeTracks(time, GetFilterTracks());
    else
        CSceneNodeAnimatorSet::computeAnimationValues(time);
}

void CustomSceneNodeAnimatorSet::applyAnimationValues(float time)
{
    if (IsFilterEnabled())
        applyTracks(time, GetFilterTracks());
    else
        CSceneNodeAnimatorSet::applyAnimationValues(time);
}

void CustomSceneNodeAnimatorBlender::computeAnimationValues(float time)
{
    if (IsFilterEnabled())
        computeTracks(time, GetFilterTracks());
    else
        CSceneNodeAnimatorBlender::computeAnimationValues(time);
}

void CustomSceneNodeAnimatorBlender::applyAnimationValues(float time)
{
    if (IsFilterEnabled())
        applyTracks(time, GetFilterTracks());
    else
        CSceneNodeAnimatorBlender::applyAnimationValues(time);
}

void CustomSceneNodeAnimatorSnapShot::PrepareForCapture(korin::scene::ISceneNode* root)
{
    // The targets can be looked up only while bound, so the pointers are copied to m_captured
    // before onUnbind. They belong to the scene, so the nodes must outlive the captures.
    onBind(root);
    const int count = getTargetCount();
    const int size = getTargetsSize();
    m_pose.assign(static_cast<std::size_t>(size > 0 ? size : 0), 0);
    m_captured.assign(static_cast<std::size_t>(count > 0 ? count : 0), nullptr);
    for (int i = 0; i < count; ++i)
        m_captured[static_cast<std::size_t>(i)] = getTarget(i);
    onUnbind(root);
    // The bind root is forgotten too, so that a later bind finds the targets again.
    forceUnbindAll();
}

void CustomSceneNodeAnimatorSnapShot::CaptureFrame()
{
    // Values are packed without gaps for null targets. With sizes 12, 16 and 12 and the second
    // target null, the first lies at 0 and the third at 12. computeAnimationValues skips the same
    // entries, so both walks must keep the same rule.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_captured.size(); ++i)
    {
        void* target = m_captured[i];
        if (!target)
            continue;
        const int index = static_cast<int>(i);
        const std::size_t size = static_cast<std::size_t>(getTargetSize(index));
        const auto* track = dynamic_cast<const korin::collada::CAnimationTrackEx*>(getAnimationTrackEx(index));
        if (track && offset + size <= m_pose.size())
            track->retrieveValue(target, m_pose.data() + offset);
        // Advances even when no track could be read, which keeps the later values in place.
        offset += size;
    }
}

void CustomSceneNodeAnimatorSnapShot::GetBufferFrom(CustomSceneNodeAnimatorSnapShot* other)
{
    // Only the bytes change hands, not m_captured, so both snapshots need the same target layout.
    if (other && other != this)
        m_pose.swap(other->m_pose);
}

void CustomSceneNodeAnimatorSnapShot::computeAnimationValues(float time)
{
    (void)time;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_captured.size(); ++i)
    {
        if (!m_captured[i])
            continue;
        const int index = static_cast<int>(i);
        const std::size_t size = static_cast<std::size_t>(getTargetSize(index));
        void* slot = getTarget(index);
        if (slot && offset + size <= m_pose.size())
            std::memcpy(slot, m_pose.data() + offset, size);
        offset += size;
    }
}

int CustomSceneNodeAnimatorSnapShot::GetCapturedCount() const
{
    int count = 0;
    for (void* target : m_captured)
        count += target ? 1 : 0;
    return count;
}

void CustomSceneNodeAnimatorStaticFilter::addAnimationTrack(korin::collada::SAnimation* animation)
{
    if (!animation || animation->ChannelCount <= 0 || !animation->Channels)
        return;
    // Only the first channel's target decides for the whole animation; a null filter keeps
    // nothing.
    const char* target = animation->Channels.get()->Target.get();
    if (m_filter && target && std::strstr(target, m_filter))
        CSceneNodeAnimator::addAnimationTrack(animation);
}
