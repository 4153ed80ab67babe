/*
 * Keeps a tree of reference-counted nodes, each with a transformation that is brought up to date
 * lazily. Setters only raise flags; getRelativeTransformation rebuilds the local matrix from them,
 * updateAbsolutePosition multiplies it onto the parent's matrix, and getTransformedBoundingBox
 * refreshes the world box on request. onAnimate ties this together once per walk: animators first,
 * then the node's own matrix, then the children, which read the parent's changed flag before it is
 * cleared. A parent owns one reference per child and a node one per animator, so list changes and
 * drops follow a strict order throughout.
 */
#include "engine/scene/ISceneNode.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/video/CMaterial.h"

namespace korin {
namespace scene {

// The position in this list is the literal number stored as an attribute, and the null entry ends
// it. It runs parallel to AutomaticCullingValues: "frustum_box" is literal 2, and entry 2 there is
// EAC_FRUSTUM_BOX. A new mode has to go into both at the same place, and the bound of 5 in the two
// attribute methods has to grow with them.
const char* const AutomaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3", nullptr};
const E_CULLING_TYPE AutomaticCullingValues[5] = {EAC_OFF, EAC_BOX, EAC_FRUSTUM_BOX, EAC_FRUSTUM_SPHERE,
                                                  EAC_FRUSTUM_BOX_3};

namespace {

// Gates the editor-only attributes for reading as well as for writing. The test is for equality,
// so null options, or another flag set beside this one, give false.
bool isEditorWrite(const io::SAttributeReadWriteOptions* options)
{
    return options && options->Flags == io::EARWF_FOR_EDITOR;
}

// Depth-first and pre-order, starting with the node itself: a parent wins over its descendants and
// an earlier sibling's whole subtree over a later sibling. The cast is needed because getChildren
// hands out a const list.
template <class Node, class Match> Node* findInSubtree(Node* node, const Match& match)
{
    if (match(*node))
        return node;
    for (const ISceneNode& child : node->getChildren())
        if (Node* found = findInSubtree<Node>(const_cast<Node*>(&child), match))
            return found;
    return nullptr;
}

} // namespace

// EF_INITIAL contains the three transform bits, so the update in the body really computes both
// matrices instead of finding nothing to do. That update also leaves the box marked dirty;
// getBoundingBox, pure virtual here, is therefore first called on a later request and not during
// construction.
ISceneNode::ISceneNode(std::int32_t id, const core::vector3d<float>& position, const core::quaternion& rotation,
                       const core::vector3d<float>& scale)
    : Position(position), Rotation(rotation), Scale(scale), TransformedBoundingBox(-1, -1, -1, 1, 1, 1),
      Parent(nullptr), ID(id), SceneManager(nullptr), TriangleSelector(nullptr), AutomaticCulling(EAC_OFF),
      Flags(EF_INITIAL), GameData(nullptr), CameraOffset(0.f), RenderingLayer(0), AnimatorWalkDepth(0)
{
    // A fresh node has consistent matrices before any derived constructor runs.
    ISceneNode::updateAbsolutePosition(false);
}

ISceneNode::~ISceneNode()
{
    // The children lose their parent here; the manager is not told, since it may be the one
    // going away.
    while (!Children.empty())
    {
        // Unlinked and orphaned before the drop: the drop may destroy the child, and a safe_link
        // hook must not be destroyed while it is still in a list. A child that someone else still
        // references lives on without a parent.
        ISceneNode& child = Children.front();
        Children.pop_front();
        child.Parent = nullptr;
        child.drop();
    }
    if (TriangleSelector)
        TriangleSelector->drop();
    TriangleSelector = nullptr;
}

void ISceneNode::onDelete()
{
    // Both lists are emptied here because the destructor does not touch them; each animator gets
    // its onUnbind call with this node before its reference goes.
    removeBindedAnimators();
    removeAnimators();
}

// ---- Transformation -------------------------------------------------------------------------

const core::CMatrix4<float>& ISceneNode::getRelativeTransformation() const
{
    // None of the three parts changed since the last rebuild, so the cached matrix still holds.
    if (!(Flags & EF_TRANSFORM_CHANGED))
        return RelativeTransformation;

    core::CMatrix4<float>& m = RelativeTransformation;
    // A move alone skips this block and keeps the 3x3 part as it is. The formulas expect a unit
    // quaternion. A quarter turn with Z = W = 0.7071 gives e[0] = 0, e[1] = -1, e[4] = 1 and e[5]
    // = 0.
    if (Flags & (EF_SCALE_CHANGED | EF_ROTATION_CHANGED))
    {
        const float X = Rotation.X, Y = Rotation.Y, Z = Rotation.Z, W = Rotation.W;
        float* e = m.pointer();
        e[0] = 1.f - 2.f * Y * Y - 2.f * Z * Z;
        e[1] = 2.f * X * Y - 2.f * Z * W;
        e[2] = 2.f * X * Z + 2.f * Y * W;
        e[3] = 0.f;
        e[4] = 2.f * X * Y + 2.f * Z * W;
        e[5] = 1.f - 2.f * X * X - 2.f * Z * Z;
        e[6] = 2.f * Y * Z - 2.f * X * W;
        e[7] = 0.f;
        e[8] = 2.f * X * Z - 2.f * Y * W;
        e[9] = 2.f * Y * Z + 2.f * X * W;
        e[10] = 1.f - 2.f * X * X - 2.f * Y * Y;
        e[11] = 0.f;
        e[15] = 1.f;
        if (Scale.X != 1.f || Scale.Y != 1.f || Scale.Z != 1.f)
        {
            // Each scale factor multiplies one whole basis vector, elements 4 * axis to 4 * axis +
            // 2. With Scale.X = 2 the vector (0, -1, 0) becomes (0, -2, 0), whose length
            // setAbsoluteTransformation reads back as the scale.
            for (int i = 0; i < 3; ++i)
            {
                e[i] *= Scale.X;
                e[4 + i] *= Scale.Y;
                e[8 + i] *= Scale.Z;
            }
        }
    }
    // Also when only the position changed: the matrix is no longer promised to be the identity.
    m.setTranslation(Position);
    // The change is handed on, not forgotten: this getter may be called outside an update, and
    // EF_RELATIVE_CHANGED then still tells updateAbsolutePosition that the absolute matrix is out
    // of date.
    Flags &= ~EF_TRANSFORM_CHANGED;
    Flags |= EF_RELATIVE_CHANGED;
    return RelativeTransformation;
}

void ISceneNode::updateAbsolutePosition(bool recurse)
{
    const std::uint32_t own = EF_TRANSFORM_CHANGED | EF_RELATIVE_CHANGED | EF_PARENT_CHANGED;
    bool recompute = false;
    if (Parent)
    {
        // The parent's matrix is used as it stands and is not refreshed here, so parents have to
        // be updated before their children. The parent's flag makes a child follow even when
        // nothing of its own changed.
        if ((Parent->Flags & EF_ABSOLUTE_CHANGED) || (Flags & own))
        {
            const core::CMatrix4<float>& p = Parent->getAbsoluteTransformation();
            const core::CMatrix4<float>& r = getRelativeTransformation();
            if (p.getDefinitelyIdentityMatrix())
                AbsoluteTransformation = r;
            else if (r.getDefinitelyIdentityMatrix())
                AbsoluteTransformation = p;
            else
            {
                // Product of parent and relative matrix, taking the last row of both as 0, 0, 0,
                // 1. Only the translation column, j == 3, picks up the parent's own translation: a
                // parent scaled by 2 at x = 10 puts a child with x = 3 at 2 * 3 + 10 = 16.
                float* a = AbsoluteTransformation.pointer();
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 3; ++i)
                    {
                        float v = p[i] * r[4 * j] + p[i + 4] * r[1 + 4 * j] + p[i + 8] * r[2 + 4 * j];
                        if (j == 3)
                            v += p[12 + i];
                        a[i + 4 * j] = v;
                    }
                a[3] = a[7] = a[11] = 0.f;
                a[15] = 1.f;
            }
            recompute = true;
        }
    }
    else if (Flags & own)
    {
        AbsoluteTransformation = getRelativeTransformation();
        recompute = true;
    }
    if (recompute)
    {
        // EF_ABSOLUTE_CHANGED stays up for the children to see, until onAnimate clears it. The
        // bits that caused this computation are used up; the transform bits were already cleared
        // by getRelativeTransformation.
        Flags |= EF_ABSOLUTE_CHANGED | EF_BOX_DIRTY;
        Flags &= ~(EF_RELATIVE_CHANGED | EF_PARENT_CHANGED);
    }
    // Descends even when this node had nothing to do, since a descendant may have changes of its
    // own.
    if (recurse)
        for (ISceneNode& child : Children)
            child.updateAbsolutePosition(true);
}

void ISceneNode::setAbsoluteTransformation(const core::CMatrix4<float>& matrix)
{
    AbsoluteTransformation = matrix;

    core::CMatrix4<float> relative = matrix;
    // Solves parent * relative = matrix for the relative part. With a parent moved to x = 10 and a
    // requested x of 15, the relative x and so Position.X become 5.
    if (Parent)
    {
        const core::CMatrix4<float>& p = Parent->getAbsoluteTransformation();
        core::CMatrix4<float> inverse;
        // A singular parent has no inverse: the matrix is then taken as relative to the
        // identity.
        if (!p.getDefinitelyIdentityMatrix() && p.getInverse(inverse))
            relative = matrix.getDefinitelyIdentityMatrix() ? inverse : inverse * matrix;
    }
    RelativeTransformation = relative;

    // The separate parts are derived from the relative matrix, so that the getters agree with it:
    // translation from elements 12 to 14, scale from the lengths of the three basis vectors.
    Position.set(relative[12], relative[13], relative[14]);
    double lengths[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const double x = relative[4 * axis], y = relative[4 * axis + 1], z = relative[4 * axis + 2];
        lengths[axis] = std::sqrt(x * x + y * y + z * z);
    }
    Scale.set(static_cast<float>(lengths[0]), static_cast<float>(lengths[1]), static_cast<float>(lengths[2]));
    Rotation = getRotationOfMatrix(relative);
    Flags |= EF_ABSOLUTE_CHANGED;
}

core::quaternion ISceneNode::getRotationOfMatrix(const core::CMatrix4<float>& m)
{
    // Starts as a copy, so that a skipped axis and the elements outside the 3x3 part stay as
    // given. A vector (0, -2, 0) becomes (0, -1, 0), which takes the scale out before the
    // conversion.
    core::CMatrix4<float> r = m;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double x = m[4 * axis], y = m[4 * axis + 1], z = m[4 * axis + 2];
        const double length = std::sqrt(x * x + y * y + z * z);
        // A collapsed axis keeps its vector rather than turning into a division by zero.
        if (length == 0.0)
            continue;
        for (int k = 0; k < 3; ++k)
            r[4 * axis + k] = static_cast<float>(m[4 * axis + k] / length);
    }
    core::quaternion q;
    q = r;
    return q;
}

