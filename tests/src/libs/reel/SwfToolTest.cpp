// `swf dump`, `swf run` and `swf render`, run as a user runs them, on movies written by the SWF builder.

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ReadPng.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/AbcWriter.h"
#include "tests/src/libs/reel/ScriptWriting.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"
#include "tools/writers/TgaWriter.h"

namespace {

struct ToolRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// A path in this process's own scratch folder, which goes with everything in it when the process
// ends, whether its tests passed or not.
std::string scratch(const std::string& name)
{
    static const tarn::test::TempFolder folder{"tarn_swf_tool"};
    return folder / name;
}

ToolRun runTool(const std::string& arguments)
{
    // One file per test and process: ctest runs the tests of this file side by side, and other
    // builds on the machine run them too.
    const std::string errPath =
        scratch(std::string("swf_tool_err_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    const std::string command = std::string(TARN_SWF_TOOL) + " " + arguments + " 2>" + errPath;
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        run.out.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath.c_str());
    return run;
}

std::string writeMovie(const std::string& name, const tarn::test::SwfMovie& movie)
{
    const std::string path = scratch(name);
    const std::vector<std::uint8_t> bytes = movie.file();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(SwfTool, DumpListsTagsDictionaryAndFrames)
{
    tarn::test::SwfMovie movie;
    movie.frameCount = 2;
    movie.compressed = true;
    tarn::test::SwfShape shape;
    shape.fills.push_back({});
    movie.defineShape(3, 7, shape);
    tarn::test::SwfTags body;
    body.placeObject(7, 1, {});
    body.showFrame();
    body.end();
    movie.defineSprite(8, 1, body);
    movie.exportAssets({{8, "Menu"}});
    movie.frameLabel("start");
    tarn::test::SwfPlace place;
    place.hasCharacter = true;
    place.characterId = 8;
    movie.placeObject2(place);
    movie.showFrame();
    movie.tag(90, {1, 2});
    movie.showFrame();
    const ToolRun run = runTool("dump " + writeMovie("dump.swf", movie));
    EXPECT_EQ(run.status, 0);
    for (const char* part : {"CWS version 10", "2 frames", "DefineShape3", "code  32", "DefineSprite", "id 8, 1 frames",
                             "PlaceObject2", "unknown", "id 7: shape", "id 8: sprite, 1 frames", "export \"Menu\" -> id 8",
                             "frame 1: 1 tags \"start\"", "frame 2: 0 tags"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    EXPECT_NE(run.err.find("*** no tag loader for type 90"), std::string::npos);
}

TEST(SwfTool, UsageOptionsAndErrors)
{
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: swf dump FILE"), std::string::npos);
    EXPECT_EQ(runTool("-h").status, 0);

    const ToolRun unknown = runTool("--verbose dump x.swf");
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.err.find("unknown option --verbose"), std::string::npos);
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_NE(runTool("").status, 0);
    EXPECT_NE(runTool("list " + testing::TempDir()).status, 0);

    const ToolRun missing = runTool("dump " + testing::TempDir() + "absent.swf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    const std::string text = scratch("not_a_movie.txt");
    std::ofstream(text) << "hello, not a movie";
    const ToolRun refused = runTool("dump " + text);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not an SWF movie"), std::string::npos);

    // Each command's count is named as its usage names it.
    const ToolRun frame = runTool("render " + text + " out.png soon");
    EXPECT_EQ(frame.status, 2);
    EXPECT_NE(frame.err.find("swf: FRAME must be a number from 1 to 1000000"), std::string::npos) << frame.err;
    EXPECT_EQ(runTool("render " + text + " out.png 0").status, 2);
    const ToolRun frames = runTool("run " + text + " soon");
    EXPECT_EQ(frames.status, 2);
    EXPECT_NE(frames.err.find("swf: FRAMES must be a number from 0 to 1000000"), std::string::npos) << frames.err;
    std::remove(text.c_str());
}

// A folder, an empty file and a file of text are no movies: dump and run say so and fail; a
// movie cut short is dumped as far as it goes, and both commands fail on it.
TEST(SwfTool, WhatIsNoWholeMovieEndsWithStatus1)
{
    const std::string stem = scratch("");
    const std::string folder = stem + "folder.swf";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string empty = stem + "empty.swf";
    std::ofstream(empty).close();
    const std::string text = stem + "text.swf";
    std::ofstream(text) << "hello, not a movie";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder, "is a folder"}, {empty, "the file is empty"}, {text, "no FWS or CWS signature"}};
    for (const auto& [path, reason] : cases)
        for (const char* command : {"dump ", "run "})
        {
            const ToolRun run = runTool(command + path);
            EXPECT_EQ(run.status, 1) << command << path;
            EXPECT_NE(run.err.find(reason), std::string::npos) << command << path << "\n" << run.err;
        }

    tarn::test::SwfMovie movie;
    movie.frameCount = 2;
    tarn::test::SwfShape shape;
    shape.fills.push_back({});
    movie.defineShape(3, 7, shape);
    movie.showFrame();
    movie.doAction(tarn::test::Avm1Asm().end().bytes());
    movie.showFrame();
    std::vector<std::uint8_t> bytes = movie.file();
    bytes.resize(bytes.size() - 6);
    const std::string cut = stem + "cut.swf";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const ToolRun dumped = runTool("dump " + cut);
    EXPECT_EQ(dumped.status, 1);
    for (const char* part : {"FWS version", "DefineShape3", "(end of frame 1)", "the data ends before the declared length",
                             "id 7: shape"})
        EXPECT_NE(dumped.out.find(part), std::string::npos) << part << "\n" << dumped.out;
    EXPECT_NE(dumped.err.find("is cut short"), std::string::npos) << dumped.err;
    const ToolRun played = runTool("run " + cut);
    EXPECT_EQ(played.status, 1);
    EXPECT_NE(played.err.find("is cut short"), std::string::npos) << played.err;

    // A tag no loader reads, whose declared body runs past the file's end: the loader skips it by
    // seeking, and the bytes reported loaded stop at the file's end all the same.
    tarn::test::SwfMovie skipped;
    skipped.writeEnd = false;
    skipped.showFrame();
    skipped.rawTag(90, 5000, {1, 2, 3});
    skipped.declaredLength = 8 + 5000;
    const std::vector<std::uint8_t> skippedBytes = skipped.file();
    const std::string past = stem + "past.swf";
    std::ofstream(past, std::ios::binary).write(reinterpret_cast<const char*>(skippedBytes.data()),
                                                 static_cast<std::streamsize>(skippedBytes.size()));
    const ToolRun pastRun = runTool("dump " + past);
    EXPECT_EQ(pastRun.status, 1);
    int loaded = -1, declared = -1;
    const std::size_t line = pastRun.out.find("loaded ");
    ASSERT_NE(line, std::string::npos) << pastRun.out;
    ASSERT_EQ(std::sscanf(pastRun.out.c_str() + line, "loaded %d of %d bytes", &loaded, &declared), 2);
    EXPECT_LE(loaded, static_cast<int>(skippedBytes.size()));
    EXPECT_EQ(declared, 8 + 5000);
    EXPECT_NE(pastRun.err.find("is cut short"), std::string::npos) << pastRun.err;

    for (const std::string& path : {empty, text, cut, folder, past})
        std::remove(path.c_str());
}

// Labels and export names come from the movie: printed with their control characters escaped.
TEST(SwfTool, DumpEscapesTheMoviesTexts)
{
    tarn::test::SwfMovie movie;
    tarn::test::SwfShape shape;
    shape.fills.push_back({});
    movie.defineShape(3, 7, shape);
    movie.exportAssets({{7, "tab\there"}});
    movie.frameLabel("clear\x1b[2J\nline \"quoted\"");
    movie.showFrame();
    const std::string path = writeMovie("texts.swf", movie);
    const ToolRun run = runTool("dump " + path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("export \"tab\\there\" -> id 7"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"clear\\x1B[2J\\nline \\\"quoted\\\"\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    std::remove(path.c_str());
}

TEST(SwfTool, RunPrintsTheTraceLinesOfTheFramesPlayed)
{
    using tarn::test::Avm1Asm;
    using tarn::test::Avm1Item;
    tarn::test::SwfMovie movie;
    movie.frameCount = 2;
    // Frame 0 traces "one" and a sum; frame 1 traces "two"; an endless loop would end at the
    // action limit.
    movie.doAction(Avm1Asm().push({Avm1Item::String("one")}).op(0x26).push({Avm1Item::Int(2), Avm1Item::Int(3)})
                       .op(0x47).op(0x26).end().bytes());
    movie.showFrame();
    movie.doAction(Avm1Asm().push({Avm1Item::String("two")}).op(0x26).op(0x07).end().bytes());
    movie.showFrame();
    const std::string path = writeMovie("run.swf", movie);

    EXPECT_EQ("one\n5\n", runTool("run " + path).out);
    const ToolRun both = runTool("run " + path + " 2");
    EXPECT_EQ(0, both.status);
    EXPECT_EQ("one\n5\ntwo\n", both.out);
    EXPECT_EQ(2, runTool("run " + path + " many").status);
    EXPECT_EQ(1, runTool("run " + path + ".missing").status);
    std::remove(path.c_str());
}

// A script's image load works headless too: the picture (a TGA here) takes the clip's place.
TEST(SwfTool, RunLoadsImagesIntoClips)
{
    using tarn::test::Avm1Asm;
    using tarn::test::Avm1Item;
    tarn::test::TgaLayout tga;
    tga.width = 4;
    tga.height = 4;
    tga.pixelData.assign(4 * 4 * 3, 0x40);
    const std::string picture = scratch("run_picture.tga");
    const std::vector<std::uint8_t> bytes = tarn::test::TgaBytes(tga);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    tarn::test::SwfMovie movie;
    tarn::test::SwfTags empty;
    empty.showFrame();
    movie.defineSprite(1, 1, empty);
    tarn::test::placeNamed(movie, 1, 1, "target");
    // trace(typeof target); target.loadMovie(picture); trace(typeof target);
    Avm1Asm code;
    auto typeOfTarget = [&] { code.push({Avm1Item::String("target")}).op(0x1C).op(0x44).op(0x26); };
    typeOfTarget();
    code.push({Avm1Item::String(picture), Avm1Item::Int(1), Avm1Item::String("target")}).op(0x1C);
    code.push({Avm1Item::String("loadMovie")}).op(0x52).op(0x17);
    typeOfTarget();
    movie.doAction(code.end().bytes());
    movie.showFrame();
    const std::string path = writeMovie("run_image.swf", movie);
    const ToolRun run = runTool("run " + path);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("movieclip\nobject\n", run.out);
    std::remove(path.c_str());
    std::remove(picture.c_str());
}

TEST(SwfTool, RunPrintsWhatAClassChainTraces)
{
    // new C() runs C, whose super() runs B, whose super() runs A: the base traces first, every
    // level on the new object; then b.m() reaches A's m through super with b as this.
    using namespace tarn::test::script;
    tarn::test::Avm1Asm code;
    ClassChain(code);
    code.push({I(0), S("C")}).op(0x40).op(0x17);
    code.push({S("b"), I(0), S("B")}).op(0x40).op(0x1D);
    MemberOf(code, "b", "v");
    code.push({S("x")}).op(0x4F);
    Method(code, "b", "m");
    code.op(0x17).end();
    tarn::test::SwfMovie movie;
    movie.doAction(code.bytes());
    movie.showFrame();
    const std::string path = writeMovie("chain.swf", movie);
    const ToolRun run = runTool("run " + path);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("A c\nB c\nC\nA undefined\nB undefined\nA.m x\nB.m\n", run.out);
    std::remove(path.c_str());
}

// Clips are objects: a frame script's clip and a clip it creates are both MovieClips and Objects.
TEST(SwfTool, RunTracesThatClipsAreMovieClipsAndObjects)
{
    using namespace tarn::test::script;
    tarn::test::Avm1Asm code;
    Method(code, "this", "createEmptyMovieClip", {S("c"), I(1)});
    code.op(0x17);
    for (const char* clip : {"this", "c"})
        for (const char* ctor : {"Object", "MovieClip"})
        {
            // trace(clip instanceof ctor)
            Get(code, clip);
            Get(code, ctor);
            code.op(0x54).op(0x26);
        }
    code.end();
    tarn::test::SwfMovie movie;
    movie.doAction(code.bytes());
    movie.showFrame();
    const std::string path = writeMovie("instanceof.swf", movie);
    const ToolRun run = runTool("run " + path);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("true\ntrue\ntrue\ntrue\n", run.out);
    std::remove(path.c_str());
}

// A square of `size` twips at (x, y) filled with fill style 1.
tarn::test::SwfOutline square(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    tarn::test::SwfOutline outline;
    outline.polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, 0, 1, 0);
    return outline;
}

TEST(SwfTool, RenderDrawsShapesABitmapAMaskAndTextToAPicture)
{
    using namespace tarn::test;
    // 96 x 64 pixels over dark grey; one pixel is 20 twips.
    SwfMovie movie;
    movie.frame = {0, 1920, 0, 1280};
    movie.setBackgroundColor(40, 40, 40);
    auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        SwfFill fill;
        fill.color = SwfColor{r, g, b, 255};
        return fill;
    };
    // A red square in the top-left quarter.
    movie.defineShape(3, 1, SwfRect{0, 640, 0, 640}, {solid(255, 0, 0)}, {}, square(0, 0, 640, 640));
    // A 16 x 16 green bitmap (ARGB).
    std::vector<std::uint8_t> argb;
    for (int i = 0; i < 16 * 16; ++i)
        argb.insert(argb.end(), {255, 0, 255, 0});
    movie.defineBitsLossless(36, 2, 5, 16, 16, 0, &argb);
    // Drawn as the clipped bitmap fill of a 16-pixel square at (40, 4) pixels.
    SwfFill bitmapFill;
    bitmapFill.type = 0x41;
    bitmapFill.bitmapId = 2;
    bitmapFill.matrix.hasScale = true;
    bitmapFill.matrix.scaleX = bitmapFill.matrix.scaleY = 20.0f;
    bitmapFill.matrix.translateX = 800;
    bitmapFill.matrix.translateY = 80;
    movie.defineShape(3, 7, SwfRect{800, 1120, 80, 400}, {bitmapFill}, {}, square(800, 80, 320, 320));
    // The mask (a band from y 40 to 52 pixels) and what it clips (blue from y 36 down).
    movie.defineShape(3, 3, SwfRect{0, 1280, 800, 1040}, {solid(255, 255, 255)}, {}, square(0, 800, 1280, 240));
    movie.defineShape(3, 4, SwfRect{0, 1280, 720, 1280}, {solid(0, 0, 255)}, {}, square(0, 720, 1280, 560));
    // A font of one glyph, the full block, and a white static text of it, 16 pixels high, at
    // (40, 36) pixels. The player's loader keeps no outlines: the block is DejaVu Sans's, drawn
    // by its code from the device fonts (about 40..52 x 21..40).
    SwfFont font;
    font.name = "Block";
    SwfFontGlyph glyph;
    glyph.code = 0x2588;
    glyph.outline.polygon({{0, 0}, {1024, 0}, {1024, -1024}, {0, -1024}}, 0, 1, 0);
    glyph.advance = 1024;
    font.glyphs = {glyph};
    movie.defineFont2(48, 5, font);
    SwfTextRecord run;
    run.hasFont = run.hasColor = true;
    run.fontId = 5;
    run.height = 320;
    run.color = SwfColor{255, 255, 255, 255};
    run.glyphs = {{0, 320}};
    SwfMatrix at;
    at.translateX = 800;
    at.translateY = 720;
    movie.defineText(11, 6, SwfRect{0, 320, -320, 0}, SwfMatrix{}, {run});

    // A device font (no glyphs of its own) and a yellow text field of two full blocks, 16 pixels
    // high, at (68, 4) pixels (about 67..93 x 5..24).
    SwfFont deviceFont;
    deviceFont.name = "Arial";
    deviceFont.hasLayout = false;
    movie.defineFont2(48, 9, deviceFont);
    SwfEditText field;
    field.bounds = SwfRect{0, 600, 0, 480};
    field.hasFont = true;
    field.fontId = 9;
    field.height = 320;
    field.hasColor = true;
    field.color = SwfColor{255, 255, 0, 255};
    field.hasText = true;
    field.initialText = "\xE2\x96\x88\xE2\x96\x88";
    field.readOnly = field.noSelect = true;
    movie.defineEditText(8, field);

    SwfMatrix none;
    movie.placeObject(1, 1, none);
    SwfPlace mask;
    mask.depth = 2;
    mask.hasCharacter = true;
    mask.characterId = 3;
    mask.hasClipDepth = true;
    mask.clipDepth = 3;
    movie.placeObject2(mask);
    movie.placeObject(4, 3, none);
    movie.placeObject(7, 4, none);
    movie.placeObject(6, 5, at);
    SwfMatrix fieldAt;
    fieldAt.translateX = 1360;
    fieldAt.translateY = 80;
    movie.placeObject(8, 6, fieldAt);
    movie.showFrame();
    const std::string path = writeMovie("render.swf", movie);
    const std::string picture = path + ".png";

    const ToolRun run1 = runTool("render " + path + " " + picture + " 1");
    ASSERT_EQ(run1.status, 0) << run1.err;
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPng(picture, width, height);
    ASSERT_EQ(width, 96u);
    ASSERT_EQ(height, 64u);
    auto at_ = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
        yellow{255, 255, 0}, grey{40, 40, 40};
    EXPECT_EQ(at_(8, 8), red);
    EXPECT_EQ(at_(48, 12), green);   // the bitmap, 40..56 x 4..20
    EXPECT_EQ(at_(10, 46), blue);    // inside the mask
    EXPECT_EQ(at_(10, 38), grey);    // blue, but outside the mask
    EXPECT_EQ(at_(10, 58), grey);
    EXPECT_EQ(at_(62, 30), grey);
    EXPECT_EQ(at_(60, 2), grey);
    EXPECT_EQ(at_(46, 24), white);   // the static text
    EXPECT_EQ(at_(46, 34), white);
    EXPECT_EQ(at_(56, 30), grey);
    EXPECT_EQ(at_(73, 14), yellow);  // the text field
    EXPECT_EQ(at_(87, 10), yellow);
    EXPECT_EQ(at_(64, 14), grey);
    EXPECT_EQ(at_(80, 28), grey);

    EXPECT_EQ(runTool("render " + path).status, 2);
    EXPECT_EQ(runTool("render " + path + " " + picture + " 0").status, 2);
    const ToolRun missing = runTool("render " + path + ".missing " + picture);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open " + path + ".missing: No such file or directory"), std::string::npos)
        << missing.err;
    std::remove(picture.c_str());
    std::remove(path.c_str());
}

TEST(SwfTool, RenderDrawsWhatAFrameScriptDrewOnTheCanvas)
{
    using tarn::test::Avm1Asm;
    using tarn::test::Avm1Item;
    // The root's frame script fills a green square from (8, 8) to (40, 40) pixels through the
    // drawing methods.
    Avm1Asm code;
    auto call = [&code](const std::string& method, const std::vector<Avm1Item>& args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            code.push({*it});
        code.push({Avm1Item::Int(static_cast<int>(args.size())), Avm1Item::String("this")}).op(Avm1Asm::GetVariable);
        code.push({Avm1Item::String(method)}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
    };
    call("beginFill", {Avm1Item::Int(0x00FF00)});
    call("moveTo", {Avm1Item::Int(8), Avm1Item::Int(8)});
    call("lineTo", {Avm1Item::Int(40), Avm1Item::Int(8)});
    call("lineTo", {Avm1Item::Int(40), Avm1Item::Int(40)});
    call("lineTo", {Avm1Item::Int(8), Avm1Item::Int(40)});
    call("lineTo", {Avm1Item::Int(8), Avm1Item::Int(8)});
    call("endFill", {});
    code.end();
    tarn::test::SwfMovie movie;
    movie.frame = {0, 1280, 0, 1280};
    movie.setBackgroundColor(40, 40, 40);
    movie.doAction(code.bytes());
    movie.showFrame();
    const std::string path = writeMovie("canvas.swf", movie);
    const std::string picture = path + ".png";

    const ToolRun run = runTool("render " + path + " " + picture + " 1");
    ASSERT_EQ(run.status, 0) << run.err;
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = tarn::test::readPng(picture, width, height);
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 64u);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> green{0, 255, 0}, grey{40, 40, 40};
    EXPECT_EQ(at(10, 10), green);
    EXPECT_EQ(at(24, 24), green);
    EXPECT_EQ(at(38, 38), green);
    EXPECT_EQ(at(4, 4), grey);
    EXPECT_EQ(at(44, 24), grey);
    EXPECT_EQ(at(24, 50), grey);
    std::remove(picture.c_str());
    std::remove(path.c_str());
}

TEST(SwfTool, RunPrintsWhatTheDocumentClassConstructorTraces)
{
    using namespace tarn::test;
    AbcBlock block;
    const std::uint32_t trace = block.qname("trace");
    AbcInstance main;
    main.name = block.qname("Main");
    main.iinit = block.method(AbcCode()
                                  .getlocal(0)
                                  .pushscope()
                                  .findpropstrict(trace)
                                  .pushstring(block.string("from the constructor"))
                                  .callpropvoid(trace, 1)
                                  .returnvoid()
                                  .bytes());
    block.instances.push_back(main);
    SwfMovie movie;
    SwfDoAbc(movie, block.bytes(), "frame1");
    SwfSymbolClass(movie, {{0, "Main"}});
    movie.showFrame();
    const std::string path = writeMovie("abc.swf", movie);
    const ToolRun run = runTool("run " + path);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("from the constructor\n", run.out);
    std::remove(path.c_str());
}

} // namespace
