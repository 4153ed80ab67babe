/*
 * Wraps a code block in a movie, runs it for one advance and lets the test read what the script
 * left behind, either as trace lines or as a member of the root movie. The trace handler is a
 * plain function with no fixture to refer to, so lines collect in a static list that SetUp clears.
 */
#include "tests/src/libs/reel/ScriptMovieFixture.h"

#include "src/libs/reel/src/as_interpreter.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/player.h"
#include "src/libs/reel/src/root.h"
#include "src/libs/reel/src/sprite_instance.h"
#include "tools/writers/SwfWriter.h"

namespace tarn {
namespace test {

namespace {
void recordTrace(const char* line) { ScriptMovieFixture::Traced().push_back(line); }
} // namespace

std::vector<std::string>& ScriptMovieFixture::Traced()
{
    static std::vector<std::string> lines;
    return lines;
}

void ScriptMovieFixture::SetUp()
{
    RunningMovieFixture::SetUp();
    reel::set_action_run_hook(nullptr);
    reel::standard_method_map_init();
    reel::set_trace_handler(recordTrace);
    Traced().clear();
}

void ScriptMovieFixture::TearDown()
{
    // Both callbacks are set through free functions, so they are unhooked here before they can
    // reach a later test.
    reel::set_trace_handler(nullptr);
    reel::register_fscommand_callback(nullptr);
    RunningMovieFixture::TearDown();
}

reel::smart_ptr<reel::root> ScriptMovieFixture::RunScript(const std::vector<std::uint8_t>& code, float dt, int version)
{
    SwfMovie movie;
    movie.version = static_cast<std::uint8_t>(version);
    movie.doAction(code);
    movie.showFrame();
    // The counter gives successive runs in one test different names: s1.swf, then s2.swf.
    auto r = Run(movie, "s" + std::to_string(++m_count) + ".swf");
    if (r)
        r->advance(dt, false);
    return r;
}

std::string ScriptMovieFixture::Member(const reel::smart_ptr<reel::root>& r, const char* name)
{
    reel::as_value v;
    if (!Movie(r)->get_member(reel::zu_stringi(name), &v))
        return "(none)";
    reel::zu_string buf;
    return v.to_string(buf).c_str();
}

} // namespace test
} // namespace tarn