void ISceneNode::setRelativeTransformation(const core::CMatrix4<float>& matrix)
{
    setPosition(core::vector3d<float>(matrix[12], matrix[13], matrix[14]));
    setRotation(getRotationOfMatrix(matrix));
    setScale(matrix.getScale());
    // Has to follow the setters, which raise the transform bits. With these cleared again the
    // matrix is kept exactly as given, including shear that position, rotation and scale cannot
    // express, until a later scale or rotation change rebuilds it.
    RelativeTransformation = matrix;
    Flags &= ~EF_TRANSFORM_CHANGED;
    Flags |= EF_RELATIVE_CHANGED;
}

const core::aabbox3d<float>& ISceneNode::getTransformedBoundingBox() const
{
    if (Flags & EF_BOX_DIRTY)
    {
        const core::aabbox3d<float>& box = getBoundingBox();
        const core::CMatrix4<float>& m = getAbsoluteTransformation();
        const float mins[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
        const float maxs[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        float outMin[3], outMax[3];
        for (int i = 0; i < 3; ++i)
        {
            // Starts at the translation and adds, per matrix element, the smaller product to the
            // minimum and the larger to the maximum, which bounds all eight corners without
            // transforming them. With m[0] = -2, an x range of 1 to 3 and translation 10, the
            // products -2 and -6 give 4 to 8.
            outMin[i] = outMax[i] = m[12 + i];
            for (int j = 0; j < 3; ++j)
            {
                const float a = m[i + 4 * j] * mins[j];
                const float b = m[i + 4 * j] * maxs[j];
                outMin[i] += a < b ? a : b;
                outMax[i] += a < b ? b : a;
            }
        }
        TransformedBoundingBox = core::aabbox3d<float>(outMin[0], outMin[1], outMin[2], outMax[0], outMax[1], outMax[2]);
        Flags &= ~EF_BOX_DIRTY;
    }
    return TransformedBoundingBox;
}

// Like the two setters below, this records the value and a flag only. The absolute matrix and the
// world box keep their old state until updateAbsolutePosition runs.
void ISceneNode::setScale(const core::vector3d<float>& scale)
{
    Scale = scale;
    Flags |= EF_SCALE_CHANGED;
}

void ISceneNode::setRotation(const core::quaternion& rotation)
{
    Rotation = rotation;
    Flags |= EF_ROTATION_CHANGED;
}

void ISceneNode::setPosition(const core::vector3d<float>& position)
{
    Position = position;
    Flags |= EF_POSITION_CHANGED;
}

void ISceneNode::setVisible(bool visible) { setFlags(EF_VISIBLE, visible); }

void ISceneNode::setIsDebugObject(bool debug) { setFlags(EF_DEBUG_OBJECT, debug); }

// ---- Per-frame walks --------------------------------------------------------------------------

void ISceneNode::onAnimate(std::uint32_t timeMs)
{
    // Returning here skips the whole subtree, matrices included. A fresh node has both animation
    // bits set, so hiding it stops it; without EF_NO_ANIMATION_WHILE_INVISIBLE a hidden node goes
    // on animating.
    if (!(Flags & EF_ANIMATED) || ((Flags & EF_NO_ANIMATION_WHILE_INVISIBLE) && !(Flags & EF_VISIBLE)))
        return;

    // By index, re-reading the size: an animator that removes animators of this node during its
    // call only empties their entries, and each runs under a reference of its own.
    ++AnimatorWalkDepth;
    for (std::size_t i = 0; i < Animators.size(); ++i)
    {
        ISceneNodeAnimator* animator = Animators[i];
        if (!animator)
            continue;
        animator->grab();
        animator->animateNode(this, timeMs);
        animator->drop();
    }
    // Only the outermost walk compacts. If an animator starts a nested walk of this node, moving
    // entries there would shift the index the outer loop still uses.
    if (--AnimatorWalkDepth == 0)
        compactAnimators();

    // After the animators, so that their changes count in this frame, and before the children,
    // which multiply onto this matrix.
    updateAbsolutePosition(false);

    for (auto it = Children.begin(); it != Children.end();)
    {
        // The iterator moves on before the call, because a child that removes itself would
        // invalidate its own position.
        ISceneNode& child = *it;
        ++it;
        child.onAnimate(timeMs);
    }
    // Cleared last: the children test this bit on their parent in their own
    // updateAbsolutePosition.
    Flags &= ~EF_ABSOLUTE_CHANGED;
}

void ISceneNode::onUpdateTime(std::uint32_t timeMs)
{
    // Stricter than onAnimate: a hidden node is skipped together with its subtree, whatever
    // EF_NO_ANIMATION_WHILE_INVISIBLE says.
    if ((Flags & (EF_VISIBLE | EF_ANIMATED)) != (EF_VISIBLE | EF_ANIMATED))
        return;
    ++AnimatorWalkDepth;
    for (std::size_t i = 0; i < Animators.size(); ++i)
    {
        ISceneNodeAnimator* animator = Animators[i];
        if (!animator)
            continue;
        animator->grab();
        animator->updateTime(timeMs);
        animator->drop();
    }
    if (--AnimatorWalkDepth == 0)
        compactAnimators();
    for (auto it = Children.begin(); it != Children.end();)
    {
        ISceneNode& child = *it;
        ++it;
        child.onUpdateTime(timeMs);
    }
}

// ---- Hierarchy -------------------------------------------------------------------------------

void ISceneNode::addChild(ISceneNode* child)
{
    if (!child || child == this)
        return;
    // The reference the new parent keeps.
    child->grab();
    // Releases the old parent's reference and unlinks the child, since its hook can be in only one
    // list at a time. A node that is already a child here moves to the end. It also clears Parent,
    // so the remove inside setParent finds nothing and does not undo the push_back.
    child->remove();
    Children.push_back(*child);
    child->setParent(this);
    if (SceneManager)
        SceneManager->notifyHierarchyChanged();
}

bool ISceneNode::removeChild(ISceneNode* child)
{
    if (!child || child->Parent != this)
        return false;
    // setParent by itself sets Parent without entering the list, and iterator_to requires a linked
    // node.
    if (child->is_linked())
        Children.erase(Children.iterator_to(*child));
    // Parent is cleared first because the drop may destroy the child. A caller that wants to keep
    // using the node needs a reference of its own.
    child->Parent = nullptr;
    child->drop();
    return true;
}

void ISceneNode::removeAll()
{
    // Takes the front each time instead of iterating, so no iterator is held across a drop that
    // may run foreign code. The manager hears of the change once, after the last child.
    while (!Children.empty())
    {
        ISceneNode& child = Children.front();
        Children.pop_front();
        child.Parent = nullptr;
        child.drop();
    }
    if (SceneManager)
        SceneManager->notifyHierarchyChanged();
}

void ISceneNode::remove()
{
    // The parent's reference goes with the link, so a node nobody else holds is destroyed within
    // this call.
    if (Parent)
        Parent->removeChild(this);
}

void ISceneNode::setParent(ISceneNode* parent)
{
    // Keeps the node alive through remove, which may give up the last other reference while the
    // members below are still to be written.
    grab();
    remove();
    Parent = parent;
    Flags |= EF_PARENT_CHANGED;
    // The subtree is walked only when the manager differs. A null parent leaves the current
    // manager in place.
    if (parent && parent->SceneManager != SceneManager)
        setSceneManager(parent->SceneManager);
    drop();
}

void ISceneNode::setSceneManager(CSceneManager* manager)
{
    SceneManager = manager;
    // Children first, so that onChangedSceneManager finds the whole subtree already switched.
    for (ISceneNode& child : Children)
        child.setSceneManager(manager);
    onChangedSceneManager();
}

void ISceneNode::setNodeHierarchyAsShadowCaster(bool caster)
{
    // The base node changes nothing on itself and only passes the call down, so that overriding
    // nodes below are reached.
    for (ISceneNode& child : Children)
        child.setNodeHierarchyAsShadowCaster(caster);
}

// ---- Animators -------------------------------------------------------------------------------

void ISceneNode::addAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    // Duplicates are not filtered: an animator added twice runs twice and holds two references.
    // One added during a walk still runs in that walk, because the loop reads the size again each
    // time.
    Animators.push_back(animator);
    animator->grab();
    animator->onBind(this);
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    for (auto it = Animators.begin(); it != Animators.end(); ++it)
    {
        if (*it != animator)
            continue;
        // During a walk the entry is emptied in place so that the indices of the later ones stay
        // put; compactAnimators closes the gap afterwards.
        if (AnimatorWalkDepth)
            *it = nullptr;
        else
            Animators.erase(it);
        // onUnbind comes before the drop, which may destroy the animator. The method returns at
        // once because the call may have changed the list and made the iterator invalid. Only the
        // first match goes; a second entry of the same animator stays.
        animator->onUnbind(this);
        animator->drop();
        return;
    }
}

void ISceneNode::removeAnimators()
{
    // Emptied before the calls, so that an animator whose onUnbind touches the list finds it
    // consistent.
    AnimatorList taken;
    if (AnimatorWalkDepth)
    {
        // A running walk needs the size and indices unchanged, so the entries are copied out and
        // emptied instead of swapped away. The copy can contain entries emptied earlier, hence the
        // null test below.
        taken = Animators;
        for (ISceneNodeAnimator*& entry : Animators)
            entry = nullptr;
    }
    else
        taken.swap(Animators);
    for (ISceneNodeAnimator* animator : taken)
    {
        if (!animator)
            continue;
        animator->onUnbind(this);
        animator->drop();
    }
}

void ISceneNode::compactAnimators()
{
    // Moves the remaining entries forward in their order: A, null, B becomes A, B with kept = 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Animators.size(); ++i)
        if (Animators[i])
            Animators[kept++] = Animators[i];
    Animators.resize(kept);
}

void ISceneNode::addBindedAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    // Unlike the own animators, a bound one is listed once: binding it again takes no second
    // reference.
    for (ISceneNodeAnimator* bound : BindedAnimators)
        if (bound == animator)
            return;
    animator->grab();
    BindedAnimators.push_back(animator);
}

