#pragma once
// A growable array of plain values in TamberAlloc memory. Unlike a standard container it never
// throws: a growth that cannot get its memory reports false and leaves the array as it was.
// The mixer's source list and the priority banks keep their members in it.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/MemoryHooks.h"

namespace tamber
{

template <class T> class TamberArray
{
    static_assert(std::is_trivially_copyable_v<T>, "TamberArray holds plain values only");

public:
    TamberArray() = default;
    ~TamberArray() { Free(); }
    TamberArray(const TamberArray&) = delete;
    TamberArray& operator=(const TamberArray&) = delete;

    std::int32_t Size() const { return m_size; }
    std::int32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }
    T& operator[](std::int32_t index) { return m_items[index]; }
    const T& operator[](std::int32_t index) const { return m_items[index]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_size; }

    // Room for `count` items without growing; false (and nothing changed) when the memory cannot be had.
    bool Reserve(std::int64_t count)
    {
        if (count <= m_capacity)
            return true;
        if (count > INT32_MAX)
            return false;
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
        T* items = static_cast<T*>(TamberAlloc(bytes));
        if (!items)
            return false;
        if (m_size > 0)
            std::memcpy(static_cast<void*>(items), m_items, static_cast<std::size_t>(m_size) * sizeof(T));
        TamberFree(m_items);
        m_items = items;
        m_capacity = static_cast<std::int32_t>(count);
        return true;
    }

    // False when the array is full and cannot grow.
    bool Append(const T& item)
    {
        if (m_size == m_capacity)
        {
            const std::int64_t grown = m_capacity < 4 ? 4 : static_cast<std::int64_t>(m_capacity) * 2;
            if (!Reserve(grown) && !Reserve(static_cast<std::int64_t>(m_size) + 1))
                return false;
        }
        m_items[m_size++] = item;
        return true;
    }

    // Later items move up, keeping their order.
    void RemoveAt(std::int32_t index)
    {
        if (index < 0 || index >= m_size)
            return;
        if (index + 1 < m_size)
            std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                         static_cast<std::size_t>(m_size - index - 1) * sizeof(T));
        --m_size;
    }

    void Clear() { m_size = 0; }

    void Free()
    {
        TamberFree(m_items);
        m_items = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

private:
    T* m_items = nullptr;
    std::int32_t m_size = 0;
    std::int32_t m_capacity = 0;
};

} // namespace tamber
