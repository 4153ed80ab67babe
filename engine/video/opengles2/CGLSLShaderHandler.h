#pragma once
// The programmable driver's shading-language record: the GLSL ES version the device offers and
// the check that decides, at start-up, whether the driver can run on it.

#include <cstdint>

namespace korin {
namespace video {

class IShaderManager;

class CGLSLShaderHandler
{
public:
    CGLSLShaderHandler() = default;

    bool initShaderHandler(IShaderManager* shaderManager);
    // Whether GLSL ES shaders can be used with this GL version (major * 100 + minor); records
    // the shading-language version.
    bool doVersionCheck(std::uint32_t glVersion);
    // The same with the shading-language version text given.
    bool doVersionCheck(std::uint32_t glVersion, const char* languageVersion);

    // Major * 100 + first decimal (100 for 1.00); 0 before the check.
    std::uint32_t getVersion() const { return Version; }

protected:
    std::uint32_t Version = 0;
};

} // namespace video
} // namespace korin
