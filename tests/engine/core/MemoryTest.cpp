// Every allocation of the program ends in the hooks: blocks are zero-filled, a
// 0-byte request yields null, and freeing null does nothing. A runtime's own
// operators would hand out a unique non-null block for 0 bytes, so the null
// results below also show that the calls reached the hooks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "engine/core/korinMemory.h"

namespace {

using korin::memory::EMH_DEFAULT;
// The hooks only see these hints as opaque enumerations; every caller passes 0.
const swf::MemHint SwfHint = static_cast<swf::MemHint>(0);
const tamber::TamberMemHint TamberHint = static_cast<tamber::TamberMemHint>(0);

struct AllocEntry
{
    const char* name;
    std::function<void*(std::size_t)> alloc;
    std::function<void(void*)> release;
};

std::vector<AllocEntry> entries()
{
    return {
        {"operator new", [](std::size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); }},
        {"operator new[]", [](std::size_t n) { return ::operator new[](n); }, [](void* p) { ::operator delete[](p); }},
        {"operator new nothrow", [](std::size_t n) { return ::operator new(n, std::nothrow); },
         [](void* p) { ::operator delete(p, std::nothrow); }},
        {"operator new hint", [](std::size_t n) { return ::operator new(n, EMH_DEFAULT); },
         [](void* p) { ::operator delete(p, EMH_DEFAULT); }},
        {"operator new[] hint", [](std::size_t n) { return ::operator new[](n, EMH_DEFAULT); },
         [](void* p) { ::operator delete[](p, EMH_DEFAULT); }},
        {"operator new debug", [](std::size_t n) { return ::operator new(n, EMH_DEFAULT, 0, __FILE__, __LINE__); },
         [](void* p) { ::operator delete(p, EMH_DEFAULT, 0, __FILE__, __LINE__); }},
        {"operator new[] debug",
         [](std::size_t n) { return ::operator new[](n, EMH_DEFAULT, 0, __FILE__, __LINE__); },
         [](void* p) { ::operator delete[](p, EMH_DEFAULT, 0, __FILE__, __LINE__); }},
        {"korin_malloc", [](std::size_t n) { return korin_malloc(n); }, [](void* p) { EXPECT_EQ(korin_free(p), 0); }},
        {"KorinAlloc", [](std::size_t n) { return KorinAlloc(n, EMH_DEFAULT); }, [](void* p) { KorinFree(p); }},
        {"KorinAlloc debug", [](std::size_t n) { return KorinAlloc(n, EMH_DEFAULT, 0, __FILE__, __LINE__); },
         [](void* p) { KorinFree(p); }},
        {"SwfAlloc", [](std::size_t n) { return SwfAlloc(n, SwfHint); }, [](void* p) { SwfFree(p); }},
        {"SwfAlloc debug", [](std::size_t n) { return SwfAlloc(n, SwfHint, __FILE__, __LINE__); },
         [](void* p) { SwfFree(p); }},
        {"TamberAlloc", [](std::size_t n) { return TamberAlloc(n); }, [](void* p) { TamberFree(p); }},
        {"TamberAlloc hint", [](std::size_t n) { return TamberAlloc(n, TamberHint); },
         [](void* p) { TamberFree(p); }},
        {"TamberAlloc debug", [](std::size_t n) { return TamberAlloc(n, __FILE__, "name", __LINE__); },
         [](void* p) { TamberFree(p); }},
        {"TamberAlloc hint debug",
         [](std::size_t n) { return TamberAlloc(n, TamberHint, __FILE__, "name", __LINE__); },
         [](void* p) { TamberFree(p); }},
        {"SAllocator", [](std::size_t n) { return static_cast<void*>(korin::core::SAllocator<char>().allocate(n)); },
         [](void* p) { korin::core::SAllocator<char>().deallocate(static_cast<char*>(p), 0); }},
    };
}

bool allZero(const void* p, std::size_t n)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(Memory, ZeroByteRequestYieldsNullAndFreeingNullDoesNothing)
{
    for (const AllocEntry& entry : entries())
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.alloc(0), nullptr);
        entry.release(nullptr);
    }
    EXPECT_EQ(CustomAlloc(0), nullptr);
    CustomFree(nullptr);
}

TEST(Memory, EveryFreshBlockReadsZero)
{
    // Dirty a block and give it back first, so that a reused block would show
    // the old bytes unless it is cleared again.
    const std::size_t sizes[] = {1, 7, 16, 100, 4096, 70000};
    for (const AllocEntry& entry : entries())
    {
        SCOPED_TRACE(entry.name);
        for (std::size_t size : sizes)
        {
            SCOPED_TRACE(size);
            void* dirty = entry.alloc(size);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, size);
            entry.release(dirty);

            void* fresh = entry.alloc(size);
            ASSERT_NE(fresh, nullptr);
            EXPECT_TRUE(allZero(fresh, size));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fresh) % alignof(std::max_align_t), 0u);
            entry.release(fresh);
        }
    }
}

TEST(Memory, NewObjectStartsWithAllBytesZero)
{
    struct Raw
    {
        int a;
        double b;
        char text[37];
        Raw() {} // leaves every member as the allocation gave it
    };
    Raw* dirty = new Raw;
    std::memset(static_cast<void*>(dirty), 0x5A, sizeof(Raw));
    delete dirty;

    Raw* raw = new Raw;
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(allZero(raw, sizeof(Raw)));
    delete raw;

    Raw* array = new Raw[5];
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(allZero(array, 5 * sizeof(Raw)));
    delete[] array;
}

TEST(Memory, ZeroLengthNewExpressionYieldsNull)
{
    // The build checks every new-expression's result, so a 0-byte array is null
    // rather than a write through null.
    std::size_t count = 0;
    char* none = new char[count];
    EXPECT_EQ(none, nullptr);
    delete[] none;
}

TEST(Memory, SizesBeyondThirtyTwoBitsAreRefusedNotTruncated)
{
    // 2^32 + 16 would become a 16-byte block if the size were cut to 32 bits.
    const std::size_t huge = (std::size_t(1) << 32) + 16;
    EXPECT_EQ(KorinAlloc(huge, EMH_DEFAULT), nullptr);
    EXPECT_EQ(korin_malloc(huge), nullptr);
    EXPECT_EQ(SwfAlloc(huge, SwfHint), nullptr);
    EXPECT_EQ(TamberAlloc(huge), nullptr);
    EXPECT_EQ(korin::core::SAllocator<std::uint64_t>().allocate(std::size_t(-1) / 4), nullptr);
}

TEST(Memory, HooksHaveNoStatistics)
{
    EXPECT_TRUE(InitMemory());
    EXPECT_EQ(GetSystemAllocatedMemory(), 0u);
    EXPECT_EQ(GetMemoryPeak(), 0u);
}
