#include "game/characters/Character.h"

Character::~Character() {}

void Character::ResetAll() {}
