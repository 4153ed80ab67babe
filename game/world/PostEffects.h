#pragma once
// The post effects drawn over the 3D scene. The effects are not built yet: they draw nothing.

class CustomSceneManager;

class PostEffects
{
public:
    // Null while none exist.
    static PostEffects* s_instance;

    explicit PostEffects(CustomSceneManager* sceneManager);
    virtual ~PostEffects();

    virtual void PreDraw();
    virtual void PostDraw();
    virtual void DesactivateEffect();
};
