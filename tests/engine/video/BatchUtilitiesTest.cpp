// The batching code's shared helpers: parameter copies and comparisons between materials of
// different renderers, primitives appended as triangle lists, quantised copies of mesh
// buffers, and the scoped buffer mappings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/scene/CMeshBuffer.h"
#include "engine/video/batchUtilities.h"
#include "tests/engine/video/MaterialBuilderDoubles.h"

using namespace korin;
using namespace korin::video;
using tarn::test::FakeBuffer;
using tarn::test::SUniform;

namespace
{

// Reads straight from getData() without mapping. firstByte is a byte offset, not an index number:
// skipping three indices takes 6. Nothing checks the range, so the caller must keep firstByte + 2
// * count within the buffer.
std::vector<std::uint16_t> indicesOf(const IBuffer& buffer, std::size_t count, std::size_t firstByte = 0)
{
    std::vector<std::uint16_t> out(count);
    // With a count of 0 the vector's data() may be null, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (count)
        std::memcpy(out.data(), static_cast<const std::uint8_t*>(buffer.getData()) + firstByte, count * 2);
    return out;
}

boost::intrusive_ptr<FakeBuffer> indexBuffer(std::vector<std::uint16_t> values)
{
    return tarn::test::makeBufferOf(values.data(), values.size(), EBU_CPU_ONLY);
}

// The zero fill is what lets the tests tell untouched slots from written ones. The size is passed
// in bytes, so 12 indices make a buffer of 24.
boost::intrusive_ptr<FakeBuffer> zeroIndexBuffer(std::size_t indexCount)
{
    std::vector<std::uint8_t> bytes(indexCount * 2, 0);
    return tarn::test::makeBuffer(bytes, EBU_CPU_ONLY, EBT_INDEX);
}

// Gives each test a fresh driver and a way to build renderers whose parameters come from a list of
// shader uniforms. Renderers and materials are locals of the test body, so they are released
// before TearDown resets the driver.
class BatchParameters : public tarn::test::SharedStringTestBase
{
protected:
    void SetUp() override
    {
        // The base is set up before the driver exists and torn down after it is gone, so the
        // driver's whole life falls inside the base fixture's.
        SharedStringTestBase::SetUp();
        Driver.reset(new tarn::test::MaterialDriver());
    }
    void TearDown() override
    {
        Driver.reset();
        SharedStringTestBase::TearDown();
    }

    // Registers a shader with the given uniforms and wraps it in a renderer with one technique and
    // one pass. The begin and end calls must nest in this order: pass inside technique, technique
    // inside renderer.
    boost::intrusive_ptr<CMaterialRenderer> build(const char* name, std::vector<SUniform> uniforms)
    {
        boost::intrusive_ptr<tarn::test::BuiltShader> shader = Driver->addShader(name, std::move(uniforms));
        CMaterialRendererManager& m = *Driver->Renderers;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so cannot be used in a function that returns a pointer.
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        m.beginTechnique("T", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(shader), detail::renderpass::SRenderState());
        m.endTechnique(true, 0);
        // Ending the renderer yields the id under which the manager hands it back.
        return m.get(m.endMaterialRenderer());
    }

    std::unique_ptr<tarn::test::MaterialDriver> Driver;
};

} // namespace

TEST_F(BatchParameters, CopiesUpToTheSmallerArraySize)
{
    boost::intrusive_ptr<CMaterialRenderer> two = build("Two", {{"V", ESPT_CONSTANT, ESPVT_FLOAT4, 255, 2}});
    boost::intrusive_ptr<CMaterialRenderer> three = build("Three", {{"V", ESPT_CONSTANT, ESPVT_FLOAT4, 255, 3}});
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(two);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(three);
    // Ids belong to a renderer, so the same name is looked up once in each.
    const std::uint16_t va = two->getParameterID("V");
    const std::uint16_t vb = three->getParameterID("V");
    ASSERT_TRUE(a->setParameter(va, 0, core::vector4d<float>(1, 2, 3, 4)));
    ASSERT_TRUE(a->setParameter(va, 1, core::vector4d<float>(5, 6, 7, 8)));
    // A marker in the one element the source lacks. A copy that took its count from the
    // destination would overwrite it with something read past the source's two elements.
    ASSERT_TRUE(b->setParameter(vb, 2, core::vector4d<float>(9, 9, 9, 9)));

    // The destination and its id come first, the source and its id second.
    EXPECT_TRUE(core::copyParameter(b, vb, a, va));
    core::vector4d<float> out;
    ASSERT_TRUE(b->getParameter(vb, 0, out));
    EXPECT_EQ(out, core::vector4d<float>(1, 2, 3, 4));
    ASSERT_TRUE(b->getParameter(vb, 1, out));
    EXPECT_EQ(out, core::vector4d<float>(5, 6, 7, 8));
    ASSERT_TRUE(b->getParameter(vb, 2, out));
    EXPECT_EQ(out, core::vector4d<float>(9, 9, 9, 9));
}

