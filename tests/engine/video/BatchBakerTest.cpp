// The generic batch baker: the append-buffer layout it makes for a shader, the vertices and
// indices it bakes (transformed, expanded and defaulted), the batch material and the
// compatibility test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CGenericBaker.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"

using namespace korin;
using namespace korin::video;
using korin::scene::CAppendMeshBuffer;
using tarn::test::FakeBuffer;
using tarn::test::SUniform;
using tarn::test::BakerShader;

namespace
{

// Three packed floats, 12 bytes in all. source() hands arrays of these straight to a vertex buffer
// with a stride of 12, so another member or any padding would shift every vertex after the first.
struct SVec3
{
    float X, Y, Z;
};

// Fixture with a driver and one CPU-side append buffer. A test makes a shader, a material and a
// CGenericBaker, has the baker configure the append buffer, and then bakes. The configuring must
// come first, because the stride and streams it sets are what bake() writes through and what the
// reading helpers use to find a vertex.
class Bakers : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
        // The capacities are in bytes: 36 * 64 holds 64 vertices of the 36-byte layout most tests
        // use, and 2 * 96 holds 96 16-bit indices, or 32 triangles. Tests that probe the end of
        // the buffer work out their limits from these.
        Append = new CAppendMeshBuffer(36 * 64, 2 * 96, Driver.get(), EBU_CPU_ONLY, EVAM_ALL);
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the append buffer was made with the driver's raw pointer, so its
        // reference is dropped while the driver still exists, and the base class is torn down
        // last.
        Append = nullptr;
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    // The order of the attributes matters, as the baker lays out the append buffer's fields in
    // that order. The uniforms go to the vertex stage alone; the fragment stage is set with none.
    boost::intrusive_ptr<BakerShader> shader(const char* name, std::vector<E_VERTEX_ATTRIBUTE> attributes,
                                             std::vector<SUniform> uniforms = {})
    {
        boost::intrusive_ptr<BakerShader> s = new BakerShader(Driver->Shaders.getNextId(), name, Driver.get());
        s->setStage(ESS_VERTEX, std::move(uniforms));
        s->setStage(ESS_FRAGMENT, {});
        s->setVertexAttributes(std::move(attributes));
        // The shader is also entered in the driver's own collection under its name, so shaders
        // made in one test are given different names.
        Driver->Shaders.insert(s->getName(), s, false);
        return s;
    }

