/*
 * Turns touches, targets and weapon data into on-screen controls and, for the sticks and the
 * camera pad, into axis values. Each widget takes its settings in Load and looks up partner
 * controls by name in Init, so Load must come first. After that the per-update methods refresh its
 * state, and getters such as the axis readers hand out the result. The axis and sensitivity
 * methods are not virtual: a container stick checks a child's type number and casts before it
 * calls them. Sensitivities are stored as percentages in the records and kept as factors here.
 */
#include "game/ui/HUDWidgets.h"

#include <cmath>
#include <cstring>

#include "game/app/Constants.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/AnimObject.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDMath.h"
#include "game/ui/HUDStructs.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"

namespace {

typedef korin::core::vector2d<float> Axes;

// Moves a string out of a record: the caller gets the pointer and the source is left null, so only
// one holder remains. The widgets that keep the result release it with delete[].
char* take(char*& from)
{
    char* taken = from;
    from = nullptr;
    return taken;
}

// Where the range is empty the scale has nothing to measure: 0.
float scaleIn(float value, float low, float high) { return high != low ? (value - low) / (high - low) : 0.f; }

} // namespace

// ---------------------------------------------------------------------------------------------
// ClickableObject

ClickableObject::ClickableObject(int type, HUDEngine& engine, HUDControl* parent)
    : HUDControl(type, engine, parent), m_targetObject(nullptr), m_targetNode(nullptr), m_targetPosition(0.f, 0.f),
      m_hasTargetPosition(false)
{
}

// Drops a fixed screen position but leaves a tracked node in place. While an object is set,
// UpdateSelf no longer moves the marker, so whoever sets the object also decides where the marker
// stands.
void ClickableObject::SetObjectToTarget(GameObject* object)
{
    m_hasTargetPosition = false;
    m_targetObject = object;
    SetVisible(object != nullptr);
    if (!object)
        return;
    // A weapon rack shows the frame and the label of its first weapon (a rack without one
    // answers -1, which draws the marker's first frame and leaves the label as it was); an
    // object of the metatype with its own icon shows that icon's. An object of a rack's class
    // that is no rack has no weapon to ask for and changes nothing more.
    int icon;
    const int classId = object->GetClassId();
    if (classId == GetConstant(21, 18) || classId == GetConstant(21, 13))
    {
        const WeaponRack* rack = dynamic_cast<const WeaponRack*>(object);
        if (!rack)
            return;
        icon = rack->GetWeaponIdFromButton(0);
    }
    else if (object->GetMetatypeId() == GetConstant(38, 899))
        icon = GetConstant(71, 26);
    else
        return;
    if (AnimObject* anim = GetAnimObject())
        anim->SetAnimFrame(icon);
    if (Hud* hud = GetHud())
        hud->SetClickableText(icon);
}

// Null hides the marker and stops its blinking. An object set earlier is kept, and as long as it
// is there UpdateSelf does not follow the node.
void ClickableObject::SetNodeToTarget(korin::scene::ISceneNode* node)
{
    m_targetNode = node;
    SetVisible(node != nullptr);
    m_hasTargetPosition = false;
    if (!node)
    {
        StopBlink();
        return;
    }
    // Places the marker at once; otherwise it would be visible at its old position until the next
    // UpdateSelf.
    SetRelativePosition(ScreenPositionOf(node));
    StartBlink(1);
}

// The node is not cleared here, and UpdateSelf prefers a node to a fixed position. To make the
// position count after a node was tracked, call ClearTrackedTarget or SetNodeToTarget(nullptr)
// first.
void ClickableObject::SetPosToTarget(const Point& p)
{
    m_targetPosition = p;
    m_hasTargetPosition = true;
    SetVisible(true);
    SetRelativePosition(p);
    StartBlink(1);
}

HUDControl::Point ClickableObject::ScreenPositionOf(korin::scene::ISceneNode* node) const
{
    const CustomSceneManager* scene = Gameplay::s_instance ? Gameplay::s_instance->GetSceneManager() : nullptr;
    if (!node || !scene)
        return Point(0.f, 0.f);
    const korin::core::vector2d<float> p = scene->GetScreenPosition(node->getAbsolutePosition());
    return Point(p.X, p.Y);
}

