#include "engine/core/processBuffer.h"

#include <cstdio>
#include <functional>

#include "engine/ILogger.h"
#include "engine/core/SSharedString.h"
#include "engine/core/korinInit.h"
#include "engine/core/korinMemory.h"
#include "engine/core/os.h"

namespace korin {
namespace core {

namespace {

typedef std::int64_t Word;
static_assert(sizeof(Word) == ProcessBufferWordBytes, "one heap word");

// Words needed for `bytes` of payload, computed in 64 bits.
std::int64_t wordsFor(std::int64_t bytes) { return (bytes + ProcessBufferWordBytes - 1) / ProcessBufferWordBytes; }

class CProcessBufferHeap
{
public:
    CProcessBufferHeap() = default;
    ~CProcessBufferHeap();
    CProcessBufferHeap(const CProcessBufferHeap&) = delete;
    CProcessBufferHeap& operator=(const CProcessBufferHeap&) = delete;

    int setSize(int bytes, bool force);
    void* alloc(int bytes);
    void release(void* p);
    int dump(ILogger* logger, ELOG_LEVEL level) const;

    int size() const { return static_cast<int>((End - Begin) * ProcessBufferWordBytes); }
    int available() const { return static_cast<int>((End - Top) * ProcessBufferWordBytes - ProcessBufferBlockOverhead); }

    bool ExcessEnabled = true;

private:
    bool inHeap(const void* p) const
    {
        // std::less gives a total order even for pointers into unrelated blocks.
        const std::less<const void*> before;
        return Area && !before(p, Begin) && before(p, End);
    }

    Word* Area = nullptr;  // the sentinel word; the area starts here
    Word* Begin = nullptr; // first block
    Word* End = nullptr;   // one past the last word
    Word* Top = nullptr;   // first free word
    int ConfiguredSize = 0;
};

CProcessBufferHeap::~CProcessBufferHeap()
{
    if (setSize(0, false) == 1)
    {
        os::Printer::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
        dump(os::Printer::Logger, ELL_ERROR);
        setSize(0, true);
    }
}

int CProcessBufferHeap::setSize(int bytes, bool force)
{
    const std::int64_t words = wordsFor(bytes);
    // A negative size, or one whose rounded byte count no longer fits the int the
    // heap reports its size in, is refused like an area that cannot be had.
    if (bytes < 0 || words * ProcessBufferWordBytes > INT_MAX)
        return 2;

    if (Area)
    {
        if (words == End - Begin)
            return 0;
        if (Top > Begin && !force)
            return 1;
        ::operator delete[](Area);
        Area = Begin = End = Top = nullptr;
    }
    if (words == 0)
        return 0;

    void* area = ::operator new[](static_cast<std::size_t>(words + 1) * sizeof(Word), memory::EMH_DEFAULT);
    if (!area)
        return 2;
    Area = static_cast<Word*>(area);
    // The sentinel stops every merge at the bottom of the heap.
    Area[0] = 0;
    Begin = Top = Area + 1;
    End = Begin + words;
    return 0;
}

void* CProcessBufferHeap::alloc(int bytes)
{
    if (bytes < 0)
        return nullptr;
    if (!Area)
        setSize(ConfiguredSize, false);

    const std::int64_t n = wordsFor(bytes) + 2;
    if (End - Top < n)
        return ExcessEnabled ? ::operator new[](static_cast<std::size_t>(bytes), memory::EMH_DEFAULT) : nullptr;

    Word* header = Top;
    header[0] = n;
    header[n - 1] = n;
    Top += n;
    return header + 1;
}

void CProcessBufferHeap::release(void* p)
{
    if (!inHeap(p))
    {
        // Not ours: it came from the excess path.
        if (p)
            ::operator delete[](p);
        return;
    }

    Word* header = static_cast<Word*>(p) - 1;
    const Word n = header[0];
    header[0] = header[n - 1] = -n;

    if (Top[-1] < 0)
    {
        // The block was on top: drop it, and the free block beneath it if there is one.
        Top -= n;
        if (Top[-1] < 0)
            Top += Top[-1];
        return;
    }

    // Blocks in use lie above: merge with a free neighbour on either side, so that
    // free blocks never touch and a later release on top can fall past them all.
    Word length = n;
    if (header[-1] < 0)
    {
        const Word below = -header[-1];
        header -= below;
        length += below;
        header[0] = header[length - 1] = -length;
    }
    const Word above = header[length];
    if (above < 0)
    {
        length += -above;
        header[0] = header[length - 1] = -length;
    }
}

int CProcessBufferHeap::dump(ILogger* logger, ELOG_LEVEL level) const
{
    int inUse = 0;
    for (const Word* block = Begin; block && block < Top;)
    {
        const Word n = block[0];
        if (n < 0)
        {
            block += -n;
            continue;
        }
        if (n < 2)
            break; // not a block header: stop rather than walk forever
        if (logger)
        {
            char line[1024];
            std::snprintf(line, sizeof(line), "0x%08lx: %8d", reinterpret_cast<unsigned long>(block + 1),
                          static_cast<int>((n - 2) * ProcessBufferWordBytes));
            logger->log(line, level);
        }
        ++inUse;
        block += n;
    }
    return inUse;
}

// Built before every ordinary static object and destroyed after all of them, so
// that buffers taken or released by other objects' constructors and destructors
// still find the heap.
__attribute__((init_priority(1000))) CProcessBufferHeap ProcessBufferHeap;

struct SProcessBufferHeapRegistrar
{
    // The shared-string heap's step comes first of all, whichever static initialiser runs first.
    SProcessBufferHeapRegistrar()
    {
        registerSharedStringHeapInit();
        registerInitStep(processBufferHeapInit);
    }
} ProcessBufferHeapRegistrar;

} // namespace

void* allocProcessBuffer(int bytes) { return ProcessBufferHeap.alloc(bytes); }

void releaseProcessBuffer(void* p) { ProcessBufferHeap.release(p); }

int setProcessBufferHeapSize(int bytes) { return ProcessBufferHeap.setSize(bytes, false); }

int getProcessBufferHeapSize() { return ProcessBufferHeap.size(); }

int getProcessBufferHeapAvailableMemory() { return ProcessBufferHeap.available(); }

bool isProcessBufferHeapExcessEnabled() { return ProcessBufferHeap.ExcessEnabled; }

void setProcessBufferHeapExcessEnabled(bool enabled) { ProcessBufferHeap.ExcessEnabled = enabled; }

int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level) { return ProcessBufferHeap.dump(logger, level); }

void processBufferHeapInit(bool starting)
{
    if (starting)
    {
        ProcessBufferHeap.setSize(ProcessBufferHeapDefaultSize, false);
        return;
    }
    if (ProcessBufferHeap.setSize(0, false) == 1)
    {
        os::Printer::log("Freeing process buffer heap would fail due to the following allocated blocks:", ELL_ERROR);
        ProcessBufferHeap.dump(os::Printer::Logger, ELL_ERROR);
        os::Printer::log("Freeing anyways (at Korin exit)", ELL_ERROR);
        ProcessBufferHeap.setSize(0, true);
    }
}

} // namespace core
} // namespace korin
