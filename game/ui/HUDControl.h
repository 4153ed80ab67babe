#pragma once
// One node of the HUD's sprite layer: a rectangle on the screen with an optional animated
// sprite, a touch zone, visibility, alpha, blinking and clipping, a small state automat of its
// own whose states run script instructions, and a list of child controls. Trees are built
// from the HUD list by the HUD engine, which maps touches to controls every frame and updates
// and draws the current tree.
//
// Positions are float pixels in the control's own scale: window pixels × 100 / the control's
// scale in percent. Sizes and zones are int pixels, times int milliseconds, alpha 0 to 255.

#include <cstdint>

#include "engine/core/vector2d.h"
#include "game/app/Diagnostics.h"
#include "game/app/StateAutomat.h"
#include "game/app/TouchScreenBase.h"

class AnimObject;
class HUDEngine;
class Hud;

namespace Structs {
struct HUDControlPure;
struct HUDControlState;
} // namespace Structs

class HUDControl : public StateAutomat::Interface
{
public:
    typedef korin::core::vector2d<float> Context;
    typedef korin::core::vector2d<float> Point;

    // Per control: scripts and interactions.
    static constexpr int k_maxScripts = 8;
    static constexpr int k_maxInteractions = 8;
    // The highest blink peak kept from a list: a pulse draws its sprite once for every 255 of
    // alpha, so an unbounded peak would draw one sprite millions of times a frame. 255 draws
    // at full alpha leave nothing of the frame behind them to brighten further.
    static constexpr int k_maxBlinkPeak = 255 * 255;
    // Script instructions started from within other instructions, at most.
    static constexpr int k_maxInstructionDepth = 16;

    // Condition ids answered by the controls (fixed in the program).
    enum
    {
        k_condAnimOver = 18,
        k_condActive = 24,
        k_condTouched = 304,
        k_condTouchedInZone = 305,
        k_condButtonEvent = 306,
        k_condControlEvent = 307,
        k_condHudEvent = 308,
        k_condValue309 = 309,
        k_condValue310 = 310,
        k_condValue311 = 311,
        k_condValue312 = 312,
        k_condFlag313 = 313,
        k_condDragged = 314,
        k_condFirstChildActive = 315,
        k_condLinkedActive = 316,
        k_condGrenade317 = 317,
        k_condGrenade318 = 318,
        k_condGrenade319 = 319,
        k_condFragGrenade = 320,
        k_condFlashGrenade = 321
    };

    HUDControl(int type, HUDEngine& engine, HUDControl* parent);
    virtual ~HUDControl();

    HUDControl(const HUDControl&) = delete;
    HUDControl& operator=(const HUDControl&) = delete;

    // The HUD controller of the gameplay state; null when there is none.
    static Hud* GetHud();
    // Whether the HUD is in interface customisation mode.
    static bool IsCustomizing();
    // Script instructions running now, one inside another.
    static int s_instructionDepth;

    // ---- loading
    // Takes the fields of the record (its strings pass to the control) and places it.
    void Load(Structs::HUDControlPure& record);
    virtual void Init();
    virtual void ResolveAll();
    virtual void ResolveAnimObject();
    virtual void ResolveSize();
    void SetSprite(int spriteId);
    void SetDefaultAnim(int loop);

    // ---- tree
    // False when the children array is full (the child is not added).
    bool AddChild(HUDControl& child);
    HUDControl* RemoveLastChild();
    HUDControl* GetChild(int index) const;
    int GetChildCount() const { return m_childCount; }
    HUDControl* GetParent() const { return m_parent; }
    HUDControl* GetRootParent();
    bool IsParent(HUDControl* control) const;
    HUDControl* FindControlByName(const char* name);
    HUDControl* FindControlByType(int type);
    void SetContext(const Context& context);
    const Context& GetContext() const { return m_contextOrigin; }
    Context CreateChildContext() const { return m_contextOrigin + m_position; }
    void RefreshChildrenContext();

