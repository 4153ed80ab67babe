// The node helpers of scene objects: pruning, the content cache, moving nodes, materials,
// culling, sky registration, texture variants and the glow effect.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ITexture.h"
#include "game/world/LODSelector.h"
#include "game/world/SceneNodeWalk.h"
#include "game/world/SceneObject.h"
#include "game/world/ManualBatch.h"

using korin::scene::ISceneNode;
using korin::video::CMaterial;
using korin::video::CMaterialRenderer;

namespace {

// The process-wide glow state: one glowing mesh buffer at a time.
boost::intrusive_ptr<CMaterial> g_glowOriginalMaterial;
boost::intrusive_ptr<korin::video::CMaterialVertexAttributeMap> g_glowOriginalMaterialVertexAttributeMap;
// 0xFF marks that the pushed buffer had no material, so the pop has no technique to write back.
std::uint8_t g_glowOriginalTechnique = 0xFF;
boost::intrusive_ptr<CMaterial> g_glowMaterial;
// 0xFFFF stands for no diffuse parameter; a push then leaves the material's colour alone.
std::uint16_t g_glowDiffuseParameterID = 0xFFFF;
// Filled only on drivers that are not programmable. The reference keeps the colour buffer alive
// while no stream points at it.
boost::intrusive_ptr<korin::video::IBuffer> g_glowDetachedBuffer;
korin::video::SColor g_glowColor(63, 63, 63, 63);
// The buffer an outstanding push changed (held, so that it can always be put back): a pop of
// another buffer does nothing, and a push while one is outstanding first pops it.
boost::intrusive_ptr<korin::scene::IMesh> g_glowMesh;
int g_glowBuffer = -1;

using scene_walk::walk;

// Null material slots are skipped. A material held by several slots is visited once for each, so a
// visitor must give the same result when it is applied twice. The local pointer keeps the material
// alive during its visit.
template <class F>
void forEachMaterial(ISceneNode* root, F&& visit)
{
    walk(root, [&](ISceneNode* node) {
        for (std::uint32_t m = 0, n = node->getMaterialCount(); m < n; ++m)
            if (const boost::intrusive_ptr<CMaterial> material = node->getMaterial(m))
                visit(*material);
    });
}

// Case-sensitive. A null on either side never matches, while an empty prefix matches every text
// that is not null.
bool startsWith(const char* text, const char* prefix)
{
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isGroup(const ISceneNode* node)
{
    return node->getType() == korin::scene::ESNT_COLLADA_NODE || node->getType() == korin::scene::ESNT_COLLADA_ROOT;
}

// The ancestor of `node` (itself included) whose parent is a Collada root; `node` itself when
// there is none.
ISceneNode* branchOf(ISceneNode* node)
{
    for (ISceneNode* at = node; at; at = at->getParent())
        if (at->getParent() && at->getParent()->getType() == korin::scene::ESNT_COLLADA_ROOT)
            return at;
    return node;
}

// Drivers report their type as flag bits; the programmable ones have any of 0x78.
bool programmable(korin::video::IVideoDriver* driver)
{
    // A missing driver counts as not programmable. A type of 0x10 shares a bit with 0x78 and
    // passes; 0x04 shares none and fails.
    return driver && (static_cast<std::uint32_t>(driver->getDriverType()) & 0x78u) != 0;
}

// Edits technique 0, pass 0 only, and does so in the renderer rather than in the material itself.
// Without a renderer or techniques nothing happens. When constantColour is false, the blend colour
// already in the pass stays.
void setFirstPassBlend(CMaterial& material, korin::video::E_BLEND_FACTOR source, korin::video::E_BLEND_FACTOR dest,
                       bool constantColour)
{
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = material.getMaterialRenderer();
    if (!renderer || renderer->getTechniqueCount() == 0)
        return;
    // A copy is changed and written back whole, so depth, culling and the other settings of the
    // pass survive.
    korin::video::detail::renderpass::SRenderState state = renderer->getPass(0, 0).renderState;
    state.setBlendFactorSrc(source);
    state.setBlendFactorDest(dest);
    state.Word1 |= 1u << 16; // blending on
    if (constantColour)
        state.BlendColor = g_glowColor;
    renderer->setRenderState(0, 0, state);
}

// Works from the leaves up and returns how many nodes were removed. Because children go first, a
// named group can become empty during the same run and then qualify itself: "Bone_1" holding only
// an empty "Bone_2" loses the child, then goes too, and the count is 2.
int pruneHierarchy(ISceneNode* node, const std::unordered_set<std::string_view>& joints, bool& changed)
{
    if (!node)
        return 0;
    int removed = 0;
    // Children first; the list changes while they are pruned.
    std::vector<ISceneNode*> children;
    // The pointers are copied out because a recursive call can take its child off this list or add
    // that child's own children to it. Those newcomers were already pruned one level down and need
    // no second visit.
    for (const ISceneNode& constChild : node->getChildren())
        children.push_back(const_cast<ISceneNode*>(&constChild));
    for (ISceneNode* child : children)
        removed += pruneHierarchy(child, joints, changed);

    // A skin keeps the address of each joint's transformation: a joint node must stay.
    const char* scopeId = node->getScopeID();
    // Joints are matched by scope id, not by name. The test comes after the recursion, so nodes
    // below a joint are still pruned although the joint itself stays.
    if (scopeId && scopeId[0] && joints.count(scopeId))
        return removed;
    const auto type = node->getType();
    const char* name = node->getName();
    const bool named = name && name[0];
    bool remove = false;
    // Types not named in this chain keep `remove` false, the Collada root among them. A named
    // group that still has children stays as well; its name only counts once it is empty.
    if (type == korin::scene::ESNT_COLLADA_NODE)
    {
        if (!named)
        {
            // Without a parent there is nobody to take over the children, so an unnamed top group
            // is kept.
            ISceneNode* parent = node->getParent();
            if (!parent)
                return removed;
            // Taken once, before any child moves. With pure translations, a group at (10, 0, 0)
            // holding a child at (0, 5, 0) leaves that child at (10, 5, 0) under the parent.
            const korin::core::CMatrix4<float> group = node->getRelativeTransformation();
            std::vector<ISceneNode*> moving;
            for (const ISceneNode& constChild : node->getChildren())
                moving.push_back(const_cast<ISceneNode*>(&constChild));
            for (ISceneNode* child : moving)
            {
                // The child keeps its place in the world: the group's transformation applies
                // to it first.
                child->setRelativeTransformation(group * child->getRelativeTransformation());
                parent->addChild(child);
                changed = true;
            }
            // Also reached by an unnamed group without children, which has nothing to hand over
            // and simply goes.
            remove = true;
        }
        else if (node->getChildren().empty())
            remove = std::strstr(name, "_PIVOT") || std::strstr(name, "Nub") || std::strstr(name, "Toe0") ||
                     startsWith(name, "Bone_");
    }
    else if (type == korin::scene::ESNT_COLLADA_MESH)
        remove = startsWith(node->getUID(), "Box");
    else if (type == korin::scene::ESNT_LIGHT)
    {
        // A light node without light data, or of another class, is kept; only ambient lights are
        // dropped.
        auto* light = dynamic_cast<korin::scene::CLightSceneNode*>(node);
        remove = light && light->getLight() && light->getLight()->getType() == korin::video::ELT_AMBIENT;
    }
    // The node the pruning started from can go too if it has a parent, so a caller must not count
    // on its pointer afterwards.
    if (remove && node->getParent())
    {
        // Whatever still hangs below the node leaves the tree with it, yet the count rises by one
        // only. The node is not touched after this call, which may release it.
        node->remove();
        ++removed;
        changed = true;
    }
    return removed;
}

// The skinned mesh nodes of the subtree, as their meshes.
std::vector<korin::collada::ISkinnedMesh*> skinsUnder(ISceneNode* node)
{
    // The pointers are borrowed from the nodes' meshes and hold no reference. A mesh used by two
    // nodes appears twice, which does no harm: the joint ids end up in a set, and marking a skin
    // dirty can be repeated.
    std::vector<korin::collada::ISkinnedMesh*> skins;
    walk(node, [&](ISceneNode* at) {
        auto* skinned = dynamic_cast<korin::collada::CSkinnedMeshSceneNode*>(at);
        if (auto* mesh = skinned ? dynamic_cast<korin::collada::ISkinnedMesh*>(skinned->getMesh().get()) : nullptr)
            skins.push_back(mesh);
    });
    return skins;
}

} // namespace

// The flags are stored in the game-data pointer value itself, not in memory it points to, so that
// pointer must never be dereferenced or freed.
std::uint32_t SceneObject::GetGameFlags(const ISceneNode* node)
{
    return node ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(node->getGameData())) : 0;
}

