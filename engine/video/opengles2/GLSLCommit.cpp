// The GLSL side of drawing: materials become programs, render state and uniforms, vertex
// streams become attribute arrays, the automatic uniforms (matrices, camera, viewport, time,
// lights) are computed, and the primitives are drawn, with quads and the line and point
// polygon modes emulated where OpenGL ES 2 has none.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexAttributeMap.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/quadTriangles.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"

namespace korin {
namespace video {

// MatrixSlotOfType is a plain list in the order of the parameter types, so inserting or moving an
// enumerator between 34 and 55 would send the wrong matrix to a uniform without any other sign.
// These checks pin both ends of that range and stop the build instead.
static_assert(ESPT_TEXTURE_BIAS == 32 && ESPT_POINT_SIZE == 33 && ESPT_MODEL_MATRIX == 34 &&
                  ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE == 55 && ESPT_TIME == 61,
              "the automatic parameter types and their matrix slots");

namespace {

// The technique and pass whose render state was applied last, shared by every driver.
std::uint8_t LastTechnique = 0xFF;
// Starts at 0xFF like LastTechnique, so the first commit of pass 0 compares unequal in
// commitPassRenderState and its render state is applied.
std::uint8_t LastPass = 0xFF;

// The bits of the derived shader matrices that depend on each transform.
constexpr std::uint32_t ViewDependents = 0xEF7B;
// Bit k stands for shader matrix slot k + 3, as slots 0 to 2 are the view, world and projection
// themselves. 0xDCE7 has bits 0 to 2, 5 to 7, 10 to 12, 14 and 15 set, which are slots 3, 4, 5, 8,
// 9, 10, 13, 14, 15, 17 and 18: those whose formula in updateShaderMatrix reads the world matrix,
// directly or through another slot. A new slot, or a changed formula, must be entered in the mask
// of each transform it reads.
constexpr std::uint32_t WorldDependents = 0xDCE7;
// Bits 1, 4, 6, 9, 11 and 15 to 18, so slots 4, 7, 9, 12, 14 and 18 to 21. A slot left out here
// would keep a value computed from the former projection.
constexpr std::uint32_t ProjectionDependents = 0x78A52;

// Parameter types of the automatic uniforms and the shader-side slot of each matrix type.
constexpr unsigned FirstMatrixType = ESPT_MODEL_MATRIX;
// The range from FirstMatrixType to this one holds 22 types, 34 to 55, one for each entry of the
// slot table below.
constexpr unsigned LastMatrixType = ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE;
// Indexed by parameter type minus FirstMatrixType. The first two entries are swapped because the
// model matrix type comes first while the world matrix sits in slot 1 and the view in slot 0; from
// the third entry on, the index equals the slot. Type 55, for example, is index 21 and slot 21.
const std::uint8_t MatrixSlotOfType[LastMatrixType - FirstMatrixType + 1] = {
    1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Vertex steps of the outlined primitive types (0 for the others).
unsigned outlineStep(E_PRIMITIVE_TYPE type)
{
    // The step is the distance between the first vertices of two neighbouring outlines, and
    // outlineSize gives the vertices in each. Separate triangles advance by 3, while a triangle
    // strip advances by 1 because neighbours share two vertices. Callers must test for 0 before
    // they loop with it, as a step of 0 would never reach the end.
    switch (type)
    {
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return 1;
    case EPT_TRIANGLES:
        return 3;
    case EPT_QUAD_STRIP:
        return 2;
    case EPT_QUADS:
        return 4;
    default:
        return 0;
    }
}

// A GL data pointer: an offset into the bound buffer (base null) or an address in client memory.
// Computed as an integer, as GL reads a buffer offset as a pointer.
const void* glPointer(const void* base, std::uint64_t offset)
{
    // Integer arithmetic avoids adding to a null pointer, which C++ leaves undefined. With a null
    // base and offset 12 the result is the pointer value 12, which GL takes as byte 12 of the
    // bound buffer; with a client address it is the address 12 bytes further on. Whether GL reads
    // it as one or the other depends on the buffer bound at the time, so binding and base must
    // agree.
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(offset));
}

// The triangles of quad q drawn from vertices without indices: a "Quads" quad is cut between
// its second and fourth corners, (b, b+1, b+3) and (b+3, b+1, b+2); a "Quad Strip" quad as a
// triangle strip cuts it.
void softQuadTriangles(E_PRIMITIVE_TYPE type, std::uint32_t q, std::uint32_t out[6])
{
    // Any type other than EPT_QUADS is left to getQuadTriangles. The results are relative to the
    // first vertex of the draw, which drawUnindexedSoftQuads adds afterwards.
    if (type != EPT_QUADS)
    {
        getQuadTriangles(type, q, out);
        return;
    }
    // Quads share no vertices, so quad q starts at 4q. Quad 1 gives b = 4 and the corners 4, 5, 7
    // and 7, 5, 6; both triangles keep the same winding, which face culling relies on.
    const std::uint32_t b = 4 * q;
    const std::uint32_t corners[6] = {b, b + 1, b + 3, b + 3, b + 1, b + 2};
    for (int k = 0; k < 6; ++k)
        out[k] = corners[k];
}

// Must be read together with outlineStep: the size is meaningful only for types whose step is not
// 0, since points and lines also get 3 here.
unsigned outlineSize(E_PRIMITIVE_TYPE type) { return type == EPT_QUAD_STRIP || type == EPT_QUADS ? 4u : 3u; }

// Line primitives have no interior, so the point and line polygon mode paths use this to draw them
// in their own GL type when the mode is not point.
bool isLineType(E_PRIMITIVE_TYPE type)
{
    return type == EPT_LINE_STRIP || type == EPT_LINE_LOOP || type == EPT_LINES;
}

E_TEXTURE_TYPE textureTypeOfSampler(unsigned valueType)
{
    // The type chosen here decides both the target the texture is set on and the kind of
    // placeholder used for an absent texture. Everything without a case of its own,
    // ESPVT_SAMPLER2D included, counts as 2D.
    switch (valueType)
    {
    case ESPVT_SAMPLER3D:
        return ETT_3D;
    case ESPVT_SAMPLERCUBE:
        return ETT_CUBE_MAP;
    case ESPVT_SAMPLERRECT:
        return ETT_RECTANGLE;
    default:
        return ETT_2D;
    }
}

// The first texture unit of a sampler uniform: every sampler of the program before it takes
// as many units as it has elements, so that two samplers of one program never share a unit.
std::uint32_t firstTextureUnit(const CGLSLShader* program, const SShaderParameterDef& parameter)
{
    // The loop stops by comparing addresses, so the parameter has to be a reference into the
    // program's own ESS_VERTEX table, not a copy; any other reference yields the sum over the
    // whole table. Samplers with 1, 4 and 1 elements get first units 0, 1 and 5. The program's
    // array size is counted, not the number of textures a material supplies, so the units stay the
    // same for every material.
    std::uint32_t unit = 0;
    const SShaderParameterDef* defs = program->getParameterDefs(ESS_VERTEX);
    const std::uint16_t count = program->getParameterCount(ESS_VERTEX);
    for (std::uint16_t i = 0; i < count && &defs[i] != &parameter; ++i)
        if (detail::isSamplerValueType(defs[i].valueType) && defs[i].type != ESPT_TEXTURE_BIAS)
            unit += defs[i].arraySize;
    return unit;
}

// Values of a parameter block copied to aligned storage for GL: blocks keep their values
// bytewise, without alignment.
class CAlignedValues
{
public:
    // Copies the bytes at once, so the block may change afterwards without affecting the values.
    // Up to 64 bytes, such as four FLOAT4 values, fit in Local; a fifth makes 80 bytes and takes a
    // process buffer. If that allocation fails, Data stays null and nothing is copied, so valid()
    // has to be asked before the pointers are handed to GL.
    CAlignedValues(const unsigned char* place, std::size_t bytes)
    {
        if (bytes <= sizeof(Local))
            Data = Local;
        else
        {
            Heap = core::allocProcessBuffer(static_cast<int>(bytes));
            Data = static_cast<std::uint32_t*>(Heap);
        }
        if (Data)
            std::memcpy(Data, place, bytes);
    }
    ~CAlignedValues() { core::releaseProcessBuffer(Heap); }
    // A copy would release Heap a second time, and its Data could point into the Local array of
    // the source object.
    CAlignedValues(const CAlignedValues&) = delete;
    CAlignedValues& operator=(const CAlignedValues&) = delete;

