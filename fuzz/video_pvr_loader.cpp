// The PVR loader over a hostile file, tagged or not: recognition, the image, and the texture
// path (header, then data into a texture made from it).

#include <cstddef>
#include <cstdint>

#include "engine/video/CImageLoaderPVR.h"
#include "fuzz/video_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korin::video::IImageLoader* loader = korin::video::createImageLoaderPVR();
    fuzz::runImageLoader(loader, data, size, "fuzz.pvr");
    loader->drop();
    return 0;
}
