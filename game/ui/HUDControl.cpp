/*
 * Runs a tree of HUD controls, each with a place relative to its parent, an optional sprite, a
 * touch zone and an optional state automat. Load fills a control from its record; Init then looks
 * up sprites, sizes and other controls by name, so the tree has to be complete by then. Each frame
 * Update takes touch, alpha, automat, animation and children in that order, and Render draws a
 * control before its children. Positions pass down the tree as a context origin, which the
 * position setters refresh. Automat states and scripts both act through RunInstruction, whose
 * nesting depth is shared by all controls.
 */
#include "game/ui/HUDControl.h"

#include <cmath>
#include <cstring>

#include "engine/core/rect.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/ui/AnimObject.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDMath.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"

namespace {

// Equal to AnimObject's tick. Fade and pull speeds are given per frame of this length and scaled
// by m_frameFactor, so that they do not depend on the real frame rate.
constexpr float k_frameMs = 33.333332f;

// The window, as the HUD's layout was made for it: the application's screen, or the
// platform's 1024 × 600 window before the application knows its size.
int windowWidth()
{
    return Application::s_instance && Application::s_instance->GetScreenWidth() > 0
               ? Application::s_instance->GetScreenWidth()
               : 1024;
}

int windowHeight()
{
    return Application::s_instance && Application::s_instance->GetScreenHeight() > 0
               ? Application::s_instance->GetScreenHeight()
               : 600;
}

bool named(const char* name, const char* what) { return name && std::strcmp(name, what) == 0; }

float length(const HUDControl::Point& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// Takes a string out of a record: the record keeps null.
char* take(char*& from)
{
    // Ownership moves with the pointer: the control frees it with delete[], and the cleared record
    // can no longer do so.
    char* taken = from;
    from = nullptr;
    return taken;
}

} // namespace

// One counter for all controls, because an instruction on one control can activate another, whose
// automat may run instructions of its own.
int HUDControl::s_instructionDepth = 0;

const Structs::HUDControlState& HUDControlState::Record() const
{
    // The cast holds because SA_CreateState makes a HUDControlState only for the record type that
    // SA_CreateStateData builds as Structs::HUDControlState.
    return static_cast<const Structs::HUDControlState&>(*GetRecord());
}

// Sizes of −1 are to be measured from the sprite, event ids of −1 mean that none is pending, and a
// touch position of −1 means that there is no touch. The parent and the engine are only referred
// to, not owned.
HUDControl::HUDControl(int type, HUDEngine& engine, HUDControl* parent)
    : m_frameFactor(0.f), m_automat(nullptr), m_buttonEvent(-1), m_controlEvent(-1), m_flag313(0), m_anim(nullptr),
      m_currentAnim(-1), m_currentAnimLoop(0), m_animate(false), m_holdInteractions(false),
      m_clipRect{0, 0, 0, 0}, m_visible(false), m_visibleAtStart(false),
      m_blinkMode(-1), m_blinkTimer(0), m_blinkPeriod(0), m_blinkPeak(0), m_pulsePercent(50), m_alpha(255),
      m_fadeSpeed(0), m_scaleX(100), m_scaleY(100), m_active(true), m_touched(false), m_autoTouchMapping(false),
      m_parent(parent), m_childCount(0), m_children(nullptr), m_linked(nullptr), m_interactionAnchors(),
      m_interactionSubjects(), m_touchSource(nullptr), m_touchInfo(nullptr), m_engine(&engine),
      m_defaultPosition(0.f, 0.f), m_name(nullptr), m_type(type), m_position(0.f, 0.f), m_touchPosition(-1.f, -1.f),
      m_touchStart(-1.f, -1.f), m_touchDelta(0.f, 0.f), m_contextOrigin(0.f, 0.f), m_width(-1), m_height(-1),
      m_zoneWidth(-1), m_zoneHeight(-1), m_zoneShape(-1), m_spriteId(-1), m_defaultAnim(0), m_defaultAnimLoop(0),
      m_spriteParam(-1), m_value310(0), m_value309(0), m_value311(0), m_value312(0), m_dragThreshold(0),
      m_canActivate(true), m_canShow(true), m_canChangeTouchMapping(false), m_followTouch(false),
      m_resetOnRelease(false), m_relativeFollow(false), m_acceptSlideIn(false), m_unreadFlag(false),
      m_scriptCount(0), m_scriptIds(), m_scriptParams(), m_interactionCount(0), m_interactionKinds(),
      m_interactionAnchorNames(), m_interactionSubjectNames(), m_interactionParam1(), m_interactionParam2(),
      m_interactionParam3(), m_linkedName(nullptr), m_touchSourceName(nullptr), m_customizable(false)
{
}

HUDControl::~HUDControl()
{
    // The control owns its sprite object, automat, names and children. The linked control, the
    // touch source and the interaction partners are only pointers to controls found by name, so
    // they are not deleted here.
    delete m_anim;
    for (int i = 0; i < m_childCount; ++i)
        delete m_children[i];
    FreeInteractionNames();
    delete[] m_touchSourceName;
    delete[] m_linkedName;
    delete[] m_children;
    delete[] m_name;
    delete m_automat;
}

// Null when no gameplay exists, so each use has to check it; a menu control can run without one.
Hud* HUDControl::GetHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

bool HUDControl::IsCustomizing()
{
    const Hud* hud = GetHud();
    return hud && hud->IsCustomizingInterface();
}

void HUDControl::FreeInteractionNames()
{
    // Goes over every slot rather than the current count and leaves null behind, so it may run
    // repeatedly: Load, Init and the destructor all call it.
    for (int i = 0; i < k_maxInteractions; ++i)
    {
        delete[] m_interactionAnchorNames[i];
        delete[] m_interactionSubjectNames[i];
        m_interactionAnchorNames[i] = nullptr;
        m_interactionSubjectNames[i] = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

void HUDControl::Load(Structs::HUDControlPure& record)
{
    const int w = windowWidth();
    const int h = windowHeight();
    // Nothing is clipped yet: the whole screen. Set here rather than at construction, so that
    // a control made outside a HUD list needs no constants table.
    m_clipRect.left = 0;
    m_clipRect.top = 0;
    m_clipRect.right = GetConstant(30, 4);
    m_clipRect.bottom = GetConstant(30, 1);
    delete[] m_name;
    m_name = take(record.name);
    float x = static_cast<float>(record.x);
    float y = static_cast<float>(record.y);
    int scaleX = record.scaleX;
    int scaleY = record.scaleY;

    // Controls placed by name: the layouts were drawn for one screen and these follow the
    // window instead.
    if (named(m_name, "ClickableObject"))
    {
        y -= 20.f;
        x = w * 0.5f;
    }
    if (named(m_name, "iron_sight"))
        x += 30.f;
    if (named(m_name, "damage_overlay") || named(m_name, "flash_overlay"))
    {
        x = w * 0.5f;
        y = h * 0.5f;
        // The overlay is stretched from an 800 × 480 layout to cover the window: a scale of 100
        // becomes 128 on a width of 1024, and 125 on a height of 600.
        scaleX = clampToInt(scaleX * static_cast<double>(w) / 800.0);
        scaleY = clampToInt(scaleY * static_cast<double>(h) / 480.0);
    }
    else if (named(m_name, "Reticle") || named(m_name, "ReticleTurret"))
    {
        x = w * 0.5f;
        y = h * 0.5f;
    }
    else if (named(m_name, "show_mp_stats"))
    {
        y += 7.f;
        x = 50.f + x * w / 1024.f;
        scaleX = clampToInt(scaleX * static_cast<double>(w) / 1024.0);
    }
    else if (named(m_name, "Fire"))
    {
        y += 10.f;
    }
    // Scales multiply down the tree: parents are loaded before their children.
    if (m_parent && m_parent->m_scaleX != 100)
        scaleX = clampToInt(std::int64_t(scaleX) * m_parent->m_scaleX / 100);
    // Multiplied in 64 bits so that large scales do not overflow before the division. A control at
    // 50 under a parent at 80 ends at 40.
    if (m_parent && m_parent->m_scaleY != 100)
        scaleY = clampToInt(std::int64_t(scaleY) * m_parent->m_scaleY / 100);
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    // A zero scale divides all the same (a float division: an infinite or undefined position,
    // which the painter's conversions take).
    if (scaleX != 100)
        x = 100.f * x / static_cast<float>(scaleX);
    // The position is kept in units of the control's own scale: 300 at scale 150 is stored as 200.
    // TestInZone divides touch points in the same way, so that the two can be compared.
    if (scaleY != 100)
        y = 100.f * y / static_cast<float>(scaleY);
    // These four already have a y taken from the window's height and would be scaled twice. The
    // others come from a layout 600 high: y = 300 on a window 720 high becomes 360.
    if (!named(m_name, "Reticle") && !named(m_name, "ReticleTurret") && !named(m_name, "damage_overlay") &&
        !named(m_name, "flash_overlay"))
        y = y * h / 600.f;
    // Layouts are drawn 1085 wide: what lies right of 500 follows the window's width, the
    // controls placed at the window's centre too (the reticle stands at about 483 on a
    // 1024-pixel window; the hip shot aims at the reticle wherever it stands).
    if (x > 500.f)
        x = x * w / 1085.f;
    // The default stays as loaded while m_position moves with touches and interactions;
    // ResetRelativePosition returns to it.
    m_defaultPosition = Point(x, y);
    m_position = m_defaultPosition;

    m_width = record.width;
    m_height = record.height;
    m_zoneWidth = record.zoneWidth;
    m_zoneHeight = record.zoneHeight;
    m_zoneShape = record.zoneShape;
    m_spriteId = record.sprite;
    m_defaultAnim = record.defaultAnim;
    m_defaultAnimLoop = record.defaultAnimLoop;
    m_animate = record.animate != 0;
    m_spriteParam = record.spriteParam;
    SetAlpha(record.alpha);

    if (record.automat != -1)
    {
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(record.automat);
    }

    m_value310 = record.value310;
    m_value309 = record.value309;
    m_value311 = record.value311;
    m_value312 = record.value312;
    m_dragThreshold = record.dragThreshold;
    m_blinkPeriod = record.blinkPeriod;
    // A percentage becomes an alpha that may exceed 255: 200 gives 510, which RenderSelf paints as
    // two full draws. The limit that follows therefore also bounds the number of draws in a pulse.
    m_blinkPeak = clampToInt(std::int64_t(record.blinkPeak) * 255 / 100);
    if (m_blinkPeak > k_maxBlinkPeak)
    {
        appDebugLog("HUDControl %s: blink peak %d is held at %d\n", m_name ? m_name : "", m_blinkPeak,
                    k_maxBlinkPeak);
        m_blinkPeak = k_maxBlinkPeak;
    }
    m_pulsePercent = record.pulse;

    m_canActivate = record.canActivate != 0;
    m_active = m_canActivate && record.activeAtStart != 0;
    m_canShow = record.canShow != 0;
    // A control that may not be shown starts hidden whatever the record says, and SetVisible keeps
    // it so.
    m_visible = m_visibleAtStart = m_canShow && record.visibleAtStart != 0;
    m_canChangeTouchMapping = record.canChangeTouchMapping != 0;
    // Has to follow the line that sets m_canChangeTouchMapping, because SetAutoTouchMapping
    // ignores the request while that flag is false.
    SetAutoTouchMapping(record.catchesTouches != 0);
    delete[] m_touchSourceName;
    m_touchSourceName = take(record.touchSourceName);
    m_followTouch = record.followTouch != 0;
    m_resetOnRelease = record.resetOnRelease != 0;
    m_relativeFollow = record.relativeFollow != 0;
    m_acceptSlideIn = record.acceptSlideIn != 0;
    m_unreadFlag = record.unreadFlag != 0;
    delete[] m_linkedName;
    m_linkedName = take(record.linkedName);

    const int scripts = static_cast<int>(record.scriptIds.size());
    if (scripts > k_maxScripts)
        appDebugLog("HUDControl %s: %d scripts, only the first %d are kept\n", m_name ? m_name : "", scripts,
                    k_maxScripts);
    // The id and parameter arrays have a fixed size; PerformScript checks its index against this
    // count.
    m_scriptCount = scripts < k_maxScripts ? scripts : k_maxScripts;
    for (int i = 0; i < m_scriptCount; ++i)
    {
        m_scriptIds[i] = record.scriptIds[i];
        m_scriptParams[i] = record.scriptParams[i];
    }

    FreeInteractionNames();
    m_interactionCount = 0;
    if (record.HasInteractions())
    {
        const int kinds = static_cast<int>(record.interactionKinds.size());
        if (kinds > k_maxInteractions)
            appDebugLog("HUDControl %s: %d interactions, only the first %d are kept\n", m_name ? m_name : "", kinds,
                        k_maxInteractions);
        m_interactionCount = kinds < k_maxInteractions ? kinds : k_maxInteractions;
        for (int i = 0; i < m_interactionCount; ++i)
        {
            // Anchor and subject are kept as names here, since the controls they refer to may not
            // be loaded yet. Init turns them into pointers.
            m_interactionKinds[i] = record.interactionKinds[i];
            m_interactionAnchorNames[i] = take(record.anchorNames[i]);
            m_interactionSubjectNames[i] = take(record.subjectNames[i]);
            m_interactionParam1[i] = record.interactionParam1[i];
            m_interactionParam2[i] = record.interactionParam2[i];
            m_interactionParam3[i] = record.interactionParam3[i];
        }
    }
    m_childCount = 0;
}

void HUDControl::Init()
{
    // Comes first: SetAlpha and SetAnim below pass their values on to the sprite object, which
    // this creates, and SetAnim does nothing without one.
    ResolveAll();
    SetAlpha(m_alpha);
    m_visible = m_visibleAtStart;
    m_position = m_defaultPosition;
    SetAnim(m_defaultAnim, m_defaultAnimLoop);
    // The search goes through the engine rather than this branch, so a touch source or linked
    // control may stand elsewhere in the HUD. A name that is not found leaves null, which the
    // users of both pointers check.
    m_touchSource = m_touchSourceName ? m_engine->FindControlByName(m_touchSourceName) : nullptr;
    m_linked = m_linkedName ? m_engine->FindControlByName(m_linkedName) : nullptr;
    for (int i = 0; i < m_interactionCount; ++i)
    {
        m_interactionAnchors[i] = m_engine->FindControlByName(m_interactionAnchorNames[i]);
        m_interactionSubjects[i] = m_engine->FindControlByName(m_interactionSubjectNames[i]);
        if (!m_interactionAnchors[i] || !m_interactionSubjects[i])
        {
            // One unresolved interaction drops them all.
            FreeInteractionNames();
            m_interactionCount = 0;
            break;
        }
    }
    // The automat is entered before the children's Init, which puts their visibility, position and
    // animation back to the defaults.
    if (m_automat)
        m_automat->Enter();
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Init();
    // m_position was assigned directly above, without a setter, so the children still have the old
    // origin until this call. It reaches the whole branch, as SetContext refreshes in turn.
    RefreshChildrenContext();
}

void HUDControl::ResolveAll()
{
    ResolveAnimObject();
    ResolveSize();
}

void HUDControl::ResolveAnimObject()
{
    // The object is rebuilt from nothing, so its time starts at 0. The animation that was current
    // is chosen again when there is one, which lets SetSprite change the bank without changing the
    // animation number.
    delete m_anim;
    m_anim = nullptr;
    if (m_spriteId == -1)
        return;
    m_anim = new AnimObject();
    m_anim->Load(m_spriteId, m_spriteParam);
    m_anim->SetAnim(m_currentAnim < 0 ? m_defaultAnim : m_currentAnim);
    m_anim->SetHudScale(m_scaleX / 100.f, m_scaleY / 100.f);
}

bool HUDControl::CurrentFrameRect(rect& out) const
{
    if (!m_anim)
        return false;
    const ASprite& sprite = m_anim->GetSprite();
    const int anim = m_anim->GetAnim();
    // The rectangle depends on the animation's present time and is relative to the control's
    // position, so callers add that position themselves.
    return sprite.GetAnimFrameBoundingRect(anim, sprite.GetAFrame(anim, static_cast<int>(m_anim->GetTime())), out);
}

void HUDControl::ResolveSize()
{
    rect frame;
    // Render calls this too, so a size that could not be measured at Init is tried again. Once
    // found it stays, even when later frames are larger or smaller.
    if ((m_width == -1 || m_height == -1) && CurrentFrameRect(frame))
    {
        m_width = frame.Width();
        m_height = frame.Height();
    }
    // If either side of the zone is missing, both are replaced by the control's size. They remain
    // −1 while that size is unknown, and TestInZone then uses the frame itself.
    if (m_zoneWidth == -1 || m_zoneHeight == -1)
    {
        m_zoneWidth = m_width;
        m_zoneHeight = m_height;
    }
}

void HUDControl::SetSprite(int spriteId)
{
    // Setting the same sprite again leaves the running animation alone instead of restarting it.
    if (spriteId == m_spriteId)
        return;
    m_spriteId = spriteId;
    ResolveAnimObject();
}

void HUDControl::SetAnim(int anim, int loop)
{
    if (!m_anim)
        return;
    // A negative number changes no animation: the current one plays on, and only the remembered
    // loop value is cleared. A number past the last animation selects animation 0.
    if (anim < 0)
    {
        m_currentAnimLoop = 0;
        return;
    }
    if (anim >= m_anim->GetNumAnims())
        anim = 0;
    m_currentAnimLoop = loop;
    m_currentAnim = anim;
    m_anim->SetAnim(anim, loop);
}

void HUDControl::SetDefaultAnim(int loop) { SetAnim(m_defaultAnim, loop); }

// ---------------------------------------------------------------------------------------------
// Tree

bool HUDControl::AddChild(HUDControl& child)
{
    // The array is made once, at the first child, with the capacity from the constants table, and
    // does not grow. After true this control owns the child and deletes it; after false the child
    // remains the caller's.
    const int capacity = GetConstant(29, 5);
    if (!m_children && capacity > 0)
        m_children = new HUDControl*[capacity]();
    if (!m_children || m_childCount >= capacity)
    {
        appDebugLog("HUDControl %s: more than %d children, the extra child is dropped\n", m_name ? m_name : "",
                    capacity);
        return false;
    }
    m_children[m_childCount++] = &child;
    return true;
}

HUDControl* HUDControl::RemoveLastChild()
{
    if (m_childCount <= 0)
        return nullptr;
    // The child leaves the counted range, so the destructor no longer deletes it and the caller
    // becomes responsible for it.
    return m_children[--m_childCount];
}

HUDControl* HUDControl::GetChild(int index) const
{
    return index >= 0 && index < m_childCount ? m_children[index] : nullptr;
}

HUDControl* HUDControl::GetRootParent()
{
    HUDControl* control = this;
    while (control->m_parent)
        control = control->m_parent;
    return control;
}

bool HUDControl::IsParent(HUDControl* control) const
{
    for (const HUDControl* c = this; c && c->m_parent; c = c->m_parent)
        if (c == control)
            return true;
    return false;
}

HUDControl* HUDControl::FindControlByName(const char* name)
{
    // Searches depth first, with a control before its children, so the first of several equal
    // names wins. A null name matches nothing.
    if (name && m_name && std::strcmp(name, m_name) == 0)
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HUDControl* found = m_children[i]->FindControlByName(name))
            return found;
    return nullptr;
}

HUDControl* HUDControl::FindControlByType(int type)
{
    if (m_type == type)
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HUDControl* found = m_children[i]->FindControlByType(type))
            return found;
    return nullptr;
}

void HUDControl::SetContext(const Context& context)
{
    m_contextOrigin = context;
    RefreshChildrenContext();
}

void HUDControl::RefreshChildrenContext()
{
    // A child's origin is this control's absolute position. The call recurses through SetContext,
    // so one move updates the entire branch.
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->SetContext(m_contextOrigin + m_position);
}

// ---------------------------------------------------------------------------------------------
// Position

void HUDControl::SetAbsolutePosition(const Point& p)
{
    // The origin is the sum of the ancestors' positions: with an origin of (100, 50), the absolute
    // point (130, 90) is stored as (30, 40).
    m_position = p - m_contextOrigin;
    RefreshChildrenContext();
}

void HUDControl::SetRelativePosition(const Point& p)
{
    m_position = p;
    RefreshChildrenContext();
}

void HUDControl::ResetRelativePosition()
{
    m_position = m_defaultPosition;
    RefreshChildrenContext();
}

void HUDControl::ResetChildrenRelativePosition(bool recursive)
{
    for (int i = 0; i < m_childCount; ++i)
    {
        m_children[i]->ResetRelativePosition();
        if (recursive)
            m_children[i]->ResetChildrenRelativePosition(true);
    }
}

void HUDControl::SetChildrenAbsolutePosition(bool recursive, const Point& p)
{
    for (int i = 0; i < m_childCount; ++i)
    {
        // The child is placed before its own children, because its move changes the origin from
        // which their relative positions are worked out.
        m_children[i]->SetAbsolutePosition(p);
        if (recursive)
            m_children[i]->SetChildrenAbsolutePosition(true, p);
    }
}

// ---------------------------------------------------------------------------------------------
// Visibility, alpha, blinking

void HUDControl::SetVisible(bool visible)
{
    // A control loaded as not showable stays hidden, whatever scripts ask for.
    if (m_canShow)
        m_visible = visible;
}

void HUDControl::ToggleVisible()
{
    if (m_canShow)
        m_visible = !m_visible;
}

void HUDControl::SetAlpha(int alpha)
{
    if (alpha < 0)
        alpha = 0;
    // In the pulse, mode 1, alpha may rise to the blink peak, which can lie above 255. The sprite
    // still gets at most 255; RenderSelf makes up the rest with further draws.
    const int top = m_blinkMode == 1 ? m_blinkPeak : 255;
    m_alpha = alpha < top ? alpha : top;
    if (m_anim)
        m_anim->SetAlpha(m_alpha < 255 ? m_alpha : 255);
}

void HUDControl::StartBlink(int mode)
{
    // The mode is set before SetAlpha because the upper limit of alpha depends on it. Mode 1
    // repeats until stopped; mode 0 runs through the period once and ends with the control at
    // alpha 0.
    m_blinkMode = mode;
    m_blinkTimer = m_blinkPeriod;
    SetAlpha(255);
}

void HUDControl::StopBlink()
{
    // Cleared first so that the limit is 255 again, even after a pulse with a lower peak. The
    // alpha from before the blink is not restored: the control ends fully opaque.
    m_blinkMode = -1;
    SetAlpha(255);
}

void HUDControl::SetClip(int sides, float fraction)
{
    rect frame;
    if (!CurrentFrameRect(frame))
        return;
    const Point c = GetAbsolutePosition();
    const float w = static_cast<float>(frame.Width());
    const float h = static_cast<float>(frame.Height());
    int left = clampToInt(static_cast<double>(c.X - w * 0.5f));
    int right = clampToInt(static_cast<double>(c.X + w * 0.5f));
    int top = clampToInt(static_cast<double>(c.Y - h * 0.5f));
    const int bottom = clampToInt(static_cast<double>(c.Y + h * 0.5f));
    // The shown width is rounded to whole pixels by its remainder: a frame 90 wide at a fraction
    // of 0.42 gives 37.8, so 38 pixels are shown.
    const float shown = w * fraction;
    const int whole = clampToInt(static_cast<double>(shown));
    const int n = clampToInt(std::int64_t(whole) + (shown - whole > 0.5f ? 1 : 0));
    // The first flag keeps the left edge and cuts on the right; the second keeps the right edge
    // and cuts on the left. If both are set, the first one wins.
    if (sides & GetConstant(26, 9))
        right = clampToInt(std::int64_t(left) + n);
    else if (sides & GetConstant(26, 10))
        left = clampToInt(std::int64_t(right) - n);
    // The vertical cut works independently of the horizontal one and keeps the bottom edge: a
    // frame 100 high at a fraction of 0.25 has its top lowered by 75. The other flag suppresses
    // it.
    if (!(sides & GetConstant(26, 11)) && (sides & GetConstant(26, 0)))
        top = clampToInt(std::int64_t(top) + clampToInt(static_cast<double>(h * (1.f - fraction))));
    m_clipRect.left = left;
    m_clipRect.right = right;
    m_clipRect.top = top;
    m_clipRect.bottom = bottom;
    m_anim->SetClip(korin::core::rect<int>(left, top, right, bottom));
}

// ---------------------------------------------------------------------------------------------
// Activation

void HUDControl::Activate()
{
    // Activating an already active control is not ignored: its automat is entered again and its
    // alpha returns to full.
    if (!m_canActivate)
        return;
    m_active = true;
    if (m_automat)
        m_automat->Enter();
    StopBlink();
}

void HUDControl::DeActivate()
{
    // The children keep their own active flags. They still stand still, because Update and
    // CollideTouchPoint both stop at an inactive parent, but Render goes on drawing them while
    // they are visible.
    m_active = false;
    ResetTouchInfo();
    ResetAutomats();
    if (m_anim)
    {
        m_currentAnimLoop = 0;
        m_anim->Restart();
    }
    StopBlink();
}

void HUDControl::DeActivateChildren(bool recursive)
{
    for (int i = 0; i < m_childCount; ++i)
    {
        m_children[i]->DeActivate();
        if (recursive)
            m_children[i]->DeActivateChildren(true);
    }
}

void HUDControl::InitAutomats()
{
    if (!m_automat)
        return;
    m_automat->Exit();
    m_automat->Enter();
}

void HUDControl::ResetAutomats()
{
    if (m_automat)
        m_automat->Exit();
}

// ---------------------------------------------------------------------------------------------
// Touch

void HUDControl::SetAutoTouchMapping(bool on)
{
    if (m_canChangeTouchMapping)
        m_autoTouchMapping = on;
}

bool HUDControl::HasValidTouchPoint() const
{
    return m_touched && m_touchPosition.X >= 0.f && m_touchPosition.Y >= 0.f;
}

bool HUDControl::IsTouchPointInZone() { return HasValidTouchPoint() && TestInZone(m_touchPosition); }

void HUDControl::ResetTouchInfo()
{
    m_touchPosition = Point(-1.f, -1.f);
    m_touchStart = Point(-1.f, -1.f);
    m_touched = false;
}

void HUDControl::SetTouchDetectionZoneSize(float w, float h)
{
    m_zoneWidth = clampToInt(static_cast<double>(w));
    m_zoneHeight = clampToInt(static_cast<double>(h));
}

bool HUDControl::TestInZone(const Point& point)
{
    Point p = point;
    // Brings the touch into the units in which Load stored the position: at scale 200, a touch at
    // x = 300 is compared as 150.
    if (m_scaleX != 100)
        p.X = 100.f * p.X / static_cast<float>(m_scaleX);
    if (m_scaleY != 100)
        p.Y = 100.f * p.Y / static_cast<float>(m_scaleY);
    const Point c = GetAbsolutePosition();
    // A zone size, given or measured, takes precedence and is a rectangle centred on the position.
    // The halves are whole numbers, so a width of 41 reaches 20 to each side.
    if (m_zoneWidth != -1 && m_zoneHeight != -1)
    {
        const float hw = static_cast<float>(m_zoneWidth / 2);
        const float hh = static_cast<float>(m_zoneHeight / 2);
        return c.X - hw <= p.X && p.X <= c.X + hw && c.Y - hh <= p.Y && p.Y <= c.Y + hh;
    }
    rect r;
    if (!CurrentFrameRect(r))
        return false;
    // Without a zone size the current frame decides: this shape uses its box, the next one a
    // circle around its centre with the frame's width as diameter. Other shapes catch nothing.
    if (m_zoneShape == GetConstant(28, 1))
        return c.X + r.left <= p.X && p.X <= c.X + r.right && c.Y + r.top <= p.Y && p.Y <= c.Y + r.bottom;
    if (m_zoneShape == GetConstant(28, 0))
    {
        const Point centre(c.X + (r.left + r.right) * 0.5f, c.Y + (r.top + r.bottom) * 0.5f);
        return length(p - centre) <= r.Width() * 0.5f;
    }
    return false;
}

HUDControl* HUDControl::CollideTouchPoint(const Point& p, bool slideIn)
{
    // An inactive control hides its whole branch from touches, active children included.
    if (!m_active)
        return nullptr;
    // Goes backwards because RenderChildren draws forwards: the child drawn last lies on top and
    // gets the touch first. Children also come before the control itself.
    for (int i = m_childCount - 1; i >= 0; --i)
        if (HUDControl* found = m_children[i]->CollideTouchPoint(p, slideIn))
            return found;
    // With slideIn set, only controls that accept sliding in are candidates; the children were
    // asked under the same condition.
    if (m_autoTouchMapping && (!slideIn || m_acceptSlideIn) && TestInZone(p))
        return this;
    return nullptr;
}

void HUDControl::UpdateTouchInfo()
{
    const TouchScreenBase::_TouchPointInfo* record = m_engine->GetTouchPointInfo(m_touchSource ? m_touchSource : this);
    // While the source is held inside its own zone, this control and its direct children take over
    // the source's starting point, so that they measure a drag from where that touch began.
    if (m_touchSource && m_touchSource->m_touched && m_touchSource->IsTouchPointInZone())
    {
        m_touchStart = m_touchSource->m_touchStart;
        for (int i = 0; i < m_childCount; ++i)
            m_children[i]->m_touchStart = m_touchSource->m_touchStart;
    }
    m_touchDelta = Point(0.f, 0.f);
    if (!record || !record->active)
    {
        // Only the flag is cleared. The last position stays, and script instructions can still
        // place children there after the release.
        m_touched = false;
    }
    else
    {
        m_touchPosition = record->position;
        m_touchDelta = HUDEngine::GetVectorBetween(record->previousPosition, record->position);
        m_touched = true;
    }
    const bool customizing = IsCustomizing();
    // While the interface is being customized, a customizable control follows the finger even if
    // it does not do so in play.
    if (m_followTouch || (customizing && m_customizable))
    {
        if (HasValidTouchPoint())
        {
            // Relative following makes the drag itself the position within the parent: a touch
            // that began at (100, 100) and is now at (130, 90) gives (30, −10). Otherwise the
            // control goes to the touch point, converted to its own scale.
            if (m_relativeFollow && (m_customizable || !customizing))
                SetAbsolutePosition(m_touchPosition - m_touchStart + m_contextOrigin);
            else
                SetAbsolutePosition(Point(m_touchPosition.X * 100.f / static_cast<float>(m_scaleX),
                                          m_touchPosition.Y * 100.f / static_cast<float>(m_scaleY)));
        }
        else if (m_resetOnRelease && !(m_customizable && customizing))
        {
            // Not reached for a customizable control during customizing, so that it stays where
            // the player dropped it.
            ResetRelativePosition();
        }
    }
    m_touchInfo = record;
}

// ---------------------------------------------------------------------------------------------
// Update and render

void HUDControl::Update(int dt)
{
    m_frameFactor = dt / k_frameMs;
    // Returning here leaves the children without an update as well. StopBlink runs on every such
    // frame, which holds the alpha at 255.
    if (!m_active)
    {
        StopBlink();
        return;
    }
    if (m_blinkMode != -1)
    {
        // Mode 1 starts its period again. Mode 0 lets the timer fall below zero, which Render
        // takes as the end of the blink.
        m_blinkTimer = clampToInt(std::int64_t(m_blinkTimer) - dt);
        if (m_blinkTimer < 0 && m_blinkMode == 1)
            m_blinkTimer = m_blinkPeriod;
    }
    // Touch comes first so that the automat's conditions see this frame's finger. The interactions
    // run on both sides of the children's update, since some kinds must correct positions that the
    // children have just changed.
    UpdateTouchInfo();
    UpdateAlpha(dt);
    UpdateSelf(dt);
    UpdateAnim(dt);
    UpdateChildInteractions(dt, false);
    UpdateChildren(dt);
    UpdateChildInteractions(dt, true);
}

void HUDControl::UpdateAlpha(int)
{
    // The sign of the speed gives the direction, and SetAlpha stops it at the limit. A speed of
    // −10 over 50 ms lowers the alpha by 15.
    if ((m_fadeSpeed > 0 && m_alpha < 255) || (m_fadeSpeed < 0 && m_alpha > 0))
        SetAlpha(clampToInt(m_alpha + static_cast<double>(m_fadeSpeed) * m_frameFactor));
}

void HUDControl::UpdateSelf(int dt)
{
    // The automat rests during customizing, so dragging a control about does not set off its
    // actions.
    if (!m_automat || IsCustomizing())
        return;
    // Remembered so that only an automat that ended during this update switches the control off;
    // one that was not running leaves it active.
    const bool wasEntered = m_automat->IsEntered();
    m_automat->Update(dt);
    // An automat that ran to its end switches its control off.
    if (wasEntered && !m_automat->IsEntered())
        DeActivate();
}

void HUDControl::UpdateAnim(int dt)
{
    // A step of zero holds the animation on its frame while customizing and also sets the sprite's
    // speed to zero, so that it does not report being over.
    if (m_anim && m_animate)
        m_anim->Update(IsCustomizing() ? 0 : dt);
}

void HUDControl::UpdateChildren(int dt)
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Update(dt);
}

