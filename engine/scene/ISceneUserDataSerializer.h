#pragma once
// Lets an application keep its own data with each node of a saved scene.

namespace korin {
namespace io {
class IAttributes;
}
namespace scene {

class ISceneNode;

class ISceneUserDataSerializer
{
public:
    virtual ~ISceneUserDataSerializer() = default;
    // After the node's whole element has been read.
    virtual void nodeLoaded(ISceneNode* node) = 0;
    // The attributes of the node's "userData" element.
    virtual void applyUserData(ISceneNode* node, io::IAttributes* data) = 0;
    // Asked while saving; null writes nothing. The writer drops the set it receives.
    virtual io::IAttributes* getUserDataForNode(ISceneNode* node) = 0;
};

} // namespace scene
} // namespace korin
