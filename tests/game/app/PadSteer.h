#pragma once
// Steers the view of a game run in this process by drags on the sample's camera pad, as a player
// turns: a finger held on the pad moves each frame by the pixels that turn about half the turn
// still wanted, counting what the touch tracker has not yet brought of earlier moves (it smooths
// a move over 75 ms), so that the view settles without swinging. Near the screen's edge the
// finger lifts and goes down again at the pad's middle.

#include <algorithm>
#include <cmath>

#include "game/app/Application.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/objects/Weapon.h"
#include "platform/screen.h"
#include "platform/testing.h"
#include "tools/writers/SampleLevelWriter.h"

namespace tarn {
namespace test {

// The turn a pixel of drag on the pad gives at the sample's middle camera speed, less the held
// weapon's aim slowdown.
inline float PadTurnPerPixel(const Weapon* weapon)
{
    return sample::CameraPadTurnX * (1.f - (weapon ? weapon->GetAimSlowdown() : 0.f));
}

class PadSteer
{
public:
    explicit PadSteer(int touchId) : m_id(touchId) {}

    // Puts the finger down at (x, y) on the pad.
    void Press(int x, int y)
    {
        platform::testing::postTouch(SCREEN_EVENT_TOUCH, m_id, x, y);
        m_x = x;
        m_y = y;
        m_down = true;
    }

    // Turns toward `turn` radians more, positive the way a drag to the right turns, with
    // `turnPerPixel` radians a pixel of drag.
    void Step(float turn, float turnPerPixel)
    {
        if (!m_down)
        {
            Press(sample::CameraPadX, kSteerY);
            return;
        }
        if (!(turnPerPixel > 0.f))
            return;
        const TouchScreenIPhone* touch = Application::s_instance ? Application::s_instance->GetTouchScreen() : nullptr;
        const korin::core::vector2d<float>* at = touch ? touch->getTouchPoint(m_id) : nullptr;
        const float pending = at ? (static_cast<float>(m_x) - at->X) * turnPerPixel : 0.f;
        const int dx = std::clamp(static_cast<int>(std::lround(0.5f * (turn - pending) / turnPerPixel)), -kMostPerFrame,
                                  kMostPerFrame);
        if (dx == 0)
            return;
        if (m_x + dx < kLeftmost || m_x + dx > kRightmost)
        {
            Release();
            return;
        }
        m_x += dx;
        platform::testing::postTouch(SCREEN_EVENT_MOVE, m_id, m_x, m_y);
    }

    void Release()
    {
        if (m_down)
            platform::testing::postTouch(SCREEN_EVENT_RELEASE, m_id, m_x, m_y);
        m_down = false;
    }

    bool Down() const { return m_down; }

private:
    static constexpr int kMostPerFrame = 25;
    static constexpr int kLeftmost = sample::CameraPadX - sample::CameraPadZone;
    static constexpr int kRightmost = 1010;
    // Drags run below the sights button, whose zone reaches down into the pad's.
    static constexpr int kSteerY = sample::CameraPadY + 50;

    int m_id;
    int m_x = sample::CameraPadX;
    int m_y = kSteerY;
    bool m_down = false;
};

} // namespace test
} // namespace tarn
