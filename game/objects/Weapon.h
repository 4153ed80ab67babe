#pragma once
// A firearm, made from its record and held by a character (or mounted: the turret). The holder
// decides when to fire, rolls hits and applies damage; the weapon owns its side of a shot: the
// clip and its ammunition type, the fire interval, the spread cone of the player's reticle per
// stance, the recoil kick, accuracy and damage by distance, the player's damage fall-off, the
// muzzle flash, the bullet-trace and impact cycles, the red-dot sight, its own sights camera and
// the pooled objects it needs. Its tuning can travel to a peer as a stream.

#include <cstdint>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/objects/GameObject.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Structs.h"

class Character;
namespace korin
{
namespace scene
{
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
} // namespace korin

class Weapon : public GameObject
{
public:
    static constexpr int k_coneValues = 9;
    static constexpr int k_stances = 4;
    // Cone table entries.
    enum ConeEntry
    {
        CONE_STEADY = 0,
        CONE_REST,
        CONE_WALK,
        CONE_RUN,
        CONE_MAX,
        CONE_PER_SHOT,
        CONE_PER_TURN,
        CONE_RECOVERY_RATE,
        CONE_RATE,
    };
    // Weapon types are indices below this.
    static constexpr int k_typeCount = 29;
    // An override field that keeps the current value.
    static constexpr int k_keep = 0x0BAD0BAD;

    // The override block of the player's weapon tuning.
    struct MCParameters
    {
        int damage = k_keep;
        int damageFar = k_keep;
        int falloffStart = k_keep;
        int falloffEnd = k_keep;
        int ironSightBonus = k_keep;
        int moveSlowdownPercent = k_keep;
        const int* cone = nullptr;
    };

