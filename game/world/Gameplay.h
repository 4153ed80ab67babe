#pragma once
// The gameplay state as the application shell sees it: its HUD, its world, its world
// synchroniser and its paused flag, and the briefing shown behind the loading menu. The
// state itself is not built yet: nothing creates it, so s_instance stays null.

class Hud;
class World;
class WorldSynchronizer;

class Gameplay
{
public:
    // Null while no gameplay state exists.
    static Gameplay* s_instance;

    virtual ~Gameplay();

    // Each null when absent.
    virtual Hud* GetHud() const;
    virtual World* GetWorld() const;
    virtual WorldSynchronizer* GetWorldSynchronizer() const;
    virtual bool IsPaused() const;

    // Draws the briefing background behind the loading menu while it is visible.
    virtual void DrawBriefingBackground();
    // Plays the current world's briefing sound once.
    virtual void StartBriefingSound();
};
