#pragma once
// Writes HUD lists and the state records of HUD control automats. A HUD list is one control
// record, an int32 child count and that many child records, each with its own children,
// depth first. A control record is the common part (the fields below, in stream order;
// strings as an int32 length and the bytes, length 0 for none; arrays as an int32 count and
// the values) followed by its type's extra fields. All little-endian.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct HudControlRecord
{
    std::int32_t type = 3;
    // An empty name is written with length 0 (no string).
    std::vector<std::string> subjects;
    std::vector<std::string> anchors;
    std::vector<std::int32_t> param1;
    std::vector<std::int32_t> param2;
    std::vector<std::int32_t> param3;
    std::vector<std::int32_t> kinds;
    std::string linked;
    std::int32_t activeAtStart = 1;
    std::int32_t alpha = 255;
    std::int32_t notRead = 0;
    std::int32_t resetOnRelease = 0;
    std::int32_t catchesTouches = 1;
    std::int32_t blinkPeak = 100;
    std::int32_t blinkPeriod = 0;
    std::int32_t pulse = 50;
    std::int32_t spriteParam = -1;
    std::int32_t canActivate = 1;
    std::int32_t canShow = 1;
    std::int32_t canChangeTouchMapping = 1;
    std::int32_t unreadFlag = 0;
    std::int32_t relativeFollow = 0;
    std::int32_t defaultAnim = 0;
    std::int32_t defaultAnimLoop = 1;
    std::int32_t animate = 1;
    std::int32_t dragThreshold = 0;
    std::int32_t value312 = 0;
    std::int32_t value309 = 0;
    std::int32_t value311 = 0;
    std::int32_t value310 = 0;
    std::int32_t followTouch = 0;
    std::int32_t scaleX = 100;
    std::int32_t scaleY = 100;
    std::int32_t automat = -1;
    std::string name;
    std::vector<std::int32_t> scriptParams;
    std::vector<std::int32_t> scriptIds;
    std::int32_t zoneShape = 1;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t sprite = -1;
    std::int32_t acceptSlideIn = 0;
    std::int32_t zoneWidth = -1;
    std::int32_t zoneHeight = -1;
    std::string touchSource;
    std::int32_t visibleAtStart = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The type's extra fields, written after the common part (see the builders below).
    std::string extra;
    std::vector<HudControlRecord> children;
    // Written instead of the real child count.
    std::optional<std::int32_t> storedChildCount;
};

// The bytes of a HUD list whose root is `root`.
std::string buildHudList(const HudControlRecord& root);
// The common part and extra fields of one record, without its child count.
std::string buildHudControlRecord(const HudControlRecord& record);

// Extra fields by widget.
std::string hudDigitsExtra(std::int32_t spacing, bool drawBlanks, std::int32_t count, std::int32_t number);
std::string hudReticleExtra(std::int32_t percent);
std::string hudTipExtra(const std::string& text);
struct HudStickExtra
{
    std::string tip;
    std::int32_t maxRadius = -1;
    std::int32_t deadZone = -1;
    std::int32_t defaultSensX = 100;
    std::int32_t maxSensX = 100;
    std::int32_t minSensX = 100;
    std::int32_t curveX = 0;
    std::int32_t defaultSensY = 100;
    std::int32_t maxSensY = 100;
    std::int32_t minSensY = 100;
    std::int32_t curveY = 0;
};
std::string hudStickExtra(const HudStickExtra& stick);
struct HudPadExtra
{
    std::string feedback;
    std::int32_t historyLength = 0;
    std::int32_t defaultSensX = 100;
    std::int32_t maxSensX = 100;
    std::int32_t minSensX = 100;
    std::int32_t defaultSensY = 100;
    std::int32_t maxSensY = 100;
    std::int32_t minSensY = 100;
};
std::string hudPadExtra(const HudPadExtra& pad);

// The fields a HUD control's automat state adds after the common state part (the `extra` of
// an AutomatState of the state-automat writer).
struct HudStateFields
{
    std::int32_t hudEvent = -1;
    std::int32_t anim = -1;
    std::int32_t animLoop = 0;
    std::int32_t event = -1;
    std::int32_t unused = 0;
    std::int32_t entry = -1;
    std::int32_t entryParam = 0;
    std::int32_t exit = -1;
    std::int32_t exitParam = 0;
    std::int32_t update = -1;
    std::int32_t updateParam = 0;
    std::string text;
    std::int32_t last = 0;
};
std::string hudStateExtra(const HudStateFields& fields);

} // namespace test
} // namespace tarn
