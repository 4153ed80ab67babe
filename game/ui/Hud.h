#pragma once
// The in-game HUD as the application shell sees it: whether it is hidden and its loading
// menu. The HUD's controls and movies are not built yet: it is never hidden and has no
// loading menu.

class MenuBase;

// One control of the HUD.
class HUDControl
{
public:
    virtual ~HUDControl();
    virtual void DeActivate();
};

class Hud
{
public:
    virtual ~Hud();

    // While the HUD is hidden, touch positions are scaled to the application's screen size.
    virtual bool IsHidden() const;
    // The loading screen's menu; null when the HUD has none.
    virtual MenuBase* GetLoadingMenu() const;
    // The control that the loading state deactivates; null when the HUD has none.
    virtual HUDControl* GetLoadingControl() const;
    virtual void HideLoading();
    // Turns the loading screen into its press-to-continue form.
    virtual void AllowStartNextLevel();
    // Rebuilds the controls for a layout number (the control scheme); the stand-in keeps the
    // number only.
    virtual void ChangeHUD(int layout);
    // The layout the controls were last built for.
    virtual int GetCurrentLayout() const;

protected:
    int m_currentLayout = 0;
};