void HUDControl::UpdateChildInteractions(int, bool afterChildren)
{
    if (m_childCount == 0 || m_interactionCount == 0)
        return;
    for (int i = 0; i < m_interactionCount; ++i)
    {
        HUDControl* anchor = m_interactionAnchors[i];
        HUDControl* subject = m_interactionSubjects[i];
        // The hold is read from the subject, so it also suspends the kind in which the anchor is
        // the one that moves.
        if (!anchor || !subject || subject->m_holdInteractions)
            continue;
        const int kind = m_interactionKinds[i];
        if (!afterChildren)
        {
            // The roles are turned round for this kind: the subject pulls the anchor towards
            // itself, before the children update. The next kind lets the anchor pull the subject,
            // after they have moved.
            if (kind == GetConstant(32, 1))
                subject->Pull(anchor, m_interactionParam1[i], m_interactionParam2[i], 0);
        }
        else if (kind == GetConstant(32, 3))
        {
            anchor->Pull(subject, m_interactionParam1[i], m_interactionParam2[i], 0);
        }
        else if (kind == GetConstant(32, 2))
        {
            anchor->KeepInZone(subject, 0);
        }
        else if (kind == GetConstant(32, 0))
        {
            anchor->ExcludeFromZone(subject, 0);
        }
    }
}

