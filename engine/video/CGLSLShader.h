#pragma once
// GLSL stages and programs of the OpenGL ES 2 driver: a code object is one compiled stage
// (prefix lines, then the source), a shader is a linked program of a vertex and a fragment
// code object whose active attributes and uniforms fill the IShader tables.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/video/IShader.h"
#include "engine/video/IShaderCode.h"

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

class CGLSLShaderCode : public IShaderCode
{
public:
    // Keeps the source and the prefix with "#define KORIN_OPENGLES_2\n" appended, hashes them
    // and creates the GL shader object of the stage with the prefix and the source as its two
    // strings; compiles at once with `compileNow`.
    CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix, IVideoDriver* driver, bool compileNow);
    // An empty stage: no texts, type EST_EMPTY, no GL shader, hash out of date.
    explicit CGLSLShaderCode(IVideoDriver* driver);
    ~CGLSLShaderCode() override;

    // Writes nothing: the sources are not part of a shader's description.
    void serializeAttributes(io::IAttributes* out) const override;
    // Ignores the attributes and rebuilds the GL shader object from the kept texts, not
    // compiled yet. The driver calls it with none in a re-created GL context.
    void deserializeAttributes(io::IAttributes* in) override;
    void updateHashValue() const override;

    // Hash and size of these texts for a stage of that type.
    void updateHash(const core::stringc& source, const core::stringc& prefix, E_SHADER_TYPE type) const;
    // Makes the GL shader object of the stage when there is none and gives it the strings.
    void createShader(unsigned glStage, const char* const* strings, int count);
    // False at once when already compiled (or without a GL shader); logs the compiler's
    // message on failure and leaves the stage uncompiled.
    bool compileShader() const;

    std::uint32_t getGLShader() const { return GLShader; }
    bool isCompiled() const { return Compiled; }
    E_SHADER_TYPE getShaderType() const { return ShaderType; }
    const core::stringc& getSource() const { return Source; }
    const core::stringc& getPrefix() const { return Prefix; }

private:
    // Creates the GL shader of the kept stage from the kept texts.
    void buildShader();

    [[maybe_unused]] IVideoDriver* Driver;
    std::uint32_t GLShader;
    mutable bool Compiled;
    core::stringc Source;
    core::stringc Prefix;
    E_SHADER_TYPE ShaderType;
};

class CGLSLShader : public IShader
{
public:
    // References both code objects (compiled by the caller), attaches them to a new GL program
    // and, with `linkNow`, links it; a failed link deletes the program and leaves the valid
    // flag clear.
    CGLSLShader(std::uint16_t id, const char* name, const boost::intrusive_ptr<CGLSLShaderCode>& vertex,
                const boost::intrusive_ptr<CGLSLShaderCode>& fragment, IVideoDriver* driver, bool linkNow);
    // The empty program: no id, no name, no code, no GL program.
    explicit CGLSLShader(IVideoDriver* driver);
    ~CGLSLShader() override;

    // "Name" and the tables, then a group named after the shader with a "VertexShader" and a
    // "FragmentShader" group for the code objects it has.
    void serializeAttributes(io::IAttributes* out) const override;
    // Reads the tables it has, makes empty code objects where it has none, then compiles and
    // links again. The groups carry no sources: a shader read into an empty program does not
    // link.
    void deserializeAttributes(io::IAttributes* in) override;
    void releaseDriverSpecificResources() override;
    std::uint32_t getHashValue() const override;
    std::uint32_t getShaderSize() const override;

    // Links the program and reads its active attributes and uniforms into the tables.
    bool linkProgram();
    // Compiles whatever stage is not compiled yet, then links.
    bool compileAndLink();
    // A new GL program for a re-created GL context. The old name belonged to the lost context
    // and may now name another object, so it is forgotten, not deleted.
    void createProgram();
    // Attaches the GL shader of the code object to the program.
    void attachShaderCode(const CGLSLShaderCode* code);
    // Hash and size from the code objects.
    void updateHash() const;

    std::uint32_t getGLProgram() const { return Program; }
    bool areParametersRead() const { return ParametersRead; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getVertexCode() const { return VertexCode; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getFragmentCode() const { return FragmentCode; }

private:
    // Lets go of the attribute and parameter tables.
    void deleteInfo();
    // Takes the location of every sampler whose texture units lie past the device's, with a
    // log line each: such a sampler is never bound.
    void refuseSamplersBeyondTextureUnits();
    void releaseShaderCode();

    boost::intrusive_ptr<CGLSLShaderCode> VertexCode;
    boost::intrusive_ptr<CGLSLShaderCode> FragmentCode;
    std::uint32_t Program;
    mutable std::uint32_t CodeSize;
    mutable std::uint32_t Hash;
    mutable bool HashOutOfDate;
    bool ParametersRead;
    // The one allocation behind both tables: the attribute entries, then the parameter entries.
    unsigned char* InfoBlock;
};

} // namespace video
} // namespace korin
