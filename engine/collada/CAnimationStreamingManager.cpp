#include "engine/collada/CAnimationStreamingManager.h"

namespace korin {
namespace collada {

CAnimationStreamingManager* CAnimationStreamingManager::Instance = nullptr;

CAnimationStreamingManager::CAnimationStreamingManager() { Instance = this; }

CAnimationStreamingManager::~CAnimationStreamingManager()
{
    if (Instance == this)
        Instance = nullptr;
}

} // namespace collada
} // namespace korin
