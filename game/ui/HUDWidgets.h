#pragma once
// The HUD widgets: sprite controls with behaviour of their own. A marker that tracks a target
// on screen (ClickableObject), a number in sprite digits (Digits), the virtual sticks
// (Thumbstick with its ThumbstickBase and ThumbstickTip), the touch-drag camera pad
// (TouchPad) and the reticle whose arms spread with the weapon's accuracy (ReticleTargetter).

#include "engine/core/rect.h"
#include "game/ui/HUDControl.h"

class GameObject;
class Weapon;

namespace korin::scene {
class ISceneNode;
}

namespace Structs {
struct HUDControlPure;
struct DigitsPure;
struct ThumbstickBasePure;
struct TouchPadPure;
} // namespace Structs

class ClickableObject : public HUDControl
{
public:
    ClickableObject(int type, HUDEngine& engine, HUDControl* parent);

    // Shows the marker on an object (hides it without one); an object of the metatype with
    // its own icon shows that icon and its label; a weapon rack shows its first weapon (a rack
    // that answers -1 draws the marker's first frame and sets no label).
    void SetObjectToTarget(GameObject* object);
    void SetNodeToTarget(korin::scene::ISceneNode* node);
    void SetPosToTarget(const Point& p);
    // Forgets the node and the screen position it follows; the object and the visibility stay.
    void ClearTrackedTarget()
    {
        m_targetNode = nullptr;
        m_hasTargetPosition = false;
    }
    void UpdateSelf(int dt) override;

    GameObject* GetTargetObject() const { return m_targetObject; }
    korin::scene::ISceneNode* GetTargetNode() const { return m_targetNode; }
    bool HasTargetPosition() const { return m_hasTargetPosition; }

protected:
    // The screen position of a node through the scene manager's active camera ((−1, −1)
    // behind it); (0, 0) without a scene manager.
    virtual Point ScreenPositionOf(korin::scene::ISceneNode* node) const;

private:
    GameObject* m_targetObject;
    korin::scene::ISceneNode* m_targetNode;
    Point m_targetPosition;
    bool m_hasTargetPosition;
};

class Digits : public HUDControl
{
public:
    // An int32 has at most ten digits; longer read-outs show blanks in front.
    static constexpr int k_maxDigits = 32;
    // The blank position's animation.
    static constexpr int k_blank = 11;

    Digits(int type, HUDEngine& engine, HUDControl* parent);
    ~Digits() override;

    void Load(Structs::DigitsPure& record);
    void Init() override;
    void SetNumber(int n);
    int GetNumber() const { return m_number; }
    int GetDigitCount() const { return m_digitCount; }
    // Least significant first.
    int GetDigit(int i) const { return i >= 0 && i < m_digitCount ? m_digits[i] : k_blank; }
    void RenderSelf() override;

private:
    int m_digitCount;
    int* m_digits;
    int m_number;
    int m_spacing;
    bool m_drawBlanks;
};

class Thumbstick : public HUDControl
{
public:
    Thumbstick(int type, HUDEngine& engine, HUDControl* parent);

    // The sum of the axis values of the stick bases and pads among the children.
    korin::core::vector2d<float> Get_Thumbstick_AxisValues();
    void ScaleCurrentSensitivity(float sx, float sy);
    float GetCurrentSensitivityScaleX() const { return m_sensitivityScaleX; }
    float GetCurrentSensitivityScaleY() const { return m_sensitivityScaleY; }

protected:
    float m_sensitivityScaleX;
    float m_sensitivityScaleY;
};

class ThumbstickBase : public Thumbstick
{
public:
    ThumbstickBase(int type, HUDEngine& engine, HUDControl* parent);
    ~ThumbstickBase() override;

