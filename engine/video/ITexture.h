#pragma once
// A texture of the video driver, known to the texture manager by its name and 16-bit id.
// Only what attribute sets read of a texture is here yet; the texture subsystem adds the
// image data, formats and driver objects.

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"

namespace korin {
namespace video {

class ITexture : public IReferenceCounted
{
public:
    // The key under which the texture manager knows the texture.
    const char* getName() const { return Name.c_str(); }
    // The texture's id in the texture manager; 0xFFFF while it has none.
    unsigned short getID() const { return ID; }

protected:
    // Textures are held through intrusive pointers: the first one makes the count 1.
    explicit ITexture(const char* name, unsigned short id = 0xFFFF) : IReferenceCounted(0), Name(name ? name : ""), ID(id)
    {
    }

    core::stringc Name;
    unsigned short ID;
};

} // namespace video
} // namespace korin
