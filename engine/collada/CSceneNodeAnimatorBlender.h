#pragma once
// An animator that blends the outputs of several animators, one weight per animator.

#include <vector>

#include "engine/collada/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

class CSceneNodeAnimatorBlender : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorBlender() = default;

    // Scales the weights so that they sum to 1. Weights that sum to 0 cannot be scaled: the
    // first animator then takes the whole blend (its weight becomes 1, the others stay).
    void normalizeWeights();

    const std::vector<float>& getWeights() const { return Weights; }

    // The blender has no targets of its own yet.
    const SChannel* getAnimationTrack(int i) const override
    {
        (void)i;
        return nullptr;
    }
    IAnimationTrackEx* getAnimationTrackEx(int i) const override
    {
        (void)i;
        return nullptr;
    }
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override
    {
        (void)i;
        (void)target;
        (void)info;
    }
    const char* getBindURI(int i) const override
    {
        (void)i;
        return nullptr;
    }
    int getTargetCount() const override { return 0; }
    int getTargetSize(int i) const override
    {
        (void)i;
        return 0;
    }
    int getTargetsSize() const override { return 0; }
    void getAnimationValue(int i, int timeMs, void* out) override
    {
        (void)i;
        (void)timeMs;
        (void)out;
    }
    // The blended animators do not play yet: a node is left as it is.
    void animateNode(scene::ISceneNode* node, std::uint32_t timeMs) override
    {
        (void)node;
        (void)timeMs;
    }
    // Blenders are not copied.
    scene::ISceneNodeAnimator* createClone() override { return nullptr; }

protected:
    ~CSceneNodeAnimatorBlender() override = default;

    // One weight per blended animator.
    std::vector<float> Weights;
};

} // namespace collada
} // namespace korin
