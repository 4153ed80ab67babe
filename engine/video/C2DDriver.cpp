/*
 * Draws 2D lines, rectangles, polygon outlines and images by choosing one of three cached
 * materials, making it current on the video driver and handing the geometry over. The image forms
 * narrow down to one another: the glyph row and the whole-texture form call the positioned form,
 * which works out a destination and calls the rectangle form, and that one selects the material
 * and draws. The materials are made on first need, and a texture stays set on its material until
 * another replaces it or the textures are freed. Lines, polygons and the raw rectangle form select
 * nothing, so they depend on whatever material was made current before. The static forms check for
 * null and forward, most of them through the device's 2D driver.
 */
#include "engine/video/C2DDriver.h"

#include <cmath>
#include <cstdlib>

#include "engine/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

// All four channels at full; the colour used when a caller gives none.
const SColor OpaqueWhite(0xFFFFFFFFu);

// Keeps the corner order, so a source rectangle with swapped corners stays swapped. Coordinates up
// to 2^24 in magnitude convert exactly.
core::rect<float> toFloat(const core::rect<std::int32_t>& r)
{
    return core::rect<float>(static_cast<float>(r.UpperLeftCorner.X), static_cast<float>(r.UpperLeftCorner.Y),
                             static_cast<float>(r.LowerRightCorner.X), static_cast<float>(r.LowerRightCorner.Y));
}

// The first texture parameter of the material's renderer; none without a material.
std::uint16_t textureParameterOf(const boost::intrusive_ptr<CMaterial>& material)
{
    // Either failure gives NoParameter, which setTexture takes to mean that there is nothing to
    // set.
    if (!material || !material->getMaterialRenderer())
        return CMaterialRenderer::NoParameter;
    return material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
}

} // namespace

// Makes no material here: that waits for init, which get2DMaterial calls when needed. A null
// driver is accepted, and the methods that use it test for it.
C2DDriver::C2DDriver(IVideoDriver* driver)
    : Driver(driver), AlphaTextureParameter(CMaterialRenderer::NoParameter),
      PlainTextureParameter(CMaterialRenderer::NoParameter), Initialized(false)
{
}

// The materials let go of their textures and renderers with them.
C2DDriver::~C2DDriver() {}

void C2DDriver::init()
{
    if (Initialized)
        return;
    // Without a driver or manager this returns with Initialized still false, so the next
    // get2DMaterial comes back here.
    CMaterialRendererManager* manager = Driver ? Driver->getMaterialRendererManager() : nullptr;
    if (!manager)
        return;

    // A repeated attempt makes all three again, replacing any that an earlier attempt had managed
    // to make.
    UntexturedMaterial = manager->createMaterialInstance(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    AlphaMaterial = manager->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH);
    // The parameter number belongs to this material's renderer, so it is looked up again whenever
    // the material is remade. Keeping it saves a lookup on each draw.
    AlphaTextureParameter = textureParameterOf(AlphaMaterial);
    PlainMaterial = manager->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
    PlainTextureParameter = textureParameterOf(PlainMaterial);
    // Until all three exist the next need tries again; meanwhile 2D draws go without a material.
    Initialized = UntexturedMaterial && AlphaMaterial && PlainMaterial;
}

void C2DDriver::setTexture(CMaterial* material, std::uint16_t parameter, const boost::intrusive_ptr<ITexture>& texture)
{
    // Both tests matter while init has not fully succeeded: the material may be null, or may exist
    // without a texture parameter. A null texture is passed on, which is how freeTextures clears
    // the slot.
    if (material && parameter != CMaterialRenderer::NoParameter)
        material->setParameter(parameter, 0, texture);
}

boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha)
{
    // Costs one test per call once the materials exist.
    if (!Initialized)
        init();
    // useAlpha has no effect without a texture.
    if (!texture)
        return UntexturedMaterial;
    if (useAlpha)
    {
        // The same material object is handed out each time, so a later call with another texture
        // and the same useAlpha changes the texture for everyone still holding it.
        setTexture(AlphaMaterial.get(), AlphaTextureParameter, texture);
        return AlphaMaterial;
    }
    setTexture(PlainMaterial.get(), PlainTextureParameter, texture);
    return PlainMaterial;
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha)
{
    boost::intrusive_ptr<CMaterial> material = get2DMaterial(texture, useAlpha);
    // The material may be null here when init could not make it; the technique is then not asked
    // for, and the null material is still passed to the driver.
    if (Driver)
        Driver->setMaterial(material, material ? material->getTechnique() : std::uint8_t(0xFF), nullptr);
    return material;
}

void C2DDriver::freeTextures()
{
    // What is pending may still draw with these textures.
    if (Driver)
        Driver->flush();
    const boost::intrusive_ptr<ITexture> none;
    // Only the texture slots are emptied. The materials and their parameter numbers stay, so the
    // next get2DMaterial merely sets a texture again without another init.
    setTexture(AlphaMaterial.get(), AlphaTextureParameter, none);
    setTexture(PlainMaterial.get(), PlainTextureParameter, none);
}

