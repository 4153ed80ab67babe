#include "engine/video/CGLSLShader.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/guessShaderParameter.h"

namespace korin {
namespace video {

namespace {

struct SAttributeName
{
    const char* Name;
    std::uint8_t Attribute;
};

const SAttributeName AttributeNames[] = {
    {"vertex", EVA_POSITION},       {"pos", EVA_POSITION},          {"position", EVA_POSITION},
    {"vertices", EVA_POSITION},     {"normal", EVA_NORMAL},         {"normals", EVA_NORMAL},
    {"tangent", EVA_TANGENT},       {"tangents", EVA_TANGENT},      {"binormal", EVA_BINORMAL},
    {"binormals", EVA_BINORMAL},    {"diffuse", EVA_COLOR0},        {"color", EVA_COLOR0},
    {"color0", EVA_COLOR0},         {"color1", EVA_COLOR1},         {"secondarycolor", EVA_COLOR1},
    {"alternatecolor", EVA_COLOR1}, {"coord", EVA_TEXCOORD0},       {"coord0", EVA_TEXCOORD0},
    {"texcoord", EVA_TEXCOORD0},    {"texcoord0", EVA_TEXCOORD0},   {"skinweights", EVA_SKIN_WEIGHTS},
    {"skinweight", EVA_SKIN_WEIGHTS}, {"skinindices", EVA_SKIN_INDICES}, {"skinindex", EVA_SKIN_INDICES},
};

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
    case GL_SAMPLER_CUBE:
        return ESPVT_SAMPLERCUBE;
    default:
        return ESPVT_UNKNOWN;
    }
}

const char* stageWord(E_SHADER_TYPE type) { return type == EST_VERTEX_SHADER ? "vertex" : "fargment"; }

} // namespace

std::uint8_t guessShaderVertexAttribute(const char* name)
{
    if (!name)
        return 0xFF;
    const char* dot = std::strchr(name, '.');
    std::string lower(dot ? dot + 1 : name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const SAttributeName& entry : AttributeNames)
        if (lower == entry.Name)
            return entry.Attribute;
    for (int k = 1; k <= 7; ++k)
        if (lower == "coord" + std::to_string(k) || lower == "texcoord" + std::to_string(k))
            return static_cast<std::uint8_t>(EVA_TEXCOORD0 + k);
    return 0xFF;
}

