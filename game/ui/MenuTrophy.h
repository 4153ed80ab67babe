#pragma once
// The achievement pop-ups of the in-game movie, the clip "ACHIEVEMENTS": one at a time, each
// shown for two seconds and then hidden; those reported meanwhile wait in order.

#include <vector>

#include "game/ui/MenuBase.h"

class MenuTrophy : public MenuBase
{
public:
    // Room of the rewritten achievement name; a longer one is cut.
    static const int k_textSize = 512;

    MenuTrophy();

    void StartTrophyDisplay(int stringId);
    void SetTrophyText(int stringId);

    // Times the pop-up and serves the queue; replaces the base update.
    void Update(int milliseconds) override;
    using MenuBase::Update;

    int GetQueueSize() const { return static_cast<int>(m_queue.size()); }
    int GetCurrent() const { return m_current; }
    int GetElapsed() const { return m_elapsed; }

private:
    int m_elapsed = 0;
    int m_current = -1;
    std::vector<int> m_queue;
    int m_duration = 2000;
};
