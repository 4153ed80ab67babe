/*
 * Holds messages in three queues and shows them on the movie's clips as room and the movie allow.
 * The Add methods only store ids, numbers and copied text; Update does the showing and takes at
 * most one message from each queue per call. The scrolling lines use a ring of slots: m_head is
 * the slot the next line takes, the m_lineCount slots before it are in use, and m_lineTimers holds
 * their ages. Showing an XP or unlock message closes that queue's gate until the movie sets its
 * variable. The two multiplayer banners bypass the queues.
 */
#include "game/ui/MenuInGameMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/app/Constants.h"
#include "game/app/StringMgr.h"
#include "game/multiplayer/RanksMP.h"
#include "game/ui/DataTextFormat.h"
#include "game/ui/MenuManager.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"

namespace
{

const char* stringOf(int id)
{
    StringMgr* strings = StringMgr::Get();
    const char* text = strings ? strings->GetString(id) : nullptr;
    // An empty string instead of null, so the formatting calls below can use the result unchecked.
    return text ? text : "";
}

// At most `room` − 1 bytes of the text, not cutting a character in two.
void copyName(char* out, int room, const char* text)
{
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    // With a room of 16, a 20-byte ASCII name keeps 15 bytes plus the terminator. If the 15th byte
    // is the first of a two-byte character, the next step drops it too and 14 remain.
    int kept = length < static_cast<std::size_t>(room) ? static_cast<int>(length) : room - 1;
    kept = RenderFX::CompleteUtf8Length(text, kept);
    std::memcpy(out, text, static_cast<std::size_t>(kept));
    out[kept] = '\0';
}

} // namespace

MenuInGameMessage::MenuInGameMessage() : MenuBase("IGMMessages") {}

MenuInGameMessage::~MenuInGameMessage() {}

reel::character* MenuInGameMessage::Child(const char* path, reel::character* start)
{
    // A null start means the menu's own clip, so a caller whose start may be missing has to test
    // it first or the search runs in the wrong place. A result that is not null also proves that
    // owner is set, which callers rely on when they use owner unchecked.
    if (!start)
        start = Clip();
    return owner && start ? owner->Find(path, start) : nullptr;
}

void MenuInGameMessage::SetShown(const char* path, reel::character* start)
{
    if (reel::character* c = Child(path, start))
        c->set_visible(true);
}

reel::character* MenuInGameMessage::LineClip(int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "mc_message%02d", slot + 1);
    return Child(name);
}

// ---------------------------------------------------------------------------------------
// Adding

void MenuInGameMessage::AddKillMessage(const char* killer, const char* victim, int weaponFrame)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = InGameMessage::TYPE_KILL;
    copyName(message->text, InGameMessage::k_nameSize, killer);
    copyName(message->text + InGameMessage::k_nameSize, InGameMessage::k_nameSize, victim);
    // Both pointers lead into this message's own text, so a copied message would still point at
    // the old one. The queue holds unique_ptrs, which lets entries change hands while the message
    // stays at its address.
    message->killerName = message->text;
    message->victimName = message->text + InGameMessage::k_nameSize;
    message->weapon = weaponFrame;
    m_messages.push_back(std::move(message));
}

void MenuInGameMessage::AddMessage(const char* text, int formatStringId)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = InGameMessage::TYPE_CUSTOM;
    copyName(message->text, InGameMessage::k_textSize, text);
    // Only the id is kept; the string is fetched and filled in when the line is shown.
    message->value = formatStringId;
    m_messages.push_back(std::move(message));
}

void MenuInGameMessage::AddXPMessage(int reasonStringId, int xp)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = InGameMessage::TYPE_XP;
    message->value = reasonStringId;
    message->amount = xp;
    m_xpMessages.push_back(std::move(message));
}

void MenuInGameMessage::AddXPMessage(int reasonStringId, int xp, int argument)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = InGameMessage::TYPE_XP;
    message->value = reasonStringId;
    message->amount = xp;
    message->extra = argument;
    // Tells ShowNextXPMessage that the reason is a format string to be filled with the argument.
    message->flag = true;
    m_xpMessages.push_back(std::move(message));
}

