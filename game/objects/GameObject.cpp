#include "game/objects/GameObject.h"

GameObject::~GameObject() {}

bool GameObject::CalculateScreenBoundingBox(korin::core::rect<float>&) { return false; }
