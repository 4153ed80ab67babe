// `swf dump` and `swf run`, run as a user runs them, on movies written by the SWF builder.

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/writers/AbcWriter.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/SwfWriter.h"

namespace {

struct ToolRun
{
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun runTool(const std::string& arguments)
{
    // One file per test and process: ctest runs the tests of this file side by side, and other
    // builds on the machine run them too.
    const std::string errPath = testing::TempDir() + "swf_tool_err_" +
                                testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                std::to_string(getpid()) + ".txt";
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
    const std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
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

    const std::string text = testing::TempDir() + std::to_string(getpid()) + "_not_a_movie.txt";
    std::ofstream(text) << "hello, not a movie";
    const ToolRun refused = runTool("dump " + text);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not an SWF movie"), std::string::npos);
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
