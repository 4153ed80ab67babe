#pragma once
// One frame of a loaded level as the gameplay state runs it: the engine's tick, the world's
// update and render preparation, and the scene's draw walk. And what makes a fight played frame
// by frame the same fight on every run: the engine's clock moved by the frames, not by the wall
// clock, and the game's random sources started from fixed seeds.

#include <cstdint>
#include <cstdlib>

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

// While it lives the engine's real time is this clock's, moved by `advance` alone: what reads the
// engine's clock during play (the scene's animation time, a weapon's hit history, the seed the
// application draws at its start) then reads the same values on every run, however loaded the
// machine. Made before the level's device, so that the device's clock starts from it too.
class FrameClock
{
public:
    explicit FrameClock(std::uint32_t startMs = 10000) : m_previous(korin::os::Timer::RealTime)
    {
        s_now = startMs;
        korin::os::Timer::RealTime = &FrameClock::read;
        korin::os::Timer::setTime(0);
    }
    ~FrameClock() { korin::os::Timer::RealTime = m_previous; }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    void advance(std::uint32_t ms) { s_now += ms; }

private:
    static std::uint32_t read() { return s_now; }

    static inline std::uint32_t s_now = 0;
    korin::os::Timer::RealTimeSource m_previous;
};

// The seed of a repeatable fight, set once the level is loaded (the load draws from the game's
// random source too, and the application seeds it at its start).
constexpr unsigned k_fightSeed = 117;

inline void seedFight()
{
    std::srand(k_fightSeed);
    korin::os::Randomizer::reset();
}

// A frame of play on the frame clock: the clock moves by the frame's time, then the frame runs.
inline void playFightFrame(FrameClock& clock, World& world, CustomSceneManager& scene, int ms)
{
    clock.advance(static_cast<std::uint32_t>(ms));
    playLevelFrame(world, scene, ms);
}

} // namespace tarn::bench
