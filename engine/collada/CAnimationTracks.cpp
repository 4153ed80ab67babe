// The time-based track operations, the key accessor and its key search, the scene-node and
// light applicators, the track registry and the dispatch that picks an animation's track.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CSpecialAnimationTracks.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/SColor.h"

namespace korin {
namespace collada {

// ---------------------------------------------------------------- registry

namespace {
// Number of tracks registered so far. Entries 1 to TrackCount of the table are filled; number 0 is
// kept to mean that there is no track.
std::atomic<unsigned> TrackCount{0};
// Held only by add, so that two threads cannot claim the same entry. Lookups work on the atomics
// alone.
std::mutex TrackLock;
} // namespace

namespace track_registry {

// Entry 0 is never filled by add, so the table takes at most Capacity - 1 tracks.
std::array<std::atomic<IAnimationTrackEx*>, Capacity> Table{};

// Gives a track its number, or the number it already has if it was added before, so adding one
// twice uses no second entry. A full table yields 0.
unsigned add(IAnimationTrackEx* track)
{
    std::lock_guard<std::mutex> hold(TrackLock);
    // numberOf takes no lock, so it can be called while TrackLock is held. The check must stay
    // under the lock, or two threads adding the same track could both miss it and store it twice.
    if (unsigned found = numberOf(track))
        return found;
    const unsigned n = TrackCount.load();
    // With a Capacity of 4, the numbers 1 to 3 are given out; at n = 3 the next would be 4, past
    // the end of the table.
    if (n + 1 >= Capacity)
        return 0;
    // The entry is stored before the count is raised. A lookup reads the count first, so each
    // entry it then visits has already been written.
    Table[n + 1].store(track);
    TrackCount.store(n + 1);
    return n + 1;
}

// Linear search over the filled entries, without a lock. The count is read once, so a track added
// during the search may be missed. Null and unregistered tracks both give 0.
unsigned numberOf(const IAnimationTrackEx* track)
{
    if (!track)
        return 0;
    const unsigned n = TrackCount.load();
    for (unsigned i = 1; i <= n; ++i)
        if (Table[i].load() == track)
            return i;
    return 0;
}

} // namespace track_registry

IAnimationTrackEx* STrackSlot::get() const { return track_registry::get(Value); }

// Stores the track's number instead of its pointer. The track must have been added to the registry
// beforehand, since an unregistered one leaves the slot at 0, the same as null.
void STrackSlot::set(IAnimationTrackEx* track) { Value = track_registry::numberOf(track); }

// ---------------------------------------------------------------- key search

namespace {

// Brings a time in milliseconds into the unit of the keys: unchanged for keys in milliseconds, in
// frames for the others. The fraction of a frame is kept, so a time between two frames still
// compares correctly with whole frame numbers.
template <class Time, int Units>
float searchTime(int time)
{
    if constexpr (Units == 1000)
        return static_cast<float>(time);
    else
        return static_cast<float>(time) / FrameMs;
}

// Truncated toward zero; values beyond the int range are held at its ends.
int truncated(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering, lands here too and
    // becomes 0. Converting an out-of-range or NaN float to int would be undefined behaviour.
    if (!(value > -2147483648.f))
        return value != value ? 0 : INT32_MIN;
    // The limit is 2^31 because the largest int, 2147483647, has no exact float form.
    if (value >= 2147483648.f)
        return INT32_MAX;
    return static_cast<int>(value);
}

// Key k in milliseconds as the factor takes it.
template <class Time, int Units>
int factorTime(Time key)
{
    if constexpr (Units == 1000)
        return truncated(static_cast<float>(key));
    else
        return truncated(static_cast<float>(key) * FrameMs);
}

// Tells whether the time falls exactly on a key. Frame keys are scaled up to milliseconds here,
// whereas the search scales the time down to frames, so the two can round differently.
template <class Time, int Units>
bool onKey(Time key, int time)
{
    if constexpr (Units == 1000)
        return static_cast<float>(time) == static_cast<float>(key);
    else
        return static_cast<float>(time) == static_cast<float>(key) * FrameMs;
}

} // namespace

// Binary search for the last key at or before the time; the keys must be in ascending order. With
// keys 0, 10, 20 and time 15, mid = 1 moves lo to 2, then mid = 2 moves hi to 1, and key 1 is
// returned. Of several equal keys the last one wins.
template <class Time, int Units>
int findKeyFrameNo(const Time* keys, int n, int time)
{
    const float t = searchTime<Time, Units>(time);
    // Starting at 1 leaves key 0 as the answer for times before the first key, without comparing
    // against it.
    int lo = 1;
    int hi = n - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        if (t < static_cast<float>(keys[mid]))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // hi is negative only when there are no keys, where it starts at -1.
    return hi < 0 ? 0 : hi;
}

// Tries the neighbourhood of a key found earlier before falling back to the binary search.
// Playback that moves in small steps usually stays in the same interval or enters an adjacent one,
// so a few comparisons are enough.
template <class Time, int Units>
int findKeyFrameNo(const Time* keys, int n, int time, int hint)
{
    const float t = searchTime<Time, Units>(time);
    // A stale or foreign hint is held within the key range. This needs at least one key, which
    // findKeyFrameNoEx checks before it searches.
    const int h = hint < 0 ? 0 : (hint > n - 1 ? n - 1 : hint);
    if (t < static_cast<float>(keys[h]))
    {
        // The time lies before the hinted key: only the interval just ahead of it is tried, as
        // after a small step backwards.
        if (h > 0 && static_cast<float>(keys[h - 1]) <= t)
            return h - 1;
        return findKeyFrameNo<Time, Units>(keys, n, time);
    }
    // Tries the hinted interval and the two after it. The upper bound is inclusive, so a time
    // exactly on key j + 1 can yield j: with keys 0, 10, 20, time 10 and hint 0 the result is 0,
    // while the binary search gives 1. With interpolation the factor is then 1.
    for (int j = h; j < n && j <= h + 2; ++j)
        if (static_cast<float>(keys[j]) <= t && (j == n - 1 || t <= static_cast<float>(keys[j + 1])))
            return j;
    return findKeyFrameNo<Time, Units>(keys, n, time);
}

// Sets k to the key to use and returns true only if the value must be blended with key k + 1.
// False means that key k stands alone or, with no keys, that k was left unchanged. The factor is
// written only along with true.
template <class Time, int Units>
bool findKeyFrameNoEx(const Time* keys, int n, int time, bool interpolates, int& k, float* factor, const int* hint)
{
    if (n <= 0)
        return false;
    k = hint ? findKeyFrameNo<Time, Units>(keys, n, time, *hint) : findKeyFrameNo<Time, Units>(keys, n, time);
    // The last key has no successor, so a true result guarantees that k + 1 is a valid index. A
    // time before the first key counts as between, with k = 0.
    const bool between = !onKey<Time, Units>(keys[k], time) && k != n - 1;
    if (!between || !interpolates)
        return false;
    if (factor)
    {
        // Key times are cut to whole milliseconds here, so the time may lie slightly past k1
        // although the search placed it before. The clamp below absorbs that.
        const int k0 = factorTime<Time, Units>(keys[k]);
        const int k1 = factorTime<Time, Units>(keys[k + 1]);
        // Keys of equal times would divide zero by zero; keys out of order divide as any others.
        float f;
        // For keys at 100 and 200 ms, time 125 gives 25 / 100 = 0.25. Time 50, before the first
        // key, gives -0.5, which is clamped to 0, so the first key's value holds. The differences
        // are taken in 64 bits because two ints far apart would overflow.
        if (k1 == k0)
            f = time >= k1 ? 1.f : 0.f;
        else
            f = static_cast<float>(static_cast<long long>(time) - k0) / static_cast<float>(static_cast<long long>(k1) - k0);
        *factor = f < 0.f ? 0.f : (f >= 1.f ? 1.f : f);
    }
    return true;
}

// The search templates are defined in this source file, so other files can link only against the
// combinations instantiated here: 8-bit and 16-bit keys in frames, and int keys in milliseconds.
template int findKeyFrameNo<unsigned char, 30>(const unsigned char*, int, int);
template int findKeyFrameNo<unsigned short, 30>(const unsigned short*, int, int);
template int findKeyFrameNo<int, 1000>(const int*, int, int);
template int findKeyFrameNo<unsigned char, 30>(const unsigned char*, int, int, int);
template int findKeyFrameNo<unsigned short, 30>(const unsigned short*, int, int, int);
template int findKeyFrameNo<int, 1000>(const int*, int, int, int);

// ---------------------------------------------------------------- accessor

const res::vector<int> SAnimationAccessor::NoArray{0, {0}};

const char* SAnimationAccessor::getTarget() const { return getChannel(0)->Target.get(); }

// Returns the time of key k in milliseconds, cut to a whole number: frame 3 gives 3 * 33.333332 =
// 99.999996, hence 99. An index out of range or an unknown time type gives 0, which cannot be told
// from a key at time 0.
int SAnimationAccessor::getKeyTime(int i, int k) const
{
    const res::vector<int>& keys = getKeyTime(i);
    if (k < 0 || k >= keys.Count)
        return 0;
    // The array is declared as int, but its elements have the width that the time type names. They
    // must be read through the matching pointer type, never indexed as int directly.
    const void* at = keys.begin();
    switch (getTimeInternalType(0))
    {
    case 1:
        return static_cast<int>(static_cast<const unsigned char*>(at)[k] * 33.333332);
    case 3:
        return static_cast<int>(static_cast<const unsigned short*>(at)[k] * 33.333332);
    case 4:
        return static_cast<const int*>(at)[k];
    default:
        return 0;
    }
}

// Answers a search from the cache where possible. An enabled cache is keyed by time alone, a cache
// that is not enabled remembers its last search with all of its inputs, and without a cache each
// call searches.
bool SAnimationAccessor::searchThroughCache(int i, const res::vector<int>& keys, int time, int& k, float* factor,
                                            const int* hint) const
{
    if (Cache && Cache->Enabled)
    {
        // In this mode only a change of time starts a new search; key array, sampler and hint are
        // not compared.
        if (time != Cache->Time)
        {
            Cache->Time = time;
            // The search starts from the stored key and factor because it may leave either
            // unwritten; the former values then remain.
            int found = Cache->Key;
            float f = Cache->Factor;
            Cache->Result = searchKeys(i, keys, time, found, factor ? &f : nullptr, hint);
            Cache->Key = found;
            if (factor)
                Cache->Factor = f;
        }
        k = Cache->Key;
        if (factor)
            *factor = Cache->Factor;
        return Cache->Result;
    }
    if (!Cache)
        return searchKeys(i, keys, time, k, factor, hint);
    // The samplers read once: the types are what searchKeys reads.
    const SAnimationSampler* samplers = Animation->Samplers.get();
    const int timeType = samplers[0].TimeType;
    // Only a search that finds a key is remembered: one that finds none leaves k as it was.
    if (keys.Count <= 0 || (timeType != 1 && timeType != 3 && timeType != 4))
        return searchKeys(i, keys, time, k, factor, hint);
    const bool interpolates = samplers[i].Interpolation != 0;
    SKeyFrameCache& last = *Cache;
    const std::uint32_t at = keys.Data.Value;
    // Every input that can change the result is compared. The hint belongs to them because a time
    // exactly on a key can give a different key with a hint than without, and Hinted separates a
    // missing hint from a hint of 0.
    if (!last.Remembered || last.Time != time || last.Keys != at || last.Count != keys.Count ||
        last.Hinted != (hint != nullptr) || (hint && last.Hint != *hint) || last.Interpolates != interpolates ||
        last.TimeType != timeType)
    {
        // The factor is always asked for: it is written only with a true result and does not
        // change the key found.
        int found = k;
        float f = 0.f;
        last.Result = searchKeys(i, keys, time, found, &f, hint);
        last.Key = found;
        last.Factor = f;
        last.Remembered = true;
        last.Keys = at;
        last.Count = keys.Count;
        last.Time = time;
        last.Interpolates = interpolates;
        last.TimeType = timeType;
        last.Hinted = hint != nullptr;
        last.Hint = hint ? *hint : 0;
    }
    k = last.Key;
    // Keeps the contract of the uncached search: with a false result the caller's factor stays
    // untouched.
    if (factor && last.Result)
        *factor = last.Factor;
    return last.Result;
}

// Picks the search for the stored key type. The time type comes from sampler 0, while
// interpolation is decided by sampler i. An unknown type returns false and leaves k as it was, so
// callers should initialise k.
bool SAnimationAccessor::searchKeys(int i, const res::vector<int>& keys, int time, int& k, float* factor,
                                 const int* hint) const
{
    const bool interpolates = getInterpolationType(i) != 0;
    const void* at = keys.begin();
    const int n = keys.Count;
    switch (getTimeInternalType(0))
    {
    case 1:
        return findKeyFrameNoEx<unsigned char, 30>(static_cast<const unsigned char*>(at), n, time, interpolates, k,
                                                   factor, hint);
    case 3:
        return findKeyFrameNoEx<unsigned short, 30>(static_cast<const unsigned short*>(at), n, time, interpolates, k,
                                                    factor, hint);
    case 4:
        return findKeyFrameNoEx<int, 1000>(static_cast<const int*>(at), n, time, interpolates, k, factor, hint);
    default:
        return false;
    }
}

// This and the overloads below differ only in what they hand to search: null stands for a factor
// or hint the caller did not give. The hint is taken by value, so updating it is left to the
// caller.
bool SAnimationAccessor::findKeyFrameNo(int i, int time, int& k, float& factor) const
{
    return search(Animation->Samplers.get(), i, getKeyTime(i), time, k, &factor, nullptr);
}
bool SAnimationAccessor::findKeyFrameNo(int i, int time, int& k) const
{
    return search(Animation->Samplers.get(), i, getKeyTime(i), time, k, nullptr, nullptr);
}
bool SAnimationAccessor::findKeyFrameNo(int i, int time, int& k, float& factor, int hint) const
{
    return search(Animation->Samplers.get(), i, getKeyTime(i), time, k, &factor, &hint);
}
bool SAnimationAccessor::findKeyFrameNo(int i, int time, int& k, int hint) const
{
    return search(Animation->Samplers.get(), i, getKeyTime(i), time, k, nullptr, &hint);
}
// From here on the caller passes in the key times itself, which skips the lookup by sampler index.
bool SAnimationAccessor::findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k, float& factor) const
{
    return search(Animation->Samplers.get(), i, keys, time, k, &factor, nullptr);
}
bool SAnimationAccessor::findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k) const
{
    return search(Animation->Samplers.get(), i, keys, time, k, nullptr, nullptr);
}
bool SAnimationAccessor::findKeyFrameNo(int i, const res::vector<int>& keys, int time, int& k, int hint) const
{
    return search(Animation->Samplers.get(), i, keys, time, k, nullptr, &hint);
}