// Chooses the position in a fixed order: node, then fixed screen position, then (0, 0). The touch
// zone is set again from the constants in each update, with sizes of zero or less becoming 0. The
// marker is moved before the base update runs, so that update already works with the new position.
void ClickableObject::UpdateSelf(int dt)
{
    Point s(0.f, 0.f);
    if (m_targetNode)
        s = ScreenPositionOf(m_targetNode);
    else if (m_hasTargetPosition)
        s = m_targetPosition;
    const int width = GetConstant(18, 4);
    const int height = GetConstant(18, 3);
    SetTouchDetectionZoneSize(width > 0 ? static_cast<float>(width) : 0.f,
                              height > 0 ? static_cast<float>(height) : 0.f);
    // A marker on an object stays where it is.
    if (!m_targetObject)
        SetRelativePosition(s);
    HUDControl::UpdateSelf(dt);
}

// ---------------------------------------------------------------------------------------------
// Digits

Digits::Digits(int type, HUDEngine& engine, HUDControl* parent)
    : HUDControl(type, engine, parent), m_digitCount(0), m_digits(nullptr), m_number(0), m_spacing(0),
      m_drawBlanks(false)
{
}

Digits::~Digits() { delete[] m_digits; }

// Limits the record's count to 0..k_maxDigits: 40 becomes 32 and -3 becomes 0. The number is only
// stored here; the digits are filled from it when Init calls SetNumber.
void Digits::Load(Structs::DigitsPure& record)
{
    HUDControl::Load(record);
    m_spacing = record.spacing;
    m_drawBlanks = record.drawBlanks != 0;
    int count = record.digitCount < 0 ? 0 : record.digitCount;
    if (count > k_maxDigits)
    {
        appDebugLog("Digits %s: %d positions, only %d are kept\n", GetName() ? GetName() : "", count, k_maxDigits);
        count = k_maxDigits;
    }
    delete[] m_digits;
    m_digitCount = count;
    // At least one element is allocated and zeroed even for a count of 0, so the pointer is valid
    // after each Load. Loops must still stop at m_digitCount, not at the allocated size.
    m_digits = new int[count > 0 ? count : 1]();
    m_number = record.number;
}

void Digits::Init()
{
    HUDControl::Init();
    for (int i = 0; i < m_digitCount; ++i)
        m_digits[i] = 0;
    SetNumber(m_number);
}

// Splits the number by repeated division, lowest digit first. With four positions 305 becomes 5,
// 0, 3, blank. A number too long for the positions loses its leading digits: 12345 is shown as
// 2345, while m_number keeps the full value.
void Digits::SetNumber(int n)
{
    m_number = n;
    int i = 0;
    // Only the significant digits are filled: a number of 0 or less shows no digit at all,
    // and a read-out drawn with its blanks shows them in their place.
    for (; n > 0 && i < m_digitCount; ++i, n /= 10)
        m_digits[i] = n % 10;
    for (; i < m_digitCount; ++i)
        m_digits[i] = k_blank;
}

// Walks the digits from the highest position to the lowest, drawing left to right. Leading blanks
// are skipped unless m_drawBlanks is set, but their room is kept, so the number stays
// right-aligned. With 305 in four positions and a spacing of 10, the digits stand at offsets 10,
// 20 and 30 from the control.
void Digits::RenderSelf()
{
    if (!m_anim)
        return;
    const Point p = GetAbsolutePosition();
    const int ax = clampToInt(static_cast<double>(p.X));
    const int ay = clampToInt(static_cast<double>(p.Y));
    bool met = false;
    for (int i = 0; i < m_digitCount; ++i)
    {
        const int digit = m_digits[m_digitCount - 1 - i];
        met = met || digit != k_blank;
        m_anim->SetAnim(digit);
        if (!m_drawBlanks && !met)
            continue;
        // The offset is computed in 64 bits because the spacing comes straight from the record and
        // the product, or its sum with ax, could exceed an int.
        m_anim->SetPosition(static_cast<float>(ax + std::int64_t(i) * m_spacing), static_cast<float>(ay), 0.f);
        m_anim->Draw();
    }
}

// ---------------------------------------------------------------------------------------------
// Thumbstick

Thumbstick::Thumbstick(int type, HUDEngine& engine, HUDControl* parent)
    : HUDControl(type, engine, parent), m_sensitivityScaleX(0.f), m_sensitivityScaleY(0.f)
{
}

