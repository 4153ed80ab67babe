// The hand-written tracks (particle floats and vectors, texture transforms, visibility, morph
// weights) and the material-parameter applicator of the typed members.

#include "engine/collada/CSpecialAnimationTracks.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/collada/CAnimationTrackTemplates.h"
#include "engine/core/matrix4.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"

namespace korin {
namespace collada {
namespace animation_track {

// ---------------------------------------------------------------- material parameters

namespace {

// A null info, or one of another applicator class, makes the dynamic_cast yield null, so both
// cases come back as NoParameter and the setters below test one value only.
std::uint16_t parameterIdOf(const CApplicatorInfo* info)
{
    const CMaterialApplicatorInfo* material = dynamic_cast<const CMaterialApplicatorInfo*>(info);
    return material ? material->ParameterId : video::CMaterialRenderer::NoParameter;
}

} // namespace

// Sets a float parameter of one to four components, where count picks the type handed to the
// material: 1 a float, 2 to 4 a vector of that size. Other counts set nothing. v must hold at
// least count floats, and target must be null or point to a CMaterial, since the cast from void*
// checks nothing.
void setMaterialParameter(void* target, const CApplicatorInfo* info, const float* v, int count)
{
    video::CMaterial* material = static_cast<video::CMaterial*>(target);
    const std::uint16_t id = parameterIdOf(info);
    if (!material || id == video::CMaterialRenderer::NoParameter)
        return;
    // Refusals (a parameter of another type, an id the renderer lacks) leave it unchanged.
    switch (count)
    {
    case 1:
        material->setParameterCvt(id, 0, v[0]);
        break;
    case 2:
        material->setParameterCvt(id, 0, core::vector2d<float>(v[0], v[1]));
        break;
    case 3:
        material->setParameterCvt(id, 0, core::vector3d<float>(v[0], v[1], v[2]));
        break;
    case 4:
        material->setParameterCvt(id, 0, core::vector4d<float>(v[0], v[1], v[2], v[3]));
        break;
    default:
        break;
    }
}

// Packs the bytes into one 32-bit colour and sets it as an SColor. Fewer than three bytes set
// nothing, and bytes past the fourth are ignored.
void setMaterialColor(void* target, const CApplicatorInfo* info, const unsigned char* bytes, int count)
{
    video::CMaterial* material = static_cast<video::CMaterial*>(target);
    const std::uint16_t id = parameterIdOf(info);
    if (!material || id == video::CMaterialRenderer::NoParameter || count < 3)
        return;
    // Byte k is bits 8k to 8k + 7; a colour of three bytes is opaque.
    const std::uint32_t alpha = count >= 4 ? bytes[3] : 255u;
    // The bytes 0x10, 0x20, 0x30 with count 3 give 0xFF302010. The casts keep the shifts in
    // unsigned 32-bit arithmetic.
    const std::uint32_t value = bytes[0] | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) | (alpha << 24);
    video::SColor colour;
    colour.color = value;
    material->setParameterCvt(id, 0, colour);
}

// ---------------------------------------------------------------- common

namespace {

// Views a sampler's output as a plain float array. Nothing is bounds-checked here, and an index
// counts floats, not keys: tracks with three floats per key must multiply the key number by 3
// themselves.
const float* keys(const SAnimationAccessor& accessor, int sampler)
{
    return static_cast<const float*>(static_cast<const void*>(accessor.getOutput(sampler).begin()));
}

float lerp(float a, float b, float t) { return a + t * (b - a); }

// Reads the i-th float of an untyped buffer. The copy through memcpy means that values needs no
// float alignment; i counts floats, so callers with wider elements scale it.
float readFloat(const void* values, int i)
{
    float v;
    std::memcpy(&v, static_cast<const unsigned char*>(values) + 4 * static_cast<std::size_t>(i), 4);
    return v;
}

void writeFloat(void* out, float v) { std::memcpy(out, &v, 4); }

// One float per key: the value between two keys, and the value of one key.
void keyLerp(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out)
{
    const float* p = keys(accessor, 0);
    writeFloat(out, lerp(p[k0], p[k1], t));
}

void keyValue(const SAnimationAccessor& accessor, int k, void* out) { writeFloat(out, keys(accessor, 0)[k]); }

// The weights are used as they are, without dividing by their total: the values 2 and 4 give 3
// with weights 0.5 and 0.5, but 6 with weights 1 and 1. A count of zero gives 0.
float weightedSum(const void* values, const float* weights, int count)
{
    float sum = 0.f;
    for (int i = 0; i < count; ++i)
        sum += weights[i] * readFloat(values, i);
    return sum;
}

} // namespace

// ---------------------------------------------------------------- CFloatEx

CFloatEx CFloatEx::s_Instance;

// The only instance is the static one above, so this runs during static initialisation.
// track_registry::add must therefore work before main starts and must not depend on the
// construction order of statics in other source files.
CFloatEx::CFloatEx() { track_registry::add(this); }

void CFloatEx::getIdentityValue(void* out) const { writeFloat(out, 0.f); }

void CFloatEx::getBlendedValue(const void* values, const float* weights, int count, void* out) const
{
    writeFloat(out, weightedSum(values, weights, count));
}

// The blend is already a plain sum that starts from 0, so adding needs no arithmetic of its own.
void CFloatEx::getAddedValue(const void* values, const float* weights, int count, void* out) const
{
    getBlendedValue(values, weights, count, out);
}

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const
{
    keyLerp(accessor, k0, k1, t, out);
}

// The relative form: the interpolated value less the value of key kRef. With keys of 2 and 6, t =
// 0.25 and a reference of 1, the result is 3 - 1 = 2.
void CFloatEx::getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t, void* out) const
{
    const float* p = keys(accessor, 0);
    writeFloat(out, lerp(p[k0], p[k1], t) - p[kRef]);
}

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const { keyValue(accessor, k, out); }

void CFloatEx::getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const
{
    const float* p = keys(accessor, 0);
    writeFloat(out, p[k] - p[kRef]);
}

// The target is the address of the float itself, not of an object that owns it; four bytes are
// overwritten there and info plays no part.
void CFloatEx::applyValue(const void* value, void* target, CApplicatorInfo* info) const
{
    (void)info;
    std::memcpy(target, value, 4);
}

// ---------------------------------------------------------------- CVector3dEx

CVector3dEx CVector3dEx::s_Instance;

CVector3dEx::CVector3dEx() { track_registry::add(this); }

void CVector3dEx::getIdentityValue(void* out) const { std::memset(out, 0, 12); }

// With a count of zero or less, out is left untouched, so a caller that may pass no values has to
// fill it beforehand. The result is built in a local array and copied at the end, so out may share
// storage with values.
void CVector3dEx::getBlendedValue(const void* values, const float* weights, int count, void* out) const
{
    if (count <= 0)
        return;
    float a[3];
    std::memcpy(a, values, 12);
    // The first value enters whole, and its weight counts only through the shares of later ones.
    // For weights 1, 1, 2 and x values 0, 4, 8 the shares are 1/2 and 2/4, and x goes 0, 2, 5,
    // which equals (0 + 4 + 16) / 4. If the first weight is 0, the next non-zero weight has a
    // share of 1 and replaces the first value entirely.
    float s = weights[0];
    for (int i = 1; i < count; ++i)
    {
        s += weights[i];
        // Weights that cancel the running total give no share: that value is left out.
        const float share = s != 0.f ? weights[i] / s : 0.f;
        for (int e = 0; e < 3; ++e)
            a[e] = lerp(a[e], readFloat(values, 3 * i + e), share);
    }
    std::memcpy(out, a, 12);
}

// Unlike the blend, this is a plain sum without normalising, and a count of zero writes a zero
// vector instead of leaving out alone.
void CVector3dEx::getAddedValue(const void* values, const float* weights, int count, void* out) const
{
    float a[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int e = 0; e < 3; ++e)
            a[e] += weights[i] * readFloat(values, 3 * i + e);
    std::memcpy(out, a, 12);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const
{
    const float* p = keys(accessor, 0);
    float v[3];
    // Keys lie as consecutive x, y, z triples, so component e of key k is at 3 * k + e.
    for (int e = 0; e < 3; ++e)
        v[e] = lerp(p[3 * k0 + e], p[3 * k1 + e], t);
    std::memcpy(out, v, 12);
}

// Each component is interpolated first and then reduced by the same component of key kRef, giving
// a difference suited to getAddedValue rather than an absolute vector.
void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                                   void* out) const
{
    const float* p = keys(accessor, 0);
    float v[3];
    for (int e = 0; e < 3; ++e)
        v[e] = lerp(p[3 * k0 + e], p[3 * k1 + e], t) - p[3 * kRef + e];
    std::memcpy(out, v, 12);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const
{
    std::memcpy(out, keys(accessor, 0) + 3 * k, 12);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const
{
    const float* p = keys(accessor, 0);
    float v[3];
    for (int e = 0; e < 3; ++e)
        v[e] = p[3 * k + e] - p[3 * kRef + e];
    std::memcpy(out, v, 12);
}

namespace {

// Reads out before writing it, so out must already hold a valid vector, even for a weight of 1.
// For example, a value of 8 at weight 0.25 over an old 4 gives 2 + 3 = 5.
void mixInto(void* out, const float* value, float weight)
{
    float o[3];
    std::memcpy(o, out, 12);
    for (int e = 0; e < 3; ++e)
        o[e] = weight * value[e] + (1.f - weight) * o[e];
    std::memcpy(out, o, 12);
}

} // namespace

void CVector3dEx::getBlendedValue(const void* values, const float* weights, int count, void* out, float weight) const
{
    // The zeros matter: the unweighted blend writes nothing when count is zero or less, and
    // mixInto would then read an uninitialised array. In that case out is mixed with a zero
    // vector.
    float b[3] = {0, 0, 0};
    getBlendedValue(values, weights, count, b);
    mixInto(out, b, weight);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out,
                                   float weight) const
{
    // The key value goes to a temporary, because out still holds the earlier result that mixInto
    // needs.
    float v[3];
    getKeyBasedValue(accessor, k0, k1, t, v);
    mixInto(out, v, weight);
}

void CVector3dEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out, float weight) const
{
    float v[3];
    getKeyBasedValue(accessor, k, v);
    mixInto(out, v, weight);
}

void CVector3dEx::applyValue(const void* value, void* target, CApplicatorInfo* info) const
{
    (void)info;
    std::memcpy(target, value, 12);
}

// ---------------------------------------------------------------- CTextureTransformEx

CTextureTransformEx CTextureTransformEx::s_Instance;

CTextureTransformEx::CTextureTransformEx() { track_registry::add(this); }

namespace {

// Offsets and rotation are 0 and scales 1. The order is the one that getTextureMatrix reads and
// that valueAt derives from the channel types, so the three must change together.
const float TextureIdentity[5] = {0, 0, 0, 1, 1};

// The common end of all the texture apply methods: turns five elements into a matrix and sets it
// on the material. A null target or an info without a parameter id does nothing.
void setTextureMatrix(const float* value, void* target, const CApplicatorInfo* info)
{
    video::CMaterial* material = static_cast<video::CMaterial*>(target);
    const std::uint16_t id = parameterIdOf(info);
    if (!material || id == video::CMaterialRenderer::NoParameter)
        return;
    core::CMatrix4<float> matrix;
    CTextureTransformEx::getTextureMatrix(value, matrix);
    material->setParameter(id, 0, matrix);
}

// Each element starts from its identity and adds the weighted inputs: a single scale of 0.5 at
// weight 0.5 gives 1 + 0.25 = 1.25. With no values the result is the identity transform.
void transformSum(const void* values, const float* weights, int count, float* out)
{
    for (int e = 0; e < 5; ++e)
    {
        float sum = TextureIdentity[e];
        for (int i = 0; i < count; ++i)
            sum += weights[i] * readFloat(values, 5 * i + e);
        out[e] = sum;
    }
}

} // namespace

void CTextureTransformEx::getIdentityValue(void* out) const { std::memcpy(out, TextureIdentity, 20); }

void CTextureTransformEx::getBlendedValue(const void* values, const float* weights, int count, void* out) const
{
    // transformSum writes each element before it reads the next ones from values, so the sum is
    // kept in a local array; writing straight to out would spoil the inputs if the two shared
    // storage.
    float sum[5];
    transformSum(values, weights, count, sum);
    std::memcpy(out, sum, 20);
}

void CTextureTransformEx::getAddedValue(const void* values, const float* weights, int count, void* out) const
{
    getBlendedValue(values, weights, count, out);
}

void CTextureTransformEx::applyBlendedValue(const void* values, const float* weights, int count, void* target,
                                            CApplicatorInfo* info) const
{
    float sum[5];
    transformSum(values, weights, count, sum);
    setTextureMatrix(sum, target, info);
}

void CTextureTransformEx::applyAddedValue(const void* values, const float* weights, int count, void* target,
                                          CApplicatorInfo* info) const
{
    applyBlendedValue(values, weights, count, target, info);
}

// Fills all sixteen elements, so the matrix needs no prior contents. In terms of the coordinates,
// u' = m[0] * u + m[4] * v + m[8] and v' = m[1] * u + m[5] * v + m[9]: the rotation is applied
// first, then the scale, then the offset.
void CTextureTransformEx::getTextureMatrix(const float* value, core::CMatrix4<float>& matrix)
{
    const float ou = value[0], ov = value[1], su = value[3], sv = value[4];
    const float r = (value[2] / 180.f) * 3.141596f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    float* m = matrix.pointer();
    m[0] = su * c;
    m[1] = sv * s;
    m[2] = 0;
    m[3] = 0;
    m[4] = -(su * s);
    m[5] = sv * c;
    m[6] = 0;
    m[7] = 0;
    // The translation sits in the third column, not the fourth, so it takes effect through a third
    // coordinate of 1. The 0.5 terms keep the rotation centred: with scales of 1 and no offset,
    // (0.5, 0.5) stays in place at any angle, and a turn of 90 degrees takes (0, 0) to about (1,
    // 0). The scale then multiplies from the origin, so the centre lands at (0.5 * su + ou, 0.5 *
    // sv + ov).
    m[8] = ou + su * (0.5f - 0.5f * c + 0.5f * s);
    m[9] = ov + sv * (0.5f - 0.5f * s - 0.5f * c);
    m[10] = 1;
    m[11] = 0;
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
}

// The shared sampler behind the getValue and applyValue forms that take times. It fills all five
// elements from the default, or from the identity if there is none, then overwrites those that
// have a usable channel. A skipped channel leaves its element at that starting value, and if two
// channels have the same type the later one wins. time0 is used only when relative is true.
void CTextureTransformEx::valueAt(const SAnimationAccessor& accessor, int time0, int time1, bool relative, float* out,
                                  bool interpolate) const
{
    const SAnimationDefaultValue* defaults = accessor.Animation->DefaultValue.get();
    // The load step keeps five floats of a default inside the file.
    std::memcpy(out, defaults && defaults->Values ? defaults->Values.get() : TextureIdentity, 20);
    for (int i = 0, n = accessor.getChannelsCount(); i < n; ++i)
    {
        // The range test and the index taken from type at the end of the loop rely on the five
        // ECT_TEXTURE values being consecutive and in the order offset U, offset V, rotation,
        // scale U, scale V.
        const int type = accessor.getType(i);
        if (type < SChannel::ECT_TEXTURE_OFFSET_U || type > SChannel::ECT_TEXTURE_SCALE_V)
            continue;
        const int count = accessor.getOutput(i).Count;
        if (accessor.getKeyTime(i).Count <= 0 || count <= 0)
            continue;
        const float* p = keys(accessor, i);
        int k = 0;
        float factor = 0.f;
        // The search must stay on the left of the &&: it also fills k and factor, and k is needed
        // when interpolate is false. Swapping the operands would leave k at 0 for every time.
        const bool between = accessor.findKeyFrameNo(i, time1, k, factor) && interpolate;
        // The search works on key times, while p holds count outputs, so k is checked against
        // count, and so is k + 1 when two keys are to be mixed. A channel that falls short is
        // skipped rather than read past its end.
        if (k >= count || (between && k + 1 >= count))
            continue;
        // With outputs of 10 and 20 and a factor of 0.3, x is 13 when interpolating and 10 when
        // not.
        float x = between ? lerp(p[k], p[k + 1], factor) : p[k];
        if (relative)
        {
            // The reference is a whole key, never interpolated, even when x itself lies between
            // two keys.
            int kRef = 0;
            accessor.findKeyFrameNo(i, time0, kRef);
            if (kRef >= count)
                continue;
            x -= p[kRef];
        }
        // The subtraction turns the channel type into an element index: offset U gives 0 and scale
        // V gives 4.
        out[type - SChannel::ECT_TEXTURE_OFFSET_U] = x;
    }
}

// keyHint is neither read nor updated, because each channel has its own keys and one hint could
// not serve them all. time is passed twice, but the first is unused in the absolute form.
void CTextureTransformEx::getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint,
                                   bool interpolate) const
{
    (void)keyHint;
    float value[5];
    valueAt(accessor, time, time, false, value, interpolate);
    std::memcpy(out, value, 20);
}

void CTextureTransformEx::getValue(const SAnimationAccessor& accessor, int time0, int time1, void* out, int& keyHint,
                                   bool interpolate) const
{
    (void)keyHint;
    float value[5];
    valueAt(accessor, time0, time1, true, value, interpolate);
    std::memcpy(out, value, 20);
}

// Samples and applies in one step, so the caller needs no buffer for the five floats.
void CTextureTransformEx::applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info,
                                     int& keyHint, bool interpolate) const
{
    (void)keyHint;
    float value[5];
    valueAt(accessor, time, time, false, value, interpolate);
    setTextureMatrix(value, target, info);
}

