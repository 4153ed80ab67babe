#pragma once
// The sample application folder written by tools/mkapp (TARN_MKAPP) into a test's folder, so
// that the program started there finds its data.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/pps.h"
#include "platform/testing.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/CheckPointWriter.h"

namespace tarn
{
namespace test
{

// What a new game of the sample saves at a section's start: the player's record as loaded
// (every slot available, the rifle in hand, both clips full, the reserves of the two ammunition
// types — the guns' and the launcher's rockets, none — its grenades, melee) and fresh statistics.
inline CheckPointData sampleSectionStart(int section, int difficulty)
{
    CheckPointData data;
    data.section = section;
    data.difficulty = difficulty;
    // The rifle and the pistol; the shotgun's, the launcher's and the sniper rifle's slots
    // locked and empty.
    data.availableWeapons = 2;
    data.currentSlot = 0;
    // The player's two frags (type 25/2) and one flash (25/1).
    data.grenades2 = 2;
    data.grenades1 = 1;
    data.slots = {{30, 1}, {12, 1}, {0, 0}, {0, 0}, {0, 0}};
    data.ammo = {90, 0};
    data.melee = true;
    return data;
}

// True when mkapp wrote "<root>/app/native".
inline bool runMkapp(const std::string& root)
{
    const std::string command = std::string("'") + TARN_MKAPP + "' '" + root + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// The sample folder mkapp wrote once for this build of it, beside the program, that every test
// copies: mkapp writes the same bytes every time, and under the sanitizers a run of it costs
// seconds of processor time, which each test program, and each case that starts from a fresh
// folder, paid again. Keyed by the program's size and time of change, so that a rebuilt mkapp
// writes a new one (and the older ones go); written aside and renamed into place, so that test
// programs that start together never see a half-written folder.
inline std::string sampleFolderOnce()
{
    namespace fs = std::filesystem;
    static const std::string once = []() -> std::string
    {
        std::error_code error;
        const fs::path program = TARN_MKAPP;
        const auto size = fs::file_size(program, error);
        if (error)
            return "";
        const auto changed = fs::last_write_time(program, error).time_since_epoch().count();
        if (error)
            return "";
        const std::string prefix = program.filename().string() + ".sample-";
        const fs::path folder =
            program.parent_path() / (prefix + std::to_string(size) + "-" + std::to_string(changed));
        if (fs::is_directory(folder / "app/native"))
            return folder.string();
        // Written in the same folder, so that the rename is one step.
        std::string aside = (program.parent_path() / (program.filename().string() + ".writing-XXXXXX")).string();
        if (!mkdtemp(aside.data()))
            return "";
        const bool written = runMkapp(aside + "/sample");
        if (written)
            fs::rename(aside + "/sample", folder, error);
        // (A program that started at the same time may have renamed its folder first.)
        fs::remove_all(aside, error);
        if (!fs::is_directory(folder / "app/native"))
            return "";
        for (const fs::directory_entry& entry : fs::directory_iterator(program.parent_path(), error))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path() != folder)
                fs::remove_all(entry.path(), error);
        }
        return folder.string();
    }();
    return once;
}

// True when "<root>/app/native" holds the sample (and "<root>/data" the empty save folder), as
// mkapp writes them; folders of the path that are missing are made.
inline bool writeSampleFolder(const std::string& root)
{
    const std::string sample = sampleFolderOnce();
    if (sample.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error)
        return false;
    std::filesystem::copy(sample, root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    return !error;
}

// The game run in this process on a fresh sample folder: the folder is written, becomes the
// working folder and the platform's PPS root, and the platform's test state starts clean.
// Leave (or the destructor) puts the working folder and the platform back.
class InProcessSample
{
public:
    explicit InProcessSample(const char* name) : m_folder(name)
    {
        m_ready = m_folder.valid() && writeSampleFolder(m_folder.path()) &&
                  getcwd(m_previous, sizeof(m_previous)) != nullptr && chdir(m_folder.path().c_str()) == 0;
        m_entered = m_ready;
        m_ready = m_ready && platform::setPpsRoot((m_folder.path() + "/pps").c_str());
        platform::testing::reset();
    }
    ~InProcessSample() { Leave(); }
    InProcessSample(const InProcessSample&) = delete;
    InProcessSample& operator=(const InProcessSample&) = delete;

    bool ready() const { return m_ready; }
    const std::string& path() const { return m_folder.path(); }

    // True when the former working folder is back.
    bool Leave()
    {
        if (!m_entered)
            return true;
        m_entered = false;
        platform::testing::reset();
        platform::setPpsRoot(nullptr);
        return chdir(m_previous) == 0;
    }

private:
    TempFolder m_folder;
    char m_previous[4096] = {};
    bool m_ready = false;
    bool m_entered = false;
};

} // namespace test
} // namespace tarn
