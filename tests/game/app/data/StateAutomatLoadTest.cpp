// Automat records and resources: reading a state record, parsing a resource through its owner,
// sharing parsed data and state objects, loading the tree of sub-automats, freeing what was
// shared exactly once, and damaged or cyclic resources.

#include <string>
#include <vector>

#include "base/ConsoleLog.h"
#include "game/app/BufferStream.h"
#include "game/app/Structs.h"
#include "tests/game/app/data/AutomatFixture.h"
#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {
namespace {

using namespace sa;

// ---------------------------------------------------------------------------------------------
// Structs::SA_State::Read

struct ReadRecord
{
    // Reads one record from raw bytes as soon as it is built, then keeps what the tests ask about:
    // the filled record, the text printed while reading and the stream position reached. The bytes
    // start at the record's type, without the state count that opens a resource.
    explicit ReadRecord(std::string bytes) : Bytes(std::move(bytes))
    {
        BufferStream buffer(1, static_cast<int>(Bytes.size()), Bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        // The capture spans the read and nothing else, so Log holds just what Read printed.
        // GoogleTest allows one stdout capture at a time, so it has to end before a test builds
        // another ReadRecord.
        testing::internal::CaptureStdout();
        Record.Read(stream);
        Log = testing::internal::GetCapturedStdout();
        // Taken here because the buffer is local to the constructor; afterwards the position could
        // no longer be asked for.
        Position = buffer.Tell();
    }

    // Copies one transition out as a vector so it can be compared whole. The target state is the
    // last token: a transition on {And, 20, 21} to state 3 comes back as And, 20, 21, 3. The index
    // must lie below transitionCount, as nothing here checks it.
    std::vector<int> tokens(int transition) const
    {
        return std::vector<int>(Record.transitions[transition],
                                Record.transitions[transition] + Record.tokenCounts[transition]);
    }

    std::string Bytes;
    Structs::SA_State Record;
    std::string Log;
    int Position = 0;
};

TEST(SA_StateRead, ReadsTheFieldsInFileOrder)
{
    AutomatState s = state(5, {{{And, 20, 21}, 3}, {{}, -1}}, 7);
    s.name = "idle";
    // Stands for an owner's own fields behind the common ones. Its four bytes are what the
    // position check further down subtracts.
    s.extra = "tail";
    // The resource's state count comes first; a record starts after it.
    const std::string bytes = buildStateAutomat({s}).substr(4);
    ReadRecord read(bytes);
    EXPECT_EQ(read.Record.type, 5);
    EXPECT_EQ(read.Record.subAutomat, 7);
    ASSERT_NE(read.Record.name, nullptr);
    EXPECT_STREQ(read.Record.name, "idle");
    ASSERT_EQ(read.Record.transitionCount, 2);
    EXPECT_EQ(read.tokens(0), (std::vector<int>{And, 20, 21, 3}));
    // A transition without a condition still has one token, its target, so its token count is 1
    // and not 0.
    EXPECT_EQ(read.tokens(1), (std::vector<int>{-1}));
    // The owner's own fields are left for the owner.
    EXPECT_EQ(read.Position, static_cast<int>(bytes.size()) - 4);
    EXPECT_TRUE(read.Log.empty()) << read.Log;
}

TEST(SA_StateRead, AnEmptyNameIsNullAndNoTransitionsAreNone)
{
    AutomatState s = state(1);
    s.name = "";
    ReadRecord read(buildStateAutomat({s}).substr(4));
    // The name is stored behind a length. A length of 0 gives a null pointer rather than an empty
    // string, so users of a record have to test for null before reading the name.
    EXPECT_EQ(read.Record.name, nullptr);
    EXPECT_EQ(read.Record.transitionCount, 0);
}

TEST(SA_StateRead, AShortStreamLeavesZeros)
{
    // With the name "idle" the record is 32 bytes: type up to 4, sub-automat to 8, name length to
    // 12, name to 16, transition count to 20, token count to 24, token 20 to 28 and target 3 to
    // 32. The cuts below fall into this layout.
    AutomatState s = state(5, {{{20}, 3}}, 7);
    s.name = "idle";
    const std::string full = buildStateAutomat({s}).substr(4);
    // Cut after the type, inside the name, after the transition count, inside the tokens.
    for (std::size_t cut : {std::size_t(4), std::size_t(10), std::size_t(20), std::size_t(28)})
    {
        ReadRecord read(full.substr(0, cut));
        EXPECT_EQ(read.Record.type, 5) << cut;
        // Holds for the cut at 4 alone. From byte 8 on the sub-automat has been read in full, so
        // the later cuts may keep its value 7.
        if (cut <= 8)
        {
            EXPECT_EQ(read.Record.subAutomat, 0) << cut;
        }
        // The number of transitions is left open here; what matters is that those reported can be
        // walked and hold nothing but stored values or zeros. At cut 28 token 20 is complete and
        // the target 3 is lost, so the target may read as 0 but not as leftover memory.
        for (int t = 0; t < read.Record.transitionCount; ++t)
        {
            for (int token : read.tokens(t))
                EXPECT_TRUE(token == 0 || token == 20) << cut;
        }
    }
}

// Counts come straight from the file, so each must be held against the bytes left before anything
// is allocated or read. A bad transition count drops the transitions; a bad token count keeps the
// number of transitions but empties that one and those after it.
TEST(SA_StateRead, CountsBeyondTheStreamReadAsNothing)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int transitions;
        std::vector<int> tokenCounts;
        const char* log;
    };
    // The leading numbers are type, sub-automat, name length and transition count. 0x40000000
    // transitions of at least 4 bytes need 2^32 bytes, which wraps to 0 in 32 bits, so a size
    // check done in 32-bit arithmetic would let it pass. In the third case the first transition is
    // whole with 2 tokens, then 1000 tokens are claimed with 4 bytes left, so the counts become 2,
    // 0, 0.
    const Case cases[] = {
        {"transition count", RecordWriter().int32(1).int32(-1).int32(0).int32(0x40000000).int32(2).bytes(), 0, {},
         "transitions do not fit"},
        {"negative transition count", RecordWriter().int32(1).int32(-1).int32(0).int32(-3).bytes(), 0, {},
         "transitions do not fit"},
        {"token count",
         RecordWriter().int32(1).int32(-1).int32(0).int32(3).int32(2).int32(Always).int32(0).int32(1000).int32(5).bytes(),
         3,
         {2, 0, 0},
         "transitions from here on are empty"},
        {"negative token count", RecordWriter().int32(1).int32(-1).int32(0).int32(1).int32(-2).bytes(), 1, {0},
         "transitions from here on are empty"},
    };
    for (const Case& c : cases)
    {
        ReadRecord read(c.bytes);
        EXPECT_EQ(read.Record.transitionCount, c.transitions) << c.what;
        // Bounded by both sizes because EXPECT_EQ lets the test go on: with a wrong
        // transitionCount the loop must still not index past the expected counts.
        for (int t = 0; t < read.Record.transitionCount && t < static_cast<int>(c.tokenCounts.size()); ++t)
            EXPECT_EQ(read.Record.tokenCounts[t], c.tokenCounts[t]) << c.what;
        EXPECT_NE(read.Log.find(c.log), std::string::npos) << c.what << ": " << read.Log;
    }
}