    const GLfloat* floats() const { return reinterpret_cast<const GLfloat*>(Data); }
    const GLint* ints() const { return reinterpret_cast<const GLint*>(Data); }
    bool valid() const { return Data != nullptr; }

private:
    // Declared as 32-bit words to give the alignment that floats() and ints() need.
    std::uint32_t Local[16];
    // Set only when the values outgrow Local; this object owns it until the destructor.
    void* Heap = nullptr;
    std::uint32_t* Data = nullptr;
};

// The block and the definition behind a binding's parameter id, for the two owners.
struct SBoundValue
{
    // Its offset is relative to Block, so the two must come from the same owner. It is null when
    // there is no owner, and uploadBindings skips a binding without it.
    const SShaderParameterDef* Def = nullptr;
    // Borrowed from the owner and not aligned for direct reads, which is why values are copied out
    // of it before use.
    const unsigned char* Block = nullptr;
};

// The two overloads give the material and the global manager the same shape, which lets
// uploadBindings be written once as a template over the owner type.
SBoundValue boundValue(const CMaterial* material, std::uint16_t id)
{
    SBoundValue value;
    if (!material)
        return value;
    value.Def = material->getParameterDef(id);
    value.Block = material->getParameterBlock();
    return value;
}

SBoundValue boundValue(const CGlobalMaterialParameterManager* manager, std::uint16_t id)
{
    SBoundValue value;
    if (!manager)
        return value;
    value.Def = manager->getParameterDef(id);
    value.Block = manager->getParameterBlock();
    return value;
}

// The pass of the current technique of a material, or null.
SRenderPass* passOf(const CMaterial* material, std::uint8_t technique, std::uint8_t pass)
{
    // The pointer chain is checked from the material down to the pass count, so callers can pass
    // any technique and pass number and need only test the result.
    if (!material || !material->getMaterialRenderer())
        return nullptr;
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    if (technique >= renderer.getTechniqueCount())
        return nullptr;
    const STechnique& t = renderer.getTechnique(technique);
    return pass < t.passCount ? &t.passes[pass] : nullptr;
}

// Returns null for a null pass, for a pass without a shader and for a shader that is no
// CGLSLShader. A non-null program therefore proves that the pass exists too, and callers test only
// the program before they dereference the pass.
const CGLSLShader* programOf(const SRenderPass* pass)
{
    return pass ? dynamic_cast<const CGLSLShader*>(pass->shader.get()) : nullptr;
}

// How many bindings of each group a pass has.
struct SBindingGroups
{
    // The bindings lie in one array in the order direct, indirect, global. The global group has no
    // count of its own: it is whatever remains up to Total.
    std::uint32_t Direct = 0;
    std::uint32_t Indirect = 0;
    std::uint32_t Total = 0;
};

SBindingGroups bindingGroups(const SRenderPass& pass)
{
    // Each count is clamped to what is left, so the ranges built from it never leave the array.
    // With counts 3 and 2 and a total of 6, entries 0 to 2 are direct, 3 and 4 indirect and 5
    // global. With a total of 4, indirect shrinks to 1 and no global binding remains. A pass
    // without bindings gives three zeros.
    SBindingGroups groups;
    if (!pass.bindings)
        return groups;
    groups.Total = getBindableParameterCount(pass.shader.get());
    groups.Direct = std::min<std::uint32_t>(pass.materialBindingCount, groups.Total);
    groups.Indirect = std::min<std::uint32_t>(pass.drawBindingCount, groups.Total - groups.Direct);
    return groups;
}

} // namespace

// ---- Tables -------------------------------------------------------------------------------

template <class H>
const float CProgrammableGLDriver<H>::DefaultAttributeValue[24][4] = {
    {0, 0, 0, 1}, // Position
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 1, 1}, // Normal
    {1, 1, 1, 1}, // Color0
    {1, 1, 1, 1}, // Color1
    {1, 0, 0, 1}, // Tangent
    {0, 1, 0, 1}, // Binormal
    {0, 0, 0, 1}, // SkinWeights
    {0, 0, 0, 1}, // SkinIndices
};

// The entries of 0 mark component types that have no GL type here; setupArrays tests for 0 and
// feeds the attribute a constant value instead of an array.
template <class H>
const std::uint32_t CProgrammableGLDriver<H>::VertexAttributeTypeMap[7] = {
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, 0, 0, GL_FLOAT};

// Indexed directly by the index type, so drawImpl rejects anything above EIT_32BIT before the
// table is read.
template <class H>
const std::uint32_t CProgrammableGLDriver<H>::IndexTypeMap[3] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};

// Quads have no GL type: they are drawn quad by quad or through built indices, cut into
// triangles as quadTriangles.h says.
template <class H>
const std::uint32_t CProgrammableGLDriver<H>::PrimitiveTypeMap[9] = {
    GL_POINTS,         GL_LINE_STRIP, GL_LINE_LOOP, GL_LINES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
    GL_TRIANGLES,      GL_TRIANGLE_STRIP, 0};

// The template members are defined in this source file, so each needs an explicit instantiation
// for the driver class before other translation units can link to it. A new member defined here
// needs such a line as well.
template const float COpenGLES2ProgrammableDriver::DefaultAttributeValue[24][4];
template const std::uint32_t COpenGLES2ProgrammableDriver::VertexAttributeTypeMap[7];
template const std::uint32_t COpenGLES2ProgrammableDriver::IndexTypeMap[3];
template const std::uint32_t COpenGLES2ProgrammableDriver::PrimitiveTypeMap[9];

// ---- Transforms ---------------------------------------------------------------------------

template <class H>
void CProgrammableGLDriver<H>::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix)
{
    // Each matrix is stored twice: Matrices keeps it as the caller gave it, and ShaderMatrices
    // holds the copy that uniforms are computed from. The derived matrices are only marked dirty
    // here and are computed when a program asks for them.
    switch (state)
    {
    case ETS_VIEW:
        // Pending geometry has to be drawn before the view changes, or it would be drawn with the
        // new one. The projection case flushes first for the same reason.
        this->flush();
        this->Matrices[ETS_VIEW] = matrix;
        ShaderMatrices[0] = matrix;
        ShaderMatricesDirty |= ViewDependents;
        break;
    case ETS_WORLD:
        // World changes keep the pending batch: batched vertices are already in world space.
        this->Matrices[ETS_WORLD] = matrix;
        ShaderMatrices[1] = matrix;
        ShaderMatricesDirty |= WorldDependents;
        break;
    case ETS_PROJECTION:
        this->flush();
        this->Matrices[ETS_PROJECTION] = matrix;
        ShaderMatrices[2] = matrix;
        // Only the shader copy is adjusted. Matrices[ETS_PROJECTION] stays as given, and the near
        // and far distances in commitCurrentMaterialAutomaticParameters are derived from that
        // unadjusted matrix.
        this->fixUpProjectionMatrix(ShaderMatrices[2]);
        ShaderMatricesDirty |= ProjectionDependents;
        break;
    default:
        break;
    }
}
template void COpenGLES2ProgrammableDriver::setTransform(E_TRANSFORMATION_STATE, const core::CMatrix4<float>&);

template <class H>
const core::CMatrix4<float>& CProgrammableGLDriver<H>::getTransformForShader(std::uint32_t slot) const
{
    // Returns the slot as it stands and, being const, computes nothing: a derived slot that is
    // marked dirty still holds its former value until updateShaderMatrix is called for it. A slot
    // out of range gives slot 0, the view.
    return ShaderMatrices[slot < ShaderMatrixCount ? slot : 0];
}
template const core::CMatrix4<float>& COpenGLES2ProgrammableDriver::getTransformForShader(std::uint32_t) const;

