#pragma once
// A loader of one mesh file format.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/IMesh.h"

namespace korin {
namespace io {
class IReadFile;
}
namespace scene {

class ISceneNode;

// Counter 1 at construction; released with drop.
class IMeshLoader : public virtual IReferenceCounted
{
public:
    // Whether the (lower-case) file name has an extension this loader reads.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // Null when the file is not one this loader can read.
    virtual boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) = 0;
    // A scene built from the file (one reference for the caller); null by default.
    virtual ISceneNode* createScene(io::IReadFile* file)
    {
        (void)file;
        return nullptr;
    }
};

} // namespace scene
} // namespace korin
