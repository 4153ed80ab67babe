#pragma once
// What the level benchmarks share when they build rooms by hand: writing a file of the level
// folder, and fitting a level node's box to the meshes below it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/collada/CColladaSceneNodes.h"
#include "engine/core/aabbox3d.h"
#include "engine/scene/ISceneNode.h"
#include "base/AppPath.h"
#include "game/app/Constants.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/FigureWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/ResArrayWriter.h"

namespace tarn {
namespace bench {

inline void put(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The box of the meshes below a level node, as the rooms are built by hand here.
inline void fitBox(korin::scene::ISceneNode* node)
{
    auto* group = dynamic_cast<korin::collada::CSceneNode*>(node);
    korin::core::aabbox3d<float> world;
    if (!group || !group->computeBoundingBox(world))
        return;
    const korin::core::vector3d<float> at = node->getAbsolutePosition();
    const_cast<korin::core::aabbox3d<float>&>(node->getBoundingBox()) =
        korin::core::aabbox3d<float>(world.MinEdge - at, world.MaxEdge - at);
}

// A temporary folder (removed at exit) made the process's working folder and application path.
// Returns the folder.
inline std::string makeBenchFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/tarn_bench_") + tag + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    const std::string folder = made ? made : "";
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& f : folders)
                std::filesystem::remove_all(f, ignored);
        });
    folders.push_back(folder);
    if (chdir(folder.c_str()) != 0)
        std::perror("chdir");
    static char appPath[512];
    std::snprintf(appPath, sizeof appPath, "%s", folder.c_str());
    m_gAppPath = appPath;
    return folder;
}

// A temporary folder (removed at exit) made the process's working folder and application path,
// holding the level shaders, "level.bdae" with the writer's n × n room grid and, when asked, the
// figure folder; the constants the scene manager reads are loaded. Returns the folder.
inline std::string makeGridLevelFolder(const char* tag, int n, bool withFigure)
{
    const std::string folder = makeBenchFolder(tag);
    if (withFigure)
    {
        tarn::test::ResArrayWriter index;
        tarn::test::bdae::writeFigureFolder(folder, index);
    }
    for (const auto& shader : tarn::test::bdae::levelShaders())
        put(folder + "/" + shader.first, shader.second);
    put(folder + "/level.bdae", tarn::test::bdae::levelScene(tarn::test::bdae::gridLayout(n), ""));
    tarn::test::ConstantsWriter constants;
    constants.set(4, 0, 70);
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    return folder;
}

} // namespace bench
} // namespace tarn
