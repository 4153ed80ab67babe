#pragma once
// The touch-screen tracker. Pointer events are queued as they arrive and applied at the
// start of the next frame, so the game sees a stable set of finger points during a frame, a
// quick tap stays visible for at least one frame and finger movement is smoothed. Positions
// are in the application's screen coordinates.

#include <cstdint>
#include <map>

#include "engine/core/vector2d.h"

class TouchScreenBase
{
public:
    enum
    {
        k_eventQueueSize = 256,
        // A lifted finger stays visible this long.
        k_lingerMs = 300,
        // A move is spread over this time.
        k_smoothingMs = 75
    };

    struct _TouchEvent
    {
        enum Kind : std::int32_t
        {
            BEGAN = 0,
            ENDED = 1,
            MOVED = 2,
            CANCELLED = 3
        };

        std::int32_t kind;
        long id;
        // Device coordinates.
        float x;
        float y;
    };

    struct _TouchPointInfo
    {
        long id;
        korin::core::vector2d<float> position;
        // The position at the start of the current frame.
        korin::core::vector2d<float> previousPosition;
        // Frame time (ms) of the last event that touched the point.
        std::int32_t lastChange;
        bool active;
        // No other point was tracked when this one began.
        bool first;
        // Milliseconds of smoothing still to run towards `target`.
        std::int32_t remaining;
        korin::core::vector2d<float> target;
    };

    typedef std::map<long, _TouchPointInfo> TouchPointMap;

    TouchScreenBase();
    virtual ~TouchScreenBase();

    TouchScreenBase(const TouchScreenBase&) = delete;
    TouchScreenBase& operator=(const TouchScreenBase&) = delete;

    virtual int GetCursorDisplacementX(bool reset);
    virtual int GetCursorDisplacementY(bool reset);
    // The tracked points in identifier order, lifted ones that still linger included.
    virtual TouchPointMap::const_iterator GetTouchListBegin() const;
    virtual TouchPointMap::const_iterator GetTouchListEnd() const;
    // Queue one event each; a full queue drops it.
    virtual void touchBegan(const korin::core::vector2d<float>& position, long id);
    virtual void touchMoved(const korin::core::vector2d<float>& position, long id);
    virtual void touchEnded(const korin::core::vector2d<float>& position, long id);
    virtual void touchCancelled(const korin::core::vector2d<float>& position, long id);
    // The current position of a finger that is down; null otherwise.
    virtual const korin::core::vector2d<float>* getTouchPoint(long id) const;
    // The whole record while the point is tracked (lingering after release included).
    virtual const _TouchPointInfo* getTouchPointInfo(long id) const;
    // Current minus previous position for a finger that is down; (0, 0) otherwise.
    virtual korin::core::vector2d<float> getTouchDisplacement(long id) const;

    // One frame: `time` is the engine clock's real time in milliseconds.
    void update(int time);
    void ProcessTouchEvent(const _TouchEvent& event);

    // False when the queue is full (the event is dropped).
    bool TouchEventListAddAtBack(const _TouchEvent& event);
    // The front event; the queue must not be empty.
    const _TouchEvent& TouchEventListGetFront() const;
    _TouchEvent TouchEventListRemoveFromFront();
    int TouchEventListCount() const { return m_eventCount; }

    // Forgets every queued event and every tracked point.
    void Reset();
    // Forgets every tracked point; the queue stays.
    void clear();
    void ClearKeyPresses() {}

protected:
    // Diagnostics hook; prints nothing.
    void _trace(const char*) {}

private:
    void queue(std::int32_t kind, const korin::core::vector2d<float>& position, long id);
    // Device coordinates to the application's screen coordinates.
    static korin::core::vector2d<float> toScreen(float x, float y);

    TouchPointMap m_points;
    _TouchEvent m_events[k_eventQueueSize];
    int m_eventHead;
    int m_eventCount;
    std::int32_t m_frameTime;
    std::int32_t m_elapsed;
};
