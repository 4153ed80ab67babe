#pragma once
// The path finder as the application shell sees it.

class PathFinding
{
public:
    // Clears the path finder's per-frame debug counters. No counters are kept yet.
    static void ResetDebugStats();
};
