#pragma once
// The typed track template: a track is put together from an interpreter (reads and
// interpolates keys), a blender (combines lists of values) and an applicator (writes a value
// into its target and reads it back). Everything here resolves at compile time; only the call
// into the track and the applicator's call into the target are dynamic.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace video {
class CLight;
}
namespace collada {
namespace animation_track {

// ---------------------------------------------------------------- quaternion helpers

// The Hamilton product a·b (b is applied first).
inline core::quaternion hamilton(const core::quaternion& a, const core::quaternion& b)
{
    return core::quaternion(a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,
                            a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
                            a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W,
                            a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z);
}

inline core::quaternion conjugate(const core::quaternion& q) { return core::quaternion(-q.X, -q.Y, -q.Z, q.W); }

inline core::quaternion slerped(const core::quaternion& a, const core::quaternion& b, float t)
{
    core::quaternion r;
    r.slerp(a, b, t);
    return r;
}

// A float sum made into a byte: the fraction dropped (a negative sum gives 0), the low 8 bits kept.
inline std::uint8_t lowByte(float sum)
{
    if (!(sum > 0.f) || sum >= 1.8e19f)
        return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(sum) & 0xFF);
}

// ---------------------------------------------------------------- key reading

// Reads dequantised key elements: the key array of output 0, the scales and the offsets are
// taken from the accessor once per call.
template <class K, class T, int One>
class CInputReader
{
public:
    explicit CInputReader(const SAnimationAccessor& accessor) : CInputReader(accessor, accessor.getOutput(0)) {}
    // Over the key array of output 0 that the caller looked up already.
    CInputReader(const SAnimationAccessor& accessor, const res::vector<int>& output)
        : Keys(static_cast<const K*>(static_cast<const void*>(output.begin())))
    {
        if constexpr (std::is_same_v<K, short> || std::is_same_v<K, signed char> || std::is_same_v<K, char>)
        {
            Scales = accessor.getScales();
            Offsets = accessor.getOffsets();
        }
    }