// Computes a derived matrix on demand and caches it in its slot. Formulas that build on another
// derived slot fetch it through this same method, so a dirty input is brought up to date first:
// slot 14 asks for 9, which asks for 4, which asks for 3. That chain ends because no formula
// refers back to its own slot. The returned reference points into the cache and changes with the
// next recomputation.
template <class H> const core::CMatrix4<float>& CProgrammableGLDriver<H>::updateShaderMatrix(std::uint32_t slot)
{
    // Slots 0 to 2 are inputs and have no dirty bit; without this test the shift below would get a
    // negative count for them.
    if (slot < 3 || slot >= ShaderMatrixCount)
        return ShaderMatrices[slot < ShaderMatrixCount ? slot : 0];
    const std::uint32_t bit = 1u << (slot - 3);
    if (!(ShaderMatricesDirty & bit))
        return ShaderMatrices[slot];

    const core::CMatrix4<float>& view = ShaderMatrices[0];
    const core::CMatrix4<float>& world = ShaderMatrices[1];
    const core::CMatrix4<float>& projection = ShaderMatrices[2];
    core::CMatrix4<float>& out = ShaderMatrices[slot];
    // A matrix without an inverse gives identity, so the uniforms never receive a half-written
    // result. Slots that transpose an inverse then hold identity as well.
    const auto inverseOf = [&out](const core::CMatrix4<float>& m) {
        if (!m.getInverse(out))
            out.makeIdentity();
    };
    switch (slot)
    {
    case 3:
        out = view * world;
        break;
    case 4:
        // The product applies the world matrix first, then the view, then the projection, as
        // vectors stand on the right. Slot 3 is reused here rather than multiplied out again.
        out = projection * updateShaderMatrix(3);
        break;
    case 5:
        inverseOf(world);
        break;
    case 6:
        inverseOf(view);
        break;
    case 7:
        inverseOf(projection * view);
        break;
    case 8:
        inverseOf(updateShaderMatrix(3));
        break;
    case 9:
        inverseOf(updateShaderMatrix(4));
        break;
    case 10:
        updateShaderMatrix(5).getTransposed(out);
        break;
    case 11:
        updateShaderMatrix(6).getTransposed(out);
        break;
    case 12:
        updateShaderMatrix(7).getTransposed(out);
        break;
    case 13:
        updateShaderMatrix(8).getTransposed(out);
        break;
    case 14:
        updateShaderMatrix(9).getTransposed(out);
        break;
    case 15:
        world.getTransposed(out);
        break;
    case 16:
        view.getTransposed(out);
        break;
    case 17:
        updateShaderMatrix(3).getTransposed(out);
        break;
    case 18:
        updateShaderMatrix(4).getTransposed(out);
        break;
    case 19:
        inverseOf(projection);
        break;
    case 20:
        projection.getTransposed(out);
        break;
    case 21:
        updateShaderMatrix(19).getTransposed(out);
        break;
    default:
        break;
    }
    // Cleared only after the inputs were brought up to date and the result written. setTransform
    // marks a slot together with all that is derived from it, so clearing one bit says nothing
    // about the others.
    ShaderMatricesDirty &= ~bit;
    return out;
}
template const core::CMatrix4<float>& COpenGLES2ProgrammableDriver::updateShaderMatrix(std::uint32_t);

// ---- Shaders and materials ----------------------------------------------------------------

template <class H> void CProgrammableGLDriver<H>::commitShader(const IShader* shader)
{
    // A null shader, or one that is no CGLSLShader, gives name 0, and glUseProgram(0) leaves no
    // program in use. CurrentProgram mirrors what GL was told, and commitPassRenderState and
    // SDrawSetup compare with it to avoid repeated switches, so a glUseProgram call elsewhere must
    // keep it up to date.
    const CGLSLShader* program = dynamic_cast<const CGLSLShader*>(shader);
    const std::uint32_t name = program ? program->getGLProgram() : 0;
    glUseProgram(name);
    CurrentProgram = name;
    this->CurrentShader = const_cast<IShader*>(shader);
}
template void COpenGLES2ProgrammableDriver::commitShader(const IShader*);

template <class H> void CProgrammableGLDriver<H>::onMaterialDestroyed(CMaterial* material)
{
    IVideoDriver::onMaterialDestroyed(material);
}
template void COpenGLES2ProgrammableDriver::onMaterialDestroyed(CMaterial*);

template <class H> void CProgrammableGLDriver<H>::onShaderDestroyed(IShader* shader)
{
    if (shader != this->CurrentShader)
        return;
    IVideoDriver::onShaderDestroyed(shader);
    // The program's name is free again and may come back for another program: the next
    // commit must send glUseProgram whatever name it has.
    CurrentProgram = 0;
}
template void COpenGLES2ProgrammableDriver::onShaderDestroyed(IShader*);

template <class H> void CProgrammableGLDriver<H>::commitPassRenderState(std::uint8_t technique, std::uint8_t pass)
{
    // Applies the pass's render state if it may differ from what GL has, then makes its program
    // current. The parameters are a separate step that has to follow, because glUniform calls act
    // on the program in use.
    SRenderPass* p = passOf(this->CurrentMaterial, technique, pass);
    if (!p)
        return;
    const CMaterialRenderer* renderer = this->CurrentMaterial->getMaterialRenderer().get();
    const CMaterial* previous = this->CommittedMaterial;
    // The state may be skipped only if the committed material shares this renderer, the pass was
    // not edited since, and it was also the last one applied. Techniques with several passes never
    // qualify: their passes replace each other's state within a single draw.
    const bool unchanged = previous && previous->getMaterialRenderer().get() == renderer &&
                           renderer->getTechnique(technique).passCount <= 1 && !p->stateDirty && pass == LastPass &&
                           technique == LastTechnique;
    if (!unchanged)
    {
        // Clearing stateDirty straight after applying records that this version of the pass's
        // state has reached GL; a later edit has to set it again to be seen.
        this->apply(p->renderState);
        p->stateDirty = 0;
    }
    LastTechnique = technique;
    LastPass = pass;
    const CGLSLShader* program = programOf(p);
    if (program && program->getGLProgram() != CurrentProgram)
        commitShader(program);
}
template void COpenGLES2ProgrammableDriver::commitPassRenderState(std::uint8_t, std::uint8_t);

template <class D, class F> void CCommonGLDriver<D, F>::commitCurrentMaterial()
{
    if (!CurrentMaterial)
        return;
    // The order matters: the first call puts the pass's program in use and the second uploads
    // uniforms into it. Only pass 0 is prepared here. Later passes are committed by SDrawSetup
    // during the draw, which counts on pass 0 having been done by this method.
    derived()->commitPassRenderState(CurrentTechnique, 0);
    derived()->commitCurrentMaterialDirectParameters(0);
}
template void COpenGLES2CommonDriver::commitCurrentMaterial();

template <class D, class F> void CCommonGLDriver<D, F>::commitMaterialRenderer(CMaterialRenderer* renderer)
{
    // Applies the render state of the first pass alone, with no program and no parameters. The
    // current technique number is checked against this renderer, which need not be the current
    // material's.
    if (!renderer || CurrentTechnique >= renderer->getTechniqueCount())
        return;
    const STechnique& technique = renderer->getTechnique(CurrentTechnique);
    if (technique.passCount == 0)
        return;
    SRenderPass& pass = technique.passes[0];
    apply(pass.renderState);
    pass.stateDirty = 0;
}
template void COpenGLES2CommonDriver::commitMaterialRenderer(CMaterialRenderer*);

template <class H> void CProgrammableGLDriver<H>::commitCurrentMaterialDirectParameters(std::uint8_t pass)
{
    const SRenderPass* p = passOf(this->CurrentMaterial, this->CurrentTechnique, pass);
    const CGLSLShader* program = programOf(p);
    if (!program)
        return;
    // The pass can be dereferenced because programOf returned a program for it. If the pass has no
    // bindings, the range is null to null and uploadBindings returns at once.
    const SBindingGroups groups = bindingGroups(*p);
    commitCurrentMaterialParametersAux(program, this->CurrentMaterial, p->bindings, p->bindings + groups.Direct);
}
template void COpenGLES2ProgrammableDriver::commitCurrentMaterialDirectParameters(std::uint8_t);

