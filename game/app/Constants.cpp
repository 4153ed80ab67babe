#include "game/app/Constants.h"

int GetConstant(int, int) { return 0; }