// Replaces the whole word. Callers that change one flag read the word first and keep the rest, or
// they would wipe the content cache and the other flags.
void SceneObject::SetGameFlags(ISceneNode* node, std::uint32_t flags)
{
    if (node)
        node->setGameData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(flags)));
}

// The result of fn is ignored; returning false does not end the walk.
void SceneObject::CallRecursively(bool (*fn)(ISceneNode*, void*), void* data, ISceneNode* node)
{
    if (!fn)
        return;
    walk(node, [&](ISceneNode* at) { fn(at, data); });
}

int SceneObject::OptimizeHierarchy(ISceneNode* node)
{
    if (!node)
        return 0;
    // The joint ids have to be known before the first node is removed, since pruning spares
    // exactly these nodes.
    const std::vector<korin::collada::ISkinnedMesh*> skins = skinsUnder(node);
    std::vector<const char*> ids;
    for (const korin::collada::ISkinnedMesh* skin : skins)
        skin->getJointIds(ids);
    // The views refer to the characters the skins handed out and copy nothing; comparison is by
    // text, not by address.
    const std::unordered_set<std::string_view> joints(ids.begin(), ids.end());
    bool changed = false;
    const int removed = pruneHierarchy(node, joints, changed);
    // The tree the skins found their joints in has changed: they look them up again rather
    // than read through addresses they kept.
    if (changed)
        for (korin::collada::ISkinnedMesh* skin : skins)
            skin->setJointPointersDirty();
    return removed;
}

