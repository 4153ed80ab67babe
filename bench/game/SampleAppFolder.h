#pragma once
// The sample application folder as the game runs on it, for the level benchmarks: written by
// mkapp (the folder scripts/run starts the game on: the level's files in their archives, the
// engine's effects, shaders and textures) into a temporary root whose "data" is the save folder,
// the root made the process's working folder as the game's is. A level written by the writers
// alone has no textures and no save folder, so its load skipped the textures' decoding and the
// checkpoint's save and its figures were not the game's. While the object lives the game's
// engine factory is in use, so that a device made then gets the game's file system (the data
// archives and the name mapping through the resource index) and finds every file where the
// game finds it, the models' textures included. Removed with the object.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CKorinFactory.h"
#include "game/app/CustomKorinFactory.h"
#include "game/app/FileManager.h"
#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace tarn::bench
{

class SampleAppFolder
{
public:
    SampleAppFolder() : m_previousFactory(korin::CKorinFactory::s_instance)
    {
        char pattern[] = "/tmp/tarn_bench_sample_XXXXXX";
        if (!mkdtemp(pattern))
        {
            m_error = "no temporary folder";
            return;
        }
        m_root = pattern;
        // The tool's own lines stay out of the results; its errors do not.
        const std::string command = std::string(TARN_MKAPP) + " '" + m_root + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
        {
            m_error = "mkapp could not write the sample folder in " + m_root;
            return;
        }
        if (chdir(m_root.c_str()) != 0)
        {
            m_error = "cannot enter " + m_root;
            return;
        }
        m_app = m_root + "/app/native";
    }
    ~SampleAppFolder()
    {
        korin::CKorinFactory::s_instance = m_previousFactory;
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    SampleAppFolder(const SampleAppFolder&) = delete;
    SampleAppFolder& operator=(const SampleAppFolder&) = delete;

    bool ready() const { return m_error.empty() && !m_app.empty(); }
    const std::string& error() const { return m_error; }
    // The application folder ("<root>/app/native"), the game's application path.
    const std::string& app() const { return m_app; }

    // A file of the sample level by its name ("sample.array", "sample.bdae", …), by the id the
    // folder's index gives it; −1 before the index is read or when absent.
    static int levelId(const std::string& name)
    {
        return FileManager::s_mgr ? FileManager::s_mgr->_GetIdFromDvdName(tarn::test::levelFilePath(name).c_str())
                                  : -1;
    }
    // Every file of the sample level whose path begins with one of the prefixes, by id.
    static std::vector<int> levelIds(const std::vector<std::string>& prefixes)
    {
        std::vector<int> ids;
        if (!FileManager::s_mgr)
            return ids;
        for (const tarn::test::sample::SampleFile& file : tarn::test::sample::levelFiles())
            for (const std::string& prefix : prefixes)
                if (file.path.rfind(prefix, 0) == 0)
                {
                    if (const int id = FileManager::s_mgr->_GetIdFromDvdName(file.path.c_str()); id >= 0)
                        ids.push_back(id);
                    break;
                }
        return ids;
    }

private:
    korin::CKorinFactory* m_previousFactory;
    // Made after the previous factory is kept: its construction makes it the one in use.
    CustomKorinFactory m_factory;
    std::string m_root;
    std::string m_app;
    std::string m_error;
};

} // namespace tarn::bench