void ISceneNode::removeBindedAnimator(ISceneNodeAnimator* animator)
{
    for (auto it = BindedAnimators.begin(); it != BindedAnimators.end(); ++it)
    {
        if (*it != animator)
            continue;
        // Erased before onUnbind, so a nested removal of the same animator finds no entry and
        // cannot drop the reference twice.
        BindedAnimators.erase(it);
        animator->onUnbind(this);
        animator->drop();
        return;
    }
}

void ISceneNode::removeBindedAnimators()
{
    AnimatorList taken;
    // The member list is empty before the first callback, so an onUnbind that calls
    // removeBindedAnimator finds nothing left to release.
    taken.swap(BindedAnimators);
    for (ISceneNodeAnimator* animator : taken)
    {
        animator->onUnbind(this);
        animator->drop();
    }
}

boost::intrusive_ptr<video::CMaterial> ISceneNode::getMaterial(std::uint32_t index) const
{
    (void)index;
    // Null for any index, in line with the base getMaterialCount of 0.
    return boost::intrusive_ptr<video::CMaterial>();
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
    // The new selector is grabbed before the old one is dropped: if both are the same object, the
    // reverse order could destroy it in between.
    if (selector)
        selector->grab();
    if (TriangleSelector)
        TriangleSelector->drop();
    TriangleSelector = selector;
}

