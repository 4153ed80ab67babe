#pragma once
// GLSL stages and programs of the OpenGL ES 2 driver: a code object is one compiled stage
// (prefix lines, then the source), a shader is a linked program of a vertex and a fragment
// code object whose active attributes and uniforms fill the IShader tables.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"
#include "engine/video/IShader.h"

namespace korin {
namespace video {

enum E_SHADER_TYPE
{
    EST_VERTEX_SHADER = 4,
    EST_FRAGMENT_SHADER = 14,
    EST_EMPTY = 16
};

// The attribute a GLSL attribute name stands for (the part after a first '.', any case);
// 255 for a name that is none of the known ones.
std::uint8_t guessShaderVertexAttribute(const char* name);

class CGLSLShaderCode : public IReferenceCounted
{
public:
    // Keeps the source and the prefix with "#define KORIN_OPENGLES_2\n" appended, hashes them
    // and creates the GL shader object of the stage with the prefix and the source as its two
    // strings; compiles at once with `compileNow`.
    CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix, IVideoDriver* driver, bool compileNow);
    ~CGLSLShaderCode() override;

    // False at once when already compiled; logs the compiler's message on failure.
    bool compileShader() const;

    std::uint32_t getHash() const { return Hash; }
    std::uint32_t getCodeSize() const { return CodeSize; }
    std::uint32_t getGLShader() const { return GLShader; }
    bool isCompiled() const { return Compiled; }
    E_SHADER_TYPE getShaderType() const { return ShaderType; }
    const core::stringc& getSource() const { return Source; }
    const core::stringc& getPrefix() const { return Prefix; }

private:
    void updateHash();

    IVideoDriver* Driver;
    std::uint32_t GLShader;
    mutable bool Compiled;
    core::stringc Source;
    core::stringc Prefix;
    E_SHADER_TYPE ShaderType;
    std::uint32_t Hash;
    std::uint32_t CodeSize;
};

class CGLSLShader : public IShader
{
public:
    // References both code objects (compiled by the caller), attaches them to a new GL program
    // and, with `linkNow`, links it; a failed link leaves the valid flag clear.
    CGLSLShader(std::uint16_t id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow);
    // The empty program: no id, no name, no code, no GL program.
    explicit CGLSLShader(IVideoDriver* driver);
    ~CGLSLShader() override;

    bool linkProgram();

    void releaseDriverSpecificResources() override;
    std::uint32_t getHashValue() const override;
    std::uint32_t getShaderSize() const override;

    std::uint32_t getGLProgram() const { return Program; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getVertexCode() const { return VertexCode; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getFragmentCode() const { return FragmentCode; }

private:
    void deleteInfo();

    boost::intrusive_ptr<CGLSLShaderCode> VertexCode;
    boost::intrusive_ptr<CGLSLShaderCode> FragmentCode;
    std::uint32_t Program;
    SShaderParameterDef* OwnedParameters;
};

} // namespace video
} // namespace korin
