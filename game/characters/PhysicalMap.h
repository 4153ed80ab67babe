#pragma once
// The level's collision map. Of it exists the result of a floor or ray cast, which the line of
// sight reports; the map itself is not built yet.

class GameObject;

class PhysicalMap
{
public:
    // Kinds of hit.
    enum
    {
        k_hitNone = 0,
        k_hitGameObject = 3
    };

    struct CollisionResult
    {
        int type = k_hitNone;
        // The object hit, for a hit of kind k_hitGameObject.
        GameObject* object = nullptr;
    };
};
