#pragma once
// The frame the running game has just presented, as the play tests look at it: its pixels read
// back from the video driver, top row first.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/IDevice.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"

namespace tarn {
namespace test {

struct Rgb
{
    int r = -1, g = -1, b = -1;
};

// The frame just presented, top row first.
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool read() const { return width > 0; }
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // The mean colour of the box from (x0, y0) to (x1, y1), its ends left out, and the spread
    // (standard deviation) of its pixels' brightness: 0 over a surface of one flat colour.
    struct Area
    {
        double r = 0, g = 0, b = 0, spread = 0;
    };
    Area area(int x0, int y0, int x1, int y1) const
    {
        Area out;
        double sum = 0, squares = 0;
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Rgb c = at(x, y);
                const double luma = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
                out.r += c.r, out.g += c.g, out.b += c.b;
                sum += luma, squares += luma * luma, ++count;
            }
        if (count == 0)
            return out;
        out.r /= count, out.g /= count, out.b /= count;
        const double mean = sum / count;
        out.spread = std::sqrt(std::max(0.0, squares / count - mean * mean));
        return out;
    }
    // Pixels of the box (centre, half sizes) that are near-white, as the digits' strokes are.
    int whiteIn(int cx, int cy, int hw, int hh) const
    {
        int count = 0;
        for (int y = cy - hh; y <= cy + hh; ++y)
            for (int x = cx - hw; x <= cx + hw; ++x)
            {
                const Rgb c = at(x, y);
                count += c.r > 215 && c.g > 215 && c.b > 215;
            }
        return count;
    }
};

inline Picture takePicture()
{
    Picture picture;
    korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    korin::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    const boost::intrusive_ptr<korin::video::CImage> frame = driver ? driver->createScreenShot() : nullptr;
    if (!frame || frame->getPixelFormat() != korin::video::EPF_R8G8B8 || !frame->getData())
        return picture;
    const korin::core::dimension2d<int> size = frame->getDimension();
    const auto* data = static_cast<const unsigned char*>(frame->getData());
    picture.width = size.Width;
    picture.height = size.Height;
    picture.rgb.resize(static_cast<std::size_t>(size.Width) * size.Height * 3);
    for (int y = 0; y < size.Height; ++y)
        std::copy(data + frame->getPitch() * y, data + frame->getPitch() * y + 3 * size.Width,
                  picture.rgb.begin() + static_cast<std::ptrdiff_t>(y) * size.Width * 3);
    return picture;
}

} // namespace test
} // namespace tarn
