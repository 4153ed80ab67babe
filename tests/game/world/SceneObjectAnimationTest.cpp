// Playing animations on a scene object: time, looping, frames, cross-fades, mixed playback,
// root motion, track filters and snapshots.

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/scene/ISceneNode.h"
#include "game/world/AnimatorTree.h"
#include "game/world/CustomSceneNodeAnimator.h"
#include "tests/game/world/WorldFixture.h"

using namespace tarn::test;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

// Reads the heading from the quaternion's forward direction. For a pure turn by a about Y, where Y
// is sin(a/2) and W is cos(a/2), the arguments reduce to sin a and cos a, so atan2 gives a back,
// between −π and π.
float yawOf(const korin::core::quaternion& q)
{
    return std::atan2(2.0f * (q.X * q.Z + q.Y * q.W), 1.0f - 2.0f * (q.Y * q.Y + q.Z * q.Z));
}

} // namespace

// A started device with one animated figure, and two of its nodes whose positions show what was
// evaluated. Walk carries Hips along Z at 0.1 per millisecond, so a Z of 50 means that walk was
// evaluated at 500 ms with full weight.
class SceneObjectAnimation : public WorldFixture
{
protected:
    // The base fixture comes first, then the device, then the figure. A failed ASSERT leaves SetUp
    // early and the test body is not run, so the tests use these pointers without checking them
    // again.
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
        Figure = animatedFigure();
        ASSERT_NE(Figure->GetRootNode(), nullptr);
        Hips = Figure->FindNodeByPrefix("Hips");
        Spine = Figure->FindNodeByPrefix("Hips_Spine");
        ASSERT_NE(Hips, nullptr);
        // Has to come before the getParent() call below, which goes through Spine.
        ASSERT_NE(Spine, nullptr);
        // FindNodeByPrefix answers the last match: "Hips_Spine" follows "Hips".
        Hips = Spine->getParent();
        // Long steps would play stepped keys.
        Figure->ForceInterpolation(true);
    }

    // Thirty 33 ms frames and one of 9 ms (999 ms, short of the loop), summing what the owner
    // is told to move and turn.
    void playOneSecond(vector3d<float>& moved, float& turned)
    {
        for (int i = 0; i < 31; ++i)
        {
            Figure->Update(i < 30 ? 33 : 9);
            // Each delta covers one Update, so it is read inside the loop. The sums are added to
            // and not cleared: the caller passes in totals that start at zero.
            moved += Figure->GetMotionDelta();
            turned += Figure->GetMotionYawDelta();
        }
    }

    SceneObject* Figure = nullptr;
    ISceneNode* Hips = nullptr;
    ISceneNode* Spine = nullptr;
};

// Without looping the time is held at the length minus one: 1500 becomes 999, and Hips stands at
// 99.9. Reaching the end is told by IsAnimFinished, while Update still answers false because no
// loop was entered.
TEST_F(SceneObjectAnimation, ANonLoopingAnimationStopsAtItsLastMillisecond)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    EXPECT_EQ(Figure->GetAnimLength(), 1000);
    Figure->SetAnimLoopEnabled(false);
    EXPECT_FALSE(Figure->IsAnimFinished());
    EXPECT_FALSE(Figure->Update(1500));
    EXPECT_EQ(Figure->GetTime(), 999);
    EXPECT_TRUE(Figure->IsAnimFinished());
    EXPECT_NEAR(Hips->getPosition().Z, 99.9f, 0.01f);
}

// A step of 500 ms is longer than an animation frame, so the key at the start is held and Z stays
// 0. The next step of 20 ms is shorter and interpolates again: 520 ms gives 52. This is why the
// fixture forces interpolation on.
TEST_F(SceneObjectAnimation, KeysAreSteppedWhenAFrameTakesLongerThanAnAnimationFrame)
{
    Figure->ForceInterpolation(false);
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->Update(500);
    EXPECT_EQ(Hips->getPosition().Z, 0.0f);
    Figure->Update(20);
    EXPECT_NEAR(Hips->getPosition().Z, 52.0f, 0.01f);
}

