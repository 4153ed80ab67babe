// The object filters: each member of the family over objects and characters whose name,
// class, metatype, owner, flags and faction the test sets, and the And/Or combinations.

#include <gtest/gtest.h>

#include <string>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/IterationCondition.h"

namespace {

// Gives a plain object or a character settable answers for the virtual getters the filters ask.
// The defaults (class 0, metatype -1, no owner) match no filter in the table below, so an object
// left untouched should fail them all except the "not a character" one.
template <class Base> class Named : public Base
{
public:
    // An empty Name is reported as null rather than as "", so the name and prefix filters also
    // meet an object that has no name.
    const char* GetName() const override { return Name.empty() ? nullptr : Name.c_str(); }
    int GetClassId() const override { return ClassId; }
    int GetMetatypeId() const override { return Metatype; }
    GameObject* GetOwner() const override { return Owner; }

    std::string Name;
    int ClassId = 0;
    int Metatype = -1;
    GameObject* Owner = nullptr;
};

// Gives a fixed answer and counts how often it was asked, which shows whether a combination went
// on past the deciding condition.
class Always : public IterationCondition
{
public:
    explicit Always(bool answer) : Answer(answer) {}
    bool IsRespected(GameObject&) const override
    {
        ++Asked;
        return Answer;
    }
    bool Answer;
    // Mutable because IsRespected is const yet has to count.
    mutable int Asked = 0;
};

TEST(IterationConditionTest, EachFilterAnswersForItsOwnField)
{
    Named<GameObject> crate;
    crate.Name = "Crate_Small";
    crate.ClassId = 21;
    crate.Metatype = 7;
    crate.SetFlags(0x30);
    Named<GameObject> nameless;
    Named<Character> soldier;
    // Lower case on purpose: the exact filter "crate" accepts this name but not "Crate_Small",
    // while the prefix "CRATE" accepts both.
    soldier.Name = "crate";
    soldier.Owner = &crate;
    soldier.m_teamMask = 4;
    // The crate's 7 stands second, so a filter that looked only at the first entry would fail.
    // Passed with a count of 0, the same array must match nothing.
    const int metatypes[2] = {3, 7};

    struct Case
    {
        const char* what;
        // A reference keeps each filter's own IsRespected in play; the filters are locals declared
        // ahead of the table and outlive it.
        const IterationCondition& condition;
        bool crate, nameless, soldier;
    };
    const IterationConditionType type(21);
    const IterationConditionName name("crate");
    const IterationConditionPrefix prefix("CRATE");
    const IterationConditionPrefix longPrefix("crate_small_x");
    const IterationConditionOwner owner(&crate);
    const IterationConditionMetatype metatype(7);
    const IterationConditionMetatypes oneOf(metatypes, 2);
    const IterationConditionMetatypes none(metatypes, 0);
    // One common bit is enough: 0x30 & 0x11 = 0x10, although the crate lacks 0x01.
    const IterationConditionFlag flag(0x11);
    const IterationConditionIsCharacter character;
    const IterationConditionNotIsCharacter notCharacter;
    const IterationConditionFaction faction(4);
    const IterationConditionFaction otherFaction(0);
    const Case cases[] = {
        {"class", type, true, false, false},
        {"exact, case-sensitive name", name, false, false, true},
        {"prefix in any case", prefix, true, false, true},
        {"a prefix longer than the name", longPrefix, false, false, false},
        {"owner", owner, false, false, true},
        {"metatype", metatype, true, false, false},
        {"one of the metatypes", oneOf, true, false, false},
        {"no metatypes", none, false, false, false},
        {"a shared flag bit", flag, true, false, false},
        {"a character", character, false, false, true},
        {"not a character", notCharacter, true, true, false},
        {"the faction", faction, false, false, true},
        {"another faction, or no character", otherFaction, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.condition.IsRespected(crate), c.crate) << c.what;
        EXPECT_EQ(c.condition.IsRespected(nameless), c.nameless) << c.what;
        EXPECT_EQ(c.condition.IsRespected(soldier), c.soldier) << c.what;
    }
}

TEST(IterationConditionTest, AndAndOrStopAtTheFirstDecidingCondition)
{
    GameObject object;
    const IterationConditionAnd noneAnd;
    const IterationConditionOr noneOr;
    EXPECT_TRUE(noneAnd.IsRespected(object)) << "every one of none holds";
    EXPECT_FALSE(noneOr.IsRespected(object));

    // "after" answers true, which could change neither result below, so only its count reveals a
    // needless call. Both combinations share it, and the count must still be 0 at the second
    // check.
    Always yes(true), no(false), after(true);
    const IterationCondition* list[3] = {&yes, &no, &after};
    const IterationConditionAnd both(list, 3);
    EXPECT_FALSE(both.IsRespected(object));
    EXPECT_EQ(after.Asked, 0) << "stops at the first false";
    const IterationCondition* other[3] = {&no, &yes, &after};
    const IterationConditionOr either(other, 3);
    EXPECT_TRUE(either.IsRespected(object));
    EXPECT_EQ(after.Asked, 0) << "stops at the first true";

    // Eight conditions at most: the ninth is left out, silently.
    IterationConditionOr full;
    for (int i = 0; i < IterationConditionList::k_maxConditions; ++i)
        EXPECT_TRUE(full.Add(&no));
    testing::internal::CaptureStdout();
    // The list holds only "no" so far. Had this "yes" been stored, the Or below would turn true,
    // so its false answer confirms the refusal.
    EXPECT_FALSE(full.Add(&yes));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(full.GetCount(), IterationConditionList::k_maxConditions);
    EXPECT_FALSE(full.IsRespected(object));
}

} // namespace
