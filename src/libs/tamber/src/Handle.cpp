#include "src/libs/tamber/src/Handle.h"

#include "src/libs/tamber/src/Handlable.h"
#include "src/libs/tamber/src/TamberEngineInternal.h"

namespace tamber
{

DataHandle::DataHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
                       std::uint32_t slot)
    : Handle(id, engine, object, stamp, slot)
{
    if (TamberEngineInternal* linked = LinkedEngine())
    {
        if (m_object)
            m_object->Retain();
        else
            linked->IncreaseDataObjectRefCount(*this);
    }
}

DataHandle::DataHandle(const DataHandle& other) : Handle(other)
{
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->IncreaseDataObjectRefCount(*this);
}

DataHandle& DataHandle::operator=(const DataHandle& other)
{
    if (this == &other)
        return *this;
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->DecreaseDataObjectRefCount(*this);
    Handle::operator=(other);
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->IncreaseDataObjectRefCount(*this);
    return *this;
}

DataHandle::~DataHandle()
{
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->DecreaseDataObjectRefCount(*this);
}

EmitterHandle::EmitterHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
                             std::uint32_t slot)
    : Handle(id, engine, object, stamp, slot)
{
    if (TamberEngineInternal* linked = LinkedEngine())
    {
        if (m_object)
            m_object->Retain();
        else
            linked->IncreaseEmitterObjectRefCount(*this);
    }
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other)
{
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->IncreaseEmitterObjectRefCount(*this);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other)
{
    if (this == &other)
        return *this;
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->DecreaseEmitterObjectRefCount(*this);
    Handle::operator=(other);
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->IncreaseEmitterObjectRefCount(*this);
    return *this;
}

EmitterHandle::~EmitterHandle()
{
    if (TamberEngineInternal* linked = LinkedEngine())
        linked->DecreaseEmitterObjectRefCount(*this);
}

} // namespace tamber
