// Sprite banks: the input is taken as a bank (checked and, when big-endian, converted in
// place), taken a second time, then every animation frame, frame and module is queried and
// painted into the quad batcher over the null driver.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/video/CNullDriver.h"
#include "fuzz/io_fuzz_common.h"
#include "game/ui/ASprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::quietStdout(), true);
    (void)quiet;
    static korin::video::CNullDriver* driver = new korin::video::CNullDriver(nullptr);
    static ASprite::Renderer* renderer = new ASprite::Renderer(-1, driver);
    (void)renderer;
    if (size > (1u << 20))
        return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    ASprite sprite(bytes.data(), static_cast<int>(bytes.size()));
    ASprite again(sprite);
    sprite.SetHudScale(1.f, 1.f);
    sprite.SetClip(korin::core::rect<int>(0, 0, 8, 8));
    again.SetHudScale(0.5f, 2.f);
    ASprite::s_renderer->Begin();
    // Bounded so that a bank of many records stays quick.
    const int anims = sprite.GetNumberOfAnims() < 64 ? sprite.GetNumberOfAnims() : 64;
    for (int a = -1; a <= anims; ++a)
    {
        sprite.GetAnimDuration(a);
        const int count = sprite.GetNumberOfAFrames(a);
        for (int f = -1; f <= (count < 32 ? count : 32); ++f)
        {
            sprite.GetAFrame(a, f * 3);
            sprite.GetAFrameTime(a, f);
            rect r;
            sprite.GetAnimFrameBoundingRect(a, f, r);
            sprite.PaintAFrame(a, f, 10, 10, 0, f & 0x30, nullptr, nullptr);
            again.PaintAFrame(a, f, -5, 7, 0, 0, nullptr, nullptr);
        }
    }
    const int frames = sprite.GetNumberOfFrames() < 64 ? sprite.GetNumberOfFrames() : 64;
    for (int f = -1; f <= frames; ++f)
    {
        rect r;
        sprite.GetFrameRect(f, 0, r);
        sprite.GetFrameBoundingRect(f, r);
        int fmodule = 0;
        int colour = 0;
        sprite.GetPixelInfoInFrame(f, 1, 1, fmodule, colour);
        sprite.PaintFrame(f, 0, 0, 0, 0x10, nullptr, nullptr);
    }
    const int modules = sprite.GetNumberOfModules() < 64 ? sprite.GetNumberOfModules() : 64;
    for (int m = -1; m <= modules; ++m)
        sprite.PaintModule(m, 3, 3, 0, 0x20, nullptr, nullptr);
    sprite.GetFrameIdx("frame0");
    sprite.GetAnimIdx("anim0");
    ASprite::s_renderer->End();
    return 0;
}
