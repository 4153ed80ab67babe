/*
 * Turns finger events into a table of touch points, looked up by finger id. The touch calls just
 * put events with device positions into a ring; update applies them later, converting to screen
 * positions at that moment. Each update first ages the points, then applies events, then glides
 * moved points towards their targets, and this order gives the displacement of the frame. A lifted
 * finger stays in the table as an inactive point for a while before update erases it.
 */
#include "game/app/TouchScreenBase.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"

using korin::core::vector2d;

namespace {

// Differences of frame times wrap like the 32-bit clock they come from.
std::int32_t timeSince(std::int32_t later, std::int32_t earlier)
{
    // Subtracting as unsigned avoids signed overflow when the clock wraps: from 2147483640 to
    // −2147483640 the result is 16, not a huge negative number.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

} // namespace

TouchScreenBase::TouchScreenBase() : m_events(), m_eventHead(0), m_eventCount(0), m_frameTime(0), m_elapsed(0) {}

TouchScreenBase::~TouchScreenBase() { clear(); }

int TouchScreenBase::GetCursorDisplacementX(bool) { return 0; }

int TouchScreenBase::GetCursorDisplacementY(bool) { return 0; }

// The list includes lifted fingers that still linger, so callers must look at the active flag.
TouchScreenBase::TouchPointMap::const_iterator TouchScreenBase::GetTouchListBegin() const { return m_points.begin(); }

TouchScreenBase::TouchPointMap::const_iterator TouchScreenBase::GetTouchListEnd() const { return m_points.end(); }

void TouchScreenBase::touchBegan(const vector2d<float>& position, long id)
{
    _trace("Finger pressure detected");
    queue(_TouchEvent::BEGAN, position, id);
}

void TouchScreenBase::touchMoved(const vector2d<float>& position, long id)
{
    _trace("Finger movement detected");
    queue(_TouchEvent::MOVED, position, id);
}

void TouchScreenBase::touchEnded(const vector2d<float>& position, long id)
{
    _trace("Finger removal detected");
    queue(_TouchEvent::ENDED, position, id);
}

void TouchScreenBase::touchCancelled(const vector2d<float>& position, long id)
{
    _trace("INTERRUPTED");
    queue(_TouchEvent::CANCELLED, position, id);
}

void TouchScreenBase::queue(std::int32_t kind, const vector2d<float>& position, long id)
{
    _TouchEvent event;
    event.kind = kind;
    event.id = id;
    event.x = position.X;
    event.y = position.Y;
    TouchEventListAddAtBack(event);
}

// The pointer leads into the map and stays valid until update erases the point or Reset clears the
// table.
const vector2d<float>* TouchScreenBase::getTouchPoint(long id) const
{
    const TouchPointMap::const_iterator it = m_points.find(id);
    if (it == m_points.end() || !it->second.active)
        return nullptr;
    return &it->second.position;
}

const TouchScreenBase::_TouchPointInfo* TouchScreenBase::getTouchPointInfo(long id) const
{
    const TouchPointMap::const_iterator it = m_points.find(id);
    return it == m_points.end() ? nullptr : &it->second;
}

vector2d<float> TouchScreenBase::getTouchDisplacement(long id) const
{
    const TouchPointMap::const_iterator it = m_points.find(id);
    if (it == m_points.end() || !it->second.active)
        return vector2d<float>(0.0f, 0.0f);
    return it->second.position - it->second.previousPosition;
}

bool TouchScreenBase::TouchEventListAddAtBack(const _TouchEvent& event)
{
    if (m_eventCount >= k_eventQueueSize)
        return false;
    // The ring wraps: with the head in the last slot and two events queued, the new one goes to
    // slot 1. A full ring refuses the new event and keeps the older ones.
    m_events[(m_eventHead + m_eventCount) % k_eventQueueSize] = event;
    ++m_eventCount;
    return true;
}

const TouchScreenBase::_TouchEvent& TouchScreenBase::TouchEventListGetFront() const { return m_events[m_eventHead]; }

TouchScreenBase::_TouchEvent TouchScreenBase::TouchEventListRemoveFromFront()
{
    const _TouchEvent front = m_events[m_eventHead];
    // On an empty queue the stale slot is returned and the indexes stay as they are, so callers
    // test the count first.
    if (m_eventCount > 0)
    {
        m_eventHead = (m_eventHead + 1) % k_eventQueueSize;
        --m_eventCount;
    }
    return front;
}

void TouchScreenBase::Reset()
{
    m_eventHead = 0;
    m_eventCount = 0;
    clear();
}

void TouchScreenBase::clear() { m_points.clear(); }

void TouchScreenBase::update(int time)
{
    m_elapsed = timeSince(time, m_frameTime);
    m_frameTime = time;

    // Positions are saved before events and gliding change them, so getTouchDisplacement gives the
    // movement of this update. Erasing returns the next iterator, hence no increment in the loop
    // header.
    for (TouchPointMap::iterator it = m_points.begin(); it != m_points.end();)
    {
        _TouchPointInfo& point = it->second;
        point.previousPosition = point.position;
        if (!point.active && timeSince(time, point.lastChange) > k_lingerMs)
            it = m_points.erase(it);
        else
            ++it;
    }

    // Within one frame a finger that went down is never also seen going up, and the reverse:
    // the first press (or release) applied decides which kind waits for the next frame.
    if (m_eventCount > 0)
    {
        // For BEGAN, MOVED, ENDED in the queue, BEGAN sets the stop kind to ENDED, MOVED is
        // applied, and ENDED stays queued for the next update. Moves and cancellations never set a
        // stop kind.
        std::int32_t stopKind = -1;
        do
        {
            if (stopKind != -1 && TouchEventListGetFront().kind == stopKind)
                break;
            const _TouchEvent event = TouchEventListRemoveFromFront();
            ProcessTouchEvent(event);
            if (stopKind == -1)
            {
                if (event.kind == _TouchEvent::BEGAN)
                    stopKind = _TouchEvent::ENDED;
                else if (event.kind == _TouchEvent::ENDED)
                    stopKind = _TouchEvent::BEGAN;
            }
        } while (m_eventCount > 0);
    }

    for (TouchPointMap::iterator it = m_points.begin(); it != m_points.end(); ++it)
    {
        _TouchPointInfo& point = it->second;
        if (!point.active || point.remaining <= 0)
            continue;
        // A frame longer than the time left jumps to the target, as the fraction would pass 1 and
        // overshoot. Otherwise, with 60 ms left, 20 ms frames and a way from 0 to 90, the
        // fractions 1/3, 1/2 and 1 give 30, 60 and 90: an even speed.
        if (point.remaining < m_elapsed)
        {
            point.position = point.target;
            point.remaining = 0;
        }
        else
        {
            const float fraction = static_cast<float>(m_elapsed) / static_cast<float>(point.remaining);
            point.position.X += fraction * (point.target.X - point.position.X);
            point.position.Y += fraction * (point.target.Y - point.position.Y);
            point.remaining -= m_elapsed;
        }
    }
}

vector2d<float> TouchScreenBase::toScreen(float x, float y)
{
    const Application* app = Application::s_instance;
    korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
    if (!driver)
        return vector2d<float>(x, y);

    driver->device2ScreenPos(x, y);

    bool scale = !app->IsNativeResolution();
    if (!scale && MenuManager::s_instance && MenuManager::s_instance->GetMenuStackCount() > 0)
        scale = true;
    if (!scale && Gameplay::s_instance && Gameplay::s_instance->GetHud() && Gameplay::s_instance->GetHud()->IsHidden())
        scale = true;
    if (scale)
    {
        const korin::core::rect<std::int32_t> viewport = driver->getCurrentViewport();
        const std::int64_t width = static_cast<std::int64_t>(viewport.LowerRightCorner.X) - viewport.UpperLeftCorner.X;
        const std::int64_t height = static_cast<std::int64_t>(viewport.LowerRightCorner.Y) - viewport.UpperLeftCorner.Y;
        // An empty viewport (a driver with no render target) has nothing to scale from.
        if (width > 0 && height > 0)
        {
            // With a screen width of 480 and a viewport 960 wide, x = 600 becomes 300.
            x = x * static_cast<float>(app->GetScreenWidth()) / static_cast<float>(width);
            y = y * static_cast<float>(app->GetScreenHeight()) / static_cast<float>(height);
        }
    }
    return vector2d<float>(x, y);
}

void TouchScreenBase::ProcessTouchEvent(const _TouchEvent& event)
{
    const vector2d<float> p = toScreen(event.x, event.y);
    const std::int32_t now = m_frameTime;

    if (event.kind == _TouchEvent::BEGAN)
    {
        // Read before operator[] inserts the new point, after which the map is never empty.
        // Lingering lifted fingers count as well, so a press beside one is not the first.
        const bool first = m_points.empty();
        _TouchPointInfo& point = m_points[event.id];
        point.id = event.id;
        point.position = p;
        point.previousPosition = p;
        point.active = true;
        // The id may reuse a lingering point whose glide was cut short; zero ends that glide and
        // keeps its old target from being read.
        point.remaining = 0;
        point.lastChange = now;
        point.first = first;
        return;
    }

    const TouchPointMap::iterator it = m_points.find(event.id);
    if (it == m_points.end())
        return;
    _TouchPointInfo& point = it->second;

    switch (event.kind)
    {
    case _TouchEvent::ENDED:
        point.previousPosition = point.position;
        point.position = p;
        point.active = false;
        point.lastChange = now;
        break;
    case _TouchEvent::MOVED:
        // A repeated position just refreshes the time. Restarting the smoothing would delay the
        // arrival with each repeat.
        if ((point.remaining <= 0 && point.position == p) || (point.remaining > 0 && point.target == p))
        {
            point.lastChange = now;
        }
        else
        {
            point.target = p;
            point.remaining = k_smoothingMs;
            point.lastChange = now;
        }
        break;
    case _TouchEvent::CANCELLED:
        point.previousPosition = point.position;
        // The event's own position is ignored; the point is put at negative coordinates, away from
        // where the finger was.
        point.position = vector2d<float>(-100.0f, -100.0f);
        point.active = false;
        point.lastChange = now;
        break;
    default:
        break;
    }
}