// An inactive stick gives (0, 0) without asking its children. ThumbstickBase calls this version
// first to collect what its own children add before it adds its tip.
Axes Thumbstick::Get_Thumbstick_AxisValues()
{
    Axes sum(0.f, 0.f);
    if (!m_active || m_childCount == 0)
        return sum;
    const int base = GetConstant(29, 8);
    const int pad = GetConstant(29, 10);
    for (int i = 0; i < m_childCount; ++i)
    {
        HUDControl* child = m_children[i];
        // The casts rely on the type number alone: a control created with one of these types must
        // really be of that class. Children of other types add nothing.
        if (child->GetType() == base)
            sum += static_cast<ThumbstickBase*>(child)->Get_Thumbstick_AxisValues();
        else if (child->GetType() == pad)
            sum += static_cast<TouchPad*>(child)->Get_Thumbstick_AxisValues();
    }
    return sum;
}

// Remembers the scale for the getters and passes it to the sticks and pads among the children,
// also while the stick is inactive. A scale of 0 selects a child's minimum sensitivity and 1 its
// maximum.
void Thumbstick::ScaleCurrentSensitivity(float sx, float sy)
{
    m_sensitivityScaleX = sx;
    m_sensitivityScaleY = sy;
    const int base = GetConstant(29, 8);
    const int pad = GetConstant(29, 10);
    for (int i = 0; i < m_childCount; ++i)
    {
        HUDControl* child = m_children[i];
        if (child->GetType() == base)
            static_cast<ThumbstickBase*>(child)->ScaleCurrentSensitivity(sx, sy);
        else if (child->GetType() == pad)
            static_cast<TouchPad*>(child)->ScaleCurrentSensitivity(sx, sy);
    }
}

// ---------------------------------------------------------------------------------------------
// ThumbstickBase

ThumbstickBase::ThumbstickBase(int type, HUDEngine& engine, HUDControl* parent)
    : Thumbstick(type, engine, parent), m_tip(nullptr), m_tipName(nullptr), m_sensX(1.f), m_curveX(0), m_sensY(1.f),
      m_curveY(0), m_minSensX(0.f), m_minSensY(0.f), m_defaultSensX(0.f), m_defaultSensY(0.f), m_maxSensX(0.f),
      m_maxSensY(0.f), m_deadZone(0), m_maxRadius(100)
{
}

ThumbstickBase::~ThumbstickBase() { delete[] m_tipName; }

// Percentages become factors, so 150 is kept as 1.5. The tip's name is taken over from the record
// and freed by this object. ResetSensitivity must come after the defaults are read, since it
// copies them into the current sensitivity.
void ThumbstickBase::Load(Structs::ThumbstickBasePure& record)
{
    HUDControl::Load(record);
    delete[] m_tipName;
    m_tipName = take(record.tipName);
    m_maxRadius = record.maxRadius;
    m_deadZone = record.deadZone;
    m_defaultSensX = record.defaultSensX * 0.01f;
    m_maxSensX = record.maxSensX * 0.01f;
    m_minSensX = record.minSensX * 0.01f;
    m_curveX = record.curveX;
    m_defaultSensY = record.defaultSensY * 0.01f;
    m_maxSensY = record.maxSensY * 0.01f;
    m_minSensY = record.minSensY * 0.01f;
    m_curveY = record.curveY;
    ResetSensitivity();
}

// Resolves the tip's name to a control; without a name or a match the tip is null and the stick
// adds nothing of its own. A value of -1 asks for a default: no dead zone, and a radius of half
// the zone width, so a zone 120 wide gives 60.
void ThumbstickBase::Init()
{
    HUDControl::Init();
    m_tip = m_tipName ? m_engine->FindControlByName(m_tipName) : nullptr;
    if (m_deadZone == -1)
        m_deadZone = 0;
    if (m_maxRadius == -1)
        m_maxRadius = m_zoneWidth / 2;
}

