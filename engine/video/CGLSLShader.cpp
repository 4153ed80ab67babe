/*
 * Compiles GLSL stages, links them in pairs into OpenGL ES 2 programs and turns what a linked
 * program reports into tables the engine can bind by meaning. A stage object keeps its texts, so
 * its GL shader can be built again, and hashes them for sharing. The stages must be attached
 * before linkProgram runs; that call reads the active attributes and uniforms, guesses a meaning
 * from each name, sorts the uniforms and then withdraws samplers that do not fit the texture
 * units. Log and name texts live in scratch buffers released in reverse order of allocation.
 */
#include "engine/video/CGLSLShader.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/io/IAttributes.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/guessShaderParameter.h"

#ifndef GL_SAMPLER_3D_OES
#define GL_SAMPLER_3D_OES 0x8B5F
#endif
#ifndef GL_SAMPLER_2D_RECT
#define GL_SAMPLER_2D_RECT 0x8B63
#endif

namespace korin {
namespace video {

namespace {

struct SAttributeName
{
    // Points at a string literal, so an entry owns nothing and can be copied and sorted freely.
    const char* Name;
    std::uint8_t Attribute;
};

// The lower-case names an attribute may go by, sorted once on first use.
class CAttributeDictionary
{
public:
    CAttributeDictionary()
    {
        static const char* const Numbered[2][8] = {
            {"coord0", "coord1", "coord2", "coord3", "coord4", "coord5", "coord6", "coord7"},
            {"texcoord0", "texcoord1", "texcoord2", "texcoord3", "texcoord4", "texcoord5", "texcoord6", "texcoord7"}};
        const SAttributeName fixed[] = {
            {"vertex", EVA_POSITION},       {"pos", EVA_POSITION},           {"position", EVA_POSITION},
            {"vertices", EVA_POSITION},     {"normal", EVA_NORMAL},          {"normals", EVA_NORMAL},
            {"tangent", EVA_TANGENT},       {"tangents", EVA_TANGENT},       {"binormal", EVA_BINORMAL},
            {"binormals", EVA_BINORMAL},    {"diffuse", EVA_COLOR0},         {"color", EVA_COLOR0},
            {"color0", EVA_COLOR0},         {"color1", EVA_COLOR1},          {"secondarycolor", EVA_COLOR1},
            {"alternatecolor", EVA_COLOR1}, {"coord", EVA_TEXCOORD0},        {"texcoord", EVA_TEXCOORD0},
            {"skinweights", EVA_SKIN_WEIGHTS}, {"skinweight", EVA_SKIN_WEIGHTS}, {"skinindices", EVA_SKIN_INDICES},
            {"skinindex", EVA_SKIN_INDICES},
        };
        for (const SAttributeName& entry : fixed)
            Entries[Count++] = entry;
        // Adds k to EVA_TEXCOORD0, so the eight texture coordinate attributes must have
        // consecutive values: "coord3" and "texcoord3" both give EVA_TEXCOORD0 + 3.
        for (int k = 0; k < 8; ++k)
            for (int form = 0; form < 2; ++form)
                Entries[Count++] = SAttributeName{Numbered[form][k], static_cast<std::uint8_t>(EVA_TEXCOORD0 + k)};
        // find does a binary search, which works only while the entries are in this same strcmp
        // order.
        std::sort(Entries, Entries + Count,
                  [](const SAttributeName& a, const SAttributeName& b) { return std::strcmp(a.Name, b.Name) < 0; });
    }

