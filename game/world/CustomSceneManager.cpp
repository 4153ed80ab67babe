#include "game/world/CustomSceneManager.h"

CustomSceneManager::CustomSceneManager(korin::video::IVideoDriver* driver,
                                       const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                                       korin::gui::ICursorControl* cursorControl, korin::gui::IGUIEnvironment* gui)
    : CSceneManager(driver, fileSystem, cursorControl, nullptr, gui), m_animationTime(0.0f)
{
}

CustomSceneManager::~CustomSceneManager() {}

void CustomSceneManager::AdvanceAnimationTime(float ms) { m_animationTime += ms; }

void CustomSceneManager::FlushRenderDebug() {}

void CustomSceneManager::FlushRenderDebug2D() {}

bool CustomSceneManager::GetScreenPosition(const korin::core::vector3d<float>&, korin::core::vector2d<float>&)
{
    return false;
}
