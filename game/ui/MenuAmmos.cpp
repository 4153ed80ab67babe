#include "game/ui/MenuAmmos.h"

#include <cstdio>
#include <cstring>

#include "game/app/Constants.h"
#include "game/app/StringMgr.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/character.h"

namespace
{

// The icon frame of each ammunition type, tested in this order.
struct AmmoIcon
{
    int index;
    const char* label;
};
const AmmoIcon k_icons[] = {
    {2, "ammo"}, {5, "shell"}, {4, "rocket"}, {6, "bullet"}, {3, "pistol"}, {0, "frag"}, {1, "flash"},
};
const int k_ammoTypeGroup = 48;

} // namespace

MenuAmmos::MenuAmmos() : MenuBase("AMMO") {}

void MenuAmmos::Init()
{
    reel::character* own = GetClip();
    for (int i = 0; i < k_labelCount; ++i)
    {
        char label[16];
        std::snprintf(label, sizeof label, "ammo%i", i + 1);
        m_labels[i] = owner && own ? owner->Find(label, own) : nullptr;
    }
    SetVisible(true);
}

reel::character* MenuAmmos::GetAvailableLabel() const
{
    for (const reel::weak_ptr<reel::character>& label : m_labels)
    {
        reel::character* c = label.get_ptr();
        if (c && c->get_play_state() == reel::character::STOP)
            return c;
    }
    return nullptr;
}

void MenuAmmos::StartAmmoDisplay(int type, int count)
{
    ammoInfos notice;
    notice.type = type;
    notice.count = count;
    // Paced and with a clip free, a pick-up shows at once, even ahead of notices still waiting
    // (they wait for a free clip, and the next interval, in their own order).
    reel::character* label = m_sinceLast >= m_interval ? GetAvailableLabel() : nullptr;
    if (label)
        SetAmmoDisplay(label, notice);
    else
        m_queue.push_back(notice);
}

void MenuAmmos::SetAmmoDisplay(reel::character* label, const ammoInfos& notice)
{
    if (!owner || !label)
        return;
    reel::character* icon = owner->Find("mc_ammo", label);
    m_sinceLast = 0;
    for (const AmmoIcon& entry : k_icons)
        if (notice.type == GetConstant(k_ammoTypeGroup, entry.index))
        {
            owner->GotoFrame(icon, entry.label, false);
            break;
        }
    char text[k_textSize];
    if (notice.count == -1)
    {
        const StringMgr* strings = StringMgr::Get();
        const char* full = strings ? strings->GetString(GetConstant(81, 8)) : nullptr;
        // A long translation is cut before the character that would not fit.
        std::snprintf(text, sizeof text, "%s", full ? full : "");
        text[RenderFX::CompleteUtf8Length(text, static_cast<int>(std::strlen(text)))] = '\0';
    }
    else
        std::snprintf(text, sizeof text, "+%d", notice.count);
    if (icon && MenuManager::s_instance)
        MenuManager::s_instance->SetText("text_ammo", text, icon, false);
    owner->GotoFrame(label, "show", true);
}

void MenuAmmos::Update(int milliseconds)
{
    if (m_sinceLast < m_interval)
    {
        m_sinceLast += milliseconds;
        return;
    }
    if (m_queue.empty())
        return;
    reel::character* label = GetAvailableLabel();
    if (!label)
        return;
    const ammoInfos notice = m_queue.front();
    m_queue.erase(m_queue.begin());
    SetAmmoDisplay(label, notice);
}
