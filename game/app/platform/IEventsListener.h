#pragma once
// What the platform event pump reports. Every default does nothing. The game object listens
// while the game runs, the intro video player while the intro plays.

class IEventsListener
{
public:
    virtual void onFullScreen() {}
    virtual void onMinimizedOrInvisible() {}
    virtual void onScreenRotationChanged(int /*angle*/) {}
    virtual void onExit() {}
    virtual void onTouchPress(int /*touchId*/, int /*x*/, int /*y*/) {}
    virtual void onTouchRelease(int /*touchId*/, int /*x*/, int /*y*/) {}
    virtual void onTouchMove(int /*touchId*/, int /*x*/, int /*y*/) {}
    virtual ~IEventsListener() = default;
};