void CTextureTransformEx::applyValue(const void* value, void* target, CApplicatorInfo* info) const
{
    // value is untyped and may not be aligned for floats, so it is copied before being passed on
    // as a float array.
    float local[5];
    std::memcpy(local, value, 20);
    setTextureMatrix(local, target, info);
}

// ---------------------------------------------------------------- CVisibilityEx

CVisibilityEx CVisibilityEx::s_Instance;

CVisibilityEx::CVisibilityEx() { track_registry::add(this); }

namespace {

// The threshold is inclusive: a key of 1.0 is visible, one of 0.99 is hidden.
bool keyVisible(const SAnimationAccessor& accessor, int k) { return keys(accessor, 0)[k] >= 1.0f; }

void writeFlag(void* out, bool visible)
{
    const std::int32_t v = visible ? 1 : 0;
    std::memcpy(out, &v, 4);
}

std::int32_t flagAt(const void* values, int i)
{
    std::int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(values) + 4 * static_cast<std::size_t>(i), 4);
    return v;
}

// Whether some value of non-zero weight is visible (wanted true) or hidden (wanted false).
bool anyWeighted(const void* values, const float* weights, int count, bool wanted)
{
    // Only whether a weight is zero matters, not its size or sign. An empty list, or one whose
    // weights are all zero, returns false for either wanted value; the blended and added forms
    // rely on this for their results without input.
    for (int i = 0; i < count; ++i)
        if (weights[i] != 0.f && (flagAt(values, i) != 0) == wanted)
            return true;
    return false;
}

