/*
 * Builds named shaders from source texts or files and shares compiled stages between them. A
 * request first looks for the name among the registered shaders; otherwise each stage gets a
 * prefix of driver options, configuration text and the caller's defines, and is taken from the
 * cache or compiled. The two stages are then linked, and only a valid program is registered under
 * its name. The cache holds its own reference to each stage, so stages outlive their shaders until
 * removeUnusedShaders or the destructor drops them.
 */
#include "engine/video/CGLSLShaderManager.h"

#include <cstring>

#include "engine/core/processBuffer.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

// A whole file in a scratch buffer with a terminating zero; null when it cannot be read.
char* readWhole(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const long size = file->getSize();
    // The upper limit keeps size + 1 within the int that the allocation takes.
    if (size < 0 || size >= 0x7FFFFFFF)
        return nullptr;
    char* text = static_cast<char*>(core::allocProcessBuffer(static_cast<int>(size + 1)));
    if (!text)
        return nullptr;
    const int got = file->read(text, static_cast<unsigned>(size));
    // Terminates after the bytes really read, which may be fewer than the file size. A failed read
    // gives an empty text, not null.
    text[got > 0 ? got : 0] = 0;
    return text;
}

} // namespace

CGLSLShaderManager::CGLSLShaderManager() : AdditionalConfig(nullptr) {}

CGLSLShaderManager::~CGLSLShaderManager()
{
    delete[] AdditionalConfig;
    AdditionalConfig = nullptr;
    // Drops only the cache's references: a stage still used by a living shader stays until that
    // shader goes.
    CodeCache.clear();
}

// Loads the text once. While the file cannot be opened the pointer stays null, so the next shader
// built tries again.
void CGLSLShaderManager::initAdditionalConfig()
{
    if (AdditionalConfig)
        return;
    io::IFileSystem* fileSystem = Driver ? Driver->getFileSystem() : nullptr;
    io::IReadFile* file = fileSystem ? fileSystem->createAndOpenFile("glsl.config") : nullptr;
    if (!file)
        return;
    const long size = file->getSize();
    if (size < 0 || size >= 0x7FFFFFFF)
    {
        file->drop();
        return;
    }
    char* text = new char[static_cast<std::size_t>(size) + 1];
    if (!text)
    {
        file->drop();
        return;
    }
    const int got = file->read(text, static_cast<unsigned>(size));
    file->drop();
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    text[n] = 0;
    // Lets one line of the file carry several directives: "#define A^#define B" becomes two lines.
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == '^')
            text[i] = '\n';
    delete[] AdditionalConfig;
    // The manager owns this array and frees it in its destructor.
    AdditionalConfig = text;
}

core::stringc CGLSLShaderManager::getPrefix() const
{
    core::stringc prefix;
    const std::uint32_t options = Driver ? Driver->getOptions() : 0;
    if (options & OptionUseHighp)
        prefix += "#define KORIN_USE_HIGHP\n";
    if (options & OptionUseBias)
        prefix += "#define KORIN_USE_BIAS\n";
    if (options & OptionForceUseBias)
        prefix += "#define KORIN_FORCE_USE_BIAS\n";
    // Added as it stands, after the option lines; the caller's defines follow directly on its last
    // character.
    if (AdditionalConfig)
        prefix += AdditionalConfig;
    return prefix;
}

