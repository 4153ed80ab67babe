#pragma once
// The scene manager's loader of binary resource files: instead of a mesh, it builds the file's
// whole scene and hangs it below the scene manager's root node.

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/IMeshLoader.h"

namespace korin {
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace collada {

class CColladaBinaryFileLoader : public scene::IMeshLoader
{
public:
    CColladaBinaryFileLoader(scene::CSceneManager* manager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    // Any name holding ".bdae", wherever in the name.
    bool isALoadableFileExtension(const char* fileName) const override;
    // Adds the file's scene below the manager's root; always null (there is no one mesh).
    boost::intrusive_ptr<scene::IAnimatedMesh> createMesh(io::IReadFile* file) override;
    scene::ISceneNode* createScene(io::IReadFile* file) override;

private:
    scene::CSceneManager* Manager;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;
};

} // namespace collada
} // namespace korin
