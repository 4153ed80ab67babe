/*
 * Builds up to four animator trees for one object and switches between them. CreateTrees fills the
 * slots: leaf nodes take their animators from the animation set, and blender nodes join children
 * that are already built. SelectTree then caches plain pointers into the chosen tree, while
 * ownership stays with the tree nodes until the selector is destroyed. Filter and interpolation
 * changes walk every built tree, not just the current one, so a later switch meets the same
 * settings.
 */
#include "game/world/AnimatorTree.h"

#include <vector>

#include "game/world/SceneAnimationSet.h"
#include "game/world/SceneObject.h"

namespace {

// Animators of a tree play at the times they are given: no timeline controller.
template <class A>
A* prepared(A* animator)
{
    if (animator)
        animator->setTimelineCtrl(nullptr);
    return animator;
}

} // namespace

AnimatorTreeNodeSet::AnimatorTreeNodeSet(korin::scene::ISceneNode* root, SceneAnimationSet* set, int)
{
    m_animator = prepared(set->CreateSceneNodeAnimatorSet());
    m_animator->onBind(root);
}

AnimatorTreeNodeSnapShot::AnimatorTreeNodeSnapShot(korin::scene::ISceneNode* root, SceneAnimationSet* set, int)
{
    m_animator = prepared(set->CreateSceneNodeAnimatorSnapShot());
    m_animator->PrepareForCapture(root);
}

namespace animator_tree {

// Both children must exist before this runs; the blender node's constructor ensures it by
// initialising its two child members ahead of its body. The blender is compiled before its weights
// are touched and bound to the root last.
CustomSceneNodeAnimatorBlender* makeBlender(korin::scene::ISceneNode* root, SceneAnimationSet* set, int buffer,
                                            korin::collada::ISceneNodeAnimator* first,
                                            korin::collada::ISceneNodeAnimator* second)
{
    CustomSceneNodeAnimatorBlender* blender = prepared(new CustomSceneNodeAnimatorBlender());
    blender->addAnimator(first);
    blender->addAnimator(second);
    // A set without tracks gives nothing to blend: the blender stays empty.
    if (blender->getTargetsSize() > 0)
        blender->compile(set->GetBlendingBuffer(buffer, blender));
    std::vector<float>& weights = blender->getWeights();
    // The weights are written only when there is exactly one for each child, so an empty or
    // differently sized vector is never indexed out of range.
    if (weights.size() == 2)
    {
        // The first child starts with full weight: a new transition tree begins on its set
        // animator, with nothing from the snapshot, until the weights are changed.
        weights[0] = 1.0f;
        weights[1] = 0.0f;
    }
    blender->onBind(root);
    return blender;
}

} // namespace animator_tree

AnimatorTreeSelector::~AnimatorTreeSelector()
{
    // Slots that were never built hold null, which delete accepts. A blender node destroys its
    // child nodes first and drops its own animator last, in the base destructor.
    for (AnimatorTreeNode*& tree : m_trees)
    {
        delete tree;
        tree = nullptr;
    }
}

// May be called again with more flags: built trees are kept and only missing ones are added. After
// (false, false), a call with (true, true) adds the other three. A kept tree stays bound to the
// root and set it was built with, even if another object is passed.
void AnimatorTreeSelector::CreateTrees(SceneObject* object, bool mixed, bool transition)
{
    korin::scene::ISceneNode* root = object ? object->GetRootNode() : nullptr;
    SceneAnimationSet* set = object ? object->GetAnimationSet() : nullptr;
    // Set animators play a compiled engine set only.
    if (!root || !set || !set->IsCompiled())
        return;
    if (!m_trees[k_treeSet])
        m_trees[k_treeSet] = new AnimatorTreeNodeSet(root, set, 0);
    if (mixed && !m_trees[k_treeMixed])
        m_trees[k_treeMixed] = new AnimatorTreeNodeMixed(root, set, 0);
    if (transition)
    {
        if (!m_trees[k_treeTransition])
            m_trees[k_treeTransition] = new AnimatorTreeNodeTransition(root, set, 0);
        // Here the outer blender uses blending buffer 0 and the inner mixed blender buffer 1. The
        // leaves are handed a number too but ignore it.
        if (mixed && !m_trees[k_treeMixedTransition])
            m_trees[k_treeMixedTransition] = new AnimatorTreeNodeMixedTransition(root, set, 0);
    }
}

