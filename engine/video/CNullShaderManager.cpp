/*
 * Hands out null-driver shaders by name: a known name gives the registered shader, a new one a
 * fresh shader under the next id.
 */
#include "engine/video/CNullShaderManager.h"

namespace korin {
namespace video {

boost::intrusive_ptr<IShader> CNullShaderManager::createShader(const char* name)
{
    if (!name)
        return nullptr;
    const std::uint16_t id = getId(name);
    if (id != InvalidId)
        return get(id);
    boost::intrusive_ptr<IShader> shader(new CNullShader(getNextId(), name, Driver));
    // The key is the name the shader itself reports, passed with false because it is no separate
    // copy for the collection to free.
    if (insert(shader->getName(), shader, false) == InvalidId)
        return nullptr;
    return shader;
}

int CNullShaderManager::removeUnusedShaders() { return IShaderManager::removeUnusedShaders(); }

boost::intrusive_ptr<IShader> CNullShaderManager::createEmptyShader(const char*)
{
    return boost::intrusive_ptr<IShader>(new CNullShader(Driver));
}

} // namespace video
} // namespace korin
