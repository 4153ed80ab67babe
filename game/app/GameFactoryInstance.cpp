// The program's engine factory, constructed before main so that it is the one in use when the
// device is created. Linked into the program itself (a static library would drop it).

#include "game/app/CustomKorinFactory.h"

CustomKorinFactory CustomKorinFactory::factory;
