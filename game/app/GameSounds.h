#pragma once
// The game's sound manager over the game's own resource index, constants table and application
// folder. The sound manager is built without the application (its tests run it on doubles), so the
// application installs these itself.

// Installs the game's resources in the sound manager and makes it (once).
void createGameSoundManager();
