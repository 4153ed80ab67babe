// Segment blocks read on demand from the file's tail (once, the next one ahead, freed with
// the last holder), refused data, the database's animation lookups, the timeline controller,
// and a node moved through an animator bound under a root and through a blender.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/collada/CAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CColladaTimelineController.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaAnimationAccessor.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/BdaeAnimationWriter.h"

using namespace korin;
using namespace korin::collada;
using namespace tarn::test;

namespace {

korin::SCreationParameters withReceiver(IEventReceiver* receiver)
{
    korin::SCreationParameters parameters;
    parameters.EventReceiver = receiver;
    return parameters;
}

class AnimationStreamingTest : public ::testing::Test
{
protected:
    AnimationStreamingTest() : SavedRoot(m_gAppPath), Root(Folder.path()), Device(withReceiver(&Log))
    {
        m_gAppPath = Root.data();
    }
    ~AnimationStreamingTest() override { m_gAppPath = SavedRoot; }

    CColladaDatabase open(bool tail)
    {
        const std::string name = tail ? "tail.bdae" : "resident.bdae";
        std::ofstream(Folder / name, std::ios::binary) << bdae::fileWithAnimation(tail);
        return CColladaDatabase(name.c_str(), nullptr);
    }

    // The file's node "mover" as a child of root (which holds it).
    static CSceneNode* addMover(scene::ISceneNode* root, const CColladaDatabase& database)
    {
        CSceneNode* mover = new CSceneNode(database, database.getNode("mover"));
        root->addChild(mover);
        mover->drop();
        return mover;
    }

