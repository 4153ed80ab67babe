#include "game/world/PostEffects.h"

PostEffects* PostEffects::s_instance = nullptr;

PostEffects::PostEffects(CustomSceneManager*) { s_instance = this; }

PostEffects::~PostEffects()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void PostEffects::PreDraw() {}

void PostEffects::PostDraw() {}

void PostEffects::DesactivateEffect() {}
