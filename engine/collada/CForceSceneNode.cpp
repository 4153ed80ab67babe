/*
 * Scene nodes that apply gravity, wind or deflector forces to particle systems. Each constructor
 * copies the values of its file record into Parameters, and bind() gives the particle system a
 * proxy pointing at those Parameters rather than a copy. Node and particle system therefore have
 * to know of each other: recordBinding() notes the pair on both sides, and whichever goes first
 * has to tell the other. The attribute methods write and read the same Parameters.
 */
#include "engine/collada/CForceSceneNode.h"

#include <algorithm>
#include <cstring>

#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/io/IAttributes.h"
#include "engine/ps/PSManager.h"

namespace korin {
namespace collada {
namespace particle_system {

namespace {

// Value i of the record's block, as stored (the database checked the block is in the file).
template <class T>
T value(const SForce* record, std::uint32_t i)
{
    // Zero is the result when there is no record or no value block, so a node can be built without
    // either.
    T out{};
    // Values are four bytes apart whatever their type, so value 2 starts at byte 8. The copy lets
    // floats and integers share one block without alignment or aliasing trouble.
    if (record && record->Values)
        std::memcpy(&out, static_cast<const unsigned char*>(record->Values.get()) + 4 * i, sizeof out);
    return out;
}

// Adds a force of kind X to the node's particle system; a null node or one without a system is
// left alone. The proxy gets the address of the parameters, which must stay valid for as long as
// the system can use the force.
template <class X, class Parameters>
void bindTo(CParticleSystemSceneNode* node, Parameters& parameters)
{
    CParticleSystemSceneNode::System* system = node ? node->getParticleSystem() : nullptr;
    if (!system)
        return;
    system->addPForce(new ps::PForceProxy<ps::SParticle, X>(&parameters));
}

} // namespace

// Number of four-byte values a record of this kind holds. The counts must match what the
// constructors below read: 3 for gravity (values 0 to 2), 6 for wind (0 to 5) and 7 for the
// deflector (0 to 6). An unknown kind has none.
std::uint32_t forceValueCount(std::int32_t kind)
{
    switch (kind)
    {
    case 0:
        return 3;
    case 1:
        return 6;
    case 2:
        return 7;
    default:
        return 0;
    }
}

CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, SForce* record)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1)),
      collada::IObject(database, ""), Record(record)
{
}

// The derived part, with its Parameters, is already destroyed when this runs, so nothing may read
// the forces' values from here on.
CForceSceneNode::~CForceSceneNode()
{
    // The systems would otherwise keep forces pointing into this node.
    const std::vector<CParticleSystemSceneNode*> bound = std::move(BoundTo);
    // The loop runs over a local list, so a call to onParticleNodeGone() made during it finds
    // BoundTo empty and cannot disturb the iteration.
    for (CParticleSystemSceneNode* node : bound)
        node->onForceGone(this, getTarget());
}

const core::aabbox3d<float>& CForceSceneNode::getBoundingBox() const
{
    // One fixed box shared by all force nodes, independent of strength or size; being static, it
    // can be returned by reference.
    static const core::aabbox3d<float> box(-1, -1, -1, 1, 1, 1);
    return box;
}

void CForceSceneNode::recordBinding(CParticleSystemSceneNode* node)
{
    // The same test as in bindTo(), so a binding is recorded exactly when a force was added.
    if (!node || !node->getParticleSystem())
        return;
    // Binding the same node twice adds two forces and therefore two entries here.
    BoundTo.push_back(node);
    node->onForceBound(this);
}

void CForceSceneNode::onParticleNodeGone(CParticleSystemSceneNode* node)
{
    // Removes a single entry, the counterpart of one recordBinding() call; a node that is not in
    // the list is ignored.
    const auto found = std::find(BoundTo.begin(), BoundTo.end(), node);
    if (found != BoundTo.end())
        BoundTo.erase(found);
}

// ---- gravity ----

CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database, SForce* record)
    : CForceSceneNode(database, record)
{
    // The same address that bind() hands to the proxies, so it identifies the forces that belong
    // to this node.
    Target = &Parameters;
    // A pointer, not a copy, so the force follows the node when its absolute transformation
    // changes.
    Parameters.transformation = &AbsoluteTransformation;
    Parameters.strength = value<float>(record, 0);
    Parameters.decay = value<float>(record, 1);
    Parameters.type = value<std::int32_t>(record, 2);
}

void CGravityForceSceneNode::bind(CParticleSystemSceneNode* node)
{
    // The force is added first, so the particle node already has it when recordBinding() calls
    // onForceBound().
    bindTo<ps::PGravity>(node, Parameters);
    recordBinding(node);
}

void CGravityForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("decay", Parameters.decay);
    out->addFloat("strength", Parameters.strength);
    out->addInt("type", Parameters.type);
}

void CGravityForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // Written in place, so systems already bound see the new values through their proxies without
    // another bind().
    Parameters.decay = in->getFloat("decay");
    Parameters.strength = in->getFloat("strength");
}

// ---- wind ----

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, SForce* record)
    : CForceSceneNode(database, record)
{
    Target = &Parameters;
    Parameters.transformation = &AbsoluteTransformation;
    Parameters.strength = value<float>(record, 0);
    Parameters.decay = value<float>(record, 1);
    // Read as an integer, unlike its neighbours; the attribute methods below leave it out, so it
    // keeps the record's value.
    Parameters.type = value<std::int32_t>(record, 2);
    Parameters.turbulence = value<float>(record, 3);
    Parameters.frequency = value<float>(record, 4);
    Parameters.scale = value<float>(record, 5);
}

void CWindForceSceneNode::bind(CParticleSystemSceneNode* node)
{
    bindTo<ps::PWind>(node, Parameters);
    recordBinding(node);
}

void CWindForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("strength", Parameters.strength);
    out->addFloat("decay", Parameters.decay);
    out->addFloat("turbulence", Parameters.turbulence);
    out->addFloat("frequency", Parameters.frequency);
    out->addFloat("scale", Parameters.scale);
}

void CWindForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    Parameters.strength = in->getFloat("strength");
    Parameters.decay = in->getFloat("decay");
    Parameters.turbulence = in->getFloat("turbulence");
    Parameters.frequency = in->getFloat("frequency");
    Parameters.scale = in->getFloat("scale");
}

// ---- deflector ----

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database, SForce* record)
    : CForceSceneNode(database, record)
{
    Target = &Parameters;
    Parameters.transformation = &AbsoluteTransformation;
    Parameters.bounce = value<float>(record, 0);
    Parameters.variation = value<float>(record, 1);
    Parameters.chaos = value<float>(record, 2);
    Parameters.friction = value<float>(record, 3);
    Parameters.inheritVelocity = value<float>(record, 4);
    Parameters.width = value<float>(record, 5);
    Parameters.length = value<float>(record, 6);
}

void CDeflectorForceSceneNode::bind(CParticleSystemSceneNode* node)
{
    bindTo<ps::PDeflector>(node, Parameters);
    recordBinding(node);
}

namespace {
// Same order as the record's values and as the two arrays below, which are matched to it by index:
// entry 4 is inheritVelocity in all of them. A new parameter has to go into each at the same
// place, and the loop bounds of 7 must grow with it.
const char* const DeflectorNames[] = {"bounce", "variation", "chaos", "friction", "inheritVelocity", "width", "length"};
}

void CDeflectorForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    const float values[] = {Parameters.bounce,          Parameters.variation, Parameters.chaos, Parameters.friction,
                            Parameters.inheritVelocity, Parameters.width,     Parameters.length};
    for (int i = 0; i < 7; ++i)
        out->addFloat(DeflectorNames[i], values[i]);
}

void CDeflectorForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // Pointers to the fields, so that the loop can store each attribute straight into Parameters.
    float* values[] = {&Parameters.bounce,          &Parameters.variation, &Parameters.chaos, &Parameters.friction,
                       &Parameters.inheritVelocity, &Parameters.width,     &Parameters.length};
    for (int i = 0; i < 7; ++i)
        *values[i] = in->getFloat(DeflectorNames[i]);
}

} // namespace particle_system
} // namespace collada
} // namespace korin
