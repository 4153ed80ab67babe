#pragma once
// Where a virtual operation sits in its class's table of virtual functions, read from a pointer
// to the member: under the Itanium C++ ABI (GCC and Clang on Linux, x86 and 64-bit ARM) such a
// pointer holds 1 + the slot's byte offset for a virtual operation and the function's address,
// always even, for any other. No compile-time check can see a table's order; this lets a test.

#include <cstdint>
#include <cstring>

namespace tarn {
namespace test {

// Whether this build lays pointers to members out as slotOf reads them.
constexpr bool VirtualSlotsReadable =
#if defined(__GXX_ABI_VERSION) && !defined(__arm__) && !defined(_MSC_VER)
    true;
#else
    false;
#endif

// The slot index (0 for the table's first entry after its address point), or -1 when the
// member is not virtual.
template <class TMember>
long virtualSlot(TMember member)
{
    static_assert(sizeof(TMember) == 2 * sizeof(std::uintptr_t), "a pointer to a member function of two words");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1u) == 0)
        return -1;
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

} // namespace test
} // namespace tarn
