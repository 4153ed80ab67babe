#pragma once
// A null-driver double whose test chooses the viewport: the screen framebuffer becomes one the
// size the viewport reaches to, holding that viewport, so the driver answers it as it answers
// any viewport and the viewport stamp moves with it.

#include <algorithm>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/video/CNullDriver.h"

namespace tarn {
namespace test {

template <class TDriver>
class ScreenViewportDriver : public TDriver
{
public:
    using TDriver::TDriver;

    void setScreenViewport(const korin::core::rect<std::int32_t>& viewport)
    {
        const korin::core::dimension2d<std::int32_t> size(std::max(viewport.LowerRightCorner.X, 0),
                                                          std::max(viewport.LowerRightCorner.Y, 0));
        boost::intrusive_ptr<korin::video::IRenderTarget> screen(new korin::video::CNullDriver::CFramebuffer(this, size));
        if (this->RenderTargets.empty())
            this->RenderTargets.push_back(screen);
        else
            this->RenderTargets[0] = screen;
        screen->setViewport(viewport);
    }
};

} // namespace test
} // namespace tarn
