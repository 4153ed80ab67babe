#pragma once

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace gui {

// The pointer position of a device. The platform device creates one (count 1) and the
// device drops it at destruction; the scene manager hands it to its camera animators.
class ICursorControl : public IReferenceCounted
{
};

} // namespace gui
} // namespace korin
