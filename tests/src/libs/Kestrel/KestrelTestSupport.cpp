/*
 * Gives the Kestrel tests control over process-wide state: the time source, the debug sink and the
 * application path. Each helper object installs itself in its constructor and withdraws in its
 * destructor, so its scope bounds the effect. Only the application path is put back to its earlier
 * value; the other two hooks are reset to null, so their objects must not overlap. A separate loop
 * drives polled code until a condition holds or time runs out.
 */
#include "tests/src/libs/Kestrel/KestrelTestSupport.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/AppPath.h"
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

namespace kestrel_test
{

std::atomic<unsigned int> FakeTime::s_now{0};

FakeTime::FakeTime(unsigned int startMs)
{
    // Set before the source is installed, so the first read already sees the start time.
    s_now = startMs;
    KS_API_SetTimeSource(&FakeTime::read);
}

FakeTime::~FakeTime() { KS_API_SetTimeSource(nullptr); }

DebugLines::DebugLines() { KS_DEBUG_SetSink(&DebugLines::sink, this); }

DebugLines::~DebugLines() { KS_DEBUG_SetSink(nullptr, nullptr); }

void DebugLines::sink(const char* message, void* context)
{
    auto* self = static_cast<DebugLines*>(context);
    std::lock_guard<std::mutex> guard(self->m_lock);
    // Stores a copy, so the message need only live for this call.
    self->m_lines.emplace_back(message);
}

std::vector<std::string> DebugLines::lines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

int DebugLines::count(const std::string& part) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int found = 0;
    for (const std::string& line : m_lines)
        if (line.find(part) != std::string::npos)
            ++found;
    return found;
}

void DebugLines::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
}

AppFolder::AppFolder()
{
    // A longer path is cut, and the last byte of m_path, not written here, must already be zero.
    std::strncpy(m_path, m_folder.path().c_str(), sizeof m_path - 1);
    m_previous = m_gAppPath;
    // The global points into this object, which must outlive its use.
    m_gAppPath = m_path;
}

AppFolder::~AppFolder() { m_gAppPath = m_previous; }

void AppFolder::write(const std::string& name, const std::string& text) const
{
    std::ofstream file(m_folder / name, std::ios::binary);
    file << text;
}

std::string AppFolder::read(const std::string& name) const
{
    std::ifstream file(m_folder / name, std::ios::binary);
    std::stringstream text;
    // A missing file also reads as empty text; exists() tells the two apart.
    text << file.rdbuf();
    return text.str();
}

bool AppFolder::exists(const std::string& name) const { return std::ifstream(m_folder / name).good(); }

bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the deadline, so success in the last step still counts, and
    // no step runs if it already holds.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace kestrel_test