    // Builds a renderer with one technique, "T", holding a single pass with the given shader and
    // state. The begin and end calls nest, and the id from endMaterialRenderer() is what get()
    // looks the renderer up by.
    boost::intrusive_ptr<CMaterialRenderer> renderer(const char* name, const IShader* s,
                                                     const detail::renderpass::SRenderState& state = {})
    {
        CMaterialRendererManager& m = *Driver->Renderers;
        // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function that returns
        // void. Each renderer made in the same test must have its own name for this to hold.
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        m.beginTechnique("T", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(s), state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }

    // A set of `count` vertices; each attribute given gets its own buffer.
    boost::intrusive_ptr<CVertexStreams> source(std::uint32_t count, const std::vector<SVec3>* positions,
                                                const std::vector<SVec3>* normals, const std::vector<float>* uvs,
                                                const std::vector<std::uint32_t>* colours)
    {
        // The streams are added as position, texture coordinate, normal, colour, whatever the
        // order of the parameters; the hand-written lists further down keep to the same order.
        // Each block sets the mask bit of the stream it adds, so the mask and the list agree.
        std::vector<SVertexStream> streams;
        std::uint32_t mask = 0;
        if (positions)
        {
            streams.emplace_back(tarn::test::makeBufferOf(positions->data(), positions->size()), 0, EVA_POSITION,
                                 EVAVT_FLOAT, 3, 12);
            mask |= EVAM_POSITION;
        }
        if (uvs)
        {
            streams.emplace_back(tarn::test::makeBufferOf(uvs->data(), uvs->size()), 0, EVA_TEXCOORD0, EVAVT_FLOAT, 2,
                                 8);
            mask |= EVAM_TEXCOORD0;
        }
        if (normals)
        {
            streams.emplace_back(tarn::test::makeBufferOf(normals->data(), normals->size()), 0, EVA_NORMAL, EVAVT_FLOAT,
                                 3, 12);
            mask |= EVAM_NORMAL;
        }
        if (colours)
        {
            streams.emplace_back(tarn::test::makeBufferOf(colours->data(), colours->size()), 0, EVA_COLOR0, EVAVT_UBYTE,
                                 4, 4);
            mask |= EVAM_COLOR0;
        }
        // The third argument is the number of texture-coordinate sets, here one or none. A vector
        // passed in is expected to hold `count` elements; its size is not compared with the count
        // here.
        return CVertexStreams::allocate(count, mask, uvs ? 1 : 0, static_cast<std::uint8_t>(streams.size()),
                                        streams.data());
    }

    // Bakes the whole draw at the append buffer's fill levels and advances them.
    void bake(const CGenericBaker& baker, const boost::intrusive_ptr<CVertexStreams>& streams,
              const CPrimitiveStream& primitives, const CMaterial& material)
    {
        const CVertexAttributeMap sourceMap(streams.get());
        // The vertex range is half open, so a draw over 1 to 3 has two vertices. Only that range
        // is baked, not the whole source.
        const std::uint32_t vertices = primitives.getVertexEnd() - primitives.getVertexStart();
        const std::uint32_t triangles = primitives.getPrimitiveCount();
        // A fatal failure here returns from this helper only; the calling test carries on with
        // nothing baked. Tests that want to write past the end call the baker directly, because
        // this check would stop them.
        ASSERT_TRUE(Append->hasRoom(vertices, 3 * triangles));
        // The destination is given as a vertex number and a triangle number, not in bytes or
        // indices, hence the used index count divided by 3.
        baker.bake(streams, primitives, &material, 0, sourceMap.getEntries(), Append->getVertexStreams(),
                   Append->getPrimitiveStream(), nullptr, baker.getVertexAttributeMap()->getEntries(), Driver.get(),
                   primitives.getVertexStart(), primitives.getVertexEnd(), 0, triangles, Append->getUsedVertexCount(),
                   Append->getUsedIndexCount() / 3, 0xFFFFFFFFu);
        // The fill levels are moved on here, after the bake, so a second call lands behind the
        // first. Four vertices of 36 bytes put the next one at byte 144, and two triangles put the
        // next index at byte 12.
        Append->VertexBytesUsed += Append->VertexStride * vertices;
        Append->IndexBytesUsed += Append->IndexSize * 3 * triangles;
    }

    // Reads one value at vertex * stride + byteOffset: vertex 5, offset 28 with a 36-byte stride
    // is byte 208. The copy through memcpy avoids reading raw bytes through a pointer to another
    // type. The offset has to be that of the configured layout.
    template <class T> T vertexValue(std::uint32_t vertex, unsigned byteOffset) const
    {
        T v;
        std::memcpy(&v,
                    static_cast<const std::uint8_t*>(Append->VertexBuffer->getData()) + vertex * Append->VertexStride +
                        byteOffset,
                    sizeof(T));
        return v;
    }
    SVec3 vec3At(std::uint32_t vertex, unsigned byteOffset) const
    {
        return SVec3{vertexValue<float>(vertex, byteOffset), vertexValue<float>(vertex, byteOffset + 4),
                     vertexValue<float>(vertex, byteOffset + 8)};
    }
    // The four colour bytes as one word in the machine's byte order. Compare it with a word that
    // went through memory the same way, not with one put together by shifting channels.
    std::uint32_t colourAt(std::uint32_t vertex, unsigned byteOffset) const
    {
        return vertexValue<std::uint32_t>(vertex, byteOffset);
    }
    // Reads from the start of the index buffer and ignores the fill level, so `count` has to cover
    // all the bakes a test has made so far.
    std::vector<std::uint16_t> indices(std::size_t count) const
    {
        std::vector<std::uint16_t> out(count);
        std::memcpy(out.data(), Append->IndexBuffer->getData(), count * 2);
        return out;
    }

    // Declared before Append, so even without TearDown() the driver would be destroyed after the
    // buffer made with it, members being destroyed in reverse order.
    std::unique_ptr<tarn::test::MaterialDriver> Driver;
    boost::intrusive_ptr<CAppendMeshBuffer> Append;
};

// EXPECT_FLOAT_EQ allows a few units in the last place, which leaves room for the rounding of
// transformed values. Values that should be plain copies are mostly compared with EXPECT_EQ
// instead.
void expectVec3(const SVec3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.X, x);
    EXPECT_FLOAT_EQ(v.Y, y);
    EXPECT_FLOAT_EQ(v.Z, z);
}

// A triangle list over all the values, starting at index 0. vertexEnd is one past the highest
// vertex used: indices {0, 1, 2} go with 0 and 3. The range is what the baker goes by for the
// vertices, so it must cover the indices.
CPrimitiveStream indexedTriangles(std::vector<std::uint16_t> values, std::uint32_t vertexStart, std::uint32_t vertexEnd)
{
    return CPrimitiveStream(tarn::test::makeBufferOf(values.data(), values.size(), EBU_CPU_ONLY), EIT_16BIT, 0,
                            static_cast<std::uint32_t>(values.size()), vertexStart, vertexEnd, EPT_TRIANGLES);
}

} // namespace

