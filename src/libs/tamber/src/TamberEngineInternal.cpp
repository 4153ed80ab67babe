#include "src/libs/tamber/src/TamberEngineInternal.h"

#include "src/libs/tamber/src/DataObj.h"
#include "src/libs/tamber/src/EmitterObj.h"

namespace tamber
{

TamberEngineInternal* TamberEngineInternal::s_tamberEngineInternal = nullptr;

TamberEngineInternal* GetTamberEngineInternal()
{
    if (!TamberEngineInternal::s_tamberEngineInternal)
        TamberEngineInternal::s_tamberEngineInternal = TamberNew<TamberEngineInternal>();
    return TamberEngineInternal::s_tamberEngineInternal;
}

TamberEngineInternal::TamberEngineInternal() : m_priorityBankManager(TamberNew<PriorityBankManager>(2)) {}

TamberEngineInternal::~TamberEngineInternal()
{
    // Handles that outlive the engine must stop talking to it before its objects go.
    if (s_tamberEngineInternal == this)
        s_tamberEngineInternal = nullptr;
    {
        ScopedLock lock(m_releaseListLock);
        m_releaseList.clear();
    }
    m_emitterObjects.Clear();
    m_pendingEmitterObjects.Clear();
    m_dataObjects.Clear();
    m_pendingDataObjects.Clear();
    TamberDelete(m_priorityBankManager);
    m_priorityBankManager = nullptr;
}

bool TamberEngineInternal::SetPriorityBank(std::int32_t bank, std::int32_t minimumPriority, std::int32_t slots,
                                           PriorityBankBehavior behaviour)
{
    if (!m_priorityBankManager)
        return false;
    return m_priorityBankManager->SetPriorityBank(bank, minimumPriority, slots, behaviour);
}

Handlable* TamberEngineInternal::Resolve(Handle& handle, HandlableContainer& main, HandlableContainer& pending,
                                         AccessController& pendingAccess)
{
    std::uint32_t stamp = 0;
    std::uint32_t slot = 0;
    handle.GetTimeStamp(stamp, slot);
    if (GetStamp(slot) == stamp && handle.GetObjectPointer())
        return handle.GetObjectPointer();

    Handlable* object = main.Find(handle.GetId());
    if (!object)
    {
        ScopedReadAccess access(pendingAccess);
        object = pending.Find(handle.GetId());
    }
    if (!object)
        return nullptr;

    const std::uint32_t objectSlot = static_cast<std::uint32_t>(object->GetStampSlot()) & 15;
    handle.SetTimeStamp(GetStamp(objectSlot), objectSlot);
    return object;
}

DataObj* TamberEngineInternal::GetDataObject(DataHandle& handle)
{
    return static_cast<DataObj*>(Resolve(handle, m_dataObjects, m_pendingDataObjects, m_pendingDataAccess));
}

EmitterObj* TamberEngineInternal::GetEmitterObject(EmitterHandle& handle)
{
    return static_cast<EmitterObj*>(Resolve(handle, m_emitterObjects, m_pendingEmitterObjects, m_pendingEmitterAccess));
}

void TamberEngineInternal::IncreaseDataObjectRefCount(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    if (DataObj* data = GetDataObject(handle))
        data->Retain();
}

void TamberEngineInternal::DecreaseDataObjectRefCount(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    if (DataObj* data = GetDataObject(handle))
    {
        data->Release();
        QueueDataObject(data);
    }
}

void TamberEngineInternal::IncreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    ScopedReadAccess access(m_emitterAccess);
    if (EmitterObj* emitter = GetEmitterObject(handle))
        emitter->Retain();
}

void TamberEngineInternal::DecreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    ScopedReadAccess access(m_emitterAccess);
    if (EmitterObj* emitter = GetEmitterObject(handle))
        emitter->Release();
}

bool TamberEngineInternal::IsValid(DataHandle& handle)
{
    ScopedReadAccess access(m_dataAccess);
    return GetDataObject(handle) != nullptr;
}

bool TamberEngineInternal::IsValid(EmitterHandle& handle)
{
    ScopedReadAccess access(m_emitterAccess);
    return GetEmitterObject(handle) != nullptr;
}

std::int64_t TamberEngineInternal::GetFreeDataObjectId()
{
    ScopedWriteAccess access(m_dataAccess);
    return m_dataObjects.GetFreeHandleId();
}

std::int64_t TamberEngineInternal::GetFreeEmitterObjectId()
{
    ScopedWriteAccess access(m_emitterAccess);
    return m_emitterObjects.GetFreeHandleId();
}

DataHandle TamberEngineInternal::MakeDataHandle(DataObj* data)
{
    if (!data)
        return DataHandle();
    data->SetStampSlot(static_cast<std::int32_t>(m_stampCursor));
    DataHandle handle(data->GetId(), &s_tamberEngineInternal, data, GetStamp(m_stampCursor), m_stampCursor);
    m_stampCursor = (m_stampCursor + 1) & 15;
    return handle;
}

EmitterHandle TamberEngineInternal::MakeEmitterHandle(EmitterObj* emitter)
{
    if (!emitter)
        return EmitterHandle();
    emitter->SetStampSlot(static_cast<std::int32_t>(m_stampCursor));
    EmitterHandle handle(emitter->GetId(), &s_tamberEngineInternal, emitter, GetStamp(m_stampCursor), m_stampCursor);
    m_stampCursor = (m_stampCursor + 1) & 15;
    return handle;
}

void TamberEngineInternal::Invalidate(const Handlable* object)
{
    if (object)
        m_stamps[static_cast<std::uint32_t>(object->GetStampSlot()) & 15].fetch_add(1, std::memory_order_relaxed);
}

DataObj* TamberEngineInternal::DetachDataObject(std::int64_t id)
{
    Handlable* object = m_dataObjects.Detach(id);
    if (!object)
    {
        ScopedWriteAccess access(m_pendingDataAccess);
        object = m_pendingDataObjects.Detach(id);
    }
    Invalidate(object);
    return static_cast<DataObj*>(object);
}

EmitterObj* TamberEngineInternal::DetachEmitterObject(std::int64_t id)
{
    Handlable* object = m_emitterObjects.Detach(id);
    if (!object)
    {
        ScopedWriteAccess access(m_pendingEmitterAccess);
        object = m_pendingEmitterObjects.Detach(id);
    }
    Invalidate(object);
    return static_cast<EmitterObj*>(object);
}

void TamberEngineInternal::QueueDataObject(DataObj* data)
{
    if (!data)
        return;
    ScopedLock lock(m_releaseListLock);
    if (data->IsQueued())
        return;
    data->SetQueued(true);
    m_releaseList.push_back(data);
}

} // namespace tamber
