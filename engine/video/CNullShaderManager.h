#pragma once
// The shaders of the null driver: programs that only carry an id and a name, so that
// materials can be built and compared where nothing is drawn.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"

namespace korin {
namespace video {

class CNullShader : public IShader
{
public:
    // A named shader: its hash is its id, and it reads positions only.
    CNullShader(std::uint16_t id, const char* name, IVideoDriver* driver) : IShader(id, name, driver), HashValue(id)
    {
        VertexAttributeMask = 1;
    }
    // The empty shader of the null driver: no name, id 0.
    explicit CNullShader(IVideoDriver* driver) : IShader(0, "", driver) {}

    void deserializeAttributes(io::IAttributes* in) override
    {
        IShader::deserializeAttributes(in);
        updateHash();
    }
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override
    {
        if (HashDirty)
            updateHash();
        return HashValue;
    }
    // Nothing is compiled, so there is no source to measure.
    std::uint32_t getShaderSize() const override
    {
        if (HashDirty)
            updateHash();
        return ShaderSize;
    }
    // There is no device to bind it on.
    virtual void bindShader() {}

private:
    // The content of a null shader is its id.
    void updateHash() const
    {
        HashValue = ID;
        HashDirty = false;
    }

    mutable std::uint32_t HashValue = 0;
    mutable bool HashDirty = false;
    std::uint32_t ShaderSize = 0;
};

class CNullShaderManager : public IShaderManager
{
public:
    // The registered shader of that name, else a new one under the next id. Never fails
    // while ids are left; null for a null name or a full collection.
    boost::intrusive_ptr<IShader> createShader(const char* name);
    int removeUnusedShaders() override;
    // Not registered; the name is not used.
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
};

} // namespace video
} // namespace korin
