#include "game/ui/RenderFX.h"

RenderFX::~RenderFX() {}

void RenderFX::ForceTexturesToVRAM() {}

void RenderFX::ClearFonts() {}

void RenderFX::ClearGlyphTextureCaches() {}
