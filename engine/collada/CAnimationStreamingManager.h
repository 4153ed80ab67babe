#pragma once
// The on-demand cache of animation segments. It holds no blocks yet; the device creates it
// empty and destroys it directly (it has no counter).

namespace korin {
namespace collada {

class CAnimationStreamingManager
{
public:
    CAnimationStreamingManager();
    ~CAnimationStreamingManager();

    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // The process-wide manager: the last one constructed, null once it is destroyed.
    static CAnimationStreamingManager* Instance;
};

} // namespace collada
} // namespace korin
