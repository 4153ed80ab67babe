#include "game/world/CustomColladaFactory.h"

#include <cctype>

#include "engine/collada/SColladaRecords.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/ITexture.h"
#include "game/app/Application.h"

CustomColladaFactory CustomColladaFactory::factory;
CustomResFactory CustomResFactory::factory;

boost::intrusive_ptr<korin::video::CMaterial> CustomColladaFactory::createMaterial(
    korin::collada::CColladaDatabase* database, korin::video::IVideoDriver* driver,
    korin::collada::SMaterial* material, korin::collada::CRootSceneNode* root)
{
    // Environment maps are stripped only for the fixed-function driver, which this game does
    // not run on: the programmable driver draws the material as described.
    boost::intrusive_ptr<korin::video::CMaterial> built = CColladaFactory::createMaterial(database, driver, material, root);
    if (built && built->getMaterialRenderer())
    {
        const std::uint8_t lighting = built->getMaterialRenderer()->getTechniqueID("lighting");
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

boost::intrusive_ptr<korin::video::ITexture> CustomResFactory::getTexture(korin::collada::CResFile* file,
                                                                          const korin::core::stringc& directory,
                                                                          korin::io::IReadFile* readFile,
                                                                          korin::video::CTextureManager* textureManager,
                                                                          korin::collada::SImage* image)
{
    Application::LoadingRefreshCallback();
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
    texture->setMagFilter(ETFT_LINEAR);
    if (texture->getLevelCount() < 2)
    {
        texture->setMinFilter(ETFT_LINEAR);
        return;
    }
    // The game runs on the programmable driver: trilinear filtering, no bias.
    texture->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    texture->setLODBias(0.0f);
}
