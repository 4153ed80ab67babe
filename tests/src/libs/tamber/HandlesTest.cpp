// Value handles to data sources and emitters, the id-keyed containers and the engine's resolution
// of handles by time stamp and id.

#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/EmitterObj.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"

using namespace tamber;

namespace
{

// Records its destruction.
class CountedObject : public Handlable
{
public:
    // The vector is borrowed and must outlive the object, because the destructor writes to it.
    CountedObject(std::int64_t id, std::vector<std::int64_t>* destroyed) : m_destroyed(destroyed) { SetId(id); }
    // The base part is still whole here, so GetId still gives the id. Ids are pushed in order of
    // destruction, which the container tests compare.
    ~CountedObject() override { m_destroyed->push_back(GetId()); }

private:
    std::vector<std::int64_t>* m_destroyed;
};

// Every test gets an engine of its own, so numbering starts afresh: the first object made has id 1
// and takes stamp slot 0.
class EngineHandles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = GetTamberEngineInternal();
        ASSERT_NE(engine, nullptr);
        // The handles that tests build from an id are given the address of this static pointer, so
        // it must name the engine the fixture works on.
        ASSERT_EQ(TamberEngineInternal::s_tamberEngineInternal, engine);
    }
    // Runs after the test body, so handles local to the body are gone before the engine is.
    void TearDown() override { DestroyEngine(); }

    // May run twice: one test calls it in its body and TearDown calls it again. Clearing the
    // pointer makes the second call pass null to TamberDelete.
    void DestroyEngine()
    {
        TamberDelete(engine);
        engine = nullptr;
    }

    // A data source made the way the engine makes one: a fresh id, a stamp slot and the handle
    // that holds one reference; it waits in the pending container or sits in the main one.
    DataHandle NewData(bool main = true)
    {
        DataObj* data = TamberNew<DataObj>();
        // The id has to be set first: MakeDataHandle and Add are given nothing but the object, and
        // the handle's id and the container's key both come from it.
        data->SetId(engine->GetFreeDataObjectId());
        DataHandle handle = engine->MakeDataHandle(data);
        if (main)
        {
            ScopedWriteAccess access(engine->GetDataAccess());
            engine->GetMainDataContainer().Add(data);
        }
        else
        {
            ScopedWriteAccess access(engine->GetPendingDataAccess());
            engine->GetPendingDataContainer().Add(data);
        }
        return handle;
    }

    // Keeps the order of NewData: id, handle, container. The handle returned is the one reference
    // to the emitter.
    EmitterHandle NewEmitter()
    {
        EmitterObj* emitter = TamberNew<EmitterObj>();
        emitter->SetId(engine->GetFreeEmitterObjectId());
        EmitterHandle handle = engine->MakeEmitterHandle(emitter);
        ScopedWriteAccess access(engine->GetEmitterAccess());
        engine->GetMainEmitterContainer().Add(emitter);
        return handle;
    }

    // Takes an emitter out and destroys it, as the engine does when it kills one.
    void KillEmitter(const EmitterHandle& handle)
    {
        EmitterObj* emitter = nullptr;
        {
            // The inner scope gives up write access before the emitter is destroyed, so its
            // destructor does not run under the lock.
            ScopedWriteAccess access(engine->GetEmitterAccess());
            emitter = engine->DetachEmitterObject(handle.GetId());
        }
        TamberDelete(emitter);
    }

    // The handle comes by non-const reference because resolving may write a fresh stamp into it.
    // The raw pointer returned adds no reference.
    EmitterObj* Resolve(EmitterHandle& handle)
    {
        ScopedReadAccess access(engine->GetEmitterAccess());
        return engine->GetEmitterObject(handle);
    }

    DataObj* Resolve(DataHandle& handle)
    {
        ScopedReadAccess access(engine->GetDataAccess());
        return engine->GetDataObject(handle);
    }

    TamberEngineInternal* engine = nullptr;
};

} // namespace

TEST(HandlableContainer, NumbersFromOneAndVisitsObjectsInAscendingIdOrder)
{
    HandlableContainer container;
    EXPECT_EQ(container.GetFreeHandleId(), 1);
    EXPECT_EQ(container.GetFreeHandleId(), 2);

    std::vector<std::int64_t> destroyed;
    for (std::int64_t id : {7, 3, 5})
        container.Add(TamberNew<CountedObject>(id, &destroyed));
    // Null is accepted and adds no entry: the walk below still finds three ids.
    container.Add(nullptr);
    std::vector<std::int64_t> order;
    for (auto& entry : container)
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 5, 7}));

    Handlable* five = container.Find(5);
    ASSERT_NE(five, nullptr);
    // Detach hands the object to the caller, who must then destroy it. A second Detach of the same
    // id finds nothing and gives null.
    EXPECT_EQ(container.Detach(5), five);
    EXPECT_EQ(container.Find(5), nullptr);
    EXPECT_EQ(container.Detach(5), nullptr);
    EXPECT_TRUE(destroyed.empty()) << "detaching does not destroy";
    TamberDelete(five);

    // Erase, unlike Detach, destroys the object: 3 follows the 5 that was deleted by hand. Clear
    // then destroys the 7 that is left.
    container.Erase(3);
    EXPECT_EQ(destroyed, (std::vector<std::int64_t>{5, 3}));
    container.Clear();
    EXPECT_TRUE(container.Empty());
    EXPECT_EQ(destroyed, (std::vector<std::int64_t>{5, 3, 7}));
}

