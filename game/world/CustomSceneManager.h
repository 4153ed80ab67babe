#pragma once
// The game's scene manager over the engine's. Of it the application shell uses the scene's
// animation clock and the queued debug shapes. No debug shapes are queued yet, so the
// flushes draw nothing; the clock counts the milliseconds it is advanced by.

#include "engine/scene/CSceneManager.h"

class CustomSceneManager : public korin::scene::CSceneManager
{
public:
    CustomSceneManager(korin::video::IVideoDriver* driver,
                       const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                       korin::gui::ICursorControl* cursorControl, korin::gui::IGUIEnvironment* gui);
    ~CustomSceneManager() override;

    // Advances the scene's animation time by `ms` milliseconds.
    virtual void AdvanceAnimationTime(float ms);
    float GetAnimationTime() const { return m_animationTime; }

    // Draw and clear the queued debug shapes, 3D and 2D.
    virtual void FlushRenderDebug();
    virtual void FlushRenderDebug2D();

private:
    float m_animationTime;
};