CGLSLShaderCode::CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix, IVideoDriver* driver,
                                 bool compileNow)
    : IReferenceCounted(0), Driver(driver), GLShader(0), Compiled(false), Source(source ? source : ""),
      Prefix(prefix ? prefix : ""), ShaderType(type), Hash(0), CodeSize(0)
{
    Prefix += "#define KORIN_OPENGLES_2\n";
    updateHash();
    GLShader = glCreateShader(type == EST_VERTEX_SHADER ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (GLShader)
    {
        const char* strings[2] = {Prefix.c_str(), Source.c_str()};
        glShaderSource(GLShader, 2, strings, nullptr);
    }
    if (compileNow)
        compileShader();
}

CGLSLShaderCode::~CGLSLShaderCode()
{
    if (GLShader)
        glDeleteShader(GLShader);
}

void CGLSLShaderCode::updateHash()
{
    CodeSize = static_cast<std::uint32_t>(Source.size() + Prefix.size());
    std::uint32_t h = static_cast<std::uint32_t>(ShaderType);
    for (unsigned char c : std::string(Prefix.c_str()))
        h = h * 13 + c;
    for (unsigned char c : std::string(Source.c_str()))
        h = h * 13 + c;
    Hash = h;
}

bool CGLSLShaderCode::compileShader() const
{
    if (Compiled || !GLShader)
        return false;
    glCompileShader(GLShader);
    GLint status = 0, length = 0;
    glGetShaderiv(GLShader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(GLShader, GL_INFO_LOG_LENGTH, &length);
    std::string log;
    if (length > 1)
    {
        log.resize(static_cast<std::size_t>(length));
        glGetShaderInfoLog(GLShader, length, nullptr, &log[0]);
        log.resize(std::strlen(log.c_str()));
    }
    if (!status)
    {
        std::string text = std::string("GLSL ") + stageWord(ShaderType) + " shader failed to compile\n" + log;
        os::Printer::log(text.c_str(), ELL_ERROR);
        return false;
    }
    if (log.find("WARNING") != std::string::npos)
    {
        std::string text = std::string("GLSL ") + stageWord(ShaderType) + " shader program have warnings\n" + log;
        os::Printer::log(text.c_str(), ELL_WARNING);
    }
    Compiled = true;
    return true;
}

CGLSLShader::CGLSLShader(std::uint16_t id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                         const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow)
    : IShader(id, name, driver), VertexCode(vertex), FragmentCode(fragment), Program(0), OwnedParameters(nullptr)
{
    Program = glCreateProgram();
    if (Program && VertexCode && VertexCode->getGLShader())
        glAttachShader(Program, VertexCode->getGLShader());
    if (Program && FragmentCode && FragmentCode->getGLShader())
        glAttachShader(Program, FragmentCode->getGLShader());
    if (linkNow && !linkProgram())
    {
        if (Program)
            glDeleteProgram(Program);
        Program = 0;
    }
}

CGLSLShader::CGLSLShader(IVideoDriver* driver)
    : IShader(0, "", driver), Program(0), OwnedParameters(nullptr)
{
}

CGLSLShader::~CGLSLShader()
{
    if (Program)
        glDeleteProgram(Program);
    deleteInfo();
}

void CGLSLShader::deleteInfo()
{
    delete[] VertexAttributeDefs;
    VertexAttributeDefs = nullptr;
    VertexAttributeCount = 0;
    VertexAttributeMask = 0;
    delete[] OwnedParameters;
    OwnedParameters = nullptr;
    Parameters[ESS_VERTEX] = SParameterTable();
}

bool CGLSLShader::linkProgram()
{
    if (!Program)
    {
        Valid = 0;
        return false;
    }
    glLinkProgram(Program);
    GLint status = 0, length = 0;
    glGetProgramiv(Program, GL_LINK_STATUS, &status);
    glGetProgramiv(Program, GL_INFO_LOG_LENGTH, &length);
    std::string log;
    if (length > 1)
    {
        log.resize(static_cast<std::size_t>(length));
        glGetProgramInfoLog(Program, length, nullptr, &log[0]);
        log.resize(std::strlen(log.c_str()));
    }
    if (!status)
    {
        std::string text = std::string(getName()) + " : GLSL shader program failed to link\n" + log;
        os::Printer::log(text.c_str(), ELL_ERROR);
        Valid = 0;
        return false;
    }
    if (!log.empty())
    {
        std::string text = std::string(getName()) + " : GLSL shader program has warnings\n" + log;
        os::Printer::log(text.c_str(), ELL_WARNING);
    }

    GLint attributes = 0, uniforms = 0, attributeLength = 0, uniformLength = 0;
    glGetProgramiv(Program, GL_ACTIVE_ATTRIBUTES, &attributes);
    glGetProgramiv(Program, GL_ACTIVE_UNIFORMS, &uniforms);
    deleteInfo();
    glGetProgramiv(Program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    if (uniforms > 0 && attributeLength == 0)
    {
        os::Printer::log(getName(), "failed to find attribute information", ELL_ERROR);
        return false;
    }
    glGetProgramiv(Program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    if (uniforms > 0 && uniformLength == 0)
    {
        os::Printer::log(getName(), "failed to find uniform information", ELL_ERROR);
        return false;
    }
    attributes = std::clamp<GLint>(attributes, 0, 255);
    uniforms = std::clamp<GLint>(uniforms, 0, 0x7FFF);

    std::vector<char> name(static_cast<std::size_t>(std::max(attributeLength, uniformLength)) + 1, 0);
    if (attributes > 0)
    {
        VertexAttributeDefs = new SShaderVertexAttributeDef[static_cast<std::size_t>(attributes)];
        VertexAttributeCount = static_cast<std::uint8_t>(attributes);
        for (GLint i = 0; i < attributes; ++i)
        {
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(Program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &type,
                              name.data());
            const std::uint8_t a = guessShaderVertexAttribute(name.data());
            if (a < EVA_COUNT)
            {
                VertexAttributeDefs[i].name = name.data();
                VertexAttributeDefs[i].attribute = a;
                VertexAttributeDefs[i].index = static_cast<std::uint16_t>(glGetAttribLocation(Program, name.data()));
                VertexAttributeMask |= 1u << a;
            }
        }
    }
    if (uniforms > 0)
    {
        OwnedParameters = new SShaderParameterDef[static_cast<std::size_t>(uniforms)];
        LowestLightIndex = 255;
        for (GLint i = 0; i < uniforms; ++i)
        {
            GLint size = 0;
            GLenum glType = 0;
            glGetActiveUniform(Program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &glType,
                               name.data());
            SShaderParameterDef& def = OwnedParameters[i];
            def.valueType = valueTypeOf(glType);
            E_SHADER_PARAMETER_TYPE type = guessShaderParameterType(name.data());
            if (type == ESPT_UNKNOWN)
                type = detail::isSamplerValueType(def.valueType) ? ESPT_TEXTURE : ESPT_CONSTANT;
            def.name = name.data();
            def.type = static_cast<std::uint16_t>(type);
            def.auxIndex = guessSubIdFromName(name.data(), type);
            def.arraySize = static_cast<std::uint32_t>(std::max(size, 1));
            def.offset = static_cast<std::uint32_t>(glGetUniformLocation(Program, name.data()));
            if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES)
                LowestLightIndex = std::min(LowestLightIndex, def.auxIndex);
        }
        Parameters[ESS_VERTEX].Defs = OwnedParameters;
        Parameters[ESS_VERTEX].Count = static_cast<std::uint16_t>(uniforms);
        Parameters[ESS_VERTEX].FirstBindable = sortParameters(OwnedParameters, static_cast<std::uint16_t>(uniforms));
    }
    return true;
}

void CGLSLShader::releaseDriverSpecificResources()
{
    if (Program)
        glDeleteProgram(Program);
    Program = 0;
    VertexCode = nullptr;
    FragmentCode = nullptr;
}

std::uint32_t CGLSLShader::getHashValue() const
{
    std::uint32_t h = 0;
    for (const boost::intrusive_ptr<CGLSLShaderCode>* code : {&VertexCode, &FragmentCode})
    {
        if (!*code)
            continue;
        const std::uint32_t v = (*code)->getHash();
        for (int b = 0; b < 4; ++b)
            h = h * 13 + ((v >> (8 * b)) & 0xFF);
    }
    return h;
}

std::uint32_t CGLSLShader::getShaderSize() const
{
    std::uint32_t size = 0;
    if (VertexCode)
        size += VertexCode->getCodeSize();
    if (FragmentCode)
        size += FragmentCode->getCodeSize();
    return size;
}

} // namespace video
} // namespace korin
