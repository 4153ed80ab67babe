#pragma once
// The handle of a loaded binary resource file and the factory that builds engine objects from
// it. The resource-file manager loads no files yet, so a handle never holds a file and builds
// nothing.

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace collada {

class CColladaFactory;
class CRootSceneNode;

class CColladaDatabase
{
public:
    // Opens (or finds) the file through the resource-file manager with the factory (the
    // default one when null). No file can be loaded yet: the handle holds none.
    CColladaDatabase(const char* file, CColladaFactory* factory = nullptr) : Factory(factory) { (void)file; }

    bool isValid() const { return false; }

    // The material renderer of the named effect; null while the handle holds no file.
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                                   const char* effectName,
                                                                   CRootSceneNode* root = nullptr) const
    {
        (void)driver;
        (void)effectName;
        (void)root;
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    }

    CColladaFactory* getFactory() const { return Factory; }

    // The engine's default factory; none is installed while files cannot be loaded.
    static inline CColladaFactory* DefaultFactory = nullptr;

private:
    CColladaFactory* Factory;
};

} // namespace collada
} // namespace korin