void HUDControl::Render()
{
    // Skips the children too, whatever their own visibility.
    if (!m_visible)
        return;
    if (m_blinkMode >= 0)
    {
        const int half = m_blinkPeriod / 2;
        // Mode 0 fades out during the first half of the period and draws nothing in the second.
        // Once the timer is below zero the blink ends with alpha 0, and the control stays unseen
        // until something raises its alpha.
        if (m_blinkMode == 0 && m_blinkTimer < half)
        {
            if (m_blinkTimer < 0)
            {
                m_blinkTimer = 0;
                SetAlpha(0);
                m_blinkMode = -1;
            }
            return;
        }
        // A period too short to have a half shows the peak throughout.
        const std::int64_t delta = std::int64_t(m_blinkTimer) - half;
        const double wave = static_cast<double>(delta < 0 ? -delta : delta);
        // Alpha follows the timer's distance from the middle of the period. With a period of 1000
        // and a peak of 510, timers of 1000, 750, 500 and 250 give 510, 255, 0 and 255.
        SetAlpha(half > 0 ? clampToInt(m_blinkPeak * wave / half) : m_blinkPeak);
    }
    // A control faded out completely takes its children with it.
    if (m_alpha <= 0)
        return;
    ResolveSize();
    RenderSelf();
    RenderChildren();
}