    // Stored element j, dequantised with entry e.
    T get(int j, int e) const
    {
        if constexpr (std::is_same_v<K, float> || std::is_same_v<K, unsigned char>)
        {
            (void)e;
            return static_cast<T>(Keys[j]);
        }
        else
            return static_cast<T>(static_cast<float>(Keys[j]) * Scales[e] + Offsets[e]);
    }

private:
    const K* Keys;
    const float* Scales = nullptr;
    const float* Offsets = nullptr;
};

// Whether quantised keys have the record their dequantisation reads.
template <class K>
bool keysReadable(const SAnimationAccessor& accessor)
{
    if constexpr (std::is_same_v<K, short> || std::is_same_v<K, signed char> || std::is_same_v<K, char>)
        return accessor.Animation->OffsetScale && accessor.getScales() && accessor.getOffsets();
    else
        return true;
}

// ---------------------------------------------------------------- blenders

struct SUseDefaultBlender
{
};

template <class T, int N, class Policy>
class CBlender;

// Vectors of N floats or N bytes: both combinations are the weighted sum in value order.
template <class T, int N>
class CBlender<T, N, SUseDefaultBlender>
{
public:
    static void getBlendedValueEx(const void* values, const float* weights, int count, void* out)
    {
        const T* in = static_cast<const T*>(values);
        T result[N];
        if (count == 1)
        {
            std::memcpy(result, in, sizeof(result));
        }
        else
        {
            for (int e = 0; e < N; ++e)
            {
                float sum = 0.f;
                for (int i = 0; i < count; ++i)
                    sum += weights[i] * static_cast<float>(in[i * N + e]);
                if constexpr (std::is_same_v<T, unsigned char>)
                    result[e] = lowByte(sum);
                else
                    result[e] = sum;
            }
        }
        std::memcpy(out, result, sizeof(result));
    }
    static void getAddedValueEx(const void* values, const float* weights, int count, void* out)
    {
        getBlendedValueEx(values, weights, count, out);
    }
    // The blend of the pair (a, b) with the weights 1 − t and t, as getBlendedValueEx makes it,
    // in line: a track's interpolation between two keys is this blend.
    [[gnu::always_inline]] static void getBlendedPair(const T* a, const T* b, float t, T* out)
    {
        const float w0 = 1.f - t;
        for (int e = 0; e < N; ++e)
        {
            float sum = 0.f;
            sum += w0 * static_cast<float>(a[e]);
            sum += t * static_cast<float>(b[e]);
            if constexpr (std::is_same_v<T, unsigned char>)
                out[e] = lowByte(sum);
            else
                out[e] = sum;
        }
    }
};

// Rotations: a weighted average by successive slerps, and a product of partial rotations.
template <>
class CBlender<core::quaternion, 1, core::quaternion>
{
public:
    static void getBlendedValueEx(const void* values, const float* weights, int count, void* out)
    {
        const core::quaternion* in = static_cast<const core::quaternion*>(values);
        core::quaternion acc;
        int i = 0;
        while (i < count && weights[i] == 0.f)
            ++i;
        if (i < count)
        {
            acc = in[i];
            float total = weights[i];
            if (weights[i] != 1.0f)
                for (int j = i + 1; j < count; ++j)
                {
                    if (weights[j] == 0.f)
                        continue;
                    // Weights that cancel the running total give no factor: that value is left out.
                    const float next = total + weights[j];
                    if (next == 0.f)
                        continue;
                    total = next;
                    // A weight over a total of exactly 1 is the weight itself: the division,
                    // long on the way to the result, is left out for the usual pair of
                    // weights 1 − t and t.
                    acc.slerp(acc, in[j], total == 1.f ? weights[j] : weights[j] / total);
                }
        }
        std::memcpy(out, &acc, sizeof(acc));
    }
    // The blend of the pair (a, b) with the weights 1 − t and t, as getBlendedValueEx makes it,
    // in line: a track's interpolation between two keys is this blend.
    [[gnu::always_inline]] static void getBlendedPair(const core::quaternion& a, const core::quaternion& b, float t,
                                                      core::quaternion& out)
    {
        const float w0 = 1.f - t;
        if (w0 == 0.f)
        {
            out = t == 0.f ? core::quaternion() : b;
            return;
        }
        out = a;
        if (w0 == 1.0f || t == 0.f)
            return;
        const float total = w0 + t;
        if (total == 0.f)
            return;
        out.slerp(a, b, total == 1.f ? t : t / total);
    }
    static void getAddedValueEx(const void* values, const float* weights, int count, void* out)
    {
        const core::quaternion* in = static_cast<const core::quaternion*>(values);
        const core::quaternion identity;
        core::quaternion acc;
        for (int i = 0; i < count; ++i)
        {
            const float w = weights[i];
            if (w > 0.f)
                acc = hamilton(slerped(identity, in[i], w), acc);
            else if (w < 0.f)
                acc = hamilton(slerped(identity, conjugate(in[i]), -w), acc);
        }
        std::memcpy(out, &acc, sizeof(acc));
    }
};

typedef CBlender<core::quaternion, 1, core::quaternion> CRotationBlender;

// ---------------------------------------------------------------- key policies

// Whole values stored per key.
template <class K>
struct SUseDefaultLerp
{
    typedef K Key;
    static constexpr int Component = -1;
};

// Only element C stored per key; the other elements come from the default value.
template <int C, class K>
struct SUseDefaultValues
{
    typedef K Key;
    static constexpr int Component = C;
};

// The interpreter: reads keys of N elements of T (or one element of them) and interpolates
// them with the mixin's blender.
template <class Mixin, class T, int N, class KeyPolicy>
class CInterpreter
{
public:
    typedef T Element;
    typedef typename KeyPolicy::Key K;
    static constexpr int Elements = N;
    static constexpr int Component = KeyPolicy::Component;
    static constexpr int Stride = Component < 0 ? N : 1;

    // Whether the apply operations start from the target's value (a component without a
    // default value keeps the target's other elements).
    static bool startsFromTarget(const SAnimationAccessor& accessor)
    {
        return Component >= 0 && !defaultValue(accessor);
    }
    static bool readable(const SAnimationAccessor& accessor) { return keysReadable<K>(accessor); }