// ---- Searches --------------------------------------------------------------------------------

ISceneNode* ISceneNode::getSceneNodeFromName(const char* name)
{
    if (!name)
        return nullptr;
    // The comparison ignores case, and the first match in pre-order is returned, this node
    // included.
    return findInSubtree<ISceneNode>(this, [name](const ISceneNode& n) { return strcasecmp(n.getName(), name) == 0; });
}

const ISceneNode* ISceneNode::getSceneNodeFromName(const char* name) const
{
    // The search itself modifies nothing, and the result becomes const again on return.
    return const_cast<ISceneNode*>(this)->getSceneNodeFromName(name);
}

ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid)
{
    if (!uid)
        return nullptr;
    return findInSubtree<ISceneNode>(this, [uid](const ISceneNode& n) { return strcasecmp(n.getUID(), uid) == 0; });
}

const ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid) const
{
    return const_cast<ISceneNode*>(this)->getSceneNodeFromUID(uid);
}

ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scopeId)
{
    if (!scopeId)
        return nullptr;
    return findInSubtree<ISceneNode>(this,
                                     [scopeId](const ISceneNode& n) { return strcasecmp(n.getScopeID(), scopeId) == 0; });
}

const ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scopeId) const
{
    return const_cast<ISceneNode*>(this)->getSceneNodeFromScopeID(scopeId);
}

