/*
 * Defines one global character pointer that starts out null.
 */
#include "game/app/base/AppPath.h"

char* m_gAppPath = nullptr;