// While looping, the time keeps growing past the length. Turning looping off reduces 2500 to 500
// for the length of 1000, so the figure continues from the same place in the walk instead of
// jumping to its end.
TEST_F(SceneObjectAnimation, LoopingOffWrapsTheTimeIntoTheCurrentLoop)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->Update(2500);
    Figure->SetAnimLoopEnabled(false);
    EXPECT_EQ(Figure->GetTime(), 500);
    EXPECT_FALSE(Figure->IsLooping());
}

TEST_F(SceneObjectAnimation, ALoopIsReportedWhenTheTimeEntersTheNextLength)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    struct Step
    {
        int dt;
        bool looped;
    };
    // The running times are 400, 999, 1000, 1999, 2001 and 4001. A loop is reported when the
    // quotient by 1000 changes: 999 is still in the first length and 1000 is in the second. The
    // last step crosses two lengths and still gives a single true.
    const Step steps[] = {{400, false}, {599, false}, {1, true}, {999, false}, {2, true}, {2000, true}};
    for (const Step& s : steps)
        EXPECT_EQ(Figure->Update(s.dt), s.looped) << "at " << Figure->GetTime();
    // The resource's own animation of a file without animations has no length: never a loop.
    Figure->SwitchAnim(0, 0, SceneObject::k_timeRestart);
    // A length of zero leaves nothing to divide the time by, so neither a loop nor a frame can be
    // derived, and the frame is −1.
    EXPECT_EQ(Figure->GetAnimLength(), 0);
    EXPECT_FALSE(Figure->Update(5000));
    EXPECT_EQ(Figure->GetAnimFrame(), -1);
}

// The time wraps at the length plus one here, unlike the loop report, which counts whole lengths.
// So 1000 still answers the last frame, 1000 · 30 / 1000 = 30, and 1001 is the first that goes
// back to 0; 500 gives 15.
TEST_F(SceneObjectAnimation, FramesCountThirtyPerSecondOverTheLengthPlusOne)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->SetTime(1000);
    EXPECT_EQ(Figure->GetAnimFrame(), 30);
    Figure->SetTime(1001);
    EXPECT_EQ(Figure->GetAnimFrame(), 0);
    Figure->SetTime(500);
    EXPECT_EQ(Figure->GetAnimFrame(), 15);
}

TEST_F(SceneObjectAnimation, ACrossFadeBlendsTheCapturedPoseIntoTheNewAnimation)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->Update(500);
    EXPECT_NEAR(Hips->getPosition().Z, 50.0f, 0.01f);
    // The pose to fade from is the one the nodes hold at this moment, which is why the walk is
    // first brought to 500 ms. The transition tree is selected by the switch itself, before the
    // next Update.
    Figure->SwitchAnim(Idle, 200, SceneObject::k_timeRestart);
    EXPECT_EQ(Figure->GetBlendTotal(), 200);
    EXPECT_EQ(Figure->GetSelector().GetCurrentTreeIndex(), AnimatorTreeSelector::k_treeTransition);
    Figure->Update(100);
    const std::vector<float>& weights = Figure->GetSelector().GetTransitionBlender()->getWeights();
    // 100 of the 200 ms have passed, so both inputs weigh one half. Being equal, the two values do
    // not tell which slot holds the captured pose.
    EXPECT_FLOAT_EQ(weights[0], 0.5f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
    // Captured: Hips at z 50, the spine at y 0.1; idle: both at the origin.
    EXPECT_NEAR(Hips->getPosition().Z, 25.0f, 0.01f);
    EXPECT_NEAR(Spine->getPosition().Y, 0.05f, 0.001f);
    // The fade ends: the plain tree plays idle alone.
    Figure->Update(100);
    EXPECT_EQ(Figure->GetBlendTotal(), 0);
    EXPECT_EQ(Figure->GetSelector().GetCurrentTreeIndex(), AnimatorTreeSelector::k_treeSet);
    EXPECT_EQ(Figure->GetSelector().GetFirstSet()->getCurrentAnimation(),
              Figure->GetAnimationSet()->GetAnim(Idle)->firstEngineAnim);
    EXPECT_NEAR(Hips->getPosition().Z, 0.0f, 0.01f);
}

