#pragma once
// A loaded level as the application shell sees it. Levels are not built yet: no world is
// ever created, so nothing reaches these answers outside tests.

#include "engine/core/vector3d.h"

class Character;
class DataStream;
class GameObject;
class GameObjectList;
class ObjectiveEngine;
class PathFinding;
class PhysicalMap;

class World
{
public:
    // Room for the checkpoint file's full path.
    static constexpr int k_checkPointPathSize = 1024;

    // The full path of "CheckPoint.bin" in the save folder, built once ("%s/%s").
    static const char* GetCheckPointFile();
    // The four int32 values at the start of the checkpoint file, in this order. A short
    // stream leaves 0 in the values it could not read.
    static void ReadCheckPointHeader(DataStream* stream, int& version, int& chapter, int& section, int& difficulty);

    virtual ~World();

    // Places what follows the camera (the arms, the sky, the objective pointer) once the
    // camera is known, before the rooms are registered for drawing; nothing to place until
    // levels are built.
    virtual void PrepareRenderForCameraDependentObjects() {}
    // The list of every object of the level, in which the rooms keep their objects together;
    // null until levels are built.
    virtual GameObjectList* GetGameObjectList() const { return nullptr; }

    // True once the world has been updated enough to be shown and played.
    virtual bool IsReallyStarted() const;
    // Scales the scene's animation time.
    virtual float GetSpeedFactor() const;
    // Starts the level's ambient music.
    virtual void StartAmbientMusic();
    // The player's character; null while the level has none (always, until levels are built).
    virtual Character* GetMainCharacter() const;
    // Whether the world continues in a further section of its chapter.
    virtual bool GetSectionFlag() const;
    // Stops the ambient music sounds that play (fade in milliseconds) and forgets the track.
    virtual void StopAmbientMusic(int fadeMs);
    // Forgets the current ambient track, so that the world chooses again.
    virtual void ResetAmbientMusic();
    // Moves the grenade target marker to the world point under a screen point; the marker
    // does not exist yet: nothing.
    virtual void UpdateGrenadeDestPos(int /*x*/, int /*y*/) {}
    // Set when the mission has failed; no mission runs yet, so never.
    virtual bool IsMissionFailed() const;
    // True while the world fast-forwards a skipped sequence.
    virtual bool IsSkipping() const;
    virtual void SetSkipping(bool skipping);
    // True while the player drives an attached vehicle on rails.
    virtual bool IsInRailMode() const;
    // Shows (true) or releases (false) the grenade target marker.
    virtual void ActivateGrenadeDest(bool on);
    // While above 0 a pause with the menu is refused.
    virtual int GetPauseBlockCount() const;
    // Set when a pause shows no pause menu.
    virtual bool IsNoPauseMenu() const;
    // Whether the level offers the air strike.
    virtual bool IsAirStrikeAvailable() const;
    // The active camera's position.
    virtual korin::core::vector3d<float> GetCameraPosition() const;
    // True when the segment hits something in the rooms of `from` (or of the camera room).
    // No rooms exist yet: nothing is hit.
    virtual bool CollideRay(GameObject* from, const korin::core::vector3d<float>& start,
                            const korin::core::vector3d<float>& end);

    // Used by the HUD menus
    // Every character of the level and their count; none until levels are built.
    virtual Character* const* GetAllCharacters(int& count) const
    {
        count = 0;
        return nullptr;
    }
    // The multiplayer flag of the level's descriptor.
    virtual bool IsMultiplayerWorld() const { return false; }

    // Used by the HUD's objectives and quick-time events
    // The level's objectives; null until levels are built.
    virtual ObjectiveEngine* GetObjectiveEngine() const { return nullptr; }
    // The progress that an objective with a progress bar shows, and its maximum.
    virtual int GetProgress() const { return 0; }
    virtual int GetProgressMax() const { return 0; }
    // The outcome of the last quick-time event, and whether one runs; the scripts read them.
    void SetQTEResult(bool result) { m_qteResult = result; }
    bool GetQTEResult() const { return m_qteResult; }
    void SetQTERunning(bool running) { m_qteRunning = running; }
    bool IsQTERunning() const { return m_qteRunning; }
    // Used by the multiplayer HUD: the flag of a team's spawn point and the bomb; none until
    // levels are built.
    virtual GameObject* MP_GetFlag(int team) const
    {
        (void)team;
        return nullptr;
    }
    virtual GameObject* MP_GetBomb() const { return nullptr; }

    // Used by the floor casts, characters and objects
    // The level's floors and its path finder; none until the world's construction makes them.
    virtual PhysicalMap* GetPhysicalMap() const { return nullptr; }
    virtual PathFinding* GetPathFinding() const { return nullptr; }

private:
    bool m_skipping = false;
    bool m_qteResult = false;
    bool m_qteRunning = false;
};
