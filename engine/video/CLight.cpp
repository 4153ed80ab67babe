/*
 * Builds, copies and stores lights, and settles who owns the matrix that places each one.
 * AttachedToSource carries that decision: while it is false the light frees its matrix, while it
 * is true the matrix belongs to someone else. Both allocate and clone end in handOut, which turns
 * a raw new light into a counted one or gives up on it. Reading and writing attributes covers the
 * parameters, not the matrix or its ownership.
 */
#include "engine/video/CLight.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/video/EVideoEnumNames.h"

namespace korin {
namespace video {

CLight::CLight() : CLight(true) {}

CLight::CLight(bool ownMatrix)
    : ReferenceCounter(0), AmbientColor(0.f, 0.f, 0.f, 1.f), DiffuseColor(1.f, 1.f, 1.f, 1.f),
      SpecularColor(1.f, 1.f, 1.f, 1.f), Attenuation(1.f, 0.f, 0.f), Radius(LightRangeUnbounded),
      InnerConeAngle(0.f), OuterConeAngle(45.f), Falloff(2.f), Transformation(nullptr), AttachedToSource(!ownMatrix),
      Type(ELT_POINT), CastShadows(true)
{
    // The matrix comes from the pool (CMatrix4<float>'s own operator new), never the general heap.
    if (ownMatrix)
        Transformation = new core::CMatrix4<float>(core::IdentityMatrix);
}

CLight::~CLight() { releaseTransformation(); }

// Ends attached with a null pointer, so a second call would delete nothing.
void CLight::releaseTransformation()
{
    if (!AttachedToSource)
        delete Transformation;
    Transformation = nullptr;
    AttachedToSource = true;
}

bool CLight::detachFromSource()
{
    if (!AttachedToSource)
        return true;
    // The copy is made before any field changes, so a failure leaves the light following its
    // source.
    core::CMatrix4<float>* own = new core::CMatrix4<float>(Transformation ? *Transformation : core::IdentityMatrix);
    if (!own)
        return false;
    // From here the destructor frees this matrix. A slot kept from allocate or clone still points
    // at this field, so the former source must not store through it any more.
    Transformation = own;
    AttachedToSource = false;
    return true;
}

boost::intrusive_ptr<CLight> CLight::handOut(CLight* light, STransformationSource** sourceSlot)
{
    if (!light)
        return boost::intrusive_ptr<CLight>();
    // The slot is the address of a field inside the light, so it is usable only while the light
    // lives.
    if (sourceSlot)
        *sourceSlot = &light->Transformation;
    else if (!light->Transformation)
    {
        // The pool could not give the owned matrix: a light without a place is no light.
        delete light;
        return boost::intrusive_ptr<CLight>();
    }
    return boost::intrusive_ptr<CLight>(light);
}

boost::intrusive_ptr<CLight> CLight::allocate(STransformationSource** sourceSlot)
{
    return handOut(new CLight(sourceSlot == nullptr), sourceSlot);
}

boost::intrusive_ptr<CLight> CLight::clone(STransformationSource** sourceSlot) const
{
    CLight* light = new CLight(sourceSlot == nullptr);
    if (light)
        light->copyParameters(*this);
    return handOut(light, sourceSlot);
}

// The counter, the matrix pointer and the ownership flag are left out: copying an owned pointer
// would make two lights free the same matrix.
void CLight::copyParameters(const CLight& other)
{
    AmbientColor = other.AmbientColor;
    DiffuseColor = other.DiffuseColor;
    SpecularColor = other.SpecularColor;
    Attenuation = other.Attenuation;
    Radius = other.Radius;
    InnerConeAngle = other.InnerConeAngle;
    OuterConeAngle = other.OuterConeAngle;
    Falloff = other.Falloff;
    Type = other.Type;
    CastShadows = other.CastShadows;
}

bool CLight::setAbsoluteTransformation(const core::CMatrix4<float>& matrix)
{
    // Writing through an attached pointer would overwrite the source's own matrix.
    if (AttachedToSource || !Transformation)
    {
        os::Printer::log("Can not set absolute transform on light attached to a transformation source", ELL_ERROR);
        return false;
    }
    *Transformation = matrix;
    return true;
}

// The names are the keys deserializeAttributes looks up, so both lists must change together.
void CLight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addEnum("Type", static_cast<int>(Type), getStrings<E_LIGHT_TYPE>());
    out->addColorf("AmbientColor", AmbientColor);
    out->addColorf("DiffuseColor", DiffuseColor);
    out->addColorf("SpecularColor", SpecularColor);
    out->addVector3d("Attenuation", Attenuation);
    out->addFloat("Radius", Radius);
    out->addFloat("InnerConeAngle", InnerConeAngle);
    out->addFloat("OuterConeAngle", OuterConeAngle);
    out->addFloat("Falloff", Falloff);
    out->addBool("CastShadows", CastShadows);
}

void CLight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // A missing or unknown name reads as -1, kept as 0xFFFF: a type no light code matches.
    Type = static_cast<unsigned short>(in->getEnum("Type", getStrings<E_LIGHT_TYPE>()));
    AmbientColor = in->getColorf("AmbientColor");
    DiffuseColor = in->getColorf("DiffuseColor");
    SpecularColor = in->getColorf("SpecularColor");
    Attenuation = in->getVector3d("Attenuation");
    Radius = in->getFloat("Radius");
    InnerConeAngle = in->getFloat("InnerConeAngle");
    OuterConeAngle = in->getFloat("OuterConeAngle");
    Falloff = in->getFloat("Falloff");
    CastShadows = in->getBool("CastShadows");
}

} // namespace video
} // namespace korin
