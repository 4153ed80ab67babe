// Priority banks: admission by minimum priority and free slots, and what each behaviour does
// with a newcomer when the bank is full.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/PriorityBankManager.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"

using namespace tamber;

namespace
{

// Emitters that play until stopped, and a play as the engine does it: admission, then the in-bank
// flag on success or an immediate stop on refusal.
class Banks : public ::testing::Test
{
protected:
    // Two banks, so index 0 and 1 are valid and the tests use 2, 5 and -1 as indices out of range.
    Banks() : manager(2) {}

    EmitterObj* Make(std::int32_t priority)
    {
        // The fixture keeps ownership and hands out a raw pointer. Growth of the vector moves the
        // unique_ptrs and not the emitters, so pointers handed out earlier stay valid for the
        // whole test.
        emitters.push_back(std::make_unique<EmitterObj>(priority, 0u));
        return emitters.back().get();
    }

    bool Play(std::int32_t bank, EmitterObj* emitter)
    {
        // The emitter must count as playing before it is offered: a member that is not playing is
        // dropped by the manager's next Update. It also gives the Stop on refusal something to
        // change, which the tests then read through IsPlaying.
        emitter->SetState(TAMBER_EMITTER_PLAYING);
        if (manager.AddEmitter(bank, emitter))
        {
            // AddEmitter leaves this flag to its caller. The manager does clear it, when a member
            // is stolen from or when Update drops it.
            emitter->SetInBank(true);
            return true;
        }
        emitter->Stop(0.0f);
        return false;
    }

    std::vector<EmitterObj*> Members(std::int32_t bank)
    {
        // GetMembers fills a caller's array of the given capacity and returns a count, so the
        // vector starts at 256 entries and is cut down to what was written. A count of zero or
        // less gives an empty list.
        std::vector<EmitterObj*> members(256);
        const std::int32_t count = manager.GetMembers(bank, members.data(), 256);
        members.resize(count > 0 ? count : 0);
        return members;
    }

    PriorityBankManager manager;
    std::vector<std::unique_ptr<EmitterObj>> emitters;
};

} // namespace

TEST_F(Banks, NewBanksAdmitEveryPriorityButTheLowest)
{
    EXPECT_EQ(manager.GetBankCount(), 2);
    EXPECT_TRUE(manager.CanAddEmitter(0, -2147483647));
    // Written as a subtraction because 2147483648 does not fit a 32-bit int literal before the
    // minus is applied. The value is the lowest std::int32_t, one below a new bank's minimum of
    // -2147483647.
    EXPECT_FALSE(manager.CanAddEmitter(0, -2147483647 - 1));
    EXPECT_FALSE(manager.CanAddEmitter(2, 5));
    EXPECT_FALSE(manager.CanAddEmitter(-1, 5));
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(Play(1, Make(i)));
    EXPECT_EQ(Members(1).size(), 100u);

    DebugChunk_bank chunks[4];
    ASSERT_EQ(manager.GetDebugInfo(chunks, 4), 2);
    EXPECT_EQ(chunks[1].index, 1);
    EXPECT_EQ(chunks[1].behaviour, 3u);
    EXPECT_EQ(chunks[1].minimumPriority, -2147483647);
    EXPECT_EQ(chunks[1].slots, 2147483647);
    EXPECT_EQ(chunks[1].members, 100);
}

TEST_F(Banks, AFullRefusingBankStopsTheEleventhAndKeepsTheTen)
{
    ASSERT_TRUE(manager.SetPriorityBank(0, 0, 10, TAMBER_PRIORITY_BANK_REFUSE));
    std::vector<EmitterObj*> playing;
    for (int i = 0; i < 10; ++i)
    {
        playing.push_back(Make(50));
        ASSERT_TRUE(Play(0, playing.back()));
    }
    // A priority far above the members' 50 shows that the refusal comes from the bank's behaviour
    // and not from the newcomer's rank.
    EmitterObj* eleventh = Make(1000);
    EXPECT_FALSE(Play(0, eleventh));
    EXPECT_FALSE(eleventh->IsPlaying());
    EXPECT_FALSE(eleventh->IsInBank());
    for (EmitterObj* emitter : playing)
        EXPECT_TRUE(emitter->IsPlaying());
    EXPECT_EQ(Members(0).size(), 10u);
}

