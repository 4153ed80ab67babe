#pragma once
// The engine's 2D drawing layer over a video driver: lines, filled and gradient rectangles,
// outlines of regular polygons and images (a whole texture, a part of one, or a row of parts
// such as a string of glyphs). What it adds is the choice of material: it keeps three
// built-in materials, one untextured and two textured (blended by the vertex colour alone, or
// by the texture's alpha as well), points the textured ones at the texture to draw, sets the
// material on the video driver and lets the video driver draw the rectangle.
//
// The device makes one 2D driver over its video driver and keeps it. Every operation also
// exists as a static form taking the video driver, which reaches the device's 2D driver; the
// game and the sky box draw through those.
//
// The device drops the 2D driver before the video driver, so it keeps the driver without a
// reference of its own.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {

class CMaterial;
class ITexture;
class IVideoDriver;

class C2DDriver : public IReferenceCounted
{
public:
    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;

    C2DDriver(const C2DDriver&) = delete;
    C2DDriver& operator=(const C2DDriver&) = delete;

    IVideoDriver* getVideoDriver() const { return Driver; }

    // Makes the three materials and finds their texture parameters; once all three exist,
    // later calls do nothing. While one cannot be made (no renderer manager, no built-in
    // effect), it stays null, the 2D driver draws without it, and the next need tries again.
    void init();
    bool isInitialized() const { return Initialized; }

    // The untextured material for a null texture; otherwise the textured material (with the
    // texture's alpha when useAlpha is set) with its texture set to texture.
    boost::intrusive_ptr<CMaterial> get2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    // get2DMaterial, made current on the video driver with its own technique.
    boost::intrusive_ptr<CMaterial> set2DTexture(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    // Lets go of the textures the textured materials hold, after drawing what is pending.
    void freeTextures();

    // With the current material.
    void draw2DLine(const core::position2d<std::int32_t>& start, const core::position2d<std::int32_t>& end,
                    SColor colour);
    // The video driver's rectangle with the current material. Colours: upper-left, lower-left,
    // lower-right, upper-right.
    bool draw2DRectangle(const core::rect<std::int32_t>& destination, const core::rect<float>& source,
                         const SColor* colours, const core::rect<std::int32_t>* clip = nullptr);
    // Untextured gradient; the third colour goes to the upper-right corner and the fourth to
    // the lower-right one.
    bool draw2DRectangle(const core::rect<std::int32_t>& destination, SColor colour1, SColor colour2, SColor colour3,
                         SColor colour4, const core::rect<std::int32_t>* clip = nullptr);
    // Untextured, of one colour.
    bool draw2DRectangle(SColor colour, const core::rect<std::int32_t>& destination,
                         const core::rect<std::int32_t>* clip = nullptr);
    // Outline of a regular polygon of `count` corners, the first straight below the centre,
    // drawn with the current material.
    void draw2DPolygon(const core::position2d<std::int32_t>& centre, float radius, SColor colour, std::int32_t count);

    // The source rectangle of the image forms is in texels of the texture.
    // Into a destination rectangle; null colours draw opaque white.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<std::int32_t>& destination,
                     const core::rect<std::int32_t>& source, const core::rect<std::int32_t>* clip,
                     const SColor* colours, bool useAlpha);
    // At a position, in the source's size.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position,
                     const core::rect<std::int32_t>& source, const core::rect<std::int32_t>* clip, SColor colour,
                     bool useAlpha);
    // sourceRects[k] for each k of indices, one after another from position, each followed by
    // kerningWidth pixels.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position,
                     const std::vector<core::rect<std::int32_t>>& sourceRects, const std::vector<std::int32_t>& indices,
                     std::int32_t kerningWidth, const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha);
    // The whole texture at a position, opaque white, without its alpha.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<std::int32_t>& position);

    // ---- Static forms: through the 2D driver of the video driver's device ------------------
    // With no driver, no device or no 2D driver they draw nothing and answer null or false.

    static boost::intrusive_ptr<CMaterial> get2DMaterial(IVideoDriver* driver,
                                                         const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    static boost::intrusive_ptr<CMaterial> set2DTexture(IVideoDriver* driver,
                                                        const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    static void freeTextures(IVideoDriver* driver);
    // These two go straight to the video driver.
    static void draw2DLine(IVideoDriver* driver, const core::position2d<std::int32_t>& start,
                           const core::position2d<std::int32_t>& end, SColor colour);
    static bool draw2DRectangle(IVideoDriver* driver, const core::rect<std::int32_t>& destination,
                                const core::rect<float>& source, const SColor* colours,
                                const core::rect<std::int32_t>* clip = nullptr);
    static bool draw2DRectangle(IVideoDriver* driver, const core::rect<std::int32_t>& destination, SColor colour1,
                                SColor colour2, SColor colour3, SColor colour4,
                                const core::rect<std::int32_t>* clip = nullptr);
    static bool draw2DRectangle(IVideoDriver* driver, SColor colour, const core::rect<std::int32_t>& destination,
                                const core::rect<std::int32_t>* clip = nullptr);
    static void draw2DPolygon(IVideoDriver* driver, const core::position2d<std::int32_t>& centre, float radius,
                              SColor colour, std::int32_t count);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::rect<std::int32_t>& destination, const core::rect<std::int32_t>& source,
                            const core::rect<std::int32_t>* clip, const SColor* colours, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position, const core::rect<std::int32_t>& source,
                            const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position,
                            const std::vector<core::rect<std::int32_t>>& sourceRects,
                            const std::vector<std::int32_t>& indices, std::int32_t kerningWidth,
                            const core::rect<std::int32_t>* clip, SColor colour, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2d<std::int32_t>& position);

private:
    // The device's 2D driver of the video driver; null when there is none.
    static C2DDriver* of(IVideoDriver* driver);
    // Sets or clears the texture of a textured material.
    static void setTexture(CMaterial* material, std::uint16_t parameter, const boost::intrusive_ptr<ITexture>& texture);

    IVideoDriver* Driver;
    boost::intrusive_ptr<CMaterial> UntexturedMaterial;
    boost::intrusive_ptr<CMaterial> AlphaMaterial;
    std::uint16_t AlphaTextureParameter;
    boost::intrusive_ptr<CMaterial> PlainMaterial;
    std::uint16_t PlainTextureParameter;
    bool Initialized;
};

} // namespace video
} // namespace korin
