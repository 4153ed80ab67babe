// fuzz_replay <target> [kept-inputs folder]: runs one fuzz target, as libFuzzer would start it,
// over the empty input, the inputs its seeder writes and the inputs kept in the folder (the
// reproducers of reports once mended). A report of the sanitizers ends the process with a non-zero
// status, as it ends a fuzzing run; the name of the input runs just before it. Without libFuzzer,
// so that the test build runs every target.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/replay_targets.h"

namespace {

struct Input
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

bool readInputs(const std::filesystem::path& folder, std::vector<Input>& inputs)
{
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    if (error)
    {
        std::fprintf(stderr, "fuzz_replay: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
    {
        std::ifstream file(path, std::ios::binary);
        Input input{path.string(), {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}};
        if (file.bad())
        {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", path.c_str());
            return false;
        }
        inputs.push_back(std::move(input));
    }
    return true;
}

// The seeder runs in a child process, as scripts/fuzz runs it before the target: whatever it sets
// up stays out of the target's process.
bool writeSeeds(const fuzz::ReplayTarget& target, const std::string& folder)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("fuzz_replay: fork");
        return false;
    }
    if (child == 0)
    {
        std::string name = std::string("seeds_") + target.name;
        std::string path = folder;
        char* argv[] = {name.data(), path.data(), nullptr};
        const int status = target.seeder(2, argv);
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "fuzz_replay: the seeder of %s failed\n", target.name);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)
    {
        std::fprintf(stderr, "usage: fuzz_replay <target> [folder of kept inputs]\ntargets:");
        for (std::size_t i = 0; i < fuzz::ReplayTargetCount; ++i)
            std::fprintf(stderr, " %s", fuzz::ReplayTargets[i].name);
        std::fprintf(stderr, "\n");
        return argc == 2 ? 0 : 1;
    }
    const fuzz::ReplayTarget* target = nullptr;
    for (std::size_t i = 0; i < fuzz::ReplayTargetCount; ++i)
        if (std::strcmp(fuzz::ReplayTargets[i].name, argv[1]) == 0)
            target = &fuzz::ReplayTargets[i];
    if (!target)
    {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 1;
    }

    std::vector<Input> inputs;
    inputs.push_back({"(empty input)", {}});
    if (target->seeder)
    {
        char pattern[] = "/tmp/tarn_fuzz_seeds_XXXXXX";
        if (!mkdtemp(pattern))
        {
            std::perror("fuzz_replay: mkdtemp");
            return 1;
        }
        const bool seeded = writeSeeds(*target, pattern) && readInputs(pattern, inputs);
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        if (!seeded)
            return 1;
    }
    // Absolute: a target may change its working folder while it sets itself up.
    if (argc == 3 && std::filesystem::exists(argv[2]) && !readInputs(std::filesystem::absolute(argv[2]), inputs))
        return 1;

    if (target->initialize)
        target->initialize(&argc, &argv);
    for (const Input& input : inputs)
    {
        std::fprintf(stderr, "fuzz_replay: %s: %s (%zu bytes)\n", target->name, input.name.c_str(), input.bytes.size());
        // A copy of the input's own size, so that a read past its end is a report.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.bytes.size()]);
        std::copy(input.bytes.begin(), input.bytes.end(), copy.get());
        target->input(copy.get(), input.bytes.size());
    }
    std::fprintf(stderr, "fuzz_replay: %s: %zu inputs\n", target->name, inputs.size());
    return 0;
}