// Members of priorities 5, 3, 3, 7, 4 (oldest first) in a full bank of five.
TEST_F(Banks, FullBankBehaviours)
{
    struct Case
    {
        PriorityBankBehavior behaviour;
        std::int32_t newcomer;
        // Index of the member stopped, -1 when the newcomer is refused.
        int victim;
    };
    // The members' indices are 0 to 4. Stealing lower looks for the lowest priority, 3, and takes
    // the older of the two, index 1; a newcomer of 100 gets that same victim and not the oldest
    // member. A newcomer of 3 finds nothing strictly lower, but wins index 1 once equal counts,
    // while 2 is below every member. Stealing the oldest ignores priority, so even a newcomer of 0
    // displaces the 5 at index 0.
    const Case cases[] = {
        {TAMBER_PRIORITY_BANK_STEAL_LOWER, 4, 1},           {TAMBER_PRIORITY_BANK_STEAL_LOWER, 3, -1},
        {TAMBER_PRIORITY_BANK_STEAL_LOWER, 100, 1},         {TAMBER_PRIORITY_BANK_STEAL_LOWER_OR_EQUAL, 3, 1},
        {TAMBER_PRIORITY_BANK_STEAL_LOWER_OR_EQUAL, 2, -1}, {TAMBER_PRIORITY_BANK_STEAL_OLDEST, 0, 0},
        {TAMBER_PRIORITY_BANK_STEAL_OLDEST, 99, 0},         {TAMBER_PRIORITY_BANK_REFUSE, 99, -1},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own manager and members, since a steal changes the list that the next
        // case would start from.
        PriorityBankManager banks(2);
        ASSERT_TRUE(banks.SetPriorityBank(1, 0, 5, c.behaviour));
        std::vector<std::unique_ptr<EmitterObj>> members;
        for (std::int32_t priority : {5, 3, 3, 7, 4})
        {
            members.push_back(std::make_unique<EmitterObj>(priority, 1u));
            members.back()->SetState(TAMBER_EMITTER_PLAYING);
            ASSERT_TRUE(banks.AddEmitter(1, members.back().get()));
            members.back()->SetInBank(true);
        }
        EmitterObj newcomer(c.newcomer, 1u);
        newcomer.SetState(TAMBER_EMITTER_PLAYING);
        const bool admitted = banks.AddEmitter(1, &newcomer);
        EXPECT_EQ(admitted, c.victim >= 0) << c.behaviour << " newcomer " << c.newcomer;
        for (int i = 0; i < 5; ++i)
        {
            const bool stopped = i == c.victim;
            EXPECT_EQ(members[i]->IsPlaying(), !stopped) << c.behaviour << " member " << i;
            EXPECT_EQ(members[i]->IsInBank(), !stopped) << c.behaviour << " member " << i;
        }
        // Room for eight, so that a bank grown past its five slots would show as a count of six
        // instead of being cut to the expected size.
        std::vector<EmitterObj*> now(8);
        now.resize(static_cast<std::size_t>(banks.GetMembers(1, now.data(), 8)));
        EXPECT_EQ(now.size(), 5u);
        if (admitted)
        {
            // The newcomer goes to the end of the list and does not take over the victim's
            // position. The list thereby stays ordered oldest first, which is what stealing the
            // oldest relies on.
            EXPECT_EQ(now.back(), &newcomer);
        }
    }
}

TEST_F(Banks, VictimsAreChosenByCurrentPriority)
{
    ASSERT_TRUE(manager.SetPriorityBank(0, 0, 2, TAMBER_PRIORITY_BANK_STEAL_LOWER));
    EmitterObj* first = Make(1);
    EmitterObj* second = Make(5);
    ASSERT_TRUE(Play(0, first));
    ASSERT_TRUE(Play(0, second));
    // Raised after admission: the test still sees the stored 1, but the victim choice sees 9.
    first->SetPriority(9);
    // Admission passes on the stored 1 below 6. The current priorities are then 9 and 5, so the 5
    // is the lowest and the second emitter gives way, although the first was admitted earlier and
    // with less.
    EmitterObj* newcomer = Make(6);
    EXPECT_TRUE(Play(0, newcomer));
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());

    // The admission test sees the stored 1 below 6, but by current priority (9 and 6) no member is
    // strictly lower: the newcomer is refused.
    EmitterObj* another = Make(6);
    EXPECT_FALSE(Play(0, another));
}

