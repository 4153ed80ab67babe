#pragma once
// The force nodes of a Collada scene: gravity, wind and deflector. Each owns its force's
// parameters; its absolute transformation places and orients the force. Binding one to a
// particle node hands that node's system a force object pointing at these parameters.

#include <vector>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/ps/PForce.h"

namespace korin {
namespace collada {

class CParticleSystemSceneNode;
struct SForce;

namespace particle_system {

class CForceSceneNode : public scene::ISceneNode, public collada::IObject
{
public:
    CForceSceneNode(const CColladaDatabase& database, SForce* record);

    void render(void*) override {}
    // One shared box (-1, -1, -1)-(1, 1, 1).
    const core::aabbox3d<float>& getBoundingBox() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::ESNT_COLLADA_FORCE; }
    // Gives the node's system a force of this node; binding twice adds two.
    virtual void bind(CParticleSystemSceneNode* node) { (void)node; }

    SForce* getForceRecord() const { return Record; }
    // The parameter block the forces point at (identifies the node).
    void* getTarget() const { return Target; }
    // A particle node that goes forgets its bindings here.
    void onParticleNodeGone(CParticleSystemSceneNode* node);

protected:
    // Takes this node's forces out of every system it was bound to.
    ~CForceSceneNode() override;
    void recordBinding(CParticleSystemSceneNode* node);

    SForce* Record;
    void* Target = nullptr;
    std::vector<CParticleSystemSceneNode*> BoundTo;
};

class CGravityForceSceneNode : public CForceSceneNode
{
public:
    // Values: strength, decay (floats), type (integer).
    CGravityForceSceneNode(const CColladaDatabase& database, SForce* record);
    void bind(CParticleSystemSceneNode* node) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The type is not read back.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    ps::SGravityParameters Parameters;
};

class CWindForceSceneNode : public CForceSceneNode
{
public:
    // Values: strength, decay, type (integer), turbulence, frequency, scale.
    CWindForceSceneNode(const CColladaDatabase& database, SForce* record);
    void bind(CParticleSystemSceneNode* node) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    ps::SWindParameters Parameters;
};

class CDeflectorForceSceneNode : public CForceSceneNode
{
public:
    // Values: bounce, variation, chaos, friction, inheritVelocity, width, length.
    CDeflectorForceSceneNode(const CColladaDatabase& database, SForce* record);
    void bind(CParticleSystemSceneNode* node) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    ps::SDeflectorParameters Parameters;
};

// How many 32-bit values the record of a force kind holds (0 for an unknown kind).
std::uint32_t forceValueCount(std::int32_t kind);

} // namespace particle_system
} // namespace collada
} // namespace korin