TEST_F(Bakers, LayOutPositionNormalTexCoordAndColourIn36Bytes)
{
    boost::intrusive_ptr<BakerShader> s =
        shader("Lit", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0, EVA_SKIN_WEIGHTS});
    // With false, intrusive_ptr adds no reference of its own and takes over the one the new baker
    // starts with.
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    // The second round configures a buffer that is already configured. It must give the same
    // layout again and not pile up streams, which is why the count of configured streams is still
    // 4 at the end of both rounds.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        baker->configureAppendBuffer(Append.get());
        EXPECT_EQ(Append->VertexStride, 36u);
        const SVertexStream* streams = Append->getVertexStreams()->begin();
        const struct
        {
            E_VERTEX_ATTRIBUTE Attribute;
            std::uint32_t Offset;
            // Each offset is the sum of the sizes before it: 12 bytes of position, 12 of normal
            // and 8 of texture coordinate put the colour at 32, and its 4 bytes make the stride
            // 36.
            std::uint16_t ValueType, Components;
        } expected[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
                        {EVA_NORMAL, 12, EVAVT_FLOAT, 3},
                        {EVA_TEXCOORD0, 24, EVAVT_FLOAT, 2},
                        {EVA_COLOR0, 32, EVAVT_UBYTE, 4}};
        for (const auto& e : expected)
        {
            // The append buffer was made with EVAM_ALL, and its streams are indexed by attribute
            // number. That is why the baker's map is expected to send each attribute to its own
            // number.
            const SVertexStream& stream = streams[e.Attribute];
            EXPECT_EQ(stream.Buffer, Append->VertexBuffer);
            EXPECT_EQ(stream.Offset, e.Offset);
            EXPECT_EQ(stream.ValueType, e.ValueType);
            EXPECT_EQ(stream.ComponentCount, e.Components);
            EXPECT_EQ(stream.Stride, 36u);
            EXPECT_EQ(baker->getVertexAttributeMap()->get(e.Attribute), e.Attribute);
        }
        // The skin weights are mapped by number but get no stream; nothing else is mapped.
        EXPECT_EQ(streams[EVA_SKIN_WEIGHTS].Buffer, nullptr);
        EXPECT_EQ(baker->getVertexAttributeMap()->get(EVA_SKIN_WEIGHTS), EVA_SKIN_WEIGHTS);
        EXPECT_EQ(baker->getVertexAttributeMap()->get(EVA_TEXCOORD1), CVertexAttributeMap::None);
        EXPECT_EQ(Append->ConfiguredStreams.size(), 4u);
    }
}

TEST_F(Bakers, BakeTransformsByTheWorldAndRebasesIndices)
{
    // No diffuse colour or texture matrix is declared, so the colours and texture coordinates
    // should arrive as they are and only the world transform changes anything.
    boost::intrusive_ptr<BakerShader> s = shader("Lit", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer("LitR", s.get()));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());

    const std::vector<SVec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    const std::vector<SVec3> normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    const std::vector<float> uvs = {0, 0, 1, 0, 0, 1, 1, 1};
    const std::vector<std::uint32_t> colours = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    boost::intrusive_ptr<CVertexStreams> streams = source(4, &positions, &normals, &uvs, &colours);
    const CPrimitiveStream primitives = indexedTriangles({0, 1, 2, 2, 1, 3}, 0, 4);

    // Nothing has set a transform yet, so this bake is expected to copy positions and normals
    // unchanged. It fills vertices 0 to 3 and indices 0 to 5.
    bake(*baker, streams, primitives, *material);

    // The world transform: scale 2 and move by (10, 20, 30).
    core::CMatrix4<float> world;
    // Elements 0, 5 and 10 are the diagonal, and 12 to 14 the translation.
    world[0] = world[5] = world[10] = 2.f;
    world[12] = 10.f;
    world[13] = 20.f;
    world[14] = 30.f;
    Driver->setTransform(ETS_WORLD, world);
    bake(*baker, streams, primitives, *material);

    // The second draw has the same source indices, each raised by the 4 vertices already in the
    // buffer: 2, 1, 3 becomes 6, 5, 7. Without that it would draw the first copy again.
    EXPECT_EQ(indices(12), (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        expectVec3(vec3At(v, 0), positions[v].X, positions[v].Y, positions[v].Z);
        expectVec3(vec3At(v, 12), normals[v].X, normals[v].Y, normals[v].Z);
        EXPECT_EQ(vertexValue<float>(v, 24), uvs[2 * v]);
        EXPECT_EQ(vertexValue<float>(v, 28), uvs[2 * v + 1]);
        EXPECT_EQ(colourAt(v, 32), colours[v]);
        // Moved positions; normals turned by the rotation part only, not renormalised.
        expectVec3(vec3At(v + 4, 0), 2 * positions[v].X + 10, 2 * positions[v].Y + 20, 2 * positions[v].Z + 30);
        expectVec3(vec3At(v + 4, 12), 2 * normals[v].X, 2 * normals[v].Y, 2 * normals[v].Z);
        EXPECT_EQ(colourAt(v + 4, 32), colours[v]);
    }
    // The baker has to give back each buffer it maps. Both are checked after two bakes, so a
    // mapping left open by either would show.
    EXPECT_FALSE(Append->VertexBuffer->isMapped());
    EXPECT_FALSE(Append->IndexBuffer->isMapped());
}

