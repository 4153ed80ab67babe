#pragma once
// A firearm, made from its record, which it keeps for the behaviour to come; until then it
// behaves as a plain level object. The HUD reads its type (the record's weapon type), clip and
// reserve, ammunition type and reload state, auto-aim flag, ranges, the slowdowns it puts on
// movement and aim, and its spread cone: a weapon is an empty clip whose reload is complete;
// the other values are what the holder sets (all 0 at first), the cone never changes and the
// sway goes nowhere.

#include "engine/core/vector2d.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Weapon : public GameObject
{
public:
    // A weapon of no world, for the callers' doubles.
    Weapon() = default;
    Weapon(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~Weapon() override;

    using GameObject::Load;
    // The common fields go to the object; the weapon's own are kept (see GetRecord).
    virtual void Load(Structs::Weapon& record);
    // The record's weapon fields as loaded; null before Load.
    const Structs::Weapon* GetRecord() const { return m_record; }

    // The weapon's type (the HUD selector frame).
    int GetType() const { return m_type; }
    // Rounds in the clip and the clip's size.
    virtual int GetAmmo() const;
    virtual int GetMaxAmmo() const;
    virtual int GetAmmoType() const;
    virtual bool IsReloadComplete() const;
    // True when iron sight zooms through the arms' weapon camera instead of moving the view.
    virtual bool IsUsingFPArmWeaponCamera() const;
    // The current spread-cone radius in viewport pixels.
    virtual float GetConeRadius() const { return m_coneRadius; }
    // Grows or shrinks the spread by stance and movement; not yet: unchanged.
    virtual void UpdateConeRadius(int /*dt*/) {}
    // A turret gun's heat, 0..1 (the HUD's heat gauge); not yet: cold.
    virtual float GetHeat() const { return 0.f; }
    // Sways a held weapon by a view change (yaw, pitch in radians); not yet: nothing.
    virtual void Turn(const korin::core::vector2d<float>& /*step*/) {}

    bool HasAutoAim() const { return m_autoAim; }
    float GetShootingRange() const { return m_shootingRange; }
    float GetHeadShotRangeHip() const { return m_headShotRangeHip; }
    float GetHeadShotRangeIronSight() const { return m_headShotRangeIronSight; }
    // Fractions 0..1 taken off the movement and the aim speed while the weapon is held.
    float GetMovementSlowdown() const { return m_movementSlowdown; }
    float GetAimSlowdown() const { return m_aimSlowdown; }
    // Used by the match statistics: the weapon's class, which its kills are counted under. The
    // classes come with the weapons' behaviour: until then a weapon is of none.
    virtual bool IsPistol() const { return false; }
    virtual bool IsRPG() const { return false; }
    virtual bool IsSubMachine() const { return false; }
    virtual bool IsSniper() const { return false; }
    virtual bool IsAssault() const { return false; }
    virtual bool IsHeavy() const { return false; }
    virtual bool IsShotgun() const { return false; }

    int m_type = 0;
    bool m_autoAim = false;
    float m_coneRadius = 0.f;
    float m_shootingRange = 0.f;
    float m_headShotRangeHip = 0.f;
    float m_headShotRangeIronSight = 0.f;
    float m_movementSlowdown = 0.f;
    float m_aimSlowdown = 0.f;

    // Used by the world once the camera is placed: the held weapon follows it; not yet:
    // nothing.
    virtual void UpdateAfterProcessedCamera() {}

    // ---- the match synchroniser's hooks: the host sends each weapon's tunable settings to a
    // client that joins. The id is the weapon's metatype. The tuning is not built yet: the
    // settings are the id alone, and reading them takes nothing.
    virtual int GetWeaponId() const { return GetMetatypeId(); }
    virtual void EncodeWeaponSettings(DataStream& stream) const;
    virtual void DecodeWeaponSettings(DataStream& /*stream*/) {}

    // ---- the weapon's animations as its holder asks for them. The weapon's own animation lists
    // come with the weapons' behaviour: until then it plays no shoot animation and has no
    // default animation to go back to.
    virtual bool IsInShootAnim() const { return false; }
    virtual void SwitchToDefaultAnim() {}

protected:
    // Set before Load by a derived class whose record extends the weapon's.
    Structs::Weapon* m_record = nullptr;
};
