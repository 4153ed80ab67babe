#pragma once
// One menu of the SWF menu layer. The menus themselves (their movies, states and commands)
// are not built yet: a menu is never visible and shows no message.

class MenuBase
{
public:
    virtual ~MenuBase();

    virtual bool IsVisible() const;
    // Shows message `id` in this menu when it is a message box; nothing is shown yet.
    virtual void DisplayError(int id);
};
