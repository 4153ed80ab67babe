#pragma once
// Animation tracks: the behaviour of one kind of animated property. A track holds no data;
// there is one shared instance per kind, and every animation of that kind reaches it with its
// key accessor. Values are untyped blocks of getValueSize() bytes owned by the callers.

#include <array>
#include <atomic>
#include <cstdint>

namespace korin {
namespace collada {

struct SAnimationAccessor;

namespace animation_track {

// Extra information handed with a target to the apply operations (the targets animated here
// need none; material targets carry theirs).
class CApplicatorInfo
{
public:
    virtual ~CApplicatorInfo() = default;
    // A new heap copy, owned by the caller.
    virtual CApplicatorInfo* clone() const = 0;
};

// Names the material parameter that a material-parameter or texture-transform track sets.
class CMaterialApplicatorInfo : public CApplicatorInfo
{
public:
    CMaterialApplicatorInfo(const char* parameterName = nullptr, std::uint16_t parameterId = 0xFFFF)
        : ParameterName(parameterName), ParameterId(parameterId)
    {
    }
    CApplicatorInfo* clone() const override { return new CMaterialApplicatorInfo(*this); }

    // Points into the loaded file (the channel's key); not owned.
    const char* ParameterName;
    // The parameter's index in the material's renderer; 0xFFFF when it has none of that name.
    std::uint16_t ParameterId;
};

} // namespace animation_track

using animation_track::CApplicatorInfo;
using animation_track::CMaterialApplicatorInfo;

class IAnimationTrackEx
{
public:
    virtual ~IAnimationTrackEx() = default;

    virtual int getValueSize() const = 0;
    virtual void getIdentityValue(void* out) const = 0;
    virtual void getBlendedValue(const void* values, const float* weights, int count, void* out) const = 0;
    virtual void getAddedValue(const void* values, const float* weights, int count, void* out) const = 0;
    virtual void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                                   CApplicatorInfo* info) const
    {
        (void)values, (void)weights, (void)count, (void)target, (void)info;
    }
    virtual void applyAddedValue(const void* values, const float* weights, int count, void* target,
                                 CApplicatorInfo* info) const
    {
        (void)values, (void)weights, (void)count, (void)target, (void)info;
    }
    // Between keys k0 and k1 at factor t; the relative forms measure from key kRef.
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                  void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const = 0;
    // Weighted forms mix into what out already holds; only some tracks have them.
    virtual void getBlendedValue(const void* values, const float* weights, int count, void* out, float weight) const
    {
        (void)values, (void)weights, (void)count, (void)out, (void)weight;
    }
    virtual void getAddedValue(const void* values, const float* weights, int count, void* out, float weight) const
    {
        (void)values, (void)weights, (void)count, (void)out, (void)weight;
    }
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out,
                                  float weight) const
    {
        (void)accessor, (void)k0, (void)k1, (void)t, (void)out, (void)weight;
    }
    virtual void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out, float weight) const
    {
        (void)accessor, (void)k, (void)out, (void)weight;
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* target,
                                    CApplicatorInfo* info) const
    {
        (void)info;
        getKeyBasedValue(accessor, k0, k1, t, target);
    }
    // The relative applies write the relative value at target as if it were a value buffer.
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                    void* target) const
    {
        getKeyBasedValue(accessor, kRef, k0, k1, t, target);
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int k, void* target,
                                    CApplicatorInfo* info) const
    {
        (void)info;
        getKeyBasedValue(accessor, k, target);
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* target) const
    {
        getKeyBasedValue(accessor, kRef, k, target);
    }
    virtual void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                                   CApplicatorInfo* info, float weight) const
    {
        (void)values, (void)weights, (void)count, (void)target, (void)info, (void)weight;
    }
    virtual void applyAddedValue(const void* values, const float* weights, int count, void* target,
                                 CApplicatorInfo* info, float weight) const
    {
        (void)values, (void)weights, (void)count, (void)target, (void)info, (void)weight;
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* target,
                                    CApplicatorInfo* info, float weight) const
    {
        (void)accessor, (void)k0, (void)k1, (void)t, (void)target, (void)info, (void)weight;
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& accessor, int k, void* target, CApplicatorInfo* info,
                                    float weight) const
    {
        (void)accessor, (void)k, (void)target, (void)info, (void)weight;
    }
    // Time-based forms (times in milliseconds).
    virtual void getValue(const SAnimationAccessor& accessor, int time, void* out, bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                            bool interpolate) const
    {
        (void)accessor, (void)time, (void)target, (void)info, (void)interpolate;
    }
    virtual void getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                            int& keyHint, bool interpolate) const
    {
        (void)accessor, (void)time, (void)target, (void)info, (void)keyHint, (void)interpolate;
    }
    // Writes one value into a target.
    virtual void applyValue(const void* value, void* target, CApplicatorInfo* info) const = 0;
};

// The base of every track: the time-based operations, which find the keys around a time
// through the accessor and call the key-based operations.
class CAnimationTrackEx : public IAnimationTrackEx
{
public:
    using IAnimationTrackEx::applyValue;
    using IAnimationTrackEx::getValue;

    void getValue(const SAnimationAccessor& accessor, int time, void* out, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                    bool interpolate) const override;
    void getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint,
                  bool interpolate) const override;
    void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info, int& keyHint,
                    bool interpolate) const override;

    // The value between two times, measured from the key at or before time0.
    virtual void getValue(const SAnimationAccessor& accessor, int time0, int time1, void* out, int& keyHint,
                          bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& accessor, int time, void* out, float weight,
                          bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint, float weight,
                          bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& accessor, int time0, int time1, void* target,
                            CApplicatorInfo* info, int& keyHint, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                            float weight, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                            int& keyHint, float weight, bool interpolate) const;
    // Reads the target's current value into out.
    virtual void retrieveValue(void* target, void* out) const;

protected:
    // Stored elements per key, for the check that the keys asked for exist (0: not checked).
    virtual int getKeyStride() const { return 0; }

private:
    // Whether keys 0 to `last` of sampler 0 are present in the key data.
    bool keysPresent(const SAnimationAccessor& accessor, int last) const;
};

// The registry behind the 32-bit track slots of the animation records: every track instance
// is numbered once, from 1.
namespace track_registry {
constexpr unsigned Capacity = 256;
// Track n at index n (index 0 stays empty). Read in line: an animator's frame looks up the
// track of every binding.
extern std::array<std::atomic<IAnimationTrackEx*>, Capacity> Table;

unsigned add(IAnimationTrackEx* track);
inline IAnimationTrackEx* get(unsigned number) { return number && number < Capacity ? Table[number].load() : nullptr; }
unsigned numberOf(const IAnimationTrackEx* track);
} // namespace track_registry

} // namespace collada
} // namespace korin