// A blend is granted if the figure is visible, in the camera's view and within the set distance.
// Otherwise the requested 200 ms are dropped and the new animation starts without a transition
// tree. The eye is about 10 from the figure in the near case and about 30 in the far one, against
// a limit of 20.
TEST_F(SceneObjectAnimation, ABlendedSwitchOutOfSightOrReachSwitchesAtOnce)
{
    korin::scene::ICameraSceneNode* eye = camera(vector3d<float>(0, 1, 10), vector3d<float>(0, 1, 0));
    Figure->SetTransitionBlendingMaxDistance(20);
    struct Case
    {
        const char* what;
        vector3d<float> eye, target;
        bool visible;
        int blend;
    };
    const Case cases[] = {
        {"in front, near", {0, 1, 10}, {0, 1, 0}, true, 200},
        {"behind the camera", {0, 1, 10}, {0, 1, 20}, true, 0},
        {"invisible", {0, 1, 10}, {0, 1, 0}, false, 0},
        {"beyond the blend distance", {0, 1, 30}, {0, 1, 0}, true, 0},
    };
    for (const Case& c : cases)
    {
        eye->setPosition(c.eye);
        eye->setTarget(c.target);
        // Nothing in this loop draws the scene, so the moved camera's absolute position is
        // refreshed by hand before the switch looks at it.
        eye->updateAbsolutePosition(false);
        Figure->GetRootNode()->setVisible(c.visible);
        // A switch with no blend time clears the fade that the previous case may have left, so the
        // cases do not depend on their order.
        Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
        Figure->Update(1);
        Figure->SwitchAnim(Idle, 200, SceneObject::k_timeRestart);
        EXPECT_EQ(Figure->GetBlendTotal(), c.blend) << c.what;
        EXPECT_EQ(Figure->GetSelector().HasTransition(), c.blend > 0) << c.what;
    }
}

TEST_F(SceneObjectAnimation, EndingAFadeCarriesTheMixedWeightsIntoThePlainMixedTree)
{
    const int mixed = Figure->FindMixedAnim(Walk, Turn);
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->Update(10);
    Figure->SwitchAnim(mixed, 200, SceneObject::k_timeRestart);
    EXPECT_EQ(Figure->GetSelector().GetCurrentTreeIndex(), AnimatorTreeSelector::k_treeMixedTransition);
    EXPECT_TRUE(Figure->IsInMixedAnim());
    EXPECT_EQ(Figure->GetCurrentMasterAnim(), Walk);
    // Set while the fade is still running. The 250 ms below outlast the 200 ms fade, and the
    // weights have to survive the change from the mixed transition tree to the plain mixed one.
    Figure->SetMixedAnimWeight(0, 0.3f, 0.7f);
    Figure->Update(250);
    AnimatorTreeSelector& selector = Figure->GetSelector();
    EXPECT_EQ(selector.GetCurrentTreeIndex(), AnimatorTreeSelector::k_treeMixed);
    const std::vector<float>& weights = selector.GetMixedBlender()->getWeights();
    EXPECT_FLOAT_EQ(weights[0], 0.3f);
    EXPECT_FLOAT_EQ(weights[1], 0.7f);
    const SceneAnimationSet::Anim* record = Figure->GetAnimationSet()->GetAnim(mixed);
    // The change of tree must also hand over both animations: the first set plays the first half
    // of the mixed record and the second set the other half.
    EXPECT_EQ(selector.GetFirstSet()->getCurrentAnimation(), record->firstEngineAnim);
    EXPECT_EQ(selector.GetSecondSet()->getCurrentAnimation(), record->secondEngineAnim);
}

TEST_F(SceneObjectAnimation, SelectingTheSameTreeTwiceTouchesNothing)
{
    AnimatorTreeSelector& selector = Figure->GetSelector();
    selector.SelectTree(true, false, false);
    CustomSceneNodeAnimatorBlender* blender = selector.GetMixedBlender();
    // The weight and the second set's animation serve as marks: a tree that was set up anew by the
    // second SelectTree would lose them. That call differs in its last argument but leads to the
    // same tree.
    blender->getWeights()[0] = 0.25f;
    selector.GetSecondSet()->setCurrentAnimation(1);
    selector.SelectTree(true, false, true);
    EXPECT_EQ(selector.GetMixedBlender(), blender);
    EXPECT_FLOAT_EQ(blender->getWeights()[0], 0.25f);
    EXPECT_EQ(selector.GetSecondSet()->getCurrentAnimation(), 1);
}

