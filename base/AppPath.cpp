/*
 * Holds the one definition of the pointer, null until assigned.
 */
#include "base/AppPath.h"

char* m_gAppPath = nullptr;
