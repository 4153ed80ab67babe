/*
 * Saves and loads the fixed render state of a pass as named attributes, and compares such states
 * byte for byte. SRenderPass opens the group "Render States" and hands the attribute set to
 * SRenderState, which goes through its packed fields one by one using the accessors made by the
 * header's macro. Writing and reading rely on the same names, so a renamed attribute has to change
 * in both. Loading ends by setting stateDirty, which marks the state as still to be applied by the
 * driver.
 */
#include "engine/video/SRenderPass.h"

#include <cstring>

#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/EVideoEnumNames.h"

namespace korin {
namespace video {
namespace detail {
namespace renderpass {

namespace {

// An enumeration read back: the value when the attribute names a literal of the table,
// otherwise the field keeps what it had.
template <class E, class Set>
void readEnum(io::IAttributes* in, const char* name, Set set)
{
    // E selects the literal table and has to be named at the call. The setter is passed as a
    // callable because a packed bit field has no address that could be handed over.
    const int value = in->getEnum(name, getStrings<E>());
    // A −1 must not reach the setter: masked to a four-bit blend factor, for instance, it would be
    // stored as 15.
    if (value >= 0)
        set(static_cast<E>(value));
}

} // namespace

// The packed defaults can be checked against the header's bit table. In 0x18FF0001 the low 1 is
// source factor One, 0xFF the stencil mask, and 0x18 puts 3, Less or Equal, in DepthFunc. In
// 0x00180007 the 7 is stencil Always, and bits 19 and 20 turn on depth test and depth writes.
SRenderState::SRenderState()
    : Word0(DefaultWord0), Word1(DefaultWord1), BlendColor(0), LineWidth(1.f), PointSize(1.f),
      PolygonOffsetFactor(0.f), PolygonOffsetUnits(1.f), SampleCoverageValue(1.f)
{
}

// Eight 32-bit members leave no padding, so each byte compared belongs to a field. Floats are
// compared by their bits: 0 and −0 count as different, and a NaN equals one with the same bits. No
// setter touches the spare top bits of Word1, so they cannot make equal states differ.
bool SRenderState::operator==(const SRenderState& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }

// Writes into whatever group the caller has opened. Values are written even while their switch is
// off, so blend factors survive a save made with blending disabled.
void SRenderState::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    out->addBool("BlendEnable", getBlendEnable(), false);
    out->addColor("BlendColor", BlendColor, false);
    out->addEnum("BlendEquation", getBlendEquation(), getStrings<E_BLEND_EQUATION>(), false);
    out->addEnum("BlendFactorSrc", getBlendFactorSrc(), getStrings<E_BLEND_FACTOR>(), false);
    out->addEnum("BlendFactorDest", getBlendFactorDest(), getStrings<E_BLEND_FACTOR>(), false);
    out->addBool("CullFaceEnable", getCullFaceEnable(), false);
    out->addEnum("CullFace", getCullFace(), getStrings<E_FACE_SIDE>(), false);
    out->addEnum("FrontFace", getFrontFace(), getStrings<E_FACE_WINDING>(), false);
    out->addBool("DepthTestEnable", getDepthTestEnable(), false);
    out->addEnum("DepthFunc", getDepthFunc(), getStrings<E_COMPARE_FUNC>(), false);
    out->addBool("DepthMask", getDepthMask(), false);
    out->addFloat("LineWidth", LineWidth, false);
    out->addFloat("PointSize", PointSize, false);
    out->addEnum("PolygonModeFront", getPolygonModeFront(), getStrings<E_POLYGON_MODE>(), false);
    out->addEnum("PolygonModeBack", getPolygonModeBack(), getStrings<E_POLYGON_MODE>(), false);
    out->addBool("PolygonOffsetFillEnable", getPolygonOffsetFillEnable(), false);
    out->addBool("PolygonOffsetLineEnable", getPolygonOffsetLineEnable(), false);
    out->addBool("PolygonOffsetPointEnable", getPolygonOffsetPointEnable(), false);
    out->addFloat("PolygonOffsetFactor", PolygonOffsetFactor, false);
    out->addFloat("PolygonOffsetUnits", PolygonOffsetUnits, false);
    out->addBool("SampleAlphaToCoverageEnable", getSampleAlphaToCoverageEnable(), false);
    out->addBool("SampleCoverageEnable", getSampleCoverageEnable(), false);
    out->addBool("SampleCoverageInvert", getSampleCoverageInvert(), false);
    out->addFloat("SampleCoverageValue", SampleCoverageValue, false);
    out->addBool("StencilTestEnable", getStencilTestEnable(), false);
    out->addEnum("StencilFunc", getStencilFunc(), getStrings<E_COMPARE_FUNC>(), false);
    out->addInt("StencilFuncRef", getStencilFuncRef(), false);
    out->addInt("StencilFuncMask", getStencilFuncMask(), false);
    out->addEnum("StencilOpFail", getStencilOpFail(), getStrings<E_STENCIL_OP>(), false);
    out->addEnum("StencilOpZFail", getStencilOpZFail(), getStrings<E_STENCIL_OP>(), false);
    out->addEnum("StencilOpZPass", getStencilOpZPass(), getStrings<E_STENCIL_OP>(), false);
}

// Flags and numbers are overwritten even when absent, while enumerations are kept. Starting from
// the defaults with no attribute present, Word0 goes from 0x18FF0001 to 0x18000001, as the stencil
// mask is lost, and Word1 from 0x00180007 to 0x00000007, as depth test and depth writes go off.
void SRenderState::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    setBlendEnable(in->getBool("BlendEnable"));
    BlendColor = in->getColor("BlendColor");
    readEnum<E_BLEND_EQUATION>(in, "BlendEquation", [this](E_BLEND_EQUATION v) { setBlendEquation(v); });
    readEnum<E_BLEND_FACTOR>(in, "BlendFactorSrc", [this](E_BLEND_FACTOR v) { setBlendFactorSrc(v); });
    readEnum<E_BLEND_FACTOR>(in, "BlendFactorDest", [this](E_BLEND_FACTOR v) { setBlendFactorDest(v); });
    setCullFaceEnable(in->getBool("CullFaceEnable"));
    readEnum<E_FACE_SIDE>(in, "CullFace", [this](E_FACE_SIDE v) { setCullFace(v); });
    readEnum<E_FACE_WINDING>(in, "FrontFace", [this](E_FACE_WINDING v) { setFrontFace(v); });
    setDepthTestEnable(in->getBool("DepthTestEnable"));
    readEnum<E_COMPARE_FUNC>(in, "DepthFunc", [this](E_COMPARE_FUNC v) { setDepthFunc(v); });
    setDepthMask(in->getBool("DepthMask"));
    // An absent width or size becomes 0 here, not the default 1.
    LineWidth = in->getFloat("LineWidth");
    PointSize = in->getFloat("PointSize");
    readEnum<E_POLYGON_MODE>(in, "PolygonModeFront", [this](E_POLYGON_MODE v) { setPolygonModeFront(v); });
    readEnum<E_POLYGON_MODE>(in, "PolygonModeBack", [this](E_POLYGON_MODE v) { setPolygonModeBack(v); });
    setPolygonOffsetFillEnable(in->getBool("PolygonOffsetFillEnable"));
    setPolygonOffsetLineEnable(in->getBool("PolygonOffsetLineEnable"));
    setPolygonOffsetPointEnable(in->getBool("PolygonOffsetPointEnable"));
    PolygonOffsetFactor = in->getFloat("PolygonOffsetFactor");
    PolygonOffsetUnits = in->getFloat("PolygonOffsetUnits");
    setSampleAlphaToCoverageEnable(in->getBool("SampleAlphaToCoverageEnable"));
    setSampleCoverageEnable(in->getBool("SampleCoverageEnable"));
    setSampleCoverageInvert(in->getBool("SampleCoverageInvert"));
    SampleCoverageValue = in->getFloat("SampleCoverageValue");
    setStencilTestEnable(in->getBool("StencilTestEnable"));
    readEnum<E_COMPARE_FUNC>(in, "StencilFunc", [this](E_COMPARE_FUNC v) { setStencilFunc(v); });
    // Masking makes larger numbers wrap instead of saturating: 256 is stored as 0, and −1 as 255.
    setStencilFuncRef(static_cast<std::uint8_t>(in->getInt("StencilFuncRef") & 0xFF));
    setStencilFuncMask(static_cast<std::uint8_t>(in->getInt("StencilFuncMask") & 0xFF));
    readEnum<E_STENCIL_OP>(in, "StencilOpFail", [this](E_STENCIL_OP v) { setStencilOpFail(v); });
    readEnum<E_STENCIL_OP>(in, "StencilOpZFail", [this](E_STENCIL_OP v) { setStencilOpZFail(v); });
    readEnum<E_STENCIL_OP>(in, "StencilOpZPass", [this](E_STENCIL_OP v) { setStencilOpZPass(v); });
}

} // namespace renderpass
} // namespace detail

// The state starts out dirty so that even the defaults count as not yet applied. The two arrays
// are borrowed, so a copied pass points to the same entries.
SRenderPass::SRenderPass()
    : parameterIndices(nullptr), bindings(nullptr), materialBindingCount(0), drawBindingCount(0), stateDirty(1)
{
}

void SRenderPass::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    // The options may be null, which leaves the shader out. The shader's description goes out
    // only: deserializeAttributes does not read this group back.
    if (options && (options->Flags & io::EARWF_FOR_EDITOR) && shader)
    {
        out->push("Shader");
        shader->serializeAttributes(out);
        out->pop();
    }
    out->push("Render States");
    renderState.serializeAttributes(out);
    out->pop();
}

void SRenderPass::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    in->push("Render States");
    // Reading into a new block makes an absent enumeration fall back to its default instead of
    // keeping the pass's earlier value.
    detail::renderpass::SRenderState state;
    state.deserializeAttributes(in);
    renderState = state;
    // Set without comparing old and new state, so loading identical values also marks the pass for
    // another apply.
    stateDirty = 1;
    // Balances the push above, leaving the caller's current group as it was.
    in->pop();
}

} // namespace video
} // namespace korin
