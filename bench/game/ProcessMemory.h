#pragma once
// What the benchmarks read of the process's memory: its resident size and the heap in use.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace tarn::bench
{

// Resident memory (bytes) from /proc; 0 where it cannot be read.
inline double residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// Bytes of the heap in use (malloc's arenas and its separately mapped blocks): every allocation
// of the system ends in malloc. A sanitizer's allocator answers 0 here.
inline double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

} // namespace tarn::bench
