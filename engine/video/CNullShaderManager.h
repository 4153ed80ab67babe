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
    CNullShader(std::uint16_t id, const char* name, IVideoDriver* driver) : IShader(id, name, driver) {}
    // The empty shader of the null driver: no name, id 0.
    explicit CNullShader(IVideoDriver* driver) : IShader(0, "", driver) {}

    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }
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