    void Load(Structs::ThumbstickBasePure& record);
    void Init() override;
    korin::core::vector2d<float> Get_Thumbstick_AxisValues();
    void ScaleCurrentSensitivity(float sx, float sy);
    float GetCurrentSensitivityScaleX() const;
    float GetCurrentSensitivityScaleY() const;
    void SetCurrentSensitivity(float x, float y)
    {
        m_sensX = x;
        m_sensY = y;
    }
    void ResetSensitivity()
    {
        m_sensX = m_defaultSensX;
        m_sensY = m_defaultSensY;
    }
    float GetSensitivityX() const { return m_sensX; }
    float GetSensitivityY() const { return m_sensY; }
    int GetDeadZone() const { return m_deadZone; }
    int GetMaxRadius() const { return m_maxRadius; }
    HUDControl* GetTip() const { return m_tip; }

private:
    HUDControl* m_tip;
    char* m_tipName;
    float m_sensX;
    int m_curveX;
    float m_sensY;
    int m_curveY;
    float m_minSensX;
    float m_minSensY;
    float m_defaultSensX;
    float m_defaultSensY;
    float m_maxSensX;
    float m_maxSensY;
    int m_deadZone;
    int m_maxRadius;
};

class ThumbstickTip : public HUDControl
{
public:
    ThumbstickTip(int type, HUDEngine& engine, HUDControl* parent) : HUDControl(type, engine, parent), m_text(nullptr)
    {
    }
    ~ThumbstickTip() override { delete[] m_text; }
    // Keeps the record's extra string (owned from here).
    void Load(Structs::HUDControlPure& record, char* text);

private:
    char* m_text;
};

class TouchPad : public Thumbstick
{
public:
    // Updates of movement kept; a longer history in the list is cut to this.
    static constexpr int k_maxHistory = 256;

    TouchPad(int type, HUDEngine& engine, HUDControl* parent);
    ~TouchPad() override;

    void Load(Structs::TouchPadPure& record);
    void Init() override;
    void UpdateTouchInfo() override;
    void UpdateSelf(int dt) override;
    korin::core::vector2d<float> Get_Thumbstick_AxisValues();
    void ScaleCurrentSensitivity(float sx, float sy);
    float GetCurrentSensitivityScaleX() const;
    float GetCurrentSensitivityScaleY() const;
    void SetCurrentSensitivity(float x, float y)
    {
        m_sensX = x;
        m_sensY = y;
    }
    void ResetSensitivity()
    {
        m_sensX = m_defaultSensX;
        m_sensY = m_defaultSensY;
    }
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void ProcessScriptInstruction(int instruction, int param, const char* text) override;

    bool IsTapInFeedback() const { return m_tapInFeedback; }
    bool IsFirstTouch() const { return m_firstTouch; }
    HUDControl* GetFeedback() const { return m_feedback; }

private:
    float m_sensX;
    float m_sensY;
    float m_minSensX;
    float m_minSensY;
    float m_defaultSensX;
    float m_defaultSensY;
    float m_maxSensX;
    float m_maxSensY;
    int m_historyLength;
    int m_historyIndex;
    float* m_historyX;
    float* m_historyY;
    char* m_feedbackName;
    HUDControl* m_feedback;
    bool m_tapInFeedback;
    bool m_firstTouch;
    // Whether the pad was touched at the end of its previous update.
    bool m_touchedLastUpdate;
};

class ReticleTargetter : public Thumbstick
{
public:
    ReticleTargetter(int type, HUDEngine& engine, HUDControl* parent);

    void Load(Structs::HUDControlPure& record, int percent);
    void Init() override;
    void AttachWeapon(Weapon* weapon) { m_weapon = weapon; }
    Weapon* GetWeapon() const { return m_weapon; }
    void UpdateChildren(int dt) override;
    // (left, top, right, bottom) around the reticle; (−1, −1, −1, −1) without a weapon.
    korin::core::rect<float> GetReticleTargetterRect() const;
    void SetAnim(int anim, int loop) override;

    HUDControl* GetArm(int i) const { return i >= 0 && i < 4 ? m_arms[i] : nullptr; }
    // Whether the trigger was pressed in the frame of the last aim update.
    void SetFiring(bool firing) { m_firing = firing; }
    bool IsFiring() const { return m_firing; }

protected:
    // The attached weapon's cone radius in whole pixels; 0 without a weapon.
    virtual int GetConeRadius() const;

private:
    float m_recordFactor;
    Weapon* m_weapon;
    // Up, down, left, right.
    HUDControl* m_arms[4];
    bool m_firing;
};