TEST_F(BatchParameters, CopiesEveryValueTypeWithAnAccessorAndComparesEqualAfterwards)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = build("All", {{"I", ESPT_CONSTANT, ESPVT_INT},
                                                                     {"I3", ESPT_CONSTANT, ESPVT_INT3},
                                                                     {"F", ESPT_CONSTANT, ESPVT_FLOAT},
                                                                     {"F2", ESPT_CONSTANT, ESPVT_FLOAT2},
                                                                     {"C", ESPT_CONSTANT, ESPVT_COLOR},
                                                                     {"CF", ESPT_CONSTANT, ESPVT_COLORF},
                                                                     {"M", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4},
                                                                     {"S", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0}});
    boost::intrusive_ptr<CMaterial> src = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> dst = CMaterial::allocate(renderer);
    core::CMatrix4<float> translation;
    // Moves the matrix away from identity, which is what an unset matrix parameter holds. Without
    // this the "differs before the copy" check in the loop below would fail for M.
    translation[12] = 5.f;
    boost::intrusive_ptr<tarn::test::FakeTexture> texture = tarn::test::makeTexture(ETT_2D);

    // Each value set here has to differ from what a newly allocated material holds, since the loop
    // first expects source and destination to be unequal.
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("I"), 0, 7));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("I3"), 0, core::vector3d<int>(1, -2, 3)));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("F"), 0, 0.25f));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("F2"), 0, core::vector2d<float>(0.5f, 2.f)));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("C"), 0, SColor(0x80402010u)));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("CF"), 0, SColorf(0.1f, 0.2f, 0.3f, 0.4f)));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("M"), 0, translation));
    ASSERT_TRUE(src->setParameter(renderer->getParameterID("S"), 0, boost::intrusive_ptr<ITexture>(texture)));

    // Ids run from 0 to the parameter count without gaps, so the loop reaches each uniform
    // declared above, and the same id also indexes the definitions for the trace.
    for (std::uint16_t id = 0; id < renderer->getParameterCount(); ++id)
    {
        SCOPED_TRACE(renderer->getParameterDefs()[id].name.c_str());
        // Checked before the copy so that the equality afterwards can only come from the copy, not
        // from two parameters that matched all along.
        EXPECT_FALSE(core::compareParameter(src, id, dst, id));
        EXPECT_TRUE(core::copyParameter(dst, id, src, id));
        EXPECT_TRUE(core::compareParameter(src, id, dst, id));
    }
    boost::intrusive_ptr<ITexture> copied;
    ASSERT_TRUE(dst->getParameter(renderer->getParameterID("S"), 0, copied));
    // Compares addresses: the copy shares the texture object and does not clone it.
    EXPECT_EQ(copied.get(), texture.get());
}

TEST_F(BatchParameters, AValueTheDestinationCannotTakeIsDropped)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        build("Mixed", {{"F", ESPT_CONSTANT, ESPVT_FLOAT}, {"I", ESPT_CONSTANT, ESPVT_INT}});
    boost::intrusive_ptr<CMaterial> src = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> dst = CMaterial::allocate(renderer);
    const std::uint16_t f = renderer->getParameterID("F");
    const std::uint16_t i = renderer->getParameterID("I");
    ASSERT_TRUE(src->setParameter(f, 0, 3.5f));
    // 9 is neither 3 nor 4, so a copy that converted 3.5 to an integer, by truncation or by
    // rounding, would show up in the check below.
    ASSERT_TRUE(dst->setParameter(i, 0, 9));
    // The result is true although nothing was written, so a caller cannot use it to learn whether
    // the value arrived.
    EXPECT_TRUE(core::copyParameter(dst, i, src, f));
    int out = 0;
    ASSERT_TRUE(dst->getParameter(i, 0, out));
    EXPECT_EQ(out, 9);
    // Ids that name no parameter change nothing either.
    EXPECT_TRUE(core::copyParameter(dst, 40, src, f));
    // 40 is past the two ids this renderer has. Here it stands on the source side, in the line
    // above on the destination side.
    EXPECT_TRUE(core::copyParameter(dst, i, src, 40));
}