// Hands the work to the animation's track. Without one, the output and the hint are left
// unchanged.
void SAnimationAccessor::getValue(int time, void* out, int& keyHint, bool interpolate) const
{
    if (IAnimationTrackEx* track = getAnimator())
        track->getValue(*this, time, out, keyHint, interpolate);
}

void SAnimationAccessor::getValue(int time0, int time1, void* out, int& keyHint, bool interpolate) const
{
    // The cast is unchecked, so an animator used with a pair of times must derive from
    // CAnimationTrackEx.
    if (auto* track = static_cast<CAnimationTrackEx*>(getAnimator()))
        track->getValue(*this, time0, time1, out, keyHint, interpolate);
}

void SAnimationAccessor::applyValue(int time, void* target, int& keyHint, bool interpolate) const
{
    applyValue(time, target, nullptr, keyHint, interpolate);
}

void SAnimationAccessor::applyValue(int time0, int time1, void* target, int& keyHint, bool interpolate) const
{
    applyValue(time0, time1, target, nullptr, keyHint, interpolate);
}

void SAnimationAccessor::applyValue(int time0, int time1, void* target, CApplicatorInfo* info, int& keyHint,
                                    bool interpolate) const
{
    if (auto* track = static_cast<CAnimationTrackEx*>(getAnimator()))
        track->applyValue(*this, time0, time1, target, info, keyHint, interpolate);
}

