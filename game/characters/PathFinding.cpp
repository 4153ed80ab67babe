#include "game/characters/PathFinding.h"

void PathFinding::ResetDebugStats() {}
