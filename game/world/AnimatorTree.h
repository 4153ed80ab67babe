#pragma once
// Ready-made trees of animators for one animation layer of a scene object: a set animator
// (one animation), a mixed blender of two set animators, a transition blender of a set animator
// and a snapshot of the pose captured at a switch, and a transition blender over a mixed one.
// The trees are built once, bound to the object's root, and the selector says which one plays.

#include <functional>

#include "game/world/CustomSceneNodeAnimator.h"

namespace korin::scene {
class ISceneNode;
}
class SceneAnimationSet;
class SceneObject;

// One node of a tree; it owns one animator (one reference).
class AnimatorTreeNode
{
public:
    virtual ~AnimatorTreeNode() = default;
    virtual korin::collada::ISceneNodeAnimator* GetAnimator() = 0;
};

// Every animator of a subtree with its filter, children before their blender. The walk is not
// virtual: the selector knows each tree's type by its index.
typedef std::function<void(korin::collada::ISceneNodeAnimator*, CustomSceneNodeAnimatorFilter*)> AnimatorVisitor;

template <class A>
class TypedAnimatorTreeNode : public AnimatorTreeNode
{
public:
    ~TypedAnimatorTreeNode() override
    {
        if (m_animator)
            m_animator->drop();
    }
    korin::collada::ISceneNodeAnimator* GetAnimator() override { return m_animator; }
    A* Get() const { return m_animator; }
    void Visit(const AnimatorVisitor& fn)
    {
        if (m_animator)
            fn(m_animator, m_animator);
    }

protected:
    A* m_animator = nullptr;
};

class AnimatorTreeNodeSet : public TypedAnimatorTreeNode<CustomSceneNodeAnimatorSet>
{
public:
    AnimatorTreeNodeSet(korin::scene::ISceneNode* root, SceneAnimationSet* set, int unused);
};

class AnimatorTreeNodeSnapShot : public TypedAnimatorTreeNode<CustomSceneNodeAnimatorSnapShot>
{
public:
    AnimatorTreeNodeSnapShot(korin::scene::ISceneNode* root, SceneAnimationSet* set, int unused);
};

namespace animator_tree {
// Builds a blender over the two animators on the set's blending buffer, weights (1, 0), bound
// to the root; one reference for the caller.
CustomSceneNodeAnimatorBlender* makeBlender(korin::scene::ISceneNode* root, SceneAnimationSet* set, int buffer,
                                            korin::collada::ISceneNodeAnimator* first,
                                            korin::collada::ISceneNodeAnimator* second);
} // namespace animator_tree

// A blender over its two children. A child that is itself a blender takes the next blending
// buffer, so that the inner and outer blenders of one tree never share scratch space.
template <class First, class Second>
class AnimatorTreeNodeBlender : public TypedAnimatorTreeNode<CustomSceneNodeAnimatorBlender>
{
public:
    AnimatorTreeNodeBlender(korin::scene::ISceneNode* root, SceneAnimationSet* set, int buffer)
        : m_first(root, set, buffer + 1), m_second(root, set, buffer + 1)
    {
        m_animator = animator_tree::makeBlender(root, set, buffer, m_first.GetAnimator(), m_second.GetAnimator());
    }
    ~AnimatorTreeNodeBlender() override = default;

    korin::collada::ISceneNodeAnimator* GetAnimator() override { return m_animator; }
    virtual void CompileFilter(const char** names, int count)
    {
        Visit([names, count](korin::collada::ISceneNodeAnimator* animator, CustomSceneNodeAnimatorFilter* filter) {
            filter->CompileFilter(names, count, animator);
        });
    }
    virtual void EnableFilter(bool on)
    {
        Visit([on](korin::collada::ISceneNodeAnimator*, CustomSceneNodeAnimatorFilter* filter) { filter->SetFilterEnabled(on); });
    }
    void Visit(const AnimatorVisitor& fn)
    {
        m_first.Visit(fn);
        m_second.Visit(fn);
        TypedAnimatorTreeNode<CustomSceneNodeAnimatorBlender>::Visit(fn);
    }

    First& GetFirst() { return m_first; }
    Second& GetSecond() { return m_second; }

private:
    First m_first;
    Second m_second;
};

typedef AnimatorTreeNodeBlender<AnimatorTreeNodeSet, AnimatorTreeNodeSet> AnimatorTreeNodeMixed;
typedef AnimatorTreeNodeBlender<AnimatorTreeNodeSet, AnimatorTreeNodeSnapShot> AnimatorTreeNodeTransition;
typedef AnimatorTreeNodeBlender<AnimatorTreeNodeMixed, AnimatorTreeNodeSnapShot> AnimatorTreeNodeMixedTransition;

class AnimatorTreeSelector
{
public:
    enum
    {
        k_treeSet = 0,
        k_treeMixed = 1,
        k_treeTransition = 2,
        k_treeMixedTransition = 3
    };

    AnimatorTreeSelector() = default;
    virtual ~AnimatorTreeSelector();
    AnimatorTreeSelector(const AnimatorTreeSelector&) = delete;
    AnimatorTreeSelector& operator=(const AnimatorTreeSelector&) = delete;

    // Builds the trees still missing: the set tree always, the mixed and transition ones when
    // asked (and the mixed transition when both are). Nothing without a root or a compiled set.
    void CreateTrees(SceneObject* object, bool mixed, bool transition);
    // Makes tree mixed + 2 × transition current and caches its animators; with keepState the
    // new tree continues the old one (animations, weights, captured pose). A tree that was
    // not built leaves the cache empty.
    void SelectTree(bool mixed, bool transition, bool keepState);

    void CompileFilter(const char* name);
    void CompileFilter(const char** names, int count);
    void EnableFilter(bool on);
    void EnableInterpolation(bool on);

    bool IsSetUp() const { return m_trees[k_treeSet] != nullptr; }
    bool HasTree(int index) const { return index >= 0 && index < 4 && m_trees[index] != nullptr; }
    int GetCurrentTreeIndex() const { return m_current; }
    bool IsMixed() const { return m_mixedBlender != nullptr; }
    bool HasTransition() const { return m_transitionBlender != nullptr; }
    // The animator of the current tree (its root), null when none is selected.
    korin::collada::ISceneNodeAnimator* GetCurrentAnimator() const;

    CustomSceneNodeAnimatorSet* GetFirstSet() const { return m_firstSet; }
    CustomSceneNodeAnimatorSet* GetSecondSet() const { return m_secondSet; }
    CustomSceneNodeAnimatorBlender* GetMixedBlender() const { return m_mixedBlender; }
    CustomSceneNodeAnimatorBlender* GetTransitionBlender() const { return m_transitionBlender; }
    CustomSceneNodeAnimatorSnapShot* GetSnapShot() const { return m_snapShot; }

private:
    void ForEachAnimator(const std::function<void(korin::collada::ISceneNodeAnimator*, CustomSceneNodeAnimatorFilter*)>& fn);

    AnimatorTreeNode* m_trees[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_current = -1;
    CustomSceneNodeAnimatorSet* m_firstSet = nullptr;
    CustomSceneNodeAnimatorSet* m_secondSet = nullptr;
    CustomSceneNodeAnimatorBlender* m_mixedBlender = nullptr;
    CustomSceneNodeAnimatorBlender* m_transitionBlender = nullptr;
    CustomSceneNodeAnimatorSnapShot* m_snapShot = nullptr;
};
