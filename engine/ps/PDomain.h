#pragma once
// Regions of space that the emitter samples for birth positions: box, sphere, cylinder, point,
// line, cone and a Gaussian blob. The emitter builds a box, a sphere or a cylinder, moves it into
// world space before each batch of births and draws one position per new particle.

#include "engine/core/matrix4.h"
#include "engine/core/vector3d.h"
#include "engine/ps/SParticle.h"

namespace korin {
namespace ps {

typedef core::vector3d<float> pVec;

class PDomain
{
public:
    virtual bool within(const pVec& point) const = 0;
    virtual pVec generate(PSRandom& random) const = 0;
    virtual void transform(const core::CMatrix4<float>& matrix) = 0;
    virtual float size() const = 0;
    virtual int getType() const = 0;
    // A new domain of the same kind and fields, owned by the caller.
    virtual PDomain* copy() const = 0;
    virtual ~PDomain() = default;
};

class PDBox : public PDomain
{
public:
    PDBox(const pVec& a, const pVec& b);
    // Centred on the origin with these extents.
    PDBox(float x, float y, float z);

    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    // Rebuilt from the local extents: always centred on the matrix's translation.
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return Size; }
    int getType() const override { return 0; }
    PDomain* copy() const override { return new PDBox(*this); }

    pVec p0, p1, e;
    float Size;
    pVec extents;
    pVec U, V, W;
};

class PDSphere : public PDomain
{
public:
    // Outer radius the larger, inner the smaller of the two.
    PDSphere(const pVec& centre, float a, float b = 0);

    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return Size; }
    int getType() const override { return 1; }
    PDomain* copy() const override { return new PDSphere(*this); }

    pVec c;
    float radOut, radIn, radOutSqr, radInSqr, radDif, Size;
    bool shell;
};

class PDCylinder : public PDomain
{
public:
    // Upright, centred on the origin.
    PDCylinder(float height, float radius);
    PDCylinder(const pVec& e0, const pVec& e1, float a, float b = 0);

    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return Size; }
    int getType() const override { return 2; }
    PDomain* copy() const override { return new PDCylinder(*this); }

    pVec apo, axis, u, v;
    float radOut, radIn, radOutSqr, radInSqr, radDif, axisLenInvSqr, Size, height;
    bool shell;
};

class PDPoint : public PDomain
{
public:
    explicit PDPoint(const pVec& point) : p(point) {}

    bool within(const pVec& point) const override { return point == p; }
    pVec generate(PSRandom&) const override { return p; }
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return 1.0f; }
    int getType() const override { return 3; }
    PDomain* copy() const override { return new PDPoint(*this); }

    pVec p;
};

class PDLine : public PDomain
{
public:
    PDLine(const pVec& e0, const pVec& e1);

    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return len; }
    int getType() const override { return 4; }
    PDomain* copy() const override { return new PDLine(*this); }

    pVec p0, vec, vecNrm;
    float len;
};

class PDCone : public PDomain
{
public:
    PDCone(const pVec& apex, const pVec& baseCentre, float a, float b = 0);

    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    // A cone does not follow its node.
    void transform(const core::CMatrix4<float>&) override {}
    float size() const override { return Size; }
    int getType() const override { return 5; }
    PDomain* copy() const override { return new PDCone(*this); }

    pVec apex, axis, u, v;
    float radOut, radIn, radOutSqr, radInSqr, radDif, axisLenInvSqr, Size;
    bool equalRadii;
};

class PDBlob : public PDomain
{
public:
    PDBlob(const pVec& centre, float sigma);

    // Random: likelier near the centre (the C library's rand()).
    bool within(const pVec& point) const override;
    pVec generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<float>& matrix) override;
    float size() const override { return 1.0f; }
    int getType() const override { return 6; }
    PDomain* copy() const override { return new PDBlob(*this); }

    pVec c;
    float stdev, Scale1, Scale2;
};

// The 3x3 part applied to a vector, and the whole matrix applied to a point.
pVec linearPart(const core::CMatrix4<float>& m, const pVec& v);
pVec fullTransform(const core::CMatrix4<float>& m, const pVec& v);

} // namespace ps
} // namespace korin
