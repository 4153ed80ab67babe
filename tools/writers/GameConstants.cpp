#include "tools/writers/GameConstants.h"

#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SoldierModel.h"

namespace tarn {
namespace test {
namespace game {

namespace {
// The HUD's tuning values, group 27.
void hudConstants(const std::function<void(int group, int index, std::int32_t value)>& set);
} // namespace

void gameConstants(const std::function<void(int group, int index, std::int32_t value)>& set)
{
    // Character flags, object flags and state bits: bit n for constant n.
    for (int n = 0; n < 32; ++n)
    {
        set(7, n, characterFlag(n));
        set(19, n, objectFlag(n));
        set(20, n, stateBit(n));
    }
    // Classes: their index (21/4 is left without a class).
    for (int n = ClassGameObject; n <= ClassWeaponRack2; ++n)
        set(21, n, n);
    // Sides: 13/0 the enemy side, 13/1 the player's, 13/2 both.
    set(13, 0, SideEnemy);
    set(13, 1, SidePlayer);
    set(13, 2, SideBoth);
    // Match teams: 66/0 neutral, 66/1 and 66/2 the two teams.
    set(66, 0, TeamNeutral);
    set(66, 1, TeamFirst);
    set(66, 2, TeamSecond);
    // What a soldier is made with: one ammunition type (as the checkpoint file counts them) and
    // three grenade types, 25/1 and 25/2 the two a soldier throws. The frag (25/2) is type 0, the
    // one a character has selected before any switch, so that the HUD's grenade button throws
    // the player's frags at once; the flash (25/1) is type 1 and the cannon's shell (25/0) type
    // 2, which the switch passes over: it goes frag, flash, frag. The player's knife and leg are
    // metatypes of the sample; the flag model and the assignable turret are none (their own
    // index, past its metatypes); of the grenade effects a soldier's grenades pool, the frag's
    // blast is the explosion object and the others are none (−1): nothing is pooled for them.
    // Two ammunition types (1/1): the firearms' rounds and the launcher's rockets.
    set(1, 1, 2);
    set(25, 0, 2);
    set(25, 1, 1);
    set(25, 2, 0);
    set(25, 3, 3);
    set(38, 856, MetaKnife);
    set(38, 857, MetaLeg);
    for (const int own : {855, 899})
        set(38, own, own);
    for (const int none : {664, 1365, 1366})
        set(38, none, -1);
    // The explosion object (661), which the frag's blast (665) is too: a soldier carrying frags
    // pools them.
    set(38, 661, MetaExplosion);
    set(38, 665, MetaExplosion);
    // Metatypes the code asks for by constant, each the index of the sample's metatype.
    // Grenades, as their types belong to them: the frag (793, type 25/2), the flash (791, type
    // 25/1) and the cannon's shell (786, type 25/0).
    set(38, 793, MetaFrag);
    set(38, 791, MetaFlash);
    set(38, 786, MetaCannon);
    // Rockets: in hand and in flight for every shooter.
    for (const int rocket : {1305, 1306, 1307, 1308, 1311, 1312, 1313})
        set(38, rocket, MetaRocket);
    // An air strike's caller and the rockets it drops.
    set(38, 1, MetaAirStrike);
    set(38, 516, MetaRocket);
    // The impact mark.
    set(38, 207, MetaImpact);
    // The blood marks of a body hit and of a head shot.
    set(38, 201, MetaBlood);
    set(38, 203, MetaBlood);
    // The trigger zone that never merges.
    set(38, 1383, MetaLoneZone);
    // ---- soldiers
    // Group 6 past its first 64: each its own index unless set below, as the sample's other
    // constants are.
    for (int n = 64; n <= 79; ++n)
        set(6, n, n);
    // Speeds, c / 360 units a millisecond; the soldier's animations cover the same distances.
    set(6, 25, soldier::CrouchSpeed);
    set(6, 30, soldier::RunSpeed);
    set(6, 31, soldier::SprintSpeed);
    set(6, 32, soldier::WalkSpeed);
    // Pushing: soldiers closer than 60 push each other apart; the player pushes a soldier it
    // walks into from 80 away, the push turned 30 degrees aside so that they pass each other.
    set(6, 28, 60);
    set(6, 29, 80);
    set(6, 51, 30);
    // Half the regeneration while the movement stick is pushed all the way.
    set(6, 44, 50);
    // Low health: its sounds fade in over 300 ms and out over 500 ms, and a match cuts them
    // after 10 s; critical below 30 % of the maximum, low below 60 %.
    set(6, 46, 300);
    set(6, 47, 500);
    set(6, 48, 10000);
    set(6, 67, 30);
    set(6, 68, 60);
    // Moving: no move of the sample sprints (its sprint level never gets this far); a soldier
    // that sees its target eases into a walk over 400 ms; the stick walks up to 60 % and runs
    // beyond; the run's animation goes on at the walk's pace at that point (100 %), so that the
    // pace does not jump.
    set(6, 66, 1000);
    set(6, 75, 400);
    set(6, 76, 60);
    set(6, 77, 100);
    // A soldier told to run only near the player runs within 1500 of it.
    set(6, 39, 1500);
    // Where soldiers stand, path finding pays 20 more on their tile and 10 on the tiles around
    // it, so that others walk round them.
    set(6, 72, 10);
    set(6, 73, 20);
    set(6, 74, 1);
    // A zone that asks for a facing counts one who looks within 60 degrees of its own heading.
    set(6, 79, 60);
    // Commands (group 8) and movement types (group 39) are compared only: each its own index,
    // so that all are distinct.
    for (int n = 0; n <= 8; ++n)
        set(8, n, n);
    for (int n = 0; n <= 4; ++n)
        set(39, n, n);
    // The difficulty percentages of health (group 12): the same health at every difficulty.
    for (int n = 0; n <= 7; ++n)
        set(12, n, 100);
    // Conditions, script instructions and state types of the automats.
    for (int n = 0; n < ConditionConstantCount; ++n)
        set(56, n, conditionConstant(n));
    for (int n = 0; n < InstructionCount; ++n)
        set(58, n, instructionId(n));
    for (int n = 0; n < StateTypeCount; ++n)
        set(59, n, stateType(n));
    // The first-person arms: the view sinks 40 units at 40 ÷ 300 a millisecond when crouching, a
    // whole number of units a frame (2 in a 16-ms frame: 320 ms) (6/12, 6/14).
    set(6, 12, 40);
    set(6, 14, 300);
    // The kill cam: three kills within 3 s (37/0, 37/2), victims at least 200 units away (37/1);
    // after one, a 10 s cooldown (37/3) lowers the chance from 100 % to 20 % (37/4, 37/5); the
    // HUD's cut-scene flag (37/6); the world at 30 % speed (37/7); fields of view of 0.5 and
    // 0.3 rad (37/8, 37/9, thousandths); 300 ms zoom-in, 200 ms zoom-out, 500 ms hold (37/10–12).
    const std::int32_t killCam[] = {3000, 200, 3, 10000, 100, 20, 1, 30, 500, 300, 300, 200, 500};
    for (int n = 0; n < 13; ++n)
        set(37, n, killCam[n]);
    // Trophies (group 68): each feat's trophy is its own index in the profile's list (a fifth
    // kill cam, 68/16, unlocks one).
    for (int n = 0; n <= 50; ++n)
        set(68, n, n);
    // Camera shakes (group 61): each kind is its own index (61/6, 7, 10, 14, 15, 28), with
    // amplitudes in degrees (61/0–5), chances in percent (61/16–21) and durations in ms
    // (61/22–27); sine frequencies (61/8, 61/9) and the sights' amplitude and duration
    // percentages (61/11, 61/13).
    for (int n = 0; n <= 28; ++n)
        set(61, n, n);
    for (int n = 0; n <= 5; ++n)
    {
        set(61, n, 2 + n);
        set(61, 16 + n, 100);
        set(61, 22 + n, 400 + 100 * n);
    }
    set(61, 8, 40);
    set(61, 9, 30);
    set(61, 11, 50);
    set(61, 13, 50);
    // ---- weapons
    // The rockets' ammunition type (1/3): the launcher's own stock, so that a character holding
    // it pools the rockets in hand and in flight.
    set(1, 3, AmmoKindRocket);
    // Weapon types (group 71): each its index, all below the 29 types a weapon may be; 71/22,
    // the type of no family, lies above every type so that no weapon is taken for it.
    for (int n = 0; n <= 25; ++n)
        set(71, n, n == 22 ? 29 : n);
    // Weapon categories (group 51), compared by the soldiers' conditions: each its index.
    for (int n = 0; n <= 3; ++n)
        set(51, n, n);
    // The single-weapon racks of the rifle's and the pistol's types (38/1335, 38/1337): the
    // sample's racks, so that a weapon's pool holds racks that exist.
    set(38, 1335, MetaRackRifle);
    set(38, 1337, MetaRackPistol);
    // In a match the second team drops its pistols into a rack of their own (38/1361): the
    // sample's pistol rack too, so that a match world pools racks that exist.
    set(38, 1361, MetaRackPistol);
    // The shotgun's and the launcher's types (38/1347, 38/1357) have no single-weapon rack
    // metatype in the sample: none, so their weapons pool no rack.
    set(38, 1347, -1);
    set(38, 1357, -1);
    // Nor has the sniper rifle's (38/1360): the hall's rack of it is a placed object.
    set(38, 1360, -1);
    // The first-person view: the camera pad looks 60 degrees down and up at most (6/43, 6/36);
    // a dead player turns 5 degrees an update toward its killer (6/15); an arms warp farther
    // than 500 units jumps (6/34), a nearer one takes 300 ms unless the script gives a time
    // (6/78).
    set(6, 43, -60);
    set(6, 36, 60);
    set(6, 15, 5);
    set(6, 34, 500);
    set(6, 78, 300);
    // ---- cover, jumps and hits
    // The kinds of cover (group 9) and of ricochets (group 14) are compared only: each its own
    // index.
    for (int n = 0; n <= 3; ++n)
        set(9, n, n);
    for (int n = 0; n <= 2; ++n)
        set(14, n, n);
    // A hit of more than 60 points kills strongly, of more than 30 weakly (10/0, 10/1): of the
    // soldiers' 100 health, more than half or about a third at once.
    set(10, 0, 60);
    set(10, 1, 30);
    // Flinching: above 20 points big, above 40 medium (15/0, 15/1, as the damage code orders
    // them); 15/2 and 15/3 are read as plain values by the automats: each its own index.
    set(15, 0, 20);
    set(15, 1, 40);
    set(15, 2, 2);
    set(15, 3, 3);
    // Blood shows on victims within 1500 of the camera (18/0); animated objects blend their
    // transitions within 3000 of it (18/6, as the sample level reads it).
    set(18, 0, 1500);
    set(18, 6, 3000);
    // Jumping down and falling (group 33): a fall is probed 50 and 150 beyond the edge (33/1,
    // 33/0) and needs two level tiles around its landing (33/6); the jump looks 60 ahead for
    // the floor below (33/9), leaves at 200 a second upward (33/12) under a gravity of 4 × 500
    // a second squared (33/11), moving 1 unit a millisecond forward at most and at least (33/16,
    // 33/17), and lands on the floor itself (the landing offsets 33/2, 3, 4, 13, 14 are 0).
    set(33, 0, 150);
    set(33, 1, 50);
    for (const int landing : {2, 3, 4, 13, 14})
        set(33, landing, 0);
    set(33, 6, 2);
    set(33, 9, 60);
    set(33, 11, 500);
    set(33, 12, 200);
    set(33, 16, 1);
    set(33, 17, 1);
    // The jump types (group 34) are compared only: each its own index, 34/4 the jump down.
    for (int n = 0; n <= 4; ++n)
        set(34, n, n);
    // The zones that forbid jumping: their metatypes (38/14, 38/17) are the level's own.
    set(38, 14, MetaAntiJumpZone);
    set(38, 17, MetaRailingZone);
    // Awareness. Hearing, in percent of a soldier's hearing range: running steps carry 50 %
    // (6/64), a hurt comrade's cry and other loud sounds 75 % (6/63), a faint sound 25 % (6/3).
    set(6, 64, 50);
    set(6, 63, 75);
    set(6, 3, 25);
    // In a match a knife reaches enemies within 45 degrees of the attacker's front (6/33).
    set(6, 33, 45);
    // A soldier weighs taking cover only against an enemy it sees within 2000 (6/16), and one
    // that waits for the player stops waiting once the player is within 800 behind it (6/40).
    set(6, 16, 2000);
    set(6, 40, 800);
    // ---- hits and their effects
    // A target seen at one of its two points is a quarter harder for the player to hit and
    // about a third harder for anyone else (6/0, 6/27), so cover pays off on both sides.
    set(6, 0, 25);
    set(6, 27, 30);
    // A shot from behind the player's back does half its damage (6/1): the player learns where
    // the shooter is before dying.
    set(6, 1, 50);
    // The hit zones around the bones, in tenths of a unit: the chest 40 deep and 10 wider than
    // the shoulders on each side, the head 15 in radius (6/4, 6/6, 6/5), the sizes of the
    // sample's soldier model.
    set(6, 4, 400);
    set(6, 5, 150);
    set(6, 6, 100);
    // Slow motion at the player's death and under a flash-bang: 30 % speed for 1.5 s (6/19,
    // 6/20).
    set(6, 19, 30);
    set(6, 20, 1500);
    // Half of a grenade's damage reaches the player on a turret (6/26): the gun shields it.
    set(6, 26, 50);
    // Half of the soldiers take cover once right after a respawn (6/53).
    set(6, 53, 50);
    // The player's recoil climbs at most 10 degrees (27/22, tenths of a degree); without a
    // weapon of its own rate it settles at a tenth of the pitch recentring's 27/23 (below).
    set(27, 22, 100);
    // Post effects (group 49): flash-bang, being hurt, kill camera, scope, waking up, each its
    // own id; 3 is the id that starts nothing, so the scope takes 5.
    set(49, 0, 0);
    set(49, 1, 1);
    set(49, 2, 2);
    set(49, 3, 5);
    set(49, 4, 4);
    // ---- match sync and objectives
    // Defusing the bomb fills its bar in 10 s (44/2, ms): long enough to be shot at while
    // kneeling at the site.
    set(44, 2, 10000);
    // The objective texts of capturing, dropping, rescuing and returning a flag and of
    // defusing (83/415, 417, 420, 422, 423) are string ids of the language file: each its own
    // index, as the texts of the match messages are.
    for (const int text : {415, 417, 420, 422, 423})
        set(83, text, text);
    // ---- melee and turrets
    // A melee blow reaches as far round as the match's knife (6/33 above); a soldier waits 1.5 s
    // before choosing its next melee target (6/41), and as long after it appears (6/22), so that
    // blows do not follow each other every frame. The player hit in melee shakes with the
    // arms' shake kind 61/14 (above).
    set(6, 41, 1500);
    set(6, 22, 1500);
    // The turret's heat (group 69, ms): a gun held firing overheats in 4 s (69/4); the fire
    // counts as held while shots come within 300 ms (69/3), longer than the gun's fire
    // interval; an overheated gun waits 1 s (69/0) plus one cooling span (69/1, 2 s) before it
    // cools over that span; a warm gun left alone for half a second (69/2) cools as well.
    set(69, 0, 1000);
    set(69, 1, 2000);
    set(69, 2, 500);
    set(69, 3, 300);
    set(69, 4, 4000);
    // The sides a HUD bar is clipped from (group 26) are single bits, so that sides combine;
    // the turret's heat bar is clipped by its heat.
    for (int n = 0; n <= 11; ++n)
        set(26, n, bit(n));
    hudConstants(set);
    // ---- pick-ups and weapon racks
    // Items (group 48): an ammunition item's kind is the ammunition type it fills, so 48/2 to
    // 48/6 are the types 0 to 4 (the sample's weapons all use type 0) and 48/7, the first kind
    // that gives nothing, is 5; the frag and flash items (48/0, 48/1) lie past them, so that no
    // grenade item is taken for ammunition.
    for (int n = 2; n <= 7; ++n)
        set(48, n, n - 2);
    set(48, 0, ItemKindFrag);
    set(48, 1, ItemKindFlash);
    // The HUD's action and rack buttons stand 110 pixels apart (27/0), wider than a button.
    set(27, 0, 110);
    // ---- spawn points
    // A spawn point's targets of these two metatypes are its soldiers' waypoints (38/1470,
    // 38/1472): each its own index, past the sample's metatypes, so that no object of the sample
    // is taken for one by chance.
    set(38, 1470, 1470);
    set(38, 1472, 1472);

    // ---- grenades and rockets
    // A landed grenade within 300 units of the player is offered for throwing back (24/5).
    set(24, 5, 300);
    // A soldier's throw lands up to 100 units off its aim (24/10), and its grenade flies clear of
    // its own cover for 150 units before it can hit anything (24/14).
    set(24, 10, 100);
    set(24, 14, 150);
    // The horizontal speed of an aimed throw: 250 units a second, 10 more per 100 units of reach
    // (24/17, 24/19), so that a throw across the gallery rises well over its low wall; a throw
    // along the view leaves at 800 (24/18); a target of whom only one point shows, above the
    // thrower, is reached at 80 % of that speed, so higher (24/20).
    set(24, 17, 250);
    set(24, 18, 800);
    set(24, 19, 10);
    set(24, 20, 80);
    // A flash the player sees going off blinds him for up to 5 s at its centre, 3 s in a match,
    // less with the distance (24/8, 24/9).
    set(24, 8, 5000);
    set(24, 9, 3000);
    // A soldier's rocket clears its own cover for 200 units before it can hit anything (53/0).
    set(53, 0, 200);
    // The online room browser gives a quick match 30 s (44/0) and the look-up of a room by its
    // name 15 s (44/14) before it reports that none was found.
    set(44, 0, 30000);
    set(44, 14, 15000);
}

namespace {

void hudConstants(const std::function<void(int group, int index, std::int32_t value)>& set)
{
    // The camera pad reports the finger's movement of each update, and the HUD turns the view by
    // gain × that (27/55, 5 %): the sample's pad sensitivities make a drag turn the same angle
    // at any frame rate. In the sights the view turns at half that (27/42), with a scope at a
    // quarter (27/45), the player walks at half speed (27/44) and moving the reticle counts half
    // (27/41).
    set(27, 55, sample::CameraGainPercent);
    set(27, 42, 50);
    set(27, 45, 25);
    set(27, 44, 50);
    set(27, 41, 50);
    // Two seconds after the last look the view drifts back to level (27/24, 27/25, and 27/26
    // in the sights, tenths of a degree) at 30 degrees a second (27/23): slow enough not to
    // fight a player who only paused. The recoil of a shot without a weapon rate of its own
    // settles at 27/23 tenths of a degree a second, 3 degrees.
    set(27, 23, 30);
    set(27, 24, 2000);
    set(27, 25, 0);
    set(27, 26, 0);
    // Auto-aim waits half a second after the player's own look (27/11); entering the sights
    // holds the lock off for 300 ms while the view moves there (27/43). The tilt of a device
    // counts fully (27/40).
    set(27, 11, 500);
    set(27, 43, 300);
    set(27, 40, 100);
    // Cover: a push out of cover that cannot leave is blocked for half a second (27/27); held
    // forward for 400 ms it leaves to the front (27/38).
    set(27, 27, 500);
    set(27, 38, 400);
    // Feedback: a flash fades 3 alpha steps a frame, white to clear in about three seconds
    // (27/39); the damage overlay moves 2 % a frame toward its target (27/31), a landed hit of
    // the player's adds 20 % (27/34); hits are shown in 8 directions (27/33, the markers there
    // are) for a second (27/32).
    set(27, 39, 300);
    set(27, 31, 20);
    set(27, 34, 20);
    set(27, 33, 8);
    set(27, 32, 1000);
    // Name tags: checked twice a second (27/37), near within 1500 (27/35), 3000 in a match
    // (27/36).
    set(27, 37, 500);
    set(27, 35, 1500);
    set(27, 36, 3000);
    // Dialogue lines show for 2 s up to 20 letters, 6 s from 120, in between by length
    // (27/49, 27/47, 27/48, 27/46).
    set(27, 49, 2000);
    set(27, 47, 6000);
    set(27, 48, 20);
    set(27, 46, 120);
    // Aim-lock zones around a target's screen box: percent of the box, minimum width and
    // height, width and height added (pixels). A lock is taken within 1.5 times the box, at least
    // 80 pixels, and kept within twice it, so that it does not flicker at the edge; in the
    // sights the zones are tighter. Under the reticle means the box itself.
    struct Zone
    {
        int percentAt, minWidthAt, minHeightAt, addedWidthAt, addedHeightAt;
        std::int32_t percent, minWidth, minHeight, addedWidth, addedHeight;
    };
    const Zone zones[] = {
        {9, 5, 7, 1, 3, 150, 80, 80, 20, 20},        // taking a lock
        {10, 6, 8, 2, 4, 120, 60, 60, 10, 10},       // taking a lock in the sights
        {20, 16, 18, 12, 14, 200, 120, 120, 40, 40}, // keeping it
        {21, 17, 19, 13, 15, 150, 100, 100, 20, 20}, // keeping it in the sights
        {54, 52, 53, 50, 51, 100, 0, 0, 0, 0},       // under the reticle
    };
    for (const Zone& z : zones)
    {
        set(27, z.percentAt, z.percent);
        set(27, z.minWidthAt, z.minWidth);
        set(27, z.minHeightAt, z.minHeight);
        set(27, z.addedWidthAt, z.addedWidth);
        set(27, z.addedHeightAt, z.addedHeight);
    }
}

} // namespace

} // namespace game
} // namespace test
} // namespace tarn