TEST(SA_StateRead, FreeArraysLeavesNothingAndCanRunTwice)
{
    ReadRecord read(buildStateAutomat({state(1, {{{20}, 0}, {{21}, 0}})}).substr(4));
    read.Record.FreeArrays();
    EXPECT_EQ(read.Record.name, nullptr);
    EXPECT_EQ(read.Record.transitions, nullptr);
    EXPECT_EQ(read.Record.tokenCounts, nullptr);
    EXPECT_EQ(read.Record.transitionCount, 0);
    // The second call has to find null pointers and a count of 0, and so nothing to free. Should
    // FreeArrays stop clearing a field, this would free the same memory twice.
    read.Record.FreeArrays();
}

// ---------------------------------------------------------------------------------------------
// Parsing and sharing

class AutomatLoad : public AutomatFixture
{
};

TEST_F(AutomatLoad, ParsingLogsTheResourceAndAsksTheOwnerForEachRecordByType)
{
    const int id = add({state(100, {{{20}, 1}}), state(101, {}, -1), state(102)});
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({id});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("stateautomat resid = 0; file name: data/automat/r0.sa"), std::string::npos) << out;
    // The owner is asked once for each record, in file order, and is told the type beforehand so
    // that it can choose which record class to create.
    EXPECT_EQ(Owner.DataTypes, (std::vector<int>{100, 101, 102}));
    ASSERT_EQ(automat.GetStateCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Names are not kept.
        EXPECT_EQ(automat.GetState(i)->GetRecord()->name, nullptr);
        EXPECT_EQ(automat.GetState(i)->GetRecord()->type, 100 + i);
        EXPECT_EQ(automat.GetState(i)->GetFocusFrame(), -1);
    }
    // An index outside 0 to 2 gives null instead of reading past the states, on both sides.
    EXPECT_EQ(automat.GetState(3), nullptr);
    EXPECT_EQ(automat.GetState(-1), nullptr);
}