ISceneNode* ISceneNode::getSceneNodeFromType(E_SCENE_NODE_TYPE type)
{
    // Any type matches, so the first node in pre-order is this one.
    if (type == ESNT_ANY)
        return this;
    return findInSubtree<ISceneNode>(this, [type](const ISceneNode& n) { return n.getType() == type; });
}

void ISceneNode::getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out)
{
    if (type == ESNT_ANY || getType() == type)
        out.push_back(this);
    for (ISceneNode& child : Children)
        child.getSceneNodesFromType(type, out);
}

void ISceneNode::logTree(int depth, int maxDepth) const
{
    // A maxDepth of 0 means no limit. Otherwise it is compared with the depth passed in: a call
    // with 0 and 2 prints this node and its children.
    if (maxDepth != 0 && depth >= maxDepth)
        return;
    // The line holds 256 bytes: deeper levels have no column left to start at.
    if (depth < 0 || depth > 255)
        return;
    char line[256];
    std::memset(line, ' ', sizeof(line));
    // Writes behind the leading spaces and cuts the text to the room left: at depth 250 six bytes
    // remain, five characters and the terminator.
    std::snprintf(line + depth, sizeof(line) - static_cast<std::size_t>(depth), "uid=%s name=%s scope=%s", getUID(),
                  getName(), getScopeID());
    // Passed as an argument and not as the format, so a percent sign in a name is printed
    // literally.
    os::Printer::print("%s", line);
    for (const ISceneNode& child : Children)
        child.logTree(depth + 1, maxDepth);
}

