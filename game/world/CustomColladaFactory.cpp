/*
 * Adapts the engine's resource-building hooks to the game, mostly by adjusting a record or a
 * result around a call to the base factory. Materials may lose their environment maps before the
 * engine builds them, and are switched afterwards to a named technique. Textures get their file
 * name normalised before the lookup and their sampling state after it. Cameras are replaced by a
 * subclass that passes every field of view to both a projection corrector and the engine camera.
 * Record edits are made in place, so they outlast the call that made them.
 */
#include "game/world/CustomColladaFactory.h"

#include <cctype>
#include <cstring>

#include "engine/collada/SColladaRecords.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/ITexture.h"
#include "engine/video/SFixedGLShaderFragmentState.h"
#include "game/app/Application.h"
#include "game/world/CustomSceneNodeAnimator.h"

CustomColladaFactory CustomColladaFactory::factory;
CustomResFactory CustomResFactory::factory;

namespace {

// A fixed-function pass record begins with its state word, followed by its fragment state
// (the texture environments and the packed state word) as the engine lays it out.
constexpr std::uint32_t k_passStateOffset = 0;
constexpr std::uint32_t k_passFragmentOffset = 4;
constexpr std::uint32_t k_envMapBits = 0x380000u;
static_assert(k_passFragmentOffset + sizeof(korin::video::SFixedGLShaderFragmentState) <=
                  sizeof(korin::collada::SPassGLES::Unread0),
              "the fragment state lies in the pass's fixed-function block");

} // namespace

korin::collada::CSceneNodeAnimator* CustomColladaFactory::createAnimator(korin::collada::CColladaDatabase* database,
                                                                         korin::collada::SLibraryAnimationClips* clips)
{
    // The filter is not cleared here, so it applies to every later animator until
    // resetAnimatorStaticFilter is called. The filtered animator takes references, so a null
    // database or clip library goes to the engine's version instead.
    if (m_animatorStaticFilter && database && clips)
        return new CustomSceneNodeAnimatorStaticFilter(*database, *clips, m_animatorStaticFilter);
    return CColladaFactory::createAnimator(database, clips);
}

bool CustomColladaFactory::RemoveEnvMapForProfileGLES(korin::collada::SMaterial* material)
{
    korin::collada::SEffect* effect = material ? material->Effect.Effect.get() : nullptr;
    if (!effect || effect->TechniquesGLES.Count <= 0 || !effect->TechniquesGLES.Data)
        return false;
    // Only the effect's first technique is edited; any others keep their environment maps.
    korin::collada::STechnique<korin::collada::SPassGLES>& technique = effect->TechniquesGLES[0];
    if (technique.PassCount <= 0 || !technique.Passes)
        return false;
    for (std::int32_t p = 0; p < technique.PassCount; ++p)
    {
        std::uint8_t* block = technique.Passes.get()[p].Unread0;
        std::uint32_t state;
        // The block is raw bytes, so values are copied out and back with memcpy rather than read
        // through a cast pointer, which could break alignment and aliasing rules.
        std::memcpy(&state, block + k_passStateOffset, sizeof state);
        // Any one of the three bits is enough: a state of 0x280001 masks to 0x280000, passes this
        // test and is stored back as 0x000001. On a false return, passes already visited stay
        // changed.
        if (!(state & k_envMapBits))
            return false;
        state &= ~k_envMapBits;
        std::memcpy(block + k_passStateOffset, &state, sizeof state);
        korin::video::SFixedGLShaderFragmentState fragment;
        std::memcpy(static_cast<void*>(&fragment), block + k_passFragmentOffset, sizeof fragment);
        fragment.setActiveUnitCount(1);
        std::memcpy(block + k_passFragmentOffset, static_cast<const void*>(&fragment), sizeof fragment);
    }
    return true;
}