void HUDControl::RenderSelf()
{
    if (!m_anim)
        return;
    Point p = GetAbsolutePosition();
    // The shift applies to the painting alone; the control's position and touch zone do not move.
    if (named(m_name, "HandGunHold"))
        p.Y += 20.f;
    m_anim->SetPosition(p.X, p.Y, 0.f);
    if (m_blinkMode != 1)
    {
        m_anim->Draw();
        return;
    }
    // The pulse: the sprite grows with the alpha, and an alpha above 255 draws it again.
    ASprite& sprite = m_anim->GetSprite();
    const int savedAlpha = sprite.GetAlpha();
    const float savedX = sprite.GetScaleX();
    const float savedY = sprite.GetScaleY();
    int a = m_alpha;
    const float pi = 3.14159265f;
    // The factor is 1 at alpha 0 and largest at the peak: with a pulse of 50 percent it reaches
    // 1.25 at half the peak and 1.5 at the peak. The test for a positive peak avoids a division by
    // zero.
    const float s =
        m_blinkPeak > 0 ? 1.f + (m_pulsePercent / 100.f) * (0.5f - 0.5f * std::cos(pi * a / m_blinkPeak)) : 1.f;
    // Each draw adds up to 255 of alpha, for as long as alpha is left.
    while (a > 0)
    {
        // An alpha of 400 gives two draws, one at 255 and one at 145.
        sprite.SetScale(s, s);
        sprite.SetAlpha(a < 255 ? a : 255);
        m_anim->Draw();
        a -= 255;
    }
    // Put back so that the pulse's size and alpha do not remain on the sprite for later plain
    // draws.
    sprite.SetAlpha(savedAlpha);
    sprite.SetScale(savedX, savedY);
}

