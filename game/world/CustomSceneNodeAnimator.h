#pragma once
// The game's animators over the engine's: a track filter so that an animator can move only the
// tracks of chosen nodes (the root-motion node without the whole skeleton), a snapshot that
// replays a captured pose as a blender input (how animation switches cross-fade), and a static
// filter that keeps, when an animator is built from a file, only the tracks whose target
// contains a text.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CSceneNodeAnimatorSet.h"

// The list of target indices an animator evaluates while its filter is on.
class CustomSceneNodeAnimatorFilter
{
public:
    virtual ~CustomSceneNodeAnimatorFilter() = default;

    // Lists every target of the animator whose bind URI contains one of the names followed by
    // "-", in target order then name order (a target matching several names is listed once per
    // name); the number of entries. The enabled flag is left as it is.
    int CompileFilter(const char** names, int count, korin::collada::ISceneNodeAnimator* animator);

    bool IsFilterEnabled() const { return m_enabled; }
    void SetFilterEnabled(bool on) { m_enabled = on; }
    int GetFilterCount() const { return static_cast<int>(m_tracks.size()); }
    const std::vector<int>& GetFilterTracks() const { return m_tracks; }

private:
    bool m_enabled = false;
    std::vector<int> m_tracks;
};

// Plays one animation of the shared set; with its filter on, only the listed targets.
class CustomSceneNodeAnimatorSet : public korin::collada::CSceneNodeAnimatorSet, public CustomSceneNodeAnimatorFilter
{
public:
    explicit CustomSceneNodeAnimatorSet(const boost::intrusive_ptr<korin::collada::CAnimationSet>& set)
        : CSceneNodeAnimatorSet(set)
    {
    }

    // With the filter on, only the listed targets, in list order.
    void computeAnimationValues(float time) override;
    void applyAnimationValues(float time) override;

protected:
    ~CustomSceneNodeAnimatorSet() override = default;
};

// Blends its inputs; with its filter on, only the listed targets.
class CustomSceneNodeAnimatorBlender : public korin::collada::CSceneNodeAnimatorBlender,
                                       public CustomSceneNodeAnimatorFilter
{
public:
    CustomSceneNodeAnimatorBlender() = default;

    // With the filter on, inputs of non-zero weight compute, the weights are normalised, and
    // only the listed targets are blended, in list order.
    void computeAnimationValues(float time) override;
    void applyAnimationValues(float time) override;

protected:
    ~CustomSceneNodeAnimatorBlender() override = default;
};

// One captured pose of the set's targets, handed to a blender as one of its inputs.
class CustomSceneNodeAnimatorSnapShot : public CustomSceneNodeAnimatorSet
{
public:
    explicit CustomSceneNodeAnimatorSnapShot(const boost::intrusive_ptr<korin::collada::CAnimationSet>& set)
        : CustomSceneNodeAnimatorSet(set)
    {
    }

    // Binds to the root once to learn the target of every index, then unbinds: the pose
    // buffer holds every target's value, the capture table the targets found.
    void PrepareForCapture(korin::scene::ISceneNode* root);
    // Reads the current value of every captured target into the pose buffer.
    void CaptureFrame();
    // Swaps pose buffers with the other snapshot (a newly selected tree continues the fade).
    void GetBufferFrom(CustomSceneNodeAnimatorSnapShot* other);

    // Copies the captured values into the value slots; the time is ignored.
    void computeAnimationValues(float time) override;
    // A snapshot is only a blender input: nothing is applied.
    void applyAnimationValues(float time) override { (void)time; }

    int GetCapturedCount() const;

protected:
    ~CustomSceneNodeAnimatorSnapShot() override = default;

private:
    std::vector<unsigned char> m_pose;
    std::vector<void*> m_captured;
};

// A file's clip animator that keeps only the tracks whose channel target contains the filter.
class CustomSceneNodeAnimatorStaticFilter : public korin::collada::CSceneNodeAnimator
{
public:
    // The filter text is not copied: it must outlive the animator's construction.
    CustomSceneNodeAnimatorStaticFilter(const korin::collada::CColladaDatabase& database,
                                        korin::collada::SLibraryAnimationClips& clips, const char* filter)
        : CSceneNodeAnimator(database, clips), m_filter(filter)
    {
    }

    void addAnimationTrack(korin::collada::SAnimation* animation) override;

protected:
    ~CustomSceneNodeAnimatorStaticFilter() override = default;

private:
    const char* m_filter;
};
