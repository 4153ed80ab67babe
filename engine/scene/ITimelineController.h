#pragma once
// The clip timeline that drives an animator: the running time an animator receives becomes
// the animation time to evaluate, inside a range (normally one clip), looping or stopping at
// its end. Animators forward clip selection to it and read its time.

#include "engine/core/IReferenceCounted.h"

namespace korin {
namespace scene {

class ITimeController : public virtual IReferenceCounted
{
public:
    // Advances the time from the running time (milliseconds).
    virtual void update(int time) { (void)time; }
    ~ITimeController() override = default;

    // The current animation time in milliseconds.
    int Time = 0;
};

class ITimelineController : public ITimeController
{
public:
    typedef void (*EndCallback)(ITimelineController* controller, void* userData);

    virtual void jumpTo(int time) { Time = time; }
    virtual void setClip(int index) = 0;
    // The index of the clip selected, −1 (nothing changed) when no clip has the name.
    virtual int setClip(const char* name) = 0;
    // −1 when no clip has the name.
    virtual int getClipIndex(const char* name) const = 0;
    virtual int getClipCount() const = 0;
    virtual int getClipStart(int index) const = 0;
    virtual int getClipEnd(int index) const = 0;
    virtual int getClipLength(int index) const = 0;
    virtual int getCurrentClipStart() const = 0;
    virtual int getCurrentClipEnd() const = 0;
    virtual int getCurrentClipLength() const = 0;
    virtual int getCurrentClipIndex() const = 0;
    virtual const char* getClipName(int index) const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const { return false; }
    virtual void setScale(float scale) { (void)scale; }
    virtual float getScale() const { return 1.0f; }
    virtual void setRange(int start, int end, bool jump) = 0;

    // Called at the end of the range (every wrap when looping); set by the owner.
    EndCallback Callback = nullptr;
    void* UserData = nullptr;
    int RangeStart = 0;
    int RangeEnd = 0;
};

} // namespace scene
} // namespace korin
