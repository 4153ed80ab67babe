#pragma once
// The front end: loads the SWF menu file of its record, pushes the first menu, chooses the
// language on the very first entry, plays the menu music, and shows the credits after the last
// world. The menus may ask for a 3D background behind them.

#include "game/app/GameState.h"

class MenuManager;
class MenuBase;
class CustomSceneManager;
class SceneObject;
namespace korin
{
namespace scene
{
class ISceneNode;
}
} // namespace korin

class FlashMenu : public GameState
{
public:
    // The menu music.
    static constexpr int k_menuMusic = 4830;
    // Screens within this distance of the 4:3 ratio count as standard.
    static constexpr float k_ratioTolerance = 0.005f;
    // The 3D backgrounds of acts 0, 1 and 2, and the panel the menus' "panel3d" clips are
    // drawn onto (resource ids).
    static constexpr int k_actBackgrounds[3] = {937, 938, 939};
    static constexpr int k_panel3D = 943;
    // The name of the menus' clips shown on the panel, and the size of the texture they are
    // drawn into.
    static constexpr const char* k_panelClip = "panel3d";
    static constexpr int k_panelTextureSize = 512;
    // The background's camera planes, and the field-of-view scale of the panel's layer.
    static constexpr float k_nearPlane = 20.0f;
    static constexpr float k_farPlane = 6500.0f;
    static constexpr float k_panelFOVScale = 1.05f;
    // The layers the first pass leaves to the second, after the post effects: the panel's.
    static constexpr int k_overlayMask = 0x30;
    // The longest version text kept (with its terminating zero); longer texts are cut.
    static constexpr int k_versionTextSize = 512;

    static FlashMenu* s_instance;

    FlashMenu(StateAutomat& automat, const Structs::SA_State& record);
    ~FlashMenu() override;

    void FocusGain() override;
    void FocusLost() override;
    void Update(int dt) override;
    void Draw3D() override;
    bool GetClearColor(korin::video::SColor& color) override;
    bool ShouldRender() override;

    // True when the menu manager shows no menu: the front end is done.
    bool HavePopped() const;
    void OnLanguageChanged();
    // Puts the game version in place of the first "%v" of the menu's texts; whether any
    // text changed.
    bool FindAndReplaceVersionNumber(MenuBase* menu);

    // Set by the menus' commands to ask for the 3D background.
    void SetShow3D(bool show) { m_show3D = show; }
    bool IsShow3D() const { return m_show3D; }
    bool IsFirstFocus() const { return m_firstFocus; }
    bool Is3DLoaded() const { return m_loaded3D; }
    // The background's and the panel's objects while the background is loaded (else null).
    SceneObject* GetBackground() const { return m_background; }
    SceneObject* GetPanel() const { return m_panel; }
    // The act whose background shows: a random one once the hardest difficulty is unlocked,
    // else the act of the saved chapter (`random` is a value of rand()).
    static int ChooseAct(int random);

    // Whether width / height is 4:3 within the tolerance.
    static bool IsStandardRatio(int width, int height);

    // Ends the process with status 1, after a line on standard error that names the file and
    // what is wrong with it, when the menu file just loaded into the manager (resource
    // `resource`, `role` such as "front end's" or "in-game") cannot be read whole or holds no
    // menu: without its menus the game shows nothing and cannot be left or gone on with.
    static void StopOnUnreadableMenuFile(const MenuManager& menus, int resource, const char* role);

private:
    // Builds the act's background into the device's scene manager and looks through its
    // camera; hangs the panel in front of the camera with the menus' "panel3d" clips on it when
    // the movie has any. A missing resource leaves its part out. False without a game scene
    // manager.
    bool Load3D();
    // Deletes both objects, clears the scene and forgets its scene manager.
    void Unload3D();
    // Hangs the panel from the camera and draws the movie's "panel3d" clips onto its mesh.
    void LoadPanel(korin::scene::ISceneNode* camera);

    MenuManager* m_menus;
    // The device's scene manager while the background is loaded, else null (not owned).
    CustomSceneManager* m_scene;
    // Owned; null when not loaded.
    SceneObject* m_background;
    SceneObject* m_panel;
    int m_swfId;
    bool m_firstFocus;
    bool m_show3D;
    bool m_loaded3D;
    // Whether the version is in the credits of the movie loaded at the last focus.
    bool m_versionShown;
};