TEST_F(Bakers, MissingNormalsAndColoursGetDefaults)
{
    boost::intrusive_ptr<BakerShader> s = shader("Lit", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0},
                                                 {{"Diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLORF}});
    // The same attributes without the diffuse parameter. One baker, made for the first shader,
    // bakes materials of both, so the default colour has to come from the material passed to the
    // bake.
    boost::intrusive_ptr<BakerShader> plain = shader("Plain", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    boost::intrusive_ptr<CMaterialRenderer> lit = renderer("LitR", s.get());
    boost::intrusive_ptr<CMaterial> withDiffuse = CMaterial::allocate(lit);
    ASSERT_TRUE(withDiffuse->setParameter(lit->getParameterID("Diffuse"), 0, SColorf(1.f, 0.5f, 0.f, 1.f)));
    boost::intrusive_ptr<CMaterial> withoutDiffuse = CMaterial::allocate(renderer("PlainR", plain.get()));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());

    // Fill the buffer with a pattern first, so that every default is seen written.
    std::memset(Append->VertexBuffer->getData(), 0xAB, Append->VertexBuffer->getSize());
    const std::vector<SVec3> positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Only positions are supplied, while the layout still has room for a normal, a texture
    // coordinate and a colour. Those 24 bytes of each vertex have to be filled with something.
    boost::intrusive_ptr<CVertexStreams> streams = source(3, &positions, nullptr, nullptr, nullptr);
    bake(*baker, streams, indexedTriangles({0, 1, 2}, 0, 3), *withDiffuse);
    bake(*baker, streams, indexedTriangles({0, 1, 2}, 0, 3), *withoutDiffuse);

    // Vertices 0 to 2 come from the first bake and 3 to 5 from the second, both from the same
    // three positions, hence v % 3. The default normal is (0, 1, 0) and the default texture
    // coordinate (0, 0), whichever material is used.
    for (std::uint32_t v = 0; v < 6; ++v)
    {
        SCOPED_TRACE(v);
        expectVec3(vec3At(v, 0), positions[v % 3].X, positions[v % 3].Y, positions[v % 3].Z);
        expectVec3(vec3At(v, 12), 0.f, 1.f, 0.f);
        EXPECT_EQ(vertexValue<float>(v, 24), 0.f);
        EXPECT_EQ(vertexValue<float>(v, 28), 0.f);
    }
    // Red 255, green 127, blue 0, alpha 255 in memory order; then white.
    const std::uint8_t orange[4] = {255, 127, 0, 255};
    std::uint32_t orangeWord;
    std::memcpy(&orangeWord, orange, 4);
    for (std::uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(colourAt(v, 32), orangeWord);
    for (std::uint32_t v = 3; v < 6; ++v)
        EXPECT_EQ(colourAt(v, 32), 0xFFFFFFFFu);
}

TEST_F(Bakers, TexCoordsTakeTheMaterialsTextureMatricesInOrder)
{
    boost::intrusive_ptr<BakerShader> s = shader(
        "Multi", {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_TEXCOORD2},
        {{"TexMatrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4}, {"TexMatrix1", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4}});
    boost::intrusive_ptr<CMaterialRenderer> r = renderer("MultiR", s.get());
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(r);
    core::CMatrix4<float> shift; // u + 1
    // A texture matrix acts on (u, v) with its translation in elements 8 and 9, not in 12 and 13
    // as the world matrix has it. Setting element 12 would not give the shift expected below.
    shift[8] = 1.f;
    core::CMatrix4<float> stretch; // 2u, 3v
    stretch[0] = 2.f;
    stretch[5] = 3.f;
    ASSERT_TRUE(material->setParameter(r->getParameterID("TexMatrix0"), shift));
    ASSERT_TRUE(material->setParameter(r->getParameterID("TexMatrix1"), stretch));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());
    // Three floats of position and three pairs of texture coordinates, so the sets start at bytes
    // 12, 20 and 28.
    ASSERT_EQ(Append->VertexStride, 12u + 3 * 8);

    // Three texture-coordinate streams over one buffer of (u, v) pairs.
    const std::vector<SVec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<float> uvs = {0.25f, 0.5f, 0.5f, 0.75f, 1.f, 1.f};
    // All three sets read the same pairs, so any difference between them in the batch comes from
    // the matrices alone.
    boost::intrusive_ptr<FakeBuffer> uvBuffer = tarn::test::makeBufferOf(uvs.data(), uvs.size());
    const SVertexStream list[] = {
        SVertexStream(tarn::test::makeBufferOf(positions.data(), positions.size()), 0, EVA_POSITION, EVAVT_FLOAT, 3,
                      12),
        SVertexStream(uvBuffer, 0, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 8),
        SVertexStream(uvBuffer, 0, EVA_TEXCOORD1, EVAVT_FLOAT, 2, 8),
        SVertexStream(uvBuffer, 0, EVA_TEXCOORD2, EVAVT_FLOAT, 2, 8),
    };
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
        3, EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_TEXCOORD1 | (1u << EVA_TEXCOORD2), 3, 4, list);
    bake(*baker, streams, indexedTriangles({0, 1, 2}, 0, 3), *material);

    // The first matrix goes with set 0 and the second with set 1; set 2 has no matrix and is
    // copied. For vertex 0, (0.25, 0.5) becomes (1.25, 0.5), then (0.5, 1.5), then stays (0.25,
    // 0.5).
    for (std::uint32_t v = 0; v < 3; ++v)
    {
        SCOPED_TRACE(v);
        const float u = uvs[2 * v], w = uvs[2 * v + 1];
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 12), u + 1.f);
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 16), w);
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 20), 2.f * u);
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 24), 3.f * w);
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 28), u);
        EXPECT_FLOAT_EQ(vertexValue<float>(v, 32), w);
    }
}

