// The scene-node base with the empty and dummy-transformation nodes and the animator base:
// flags, the tree, lazy transformations, animators, searches, clones and attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"

using namespace korin;
using namespace korin::scene;

namespace {

// The pointer adopts or adds a reference depending on its second constructor argument, and the
// tests below rely on that difference when they check exact counts.
template <class T> using Ptr = boost::intrusive_ptr<T>;

// Holds the creator's reference.
Ptr<CEmptySceneNode> empty(const char* name = "", std::int32_t id = -1)
{
    // Passing false adopts the reference that new already gave, so the count stays at 1. With the
    // default of true it would be 2, the node would never be freed, and the count checks below
    // would fail.
    Ptr<CEmptySceneNode> n(new CEmptySceneNode(id), false);
    n->setName(name);
    return n;
}

// Writes what it is asked into a shared log; may remove animators of its node when it runs.
class LogAnimator : public ISceneNodeAnimator
{
public:
    // The log is held by reference, so each test declares the vector before the animators and
    // nodes that may still write to it.
    LogAnimator(std::vector<std::string>& log, const char* name) : Log(log), Name(name) {}

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override
    {
        // The entry is written before the removal below, so an unbind caused by this call comes
        // after it in the log.
        Log.push_back(Name + ".animate(" + std::to_string(timeMs) + ")");
        if (RemoveOnAnimate)
            node->removeAnimator(RemoveOnAnimate);
    }
    void updateTime(std::uint32_t timeMs) override { Log.push_back(Name + ".time(" + std::to_string(timeMs) + ")"); }
    // The clone writes to the same log and marks its name with a prime, which lets a test tell a
    // real copy from a shared animator. RemoveOnAnimate is not carried over.
    ISceneNodeAnimator* createClone() override { return new LogAnimator(Log, (Name + "'").c_str()); }
    void onBind(ISceneNode*) override { Log.push_back(Name + ".bind"); }
    void onUnbind(ISceneNode*) override { Log.push_back(Name + ".unbind"); }

    std::vector<std::string>& Log;
    std::string Name;
    // Not a counted reference: it only tells which animator to take out. Once the target has been
    // released, this must be changed before the animator runs again.
    ISceneNodeAnimator* RemoveOnAnimate = nullptr;
};

// Overrides only these two methods, so whatever else a test reads from it is the behaviour of the
// animator base.
class BareAnimator : public ISceneNodeAnimator
{
public:
    void animateNode(ISceneNode*, std::uint32_t) override {}
    ISceneNodeAnimator* createClone() override { return nullptr; }
};

// Keeps the last clip it was given and knows one name: "walk" is clip 1, and other names give -1.
// The remaining overrides return fixed values so that the class can be instantiated.
class Timeline : public ITimelineController
{
public:
    void setClip(int index) override { Clip = index; }
    int setClip(const char* name) override { return Clip = std::string(name) == "walk" ? 1 : -1; }
    int getClipIndex(const char* name) const override { return std::string(name) == "walk" ? 1 : -1; }
    int getClipCount() const override { return 0; }
    int getClipStart(int) const override { return 0; }
    int getClipEnd(int) const override { return 0; }
    int getClipLength(int) const override { return 0; }
    int getCurrentClipStart() const override { return 0; }
    int getCurrentClipEnd() const override { return 0; }
    int getCurrentClipLength() const override { return 0; }
    int getCurrentClipIndex() const override { return Clip; }
    const char* getClipName(int) const override { return nullptr; }
    void setLoop(bool) override {}
    void setRange(int, int, bool) override {}
    int Clip = 0;
};

// Compares in storage order, with the translation in elements 12 to 14. Only as many elements as
// the list holds are checked, so a full comparison needs all 16.
void expectMatrix(const core::CMatrix4<float>& m, std::initializer_list<float> expected, float tolerance = 1e-5f)
{
    int i = 0;
    for (float e : expected)
    {
        EXPECT_NEAR(m[i], e, tolerance) << "element " << i;
        ++i;
    }
}

} // namespace