void MenuInGameMessage::AddUnlockNewRankMessage(int formatStringId, int rankNameStringId)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = InGameMessage::TYPE_NEW_RANK;
    message->value = formatStringId;
    message->extra = rankNameStringId;
    // Shares the XP queue, so a new rank appears after the XP messages queued before it.
    m_xpMessages.push_back(std::move(message));
}

// The meaning of value depends on the type: a string id for weapons and kill signatures, a count
// for grenades, a skill number for skills, where extra is the level. A type that
// ShowNextItemUnlockedMessage does not handle is still queued and played, with an empty text.
void MenuInGameMessage::AddItemUnlockedMessage(int type, int value, bool flag, int extra)
{
    auto message = std::make_unique<InGameMessage>();
    message->type = type;
    message->value = value;
    message->flag = flag;
    message->extra = extra;
    m_unlockMessages.push_back(std::move(message));
}

void MenuInGameMessage::AddWeaponUnlockedMessage(int nameStringId)
{
    AddItemUnlockedMessage(InGameMessage::TYPE_WEAPON_UNLOCKED, nameStringId, false, 0);
}

void MenuInGameMessage::AddGrenadeFragUnlockedMessage(int count)
{
    AddItemUnlockedMessage(InGameMessage::TYPE_FRAG_GRENADES_UNLOCKED, count, false, 0);
}

void MenuInGameMessage::AddGrenadeFlashUnlockedMessage(int count)
{
    AddItemUnlockedMessage(InGameMessage::TYPE_FLASH_GRENADES_UNLOCKED, count, false, 0);
}

void MenuInGameMessage::AddSkillUnlockedMessage(int skill, int level)
{
    // Level 0 announces the skill itself; level 2, for example, announces a skill level.
    AddItemUnlockedMessage(level > 0 ? InGameMessage::TYPE_SKILL_LEVEL_UNLOCKED : InGameMessage::TYPE_SKILL_UNLOCKED,
                           skill, false, level);
}

void MenuInGameMessage::AddKillSignatureUnlockedMessage(int nameStringId)
{
    AddItemUnlockedMessage(InGameMessage::TYPE_KILL_SIGNATURE_UNLOCKED, nameStringId, false, 0);
}

void MenuInGameMessage::ClearMessages()
{
    // Only the bookkeeping is reset; no clip is hidden or rewound here.
    m_messages.clear();
    m_xpMessages.clear();
    m_lineCount = 0;
    m_head = 0;
    for (int& timer : m_lineTimers)
        timer = -1;
    // Opens both gates at once, so the next message does not wait for an animation of the previous
    // match to report back.
    m_messagesReady = true;
    m_xpReady = true;
    m_showModePending = false;
}

// ---------------------------------------------------------------------------------------
// Showing

bool MenuInGameMessage::TakeFlag(const char* name)
{
    MenuManager* manager = MenuManager::s_instance;
    if (!manager || !manager->GetGlobalVariable(name).to_bool())
        return false;
    // Reset at once so that each signal from the movie is acted on a single time.
    manager->SetGlobalVariable(name, reel::as_value(false));
    return true;
}

void MenuInGameMessage::Update(int milliseconds)
{
    if (!m_registered)
        return;
    // Newest line first; once a line has expired, every older one goes with it.
    int freed = 0;
    bool expired = false;
    for (int i = 0; i < m_lineCount; ++i)
    {
        // The remainder of a negative number is negative in C++, hence the added k_lineSlots. With
        // m_head 0 and i 0, −1 % 3 is −1, plus 3 gives 2, and slot 2 holds the newest line.
        const int slot = ((m_head - 1 - i) % k_lineSlots + k_lineSlots) % k_lineSlots;
        if (m_lineTimers[slot] >= 0 && !expired)
        {
            m_lineTimers[slot] += milliseconds;
            // A line at exactly 5000 ms stays; one at 4990 that gains 16 reaches 5006 and goes.
            expired = m_lineTimers[slot] > k_lineTime;
        }
        if (expired)
        {
            m_lineTimers[slot] = -1;
            ++freed;
        }
    }
    // m_head does not move, because the freed lines are the oldest ones, at the far end of the
    // ring.
    m_lineCount = freed > m_lineCount ? 0 : m_lineCount - freed;

    // Read before the queues are served, so a gate the movie has just opened counts in this same
    // update.
    UpdateMessagesStatus();
    if (m_messagesReady && m_lineCount <= k_lineSlots - 1 && !m_messages.empty())
        ShowNextMessage();
    if (m_xpReady && !m_xpMessages.empty())
        ShowNextXPMessage();
    if (m_unlockReady && !m_unlockMessages.empty())
        ShowNextItemUnlockedMessage();
    // The banner's text was already written by ShowMPStartGameObjective; only the animation has
    // been waiting for the menus to close.
    if (m_showModePending && MenuManager::s_instance && MenuManager::s_instance->GetMenuStackCount() == 0)
    {
        if (reel::character* banner = Child("ShowGameMode"))
        {
            banner->set_visible(true);
            owner->PlayAnim(banner, "Show", 1);
        }
        m_showModePending = false;
    }
}