void HUDControl::RenderChildren()
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Render();
}

// ---------------------------------------------------------------------------------------------
// Interactions

void HUDControl::Pull(HUDControl* subject, int distance, int speed, int)
{
    // The factor is the one this control stored in its own last Update, not that of the control
    // whose interaction is being run.
    DisplaceRelativeToAnchor(subject, distance, speed * m_frameFactor, true);
}

void HUDControl::KeepInZone(HUDControl* subject, int) { DisplaceRelativeToZone(subject, -m_frameFactor, true); }

void HUDControl::ExcludeFromZone(HUDControl* subject, int) { DisplaceRelativeToZone(subject, -m_frameFactor, false); }

void HUDControl::DisplaceRelativeToAnchor(HUDControl* subject, int distance, float step, bool towards)
{
    if (!subject)
        return;
    const Point anchor = GetAbsolutePosition();
    const Point v = subject->GetAbsolutePosition() - anchor;
    const float d = length(v);
    if (step > 0.f)
    {
        // Speeds are in hundredths: 500 over one frame moves the subject 5 units. When pulling,
        // the step is limited to the distance left, so that the subject stops at the anchor
        // instead of passing it.
        step *= 0.01f;
        const float limit = towards ? d : static_cast<float>(distance);
        if (step > limit)
            step = limit;
    }
    else
    {
        // Without a speed the move is made at once. When pulling from 80 away with a distance of
        // 30, the step is 50 and the subject lands 30 away; one that is already nearer is left
        // where it is.
        step = towards ? d - distance : distance - d;
        if (step < 0.f)
            step = 0.f;
    }
    const float t = towards ? d - step : d + step;
    // A subject exactly on the anchor has no direction. The zero vector is kept, which avoids
    // dividing by zero and leaves the subject in place.
    const Point direction = d > 0.f ? Point(v.X / d, v.Y / d) : v;
    subject->SetAbsolutePosition(anchor + Point(direction.X * t, direction.Y * t));
    // If this control stands below the subject in the tree, the subject's move carried it along;
    // this puts it back at its old place.
    SetAbsolutePosition(anchor);
}

