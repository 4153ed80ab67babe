// `scene render`: loads a scene file, runs it for a while and draws it off screen.

#include "tools/scene/render.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IXMLReader.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneUserDataSerializer.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ITexture.h"
#include "tools/offscreen/Offscreen.h"
#include "tools/ReadWhole.h"

namespace scene_tool {

namespace {

using namespace korin;

// One frame at 30 frames per second.
constexpr long long FrameStepMs = 33;

// The terrain's built-in material: its texture over the first texture coordinates the terrain
// writes (TexCoord1 for the node factory's terrain), brighter with height so the hills read.
const char* const TerrainVertexShader = R"(
attribute vec4 Vertex;
attribute vec2 TexCoord1;
uniform mat4 WorldViewProjection;
varying vec2 vCoord;
varying float vLight;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vCoord = TexCoord1;
    vLight = clamp(0.45 + Vertex.y / 160.0, 0.45, 1.15);
}
)";
const char* const TerrainFragmentShader = R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec2 vCoord;
varying float vLight;
void main() { gl_FragColor = vec4(texture2D(Texture0, vCoord).rgb * vLight, 1.0); }
)";

boost::intrusive_ptr<video::CMaterial> terrainMaterial(video::IVideoDriver* driver,
                                                       const boost::intrusive_ptr<video::ITexture>& texture)
{
    auto* shaders = static_cast<video::CGLSLShaderManager*>(driver->getShaderManager());
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const char* const name = "Scene Tool Terrain";
    if (renderers.beginMaterialRenderer(name, true))
    {
        boost::intrusive_ptr<video::IShader> shader =
            shaders ? shaders->createShader(name, TerrainVertexShader, nullptr, TerrainFragmentShader, nullptr)
                    : nullptr;
        renderers.beginTechnique("Default", true);
        if (shader)
        {
            video::detail::renderpass::SRenderState state;
            state.setCullFaceEnable(false);
            renderers.addRenderPass(boost::intrusive_ptr<const video::IShader>(shader), state);
        }
        renderers.endTechnique(true, 0);
    }
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = renderers.get(renderers.endMaterialRenderer());
    if (!renderer)
        return nullptr;
    boost::intrusive_ptr<video::CMaterial> material = renderers.getMaterialInstance(renderer->getID(), false);
    const std::uint16_t id = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    if (!material || id == 0xFFFF || !material->setParameter(id, 0, texture))
        return nullptr;
    return material;
}

// Keeps the engine's error lines while the scene loads and draws, each once, for the tool's
// verdict; other lines go on as the engine prints them.
class ErrorLog : public IEventReceiver
{
public:
    bool onEvent(const SEvent& event) override
    {
        if (event.EventType != EET_LOG_TEXT_EVENT || !event.LogEvent.Text || event.LogEvent.Level != ELL_ERROR)
            return false;
        if (std::find(Lines.begin(), Lines.end(), event.LogEvent.Text) == Lines.end())
            Lines.emplace_back(event.LogEvent.Text);
        return true;
    }
    std::vector<std::string> Lines;
};

// Gives a terrain whose user data names a "Texture" the built-in material with that picture.
class TerrainMaterials : public scene::ISceneUserDataSerializer
{
public:
    explicit TerrainMaterials(video::IVideoDriver* driver) : Driver(driver) {}

    void nodeLoaded(scene::ISceneNode*) override {}
    void applyUserData(scene::ISceneNode* node, io::IAttributes* data) override
    {
        if (!node || node->getType() != scene::ESNT_TERRAIN || !data || !data->existsAttribute("Texture"))
            return;
        const std::string name = data->getString("Texture").c_str();
        boost::intrusive_ptr<video::ITexture> texture = Driver->getTextureManager()->getTexture(name.c_str());
        if (!texture)
        {
            Problems += "cannot load the terrain texture " + name + "; ";
            Missing.push_back(name);
            return;
        }
        boost::intrusive_ptr<video::CMaterial> material = terrainMaterial(Driver, texture);
        if (!material)
        {
            Problems += "cannot build the terrain material; ";
            return;
        }
        static_cast<scene::CTerrainSceneNode*>(node)->setMaterial(material);
    }
    io::IAttributes* getUserDataForNode(scene::ISceneNode*) override { return nullptr; }

    std::string Problems;
    // The textures named in Problems.
    std::vector<std::string> Missing;

private:
    video::IVideoDriver* Driver;
};