// ---- Copies and attributes -------------------------------------------------------------------

void ISceneNode::cloneMembers(ISceneNode* from)
{
    if (!from)
        return;
    Name = from->Name;
    AbsoluteTransformation = from->AbsoluteTransformation;
    RelativeTransformation = from->RelativeTransformation;
    Position = from->Position;
    Rotation = from->Rotation;
    Scale = from->Scale;
    ID = from->ID;
    // Through the setter, so that the copy takes its own reference to the shared selector.
    setTriangleSelector(from->TriangleSelector);
    AutomaticCulling = from->AutomaticCulling;
    // The copy belongs to no manager until it is put into a tree; with null here the addChild
    // calls below notify nobody.
    SceneManager = nullptr;
    Flags = from->Flags;

    for (ISceneNode& child : from->Children)
    {
        // A child whose class cannot be copied gives null and is left out with its subtree.
        // addChild takes the parent's reference, so dropping the creator's leaves the copy with
        // exactly one owner.
        if (ISceneNode* copy = child.clone())
        {
            addChild(copy);
            copy->drop();
        }
    }
    for (ISceneNodeAnimator* animator : from->Animators)
    {
        // Entries are empty when the source is cloned during its own animator walk.
        if (!animator)
            continue;
        if (ISceneNodeAnimator* copy = animator->createClone())
        {
            addAnimator(copy);
            copy->drop();
        }
    }
}

void ISceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    // The attribute names are the keys that deserializeAttributes looks up, so both methods have
    // to use the same spelling.
    out->addString("Name", getName());
    out->addInt("Id", ID);
    out->addVector3d("Position", getPosition());
    out->addQuaternion("Rotation", getRotation());
    out->addVector3d("Scale", getScale());
    out->addBool("Visible", (Flags & EF_VISIBLE) != 0);
    // Written by the literal of the mode; a mode without a literal writes the empty one.
    int literal = -1;
    for (int i = 0; i < 5; ++i)
        if (AutomaticCullingValues[i] == AutomaticCulling)
            literal = i;
    out->addEnum("AutomaticCulling", literal, AutomaticCullingNames);
    out->addBool("IsDebugObject", (Flags & EF_DEBUG_OBJECT) != 0);
    if (isEditorWrite(options))
    {
        out->addFloat("Camera Offset", getCameraOffset());
        out->addInt("Rendering Layer", getRenderingLayer());
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    Name = in->getString("Name");
    ID = in->getInt("Id");
    setPosition(in->getVector3d("Position"));

    core::quaternion rotation;
    // Rotation is accepted in two forms, told apart by the stored type; serializeAttributes writes
    // the quaternion form.
    const wchar_t* type = in->getAttributeTypeString("Rotation");
    if (type && std::wcscmp(type, L"vector3d") == 0)
    {
        // Euler angles in degrees.
        const core::vector3d<float> euler = in->getVector3d("Rotation");
        const float toRadians = 0.017453294f;
        // The quaternion is built from half angles. For angles 0, 0, 90 the half angle hz is about
        // 0.785, so sy = cy = 0.7071, which gives Z = W = 0.7071 and X = Y = 0.
        const double hx = static_cast<double>(euler.X * toRadians) * 0.5;
        const double hy = static_cast<double>(euler.Y * toRadians) * 0.5;
        const double hz = static_cast<double>(euler.Z * toRadians) * 0.5;
        const double sr = std::sin(hx), cr = std::cos(hx);
        const double sp = std::sin(hy), cp = std::cos(hy);
        const double sy = std::sin(hz), cy = std::cos(hz);
        rotation.X = static_cast<float>(sr * cp * cy - cr * sp * sy);
        rotation.Y = static_cast<float>(cr * sp * cy + sr * cp * sy);
        rotation.Z = static_cast<float>(cr * cp * sy - sr * sp * cy);
        rotation.W = static_cast<float>(cr * cp * cy + sr * sp * sy);
        rotation.normalize();
    }
    else
        rotation = in->getQuaternion("Rotation");
    setRotation(rotation);
    setScale(in->getVector3d("Scale"));
    setVisible(in->getBool("Visible"));

    const int literal = in->getEnum("AutomaticCulling", AutomaticCullingNames);
    // An unknown literal becomes -1, which equals no table entry, so serializeAttributes writes it
    // back as literal -1.
    AutomaticCulling = literal >= 0 && literal < 5 ? AutomaticCullingValues[literal] : static_cast<E_CULLING_TYPE>(-1);
    setFlags(EF_DEBUG_OBJECT, in->getBool("IsDebugObject"));
    if (isEditorWrite(options))
    {
        setCameraOffset(in->getFloat("Camera Offset"));
        setRenderingLayer(in->getInt("Rendering Layer"));
    }
    // Covers this node only. The children follow in the next onAnimate walk, where they find
    // EF_ABSOLUTE_CHANGED still set on it.
    updateAbsolutePosition(false);
}

} // namespace scene
} // namespace korin
