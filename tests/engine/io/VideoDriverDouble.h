#pragma once
// What attribute tests need of the video side: a driver to hand to texture and light
// attributes (the null driver, which only counts its holders here) and named stand-in
// textures known to no texture manager.

#include "engine/video/CNullDriver.h"
#include "engine/video/ITexture.h"

namespace tarn {
namespace test {

inline korin::video::IVideoDriver* createTestDriver() { return korin::video::createNullDriver(nullptr); }

class NamedTexture : public korin::video::ITexture
{
public:
    explicit NamedTexture(const char* name, unsigned short id = 0) : korin::video::ITexture(name, id) {}
};

} // namespace test
} // namespace tarn
