#include "game/characters/Character.h"

#include "game/characters/FPArms.h"

FPArms::~FPArms() {}
