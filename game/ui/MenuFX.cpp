/*
 * Keeps a stack of menu states and steers their clips through showing, covering and hiding.
 * Registration comes first and finds and hides the clips; SetMenu and PopMenu then change the
 * stack, call the states' hooks, start animations and move context and focus to the new top.
 * Hiding ends later: a state is only marked STATUS_HIDING, and Update hides its clip once it has
 * stopped playing and no click is pending. Events go to the state whose clip holds the character,
 * commands to the top one.
 */
#include "game/ui/MenuFX.h"

#include <cstring>

#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/sprite_instance.h"

namespace {

int g_timeWithSameClickedCharacter = 0;

// The cast is valid only for characters that pass is(2); others give null, which the callers skip.
reel::sprite_instance* asClip(reel::character* c)
{
    return c && c->is(2) ? static_cast<reel::sprite_instance*>(c) : nullptr;
}

} // namespace

MenuFX::State::State(const char* stateName)
{
    // Bounded: a longer name is cut at a UTF-8 character boundary.
    const char* source = stateName ? stateName : "";
    std::size_t length = std::strlen(source);
    if (length >= sizeof(name))
        length = static_cast<std::size_t>(RenderFX::CompleteUtf8Length(source, static_cast<int>(sizeof(name) - 1)));
    std::memcpy(name, source, length);
    name[length] = '\0';
}

MenuFX::State::~State()
{
    clip = nullptr;
    savedFocus = nullptr;
}

MenuFX::MenuFX() { SetEventListener(this); }

// The lists hold bare pointers and delete nothing: a state belongs to whoever registered it and
// must live as long as it is listed.
MenuFX::~MenuFX()
{
    m_states.clear();
    m_stack.clear();
}

void MenuFX::RegisterState(State* state, const char* clipName)
{
    if (!state)
        return;
    state->owner = this;
    m_states.push_back(state);
    reel::character* c = Find(clipName ? clipName : state->name);
    state->clip = c;
    if (!c)
    {
        // Nothing to show: the state stays registered but never appears.
        reel::log_error("MenuFX: no clip %s for the menu %s\n", clipName ? clipName : state->name, state->name);
        return;
    }
    c->set_visible(false);
    // Runs only with owner and clip already set, so the hook can use both.
    state->Create();
}

void MenuFX::RegisterStates(State** states, int count)
{
    if (!states || count <= 0)
        return;
    // All states are listed before the first Create runs, so a hook can find its siblings through
    // GetState.
    for (int i = 0; i < count; ++i)
    {
        if (!states[i])
            continue;
        states[i]->owner = this;
        m_states.push_back(states[i]);
    }
    for (int i = 0; i < count; ++i)
    {
        State* state = states[i];
        reel::character* c = state ? Find(state->name) : nullptr;
        if (!c)
            continue;
        state->clip = c;
        c->set_visible(false);
        state->Create();
    }
    if (GetContext())
    {
        CharacterIterator& buttons = FindCharacters(GetContext(), "btn", 0);
        for (int k = 0; k < buttons.size(); ++k)
            if (reel::sprite_instance* clip = asClip(buttons[k]))
                clip->set_enabled(true);
    }
}

MenuFX::State* MenuFX::GetState(const char* stateName) const
{
    if (!stateName)
        return nullptr;
    for (State* state : m_states)
        if (std::strcmp(state->name, stateName) == 0)
            return state;
    return nullptr;
}

bool MenuFX::IsStateInStack(const State* state) const
{
    for (const State* entry : m_stack)
        if (entry == state)
            return true;
    return false;
}

// Climbs from the character through its parents for each entry, so an event in a covered menu
// reaches that menu. A null character goes to the top state; an empty stack gives null.
MenuFX::State* MenuFX::GetStateHandler(reel::character* character) const
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
    {
        reel::character* clip = (*it)->clip.get_ptr();
        if (!clip)
            continue;
        for (reel::character* at = character; at; at = at->get_parent())
            if (at == clip)
                return *it;
    }
    return GetCurrentState();
}

void MenuFX::SetClipEnabled(State* state, bool enabled)
{
    if (!(GetInputBehavior() & INPUT_DISABLE_COVERED_MENUS))
        return;
    if (reel::sprite_instance* clip = asClip(state->clip.get_ptr()))
        clip->set_enabled(enabled);
}

// With A on top, pushing B leaves A, B on the stack, while switching leaves B in A's place.
void MenuFX::SetMenu(const char* stateName, bool push)
{
    State* state = GetState(stateName);
    if (!state)
        return;
    const bool animations = !(GetInputBehavior() & INPUT_NO_ANIMATIONS);
    if (!m_stack.empty())
    {
        State* top = m_stack.back();
        top->LostFocus();
        if (!push)
            top->Hide();
        if (animations)
        {
            bool covered = false;
            // A covered menu without a "focus_out" animation falls back to "hide", and Update then
            // hides its clip when that ends.
            if (push && PlayAnim(top->clip.get_ptr(), "focus_out"))
            {
                top->status = STATUS_COVERED;
                covered = true;
            }
            if (!covered && PlayAnim(top->clip.get_ptr(), "hide"))
                top->status = STATUS_HIDING;
        }
        // Read before the new menu's default focus replaces it; PopMenu gives it back.
        top->savedFocus = GetController(0).focus.get_ptr();
        SetClipEnabled(top, false);
        if (!push)
            m_stack.pop_back();
    }
    m_stack.push_back(state);
    reel::character* clip = state->clip.get_ptr();
    if (clip)
        clip->set_visible(true);
    SetClipEnabled(state, true);
    // Must come before SetFocusDefault, which looks for buttons in the context.
    SetContext(clip);
    if (animations)
        PlayAnim(clip, "show");
    if (GetInputBehavior() & INPUT_STICKY_FOCUS)
        SetFocusDefault();
    state->Show();
    state->GotFocus();
    // Also replaces a STATUS_HIDING left from an earlier hide, which would make Update hide the
    // clip again.
    state->status = STATUS_SHOWN;
}

