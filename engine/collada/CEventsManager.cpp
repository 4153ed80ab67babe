/*
 * Finds which event keys lie between two timeline times and passes each name in their lists to the
 * callback. Both onUpdate() forms turn times into a span of key indexes, which dispatchEvents()
 * clamps and reports. The four-argument form also remembers the last key reached in LastKey, so
 * that consecutive updates don't report a key twice. The key searches read Events unchecked, so
 * knownTimeType() has to pass first.
 */
#include "engine/collada/CEventsManager.h"

#include <algorithm>
#include <cstring>

#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"

namespace korin {
namespace collada {

void FxEchoNotHandledEvents(const STriggeredEvent& event, void* userData)
{
    (void)userData;
    os::Printer::log("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback", ELL_INFORMATION);
    os::Printer::log(event.Name ? event.Name : "", ELL_INFORMATION);
}

bool CEventsManager::knownTimeType() const
{
    return Events && (Events->TimeType == 1 || Events->TimeType == 3 || Events->TimeType == 4);
}

int CEventsManager::keyCount() const
{
    // A key without a name list (or a list without a key) is left out.
    return Events ? std::max(0, std::min(Events->KeyCount, Events->ListCount)) : 0;
}

// Frame keys in frames, millisecond keys in milliseconds, as stored.
static float storedKey(const SAnimationEvents* events, int k)
{
    const unsigned char* times = static_cast<const unsigned char*>(events->KeyTimes.get());
    switch (events->TimeType)
    {
    case 1:
        return static_cast<float>(times[k]);
    case 3:
    {
        // Copied bytewise, so the key block needs no particular alignment.
        std::uint16_t v;
        std::memcpy(&v, times + 2 * k, 2);
        return static_cast<float>(v);
    }
    default:
    {
        std::int32_t v;
        std::memcpy(&v, times + 4 * k, 4);
        return static_cast<float>(v);
    }
    }
}

float CEventsManager::keyTimeMs(int k) const
{
    const float key = storedKey(Events, k);
    return Events->TimeType == 4 ? key : key * FrameMs;
}

int CEventsManager::firstKeyAfter(int time) const
{
    // The time is brought to the unit of the stored keys: milliseconds for type 4, frames for the
    // others.
    const float t = Events->TimeType == 4 ? static_cast<float>(time) : static_cast<float>(time) / FrameMs;
    const int n = keyCount();
    for (int k = 0; k < n; ++k)
        if (t < storedKey(Events, k))
            return k;
    return n;
}

int CEventsManager::lastKeyUpTo(int time) const
{
    const float t = Events->TimeType == 4 ? static_cast<float>(time) : static_cast<float>(time) / FrameMs;
    int last = -1;
    // Stops at the first later key, so the keys must be in ascending order; −1 means that none is
    // reached yet.
    for (int k = 0, n = keyCount(); k < n && storedKey(Events, k) <= t; ++k)
        last = k;
    return last;
}

void CEventsManager::dispatchEvents(int first, int last, int now)
{
    first = std::max(first, 0);
    last = std::min(last, keyCount() - 1);
    for (int k = first; k <= last; ++k)
    {
        const SEventNameList& list = Events->Lists[k];
        for (int n = 0; n < list.Count; ++n)
        {
            const float since = Events->TimeType == 4 ? static_cast<float>(now) - keyTimeMs(k)
                                                      : static_cast<float>(now) + storedKey(Events, k) * -FrameMs;
            const STriggeredEvent event{static_cast<std::int32_t>(since), list.Names.get()[n].get()};
            // Tested for each event because a callback may clear Callback while the loop runs.
            if (Callback)
                Callback(event, UserData);
        }
    }
}

void CEventsManager::onUpdate(int previous, int current, int rangeStart, int rangeEnd)
{
    if (previous == current || !Callback || !Events)
        return;
    if (!knownTimeType())
    {
        LastKey = 0;
        return;
    }
    // Starts at the key at or before the previous time, skipped below if it was the last one
    // reached. With millisecond keys 0, 10, 20 and LastKey −1, a step 0 to 12 reports keys 0 and
    // 1; the next step, 12 to 25, begins at key 1, skips it and reports key 2.
    int first = firstKeyAfter(previous) - 1;
    const int last = lastKeyUpTo(current);
    if (first == LastKey)
        ++first;
    if (previous <= current)
        dispatchEvents(first, last, current);
    else
    {
        // The range length is added so that ages stay positive across the wrap: in a range of 0 to
        // 1000, going from 900 to 100 gives a key at 950 the age 1100 − 950 = 150.
        dispatchEvents(first, lastKeyUpTo(rangeEnd), current + (rangeEnd - rangeStart));
        dispatchEvents(firstKeyAfter(rangeStart) - 1, last, current);
    }
    LastKey = last;
}

void CEventsManager::onUpdate(int from, int to)
{
    if (!Callback || !knownTimeType())
        return;
    // LastKey is neither read nor changed here; a backward step gives an empty span and reports
    // nothing.
    dispatchEvents(firstKeyAfter(from), lastKeyUpTo(to), to);
}

int CEventsManager::getEventTimeFromEventName(const char* name)
{
    if (!knownTimeType())
        return 0;
    int result = -1;
    for (int k = 0, n = keyCount(); k < n; ++k)
    {
        const SEventNameList& list = Events->Lists[k];
        for (int i = 0; i < list.Count; ++i)
        {
            const char* event = list.Names.get()[i].get();
            if (name && event && std::strcmp(event, name) == 0)
                result = static_cast<int>(keyTimeMs(k));
        }
    }
    return result;
}

} // namespace collada
} // namespace korin
