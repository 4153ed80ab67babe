#pragma once
// The key accessor: one animation record, the prepared key data of the segment that holds the
// time, and the caller's key-search cache. Tracks read keys through it; it finds the keys
// around a time and hands the animators' calls to the animation's track.

#include "engine/collada/IAnimationTrackEx.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace collada {

// One remembered key search; zero-filled before use. Animators enable it when every
// animation of a file shares its key times, so that one search serves them all. Not enabled,
// it still answers a search whose every input (the key array, its types, the time and the
// hint) is that of the last one: the tracks of a character mostly read one key-time array
// without the file saying so, and a search gives the same answer for the same inputs.
struct SKeyFrameCache
{
    float Factor;
    int Time;
    int Key;
    bool Result;
    bool Enabled;
    // The inputs of the remembered search when not enabled (Remembered once there is one).
    bool Remembered;
    bool Interpolates;
    bool Hinted;
    int TimeType;
    int Count;
    int Hint;
    // The key array's arena offset (the same test as its address, without the address).
    std::uint32_t Keys;
};

// Milliseconds of one frame (30 per second) as the key search and the factor take it.
constexpr float FrameMs = 33.333332f;

struct SAnimationAccessor
{
    const SAnimation* Animation;
    const SAnimationData* Data;
    SKeyFrameCache* Cache;

    SAnimationAccessor(const SAnimation* animation, const SAnimationData* data, SKeyFrameCache* cache = nullptr)
        : Animation(animation), Data(data), Cache(cache)
    {
    }

    // Records.
    const char* getTarget() const;
    int getType(int i) const { return getChannel(i)->ChannelType; }
    const SChannel* getChannel(int i) const { return &Animation->Channels[i]; }
    int getChannelsCount() const { return Animation->ChannelCount; }
    // The key values and key times of sampler i; an empty array when the data lack it. In
    // line: a track's frame looks both up.
    [[gnu::always_inline]] const res::vector<int>& getOutput(int i) const
    {
        return array(Animation->Samplers[i].Output);
    }
    [[gnu::always_inline]] const res::vector<int>& getKeyTime(int i) const
    {
        return array(Animation->Samplers[i].Input);
    }
    // Key k of sampler i in milliseconds (frames truncated from the double frame length).
    int getKeyTime(int i, int k) const;
    int getStart(int i) const { return getKeyTime(i, 0); }
    int getEnd(int i) const { return getKeyTime(i, getKeyTime(i).Count - 1); }
    int getLength(int i) const { return getEnd(i) - getStart(i); }
    int getTimeInternalType(int i) const { return Animation->Samplers[i].TimeType; }
    int getInterpolationType(int i) const { return Animation->Samplers[i].Interpolation; }
    const float* getOffsets() const { return Animation->OffsetScale->Offsets.get(); }
    const float* getScales() const { return Animation->OffsetScale->Scales.get(); }
    int getOffsetScaleType() const { return Animation->OffsetScale ? Animation->OffsetScale->KeyType : 2; }
    bool hasDefaultValue() const { return static_cast<bool>(Animation->DefaultValue); }
    const void* getDefaultValue() const { return Animation->DefaultValue->Values.get(); }
    IAnimationTrackEx* getAnimator() const { return track_registry::get(Animation->Track.Value); }

    // Evaluation through the animation's track (nothing without one).
    void getValue(int time, void* out, int& keyHint, bool interpolate = true) const;
    void getValue(int time0, int time1, void* out, int& keyHint, bool interpolate = true) const;
    void applyValue(int time, void* target, int& keyHint, bool interpolate = true) const;
    // In line: an animator's frame calls it once per binding.
    void applyValue(int time, void* target, CApplicatorInfo* info, int& keyHint, bool interpolate = true) const
    {
        if (IAnimationTrackEx* track = getAnimator())
            track->applyValue(*this, time, target, info, keyHint, interpolate);
    }
    void applyValue(int time0, int time1, void* target, int& keyHint, bool interpolate = true) const;
    void applyValue(int time0, int time1, void* target, CApplicatorInfo* info, int& keyHint,
                    bool interpolate = true) const;