TEST_F(Bakers, QuantisedSourcesAreExpanded)
{
    boost::intrusive_ptr<BakerShader> s = shader("Q", {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL});
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer("QR", s.get()));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());

    const std::int16_t positions[] = {0, 0, 0, 100, -100, 32767};
    const std::int16_t uvs[] = {0, 0, 1000, -1000};
    // Three bytes of normal and one of padding per vertex, which is why the stride is 4 for 3
    // components. A reader that stepped by 3 would take the second normal from the wrong bytes.
    const std::int8_t normals[] = {127, 0, 0, 0, 0, -127, 0, 0};
    const SVertexStream list[] = {
        SVertexStream(tarn::test::makeBufferOf(positions, 6), 0, EVA_POSITION, EVAVT_SHORT, 3, 6),
        SVertexStream(tarn::test::makeBufferOf(uvs, 4), 0, EVA_TEXCOORD0, EVAVT_SHORT, 2, 4),
        SVertexStream(tarn::test::makeBufferOf(normals, 8), 0, EVA_NORMAL, EVAVT_BYTE, 3, 4),
    };
    // The first entry holds the scale and offset for the positions, the second those for the
    // texture coordinates. An expanded value is raw * scale + offset.
    const SScaleOffset table[] = {{core::vector3d<float>(0.5f, 0.25f, 1.f), core::vector3d<float>(1.f, 2.f, 3.f)},
                                  {core::vector3d<float>(0.001f, 0.002f, 0.f), core::vector3d<float>(0.5f, 0.5f, 0.f)}};
    boost::intrusive_ptr<CVertexStreams> streams =
        CVertexStreams::allocate(2, EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL, 1, 3, list, table);
    streams->setFlag(CVertexStreams::EF_QUANTIZED_POSITION, true);
    streams->setFlag(static_cast<CVertexStreams::E_FLAGS>(0x8), true);
    // Two vertices are enough for the check, so the triangle names vertex 1 twice.
    bake(*baker, streams, indexedTriangles({0, 1, 1}, 0, 2), *material);

    expectVec3(vec3At(0, 0), 1.f, 2.f, 3.f);
    // The raw position (100, -100, 32767) gives 100 * 0.5 + 1 = 51, -100 * 0.25 + 2 = -23 and
    // 32767 + 3 = 32770. The largest 16-bit value shows that it is widened to float before the
    // offset is added.
    expectVec3(vec3At(1, 0), 1.f + 50.f, 2.f - 25.f, 3.f + 32767.f);
    // The raw pair (1000, -1000) gives 1000 * 0.001 + 0.5 = 1.5 and -1000 * 0.002 + 0.5 = -1.5.
    EXPECT_FLOAT_EQ(vertexValue<float>(1, 12), 0.5f + 1.f);
    EXPECT_FLOAT_EQ(vertexValue<float>(1, 16), 0.5f - 2.f);
    // Normals come after the texture coordinate in the shader's order.
    expectVec3(vec3At(0, 20), 1.f, 0.f, 0.f);
    expectVec3(vec3At(1, 20), 0.f, -1.f, 0.f);
}

TEST_F(Bakers, InterleavedSourcesAreBakedWhateverTheirLayout)
{
    boost::intrusive_ptr<BakerShader> s = shader("Lit", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer("LitR", s.get()));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());

    // Records of 36 bytes: the append buffer's own layout, the same fields in another order,
    // and the append buffer's layout with 4 more bytes at the end of each record.
    const struct
    {
        const char* Name;
        std::uint32_t Stride, Position, Normal, TexCoord, Colour;
    } layouts[] = {{"alike", 36, 0, 12, 24, 32}, {"reordered", 36, 20, 0, 12, 32}, {"wider", 40, 0, 12, 24, 32}};
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.Name);
        // Each layout is baked once with an identity world, where the values can be copied, and
        // once with a transform that changes positions and normals but leaves the other fields
        // alone.
        for (const bool moved : {false, true})
        {
            SCOPED_TRACE(moved);
            // Sets the fill level back for the next pass. The layout was configured once before
            // the loops and has to outlast this call.
            Append->clear();
            std::memset(Append->VertexBuffer->getData(), 0xAB, Append->VertexBuffer->getSize());
            core::CMatrix4<float> world;
            if (moved)
            {
                world[0] = world[5] = world[10] = 2.f;
                world[13] = 5.f;
            }
            // Set on each pass, the unmoved one too, because the driver would otherwise keep the
            // transform of the pass before.
            Driver->setTransform(ETS_WORLD, world);

            // The filler differs from the 0xAB in the append buffer. In the "wider" layout the
            // last 4 bytes of each record keep it, so padding copied into the batch could be told
            // from bytes nobody wrote.
            std::vector<std::uint8_t> records(3 * layout.Stride, 0xCD);
            for (std::uint32_t v = 0; v < 3; ++v)
            {
                const float position[3] = {float(v), 1.f, 2.f}, normal[3] = {0.f, 0.f, 1.f}, uv[2] = {0.5f, float(v)};
                const std::uint32_t colour = 0x10203040u + v;
                std::memcpy(&records[v * layout.Stride + layout.Position], position, 12);
                std::memcpy(&records[v * layout.Stride + layout.Normal], normal, 12);
                std::memcpy(&records[v * layout.Stride + layout.TexCoord], uv, 8);
                std::memcpy(&records[v * layout.Stride + layout.Colour], &colour, 4);
            }
            boost::intrusive_ptr<IBuffer> buffer = tarn::test::makeBufferOf(records.data(), records.size());
            const SVertexStream list[] = {
                SVertexStream(buffer, layout.Position, EVA_POSITION, EVAVT_FLOAT, 3, layout.Stride),
                SVertexStream(buffer, layout.TexCoord, EVA_TEXCOORD0, EVAVT_FLOAT, 2, layout.Stride),
                SVertexStream(buffer, layout.Normal, EVA_NORMAL, EVAVT_FLOAT, 3, layout.Stride),
                SVertexStream(buffer, layout.Colour, EVA_COLOR0, EVAVT_UBYTE, 4, layout.Stride),
            };
            boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
                3, EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL | EVAM_COLOR0, 1, 4, list);
            // Vertices 1 and 2 of the source, after one vertex already in the buffer.
            Append->VertexBytesUsed = 36;
            // Source vertices 1 and 2 land in batch vertices 1 and 2: the start of the range is
            // taken off and the one vertex already there is added. That lets the loop below use v
            // for both.
            bake(*baker, streams, indexedTriangles({1, 2, 1}, 1, 3), *material);

            for (std::uint32_t v = 1; v < 3; ++v)
            {
                SCOPED_TRACE(v);
                const float scale = moved ? 2.f : 1.f;
                // The source position is (v, 1, 2). Scaled by 2 and moved by 5 in y, vertex 2
                // becomes (4, 7, 4), and its normal (0, 0, 1) becomes (0, 0, 2).
                expectVec3(vec3At(v, 0), scale * v, scale + (moved ? 5.f : 0.f), 2.f * scale);
                expectVec3(vec3At(v, 12), 0.f, 0.f, scale);
                EXPECT_EQ(vertexValue<float>(v, 24), 0.5f);
                EXPECT_EQ(vertexValue<float>(v, 28), float(v));
                EXPECT_EQ(colourAt(v, 32), 0x10203040u + v);
            }
            // Nothing before or after the two records is touched.
            EXPECT_EQ(colourAt(0, 0), 0xABABABABu);
            EXPECT_EQ(colourAt(3, 0), 0xABABABABu);
            EXPECT_FALSE(buffer->isMapped());
            EXPECT_FALSE(Append->VertexBuffer->isMapped());
        }
    }
}

