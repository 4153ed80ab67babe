#pragma once
// A camera taken from a Collada scene; it may look at a target node.

#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CCameraSceneNode.h"

namespace korin {
namespace collada {

class CCameraSceneNode : public scene::CCameraSceneNode
{
public:
    CCameraSceneNode() = default;
    // Projection, clip planes and up axis from the record; the target node is found once the
    // whole scene exists.
    CCameraSceneNode(const CColladaDatabase& database, SCamera& record);

    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_CAMERA; }
    scene::ISceneNode* getTargetNode() override { return TargetNode; }
    const scene::ISceneNode* getTargetNode() const override { return TargetNode; }
    const char* getUID() const override { return Record && Record->Id ? Record->Id.get() : ""; }
    bool onRegisterSceneNode() override;
    // Holds a reference on the new target, lets go of the previous one.
    void setTargetNode(scene::ISceneNode* node);
    SCamera* getCameraRecord() const { return Record; }

protected:
    ~CCameraSceneNode() override;

    scene::ISceneNode* TargetNode = nullptr;
    SCamera* Record = nullptr;
    CColladaDatabase* Database = nullptr;
};

} // namespace collada
} // namespace korin