TEST_F(AutomatLoad, OwnersReadRecordsOfTheirOwnLayout)
{
    struct WideRecord : Structs::SA_State
    {
        int speed = 0;
    };
    struct WideOwner : RecordingOwner
    {
        // The type is passed in although Read takes it again as the record's first field, so the
        // stream must still stand at the start of the record when this is called. An owner has to
        // consume its whole layout, no more and no less, or the next record starts at the wrong
        // byte.
        Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override
        {
            if (type != 7)
                return RecordingOwner::SA_CreateStateData(type, stream);
            WideRecord* record = new WideRecord();
            record->Read(stream);
            // The extra field follows the common ones in the file, so it can be read only after
            // Read has moved the stream past them.
            record->speed = stream.ReadInt();
            return record;
        }
    };
    AutomatState wide = state(7, {{{Always}, 1}});
    wide.extra = RecordWriter().int32(1234).bytes();
    const int id = add({wide, state(8)});
    index();
    WideOwner& owner = makeOwner<WideOwner>();
    StateAutomat& automat = load({id}, nullptr, &owner);
    ASSERT_EQ(automat.GetStateCount(), 2);
    // The cast succeeds only if the automat kept the very object the owner created, not a plain
    // record made from it.
    const WideRecord* record = dynamic_cast<const WideRecord*>(automat.GetState(0)->GetRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->speed, 1234);
    EXPECT_EQ(automat.GetState(1)->GetRecord()->type, 8);
    // Enter already follows transitions that hold: Always leads from state 0, type 7, to state 1,
    // type 8, before any Update. That also shows that the second record was read from the right
    // place after the wide one.
    automat.Enter();
    EXPECT_EQ(automat.GetCurrentStateType(), 8);
}

TEST_F(AutomatLoad, SameResourceSharesTheDataAndSameNameSharesTheStates)
{
    const int id = add({state(100), state(101)});
    index();
    RecordingOwner& second = makeOwner<RecordingOwner>();
    RecordingOwner& third = makeOwner<RecordingOwner>();
    // Two levels of sharing are at work. Parsed data is shared by automats of the same resource,
    // while state objects are shared only when the name matches too. So a and b have one set of
    // data and two sets of states.
    StateAutomat& a = load({id}, "soldier_a");
    StateAutomat& b = load({id}, "soldier_b", &second);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData()->m_userCount, 2);
    EXPECT_NE(a.GetState(0), b.GetState(0));
    // Two calls for the two records, both made while the first automat loaded. The second automat
    // found the data in place, so its owner was never asked for a record.
    EXPECT_EQ(Owner.DataTypes.size(), 2u);
    EXPECT_TRUE(second.DataTypes.empty());
    EXPECT_EQ(StateAutomat::s_datas.size(), 1u);
    EXPECT_EQ(StateAutomat::s_stateSets.size(), 2u);

    // The same name: the states are handed over, once each, to the new owner.
    StateAutomat& c = load({id}, "soldier_a", &third);
    EXPECT_EQ(c.GetStateSet(), a.GetStateSet());
    EXPECT_EQ(c.GetState(1), a.GetState(1));
    EXPECT_EQ(a.GetStateSet()->m_userCount, 2);
    EXPECT_EQ(third.Log, (std::vector<std::string>{"recycle 100", "recycle 101"}));
    // Taking over a shared set creates no states: the third owner is shown the existing ones
    // through its recycle calls instead.
    EXPECT_EQ(third.Created, 0);
    EXPECT_TRUE(second.Log.empty());
    // Data users are counted per automat, not per state set: a, b and c make 3, though a and c
    // share one set.
    EXPECT_EQ(a.GetData()->m_userCount, 3);
}

