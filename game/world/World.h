#pragma once
// A loaded level as the application shell sees it. Levels are not built yet: no world is
// ever created, so nothing reaches these answers outside tests.

class World
{
public:
    virtual ~World();

    // True once the world has been updated enough to be shown and played.
    virtual bool IsReallyStarted() const;
    // Scales the scene's animation time.
    virtual float GetSpeedFactor() const;
};