void C2DDriver::draw2DLine(const core::position2d<std::int32_t>& start, const core::position2d<std::int32_t>& end,
                           SColor colour)
{
    if (Driver)
        Driver->draw2DLine(start, end, colour);
}

bool C2DDriver::draw2DRectangle(const core::rect<std::int32_t>& destination, const core::rect<float>& source,
                                const SColor* colours, const core::rect<std::int32_t>* clip)
{
    return Driver ? Driver->draw2DRectangle(destination, source, colours, clip) : false;
}

bool C2DDriver::draw2DRectangle(const core::rect<std::int32_t>& destination, SColor colour1, SColor colour2,
                                SColor colour3, SColor colour4, const core::rect<std::int32_t>* clip)
{
    // Must come before the draw, because the overload called below uses the current material. The
    // null texture selects the untextured one, which is also why an empty source rectangle will
    // do.
    set2DTexture(boost::intrusive_ptr<ITexture>(), false);
    // The driver takes the corners anticlockwise from the upper left.
    const SColor colours[4] = {colour1, colour2, colour4, colour3};
    return draw2DRectangle(destination, core::rect<float>(0.f, 0.f, 0.f, 0.f), colours, clip);
}

bool C2DDriver::draw2DRectangle(SColor colour, const core::rect<std::int32_t>& destination,
                                const core::rect<std::int32_t>* clip)
{
    return draw2DRectangle(destination, colour, colour, colour, colour, clip);
}

void C2DDriver::draw2DPolygon(const core::position2d<std::int32_t>& centre, float radius, SColor colour,
                              std::int32_t count)
{
    // Also keeps the division by count below from ever seeing zero.
    if (!Driver || count <= 0)
        return;
    core::position2d<std::int32_t> first;
    core::position2d<std::int32_t> previous;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // One full turn in radians is split into count equal steps. Sine goes to X and cosine to
        // Y, so corner 0 lies at +radius in Y. The casts cut towards zero: with centre (100, 100),
        // radius 10 and count 8, corner 0 is (100, 110) and corner 1, offset by 7.07 both ways, is
        // (107, 107).
        const float a = (static_cast<float>(i) / static_cast<float>(count)) * 6.2831855f;
        const core::position2d<std::int32_t> vertex(centre.X + static_cast<std::int32_t>(radius * std::sin(a)),
                                                    centre.Y + static_cast<std::int32_t>(radius * std::cos(a)));
        // The first corner has no predecessor, so it is only remembered for the closing edge.
        if (i == 0)
            first = vertex;
        else
            Driver->draw2DLine(vertex, previous, colour);
        previous = vertex;
    }
    // Joins the last corner to the first. The loop drew count - 1 edges, so this makes count in
    // all.
    Driver->draw2DLine(previous, first, colour);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<std::int32_t>& destination,
                            const core::rect<std::int32_t>& source, const core::rect<std::int32_t>* clip,
                            const SColor* colours, bool useAlpha)
{
    // Has to precede the rectangle, which draws with the current material. With a null texture
    // this selects the untextured material, and the rectangle is filled with the colours alone.
    set2DTexture(texture, useAlpha);
    const SColor white[4] = {OpaqueWhite, OpaqueWhite, OpaqueWhite, OpaqueWhite};
    // The source is passed on in texels; no division by the texture's size happens here.
    draw2DRectangle(destination, toFloat(source), colours ? colours : white, clip);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position,
                            const core::rect<std::int32_t>& source, const core::rect<std::int32_t>* clip, SColor colour,
                            bool useAlpha)
{
    // The subtraction is done in 64 bits so that far-apart corners cannot overflow. The absolute
    // value keeps the destination upright for a source with swapped corners: X from 64 to 32 gives
    // width 32, so at position 10 the destination runs from 10 to 42, while the source goes on
    // with its corners still swapped.
    const std::int64_t width = std::llabs(static_cast<std::int64_t>(source.LowerRightCorner.X) - source.UpperLeftCorner.X);
    const std::int64_t height = std::llabs(static_cast<std::int64_t>(source.LowerRightCorner.Y) - source.UpperLeftCorner.Y);
    const core::rect<std::int32_t> destination(position.X, position.Y, static_cast<std::int32_t>(position.X + width),
                                               static_cast<std::int32_t>(position.Y + height));
    const SColor colours[4] = {colour, colour, colour, colour};
    draw2DImage(texture, destination, source, clip, colours, useAlpha);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position,
                            const std::vector<core::rect<std::int32_t>>& sourceRects,
                            const std::vector<std::int32_t>& indices, std::int32_t kerningWidth,
                            const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha)
{
    core::position2d<std::int32_t> at = position;
    for (const std::int32_t k : indices)
    {
        // The sign is tested first, since a negative index cast to size_t would become a huge
        // number.
        if (k < 0 || static_cast<std::size_t>(k) >= sourceRects.size())
        {
            os::Printer::logf(ELL_ERROR, "draw2DImage: source rectangle %d of %zu does not exist", k, sourceRects.size());
            // A bad index takes no room in the row: the next image lands where this one would have
            // been.
            continue;
        }
        const core::rect<std::int32_t>& source = sourceRects[static_cast<std::size_t>(k)];
        draw2DImage(texture, at, source, clip, colour, useAlpha);
        // Only X moves, so the row stays on one line. From X 100 with widths 8 and 12 and a
        // kerning of 1, the images start at 100 and 109 and a third would start at 122. A negative
        // kerning pulls them together.
        at.X += source.LowerRightCorner.X - source.UpperLeftCorner.X + kerningWidth;
    }
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position)
{
    // A texture that is not there has no size to draw.
    if (!texture)
        return;
    const core::rect<std::int32_t> source(0, 0, static_cast<std::int32_t>(texture->getWidth()),
                                          static_cast<std::int32_t>(texture->getHeight()));
    // Null clip, and useAlpha false, which picks the plain textured material.
    draw2DImage(texture, position, source, nullptr, OpaqueWhite, false);
}