boost::intrusive_ptr<korin::video::CMaterial> CustomColladaFactory::createMaterial(
    korin::collada::CColladaDatabase* database, korin::video::IVideoDriver* driver,
    korin::collada::SMaterial* material, korin::collada::CRootSceneNode* root)
{
    // This must come before the engine's call, which is handed the same record. The result is
    // ignored, since a material without such maps is simply built as it is. Without an application
    // the maps are kept.
    if (Application::s_instance && !Application::s_instance->UseEnvironmentMaps())
        RemoveEnvMapForProfileGLES(material);
    boost::intrusive_ptr<korin::video::CMaterial> built = CColladaFactory::createMaterial(database, driver, material, root);
    if (built && built->getMaterialRenderer())
    {
        const std::uint8_t lighting = built->getMaterialRenderer()->getTechniqueID("lighting");
        // A renderer without that technique leaves the base technique as the engine set it.
        if (lighting != korin::video::CMaterialRenderer::NoTechnique)
            built->setBaseTechnique(lighting);
    }
    return built;
}

korin::scene::ISceneNode* CustomColladaFactory::createNode(korin::collada::CColladaDatabase* database,
                                                           korin::collada::SNode* record)
{
    Application::LoadingRefreshCallback();
    return CColladaFactory::createNode(database, record);
}

korin::collada::CCameraSceneNode* CustomColladaFactory::createCameraNode(korin::collada::CColladaDatabase* database,
                                                                         korin::collada::SCamera* record)
{
    // The game's camera takes references, so null arguments are left to the engine's factory.
    if (!database || !record)
        return CColladaFactory::createCameraNode(database, record);
    return new CustomColladaCameraSceneNode(*database, *record);
}

CustomColladaCameraSceneNode::CustomColladaCameraSceneNode(const korin::collada::CColladaDatabase& database,
                                                           korin::collada::SCamera& record)
    : CCameraSceneNode(database, record)
{
    // The qualified call reads the engine camera's own value; the override would ask the
    // corrector, which has not been told one yet. Virtual calls made while the base was being
    // constructed could not reach this class's setFOV, so the value is passed on here.
    setFOV(korin::scene::CCameraSceneNode::getFOV());
}

void CustomColladaCameraSceneNode::setFOV(float fov)
{
    OnSetFOV(fov);
    CCameraSceneNode::setFOV(fov);
}

boost::intrusive_ptr<korin::video::ITexture> CustomResFactory::getTexture(korin::collada::CResFile* file,
                                                                          const korin::core::stringc& directory,
                                                                          korin::io::IReadFile* readFile,
                                                                          korin::video::CTextureManager* textureManager,
                                                                          korin::collada::SImage* image)
{
    Application::LoadingRefreshCallback();
    // The name is rewritten in the record before the engine sees it, so "Wall_A.TGA" is looked up
    // as "wall_a.tga". The cast to unsigned char matters because tolower is undefined for negative
    // values other than EOF.
    if (image && image->FileName)
        for (char* c = const_cast<char*>(image->FileName.get()); *c; ++c)
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    boost::intrusive_ptr<korin::video::ITexture> texture =
        CResFactory::getTexture(file, directory, readFile, textureManager, image);
    SetupTexture(texture);
    return texture;
}

void CustomResFactory::SetupTexture(const boost::intrusive_ptr<korin::video::ITexture>& texture)
{
    using namespace korin::video;
    if (!texture)
        return;
    if (texture->getMagFilter() != ETFT_LINEAR)
        texture->setMagFilter(ETFT_LINEAR);
    // A texture with a single level has no mipmaps to filter between, so it returns early and its
    // level-of-detail bias is left untouched.
    if (texture->getLevelCount() < 2)
    {
        if (texture->getMinFilter() != ETFT_LINEAR)
            texture->setMinFilter(ETFT_LINEAR);
        return;
    }
    const Application* app = Application::s_instance;
    const auto filter = static_cast<E_TEXTURE_FILTER_TYPE>(app ? app->GetTextureFilter() : ETFT_LINEAR_MIPMAP_LINEAR);
    const float bias = app ? app->GetTextureLodBias() : 0.0f;
    if (texture->getMinFilter() != filter)
        texture->setMinFilter(filter);
    if (texture->getLODBias() != bias)
        texture->setLODBias(bias);
}
