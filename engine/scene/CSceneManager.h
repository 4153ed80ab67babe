#pragma once
// The scene manager of a device. Input reaches the active camera through it; no scene graph
// is kept yet, so there is never an active camera and every event goes unabsorbed.
// Its render lists hold SDefaultNodeEntry (solid) and STransparentNodeEntry (transparent)
// records, sorted by their operator<.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/vector3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/CMaterial.h"

namespace korin {

namespace video {
class IVideoDriver;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace scene {

class IMeshCache;
class ISceneNode;

// One counter however many counted interfaces the manager implements: the counted base comes
// through the virtual base io::IAttributeExchangingObject. Counter 1 at construction; the
// device holds that reference.
class CSceneManager : public virtual io::IAttributeExchangingObject, public IObject
{
public:
    // The layer that makes an entry take its node's own rendering layer.
    static constexpr std::int32_t NodeRenderingLayer = 0x7FFFFFFF;

    // One entry of a solid render list.
    struct SDefaultNodeEntry
    {
        // Takes a reference to the material (which may be null). A layer of NodeRenderingLayer
        // asks the node for its own.
        SDefaultNodeEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material, void* renderData,
                          std::int32_t layer);

        // Higher layers first; then, within a layer, entries without a material, ordered by
        // node address; then materials in their own order, and entries of materials with the
        // same hash code by the vertex count they draw, fewest first.
        bool operator<(const SDefaultNodeEntry& other) const;

        // The node to draw (not owned).
        ISceneNode* Node;
        // Handed back to the node when it draws this entry.
        void* RenderData;
        boost::intrusive_ptr<video::CMaterial> Material;
        std::int32_t Layer;
    };

    // One entry of a transparent render list: a solid entry and its sort distance.
    struct STransparentNodeEntry : SDefaultNodeEntry
    {
        // The distance is the squared distance from the camera to `position`, or to the
        // node's absolute translation when `position` is null, plus the node's camera offset.
        STransparentNodeEntry(ISceneNode* node, const core::vector3d<float>& cameraPosition,
                              const boost::intrusive_ptr<video::CMaterial>& material, void* renderData,
                              const core::vector3d<float>* position, std::int32_t layer);

        // Higher layers first; within a layer far entries before near ones; at one distance,
        // entries without a material by node address, then materials in their own order, and
        // equal materials by the vertex count drawn, fewest first.
        bool operator<(const STransparentNodeEntry& other) const;

        float Distance;
    };

    CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache, gui::IGUIEnvironment* gui);
    ~CSceneManager() override;

    // The active camera's answer to the event; false without an active camera.
    virtual bool postEventFromUser(const SEvent& event);
};

} // namespace scene
} // namespace korin
