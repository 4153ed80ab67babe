#pragma once
// What the scene tests on the recording null driver share: a driver that keeps the colour mask
// and clear colour, a node that logs its registrations and draws, and the fixture with a
// manager, a shader, an opaque and a blended renderer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"
#include "tests/support/RecordingDriver.h"

namespace scene_test {

using namespace korin;
using namespace korin::scene;
using korin::video::CMaterial;


template <class T> using Ptr = boost::intrusive_ptr<T>;

// Keeps the colour mask and clear colour the null driver ignores, and has two dynamic lights
// where the null driver has one, so that the scene's cut to the nearest lights shows an order.
class SceneDriver : public tarn::test::RecordingDriver
{
public:
    SceneDriver()
    {
        // The null driver's global parameters are made again for two lights.
        clearImplementationDependentData();
        getGlobalMaterialParameterManager()->removeAll();
        init(2, 2, 0);
    }

    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override
    {
        r = Mask[0];
        g = Mask[1];
        b = Mask[2];
        a = Mask[3];
    }
    void setColorMask(bool r, bool g, bool b, bool a) override
    {
        Mask[0] = r;
        Mask[1] = g;
        Mask[2] = b;
        Mask[3] = a;
    }
    video::SColor getClearColor() const override { return Clear; }
    void setClearColor(video::SColor colour) override { Clear = colour; }

    void enableFeature(video::E_VIDEO_DRIVER_FEATURE feature) { setFeature(feature, true); }

    bool Mask[4] = {true, true, true, true};
    video::SColor Clear;
};

struct Registration
{
    E_SCENE_NODE_RENDER_PASS Pass;
    Ptr<CMaterial> Material;
    std::intptr_t Data = 0;
    std::int32_t Layer = CSceneManager::NodeRenderingLayer;
};

// Registers what the test says and logs "name@pass" (and "/data" for non-null render data)
// when drawn; draws a triangle with the registration's material when it has one.
class LogNode : public ISceneNode
{
public:
    LogNode(std::vector<std::string>& log, const char* name) : Log(log) { setName(name); }

    bool onRegisterSceneNode() override
    {
        for (const Registration& r : Registrations)
            SceneManager->registerNodeForRendering(this, r.Material, reinterpret_cast<void*>(r.Data), r.Pass, nullptr,
                                                   r.Layer);
        return Accept;
    }

    void render(void* renderData) override
    {
        std::string entry = std::string(getName()) + "@" + std::to_string(SceneManager->getSceneNodeRenderPass());
        if (renderData)
            entry += "/" + std::to_string(reinterpret_cast<std::intptr_t>(renderData));
        Log.push_back(entry);
        if (OnRender)
            OnRender(renderData);
        for (const Registration& r : Registrations)
            if (r.Material && reinterpret_cast<void*>(r.Data) == renderData && Streams)
            {
                video::IVideoDriver* driver = SceneManager->getVideoDriver();
                driver->setMaterial(r.Material);
                driver->draw(Streams,
                             video::CPrimitiveStream(nullptr, video::EIT_NONE, 0, 3, 0, 3, video::EPT_TRIANGLES),
                             nullptr, nullptr);
                break;
            }
    }

    std::uint32_t getRenderVertexCount(void*) const override { return VertexCount; }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }

    std::vector<std::string>& Log;
    std::vector<Registration> Registrations;
    bool Accept = true;
    std::uint32_t VertexCount = 0;
    core::aabbox3d<float> Box = core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    Ptr<const video::CVertexStreams> Streams;
    std::function<void(void*)> OnRender;
};

// Gives access to the shared material's set-up from a renderer of the test.
struct ShadowVolumeAccess : IShadowVolumeSceneNode
{
    using IShadowVolumeSceneNode::setupMaterialFrom;
};

class SceneManagerTest : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        CSceneManager::Stats = CSceneManager::SStats();
        Driver = new SceneDriver();
        Driver->initImplementationDependentData();
        video::CNullShaderManager& shaders = *static_cast<video::CNullShaderManager*>(Driver->getShaderManager());
        Shader = new tarn::test::BuiltShader(shaders.getNextId(), "Shader", Driver);
        Shader->setStage(video::ESS_VERTEX, {{"Gain", video::ESPT_CONSTANT, video::ESPVT_FLOAT}});
        shaders.insert(Shader->getName(), Shader, false);
        Opaque = renderer("Opaque", {"Default"}, false);
        Blended = renderer("Blended", {"Default"}, true);
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        Root = Manager->getRootSceneNode();
    }

    void TearDown() override
    {
        Manager->drop();
        IShadowVolumeSceneNode::Material.reset();
        IShadowVolumeSceneNode::MaterialCount = 0;
        Driver->setMaterial(nullptr);
        Driver->clearImplementationDependentData();
        Opaque.reset();
        Blended.reset();
        Shader.reset();
        Driver->drop();
        SharedStringTestBase::TearDown();
    }

    Ptr<video::CMaterialRenderer> renderer(const char* name, std::vector<const char*> techniques, bool blend)
    {
        video::CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        for (const char* technique : techniques)
        {
            m.beginTechnique(technique, true);
            video::detail::renderpass::SRenderState state;
            state.setBlendEnable(blend);
            state.setStencilFuncRef(0x33);
            m.addRenderPass(Ptr<const video::IShader>(Shader), state);
            m.endTechnique(true, 0);
        }
        return m.get(m.endMaterialRenderer());
    }

    Ptr<CMaterial> material(const Ptr<video::CMaterialRenderer>& r, float gain = 0.f)
    {
        Ptr<CMaterial> m = CMaterial::allocate(r);
        m->setParameter(r->getParameterID("Gain"), 0, gain);
        return m;
    }

    // A node under `parent` (the root when null), held by its parent only.
    LogNode* node(const char* name, std::vector<Registration> registrations, ISceneNode* parent = nullptr)
    {
        LogNode* n = new LogNode(Log, name);
        n->Registrations = std::move(registrations);
        (parent ? parent : Root)->addChild(n);
        n->drop();
        return n;
    }

    CCameraSceneNode* activeCamera(const core::vector3d<float>& position, const core::vector3d<float>& target)
    {
        CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target);
        Root->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);
        return camera;
    }

    Ptr<const video::CVertexStreams> triangle()
    {
        Ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(video::EVAM_POSITION);
        streams->setupStreams(Driver->createBuffer(video::EBT_VERTEX, video::EBU_CPU_ONLY, 36, new std::uint8_t[36](), true),
                              video::EVAM_POSITION);
        streams->setVertexCount(3);
        return streams;
    }

    std::vector<std::string> Log;
    SceneDriver* Driver = nullptr;
    Ptr<tarn::test::BuiltShader> Shader;
    Ptr<video::CMaterialRenderer> Opaque;
    Ptr<video::CMaterialRenderer> Blended;
    CSceneManager* Manager = nullptr;
    ISceneNode* Root = nullptr;
};


} // namespace scene_test
