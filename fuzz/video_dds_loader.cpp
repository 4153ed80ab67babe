// The DDS loader over a hostile file: recognition, the image of a compressed file, and the
// texture path (header, then data into a texture made from it).

#include <cstddef>
#include <cstdint>

#include "engine/video/CImageLoaderDDS.h"
#include "fuzz/video_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korin::video::IImageLoader* loader = korin::video::createImageLoaderDDS();
    fuzz::runImageLoader(loader, data, size, "fuzz.dds");
    loader->drop();
    return 0;
}
