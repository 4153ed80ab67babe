#pragma once
// Movies whose frame scripts are the test: one-frame movies built around an AVM1 code block and
// run by the interpreter with the built-in methods registered, their trace lines captured.

#include <cstdint>
#include <string>
#include <vector>

#include "src/libs/reel/src/base/smart_ptr.h"
#include "tests/src/libs/reel/RunningMovieFixture.h"

namespace tarn {
namespace test {

class ScriptMovieFixture : public RunningMovieFixture
{
public:
    // The trace lines so far, without line ends.
    static std::vector<std::string>& Traced();

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a one-frame movie of that SWF version whose frame script is the code, for one advance
    // of dt seconds (the first advance always plays the frame).
    reel::smart_ptr<reel::root> RunScript(const std::vector<std::uint8_t>& code, float dt = 0.05f, int version = 10);
    // The text of the root movie's member, or "(none)".
    static std::string Member(const reel::smart_ptr<reel::root>& r, const char* name);

private:
    int m_count = 0;
};

} // namespace test
} // namespace tarn
