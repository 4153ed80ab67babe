#pragma once
// A light as the driver and the materials see it: type, colours, attenuation, range, spot
// cone, shadow flag and where it is. A light is one allocation whose first field is its
// reference count, with no virtual table, held through boost::intrusive_ptr.
//
// Its transformation is either owned (a matrix from the engine's matrix pool, starting as
// the identity) or attached: a pointer that the light's creator installs through the slot
// handed out by allocate or clone and keeps valid, as a light scene node does with its own
// absolute transformation. The light never frees an attached matrix.

#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/matrix4.h"
#include "engine/core/vector3d.h"
#include "engine/video/ELightTypes.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

// Where a light's transformation comes from.
typedef core::CMatrix4<float>* STransformationSource;

// The radius of a light without a range limit; light scene nodes compare against it.
constexpr float LightRangeUnbounded = std::numeric_limits<float>::max();

class CLight
{
public:
    // A light with the defaults and an owned identity matrix; the counter starts at 0, so the
    // first intrusive pointer makes it 1. Its transformation is null when the matrix pool
    // cannot grow (allocate then refuses the light).
    CLight();
    ~CLight();
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    // A new light with the defaults. With `sourceSlot`, the light is attached: the slot
    // receives the address of its transformation pointer, which stays null until the caller
    // stores its matrix there. Without, the light owns an identity matrix. Null when memory
    // runs out.
    static boost::intrusive_ptr<CLight> allocate(STransformationSource** sourceSlot = nullptr);

    // A new light with every parameter of this one; its transformation follows the rule of
    // allocate (this light's matrix is not copied).
    boost::intrusive_ptr<CLight> clone(STransformationSource** sourceSlot = nullptr) const;

    // Copies the matrix (elements and identity flag) into the owned transformation. Refused,
    // with an error line, on an attached light.
    bool setAbsoluteTransformation(const core::CMatrix4<float>& matrix);
    // Null while an attached light's owner has not installed its matrix.
    const core::CMatrix4<float>* getAbsoluteTransformation() const { return Transformation; }
    bool isAttachedToSource() const { return AttachedToSource; }
    // Gives an attached light a matrix of its own holding a copy of the one it follows (the
    // identity when it follows none), for when its source goes away while the light lives on.
    // False, leaving the light as it was, when the matrix pool cannot grow.
    bool detachFromSource();

    // Writes "Type", "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation", "Radius",
    // "InnerConeAngle", "OuterConeAngle", "Falloff" and "CastShadows"; not the transformation.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads the same attributes by name. A type whose name matches no light type keeps the
    // current type; every other missing attribute gives what the set answers for it.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    int getReferenceCount() const { return ReferenceCounter; }

    const SColorf& getAmbientColor() const { return AmbientColor; }
    void setAmbientColor(const SColorf& color) { AmbientColor = color; }
    const SColorf& getDiffuseColor() const { return DiffuseColor; }
    void setDiffuseColor(const SColorf& color) { DiffuseColor = color; }
    const SColorf& getSpecularColor() const { return SpecularColor; }
    void setSpecularColor(const SColorf& color) { SpecularColor = color; }
    // Constant, linear and quadratic attenuation.
    const core::vector3d<float>& getAttenuation() const { return Attenuation; }
    void setAttenuation(const core::vector3d<float>& attenuation) { Attenuation = attenuation; }
    float getRadius() const { return Radius; }
    void setRadius(float radius) { Radius = radius; }
    float getInnerConeAngle() const { return InnerConeAngle; }
    void setInnerConeAngle(float angle) { InnerConeAngle = angle; }
    float getOuterConeAngle() const { return OuterConeAngle; }
    void setOuterConeAngle(float angle) { OuterConeAngle = angle; }
    float getFalloff() const { return Falloff; }
    void setFalloff(float falloff) { Falloff = falloff; }
    E_LIGHT_TYPE getType() const { return static_cast<E_LIGHT_TYPE>(Type); }
    void setType(E_LIGHT_TYPE type) { Type = static_cast<unsigned short>(type); }
    bool getCastShadows() const { return CastShadows; }
    void setCastShadows(bool castShadows) { CastShadows = castShadows; }

private:
    friend void intrusive_ptr_add_ref(CLight* light);
    friend void intrusive_ptr_release(CLight* light);

    // Copies every parameter but the transformation.
    void copyParameters(const CLight& other);
    // Gives an owned matrix back to the pool and leaves the light attached with no matrix.
    void releaseTransformation();
    // Hands the light out: attaches it to the caller's slot, or checks that it owns a matrix.
    static boost::intrusive_ptr<CLight> handOut(CLight* light, STransformationSource** sourceSlot);

    // With `ownMatrix` false the light starts attached without a matrix.
    explicit CLight(bool ownMatrix);

    int ReferenceCounter;
    SColorf AmbientColor;
    SColorf DiffuseColor;
    SColorf SpecularColor;
    core::vector3d<float> Attenuation;
    float Radius;
    float InnerConeAngle;
    float OuterConeAngle;
    float Falloff;
    STransformationSource Transformation;
    bool AttachedToSource;
    unsigned short Type;
    bool CastShadows;
};

inline void intrusive_ptr_add_ref(CLight* light) { ++light->ReferenceCounter; }

// The last reference gives an owned matrix back to the pool and frees the block.
inline void intrusive_ptr_release(CLight* light)
{
    if (--light->ReferenceCounter == 0)
        delete light;
}

} // namespace video
} // namespace korin
