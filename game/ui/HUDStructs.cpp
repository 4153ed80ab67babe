/*
 * Reads HUD records from a stream in a fixed field order, with no tags or names to resynchronise
 * on. HUDReader checks the remaining bytes before each read and remembers a failure, so a record
 * can read all its fields and test once at the end. Derived records read the common part first and
 * continue with a new reader on the same stream. Strings belong to the record, whose destructor
 * also cleans up after a read that stopped halfway.
 */
#include "game/ui/HUDStructs.h"

#include "game/app/DataStream.h"

namespace Structs {

std::int64_t HUDReader::Remaining() { return std::int64_t(m_stream.Size()) - m_stream.Tell(); }

// After a failure it returns 0 without moving the stream, so callers may go on reading and check
// Failed() later.
std::int32_t HUDReader::Int()
{
    if (m_failed || Remaining() < 4)
    {
        m_failed = true;
        return 0;
    }
    return m_stream.ReadInt();
}

std::int32_t HUDReader::Count(int bytesEach)
{
    const std::int32_t count = Int();
    // The product is made in 64 bits, since a count of 1073741824 at 4 bytes each would overflow
    // 32. With 100 bytes left, 25 such entries pass and 26 fail. Failure gives 0, so callers do
    // not reserve memory for a damaged count.
    if (count < 0 || std::int64_t(count) * bytesEach > Remaining())
        m_failed = true;
    return m_failed ? 0 : count;
}

void HUDReader::Ints(std::vector<std::int32_t>& out)
{
    const std::int32_t count = Count(4);
    out.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        out.push_back(Int());
}

char* HUDReader::String()
{
    if (m_failed || Remaining() < 4)
    {
        m_failed = true;
        return nullptr;
    }
    const std::int32_t length = m_stream.Peek4();
    // The length is only peeked, so its own four bytes are still in Remaining() and are
    // subtracted: with 10 bytes left, a length of 6 fits and 7 fails. ReadAndAllocateString then
    // reads the length again.
    if (length < 0 || length > Remaining() - 4)
    {
        m_failed = true;
        return nullptr;
    }
    return m_stream.ReadAndAllocateString();
}

void HUDReader::Strings(std::vector<char*>& out)
{
    // Every string takes at least its length.
    const std::int32_t count = Count(4);
    out.reserve(static_cast<std::size_t>(count));
    // A failing read still adds its null before the loop ends; the destructor's delete[] accepts
    // that.
    for (std::int32_t i = 0; i < count && !m_failed; ++i)
        out.push_back(String());
}

HUDControlPure::~HUDControlPure()
{
    for (char* s : subjectNames)
        delete[] s;
    for (char* s : anchorNames)
        delete[] s;
    delete[] linkedName;
    delete[] name;
    delete[] touchSourceName;
}

bool HUDControlPure::Read(DataStream& stream)
{
    HUDReader in(stream);
    type = in.Int();
    in.Strings(subjectNames);
    in.Strings(anchorNames);
    in.Ints(interactionParam1);
    in.Ints(interactionParam2);
    in.Ints(interactionParam3);
    in.Ints(interactionKinds);
    linkedName = in.String();
    // The order here is the order in the stream, so moving an entry makes fields take each other's
    // values.
    std::int32_t* fields[] = {&activeAtStart, &alpha,         &notRead,       &resetOnRelease, &catchesTouches,
                              &blinkPeak,     &blinkPeriod,   &pulse,         &spriteParam,    &canActivate,
                              &canShow,       &canChangeTouchMapping,         &unreadFlag,     &relativeFollow,
                              &defaultAnim,   &defaultAnimLoop, &animate,     &dragThreshold,  &value312,
                              &value309,      &value311,      &value310,      &followTouch,    &scaleX,
                              &scaleY,        &automat};
    for (std::int32_t* field : fields)
        *field = in.Int();
    name = in.String();
    in.Ints(scriptParams);
    in.Ints(scriptIds);
    std::int32_t* tail[] = {&zoneShape, &width, &height, &sprite, &acceptSlideIn, &zoneWidth, &zoneHeight};
    for (std::int32_t* field : tail)
        *field = in.Int();
    touchSourceName = in.String();
    visibleAtStart = in.Int();
    x = in.Int();
    y = in.Int();
    // Fields after the point of failure were set to 0, even those with other defaults such as
    // scaleX, so a refused record must not be used.
    if (in.Failed())
        return false;
    // The kinds and the script ids decide how many entries the other lists must have.
    const std::size_t kinds = interactionKinds.size();
    // Three kinds need at least three entries in each of the five lists; longer lists pass.
    // Without a first anchor name the lengths do not matter, as the interactions are not taken.
    if (HasInteractions() && (subjectNames.size() < kinds || anchorNames.size() < kinds ||
                              interactionParam1.size() < kinds || interactionParam2.size() < kinds ||
                              interactionParam3.size() < kinds))
        return false;
    // Each script id needs a parameter: two ids with one parameter are refused, spare parameters
    // are not.
    return scriptParams.size() >= scriptIds.size();
}

bool DigitsPure::Read(DataStream& stream)
{
    // The base result must be tested here, because the new reader below starts with a clear
    // failure flag.
    if (!HUDControlPure::Read(stream))
        return false;
    HUDReader in(stream);
    spacing = in.Int();
    drawBlanks = in.Int();
    digitCount = in.Int();
    number = in.Int();
    return !in.Failed();
}

// Frees only its own string; the base destructor runs next. That one is not virtual, so a record
// must be destroyed as its own type, not through a base pointer.
ThumbstickBasePure::~ThumbstickBasePure() { delete[] tipName; }

bool ThumbstickBasePure::Read(DataStream& stream)
{
    if (!HUDControlPure::Read(stream))
        return false;
    HUDReader in(stream);
    tipName = in.String();
    std::int32_t* fields[] = {&maxRadius, &deadZone,     &defaultSensX, &maxSensX, &minSensX,
                              &curveX,    &defaultSensY, &maxSensY,     &minSensY, &curveY};
    for (std::int32_t* field : fields)
        *field = in.Int();
    return !in.Failed();
}

TouchPadPure::~TouchPadPure() { delete[] feedbackName; }

bool TouchPadPure::Read(DataStream& stream)
{
    if (!HUDControlPure::Read(stream))
        return false;
    HUDReader in(stream);
    feedbackName = in.String();
    std::int32_t* fields[] = {&historyLength, &defaultSensX, &maxSensX, &minSensX,
                              &defaultSensY,  &maxSensY,     &minSensY};
    for (std::int32_t* field : fields)
        *field = in.Int();
    return !in.Failed();
}

HUDControlState::~HUDControlState() { delete[] text; }

void HUDControlState::Read(DataStream& stream)
{
    SA_State::Read(stream);
    // A short stream leaves zeros, as in every state record.
    std::int32_t* fields[] = {&hudEvent, &anim, &animLoop, &event,  &unused,      &entry,
                              &entryParam, &exit, &exitParam, &update, &updateParam};
    for (std::int32_t* field : fields)
        *field = stream.ReadInt();
    // The text goes through a reader so that its length is checked before memory is allocated; a
    // bad length leaves the text null.
    HUDReader in(stream);
    text = in.String();
    last = stream.ReadInt();
}

bool HUDList::Read(DataStream& stream)
{
    HUDReader reader(stream);
    reader.Ints(rightHanded);
    reader.Ints(leftHanded);
    if (reader.Failed())
    {
        // If only the second list fails, the first is already filled; clearing both keeps a caller
        // from using half a layout list.
        rightHanded.clear();
        leftHanded.clear();
        return false;
    }
    return true;
}

} // namespace Structs