// Each row prepares two new materials of one renderer and compares parameter A of the first with
// parameter B of the second. Rows that set nothing compare default values, so their outcome rests
// on the type, array size or id alone.
TEST_F(BatchParameters, ComparisonRules)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = build("Cmp", {{"I4", ESPT_CONSTANT, ESPVT_INT4},
                                                                     {"F", ESPT_CONSTANT, ESPVT_FLOAT},
                                                                     {"CF", ESPT_CONSTANT, ESPVT_COLORF},
                                                                     {"M", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4},
                                                                     {"S", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0},
                                                                     {"F2", ESPT_CONSTANT, ESPVT_FLOAT, 255, 2},
                                                                     {"Empty", ESPT_CONSTANT, ESPVT_FLOAT, 255, 0}});
    // The lambdas in the table capture these ids and the textures by reference, so they must stay
    // alive until the loop over the cases has finished.
    const std::uint16_t i4 = renderer->getParameterID("I4");
    const std::uint16_t f = renderer->getParameterID("F");
    const std::uint16_t cf = renderer->getParameterID("CF");
    const std::uint16_t m = renderer->getParameterID("M");
    const std::uint16_t s = renderer->getParameterID("S");
    const std::uint16_t f2 = renderer->getParameterID("F2");
    const std::uint16_t empty = renderer->getParameterID("Empty");

    struct Case
    {
        const char* What;
        // Receives the first and the second material, in the order in which A and B are then
        // applied to them.
        std::function<void(CMaterial&, CMaterial&)> Set;
        std::uint16_t A, B;
        bool Equal;
    };
    boost::intrusive_ptr<tarn::test::FakeTexture> t1 = tarn::test::makeTexture(ETT_2D, "one");
    boost::intrusive_ptr<tarn::test::FakeTexture> t2 = tarn::test::makeTexture(ETT_2D, "two");
    const Case cases[] = {
        {"int4 differing in the fourth component",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(i4, 0, core::vector4d<int>(1, 2, 3, 4));
             // Only the last component differs, which a comparison of three components would miss.
             b.setParameter(i4, 0, core::vector4d<int>(1, 2, 3, 5));
         },
         i4, i4, false},
        {"equal int4",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(i4, 0, core::vector4d<int>(1, 2, 3, 4));
             b.setParameter(i4, 0, core::vector4d<int>(1, 2, 3, 4));
         },
         i4, i4, true},
        {"floats 1 and 2",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(f, 0, 1.f);
             b.setParameter(f, 0, 2.f);
         },
         f, f, false},
        {"colorf within 1e-6",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(cf, 0, SColorf(0.5f, 0.5f, 0.5f, 1.f));
             // Half of the tolerance away: an exact comparison would call these different, because
             // the two literals are distinct floats.
             b.setParameter(cf, 0, SColorf(0.5000005f, 0.5f, 0.5f, 1.f));
         },
         cf, cf, true},
        {"colorf 1e-5 apart",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(cf, 0, SColorf(0.5f, 0.5f, 0.5f, 1.f));
             // Ten times the tolerance, and in the second channel, so a comparison that looked at
             // the first channel alone would fail this row.
             b.setParameter(cf, 0, SColorf(0.5f, 0.50001f, 0.5f, 1.f));
         },
         cf, cf, false},
        {"two identity matrices", [](CMaterial&, CMaterial&) {}, m, m, true},
        {"identity against a translation",
         [&](CMaterial&, CMaterial& b)
         {
             core::CMatrix4<float> t;
             // The first material is left alone and keeps its identity matrix, so this single
             // element is the whole difference.
             t[13] = 1.f;
             b.setParameter(m, 0, t);
         },
         m, m, false},
        {"the same texture",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(s, 0, boost::intrusive_ptr<ITexture>(t1));
             b.setParameter(s, 0, boost::intrusive_ptr<ITexture>(t1));
         },
         s, s, true},
        {"different textures",
         [&](CMaterial& a, CMaterial& b)
         {
             a.setParameter(s, 0, boost::intrusive_ptr<ITexture>(t1));
             b.setParameter(s, 0, boost::intrusive_ptr<ITexture>(t2));
         },
         s, s, false},
        {"second array element differs",
         [&](CMaterial& a, CMaterial& b)
         {
             // Element 0 keeps the same default in both materials. A comparison that stopped after
             // the first element would report them equal.
             a.setParameter(f2, 1, 1.f);
             b.setParameter(f2, 1, 3.f);
         },
         f2, f2, false},
        {"different array sizes", [](CMaterial&, CMaterial&) {}, f, f2, false},
        {"different value types", [](CMaterial&, CMaterial&) {}, f, cf, false},
        {"array size 0", [](CMaterial&, CMaterial&) {}, empty, empty, true},
        {"an id that names no parameter", [](CMaterial&, CMaterial&) {}, f, 99, false},
    };
    // The closing rows of the table pin down the edges: one element against two is unequal even
    // with equal defaults, an array of size 0 has nothing to differ and is equal, and an unknown
    // id gives false, whereas copyParameter returns true for one.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // New materials for each row, so that values set by one case cannot leak into the next.
        boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(renderer);
        boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(renderer);
        c.Set(*a, *b);
        EXPECT_EQ(core::compareParameter(a, c.A, b, c.B), c.Equal);
    }
}

TEST_F(BatchParameters, MaterialParametersCopyByBindingPosition)
{
    // Two renderers whose shaders bind their uniforms in the same order under other names.
    boost::intrusive_ptr<CMaterialRenderer> from =
        build("From", {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT}, {"Tint", ESPT_COLOR, ESPVT_COLOR}});
    boost::intrusive_ptr<CMaterialRenderer> to = build("To", {{"Level", ESPT_CONSTANT, ESPVT_FLOAT},
                                                              {"Shade", ESPT_COLOR, ESPVT_COLOR},
                                                              {"Extra", ESPT_CONSTANT, ESPVT_FLOAT}});
    boost::intrusive_ptr<CMaterial> src = CMaterial::allocate(from);
    boost::intrusive_ptr<CMaterial> dst = CMaterial::allocate(to);
    ASSERT_TRUE(src->setParameter(from->getParameterID("Gain"), 0, 0.75f));
    ASSERT_TRUE(src->setParameter(from->getParameterID("Tint"), 0, SColor(0xFF00FF00u)));
    // A marker in the third bound position, for which the source has no counterpart.
    ASSERT_TRUE(dst->setParameter(to->getParameterID("Extra"), 0, 4.f));

    // No name occurs in both renderers, so matching by name would copy nothing. By position, Gain
    // goes to Level and Tint to Shade.
    core::copyMaterialParameters(dst, src);
    float level = 0.f;
    SColor shade;
    float extra = 0.f;
    ASSERT_TRUE(dst->getParameter(to->getParameterID("Level"), 0, level));
    ASSERT_TRUE(dst->getParameter(to->getParameterID("Shade"), 0, shade));
    ASSERT_TRUE(dst->getParameter(to->getParameterID("Extra"), 0, extra));
    // Exact float comparison is right here, because the value is copied and not computed.
    EXPECT_EQ(level, 0.75f);
    EXPECT_EQ(shade.color, 0xFF00FF00u);
    // The source binds only two uniforms: the third position is left alone.
    EXPECT_EQ(extra, 4.f);
}

