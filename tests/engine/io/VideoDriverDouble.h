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
    explicit NamedTexture(const char* name, unsigned short id = 0)
        : korin::video::ITexture(name, nullptr, korin::video::STextureDesc())
    {
        ID = id;
    }

protected:
    // A name only: nothing reaches a driver.
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    bool loadImpl() override { return false; }
    void* mapImpl(std::uint8_t, korin::video::E_TEXTURE_CUBE_MAP_FACE, std::uint8_t) override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    void generateMipmapsImpl() override {}
};

} // namespace test
} // namespace tarn