// The void* must have been made from an ISceneNode pointer. One made from a derived class pointer
// is not adjusted by this cast and could be wrong under multiple inheritance.
void show(void* node, bool visible) { static_cast<scene::ISceneNode*>(node)->setVisible(visible); }

} // namespace

void CVisibilityEx::getIdentityValue(void* out) const { writeFlag(out, true); }

// Asks for a hidden value and negates the answer, so with no weighted input the result is visible,
// in line with the identity. Flags 1 and 0 with weights 0.9 and 0.1 give hidden.
void CVisibilityEx::getBlendedValue(const void* values, const float* weights, int count, void* out) const
{
    writeFlag(out, !anyWeighted(values, weights, count, false));
}

// The opposite bias to the blend: the same flags 1 and 0 with weights 0.9 and 0.1 give visible
// here, and with no weighted input the result is hidden.
void CVisibilityEx::getAddedValue(const void* values, const float* weights, int count, void* out) const
{
    writeFlag(out, anyWeighted(values, weights, count, true));
}

// Same rule as getBlendedValue, but set on the node directly without an intermediate flag.
void CVisibilityEx::applyBlendedValue(const void* values, const float* weights, int count, void* target,
                                      CApplicatorInfo* info) const
{
    (void)info;
    show(target, !anyWeighted(values, weights, count, false));
}

