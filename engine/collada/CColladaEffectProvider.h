#pragma once
// The effects of the built-in material types come from resource files: the renderer manager
// asks this provider, which opens the file through a database handle.

#include <memory>
#include <string>

#include "engine/video/CMaterialRendererManager.h"

namespace korin {
namespace collada {

class CColladaDatabase;

class CColladaEffectProvider : public video::IEffectProvider
{
public:
    CColladaEffectProvider();
    ~CColladaEffectProvider() override;

    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char* fileName,
                                                                   const char* effectName) override;
    // Between these the file stays open in one database; after the end it is let go of as a
    // single constructEffect would (unloaded when nothing else holds it).
    void beginEffects(const char* fileName) override;
    void endEffects() override;
    const char* findEffectFile(const char* effectName) override;

    // The one provider the device installs on its driver's renderer manager.
    static CColladaEffectProvider Instance;

private:
    static boost::intrusive_ptr<video::CMaterialRenderer> constructFrom(const CColladaDatabase& database,
                                                                        video::IVideoDriver* driver,
                                                                        const char* effectName);

    std::unique_ptr<CColladaDatabase> Held;
    std::string HeldName;
    int HoldDepth = 0;
};

} // namespace collada
} // namespace korin
