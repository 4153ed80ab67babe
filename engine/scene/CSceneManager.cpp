#include "engine/scene/CSceneManager.h"

namespace korin {
namespace scene {

CSceneManager::CSceneManager(video::IVideoDriver*, const boost::intrusive_ptr<io::IFileSystem>&, gui::ICursorControl*,
                             IMeshCache*, gui::IGUIEnvironment*)
{
}

CSceneManager::~CSceneManager() {}

bool CSceneManager::postEventFromUser(const SEvent&)
{
    // No camera can be made active yet.
    return false;
}

} // namespace scene
} // namespace korin