TEST(SceneNode, AFreshNodeHasConsistentMatricesAndFlags721)
{
    // A quaternion holds half the angle: 0.7853982 is 45 degrees in radians, which makes a quarter
    // turn about Y.
    const core::quaternion quarterTurnY(0.f, std::sin(0.7853982f), 0.f, std::cos(0.7853982f));
    Ptr<CEmptySceneNode> node(new CEmptySceneNode(7), false);
    // 0x721 has bits 0, 5, 8, 9 and 10 set. A change to any default flag shows up here.
    EXPECT_EQ(node->getFlags(), 0x721u);
    EXPECT_EQ(node->getID(), 7);
    EXPECT_EQ(node->getType(), ESNT_EMPTY);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->getAutomaticCulling(), EAC_OFF);
    EXPECT_EQ(node->getReferenceCount(), 1);

    node->setRotation(quarterTurnY);
    node->setScale(core::vector3d<float>(2, 2, 2));
    node->setPosition(1, 2, 3);
    node->updateAbsolutePosition(false);
    // Each row is a turned axis times the scale of 2: X goes to (0, 0, 2), Y stays (0, 2, 0) and Z
    // goes to (-2, 0, 0). The position in the last row is not scaled.
    expectMatrix(node->getAbsoluteTransformation(), {0, 0, 2, 0, 0, 2, 0, 0, -2, 0, 0, 0, 1, 2, 3, 1});

    // A position alone keeps the rotation part and still clears the identity promise.
    Ptr<CEmptySceneNode> plain = empty();
    plain->setPosition(0, 0, 0);
    // The flag and the contents are separate things: moving to (0, 0, 0) leaves identity values,
    // yet the flag drops because a setter has touched the matrix, while isIdentity still finds an
    // identity.
    EXPECT_FALSE(plain->getRelativeTransformation().getDefinitelyIdentityMatrix());
    EXPECT_TRUE(plain->getRelativeTransformation().isIdentity());
}

