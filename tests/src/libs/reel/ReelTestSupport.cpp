#include "tests/src/libs/reel/ReelTestSupport.h"

#include "src/libs/reel/src/action_buffer.h"
#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"

namespace tarn {
namespace test {

namespace {
std::vector<ReelLogCapture::Line>& capturedLines()
{
    static std::vector<ReelLogCapture::Line> lines;
    return lines;
}

// The lines of the captures that a later capture nests in, outermost first.
std::vector<std::vector<ReelLogCapture::Line>>& outerLines()
{
    static std::vector<std::vector<ReelLogCapture::Line>> saved;
    return saved;
}

void capture(bool error, const char* text) { capturedLines().push_back({error, text}); }
} // namespace

ReelLogCapture::ReelLogCapture()
{
    outerLines().push_back(capturedLines());
    capturedLines().clear();
    reel::register_log_callback(capture);
}

ReelLogCapture::~ReelLogCapture()
{
    // A capture nested in another hands its lines on to it: the outer one (the allocator
    // test's, which looks for units left in use) goes on hearing the log.
    std::vector<Line> outer = outerLines().back();
    outerLines().pop_back();
    if (outerLines().empty())
    {
        reel::register_log_callback(reel::standard_logger);
        return;
    }
    outer.insert(outer.end(), capturedLines().begin(), capturedLines().end());
    capturedLines() = outer;
}

const std::vector<ReelLogCapture::Line>& ReelLogCapture::Lines() const { return capturedLines(); }

bool ReelLogCapture::Contains(const std::string& part) const { return Count(part) > 0; }

int ReelLogCapture::Count(const std::string& part) const
{
    int count = 0;
    for (const Line& line : capturedLines())
    {
        if (line.text.find(part) != std::string::npos)
            ++count;
    }
    return count;
}

int ReelLogCapture::Errors() const
{
    int count = 0;
    for (const Line& line : capturedLines())
        count += line.error ? 1 : 0;
    return count;
}

void ReelAllocatorTest::SetUp() { reel::init_memory_allocator(); }

void ReelAllocatorTest::TearDown()
{
    // The player's static tables are filled on first use; their memory belongs to this test.
    reel::clear_standard_fnames();
    reel::clear_standard_method_map();
    reel::clear_standard_property_map();
    reel::clear_shared_libs();
    reel::close_memory_allocator();
    EXPECT_FALSE(Log.Contains("still has")) << "a test left units in use";
}

} // namespace test
} // namespace tarn
