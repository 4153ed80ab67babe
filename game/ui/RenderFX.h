#pragma once
// The SWF player of a menu file as the front end uses it. Movies are not played yet; the
// player's process-wide set-up (its standard method tables and the render handler on the
// engine's video driver) is made and taken down here.

namespace korin {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace korin

class RenderFX
{
public:
    virtual ~RenderFX();

    // Once at start-up, before any movie: the standard method tables, and the render handler on
    // the driver installed as the player's (opened, antialiased). Nothing without a driver.
    static void Initialize(korin::video::IVideoDriver* driver);
    // At shutdown: the handler is uninstalled and destroyed, the tables cleared.
    static void Finalize();

    virtual void ForceTexturesToVRAM();
    virtual void ClearFonts();
    virtual void ClearGlyphTextureCaches();
};
