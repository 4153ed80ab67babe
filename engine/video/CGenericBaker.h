#pragma once
// The batch baker that serves any shader. It remembers the shader that made it; the baking
// itself arrives with the batch driver.

#include "engine/video/IBatchBaker.h"

namespace korin {
namespace video {

class IShader;

class CGenericBaker : public IBatchBaker
{
public:
    // One reference, for the creator. The shader is not counted.
    explicit CGenericBaker(const IShader* shader) : Shader(shader) {}

    const IShader* getShader() const { return Shader; }

private:
    const IShader* Shader;
};

} // namespace video
} // namespace korin
