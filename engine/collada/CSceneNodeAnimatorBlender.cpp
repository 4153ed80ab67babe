#include "engine/collada/CSceneNodeAnimatorBlender.h"

namespace korin {
namespace collada {

void CSceneNodeAnimatorBlender::normalizeWeights()
{
    if (Weights.empty())
        return;
    float sum = 0.f;
    for (float w : Weights)
        sum += w;
    if (sum == 0.f)
    {
        Weights[0] = 1.f;
        return;
    }
    for (float& w : Weights)
        w /= sum;
}

} // namespace collada
} // namespace korin