void MenuInGameMessage::UpdateMessagesStatus()
{
    if (TakeFlag("MgsAvailable"))
    {
        // The oldest line lies m_lineCount slots behind m_head. With m_head 1 and two lines, 1 − 2
        // wraps to slot 2, while the newest is in slot 0. With a full ring it is the slot at
        // m_head itself.
        const int slot = ((m_head - m_lineCount) % k_lineSlots + k_lineSlots) % k_lineSlots;
        m_lineTimers[slot] = -1;
        if (m_lineCount > 0)
            --m_lineCount;
    }
    if (TakeFlag("MgsReady"))
        m_messagesReady = true;
    if (TakeFlag("XPReady"))
        m_xpReady = true;
    if (TakeFlag("UnlockReady"))
        m_unlockReady = true;
}

void MenuInGameMessage::ShowNextMessage()
{
    if (m_messages.empty())
        return;
    // The visible lines move up, the newest by one place.
    for (int i = 0; i < m_lineCount; ++i)
    {
        // This has to run before m_head advances. With m_head 2 and two lines, slot 1 plays "up1"
        // and slot 0 plays "up2", which frees the bottom place for the new line in slot 2.
        const int slot = ((m_head - 1 - i) % k_lineSlots + k_lineSlots) % k_lineSlots;
        char label[16];
        std::snprintf(label, sizeof label, "up%d", i + 1);
        if (reel::character* line = LineClip(slot))
            owner->PlayAnim(line, label, 0);
    }
    // A direct call with a full ring keeps the count at three, and the new line takes over the
    // oldest one's slot.
    if (m_lineCount < k_lineSlots)
        ++m_lineCount;
    SetVisible(true);
    reel::character* line = LineClip(m_head);
    m_lineTimers[m_head] = 0;
    std::unique_ptr<InGameMessage> message = std::move(m_messages.front());
    m_messages.pop_front();
    m_head = (m_head + 1) % k_lineSlots;
    // The message is dropped, though its slot stays counted like any other line's. Going on with a
    // null line would make Child search the whole menu for the labels.
    if (!line)
        return;

    reel::character* killer = Child("lbl_killer", line);
    reel::character* killed = Child("lbl_killed", line);
    reel::character* custom = Child("lbl_message", line);
    MenuManager* manager = MenuManager::s_instance;
    if (message->type == InGameMessage::TYPE_KILL)
    {
        const StringMgr* strings = StringMgr::Get();
        const int language = strings ? strings->getCurrentLanguage() : 0;
        // Japanese, Korean and Chinese names are shortened to fit.
        const bool shorten = language == 5 || language == 6 || language == 7;
        // This size is the message's own 32 bytes; the plain k_textSize used for custom text below
        // is the menu's 256.
        char killerName[InGameMessage::k_textSize];
        char victimName[InGameMessage::k_textSize];
        if (shorten)
        {
            StringMgr::CreateShortString(killerName, message->killerName, "...", 1, 10);
            StringMgr::CreateShortString(victimName, message->victimName, "...", 1, 10);
        }
        else
        {
            copyName(killerName, sizeof killerName, message->killerName);
            copyName(victimName, sizeof victimName, message->victimName);
        }
        if (manager && killer)
            manager->SetText("lbl", killerName, killer, true);
        if (manager && killed)
            manager->SetText("lbl", victimName, killed, true);
        if (reel::character* weapon = killer ? Child("mc_weapon", killer) : nullptr)
            owner->GotoFrame(weapon, message->weapon, false);
        line->set_visible(true);
        owner->PlayAnim(line, "show", 0);
        for (reel::character* c : {killer, killed})
            if (c)
            {
                c->set_visible(true);
                owner->PlayAnim(c, "show", 0);
            }
        // The three line clips are reused for both kinds of message, so each branch hides the
        // labels that the other may have left visible.
        if (custom)
            custom->set_visible(false);
    }
    else
    {
        char text[k_textSize] = {};
        // An id of −1 leaves the text empty, but the message still takes up a line.
        if (message->value != -1)
        {
            const FormatArgument argument = textArgument(message->text);
            formatDataText(text, sizeof text, stringOf(message->value), &argument, 1);
        }
        if (manager && custom)
            manager->SetText("lbl", text, custom, true);
        owner->PlayAnim(line, "show", 0);
        for (reel::character* c : {killer, killed})
            if (c)
                c->set_visible(false);
        if (custom)
        {
            custom->set_visible(true);
            owner->PlayAnim(custom, "show", 0);
        }
    }
}

