#pragma once
// The game's scene manager over the engine's. Of it the application shell uses the scene's
// animation clock and the queued debug shapes. No debug shapes are queued yet, so the
// flushes draw nothing; the clock counts the milliseconds it is advanced by. The HUD asks it
// to project world points and to queue debug rectangles; the game's projection is not built
// yet, so no point projects, and no camera or field-of-view interpolation ever runs.

#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/SColor.h"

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

    // Projects a world point to viewport pixels; false when the point is behind the camera.
    // Not built yet: false.
    virtual bool GetScreenPosition(const korin::core::vector3d<float>& point, korin::core::vector2d<float>& out);
    // Queues a debug rectangle in viewport pixels; not built yet: nothing is queued.
    virtual void RenderDebug(const korin::core::rect<float>& /*area*/, korin::video::SColor /*colour*/) {}
    virtual bool IsCameraInterpolationComplete() const { return true; }
    virtual bool IsFOVInterpolationComplete() const { return true; }

private:
    float m_animationTime;
};
