#pragma once
// The engine's in-place heap sort. The archive readers sort their entry lists with it;
// it is not stable, and the order it leaves equal elements in follows from these exact steps.

#include <utility>

namespace korin {
namespace core {

namespace detail {
// Sinks element k within bound b, elements counted from 1 (element k is array[k - 1]).
template <class T>
inline void heapsink(T* array, int k, int b)
{
    while (2 * k < b)
    {
        int j = 2 * k;
        if (j + 1 < b && array[j - 1] < array[j])
            j = j + 1;
        if (!(array[k - 1] < array[j - 1]))
            return;
        using std::swap;
        swap(array[j - 1], array[k - 1]);
        k = j;
    }
}
} // namespace detail

// Sorts `size` elements ascending by their operator<.
template <class T>
inline void heapsort(T* array, int size)
{
    if (!array || size < 2)
        return;
    for (int i = (size - 1) / 2; i >= 0; --i)
        detail::heapsink(array, i + 1, size + 1);
    for (int i = size - 1; i > 0; --i)
    {
        using std::swap;
        swap(array[0], array[i]);
        detail::heapsink(array, 1, i + 1);
    }
}

} // namespace core
} // namespace korin
