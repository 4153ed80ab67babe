/*
 * Looks up effects by file and name and turns them into material renderers through short-lived
 * database handles. A caller building several effects from one file can bracket the calls with
 * beginEffects and endEffects, and constructEffect then uses the one held handle. Both routes end
 * in constructFrom, which gives null for an unusable file or a missing effect. The held handle,
 * its name and the nesting depth are shared state without locking, so calls must not overlap
 * between threads.
 */
#include "engine/collada/CColladaEffectProvider.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/SColladaRecords.h"

namespace korin {
namespace collada {

CColladaEffectProvider CColladaEffectProvider::Instance;

CColladaEffectProvider::CColladaEffectProvider() = default;

CColladaEffectProvider::~CColladaEffectProvider() = default;

boost::intrusive_ptr<video::CMaterialRenderer> CColladaEffectProvider::constructEffect(video::IVideoDriver* driver,
                                                                                       const char* fileName,
                                                                                       const char* effectName)
{
    // The held file is recognised by its exact name; another spelling of the same path opens a
    // handle of its own.
    if (Held && fileName && HeldName == fileName)
        return constructFrom(*Held, driver, effectName);
    const CColladaDatabase database(fileName, CColladaDatabase::DefaultFactory);
    return constructFrom(database, driver, effectName);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaEffectProvider::constructFrom(const CColladaDatabase& database,
                                                                                     video::IVideoDriver* driver,
                                                                                     const char* effectName)
{
    if (!database.isValid())
        return nullptr;
    // A missing effect is reported missing, not drawn with the pink stand-in.
    SEffect* effect = database.getEffect(effectName);
    return effect ? database.constructEffect(driver, effect) : nullptr;
}

const char* CColladaEffectProvider::findEffectFile(const char* effectName)
{
    CResFileManager* files = CResFileManager::Inst;
    if (!files || !effectName)
        return "";
    // The first cached file that has the effect wins. No match gives an empty string, not null.
    for (CResFile* file : files->getCachedFiles())
    {
        // Held across the look-up, so that letting go of the database handle never unloads a
        // file only the cache held.
        file->grab();
        bool found = false;
        {
            const CColladaDatabase database(file, CColladaDatabase::DefaultFactory);
            found = database.isValid() && database.getEffect(effectName) != nullptr;
        }
        const char* name = file->getName().c_str();
        file->drop();
        if (found)
            return name;
    }
    return "";
}

void CColladaEffectProvider::beginEffects(const char* fileName)
{
    // A nested run keeps the outer one's file.
    if (HoldDepth++ > 0 || !fileName)
        return;
    // The depth was raised before the name was tested, so a run begun with a null name still needs
    // its endEffects.
    HeldName = fileName;
    Held = std::make_unique<CColladaDatabase>(fileName, CColladaDatabase::DefaultFactory);
}

void CColladaEffectProvider::endEffects()
{
    // An end without a begin does nothing. For begin A, begin B, end, end the depth runs 1, 2, 1,
    // 0, and A is let go of at the last step.
    if (HoldDepth == 0 || --HoldDepth > 0)
        return;
    Held.reset();
    HeldName.clear();
}

} // namespace collada
} // namespace korin
