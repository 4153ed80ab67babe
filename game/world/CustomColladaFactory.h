#pragma once
// The game's factories of resource-file contents: the Collada factory that the game passes
// whenever it opens a resource file (materials with their "lighting" technique, a loading screen
// that stays alive while big scenes are built), and the texture factory that the application
// installs into the engine's resource-file manager at start-up (lower-case names, the game's
// sampling settings).

#include "engine/collada/CCameraSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CResFileManager.h"
#include "game/world/CameraProjectionCorrecter.h"

class CustomColladaFactory : public korin::collada::CColladaFactory
{
public:
    static CustomColladaFactory factory;

    ~CustomColladaFactory() override = default;

    // Limits the next animator built to the tracks whose target contains the text (not copied).
    void setAnimatorStaticFilter(const char* filter) { m_animatorStaticFilter = filter; }
    void resetAnimatorStaticFilter() { m_animatorStaticFilter = nullptr; }
    const char* getAnimatorStaticFilter() const { return m_animatorStaticFilter; }

    // The file's clip animator; while a static filter is set, only the tracks whose channel
    // target contains the filter text.
    korin::collada::CSceneNodeAnimator* createAnimator(korin::collada::CColladaDatabase* database,
                                                       korin::collada::SLibraryAnimationClips* clips) override;
    // Without environment maps (the application's setting) they are stripped from the record
    // first; the engine's material, drawn with the renderer's "lighting" technique when it
    // has one.
    boost::intrusive_ptr<korin::video::CMaterial> createMaterial(korin::collada::CColladaDatabase* database,
                                                                 korin::video::IVideoDriver* driver,
                                                                 korin::collada::SMaterial* material,
                                                                 korin::collada::CRootSceneNode* root) override;
    // The engine's node, after giving the loading screen its chance to refresh.
    korin::scene::ISceneNode* createNode(korin::collada::CColladaDatabase* database,
                                         korin::collada::SNode* record) override;
    // The game's Collada camera, which answers the field of view it was told.
    korin::collada::CCameraSceneNode* createCameraNode(korin::collada::CColladaDatabase* database,
                                                       korin::collada::SCamera* record) override;

    // Clears the environment-map bits (0x380000) of every fixed-function pass of the material's
    // effect and cuts its fragment state to one texture unit; true when every pass was changed
    // (the visit ends at the first pass without such bits).
    static bool RemoveEnvMapForProfileGLES(korin::collada::SMaterial* material);

private:
    const char* m_animatorStaticFilter = nullptr;
};

// The engine's Collada camera with the game's projection corrector.
class CustomColladaCameraSceneNode : public korin::collada::CCameraSceneNode, private CameraProjectionCorrecter
{
public:
    CustomColladaCameraSceneNode(const korin::collada::CColladaDatabase& database, korin::collada::SCamera& record);

    float getFOV() const override { return GetCorrectedFOV(); }
    void setFOV(float fov) override;

protected:
    ~CustomColladaCameraSceneNode() override = default;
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

    // Linear magnification; linear minification without mipmaps, else the application's
    // mipmap filter and level-of-detail bias (those of the programmable driver without an
    // application). Nothing for no texture.
    static void SetupTexture(const boost::intrusive_ptr<korin::video::ITexture>& texture);
};
