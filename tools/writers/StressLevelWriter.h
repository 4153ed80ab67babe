#pragma once
// A large level on the sample's models, automats, HUD and sounds, for measuring what the frame
// costs as rooms and soldiers grow: a square grid of rooms 800 wide joined by doorways in the
// middle of every shared wall ("r<i>c<j>", bdae::gridLayout), an "HD" crate standing in each room,
// the player in the first room's west half, the soldiers spread over the other rooms in pairs
// of two teams, the player's enemies and the player's side, that fight each other wherever they
// stand (they keep their rooms updated out of the player's sight), spawners that bring the
// fallen back, an ammunition box by every room's south-west corner, the crate pool's three
// crates beside the player, and one objective: reach the marker in the far corner room.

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
// The most instances of a model the world keeps in a shared pool.
constexpr int MostSharedInstances = 64;

// Empty when `rooms` and `soldiers` make a stress level; else why not, in a line.
std::string countsRefusal(long rooms, long soldiers);
// The soldiers' names: "soldier_<k>" from 0; even k in the first team (the player's enemies),
// odd k in the second (the player's side).
std::string soldierName(int k);
// The rooms with spawners: the first rooms that hold soldiers, from room 1, at most SpawnerRooms
// (two points a room: the character manager opens at most 32).
constexpr int SpawnerRooms = 16;
int spawnerRoomCount(int rooms, int soldiers);
// A spawner's name, "sp_<room>_<team>": it brings in soldiers of team 0 or 1 of the metatypes
// that follow the sample's.
std::string spawnerName(int room, int team);
// The room a soldier stands in: pairs of the two teams go to the rooms after the first in turn.
std::string soldierRoom(int rooms, int k);
// The level, for counts countsRefusal accepts.
sample::LevelContent stressLevel(int rooms, int soldiers);

} // namespace stress
} // namespace test
} // namespace tarn
