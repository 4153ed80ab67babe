// The program on the sample application folder: mkapp writes the folder, tarn runs headless
// for a number of frames on it, and its output shows the start-up, the top-level states it went
// through and the frames it ran.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/app/SampleFolder.h"
#include "tests/support/TempFolder.h"

namespace tarn
{
namespace test
{
namespace
{

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tarn headless in `folder` for `frames` frames; its exit status, the output in `output`.
int runHeadless(const std::string& folder, int frames, std::string& output)
{
    const std::string outputPath = folder + "/output.txt";
    const std::string command =
        "cd '" + folder +
        "' && env -u DISPLAY EGL_PLATFORM=surfaceless TARN_EXIT_AFTER_FRAMES=" + std::to_string(frames) +
        " TARN_PPS_ROOT='" + folder + "/pps' timeout 120 '" + TARN_PROGRAM + "' >'" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    output = readFile(outputPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The "iFPS: enter state X" and "iFPS: leave state X" lines, in order.
std::vector<std::string> stateChanges(const std::string& output)
{
    std::vector<std::string> changes;
    static const std::regex line("iFPS: (enter|leave) state ([A-Za-z]+)");
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        changes.push_back((*it)[1].str() + " " + (*it)[2].str());
    return changes;
}

TEST(EndToEndTest, SampleFolderRunsThroughTheFrontEndIntoLoading)
{
    TempFolder folder{"tarn_e2e"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    for (const char* written : {"app/native/data/Constants.bin", "app/native/data/Res.array", "app/native/data/3d.pak",
                                "app/native/data/2d.pak", "app/native/data/automat.pak", "app/native/data/structs.pak",
                                "app/native/data/texts.pak", "app/native/data/texts.header",
                                "app/native/data/automat/toplevel.sa", "app/native/data/intro/logo.mp4"})
        EXPECT_TRUE(std::filesystem::exists(folder / written)) << written;

    std::string output;
    ASSERT_EQ(runHeadless(folder.path(), 12, output), 0) << output;

    // The level loader of the gameplay state is not built, so the flow waits in the loading
    // state; the automat leaves it only when the program ends.
    const std::vector<std::string> expected = {"enter MovieState",      "leave MovieState",  "enter PreloadingState",
                                               "leave PreloadingState", "enter FlashMenu",   "leave FlashMenu",
                                               "enter LoadingState",    "leave LoadingState"};
    EXPECT_EQ(stateChanges(output), expected) << output;

    // Start-up read the automat from its resource, the front end chose English, found its
    // texts in the texts archive and saved the settings.
    EXPECT_NE(output.find("stateautomat resid = 4891; file name: data/automat/toplevel.sa"), std::string::npos);
    EXPECT_NE(output.find("FlashMenu->FocusGain"), std::string::npos);
    EXPECT_NE(output.find("CZipReader::openFile"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(folder / "data/SaveGame.bin")) << output;
    EXPECT_NE(output.find("tarn: 12 frames run headless"), std::string::npos) << output;
}

TEST(EndToEndTest, SecondStartKeepsTheSavedLanguage)
{
    TempFolder folder{"tarn_e2e2"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string first;
    ASSERT_EQ(runHeadless(folder.path(), 3, first), 0) << first;
    const std::string saved = readFile(folder / "data/SaveGame.bin");
    ASSERT_FALSE(saved.empty());

    // The language is known now: the front end neither chooses nor saves it again.
    std::string second;
    ASSERT_EQ(runHeadless(folder.path(), 3, second), 0) << second;
    EXPECT_EQ(readFile(folder / "data/SaveGame.bin"), saved);
    EXPECT_EQ(stateChanges(second), stateChanges(first)) << second;
}

} // namespace
} // namespace test
} // namespace tarn