    static void keyValue(const SAnimationAccessor& accessor, int k, T* out)
    {
        keyValue(accessor, accessor.getOutput(0), k, out);
    }
    // The same over the key array of output 0 looked up by the caller. An interpreter that
    // reads keys in its own way declares keyValue itself, which hides this form.
    [[gnu::always_inline]] static void keyValue(const SAnimationAccessor& accessor, const res::vector<int>& output,
                                                int k, T* out)
    {
        const CInputReader<K, T, 1> in(accessor, output);
        if constexpr (Component < 0)
            for (int e = 0; e < N; ++e)
                out[e] = in.get(k * N + e, e);
        else
            component(accessor, out, in.get(k, 0));
    }

    static void interpolatedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, T* out)
    {
        interpolatedValue(accessor, accessor.getOutput(0), k0, k1, t, out);
    }
    // The same over the key array of output 0 looked up by the caller. An interpreter that
    // interpolates in its own way declares interpolatedValue itself, which hides this form.
    [[gnu::always_inline]] static void interpolatedValue(const SAnimationAccessor& accessor,
                                                         const res::vector<int>& output, int k0, int k1, float t,
                                                         T* out)
    {
        if constexpr (Component < 0)
        {
            const CInputReader<K, T, 1> in(accessor, output);
            // The two keys are read straight into the blend (no copy of the pair between).
            if constexpr (std::is_same_v<typename Mixin::Blender, CBlender<core::quaternion, 1, core::quaternion>>)
            {
                const core::quaternion a(in.get(k0 * N, 0), in.get(k0 * N + 1, 1), in.get(k0 * N + 2, 2),
                                         in.get(k0 * N + 3, 3));
                const core::quaternion b(in.get(k1 * N, 0), in.get(k1 * N + 1, 1), in.get(k1 * N + 2, 2),
                                         in.get(k1 * N + 3, 3));
                core::quaternion r;
                Mixin::Blender::getBlendedPair(a, b, t, r);
                std::memcpy(out, &r, sizeof r);
            }
            else if constexpr (std::is_same_v<typename Mixin::Blender, CBlender<T, N, SUseDefaultBlender>>)
            {
                T a[N], b[N];
                for (int e = 0; e < N; ++e)
                {
                    a[e] = in.get(k0 * N + e, e);
                    b[e] = in.get(k1 * N + e, e);
                }
                Mixin::Blender::getBlendedPair(a, b, t, out);
            }
            else
            {
                T pair[2 * N];
                for (int e = 0; e < N; ++e)
                {
                    pair[e] = in.get(k0 * N + e, e);
                    pair[N + e] = in.get(k1 * N + e, e);
                }
                const float weights[2] = {1.f - t, t};
                Mixin::Blender::getBlendedValueEx(pair, weights, 2, out);
            }
        }
        else
        {
            const CInputReader<K, T, 1> in(accessor, output);
            const T u0 = in.get(k0, 0);
            const T u1 = in.get(k1, 0);
            component(accessor, out, lerpElement(u0, u1, t));
        }
    }

    static void relativeKeyValue(const SAnimationAccessor& accessor, int kRef, int k, T* out)
    {
        if constexpr (Component < 0)
        {
            T value[N], reference[N];
            keyValue(accessor, k, value);
            keyValue(accessor, kRef, reference);
            for (int e = 0; e < N; ++e)
                out[e] = static_cast<T>(value[e] - reference[e]);
        }
        else
        {
            const CInputReader<K, T, 1> in(accessor);
            component(accessor, out, in.get(k, 0) - in.get(kRef, 0));
        }
    }

    static void relativeInterpolatedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                          T* out)
    {
        if constexpr (Component < 0)
        {
            T v0[N], v1[N], reference[N];
            keyValue(accessor, k0, v0);
            keyValue(accessor, k1, v1);
            keyValue(accessor, kRef, reference);
            for (int e = 0; e < N; ++e)
            {
                if constexpr (std::is_same_v<T, unsigned char>)
                {
                    const float sum = static_cast<float>(v0[e]) + t * static_cast<float>(int(v1[e]) - int(v0[e]));
                    out[e] = static_cast<unsigned char>((lowByte(sum) - reference[e]) & 0xFF);
                }
                else
                    out[e] = v0[e] + t * (v1[e] - v0[e]) - reference[e];
            }
        }
        else
        {
            const CInputReader<K, T, 1> in(accessor);
            const T r = in.get(kRef, 0);
            const T a = static_cast<T>(in.get(k0, 0) - r);
            const T b = static_cast<T>(in.get(k1, 0) - r);
            component(accessor, out, lerpElement(a, b, t));
        }
    }

