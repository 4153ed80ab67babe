#pragma once
// The tracks written by hand: particle-system floats and vectors, material texture transforms,
// node visibility and morph-target weights. Their keys are always floats, one instance each.

#include "engine/collada/IAnimationTrackEx.h"

namespace korin {
namespace core {
template <class T>
class CMatrix4;
}
namespace collada {
namespace animation_track {

// A float parameter of a particle system.
class CFloatEx : public CAnimationTrackEx
{
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;
    using CAnimationTrackEx::getKeyBasedValue;

    static CFloatEx s_Instance;

    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    // Σ weight × value from 0, not normalised (also the added value).
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const override;
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override;

protected:
    int getKeyStride() const override { return 1; }

private:
    CFloatEx();
};

// A vector parameter of a particle system.
class CVector3dEx : public CAnimationTrackEx
{
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;
    using CAnimationTrackEx::getKeyBasedValue;

    static CVector3dEx s_Instance;

    int getValueSize() const override { return 12; }
    void getIdentityValue(void* out) const override;
    // A running mean: each value pulls the result towards it by its share of the weights so far.
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const override;
    // Weighted forms: out = weight × value + (1 − weight) × out.
    void getBlendedValue(const void* values, const float* weights, int count, void* out, float weight) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out,
                          float weight) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out, float weight) const override;
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override;

protected:
    int getKeyStride() const override { return 3; }

private:
    CVector3dEx();
};

// The five elements of a texture transform (offset U, offset V, rotation in degrees, scale U,
// scale V), one channel per animated element, set on a material as a texture matrix.
class CTextureTransformEx : public CAnimationTrackEx
{
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;
    using CAnimationTrackEx::getKeyBasedValue;

    static CTextureTransformEx s_Instance;

    int getValueSize() const override { return 20; }
    void getIdentityValue(void* out) const override;
    // The identity plus Σ weight × value (scales therefore start from 1); the inputs are left
    // as they are.
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override;
    void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                           CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const float* weights, int count, void* target,
                         CApplicatorInfo* info) const override;
    // One key says nothing of a transform spread over several channels: these do nothing.
    void getKeyBasedValue(const SAnimationAccessor&, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    void retrieveValue(void* target, void* out) const override { (void)target, (void)out; }

    // The value at a time: the default value with each channel's element from its own keys.
    void getValue(const SAnimationAccessor& accessor, int time, void* out, int& keyHint,
                  bool interpolate) const override;
    // The value at time1 less each channel's key at or before time0.
    void getValue(const SAnimationAccessor& accessor, int time0, int time1, void* out, int& keyHint,
                  bool interpolate) const override;
    void applyValue(const SAnimationAccessor& accessor, int time, void* target, CApplicatorInfo* info, int& keyHint,
                    bool interpolate) const override;
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override;

    // The matrix that scales and rotates texture coordinates about the centre, then offsets them.
    static void getTextureMatrix(const float* value, core::CMatrix4<float>& matrix);

private:
    CTextureTransformEx();
    void valueAt(const SAnimationAccessor& accessor, int time0, int time1, bool relative, float* out,
                 bool interpolate) const;
};

// A scene node's visibility: 32-bit 1 (visible) or 0; a key is visible from 1.0 up, and keys
// never interpolate.
class CVisibilityEx : public CAnimationTrackEx
{
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::applyKeyBasedValue;

    static CVisibilityEx s_Instance;

    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    // Hidden when any value of non-zero weight is hidden.
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override;
    // Visible when any value of non-zero weight is visible.
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override;
    void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                           CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const float* weights, int count, void* target,
                         CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const override;
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* target,
                            CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                            void* target) const override;
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int k, void* target,
                            CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* target) const override;
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override;
    // The node's flag in the first byte of out; the other bytes are not written.
    void retrieveValue(void* target, void* out) const override;

protected:
    int getKeyStride() const override { return 1; }

private:
    CVisibilityEx();
};

// The weight of one morph target (a float of the morphing mesh).
class CWeightEx : public CAnimationTrackEx
{
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getValue;
    using CAnimationTrackEx::getKeyBasedValue;

    static CWeightEx s_Instance;

    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(const void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(const void* values, const float* weights, int count, void* out) const override;
    void applyBlendedValue(const void* values, const float* weights, int count, void* target,
                           CApplicatorInfo* info) const override;
    void applyAddedValue(const void* values, const float* weights, int count, void* target,
                         CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k0, int k1, float t, void* out) const override;
    // Weights are absolute: the relative forms give the plain key values.
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k0, int k1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int k, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& accessor, int kRef, int k, void* out) const override;
    void applyValue(const void* value, void* target, CApplicatorInfo* info) const override;

protected:
    int getKeyStride() const override { return 1; }

private:
    CWeightEx();
};

} // namespace animation_track
} // namespace collada
} // namespace korin
