// The program on the sample application folder: mkapp writes the folder, tarn runs headless
// for a number of frames on it, and its output shows the start-up, the top-level states it went
// through and the frames it ran; its last frame shows the front end's menus.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/app/SampleFolder.h"
#include "tests/support/ReadPng.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/CheckPointWriter.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/SampleLevelWriter.h"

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

// Red, green and blue of pixel (x, y) of an RGBA picture `width` wide.
std::vector<int> pixelAt(const std::vector<std::uint8_t>& pixels, std::uint32_t width, int x, int y)
{
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

// The brightness of a rectangle of an RGBA picture `width` wide: the mean of its pixels' mean
// channel, the spread (standard deviation) about it, and the mean of each channel.
struct Region
{
    double mean = 0, spread = 0;
    double red = 0, green = 0, blue = 0;
};

Region regionOf(const std::vector<std::uint8_t>& pixels, std::uint32_t width, int x0, int y0, int x1, int y1)
{
    Region region;
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const std::vector<int> c = pixelAt(pixels, width, x, y);
            const double v = (c[0] + c[1] + c[2]) / 3.0;
            sum += v;
            squares += v * v;
            region.red += c[0];
            region.green += c[1];
            region.blue += c[2];
            ++count;
        }
    if (count == 0)
        return region;
    region.mean = sum / count;
    region.spread = std::sqrt(std::max(0.0, squares / count - region.mean * region.mean));
    region.red /= count;
    region.green /= count;
    region.blue /= count;
    return region;
}

std::ostream& operator<<(std::ostream& out, const Region& r)
{
    return out << "mean " << r.mean << " spread " << r.spread << " (" << r.red << ", " << r.green << ", " << r.blue
               << ")";
}

