#pragma once
// The factory through which Collada resources become engine objects. A game installs its own
// subclass to build some of them differently.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CMaterialRenderer.h"

namespace korin {
namespace video {
class IVideoDriver;
}

namespace collada {

class CColladaDatabase;
struct SEffect;

class CColladaFactory : public IReferenceCounted
{
public:
    CColladaFactory() = default;

    // A material renderer for `effect` of `database`; null when the factory has none of its
    // own, and the effect's renderer is then built the standard way.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(CColladaDatabase* database,
                                                                                  video::IVideoDriver* driver,
                                                                                  const SEffect* effect)
    {
        (void)database;
        (void)driver;
        (void)effect;
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    }

protected:
    ~CColladaFactory() override = default;
};

} // namespace collada
} // namespace korin