void MenuInGameMessage::ShowNextXPMessage()
{
    // Closed until the movie sets "XPReady", so the next XP message cannot replace this one
    // halfway through its animation.
    m_xpReady = false;
    if (m_xpMessages.empty())
        return;
    std::unique_ptr<InGameMessage> message = std::move(m_xpMessages.front());
    m_xpMessages.pop_front();

    char text[k_textSize] = {};
    if (message->type == InGameMessage::TYPE_NEW_RANK)
    {
        const FormatArgument rank = textArgument(stringOf(message->extra));
        formatDataText(text, sizeof text, stringOf(message->value), &rank, 1);
    }
    else if (message->value != -1)
    {
        char reason[k_textSize];
        if (message->flag)
        {
            // The flag is true in this branch, so an argument of 3 fills the reason with 3 and 1.
            const FormatArgument arguments[] = {numberArgument(message->extra), numberArgument(message->flag)};
            formatDataText(reason, sizeof reason, stringOf(message->value), arguments, 2);
        }
        else
            std::snprintf(reason, sizeof reason, "%s", stringOf(message->value));
        // The sign is written by the text; the amount follows it without its own.
        const long long amount = message->amount;
        // The sign goes in as a character code: an amount of −50 passes the code of '-' and then
        // 50. Working in long long keeps the negation valid even for the lowest 32-bit amount.
        const FormatArgument arguments[] = {textArgument(reason), numberArgument(amount >= 0 ? '+' : '-'),
                                            numberArgument(amount >= 0 ? amount : -amount)};
        formatDataText(text, sizeof text, stringOf(GetConstant(81, 192)), arguments, 3);
    }
    if (!owner || !Clip())
        return;
    if (MenuManager::s_instance)
        MenuManager::s_instance->SetText("XP.mc_xp.lbl", text, Clip(), true);
    SetVisible(true);
    SetShown("XP");
    SetShown("XP.mc_xp");
    SetShown("XP.mc_xp.lbl");
    if (reel::character* xp = Child("XP"))
        owner->PlayAnim(xp, "show", 0);
}

