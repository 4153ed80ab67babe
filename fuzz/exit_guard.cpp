// Linked into every libFuzzer target (scripts/fuzz): the game ends the process at once through
// _Exit when it meets something it cannot go on from (a constant its code needs missing from the
// constants table, a damaged start-up file). libFuzzer sees no crash there and keeps no input, so
// the run would end without its reproducer. While an input runs, such an end becomes an abort,
// which libFuzzer reports as a crash and keeps under its -artifact_prefix; any other _Exit (the
// ones libFuzzer makes itself after a report) goes through untouched.
//
// The link renames libFuzzer's calls (-Wl,--wrap=LLVMFuzzerTestOneInput,--wrap=_Exit, set in
// fuzz/CMakeLists.txt), so no target changes for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int __real_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" [[noreturn]] void __real__Exit(int status);

namespace
{

std::atomic<bool> g_inInput{false};

} // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_inInput.store(true);
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    g_inInput.store(false);
    return result;
}

extern "C" [[noreturn]] void __wrap__Exit(int status)
{
    if (g_inInput.exchange(false))
    {
        std::fprintf(stderr, "fuzz: the input ended the process (status %d): reported as a crash to keep it\n",
                     status);
        std::fflush(stderr);
        std::abort();
    }
    __real__Exit(status);
}
