#pragma once
// Plays one animation of an animation set at a time: its targets are the set's channels,
// bound once, and the current animation chooses which file drives them.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

class CSceneNodeAnimatorSet : public ISceneNodeAnimator
{
public:
    // The set must be compiled; the animator plays its animation 0.
    explicit CSceneNodeAnimatorSet(const boost::intrusive_ptr<CAnimationSet>& set);

    void init(const boost::intrusive_ptr<CAnimationSet>& set);

    void animateNode(scene::ISceneNode* node, std::uint32_t timeMs) override;
    void computeAnimationValues(float time) override;
    void applyAnimationValues(float time) override;

    const SChannel* getAnimationTrack(int i) const override { return Set->getAnimationTrack(i); }
    IAnimationTrackEx* getAnimationTrackEx(int i) const override { return Set->getAnimationTrackEx(i); }
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) const override;
    int getTargetCount() const override { return Set->getAnimatedTrackCount(); }
    int getTargetSize(int i) const override { return trackValueSize(i); }
    int getTargetsSize() const override { return sumTargetSizes(); }
    void getAnimationValue(int i, int timeMs, void* out) override;

    // Plays file `index` of the set; an index outside the set is refused and the current
    // animation kept.
    virtual void setCurrentAnimation(int index);
    int getCurrentAnimation() const { return CurrentAnimation; }
    int getAnimationCount() const { return Set->getAnimationCount(); }
    // Of file `index` of the set; 0 outside the set's files.
    int getAnimationStart(int index) const { return Set->getAnimationStart(static_cast<unsigned>(index)); }
    int getAnimationEnd(int index) const { return Set->getAnimationEnd(static_cast<unsigned>(index)); }
    int getAnimationLength(int index) const { return Set->getAnimationLength(static_cast<unsigned>(index)); }
    // The id of the first visual scene of file `index`; null when the file has none or the
    // index lies outside the set.
    const char* getAnimationVisualSceneID(int index) const;
    // The set's targets have no neutral value of their own: nothing is written.
    virtual void getIdentityValue(int, void*) {}

    const SAnimationData* getAnimationData(int timeMs);
    void* getTarget(int i) const { return Targets[static_cast<std::size_t>(i)]; }

protected:
    ~CSceneNodeAnimatorSet() override;

    // computeAnimationValues and applyAnimationValues over the targets `tracks` only, in that
    // order (indices outside the set's targets are passed over).
    void computeTracks(float time, const std::vector<int>& tracks);
    void applyTracks(float time, const std::vector<int>& tracks);

private:
    // play(...) for every bound target: all in index order, or those of `tracks` in its order.
    template <class Play>
    void forEachTarget(float time, const std::vector<int>* tracks, Play play);
    void computeOver(float time, const std::vector<int>* tracks);
    void applyOver(float time, const std::vector<int>* tracks);
    bool sharedKeys() const;

    boost::intrusive_ptr<CAnimationSet> Set;
    std::vector<void*> Targets;
    std::vector<CApplicatorInfo*> Infos;
    std::vector<int> KeyHints;
    int BindingOffset = 0;
    int CurrentAnimation = 0;
    boost::intrusive_ptr<CAnimationBlock> CurrentBlock;
};

} // namespace collada
} // namespace korin