    // A weapon of no world, for the callers' doubles.
    Weapon() = default;
    Weapon(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~Weapon() override;

    using GameObject::Load;
    virtual void Load(Structs::Weapon& record);
    // The record's weapon fields as loaded; null before Load.
    const Structs::Weapon* GetRecord() const { return m_record; }

    bool IsRocketLauncher() const override;
    void Initialize() override;
    void Respawn() override;
    void ForgetObject(GameObject* deleted) override;
    void CollectGameObjectPool(GameObjectPool& pool) override;
    void Update(int dt) override;
    void On3dObjectChanged() override;
    // Used by the world once the camera is placed: the sights camera's up vector and aim.
    virtual void UpdateAfterProcessedCamera();
    // One shot's weapon-side effects: cartridge, shot counter, cone, muzzle flash.
    virtual void Shoot();
    // Turn input widens the cone.
    virtual void Turn(const korin::core::vector2d<float>& step);
    // A turret gun's heat, 0..1 (the HUD's heat gauge); a plain firearm stays cold.
    virtual float GetHeat() const { return 0.f; }

    using GameObject::SetOwner;
    // The owner, and clears the steady timer.
    void SetOwner(Character* owner);
    // The owner when it is a character, else null.
    Character* GetOwnerCharacter() const;

    // ---- the spread cone
    virtual void UpdateConeRadius(int dt);
    virtual float GetConeRadius() const { return m_coneRadius; }
    // 0 crouched, 1 standing, 2 crouched in the sights, 3 standing in the sights.
    int GetOwnerCharacterStance() const;
    const int* GetConeTable(int stance) const { return m_cone[stance]; }

    // ---- the numbers of a shot
    // Angles in radians: x sideways, y upward (negative).
    korin::core::vector2d<float> GetRecoil(bool crouched) const;
    float GetAccuracy() const;
    int GetDamage() const;
    float GetMCDamageMultiplierFromDistance(const GameObject* target) const;
    float GetMCDamageMultiplierFromOrientation(const GameObject* target) const;
    float GetDistanceToTarget() const;
    korin::core::vector3d<float> ComputeBulletOrigin();
    // Accuracy (percent) at a distance, before the stance modifiers.
    float GetBaseAccuracy(float distance) const;
    // Damage of the band a distance falls in.
    int GetDamageAt(float distance) const;
    // The fall-off multiplier at a distance.
    float GetMCDamageMultiplierAt(float distance) const;

    // ---- the clip
    virtual int GetAmmo() const { return m_ammo; }
    virtual void SetAmmo(int ammo) { m_ammo = ammo; }
    virtual int GetMaxAmmo() const { return m_clipSize; }
    virtual int GetAmmoType() const { return m_ammoType; }
    virtual bool IsReloadComplete() const;
    int GetFireInterval() const { return m_fireInterval; }
    int GetBulletsPerShot() const { return m_bulletsPerShot; }
    int GetMaxRange() const { return m_maxRange; }
    int GetAimTime() const { return m_aimTime; }
    int GetRicochetKind() const { return m_ricochetKind; }
    int GetWeaponCategory() const { return m_weaponCategory; }
    bool IsSilenced() const { return m_silenced != 0; }
    bool IsOneHanded() const { return m_oneHanded != 0; }
    int GetHeadShotDamageType() const { return m_headShotType; }
    float GetIronSightZoom() const { return m_ironSightZoom; }
    float GetIronSightShake() const { return m_ironSightShake; }
    float GetRecoilRecovery() const { return m_recoilRecovery; }
    float GetPenetration() const { return m_penetration; }
    float GetBackDamageMultiplier() const { return m_backDamageMultiplier; }
    const std::vector<float>& GetDamageMultipliers() const { return m_damageMultipliers; }
    int GetSteadyTimer() const { return m_steadyTimer; }
    int GetBandCount() const { return static_cast<int>(m_bands.size()); }

    // ---- animations
    virtual void SwitchToDefaultAnim();
    // The shoot animation plays as the weapon's animation: the weapon's update advances it and
    // its dope sheet's "fire" events fire the holder's shots.
    virtual void SwitchToShootAnim();
    // The shoot animation plays as the look of a shot the holder's own animation already fired:
    // the sheet's "fire" events stay silent, or the one shot would count twice.
    void ShowShot();
    bool IsShowingShot() const { return m_showingShot; }
    virtual bool IsInShootAnim() const;
    int GetShootAnimLength() const;
    GameObjectStateAnimId& GetIdleAnims() { return m_idleAnims; }
    GameObjectStateAnimId& GetShootAnims() { return m_shootAnims; }

    // ---- bullet traces and impacts
    void ResetTraceCycle() { m_shotCounter = -1; }
    bool ShouldNextBulletTrace() const;
    bool ShouldNextBulletImpact() const;
    int GetTraceCycle() const { return m_traceCycle; }
    int GetShotCounter() const { return m_shotCounter; }
    // Ends at origin + direction; a shotgun scatters six traces around a point 300 ahead.
    void PlayBulletTrace(const korin::core::vector3d<float>& origin, const korin::core::vector3d<float>& direction);
    // The end points of the traces PlayBulletTrace draws.
    int GetTraceEnds(const korin::core::vector3d<float>& origin, const korin::core::vector3d<float>& direction,
                     korin::core::vector3d<float>* ends) const;

    // ---- muzzle flash
    int GetMuzzleFlashTime() const { return m_muzzleTime; }
    int GetMuzzleQuarter() const { return m_muzzleQuarter; }
    korin::scene::ISceneNode* GetMuzzleNode() const { return m_muzzle; }

    // ---- sights camera
    korin::scene::ICameraSceneNode* GetCamera() const { return m_camera; }
    virtual bool IsUsingFPArmWeaponCamera() const;
    bool HasCameraFocus() const;
    void AttachToOwner(const char* nodeName);
    GameObject* GetHolder() const { return m_holder; }

    void OverrideMCParameters(const MCParameters& p);
    // A player's weapon without a sights camera of its own takes the arms' weapon camera and
    // their camera up node.
    void UseArmsWeaponCamera();
    // The HUD reads the record's weapon and lock ranges under its own names: copied from them
    // whenever they change (load, tuning stream).
    void CopyRangesForHud();

    // ---- the tuning stream (the type, then the tunables)
    virtual int GetWeaponId() const { return m_type; }
    virtual void EncodeWeaponSettings(DataStream& stream) const;
    // False when the stream is short or carries values the weapon cannot hold: nothing changes.
    virtual bool DecodeWeaponSettings(DataStream& stream);

    // ---- families of the weapon types
    virtual bool IsPistol() const;
    virtual bool IsRPG() const;
    virtual bool IsSubMachine() const;
    virtual bool IsSniper() const;
    virtual bool IsAssault() const;
    virtual bool IsHeavy() const;
    virtual bool IsShotgun() const;
    // Whether the type is group-71 index `index` (false for a type outside 0–28).
    bool IsTypeIndex(int index) const;
    // The single-weapon rack's metatype constant (group 38) for a weapon type; −1 for none.
    static int RackMetatypeIndex(int typeIndex);

    // ---- values the HUD reads under its own names (from the record)
    int GetType() const { return m_type; }
    bool HasAutoAim() const { return m_autoAim; }
    float GetShootingRange() const { return m_shootingRange; }
    float GetHeadShotRangeHip() const { return m_headShotRangeHip; }
    float GetHeadShotRangeIronSight() const { return m_headShotRangeIronSight; }
    float GetMovementSlowdown() const { return m_movementSlowdown; }
    float GetAimSlowdown() const { return m_aimSlowdown; }

    int m_type = 0;
    bool m_autoAim = false;
    float m_coneRadius = 0.f;
    // weaponRange, lockRange, lockRangeIronSight.
    float m_shootingRange = 0.f;
    float m_headShotRangeHip = 0.f;
    float m_headShotRangeIronSight = 0.f;
    // moveSlowdown and turnSlowdown as fractions.
    float m_movementSlowdown = 0.f;
    float m_aimSlowdown = 0.f;

protected:
    // The tunables the stream carries, read whole before any is applied.
    struct Settings;
    void GetSettings(Settings& s) const;
    void ApplySettings(const Settings& s);
    void FindNodes();
    // The level object named by the holder prefix, when there is one.
    void FindHolder();
    float ClampCone(float radius, int stance) const;

    // Set before Load by a derived class whose record extends the weapon's.
    Structs::Weapon* m_record = nullptr;

    char* m_modelPattern = nullptr;
    char* m_holderPrefix = nullptr;
    // The shoot animation shows a shot fired elsewhere (ShowShot).
    bool m_showingShot = false;
    int m_fireInterval = 0;
    float m_ironSightRecoil = 1.f;
    float m_recoilRecovery = 0.f;
    float m_penetration = 1.f;
    int m_maxRange = 0;
    int m_clipSize = 0;
    int m_ammo = 0;
    int m_ammoType = 0;
    int m_recoilSide = 0;
    int m_recoilUpMax = 0;
    int m_recoilCrouchedSide = 0;
    int m_recoilCrouchedUpMax = 0;
    int m_recoilUpMin = 0;
    int m_recoilCrouchedUpMin = 0;
    int m_traceValue = 1;
    int m_traceLength = 1;
    std::vector<int> m_bands;
    std::vector<int> m_accuracy;
    int m_walkModifier = 0;
    int m_crouchModifier = 0;
    int m_runModifier = 0;
    std::vector<int> m_damage;
    int m_spareValue = 0;
    int m_ricochetKind = 0;
    int m_weaponCategory = 0;
    int m_aimTime = 0;
    std::uint8_t m_spareFlag = 0;
    std::uint8_t m_silenced = 0;
    std::uint8_t m_oneHanded = 0;
    int m_shotCounter = -1;
    int m_traceCycle = 1;
    int m_impactCycle = 0;
    int m_steadyTimer = 0;
    int m_steadyTime = 0;
    std::vector<float> m_damageMultipliers;
    float m_backDamageMultiplier = 0.f;
    std::uint8_t m_headShotType = 1;
    int m_weaponRange = 0;
    int m_lockRange = 0;
    int m_lockRangeIronSight = 0;
    float m_ironSightShake = 0.f;
    korin::scene::ISceneNode* m_redDot = nullptr;
    korin::scene::ISceneNode* m_redDot2 = nullptr;
    korin::scene::ISceneNode* m_muzzle = nullptr;
    int m_muzzleTime = 0;
    int m_muzzleQuarter = 0;
    korin::core::quaternion m_muzzleRestRotation;
    korin::core::vector3d<float> m_muzzleRestScale{1.f, 1.f, 1.f};
    korin::scene::ICameraSceneNode* m_camera = nullptr;
    korin::scene::ISceneNode* m_upNode = nullptr;
    int m_cone[k_stances][k_coneValues] = {};
    int m_mcDamage = 0;
    int m_mcDamageFar = 0;
    int m_falloffStart = -1;
    int m_falloffEnd = -1;
    int m_ironSightBonus = 0;
    float m_ironSightZoom = 0.f;
    int m_bulletsPerShot = 1;
    GameObjectStateAnimId m_idleAnims;
    GameObjectStateAnimId m_shootAnims;
    GameObject* m_holder = nullptr;
};

// The last hits of a shooter and how far their timing strays from the weapon's rate of fire.
class HitHistory
{
public:
    static constexpr int k_size = 1024;
    static constexpr int k_windowMs = 2000;

    bool AddHit(const Weapon* weapon);
    void update(int dt);
    int GetHitCount() const;
    float GetMeanDeviationFromNormalROF() const;
    float GetTotalDeviation() const { return m_total; }
    void Reset();

private:
    struct Hit
    {
        int deviation;
        int time;
    };
    Hit m_hits[k_size] = {};
    int m_head = 0;
    int m_tail = 0;
    const Weapon* m_lastWeapon = nullptr;
    float m_total = 0.f;
};
