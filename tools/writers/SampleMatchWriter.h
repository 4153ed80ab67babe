#pragma once
// The sample's multiplayer map: world 2739, the first entry of the match's map table (map index
// 0), written beside the sample level with the same writers. One open yard 800 wide and 1600
// long ("yard", z from 0 to 1600) with a low wall across its middle; each team's two spawn
// points at one end, facing the other team's across the yard; each team's flag base with its
// flag in its back corner; a bomb site on the first team's side of the wall; the player's
// soldier at the first team's first spawn point. The ten multiplayer outfits are metatypes of
// the sample's metatype file (see outfitMetatypes), each pooled once by the world descriptor;
// they carry the weapons a rank-1 player has (the sample's rifle and pistol standing for them).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/writers/GameConstants.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace tarn {
namespace test {
namespace sample {

// The world id of the match's first map, which is the world descriptor's resource id.
constexpr int MatchWorld = 2739;
// The match's HUD movie (MultiplayerHudMovie), asked for by number.
constexpr int MatchMovie = 5143;
// The base name of the map's resources ("match.bdae", "match.room", ...): the outfits' first
// metatype is named after it.
constexpr const char* MatchBase = "match";
constexpr int OutfitCount = 10;
// The outfits follow the sample's metatypes in the metatype file: outfit n is metatype
// FirstOutfitMetatype + n, the first named "matchSlaveMP00".
constexpr int FirstOutfitMetatype = game::MetaCount;
// The bomb site and its target: the metatypes the code asks for (38/206 and 38/205, which the
// sample's constants leave at their own indices). Level records only: no file entry makes them.
constexpr int BombSiteMetatype = 206;
constexpr int BombTargetMetatype = 205;

// The bomb site's zone: its centre on the yard's floor and its size (x across, z along).
struct BombSiteZone
{
    int x, z, width, depth;
};
constexpr BombSiteZone BombSite = {0, 690, 500, 200};

// Where the two teams appear: (x, z) on the yard's floor, two points a team; team 66/1 at the
// near end facing +Z, team 66/2 at the far end facing −Z.
struct MatchSpawn
{
    const char* name;
    int team;
    int x, z, yaw;
};
constexpr MatchSpawn MatchSpawns[4] = {{"spawn_a0", game::TeamFirst, -150, 200, 0},
                                       {"spawn_a1", game::TeamFirst, 150, 200, 0},
                                       {"spawn_b0", game::TeamSecond, -150, 1400, 180},
                                       {"spawn_b1", game::TeamSecond, 150, 1400, 180}};

// The yard's room and its low wall, from which the map's scene, floor, grid and room map are
// made. Its walkable tiles span x -400 to 400 and z 0 to 1600; its walls stand outside them,
// WallGap past their border, as the sample level's do: a player comes right up to the border,
// and his eyes stay farther from a wall than their near plane reaches.
LevelLayout yardLayout();
// The map's files, the world descriptor at MatchWorld.
std::vector<SampleFile> matchFiles();
// The bytes of each file of matchFiles(), in the same order; `idOf` gives the id each path got
// (the sample level's files included), `meshes` the sample's 3D objects and automats.
std::vector<std::string> matchFileBytes(const std::function<int(const std::string& path)>& idOf,
                                        const ObjectMeshes& meshes);
// The ten outfits' records for the metatype file, outfit 0 first: soldiers on the sample's
// soldier model, with the rank-1 weapons.
std::vector<std::string> outfitMetatypes(const ObjectMeshes& meshes);

} // namespace sample
} // namespace test
} // namespace tarn
