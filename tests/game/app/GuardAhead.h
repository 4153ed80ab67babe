#pragma once
// Puts a character before the player's eyes in the running game, as the play tests that shoot
// at the guard do: its torso (or its head) on the line of sight of the camera the player looks
// through (the sights' own when it has one), at a distance ahead, facing the player, in the room
// of that place.

#include "engine/scene/ICameraSceneNode.h"
#include "game/characters/Character.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

namespace tarn {
namespace test {

enum class Aim
{
    Torso,
    Head
};

inline void placeAhead(Character& guard, const Character& player, float ahead, Aim at = Aim::Torso)
{
    CustomSceneManager* scene = guard.GetWorld() ? guard.GetWorld()->GetSceneManager() : nullptr;
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return;
    const korin::core::vector3d<float> eye = camera->getAbsolutePosition();
    korin::core::vector3d<float> look = camera->getTarget() - eye;
    if (look.getLength() <= 0.f)
        return;
    look.normalize();
    const korin::core::vector3d<float> point =
        (at == Aim::Head ? guard.GetHeadPosition() : guard.GetTorsoPosition()) - guard.GetPosition();
    const korin::core::vector3d<float> place = eye + look * ahead - point;
    guard.SetPosition(place);
    guard.SetRotation(korin::core::vector3d<float>(0.f, player.GetRotation().Y + 3.14159265f, 0.f));
    if (SceneRoom* room = scene->PickRoom(place + korin::core::vector3d<float>(0.f, 50.f, 0.f)))
        guard.ChangeRoom(room);
    guard.NeedsSync();
}

} // namespace test
} // namespace tarn
