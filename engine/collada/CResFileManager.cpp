#include "engine/collada/CResFileManager.h"

namespace korin {
namespace collada {

CResFileManager* CResFileManager::Inst = nullptr;

CResFileManager::CResFileManager(IDevice* device) : Device(device) { Inst = this; }

CResFileManager::~CResFileManager()
{
    // A newer manager stays the instance when an older one goes.
    if (Inst == this)
        Inst = nullptr;
}

} // namespace collada
} // namespace korin
