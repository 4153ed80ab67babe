#pragma once
// A bar clip of a menu movie (with an optional text field beside it) driven from a value and a
// maximum, either set by the game or counted in milliseconds from a start time. The clip
// receives the progress in its own script variable "TimeBarValue" and draws itself; the bar
// only writes that variable and plays the clip's "Show" and "Hide" labels. A bar goes before
// its movie's player library stops (MenuManager::UnloadSWF): its weak links live in the
// library's memory.

#include "src/libs/reel/src/base/smart_ptr.h"

class MenuBase;

namespace reel
{
class character;
}

class ProgressBar
{
public:
    enum ProgressBarPart
    {
        PART_BAR = 1,
        PART_TEXT = 2,
        PART_BOTH = 3
    };

    // The rewritten text of SetText, terminator included.
    static const int k_textBufferSize = 256;

    ProgressBar(MenuBase* menu, reel::character* bar, reel::character* text);
    virtual ~ProgressBar();

    // Counts time from now; a reversed bar shows the share that remains.
    void Start(bool reversed);
    void Start(unsigned maximum, unsigned base, bool reversed);
    void Stop();
    // While running, the value follows the time since the start; the argument is not used.
    void Update(int milliseconds);
    void SetValue(unsigned v);
    void IncrementValue(int d);
    // The start time is added, also to a running bar.
    void SetPercent(float p);
    // 0 to 100.
    float GetPercent() const;

    void Show(ProgressBarPart parts);
    // The bar clip keeps its visible flag while its "Hide" label plays.
    void Hide(ProgressBarPart parts);
    bool IsVisible(ProgressBarPart parts) const;
    // Rewritten for display within the text buffer; nothing without a text field.
    void SetText(const char* text);
    // Null without a text field.
    const char* GetText() const;

    unsigned maximum = 1000;
    unsigned value = 0;
    bool running = false;
    // The engine timer's real time (ms) when the bar was started.
    unsigned startTime = 0;
    // The value at the start time.
    unsigned base = 0;
    // The menu whose movie layer performs the operations.
    MenuBase* menu = nullptr;
    // Held weakly: the movie may go before the bar does.
    reel::weak_ptr<reel::character> bar;
    reel::weak_ptr<reel::character> text;
    bool reversed = false;

private:
    // Writes the percent into the clip's "TimeBarValue" when the clip defines it as a number.
    void UpdateClip();
};
