#pragma once
// The effects of the built-in material types come from resource files: the renderer manager
// asks this provider, which opens the file through a database handle.

#include "engine/video/CMaterialRendererManager.h"

namespace korin {
namespace collada {

class CColladaEffectProvider : public video::IEffectProvider
{
public:
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char* fileName,
                                                                   const char* effectName) override;

    // The one provider the device installs on its driver's renderer manager.
    static CColladaEffectProvider Instance;
};

} // namespace collada
} // namespace korin
