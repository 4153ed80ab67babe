// bdae as a user runs it: usage and refused options, a dump of a writer-made file (also one
// packed in a zip and one with a dependency), and check's verdict and status on hostile files.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include "base/AppPath.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/IEventReceiver.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/ReadPng.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/BdaeAnimationWriter.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

namespace tarn {
namespace test {
namespace {

// The status is the tool's exit code, or −1 when the command did not end by a normal exit. The two
// streams are kept apart so that a test can ask for silence on one and a message on the other.
struct ToolRun
{
    int status;
    std::string output;
    std::string errors;
};

// Single quotes pass each argument through the shell unchanged, spaces included, so an argument
// must not hold a single quote itself. Every run overwrites .out and .err in the folder, and both
// are read back before the next run starts.
ToolRun bdaeTool(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    std::string command = std::string("'") + TARN_BDAE + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " >'" + folder / ".out" + "' 2>'" + folder / ".err" + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux, exit 2 arrives as 512. A
    // crash of the tool shows as −1 or as 128 plus the signal number, depending on the shell, and
    // so never as the 0, 1 or 2 expected here.
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(folder / ".out"), readBytes(folder / ".err")};
    return run;
}

// Two failures are told apart by status: 2 for a command line the tool does not accept, 1 for a
// correct command whose file cannot be read.
TEST(BdaeToolTest, UsageAndRefusedArguments)
{
    TempFolder folder{"tarn_bdae"};
    for (const char* help : {"--help", "-h"})
    {
        const ToolRun run = bdaeTool(folder, {help});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("usage: bdae dump FILE | bdae check FILE"), std::string::npos);
    }
    // In order: no verb, a verb without its file, an option where the verb belongs, an unknown
    // verb, and one operand too many.
    const std::vector<std::vector<std::string>> wrong = {{}, {"dump"}, {"--verbose", "check", "x"}, {"list", "x"},
                                                         {"check", "a", "b"}};
    for (const auto& arguments : wrong)
    {
        const ToolRun run = bdaeTool(folder, arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.output.empty());
        EXPECT_NE(run.errors.find("usage:"), std::string::npos);
    }
    const ToolRun missing = bdaeTool(folder, {"check", folder / "absent.bdae"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("cannot read"), std::string::npos);
    // A folder opens but cannot be read: a message and status 1, as for any file that cannot.
    for (const char* command : {"dump", "check"})
    {
        const ToolRun run = bdaeTool(folder, {command, folder.path()});
        EXPECT_EQ(run.status, 1) << command << "\n" << run.errors;
        EXPECT_NE(run.errors.find("cannot read the file (Is a directory)"), std::string::npos) << run.errors;
    }
}

TEST(BdaeToolTest, DumpPrintsHeaderSectionsTableAndRecords)
{
    TempFolder folder{"tarn_bdae"};
    writeBytes(folder / "tri.bdae", bdae::fileWithTriangle());
    writeBytes(folder / "packed.zip", bdaeInZip(bdae::fileWithTriangle(true)));
    for (const char* name : {"tri.bdae", "packed.zip"})
    {
        const ToolRun run = bdaeTool(folder, {"dump", folder / name});
        EXPECT_EQ(run.status, 0) << run.errors;
        // Each part is searched for by itself, so neither the order of the lines nor the text
        // between the parts is tested. The zip has to meet the same list as the plain file, which
        // it can only do if the dump shows the packed member.
        for (const char* part : {"magic BRES", "offset count", "sections", "chunk 1 size 6", "offset table",
                                 "0: slot 24 (header)", "(body) ->", "(chunk data)", "version 0,0,0,764",
                                 "geometries 1", "    tri", "node node name Node instances 1", "instance type 3"})
            EXPECT_NE(run.output.find(part), std::string::npos) << name << ": " << part << "\n" << run.output;
        const ToolRun verdict = bdaeTool(folder, {"check", folder / name});
        EXPECT_EQ(verdict.status, 0);
        EXPECT_NE(verdict.output.find(": ok"), std::string::npos);
    }

    // A file pointing into its shared dependency, found beside it.
    ResourceFileWriter shared;
    shared.base = ResourceFileWriter::SharedBase;
    BdaeLoc text = shared.text("from the shared file");
    writeBytes(folder / "shared.bdae", shared.finish());
    ResourceFileWriter main;
    // The name carries no folder while the tool is given main.bdae with its path, so the lookup
    // has to start from the folder of main.bdae.
    main.dependency = "shared.bdae";
    ColladaWriter db(main);
    BdaeLoc camera = db.library(bdae::Cameras, 1);
    db.camera(camera, "cam", false, 60, 1, 1, 10, "");
    // Puts the shared file's own pointer value for the text at the start of the camera record. The
    // dump must follow it out of main.bdae to print the string, and marks it as lying in the other
    // file.
    main.ptr(camera, BdaeLoc::raw(shared.pointerValue(text)));
    writeBytes(folder / "main.bdae", main.finish());
    const ToolRun run = bdaeTool(folder, {"dump", folder / "main.bdae"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("dependency shared.bdae"), std::string::npos);
    EXPECT_NE(run.output.find("    from the shared file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(other file)"), std::string::npos);
}

TEST(BdaeToolTest, CheckRefusesHostileFilesWithTheReason)
{
    TempFolder folder{"tarn_bdae"};
    const std::string good = bdae::fileWithTriangle();
    std::string magic = good;
    magic[0] = 'X';
    std::string count = good;
    // This is 2147483632, still positive as a signed 32-bit number, so a check for negative counts
    // alone would not catch it.
    const std::uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(&count[16], &huge, 4);
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.image(db.library(bdae::Images, 1), "i", "i.tga");
    std::string records = file.finish();
    // Turns the writer's location of the images entry into a byte index in the finished string.
    // Only the entry's first four bytes change, so header and offset table stay intact and the
    // refusal has to come from the checks on the records.
    const std::uint32_t at = file.fileOffset(db.root() + bdae::Images);
    std::memcpy(&records[at], &huge, 4);
    // Each file has one defect, paired with words from its reason: three bytes missing at the end,
    // a wrong first letter, a huge count in the header, a huge count in a record, and a zip whose
    // member has another name than the file asked for.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {good.substr(0, good.size() - 3), "total size differs"},
        {magic, "bad magic"},
        {count, "exceed the file"},
        {records, "images library outside the file"},
        {bdaeInZip(good, "other.bdae"), "without the member"}};
    for (const auto& [bytes, reason] : cases)
    {
        writeBytes(folder / "bad.bdae", bytes);
        const ToolRun run = bdaeTool(folder, {"check", folder / "bad.bdae"});
        EXPECT_EQ(run.status, 1) << reason;
        EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
        // (The zip reader prints its own lookup lines on standard output.)
        if (reason.find("member") == std::string::npos)
        {
            EXPECT_TRUE(run.output.empty()) << run.output;
        }
    }
}

// The null driver draws nothing, which lets the engine's own loader run inside the test process
// without a display.
class NullDevice : public HeadlessDevice
{
public:
    explicit NullDevice(const korin::SCreationParameters& parameters) : HeadlessDevice(parameters)
    {
        VideoDriver = new korin::video::CNullDriver(this);
    }
};

// The reason the engine's file cache gives for refusing a file of the folder (empty when it
// takes the file), read from its log.
class EngineVerdict : public korin::IEventReceiver
{
public:
    // m_gAppPath points into Root's buffer from here on, so Root must not change while the device
    // lives. It is set before the device is made, and the members are already built by then, so a
    // line logged during start-up finds Reason ready.
    explicit EngineVerdict(const TempFolder& folder) : Root(folder.path()), Saved(m_gAppPath)
    {
        m_gAppPath = Root.data();
        korin::SCreationParameters parameters;
        parameters.EventReceiver = this;
        Device = new NullDevice(parameters);
    }
    // The device goes first, while the path and this receiver are still valid. The old path is
    // then put back, as the pointer would otherwise dangle once Root is destroyed.
    ~EngineVerdict() override
    {
        Device->drop();
        m_gAppPath = Saved;
    }
    bool onEvent(const korin::SEvent& event) override
    {
        // Keeps what follows the marker: "Resource file x refused: bad magic" gives "bad magic". A
        // later refusal replaces an earlier one.
        if (event.EventType == korin::EET_LOG_TEXT_EVENT && event.LogEvent.Text)
            if (const char* refused = std::strstr(event.LogEvent.Text, " refused: "))
                Reason = refused + std::strlen(" refused: ");
        return true;
    }
    std::string of(const std::string& name)
    {
        // Without this, a reason left from an earlier file or from start-up could be given for
        // this one.
        Reason.clear();
        korin::collada::CResFileManager* manager = Device->getResFileManager();
        const bool taken = manager->load(name.c_str()) != nullptr;
        // Empties the cache after each file, so that no result depends on the files loaded before
        // it.
        manager->unloadAll();
        // The load itself decides: a taken file gives an empty string even if a refusal was
        // logged. A refusal without a logged reason gives "refused", so that the caller does not
        // mistake it for a taken file.
        return taken ? "" : Reason.empty() ? "refused" : Reason;
    }

private:
    std::string Root;
    char* Saved;
    NullDevice* Device;
    std::string Reason;
};

// Damaged copies of writer-made files: every file the engine refuses, check refuses with the
// engine's reason and status 1.
TEST(BdaeToolTest, CheckRefusesWhatTheEngineRefusesWithItsReason)
{
    TempFolder folder{"tarn_bdae"};
    // Declared after the folder and so destroyed before it: the device is gone when the files are
    // removed.
    EngineVerdict engine(folder);
    int refused = 0, index = 0;
    // Overwrites one aligned four-byte word per copy, at about two dozen places along the file.
    // For 1000 bytes the step is 1000 / 24 / 4 * 4 + 4 = 44, giving offsets 0, 44, up to 968. The
    // final + 4 keeps the step above zero for files under 96 bytes.
    for (const std::string& good : {bdae::fileWithTriangle(), bdae::fileWithAnimation(false)})
        for (std::size_t at = 0; at + 4 <= good.size(); at += good.size() / 24 / 4 * 4 + 4)
            for (const std::uint32_t value : {0x7FFFFFF0u, 3u})
            {
                std::string bytes = good;
                std::memcpy(&bytes[at], &value, 4);
                const std::string name = "m" + std::to_string(index++) + ".bdae";
                writeBytes(folder / name, bytes);
                const std::string reason = engine.of(name);
                // Only one direction is tested: what the engine refuses, check must refuse too.
                // Nothing is asked of check for a copy the engine takes.
                if (reason.empty())
                    continue;
                ++refused;
                const ToolRun run = bdaeTool(folder, {"check", folder / name});
                EXPECT_EQ(run.status, 1) << name << " at " << at << ": " << reason;
                EXPECT_NE(run.errors.find("refused: " + reason), std::string::npos)
                    << name << " at " << at << ": " << reason << "\n" << run.errors;
            }
    // Keeps the test from passing without testing anything, as it would if the engine took nearly
    // every damaged copy.
    EXPECT_GT(refused, 10);
}

// A room file under `name` with the shaders and textures it names beside it.
void writeRoom(const TempFolder& folder, const std::string& name, const std::string& bytes)
{
    writeBytes(folder / name, bytes);
    // The folder matches the "shaders/" prefix that the tests give to the scene builders; the two
    // must change together.
    std::filesystem::create_directories(folder / "shaders");
    for (const auto& shader : bdae::roomShaders())
        writeBytes(folder / ("shaders/" + shader.first), shader.second);
    for (const auto& texture : bdae::roomTextures())
        writeBytes(folder / texture.first, texture.second);
}

TEST(BdaeToolTest, RenderDrawsTheSceneThroughItsCamera)
{
    TempFolder folder{"tarn_bdae"};
    writeRoom(folder, "room.bdae", bdae::roomScene("shaders/"));

    const ToolRun run = bdaeTool(folder, {"render", folder / "room.bdae", folder / "room.png", "128", "75"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = tarn::test::readPng(folder / "room.png", width, height);
    // The pixel index below is worked out for exactly this size, so the test stops here if the
    // picture has another.
    ASSERT_EQ(width, 128u);
    ASSERT_EQ(height, 75u);
    // The floor fills the bottom middle, lit and textured (neither the clear colour nor black);
    // the picture holds more than a handful of colours.
    const std::uint8_t* floor = &pixels[(70 * 128 + 64) * 4];
    EXPECT_GT(floor[0] + floor[1] + floor[2], 150) << int(floor[0]) << " " << int(floor[1]) << " " << int(floor[2]);
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        // Packs red, green and blue into one number and leaves alpha out, so pixels that differ
        // only in alpha count as one colour. The list stops at 64 entries to keep the linear
        // search short; 16 are enough to pass.
        const std::uint32_t c = pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16;
        if (std::find(colours.begin(), colours.end(), c) == colours.end() && colours.size() < 64)
            colours.push_back(c);
    }
    EXPECT_GE(colours.size(), 16u);

    // Not a resource file: status 1 and the loader's reason, as check gives it; a bad size is
    // refused as usage.
    writeBytes(folder / "junk.bdae", "junk");
    const ToolRun junk = bdaeTool(folder, {"render", folder / "junk.bdae", folder / "junk.png"});
    EXPECT_EQ(junk.status, 1);
    // Compares the whole of standard error, so any further line would fail too.
    EXPECT_EQ(junk.errors, "bdae: " + (folder / "junk.bdae") + ": refused: shorter than its header\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "junk.png"));
    EXPECT_EQ(bdaeTool(folder, {"render", folder / "room.bdae", folder / "x.png", "0", "10"}).status, 2);

    // A resource file without a visual scene has nothing to draw: no picture of the clear colour.
    ResourceFileWriter images;
    ColladaWriter db(images);
    db.image(db.library(bdae::Images, 1), "i", "i.tga");
    writeBytes(folder / "images.bdae", images.finish());
    // Shows first that the file is sound, so that the refusal to render can only be about the
    // absent scene.
    ASSERT_EQ(bdaeTool(folder, {"check", folder / "images.bdae"}).status, 0);
    const ToolRun empty = bdaeTool(folder, {"render", folder / "images.bdae", folder / "images.png"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.errors.find("has no visual scene"), std::string::npos) << empty.errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "images.png"));
}

TEST(BdaeToolTest, RenderAtATimeDrawsTheAnimatedPose)
{
    TempFolder folder{"tarn_bdae"};
    writeRoom(folder, "lift.bdae", bdae::roomSceneLifting("shaders/"));

    // Renders with the given time options placed between the verb and the files; an empty list
    // gives the plain picture. A lambda that returns a value cannot use ASSERT, so a failed run is
    // reported and the reading still goes on.
    auto picture = [&](const std::vector<std::string>& time, const std::string& name) {
        std::vector<std::string> arguments = {"render"};
        arguments.insert(arguments.end(), time.begin(), time.end());
        arguments.insert(arguments.end(), {folder / "lift.bdae", folder / name, "96", "64"});
        const ToolRun run = bdaeTool(folder, arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        std::uint32_t width = 0, height = 0;
        return tarn::test::readPng(folder / name, width, height);
    };
    const std::vector<std::uint8_t> still = picture({}, "still.png");
    const std::vector<std::uint8_t> start = picture({"--time", "0"}, "start.png");
    // The time is in milliseconds.
    const std::vector<std::uint8_t> lifted = picture({"--time", "1000"}, "lifted.png");
    // Two empty pictures would compare equal below and hide a failure to read either.
    ASSERT_FALSE(still.empty());
    // The first key is the crate's own place; a second later it has risen.
    EXPECT_EQ(start, still);
    // The loop indexes both pictures by the length of the first.
    ASSERT_EQ(lifted.size(), start.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < start.size(); ++i)
        changed += start[i] != lifted[i] ? 1 : 0;
    // Counts differing bytes, not pixels, out of 96 * 64 * 4 = 24576.
    EXPECT_GT(changed, 100u);

    // The last value is 2 to the power 32: cut to 32 bits it would become 0 and pass for a valid
    // time.
    for (const char* bad : {"-5", "soon", "4294967296"})
        EXPECT_EQ(bdaeTool(folder, {"render", "--time", bad, folder / "lift.bdae", folder / "x.png"}).status, 2) << bad;
    // The option stands last with no value after it; the next line gives it a value but a verb
    // that does not take it.
    EXPECT_EQ(bdaeTool(folder, {"render", folder / "lift.bdae", folder / "x.png", "--time"}).status, 2);
    EXPECT_EQ(bdaeTool(folder, {"dump", "--time", "5", folder / "lift.bdae"}).status, 2);
}

} // namespace
} // namespace test
} // namespace tarn