TEST_F(BatchParameters, MaterialParametersSkipTheDriverSuppliedUniforms)
{
    // Driver-supplied uniforms come first and have no binding: the walk covers the bindable
    // ones only.
    boost::intrusive_ptr<CMaterialRenderer> from =
        build("From", {{"Gain", ESPT_CONSTANT, ESPVT_FLOAT}, {"Tint", ESPT_COLOR, ESPVT_COLOR}});
    // Pairing by plain declaration order would send Gain to WorldViewProj and Tint to Time.
    // Counting only bindable uniforms, Level is position 0 and Shade position 1, which match Gain
    // and Tint.
    boost::intrusive_ptr<CMaterialRenderer> to =
        build("To", {{"WorldViewProj", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4},
                     {"Time", ESPT_TIME, ESPVT_FLOAT},
                     {"Level", ESPT_CONSTANT, ESPVT_FLOAT},
                     {"Shade", ESPT_COLOR, ESPVT_COLOR}});
    boost::intrusive_ptr<CMaterial> src = CMaterial::allocate(from);
    boost::intrusive_ptr<CMaterial> dst = CMaterial::allocate(to);
    ASSERT_TRUE(src->setParameter(from->getParameterID("Gain"), 0, 0.75f));
    ASSERT_TRUE(src->setParameter(from->getParameterID("Tint"), 0, SColor(0xFF00FF00u)));

    core::copyMaterialParameters(dst, src);
    float level = 0.f;
    SColor shade;
    ASSERT_TRUE(dst->getParameter(to->getParameterID("Level"), 0, level));
    ASSERT_TRUE(dst->getParameter(to->getParameterID("Shade"), 0, shade));
    EXPECT_EQ(level, 0.75f);
    EXPECT_EQ(shade.color, 0xFF00FF00u);
}

