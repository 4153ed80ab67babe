#pragma once
// An animator that blends the outputs of several animators, one weight per animator. The
// inputs compute into slots of one value buffer; the blender blends each target's slots by
// weight and writes the result to the target. Its targets are those of its first input.

#include <vector>

#include "engine/collada/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

class CSceneNodeAnimatorBlender : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorBlender() = default;

    // Takes a reference on the input; the blender must be compiled again before it plays.
    void addAnimator(ISceneNodeAnimator* input);

    // Lays the value buffer out (the own one, sized here, when buffer is null; a given one must
    // hold inputs × getTargetsSize() bytes), points every input's targets at their slots and
    // sets every weight to 0. Nothing without inputs.
    virtual void compile(std::vector<unsigned char>* buffer = nullptr);

    // Scales the weights so that they sum to 1. Weights that sum to 0 cannot be scaled: the
    // first animator then takes the whole blend (its weight becomes 1, the others stay).
    void normalizeWeights();

    const std::vector<float>& getWeights() const { return Weights; }
    std::vector<float>& getWeights() { return Weights; }
    const std::vector<ISceneNodeAnimator*>& getInputs() const { return Inputs; }
    bool needsCompile() const { return NeedsCompile; }

    void animateNode(scene::ISceneNode* node, std::uint32_t timeMs) override;
    float getLength() const override;
    void computeAnimationValues(float time) override;
    void applyAnimationValues(float time) override;

    // Without inputs the blender has no targets.
    const SChannel* getAnimationTrack(int i) const override;
    IAnimationTrackEx* getAnimationTrackEx(int i) const override;
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) const override;
    int getTargetCount() const override;
    int getTargetSize(int i) const override;
    int getTargetsSize() const override;
    void getAnimationValue(int i, int timeMs, void* out) override;

protected:
    ~CSceneNodeAnimatorBlender() override;

    // computeAnimationValues and applyAnimationValues over the targets `tracks` only, in that
    // order (indices outside the targets are passed over).
    void computeTracks(float time, const std::vector<int>& tracks);
    void applyTracks(float time, const std::vector<int>& tracks);

    bool NeedsCompile = false;
    std::vector<ISceneNodeAnimator*> Inputs;
    // One weight per blended animator.
    std::vector<float> Weights;
    std::vector<unsigned char> OwnBuffer;
    std::vector<void*> Values;
    std::vector<void*> Targets;
    std::vector<CApplicatorInfo*> Infos;

private:
    // Runs the inputs of non-zero weight and normalises the weights; false when the blender
    // has nothing to blend.
    bool runInputs(float time);
    // Runs the inputs, then blend(track, i) for every bound target: all in index order, or
    // those of `tracks` in its order.
    template <class Blend>
    void blendTargets(float time, const std::vector<int>* tracks, Blend blend);
    void computeOver(float time, const std::vector<int>* tracks);
    void applyOver(float time, const std::vector<int>* tracks);
};

} // namespace collada
} // namespace korin
