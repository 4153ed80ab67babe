/*
 * Turns HUD-list resources into trees of controls, stacks them and runs one frame of the top tree.
 * Loading is recursive: a record is read, its control is built, then its children follow from the
 * same stream, with one stop flag and one depth counter shared by the whole load. Update depends
 * on its order: queued stack changes, then touch mapping, then the tree's own update. Touch slots
 * hold plain pointers into the trees, so each function that deletes a stacked tree first empties
 * the slots that point into it.
 */
#include "game/ui/HUDEngine.h"

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/ResStream.h"
#include "game/app/TouchScreenIPhone.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/HUDWidgets.h"

namespace {

// Nesting of control records a HUD list may have; real layouts stay within a few levels.
constexpr int k_maxDepth = 32;

} // namespace

TouchScreenBase* HUDEngine::s_touchScreenOverride = nullptr;

HUDEngine::HUDEngine()
    : m_stackSize(0), m_stack(), m_requestCount(0), m_requestKinds(), m_requestArgsA(), m_requestArgsB(),
      m_frameCount(0), m_touchSlots(), m_touchFilter(), m_touchFilterCount(0), m_origin(0.f, 0.f),
      m_loadStopped(false), m_loadDepth(0)
{
    // A null control marks a free slot. The id by itself proves nothing, so the searches below
    // look at the control as well.
    for (TouchSlot& slot : m_touchSlots)
        slot = TouchSlot{-1, nullptr};
}

// PopAll calls the virtual EnsureNotRendering. During destruction that call reaches this class's
// empty version, since any derived part is already gone.
HUDEngine::~HUDEngine() { PopAll(); }

