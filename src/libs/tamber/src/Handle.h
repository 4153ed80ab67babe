#pragma once
// Value handles to the engine's data sources and emitters: an id, a cached object pointer and the
// time stamp that says whether the cached pointer may still be trusted. A handle whose object is
// gone resolves to nothing. Handles also count references on their object while the engine lives.

#include <cstdint>

namespace tamber
{

class Handlable;
class TamberEngineInternal;

class Handle
{
public:
    // The invalid handle: id -1, no engine, no object.
    Handle() = default;
    Handle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp, std::uint32_t slot)
        : m_id(id), m_timeStamp(stamp), m_stampSlot(slot), m_object(object), m_engine(engine)
    {
    }
    virtual ~Handle() = default;

    virtual std::int64_t GetId() const { return m_id; }
    virtual Handlable* GetObjectPointer() const { return m_object; }
    virtual void GetTimeStamp(std::uint32_t& stamp, std::uint32_t& slot) const
    {
        stamp = m_timeStamp;
        slot = m_stampSlot;
    }
    virtual void SetTimeStamp(std::uint32_t stamp, std::uint32_t slot)
    {
        m_timeStamp = stamp;
        m_stampSlot = slot;
    }

    // Handles are equal when their ids are; nothing else is compared.
    bool operator==(const Handle& other) const { return m_id == other.m_id; }
    bool operator!=(const Handle& other) const { return m_id != other.m_id; }

    TamberEngineInternal** GetEngineLink() const { return m_engine; }

protected:
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;
    // The engine the link points at, or null when there is no link or the engine is gone.
    TamberEngineInternal* LinkedEngine() const { return m_engine ? *m_engine : nullptr; }

    // The reference counting every kind of handle shares. A kind differs only in the engine steps
    // it names (its increase and decrease), which take the kind's own handle type. Defined in
    // Handle.cpp, next to the kinds that use them.
    template <class Kind>
    using CountStep = void (TamberEngineInternal::*)(Kind&);
    // Runs the step for the handle while its engine lives.
    template <class Kind>
    static void Count(Kind& handle, CountStep<Kind> step);
    // A handle made with its object takes the reference on the object directly; one made by id
    // alone asks the engine to find the object.
    template <class Kind>
    static void CountNew(Kind& handle, CountStep<Kind> increase);
    // Gives up the reference of the old value and takes one on the new.
    template <class Kind>
    static Kind& Assign(Kind& handle, const Kind& other, CountStep<Kind> increase, CountStep<Kind> decrease);

    std::int64_t m_id = -1;
    std::uint32_t m_timeStamp = 0;
    std::uint32_t m_stampSlot = 0;
    Handlable* m_object = nullptr;
    // Points at the engine's static instance pointer, so that handles outliving the engine
    // see it gone and stop counting.
    TamberEngineInternal** m_engine = nullptr;
};

class DataHandle : public Handle
{
public:
    DataHandle() = default;
    DataHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
               std::uint32_t slot);
    DataHandle(const DataHandle& other);
    DataHandle& operator=(const DataHandle& other);
    ~DataHandle() override;
};

class EmitterHandle : public Handle
{
public:
    EmitterHandle() = default;
    EmitterHandle(std::int64_t id, TamberEngineInternal** engine, Handlable* object, std::uint32_t stamp,
                  std::uint32_t slot);
    EmitterHandle(const EmitterHandle& other);
    EmitterHandle& operator=(const EmitterHandle& other);
    ~EmitterHandle() override;
};

} // namespace tamber
