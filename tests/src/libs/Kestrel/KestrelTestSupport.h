#pragma once
// Shared fixtures of the online client's tests: a settable clock behind the porting layer, the
// debug output captured instead of printed, an application folder in a temporary folder, a
// recording observer and a bounded pump for transfers against the capture server.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelObserver.h"
#include "tests/support/TempFolder.h"

namespace kestrel_test
{

// While it lives, KS_API_GET_TIME reads this clock.
class FakeTime
{
public:
    explicit FakeTime(unsigned int startMs = 1000000);
    ~FakeTime();
    void advance(unsigned int ms) { s_now += ms; }
    unsigned int now() const { return s_now; }

private:
    static unsigned int read() { return s_now; }
    static std::atomic<unsigned int> s_now;
};

// While it lives, the library's debug output is recorded here (from any thread).
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    std::vector<std::string> lines() const;
    int count(const std::string& part) const;
    bool contains(const std::string& part) const { return count(part) > 0; }
    void clear();

private:
    static void sink(const char* message, void* context);
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// An application folder of its own for the library's files.
class AppFolder
{
public:
    AppFolder();
    ~AppFolder();
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    const std::string& path() const { return m_folder.path(); }

private:
    tarn::test::TempFolder m_folder{"kestrel"};
    char m_path[512] = {};
    char* m_previous = nullptr;
};

// Records every observer call as text, e.g. "success 15 [abc|def] 7".
class RecordingObserver : public KestrelObserver
{
public:
    void OnNetworkError() override { calls.push_back("network error"); }
    void OnRequestTimeout(int id) override { calls.push_back("timeout " + std::to_string(id)); }
    void OnRequestSuccess(int id, const char* reply, int length) override
    {
        calls.push_back("success " + std::to_string(id) + " [" + (reply ? reply : "(null)") + "] " +
                        std::to_string(length));
    }
    void OnRequestFailure(int id, int code) override
    {
        calls.push_back("failure " + std::to_string(id) + " " + std::to_string(code));
    }
    std::vector<std::string> calls;
};

// Calls `step` until `done` answers true, for at most `limitMs` of real time (1 ms apart);
// false when the limit was reached.
bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int limitMs = 5000);

} // namespace kestrel_test
