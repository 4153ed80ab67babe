#pragma once
// Loads a level through the gameplay state's own load, without drawing: one load step per
// call, on the null driver. The level tool, the tests, the fuzz target and the benchmark load
// levels through it.
//
// Over a running application (tests that set one up) it uses that application's device,
// which must carry the game's scene manager. Without one it makes its own over an application
// folder: an application object, a device on the null driver with the game's scene manager
// and resource factory, the resource index and the constants table of the folder.
//
// The load runs in the gameplay state's eighteen steps: 0 reads the world descriptor and
// prepares the HUD, 1 loads the HUD's sprite texture, 2 creates the empty world, 3 to 16 are
// the world's steps 1 to 14, and 17 finishes the HUD and the objectives and lets the
// descriptor go.

#include <string>

namespace korin {
class IDevice;
}

class Application;
class CustomSceneManager;
class Gameplay;
class World;

class LevelLoadHarness
{
public:
    static constexpr int k_loadSteps = 18;
    // The load step that runs the world's first construction step (16 runs its last).
    static constexpr int k_firstWorldStep = 3;

    // A device without a window on the null driver with the game's scene manager (one
    // reference, the caller's).
    static korin::IDevice* CreateNullDevice();

    // `folder` is used only when no application runs: the application folder to read.
    explicit LevelLoadHarness(const char* folder = nullptr);
    // Deletes the world, then what the harness made (application, device, index, constants).
    ~LevelLoadHarness();
    LevelLoadHarness(const LevelLoadHarness&) = delete;
    LevelLoadHarness& operator=(const LevelLoadHarness&) = delete;

    // False when there is no device with the game's scene manager; GetError says why.
    bool IsReady() const { return m_scene != nullptr; }
    const std::string& GetError() const { return m_error; }

    // Runs load step `step` (0 … 17) of world `worldId` through the gameplay state's load (a
    // step out of order or out of range does nothing and answers false).
    bool RunStep(int step, int worldId);
    // All eighteen steps; false when the harness is not ready or the load did not report done.
    // A level loaded or part-loaded is unloaded first, as Unload does; after UnloadForNextLevel
    // the kept gameplay state loads it, as the game's next level loads.
    bool Load(int worldId);
    // The world's frame update (`times` updates of dt ms); nothing without a world.
    void Update(int dt, int times = 1);
    // Unloads the level as a quit to the menus does and lets the gameplay state go.
    void Unload();
    // Unloads the level as a restart does: the gameplay state and its HUD stay, and the next
    // Load (or step 0) loads into them. Nothing without a gameplay state.
    void UnloadForNextLevel();

    // The next load step to run (k_loadSteps once loaded).
    int GetNextStep() const { return m_nextStep; }
    World* GetWorld() const;
    // The gameplay state that loads (null before the first step and after Unload).
    Gameplay* GetGameplay() const { return m_gameplay; }
    CustomSceneManager* GetSceneManager() const { return m_scene; }
    korin::IDevice* GetDevice() const { return m_device; }

private:
    std::string m_folder;
    char* m_savedAppPath = nullptr;
    Application* m_ownApplication = nullptr;
    bool m_ownIndex = false;
    bool m_ownConstants = false;
    korin::IDevice* m_device = nullptr;
    CustomSceneManager* m_scene = nullptr;
    std::string m_error;
    Gameplay* m_gameplay = nullptr;
    int m_nextStep = 0;
    bool m_done = false;
};
