#pragma once
// What the play tests read of the sample's soldiers and their scenes: the name of a soldier's
// automat state and whether an object's scene plays an animation.

#include <iterator>
#include <string>

#include "game/app/FileManager.h"
#include "game/app/StateAutomat.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/world/SceneObject.h"

namespace tarn {
namespace test {

// The name of the soldier's automat state (the sample's soldier automat, in its order), "none"
// without one.
inline std::string soldierStateName(const Character& soldier)
{
    static const char* const names[] = {
        "idle", "move", "crouch", "crouch_move", "step_aside", "retreat", "shoot", "cover_search",
        "cover_search_again", "to_cover", "take_cover", "choose_target", "aim", "burst_shot", "shot_end",
        "burst_pause", "reload", "reload_fill", "reload_end", "advance", "jump_down", "flinch", "flinch_small",
        "flinch_medium", "flinch_big", "flinch_end", "death_fall", "death_heavy", "death_over_edge", "dead", "land",
        "blinded", "go_to_cover", "advance_end"};
    const StateAutomat* automat = soldier.GetAutomat();
    const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
    for (int i = 0; state && i < automat->GetStateCount() && i < static_cast<int>(std::size(names)); ++i)
        if (automat->GetState(i) == state)
            return names[i];
    return "none";
}

// Whether the object's scene plays the animation of that resource name.
inline bool playsAnimation(const GameObject* object, const std::string& resource)
{
    SceneObject* scene = object ? object->GetSceneObject() : nullptr;
    const int id = FileManager::s_mgr ? FileManager::s_mgr->_GetId(resource.c_str()) : -1;
    return scene && id >= 0 && scene->GetCurrentAnim() >= 0 && scene->FindAnim(id) == scene->GetCurrentAnim();
}

} // namespace test
} // namespace tarn