// With both flags false CreateTrees leaves out the tree asked for here. Selecting it is allowed
// and ends with no current animator, and the getters answer null, so code that asks for a set or a
// blender must be ready for that.
TEST_F(SceneObjectAnimation, ATreeThatWasNotBuiltLeavesTheObjectPlayingNothing)
{
    AnimatorTreeSelector selector;
    selector.CreateTrees(Figure, false, false);
    selector.SelectTree(true, true, false);
    EXPECT_EQ(selector.GetCurrentAnimator(), nullptr);
    EXPECT_EQ(selector.GetFirstSet(), nullptr);
    EXPECT_EQ(selector.GetTransitionBlender(), nullptr);
}

// 42 is past the end of the set and is stored as −1, not as given. The animator of the walk is let
// go as well, so Animate has nothing to evaluate and says so with false.
TEST_F(SceneObjectAnimation, AnIndexOutsideTheSetSwitchesToNoAnimation)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->SwitchAnim(42, 0, SceneObject::k_timeRestart);
    EXPECT_EQ(Figure->GetCurrentAnim(), -1);
    EXPECT_EQ(Figure->GetCurrentAnimator(), nullptr);
    EXPECT_FALSE(Figure->Animate());
}

TEST_F(SceneObjectAnimation, TheOwnAnimatorAndTheSelectorChangeOnlyTheAnimationAndTheTime)
{
    Figure->InitMotion("Hips", false, 0.0f);
    Figure->SwitchAnim(Walk, 200, SceneObject::k_timeRestart);
    Figure->Update(50);
    ASSERT_EQ(Figure->GetBlendTotal(), 200);
    // The flag has to be clear before the loop, or the checks inside could not show that switching
    // to 0 or 1 leaves it alone.
    ASSERT_FALSE(Figure->IsMotionResetPending());
    // 0 (the own animator) and 1 ("&"): the fade, the first animation and the motion stay.
    for (const int index : {0, 1})
    {
        // Asks for a fade of 100 ms, yet the total stays at the 200 of the walk; the time does go
        // back to 0.
        Figure->SwitchAnim(index, 100, SceneObject::k_timeRestart);
        EXPECT_EQ(Figure->GetCurrentAnim(), index);
        EXPECT_EQ(Figure->GetTime(), 0) << index;
        EXPECT_EQ(Figure->GetBlendTotal(), 200) << index;
        EXPECT_EQ(Figure->GetFirstAnim(), Walk) << index;
        EXPECT_FALSE(Figure->IsMotionResetPending()) << index;
    }
    // −1, no animation, goes through every other step: the blend and the motion reset.
    Figure->SwitchAnim(-1, 0, SceneObject::k_timeRestart);
    EXPECT_EQ(Figure->GetCurrentAnim(), -1);
    EXPECT_EQ(Figure->GetBlendTotal(), 0);
    EXPECT_TRUE(Figure->IsMotionResetPending());
}

TEST_F(SceneObjectAnimation, BackgroundIndexZeroPlaysTheBackgroundSelectorsAnimation)
{
    Figure->InitBackgroundAnimators(false, false);
    Figure->SwitchBackgroundAnim(Walk, 0);
    Figure->SwitchBackgroundAnim(0, 0);
    // 400 ms into the walk is frame 400 · 30 / 1000 = 12, and Hips at 40 when Animate applies it.
    EXPECT_FALSE(Figure->UpdateBackgroundAnim(400));
    // The selector still holds walk: the background plays it, whatever the own animator is.
    EXPECT_EQ(Figure->GetCurrentBackgroundAnimFrame(), 12);
    EXPECT_TRUE(Figure->Animate());
    EXPECT_NEAR(Hips->getPosition().Z, 40.0f, 0.01f);
}

