#pragma once
// The shaders of the OpenGL ES 2 driver: every stage gets a prefix (option defines, then the
// contents of "glsl.config", then the caller's defines), stages are compiled once through a
// cache keyed by their hash, and linked programs are registered by name.

#include <cstdint>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinMemory.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/IShaderManager.h"

namespace korin {
namespace io {
class IReadFile;
}

namespace video {

class CGLSLShaderManager : public IShaderManager
{
public:
    // Driver option bits that choose the precision and bias defines.
    static constexpr std::uint32_t OptionUseHighp = 0x400;
    static constexpr std::uint32_t OptionUseBias = 0x800;
    static constexpr std::uint32_t OptionForceUseBias = 0x1000;

    CGLSLShaderManager();
    ~CGLSLShaderManager() override;

    // The registered shader of that name whatever the sources, else a new one; null when a
    // stage does not compile or the program does not link.
    boost::intrusive_ptr<IShader> createShader(const char* name, const char* vertexSource, const char* vertexDefines,
                                               const char* fragmentSource, const char* fragmentDefines);
    // The same with the sources read whole from files the caller keeps.
    boost::intrusive_ptr<IShader> createShader(const char* name, io::IReadFile* vertexFile, const char* vertexDefines,
                                               io::IReadFile* fragmentFile, const char* fragmentDefines);
    boost::intrusive_ptr<IShader> createShaderImpl(const char* name, const char* vertexSource, const char* vertexDefines,
                                                   const char* fragmentSource, const char* fragmentDefines);
    // A compiled code object, shared with every earlier request of the same type, prefix and
    // source; null when it does not compile.
    boost::intrusive_ptr<CGLSLShaderCode> createShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix);
    // Reads "glsl.config" when it is not loaded yet; "^" stands for a line break.
    void initAdditionalConfig();

    int removeUnusedShaders() override;
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;

    // The text in front of a stage's defines for the current options and configuration.
    core::stringc getPrefix() const;
    const char* getAdditionalConfig() const { return AdditionalConfig; }
    std::size_t getCodeCacheSize() const { return CodeCache.size(); }

private:
    typedef std::multimap<std::uint32_t, boost::intrusive_ptr<CGLSLShaderCode>, std::less<std::uint32_t>,
                          core::SAllocator<std::pair<const std::uint32_t, boost::intrusive_ptr<CGLSLShaderCode>>>>
        SCodeCache;

    SCodeCache CodeCache;
    char* AdditionalConfig;
};

} // namespace video
} // namespace korin