// Runs tarn headless in `folder` with TARN_EXIT_AFTER_FRAMES set to `frames`; its exit status,
// its standard output in `output` and its standard error in `errors`. A run that hangs is ended
// after five minutes: a level run that keeps every frame for its screenshot takes two on a loaded
// two-core machine under the sanitizers.
int runHeadless(const std::string& folder, const std::string& frames, std::string& output, std::string& errors,
                const std::string& environment = "")
{
    const std::string outputPath = folder + "/output.txt";
    const std::string errorPath = folder + "/errors.txt";
    const std::string command = "cd '" + folder +
                                "' && env -u DISPLAY EGL_PLATFORM=surfaceless TARN_EXIT_AFTER_FRAMES='" + frames +
                                "' TARN_PPS_ROOT='" + folder + "/pps' " + environment + " timeout 300 '" + TARN_PROGRAM + "' >'" +
                                outputPath + "' 2>'" + errorPath + "'";
    int status = 0;
    // The sanitized program's leak check stops every thread through a helper that, rarely and
    // only on a loaded machine, crashes itself at exit; that says nothing about the program, whose
    // run is then repeated once. A leak it finds is reported differently and is not retried.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        status = std::system(command.c_str());
        output = readFile(outputPath);
        errors = readFile(errorPath);
        if (errors.find("LeakSanitizer has encountered a fatal error") == std::string::npos)
            break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with both streams in `output`.
int runHeadless(const std::string& folder, int frames, std::string& output)
{
    std::string errors;
    const int status = runHeadless(folder, std::to_string(frames), output, errors);
    output += errors;
    return status;
}

// TARN_SCREENSHOT for the last frame of a run of `frames` frames, named as the frame to keep:
// without TARN_SCREENSHOT_FRAME every frame is read back in case it is the last, which under the
// sanitizers doubles what a run of the front end costs. (TheLastFrameShownIsWrittenWhereTarnScreenshotSays
// checks the last frame kept without it.)
std::string lastFrameShot(const std::string& path, int frames)
{
    return "TARN_SCREENSHOT='" + path + "' TARN_SCREENSHOT_FRAME=" + std::to_string(frames);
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

TEST(EndToEndTest, SampleFolderRunsIntoTheFrontEndAndStaysThere)
{
    TempFolder folder{"tarn_e2e"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    for (const char* written :
         {"app/native/data/Constants.bin", "app/native/data/Res.array", "app/native/data/3d.pak",
          "app/native/data/2d.pak", "app/native/data/automat.pak", "app/native/data/structs.pak",
          "app/native/data/texts.pak", "app/native/data/texts.header", "app/native/data/automat/toplevel.sa",
          "app/native/data/intro/logo.mp4", "app/native/FrontEnd3D.bdae", "app/native/data/3d/frontend_act1.bdae",
          "app/native/data/3d/frontend_panel.bdae", "app/native/shaders/Panel.fsh", "app/native/shaders/Room.vsh",
          "app/native/room_floor.png", "app/native/data/swf/frontend.swf", "app/native/data/swf/frontend960_hd.swf",
          "app/native/data/fonts/default.ttf"})
        EXPECT_TRUE(std::filesystem::exists(folder / written)) << written;

    std::string output;
    ASSERT_EQ(runHeadless(folder.path(), 12, output), 0) << output;

    // The front end shows its menus until the program ends: it is left only then.
    const std::vector<std::string> expected = {"enter MovieState", "leave MovieState", "enter PreloadingState",
                                               "leave PreloadingState", "enter FlashMenu", "leave FlashMenu"};
    EXPECT_EQ(stateChanges(output), expected) << output;

    // Start-up read the automat from its resource, the front end chose English, found its
    // texts in the texts archive and saved the settings.
    EXPECT_NE(output.find("stateautomat resid = 4891; file name: data/automat/toplevel.sa"), std::string::npos);
    EXPECT_NE(output.find("FlashMenu->FocusGain"), std::string::npos);
    EXPECT_NE(output.find("CZipReader::openFile"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(folder / "data/SaveGame.bin")) << output;
    // The sound manager found the front end's music in its folder and loaded it.
    EXPECT_TRUE(std::filesystem::exists(folder / "app/native/data/audio/mus_menu.wav"));
    EXPECT_EQ(output.find("did not load"), std::string::npos) << output;
    EXPECT_NE(output.find("tarn: 12 frames run headless"), std::string::npos) << output;
}

TEST(EndToEndTest, TheLastFrameShownIsWrittenWhereTarnScreenshotSays)
{
    TempFolder folder{"tarn_e2e_shot"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    ASSERT_EQ(runHeadless(folder.path(), "6", output, errors, "TARN_SCREENSHOT='" + folder / "shot.png" + "'"), 0)
        << errors;
    // A PNG of the headless screen's size (the header's width and height, big-endian).
    const std::string png = readFile(folder / "shot.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto big = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big(16), 1024u);
    EXPECT_EQ(big(20), 600u);

    // A file that cannot be written turns a clean run into status 1, and says why.
    EXPECT_EQ(runHeadless(folder.path(), "3", output, errors, "TARN_SCREENSHOT='" + folder / "no/such/shot.png" + "'"),
              1);
    EXPECT_NE(errors.find("tarn: TARN_SCREENSHOT: cannot write"), std::string::npos) << errors;
}

// TARN_SCREENSHOT_FRAME keeps the frame it names instead of the last: the logo's black at frame
// 5 of a run that ends on the start menu. A frame the run never reaches leaves no file and
// status 1; a count that is none is refused before the run.
TEST(EndToEndTest, TarnScreenshotFrameKeepsTheFrameItNames)
{
    TempFolder folder{"tarn_e2e_shot_frame"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    const std::string shot = "TARN_SCREENSHOT='" + folder / "early.png" + "'";
    ASSERT_EQ(runHeadless(folder.path(), "150", output, errors, shot + " TARN_SCREENSHOT_FRAME=5"), 0) << errors;
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(folder / "early.png", width, height);
    ASSERT_EQ(width, 1024u);
    // Where the start menu's first button is drawn at frame 150, frame 5 shows no button orange.
    const MenuButtonLayout layout;
    EXPECT_NE(pixelAt(pixels, width, layout.left + 8, layout.firstTop + 8), (std::vector<int>{230, 140, 30}));

    std::filesystem::remove(folder / "early.png");
    EXPECT_EQ(runHeadless(folder.path(), "4", output, errors, shot + " TARN_SCREENSHOT_FRAME=9"), 1);
    EXPECT_NE(errors.find("tarn: TARN_SCREENSHOT: frame 9 was never presented"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "early.png"));
    EXPECT_EQ(runHeadless(folder.path(), "4", output, errors, shot + " TARN_SCREENSHOT_FRAME=0"), 2);
    EXPECT_NE(errors.find("TARN_SCREENSHOT_FRAME=\"0\" is not a positive frame count"), std::string::npos) << errors;
}

// What a player sees after a moment: the start menu of the wide-screen movie over the first act's
// 3D room (a new player's saved chapter is none). The movie gives the 3D panel nothing to show, so
// none hangs before the camera: the room fills the screen right of the menu.
TEST(EndToEndTest, TheStartMenuIsDrawnOverTheActsRoomWithNoPanel)
{
    TempFolder folder{"tarn_e2e_menu"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    ASSERT_EQ(runHeadless(folder.path(), "150", output, errors, lastFrameShot(folder / "menu.png", 150)), 0)
        << errors;
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(folder / "menu.png", width, height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 600u);
    auto at = [&](int x, int y) { return pixelAt(pixels, width, x, y); };
    auto sum = [](const std::vector<int>& c) { return c[0] + c[1] + c[2]; };
    // The start menu's panel and its first button (the page colours of the movie's pages).
    const MenuPage start = FrontEndPages().front();
    ASSERT_EQ(start.name, "menu_StartMenu");
    const MenuButtonLayout layout;
    EXPECT_EQ(at(layout.left - 16, layout.firstTop - 50), (std::vector<int>{start.panel.r, start.panel.g, start.panel.b}));
    EXPECT_EQ(at(layout.left + 8, layout.firstTop + 8), (std::vector<int>{230, 140, 30}));
    // Where a panel would hang, right of the menu, nothing of the menus' orange or of pale bars:
    // the back wall in the room's blue tint above the floor.
    int panelPixels = 0;
    for (int y = 170; y < 400; y += 10)
        for (int x = 580; x < 960; x += 10)
        {
            const std::vector<int> c = at(x, y);
            auto near = [&](int r, int g, int b)
            { return std::abs(c[0] - r) < 16 && std::abs(c[1] - g) < 16 && std::abs(c[2] - b) < 16; };
            panelPixels += near(230, 140, 30) || near(200, 215, 235) ? 1 : 0;
        }
    EXPECT_EQ(panelPixels, 0) << "a panel's band, frame or bars right of the menu";
    const std::vector<int> behind = at(760, 200);
    EXPECT_GT(behind[2], behind[0] + 10) << "the blue back wall where a panel would hang";
    // The first act's room around it: a lit floor below, the back wall above in its blue tint.
    int floor = 0;
    for (int x = 500; x < 1000; x += 50)
        floor += sum(at(x, 500)) > 200 ? 1 : 0;
    EXPECT_GE(floor, 9) << "the room's floor behind the menus";
    const std::vector<int> wall = at(600, 150);
    EXPECT_GT(sum(wall), 60) << "the back wall";
    EXPECT_GT(wall[2], wall[0] + 10) << "the first act's blue walls";
}

// TARN_TAPS for PLAY, then button `playButton` of the play page (0 NEW GAME, 1 CONTINUE), then
// the loading screen's start button once the level has loaded.
std::string levelTaps(int playButton)
{
    const MenuButtonLayout layout;
    const int buttonX = layout.left + layout.width / 2;
    const int firstButtonY = layout.firstTop + layout.height / 2;
    const InGameButtonPlace start = kLoadingButton;
    return "150:" + std::to_string(buttonX) + "," + std::to_string(firstButtonY) + ";200:" + std::to_string(buttonX) +
           "," + std::to_string(firstButtonY + playButton * layout.step) + ";330:" +
           std::to_string(start.left + start.width / 2) + "," + std::to_string(start.top + start.height / 2);
}

// Headless taps press PLAY and NEW GAME, then the loading screen's start button: the level
// loads and plays, and its first frames show the hall with its door closed in the doorway, its
// walls and floor textured and lit by the hall's lamp. The section's start is saved in the
// checkpoint file.
TEST(EndToEndTest, TapsStartTheSampleLevelFromTheFrontEnd)
{
    TempFolder folder{"tarn_e2e_level"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    ASSERT_EQ(runHeadless(folder.path(), "400", output, errors,
                          "TARN_TAPS='" + levelTaps(0) + "' " + lastFrameShot(folder / "level.png", 400)),
              0)
        << errors;
    const std::vector<std::string> changes = stateChanges(output);
    const std::vector<std::string> played = {"enter FlashMenu", "leave FlashMenu", "enter LoadingState",
                                             "leave LoadingState", "enter Gameplay"};
    const auto from = std::find(changes.begin(), changes.end(), "enter FlashMenu");
    ASSERT_GE(changes.end() - from, static_cast<long>(played.size())) << output;
    EXPECT_EQ(std::vector<std::string>(from, from + static_cast<long>(played.size())), played) << output;

    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(folder / "level.png", width, height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 600u);
    // The hall's closed door, placed in the doorway, in the middle below and left of the
    // reticle (brown: red over green over blue); the hall's wall at the left edge.
    const std::vector<int> doorway = pixelAt(pixels, width, 470, 360), wall = pixelAt(pixels, width, 8, 300);
    EXPECT_GT(doorway[0], doorway[1] + 40) << doorway[0] << "," << doorway[1] << "," << doorway[2];
    EXPECT_GT(doorway[1], doorway[2] + 20) << doorway[0] << "," << doorway[1] << "," << doorway[2];
    EXPECT_GT(wall[0] + wall[1] + wall[2], 60) << wall[0] << "," << wall[1] << "," << wall[2];

    // The back wall left of the door (under the objective banner, over the caption) and the floor
    // at the bottom left, beside the player's sleeve. Each is textured: its pixels spread about
    // their mean, where a flat colour would not spread at all. Wall and floor read apart.
    const Region nearWall = regionOf(pixels, width, 250, 180, 370, 330);
    const Region farWall = regionOf(pixels, width, 0, 180, 120, 330);
    const Region floor = regionOf(pixels, width, 10, 525, 150, 590);
    EXPECT_GT(nearWall.spread, 6.0) << nearWall;
    EXPECT_GT(farWall.spread, 6.0) << farWall;
    EXPECT_GT(floor.spread, 6.0) << floor;
    EXPECT_GT(std::fabs(floor.mean - nearWall.mean) + std::fabs(floor.spread - nearWall.spread), 10.0)
        << "floor " << floor << ", wall " << nearWall;
    // The lamp hangs over the hall's middle: the wall near the doorway, closer to it, is lit
    // brighter than the wall at the room's corner, each over whole courses of bricks.
    EXPECT_GT(nearWall.mean, farWall.mean * 1.08) << "near " << nearWall << ", far " << farWall;

    // A new game on the first difficulty: the start of chapter 0, section 0.
    EXPECT_EQ(readFile(folder / "data/CheckPoint.bin"), CheckPointWriter::file(sampleSectionStart(0, 0)));
}

// The pause button in the level brings the pause menu up; while the game is paused the level is
// not drawn: beside the menu's panel the screen shows the colour it is cleared with.
TEST(EndToEndTest, ThePauseMenuShowsOverTheClearedScreen)
{
    TempFolder folder{"tarn_e2e_pause"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    const std::string taps = levelTaps(0) + ";450:" + std::to_string(sample::PauseButtonX) + "," +
                             std::to_string(sample::PauseButtonY);
    ASSERT_EQ(runHeadless(folder.path(), "520", output, errors,
                          "TARN_TAPS='" + taps + "' " + lastFrameShot(folder / "pause.png", 520)),
              0)
        << errors;
    EXPECT_NE(output.find("Hud::Pause()"), std::string::npos) << output;

    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(folder / "pause.png", width, height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 600u);
    // The pause page's panel at the left (the colour of the in-game pages).
    const MenuPage pause = InGamePausePage();
    const MenuButtonLayout layout;
    EXPECT_EQ(pixelAt(pixels, width, layout.left - 16, layout.firstTop - 50),
              (std::vector<int>{pause.panel.r, pause.panel.g, pause.panel.b}));
    // Right of it, where the hall's brick wall stood: the fog colour the screen is cleared with
    // (170, 190, 215), flat.
    const Region cleared = regionOf(pixels, width, 660, 180, 1000, 330);
    EXPECT_LT(cleared.spread, 1.0) << cleared;
    EXPECT_LT(std::fabs(cleared.red - 170) + std::fabs(cleared.green - 190) + std::fabs(cleared.blue - 215), 3.0)
        << cleared;
}

// CONTINUE on a checkpoint file of the second section: the game goes there, and its first
// frames show a room through the player's eyes.
TEST(EndToEndTest, ContinueTapsGoToTheSectionOfTheCheckpointFile)
{
    TempFolder folder{"tarn_e2e_continue"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    // A first start saves the settings, which the checkpoint file's header completes.
    std::string output, errors;
    ASSERT_EQ(runHeadless(folder.path(), "3", output, errors), 0) << errors;
    CheckPointData second;
    second.section = 1;
    second.counter = 1;
    second.objective = 1;
    second.ammo = {0};
    {
        std::ofstream file(folder / "data/CheckPoint.bin", std::ios::binary | std::ios::trunc);
        file << CheckPointWriter::file(second);
    }
    ASSERT_EQ(runHeadless(folder.path(), "400", output, errors,
                          "TARN_FRAME_MS=16 TARN_TAPS='" + levelTaps(1) + "' " + lastFrameShot(folder / "continued.png", 400)),
              0)
        << errors;
    const std::vector<std::string> changes = stateChanges(output);
    ASSERT_NE(std::find(changes.begin(), changes.end(), "enter Gameplay"), changes.end()) << output;

    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(folder / "continued.png", width, height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 600u);
    // The section opens on the player's own eyes: a drawn room, not the cleared screen (read on
    // the floor, below the section's title card, which covers the middle of the screen for its
    // first seconds). The game's clock steps with the frames, so the picture does not depend on
    // how fast the machine draws them.
    const std::vector<int> floor = pixelAt(pixels, width, 440, 560);
    EXPECT_GT(floor[0] + floor[1] + floor[2], 60) << floor[0] << "," << floor[1] << "," << floor[2];
}

// A tap list that does not read is said on standard error and ignored: the run goes on.
TEST(EndToEndTest, TapsThatDoNotReadAreIgnored)
{
    TempFolder folder{"tarn_e2e_taps"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::string output, errors;
    EXPECT_EQ(runHeadless(folder.path(), "3", output, errors, "TARN_TAPS='5:10;x'"), 0) << errors;
    EXPECT_NE(
        errors.find("platform: TARN_TAPS=\"5:10;x\" is not a list of F:X,Y taps: entry 1: no \",\" after X; ignored"),
        std::string::npos)
        << errors;
    EXPECT_NE(output.find("3 frames run headless"), std::string::npos) << output;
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

// A working folder without its save folder gets one: the settings are saved on the first start.
TEST(EndToEndTest, AMissingSaveFolderIsMade)
{
    TempFolder folder{"tarn_e2e_nosave"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    std::filesystem::remove_all(folder / "data");
    std::string output;
    ASSERT_EQ(runHeadless(folder.path(), 3, output), 0) << output;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data"));
    EXPECT_TRUE(std::filesystem::exists(folder / "data/SaveGame.bin")) << output;
}

// Damaged application data ends the program with status 1 and a message on standard error
// that names the file (and for the constants table, the constant looked up), never with an
// abort, and never with frames that show nothing.
TEST(EndToEndTest, BrokenApplicationDataEndsWithStatus1AndSaysWhichFile)
{
    namespace fs = std::filesystem;
    auto replace = [](const fs::path& file, const std::string& bytes)
    {
        fs::remove_all(file);
        std::ofstream(file, std::ios::binary) << bytes;
    };
    auto truncate = [](const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); };
    const std::string constants = "app/native/data/Constants.bin";
    const std::string index = "app/native/data/Res.array";
    const std::string automat = "app/native/data/automat/toplevel.sa";
    const std::string noConstant = "no constant 3 in group 62 of app/native/data/Constants.bin";
    const std::string noAutomat =
        "tarn: the resource index app/native/data/Res.array does not name the top-level state automat";
    const std::string noStates = "tarn: the top-level state automat app/native/data/automat/toplevel.sa "
                                 "(resource 4891) has no states";
    // Bytes that read as a table of one group with a huge constant count.
    const std::string randomBytes("\x01\0\0\0\x04\0\0\0GRPA\xff\xff\xff\x7f\x13\x37\xc0\xde", 20);

    struct Case
    {
        const char* what;
        std::function<void(const fs::path& root)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"truncated constants", [&](const fs::path& root) { truncate(root / constants, 10); }, noConstant},
        {"empty constants", [&](const fs::path& root) { replace(root / constants, ""); }, noConstant},
        {"random constants", [&](const fs::path& root) { replace(root / constants, randomBytes); }, noConstant},
        {"constants folder",
         [&](const fs::path& root)
         {
             fs::remove(root / constants);
             fs::create_directories(root / constants);
         },
         noConstant},
        {"constants of other groups",
         [&](const fs::path& root)
         {
             ConstantsWriter few;
             few.set(0, 0, 1);
             replace(root / constants, few.finish());
         },
         "no constant 3 in group 62 of app/native/data/Constants.bin (1 groups"},
        {"missing index", [&](const fs::path& root) { fs::remove(root / index); }, noAutomat},
        {"truncated index", [&](const fs::path& root) { truncate(root / index, 6); }, noAutomat},
        {"index folder",
         [&](const fs::path& root)
         {
             fs::remove(root / index);
             fs::create_directories(root / index);
         },
         noAutomat},
        {"missing automat", [&](const fs::path& root) { fs::remove(root / automat); }, noStates},
        {"truncated automat", [&](const fs::path& root) { truncate(root / automat, 6); }, noStates},
        {"empty automat", [&](const fs::path& root) { replace(root / automat, ""); }, noStates},
    };
    TempFolder sample{"tarn_broken_sample"};
    ASSERT_TRUE(sample.valid());
    ASSERT_TRUE(writeSampleFolder(sample.path()));
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_broken"};
        ASSERT_TRUE(folder.valid());
        fs::copy(sample.path(), folder.path(), fs::copy_options::recursive);
        c.damage(folder.path());
        std::string output, errors;
        EXPECT_EQ(runHeadless(folder.path(), "5", output, errors), 1) << c.what << "\n" << output << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << "\n" << errors;
        EXPECT_EQ(output.find(c.message), std::string::npos) << c.what << ": failures go to standard error";
        EXPECT_EQ(stateChanges(output), std::vector<std::string>{}) << c.what;
    }
}

// A file the level reads that is damaged, where the game plays on without what it drops (no
// weapon, no objects, an object that never acts, an event or a sound less): an automat file is
// said at the default log level in one warning naming the file and what the reader refused; the
// level objects, the metatypes, the dope sheets and the sounds fail without a word, as a clean run
// into the level does. The runs go four at a time: each loads the level.
TEST(EndToEndTest, DamagedLevelFilesAreWarningsNamingTheFile)
{
    namespace fs = std::filesystem;
    const std::string data = "app/native/data/";
    auto cut = [](const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); };
    auto half = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    struct Case
    {
        const char* file;
        std::function<void(const fs::path& file)> damage;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"", nullptr, nullptr},
        {"level/metatypes.bin", half, nullptr},
        {"level/sample_objects.bin", [&](const fs::path& file) { cut(file, 0); }, nullptr},
        {"automat/player.sa", [&](const fs::path& file) { cut(file, 0); },
         "(data/automat/player.sa): the file ends before its state count; no states"},
        {"automat/player.sa", half, "(data/automat/player.sa): the file ends inside state "},
        {"automat/door_hall.sa", half, "(data/automat/door_hall.sa): the file ends inside state "},
        {"3d/soldier/soldier_animations.dope", half, nullptr},
        {"audio/lvl_4700_rifle_shot.wav", [&](const fs::path& file) { cut(file, 0); }, nullptr},
    };
    // What none of the warnings above may show in a run without one.
    const std::vector<std::string> warnings = {"is damaged", "are damaged", "the file ends", "GameObjectManager",
                                               "SoundManagerTamber"};
    TempFolder sample{"tarn_damaged_level_sample"};
    ASSERT_TRUE(sample.valid());
    ASSERT_TRUE(writeSampleFolder(sample.path()));
    for (std::size_t first = 0; first < cases.size(); first += 4)
    {
        std::vector<std::unique_ptr<TempFolder>> folders;
        std::vector<std::future<std::pair<int, std::string>>> runs;
        for (std::size_t i = first; i < std::min(cases.size(), first + 4); ++i)
        {
            folders.push_back(std::make_unique<TempFolder>("tarn_damaged_level"));
            const TempFolder& folder = *folders.back();
            ASSERT_TRUE(folder.valid());
            fs::copy(sample.path(), folder.path(), fs::copy_options::recursive);
            if (cases[i].damage)
                cases[i].damage(folder / (data + cases[i].file));
            runs.push_back(std::async(std::launch::async,
                                      [path = folder.path()]
                                      {
                                          std::string output, errors;
                                          // At the default log level (TARN_LOG empty).
                                          const int status = runHeadless(path, "400", output, errors,
                                                                         "TARN_LOG= TARN_TAPS='" + levelTaps(0) + "'");
                                          return std::make_pair(status, output + errors);
                                      }));
        }
        for (std::size_t i = first; i < first + runs.size(); ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(*c.file ? c.file : "clean");
            const auto [status, output] = runs[i - first].get();
            EXPECT_EQ(status, 0) << output;
            const std::vector<std::string> states = stateChanges(output);
            EXPECT_NE(std::find(states.begin(), states.end(), "enter Gameplay"), states.end()) << output;
            if (!c.warning)
            {
                for (const std::string& warning : warnings)
                    EXPECT_EQ(output.find(warning), std::string::npos) << output;
                continue;
            }
            const std::size_t at = output.find(c.warning);
            EXPECT_NE(at, std::string::npos) << output;
            // One line, however often the file is asked for.
            EXPECT_EQ(output.find(c.warning, at + 1), std::string::npos) << output;
        }
    }
}

// The front end's menus are its only way on: a menu file that cannot be read ends the program
// with status 1 and one line on standard error naming the file, not with a black screen.
TEST(EndToEndTest, AMenuMovieThatCannotBeReadEndsWithStatus1AndNamesTheFile)
{
    namespace fs = std::filesystem;
    // The 1024-pixel screen takes the wide variant.
    const std::string movie = "app/native/data/swf/frontend960_hd.swf";
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& file)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path& file) { fs::remove(file); }, "it is missing or cannot be opened"},
        {"empty", [](const fs::path& file) { fs::resize_file(file, 0); }, "it is not an SWF movie"},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
         "its data ends before the length its header declares"},
        {"corrupt",
         [](const fs::path& file)
         {
             std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
             bytes.seekp(40);
             bytes << std::string(400, '\xff');
         },
         nullptr},
        {"no movie", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "not a movie at all"; },
         "it is not an SWF movie"},
    };
    TempFolder sample{"tarn_movie_sample"};
    ASSERT_TRUE(sample.valid());
    ASSERT_TRUE(writeSampleFolder(sample.path()));
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_movie"};
        ASSERT_TRUE(folder.valid());
        fs::copy(sample.path(), folder.path(), fs::copy_options::recursive);
        c.damage(folder / movie);
        std::string output, errors;
        EXPECT_EQ(runHeadless(folder.path(), "60", output, errors), 1) << c.what << "\n" << output << errors;
        // (What garbage makes of the tags decides which reason a corrupt file gets.)
        const std::string line = "tarn: the front end's menu file " + movie + " cannot be read (" +
                                 (c.reason ? std::string(c.reason) + ")" : "");
        EXPECT_NE(errors.find(line), std::string::npos) << c.what << "\n" << errors;
        // One line of ours (the SWF player may add its own).
        std::size_t ours = 0;
        for (std::size_t at = errors.find("tarn: "); at != std::string::npos; at = errors.find("tarn: ", at + 1))
            ++ours;
        EXPECT_EQ(ours, 1u) << c.what << "\n" << errors;
        // It never gets past the front end.
        const std::vector<std::string> states = stateChanges(output);
        EXPECT_EQ(std::count(states.begin(), states.end(), "enter LoadingState"), 0) << c.what;
        EXPECT_EQ(output.find("frames run"), std::string::npos) << c.what;
    }
}

TEST(EndToEndTest, WithoutApplicationDataItSaysSoOnStandardError)
{
    TempFolder folder{"tarn_nodata_stderr"};
    ASSERT_TRUE(folder.valid());
    std::string output, errors;
    EXPECT_EQ(runHeadless(folder.path(), "3", output, errors), 1) << output << errors;
    EXPECT_NE(errors.find("tarn: no application data here (app/native/data/Constants.bin is missing)"),
              std::string::npos)
        << errors;
    EXPECT_EQ(output, "");
}

// A count that is not a positive number of frames would never bring the exit request: refused
// before anything starts.
TEST(EndToEndTest, FrameCountThatIsNoPositiveNumberIsRefusedWithStatus2)
{
    TempFolder folder{"tarn_frames"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    for (const char* frames : {"0", "abc", "-5", "3x", "+1"})
    {
        std::string output, errors;
        EXPECT_EQ(runHeadless(folder.path(), frames, output, errors), 2) << frames << "\n" << output << errors;
        EXPECT_NE(errors.find(std::string("tarn: TARN_EXIT_AFTER_FRAMES=\"") + frames +
                              "\" is not a positive frame count"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(output.find("frames run"), std::string::npos) << output;
    }
    // A whole number past what a count holds is a count all the same: too large, said so.
    std::string output, errors;
    EXPECT_EQ(runHeadless(folder.path(), "99999999999999999999", output, errors), 2) << output << errors;
    EXPECT_NE(errors.find("tarn: TARN_EXIT_AFTER_FRAMES=\"99999999999999999999\" is too large a frame count (at most "
                          "18446744073709551615)"),
              std::string::npos)
        << errors;
}

// A WAV file the sound output cannot write is refused before the game starts, with the
// system's reason; the sound engine never starts without an output. A file that can be
// written is left alone until the sound output writes it.
TEST(EndToEndTest, ASoundFileThatCannotBeWrittenIsRefusedWithStatus2)
{
    TempFolder folder{"tarn_wav"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    const std::string nowhere = folder / "no/mix.wav";
    for (const std::string& mode : {"wav", "auto"})
    {
        std::string output, errors;
        EXPECT_EQ(runHeadless(folder.path(), "3", output, errors,
                              "TARN_SOUND_OUTPUT=" + mode + " TARN_SOUND_WAV='" + nowhere + "'"),
                  2)
            << mode << "\n"
            << output << errors;
        EXPECT_EQ(errors, "tarn: TARN_SOUND_WAV=\"" + nowhere + "\" cannot be written (No such file or directory)\n")
            << mode;
        EXPECT_EQ(output, "") << mode;
    }
    // The output that never writes it does not look at it.
    std::string output, errors;
    EXPECT_EQ(
        runHeadless(folder.path(), "3", output, errors, "TARN_SOUND_OUTPUT=discard TARN_SOUND_WAV='" + nowhere + "'"),
        0)
        << errors;
}

// Back from a level, the front end looks as it did the first time: the main menu stands over the
// 3D background, and a change of language keeps the title band's "TARN". Without the background
// the board's clip lies flat over the whole screen, its orange frame down the right edge where
// the background's wall should be.
TEST(EndToEndTest, TheFrontEndAfterALevelKeepsItsBackgroundAndItsTitle)
{
    TempFolder folder{"tarn_e2e_back"};
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeSampleFolder(folder.path()));
    // PLAY, NEW GAME, the loading screen's start, pause, QUIT (the main menu shows by frame
    // 780), then OPTIONS and ENGLISH.
    const std::string taps = "150:224,228;200:224,228;330:832,532;500:970,50;560:224,372;800:224,300;900:224,372";
    std::string output, errors;
    ASSERT_EQ(runHeadless(folder.path(), "1000", output, errors,
                          "TARN_FRAME_MS=16 TARN_TAPS='" + taps + "' " + lastFrameShot(folder / "back.png", 1000)),
              0)
        << errors;
    const std::vector<std::string> changes = stateChanges(output);
    // The level was left for the front end, which the exit leaves last.
    ASSERT_GE(changes.size(), 3u) << output;
    EXPECT_EQ(std::vector<std::string>(changes.end() - 3, changes.end()),
              (std::vector<std::string>{"leave Gameplay", "enter FlashMenu", "leave FlashMenu"}))
        << output;

    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = tarn::test::readPng(folder / "back.png", width, height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 600u);
    const auto count = [&](int left, int top, int right, int bottom, auto&& wanted)
    {
        int found = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                found += wanted(&pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4]);
        return found;
    };
    // The right edge below the title band: the board's orange.
    EXPECT_LT(count(1000, 100, 1024, 560,
                    [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 110 && p[1] < 170 && p[2] < 80; }),
              100);
    // The band's title at (24, 8), 320 by 48: the white of its letters.
    EXPECT_GT(count(24, 8, 344, 56, [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }),
              50);
}

} // namespace
} // namespace test
} // namespace tarn