TEST_F(SceneObjectAnimation, TheBackgroundLayerPlaysUnderTheMainOne)
{
    Figure->InitBackgroundAnimators(false, false);
    ASSERT_NE(Figure->GetBackgroundSelector(), nullptr);
    Figure->SwitchBackgroundAnim(Walk, 0);
    EXPECT_FALSE(Figure->UpdateBackgroundAnim(400));
    EXPECT_EQ(Figure->GetCurrentBackgroundMasterAnim(), Walk);
    EXPECT_EQ(Figure->GetCurrentBackgroundAnimFrame(), 12);
    // Only the background plays: the main layer has no animation.
    EXPECT_TRUE(Figure->Animate());
    EXPECT_NEAR(Hips->getPosition().Z, 40.0f, 0.01f);
    // The main layer continues from the background's time and is applied over it.
    Figure->SwitchAnim(Turn, 0, SceneObject::k_timeFromBackground);
    // The start time is taken over from the background's 400 ms, not reset to 0.
    EXPECT_EQ(Figure->GetTime(), 400);
    Figure->Animate();
    // Turn keeps Hips at the origin, so its position replaces the 40 that the background walk
    // writes.
    EXPECT_NEAR(Hips->getPosition().Z, 0.0f, 0.01f);
    // 400 + 600 reaches exactly 1000, the walk's length, which already counts as a loop.
    EXPECT_TRUE(Figure->UpdateBackgroundAnim(600));
    // A layer left running for weeks stops at the largest time instead of wrapping.
    Figure->UpdateBackgroundAnim(INT_MAX);
    // The time already stands at the limit, so a further step must leave it there; a plain signed
    // addition would overflow.
    Figure->UpdateBackgroundAnim(600);
    EXPECT_EQ(Figure->GetBackgroundTime(), INT_MAX);
}

TEST_F(SceneObjectAnimation, WalkingMovesTheOwnerAndNotTheMotionNode)
{
    Figure->InitMotion("Hips", true, 0.0f);
    ASSERT_EQ(Figure->GetMotionNode(), Hips);
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    vector3d<float> moved;
    float turned = 0;
    playOneSecond(moved, turned);
    EXPECT_NEAR(moved.X, 0.0f, 1e-3f);
    EXPECT_NEAR(moved.Y, 0.0f, 1e-3f);
    // The 999 ms played give 99.9. The tolerance covers the missing last millisecond.
    EXPECT_NEAR(moved.Z, 100.0f, 1.0f);
    EXPECT_NEAR(turned, 0.0f, 1e-5f);
    EXPECT_EQ(Hips->getPosition(), vector3d<float>(0, 0, 0));
    // Across the loop the delta stays the previous one.
    const vector3d<float> before = Figure->GetMotionDelta();
    // The time goes from 999 to 1032, where Hips falls from 99.9 back to about 3.2. A plain
    // difference would throw the owner back by nearly 97, so the delta of the last 9 ms step,
    // about 0.9, is kept.
    EXPECT_TRUE(Figure->Update(33));
    EXPECT_EQ(Figure->GetMotionDelta(), before);
}

// Turn makes a quarter turn in its one second. The yaw is summed for the owner and kept as the
// motion node's rotation, while the node itself stays at yaw 0; otherwise the figure would turn
// twice. The checks take absolute values and so leave the direction open.
TEST_F(SceneObjectAnimation, TurningReportsTheYawAndTakesItOutOfTheMotionNode)
{
    Figure->InitMotion("Hips", true, 0.0f);
    Figure->SwitchAnim(Turn, 0, SceneObject::k_timeRestart);
    vector3d<float> moved;
    float turned = 0;
    playOneSecond(moved, turned);
    EXPECT_NEAR(std::abs(turned), 3.14159265f / 2, 0.01f);
    EXPECT_NEAR(moved.getLength(), 0.0f, 1e-3f);
    EXPECT_NEAR(std::abs(Figure->GetMotionNodeRotation()), 3.14159265f / 2, 0.01f);
    EXPECT_NEAR(yawOf(Hips->getRotation()), 0.0f, 1e-4f);
    EXPECT_EQ(Hips->getPosition(), vector3d<float>(0, 0, 0));
}