// ---- Static forms ------------------------------------------------------------------------------

C2DDriver* C2DDriver::of(IVideoDriver* driver)
{
    // Looked up afresh on each call and not kept, so the static forms hold no state of their own.
    IDevice* device = driver ? driver->getDevice() : nullptr;
    return device ? device->get2DDriver() : nullptr;
}

boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    C2DDriver* driver2D = of(driver);
    return driver2D ? driver2D->get2DMaterial(texture, useAlpha) : boost::intrusive_ptr<CMaterial>();
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha)
{
    C2DDriver* driver2D = of(driver);
    return driver2D ? driver2D->set2DTexture(texture, useAlpha) : boost::intrusive_ptr<CMaterial>();
}

void C2DDriver::freeTextures(IVideoDriver* driver)
{
    if (C2DDriver* driver2D = of(driver))
        driver2D->freeTextures();
}

void C2DDriver::draw2DLine(IVideoDriver* driver, const core::position2d<std::int32_t>& start,
                           const core::position2d<std::int32_t>& end, SColor colour)
{
    // Needs no material choice, so it works even when the device has no 2D driver.
    if (driver)
        driver->draw2DLine(start, end, colour);
}

bool C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<std::int32_t>& destination,
                                const core::rect<float>& source, const SColor* colours,
                                const core::rect<std::int32_t>* clip)
{
    return driver ? driver->draw2DRectangle(destination, source, colours, clip) : false;
}

bool C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<std::int32_t>& destination, SColor colour1,
                                SColor colour2, SColor colour3, SColor colour4, const core::rect<std::int32_t>* clip)
{
    // Unlike the form above, this one needs the untextured material, which the 2D driver holds.
    C2DDriver* driver2D = of(driver);
    return driver2D ? driver2D->draw2DRectangle(destination, colour1, colour2, colour3, colour4, clip) : false;
}

bool C2DDriver::draw2DRectangle(IVideoDriver* driver, SColor colour, const core::rect<std::int32_t>& destination,
                                const core::rect<std::int32_t>* clip)
{
    C2DDriver* driver2D = of(driver);
    return driver2D ? driver2D->draw2DRectangle(colour, destination, clip) : false;
}

void C2DDriver::draw2DPolygon(IVideoDriver* driver, const core::position2d<std::int32_t>& centre, float radius,
                              SColor colour, std::int32_t count)
{
    // Selects no material either; the caller sets one first, for instance with set2DTexture.
    if (C2DDriver* driver2D = of(driver))
        driver2D->draw2DPolygon(centre, radius, colour, count);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::rect<std::int32_t>& destination, const core::rect<std::int32_t>& source,
                            const core::rect<std::int32_t>* clip, const SColor* colours, bool useAlpha)
{
    if (C2DDriver* driver2D = of(driver))
        driver2D->draw2DImage(texture, destination, source, clip, colours, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position, const core::rect<std::int32_t>& source,
                            const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha)
{
    if (C2DDriver* driver2D = of(driver))
        driver2D->draw2DImage(texture, position, source, clip, colour, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position,
                            const std::vector<core::rect<std::int32_t>>& sourceRects,
                            const std::vector<std::int32_t>& indices, std::int32_t kerningWidth,
                            const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha)
{
    if (C2DDriver* driver2D = of(driver))
        driver2D->draw2DImage(texture, position, sourceRects, indices, kerningWidth, clip, colour, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position)
{
    if (C2DDriver* driver2D = of(driver))
        driver2D->draw2DImage(texture, position);
}

} // namespace video
} // namespace korin
