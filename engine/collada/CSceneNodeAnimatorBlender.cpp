/*
 * Mixes the values of several animators by weight. Compiling gives every input a slot per target
 * in one buffer and binds the real targets to the blender; each frame then lets the inputs compute
 * into their slots, normalizes the weights, and has the tracks blend the slots into the targets.
 * The first input defines the tracks, their order, sizes and length. Compile after adding an
 * input, because frames do nothing while the weights and inputs differ in number.
 */
#include "engine/collada/CSceneNodeAnimatorBlender.h"

#include <cstring>

namespace korin {
namespace collada {

// Returns the references taken by addAnimator and deletes the cloned applicator informations.
CSceneNodeAnimatorBlender::~CSceneNodeAnimatorBlender()
{
    for (ISceneNodeAnimator* input : Inputs)
        input->drop();
    for (CApplicatorInfo* info : Infos)
        delete info;
}

void CSceneNodeAnimatorBlender::addAnimator(ISceneNodeAnimator* input)
{
    if (!input)
        return;
    NeedsCompile = true;
    input->grab();
    Inputs.push_back(input);
}

// Lays out the slots target by target, with the inputs' values side by side. Two inputs with
// targets of 12 and 16 bytes need 56 bytes: target 0 has its slots at 0 and 12, target 1 at 24 and
// 40. A caller's buffer must outlive its use here and must not be reallocated, since raw pointers
// into it are kept. Weights go back to 0.
void CSceneNodeAnimatorBlender::compile(std::vector<unsigned char>* buffer)
{
    if (Inputs.empty())
        return;
    const std::size_t total = static_cast<std::size_t>(getTargetsSize());
    const std::size_t n = Inputs.size();
    const int count = getTargetCount();
    if (!buffer)
    {
        buffer = &OwnBuffer;
        OwnBuffer.assign(n * total, 0);
    }
    // A buffer too small for the layout would let the inputs write past its end.
    else if (buffer->size() < n * total)
        buffer->resize(n * total);
    Weights.assign(n, 0.f);
    Values.assign(static_cast<std::size_t>(count), nullptr);
    std::memset(buffer->data(), 0, buffer->size());
    std::size_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::size_t size = static_cast<std::size_t>(getTargetSize(i));
        unsigned char* block = buffer->data() + offset;
        Values[static_cast<std::size_t>(i)] = block;
        // No applicator information is passed: the inputs deliver raw values, and the blender
        // applies the mixed result itself.
        Inputs[0]->setTarget(i, block, nullptr);
        const SChannel* channel = getAnimationTrack(i);
        // Other inputs may order their tracks differently, so they are matched by channel. A slot
        // no input writes to stays zero.
        for (std::size_t j = 1; j < n && channel; ++j)
            Inputs[j]->setCompatibleTarget(*channel, block + j * size);
        offset += n * size;
    }
    for (CApplicatorInfo* info : Infos)
        delete info;
    // The arrays must have their new size before binding, because setTarget ignores indices beyond
    // them.
    Targets.assign(static_cast<std::size_t>(count), nullptr);
    Infos.assign(static_cast<std::size_t>(count), nullptr);
    NeedsCompile = false;
    forceBind();
}

// Scales the weights to a sum of 1, so 1 and 3 become 0.25 and 0.75. A sum of 0 cannot be divided
// by, so the first input gets full weight. The result replaces the stored weights.
void CSceneNodeAnimatorBlender::normalizeWeights()
{
    if (Weights.empty())
        return;
    float sum = 0.f;
    for (float w : Weights)
        sum += w;
    if (sum == 0.f)
    {
        Weights[0] = 1.f;
        return;
    }
    for (float& w : Weights)
        w /= sum;
}

void CSceneNodeAnimatorBlender::animateNode(scene::ISceneNode* node, std::uint32_t timeMs)
{
    (void)node;
    applyAnimationValues(static_cast<float>(timeMs));
}

float CSceneNodeAnimatorBlender::getLength() const
{
    return Inputs.empty() ? 0.f : Inputs[0]->getLength();
}

// Returns false, leaving the targets untouched, when there are no inputs or compile has not yet
// made a weight for each.
bool CSceneNodeAnimatorBlender::runInputs(float time)
{
    if (Inputs.empty() || Weights.size() != Inputs.size())
        return false;
    for (std::size_t j = 0; j < Inputs.size(); ++j)
        if (Weights[j] != 0.f)
            Inputs[j]->computeAnimationValues(time);
    normalizeWeights();
    return true;
}

// Runs the inputs once, then calls `blend` for the listed tracks, or for all when `tracks` is
// null. Indices out of range and tracks without a target are skipped.
template <class Blend>
void CSceneNodeAnimatorBlender::blendTargets(float time, const std::vector<int>* tracks, Blend blend)
{
    if (!runInputs(time))
        return;
    const std::size_t steps = tracks ? tracks->size() : Targets.size();
    for (std::size_t k = 0; k < steps; ++k)
    {
        const int index = tracks ? (*tracks)[k] : static_cast<int>(k);
        if (index < 0 || static_cast<std::size_t>(index) >= Targets.size())
            continue;
        const std::size_t i = static_cast<std::size_t>(index);
        const IAnimationTrackEx* track = getAnimationTrackEx(index);
        if (Targets[i] && track)
            blend(*track, i);
    }
}

void CSceneNodeAnimatorBlender::computeAnimationValues(float time) { computeOver(time, nullptr); }

void CSceneNodeAnimatorBlender::applyAnimationValues(float time) { applyOver(time, nullptr); }

void CSceneNodeAnimatorBlender::computeTracks(float time, const std::vector<int>& tracks) { computeOver(time, &tracks); }

void CSceneNodeAnimatorBlender::applyTracks(float time, const std::vector<int>& tracks) { applyOver(time, &tracks); }

void CSceneNodeAnimatorBlender::computeOver(float time, const std::vector<int>* tracks)
{
    blendTargets(time, tracks, [this](const IAnimationTrackEx& track, std::size_t i) {
        track.getBlendedValue(Values[i], Weights.data(), static_cast<int>(Weights.size()), Targets[i]);
    });
}

// Differs from computeOver in passing the target's applicator information, so the track applies
// the mixed value instead of just storing it.
void CSceneNodeAnimatorBlender::applyOver(float time, const std::vector<int>* tracks)
{
    blendTargets(time, tracks, [this](const IAnimationTrackEx& track, std::size_t i) {
        track.applyBlendedValue(Values[i], Weights.data(), static_cast<int>(Weights.size()), Targets[i], Infos[i]);
    });
}

const SChannel* CSceneNodeAnimatorBlender::getAnimationTrack(int i) const
{
    return Inputs.empty() ? nullptr : Inputs[0]->getAnimationTrack(i);
}

IAnimationTrackEx* CSceneNodeAnimatorBlender::getAnimationTrackEx(int i) const
{
    return Inputs.empty() ? nullptr : Inputs[0]->getAnimationTrackEx(i);
}

// Keeps a clone of `info` and deletes the previous one. Before compile there are no targets, so
// the call has no effect.
void CSceneNodeAnimatorBlender::setTarget(int i, void* target, const CApplicatorInfo* info)
{
    if (i < 0 || static_cast<std::size_t>(i) >= Targets.size())
        return;
    const std::size_t at = static_cast<std::size_t>(i);
    Targets[at] = target;
    delete Infos[at];
    Infos[at] = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimatorBlender::getBindURI(int i) const
{
    return Inputs.empty() ? nullptr : Inputs[0]->getBindURI(i);
}

int CSceneNodeAnimatorBlender::getTargetCount() const
{
    return Inputs.empty() ? 0 : Inputs[0]->getTargetCount();
}

int CSceneNodeAnimatorBlender::getTargetSize(int i) const
{
    return Inputs.empty() ? 0 : Inputs[0]->getTargetSize(i);
}

int CSceneNodeAnimatorBlender::getTargetsSize() const
{
    return Inputs.empty() ? 0 : Inputs[0]->getTargetsSize();
}

void CSceneNodeAnimatorBlender::getAnimationValue(int i, int timeMs, void* out)
{
    (void)i;
    (void)timeMs;
    (void)out;
}

} // namespace collada
} // namespace korin
