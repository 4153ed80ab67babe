/*
 * Gives each drawing test its own GL context and driver, built in the order string heap, context,
 * driver and taken down in the reverse order. A test turns GLSL text into a material through the
 * shader and renderer managers, wraps its vertices as streams over a driver buffer, then clears,
 * sets the material on the driver and draws. Pixels are read from the context, not from the
 * driver, so a picture check rests on what GL rendered.
 */
#pragma once
// The fixture of the GLSL drawing tests: an OpenGL ES 2 driver on a real headless 64 × 64
// context, materials of one technique made from GLSL sources, position streams, draws and
// pixels read back by cell.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"

namespace tarn::test {

using namespace korin;
using namespace korin::video;

constexpr int Size = 64;
// Pixels read as 0xAABBGGRR, with red in the lowest byte, so opaque red is 0xFF0000FF.
constexpr std::uint32_t Black = 0xFF000000u;
constexpr std::uint32_t White = 0xFFFFFFFFu;

// Position and the Color0 attribute, whose value becomes the fragment colour.
const char* const ColourVertex = "attribute highp vec4 Vertex;\n"
                                 "attribute lowp vec4 Color;\n"
                                 "uniform highp mat4 WorldViewProjectionMatrix;\n"
                                 "varying lowp vec4 v;\n"
                                 "void main(void) { v = Color; gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
// GLSL ES has no default float precision in fragment shaders, so the varying must state lowp
// itself.
const char* const ColourFragment = "varying lowp vec4 v;\nvoid main(void) { gl_FragColor = v; }\n";

class GLSLDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        // A skip still runs TearDown, which then finds Driver null.
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        Driver = static_cast<COpenGLES2Driver*>(createOpenGLES2Driver(nullptr));
        ASSERT_NE(Driver, nullptr);
        // The driver is created without a device, so its screen size and viewport are given by
        // hand.
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
    }
    void TearDown() override
    {
        if (Driver)
        {
            Driver->setMaterial(nullptr);
            // These references must go before removeUnused, which could not treat the renderers as
            // unused while materials still hold them.
            Materials.clear();
            // Textures and renderers go while the whole driver still exists.
            Driver->removeUnused();
            Driver->drop();
        }
        // Closed only after the driver is dropped, because deleting GL objects needs a current
        // context.
        GL.close();
        core::initSharedStringHeap(false);
    }

    CGLSLShaderManager& shaders() { return *static_cast<CGLSLShaderManager*>(Driver->getShaderManager()); }

    // A material of one technique whose passes use the given programs and states.
    boost::intrusive_ptr<CMaterial> material(const char* name,
                                             const std::vector<std::pair<boost::intrusive_ptr<IShader>,
                                                                         detail::renderpass::SRenderState>>& passes)
    {
        // Failures are EXPECTs because ASSERT macros need a function returning void.
        CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(renderers.beginMaterialRenderer(name, true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        for (const auto& pass : passes)
        {
            EXPECT_TRUE(pass.first) << name;
            renderers.addRenderPass(pass.first, pass.second, nullptr);
        }
        renderers.endTechnique(true, 0);
        const std::uint16_t id = renderers.endMaterialRenderer();
        boost::intrusive_ptr<CMaterial> m = renderers.getMaterialInstance(id, false);
        EXPECT_TRUE(m) << name;
        Materials.push_back(m);
        return m;
    }
    boost::intrusive_ptr<CMaterial> material(const char* name, const char* vertex, const char* fragment,
                                             const detail::renderpass::SRenderState& state = {})
    {
        return material(name, {{shaders().createShader(name, vertex, "", fragment, ""), state}});
    }

    boost::intrusive_ptr<IBuffer> buffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, const void* data, std::size_t bytes)
    {
        // The bytes are copied first, so a caller may pass a local array or a temporary vector.
        unsigned char* copy = new unsigned char[bytes];
        std::memcpy(copy, data, bytes);
        return Driver->createBuffer(type, usage, static_cast<std::uint32_t>(bytes), copy, true);
    }

    // Positions (x, y, 0) in one static buffer.
    boost::intrusive_ptr<CVertexStreams> positions(const std::vector<float>& xy, E_BUFFER_USAGE usage = EBU_STATIC)
    {
        std::vector<float> xyz;
        // Two floats become one vertex with z 0; an odd float at the end is ignored.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            xyz.insert(xyz.end(), {xy[i], xy[i + 1], 0.f});
        boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(EVAM_POSITION);
        streams->setupStreams(buffer(EBT_VERTEX, usage, xyz.data(), xyz.size() * sizeof(float)), EVAM_POSITION);
        streams->setVertexCount(static_cast<std::uint32_t>(xyz.size() / 3));
        return streams;
    }

    // The count is of indices when there is an index buffer and of vertices otherwise, not of
    // primitives: two indexed triangles over four corners pass 6.
    bool draw(const boost::intrusive_ptr<CVertexStreams>& streams, std::uint32_t count, E_PRIMITIVE_TYPE type,
              const boost::intrusive_ptr<IBuffer>& indices = nullptr, E_INDEX_TYPE indexType = EIT_NONE)
    {
        const std::uint32_t vertices = streams->getVertexCount();
        const CPrimitiveStream primitives(indices, indexType, 0, count, 0, vertices, type);
        return Driver->draw(streams, primitives, nullptr, boost::intrusive_ptr<const scene::CMeshBuffer>());
    }

    void clear()
    {
        Driver->setClearColor(SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
    }

    // The pixel in the middle of the cell (column, row) of an n × n grid over the target.
    std::uint32_t cell(int column, int row, int n = 4) const
    {
        // With n = 4 a cell is 16 pixels wide, so cell(3, 0) reads pixel (56, 8). Rows count from
        // the bottom, as GL does.
        return GL.pixel(column * Size / n + Size / (2 * n), row * Size / n + Size / (2 * n));
    }

    tarn::test::GLContext GL;
    COpenGLES2Driver* Driver = nullptr;
    std::vector<boost::intrusive_ptr<CMaterial>> Materials;
};

} // namespace tarn::test