int SceneObject::FindContent(ISceneNode* node)
{
    if (!node)
        return k_contentNothing;
    const std::uint32_t flags = GetGameFlags(node);
    // Zero in the low four bits means "not worked out yet". That is why an empty subtree has a
    // value of its own, 4, and is not searched again on the next call.
    if (flags & k_contentMask)
        return static_cast<int>(flags & k_contentMask);
    int content;
    // Only groups look at their children. Any other node answers for itself: a light gives 2,
    // everything else 1, whatever hangs below it.
    if (isGroup(node))
    {
        content = k_contentNothing;
        for (const ISceneNode& constChild : node->getChildren())
        {
            const int found = FindContent(const_cast<ISceneNode*>(&constChild));
            // Drawable outranks lights, and lights outrank nothing. For a light followed by a
            // mesh, content goes 4, 2, 1 and the loop ends; children after the mesh are not
            // examined and keep their cache as it was.
            if (found == k_contentDrawable)
            {
                content = k_contentDrawable;
                break;
            }
            if (found == k_contentLights)
                content = k_contentLights;
        }
    }
    else
        content = node->getType() == korin::scene::ESNT_LIGHT ? k_contentLights : k_contentDrawable;
    // Only the low four bits change: a node with flags 0x40 and drawable content becomes 0x41 and
    // still glows.
    SetGameFlags(node, (flags & ~static_cast<std::uint32_t>(k_contentMask)) | static_cast<std::uint32_t>(content));
    return content;
}

