#pragma once
// A node of the scene graph: its place in the tree, its transformation relative to its parent
// composed lazily into an absolute one, its animators, flags and culling mode. The scene
// manager drives it every frame: onAnimate and onUpdateTime walk the tree, onRegisterSceneNode
// lets the node enter render lists, and render draws one of its entries.

#include <cstdint>
#include <vector>

#include <boost/intrusive/list.hpp>
#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/ESceneNodeTypes.h"

namespace korin {
namespace video {
class CMaterial;
}
namespace scene {

class CSceneManager;
class ISceneNodeAnimator;
class ITriangleSelector;

typedef boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> SSceneNodeHook;

// One counter however many counted interfaces a node implements: the base is virtual.
// Counter 1 at construction: the creator's reference. A parent holds one per child.
class ISceneNode : public IObject, public SSceneNodeHook, public virtual io::IAttributeExchangingObject
{
public:
    typedef boost::intrusive::list<ISceneNode, boost::intrusive::constant_time_size<true>> ChildList;
    typedef std::vector<ISceneNodeAnimator*, core::SAllocator<ISceneNodeAnimator*>> AnimatorList;

    // Flag bits.
    enum E_FLAGS : std::uint32_t
    {
        EF_VISIBLE = 0x001,
        EF_SCALE_CHANGED = 0x002,
        EF_ROTATION_CHANGED = 0x004,
        EF_POSITION_CHANGED = 0x008,
        EF_RELATIVE_CHANGED = 0x010,
        // The absolute matrix changed this frame; children recompute theirs.
        EF_ABSOLUTE_CHANGED = 0x020,
        EF_PARENT_CHANGED = 0x040,
        EF_DEBUG_OBJECT = 0x080,
        EF_BOX_DIRTY = 0x100,
        EF_ANIMATED = 0x200,
        EF_NO_ANIMATION_WHILE_INVISIBLE = 0x400,
        EF_SHADOW_CASTER = 0x800,

        EF_TRANSFORM_CHANGED = EF_SCALE_CHANGED | EF_ROTATION_CHANGED | EF_POSITION_CHANGED,
        EF_INITIAL = 0x60F
    };

    explicit ISceneNode(std::int32_t id = -1, const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                        const core::quaternion& rotation = core::quaternion(),
                        const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));
    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // ---- Virtual operations -----------------------------------------------------------------

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    // Releases the children and the triangle selector (the animators went in onDelete).
    ~ISceneNode() override;

    // True lets the scene manager register the children too.
    virtual bool onRegisterSceneNode() { return true; }
    virtual void onAnimate(std::uint32_t timeMs);
    virtual void onUpdateTime(std::uint32_t timeMs);
    // Draws the entry registered with `renderData`.
    virtual void render(void* renderData) = 0;
    // Vertices drawn for the entry; 0xFFFFFFFF for a node that does not say.
    virtual std::uint32_t getRenderVertexCount(void* renderData) const
    {
        (void)renderData;
        return 0xFFFFFFFFu;
    }
    virtual const char* getName() const { return Name.c_str(); }
    virtual void setName(const char* name) { Name = name ? name : ""; }
    virtual void setName(const core::stringc& name) { Name = name; }
    // The box in node space.
    virtual const core::aabbox3d<float>& getBoundingBox() const = 0;
    // The box in world space, rebuilt when the absolute matrix changed.
    virtual const core::aabbox3d<float>& getTransformedBoundingBox() const;
    virtual const core::CMatrix4<float>& getAbsoluteTransformation() const { return AbsoluteTransformation; }
    virtual void setAbsoluteTransformation(const core::CMatrix4<float>& matrix);
    virtual const core::CMatrix4<float>& getRelativeTransformation() const;
    virtual void setRelativeTransformation(const core::CMatrix4<float>& matrix);
    virtual void setVisible(bool visible);
    virtual std::int32_t getID() const { return ID; }
    virtual void setID(std::int32_t id) { ID = id; }
    virtual const char* getUID() const { return ""; }
    virtual const char* getScopeID() const { return ""; }
    virtual void addChild(ISceneNode* child);
    // False when the node is not a child of this one.
    virtual bool removeChild(ISceneNode* child);
    virtual void removeAll();
    // Leaves the parent; nothing without one.
    virtual void remove();
    virtual void addAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();
    virtual void addBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimators();
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const;
    virtual std::uint32_t getMaterialCount() const { return 0; }
    virtual void notifyMaterialChanged() {}
    virtual const core::vector3d<float>& getScale() const { return Scale; }
    virtual void setScale(const core::vector3d<float>& scale);
    virtual const core::quaternion& getRotation() const { return Rotation; }
    virtual void setRotation(const core::quaternion& rotation);
    virtual const core::vector3d<float>& getPosition() const { return Position; }
    virtual void setPosition(const core::vector3d<float>& position);
    virtual const char* getUserProperty(const char* name) const
    {
        (void)name;
        return nullptr;
    }
    virtual const char* getUserPropertyStr() const { return nullptr; }
    virtual ITriangleSelector* getTriangleSelector() const { return TriangleSelector; }
    virtual void setTriangleSelector(ITriangleSelector* selector);
    virtual void updateAbsolutePosition(bool recurse);
    virtual E_SCENE_NODE_TYPE getType() const { return ESNT_UNKNOWN; }
    // A copy with one reference; null for a class that cannot be copied.
    virtual ISceneNode* clone() { return nullptr; }
    virtual void setGameData(void* data) { GameData = data; }
    virtual void* getGameData() const { return GameData; }
    virtual void setCameraOffset(float offset) { CameraOffset = offset; }
    virtual float getCameraOffset() const { return CameraOffset; }
    virtual void setRenderingLayer(std::int32_t layer) { RenderingLayer = layer; }
    virtual std::int32_t getRenderingLayer() const { return RenderingLayer; }
    virtual void onMaterialChanged() {}
    virtual void resetTransform(bool recurse) { (void)recurse; }
    virtual void setNodeHierarchyAsShadowCaster(bool caster);
    virtual void notifyVisibilityChanged(bool visible) { (void)visible; }
    virtual void onChangedSceneManager() {}