TEST_F(SceneObjectAnimation, TheFilterOnANodeKeepsItsTracksAndNotThoseOfSimilarNames)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    CustomSceneNodeAnimatorSet* set = Figure->GetSelector().GetFirstSet();
    ASSERT_NE(set, nullptr);
    const char* names[] = {"Hips"};
    const int count = set->CompileFilter(names, 1, set);
    // Hips has a position and a rotation track. Names are matched whole, so "Hips" does not pull
    // in the track of "Hips_Spine", which brings the count to 3 when it is named too.
    EXPECT_EQ(count, 2);
    for (int track : set->GetFilterTracks())
        EXPECT_STREQ(set->getBindURI(track), "Hips-node");
    const char* both[] = {"Hips", "Hips_Spine"};
    EXPECT_EQ(set->CompileFilter(both, 2, set), 3);
}

// A name that matches no node compiles to an empty list, and an enabled empty list means no
// tracks, not all of them.
TEST_F(SceneObjectAnimation, AnEnabledFilterWithAnEmptyListAnimatesNothing)
{
    const char* names[] = {"nobody"};
    Figure->CompileFilter(names, 1);
    Figure->SetMotionFilterEnabled(true);
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->Update(500);
    EXPECT_EQ(Hips->getPosition(), vector3d<float>(0, 0, 0));
    EXPECT_EQ(Spine->getPosition(), vector3d<float>(0, 0, 0));
    EXPECT_TRUE(Figure->WasAnimatedFiltered());
    Figure->SetMotionFilterEnabled(false);
    // A step of 0 evaluates the pose again at the same 500 ms, now unfiltered. The time had
    // advanced under the filter, so Hips goes straight to 50.
    Figure->Update(0);
    EXPECT_NEAR(Hips->getPosition().Z, 50.0f, 0.01f);
}

// The reset evaluates the walk at 300 ms through a temporary filter on the motion node, hence Z
// 30. The marker on the spine would be overwritten if its track were evaluated too, and the filter
// is off again afterwards.
TEST_F(SceneObjectAnimation, AMotionResetEvaluatesOnlyTheMotionNode)
{
    Figure->InitMotion("Hips", false, 0.0f);
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->SetTime(300);
    const vector3d<float> marker(9, 9, 9);
    Spine->setPosition(marker);
    Figure->ResetMotion();
    EXPECT_EQ(Spine->getPosition(), marker);
    EXPECT_NEAR(Figure->GetMotionNodePosition().Z, 30.0f, 0.01f);
    EXPECT_FALSE(Figure->IsMotionFilterOn());
}

TEST_F(SceneObjectAnimation, ASnapshotCapturesOnlyTheTargetsItsRootHas)
{
    // Taken out before PrepareForCapture, which binds the targets to the nodes it finds under the
    // root. The fixture's Spine must not be used after this.
    Figure->RemoveNodeByPrefix("Hips_Spine");
    CustomSceneNodeAnimatorSnapShot* snapshot = Figure->GetAnimationSet()->CreateSceneNodeAnimatorSnapShot();
    snapshot->setTimelineCtrl(nullptr);
    snapshot->PrepareForCapture(Figure->GetRootNode());
    // Hips' position and rotation are bound; the spine's position is not.
    EXPECT_EQ(snapshot->GetCapturedCount(), 2);
    // Moved after the binding, so the replayed values show that CaptureFrame reads the nodes when
    // it is called.
    Hips->setPosition(vector3d<float>(1, 2, 3));
    snapshot->CaptureFrame();
    // Replay into value slots: only the captured targets are written.
    std::vector<std::vector<float>> slots(static_cast<std::size_t>(snapshot->getTargetCount()), std::vector<float>(4, -7.0f));
    // The outer vector is sized once and does not grow, so the addresses handed out here stay
    // valid during the replay.
    for (int i = 0; i < snapshot->getTargetCount(); ++i)
        snapshot->setTarget(i, slots[static_cast<std::size_t>(i)].data(), nullptr);
    snapshot->computeAnimationValues(0);
    int written = 0;
    for (int i = 0; i < snapshot->getTargetCount(); ++i)
    {
        // The first component is enough to detect a write: −7 is neither the position's x of 1 nor
        // a possible component of a unit quaternion.
        const bool changed = slots[static_cast<std::size_t>(i)][0] != -7.0f;
        written += changed ? 1 : 0;
        if (std::strcmp(snapshot->getBindURI(i), "Hips_Spine-node") == 0)
        {
            EXPECT_FALSE(changed);
        }
        else if (snapshot->getAnimationTrack(i)->ChannelType == 1)
        {
            EXPECT_EQ(slots[static_cast<std::size_t>(i)][2], 3.0f);
        }
    }
    EXPECT_EQ(written, 2);
    // The test holds the reference returned by CreateSceneNodeAnimatorSnapShot and gives it up
    // here.
    snapshot->drop();
}

