#pragma once
// Reports the named events of a file's animation that the timeline crossed, with how long ago
// each happened, to a callback; by default the callback logs a warning and the name.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace collada {

struct SAnimationEvents;

struct STriggeredEvent
{
    // Milliseconds by which the current time lies after the event's key time.
    std::int32_t TimeSinceEvent;
    // The event's name inside the file image.
    const char* Name;
};

typedef void (*EventsCallback)(const STriggeredEvent& event, void* userData);

// Logs "Warning - Event not handled : ..." and the event's name.
void FxEchoNotHandledEvents(const STriggeredEvent& event, void* userData);

class IEventsManager : public IReferenceCounted
{
public:
    virtual void onUpdate(int from, int to) = 0;
    virtual void onUpdate(int previous, int current, int rangeStart, int rangeEnd) = 0;
    virtual int getEventTimeFromEventName(const char* name) = 0;
};

class CEventsManager : public IEventsManager
{
public:
    // Over a file's events record (not owned: the animator's database keeps the file).
    explicit CEventsManager(const SAnimationEvents* events) : Events(events) {}

    // Events after `from` up to `to`, without wrap handling.
    void onUpdate(int from, int to) override;
    // Events crossed between two timeline times; a backward step is one wrap of the range.
    void onUpdate(int previous, int current, int rangeStart, int rangeEnd) override;
    // The time of the last key carrying the name, −1 when none does, 0 for an unknown time type.
    int getEventTimeFromEventName(const char* name) override;

    EventsCallback Callback = FxEchoNotHandledEvents;
    void* UserData = nullptr;

private:
    bool knownTimeType() const;
    // The number of keys that have a name list.
    int keyCount() const;
    float keyTimeMs(int k) const;
    int firstKeyAfter(int time) const;
    int lastKeyUpTo(int time) const;
    void dispatchEvents(int first, int last, int now);

    int LastKey = -1;
    const SAnimationEvents* Events;
};

} // namespace collada
} // namespace korin
