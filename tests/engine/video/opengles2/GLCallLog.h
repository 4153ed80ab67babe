#pragma once
// A log of the GL calls the driver makes, for counting them in tests and benchmarks. The entry
// points listed in GLCallLog.cmake are wrapped at link time: each call is logged (while the
// log records) and handed on to the real entry point, so GL still does the work.

#include <cstddef>
#include <vector>

namespace tarn::test {

struct GLCall
{
    const char* Name;
    double Args[4];
};

class GLCallLog
{
public:
    // Empties the log and records from now on.
    static void start();
    static void stop();
    static std::size_t count();
    static std::size_t count(const char* name);
    // The last call of that entry point; null when there was none.
    static const GLCall* last(const char* name);
    static std::vector<GLCall>& calls();
    // What glGetString(GL_VERSION) answers instead of the real string; null for the real one.
    static const char*& versionOverride();

    static void record(const char* name, double a = 0, double b = 0, double c = 0, double d = 0);

private:
    static bool& recording();
};

} // namespace tarn::test