void MenuInGameMessage::ShowNextItemUnlockedMessage()
{
    m_unlockReady = false;
    if (m_unlockMessages.empty())
        return;
    std::unique_ptr<InGameMessage> message = std::move(m_unlockMessages.front());
    m_unlockMessages.pop_front();

    // These stay at −1 for an unknown type, which then gets no text and leaves the icon on its
    // current frame.
    int title = -1;
    int icon = -1;
    char name[k_textSize] = {};
    switch (message->type)
    {
    case InGameMessage::TYPE_WEAPON_UNLOCKED:
    case InGameMessage::TYPE_KILL_SIGNATURE_UNLOCKED:
        title = GetConstant(81, message->type == InGameMessage::TYPE_WEAPON_UNLOCKED ? 178 : 174);
        // The icon is a frame number: 0 for kill signatures, 1 for weapons, 2 for skills and 3 for
        // both kinds of grenade.
        icon = message->type == InGameMessage::TYPE_WEAPON_UNLOCKED ? 1 : 0;
        std::snprintf(name, sizeof name, "%s", stringOf(message->value));
        break;
    case InGameMessage::TYPE_SKILL_UNLOCKED:
    case InGameMessage::TYPE_SKILL_LEVEL_UNLOCKED:
    {
        title = GetConstant(81, message->type == InGameMessage::TYPE_SKILL_UNLOCKED ? 176 : 177);
        icon = 2;
        const SkillsMP::Skill skill =
            SkillsMP::GetSkill(static_cast<SkillsMP::eSkills>(message->value), message->extra);
        // Split into sign and size as for XP: a value of −10 becomes '-' and 10, followed by the
        // skill's name.
        const long long value = skill.value;
        const FormatArgument arguments[] = {numberArgument(value >= 0 ? '+' : '-'),
                                            numberArgument(value >= 0 ? value : -value),
                                            textArgument(stringOf(skill.nameText))};
        formatDataText(name, sizeof name, stringOf(GetConstant(81, 97)), arguments, 3);
        break;
    }
    case InGameMessage::TYPE_FRAG_GRENADES_UNLOCKED:
    case InGameMessage::TYPE_FLASH_GRENADES_UNLOCKED:
        title = GetConstant(81, message->type == InGameMessage::TYPE_FRAG_GRENADES_UNLOCKED ? 173 : 172);
        icon = 3;
        // The count serves as the name, so two grenades put "2" into the title string.
        std::snprintf(name, sizeof name, "%d", message->value);
        break;
    default:
        break;
    }
    // A missing name leaves the whole text empty.
    char text[k_textSize] = {};
    if (title != -1 && name[0])
    {
        const FormatArgument argument = textArgument(name);
        formatDataText(text, sizeof text, stringOf(title), &argument, 1);
    }
    reel::character* anim = Child("allUnlockable.anim");
    if (MenuManager::s_instance && anim)
        MenuManager::s_instance->SetText("unlockName", text, anim, true);
    // The test of anim matters because Child would otherwise look for "icon" from the menu's own
    // clip.
    if (reel::character* iconClip = anim && icon >= 0 ? Child("icon", anim) : nullptr)
        owner->GotoFrame(iconClip, icon, false);
    SetVisible(true);
    if (reel::character* unlockable = Child("allUnlockable"))
    {
        unlockable->set_visible(true);
        owner->PlayAnim(unlockable, "show", 0);
    }
}

void MenuInGameMessage::ShowMPStartGameObjective(int stringId)
{
    // Written even when a menu is open, since the delayed start in Update plays the banner without
    // setting its text.
    if (MenuManager::s_instance && Clip())
        MenuManager::s_instance->SetText("ShowGameMode.mc_mode.lbl", stringOf(stringId), Clip(), true);
    if (MenuManager::s_instance && MenuManager::s_instance->GetMenuStackCount() > 0)
    {
        m_showModePending = true;
        return;
    }
    SetVisible(true);
    SetShown("ShowGameMode");
    SetShown("ShowGameMode.mc_mode");
    SetShown("ShowGameMode.mc_mode.lbl");
    if (reel::character* banner = Child("ShowGameMode"))
        owner->PlayAnim(banner, "show", 0);
}

void MenuInGameMessage::ShowMPHostChanged(const char* hostName)
{
    // Uses the same label as the objective banner and replaces its text. Unlike the objective,
    // this notice does not wait for open menus.
    if (MenuManager::s_instance && Clip())
        MenuManager::s_instance->SetText("ShowGameMode.mc_mode.lbl", hostName ? hostName : "", Clip(), true);
    SetVisible(true);
    SetShown("ShowGameMode");
    SetShown("ShowGameMode.mc_mode");
    if (reel::character* banner = Child("ShowGameMode"))
        owner->PlayAnim(banner, "newHost", 0);
}
