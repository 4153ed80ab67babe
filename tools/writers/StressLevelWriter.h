#pragma once
// A large level on the sample's models, automats, HUD and sounds, for measuring what the frame
// costs as rooms and soldiers grow: a square grid of rooms 800 wide joined by doorways in the
// middle of every shared wall ("r<i>c<j>", bdae::gridLayout), an "HD" crate standing in each room,
// the player in the first room's west half, the soldiers of two teams, the player's enemies and
// the player's side, brought in by spawners standing in pairs of the two teams in neighbouring
// rooms, in sight of each other through the doorway between them, so that every soldier goes
// to meet his enemies and fights them wherever they meet (they keep their rooms updated out of
// the player's sight), the spawners each keeping their soldiers standing, an ammunition box by
// every room's south-west corner, the crate pool's three crates beside the player, and one
// objective: reach the marker in the far corner room.

#include <string>

#include "tools/writers/SampleLevelWriter.h"

namespace tarn {
namespace test {
namespace stress {

// The counts a stress level takes: rooms a square from MinRooms to MaxRooms, soldiers from 0 to
// the spots of the rooms other than the player's (SpotsPerRoom each) and at most MaxSoldiers.
constexpr int MinRooms = 4;
constexpr int MaxRooms = 1024;
constexpr int SpotsPerRoom = 16;
constexpr int MaxSoldiers = 256;
// The most instances of a model the stress level asks a shared pool for (enough for its
// largest fights; each instance is a whole scene of the model).
constexpr int MostSharedInstances = 64;

// Empty when `rooms` and `soldiers` make a stress level; else why not, in a line.
std::string countsRefusal(long rooms, long soldiers);
// Every soldier of the level comes from a spawner, so that as many stand throughout the fight
// as the level has: a fallen one is brought back by the spawner that brought it. One spawner a
// soldier up to MostSpawners (the character manager opens at most 32), past that the soldiers
// shared out over them in turn (8 at most a spawner: MaxSoldiers / MostSpawners).
constexpr int MostSpawners = 32;
int spawnerCount(int soldiers);
// A spawner's name, "sp_<point>" from 0: even points bring in the first team (the player's
// enemies), odd ones the second (the player's side).
std::string spawnerName(int point);
// The soldiers that spawner keeps standing.
int spawnerSoldiers(int soldiers, int point);
// The name the soldiers of a team take (their metatype's): "soldier_t0" or "soldier_t1".
std::string soldierName(int team);
// The level, for counts countsRefusal accepts.
sample::LevelContent stressLevel(int rooms, int soldiers);

} // namespace stress
} // namespace test
} // namespace tarn
