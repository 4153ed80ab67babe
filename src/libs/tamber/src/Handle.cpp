/*
 * Keeps engine reference counts in step with the lifetime of handle values. Construction and
 * copying add a reference, destruction gives one up, and assignment does both. The shared
 * templates do the work, and each kind passes in its own engine steps. Once the engine pointer
 * behind the link is null, they count nothing.
 */
#include "src/libs/tamber/src/Handle.h"

#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"

namespace tamber
{

template <class Kind>
void Handle::Count(Kind& handle, CountStep<Kind> step)
{
    if (TamberEngineInternal* linked = handle.LinkedEngine())
        (linked->*step)(handle);
}

template <class Kind>
void Handle::CountNew(Kind& handle, CountStep<Kind> increase)
{
    if (TamberEngineInternal* linked = handle.LinkedEngine())
    {
        // The given pointer spares the engine a lookup. Copies do not take this path; they go
        // through the engine step.
        if (handle.m_object)
            handle.m_object->Retain();
        else
            (linked->*increase)(handle);
    }
}

template <class Kind>
Kind& Handle::Assign(Kind& handle, const Kind& other, CountStep<Kind> increase, CountStep<Kind> decrease)
{
    // Self-assignment must leave the count alone, since the decrease could give up the last
    // reference.
    if (&handle == &other)
        return handle;
    // Must come before the copy, while the handle still names the old object.
    Count(handle, decrease);
    // Names the base operator explicitly, because the kind's own operator= would call Assign again
    // without end.
    handle.Handle::operator=(other);
    Count(handle, increase);
    return handle;
}

DataHandle::DataHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
                       std::uint32_t slot)
    : Handle(id, engine, object, stamp, slot)
{
    CountNew(*this, &TamberEngineInternal::IncreaseDataObjectRefCount);
}

DataHandle::DataHandle(const DataHandle& other) : Handle(other)
{
    Count(*this, &TamberEngineInternal::IncreaseDataObjectRefCount);
}

DataHandle& DataHandle::operator=(const DataHandle& other)
{
    return Assign(*this, other, &TamberEngineInternal::IncreaseDataObjectRefCount,
                  &TamberEngineInternal::DecreaseDataObjectRefCount);
}

DataHandle::~DataHandle() { Count(*this, &TamberEngineInternal::DecreaseDataObjectRefCount); }

EmitterHandle::EmitterHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
                             std::uint32_t slot)
    : Handle(id, engine, object, stamp, slot)
{
    CountNew(*this, &TamberEngineInternal::IncreaseEmitterObjectRefCount);
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other)
{
    Count(*this, &TamberEngineInternal::IncreaseEmitterObjectRefCount);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other)
{
    return Assign(*this, other, &TamberEngineInternal::IncreaseEmitterObjectRefCount,
                  &TamberEngineInternal::DecreaseEmitterObjectRefCount);
}

EmitterHandle::~EmitterHandle() { Count(*this, &TamberEngineInternal::DecreaseEmitterObjectRefCount); }

} // namespace tamber