void CVisibilityEx::applyAddedValue(const void* values, const float* weights, int count, void* target,
                                    CApplicatorInfo* info) const
{
    (void)info;
    show(target, anyWeighted(values, weights, count, true));
}

// Holds the state of k0 right up to the next key; k1 and t are ignored.
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int, float, void* out) const
{
    writeFlag(out, keyVisible(accessor, k0));
}

// The reference key is ignored too: an on/off state has no useful difference, so the relative
// forms give the absolute state.
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& accessor, int, int k0, int, float, void* out) const
{
    writeFlag(out, keyVisible(accessor, k0));
}

void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const
{
    writeFlag(out, keyVisible(accessor, k));
}

void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& accessor, int, int k, void* out) const
{
    writeFlag(out, keyVisible(accessor, k));
}

// The apply forms follow the same rules as the getKeyBasedValue forms and pass the state straight
// to the node.
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& accessor, int k0, int, float, void* target,
                                       CApplicatorInfo*) const
{
    show(target, keyVisible(accessor, k0));
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& accessor, int, int k0, int, float, void* target) const
{
    show(target, keyVisible(accessor, k0));
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& accessor, int k, void* target, CApplicatorInfo*) const
{
    show(target, keyVisible(accessor, k));
}

void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& accessor, int, int k, void* target) const
{
    show(target, keyVisible(accessor, k));
}

