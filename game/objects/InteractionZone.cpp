/*
 * Offers a zone to the characters standing in it and takes the offer back once they are out.
 * Loading fills the flags, names and box from a record; each active update then tests the
 * characters of the zone's side and sets or clears the zone pointer that each character holds. The
 * automat of a character works through that pointer, so deleting a character clears it as well.
 * The executed mark is one flag for the whole zone, raised by ExecuteInteraction and used up by
 * the automat condition.
 */
#include "game/objects/InteractionZone.h"

#include <cmath>
#include <cstring>

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr std::uint32_t k_activeColour = 0xFFFF0000;
constexpr std::uint32_t k_inactiveColour = 0x55555555;

// Copies a record text into a field of `size` bytes; a longer one is refused whole and the
// field stays empty.
void copyField(char* field, int size, char*& text)
{
    field[0] = '\0';
    if (!text)
        return;
    const std::size_t n = std::strlen(text);
    // The terminating zero needs room too: with a size of 32, a text of 31 characters fits and one
    // of 32 is refused.
    if (n < static_cast<std::size_t>(size))
        std::memcpy(field, text, n + 1);
    // The text is freed and nulled whether or not it fitted, so the record gives up its copy here.
    delete[] text;
    text = nullptr;
}

} // namespace

InteractionZone::~InteractionZone() = default;

void InteractionZone::Load(Structs::InteractionZone& record)
{
    // The static_cast below needs m_record to be this class's record type, so one is created
    // before the base class loads.
    if (!m_record)
        m_record = new Structs::InteractionZone;
    CoverZone::Load(record);
    auto* own = static_cast<Structs::InteractionZone*>(m_record);
    m_testFacing = own->testFacing != 0;
    m_alignRotation = own->alignRotation != 0;
    m_keepFlag = own->keepFlag != 0;
    m_mainCharacterOnly = own->mainCharacterOnly != 0;
    copyField(m_userAnimPrefix, k_prefixSize, own->userAnimPrefix);
    copyField(m_animName, k_animNameSize, own->animName);
    // The zone tests use this copy of the box, not the object's current one.
    GetBoundingVolume(m_boundingBox);
}

bool InteractionZone::CanInteract(GameObject*) { return true; }

void InteractionZone::PreloadAnimations(GameObject* user)
{
    if (!user || !m_animName[0])
        return;
    GameObject* owner = user;
    // An object without arms stays the owner itself. Ids resolved on one owner are not looked up
    // again for a later user whose animation set is loaded.
    if (Character* character = m_mainCharacterOnly && user->IsCharacter() ? dynamic_cast<Character*>(user) : nullptr)
        if (FPArms* arms = character->GetFPArms())
            owner = arms;
    m_interactionAnims.ResolveAnims(m_animName, *owner);
}

// ---- inside

bool InteractionZone::TestInZone(const vector3d<float>& p) const
{
    // Points exactly on an edge are outside. Height is ignored here; the overload for objects
    // compares floor indices instead.
    return p.X > m_boundingBox.MinEdge.X && p.X < m_boundingBox.MaxEdge.X && p.Z > m_boundingBox.MinEdge.Z &&
           p.Z < m_boundingBox.MaxEdge.Z;
}

bool InteractionZone::TestInZone(GameObject* object) const
{
    if (!object || object->IsUnspawned())
        return false;
    if (!TestInZone(object->GetPosition()))
        return false;
    if (m_testFacing && !TestFacing(object))
        return false;
    return GetFloorIndex() == object->GetFloorIndex();
}

bool InteractionZone::TestFacing(GameObject* object) const
{
    // The constant is in degrees and the limit holds to both sides: at 60, a difference of 59
    // degrees passes and 61 does not.
    const float limit = static_cast<float>(GetConstant(6, 79)) * 3.14159265f / 180.f;
    return object && std::fabs(GetAngleDeltaRad(m_rotation.Y, object->GetRotation().Y)) < limit;
}

// ---- the frame

void InteractionZone::Update(int dt)
{
    CoverZone::Update(dt);
    const bool active = IsActive();
    if (active && m_world)
    {
        int count = 0;
        Character* const* candidates = nullptr;
        if (m_side == GetConstant(13, 1))
            candidates = m_world->GetGoodCharacters(count);
        else if (m_side == GetConstant(13, 0))
            candidates = m_world->GetBadCharacters(count);
        else
            candidates = m_world->GetAllCharacters(count);
        Character* main = m_world->GetMainCharacter();
        for (int i = 0; i < count; ++i)
        {
            Character* character = m_mainCharacterOnly ? main : (candidates ? candidates[i] : nullptr);
            // A character already interacting keeps its zone pointer, and the executed mark is not
            // reset under it.
            if (!character || character->IsInInteractionState())
                continue;
            // The main character is served only by zones reserved for it.
            if (character->IsMainCharacter() && !m_mainCharacterOnly)
                continue;
            if (TestInZone(character) && CanInteract(character))
            {
                // Only a fresh arrival resets the mark; a character that already holds this zone
                // would otherwise wipe it on each update.
                if (character->GetInteractionZone() != this)
                    m_executed = false;
                character->SetInteractionZone(this);
                GameObject* target = character->GetTarget();
                // Once the character is inside, a target lying in the same zone counts as reached.
                if (target && TestInZone(target))
                    character->SetWPReached();
            }
            else if (character->GetInteractionZone() == this)
            {
                // Only a pointer to this zone is cleared, so one set by another zone survives.
                character->SetInteractionZone(nullptr);
                m_executed = false;
            }
        }
    }
    const GameSettings* settings = GameSettings::GetInstance();
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (settings && scene && settings->GetDebugDrawFlag(1))
        scene->RenderDebug(m_boundingBox, korin::video::SColor(active ? k_activeColour : k_inactiveColour));
}

void InteractionZone::OnObjectDeleted(GameObject* object)
{
    if (Character* character = object && object->IsCharacter() ? dynamic_cast<Character*>(object) : nullptr)
    {
        if (character->GetInteractionZone() == this)
            character->SetInteractionZone(nullptr);
    }
    CoverZone::OnObjectDeleted(object);
}

int InteractionZone::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (condition == GetConstant(56, 149))
    {
        const bool executed = m_executed;
        m_executed = false;
        return executed ? 1 : 0;
    }
    return GameObject::SA_CheckCondition(state, condition);
}

int InteractionZone::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The class's own condition is answered first.
    int count = GameObject::SA_FieldConditions(out, capacity);
    count = WithoutFieldCondition(out, count, GetConstant(56, 149));
    return count;
}
