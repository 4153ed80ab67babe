#pragma once
// A place where soldiers take cover: a box behind a wall with a line of cover spots along its
// back edge. Characters of the zone's side reserve a spot, are told where to stand and free the
// spot when they leave; the zone keeps its occupant farthest from its centre, so that a closer
// newcomer may take that place. While the player stands inside, the zone itself puts the player
// into cover and out of it.

#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Character;

class CoverZone : public GameObject
{
public:
    CoverZone() = default;
    CoverZone(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~CoverZone() override;

    using GameObject::Load;
    // The common fields go to the object; the zone's own are kept (see GetRecord).
    virtual void Load(Structs::CoverZone& record);
    // The record's zone fields as loaded; null before Load.
    const Structs::CoverZone* GetRecord() const { return m_record; }

    void Initialize() override;
    void Update(int dt) override;
    // A deleted occupant's spot is freed.
    void OnObjectDeleted(GameObject* object) override;

    // Whether the character could take a spot: a free one, or the farthest occupant's when the
    // character is closer to the centre. A zone that waits for its trigger has no room.
    bool HasRoom(Character* character) const;
    bool TakeCoverSpot(Character* character, bool replaceFarthest);
    virtual void FreeCoverSpot(Character* character);
    // The occupant farthest from the centre; none unless the zone is full.
    void ComputeFarthestChar();
    // The middle of the cover line.
    korin::core::vector3d<float> GetBestCoverPosition() const;
    // Where the character stands: its spot's place along the zone for a soldier holding one,
    // else the point of the cover line closest to it.
    korin::core::vector3d<float> GetBestCoverPosition(Character* character) const;
    // On the zone's floor and over its box.
    virtual bool TestInZone(GameObject* object) const;
    // Strictly inside the zone box in x and z.
    bool IsPointInside(const korin::core::vector3d<float>& p) const;
    // Widens the box in x and z to the path-finding tiles it touches.
    static void FillTile(korin::core::aabbox3d<float>& box);

    // The kind of cover (constants group 9) and the facing in degrees, as the HUD reads them.
    int GetZoneType() const { return m_coverKind; }
    float GetYawDegrees() const;
    int GetCoverKind() const { return m_coverKind; }
    bool IsLowCover() const { return m_lowCover; }
    int GetSide() const { return m_side; }
    int GetSpotCount() const { return m_spotCount; }
    int GetOccupiedCount() const { return m_occupiedCount; }
    // Null for a free spot or an index outside the spots.
    Character* GetSpot(int index) const;
    Character* GetFarthest() const { return m_farthest; }
    bool NeedsTrigger() const { return m_needsTrigger; }
    bool IsOpen() const { return m_open; }
    const korin::core::aabbox3d<float>& GetZoneBox() const { return m_zoneBox; }
    const korin::core::aabbox3d<float>& GetInteractionBox() const { return m_boundingBox; }
    const korin::core::vector3d<float>& GetCoverLineStart() const { return m_coverLine[0]; }
    const korin::core::vector3d<float>& GetCoverLineEnd() const { return m_coverLine[1]; }

protected:
    // Whether this is the character the zone treats as the player (its side and the main flag).
    bool ServesMainCharacter(const Character& main) const;

    // Set before Load by a derived class whose record extends the zone's.
    Structs::CoverZone* m_record = nullptr;
    // The interaction area of an interaction zone; drawn in debug mode.
    korin::core::aabbox3d<float> m_boundingBox{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    bool m_lowCover = false;
    int m_spotCount = 1;
    int m_occupiedCount = 0;
    std::vector<Character*> m_spots = std::vector<Character*>(1, nullptr);
    Character* m_farthest = nullptr;
    int m_side = 0;
    korin::core::aabbox3d<float> m_zoneBox;
    korin::core::vector3d<float> m_coverLine[2];
    bool m_needsTrigger = false;
    bool m_open = false;
    int m_coverKind = 0;
};
