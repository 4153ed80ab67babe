/*
 * Checks how a reference-counted object lives and dies: drop answers true for the call that takes
 * the counter to zero, and that call runs onDelete on the whole object before the destructors. The
 * test classes write their release steps to a vector or flag owned by the test, since the object
 * cannot be asked after its last drop. The counter is driven by hand with grab and drop, by
 * intrusive pointers, and through two interfaces with one virtual base.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"

namespace {

// Records its release steps; onDelete reads a virtual operation and the counter, which
// must still work while the object is being released.
class Tracked : public korin::IReferenceCounted
{
public:
    // The start value settles who owns the first reference: with 1 the creator must drop it, with
    // 0 the first intrusive pointer brings it.
    Tracked(std::vector<std::string>* steps, int start) : korin::IReferenceCounted(start), Steps(steps) {}
    ~Tracked() override { Steps->push_back("destructor"); }

    virtual std::string name() const { return "tracked"; }

protected:
    void onDelete() override
    {
        // From the destructor of Tracked this virtual call would reach Tracked::name, so "derived"
        // in the log shows that the derived part still exists here.
        Steps->push_back("onDelete " + name() + " count " + std::to_string(getReferenceCount()));
    }

    std::vector<std::string>* Steps;
};

class DerivedTracked : public Tracked
{
public:
    explicit DerivedTracked(std::vector<std::string>* steps) : Tracked(steps, 1) {}
    ~DerivedTracked() override { Steps->push_back("derived destructor"); }
    std::string name() const override { return "derived"; }
};

TEST(ReferenceCounted, LastDropRunsOnDeleteOnTheWholeObjectThenDestroys)
{
    std::vector<std::string> steps;
    DerivedTracked* object = new DerivedTracked(&steps);
    EXPECT_EQ(object->getReferenceCount(), 1);

    EXPECT_TRUE(object->drop());
    EXPECT_EQ(steps, (std::vector<std::string>{"onDelete derived count 0", "derived destructor", "destructor"}));
}

TEST(ReferenceCounted, OnlyTheDropOfTheLastReferenceDestroys)
{
    std::vector<std::string> steps;
    Tracked* object = new Tracked(&steps, 1);
    object->grab();
    EXPECT_EQ(object->getReferenceCount(), 2);

    EXPECT_FALSE(object->drop());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(object->getReferenceCount(), 1);

    EXPECT_TRUE(object->drop());
    EXPECT_EQ(steps.size(), 2u);
}

TEST(ReferenceCounted, ObjectMadeForIntrusivePointersStartsAtZero)
{
    std::vector<std::string> steps;
    {
        // The pointer adds the first reference, 0 to 1. Starting at 1, the object would outlive
        // the pointer with a count of 1.
        boost::intrusive_ptr<Tracked> holder(new Tracked(&steps, 0));
        EXPECT_EQ(holder->getReferenceCount(), 1);
        {
            boost::intrusive_ptr<Tracked> second = holder;
            EXPECT_EQ(holder->getReferenceCount(), 2);
        }
        EXPECT_EQ(holder->getReferenceCount(), 1);
        EXPECT_TRUE(steps.empty());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"onDelete tracked count 0", "destructor"}));
}

class IFirst : public virtual korin::IReferenceCounted
{
public:
    virtual int first() const = 0;
};

class ISecond : public virtual korin::IReferenceCounted
{
public:
    virtual int second() const = 0;
};

class Both : public IFirst, public ISecond
{
public:
    // No start value is passed, so the counter takes its default of 1; the first grab in the test
    // makes it 2.
    explicit Both(bool* destroyed) : Destroyed(destroyed) {}
    ~Both() override { *Destroyed = true; }
    int first() const override { return 1; }
    int second() const override { return 2; }

private:
    bool* Destroyed;
};

TEST(ReferenceCounted, TwoVirtuallyDerivedInterfacesShareOneCounter)
{
    bool destroyed = false;
    Both* object = new Both(&destroyed);
    IFirst* first = object;
    ISecond* second = object;

    first->grab();
    EXPECT_EQ(second->getReferenceCount(), 2);
    EXPECT_FALSE(second->drop());
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_FALSE(destroyed);

    {
        // Intrusive pointers through either interface count on the same counter.
        boost::intrusive_ptr<IFirst> a(first);
        boost::intrusive_ptr<ISecond> b(second);
        EXPECT_EQ(object->getReferenceCount(), 3);
    }
    EXPECT_EQ(object->getReferenceCount(), 1);

    EXPECT_TRUE(second->drop());
    EXPECT_TRUE(destroyed);
}

} // namespace
