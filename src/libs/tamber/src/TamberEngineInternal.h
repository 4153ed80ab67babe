#pragma once
// The sound engine behind its facade: it owns every data source and emitter in id-keyed
// containers and resolves the handles that callers hold. What is here is the handle side of
// the engine: its containers, their access controllers, the release list and the stamp table.

#include <atomic>
#include <cstdint>
#include <list>

#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/Handle.h"
#include "src/libs/tamber/src/PriorityBankManager.h"
#include "src/libs/tamber/src/TamberLocks.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

class DataObj;
class EmitterObj;

class TamberEngineInternal
{
public:
    // The one engine; null before it is created and after it is destroyed. Handles link to this
    // pointer, not to the engine.
    static TamberEngineInternal* s_tamberEngineInternal;

    TamberEngineInternal();
    virtual ~TamberEngineInternal();
    TamberEngineInternal(const TamberEngineInternal&) = delete;
    TamberEngineInternal& operator=(const TamberEngineInternal&) = delete;

    // Resolve a handle; the caller holds read access on the main controller of that kind.
    DataObj* GetDataObject(DataHandle& handle);
    EmitterObj* GetEmitterObject(EmitterHandle& handle);

    void IncreaseDataObjectRefCount(DataHandle& handle);
    // Also queues the data source for re-examination by the source pass.
    void DecreaseDataObjectRefCount(DataHandle& handle);
    void IncreaseEmitterObjectRefCount(EmitterHandle& handle);
    void DecreaseEmitterObjectRefCount(EmitterHandle& handle);

    bool IsValid(DataHandle& handle);
    bool IsValid(EmitterHandle& handle);

    std::int64_t GetFreeDataObjectId();
    std::int64_t GetFreeEmitterObjectId();

    // A new object gets the next stamp slot and the handle the engine returns for it (which holds
    // one reference); the slot cursor then moves on.
    DataHandle MakeDataHandle(DataObj* data);
    EmitterHandle MakeEmitterHandle(EmitterObj* emitter);

    // Take an object out of its main container (or, failing that, its pending one) and invalidate
    // the stamp of its slot. The caller holds write access on the main controller of that kind.
    DataObj* DetachDataObject(std::int64_t id);
    EmitterObj* DetachEmitterObject(std::int64_t id);

    // Under the release-list lock: appends the data source unless it is already queued.
    void QueueDataObject(DataObj* data);

    // The current counter of a stamp slot.
    std::uint32_t GetStamp(std::uint32_t slot) const { return m_stamps[slot & 15].load(std::memory_order_relaxed); }

    HandlableContainer& GetMainDataContainer() { return m_dataObjects; }
    HandlableContainer& GetPendingDataContainer() { return m_pendingDataObjects; }
    HandlableContainer& GetMainEmitterContainer() { return m_emitterObjects; }
    HandlableContainer& GetPendingEmitterContainer() { return m_pendingEmitterObjects; }
    AccessController& GetDataAccess() { return m_dataAccess; }
    AccessController& GetPendingDataAccess() { return m_pendingDataAccess; }
    AccessController& GetEmitterAccess() { return m_emitterAccess; }
    AccessController& GetPendingEmitterAccess() { return m_pendingEmitterAccess; }

    // Configures one of the priority banks; false for an unknown bank or without a bank manager.
    bool SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                         PriorityBankBehavior behaviour);
    // The engine's two banks; null when they could not be made.
    PriorityBankManager* GetPriorityBankManager() { return m_priorityBankManager; }

    using ReleaseList = std::list<DataObj*, TamberAllocator<DataObj*>>;
    ReleaseList& GetReleaseList() { return m_releaseList; }
    Mutex& GetReleaseListLock() { return m_releaseListLock; }

private:
    Handlable* Resolve(Handle& handle, HandlableContainer& main, HandlableContainer& pending,
                       AccessController& pendingAccess);
    void Invalidate(const Handlable* object);

    HandlableContainer m_dataObjects;
    HandlableContainer m_pendingDataObjects;
    AccessController m_dataAccess;
    AccessController m_pendingDataAccess;
    ReleaseList m_releaseList;
    Mutex m_releaseListLock;
    HandlableContainer m_emitterObjects;
    HandlableContainer m_pendingEmitterObjects;
    AccessController m_emitterAccess;
    AccessController m_pendingEmitterAccess;
    PriorityBankManager* m_priorityBankManager = nullptr;

    // Incremented (under write access on the object's main controller) whenever an object of the
    // slot is taken out to be destroyed; read without a lock by resolutions.
    std::atomic<std::uint32_t> m_stamps[16] = {};
    std::uint32_t m_stampCursor = 0;
};

// The engine, created on first use.
TamberEngineInternal* GetTamberEngineInternal();

} // namespace tamber
