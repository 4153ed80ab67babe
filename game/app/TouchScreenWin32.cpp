/*
 * Keeps a displacement per axis, starting at zero, and declines every engine event.
 */
#include "game/app/TouchScreenWin32.h"

TouchScreenWin32::TouchScreenWin32() : m_cursorDisplacementX(0.0f), m_cursorDisplacementY(0.0f) {}

TouchScreenWin32::~TouchScreenWin32() {}

int TouchScreenWin32::GetCursorDisplacementX(bool reset)
{
    const int displacement = static_cast<int>(m_cursorDisplacementX);
    // Resetting also discards the fraction the cast cut off: 2.7 returns 2 and leaves 0, not 0.7.
    if (reset)
        m_cursorDisplacementX = 0.0f;
    return displacement;
}

int TouchScreenWin32::GetCursorDisplacementY(bool reset)
{
    const int displacement = static_cast<int>(m_cursorDisplacementY);
    if (reset)
        m_cursorDisplacementY = 0.0f;
    return displacement;
}

bool TouchScreenWin32::onEvent(const korin::SEvent&) { return false; }
