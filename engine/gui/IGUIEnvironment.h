#pragma once

#include "engine/core/IReferenceCounted.h"

namespace korin {

class IEventReceiver;
struct SEvent;

namespace gui {

// The engine's GUI. The engine factory makes none, so a device never has one; the device
// still hands it its receiver and its events in their turn when one exists.
class IGUIEnvironment : public IReferenceCounted
{
public:
    virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
    // True when the event was absorbed.
    virtual bool postEventFromUser(const SEvent& event) = 0;
};

} // namespace gui
} // namespace korin
