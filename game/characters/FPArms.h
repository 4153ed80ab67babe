#pragma once
// The player's first-person arms and camera rig as the HUD sees it: the action-lock counter,
// above 0 while an arms animation forbids new actions. The rig is not built yet.

class FPArms
{
public:
    virtual ~FPArms() {}
    int GetActionLockCounter() const { return m_actionLockCounter; }
    void SetActionLockCounter(int count) { m_actionLockCounter = count; }

private:
    int m_actionLockCounter = 0;
};