TEST(OverridePrimitiveStream, WritesTrianglesRebasedIn16Bits)
{
    struct Case
    {
        const char* What;
        std::vector<std::uint16_t> Indices; // empty: no index buffer
        E_PRIMITIVE_TYPE Type;
        // First and End form a half-open range of source primitives, not indices. DstPrimitive is
        // a slot in the destination counted in triangles, so slot 1 starts at index 3.
        std::uint32_t VertexStart, VertexEnd, First, End, DstPrimitive;
        // Added to each index in 16-bit arithmetic, and it may be negative. 0xFFFF with a delta of
        // 2 wraps to 1.
        std::int32_t Delta;
        // The destination from index 0 on, including slots in front of DstPrimitive that must stay
        // zero.
        std::vector<std::uint16_t> Expected;
    };
    // In strips, odd triangles swap corners to keep the winding: the indexed strip gives 10,11,12
    // and then 12,11,13. The plain strip writes its odd triangle as 1,3,2, a rotation of 2,1,3 and
    // so the same winding. Quads are split from their first corner: 13,12,11 and 13,11,10. Lines
    // and an empty range succeed and write nothing.
    const Case cases[] = {
        {"indexed strip", {0, 1, 2, 3}, EPT_TRIANGLE_STRIP, 0, 4, 0, 2, 0, 10, {10, 11, 12, 12, 11, 13}},
        {"indexed fan", {0, 1, 2, 3}, EPT_TRIANGLE_FAN, 0, 4, 0, 2, 0, 0, {0, 1, 2, 0, 2, 3}},
        {"indexed list copied as a block", {5, 6, 7, 8, 9, 10}, EPT_TRIANGLES, 5, 11, 1, 2, 0, 0, {8, 9, 10}},
        {"indexed list moved down", {5, 6, 7}, EPT_TRIANGLES, 5, 8, 0, 1, 0, -5, {0, 1, 2}},
        {"16-bit wrap", {0xFFFF, 0, 1}, EPT_TRIANGLES, 0, 2, 0, 1, 0, 2, {1, 2, 3}},
        {"plain list of 6 vertices", {}, EPT_TRIANGLES, 0, 6, 0, 2, 0, 4, {4, 5, 6, 7, 8, 9}},
        {"plain list from vertex 2 lands at the destination offset",
         {},
         EPT_TRIANGLES,
         2,
         8,
         0,
         2,
         0,
         8,
         {10, 11, 12, 13, 14, 15}},
        {"plain fan", {}, EPT_TRIANGLE_FAN, 0, 4, 0, 2, 0, 0, {0, 1, 2, 0, 2, 3}},
        {"plain strip", {}, EPT_TRIANGLE_STRIP, 0, 4, 0, 2, 0, 0, {0, 1, 2, 1, 3, 2}},
        {"plain strip of 2 vertices", {}, EPT_TRIANGLE_STRIP, 0, 2, 0, 0, 0, 0, {}},
        {"lines", {0, 1, 2, 3}, EPT_LINES, 0, 4, 0, 2, 0, 0, {}},
        {"indexed quad, corners around it", {3, 2, 1, 0}, EPT_QUADS, 0, 4, 0, 1, 0, 10, {13, 12, 11, 13, 11, 10}},
        {"plain quad strip from vertex 2", {}, EPT_QUAD_STRIP, 2, 8, 0, 2, 0, 0, {2, 3, 4, 3, 5, 4, 4, 5, 6, 5, 7, 6}},
        {"after one triangle already there", {0, 1, 2}, EPT_TRIANGLES, 0, 3, 0, 1, 1, 3, {0, 0, 0, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CPrimitiveStream src;
        // An empty list selects the source without an index buffer, whose corners come from the
        // vertex range. For vertices 2 to 8 and a delta of 8, the first corner is 2 + 8 = 10.
        if (!c.Indices.empty())
            src = CPrimitiveStream(indexBuffer(c.Indices), EIT_16BIT, 0, static_cast<std::uint32_t>(c.Indices.size()),
                                   c.VertexStart, c.VertexEnd, c.Type);
        else
        {
            src.setVertexStart(c.VertexStart);
            src.setVertexEnd(c.VertexEnd);
            // Without an index buffer the count is the number of vertices drawn: 8 - 2 = 6 gives
            // two triangles of a list.
            src.setIndexCount(c.VertexEnd - c.VertexStart);
            src.setPrimitiveType(c.Type);
        }
        // Twelve indices are four triangles, the most that a row writes: the two quads of the quad
        // strip. That row leaves no remainder, so the later check reads zero indices.
        boost::intrusive_ptr<FakeBuffer> out = zeroIndexBuffer(12);
        // The destination's own index count is 0 and the calls still succeed, so room is judged by
        // the size of the index buffer, not by that count.
        CPrimitiveStream dst(out, EIT_16BIT, 0, 0, 0, 0, EPT_TRIANGLES);
        EXPECT_TRUE(core::overridePrimitiveStream(src, c.First, c.End, dst, c.DstPrimitive, c.Delta));
        EXPECT_EQ(indicesOf(*out, c.Expected.size()), c.Expected);
        // Nothing is written past the triangles of the draw.
        const std::vector<std::uint16_t> rest = indicesOf(*out, 12 - c.Expected.size(), 2 * c.Expected.size());
        EXPECT_EQ(rest, std::vector<std::uint16_t>(12 - c.Expected.size(), 0));
        // The call has to close its own mapping of the destination before it returns.
        EXPECT_FALSE(out->isMapped());
    }
}

TEST(OverridePrimitiveStream, RefusesRangesOutsideItsBuffers)
{
    // Room for exactly two triangles, slots 0 and 1.
    boost::intrusive_ptr<FakeBuffer> out = zeroIndexBuffer(6);
    CPrimitiveStream dst(out, EIT_16BIT, 0, 0, 0, 0, EPT_TRIANGLES);
    // None of these indices is 0, so even a partial write by a refused call would be visible in
    // the zeroed destination.
    const CPrimitiveStream list(indexBuffer({1, 2, 3, 4, 5, 6, 7, 8, 9}), EIT_16BIT, 0, 9, 0, 10, EPT_TRIANGLES);

    // Three triangles do not fit a buffer of six indices.
    EXPECT_FALSE(core::overridePrimitiveStream(list, 0, 3, dst, 0, 0));
    // Two fit, but not from the second triangle slot on.
    EXPECT_FALSE(core::overridePrimitiveStream(list, 0, 2, dst, 1, 0));
    // The source holds only three triangles.
    EXPECT_FALSE(core::overridePrimitiveStream(list, 2, 4, dst, 0, 0));
    // Six indices hold one quad, not two.
    const CPrimitiveStream quads(indexBuffer({0, 1, 2, 3, 4, 5}), EIT_16BIT, 0, 6, 0, 6, EPT_QUADS);
    // Twelve indices would hold both quads, so the refusal below can only come from the source: 6
    // / 4 leaves one whole quad.
    CPrimitiveStream roomy(zeroIndexBuffer(12), EIT_16BIT, 0, 0, 0, 0, EPT_TRIANGLES);
    EXPECT_FALSE(core::overridePrimitiveStream(quads, 0, 2, roomy, 0, 0));
    EXPECT_TRUE(core::overridePrimitiveStream(quads, 0, 1, roomy, 0, 0));
    // Up to here this buffer has seen only refused calls. They must write nothing at all, not even
    // the triangles that would have fitted.
    EXPECT_EQ(indicesOf(*out, 6), std::vector<std::uint16_t>(6, 0));

    // 32-bit source indices are not batched.
    const std::vector<std::uint32_t> wide = {0, 1, 2};
    // Three valid indices and a range that fits, so the index type is the only reason left to
    // refuse.
    const CPrimitiveStream wideList(tarn::test::makeBufferOf(wide.data(), wide.size()), EIT_32BIT, 0, 3, 0, 3,
                                    EPT_TRIANGLES);
    EXPECT_FALSE(core::overridePrimitiveStream(wideList, 0, 1, dst, 0, 0));
    // No destination index buffer.
    CPrimitiveStream none;
    // A default-constructed stream has no index buffer to write to.
    EXPECT_FALSE(core::overridePrimitiveStream(list, 0, 1, none, 0, 0));
    EXPECT_FALSE(out->isMapped());
}

namespace
{

// Eight floats without padding, 32 bytes. The stream offsets 0, 12 and 20 in interleaved() repeat
// this layout by hand, so a change to the fields must be made there too.
struct SQuantizeVertex
{
    float Position[3];
    float Uv[2];
    float Normal[3];
};

// Supplies the driver that createQuantizedBuffer needs, a source mesh with three float attributes,
// and a reader for single components of the result.
class QuantizedBuffers : public ::testing::Test
{
protected:
    QuantizedBuffers() : Driver(new CNullDriver(nullptr)) {}
    // The driver is reference counted: the constructor's new leaves one reference with the
    // fixture, which is given back with drop() and not with delete.
    ~QuantizedBuffers() override { Driver->drop(); }

    // Position, TexCoord0 and Normal interleaved in one buffer.
    boost::intrusive_ptr<const scene::CMeshBuffer> interleaved(const std::vector<SQuantizeVertex>& vertices)
    {
        boost::intrusive_ptr<FakeBuffer> buffer = tarn::test::makeBufferOf(vertices.data(), vertices.size());
        const std::uint16_t stride = sizeof(SQuantizeVertex);
        const SVertexStream streams[] = {
            SVertexStream(buffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, stride),
            SVertexStream(buffer, 12, EVA_TEXCOORD0, EVAVT_FLOAT, 2, stride),
            SVertexStream(buffer, 20, EVA_NORMAL, EVAVT_FLOAT, 3, stride),
        };
        boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(
            static_cast<std::uint32_t>(vertices.size()), EVAM_POSITION | EVAM_TEXCOORD0 | EVAM_NORMAL, 1, 3, streams);
        const CPrimitiveStream primitives(indexBuffer({0, 1, 2}), EIT_16BIT, 0, 3, 0, 3, EPT_TRIANGLES);
        // The trailing 1 is the flag byte that getDynamicContent() returns, set to a non-default
        // value so that a test can see it carried over.
        return new scene::CMeshBuffer(set, primitives, 1);
    }

    // Finds a component at Offset + vertex * Stride + component * sizeof(T). In a 16-byte record
    // with the normal at 10, component 2 of vertex 1 lies at 10 + 16 + 4 = 30. T must match the
    // stream's value type, which is not checked. memcpy keeps the read valid at unaligned
    // addresses.
    template <class T> static T valueAt(const SVertexStream& stream, std::uint32_t vertex, unsigned component)
    {
        T v;
        std::memcpy(&v,
                    static_cast<const std::uint8_t*>(stream.Buffer->getData()) + stream.Offset +
                        vertex * stream.Stride + component * sizeof(T),
                    sizeof(T));
        return v;
    }

    CNullDriver* Driver;
};

} // namespace

TEST_F(QuantizedBuffers, PositionsNormalsAndTexCoordsShrinkToOneSixteenByteRecord)
{
    // The data covers the special cases: x spans -1 to 3, z is the same in all vertices, and the
    // second normal leaves the range -1 to 1.
    const std::vector<SQuantizeVertex> vertices = {
        {{-1.f, 0.f, 2.f}, {0.f, 0.25f}, {0.f, 1.f, 0.f}},
        {{3.f, 10.f, 2.f}, {1.f, 0.75f}, {1.5f, -2.f, 0.5f}},
        {{1.f, 5.f, 2.f}, {0.5f, 0.5f}, {0.f, 0.f, -1.f}},
    };
    boost::intrusive_ptr<const scene::CMeshBuffer> source = interleaved(vertices);
    // With both switches on, positions and normals become 16-bit. With both off, as in the next
    // test, positions stay float and normals become bytes. TexCoord0 is stored as shorts either
    // way.
    boost::intrusive_ptr<scene::CMeshBuffer> result = core::createQuantizedBuffer(source, true, true, Driver);
    ASSERT_TRUE(result);
    const CVertexStreams& set = *result->getVertexStreams();
    EXPECT_EQ(set.getVertexCount(), 3u);
    const SVertexStream* position = set.getStream(EVA_POSITION);
    const SVertexStream* uv = set.getStream(EVA_TEXCOORD0);
    const SVertexStream* normal = set.getStream(EVA_NORMAL);
    // getStream() returns end() for an attribute that is not there, so this has to hold before the
    // pointers are dereferenced.
    ASSERT_TRUE(position != set.end() && uv != set.end() && normal != set.end());
    // Streams stay in attribute order: position, TexCoord0, then the normal.
    EXPECT_EQ(position->Offset, 0u);
    EXPECT_EQ(uv->Offset, 6u);
    EXPECT_EQ(normal->Offset, 10u);
    for (const SVertexStream* s : {position, uv, normal})
    {
        EXPECT_EQ(s->Stride, 16u);
        EXPECT_EQ(s->ValueType, EVAVT_SHORT);
        EXPECT_EQ(s->Buffer, position->Buffer);
    }
    // Three vertices of 16 bytes, against 32 bytes each in the source.
    EXPECT_EQ(position->Buffer->getSize(), 48u);
    EXPECT_TRUE(set.getFlags() & CVertexStreams::EF_QUANTIZED_POSITION);
    EXPECT_TRUE(set.getFlags() & 0x8);
    EXPECT_TRUE(set.getFlags() & CVertexStreams::EF_HOMOGENEOUS);

    // x from −1 to 3: scale 4/65535, offset 1; the ends land on ±32767.
    const SScaleOffset& p = set.getScaleOffsets()[0];
    // The scale is the extent over 65535, and the offset is the middle of the range: (-1 + 3) / 2
    // = 1. For x = 3, (3 - 1) * 65535 / 4 = 32767.5, stored as 32767. A stored value is decoded as
    // value * scale + offset.
    EXPECT_FLOAT_EQ(p.Scale.X, 4.f / 65535.f);
    EXPECT_FLOAT_EQ(p.Offset.X, 1.f);
    EXPECT_EQ(valueAt<std::int16_t>(*position, 0, 0), -32767);
    EXPECT_EQ(valueAt<std::int16_t>(*position, 1, 0), 32767);
    // x = 1 is the middle of the range, so it is stored as 0 and decodes exactly.
    EXPECT_EQ(valueAt<std::int16_t>(*position, 2, 0), 0);
    // z has no extent: stored as 0 with a zero scale.
    EXPECT_EQ(p.Scale.Z, 0.f);
    EXPECT_FLOAT_EQ(p.Offset.Z, 2.f);
    EXPECT_EQ(valueAt<std::int16_t>(*position, 1, 2), 0);

    // Entry 0 of the table belongs to the position and entry 1 to TexCoord0. Here u runs from 0 to
    // 1, so the middle is 0.5.
    const SScaleOffset& t = set.getScaleOffsets()[1];
    EXPECT_FLOAT_EQ(t.Scale.X, 1.f / 65535.f);
    EXPECT_FLOAT_EQ(t.Offset.X, 0.5f);
    EXPECT_EQ(valueAt<std::int16_t>(*uv, 1, 0), 32767);

    // Normals: × 32767, clamped to the range.
    EXPECT_EQ(valueAt<std::int16_t>(*normal, 0, 1), 32767);
    EXPECT_EQ(valueAt<std::int16_t>(*normal, 1, 0), 32767);
    // The range is symmetric: -2 is clamped to -1 and gives -32767, not the lowest short, -32768.
    EXPECT_EQ(valueAt<std::int16_t>(*normal, 1, 1), -32767);
    // 0.5 * 32767 = 16383.5, and the fraction is cut off.
    EXPECT_EQ(valueAt<std::int16_t>(*normal, 1, 2), 16383);
    EXPECT_EQ(valueAt<std::int16_t>(*normal, 2, 2), -32767);

    // The primitives and the flag byte are the source's.
    EXPECT_EQ(result->getPrimitiveStream().getIndexBuffer(), source->getPrimitiveStream().getIndexBuffer());
    EXPECT_EQ(result->getPrimitiveStream().getIndexCount(), 3u);
    EXPECT_EQ(result->getDynamicContent(), 1);
}

TEST_F(QuantizedBuffers, ByteNormalsClampAndPositionsMayStayFloat)
{
    const std::vector<SQuantizeVertex> vertices = {
        {{1.f, 2.f, 3.f}, {0.f, 0.f}, {2.f, -3.f, 0.5f}},
        {{4.f, 5.f, 6.f}, {1.f, 1.f}, {-1.f, 1.f, 0.f}},
    };
    boost::intrusive_ptr<scene::CMeshBuffer> result =
        core::createQuantizedBuffer(interleaved(vertices), false, false, Driver);
    ASSERT_TRUE(result);
    const CVertexStreams& set = *result->getVertexStreams();
    const SVertexStream* position = set.getStream(EVA_POSITION);
    const SVertexStream* normal = set.getStream(EVA_NORMAL);
    EXPECT_EQ(position->ValueType, EVAVT_FLOAT);
    EXPECT_EQ(normal->ValueType, EVAVT_BYTE);
    EXPECT_FALSE(set.getFlags() & CVertexStreams::EF_QUANTIZED_POSITION);
    // float3 at 0, short2 at 12, byte3 at 16: 19 bytes rounded up to the float alignment.
    EXPECT_EQ(position->Stride, 20u);
    EXPECT_EQ(normal->Offset, 16u);
    EXPECT_EQ(valueAt<float>(*position, 1, 2), 6.f);
    // Bytes follow the same rule as shorts with 127 as the factor: 2 is clamped to 127, -3 to
    // -127, and 0.5 gives 63.5, cut to 63.
    EXPECT_EQ(valueAt<std::int8_t>(*normal, 0, 0), 127);
    EXPECT_EQ(valueAt<std::int8_t>(*normal, 0, 1), -127);
    EXPECT_EQ(valueAt<std::int8_t>(*normal, 0, 2), 63);
    EXPECT_EQ(valueAt<std::int8_t>(*normal, 1, 0), -127);
}

TEST_F(QuantizedBuffers, EachSourceBufferGetsItsOwnBufferAndOtherTypesAreCopied)
{
    // Two vertices throughout: six floats of position, eight colour bytes and four floats of
    // texture coordinates, each array in a buffer of its own.
    const float positions[] = {0.f, 0.f, 0.f, 2.f, 2.f, 2.f};
    const std::uint8_t colours[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float uvs[] = {0.f, 0.f, 0.5f, 1.f};
    boost::intrusive_ptr<FakeBuffer> p = tarn::test::makeBufferOf(positions, 6);
    boost::intrusive_ptr<FakeBuffer> c = tarn::test::makeBufferOf(colours, 8);
    boost::intrusive_ptr<FakeBuffer> t = tarn::test::makeBufferOf(uvs, 4);
    // TexCoord1 without TexCoord0: the table has no entry for it, so it stays float.
    const SVertexStream streams[] = {
        SVertexStream(p, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12),
        SVertexStream(t, 0, EVA_TEXCOORD1, EVAVT_FLOAT, 2, 8),
        SVertexStream(c, 0, EVA_COLOR0, EVAVT_UBYTE, 4, 4),
    };
    boost::intrusive_ptr<CVertexStreams> set =
        CVertexStreams::allocate(2, EVAM_POSITION | EVAM_TEXCOORD1 | EVAM_COLOR0, 1, 3, streams);
    // A default primitive stream is enough, because only the vertex data matters in this test.
    boost::intrusive_ptr<const scene::CMeshBuffer> source = new scene::CMeshBuffer(set, CPrimitiveStream());

    boost::intrusive_ptr<scene::CMeshBuffer> result = core::createQuantizedBuffer(source, true, true, Driver);
    ASSERT_TRUE(result);
    const CVertexStreams& out = *result->getVertexStreams();
    const SVertexStream* position = out.getStream(EVA_POSITION);
    const SVertexStream* uv = out.getStream(EVA_TEXCOORD1);
    const SVertexStream* colour = out.getStream(EVA_COLOR0);
    // Streams are regrouped by source buffer, so attributes that were apart stay apart and are not
    // merged into one record.
    EXPECT_NE(position->Buffer, colour->Buffer);
    EXPECT_NE(position->Buffer, uv->Buffer);
    // Three shorts alone need no padding, so the stride is 6.
    EXPECT_EQ(position->Stride, 6u);
    EXPECT_EQ(uv->ValueType, EVAVT_FLOAT);
    // This is the bit next to the 0x8 that the first test finds set for its quantised TexCoord0.
    // It stays clear because this stream was not converted.
    EXPECT_FALSE(out.getFlags() & (0x8u << 1));
    EXPECT_EQ(valueAt<float>(*uv, 1, 1), 1.f);
    EXPECT_EQ(colour->Stride, 4u);
    // Component 3 of vertex 1 is byte 4 + 3 = 7, the last of the colours, so the copy reached the
    // end of the buffer.
    EXPECT_EQ(valueAt<std::uint8_t>(*colour, 1, 3), 8);
    // Set in the first test, where the streams share one buffer, and clear here, where they do
    // not.
    EXPECT_FALSE(out.getFlags() & CVertexStreams::EF_HOMOGENEOUS);
}

TEST_F(QuantizedBuffers, ASourceShorterThanItsVertexCountGivesNothing)
{
    const float positions[] = {0.f, 0.f, 0.f, 1.f, 1.f, 1.f};
    boost::intrusive_ptr<FakeBuffer> p = tarn::test::makeBufferOf(positions, 6);
    const SVertexStream streams[] = {SVertexStream(p, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12)};
    // Three vertices claimed, two stored.
    boost::intrusive_ptr<CVertexStreams> set = CVertexStreams::allocate(3, EVAM_POSITION, 0, 1, streams);
    boost::intrusive_ptr<const scene::CMeshBuffer> source = new scene::CMeshBuffer(set, CPrimitiveStream());
    // The result is a null pointer and not a shortened mesh, so callers must test it before use. A
    // null source gives the same answer.
    EXPECT_FALSE(core::createQuantizedBuffer(source, true, true, Driver));
    EXPECT_FALSE(core::createQuantizedBuffer(nullptr, true, true, Driver));
}

TEST(ScopedBufferMaps, CloseOneLevelAndLeaveNestedMapsOpen)
{
    boost::intrusive_ptr<FakeBuffer> buffer = tarn::test::makeBuffer(std::vector<std::uint8_t>(16, 0), EBU_CPU_ONLY);
    // A plain mapping held by the test, so that the scoped ones below are nested inside it.
    void* outer = buffer->map(EBMA_WRITE_CPU);
    {
        SMapBufferBase write(buffer);
        // A nested mapping returns the address that is already mapped, for writing as well as for
        // reading.
        EXPECT_EQ(write.get(), outer);
        SMapBufferRead read(buffer);
        EXPECT_EQ(read.get(), outer);
        // The low five bits of the map state count the open mappings: the outer one and the two
        // scoped ones.
        EXPECT_EQ(buffer->getMapState() & 0x1F, 3);
    }
    // Each scoped object closed exactly one level when the block ended, so the caller's own
    // mapping is still open.
    EXPECT_EQ(buffer->getMapState() & 0x1F, 1);
    buffer->unmap();
    EXPECT_FALSE(buffer->isMapped());

    // A buffer that cannot be mapped is not unmapped either.
    boost::intrusive_ptr<FakeBuffer> empty = new FakeBuffer(EBT_VERTEX, EBU_CPU_ONLY, 0, nullptr, true);
    {
        SMapBufferBase write(empty);
        EXPECT_EQ(write.get(), nullptr);
    }
    // The helper has to remember that mapping gave null and skip the unmap, or the calls would not
    // balance.
    EXPECT_EQ(empty->UnmapCalls, 0);
    // A null buffer is accepted as well. Both the constructor and the destructor at the end of the
    // test have to cope with it.
    SMapBufferBase none(nullptr);
    EXPECT_EQ(none.get(), nullptr);
}
