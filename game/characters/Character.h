#pragma once
// A soldier of a level as the menus see it. Characters are not built yet: no level makes one,
// and resetting one has nothing to end.

class Character
{
public:
    virtual ~Character();

    // Ends running actions and clears targets, attackers and held items.
    virtual void ResetAll();
};