// Converts the tip's offset from the centre into axis values. With a dead zone of 10, a radius of
// 60 and the tip at (30, 40), the distance is 50, of which 40 lie beyond the dead zone. The
// direction is (0.6, 0.8) and the span 50, which gives (0.48, 0.64) before the curves and
// sensitivities are applied.
Axes ThumbstickBase::Get_Thumbstick_AxisValues()
{
    Axes result = Thumbstick::Get_Thumbstick_AxisValues();
    // A tip that follows touches counts only while it is touched, so an offset left after the
    // finger is lifted gives no input. The children's sum is still returned in these cases.
    if (!m_active || !m_tip || !m_tip->IsActive() || (m_tip->IsFollowingTouch() && !m_tip->IsTouched()))
        return result;
    const Point v = m_tip->GetRelativePosition();
    const float d = std::sqrt(v.X * v.X + v.Y * v.Y);
    float m = d - m_deadZone;
    if (m > m_maxRadius)
        m = static_cast<float>(m_maxRadius);
    if (m < 0.f)
        m = 0.f;
    // At the exact centre there is no direction, and the test avoids a division by zero.
    const Point unit = d > 0.f ? Point(v.X / d, v.Y / d) : Point(0.f, 0.f);
    // Widened to 64 bits before subtracting, as both values come from the record and their
    // difference might not fit an int.
    const std::int64_t wide = std::int64_t(m_maxRadius) - m_deadZone;
    const float span = static_cast<float>(wide);
    // A stick whose reach equals its dead zone is either at rest or fully over.
    Axes a = wide != 0 ? Axes(unit.X * m / span, unit.Y * m / span) : (m > 0.f ? unit : Axes(0.f, 0.f));
    const int linear = GetConstant(60, 0);
    const int squared = GetConstant(60, 1);
    // The linear and squared curves are multiplied by the frame factor; a curve of another number
    // passes the value through without it. Multiplying by the absolute value squares the size but
    // keeps the sign: -0.5 becomes -0.25 before the frame factor.
    auto shape = [&](float value, int curve) {
        if (curve == linear)
            return value * m_frameFactor;
        if (curve == squared)
            return value * std::fabs(value) * m_frameFactor;
        return value;
    };
    a.X = shape(a.X, m_curveX);
    a.Y = shape(a.Y, m_curveY);
    result += Axes(m_sensX * a.X, m_sensY * a.Y);
    return result;
}

void ThumbstickBase::ScaleCurrentSensitivity(float sx, float sy)
{
    m_sensX = m_minSensX + sx * (m_maxSensX - m_minSensX);
    m_sensY = m_minSensY + sy * (m_maxSensY - m_minSensY);
}

// The inverse of ScaleCurrentSensitivity: 0.75 between 0.5 and 1.5 reads as 0.25 again. After
// SetCurrentSensitivity the result may lie outside 0..1.
float ThumbstickBase::GetCurrentSensitivityScaleX() const { return scaleIn(m_sensX, m_minSensX, m_maxSensX); }

float ThumbstickBase::GetCurrentSensitivityScaleY() const { return scaleIn(m_sensY, m_minSensY, m_maxSensY); }

// ---------------------------------------------------------------------------------------------
// ThumbstickTip

void ThumbstickTip::Load(Structs::HUDControlPure& record, char* text)
{
    // The tip owns the text from here and frees it with delete[], so it must come from new[] and
    // must not be the pointer already held.
    HUDControl::Load(record);
    delete[] m_text;
    m_text = text;
}

// ---------------------------------------------------------------------------------------------
// TouchPad

TouchPad::TouchPad(int type, HUDEngine& engine, HUDControl* parent)
    : Thumbstick(type, engine, parent), m_sensX(1.f), m_sensY(1.f), m_minSensX(0.f), m_minSensY(0.f),
      m_defaultSensX(1.f), m_defaultSensY(1.f), m_maxSensX(0.f), m_maxSensY(0.f), m_historyLength(0),
      m_historyIndex(0), m_historyX(new float[1]()), m_historyY(new float[1]()), m_feedbackName(nullptr),
      m_feedback(nullptr), m_tapInFeedback(false), m_firstTouch(false), m_touchedLastUpdate(false)
{
}

TouchPad::~TouchPad()
{
    delete[] m_historyX;
    delete[] m_historyY;
    delete[] m_feedbackName;
}