void SceneObject::ResetContentCache(ISceneNode* node)
{
    walk(node, [](ISceneNode* at) { SetGameFlags(at, GetGameFlags(at) & ~static_cast<std::uint32_t>(k_contentMask)); });
}

// The reset follows the move, so it also covers the new child. Without it, a group above that had
// cached "nothing" would keep that answer although it now holds something to draw.
void SceneObject::AttachNodeTo(ISceneNode* node, ISceneNode* parent)
{
    if (!node || !parent || node->getParent() == parent)
        return;
    parent->addChild(node);
    ResetContentCache(branchOf(parent));
}

void SceneObject::DetachNodeFrom(ISceneNode* node, ISceneNode* parent)
{
    korin::scene::CSceneManager* scene = GetSceneManager();
    if (!node || !parent || node->getParent() != parent || !scene)
        return;
    // The node is not left without a parent: it moves under the scene's root node. Its relative
    // transformation is not adjusted here, so the former parent's no longer applies to it.
    scene->getRootSceneNode()->addChild(node);
    // The old branch may have lost its only drawable node and must be searched again. The moved
    // subtree is intact, so its own cached answers still hold.
    ResetContentCache(branchOf(parent));
}

void SceneObject::DisableLighting(ISceneNode* node)
{
    forEachMaterial(node, [](CMaterial& material) {
        // Bit 0 of the technique number is fog and bit 1 lighting, as EnableFog shows from the
        // other side. Keeping bit 0 turns technique 3 into 1 and 2 into 0.
        material.setBaseTechnique(static_cast<std::uint8_t>(material.getBaseTechnique() & 1));
    });
}

void SceneObject::ForceMaterialType(ISceneNode* node, korin::video::E_MATERIAL_TYPE type)
{
    walk(node, [type](ISceneNode* at) {
        if (at->getType() != korin::scene::ESNT_COLLADA_MESH && at->getType() != korin::scene::ESNT_COLLADA_SKIN_MESH)
            return;
        auto* meshNode = dynamic_cast<korin::scene::IMeshSceneNode*>(at);
        const boost::intrusive_ptr<korin::scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
        // The node's own scene manager is asked first; the device's one is the fallback when that
        // gives no driver.
        korin::video::IVideoDriver* driver = at->getSceneManager() ? at->getSceneManager()->getVideoDriver() : nullptr;
        if (!driver && GetSceneManager())
            driver = GetSceneManager()->getVideoDriver();
        korin::video::CMaterialRendererManager* renderers = driver ? driver->getMaterialRendererManager() : nullptr;
        // Each buffer gets an instance from its own call. The material is set on the mesh, so
        // other nodes that share the mesh change with it.
        for (std::uint32_t b = 0; mesh && renderers && b < mesh->getMeshBufferCount(); ++b)
            mesh->setMaterial(b, renderers->createMaterialInstance(type), nullptr);
    });
}

void SceneObject::EnableAutomaticCullingFrustum(ISceneNode* node, bool on)
{
    walk(node, [on](ISceneNode* at) {
        at->setAutomaticCulling(on ? korin::scene::EAC_FRUSTUM_SPHERE : korin::scene::EAC_OFF);
    });
}

void SceneObject::EnableDrawOverlay(ISceneNode* node, bool on)
{
    walk(node, [on](ISceneNode* at) {
        const std::uint32_t flags = GetGameFlags(at);
        SetGameFlags(at, on ? flags | k_drawOverlay : flags & ~static_cast<std::uint32_t>(k_drawOverlay));
    });
}