TEST_F(AutomatLoad, SharedRecordsAreFreedOnceByTheirLastUser)
{
    struct Case
    {
        const char* first;
        const char* second;
    };
    // Different names share data but not states, equal names share both, and the last pair mixes
    // an unnamed automat with a named one. Records must be freed once in each of these
    // arrangements.
    const Case cases[] = {{"a", "b"}, {"a", "a"}, {nullptr, "b"}};
    for (const Case& c : cases)
    {
        const int id = add({state(100, {{{20}, 1}}), state(101, {{{21}, 0}})});
        index();
        // The owners are declared before the automats and so outlive them, which is needed because
        // records are freed through an owner while an automat is being destroyed.
        RecordingOwner first;
        RecordingOwner second;
        std::unique_ptr<StateAutomat> a = std::make_unique<StateAutomat>(first, nullptr);
        std::unique_ptr<StateAutomat> b = std::make_unique<StateAutomat>(second, nullptr);
        a->Load(&id, 1, c.first);
        b->Load(&id, 1, c.second);
        a->Enter();
        b->Enter();
        // Destroying the first user must leave the records alone, since the second automat has
        // been entered and still runs on them.
        a.reset();
        EXPECT_TRUE(first.Frees.empty()) << c.second;
        EXPECT_TRUE(second.Frees.empty()) << c.second;
        b.reset();
        // Each record once, through the states of the last automat.
        std::map<const Structs::SA_State*, int> frees = first.Frees;
        // The counts of both owners are added per record, so a record freed once by each owner
        // would show as 2 instead of passing as two single frees.
        for (const auto& entry : second.Frees)
            frees[entry.first] += entry.second;
        EXPECT_EQ(frees.size(), 2u) << c.second;
        for (const auto& entry : frees)
            EXPECT_EQ(entry.second, 1) << c.second;
        // Both registries are static and outlive the automats. An entry left behind would also
        // leak into the next case of the loop.
        EXPECT_TRUE(StateAutomat::s_datas.empty());
        EXPECT_TRUE(StateAutomat::s_stateSets.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-automats

TEST_F(AutomatLoad, TheWholeTreeLoadsAtOnceIntoOneTable)
{
    // Two states of the root and one of the child name the same grandchild.
    const int root = add({state(100, {}, 1), state(101, {}, 2), state(102, {}, 2)});
    // The 1 and 2 written in the states are resource identifiers, handed out by add in order from
    // 0. The resources must therefore be added as root, child, grandchild; another order would
    // change who runs whom.
    const int child = add({state(200, {}, 2)});
    const int grandchild = add({state(300)});
    index();
    // Loading goes depth first. State 100 brings in the child, which brings in the grandchild
    // before states 101 and 102 of the root ask for it and find it in the table.
    StateAutomat& automat = load({root}, "pilot");
    StateAutomat::SubAutomatTable* table = automat.GetSubAutomatTable();
    ASSERT_NE(table, nullptr);
    // The table holds the sub-automats but not the root, so a tree of three automats gives 2.
    EXPECT_EQ(table->m_automats.size(), 2u);
    StateAutomat* sub = automat.FindSubAutomat(child);
    StateAutomat* subSub = automat.FindSubAutomat(grandchild);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(subSub, nullptr);
    EXPECT_EQ(sub->GetSubAutomatTable(), table);
    EXPECT_EQ(subSub->GetSubAutomatTable(), table);
    EXPECT_EQ(sub->GetParent(), &automat);
    // Loaded by the child, whose state names it first.
    EXPECT_EQ(subSub->GetParent(), sub);
    EXPECT_EQ(sub->GetName(), "pilot");
    EXPECT_EQ(subSub->GetName(), "pilot");
    // Three states name the grandchild, yet it is loaded once and its data has one user.
    EXPECT_EQ(subSub->GetData()->m_userCount, 1);
    // Asking to load a sub-automat that is already in the table returns that one instead of making
    // a second.
    EXPECT_EQ(automat.LoadSubAutomat(grandchild), subSub);
    EXPECT_EQ(automat.FindSubAutomat(12345), nullptr);
}

TEST_F(AutomatLoad, TheRestOfThePathServesTheSpecialSubAutomats)
{
    const int p = add({state(100, {}, kRestOfPath)});
    const int q = add({state(200, {}, kResumedRestOfPath)});
    const int r = add({state(300)});
    index();

    StateAutomat& full = load({p, q, r});
    StateAutomat* sub = full.FindSubAutomat(kRestOfPath);
    ASSERT_NE(sub, nullptr);
    // The special identifier stands for whatever is left of the path after its first resource.
    // Here that is q and r, so the sub-automat is found under q as well.
    EXPECT_EQ(sub, full.FindSubAutomat(q));
    EXPECT_EQ(std::vector<int>(sub->GetPath(), sub->GetPath() + sub->GetPathLength()), (std::vector<int>{q, r}));
    // The child's own rest of the path is R.
    StateAutomat* subSub = sub->FindSubAutomat(kResumedRestOfPath);
    ASSERT_NE(subSub, nullptr);
    EXPECT_EQ(subSub, full.FindSubAutomat(r));
    EXPECT_EQ(subSub->GetPathLength(), 1);

    int count = -1;
    const int special = kRestOfPath;
    // The result points into the path for a special identifier and at the argument itself for a
    // plain one. That is why both identifiers are named variables: the pointer is good only as
    // long as they are.
    const int* rest = full.AutomatIdToResIds(special, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rest[0], q);
    const int plain = 77;
    EXPECT_EQ(full.AutomatIdToResIds(plain, count), &plain);
    EXPECT_EQ(count, 1);

    // A path of one resource leaves nothing for them.
    StateAutomat& single = load({p});
    EXPECT_EQ(single.FindSubAutomat(kRestOfPath), nullptr);
    EXPECT_EQ(single.LoadSubAutomat(kRestOfPath), nullptr);
    EXPECT_TRUE(single.GetSubAutomatTable()->m_automats.empty());
    // A state whose sub-automat could not be resolved still runs by itself: the current type is
    // that of state 100, and there is no current sub-automat.
    single.Enter();
    EXPECT_EQ(single.GetCurrentStateType(), 100);
    EXPECT_EQ(single.GetCurrentSubAutomat(), nullptr);
}

TEST_F(AutomatLoad, DestroyingTheRootDestroysTheTreeAndFreesEverything)
{
    const int root = add({state(100, {{{SubAutomatDone}, 1}}, 1), state(101)});
    add({state(200, {{{20}, -1}}, 2)});
    add({state(300, {{{Always}, -1}})});
    index();
    RecordingOwner owner;
    {
        // The inner scope destroys the automat in the middle of its run, without an Exit, while
        // the owner outside it stays alive to receive the frees.
        StateAutomat automat(owner, nullptr);
        automat.Load(root);
        automat.Enter();
        automat.Update(16);
        EXPECT_EQ(StateAutomat::s_datas.size(), 3u);
    }
    EXPECT_TRUE(StateAutomat::s_datas.empty());
    EXPECT_TRUE(StateAutomat::s_stateSets.empty());
    // Two records of the root and one from each of the two sub-automats.
    EXPECT_EQ(owner.Frees.size(), 4u);
    for (const auto& entry : owner.Frees)
        EXPECT_EQ(entry.second, 1);
}

// ---------------------------------------------------------------------------------------------
// Damaged and hostile resources

// The data never holds such transitions; damaged data that does is not validated at load.
TEST_F(AutomatLoad, TransitionsThatCanNeverBeTakenAsStoredAreSkippedWithoutAWord)
{
    AutomatTransition noTokens({}, 0);
    // Even without a condition the transition holds its target as a token. Clearing the list is
    // what makes a stored token count of 0.
    noTokens.tokens.clear();
    // There are three states, so targets 5 and -2 lead nowhere; the third transition is empty and
    // the fourth gives And a single operand. That leaves the fifth, Always to state 2, and its
    // type 102 is what the end of the test expects.
    const int id = add({state(100, {{{Always}, 5}, {{Always}, -2}, noTokens, {{And, Always}, 1}, {{Always}, 2}}),
                        state(101), state(102)});
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({id});
    automat.Enter();
    automat.Update(16);
    automat.Update(16);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("transition"), std::string::npos) << out;
    // The and with a missing operand never holds; the last transition is the one taken.
    EXPECT_EQ(automat.GetCurrentStateType(), 102);
}

TEST_F(AutomatLoad, DamagedResourcesLoadWhatTheyHoldAndNeverMore)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int states;
        const char* log;
    };
    const std::string good = buildStateAutomat({state(100, {{{20}, 1}}), state(101)});
    AutomatState hugeTransitions = state(100);
    // Replaces the count written to the file while the record itself holds no transitions, so the
    // claim and the content disagree.
    hugeTransitions.storedTransitionCount = 0x7FFFFFFF;
    AutomatState hugeTokens = state(100, {{{20}, 0}});
    // At 4 bytes a token this claims 0x80000000 bytes, one more than a signed 32-bit size can
    // hold.
    hugeTokens.transitions[0].storedCount = 0x20000000;
    const Case cases[] = {
        {"state count beyond the file", buildStateAutomat({state(100)}, 1000000), 1, "do not fit"},
        {"negative state count", buildStateAutomat({state(100)}, -4), 0, "do not fit"},
        {"empty file", "", 0, "the file ends before its state count; no states"},
        {"cut in the second record", good.substr(0, good.size() - 6), 2, ""},
        {"transition count beyond the file", buildStateAutomat({hugeTransitions}), 1, "transitions do not fit"},
        {"token count beyond the file", buildStateAutomat({hugeTokens}), 1, "from here on are empty"},
    };
    for (const Case& c : cases)
    {
        const int id = addBytes(c.bytes);
        index();
        testing::internal::CaptureStdout();
        {
            // The reference lives in a block of its own because the automat behind it is destroyed
            // by Automats.clear() right after.
            StateAutomat& automat = load({id});
            EXPECT_EQ(automat.GetStateCount(), c.states) << c.what;
            automat.Enter();
            automat.Update(16);
            automat.Exit();
        }
        Automats.clear();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.log), std::string::npos) << c.what << "\n" << out;
    }
}