protected:
    // Bytes interpolate in single precision and keep the low eight bits of the truncated sum.
    static T lerpElement(T a, T b, float t)
    {
        if constexpr (std::is_same_v<T, unsigned char>)
            return lowByte(static_cast<float>(a) + t * static_cast<float>(int(b) - int(a)));
        else
            return a + t * (b - a);
    }

    static const T* defaultValue(const SAnimationAccessor& accessor)
    {
        return accessor.hasDefaultValue() ? static_cast<const T*>(accessor.getDefaultValue()) : nullptr;
    }

    // The default value with element C replaced; without a default only element C is written.
    // A colour of bytes takes only the bytes its default has (a channel of a three-byte colour
    // may drive a four-byte member): the missing ones are zero, alpha 255.
    static void component(const SAnimationAccessor& accessor, T* out, T value)
    {
        if constexpr (std::is_same_v<T, unsigned char>)
        {
            const T* d = defaultValue(accessor);
            const int present = d ? std::clamp(accessor.Animation->DefaultValue->ComponentCount, 0, N) : 0;
            for (int e = 0; e < N; ++e)
                out[e] = e < present ? d[e] : (e == 3 ? 255 : 0);
        }
        else if (const T* d = defaultValue(accessor))
            for (int e = 0; e < N; ++e)
                out[e] = d[e];
        out[Component] = value;
    }
};

// Rotation keys stored as four elements x, y, z, w, used as stored.
template <class Mixin, class K>
class CInterpreterQuaternion : public CInterpreter<Mixin, float, 4, SUseDefaultLerp<K>>
{
    typedef CInterpreter<Mixin, float, 4, SUseDefaultLerp<K>> Base;

public:
    static void relativeKeyValue(const SAnimationAccessor& accessor, int kRef, int k, float* out)
    {
        const core::quaternion r = hamilton(key(accessor, k), conjugate(key(accessor, kRef)));
        std::memcpy(out, &r, sizeof(r));
    }
    static void relativeInterpolatedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                          float* out)
    {
        const core::quaternion r =
            hamilton(slerped(key(accessor, k0), key(accessor, k1), t), conjugate(key(accessor, kRef)));
        std::memcpy(out, &r, sizeof(r));
    }

private:
    static core::quaternion key(const SAnimationAccessor& accessor, int k)
    {
        core::quaternion q;
        Base::keyValue(accessor, k, &q.X);
        return q;
    }
};

// Rotation keys stored as one angle (radians) about the default value's axis, which is used
// as it is, without normalising.
template <class Mixin, class K>
class CInterpreterQuaternionAngle : public CInterpreter<Mixin, float, 4, SUseDefaultValues<3, K>>
{
public:
    // Without an axis there is no rotation to make: the target keeps its own.
    static bool startsFromTarget(const SAnimationAccessor& accessor) { return !accessor.hasDefaultValue(); }

    static void keyValue(const SAnimationAccessor& accessor, int k, float* out)
    {
        const CInputReader<K, float, 1> in(accessor);
        rotation(accessor, in.get(k, 0), out);
    }
    static void interpolatedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, float* out)
    {
        const CInputReader<K, float, 1> in(accessor);
        const float a0 = in.get(k0, 0);
        rotation(accessor, a0 + t * (in.get(k1, 0) - a0), out);
    }
    static void relativeKeyValue(const SAnimationAccessor& accessor, int kRef, int k, float* out)
    {
        if (!accessor.hasDefaultValue())
            return;
        const CInputReader<K, float, 1> in(accessor);
        const core::quaternion r = hamilton(R(accessor, in.get(k, 0)), conjugate(R(accessor, in.get(kRef, 0))));
        std::memcpy(out, &r, sizeof(r));
    }
    static void relativeInterpolatedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                          float* out)
    {
        if (!accessor.hasDefaultValue())
            return;
        const CInputReader<K, float, 1> in(accessor);
        const core::quaternion r = hamilton(slerped(R(accessor, in.get(k0, 0)), R(accessor, in.get(k1, 0)), t),
                                            conjugate(R(accessor, in.get(kRef, 0))));
        std::memcpy(out, &r, sizeof(r));
    }