    // Expects a key already in lower case. lower_bound gives the first entry not less than the
    // key, which may be a different name, hence the second comparison; 0xFF means no match.
    std::uint8_t find(const char* lowerName) const
    {
        const SAttributeName* end = Entries + Count;
        const SAttributeName* found =
            std::lower_bound(Entries, end, lowerName,
                             [](const SAttributeName& entry, const char* key) { return std::strcmp(entry.Name, key) < 0; });
        return found != end && std::strcmp(found->Name, lowerName) == 0 ? found->Attribute : std::uint8_t(0xFF);
    }

private:
    // The 22 fixed names and the 16 numbered ones take 38 of the 40 slots. Nothing checks the
    // bound while filling, so a third extra name needs a larger array.
    SAttributeName Entries[40] = {};
    unsigned Count = 0;
};

// Bool uniforms share the integer types, since GL lets the integer glUniform calls set them. A GL
// type without a case here becomes ESPVT_UNKNOWN.
std::uint8_t valueTypeOf(GLenum type)
{
    switch (type)
    {
    case GL_INT:
    case GL_BOOL:
        return ESPVT_INT;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return ESPVT_INT2;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return ESPVT_INT3;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return ESPVT_INT4;
    case GL_FLOAT:
        return ESPVT_FLOAT;
    case GL_FLOAT_VEC2:
        return ESPVT_FLOAT2;
    case GL_FLOAT_VEC3:
        return ESPVT_FLOAT3;
    case GL_FLOAT_VEC4:
        return ESPVT_FLOAT4;
    case GL_FLOAT_MAT2:
        return ESPVT_FLOAT2X2;
    case GL_FLOAT_MAT3:
        return ESPVT_FLOAT3X3;
    case GL_FLOAT_MAT4:
        return ESPVT_FLOAT4X4;
    case GL_SAMPLER_2D:
        return ESPVT_SAMPLER2D;
    case GL_SAMPLER_3D_OES:
        return ESPVT_SAMPLER3D;
    case GL_SAMPLER_CUBE:
        return ESPVT_SAMPLERCUBE;
    case GL_SAMPLER_2D_RECT:
        return ESPVT_SAMPLERRECT;
    default:
        return ESPVT_UNKNOWN;
    }
}

const char* stageWord(E_SHADER_TYPE type) { return type == EST_VERTEX_SHADER ? "vertex" : "fargment"; }

// A scratch text of `length` bytes plus a terminator from the process buffer heap, zeroed.
char* scratchText(GLint length)
{
    const int bytes = (length > 0 && length < 0x7FFFFFFF) ? length + 1 : 1;
    char* text = static_cast<char*>(core::allocProcessBuffer(bytes));
    if (text)
        std::memset(text, 0, static_cast<std::size_t>(bytes));
    return text;
}

// "<head><log>" at the level, built in a scratch buffer.
void logWithText(const char* head, const char* log, ELOG_LEVEL level)
{
    // Counts the terminator. Head and log go out as one message, so other output cannot land
    // between them.
    const std::size_t length = std::strlen(head) + std::strlen(log) + 1;
    if (length >= 0x7FFFFFFF)
        return;
    char* text = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(length)));
    if (!text)
        return;
    std::snprintf(text, length, "%s%s", head, log);
    os::Printer::log(text, level);
    core::releaseProcessBuffer(text);
}

// Rounds n up to the next multiple of a, which need not be a power of two: n = 13 with a = 8 gives
// 20 / 8 * 8 = 16, and 16 stays 16.
constexpr std::size_t alignTo(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

} // namespace

// Cuts the name after its first '.', lowers it in a scratch buffer and looks it up, so
// "IN.TexCoord3" is searched as "texcoord3". Only the first dot counts: "a.b.pos" becomes "b.pos"
// and finds nothing. A null name or a failed allocation gives the same 0xFF as an unknown name.
std::uint8_t guessShaderVertexAttribute(const char* name)
{
    if (!name)
        return 0xFF;
    static const CAttributeDictionary dictionary;
    const char* dot = std::strchr(name, '.');
    const char* key = dot ? dot + 1 : name;
    const std::size_t length = std::strlen(key);
    if (length >= 0x7FFFFFFF)
        return 0xFF;

    core::SScopedEnableProcessBufferHeapExcess excess;
    char* lower = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(length + 1)));
    if (!lower)
        return 0xFF;
    // The cast matters: tolower is undefined for a negative char other than EOF, which a byte
    // above 127 can be where char is signed.
    for (std::size_t i = 0; i < length; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
    lower[length] = 0;
    const std::uint8_t attribute = dictionary.find(lower);
    core::releaseProcessBuffer(lower);
    return attribute;
}

// ---- CGLSLShaderCode ----------------------------------------------------------------------