TEST(HandlableContainer, MergeAddsTheOtherObjectsAndLeavesTheOtherContainerAlone)
{
    std::vector<std::int64_t> destroyed;
    HandlableContainer main;
    HandlableContainer pending;
    main.Add(TamberNew<CountedObject>(1, &destroyed));
    pending.Add(TamberNew<CountedObject>(2, &destroyed));
    pending.Add(TamberNew<CountedObject>(3, &destroyed));

    // Merge copies the pointers, so objects 2 and 3 are now listed in both containers. One
    // container must let go of them before the other is cleared, or they would be destroyed twice.
    main.Merge(pending);
    EXPECT_EQ(main.Size(), 3u);
    EXPECT_EQ(pending.Size(), 2u);
    EXPECT_EQ(main.Find(2), pending.Find(2));

    // The objects moved: the pending container lets go of them without destroying them.
    pending.DetachAll();
    main.Clear();
    EXPECT_EQ(destroyed.size(), 3u);
}

TEST(TamberHandle, InvalidHandleHasNoIdEngineOrObject)
{
    DataHandle invalid;
    // Starting at 99 shows that GetTimeStamp really writes zeros for an invalid handle.
    std::uint32_t stamp = 99;
    std::uint32_t slot = 99;
    invalid.GetTimeStamp(stamp, slot);
    EXPECT_EQ(invalid.GetId(), -1);
    EXPECT_EQ(invalid.GetObjectPointer(), nullptr);
    EXPECT_EQ(invalid.GetEngineLink(), nullptr);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(slot, 0u);
}

TEST(TamberHandle, HandlesAreEqualWhenTheirIdsAre)
{
    DataObj object;
    // The first two handles share just the id 5 and differ in the object and the last two numbers;
    // the third shares everything but the id. With no engine link, no engine is involved.
    DataHandle withObject(5, nullptr, &object, 3, 4);
    DataHandle withoutObject(5, nullptr, nullptr, 0, 0);
    DataHandle other(6, nullptr, &object, 3, 4);
    EXPECT_TRUE(withObject == withoutObject);
    EXPECT_FALSE(withObject == other);
    EXPECT_TRUE(withObject != other);
}

TEST_F(EngineHandles, ANewHandleHoldsOneReferenceAndEveryCopyOneMore)
{
    DataHandle handle = NewData();
    DataObj* data = Resolve(handle);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetRefCount(), 1);
    {
        // The count runs 1, 2 for the copy, 3 for the assignment, 3 after the self-assignment, 2
        // once an invalid handle is assigned over it, and 1 when the copy leaves the scope.
        DataHandle copy(handle);
        EXPECT_EQ(data->GetRefCount(), 2);
        DataHandle assigned;
        assigned = copy;
        EXPECT_EQ(data->GetRefCount(), 3);
        DataHandle& self = assigned; // through a reference: the self-assignment is what is tested
        assigned = self;
        EXPECT_EQ(data->GetRefCount(), 3) << "self-assignment changes nothing";
        assigned = DataHandle();
        EXPECT_EQ(data->GetRefCount(), 2);
    }
    EXPECT_EQ(data->GetRefCount(), 1);
}

TEST_F(EngineHandles, ReleaseNeverDrivesACountBelowZero)
{
    EmitterObj object;
    // A release at zero stays at zero; after one Retain, the first Release reaches zero and the
    // second changes nothing.
    object.Release();
    EXPECT_EQ(object.GetRefCount(), 0);
    object.Retain();
    object.Release();
    object.Release();
    EXPECT_EQ(object.GetRefCount(), 0);
}

TEST_F(EngineHandles, NewObjectsTakeStampSlotsInTurn)
{
    std::vector<EmitterHandle> handles;
    // Two more objects than the 16 slots, so the last two wrap round to slots 0 and 1 while their
    // ids go on to 17 and 18.
    for (int i = 0; i < 18; ++i)
        handles.push_back(NewEmitter());
    for (int i = 0; i < 18; ++i)
    {
        std::uint32_t stamp = 0;
        std::uint32_t slot = 0;
        handles[i].GetTimeStamp(stamp, slot);
        EXPECT_EQ(slot, static_cast<std::uint32_t>(i % 16));
        EXPECT_EQ(handles[i].GetId(), i + 1);
    }
}

