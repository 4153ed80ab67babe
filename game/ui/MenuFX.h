#pragma once
// A menu file: one SWF movie whose root holds a clip per menu screen. The menu states bound to
// those clips sit on a stack; the top one owns input and FS commands, the ones below stay drawn
// and get background updates. Pushing, switching and popping play the clips' "show", "hide",
// "focus_out" and "focus_in" animations; a clip is hidden when its "hide" animation has ended.

#include <vector>

#include "game/ui/RenderFX.h"

class MenuFX : public RenderFX, public RenderFX::EventListener
{
public:
    enum Status
    {
        STATUS_NEW = 0,
        STATUS_SHOWN = 1,
        STATUS_HIDING = 2,
        STATUS_UNCOVERED = 3,
        STATUS_COVERED = 4,
    };

    // Milliseconds a hiding menu waits for a pending click before the click is dropped.
    static const int k_pendingClickTimeout = 5000;

    class State
    {
    public:
        // The name is also the instance name of the state's clip (at most 63 bytes are kept).
        explicit State(const char* name);
        virtual ~State();

        virtual void Create() {}
        virtual void Show() {}
        virtual void Hide() {}
        virtual void GotFocus() {}
        virtual void LostFocus() {}
        virtual void Update() {}
        virtual void Update(int milliseconds)
        {
            (void)milliseconds;
            Update();
        }
        virtual void UpdateBackground() {}
        virtual void UpdateBackground(int milliseconds)
        {
            (void)milliseconds;
            UpdateBackground();
        }
        virtual void OnEvent(RenderFX::Event& event) { (void)event; }
        virtual void OnFSCommand(const char* command, const char* arguments)
        {
            (void)command;
            (void)arguments;
        }
        virtual bool CanHandleEvent(RenderFX::Event& event)
        {
            (void)event;
            return true;
        }

        MenuFX* owner = nullptr;
        char name[64];
        reel::weak_ptr<reel::character> clip;
        reel::weak_ptr<reel::character> savedFocus;
        int status = STATUS_NEW;
    };

    MenuFX();
    ~MenuFX() override;

    // The clip is Find(clipName, or the state's name); it is hidden and the state created.
    void RegisterState(State* state, const char* clipName = nullptr);
    // States without a clip are skipped; every "btn" clip below the context is enabled.
    void RegisterStates(State** states, int count);
    State* GetState(const char* name) const;
    State* GetCurrentState() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    int GetStackCount() const { return static_cast<int>(m_stack.size()); }
    bool IsStateInStack(const State* state) const;
    // The topmost state on the stack whose clip contains the character, else the top state.
    State* GetStateHandler(reel::character* character) const;

    // Unregistered names do nothing. Switching on an empty stack pushes.
    virtual void PushMenu(const char* name) { SetMenu(name, true); }
    virtual void SwitchMenu(const char* name) { SetMenu(name, false); }
    // Nothing on an empty stack.
    virtual void PopMenu();
    void PopAll();
    // Controller 0's focus to the first visible, enabled button of the current menu.
    virtual void SetFocusDefault();

    void OnEvent(RenderFX::Event& event) override;
    void OnFSCommand(const char* command, const char* arguments) override;
    bool CanHandleEvent(RenderFX::Event& event) override;

    void Update(int milliseconds, bool wholeFrames) override;
    void Unload() override;

    // The total that hiding menus have waited for controller 0's pending click.
    static int GetPendingClickWait();

private:
    void SetMenu(const char* name, bool push);
    void SetClipEnabled(State* state, bool enabled);

    std::vector<State*> m_states;
    std::vector<State*> m_stack;
};
