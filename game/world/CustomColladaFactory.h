#pragma once
// The game's factories of resource-file contents: the Collada factory that the game passes
// whenever it opens a resource file (materials with their "lighting" technique, a loading screen
// that stays alive while big scenes are built), and the texture factory that the application
// installs into the engine's resource-file manager at start-up (lower-case names, the game's
// sampling settings).

#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CResFileManager.h"

class CustomColladaFactory : public korin::collada::CColladaFactory
{
public:
    static CustomColladaFactory factory;

    ~CustomColladaFactory() override = default;

    // Limits the next animator built to the tracks whose target contains the text (not copied).
    void setAnimatorStaticFilter(const char* filter) { m_animatorStaticFilter = filter; }
    void resetAnimatorStaticFilter() { m_animatorStaticFilter = nullptr; }
    const char* getAnimatorStaticFilter() const { return m_animatorStaticFilter; }

    // The engine's material, drawn with the renderer's "lighting" technique when it has one.
    boost::intrusive_ptr<korin::video::CMaterial> createMaterial(korin::collada::CColladaDatabase* database,
                                                                 korin::video::IVideoDriver* driver,
                                                                 korin::collada::SMaterial* material,
                                                                 korin::collada::CRootSceneNode* root) override;
    // The engine's node, after giving the loading screen its chance to refresh.
    korin::scene::ISceneNode* createNode(korin::collada::CColladaDatabase* database,
                                         korin::collada::SNode* record) override;

private:
    const char* m_animatorStaticFilter = nullptr;
};

class CustomResFactory : public korin::collada::CResFactory
{
public:
    static CustomResFactory factory;

    // The image's file name is lower-cased in the record, the engine loads or finds the texture,
    // and its sampling follows the game's settings.
    boost::intrusive_ptr<korin::video::ITexture> getTexture(korin::collada::CResFile* file,
                                                            const korin::core::stringc& directory,
                                                            korin::io::IReadFile* readFile,
                                                            korin::video::CTextureManager* textureManager,
                                                            korin::collada::SImage* image) override;

    // Linear magnification; linear minification without mipmaps, else the driver's mipmap filter
    // and level-of-detail bias. Nothing for no texture.
    static void SetupTexture(const boost::intrusive_ptr<korin::video::ITexture>& texture);
};
