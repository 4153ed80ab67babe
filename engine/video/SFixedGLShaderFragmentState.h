#pragma once
// The fragment stage of a fixed-function effect: eight texture-unit environments, the number
// of active units, the alpha test and six clip-plane switches. Each environment also keeps
// whether its unit reads its texture and whether it reads the environment's constant colour,
// recomputed from its combine settings.

#include <cstdint>

#include "engine/video/ERenderStates.h"

namespace korin {
namespace io {
class IAttributes;
}

namespace video {

struct SFixedGLShaderTexEnv
{
    // Mode "Modulate", scales 1, both combine modes "Modulate"; input 0 reads "Texture",
    // input 1 "Previous", input 2 "Constant", each with operands "Source Color" and
    // "Source Alpha"; the unit reads its texture and not the constant colour.
    SFixedGLShaderTexEnv();

    static constexpr std::uint32_t DefaultCombinerState = 0x5862A000u;

    // Bits of the packed combiner state:
    //   0-2 RGBMode, 3-5 AlphaMode (E_TEXTURE_COMBINE_MODE);
    //   6-11 RGBOperand of inputs 0-2, 12-17 AlphaOperand of inputs 0-2 (E_TEXTURE_COMBINE_OPERAND);
    //   18-23 RGBSource of inputs 0-2, 24-29 AlphaSource of inputs 0-2 (E_TEXTURE_COMBINE_SOURCE);
    //   30 the unit reads its texture; 31 the unit reads the constant colour.
    unsigned getRGBMode() const { return bits(0, 3); }
    void setRGBMode(unsigned mode) { setBits(0, 3, mode); }
    unsigned getAlphaMode() const { return bits(3, 3); }
    void setAlphaMode(unsigned mode) { setBits(3, 3, mode); }
    // Input 0 to 2.
    unsigned getRGBOperand(unsigned input) const { return bits(6 + 2 * input, 2); }
    void setRGBOperand(unsigned input, unsigned operand) { setBits(6 + 2 * input, 2, operand); }
    unsigned getAlphaOperand(unsigned input) const { return bits(12 + 2 * input, 2); }
    void setAlphaOperand(unsigned input, unsigned operand) { setBits(12 + 2 * input, 2, operand); }
    unsigned getRGBSource(unsigned input) const { return bits(18 + 2 * input, 2); }
    void setRGBSource(unsigned input, unsigned source) { setBits(18 + 2 * input, 2, source); }
    unsigned getAlphaSource(unsigned input) const { return bits(24 + 2 * input, 2); }
    void setAlphaSource(unsigned input, unsigned source) { setBits(24 + 2 * input, 2, source); }
    bool readsTexture() const { return bits(30, 1) != 0; }
    bool readsConstantColor() const { return bits(31, 1) != 0; }

    // Recomputes bits 30 and 31 from the mode and, in "Combine" mode, the combine settings.
    void updateTextureFlags();

    // The group "TexEnv<unit>" with the mode, the scales, the combine modes and one group
    // "CombinerState<j>" per input.
    void serializeAttributes(io::IAttributes* out, int unit) const;
    // Reads the same. An absent or unknown enumeration reads as −1: the mode then holds −1 and
    // a packed field all ones of its width.
    void deserializeAttributes(io::IAttributes* in, int unit);

    // An E_TEXTURE_ENV_MODE, or −1 after reading an unknown one.
    std::int32_t envMode;
    std::uint32_t combinerState;
    float RGBScale;
    float AlphaScale;

private:
    unsigned bits(unsigned shift, unsigned width) const { return (combinerState >> shift) & ((1u << width) - 1u); }
    void setBits(unsigned shift, unsigned width, unsigned value)
    {
        const std::uint32_t mask = ((1u << width) - 1u) << shift;
        combinerState = (combinerState & ~mask) | ((value << shift) & mask);
    }
};

struct SFixedGLShaderFragmentState
{
    static constexpr unsigned UnitCount = 8;
    // The field holds three bits.
    static constexpr unsigned MaxActiveUnitCount = 7;

    // New environments; alpha test off with "Never", no active unit, no clip plane.
    SFixedGLShaderFragmentState() : state(0) {}

    // Bits of the packed state: 0 alpha test on, 1-3 alpha comparison (E_COMPARE_FUNC),
    // 4-6 active unit count, 7-12 clip planes 0 to 5 on.
    bool getAlphaTestEnable() const { return (state & 1u) != 0; }
    void setAlphaTestEnable(bool on) { state = (state & ~1u) | (on ? 1u : 0u); }
    E_COMPARE_FUNC getAlphaFunc() const { return static_cast<E_COMPARE_FUNC>((state >> 1) & 7u); }
    void setAlphaFunc(unsigned func) { state = (state & ~(7u << 1)) | ((func & 7u) << 1); }
    unsigned getActiveUnitCount() const { return (state >> 4) & 7u; }
    bool getClipPlaneEnable(unsigned plane) const { return plane < 6 && ((state >> (7 + plane)) & 1u) != 0; }
    void setClipPlaneEnable(unsigned plane, bool on)
    {
        if (plane >= 6)
            return;
        state = (state & ~(1u << (7 + plane))) | ((on ? 1u : 0u) << (7 + plane));
    }

    // Units that become active recompute their flags first; lowering the count recomputes
    // nothing. A count the field cannot hold is taken as its largest, 7.
    void setActiveUnitCount(std::uint8_t count);

    // The eight environments, then "AlphaTestEnable", "AlphaFunc", "ActiveUnitCount" and
    // "ClipPlaneEnable0" to "ClipPlaneEnable5".
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);

    SFixedGLShaderTexEnv texEnv[UnitCount];
    std::uint32_t state;
};

} // namespace video
} // namespace korin
