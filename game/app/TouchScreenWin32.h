#pragma once
// A desktop variant of the touch tracker that is also an engine event receiver. The
// application does not create it; it absorbs no event and nothing adds to its cursor
// displacement.

#include "engine/core/IEventReceiver.h"
#include "game/app/TouchScreenBase.h"

class TouchScreenWin32 : public TouchScreenBase, public korin::IEventReceiver
{
public:
    TouchScreenWin32();
    ~TouchScreenWin32() override;

    // The accumulated displacement, truncated; `reset` sets it back to 0.
    int GetCursorDisplacementX(bool reset) override;
    int GetCursorDisplacementY(bool reset) override;
    bool onEvent(const korin::SEvent& event) override;

private:
    float m_cursorDisplacementX;
    float m_cursorDisplacementY;
};