boost::intrusive_ptr<CGLSLShaderCode> CGLSLShaderManager::createShaderCode(const char* source, E_SHADER_TYPE type,
                                                                           const char* prefix)
{
    // Built without compiling, so its hash and texts can be compared first. On a cache hit it is
    // dropped together with its GL shader, and no compile is spent.
    boost::intrusive_ptr<CGLSLShaderCode> candidate(new CGLSLShaderCode(source, type, prefix, Driver, false));
    if (!candidate)
        return nullptr;
    // Equal hashes can come from different texts: only an identical stage is shared.
    auto range = CodeCache.equal_range(candidate->getHash());
    for (auto it = range.first; it != range.second; ++it)
    {
        const CGLSLShaderCode& cached = *it->second;
        // Compares with the candidate's prefix and not the argument, because the constructor
        // appended a line to it.
        if (cached.getShaderType() == type && cached.getPrefix() == candidate->getPrefix() &&
            cached.getSource() == candidate->getSource())
            return it->second;
    }
    // Only compiled stages enter the cache, so a broken source is compiled and logged afresh at
    // each request.
    if (!candidate->compileShader())
        return nullptr;
    CodeCache.insert({candidate->getHash(), candidate});
    return candidate;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShaderImpl(const char* name, const char* vertexSource,
                                                                   const char* vertexDefines, const char* fragmentSource,
                                                                   const char* fragmentDefines)
{
    if (!name || !vertexSource || !fragmentSource)
        return nullptr;
    if (!AdditionalConfig)
        initAdditionalConfig();
    const core::stringc prefix = getPrefix();
    core::stringc vertexPrefix = prefix;
    vertexPrefix += vertexDefines ? vertexDefines : "";
    // Ends the caller's defines, so that the directive the stage constructor appends starts on its
    // own line.
    vertexPrefix += "\n";
    core::stringc fragmentPrefix = prefix;
    fragmentPrefix += fragmentDefines ? fragmentDefines : "";
    fragmentPrefix += "\n";
    boost::intrusive_ptr<CGLSLShaderCode> vertex = createShaderCode(vertexSource, EST_VERTEX_SHADER, vertexPrefix.c_str());
    boost::intrusive_ptr<CGLSLShaderCode> fragment =
        createShaderCode(fragmentSource, EST_FRAGMENT_SHADER, fragmentPrefix.c_str());
    // Tested only after both stages were tried, so one run logs the errors of both.
    if (!vertex || !fragment)
        return nullptr;
    boost::intrusive_ptr<CGLSLShader> shader(new CGLSLShader(getNextId(), name, vertex, fragment, Driver, true));
    // Returning here frees the program, but its compiled stages stay cached for the next attempt.
    if (!shader || shader->getID() == IShader::InvalidId || !shader->isValid())
        return nullptr;
    if (insert(shader->getName(), shader, false) == InvalidId)
        return nullptr;
    return shader;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name, const char* vertexSource,
                                                               const char* vertexDefines, const char* fragmentSource,
                                                               const char* fragmentDefines)
{
    if (!name)
        return nullptr;
    // A known name wins: the existing shader is returned and the sources passed in are not
    // compared with it.
    const std::uint16_t id = getId(name);
    if (id != InvalidId)
        return get(id);
    return createShaderImpl(name, vertexSource, vertexDefines, fragmentSource, fragmentDefines);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name, io::IReadFile* vertexFile,
                                                               const char* vertexDefines, io::IReadFile* fragmentFile,
                                                               const char* fragmentDefines)
{
    if (!name)
        return nullptr;
    // Looked up before any reading, so the files are left untouched when the shader exists.
    const std::uint16_t id = getId(name);
    if (id != InvalidId)
        return get(id);
    core::SScopedEnableProcessBufferHeapExcess excess;
    char* vertex = readWhole(vertexFile);
    char* fragment = readWhole(fragmentFile);
    boost::intrusive_ptr<IShader> shader;
    if (vertex && fragment)
        shader = createShaderImpl(name, vertex, vertexDefines, fragment, fragmentDefines);
    // Scratch buffers go back last in, first out.
    if (fragment)
        core::releaseProcessBuffer(fragment);
    if (vertex)
        core::releaseProcessBuffer(vertex);
    return shader;
}

int CGLSLShaderManager::removeUnusedShaders()
{
    // Has to run first: shaders removed here give up their stage references, which lets the count
    // below fall to 1.
    const int removed = IShaderManager::removeUnusedShaders();
    for (auto it = CodeCache.begin(); it != CodeCache.end();)
    {
        // A count of 1 means that only the cache still holds the stage. erase returns the next
        // entry, so the loop steps forward by hand only when it keeps one.
        if (it->second->getReferenceCount() == 1)
            it = CodeCache.erase(it);
        else
            ++it;
    }
    // Counts what the base class removed; the dropped stages are not included.
    return removed;
}

// Ignores the name and registers nothing here. The shader has no GL program until createProgram is
// called on it.
boost::intrusive_ptr<IShader> CGLSLShaderManager::createEmptyShader(const char*)
{
    boost::intrusive_ptr<CGLSLShader> shader(new CGLSLShader(Driver));
    return shader;
}

} // namespace video
} // namespace korin
