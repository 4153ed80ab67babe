/*
 * Loads a binary resource file through the shared resource manager, builds its scene with the
 * default factory and hangs it below the scene manager's root node. The result reaches the caller
 * through the scene graph, not through the return value. Without a resource manager, a file or a
 * scene manager, nothing is built.
 */
#include "engine/collada/CColladaBinaryFileLoader.h"

#include <cstring>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"

namespace korin {
namespace collada {

CColladaBinaryFileLoader::CColladaBinaryFileLoader(scene::CSceneManager* manager,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : Manager(manager), FileSystem(fileSystem)
{
}

bool CColladaBinaryFileLoader::isALoadableFileExtension(const char* fileName) const
{
    // The match is case-sensitive: "hero.bdae" and "hero.bdae.tmp" pass, "HERO.BDAE" does not.
    return fileName && std::strstr(fileName, ".bdae") != nullptr;
}

boost::intrusive_ptr<scene::IAnimatedMesh> CColladaBinaryFileLoader::createMesh(io::IReadFile* file)
{
    CResFileManager* files = CResFileManager::Inst;
    CResFile* loaded = files && file ? files->load(file, false, nullptr) : nullptr;
    if (!loaded || !Manager)
        return nullptr;
    const CColladaDatabase database(loaded, CColladaDatabase::DefaultFactory);
    CRootSceneNode* root = database.constructScene(Manager->getVideoDriver(), true);
    if (root)
    {
        if (scene::ISceneNode* top = Manager->getRootSceneNode())
            top->addChild(root);
        // Gives up the reference that came with the new scene; from here on only the parent node
        // keeps it.
        root->drop();
    }
    return nullptr;
}

scene::ISceneNode* CColladaBinaryFileLoader::createScene(io::IReadFile*) { return nullptr; }

} // namespace collada
} // namespace korin