// ---------------------------------------------------------------- time-based track operations

bool CAnimationTrackEx::keysPresent(const SAnimationAccessor& accessor, int last) const
{
    // An animation without key times has nothing to evaluate.
    if (accessor.getKeyTime(0).Count <= 0 || last < 0)
        return false;
    const int stride = getKeyStride();
    // The output must hold every value up to the last key used: with a stride of 3 and last key 4
    // that is 15 values. A stride of 0 or less skips this test. The product is formed in 64 bits
    // so that it cannot overflow.
    return stride <= 0 || static_cast<long long>(last + 1) * stride <= accessor.getOutput(0).Count;
}

// The pattern shared by the operations below: find the key, check that the data reaches far
// enough, then evaluate either one key or a blended pair. If a check fails, the output is not
// written.
void CAnimationTrackEx::getValue(const SAnimationAccessor& accessor, int time, void* out, bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    // The search stands first in the condition because it must run even when interpolation is off:
    // it also sets k. Without interpolation the value of the earlier key k is used.
    const bool between = accessor.findKeyFrameNo(0, time, k, factor) && interpolate;
    // The test covers the highest key that will be read, which is k + 1 when two are blended.
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        getKeyBasedValue(accessor, k, k + 1, factor, out);
    else
        getKeyBasedValue(accessor, k, out);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                   bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        applyKeyBasedValue(accessor, k, k + 1, factor, target, info);
    else
        applyKeyBasedValue(accessor, k, target, info);
}