// A file that holds no states gives none without a word; one that ends before its state count
// gives none and says so. A file cut short keeps the states it holds whole, and says where it
// ends: the records' readers take missing bytes as zeros, so the record it ends in is not kept
// as a state of type 0.
TEST_F(AutomatLoad, AnEmptyOrStatelessResourceIsRefusedAndACutOneKeepsItsWholeStates)
{
    // An owner whose records carry a field of their own after the common ones, as the game
    // objects' do: its reader takes missing bytes as 0 like every field reader.
    struct SpeedRecord : Structs::SA_State
    {
        int speed = 0;
    };
    struct SpeedOwner : RecordingOwner
    {
        // The type is ignored, so every record gets the extra field. Because ReadInt gives 0 for
        // missing bytes, the owner cannot tell a cut record from a whole one; the loader has to
        // notice that the stream ran out.
        Structs::SA_State* SA_CreateStateData(int, DataStream& stream) override
        {
            SpeedRecord* record = new SpeedRecord();
            record->Read(stream);
            record->speed = stream.ReadInt();
            return record;
        }
    };
    SpeedOwner& owner = makeOwner<SpeedOwner>();
    std::vector<AutomatState> states = {state(100, {{{And, 20, 21}, 1}, {{Always}, 1}}), state(101, {{{20}, 0}})};
    for (AutomatState& s : states)
    {
        // Without a name the sizes are easy to follow: 4 bytes of state count, 52 for the first
        // record and 32 for the second, 88 in all. A cut at 40 lies in the first record, one at 68
        // is 12 bytes into the second, and one at 87 takes the last byte of its speed.
        s.name = "";
        s.extra = RecordWriter().int32(1234).bytes();
    }
    const std::string good = buildStateAutomat(states);
    const struct
    {
        const char* what;
        std::string bytes;
        int states;
        const char* logged;
    } cases[] = {
        {"empty", "", 0, "the file ends before its state count; no states"},
        {"cut inside the count", good.substr(0, 3), 0, "the file ends before its state count; no states"},
        {"no states", buildStateAutomat({}), 0, nullptr},
        {"cut inside the first record", good.substr(0, 40), 0, "the file ends inside state 0 of 2; no states"},
        {"cut inside the last record's common fields", good.substr(0, good.size() - 20), 1,
         "the file ends inside state 1 of 2; the 1 states before it are kept"},
        {"one byte short, in the owner's own field", good.substr(0, good.size() - 1), 1,
         "the file ends inside state 1 of 2; the 1 states before it are kept"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int id = addBytes(c.bytes);
        index();
        // Said at the default log level, naming the file: an object's automat the level ships.
        tarn::console::showDebugLines(false);
        testing::internal::CaptureStdout();
        StateAutomat& automat = load({id}, nullptr, &owner);
        automat.Enter();
        automat.Update(16);
        const std::string out = testing::internal::GetCapturedStdout();
        // Switched back within the same pass, so the quiet setting covers loading, entering and
        // updating and nothing that follows.
        tarn::console::showDebugLines(true);
        EXPECT_EQ(automat.GetStateCount(), c.states);
        // Enter on an automat without states leaves it not entered, so a caller may load a damaged
        // file and enter it without checking the count first.
        EXPECT_EQ(automat.IsEntered(), c.states > 0);
        if (c.states > 0)
        {
            // The whole first state, with the owner's field; its transitions to the lost state
            // are never taken.
            EXPECT_EQ(automat.GetCurrentStateType(), 100);
            // Casting to a reference throws std::bad_cast if the record is of another class, so a
            // wrong record fails the test instead of being read as a SpeedRecord.
            EXPECT_EQ(dynamic_cast<const SpeedRecord&>(*automat.GetState(0)->GetRecord()).speed, 1234);
        }
        const std::string name = "data/automat/r" + std::to_string(id) + ".sa";
        const std::string said = "stateautomat resid = " + std::to_string(id) + " (" + name + "): ";
        if (c.logged)
            EXPECT_NE(out.find(said + c.logged), std::string::npos) << out;
        else
            EXPECT_EQ(out.find(said), std::string::npos) << out;
        // Done last in the pass, since the reference above points into this container.
        Automats.clear();
    }
    // The whole file loads both, with the owner's field.
    const int id = addBytes(good);
    index();
    StateAutomat& automat = load({id}, nullptr, &owner);
    // An ASSERT rather than an EXPECT, because the next line dereferences state 1 and would crash
    // without it.
    ASSERT_EQ(automat.GetStateCount(), 2);
    EXPECT_EQ(dynamic_cast<const SpeedRecord&>(*automat.GetState(1)->GetRecord()).speed, 1234);
}

// Named and said like any resource parsed, and nothing more.
TEST_F(AutomatLoad, AMissingResourceGivesAnAutomatWithoutStates)
{
    const int id = addMissing();
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({id});
    StateAutomat& beyond = load({5000});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(automat.GetStateCount(), 0);
    EXPECT_EQ(beyond.GetStateCount(), 0);
    EXPECT_NE(out.find("stateautomat resid = 0; file name: "), std::string::npos) << out;
    EXPECT_NE(out.find("stateautomat resid = 5000; file name: "), std::string::npos) << out;
    EXPECT_EQ(out.find("stateautomat resid = 0:"), std::string::npos) << out;
    EXPECT_EQ(out.find("stateautomat resid = 5000:"), std::string::npos) << out;
}

TEST_F(AutomatLoad, PathsOutsideOneToEightAndSecondLoadsAreRefused)
{
    const int id = add({state(100)});
    index();
    // One entry more than the longest path allowed, so the same array serves for the refused
    // length 9 and the accepted length 8.
    const int path[9] = {id, id, id, id, id, id, id, id, id};
    RecordingOwner owner;
    StateAutomat automat(owner, nullptr);
    testing::internal::CaptureStdout();
    automat.Load(path, 0, nullptr);
    automat.Load(path, 9, nullptr);
    automat.Load(nullptr, 1, nullptr);
    // A refused load leaves the automat as it was, with no data and no path, which is why the
    // valid load below still works on the same object.
    EXPECT_EQ(automat.GetData(), nullptr);
    EXPECT_EQ(automat.GetPathLength(), 0);
    automat.Load(path, 8, "x");
    automat.Load(path, 1, "y");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("a path of 0 resources does not fit"), std::string::npos) << out;
    EXPECT_NE(out.find("a path of 9 resources does not fit"), std::string::npos) << out;
    EXPECT_NE(out.find("already loaded from resource 0"), std::string::npos) << out;
    EXPECT_EQ(automat.GetPathLength(), 8);
    EXPECT_EQ(automat.GetName(), "x");
    // Neither the refused second load nor the eight equal entries of the path add users: the data
    // is counted once for the automat.
    EXPECT_EQ(automat.GetData()->m_userCount, 1);
}

