#pragma once
// Shows a list of textures one after another in the "Texture" parameter of its node's first
// material.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/ISceneNodeAnimator.h"

namespace korin {
namespace video {
class ITexture;
}
namespace scene {

class CSceneNodeAnimatorTexture : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorTexture(const std::vector<boost::intrusive_ptr<video::ITexture>>& textures,
                              std::int32_t timePerFrame, bool loop, std::uint32_t startTime);
    ~CSceneNodeAnimatorTexture() override;

    // A time per frame of 0 shows the first texture until the end time (the last after it,
    // unless looping).
    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_TEXTURE; }
    // Textures are named "Texture" and one character whose code is the texture's number (1 to 255).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Recomputes the end time from the textures read.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    const std::vector<boost::intrusive_ptr<video::ITexture>>& getTextures() const { return Textures; }
    std::int32_t getTimePerFrame() const { return TimePerFrame; }
    bool getLoop() const { return Loop; }

private:
    void clearTextures();
    void computeEndTime();

    std::vector<boost::intrusive_ptr<video::ITexture>> Textures;
    std::int32_t TimePerFrame;
    std::uint32_t StartTime;
    std::uint32_t EndTime = 0;
    bool Loop;
};

} // namespace scene
} // namespace korin