void SceneObject::EnableFog(ISceneNode* node, bool on)
{
    forEachMaterial(node, [on](CMaterial& material) {
        const std::uint8_t technique = material.getBaseTechnique();
        if (!on)
        {
            // Keeps the lighting bit and drops fog: 3 becomes 2, and 1 becomes 0.
            material.setBaseTechnique(static_cast<std::uint8_t>(technique & 2));
            return;
        }
        const boost::intrusive_ptr<CMaterialRenderer>& renderer = material.getMaterialRenderer();
        if (!renderer || renderer->getTechniqueCount() == 0)
            return;
        // The range test comes first because the current technique may not exist in this renderer.
        // A pass that blends one to one is left without fog: its output is added to the picture,
        // so the fog colour would brighten what lies behind it.
        if (technique < renderer->getTechniqueCount() && renderer->getTechnique(technique).passCount > 0)
        {
            const auto& state = renderer->getPass(technique, 0).renderState;
            if (state.getBlendFactorSrc() == korin::video::EBF_ONE && state.getBlendFactorDest() == korin::video::EBF_ONE)
                return;
        }
        // The lighting bit is kept, then the number is held to what the renderer has. From
        // technique 2, four techniques give 3; with only two, 3 is cut to 1 and lighting is lost
        // in favour of fog.
        const int wanted = (technique & 2) ? 3 : 1;
        material.setBaseTechnique(static_cast<std::uint8_t>(std::min(wanted, renderer->getTechniqueCount() - 1)));
    });
}

// Hides only; nothing here makes a node visible again. The match is case-sensitive, and an empty
// text hides every node that has a name.
void SceneObject::HideNodesWithSubStr(ISceneNode* node, const char* text)
{
    if (!text)
        return;
    walk(node, [text](ISceneNode* at) {
        if (at->getName() && std::strstr(at->getName(), text))
            at->setVisible(false);
    });
}

void SceneObject::OnRegisterSkyBox(ISceneNode* node)
{
    korin::scene::CSceneManager* scene = GetSceneManager();
    if (!scene)
        return;
    walk(node, [scene](ISceneNode* at) {
        // Skinned meshes are not registered, and nodes hidden by HideNodesWithSubStr stay out of
        // the sky pass.
        if (at->getType() == korin::scene::ESNT_COLLADA_MESH && at->isVisible())
            scene->registerNodeForRendering(at, nullptr, reinterpret_cast<void*>(1), korin::scene::ESNRP_SKY_BOX,
                                            nullptr, 0x7FFFFFFF);
    });
}

// Marks this one node, unlike the overlay and glow flags, which go to the whole subtree.
void SceneObject::ForceStopIteration(ISceneNode* node, bool on)
{
    if (!node)
        return;
    const std::uint32_t flags = GetGameFlags(node);
    SetGameFlags(node, on ? flags | k_stopIteration : flags & ~static_cast<std::uint32_t>(k_stopIteration));
}

// Sets the flag only; materials are swapped by PushGlowEffect and put back by PopGlowEffect.
void SceneObject::EnableGlow(ISceneNode* node, bool on)
{
    walk(node, [on](ISceneNode* at) {
        const std::uint32_t flags = GetGameFlags(at);
        SetGameFlags(at, on ? flags | k_glow : flags & ~static_cast<std::uint32_t>(k_glow));
    });
}

// Read at each push, even when the glow material already exists. A glow already pushed keeps the
// colour it started with.
void SceneObject::SetGlowColor(const korin::video::SColor& colour) { g_glowColor = colour; }

bool SceneObject::HasGlowMaterial() { return g_glowMaterial != nullptr; }

void SceneObject::DiscardGlowMaterial()
{
    // An outstanding glow is undone first, while the material still exists. The pop clears
    // g_glowMesh, so it is given its own reference instead of the global it resets.
    if (g_glowMesh)
        PopGlowEffect(boost::intrusive_ptr<korin::scene::IMesh>(g_glowMesh), g_glowBuffer);
    g_glowMaterial = nullptr;
    // The id came from the renderer of the material just released and is looked up again with the
    // next one.
    g_glowDiffuseParameterID = 0xFFFF;
}