// As above, but the search starts at the caller's hint. The hint is replaced only after a value
// has been produced, so a failed call leaves it as it was.
void CAnimationTrackEx::getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint,
                                 bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor, keyHint) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        getKeyBasedValue(accessor, k, k + 1, factor, out);
    else
        getKeyBasedValue(accessor, k, out);
    keyHint = k;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                   int& keyHint, bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor, keyHint) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        applyKeyBasedValue(accessor, k, k + 1, factor, target, info);
    else
        applyKeyBasedValue(accessor, k, target, info);
    keyHint = k;
}

// Evaluates time1 against a reference key found for time0. The reference is a whole key without a
// factor, so time0 is in effect moved back to the key at or before it, or to the first key.
void CAnimationTrackEx::getValue(const SAnimationAccessor& accessor, int time0, int time1, void* out, int& keyHint,
                                 bool interpolate) const
{
    int k = 0;
    int kRef = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time1, k, factor, keyHint) && interpolate;
    // Searched without the hint, which follows time1. The result is ignored since only the key
    // matters.
    accessor.findKeyFrameNo(0, time0, kRef);
    // time0 may be later than time1, so the larger of the two keys decides how much data is
    // needed.
    if (!keysPresent(accessor, std::max(kRef, between ? k + 1 : k)))
        return;
    if (between)
        getKeyBasedValue(accessor, kRef, k, k + 1, factor, out);
    else
        getKeyBasedValue(accessor, kRef, k, out);
    keyHint = k;
}