private:
    static core::quaternion R(const SAnimationAccessor& accessor, float angle)
    {
        const float* axis = static_cast<const float*>(accessor.getDefaultValue());
        const float s = std::sin(angle / 2);
        return core::quaternion(axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2));
    }
    static void rotation(const SAnimationAccessor& accessor, float angle, float* out)
    {
        if (!accessor.hasDefaultValue())
            return;
        const core::quaternion r = R(accessor, angle);
        std::memcpy(out, &r, sizeof(r));
    }
};

// ---------------------------------------------------------------- applicators

// Target policies: what a value does to its target, and how the current value is read back.
// The node transforms are defined in line: an animator's frame applies one per binding.
struct SSceneNodePosition
{
    static void apply(const void* value, void* target)
    {
        core::vector3d<float> v;
        std::memcpy(&v.X, value, 12);
        static_cast<scene::ISceneNode*>(target)->setPosition(v);
    }
    static void retrieve(void* target, void* out)
    {
        std::memcpy(out, &static_cast<scene::ISceneNode*>(target)->getPosition().X, 12);
    }
};
struct SSceneNodeRotation
{
    static void apply(const void* value, void* target)
    {
        core::quaternion q;
        std::memcpy(&q.X, value, 16);
        static_cast<scene::ISceneNode*>(target)->setRotation(q);
    }
    static void retrieve(void* target, void* out)
    {
        std::memcpy(out, &static_cast<scene::ISceneNode*>(target)->getRotation().X, 16);
    }
};
struct SSceneNodeScale
{
    static void apply(const void* value, void* target)
    {
        core::vector3d<float> v;
        std::memcpy(&v.X, value, 12);
        static_cast<scene::ISceneNode*>(target)->setScale(v);
    }
    static void retrieve(void* target, void* out)
    {
        std::memcpy(out, &static_cast<scene::ISceneNode*>(target)->getScale().X, 12);
    }
};
// The diffuse colour of a light record, from three bytes.
struct SLightColor
{
    static void apply(const void* value, void* target);
    static void retrieve(void* target, void* out);
};

// Material parameters: the value handed to the material as Out (a float, a vector of two to
// four floats, or a colour from three or four bytes) through its converting setter.
template <class V, class Out>
struct SAnimationTypes
{
    typedef V Value;
    typedef Out Output;
};

// Writes a value (`count` floats or bytes) into element 0 of the material parameter that the
// information names; a parameter the renderer lacks, or of a type that does not take the
// value, is left as it was.
void setMaterialParameter(void* material, const CApplicatorInfo* info, const float* values, int count);
void setMaterialColor(void* material, const CApplicatorInfo* info, const unsigned char* bytes, int count);

template <class Types>
struct SMaterialSetParam
{
    typedef typename Types::Value Value;
    static constexpr int Count = std::is_array_v<Value> ? static_cast<int>(std::extent_v<Value>) : 1;
    typedef std::remove_all_extents_t<Value> Element;

    static void apply(const void* value, void* target, CApplicatorInfo* info)
    {
        Element local[Count];
        std::memcpy(local, value, sizeof(local));
        if constexpr (std::is_same_v<Element, unsigned char>)
            setMaterialColor(target, info, local, Count);
        else
            setMaterialParameter(target, info, local, Count);
    }
    // The current value of a material parameter is never read back.
    static void retrieve(void* target, void* out) { (void)target, (void)out; }
};

template <class Target>
class CApplicator
{
public:
    static void applyValue(const void* value, void* target, CApplicatorInfo* info)
    {
        if constexpr (requires { Target::apply(value, target, info); })
            Target::apply(value, target, info);
        else
        {
            (void)info;
            Target::apply(value, target);
        }
    }
    static void retrieveValue(void* target, void* out) { Target::retrieve(target, out); }
};