CGLSLShaderCode::CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix, IVideoDriver* driver,
                                 bool compileNow)
    : Driver(driver), GLShader(0), Compiled(false), Source(source ? source : ""), Prefix(prefix ? prefix : ""),
      ShaderType(type)
{
    // Comes before the hash and the GL strings, so the line is part of both. The prefix passed in
    // must end with a line break, or this directive would be glued to its last line.
    Prefix += "#define KORIN_OPENGLES_2\n";
    updateHash(Source, Prefix, ShaderType);
    const char* strings[2] = {Prefix.c_str(), Source.c_str()};
    createShader(type == EST_VERTEX_SHADER ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, strings, 2);
    if (compileNow)
        compileShader();
}

CGLSLShaderCode::CGLSLShaderCode(IVideoDriver* driver)
    : Driver(driver), GLShader(0), Compiled(false), ShaderType(EST_EMPTY)
{
}

// GL only marks a shader that is still attached to a program, and frees it once it is detached, so
// a stage object may go before a program that uses its shader.
CGLSLShaderCode::~CGLSLShaderCode()
{
    if (GLShader)
        glDeleteShader(GLShader);
    GLShader = 0;
}

// Starts from the stage type and folds in the prefix, then the source, as h * 13 + byte, wrapping
// at 32 bits. A vertex stage (4) whose prefix starts with '#' (35) has 4 * 13 + 35 = 87 after one
// byte. The border between the texts is not hashed, so moving characters from one to the other
// keeps the hash.
void CGLSLShaderCode::updateHash(const core::stringc& source, const core::stringc& prefix, E_SHADER_TYPE type) const
{
    CodeSize = static_cast<std::uint32_t>(source.size() + prefix.size());
    std::uint32_t h = static_cast<std::uint32_t>(type);
    for (std::size_t i = 0; i < prefix.size(); ++i)
        h = h * 13 + static_cast<unsigned char>(prefix.c_str()[i]);
    for (std::size_t i = 0; i < source.size(); ++i)
        h = h * 13 + static_cast<unsigned char>(source.c_str()[i]);
    Hash = h;
    HashOutOfDate = false;
}

void CGLSLShaderCode::updateHashValue() const { updateHash(Source, Prefix, ShaderType); }

void CGLSLShaderCode::createShader(unsigned glStage, const char* const* strings, int count)
{
    if (!GLShader)
        GLShader = glCreateShader(glStage);
    // The null length array tells GL that the strings are zero-terminated. GL copies them, so the
    // caller's pointers need not outlive the call.
    if (GLShader)
        glShaderSource(GLShader, count, strings, nullptr);
}

void CGLSLShaderCode::buildShader()
{
    // An empty stage has no text to build from.
    if (ShaderType == EST_EMPTY)
        return;
    const char* strings[2] = {Prefix.c_str(), Source.c_str()};
    createShader(ShaderType == EST_FRAGMENT_SHADER ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, strings, 2);
}

