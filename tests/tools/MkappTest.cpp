// mkapp as a user runs it: --help and -h print the usage and write nothing, unknown options and
// wrong operands are refused with status 2, a folder is written where it is asked for, and a
// full disk fails the run without cutting any file already there.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tarn {
namespace test {
namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome
{
    int status;
    std::string output;
    std::string errors;
};

// mkapp with the arguments (each quoted), run in `folder`.
Outcome mkapp(const std::string& folder, const std::vector<std::string>& arguments)
{
    std::string command = "cd '" + folder + "' && '" + TARN_MKAPP + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " >'" + folder + "/.out' 2>'" + folder + "/.err'";
    const int status = std::system(command.c_str());
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(folder + "/.out"), readFile(folder + "/.err")};
    std::filesystem::remove(folder + "/.out");
    std::filesystem::remove(folder + "/.err");
    return run;
}

bool isEmpty(const std::string& folder) { return std::filesystem::is_empty(folder); }

TEST(MkappTest, HelpPrintsTheUsageAndWritesNothing)
{
    for (const char* help : {"--help", "-h"})
    {
        TempFolder folder{"tarn_mkapp"};
        ASSERT_TRUE(folder.valid());
        const Outcome run = mkapp(folder.path(), {help});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_NE(run.output.find("usage: mkapp <root>"), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, "") << help;
        EXPECT_TRUE(isEmpty(folder.path())) << help << " wrote something";
    }
}

TEST(MkappTest, UnknownOptionsAndWrongOperandsAreRefused)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "mkapp: unknown option --bogus"},
        {{"-x", "root"}, "mkapp: unknown option -x"},
        {{"root", "--help-me"}, "mkapp: unknown option --help-me"},
        {{}, "mkapp: no folder given"},
        {{""}, "mkapp: no folder given"},
        {{"one", "two"}, "mkapp: one folder only"},
    };
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_mkapp"};
        ASSERT_TRUE(folder.valid());
        const Outcome run = mkapp(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("usage: mkapp"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << c.message;
        EXPECT_TRUE(isEmpty(folder.path())) << c.message << ": something was written";
    }
}

TEST(MkappTest, WritesTheFolderItIsGiven)
{
    TempFolder folder{"tarn_mkapp"};
    ASSERT_TRUE(folder.valid());
    // After "--" a name that begins with a dash is a folder.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"sample"}, std::vector<std::string>{"--", "-sample"}})
    {
        const Outcome run = mkapp(folder.path(), arguments);
        const std::string root = folder / arguments.back();
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(std::filesystem::exists(root + "/app/native/data/Constants.bin")) << root;
        EXPECT_TRUE(std::filesystem::is_directory(root + "/data")) << root;
        EXPECT_TRUE(std::filesystem::exists(root + "/app/native/reel_effects.bdae")) << root;
    }
}

TEST(MkappTest, AFileThatCannotBeWrittenFailsTheRun)
{
    // A folder where the index file goes: that file cannot be written, the others still are.
    TempFolder folder{"tarn_mkapp"};
    ASSERT_TRUE(folder.valid());
    const std::string root = folder / "sample";
    ASSERT_TRUE(std::filesystem::create_directories(root + "/app/native/data/Res.array"));
    const Outcome run = mkapp(folder.path(), {"sample"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("mkapp: cannot write sample/app/native/data/Res.array"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(std::filesystem::exists(root + "/app/native/data/Constants.bin"));
}

// Every file under `root` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().string()] = readFile(entry.path().string());
    return files;
}

// A full disk part way through a run over an existing folder: the files that cannot be written
// are named and fail the run, and every file of the earlier run stays whole (none is cut or
// emptied, and no temporary file is left beside it).
TEST(MkappTest, AFullDiskLeavesEveryEarlierFileWhole)
{
    TempFolder folder{"tarn_mkapp"};
    ASSERT_TRUE(folder.valid());
    ASSERT_EQ(mkapp(folder.path(), {"sample"}).status, 0);
    const std::map<std::string, std::string> before = snapshot(folder / "sample");

    // Files past 32 KiB cannot be written (the signal the system would send is ignored, as a
    // full disk sends none); the messages stay far below that.
    const std::string command = "cd '" + folder.path() + "' && trap '' XFSZ && ulimit -f 64 && '" + TARN_MKAPP +
                                "' sample >'" + folder.path() + "/.out' 2>'" + folder.path() + "/.err'";
    const int status = std::system(command.c_str());
    const std::string errors = readFile(folder / ".err");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << errors;
    EXPECT_NE(errors.find("mkapp: cannot write sample/app/native/data/3d.pak"), std::string::npos) << errors;
    const std::map<std::string, std::string> after = snapshot(folder / "sample");
    for (const auto& [path, bytes] : before)
    {
        const auto found = after.find(path);
        EXPECT_TRUE(found != after.end() && found->second == bytes) << path << " was changed";
    }
    for (const auto& entry : after)
        EXPECT_TRUE(before.count(entry.first)) << entry.first << " was left behind";
}

} // namespace
} // namespace test
} // namespace tarn
