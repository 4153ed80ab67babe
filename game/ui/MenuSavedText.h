#pragma once
// The texts that the glyph pre-caching pass keeps aside while it fills fields with glyph files,
// for menus that save their own fields after the base's. The save pass and the restore pass
// walk the same fields in the same order.

#include "game/ui/MenuBase.h"

// Appends the text and its zero at the cursor and moves the end with it; false (nothing kept,
// and nothing kept after it either) when it does not fit, so that the field keeps its text.
bool SaveMenuText(MenuBase::SavedTextBuffer& buffer, const char* text);

// The next kept text, with the cursor moved past it; null when none is left.
const char* RestoreMenuText(MenuBase::SavedTextBuffer& buffer);
