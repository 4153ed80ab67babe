/*
 * Moves shaders between the manager's collection and XML description files, through the file
 * system of the bound driver. init() must come first: without a driver, loadShader() and
 * serializeShader() return false. Loading goes through SearchDirectories, fills an empty shader
 * made by the derived manager and registers it; saving writes into ShaderDirectory alone. Paths
 * are built in a scratch buffer, and the files, readers, writers and attribute sets made on the
 * way are released with drop() before returning.
 */
#include "engine/video/IShaderManager.h"

#include <cstdio>
#include <cstring>

#include "engine/core/processBuffer.h"
#include "engine/io/CXMLAttributesReader.h"
#include "engine/io/CXMLAttributesWriter.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace video {

namespace {

const char* const ShaderExtension = ".shd";

// The comparison is case-sensitive, and the length test keeps the pointer from starting before the
// name: "a.shd" has its last 4 characters compared, "shd" is refused.
bool hasShaderExtension(const char* fileName)
{
    const std::size_t length = std::strlen(fileName);
    return length >= 4 && std::strcmp(fileName + length - 4, ShaderExtension) == 0;
}

// "<directory>/<name><suffix>" into the buffer; false when it does not fit.
bool formatPath(char* buffer, const char* directory, const char* name, const char* suffix)
{
    // snprintf returns the length the whole path needs without its terminator, so with a buffer of
    // 250 a path of 249 characters passes and one of 250 is refused instead of being used cut
    // short.
    const int length = std::snprintf(buffer, IShaderManager::PathBufferSize, "%s/%s%s", directory, name, suffix);
    return length >= 0 && length < IShaderManager::PathBufferSize;
}

// A path buffer from the scratch heap for the length of a call.
class SPathBuffer
{
public:
    SPathBuffer() : Data(static_cast<char*>(core::allocProcessBuffer(IShaderManager::PathBufferSize))) {}
    ~SPathBuffer() { core::releaseProcessBuffer(Data); }
    SPathBuffer(const SPathBuffer&) = delete;
    SPathBuffer& operator=(const SPathBuffer&) = delete;

    char* get() const { return Data; }

private:
    char* Data;
};

} // namespace

IShaderManager::IShaderManager() : Driver(nullptr), ShaderDirectory(".") {}

IShaderManager::~IShaderManager() {}

void IShaderManager::init(IVideoDriver* driver, bool addWorkingDirectory)
{
    Driver = driver;
    io::IFileSystem* fileSystem = Driver ? Driver->getFileSystem() : nullptr;
    if (fileSystem)
    {
        const char* working = fileSystem->getWorkingDirectory();
        // No working directory gives an empty ShaderDirectory; without a driver or file system it
        // stays as it was.
        ShaderDirectory = working ? working : "";
    }
    if (!addWorkingDirectory)
        return;
    // Directories are compared as text, so another init() with the same working directory adds no
    // second entry. A new one goes to the end, where loadShader() lets it win over the earlier
    // ones.
    for (const core::stringc& directory : SearchDirectories)
        if (directory == ShaderDirectory)
            return;
    SearchDirectories.push_back(ShaderDirectory);
}

int IShaderManager::removeUnusedShaders() { return static_cast<int>(removeAll(false)); }

void IShaderManager::clearDriverSpecificResources()
{
    // The shaders stay registered; only their driver objects go. An entry without a shader is
    // skipped.
    for (const_id_iterator it = idBegin(); it != idEnd(); ++it)
    {
        const boost::intrusive_ptr<IShader>& shader = get(it->second.Id);
        if (shader)
            shader->releaseDriverSpecificResources();
    }
}

bool IShaderManager::loadShader(const char* fileName)
{
    if (!fileName || !hasShaderExtension(fileName))
        return false;
    io::IFileSystem* fileSystem = Driver ? Driver->getFileSystem() : nullptr;
    if (!fileSystem)
        return false;

    const core::SScopedEnableProcessBufferHeapExcess excess;
    io::IReadFile* file = nullptr;
    {
        // The inner block hands the scratch buffer back before the file is parsed.
        const SPathBuffer path;
        if (!path.get())
            return false;
        // Every directory that holds the file is opened in turn; the latest one wins and the
        // file opened before it is let go.
        for (const core::stringc& directory : SearchDirectories)
        {
            if (!formatPath(path.get(), directory.c_str(), fileName, "") || !fileSystem->existFile(path.get()))
                continue;
            io::IReadFile* opened = fileSystem->createAndOpenFile(path.get());
            if (!opened)
                continue;
            if (file)
                file->drop();
            file = opened;
        }
    }
    if (!file)
        return false;

    boost::intrusive_ptr<IShader> shader = createEmptyShader(fileName);
    if (!shader)
    {
        file->drop();
        return false;
    }
    // The reader takes in the whole text when it is made, so the file can go right after.
    io::IXMLReader* reader = fileSystem->createXMLReader(file);
    file->drop();
    io::IAttributes* attributes = fileSystem->createEmptyAttributes(Driver);
    bool loaded = false;
    if (reader && attributes)
    {
        io::CXMLAttributesReader attributesReader(reader, false);
        if (attributesReader.read(attributes))
        {
            shader->deserializeAttributes(attributes);
            // The collection keeps its own copy of the name: the shader's may change later.
            const char* name = shader->getName();
            const std::size_t length = std::strlen(name);
            char* key = new char[length + 1];
            if (key)
            {
                std::memcpy(key, name, length + 1);
                // insert() answers InvalidId for a name already taken; loaded then stays false and
                // the local pointer lets go of the shader on return.
                const std::uint16_t id = insert(key, shader, true);
                if (id != InvalidId)
                {
                    shader->ID = id;
                    loaded = true;
                }
            }
        }
    }
    if (attributes)
        attributes->drop();
    if (reader)
        reader->drop();
    return loaded;
}

bool IShaderManager::serializeShader(const boost::intrusive_ptr<IShader>& shader, const char* fileName)
{
    if (!shader || !fileName)
        return false;
    io::IFileSystem* fileSystem = Driver ? Driver->getFileSystem() : nullptr;
    if (!fileSystem)
        return false;

    const core::SScopedEnableProcessBufferHeapExcess excess;
    io::IXMLWriter* writer = nullptr;
    {
        const SPathBuffer path;
        // Returning from here still releases the buffer, through its destructor. "glow" becomes
        // "<ShaderDirectory>/glow.shd", while "glow.shd" gets no second extension.
        if (!path.get() ||
            !formatPath(path.get(), ShaderDirectory.c_str(), fileName, hasShaderExtension(fileName) ? "" : ShaderExtension))
            return false;
        writer = fileSystem->createXMLWriter(path.get());
    }
    if (!writer)
        return false;
    io::IAttributes* attributes = fileSystem->createEmptyAttributes(Driver);
    if (!attributes)
    {
        writer->drop();
        return false;
    }
    shader->serializeAttributes(attributes);
    bool written = false;
    {
        // The block ends the attribute writer before the XML writer it works on is dropped.
        io::CXMLAttributesWriter attributesWriter(writer, true);
        written = attributesWriter.write(attributes);
    }
    attributes->drop();
    writer->drop();
    return written;
}

} // namespace video
} // namespace korin