// True means that this very call compiled the stage. False covers a failure, a missing GL shader
// and a stage compiled earlier, so callers that may meet a compiled stage must not take it as an
// error.
bool CGLSLShaderCode::compileShader() const
{
    if (Compiled || !GLShader)
        return false;
    glCompileShader(GLShader);
    GLint status = 0, length = 0;
    glGetShaderiv(GLShader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(GLShader, GL_INFO_LOG_LENGTH, &length);

    core::SScopedEnableProcessBufferHeapExcess excess;
    if (status)
    {
        // The reported length includes the terminator, so 1 would be an empty log.
        if (length > 1)
        {
            char* log = scratchText(length);
            if (log)
            {
                glGetShaderInfoLog(GLShader, length, nullptr, log);
                // Compilers may leave remarks on success too; only a log containing this
                // upper-case word is passed on.
                if (std::strstr(log, "WARNING"))
                {
                    char head[64];
                    std::snprintf(head, sizeof(head), "GLSL %s shader program have warnings\n", stageWord(ShaderType));
                    logWithText(head, log, ELL_WARNING);
                }
                core::releaseProcessBuffer(log);
            }
        }
        Compiled = true;
        return true;
    }

    char* log = scratchText(length);
    if (log && length > 0)
        glGetShaderInfoLog(GLShader, length, nullptr, log);
    char head[64];
    std::snprintf(head, sizeof(head), "GLSL %s shader failed to compile\n", stageWord(ShaderType));
    // The failure is logged even when no scratch buffer could be had for the compiler's text.
    logWithText(head, log ? log : "", ELL_ERROR);
    core::releaseProcessBuffer(log);
    return false;
}

void CGLSLShaderCode::serializeAttributes(io::IAttributes*) const {}

void CGLSLShaderCode::deserializeAttributes(io::IAttributes*)
{
    // This runs for a re-created GL context: the old name belonged to the lost context, and in
    // the new one the same number may already name an object just made for another program.
    // Deleting it would destroy that object, so the name is only forgotten.
    GLShader = 0;
    // Left set, this would make compileShader return at once and the new GL shader would stay
    // uncompiled.
    Compiled = false;
    // createShader makes a new object only while GLShader is 0, so the reset above has to come
    // first.
    buildShader();
    updateHashValue();
}

// ---- CGLSLShader --------------------------------------------------------------------------

CGLSLShader::CGLSLShader(std::uint16_t id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                         const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow)
    : IShader(id, name, driver), VertexCode(vertex), FragmentCode(fragment), Program(0), CodeSize(0), Hash(0),
      HashOutOfDate(true), ParametersRead(false), InfoBlock(nullptr)
{
    // attachShaderCode does nothing without a program, so this comes before both attachments.
    Program = glCreateProgram();
    attachShaderCode(VertexCode.get());
    attachShaderCode(FragmentCode.get());
    updateHash();
    // Without linkNow the program keeps its attached stages and waits for linkProgram. After a
    // failed link the code objects stay referenced and only the GL program goes.
    if (linkNow && !linkProgram())
    {
        if (Program)
            glDeleteProgram(Program);
        Program = 0;
    }
}

CGLSLShader::CGLSLShader(IVideoDriver* driver)
    : IShader(0, "", driver), Program(0), CodeSize(0), Hash(0), HashOutOfDate(true), ParametersRead(false),
      InfoBlock(nullptr)
{
}

CGLSLShader::~CGLSLShader()
{
    if (Program)
        glDeleteProgram(Program);
    Program = 0;
    deleteInfo();
    releaseShaderCode();
}

// Skips silently when the program, the code object or its GL shader is missing. The gap shows up
// later, because an ES 2 program without both stages does not link.
void CGLSLShader::attachShaderCode(const CGLSLShaderCode* code)
{
    if (Program && code && code->getGLShader())
        glAttachShader(Program, code->getGLShader());
}

void CGLSLShader::createProgram()
{
    // Attaches nothing: the stages have to be attached again before linkProgram.
    Program = glCreateProgram();
}

void CGLSLShader::releaseShaderCode()
{
    VertexCode = nullptr;
    FragmentCode = nullptr;
}

// Leaves the empty state behind, so it can be called again at no cost. linkProgram relies on it to
// clear the previous tables before filling new ones.
void CGLSLShader::deleteInfo()
{
    if (InfoBlock)
    {
        // The entries were built by placement new inside a byte array, and delete[] on bytes runs
        // no destructors, so each entry is destroyed by hand first. The counts must therefore
        // equal the number of constructed entries.
        for (std::uint32_t i = 0; i < VertexAttributeCount; ++i)
            VertexAttributeDefs[i].~SShaderVertexAttributeDef();
        for (std::uint32_t i = 0; i < Parameters[ESS_VERTEX].Count; ++i)
            Parameters[ESS_VERTEX].Defs[i].~SShaderParameterDef();
        delete[] InfoBlock;
    }
    InfoBlock = nullptr;
    VertexAttributeDefs = nullptr;
    VertexAttributeCount = 0;
    VertexAttributeMask = 0;
    Parameters[ESS_VERTEX] = SParameterTable();
    ParametersRead = false;
}

// Links, logs the linker's text, then builds both tables in one block: sizes first, then the
// allocation, the attributes and the uniforms. The old tables go only after a successful link; a
// return between that point and the filling leaves them empty with ParametersRead false.
bool CGLSLShader::linkProgram()
{
    core::SScopedEnableProcessBufferHeapExcess excess;
    if (!Program)
    {
        logWithText(getName(), " : GLSL shader program failed to link\n", ELL_ERROR);
        Valid = 0;
        return false;
    }

    glLinkProgram(Program);
    GLint status = 0, length = 0;
    glGetProgramiv(Program, GL_LINK_STATUS, &status);
    glGetProgramiv(Program, GL_INFO_LOG_LENGTH, &length);
    if (!status)
    {
        char* log = scratchText(length);
        if (log && length > 0)
            glGetProgramInfoLog(Program, length, nullptr, log);
        // The 48 extra characters hold the fixed text after the name, which is 38 characters long
        // here and 36 in the warning below.
        const GLint headLength = static_cast<GLint>(std::strlen(getName()) + 48);
        char* head = scratchText(headLength);
        if (head)
        {
            std::snprintf(head, static_cast<std::size_t>(headLength) + 1, "%s : GLSL shader program failed to link\n",
                          getName());
            logWithText(head, log ? log : "", ELL_ERROR);
        }
        core::releaseProcessBuffer(head);
        core::releaseProcessBuffer(log);
        Valid = 0;
        return false;
    }
    if (length > 1)
    {
        char* log = scratchText(length);
        if (log)
        {
            glGetProgramInfoLog(Program, length, nullptr, log);
            const GLint headLength = static_cast<GLint>(std::strlen(getName()) + 48);
            char* head = scratchText(headLength);
            if (head)
            {
                std::snprintf(head, static_cast<std::size_t>(headLength) + 1, "%s : GLSL shader program has warnings\n",
                              getName());
                logWithText(head, log, ELL_WARNING);
            }
            core::releaseProcessBuffer(head);
        }
        core::releaseProcessBuffer(log);
    }

    GLint attributes = 0, uniforms = 0, attributeLength = 0, uniformLength = 0;
    glGetProgramiv(Program, GL_ACTIVE_ATTRIBUTES, &attributes);
    glGetProgramiv(Program, GL_ACTIVE_UNIFORMS, &uniforms);
    // Must come before the filling loops: it frees the block of an earlier link and clears
    // VertexAttributeMask, which is only ever added to below.
    deleteInfo();
    glGetProgramiv(Program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    // A program may read no attribute at all (or declare no uniform): only a count with no
    // name length behind it is missing information.
    if (attributes > 0 && attributeLength <= 0)
    {
        os::Printer::log(getName(), "failed to find attribute information", ELL_ERROR);
        return false;
    }
    glGetProgramiv(Program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    if (uniforms > 0 && uniformLength <= 0)
    {
        os::Printer::log(getName(), "failed to find uniform information", ELL_ERROR);
        return false;
    }
    // The attribute count is 8 bits; a uniform's index in a binding is 15 bits.
    attributes = std::clamp<GLint>(attributes, 0, 255);
    uniforms = std::clamp<GLint>(uniforms, 0, 0x7FFF);

    // The parameter entries start at the first offset after the attributes that suits their
    // alignment. Were an attribute entry 12 bytes and the alignment 8, three attributes would end
    // at 36 and the parameters begin at 40.
    const std::size_t parametersAt =
        alignTo(static_cast<std::size_t>(attributes) * sizeof(SShaderVertexAttributeDef), alignof(SShaderParameterDef));
    const std::size_t total = parametersAt + static_cast<std::size_t>(uniforms) * sizeof(SShaderParameterDef);
    // A program with nothing active is a success: there is no block, both counts stay 0 and the
    // tables count as read.
    if (total == 0)
    {
        ParametersRead = true;
        return true;
    }
    InfoBlock = new unsigned char[total];
    if (!InfoBlock)
        return false;
    std::memset(InfoBlock, 0, total);

    // One buffer serves both loops, so it is sized for the longer of the two name limits.
    char* name = scratchText(std::max(attributeLength, uniformLength));
    if (!name)
    {
        // No entry has been constructed yet, so freeing the bytes is enough.
        delete[] InfoBlock;
        InfoBlock = nullptr;
        return false;
    }
    const GLsizei nameSize = std::max(attributeLength, uniformLength) + 1;

    VertexAttributeDefs = reinterpret_cast<SShaderVertexAttributeDef*>(InfoBlock);
    for (GLint i = 0; i < attributes; ++i)
        new (&VertexAttributeDefs[i]) SShaderVertexAttributeDef();
    // Set once all entries are constructed, because deleteInfo destroys exactly this many.
    VertexAttributeCount = static_cast<std::uint8_t>(attributes);
    for (GLint i = 0; i < attributes; ++i)
    {
        GLint size = 0;
        GLenum type = 0;
        // A GL query that fails writes nothing; without this reset the name of the previous entry
        // would be read again.
        name[0] = 0;
        glGetActiveAttrib(Program, static_cast<GLuint>(i), nameSize, nullptr, &size, &type, name);
        const std::uint8_t a = guessShaderVertexAttribute(name);
        SShaderVertexAttributeDef& def = VertexAttributeDefs[i];
        if (a < EVA_COUNT)
        {
            def.name = name;
            def.attribute = a;
            // Asked for by name, because the location need not equal the active index i.
            def.index = static_cast<std::uint16_t>(glGetAttribLocation(Program, name));
            // One bit per attribute, so value 3 sets 8. Two inputs with names for the same
            // attribute, such as "pos" and "position", share a bit but keep separate entries.
            VertexAttributeMask |= 1u << a;
        }
        else
        {
            // Marked as no attribute, so that nothing reads the entry as a position stream.
            def.attribute = 0xFF;
        }
    }

    if (uniforms > 0)
    {
        SShaderParameterDef* defs = reinterpret_cast<SShaderParameterDef*>(InfoBlock + parametersAt);
        for (GLint i = 0; i < uniforms; ++i)
            new (&defs[i]) SShaderParameterDef();
        // Uniforms belong to the whole program in GL, so those of both stages go into this one
        // table.
        Parameters[ESS_VERTEX].Defs = defs;
        Parameters[ESS_VERTEX].Count = static_cast<std::uint16_t>(uniforms);
        // Starts at the top so that the minimum taken in the loop works; 255 remains when no light
        // uniform is found.
        LowestLightIndex = 255;
        for (GLint i = 0; i < uniforms; ++i)
        {
            GLint size = 0;
            GLenum glType = 0;
            name[0] = 0;
            glGetActiveUniform(Program, static_cast<GLuint>(i), nameSize, nullptr, &size, &glType, name);
            SShaderParameterDef& def = defs[i];
            def.valueType = valueTypeOf(glType);
            E_SHADER_PARAMETER_TYPE type = guessShaderParameterType(name);
            // A name that tells nothing is sorted by its value type, which must be set by now:
            // samplers become textures, the rest plain constants.
            if (type == ESPT_UNKNOWN)
                type = detail::isSamplerValueType(def.valueType) ? ESPT_TEXTURE : ESPT_CONSTANT;
            def.name = name;
            def.type = static_cast<std::uint16_t>(type);
            def.auxIndex = guessSubIdFromName(name, type);
            // GL reports the number of array elements, which is 1 for a uniform that is not an
            // array.
            def.arraySize = static_cast<std::uint32_t>(std::max(size, 0));
            // GL's -1 for no location turns into 0xFFFFFFFF here, and the sampler check reads it
            // back as a negative number.
            def.offset = static_cast<std::uint32_t>(glGetUniformLocation(Program, name));
            // Relies on the light parameter types lying together in the enum; one added outside
            // this range would not lower the index.
            if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES)
                LowestLightIndex = std::min(LowestLightIndex, def.auxIndex);
        }
    }
    core::releaseProcessBuffer(name);

    ParametersRead = true;
    if (uniforms > 0)
    {
        // Sorting comes before the sampler check, because texture units are counted in table
        // order.
        Parameters[ESS_VERTEX].FirstBindable =
            sortParameters(Parameters[ESS_VERTEX].Defs, static_cast<std::uint16_t>(uniforms));
        refuseSamplersBeyondTextureUnits();
    }
    return true;
}

void CGLSLShader::refuseSamplersBeyondTextureUnits()
{
    if (!Driver)
        return;
    // The samplers of a program take texture units one after the other, in table order, as
    // many as each has elements. One that would reach past the device's units is never bound:
    // the driver refuses those units, and the sampler would read whatever another one left there.
    const std::uint32_t units = Driver->getTextureUnitCount();
    std::uint32_t unit = 0;
    SShaderParameterDef* defs = Parameters[ESS_VERTEX].Defs;
    for (std::uint16_t i = 0; i < Parameters[ESS_VERTEX].Count; ++i)
    {
        SShaderParameterDef& def = defs[i];
        if (!detail::isSamplerValueType(def.valueType) || def.type == ESPT_TEXTURE_BIAS)
            continue;
        const std::uint32_t first = unit;
        // Advances for refused samplers too, so later ones do not move into their units. With 8
        // units and array sizes 4, 3 and 2, the samplers take 0 to 3, 4 to 6 and 7 to 8; the last
        // brings the count to 9 and is refused.
        unit += def.arraySize;
        if (unit <= units || static_cast<std::int32_t>(def.offset) < 0)
            continue;
        os::Printer::logf(ELL_ERROR, "%s: sampler %s needs texture units %u to %u, the device has %u: it is not bound",
                          getName(), def.name.c_str(), first, first + def.arraySize - 1, units);
        // No location: the commit leaves the uniform alone.
        def.offset = 0xFFFFFFFFu;
    }
}

// The compile results are ignored because false is also the answer for a stage compiled before. A
// stage that really failed makes the link fail.
bool CGLSLShader::compileAndLink()
{
    if (VertexCode)
        VertexCode->compileShader();
    if (FragmentCode)
        FragmentCode->compileShader();
    return linkProgram();
}

// Unlike the destructor, this keeps the attribute and parameter tables; they last until a later
// successful link or the destructor frees them.
void CGLSLShader::releaseDriverSpecificResources()
{
    if (Program)
        glDeleteProgram(Program);
    Program = 0;
    releaseShaderCode();
}

void CGLSLShader::updateHash() const
{
    std::uint32_t h = 0;
    CodeSize = 0;
    for (const CGLSLShaderCode* code : {VertexCode.get(), FragmentCode.get()})
    {
        if (!code)
            continue;
        CodeSize += code->getCodeSize();
        const std::uint32_t v = code->getHash();
        // Folds each stage hash in byte by byte, lowest first, vertex before fragment, so swapping
        // the stages gives another result. From h = 0, a stage hash of 0x00000102 runs through 2,
        // 27, 351 and 4563.
        for (int b = 0; b < 4; ++b)
            h = h * 13 + ((v >> (8 * b)) & 0xFF);
    }
    Hash = h;
    HashOutOfDate = false;
}

std::uint32_t CGLSLShader::getHashValue() const
{
    if (HashOutOfDate)
        updateHash();
    return Hash;
}

// Size and hash are computed together by updateHash, so asking for either one refreshes both.
std::uint32_t CGLSLShader::getShaderSize() const
{
    if (HashOutOfDate)
        updateHash();
    return CodeSize;
}

void CGLSLShader::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    IShader::serializeAttributes(out);
    out->push(getName());
    // The group is written even though the code object puts nothing in it. Each push needs its
    // pop, or what follows would land in the wrong group.
    if (VertexCode)
    {
        out->push("VertexShader");
        VertexCode->serializeAttributes(out);
        out->pop();
    }
    if (FragmentCode)
    {
        out->push("FragmentShader");
        FragmentCode->serializeAttributes(out);
        out->pop();
    }
    out->pop();
}

void CGLSLShader::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    // Runs before the push below, so the group is looked up by the name the shader has after the
    // base class has read.
    IShader::deserializeAttributes(in);
    in->push(getName());
    in->push("VertexShader");
    // A code object that is already there is kept untouched, and its compiled stage is simply
    // linked again.
    if (!VertexCode)
        VertexCode = new CGLSLShaderCode(Driver);
    in->pop();
    in->push("FragmentShader");
    if (!FragmentCode)
        FragmentCode = new CGLSLShaderCode(Driver);
    in->pop();
    in->pop();
    compileAndLink();
    // Comes last, since the code objects may have been created just above.
    updateHash();
}

} // namespace video
} // namespace korin