TEST_F(Bakers, NothingIsWrittenPastTheAppendBuffer)
{
    boost::intrusive_ptr<BakerShader> s = shader("Lit", {EVA_POSITION, EVA_NORMAL});
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer("LitR", s.get()));
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    baker->configureAppendBuffer(Append.get());
    const std::vector<SVec3> positions = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    boost::intrusive_ptr<CVertexStreams> streams = source(3, &positions, nullptr, nullptr, nullptr);
    const CPrimitiveStream primitives = indexedTriangles({0, 1, 2}, 0, 3);
    const CVertexAttributeMap sourceMap(streams.get());

    std::memset(Append->VertexBuffer->getData(), 0, Append->VertexBuffer->getSize());
    std::memset(Append->IndexBuffer->getData(), 0, Append->IndexBuffer->getSize());
    // Position and normal make a 24-byte vertex, so the 2304 bytes hold 96 vertices and the last
    // is number 95. A triangle takes 6 bytes of indices, so the last of the 32 is number 31.
    const std::uint32_t lastVertex = Append->VertexCapacity / Append->VertexStride - 1;
    const std::uint32_t lastTriangle = Append->IndexCapacity / 6 - 1;
    // Two of the three vertices and the triangle would land beyond the buffers.
    baker->bake(streams, primitives, material.get(), 0, sourceMap.getEntries(), Append->getVertexStreams(),
                Append->getPrimitiveStream(), nullptr, baker->getVertexAttributeMap()->getEntries(), Driver.get(), 0, 3,
                0, 1, lastVertex, lastTriangle + 1, 0xFFFFFFFFu);
    // Vertex 95 would have fitted, yet it must stay zero too: a range that does not fit is dropped
    // whole, not cut short. The zeros are sized for the vertex buffer, the larger of the two, and
    // so also serve for the index buffer.
    const std::vector<std::uint8_t> zeros(Append->VertexBuffer->getSize(), 0);
    EXPECT_EQ(std::memcmp(Append->VertexBuffer->getData(), zeros.data(), zeros.size()), 0);
    EXPECT_EQ(std::memcmp(Append->IndexBuffer->getData(), zeros.data(), Append->IndexBuffer->getSize()), 0);

    // A source whose range runs past its buffer is not read.
    baker->bake(streams, primitives, material.get(), 0, sourceMap.getEntries(), Append->getVertexStreams(),
                Append->getPrimitiveStream(), nullptr, baker->getVertexAttributeMap()->getEntries(), Driver.get(), 1, 5,
                0, 1, 0, 0, 0xFFFFFFFFu);
    // Still the zero from the memset; reading source vertex 1 would have put 2 here. Even the
    // vertices of the range that do exist are left out.
    EXPECT_EQ(vec3At(0, 0).X, 0.f);
    // The default normal needs no source and is written.
    EXPECT_EQ(vec3At(0, 12).Y, 1.f);
}