    // ---- position
    Point GetAbsolutePosition() const { return m_contextOrigin + m_position; }
    void SetAbsolutePosition(const Point& p);
    void SetRelativePosition(const Point& p);
    const Point& GetRelativePosition() const { return m_position; }
    void ResetRelativePosition();
    void ResetChildrenRelativePosition(bool recursive);
    void SetChildrenAbsolutePosition(bool recursive, const Point& p);
    const Point& GetDefaultPosition() const { return m_defaultPosition; }

    // ---- visibility, alpha, blinking
    void SetVisible(bool visible);
    void ToggleVisible();
    bool IsVisible() const { return m_visible; }
    void SetAlpha(int alpha);
    int GetAlpha() const { return m_alpha; }
    bool IsTransparent() const { return m_alpha == 0; }
    bool IsOpaque() const { return m_alpha == 255; }
    void StartFadeIn(int speed) { m_fadeSpeed = speed; }
    void StartFadeOut(int speed) { m_fadeSpeed = -speed; }
    void StartBlink(int mode);
    void StopBlink();
    int GetBlinkMode() const { return m_blinkMode; }
    void SetClip(int sides, float fraction);
    const rect& GetClipRect() const { return m_clipRect; }

    // ---- activation
    void Activate();
    void DeActivate();
    void DeActivateChildren(bool recursive);
    bool IsActive() const { return m_active; }
    void InitAutomats();
    void ResetAutomats();

    // ---- touch
    void SetAutoTouchMapping(bool on);
    bool GetAutoTouchMapping() const { return m_autoTouchMapping; }
    bool HasValidTouchPoint() const;
    bool IsTouchPointInZone();
    void StoreTouchStartPosition() { m_touchStart = m_touchPosition; }
    void ResetTouchInfo();
    void SetTouchDetectionZoneSize(float w, float h);
    HUDControl* CollideTouchPoint(const Point& p, bool slideIn);
    virtual void UpdateTouchInfo();
    bool IsTouched() const { return m_touched; }
    bool IsFollowingTouch() const { return m_followTouch; }
    const Point& GetTouchPosition() const { return m_touchPosition; }
    const Point& GetTouchStart() const { return m_touchStart; }
    const Point& GetTouchDelta() const { return m_touchDelta; }

    // ---- update and render
    void Update(int dt);
    void UpdateAlpha(int dt);
    virtual void UpdateSelf(int dt);
    virtual void UpdateAnim(int dt);
    virtual void UpdateChildren(int dt);
    virtual void UpdateChildInteractions(int dt, bool afterChildren);
    void Render();
    virtual void RenderSelf();
    virtual void RenderChildren();

    // ---- interactions
    void Pull(HUDControl* subject, int distance, int speed, int);
    void KeepInZone(HUDControl* subject, int);
    void ExcludeFromZone(HUDControl* subject, int);
    void DisplaceRelativeToAnchor(HUDControl* subject, int distance, float step, bool towards);
    void DisplaceRelativeToZone(HUDControl* subject, float step, bool inside);

