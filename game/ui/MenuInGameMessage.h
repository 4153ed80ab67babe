#pragma once
// The HUD movie's message area, the clip "IGMMessages": a scrolling list of up to three lines
// (kill messages and custom messages), one XP message at a time (XP gained, new ranks) and one
// unlock message at a time (weapons, skills, kill signatures, grenades), plus the multiplayer
// objective and host-changed banners. The HUD feeds it; the movie paces it through four global
// variables that it sets when its animations are ready.

#include <cstdint>
#include <deque>
#include <memory>

#include "game/ui/MenuBase.h"

// One queued message.
struct InGameMessage
{
    enum EMessageType
    {
        TYPE_CUSTOM = 0,
        TYPE_KILL = 1,
        TYPE_XP = 2,
        TYPE_WEAPON_UNLOCKED = 3,
        TYPE_SKILL_UNLOCKED = 4,
        TYPE_SKILL_LEVEL_UNLOCKED = 5,
        TYPE_KILL_SIGNATURE_UNLOCKED = 6,
        TYPE_FRAG_GRENADES_UNLOCKED = 7,
        TYPE_FLASH_GRENADES_UNLOCKED = 8,
        TYPE_NEW_RANK = 9
    };
    static const int k_textSize = 32;
    // A kill message keeps each name in one half of the text.
    static const int k_nameSize = k_textSize / 2;

    // A kill message: the killer in the first half of the text, the victim in the second.
    char text[k_textSize] = {};
    const char* killerName = nullptr;
    const char* victimName = nullptr;
    std::int32_t weapon = -1;
    std::int32_t type = TYPE_CUSTOM;
    std::int32_t value = -1;
    std::int32_t amount = 0;
    std::int32_t extra = 0;
    bool flag = false;
};

class MenuInGameMessage : public MenuBase
{
public:
    static const int k_lineSlots = 3;
    // Milliseconds a line stays.
    static const int k_lineTime = 5000;
    // Room of an XP or unlock text, terminator included.
    static const int k_textSize = 256;

    MenuInGameMessage();
    ~MenuInGameMessage() override;

    void AddKillMessage(const char* killer, const char* victim, int weaponFrame);
    void AddMessage(const char* text, int formatStringId);
    void AddXPMessage(int reasonStringId, int xp);
    void AddXPMessage(int reasonStringId, int xp, int argument);
    void AddUnlockNewRankMessage(int formatStringId, int rankNameStringId);
    void AddWeaponUnlockedMessage(int nameStringId);
    void AddGrenadeFragUnlockedMessage(int count);
    void AddGrenadeFlashUnlockedMessage(int count);
    void AddSkillUnlockedMessage(int skill, int level);
    void AddKillSignatureUnlockedMessage(int nameStringId);
    void AddItemUnlockedMessage(int type, int value, bool flag, int extra);
    // Between matches: the lines, kill, custom and XP messages go; queued unlocks stay.
    void ClearMessages();

    void ShowMPStartGameObjective(int stringId);
    void ShowMPHostChanged(const char* hostName);

    void Update(int milliseconds) override;
    using MenuBase::Update;
    void UpdateMessagesStatus();
    void ShowNextMessage();
    void ShowNextXPMessage();
    void ShowNextItemUnlockedMessage();

    int GetLineCount() const { return m_lineCount; }
    int GetHead() const { return m_head; }
    // −1 for a free slot.
    int GetLineTimer(int slot) const { return slot >= 0 && slot < k_lineSlots ? m_lineTimers[slot] : -1; }
    int GetQueuedMessages() const { return static_cast<int>(m_messages.size()); }
    int GetQueuedXPMessages() const { return static_cast<int>(m_xpMessages.size()); }
    int GetQueuedUnlockMessages() const { return static_cast<int>(m_unlockMessages.size()); }
    bool IsObjectivePending() const { return m_showModePending; }

private:
    typedef std::deque<std::unique_ptr<InGameMessage>> Queue;

    reel::character* Clip() const { return clip.get_ptr(); }
    // Below the clip; null without it.
    reel::character* Child(const char* path, reel::character* start = nullptr);
    void SetShown(const char* path, reel::character* start = nullptr);
    // The clip of a ring slot ("mc_message01" to "mc_message03").
    reel::character* LineClip(int slot);
    // Reads a movie variable that the movie sets to true, and resets it.
    static bool TakeFlag(const char* name);

    Queue m_messages;
    int m_head = 0;
    int m_lineCount = 0;
    bool m_messagesReady = true;
    bool m_showModePending = false;
    Queue m_xpMessages;
    bool m_xpReady = true;
    Queue m_unlockMessages;
    bool m_unlockReady = true;
    int m_lineTimers[k_lineSlots] = {-1, -1, -1};
};
