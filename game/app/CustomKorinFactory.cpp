/*
 * Overrides two of the engine's creation hooks: the new file system goes out inside an intrusive
 * pointer, the new scene manager as a raw pointer that the caller must release.
 */
#include "game/app/CustomKorinFactory.h"

#include "game/app/CustomFileSystem.h"
#include "game/world/CustomSceneManager.h"

boost::intrusive_ptr<korin::io::IFileSystem> CustomKorinFactory::createFileSystem()
{
    return boost::intrusive_ptr<korin::io::IFileSystem>(new CustomFileSystem());
}

korin::scene::CSceneManager* CustomKorinFactory::createSceneManager(
    korin::video::IVideoDriver* driver, const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
    korin::gui::ICursorControl* cursorControl, korin::gui::IGUIEnvironment* gui)
{
    return new CustomSceneManager(driver, fileSystem, cursorControl, gui);
}
