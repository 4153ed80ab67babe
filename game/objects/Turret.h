#pragma once
// A mounted machine gun: a weapon that a character gets on and off. While the player uses it the
// gun hangs on the player's camera node and lags behind the camera's turns with a small
// spring-damper, within its side and pitch limits. Instead of a clip it has heat: firing raises
// it, an overheated gun is locked (its clip shows empty) and it cools after a pause. Other users
// simply turn it with themselves.

#include "engine/core/vector3d.h"
#include "game/objects/Weapon.h"

namespace korin {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace korin

class Turret : public Weapon
{
public:
    // The sound of an overheated gun.
    static constexpr int k_overheatSound = 4725;

    Turret() = default;
    Turret(int classId, GameObject* owner, World& world) : Weapon(classId, owner, world) {}
    ~Turret() override = default;

    bool IsWeaponTurret() const override { return true; }
    using Weapon::Load;
    virtual void Load(Structs::Turret& record);
    const Structs::Turret* GetTurretRecord() const { return static_cast<const Structs::Turret*>(m_record); }
    void Initialize() override;
    void Update(int dt) override;
    void Synchronize3dObject() override;
    void AttachToNode(korin::scene::ISceneNode* node) override;
    // Firing spends nothing: heat alone limits it.
    void Shoot() override;
    float GetHeat() const override { return m_heat; }

    // Heat and the clip it shows; the main character's gun runs it every update.
    void UpdateHeat(int dt);
    // A character getting on a turret other than the one it left starts with a cold gun.
    void ResetHeat();
    // Adds the step's pitch (x) and yaw (y) to the gun's, each kept within its limits.
    virtual void RotateTurret(korin::core::vector3d<float> delta);
    void ResetTurretRotation();
    // The object's yaw, plus the gun's own yaw and the base's extra spin.
    float GetTurretRotationY() const;
    float GetMaxTotalSideRotation() const { return m_sideLimit; }
    // The base turns half a turn more (it spins there over the next updates).
    void Return();
    // The mount's (pitch, yaw, 0) from the z axis of the node the gun hangs on; zero when not
    // attached.
    korin::core::vector3d<float> ComputeAttachmentRotation() const;

    // The gun's rotation relative to its mount (x pitch, y yaw, z roll), radians.
    korin::core::vector3d<float> GetTurretRotation() const { return {m_pitch, m_yaw, m_roll}; }
    float GetBaseSpin() const { return m_baseSpin; }
    float GetTargetBaseSpin() const { return m_targetBaseSpin; }
    float GetPitchMax() const { return m_pitchMax; }
    float GetPitchMin() const { return m_pitchMin; }
    int GetTimeSinceShot() const { return m_timeSinceShot; }
    korin::scene::ISceneNode* GetGunNode() const { return m_gunNode; }

private:
    // The user whose turns the gun takes: the one that got on it, else the character that
    // carries it as its turret gun.
    GameObject* GetEffectiveUser() const;
    void SetGunNodeRotation();

    korin::scene::ISceneNode* m_gunNode = nullptr;
    float m_pitch = 0.f;
    float m_yaw = 0.f;
    float m_roll = 0.f;
    float m_baseSpin = 0.f;
    float m_targetBaseSpin = 0.f;
    float m_sideLimit = 0.f;
    // Pitch stays within [−m_pitchMin, m_pitchMax].
    float m_pitchMax = 0.f;
    float m_pitchMin = 0.f;
    // 0 to 1; 1 is overheated.
    float m_heat = 0.f;
    int m_timeSinceShot = 1;
    korin::core::vector3d<float> m_mountAngles;
    float m_follow = 0.f;
    float m_damping = 0.f;
    float m_friction = 0.f;
    korin::core::vector3d<float> m_lagVelocity;
    korin::core::vector3d<float> m_previousRotation;
    bool m_firstUpdate = true;
};