template <class H>
void CProgrammableGLDriver<H>::commitCurrentMaterialIndirectParameters(std::uint8_t pass, const CVertexStreams* streams,
                                                                       const std::uint8_t* attributeMap)
{
    const SRenderPass* p = passOf(this->CurrentMaterial, this->CurrentTechnique, pass);
    const CGLSLShader* program = programOf(p);
    if (!program)
        return;
    // Uploads what SDrawSetup needs for each pass drawn: the material's indirect bindings, then
    // the global ones, then the automatic uniforms. The three pointers split the array so that
    // each group ends where the next begins.
    const SBindingGroups groups = bindingGroups(*p);
    const SShaderParameterBinding* indirect = p->bindings + groups.Direct;
    const SShaderParameterBinding* global = indirect + groups.Indirect;
    commitCurrentMaterialParametersAux(program, this->CurrentMaterial, indirect, global);
    commitCurrentMaterialParametersAux(program, this->GlobalParameterManager, global, p->bindings + groups.Total);
    commitCurrentMaterialAutomaticParameters(program, streams, attributeMap);
}
template void COpenGLES2ProgrammableDriver::commitCurrentMaterialIndirectParameters(std::uint8_t, const CVertexStreams*,
                                                                                    const std::uint8_t*);

namespace {

// Uploads the bindings [first, last) of a program from a material or the global parameters.
template <class TDriver, class TOwner>
void uploadBindings(TDriver* driver, const CGLSLShader* program, const TOwner* owner,
                    const SShaderParameterBinding* first, const SShaderParameterBinding* last)
{
    // Walks the bindings and sends each value to the current program, so that program has to be in
    // use already. A binding that cannot be resolved on either side is skipped alone and the rest
    // still go up. A skipped uniform keeps the value it had.
    if (!program || !owner || !first)
        return;
    core::SScopedEnableProcessBufferHeapExcess excess;
    for (const SShaderParameterBinding* b = first; b < last; ++b)
    {
        const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(b->getStage());
        const std::uint32_t index = b->getShaderParameterIndex();
        // Guards the table access that follows, as the index comes from the binding and not from
        // the program.
        if (index >= program->getParameterCount(stage))
            continue;
        const SShaderParameterDef& parameter = program->getParameterDefs(stage)[index];
        const SBoundValue value = boundValue(owner, b->parameter);
        if (!value.Def || !value.Block || value.Def->valueType >= ESPVT_COUNT)
            continue;
        // In a program's definition, offset holds the uniform location, negative when there is
        // none. In the owner's definition the field of the same name is a byte offset into the
        // block. The two must not be mixed up.
        const GLint location = static_cast<GLint>(parameter.offset);
        // Never more values than either side holds.
        const std::uint32_t count = std::min(parameter.arraySize, value.Def->arraySize);
        // The count is the smaller of the two array sizes. If the program has 8 elements and the
        // material 4, only the first 4 are sent and the others keep their former contents.
        if (location < 0 || count == 0)
            continue;
        const unsigned valueType = value.Def->valueType;
        const std::size_t size = detail::SShaderParameterTypeInspection::ValueTypeSize[valueType];
        // The row of ValueTypeSize may be read because valueType was checked against ESPVT_COUNT
        // above; size is also the stride between array elements in the block.
        const unsigned char* place = value.Block + value.Def->offset;
        // Scratch arrays take up to 64 bytes per value.
        if (std::uint64_t(count) * 64 > 0x7FFFFFFF)
            continue;
        // The limit above keeps both this cast and the int sizes of the scratch buffers in range:
        // 33554431 values of 64 bytes are 2147483584 bytes, just under the largest int, and one
        // more value would exceed it.
        const GLsizei n = static_cast<GLsizei>(count);

        // The value goes up in its own form: GL refuses it for a uniform of another type or
        // size, which then keeps what it had.
        switch (valueType)
        {
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
        {
            const CAlignedValues values(place, size * count);
            if (!values.valid())
                break;
            if (valueType == ESPVT_INT)
                glUniform1iv(location, n, values.ints());
            else if (valueType == ESPVT_INT2)
                glUniform2iv(location, n, values.ints());
            else if (valueType == ESPVT_INT3)
                glUniform3iv(location, n, values.ints());
            else
                glUniform4iv(location, n, values.ints());
            break;
        }
        case ESPVT_FLOAT:
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4:
        case ESPVT_COLORF:
        {
            const CAlignedValues values(place, size * count);
            if (!values.valid())
                break;
            if (valueType == ESPVT_FLOAT)
                glUniform1fv(location, n, values.floats());
            else if (valueType == ESPVT_FLOAT2)
                glUniform2fv(location, n, values.floats());
            else if (valueType == ESPVT_FLOAT3)
                glUniform3fv(location, n, values.floats());
            else
                glUniform4fv(location, n, values.floats());
            break;
        }
        case ESPVT_FLOAT4X4:
        {
            // The block holds pointers to matrices, not the matrices themselves, so the cells must
            // be followed one by one. A null cell is replaced by a default-constructed matrix. A
            // single matrix can go to GL straight from where it lies; an array has to be gathered
            // first, as GL wants all 16 * count floats in a row.
            if (count == 1)
            {
                const core::CMatrix4<float>* cell = detail::loadParameterPointer<core::CMatrix4<float>>(place);
                const core::CMatrix4<float> identity;
                glUniformMatrix4fv(location, 1, GL_FALSE, (cell ? cell : &identity)->pointer());
                break;
            }
            GLfloat* matrices = static_cast<GLfloat*>(core::allocProcessBuffer(static_cast<int>(count * 16 * sizeof(GLfloat))));
            if (!matrices)
                break;
            const core::CMatrix4<float> identity;
            for (std::uint32_t k = 0; k < count; ++k)
            {
                const core::CMatrix4<float>* cell =
                    detail::loadParameterPointer<core::CMatrix4<float>>(place + k * size);
                std::memcpy(matrices + 16 * k, (cell ? cell : &identity)->pointer(), 16 * sizeof(GLfloat));
            }
            glUniformMatrix4fv(location, n, GL_FALSE, matrices);
            core::releaseProcessBuffer(matrices);
            break;
        }
        case ESPVT_COLOR:
        {
            // The block stores whole channel values up to 255, while the uniform takes floats from
            // 0 to 1, so each colour grows to four floats: a channel of 51 becomes 0.2. The copy
            // by memcpy is needed because the block gives no alignment.
            GLfloat* colours = static_cast<GLfloat*>(core::allocProcessBuffer(static_cast<int>(count * 4 * sizeof(GLfloat))));
            if (!colours)
                break;
            for (std::uint32_t k = 0; k < count; ++k)
            {
                SColor c;
                std::memcpy(&c, place + k * size, sizeof(c));
                colours[4 * k + 0] = c.getRed() / 255.f;
                colours[4 * k + 1] = c.getGreen() / 255.f;
                colours[4 * k + 2] = c.getBlue() / 255.f;
                colours[4 * k + 3] = c.getAlpha() / 255.f;
            }
            glUniform4fv(location, n, colours);
            core::releaseProcessBuffer(colours);
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
        {
            // A bias parameter is bound to a texture like a sampler, but its uniform is a single
            // float taken from that texture. It must be handled before units are assigned, since
            // firstTextureUnit gives such parameters none.
            if (parameter.type == ESPT_TEXTURE_BIAS)
            {
                const ITexture* texture = detail::loadParameterPointer<ITexture>(place);
                glUniform1f(location, texture ? texture->getLODBias() : 0.f);
                break;
            }
            // The type follows the owner's value, while the units follow the program's layout.
            // Each element k then uses unit firstUnit + k, and the uniform receives those unit
            // numbers, not texture names.
            const E_TEXTURE_TYPE type = textureTypeOfSampler(valueType);
            const std::uint32_t firstUnit = firstTextureUnit(program, parameter);
            GLint* units = static_cast<GLint*>(core::allocProcessBuffer(static_cast<int>(count * sizeof(GLint))));
            if (!units)
                break;
            for (std::uint32_t k = 0; k < count; ++k)
            {
                ITexture* texture = detail::loadParameterPointer<ITexture>(place + k * size);
                const bool failed = texture && (texture->getStateFlags() & ITexture::ESF_BIND_FAILED);
                // A texture that failed to bind and one that is absent get different placeholders,
                // so the two cases can be told apart on screen. Without a texture manager the
                // pointer is passed on as it is, possibly null.
                if ((!texture || failed) && driver->getTextureManager())
                    texture = driver->getTextureManager()->getPlaceHolder(
                        failed ? CTextureManager::EPH_BIND_FAILED : CTextureManager::EPH_NOT_FOUND, type);
                const std::uint32_t unit = firstUnit + k;
                driver->setTexture(unit, texture, type);
                units[k] = static_cast<GLint>(unit);
            }
            glUniform1iv(location, n, units);
            core::releaseProcessBuffer(units);
            break;
        }
        case ESPVT_LIGHT:
            // Only the first light of the value is read. The program's parameter type then decides
            // which property of that light its uniform receives.
            driver->commitLightParameter(program, detail::loadParameterPointer<CLight>(place), parameter);
            break;
        default:
            break;
        }
    }
}

} // namespace

template <class H>
void CProgrammableGLDriver<H>::commitCurrentMaterialParametersAux(const CGLSLShader* program, const CMaterial* material,
                                                                  const SShaderParameterBinding* first,
                                                                  const SShaderParameterBinding* last)
{
    uploadBindings(this, program, material, first, last);
}
template void COpenGLES2ProgrammableDriver::commitCurrentMaterialParametersAux(const CGLSLShader*, const CMaterial*,
                                                                               const SShaderParameterBinding*,
                                                                               const SShaderParameterBinding*);

template <class H>
void CProgrammableGLDriver<H>::commitCurrentMaterialParametersAux(const CGLSLShader* program,
                                                                  const CGlobalMaterialParameterManager* manager,
                                                                  const SShaderParameterBinding* first,
                                                                  const SShaderParameterBinding* last)
{
    uploadBindings(this, program, manager, first, last);
}
template void COpenGLES2ProgrammableDriver::commitCurrentMaterialParametersAux(const CGLSLShader*,
                                                                               const CGlobalMaterialParameterManager*,
                                                                               const SShaderParameterBinding*,
                                                                               const SShaderParameterBinding*);

template <class H>
void CProgrammableGLDriver<H>::commitLightParameter(const CGLSLShader*, const CLight* light,
                                                    const SShaderParameterDef& parameter)
{
    // Sends one property of a light. Without a light, or with a type and property that do not fit
    // together, no call is made and the uniform keeps its earlier value.
    if (!light)
        return;
    const GLint location = static_cast<GLint>(parameter.offset);
    if (location < 0)
        return;
    const core::CMatrix4<float> identity;
    const core::CMatrix4<float>* placed = light->getAbsoluteTransformation();
    // In the 16 floats, elements 8 to 10 are the third column, used as the light's direction, and
    // 12 to 14 the fourth, used as its position. A light without a transformation takes the
    // default-constructed matrix.
    const float* m = (placed ? placed : &identity)->pointer();
    // Picks the GL call from the uniform's declared type. A FLOAT3 uniform loses w, so for a
    // position it no longer shows whether the light is directional.
    const auto vector = [&](float x, float y, float z, float w) {
        if (parameter.valueType == ESPVT_FLOAT4)
            glUniform4f(location, x, y, z, w);
        else if (parameter.valueType == ESPVT_FLOAT3)
            glUniform3f(location, x, y, z);
    };
    const auto colour = [&](const SColorf& c) { vector(c.r, c.g, c.b, c.a); };

    switch (parameter.type)
    {
    case ESPT_LIGHT_POSITION:
        // A directional light has no place, so its axis is sent with w = 0; other lights send
        // their position with w = 1. A shader can thus use w to tell the two apart.
        if (light->getType() == ELT_DIRECTIONAL)
            vector(m[8], m[9], m[10], 0.f);
        else
            vector(m[12], m[13], m[14], 1.f);
        break;
    case ESPT_LIGHT_DIRECTION:
        vector(m[8], m[9], m[10], 0.f);
        break;
    case ESPT_LIGHT_ATTENUATION:
        if (parameter.valueType == ESPVT_FLOAT3)
        {
            const core::vector3d<float>& a = light->getAttenuation();
            glUniform3f(location, a.X, a.Y, a.Z);
        }
        break;
    case ESPT_LIGHT_AMBIENT_COLOR:
        colour(light->getAmbientColor());
        break;
    case ESPT_LIGHT_DIFFUSE_COLOR:
        colour(light->getDiffuseColor());
        break;
    case ESPT_LIGHT_SPECULAR_COLOR:
        colour(light->getSpecularColor());
        break;
    case ESPT_LIGHT_SPOT_EXPONENT:
        if (parameter.valueType == ESPVT_FLOAT)
            glUniform1f(location, light->getFalloff());
        break;
    case ESPT_LIGHT_SPOT_CUTOFF:
        if (parameter.valueType == ESPVT_FLOAT)
            glUniform1f(location, light->getOuterConeAngle());
        break;
    default:
        break;
    }
}
template void COpenGLES2ProgrammableDriver::commitLightParameter(const CGLSLShader*, const CLight*,
                                                                 const SShaderParameterDef&);

template <class H>
void CProgrammableGLDriver<H>::commitCurrentMaterialAutomaticParameters(const CGLSLShader* program,
                                                                        const CVertexStreams* streams,
                                                                        const std::uint8_t* attributeMap)
{
    // Fills the uniforms the engine computes itself. If the positions are quantised, the world
    // matrix is altered for the length of this call and put back at the end, so no return may be
    // added between the two steps.
    if (!program)
        return;

    // Quantised positions are scaled and offset by folding the stream set's table into the
    // world matrix for this draw.
    bool dequantised = false;
    if (streams && attributeMap && attributeMap[EVA_POSITION] < streams->getStreamCount())
    {
        // The stream that feeds the position may carry another attribute, such as a texture
        // coordinate set. The flag and the table entry therefore follow the stream's own
        // attribute: bit 3 + i for texture coordinate set i, so set 2 tests bit 5, and entry a of
        // the table, with entry 0 kept for the position.
        const unsigned a = streams->begin()[attributeMap[EVA_POSITION]].Attribute;
        const std::uint16_t flags = streams->getFlags();
        bool quantised = false;
        if (a == EVA_POSITION)
            quantised = (flags & CVertexStreams::EF_QUANTIZED_POSITION) != 0;
        else if (a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD7)
            quantised = a <= streams->getTexCoordCount() && ((flags >> (3 + (a - EVA_TEXCOORD0))) & 1u);
        if (quantised)
        {
            const SScaleOffset& so = streams->getScaleOffsets()[a == EVA_POSITION ? 0 : a];
            core::CMatrix4<float>& world = ShaderMatrices[1];
            float* w = world.pointer();
            const core::vector3d<float>& o = so.Offset;
            const core::vector3d<float>& s = so.Scale;
            // A stored position q stands for Offset + Scale * q, so the offset goes through the
            // world axes into the translation and the scale goes into the axes. The offset must be
            // taken first, with the axes still unscaled, or it would be scaled too. With an
            // identity world, offset 10 and scale 0.5 on X, a stored 4 becomes 0.5 * 4 + 10 = 12.
            const float tx = w[0] * o.X + w[4] * o.Y + w[8] * o.Z;
            const float ty = w[1] * o.X + w[5] * o.Y + w[9] * o.Z;
            const float tz = w[2] * o.X + w[6] * o.Y + w[10] * o.Z;
            w[12] += tx;
            w[13] += ty;
            w[14] += tz;
            for (int k = 0; k < 3; ++k)
            {
                w[k] *= s.X;
                w[4 + k] *= s.Y;
                w[8 + k] *= s.Z;
            }
            // The elements were changed through a raw pointer, so the matrix is told outright that
            // it may no longer be taken for an identity.
            world.setDefinitelyIdentityMatrix(false);
            // Marks the products, inverses and transposes that use the world matrix, so the
            // uniforms below are computed from the altered one.
            ShaderMatricesDirty |= WorldDependents;
            dequantised = true;
        }
    }

    const core::rect<std::int32_t> viewport =
        this->getCurrentRenderTarget() ? this->getCurrentRenderTarget()->getViewport() : core::rect<std::int32_t>();
    const std::int32_t vx = viewport.UpperLeftCorner.X;
    const std::int32_t vy = viewport.UpperLeftCorner.Y;
    // The width and height are the differences of the corners: corners (10, 20) and (330, 260)
    // give 320 by 240.
    const std::int32_t vw = viewport.LowerRightCorner.X - vx;
    const std::int32_t vh = viewport.LowerRightCorner.Y - vy;

    for (int s = 0; s < ESS_COUNT; ++s)
    {
        const E_SHADER_STAGE stage = static_cast<E_SHADER_STAGE>(s);
        const SShaderParameterDef* defs = program->getParameterDefs(stage);
        const std::uint16_t count = program->getParameterCount(stage);
        for (std::uint16_t i = 0; i < count; ++i)
        {
            const SShaderParameterDef& def = defs[i];
            // Parameters outside the automatic range get their values from bindings in
            // uploadBindings and must not be overwritten here.
            if (def.type < ESPT_FIRST_AUTOMATIC || def.type > ESPT_LAST_AUTOMATIC)
                continue;
            const GLint location = static_cast<GLint>(def.offset);
            if (location < 0)
                continue;
            const unsigned vt = def.valueType;
            if (def.type == ESPT_POINT_SIZE)
            {
                glUniform1f(location, this->State.PointSize);
                continue;
            }
            if (def.type >= FirstMatrixType && def.type <= LastMatrixType)
            {
                const std::uint32_t slot = MatrixSlotOfType[def.type - FirstMatrixType];
                core::CMatrix4<float>& m = const_cast<core::CMatrix4<float>&>(updateShaderMatrix(slot));
                // OpenGL ES 2 accepts only GL_FALSE for the transpose argument, so a transposed
                // matrix has to come from a slot of its own, such as 15 for the world matrix.
                glUniformMatrix4fv(location, 1, GL_FALSE, m.pointer());
                m.setDefinitelyIdentityMatrix(false);
                continue;
            }
            switch (def.type)
            {
            case ESPT_CAMERA_NEAR_FAR:
            {
                // Recovers the distances from a perspective matrix with a depth range of 0 to 1,
                // where element 10 is f / (f - n) and element 14 is -n * f / (f - n). For n = 1
                // and f = 101 these are 1.01 and -1.01, which gives 1.01 / 1.01 = 1 and 1.01 /
                // 0.01 = 101. The integer form drops the fraction.
                const float* p = this->Matrices[ETS_PROJECTION].pointer();
                const float zNear = -p[14] / p[10];
                const float zFar = -p[14] / (p[10] - 1.f);
                if (vt == ESPVT_FLOAT2)
                    glUniform2f(location, zNear, zFar);
                else if (vt == ESPVT_INT2)
                    glUniform2i(location, static_cast<GLint>(zNear), static_cast<GLint>(zFar));
                break;
            }
            case ESPT_EYE_POSITION:
            {
                // The camera's place in the world is the translation of the inverse view matrix,
                // not of the view itself. An unrotated camera at (0, 0, -5) has a view that moves
                // by (0, 0, 5), and the inverse turns that back into -5.
                const float* e = updateShaderMatrix(6).pointer();
                if (vt == ESPVT_FLOAT4)
                    glUniform4f(location, e[12], e[13], e[14], e[15]);
                else
                    glUniform3f(location, e[12], e[13], e[14]);
                break;
            }
            case ESPT_VIEWPORT:
                if (vt == ESPVT_FLOAT4)
                    glUniform4f(location, float(vx), float(vy), float(vw), float(vh));
                else if (vt == ESPVT_INT4)
                    glUniform4i(location, vx, vy, vw, vh);
                break;
            case ESPT_VIEWPORT_DIMENSIONS:
                if (vt == ESPVT_FLOAT2)
                    glUniform2f(location, float(vw), float(vh));
                else if (vt == ESPVT_INT2)
                    glUniform2i(location, vw, vh);
                break;
            case ESPT_VIEWPORT_DIMENSIONS_INVERSE:
                if (vt == ESPVT_FLOAT2)
                    glUniform2f(location, 1.f / float(vw), 1.f / float(vh));
                break;
            case ESPT_TIME:
            {
                // The unit depends on the uniform's type: after 1500 milliseconds a float uniform
                // gets 1.5 seconds and an int uniform 1500.
                const std::uint32_t ms = os::Timer::getTime();
                if (vt == ESPVT_FLOAT)
                    glUniform1f(location, ms / 1000.f);
                else if (vt == ESPVT_INT)
                    glUniform1i(location, static_cast<GLint>(ms));
                break;
            }
            default:
                break;
            }
        }
    }

    // Restores the world matrix from the copy setTransform kept. The dependents are marked dirty
    // once more because they were cached from the scaled matrix, and the next draw may use streams
    // with another scale or none.
    if (dequantised)
    {
        ShaderMatrices[1] = this->Matrices[ETS_WORLD];
        ShaderMatricesDirty |= WorldDependents;
    }
}
template void COpenGLES2ProgrammableDriver::commitCurrentMaterialAutomaticParameters(const CGLSLShader*,
                                                                                     const CVertexStreams*,
                                                                                     const std::uint8_t*);

// ---- Vertex attributes --------------------------------------------------------------------

template <class H>
void CProgrammableGLDriver<H>::setupArrays(const CGLSLShader* program, const CVertexStreams* streams,
                                           const std::uint8_t* attributeMap)
{
    // Gives every attribute of the program either an array or a constant. It collects the array
    // locations in a bit mask first and switches the arrays on or off at the end.
    if (!program)
        return;
    std::uint32_t enabled = 0;
    const IBuffer* previous = nullptr;
    const char* base = nullptr;
    bool usable = false;
    // EnabledAttributeMask has 32 bits, so locations from 32 up could not be tracked. If the
    // driver's limit is not known yet, 16 is assumed.
    const std::int32_t maxAttributes = std::min<std::int32_t>(MaxVertexAttributes > 0 ? MaxVertexAttributes : 16, 32);

    const SShaderVertexAttributeDef* defs = program->getVertexAttributeDefs();
    for (std::uint32_t i = 0; i < program->getVertexAttributeCount(); ++i)
    {
        const unsigned attribute = defs[i].attribute;
        const GLuint location = defs[i].index;
        if (attribute >= EVA_COUNT || static_cast<std::int32_t>(location) >= maxAttributes)
            continue;

        const SVertexStream* stream = nullptr;
        // An attribute without an entry, or whose entry names no stream of this set, ends up with
        // a null stream and so with its default value.
        const std::uint8_t k = attributeMap ? attributeMap[attribute] : 0xFF;
        if (streams && k < streams->getStreamCount())
            stream = &streams->begin()[k];
        IBuffer* buffer = stream ? stream->Buffer.get() : nullptr;
        const bool cpuOnly = buffer && buffer->getUsage() == EBU_CPU_ONLY;
        // A CPU-only buffer without data, a component type without a GL type, or a component count
        // outside 1 to 4 cannot form an array. The type is range-checked before it indexes the
        // map.
        const bool drawable = stream && buffer && !(cpuOnly && !buffer->getData()) &&
                              stream->ValueType < EVAVT_COUNT && VertexAttributeTypeMap[stream->ValueType] != 0 &&
                              stream->ComponentCount >= 1 && stream->ComponentCount <= 4;
        // Attributes of an interleaved buffer usually follow each other, so base and usable are
        // kept from the previous attribute while the buffer stays the same. The binding has to
        // come before glVertexAttribPointer, as GL records the buffer bound at that moment for the
        // attribute.
        if (drawable && buffer != previous)
        {
            previous = buffer;
            buffer->bind(false);
            const CCommonGLDriverBase::CBufferBase* glBuffer =
                dynamic_cast<const CCommonGLDriverBase::CBufferBase*>(buffer);
            const std::uint32_t name =
                (glBuffer && buffer->getUsage() != EBU_CPU_ONLY) ? glBuffer->getGLName() : 0;
            // Without GPU storage the values come from client memory.
            base = name ? nullptr : static_cast<const char*>(buffer->getData());
            usable = name != 0 || base != nullptr;
            this->bindBuffer(EBT_VERTEX, name);
        }
        if (!drawable || !usable)
        {
            // The location is not added to the mask, so its array is switched off below and GL
            // uses this constant for each vertex. An absent colour, for example, reads as white
            // and an absent normal as (0, 0, 1).
            const float* v = DefaultAttributeValue[attribute];
            glVertexAttrib4f(location, v[0], v[1], v[2], v[3]);
            continue;
        }

        // Normalising maps whole numbers to a range around 0 to 1, so an unsigned byte of 255
        // arrives as 1.0. Positions must keep their size for the scale folded into the world
        // matrix, and skin indices must stay whole: index 3 has to arrive as 3.0.
        const bool normalised =
            stream->ValueType != EVAVT_FLOAT && attribute != EVA_POSITION && attribute != EVA_SKIN_INDICES;
        glVertexAttribPointer(location, stream->ComponentCount, VertexAttributeTypeMap[stream->ValueType],
                              normalised ? GL_TRUE : GL_FALSE, stream->Stride, glPointer(base, stream->Offset));
        enabled |= 1u << location;
    }

    // Only locations whose state differs are touched. With 0111 wanted and 0101 enabled, the
    // difference is 0010, and just location 1 is switched on. This holds only while the mask
    // matches GL, so code that enables or disables arrays elsewhere has to update it.
    const std::uint32_t changed = enabled ^ EnabledAttributeMask;
    for (std::uint32_t location = 0; location < 32; ++location)
    {
        if (!(changed & (1u << location)))
            continue;
        if (enabled & (1u << location))
            glEnableVertexAttribArray(location);
        else
            glDisableVertexAttribArray(location);
    }
    EnabledAttributeMask = enabled;
}
template void COpenGLES2ProgrammableDriver::setupArrays(const CGLSLShader*, const CVertexStreams*, const std::uint8_t*);

// ---- Drawing ------------------------------------------------------------------------------

template <class H>
CProgrammableGLDriver<H>::SDrawSetup::SDrawSetup(CProgrammableGLDriver* driver, const CVertexStreams* streams,
                                                 const CPrimitiveStream&, std::uint8_t pass)
{
    // Prepares one pass for drawing: program, attribute arrays, then uniforms. If the pass has no
    // usable program the constructor stops early, and drawImpl finds out by testing Program.
    const SRenderPass* p = passOf(driver->CurrentMaterial, driver->CurrentTechnique, pass);
    Program = programOf(p);
    if (!Program)
        return;

    // The caller points at the map of the technique's first pass, and the maps of its later
    // passes follow it one per pass: each pass may read other streams with its own program.
    // Without a map for this pass, one is built from the streams.
    const boost::intrusive_ptr<CVertexAttributeMap>* maps = driver->CurrentAttributeMap;
    if (maps && maps[pass])
        AttributeMap = maps[pass]->getEntries();
    else
    {
        // This table is static and shared, so a map built here lasts only until the next one is
        // built. 255 stands for an attribute without a stream. If two streams carry the same
        // attribute, the later one wins.
        std::fill(IVideoDriver::DefaultAttribMap, IVideoDriver::DefaultAttribMap + 24, std::uint8_t(255));
        if (streams)
        {
            std::uint8_t k = 0;
            for (const SVertexStream* s = streams->begin(); s != streams->end(); ++s, ++k)
                if (s->Attribute < 24)
                    IVideoDriver::DefaultAttribMap[s->Attribute] = k;
        }
        AttributeMap = IVideoDriver::DefaultAttribMap;
    }

    driver->setupArrays(Program, streams, AttributeMap);
    // Render state and direct parameters of pass 0 were sent when the material was committed, so
    // only its program may need to be put back. Later passes were not prepared and get both here.
    if (pass == 0)
    {
        // A draw after another pass of the same technique finds that pass's program in use.
        if (Program->getGLProgram() != driver->CurrentProgram)
            driver->commitShader(Program);
    }
    else
    {
        driver->commitPassRenderState(driver->CurrentTechnique, pass);
        driver->commitCurrentMaterialDirectParameters(pass);
    }
    // Comes last because it writes uniforms into the program chosen above. It also needs the
    // streams and the map to find out whether the positions are quantised.
    driver->commitCurrentMaterialIndirectParameters(pass, streams, AttributeMap);
}
template struct COpenGLES2ProgrammableDriver::SDrawSetup;

template <class H>
bool CProgrammableGLDriver<H>::drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode,
                                                          const void* indexData)
{
    // Draws indexed geometry for the line and point polygon modes. The caller must have bound the
    // index buffer that indexData belongs to: null for a GL buffer, or the client address with
    // buffer 0.
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const std::uint32_t indexType = IndexTypeMap[primitives.getIndexType()];
    const std::uint32_t n = primitives.getIndexCount();
    const std::uint64_t data = primitives.getOffset();
    // In point mode each index gives one point, so a vertex shared by several primitives is drawn
    // once for each use.
    if (mode == EPM_POINT || type == EPT_POINTS)
    {
        glDrawElements(GL_POINTS, static_cast<GLsizei>(n), indexType, glPointer(indexData, data));
        return true;
    }
    if (isLineType(type))
    {
        glDrawElements(PrimitiveTypeMap[type], static_cast<GLsizei>(n), indexType, glPointer(indexData, data));
        return true;
    }
    const unsigned step = outlineStep(type);
    const unsigned size = outlineSize(type);
    // A type without an outline draws nothing and still counts as success. The return also keeps
    // the loop below from running with a step of 0.
    if (!step)
        return true;
    // Starts are counted in indices but GL wants bytes. For EPT_QUADS with 9 indices of 16 bits,
    // loops start at 0 and 4, the second at 8 bytes past the stream's offset, and the ninth index
    // is left over.
    const std::uint32_t indexSize = getIndexTypeSize(primitives.getIndexType());
    // Only loops whose indices all lie in the stream: the tail of a strip would read past it.
    for (std::uint32_t start = 0; start + size <= n; start += step)
        glDrawElements(GL_LINE_LOOP, static_cast<GLsizei>(size), indexType,
                       glPointer(indexData, data + std::uint64_t(start) * indexSize));
    return true;
}
template bool COpenGLES2ProgrammableDriver::drawIndexedSoftPolygonMode(const CPrimitiveStream&, E_POLYGON_MODE,
                                                                       const void*);

