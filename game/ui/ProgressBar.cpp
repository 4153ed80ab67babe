/*
 * Turns a value and a maximum into a percentage and writes it into a script variable of the bar
 * clip. Changes of the value pass through SetValue, or through Stop, and both end in UpdateClip,
 * so the clip follows at once. In timed use Start records the clock and Update recomputes the
 * value from it, so irregular calls do not add up to an error.
 */
#include "game/ui/ProgressBar.h"

#include <cmath>
#include <cstdint>

#include "game/app/Application.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

namespace
{

const char k_barVariable[] = "TimeBarValue";

} // namespace

ProgressBar::ProgressBar(MenuBase* owner, reel::character* barClip, reel::character* textField)
    : menu(owner), bar(barClip), text(textField)
{
    // Writes 0 into the clip at once, so it does not keep the value the movie was authored with.
    SetValue(0);
}

ProgressBar::~ProgressBar()
{
    bar = nullptr;
    text = nullptr;
}

void ProgressBar::Start(bool reverse)
{
    running = true;
    reversed = reverse;
    startTime = Application::RealTime();
    Update(0);
}

void ProgressBar::Start(unsigned newMaximum, unsigned newBase, bool reverse)
{
    maximum = newMaximum;
    base = newBase;
    Start(reverse);
}

// Clearing the start time matters to SetPercent, which adds it: after Stop, 25 percent of 1000
// gives the value 250.
void ProgressBar::Stop()
{
    reversed = false;
    running = false;
    base = 0;
    value = 0;
    startTime = 0;
    UpdateClip();
}

void ProgressBar::Update(int)
{
    // With base 200, start 5000 and the clock at 5300 the value is 500, half of a maximum of 1000.
    if (running)
        SetValue(base + Application::RealTime() - startTime);
}

void ProgressBar::SetValue(unsigned v)
{
    value = v;
    UpdateClip();
}

void ProgressBar::IncrementValue(int d) { SetValue(value + static_cast<unsigned>(d)); }

void ProgressBar::SetPercent(float p)
{
    const float product = static_cast<float>(maximum) * p;
    const double share = static_cast<double>(product) / 100.0;
    // Negative, not-a-number and values past the unsigned range have no meaning as a value.
    unsigned u = 0;
    // Converting a floating value outside the unsigned range is undefined in C++, hence the clamp.
    // Not-a-number fails both comparisons and leaves 0.
    if (share >= 4294967295.0)
        u = 4294967295u;
    else if (share > 0.0)
        u = static_cast<unsigned>(share);
    SetValue(startTime + u);
}

float ProgressBar::GetPercent() const
{
    // Added in 64 bits so that the sum cannot wrap to 0. When only the maximum is 0, the division
    // below gives infinity or not-a-number, and both are answered with 100.
    if (static_cast<std::uint64_t>(maximum) + startTime == 0)
        return 0.0f;
    const float percent = static_cast<float>(value) * 100.0f / static_cast<float>(maximum);
    if (std::isnan(percent) || percent > 100.0f)
        return 100.0f;
    return percent < 0.0f ? 0.0f : percent;
}

void ProgressBar::Show(ProgressBarPart parts)
{
    if (parts & PART_BAR)
    {
        if (reel::character* clip = bar.get_ptr())
        {
            clip->set_visible(true);
            if (MenuFX* fx = menu ? menu->GetMenuFX() : nullptr)
                fx->PlayAnim(clip, "Show", 0);
        }
    }
    if (parts & PART_TEXT)
        if (reel::character* field = text.get_ptr())
            field->set_visible(true);
}

void ProgressBar::Hide(ProgressBarPart parts)
{
    if (parts & PART_BAR)
    {
        reel::character* clip = bar.get_ptr();
        if (MenuFX* fx = menu ? menu->GetMenuFX() : nullptr)
            if (clip)
                fx->PlayAnim(clip, "Hide", 0);
    }
    if (parts & PART_TEXT)
        if (reel::character* field = text.get_ptr())
            field->set_visible(false);
}

bool ProgressBar::IsVisible(ProgressBarPart) const { return true; }

void ProgressBar::SetText(const char* newText)
{
    reel::character* field = text.get_ptr();
    MenuFX* fx = menu ? menu->GetMenuFX() : nullptr;
    if (!field || !fx)
        return;
    char buffer[k_textBufferSize];
    // The rewritten text is built in a local buffer, so the caller's string is left as it is.
    MenuManager::FormatDisplayText(newText, buffer, k_textBufferSize);
    fx->SetText(field, buffer, false);
}

const char* ProgressBar::GetText() const
{
    reel::character* field = text.get_ptr();
    MenuFX* fx = menu ? menu->GetMenuFX() : nullptr;
    return field && fx ? fx->GetText(field) : nullptr;
}

void ProgressBar::UpdateClip()
{
    reel::character* clip = bar.get_ptr();
    if (!clip)
        return;
    const reel::zu_stringi name(k_barVariable);
    reel::as_value current;
    // A clip without a numeric variable is left alone; the bar still keeps its value.
    if (!clip->get_member(name, &current) || !current.is_number_type())
        return;
    const float percent = GetPercent();
    // At 30 percent a reversed bar writes 70.
    clip->set_member(name, reel::as_value(static_cast<double>(reversed ? 100.0f - percent : percent)));
}
