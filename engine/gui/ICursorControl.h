#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"

namespace korin {
namespace gui {

// The pointer position of a device. The platform device creates one (count 1) and the
// device drops it at destruction; the scene manager hands it to its camera animators.
class ICursorControl : public IReferenceCounted
{
public:
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // Fractions of the window (0 to 1 across it).
    virtual void setPosition(const core::position2d<float>& position) = 0;
    virtual void setPosition(float x, float y) = 0;
    // Pixels.
    virtual void setPosition(const core::position2d<int>& position) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual core::position2d<int> getPosition() = 0;
    // The position as fractions of the window, or of the reference rectangle when one is set.
    virtual core::position2d<float> getRelativePosition() = 0;
    // Null switches the reference rectangle off.
    virtual void setReferenceRect(core::rect<int>* rect = nullptr) = 0;
};

} // namespace gui
} // namespace korin
