/*
 * Builds the front end's backdrop as resource files in memory: three tinted rooms and one textured
 * quad. The rooms come from a shared room scene given a different look, while the quad is
 * assembled here piece by piece, its parts linked by names such as "#panel_mesh" that must match
 * the ids they were written with. The last function pairs each result with its path and resource
 * id.
 */
#include "tools/writers/FrontEndSceneWriter.h"

#include "tools/writers/ResourceFileWriter.h"

namespace tarn
{
namespace test
{
namespace frontend
{

namespace
{

// The vertex shader linked with this one must write a varying of the same name, vCoord.
const char* const PanelFragmentShader = R"(precision mediump float;
uniform sampler2D Texture0;
varying mediump vec2 vCoord;
void main()
{
    gl_FragColor = texture2D(Texture0, vCoord);
}
)";

} // namespace

std::string actBackground(int act, const std::string& shaderFolder)
{
    static const float tints[3][4] = {{0.55f, 0.65f, 0.9f, 1}, {0.95f, 0.8f, 0.55f, 1}, {0.9f, 0.45f, 0.38f, 1}};
    bdae::RoomLook look;
    look.unit = 100;
    // An act outside 0 to 2 takes the first act's tint instead of reading past the table.
    const int which = act >= 0 && act < 3 ? act : 0;
    for (int i = 0; i < 4; ++i)
        look.wallTint[i] = tints[which][i];
    look.aimedCamera = false;
    look.sparks = true;
    return bdae::styledRoomScene(shaderFolder, look);
}

std::vector<std::pair<std::string, std::string>> panelShaders() { return {{"Panel.fsh", PanelFragmentShader}}; }

std::string menuPanel(const std::string& shaderFolder)
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    // Until the menus draw into it, the panel shows the floor's texture.
    db.image(db.library(bdae::Images, 1), "panel_image", "room_floor.png");
    bdae::RenderState state;
    state.cull = false;
    state.blend = true;
    state.blendSrc = 4;  // source alpha
    state.blendDest = 5; // one minus source alpha
    // Leaving depth unwritten keeps the panel's transparent parts from hiding what is drawn behind
    // it later.
    state.depthMask = false;
    // The post effects' quad shader passes position and texture coordinates as the panel needs.
    bdae::onePassEffect(db, db.library(bdae::Effects, 1), "menu_panel", shaderFolder + "PostQuad.vsh",
                        shaderFolder + "Panel.fsh", state);
    db.material(db.library(bdae::Materials, 1), "panel", 0, "", "#menu_panel", {bdae::textureParam(0)});

    // The corners from the top left, clockwise; the movie's top left is the texture's (0, 0)
    // (the player draws its target upside down to the screen).
    const float x0 = PanelCentre[0] - PanelSize[0] / 2, x1 = PanelCentre[0] + PanelSize[0] / 2;
    // With the current centre and size the quad spans x from 30 to 190 and y from −39 to 55.
    const float y0 = PanelCentre[1] - PanelSize[1] / 2, y1 = PanelCentre[1] + PanelSize[1] / 2;
    const float z = PanelCentre[2];
    BdaeMesh quad;
    BdaeVertexStream positions;
    positions.valueType = 6;
    positions.components = 3;
    // Counts floats, not vertices: four corners of three here, four of two for the texture
    // coordinates.
    positions.valueCount = 12;
    positions.data = bdae::floats({x0, y1, z, x1, y1, z, x1, y0, z, x0, y0, z});
    BdaeVertexStream coords;
    coords.valueType = 6;
    coords.components = 2;
    coords.valueCount = 8;
    // Same corner order as the positions; v grows downward, so the upper edge y1 gets v = 0.
    coords.data = bdae::floats({0, 0, 1, 0, 1, 1, 0, 1});
    quad.streams = {positions, coords};
    quad.vertexCount = 4;
    BdaeGroup group;
    group.streams[4] = 1; // texture coordinates
    group.lastVertex = 3;
    group.indexCount = 6;
    // The triangles share the diagonal from top left to bottom right; with culling off, their
    // winding does not decide whether the quad shows.
    group.indices = bdae::shorts({0, 1, 2, 0, 2, 3});
    quad.groups = {group};
    const float box[6] = {x0, y0, z, x1, y1, z};
    for (int i = 0; i < 6; ++i)
        quad.box[i] = box[i];
    db.geometry(db.library(bdae::Geometries, 1), "panel_mesh", &quad);

    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "panel_scene", "Panel");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "panel", "Panel", "panel");
    BdaeInstanceMaterial material;
    material.materialIndex = 0;
    db.instanceGeometry(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 3), "", "#panel_mesh", {material});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#panel_scene");
    return file.finish();
}

std::vector<FrontEndSceneFile> frontEndSceneFiles(const std::string& shaderFolder)
{
    std::vector<FrontEndSceneFile> files;
    static const char* const names[3] = {"data/3d/frontend_act1.bdae", "data/3d/frontend_act2.bdae",
                                         "data/3d/frontend_act3.bdae"};
    // The act indexes path, resource id and tint together: act 1 pairs "frontend_act2.bdae" with
    // id 938.
    for (int act = 0; act < 3; ++act)
        files.push_back({names[act], ActBackgrounds[act], actBackground(act, shaderFolder)});
    files.push_back({"data/3d/frontend_panel.bdae", MenuPanel, menuPanel(shaderFolder)});
    return files;
}

} // namespace frontend
} // namespace test
} // namespace tarn