void HUDControl::DisplaceRelativeToZone(HUDControl* subject, float step, bool inside)
{
    if (!subject)
        return;
    const Point anchor = GetAbsolutePosition();
    const Point v = subject->GetAbsolutePosition() - anchor;
    if (m_zoneShape == GetConstant(28, 1))
    {
        const float s = inside ? 1.f : -1.f;
        const float halfW = static_cast<float>(m_width / 2);
        const float halfH = static_cast<float>(m_height / 2);
        int ex = clampToInt(static_cast<double>(inside ? std::fabs(v.X) - halfW : halfW - std::fabs(v.X)));
        int ey = clampToInt(static_cast<double>(inside ? std::fabs(v.Y) - halfH : halfH - std::fabs(v.Y)));
        if (ex < 0)
            ex = 0;
        if (ey < 0)
            ey = 0;
        Point offset(ex * (v.X > 0.f ? s : -s), ey * (v.Y > 0.f ? s : -s));
        if (step > 0.f)
        {
            const float l = length(offset);
            if (l > 0.f)
                offset = Point(offset.X / l * step, offset.Y / l * step);
        }
        subject->SetAbsolutePosition(anchor + offset);
    }
    else if (m_zoneShape == GetConstant(28, 0))
    {
        DisplaceRelativeToAnchor(subject, clampToInt(static_cast<double>(step)), static_cast<float>(m_width / 2),
                                 inside);
    }
}

