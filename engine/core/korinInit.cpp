#include "engine/core/korinInit.h"

namespace korin {

int InitializationCount = 0;

std::vector<InitStep>& getInitializationSteps()
{
    static std::vector<InitStep> steps;
    return steps;
}

int registerInitStep(InitStep step)
{
    std::vector<InitStep>& steps = getInitializationSteps();
    steps.push_back(step);
    return static_cast<int>(steps.size());
}

bool init()
{
    if (InitializationCount != 0)
    {
        ++InitializationCount;
        return false;
    }
    // Index loop: a step may register further steps, which then wait for the next start-up.
    std::vector<InitStep>& steps = getInitializationSteps();
    const std::size_t count = steps.size();
    for (std::size_t i = 0; i < count; ++i)
        steps[i](true);
    InitializationCount = 1;
    return true;
}

bool exit()
{
    // An exit without a matching init changes nothing: a negative count would make
    // the next init skip the start-up steps.
    if (InitializationCount <= 0)
        return false;
    --InitializationCount;
    if (InitializationCount != 0)
        return false;
    std::vector<InitStep>& steps = getInitializationSteps();
    for (std::size_t i = steps.size(); i-- > 0;)
        steps[i](false);
    return true;
}

} // namespace korin