    tarn::test::LogCapture Log;
    tarn::test::TempFolder Folder;
    char* SavedRoot;
    std::string Root;
    tarn::test::HeadlessDevice Device;
    CAnimationStreamingManager* Streaming = CAnimationStreamingManager::Instance;
};

TEST_F(AnimationStreamingTest, TailSegmentIsReadOnceNextPreparedAheadFreedWithTheLast)
{
    CColladaDatabase database = open(true);
    ASSERT_TRUE(database.isValid());
    SAnimationSegment* first = database.getAnimationSegment(0);
    SAnimationSegment* second = database.getAnimationSegment(1000);
    ASSERT_NE(first, second);
    EXPECT_FALSE(first->DataRef.Data);

    boost::intrusive_ptr<CAnimationBlock> current;
    Streaming->getAnimationBlock({database, nullptr, 500}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->getSegment(), first);
    EXPECT_EQ(first->DataRef.UseCount, 1);
    ASSERT_NE(current->getData(), nullptr);
    EXPECT_EQ(current->getData()->ArrayCount, 2);
    // The following segment was prepared ahead and linked.
    ASSERT_NE(current->getNext(), nullptr);
    EXPECT_EQ(current->getNext()->getSegment(), second);
    EXPECT_EQ(current->getNext()->getPrevious(), current.get());
    EXPECT_EQ(second->DataRef.UseCount, 1);
    EXPECT_EQ(Streaming->getBlockCount(), 2u);

    // Another time in the segment reuses the block without reading again.
    CAnimationBlock* held = current.get();
    const void* data = current->getData();
    Streaming->getAnimationBlock({database, nullptr, 1000}, current);
    EXPECT_EQ(current.get(), held);
    EXPECT_EQ(current->getData(), data);
    EXPECT_EQ(first->DataRef.UseCount, 1);

    // Moving on to the read-ahead block.
    Streaming->getAnimationBlock({database, nullptr, 1500}, current);
    EXPECT_EQ(current->getSegment(), second);

    current.reset();
    EXPECT_EQ(Streaming->getBlockCount(), 0u);
    EXPECT_FALSE(first->DataRef.Data);
    EXPECT_FALSE(second->DataRef.Data);
    EXPECT_EQ(first->DataRef.UseCount, 0);
    EXPECT_EQ(second->DataRef.UseCount, 0);
}

TEST_F(AnimationStreamingTest, ABlockLeftByItsLastUserStaysWhileItIsTheReadAheadOfABlockInUse)
{
    CColladaDatabase database = open(true);
    boost::intrusive_ptr<CAnimationBlock> early, late;
    Streaming->getAnimationBlock({database, nullptr, 500}, early);
    Streaming->getAnimationBlock({database, nullptr, 1500}, late);
    ASSERT_TRUE(early && late);
    CAnimationBlock* second = late.get();
    EXPECT_EQ(early->getNext(), second);
    // The later block wraps around to the clip's start.
    EXPECT_EQ(second->getNext(), early.get());
    late.reset();
    EXPECT_EQ(Streaming->getBlockCount(), 2u);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(early->getNext(), second);
    // Back to it: the same block, read once.
    Streaming->getAnimationBlock({database, nullptr, 1500}, late);
    EXPECT_EQ(late.get(), second);
    early.reset();
    late.reset();
    EXPECT_EQ(Streaming->getBlockCount(), 0u);
    EXPECT_EQ(database.getAnimationSegment(0)->DataRef.UseCount, 0);
    EXPECT_EQ(database.getAnimationSegment(1000)->DataRef.UseCount, 0);
}

// Two animators over one clip whose segments leave a gap (1000–2000): a time in the gap gets a
// second block of the last segment, and both blocks of that segment read ahead into the first.
// Each animator lets go in turn, one of them still playing across the wrap-around in between; no
// block may be freed while another one still reads ahead into it.
TEST_F(AnimationStreamingTest, TwoAnimatorsSharingAReadAheadBlockLetGoSafely)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "scene");
    db.node(db.libraryAt(scenes + 8, 1, bdae::NodeSize), "mover", "mover", "mover");
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    BdaeAnimationLibrary library;
    library.animations.push_back(bdae::positionAnimation("move", "mover"));
    library.clips = {{"all", 0, 3000}};
    library.whole = {"whole", 0, 3000};
    const std::vector<BdaeKeyArray> arrays = {bdae::keyArray(std::vector<std::int32_t>{0, 1000, 2000}),
                                              bdae::keyArray(std::vector<float>{0, 0, 0, 10, 0, 0, 10, 20, 0})};
    library.segments = {{0, 1000, arrays, false}, {2000, 3000, arrays, false}};
    bdae::writeAnimations(db, library);
    std::ofstream(Folder / "gap.bdae", std::ios::binary) << file.finish();
    CColladaDatabase database("gap.bdae", nullptr);
    ASSERT_TRUE(database.isValid());
    SAnimationSegment* first = database.getAnimationSegment(0);
    SAnimationSegment* last = database.getAnimationSegment(2500);
    ASSERT_NE(first, last);

    for (bool firstLetsGoFirst : {true, false})
    {
        SCOPED_TRACE(firstLetsGoFirst);
        scene::CEmptySceneNode* root = new scene::CEmptySceneNode();
        addMover(root, database);
        CSceneNodeAnimator* animators[2];
        for (CSceneNodeAnimator*& animator : animators)
        {
            animator = new CSceneNodeAnimator(database, *database.getAnimationClipLibrary());
            animator->addAnimationTrack(database.getAnimation("move"));
            animator->onBind(root);
        }
        // The first plays into the last segment, whose block reads ahead into the first segment's.
        animators[0]->animateNode(root, 0);
        animators[0]->animateNode(root, 2500);
        // The second starts in the first segment and moves into the gap: a second block of the
        // last segment, also reading ahead into the first segment's.
        animators[1]->animateNode(root, 0);
        animators[1]->animateNode(root, 1500);
        EXPECT_EQ(Streaming->getBlockCount(), 3u);

        CSceneNodeAnimator* leaving = animators[firstLetsGoFirst ? 0 : 1];
        CSceneNodeAnimator* staying = animators[firstLetsGoFirst ? 1 : 0];
        leaving->forceUnbindAll();
        leaving->drop();
        // The one still playing wraps around to the clip's start and plays on.
        staying->animateNode(root, 4000);
        staying->animateNode(root, 4200);
        staying->forceUnbindAll();
        staying->drop();
        root->drop();
        EXPECT_EQ(Streaming->getBlockCount(), 0u);
        EXPECT_EQ(first->DataRef.UseCount, 0);
        EXPECT_EQ(last->DataRef.UseCount, 0);
    }
}

TEST_F(AnimationStreamingTest, ClipInsideOneSegmentLinksToItselfAndResidentDataStay)
{
    CColladaDatabase database = open(false);
    const SAnimationClip* clip = database.getAnimationClip(1);
    boost::intrusive_ptr<CAnimationBlock> current;
    Streaming->getAnimationBlock({database, clip, 1500}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->getNext(), current.get());
    EXPECT_EQ(Streaming->getBlockCount(), 1u);
    SAnimationSegment* segment = database.getAnimationSegment(1500);
    EXPECT_EQ(segment->DataRef.UseCount, 2);
    current.reset();
    // Resident data keep the image's hold.
    EXPECT_EQ(segment->DataRef.UseCount, 1);
    EXPECT_TRUE(segment->DataRef.Data);
}