// Reads the default and the limits but leaves the current sensitivity as it is; that changes
// through the Set, Scale and Reset methods. The buffers are replaced and the index returns to 0,
// so old movement is dropped.
void TouchPad::Load(Structs::TouchPadPure& record)
{
    HUDControl::Load(record);
    delete[] m_feedbackName;
    m_feedbackName = take(record.feedbackName);
    int length = record.historyLength < 0 ? 0 : record.historyLength;
    if (length > k_maxHistory)
    {
        appDebugLog("TouchPad %s: a history of %d updates, only %d are kept\n", GetName() ? GetName() : "", length,
                    k_maxHistory);
        length = k_maxHistory;
    }
    m_historyLength = length;
    delete[] m_historyX;
    delete[] m_historyY;
    // A history of N keeps N + 1 entries: the newest update and N older ones. Even a length of 0
    // leaves one entry, and the modulo in the axis reader never divides by zero.
    m_historyX = new float[length + 1]();
    m_historyY = new float[length + 1]();
    m_historyIndex = 0;
    m_defaultSensX = record.defaultSensX * 0.01f;
    m_maxSensX = record.maxSensX * 0.01f;
    m_minSensX = record.minSensX * 0.01f;
    m_defaultSensY = record.defaultSensY * 0.01f;
    m_maxSensY = record.maxSensY * 0.01f;
    m_minSensY = record.minSensY * 0.01f;
}

void TouchPad::Init()
{
    HUDControl::Init();
    for (int i = 0; i <= m_historyLength; ++i)
        m_historyX[i] = m_historyY[i] = 0.f;
    m_feedback = m_feedbackName ? m_engine->FindControlByName(m_feedbackName) : nullptr;
}

void TouchPad::UpdateTouchInfo()
{
    // The engine reads a newly mapped touch once when it maps it and again in the update: a
    // touch has begun when the pad was not touched in its previous update, however often it
    // is read in between. Judged by the state just before a read, the second read would
    // find the touch old, and neither the tap nor the first movement would ever reach the
    // update.
    const bool touchedBefore = m_touched;
    HUDControl::UpdateTouchInfo();
    const bool began = m_touched && !m_touchedLastUpdate;
    m_firstTouch = began && m_touchInfo && m_touchInfo->first;
    // Once an update has recorded the touch, later reads no longer see it begin and clear the
    // flag. A tap on the feedback control is thus visible only in the update in which the touch
    // starts.
    if (!began)
        m_tapInFeedback = false;
    if (m_feedback && m_touched)
    {
        // The tap is judged at the touch's first read, before the feedback control follows
        // the finger: judged again after that, every new touch would lie in its zone.
        if (began && !touchedBefore)
            m_tapInFeedback = m_feedback->TestInZone(m_touchPosition);
        m_feedback->SetAbsolutePosition(m_touchPosition);
    }
}

// Keeps the last movements in a ring. The entry that was newest is divided by the frame factor
// once, just before the index moves on, and the new movement is then stored undivided. With a
// history of 2 the index runs 0, 1, 2, 0.
void TouchPad::UpdateSelf(int dt)
{
    HUDControl::UpdateSelf(dt);
    // Older entries count per 33.3-ms frame; an update of no time leaves them as they are.
    if (m_frameFactor != 0.f)
    {
        m_historyX[m_historyIndex] /= m_frameFactor;
        m_historyY[m_historyIndex] /= m_frameFactor;
    }
    m_historyIndex = m_historyIndex >= m_historyLength ? 0 : m_historyIndex + 1;
    m_historyX[m_historyIndex] = m_touchDelta.X;
    m_historyY[m_historyIndex] = m_touchDelta.Y;
    if (m_firstTouch)
    {
        // The first movement of a touch counts a quarter, so a delta of 8 is stored as 2. The flag
        // is cleared at once so that only this one entry is reduced.
        m_historyX[m_historyIndex] *= 0.25f;
        m_historyY[m_historyIndex] *= 0.25f;
        m_firstTouch = false;
    }
    // Stored at the end of the update: the touch reads that follow compare against it to tell a
    // new touch from one that goes on.
    m_touchedLastUpdate = m_touched;
}

// Adds up the whole ring, not an average, so a movement keeps turning the view for N updates after
// its own. With a sensitivity of 1.5 and entries 4, 2 and 0 the axis value is 0.06 + 0.03 = 0.09.
Axes TouchPad::Get_Thumbstick_AxisValues()
{
    Axes sum(0.f, 0.f);
    if (!m_active)
        return sum;
    for (int i = 0; i <= m_historyLength; ++i)
    {
        // Adding the ring's size before the modulo keeps the dividend positive. With N = 2, index
        // 0 and i = 2 this is (0 - 2 + 3) % 3 = 1.
        const int entry = (m_historyIndex - i + m_historyLength + 1) % (m_historyLength + 1);
        sum.X += 0.01f * m_sensX * m_historyX[entry];
        sum.Y += 0.01f * m_sensY * m_historyY[entry];
    }
    return sum;
}