    // ---- automat and scripts
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record) override;
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void SA_OnFocusGain(StateAutomat::State& state) override;
    void SA_OnUpdate(StateAutomat::State& state, int dt) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;
    virtual void ProcessScriptInstruction(int instruction, int param, const char* text);
    virtual void PerformScripts();
    virtual void PerformScript(int index);
    virtual void SetAnim(int anim, int loop);
    virtual bool TestInZone(const Point& p);
    bool DetectButtonEvent(int id, bool consume);
    bool DetectHUDControlEvent(int id, bool consume);
    bool DetectHUDEvent(int id, bool consume);

    // ---- accessors
    const char* GetName() const { return m_name; }
    int GetType() const { return m_type; }
    AnimObject* GetAnimObject() const { return m_anim; }
    StateAutomat* GetAutomat() const { return m_automat; }
    HUDEngine& GetEngine() const { return *m_engine; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetZoneWidth() const { return m_zoneWidth; }
    int GetZoneHeight() const { return m_zoneHeight; }
    int GetScaleX() const { return m_scaleX; }
    int GetScaleY() const { return m_scaleY; }
    int GetCurrentAnim() const { return m_currentAnim; }
    int GetCurrentAnimLoop() const { return m_currentAnimLoop; }
    float GetFrameFactor() const { return m_frameFactor; }
    HUDControl* GetLinked() const { return m_linked; }
    HUDControl* GetTouchSource() const { return m_touchSource; }
    int GetInteractionCount() const { return m_interactionCount; }
    int GetScriptCount() const { return m_scriptCount; }
    const TouchScreenBase::_TouchPointInfo* GetTouchInfo() const { return m_touchInfo; }
    void SetHoldInteractions(bool hold) { m_holdInteractions = hold; }
    void SetCustomizable(bool on) { m_customizable = on; }
    bool IsCustomizable() const { return m_customizable; }
    void SetFlag313(int value) { m_flag313 = value; }

protected:
    float m_frameFactor;
    StateAutomat* m_automat;
    int m_buttonEvent;
    int m_controlEvent;
    int m_flag313;
    AnimObject* m_anim;
    int m_currentAnim;
    int m_currentAnimLoop;
    bool m_animate;
    bool m_holdInteractions;
    rect m_clipRect;
    bool m_visible;
    bool m_visibleAtStart;
    int m_blinkMode;
    int m_blinkTimer;
    int m_blinkPeriod;
    int m_blinkPeak;
    int m_pulsePercent;
    int m_alpha;
    int m_fadeSpeed;
    int m_scaleX;
    int m_scaleY;
    bool m_active;
    bool m_touched;
    bool m_autoTouchMapping;
    HUDControl* m_parent;
    int m_childCount;
    HUDControl** m_children;
    HUDControl* m_linked;
    HUDControl* m_interactionAnchors[k_maxInteractions];
    HUDControl* m_interactionSubjects[k_maxInteractions];
    HUDControl* m_touchSource;
    const TouchScreenBase::_TouchPointInfo* m_touchInfo;
    HUDEngine* m_engine;
    Point m_defaultPosition;
    char* m_name;
    int m_type;
    Point m_position;
    Point m_touchPosition;
    Point m_touchStart;
    Point m_touchDelta;
    Context m_contextOrigin;
    int m_width;
    int m_height;
    int m_zoneWidth;
    int m_zoneHeight;
    int m_zoneShape;
    int m_spriteId;
    int m_defaultAnim;
    int m_defaultAnimLoop;
    int m_spriteParam;
    int m_value310;
    int m_value309;
    int m_value311;
    int m_value312;
    int m_dragThreshold;
    bool m_canActivate;
    bool m_canShow;
    bool m_canChangeTouchMapping;
    bool m_followTouch;
    bool m_resetOnRelease;
    bool m_relativeFollow;
    bool m_acceptSlideIn;
    bool m_unreadFlag;
    int m_scriptCount;
    int m_scriptIds[k_maxScripts];
    int m_scriptParams[k_maxScripts];
    int m_interactionCount;
    int m_interactionKinds[k_maxInteractions];
    char* m_interactionAnchorNames[k_maxInteractions];
    char* m_interactionSubjectNames[k_maxInteractions];
    int m_interactionParam1[k_maxInteractions];
    int m_interactionParam2[k_maxInteractions];
    int m_interactionParam3[k_maxInteractions];
    char* m_linkedName;
    char* m_touchSourceName;
    bool m_customizable;

private:
    void FreeInteractionNames();
    // Runs an instruction of a script or an automat state. Instructions may activate controls
    // whose automats run instructions in turn; a list that does so in a circle is cut at a
    // fixed depth (logged) instead of running until the stack is gone.
    void RunInstruction(int instruction, int param, const char* text);
    // Instruction 313: hands the held touch to the control under it.
    void HandTouchOn();
    // Child `index`, null when it is not a valid index.
    HUDControl* ChildAt(int index) const { return GetChild(index); }
    // The bounding rectangle of the sprite's current frame; false without one.
    bool CurrentFrameRect(rect& out) const;
};

// The automat state of the controls: built over a Structs::HUDControlState record.
class HUDControlState : public StateAutomat::State
{
public:
    explicit HUDControlState(const Structs::SA_State& record) : StateAutomat::State(record) {}
    const Structs::HUDControlState& Record() const;
};