TEST_F(AnimationStreamingTest, ShortTailReadAndArrayOutsideItsBlockGiveNoBlock)
{
    {
        CColladaDatabase database = open(true);
        SAnimationSegment* first = database.getAnimationSegment(0);
        // Asks for more than the tail holds.
        first->DataRef.Size += 4096;
        boost::intrusive_ptr<CAnimationBlock> current;
        Streaming->getAnimationBlock({database, database.getAnimationClip(0), 0}, current);
        EXPECT_FALSE(current);
        EXPECT_FALSE(first->DataRef.Data);
        EXPECT_EQ(first->DataRef.UseCount, 0);
        EXPECT_TRUE(Log.contains("AnimationStreamingManager : segment data"));
    }
    {
        CColladaDatabase database = open(false);
        SAnimationSegment* first = database.getAnimationSegment(0);
        // Array 1's offset points far past the block.
        first->DataRef.Data->getArray(1).Data.Value += 1u << 20;
        boost::intrusive_ptr<CAnimationBlock> current;
        Streaming->getAnimationBlock({database, database.getAnimationClip(0), 0}, current);
        EXPECT_FALSE(current);
        EXPECT_EQ(Streaming->getBlockCount(), 0u);
        EXPECT_TRUE(Log.contains("resident segment data"));
    }
}

TEST_F(AnimationStreamingTest, DatabaseLookups)
{
    CColladaDatabase database = open(false);
    SAnimation* move = database.getAnimation("move");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(database.getAnimation("mover", SChannel::ECT_POSITION_Y, static_cast<unsigned char>(0)), move);
    EXPECT_EQ(database.getAnimation("mover", SChannel::ECT_ROTATION, 255), nullptr);
    EXPECT_EQ(database.getAnimation("MOVER", SChannel::ECT_POSITION, 255), nullptr);
    EXPECT_EQ(database.getBlendableAnimation(move), move);
    EXPECT_EQ(database.getBlendableAnimation(static_cast<const SChannel*>(nullptr)), nullptr);
    // A time on a segment's end belongs to the next segment; after every segment, the last.
    EXPECT_EQ(database.getAnimationSegment(1000)->Start, 1000);
    EXPECT_EQ(database.getAnimationSegment(999)->Start, 0);
    EXPECT_EQ(database.getAnimationSegment(99999)->Start, 1000);
    void* value = nullptr;
    EXPECT_TRUE(database.getDefaultValue(move, &value));
    EXPECT_EQ(value, database.getNode("mover")->Position);
    EXPECT_EQ(database.getAnimationClipLibrary()->Count, 2);
}

TEST_F(AnimationStreamingTest, AnimatorBoundUnderARootMovesTheNamedNode)
{
    CColladaDatabase database = open(true);
    scene::CEmptySceneNode* root = new scene::CEmptySceneNode();
    CSceneNode* mover = addMover(root, database);
    CSceneNodeAnimator* animator = new CSceneNodeAnimator(database, *database.getAnimationClipLibrary());
    animator->addAnimationTrack(database.getAnimation("move"));
    EXPECT_EQ(animator->getLength(), 3000.f);
    // Its object base holds the file's database and an empty UID.
    const collada::IObject& object = *animator;
    EXPECT_EQ(object.getDatabase().getRoot(), database.getRoot());
    animator->onBind(root);
    EXPECT_EQ(animator->getBinding(0).Target, static_cast<scene::ISceneNode*>(mover));
    EXPECT_EQ(mover->getBindedAnimators().size(), 1u);

    // Clip names are found whatever their case; the clip plays from its start and wraps.
    animator->setAnimationClip("SECOND");
    struct Frame
    {
        std::uint32_t time;
        core::vector3d<float> position;
    };
    for (const Frame& frame : {Frame{0, {10, 0, 0}}, Frame{500, {10, 10, 0}}, Frame{2500, {10, 10, 0}}})
    {
        animator->animateNode(root, frame.time);
        EXPECT_EQ(mover->getPosition(), frame.position) << frame.time;
    }
    // A new clip starts at its first frame.
    animator->setAnimationClip(0);
    animator->applyAnimationValues(2750);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(0, 0, 0));
    animator->applyAnimationValues(3000);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(2.5f, 0, 0));

    // Step interpolation holds the last key.
    animator->setInterpolationMode(ISceneNodeAnimator::EIM_STEP);
    animator->applyAnimationValues(3500);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(0, 0, 0));

    animator->forceUnbindAll();
    EXPECT_EQ(animator->getBinding(0).Target, nullptr);
    EXPECT_EQ(animator->getBindRoot(), nullptr);
    EXPECT_TRUE(mover->getBindedAnimators().empty());
    mover->setPosition({7, 7, 7});
    animator->applyAnimationValues(3600);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(7, 7, 7));
    animator->drop();
    root->drop();
}

