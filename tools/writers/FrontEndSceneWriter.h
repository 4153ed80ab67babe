#pragma once
// The front end's 3D backdrop: one room per act of the campaign, each seen through its own free
// camera, and the menu panel, a flat quad the menus' "panel3d" clips are drawn onto, hung in
// front of that camera.

#include <string>
#include <utility>
#include <vector>

namespace tarn
{
namespace test
{
namespace frontend
{

// The resources the front end asks for: the backgrounds of acts 0, 1 and 2, and the panel.
inline constexpr int ActBackgrounds[3] = {937, 938, 939};
inline constexpr int MenuPanel = 943;

// Where the panel's quad hangs in its camera's frame (game units: x right, y up, the view
// along −z), and its size: on the right half of the view, clear of the menus' buttons.
inline constexpr float PanelCentre[3] = {110, 8, -300};
inline constexpr float PanelSize[2] = {160, 94};

// An act's room in game units (centimetres): roomScene's room a hundred times larger, walls
// tinted by act (steel blue, sand, brick red), with its sparks and the free camera "eye_camera".
std::string actBackground(int act, const std::string& shaderFolder);
// The panel: the quad "panel_mesh" on the node "panel", drawn with the texture its material
// samples ("Texture0", blended by its alpha) and nothing else; the effect "menu_panel" names,
// under `shaderFolder`, the post effects' "PostQuad.vsh" (bdae::postEffectShaders) and the
// fragment shader of panelShaders().
std::string menuPanel(const std::string& shaderFolder);
std::vector<std::pair<std::string, std::string>> panelShaders();

// The files of the backdrop as (path in the application folder, resource id, bytes); every
// path lies under "data/3d/".
struct FrontEndSceneFile
{
    std::string path;
    int id;
    std::string bytes;
};
std::vector<FrontEndSceneFile> frontEndSceneFiles(const std::string& shaderFolder);

} // namespace frontend
} // namespace test
} // namespace tarn