// ---------------------------------------------------------------- mixins

template <class T, int N, class Target, int Component, class K>
class CMixin;

// The general mixin: whole values (component -1) or one element of them.
template <class T, int N, class Target, int Component, class K>
class CMixin
    : public CInterpreter<CMixin<T, N, Target, Component, K>, T, N,
                          std::conditional_t<(Component < 0), SUseDefaultLerp<K>, SUseDefaultValues<Component, K>>>,
      public CBlender<T, N, SUseDefaultBlender>,
      public CApplicator<Target>
{
public:
    typedef CInterpreter<CMixin, T, N,
                         std::conditional_t<(Component < 0), SUseDefaultLerp<K>, SUseDefaultValues<Component, K>>>
        Interpreter;
    typedef CBlender<T, N, SUseDefaultBlender> Blender;
    typedef CApplicator<Target> Applicator;
};

template <class K>
class CSceneNodePositionMixin : public CMixin<float, 3, SSceneNodePosition, -1, K>
{
};

template <class K>
class CSceneNodeScaleMixin;

template <class K>
class CSceneNodeScaleMixin : public CInterpreter<CSceneNodeScaleMixin<K>, float, 3, SUseDefaultLerp<K>>,
                             public CBlender<float, 3, SUseDefaultBlender>,
                             public CApplicator<SSceneNodeScale>
{
public:
    typedef CInterpreter<CSceneNodeScaleMixin, float, 3, SUseDefaultLerp<K>> Interpreter;
    typedef CBlender<float, 3, SUseDefaultBlender> Blender;
    typedef CApplicator<SSceneNodeScale> Applicator;
};

// The interpreters of one axis, named per axis.
template <class Mixin, int C, class K>
using CAxisInterpreter = CInterpreter<Mixin, float, 3, SUseDefaultValues<C, K>>;

template <class Derived, int C, class K, class Target>
class CSceneNodeComponentMixin : public CAxisInterpreter<Derived, C, K>,
                                 public CBlender<float, 3, SUseDefaultBlender>,
                                 public CApplicator<Target>
{
public:
    typedef CAxisInterpreter<Derived, C, K> Interpreter;
    typedef CBlender<float, 3, SUseDefaultBlender> Blender;
    typedef CApplicator<Target> Applicator;
};

template <class K>
struct CSceneNodePositionXEx;
template <class K>
struct CSceneNodePositionYEx;
template <class K>
struct CSceneNodePositionZEx;
template <class K>
struct CSceneNodeScaleXEx;
template <class K>
struct CSceneNodeScaleYEx;
template <class K>
struct CSceneNodeScaleZEx;

template <class Axis, int C, class K>
class CSceneNodePositionComponentMixin
    : public CSceneNodeComponentMixin<CSceneNodePositionComponentMixin<Axis, C, K>, C, K, SSceneNodePosition>
{
};

template <class Axis, int C, class K>
class CSceneNodeScaleComponentMixin
    : public CSceneNodeComponentMixin<CSceneNodeScaleComponentMixin<Axis, C, K>, C, K, SSceneNodeScale>
{
};

template <class K>
class CSceneNodeQuaternionMixin;

template <class K>
class CSceneNodeQuaternionMixin : public CInterpreterQuaternion<CSceneNodeQuaternionMixin<K>, K>,
                                  public CRotationBlender,
                                  public CApplicator<SSceneNodeRotation>
{
public:
    typedef CInterpreterQuaternion<CSceneNodeQuaternionMixin, K> Interpreter;
    typedef CRotationBlender Blender;
    typedef CApplicator<SSceneNodeRotation> Applicator;
};

template <class K>
class CSceneNodeQuaternionAngleMixin;

template <class K>
class CSceneNodeQuaternionAngleMixin : public CInterpreterQuaternionAngle<CSceneNodeQuaternionAngleMixin<K>, K>,
                                       public CRotationBlender,
                                       public CApplicator<SSceneNodeRotation>
{
public:
    typedef CInterpreterQuaternionAngle<CSceneNodeQuaternionAngleMixin, K> Interpreter;
    typedef CRotationBlender Blender;
    typedef CApplicator<SSceneNodeRotation> Applicator;
};