TEST_F(AutomatLoad, AResourceThatNamesItselfLoadsOnceAndRunsWithoutRecursing)
{
    // State 0 runs the resource itself as its sub-automat and leaves when it is done.
    const int id = add({state(100, {{{SubAutomatDone}, 1}}, 0), state(101, {{{20}, -1}})});
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({id});
    StateAutomat* self = automat.FindSubAutomat(id);
    ASSERT_NE(self, nullptr);
    // The sub-automat found itself in the table instead of loading again.
    EXPECT_EQ(self->FindSubAutomat(id), self);
    // The root is not in the table, so its own state does not find it there and one sub-automat of
    // the same resource is loaded. That one does find itself, which ends the recursion. Root and
    // sub-automat together are the 2 data users checked next.
    EXPECT_EQ(automat.GetSubAutomatTable()->m_automats.size(), 1u);
    EXPECT_EQ(automat.GetData()->m_userCount, 2);

    // Entering the root enters the sub-automat, whose state 100 names that same sub-automat again.
    // Without the check for one already running, this would recurse until the stack is full.
    automat.Enter();
    for (int i = 0; i < 5; ++i)
        automat.Update(16);
    // Condition 20 guards the one transition of state 101, so the second round of updates runs
    // with that way out open.
    Owner.Conditions[20] = 1;
    for (int i = 0; i < 5; ++i)
        automat.Update(16);
    automat.Exit();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("sub-automat 0 of resource 0 is already running; not run again"), std::string::npos) << out;
    EXPECT_FALSE(automat.IsEntered());
}