void AnimatorTreeSelector::SelectTree(bool mixed, bool transition, bool keepState)
{
    // The sum must match the enum values: mixed with transition gives 1 + 2 = 3, which is
    // k_treeMixedTransition.
    const int index = (mixed ? 1 : 0) + (transition ? 2 : 0);
    // Selecting the current index again does not even refresh the cache, so a tree has to be built
    // before its index is selected.
    if (index == m_current)
        return;
    // The old pointers are saved before the cache is cleared because the state is copied from them
    // at the end. They stay valid, since a switch deletes no tree.
    CustomSceneNodeAnimatorSet* oldFirst = m_firstSet;
    CustomSceneNodeAnimatorSet* oldSecond = m_secondSet;
    CustomSceneNodeAnimatorBlender* oldMixed = m_mixedBlender;
    CustomSceneNodeAnimatorBlender* oldTransition = m_transitionBlender;
    CustomSceneNodeAnimatorSnapShot* oldSnapShot = m_snapShot;
    m_firstSet = m_secondSet = nullptr;
    m_mixedBlender = m_transitionBlender = nullptr;
    m_snapShot = nullptr;
    m_current = index;

    // A tree that was never built leaves the cache empty: the object then plays nothing.
    switch (m_trees[index] ? index : -1)
    {
    case k_treeSet:
        m_firstSet = static_cast<AnimatorTreeNodeSet*>(m_trees[index])->Get();
        break;
    case k_treeMixed:
    {
        // The cast holds because CreateTrees puts only this node type into this slot; the same
        // goes for the other cases.
        auto* tree = static_cast<AnimatorTreeNodeMixed*>(m_trees[index]);
        m_mixedBlender = tree->Get();
        m_firstSet = tree->GetFirst().Get();
        m_secondSet = tree->GetSecond().Get();
        break;
    }
    case k_treeTransition:
    {
        auto* tree = static_cast<AnimatorTreeNodeTransition*>(m_trees[index]);
        m_transitionBlender = tree->Get();
        m_firstSet = tree->GetFirst().Get();
        m_snapShot = tree->GetSecond().Get();
        break;
    }
    case k_treeMixedTransition:
    {
        auto* tree = static_cast<AnimatorTreeNodeMixedTransition*>(m_trees[index]);
        m_transitionBlender = tree->Get();
        m_mixedBlender = tree->GetFirst().Get();
        // The first child is itself a mixed node, so its two sets lie one level deeper.
        m_firstSet = tree->GetFirst().GetFirst().Get();
        m_secondSet = tree->GetFirst().GetSecond().Get();
        m_snapShot = tree->GetSecond().Get();
        break;
    }
    default:
        break;
    }

    // Without keepState the new tree resumes with whatever animations, weights and pose it last
    // had.
    if (!keepState)
        return;
    // State passes only between parts that both trees have. From tree 0 to tree 1 the first set
    // carries its animation over, while the second has no predecessor and keeps its own.
    if (m_firstSet && oldFirst)
        m_firstSet->setCurrentAnimation(oldFirst->getCurrentAnimation());
    if (m_secondSet && oldSecond)
        m_secondSet->setCurrentAnimation(oldSecond->getCurrentAnimation());
    auto copyWeights = [](CustomSceneNodeAnimatorBlender* to, CustomSceneNodeAnimatorBlender* from) {
        if (to && from && to != from && to->getWeights().size() == from->getWeights().size())
            to->getWeights() = from->getWeights();
    };
    // From tree 1 to tree 3, for example, the mixed weights move to the inner blender, and the
    // transition blender keeps its own weights because tree 1 has none.
    copyWeights(m_mixedBlender, oldMixed);
    copyWeights(m_transitionBlender, oldTransition);
    if (m_snapShot && oldSnapShot)
        m_snapShot->GetBufferFrom(oldSnapShot);
}

korin::collada::ISceneNodeAnimator* AnimatorTreeSelector::GetCurrentAnimator() const
{
    // The index is -1 until the first SelectTree, so it is tested before it is used on the array.
    return m_current >= 0 && m_trees[m_current] ? m_trees[m_current]->GetAnimator() : nullptr;
}

void AnimatorTreeSelector::ForEachAnimator(
    const std::function<void(korin::collada::ISceneNodeAnimator*, CustomSceneNodeAnimatorFilter*)>& fn)
{
    if (m_trees[k_treeSet])
        static_cast<AnimatorTreeNodeSet*>(m_trees[k_treeSet])->Visit(fn);
    if (m_trees[k_treeMixed])
        static_cast<AnimatorTreeNodeMixed*>(m_trees[k_treeMixed])->Visit(fn);
    if (m_trees[k_treeTransition])
        static_cast<AnimatorTreeNodeTransition*>(m_trees[k_treeTransition])->Visit(fn);
    if (m_trees[k_treeMixedTransition])
        static_cast<AnimatorTreeNodeMixedTransition*>(m_trees[k_treeMixedTransition])->Visit(fn);
}

void AnimatorTreeSelector::CompileFilter(const char* name) { CompileFilter(&name, 1); }

void AnimatorTreeSelector::CompileFilter(const char** names, int count)
{
    ForEachAnimator([names, count](korin::collada::ISceneNodeAnimator* animator, CustomSceneNodeAnimatorFilter* filter) {
        filter->CompileFilter(names, count, animator);
    });
}

void AnimatorTreeSelector::EnableFilter(bool on)
{
    // The set tree speaks for all the others: CreateTrees builds it first, so without it there are
    // no trees. If it already has the wanted state the walk is skipped, so build all the trees
    // needed before changing the setting.
    const auto* set = m_trees[k_treeSet] ? static_cast<AnimatorTreeNodeSet*>(m_trees[k_treeSet])->Get() : nullptr;
    if (!set || set->IsFilterEnabled() == on)
        return;
    ForEachAnimator([on](korin::collada::ISceneNodeAnimator*, CustomSceneNodeAnimatorFilter* filter) {
        filter->SetFilterEnabled(on);
    });
}

void AnimatorTreeSelector::EnableInterpolation(bool on)
{
    const auto mode = on ? korin::collada::ISceneNodeAnimator::EIM_DEFAULT : korin::collada::ISceneNodeAnimator::EIM_STEP;
    // The same shortcut as in EnableFilter, with the set tree's mode standing for every tree.
    const auto* set = m_trees[k_treeSet] ? static_cast<AnimatorTreeNodeSet*>(m_trees[k_treeSet])->Get() : nullptr;
    if (!set || set->getInterpolationMode() == mode)
        return;
    ForEachAnimator([mode](korin::collada::ISceneNodeAnimator* animator, CustomSceneNodeAnimatorFilter*) {
        animator->setInterpolationMode(mode);
    });
}
