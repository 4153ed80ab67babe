#pragma once
// The timeline over a file's clip library: plays the current clip (or a range) at a speed
// scale, looping or stopping at its end, and calls the end callback when the bound is passed.

#include "engine/collada/SColladaRecords.h"
#include "engine/scene/ITimelineController.h"

namespace korin {
namespace collada {

// Reference count 1 at construction; the creator drops it once an animator holds it.
class CTimelineController : public scene::ITimelineController
{
public:
    CTimelineController() = default;

    void update(int time) override;
    void jumpTo(int time) override;
    void setClip(int index) override;
    int setClip(const char* name) override;
    int getClipIndex(const char* name) const override;
    int getClipCount() const override;
    int getClipStart(int index) const override;
    int getClipEnd(int index) const override;
    int getClipLength(int index) const override;
    int getCurrentClipStart() const override { return getClipStart(CurrentClip); }
    int getCurrentClipEnd() const override { return getClipEnd(CurrentClip); }
    int getCurrentClipLength() const override { return getClipLength(CurrentClip); }
    int getCurrentClipIndex() const override { return CurrentClip; }
    const char* getClipName(int index) const override;
    void setLoop(bool loop) override { Loop = loop; }
    bool getLoop() const override { return Loop; }
    void setScale(float scale) override { Scale = scale; }
    float getScale() const override { return Scale; }
    void setRange(int start, int end, bool jump) override;

    // The clip library the clips come from (not owned; null: ranges only).
    void setClipLibrary(const SLibraryAnimationClips* library) { Library = library; }
    const SLibraryAnimationClips* getClipLibrary() const { return Library; }
    bool isEndReached() const { return EndReached; }
    // Seconds of the last advance, without sign.
    float getStep() const { return Step; }

protected:
    ~CTimelineController() override = default;

private:
    const SAnimationClip* clip(int index) const;
    // Passing the range's bound: wrap (looping) or stop, and call back.
    void passBound(float bound, float wrapBase);

    bool Loop = true;
    float Step = 0.f;
    float RangeStartSeconds = 0.f;
    float RangeLengthSeconds = 0.f;
    float LastRunningTime = 0.f;
    float CurrentTime = 0.f;
    float Scale = 1.0f;
    const SLibraryAnimationClips* Library = nullptr;
    int CurrentClip = 0;
    bool EndReached = false;
    bool Started = false;
};

} // namespace collada
} // namespace korin