TEST_F(Bakers, TheBatchMaterialIsMadeOnceAndTakesTheSourcesValues)
{
    boost::intrusive_ptr<BakerShader> s =
        shader("Lit", {EVA_POSITION, EVA_TEXCOORD0},
               {{"TexMatrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4}, {"Gain", ESPT_CONSTANT, ESPVT_FLOAT}});
    detail::renderpass::SRenderState blended;
    blended.setBlendEnable(true);
    boost::intrusive_ptr<CMaterialRenderer> r = renderer("LitR", s.get(), blended);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(r);
    core::CMatrix4<float> shift;
    shift[8] = 1.f;
    ASSERT_TRUE(material->setParameter(r->getParameterID("TexMatrix0"), shift));
    ASSERT_TRUE(material->setParameter(r->getParameterID("Gain"), 0, 0.5f));

    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    // The batch renderer is made on the first request for a batch material. Until then there is no
    // id, and no material counts as compatible, not even one with the baker's own shader.
    EXPECT_EQ(baker->getBatchRendererId(), CGenericBaker::NoRenderer);
    EXPECT_FALSE(baker->isCompatible(material, 0));

    boost::intrusive_ptr<CMaterial> batch = baker->getBatchMaterial(material, 0);
    ASSERT_TRUE(batch);
    const std::uint16_t id = baker->getBatchRendererId();
    ASSERT_NE(id, CGenericBaker::NoRenderer);
    // A reference into the renderer that `batch` keeps alive. The last check reads it again to see
    // the render state change in place.
    const CMaterialRenderer& batchRenderer = *batch->getMaterialRenderer();
    EXPECT_EQ(std::strlen(batchRenderer.getName()), 20u);
    EXPECT_EQ(batchRenderer.getTechniqueCount(), 1);
    EXPECT_STREQ(batchRenderer.getTechnique(0).name.c_str(), "ZeTechnique");
    // The batch pass uses the very same shader object and takes over the source's blending.
    EXPECT_EQ(batchRenderer.getPass(0, 0).shader.get(), s.get());
    EXPECT_TRUE(batchRenderer.getPass(0, 0).renderState.getBlendEnable());

    float gain = 0.f;
    ASSERT_TRUE(batch->getParameter(batchRenderer.getParameterID("Gain"), 0, gain));
    EXPECT_EQ(gain, 0.5f);
    core::CMatrix4<float> matrix;
    // Spoils the local matrix first, so that a getParameter() that returned true without writing
    // would not pass as an identity.
    matrix[3] = 7.f;
    ASSERT_TRUE(batch->getParameter(batchRenderer.getParameterID("TexMatrix0"), matrix));
    // Other parameters are taken from the source, but the texture matrix is reset because baking
    // has already applied it to the coordinates. Kept as it was, a u of 0.25 would be shifted to
    // 1.25 by the bake and to 2.25 by the shader.
    EXPECT_TRUE(matrix.isIdentity());

    // The second request reuses the renderer and follows the source's render state.
    detail::renderpass::SRenderState opaque;
    boost::intrusive_ptr<CMaterial> other = CMaterial::allocate(renderer("OpaqueR", s.get(), opaque));
    boost::intrusive_ptr<CMaterial> again = baker->getBatchMaterial(other, 0);
    // The same material object comes back, so whoever holds the earlier one sees the new render
    // state as well. A caller cannot keep two batch materials of one baker with different states.
    EXPECT_EQ(again, batch);
    EXPECT_EQ(baker->getBatchRendererId(), id);
    EXPECT_FALSE(batchRenderer.getPass(0, 0).renderState.getBlendEnable());
}

TEST_F(Bakers, CompatibilityNeedsTheSameShaderStateAndValues)
{
    boost::intrusive_ptr<BakerShader> s = shader("Lit", {EVA_POSITION}, {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT}});
    // Declares the same attribute and uniform as the first shader, so that the shader object
    // itself is the difference being tested.
    boost::intrusive_ptr<BakerShader> t = shader("Other", {EVA_POSITION}, {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT}});
    boost::intrusive_ptr<CMaterialRenderer> r = renderer("LitR", s.get());
    detail::renderpass::SRenderState wide;
    wide.LineWidth = 2.f;
    boost::intrusive_ptr<CMaterialRenderer> wideRenderer = renderer("WideR", s.get(), wide);
    boost::intrusive_ptr<CMaterialRenderer> otherRenderer = renderer("OtherR", t.get());

    boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(r);
    boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s.get()), false);
    // Compatibility is judged against the batch renderer, so one has to exist first; without this
    // line every isCompatible() below would be false.
    ASSERT_TRUE(baker->getBatchMaterial(first, 0));

    boost::intrusive_ptr<CMaterial> same = CMaterial::allocate(r);
    boost::intrusive_ptr<CMaterial> louder = CMaterial::allocate(r);
    ASSERT_TRUE(louder->setParameter(r->getParameterID("Gain"), 0, 2.f));
    EXPECT_TRUE(baker->isCompatible(first, 0));
    // A different material object with equal values is accepted: the comparison is by content, not
    // by identity. `louder` differs in one parameter, which is enough to refuse it.
    EXPECT_TRUE(baker->isCompatible(same, 0));
    EXPECT_FALSE(baker->isCompatible(louder, 0));
    EXPECT_FALSE(baker->isCompatible(CMaterial::allocate(wideRenderer), 0));
    EXPECT_FALSE(baker->isCompatible(CMaterial::allocate(otherRenderer), 0));
    EXPECT_FALSE(baker->isCompatible(nullptr, 0));
    // A technique the renderer does not have.
    EXPECT_FALSE(baker->isCompatible(same, 3));
}

