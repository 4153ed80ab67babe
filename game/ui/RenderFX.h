#pragma once
// The SWF player of a menu file as the front end uses it. Movies are not played yet.

class RenderFX
{
public:
    virtual ~RenderFX();

    virtual void ForceTexturesToVRAM();
    virtual void ClearFonts();
    virtual void ClearGlyphTextureCaches();
};