// Tests the first byte alone, which is the byte that retrieveValue fills, so a retrieved state can
// be applied again although its other three bytes were never set.
void CVisibilityEx::applyValue(const void* value, void* target, CApplicatorInfo* info) const
{
    (void)info;
    show(target, *static_cast<const unsigned char*>(value) != 0);
}

void CVisibilityEx::retrieveValue(void* target, void* out) const
{
    *static_cast<unsigned char*>(out) = static_cast<scene::ISceneNode*>(target)->isVisible() ? 1 : 0;
}

// ---------------------------------------------------------------- CWeightEx

CWeightEx CWeightEx::s_Instance;

CWeightEx::CWeightEx() { track_registry::add(this); }

void CWeightEx::getIdentityValue(void* out) const { writeFloat(out, 0.f); }

// Shares the unnormalised sum of CFloatEx, so weights that do not total 1 scale the morph weight
// accordingly.
void CWeightEx::getBlendedValue(const void* values, const float* weights, int count, void* out) const
{
    CFloatEx::s_Instance.getBlendedValue(values, weights, count, out);
}

void CWeightEx::getAddedValue(const void* values, const float* weights, int count, void* out) const
{
    getBlendedValue(values, weights, count, out);
}

// The target is the float itself, so the sum is written there directly; it must not be null.
void CWeightEx::applyBlendedValue(const void* values, const float* weights, int count, void* target,
                                  CApplicatorInfo* info) const
{
    (void)info;
    writeFloat(target, weightedSum(values, weights, count));
}

void CWeightEx::applyAddedValue(const void* values, const float* weights, int count, void* target,
                                CApplicatorInfo* info) const
{
    applyBlendedValue(values, weights, count, target, info);
}

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const
{
    keyLerp(accessor, k0, k1, t, out);
}

// The unnamed kRef is dropped on purpose of the absolute rule: keys of 0.2 and 0.6 at t = 0.5 give
// 0.4 whatever the reference key holds.
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& accessor, int, int k0, int k1, float t, void* out) const
{
    keyLerp(accessor, k0, k1, t, out);
}

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const { keyValue(accessor, k, out); }

void CWeightEx::getKeyBasedValue(const SAnimationAccessor& accessor, int, int k, void* out) const
{
    keyValue(accessor, k, out);
}

// The same four-byte copy as for a particle float, with target as the address of the weight.
void CWeightEx::applyValue(const void* value, void* target, CApplicatorInfo* info) const
{
    CFloatEx::s_Instance.applyValue(value, target, info);
}

} // namespace animation_track
} // namespace collada
} // namespace korin
