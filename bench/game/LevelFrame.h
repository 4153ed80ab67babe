#pragma once
// One frame of a loaded level as the gameplay state runs it: the engine's tick, the world's
// update and render preparation, and the scene's draw walk.

#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"

namespace tarn::bench
{

inline void playLevelFrame(World& world, CustomSceneManager& scene, int ms)
{
    // The engine's frame tick, as the device's run gives it: a batch segment is listed once a
    // tick, so without it nothing after the first frame would be drawn.
    korin::os::Timer::tick();
    world.Update(ms);
    world.PrepareRender();
    korin::video::IVideoDriver* driver = scene.getVideoDriver();
    driver->beginScene();
    scene.drawAll();
    driver->endScene();
}

} // namespace tarn::bench