// Whether the scene file's XML closes every element it opens: the engine's loader takes a file
// cut short as far as it goes, so a scene cut inside an element would be drawn as a part.
// `element` tells whether it holds an element at all (a text that is no XML holds none).
bool closesEveryElement(io::IFileSystem& files, const char* name, bool& element)
{
    element = false;
    io::IKorinXMLReader<char, IReferenceCounted>* reader = files.createXMLReaderUTF8(name);
    if (!reader)
        return false;
    long open = 0;
    while (reader->read() && open >= 0)
    {
        // The reader ends a self-closing element with an end of its own.
        if (reader->getNodeType() == io::XML_NODE_ELEMENT)
            ++open;
        else if (reader->getNodeType() == io::XML_NODE_ELEMENT_END)
            --open;
        element = element || reader->getNodeType() == io::XML_NODE_ELEMENT;
    }
    reader->drop();
    return element && open == 0;
}

// Whether a terrain of the scene has no grid: its height map did not load (the engine says
// why in its own line, at information level), so it would be drawn flat.
bool hasTerrainWithoutHeights(const scene::ISceneNode* root)
{
    std::vector<const scene::ISceneNode*> pending{root};
    while (!pending.empty())
    {
        const scene::ISceneNode* node = pending.back();
        pending.pop_back();
        if (node->getType() == scene::ESNT_TERRAIN &&
            static_cast<const scene::CTerrainSceneNode*>(node)->getTerrainData().Size == 0)
            return true;
        for (const scene::ISceneNode& child : node->getChildren())
            pending.push_back(&child);
    }
    return false;
}

} // namespace

bool render(const std::string& path, const std::string& out, int width, int height, std::string& error,
            long long timeMs)
{
    std::string bytes;
    if (!tarn::tools::readWhole(path, bytes, error))
        return false;
    if (bytes.empty())
    {
        error = "an empty file: no scene";
        return false;
    }
    tarn::tools::OffscreenContext context;
    if (!context.open(width, height, error))
        return false;
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    const std::string picturePath = std::filesystem::absolute(out).string();
    std::string folder = absolute.parent_path().string();
    // Files the scene names (height maps, textures) are found beside it.
    char* savedRoot = m_gAppPath;
    m_gAppPath = folder.data();

    ErrorLog log;
    SCreationParameters parameters;
    parameters.EventReceiver = &log;
    parameters.WindowSize = core::dimension2d<int>(width, height);
    tarn::tools::RenderDevice* device = new tarn::tools::RenderDevice(parameters);
    bool written = false;
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::CSceneManager* manager = device->getSceneManager();
    if (!driver || !manager || !manager->getFileSystem())
        error = "the OpenGL ES 2 driver did not start";
    else
    {
        TerrainMaterials materials(driver);
        const std::string name = absolute.filename().string();
        bool element = false;
        const bool whole = closesEveryElement(*manager->getFileSystem(), name.c_str(), element);
        const bool loaded = whole && manager->loadScene(name.c_str(), &materials);
        scene::ICameraSceneNode* camera = manager->getActiveCamera();
        // What the engine could not load of what the scene names; the textures the tool's own
        // material looked for are named once, by the tool.
        for (const std::string& line : log.Lines)
            if (std::none_of(materials.Missing.begin(), materials.Missing.end(),
                             [&line](const std::string& texture) { return line.find(texture) != std::string::npos; }))
                materials.Problems += line + "; ";
        if (loaded && hasTerrainWithoutHeights(manager->getRootSceneNode()))
            materials.Problems += "the terrain's height map did not load; ";
        if (!element)
            error = "cannot read the scene file: it holds no XML element";
        else if (!whole)
            error = "cannot read the scene file: it ends before the elements it opens are closed";
        else if (!loaded)
            error = "cannot read the scene file";
        else if (manager->getRootSceneNode()->getChildren().empty())
            error = "not a scene file, or a scene without nodes";
        else if (!camera)
            error = "the scene has no camera to draw it through";
        else if (!materials.Problems.empty())
            error = materials.Problems.substr(0, materials.Problems.size() - 2);
        else
        {
            camera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
            manager->update(0.f, false);
            for (long long done = 0; done < timeMs;)
            {
                const long long step = std::min<long long>(FrameStepMs, timeMs - done);
                manager->update(static_cast<float>(step), false);
                done += step;
            }
            driver->beginScene();
            driver->setClearColor(video::SColor(255, 150, 180, 215));
            driver->clearBuffers(1 | 2);
            manager->drawAll();
            driver->endScene();
            std::string why;
            written = tarn::tools::writeScreenshot(driver, picturePath, why);
            if (!written)
                error = "cannot write " + out + ": " + why;
        }
    }
    device->drop();
    m_gAppPath = savedRoot;
    return written;
}

} // namespace scene_tool
