#pragma once
// What a presented frame of a run shows of the game, read alike by every test that plays the
// sample level in this process: open the frame with FrontEndTaps::Skip, then take playFrame().

#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObject.h"
#include "game/ui/HUDControl.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"
#include "tests/game/app/FrontEndTaps.h"

namespace tarn {
namespace test {

struct PlayFrame
{
    Gameplay* gameplay = nullptr;
    World* world = nullptr;
    // The level plays: its world has really started and the intro screen is gone.
    bool playing = false;
    // The player, while the level plays.
    Character* player = nullptr;
    Hud* hud = nullptr;
};

inline PlayFrame playFrame()
{
    PlayFrame at;
    at.gameplay = Gameplay::s_instance;
    at.world = at.gameplay ? at.gameplay->GetWorld() : nullptr;
    at.playing = at.world && at.world->IsReallyStarted() && !at.gameplay->IsShowingIntroScreen();
    at.player = at.playing ? at.world->GetMainCharacter() : nullptr;
    at.hud = at.gameplay ? at.gameplay->GetHud() : nullptr;
    return at;
}

// The level's object of that name; null without a world or such an object.
inline GameObject* objectByName(World* world, const char* name)
{
    int count = 0;
    return world ? world->GetGameObjectByName(nullptr, count, name) : nullptr;
}

// True once the player's eyes have opened at the level's start: his eyelids, hung over the view
// from his arms, are hidden. The eyelids object stays in the room it was spawned in, which is
// walked only while the player is in it or sees into it: a warp out of that room before they
// are hidden leaves them shut over the view, and every room beyond draws in their dark colour.
inline bool eyesOpen(Character& player)
{
    const FPArms* arms = player.GetFPArms();
    const GameObject* lids = arms ? arms->GetEyelids() : nullptr;
    return !lids || !lids->IsVisible();
}

// Puts a character at `to`, turned to `yaw`, on the floor there. A warp crosses rooms no portal
// joins on the way: the room is picked at the new place, and the camera that follows the player
// picks its own again.
inline void warpTo(Character& character, const korin::core::vector3d<float>& to, float yaw)
{
    character.SetPosition(to);
    character.SetRotation(korin::core::vector3d<float>(0.f, yaw, 0.f));
    character.UpdateFloor(false);
    if (CustomSceneManager* scene = character.GetWorld() ? character.GetWorld()->GetSceneManager() : nullptr)
    {
        if (SceneRoom* room = scene->PickRoom(to + korin::core::vector3d<float>(0.f, 50.f, 0.f)))
            character.ChangeRoom(room);
        if (character.IsMainCharacter())
            scene->ResetCameraRoom();
    }
    if (FPArms* arms = character.GetFPArms())
        arms->SnapThisToOwner();
}

// Taps the HUD control of that name where it is drawn, as a finger would; false when the HUD
// has no such control.
inline bool tapHudControl(Hud* hud, const char* name, FrontEndTaps& taps, std::uint64_t frame)
{
    HUDEngine* engine = hud ? hud->GetHUDEngine() : nullptr;
    HUDControl* control = engine ? engine->FindControlByName(name) : nullptr;
    if (!control)
        return false;
    const HUDControl::Point at = control->GetAbsolutePosition();
    taps.Tap({static_cast<int>(at.X), static_cast<int>(at.Y)}, frame);
    return true;
}

} // namespace test
} // namespace tarn