template <class K>
class CLightColorMixin : public CMixin<unsigned char, 3, SLightColor, -1, unsigned char>
{
};

// ---------------------------------------------------------------- the track

// The value type's neutral value: zero vector, zero bytes or the identity rotation.
template <class Mixin>
void neutralValue(typename Mixin::Interpreter::Element* out)
{
    constexpr int N = Mixin::Interpreter::Elements;
    for (int e = 0; e < N; ++e)
        out[e] = 0;
    if constexpr (std::is_same_v<typename Mixin::Blender, CRotationBlender>)
        out[3] = 1.f;
}

template <class Value, class Mixin>
class CApplyValueEx : public Mixin
{
public:
    typedef Value ValueType;
    typedef typename Mixin::Interpreter Interpreter;
    typedef typename Interpreter::Element Element;
    static constexpr int Elements = Interpreter::Elements;
    static constexpr int ValueSize = static_cast<int>(sizeof(Element)) * Elements;

    // A local value to compute into before applying: neutral, or the target's own value.
    static void startValue(const SAnimationAccessor& accessor, void* target, Element* local)
    {
        neutralValue<Mixin>(local);
        if (Interpreter::startsFromTarget(accessor))
            Mixin::Applicator::retrieveValue(target, local);
    }
};

template <class Base>
class CVirtualEx : public Base, public CAnimationTrackEx
{
    typedef typename Base::Element Element;
    typedef typename Base::Interpreter Interpreter;
    static constexpr int N = Base::Elements;

public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;

    static CVirtualEx* getInstance()
    {
        static CVirtualEx instance;
        return &instance;
    }

    int getValueSize() const override { return Base::ValueSize; }
    void getIdentityValue(void* out) const override
    {
        Element value[N];
        neutralValue<Base>(value);
        std::memcpy(out, value, sizeof(value));
    }
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override
    {
        Base::Blender::getBlendedValueEx(values, weights, count, out);
    }
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override
    {
        Base::Blender::getAddedValueEx(values, weights, count, out);
    }
    void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        Element local[N];
        neutralValue<Base>(local);
        Base::Blender::getBlendedValueEx(values, weights, count, local);
        Base::Applicator::applyValue(local, target, info);
    }
    void applyAddedValue(const void* values, const float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        Element local[N];
        neutralValue<Base>(local);
        Base::Blender::getAddedValueEx(values, weights, count, local);
        Base::Applicator::applyValue(local, target, info);
    }
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element value[N];
        std::memcpy(value, out, sizeof(value));
        Interpreter::interpolatedValue(accessor, k0, k1, t, value);
        std::memcpy(out, value, sizeof(value));
    }
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                          void* out) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element value[N];
        std::memcpy(value, out, sizeof(value));
        Interpreter::relativeInterpolatedValue(accessor, kRef, k0, k1, t, value);
        std::memcpy(out, value, sizeof(value));
    }
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element value[N];
        std::memcpy(value, out, sizeof(value));
        Interpreter::keyValue(accessor, k, value);
        std::memcpy(out, value, sizeof(value));
    }
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element value[N];
        std::memcpy(value, out, sizeof(value));
        Interpreter::relativeKeyValue(accessor, kRef, k, value);
        std::memcpy(out, value, sizeof(value));
    }
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* target,
                            CApplicatorInfo* info) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element local[N];
        Base::startValue(accessor, target, local);
        Interpreter::interpolatedValue(accessor, k0, k1, t, local);
        Base::Applicator::applyValue(local, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int k, void* target,
                            CApplicatorInfo* info) const override
    {
        if (!Interpreter::readable(accessor))
            return;
        Element local[N];
        Base::startValue(accessor, target, local);
        Interpreter::keyValue(accessor, k, local);
        Base::Applicator::applyValue(local, target, info);
    }
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override
    {
        Base::Applicator::applyValue(value, target, info);
    }
    // An animator's frame, once per bound track: the generic steps, with this track's key check,
    // key reading, blending and applying called directly rather than through its table.
    // Flattened: the steps it calls are one frame's work per binding, worth no call of their own.
    [[gnu::flatten]] void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                     int& keyHint, bool interpolate) const override
    {
        int k = 0;
        float factor = 0.f;
        // The sampler and its two arrays are looked up once for the search, the check and the keys.
        const SAnimationSampler* samplers = accessor.getSamplers();
        const res::vector<int>& times = accessor.getArray(samplers[0].Input);
        const bool between = accessor.findKeyFrameNo(samplers, times, time, k, factor, keyHint) && interpolate;
        const res::vector<int>& output = accessor.getArray(samplers[0].Output);
        if (!holdsKeys(times, output, between ? k + 1 : k))
            return;
        applyFoundKeys(accessor, output, between, k, factor, target, info);
        keyHint = k;
    }
    // The steps of a frame's apply after its key search, for an animator that searched itself
    // (it must then check holdsKeys first): whether the key values `output` of sampler 0 hold
    // keys 0 to `last`, given the key times, and the value at key k (or between keys k and k + 1
    // at the factor) applied to the target.
    [[gnu::always_inline]] static bool holdsKeys(const res::vector<int>& times, const res::vector<int>& output,
                                                   int last)
    {
        return times.Count > 0 && last >= 0 &&
               static_cast<long long>(last + 1) * Interpreter::Stride <= output.Count;
    }
    [[gnu::always_inline]] static void applyFoundKeys(const SAnimationAccessor& accessor,
                                                      const res::vector<int>& output, bool between, int k,
                                                      float factor, void* target, CApplicatorInfo* info)
    {
        if (!Interpreter::readable(accessor))
            return;
        Element local[N];
        Base::startValue(accessor, target, local);
        if (between)
        {
            if constexpr (requires { Interpreter::interpolatedValue(accessor, output, k, k + 1, factor, local); })
                Interpreter::interpolatedValue(accessor, output, k, k + 1, factor, local);
            else
                Interpreter::interpolatedValue(accessor, k, k + 1, factor, local);
        }
        else if constexpr (requires { Interpreter::keyValue(accessor, output, k, local); })
            Interpreter::keyValue(accessor, output, k, local);
        else
            Interpreter::keyValue(accessor, k, local);
        Base::Applicator::applyValue(local, target, info);
    }
    void retrieveValue(void* target, void* out) const override { Base::Applicator::retrieveValue(target, out); }

