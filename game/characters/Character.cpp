#include "game/characters/Character.h"

void Character::ResetAll() {}

#include "game/characters/FPArms.h"

FPArms::~FPArms() {}
