#pragma once
// A render pass: one drawing of a piece of geometry with a shader, a block of fixed render
// state and the bindings that feed the shader's bindable uniforms from the material
// renderer's parameters or from global parameters.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/ERenderStates.h"
#include "engine/video/IShader.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

namespace detail {
namespace renderpass {

// The fixed render state of a pass, packed into eight 32-bit words. Materials copy, compare
// and hash it as raw bytes, so the packing is fixed:
//   word 0: bits 0-3 BlendFactorSrc, 4-7 BlendFactorDest, 8-15 StencilFuncRef,
//           16-23 StencilFuncMask, 24-26 BlendEquation, 27-29 DepthFunc, 30-31 CullFace;
//   word 1: bits 0-2 StencilFunc, 3-5 StencilOpFail, 6-8 StencilOpZFail, 9-11 StencilOpZPass,
//           12-13 PolygonModeFront, 14-15 PolygonModeBack, 16 BlendEnable, 17 CullFaceEnable,
//           18 FrontFace, 19 DepthTestEnable, 20 DepthMask, 21-23 PolygonOffsetFill/Line/
//           PointEnable, 24 SampleAlphaToCoverageEnable, 25 SampleCoverageEnable,
//           26 SampleCoverageInvert, 27 StencilTestEnable, 28-31 zero;
//   words 2-7: BlendColor, LineWidth, PointSize, PolygonOffsetFactor, PolygonOffsetUnits,
//           SampleCoverageValue.
struct SRenderState
{
    // The default state: blend One/Zero with Add, stencil Always with reference 0, mask 0xFF
    // and Keep everywhere, depth test and writes on with Less or Equal, back faces, both
    // polygon modes Fill, line width, point size, polygon offset units and sample coverage 1.
    SRenderState();

    static constexpr std::uint32_t DefaultWord0 = 0x18FF0001u;
    static constexpr std::uint32_t DefaultWord1 = 0x00180007u;

#define KORIN_RENDER_STATE_FIELD(Name, Type, Word, Shift, Width)                                                   \
    Type get##Name() const { return static_cast<Type>((Word >> (Shift)) & ((1u << (Width)) - 1u)); }             \
    void set##Name(Type value)                                                                                    \
    {                                                                                                             \
        const std::uint32_t mask = ((1u << (Width)) - 1u) << (Shift);                                            \
        Word = (Word & ~mask) | ((static_cast<std::uint32_t>(value) << (Shift)) & mask);                          \
    }

    KORIN_RENDER_STATE_FIELD(BlendFactorSrc, E_BLEND_FACTOR, Word0, 0, 4)
    KORIN_RENDER_STATE_FIELD(BlendFactorDest, E_BLEND_FACTOR, Word0, 4, 4)
    KORIN_RENDER_STATE_FIELD(StencilFuncRef, std::uint8_t, Word0, 8, 8)
    KORIN_RENDER_STATE_FIELD(StencilFuncMask, std::uint8_t, Word0, 16, 8)
    KORIN_RENDER_STATE_FIELD(BlendEquation, E_BLEND_EQUATION, Word0, 24, 3)
    KORIN_RENDER_STATE_FIELD(DepthFunc, E_COMPARE_FUNC, Word0, 27, 3)
    KORIN_RENDER_STATE_FIELD(CullFace, E_FACE_SIDE, Word0, 30, 2)

