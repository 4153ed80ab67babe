#pragma once
// The engine's in-place heap sort. The archive readers sort their entry lists with it;
// it is not stable, and the order it leaves equal elements in follows from these exact steps.

#include <utility>

namespace korin {
namespace core {

namespace detail {
// Sinks element k within bound b, elements counted from 1 (element k is array[k - 1]).
//
// The element sinks along the path of the larger children (the right one only when the left
// is less) and stops above the first child it is not less than. The path is found first, down
// to a leaf, and the stopping place is then found by climbing back: along the path the
// elements do not increase, so the climb stops at the same place a level-by-level descent
// would, with about half the comparisons of the element (it usually belongs near the bottom).
// The result is that of swapping the element down level by level.
template <class T>
inline void heapsink(T* array, int k, int b)
{
    if (2 * k >= b)
        return;
    int j = k;
    while (2 * j < b)
    {
        int c = 2 * j;
        if (c + 1 < b && array[c - 1] < array[c])
            c = c + 1;
        j = c;
    }
    while (j != k && !(array[k - 1] < array[j - 1]))
        j /= 2;
    if (j == k)
        return;
    // The path elements from below k down to j move up one level; the element goes to j.
    int levels = 0;
    for (int p = j; p != k; p /= 2)
        ++levels;
    T sinking(std::move(array[k - 1]));
    int at = k;
    while (levels > 0)
    {
        --levels;
        const int next = j >> levels;
        array[at - 1] = std::move(array[next - 1]);
        at = next;
    }
    array[j - 1] = std::move(sinking);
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