// The weighted forms find keys exactly as the plain ones do and pass the weight on to the
// key-based evaluation.
void CAnimationTrackEx::getValue(const SAnimationAccessor& accessor, int time, void* out, float weight,
                                 bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        getKeyBasedValue(accessor, k, k + 1, factor, out, weight);
    else
        getKeyBasedValue(accessor, k, out, weight);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint, float weight,
                                 bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor, keyHint) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        getKeyBasedValue(accessor, k, k + 1, factor, out, weight);
    else
        getKeyBasedValue(accessor, k, out, weight);
    keyHint = k;
}

// Counterpart of the getValue that takes two times. The key-based calls used here take no
// applicator info, so info has no effect.
void CAnimationTrackEx::applyValue(const SAnimationAccessor& accessor, int time0, int time1, void* target,
                                   CApplicatorInfo* info, int& keyHint, bool interpolate) const
{
    (void)info;
    int k = 0;
    int kRef = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time1, k, factor, keyHint) && interpolate;
    accessor.findKeyFrameNo(0, time0, kRef);
    if (!keysPresent(accessor, std::max(kRef, between ? k + 1 : k)))
        return;
    if (between)
        applyKeyBasedValue(accessor, kRef, k, k + 1, factor, target);
    else
        applyKeyBasedValue(accessor, kRef, k, target);
    keyHint = k;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                   float weight, bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        applyKeyBasedValue(accessor, k, k + 1, factor, target, info, weight);
    else
        applyKeyBasedValue(accessor, k, target, info, weight);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                   int& keyHint, float weight, bool interpolate) const
{
    int k = 0;
    float factor = 0.f;
    const bool between = accessor.findKeyFrameNo(0, time, k, factor, keyHint) && interpolate;
    if (!keysPresent(accessor, between ? k + 1 : k))
        return;
    if (between)
        applyKeyBasedValue(accessor, k, k + 1, factor, target, info, weight);
    else
        applyKeyBasedValue(accessor, k, target, info, weight);
    keyHint = k;
}

