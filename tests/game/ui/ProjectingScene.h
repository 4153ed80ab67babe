#pragma once
// A scene whose camera projects world points to the screen at their x and y, in front of it
// when z > 0: the HUD's aim and shots see characters where their positions say.

#include "game/world/CustomSceneManager.h"

namespace tarn
{
namespace test
{

class ProjectingScene : public CustomSceneManager
{
public:
    explicit ProjectingScene(korin::video::IVideoDriver* driver)
        : CustomSceneManager(driver, boost::intrusive_ptr<korin::io::IFileSystem>(), nullptr, nullptr)
    {
    }
    // The screen-pixel projection through the active camera stays the scene manager's.
    using CustomSceneManager::GetScreenPosition;
    bool GetScreenPosition(const korin::core::vector3d<float>& p, korin::core::vector2d<float>& out) override
    {
        if (p.Z <= 0.f)
            return false;
        out = korin::core::vector2d<float>(p.X, p.Y);
        return true;
    }
    bool IsInterpolationComplete() const override { return CameraDone; }
    bool IsInterpolationFOVComplete() const override { return FovDone; }
    // A camera room for the tests that look whether it is forgotten (never followed).
    void SetCameraRoom(SceneRoom* room) { m_cameraRoom = room; }
    bool CameraDone = true;
    bool FovDone = true;
};

} // namespace test
} // namespace tarn
