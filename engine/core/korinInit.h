#pragma once
// Engine start-up and shut-down steps. Steps are registered before main by static
// initialisers; the first live device runs them in registration order, the last
// one to go runs them in reverse.

#include <vector>

namespace korin {

typedef void (*InitStep)(bool starting);

extern int InitializationCount;

// Appends the step and returns the number of registered steps; the step does not run now.
int registerInitStep(InitStep step);
std::vector<InitStep>& getInitializationSteps();

// True when this call ran the start-up steps (the count left 0).
bool init();
// True when this call ran the shut-down steps (the count returned to 0). An exit
// without a live init does nothing and returns false.
bool exit();

} // namespace korin
