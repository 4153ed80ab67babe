// The control layouts and the custom layout files: the layout index from the scheme and the
// handedness, the file per layout written through a temporary file, files for another layout
// or of another version left alone, short files read with zeros for what they lack, the
// customisable controls per scheme.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/ConsoleLog.h"
#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/ui/HUDStructs.h"
#include "tests/game/ui/HudControllerFixture.h"

using namespace tarn::test;

namespace {

// A file that can't be opened gives an empty string, so a save that wrote nothing shows up as a
// wrong size in the test.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters because the tests write shorter contents over a saved file; without it the
// old tail would remain and a short file would still look complete.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts four bytes together with the lowest first, whatever the byte order of the machine: 2, 1, 0,
// 0 gives 258. The step through unsigned char keeps a byte of 0x80 or more from spreading its sign
// over the higher bits. The offset isn't checked, so callers assert the file's size first.
std::int32_t intAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Copies the bit pattern instead of converting the number, so the value compared is exactly the
// one saved.
float floatAt(const std::string& bytes, std::size_t offset)
{
    const std::int32_t bits = intAt(bytes, offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Overwrites four bytes in place and doesn't lengthen the string, so the offset must lie within a
// file that has already been saved in full.
void putFloat(std::string& bytes, std::size_t offset, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void putInt(std::string& bytes, std::size_t offset, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

class HudLayoutsTest : public HudControllerFixture
{
};

} // namespace

// Left-handed layouts follow the right-handed ones in the table: with three schemes, scheme 1
// gives 1 + 3 = 4, and scheme 0 at the end of the test gives 3. The same index goes into the file
// name.
TEST_F(HudLayoutsTest, ALayoutFileRoundTripsForSchemeOneLeftHanded)
{
    Hud& hud = start(1, true);
    ASSERT_EQ(hud.GetLayoutCount(), ctl::Schemes);
    EXPECT_EQ(hud.GetCurrentLayout(), 4);
    EXPECT_EQ(hud.GetCurrentLayoutResource(), Layouts[4]);
    EXPECT_EQ(std::string(hud.GetCustomHudsFile()), "data/CustomHud4.bin");

    HUDControl* fire = control("Fire");
    HUDControl* pause = control("PauseButton");
    ASSERT_NE(fire, nullptr);
    const HUDControl::Point fireHome = fire->GetAbsolutePosition();
    fire->SetAbsolutePosition(HUDControl::Point(700.f, 420.f));
    pause->SetAbsolutePosition(HUDControl::Point(12.5f, 30.f));
    hud.SaveHUDPositions();

    const std::string bytes = readFile("data/CustomHud4.bin");
    // The file is a header of two ints, the version and the layout's resource id, then a pair of
    // floats for each customisable control. Ten controls make 8 + 80 = 88 bytes.
    ASSERT_EQ(bytes.size(), 8u + 8u * Hud::k_customizableCount);
    EXPECT_EQ(intAt(bytes, 0), 3);
    EXPECT_EQ(intAt(bytes, 4), Layouts[4]);
    // The pause button comes first, the fire control fourth.
    EXPECT_EQ(floatAt(bytes, 8), 12.5f);
    EXPECT_EQ(floatAt(bytes, 12), 30.f);
    // The fourth pair begins after the header and three pairs, at byte 8 + 24 = 32.
    EXPECT_EQ(floatAt(bytes, 8 + 3 * 8), 700.f);
    // The temporary name must be gone once it has been renamed over the real file.
    EXPECT_FALSE(std::filesystem::exists("data/CustomHud4.bin.tmp"));

    // The reset moves the controls in memory and leaves the file alone, which is why the reload
    // below can bring the saved positions back.
    hud.ResetHUDPositions();
    EXPECT_EQ(fire->GetAbsolutePosition(), fireHome);
    // A layout build applies the saved file again.
    hud.ReloadHudData();
    // The control is looked up again after the layout build; the pointer taken before it is not
    // used any more.
    fire = control("Fire");
    EXPECT_EQ(fire->GetAbsolutePosition(), HUDControl::Point(700.f, 420.f));
    EXPECT_EQ(control("PauseButton")->GetAbsolutePosition(), HUDControl::Point(12.5f, 30.f));

    // Scheme 0 reads its own file (none), never the file of scheme 1.
    hud.ChangeHUD(0);
    EXPECT_EQ(hud.GetCurrentLayout(), 3);
    EXPECT_NE(control("Fire")->GetAbsolutePosition(), HUDControl::Point(700.f, 420.f));
}

// A control the layout lacks leaves no gap in the file, so the pairs after it move up by one. The
// missing selector would be ninth, and the control after it starts at byte 8 + 64 = 72 in a file
// of 80 bytes. Reading has to skip the same control, or later positions would land on the wrong
// ones.
TEST_F(HudLayoutsTest, ALayoutWithoutAControlWritesOnePairLess)
{
    Hud& hud = start(2, false);
    ASSERT_EQ(control("airstrike_selector"), nullptr);
    control("crouch")->SetAbsolutePosition(HUDControl::Point(5.f, 6.f));
    hud.SaveHUDPositions();
    const std::string bytes = readFile("data/CustomHud2.bin");
    ASSERT_EQ(bytes.size(), 8u + 8u * (Hud::k_customizableCount - 1));
    // "tank_grenade_fire" follows "Thumbstick_camera" directly.
    EXPECT_EQ(floatAt(bytes, 8 + 8 * 8), control("tank_grenade_fire")->GetAbsolutePosition().X);

    // Clears the position in memory, so that the point checked below can come from the file only.
    control("crouch")->ResetRelativePosition();
    hud.SetHUDPositions();
    EXPECT_EQ(control("crouch")->GetAbsolutePosition(), HUDControl::Point(5.f, 6.f));
}

TEST_F(HudLayoutsTest, FilesForAnotherLayoutOrDamagedAreIgnored)
{
    Hud& hud = start(0, false);
    control("Fire")->SetAbsolutePosition(HUDControl::Point(321.f, 123.f));
    hud.SaveHUDPositions();
    const std::string good = readFile("data/CustomHud0.bin");
    ASSERT_EQ(good.size(), 8u + 8u * Hud::k_customizableCount);

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Both altered copies keep their full length and sound positions; one header word differs in
    // each, so a refusal can only come from the check of that word.
    std::string foreign = good;
    putInt(foreign, 4, Layouts[1]);
    std::string version = good;
    putInt(version, 0, 2);
    const Case cases[] = {
        {"another HUD-list id", foreign},
        {"another version", version},
        {"empty", std::string()},
    };
    for (const Case& c : cases)
    {
        writeFile("data/CustomHud0.bin", c.bytes);
        // The file still holds (321, 123) for this control. Taking the home position after the
        // reset means that a file applied by mistake would move the control and fail the
        // comparison.
        control("Fire")->ResetRelativePosition();
        const HUDControl::Point home = control("Fire")->GetAbsolutePosition();
        hud.SetHUDPositions();
        EXPECT_EQ(control("Fire")->GetAbsolutePosition(), home) << c.name;
        EXPECT_TRUE(std::isfinite(control("PauseButton")->GetAbsolutePosition().X)) << c.name;
    }
}

TEST_F(HudLayoutsTest, ValuesThatAreNoNumberArePlacedAsReadAndTheHudStillRuns)
{
    Hud& hud = start(0, false);
    control("Fire")->SetAbsolutePosition(HUDControl::Point(321.f, 123.f));
    hud.SaveHUDPositions();
    std::string bytes = readFile("data/CustomHud0.bin");
    ASSERT_EQ(bytes.size(), 8u + 8u * Hud::k_customizableCount);
    // The pause button first: x infinite, y not a number.
    putFloat(bytes, 8, std::numeric_limits<float>::infinity());
    putFloat(bytes, 12, std::numeric_limits<float>::quiet_NaN());
    writeFile("data/CustomHud0.bin", bytes);
    control("Fire")->ResetRelativePosition();
    hud.SetHUDPositions();
    // The fire control's pair comes after the bad one, so its position shows that an infinite or
    // undefined value doesn't stop the rest of the file from being read.
    EXPECT_EQ(control("Fire")->GetAbsolutePosition(), HUDControl::Point(321.f, 123.f));
    const HUDControl::Point pause = control("PauseButton")->GetAbsolutePosition();
    EXPECT_TRUE(std::isinf(pause.X));
    EXPECT_TRUE(std::isnan(pause.Y));
    // Updated and drawn (under the sanitizers) without a conversion that such a value breaks.
    for (int frame = 0; frame < 3; ++frame)
    {
        hud.Update(33);
        hud.Render();
    }
}

TEST_F(HudLayoutsTest, AFailedSaveIsSilentAndKeepsWhatWasThere)
{
    Hud& hud = start(0, false);
    // A folder where the file goes: the rename over it fails.
    std::filesystem::create_directory("data/CustomHud0.bin");
    // The game's log is turned on before the capture starts, so a message printed by the failed
    // save would end up in the captured text. It is turned off again afterwards, since the switch
    // is global.
    tarn::console::showGameLogAlways(true);
    testing::internal::CaptureStdout();
    hud.SaveHUDPositions();
    const std::string printed = testing::internal::GetCapturedStdout();
    tarn::console::showGameLogAlways(false);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(std::filesystem::is_directory("data/CustomHud0.bin"));
    // The failed rename must also clear away the temporary file that was written before it.
    EXPECT_FALSE(std::filesystem::exists("data/CustomHud0.bin.tmp"));
    std::filesystem::remove("data/CustomHud0.bin");
}

TEST_F(HudLayoutsTest, AShortFileReadsItsMissingBytesAsZero)
{
    Hud& hud = start(0, false);
    const char* const names[] = {"PauseButton", "crouch", "iron_sight", "Fire", "weapon_selector",
                                 "grenade_selector", "Thumbstick_move", "Thumbstick_camera", "airstrike_selector",
                                 "tank_grenade_fire"};
    // Every control gets its own point, for example (13, 103) for the fourth, so a pair read into
    // the wrong control is noticed.
    for (int i = 0; i < Hud::k_customizableCount; ++i)
        control(names[i])->SetAbsolutePosition(HUDControl::Point(10.f + i, 100.f + i));
    hud.SaveHUDPositions();
    const std::string good = readFile("data/CustomHud0.bin");
    ASSERT_EQ(good.size(), 8u + 8u * Hud::k_customizableCount);

    struct Case
    {
        const char* name;
        std::size_t size;
        // Controls from this one on read (0, 0); the one before it reads its x only.
        int zeroFrom;
        bool lastHalf;
    };
    // With ten controls the whole file has 88 bytes. Cut to 84, the last control keeps x = 19 and
    // reads y as 0; cut to 64, controls 7 to 9 read (0, 0); cut to 8, all of them do. A valid
    // header is enough for the file to be applied, unlike the empty file of the earlier test.
    const Case cases[] = {
        {"short by one value", good.size() - 4, Hud::k_customizableCount, true},
        {"short by three controls", 8 + 8 * 7, 7, false},
        {"header only", 8, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("data/CustomHud0.bin", good.substr(0, c.size));
        // Going home first keeps the saved points from lingering in memory, where they would hide
        // a value that was not read.
        hud.ResetHUDPositions();
        hud.SetHUDPositions();
        for (int i = 0; i < Hud::k_customizableCount; ++i)
        {
            SCOPED_TRACE(names[i]);
            const HUDControl::Point p = control(names[i])->GetAbsolutePosition();
            if (i >= c.zeroFrom)
                EXPECT_EQ(p, HUDControl::Point(0.f, 0.f));
            else if (c.lastHalf && i == c.zeroFrom - 1)
                EXPECT_EQ(p, HUDControl::Point(10.f + i, 0.f));
            else
                EXPECT_EQ(p, HUDControl::Point(10.f + i, 100.f + i));
        }
    }
}

TEST_F(HudLayoutsTest, ControlsAreCustomisablePerScheme)
{
    struct Case
    {
        int scheme;
        bool fire, move, camera;
    };
    // Scheme 0 lets the fire button and the movement stick be moved, scheme 1 the fire button
    // alone of these three, and scheme 2 both sticks but not the fire button.
    const Case cases[] = {{0, true, true, false}, {1, true, false, false}, {2, false, true, true}};
    for (const Case& c : cases)
    {
        Hud& hud = start(c.scheme, false);
        EXPECT_TRUE(control("PauseButton")->IsCustomizable()) << c.scheme;
        EXPECT_EQ(control("Fire")->IsCustomizable(), c.fire) << c.scheme;
        EXPECT_EQ(control("Thumbstick_move")->IsCustomizable(), c.move) << c.scheme;
        EXPECT_EQ(control("Thumbstick_camera")->IsCustomizable(), c.camera) << c.scheme;
        hud.SetHUDControlsCustomizable(false);
        EXPECT_FALSE(control("PauseButton")->IsCustomizable()) << c.scheme;
    }
}

TEST_F(HudLayoutsTest, TheProfilesSchemeIsClampedToTheTable)
{
    setProfile(7, false);
    Hud& hud = start(7, false);
    // A scheme outside the table falls back to layout 0. It isn't wrapped, which would give 7 % 3
    // = 1, nor set to the last scheme, 2.
    EXPECT_EQ(hud.GetCurrentLayout(), 0);
    EXPECT_EQ(hud.GetCurrentLayoutResource(), Layouts[0]);
}

TEST(HudLayoutList, ListsThatGiveNoLayouts)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> right, left;
    };
    // A shorter left-handed list would leave some schemes without a left-handed layout, so the
    // whole list counts as none, not just the missing entries.
    const Case cases[] = {
        {"no layouts", {}, {}},
        {"fewer left-handed than right-handed", {10, 11, 12}, {20, 21}},
    };
    for (const Case& c : cases)
    {
        Structs::HUDList list;
        list.rightHanded = c.right;
        list.leftHanded = c.left;
        Hud hud;
        hud.SetLayouts(list);
        EXPECT_EQ(hud.GetLayoutCount(), 0) << c.name;
        // No layout: no modulo by zero, no file.
        hud.ChangeHUD(4);
        EXPECT_EQ(hud.GetCurrentLayoutResource(), -1) << c.name;
        EXPECT_STREQ(hud.GetCustomHudsFile(), "") << c.name;
        // With no layout there is an empty file name and a resource id of -1; saving and placing
        // must both return without touching a control.
        hud.SaveHUDPositions();
        hud.SetHUDPositions();
    }

    // More left-handed layouts than right-handed ones: the extra ones are not used.
    Structs::HUDList list;
    list.rightHanded = {10, 11};
    list.leftHanded = {20, 21, 22};
    Hud hud;
    hud.SetLayouts(list);
    // The right-handed list sets the count; the third left-handed entry can't be reached by any
    // scheme.
    EXPECT_EQ(hud.GetLayoutCount(), 2);
}

TEST(HudLayoutList, ACountBeyondTheBytesIsRefused)
{
    // The first list is complete: a count of 2, then 7 and 8. The second claims 0x000F4240 =
    // 1,000,000 entries but only four bytes follow. The read must fail before it reserves or reads
    // that many, and must give back the first list empty too, not half a result.
    const unsigned char bytes[] = {2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0x40, 0x42, 0x0F, 0x00, 9, 0, 0, 0};
    BufferStream buffer(0, static_cast<int>(sizeof(bytes)), const_cast<unsigned char*>(bytes));
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    Structs::HUDList list;
    EXPECT_FALSE(list.Read(stream));
    EXPECT_TRUE(list.rightHanded.empty());
    EXPECT_TRUE(list.leftHanded.empty());
}
