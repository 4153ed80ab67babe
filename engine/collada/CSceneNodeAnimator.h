#pragma once
// Plays the animations of one binary Collada file: one binding per animation added, a
// timeline over the file's clips, and the block of key data lent for the time played.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/ISceneNodeAnimator.h"

namespace korin {
namespace collada {

// Its object base holds an empty UID and the copy of the database handle.
class CSceneNodeAnimator : public ISceneNodeAnimator, public collada::IObject
{
public:
    struct SBinding
    {
        SAnimation* Animation;
        void* Target;
        CApplicatorInfo* Info;
        int KeyHint;
    };

    // Keeps a copy of the database handle, so the file stays loaded while the animator lives.
    CSceneNodeAnimator(const CColladaDatabase& database, SLibraryAnimationClips& clips);

    // "BlendOutWeight", "Start", "End", "Length" (seconds), "Interpolation Type", "Binded to"
    // (the bind root's UID, "" while unbound) and "Source" (the file's path).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;

    void animateNode(scene::ISceneNode* node, std::uint32_t timeMs) override;
    void updateTime(std::uint32_t timeMs) override;
    void computeAnimationValues(float time) override;
    void applyAnimationValues(float time) override;

    const SChannel* getAnimationTrack(int i) const override;
    IAnimationTrackEx* getAnimationTrackEx(int i) const override;
    using ISceneNodeAnimator::setTarget;
    void setTarget(int i, void* target, const CApplicatorInfo* info) override;
    const char* getBindURI(int i) const override;
    int getTargetCount() const override { return static_cast<int>(Bindings.size()); }
    int getTargetSize(int i) const override { return trackValueSize(i); }
    int getTargetsSize() const override { return sumTargetSizes(); }
    void getAnimationValue(int i, int timeMs, void* out) override;

    // Appends a binding of the animation; its target is found by the next bind.
    virtual void addAnimationTrack(SAnimation* animation);
    // Removes the first binding of the animation; nothing when there is none.
    virtual void removeAnimationTrack(SAnimation* animation);
    // Deletes the applicator information of every binding; the bindings stay.
    virtual void removeAnimationTracks();

    // The key data of the block holding the time (clamped to the clip), or null.
    const SAnimationData* getAnimationData(int timeMs);

    const SBinding& getBinding(int i) const { return Bindings[static_cast<std::size_t>(i)]; }
    float getBlendOutWeight() const { return BlendOutWeight; }

protected:
    ~CSceneNodeAnimator() override;

private:
    // The time the tracks are evaluated at for a frame time (after the timeline's update).
    int localTime(std::uint32_t timeMs);
    template <class Evaluate>
    void forEachBinding(float time, Evaluate evaluate);

    // How a frame applies a binding: through its track, or, for the kinds most animations
    // are (node positions and rotations), by the track's own steps called in line with the
    // key search shared by the bindings that search the same keys the same way.
    enum class EFrameKind : std::uint8_t
    {
        Track,
        Position,
        Rotation,
        Position16,
        Rotation16
    };
    struct SFrameStep
    {
        // The track the kind stands for (the binding goes through its track when the
        // animation names another).
        std::uint32_t Track;
        // Sampler 0's key times and key values in the segment data.
        std::int32_t Input;
        std::int32_t Output;
        // Bindings of one search class search the same key times with the same types.
        std::int32_t Search;
        EFrameKind Kind;
    };
    // One step per binding, made again when the bindings change.
    void makeFramePlan();

    float BlendOutWeight = 1.f;
    bool SharedKeyCache = false;
    std::int32_t Start = 0;
    std::int32_t End = 0;
    SLibraryAnimationClips* Clips;
    std::vector<SBinding> Bindings;
    std::vector<SFrameStep> FramePlan;
    bool FramePlanValid = false;
    boost::intrusive_ptr<CAnimationBlock> CurrentBlock;
};

} // namespace collada
} // namespace korin