// Copies the raw bytes of the value, so target must point at the value itself and out must have
// room for getValueSize() bytes.
void CAnimationTrackEx::retrieveValue(void* target, void* out) const { std::memcpy(out, target, getValueSize()); }

// ---------------------------------------------------------------- applicators

namespace animation_track {

// Reads three bytes and scales 0 to 255 onto 0 to 1, so 51 becomes 0.2. Alpha is always set to 1,
// replacing whatever the light had. The target must be a CLight, as the cast is unchecked.
void SLightColor::apply(const void* value, void* target)
{
    const unsigned char* c = static_cast<const unsigned char*>(value);
    static_cast<video::CLight*>(target)->setDiffuseColor(video::SColorf(c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, 1.f));
}
// The way back from the light to key form. Only three bytes are written and alpha is dropped, so
// out needs no fourth byte.
void SLightColor::retrieve(void* target, void* out)
{
    const video::SColorf& c = static_cast<video::CLight*>(target)->getDiffuseColor();
    unsigned char* bytes = static_cast<unsigned char*>(out);
    bytes[0] = lowByte(c.r * 255.f);
    bytes[1] = lowByte(c.g * 255.f);
    bytes[2] = lowByte(c.b * 255.f);
}

} // namespace animation_track

// ---------------------------------------------------------------- dispatch

