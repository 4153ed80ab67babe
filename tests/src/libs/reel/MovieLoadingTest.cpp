// Loading movies and images from scripts: the MovieClipLoader's events and the replaced target,
// loadMovie of an image, loading into _root, unloading, and the helpers that make the full url and
// tell the file type.
// Files are written by the SWF and PNG builders to a temporary folder and read from disk.

#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "engine/video/CTextureManager.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/as_function.h"
#include "src/libs/reel/src/as_mcloader.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/base/zu_file.h"
#include "src/libs/reel/src/character_def.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tests/src/libs/reel/ScriptFixture.h"
#include "tests/src/libs/reel/ScriptMovieFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/RecordingRenderHandler.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/Avm1Writer.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/TgaWriter.h"

namespace {

using reel::as_value;
using reel::zu_stringi;
using tarn::test::Avm1Asm;
using tarn::test::Avm1Item;

std::vector<std::string>& events()
{
    static std::vector<std::string> seen;
    return seen;
}

// A listener's handler: records the event's name and its arguments as texts.
void recordEvent(const reel::fn_call& fn)
{
    std::string line = std::string(fn.m_name) + "(";
    for (int i = 0; i < fn.m_nargs; ++i)
        line += (i ? "," : "") + tarn::test::Text(fn.arg(i));
    events().push_back(line + ")");
}

std::string s_folder;
reel::file_opener_callback s_served = nullptr;

// Paths in the test's folder come from disk, the rest from the fixture's served files.
reel::zu_file* openFile(const char* path)
{
    if (!s_folder.empty() && std::string(path).rfind(s_folder, 0) == 0)
        return reel::open_host_file(path);
    return s_served ? s_served(path) : nullptr;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Avm1Asm& getVar(Avm1Asm& code, const char* name)
{
    return code.push({Avm1Item::String(name)}).op(Avm1Asm::GetVariable);
}

class MovieLoadingTest : public tarn::test::ScriptMovieFixture
{
protected:
    void SetUp() override
    {
        ScriptMovieFixture::SetUp();
        ASSERT_TRUE(Folder.valid());
        s_folder = Folder.path();
        s_served = reel::get_file_opener_callback();
        reel::register_file_opener_callback(openFile);
        Player->set_workdir((Folder.path() + "/").c_str());
        events().clear();
        tarn::test::SwfMovie child;
        child.doAction(Avm1Asm().push({Avm1Item::String("child")}).op(Avm1Asm::Trace).op(Avm1Asm::Stop).end().bytes());
        child.showFrame();
        ChildBytes = child.file();
        writeFile(Folder / "child.swf", ChildBytes);
    }
    void TearDown() override
    {
        Recorder = nullptr;
        reel::register_file_opener_callback(s_served);
        s_folder.clear();
        ScriptMovieFixture::TearDown();
    }

    // A movie with a clip named "target" at depth 1 whose frame script is the code; the global
    // "rec" records what it is called with. Not advanced yet.
    reel::smart_ptr<reel::root> Start(const Avm1Asm& code)
    {
        tarn::test::SwfMovie movie;
        tarn::test::SwfTags inner;
        inner.showFrame();
        movie.defineSprite(2, 1, inner);
        Place(movie, 2, 1, "target");
        movie.doAction(code.bytes());
        movie.showFrame();
        auto r = Run(movie, "parent" + std::to_string(++Count) + ".swf");
        if (r)
        {
            Recorder = new (swf::MEMHINT_DEFAULT) reel::as_c_function(Player.get_ptr(), recordEvent);
            Player->get_global()->set_member(zu_stringi("rec"), as_value(Recorder.get_ptr()));
        }
        return r;
    }

    // l = new Object() with every loader event handled by rec; m = new MovieClipLoader();
    // m.addListener(l) unless told otherwise.
    static Avm1Asm LoaderScript(bool listen = true)
    {
        Avm1Asm code;
        code.push({Avm1Item::String("l"), Avm1Item::Int(0), Avm1Item::String("Object")}).op(Avm1Asm::NewObject);
        code.op(Avm1Asm::SetVariable);
        for (const char* ev : {"onLoadStart", "onLoadError", "onLoadInit", "onLoadProgress", "onLoadComplete"})
        {
            getVar(code, "l").push({Avm1Item::String(ev)});
            getVar(code, "rec").op(Avm1Asm::SetMember);
        }
        code.push({Avm1Item::String("m"), Avm1Item::Int(0), Avm1Item::String("MovieClipLoader")});
        code.op(Avm1Asm::NewObject).op(Avm1Asm::SetVariable);
        if (listen)
        {
            getVar(code, "l").push({Avm1Item::Int(1)});
            getVar(code, "m").push({Avm1Item::String("addListener")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
        }
        return code;
    }
    // trace(m.loadClip(args...)), the arguments given first to last.
    static void TraceLoadClip(Avm1Asm& code, const std::vector<std::string>& args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            code.push({Avm1Item::String(*it)});
        code.push({Avm1Item::Int(static_cast<int>(args.size()))});
        getVar(code, "m").push({Avm1Item::String("loadClip")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Trace);
    }

    reel::character* AtDepthOne(const reel::smart_ptr<reel::root>& r)
    {
        return Movie(r)->get_display_list().get_character_at_depth(1);
    }

    tarn::test::TempFolder Folder{"reel_load"};
    std::vector<std::uint8_t> ChildBytes;
    reel::smart_ptr<reel::as_c_function> Recorder;
    int Count = 0;
};

TEST_F(MovieLoadingTest, LoadClipStartsAtOnceAndCompletesOnTheNextAdvance)
{
    Avm1Asm code = LoaderScript();
    TraceLoadClip(code, {"child.swf", "target"});
    code.op(Avm1Asm::Stop).end();
    auto r = Start(code);
    ASSERT_TRUE(r);
    reel::character* before = AtDepthOne(r);
    ASSERT_TRUE(before);
    r->advance(0.05f, false);
    EXPECT_EQ(std::vector<std::string>{"true"}, Traced());
    EXPECT_EQ(std::vector<std::string>{"onLoadStart(undefined)"}, events());
    EXPECT_EQ(before, AtDepthOne(r));

    events().clear();
    r->advance(0.05f, false);
    const std::string n = std::to_string(ChildBytes.size());
    const std::vector<std::string> expected = {"onLoadInit(null)", "onLoadProgress(null," + n + "," + n + ")",
                                               "onLoadComplete(null," + n + "," + n + ")"};
    EXPECT_EQ(expected, events());
    reel::character* loaded = AtDepthOne(r);
    ASSERT_TRUE(loaded && loaded->is(2));
    EXPECT_NE(before, loaded);
    EXPECT_STREQ("target", loaded->get_name().c_str());
    EXPECT_EQ(static_cast<int>(ChildBytes.size()), static_cast<reel::sprite_instance*>(loaded)->get_file_bytes());

    // The advance after that finds no loads and leaves the root's advance listeners.
    EXPECT_EQ(1, r->get_frame_listeners().size());
    events().clear();
    r->advance(0.05f, false);
    EXPECT_EQ(0, r->get_frame_listeners().size());
    EXPECT_TRUE(events().empty());
}

TEST_F(MovieLoadingTest, GetProgressAndUnloadClip)
{
    Avm1Asm code = LoaderScript();
    TraceLoadClip(code, {"child.swf", "target"});
    code.op(Avm1Asm::Stop).end();
    auto r = Start(code);
    ASSERT_TRUE(r);
    reel::character* inner = AtDepthOne(r);
    r->advance(0.05f, false);
    r->advance(0.05f, false);
    reel::character* loaded = AtDepthOne(r);
    ASSERT_NE(inner, loaded);

    // Natives called from a script of the root movie.
    reel::as_environment env(Player.get_ptr());
    env.set_target(Movie(r));
    const auto call = [&](reel::as_c_function_ptr native, const std::vector<as_value>& args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            env.push(*it);
        as_value result;
        native(reel::fn_call(&result, nullptr, nullptr, &env, static_cast<int>(args.size()), env.get_top_index(),
                             "native"));
        env.drop(static_cast<int>(args.size()));
        return result;
    };
    const as_value progress = call(reel::as_mcloader_getprogress, {as_value(loaded)});
    ASSERT_TRUE(progress.to_object());
    as_value bytes;
    progress.to_object()->get_member(zu_stringi("bytesLoaded"), &bytes);
    EXPECT_EQ(static_cast<double>(ChildBytes.size()), bytes.to_number());
    progress.to_object()->get_member(zu_stringi("bytesTotal"), &bytes);
    EXPECT_EQ(static_cast<double>(ChildBytes.size()), bytes.to_number());
    // A clip defined inside another movie has no bytes of its own; a number has no progress.
    reel::smart_ptr<reel::character> kid = Movie(r)->add_empty_movieclip(reel::zu_string("kid"), 16384 + 9);
    ASSERT_TRUE(kid);
    const as_value none = call(reel::as_mcloader_getprogress, {as_value(kid.get_ptr())});
    ASSERT_TRUE(none.to_object());
    none.to_object()->get_member(zu_stringi("bytesTotal"), &bytes);
    EXPECT_EQ(0.0, bytes.to_number());
    const as_value of_number = call(reel::as_mcloader_getprogress, {as_value(3)});
    EXPECT_TRUE(of_number.is_object() && !of_number.to_object());

    EXPECT_FALSE(call(reel::as_mcloader_unloadclip, {}).to_bool());
    EXPECT_TRUE(call(reel::as_mcloader_unloadclip, {as_value("target")}).to_bool());
    EXPECT_EQ(nullptr, AtDepthOne(r));
}

TEST_F(MovieLoadingTest, FailedOrMalformedLoadClipCalls)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {{"missing.swf", "target"}, {"onLoadError(undefined,URLNotFound)"}},
        {{"child.swf"}, {}},
        {{"child.swf", "target", "x"}, {}},
    };
    for (const Case& c : cases)
    {
        Traced().clear();
        events().clear();
        Avm1Asm code = LoaderScript();
        TraceLoadClip(code, c.args);
        code.op(Avm1Asm::Stop).end();
        auto r = Start(code);
        ASSERT_TRUE(r);
        reel::character* before = AtDepthOne(r);
        r->advance(0.05f, false);
        EXPECT_EQ(std::vector<std::string>{"false"}, Traced()) << c.args[0];
        EXPECT_EQ(c.events, events()) << c.args.size();
        r->advance(0.05f, false);
        EXPECT_EQ(c.events, events()) << c.args.size();
        EXPECT_EQ(before, AtDepthOne(r));
    }
}

TEST_F(MovieLoadingTest, LoaderWithoutListenersNeverReplacesItsTarget)
{
    Avm1Asm code = LoaderScript(false);
    TraceLoadClip(code, {"child.swf", "target"});
    code.op(Avm1Asm::Stop).end();
    auto r = Start(code);
    ASSERT_TRUE(r);
    reel::character* before = AtDepthOne(r);
    r->advance(0.05f, false);
    r->advance(0.05f, false);
    EXPECT_EQ(std::vector<std::string>{"true"}, Traced());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(before, AtDepthOne(r));
}

TEST_F(MovieLoadingTest, TwoLoadsCompleteInOneAdvanceOldestFirst)
{
    Avm1Asm code = LoaderScript();
    TraceLoadClip(code, {"child.swf", "target"});
    TraceLoadClip(code, {Folder / "child.swf", "nothing"});
    code.op(Avm1Asm::Stop).end();
    auto r = Start(code);
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    EXPECT_EQ((std::vector<std::string>{"true", "true"}), Traced());
    events().clear();
    r->advance(0.05f, false);
    const std::string n = std::to_string(ChildBytes.size());
    const std::string progress = "(null," + n + "," + n + ")";
    const std::vector<std::string> once = {"onLoadInit(null)", "onLoadProgress" + progress,
                                           "onLoadComplete" + progress};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(expected, events());
}

// The recording handler, its texture bitmaps sized by their texture as the engine's handler does.
class TextureSizingHandler : public tarn::test::RecordingRenderHandler
{
public:
    reel::bitmap_info* create_bitmap_info_texture(korin::video::ITexture* texture) override
    {
        reel::bitmap_info* b = RecordingRenderHandler::create_bitmap_info_texture(texture);
        if (b && texture)
        {
            static_cast<tarn::test::RecordedBitmap*>(b)->width = static_cast<int>(texture->getWidth());
            static_cast<tarn::test::RecordedBitmap*>(b)->height = static_cast<int>(texture->getHeight());
        }
        return b;
    }
};

// An image file goes to the texture manager of the context's video driver, whatever loader of
// the engine reads it; the texture becomes a bitmap character in the target's place.
TEST_F(MovieLoadingTest, LoadMovieOfAnImageSwapsInATextureBitmap)
{
    struct Installed
    {
        TextureSizingHandler handler;
        Installed() { reel::s_render_handler = &handler; }
        ~Installed() { reel::s_render_handler = nullptr; }
    } installed;
    boost::intrusive_ptr<tarn::test::RecordingDriver> driver(new tarn::test::RecordingDriver(), false);
    Context->set_video_driver(driver.get());

    tarn::test::PngImage png;
    // Square sides of a power of two: what every driver takes.
    png.width = 4;
    png.height = 4;
    png.colorType = 6;
    png.rows.assign(4 * 4 * 4, 0x7F);
    tarn::test::TgaLayout tga;
    tga.width = 4;
    tga.height = 4;
    tga.pixelData.assign(4 * 4 * 3, 0x40);
    tarn::test::BmpLayout bmp;
    bmp.width = 4;
    bmp.height = 4;
    bmp.pixelData = tarn::test::BmpRows(tarn::test::BmpPicture(4, {0xFF0000, 0x00FF00, 0x0000FF, 0}), 24);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
        {"pic.png", tarn::test::writePng(png)}, {"pic.tga", tarn::test::TgaBytes(tga)},
        {"pic.bmp", tarn::test::BmpBytes(bmp)}};
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        writeFile(Folder / name, bytes);
        Avm1Asm code;
        code.push({Avm1Item::String(name), Avm1Item::Int(1)});
        getVar(code, "target").push({Avm1Item::String("loadMovie")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
        code.op(Avm1Asm::Stop).end();
        auto r = Start(code);
        ASSERT_TRUE(r);
        r->advance(0.05f, false);
        reel::character* pic = AtDepthOne(r);
        ASSERT_TRUE(pic && pic->is(3));
        EXPECT_STREQ("target", pic->get_name().c_str());
        reel::character_def* def = pic->get_character_def();
        ASSERT_TRUE(def && def->is(33));
        reel::rect bounds;
        def->get_bound(&bounds);
        EXPECT_FLOAT_EQ(80.0f, bounds.m_x_max);
        EXPECT_FLOAT_EQ(80.0f, bounds.m_y_max);
        ASSERT_FALSE(installed.handler.bitmaps.empty());
        const tarn::test::RecordedBitmap* bitmap = installed.handler.bitmaps.back();
        EXPECT_EQ("texture", bitmap->kind);
        // The texture is the manager's, kept under the file's path.
        korin::video::CTextureManager* textures = driver->getTextureManager();
        const std::uint16_t id = textures->getTextures().getId(textures->getHashName((Folder / name).c_str()).c_str());
        ASSERT_NE(korin::video::CTextureManager::InvalidId, id);
        EXPECT_EQ(bitmap->texture, &*textures->getTextures().get(id));
    }
    Context->set_video_driver(nullptr);
}

// A movie loaded into _root runs as a new root that only the player holds: it lives while the
// host advances it through a reference of its own, a movie that replaces it again may be doing so
// from its own script, a collection run by another root keeps its clips, and the player frees
// all of it (roots, clips, definitions) when it dies.
TEST_F(MovieLoadingTest, MoviesLoadedIntoRootLiveWithThePlayerAndDieWithIt)
{
    // hop.swf's frame script loads child.swf into _root in its turn.
    tarn::test::SwfMovie hop;
    Avm1Asm hopCode;
    hopCode.push({Avm1Item::String("child.swf"), Avm1Item::Int(1)});
    getVar(hopCode, "_root").push({Avm1Item::String("loadMovie")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
    hop.doAction(hopCode.op(Avm1Asm::Stop).end().bytes());
    hop.showFrame();
    writeFile(Folder / "hop.swf", hop.file());

    Avm1Asm code;
    code.push({Avm1Item::String("hop.swf"), Avm1Item::Int(1)});
    getVar(code, "_root").push({Avm1Item::String("loadMovie")}).op(Avm1Asm::CallMethod).op(Avm1Asm::Pop);
    auto r = Start(code.op(Avm1Asm::Stop).end());
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    reel::weak_ptr<reel::root> hopRoot = Player->get_root();
    ASSERT_TRUE(hopRoot.get_ptr());
    ASSERT_NE(r.get_ptr(), hopRoot.get_ptr());
    reel::weak_ptr<reel::movie_def_impl> hopDef = hopRoot.get_ptr()->get_definition();
    ASSERT_TRUE(hopDef.get_ptr());

    // hop.swf's script replaces hop.swf while it plays; its root outlives that advance.
    reel::root* replaced = hopRoot.get_ptr();
    replaced->advance(0.05f, false);
    reel::weak_ptr<reel::root> childRoot = Player->get_root();
    ASSERT_TRUE(childRoot.get_ptr());
    ASSERT_NE(replaced, childRoot.get_ptr());
    EXPECT_TRUE(hopRoot.get_ptr());
    reel::weak_ptr<reel::movie_def_impl> childDef = childRoot.get_ptr()->get_definition();
    ASSERT_TRUE(childDef.get_ptr());

    // Advanced as the game does, through a reference held for the call: still the running movie.
    Traced().clear();
    {
        reel::smart_ptr<reel::root> held = Player->get_root();
        held->advance(0.05f, false);
    }
    EXPECT_EQ(std::vector<std::string>{"child"}, Traced());
    ASSERT_TRUE(childRoot.get_ptr()) << "the movie loaded into _root died with the host's reference";
    EXPECT_EQ(childRoot.get_ptr(), Player->get_root());
    EXPECT_FALSE(hopRoot.get_ptr()) << "the replaced movie is let go of once the new one advances";

    r = nullptr;
    ::testing::internal::CaptureStdout();
    Player = nullptr;
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout()) << "definitions still held when the player died";
    EXPECT_FALSE(hopDef.get_ptr());
    EXPECT_FALSE(childDef.get_ptr());
}

TEST_F(MovieLoadingTest, LoadFileRefusalsAndUnloading)
{
    auto r = Start(Avm1Asm().op(Avm1Asm::Stop).end());
    ASSERT_TRUE(r);
    r->advance(0.05f, false);
    reel::as_environment env(Player.get_ptr());
    env.set_target(Movie(r));
    reel::character* target = AtDepthOne(r);
    {
        tarn::test::ReelLogCapture log;
        EXPECT_EQ(nullptr, env.load_file("photo.JPG", as_value("target")));
        EXPECT_TRUE(log.Contains("reel is not linked to jpeglib -- can't load jpeg image data!"));
        EXPECT_EQ(nullptr, env.load_file("model.3ds", as_value("target")));
        EXPECT_TRUE(log.Contains("reel is not linked to lib3ds -- can't load 3DS file"));
        EXPECT_EQ(nullptr, env.load_file("pic.png", as_value("_root")));
        EXPECT_TRUE(log.Contains("character can't replace _root"));
        // No picture in the file: nothing, and no message of the loader's own.
        EXPECT_EQ(nullptr, env.load_file("absent.png", as_value("target")));
        EXPECT_EQ(nullptr, env.load_file("child.swf", as_value("nobody")));
        EXPECT_EQ(nullptr, env.load_file("child.swf", as_value(3.0)));
    }
    EXPECT_EQ(target, AtDepthOne(r));
    // A drive-letter or rooted url is kept, any other is put after the working directory.
    EXPECT_STREQ("c:/a.swf", reel::get_full_url(reel::zu_string("/w/"), "c:/a.swf").c_str());
    EXPECT_STREQ("/a.swf", reel::get_full_url(reel::zu_string("/w/"), "/a.swf").c_str());
    EXPECT_STREQ("/wa.swf", reel::get_full_url(reel::zu_string("/w"), "a.swf").c_str());
    EXPECT_EQ(1, reel::get_file_type("A.SWF"));
    EXPECT_EQ(2, reel::get_file_type("b.Jpg"));
    EXPECT_EQ(3, reel::get_file_type("c.3DS"));
    EXPECT_EQ(0, reel::get_file_type("d.png"));
    EXPECT_EQ(0, reel::get_file_type(".swf"));

    // The SWF of capitals loads in the target's place; the empty url takes it off the stage.
    writeFile(Folder / "CHILD.SWF", ChildBytes);
    reel::character* loaded = env.load_file("CHILD.SWF", as_value("target"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded, AtDepthOne(r));
    EXPECT_EQ(nullptr, env.load_file("", as_value("target")));
    EXPECT_EQ(nullptr, AtDepthOne(r));
    // On the root the empty url empties its display list.
    EXPECT_EQ(nullptr, env.load_file("", as_value("_root")));
    EXPECT_EQ(0, Movie(r)->get_display_list().size());
}

} // namespace