// Covers the mesh's first buffer only. A null node, or one without a mesh, is ignored.
void SceneObject::PushGlowEffect(ISceneNode* node)
{
    auto* meshNode = dynamic_cast<korin::scene::IMeshSceneNode*>(node);
    if (meshNode)
        PushGlowEffect(meshNode->getMesh(), 0);
}

void SceneObject::PopGlowEffect(ISceneNode* node)
{
    auto* meshNode = dynamic_cast<korin::scene::IMeshSceneNode*>(node);
    if (meshNode)
        PopGlowEffect(meshNode->getMesh(), 0);
}

void SceneObject::PushGlowEffect(const boost::intrusive_ptr<korin::scene::IMesh>& mesh, int buffer)
{
    korin::scene::CSceneManager* scene = GetSceneManager();
    korin::video::IVideoDriver* driver = scene ? scene->getVideoDriver() : nullptr;
    if (!mesh || !driver || buffer < 0 || static_cast<std::uint32_t>(buffer) >= mesh->getMeshBufferCount())
        return;
    // One glow at a time: what an unpaired push changed is put back before it is forgotten.
    if (g_glowMesh)
        PopGlowEffect(boost::intrusive_ptr<korin::scene::IMesh>(g_glowMesh), g_glowBuffer);
    const std::uint32_t at = static_cast<std::uint32_t>(buffer);
    const bool shaders = programmable(driver);
    // Material, attribute map and technique are saved before anything is replaced; the pop needs
    // all three.
    g_glowOriginalMaterial = mesh->getMaterial(at);
    g_glowOriginalMaterialVertexAttributeMap = mesh->getMaterialVertexAttributeMap(at);
    g_glowOriginalTechnique = g_glowOriginalMaterial ? g_glowOriginalMaterial->getBaseTechnique() : 0xFF;

    if (!g_glowMaterial)
    {
        korin::video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
        g_glowMaterial = renderers ? renderers->createMaterialInstance(
                                         shaders ? korin::video::EMT_UNLIT_NON_TEXTURED_BLEND
                                                 : korin::video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR)
                                   : nullptr;
        if (g_glowMaterial && g_glowMaterial->getMaterialRenderer())
        {
            const boost::intrusive_ptr<CMaterialRenderer>& renderer = g_glowMaterial->getMaterialRenderer();
            if (renderer->getTechniqueCount() > 0)
            {
                // With "less or equal", a surface already in the depth buffer can be drawn over at
                // the same depth; a strict "less" would reject it.
                korin::video::detail::renderpass::SRenderState state = renderer->getPass(0, 0).renderState;
                state.setDepthFunc(korin::video::ECF_LEQUAL);
                renderer->setRenderState(0, 0, state);
            }
            g_glowDiffuseParameterID = renderer->getParameterID(korin::video::ESPT_DIFFUSE_COLOR, 0);
        }
    }
    if (g_glowMaterial)
    {
        if (shaders)
        {
            // White times the constant blend colour is added to the picture. With the default 63,
            // a channel at 100 becomes 163, and one at 220 stops at 255.
            if (g_glowDiffuseParameterID != 0xFFFF)
                g_glowMaterial->setParameterCvt(g_glowDiffuseParameterID, 0, korin::video::SColor(255, 255, 255, 255));
            setFirstPassBlend(*g_glowMaterial, korin::video::EBF_CONSTANT_COLOR, korin::video::EBF_ONE, true);
        }
        else
        {
            // Without shaders the material colour itself is the glow and is added one to one,
            // which gives the same sum.
            if (g_glowDiffuseParameterID != 0xFFFF)
                g_glowMaterial->setParameterCvt(g_glowDiffuseParameterID, 0, g_glowColor);
            setFirstPassBlend(*g_glowMaterial, korin::video::EBF_ONE, korin::video::EBF_ONE, false);
            // The vertex colours would hide the material colour: they are taken off the buffer
            // until the pop.
            const boost::intrusive_ptr<korin::scene::CMeshBuffer> meshBuffer = mesh->getMeshBuffer(at);
            korin::video::CVertexStreams* streams = meshBuffer ? meshBuffer->getVertexStreams().get() : nullptr;
            korin::video::SVertexStream* colours = streams ? streams->getStream(korin::video::EVA_COLOR0) : nullptr;
            // A buffer without vertex colours has nothing to detach; the stream lookup can answer
            // with end().
            if (colours && colours != streams->end() && colours->Buffer)
            {
                // The reference is taken before the stream lets go, or the buffer could be freed
                // before the pop puts it back.
                g_glowDetachedBuffer = colours->Buffer;
                streams->setStreamBuffer(korin::video::EVA_COLOR0, nullptr);
            }
        }
        mesh->setMaterial(at, g_glowMaterial, nullptr);
        // Technique 0 is the one whose first pass was given the glow blending.
        g_glowMaterial->setBaseTechnique(0);
    }
    // Recorded even when no glow material could be made; the pop then just sets the original
    // material again.
    g_glowMesh = mesh;
    g_glowBuffer = buffer;
}