    // Key search for sampler i at time T (ms): k is the last key at or before T (0 when none);
    // true when T lies between keys and the sampler interpolates. The hinted forms search a
    // window around the previous key first.
    bool findKeyFrameNo(int i, int time, int& k, float& factor) const;
    bool findKeyFrameNo(int i, int time, int& k) const;
    bool findKeyFrameNo(int i, int time, int& k, float& factor, int hint) const;
    bool findKeyFrameNo(int i, int time, int& k, int hint) const;
    // The same over an explicit key-time array (read with sampler i's types).
    bool findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k, float& factor) const;
    bool findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k) const;
    // In line: an animator's frame searches through this form once per track.
    [[gnu::always_inline]] bool findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k, float& factor,
                                               int hint) const
    {
        return search(Animation->Samplers.get(), i, keys, time, k, &factor, &hint);
    }
    // The frame's form: the samplers and the arrays of sampler 0 read once by the caller.
    [[gnu::always_inline]] const SAnimationSampler* getSamplers() const { return Animation->Samplers.get(); }
    [[gnu::always_inline]] const res::vector<int>& getArray(int index) const { return array(index); }
    [[gnu::always_inline]] bool findKeyFrameNo(const SAnimationSampler* samplers, const res::vector<int>& keys, int time,
                                               int& k, float& factor, const int& hint) const
    {
        return search(samplers, 0, keys, time, k, &factor, &hint);
    }
    bool findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k, int hint) const;

private:
    static const res::vector<int> NoArray;
    [[gnu::always_inline]] const res::vector<int>& array(int index) const
    {
        return Data && index >= 0 && index < Data->ArrayCount ? Data->getArray(index) : NoArray;
    }

    // Through the cache when it is enabled. A search whose every input is that of the search
    // the cache remembers is answered here, in line: the tracks of a frame mostly ask the same
    // search one after the other.
    [[gnu::always_inline]] bool search(const SAnimationSampler* samplers, int i, const res::vector<int>& keys, int time,
                                       int& k, float* factor, const int* hint) const
    {
        const SKeyFrameCache* last = Cache;
        // Only searches over keys of a known time type are remembered: a match has them.
        if (last && !last->Enabled && last->Remembered && last->Time == time && last->Count == keys.Count &&
            last->Hinted == (hint != nullptr) && (!hint || last->Hint == *hint) && last->Keys == keys.Data.Value)
        {
            if (last->TimeType == samplers[0].TimeType && last->Interpolates == (samplers[i].Interpolation != 0))
            {
                k = last->Key;
                if (factor && last->Result)
                    *factor = last->Factor;
                return last->Result;
            }
        }
        return searchThroughCache(i, keys, time, k, factor, hint);
    }
    [[gnu::noinline]] bool searchThroughCache(int i, const res::vector<int>& keys, int time, int& k, float* factor,
                                              const int* hint) const;
    bool searchKeys(int i, const res::vector<int>& keys, int time, int& k, float* factor, const int* hint) const;
};

// The typed searches over one key-time array of n keys: the last key at or before the time
// (hinted: around the hint first), and whether the time lies strictly between keys. Units is
// the number of time units per second (30: frames, 1000: milliseconds).
template <class Time, int Units>
int findKeyFrameNo(const Time* keys, int n, int time);
template <class Time, int Units>
int findKeyFrameNo(const Time* keys, int n, int time, int hint);
// With the interpolation check and the factor (written when the result is true).
template <class Time, int Units>
bool findKeyFrameNoEx(const Time* keys, int n, int time, bool interpolates, int& k, float* factor, const int* hint);

} // namespace collada
} // namespace korin
