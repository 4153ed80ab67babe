#pragma once
// The in-game HUD as the application shell sees it: whether it is hidden and its loading
// menu. The HUD's controls and movies are not built yet: it is never hidden and has no
// loading menu.

class MenuBase;

class Hud
{
public:
    virtual ~Hud();

    // While the HUD is hidden, touch positions are scaled to the application's screen size.
    virtual bool IsHidden() const;
    // The loading screen's menu; null when the HUD has none.
    virtual MenuBase* GetLoadingMenu() const;
};