TEST_F(AutomatLoad, MutuallyNestedResourcesLoadOnceEachAndRunWithoutRecursing)
{
    // 0 runs 1, 1 runs 0 (a second automat of resource 0 in the table), which runs 1 again.
    const int a = add({state(100, {{{Always}, 1}}, 1), state(101, {{{Always}, 0}})});
    const int b = add({state(200, {{{Always}, -1}}, 0)});
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({a});
    // The two entries are resource 1 and a second automat of resource 0. The root is again not
    // counted, and the nested automat of resource 0 finds resource 1 already loaded.
    EXPECT_EQ(automat.GetSubAutomatTable()->m_automats.size(), 2u);
    EXPECT_EQ(automat.FindSubAutomat(a)->FindSubAutomat(b), automat.FindSubAutomat(b));
    automat.Enter();
    for (int i = 0; i < 10; ++i)
        automat.Update(16);
    // Resume is another way into an automat than Enter, so the cycle is tried through it as well;
    // it has to return rather than recurse.
    automat.FindSubAutomat(a)->Resume();
    automat.Exit();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is already running; not run again"), std::string::npos) << out;
}

TEST_F(AutomatLoad, SubAutomatsNestedTooDeeplyAreNotLoaded)
{
    // Each resource runs the next: a chain longer than the nesting limit.
    const int length = StateAutomat::k_maxNesting + 8;
    // Resource i has one state of type 1000 + i and names resource i + 1, and the last one names
    // none. This relies on add giving identifiers from 0 upwards. With a limit of 32 the chain has
    // 40 resources.
    for (int i = 0; i < length; ++i)
        add({state(1000 + i, {}, i + 1 < length ? i + 1 : -1)});
    index();
    testing::internal::CaptureStdout();
    StateAutomat& automat = load({0});
    automat.Enter();
    automat.Update(16);
    const std::string out = testing::internal::GetCapturedStdout();
    // The root and 31 sub-automats.
    EXPECT_EQ(static_cast<int>(automat.GetSubAutomatTable()->m_automats.size()), StateAutomat::k_maxNesting - 1);
    EXPECT_NE(out.find("lies deeper than 32 automats; not loaded"), std::string::npos);
    // The current type is reported from the deepest running automat, not from the root, whose own
    // state is 1000. The 32nd automat runs resource 31, so the value is 1031, which shows that the
    // chain runs down to the limit and stops there.
    EXPECT_EQ(automat.GetCurrentStateType(), 1000 + StateAutomat::k_maxNesting - 1);
}

} // namespace
} // namespace test
} // namespace tarn
