/*
 * Works out which inputs each texture unit reads, and saves and loads the fragment stage as named
 * attributes. A unit's combine settings share one packed word whose top two bits are derived from
 * the rest. The field setters leave those two bits alone, so updateTextureFlags has to follow a
 * change of mode or source. Loading does this itself, and raising the active unit count does it
 * for the units that join.
 */
#include "engine/video/SFixedGLShaderFragmentState.h"

#include <cstdio>

#include "engine/io/IAttributes.h"
#include "engine/video/EVideoEnumNames.h"

namespace korin {
namespace video {

namespace {

// Which of the texture (bit 0) and the constant colour (bit 1) one combine function reads.
unsigned combineUsage(unsigned mode, unsigned s0, unsigned s1, unsigned s2)
{
    // A mode past the last one known here counts as reading the texture alone, whatever its
    // sources say.
    if (mode > ETCM_DOT3_RGB)
        return 1;
    // Sources beyond the mode's input count are ignored, so a constant colour in the third source
    // matters only to interpolation.
    unsigned inputs = 2;
    if (mode == ETCM_INTERPOLATE)
        inputs = 3;
    else if (mode == ETCM_REPLACE)
        inputs = 1;
    const unsigned sources[3] = {s0, s1, s2};
    unsigned usage = 0;
    for (unsigned i = 0; i < inputs; ++i)
    {
        if (sources[i] == ETCS_TEXTURE)
            usage |= 1;
        else if (sources[i] == ETCS_CONSTANT)
            usage |= 2;
    }
    return usage;
}

} // namespace

// No recompute is needed here: the top byte of the default word, 0x58, has bit 30 set and bit 31
// clear, which is what updateTextureFlags gives for "Modulate".
SFixedGLShaderTexEnv::SFixedGLShaderTexEnv()
    : envMode(ETEM_MODULATE), combinerState(DefaultCombinerState), RGBScale(1.f), AlphaScale(1.f)
{
}

void SFixedGLShaderTexEnv::updateTextureFlags()
{
    bool texture = true;
    // Outside "Combine" the sources are not consulted. An envMode of −1 also ends up here, as
    // texture read and constant colour not read.
    bool constant = envMode == ETEM_BLEND;
    if (envMode == ETEM_COMBINE)
    {
        // The colour and alpha halves are joined, as one reader is enough. With the default
        // sources, "Modulate" in both halves reads "Texture" and "Previous", giving 1; switching
        // only the colour half to interpolation adds "Constant" from input 2, giving 3.
        const unsigned usage =
            combineUsage(getRGBMode(), getRGBSource(0), getRGBSource(1), getRGBSource(2)) |
            combineUsage(getAlphaMode(), getAlphaSource(0), getAlphaSource(1), getAlphaSource(2));
        texture = (usage & 1) != 0;
        constant = (usage & 2) != 0;
    }
    setBits(30, 1, texture ? 1 : 0);
    setBits(31, 1, constant ? 1 : 0);
}

void SFixedGLShaderTexEnv::serializeAttributes(io::IAttributes* out, int unit) const
{
    if (!out)
        return;
    // The two derived flags are not written, since loading works them out again.
    out->push("TexEnv", unit);
    out->addEnum("EnvMode", envMode, getStrings<E_TEXTURE_ENV_MODE>(), false);
    out->addFloat("RGBScale", RGBScale, false);
    out->addFloat("AlphaScale", AlphaScale, false);
    out->addEnum("RGBMode", static_cast<int>(getRGBMode()), getStrings<E_TEXTURE_COMBINE_MODE>(), false);
    out->addEnum("AlphaMode", static_cast<int>(getAlphaMode()), getStrings<E_TEXTURE_COMBINE_MODE>(), false);
    for (unsigned input = 0; input < 3; ++input)
    {
        out->push("CombinerState", static_cast<int>(input));
        out->addEnum("RGBOperand", static_cast<int>(getRGBOperand(input)), getStrings<E_TEXTURE_COMBINE_OPERAND>(), false);
        out->addEnum("AlphaOperand", static_cast<int>(getAlphaOperand(input)), getStrings<E_TEXTURE_COMBINE_OPERAND>(),
                     false);
        out->addEnum("RGBSource", static_cast<int>(getRGBSource(input)), getStrings<E_TEXTURE_COMBINE_SOURCE>(), false);
        out->addEnum("AlphaSource", static_cast<int>(getAlphaSource(input)), getStrings<E_TEXTURE_COMBINE_SOURCE>(),
                     false);
        out->pop();
    }
    out->pop();
}

void SFixedGLShaderTexEnv::deserializeAttributes(io::IAttributes* in, int unit)
{
    if (!in)
        return;
    // −1 for an absent or unknown literal fills a packed field with ones.
    auto field = [in](const char* name, const char* const* literals) {
        // The cast turns −1 into 0xFFFFFFFF, which setBits cuts to the field: 7 for a mode, 3 for
        // an operand or source.
        return static_cast<unsigned>(in->getEnum(name, literals));
    };
    in->push("TexEnv", unit);
    envMode = in->getEnum("EnvMode", getStrings<E_TEXTURE_ENV_MODE>());
    updateTextureFlags();
    RGBScale = in->getFloat("RGBScale");
    AlphaScale = in->getFloat("AlphaScale");
    setRGBMode(field("RGBMode", getStrings<E_TEXTURE_COMBINE_MODE>()));
    updateTextureFlags();
    setAlphaMode(field("AlphaMode", getStrings<E_TEXTURE_COMBINE_MODE>()));
    updateTextureFlags();
    for (unsigned input = 0; input < 3; ++input)
    {
        in->push("CombinerState", static_cast<int>(input));
        setRGBOperand(input, field("RGBOperand", getStrings<E_TEXTURE_COMBINE_OPERAND>()));
        setAlphaOperand(input, field("AlphaOperand", getStrings<E_TEXTURE_COMBINE_OPERAND>()));
        setRGBSource(input, field("RGBSource", getStrings<E_TEXTURE_COMBINE_SOURCE>()));
        updateTextureFlags();
        setAlphaSource(input, field("AlphaSource", getStrings<E_TEXTURE_COMBINE_SOURCE>()));
        // The call in the last round settles the flags, because only then are all modes and
        // sources loaded; earlier calls see a mix of new and old fields. Operands play no part in
        // the flags.
        updateTextureFlags();
        in->pop();
    }
    in->pop();
}

void SFixedGLShaderFragmentState::setActiveUnitCount(std::uint8_t count)
{
    // Without the limit, a count of 8 shifted by 4 would land in bit 7, the switch of clip plane
    // 0.
    const unsigned wanted = count > MaxActiveUnitCount ? MaxActiveUnitCount : count;
    const unsigned current = getActiveUnitCount();
    if (wanted == current)
        return;
    // Going from 2 to 5 units recomputes units 2, 3 and 4.
    for (unsigned unit = current; unit < wanted; ++unit)
        texEnv[unit].updateTextureFlags();
    state = (state & ~(7u << 4)) | (wanted << 4);
}

void SFixedGLShaderFragmentState::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    // Inactive units are written too, so their settings survive a save and load.
    for (unsigned unit = 0; unit < UnitCount; ++unit)
        texEnv[unit].serializeAttributes(out, static_cast<int>(unit));
    out->addBool("AlphaTestEnable", getAlphaTestEnable(), true);
    out->addEnum("AlphaFunc", getAlphaFunc(), getStrings<E_COMPARE_FUNC>(), true);
    out->addInt("ActiveUnitCount", static_cast<int>(getActiveUnitCount()), true);
    for (unsigned plane = 0; plane < 6; ++plane)
    {
        char name[24];
        std::snprintf(name, sizeof(name), "ClipPlaneEnable%u", plane);
        out->addBool(name, getClipPlaneEnable(plane), true);
    }
}

void SFixedGLShaderFragmentState::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    for (unsigned unit = 0; unit < UnitCount; ++unit)
        texEnv[unit].deserializeAttributes(in, static_cast<int>(unit));
    setAlphaTestEnable(in->getBool("AlphaTestEnable"));
    // An absent or unknown name gives −1, stored as 7; the previous comparison is not kept.
    setAlphaFunc(static_cast<unsigned>(in->getEnum("AlphaFunc", getStrings<E_COMPARE_FUNC>())));
    // The low 8 bits are taken before the limit applies: 9 ends as 7, while 258 ends as 2.
    setActiveUnitCount(static_cast<std::uint8_t>(in->getInt("ActiveUnitCount") & 0xFF));
    for (unsigned plane = 0; plane < 6; ++plane)
    {
        char name[24];
        std::snprintf(name, sizeof(name), "ClipPlaneEnable%u", plane);
        setClipPlaneEnable(plane, in->getBool(name));
    }
}

} // namespace video
} // namespace korin
