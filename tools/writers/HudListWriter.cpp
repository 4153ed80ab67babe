/*
 * Serialises a tree of HUD controls into one byte string through RecordWriter. The extra-field
 * builders at the end each return a tail; a caller stores a control's tail in the record's extra
 * field, and buildHudList then walks from the root and appends each record in turn. No field
 * carries a tag, so the order of the write calls is itself the format.
 */
#include "tools/writers/HudListWriter.h"

#include "tools/writers/RecordWriter.h"

namespace tarn {
namespace test {

namespace {

// An empty vector still writes its count, a single 0, so the fields after it keep their place.
void ints(RecordWriter& out, const std::vector<std::int32_t>& values)
{
    out.int32(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values)
        out.int32(v);
}

void strings(RecordWriter& out, const std::vector<std::string>& values)
{
    out.int32(static_cast<std::int32_t>(values.size()));
    for (const std::string& v : values)
        out.string(v);
}

// Parent first, then its count, then each child's whole subtree; a leaf ends with a count of 0.
void tree(RecordWriter& out, const HudControlRecord& record)
{
    out.raw(buildHudControlRecord(record));
    // A stored count replaces only the number. The children are still all written, so a stored 5
    // over two children gives a count that disagrees with what follows.
    out.int32(record.storedChildCount ? *record.storedChildCount : static_cast<std::int32_t>(record.children.size()));
    for (const HudControlRecord& child : record.children)
        tree(out, child);
}

} // namespace

std::string buildHudControlRecord(const HudControlRecord& r)
{
    RecordWriter out;
    out.int32(r.type);
    strings(out, r.subjects);
    strings(out, r.anchors);
    ints(out, r.param1);
    ints(out, r.param2);
    ints(out, r.param3);
    ints(out, r.kinds);
    out.string(r.linked);
    // The braces fix the stream order: these 26 values take 104 bytes, and moving one shifts what
    // is read for the others.
    for (std::int32_t v : {r.activeAtStart, r.alpha, r.notRead, r.resetOnRelease, r.catchesTouches, r.blinkPeak,
                           r.blinkPeriod, r.pulse, r.spriteParam, r.canActivate, r.canShow, r.canChangeTouchMapping,
                           r.unreadFlag, r.relativeFollow, r.defaultAnim, r.defaultAnimLoop, r.animate,
                           r.dragThreshold, r.value312, r.value309, r.value311, r.value310, r.followTouch, r.scaleX,
                           r.scaleY, r.automat})
        out.int32(v);
    out.string(r.name);
    ints(out, r.scriptParams);
    ints(out, r.scriptIds);
    for (std::int32_t v : {r.zoneShape, r.width, r.height, r.sprite, r.acceptSlideIn, r.zoneWidth, r.zoneHeight})
        out.int32(v);
    out.string(r.touchSource);
    out.int32(r.visibleAtStart);
    out.int32(r.x);
    out.int32(r.y);
    // Copied raw with no length before it, so nothing in the stream marks where the tail starts or
    // ends.
    out.raw(r.extra);
    return out.bytes();
}

std::string buildHudList(const HudControlRecord& root)
{
    RecordWriter out;
    tree(out, root);
    return out.bytes();
}

std::string hudDigitsExtra(std::int32_t spacing, bool drawBlanks, std::int32_t count, std::int32_t number)
{
    RecordWriter out;
    out.int32(spacing).int32(drawBlanks ? 1 : 0).int32(count).int32(number);
    return out.bytes();
}

std::string hudReticleExtra(std::int32_t percent)
{
    RecordWriter out;
    out.int32(percent);
    return out.bytes();
}

std::string hudTipExtra(const std::string& text)
{
    RecordWriter out;
    out.string(text);
    return out.bytes();
}

std::string hudStickExtra(const HudStickExtra& s)
{
    RecordWriter out;
    out.string(s.tip);
    // Per axis the maximum comes before the minimum.
    for (std::int32_t v : {s.maxRadius, s.deadZone, s.defaultSensX, s.maxSensX, s.minSensX, s.curveX, s.defaultSensY,
                           s.maxSensY, s.minSensY, s.curveY})
        out.int32(v);
    return out.bytes();
}

std::string hudPadExtra(const HudPadExtra& p)
{
    RecordWriter out;
    out.string(p.feedback);
    for (std::int32_t v :
         {p.historyLength, p.defaultSensX, p.maxSensX, p.minSensX, p.defaultSensY, p.maxSensY, p.minSensY})
        out.int32(v);
    return out.bytes();
}

std::string hudStateExtra(const HudStateFields& f)
{
    RecordWriter out;
    for (std::int32_t v : {f.hudEvent, f.anim, f.animLoop, f.event, f.unused, f.entry, f.entryParam, f.exit,
                           f.exitParam, f.update, f.updateParam})
        out.int32(v);
    // The string sits between the eleven numbers above and the final one, which therefore cannot
    // join the loop.
    out.string(f.text);
    out.int32(f.last);
    return out.bytes();
}

} // namespace test
} // namespace tarn
