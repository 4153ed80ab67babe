#include "engine/core/SSharedString.h"

#include <new>

#include <boost/unordered_set.hpp>

#include "engine/core/korinInit.h"
#include "engine/core/korinMemory.h"
#include "engine/core/os.h"

namespace korin {
namespace core {
namespace detail {

namespace {

typedef SSharedStringHeapEntry::SData SData;

// Bytes taken as signed values, mixed in unsigned 32-bit arithmetic.
unsigned hashText(const char* text)
{
    unsigned h = 0;
    for (; *text; ++text)
    {
        const unsigned c = static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*text)));
        h ^= (h << 6) + c + 0x9E3779B9u + (h >> 2);
    }
    return h;
}

struct SEntryHash
{
    std::size_t operator()(const SSharedStringHeapEntry& entry) const { return hashText(entry.Data->getText()); }
    std::size_t operator()(const char* text) const { return hashText(text); }
};

struct SEntryEqual
{
    bool operator()(const SSharedStringHeapEntry& a, const SSharedStringHeapEntry& b) const
    {
        return std::strcmp(a.Data->getText(), b.Data->getText()) == 0;
    }
    bool operator()(const char* text, const SSharedStringHeapEntry& entry) const
    {
        return std::strcmp(text, entry.Data->getText()) == 0;
    }
    bool operator()(const SSharedStringHeapEntry& entry, const char* text) const
    {
        return std::strcmp(entry.Data->getText(), text) == 0;
    }
};

typedef boost::unordered_set<SSharedStringHeapEntry, SEntryHash, SEntryEqual, SAllocator<SSharedStringHeapEntry>>
    SHeap;

SHeap* Heap = nullptr;
bool StepRegistered = false;

} // namespace

SData* SSharedStringHeapEntry::SData::get(const char* text, bool create)
{
    if (!text || !*text || !Heap)
        return nullptr;

    SHeap::iterator found = Heap->find(text, SEntryHash(), SEntryEqual());
    if (found != Heap->end())
        return found->Data;
    if (!create)
        return nullptr;

    const std::size_t length = std::strlen(text);
    std::size_t bytes = length + 5;
    if (bytes < 8)
        bytes = 8;
    // Zero-filled by the allocation hooks: the count starts at 0 and the text is terminated.
    SData* data = static_cast<SData*>(::operator new[](bytes));
    if (!data)
        return nullptr;
    std::memcpy(data->getText(), text, length);

    SSharedStringHeapEntry entry;
    entry.Data = data;
    Heap->insert(entry);
    return data;
}

void SSharedStringHeapEntry::SData::release(SData* data)
{
    if (!data)
        return;
    if (Heap)
    {
        // Only this very entry is unlinked: a record left over from an earlier engine run
        // may share its text with a newer entry of the current heap.
        SHeap::iterator found = Heap->find(data->getText(), SEntryHash(), SEntryEqual());
        if (found != Heap->end() && found->Data == data)
            Heap->erase(found);
    }
    ::operator delete[](static_cast<void*>(data));
}

} // namespace detail

void initSharedStringHeap(bool start)
{
    if (start)
    {
        if (detail::Heap)
            return;
        detail::Heap = new detail::SHeap();
        if (detail::Heap)
            detail::Heap->max_load_factor(1.0f);
        return;
    }

    if (!detail::Heap)
        return;
    if (!detail::Heap->empty())
        os::Printer::log("Shared string objects not properly cleaned up", ELL_ERROR);
    // The records themselves stay with their handles: a handle that outlives the heap frees
    // its record when it lets go of it.
    delete detail::Heap;
    detail::Heap = nullptr;
}

int registerSharedStringHeapInit()
{
    if (!detail::StepRegistered)
    {
        detail::StepRegistered = true;
        registerInitStep(initSharedStringHeap);
    }
    return 0;
}

namespace {
[[maybe_unused]] const int SharedStringHeapRegistered = registerSharedStringHeapInit();
} // namespace

} // namespace core
} // namespace korin