TEST(SceneNode, AbsoluteTransformsFollowTheParentChainAndBoxesTheirNode)
{
    Ptr<CEmptySceneNode> a = empty("a"), b = empty("b"), c = empty("c");
    a->addChild(b.get());
    b->addChild(c.get());
    a->setPosition(10, 0, 0);
    a->setScale(core::vector3d<float>(2, 2, 2));
    b->setPosition(0, 5, 0);
    c->setPosition(0, 0, 1);
    a->updateAbsolutePosition(true);
    // Under b, c lies at (0, 5, 1). The top node doubles that to (0, 10, 2) and adds its own
    // position of (10, 0, 0).
    EXPECT_EQ(c->getAbsolutePosition(), core::vector3d<float>(10, 10, 2));
    // The default box from -1 to 1 grows to -2 to 2 under the inherited scale, then moves to the
    // centre (10, 10, 2).
    EXPECT_EQ(c->getTransformedBoundingBox(), core::aabbox3d<float>(8, 8, 0, 12, 12, 4));

    // Moving the top moves the whole chain on the next update.
    a->setPosition(0, 0, 0);
    a->updateAbsolutePosition(true);
    EXPECT_EQ(c->getAbsolutePosition(), core::vector3d<float>(0, 10, 2));

    // Setting an absolute matrix gives the node the relative placement under its parent.
    core::CMatrix4<float> wanted;
    wanted.setTranslation(core::vector3d<float>(4, 4, 4));
    c->setAbsoluteTransformation(wanted);
    // The parent b sits at (0, 10, 0) with an inherited scale of 2, so the offset (4, -6, 4) is
    // halved to (2, -3, 2). The wanted scale of 1 becomes 0.5 for the same reason.
    EXPECT_EQ(c->getPosition(), core::vector3d<float>(2, -3, 2));
    EXPECT_TRUE(c->getScale().equals(core::vector3d<float>(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(c->getRotation().equals(core::quaternion()));
}

TEST(SceneNode, ChildrenMoveBetweenParentsWithTheirReferences)
{
    Ptr<CEmptySceneNode> first = empty("first"), second = empty("second"), child = empty("child");
    first->addChild(child.get());
    // One reference belongs to the test and one to the parent.
    EXPECT_EQ(child->getReferenceCount(), 2);
    EXPECT_EQ(child->getParent(), first.get());
    EXPECT_EQ(first->getChildren().size(), 1u);

    second->addChild(child.get());
    EXPECT_EQ(first->getChildren().size(), 0u);
    EXPECT_EQ(second->getChildren().size(), 1u);
    EXPECT_EQ(child->getParent(), second.get());
    EXPECT_EQ(child->getReferenceCount(), 2) << "the old parent's reference went";

    // Itself, null and another parent's child change nothing.
    second->addChild(second.get());
    second->addChild(nullptr);
    // The child now belongs to the second node, so the first one reports failure and leaves the
    // child's parent and reference alone.
    EXPECT_FALSE(first->removeChild(child.get()));
    EXPECT_EQ(second->getChildren().size(), 1u);

    // Detaching releases the parent's reference. The child lives on only because the test still
    // holds its own.
    child->remove();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getReferenceCount(), 1);
    EXPECT_TRUE(second->getChildren().empty());

    second->addChild(child.get());
    // The temporary pointer goes at the end of this statement, which leaves the parent as the only
    // owner of this node. The next call therefore has to release one child that others hold and
    // one that nobody else does.
    second->addChild(empty("other").get());
    second->removeAll();
    EXPECT_TRUE(second->getChildren().empty());
    EXPECT_EQ(child->getReferenceCount(), 1);
}

TEST(SceneNode, SearchesArePreOrderAndNamesCaseInsensitive)
{
    Ptr<CEmptySceneNode> root = empty("Root", 1);
    Ptr<CDummyTransformationSceneNode> dummy(new CDummyTransformationSceneNode(2), false);
    dummy->setName("Door");
    Ptr<CEmptySceneNode> leaf = empty("door", 3);
    root->addChild(dummy.get());
    dummy->addChild(leaf.get());
    root->addChild(empty("Window", 4).get());

    EXPECT_EQ(root->getSceneNodeFromName("DOOR"), dummy.get()) << "the node before its child";
    // A search begins at the node itself and goes down only. If it climbed, the dummy above, whose
    // name also matches, could be returned instead.
    EXPECT_EQ(leaf->getSceneNodeFromName("DOOR"), leaf.get());
    EXPECT_EQ(root->getSceneNodeFromName("nothing"), nullptr);
    EXPECT_EQ(root->getSceneNodeFromType(ESNT_DUMMY_TRANSFORMATION), dummy.get());
    EXPECT_EQ(leaf->getSceneNodeFromType(ESNT_ANY), leaf.get());

    std::vector<ISceneNode*> all;
    root->getSceneNodesFromType(ESNT_ANY, all);
    std::vector<std::int32_t> ids;
    for (ISceneNode* n : all)
        ids.push_back(n->getID());
    // Depth first gives the door under the dummy before the window. Visiting level by level would
    // give 1, 2, 4, 3.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4}));
    std::vector<ISceneNode*> empties;
    root->getSceneNodesFromType(ESNT_EMPTY, empties);
    // The root, the leaf and the window match; the dummy has its own type and is passed over, but
    // its child is still reached.
    EXPECT_EQ(empties.size(), 3u);
}

TEST(SceneNode, AnimatorsRunInOrderAndMayBeRemovedWhileTheListIsWalked)
{
    std::vector<std::string> log;
    Ptr<CEmptySceneNode> node = empty(), child = empty();
    node->addChild(child.get());
    Ptr<LogAnimator> a(new LogAnimator(log, "a"), false);
    Ptr<LogAnimator> b(new LogAnimator(log, "b"), false);
    node->addAnimator(a.get());
    node->addAnimator(a.get());
    // Null is ignored: it adds neither an entry to the list nor a bind to the log.
    node->addAnimator(nullptr);
    EXPECT_EQ(node->getAnimators().size(), 2u) << "no test for duplicates";
    node->removeAnimator(a.get());
    EXPECT_EQ(node->getAnimators().size(), 1u) << "only the first entry goes";
    EXPECT_EQ(log, (std::vector<std::string>{"a.bind", "a.bind", "a.unbind"}));
    log.clear();

    // a removes b before b's turn: b does not run and is released at once.
    child->addAnimator(a.get());
    child->addAnimator(b.get());
    a->RemoveOnAnimate = b.get();
    // The child's list now holds the last reference to b, so removing it during the walk destroys
    // it. A walk that still touched b afterwards would use freed memory.
    b.reset();
    log.clear();
    node->onAnimate(40);
    // The first call is for the parent, where b is not in the list and the removal does nothing.
    // The second is for the child, where b is unbound before its turn.
    EXPECT_EQ(log, (std::vector<std::string>{"a.animate(40)", "a.animate(40)", "b.unbind"}));
    EXPECT_EQ(child->getAnimators().size(), 1u);

    // An animator that removes itself survives its own call.
    log.clear();
    a->RemoveOnAnimate = a.get();
    // This empties the parent's list only. The child keeps its entry for a, which the later checks
    // depend on.
    node->removeAnimators();
    // Without this, a would take itself off the child at the next animation and the visibility
    // checks below would find nothing to run.
    a->RemoveOnAnimate = nullptr;
    Ptr<LogAnimator> self(new LogAnimator(log, "self"), false);
    self->RemoveOnAnimate = self.get();
    node->addAnimator(self.get());
    // Only the node's list owns the animator now, so the walk must hold a reference of its own
    // while the animator removes itself.
    self.reset();
    log.clear();
    node->onAnimate(50);
    // Only the first entry is compared, since the unbind and the child's animator write to the log
    // after it.
    EXPECT_EQ(log.front(), "self.animate(50)");
    EXPECT_TRUE(node->getAnimators().empty());

    // Invisible with "not while invisible" set: nothing runs, children included.
    log.clear();
    node->setVisible(false);
    node->onAnimate(60);
    EXPECT_TRUE(log.empty());
    // The fresh node had this flag set, which is why the call above did nothing. With it cleared,
    // an invisible node passes the animation on to its child.
    node->setFlags(ISceneNode::EF_NO_ANIMATION_WHILE_INVISIBLE, false);
    node->onAnimate(60);
    EXPECT_EQ(log, (std::vector<std::string>{"a.animate(60)"}));
    // Time updates need visibility.
    log.clear();
    // The node is still invisible and the flag is already cleared, so this shows that the flag has
    // no say over time updates.
    node->onUpdateTime(70);
    EXPECT_TRUE(log.empty());
    node->setVisible(true);
    node->onUpdateTime(70);
    EXPECT_EQ(log, (std::vector<std::string>{"a.time(70)"}));
}

TEST(SceneNode, ClonesCopyTheTreeTheAnimatorsAndTheDummyMatrix)
{
    std::vector<std::string> log;
    Ptr<CDummyTransformationSceneNode> dummy(new CDummyTransformationSceneNode(5), false);
    core::CMatrix4<float> m;
    m.setRotationDegrees(core::vector3d<float>(0, 90, 0));
    // These are the nine elements of the rotation part. Doubling them all gives an even scale of 2
    // and leaves the fourth column and the translation row as they were.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        m[i] *= 2.f;
    m.setTranslation(core::vector3d<float>(1, 2, 3));
    dummy->setRelativeTransformationMatrix(m);
    EXPECT_TRUE(dummy->getScale().equals(core::vector3d<float>(2, 2, 2), 1e-5f));
    // The sine is negative because a positive Y quaternion turns X towards positive Z here, as the
    // first test shows, while this matrix turns it the other way.
    EXPECT_TRUE(dummy->getRotation().equals(core::quaternion(0, -std::sin(0.7853982f), 0, std::cos(0.7853982f)), 1e-5f));
    EXPECT_EQ(dummy->getPosition(), core::vector3d<float>(1, 2, 3));
    // The dummy hands back the very matrix it was given, compared without a tolerance, although
    // position, rotation and scale can also be read from it.
    EXPECT_EQ(dummy->getRelativeTransformationMatrix(), m);
    dummy->updateAbsolutePosition(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(dummy->getAbsoluteTransformation()[i], m[i], 1e-5f) << i;
    // The base's setter takes the same rotation out of the scaled matrix: from the basis vectors
    // as they are, a scale of 2 would turn the quarter turn into one of about 106 degrees.
    Ptr<CEmptySceneNode> plain = empty();
    plain->setRelativeTransformation(m);
    EXPECT_TRUE(plain->getRotation().equals(core::quaternion(0, -std::sin(0.7853982f), 0, std::cos(0.7853982f)), 1e-5f));
    EXPECT_TRUE(plain->getScale().equals(core::vector3d<float>(2, 2, 2), 1e-5f));

    dummy->addChild(empty("kid").get());
    Ptr<LogAnimator> animator(new LogAnimator(log, "a"), false);
    dummy->addAnimator(animator.get());

    // The clone comes with a reference for the caller, so it is adopted without adding another.
    Ptr<ISceneNode> copy(dummy->clone(), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getType(), ESNT_DUMMY_TRANSFORMATION);
    EXPECT_EQ(copy->getID(), 5);
    EXPECT_EQ(static_cast<CDummyTransformationSceneNode*>(copy.get())->getRelativeTransformationMatrix(), m);
    // No update is run on the copy first: its absolute matrix must already match the original's.
    EXPECT_EQ(copy->getAbsoluteTransformation(), dummy->getAbsoluteTransformation());
    // An assertion rather than an expectation, because the next line reads the first child and
    // must not run on an empty list.
    ASSERT_EQ(copy->getChildren().size(), 1u);
    EXPECT_STREQ(copy->getChildren().front().getName(), "kid");
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    // The prime proves that the animator was duplicated through createClone and not shared between
    // the two nodes.
    EXPECT_EQ(static_cast<LogAnimator*>(copy->getAnimators()[0])->Name, "a'");
}

TEST(SceneNode, AttributesRoundTripWithEulerRotationsAndEveryCullingMode)
{
    Ptr<CEmptySceneNode> node = empty("Crate", 12);
    node->setPosition(1, 2, 3);
    node->setIsDebugObject(true);
    node->setCameraOffset(4.5f);
    node->setRenderingLayer(3);

    for (E_CULLING_TYPE culling : {EAC_OFF, EAC_BOX, EAC_FRUSTUM_BOX, EAC_FRUSTUM_SPHERE, EAC_FRUSTUM_BOX_3})
    {
        node->setAutomaticCulling(culling);
        // A new set for each mode keeps values from the previous pass from hiding one that was not
        // written.
        Ptr<io::CAttributes> set(new io::CAttributes(), false);
        io::SAttributeReadWriteOptions editor;
        // The same options go to both writing and reading, since the camera offset and the
        // rendering layer take part only under this flag.
        editor.Flags = io::EARWF_FOR_EDITOR;
        node->serializeAttributes(set.get(), &editor);
        Ptr<CEmptySceneNode> copy = empty();
        copy->deserializeAttributes(set.get(), &editor);
        EXPECT_EQ(copy->getAutomaticCulling(), culling);
        EXPECT_STREQ(copy->getName(), "Crate");
        EXPECT_EQ(copy->getID(), 12);
        EXPECT_EQ(copy->getPosition(), core::vector3d<float>(1, 2, 3));
        EXPECT_TRUE(copy->isDebugObject());
        EXPECT_EQ(copy->getCameraOffset(), 4.5f);
        EXPECT_EQ(copy->getRenderingLayer(), 3);
    }

    // Without the editor flag the two editing attributes are neither written nor read.
    Ptr<io::CAttributes> plain(new io::CAttributes(), false);
    node->serializeAttributes(plain.get());
    EXPECT_FALSE(plain->existsAttribute("Camera Offset"));
    EXPECT_FALSE(plain->existsAttribute("Rendering Layer"));

    // A rotation stored as a vector is Euler angles in degrees.
    Ptr<io::CAttributes> euler(new io::CAttributes(), false);
    euler->addVector3d("Rotation", core::vector3d<float>(90, 0, 0));
    euler->addEnum("AutomaticCulling", "nonsense", AutomaticCullingNames);
    Ptr<CEmptySceneNode> turned = empty();
    turned->deserializeAttributes(euler.get());
    // Ninety degrees about X becomes the sine and cosine of the half angle, 45 degrees.
    EXPECT_TRUE(turned->getRotation().equals(core::quaternion(std::sin(0.7853982f), 0, 0, std::cos(0.7853982f)), 1e-6f));
    // A name that is not in the list gives -1, which is stored as it is and does not fall back to
    // a valid mode.
    EXPECT_EQ(turned->getAutomaticCulling(), static_cast<E_CULLING_TYPE>(-1));
}

TEST(SceneNodeAnimator, BaseDefaultsAndTheTimelineController)
{
    Ptr<BareAnimator> animator(new BareAnimator(), false);
    EXPECT_EQ(animator->getType(), ESNAT_UNKNOWN);
    EXPECT_EQ(animator->getLength(), 0.f);
    EXPECT_FALSE(animator->isEventReceiverEnabled());
    SEvent event{};
    EXPECT_FALSE(animator->onEvent(event));
    // Without a controller there is no clip to select.
    animator->setAnimationClip(2);
    animator->setAnimationClip("walk");
    EXPECT_EQ(animator->getAnimationClipIndex("walk"), -1);

    // A raw pointer, because the test counts by hand: creation gives 1, the animator's grab makes
    // 2, and the drop leaves the animator as sole owner.
    Timeline* timeline = new Timeline();
    animator->setTimelineCtrl(timeline);
    timeline->drop();
    // Setting the held controller again keeps it alive.
    animator->setTimelineCtrl(timeline);
    EXPECT_EQ(timeline->getReferenceCount(), 1);
    animator->setAnimationClip(3);
    EXPECT_EQ(timeline->Clip, 3);
    animator->setAnimationClip("walk");
    EXPECT_EQ(timeline->Clip, 1);
    EXPECT_EQ(animator->getAnimationClipIndex("walk"), 1);

    // This extra reference keeps the controller alive after the animator lets go, so that its
    // count can still be read. The final drop frees it.
    timeline->grab();
    animator->setTimelineCtrl(nullptr);
    EXPECT_EQ(animator->getTimelineCtrl(), nullptr);
    EXPECT_EQ(timeline->getReferenceCount(), 1);
    timeline->drop();
}

TEST(SceneNode, LogTreePrintsEachLevelOneColumnFurtherUpToTheLimit)
{
    Ptr<CEmptySceneNode> root = empty("root");
    Ptr<CEmptySceneNode> child = empty("child");
    root->addChild(child.get());
    child->addChild(empty("grandchild").get());

    testing::internal::CaptureStdout();
    // The starting level has already reached the maximum, so not even the root is printed.
    root->logTree(3, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    // A maximum of 0 means no limit, not zero levels.
    root->logTree(0, 0);
    const std::string all = testing::internal::GetCapturedStdout();
    EXPECT_NE(all.find("uid= name=root scope="), std::string::npos);
    // The line break in the search text pins the indentation: one space for the child at level 1,
    // two for the grandchild at level 2.
    EXPECT_NE(all.find("\n uid= name=child scope="), std::string::npos);
    EXPECT_NE(all.find("\n  uid= name=grandchild scope="), std::string::npos);

    // A maximum of 2 stops before the grandchild; names with a format sign print as they are.
    child->setName("100%s");
    testing::internal::CaptureStdout();
    // Levels 0 and 1 are below the maximum and print; the grandchild at level 2 does not.
    root->logTree(0, 2);
    const std::string limited = testing::internal::GetCapturedStdout();
    EXPECT_NE(limited.find("name=100%s"), std::string::npos);
    EXPECT_EQ(limited.find("grandchild"), std::string::npos);
}