void TouchPad::ScaleCurrentSensitivity(float sx, float sy)
{
    m_sensX = m_minSensX + sx * (m_maxSensX - m_minSensX);
    m_sensY = m_minSensY + sy * (m_maxSensY - m_minSensY);
}

float TouchPad::GetCurrentSensitivityScaleX() const { return scaleIn(m_sensX, m_minSensX, m_maxSensX); }

float TouchPad::GetCurrentSensitivityScaleY() const { return scaleIn(m_sensY, m_minSensY, m_maxSensY); }

// The pad answers one condition itself, whether the touch began on the feedback control, and
// leaves the others to the base class.
int TouchPad::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (condition == GetConstant(56, 95))
        return m_tapInFeedback;
    return HUDControl::SA_CheckCondition(state, condition);
}

// Four instructions act on the feedback control instead of the pad. Without a feedback control
// they do nothing, and they are not handed to the base class either.
void TouchPad::ProcessScriptInstruction(int instruction, int param, const char* text)
{
    if (instruction == GetConstant(58, 1))
    {
        if (m_feedback)
            m_feedback->Activate();
    }
    else if (instruction == GetConstant(58, 63))
    {
        if (m_feedback)
            m_feedback->DeActivate();
    }
    else if (instruction == GetConstant(58, 127))
    {
        if (m_feedback)
            m_feedback->SetVisible(false);
    }
    else if (instruction == GetConstant(58, 243))
    {
        if (m_feedback)
            m_feedback->SetVisible(true);
    }
    else
    {
        HUDControl::ProcessScriptInstruction(instruction, param, text);
    }
}

// ---------------------------------------------------------------------------------------------
// ReticleTargetter

ReticleTargetter::ReticleTargetter(int type, HUDEngine& engine, HUDControl* parent)
    : Thumbstick(type, engine, parent), m_recordFactor(0.f), m_weapon(nullptr), m_arms(), m_firing(false)
{
}

void ReticleTargetter::Load(Structs::HUDControlPure& record, int percent)
{
    HUDControl::Load(record);
    m_recordFactor = percent * 0.01f;
}

// Finds the arms by exact name among the direct children. A missing arm stays null and is skipped
// later; of two children with one name the last wins. The order of the names must match the order
// of the offsets in UpdateChildren.
void ReticleTargetter::Init()
{
    static const char* const names[4] = {"reticle_up", "reticle_down", "reticle_left", "reticle_right"};
    for (HUDControl*& arm : m_arms)
        arm = nullptr;
    for (int i = 0; i < m_childCount; ++i)
    {
        const char* name = m_children[i]->GetName();
        for (int a = 0; a < 4; ++a)
            if (name && std::strcmp(name, names[a]) == 0)
                m_arms[a] = m_children[i];
    }
    HUDControl::Init();
}

int ReticleTargetter::GetConeRadius() const
{
    return m_weapon ? clampToInt(static_cast<double>(m_weapon->GetConeRadius())) : 0;
}

// Moves the arms before the children are updated, so their update already uses the new place. A
// cone radius of 10 puts them 15 pixels from the centre, the upper one at (0, -15). Without a
// weapon they stay where they were.
void ReticleTargetter::UpdateChildren(int dt)
{
    if (m_weapon)
    {
        const float r = 1.5f * GetConeRadius();
        const Point offsets[4] = {Point(0.f, -r), Point(0.f, r), Point(-r, 0.f), Point(r, 0.f)};
        for (int a = 0; a < 4; ++a)
            if (m_arms[a])
                m_arms[a]->SetRelativePosition(offsets[a]);
    }
    HUDControl::UpdateChildren(dt);
}

// Uses the plain cone radius, not the 1.5-fold distance of the arms. A reticle at (100, 80) with a
// radius of 10 gives (90, 70, 110, 90).
korin::core::rect<float> ReticleTargetter::GetReticleTargetterRect() const
{
    if (!m_weapon)
        return korin::core::rect<float>(-1.f, -1.f, -1.f, -1.f);
    const Point a = GetAbsolutePosition();
    const float r = static_cast<float>(GetConeRadius());
    return korin::core::rect<float>(a.X - r, a.Y - r, a.X + r, a.Y + r);
}

void ReticleTargetter::SetAnim(int anim, int loop)
{
    HUDControl::SetAnim(anim, loop);
    for (HUDControl* arm : m_arms)
        if (arm)
            arm->SetAnim(anim, loop);
}