protected:
    int getKeyStride() const override { return Interpreter::Stride; }

private:
    CVirtualEx() { track_registry::add(this); }
};

// The members for the scene-node transforms and light colours, by key type.
template <class K>
using CSceneNodePositionEx = CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionMixin<K>>>;
template <class K>
using CSceneNodePositionXTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<CSceneNodePositionXEx<K>, 0, K>>>;
template <class K>
using CSceneNodePositionYTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<CSceneNodePositionYEx<K>, 1, K>>>;
template <class K>
using CSceneNodePositionZTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<CSceneNodePositionZEx<K>, 2, K>>>;
template <class K>
using CSceneNodeRotationEx = CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionMixin<K>>>;
template <class K>
using CSceneNodeRotationAngleEx = CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionAngleMixin<K>>>;
template <class K>
using CSceneNodeScaleEx = CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleMixin<K>>>;
template <class K>
using CSceneNodeScaleXTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<CSceneNodeScaleXEx<K>, 0, K>>>;
template <class K>
using CSceneNodeScaleYTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<CSceneNodeScaleYEx<K>, 1, K>>>;
template <class K>
using CSceneNodeScaleZTrack =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<CSceneNodeScaleZEx<K>, 2, K>>>;
typedef CVirtualEx<CApplyValueEx<core::vector3d<float>, CLightColorMixin<unsigned char>>> CLightColorEx;

// The material-parameter members: element type T, N elements, value V handed to the material
// as Out, the animated element E (−1: the whole value). Keys are stored unquantised as T.
template <class T, int N, class V, class Out, int E>
using CMaterialParamEx =
    CVirtualEx<CApplyValueEx<V, CMixin<T, N, SMaterialSetParam<SAnimationTypes<V, Out>>, E, T>>>;

} // namespace animation_track
} // namespace collada
} // namespace korin
