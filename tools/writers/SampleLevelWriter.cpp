#include "tools/writers/SampleLevelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "tools/writers/FloorWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelFloorWriter.h"
#include "tools/writers/HudArtWriter.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/PickupModels.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/MenuMovieWriter.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/PathGridWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/RecordWriter.h"
#include "tools/writers/RoomFileWriter.h"
#include "tools/writers/SampleMatchWriter.h"
#include "tools/writers/SampleObjectsWriter.h"
#include "tools/writers/SoldierModel.h"
#include "tools/writers/FPArmsModel.h"
#include "tools/writers/WeaponModel.h"
#include "tools/writers/GrenadeModel.h"
#include "tools/writers/TurretModel.h"
#include "tools/writers/StateAutomatWriter.h"
#include "tools/writers/TruckModel.h"
#include "tools/writers/WaveWriter.h"
#include "tools/writers/WorldWriter.h"
#include "tools/writers/SpawnMarkerModel.h"

namespace tarn {
namespace test {
namespace sample {

namespace {

// The engine's files name their shaders under this folder of the application folder.
constexpr const char* kShaderFolder = "shaders/";

constexpr const char* kChapters = "data/level/chapters.bin";
constexpr const char* kDescriptor = "data/level/sample.array";
constexpr const char* kDescriptor2 = "data/level/sample2.array";
// The main objects: their short names "sample_bdae" and "sample_section2" both give the base
// name "sample", so both sections share the rooms, lights and floors.
constexpr const char* kMain = "data/3d/sample.bdae";
constexpr const char* kMain2 = "data/3d/sample.section2";
constexpr const char* kRooms = "data/level/sample.room";
constexpr const char* kDescriptors = "data/level/sample.wmap";
constexpr const char* kLights = "data/3d/sample_light.bdae";
constexpr const char* kLod = "data/3d/sample_lod.bdae";
constexpr const char* kDynamic = "data/3d/sample_dynamic.bdae";
constexpr const char* kFloor = "data/3d/sample_floor0.bdae";
constexpr const char* kGrid = "data/level/sample_floor0.pf";
constexpr const char* kSky = "data/3d/sample_sky.bdae";
constexpr const char* kCrate = "data/3d/sample_crate.bdae";
constexpr const char* kObjects = "data/level/sample_objects.bin";
constexpr const char* kMetatypes = "data/level/metatypes.bin";
constexpr const char* kObjectives = "data/level/sample_objectives.bin";
constexpr const char* kPointer = "data/3d/objective_arrow.bdae";
constexpr const char* kExitMarker = "data/3d/sample_exit_marker.bdae";
constexpr const char* kPlatformEdge = "data/3d/sample_platform_edge.bdae";
constexpr const char* kMovie = "data/swf/ingame.swf";
constexpr const char* kWideMovie = "data/swf/ingame960_hd.swf";
constexpr const char* kSprites = "data/2d/hud_sprites.png";
// The sprite banks that cut the sheet into the HUD's looks.
constexpr const char* kControlsBank = "data/2d/hud_controls.bank";
constexpr const char* kDigitsBank = "data/2d/hud_digits.bank";
constexpr const char* kPaddedDigitsBank = "data/2d/hud_digits_padded.bank";
constexpr const char* kWeaponsBank = "data/2d/hud_weapons.bank";
constexpr const char* kActionsBank = "data/2d/hud_actions.bank";
constexpr const char* kDirectionsBank = "data/2d/hud_directions.bank";
constexpr const char* kOverlaysBank = "data/2d/hud_overlays.bank";
constexpr const char* kSplattersBank = "data/2d/hud_splatters.bank";
constexpr const char* kArmsVerticalBank = "data/2d/hud_reticle_v.bank";
constexpr const char* kArmsHorizontalBank = "data/2d/hud_reticle_h.bank";
constexpr const char* kHudBanks[] = {kControlsBank,  kDigitsBank,   kPaddedDigitsBank, kWeaponsBank,       kActionsBank,
                                     kDirectionsBank, kOverlaysBank, kSplattersBank,    kArmsVerticalBank, kArmsHorizontalBank};
constexpr const char* kLayouts = "data/hud/layouts.bin";
constexpr const char* kPauseLayout = "data/hud/pause.hud";
constexpr const char* kPauseAutomat = "data/automat/pause_button.sa";
constexpr const char* kCrouchAutomat = "data/automat/crouch_button.sa";
constexpr const char* kDoorAutomat = "data/automat/door_hall.sa";
constexpr const char* kCrateAutomat = "data/automat/crate.sa";
constexpr const char* kExitAutomat = "data/automat/zone_exit.sa";
constexpr const char* kSoldierAutomat = "data/automat/soldier.sa";
constexpr const char* kPlayerAutomat = "data/automat/player.sa";
constexpr const char* kArmsAutomat = "data/automat/arms.sa";
constexpr const char* kFireAutomat = "data/automat/fire_button.sa";
constexpr const char* kReloadAutomat = "data/automat/reload_button.sa";
constexpr const char* kSwitchAutomat = "data/automat/switch_button.sa";
constexpr const char* kSightsAutomat = "data/automat/sights_button.sa";
constexpr const char* kPickupAutomat = "data/automat/pickup.sa";
constexpr const char* kRackAutomat = "data/automat/rack_hall.sa";
// The weapon-rack buttons' automats, one per button: each raises its own pick event.
constexpr const char* kRackButtonAutomats[] = {"data/automat/rack_button_0.sa", "data/automat/rack_button_1.sa",
                                               "data/automat/rack_button_2.sa"};
// The HUD events of the rack buttons' picks (57/41 to 57/43).
constexpr int kRackPickEvent = 41;
constexpr const char* kGrenadeAutomat = "data/automat/grenade.sa";
constexpr const char* kFlashAutomat = "data/automat/grenade_flash.sa";
constexpr const char* kExplosionAutomat = "data/automat/explosion.sa";
constexpr const char* kAirStrikeAutomat = "data/automat/airstrike_hall.sa";
constexpr const char* kRailingAutomat = "data/automat/rail_vault.sa";
constexpr const char* kRocketAutomat = "data/automat/rocket.sa";
constexpr const char* kTruckAutomat = "data/automat/truck_hall.sa";
constexpr const char* kTurretAutomat = "data/automat/turret_vault.sa";
constexpr const char* kExitTurretAutomat = "data/automat/exit_turret_button.sa";
constexpr const char* kGrenadeButtonAutomat = "data/automat/grenade_button.sa";
constexpr const char* kGrenadeSwitchAutomat = "data/automat/grenade_switch_button.sa";
constexpr const char* kThrowbackAutomat = "data/automat/throwback_button.sa";
constexpr const char* kGrenadeAreaAutomat = "data/automat/grenade_area.sa";

// The sounds the game plays by resource id. A sound's id is its place in the audio folder's
// list, which is sorted by name: every id from the first sound to the last is a file of the
// folder, named so that the names sort as the ids do ("lvl_" < "mus_" < "snd_", then the
// id's four digits).
struct SampleSound
{
    int id;
    const char* path;
};
constexpr SampleSound kSounds[] = {
    // The player's kick and knife (loaded with the main character).
    {4053, "data/audio/lvl_4053_kick.wav"},
    {4660, "data/audio/lvl_4660_knife.wav"},
    // A match's first appearance.
    {4686, "data/audio/lvl_4686_match_start.wav"},
    // The shots the arms' "fire" events name: the rifle's, its far echo, the pistol's.
    {4700, "data/audio/lvl_4700_rifle_shot.wav"},
    {4701, "data/audio/lvl_4701_rifle_shot_far.wav"},
    {4702, "data/audio/lvl_4702_pistol_shot.wav"},
    // The launcher's rocket taken in hand (loaded with the states that fire it).
    {4714, "data/audio/lvl_4714_rocket_load.wav"},
    // An overheated turret gun; the truck's engine, looped.
    {4725, "data/audio/lvl_4725_turret_overheat.wav"},
    {4730, "data/audio/lvl_4730_truck_engine.wav"},
    // The player's four footsteps (loaded with the arms).
    {4758, "data/audio/lvl_4758_step.wav"},
    {4759, "data/audio/lvl_4759_step.wav"},
    {4760, "data/audio/lvl_4760_step.wav"},
    {4761, "data/audio/lvl_4761_step.wav"},
    // The door's latch and slide, and a crate landing.
    {4762, "data/audio/lvl_4762_door_latch.wav"},
    {4763, "data/audio/lvl_4763_door_slide.wav"},
    {4764, "data/audio/lvl_4764_crate_thud.wav"},
    // The match flags and the bomb: flag taken, dropped and returned, the bomb's beep and the
    // defuse loop.
    {4775, "data/audio/lvl_4775_flag_taken.wav"},
    {4776, "data/audio/lvl_4776_flag_dropped.wav"},
    {4777, "data/audio/lvl_4777_flag_returned.wav"},
    {4778, "data/audio/lvl_4778_bomb_beep.wav"},
    {4779, "data/audio/lvl_4779_defuse.wav"},
    // A failed mission.
    {4816, "data/audio/lvl_4816_mission_failed.wav"},
    // The front end's music.
    {4830, "data/audio/mus_menu.wav"},
    // A bullet of the player hitting scenery ricochets (three kinds); one that misses the player
    // passes close by (two kinds).
    {4837, "data/audio/snd_4837_ricochet.wav"},
    {4838, "data/audio/snd_4838_ricochet.wav"},
    {4839, "data/audio/snd_4839_ricochet.wav"},
    {4840, "data/audio/snd_4840_near_miss.wav"},
    {4841, "data/audio/snd_4841_near_miss.wav"},
    // Critical and low health: a breath and a heartbeat, looped while the player is hurt.
    {4842, "data/audio/snd_4842_breath.wav"},
    // A grenade bouncing off a wall or a floor, and a grenade's or a rocket's explosion.
    {4844, "data/audio/snd_4844_grenade_bounce.wav"},
    {4845, "data/audio/snd_4845_explosion.wav"},
    {4848, "data/audio/snd_4848_heartbeat.wav"},
};
constexpr int kFirstSound = 4053;
constexpr int kLastSound = 4848;
constexpr int kMusicSound = 4830;
constexpr int kFirstStepSound = 4758;

// The HUD control state type (59/11) and the condition "touched" of a HUD control.
constexpr int kHudStateType = 11;
constexpr int kTouched = 304;

// A weapon's animations resolve through its owner's animation prefix and its model pattern:
// both soldiers of the sample have the soldier's prefix; a weapon without an owner has its
// pattern alone.
constexpr const char* kWeaponOwnerPrefixes[] = {"", soldier::AnimPrefix};

// The weapons' models, their racks' models and their animations.
std::vector<std::string> weaponPaths()
{
    std::vector<std::string> paths;
    for (int k = 0; k < weapon::KindCount; ++k)
    {
        const auto kind = static_cast<weapon::Kind>(k);
        paths.push_back(weapon::modelPath(kind));
        paths.push_back(weapon::rackPath(kind));
        for (const char* name : weapon::AnimationNames)
            for (const char* owner : kWeaponOwnerPrefixes)
                paths.push_back(weapon::animationPath(kind, name, owner));
    }
    return paths;
}

std::vector<LevelLight> lamps();

// The level's rooms as they are drawn: brick walls over a tiled floor in the hall, plaster over
// concrete in the gallery, steel plates in the vault; wooden crates and a steel pipe; the lamps'
// light baked in.
LevelLayout dressed(LevelLayout layout)
{
    for (LevelRoom& room : layout.rooms)
    {
        if (room.name == "hall")
        {
            room.wallTexture = leveltexture::Bricks;
            room.floorTexture = leveltexture::Tiles;
        }
        else if (room.name == "gallery")
        {
            room.wallTexture = leveltexture::Plaster;
            room.floorTexture = leveltexture::Concrete;
        }
        else
        {
            room.wallTexture = leveltexture::Metal;
            room.floorTexture = leveltexture::Concrete;
        }
    }
    layout.detailTexture = leveltexture::Wood;
    layout.pipeTexture = leveltexture::Metal;
    layout.bakedLamps = lamps();
    layout.bakedAmbient = 0.55f;
    return layout;
}

// Where the level's textures lie: the 3D archive, beside the scenes that name them.
std::string texturePath(const std::string& name) { return "data/3d/" + name; }

// The second section: the same rooms seen from the gallery, back toward the hall.
LevelLayout sectionTwoLayout()
{
    LevelLayout layout = dressed(levelLayout());
    layout.eyeName = "start_eye2";
    const float eye[3] = {0, 170, 1500}, aim[3] = {0, 170, 0};
    std::copy(eye, eye + 3, layout.eye);
    std::copy(aim, aim + 3, layout.aim);
    return layout;
}

std::string lowDetail(const LevelLayout& layout)
{
    // The last room's (the vault's) dark-red low-detail node.
    LevelLayout lod;
    LevelRoom vault = layout.rooms.back();
    vault.wallColour = 0x501010;
    lod.rooms.push_back(vault);
    return bdae::levelScene(dressed(lod), kShaderFolder);
}

// The gallery's animated part: a fan on its back wall, turning once a second.
std::string fan(const std::string& room, const float hub[3])
{
    return bdae::fanScene("dynamic_" + room, hub, FanRadius, 0xE0E0E0, 1000, kShaderFolder);
}

// Another level's fan: in its second room (the node's name says which), on the far wall, left
// of the middle.
std::string fanOf(const LevelLayout& layout)
{
    const LevelRoom& room = layout.rooms[layout.rooms.size() > 1 ? 1 : 0];
    const float hub[3] = {(room.box[0] + room.box[3]) / 2 - 120, room.box[1] + 250, room.box[5] - 20};
    return fan(room.name, hub);
}

std::string roomDescriptors(const LevelLayout& layout)
{
    // The gallery's (the second room's) own ambient and fog, its weather animation from the
    // default.
    RoomDescriptorRecord gallery;
    gallery.room = "room_" + layout.rooms[layout.rooms.size() > 1 ? 1 : 0].name;
    const std::int32_t fields[12] = {255, 150, 165, 160, 255, 30, 2, 3000, 60, 30, 500, -1};
    std::copy(fields, fields + 12, gallery.fields);
    return roomfile::descriptorFile({gallery});
}

// A sky cube 6000 wide of six coloured faces, seen from inside.
std::string skyBox()
{
    const float f = 3000, t = 10;
    const std::vector<PropBox> faces = {
        {{f - t, -f, -f}, {f, f, f}, 0xC08060},   // +X
        {{-f, -f, -f}, {-f + t, f, f}, 0x80A060}, // -X
        {{-f, f - t, -f}, {f, f, f}, 0x5090E0},   // top
        {{-f, -f, -f}, {f, -f + t, f}, 0x605040}, // bottom
        {{-f, -f, f - t}, {f, f, f}, 0x70B0F0},   // +Z
        {{-f, -f, -f}, {f, f, -f + t}, 0xA070C0}, // -Z
    };
    return bdae::propScene("sky_mesh", faces, kShaderFolder);
}

std::string crate()
{
    return bdae::propScene("crate", {{{-40, 0, -40}, {40, 80, 40}, 0xFFF0E0}}, kShaderFolder, "", {leveltexture::Wood});
}

// The exit's mark on the vault's platform: a green pad with a pale border, the exit zone's box,
// so that the end of the mission is seen from the ramp. Flat, to be walked on.
std::string exitMarker()
{
    using leveltexture::Metal;
    constexpr float x = ExitZoneSizeX / 2, z = ExitZoneSizeZ / 2, border = 8;
    return bdae::propScene("exit_marker",
                           {{{-x, 0, -z}, {x, 2, z}, 0xC0F0C0}, {{-x + border, 2, -z + border}, {x - border, 4, z - border}, 0x30D050}},
                           kShaderFolder, "", {Metal, Metal});
}

} // namespace

// The railing along the vault's platform's walkable border, from the west wall to the ramp's
// side: a solid rail of yellow and black hazard stripes (RailZ0 to RailZ1, from RailBelowTop
// under the platform's top to RailAboveTop over it), in the level's coordinates. Without it the
// slate front and the concrete top read as one floor: from the vault's floor, held a step short
// of the front, a player saw the platform's top as the floor he stood on, and pushed against the
// front as against an invisible wall. The rail's top is above a standing player's eyes there, so
// from the floor he sees the rail and not the top behind it; from the platform it is a knee-high
// railing where he is held. It ends at the ramp's top, which runs along the east wall.
std::vector<PropBox> platformRailing()
{
    // Stripes about 40 wide: from the ramp a player sees its last few hundred units, which with
    // five stripes of 123 were one yellow stripe and read as a plain yellow rail.
    constexpr float stripes = 15;
    constexpr float top = 10 + RampRise;
    std::vector<PropBox> boxes;
    constexpr float x0 = -400 - WallGap, x1 = RampX0;
    for (int i = 0; i < static_cast<int>(stripes); ++i)
    {
        const float a = x0 + (x1 - x0) * static_cast<float>(i) / stripes;
        const float b = x0 + (x1 - x0) * static_cast<float>(i + 1) / stripes;
        boxes.push_back({{a, top - RailBelowTop, RailZ0}, {b, top + RailAboveTop, RailZ1}, i % 2 ? 0x202020u : 0xFFD800u});
    }
    return boxes;
}

namespace {

// The railing as the prop "platform_edge", in the coordinates of its object, which stands on the
// platform's top where the square's middle is.
std::string platformEdge()
{
    std::vector<PropBox> boxes = platformRailing();
    for (PropBox& box : boxes)
    {
        box.lo[0] -= ExitMiddleX;
        box.hi[0] -= ExitMiddleX;
        box.lo[1] -= 10 + RampRise;
        box.hi[1] -= 10 + RampRise;
        box.lo[2] -= ExitMiddleZ;
        box.hi[2] -= ExitMiddleZ;
    }
    return bdae::propScene("platform_edge", boxes, kShaderFolder);
}

// The objective pointer: a small arrow pointing along −Z, painted steel. The world places its
// origin ahead of the eyes and just under the top of the view and turns it about the vertical so
// that its −Z faces the objective. A yellow shaft ends in a red head, a stepped point square
// across, which shows as an arrowhead from every side, and fletching at its back in the shaft's
// yellow, two vanes crossed: end-on, an objective ahead shows the yellow cross of the fletching
// over the head's red back, as an arrow flying away shows, one behind the red point. (With a dark nock
// there, end-on it read as a brown square with a black middle, a hatch.) It hangs 16 to 26
// units below that origin, so that, whichever way it turns, it shows whole between the
// objective banner and the reticle. Every piece is a closed box, seen from either side.
std::string arrow()
{
    using leveltexture::Metal;
    constexpr std::uint32_t shaft = 0xFFE030, head = 0xFF3808, fletching = shaft;
    constexpr float y = -21;
    const auto square = [](float half, float z0, float z1, std::uint32_t colour) {
        return PropBox{{-half, y - half, z0}, {half, y + half, z1}, colour};
    };
    return bdae::propScene("objective_arrow",
                           {{{-1.2f, y - 1.2f, -2}, {1.2f, y + 1.2f, 7}, shaft},
                            square(4.5f, -4, -2, head),
                            square(3.2f, -6, -4, head),
                            square(2, -8, -6, head),
                            square(0.8f, -9.5f, -8, head),
                            // The vanes, across and upright, under half as tall as the head: from
                            // the side the head stays the arrow's tall end.
                            {{-2, y - 0.6f, 5}, {2, y + 0.6f, 9}, fletching},
                            {{-0.6f, y - 2, 5}, {0.6f, y + 2, 9}, fletching}},
                           kShaderFolder, "", std::vector<std::string>(7, Metal));
}

// The lamps of the level's light object, whose light is also baked into its rooms.
std::vector<LevelLight> lamps()
{
    LevelLight hall;
    hall.name = "hall_lamp";
    const float hallAt[3] = {0, 350, 400};
    std::copy(hallAt, hallAt + 3, hall.position);
    hall.colour = 0xFFF0D0;
    LevelLight gallery;
    gallery.name = "gallery_lamp";
    const float galleryAt[3] = {0, 350, 1200};
    std::copy(galleryAt, galleryAt + 3, gallery.position);
    gallery.colour = 0xD0E0FF;
    LevelLight vault;
    vault.name = "vault_lamp";
    const float vaultAt[3] = {0, 360, 1950};
    std::copy(vaultAt, vaultAt + 3, vault.position);
    vault.colour = 0xFFD8C0;
    // Each lamp lights its own room: half its strength 450 units away, a fifth at 900.
    std::vector<LevelLight> all = {hall, gallery, vault};
    for (LevelLight& lamp : all)
    {
        lamp.attenuation[0] = 1.0f;
        lamp.attenuation[1] = 0.0f;
        lamp.attenuation[2] = 5.0e-6f;
    }
    return all;
}

std::string lights()
{
    return bdae::lightScene(lamps());
}

// The floor and the grid of the level's tiles of 100: the same tiles walkable in both.
constexpr int kTile = 100;

std::string floorFile(const LevelLayout& layout)
{
    return floorScene({levelFloor(layout, kTile)});
}

std::string gridFile(const LevelLayout& layout)
{
    PathGridFile file;
    file.grids.push_back(levelGrid(layout, kTile));
    return file.finish();
}

WorldDescriptorRecord descriptor(const std::function<int(const std::string&)>& idOf, const char* main)
{
    WorldDescriptorRecord d;
    // Ambient alpha, blue, green, red.
    const std::int32_t light[4] = {255, 150, 150, 150};
    std::copy(light, light + 4, d.defaultLight);
    // Fog alpha, red, factor, second distance, green, blue, first distance: a pale blue haze.
    const std::int32_t fog[7] = {255, 170, 100, 7000, 190, 215, 2500};
    std::copy(fog, fog + 7, d.defaultFog);
    d.jumpDownLimit = 150;
    d.fallLimit1 = 300;
    d.fallLimit2 = 600;
    d.titleText = TitleText;
    d.objectivesText = ObjectivesText;
    d.situationText = SituationText;
    d.engagementText = EngagementText;
    d.introTitleText = IntroTitleText;
    d.introPositionText = IntroPositionText;
    d.introCharacterText = IntroCharacterText;
    d.introTimeText = IntroTimeText;
    d.missionObjectives = {GalleryObjectiveText, GuardObjectiveText, RampObjectiveText, ObjectiveText};
    d.failReasons = {KilledText};
    d.objectivesResource = idOf(kObjectives);
    d.skyBox = idOf(kSky);
    d.objectSets = {idOf(kObjects)};
    d.checkpointSets = {idOf(kObjects)};
    d.objects3D = {idOf(main)};
    d.lodObject = idOf(kLod);
    d.lodDistance = 1200;
    d.sharedPools = {WorldPoolEntry{3, 0, idOf(kCrate)}};
    // The marks shots leave: eight bullet impacts and four blood splashes, reused oldest first;
    // and four explosion objects, for an exploding vehicle's bursts and the blasts' fireballs.
    // Seven rockets: four for the launcher on the hall's rack, three for the hall's air strike.
    d.poolRequirements = {{8, game::MetaImpact}, {4, game::MetaBlood}, {4, game::MetaExplosion}, {7, game::MetaRocket}};
    d.floors = {idOf(kFloor)};
    return d;
}

// Kind of an objective completed only by reaching its target (neither 46/0 nor 46/1 of the
// sample's constants, which hold their index).
constexpr int kReachKind = 2;

// Kind of an objective completed when its target is triggered (46/1, which holds its index).
constexpr int kTriggeredKind = 1;

// Kind of an objective completed when its target is killed (46/0, which holds its index).
constexpr int kKillKind = 0;

// The mission, one list: reach the gallery, kill its guard, climb the vault's ramp, then the
// exit, whose objective completes when the exit zone on its platform triggers "obj_exit". Each
// ticks the one before it off the mission list.
std::string objectives()
{
    const ObjectivesWriter writer;
    ObjectiveData gallery = writer.plain(kReachKind, GalleryMarker, GalleryObjectiveText);
    gallery.titleText = GalleryTitleText;
    ObjectiveData guard = writer.plain(kKillKind, "guard", GuardObjectiveText);
    guard.titleText = GuardTitleText;
    guard.completedText = GalleryObjectiveText;
    // From the vault's doorway the platform's top lies below the eyes and reads as floor: the
    // arrow first leads to the ramp's foot, and only from the ramp (its zone triggers the foot's
    // marker) to the exit on the platform.
    ObjectiveData ramp = writer.plain(kTriggeredKind, RampMarker, RampObjectiveText);
    ramp.titleText = RampTitleText;
    ramp.completedText = GuardObjectiveText;
    ObjectiveData vault = writer.plain(kTriggeredKind, "obj_exit", ObjectiveText);
    vault.titleText = VaultTitleText;
    vault.completedText = RampObjectiveText;
    return ObjectivesWriter::tree(writer.list({gallery, guard, ramp, vault}));
}

// A button's automat (the pause button's, the crouch button's): waiting for a touch, then
// raising its HUD event once and waiting for the touch to end.
std::string buttonAutomat(int event)
{
    HudStateFields pressed;
    pressed.entry = RaiseHudEvent;
    pressed.entryParam = event;
    AutomatState idle;
    idle.type = kHudStateType;
    idle.extra = hudStateExtra(HudStateFields());
    idle.transitions = {AutomatTransition({kTouched}, 1)};
    AutomatState press;
    press.type = kHudStateType;
    press.extra = hudStateExtra(pressed);
    press.transitions = {AutomatTransition({sa::Not, kTouched}, 0)};
    return buildStateAutomat({idle, press});
}

// The sprite banks of the HUD's looks, by resource id.
struct HudBanks
{
    int controls = -1, digits = -1, paddedDigits = -1, weapons = -1, actions = -1, directions = -1, overlays = -1,
        splatters = -1, armsVertical = -1, armsHorizontal = -1;
};

// The record's x of a control drawn at screen x with its scale in percent: the HUD takes x into
// the control's own scale (× 100 / scale) and there moves what lies right of 500 to
// x × 1024 / 1085 (layouts are drawn 1085 wide).
int layoutX(int screenX, int scale = 100)
{
    const double own = screenX * 100.0 / scale;
    const double stretched = own * 1085 / 1024;
    return static_cast<int>(std::lround((stretched > 500 ? stretched : own) * scale / 100));
}

// A control's look: a sprite of the bank and its animation.
void setLook(HudControlRecord& control, int bank, int anim)
{
    control.sprite = bank;
    control.defaultAnim = anim;
}

// The movement stick, bottom left: a finger put down on it drags its tip, which stays under
// the finger and springs back when it lifts; the stick's value is the tip's offset past a dead
// zone, full at MoveStickReach. The ring shows how far the knob goes. The value is the tip's
// place (curve 99): the two per-frame curves scale it by the frame's length, which would make
// the player's speed follow the frame rate. The speed grows with the push, so a light push
// walks slowly: with the rifle up to 81 units a second, and a full push runs at 357.
HudControlRecord moveStick(const HudBanks& banks)
{
    HudStickExtra extra;
    extra.tip = "Thumbstick_move_tip";
    extra.deadZone = MoveStickDeadZone;
    extra.maxRadius = MoveStickReach;
    extra.curveX = extra.curveY = 99;
    extra.defaultSensX = extra.minSensX = extra.maxSensX = MoveStickSensitivity;
    extra.defaultSensY = extra.minSensY = extra.maxSensY = MoveStickSensitivity;
    HudControlRecord tip;
    tip.type = 9;
    tip.name = "Thumbstick_move_tip";
    tip.extra = hudTipExtra("knob");
    tip.followTouch = 1;
    tip.resetOnRelease = 1;
    tip.zoneWidth = tip.zoneHeight = MoveStickZone;
    setLook(tip, banks.controls, hudart::StickKnob);
    HudControlRecord base;
    base.type = 8;
    base.name = "Thumbstick_move_base";
    base.catchesTouches = 0;
    base.extra = hudStickExtra(extra);
    setLook(base, banks.controls, hudart::StickRing);
    base.children.push_back(tip);
    HudControlRecord stick;
    stick.type = 7;
    stick.name = "Thumbstick_move";
    stick.catchesTouches = 0;
    stick.x = MoveStickX;
    stick.y = MoveStickY;
    stick.children.push_back(base);
    return stick;
}

// The camera pad, right: a finger dragged on it turns the view by the length of the drag, the
// same turn however fast the game draws (the pad counts only this update's movement: no
// history). CameraPadTurnX and CameraPadTurnY are the turn per pixel at the options' middle
// camera speed, the vertical gentler than the horizontal; the options' slider spans half to one
// and a half times that. Its mark follows the finger and springs back to the middle when it lifts.
HudControlRecord cameraPad(const HudBanks& banks)
{
    HudControlRecord stick;
    stick.type = 7;
    stick.name = "Thumbstick_camera";
    stick.catchesTouches = 0;
    // Layouts are drawn 1085 wide, as for the buttons: the pad's centre lands on CameraPadX.
    stick.x = (CameraPadX * 1085 + 512) / 1024;
    stick.y = CameraPadY;
    HudControlRecord pad;
    pad.type = 10;
    pad.name = CameraPadName;
    pad.zoneWidth = pad.zoneHeight = CameraPadZone;
    setLook(pad, banks.controls, hudart::PadRing);
    HudPadExtra extra;
    extra.feedback = CameraPadMarkName;
    extra.historyLength = 0;
    extra.defaultSensX = CameraPadSensitivityX;
    extra.minSensX = CameraPadSensitivityX / 2;
    extra.maxSensX = CameraPadSensitivityX * 3 / 2;
    extra.defaultSensY = CameraPadSensitivityY;
    extra.minSensY = CameraPadSensitivityY / 2;
    extra.maxSensY = CameraPadSensitivityY * 3 / 2;
    pad.extra = hudPadExtra(extra);
    HudControlRecord mark;
    mark.name = CameraPadMarkName;
    mark.catchesTouches = 0;
    // It reads the pad's finger: under it while it is down, back in the middle once it lifts.
    mark.touchSource = CameraPadName;
    mark.followTouch = 1;
    mark.resetOnRelease = 1;
    setLook(mark, banks.controls, hudart::PadKnob);
    pad.children.push_back(mark);
    stick.children.push_back(pad);
    return stick;
}

// The automats of the weapon buttons.
struct WeaponButtonAutomats
{
    int fire = -1, reload = -1, weaponSwitch = -1, sights = -1;
    // The turret's exit, shown only while the player is on a turret.
    int exitTurret = -1;
    // The weapon rack's buttons.
    std::vector<int> rackButtons;
    // The grenade button, the throw-back button and the throw area.
    int grenade = -1, grenadeSwitch = -1, throwback = -1, grenadeArea = -1;
};

// The fire button raises its event in every frame it is held, so that the trigger stays pressed.
std::string fireButtonAutomat()
{
    HudStateFields held;
    held.entry = RaiseHudEvent;
    held.entryParam = FireEvent;
    held.update = RaiseHudEvent;
    held.updateParam = FireEvent;
    AutomatState idle;
    idle.type = kHudStateType;
    idle.extra = hudStateExtra(HudStateFields());
    idle.transitions = {AutomatTransition({kTouched}, 1)};
    AutomatState press;
    press.type = kHudStateType;
    press.extra = hudStateExtra(held);
    press.transitions = {AutomatTransition({sa::Not, kTouched}, 0)};
    return buildStateAutomat({idle, press});
}

void addWeaponButtons(HudControlRecord& root, const WeaponButtonAutomats& automats, const HudBanks& banks)
{
    const auto button = [&root, &banks](const char* name, int x, int y, int zone, int automat, int look) {
        HudControlRecord control;
        control.name = name;
        control.x = layoutX(x);
        control.y = y;
        control.zoneWidth = control.zoneHeight = zone;
        control.automat = automat;
        setLook(control, banks.controls, look);
        root.children.push_back(control);
        return &root.children.back();
    };
    // The HUD lowers the fire button by 10 when it loads it: the record is 10 higher, so that
    // the button and its zone are centred where the player finds it.
    button("Fire", FireButtonX, FireButtonY, FireButtonZone, automats.fire, hudart::FireButton)->y -= 10;
    button("reload", ReloadButtonX, ReloadButtonY, WeaponButtonZone, automats.reload, hudart::ReloadButton);
    // The switch button shows the weapon in hand: the HUD picks its frame by the weapon's type,
    // so its animation does not run by itself; likewise the grenade button's by grenade type.
    button("weapon_selector", SwitchButtonX, SwitchButtonY, WeaponButtonZone, automats.weaponSwitch,
           hudart::SwitchButton)->animate = 0;
    // The HUD moves the sights button 30 to the right when it loads it: the record is that much
    // further left, so that the button lies whole on the screen at SightsButtonX.
    button("iron_sight", SightsButtonX, SightsButtonY, WeaponButtonZone, automats.sights, hudart::SightsButton)->x -= 30;
    button("ExitTurret", ExitTurretButtonX, ExitTurretButtonY, WeaponButtonZone, automats.exitTurret,
           hudart::ExitTurretButton);
    // The turret gun's heat bar, shown with the turret display.
    button("turret_heat2", ExitTurretButtonX, ExitTurretButtonY + WeaponButtonZone, WeaponButtonZone, -1, hudart::HeatBar)
        ->catchesTouches = 0;
    button("grenade_selector", GrenadeButtonX, GrenadeButtonY, WeaponButtonZone, automats.grenade, hudart::GrenadeButton)
        ->animate = 0;
    button("grenade_switch", GrenadeSwitchButtonX, GrenadeSwitchButtonY, WeaponButtonZone, automats.grenadeSwitch,
           hudart::GrenadeSwitchButton);
    // The throw-back button and the throw area wait until the HUD shows them.
    button("GrenadeThrowback", ThrowbackButtonX, ThrowbackButtonY, WeaponButtonZone, automats.throwback,
           hudart::ThrowbackButton)->activeAtStart = 0;
    root.children.back().visibleAtStart = 0;
    button("grenadeThrow", GrenadeAreaX, GrenadeAreaY, GrenadeAreaZone, automats.grenadeArea, hudart::ThrowArea)
        ->activeAtStart = 0;
    root.children.back().visibleAtStart = 0;
}

// The buttons a trigger zone's actions and a weapon rack's weapons show ("Action0" to
// "Action3", "Weapon0" to "Weapon2"): inactive until a zone or a rack places them on the
// buttons' line. A rack button's touch raises its pick event; it shows the weapon it gives.
void addPickupButtons(HudControlRecord& root, const std::vector<int>& rackButtonAutomats, const HudBanks& banks)
{
    const auto add = [&root](const char* pattern, int count, const std::vector<int>& automats, int bank) {
        for (int i = 0; i < count; ++i)
        {
            HudControlRecord control;
            control.name = pattern + std::to_string(i);
            control.zoneWidth = control.zoneHeight = PickupButtonZone;
            control.activeAtStart = 0;
            control.visibleAtStart = 0;
            if (static_cast<std::size_t>(i) < automats.size())
                control.automat = automats[static_cast<std::size_t>(i)];
            setLook(control, bank, 0);
            root.children.push_back(control);
        }
    };
    add("Action", 4, {}, banks.actions);
    add("Weapon", 3, rackButtonAutomats, banks.weapons);
}

// A control that only shows something: it catches no touch.
HudControlRecord readOut(const char* name, int screenX, int y, int bank, int anim, int scale = 100)
{
    HudControlRecord control;
    control.name = name;
    control.x = layoutX(screenX, scale);
    control.y = y;
    control.scaleX = control.scaleY = scale;
    control.catchesTouches = 0;
    setLook(control, bank, anim);
    return control;
}

// A number in sprite digits whose first (most significant) position is drawn at screenX.
HudControlRecord digitsReadOut(const char* name, int screenX, int y, int bank, int count, bool drawBlanks, int scale = 100)
{
    HudControlRecord control = readOut(name, screenX, y, bank, 11, scale);
    control.type = 1;
    control.animate = 0;
    control.extra = hudDigitsExtra(hudart::DigitSpacing, drawBlanks, count, 0);
    return control;
}

// What the HUD draws over the whole screen under the buttons: the red damage vignette that
// follows the player's missing health and the blood splatters of heavy damage (both drawn
// from the middle of the screen, scaled to cover it), the damage markers round the reticle
// and the arrows toward grenades nearby. All clear until the HUD gives them an alpha.
void addDamageFeedback(HudControlRecord& root, const HudBanks& banks)
{
    // The HUD scales the two overlays by the screen's size over 800 x 480: 500 % makes the
    // overlay's picture the screen's size.
    constexpr int overlayScale = 100 * 800 / hudart::OverlayWidth;
    static_assert(800 / hudart::OverlayWidth == 480 / hudart::OverlayHeight, "the overlay keeps the HUD's ratio");
    HudControlRecord overlay = readOut("damage_overlay", 512, 300, banks.overlays, hudart::DamageOverlay);
    overlay.scaleX = overlay.scaleY = overlayScale;
    overlay.alpha = 0;
    root.children.push_back(overlay);
    // The splatters get no scale from the HUD: theirs covers a 1024 x 600 screen.
    HudControlRecord splatters = readOut("damage_splatters", 512, 300, banks.splatters, 0);
    splatters.scaleX = 1024 * 100 / hudart::OverlayWidth;
    splatters.scaleY = 600 * 100 / hudart::OverlayHeight;
    splatters.x = layoutX(512, splatters.scaleX);
    splatters.y = 300;
    splatters.alpha = 0;
    splatters.animate = 0;
    root.children.push_back(splatters);
    for (const auto& [name, anim] : {std::pair{"damage_direction", 0}, std::pair{"grenade_direction", hudart::FragArrows},
                                     std::pair{"flash_grenade_direction", hudart::FlashArrows}})
    {
        HudControlRecord control = readOut(name, 512, 300, banks.directions, anim);
        control.animate = 0;
        root.children.push_back(control);
    }
}

// The read-outs: the clip and the reserve on a panel between reload and fire, the grenades
// left on the grenade button's corner, the objective target's health at the top, and the match
// timer above it (shown only while a countdown runs).
void addReadOuts(HudControlRecord& root, const HudBanks& banks)
{
    root.children.push_back(readOut("ammo_panel", AmmoPanelX, AmmoPanelY, banks.controls, hudart::AmmoPanel));
    root.children.push_back(readOut("ammo_bullet", AmmoPanelX - 67, AmmoPanelY, banks.controls, hudart::Bullet));
    root.children.push_back(digitsReadOut("active_gun_ammo", ClipReadOutX, AmmoPanelY, banks.digits, 3, false));
    // The reserve smaller, at 70 %: its digits 24 × 0.7 apart.
    root.children.push_back(digitsReadOut("active_ammo", ReserveReadOutX, AmmoPanelY + 4, banks.digits, 3, false, 70));
    // The grenades left, at 60 %, right-aligned on the button's upper right.
    root.children.push_back(digitsReadOut("num_grenades", GrenadeButtonX + 32 - hudart::DigitSpacing * 60 / 100,
                                          GrenadeButtonY - 27, banks.digits, 2, false, 60));
    HudControlRecord back = readOut("health_bar_target_background", 512, TargetBarY, banks.controls, hudart::TargetBarBack);
    back.visibleAtStart = 0;
    root.children.push_back(back);
    HudControlRecord bar = readOut("health_bar_target", 512, TargetBarY, banks.controls, hudart::TargetBar);
    bar.visibleAtStart = 0;
    root.children.push_back(bar);
    // The timer: minutes and seconds (the seconds with their leading zero) either side of the
    // panel's colon.
    HudControlRecord timer = readOut("Timer", 512, TimerY, banks.controls, hudart::TimerPanel);
    timer.visibleAtStart = 0;
    HudControlRecord minutes = digitsReadOut("TimerMin", 0, 0, banks.paddedDigits, 1, true);
    minutes.x = -20;
    HudControlRecord seconds = digitsReadOut("TimerSec", 0, 0, banks.paddedDigits, 2, true);
    seconds.x = 20;
    timer.children = {minutes, seconds};
    root.children.push_back(timer);
}

// The reticle at the screen's centre: the point the HUD aims from and takes its screen targets
// for, with its targetter (50 % of the way toward a lock) whose four arms spread with the
// weapon's cone, its target and return marks, its three bases and the mark of a hit.
void addReticle(HudControlRecord& root, const HudBanks& banks)
{
    const auto node = [](const char* name, int type, const std::string& extra) {
        HudControlRecord control;
        control.name = name;
        control.type = type;
        control.x = (512 * 1085 + 512) / 1024;
        control.y = 300;
        control.catchesTouches = 0;
        control.extra = extra;
        return control;
    };
    // The HUD puts a control named "Reticle" at the window's centre and then, like every x
    // right of 500, stretches it from the 1085-wide layout: 512 × 1024 / 1085, about 483 on
    // the 1024-wide screen. The sights shoot at the screen's centre and the hip shot at the
    // reticle, so the dot stands in a holder that carries it back to the centre: both aims
    // then meet under it.
    HudControlRecord holder = node("ReticleHolder", 3, "");
    holder.x = 512 - 512 * 1024 / 1085;
    holder.y = 0;
    HudControlRecord reticle = node("Reticle", 3, "");
    setLook(reticle, banks.controls, hudart::ReticleDot);
    holder.children.push_back(reticle);
    root.children.push_back(holder);
    HudControlRecord targetter = node("ReticleTargetter", 6, hudReticleExtra(50));
    for (const auto& [name, dx, dy] : {std::tuple{"reticle_up", 0, -ReticleArmRest}, std::tuple{"reticle_down", 0, ReticleArmRest},
                                       std::tuple{"reticle_left", -ReticleArmRest, 0}, std::tuple{"reticle_right", ReticleArmRest, 0}})
    {
        HudControlRecord arm = node(name, 3, "");
        arm.x = dx;
        arm.y = dy;
        setLook(arm, dx == 0 ? banks.armsVertical : banks.armsHorizontal, 0);
        targetter.children.push_back(arm);
    }
    root.children.push_back(targetter);
    root.children.push_back(node("ReticleTarget", 3, ""));
    root.children.push_back(node("ReticleReturn", 3, ""));
    HudControlRecord bases = node("ReticleBases", 3, "");
    for (const char* name : {"ReticleBase", "ReticleBaseIronSightTransition", "ReticleBaseMeleeTransition"})
        bases.children.push_back(node(name, 3, ""));
    root.children.push_back(bases);
    // The hit mark blinks once where the HUD puts it.
    HudControlRecord hit = node("hit_success_x", 3, "");
    setLook(hit, banks.controls, hudart::HitMark);
    hit.visibleAtStart = 0;
    hit.blinkPeriod = 500;
    root.children.push_back(hit);
}

std::string pauseLayout(int automat, int crouchAutomat, const WeaponButtonAutomats& weaponAutomats, const HudBanks& banks)
{
    HudControlRecord root;
    root.name = "HUD";
    root.catchesTouches = 0;
    // Drawn first, under the controls.
    addDamageFeedback(root, banks);
    HudControlRecord pause;
    pause.name = "PauseButton";
    // Layouts are drawn 1085 wide: the HUD moves a control right of 500 to x × width / 1085.
    pause.x = (PauseButtonX * 1085 + 512) / 1024;
    pause.y = PauseButtonY;
    pause.zoneWidth = pause.zoneHeight = PauseButtonZone;
    pause.automat = automat;
    setLook(pause, banks.controls, hudart::PauseButton);
    root.children.push_back(pause);
    root.children.push_back(moveStick(banks));
    root.children.push_back(cameraPad(banks));
    HudControlRecord crouch;
    crouch.name = "crouch";
    crouch.x = (CrouchButtonX * 1085 + 512) / 1024;
    crouch.y = CrouchButtonY;
    crouch.zoneWidth = crouch.zoneHeight = CrouchButtonZone;
    crouch.automat = crouchAutomat;
    // The HUD picks the frame by the player's stance.
    setLook(crouch, banks.controls, hudart::CrouchButton);
    crouch.animate = 0;
    root.children.push_back(crouch);
    addWeaponButtons(root, weaponAutomats, banks);
    addPickupButtons(root, weaponAutomats.rackButtons, banks);
    addReadOuts(root, banks);
    addReticle(root, banks);
    // The flash's white-out over everything, clear until a flash grenade goes off.
    HudControlRecord flash = readOut("flash_overlay", 512, 300, banks.overlays, hudart::FlashOverlay);
    flash.scaleX = flash.scaleY = 100 * 800 / hudart::OverlayWidth;
    flash.alpha = 0;
    root.children.push_back(flash);
    return buildHudList(root);
}

// The layout table: one layout for right- and left-handed play.
std::string layoutTable(int layout)
{
    RecordWriter out;
    out.int32(1).int32(layout).int32(1).int32(layout);
    return out.bytes();
}

std::string movie(int width, int height)
{
    const std::vector<std::uint8_t> bytes = InGameMenuMovie(width, height).file();
    return std::string(bytes.begin(), bytes.end());
}

// A sound of the sample: the music, or a short mono sound made of a few decaying tones.
std::string soundBytes(int id)
{
    if (id == kMusicSound)
    {
        // The front end's music, played looping: two soft low tones, half a second each.
        constexpr int rate = 22050;
        std::vector<std::int16_t> samples;
        for (const double hertz : {220.0, 277.18})
            for (int i = 0; i < rate / 2; ++i)
                samples.push_back(static_cast<std::int16_t>(0.25 * 32767.0 *
                                                            std::sin(2.0 * 3.14159265358979 * hertz * i / rate)));
        const Bytes music = PcmWave(samples, 1, rate);
        return std::string(music.begin(), music.end());
    }
    // (pitch in Hz, length in ms, pulses): a low double thump for the heartbeat, a soft hiss
    // for the breath, a dull knock for the kick, a bright swish for the knife, short soft
    // scuffs for the footsteps.
    struct Tone
    {
        float hz;
        int ms;
        int pulses;
        bool noisy;
    };
    const Tone tone = id >= 4700 && id <= 4702 ? Tone{id == 4701 ? 60.f : 120.f, id == 4701 ? 400 : 150, 1, true}
                      : id == 4848 ? Tone{60, 600, 2, false}
                      : id == 4842 ? Tone{400, 700, 1, true}
                      : id == 4053 ? Tone{90, 150, 1, false}
                      // Ricochets ring high, each a little higher; near misses are a short hiss.
                      : id >= 4837 && id <= 4839 ? Tone{static_cast<float>(2400 + 300 * (id - 4837)), 250, 1, false}
                      : id == 4840 || id == 4841 ? Tone{1200, 150, 1, true}
                      // Match sounds: the start call low, the flags' chimes rising, a short beep
                      // and a humming defuse.
                      : id == 4686 ? Tone{300, 400, 1, false}
                      : id >= 4775 && id <= 4777 ? Tone{static_cast<float>(600 + 200 * (id - 4775)), 300, 2, false}
                      : id == 4778 ? Tone{1000, 100, 1, false}
                      : id == 4779 ? Tone{500, 600, 3, false}
                      // The door: a sharp latch, then a long low rumble as it slides; a dull
                      // thud of a crate; a falling low tone for a failed mission; a short click
                      // of a rocket locking in.
                      : id == 4762 ? Tone{1500, 60, 1, true}
                      : id == 4763 ? Tone{70, 500, 1, true}
                      : id == 4764 ? Tone{70, 120, 1, false}
                      : id == 4816 ? Tone{150, 900, 3, false}
                      : id == 4714 ? Tone{800, 80, 1, false}
                      : id >= kFirstStepSound && id < kFirstStepSound + 4
                          ? Tone{static_cast<float>(180 + 20 * (id - kFirstStepSound)), 90, 1, true}
                                   : Tone{2000, 200, 1, true};
    constexpr int rate = 22050;
    const int count = rate * tone.ms / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    unsigned noise = 12345;
    for (int i = 0; i < count; ++i)
    {
        const float t = static_cast<float>(i) / rate;
        const float pulse = static_cast<float>(i % (count / tone.pulses)) / static_cast<float>(count / tone.pulses);
        const float envelope = std::exp(-6.0f * pulse);
        noise = noise * 1103515245u + 12345u;
        const float value = tone.noisy ? static_cast<float>(static_cast<int>(noise >> 16 & 0x7FFF) - 16384) / 16384.0f
                                       : std::sin(6.2831853f * tone.hz * t);
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value * envelope * 12000.0f);
    }
    const Bytes wave = PcmWave(samples, 1, rate);
    return std::string(wave.begin(), wave.end());
}

} // namespace

void wallsPastTiles(LevelLayout& layout)
{
    constexpr float out = WallGap + RoomWall;
    for (std::size_t i = 0; i < layout.rooms.size(); ++i)
    {
        float* box = layout.rooms[i].box;
        box[0] -= out;
        box[3] += out;
        box[2] = i == 0 ? box[2] - out : box[2] + out;
        box[5] += out;
    }
}

// The level: the corridor's three rooms, the pipe through the hall and the gallery, an "HD"
// crate in the hall; a waist-high wall across the gallery's middle with passages at both ends;
// a platform over the vault's far part, reached by a ramp straight ahead of the vault's doorway
// (3 tiles rising 40 each, a tile clear of the row closed along the wall to the gallery, along
// the east wall) that runs straight on to the exit's square.
//
// Every wall stands outside the tiles a player may walk on, its face WallGap past their border:
// a step that stays inside its tile passes, so the eyes come right up to the border, and they
// see from their near plane on. A wall nearer than that is seen through.
LevelLayout levelLayout()
{
    LevelLayout layout = bdae::corridorLayout();
    // The walkable tiles stay where they were (x -400 to 400; the hall from z 0, the gallery from
    // z 800 and the vault from z 1600, each 800 deep); the rooms' boxes, inside which their walls
    // are drawn 10 thick, grow past them. The wall two rooms share moves to the middle of the
    // closed row beyond its first room's tiles (z 825, 1625): that room's tiles end at the
    // row's near border, the next room's begin at its far one.
    wallsPastTiles(layout);
    constexpr float out = WallGap + RoomWall;
    LevelBlock lowWall;
    lowWall.room = "gallery";
    lowWall.x0 = -200;
    lowWall.x1 = 200;
    lowWall.z0 = 1190;
    lowWall.z1 = 1210;
    lowWall.height = 100;
    layout.blocks.push_back(lowWall);
    // The grid closes the row of tiles beyond each shared wall (in the room beyond it, but for
    // its doorway): a player is stopped at that row's far border. So each of these walls is
    // drawn as thick as that row up to WallGap short of that border, up to the ceiling, in its
    // room's wall look, and what stops him is what he sees: in the gallery on both sides of the
    // hall's door, and in the vault from its west wall to its doorway.
    const auto thickWall = [&layout](const char* room, float x0, float x1, float z0)
    {
        LevelBlock block;
        block.room = room;
        block.x0 = x0;
        block.x1 = x1;
        block.z0 = z0 + out;
        block.z1 = z0 + static_cast<float>(kTile) - WallGap;
        block.height = 380;
        block.wallLook = true;
        layout.blocks.push_back(block);
    };
    // Each doorway drawn WallGap wider on both sides than the tiles the grid opens for it
    // (x -100 to 100 into the gallery, 200 to 400 into the vault): its jambs stand clear of the
    // open tiles as the walls do. Its width opens no more tiles, whose middles lie 50 in.
    for (LevelDoorway& door : layout.doorways)
    {
        if (door.b == "vault")
        {
            // The ramp straight ahead of the passage: the way out of it leads up the ramp.
            door.centred = false;
            door.centre = (RampX0 + RampX1) / 2.f;
        }
        door.width = static_cast<float>(2 * kTile) + 2 * WallGap;
    }
    thickWall("gallery", -400 - WallGap, -100 - WallGap, 800);
    thickWall("gallery", 100 + WallGap, 400 + WallGap, 800);
    thickWall("vault", -400 - WallGap, 200 - WallGap, 1600);
    LevelRaise platform;
    platform.room = "vault";
    // From wall to wall and to the far wall.
    platform.x0 = -400 - WallGap;
    platform.x1 = 400 + WallGap;
    platform.z0 = PlatformZ;
    platform.z1 = 2400 + WallGap;
    platform.rise0 = platform.rise1 = RampRise;
    // Its front in slate under concrete, unlike the vault's steel walls: from the vault's floor,
    // below its edge, it reads as a step up and not as floor.
    platform.colour = 0x506890;
    platform.texture = leveltexture::Concrete;
    layout.raises.push_back(platform);
    // West of the ramp the platform comes forward over the closed row beside the ramp's top
    // tile, to WallGap past the floor's last tile: the front a player on the floor is held at.
    // The floor beside the first two tiles stays, the ramp's side 0 to 80 above it. East of the
    // ramp is the wall.
    LevelRaise front = platform;
    front.x1 = RampX0;
    front.z0 = PlatformFrontZ;
    front.z1 = PlatformZ;
    front.closes = true;
    layout.raises.push_back(front);
    LevelRaise ramp;
    ramp.room = "vault";
    // Drawn up to the east wall's face, as the platform is: no floor shows between them.
    ramp.x0 = RampX0;
    ramp.x1 = RampX1 + WallGap;
    ramp.z0 = RampZ0;
    ramp.z1 = RampZ1;
    ramp.rise0 = 0;
    ramp.rise1 = RampRise;
    ramp.alongX = false;
    // Amber planks, sides and slope, under the vault's lamp: the way up shows from the doorway.
    ramp.colour = 0xF0A040;
    ramp.texture = leveltexture::Wood;
    ramp.ownTop = true;
    layout.raises.push_back(ramp);
    layout.multis.push_back({"hall", "gallery"});
    LevelDetail crate;
    crate.room = "hall";
    crate.name = "crate_HD";
    crate.centre[0] = 200;
    crate.centre[1] = 50;
    crate.centre[2] = 300;
    layout.details.push_back(crate);
    return layout;
}

std::vector<SampleFile> levelFiles()
{
    std::vector<SampleFile> files = {{kChapters, ChapterTable},
            {kSprites, SpriteTexture},
            {kPointer, ObjectivePointer},
            {kLayouts, HudLayouts},
            {kMovie, InGameMovie},
            {kMetatypes, Metatypes},
            {kDescriptor},
            {kDescriptor2},
            {kMain},
            {kMain2},
            {kRooms},
            {kDescriptors},
            {kLights},
            {kLod},
            {kDynamic},
            {kFloor},
            {kGrid},
            {kSky},
            {kCrate},
            {kObjects},
            {kObjectives},
            {kWideMovie},
            {kPauseLayout},
            {kPauseAutomat},
            {kCrouchAutomat},
            {kDoorAutomat},
            {kCrateAutomat},
            {DoorDopePath},
            {CrateDopePath},
            {kExitAutomat},
            {kSoldierAutomat},
            {kPlayerAutomat},
            {soldier::DopeSheetPath},
            {kArmsAutomat},
            {arms::DopeSheetPath}};
    for (const arms::ArmsAnimation& animation : arms::armsAnimations())
        files.push_back({arms::animationPath(animation.name)});
    for (const std::string& name : doorAnimationNames())
        files.push_back({doorAnimationPath(name)});
    for (const std::string& name : crateAnimationNames())
        files.push_back({crateAnimationPath(name)});
    for (const char* path : {kFireAutomat, kReloadAutomat, kSwitchAutomat, kSightsAutomat})
        files.push_back({path});
    for (const char* path : {kTruckAutomat, kTurretAutomat, kExitTurretAutomat, kGrenadeButtonAutomat, kGrenadeSwitchAutomat,
                             kThrowbackAutomat, kGrenadeAreaAutomat})
        files.push_back({path});
    for (const std::string& name : truck::animationNames())
        files.push_back({truck::animationPath(name)});
    for (const std::string& owner : turret::shotOwnerPrefixes())
        files.push_back({turret::shotAnimationPath(owner)});
    files.push_back({turret::DopeSheetPath});
    files.push_back({weapon::DopeSheetPath});
    for (const std::string& path : weaponPaths())
        files.push_back({path});
    for (const std::string& path : objectStandInPaths())
        files.push_back({path});
    files.push_back({spawnmarker::ModelPath});
    files.push_back({kExitMarker});
    files.push_back({kPlatformEdge});
    for (const std::string& name : leveltexture::levelTextureNames())
        files.push_back({texturePath(name)});
    for (const char* path : {kGrenadeAutomat, kFlashAutomat, kRocketAutomat})
        files.push_back({path});
    for (int kind = 0; kind < grenade::KindCount; ++kind)
        files.push_back({grenade::modelPath(static_cast<grenade::Kind>(kind))});
    files.push_back({grenade::rocketModelPath()});
    files.push_back({grenade::explosionModelPath()});
    files.push_back({kExplosionAutomat});
    files.push_back({kAirStrikeAutomat});
    files.push_back({kRailingAutomat});
    for (const soldier::SoldierAnimation& animation : soldier::soldierAnimations())
        files.push_back({soldier::animationPath(animation.name)});
    for (const SampleSound& sound : kSounds)
        files.push_back({sound.path, sound.id});
    for (const char* path : {pickup::AmmoBoxPath, pickup::RackPath, pickup::FlagPath, kPickupAutomat})
        files.push_back({path});
    files.push_back({kRackAutomat});
    for (const char* path : kHudBanks)
        files.push_back({path});
    for (const char* path : kRackButtonAutomats)
        files.push_back({path});
    // The multiplayer map (world 2739) shares the level's models and automats.
    for (const SampleFile& file : matchFiles())
        files.push_back(file);
    return files;
}

std::string placeholderPath(int id)
{
    if (id > kFirstSound && id < kLastSound)
    {
        char name[40];
        std::snprintf(name, sizeof name, "data/audio/%s_%04d.bin", id < kMusicSound ? "lvl" : "snd", id);
        return name;
    }
    return "data/unused/r" + std::to_string(id) + ".bin";
}

ObjectMeshes levelMeshes(const std::function<int(const std::string& path)>& idOf)
{
    const std::vector<std::string> standIns = objectStandInPaths();
    ObjectMeshes meshes;
    meshes.crate = idOf(kCrate);
    meshes.soldier = idOf(standIns[0]);
    meshes.item = idOf(standIns[1]);
    meshes.truck = idOf(standIns[2]);
    meshes.turret = idOf(standIns[3]);
    meshes.door = idOf(standIns[4]);
    meshes.doorAutomat = idOf(kDoorAutomat);
    meshes.crateAutomat = idOf(kCrateAutomat);
    meshes.exitAutomat = idOf(kExitAutomat);
    meshes.soldierAutomat = idOf(kSoldierAutomat);
    meshes.playerAutomat = idOf(kPlayerAutomat);
    meshes.arms = idOf(standIns[5]);
    meshes.eyelids = idOf(standIns[6]);
    meshes.armsAutomat = idOf(kArmsAutomat);
    meshes.spawnMarker = idOf(spawnmarker::ModelPath);
    meshes.exitMarker = idOf(kExitMarker);
    meshes.platformEdge = idOf(kPlatformEdge);
    meshes.impact = idOf(standIns[7]);
    meshes.blood = idOf(standIns[8]);
    for (int kind = 0; kind < weapon::KindCount; ++kind)
    {
        meshes.weapons[kind] = idOf(weapon::modelPath(static_cast<weapon::Kind>(kind)));
        meshes.racks[kind] = idOf(weapon::rackPath(static_cast<weapon::Kind>(kind)));
    }
    meshes.ammoBox = idOf(pickup::AmmoBoxPath);
    meshes.rack3 = idOf(pickup::RackPath);
    meshes.flag = idOf(pickup::FlagPath);
    meshes.pickupAutomat = idOf(kPickupAutomat);
    meshes.rackAutomat = idOf(kRackAutomat);
    for (int kind = 0; kind < grenade::KindCount; ++kind)
        meshes.grenades[kind] = idOf(grenade::modelPath(static_cast<grenade::Kind>(kind)));
    meshes.rocket = idOf(grenade::rocketModelPath());
    meshes.explosion = idOf(grenade::explosionModelPath());
    meshes.explosionAutomat = idOf(kExplosionAutomat);
    meshes.airStrikeAutomat = idOf(kAirStrikeAutomat);
    meshes.railingAutomat = idOf(kRailingAutomat);
    meshes.grenadeAutomat = idOf(kGrenadeAutomat);
    meshes.flashAutomat = idOf(kFlashAutomat);
    meshes.rocketAutomat = idOf(kRocketAutomat);
    meshes.truckAutomat = idOf(kTruckAutomat);
    meshes.turretAutomat = idOf(kTurretAutomat);
    return meshes;
}

std::vector<std::string> levelFileBytes(const std::function<int(const std::string& path)>& idOf,
                                        const LevelContent* content)
{
    const LevelLayout layout = content ? content->layout : levelLayout();
    ChapterTableRecord chapters;
    // Another level plays alone in the chapter: the second section is the sample's gallery.
    if (content)
        chapters.chapters = {{idOf(kDescriptor)}};
    else
        chapters.chapters = {{idOf(kDescriptor), idOf(kDescriptor2)}};
    WorldDescriptorRecord second = descriptor(idOf, kMain2);
    second.introDuration = 1500;
    const std::vector<StandIn> standIns = objectStandIns(kShaderFolder);
    const ObjectMeshes meshes = levelMeshes(idOf);
    WorldDescriptorRecord levelDescriptor = descriptor(idOf, kMain);
    if (content && content->sharedPools)
        for (const WorldPoolEntry& pool : content->sharedPools(meshes))
            levelDescriptor.sharedPools.push_back(pool);
    WeaponButtonAutomats weaponAutomats;
    weaponAutomats.fire = idOf(kFireAutomat);
    weaponAutomats.reload = idOf(kReloadAutomat);
    weaponAutomats.weaponSwitch = idOf(kSwitchAutomat);
    weaponAutomats.sights = idOf(kSightsAutomat);
    weaponAutomats.exitTurret = idOf(kExitTurretAutomat);
    for (const char* path : kRackButtonAutomats)
        weaponAutomats.rackButtons.push_back(idOf(path));
    weaponAutomats.grenade = idOf(kGrenadeButtonAutomat);
    weaponAutomats.grenadeSwitch = idOf(kGrenadeSwitchAutomat);
    weaponAutomats.throwback = idOf(kThrowbackAutomat);
    weaponAutomats.grenadeArea = idOf(kGrenadeAreaAutomat);
    HudBanks hudBanks;
    hudBanks.controls = idOf(kControlsBank);
    hudBanks.digits = idOf(kDigitsBank);
    hudBanks.paddedDigits = idOf(kPaddedDigitsBank);
    hudBanks.weapons = idOf(kWeaponsBank);
    hudBanks.actions = idOf(kActionsBank);
    hudBanks.directions = idOf(kDirectionsBank);
    hudBanks.overlays = idOf(kOverlaysBank);
    hudBanks.splatters = idOf(kSplattersBank);
    hudBanks.armsVertical = idOf(kArmsVerticalBank);
    hudBanks.armsHorizontal = idOf(kArmsHorizontalBank);
    const hudart::HudArt art = hudart::sampleHudArt();
    std::map<std::string, std::string> bytes = {
        {kSprites, art.sheet},
        {kControlsBank, art.controls},
        {kDigitsBank, art.digits},
        {kPaddedDigitsBank, art.paddedDigits},
        {kWeaponsBank, art.weapons},
        {kActionsBank, art.actions},
        {kDirectionsBank, art.directions},
        {kOverlaysBank, art.overlays},
        {kSplattersBank, art.splatters},
        {kArmsVerticalBank, art.armsVertical},
        {kArmsHorizontalBank, art.armsHorizontal},
        {kChapters, chapters.finish()},
        {kPointer, arrow()},
        {kExitMarker, exitMarker()},
        {kPlatformEdge, platformEdge()},
        {kLayouts, layoutTable(idOf(kPauseLayout))},
        {kMovie, movie(800, 480)},
        {kMetatypes, content && content->metatypes ? metatypeFile(content->metatypes(meshes)) : metatypeFile(meshes)},
        {kObjectives, content ? content->objectives : objectives()},
        {kDescriptor, levelDescriptor.finish()},
        {kDescriptor2, second.finish()},
        {kMain, bdae::levelScene(dressed(layout), kShaderFolder)},
        {kMain2, bdae::levelScene(sectionTwoLayout(), kShaderFolder)},
        {kRooms, roomfile::roomFile(roomfile::mapOfLevel(layout, RoomMapTile), roomfile::masksOfLevel(layout))},
        {kDescriptors, roomDescriptors(layout)},
        {kLights, lights()},
        {kLod, lowDetail(layout)},
        {kDynamic, content ? fanOf(layout) : fan("gallery", FanHub)},
        {kFloor, floorFile(layout)},
        {kGrid, gridFile(layout)},
        {kSky, skyBox()},
        {kCrate, crate()},
        {kObjects, content ? content->objects(meshes) : objectSet(meshes)},
        {kWideMovie, movie(1024, 600)},
        {kPauseLayout, pauseLayout(idOf(kPauseAutomat), idOf(kCrouchAutomat), weaponAutomats, hudBanks)},
        {kPauseAutomat, buttonAutomat(PauseEvent)},
        {kCrouchAutomat, buttonAutomat(CrouchEvent)},
        {kDoorAutomat, doorAutomat()},
        {kCrateAutomat, crateAutomat()},
        {DoorDopePath, doorDopeSheet()},
        {CrateDopePath, crateDopeSheet()},
        {kExitAutomat, exitAutomat()},
        {kSoldierAutomat, soldierAutomat()},
        {kPlayerAutomat, playerAutomat()},
        {soldier::DopeSheetPath, soldier::soldierDopeSheet()},
        {kArmsAutomat, armsAutomat()},
        {arms::DopeSheetPath, arms::armsDopeSheet()}};
    for (const arms::ArmsAnimation& animation : arms::armsAnimations())
        bytes[arms::animationPath(animation.name)] = arms::animationFile(animation.name);
    for (const std::string& name : doorAnimationNames())
        bytes[doorAnimationPath(name)] = doorAnimationFile(name);
    for (const std::string& name : crateAnimationNames())
        bytes[crateAnimationPath(name)] = crateAnimationFile(name);
    bytes[kFireAutomat] = fireButtonAutomat();
    bytes[kReloadAutomat] = buttonAutomat(ReloadEvent);
    bytes[kSwitchAutomat] = buttonAutomat(SwitchEvent);
    bytes[kSightsAutomat] = buttonAutomat(SightsEvent);
    bytes[kExitTurretAutomat] = buttonAutomat(ExitTurretEvent);
    bytes[kGrenadeButtonAutomat] = buttonAutomat(GrenadeEvent);
    bytes[kGrenadeSwitchAutomat] = buttonAutomat(GrenadeSwitchEvent);
    bytes[kThrowbackAutomat] = buttonAutomat(ThrowbackEvent);
    bytes[kGrenadeAreaAutomat] = buttonAutomat(GrenadeAreaEvent);
    bytes[kTruckAutomat] = truckAutomat();
    bytes[kTurretAutomat] = turretAutomat();
    for (const std::string& name : truck::animationNames())
        bytes[truck::animationPath(name)] = truck::animationFile(name);
    for (const std::string& owner : turret::shotOwnerPrefixes())
        bytes[turret::shotAnimationPath(owner)] = turret::shotAnimationFile();
    // The turret's shot sounds as the rifle's.
    bytes[turret::DopeSheetPath] = turret::shotDopeSheet("lvl_4700_rifle_shot_wav");
    bytes[weapon::DopeSheetPath] = weapon::dopeSheet(soldier::AnimPrefix);
    for (int k = 0; k < weapon::KindCount; ++k)
    {
        const auto kind = static_cast<weapon::Kind>(k);
        bytes[weapon::modelPath(kind)] = weapon::model(kind, kShaderFolder);
        bytes[weapon::rackPath(kind)] = weapon::rackModel(kind, kShaderFolder);
        for (const char* name : weapon::AnimationNames)
            for (const char* owner : kWeaponOwnerPrefixes)
                bytes[weapon::animationPath(kind, name, owner)] = weapon::animationFile(kind, name);
    }
    for (const StandIn& standIn : standIns)
        bytes[standIn.path] = standIn.bytes;
    bytes[spawnmarker::ModelPath] = spawnmarker::model(kShaderFolder);
    for (const auto& [name, png] : leveltexture::levelTextures())
        bytes[texturePath(name)] = png;
    bytes[kGrenadeAutomat] = grenadeAutomat(false);
    bytes[kFlashAutomat] = grenadeAutomat(true);
    bytes[kRocketAutomat] = rocketAutomat();
    for (int kind = 0; kind < grenade::KindCount; ++kind)
        bytes[grenade::modelPath(static_cast<grenade::Kind>(kind))] =
            grenade::model(static_cast<grenade::Kind>(kind), kShaderFolder);
    bytes[grenade::rocketModelPath()] = grenade::rocketModel(kShaderFolder);
    bytes[grenade::explosionModelPath()] = grenade::explosionModel(kShaderFolder);
    bytes[kExplosionAutomat] = explosionAutomat();
    bytes[kAirStrikeAutomat] = airStrikeAutomat();
    bytes[kRailingAutomat] = railingAutomat();
    for (const soldier::SoldierAnimation& animation : soldier::soldierAnimations())
        bytes[soldier::animationPath(animation.name)] = soldier::animationFile(animation.name);
    for (const SampleSound& sound : kSounds)
        bytes[sound.path] = soundBytes(sound.id);
    bytes[pickup::AmmoBoxPath] = pickup::ammoBoxModel(kShaderFolder);
    bytes[pickup::RackPath] = pickup::rackModel(kShaderFolder);
    bytes[pickup::FlagPath] = pickup::flagModel(kShaderFolder);
    bytes[kPickupAutomat] = pickupAutomat();
    bytes[kRackAutomat] = rackAutomat();
    for (int i = 0; i < 3; ++i)
        bytes[kRackButtonAutomats[i]] = buttonAutomat(kRackPickEvent + i);
    const std::vector<SampleFile> match = matchFiles();
    const std::vector<std::string> matchBytes = matchFileBytes(idOf, meshes);
    for (std::size_t i = 0; i < match.size(); ++i)
        bytes[match[i].path] = matchBytes[i];
    std::vector<std::string> files;
    for (const SampleFile& file : levelFiles())
        files.push_back(bytes.at(file.path));
    return files;
}

std::vector<std::string> indexLevelFiles(ResArrayWriter& index)
{
    const std::vector<SampleFile> sampleFiles = levelFiles();
    std::map<int, std::string> fixed;
    for (const SampleFile& file : sampleFiles)
        if (file.fixedId >= 0)
            fixed[file.fixedId] = file.path;
    for (int id = static_cast<int>(index.entries().size()); id <= fixed.rbegin()->first; ++id)
        index.add(fixed.count(id) ? fixed[id] : placeholderPath(id));
    std::map<std::string, int> ids;
    for (const SampleFile& file : sampleFiles)
        ids[file.path] = file.fixedId >= 0 ? file.fixedId : index.add(file.path);
    return levelFileBytes([&ids](const std::string& path) { return ids.at(path); });
}

void levelConstants(ConstantsWriter& constants, int startTextIndex)
{
    // Constants past a group's first 64 pad the group; the padding takes the value of its
    // index, as the sample's other constants do, so that no two ids of a group meet by chance.
    struct Padded
    {
        ConstantsWriter& writer;
        void set(int group, int index, std::int32_t value)
        {
            // Only constants the group does not hold yet are padded: those already set keep
            // their values.
            const auto& groups = writer.groups();
            const int held = group < static_cast<int>(groups.size())
                                 ? static_cast<int>(groups[static_cast<std::size_t>(group)].constants.size())
                                 : 0;
            for (int k = held > 64 ? held : 64; k < index; ++k)
                writer.set(group, k, k);
            writer.set(group, index, value);
        }
    } c{constants};
    // The constants the level's objects and the code agree on come first; the values below
    // were chosen before them and agree with them.
    game::gameConstants([&c](int group, int index, std::int32_t value) { c.set(group, index, value); });
    // The match's XP messages read their texts from 81/182 to 81/199 (a defuse started, a
    // kill, a win...): the group reaches them.
    c.set(81, 199, 199);
    // The group reaches the team modes' team names (83/642, 83/643) and the results' title
    // (83/644), which the application's constants point at its texts.
    c.set(83, 644, 644);
    // The near layer drawn with the camera's own field of view.
    c.set(4, 0, 100);
    // World flags: has a sky box, no fog.
    c.set(72, 1, 1 << 1);
    c.set(72, 2, 1 << 2);
    // Object flags: drawn outside rooms, no fog, no lighting.
    c.set(19, 12, 1 << 12);
    c.set(19, 20, 1 << 20);
    c.set(19, 22, 1 << 22);
    // The highlight glow: from half-transparent yellow to white, 3 pulses a second or so.
    c.set(23, 0, static_cast<std::int32_t>(0x80FFD000u));
    c.set(23, 1, static_cast<std::int32_t>(0xFFFFFFFFu));
    c.set(23, 2, 3);
    // Music: falls back below 1 fighter, 500 ms fades, climbs at 3.
    c.set(62, 0, 1);
    c.set(62, 1, 500);
    c.set(62, 2, 3);
    // Step height of the path grids.
    c.set(6, 50, 40);
    // The player runs with the stick pushed forward past 80 %.
    c.set(6, 65, 80);
    // The grenade marker: aim offset and the near/far threshold.
    c.set(24, 3, 0);
    c.set(24, 4, -40);
    c.set(24, 12, 1500);
    // The grenade markers' and the multiplayer world's metatypes (none of them is in the sample's
    // metatype file, so none of them is ever made).
    c.set(38, 891, 891);
    c.set(38, 789, 789);
    c.set(38, 790, 790);
    // The HUD: the pause button's instruction and event, the clip rectangle of its controls
    // (right, bottom) and their child capacity.
    c.set(57, PauseEvent, PauseEvent);
    c.set(57, CrouchEvent, CrouchEvent);
    for (const int event :
         {FireEvent, ReloadEvent, SwitchEvent, SightsEvent, ExitTurretEvent, GrenadeEvent, GrenadeSwitchEvent, ThrowbackEvent,
          GrenadeAreaEvent})
        c.set(57, event, event);
    for (int event = kRackPickEvent; event < kRackPickEvent + 3; ++event)
        c.set(57, event, event);
    // The kinds of dope-sheet events: each its own index, as the dope sheets are written.
    for (int n = 0; n <= 10; ++n)
        c.set(2, n, n);
    c.set(59, 11, kHudStateType);
    c.set(30, 4, 1024);
    c.set(30, 1, 600);
    // Room for the HUD's top controls: the five of damage feedback, the pause button, the two
    // sticks, crouch, six weapon buttons (the turret's exit and heat bar among them), four
    // grenade buttons, seven pick-up and rack buttons, the eight read-outs, the reticle's six and
    // the flash (a control past the room is dropped).
    c.set(29, 5, 48);
    // The loading screen's start button text.
    c.set(83, 582, startTextIndex);
    c.set(58, RaiseHudEvent, RaiseHudEvent);
    // Level objects: an obstacle lifted more than 20 above its floor stops blocking the grid;
    // animated objects blend their transitions within 3000 of the camera.
    c.set(6, 49, 20);
    c.set(18, 6, 3000);
    // The HUD offers the touch marker on interactive objects within 250 of the player and 150
    // above or below.
    c.set(18, 1, 250);
    c.set(18, 2, 150);
}

LanguageTable levelTexts()
{
    return {"Level",
            {{"sample_title", "THE SAMPLE HALLS"},
             // (One line each: the loading screen's fields do not wrap.)
             {"sample_objectives", "Objectives: past the gallery's guard, through the vault, up to the exit."},
             {"sample_situation", "Situation: a guard holds the gallery; a spawner in the hall sends two more."},
             {"sample_engagement", "Engagement: use the sights and cover; out of fire your health comes back."},
             {"sample_intro_title", "THE HALL"},
             {"sample_intro_position", "The hall, before the gallery's door"},
             {"sample_intro_character", "The visitor"},
             {"sample_intro_time", "Noon"},
             {"sample_objective_vault", "Reach the exit"},
             {"sample_objective_gallery", "Reach the gallery"},
             {"sample_objective_gallery_title", "Walk through the hall into the gallery."},
             {"sample_objective_vault_title", "The exit is the green square on the vault's platform."},
             {"sample_objective_guard", "Kill the guard"},
             {"sample_objective_guard_title", "A guard holds the gallery."},
             {"sample_fail_killed", "You were killed."},
             {"sample_objective_ramp", "Climb the ramp"},
             {"sample_objective_ramp_title", "The ramp lies straight past the vault's doorway."}}};
}

} // namespace sample
} // namespace test
} // namespace tarn