TEST_F(AnimationStreamingTest, BlenderPlaysTheWeightedMeanOfItsInputs)
{
    CColladaDatabase database = open(false);
    scene::CEmptySceneNode* root = new scene::CEmptySceneNode();
    CSceneNode* mover = addMover(root, database);
    CSceneNodeAnimatorBlender* blender = new CSceneNodeAnimatorBlender();
    for (int clip : {0, 1})
    {
        CSceneNodeAnimator* input = new CSceneNodeAnimator(database, *database.getAnimationClipLibrary());
        input->addAnimationTrack(database.getAnimation("move"));
        input->setAnimationClip(clip);
        blender->addAnimator(input);
        input->drop();
    }
    EXPECT_TRUE(blender->needsCompile());
    blender->compile();
    EXPECT_FALSE(blender->needsCompile());
    EXPECT_EQ(blender->getWeights(), (std::vector<float>{0, 0}));
    // Each input writes into its own slot of the target's block.
    EXPECT_NE(blender->getInputs()[1]->getTargetCount(), 0);
    blender->onBind(root);
    blender->getWeights() = {2, 2};
    struct Frame
    {
        std::uint32_t time;
        core::vector3d<float> position;
    };
    // The first input plays 0–1000, the second 1000–3000.
    for (const Frame& frame : {Frame{0, {5, 0, 0}}, Frame{500, {7.5f, 5, 0}}})
    {
        blender->animateNode(root, frame.time);
        EXPECT_EQ(mover->getPosition(), frame.position) << frame.time;
    }
    EXPECT_EQ(blender->getWeights(), (std::vector<float>{0.5f, 0.5f}));
    // A weight of 0 leaves that input out.
    blender->getWeights() = {0, 3};
    blender->animateNode(root, 750);
    EXPECT_EQ(mover->getPosition(), core::vector3d<float>(10, 15, 0));
    EXPECT_EQ(blender->getLength(), 3000.f);
    blender->forceUnbindAll();
    blender->drop();
    root->drop();

    // Without inputs there is nothing to lay out or play.
    CSceneNodeAnimatorBlender* empty = new CSceneNodeAnimatorBlender();
    empty->compile();
    empty->applyAnimationValues(100);
    EXPECT_EQ(empty->getTargetCount(), 0);
    empty->drop();
}

TEST_F(AnimationStreamingTest, TimelineLoopsClampsAndCallsBack)
{
    CColladaDatabase database = open(false);
    struct Run
    {
        bool loop;
        std::vector<int> times;
        int calls;
    };
    for (const Run& run : {Run{true, {1000, 1500, 1500}, 2}, Run{false, {1000, 3000, 3000}, 1}})
    {
        CTimelineController* timeline = new CTimelineController();
        timeline->setClipLibrary(database.getAnimationClipLibrary());
        int calls = 0;
        timeline->Callback = [](scene::ITimelineController*, void* user) { ++*static_cast<int*>(user); };
        timeline->UserData = &calls;
        EXPECT_EQ(timeline->setClip("second"), 1);
        timeline->setLoop(run.loop);
        std::vector<int> times;
        for (int t : {0, 2500, 4500})
        {
            timeline->update(t);
            times.push_back(timeline->Time);
        }
        EXPECT_EQ(times, run.times);
        EXPECT_EQ(calls, run.calls);
        timeline->drop();
    }
    CTimelineController* timeline = new CTimelineController();
    timeline->setClipLibrary(database.getAnimationClipLibrary());
    timeline->setClip(1);
    timeline->setScale(-1);
    timeline->update(0);
    timeline->update(500);
    EXPECT_EQ(timeline->Time, 2500);
    EXPECT_EQ(timeline->setClip("none"), -1);
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    // Outside the library the controller answers as for an empty one.
    timeline->setClip(7);
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    EXPECT_EQ(timeline->getClipStart(7), 0);
    EXPECT_EQ(timeline->getClipName(-1), nullptr);
    timeline->setRange(0, 500, true);
    EXPECT_EQ(timeline->Time, 1000);
    timeline->drop();

    CTimelineController* ranged = new CTimelineController();
    ranged->setRange(0, 0, true);
    ranged->update(0);
    ranged->update(100);
    EXPECT_EQ(ranged->Time, 0);
    EXPECT_EQ(ranged->getClipCount(), 0);
    ranged->drop();
}

} // namespace
