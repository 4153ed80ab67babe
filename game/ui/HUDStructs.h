#pragma once
// Records of the HUD list (one sprite control and the extra fields of the widgets) and the
// state record of a HUD control's automat, each read field by field from a little-endian data
// stream. A record that the stream cannot hold, or whose arrays are shorter than the counts
// that use them, is refused: Read returns false and the caller stops reading.

#include <cstdint>
#include <vector>

#include "game/app/Structs.h"

class DataStream;

namespace Structs {

// The common part of every control record of the HUD list. Strings are owned until a
// control takes them (it leaves null behind).
struct HUDControlPure
{
    HUDControlPure() = default;
    ~HUDControlPure();
    HUDControlPure(const HUDControlPure&) = delete;
    HUDControlPure& operator=(const HUDControlPure&) = delete;

    bool Read(DataStream& stream);

    // Interactions are taken only with a first anchor name present.
    bool HasInteractions() const { return !anchorNames.empty() && anchorNames[0]; }

    std::int32_t type = 0;
    std::vector<char*> subjectNames;
    std::vector<char*> anchorNames;
    std::vector<std::int32_t> interactionParam1;
    std::vector<std::int32_t> interactionParam2;
    std::vector<std::int32_t> interactionParam3;
    std::vector<std::int32_t> interactionKinds;
    char* linkedName = nullptr;
    std::int32_t activeAtStart = 0;
    std::int32_t alpha = 0;
    std::int32_t notRead = 0;
    std::int32_t resetOnRelease = 0;
    std::int32_t catchesTouches = 0;
    std::int32_t blinkPeak = 0;
    std::int32_t blinkPeriod = 0;
    std::int32_t pulse = 0;
    std::int32_t spriteParam = 0;
    std::int32_t canActivate = 0;
    std::int32_t canShow = 0;
    std::int32_t canChangeTouchMapping = 0;
    std::int32_t unreadFlag = 0;
    std::int32_t relativeFollow = 0;
    std::int32_t defaultAnim = 0;
    std::int32_t defaultAnimLoop = 0;
    std::int32_t animate = 0;
    std::int32_t dragThreshold = 0;
    std::int32_t value312 = 0;
    std::int32_t value309 = 0;
    std::int32_t value311 = 0;
    std::int32_t value310 = 0;
    std::int32_t followTouch = 0;
    std::int32_t scaleX = 100;
    std::int32_t scaleY = 100;
    std::int32_t automat = -1;
    char* name = nullptr;
    std::vector<std::int32_t> scriptParams;
    std::vector<std::int32_t> scriptIds;
    std::int32_t zoneShape = 0;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t sprite = -1;
    std::int32_t acceptSlideIn = 0;
    std::int32_t zoneWidth = -1;
    std::int32_t zoneHeight = -1;
    char* touchSourceName = nullptr;
    std::int32_t visibleAtStart = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct DigitsPure : HUDControlPure
{
    bool Read(DataStream& stream);
    std::int32_t spacing = 0;
    std::int32_t drawBlanks = 0;
    std::int32_t digitCount = 0;
    std::int32_t number = 0;
};

struct ThumbstickBasePure : HUDControlPure
{
    ~ThumbstickBasePure();
    bool Read(DataStream& stream);
    char* tipName = nullptr;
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

struct TouchPadPure : HUDControlPure
{
    ~TouchPadPure();
    bool Read(DataStream& stream);
    char* feedbackName = nullptr;
    std::int32_t historyLength = 0;
    std::int32_t defaultSensX = 100;
    std::int32_t maxSensX = 100;
    std::int32_t minSensX = 100;
    std::int32_t defaultSensY = 100;
    std::int32_t maxSensY = 100;
    std::int32_t minSensY = 100;
};

// The state record of a HUD control's automat: the common state part, then eleven int32,
// the text parameter of the three instructions and one more int32.
struct HUDControlState : SA_State
{
    ~HUDControlState() override;
    void Read(DataStream& stream);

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
    char* text = nullptr;
    std::int32_t last = 0;
};

// The layout list: the HUD-list resources of the right-handed layouts, then those of the
// left-handed layouts, each an int32 count and that many int32, by control scheme.
struct HUDList
{
    // False when the stream cannot hold the counts it gives (the lists are then empty).
    bool Read(DataStream& stream);

    std::vector<std::int32_t> rightHanded;
    std::vector<std::int32_t> leftHanded;
};

// Bounded reads of the HUD list: each fails (and stays failed) once the stream cannot hold
// what is asked.
class HUDReader
{
public:
    explicit HUDReader(DataStream& stream) : m_stream(stream) {}
    std::int32_t Int();
    // An int32 count and that many int32.
    void Ints(std::vector<std::int32_t>& out);
    // An int32 count and that many strings.
    void Strings(std::vector<char*>& out);
    // Null for an empty string.
    char* String();
    bool Failed() const { return m_failed; }

private:
    std::int64_t Remaining();
    // A count the remaining bytes can hold at `bytesEach` bytes each.
    std::int32_t Count(int bytesEach);

    DataStream& m_stream;
    bool m_failed = false;
};

} // namespace Structs
