#pragma once
// Shared pieces of the SWF player tests: the player's log lines, and the size-class allocator
// switched on for one test and checked to be empty when it ends.

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarn {
namespace test {

// Collects the player's log lines while it lives; standard_logger is back afterwards. A capture
// made while another lives starts empty and, when it ends, adds its lines to the other's.
class ReelLogCapture
{
public:
    struct Line
    {
        bool error;
        std::string text;
    };

    ReelLogCapture();
    ~ReelLogCapture();
    ReelLogCapture(const ReelLogCapture&) = delete;
    ReelLogCapture& operator=(const ReelLogCapture&) = delete;

    const std::vector<Line>& Lines() const;
    bool Contains(const std::string& part) const;
    // The number of lines holding the text.
    int Count(const std::string& part) const;
    int Errors() const;
};

// A test with the player's allocator on; it must give back every unit before it ends.
class ReelAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ReelLogCapture Log;
};

} // namespace test
} // namespace tarn