template <class H> bool CProgrammableGLDriver<H>::drawUnindexedSoftQuads(const CPrimitiveStream& primitives)
{
    // Draws quads without indices by building a triangle list in client memory, six indices per
    // quad. Quads beyond the reach of 16-bit indices are left out; drawing none of them still
    // returns true, and only a failed allocation returns false.
    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const std::uint32_t first = primitives.getVertexStart();
    std::uint32_t quads = getQuadCount(type, primitives.getIndexCount());
    // 16-bit indices reach vertex 65535 at most.
    const auto lastVertex = [&](std::uint32_t q) {
        std::uint32_t corner[6];
        softQuadTriangles(type, q, corner);
        return std::uint64_t(first) + *std::max_element(corner, corner + 6);
    };
    // Trimming from the back is enough because the highest vertex grows with the quad number. For
    // EPT_QUADS starting at vertex 65530, quad 0 ends at 65533 and stays, while quad 1 would end
    // at 65537 and is dropped.
    while (quads > 0 && lastVertex(quads - 1) > 0xFFFF)
        --quads;
    if (quads == 0)
        return true;

    core::SScopedEnableProcessBufferHeapExcess excess;
    // Must outlive the glDrawElements call, which reads the indices from this memory before it
    // returns. With a first vertex of 100, quad 1 of EPT_QUADS becomes 104, 105, 107, 107, 105,
    // 106.
    core::SScopedProcessArray<std::uint16_t> indices(std::size_t(quads) * 6);
    if (!indices.get())
        return false;
    for (std::uint32_t q = 0; q < quads; ++q)
    {
        std::uint32_t corner[6];
        softQuadTriangles(type, q, corner);
        for (int k = 0; k < 6; ++k)
            indices.get()[q * 6 + k] = static_cast<std::uint16_t>(first + corner[k]);
    }
    // The indices come from client memory.
    this->bindBuffer(EBT_INDEX, 0);
    // As many indices as were built.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, indices.get());
    return true;
}
template bool COpenGLES2ProgrammableDriver::drawUnindexedSoftQuads(const CPrimitiveStream&);