namespace {

using namespace animation_track;

// The instance of a kind for a key type: 0 → 8-bit, 1 → 16-bit, 2 → float, else none.
template <template <class> class Track>
IAnimationTrackEx* byKeyType(int keyType)
{
    switch (keyType)
    {
    case 0:
        return Track<signed char>::getInstance();
    case 1:
        return Track<short>::getInstance();
    case 2:
        return Track<float>::getInstance();
    default:
        return nullptr;
    }
}

// Element e of a four-byte colour (e < 0: none).
IAnimationTrackEx* colorComponent(int e)
{
    switch (e)
    {
    case 0:
        return CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, 0>::getInstance();
    case 1:
        return CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, 1>::getInstance();
    case 2:
        return CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, 2>::getInstance();
    case 3:
        return CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, 3>::getInstance();
    default:
        return nullptr;
    }
}

// The member of N floats animating element e (e < 0: the whole value).
template <int N, class Out>
IAnimationTrackEx* floatMember(int e)
{
    switch (e)
    {
    case -1:
        return CMaterialParamEx<float, N, float[N], Out, -1>::getInstance();
    case 0:
        return CMaterialParamEx<float, N, float[N], Out, 0>::getInstance();
    case 1:
        return CMaterialParamEx<float, N, float[N], Out, 1>::getInstance();
    case 2:
        // The compile-time test keeps the member for an element beyond N from being instantiated
        // at all; at run time such an element gives null.
        if constexpr (N > 2)
            return CMaterialParamEx<float, N, float[N], Out, 2>::getInstance();
        return nullptr;
    case 3:
        if constexpr (N > 3)
            return CMaterialParamEx<float, N, float[N], Out, 3>::getInstance();
        return nullptr;
    default:
        return nullptr;
    }
}

// The element a one-number-per-key mask names: 1, 2, 4, 8 → 0 to 3; −1 for other masks.
int maskElement(std::uint32_t mask)
{
    switch (mask)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

// A material parameter's member, by the key values' type and size and, for one number per
// key, the default value's component count and mask.
IAnimationTrackEx* materialParameterTrack(const SAnimation& animation)
{
    if (!animation.Samplers)
        return nullptr;
    const SAnimationSampler& sampler = animation.Samplers[0];
    const SAnimationDefaultValue* defaults = animation.DefaultValue.get();
    // Output type 1 is handled as bytes and 6 as floats; other types have no material member.
    if (sampler.OutputType == 1)
    {
        switch (sampler.OutputSize)
        {
        case 3:
            return CMaterialParamEx<unsigned char, 3, unsigned char[3], video::SColor, -1>::getInstance();
        case 4:
            return CMaterialParamEx<unsigned char, 4, unsigned char[4], video::SColor, -1>::getInstance();
        case 1:
            // A whole colour from one byte per key has no member that reads such keys.
            return defaults && defaults->ComponentCount > 1 ? colorComponent(maskElement(defaults->Mask)) : nullptr;
        default:
            return nullptr;
        }
    }
    if (sampler.OutputType != 6)
        return nullptr;
    // Two to four floats per key always animate the whole value, so the defaults are consulted
    // only for a single float per key.
    switch (sampler.OutputSize)
    {
    case 2:
        return floatMember<2, core::vector2d<float>>(-1);
    case 3:
        return floatMember<3, core::vector3d<float>>(-1);
    case 4:
        return floatMember<4, core::vector4d<float>>(-1);
    case 1:
        break;
    default:
        return nullptr;
    }
    if (!defaults)
        return nullptr;
    const int count = defaults->ComponentCount;
    // A mask of more than one element (or none) animates the whole value.
    const int element = maskElement(defaults->Mask);
    const bool whole = element < 0;
    // An element outside the parameter is refused: mask 8 names element 3, which a value of two
    // components lacks. The whole-value case, -1, passes this test.
    if (element >= count)
        return nullptr;
    switch (count)
    {
    // With a single component, the element and the whole value are the same, so one member serves
    // both.
    case 1:
        return CMaterialParamEx<float, 1, float, float, -1>::getInstance();
    case 2:
        return floatMember<2, core::vector2d<float>>(whole ? -1 : element);
    case 3:
        return floatMember<3, core::vector3d<float>>(whole ? -1 : element);
    case 4:
        return floatMember<4, core::vector4d<float>>(whole ? -1 : element);
    default:
        return nullptr;
    }
}

} // namespace

// Chooses the track from the first channel's type and, for node transforms, from the width of the
// stored keys. Null means that no track fits, so callers must check the result.
IAnimationTrackEx* CColladaDatabase::getAnimationTrackEx(const SAnimation* animation)
{
    if (!animation || animation->ChannelCount <= 0 || !animation->Channels)
        return nullptr;
    const int type = animation->Channels[0].ChannelType;
    if (type < 1 || type > SChannel::ECT_LAST)
        return nullptr;
    // Without an offset and scale, the keys are taken as plain floats, which is key type 2.
    const int keyType = animation->OffsetScale ? animation->OffsetScale->KeyType : 2;
    switch (type)
    {
    case SChannel::ECT_POSITION:
        return byKeyType<CSceneNodePositionEx>(keyType);
    case SChannel::ECT_POSITION_X:
        return byKeyType<CSceneNodePositionXTrack>(keyType);
    case SChannel::ECT_POSITION_Y:
        return byKeyType<CSceneNodePositionYTrack>(keyType);
    case SChannel::ECT_POSITION_Z:
        return byKeyType<CSceneNodePositionZTrack>(keyType);
    case SChannel::ECT_ROTATION:
        return byKeyType<CSceneNodeRotationEx>(keyType);
    // These four channel types share one angle track per key type.
    case 6:
    case 7:
    case 8:
    case 9:
        return byKeyType<CSceneNodeRotationAngleEx>(keyType);
    case SChannel::ECT_SCALE:
        return byKeyType<CSceneNodeScaleEx>(keyType);
    case SChannel::ECT_SCALE_X:
        return byKeyType<CSceneNodeScaleXTrack>(keyType);
    case SChannel::ECT_SCALE_Y:
        return byKeyType<CSceneNodeScaleYTrack>(keyType);
    case SChannel::ECT_SCALE_Z:
        return byKeyType<CSceneNodeScaleZTrack>(keyType);
    case SChannel::ECT_LIGHT_COLOR:
        return CLightColorEx::getInstance();
    case SChannel::ECT_MORPH_WEIGHT:
        return &CWeightEx::s_Instance;
    case SChannel::ECT_VISIBILITY:
        return &CVisibilityEx::s_Instance;
    // Both numbers lie within the range 28 to 46 that the default branch treats as single floats,
    // so they need cases of their own.
    case 33:
    case 39:
        return &CVector3dEx::s_Instance;
    case SChannel::ECT_MATERIAL_PARAM:
        return materialParameterTrack(*animation);
    default:
        // Reached only by types without a case above, so named types inside this range keep their
        // own track.
        if (type >= 28 && type <= 46)
            return &CFloatEx::s_Instance;
        if (type >= SChannel::ECT_TEXTURE_OFFSET_U && type <= SChannel::ECT_TEXTURE_SCALE_V)
            return &CTextureTransformEx::s_Instance;
        return nullptr;
    }
}

} // namespace collada
} // namespace korin
