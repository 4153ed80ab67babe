#pragma once
// The shaders of one video driver, by name and id, with their ".shd" descriptions saved to
// and loaded from the shader directories. The GLSL and the null driver each derive their own
// manager, which makes the concrete shaders.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SIDedCollection.h"
#include "engine/core/korinMemory.h"
#include "engine/video/IShader.h"

namespace korin {
namespace video {

class IVideoDriver;

class IShaderManager : public core::detail::SIDedCollection<boost::intrusive_ptr<IShader>, std::uint16_t>
{
public:
    typedef std::vector<core::stringc, core::SAllocator<core::stringc>> SDirectoryList;

    // Paths are formatted into a buffer of this size; a longer one is not used.
    static constexpr int PathBufferSize = 250;

    // No driver yet, no search directories, shader directory ".".
    IShaderManager();
    // Lets go of every shader of the collection.
    ~IShaderManager() override;

    // Binds the manager to its driver and makes the working directory of the driver's file
    // system the shader directory; with `addWorkingDirectory`, also a search directory (once).
    virtual void init(IVideoDriver* driver, bool addWorkingDirectory);
    // Removes the shaders nothing but the collection holds; returns how many went.
    virtual int removeUnusedShaders();
    // Asks every shader, in name order, to free its GPU objects.
    virtual void clearDriverSpecificResources();
    // A new shader of the concrete kind without tables; not registered.
    virtual boost::intrusive_ptr<IShader> createEmptyShader(const char* name) = 0;

    // Reads the ".shd" file of that name from the latest search directory that holds it into
    // an empty shader and registers it under the name it has then, with the id the collection
    // gives it. False, with nothing registered, for another extension, a file found nowhere,
    // a failure to make the shader, reader or attribute set, or a name already registered.
    bool loadShader(const char* fileName);
    // Writes the shader's description into the shader directory, as "<fileName>" when it ends
    // in ".shd" and as "<fileName>.shd" otherwise. False when nothing could be written.
    bool serializeShader(const boost::intrusive_ptr<IShader>& shader, const char* fileName);

    IVideoDriver* getDriver() const { return Driver; }
    const core::stringc& getShaderDirectory() const { return ShaderDirectory; }
    const SDirectoryList& getSearchDirectories() const { return SearchDirectories; }

protected:
    IVideoDriver* Driver;
    SDirectoryList SearchDirectories;
    core::stringc ShaderDirectory;
};

} // namespace video
} // namespace korin