    KORIN_RENDER_STATE_FIELD(StencilFunc, E_COMPARE_FUNC, Word1, 0, 3)
    KORIN_RENDER_STATE_FIELD(StencilOpFail, E_STENCIL_OP, Word1, 3, 3)
    KORIN_RENDER_STATE_FIELD(StencilOpZFail, E_STENCIL_OP, Word1, 6, 3)
    KORIN_RENDER_STATE_FIELD(StencilOpZPass, E_STENCIL_OP, Word1, 9, 3)
    KORIN_RENDER_STATE_FIELD(PolygonModeFront, E_POLYGON_MODE, Word1, 12, 2)
    KORIN_RENDER_STATE_FIELD(PolygonModeBack, E_POLYGON_MODE, Word1, 14, 2)
    KORIN_RENDER_STATE_FIELD(BlendEnable, bool, Word1, 16, 1)
    KORIN_RENDER_STATE_FIELD(CullFaceEnable, bool, Word1, 17, 1)
    KORIN_RENDER_STATE_FIELD(FrontFace, E_FACE_WINDING, Word1, 18, 1)
    KORIN_RENDER_STATE_FIELD(DepthTestEnable, bool, Word1, 19, 1)
    KORIN_RENDER_STATE_FIELD(DepthMask, bool, Word1, 20, 1)
    KORIN_RENDER_STATE_FIELD(PolygonOffsetFillEnable, bool, Word1, 21, 1)
    KORIN_RENDER_STATE_FIELD(PolygonOffsetLineEnable, bool, Word1, 22, 1)
    KORIN_RENDER_STATE_FIELD(PolygonOffsetPointEnable, bool, Word1, 23, 1)
    KORIN_RENDER_STATE_FIELD(SampleAlphaToCoverageEnable, bool, Word1, 24, 1)
    KORIN_RENDER_STATE_FIELD(SampleCoverageEnable, bool, Word1, 25, 1)
    KORIN_RENDER_STATE_FIELD(SampleCoverageInvert, bool, Word1, 26, 1)
    KORIN_RENDER_STATE_FIELD(StencilTestEnable, bool, Word1, 27, 1)

#undef KORIN_RENDER_STATE_FIELD

    // Writes the 31 attributes, "BlendEnable" to "StencilOpZPass", at the set's current group.
    void serializeAttributes(io::IAttributes* out) const;
    // Reads the same attributes into this block, each into its own bits. An absent flag reads
    // as off, an absent number as 0 (so an absent "StencilFuncMask" gives mask 0); an
    // enumeration whose attribute is absent or names no literal keeps its current value.
    // "StencilFuncRef" and "StencilFuncMask" keep the low 8 bits of the number read.
    void deserializeAttributes(io::IAttributes* in);

    // Compared as raw bytes, as materials compare them.
    bool operator==(const SRenderState& other) const;
    bool operator!=(const SRenderState& other) const { return !(*this == other); }

    std::uint32_t Word0;
    std::uint32_t Word1;
    SColor BlendColor;
    float LineWidth;
    float PointSize;
    float PolygonOffsetFactor;
    float PolygonOffsetUnits;
    float SampleCoverageValue;
};

static_assert(sizeof(SRenderState) == 32, "the render state is eight 32-bit words");

} // namespace renderpass

namespace material {

// The per-pass render state a material may add on top of its renderer's. It carries nothing
// in this system: its block size is 0 and setting it changes nothing.
struct SRenderState
{
};

} // namespace material
} // namespace detail

// Ties one bindable uniform of a pass's shader to a parameter.
struct SShaderParameterBinding
{
    // Bit 15: the shader stage; bits 0-14: the uniform's index in that stage's parameter list.
    std::uint16_t shaderParameter;
    // A parameter id of the pass's material renderer, or of a global parameter for the
    // bindings of the third group.
    std::uint16_t parameter;

    unsigned getStage() const { return shaderParameter >> 15; }
    unsigned getShaderParameterIndex() const { return shaderParameter & 0x7FFFu; }
};

static_assert(sizeof(SShaderParameterBinding) == 4, "a binding is two 16-bit ids");

// The bit of a parameter index entry that marks a global parameter id.
constexpr std::uint16_t RenderPassGlobalParameterBit = 0x8000u;

struct SRenderPass
{
    // The default render state, no shader, no bindings, and the state still to be applied.
    SRenderPass();

    // With options whose flags hold 2, the group "Shader" with the shader's own description;
    // then the group "Render States" with the render state. Bindings are never written.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Reads the group "Render States" over the default state into `renderState` and marks it
    // to be applied again. Shader and bindings stay as they are.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    detail::renderpass::SRenderState renderState;
    boost::intrusive_ptr<const IShader> shader;
    // One entry per bindable uniform of the shader, stage 0's first: a renderer parameter id,
    // or a global parameter id with RenderPassGlobalParameterBit set. Null without bindable
    // uniforms. Not owned: inside a material renderer it lies in the renderer's block.
    std::uint16_t* parameterIndices;
    // The bindings in three groups: renderer parameters other than textures, lights and
    // texture biases; renderer parameters of those three types; global parameters. Not owned.
    SShaderParameterBinding* bindings;
    std::uint16_t materialBindingCount;
    std::uint16_t drawBindingCount;
    // 1 while the render state has changed since the driver last applied it.
    std::uint8_t stateDirty;
};

} // namespace video
} // namespace korin