void SceneObject::PopGlowEffect(const boost::intrusive_ptr<korin::scene::IMesh>& mesh, int buffer)
{
    // Only the buffer the outstanding push changed is put back.
    if (!mesh || mesh != g_glowMesh || buffer != g_glowBuffer)
        return;
    const std::uint32_t at = static_cast<std::uint32_t>(buffer);
    // The original attribute map goes back together with its material, as the push had replaced it
    // with none.
    mesh->setMaterial(at, g_glowOriginalMaterial, g_glowOriginalMaterialVertexAttributeMap);
    if (g_glowOriginalMaterial && g_glowOriginalTechnique != 0xFF)
        g_glowOriginalMaterial->setBaseTechnique(g_glowOriginalTechnique);
    // The globals let go here, so they do not keep a material alive after its mesh is gone.
    g_glowOriginalMaterial = nullptr;
    g_glowOriginalMaterialVertexAttributeMap = nullptr;
    // Between glows the shared material rests on ordinary alpha blending; each push sets the
    // additive factors again.
    if (g_glowMaterial)
        setFirstPassBlend(*g_glowMaterial, korin::video::EBF_SRC_ALPHA, korin::video::EBF_ONE_MINUS_SRC_ALPHA, false);
    if (g_glowDetachedBuffer)
    {
        const boost::intrusive_ptr<korin::scene::CMeshBuffer> meshBuffer = mesh->getMeshBuffer(at);
        if (meshBuffer && meshBuffer->getVertexStreams())
            meshBuffer->getVertexStreams()->setStreamBuffer(korin::video::EVA_COLOR0, g_glowDetachedBuffer);
        g_glowDetachedBuffer = nullptr;
    }
    // Clearing the pair marks that no push is outstanding, so a second pop of the same buffer does
    // nothing.
    g_glowMesh = nullptr;
    g_glowBuffer = -1;
}

// ---- Over the object's own tree -------------------------------------------------------------------

namespace {

// The first or the last node of the walk from root whose name begins with prefix.
ISceneNode* nodeByPrefix(ISceneNode* root, const char* prefix, bool first)
{
    ISceneNode* found = nullptr;
    if (!prefix)
        return nullptr;
    // The walk is not cut short: once the first match is found, later ones are merely ignored. For
    // "arm_l" then "arm_r" and the prefix "arm", `first` gives "arm_l" and otherwise "arm_r" wins.
    walk(root, [&](ISceneNode* at) {
        if (!(first && found) && startsWith(at->getName(), prefix))
            found = at;
    });
    return found;
}

} // namespace

ISceneNode* SceneObject::FindNodeByPrefix(const char* prefix) const { return nodeByPrefix(m_root, prefix, false); }