    // ---- Non-virtual operations ---------------------------------------------------------------

    void setParent(ISceneNode* parent);
    void setSceneManager(CSceneManager* manager);
    CSceneManager* getSceneManager() const { return SceneManager; }

    ISceneNode* getSceneNodeFromName(const char* name);
    const ISceneNode* getSceneNodeFromName(const char* name) const;
    ISceneNode* getSceneNodeFromUID(const char* uid);
    const ISceneNode* getSceneNodeFromUID(const char* uid) const;
    ISceneNode* getSceneNodeFromScopeID(const char* scopeId);
    const ISceneNode* getSceneNodeFromScopeID(const char* scopeId) const;
    ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type);
    // Appends every match of the subtree in pre-order; ESNT_ANY matches every node.
    void getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out);
    // Prints the subtree, one node a line, each level one more leading space.
    void logTree(int depth, int maxDepth) const;

    const ChildList& getChildren() const { return Children; }
    ISceneNode* getParent() const { return Parent; }
    const AnimatorList& getAnimators() const { return Animators; }
    const AnimatorList& getBindedAnimators() const { return BindedAnimators; }
    void setPosition(float x, float y, float z) { setPosition(core::vector3d<float>(x, y, z)); }
    core::vector3d<float> getAbsolutePosition() const
    {
        const core::CMatrix4<float>& m = getAbsoluteTransformation();
        return core::vector3d<float>(m[12], m[13], m[14]);
    }
    void setAutomaticCulling(E_CULLING_TYPE culling) { AutomaticCulling = culling; }
    E_CULLING_TYPE getAutomaticCulling() const { return AutomaticCulling; }
    void setIsDebugObject(bool debug);
    bool isDebugObject() const { return (Flags & EF_DEBUG_OBJECT) != 0; }
    bool isVisible() const { return (Flags & EF_VISIBLE) != 0; }
    std::uint32_t getFlags() const { return Flags; }
    void setFlags(std::uint32_t mask, bool on)
    {
        if (on)
            Flags |= mask;
        else
            Flags &= ~mask;
    }

protected:
    // Releases the bound and the own animators, each after onUnbind.
    void onDelete() override;
    // The rotation of the matrix's 3x3 part, from its basis vectors divided by their lengths
    // (a scaled matrix gives the rotation it was made with), normalised.
    static core::quaternion getRotationOfMatrix(const core::CMatrix4<float>& m);

    // Copies what a clone shares with its source, then clones the children and animators.
    void cloneMembers(ISceneNode* from);

    core::stringc Name;
    core::CMatrix4<float> AbsoluteTransformation;
    mutable core::CMatrix4<float> RelativeTransformation;
    core::vector3d<float> Position;
    core::quaternion Rotation;
    core::vector3d<float> Scale;
    mutable core::aabbox3d<float> TransformedBoundingBox;
    ISceneNode* Parent;
    ChildList Children;
    AnimatorList Animators;
    AnimatorList BindedAnimators;
    std::int32_t ID;
    CSceneManager* SceneManager;
    ITriangleSelector* TriangleSelector;
    E_CULLING_TYPE AutomaticCulling;
    mutable std::uint32_t Flags;
    void* GameData;
    float CameraOffset;
    std::int32_t RenderingLayer;

private:
    // Drops the entries the walk of onAnimate left empty when animators were removed during it.
    void compactAnimators();

    // Non-zero while onAnimate walks the own animators: removals then only empty their entry.
    std::uint32_t AnimatorWalkDepth;
};

} // namespace scene
} // namespace korin
