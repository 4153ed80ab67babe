// Animation sets of a folder: the records, mixed records, sharing between objects, compiling
// and clearing; the fault cases of names and folders that do not fit.

#include <string>

#include "game/app/FileManager.h"
#include "game/world/AnimatorTree.h"
#include "game/world/CustomSceneNodeAnimator.h"
#include "tests/game/world/WorldFixture.h"

using namespace tarn::test;

// Tests look a set up through the resource name of one animation or load it through an object.
// Added names count only after the index is installed again.
class SceneAnimationSets : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
    }
};

TEST_F(SceneAnimationSets, AFolderGivesTheBuiltInRecordsThenItsAnimationsInListingOrder)
{
    // The name of one animation leads to the set of its whole folder, so asking for the walk also
    // brings the idle and the turn.
    SceneAnimationSet* set = SceneAnimationSet::GetAnimationSetFromAnimName("walk_bdae");
    ASSERT_NE(set, nullptr);
    // "readme_txt" has no "_bdae": no record.
    ASSERT_EQ(set->GetNumAnims(), 5);
    // The two built-in records take indices 0 and 1, so the folder's own animations start at 2.
    const char* names[] = {"self", "&", "idle_bdae", "turn_bdae", "walk_bdae"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(set->GetAnimName(i), names[i]) << i;
    // The id -1 belongs to the "&" record and finds index 1. A result of -1, as for the readme
    // below, means no record.
    EXPECT_EQ(set->FindAnim(-1), 1);
    EXPECT_EQ(set->FindAnim(Ids.idle), 2);
    EXPECT_EQ(set->FindAnim(Ids.walk), 4);
    EXPECT_EQ(set->FindAnim(Ids.readme), -1);
    EXPECT_EQ(set->GetAnim(0)->partCount, 1);
    // A part count of 0 marks a folder record that has not been loaded yet.
    EXPECT_EQ(set->GetAnim(2)->partCount, 0);
    EXPECT_EQ(SceneAnimationSet::GetAnimationSetFromAnimName("no_such_name"), nullptr);
}

TEST_F(SceneAnimationSets, MixedRecordsAreMadeOncePerOrderedPair)
{
    SceneAnimationSet* set = SceneAnimationSet::GetAnimationSetFromAnimName("walk_bdae");
    ASSERT_NE(set, nullptr);
    // The first request appends the pair after the five plain records, at index 5. Asking again
    // finds it by its key, while the reversed pair is a different key and is appended at 6.
    const int mixed = set->FindMixedAnim(2, 3);
    EXPECT_EQ(mixed, 5);
    EXPECT_EQ(set->FindMixedAnim(2, 3), mixed);
    const int reversed = set->FindMixedAnim(3, 2);
    EXPECT_EQ(reversed, 6);
    const SceneAnimationSet::Anim* record = set->GetAnim(mixed);
    EXPECT_STREQ(record->name, "idle_bdae+turn_bdae");
    EXPECT_EQ(record->partCount, 2);
    EXPECT_EQ(record->master, 2);
    EXPECT_EQ(record->secondPart, 3);
    // The first id plus the mapping count times the second keeps the order of the pair. With 10
    // mappings, ids 3 and 4 give 3 + 40 = 43, and reversed 4 + 30 = 34.
    EXPECT_EQ(record->key, Ids.idle + FileManager::s_mgr->_GetNumMappings() * Ids.turn);
    EXPECT_EQ(set->FindMixedAnim(2, 99), -1);
}

TEST_F(SceneAnimationSets, ObjectsOfOneFolderShareTheSetWhichCompilesLengthsAndClears)
{
    SceneObject* a = make(Ids.figure);
    SceneObject* b = make(Ids.figure);
    // Each object loads a different animation, and both loads land in the one shared set, as the
    // two lengths show after compiling.
    EXPECT_EQ(a->FindAndLoadAnim(Ids.walk), 4);
    EXPECT_EQ(b->FindAndLoadAnim(Ids.turn), 3);
    ASSERT_NE(a->GetAnimationSet(), nullptr);
    EXPECT_EQ(a->GetAnimationSet(), b->GetAnimationSet());
    EXPECT_EQ(SceneAnimationSet::s_animationSets.size(), 1u);
    SceneAnimationSet* set = a->GetAnimationSet();
    // A loaded animation still has length 0 here, because lengths are known only once the set is
    // compiled.
    EXPECT_EQ(set->GetAnimLength(4), 0);
    SceneAnimationSet::CompileAnimationSets();
    EXPECT_TRUE(set->IsCompiled());
    EXPECT_EQ(set->GetAnimLength(4), 1000);
    EXPECT_EQ(set->GetAnimLength(3), 1000);
    // Not loaded: no length.
    EXPECT_EQ(set->GetAnimLength(2), 0);
    EXPECT_EQ(a->GetNumAnims(), 5);
    EXPECT_STREQ(a->GetAnimName(1), "&");
    // Seen through an object, record 0 carries the name of the object's own resource where the set
    // itself says "self".
    EXPECT_STREQ(a->GetAnimName(0), "figure_bdae");
    EXPECT_STREQ(a->GetAnimName(4), "walk_bdae");
    // The objects refer to the set, so they go before the sets are cleared.
    Objects.clear();
    SceneAnimationSet::ClearAnimationSets();
    EXPECT_TRUE(SceneAnimationSet::s_animationSets.empty());
}

TEST_F(SceneAnimationSets, NamesThatDoNotFitAreCutAndFoldersTooLongGiveNoSet)
{
    // 70 letters and "_bdae" make 75 characters, so the cut to 63 removes the whole suffix.
    const std::string longName(70, 'a');
    const std::string deep = "data/" + std::string(260, 'd') + "/deep.bdae";
    const int longId = Index.add("data/anims/figure/" + longName + ".bdae");
    const int deepId = Index.add(deep);
    installIndex(Index);
    SceneAnimationSet* set = SceneAnimationSet::GetAnimationSetFromAnimName("walk_bdae");
    ASSERT_NE(set, nullptr);
    // The search goes by id, so the cut name does not matter. The exact index depends on the
    // listing, hence the check only that it lies past the built-in records.
    const int index = set->FindAnim(longId);
    ASSERT_GE(index, 2);
    EXPECT_EQ(std::string(set->GetAnimName(index)), (longName + "_bdae").substr(0, 63));
    // A mixed name of two long names is cut too; the key still finds it.
    const int mixed = set->FindMixedAnim(index, index);
    // Even two names already cut to 63 would join to 63 + 1 + 63 = 127 characters.
    EXPECT_EQ(std::string(set->GetAnimName(mixed)).size(), 63u);
    EXPECT_EQ(set->FindMixedAnim(index, index), mixed);
    EXPECT_EQ(SceneAnimationSet::GetAnimationSetFromAnimName(FileManager::s_mgr->_GetName(deepId)), nullptr);
}

TEST_F(SceneAnimationSets, AFolderOfMoreThan512ResourcesKeepsTheFirst512)
{
    // The files are never written, as making the records takes only their names.
    for (int i = 0; i < 520; ++i)
    {
        char name[64];
        // Three padded digits keep the order of the names equal to the order of adding, so the
        // first 512 are a000 to a511.
        std::snprintf(name, sizeof name, "data/crowd/a%03d.bdae", i);
        Index.add(name);
    }
    installIndex(Index);
    SceneAnimationSet* set = SceneAnimationSet::GetAnimationSetFromAnimName("a000_bdae");
    ASSERT_NE(set, nullptr);
    // The two built-in records do not count towards the limit. The last index is therefore 513,
    // which holds file 513 - 2 = 511.
    EXPECT_EQ(set->GetNumAnims(), 2 + 512);
    EXPECT_STREQ(set->GetAnimName(513), "a511_bdae");
}

TEST_F(SceneAnimationSets, BlendersShareScratchBuffersThatFitAndGetTheirOwnOtherwise)
{
    SceneObject* figure = make(Ids.figure);
    figure->FindAndLoadAnim(Ids.walk);
    // Set animators size their targets when they are made, so the set is compiled before the
    // blenders get their inputs.
    SceneAnimationSet::CompileAnimationSets();
    SceneAnimationSet* set = figure->GetAnimationSet();
    const auto blender = [set](int inputs) {
        auto* made = new CustomSceneNodeAnimatorBlender();
        for (int i = 0; i < inputs; ++i)
        {
            CustomSceneNodeAnimatorSet* input = set->CreateSceneNodeAnimatorSet();
            made->addAnimator(input);
            // The blender keeps its own reference to the input, so the one from the creation is
            // given up here.
            input->drop();
        }
        return made;
    };
    CustomSceneNodeAnimatorBlender* two = blender(2);
    CustomSceneNodeAnimatorBlender* again = blender(2);
    CustomSceneNodeAnimatorBlender* three = blender(3);
    // The first blender to ask for slot 0 fixes the size of its buffer: two inputs times the size
    // of the targets.
    std::vector<unsigned char>* shared = set->GetBlendingBuffer(0, two);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->size(), 2u * static_cast<unsigned>(two->getTargetsSize()));
    EXPECT_EQ(set->GetBlendingBuffer(0, again), shared);
    // A blender that does not fit gets its own buffer: a choice, not a fault, so nothing is said.
    testing::internal::CaptureStdout();
    // Three inputs need half as much again as the buffer of slot 0 holds. The second call checks
    // that a repeated refusal is silent too.
    EXPECT_EQ(set->GetBlendingBuffer(0, three), nullptr);
    EXPECT_EQ(set->GetBlendingBuffer(0, three), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Slot 1 has no buffer yet, so it takes its size from the three inputs. Slot 2 gives none even
    // to its first asker.
    EXPECT_NE(set->GetBlendingBuffer(1, three), nullptr);
    EXPECT_EQ(set->GetBlendingBuffer(2, three), nullptr);
    for (auto* b : {two, again, three})
        b->drop();
}

TEST_F(SceneAnimationSets, AnAnimationWhoseFileIsMissingLoadsNothingSilently)
{
    // Listed in the folder, never written.
    const int ghost = Index.add("data/anims/figure/ghost.bdae");
    installIndex(Index);
    SceneAnimationSet* set = SceneAnimationSet::GetAnimationSetFromAnimName("walk_bdae");
    ASSERT_NE(set, nullptr);
    const int record = set->FindAnim(ghost);
    ASSERT_GE(record, 2);
    testing::internal::CaptureStdout();
    set->LoadAnim(record);
    // The file system says what it cannot open; the set adds nothing.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("SceneAnimationSet"), std::string::npos) << log;
    // The count goes to 1 although nothing was loaded, so it tells that a load was tried, not that
    // there is data.
    EXPECT_EQ(set->GetAnim(record)->partCount, 1) << "tried once";
}

// A set animator sizes its targets from the engine set when it is made: made before the set is
// compiled it would hold none and then play the compiled set's tracks past them. The trees wait.
TEST_F(SceneAnimationSets, TreesAreBuiltOnlyOverACompiledSet)
{
    SceneObject* figure = make(Ids.figure);
    const int walk = figure->FindAndLoadAnim(Ids.walk);
    ASSERT_FALSE(figure->GetAnimationSet()->IsCompiled());
    AnimatorTreeSelector selector;
    // Over a set that is not compiled no tree is made, and selecting one then leaves the current
    // animator null.
    selector.CreateTrees(figure, false, false);
    selector.SelectTree(false, false, false);
    EXPECT_EQ(selector.GetCurrentAnimator(), nullptr);
    SceneAnimationSet::CompileAnimationSets();
    // A fresh selector is filled after compiling; the first one was given its chance too early.
    AnimatorTreeSelector built;
    built.CreateTrees(figure, false, false);
    built.SelectTree(false, false, false);
    ASSERT_NE(built.GetFirstSet(), nullptr);
    // The animator counts in the engine's animations, not in the set's records, so the record
    // index is translated through firstEngineAnim.
    built.GetFirstSet()->setCurrentAnimation(figure->GetAnimationSet()->GetAnim(walk)->firstEngineAnim);
    // Nothing is expected of the result: the call has to play the tracks on the figure's nodes
    // without running past the targets.
    built.GetCurrentAnimator()->animateNode(figure->GetRootNode(), 100);
}