ISceneNode* SceneObject::FindFirstNodeByPrefix(const char* prefix) const { return nodeByPrefix(m_root, prefix, true); }

// Removes one node per call, the last match, along with its subtree. The root is spared because
// m_root would otherwise point at a node taken out of use.
void SceneObject::RemoveNodeByPrefix(const char* prefix)
{
    ISceneNode* found = FindNodeByPrefix(prefix);
    if (found && found != m_root && found->getParent())
        found->remove();
}

void SceneObject::EnableGlow(bool on)
{
    if (!m_batchNode || !m_segmentGroup)
    {
        EnableGlow(m_root, on);
        return;
    }
    // A batched object glows through the batch that holds its first segment (the batch node
    // numbers its glow flags from 1).
    const korin::scene::CBatchMesh* mesh = m_batchNode->getBatchMesh().get();
    // An object that has no segment yet has no batch to light up, and the request is dropped, not
    // remembered.
    if (!mesh || m_segmentGroup->segmentIds.empty())
        return;
    const std::uintptr_t id = m_segmentGroup->segmentIds.front();
    // The id is checked against the mesh before its info is read. A segment in batch 0 sets glow
    // flag 1, and everything drawn with that batch shares the flag.
    if (id < mesh->getSegmentCount())
        m_batchNode->SetGlow(mesh->getSegmentInfo(static_cast<std::uint32_t>(id)).Batch + 1, on);
}

void SceneObject::UpdateTex(int flags)
{
    if (flags == m_textureFlags)
        return;
    std::vector<ISceneNode*> meshes;
    // All levels are changed, not just the current one, so the variant stays the same when the
    // level of detail switches.
    if (m_lod)
    {
        for (int level = 0; level < m_lod->GetNumLevels(); ++level)
            if (ISceneNode* mesh = m_lod->GetMeshForLevel(level))
                meshes.push_back(mesh);
    }
    else if (m_singleMeshNode)
        meshes.push_back(m_singleMeshNode);
    for (ISceneNode* node : meshes)
        for (std::uint32_t m = 0, n = node->getMaterialCount(); m < n; ++m)
        {
            const boost::intrusive_ptr<CMaterial> material = node->getMaterial(m);
            const boost::intrusive_ptr<CMaterialRenderer> renderer = material ? material->getMaterialRenderer() : nullptr;
            if (!renderer)
                continue;
            // Parameter ids belong to a renderer, so they are looked up anew for each material.
            // Materials without a texture, with one narrower than 512, or without a texture matrix
            // are left as they are.
            const std::uint16_t textureId = renderer->getParameterID(korin::video::ESPT_TEXTURE, 0);
            boost::intrusive_ptr<korin::video::ITexture> texture;
            if (textureId == CMaterialRenderer::NoParameter || !material->getParameter(textureId, 0, texture) || !texture ||
                texture->getWidth() < 512)
                continue;
            const std::uint16_t matrixId = renderer->getParameterID(korin::video::ESPT_TEXTURE_MATRIX, 0);
            if (matrixId == CMaterialRenderer::NoParameter)
                continue;
            // Scale and rotation already in the matrix are kept; only when none can be read does
            // it start from identity.
            korin::core::CMatrix4<float> matrix;
            if (!material->getParameter(matrixId, matrix))
                matrix.makeIdentity();
            // Bits 0 and 1 each shift one texture axis by half, which gives four variants. With an
            // otherwise identity matrix and flags 3, the coordinate (0.1, 0.2) reads the texture
            // at (0.6, 0.7). Higher bits have no effect on the offset.
            matrix[8] = (flags & 1) ? 0.5f : 0.0f;
            matrix[9] = (flags & 2) ? 0.5f : 0.0f;
            material->setParameter(matrixId, matrix);
        }
    // Stored even if no material qualified, so asking for the same flags again returns at once.
    m_textureFlags = flags;
}
