#include "game/ui/Hud.h"

#include "game/app/Constants.h"

Hud::~Hud() {}

bool Hud::IsHidden() const { return false; }

MenuBase* Hud::GetLoadingMenu() const { return nullptr; }

void Hud::ChangeHUD(int layout) { m_currentLayout = layout; }

int Hud::GetCurrentLayout() const { return m_currentLayout; }

HUDControl* Hud::GetLoadingControl() const { return nullptr; }

void Hud::HideLoading() {}

void Hud::AllowStartNextLevel() {}

bool Hud::EnsureEvents()
{
    if (m_events.empty())
    {
        const int count = GetConstant(57, 44);
        if (count > 0)
            m_events.assign(static_cast<std::size_t>(count), 0);
    }
    return !m_events.empty();
}

bool Hud::DetectEvent(int id, bool consume)
{
    if (!EnsureEvents() || id < 0 || id >= static_cast<int>(m_events.size()) || !m_events[id])
        return false;
    if (consume)
        m_events[id] = 0;
    return true;
}

void Hud::SetEvent(int id)
{
    if (EnsureEvents() && id >= 0 && id < static_cast<int>(m_events.size()))
        m_events[id] = 1;
}

void Hud::ClearEvents()
{
    for (std::uint8_t& flag : m_events)
        flag = 0;
}
