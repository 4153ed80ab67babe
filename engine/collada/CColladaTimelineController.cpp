/*
 * Turns the times passed to update() into a position inside the current range, kept in float
 * seconds and published in Time as whole milliseconds. Each update() adds the scaled difference
 * from the previous call, and passBound() wraps or stops a position that left the range. Jumping
 * or changing clip clears Started, so the next update() only records its time as the new reference
 * and adds nothing.
 */
#include "engine/collada/CColladaTimelineController.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korin {
namespace collada {

const SAnimationClip* CTimelineController::clip(int index) const
{
    // Outside the library the controller answers as for an empty one.
    if (!Library || index < 0 || index >= Library->Count || !Library->Data)
        return nullptr;
    return &(*Library)[index];
}

int CTimelineController::getClipCount() const { return Library && Library->Count > 0 ? Library->Count : 0; }

int CTimelineController::getClipStart(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? c->Start : 0;
}

int CTimelineController::getClipEnd(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? c->End : 0;
}

int CTimelineController::getClipLength(int index) const
{
    // Subtracted in 64 bits because two int bounds can differ by more than an int holds; an
    // unknown index gives 0.
    const long long length = static_cast<long long>(getClipEnd(index)) - getClipStart(index);
    return static_cast<int>(std::clamp<long long>(length, INT32_MIN, INT32_MAX));
}

const char* CTimelineController::getClipName(int index) const
{
    const SAnimationClip* c = clip(index);
    return c ? c->Id.get() : nullptr;
}

int CTimelineController::getClipIndex(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < getClipCount(); ++i)
    {
        const char* own = getClipName(i);
        if (own && strcasecmp(own, name) == 0)
            return i;
    }
    return -1;
}

void CTimelineController::jumpTo(int time)
{
    Time = time;
    EndReached = false;
    Started = false;
    CurrentTime = static_cast<float>(time) / 1000.f;
}

void CTimelineController::setClip(int index)
{
    if (!clip(index))
        return;
    // Must be set before the bounds are read, since getCurrentClipStart() and getCurrentClipEnd()
    // look up CurrentClip.
    CurrentClip = index;
    EndReached = false;
    Started = false;
    RangeStart = getCurrentClipStart();
    RangeEnd = getCurrentClipEnd();
    Time = RangeStart;
    RangeLengthSeconds = static_cast<float>(static_cast<long long>(RangeEnd) - RangeStart) / 1000.f;
    RangeStartSeconds = CurrentTime = static_cast<float>(RangeStart) / 1000.f;
}

int CTimelineController::setClip(const char* name)
{
    const int index = getClipIndex(name);
    if (index >= 0)
        setClip(index);
    return index;
}

void CTimelineController::setRange(int start, int end, bool jump)
{
    // With a library the bounds come from setClip(), so start and end are ignored and only the
    // jump acts.
    if (!Library)
    {
        RangeStart = start;
        RangeEnd = end;
        RangeLengthSeconds = static_cast<float>(static_cast<long long>(end) - start) / 1000.f;
        RangeStartSeconds = static_cast<float>(start) / 1000.f;
    }
    if (jump)
        jumpTo(RangeStart);
}

void CTimelineController::passBound(float bound, float wrapBase)
{
    if (Loop)
    {
        // The overshoot is kept: in a range of 1 s to 3 s, 3.5 going forward becomes 1 + fmod(0.5,
        // 2) = 1.5, and 0.5 going backward becomes 3 + fmod(−0.5, 2) = 2.5. A zero length is
        // tested first because fmod would return NaN.
        CurrentTime = RangeLengthSeconds != 0.f
                          ? wrapBase + std::fmod(CurrentTime - bound, RangeLengthSeconds)
                          : wrapBase;
        if (Callback)
            Callback(this, UserData);
        return;
    }
    CurrentTime = bound;
    // EndReached limits the callback to one call per stop; jumpTo() and setClip() arm it again.
    if (!EndReached)
    {
        EndReached = true;
        if (Callback)
            Callback(this, UserData);
    }
}

void CTimelineController::update(int time)
{
    const float now = static_cast<float>(time) / 1000.f;
    bool forward = true;
    if (!Started)
    {
        Started = true;
        LastRunningTime = now;
        Step = 0.f;
    }
    else
    {
        const float d = (now - LastRunningTime) * Scale;
        LastRunningTime = now;
        CurrentTime += d;
        forward = d >= 0.f;
        Step = forward ? d : -d;
    }
    if (forward)
    {
        const float end = static_cast<float>(RangeEnd) / 1000.f;
        if (CurrentTime > end)
            passBound(end, RangeStartSeconds);
    }
    else
    {
        const float start = static_cast<float>(RangeStart) / 1000.f;
        if (CurrentTime < start)
            passBound(start, RangeStartSeconds + RangeLengthSeconds);
    }
    // Truncated toward zero, held inside the int range.
    const float ms = CurrentTime * 1000.f;
    // The limit is 2^31 because a float cannot hold INT32_MAX exactly. Computed after passBound(),
    // so a jump made by the callback shows in Time.
    Time = ms >= 2147483648.f ? INT32_MAX : (ms > -2147483648.f ? static_cast<int>(ms) : INT32_MIN);
}

} // namespace collada
} // namespace korin