TEST_F(Bakers, RecordsLaidOutAsTheBatchsMoveWholeOnlyWhenEveryAttributeIsACopy)
{
    // A source in the append buffer's own layout is moved as one block; when one attribute
    // cannot be copied as it is (its range runs past the source buffer, or a texture matrix
    // changes it), every other attribute is still written as before, and records that would
    // run past the append buffer are not written at all.
    boost::intrusive_ptr<BakerShader> plain = shader("Lit", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    boost::intrusive_ptr<BakerShader> textured = shader("LitTex", {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0},
                                                        {{"TexMatrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4}});
    const struct
    {
        const char* Name;
        bool ShortSource, TextureMatrix, PastTheEnd;
    } cases[] = {{"whole", false, false, false},
                 {"source short of the last colour", true, false, false},
                 {"texture matrix", false, true, false},
                 {"past the append buffer", false, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A plain pointer is enough, as `plain` and `textured` hold both shaders until the test
        // ends.
        BakerShader* s = c.TextureMatrix ? textured.get() : plain.get();
        // The renderer takes the name of the case, because all four are made in the same driver
        // and a name can be begun only once.
        boost::intrusive_ptr<CMaterialRenderer> r = renderer(c.Name, s);
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(r);
        if (c.TextureMatrix)
        {
            core::CMatrix4<float> shift; // u + 1
            shift[8] = 1.f;
            ASSERT_TRUE(material->setParameter(r->getParameterID("TexMatrix0"), shift));
        }
        boost::intrusive_ptr<CGenericBaker> baker(new CGenericBaker(s), false);
        baker->configureAppendBuffer(Append.get());
        ASSERT_EQ(Append->VertexStride, 36u);
        std::memset(Append->VertexBuffer->getData(), 0xAB, Append->VertexBuffer->getSize());

        std::vector<std::uint8_t> records(3 * 36);
        for (std::uint32_t v = 0; v < 3; ++v)
        {
            // The 32 bytes of position, normal and texture coordinate in the batch's own order;
            // the colour follows at 32. No world transform is set, so positions and normals are
            // plain copies in each case.
            const float values[8] = {float(v), 1.f, 2.f, 0.f, 1.f, 0.f, 0.25f, float(v)};
            const std::uint32_t colour = 0x10203040u + v;
            std::memcpy(&records[v * 36], values, 32);
            std::memcpy(&records[v * 36 + 32], &colour, 4);
        }
        // Leaves 104 bytes. The texture coordinates end at 24 + 2 * 36 + 8 = 104 and still fit
        // exactly, while the colours would need 32 + 2 * 36 + 4 = 108. Only the colour stream runs
        // short.
        if (c.ShortSource)
            records.resize(records.size() - 4);
        boost::intrusive_ptr<IBuffer> buffer = tarn::test::makeBufferOf(records.data(), records.size());
        const SVertexStream list[] = {
            SVertexStream(buffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 36),
            SVertexStream(buffer, 24, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 36),
            SVertexStream(buffer, 12, EVA_NORMAL, EVAVT_FLOAT, 3, 36),
            SVertexStream(buffer, 32, EVA_COLOR0, EVAVT_UBYTE, 4, 36),
        };
        boost::intrusive_ptr<CVertexStreams> streams =
            CVertexStreams::allocate(3, EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL | EVAM_COLOR0, 1, 4, list);
        if (c.PastTheEnd)
        {
            // The last record of the buffer and two beyond it.
            const CVertexAttributeMap sourceMap(streams.get());
            // With 64 records of 36 bytes, the target is record 63 and the two after it. Called
            // directly because the fixture's bake() refuses a draw without room.
            baker->bake(streams, indexedTriangles({0, 1, 2}, 0, 3), material.get(), 0, sourceMap.getEntries(),
                        Append->getVertexStreams(), Append->getPrimitiveStream(), nullptr,
                        baker->getVertexAttributeMap()->getEntries(), Driver.get(), 0, 3, 0, 1,
                        Append->VertexCapacity / Append->VertexStride - 1, 0, 0xFFFFFFFFu);
            // Record 63 exists but must keep its pattern too, so a whole-block move has to check
            // its full length before it writes.
            const std::vector<std::uint8_t> untouched(Append->VertexBuffer->getSize(), 0xAB);
            EXPECT_EQ(std::memcmp(Append->VertexBuffer->getData(), untouched.data(), untouched.size()), 0);
            EXPECT_FALSE(Append->VertexBuffer->isMapped());
            Append->clear();
            continue;
        }
        bake(*baker, streams, indexedTriangles({0, 1, 2}, 0, 3), *material);

        for (std::uint32_t v = 0; v < 3; ++v)
        {
            SCOPED_TRACE(v);
            expectVec3(vec3At(v, 0), float(v), 1.f, 2.f);
            expectVec3(vec3At(v, 12), 0.f, 1.f, 0.f);
            // The shift turns 0.25 into 1.25 and leaves v alone. Its neighbours in the record must
            // still be right although the record can no longer be moved as one block.
            EXPECT_EQ(vertexValue<float>(v, 24), c.TextureMatrix ? 1.25f : 0.25f);
            EXPECT_EQ(vertexValue<float>(v, 28), float(v));
            // A source short of one colour has none of its colours read.
            EXPECT_EQ(colourAt(v, 32), c.ShortSource ? 0xABABABABu : 0x10203040u + v);
        }
        EXPECT_EQ(colourAt(3, 0), 0xABABABABu);
        EXPECT_FALSE(buffer->isMapped());
        EXPECT_FALSE(Append->VertexBuffer->isMapped());
        // The checks above look at vertices 0 to 3, so each case has to start from an empty
        // buffer.
        Append->clear();
    }
}