TEST_F(EngineHandles, AKilledEmitterResolvesToNothingWhileItsSlotNeighbourStillResolves)
{
    std::vector<EmitterHandle> handles;
    for (int i = 0; i < 17; ++i)
        handles.push_back(NewEmitter());
    // References into the vector, so a refreshed stamp lands in the stored handle. The vector must
    // not grow from here on.
    EmitterHandle& victim = handles[0];
    EmitterHandle& neighbour = handles[16]; // the same stamp slot, 0
    EmitterObj* neighbourObject = Resolve(neighbour);
    ASSERT_NE(neighbourObject, nullptr);
    EmitterHandle victimCopy(victim);

    KillEmitter(victim);

    EXPECT_EQ(Resolve(victim), nullptr);
    EXPECT_EQ(Resolve(victimCopy), nullptr);
    EXPECT_FALSE(engine->IsValid(victim));
    // The neighbour's stamp no longer matches: it is found by id and its stamp refreshed.
    std::uint32_t stampBefore = 0;
    std::uint32_t slot = 0;
    // Read before resolving, since Resolve is what brings the handle's stamp up to date.
    neighbour.GetTimeStamp(stampBefore, slot);
    EXPECT_NE(stampBefore, engine->GetStamp(0));
    EXPECT_EQ(Resolve(neighbour), neighbourObject);
    std::uint32_t stampAfter = 0;
    neighbour.GetTimeStamp(stampAfter, slot);
    EXPECT_EQ(stampAfter, engine->GetStamp(0));
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(engine->IsValid(neighbour));
    // Counting on a stale handle is a harmless no-op.
    {
        EmitterHandle anotherStaleCopy(victim);
    }
    // The stale copy names slot 0 too, yet its coming and going left the neighbour's count alone.
    EXPECT_EQ(neighbourObject->GetRefCount(), 1);
}

TEST_F(EngineHandles, APendingObjectResolvesBeforeItJoinsTheMainContainer)
{
    DataHandle handle = NewData(false);
    DataHandle byId(handle.GetId(), &TamberEngineInternal::s_tamberEngineInternal, nullptr, 0, 0);
    DataObj* data = Resolve(byId);
    // With no object pointer in the handle, the id is all there is to find the object by, and it
    // is still in the pending container.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetId(), handle.GetId());
    EXPECT_EQ(data->GetRefCount(), 2) << "a handle made by id retains through the engine";
    EXPECT_TRUE(engine->IsValid(handle));
}

TEST_F(EngineHandles, DestroyingTheLastHandleLeavesTheSourceUnreferencedAndQueued)
{
    DataObj* data = nullptr;
    {
        DataHandle handle = NewData();
        data = Resolve(handle);
        ASSERT_NE(data, nullptr);
        // Declared after the handle, so it is destroyed first: the list is unlocked again before
        // the handle's destructor queues the source.
        ScopedLock lock(engine->GetReleaseListLock());
        engine->GetReleaseList().clear();
        // List and flag are reset together; a flag left set would keep the source from being
        // queued below.
        data->SetQueued(false);
    }
    // The pointer is still good because the source is queued for release and not yet destroyed.
    EXPECT_EQ(data->GetRefCount(), 0);
    EXPECT_TRUE(data->IsQueued());
    ASSERT_EQ(engine->GetReleaseList().size(), 1u);
    EXPECT_EQ(engine->GetReleaseList().front(), data);

    // Queued once, however often it is released.
    DataHandle again(data->GetId(), &TamberEngineInternal::s_tamberEngineInternal, nullptr, 0, 0);
    // Brings the count from 1 to 0 a second time; the flag already set keeps the list at one
    // entry.
    again = DataHandle();
    EXPECT_EQ(engine->GetReleaseList().size(), 1u);
}

TEST_F(EngineHandles, HandlesThatOutliveTheEngineNoLongerTalkToIt)
{
    DataHandle data = NewData();
    EmitterHandle emitter = NewEmitter();
    DestroyEngine();
    EXPECT_EQ(TamberEngineInternal::s_tamberEngineInternal, nullptr);

    // Copies, assignments and destruction reach no engine and no freed object.
    DataHandle dataCopy(data);
    EmitterHandle emitterCopy(emitter);
    dataCopy = data;
    emitterCopy = EmitterHandle();
    // The id is kept in the handle itself, so it can be read without the engine.
    EXPECT_EQ(dataCopy.GetId(), data.GetId());
}

TEST_F(EngineHandles, IdsOfDataSourcesAndEmittersCountSeparately)
{
    EXPECT_EQ(engine->GetFreeDataObjectId(), 1);
    EXPECT_EQ(engine->GetFreeEmitterObjectId(), 1);
    // The emitter id taken in between did not move the data counter.
    EXPECT_EQ(engine->GetFreeDataObjectId(), 2);
}
