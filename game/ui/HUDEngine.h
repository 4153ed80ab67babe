#pragma once
// The HUD's sprite layer: a stack of control trees, each read from one HUD-list resource. The
// top tree is the current screen; it alone is updated, hit by touches and drawn. Every frame
// the engine first carries out the stack changes that scripts requested during the previous
// frame, then maps each active touch point of the touch tracker to the control under it, then
// updates the current tree.
//
// Limits: 16 trees, four queued requests, four touches held at a time, 16 controls in the
// touch filter; what goes beyond them is dropped (logged).

#include <cstdint>

#include "game/ui/HUDControl.h"

class DataStream;

class HUDEngine
{
public:
    static constexpr int k_maxStack = 16;
    static constexpr int k_maxRequests = 4;
    static constexpr int k_maxTouches = 4;
    static constexpr int k_maxFilter = 16;

    // Request kinds.
    enum
    {
        k_requestPush = 0,
        k_requestPop = 1,
        k_requestPopAll = 2,
        k_requestPopAllPush = 3
    };

    struct TouchSlot
    {
        std::int32_t id;
        HUDControl* control;
    };

    HUDEngine();
    virtual ~HUDEngine();

    HUDEngine(const HUDEngine&) = delete;
    HUDEngine& operator=(const HUDEngine&) = delete;

    virtual void EnsureNotRendering() {}
    virtual void Update(int dt);
    virtual void Render(float, bool);

    // Reads the tree of a HUD-list resource; null when it cannot be read.
    HUDControl* CreateAndLoadControl(int resourceId, int b);
    // Reads one control record and its children. Null, with a log line, when the record's
    // type is unknown or the record is damaged; the load then ends there and what was read
    // before stays.
    HUDControl* CreateAndLoadControl(DataStream& stream, HUDControl* parent, int resourceId, int b);
    virtual HUDControl* CreateControl(int type, HUDControl* parent);
    virtual void OnControlLoaded(HUDControl*) {}
    virtual void RefreshControl(HUDControl* control);
    virtual void RefreshAllControls();

    void InitAll();
    // Takes ownership; a full stack refuses (and deletes) the tree.
    void Push(HUDControl* root);
    void Push(int resourceId, int b);
    void Switch(int resourceId, int b);
    void Pop();
    void PopAll();
    void PopAllUnderRoot();
    int Size() const { return m_stackSize; }
    bool IsEmpty() const { return m_stackSize == 0; }
    HUDControl* GetRoot() const { return m_stackSize ? m_stack[m_stackSize - 1] : nullptr; }
    int GetNumFrames() const { return m_frameCount; }

    void Request(int kind, int a, int b);
    void RequestPush(int resourceId, int b) { Request(k_requestPush, resourceId, b); }
    void RequestPop() { Request(k_requestPop, -1, 0); }
    void RequestPop(int n) { Request(k_requestPop, n, 0); }
    void RequestPopAll() { Request(k_requestPopAll, 0, 0); }
    void RequestPopAllPush(int resourceId, int b) { Request(k_requestPopAllPush, resourceId, b); }
    int GetRequestCount() const { return m_requestCount; }

    // The top-level menu state's name for Render.
    void Draw(float scale, int flags) { Render(scale, flags != 0); }

    // ---- touch mapping
    bool MapTouch(int id, HUDControl* control);
    bool RemapTouch(int id, HUDControl* control);
    bool RemapTouch(HUDControl* from, HUDControl* to);
    void UnmapTouch(int id);
    void UnmapTouch(HUDControl* control);
    void UnmapAllTouch();
    bool IsTouchMapped(int id) const;
    HUDControl* GetMappedControl(int id) const;
    const TouchScreenBase::_TouchPointInfo* GetTouchPointInfo(HUDControl* control);
    const TouchSlot& GetTouchSlot(int slot) const { return m_touchSlots[slot]; }

    // ---- touch filter
    void AddInTouchFilter(HUDControl* control);
    bool IsInTouchFilter(HUDControl* control) const;
    void ClearTouchFilter() { m_touchFilterCount = 0; }

    HUDControl* FindControlByName(const char* name) const;
    HUDControl* FindControlByType(int type) const;
    HUDControl* CollideCursor(float x, float y, bool slideIn) const;
    bool HasPointOnScreen() const;

    static HUDControl::Point GetVectorBetween(const HUDControl::Point& a, const HUDControl::Point& b) { return b - a; }
    static void Move(HUDControl::Point& point, const HUDControl::Point& vector) { point += vector; }

    void SetOrigin(const HUDControl::Context& origin) { m_origin = origin; }

    // The touch tracker the engine reads: the application's unless one is given (tests).
    static TouchScreenBase* GetTouchScreen();
    static TouchScreenBase* s_touchScreenOverride;

private:
    int m_stackSize;
    HUDControl* m_stack[k_maxStack];
    int m_requestCount;
    int m_requestKinds[k_maxRequests];
    int m_requestArgsA[k_maxRequests];
    int m_requestArgsB[k_maxRequests];
    int m_frameCount;
    TouchSlot m_touchSlots[k_maxTouches];
    HUDControl* m_touchFilter[k_maxFilter];
    int m_touchFilterCount;
    HUDControl::Context m_origin;
    // Set when a record could not be read: the rest of the resource is not read.
    bool m_loadStopped;
    // Nesting of the record being read.
    int m_loadDepth;
};