template <class D, class F>
bool CCommonGLDriver<D, F>::drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams,
                                     const CPrimitiveStream& primitives, CDriverBinding**)
{
    // Validates the draw, then repeats it for each pass of the current technique. Problems are
    // recorded in result instead of returning early, so that the flag raised on the next line is
    // lowered again on every path.
    D* self = derived();
    DriverFlags |= 0x2;
    // Every draw call the driver is given counts, in the statistics of its mode.
    if (DrawMode == 1)
        ++DrawCalls2D;
    else
    {
        DrawMode = 2;
        ++DrawCalls;
    }
    // Like the draw call counters, this adds up what was asked for: it runs before the checks, so
    // a draw that then fails is counted too.
    PrimitivesDrawn += primitives.getPrimitiveCount();

    const E_PRIMITIVE_TYPE type = primitives.getPrimitiveType();
    const bool indexed = primitives.getIndexBuffer() != nullptr;
    const char* indexData = nullptr;
    bool result = true;
    if (indexed)
    {
        IBuffer* buffer = primitives.getIndexBuffer().get();
        buffer->bind(false);
        const CBufferBase* glBuffer = dynamic_cast<const CBufferBase*>(buffer);
        // A name of 0 means the indices are read from client memory. Buffer 0 must then be bound
        // as well, or GL would take the address for an offset into whatever buffer was bound
        // before. A buffer with neither a name nor data makes the draw fail.
        const std::uint32_t name = (glBuffer && buffer->getUsage() != EBU_CPU_ONLY) ? glBuffer->getGLName() : 0;
        indexData = name ? nullptr : static_cast<const char*>(buffer->getData());
        if (!name && !indexData)
            result = false;
        else
            bindBuffer(EBT_INDEX, name);
    }
    // Keeps the lookups in PrimitiveTypeMap and IndexTypeMap within their tables. The casts to
    // unsigned turn a negative value into a large one, so a single comparison covers both ends.
    if (static_cast<unsigned>(type) > EPT_QUADS ||
        (indexed && static_cast<unsigned>(primitives.getIndexType()) > EIT_32BIT))
        result = false;

    const SRenderPass* first = nullptr;
    std::uint8_t passCount = 0;
    if (CurrentMaterial && CurrentMaterial->getMaterialRenderer() &&
        CurrentTechnique < CurrentMaterial->getMaterialRenderer()->getTechniqueCount())
    {
        const STechnique& technique = CurrentMaterial->getMaterialRenderer()->getTechnique(CurrentTechnique);
        first = technique.passes;
        passCount = technique.passCount;
    }
    // Without a current material, a valid technique or a pass, there is no program to draw with,
    // and the loop below does not start.
    if (!first || passCount == 0)
        result = false;

    const std::uint32_t n = primitives.getIndexCount();
    const std::uint32_t start = primitives.getVertexStart();
    // The front polygon mode alone selects the emulation for the whole draw.
    const E_POLYGON_MODE mode = State.PolygonModeFront;
    // Every pass draws the full geometry again with its own program and state. The first failure
    // ends the loop, but passes drawn before it stay in the target.
    for (std::uint8_t pass = 0; result && pass < passCount; ++pass)
    {
        const typename D::SDrawSetup setup(self, streams.get(), primitives, pass);
        // A program whose GL name is 0 cannot draw, so it is treated like no program at all.
        if (!setup.Program || !setup.Program->getGLProgram())
        {
            result = false;
            break;
        }

        if (indexed)
        {
            const std::uint32_t indexType = D::IndexTypeMap[primitives.getIndexType()];
            const std::uint64_t data = primitives.getOffset();
            if (mode != EPM_FILL)
                result = self->drawIndexedSoftPolygonMode(primitives, mode, indexData) && result;
            else if (type == EPT_QUADS)
            {
                // A fan over the four corners gives the triangles (0, 1, 2) and (0, 2, 3).
                const std::uint32_t indexSize = getIndexTypeSize(primitives.getIndexType());
                // Each quad needs a call of its own, because a fan cannot be restarted inside one
                // call. With 10 indices the fans start at 0 and 4, and the last two indices are
                // ignored.
                for (std::uint32_t q = 0; q + 4 <= n; q += 4)
                    glDrawElements(GL_TRIANGLE_FAN, 4, indexType,
                                   glPointer(indexData, data + std::uint64_t(q) * indexSize));
            }
            else if (type == EPT_QUAD_STRIP)
            {
                // A triangle strip cuts each quad as the other paths do; an odd last index
                // would add half a quad.
                const std::uint32_t quads = getQuadCount(type, n);
                // Two indices open the strip and each quad adds two more, so 2 quads take 6
                // indices. With no quad the formula would still give 2, hence the test.
                if (quads)
                    glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(2 * quads + 2), indexType,
                                   glPointer(indexData, data));
            }
            else
                glDrawElements(D::PrimitiveTypeMap[type], static_cast<GLsizei>(n), indexType, glPointer(indexData, data));
        }
        else if (mode == EPM_FILL)
        {
            // Quads go through built indices because their entry in PrimitiveTypeMap is 0. A quad
            // strip also has a GL type there, but takes the same route.
            if (type == EPT_QUADS || type == EPT_QUAD_STRIP)
                result = self->drawUnindexedSoftQuads(primitives) && result;
            else
                glDrawArrays(D::PrimitiveTypeMap[type], static_cast<GLint>(start), static_cast<GLsizei>(n));
        }
        else if (mode == EPM_POINT || type == EPT_POINTS)
            glDrawArrays(GL_POINTS, static_cast<GLint>(start), static_cast<GLsizei>(n));
        else if (isLineType(type))
            glDrawArrays(D::PrimitiveTypeMap[type], static_cast<GLint>(start), static_cast<GLsizei>(n));
        else
        {
            const unsigned step = outlineStep(type);
            const unsigned size = outlineSize(type);
            // Loops that stay inside the drawn vertices.
            const std::uint64_t end = std::uint64_t(start) + n;
            // The 64-bit sum cannot wrap when start and n are large. For separate triangles with
            // start 10 and n = 7 the end is 17, so loops begin at 10 and 13; one at 16 would need
            // vertices up to 18. A step of 0 skips the loop altogether.
            for (std::uint64_t v = start; step && v + size <= end; v += step)
                glDrawArrays(GL_LINE_LOOP, static_cast<GLint>(v), static_cast<GLsizei>(size));
        }
    }

    // Reached after success and failure alike, which is why the loop above leaves with break and
    // not with return.
    DriverFlags &= ~0x2u;
    return result;
}
template bool COpenGLES2CommonDriver::drawImpl(const boost::intrusive_ptr<const CVertexStreams>&,
                                               const CPrimitiveStream&, CDriverBinding**);

} // namespace video
} // namespace korin
