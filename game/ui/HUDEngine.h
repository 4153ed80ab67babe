#pragma once
// A stack of HUD screens built of sprite controls. The HUD lists are not built yet: a pushed
// list adds no screen, so the stack stays empty and nothing is drawn.

class HUDEngine
{
public:
    virtual ~HUDEngine();

    virtual void Push(int listId, int flags);
    virtual void Update(int dt);
    virtual void Draw(float scale, int flags);
    virtual bool IsEmpty() const;
};
