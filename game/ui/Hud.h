#pragma once
// The in-game HUD controller. Of it exist what the application shell and the sprite controls
// use: whether it is hidden, its loading menu, the layout number, the HUD event flags and the
// interface customisation mode. The rest of the controller (its SWF layer, the player's
// movement, aim, shots and actions, grenade warnings, clickable texts) is not built yet: it is
// never hidden, has no loading menu, reports no grenade near the player and shows no text.

#include <cstdint>
#include <vector>

#include "game/ui/HUDControl.h"

class MenuBase;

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

    // HUD events: one flag per event id, ids 0 to the constant (57, 44) − 1. Ids outside are
    // never set and never detected.
    // True when the event's flag is set; `consume` clears it.
    bool DetectEvent(int id, bool consume);
    void SetEvent(int id);
    void ClearEvents();

    // The interface customisation mode: the player drags the customisable controls; control
    // automats and sprite animations stand still.
    bool IsCustomizingInterface() const { return m_customizingInterface; }
    void SetCustomizingInterface(bool on) { m_customizingInterface = on; }

    // A live grenade near the player (any, frag, flash); no grenades exist yet: false.
    bool HasGrenadeInProximity() const { return false; }
    bool HasFragGrenadeInProximity() const { return false; }
    bool HasFlashGrenadeInProximity() const { return false; }
    // Shows the clickable text of a weapon; the SWF layer is not built: nothing is shown.
    void SetClickableText(int) {}

    // Used by the menus' commands
    // Ends the pause menu's pause (the argument says whether the pause menu was shown).
    virtual void UnPause(int fromMenu);
    // Puts the customisable controls back where the layout has them.
    virtual void ResetHUDPositions();
    // Keeps the customised control positions in the layout's file.
    virtual void SaveHUDPositions();

protected:
    int m_currentLayout = 0;

private:
    // Made with the constant (57, 44) entries on first use.
    bool EnsureEvents();

    std::vector<std::uint8_t> m_events;
    bool m_customizingInterface = false;
};
