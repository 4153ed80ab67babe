/*
 * Shows achievement texts one at a time: a request is displayed at once or queued, and the update
 * hides the pop-up when its time is up, then starts the next one on a later call.
 * StartTrophyDisplay and the update test the same visible and paused states, so an entry taken
 * from the queue is shown rather than queued again.
 */
#include "game/ui/MenuTrophy.h"

#include "game/app/StringMgr.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/character.h"

MenuTrophy::MenuTrophy() : MenuBase("ACHIEVEMENTS")
{
    // Has no effect before registration; kept so that a state made late starts hidden.
    Hide();
}

void MenuTrophy::StartTrophyDisplay(int stringId)
{
    // A paused menu cannot show: the achievement waits instead of being lost.
    if (IsVisible() || IsPaused())
    {
        m_queue.push_back(stringId);
        return;
    }
    Show();
    SetTrophyText(stringId);
}

void MenuTrophy::SetTrophyText(int stringId)
{
    m_current = stringId;
    reel::character* own = GetClip();
    reel::character* field = owner && own ? owner->Find("text_achievments", own) : nullptr;
    if (!field)
        return;
    m_elapsed = 0;
    const StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(stringId) : nullptr;
    char formatted[k_textSize];
    MenuManager::FormatDisplayText(text ? text : "", formatted, k_textSize);
    owner->SetText(field, formatted, false);
}

void MenuTrophy::Update(int milliseconds)
{
    if (!IsRegistered())
        return;
    // Time counts only once the menu is fully shown, so its opening does not shorten the display.
    if (IsVisible() && status == MenuFX::STATUS_SHOWN)
    {
        m_elapsed += milliseconds;
        if (m_elapsed >= m_duration)
            Hide();
        return;
    }
    if (!m_queue.empty() && !IsVisible() && !IsPaused())
    {
        const int next = m_queue.front();
        m_queue.erase(m_queue.begin());
        StartTrophyDisplay(next);
    }
}
