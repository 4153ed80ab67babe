#include "game/app/FlashMenu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CResFileManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/IVideoDriver.h"

#include "game/app/Application.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/app/GameSettings.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MenuAuxiliary.h"
#include "game/ui/MenuManager.h"
#include "game/ui/MenuBase.h"
#include "game/ui/RenderFX.h"
#include "src/libs/reel/src/as_value.h"
#include "src/libs/reel/src/character.h"
#include "src/libs/reel/src/movie_definition.h"
#include "src/libs/reel/src/root.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/PostEffects.h"
#include "game/world/SceneObject.h"

FlashMenu* FlashMenu::s_instance = nullptr;

namespace
{
// A menu missing from the menu file is not pushed (and logged).
void pushByName(MenuManager* menus, const char* name)
{
    if (MenuBase* menu = menus->GetMenuByName(name))
        menus->PushMenu(menu);
    else
        appLog("FlashMenu: no menu %s\n", name);
}

// What is wrong with the menu file just loaded: null when it was read whole and holds menus,
// and when the manager has no render layer (it then loads no file to judge).
const char* menuFileProblem(const MenuManager& menus)
{
    const RenderFX* fx = menus.GetRenderFX();
    if (!fx)
        return nullptr;
    const reel::root* root = fx->GetRoot();
    const reel::movie_def_impl* movie = root ? root->get_definition() : nullptr;
    if (!movie)
        return "it is missing or cannot be opened";
    // A file refused for its header never takes the length a header declares (its version byte
    // is kept all the same, so the version cannot tell).
    if (movie->get_file_bytes() <= 0)
        return "it is not an SWF movie";
    if (movie->get_loaded_bytes() < movie->get_file_bytes())
        return "its data ends before the length its header declares";
    if (menus.GetNumMenus() == 0)
        return "it holds no menu";
    return nullptr;
}

// The video driver's reset check, made whenever the front end takes focus and when its 3D
// background goes.
void ResetDriver()
{
    if (korin::video::IVideoDriver* driver =
            Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr)
        driver->checkDriverReset();
}

// The effect the front end's menus are drawn with, a member of the 3D data archive.
const char* const kMenuEffects = "reel_effects.bdae";

// The data archive that holds a file the resource index names: the first folders of its stored
// name ("data/3d/x.bdae" is a member of "data/3d.pak"), under the application folder; empty when
// the index does not name it or the archive is not there (then the file is not a member).
std::string archiveOf(const char* file)
{
    const FileManager* index = FileManager::s_mgr;
    Application* app = Application::s_instance;
    if (!index || !app || !file)
        return std::string();
    const char* base = std::strrchr(file, '/');
    char shortName[256];
    std::snprintf(shortName, sizeof(shortName), "%s", base ? base + 1 : file);
    FileManager::StringToShortName(shortName);
    const char* stored = index->_GetDvdName(index->_GetId(shortName));
    const char* folderEnd = stored ? std::strrchr(stored, '/') : nullptr;
    if (!folderEnd)
        return std::string();
    const std::string archive = std::string(stored, static_cast<std::size_t>(folderEnd - stored)) + ".pak";
    const std::string path = app->GetResourcePath(archive.c_str());
    return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

// A file the front end cannot do without (its menus' effect, its 3D background) that a damaged
// archive lists but cannot give: the menus would draw nothing, or the background never show,
// a black screen for the whole run. Stops as for a damaged menu file, naming the archive;
// nothing when the file is not an archive member (a folder without it runs on).
void stopOnDamagedArchiveMember(const char* file)
{
    const std::string archive = archiveOf(file);
    if (archive.empty())
        return;
    std::fprintf(stderr,
                 "tarn: the front end's %s cannot be read from the data archive %s: the archive is damaged: stopping\n",
                 file, archive.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}
} // namespace

// Without its menus the game has nothing to show and nothing to leave by: the front end would
// pass on to the loading of a level behind a black screen, a loading screen would never offer
// its start. The game cannot go on; as for a damaged constants table, the process ends at once
// with the failure status, after saying which file on standard error.
void FlashMenu::StopOnUnreadableMenuFile(const MenuManager& menus, int resource, const char* role)
{
    const char* problem = menuFileProblem(menus);
    if (!problem)
        return;
    const char* path = menus.GetRenderFX()->GetFileName();
    if (path && *path)
        std::fprintf(stderr, "tarn: the %s menu file %s cannot be read (%s): stopping\n", role, path, problem);
    else
        std::fprintf(stderr,
                     "tarn: the resource index %s names no file for the %s menus (resource %d): the file is "
                     "missing or damaged: stopping\n",
                     Application::s_instance ? Application::s_instance->GetResourcePath("data/Res.array")
                                             : "data/Res.array",
                     role, resource);
    std::fflush(nullptr);
    std::_Exit(1);
}

FlashMenu::FlashMenu(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_menus(nullptr), m_scene(nullptr), m_background(nullptr), m_panel(nullptr),
      m_swfId(GetExtra()), m_firstFocus(true), m_show3D(false), m_loaded3D(false), m_versionShown(false)
{
    s_instance = this;
}

FlashMenu::~FlashMenu()
{
    delete m_panel;
    delete m_background;
    if (s_instance == this)
        s_instance = nullptr;
}

bool FlashMenu::IsStandardRatio(int width, int height)
{
    if (height <= 0)
        return false;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    return std::fabs(ratio - 4.0f / 3.0f) <= k_ratioTolerance;
}

void FlashMenu::FocusGain()
{
    Application* app = Application::s_instance;
    if (app)
        app->EndNetCommunication();
    ResetDriver();

    m_menus = MenuManager::s_instance;
    m_versionShown = false;
    if (m_menus)
    {
        m_menus->LoadSWF(m_swfId);
        StopOnUnreadableMenuFile(*m_menus, m_menus->GetCurrentSwfId(), "front end's");
        // The archives do not change while the game runs: once is enough.
        if (m_firstFocus && korin::collada::CResFileManager::Inst &&
            !korin::collada::CColladaDatabase(kMenuEffects).isValid())
            stopOnDamagedArchiveMember(kMenuEffects);
        m_menus->RegisterOrDelete(new MenuSounds());
        m_menus->RegisterOrDelete(new MenuKeyboard());

        // The driver's screen is the application's window.
        const bool standard = app && IsStandardRatio(app->GetScreenWidth(), app->GetScreenHeight());
        m_menus->SetGlobalVariable("isStandardRatio", reel::as_value(standard));
        m_menus->SetGlobalVariable("isGyroAvailable", reel::as_value(app && app->IsGyroscopeEnabled()));
    }

    GameSettings* settings = GameSettings::GetInstance();
    if (settings->GetLanguage() != LANGUAGE_NONE)
        OnLanguageChanged();

    appDebugLog("FlashMenu->FocusGain");

    if (m_firstFocus)
    {
        if (m_menus)
            pushByName(m_menus, "menu_Logo");
        if (settings->GetLanguage() == LANGUAGE_NONE)
        {
            if (app)
                app->LoadLanguage(static_cast<TypeLanguage>(app->GetPhoneLanguage()));
            if (m_menus && m_menus->GetRenderFX())
                m_menus->GetRenderFX()->ClearFonts();
            settings->UpdateLanguageSetting();
            OnLanguageChanged();
            settings->SaveSettings();
        }
    }
    else if (m_menus)
    {
        // The background is shown, not pushed: pushing the start menu over it at once would play
        // its "focus_out" before the movie's first advance, and that jump drops the scripts its
        // "show" left waiting (its first frame's among them, which label its title for the
        // language's texts: a change of language would then leave the title empty).
        if (MenuBase* background = m_menus->GetMenuByName("menu_Background"))
            background->Show();
        else
            appLog("FlashMenu: no menu menu_Background\n");
        pushByName(m_menus, "menu_StartMenu");
    }
    m_firstFocus = false;

    Gameplay* gameplay = Gameplay::s_instance;
    if (gameplay && gameplay->GetQuitResult() == Gameplay::k_quitLastWorld && m_menus)
    {
        pushByName(m_menus, "menu_Logo");
        m_menus->PlayAnim("menu_Background", "GoFullScreen");
        pushByName(m_menus, "menu_credit");
    }

    m_show3D = false;
    if (gameplay)
        gameplay->SetQuitResult(Gameplay::k_quitNone);
}

void FlashMenu::FocusLost()
{
    // The panel's node keeps its lists in the SWF player's memory, which goes with the movie:
    // the 3D background goes first.
    m_show3D = false;
    if (m_loaded3D)
        Unload3D();
    if (m_menus)
        m_menus->UnloadSWF();
}

void FlashMenu::Update(int dt)
{
    if (m_menus && m_menus->HasVisibleMenu())
    {
        if (SoundManager* sound = SoundManager::s_instance)
        {
            if (!sound->IsPlaying(k_menuMusic, false))
                sound->PlayEx(k_menuMusic, nullptr, true, 1.0f, 1.0f, 0, false, nullptr, -1);
        }
        m_menus->Update(dt);
        // The clips' first frames mark their texts (the credits' version line among them) at the
        // first update after the movie is loaded, after the language set-up of FocusGain looked
        // for them: the version goes in once it is found, so that the credits show it the first
        // time they open.
        if (!m_versionShown)
            m_versionShown = FindAndReplaceVersionNumber(m_menus->GetMenuByName("menu_credit"));
    }
    if (m_show3D)
    {
        if (!m_loaded3D)
            m_loaded3D = Load3D();
        if (m_loaded3D && m_scene)
        {
            if (m_background)
                m_background->Update(dt);
            if (m_panel)
                m_panel->Update(dt);
            m_scene->update(static_cast<float>(dt), false);
        }
    }
}

void FlashMenu::Draw3D()
{
    if (!m_loaded3D || !m_scene)
        return;
    // The scene less the panel's layers, the post effects over it, then the panel's layers on
    // top; the application's mask is as it was after each pass.
    const int mask = Application::s_drawMask;
    PostEffects* effects = PostEffects::s_instance;
    if (effects)
        effects->PreDraw();
    Application::s_drawMask = mask & ~k_overlayMask;
    m_scene->drawAll();
    Application::s_drawMask = mask;
    if (effects)
        effects->PostDraw();
    Application::s_drawMask = mask & k_overlayMask;
    m_scene->drawAll();
    Application::s_drawMask = mask;
}

bool FlashMenu::GetClearColor(korin::video::SColor& color)
{
    color = korin::video::SColor(0, 0, 0, 0);
    return true;
}

bool FlashMenu::ShouldRender() { return m_show3D ? m_loaded3D : true; }

bool FlashMenu::HavePopped() const
{
    const MenuManager* menus = m_menus ? m_menus : MenuManager::s_instance;
    return !menus || !menus->HasVisibleMenu();
}

void FlashMenu::OnLanguageChanged()
{
    MenuManager* menus = m_menus ? m_menus : MenuManager::s_instance;
    if (!menus)
        return;
    menus->ProcessLocalization();
    FindAndReplaceVersionNumber(menus->GetMenuByName("menu_credit"));
    if (RenderFX* fx = menus->GetRenderFX())
        fx->ClearGlyphTextureCaches();
    const StringMgr* strings = StringMgr::Get();
    menus->SetGlobalVariable("isKorean", reel::as_value(strings && strings->GetLanguage() == LANGUAGE_KO));
}

bool FlashMenu::FindAndReplaceVersionNumber(MenuBase* menu)
{
    MenuManager* menus = m_menus ? m_menus : MenuManager::s_instance;
    RenderFX* fx = menus ? menus->GetRenderFX() : nullptr;
    reel::character* clip = menu ? menu->clip.get_ptr() : nullptr;
    if (!fx || !clip)
        return false;
    // The layer reuses its result list for every search, and setting a text may search.
    const RenderFX::CharacterIterator& found = fx->FindCharacters(clip, nullptr, 0);
    std::vector<reel::character*> characters;
    for (int i = 0; i < found.size(); ++i)
        characters.push_back(found[i]);

    const char* version = Application::s_instance ? Application::s_instance->GetVersion() : "";
    bool changed = false;
    for (reel::character* character : characters)
    {
        reel::as_value id;
        if (!character || !character->get_member(reel::zu_stringi("ID"), &id))
            continue;
        const char* text = fx->GetText(character);
        const char* marker = text ? std::strstr(text, "%v") : nullptr;
        if (!marker)
            continue;
        // The text before the marker, the version, the rest: cut at the buffer's end.
        char buffer[k_versionTextSize];
        std::snprintf(buffer, sizeof(buffer), "%.*s%s%s", static_cast<int>(marker - text), text, version, marker + 2);
        fx->SetText(character, buffer, true);
        changed = true;
    }
    return changed;
}

int FlashMenu::ChooseAct(int random)
{
    const GameSettings* settings = GameSettings::GetInstance();
    if (settings->IsDifficultyLevelUnlocked(GameSettings::DIFFICULTY_3))
        return (random % 3 + 3) % 3;
    // Acts outside the three that have a background (a chapter table of other data) show the
    // first act's.
    const int act = GameSettings::GetActForChapter(settings->GetSavedChapter());
    return act >= 0 && act < 3 ? act : 0;
}

bool FlashMenu::Load3D()
{
    korin::IDevice* device = Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    m_scene = device ? dynamic_cast<CustomSceneManager*>(device->getSceneManager()) : nullptr;
    if (!m_scene)
    {
        appLog("FlashMenu: no scene manager for the 3D background\n");
        return false;
    }
    m_scene->SetNearLayerFOVScale(k_panelFOVScale);

    const int resource = k_actBackgrounds[ChooseAct(std::rand())];
    m_background = new SceneObject(resource, true);
    korin::scene::ISceneNode* root = m_background->GetRootNode();
    if (root)
    {
        if (!m_scene->getSceneNodeFromType(korin::scene::ESNT_LIGHT, root))
            SceneObject::DisableLighting(root);
        m_background->SwitchAnim(0, 0, SceneObject::k_timeRestart);
        m_scene->getRootSceneNode()->addChild(root);
        korin::scene::ISceneNode* found = m_scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_CAMERA, root);
        // The manager gives the active camera the screen's aspect ratio.
        if (auto* camera = dynamic_cast<korin::scene::ICameraSceneNode*>(found))
        {
            camera->setNearValue(k_nearPlane);
            camera->setFarValue(k_farPlane);
            m_scene->setActiveCamera(camera);
            LoadPanel(camera);
        }
    }
    else
    {
        appLog("FlashMenu: no 3D background (resource %d)\n", resource);
        stopOnDamagedArchiveMember(FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resource) : nullptr);
    }
    if (PostEffects::s_instance)
        PostEffects::s_instance->DesactivateEffect();
    return true;
}

void FlashMenu::LoadPanel(korin::scene::ISceneNode* camera)
{
    RenderFX* fx = m_menus ? m_menus->GetRenderFX() : nullptr;
    reel::root* movie = fx ? fx->GetRoot() : nullptr;
    reel::character* start = movie ? movie->get_root_movie() : nullptr;
    if (!start)
        return;
    // The layer reuses its result list for every search.
    std::vector<reel::character*> clips;
    const RenderFX::CharacterIterator& found = fx->FindCharacters(start, k_panelClip, 0);
    for (int i = 0; i < found.size(); ++i)
        if (found[i] && std::strcmp(found[i]->get_name().c_str(), k_panelClip) == 0)
            clips.push_back(found[i]);
    if (clips.empty())
        return;

    m_panel = new SceneObject(k_panel3D, true);
    korin::scene::ISceneNode* root = m_panel->GetRootNode();
    if (!root)
    {
        appLog("FlashMenu: no 3D panel (resource %d)\n", k_panel3D);
        return;
    }
    if (!m_scene->getSceneNodeFromType(korin::scene::ESNT_LIGHT, root))
        SceneObject::DisableLighting(root);
    SceneObject::EnableDrawOverlay(root, true);
    m_panel->SwitchAnim(0, 0, SceneObject::k_timeRestart);
    camera->addChild(root);
    korin::scene::ISceneNode* mesh = m_scene->getSceneNodeFromType(korin::scene::ESNT_COLLADA_MESH, root);
    if (!mesh)
    {
        appLog("FlashMenu: the 3D panel (resource %d) has no mesh\n", k_panel3D);
        return;
    }
    for (reel::character* clip : clips)
        clip->attach_scene_node(mesh, korin::core::dimension2d<int>(k_panelTextureSize, k_panelTextureSize), false);
}

void FlashMenu::Unload3D()
{
    delete m_panel;
    m_panel = nullptr;
    delete m_background;
    m_background = nullptr;
    if (m_scene)
        m_scene->clear();
    m_scene = nullptr;
    if (PostEffects::s_instance)
        PostEffects::s_instance->DesactivateEffect();
    ResetDriver();
    m_loaded3D = false;
}
