#pragma once
// The touch tracker the application creates: it turns the engine's pointer events into
// tracked finger points.

#include "engine/core/IEventReceiver.h"
#include "game/app/TouchScreenBase.h"

class TouchScreenIPhone : public TouchScreenBase
{
public:
    TouchScreenIPhone();
    ~TouchScreenIPhone() override;

    using TouchScreenBase::touchBegan;
    using TouchScreenBase::touchCancelled;
    using TouchScreenBase::touchEnded;
    using TouchScreenBase::touchMoved;

    // A pointer press, move or release is queued (true); anything else is not for the
    // tracker (false).
    bool onEvent(const korin::SEvent& event);

    // The platform's touch callbacks; timestamp and tap count are not used.
    void touchBegan(float x, float y, double timestamp, int tapCount, long id);
    void touchMoved(float x, float y, double timestamp, int tapCount, long id);
    void touchEnded(float x, float y, double timestamp, int tapCount, long id);
    void touchCancelled(float x, float y, double timestamp, int tapCount, long id);
};