TEST_F(Banks, MinimumPrioritySlotsAndInvalidBanks)
{
    ASSERT_TRUE(manager.SetPriorityBank(0, 10, 3, TAMBER_PRIORITY_BANK_REFUSE));
    // The minimum is inclusive: 9 is refused with all three slots free, and 10 gets in.
    EXPECT_FALSE(Play(0, Make(9)));
    EXPECT_TRUE(Play(0, Make(10)));

    // An unknown bank, a negative slot count and one slot above the limit are each refused, and a
    // refused call must leave the bank as it was. The debug chunk read below therefore still shows
    // minimum 10 and 3 slots.
    EXPECT_FALSE(manager.SetPriorityBank(2, 0, 5, TAMBER_PRIORITY_BANK_REFUSE));
    EXPECT_FALSE(manager.SetPriorityBank(0, 0, -1, TAMBER_PRIORITY_BANK_REFUSE));
    EXPECT_FALSE(manager.SetPriorityBank(0, 0, PriorityBankManager::kMaxSlots + 1, TAMBER_PRIORITY_BANK_REFUSE));
    DebugChunk_bank chunk[2];
    manager.GetDebugInfo(chunk, 2);
    EXPECT_EQ(chunk[0].minimumPriority, 10);
    EXPECT_EQ(chunk[0].slots, 3);

    EmitterObj* emitter = Make(50);
    EXPECT_FALSE(manager.AddEmitter(5, emitter));
    EXPECT_FALSE(manager.AddEmitter(0, nullptr));
    EXPECT_FALSE(manager.RemoveEmitter(5, emitter));
    EXPECT_FALSE(manager.RemoveEmitter(0, nullptr));
    // An emitter already in a bank is not admitted twice.
    ASSERT_TRUE(Play(1, emitter));
    // Bank 1 still has its default settings and plenty of free slots, so the refusal can only come
    // from the emitter being in a bank already.
    EXPECT_FALSE(manager.AddEmitter(1, emitter));

    // Success returns the new bank's index, here 2 after banks 0 and 1. The negative slot count
    // further down returns -1 and adds no bank, so the count stays at 3.
    EXPECT_EQ(manager.AddPriorityBank(0, 1, TAMBER_PRIORITY_BANK_STEAL_OLDEST), 2);
    EXPECT_EQ(manager.GetBankCount(), 3);
    EXPECT_EQ(manager.AddPriorityBank(0, -5, TAMBER_PRIORITY_BANK_STEAL_OLDEST), -1);
    EXPECT_EQ(manager.GetBankCount(), 3);
    // With a single slot and stealing the oldest, the second play evicts the first despite equal
    // priority. Both plays succeed and one member remains.
    EXPECT_TRUE(Play(2, Make(1)));
    EXPECT_TRUE(Play(2, Make(1)));
    EXPECT_EQ(Members(2).size(), 1u);
}

TEST_F(Banks, MembersThatStopPlayingLeaveAtTheNextUpdate)
{
    ASSERT_TRUE(manager.SetPriorityBank(0, 0, 2, TAMBER_PRIORITY_BANK_REFUSE));
    EmitterObj* done = Make(1);
    EmitterObj* still = Make(1);
    ASSERT_TRUE(Play(0, done));
    ASSERT_TRUE(Play(0, still));
    EXPECT_FALSE(Play(0, Make(1)));

    done->SetState(TAMBER_EMITTER_STOPPED);
    // Stopping does not by itself take an emitter out of its bank. Until Update runs, it keeps
    // both its flag and its slot.
    EXPECT_TRUE(done->IsInBank());
    manager.Update();
    EXPECT_FALSE(done->IsInBank());
    EXPECT_TRUE(still->IsInBank());
    EXPECT_EQ(Members(0), std::vector<EmitterObj*>{still});
    // The same request was refused before the update, so its success shows that the slot itself
    // was freed and not just the flag.
    EXPECT_TRUE(Play(0, Make(1)));

    // Removal takes the entry and leaves the flag to the caller.
    EXPECT_TRUE(manager.RemoveEmitter(0, still));
    EXPECT_TRUE(still->IsInBank());
    // The flag is still set here, yet the second removal fails: membership is decided by the
    // bank's list and not by the emitter's flag.
    EXPECT_FALSE(manager.RemoveEmitter(0, still));
}

TEST(EngineBanks, TheEngineHasTwoBanksAndRefusesAThird)
{
    TamberEngineInternal engine;
    ASSERT_NE(engine.GetPriorityBankManager(), nullptr);
    EXPECT_TRUE(engine.SetPriorityBank(0, -100, 10, TAMBER_PRIORITY_BANK_REFUSE));
    EXPECT_TRUE(engine.SetPriorityBank(1, -100, 5, TAMBER_PRIORITY_BANK_STEAL_LOWER));
    EXPECT_FALSE(engine.SetPriorityBank(2, -100, 5, TAMBER_PRIORITY_BANK_STEAL_LOWER));
    DebugChunk_bank chunks[3];
    // The array has room for three, so a result of 2 is the engine's real number of banks and not
    // the capacity.
    EXPECT_EQ(engine.GetPriorityBankManager()->GetDebugInfo(chunks, 3), 2);
    EXPECT_EQ(chunks[0].slots, 10);
    EXPECT_EQ(chunks[1].behaviour, 1u);
}