// ---------------------------------------------------------------------------------------------
// Automat and scripts

Structs::SA_State* HUDControl::SA_CreateStateData(int type, DataStream& stream)
{
    // Null for a type that is not handled here. SA_CreateState tests against the same constant,
    // and the two have to stay in step because of the cast in HUDControlState::Record.
    if (type != GetConstant(59, 11))
        return nullptr;
    Structs::HUDControlState* record = new Structs::HUDControlState();
    record->Read(stream);
    return record;
}

StateAutomat::State* HUDControl::SA_CreateState(StateAutomat&, const Structs::SA_State& record)
{
    if (record.type != GetConstant(59, 11))
        return nullptr;
    return new HUDControlState(record);
}

void HUDControl::SA_OnFocusGain(StateAutomat::State& state)
{
    const Structs::HUDControlState& record = static_cast<HUDControlState&>(state).Record();
    // The animation is set before the entry instruction runs, so an instruction that restarts the
    // animation acts on the new one. An entry of −1 means that there is nothing to run.
    SetAnim(record.anim, record.animLoop);
    if (record.entry != -1)
        RunInstruction(record.entry, record.entryParam, record.text);
}

void HUDControl::SA_OnUpdate(StateAutomat::State& state, int)
{
    const Structs::HUDControlState& record = static_cast<HUDControlState&>(state).Record();
    // Runs again on each call, unlike the entry and exit instructions, so an instruction placed
    // here has to bear repetition.
    if (record.update != -1)
        RunInstruction(record.update, record.updateParam, record.text);
}

void HUDControl::SA_OnFocusLost(StateAutomat::State& state)
{
    const Structs::HUDControlState& record = static_cast<HUDControlState&>(state).Record();
    if (record.exit != -1)
        RunInstruction(record.exit, record.exitParam, record.text);
}

int HUDControl::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    const Structs::HUDControlState& record = static_cast<const HUDControlState&>(state).Record();
    const Hud* hud = GetHud();
    const bool grenade = hud && hud->HasGrenadeInProximity();
    switch (condition)
    {
    case k_condAnimOver:
        // A state without an animation, a control without a sprite and an animation of a single
        // tick all count as finished, so that a transition waiting for the end is not held up for
        // good.
        return record.anim < 0 || !m_anim || m_anim->GetLoop() < 0 || !m_anim->IsPlayingAnim();
    case k_condActive:
        return m_active;
    case k_condTouched:
        return m_touched;
    case k_condTouchedInZone:
        return m_touched && TestInZone(m_touchPosition);
    case k_condButtonEvent:
        // Button and control events are consumed by the first match, so a second question about
        // the same event gets no. A HUD event is only looked at and remains for other controls.
        return DetectButtonEvent(record.event, true);
    case k_condControlEvent:
        return DetectHUDControlEvent(record.event, true);
    case k_condHudEvent:
        return DetectHUDEvent(record.hudEvent, false);
    case k_condValue309:
        return m_value309 != 0;
    case k_condValue310:
        return m_value310 != 0;
    case k_condValue311:
        return m_value311 != 0;
    case k_condValue312:
        return m_value312 != 0;
    case k_condFlag313:
        return m_flag313 != 0;
    case k_condDragged:
        return HasValidTouchPoint() && length(m_touchPosition - m_touchStart) > m_dragThreshold;
    case k_condFirstChildActive:
        // The first child answers when there is one, then the linked control, and only without
        // either does a nearby grenade decide.
        if (m_childCount > 0)
            return m_children[0]->m_active;
        return m_linked ? m_linked->m_active : grenade;
    case k_condLinkedActive:
        return m_linked ? m_linked->m_active : grenade;
    case k_condGrenade317:
    case k_condGrenade318:
    case k_condGrenade319:
        return grenade;
    case k_condFragGrenade:
        return hud && hud->HasFragGrenadeInProximity();
    case k_condFlashGrenade:
        return hud && hud->HasFlashGrenadeInProximity();
    case -1:
    {
        // Asked again through the virtual, so that a widget's own answer applies; a table that
        // maps it to −1 again would never end.
        const int end = GetConstant(56, 37);
        return end == -1 ? 0 : SA_CheckCondition(state, end);
    }
    default:
        return 0;
    }
}

bool HUDControl::DetectButtonEvent(int id, bool consume)
{
    // The slot holds a single event: a script that sets a new one replaces an event that nobody
    // has asked for yet.
    if (m_buttonEvent != id)
        return false;
    if (consume)
        m_buttonEvent = -1;
    return true;
}

bool HUDControl::DetectHUDControlEvent(int id, bool consume)
{
    if (m_controlEvent != id)
        return false;
    if (consume)
        m_controlEvent = -1;
    return true;
}

