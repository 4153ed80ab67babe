#include "engine/collada/CColladaEffectProvider.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace collada {

CColladaEffectProvider CColladaEffectProvider::Instance;

boost::intrusive_ptr<video::CMaterialRenderer> CColladaEffectProvider::constructEffect(video::IVideoDriver* driver,
                                                                                       const char* fileName,
                                                                                       const char* effectName)
{
    const CColladaDatabase database(fileName, CColladaDatabase::DefaultFactory);
    if (!database.isValid())
        return nullptr;
    // A missing effect is reported missing, not drawn with the pink stand-in.
    SEffect* effect = database.getEffect(effectName);
    return effect ? database.constructEffect(driver, effect) : nullptr;
}

} // namespace collada
} // namespace korin
