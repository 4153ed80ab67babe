#pragma once
// The sample HUD's art: one 1024 x 1024 RGBA sprite sheet (the sprite renderer maps sheet pixels
// by 1/1024, so the sheet has that size) painted from simple shapes, and the sprite banks that
// cut it into the HUD controls' looks. Every frame is centred on the point a control is drawn
// at, so a control's sprite covers its touch zone around the same centre.

#include <string>

namespace tarn {
namespace test {
namespace hudart {

// The animations of the controls bank: one look each.
enum ControlAnim : int
{
    StickRing,
    StickKnob,
    PadRing,
    PadKnob,
    FireButton,
    ReloadButton,
    // One frame per weapon type (71/n): the button shows the weapon in hand.
    SwitchButton,
    SightsButton,
    // Frame 0 standing, frame 1 crouched.
    CrouchButton,
    PauseButton,
    // Frames by grenade type (25/n), then the same types greyed: none of that type is left
    // (the HUD adds 25/3).
    GrenadeButton,
    GrenadeSwitchButton,
    ThrowbackButton,
    ThrowArea,
    ExitTurretButton,
    HeatBar,
    ReticleDot,
    HitMark,
    AmmoPanel,
    Bullet,
    TargetBar,
    TargetBarBack,
    TimerPanel,
    ControlAnimCount
};

// The frames of the switch button and the animations of the weapons bank: weapon types 0 to 25.
constexpr int WeaponTypeCount = 26;
// The frames of the grenade button: three types, then the three greyed.
constexpr int GrenadeTypeCount = 3;

// Digits banks: animations 0 to 9 the digits, 10 a colon, 11 the blank position. The zero-padded
// bank draws its blank as "0", for read-outs that keep their leading zeros (the timer's seconds).
constexpr int DigitWidth = 26;
constexpr int DigitSpacing = 24;

// Directions bank: animations 0 to 7 the damage markers, marker i at DamageMarkerAngle(i) round
// the screen's centre; animation 8 the frag-grenade arrows and 9 the flash-grenade arrows, eight
// frames each by the same sectors. The HUD counts its sectors clockwise as seen on the screen,
// from straight ahead, and lights marker sector + 2: marker 2 for a hit from ahead (up), 4 from
// the right, 6 from behind (down), 0 from the left.
constexpr int DamageMarkerCount = 8;
// Marker i's direction from the screen's centre, in radians counter-clockwise from the right.
constexpr float DamageMarkerAngle(int i) { return 3.14159265f - static_cast<float>(i) * 3.14159265f / 4.f; }
constexpr int FragArrows = 8;
constexpr int FlashArrows = 9;

// The overlays bank: 0 the red damage vignette, 1 the white flash. Each is OverlayWidth x
// OverlayHeight, drawn scaled to the screen by its control's scale.
constexpr int DamageOverlay = 0;
constexpr int FlashOverlay = 1;
constexpr int OverlayWidth = 160;
constexpr int OverlayHeight = 96;

struct HudArt
{
    // The sheet as a PNG file.
    std::string sheet;
    // The banks.
    std::string controls;
    std::string digits;
    std::string paddedDigits;
    // One animation per weapon type (the rack's buttons); an action button's one look.
    std::string weapons;
    std::string actions;
    std::string directions;
    // The reticle's arms, up and down, left and right: an animation per aim state, as the HUD
    // sets it (0 free, 1 a target out of range, 2 locked in range, 3 over a target in range).
    std::string armsVertical;
    std::string armsHorizontal;
    std::string overlays;
    // Blood splatters: two animations of three frames, more blood frame by frame.
    std::string splatters;
};

HudArt sampleHudArt();

} // namespace hudart
} // namespace test
} // namespace tarn