bool HUDControl::DetectHUDEvent(int id, bool consume)
{
    Hud* hud = GetHud();
    return hud && hud->DetectEvent(id, consume);
}

void HUDControl::HandTouchOn()
{
    if (!HasValidTouchPoint())
        return;
    // The engine's record of the touch mapped to this control, not the touch source's.
    const TouchScreenBase::_TouchPointInfo* mapped = m_engine->GetTouchPointInfo(this);
    if (!mapped)
        return;
    // The id is read before the touch is remapped to another control, which is when it is needed.
    const int id = static_cast<int>(mapped->id);
    const bool saved = m_autoTouchMapping;
    // Takes this control out of the search, so that the touch goes to whatever else lies under the
    // finger. The old setting is restored below whether or not something was found.
    SetAutoTouchMapping(false);
    HUDControl* root = m_engine->GetRoot();
    HUDControl* found = root ? root->CollideTouchPoint(m_touchPosition, false) : nullptr;
    if (found)
    {
        m_engine->RemapTouch(id, found);
        // Must follow the remapping, because it asks the engine for the touch now mapped to the
        // control. The starting position is stored afterwards, once the current position is known.
        found->UpdateTouchInfo();
        found->StoreTouchStartPosition();
    }
    SetAutoTouchMapping(saved);
}

void HUDControl::ProcessScriptInstruction(int instruction, int param, const char*)
{
    // The numbers in the branches are places in constants table 58, not instruction values. An
    // incoming instruction is compared with the value found there, and one that matches no branch
    // is ignored.
    auto is = [instruction](int k) { return instruction == GetConstant(58, k); };
    // The parameter is a child index only for some instructions; for others it is an event, a
    // script index or a flag. The branches that use the child therefore check for null.
    HUDControl* child = ChildAt(param);
    Gameplay* gameplay = Gameplay::s_instance;
    if (is(213))
        m_buttonEvent = param;
    else if (is(214))
    {
        Hud* hud = GetHud();
        // No HUD events are raised during customizing, so a control being arranged does not
        // trigger play.
        if (hud && !hud->IsCustomizingInterface())
            hud->SetEvent(param);
    }
    else if (is(215))
        m_controlEvent = param;
    else if (is(349))
        m_engine->UnmapTouch(this);
    else if (is(245) || is(128))
    {
        if (child)
            child->SetVisible(is(245));
    }
    else if (is(246) || is(129))
    {
        const bool visible = is(246);
        for (int i = 0; i < m_childCount; ++i)
            m_children[i]->SetVisible(visible);
    }
    else if (is(257) || is(130))
    {
        if (m_linked)
            m_linked->SetVisible(is(257));
    }
    else if (is(204))
    {
        if (m_anim)
            m_anim->Restart();
    }
    else if (is(313))
        HandTouchOn();
    else if (is(314) || is(315))
    {
        HUDControl* to = is(314) ? child : m_linked;
        if (to)
        {
            // The mapping changes first, so that the target's update finds the touch; only then
            // does this control forget it. Handing the touch to the touch source further down
            // leaves this control's own touch data standing.
            m_engine->RemapTouch(this, to);
            to->UpdateTouchInfo();
            ResetTouchInfo();
        }
    }
    else if (is(316))
    {
        if (m_touchSource)
        {
            m_engine->RemapTouch(this, m_touchSource);
            m_touchSource->UpdateTouchInfo();
        }
    }
    else if (is(180))
    {
        // Uses the last known touch point, which outlives the release but is (−1, −1) once
        // ResetTouchInfo has run.
        if (child)
            child->SetAbsolutePosition(m_touchPosition);
    }
    else if (is(181))
    {
        // A parameter of 1 applies to the whole branch, any other value to the direct children
        // only.
        if (m_childCount > 0)
            SetChildrenAbsolutePosition(param == 1, m_touchPosition);
    }
    else if (is(195))
    {
        if (m_childCount > 0)
            ResetChildrenRelativePosition(param == 1);
    }
    else if (is(2) || is(64))
    {
        // Activation enters the child's automat, so this can lead to further instructions before
        // it returns.
        if (child)
            is(2) ? child->Activate() : child->DeActivate();
    }
    else if (is(3) || is(65))
    {
        const bool on = is(3);
        for (int i = 0; i < m_childCount; ++i)
            on ? m_children[i]->Activate() : m_children[i]->DeActivate();
    }
    else if (is(6) || is(66))
    {
        if (m_linked)
            is(6) ? m_linked->Activate() : m_linked->DeActivate();
    }
    else if (is(172))
        PerformScripts();
    else if (is(171))
        PerformScript(param);
    else if (is(125) || is(242))
        SetVisible(is(242));
    else if (is(0))
        Activate();
    else if (is(67))
        DeActivate();
    else if (is(341) || is(340) || is(156) || is(183) || is(311) || is(310))
    {
        // Accepted; nothing to do on this platform.
    }
    else if (is(186))
        m_engine->RequestPush(param, 0);
    else if (is(179))
        m_engine->RequestPop();
    else if (is(178))
        m_engine->RequestPopAll();
    else if (is(187))
    {
        // The pop is requested whether or not a gameplay exists; only the return to the menu needs
        // one.
        m_engine->RequestPopAll();
        if (gameplay)
            gameplay->QuitToMenu();
    }
    else if (is(203))
    {
        if (gameplay)
            gameplay->RestartWorld();
    }
    else if (is(240))
    {
        if (gameplay)
            gameplay->SetWorldToLoad(param);
    }
}

void HUDControl::PerformScripts()
{
    // A script may itself ask for all scripts to be performed. That recursion is ended by the
    // depth limit in RunInstruction.
    for (int i = 0; i < m_scriptCount; ++i)
        PerformScript(i);
}

void HUDControl::PerformScript(int index)
{
    // The index can come straight from script data, so one outside the loaded scripts is ignored.
    if (index < 0 || index >= m_scriptCount)
        return;
    RunInstruction(m_scriptIds[index], m_scriptParams[index], nullptr);
}

void HUDControl::RunInstruction(int instruction, int param, const char* text)
{
    // Script data can form a cycle, such as two controls that activate each other. At the limit
    // the instruction is skipped and logged, and the outer ones carry on instead of exhausting the
    // stack.
    if (s_instructionDepth >= k_maxInstructionDepth)
    {
        appDebugLog("HUDControl %s: script instructions nested %d deep; instruction %d is skipped\n",
                    m_name ? m_name : "", s_instructionDepth, instruction);
        return;
    }
    ++s_instructionDepth;
    ProcessScriptInstruction(instruction, param, text);
    --s_instructionDepth;
}