void MenuFX::PopMenu()
{
    if (m_stack.empty())
        return;
    const bool animations = !(GetInputBehavior() & INPUT_NO_ANIMATIONS);
    State* top = m_stack.back();
    top->LostFocus();
    top->Hide();
    if (animations)
        PlayAnim(top->clip.get_ptr(), "hide");
    // Set even without animations, because the clip is hidden only in Update.
    top->status = STATUS_HIDING;
    SetClipEnabled(top, false);
    SetContext(GetFlashRoot());
    m_stack.pop_back();
    if (m_stack.empty())
        return;

    State* next = m_stack.back();
    reel::character* clip = next->clip.get_ptr();
    if (clip)
        clip->set_visible(true);
    SetClipEnabled(next, true);
    SetContext(clip);
    if (animations && !PlayAnim(clip, "focus_in"))
        PlayAnim(clip, "show");
    if (GetInputBehavior() & INPUT_STICKY_FOCUS)
    {
        if (reel::character* saved = next->savedFocus.get_ptr())
        {
            // savedFocus is only a weak reference, so this keeps the character alive across
            // ResetFocus.
            reel::smart_ptr<reel::character> hold = saved;
            ResetFocus(0);
            SetFocus(saved, 0);
        }
        else
            next->savedFocus = nullptr;
    }
    next->GotFocus();
    next->status = STATUS_UNCOVERED;
}

// Unlike repeated PopMenu calls, this gives the states no LostFocus, starts no "hide" animation
// and uncovers no menu below.
void MenuFX::PopAll()
{
    while (!m_stack.empty())
    {
        State* top = m_stack.back();
        top->Hide();
        top->status = STATUS_HIDING;
        m_stack.pop_back();
    }
    SetContext(GetFlashRoot());
}

void MenuFX::SetFocusDefault()
{
    CharacterIterator* buttons = GetContext() ? &FindCharacters(GetContext(), "btn", 1 | 2) : nullptr;
    if (buttons && buttons->size() > 0)
        SetFocus((*buttons)[0], 0);
    else
        ResetFocus(0);
}

void MenuFX::OnEvent(RenderFX::Event& event)
{
    if (State* state = m_stack.empty() ? nullptr : GetStateHandler(event.character))
        state->OnEvent(event);
}

bool MenuFX::CanHandleEvent(RenderFX::Event& event)
{
    State* state = m_stack.empty() ? nullptr : GetStateHandler(event.character);
    return state ? state->CanHandleEvent(event) : true;
}

void MenuFX::OnFSCommand(const char* command, const char* arguments)
{
    if (!m_stack.empty())
        m_stack.back()->OnFSCommand(command, arguments);
}

int MenuFX::GetPendingClickWait() { return g_timeWithSameClickedCharacter; }

void MenuFX::Update(int milliseconds, bool wholeFrames)
{
    RenderFX::Update(milliseconds, wholeFrames);
    if (!m_stack.empty())
    {
        m_stack.back()->Update(milliseconds);
        // Starts just below the top: with three menus it visits 1 and 0, with one menu none.
        for (std::size_t i = m_stack.size() - 1; i-- > 0;)
        {
            reel::character* clip = m_stack[i]->clip.get_ptr();
            if (clip && clip->get_visible())
                m_stack[i]->UpdateBackground(milliseconds);
        }
    }
    for (State* state : m_states)
    {
        reel::character* clip = state->clip.get_ptr();
        if (state->status != STATUS_HIDING || !clip || clip->get_play_state() != reel::character::STOP ||
            !clip->get_visible())
            continue;
        Controller& first = GetController(0);
        if (first.pendingClick)
        {
            // The wait adds up per hiding clip: two of them in a 16 ms update add 32. At exactly
            // 5000 the click is still kept; above that it is dropped, and the clip can hide in
            // this same pass.
            g_timeWithSameClickedCharacter += milliseconds;
            if (g_timeWithSameClickedCharacter > k_pendingClickTimeout)
                first.pendingClick = nullptr;
        }
        else
            g_timeWithSameClickedCharacter = 0;
        bool pending = false;
        // Only controller 0's click times out; one pending on another controller keeps the clip
        // visible until it ends.
        for (int c = 0; c < k_controllerCount; ++c)
            pending = pending || GetController(c).pendingClick;
        if (!pending)
            clip->set_visible(false);
    }
}

// Leaves no state registered, so menus must be registered again before SetMenu can find them.
void MenuFX::Unload()
{
    RenderFX::Unload();
    m_states.clear();
    m_stack.clear();
}