TouchScreenBase* HUDEngine::GetTouchScreen()
{
    if (s_touchScreenOverride)
        return s_touchScreenOverride;
    // Without an application there is no tracker, so callers must accept null; touches are then
    // skipped while the rest of the frame still runs.
    return Application::s_instance ? Application::s_instance->GetTouchScreen() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading the HUD list

HUDControl* HUDEngine::CreateAndLoadControl(int resourceId, int b)
{
    ResStream file(resourceId);
    if (!file.IsValid())
    {
        appLog("HUDEngine: HUD list %d cannot be opened\n", resourceId);
        return nullptr;
    }
    DataStream stream(file, DataStream::LITTLE_ENDIAN_DATA);
    // Both fields describe a single load and are reset here, so a list that stopped early does not
    // block the next one. The stream overload leaves them as they are, because it calls itself for
    // children.
    m_loadStopped = false;
    m_loadDepth = 0;
    return CreateAndLoadControl(stream, nullptr, resourceId, b);
}

namespace {

// Reads the record before creating the control, so a damaged record builds nothing. The record is
// a local: strings that the control did not take are freed when it goes out of scope.
template <class Control, class Record>
HUDControl* readControl(DataStream& stream, int type, HUDEngine& engine, HUDControl* parent)
{
    Record record;
    if (!record.Read(stream))
        return nullptr;
    Control* control = new Control(type, engine, parent);
    control->Load(record);
    return control;
}

} // namespace

HUDControl* HUDEngine::CreateAndLoadControl(DataStream& stream, HUDControl* parent, int resourceId, int b)
{
    if (m_loadStopped)
        return nullptr;
    // The four bytes are needed by the Peek4 below. The root is read at depth 0, so depths 0 to 31
    // are accepted and a record at depth 32 stops the load.
    if (m_loadDepth >= k_maxDepth || stream.Size() - stream.Tell() < 4)
    {
        appLog("HUDEngine: HUD list %d: %s; the rest is not read\n", resourceId,
                    m_loadDepth >= k_maxDepth ? "controls nested too deep" : "a control record is missing");
        m_loadStopped = true;
        return nullptr;
    }
    // Only peeked, because the record's own Read takes the type again as its first field.
    const int type = stream.Peek4();
    // The argument is an index into constant group 29, not the type number itself. Index 5 has no
    // branch below, so a type that equals only that constant is reported as unknown.
    auto is = [type](int k) { return type == GetConstant(29, k); };
    HUDControl* control = nullptr;
    bool known = true;
    if (is(0))
        control = readControl<ClickableObject, Structs::HUDControlPure>(stream, type, *this, parent);
    else if (is(1))
        control = readControl<Digits, Structs::DigitsPure>(stream, type, *this, parent);
    else if (is(2) || is(3) || is(4))
        control = readControl<HUDControl, Structs::HUDControlPure>(stream, type, *this, parent);
    else if (is(6))
    {
        Structs::HUDControlPure record;
        // This reader shares the stream and keeps no position of its own, so it continues wherever
        // the common record ends.
        Structs::HUDReader extra(stream);
        const bool ok = record.Read(stream);
        const int percent = ok ? extra.Int() : 0;
        if (ok && !extra.Failed())
        {
            ReticleTargetter* reticle = new ReticleTargetter(type, *this, parent);
            reticle->Load(record, percent);
            control = reticle;
        }
    }
    else if (is(7))
        control = readControl<Thumbstick, Structs::HUDControlPure>(stream, type, *this, parent);
    else if (is(8))
        control = readControl<ThumbstickBase, Structs::ThumbstickBasePure>(stream, type, *this, parent);
    else if (is(9))
    {
        Structs::HUDControlPure record;
        Structs::HUDReader extra(stream);
        const bool ok = record.Read(stream);
        // Null can mean an empty string as well as a failed read, so success is judged by Failed()
        // and not by the pointer.
        char* text = ok ? extra.String() : nullptr;
        if (ok && !extra.Failed())
        {
            ThumbstickTip* tip = new ThumbstickTip(type, *this, parent);
            tip->Load(record, text);
            control = tip;
        }
        else
            delete[] text;
    }
    else if (is(10))
        control = readControl<TouchPad, Structs::TouchPadPure>(stream, type, *this, parent);
    else
        known = false;

    // A record carries no total size, so there is no way to skip a bad one and find the next. The
    // flag ends the loops of all enclosing calls, which still return their controls with the
    // children added so far.
    if (!control)
    {
        appLog(known ? "HUDEngine: HUD list %d: a control record of type %d is damaged; the rest is not read\n"
                          : "HUDEngine: HUD list %d: unknown control type %d; the rest is not read\n",
                    resourceId, type);
        m_loadStopped = true;
        return nullptr;
    }

    Structs::HUDReader in(stream);
    const int children = in.Int();
    // Each child needs at least the four bytes of its type, which bounds the count: with 40 bytes
    // left, 10 children pass and 11 are refused. The control itself is kept, without children.
    if (in.Failed() || children < 0 || children > (stream.Size() - stream.Tell()) / 4)
    {
        appLog("HUDEngine: HUD list %d: child count %d does not fit the list; the rest is not read\n", resourceId,
                    children);
        m_loadStopped = true;
    }
    ++m_loadDepth;
    for (int i = 0; i < children && !m_loadStopped; ++i)
    {
        HUDControl* child = CreateAndLoadControl(stream, control, resourceId, b);
        // A refused child has no other owner, so it is deleted here. A null child means that the
        // stop flag is set, which ends the loop.
        if (child && !control->AddChild(*child))
            delete child;
    }
    --m_loadDepth;
    // Runs after the children are in place, so a child is reported before its parent.
    // RefreshControl reports in the opposite order, parent first.
    OnControlLoaded(control);
    return control;
}

// This version makes a plain control for one type and returns null for the others. The parent is
// only passed to the constructor; AddChild is left to the caller.
HUDControl* HUDEngine::CreateControl(int type, HUDControl* parent)
{
    return type == GetConstant(29, 3) ? new HUDControl(type, *this, parent) : nullptr;
}

void HUDEngine::RefreshControl(HUDControl* control)
{
    if (!control)
        return;
    OnControlLoaded(control);
    for (int i = 0; i < control->GetChildCount(); ++i)
        RefreshControl(control->GetChild(i));
}

// Covers the covered screens too, not just the top one, so they are up to date when a pop reveals
// them.
void HUDEngine::RefreshAllControls()
{
    for (int i = 0; i < m_stackSize; ++i)
        RefreshControl(m_stack[i]);
}

// ---------------------------------------------------------------------------------------------
// Stack

void HUDEngine::InitAll()
{
    for (int i = 0; i < m_stackSize; ++i)
        m_stack[i]->Init();
}

// A null tree is ignored, so a failed load leaves the stack as it was. The tree is stored before
// Init runs, so that GetRoot already returns it to code called from there.
void HUDEngine::Push(HUDControl* root)
{
    if (!root)
        return;
    if (m_stackSize >= k_maxStack)
    {
        appDebugLog("HUDEngine: %d screens already stacked; the new one is dropped\n", m_stackSize);
        delete root;
        return;
    }
    m_stack[m_stackSize++] = root;
    root->Init();
}

void HUDEngine::Push(int resourceId, int b) { Push(CreateAndLoadControl(resourceId, b)); }

// The new tree is loaded while the old ones still exist. With A and B stacked, switching to C
// leaves C alone; if C cannot be loaded, B stays on top and only A is deleted.
void HUDEngine::Switch(int resourceId, int b)
{
    Push(resourceId, b);
    PopAllUnderRoot();
}

void HUDEngine::Pop()
{
    EnsureNotRendering();
    if (m_stackSize == 0)
        return;
    // Must come before the delete: ResetTouchInfo is called on the held controls, which have to be
    // alive.
    UnmapAllTouch();
    HUDControl* root = m_stack[--m_stackSize];
    // The tree is off the stack before it is deleted, so GetRoot called from a destructor gives
    // the tree below or null.
    m_stack[m_stackSize] = nullptr;
    delete root;
    // The count restarts only when the last tree goes; popping down to another tree keeps it
    // running.
    if (m_stackSize == 0)
        m_frameCount = 0;
}

void HUDEngine::PopAll()
{
    EnsureNotRendering();
    while (m_stackSize > 0)
        Pop();
}

void HUDEngine::PopAllUnderRoot()
{
    if (m_stackSize <= 1)
        return;
    // Touches on the top tree survive, unlike in Pop, which releases them all.
    HUDControl* top = m_stack[m_stackSize - 1];
    // Touches held by the trees that go are let go first.
    for (TouchSlot& slot : m_touchSlots)
        if (slot.control && slot.control->GetRootParent() != top)
            slot = TouchSlot{-1, nullptr};
    // The size stays unchanged during the deletes, so GetRoot still finds the top tree. With three
    // trees, entries 0 and 1 are deleted and entry 2 moves to 0; what remains above the new size
    // is not read again.
    for (int i = 0; i < m_stackSize - 1; ++i)
    {
        delete m_stack[i];
        m_stack[i] = nullptr;
    }
    m_stack[0] = top;
    m_stackSize = 1;
}

// The three arrays share one index, so an entry must be written to all of them before the count
// grows. Nothing changes on the stack until the next Update.
void HUDEngine::Request(int kind, int a, int b)
{
    if (m_requestCount >= k_maxRequests)
    {
        appDebugLog("HUDEngine: %d requests already queued; request %d is dropped\n", m_requestCount, kind);
        return;
    }
    m_requestKinds[m_requestCount] = kind;
    m_requestArgsA[m_requestCount] = a;
    m_requestArgsB[m_requestCount] = b;
    ++m_requestCount;
}

// ---------------------------------------------------------------------------------------------
// Frame

void HUDEngine::Update(int dt)
{
    // The queue is taken before it is carried out: screens initialised now may queue more,
    // which wait for the next update.
    const int count = m_requestCount;
    int kinds[k_maxRequests];
    int argsA[k_maxRequests];
    int argsB[k_maxRequests];
    for (int i = 0; i < count; ++i)
    {
        kinds[i] = m_requestKinds[i];
        argsA[i] = m_requestArgsA[i];
        argsB[i] = m_requestArgsB[i];
    }
    m_requestCount = 0;
    for (int i = 0; i < count; ++i)
    {
        switch (kinds[i])
        {
        case k_requestPush:
            Push(argsA[i], argsB[i]);
            break;
        // A count of 0 pops nothing, and the loop stops at an empty stack: 3 requested with two
        // trees pops two.
        case k_requestPop:
            // −1 pops the top screen, n pops n screens.
            for (int n = argsA[i] < 0 ? 1 : argsA[i]; n > 0 && !IsEmpty(); --n)
                Pop();
            break;
        case k_requestPopAll:
            PopAll();
            break;
        // The old trees are deleted before the new one is loaded, so the two are not held
        // together. If the load fails the stack stays empty, whereas Switch would keep the old
        // top.
        case k_requestPopAllPush:
            PopAll();
            Push(argsA[i], argsB[i]);
            break;
        default:
            break;
        }
    }

    // Fetched after the requests, so a screen pushed by them gets its touches and its first update
    // in this same frame.
    HUDControl* root = GetRoot();
    if (!root)
    {
        ++m_frameCount;
        return;
    }
    root->SetContext(m_origin);
    if (TouchScreenBase* touch = GetTouchScreen())
    {
        for (auto it = touch->GetTouchListBegin(); it != touch->GetTouchListEnd(); ++it)
        {
            const int id = static_cast<int>(it->first);
            const TouchScreenBase::_TouchPointInfo& point = it->second;
            if (!point.active)
            {
                UnmapTouch(id);
                continue;
            }
            // Passed on as slideIn, which lets the search tell a touch coming from another control
            // from a new one. A touch that began on empty space holds no slot and is still
            // searched as new.
            const bool held = IsTouchMapped(id);
            HUDControl* control = CollideCursor(point.position.X, point.position.Y, held);
            // When nothing is hit, or the filter refuses the control, the slot is left alone: a
            // finger that slides off keeps its last control until the point becomes inactive.
            if (control && IsInTouchFilter(control))
            {
                if (held)
                    RemapTouch(id, control);
                else
                    MapTouch(id, control);
            }
        }
    }
    root->Update(dt);
    ++m_frameCount;
}

void HUDEngine::Render(float, bool)
{
    if (HUDControl* root = GetRoot())
        root->Render();
}

// ---------------------------------------------------------------------------------------------
// Touch slots

bool HUDEngine::MapTouch(int id, HUDControl* control)
{
    // Takes the first free slot; with all four in use it returns false. It does not look for the
    // id, so the caller must check IsTouchMapped first or one touch could fill two slots.
    for (TouchSlot& slot : m_touchSlots)
    {
        if (slot.control)
            continue;
        // Filled before the calls below, so that GetTouchPointInfo already finds this touch for
        // the control.
        slot = TouchSlot{id, control};
        control->UpdateTouchInfo();
        control->StoreTouchStartPosition();
        return true;
    }
    return false;
}

bool HUDEngine::RemapTouch(int id, HUDControl* control)
{
    for (TouchSlot& slot : m_touchSlots)
    {
        if (!slot.control || slot.id != id)
            continue;
        HUDControl* previous = slot.control;
        slot.control = control;
        control->UpdateTouchInfo();
        control->StoreTouchStartPosition();
        // The old control is updated after the slot has moved, so it no longer finds this touch.
        // If the touch stayed on the same control, the calls above are enough.
        if (previous && previous != control)
            previous->UpdateTouchInfo();
        return true;
    }
    return false;
}

// Moves one slot, the first that holds `from`; further touches on it stay. A null `from` matches
// nothing, but `to` is dereferenced and must not be null.
bool HUDEngine::RemapTouch(HUDControl* from, HUDControl* to)
{
    for (TouchSlot& slot : m_touchSlots)
    {
        if (!slot.control || slot.control != from)
            continue;
        slot.control = to;
        from->UpdateTouchInfo();
        to->UpdateTouchInfo();
        to->StoreTouchStartPosition();
        return true;
    }
    return false;
}

void HUDEngine::UnmapTouch(int id)
{
    for (TouchSlot& slot : m_touchSlots)
    {
        if (!slot.control || slot.id != id)
            continue;
        HUDControl* control = slot.control;
        slot = TouchSlot{-1, nullptr};
        control->ResetTouchInfo();
    }
}

// Goes through all slots, since two fingers may hold the same control. Each slot is emptied before
// ResetTouchInfo, so the control no longer finds that touch.
void HUDEngine::UnmapTouch(HUDControl* control)
{
    for (TouchSlot& slot : m_touchSlots)
    {
        if (!slot.control || slot.control != control)
            continue;
        slot = TouchSlot{-1, nullptr};
        control->ResetTouchInfo();
    }
}

void HUDEngine::UnmapAllTouch()
{
    for (TouchSlot& slot : m_touchSlots)
    {
        HUDControl* control = slot.control;
        slot = TouchSlot{-1, nullptr};
        if (control)
            control->ResetTouchInfo();
    }
}

bool HUDEngine::IsTouchMapped(int id) const
{
    for (const TouchSlot& slot : m_touchSlots)
        if (slot.control && slot.id == id)
            return true;
    return false;
}

HUDControl* HUDEngine::GetMappedControl(int id) const
{
    for (const TouchSlot& slot : m_touchSlots)
        if (slot.control && slot.id == id)
            return slot.control;
    return nullptr;
}

const TouchScreenBase::_TouchPointInfo* HUDEngine::GetTouchPointInfo(HUDControl* control)
{
    TouchScreenBase* touch = GetTouchScreen();
    // The null test on the control matters: free slots hold null, so a null argument would match
    // one and look up the id -1.
    if (!touch || !control)
        return nullptr;
    for (TouchSlot& slot : m_touchSlots)
    {
        if (slot.control != control)
            continue;
        const TouchScreenBase::_TouchPointInfo* info = touch->getTouchPointInfo(slot.id);
        // The tracker no longer knows this id, so the slot is stale. It is released here, without
        // waiting for the next Update.
        if (!info)
        {
            slot = TouchSlot{-1, nullptr};
            control->ResetTouchInfo();
        }
        return info;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Filter and searches

void HUDEngine::AddInTouchFilter(HUDControl* control)
{
    if (m_touchFilterCount >= k_maxFilter)
    {
        appDebugLog("HUDEngine: the touch filter holds %d controls already; one more is dropped\n", k_maxFilter);
        return;
    }
    // Duplicates are not merged, so a control added twice takes two places. The entries are
    // compared by address and not followed.
    m_touchFilter[m_touchFilterCount++] = control;
}

bool HUDEngine::IsInTouchFilter(HUDControl* control) const
{
    // An empty filter admits every control; adding the first one shuts out all the others.
    if (m_touchFilterCount == 0)
        return true;
    for (int i = 0; i < m_touchFilterCount; ++i)
        if (m_touchFilter[i] == control)
            return true;
    return false;
}

HUDControl* HUDEngine::FindControlByName(const char* name) const
{
    HUDControl* root = GetRoot();
    return root ? root->FindControlByName(name) : nullptr;
}

HUDControl* HUDEngine::FindControlByType(int type) const
{
    HUDControl* root = GetRoot();
    return root ? root->FindControlByType(type) : nullptr;
}

HUDControl* HUDEngine::CollideCursor(float x, float y, bool slideIn) const
{
    HUDControl* root = GetRoot();
    return root ? root->CollideTouchPoint(HUDControl::Point(x, y), slideIn) : nullptr;
}

bool HUDEngine::HasPointOnScreen() const
{
    TouchScreenBase* touch = GetTouchScreen();
    return touch && touch->getTouchPoint(1) != nullptr;
}