TEST_F(SceneObjectAnimation, TheMotionNodeCanBePlacedAndTurnedByTheOwner)
{
    Figure->InitMotion("Hips", true, 0.0f);
    Figure->SetMotionNodePosition(vector3d<float>(1, 2, 3));
    EXPECT_EQ(Hips->getPosition(), vector3d<float>(1, 2, 3));
    EXPECT_EQ(Figure->GetMotionNodePosition(), vector3d<float>(1, 2, 3));
    Figure->SetMotionNodeRotation(0.5f);
    EXPECT_FLOAT_EQ(Figure->GetMotionNodeRotation(), 0.5f);
    EXPECT_NEAR(yawOf(Hips->getRotation()), 0.5f, 1e-5f);
    // A second InitMotion keeps the first node.
    Figure->InitMotion("Hips_Spine", false, 0.0f);
    EXPECT_EQ(Figure->GetMotionNode(), Hips);
}

// The first animation comes over with the copied state. A later switch to walk does not replace
// it, so the reset answers Turn as the first animation and leaves none current.
TEST_F(SceneObjectAnimation, AnotherObjectOfTheSetTakesOverTheStateAndResetsToItsFirstAnimation)
{
    SceneObject* other = make(Ids.figure);
    other->FindAnim(Ids.walk);
    other->InitAnimators(false, false);
    Figure->SwitchAnim(Turn, 0, SceneObject::k_timeRestart);
    Figure->Update(300);
    other->SetAnimStateFrom(*Figure);
    EXPECT_EQ(other->GetCurrentAnim(), Turn);
    EXPECT_EQ(other->GetTime(), 300);
    other->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    other->ResetToInitialState();
    EXPECT_EQ(other->GetFirstAnim(), Turn);
    EXPECT_EQ(other->GetCurrentAnim(), -1);
    EXPECT_FALSE(other->IsMotionFilterOn());
}

TEST_F(SceneObjectAnimation, FilterListsAndNamesAreNotHeldToAFixedScratch)
{
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    CustomSceneNodeAnimatorSet* set = Figure->GetSelector().GetFirstSet();
    ASSERT_NE(set, nullptr);
    const std::string longName(100, 'x');
    std::vector<const char*> names(200, "Hips");
    names.push_back(longName.c_str());
    // Repeated names are not merged: 200 times the two tracks of Hips gives 400. The long name
    // matches nothing and adds none.
    EXPECT_EQ(set->CompileFilter(names.data(), static_cast<int>(names.size()), set), 400);
    EXPECT_EQ(set->GetFilterCount(), 400);
}

// Neither InitBackgroundAnimators nor InitMotion was called. The setters and ResetMotion then
// return without effect, and the getters answer −1 or the origin, so an owner may call them
// without asking first whether the layer exists.
TEST_F(SceneObjectAnimation, LayersAndMotionTheOwnerNeverMadeDoNothing)
{
    Figure->SwitchBackgroundAnim(Walk, 100);
    EXPECT_FALSE(Figure->UpdateBackgroundAnim(500));
    Figure->SetBackgroundMixedAnimWeight(0, 0.5f, 0.5f);
    EXPECT_EQ(Figure->GetBackgroundAnim(), -1);
    EXPECT_EQ(Figure->GetCurrentBackgroundAnimFrame(), -1);
    Figure->SetMotionNodePosition(vector3d<float>(1, 1, 1));
    Figure->SetMotionNodeRotation(1.0f);
    Figure->ResetMotion();
    EXPECT_EQ(Figure->GetMotionNodePosition(), vector3d<float>(0, 0, 0));
    // No mixed record selected: the weights go nowhere.
    Figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    Figure->SetMixedAnimWeight(0, 0.3f, 0.7f);
    EXPECT_FALSE(Figure->IsInMixedAnim());
}
