#pragma once
// The player's first-person arms and camera rig as the HUD sees it: the action-lock counter,
// above 0 while an arms animation forbids new actions. The rig is not built yet.

class FPArms
{
public:
    virtual ~FPArms() {}

    // While above 0 an action holds the view.
    int m_actionLockCounter = 0;
};
